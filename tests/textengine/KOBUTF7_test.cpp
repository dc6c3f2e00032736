#include "textengine/textfiles/KOBUTF7.h"

#include <random>

#include <gtest/gtest.h>

namespace {

std::string Show(std::u16string_view s) {
  std::string r;
  for (char16_t u : s) r += (u >= 0x20 && u < 0x7F) ? std::string(1, static_cast<char>(u)) : "<" + std::to_string(u) + ">";
  return r;
}

}  // namespace

TEST(UTF7, Encoding) {
  struct Case { std::u16string in; std::string out; } cases[] = {
      {u"", ""},
      {u"Hi", "Hi"},
      {u"a+b", "a+-b"},
      {u"+", "+-"},
      {u"\u00E4", "+AOQ-"},          // closed at the end, for a text appended later
      {u"\u00E4b", "+AOQ-b"},        // '-' before a letter
      {u"\u00E4.", "+AOQ."},         // not before other direct punctuation
      {u"\u00E4-", "+AOQ--"},
      {u"\u00E4\n", "+AOQ\n"},       // nor before a space character
      {u"\u00E4!", "+AOQ!"},         // optional direct characters are written directly
      {u"\u00E4/", "+AOQ-/"},
      {u"\u00E4\u00E4\u00E4.", "+AOQA5ADk."},  // run ends on a digit border: no fill bits
      {u"A~B", "A+AH4-B"},
      {u"a\\b", "a+AFw-b"},
      {u"\U0001F600", "+2D3eAA-"},   // one run for the surrogate pair
      {std::u16string(1, u'\0'), "+AAA-"},
      {u"\uFEFFa", "+/v8-a"},        // a leading mark is ordinary text here
      {u"!\"#$%&*;<=>@[]^_`{|}", "!\"#$%&*;<=>@[]^_`{|}"},
      {u"\t\r\n 'x(),-./:?", "\t\r\n 'x(),-./:?"},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF16ToUTF7(c.in), c.out) << Show(c.in);
}

TEST(UTF7, EncodingLoopOptions) {
  struct Case { std::u16string in; bool optionalDirect, alwaysClose; std::string out; } cases[] = {
      {u"!", false, false, "+ACE-"},
      {u"!", false, true, "+ACE-"},
      {u"!", true, true, "!"},
      {u"\u00E4.", true, true, "+AOQ-."},
      {u"a!b", false, false, "a+ACE-b"},
      {u"", true, true, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    UTF7EncodeUnits(c.in, out, c.optionalDirect, c.alwaysClose);
    EXPECT_EQ(out, c.out) << Show(c.in) << " " << c.optionalDirect << c.alwaysClose;
  }
}

TEST(UTF7, Decoding) {
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"", u""},
      {"Hi", u"Hi"},
      {"+-", u"+"},
      {"+-+-", u"++"},
      {"+--", u"+-"},
      {"a+-b", u"a+b"},
      {"+AGE-", u"a"},
      {"+AGE", u"a"},               // run ended by the end of the input
      {"+", u""},
      {"+AGE+AGE-", u"a\u3E00"},    // '+' is a digit inside a run
      {"+AAA-", std::u16string(1, u'\0')},
      {"\xE9", u"\u00E9"},          // bytes above 0x7F stand for themselves
      {"+AGE\xE9", u"a\u00E9"},     // and end a run without being consumed
      {"+AOQ-b", u"\u00E4b"},
      {"+AOQ--", u"\u00E4-"},
      {"+AOQ.", u"\u00E4."},
      {"+2D3eAA", u"\U0001F600"},
      {"+2D3eAA-", u"\U0001F600"},
      {"+/v8-a", u"\uFEFFa"},       // a leading mark is kept for the loader to judge
      {"+.", u"."},                 // empty run: nothing
      {"+A-", u""},                 // too few bits for a unit
      {"+AGF-", u"a"},              // non-zero fill bits are ignored
      {"+AGEAAAA-", std::u16string(u"a\0", 2)},
      {"~\\", u"~\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF7ToUTF16(c.in), c.out) << c.in;
}

TEST(UTF7, RandomTextRoundTrips) {
  // Units that exercise every branch: direct, optional, spaces, '+', '-',
  // controls, NUL, BMP characters, the mark, surrogate pairs and lone halves.
  const std::u16string pool =
      u"Aaz09'(),-./:?!\"#$%&*;<=>@[]^_`{|}\t\r\n +~\\\x01\x7F\u00E4\u20AC\uFEFF\uFFFF\xD83D\xDE00\xDC00";
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    const size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) {
      text += pool[rng() % pool.size()];
      if (rng() % 7 == 0) text += std::u16string(1, u'\0');
    }
    const std::string encoded = UTF16ToUTF7(text);
    for (unsigned char b : encoded) ASSERT_LT(b, 0x80) << Show(text);
    ASSERT_EQ(UTF7ToUTF16(encoded), text) << Show(text) << " -> " << encoded;

    for (int mode = 0; mode < 4; ++mode) {
      const bool optional = mode & 1, close = mode & 2;
      std::string out;
      UTF7EncodeUnits(text, out, optional, close);
      if (!optional) {
        EXPECT_EQ(out.find_first_of("!\"#$%&*;<=>@[]^_`{|}"), std::string::npos) << out;
      }
      std::u16string back;
      UTF7DecodeBytes(out, back);
      ASSERT_EQ(back, text) << Show(text) << " -> " << out << " mode " << mode;
    }
  }
}

TEST(UTF7, ArbitraryBytesDecodeWithinBounds) {
  std::mt19937 rng(99);
  const std::string bias = "+-+AGE/v8\xE9\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string data;
    const size_t len = rng() % 64;
    for (size_t i = 0; i < len; ++i)
      data += (rng() % 2) ? bias[rng() % bias.size()] : static_cast<char>(rng() & 0xFF);
    const std::u16string out = UTF7ToUTF16(data);
    ASSERT_LE(out.size(), data.size()) << data;
  }
}

TEST(UTF7, EncoderInChunksEqualsTheWholeText) {
  std::mt19937 rng(99);
  const char16_t units[] = {u'a', u'Z', u'0', u'+', u'-', u'/', u' ', u'\n', u'~', u'\\', u'!', u'.',
                            0xE4, 0x20AC, 0xD83D, 0xDE00, 0xFEFF, 0};
  TUTF7Encoder encoders[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (int round = 0; round < 500; ++round) {
    std::u16string text;
    for (size_t n = rng() % 30; n > 0; --n) text += units[rng() % std::size(units)];
    for (int v = 0; v < 4; ++v) {
      const bool optionalDirect = v % 2 == 0, alwaysClose = v >= 2;
      std::string whole;
      UTF7EncodeUnits(text, whole, optionalDirect, alwaysClose);
      std::string cut;
      for (size_t i = 0; i < text.size();) {
        const size_t n = std::min<size_t>(rng() % 5, text.size() - i);
        encoders[v].Encode(std::u16string_view(text).substr(i, n), cut);
        i += n;
      }
      encoders[v].Finish(cut);  // and ready for the next text
      EXPECT_EQ(cut, whole) << Show(text) << " variant " << v;
    }
  }
}
