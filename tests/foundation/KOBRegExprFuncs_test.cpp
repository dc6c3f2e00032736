#include "foundation/regex/KOBRegExprFuncs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/platform/UTF8Utils.h"
#include "foundation/regex/KOBRegExprA.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "foundation/regex/KOBRegExprStopCheck.h"
#include "foundation/regex/KOBRegExprW.h"

namespace {

using namespace std::string_literals;

// Patterns and replacements that only select the UTF-16 engine: "ÿ" never
// occurs in the texts below, so "|ÿ" adds no match.
const std::string kWide = "|ÿ";

TEST(NeedsWideRegExpr, ByteRules) {
  struct Case {
    std::string text;
    bool wide;
  } cases[] = {
      {"abc", false},        {"a\tb", false},      {"", false},
      {"a\r\n\x1A", false},  {"\x7F", false},      {"é", true},
      {"ab\x01", true},      {"\x01", true},       {"\0"s, true},
      {"a\x1B", true},       {"\x80", true},       {"\xFF", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsWideRegExpr(c.text), c.wide) << c.text;
}

struct ReplaceCase {
  std::string text, pattern, replacement, out;
};

template <size_t N>
void ExpectReplaced(const ReplaceCase (&ACases)[N]) {
  for (const auto& c : ACases)
    EXPECT_EQ(RegExprReplace(c.text, c.pattern, c.replacement), c.out)
        << c.text << " / " << c.pattern << " / " << c.replacement;
}

TEST(RegExprReplace, Table) {
  const ReplaceCase cases[] = {
      // ASCII pattern: bytes, but "." takes the whole of "é".
      {"é", ".", "x", "x"},
      // Non-ASCII pattern: UTF-16; "." takes the whole character.
      {"é", "é|.", "x", "x"},
      {"abc", "[", "-", "abc"},
      {"abc", "a[", "-", "abc"},
      {"abc", "x*", "-", "-a-b-c-"},
      {"axxb", "x*", "-", "-a--b-"},
      {"", "^", "X", "X"},
      {"a1b22", "\\d+", "<$0>", "a<1>b<22>"},
      {"xaby", "(a)(b)", "[$2$1]", "x[ba]y"},
      {"abc", "", "-", "abc"},
      {"abc", "(", "-", "abc"},
      // The engine sees the text up to the NUL; the rest is copied.
      {"ab\0ab"s, "b", "X", "aX\0ab"s},
      {"ab\0ab"s, "b" + kWide, "X", "aX\0ab"s},
      // Replacements on the UTF-16 engine come back as UTF-8.
      {"a-b", "-", "→", "a→b"},
      {"straße", "ß", "ss", "strasse"},
      {"😀x😀", "x", "é", "😀é😀"},
      {"😀x😀", "😀", "y", "yxy"},
  };
  ExpectReplaced(cases);
}

// After an empty match the search moves on by a whole well-formed
// character, and by one byte of a malformed sequence, on both engines.
TEST(RegExprReplace, EmptyMatchesStepOverWholeCharacters) {
  const struct {
    std::string text, out;
  } cases[] = {
      {"é", "-é-"},
      {"😀", "-😀-"},
      {"aé😀", "-a-é-😀-"},
      {"\xE4\xB8", "-\xE4-\xB8-"},  // a three-byte sequence cut short
      {"\xE4\xB8" "a", "-\xE4-\xB8-a-"},
      {"\x80", "-\x80-"},  // a lone continuation byte
      {"a\x80\xBF" "é", "-a-\x80-\xBF-é-"},
      {"\xF0\x9F\x98", "-\xF0-\x9F-\x98-"},  // a four-byte sequence cut short
      {"\xF0\x9F\x98😀", "-\xF0-\x9F-\x98-😀-"},
      {"\xC0\x80", "-\xC0-\x80-"},  // overlong
      {"\xED\xA0\x80", "-\xED-\xA0-\x80-"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", "-\xF4-\x90-\x80-\x80-"},  // above U+10FFFF
      {"\xFF" "é\xFE", "-\xFF-é-\xFE-"},
  };
  // Both engines: "x*" is ASCII, "x*|ÿ" is not.
  for (const std::string& pattern : {"x*"s, "x*" + kWide})
    for (const auto& c : cases)
      EXPECT_EQ(RegExprReplace(c.text, pattern, "-"), c.out) << pattern << " / " << testing::PrintToString(c.text);
  EXPECT_EQ(RegExprReplace("é😀", "x*", "·"), "·é·😀·");
  // A zero-width match that falls inside a character is not taken.
  EXPECT_EQ(RegExprReplace("aé", "\\B", "-"), "aé-");
  EXPECT_EQ(RegExprReplace("a😀", "\\B" + kWide, "-"), "a😀-");
}

TEST(RegExprReplace, UnmatchedPartsKeepTheirBytes) {
  const std::string bad = "a\xFF\xC0\x80 \xED\xA0\x80z";
  // Nothing matches: the text comes back byte for byte on either engine.
  EXPECT_EQ(RegExprReplace(bad, "é", "x"), bad);
  EXPECT_EQ(RegExprReplace(bad, "q", "x"), bad);
  EXPECT_EQ(RegExprReplace(bad, "(", "x"), bad);
  // A match: only the matched part is replaced, malformed bytes around it
  // stay (positions of the UTF-16 engine are mapped back onto the bytes).
  EXPECT_EQ(RegExprReplace("\xFF😀é\xFE", "é", "e"), "\xFF😀e\xFE");
  EXPECT_EQ(RegExprReplace("😀\xC3z\xF0\x9F😀z", "z", "ž"), "😀\xC3ž\xF0\x9F😀ž");
}

// An ASCII pattern runs on the bytes, but its ".", classes and class
// escapes take whole UTF-8 characters, so valid text stays valid; literal
// bytes and malformed bytes are still single characters.
TEST(RegExprReplace, ByteEngineTakesWholeCharacters) {
  const ReplaceCase cases[] = {
      {"aé", "[^a]", "<$0>", "a<é>"},
      {"aé", ".", "<$0>", "<a><é>"},
      {"é😀€x", "[^x]", "<$0>", "<é><😀><€>x"},
      {"é b", "\\W", "<$0>", "<é>< >b"},
      {"é b", "\\S+", "<$0>", "<é> <b>"},
      {"é b", "\\D\\s", "<$0>", "<é >b"},
      {"é", "[\\x80-\\xFF]", "<$0>", "<é>"},
      {"é", "[\\x80-\\xBF]", "<$0>", "é"},
      {"\xC3" "x\xE2\x82", ".", "<$0>", "<\xC3><x><\xE2><\x82>"},
      {"\xC3\xA9\xA9", "[^x]", "<$0>", "<é><\xA9>"},
      // repetitions count, give back and extend by whole characters
      {"ééx", "(.*)x", "[$1]", "[éé]"},
      {"éxé", "(.*)x", "[$1]", "[é]é"},
      {"aé", "(.*)(.)", "[$1|$2]", "[a|é]"},
      {"éé€", "(.+?)(.)$", "[$1|$2]", "[éé|€]"},
      {"ééx", "(.*?)x", "[$1]", "[éé]"},
      {"éé€", ".{1,2}", "<$0>", "<éé><€>"},
      {"é€😀", "(.{2})", "<$1>", "<é€>😀"},
      {"ééé", "[^x]+x", "-", "ééé"},
      {"ééx€x", "[^x]+x", "-", "--"},
      {"é€", "(.)\\1|.", "<$0>", "<é><€>"},
  };
  ExpectReplaced(cases);
  EXPECT_EQ(RegExprReplaceEx("aéA", "[^A]", "<$0>", false, true), "a<é>A");
  EXPECT_EQ(RegExprFirstMatch("äbc", "[^a]"), "ä");
  EXPECT_EQ(RegExprFirstPos("äbc", "c"), 4);
  EXPECT_EQ(RegExprFirstPos("äbc", "[^a]"), 1);
  EXPECT_TRUE(RegExprMatchesWhole("ä€", ".."));
  TStrArray parts;
  EXPECT_EQ(RegExprSplit(parts, "[^a-z]", "aéb", false, false), 2);
  EXPECT_EQ(parts, (TStrArray{"a", "b"}));
}

// The UTF-16 engine takes a character beyond U+FFFF whole in ".", classes
// and class escapes, so it is never cut into halves that are then lost.
TEST(RegExprReplace, WideEngineTakesWholeSurrogatePairs) {
  const ReplaceCase cases[] = {
      {"😀", "é|.", "[$0]", "[😀]"},
      {"a😀", "é|[^a]", "<$0>", "a<😀>"},
      {"😀 b", "é|\\W", "<$0>", "<😀>< >b"},
      {"😀😀", "é|.+?", "<$0>", "<😀><😀>"},
      {"😀😀x", "(é|.)*x", "<$1>", "<😀>"},
      {"😀😀€", "é|(.+?)(.)$", "[$1|$2]", "[😀😀|€]"},
      {"😀é😀", "[^é]", "<$0>", "<😀>é<😀>"},
      {"😀🙂x", "[😀-🙏]+", "<$0>", "<😀🙂>x"},
      {"😀\xFF", "é|.", "[$0]", "[😀][\xFF]"},
      {"😀", "é|(.)", "$1$1", "😀😀"},
  };
  ExpectReplaced(cases);
  EXPECT_EQ(RegExprFirstMatch("a😀", "é|[^a]"), "😀");
  EXPECT_TRUE(RegExprMatchesWhole("😀😀", "é|.."));
  TStrArray parts;
  EXPECT_EQ(RegExprSplit(parts, "[^a-zé]", "a😀b", false, false), 2);
  EXPECT_EQ(parts, (TStrArray{"a", "b"}));
  // a search from any offset finds whole characters only: "a😀b" is the
  // units a, two halves, b
  const std::string text = "a😀b";
  const int32_t expected[][2] = {{1, 1}, {2, 2}, {4, 1}, {4, 1}};
  for (int32_t offset = 1; offset <= 4; ++offset) {
    int32_t pos = 0, len = 0;
    ASSERT_TRUE(RegExprFind(text, "é|.", offset, pos, len)) << offset;
    EXPECT_EQ(pos, expected[offset - 1][0]) << offset;
    EXPECT_EQ(len, expected[offset - 1][1]) << offset;
  }
}

// Malformed bytes are no "?" on the UTF-16 engine: a pattern holding them
// matches those bytes literally (never the empty text everywhere, as "(x)?"
// would), and a malformed byte of the text is matched, kept and written back
// as the byte it was.
TEST(RegExprReplace, MalformedBytesAreTheirOwnCharacters) {
  const std::string boundary = "([\\s\\.\\?!;:\\(\\)])";
  const ReplaceCase cases[] = {
      {"ab cd", boundary + "\xF1\x8F", "$1<R>", "ab cd"},
      {"ab \xF1\x8F" "cd", boundary + "\xF1\x8F", "$1<R>", "ab <R>cd"},
      {"ab cd", "\xC3", "<R>", "ab cd"},
      {"a\xC3" "b\xC3\xA9", "\xC3", "<R>", "a<R>bé"},
      {" \xFF\xFF~", boundary + "|é", "<$1>", "< >\xFF\xFF~"},
      {" \xFF\xFF~", "\\?|é", "x", " \xFF\xFF~"},
      {" \xFF\xFF~", "[^é]", "<$0>", "< ><\xFF><\xFF><~>"},
      {"\xF0\x9F\x98", "é|.", "[$0]", "[\xF0][\x9F][\x98]"},
      {"a\xED\xA0\x80" "b", "(é|.)+", "<$1$0>", "<ba\xED\xA0\x80" "b>"},
  };
  ExpectReplaced(cases);
  EXPECT_EQ(RegExprFirstMatch("ab\xFF", "é|\\W"), "\xFF");
  EXPECT_EQ(RegExprFirstPos("\xF0\x9F\x98z", "z|é"), 4);
  TStrArray parts;
  EXPECT_EQ(RegExprSplit(parts, "\xFE", "a\xFE" "b\xFE" "c", false, false), 3);
  EXPECT_EQ(parts, (TStrArray{"a", "b", "c"}));
}

// On the UTF-16 engine only a literal half of a surrogate pair can match
// one half ("." and classes take the pair whole, by its code point). A half
// that the replacement keeps joins the other half again, as in the
// conversion of the whole replaced text; a half left alone is dropped.
TEST(RegExprReplace, SplitSurrogatePairsJoinAgain) {
  const std::string highHalf = "é|\\x{D83D}";
  const std::string lowHalf = "é|\\x{DE00}";
  const ReplaceCase cases[] = {
      // every character replaced by itself: nothing changes
      {"a😀b", "é|(.)", "$1", "a😀b"},
      {"a😀b", "é|.", "$0", "a😀b"},
      // one half matched and kept, the other half left unmatched
      {"x😀y", highHalf, "$0", "x😀y"},
      {"\xFF😀\xFE", "é|(\\x{D83D})", "$1", "\xFF😀\xFE"},
      // a half separated from its partner by other text is dropped
      {"x😀y", highHalf, "<$0>", "x<>y"},
      // no search starts inside a pair, so the low half alone is never found
      {"x😀y", lowHalf, "<$0>", "x😀y"},
      // classes of surrogate units match no half of a pair
      {"x😀y", "é|[\\x{D800}-\\x{DBFF}]", "<$0>", "x😀y"},
      {"x😀y", "é|[\\x{DC00}-\\x{DFFF}]", "<$0>", "x😀y"},
      {"😀", "é|.", "[$0]", "[😀]"},
  };
  ExpectReplaced(cases);
  EXPECT_EQ(RegExprReplaceEx("😀😀", highHalf, "$0", true, false), "😀😀");
}

TEST(RegExprReplaceWithin, GivesUpPastTheBoundAndKeepsTheText) {
  for (const std::string& pattern : {"a"s, "a" + kWide}) {
    SCOPED_TRACE(pattern);
    std::string text = "xaaay";
    int32_t error = -1;
    EXPECT_TRUE(RegExprReplaceWithin(text, pattern, "<$0>", 14, &error));
    EXPECT_EQ(text, "x<a><a><a>y");
    EXPECT_EQ(error, 0);
    for (const size_t bound : {size_t{10}, size_t{4}}) {
      text = "xaaay";
      EXPECT_FALSE(RegExprReplaceWithin(text, pattern, "<$0>", bound, &error));
      EXPECT_EQ(text, "xaaay");
      EXPECT_EQ(error, 0);
    }
  }
}

TEST(RegExprReplaceEx, CaseAndCount) {
  struct Case {
    bool caseSensitive, all;
    std::string out;
  } cases[] = {
      {false, false, "xAa"},
      {false, true, "xxx"},
      {true, true, "xAx"},
      {true, false, "xAa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegExprReplaceEx("aAa", "a", "x", c.caseSensitive, c.all), c.out);
    EXPECT_EQ(RegExprReplaceEx("aAa", "a" + kWide, "x", c.caseSensitive, c.all), c.out);
  }
}

// The in-place form hands the text to the matcher instead of copying it; it
// must give what the copying form gives, for short texts (held inside the
// string object, so they move when handed over) and long ones, on both
// engines, and leave the text alone when the search is stopped.
TEST(RegExprReplaceInPlace, GivesWhatTheCopyingFormGives) {
  const std::string longText = [] {
    std::string t;
    for (int i = 0; i < 30; ++i) t += "line " + std::to_string(i * 37) + " é😀 \xFF\n";
    return t;
  }();
  const std::string texts[] = {"", "a1b22", "aAa", "é", "x😀y", "ab\0ab"s, "a\xFF\xC0\x80 z", longText};
  const std::string patterns[] = {"[0-9]+", "a", "x*", "\\B", ".", "(a)|(b)", "[", "(", "", "é|.", "[0-9]+" + kWide, "^"};
  const std::string replacements[] = {"N", "<$0>", "", "→", "$2$1"};
  for (const auto& text : texts)
    for (const auto& pattern : patterns)
      for (const auto& replacement : replacements)
        for (int flags = 0; flags < 4; ++flags) {
          const bool cs = flags & 1, all = flags & 2;
          int32_t e1 = -1, e2 = -1;
          const std::string expected = RegExprReplaceEx(text, pattern, replacement, cs, all, &e1);
          std::string got = text;
          RegExprReplaceInPlace(got, pattern, replacement, cs, all, &e2);
          ASSERT_EQ(got, expected) << text.substr(0, 40) << " / " << pattern << " / " << replacement << " / " << flags;
          ASSERT_EQ(e2, e1);
        }
  const std::string hard = "b" + std::string(32, 'a') + "!";
  for (const std::string& pattern : {"b|(a+)+$"s, "b|(a+)+$" + kWide}) {
    std::string got = hard;
    int32_t err = -1;
    RegExprReplaceInPlace(got, pattern, "X", true, true, &err);
    EXPECT_EQ(err, kRegExprErrMatchTooComplex) << pattern;
    EXPECT_EQ(got, hard) << pattern;
  }
}

// The template language, on both engines.
TEST(ExpandTemplate, Forms) {
  struct Case {
    std::string tpl, out;
  } cases[] = {
      {"[$2$1]", "[ba]"},
      {"$0", "ab"},
      {"$&", "ab"},
      {"${}", "ab"},
      {"${&}", "ab"},
      {"${0}", "ab"},
      {"${1}0", "a0"},
      {"${2}${1}", "ba"},
      {"$10", ""},
      {"$3", ""},
      {"$14", ""},
      {"$15", ""},
      {"$" + std::string(40, '9'), ""},
      {"$" + std::string(40, '0') + "1", "a"},
      {"${" + std::string(40, '9') + "}", ""},
      {"\\$1", "$1"},
      {"\\\\", "\\"},
      {"\\n", "n"},
      {"a\\", "a\\"},
      {"$", "$"},
      {"$x", "$x"},
      {"${1", "${1"},
      {"${&", "${&"},
      {"${x}", "${x}"},
      {"", ""},
      {"plain", "plain"},
  };
  TRegExprA a;
  a.SetPattern("(a)(b)");
  ASSERT_TRUE(a.Exec("xaby"));
  TRegExprW w;
  w.SetPattern(u"(a)(b)");
  ASSERT_TRUE(w.Exec(u"xaby"));
  for (const auto& c : cases) {
    EXPECT_EQ(a.ExpandTemplate(c.tpl), c.out) << c.tpl;
    EXPECT_EQ(UTF16ToUTF8(w.ExpandTemplate(UTF8ToUTF16(c.tpl))), c.out) << c.tpl;
    EXPECT_EQ(RegExprReplace("xaby", "(a)(b)", c.tpl), "x" + c.out + "y") << c.tpl;
  }
  EXPECT_TRUE(a.Valid());
}

TEST(ExpandTemplate, GroupsThatTookNoPartAndNoInput) {
  TRegExprA a;
  a.SetPattern("(a)|b");
  ASSERT_TRUE(a.Exec("b"));
  EXPECT_EQ(a.ExpandTemplate("<$1|$0>"), "<|b>");
  // An escaped surrogate half keeps its pair together on the UTF-16 engine.
  TRegExprW w;
  w.SetPattern(u"x");
  ASSERT_TRUE(w.Exec(u"x"));
  EXPECT_EQ(w.ExpandTemplate(u"\\😀$0"), u"😀x");

  TRegExprA noInput;
  noInput.SetPattern("a");
  EXPECT_EQ(noInput.ExpandTemplate("$0"), "");
  EXPECT_FALSE(noInput.Valid());
  TRegExprA noPattern;
  EXPECT_EQ(noPattern.ExpandTemplate("text"), "");
}

struct SplitCase {
  std::string text, pattern;
  bool keepBegin, keepEnd;
  std::vector<std::string> parts;
};

TEST(RegExprSplit, Table) {
  const SplitCase cases[] = {
      {"a,b,", ",", false, false, {"a", "b", ""}},
      {"a,b", ",", true, false, {"a", ",b"}},
      {"a,b", ",", false, true, {"a,", "b"}},
      {"a,b", ",", true, true, {"a,", ",b"}},
      {"ab", "x*", false, false, {"", "a", "b", ""}},
      {"abc", ",", false, false, {"abc"}},
      {"", ",", false, false, {""}},
      {"a;;b", ";+", false, false, {"a", "b"}},
      {"a1b22c", "\\d+", true, true, {"a1", "1b22", "22c"}},
      {"x,y\0,z"s, ",", false, false, {"x", "y\0,z"s}},
      {"abc", "(", false, false, {"abc"}},
      // Both engines cut empty matches at character boundaries only.
      {"é😀", "x*", false, false, {"", "é", "😀", ""}},
      {"é😀", "x*" + kWide, false, false, {"", "é", "😀", ""}},
      {"\xE4\xB8", "x*", false, false, {"", "\xE4", "\xB8", ""}},
      {"\xE4\xB8", "x*" + kWide, false, false, {"", "\xE4", "\xB8", ""}},
      {"a·b·c", "·", false, false, {"a", "b", "c"}},
      {"\xFF·\xFE", "·", false, false, {"\xFF", "\xFE"}},
  };
  for (const auto& c : cases) {
    TStrArray parts = {"old"};
    const int32_t n = RegExprSplit(parts, c.pattern, c.text, c.keepBegin, c.keepEnd);
    EXPECT_EQ(parts, c.parts) << c.text << " / " << c.pattern;
    EXPECT_EQ(n, static_cast<int32_t>(c.parts.size()));
  }
}

TEST(RegExprFirstMatch, PositionsAndTexts) {
  EXPECT_EQ(RegExprFirstPos("äbc", "c"), 4);
  EXPECT_EQ(RegExprFirstPos("äbc", "ä?c"), 3);
  EXPECT_EQ(RegExprFirstPos("abc", "x"), 0);
  EXPECT_EQ(RegExprFirstPos("abc", "("), 0);
  EXPECT_EQ(RegExprFirstMatch("x12y", "\\d+"), "12");
  EXPECT_EQ(RegExprFirstMatch("aé😀b", "é😀"), "é😀");
  EXPECT_EQ(RegExprFirstMatch("abc", "x"), "");
  EXPECT_EQ(RegExprFirstMatch("ab\0c"s, "c"), "");
}

TEST(RegExprFind, Offsets) {
  struct Case {
    std::string text, pattern;
    int32_t offset;
    bool found;
    int32_t pos, len;
  } cases[] = {
      {"abcabc", "b", 1, true, 2, 1},
      {"abcabc", "b", 3, true, 5, 1},
      {"abc", "b", 0, false, -7, -7},
      {"abc", "b", -5, false, -7, -7},
      {"abc", "x*", 5, false, -7, -7},
      {"abc", "x*", 4, true, 4, 0},
      {"abc", "c", 4, false, -7, -7},
      // UTF-16 units: "😀" is two of them.
      {"😀é", "é", 1, true, 3, 1},
      {"😀é", "é", 4, false, -7, -7},
      {"😀é", "é", 5, false, -7, -7},
  };
  for (const auto& c : cases) {
    int32_t pos = -7, len = -7;
    EXPECT_EQ(RegExprFind(c.text, c.pattern, c.offset, pos, len), c.found)
        << c.text << " / " << c.pattern << " @" << c.offset;
    EXPECT_EQ(pos, c.pos);
    EXPECT_EQ(len, c.len);
  }
}

TEST(RegExprMatches, WholeAndSomewhere) {
  EXPECT_FALSE(RegExprMatchesWhole("ab", "a|ab"));
  EXPECT_TRUE(RegExprMatchesWhole("ab", "ab|a"));
  EXPECT_TRUE(RegExprIsWholeMatch("äb", "ä."));
  EXPECT_FALSE(RegExprIsWholeMatch("äb", "a."));
  EXPECT_FALSE(RegExprMatchesWhole("ab\0"s, "ab"));
  EXPECT_TRUE(RegExprMatches("xaby", "a"));
  EXPECT_TRUE(RegExprContainsMatch("xäy", "ä"));
  EXPECT_FALSE(RegExprMatches("xaby", "q"));
  EXPECT_FALSE(RegExprMatches("xaby", ""));
  EXPECT_FALSE(RegExprContainsMatch("xaby", "a{3,2}"));
}

// A search the engine stops is a visible failure, never a partial result.
TEST(RegExprBudget, StoppedSearchFails) {
  const std::string hard = std::string(32, 'a') + "!";
  // The first match "b" succeeds; the search after it is stopped, so the
  // replace must not return "Xaaa...".
  const std::string text = "b" + hard;
  for (const std::string& pattern : {"b|(a+)+$"s, "b|(a+)+$" + kWide}) {
    int32_t err = -1;
    EXPECT_EQ(RegExprReplace(text, pattern, "X", &err), text) << pattern;
    EXPECT_EQ(err, kRegExprErrMatchTooComplex);

    TStrArray parts;
    err = -1;
    EXPECT_EQ(RegExprSplit(parts, pattern, text, false, false, &err), 1);
    EXPECT_EQ(parts, TStrArray{text});
    EXPECT_EQ(err, kRegExprErrMatchTooComplex);

    err = -1;
    EXPECT_FALSE(RegExprMatches(hard, pattern, &err));
    EXPECT_EQ(err, kRegExprErrMatchTooComplex);
    err = -1;
    EXPECT_EQ(RegExprFirstPos(hard, pattern, &err), 0);
    EXPECT_EQ(err, kRegExprErrMatchTooComplex);
    int32_t pos = -7, len = -7;
    err = -1;
    EXPECT_FALSE(RegExprFind(hard, pattern, 1, pos, len, &err));
    EXPECT_EQ(pos, -7);
    EXPECT_EQ(err, kRegExprErrMatchTooComplex);
  }
  // A call that runs to its end clears the code; a bad pattern is no stop.
  int32_t err = -1;
  EXPECT_EQ(RegExprReplace("aa", "a", "b", &err), "bb");
  EXPECT_EQ(err, 0);
  err = -1;
  EXPECT_EQ(RegExprReplace("aa", "a**", "b", &err), "aa");
  EXPECT_EQ(err, 0);
}

// Cancel from another thread while a search runs long: the search ends as a
// failure (the text comes back unchanged, the error says cancelled), not as
// a search that found nothing.
TEST(RegExprStopCheck, CancelFromAnotherThreadEndsTheSearchAsAFailure) {
  // Backtracks until its budget runs out, some 10^8 steps.
  const std::string text(1u << 20, 'a');
  for (const std::string& pattern : {"(a|aa)*[^a]"s, "(a|aa)*[^a]" + kWide}) {
    SCOPED_TRACE(pattern);
    std::atomic<int> asked{0};
    std::atomic<bool> cancel{false};
    TRegExprStopCheck check([&] {
      ++asked;
      return cancel.load();
    });
    // Cancel comes once the search is under way.
    std::thread user([&] {
      while (asked.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      cancel = true;
    });
    int32_t err = -1;
    const std::string result = RegExprReplace(text, pattern, "x", &err);
    user.join();
    EXPECT_EQ(err, kRegExprErrCancelled);
    EXPECT_TRUE(result == text);
    TStrArray parts;
    EXPECT_EQ(RegExprSplit(parts, pattern, text, false, false, &err), 1);
    EXPECT_EQ(err, kRegExprErrCancelled);
    EXPECT_FALSE(RegExprMatches(text, pattern, &err));
    EXPECT_EQ(err, kRegExprErrCancelled);
  }
}

// The steps of many short searches (one per line) add up to the next
// question, as those of one long search do.
TEST(RegExprStopCheck, ShortSearchesAskToo) {
  const std::string line(20, 'a');
  TRegExprStopCheck check([] { return true; });
  int32_t err = 0;
  int searches = 0;
  while (err == 0 && searches < 100000) {
    EXPECT_FALSE(RegExprMatches(line, "(a|aa)*[^a]", &err));
    ++searches;
  }
  EXPECT_EQ(err, kRegExprErrCancelled);
  EXPECT_GT(searches, 1);
}

TEST(RegExprFuncs, ConcurrentCalls) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ok, t] {
      for (int i = 0; i < 200; ++i)
        ok[t] += RegExprReplace("a1b22ä", t % 2 ? "\\d+" : "\\d+|ä", "<$0>") ==
                 (t % 2 ? "a<1>b<22>ä" : "a<1>b<22><ä>");
    });
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 200);
}

// The system's one find-and-replace step: switches case, pattern, whole.
TEST(SearchAndReplace, SwitchTable) {
  struct Case {
    std::string text, search, replacement;
    bool caseSensitive, regex, whole, all;
    std::string out;
  } cases[] = {
      {"aAa", "a", "x", true, false, false, true, "xAx"},
      {"aAa", "a", "x", true, false, false, false, "xAa"},
      {"aAa", "a", "x", false, false, false, true, "xxx"},
      {"aAa", "a", "x", false, false, false, false, "xAa"},
      {"Straße STRASSE", "strasse", "-", false, false, false, true, "- -"},
      {"a1b22", "\\d+", "<$0>", true, true, false, true, "a<1>b<22>"},
      {"a1b22", "\\d+", "<$0>", true, true, false, false, "a<1>b22"},
      {"AbA", "a", "x", false, true, false, true, "xbx"},
      {"AbA", "a", "x", true, true, false, true, "AbA"},
      {"abc", "a.c", "$0!", true, true, true, true, "$0!"},
      {"abcd", "a.c", "$0!", true, true, true, true, "abcd"},
      {"ABC", "abc", "x", false, false, true, true, "x"},
      {"ABC", "abc", "x", true, false, true, true, "ABC"},
      {"", "", "x", true, false, true, true, "x"},
      {"abc", "", "x", true, false, false, true, "abc"},
      {"abc", "(", "x", true, true, false, true, "abc"},
  };
  for (const auto& c : cases) {
    int32_t err = -1;
    EXPECT_EQ(SearchAndReplace(c.text, c.search, c.replacement, c.caseSensitive, c.regex, c.whole, c.all, &err), c.out)
        << c.text << " / " << c.search;
    EXPECT_EQ(err, 0);
  }
}

TEST(SearchMatches, ContentTestTable) {
  struct Case {
    std::string text, search;
    bool caseSensitive, regex, whole, out;
  } cases[] = {
      {"Hello", "ell", true, false, false, true},   {"Hello", "ELL", true, false, false, false},
      {"Hello", "ELL", false, false, false, true},  {"Hello", "hello", false, false, true, true},
      {"Hello", "hello", true, false, true, false}, {"Hello", "H.l", true, true, false, true},
      {"Hello", "h.l", false, true, false, false},  {"ab", "a|ab", true, true, true, false},
      {"ab", "ab|a", true, true, true, true},       {"x", "", true, false, false, false},
      {"", "", true, true, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SearchMatches(c.text, c.search, c.caseSensitive, c.regex, c.whole), c.out) << c.text << " / " << c.search;
  // A stopped search is reported and counts as no match / no change.
  const std::string hard = std::string(30, 'a') + "!";
  int32_t err = 0;
  EXPECT_FALSE(SearchMatches(hard, "(a+)+$", true, true, false, &err));
  EXPECT_EQ(err, kRegExprErrMatchTooComplex);
  err = 0;
  EXPECT_EQ(SearchAndReplace(hard, "(a+)+$", "x", true, true, false, true, &err), hard);
  EXPECT_EQ(err, kRegExprErrMatchTooComplex);
}

}  // namespace
