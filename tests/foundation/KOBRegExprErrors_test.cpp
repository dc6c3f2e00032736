// Compile errors: the codes recorded (in order), the position, and what the
// object can still do afterwards; the texts in English and German.
#include <gtest/gtest.h>

#include <string>

#include "foundation/regex/KOBRegExprErrors.h"
#include "tests/foundation/RegExprTestUtil.h"

namespace {

// Feeds the regular expression engines broken patterns and misused calls, then checks what they
// record and whether they still work. The table of patterns drives a template that compiles each
// row on the engines its bits select and, where the row has a probe, searches afterwards to show
// whether a program survived. The other tests build their own objects for the group limit, call
// errors, the lasting state of Valid and the message texts. Recording objects keep the codes in a
// list, which a test must clear if it wants those of a later call alone.
enum Engines { kA = 1, kW = 2, kBoth = 3 };

struct ErrorCase {
  const char* pattern;
  const char* mods;
  int engines;
  // Joined by commas; an empty string means that the pattern must compile and Valid must stay
  // true.
  const char* codes;  // every code recorded by Compile, in order
  // Counted in the engine's own characters: the Cyrillic range row expects 4 on the UTF-16 engine,
  // though the same text is 6 bytes long up to there. It is 0 when nothing was recorded.
  int32_t errorPos;   // ErrorPos afterwards
  bool program;       // compiling went on and left a program
  const char* probe;  // a subject searched afterwards (nullptr: none)
  // "no", or start+length of the match counted from 1, then group:start+length. "1+5 1:1+2" is a
  // match of 5 characters at 1 whose group 1 took 2 characters at 1.
  const char* expect;
};

// An error that leaves a program also fixes what that program matches. For "\x{123}" the 8-bit
// engine records 112 at the third digit, keeps 0x12 and takes "}" as a literal, so the probe
// matches with length 2. In the same way "(a*){2}" records 106 and then matches "{2}" as plain
// text. The row for 102 stops at 58: fourteen groups of 4 characters, then the "x(" that opens the
// fifteenth.
const ErrorCase kCases[] = {
    {"a(b", "", kBoth, "103", 3, false, "ab", "no"},
    {"ab)", "", kBoth, "104", 2, false, "ab", "no"},
    {"(a*)*", "", kBoth, "106,115", 5, false, "aa", "no"},
    {"(a|)+", "", kBoth, "106,115", 5, false, "a", "no"},
    {"^*", "", kBoth, "106,115", 2, false, nullptr, nullptr},
    {"\\b+", "", kBoth, "106,115", 3, false, nullptr, nullptr},
    {"(?i)*", "", kBoth, "106,115", 5, false, nullptr, nullptr},
    {"a(?#x)*", "", kBoth, "106,115", 7, false, nullptr, nullptr},
    {"(a*){2}", "", kBoth, "106", 4, true, "aa{2}", "1+5 1:1+2"},
    {"a**", "", kBoth, "107,115", 3, false, "aa", "no"},
    {"a*??", "", kBoth, "107,115", 4, false, nullptr, nullptr},
    {"a+{2}", "", kBoth, "107", 2, true, "aaa{2}", "1+6"},
    {"*a", "", kBoth, "115", 1, false, "a", "no"},
    {"a|*b", "", kBoth, "115", 3, false, nullptr, nullptr},
    {"(*a)", "", kBoth, "115", 2, false, nullptr, nullptr},
    {"a{123456789}", "", kBoth, "122", 11, true, "xyz", "1+0"},
    {"a{1,123456789}", "", kBoth, "122,124", 13, true, "aa}", "2+2"},
    {"a{3,2}", "", kBoth, "124", 5, true, "aaa}", "3+2"},
    {"\\", "", kBoth, "116", 1, false, nullptr, nullptr},
    {"a\\", "", kBoth, "116", 2, false, "a", "no"},
    {"[a\\", "", kBoth, "110", 3, false, nullptr, nullptr},
    {"[a-\\", "", kBoth, "110", 4, false, nullptr, nullptr},
    {"[a", "", kBoth, "113", 2, false, nullptr, nullptr},
    {"[]", "", kBoth, "113", 2, false, nullptr, nullptr},
    {"[^]", "", kBoth, "113", 3, false, nullptr, nullptr},
    {"[z-a]", "", kBoth, "109", 4, false, "a", "no"},
    {"[\\x42-\\x41]", "", kBoth, "109", 10, false, nullptr, nullptr},
    {"\\x", "", kBoth, "111", 2, false, nullptr, nullptr},
    {"\\x4", "", kBoth, "111", 3, false, nullptr, nullptr},
    {"\\x{41", "", kBoth, "111", 5, false, nullptr, nullptr},
    {"[\\x", "", kBoth, "111", 3, false, nullptr, nullptr},
    {"\\xg1", "", kBoth, "108", 3, true, "a\x01", "2+1"},
    {"\\x{4g}", "", kBoth, "108", 5, true, "a@", "2+1"},
    {"\\x{123}", "", kA, "112", 6, true, "\x12}", "1+2"},
    {"\\x{100}", "", kA, "112", 6, true, "\x10}", "1+2"},
    {"\\x{123}", "", kW, "", 0, true, "\xC4\xA3", "1+1"},
    {"\\x{10000}", "", kW, "112", 8, true, "\xE1\x80\x80}", "1+2"},
    {"(?#abc", "", kBoth, "125", 6, false, nullptr, nullptr},
    {"(?:a)", "", kBoth, "127", 3, false, "a", "no"},
    {"(?i", "", kBoth, "127", 3, false, nullptr, nullptr},
    {"(?q)", "", kBoth, "127", 3, false, nullptr, nullptr},
    {"x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)x(a)", "", kBoth, "102", 58, false,
     "xa", "no"},
    {"a *", "x", kBoth, "106,115", 3, false, nullptr, nullptr},
    {"(?x)a *", "", kBoth, "106,115", 7, false, nullptr, nullptr},
    {"[\xD0\xB0-\xD0\xAF]", "-r", kW, "109", 4, false, nullptr, nullptr},
    // allowed: "?" on what may be empty, a back reference counts as having width
    {"(a|)?", "", kBoth, "", 0, true, "a", "1+1 1:1+1"},
    {"(a)\\1*", "", kBoth, "", 0, true, "aa", "1+2 1:1+1"},
};

template <class E>
void RunCase(const ErrorCase& c, const typename E::String& pattern, const typename E::String& probe) {
  RecordingRegExpr<E> e;
  // Modifiers have to be in force before Compile, because "x" changes how the pattern is read: in
  // "a *" the star then applies to "a".
  ApplyMods(e, c.mods);
  e.SetPattern(pattern);
  e.Compile();
  const std::string where = std::string("pattern '") + c.pattern + "'" +
                            (sizeof(typename E::Char) == 1 ? " (8-bit)" : " (UTF-16)");
  EXPECT_EQ(JoinCodes(e.codes), c.codes) << where;
  EXPECT_EQ(e.ErrorPos(), c.errorPos) << where;
  // Any recorded code makes Valid false, even when a usable program is left: "a+{2}" is not valid,
  // yet the search below finds 1+6.
  EXPECT_EQ(e.Valid(), std::string(c.codes).empty()) << where;
  if (c.probe == nullptr) return;
  // Drops the codes of the first Compile so that the last check sees only what Exec records.
  e.codes.clear();
  const bool found = e.Exec(probe);
  EXPECT_EQ(Describe(e, found), c.expect) << where;
  // Without a program every search compiles again and records the errors
  // again; with one, nothing is recorded.
  EXPECT_EQ(JoinCodes(e.codes), c.program ? "" : c.codes) << where;
}

TEST(RegExprErrors, CompileErrorTable) {
  for (const ErrorCase& c : kCases) {
    // A string must not be built from nullptr, so "" stands in; RunCase tests c.probe itself and
    // returns before using it.
    if (c.engines & kA) RunCase<TRegExprA>(c, c.pattern, c.probe ? c.probe : "");
    if (c.engines & kW) RunCase<TRegExprW>(c, W(c.pattern), W(c.probe ? c.probe : ""));
  }
}

// The accepted side of the group limit, whose other side is the 102 row of kCases. Each group
// takes one "a" of "xa", so group 14 starts at 2 * 14 = 28.
TEST(RegExprErrors, FourteenGroupsCompile) {
  std::string pattern;
  for (int i = 0; i < 14; ++i) pattern += "x(a)";
  RecA e;
  e.SetPattern(pattern);
  e.Compile();
  EXPECT_TRUE(e.codes.empty());
  std::string subject;
  for (int i = 0; i < 14; ++i) subject += "xa";
  EXPECT_TRUE(e.Exec(subject));
  EXPECT_EQ(e.GroupStart(14), 28);
}

TEST(RegExprErrors, ObjectErrors) {
  RecA a;
  a.Compile();  // no expression
  // An empty pattern counts as no expression, so Exec records 1003 just as Compile did.
  a.SetPattern("");
  a.Exec("x");
  a.ExecAgain();  // no last match
  EXPECT_EQ(JoinCodes(a.codes), "1003,1003,1007");
  EXPECT_EQ(a.ErrorPos(), 0);

  RecA b;
  b.SetPattern("a");
  EXPECT_FALSE(b.ExecFrom(1));  // no input
  // Offsets count from 1, so 0 and -5 each record 1006. With 3 characters the last possible start
  // is 4, and 5 simply finds nothing.
  b.SetSubject("abc");
  EXPECT_FALSE(b.ExecFrom(0));
  EXPECT_FALSE(b.ExecFrom(-5));
  EXPECT_FALSE(b.ExecFrom(5));  // above length + 1: no error
  EXPECT_EQ(JoinCodes(b.codes), "1005,1006,1006");

  RecW w;
  // 7 and 0 are both outside the range of modifier indexes, and each call records 1013.
  w.SetModifierFlag(7, true);
  w.SetModifierFlag(0, true);
  // The pair must be two different characters or empty: "aa" repeats one and "abc" has three, so
  // both are refused with 128.
  w.SetLinePairedSeparator(u"aa");
  w.SetLinePairedSeparator(u"abc");
  EXPECT_EQ(JoinCodes(w.codes), "1013,1013,128,128");
  EXPECT_EQ(w.LinePairedSeparator(), u"\r\n");  // left as it was

  RecA g;
  // Reading an index out of range returns false as well as recording 1013, so false alone does not
  // prove that a flag is off.
  EXPECT_FALSE(g.GetModifierFlag(9));
  EXPECT_EQ(JoinCodes(g.codes), "1013");
  EXPECT_TRUE(g.GetModifierFlag(2));
  EXPECT_FALSE(g.GetModifierFlag(1));
}

// Valid speaks for the whole life of the object, not for the current pattern: after one failure it
// stays false even though "ab" compiles and is found.
TEST(RegExprErrors, ValidNeverReturns) {
  TRegExprA e;
  EXPECT_TRUE(e.Valid());
  e.SetPattern("a(b");
  e.Compile();
  EXPECT_FALSE(e.Valid());
  EXPECT_EQ(e.ErrorMessage(), "Unmatched Bracket ()");
  e.SetPattern("ab");
  e.Compile();
  EXPECT_TRUE(e.Exec("xab"));
  EXPECT_FALSE(e.Valid());

  // An unclosed bracket (103) and a stray closing one (104) share one text, so only the code tells
  // them apart.
  TRegExprA f;
  f.SetPattern("ab)");
  f.Compile();
  EXPECT_EQ(f.ErrorMessage(), "Unmatched Bracket ()");
}

// "(a*)*" records 106 and then 115, and the message is that of 115. The next failure, 113,
// replaces it.
TEST(RegExprErrors, LastErrorWins) {
  TRegExprW e;
  e.SetPattern(u"(a*)*");
  e.Compile();
  EXPECT_EQ(e.ErrorMessage(), "Meta Character ?+*{ without reference");
  e.Language = 1;
  e.SetPattern(u"[a");
  e.Compile();
  EXPECT_EQ(e.ErrorMessage(), "Fehlende Klammer []");
}

struct TextCase {
  int32_t code;
  const char* english;
  const char* german;
};

// Some literals are split after \x9F because a hex escape swallows every hex digit that follows,
// and the "e" of "endes" is one. Codes without a text of their own, 1003 among them, give the
// unknown error text.
const TextCase kTexts[] = {
    {0, "No Errors", "Keine Fehler"},
    {100, "Null Argument", "Null Argument"},
    {101, "Regular Expression Too Big", "Regul\xC3\xA4rer Ausdruck ist zu lang"},
    {102, "Too Many Brackets ()", "Zu viele Klammern"},
    {103, "Unmatched Bracket ()", "Fehlende Klammer ()"},
    {104, "Unmatched Bracket ()", "Fehlende Klammer ()"},
    {105, "Junk On End", "Fehlerhaftes Ende des regul\xC3\xA4ren Ausdrucks"},
    {106, "*+ Operand Could Be Empty", "*+ Operant kann leer sein"},
    {107, "Nested *?+", "Verschachteltes *?+"},
    {108, "Bad Hex Digit", "Falsche HEX Zahl"},
    {109, "Invalid [] Range", "Invalide Menge []"},
    {110, "Trailing \\", "Abschlie\xC3\x9F" "endes \\"},
    {111, "No Hex Code After \\x", "Kein HEX Code nach \\x"},
    {112, "Hex Code After \\x Too Big", "HEX Code nach \\x zu gro\xC3\x9F"},
    {113, "Unmatched []", "Fehlende Klammer []"},
    {114, "Internal Urp", "Internal Urp"},
    {115, "Meta Character ?+*{ without reference", "Metazeichen ?+*{ ohne Bezug"},
    {116, "Trailing \\", "Abschlie\xC3\x9F" "endes \\"},
    {119, "RarseAtom Internal Disaster", "RarseAtom Internal Disaster"},
    {122, "Braces Argument Too Big", "Quantor {} zu gro\xC3\x9F"},
    {124, "Brace Min Param Greater then Max", "Min-Quantor gr\xC3\xB6\xC3\x9F" "er als Max-Quantor"},
    {125, "Unclosed (?#Comment)", "Ungeschlossener (?#Kommentar)"},
    {127, "Urecognized Modifier", "Unbekannter Modifikator"},
    {128, "LinePairedSeparator must countain two different chars or no chars at all",
     "LinePairedSeparator muss zwei verschiedene oder kein Char enthalten"},
    {1020, "Match Aborted: Too Much Backtracking", "Suche abgebrochen: zu viel Backtracking"},
    {1021, "Input Too Long", "Eingabe zu lang"},
    {1022, "Search Cancelled", "Suche abgebrochen"},
    {117, "Unknown Error", "Unbekannter Fehler"},
    {1003, "Unknown Error", "Unbekannter Fehler"},
    {1014, "Unknown Error", "Unbekannter Fehler"},
    {-1, "Unknown Error", "Unbekannter Fehler"},
};

TEST(RegExprErrors, TextsInBothLanguagesAndWidths) {
  for (const TextCase& t : kTexts) {
    // New objects for each row, since the first checks rely on the default language and the later
    // ones change it.
    TRegExprA a;
    TRegExprW w;
    EXPECT_EQ(a.ErrorText(t.code), t.english) << t.code;
    EXPECT_EQ(w.ErrorText(t.code), W(t.english)) << t.code;
    a.Language = 1;
    w.Language = 1;
    EXPECT_EQ(a.ErrorText(t.code), t.german) << t.code;
    EXPECT_EQ(w.ErrorText(t.code), W(t.german)) << t.code;
    a.Language = 2;  // any other value is English
    EXPECT_EQ(a.ErrorText(t.code), t.english) << t.code;
  }
}

// ErrorText of this engine returns UTF-16, but ErrorMessage returns bytes, so the German sharp s
// is expected as C3 9F.
TEST(RegExprErrors, MessageOfTheWideEngineIsStoredAsUTF8) {
  TRegExprW w;
  w.Language = 1;
  w.SetPattern(u"\\x{12345}");
  w.Compile();
  EXPECT_EQ(w.ErrorMessage(), "HEX Code nach \\x zu gro\xC3\x9F");
}

}  // namespace
