/*
 * Holds the encoding and line break identifiers to their stored numbers, their long, short and ISO
 * names, and the characters that line breaks stand for, then parses the names back. The tests walk
 * tables of expected rows, and a failure names the row by its name or identifier. Parsing is
 * checked in two forms side by side: the plain functions answer an unknown name with a default,
 * while the Try functions report it and leave the caller's variable alone. The tests open no file
 * and share only one constant table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "textengine/textfiles/KOBTextFiles.h"

namespace {

// The numbers settings files, file lists and the command line store for each
// encoding, line break and mark choice. They are pinned here, once; every
// other test uses the names.
TEST(StoredNumbers, EncodingsLineBreaksAndMarkChoicesKeepTheirNumbers) {
  struct Row {
    const char* name;
    int32_t value;
    // Written as a plain number, so that changing a constant in the header makes its row fail
    // instead of moving both sides of the comparison.
    int32_t stored;
  } rows[] = {
      {"cpASCII", cpASCII, 0},
      {"cpWindowsANSI", cpWindowsANSI, 1},
      {"cpAutoDetect", cpAutoDetect, 2},
      {"cpKeep", cpKeep, 3},
      {"cpNotDetected", cpNotDetected, 4},
      {"cpBinary", cpBinary, 5},
      {"cpUTF1", cpUTF1, 100},
      {"cpSCSU", cpSCSU, 101},
      {"cpBOCU1", cpBOCU1, 102},
      {"cpUTFEBCDIC", cpUTFEBCDIC, 103},
      {"cpUTF16LE", cpUTF16LE, 1200},
      {"cpUTF16BE", cpUTF16BE, 1201},
      {"cpWindows1250", cpWindows1250, 1250},
      {"cpWindows1251", cpWindows1251, 1251},
      {"cpWindows1252", cpWindows1252, 1252},
      {"cpWindows1253", cpWindows1253, 1253},
      {"cpUTF32LE", cpUTF32LE, 12000},
      {"cpUTF32BE", cpUTF32BE, 12001},
      {"cpGB18030", cpGB18030, 54936},
      {"cpUTF7ANSI", cpUTF7ANSI, 64999},
      {"cpUTF7", cpUTF7, 65000},
      {"cpUTF8", cpUTF8, 65001},
      {"cpUTF8BOM", cpUTF8BOM, 65002},
      {"cpLatin1", cpLatin1, 88591},
      {"cpLatin2", cpLatin2, 88592},
      {"BOMDetectionMarker", BOMDetectionMarker, 100000},
      {"lbNone", lbNone, 0},
      {"lbAutoDetect", lbAutoDetect, 2},
      {"lbKeep", lbKeep, 3},
      {"lbSystem", lbSystem, 4},
      {"lbBinary", lbBinary, 5},
      {"lbLF", lbLF, 10},
      {"lbVT", lbVT, 11},
      {"lbCR", lbCR, 13},
      {"lbNL", lbNL, 21},
      {"lbCRLF", lbCRLF, 1310},
      {"lbFF", lbFF, 10000},
      {"lbNEL", lbNEL, 10085},
      {"lbLS", lbLS, 12028},
      {"lbPS", lbPS, 12029},
      {"bomYes", bomYes, 1},
      {"bomNo", bomNo, 2},
      {"bomKeep", bomKeep, 3},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists all changed
  // constants. The name is printed because two numbers alone would not tell which row failed.
  for (const auto& r : rows) EXPECT_EQ(r.value, r.stored) << r.name;
}

// One encoding with the three texts expected for it. Long and short names must be unique across
// the table because each has to parse back to its own identifier; ISO names may repeat.
struct EncodingRow {
  TCodePageID id;
  const char* longName;
  const char* shortName;
  const char* isoName;
};

// The round trip below covers just what is listed here, so a new encoding needs its own row.
// cpNotDetected is absent because it has no name of its own; it is tested with the unknown
// identifiers.
const EncodingRow kEncodings[] = {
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
    const TCodePageID isoBack = e.id == cpUTF8BOM ? cpUTF8 : e.id == cpUTF7ANSI ? cpUTF7 : e.id;
    EXPECT_EQ(EncodingFromName(e.isoName), isoBack);
    // No row uses -1, so the comparison after the call also proves that a successful parse wrote
    // its result.
    TCodePageID parsed = -1;
    EXPECT_TRUE(TryEncodingFromName(e.longName, parsed));
    EXPECT_EQ(parsed, e.id);
  }
}

TEST(EncodingNames, UnknownIdentifiersAndNames) {
  // These lie beside or between the valid numbers: 6 follows cpBinary (5), 1254 follows
  // cpWindows1253, 65003 follows cpUTF8BOM, and 100000 is BOMDetectionMarker. cpNotDetected is a
  // defined constant, yet it gets the same fallback texts.
  for (TCodePageID id : {cpNotDetected, -1, 6, 1254, 65003, 100000}) {
    EXPECT_EQ(EncodingToName(id, true), "Unknown");
    EXPECT_EQ(EncodingToName(id, false), "UNKOWN");
    EXPECT_EQ(EncodingToISOName(id), "UNKOWN");
  }
  // The known names differ from the table in case, outer blanks, brackets, hyphens or underscores
  // and still match: " utf-16 (le) " finds "UTF-16 LE". The rest must match as a whole: "UTF-16"
  // lacks a byte order and "UTF8X" has a letter too many. The fallback texts for unknown
  // identifiers do not parse either.
  struct Case { const char* name; TCodePageID id; bool known; } cases[] = {
      {" utf-16 (le) ", cpUTF16LE, true},
      {"windows_1252", cpWindows1252, true},
      {"\t latin2 (iso 8859-2)\n", cpLatin2, true},
      {"Win-ANSI", cpWindowsANSI, true},
      {"", cpUTF8, false},
      {"UTF-16", cpUTF8, false},
      {"Unknown", cpUTF8, false},
      {"UNKOWN", cpUTF8, false},
      {"UTF8X", cpUTF8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingFromName(c.name), c.id);
    TCodePageID parsed = 4242;
    EXPECT_EQ(TryEncodingFromName(c.name, parsed), c.known);
    // For "UTF-16" the plain function above gives cpUTF8, but here 4242 must survive. Only the Try
    // form lets a caller tell an unknown name from a real UTF-8.
    EXPECT_EQ(parsed, c.known ? c.id : 4242);
  }
}

TEST(EncodingNames, ISONameWithBOM) {
  // The suffix depends on the flag alone, so even an identifier without a name gets it. This
  // result equals the long name of cpUTF8BOM, so parsing it gives 65002, not the 65001 passed in.
  EXPECT_EQ(EncodingToISONameWithBOM(cpUTF8, true), "UTF-8 BOM");
  EXPECT_EQ(EncodingToISONameWithBOM(cpUTF16LE, false), "UTF-16LE");
  EXPECT_EQ(EncodingToISONameWithBOM(cpNotDetected, true), "UNKOWN BOM");
}

TEST(EncodingNames, SelectionListsReplaceWhatTheArrayHeld) {
  TIntArray list = {7, 7, 7};
  GetEncodingList(list);
  // Offers fewer encodings than can be named: the automatic, keep and binary choices are left out,
  // as are UTF-1, SCSU, BOCU-1, UTF-EBCDIC and GB-18030.
  EXPECT_EQ(list, (TIntArray{cpASCII, cpLatin1, cpLatin2, cpWindowsANSI, cpWindows1250, cpWindows1251, cpWindows1252,
                             cpWindows1253, cpUTF7, cpUTF8, cpUTF16LE, cpUTF16BE, cpUTF32LE, cpUTF32BE, cpUTF7ANSI,
                             cpUTF8BOM}));
  // Eleven entries are more than either result has (three and nine), so a leftover tail would
  // show. The second call then starts from the three entries of the first and must grow the list.
  list = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  GetLineBreakList(false, list);
  EXPECT_EQ(list, (TIntArray{lbCRLF, lbLF, lbCR}));
  GetLineBreakList(true, list);
  EXPECT_EQ(list, (TIntArray{lbCRLF, lbLF, lbCR, lbNL, lbFF, lbNEL, lbLS, lbPS, lbVT}));
}

TEST(LineBreakNames, KindsHaveCharactersNamesAndParseBack) {
  // The characters are UTF-8 bytes, so a line break may take more than one: U+0085 becomes C2 85,
  // and U+2028 takes three bytes.
  struct Row { TLineBreakID id; std::string chars; const char* longName; const char* iso; } rows[] = {
      {lbCRLF, "\r\n", "CRLF - Windows, DOS, OS/2, CP/M, TOS (U+000D + U+000A)", "CRLF"},
      {lbLF, "\n", "LF - Unix, Linux, macOS, Mac OS X, AmigaOS, BSD (U+000A)", "LF"},
      {lbCR, "\r", "CR - Classic Mac OS, Apple II, Commodore (U+000D)", "CR"},
      {lbNL, "\x15", "NL - AIX OS, IBM Mainframe Systems, OS/390 (U+0015)", "NL"},
      {lbFF, "\x0C", "FF - Unicode Form Feed (U+000C)", "FF"},
      {lbNEL, "\xC2\x85", "NEL - Unicode New Line (U+0085)", "NEL"},
      {lbLS, "\xE2\x80\xA8", "LS - Unicode Line Seperator (U+2028)", "LS"},
      {lbPS, "\xE2\x80\xA9", "PS - Unicode Paragraph Separator (U+2029)", "PS"},
      {lbVT, "\x0B", "VT - Vertical Tab (U+000B)", "VT"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(LineBreakToString(r.id), r.chars);
    EXPECT_EQ(LineBreakToName(r.id, true), r.longName);
    // The flag changes nothing for real line breaks: both forms give the long text, and the short
    // label comes from the ISO name. Only the special values in the next test have a separate
    // short name.
    EXPECT_EQ(LineBreakToName(r.id, false), r.longName);
    EXPECT_EQ(LineBreakToISOName(r.id), r.iso);
    EXPECT_EQ(LineBreakFromName(r.longName), r.id);
    EXPECT_EQ(LineBreakFromName(r.iso), r.id);
  }
}

TEST(LineBreakNames, SpecialValues) {
  // These values name a choice or nothing at all, yet asking for their characters still gives a
  // usable line break: CRLF, except for lbSystem. Its row expects a line feed, so it holds on
  // platforms that end lines that way.
  struct Row { TLineBreakID id; const char* longName; const char* shortName; const char* iso; std::string chars; } rows[] = {
      {lbAutoDetect, "Auto Detect", "AUTO", "AUTO", "\r\n"},
      {lbKeep, "Keep", "KEEP", "KEEP", "\r\n"},
      {lbSystem, "System", "SYSTEM", "SYSTEM", "\n"},  // the platform's line break
      {lbBinary, "BINARY", "BINARY", "BINARY", "\r\n"},
      {lbNone, "Unknown", "UNKOWN", "UNKOWN", "\r\n"},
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
  // A label followed by " - " counts whatever comes after it, which is how the long names parse
  // back. "LF-x" has no blanks around its hyphen and is unknown. "Auto Detect" is the long name of
  // lbAutoDetect but does not parse, unlike the same text for encodings; "AUTO" and "AutoDetect"
  // do.
  struct Case { const char* name; TLineBreakID id; bool known; } cases[] = {
      {"lf - anything", lbLF, true},
      {"  crlf ", lbCRLF, true},
      {"Keep", lbKeep, true},
      {"AUTO", lbAutoDetect, true},
      {"auto", lbAutoDetect, true},
      {"AutoDetect", lbAutoDetect, true},
      {"system", lbSystem, true},
      {"binary", lbBinary, true},
      {"nel", lbNEL, true},
      {"none", lbCRLF, false},
      {"Auto Detect", lbCRLF, false},  // blanks inside are kept
      {"", lbCRLF, false},
      {"LF-x", lbCRLF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LineBreakFromName(c.name), c.id);
    TLineBreakID parsed = 4242;
    EXPECT_EQ(TryLineBreakFromName(c.name, parsed), c.known);
    // Same contract as for encodings, with CRLF as the default: "none" gives lbCRLF from the plain
    // function, while the Try form returns false and leaves 4242 in place.
    EXPECT_EQ(parsed, c.known ? c.id : 4242);
  }
}
