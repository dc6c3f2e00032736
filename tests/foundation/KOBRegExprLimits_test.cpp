// What no expression and no input may do: freeze, overflow the stack or
// take memory without bound. Long inputs are sized to run in a few seconds
// under the sanitizers; the 50 MB cases are in bench/bench_regex.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/regex/KOBRegExprStopCheck.h"
#include "tests/foundation/RegExprTestUtil.h"

namespace {

std::string Repeat(const std::string& unit, size_t totalBytes) {
  std::string s;
  s.reserve(totalBytes + unit.size());
  while (s.size() < totalBytes) s += unit;
  return s;
}

bool Recorded(const std::vector<int32_t>& codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST(RegExprLimits, ExponentialBacktrackingStopsWithItsOwnError) {
  const std::string subject = std::string(30, 'a') + "!";
  for (const char* pattern : {"(a+)+$", "(a|aa)+$", "(a*)*b|(a+)+$", "((a+)+)+x"}) {
    for (bool shortcuts : {true, false}) {
      RecA e;
      e.UseSearchShortcuts = shortcuts;
      e.SetPattern(pattern);
      EXPECT_FALSE(e.Exec(subject)) << pattern;
      if (std::string(pattern) == "((a+)+)+x" && shortcuts) {
        EXPECT_TRUE(e.codes.empty());  // the required literal "x" rules the text out at once
        continue;
      }
      if (std::string(pattern) == "(a*)*b|(a+)+$") {
        EXPECT_TRUE(Recorded(e.codes, kRegExprErrOperandCouldBeEmpty));
        continue;
      }
      EXPECT_EQ(JoinCodes(e.codes), "1020") << pattern;
      EXPECT_FALSE(e.Valid());
      EXPECT_EQ(e.ErrorMessage(), "Match Aborted: Too Much Backtracking");
      EXPECT_EQ(e.GroupStart(0), -1);
    }
  }
  RecW w;
  w.Language = 1;
  w.SetPattern(u"(a+)+$");
  EXPECT_FALSE(w.Exec(std::u16string(30, u'a') + u"!"));
  EXPECT_EQ(JoinCodes(w.codes), "1020");
  EXPECT_EQ(w.ErrorMessage(), "Suche abgebrochen: zu viel Backtracking");
}

// A small valid expression whose plain backtracking takes a few million
// steps is within the budget: eighteen "a?" and eighteen "a" on eighteen "a"
// try every one of the 2^18 ways before the one that matches.
TEST(RegExprLimits, DefaultBudgetCarriesAModeratelyBacktrackingMatch) {
  std::string pattern;
  for (int i = 0; i < 18; ++i) pattern += "a?";
  pattern += std::string(18, 'a');
  const std::string subject(18, 'a');
  for (bool shortcuts : {true, false}) {
    RecA e;
    e.UseSearchShortcuts = shortcuts;
    e.SetPattern(pattern);
    EXPECT_EQ(Describe(e, e.Exec(subject)), "1+18");
    EXPECT_TRUE(e.codes.empty()) << JoinCodes(e.codes);
  }
  RecW w;
  w.SetPattern(W(pattern));
  EXPECT_EQ(Describe(w, w.Exec(W(subject))), "1+18");
  EXPECT_TRUE(w.codes.empty()) << JoinCodes(w.codes);
}

TEST(RegExprLimits, LongLoopsOverLongInputsMatchWithoutRecursion) {
  // Each pass of these loops used to cost a few nested calls.
  const std::string text = Repeat("abcd", 1u << 20);  // 1 MB
  struct Case {
    const char* pattern;
    int64_t length;
  };
  const Case cases[] = {
      {"(ab|cd)*", int64_t(text.size())},
      {"(ab|cd)+$", int64_t(text.size())},
      {"(ab|cd)*?$", int64_t(text.size())},
      {"(ab|cd){1,99999999}", int64_t(text.size())},
      {"(?-s).*", int64_t(text.size())},
      {"(?-s)(.)*?$", int64_t(text.size())},
  };
  for (const Case& c : cases) {
    RecA e;
    e.SetPattern(c.pattern);
    ASSERT_TRUE(e.Exec(text)) << c.pattern << " " << JoinCodes(e.codes);
    EXPECT_EQ(e.GroupStart(0), 1) << c.pattern;
    EXPECT_EQ(e.GroupLength(0), c.length) << c.pattern;
    EXPECT_TRUE(e.codes.empty()) << c.pattern;
  }
  RecW w;
  w.SetPattern(u"(ab|cd)*");
  const std::u16string wide(text.begin(), text.begin() + (512u << 10));
  ASSERT_TRUE(w.Exec(wide));
  EXPECT_EQ(w.GroupLength(0), int32_t(wide.size()));
}

TEST(RegExprLimits, BudgetGrowsWithTheSearchedText) {
  const std::string text = Repeat("abcd", 1u << 20);
  // No fixed part at all: the part per character alone carries a search
  // that moves forward through the text.
  RecA forward;
  forward.StepBudgetBase = 0;
  forward.SetPattern("(ab|cd)*x?$");
  EXPECT_TRUE(forward.Exec(text));
  EXPECT_TRUE(forward.codes.empty());

  RecA tight;
  tight.StepBudgetBase = 1000;
  tight.StepBudgetPerChar = 0;
  tight.SetPattern("(ab|cd)*");
  EXPECT_FALSE(tight.Exec(text));
  EXPECT_EQ(JoinCodes(tight.codes), "1020");
  // the object stays usable for the next search
  tight.codes.clear();
  EXPECT_TRUE(tight.Exec("abcd"));
  EXPECT_TRUE(tight.codes.empty());
}

// The budget covers a whole pass over a text: the searches of an ExecAgain
// loop draw on one budget, so searches that each fit cannot add up past it
// (a replace over a file is bounded as one search is); Exec begins a new pass.
TEST(RegExprLimits, OnePassOverATextHasOneBudget) {
  const std::string text = Repeat("ab", 40000);
  // Each match "ab" takes a few steps: more than one per character.
  const auto run = [&](auto& e, const auto& subject, uint64_t perChar) {
    e.StepBudgetBase = 0;
    e.StepBudgetPerChar = perChar;
    size_t n = 0;
    for (bool found = e.Exec(subject); found; found = e.ExecAgain()) ++n;
    return n;
  };
  RecA a;
  a.SetPattern("a(b)");
  const size_t cut = run(a, text, 1);
  EXPECT_GT(cut, 0u);
  EXPECT_LT(cut, 20000u);
  EXPECT_EQ(JoinCodes(a.codes), "1020");
  a.codes.clear();
  EXPECT_EQ(run(a, text, 10), 20000u);
  EXPECT_TRUE(a.codes.empty());
  RecW w;
  w.SetPattern(u"a(b)");
  EXPECT_LT(run(w, W(text), 1), 20000u);
  EXPECT_EQ(JoinCodes(w.codes), "1020");
}

// The stop check of the thread is asked while a search runs and calls it
// off with its own error; the innermost check answers.
TEST(RegExprLimits, StopCheckCallsOffASearch) {
  const std::string text(1u << 20, 'a');
  int outerAsked = 0, asked = 0;
  TRegExprStopCheck outer([&] { return ++outerAsked > 0; });
  {
    TRegExprStopCheck check([&] { return ++asked >= 3; });
    RecA a;
    a.SetPattern("(a|aa)*[^a]");
    EXPECT_FALSE(a.Exec(text));
    EXPECT_EQ(JoinCodes(a.codes), "1022");
    EXPECT_EQ(a.ErrorMessage(), "Search Cancelled");
    EXPECT_EQ(a.GroupStart(0), -1);
    EXPECT_EQ(asked, 3);
    RecW w;
    w.SetPattern(u"(a|aa)*[^a]");
    EXPECT_FALSE(w.Exec(W(text)));
    EXPECT_EQ(JoinCodes(w.codes), "1022");
    EXPECT_GT(asked, 3);
  }
  EXPECT_EQ(outerAsked, 0);
  // A search that asks nothing of the check (far below its steps) runs as
  // ever; after the inner one is gone the outer one answers.
  RecA a;
  a.SetPattern("a+$");
  EXPECT_EQ(Describe(a, a.Exec(text.substr(0, 1000))), "1+1000");
  a.SetPattern("(a|aa)*[^a]");
  EXPECT_FALSE(a.Exec(text));
  EXPECT_EQ(JoinCodes(a.codes), "1022");
  EXPECT_EQ(outerAsked, 1);
}

// A leading repetition over a long run that the rest of the expression
// rejects must not cost the run's length again at every start inside it:
// that work grows with the square of the run and used to use up the budget
// long before the search reached the match behind the run.
TEST(RegExprLimits, LongRunsBeforeTheMatchStayWithinTheBudget) {
  const std::string run(50000, 'a');
  struct Case {
    const char* pattern;
    const char* mods;
    std::string subject;
    const char* expect;
  };
  const Case cases[] = {
      {"[a-z]+[0-9]", "", run + "!b1", "50002+2"},
      {"[a-z]*[0-9]", "", run + "!b1", "50002+2"},
      {"\\w+\\d", "", run + "!b1", "50002+2"},
      {"[a-z]{2,}?[0-9]", "", run + "!bb1", "50002+3"},
      {"a+1", "", run + "!1", "no"},
      {"[ \\t]+$", "m", std::string(50000, ' ') + "x \n", "50002+1"},
      {"[a-z]{1,99}[0-9]", "", std::string(200, 'a') + "1", "102+100"},
      // inside a group at the start, when nothing refers back to a group
      {"(\\w+)\\d", "", run + "!b1", "50002+2 1:50002+1"},
      {"(\\w+)@(\\w+)", "", run + " x@y", "50002+3 1:50002+1 2:50004+1"},
  };
  for (const Case& c : cases) {
    RecA a;
    ApplyMods(a, c.mods);
    a.SetPattern(c.pattern);
    EXPECT_EQ(Describe(a, a.Exec(c.subject)), c.expect) << c.pattern;
    EXPECT_TRUE(a.codes.empty()) << c.pattern << " " << JoinCodes(a.codes);
    RecW w;
    ApplyMods(w, c.mods);
    w.SetPattern(W(c.pattern));
    EXPECT_EQ(Describe(w, w.Exec(W(c.subject))), c.expect) << c.pattern;
    EXPECT_TRUE(w.codes.empty()) << c.pattern << " " << JoinCodes(w.codes);
  }
}

TEST(RegExprLimits, BacktrackStackMemoryIsCapped) {
  const std::string text = Repeat("abcd", 4u << 20);
  RecA e;
  e.MaxBacktrackBytes = 1u << 20;
  e.SetPattern("(ab|cd)*");
  EXPECT_FALSE(e.Exec(text));
  EXPECT_EQ(JoinCodes(e.codes), "1020");
  e.MaxBacktrackBytes = kRegExprMaxBacktrackBytes;
  e.codes.clear();
  EXPECT_TRUE(e.Exec(text));
  EXPECT_EQ(e.GroupLength(0), int32_t(text.size()));
}

TEST(RegExprLimits, EmptyBackReferencesInsideLoopsEndAtOnce) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* expect;
  };
  const Case cases[] = {
      {"(a*)(\\1){99999999}c", "c", "1+1 1:1+0 2:1+0"},
      {"(a*)(\\1){99999999,}?c", "c", "1+1 1:1+0 2:1+0"},
      {"(a*)(b|\\1)*c", "bbc", "1+3 1:1+0 2:3+0"},
      {"(a*)\\1{99999999}c", "c", "1+1 1:1+0"},
      {"(a*)(\\1\\1)+$", "", "1+0 1:1+0 2:1+0"},
      {"(a*)x(\\1)*y", "xzy", "no"},
  };
  for (const Case& c : cases) {
    for (bool shortcuts : {true, false}) {
      RecA e;
      e.UseSearchShortcuts = shortcuts;
      e.StepBudgetBase = 10000;  // far below what 2^31 passes would take
      e.SetPattern(c.pattern);
      EXPECT_EQ(Describe(e, e.Exec(c.subject)), c.expect) << c.pattern;
      EXPECT_TRUE(e.codes.empty()) << c.pattern << " " << JoinCodes(e.codes);
    }
  }
}

TEST(RegExprLimits, WideRangesAndLongExpressions) {
  // A class range over most of the UTF-16 units is one range, not a list.
  RecW w;
  w.SetPattern(u"[\\x{100}-\\x{FFFF}]+");
  std::u16string text(1u << 20, u'\u4E00');
  text += u"a";
  ASSERT_TRUE(w.Exec(text));
  EXPECT_EQ(w.GroupLength(0), int32_t(1u << 20));

  // Expressions with thousands of alternatives or optional atoms compile
  // and search in reasonable time.
  std::string alternatives;
  for (int i = 0; i < 5000; ++i) alternatives += (i ? "|" : "") + std::string("w") + std::to_string(i) + "x";
  RecA alt;
  alt.SetPattern(alternatives);
  EXPECT_EQ(Describe(alt, alt.Exec("..w4999x..")), "3+6");
  std::string optional;
  for (int i = 0; i < 5000; ++i) optional += "a?";
  RecA opt;
  opt.SetPattern(optional + "b");
  EXPECT_EQ(Describe(opt, opt.Exec(std::string(20, 'a') + "b")), "1+21");
  EXPECT_TRUE(alt.codes.empty());
  EXPECT_TRUE(opt.codes.empty());
}

TEST(RegExprLimits, DeeplyNestedGroupsStopAtFourteen) {
  const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
  RecA e;
  e.SetPattern(deep);
  e.Compile();
  EXPECT_EQ(JoinCodes(e.codes), "102");
}

}  // namespace
