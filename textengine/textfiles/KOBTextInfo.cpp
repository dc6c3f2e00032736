#include "textengine/textfiles/KOBTextInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/textfiles/KOBUTF7.h"

namespace {

constexpr size_t kDefaultChunkSize = 1024 * 1024;

int32_t Clamp32(int64_t n) {
  return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

// ---------------------------------------------------------------------------
// Reading the file piece by piece
// ---------------------------------------------------------------------------

class PieceReader {
 public:
  ~PieceReader() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Only a regular file is read; O_NONBLOCK keeps a FIFO that replaced the
  // file since it was looked at from blocking the open.
  bool Open(const std::string& name) {
    if (name.find('\0') != std::string::npos) return false;
    do {
      fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return false;
    struct stat st;
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }

  // Fills buf from the current offset; fewer bytes only at the end of the
  // file. False on a read error.
  bool Read(std::vector<unsigned char>& buf, size_t& got) {
    got = 0;
    while (got < buf.size()) {
      ssize_t r = ::pread(fd_, buf.data() + got, buf.size() - got, static_cast<off_t>(offset_ + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return false;
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    offset_ += got;
    return true;
  }

  // The first n bytes of the file (fewer when it is shorter), for the mark
  // test; reading then starts again at the beginning.
  bool Head(unsigned char* head, size_t n, size_t& got) {
    std::vector<unsigned char> buf(n);
    if (!Read(buf, got)) return false;
    std::copy(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got), head);
    offset_ = 0;
    return true;
  }

  void Skip(uint64_t n) { offset_ += n; }

 private:
  int fd_ = -1;
  uint64_t offset_ = 0;
};

// ---------------------------------------------------------------------------
// Decoding: raw bytes in, UTF-8 pieces out, with the text that
// LoadTextFromFile gives for the whole file as their concatenation.
// ---------------------------------------------------------------------------

enum class Decoding { Raw, UTF16LE, UTF16BE, UTF32LE, UTF32BE, UTF7, SingleByte };

Decoding DecodingOf(TCodePageID enc) {
  switch (enc) {
    case cpUTF16LE: return Decoding::UTF16LE;
    case cpUTF16BE: return Decoding::UTF16BE;
    case cpUTF32LE: return Decoding::UTF32LE;
    case cpUTF32BE: return Decoding::UTF32BE;
    case cpUTF7:
    case cpUTF7ANSI: return Decoding::UTF7;
    case cpASCII:
    case cpWindowsANSI:
    case cpWindows1250:
    case cpWindows1251:
    case cpWindows1252:
    case cpWindows1253:
    case cpLatin1:
    case cpLatin2: return Decoding::SingleByte;
    default: return Decoding::Raw;  // UTF-8 and everything read as raw bytes
  }
}

// Length of the byte order mark that loading skips for the encoding: only a
// mark of that encoding itself.
size_t SkippedMark(TCodePageID enc, const unsigned char* h, size_t got) {
  auto starts = [&](std::initializer_list<unsigned char> mark) {
    if (got < mark.size()) return false;
    return std::equal(mark.begin(), mark.end(), h);
  };
  switch (enc) {
    case cpUTF8:
    case cpUTF8BOM: return starts({0xEF, 0xBB, 0xBF}) ? 3 : 0;
    case cpUTF16LE: return starts({0xFF, 0xFE}) ? 2 : 0;
    case cpUTF16BE: return starts({0xFE, 0xFF}) ? 2 : 0;
    case cpUTF32LE: return starts({0xFF, 0xFE, 0x00, 0x00}) ? 4 : 0;
    case cpUTF32BE: return starts({0x00, 0x00, 0xFE, 0xFF}) ? 4 : 0;
    case cpUTF7:
    case cpUTF7ANSI: return starts({0x2B, 0x2F, 0x76, 0x38, 0x2D}) ? 5 : 0;
    default: return 0;
  }
}

// UTF-16 code units to UTF-8, piece after piece: a high surrogate at the end
// of a piece waits for the next piece, where its low half may be.
class UTF16Pieces {
 public:
  std::string Convert(std::u16string units) {
    if (high_ != 0) {
      units.insert(units.begin(), high_);
      high_ = 0;
    }
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
      high_ = units.back();
      units.pop_back();
    }
    return UTF16ToUTF8(units);
  }

 private:
  char16_t high_ = 0;  // left out at the end, as any unpaired surrogate
};

// Splits a UTF-7 byte stream into pieces that UTF7ToUTF16 decodes one after
// the other with the same result as the whole: a piece ends where no base64
// run is open, or inside a run after a multiple of 8 base64 digits (48 bits,
// three whole code units, an empty bit buffer) when a further digit follows.
// So the bytes held back stay bounded even for one endless run.
class UTF7Pieces {
 public:
  std::u16string Feed(const unsigned char* p, size_t n) {
    const size_t base = pending_.size();
    pending_.append(reinterpret_cast<const char*>(p), n);
    size_t cut = 0;
    bool cutInRun = false;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      if (inRun_) {
        if (IsBase64(b)) {
          // A cut after 8k digits; the piece after it reopens the run.
          if (digits_ > 0 && digits_ % 8 == 0) {
            cut = base + i;
            cutInRun = true;
          }
          ++digits_;
          continue;
        }
        // The run ends here: a '-' is consumed with it, any other byte is
        // then taken directly; either way no run is open after this byte.
        inRun_ = false;
        cut = base + i + 1;
        cutInRun = false;
        continue;
      }
      if (b == '+') {
        inRun_ = true;
        digits_ = 0;
        continue;
      }
      cut = base + i + 1;
      cutInRun = false;
    }
    if (cut == 0) return std::u16string();
    std::u16string out = Decode(std::string_view(pending_).substr(0, cut));
    pending_.erase(0, cut);
    resumeInRun_ = cutInRun;
    return out;
  }

  std::u16string Finish() {
    std::u16string out = Decode(pending_);
    pending_.clear();
    return out;
  }

 private:
  static bool IsBase64(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' || b == '/';
  }

  std::u16string Decode(std::string_view piece) {
    std::u16string out;
    if (resumeInRun_) {
      // The piece begins with a base64 digit of a run cut at an empty bit
      // buffer: reopening the run with '+' continues it exactly.
      resumeInRun_ = false;
      std::string reopened;
      reopened.reserve(piece.size() + 1);
      reopened += '+';
      reopened.append(piece);
      return UTF7ToUTF16(reopened);
    }
    if (piece.empty()) return out;
    return UTF7ToUTF16(piece);
  }

  std::string pending_;
  bool inRun_ = false;
  uint64_t digits_ = 0;
  bool resumeInRun_ = false;
};

class Decoder {
 public:
  explicit Decoder(TCodePageID enc) : d_(DecodingOf(enc)) {
    if (d_ == Decoding::SingleByte) table_ = enc == cpASCII ? cpLatin1 : enc == cpWindowsANSI ? AnsiCodePage() : enc;
  }

  std::string Feed(const unsigned char* p, size_t n) {
    switch (d_) {
      case Decoding::Raw: return std::string(reinterpret_cast<const char*>(p), n);
      case Decoding::SingleByte: return SingleByteToUTF8(std::string_view(reinterpret_cast<const char*>(p), n), table_);
      case Decoding::UTF16LE:
      case Decoding::UTF16BE: {
        held_.append(reinterpret_cast<const char*>(p), n);
        std::u16string units(held_.size() / 2, u'\0');
        // Read as little endian, then swapped for big endian.
        for (size_t i = 0; i < units.size(); ++i)
          units[i] = static_cast<char16_t>(static_cast<unsigned char>(held_[2 * i]) |
                                           (static_cast<unsigned char>(held_[2 * i + 1]) << 8));
        held_.erase(0, units.size() * 2);
        if (d_ == Decoding::UTF16BE) SwapUTF16ByteOrder(units);
        return utf16_.Convert(std::move(units));
      }
      case Decoding::UTF32LE:
      case Decoding::UTF32BE: {
        held_.append(reinterpret_cast<const char*>(p), n);
        const size_t groups = held_.size() / 4;
        std::u16string units;
        units.reserve(groups);
        for (size_t g = 0; g < groups; ++g) {
          const unsigned char* q = reinterpret_cast<const unsigned char*>(held_.data()) + 4 * g;
          const uint32_t cp = d_ == Decoding::UTF32LE
                                  ? (q[0] | (uint32_t{q[1]} << 8) | (uint32_t{q[2]} << 16) | (uint32_t{q[3]} << 24))
                                  : ((uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3]);
          units += CodePointToUTF16(cp);
        }
        held_.erase(0, groups * 4);
        return utf16_.Convert(std::move(units));
      }
      case Decoding::UTF7: return FromUTF7(utf7_.Feed(p, n));
    }
    return std::string();
  }

  // What is still held back at the end of the file. Odd bytes of UTF-16 and
  // UTF-32 are ignored, as loading ignores them.
  std::string Finish() {
    if (d_ == Decoding::UTF7) return FromUTF7(utf7_.Finish());
    return std::string();
  }

 private:
  std::string FromUTF7(std::u16string units) {
    std::string out = utf16_.Convert(std::move(units));
    // One U+FEFF at the start of the text is the mark written with it, not
    // part of the text (as loading drops it).
    if (!started_ && !out.empty()) {
      started_ = true;
      if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
    }
    return out;
  }

  Decoding d_;
  int32_t table_ = 0;
  std::string held_;  // bytes of an incomplete UTF-16 or UTF-32 unit
  UTF16Pieces utf16_;
  UTF7Pieces utf7_;
  bool started_ = false;
};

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
  // A missing file, and a path that is no regular file, leave the values.
  std::error_code ec;
  if (AFileName.empty() || !std::filesystem::is_regular_file(AFileName, ec)) return false;
  Clear();
  try {
    TCodePageID encoding = cpASCII;
    bool bom = false;
    DetectEncodingAndBOM(AFileName, encoding, bom);
    FEncoding = encoding;
    FBOM = bom;

    PieceReader reader;
    if (!reader.Open(AFileName)) {
      Clear();
      return false;
    }
    unsigned char head[5] = {0, 0, 0, 0, 0};
    size_t got = 0;
    if (!reader.Head(head, sizeof head, got)) {
      Clear();
      return false;
    }
    reader.Skip(SkippedMark(encoding, head, got));
    Decoder decoder(encoding);
    TextCounter counter;
    bool binary = false;
    std::vector<unsigned char> buf(FChunkSize);
    for (;;) {
      if (!reader.Read(buf, got)) {
        Clear();
        return false;
      }
      if (got > 0 && !counter.Feed(decoder.Feed(buf.data(), got))) {
        binary = true;
        break;
      }
      if (got < buf.size()) break;
    }
    if (!binary) binary = !counter.Feed(decoder.Finish());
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
