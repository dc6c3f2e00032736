#include <gtest/gtest.h>

#include "textengine/textfiles/KOBTextFiles.h"

namespace {

struct EncodingRow {
  TCodePageID id;
  const char* longName;
  const char* shortName;
  const char* isoName;
};

const EncodingRow kEncodings[] = {
    {0, "ASCII (7 BIT)", "ASCII", "US-ASCII"},
    {1, "WINDOWS CODEPAGE (ANSI)", "WINDOWS ANSI", "WIN-ANSI"},
    {2, "Auto Detect", "AUTO", "AUTO"},
    {3, "Keep", "KEEP", "KEEP"},
    {5, "BINARY", "BINARY", "BINARY"},
    {100, "UTF-1", "UTF-1", "UTF-1"},
    {101, "SCSU", "SCSU", "SCSU"},
    {102, "BOCU-1", "BOCU-1", "BOCU-1"},
    {103, "UTF-EBCDIC", "UTF-EBCDIC", "UTF-EBCDIC"},
    {1200, "UTF-16 Little Endian", "UTF-16 LE", "UTF-16LE"},
    {1201, "UTF-16 Big Endian", "UTF-16 BE", "UTF-16BE"},
    {1250, "WINDOWS-1250 (Central European)", "WINDOWS-1250", "WIN-1250"},
    {1251, "WINDOWS-1251 (Cyrillic)", "WINDOWS-1251", "WIN-1251"},
    {1252, "WINDOWS-1252 (Western European)", "WINDOWS-1252", "WIN-1252"},
    {1253, "WINDOWS-1253 (Greek)", "WINDOWS-1253", "WIN-1253"},
    {12000, "UTF-32 Little Endian", "UTF-32 LE", "UTF-32LE"},
    {12001, "UTF-32 Big Endian", "UTF-32 BE", "UTF-32BE"},
    {54936, "GB-18030", "GB-18030", "GB-18030"},
    {64999, "UTF-7 ANSI", "UTF-7 ANSI", "UTF-7"},
    {65000, "UTF-7", "UTF-7", "UTF-7"},
    {65001, "UTF-8", "UTF-8", "UTF-8"},
    {65002, "UTF-8 BOM", "UTF-8 BOM", "UTF-8"},
    {88591, "LATIN-1 (ISO 8859-1)", "LATIN-1", "ISO-8859-1"},
    {88592, "LATIN-2 (ISO 8859-2)", "LATIN-2", "ISO-8859-2"},
};

}  // namespace

TEST(EncodingNames, EveryIdentifierHasItsNamesAndEachNameParsesBack) {
  for (const auto& e : kEncodings) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(EncodingToName(e.id, true), e.longName);
    EXPECT_EQ(EncodingToName(e.id, false), e.shortName);
    EXPECT_EQ(EncodingToISOName(e.id), e.isoName);
    EXPECT_EQ(EncodingFromName(e.longName), e.id);
    EXPECT_EQ(EncodingFromName(e.shortName), e.id);
    // The ISO names of 65002 and 64999 are shared with 65001 and 65000.
    const TCodePageID isoBack = e.id == 65002 ? 65001 : e.id == 64999 ? 65000 : e.id;
    EXPECT_EQ(EncodingFromName(e.isoName), isoBack);
    TCodePageID parsed = -1;
    EXPECT_TRUE(TryEncodingFromName(e.longName, parsed));
    EXPECT_EQ(parsed, e.id);
  }
}

TEST(EncodingNames, UnknownIdentifiersAndNames) {
  for (TCodePageID id : {4, -1, 6, 1254, 65003, 100000}) {
    EXPECT_EQ(EncodingToName(id, true), "Unknown");
    EXPECT_EQ(EncodingToName(id, false), "UNKOWN");
    EXPECT_EQ(EncodingToISOName(id), "UNKOWN");
  }
  struct Case { const char* name; TCodePageID id; bool known; } cases[] = {
      {" utf-16 (le) ", 1200, true},
      {"windows_1252", 1252, true},
      {"\t latin2 (iso 8859-2)\n", 88592, true},
      {"Win-ANSI", 1, true},
      {"", 65001, false},
      {"UTF-16", 65001, false},
      {"Unknown", 65001, false},
      {"UNKOWN", 65001, false},
      {"UTF8X", 65001, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingFromName(c.name), c.id);
    TCodePageID parsed = 4242;
    EXPECT_EQ(TryEncodingFromName(c.name, parsed), c.known);
    EXPECT_EQ(parsed, c.known ? c.id : 4242);
  }
}

TEST(EncodingNames, ISONameWithBOM) {
  EXPECT_EQ(EncodingToISONameWithBOM(65001, true), "UTF-8 BOM");
  EXPECT_EQ(EncodingToISONameWithBOM(1200, false), "UTF-16LE");
  EXPECT_EQ(EncodingToISONameWithBOM(4, true), "UNKOWN BOM");
}

TEST(EncodingNames, SelectionListsReplaceWhatTheArrayHeld) {
  TIntArray list = {7, 7, 7};
  GetEncodingList(list);
  EXPECT_EQ(list, (TIntArray{0, 88591, 88592, 1, 1250, 1251, 1252, 1253, 65000, 65001, 1200, 1201, 12000, 12001,
                             64999, 65002}));
  list = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  GetLineBreakList(false, list);
  EXPECT_EQ(list, (TIntArray{1310, 10, 13}));
  GetLineBreakList(true, list);
  EXPECT_EQ(list, (TIntArray{1310, 10, 13, 21, 10000, 10085, 12028, 12029, 11}));
}

TEST(LineBreakNames, KindsHaveCharactersNamesAndParseBack) {
  struct Row { TLineBreakID id; std::string chars; const char* longName; const char* iso; } rows[] = {
      {1310, "\r\n", "CRLF - Windows, DOS, OS/2, CP/M, TOS (U+000D + U+000A)", "CRLF"},
      {10, "\n", "LF - Unix, Linux, macOS, Mac OS X, AmigaOS, BSD (U+000A)", "LF"},
      {13, "\r", "CR - Classic Mac OS, Apple II, Commodore (U+000D)", "CR"},
      {21, "\x15", "NL - AIX OS, IBM Mainframe Systems, OS/390 (U+0015)", "NL"},
      {10000, "\x0C", "FF - Unicode Form Feed (U+000C)", "FF"},
      {10085, "\xC2\x85", "NEL - Unicode New Line (U+0085)", "NEL"},
      {12028, "\xE2\x80\xA8", "LS - Unicode Line Seperator (U+2028)", "LS"},
      {12029, "\xE2\x80\xA9", "PS - Unicode Paragraph Separator (U+2029)", "PS"},
      {11, "\x0B", "VT - Vertical Tab (U+000B)", "VT"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(LineBreakToString(r.id), r.chars);
    EXPECT_EQ(LineBreakToName(r.id, true), r.longName);
    EXPECT_EQ(LineBreakToName(r.id, false), r.longName);
    EXPECT_EQ(LineBreakToISOName(r.id), r.iso);
    EXPECT_EQ(LineBreakFromName(r.longName), r.id);
    EXPECT_EQ(LineBreakFromName(r.iso), r.id);
  }
}

TEST(LineBreakNames, SpecialValues) {
  struct Row { TLineBreakID id; const char* longName; const char* shortName; const char* iso; std::string chars; } rows[] = {
      {2, "Auto Detect", "AUTO", "AUTO", "\r\n"},
      {3, "Keep", "KEEP", "KEEP", "\r\n"},
      {4, "System", "SYSTEM", "SYSTEM", "\n"},  // the platform's line break
      {5, "BINARY", "BINARY", "BINARY", "\r\n"},
      {0, "Unknown", "UNKOWN", "UNKOWN", "\r\n"},
      {1, "Unknown", "UNKOWN", "UNKOWN", "\r\n"},
      {-7, "Unknown", "UNKOWN", "UNKOWN", "\r\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(LineBreakToName(r.id, true), r.longName);
    EXPECT_EQ(LineBreakToName(r.id, false), r.shortName);
    EXPECT_EQ(LineBreakToISOName(r.id), r.iso);
    EXPECT_EQ(LineBreakToString(r.id), r.chars);
  }
}

TEST(LineBreakNames, Parsing) {
  struct Case { const char* name; TLineBreakID id; bool known; } cases[] = {
      {"lf - anything", 10, true},
      {"  crlf ", 1310, true},
      {"Keep", 3, true},
      {"AUTO", 2, true},
      {"auto", 2, true},
      {"AutoDetect", 2, true},
      {"system", 4, true},
      {"binary", 5, true},
      {"nel", 10085, true},
      {"none", 1310, false},
      {"Auto Detect", 1310, false},  // blanks inside are kept
      {"", 1310, false},
      {"LF-x", 1310, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LineBreakFromName(c.name), c.id);
    TLineBreakID parsed = 4242;
    EXPECT_EQ(TryLineBreakFromName(c.name, parsed), c.known);
    EXPECT_EQ(parsed, c.known ? c.id : 4242);
  }
}
