// File-list files: one path per line, written as UTF-8 with CR LF through
// the safe writer; read in any detected encoding.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "filelist/FileListModel.h"
#include "foundation/basic/OnScopeExit.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"

namespace {

// Why a file-list file met while adding was not read as a list, in batch
// mode's words (the window reads them in the interface language): another
// user's list (kReasonOtherUsersFile), or this.
constexpr int32_t kReasonListTooLarge = 796;  // names the size below
static_assert(TFileListModel::kMaxFileListSize == int64_t{256} * 1024 * 1024);

std::string FolderOf(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : APath.substr(0, slash);
}

// How a list's lines are cut and read as paths. A Linux name is bytes, and
// the export writes each path as its bytes, whatever the detection calls the
// whole list.
// - Utf8: UTF-8 (or ASCII) lines are their bytes.
// - Bytes: a line of another encoding of bytes is first its own bytes, then
//   what the detected encoding reads, so that a Windows-1252 list made
//   elsewhere still names its files.
// - Units: a line of 16- or 32-bit units is its decoded text alone, cut on
//   the units' borders.
// - Decoded: a list in an encoding that carries state from byte to byte
//   (UTF-7, SCSU, BOCU-1), in UTF-1 or UTF-EBCDIC, or of bytes whose line
//   break lies beyond ASCII, is decoded whole and cut at its text's line
//   break; a line is that text alone (the encodings only detected decode
//   as their bytes).
enum class TLineKind { Utf8, Bytes, Units, Decoded };

TLineKind LineKindOf(TCodePageID AEncoding) {
  switch (AEncoding) {
    case cpUTF8: case cpUTF8BOM: case cpASCII: return TLineKind::Utf8;
    case cpUTF16LE: case cpUTF16BE: case cpUTF32LE: case cpUTF32BE: return TLineKind::Units;
    case cpUTF7: case cpUTF7ANSI: case cpUTF1: case cpSCSU: case cpBOCU1: case cpUTFEBCDIC: return TLineKind::Decoded;
    default: return TLineKind::Bytes;
  }
}

// Cuts ABytes at every ABreak that starts on a unit's border.
std::vector<std::string_view> SplitBytes(std::string_view ABytes, std::string_view ABreak, size_t AUnit) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = ABytes.find(ABreak); at != std::string_view::npos; at = ABytes.find(ABreak, at + 1)) {
    if ((at - start) % AUnit != 0) continue;
    parts.push_back(ABytes.substr(start, at - start));
    start = at + ABreak.size();
    at = start - 1;
  }
  parts.push_back(ABytes.substr(start));
  return parts;
}

// The text of one line alone; false where decoding had to replace or leave
// out a unit: a name is its exact units or no name at all.
bool DecodeExactly(TCodePageID AEncoding, std::string_view ABytes, std::string& AText) {
  TTextChunkDecoder decoder(AEncoding);
  AText = decoder.Feed(ABytes);
  decoder.Finish(AText);
  return decoder.ReplacedUnits() == 0;
}

// A list's lines. The bytes stay whole, and a line is decoded only when its
// turn comes, so a large list costs little more than its bytes.
class TListLines {
 public:
  explicit TListLines(std::string&& ABytes) : Bytes_(std::move(ABytes)) {
    Encoding_ = DetectEncodingOfBytes(Bytes_, false);
    Kind_ = LineKindOf(Encoding_);
    // Every mark the detection knows is left out, also one that decoding
    // passes through as bytes; decoding takes off its own marks itself.
    const size_t mark = DetectedMarkLength(Bytes_);
    const size_t decoderSkips = TTextChunkDecoder::SkippedMarkLength(Encoding_, Bytes_.data(), Bytes_.size());
    const std::string_view body = std::string_view(Bytes_).substr(mark);
    // The whole text decides the line break, as for any text. UTF-8 text is
    // its bytes (a malformed sequence read as "?" neither makes nor hides a
    // break), so only other encodings are decoded for it.
    std::string text;
    if (Kind_ != TLineKind::Utf8) {
      TTextChunkDecoder whole(Encoding_);
      const size_t from = mark >= decoderSkips ? mark - decoderSkips : 0;
      whole.Feed(Bytes_.data() + from, Bytes_.size() - from, text);
      whole.Finish(text);
    }
    const std::string lineBreak = DetectLineBreakString(Kind_ == TLineKind::Utf8 ? body : std::string_view(text));
    // The other encodings of bytes write the ASCII breaks as ASCII; a break
    // beyond ASCII (NEL, LS, PS) is bytes of UTF-8 only.
    if (Kind_ == TLineKind::Bytes &&
        !std::all_of(lineBreak.begin(), lineBreak.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      Kind_ = TLineKind::Decoded;
    switch (Kind_) {
      case TLineKind::Utf8: case TLineKind::Bytes: Raw_ = SplitBytes(body, lineBreak, 1); break;
      case TLineKind::Units: {
        std::string storage;
        Raw_ = SplitBytes(body, EncodeTextForFile(lineBreak, Encoding_, false, storage), UnitSize());
        break;
      }
      case TLineKind::Decoded: TextToLines(Decoded_, text); break;
    }
  }
  TListLines(const TListLines&) = delete;
  TListLines& operator=(const TListLines&) = delete;

  size_t Count() const { return Kind_ == TLineKind::Decoded ? Decoded_.size() : Raw_.size(); }

  // The paths line AIndex may be read as, in the order they are tried.
  TStrArray Readings(size_t AIndex) const { return ReadingsOf(Line(AIndex)); }

  // Line AIndex cut at every CR LF, LF and CR (whole units of them), with
  // the readings of each part, as lines of their own have them; none where
  // it holds no CR or LF.
  std::vector<TStrArray> PartReadings(size_t AIndex) const {
    const std::string_view line = Line(AIndex);
    const size_t unit = UnitSize();
    const std::string crText = "\r", lfText = "\n";
    std::string crStorage, lfStorage;
    const std::string_view cr = Kind_ == TLineKind::Units ? EncodeTextForFile(crText, Encoding_, false, crStorage) : crText;
    const std::string_view lf = Kind_ == TLineKind::Units ? EncodeTextForFile(lfText, Encoding_, false, lfStorage) : lfText;
    std::vector<TStrArray> parts;
    size_t start = 0;
    for (size_t at = 0; line.size() - at >= unit;) {
      const std::string_view u = line.substr(at, unit);
      if (u != cr && u != lf) {
        at += unit;
        continue;
      }
      parts.push_back(ReadingsOf(line.substr(start, at - start)));
      at += unit;
      if (u == cr && line.substr(at, unit) == lf) at += unit;
      start = at;
    }
    if (parts.empty()) return parts;
    parts.push_back(ReadingsOf(line.substr(start)));
    return parts;
  }

 private:
  size_t UnitSize() const {
    if (Kind_ != TLineKind::Units) return 1;
    return Encoding_ == cpUTF16LE || Encoding_ == cpUTF16BE ? 2 : 4;
  }

  // A line's bytes (its text for Decoded).
  std::string_view Line(size_t AIndex) const {
    return Kind_ == TLineKind::Decoded ? std::string_view(Decoded_[AIndex]) : Raw_[AIndex];
  }

  // The line as given, then trimmed (so that a name with blanks at its ends
  // that the export wrote comes back as it went), then, where it reads
  // otherwise, as decoded and trimmed. None for a line of units of which
  // one is no character (an unpaired surrogate, a value past U+10FFFF, a
  // cut unit).
  TStrArray ReadingsOf(std::string_view ALine) const {
    std::string line, decoded;
    switch (Kind_) {
      case TLineKind::Utf8: case TLineKind::Decoded: line = ALine; break;
      case TLineKind::Bytes:
        line = ALine;
        if (!DecodeExactly(Encoding_, ALine, decoded)) decoded.clear();
        break;
      case TLineKind::Units:
        if (!DecodeExactly(Encoding_, ALine, line)) return {};
        break;
    }
    TStrArray readings;
    for (std::string reading : {line, TrimSides(line, true, true), TrimSides(decoded, true, true)})
      if (!reading.empty() && std::find(readings.begin(), readings.end(), reading) == readings.end())
        readings.push_back(std::move(reading));
    return readings;
  }

  const std::string Bytes_;
  TCodePageID Encoding_ = cpASCII;
  TLineKind Kind_ = TLineKind::Utf8;
  std::vector<std::string_view> Raw_;  // views into Bytes_
  TStrArray Decoded_;
};


}  // namespace

bool TFileListModel::ExportFileList(const std::string& AFileName, TStrArray* AUnlisted,
                                    TRefusedLink* ARefusedLink) const {
  if (ARefusedLink) *ARefusedLink = {};
  std::string text;
  for (const TFileListViewItem& item : Items_) {
    // A line break inside a path cannot be written in a format of lines.
    if (item.Path.find_first_of("\r\n") != std::string::npos) {
      if (AUnlisted) AUnlisted->push_back(item.Path);
      continue;
    }
    text += item.Path;
    text += "\r\n";
  }
  TSafeWriteReport report;
  const bool written = SaveTextToFile(text, AFileName, cpUTF8, false, false, &report);
  if (!written && ARefusedLink) *ARefusedLink = report.RefusedLink();
  return written;
}

bool TFileListModel::ImportFileList(const std::string& AFileName, bool AFinishAdding, TImportReport* AReport) {
  // A name with a NUL would reach the system cut short, as another file's.
  if (AFileName.find('\0') != std::string::npos) return false;
  // Read as a source is: not through a link the link rule refuses.
  TReadOnlyFile file;
  TSafeWriteReport refused;
  mode_t kind = 0;
  const TReadOnlyFile::TOpen opened = OpenSourceUnderLinkRule(AFileName, file, refused, &kind);
  const int openError = errno;
  if (AReport) AReport->Kind = kind;
  if (opened != TReadOnlyFile::TOpen::Ok) {
    if (AReport && refused.Refusal != TSafeWriteRefusal::None) AReport->RefusedLink = refused.RefusedLink();
    else if (AReport && opened == TReadOnlyFile::TOpen::NotRegular && kind != 0)
      AReport->Error = NotARegularFileReason(kind);
    else if (AReport && opened != TReadOnlyFile::TOpen::Missing)
      AReport->Error = std::strerror(openError != 0 ? openError : EIO);
    return false;
  }
  // A list may name any file: a list that another user could put where the
  // user searches (a shared folder) would choose what the user's run
  // converts. The user's own lists and root's are read; the owner is the
  // open file's, so that nothing put at the name since decides.
  if (!file.OwnedByUserOrRoot()) {
    if (AReport) {
      AReport->OtherOwner = true;
      AReport->Error = SprResEnglishText(kReasonOtherUsersFile);
    }
    return false;
  }
  if (file.Size() > kMaxFileListSize) {
    if (AReport) AReport->TooLarge = true;
    return false;
  }
  const std::pair<uint64_t, uint64_t> identity{file.Identity().Device, file.Identity().Inode};
  // A list already being read (it names itself, or lists name each other)
  // is not read again.
  if (std::find(ImportChain_.begin(), ImportChain_.end(), identity) != ImportChain_.end()) return false;
  std::unique_ptr<TListLines> lines;
  try {
    std::string bytes;
    if (!file.ReadAll(bytes, kMaxFileListSize)) {
      const int readError = errno;
      if (AReport && readError == EFBIG) AReport->TooLarge = true;  // grown past the cap since it was opened
      else if (AReport) AReport->Error = std::strerror(readError != 0 ? readError : EIO);
      return false;
    }
    lines = std::make_unique<TListLines>(std::move(bytes));
  } catch (const std::exception& e) {
    if (AReport) AReport->Error = FileErrorReason(e);
    return false;
  }
  // The list stays on the chain of lists being read while its lines are
  // added, however that ends.
  ImportChain_.push_back(identity);
  const TOnScopeExit offChain([this] { ImportChain_.pop_back(); });
  const std::string folder = FolderOf(AFileName);
  // The first reading that names a file (or what cannot be looked at) is
  // the line's path; readings that name nothing or a folder are passed
  // over unsaid.
  const auto addFirstNamed = [&](const TStrArray& AReadings) {
    for (std::string path : AReadings) {
      if (path.front() != '/') path = (folder == "/" ? "/" : folder + "/") + path;
      const TLinkRuleLook look = LookUnderLinkRule(path);
      if (NothingCanStandAt(path, look) || (look.Found() && S_ISDIR(look.St.st_mode))) continue;
      if (AReport && (!look.RefusedLink.Empty() || look.Found())) ++AReport->Paths;
      // One that cannot be looked at goes to the adding too, which says why
      // it is not listed.
      AddPath(path, false);
      return true;
    }
    return false;
  };
  for (size_t i = 0; i < lines->Count(); ++i) {
    // A line that names nothing may be lines of another break (lines
    // appended by a tool of another system): its parts are read as lines.
    if (!addFirstNamed(lines->Readings(i)))
      for (const TStrArray& part : lines->PartReadings(i)) addFirstNamed(part);
  }
  if (AFinishAdding) FinishAdding();
  return true;
}

bool TFileListModel::ImportFileLists(const TStrArray& AFiles, bool AFinishAdding) {
  if (AFiles.empty()) return false;
  for (const std::string& file : AFiles) ImportFileList(file, false);
  if (AFinishAdding) FinishAdding();
  return true;
}

void TFileListModel::ImportFileListChained(const std::string& AFileName) {
  try {
    TImportReport report;
    ImportFileList(AFileName, false, &report);
    if (report.OtherOwner) UnreadFileLists.push_back({AFileName, report.Error});
    else if (report.TooLarge) UnreadFileLists.push_back({AFileName, SprResEnglishText(kReasonListTooLarge)});
  } catch (const std::exception&) {
    // The file-list file itself is still offered as an item.
  }
}
