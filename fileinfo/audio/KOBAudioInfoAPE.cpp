/*
 * Reads the APEv2 tag at the end of a file and serves as the base for formats that carry one.
 * ReadFromStream finds the footer, walks the items forward into Frames and then copies the known
 * keys into the named text fields. LoadTagAndStream runs it first and ReadStream after it on the
 * same open file, and combines both outcomes into one result. Sizes in the tag are checked against
 * the file and against fixed caps before anything is loaded by them.
 */
#include "fileinfo/audio/KOBAudioInfoAPE.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fileinfo/audio/AudioCommon.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/FormatSettings.h"

namespace {

using namespace audio_common;

// The number with `decimals` decimals and thousands separators, in the
// system's number format.
std::string FormatNumber(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  const size_t dot = s.find('.');
  std::string intPart = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  std::string grouped;
  for (size_t i = 0; i < intPart.size(); ++i) {
    // A separator goes in wherever the digits left are a multiple of three: "1234567" gets one
    // before index 1 (6 left) and one before index 4 (3 left).
    if (i > 0 && (intPart.size() - i) % 3 == 0) grouped += FormatSettings().ThousandSeparator;
    grouped += intPart[i];
  }
  return frac.empty() ? grouped : grouped + FormatSettings().DecimalSeparator + frac;
}

std::string TrimRight33(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) < 33) s.pop_back();
  return s;
}

}  // namespace

std::string APESizeText(uint64_t ASize) {
  const size_t digits = std::to_string(ASize).size();
  if (digits <= 3) return FormatNumber(static_cast<double>(ASize), 0) + " Byte";
  // The unit follows the count of decimal digits while the division uses powers of 1024, so 1000
  // bytes have four digits and show as 0.977 KB.
  const char* unit = digits <= 6 ? " KB" : digits <= 9 ? " MB" : digits <= 12 ? " GB" : " TB";
  const int power = digits <= 6 ? 1 : digits <= 9 ? 2 : digits <= 12 ? 3 : 4;
  return FormatNumber(static_cast<double>(ASize) / std::pow(1024.0, power), 3) + unit;
}

std::string TAPEv2Frame::GetAsText() const {
  // Binary values are never loaded, so only their size can be shown.
  if (Kind == 2) return "BINARY " + APESizeText(Size);
  if (Data.empty()) return {};
  // Bytes that are not valid UTF-8 are taken as text in the system's ANSI code page.
  if (IsValidUTF8(Data)) return TrimRight33(Data);
  return TrimRight33(SingleByteToUTF8(Data, AnsiCodePage()));
}

void TAPEv2Tag::Reset() {
  Exists = false;
  FileName.clear();
  FileSize = 0;
  Version = Flags = 0;
  Size = 0;
  Frames.clear();
  Artist.clear(), Title.clear(), Album.clear(), Track.clear(), Genre.clear(), Year.clear(), Comment.clear(),
      DiscNumber.clear();
  Duration = 0;
}

// Returns 0 when the tag was read, 1 when there is none, 7 for an item value that does not fit, 8
// for an unknown version, 9 for a cut footer, and 65535 for a read error or a broken structure.
// Items read before an error stay in Frames, but the named fields are filled only on the way to 0.
int32_t TAPEv2Tag::ReadFromStream(TFileBytes& AFile) {
  Reset();
  if (!AFile.IsOpen()) return 65535;
  const uint64_t size = AFile.Size();
  FileSize = static_cast<int64_t>(size);
  std::string b;
  uint64_t footer = 0;
  // An ID3v1 tag takes the last 128 bytes, and the 32-byte footer then lies before it: in a file
  // of 1000 bytes at 840, otherwise at 968.
  if (size >= 128 && AFile.ReadExact(size - 128, 3, b) && b == "TAG") {
    if (size < 160) return 1;
    footer = size - 160;
  } else {
    if (size < 32) return 1;
    footer = size - 32;
  }
  if (!AFile.ReadExact(footer, 8, b) || b != "APETAGEX") return AFile.IOFailed() ? 65535 : 1;
  if (!AFile.Read(footer + 8, 24, b)) return 65535;
  if (b.size() < 24) return 9;
  TByteCursor c(b);
  Version = static_cast<int32_t>(c.U32LE());
  const uint32_t tagSize = c.U32LE();
  const uint32_t count = c.U32LE();
  Flags = static_cast<int32_t>(c.U32LE());
  Size = tagSize;
  if (Version != 1000 && Version != 2000) return 8;
  const uint64_t footerEnd = footer + 32;
  // The tag (items and footer) must lie in the file before the footer's end.
  if (tagSize < 32 || tagSize > footerEnd) return 65535;
  // The stored size covers items and footer. With the footer at 968 and a size of 232, the items
  // start at 1000 - 232 = 768.
  uint64_t pos = footerEnd - tagSize;
  uint64_t loaded = 0;
  const uint64_t itemsEnd = footer;
  // The subtraction cannot wrap: a tag size of at least 32 puts the start at or before the footer,
  // and the check on each value keeps it there. Eight bytes are the size and flags that open an
  // item.
  for (uint32_t i = 0; i < count && i < kMaxItems && itemsEnd - pos >= 8; ++i) {
    if (!AFile.ReadExact(pos, 8, b)) return 65535;
    TByteCursor ic(b);
    const uint32_t valueSize = ic.U32LE();
    const uint32_t flags = ic.U32LE();
    if (valueSize > tagSize) return 7;
    std::string keyBytes;
    if (!AFile.Read(pos + 8, kMaxKeyLength + 1, keyBytes)) return 65535;
    const size_t nul = keyBytes.find('\0');
    if (nul == std::string::npos) return 65535;
    const uint64_t valuePos = pos + 8 + nul + 1;
    // A value that runs into the footer or past it is damage like a too large one.
    if (valuePos > itemsEnd || itemsEnd - valuePos < valueSize) return 7;
    keyBytes.resize(nul);
    std::string key = IsValidUTF8(keyBytes) ? keyBytes : std::string();
    if (key.empty()) key = SingleByteToUTF8(keyBytes, AnsiCodePage());
    // Bits 1 and 2 give the value type: flags of 0 mean text and 2 mean binary. Items of types 2
    // and 3 are stepped over without a frame.
    const uint32_t type = (flags >> 1) & 3;
    if (type == 0 || type == 1) {
      TAPEv2Frame f;
      f.Name = std::move(key);
      f.Size = valueSize;
      f.Index = static_cast<int32_t>(Frames.size());
      if (type == 1) {
        // A text over the item cap, or over 1024 bytes once the total budget is used up, keeps its
        // name and size but no data. The inner minimum stops the unsigned budget from wrapping, as
        // small values may push the total past it.
        f.Kind = 2;
      } else if (valueSize <= kMaxItemValue &&
                 (valueSize <= 1024 || valueSize <= kMaxLoadedData - std::min(loaded, kMaxLoadedData))) {
        loaded += valueSize;
        f.Kind = 1;
        if (!AFile.ReadExact(valuePos, valueSize, f.Data)) return 65535;
      }
      Frames.push_back(std::move(f));
    }
    // Set per item, so a footer without items leaves Exists false although the result is 0.
    Exists = true;
    pos = valuePos + valueSize;
  }
  // Must run before the fields are filled, so that GetAsText finds UTF-8 in version 1000 tags as
  // well.
  if (Version == 1000)
    for (auto& f : Frames)
      if (f.Kind == 1) f.Data = SingleByteToUTF8(f.Data, AnsiCodePage());
  for (const auto& f : Frames) {
    const std::string k = UpperASCII(f.Name);
    std::string* target = k == "ARTIST"     ? &Artist
                          : k == "TITLE"    ? &Title
                          : k == "ALBUM"    ? &Album
                          : k == "TRACK"    ? &Track
                          : k == "GENRE"    ? &Genre
                          : k == "YEAR"     ? &Year
                          : k == "COMMENT"  ? &Comment
                          : k == "DISCNUMBER" ? &DiscNumber
                                              : nullptr;
    // Keys match in any letter case, and when a key occurs twice the later item wins.
    if (target) *target = f.GetAsText();
  }
  return 0;
}

bool TAPEv2Tag::LoadTagAndStream(const std::string& AFileName) {
  TFileBytes f;
  if (f.Open(AFileName) != TReadOnlyFile::TOpen::Ok) {
    // Both halves are emptied so that no values of an earlier file remain.
    Reset();
    ClearStream();
    return false;
  }
  return LoadTagAndStream(f, AFileName);
}

bool TAPEv2Tag::LoadTagAndStream(TFileBytes& AFile, const std::string& AFileName) {
  Reset();
  ClearStream();
  const int32_t code = ReadFromStream(AFile);
  // A missing tag (code 1) does not stop the stream header from being read.
  const bool tagOk = code == 0 || code == 8 || code == 1;
  // ReadStream comes first in the condition, so the stream values are read even when a damaged tag
  // makes the result false.
  const bool ok = ReadStream(AFile) && tagOk;
  if (ok) FileName = AFileName;
  return ok;
}
