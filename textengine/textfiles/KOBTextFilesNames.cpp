// Names, parsers and selection lists of encodings and line breaks, and the
// line-break functions on texts.
#include <limits>
#include <string>
#include <string_view>

#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// Maps encoding and line break ids to display names and back, supplies the lists to choose from,
// and finds, counts and splits at line breaks in a text. Constant tables drive it: one pair gives
// names for ids, another gives ids for normalised names, so a new id needs an entry in both
// directions. Parsers first bring a name into the form of their table, then take the first equal
// entry. For texts, detection picks one kind, its bytes are looked up, and the text is split at
// exactly those bytes. No state is kept between calls.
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

// Null for an id without an entry, which callers must check; otherwise the pointer is into the
// constant table and stays valid.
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

// Names must be stored as ParseEncoding builds them: upper case, without spaces, hyphens,
// underscores or parentheses. An entry holding one of these could never match.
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

// Only short names are needed, because ParseLineBreak cuts the description off a long one.
constexpr NameToId kLineBreakParse[] = {
    {"VT", 11},   {"SYSTEM", 4}, {"PS", 12029},  {"NL", 21},       {"NEL", 10085},
    {"LS", 12028}, {"LF", 10},   {"KEEP", 3},    {"FF", 10000},    {"CRLF", 1310},
    {"CR", 13},   {"BINARY", 5}, {"AUTODETECT", 2}, {"AUTO", 2},
};

struct LineBreakNames {
  TLineBreakID id;
  const char* chars;
  // Length in bytes of the UTF-8 form, not in characters: NEL is one character but two bytes, C2
  // 85.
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

// Cuts spaces and control bytes (32 and below) at both ends; a blank string gives an empty view.
// The casts matter where char is signed: bytes from 0x80 up would be negative there and be cut as
// well. The result points into the caller's string.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// Changes a to z only, whatever the locale, so the bytes of multibyte characters pass through
// intact.
std::string UpperASCII(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Leaves id untouched when nothing matches; EncodingFromName relies on this for its default. For
// example, "utf-16 (le)" becomes "UTF16LE" and gives 1200.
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
  // Reduces a long name to its short one: "LF - Unix, Linux" becomes "LF". The view points into
  // norm, so it is copied to a new string before norm is overwritten.
  if (dash != std::string::npos) norm = std::string(TrimView(std::string_view(norm).substr(0, dash)));
  for (const auto& l : kLineBreakParse)
    if (norm == l.name) {
      id = l.id;
      return true;
    }
  return false;
}

// Counts above 2147483647 stay at that value instead of wrapping to a negative number.
int32_t ClampCount(size_t n) {
  return n > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                      : static_cast<int32_t>(n);
}

}  // namespace

std::string EncodingToName(TCodePageID AEncoding, bool ALongForm) {
  const EncodingNames* e = FindEncoding(AEncoding);
  if (!e) return ALongForm ? "Unknown" : "UNKOWN";
  return ALongForm ? e->longName : e->shortName;
}

// UTF-8 BOM and UTF-7 ANSI share their ISO name with plain UTF-8 and UTF-7, so parsing that name
// gives the plain id.
std::string EncodingToISOName(TCodePageID AEncoding) {
  const EncodingNames* e = FindEncoding(AEncoding);
  return e ? e->isoName : "UNKOWN";
}

// The suffix follows the flag alone; the id is not checked for having a mark.
std::string EncodingToISONameWithBOM(TCodePageID AEncoding, bool AHasBOM) {
  std::string s = EncodingToISOName(AEncoding);
  if (AHasBOM) s += " BOM";
  return s;
}

// An unknown name silently gives UTF-8; TryEncodingFromName lets the caller tell the difference.
TCodePageID EncodingFromName(const std::string& AName) {
  TCodePageID id = cpUTF8;
  ParseEncoding(AName, id);
  return id;
}

bool TryEncodingFromName(const std::string& AName, TCodePageID& AEncoding) {
  return ParseEncoding(AName, AEncoding);
}

// Replaces the list's contents. Named ids left out are the ones DecodingOf treats as Raw, such as
// cpKeep, cpBinary and cpGB18030.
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
  // An id without bytes of its own, such as lbKeep, falls back to CRLF. The result is therefore
  // never empty, which the search loops below need in order to advance.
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

// An unknown name gives CRLF, the same fallback as in LineBreakToString.
TLineBreakID LineBreakFromName(const std::string& AName) {
  TLineBreakID id = lbCRLF;
  ParseLineBreak(AName, id);
  return id;
}

bool TryLineBreakFromName(const std::string& AName, TLineBreakID& ALineBreak) {
  return ParseLineBreak(AName, ALineBreak);
}

// The order of kLineBreaks decides, not the position or frequency in the text: "a\nb\r\nc" gives
// CRLF. CRLF has to come before LF and CR, since both occur inside it.
TLineBreakID DetectLineBreak(std::string_view AText) {
  for (const auto& l : kLineBreaks)
    if (AText.find(std::string_view(l.chars, l.charsLen)) != std::string_view::npos) return l.id;
  return lbNone;
}

std::string DetectLineBreakString(std::string_view AText) { return LineBreakToString(DetectLineBreak(AText)); }

// Appends to ALines and returns its new total, earlier lines included. Only the detected kind
// splits: "a\nb\r\nc" gives "a\nb" and "c". Without a break, the CRLF fallback finds nothing and
// the whole text is one line.
int32_t TextToLines(TStrArray& ALines, std::string_view AText) {
  const std::string br = DetectLineBreakString(AText);
  // Matches do not overlap; the text after the last break is the last line.
  size_t count = 1;
  // A first pass only counts, so that the array is enlarged once before the lines are added.
  for (size_t pos = AText.find(br); pos != std::string_view::npos; pos = AText.find(br, pos + br.size())) ++count;
  ALines.reserve(ALines.size() + count);
  size_t start = 0;
  for (size_t pos = AText.find(br); pos != std::string_view::npos; pos = AText.find(br, start)) {
    ALines.emplace_back(AText.substr(start, pos - start));
    start = pos + br.size();
  }
  // Added even when empty: "a\n" gives "a" and "", and an empty text gives one empty line.
  ALines.emplace_back(AText.substr(start));
  return ClampCount(ALines.size());
}

// Counts breaks, not lines, and looks for the bytes alone: lbLF also counts the LF inside each
// CRLF.
int32_t CountLineBreaks(std::string_view AText, TLineBreakID ALineBreak) {
  const std::string br = LineBreakToString(ALineBreak);
  size_t count = 0;
  // Stepping by one byte counts nothing twice, because no break sequence can overlap itself.
  for (size_t pos = AText.find(br); pos != std::string_view::npos; pos = AText.find(br, pos + 1)) ++count;
  return ClampCount(count);
}
