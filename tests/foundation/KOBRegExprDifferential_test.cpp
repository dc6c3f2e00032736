// Random expressions and texts: the search shortcuts must never change a
// result, and on the constructs both share, the whole match must be the one
// of the standard library's ECMAScript engine (the same leftmost,
// first-alternative backtracking flavour).
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "tests/foundation/RegExprTestUtil.h"

namespace {

class PatternMaker {
 public:
  explicit PatternMaker(uint32_t seed) : rng_(seed) {}

  // withOwnConstructs: also the constructs the standard engine lacks or
  // reads differently (back references, \A \Z, modifier groups).
  std::string Make(bool withOwnConstructs) {
    own_ = withOwnConstructs;
    groups_ = 0;
    return Alternation(0);
  }
  std::string Subject() {
    static const char kChars[] = "aabbc \n";
    std::string s;
    const int n = Pick(13);
    for (int i = 0; i < n; ++i) s += kChars[Pick(sizeof(kChars) - 1)];
    return s;
  }
  // The same with characters of two and three bytes among them.
  std::string WideSubject() {
    static const char* kChars[] = {"a", "a", "b", "b", "c", " ", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xC3\xA9"};
    std::string s;
    const int n = Pick(13);
    for (int i = 0; i < n; ++i) s += kChars[Pick(sizeof(kChars) / sizeof(kChars[0]))];
    return s;
  }
  // The same with a character beyond U+FFFF (a surrogate pair in UTF-16).
  std::string AstralSubject() {
    static const char* kChars[] = {"a", "a", "b", "b", "c", " ", "\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"};
    std::string s;
    const int n = Pick(13);
    for (int i = 0; i < n; ++i) s += kChars[Pick(sizeof(kChars) / sizeof(kChars[0]))];
    return s;
  }

 private:
  int Pick(int n) { return int(rng_() % uint32_t(n)); }

  std::string Alternation(int depth) {
    std::string s = Sequence(depth);
    while (Pick(4) == 0) s += "|" + Sequence(depth);
    return s;
  }
  std::string Sequence(int depth) {
    std::string s;
    const int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) s += QuantifiedAtom(depth);
    return s;
  }
  std::string QuantifiedAtom(int depth) {
    static const char* kQuant[] = {"", "", "", "*", "+", "?", "*?", "+?", "??", "{1,2}", "{0,2}?", "{2}", "{2,}"};
    return Atom(depth) + kQuant[Pick(sizeof(kQuant) / sizeof(kQuant[0]))];
  }
  std::string Atom(int depth) {
    static const char* kAtoms[] = {"a", "b", "c", "ab", ".", "[ab]", "[^a]", "[a-c]", "\\s", "\\S", "x", " "};
    const int k = Pick(own_ ? 20 : 17);
    if (k < 12) return kAtoms[k];
    if (k < 15 && depth < 3 && groups_ < 14) {
      ++groups_;
      return "(" + Alternation(depth + 1) + ")";
    }
    if (k == 15) return Pick(2) ? "^" : "$";
    if (k == 16) return Pick(2) ? "\\b" : "\\B";
    if (k == 17 && groups_ > 0) return "\\" + std::to_string(1 + Pick(groups_));
    if (k == 18) return Pick(2) ? "\\A" : "\\Z";
    if (k == 19) return Pick(2) ? "(?i)" : "(?-i)";
    return "a";
  }

  std::mt19937 rng_;
  bool own_ = false;
  int groups_ = 0;
};

template <class E>
std::string SearchAll(const typename E::String& pattern, const typename E::String& subject, bool shortcuts,
                const char* mods) {
  RecordingRegExpr<E> e;
  e.UseSearchShortcuts = shortcuts;
  ApplyMods(e, mods);
  e.SetPattern(pattern);
  std::string out = Describe(e, e.Exec(subject));
  // and the following matches, as a replace loop would walk them
  for (int i = 0; i < 3 && e.GroupStart(0) > 0; ++i) out += " / " + Describe(e, e.ExecAgain());
  return out + " [" + JoinCodes(e.codes) + "]";
}

TEST(RegExprDifferential, ShortcutsNeverChangeAResult) {
  PatternMaker maker(12345);
  int compiled = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string pattern = maker.Make(true);
    const char* mods = (i % 3 == 0) ? "m" : (i % 3 == 1) ? "-s" : "i";
    for (int k = 0; k < 4; ++k) {
      const std::string subject = maker.Subject();
      const std::string on = SearchAll<TRegExprA>(pattern, subject, true, mods);
      const std::string off = SearchAll<TRegExprA>(pattern, subject, false, mods);
      ASSERT_EQ(on, off) << "pattern '" << pattern << "' subject '" << subject << "' mods " << mods;
      const std::string won = SearchAll<TRegExprW>(W(pattern), W(subject), true, mods);
      const std::string woff = SearchAll<TRegExprW>(W(pattern), W(subject), false, mods);
      ASSERT_EQ(won, woff) << "pattern '" << pattern << "' subject '" << subject << "' mods " << mods;
      if (on.size() >= 2 && on.compare(on.size() - 2, 2, "[]") == 0) ++compiled;
    }
  }
  EXPECT_GT(compiled, 3000);  // the generator must mostly make valid expressions
}

// Characters in a piece of a subject: UTF-8 sequences, or UTF-16 units with
// a surrogate pair as one.
size_t CharCount(const std::string& s) { return UTF8Length(s); }
size_t CharCount(const std::u16string& s) {
  size_t n = s.size();
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] & 0xFC00) == 0xD800 && (s[i] & 0xFC00) == 0xDC00) --n;
  return n;
}

// Describe with positions counted in characters of the subject.
template <class E>
std::string DescribeInChars(const E& e, bool matched, const typename E::String& subject) {
  if (!matched) return "no";
  const auto at = [&](int32_t pos) { return std::to_string(CharCount(subject.substr(0, size_t(pos - 1))) + 1); };
  const auto len = [&](int32_t pos, int32_t n) {
    return std::to_string(CharCount(subject.substr(size_t(pos - 1), size_t(n))));
  };
  std::string s = at(e.GroupStart(0)) + "+" + len(e.GroupStart(0), e.GroupLength(0));
  for (int g = 1; g < kRegExprSubExprCount; ++g) {
    if (e.GroupStart(g) < 0) continue;
    s += " " + std::to_string(g) + ":" + at(e.GroupStart(g)) + "+" + len(e.GroupStart(g), e.GroupLength(g));
  }
  return s;
}

// On UTF-8 text with WholeUTF8Chars, the 8-bit engine must find what the
// UTF-16 engine finds on the same characters (none of them outside the
// basic plane, none a word or line-break character for either engine).
TEST(RegExprDifferential, WholeUTF8CharactersMatchLikeUTF16Units) {
  PatternMaker maker(4242);
  int compared = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string pattern = maker.Make(true);
    const char* mods = (i % 3 == 0) ? "m" : (i % 3 == 1) ? "-s" : "i";
    for (int k = 0; k < 4; ++k) {
      const std::string subject = maker.WideSubject();
      std::string bytes[2];
      for (const bool shortcuts : {true, false}) {
        RecA e;
        e.WholeUTF8Chars = true;
        e.UseSearchShortcuts = shortcuts;
        ApplyMods(e, mods);
        e.SetPattern(pattern);
        std::string& out = bytes[shortcuts ? 0 : 1];
        out = DescribeInChars(e, e.Exec(subject), subject);
        for (int n = 0; n < 3 && e.GroupStart(0) > 0; ++n) out += " / " + DescribeInChars(e, e.ExecAgain(), subject);
        out += " [" + JoinCodes(e.codes) + "]";
      }
      const std::string units = SearchAll<TRegExprW>(W(pattern), W(subject), true, mods);
      ASSERT_EQ(bytes[0], units) << "pattern '" << pattern << "' subject '" << subject << "' mods " << mods;
      ASSERT_EQ(bytes[1], units) << "pattern '" << pattern << "' subject '" << subject << "' mods " << mods;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 12000);
}

// A character beyond U+FFFF: the UTF-16 engine takes its surrogate pair as
// one character, as the 8-bit engine with WholeUTF8Chars takes its four
// bytes, and neither engine's result depends on the search shortcuts.
TEST(RegExprDifferential, SurrogatePairsMatchLikeWholeUTF8Characters) {
  PatternMaker maker(4343);
  int compared = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string pattern = maker.Make(true);
    const char* mods = (i % 3 == 0) ? "m" : (i % 3 == 1) ? "-s" : "i";
    for (int k = 0; k < 4; ++k) {
      const std::string subject = maker.AstralSubject();
      const std::u16string wide = W(subject);
      std::string results[4];
      for (const bool shortcuts : {true, false}) {
        RecA a;
        a.WholeUTF8Chars = true;
        RecW w;
        a.UseSearchShortcuts = w.UseSearchShortcuts = shortcuts;
        ApplyMods(a, mods);
        ApplyMods(w, mods);
        a.SetPattern(pattern);
        w.SetPattern(W(pattern));
        std::string& byA = results[shortcuts ? 0 : 1];
        std::string& byW = results[shortcuts ? 2 : 3];
        byA = DescribeInChars(a, a.Exec(subject), subject);
        byW = DescribeInChars(w, w.Exec(wide), wide);
        for (int n = 0; n < 3 && a.GroupStart(0) > 0; ++n) byA += " / " + DescribeInChars(a, a.ExecAgain(), subject);
        for (int n = 0; n < 3 && w.GroupStart(0) > 0; ++n) byW += " / " + DescribeInChars(w, w.ExecAgain(), wide);
        byA += " [" + JoinCodes(a.codes) + "]";
        byW += " [" + JoinCodes(w.codes) + "]";
      }
      for (int r = 1; r < 4; ++r)
        ASSERT_EQ(results[0], results[r]) << r << ": pattern '" << pattern << "' subject '" << subject << "' mods "
                                          << mods;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 12000);
}

TEST(RegExprDifferential, WholeMatchAgreesWithTheStandardEngine) {
  PatternMaker maker(777);
  int compared = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string pattern = maker.Make(false);
    std::regex reference;
    try {
      reference = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      const std::string subject = maker.Subject();
      RecA e;
      e.SetModifierFlag(3, false);  // "." without line breaks, as in ECMAScript
      e.SetPattern(pattern);
      const bool found = e.Exec(subject);
      if (!e.codes.empty()) break;  // not accepted here (e.g. a loop over what may be empty)
      std::smatch m;
      const bool refFound = std::regex_search(subject, m, reference);
      const std::string want = refFound ? std::to_string(m.position(0) + 1) + "+" + std::to_string(m.length(0)) : "no";
      const std::string got =
          found ? std::to_string(e.GroupStart(0)) + "+" + std::to_string(e.GroupLength(0)) : "no";
      ASSERT_EQ(got, want) << "pattern '" << pattern << "' subject '" << subject << "'";
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
}

}  // namespace
