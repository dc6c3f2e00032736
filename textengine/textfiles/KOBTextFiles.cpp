#include "textengine/textfiles/KOBTextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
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
size_t gChunkSize = kDefaultChunkSize;

[[noreturn]] void ThrowFileError(const std::string& name, const char* what, int err) {
  throw ETextFileError(name, std::string(what) + " (" + std::generic_category().message(err) + ")", err);
}

// A regular file opened for reading. Open() tells a missing file (no file of
// that name, or something that is not a regular file) from one that exists
// but cannot be opened, which raises ETextFileError.
class InFile {
 public:
  InFile() = default;
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  ~InFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const std::string& name) {
    name_ = name;
    // A name holding NUL cannot name any file (and must not be cut short).
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
      int e = errno;
      if (IsMissing(e)) return false;
      ThrowFileError(name, "Cannot open file", e);
    }
    if (!S_ISREG(st.st_mode)) return false;
    // O_NONBLOCK: should the name have become a FIFO since the stat, opening
    // it must not wait for a writer.
    int fd;
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int e = errno;
      if (IsMissing(e)) return false;
      ThrowFileError(name, "Cannot open file", e);
    }
    fd_ = fd;
    if (::fstat(fd_, &st) != 0) ThrowFileError(name, "Cannot read file", errno);
    if (!S_ISREG(st.st_mode)) return false;
    size_ = static_cast<int64_t>(st.st_size);
    return true;
  }

  const std::string& Name() const { return name_; }
  int64_t Size() const { return size_; }

  // Reads up to n bytes at `offset`; fewer only at the end of the file.
  size_t ReadAt(int64_t offset, void* buf, size_t n) {
    size_t done = 0;
    char* p = static_cast<char*>(buf);
    while (done < n) {
      ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (r < 0) {
        if (errno == EINTR) continue;
        ThrowFileError(name_, "Cannot read file", errno);
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return done;
  }

  // The first five bytes, zero-filled when the file is shorter; `got`
  // receives the number of bytes actually there.
  void Head(unsigned char (&head)[5], size_t& got) {
    std::memset(head, 0, sizeof head);
    got = ReadAt(0, head, sizeof head);
  }

  // Calls fn(data, size) for consecutive pieces of the file from `start`
  // until the end or until fn returns false. Every piece but the last holds
  // a multiple of `align` bytes. With a limit >= 0, reading more than `limit`
  // bytes in total raises ETextFileError.
  template <class Fn>
  void ForEachChunk(int64_t start, size_t align, int64_t limit, Fn&& fn) {
    size_t chunk = std::max(align, gChunkSize - gChunkSize % align);
    std::vector<unsigned char> buf(chunk);
    int64_t offset = start;
    for (;;) {
      size_t n = ReadAt(offset, buf.data(), chunk);
      if (n == 0) return;
      offset += static_cast<int64_t>(n);
      if (limit >= 0 && offset - start > limit) TooLarge();
      if (!fn(static_cast<const unsigned char*>(buf.data()), n)) return;
      if (n < chunk) return;
    }
  }

  [[noreturn]] void TooLarge() const {
    throw ETextFileError(name_, "File too large to load (limit " + std::to_string(kMaxTextFileLoadSize) + " bytes)", 0);
  }

 private:
  static bool IsMissing(int e) { return e == ENOENT || e == ENOTDIR || e == ELOOP || e == ENAMETOOLONG; }

  std::string name_;
  int fd_ = -1;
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

// Detection without a mark, fed the file piece by piece. Counts zero bytes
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
        if ((b & 0xE0) == 0xC0) need_ = 1;
        else if ((b & 0xF0) == 0xE0) need_ = 2;
        else if ((b & 0xF8) == 0xF0) need_ = 3;
        else {
          walkFailed_ = true;
          return;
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

  uint64_t zeros_[4] = {0, 0, 0, 0};
  uint64_t index_ = 0;
  bool allASCII_ = true;
  bool scanStopped_ = false;
  int need_ = 0;
  bool walkFailed_ = false;
};

// Detection on an open file; with the marker, 100000 is added for a mark.
TCodePageID DetectOpen(InFile& f, bool addMarker) {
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
    return !scan.Decided();
  });
  return scan.Result();
}

// ---------------------------------------------------------------------------
// Decoding helpers shared by loading and the binary test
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

// Length of the byte order mark that loading skips for this decoding.
size_t SkippedMark(Decoding d, const unsigned char (&h)[5], size_t got) {
  switch (d) {
    case Decoding::UTF8: return (h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF) ? 3 : 0;
    case Decoding::UTF16LE: return (h[0] == 0xFF && h[1] == 0xFE) ? 2 : 0;
    case Decoding::UTF16BE: return (h[0] == 0xFE && h[1] == 0xFF) ? 2 : 0;
    case Decoding::UTF32LE: return (got >= 4 && h[0] == 0xFF && h[1] == 0xFE && h[2] == 0 && h[3] == 0) ? 4 : 0;
    case Decoding::UTF32BE: return (h[0] == 0 && h[1] == 0 && h[2] == 0xFE && h[3] == 0xFF) ? 4 : 0;
    case Decoding::UTF7:
      return (h[0] == 0x2B && h[1] == 0x2F && h[2] == 0x76 && h[3] == 0x38 && h[4] == 0x2D) ? 5 : 0;
    default: return 0;
  }
}

// The single-byte table that reads the encoding.
int32_t TableOf(TCodePageID enc) {
  if (enc == cpASCII) return cpLatin1;
  if (enc == cpWindowsANSI) return AnsiCodePage();
  return enc;
}

// UTF-16 code units to UTF-8, one piece after the other: a high surrogate at
// the end of a piece waits for the low one at the start of the next; every
// unpaired surrogate is left out.
class UTF16ToUTF8Stream {
 public:
  // Writes at most 3 * n + 4 bytes to dst and returns how many.
  template <class Unit>
  size_t Convert(size_t n, Unit unit, char* dst) {
    char* w = dst;
    for (size_t i = 0; i < n; ++i) {
      char32_t u = unit(i);
      if (high_) {
        if (u >= 0xDC00 && u <= 0xDFFF) {
          char32_t cp = 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00);
          w[0] = static_cast<char>(0xF0 | (cp >> 18));
          w[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          w[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          w[3] = static_cast<char>(0x80 | (cp & 0x3F));
          w += 4;
          high_ = 0;
          continue;
        }
        high_ = 0;
      }
      if (u < 0x80) {
        *w++ = static_cast<char>(u);
      } else if (u < 0x800) {
        w[0] = static_cast<char>(0xC0 | (u >> 6));
        w[1] = static_cast<char>(0x80 | (u & 0x3F));
        w += 2;
      } else if (u >= 0xD800 && u <= 0xDBFF) {
        high_ = u;
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        // an unpaired low surrogate is left out
      } else {
        w[0] = static_cast<char>(0xE0 | (u >> 12));
        w[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        w[2] = static_cast<char>(0x80 | (u & 0x3F));
        w += 3;
      }
    }
    return static_cast<size_t>(w - dst);
  }

 private:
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

// Splits a UTF-7 byte stream into pieces that UTF7ToUTF16 decodes one after
// the other with the same result as the whole: a piece ends after a byte that
// leaves the decoder with no open run, or inside a run after a multiple of 8
// base64 digits (48 bits, three whole code units, nothing left in the bit
// buffer). So the bytes held back stay bounded even for one endless run.
class UTF7Pieces {
 public:
  // Calls sink(std::u16string_view) for every decoded piece.
  template <class Sink>
  void Feed(const unsigned char* p, size_t n, Sink&& sink) {
    size_t base = pending_.size();
    pending_.append(reinterpret_cast<const char*>(p), n);
    size_t cut = 0;
    bool cutInRun = false;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      if (inRun_) {
        if (b < 0x80 && IsBase64(b)) {
          if (++digits_ % 8 == 0) {
            cut = base + i + 1;
            cutInRun = true;
          }
          continue;
        }
        // The run ends; a '-' is consumed with it, any other byte is then
        // taken as a direct character.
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
    if (cut == 0) return;
    Decode(std::string_view(pending_).substr(0, cut), sink);
    pending_.erase(0, cut);
    resumeInRun_ = cutInRun;
  }

  template <class Sink>
  void Finish(Sink&& sink) {
    if (!pending_.empty()) Decode(pending_, sink);
    pending_.clear();
  }

 private:
  static bool IsBase64(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' || b == '/';
  }

  template <class Sink>
  void Decode(std::string_view piece, Sink& sink) {
    if (resumeInRun_) {
      resumeInRun_ = false;
      // The piece continues a run whose bit buffer is empty: reopen it; a
      // '-' right here only closed that run.
      if (!piece.empty() && piece[0] == '-') {
        piece.remove_prefix(1);
      } else {
        std::string reopened;
        reopened.reserve(piece.size() + 1);
        reopened += '+';
        reopened.append(piece);
        std::u16string units = UTF7ToUTF16(reopened);
        sink(std::u16string_view(units));
        return;
      }
    }
    if (piece.empty()) return;
    std::u16string units = UTF7ToUTF16(piece);
    sink(std::u16string_view(units));
  }

  std::string pending_;
  bool inRun_ = false;
  uint64_t digits_ = 0;
  bool resumeInRun_ = false;
};

// The control characters that text may contain: tab, LF, VT, FF, CR, NL
// (U+0015) and SUB (the end-of-file mark of old text files).
constexpr bool IsBinaryControl(char32_t c) {
  return c < 32 && c != 9 && c != 10 && c != 11 && c != 12 && c != 13 && c != 21 && c != 26;
}

inline uint32_t Get16LE(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t Get16BE(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t Get32LE(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t Get32BE(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The UTF-8 form of a UTF-32 unit as loading reads it: a surrogate or a value
// above U+10FFFF becomes '?'. Writes at most 4 bytes.
inline size_t PutUTF32Unit(uint32_t cp, char* w) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = '?';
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

constexpr char kUTF8BOM[] = "\xEF\xBB\xBF";

std::string LoadOpen(InFile& f, TCodePageID enc) {
  if (f.Size() > kMaxTextFileLoadSize) f.TooLarge();
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  const Decoding d = DecodingOf(enc);
  const int64_t skip = static_cast<int64_t>(SkippedMark(d, head, got));
  const int64_t limit = kMaxTextFileLoadSize;
  const size_t expected = static_cast<size_t>(std::max<int64_t>(0, f.Size() - skip));
  std::string out;

  switch (d) {
    case Decoding::Raw:
    case Decoding::UTF8: {
      // The bytes are the text: read them straight into the result.
      out.resize(expected);
      size_t n = f.ReadAt(skip, out.data(), expected);
      out.resize(n);
      if (n == expected) {
        // The file may have grown since it was opened.
        f.ForEachChunk(skip + static_cast<int64_t>(n), 1, limit - static_cast<int64_t>(n),
                       [&](const unsigned char* p, size_t m) {
                         out.append(reinterpret_cast<const char*>(p), m);
                         return true;
                       });
      }
      return out;
    }
    case Decoding::UTF16LE:
    case Decoding::UTF16BE: {
      // At most three bytes per unit; only what is written is touched.
      out.reserve(expected / 2 * 3);
      UTF16ToUTF8Stream stream;
      const bool be = d == Decoding::UTF16BE;
      f.ForEachChunk(skip, 2, limit, [&](const unsigned char* p, size_t n) {
        // An odd last byte is ignored.
        if (be)
          AppendUTF16(stream, n / 2, [p](size_t i) { return Get16BE(p + 2 * i); }, out);
        else
          AppendUTF16(stream, n / 2, [p](size_t i) { return Get16LE(p + 2 * i); }, out);
        return true;
      });
      return out;
    }
    case Decoding::UTF32LE:
    case Decoding::UTF32BE: {
      out.reserve(expected);  // never more than four bytes per four
      const bool be = d == Decoding::UTF32BE;
      f.ForEachChunk(skip, 4, limit, [&](const unsigned char* p, size_t n) {
        // A rest of one to three bytes is ignored.
        size_t units = n / 4;
        size_t old = out.size();
        out.resize(old + units * 4);
        char* w = out.data() + old;
        for (size_t i = 0; i < units; ++i) w += PutUTF32Unit(be ? Get32BE(p + 4 * i) : Get32LE(p + 4 * i), w);
        out.resize(static_cast<size_t>(w - out.data()));
        return true;
      });
      return out;
    }
    case Decoding::UTF7: {
      UTF16ToUTF8Stream stream;
      UTF7Pieces pieces;
      auto sink = [&](std::u16string_view units) {
        AppendUTF16(stream, units.size(), [units](size_t i) { return char32_t{units[i]}; }, out);
      };
      f.ForEachChunk(skip, 1, limit, [&](const unsigned char* p, size_t n) {
        pieces.Feed(p, n, sink);
        return true;
      });
      pieces.Finish(sink);
      // A mark that was encoded together with the text (this system writes
      // it so) decodes to a leading U+FEFF; it is not part of the text.
      if (out.compare(0, 3, kUTF8BOM) == 0) out.erase(0, 3);
      return out;
    }
    case Decoding::SingleByte: {
      // Each byte's UTF-8 form, taken once from the code-page table.
      const int32_t table = TableOf(enc);
      std::string forms[128];
      for (int b = 0; b < 128; ++b) forms[b] = SingleByteToUTF8(std::string(1, static_cast<char>(0x80 + b)), table);
      bool estimated = false;
      f.ForEachChunk(0, 1, limit, [&](const unsigned char* p, size_t n) {
        size_t old = out.size();
        size_t i = 0;
        while (i < n) {
          size_t j = i;
          while (j < n && p[j] < 0x80) ++j;
          out.append(reinterpret_cast<const char*>(p + i), j - i);
          if (j < n) out.append(forms[p[j] - 0x80]);
          i = j + 1;
        }
        if (!estimated) {
          // Reserve once, by how much the first piece grew.
          estimated = true;
          double ratio = n ? static_cast<double>(out.size() - old) / static_cast<double>(n) : 1.0;
          out.reserve(static_cast<size_t>(static_cast<double>(expected) * ratio * 1.05) + 64);
        }
        return true;
      });
      return out;
    }
  }
  return out;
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

bool DetectEncodingAndBOM(const std::string& AFileName, TCodePageID& AEncoding, bool& AHasBOM) {
  TCodePageID r = DetectEncoding(AFileName, true);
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

bool FileIsBinary(const std::string& AFileName) {
  InFile f;
  if (!f.Open(AFileName)) return false;
  const TCodePageID enc = DetectOpen(f, false);
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  const Decoding d = DecodingOf(enc);
  const int64_t skip = static_cast<int64_t>(SkippedMark(d, head, got));
  bool binary = false;

  switch (d) {
    case Decoding::UTF16LE:
    case Decoding::UTF16BE: {
      const bool be = d == Decoding::UTF16BE;
      f.ForEachChunk(skip, 2, -1, [&](const unsigned char* p, size_t n) {
        for (size_t i = 0; i + 1 < n; i += 2)
          if (IsBinaryControl(be ? Get16BE(p + i) : Get16LE(p + i))) {
            binary = true;
            return false;
          }
        return true;
      });
      break;
    }
    case Decoding::UTF32LE:
    case Decoding::UTF32BE: {
      const bool be = d == Decoding::UTF32BE;
      f.ForEachChunk(skip, 4, -1, [&](const unsigned char* p, size_t n) {
        for (size_t i = 0; i + 3 < n; i += 4)
          if (IsBinaryControl(be ? Get32BE(p + i) : Get32LE(p + i))) {
            binary = true;
            return false;
          }
        return true;
      });
      break;
    }
    case Decoding::UTF7: {
      UTF7Pieces pieces;
      auto sink = [&](std::u16string_view units) {
        if (binary) return;
        for (char16_t u : units)
          if (IsBinaryControl(u)) {
            binary = true;
            return;
          }
      };
      f.ForEachChunk(skip, 1, -1, [&](const unsigned char* p, size_t n) {
        pieces.Feed(p, n, sink);
        return !binary;
      });
      if (!binary) pieces.Finish(sink);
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

std::string LoadTextFromFile(const std::string& AFileName, TCodePageID AEncoding) {
  InFile f;
  if (!f.Open(AFileName)) return {};
  return LoadOpen(f, AEncoding);
}

std::string LoadTextFromFileAutoDetect(const std::string& AFileName) {
  InFile f;
  if (!f.Open(AFileName)) return {};
  return LoadOpen(f, DetectOpen(f, false));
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

// The code points of a UTF-8 text with the replacement rules of the UTF-16
// conversion: every malformed sequence, overlong form, encoded surrogate,
// value above U+10FFFF, U+FFFE and U+FFFF becomes one '?'.
template <class Put>
void ForEachCodePoint(std::string_view text, Put put) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      put(char32_t{b});
      ++i;
      continue;
    }
    size_t len;
    char32_t cp = UTF8DecodeAt(text, i, len);
    i += len;
    if (cp == kInvalidCodePoint || cp == 0xFFFE || cp == 0xFFFF) cp = '?';
    put(cp);
  }
}

// Collects output bytes in a small buffer and appends it to the result in
// blocks, so that the hot loops write directly.
class ByteSink {
 public:
  explicit ByteSink(std::string& out) : out_(out) {}
  ~ByteSink() { Flush(); }
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  // Room for at least 8 bytes.
  char* Room() {
    if (used_ + 8 > sizeof buf_) Flush();
    return buf_ + used_;
  }
  void Commit(size_t n) { used_ += n; }
  void Flush() {
    out_.append(buf_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  char buf_[1 << 15];
  size_t used_ = 0;
};

std::string EncodeASCII(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One '?' for each character outside ASCII.
  ForEachCodePoint(text, [&](char32_t cp) { out += cp < 0x80 ? static_cast<char>(cp) : '?'; });
  return out;
}

std::string EncodeUTF16(std::string_view text, bool bigEndian, bool mark) {
  std::string out;
  out.reserve(2 * text.size() + 2);
  ByteSink sink(out);
  auto unit = [&](uint32_t u) {
    char* w = sink.Room();
    w[bigEndian ? 0 : 1] = static_cast<char>(u >> 8);
    w[bigEndian ? 1 : 0] = static_cast<char>(u & 0xFF);
    sink.Commit(2);
  };
  if (mark) unit(0xFEFF);
  ForEachCodePoint(text, [&](char32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  });
  sink.Flush();
  return out;
}

std::string EncodeUTF32(std::string_view text, bool bigEndian, bool mark) {
  std::string out;
  out.reserve(4 * text.size() + 4);
  ByteSink sink(out);
  auto unit = [&](uint32_t cp) {
    char* w = sink.Room();
    for (int k = 0; k < 4; ++k) w[bigEndian ? 3 - k : k] = static_cast<char>((cp >> (8 * k)) & 0xFF);
    sink.Commit(4);
  };
  if (mark) unit(0xFEFF);
  ForEachCodePoint(text, unit);
  sink.Flush();
  return out;
}

std::string EncodeUTF7(std::string_view text, bool mark) {
  std::u16string units;
  if (mark) units += u'\uFEFF';
  units += UTF8ToUTF16(text);
  return UTF16ToUTF7(units);
}

// Whether the name holds a file with content (where an appended text must
// not get a byte order mark).
bool HasContent(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

bool SaveTextToFile(const std::string& AText, const std::string& AFileName, TCodePageID AEncoding,
                    bool AWriteBOM, bool AAppend) {
  if (AFileName.empty() || AFileName.find('\0') != std::string::npos) return false;
  try {
    bool mark = AWriteBOM;
    if (AAppend && mark && HasContent(AFileName)) mark = false;
    std::string encoded;
    std::string_view bytes = AText;  // raw bytes and UTF-8 without mark: no copy
    switch (AEncoding) {
      case cpASCII: encoded = EncodeASCII(AText); bytes = encoded; break;
      case cpWindowsANSI: encoded = UTF8ToSingleByte(AText, AnsiCodePage()); bytes = encoded; break;
      case cpWindows1250:
      case cpWindows1251:
      case cpWindows1252:
      case cpWindows1253:
      case cpLatin1:
      case cpLatin2: encoded = UTF8ToSingleByte(AText, AEncoding); bytes = encoded; break;
      case cpUTF16LE: encoded = EncodeUTF16(AText, false, mark); bytes = encoded; break;
      case cpUTF16BE: encoded = EncodeUTF16(AText, true, mark); bytes = encoded; break;
      case cpUTF32LE: encoded = EncodeUTF32(AText, false, mark); bytes = encoded; break;
      case cpUTF32BE: encoded = EncodeUTF32(AText, true, mark); bytes = encoded; break;
      case cpUTF7ANSI: encoded = EncodeUTF7(AText, false); bytes = encoded; break;
      case cpUTF7: encoded = EncodeUTF7(AText, mark); bytes = encoded; break;
      case cpUTF8:
      case cpUTF8BOM:
        if (mark) {
          encoded.reserve(AText.size() + 3);
          encoded.append(kUTF8BOM, 3);
          encoded.append(AText);
          bytes = encoded;
        }
        break;
      default: break;
    }
    return SafeWriteFile(AFileName, bytes, AAppend, true);
  } catch (const std::exception&) {
    // Out of memory while encoding: report the failure, never success.
    return false;
  }
}

// ===========================================================================
// Test seam
// ===========================================================================

void TextFilesChunkSizeForTests(size_t ABytes) { gChunkSize = ABytes ? ABytes : kDefaultChunkSize; }
