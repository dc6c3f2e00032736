// The object's operations: positioned and repeated searches, the match
// table, modifiers, separators, defaults and counted-loop limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/RegExprTestUtil.h"

namespace {

// Gathers the matches of a subject in order, Exec for the first and ExecAgain for the rest, each
// as "start+length" with starts counted from 1. The loop ends only when a search fails, so it
// relies on ExecAgain moving on after an empty match; one that stayed in place would keep it
// running forever.
template <class E>
std::vector<std::string> AllMatches(E& e, const typename E::String& subject) {
  std::vector<std::string> out;
  bool found = e.Exec(subject);
  while (found) {
    out.push_back(Describe(e, true));
    found = e.ExecAgain();
  }
  return out;
}

TEST(RegExprApi, ExecAgainStepsOverEmptyMatches) {
  TRegExprA a;
  a.SetPattern("a*");
  // Three characters give four empty matches: one before each b and one at position 4, length + 1.
  EXPECT_EQ(AllMatches(a, "bbb"), (std::vector<std::string>{"1+0", "2+0", "3+0", "4+0"}));
  EXPECT_TRUE(a.Valid());  // the last search just found nothing

  a.SetPattern("\\d+");
  EXPECT_EQ(AllMatches(a, "a1b22"), (std::vector<std::string>{"2+1", "4+2"}));

  // a whole UTF-8 sequence / surrogate pair at a time
  a.SetPattern("x*");
  // The first character fills bytes 1 and 2, so the next empty match is at 3; a match at 2 would
  // split the sequence.
  EXPECT_EQ(AllMatches(a, "\xC3\xA9" "a"), (std::vector<std::string>{"1+0", "3+0", "4+0"}));
  TRegExprW w;
  w.SetPattern(u"x*");
  EXPECT_EQ(AllMatches(w, u"\U0001F600a"), (std::vector<std::string>{"1+0", "3+0", "4+0"}));

  TRegExprA m;
  m.SetPattern("(?m)$");
  // The pair \r\n is one separator: "$" matches before it at 2 and at the end of the text at 5,
  // but not at 3 between its two characters.
  EXPECT_EQ(AllMatches(m, "a\r\nb"), (std::vector<std::string>{"2+0", "5+0"}));
  m.SetPattern("(?m)^");
  // The last \n is character 5, so an empty line starts after it at 6, the end of the text.
  EXPECT_EQ(AllMatches(m, "a\r\nb\n"), (std::vector<std::string>{"1+0", "4+0", "6+0"}));
}

TEST(RegExprApi, ExecFromAndAnchors) {
  TRegExprA e;
  e.SetPattern("^b");
  e.SetSubject("ab");
  // "^" stays tied to the start of the text; starting at offset 2 does not make that a start.
  EXPECT_FALSE(e.ExecFrom(2));
  EXPECT_TRUE(e.Valid());
  e.SetPattern("b");
  EXPECT_TRUE(e.ExecFrom(2));
  EXPECT_FALSE(e.ExecFrom(3));
  e.SetPattern("x*");
  EXPECT_TRUE(e.ExecFrom(3));  // length + 1: the empty match at the end
  EXPECT_EQ(Describe(e, true), "3+0");
  // Length + 1 is the last usable offset. One beyond it gives no match, even for a pattern that
  // can be empty, and the object stays valid.
  EXPECT_FALSE(e.ExecFrom(4));
  EXPECT_TRUE(e.Valid());
  e.SetPattern("\\bb");
  EXPECT_FALSE(e.ExecFrom(2));  // the text before the offset still counts
}

TEST(RegExprApi, MatchTable) {
  TRegExprA e;
  EXPECT_EQ(e.GroupStart(0), -1);  // no input yet
  e.SetPattern("(a)|b");
  EXPECT_TRUE(e.Exec("b"));
  // The match went through the second alternative, so group 1 took no part and reports -1, not an
  // empty match.
  EXPECT_EQ(e.GroupStart(1), -1);
  EXPECT_EQ(e.GroupLength(1), -1);
  EXPECT_EQ(e.GroupStart(15), -1);
  EXPECT_EQ(e.GroupStart(-1), -1);
  EXPECT_EQ(e.GroupLength(15), -1);
  EXPECT_EQ(e.GroupStart(0), 1);
  EXPECT_EQ(e.GroupLength(0), 1);
  // Setting the same text again is enough.
  e.SetSubject("b");  // clears the table
  EXPECT_EQ(e.GroupStart(0), -1);
  e.SetPattern("x");
  EXPECT_TRUE(e.Exec("xx"));
  EXPECT_FALSE(e.ExecFrom(3));  // a failed search clears it too
  EXPECT_EQ(e.GroupStart(0), -1);
}

TEST(RegExprApi, ModifierChangesRecompile) {
  TRegExprA e;
  e.SetPattern("abc");
  EXPECT_FALSE(e.Exec("ABC"));
  // Index 1 is the i modifier and index 3 below is s. The pattern is not set again, so the next
  // Exec has to notice the change by itself.
  e.SetModifierFlag(1, true);
  EXPECT_TRUE(e.Exec("ABC"));
  EXPECT_TRUE(e.GetModifierFlag(1));
  e.SetModifierFlag(1, false);
  EXPECT_FALSE(e.Exec("ABC"));
  e.SetPattern("a.c");
  e.SetModifierFlag(3, false);
  EXPECT_FALSE(e.Exec("a\nc"));
  EXPECT_EQ(e.ModifierBits(), kRegExprModifierR | kRegExprModifierG);
}

TEST(RegExprApi, ModifierLettersToBits) {
  struct Case {
    const char* letters;
    RegExprModifierBits before;
    bool ok;
    RegExprModifierBits after;
  };
  // A minus makes the letters after it clear bits, and a second minus does not switch back:
  // "m-r-x" sets m, then clears both r and x.
  const Case cases[] = {
      {"", 5, true, 5},
      {"i", 0, true, kRegExprModifierI},
      {"IsX", 0, true, kRegExprModifierI | kRegExprModifierS | kRegExprModifierX},
      {"i-s", kRegExprModifierS, true, kRegExprModifierI},
      {"-ig", 63, true, 63 & ~(kRegExprModifierI | kRegExprModifierG)},
      {"m-r-x", kRegExprModifierR | kRegExprModifierX, true, kRegExprModifierM},
      {"iq", 0, false, kRegExprModifierI},  // bits changed before the bad letter stay
      {":", 0, false, 0},
  };
  for (const Case& c : cases) {
    // The call changes the bits in place, so each run starts from a fresh copy.
    RegExprModifierBits bits = c.before;
    EXPECT_EQ(TRegExprA::ModifierLettersToBits(c.letters, bits), c.ok) << c.letters;
    EXPECT_EQ(bits, c.after) << c.letters;
    bits = c.before;
    EXPECT_EQ(TRegExprW::ModifierLettersToBits(W(c.letters), bits), c.ok) << c.letters;
    EXPECT_EQ(bits, c.after) << c.letters;
  }
}

TEST(RegExprApi, DefaultsAreCopiedIntoNewObjects) {
  TRegExprA before;
  EXPECT_EQ(before.WordClass.size(), 62u);
  EXPECT_EQ(before.SpaceClass, " \t\n\r\f");
  EXPECT_EQ(before.LineBreakChars, "\r\n");
  EXPECT_EQ(before.LinePairedSeparator(), "\r\n");
  EXPECT_EQ(before.Language, 0);
  EXPECT_EQ(before.ErrorMessage(), "");
  EXPECT_EQ(before.ErrorPos(), 0);
  EXPECT_EQ(before.ModifierBits(), kRegExprModifierR | kRegExprModifierS | kRegExprModifierG);
  TRegExprW wide;
  EXPECT_EQ(wide.WordClass.size(), 70u);
  EXPECT_EQ(wide.LineBreakChars, u"\r\n\u000B\u000C\u2028\u2029\u0085");

  // The defaults are shared by all objects of this type, so they are put back right after the
  // construction; left changed, they would reach objects made later, in other tests too.
  TRegExprA::Defaults().ModifierI = true;
  TRegExprA::Defaults().WordClass = "ab";
  TRegExprA after;
  TRegExprA::Defaults().ModifierI = false;
  TRegExprA::Defaults().WordClass = RegExprTraitsA::DefaultWordClass();
  EXPECT_TRUE(after.GetModifierFlag(1));
  EXPECT_EQ(after.WordClass, "ab");
  EXPECT_FALSE(before.GetModifierFlag(1));
  after.SetPattern("\\w+");
  // With a and b as the only word characters, "cabd" matches at 2 for two characters. The object
  // uses its own copy, as the shared default is already restored.
  EXPECT_EQ(Describe(after, after.Exec("cabd")), "2+2");
}

TEST(RegExprApi, DefaultCaseSwapIsAsciiOnly) {
  EXPECT_EQ(TRegExprA::DefaultCaseSwap('a'), 'A');
  EXPECT_EQ(TRegExprA::DefaultCaseSwap('Z'), 'z');
  EXPECT_EQ(TRegExprA::DefaultCaseSwap('1'), '1');
  EXPECT_EQ(TRegExprA::DefaultCaseSwap('\xE4'), '\xE4');
  EXPECT_EQ(TRegExprA::DefaultCaseSwap('\xC4'), '\xC4');
  EXPECT_EQ(TRegExprW::DefaultCaseSwap(u'q'), u'Q');
  // This letter and the Cyrillic one below have upper-case forms in Unicode, yet come back
  // unchanged.
  EXPECT_EQ(TRegExprW::DefaultCaseSwap(u'\u00E4'), u'\u00E4');
  EXPECT_EQ(TRegExprW::DefaultCaseSwap(u'\u0430'), u'\u0430');
}

TEST(RegExprApi, LinePairedSeparator) {
  TRegExprA e;
  e.SetLinePairedSeparator("");
  EXPECT_EQ(e.LinePairedSeparator(), "");
  e.SetLinePairedSeparator("ab");
  EXPECT_EQ(e.LinePairedSeparator(), "ab");
  EXPECT_TRUE(e.Valid());
  // Two equal characters are refused: the former pair stays and the object reports an error.
  e.SetLinePairedSeparator("aa");
  EXPECT_EQ(e.LinePairedSeparator(), "ab");
  EXPECT_FALSE(e.Valid());
}

// Eleven groups, each a counted loop ("{1,2}"), nested around "a".
std::string NestedLoops(int depth) {
  // Depth 2 gives "((a){1,2}){1,2}". All groups open before the "a", so the innermost loop is
  // reached with every outer one still active.
  std::string p(size_t(depth), '(');
  p += "a";
  for (int i = 0; i < depth; ++i) p += "){1,2}";
  return p;
}

TEST(RegExprApi, AtMostTenActiveCountedLoops) {
  for (bool shortcuts : {true, false}) {
    RecA ten;
    ten.UseSearchShortcuts = shortcuts;
    ten.SetPattern(NestedLoops(10));
    EXPECT_TRUE(ten.Exec("a"));
    EXPECT_TRUE(ten.codes.empty());

    RecA eleven;
    eleven.UseSearchShortcuts = shortcuts;
    eleven.SetPattern(NestedLoops(11));
    eleven.Compile();
    EXPECT_TRUE(eleven.codes.empty());  // compiles
    EXPECT_FALSE(eleven.Exec("a"));
    // Without this check the loop below would pass on an empty list without testing anything.
    ASSERT_FALSE(eleven.codes.empty());
    for (int32_t c : eleven.codes) EXPECT_EQ(c, kRegExprErrLoopStackFull);

    // an inactive loop does not count: ten in a row after one another
    RecW row;
    row.UseSearchShortcuts = shortcuts;
    std::u16string p;
    for (int i = 0; i < 12; ++i) p += u"(a){1,2}";
    row.SetPattern(p + u"b");
    // Twelve loops share twelve a's and each needs at least one, so each ends up with exactly one:
    // group 12 starts at 12, and the b makes the length 13.
    EXPECT_TRUE(row.Exec(std::u16string(12, u'a') + u"b"));
    EXPECT_EQ(row.GroupLength(0), 13);
    EXPECT_EQ(row.GroupStart(12), 12);
    EXPECT_TRUE(row.codes.empty());
  }
}

TEST(RegExprApi, OtherSearchesGoOnAfterARunTimeErrorOnOnePath) {
  // The deep alternative fails with 1014; the plain one still matches.
  RecA e;
  e.SetPattern(NestedLoops(11) + "|a");
  EXPECT_EQ(Describe(e, e.Exec("a")), "1+1");
  // A successful search can therefore still have reported an error on the way.
  EXPECT_FALSE(e.codes.empty());
}

}  // namespace
