// Transliteration: the built-in tables against a checked-in dump, the three
// ways of running rules, word positions, inversion, case variants, rule
// scripts and their files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/regex/KOBRegExprErrors.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/transliteration/KOBTransliterations.h"

namespace {

// Drives the transliteration engine from table to text. Tables come from GetTransliteration, from
// the small Table builder or from a parsed script or file, and Transliterate then runs their
// rules, with the result compared to literal strings or to PlainTransliterate, a slow reference.
// CodePoints and Dump turn a built-in table into plain hex lines, so that a difference from the
// golden text can be read whatever script the rules are in. The tests share no state. Where a call
// should replace or keep a table, the test first puts a rule into it to make the difference
// visible.
std::string CodePoints(const std::string& AText) {
  if (AText.empty()) return "-";
  std::string out;
  size_t i = 0;
  while (i < AText.size()) {
    const unsigned char b = static_cast<unsigned char>(AText[i]);
    // The lead byte alone gives the sequence length; the bytes are not validated. For C3 A9, n is
    // 2, the lead leaves 3, and (3 << 6) | 0x29 gives E9, printed as 00E9.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // The second condition keeps a sequence cut off at the end of the text from reading past it; i
    // += n then ends the outer loop.
    for (size_t k = 1; k < n && i + k < AText.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(AText[i + k]) & 0x3F);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", cp);
    out += buf;
    i += n;
  }
  return out;
}

std::string Dump(int32_t AId) {
  // Dumped in the forward direction, so Reversed depends only on the sign of the id.
  const TTransliteration t = GetTransliteration(AId, false);
  std::string out = "table " + std::to_string(AId) + " direction " + std::to_string(t.Direction) + " case " +
                    std::to_string(t.CaseMode) + " positions " + std::to_string(t.HasPositionRules ? 1 : 0) +
                    " steps " + std::to_string(t.StepCount) + " reversed " + std::to_string(t.Reversed ? 1 : 0) +
                    " rules " + std::to_string(t.Rules.size()) + "\n";
  int n = 0;
  for (const TTransliterationRule& r : t.Rules)
    out += std::to_string(++n) + ": " + CodePoints(r.FromText) + " > " + CodePoints(r.ToText) + " step " +
           std::to_string(r.Step) + " position " + std::to_string(r.Position) + "\n";
  return out;
}

// The included file supplies the string literal that initializes this pointer, so it must hold
// nothing but literals.
const char* const kGolden =
#include "tests/textengine/KOBTransliterationsGolden.inc"
    ;

TEST(TransliterationTables, EveryBuiltInTableMatchesTheDump) {
  // The order must be that of the golden text, because the comparison below walks through it by
  // offset.
  const int32_t ids[] = {9,   100, 101, 102, 843, 9985, 9984, 259, 233, 11940, 15919, 36020, 36021,
                         200, 201, 202, 203, 210, 220,  230,  240, 250, 260,   270,   280,   281};
  std::string dump;
  for (int32_t id : ids) dump += Dump(id);
  // Compared table by table, so that a failure names the table.
  const std::string golden = kGolden;
  size_t at = 0;
  for (int32_t id : ids) {
    const std::string one = Dump(id);
    SCOPED_TRACE(id);
    // The offset advances by the length of the actual dump. A table whose dump changes length
    // therefore shifts the tables after it, and they fail too: the first failure is the one to
    // look at.
    EXPECT_EQ(golden.substr(at, one.size()), one);
    at += one.size();
  }
  // Catches what the loop cannot see, such as golden text left over after the last table.
  EXPECT_EQ(dump, golden);
}

TEST(TransliterationTables, SchemesTurnWordsAsDocumented) {
  struct Case {
    int32_t id;
    bool reverse;
    std::string in, out;
  };
  // A negative id and reverse = true each invert the table, and together they cancel out: 36020
  // with reverse reads romanized text just as -36020 does, while -36020 with reverse is the
  // forward table again. Ids 0 and 12345 have no table and leave the text alone.
  const Case cases[] = {
      {9, false, "Щука", "Ŝuka"},
      {9, false, "Җ", "\u017D\u0326"},  // a letter listed twice gives its first form
      {100, false, "Ель", "Jel"},
      {100, false, "поезд", "pojesd"},
      {100, false, "лето", "leto"},
      {101, false, "Ель", "Yel"},
      {101, false, "щётка", "shchotka"},
      {843, false, "\u03B1\u03C5\u03C4\u03CC", "autó"},
      {36020, false, "きょうと", "kyōto"},
      {-36020, false, "kyōto", "きょうと"},
      {36020, true, "kyōto", "きょうと"},
      {-36020, true, "きょうと", "kyōto"},
      {280, false, "kyōto", "くいouと"},  // once in array order: ō is no kana yet
      {36021, false, "ジャ", "zya"},
      {36021, false, "ヂャ", "dya"},
      {210, false, "Bb", "Ββ"},
      {11940, false, "\u0E01\u0E48\u0E32", "kā"},  // the tone mark is deleted
      {259, false, "\u05D0\u05DD", "ʾm"},         // a final letter at the word's end
      {259, false, "\u05DD\u05D0", "\u05DDʾ"},    // inside a word it stays
      {0, false, "Щука", "Щука"},
      {12345, true, "Щука", "Щука"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.in);
    EXPECT_EQ(Transliterate(c.in, GetTransliteration(c.id, c.reverse), false, false, false, false), c.out);
  }
  // An unknown id gives an empty table, but its sign still sets Reversed.
  EXPECT_TRUE(GetTransliteration(-12345, false).Reversed);
  EXPECT_TRUE(GetTransliteration(-12345, false).Rules.empty());
  EXPECT_FALSE(GetTransliteration(12345, false).Reversed);
  // INT32_MIN has no positive counterpart in 32 bits, so a plain negation of the id would
  // overflow.
  EXPECT_TRUE(GetTransliteration(INT32_MIN, false).Rules.empty());
  EXPECT_TRUE(GetTransliteration(9, true).Reversed);
  EXPECT_FALSE(GetTransliteration(-9, true).Reversed);
  EXPECT_EQ(GetTransliteration(-9, true).Rules[0].FromText, "А");
}

// Every rule applied plainly, one full replacement after the other; the
// reference for tables without position rules.
std::string PlainTransliterate(std::string AText, const TTransliteration& ATable) {
  const auto apply = [&](const TTransliterationRule& r) {
    // An empty search text is found at every place without moving on, so the loop below would
    // never end.
    if (r.FromText.empty()) return;
    std::string out;
    size_t at = 0;
    // The search goes on behind the hit in the old text, so a rule does not see its own output:
    // "e" to "ee" turns "e" into "ee" and stops.
    for (size_t hit; (hit = AText.find(r.FromText, at)) != std::string::npos; at = hit + r.FromText.size())
      out.append(AText, at, hit - at).append(r.ToText);
    AText = out.append(AText, at, std::string::npos);
  };
  if (!ATable.Reversed) {
    for (const auto& r : ATable.Rules) apply(r);
  } else {
    // An inverted table runs by step number, and by array order only within a step. Rules whose
    // step lies outside 1 to StepCount do not run.
    for (int32_t step = 1; step <= ATable.StepCount; ++step)
      for (const auto& r : ATable.Rules)
        if (r.Step == step) apply(r);
  }
  return AText;
}

// Rules that find nothing are skipped without a search; the result must be
// that of running every rule, forward and inverted, on a text that holds
// every rule's text.
TEST(TransliterationTables, SkippingAbsentRulesChangesNothing) {
  // Only tables without position rules belong in this list, since the plain reference ignores
  // Position; the assertion below enforces it.
  for (int32_t id : {9, 102, 843, 9985, 9984, 11940, 15919, 36020, 36021, 200, 201, 210, 220, 240, 250, 270, 280,
                     281}) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::to_string(id) + (reverse ? " reversed" : ""));
      const TTransliteration t = GetTransliteration(id, reverse);
      ASSERT_FALSE(t.HasPositionRules);
      std::string text;
      // Puts each source text next to its own result, before a blank and before an "x", so that
      // rules also meet the output of earlier ones and matches across the seams.
      for (const auto& r : t.Rules) text += r.FromText + r.ToText + " " + r.FromText + "x";
      TTransliteration plain = t;
      plain.CaseMode = 0;  // the case pre-pass is not what is compared
      EXPECT_EQ(Transliterate(text, plain, false, false, false, false), PlainTransliterate(text, plain));
    }
  }
}

TTransliteration Table(std::vector<TTransliterationRule> ARules, bool APositions = false, int32_t ASteps = 1) {
  TTransliteration t;
  // The third argument is the number of rules created in advance. It is zero here, so the rules
  // added next start at index 0.
  InitTransliteration(0, 0, 0, APositions, ASteps, t);
  for (const auto& r : ARules) AddTransliterationRule(t, r.FromText, r.ToText, r.Step, r.Position);
  return t;
}

TEST(Transliterate, WordStartAndWordEndBoundaries) {
  const TTransliteration start = Table({{"x", "S", 1, tpWordStart}}, true);
  const TTransliteration end = Table({{"x", "E", 1, tpWordEnd}}, true);
  struct Case {
    std::string in, atStart, atEnd;
  };
  // Blank, tab, line feed, the ends of the text and ( ) . ? ! ; : bound a word; hyphen, comma and
  // double quote do not. In -x,x"x no x starts a word, and only the last one ends one, at the end
  // of the text.
  const Case cases[] = {
      {"x", "S", "E"},
      {"x x\tx\nx", "S S\tS\nS", "E E\tE\nE"},
      {"(x).x?x!x;x:x", "(S).S?S!S;S:S", "(E).E?E!E;E:E"},
      {"-x,x\"x", "-x,x\"x", "-x,x\"E"},
      {"x-x,x\"", "S-x,x\"", "x-x,x\""},
      {"axa", "axa", "axa"},
      {"xa ax", "Sa ax", "xa aE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Transliterate(c.in, start, false, false, false, false), c.atStart);
    EXPECT_EQ(Transliterate(c.in, end, false, false, false, false), c.atEnd);
  }
  // No rules: the added blanks are removed again.
  EXPECT_EQ(Transliterate("ab", Table({}, true), false, false, false, false), "ab");
  EXPECT_EQ(Transliterate("", Table({}, true), false, false, false, false), "");
  // Position 0 runs in both sweeps, position 2 only in the first.
  EXPECT_EQ(Transliterate("ab", Table({{"b", "c", 1, 2}, {"a", "b", 1, 0}}, true), false, false, false, false), "bc");
  // The first sweep turns "ab" into "ac" and then "bc"; the second finds the new b and gives "cc".
  // With position 2 on the first rule, as above, that second replacement does not happen.
  EXPECT_EQ(Transliterate("ab", Table({{"b", "c", 1, 0}, {"a", "b", 1, 0}}, true), false, false, false, false), "cc");
}

TEST(Transliterate, StepsRunOnlyInReversedTables) {
  // The steps run against the array order on purpose, so the two ways of running differ. In array
  // order "a" goes through b and c to d.
  TTransliteration t = Table({{"a", "b", 2, 0}, {"b", "c", 1, 0}, {"c", "d", 0, 0}});
  // Not reversed: array order, steps ignored (step 0 runs too).
  EXPECT_EQ(Transliterate("a", t, false, false, false, false), "d");
  t.Reversed = true;
  t.StepCount = 2;
  // Step 1 (b > c) first, then step 2 (a > b); step 0 never runs.
  EXPECT_EQ(Transliterate("ab", t, false, false, false, false), "bc");
  // With a step count of zero no step is in range, so even the rules with valid steps do nothing.
  t.StepCount = 0;
  EXPECT_EQ(Transliterate("ab", t, false, false, false, false), "ab");
  // A huge step count runs only the steps the rules hold.
  t.StepCount = 2000000000;
  // Added directly to the vector, with a step equal to the count. Counting through every step
  // number up to it would take two billion passes.
  t.Rules.push_back({"x", "y", 2000000000, 0});
  EXPECT_EQ(Transliterate("abx", t, false, false, false, false), "bcy");
}

TEST(Transliterate, CaseModesDiacriticsAndVariants) {
  TTransliteration t = Table({{"sh", "ш", 1, 0}});
  // Mode 1 lowers the whole text before the rules run, so "SH" meets the rule for "sh", and
  // letters that no rule touches come out lowered as well.
  t.CaseMode = 1;
  EXPECT_EQ(Transliterate("SH ÄB", t, false, false, false, false), "ш äb");
  // Mode 2 raises the text first; the rule for "sh" then finds nothing, and "SH" is what remains.
  t.CaseMode = 2;
  EXPECT_EQ(Transliterate("sh", t, false, false, false, false), "SH");
  t.CaseMode = 0;
  // The fourth argument adds upper-case forms of the rules for this call. Only the all-capital
  // form is added, so the mixed "Sh" stays.
  EXPECT_EQ(Transliterate("SH Sh", t, false, true, false, false), "Ш Sh");
  // The fifth argument spells out the umlaut as "Ae" and leaves é alone; the sixth, below, reduces
  // both letters to their base letter.
  EXPECT_EQ(Transliterate("Äb é", t, false, false, true, false), "Aeb é");
  EXPECT_EQ(Transliterate("Ä é", t, false, false, false, true), "A e");

  const TTransliteration both = AddTransliterationCaseVariants(t, true, true);
  ASSERT_EQ(both.Rules.size(), 2u);
  EXPECT_EQ(both.Rules[1].FromText, "SH");
  EXPECT_EQ(both.Rules[1].ToText, "Ш");
  const TTransliteration upperTo = AddTransliterationCaseVariants(Table({{"ш", "sh", 3, 1}}), false, true);
  ASSERT_EQ(upperTo.Rules.size(), 2u);
  EXPECT_EQ(upperTo.Rules[1].ToText, "SH");
  // A variant must keep the step and position of its source rule, or it would run at another time
  // or place.
  EXPECT_EQ(upperTo.Rules[1].Step, 3);
  EXPECT_EQ(upperTo.Rules[1].Position, 1);
  // Caseless texts and forms already present add nothing.
  EXPECT_EQ(AddTransliterationCaseVariants(Table({{"1", "x", 1, 0}, {"ก", "k", 1, 0}}), true, true).Rules.size(), 2u);
  // A variant counts as present when its "from" text is, even if the "to" text differs: "A"
  // already leads to "Y", so no second rule for "A" is added.
  EXPECT_EQ(AddTransliterationCaseVariants(Table({{"a", "x", 1, 0}, {"A", "Y", 1, 0}}), true, true).Rules.size(), 2u);
  // Both source rules whose lower-case forms coincide add one.
  EXPECT_EQ(AddTransliterationCaseVariants(Table({{"AB", "x", 1, 0}, {"Ab", "y", 1, 0}}), true, false).Rules.size(), 4u);
}

TEST(Transliterate, InvertingTwiceGivesTheTableBack) {
  TTransliteration t = GetTransliteration(36020, false);
  const TTransliteration original = t;
  InvertTransliteration(t);
  EXPECT_TRUE(t.Reversed);
  EXPECT_EQ(t.Rules[0].FromText, "kyo");
  // Inverting swaps the texts but keeps the step, which now decides when the rule runs: this one
  // waits for steps 1 and 2.
  EXPECT_EQ(t.Rules[0].Step, 3);
  InvertTransliteration(t);
  EXPECT_FALSE(t.Reversed);
  ASSERT_EQ(t.Rules.size(), original.Rules.size());
  for (size_t i = 0; i < t.Rules.size(); ++i) {
    EXPECT_EQ(t.Rules[i].FromText, original.Rules[i].FromText);
    EXPECT_EQ(t.Rules[i].ToText, original.Rules[i].ToText);
  }
  TTransliteration init;
  InitTransliteration(1, 2, 3, true, 4, init);
  EXPECT_EQ(init.Rules.size(), 3u);
  EXPECT_EQ(init.Rules[2].Step, 1);
  // The return value is the index of the new rule, here 3 behind the three created in advance.
  EXPECT_EQ(AddTransliterationRule(init, "a", "b", 1, 0), 3);
}

TEST(Transliterate, StoppedWordSearchFailsAndKeepsTheText) {
  const TTransliteration t = Table({{"a", "b", 1, 0}, {"(x+)+y", "z", 1, tpWordStart}}, true);
  // Thirty x without a y can be split among the nested repeats in 2^29 ways, so a backtracking
  // search has to give up. The rule for "a" comes earlier in the table, yet the result still holds
  // "a": a failed run returns the input, not a half-converted text.
  const std::string text = "a " + std::string(30, 'x');
  int32_t error = 0;
  EXPECT_EQ(Transliterate(text, t, false, false, false, false, &error), text);
  EXPECT_EQ(error, kRegExprErrMatchTooComplex);
}

// Rules whose word-start "from" text is malformed UTF-8 find nothing (they
// matched the empty text at every place and doubled the sample per rule);
// rules that really double the text stop at the growth bound with an error
// and the text as it was.
TEST(Transliterate, GrowthIsBoundedAndFailsWithAnError) {
  const std::string sample = "The quick brown.";
  std::string malformed;
  for (int i = 0; i < 10; ++i) malformed += "\xF1\x8F x\xF1 b\n";
  TTransliteration t;
  ParseTransliterationRules(malformed, false, t);
  // Starts at -1 to show that a successful run writes 0 instead of leaving the variable alone.
  int32_t error = -1;
  EXPECT_EQ(Transliterate(sample, t, false, false, false, false, &error), sample);
  EXPECT_EQ(error, 0);

  struct Case {
    const char* name;
    // In a word-start rule the group written in the rule is $2, because group 1 is not the rule's
    // own; in a word-end rule it is $1.
    std::string rule;  // one line of the script, repeated
  } cases[] = {
      {"literal", "e ee"},
      {"word start", "(\\S+) $2$2 b"},
      {"word end", "(\\S+) $1$1 e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script;
    // Forty doublings would turn the single "e" of the sample into 2^40 letters, far too many to
    // hold in memory, so the bound has to stop the run on the way.
    for (int i = 0; i < 40; ++i) script += c.rule + "\n";
    ParseTransliterationRules(script, false, t);
    error = 0;
    EXPECT_EQ(Transliterate(sample, t, false, false, false, false, &error), sample);
    EXPECT_EQ(error, kTransliterationErrTooLong);
    // Within the bound the same rules run.
    ParseTransliterationRules(c.rule + "\n" + c.rule, false, t);
    error = -1;
    // Two rounds stay small: the literal rule makes four "e" out of one, and the 16 bytes grow to
    // 19.
    const std::string twice = Transliterate(sample, t, false, false, false, false, &error);
    EXPECT_EQ(error, 0);
    EXPECT_GT(twice.size(), sample.size());
  }
}

TEST(TransliterationScripts, LinesTokensAndDirectives) {
  struct Case {
    const char* name;
    std::string script;
    bool invert;
    std::vector<TTransliterationRule> rules;
    int32_t direction, caseMode, steps;
    bool positions;
  };
  // Each single blank separates tokens, so two in a row make an empty one. A line with one token
  // is a directive or is ignored, which is why a blank inside or after a directive makes it a
  // rule. Position letters count only in lower case: "xmB" gives 2 from its m, and "BME" gives 0.
  // StepCount is the highest step used, 3 for steps 3, 1, 1 and 4 for -2, 4.
  const Case cases[] = {
      {"plain rules", "a b\r\nc d", false, {{"a", "b", 1, 0}, {"c", "d", 1, 0}}, 0, 0, 1, false},
      {"directive with a blank is a rule", "#STEP 2", false, {{"#STEP", "2", 1, 0}}, 0, 0, 1, false},
      {"lower-case directives are ignored", "#step2\n#rtl\n#case_up", false, {}, 0, 0, 1, false},
      {"two blanks: empty to, word start", "from  b", false, {{"from", "", 1, 1}}, 0, 0, 1, true},
      {"trailing blank: empty third token", "a b ", false, {{"a", "b", 1, 0}}, 0, 0, 1, false},
      {"directive with a trailing blank is a rule", "#RTL ", false, {{"#RTL", "", 1, 0}}, 0, 0, 1, false},
      {"last position letter wins", "a b be\nc d xmB\ne f BME", false,
       {{"a", "b", 1, 3}, {"c", "d", 1, 2}, {"e", "f", 1, 0}}, 0, 0, 1, true},
      {"four tokens ignore the rest", "a b c e", false, {{"a", "b", 1, 0}}, 0, 0, 1, false},
      {"steps", "#STEP3\na b\n#STEP1\nc d\n#STEPx\n#STEP\ne f", false,
       {{"a", "b", 3, 0}, {"c", "d", 1, 0}, {"e", "f", 1, 0}}, 0, 0, 3, false},
      {"signed step", "#STEP-2\na b\n#STEP+4\nc d", false, {{"a", "b", -2, 0}, {"c", "d", 4, 0}}, 0, 0, 4, false},
      {"directives anywhere, later wins", "a b\n#RTL\n#CASE_UP\n#CASE_LOW\n#LTR\n#RTL", false, {{"a", "b", 1, 0}}, 1,
       1, 1, false},
      {"case both", "#CASE_UP\n#CASE_BOTH", false, {}, 0, 0, 1, false},
      {"inverted", "a b\n#STEP2\nc d", true, {{"b", "a", 1, 0}, {"d", "c", 2, 0}}, 0, 0, 2, false},
      {"single tokens are ignored", "word\n\n", false, {}, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTransliteration t;
    // Parsing must replace the table; a rule left over from before would show in the count below.
    AddTransliterationRule(t, "stale", "x", 1, 0);
    ParseTransliterationRules(c.script, c.invert, t);
    ASSERT_EQ(t.Rules.size(), c.rules.size());
    for (size_t i = 0; i < c.rules.size(); ++i) {
      EXPECT_EQ(t.Rules[i].FromText, c.rules[i].FromText);
      EXPECT_EQ(t.Rules[i].ToText, c.rules[i].ToText);
      EXPECT_EQ(t.Rules[i].Step, c.rules[i].Step);
      EXPECT_EQ(t.Rules[i].Position, c.rules[i].Position);
    }
    EXPECT_EQ(t.Direction, c.direction);
    EXPECT_EQ(t.CaseMode, c.caseMode);
    EXPECT_EQ(t.StepCount, c.steps);
    EXPECT_EQ(t.HasPositionRules, c.positions);
    EXPECT_EQ(t.Reversed, c.invert);
  }
}

TEST(TransliterationScripts, FilesMissingOddOrUnreadable) {
  TempDir dir;
  TTransliteration t;
  const std::string bom = "\xEF\xBB\xBF";
  ASSERT_TRUE(LoadTransliterationFromFile(dir.File("r.txt", bom + "ä b\r\n#STEP2\r\nc d"), true, t));
  ASSERT_EQ(t.Rules.size(), 2u);
  // Inversion makes the first "from" text the "to" text, so a byte order mark not removed on
  // loading would show up here in front of the ä.
  EXPECT_EQ(t.Rules[0].ToText, "ä");
  EXPECT_TRUE(t.Reversed);
  EXPECT_EQ(Transliterate("bd", t, false, false, false, false), "äc");

  // A missing file, a folder and an empty name all load successfully as an empty table, and the
  // wish to invert is still recorded in Reversed.
  for (const std::string& odd : {dir / "missing.txt", dir.Folder("folder"), std::string()}) {
    SCOPED_TRACE(odd);
    AddTransliterationRule(t, "x", "y", 1, 0);
    EXPECT_TRUE(LoadTransliterationFromFile(odd, true, t));
    EXPECT_TRUE(t.Rules.empty());
    EXPECT_TRUE(t.Reversed);
  }
  // A FIFO would block a reader that opened it: it counts as missing.
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(LoadTransliterationFromFile(fifo, false, t));
  EXPECT_TRUE(t.Rules.empty());

  const std::string big = dir.File("big.txt", "a b");
  // Extends the file to one byte over the limit without writing the content out.
  std::filesystem::resize_file(big, static_cast<uintmax_t>(kMaxTextFileLoadSize) + 1);
  AddTransliterationRule(t, "x", "y", 1, 0);
  // Unlike a missing file, one that is too large is a failure, and the caller keeps the table it
  // had.
  EXPECT_FALSE(LoadTransliterationFromFile(big, false, t));
  EXPECT_EQ(t.Rules.size(), 1u);  // unchanged
}

// A table named through another user's link is not read: nothing behind
// the link is opened, and the table stays as it was.
TEST(TransliterationScripts, ATableBehindAnotherUsersLinkIsNotRead) {
  TForeignLinkTree tree(1);
  if (!tree.Given) GTEST_SKIP() << "only root can give a link to another user";
  tree.dir.File("target/rules.txt", "a b");
  TTransliteration t;
  AddTransliterationRule(t, "x", "y", 1, 0);
  // Set up after the rule file has been written, so that the count covers the load alone.
  TSystemOpens opens(tree.dir / "target");
  EXPECT_FALSE(LoadTransliterationFromFile(tree.dir / "share/L/rules.txt", false, t));
  // The refusal has to come before the file is opened; a false result alone would not prove that.
  EXPECT_EQ(opens.Count(), 0);
  EXPECT_EQ(t.Rules.size(), 1u);
}

}  // namespace
