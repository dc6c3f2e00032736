/*
 * Checks the conversions between plain text and web text: URL escapes, tag removal, links made
 * from addresses, and HTML entities in both directions. The tests compare outputs with expected
 * strings, and both encoders are also run back through their decoders. Text that forms no valid
 * tag or entity reference must come through unchanged. Inputs are std::string, so a NUL inside
 * them is part of the text.
 */
#include "foundation/webtext/KOBWebTextFuncs.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "foundation/platform/UTF8Utils.h"

namespace {

using namespace std::string_literals;

struct Case {
  std::string in, out;
};

TEST(WebTextEntityTable, HasTheStandardRowsInCodePointOrder) {
  std::set<std::string> names;
  for (int i = 0; i < kHTMLEntityCount; ++i) {
    names.insert(kHTMLEntities[i].Name);
    // Strictly rising code points also rule out two names for one character, while the set shows
    // that no name occurs twice.
    if (i > 0) {
      EXPECT_LT(kHTMLEntities[i - 1].CodePoint, kHTMLEntities[i].CodePoint) << kHTMLEntities[i].Name;
    }
  }
  EXPECT_EQ(names.size(), 178u);
  // Names that differ only in case, such as prime and Prime, stand for different characters, so
  // lookups must respect case.
  const std::pair<std::string, char32_t> telling[] = {
      {"nbsp", 0xA0},      {"quot", 0x22},  {"sigmaf", 0x3C2}, {"thetasym", 0x3D1}, {"upsih", 0x3D2},
      {"piv", 0x3D6},      {"circ", 0x2C6}, {"tilde", 0x2DC},  {"prime", 0x2032},   {"Prime", 0x2033},
      {"euro", 0x20AC},    {"yuml", 0xFF},  {"Yuml", 0x178},   {"ge", 0x2265},      {"iquest", 0xBF},
  };
  for (const auto& [name, cp] : telling) {
    bool found = false;
    for (const THTMLEntity& e : kHTMLEntities)
      if (name == e.Name) found = e.CodePoint == cp;
    EXPECT_TRUE(found) << name;
  }
}

TEST(URLEncode, KeepsTheSafeSetAndEscapesEveryOtherByte) {
  // Escaping works on bytes, not characters: "ä" is two bytes in UTF-8 and becomes two escapes.
  const Case cases[] = {
      {" ", "%20"}, {"ä", "%C3%A4"}, {"@", "@"}, {"", ""}, {"a-b_c.d*E9", "a-b_c.d*E9"}, {"a/b?c=d&e"s, "a%2Fb%3Fc%3Dd%26e"},
      {"\0"s, "%00"},
  };
  for (const Case& c : cases) EXPECT_EQ(URLEncode(c.in), c.out) << c.in;
}

TEST(URLDecode, EscapesByCodePage) {
  // The code page says how an escaped byte is read: %E4 under 88591 becomes "ä", written as UTF-8.
  // A single hex digit at the end of the text still counts, so "x%4" gives the byte 4, but a sign
  // is no digit and "%+1" stays.
  struct DCase {
    std::string in;
    int32_t cp;
    std::string out;
  } cases[] = {
      {"%C3%A4", 65001, "ä"},     {"%41", 65001, "A"},      {"x%4", 65001, "x\x04"},
      {"%G1", 65001, "%G1"},      {"%+1", 65001, "%+1"},    {"a%", 65001, "a%"},
      {"%E4", 88591, "ä"},        {"%41b", 1252, "b"},      {"%zz%41", 65001, "%zzA"},
      {"%00x", 65001, "\0x"s},
  };
  for (const auto& c : cases) EXPECT_EQ(URLDecode(c.in, c.cp), c.out) << c.in << " " << c.cp;
  // The lone byte FF is not valid UTF-8, yet it must survive, because under 65001 the decoder
  // gives back the raw bytes.
  const std::string all = "\x01 aä/%\xFF"s;
  EXPECT_EQ(URLDecode(URLEncode(all), 65001), all);
}

TEST(StripHTMLTags, RemovesClosedTagsOnly) {
  const Case cases[] = {
      {"a<b>c", "ac"},
      {"a>b", "a>b"},
      {"<p>x</p>", "x"},
      // An unclosed "<" no longer takes the rest of the text with it.
      {"a<b", "a<b"},
      {"x<i>y</i> 3 < 4", "xy 3 < 4"},
      {"<", "<"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripHTMLTags(c.in), c.out) << c.in;
}

TEST(LinkifyURLs, LinksAddressesBetweenWhiteSpace) {
  const Case cases[] = {
      {"www.example.com", R"(<a href="http://www.example.com">www.example.com</a>)"},
      {"see https://www.example.org/page now",
       R"(see <a href="https://www.example.org/page">https://www.example.org/page</a> now)"},
      {"www.example.com.", "www.example.com."},
      {"file report.txt here", R"(file <a href="http://www.report.txt">report.txt</a> here)"},
      {"v 1.05 x", R"(v <a href="http://www.1.05">1.05</a> x)"},
      {"no address", "no address"},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that the 0 expected below proves the call set it.
    int32_t error = -1;
    EXPECT_EQ(LinkifyURLs(c.in, &error), c.out) << c.in;
    EXPECT_EQ(error, 0);
  }
}

TEST(LinkifyEmails, LinksAddresses) {
  EXPECT_EQ(LinkifyEmails("mail a.b@example.com now"),
            R"(mail <a href="mailto:a.b@example.com">a.b@example.com</a> now)");
  EXPECT_EQ(LinkifyEmails("no@address"), "no@address");
}

TEST(DecodeHTMLEntities, ReferencesAsTheTableAndNumbersSay) {
  // Decoding is a single pass: "&amp;lt;" gives "&lt;", which is not decoded again. Numbers may be
  // decimal, hex after x, X or $, or binary after %: 1000001 in binary is 65, the letter A.
  const Case cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&#65;&#x41;&#X41;", "AAA"},
      {"&#x;", "&#x;"},
      {"&#0;", "&#0;"},
      {"&xyz;", "&xyz;"},
      {"&AMP;", "&AMP;"},
      {"&nbsp;", "\u00A0"},
      {"a&b&lt;", "a&b<"},
      {"AT&T", "AT&T"},
      {"&;", "&;"},
      {"x;y", "x;y"},
      {"&euro;&sigmaf;&ge;", "€ς≥"},
      {"&#$41;&#%1000001;", "AA"},
      {"&#128512;", "\U0001F600"},
      {"&reg;", "&reg;"},
      {"no amp", "no amp"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHTMLEntities(c.in), c.out) << c.in;
}

// Each of these used to lose text or write invalid UTF-8.
TEST(DecodeHTMLEntities, NeverDropsTextOrWritesInvalidCharacters) {
  // The numeric cases sit on the limits of Unicode: D800 (55296) is a surrogate, and 110000 hex
  // (1114112) is one past the last code point. The longest numbers would wrap in 32 bits, so they
  // must be refused rather than cut down.
  const Case cases[] = {
      {"R&&D", "R&&D"},
      {"AT&T&", "AT&T&"},
      {"&", "&"},
      {"a&&lt;", "a&<"},
      {"x&lt;\0&gt;y"s, "x<\0>y"s},
      {"\xFF&amp;\xC3(", "\xFF&\xC3("},
      {"&\xE4;", "&\xE4;"},
      {"&#xD800;", "&#xD800;"},
      {"&#55296;", "&#55296;"},
      {"&#x110000;", "&#x110000;"},
      {"&#1114112;", "&#1114112;"},
      {"&#-65;", "&#-65;"},
      {"&#xFFFFFFFF;", "&#xFFFFFFFF;"},
      {"&#$FFFFFFFF;", "&#$FFFFFFFF;"},
      {"&#99999999999;", "&#99999999999;"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHTMLEntities(c.in), c.out) << c.in;
}

TEST(EncodeHTMLEntities, TableNamesAndNumbers) {
  // The no-break space is written as a number although the table has a name for it. A byte that is
  // not valid UTF-8 is read as the code point of the same value, so E4 becomes "&auml;".
  const Case cases[] = {
      {"<é>", "&lt;&eacute;&gt;"},
      {"\u00A0", "&#160;"},
      {"\U0001F600", "&#128512;"},
      {"it's \"x\" & y", "it's &quot;x&quot; &amp; y"},
      {"\u0142\u00AE", "&#322;&#174;"},
      {"", ""},
      // A NUL is copied and the walk goes on.
      {"a\0<"s, "a\0&lt;"s},
      {"\xE4x\xC2", "&auml;x&Acirc;"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeHTMLEntities(c.in), c.out) << c.in;
}

TEST(EncodeHTMLEntities, DecodeGivesBackRandomValidTextWithNul) {
  // The fixed seed makes each run test the same texts, so a failure can be repeated.
  std::mt19937 rng(26);
  const char32_t pool[] = {0, 'a', '&', ';', '<', '>', '"', '#', 'x', 0xA0, 0xE9, 0x3C2, 0x20AC, 0x2265, 0xFFFD,
                           0x1F600, 0x10FFFF, 0xD7FF, 0xE000, '\n'};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      const char32_t cp = rng() % 3 == 0 ? static_cast<char32_t>(rng() % 0x800) : pool[rng() % std::size(pool)];
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      UTF8Append(text, cp);
    }
    EXPECT_EQ(DecodeHTMLEntities(EncodeHTMLEntities(text)), text);
  }
  // Every row of the table, nbsp included, comes back.
  for (const THTMLEntity& e : kHTMLEntities) {
    const std::string ch = UTF8Encode(e.CodePoint);
    EXPECT_EQ(DecodeHTMLEntities(EncodeHTMLEntities(ch)), ch) << e.Name;
    // Decodes the name directly, since the encoder writes nbsp as a number and the round trip
    // above would not reach its name.
    EXPECT_EQ(DecodeHTMLEntities("&"s + e.Name + ";"), ch) << e.Name;
  }
}

}  // namespace
