#include "foundation/platform/UTF8Utils.h"

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"

// UTF8SeqLen takes what a lead byte announces as far as it goes;
// UTF8CharOrByteLen takes only well-formed sequences whole.
TEST(UTF8Utils, SequenceLengths) {
  struct Case { std::string text; size_t pos; size_t len; size_t charLen; } cases[] = {
      {"a", 0, 1, 1},
      {"\xC3\xA9", 0, 2, 2},
      {"\xE2\x82\xAC", 0, 3, 3},
      {"\xF0\x9F\x98\x80", 0, 4, 4},
      {"\xE2\x82", 0, 2, 1},        // truncated: counts only as far as it goes
      {"\xE2" "a", 0, 1, 1},
      {"\x80", 0, 1, 1},            // lone continuation byte
      {"\xFF\x80", 0, 1, 1},
      {"\xC0\x80", 0, 2, 1},        // overlong
      {"\xED\xA0\x80", 0, 3, 1},    // an encoded surrogate
      {"ab", 2, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8SeqLen(c.text, c.pos), c.len) << c.text;
    EXPECT_EQ(UTF8CharOrByteLen(c.text, c.pos), c.charLen) << c.text;
  }
}

TEST(UTF8Utils, ToUTF16ReplacesEachMalformedSequenceByOneQuestionMark) {
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xE2\x82" "x", u"?x"},          // truncated sequence
      {"\x80\x80", u"??"},              // lone continuation bytes
      {"\xC0\xAF", u"?"},               // overlong
      {"\xED\xA0\x80", u"?"},           // encoded surrogate
      {"\xF4\x90\x80\x80", u"?"},       // above U+10FFFF
      {"\xEF\xBF\xBE\xEF\xBF\xBF", u"??"},  // U+FFFE, U+FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8ToUTF16(c.in), c.out) << c.in;
}

TEST(UTF8Utils, ToUTF8DropsUnpairedSurrogates) {
  EXPECT_EQ(UTF16ToUTF8(u"a\xD800" u"b"), "ab");
  EXPECT_EQ(UTF16ToUTF8(u"\xDC00" u"x\xD83D"), "x");
  EXPECT_EQ(UTF16ToUTF8(u"\U0001F600\u00E9"), "\xF0\x9F\x98\x80\xC3\xA9");
}

// Outside bytes become valid text: one U+FFFD per maximal invalid subpart,
// valid sequences and ASCII kept as they are.
TEST(UTF8Utils, ValidUTF8ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case { std::string in, out; } cases[] = {
      {"", ""},
      {"Ab\xC3\xA9\xEF\xBF\xBF", "Ab\xC3\xA9\xEF\xBF\xBF"},  // valid, U+FFFF included, stays
      {"Ab\xC3", "Ab" + r},                     // truncated at the end
      {"\xC3" "A", r + "A"},
      {"\xF0\x9F\x98" "A", r + "A"},           // a truncated 4-byte form is one subpart
      {"\xE0\x80\x80", r + r + r},             // overlong: E0 allows no 80 after it
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},             // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},     // above U+10FFFF
      {"\xF5\x80", r + r},
      {"\x80\xBF", r + r},                      // lone continuation bytes each
      {"\xFF\xC3\xA9\xFE", r + "\xC3\xA9" + r},
  };
  for (const auto& c : cases) {
    const std::string got = ValidUTF8(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_TRUE(IsValidUTF8(got)) << c.in;
  }
}

TEST(UTF8Utils, LengthAndPositions) {
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";
  EXPECT_EQ(UTF8Length(s), 4u);
  EXPECT_EQ(UTF8CharToBytePos(s, 2), 3u);
  EXPECT_EQ(UTF8CharToBytePos(s, 9), s.size());
  size_t len;
  EXPECT_EQ(UTF8DecodeAt(s, 3, len), U'\U0001F600');
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(UTF8Encode(0x20AC), "\xE2\x82\xAC");
}

TEST(TestHelpers, TempDirMakesAndRemovesFixtures) {
  std::string path;
  {
    TempDir dir;
    path = dir.File("sub/a.txt", Bytes({0xEF, 0xBB, 0xBF, 'x'}));
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBFx");
  }
  EXPECT_EQ(ReadBytes(path), "");
}
