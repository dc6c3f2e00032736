/*
 * Checks helpers that trim, collapse, pad, search, extract, count, filter, unescape and wrap text
 * held as UTF-8 bytes. Each test compares results with literal expectations, mostly row by row
 * from a table. Several rows turn on the difference between bytes and characters: padding counts
 * characters, while the wrap width counts bytes without cutting a character in two. One wrap test
 * has no fixed results; it splits the wrapped text again and checks each piece and their sum.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"

using namespace std::string_literals;

namespace {

// These samples take two, two, three and four bytes, and the wrap results below depend on those
// lengths.
const std::string kEAcute = "\xC3\xA9";        // é
const std::string kEAcuteUpper = "\xC3\x89";   // É
const std::string kEuro = "\xE2\x82\xAC";      // €
const std::string kEmoji = "\xF0\x9F\x98\x80"; // U+1F600

// Trimming removes bytes up to 32, NUL included. The no-break space (\xC2\xA0) and \x7F lie above
// that and stay.
TEST(KOBBasicText, TrimSides) {
  struct Case {
    std::string text;
    bool left, right;
    std::string expected;
  } cases[] = {
      {" \t a b \r\n", true, true, "a b"},
      {" \t a b \r\n", true, false, "a b \r\n"},
      {" \t a b \r\n", false, true, " \t a b"},
      {" \t a b \r\n", false, false, " \t a b \r\n"},
      {"\0 x\0"s, true, true, "x"},
      {"   ", true, true, ""},
      {"\xC2\xA0x\x7F", true, true, "\xC2\xA0x\x7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSides(c.text, c.left, c.right), c.expected) << c.text;
}

// Only the ends are trimmed, so the dash within "a-b" stays. A blank is not special: it stays
// unless the set holds it.
TEST(KOBBasicText, TrimCharSets) {
  const TByteSet set = ByteSetOf("-_\xFF");
  EXPECT_EQ(TrimCharSet("--_a-b_\xFF", set), "a-b");
  EXPECT_EQ(TrimRightCharSet("--_a-b_\xFF", set), "--_a-b");
  EXPECT_EQ(TrimCharSet("-_-", set), "");
  EXPECT_EQ(TrimRightCharSet("-_-", set), "");
  EXPECT_EQ(TrimCharSet(" a ", set), " a ");
  EXPECT_EQ(TrimCharSet("", set), "");
}

// The rejected '/', ':', '@', 'G', '`' and 'g' are the direct neighbours of the three accepted
// ranges. \xB0 and \xFF are negative where char is signed, which matters if the byte is used as an
// index.
TEST(KOBBasicText, HexDigitValues) {
  const struct {
    char byte;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'/', -1}, {':', -1},
               {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {'\0', -1}, {'\xB0', -1}, {'\xFF', -1}};
  for (const auto& c : cases)
    EXPECT_EQ(HexDigitValue(c.byte), c.value) << static_cast<int>(static_cast<unsigned char>(c.byte));
}

// Only runs of the space character shrink, to one even at the ends; tabs stay as they are.
TEST(KOBBasicText, CollapseSpaces) {
  EXPECT_EQ(CollapseSpaces("a   b "), "a b ");
  EXPECT_EQ(CollapseSpaces("  a\t\t b"), " a\t\t b");
  EXPECT_EQ(CollapseSpaces(""), "");
}

// With all flags on, breaks and blanks at the start are dropped and a run of breaks becomes one
// break of the text's own kind. "a\nb\r\nc" holds CR LF, so its lone LF is written as CR LF too. A
// kind whose flag is off is kept: with only tabs collapsed, two tabs and a space become one tab
// and the space.
TEST(KOBBasicText, CollapseWhitespaceRuns) {
  struct Case {
    std::string text;
    bool breaks, spaces, tabs;
    std::string expected;
  } cases[] = {
      {"  a\r\n\r\n b", true, true, true, "a\r\nb"},
      {"\n\n a \t b\n", true, true, true, "a b\n"},
      {"a \nb", true, true, true, "a \nb"},        // one blank before a break stays
      {"a\r\r\rb\r", true, true, true, "a\rb\r"},  // the text's own break kind
      {"a\nb\r\nc", true, true, true, "a\r\nb\r\nc"},
      {"a\t\t b", true, true, false, "a\t\t b"},
      {"a\t\t b", true, false, true, "a\t b"},
      {"a\n\n  b", false, true, true, "a\n\n b"},
      {"a\n\n  b", false, false, false, "a\n\n  b"},
      {"\r\n\n\r", true, true, true, ""},
      {" \n", true, true, true, "\n"},  // a blank, even dropped, lets the next break through
      {"", true, true, true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CollapseWhitespaceRuns(c.text, c.breaks, c.spaces, c.tabs), c.expected) << c.text;
}

// "äb" is three bytes but two characters, so width 3 adds one dash. A width that is already
// reached, zero or negative adds nothing.
TEST(KOBBasicText, PadLeftCountsCharacters) {
  struct Case {
    std::string text;
    char pad;
    int32_t width;
    std::string expected;
  } cases[] = {
      {"7", '0', 3, "007"},
      {"\xC3\xA4" "b", '-', 3, "-\xC3\xA4" "b"},
      {"1234", '0', 3, "1234"},
      {"", '*', 2, "**"},
      {"x", '0', 0, "x"},
      {"x", '0', -4, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(PadLeft(c.text, c.pad, c.width), c.expected) << c.text;
}

// An empty search text is never found, not even in an empty text.
TEST(KOBBasicText, StrContains) {
  struct Case {
    std::string text, sub;
    bool ignoreCase, expected;
  } cases[] = {
      {"Hello World", "o W", false, true},
      {"Hello World", "o w", false, false},
      {"Hello World", "O W", true, true},
      {"x" + kEAcute + "y", kEAcuteUpper, true, true},
      {"x" + kEAcute + "y", kEAcuteUpper, false, false},
      // Whole characters only: "ss" finds the sharp s, "s" does not take half of it.
      {"stra\xC3\x9F" "e", "SS", true, true},
      {"\xC3\x9F", "s", true, false},
      {"abc", "", false, false},
      {"", "", true, false},
      {"ab", "abc", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrContains(c.text, c.sub, c.ignoreCase), c.expected) << c.text << " / " << c.sub;
}

// A token is the start byte, at least two fill bytes and the end text: "%00num%" counts, "%0num%"
// does not. In "#0##00#" the second '#' drops the first attempt and the third one starts the token
// that is found. With unique set, a repeated token is left out and the order of first finds is
// kept. An empty end text finds nothing.
TEST(KOBBasicText, ExtractPaddedTokens) {
  struct Case {
    std::string text;
    char start, fill;
    std::string end;
    bool unique;
    TStrArray expected;
  } cases[] = {
      {"x%00num%y%0num% %000num% %00num%", '%', '0', "num%", true, {"%00num%", "%000num%"}},
      {"x%00num%y%0num% %000num% %00num%", '%', '0', "num%", false, {"%00num%", "%000num%", "%00num%"}},
      // The '%' that closes the first text starts a token; the next '%' drops it.
      {"%0num%%000num%", '%', '0', "num%", true, {}},
      {"%00num%%000num%", '%', '0', "num%", true, {"%00num%", "%000num%"}},
      // A byte that drops a token is not a new start.
      {"%00nu%00num%", '%', '0', "num%", true, {}},
      {"#000#", '#', '0', "#", true, {"#000#"}},
      {"#0##00#", '#', '0', "#", true, {"#00#"}},
      {"%00", '%', '0', "num%", true, {}},
      {"%0", '%', '0', "x", true, {}},
      {"%00num%", '%', '0', "", true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtractPaddedTokens(c.text, c.start, c.fill, c.end, c.unique), c.expected) << c.text;
}

// Full stops and line breaks end a word as a blank does, and a run of them makes no empty word:
// "a...b" counts 2. Tab and comma do not separate, so "a\tb,c" counts 1.
TEST(KOBBasicText, CountWords) {
  struct Case {
    std::string text;
    int32_t words;
  } cases[] = {
      {"one two", 2}, {"one two.", 2}, {"  ", 0},     {"", 0},         {"Hello world", 2},
      {"a...b", 2},   {"a\tb,c", 1},   {"?!x\r\ny", 2}, {kEAcute + " " + kEAcute, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CountWords(c.text), c.words) << c.text;
}

TEST(KOBBasicText, ExtractFirstNumberAndFilterCharClasses) {
  // The digits come back as text, so leading zeros survive. The run ends at the dash, and the
  // later 1 is not joined to it.
  EXPECT_EQ(ExtractFirstNumber("IMG_0042-1.jpg"), "0042");
  EXPECT_EQ(ExtractFirstNumber("none"), "");
  EXPECT_EQ(ExtractFirstNumber("12"), "12");
  EXPECT_EQ(ExtractFirstNumber("\xD9\xA3" "5"), "5");  // only ASCII digits

  // The flag upperResult selects nothing by itself: with no class chosen the result is empty. The
  // é is dropped even with all three classes on.
  struct Case {
    std::string text;
    bool digits, upper, lower, upperResult;
    std::string expected;
  } cases[] = {
      {"My App-1.2 " + kEAcute, true, true, true, true, "MYAPP12"},
      {"My App-1.2 " + kEAcute, true, true, true, false, "MyApp12"},
      {"My App-1.2", false, true, false, false, "MA"},
      {"My App-1.2", false, false, true, false, "ypp"},
      {"My App-1.2", true, false, false, true, "12"},
      {"My App-1.2", false, false, false, true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FilterCharClasses(c.text, c.digits, c.upper, c.lower, c.upperResult), c.expected) << c.text;
}

// The source doubles each backslash, so the second row's text holds two of them before the n. That
// pair becomes one backslash and the n stays a letter instead of forming a break. Two backslashes
// before another letter, as before x, remain two.
TEST(KOBBasicText, UnescapeLineBreaks) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"a\\nb", "a\nb"},
      {"a\\\\nb", "a\\nb"},
      {"a\\rb\\nc", "a\rb\nc"},
      {"a\\r\\n", "a\r\n"},
      {"x\\\\r\\ry", "x\\r\ry"},
      {"a\\tb\\\\x", "a\\tb\\\\x"},  // other sequences untouched
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeLineBreaks(c.text), c.expected) << c.text;
}

// The width counts bytes, and "|" in the expected text marks each inserted break.
struct WrapCase {
  std::string text;
  int32_t width;
  std::string breaks;
  std::string expected;
};

// A piece ends at the last break byte within the width, or is cut hard if there is none. For "one
// two three" at 7 the first seven bytes are "one two"; the last blank in them follows "one", so
// the piece ends there although "two" would have fitted. A blank at the cut is dropped, while a
// dash or comma stays with the piece before it.
TEST(KOBBasicText, WrapTextAtChars) {
  const WrapCase cases[] = {
      {"ab c", 3, " ", "ab|c"},
      {"abcd", 3, " ", "abc|d"},
      {"a", 3, " ", "a"},
      {"", 3, " ", ""},
      {"ab-cd,ef", 4, "-,", "ab-|cd,|ef"},
      // A break byte at the piece's first position does not end it.
      {" abcdef", 3, " ", "ab|cde|f"},
      {"one two three", 7, " ", "one|two|three"},
      // Widths below 1 leave the text unchanged.
      {"abc def", 0, " ", "abc def"},
      {"abc def", -3, " ", "abc def"},
      // Hard cuts keep multi-byte characters whole.
      {kEAcute + kEAcute + kEAcute, 3, " ", kEAcute + "|" + kEAcute + "|" + kEAcute},
      {"a" + kEuro + "b", 2, " ", "a|" + kEuro + "|b"},
      {kEmoji + kEmoji, 1, " ", kEmoji + "|" + kEmoji},
      {kEuro + "x", 2, " ", kEuro + "|x"},
      // Invalid bytes are one character each.
      {"\xFF\xFE\xFD", 2, " ", "\xFF\xFE|\xFD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WrapTextAtChars(c.text, c.width, ByteSetOf(c.breaks), "|"), c.expected)
        << c.text << " w=" << c.width;
}

TEST(KOBBasicText, WrapTextAtCharsHardCutsNeverSplitCharacters) {
  const std::string text = "a" + kEAcute + kEuro + kEmoji + "bc" + kEmoji + kEAcute + kEuro + "d" + kEmoji;
  for (int32_t width = 1; width <= 12; ++width) {
    // With an empty set there is no break byte, so each cut is a hard one. The text holds no
    // newline, so splitting at "\n" returns exactly the pieces.
    const std::string wrapped = WrapTextAtChars(text, width, TByteSet(), "\n");
    TStrArray pieces;
    Explode(pieces, "\n", wrapped);
    std::string joined;
    for (const auto& p : pieces) {
      EXPECT_TRUE(IsValidUTF8(p)) << "width " << width;
      EXPECT_FALSE(p.empty()) << "width " << width;
      // A piece is over the width only when it is one character wider than it.
      if (p.size() > static_cast<size_t>(width)) {
        EXPECT_EQ(UTF8Length(p), 1u) << "width " << width;
      }
      joined += p;
    }
    // This sum works only because the text has no blanks, which wrapping drops at a cut.
    EXPECT_EQ(joined, text) << "width " << width;
  }
}

// Characters decide whether a line is wrapped, but bytes decide where. Three é fit width 3; with
// an "a" added they are four characters, and the cuts at three bytes give é, é and "éa". In
// "well-known" at 4, the dash begins the second piece and so cannot end it, which leads to the
// hard cut "-kno". Widths below 1 return the lines unchanged.
TEST(KOBBasicText, WordWrapLines) {
  const TByteSet breaks = ByteSetOf(" -");
  struct Case {
    int32_t width;
    TStrArray lines, expected;
  } cases[] = {
      {5, {"abcde", "abc def"}, {"abcde", "abc", "def"}},
      // Characters decide whether a line is too long.
      {3, {kEAcute + kEAcute + kEAcute}, {kEAcute + kEAcute + kEAcute}},
      {3, {kEAcute + kEAcute + kEAcute + "a"}, {kEAcute, kEAcute, kEAcute + "a"}},
      // A line holding CR LF is always wrapped and split.
      {10, {"ab\r\ncd"}, {"ab", "cd"}},
      {4, {"ab-cdef"}, {"ab-", "cdef"}},
      {4, {"well-known"}, {"well", "-kno", "wn"}},
      {0, {"ab cd", ""}, {"ab cd", ""}},
      {-1, {"x"}, {"x"}},
      {5, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WordWrapLines(c.width, breaks, c.lines), c.expected) << c.width;
}

}  // namespace
