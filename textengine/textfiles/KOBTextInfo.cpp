#include "textengine/textfiles/KOBTextInfo.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

constexpr size_t kDefaultChunkSize = 1024 * 1024;

int32_t Clamp32(int64_t n) {
  return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

// ---------------------------------------------------------------------------
// Counting over consecutive pieces of UTF-8 text
// ---------------------------------------------------------------------------

// End of the part of `s` that can be counted now: an incomplete sequence at
// the very end (a lead byte and fewer continuation bytes than it announces)
// waits for the next piece.
size_t CountableEnd(std::string_view s) {
  const size_t n = s.size();
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    const unsigned char b = static_cast<unsigned char>(s[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    int need = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC0 && b < 0xE0 ? 1 : 0;
    return static_cast<size_t>(need) + 1 > back ? n - back : n;
  }
  return n;
}

class TextCounter {
 public:
  TextCounter() {
    GetLineBreakList(true, kinds_);
    counts_.assign(kinds_.size(), 0);
    // Which bytes belong to a word, as the word count itself decides.
    for (int b = 0; b < 256; ++b) inWord_[b] = CountWords(std::string(1, static_cast<char>(b))) > 0;
  }

  // Counts the piece; false as soon as the text shows binary content.
  bool Feed(std::string_view piece) {
    if (piece.empty()) return true;
    if (TextIsBinary(piece)) return false;
    empty_ = false;

    // Words: a word running over the border was counted in both pieces.
    int64_t w = CountWords(std::string(piece));
    if (lastInWord_ && inWord_[static_cast<unsigned char>(piece.front())]) --w;
    words_ += w;
    lastInWord_ = inWord_[static_cast<unsigned char>(piece.back())];

    // Line breaks of every kind; one may run over the border (CR | LF, the
    // bytes of U+2028 ...): those are the ones found in the two bytes before
    // the border and the two after it together, but in neither alone.
    const std::string_view head = piece.substr(0, std::min<size_t>(2, piece.size()));
    std::string bridge = tail_;
    bridge.append(head);
    for (size_t k = 0; k < kinds_.size(); ++k) {
      counts_[k] += CountLineBreaks(piece, kinds_[k]);
      if (!tail_.empty())
        counts_[k] += CountLineBreaks(bridge, kinds_[k]) - CountLineBreaks(tail_, kinds_[k]) -
                      CountLineBreaks(head, kinds_[k]);
    }
    tail_.append(piece.substr(piece.size() - std::min<size_t>(2, piece.size())));
    if (tail_.size() > 2) tail_.erase(0, tail_.size() - 2);

    // Characters: an incomplete sequence at the end waits for the next piece.
    std::string joined;
    std::string_view text = piece;
    if (!heldChars_.empty()) {
      joined = heldChars_ + std::string(piece);
      text = joined;
    }
    const size_t end = CountableEnd(text);
    chars_ += static_cast<int64_t>(TTextInfo::CountChars(text.substr(0, end)));
    heldChars_ = std::string(text.substr(end));
    return true;
  }

  void Finish() {
    // A sequence cut off by the end of the text is not well-formed: one
    // character per byte.
    chars_ += static_cast<int64_t>(heldChars_.size());
    heldChars_.clear();
  }

  // The first kind, in the detection order, that occurs anywhere: the kinds
  // found are handed to the line-break detection one after the other, kept
  // apart by a byte that belongs to no kind.
  TLineBreakID LineBreak() const {
    std::string sample;
    for (size_t k = 0; k < kinds_.size(); ++k)
      if (counts_[k] > 0) {
        sample += LineBreakToString(kinds_[k]);
        sample += 'x';
      }
    return DetectLineBreak(sample);
  }

  int64_t Lines(TLineBreakID lb) const {
    if (empty_) return 0;
    for (size_t k = 0; k < kinds_.size(); ++k)
      if (kinds_[k] == lb) return counts_[k] + 1;
    return 1;
  }
  int64_t Chars() const { return chars_; }
  int64_t Words() const { return words_; }

 private:
  TIntArray kinds_;
  std::vector<int64_t> counts_;
  std::array<bool, 256> inWord_{};
  bool empty_ = true;
  bool lastInWord_ = false;
  int64_t words_ = 0;
  int64_t chars_ = 0;
  std::string tail_;
  std::string heldChars_;
};

}  // namespace

// ===========================================================================
// TTextInfo
// ===========================================================================

TTextInfo::TTextInfo(const std::string& AFileName) : FChunkSize(kDefaultChunkSize) {
  Tag = 0;
  Clear();
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

TTextInfo::~TTextInfo() = default;

void TTextInfo::Clear() {
  FEncoding = cpASCII;
  FLineBreak = lbNone;
  FLines = 0;
  FChars = 0;
  FWords = 0;
  FBOM = false;
}

void TTextInfo::SetChunkSize(size_t ABytes) { FChunkSize = ABytes == 0 ? kDefaultChunkSize : ABytes; }

std::string TTextInfo::EncodingAsStr() const { return EncodingToName(FEncoding, false); }
std::string TTextInfo::LineBreakAsStr() const { return LineBreakToName(FLineBreak, false); }
std::string TTextInfo::LineBreakAsISOStr() const { return LineBreakToISOName(FLineBreak); }

size_t TTextInfo::CountChars(std::string_view AText) {
  size_t n = 0;
  for (size_t i = 0; i < AText.size(); ++n) {
    if (static_cast<unsigned char>(AText[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    const char32_t cp = UTF8DecodeAt(AText, i, len);
    i += cp == kInvalidCodePoint ? 1 : len;
  }
  return n;
}

bool TTextInfo::AnalyseText(const std::string& AText) {
  FChars = Clamp32(static_cast<int64_t>(CountChars(AText)));
  FWords = CountWords(AText);
  FLineBreak = DetectLineBreak(AText);
  FLines = AText.empty() ? 0 : Clamp32(int64_t{CountLineBreaks(AText, FLineBreak)} + 1);
  return true;
}

bool TTextInfo::LoadFromFile(const std::string& AFileName) {
  // A missing file, and a path that is no regular file, leave the values; a
  // file that is there but cannot be read clears them.
  TReadOnlyFile file;
  switch (file.Open(AFileName)) {
    case TReadOnlyFile::TOpen::Ok:
      break;
    case TReadOnlyFile::TOpen::Missing:
    case TReadOnlyFile::TOpen::NotRegular:
      return false;
    case TReadOnlyFile::TOpen::Denied:
    case TReadOnlyFile::TOpen::IOError:
      Clear();
      return false;
  }
  Clear();
  try {
    TCodePageID encoding = cpASCII;
    bool bom = false;
    // A guess of UTF-8 whose sequences do not all decode is binary.
    bool binary = false;
    DetectEncodingAndBOM(file, AFileName, encoding, bom, FStop, &binary);
    if (Stopped()) {
      Clear();
      return false;
    }
    FEncoding = encoding;
    FBOM = bom;

    // The decoder sees the file from its first byte and skips the mark.
    TTextChunkDecoder decoder(encoding);
    TextCounter counter;
    std::vector<unsigned char> buf(FChunkSize);
    std::string text;
    size_t got = 0;
    uint64_t offset = 0;
    while (!binary) {
      // A failed read is a file that cannot be read, never its end.
      if (Stopped() || !file.ReadAt(offset, buf.data(), buf.size(), got)) {
        Clear();
        return false;
      }
      offset += got;
      text.clear();
      decoder.Feed(buf.data(), got, text);
      // A guess (no mark) whose decoding replaces units is binary too.
      if (!counter.Feed(text) || (!bom && decoder.ReplacedUnits() > 0)) {
        binary = true;
        break;
      }
      if (got < buf.size()) break;
    }
    if (!binary) {
      text.clear();
      decoder.Finish(text);
      binary = !counter.Feed(text) || (!bom && decoder.ReplacedUnits() > 0);
    }
    if (binary) {
      FEncoding = cpBinary;
      FLineBreak = lbBinary;
      return false;
    }
    counter.Finish();
    FLineBreak = counter.LineBreak();
    FLines = Clamp32(counter.Lines(FLineBreak));
    FChars = Clamp32(counter.Chars());
    FWords = Clamp32(counter.Words());
    return true;
  } catch (...) {
    // A file that cannot be read (or memory that runs out): a failure for
    // this file, never an exception on the reader thread.
    Clear();
    return false;
  }
}
