// Matching: every construct of the dialect on both engines, each case run
// with the search shortcuts on and off (they must never change a result).
#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/RegExprTestUtil.h"

namespace {

// Null is replaced by expectA before the UTF-16 run, so it may stand in expectW only; a null
// expectA would be made into a std::string, which is undefined.
constexpr const char* kSame = nullptr;   // the UTF-16 engine gives the same result
constexpr const char* kSkip = "skip";    // not run on that engine

// Results are written as 1-based start, plus sign and length, then the same for the groups that
// took part, counted in bytes for the 8-bit engine and in UTF-16 units for the other.
// x(a|ab)(c|bcd)(d*) on "xabcd" gives "1+5 1:2+1 2:3+3 3:6+0": group 3 is empty just past the last
// character. In (a)|b on "b" group 1 took no part, so the result is "1+1".
struct MatchCase {
  const char* pattern;
  const char* subject;
  const char* mods;    // modifier letters switched on, after "-" off
  const char* expectA;
  // \w+ on "a_b" shows why there are two results: the 8-bit engine stops at the underscore with
  // "1+1", the UTF-16 engine takes all three characters with "1+3".
  const char* expectW;
};

// Patterns and subjects are UTF-8; the 8-bit engine runs on their bytes, the
// UTF-16 engine on their UTF-16 form. Defaults: i off, r s g on, m x off.
const MatchCase kCases[] = {
    // literals and literal runs
    {"abc", "xxabcxx", "", "3+3", kSame},
    {"abc", "ab", "", "no", kSame},
    {"a]", "a]", "", "1+2", kSame},
    {"a}", "xa}", "", "2+2", kSame},
    {"abc*", "abccc", "", "1+5", kSame},
    {"abc*", "abd", "", "1+2", kSame},
    {"a{x}", "a{x}", "", "1+4", kSame},
    {"x{2,3}", "xxxx", "", "1+3", kSame},
    {"x{2,3}", "x", "", "no", kSame},
    {"x{2,a}", "x{2,a}", "", "1+6", kSame},
    {"x{2,a}", "xx", "", "no", kSame},
    {"x{,2}", "x{,2}", "", "1+5", kSame},
    {"x{2}", "xxx", "", "1+2", kSame},
    {"x{2,}", "xxxx", "", "1+4", kSame},
    {"x{0}", "x", "", "1+0", kSame},
    {"{2}", "a{2}", "", "2+3", kSame},
    {"ab{2}", "abb", "", "1+3", kSame},
    // escapes
    {"\\.", "a.b", "", "2+1", kSame},
    {"\\\\", "a\\b", "", "2+1", kSame},
    {"\\[\\{\\$\\-\\^", "[{$-^", "", "1+5", kSame},
    {"\\0", "x0", "", "2+1", kSame},
    {"\\t\\n\\r\\f\\a\\e", "\t\n\r\f\a\x1b", "", "1+6", kSame},
    {"\\x41", "zA", "", "2+1", kSame},
    {"\\x{41}\\x4a\\x{4A}", "AJJ", "", "1+3", kSame},
    {"\\x{}", "abc", "", "4+0", kSame},
    {"a\\x00", "ab", "", "no", kSame},
    {"a\\x00", "ba", "", "2+1", kSame},
    {"\\d+", "ab123c", "", "3+3", kSame},
    {"\\D+", "12ab3", "", "3+2", kSame},
    {"\\w+", "a_b", "", "1+1", "1+3"},
    {"\\W", "a_b", "", "2+1", "no"},
    {"\\s+", "a \t\r\n\fb", "", "2+5", kSame},
    {"\\S+", "  ab ", "", "3+2", kSame},
    {"a\\D", "a", "", "no", kSame},
    {"a\\W", "a", "", "no", kSame},
    {"a\\S", "a", "", "no", kSame},
    {"\\bab\\b", "cab ab", "", "5+2", kSame},
    {"\\Bb", "ab b", "", "2+1", kSame},
    {"\\b", "", "", "no", kSame},
    {"\\B", "", "", "1+0", kSame},
    {"\\b", " a", "", "2+0", kSame},
    {"\\Aa", "aa", "", "1+1", kSame},
    {"a\\Z", "aa", "", "2+1", kSame},
    {"\\Aa", "ba", "m", "no", kSame},
    // classes
    {"[abc]+", "xxcab", "", "3+3", kSame},
    {"[^abc]+", "abxyc", "", "3+2", kSame},
    {"[]a]+", "a]b", "", "1+2", kSame},
    {"[^]a]", "]ab", "", "3+1", kSame},
    {"[a-c]+", "dabce", "", "2+3", kSame},
    {"[a-]+", "b-a-", "", "2+3", kSame},
    {"[-a]+", "b-a-", "", "2+3", kSame},
    {"[a\\-z]+", "b-az", "", "2+3", kSame},
    {"[a-\\d]+", "xa-5b", "", "2+3", kSame},
    {"[\\d-z]+", "y5-z", "", "2+3", kSame},
    {"[a-c-e]+", "da-ce", "", "2+4", kSame},
    {"[--/]+", "a-./", "", "2+3", kSame},
    {"[\\x41-\\x43]+", "ABCD", "", "1+3", kSame},
    {"[\\x00-\\x1F]", "a\x01", "", "2+1", kSame},
    {"[\\x00ab]+", "ab", "", "1+2", kSame},
    {"[\\t]", "a\t", "", "2+1", kSame},
    {"[\\b]", "ab", "", "2+1", kSame},
    {"[\\D]", "1D", "", "2+1", kSame},
    {"[\\1]", "a1", "", "2+1", kSame},
    {"[\\w]+", "a_b", "", "1+1", "1+3"},
    {"[\\s]+", "a \tb", "", "2+2", kSame},
    {"[\\d]+", "a12", "", "2+2", kSame},
    {"[\\]]", "a]", "", "2+1", kSame},
    {"[a-c]+", "ABC", "i", "1+3", kSame},
    {"[^a]", "A", "i", "no", kSame},
    {"[^a]", "Ab", "i", "2+1", kSame},
    {"[ ]", "a ", "x", "2+1", kSame},
    {"[^b]", "", "", "no", kSame},
    // dot
    {"a.c", "a\nc", "", "1+3", kSame},
    {"a.c", "a\nc", "-s", "no", kSame},
    {"a.c", "a\rc", "-s", "no", kSame},
    {"a.c", "abc", "-s", "1+3", kSame},
    {"a.c", "a\x0b" "c", "-s", "1+3", "no"},
    {"a.c", "a\f" "c", "-s", "1+3", "no"},
    {"a.b", "a\xE2\x80\xA8" "b", "-s", "no", "no"},
    {"a...b", "a\xE2\x80\xA8" "b", "-s", "1+5", "no"},
    {"(?-s).+", "ab\r\ncd", "", "1+2", kSame},
    {"(?-s).*?c", "ab\ncd", "", "4+1", kSame},
    // anchors
    {"^b", "ab", "", "no", kSame},
    {"^b", "a\nb", "", "no", kSame},
    {"^b", "a\nb", "m", "3+1", kSame},
    {"^b", "a\r\nb", "m", "4+1", kSame},
    {"^b", "a\rb", "m", "3+1", kSame},
    {"^\\n", "\r\n", "m", "no", kSame},
    {"a$", "a\n", "", "no", kSame},
    {"a$", "a\nb", "m", "1+1", kSame},
    {"$", "a\r\nb", "m", "2+0", kSame},
    {"\\r$", "a\r\nb", "m", "no", kSame},
    {"a$", "a", "m", "1+1", kSame},
    {"^b", "a\xE2\x80\xA9" "b", "m", "no", "3+1"},
    {"a$", "a\x0b", "m", "no", "1+1"},
    {"^$", "", "", "1+0", kSame},
    // alternation
    {"a|ab", "ab", "", "1+1", kSame},
    {"ab|a", "ab", "", "1+2", kSame},
    {"a|", "b", "", "1+0", kSame},
    {"|a", "a", "", "1+0", kSame},
    {"()", "x", "", "1+0 1:1+0", kSame},
    {"(a|b|c)d", "xcd", "", "2+2 1:2+1", kSame},
    {"x(a|ab)(c|bcd)(d*)", "xabcd", "", "1+5 1:2+1 2:3+3 3:6+0", kSame},
    {"(foo|bar|baz)+", "xbazbarfoo!", "", "2+9 1:8+3", kSame},
    // groups
    {"(a)(b)", "xab", "", "2+2 1:2+1 2:3+1", kSame},
    {"(a)|b", "b", "", "1+1", kSame},
    {"(a|b)+", "ab", "", "1+2 1:2+1", kSame},
    {"((a)|b)+", "ab", "", "1+2 1:2+1 2:1+1", kSame},
    {"(ab)*", "ababx", "", "1+4 1:3+2", kSame},
    {"(a(b(c)))", "abc", "", "1+3 1:1+3 2:2+2 3:3+1", kSame},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)", "abcdefghijklmn", "", "1+14 1:1+1 2:2+1 3:3+1 4:4+1 5:5+1 6:6+1 7:7+1 8:8+1 9:9+1 10:10+1 11:11+1 12:12+1 13:13+1 14:14+1", kSame},
    {"(a*)b", "b", "", "1+1 1:1+0", kSame},
    {"(?#comment)ab", "ab", "", "1+2", kSame},
    {"(?i)abc", "ABC", "", "1+3", kSame},
    {"(a(?i)b)c", "aBc", "", "1+3 1:1+2", kSame},
    {"(a(?i)b)c", "aBC", "", "no", kSame},
    {"(?i)a(?-i)b", "AB", "", "no", kSame},
    {"(?i)a(?-i)b", "Ab", "", "1+2", kSame},
    {"a(?i)b|c", "C", "", "1+1", kSame},
    {"(?)a", "a", "", "1+1", kSame},
    {"(?IS-M)a.", "A\n", "", "1+2", kSame},
    {"(?-s).", "\n", "", "no", kSame},
    {"(?m)^b", "a\nb", "", "3+1", kSame},
    {"(?-g)a+", "aaa", "", "1+1", kSame},
    {"(?x) a b # comment\n c", "abc", "", "1+3", kSame},
    {"(?x)a\\ b", "a b", "", "1+3", kSame},
    {"(?x)a#c\nb", "ab", "", "1+2", kSame},
    {"ab(?x) c", "abc", "", "1+3", kSame},
    // quantifiers: greedy and lazy
    {"a*", "bbb", "", "1+0", kSame},
    {"a+", "baa", "", "2+2", kSame},
    {"a?", "a", "", "1+1", kSame},
    {"ba?", "b", "", "1+1", kSame},
    {"a*?", "aaa", "", "1+0", kSame},
    {"a+?", "aaa", "", "1+1", kSame},
    {"a??", "a", "", "1+0", kSame},
    {"a??b", "ab", "", "1+2", kSame},
    {"a{2,3}?", "aaaa", "", "1+2", kSame},
    {"a*b", "aaab", "", "1+4", kSame},
    {"a*?b", "aaab", "", "1+4", kSame},
    {"a.*b", "axbyb", "", "1+5", kSame},
    {"a.*?b", "axbyb", "", "1+3", kSame},
    {"a+", "aaa", "-g", "1+1", kSame},
    {"a+?", "aaa", "-g", "1+1", kSame},
    {"a{2,}", "aaaa", "-g", "1+2", kSame},
    {"(ab)+?", "ababab", "", "1+2 1:1+2", kSame},
    {"(ab)+", "ababab", "-g", "1+2 1:1+2", kSame},
    {"(ab){2}", "ababab", "", "1+4 1:3+2", kSame},
    {"(ab){2,}", "ababab", "", "1+6 1:5+2", kSame},
    {"(ab){1,2}?", "ababab", "", "1+2 1:1+2", kSame},
    {"(ab){0}x", "abx", "", "3+1", kSame},
    {"(a|b){2,3}?c", "ababc", "", "2+4 1:4+1", kSame},
    {"(ab)*?c", "ababc", "", "1+5 1:3+2", kSame},
    {"(ab){2,3}c", "abababc", "", "1+7 1:5+2", kSame},
    {"(a+)+b", "aaab", "", "1+4 1:1+3", kSame},
    {"(a?)?", "a", "", "1+1 1:1+1", kSame},
    {"(a?)??b", "ab", "", "1+2 1:1+1", kSame},
    {"(a|b)*?b", "aab", "", "1+3 1:2+1", kSame},
    {"((a){1,2}b){2}", "abaab", "", "1+5 1:3+3 2:4+1", kSame},
    {"((ab)*c)*d", "abcababccd", "", "1+10 1:9+1 2:6+2", kSame},
    // a simple repetition inside a counted loop gives back characters after
    // the loop counted on: the count is put back with them
    {"(a*a){2}b", "aaab", "", "1+4 1:3+1", kSame},
    {"(a*?a){2}b", "aaab", "", "1+4 1:2+2", kSame},
    {"(a+?|b){2,3}?c", "aabc", "", "1+4 1:3+1", kSame},
    {"(a*)*", "x", "", "skip", kSkip},  // does not compile; see the error tests
    // back references
    {"(a)\\1", "aa", "", "1+2 1:1+1", kSame},
    {"(a)\\1", "ab", "", "no", kSame},
    {"(a)\\1", "aA", "i", "1+2 1:1+1", kSame},
    {"(\\w+)\\s+\\1", "say hello hello", "", "5+11 1:5+5", kSame},
    {"\\1(a)", "aa", "", "no", kSame},
    {"(a)|\\1b", "b", "", "no", kSame},
    {"(a)\\12", "aa2", "", "1+3 1:1+1", kSame},
    {"(a)\\1*", "aaaa", "", "1+4 1:1+1", kSame},
    {"(ab)\\1{2}", "ababab", "", "1+6 1:1+2", kSame},
    {"(ab)\\1*?x", "abababx", "", "1+7 1:1+2", kSame},
    {"(a)\\1{2,3}", "aaaaa", "", "1+4 1:1+1", kSame},
    {"(ab)\\1*ab", "ababab", "", "1+6 1:1+2", kSame},
    {"(ab)\\1+?", "ababab", "", "1+4 1:1+2", kSame},
    {"(a)\\1*b", "aab", "", "1+3 1:1+1", kSame},
    {"(a)(b)?\\2", "ab", "", "no", kSame},
    // back references to an empty capture inside loops end instead of spinning
    {"(a*)b\\1+", "b", "", "1+1 1:1+0", kSame},
    {"(a*)b\\1*?c", "bc", "", "1+2 1:1+0", kSame},
    {"(a*)(\\1)*c", "c", "", "1+1 1:1+0 2:1+0", kSame},
    {"(a*)(\\1)+c", "c", "", "1+1 1:1+0 2:1+0", kSame},
    {"(a*)(\\1){2,5}c", "c", "", "1+1 1:1+0 2:1+0", kSame},
    {"(a*)(\\1){3}?c", "c", "", "1+1 1:1+0 2:1+0", kSame},
    {"(a*)(x|\\1)*c", "xxc", "", "1+3 1:1+0 2:3+0", kSame},
    {"(a*)b(\\1|x)+c", "bxc", "", "1+3 1:1+0 2:3+0", kSame},
    {"(\\x00)*", "ab", "", "1+0", kSame},
    {"a(\\x00)+", "ba", "", "2+1 1:3+0", kSame},
    // case folding is ASCII-only in both engines
    {"abc", "AbC", "i", "1+3", kSame},
    {"[a-z]+", "Stra\xC3\x9F" "e", "i", "1+4", kSame},
    {"\xC3\xA4", "\xC3\x84", "i", "no", "no"},
    {"\\xE4", "\xE4", "", "1+1", "skip"},
    {"\\xC4", "\xE4", "i", "no", "skip"},
    {"[\\xC0-\\xDF]", "\xE0", "i", "no", "skip"},
    {"\\x{C4}", "\xC3\x84", "", "no", "1+1"},
    {"\\x{C4}", "\xC3\xA4", "i", "no", "no"},
    // modifier r: the Cyrillic ranges also take yo
    {"[\\xE0-\\xFF]+", "\xB8\xE6", "", "1+2", kSkip},
    {"[\\xE0-\\xFF]+", "\xB8\xE6", "-r", "2+1", kSkip},
    {"[\\xC0-\\xDF]+", "\xA8\xC6", "", "1+2", kSkip},
    {"[\\xE0-\\xDF]+", "\xA8\xB8\xC0\xFF", "", "1+4", kSkip},
    {"[\xD0\xB0-\xD1\x8F]+", "\xD1\x91\xD0\xB6", "", "skip", "1+2"},
    {"[\xD0\xB0-\xD1\x8F]+", "\xD1\x91\xD0\xB6", "-r", "skip", "2+1"},
    {"[\xD0\x90-\xD0\xAF]+", "\xD0\x81\xD0\x96", "", "skip", "1+2"},
    {"[\xD0\xB0-\xD0\xAF]+", "\xD0\x81\xD1\x91\xD0\x96\xD1\x8F", "", "skip", "1+4"},
    // the UTF-16 engine: word class, line breaks, wide escapes and ranges
    {"\\w+", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F_x", "", "skip", "1+6"},
    {"\\x{0100}", "x\xC4\x80", "", "skip", "2+1"},
    {"[\\x{100}-\\x{FFFF}]+", "a\xC4\x80\xEF\xBF\xBD" "b", "", "skip", "2+2"},
    {"[^\\x{100}-\\x{FFFF}]+", "\xC4\x80" "ab", "", "skip", "2+2"},
    // the 8-bit engine runs on the bytes of UTF-8 text
    {".", "\xC3\xA9", "", "1+1", "1+1"},
    {"[^a]+", "\xC3\xA9" "a", "", "1+2", "1+1"},
    {"\\W+", "\xC3\xA9" "a", "", "1+2", "1+1"},
    {"c", "\xC3\xA4" "bc", "", "4+1", "3+1"},
};

// Runs one row on one engine type with the search shortcuts on, then off, and holds both passes to
// the same string, so a shortcut that skips a valid start fails in its own pass, which the message
// names. The caller converts the texts, because E::String differs between the engines.
template <class E>
void RunCase(const MatchCase& c, const typename E::String& pattern, const typename E::String& subject,
             const char* expect) {
  for (bool shortcuts : {true, false}) {
    // A new object for each pass, so that no compiled expression, setting or group position from
    // the first pass can help the second.
    E e;
    e.UseSearchShortcuts = shortcuts;
    ApplyMods(e, c.mods);
    e.SetPattern(pattern);
    const bool found = e.Exec(subject);
    EXPECT_EQ(Describe(e, found), expect)
        << "pattern '" << c.pattern << "' subject '" << c.subject << "' mods '" << c.mods
        << "' shortcuts " << shortcuts << (sizeof(typename E::Char) == 1 ? " (8-bit)" : " (UTF-16)");
    // A search can also return false because of an error, and a row that expects "no" would then
    // pass for the wrong reason.
    EXPECT_TRUE(e.Valid()) << c.pattern << " " << e.ErrorMessage();
  }
}

// A row leads to at most four searches: two engines, each with shortcuts on and off. Some rows fit
// one engine only: the byte \xE4 alone is not UTF-8 and has no UTF-16 form, while
// [\x{100}-\x{FFFF}] names units that no byte can hold.
TEST(RegExprMatch, ConstructTable) {
  for (const MatchCase& c : kCases) {
    if (std::string(c.expectA) != "skip") RunCase<TRegExprA>(c, c.pattern, c.subject, c.expectA);
    // The fallback has to come before the skip test, which builds a std::string. It also means
    // that a row with "skip" and kSame runs on neither engine.
    const char* w = c.expectW ? c.expectW : c.expectA;
    if (std::string(w) != "skip") RunCase<TRegExprW>(c, W(c.pattern), W(c.subject), w);
  }
}

// The UTF-16 engine: ".", classes and class escapes take a surrogate pair
// whole and test its code point; repetitions count, give back and extend by
// whole characters. "\U0001F600" (two units) is written 😀 below.
TEST(RegExprMatch, SurrogatePairsAreWholeCharacters) {
  // One 😀 counts as two units. In (.+?)(.)$ on three of them the lazy group first holds units 1-2,
  // the dot takes 3-4 and $ fails; the group then grows by a whole character to 1-4 and the dot
  // takes 5-6, giving "1+6 1:1+4 2:5+2". The literal \x{D83D} is the exception: it takes the first
  // half of a pair and leaves the second to the dot behind it.
  const MatchCase cases[] = {
      {".", "😀", "", kSkip, "1+2"},
      {"(?-s).", "😀", "", kSkip, "1+2"},
      {"[^a]", "a😀", "", kSkip, "2+2"},
      {"[^a]", "😀", "i", kSkip, "1+2"},
      {"\\W", "😀", "", kSkip, "1+2"},
      {"\\S+", "😀😀 x", "", kSkip, "1+4"},
      {"\\D\\s", "😀 ", "", kSkip, "1+3"},
      {"\\w", "😀", "", kSkip, "no"},
      {".+?", "😀😀", "", kSkip, "1+2"},
      {"(.+?)(.)$", "😀😀😀", "", kSkip, "1+6 1:1+4 2:5+2"},
      {"(.*)x", "😀😀x", "", kSkip, "1+5 1:1+4"},
      {"(.*)x", "😀x😀", "", kSkip, "1+3 1:1+2"},
      {"(.*)(.)", "a😀", "", kSkip, "1+3 1:1+1 2:2+2"},
      {"(.*?)x", "😀😀x", "", kSkip, "1+5 1:1+4"},
      {".{1,2}", "😀😀😀", "", kSkip, "1+4"},
      {"(.{2})", "😀a😀", "", kSkip, "1+3 1:1+3"},
      {"[^x]+x", "😀😀😀", "", kSkip, "no"},
      {"[^x]+x", "😀😀x", "", kSkip, "1+5"},
      {"(.)\\1|.", "😀😀", "", kSkip, "1+4 1:1+2"},
      {"a.b", "a😀b", "", kSkip, "1+4"},
      {"a(.|x)b", "a😀b", "", kSkip, "1+4 1:2+2"},
      // a class written with characters beyond U+FFFF holds their code points
      {"[😀]", "a😀", "", kSkip, "2+2"},
      {"[😀]", "😁", "", kSkip, "no"},
      {"[😀-🙏]+", "😀🙂x", "", kSkip, "1+4"},
      {"[^😀]", "😀a", "", kSkip, "3+1"},
      {"[\\😀]", "😀", "i", kSkip, "1+2"},
      {"[a-\\😀]+", "z😀", "", kSkip, "1+3"},
      // classes of surrogate units no longer take a half of a pair
      {"[\\x{D800}-\\x{DFFF}]", "😀", "", kSkip, "no"},
      {"[^\\x{D800}-\\x{DBFF}]", "😀", "", kSkip, "1+2"},
      // a literal still matches unit by unit
      {"\\x{D83D}.", "😀", "", kSkip, "1+2"},
      {"\\x{DE00}", "😀", "", kSkip, "no"},
      {"b|\\x{DE00}", "😀b", "", kSkip, "3+1"},
      {"😀|b", "a😀b", "", kSkip, "2+2"},
  };
  // expectA is not read here, so the kSkip in these rows only fills the field.
  for (const MatchCase& c : cases) RunCase<TRegExprW>(c, W(c.pattern), W(c.subject), c.expectW);
}

// No search starts between the two halves of a pair, from whatever offset it
// begins, so no match or group starts or ends there.
TEST(RegExprMatch, NoSearchStartsInsideASurrogatePair) {
  // Eight units: a is 1, b is 4, and the pairs lie at 2-3, 5-6 and 7-8. The positions where
  // nothing may start or end are therefore 3, 6 and 8.
  const std::u16string subject = W("a😀b😀😀");
  // True when the unit at pos is the second half of a pair. The mask 0xFC00 keeps the six high
  // bits, which tell first halves (D800 to DBFF) from second halves (DC00 to DFFF): 😀 is D83D DE00
  // and gives D800 and DC00. Position 1 has no unit before it and position 9 is the end of the
  // text; the bounds checks answer false for both and must stay ahead of the indexing.
  const auto insidePair = [&](int32_t pos) {  // pos 1-based
    const size_t i = size_t(pos - 1);
    return i > 0 && i < subject.size() && (subject[i - 1] & 0xFC00) == 0xD800 && (subject[i] & 0xFC00) == 0xDC00;
  };
  // Expressions that can match nothing, such as x* and b|(x*), succeed wherever a search starts,
  // so they show a start at 3, 6 or 8 at once. The others would take a lone second half as a
  // character.
  for (const char* pattern : {".", "[^a]", "\\W", ".+?", "(.*)", "x*", "b|(x*)", "(.)\\1"}) {
    for (bool shortcuts : {true, false}) {
      TRegExprW w;
      w.UseSearchShortcuts = shortcuts;
      w.SetPattern(W(pattern));
      w.SetSubject(subject);
      // Goes one past the last unit, to 9, where only an empty match is possible.
      for (int32_t offset = 1; offset <= int32_t(subject.size()) + 1; ++offset) {
        const std::string where = std::string(pattern) + " from " + std::to_string(offset);
        // Finding nothing is allowed: (.)\1 matches the equal characters at 5-8 and has no match
        // from offset 6 on. Only the place of a match is checked, not that there is one.
        if (!w.ExecFrom(offset)) continue;
        // An offset inside a pair must be moved forward, not back to the start of the pair: a
        // search from 3 may report 4 but not 2.
        EXPECT_GE(w.GroupStart(0), offset) << where;
        // Group 0 is the whole match. A negative start means that a group took no part, as when
        // b|(x*) matched through its b.
        for (int g = 0; g < 2; ++g) {
          if (w.GroupStart(g) < 0) continue;
          EXPECT_FALSE(insidePair(w.GroupStart(g))) << where << " group " << g;
          // Start plus length is the position after the last unit, so this catches a match that
          // stops after the first half of a pair, such as 2+1.
          EXPECT_FALSE(insidePair(w.GroupStart(g) + w.GroupLength(g))) << where << " group " << g;
        }
      }
    }
  }
}

TEST(RegExprMatch, InputEndsAtItsFirstNul) {
  // The length is given because a string built from the bare literal would stop at the NUL and
  // "cd" would never reach the engine.
  const std::string subject("ab\0cd", 5);
  TRegExprA a;
  a.SetPattern("c");
  EXPECT_FALSE(a.Exec(subject));
  a.SetPattern("b$");
  EXPECT_EQ(Describe(a, a.Exec(subject)), "2+1");
  TRegExprW w;
  w.SetPattern(u"b\\Z");
  EXPECT_EQ(Describe(w, w.Exec(std::u16string(u"ab\0cd", 5))), "2+1");
  // The text is k times a, a NUL, then b. The b must stay out of reach, and a*$ must take exactly
  // the k letters and accept the NUL as the end.
  for (size_t k = 0; k < 10; ++k) {  // every alignment of the NUL
    std::u16string wide(k, u'a');
    wide += u'\0';
    wide += u"b";
    w.SetPattern(u"b");
    EXPECT_FALSE(w.Exec(wide)) << k;
    w.SetPattern(u"a*$");
    // -1 stands for no match, so that at k = 0 a failed search is not mistaken for the expected
    // empty match of length 0.
    EXPECT_EQ(w.Exec(wide) ? w.GroupLength(0) : -1, int32_t(k)) << k;
  }
  // and the expression ends at its first NUL
  a.SetPattern(std::string("a\0z", 3));
  // If the NUL or the z counted as part of the expression, "xa" could not match, as nothing
  // follows its a.
  EXPECT_EQ(Describe(a, a.Exec("xa")), "2+1");
}

// Units that merely share a byte with the wanted one must not be taken for it.
TEST(RegExprMatch, WideLiteralScanChecksWholeUnits) {
  for (bool shortcuts : {true, false}) {
    TRegExprW w;
    w.UseSearchShortcuts = shortcuts;
    w.SetPattern(u"A");
    // 4141, 4100 and 0141 each contain a byte 41 like A, which is 0041, but only the fourth unit
    // is equal to it as a whole.
    EXPECT_EQ(Describe(w, w.Exec(u"\u4141\u4100\u0141A")), "4+1");
    w.SetPattern(u"\\x{4141}");
    EXPECT_EQ(Describe(w, w.Exec(u"AA\u0041\u4141")), "4+1");
    w.SetPattern(u"\\x{4100}b");
    // 0041 and 4100 hold the same two bytes in opposite order, so position 1 must be passed over.
    EXPECT_EQ(Describe(w, w.Exec(u"\u0041\u4100b")), "2+2");
  }
}

TEST(RegExprMatch, ChangedSettingsApplyAtTheNextSearch) {
  TRegExprW w;
  w.SetPattern(u"\\w+");
  EXPECT_EQ(Describe(w, w.Exec(u"x-y")), "1+1");
  // Changed without another SetPattern, so the expression already in use has to follow. With the
  // hyphen in the word class \w+ takes all of "x-y", where before it stopped after the x.
  w.WordClass = u"xy-";
  EXPECT_EQ(Describe(w, w.Exec(u"x-y")), "1+3");

  TRegExprA a;
  a.SetPattern("(?m)^b");
  EXPECT_EQ(Describe(a, a.Exec("a;b")), "no");
  a.LineBreakChars = ";";
  EXPECT_EQ(Describe(a, a.Exec("a;b")), "3+1");

  // without line-break characters the paired separator alone ends lines
  TRegExprA p;
  p.LineBreakChars = "";
  p.SetPattern("(?m)a$");
  // The single \n has lost its effect, but \r\n is held in a setting of its own and still ends the
  // line in the next check.
  EXPECT_EQ(Describe(p, p.Exec("a\nb")), "no");
  EXPECT_EQ(Describe(p, p.Exec("a\r\nb")), "1+1");
  // With both settings empty nothing inside the text ends a line, and a$ could match only at the
  // very end.
  p.SetLinePairedSeparator("");
  EXPECT_EQ(Describe(p, p.Exec("a\r\nb")), "no");
  p.SetLinePairedSeparator(";:");
  p.SetPattern("(?m)^b|(?-s)x.");
  // The new line begins after both characters of the separator, so b is found at 4. A lone ; in
  // the next check starts no line.
  EXPECT_EQ(Describe(p, p.Exec("a;:b")), "4+1");
  EXPECT_EQ(Describe(p, p.Exec("a;b")), "no");
  // Without s the dot refuses the ; because it opens the full separator. In the next check b
  // follows, the ; is an ordinary character and the dot takes it.
  EXPECT_EQ(Describe(p, p.Exec("x;:")), "no");
  EXPECT_EQ(Describe(p, p.Exec("x;b")), "1+2");
}

// Maps ä and Ä to each other, which the engine's own ASCII folding does not do, and passes other
// characters on so that ordinary letters keep folding.
char16_t UmlautSwap(char16_t c) {
  if (c == u'\u00E4') return u'\u00C4';
  if (c == u'\u00C4') return u'\u00E4';
  return TRegExprW::DefaultCaseSwap(c);
}

// Tries the handler in a literal, a class and a back reference. In the last, group 1 captures ä
// and \1 must accept Ä, giving "1+2 1:1+1".
TEST(RegExprMatch, CaseSwapHandlerIsUsed) {
  for (bool shortcuts : {true, false}) {
    TRegExprW w;
    w.UseSearchShortcuts = shortcuts;
    w.CaseSwap = &UmlautSwap;
    w.SetModifierFlag(1, true);
    w.SetPattern(W("x|\xC3\xA4"));
    EXPECT_EQ(Describe(w, w.Exec(W("-\xC3\x84"))), "2+1");
    w.SetPattern(W("[\xC3\xA4]+"));
    EXPECT_EQ(Describe(w, w.Exec(W("-\xC3\x84\xC3\xA4"))), "2+2");
    w.SetPattern(W("(\xC3\xA4)\\1"));
    EXPECT_EQ(Describe(w, w.Exec(W("\xC3\xA4\xC3\x84"))), "1+2 1:1+1");
  }
}

}  // namespace
