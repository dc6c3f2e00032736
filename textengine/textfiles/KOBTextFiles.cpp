#include "textengine/textfiles/KOBTextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/platform/CodePages.h"
#include "foundation/platform/LargeBuffers.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/textfiles/KOBTextKernels.h"
#include "textengine/textfiles/KOBUTF7.h"

// ===========================================================================
// Names, parsers and selection lists
// ===========================================================================

namespace {

struct EncodingNames {
  TCodePageID id;
  const char* longName;
  const char* shortName;
  const char* isoName;
};

constexpr EncodingNames kEncodingNames[] = {
    {cpASCII, "ASCII (7 BIT)", "ASCII", "US-ASCII"},
    {cpWindowsANSI, "WINDOWS CODEPAGE (ANSI)", "WINDOWS ANSI", "WIN-ANSI"},
    {cpAutoDetect, "Auto Detect", "AUTO", "AUTO"},
    {cpKeep, "Keep", "KEEP", "KEEP"},
    {cpBinary, "BINARY", "BINARY", "BINARY"},
    {cpUTF1, "UTF-1", "UTF-1", "UTF-1"},
    {cpSCSU, "SCSU", "SCSU", "SCSU"},
    {cpBOCU1, "BOCU-1", "BOCU-1", "BOCU-1"},
    {cpUTFEBCDIC, "UTF-EBCDIC", "UTF-EBCDIC", "UTF-EBCDIC"},
    {cpUTF16LE, "UTF-16 Little Endian", "UTF-16 LE", "UTF-16LE"},
    {cpUTF16BE, "UTF-16 Big Endian", "UTF-16 BE", "UTF-16BE"},
    {cpWindows1250, "WINDOWS-1250 (Central European)", "WINDOWS-1250", "WIN-1250"},
    {cpWindows1251, "WINDOWS-1251 (Cyrillic)", "WINDOWS-1251", "WIN-1251"},
    {cpWindows1252, "WINDOWS-1252 (Western European)", "WINDOWS-1252", "WIN-1252"},
    {cpWindows1253, "WINDOWS-1253 (Greek)", "WINDOWS-1253", "WIN-1253"},
    {cpUTF32LE, "UTF-32 Little Endian", "UTF-32 LE", "UTF-32LE"},
    {cpUTF32BE, "UTF-32 Big Endian", "UTF-32 BE", "UTF-32BE"},
    {cpGB18030, "GB-18030", "GB-18030", "GB-18030"},
    {cpUTF7ANSI, "UTF-7 ANSI", "UTF-7 ANSI", "UTF-7"},
    {cpUTF7, "UTF-7", "UTF-7", "UTF-7"},
    {cpUTF8, "UTF-8", "UTF-8", "UTF-8"},
    {cpUTF8BOM, "UTF-8 BOM", "UTF-8 BOM", "UTF-8"},
    {cpLatin1, "LATIN-1 (ISO 8859-1)", "LATIN-1", "ISO-8859-1"},
    {cpLatin2, "LATIN-2 (ISO 8859-2)", "LATIN-2", "ISO-8859-2"},
};

const EncodingNames* FindEncoding(TCodePageID id) {
  for (const auto& e : kEncodingNames)
    if (e.id == id) return &e;
  return nullptr;
}

// Normalised names, compared in this order; the first equal one wins.
struct NameToId {
  const char* name;
  int32_t id;
};

constexpr NameToId kEncodingParse[] = {
    {"USASCII", 0}, {"ASCII7BIT", 0}, {"ASCII", 0},
    {"WINDOWSCODEPAGEANSI", 1}, {"WINDOWSCODEPAGE", 1}, {"WINDOWSANSI", 1},
    {"WINCODEPAGEANSI", 1}, {"WINCODEPAGE", 1}, {"WINANSI", 1},
    {"AUTODETECT", 2}, {"AUTO", 2},
    {"KEEP", 3},
    {"BINARY", 5},
    {"UTF1", 100},
    {"SCSU", 101},
    {"BOCU1", 102},
    {"UTFEBCDIC", 103},
    {"UTF16LITTLEENDIAN", 1200}, {"UTF16LE", 1200},
    {"UTF16BIGENDIAN", 1201}, {"UTF16BE", 1201},
    {"WINDOWS1250CENTRALEUROPEAN", 1250}, {"WINDOWS1250", 1250}, {"WIN1250", 1250},
    {"WINDOWS1251CYRILLIC", 1251}, {"WINDOWS1251", 1251}, {"WIN1251", 1251},
    {"WINDOWS1252WESTERNEUROPEAN", 1252}, {"WINDOWS1252", 1252}, {"WIN1252", 1252},
    {"WINDOWS1253GREEK", 1253}, {"WINDOWS1253", 1253}, {"WIN1253", 1253},
    {"UTF32LITTLEENDIAN", 12000}, {"UTF32LE", 12000},
    {"UTF32BIGENDIAN", 12001}, {"UTF32BE", 12001},
    {"GB18030", 54936},
    {"UTF7ANSI", 64999},
    {"UTF7", 65000},
    {"UTF8", 65001},
    {"UTF8BOM", 65002},
    {"LATIN1ISO88591", 88591}, {"LATIN1", 88591}, {"ISO88591", 88591},
    {"LATIN2ISO88592", 88592}, {"LATIN2", 88592}, {"ISO88592", 88592},
};

constexpr NameToId kLineBreakParse[] = {
    {"VT", 11},   {"SYSTEM", 4}, {"PS", 12029},  {"NL", 21},       {"NEL", 10085},
    {"LS", 12028}, {"LF", 10},   {"KEEP", 3},    {"FF", 10000},    {"CRLF", 1310},
    {"CR", 13},   {"BINARY", 5}, {"AUTODETECT", 2}, {"AUTO", 2},
};

struct LineBreakNames {
  TLineBreakID id;
  const char* chars;
  size_t charsLen;
  const char* longName;
  const char* isoName;
};

// The nine kinds in detection order.
constexpr LineBreakNames kLineBreaks[] = {
    {lbCRLF, "\r\n", 2, "CRLF - Windows, DOS, OS/2, CP/M, TOS (U+000D + U+000A)", "CRLF"},
    {lbLF, "\n", 1, "LF - Unix, Linux, macOS, Mac OS X, AmigaOS, BSD (U+000A)", "LF"},
    {lbCR, "\r", 1, "CR - Classic Mac OS, Apple II, Commodore (U+000D)", "CR"},
    {lbNL, "\x15", 1, "NL - AIX OS, IBM Mainframe Systems, OS/390 (U+0015)", "NL"},
    {lbFF, "\x0C", 1, "FF - Unicode Form Feed (U+000C)", "FF"},
    {lbNEL, "\xC2\x85", 2, "NEL - Unicode New Line (U+0085)", "NEL"},
    {lbLS, "\xE2\x80\xA8", 3, "LS - Unicode Line Seperator (U+2028)", "LS"},
    {lbPS, "\xE2\x80\xA9", 3, "PS - Unicode Paragraph Separator (U+2029)", "PS"},
    {lbVT, "\x0B", 1, "VT - Vertical Tab (U+000B)", "VT"},
};

const LineBreakNames* FindLineBreak(TLineBreakID id) {
  for (const auto& l : kLineBreaks)
    if (l.id == id) return &l;
  return nullptr;
}

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

std::string UpperASCII(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool ParseEncoding(const std::string& name, TCodePageID& id) {
  std::string norm;
  for (char c : UpperASCII(TrimView(name)))
    if (c != ' ' && c != '-' && c != '_' && c != '(' && c != ')') norm += c;
  for (const auto& e : kEncodingParse)
    if (norm == e.name) {
      id = e.id;
      return true;
    }
  return false;
}

bool ParseLineBreak(const std::string& name, TLineBreakID& id) {
  std::string norm = UpperASCII(TrimView(name));
  size_t dash = norm.find(" - ");
  if (dash != std::string::npos) norm = std::string(TrimView(std::string_view(norm).substr(0, dash)));
  for (const auto& l : kLineBreakParse)
    if (norm == l.name) {
      id = l.id;
      return true;
    }
  return false;
}

}  // namespace

std::string EncodingToName(TCodePageID AEncoding, bool ALongForm) {
  const EncodingNames* e = FindEncoding(AEncoding);
  if (!e) return ALongForm ? "Unknown" : "UNKOWN";
  return ALongForm ? e->longName : e->shortName;
}

std::string EncodingToISOName(TCodePageID AEncoding) {
  const EncodingNames* e = FindEncoding(AEncoding);
  return e ? e->isoName : "UNKOWN";
}

std::string EncodingToISONameWithBOM(TCodePageID AEncoding, bool AHasBOM) {
  std::string s = EncodingToISOName(AEncoding);
  if (AHasBOM) s += " BOM";
  return s;
}

TCodePageID EncodingFromName(const std::string& AName) {
  TCodePageID id = cpUTF8;
  ParseEncoding(AName, id);
  return id;
}

bool TryEncodingFromName(const std::string& AName, TCodePageID& AEncoding) {
  return ParseEncoding(AName, AEncoding);
}

void GetEncodingList(TIntArray& AList) {
  AList = {cpASCII, cpLatin1, cpLatin2, cpWindowsANSI, cpWindows1250, cpWindows1251,
           cpWindows1252, cpWindows1253, cpUTF7, cpUTF8, cpUTF16LE, cpUTF16BE,
           cpUTF32LE, cpUTF32BE, cpUTF7ANSI, cpUTF8BOM};
}

void GetLineBreakList(bool AExtended, TIntArray& AList) {
  AList = {lbCRLF, lbLF, lbCR};
  if (AExtended) AList.insert(AList.end(), {lbNL, lbFF, lbNEL, lbLS, lbPS, lbVT});
}

std::string LineBreakToString(TLineBreakID ALineBreak) {
  // The system's line break is the platform's: LF.
  if (ALineBreak == lbSystem) return "\n";
  const LineBreakNames* l = FindLineBreak(ALineBreak);
  return l ? std::string(l->chars, l->charsLen) : std::string("\r\n");
}

std::string LineBreakToName(TLineBreakID ALineBreak, bool ALongForm) {
  if (const LineBreakNames* l = FindLineBreak(ALineBreak)) return l->longName;
  switch (ALineBreak) {
    case lbAutoDetect: return ALongForm ? "Auto Detect" : "AUTO";
    case lbKeep: return ALongForm ? "Keep" : "KEEP";
    case lbSystem: return ALongForm ? "System" : "SYSTEM";
    case lbBinary: return "BINARY";
    default: return ALongForm ? "Unknown" : "UNKOWN";
  }
}

std::string LineBreakToISOName(TLineBreakID ALineBreak) {
  if (const LineBreakNames* l = FindLineBreak(ALineBreak)) return l->isoName;
  switch (ALineBreak) {
    case lbAutoDetect: return "AUTO";
    case lbKeep: return "KEEP";
    case lbSystem: return "SYSTEM";
    case lbBinary: return "BINARY";
    default: return "UNKOWN";
  }
}

TLineBreakID LineBreakFromName(const std::string& AName) {
  TLineBreakID id = lbCRLF;
  ParseLineBreak(AName, id);
  return id;
}

bool TryLineBreakFromName(const std::string& AName, TLineBreakID& ALineBreak) {
  return ParseLineBreak(AName, ALineBreak);
}

// ===========================================================================
// File access shared by detection, the binary test and loading
// ===========================================================================

ETextFileError::ETextFileError(const std::string& AFileName, const std::string& AMessage, int AErrorCode)
    : std::runtime_error(AMessage + ": \"" + AFileName + "\""), FFileName(AFileName), FErrorCode(AErrorCode) {}

namespace {

constexpr size_t kDefaultChunkSize = size_t{1} << 20;
std::atomic<size_t> gChunkSize{kDefaultChunkSize};

[[noreturn]] void ThrowFileError(const std::string& name, const char* what, int err) {
  throw ETextFileError(name, std::string(what) + " (" + std::generic_category().message(err) + ")", err);
}

// A regular file opened for reading through TReadOnlyFile. Open() tells a
// missing file (no file of that name, or something that is not a regular
// file) from one that exists but cannot be opened, which raises
// ETextFileError; so does a failed read, which never passes for the end.
class InFile {
 public:
  bool Open(const std::string& name) {
    name_ = name;
    switch (file_.Open(name)) {
      case TReadOnlyFile::TOpen::Ok:
        break;
      case TReadOnlyFile::TOpen::Missing:
      case TReadOnlyFile::TOpen::NotRegular:
        return false;
      case TReadOnlyFile::TOpen::Denied:
        ThrowFileError(name, "Cannot open file", EACCES);
      case TReadOnlyFile::TOpen::IOError:
        ThrowFileError(name, "Cannot open file", errno != 0 ? errno : EIO);
    }
    size_ = file_.Size();
    return true;
  }

  const std::string& Name() const { return name_; }
  int64_t Size() const { return size_; }

  // Makes the file look no longer than `limit` bytes: every read after this
  // stops there. Call right after Open, before the first read.
  void LimitTo(int64_t limit) {
    if (limit >= 0 && limit < size_) size_ = limit;
    limited_ = true;
  }

  // Reads up to n bytes at `offset`; fewer only at the end of the file. The
  // bytes Head has read are taken from memory.
  size_t ReadAt(int64_t offset, void* buf, size_t n) {
    if (limited_) {
      if (offset < 0 || offset >= size_) return 0;
      n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - offset));
    }
    size_t done = 0;
    if (prefixRead_ && offset >= 0 && static_cast<uint64_t>(offset) <= prefix_.size()) {
      done = std::min(n, prefix_.size() - static_cast<size_t>(offset));
      std::memcpy(buf, prefix_.data() + offset, done);
      if (done == n || prefixAtEnd_) return done;
    }
    return done + ReadFromFile(offset + static_cast<int64_t>(done), static_cast<char*>(buf) + done, n - done);
  }

  // The first five bytes, zero-filled when the file is shorter; `got`
  // receives the number of bytes actually there. The first read also takes
  // what follows (a small file whole), for ReadAt.
  void Head(unsigned char (&head)[5], size_t& got) {
    if (!prefixRead_) {
      size_t want = size_ >= 0 && static_cast<uint64_t>(size_) < kPrefixBytes ? static_cast<size_t>(size_) + 1
                                                                               : kPrefixBytes;
      // A limited file ends at its limit: the byte behind it is not read.
      if (limited_ && static_cast<uint64_t>(size_) < want) want = static_cast<size_t>(size_);
      prefix_.resize(want);
      prefix_.resize(ReadFromFile(0, prefix_.data(), want));
      prefixAtEnd_ = prefix_.size() < want || (limited_ && prefix_.size() == static_cast<size_t>(size_));
      prefixRead_ = true;
    }
    std::memset(head, 0, sizeof head);
    got = std::min(sizeof head, prefix_.size());
    std::memcpy(head, prefix_.data(), got);
  }

  // Calls fn(data, size) for consecutive chunks of the file from `start`
  // until the end or until fn returns false. Every chunk but the last holds
  // a multiple of `align` bytes. With a limit >= 0, reading more than `limit`
  // bytes in total raises ETextFileError.
  template <class Fn>
  void ForEachChunk(int64_t start, size_t align, int64_t limit, Fn&& fn) {
    const size_t want = gChunkSize.load(std::memory_order_relaxed);
    size_t chunk = std::max(align, want - want % align);
    // Small files (the common case in file lists) get a buffer of their own
    // size plus one byte, so that one read also finds the end.
    const int64_t remaining = size_ - start;
    if (remaining >= 0 && static_cast<uint64_t>(remaining) < chunk) {
      const size_t need = static_cast<size_t>(remaining) + 1;
      chunk = std::min(chunk, (need + align - 1) / align * align);
    }
    // A file that Head has read whole needs no buffer of its own.
    if (prefixAtEnd_ && start >= 0 && static_cast<uint64_t>(start) <= prefix_.size() &&
        prefix_.size() - static_cast<size_t>(start) <= chunk) {
      const size_t n = prefix_.size() - static_cast<size_t>(start);
      if (n == 0) return;
      if (limit >= 0 && static_cast<int64_t>(n) > limit) TooLarge();
      fn(reinterpret_cast<const unsigned char*>(prefix_.data()) + start, n);
      return;
    }
    std::unique_ptr<unsigned char[]> buf(new unsigned char[chunk]);
    int64_t offset = start;
    for (;;) {
      size_t n = ReadAt(offset, buf.get(), chunk);
      if (n == 0) return;
      offset += static_cast<int64_t>(n);
      if (limit >= 0 && offset - start > limit) TooLarge();
      if (!fn(static_cast<const unsigned char*>(buf.get()), n)) return;
      if (n < chunk) return;
    }
  }

  [[noreturn]] void TooLarge() const {
    throw ETextFileError(name_, "File too large to load (limit " + std::to_string(kMaxTextFileLoadSize) + " bytes)", 0);
  }

 private:
  // Most files in a list are small: Head reads up to this many bytes at
  // once, so that such a file costs one read in all.
  static constexpr size_t kPrefixBytes = size_t{64} << 10;

  // Reads until n bytes or the end of the file.
  size_t ReadFromFile(int64_t offset, char* p, size_t n) {
    size_t done = 0;
    if (offset < 0) return 0;
    if (!file_.ReadAt(static_cast<uint64_t>(offset), p, n, done))
      ThrowFileError(name_, "Cannot read file", errno != 0 ? errno : EIO);
    return done;
  }

  std::string prefix_;  // the first bytes of the file, once Head has run
  bool prefixRead_ = false;
  bool prefixAtEnd_ = false;  // prefix_ holds the whole file
  bool limited_ = false;      // LimitTo was called: size_ is the limit

  std::string name_;
  TReadOnlyFile file_;
  int64_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Detection
// ---------------------------------------------------------------------------

// Byte order marks in the order they are tested.
struct MarkRule {
  unsigned char bytes[4];
  size_t len;
  TCodePageID id;
};

constexpr MarkRule kMarks[] = {
    {{0xEF, 0xBB, 0xBF}, 3, cpUTF8BOM},
    {{0x2B, 0x2F, 0x76}, 3, cpUTF7},  // and a fourth byte 38, 39, 2B or 2F
    {{0xFF, 0xFE, 0x00, 0x00}, 4, cpUTF32LE},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, cpUTF32BE},
    {{0xFF, 0xFE}, 2, cpUTF16LE},
    {{0xFE, 0xFF}, 2, cpUTF16BE},
    {{0xF7, 0x64, 0x4C}, 3, cpUTF1},
    {{0x0E, 0xFE, 0xFF}, 3, cpSCSU},
    {{0xFB, 0xEE, 0x28}, 3, cpBOCU1},
    {{0xDD, 0x73, 0x66, 0x73}, 4, cpUTFEBCDIC},
    {{0x84, 0x31, 0x95, 0x33}, 4, cpGB18030},
};

// The encoding a byte order mark at the start names, or -1.
TCodePageID MarkEncoding(const unsigned char (&head)[5], size_t got) {
  for (const auto& m : kMarks) {
    if (std::memcmp(head, m.bytes, m.len) != 0) continue;
    if (m.id == cpUTF7) {
      unsigned char b = head[3];
      if (b != 0x38 && b != 0x39 && b != 0x2B && b != 0x2F) continue;
    }
    // The zero-filled head would otherwise take a two-byte FF FE file for UTF-32.
    if (m.id == cpUTF32LE && got < 4) continue;
    return m.id;
  }
  return -1;
}

// Detection without a mark, fed the file chunk by chunk. Counts zero bytes
// by index modulo 4 and keeps the all-ASCII flag until the first byte above
// 0x7F past index 500, and walks the UTF-8 sequences of the whole file.
class ContentScan {
 public:
  void Feed(const unsigned char* p, size_t n) {
    if (!scanStopped_) Scan(p, n);
    if (!walkFailed_) Walk(p, n);
  }

  // True once no further byte can change the result.
  bool Decided() const { return scanStopped_ && (walkFailed_ || ByZeroCounts() >= 0); }

  TCodePageID Result() const {
    TCodePageID byZeros = ByZeroCounts();
    if (byZeros >= 0) return byZeros;
    if (allASCII_) return cpASCII;
    // A sequence cut off by the end of the file is invalid.
    return (walkFailed_ || need_ > 0) ? cpWindowsANSI : cpUTF8;
  }

 private:
  TCodePageID ByZeroCounts() const {
    const uint64_t c0 = zeros_[0], c1 = zeros_[1], c2 = zeros_[2], c3 = zeros_[3];
    if (c0 == 0 && c1 > 0 && c2 == 0 && c3 > 0) return cpUTF16LE;
    if (c0 > 0 && c1 == 0 && c2 > 0 && c3 == 0) return cpUTF16BE;
    if (c0 == 0 && c1 > 0 && c2 > 0 && c3 > 0) return cpUTF32LE;
    if (c0 > 0 && c1 > 0 && c2 > 0 && c3 == 0) return cpUTF32BE;
    return -1;
  }

  void Scan(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i, ++index_) {
      const unsigned char b = p[i];
      if (b > 0x7F) {
        allASCII_ = false;
        if (index_ > 500) {
          scanStopped_ = true;
          return;
        }
      } else if (b == 0) {
        ++zeros_[index_ & 3];
      }
    }
  }

  void Walk(const unsigned char* p, size_t n) {
    size_t i = 0;
    // A sequence the previous chunk left open is finished first, so that the
    // blocks below start between sequences.
    while (need_ > 0 && i < n) {
      if ((p[i++] & 0xC0) != 0x80) {
        walkFailed_ = true;
        return;
      }
      --need_;
    }
#if defined(__SSE2__)
    if (!WalkBlocks(p, n, i)) {
      walkFailed_ = true;
      return;
    }
#endif
    while (i < n) {
      if (need_ == 0) {
        // Runs of ASCII bytes are passed over eight at a time.
        while (i + 8 <= n) {
          uint64_t w;
          std::memcpy(&w, p + i, 8);
          if (w & 0x8080808080808080ULL) break;
          i += 8;
        }
        if (i >= n) break;
        const unsigned char b = p[i++];
        if (b < 0x80) continue;
        int need;
        if ((b & 0xE0) == 0xC0) need = 1;
        else if ((b & 0xF0) == 0xE0) need = 2;
        else if ((b & 0xF8) == 0xF0) need = 3;
        else {
          walkFailed_ = true;
          return;
        }
        if (i + static_cast<size_t>(need) <= n) {
          // The whole sequence lies in this chunk: test it at once.
          for (int k = 0; k < need; ++k)
            if ((p[i + static_cast<size_t>(k)] & 0xC0) != 0x80) {
              walkFailed_ = true;
              return;
            }
          i += static_cast<size_t>(need);
        } else {
          need_ = need;
        }
      } else {
        if ((p[i++] & 0xC0) != 0x80) {
          walkFailed_ = true;
          return;
        }
        --need_;
      }
    }
  }

#if defined(__SSE2__)
  // The same walk over whole blocks of 16 bytes from p[i] (between
  // sequences) on: every continuation byte must be one that a lead byte
  // before it asks for, and every byte a lead byte asks for must be one; F8
  // to FF are never valid. False at the first block that breaks the rules;
  // otherwise i is past the last whole block and need_ holds what the
  // sequence open at its end still asks for.
  bool WalkBlocks(const unsigned char* p, size_t n, size_t& i) {
    if (n - i < 16) return true;
    const __m128i zero = _mm_setzero_si128();
    const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80)), xC0 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i xE0 = _mm_set1_epi8(static_cast<char>(0xE0)), xF0 = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i xF8 = _mm_set1_epi8(static_cast<char>(0xF8));
    // Lead bytes of the previous block that ask for one, two or three bytes
    // after them.
    __m128i prev1 = zero, prev2 = zero, prev3 = zero;
    bool prevHigh = false;
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const int high = _mm_movemask_epi8(v);
      if (high == 0 && !prevHigh) continue;  // ASCII, and nothing asked of it
      const __m128i cont = _mm_cmpeq_epi8(_mm_and_si128(v, xC0), x80);
      const __m128i lead2 = _mm_cmpeq_epi8(_mm_and_si128(v, xE0), xC0);
      const __m128i lead3 = _mm_cmpeq_epi8(_mm_and_si128(v, xF0), xE0);
      const __m128i lead4 = _mm_cmpeq_epi8(_mm_and_si128(v, xF8), xF0);
      const __m128i bad = _mm_cmpeq_epi8(_mm_and_si128(v, xF8), xF8);
      const __m128i ask1 = _mm_or_si128(lead2, _mm_or_si128(lead3, lead4));
      const __m128i ask2 = _mm_or_si128(lead3, lead4);
      const __m128i ask3 = lead4;
      // Bytes asked for: one, two or three places after a lead byte, which
      // may stand in the previous block.
      const __m128i asked = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_slli_si128(ask1, 1), _mm_srli_si128(prev1, 15)),
                       _mm_or_si128(_mm_slli_si128(ask2, 2), _mm_srli_si128(prev2, 14))),
          _mm_or_si128(_mm_slli_si128(ask3, 3), _mm_srli_si128(prev3, 13)));
      if (_mm_movemask_epi8(_mm_or_si128(_mm_xor_si128(asked, cont), bad)) != 0) return false;
      prev1 = ask1;
      prev2 = ask2;
      prev3 = ask3;
      prevHigh = high != 0;
    }
    // What the last sequence still asks for beyond the blocks.
    for (size_t k = 1; k <= 3; ++k) {
      const unsigned char b = p[i - k];
      if ((b & 0xC0) == 0x80) continue;
      const int announced = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
      need_ = announced >= static_cast<int>(k) ? announced - static_cast<int>(k - 1) : 0;
      break;
    }
    return true;
  }
#endif

  uint64_t zeros_[4] = {0, 0, 0, 0};
  uint64_t index_ = 0;
  bool allASCII_ = true;
  bool scanStopped_ = false;
  int need_ = 0;
  bool walkFailed_ = false;
};

// Detection on an open file; with the marker, 100000 is added for a mark.
TCodePageID DetectOpen(InFile& f, bool addMarker, const std::atomic<bool>* stop = nullptr) {
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  if (got == 0) return cpASCII;
  // A one-byte file is scanned like any other: a lone byte above 0x7F must
  // not be taken for ASCII (writing it back would turn it into '?').
  TCodePageID mark = MarkEncoding(head, got);
  if (mark >= 0) return addMarker ? mark + BOMDetectionMarker : mark;
  ContentScan scan;
  f.ForEachChunk(0, 1, -1, [&](const unsigned char* p, size_t n) {
    scan.Feed(p, n);
    return !scan.Decided() && !(stop != nullptr && stop->load(std::memory_order_relaxed));
  });
  return scan.Result();
}

// ---------------------------------------------------------------------------
// Decoding helpers shared by the chunk decoder and the binary test
// ---------------------------------------------------------------------------

// How the bytes of an encoding are turned into text.
enum class Decoding { Raw, UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, UTF7, SingleByte };

Decoding DecodingOf(TCodePageID enc) {
  switch (enc) {
    case cpUTF8:
    case cpUTF8BOM: return Decoding::UTF8;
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
    default: return Decoding::Raw;
  }
}

// The byte order mark that loading skips for a decoding (empty: none).
std::string_view MarkOf(Decoding d) {
  switch (d) {
    case Decoding::UTF8: return {"\xEF\xBB\xBF", 3};
    case Decoding::UTF16LE: return {"\xFF\xFE", 2};
    case Decoding::UTF16BE: return {"\xFE\xFF", 2};
    case Decoding::UTF32LE: return {"\xFF\xFE\x00\x00", 4};
    case Decoding::UTF32BE: return {"\x00\x00\xFE\xFF", 4};
    case Decoding::UTF7: return {"+/v8-", 5};
    default: return {};
  }
}

size_t MarkLength(Decoding d, const unsigned char* head, size_t got) {
  const std::string_view mark = MarkOf(d);
  if (mark.empty() || got < mark.size()) return 0;
  return std::memcmp(head, mark.data(), mark.size()) == 0 ? mark.size() : 0;
}

// The single-byte table that reads the encoding.
int32_t TableOf(TCodePageID enc) {
  if (enc == cpASCII) return cpLatin1;
  if (enc == cpWindowsANSI) return AnsiCodePage();
  return enc;
}

// UTF8Append into a buffer with room for 4 bytes, for the conversion loops
// that fill a block instead of growing a string. Returns the bytes written.
inline size_t PutUTF8(char32_t cp, char* w) {
  if (cp < 0x80) {
    w[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    w[0] = static_cast<char>(0xC0 | (cp >> 6));
    w[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    w[0] = static_cast<char>(0xE0 | (cp >> 12));
    w[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    w[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  w[0] = static_cast<char>(0xF0 | (cp >> 18));
  w[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  w[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  w[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

inline uint32_t Get16LE(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t Get16BE(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }

// UTF-16 code units to UTF-8, one chunk after the other: a high surrogate at
// the end of a chunk waits for the low one at the start of the next; every
// unpaired surrogate is left out.
class UTF16ToUTF8Stream {
 public:
  // Writes at most 3 * n + 4 bytes to dst and returns how many.
  template <class Unit>
  size_t Convert(size_t n, Unit unit, char* dst) {
    char* w = dst;
    for (size_t i = 0; i < n; ++i) {
      // Runs of ASCII, the bulk of most texts, four units at a time.
      while (!high_ && i + 4 <= n) {
        const char32_t a = unit(i), b = unit(i + 1), c = unit(i + 2), d = unit(i + 3);
        if ((a | b | c | d) >= 0x80) break;
        w[0] = static_cast<char>(a);
        w[1] = static_cast<char>(b);
        w[2] = static_cast<char>(c);
        w[3] = static_cast<char>(d);
        w += 4;
        i += 4;
      }
      if (i >= n) break;
      Put(unit(i), w);
    }
    return static_cast<size_t>(w - dst);
  }

  // Convert over the n units of two bytes each at p, in the given byte
  // order, with runs of ASCII handed to the text kernels.
  size_t ConvertBytes(const unsigned char* p, size_t n, bool be, char* dst) {
    const TTextKernels& kernels = TextKernels();
    char* w = dst;
    size_t i = 0;
    while (i < n) {
      if (!high_) {
        const size_t run = kernels.ASCIIFromUTF16(p + 2 * i, n - i, be, w);
        i += run;
        w += run;
      }
      // Then the units up to the next ASCII one, one at a time.
      for (; i < n; ++i) {
        const char32_t u = be ? Get16BE(p + 2 * i) : Get16LE(p + 2 * i);
        if (u < 0x80 && !high_) break;
        Put(u, w);
      }
    }
    return static_cast<size_t>(w - dst);
  }

  // A high surrogate still waiting at the end of the text is left out.
  void Reset() { high_ = 0; }

 private:
  // One unit: pairs surrogates and leaves out unpaired ones.
  void Put(char32_t u, char*& w) {
    if (high_) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        w += PutUTF8(0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00), w);
        high_ = 0;
        return;
      }
      high_ = 0;
    }
    if (u < 0xD800 || u > 0xDFFF) {
      w += PutUTF8(u, w);
    } else if (u <= 0xDBFF) {
      high_ = u;
    }  // else an unpaired low surrogate is left out
  }

  char32_t high_ = 0;
};

// Appends the UTF-8 form of n UTF-16 units to `out`, converted in blocks
// through a small buffer so that the output is written directly.
template <class Unit>
void AppendUTF16(UTF16ToUTF8Stream& stream, size_t n, Unit unit, std::string& out) {
  constexpr size_t kBlock = 8192;
  char buf[3 * kBlock + 4];
  for (size_t i = 0; i < n; i += kBlock) {
    size_t m = std::min(kBlock, n - i);
    size_t w = stream.Convert(m, [&](size_t k) { return unit(i + k); }, buf);
    out.append(buf, w);
  }
}

// The same for n units of two bytes each at p, in the given byte order.
void AppendUTF16Bytes(UTF16ToUTF8Stream& stream, const unsigned char* p, size_t n, bool be, std::string& out) {
  constexpr size_t kBlock = 8192;
  char buf[3 * kBlock + 4];
  for (size_t i = 0; i < n; i += kBlock) {
    const size_t m = std::min(kBlock, n - i);
    out.append(buf, stream.ConvertBytes(p + 2 * i, m, be, buf));
  }
}

// Splits a UTF-7 byte stream into pieces that UTF7ToUTF16 decodes one after
// the other with the same result as the whole. A piece ends after a byte
// that leaves the decoder with no open run, or inside a run just before a
// digit that follows a multiple of 8 digits: 48 bits are three whole code
// units, so the bit buffer is empty there and the next piece continues the
// run exactly when it is reopened with '+'. Because the next piece then
// always begins with a digit, a '-' that closes such a run stays with it and
// needs no care of its own. The bytes held back stay bounded (a '+' and at
// most eight digits) even for one endless run.
class UTF7Splitter {
 public:
  template <class Sink>
  void Feed(const unsigned char* p, size_t n, Sink&& sink) {
    size_t cut = 0;
    bool found = false, cutInRun = false;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      if (inRun_) {
        if (IsBase64(b)) {
          if (digits_ > 0 && digits_ % 8 == 0) {
            cut = i;
            cutInRun = true;
            found = true;
          }
          ++digits_;
          continue;
        }
        // The run ends here: a '-' is consumed with it, any other byte is
        // then taken directly; either way no run is open after this byte.
        inRun_ = false;
      } else if (b == '+') {
        inRun_ = true;
        digits_ = 0;
        continue;
      }
      cut = i + 1;
      cutInRun = false;
      found = true;
    }
    if (!found) {
      pending_.append(reinterpret_cast<const char*>(p), n);
      return;
    }
    piece_.clear();
    if (resumeInRun_) piece_ += '+';
    piece_ += pending_;
    piece_.append(reinterpret_cast<const char*>(p), cut);
    Decode(sink);
    pending_.assign(reinterpret_cast<const char*>(p) + cut, n - cut);
    resumeInRun_ = cutInRun;
  }

  template <class Sink>
  void Finish(Sink&& sink) {
    piece_.clear();
    if (resumeInRun_) piece_ += '+';
    piece_ += pending_;
    Decode(sink);
    Reset();
  }

  void Reset() {
    pending_.clear();
    piece_.clear();
    inRun_ = resumeInRun_ = false;
    digits_ = 0;
  }

 private:
  static bool IsBase64(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' || b == '/';
  }

  template <class Sink>
  void Decode(Sink& sink) {
    units_.clear();
    UTF7DecodeBytes(piece_, units_);
    if (!units_.empty()) sink(std::u16string_view(units_));
  }

  std::string pending_;  // bytes after the last cut
  std::string piece_;    // reused for each piece
  std::u16string units_;
  bool inRun_ = false;
  uint64_t digits_ = 0;
  bool resumeInRun_ = false;  // pending_ continues a run cut at a digit
};

// The control characters that text may contain: tab, LF, VT, FF, CR, NL
// (U+0015) and SUB (the end-of-file mark of old text files).
constexpr bool IsBinaryControl(char32_t c) {
  return c < 32 && c != 9 && c != 10 && c != 11 && c != 12 && c != 13 && c != 21 && c != 26;
}

inline uint32_t Get32LE(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t Get32BE(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One UTF-16 (Size 2) or UTF-32 (Size 4) code unit in the given byte order.
template <size_t Size>
inline uint32_t GetUnit(const unsigned char* p, bool be) {
  if constexpr (Size == 2) return be ? Get16BE(p) : Get16LE(p);
  else return be ? Get32BE(p) : Get32LE(p);
}

// The UTF-8 form of a UTF-32 unit as loading reads it: a surrogate or a value
// above U+10FFFF becomes '?'. Writes at most 4 bytes.
inline size_t PutUTF32Unit(uint32_t cp, char* w) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = '?';
  return PutUTF8(cp, w);
}

constexpr char kUTF8BOM[] = "\xEF\xBB\xBF";

}  // namespace

// ===========================================================================
// Chunk decoder
// ===========================================================================

namespace {

// The UTF-8 form of each byte from 0x80 on in one single-byte code page.
struct HighByteForms {
  char form[128][4] = {};
  unsigned char length[128] = {};
};

// The forms of every table TableOf gives, made once from the code-page tables
// at the first use, so that decoding a small file sets up nothing.
const HighByteForms& HighByteFormsOf(int32_t table) {
  static constexpr int32_t kTables[] = {cpWindows1250, cpWindows1251, cpWindows1252,
                                        cpWindows1253, cpLatin1,      cpLatin2};
  static const auto all = [] {
    std::vector<HighByteForms> forms(std::size(kTables));
    for (size_t t = 0; t < std::size(kTables); ++t)
      for (int b = 0; b < 128; ++b) {
        const std::string f = SingleByteToUTF8(std::string(1, static_cast<char>(0x80 + b)), kTables[t]);
        forms[t].length[b] = static_cast<unsigned char>(std::min<size_t>(f.size(), sizeof forms[t].form[b]));
        std::memcpy(forms[t].form[b], f.data(), forms[t].length[b]);
      }
    return forms;
  }();
  for (size_t t = 0; t < std::size(kTables); ++t)
    if (kTables[t] == table) return all[t];
  return all[2];  // not reached: TableOf gives only the tables above
}

}  // namespace

struct TTextChunkDecoder::Impl {
  explicit Impl(TCodePageID enc) : encoding(enc), kind(DecodingOf(enc)), markSize(MarkOf(kind).size()) {
    headDone = markSize == 0;
    if (kind == Decoding::SingleByte) forms = &HighByteFormsOf(TableOf(enc));
  }

  void Feed(const unsigned char* p, size_t n, std::string& out) {
    if (!headDone) {
      if (headLen == 0 && n >= markSize) {
        // The usual case: the first chunk holds the whole mark.
        headDone = true;
        const size_t skip = MarkLength(kind, p, n);
        p += skip;
        n -= skip;
      } else {
        const size_t take = std::min(markSize - headLen, n);
        std::memcpy(head + headLen, p, take);
        headLen += take;
        p += take;
        n -= take;
        if (headLen < markSize) return;
        ReleaseHead(out);
      }
    }
    Body(p, n, out);
  }

  void Finish(std::string& out) {
    // Fewer bytes than the mark: no mark, the bytes are text.
    if (!headDone) ReleaseHead(out);
    switch (kind) {
      case Decoding::UTF7: {
        const size_t from = out.size();
        utf7.Finish([&](std::u16string_view units) { AppendUnits(units, out); });
        DropLeadingMark(out, from);
        break;
      }
      default: break;  // a cut-off UTF-16 or UTF-32 unit is ignored
    }
    Reset();
  }

  void Reset() {
    headDone = markSize == 0;
    headLen = 0;
    carryLen = 0;
    started = false;
    stream.Reset();
    utf7.Reset();
  }

  void ReleaseHead(std::string& out) {
    headDone = true;
    const size_t skip = MarkLength(kind, head, headLen);
    Body(head + skip, headLen - skip, out);
    headLen = 0;
  }

  void AppendUnits(std::u16string_view units, std::string& out) {
    AppendUTF16(stream, units.size(), [units](size_t i) { return char32_t{units[i]}; }, out);
  }

  // A mark that was encoded together with a UTF-7 text (this system writes
  // it so) decodes to a leading U+FEFF; it is not part of the text.
  void DropLeadingMark(std::string& out, size_t from) {
    if (started || out.size() == from) return;
    started = true;
    if (out.compare(from, 3, kUTF8BOM) == 0) out.erase(from, 3);
  }

  // Completes a unit of `size` bytes whose first bytes are carried over from
  // the previous chunk; true when it is whole (then in `carry`).
  bool CompleteCarry(size_t size, const unsigned char*& p, size_t& n) {
    const size_t take = std::min(size - carryLen, n);
    std::memcpy(carry + carryLen, p, take);
    carryLen += take;
    p += take;
    n -= take;
    if (carryLen < size) return false;
    carryLen = 0;
    return true;
  }

  void Body(const unsigned char* p, size_t n, std::string& out) {
    if (n == 0) return;
    switch (kind) {
      case Decoding::Raw:
      case Decoding::UTF8:
        // The bytes are the text; UTF-8 is not checked.
        out.append(reinterpret_cast<const char*>(p), n);
        return;
      case Decoding::SingleByte: {
        const TTextKernels& kernels = TextKernels();
        size_t i = 0;
        while (i < n) {
          const size_t j = i + kernels.ASCIIPrefix(p + i, n - i);
          out.append(reinterpret_cast<const char*>(p + i), j - i);
          if (j < n) out.append(forms->form[p[j] - 0x80], forms->length[p[j] - 0x80]);
          i = j + 1;
        }
        return;
      }
      case Decoding::UTF16LE:
      case Decoding::UTF16BE: {
        const bool be = kind == Decoding::UTF16BE;
        if (carryLen > 0) {
          if (!CompleteCarry(2, p, n)) return;
          AppendUTF16(stream, 1, [&](size_t) { return be ? Get16BE(carry) : Get16LE(carry); }, out);
        }
        AppendUTF16Bytes(stream, p, n / 2, be, out);
        carryLen = n % 2;
        if (carryLen) carry[0] = p[n - 1];
        return;
      }
      case Decoding::UTF32LE:
      case Decoding::UTF32BE: {
        const bool be = kind == Decoding::UTF32BE;
        char unit[4];
        if (carryLen > 0) {
          if (!CompleteCarry(4, p, n)) return;
          out.append(unit, PutUTF32Unit(be ? Get32BE(carry) : Get32LE(carry), unit));
        }
        // Code points never pair up across units (a surrogate value is '?'),
        // so each unit is written on its own, at most four bytes for four.
        const size_t units = n / 4;
        const size_t old = out.size();
        out.resize(old + units * 4);
        char* w = out.data() + old;
        for (size_t i = 0; i < units; ++i) w += PutUTF32Unit(be ? Get32BE(p + 4 * i) : Get32LE(p + 4 * i), w);
        out.resize(static_cast<size_t>(w - out.data()));
        carryLen = n % 4;
        std::memcpy(carry, p + units * 4, carryLen);
        return;
      }
      case Decoding::UTF7: {
        const size_t from = out.size();
        utf7.Feed(p, n, [&](std::u16string_view units) { AppendUnits(units, out); });
        DropLeadingMark(out, from);
        return;
      }
    }
  }

  const TCodePageID encoding;
  const Decoding kind;
  const size_t markSize;
  // The first bytes, held until it is known whether they are the mark.
  unsigned char head[5] = {};
  size_t headLen = 0;
  bool headDone = true;
  // Bytes of a UTF-16 or UTF-32 unit cut by a chunk border.
  unsigned char carry[4] = {};
  size_t carryLen = 0;
  UTF16ToUTF8Stream stream;
  UTF7Splitter utf7;
  bool started = false;  // the UTF-7 text has begun (its mark is settled)
  const HighByteForms* forms = nullptr;  // for the single-byte tables
};

TTextChunkDecoder::TTextChunkDecoder(TCodePageID AEncoding) : FImpl(std::make_unique<Impl>(AEncoding)) {}
TTextChunkDecoder::~TTextChunkDecoder() = default;
TTextChunkDecoder::TTextChunkDecoder(TTextChunkDecoder&&) noexcept = default;
TTextChunkDecoder& TTextChunkDecoder::operator=(TTextChunkDecoder&&) noexcept = default;

TCodePageID TTextChunkDecoder::Encoding() const { return FImpl->encoding; }

void TTextChunkDecoder::Feed(const void* AData, size_t ASize, std::string& AText) {
  FImpl->Feed(static_cast<const unsigned char*>(AData), ASize, AText);
}

std::string TTextChunkDecoder::Feed(std::string_view ABytes) {
  std::string text;
  Feed(ABytes.data(), ABytes.size(), text);
  return text;
}

void TTextChunkDecoder::Finish(std::string& AText) { FImpl->Finish(AText); }

std::string TTextChunkDecoder::Finish() {
  std::string text;
  Finish(text);
  return text;
}

size_t TTextChunkDecoder::SkippedMarkLength(TCodePageID AEncoding, const void* AHead, size_t ASize) {
  return MarkLength(DecodingOf(AEncoding), static_cast<const unsigned char*>(AHead), ASize);
}

uint64_t TTextChunkDecoder::MaxTextSize(TCodePageID AEncoding, uint64_t AFileBytes) {
  const uint64_t cap = std::numeric_limits<uint64_t>::max() / 3;
  const uint64_t n = std::min(AFileBytes, cap);
  switch (DecodingOf(AEncoding)) {
    case Decoding::Raw:
    case Decoding::UTF8:
    case Decoding::UTF32LE:
    case Decoding::UTF32BE: return n;  // four bytes at most for a four-byte unit
    case Decoding::UTF16LE:
    case Decoding::UTF16BE: return n / 2 * 3;  // a pair: four bytes for four
    case Decoding::UTF7:  // one unit per byte at most
    case Decoding::SingleByte: return n * 3;
  }
  return n * 3;
}

namespace {

// The text of an open file in `enc`, decoded into `out` (emptied first; its
// memory is reused). With a scan, the same chunks are also fed to it until it
// has decided, so that detection needs no read of its own.
void LoadOpen(InFile& f, TCodePageID enc, std::string& out, ContentScan* scan = nullptr) {
  if (f.Size() > kMaxTextFileLoadSize) f.TooLarge();
  out.clear();
  TTextChunkDecoder decoder(enc);
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(0, f.Size()));
  const uint64_t bound = TTextChunkDecoder::MaxTextSize(enc, size);
  // Where the text can at most grow by half, room for the most is reserved
  // at once (only the pages written are touched), so the text is decoded
  // into one buffer that never moves; otherwise by how much the first chunk
  // grew.
  const bool reserveBound = bound <= size + size / 2 + 64;
  if (reserveBound) ReserveTextBuffer(out, static_cast<size_t>(bound));
  bool estimated = reserveBound;
  f.ForEachChunk(0, 1, kMaxTextFileLoadSize, [&](const unsigned char* p, size_t n) {
    if (scan && !scan->Decided()) scan->Feed(p, n);
    const size_t old = out.size();
    decoder.Feed(p, n, out);
    if (!estimated) {
      estimated = true;
      const double ratio = n ? static_cast<double>(out.size() - old) / static_cast<double>(n) : 1.0;
      ReserveTextBuffer(out, static_cast<size_t>(static_cast<double>(size) * ratio * 1.05) + 64);
    }
    return true;
  });
  decoder.Finish(out);
}

std::string LoadOpen(InFile& f, TCodePageID enc) {
  std::string out;
  LoadOpen(f, enc, out);
  return out;
}

// Detection (`detected` receives what DetectOpen with the marker gives) and
// loading in `readAs` (cpAutoDetect: the detected encoding) into `out` in one
// read of the file where it can. With a mark, or with a fixed read encoding,
// the scan sees the chunks the decoder gets. Without a mark, the bytes are
// taken as they are while the scan runs, since that is what UTF-8 without a
// mark and ASCII decode to; only when the scan decides otherwise is the file
// read again, in the encoding found.
void DetectAndLoadOpen(InFile& f, TCodePageID readAs, TCodePageID& detected, std::string& out) {
  if (f.Size() > kMaxTextFileLoadSize) f.TooLarge();
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  if (got == 0) {
    detected = cpASCII;
    LoadOpen(f, readAs == cpAutoDetect ? cpASCII : readAs, out);
    return;
  }
  const TCodePageID mark = MarkEncoding(head, got);
  if (mark >= 0) {
    detected = mark + BOMDetectionMarker;
    LoadOpen(f, readAs == cpAutoDetect ? mark : readAs, out);
    return;
  }
  ContentScan scan;
  if (readAs != cpAutoDetect) {
    LoadOpen(f, readAs, out, &scan);
    detected = scan.Result();
    return;
  }
  out.clear();
  ReserveTextBuffer(out, static_cast<size_t>(std::max<int64_t>(0, f.Size())));
  bool other = false;
  f.ForEachChunk(0, 1, kMaxTextFileLoadSize, [&](const unsigned char* p, size_t n) {
    scan.Feed(p, n);
    // A decided scan has seen a byte above 0x7F, and a broken sequence or
    // telling zero bytes: neither UTF-8 nor ASCII.
    if (scan.Decided()) {
      other = true;
      return false;
    }
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  });
  detected = scan.Result();
  if (!other && (detected == cpUTF8 || detected == cpASCII)) return;
  LoadOpen(f, detected, out);
}

}  // namespace

// ===========================================================================
// Detection
// ===========================================================================

TCodePageID DetectEncoding(const std::string& AFileName, bool AAddMarker) {
  InFile f;
  if (!f.Open(AFileName)) return cpASCII;
  return DetectOpen(f, AAddMarker);
}

TCodePageID DetectEncodingOfBytes(std::string_view ABytes, bool AAddMarker) {
  if (ABytes.empty()) return cpASCII;
  unsigned char head[5] = {};
  const size_t got = std::min(sizeof head, ABytes.size());
  std::memcpy(head, ABytes.data(), got);
  const TCodePageID mark = MarkEncoding(head, got);
  if (mark >= 0) return AAddMarker ? mark + BOMDetectionMarker : mark;
  ContentScan scan;
  scan.Feed(reinterpret_cast<const unsigned char*>(ABytes.data()), ABytes.size());
  return scan.Result();
}

bool DetectEncodingAndBOM(const std::string& AFileName, TCodePageID& AEncoding, bool& AHasBOM,
                          const std::atomic<bool>* AStop) {
  InFile f;
  const TCodePageID r = f.Open(AFileName) ? DetectOpen(f, true, AStop) : cpASCII;
  if (r > BOMDetectionMarker) {
    AEncoding = r - BOMDetectionMarker;
    AHasBOM = true;
  } else {
    AEncoding = r;
    AHasBOM = false;
  }
  return true;
}

TLineBreakID DetectLineBreak(std::string_view AText) {
  for (const auto& l : kLineBreaks)
    if (AText.find(std::string_view(l.chars, l.charsLen)) != std::string_view::npos) return l.id;
  return lbNone;
}

std::string DetectLineBreakString(std::string_view AText) { return LineBreakToString(DetectLineBreak(AText)); }

namespace {
int32_t ClampCount(size_t n) {
  return n > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                      : static_cast<int32_t>(n);
}

// True when a code unit of Size bytes from `skip` on is a binary control.
template <size_t Size>
bool HasBinaryUnit(InFile& f, int64_t skip, bool be) {
  bool binary = false;
  f.ForEachChunk(skip, Size, -1, [&](const unsigned char* p, size_t n) {
    for (size_t i = 0; i + Size <= n; i += Size)
      if (IsBinaryControl(GetUnit<Size>(p + i, be))) {
        binary = true;
        return false;
      }
    return true;
  });
  return binary;
}
}  // namespace

int32_t TextToLines(TStrArray& ALines, std::string_view AText) {
  const std::string br = DetectLineBreakString(AText);
  // Matches do not overlap; the text after the last break is the last line.
  size_t count = 1;
  for (size_t pos = AText.find(br); pos != std::string_view::npos; pos = AText.find(br, pos + br.size())) ++count;
  ALines.reserve(ALines.size() + count);
  size_t start = 0;
  for (size_t pos = AText.find(br); pos != std::string_view::npos; pos = AText.find(br, start)) {
    ALines.emplace_back(AText.substr(start, pos - start));
    start = pos + br.size();
  }
  ALines.emplace_back(AText.substr(start));
  return ClampCount(ALines.size());
}

int32_t CountLineBreaks(std::string_view AText, TLineBreakID ALineBreak) {
  const std::string br = LineBreakToString(ALineBreak);
  size_t count = 0;
  for (size_t pos = AText.find(br); pos != std::string_view::npos; pos = AText.find(br, pos + 1)) ++count;
  return ClampCount(count);
}

bool FileIsBinary(const std::string& AFileName) { return FileIsBinary(AFileName, -1); }

bool FileIsBinary(const std::string& AFileName, int64_t AMaxBytes) {
  InFile f;
  if (!f.Open(AFileName)) return false;
  if (AMaxBytes >= 0) f.LimitTo(AMaxBytes);
  const TCodePageID enc = DetectOpen(f, false);
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  const Decoding d = DecodingOf(enc);
  const int64_t skip = static_cast<int64_t>(TTextChunkDecoder::SkippedMarkLength(enc, head, got));
  bool binary = false;

  switch (d) {
    case Decoding::UTF16LE:
    case Decoding::UTF16BE:
      binary = HasBinaryUnit<2>(f, skip, d == Decoding::UTF16BE);
      break;
    case Decoding::UTF32LE:
    case Decoding::UTF32BE:
      binary = HasBinaryUnit<4>(f, skip, d == Decoding::UTF32BE);
      break;
    case Decoding::UTF7: {
      // A code unit below 32 decodes to the byte of that value and every
      // other unit to bytes of 0x80 and above, so the decoded text decides.
      TTextChunkDecoder decoder(enc);
      std::string text;
      auto scan = [&] {
        for (unsigned char c : text)
          if (IsBinaryControl(c)) return true;
        text.clear();
        return false;
      };
      f.ForEachChunk(0, 1, -1, [&](const unsigned char* p, size_t n) {
        decoder.Feed(p, n, text);
        binary = scan();
        return !binary;
      });
      if (!binary) {
        decoder.Finish(text);
        binary = scan();
      }
      break;
    }
    default:
      // Raw bytes, UTF-8 and the single-byte tables: bytes below 0x80 stay as
      // they are and every other byte becomes bytes of 0x80 and above, so the
      // file's own bytes decide.
      f.ForEachChunk(skip, 1, -1, [&](const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
          if (IsBinaryControl(p[i])) {
            binary = true;
            return false;
          }
        return true;
      });
      break;
  }
  return binary;
}

// ===========================================================================
// Loading
// ===========================================================================

namespace {

// Loading under the cap may still find too little memory; callers then get
// the one error type they handle.
template <class Fn>
auto GuardMemory(const std::string& name, Fn&& load) -> decltype(load()) {
  try {
    return load();
  } catch (const std::bad_alloc&) {
    ThrowFileError(name, "Not enough memory to load file", ENOMEM);
  } catch (const std::length_error&) {
    ThrowFileError(name, "Not enough memory to load file", ENOMEM);
  }
}

}  // namespace

std::string LoadTextFromFile(const std::string& AFileName, TCodePageID AEncoding) {
  InFile f;
  if (!f.Open(AFileName)) return {};
  return GuardMemory(AFileName, [&] { return LoadOpen(f, AEncoding); });
}

std::string LoadTextFromFileAutoDetect(const std::string& AFileName) {
  TCodePageID encoding;
  bool bom;
  return DetectAndLoadTextFromFile(AFileName, cpAutoDetect, encoding, bom);
}

std::string DetectAndLoadTextFromFile(const std::string& AFileName, TCodePageID AReadEncoding,
                                      TCodePageID& AEncoding, bool& AHasBOM) {
  std::string text;
  DetectAndLoadTextFromFile(AFileName, AReadEncoding, AEncoding, AHasBOM, text);
  return text;
}

void DetectAndLoadTextFromFile(const std::string& AFileName, TCodePageID AReadEncoding, TCodePageID& AEncoding,
                               bool& AHasBOM, std::string& AText) {
  AEncoding = cpASCII;
  AHasBOM = false;
  AText.clear();
  InFile f;
  if (!f.Open(AFileName)) return;
  TCodePageID detected = cpASCII;
  GuardMemory(AFileName, [&] {
    DetectAndLoadOpen(f, AReadEncoding, detected, AText);
    return 0;
  });
  AHasBOM = detected > BOMDetectionMarker;
  AEncoding = AHasBOM ? detected - BOMDetectionMarker : detected;
}

std::u16string CodePointToUTF16(uint32_t ACodePoint) {
  if (ACodePoint > 0x10FFFF || (ACodePoint >= 0xD800 && ACodePoint <= 0xDFFF)) return u"?";
  if (ACodePoint < 0x10000) return std::u16string(1, static_cast<char16_t>(ACodePoint));
  uint32_t v = ACodePoint - 0x10000;
  return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

void SwapUTF16ByteOrder(std::u16string& AText) {
  for (char16_t& u : AText) u = static_cast<char16_t>((u >> 8) | ((u & 0xFF) << 8));
}

// ===========================================================================
// Saving
// ===========================================================================

namespace {

// The code point of the sequence at text[i] (a byte of 0x80 or above): every
// malformed sequence, overlong form, encoded surrogate and value above
// U+10FFFF becomes one '?'. U+FFFE and U+FFFF are characters like any other
// and are kept, so that a UTF-16, UTF-32 or UTF-7 file holding them is
// written back as it was. `len` receives the bytes the sequence takes.
// Well-formed sequences are decoded inline; everything else goes to
// UTF8DecodeAt.
inline char32_t DecodeNonASCII(std::string_view text, size_t i, size_t& len) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const unsigned char b = p[i];
  auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b <= 0xDF && cont(1)) {
    len = 2;
    return (char32_t{b & 0x1Fu} << 6) | (p[i + 1] & 0x3Fu);
  }
  if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
    const char32_t cp = (char32_t{b & 0x0Fu} << 12) | (char32_t{p[i + 1] & 0x3Fu} << 6) | (p[i + 2] & 0x3Fu);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      len = 3;
      return cp;
    }
  } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const char32_t cp = (char32_t{b & 0x07u} << 18) | (char32_t{p[i + 1] & 0x3Fu} << 12) |
                        (char32_t{p[i + 2] & 0x3Fu} << 6) | (p[i + 3] & 0x3Fu);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      len = 4;
      return cp;
    }
  }
  char32_t cp = UTF8DecodeAt(text, i, len);
  if (cp == kInvalidCodePoint) cp = '?';
  return cp;
}

// Runs of ASCII, the bulk of most texts, eight bytes at a time through
// Put: the run at p (at most n bytes) is encoded to w; returns its length.
template <class Put>
size_t PutASCIIRun(const unsigned char* p, size_t n, char* w, Put put) {
  size_t i = 0;
  uint64_t word;
  for (; i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0); i += 8)
    for (size_t k = 0; k < 8; ++k) w = put(w, char32_t{p[i + k]});
  return i;
}

// Encodes the code points of a UTF-8 text (replacement rules as above) in
// slices through a small buffer that is appended to the result, so that the
// hot loop writes directly. Put(w, cp) writes at most kMaxPerByte bytes for
// each input byte the code point took. Run(p, n, w) encodes a leading run of
// ASCII bytes (exactly kMaxPerByte bytes for each) and returns its length,
// which may stop short of the run's end.
template <size_t kMaxPerByte, class Put, class Run>
void EncodeCodePoints(std::string_view text, std::string& out, Put put, Run run) {
  constexpr size_t kSlice = 8192;
  char buf[kMaxPerByte * (kSlice + 4)];
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t end = std::min(n, i + kSlice);
    char* w = buf;
    while (i < end) {
      if (p[i] < 0x80) {
        const size_t ascii = run(p + i, end - i, w);
        i += ascii;
        w += ascii * kMaxPerByte;
        if (i >= end) break;
      }
      const unsigned char b = p[i];
      if (b < 0x80) {
        w = put(w, char32_t{b});
        ++i;
        continue;
      }
      size_t len;
      const char32_t cp = DecodeNonASCII(text, i, len);
      i += len;
      w = put(w, cp);
    }
    out.append(buf, static_cast<size_t>(w - buf));
  }
}

template <bool kBigEndian>
inline char* PutUnit16(char* w, uint32_t u) {
  w[kBigEndian ? 0 : 1] = static_cast<char>(u >> 8);
  w[kBigEndian ? 1 : 0] = static_cast<char>(u & 0xFF);
  return w + 2;
}

template <bool kBigEndian>
inline char* PutUnit32(char* w, uint32_t cp) {
  for (int k = 0; k < 4; ++k) w[kBigEndian ? 3 - k : k] = static_cast<char>((cp >> (8 * k)) & 0xFF);
  return w + 4;
}

// One '?' for each character outside ASCII.
void AppendASCII(std::string_view text, std::string& out) {
  const TTextKernels& kernels = TextKernels();
  EncodeCodePoints<1>(
      text, out,
      [](char* w, char32_t cp) {
        *w = cp < 0x80 ? static_cast<char>(cp) : '?';
        return w + 1;
      },
      [&kernels](const unsigned char* p, size_t n, char* w) {
        const size_t ascii = kernels.ASCIIPrefix(p, n);
        std::memcpy(w, p, ascii);
        return ascii;
      });
}

template <bool kBigEndian>
void AppendUTF16(std::string_view text, std::string& out) {
  // Two bytes per input byte at most: a four-byte sequence gives two units.
  const TTextKernels& kernels = TextKernels();
  EncodeCodePoints<2>(
      text, out,
      [](char* w, char32_t cp) {
        if (cp < 0x10000) return PutUnit16<kBigEndian>(w, cp);
        cp -= 0x10000;
        w = PutUnit16<kBigEndian>(w, 0xD800 + (cp >> 10));
        return PutUnit16<kBigEndian>(w, 0xDC00 + (cp & 0x3FF));
      },
      [&kernels](const unsigned char* p, size_t n, char* w) { return kernels.ASCIIToUTF16(p, n, kBigEndian, w); });
}

template <bool kBigEndian>
void AppendUTF32(std::string_view text, std::string& out) {
  const auto put = [](char* w, char32_t cp) { return PutUnit32<kBigEndian>(w, cp); };
  EncodeCodePoints<4>(text, out, put, [&put](const unsigned char* p, size_t n, char* w) {
    return PutASCIIRun(p, n, w, put);
  });
}

// The UTF-16 code units of a text by the rules above, for the UTF-7 encoder
// (the shared UTF8ToUTF16 turns U+FFFE and U+FFFF into '?').
void TextToUnits(std::string_view text, std::u16string& units) {
  units.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    char32_t cp = p[i] < 0x80 ? char32_t{p[i]} : DecodeNonASCII(text, i, len);
    i += len;
    if (cp < 0x10000) {
      units += static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (cp >> 10));
      units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
}

// U+FFFE as the first character of a UTF-16 file without mark would read
// back as the mark of the other byte order.
constexpr std::string_view kReversedMarkUTF8 = "\xEF\xBF\xBE";

// How a text is turned into the bytes of an encoding.
enum class EncodeKind { Raw, UTF8, ASCII, SingleByte, UTF16LE, UTF16BE, UTF32LE, UTF32BE, UTF7 };

EncodeKind EncodeKindOf(TCodePageID enc) {
  switch (enc) {
    case cpASCII: return EncodeKind::ASCII;
    case cpWindowsANSI:
    case cpWindows1250:
    case cpWindows1251:
    case cpWindows1252:
    case cpWindows1253:
    case cpLatin1:
    case cpLatin2: return EncodeKind::SingleByte;
    case cpUTF16LE: return EncodeKind::UTF16LE;
    case cpUTF16BE: return EncodeKind::UTF16BE;
    case cpUTF32LE: return EncodeKind::UTF32LE;
    case cpUTF32BE: return EncodeKind::UTF32BE;
    case cpUTF7ANSI:
    case cpUTF7: return EncodeKind::UTF7;
    case cpUTF8:
    case cpUTF8BOM: return EncodeKind::UTF8;
    default: return EncodeKind::Raw;  // raw bytes and the special values
  }
}

// Continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
inline size_t AnnouncedContinuations(unsigned char b) {
  if (b >= 0xC0 && b < 0xE0) return 1;
  if (b >= 0xE0 && b < 0xF0) return 2;
  if (b >= 0xF0 && b < 0xF8) return 3;
  return 0;
}

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence at the end of the text that the bytes after it may
// still complete: a lead byte followed only by fewer continuation bytes than
// it announces. 0 when the text ends with whole (or already broken)
// sequences.
size_t OpenTail(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t k = 1; k <= 3 && k <= n; ++k) {
    const unsigned char b = p[n - k];
    if (IsContinuation(b)) continue;
    return AnnouncedContinuations(b) >= k ? k : 0;
  }
  return 0;
}

}  // namespace

// ===========================================================================
// Chunk encoder
// ===========================================================================

struct TTextChunkEncoder::Impl {
  Impl(TCodePageID enc, bool mark)
      : encoding(enc),
        kind(EncodeKindOf(enc)),
        // UTF-7 "never written with a mark" has none; raw bytes and the
        // single-byte tables have none to write.
        writeMark(mark && enc != cpUTF7ANSI),
        markPending(writeMark),
        table(enc == cpWindowsANSI ? AnsiCodePage() : enc),
        utf7(/*optionalDirect=*/true, /*alwaysClose=*/false) {}

  bool PassesThrough() const { return kind == EncodeKind::Raw || kind == EncodeKind::UTF8; }

  void Start(std::string& out) {
    if (!markPending) return;
    markPending = false;
    char m[4];
    switch (kind) {
      case EncodeKind::UTF8: out.append(kUTF8BOM, 3); break;
      case EncodeKind::UTF16LE: out.append(m, PutUnit16<false>(m, 0xFEFF) - m); break;
      case EncodeKind::UTF16BE: out.append(m, PutUnit16<true>(m, 0xFEFF) - m); break;
      case EncodeKind::UTF32LE: out.append(m, PutUnit32<false>(m, 0xFEFF) - m); break;
      case EncodeKind::UTF32BE: out.append(m, PutUnit32<true>(m, 0xFEFF) - m); break;
      // Encoded with the text, so that the first run may hold it and the
      // text's first characters together.
      case EncodeKind::UTF7: utf7.Encode(u"\uFEFF", out); break;
      default: break;
    }
  }

  // Encodes whole sequences (text whose end no later byte continues).
  void EncodeWhole(std::string_view text, std::string& out) {
    if (text.empty()) return;
    const bool first = atTextStart;
    atTextStart = false;
    switch (kind) {
      case EncodeKind::Raw:
      case EncodeKind::UTF8: out.append(text); return;
      case EncodeKind::ASCII: AppendASCII(text, out); return;
      case EncodeKind::SingleByte:
        if (out.empty())
          out = UTF8ToSingleByte(text, table);  // taken over as it is, not copied
        else
          out += UTF8ToSingleByte(text, table);
        return;
      case EncodeKind::UTF16LE:
      case EncodeKind::UTF16BE:
        if (first && !writeMark && text.starts_with(kReversedMarkUTF8)) {
          char q[2];
          out.append(q, (kind == EncodeKind::UTF16BE ? PutUnit16<true>(q, '?') : PutUnit16<false>(q, '?')) - q);
          text.remove_prefix(kReversedMarkUTF8.size());
        }
        if (kind == EncodeKind::UTF16BE)
          AppendUTF16<true>(text, out);
        else
          AppendUTF16<false>(text, out);
        return;
      case EncodeKind::UTF32LE: AppendUTF32<false>(text, out); return;
      case EncodeKind::UTF32BE: AppendUTF32<true>(text, out); return;
      case EncodeKind::UTF7:
        TextToUnits(text, units);
        utf7.Encode(units, out);
        return;
    }
  }

  void Feed(std::string_view text, std::string& out) {
    Start(out);
    if (PassesThrough()) {
      out.append(text);
      return;
    }
    if (carryLen > 0) {
      // Complete the held sequence with the continuation bytes this chunk
      // begins with; a sequence that a lead byte or ASCII interrupts ends as
      // it stands, as it does in the whole text.
      const size_t need = AnnouncedContinuations(static_cast<unsigned char>(carry[0])) + 1;
      size_t take = 0;
      while (carryLen + take < need && take < text.size() && IsContinuation(static_cast<unsigned char>(text[take])))
        ++take;
      if (take > 0) std::memcpy(carry + carryLen, text.data(), take);
      carryLen += take;
      text.remove_prefix(take);
      if (carryLen < need && text.empty()) return;  // still open
      EncodeWhole(std::string_view(carry, carryLen), out);
      carryLen = 0;
    }
    const size_t tail = OpenTail(text);
    EncodeWhole(text.substr(0, text.size() - tail), out);
    if (tail > 0) std::memcpy(carry, text.data() + text.size() - tail, tail);
    carryLen = tail;
  }

  void Finish(std::string& out) {
    Start(out);
    EncodeWhole(std::string_view(carry, carryLen), out);  // cut short by the end
    carryLen = 0;
    if (kind == EncodeKind::UTF7) utf7.Finish(out);
    markPending = writeMark;
    atTextStart = true;
  }

  const TCodePageID encoding;
  const EncodeKind kind;
  const bool writeMark;
  bool markPending;
  bool atTextStart = true;  // no character of the text encoded yet
  const int32_t table;
  // The start of a sequence the last chunk cut short.
  char carry[4] = {};
  size_t carryLen = 0;
  TUTF7Encoder utf7;
  std::u16string units;  // reused for each UTF-7 chunk
};

TTextChunkEncoder::TTextChunkEncoder(TCodePageID AEncoding, bool AWriteBOM)
    : FImpl(std::make_unique<Impl>(AEncoding, AWriteBOM)) {}
TTextChunkEncoder::~TTextChunkEncoder() = default;
TTextChunkEncoder::TTextChunkEncoder(TTextChunkEncoder&&) noexcept = default;
TTextChunkEncoder& TTextChunkEncoder::operator=(TTextChunkEncoder&&) noexcept = default;

TCodePageID TTextChunkEncoder::Encoding() const { return FImpl->encoding; }
bool TTextChunkEncoder::PassesTextThrough() const { return FImpl->PassesThrough(); }

void TTextChunkEncoder::Feed(std::string_view AText, std::string& ABytes) { FImpl->Feed(AText, ABytes); }

void TTextChunkEncoder::Finish(std::string& ABytes) { FImpl->Finish(ABytes); }

uint64_t TTextChunkEncoder::MaxEncodedSize(TCodePageID AEncoding, uint64_t ATextBytes) {
  const uint64_t cap = std::numeric_limits<uint64_t>::max() / 8;
  const uint64_t n = std::min(ATextBytes, cap);
  switch (EncodeKindOf(AEncoding)) {
    case EncodeKind::Raw:
    case EncodeKind::ASCII:
    case EncodeKind::SingleByte: return n;
    case EncodeKind::UTF8: return n + 3;
    case EncodeKind::UTF16LE:
    case EncodeKind::UTF16BE: return 2 * n + 2;
    case EncodeKind::UTF32LE:
    case EncodeKind::UTF32BE: return 4 * n + 4;
    // A unit in a run takes 16 bits of six-bit digits, plus '+' and '-'
    // around runs: at most 8 bytes for each input byte and the mark.
    case EncodeKind::UTF7: return 8 * n + 8;
  }
  return 8 * n + 8;
}

// ===========================================================================
// Saving
// ===========================================================================

namespace {

// Whether the name holds a file with content (where an appended text must
// not get a byte order mark).
bool HasContent(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

bool EncodeTextInChunks(std::string_view AText, TCodePageID AEncoding, bool AWriteBOM,
                        const std::function<bool(std::string_view ABytes)>& ASink) {
  const size_t chunk = gChunkSize.load(std::memory_order_relaxed);
  TTextChunkEncoder encoder(AEncoding, AWriteBOM);
  std::string bytes;
  if (encoder.PassesTextThrough()) {
    // The text is its own bytes: only the mark needs encoding.
    encoder.Feed({}, bytes);
    if (!bytes.empty() && !ASink(bytes)) return false;
    for (size_t i = 0; i < AText.size(); i += chunk)
      if (!ASink(AText.substr(i, chunk))) return false;
    return true;
  }
  bytes.reserve(static_cast<size_t>(TTextChunkEncoder::MaxEncodedSize(AEncoding, std::min(chunk, AText.size()))));
  size_t i = 0;
  do {
    const std::string_view part = AText.substr(i, chunk);
    i += part.size();
    bytes.clear();
    encoder.Feed(part, bytes);
    if (i >= AText.size()) encoder.Finish(bytes);
    if (!bytes.empty() && !ASink(bytes)) return false;
  } while (i < AText.size());
  return true;
}

std::string_view EncodeTextForFile(std::string_view AText, TCodePageID AEncoding, bool AWriteBOM,
                                   std::string& AStorage) {
  AStorage.clear();
  TTextChunkEncoder encoder(AEncoding, AWriteBOM);
  if (encoder.PassesTextThrough()) {
    encoder.Feed({}, AStorage);
    if (AStorage.empty()) return AText;  // no mark: the text is the bytes, no copy
  } else if (EncodeKindOf(AEncoding) != EncodeKind::SingleByte) {
    // Room for the most the text can become (pages never written cost no
    // memory); the single-byte tables make a string of their own.
    AStorage.reserve(static_cast<size_t>(TTextChunkEncoder::MaxEncodedSize(
        AEncoding, EncodeKindOf(AEncoding) == EncodeKind::UTF7 ? 0 : AText.size())));
  }
  encoder.Feed(AText, AStorage);
  encoder.Finish(AStorage);
  return AStorage;
}

bool SaveTextToFile(const std::string& AText, const std::string& AFileName, TCodePageID AEncoding,
                    bool AWriteBOM, bool AAppend) {
  if (AFileName.empty() || AFileName.find('\0') != std::string::npos) return false;
  try {
    bool mark = AWriteBOM;
    if (AAppend && mark && HasContent(AFileName)) mark = false;
    // Encoded chunk by chunk straight into the file: a large text never
    // needs a second, encoded copy in memory.
    TSafeFileWriter writer;
    if (!writer.Open(AFileName, AAppend, true)) return false;
    if (!EncodeTextInChunks(AText, AEncoding, mark, [&](std::string_view bytes) { return writer.Write(bytes); }))
      return false;
    return writer.Commit();
  } catch (const std::exception&) {
    // Out of memory while encoding: report the failure, never success (the
    // writer removes its temporary file).
    return false;
  }
}

// ===========================================================================
// Test seam
// ===========================================================================

void TextFilesChunkSizeForTests(size_t ABytes) {
  gChunkSize.store(ABytes ? ABytes : kDefaultChunkSize, std::memory_order_relaxed);
}
