/*
 * Checks the conversion between single-byte code pages and UTF-8, and the choice of a code page
 * from a language or locale name. The conversion tests go through SingleByteToUTF8 and
 * UTF8ToSingleByte, as round trips over whole tables, as fixed pairs and as text the target table
 * can't hold. The later tests follow the choice: a language code gives a Windows table, a locale
 * comes before the interface language, and the environment supplies the locale. The last two tests
 * touch state of the whole process, the environment and the current ANSI code page, and put it
 * back.
 */
#include "foundation/platform/CodePages.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/platform/UTF8Utils.h"
#include "tests/common/TempDir.h"

namespace {

// 88591 and 88592 stand for ISO-8859-1 and ISO-8859-2; the other ids are Windows tables. A table
// added here joins both round-trip tests.
constexpr int32_t kTables[] = {1250, 1251, 1252, 1253, 88591, 88592};

std::string AllBytes() {
  std::string s;
  // The counter is an int because an unsigned char would wrap at 255 and never end the loop. Byte
  // 0 is included, so the text must be passed as a std::string, not as a C string.
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

}  // namespace

TEST(CodePages, EveryByteOfEveryTableRoundTrips) {
  const std::string all = AllBytes();
  for (int32_t cp : kTables) {
    SCOPED_TRACE(cp);
    EXPECT_TRUE(IsSingleByteCodePage(cp));
    const std::string utf8 = SingleByteToUTF8(all, cp);
    // 256 distinct characters, valid UTF-8, the lower half unchanged
    EXPECT_EQ(UTF8Length(utf8), 256u);
    EXPECT_EQ(utf8.substr(0, 128), all.substr(0, 128));
    std::u16string u16 = UTF8ToUTF16(utf8);
    EXPECT_EQ(u16.size(), 256u);
    // The search starts at 0x40 to step over the genuine question mark at 0x3F; one found later
    // would be a byte the table failed to map.
    EXPECT_EQ(u16.find(u'?', 0x40), std::u16string::npos);
    EXPECT_EQ(UTF8ToSingleByte(utf8, cp), all);
  }
}

TEST(CodePages, PublishedMappings) {
  // Bytes a Windows table leaves undefined map to the code point of the same number, as 0x81 in
  // 1252 to U+0081 or 0xD2 in 1253 to U+00D2. Without that rule such bytes would not survive a
  // round trip.
  struct Case { int32_t cp; unsigned char byte; char32_t ch; } cases[] = {
      {1252, 0x80, 0x20AC}, {1252, 0x8C, 0x0152}, {1252, 0x9F, 0x0178}, {1252, 0xE4, 0x00E4},
      {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x8F, 0x008F}, {1252, 0x90, 0x0090},
      {1252, 0x9D, 0x009D},
      {1250, 0x80, 0x20AC}, {1250, 0x8A, 0x0160}, {1250, 0xA5, 0x0104}, {1250, 0xB3, 0x0142},
      {1250, 0xFF, 0x02D9}, {1250, 0x81, 0x0081}, {1250, 0x98, 0x0098},
      {1251, 0xC0, 0x0410}, {1251, 0xFF, 0x044F}, {1251, 0xA8, 0x0401}, {1251, 0xB9, 0x2116},
      {1251, 0x88, 0x20AC}, {1251, 0x98, 0x0098},
      {1253, 0xC1, 0x0391}, {1253, 0xD9, 0x03A9}, {1253, 0xA2, 0x0386}, {1253, 0x99, 0x2122},
      {1253, 0xAA, 0x00AA}, {1253, 0xD2, 0x00D2}, {1253, 0xFF, 0x00FF},
      {88591, 0x80, 0x0080}, {88591, 0xE9, 0x00E9}, {88591, 0xFF, 0x00FF},
      {88592, 0xA1, 0x0104}, {88592, 0xA5, 0x013D}, {88592, 0xB3, 0x0142}, {88592, 0xFF, 0x02D9},
  };
  for (const auto& c : cases) {
    // The cast makes the trace show the byte as a number; an unsigned char would be printed as a
    // character.
    SCOPED_TRACE(testing::Message() << c.cp << " byte " << int(c.byte));
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(SingleByteToUTF8(byte, c.cp), UTF8Encode(c.ch));
    EXPECT_EQ(UTF8ToSingleByte(UTF8Encode(c.ch), c.cp), byte);
  }
}

TEST(CodePages, WritingReplacesWhatTheTableLacksWithOneQuestionMarkEach) {
  struct Case { int32_t cp; std::string in; std::string out; } cases[] = {
      {1250, "\xC5\x92", "?"},                         // U+0152 lacking in 1250
      {1252, "\xC5\x92", "\x8C"},
      {1252, "a\xD0\x96" "b", "a?b"},                  // Cyrillic in 1252
      {1251, "\xD0\x96", "\xC6"},
      {88592, "\xE2\x82\xAC", "?"},                    // no euro sign in ISO-8859-2
      {88591, "\xC4\x80", "?"},                        // U+0100 just past the table
      {1252, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "??"},  // one per code point, not per byte or unit
      {1253, "\xE4\xB8\xAD" "x", "?x"},
      // malformed UTF-8: one '?' per sequence
      {1252, "\xE2\x82" "x", "?x"},                    // truncated
      {1252, "\x80\x80", "??"},                        // lone continuation bytes
      {1252, "\xC0\xAF", "?"},                         // overlong
      {1252, "\xC1\xBF\xE0\x80\x80\xE0\x9F\xBF", "???"},  // overlong two- and three-byte forms
      {1252, "\xED\xA0\x80", "?"},                     // encoded surrogate
      {1252, "\xF4\x90\x80\x80", "?"},                 // above U+10FFFF
      {1252, "\xFF", "?"},
      {1252, "\xE2\x82", "?"},                         // truncated at the very end
      {1252, std::string("a\0b", 3), std::string("a\0b", 3)},
      {1252, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8ToSingleByte(c.in, c.cp), c.out) << c.cp << " " << c.in;
}

TEST(CodePages, LongMixedTextTakesTheAsciiPathAndTheTablePath) {
  // ASCII runs longer than the eight-byte stride, cut by non-ASCII at odd positions
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    // Runs are 0 to 18 letters long. At i = 18 come 18 letters and byte 0x92; at i = 19 the run is
    // empty, so 0x93 follows directly and two non-ASCII bytes meet.
    bytes.append(static_cast<size_t>(i % 19), static_cast<char>('a' + i % 26));
    // 300 rounds pass through the whole upper half, 0x80 to 0xFF, more than twice, each time after
    // a run of another length.
    bytes += static_cast<char>(0x80 + i % 128);
  }
  for (int32_t cp : kTables) EXPECT_EQ(UTF8ToSingleByte(SingleByteToUTF8(bytes, cp), cp), bytes) << cp;
}

TEST(CodePages, UnsupportedIdsCopyTheBytes) {
  const std::string bytes = "a\x80\xFF\xC3\xA9";
  // With an unsupported id both directions return the input as it is, even where it is malformed
  // UTF-8, and put no question mark in.
  for (int32_t cp : {0, 1, 3, 65001, 1254, 88593, -1}) {
    EXPECT_FALSE(IsSingleByteCodePage(cp));
    EXPECT_EQ(SingleByteToUTF8(bytes, cp), bytes);
    EXPECT_EQ(UTF8ToSingleByte(bytes, cp), bytes);
  }
}

TEST(CodePages, AnsiCodePageFollowsTheLanguage) {
  // Case is ignored, and the language ends at a separator such as "_", "-" or "@". It must match
  // as a whole: "p" and "pls" are not "pl" and get the default 1252.
  struct Case { const char* lang; int32_t cp; } cases[] = {
      {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250}, {"ro", 1250},
      {"ru", 1251}, {"uk", 1251}, {"bg", 1251}, {"sr", 1251},
      {"el", 1253},
      {"en", 1252}, {"de", 1252}, {"tr", 1252}, {"", 1252}, {"p", 1252}, {"pls", 1252},
      {"PL", 1250}, {"ru_RU.UTF-8", 1251}, {"el-GR", 1253}, {"sr@latin", 1251},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiCodePageForLanguage(c.lang), c.cp) << c.lang;
}

TEST(CodePages, AnsiCodePageFollowsTheSystemLocaleBeforeTheInterface) {
  // "C", "POSIX" and an empty locale name no language, with or without a charset suffix, so the
  // interface language decides: "C.UTF-8" with "el" gives 1253.
  struct Case { const char* locale; const char* ui; int32_t cp; } cases[] = {
      {"ru_RU.UTF-8", "en", 1251}, {"pl_PL.UTF-8", "de", 1250}, {"el_GR", "ar", 1253},
      {"en_US.UTF-8", "ru", 1252},  // the locale names a language: the interface does not count
      {"C", "pl", 1250}, {"POSIX", "ru", 1251}, {"C.UTF-8", "el", 1253}, {"", "cs", 1250}, {"c", "en", 1252},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnsiCodePageForLocale(c.locale, c.ui), c.cp) << c.locale << " / " << c.ui;
}

TEST(CodePages, SystemLocaleIsTheFirstSetOfLcAllLcCtypeLang) {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    // Copied at once, since the setenv calls below may invalidate the pointer from getenv. The
    // flag in had keeps a variable that was set but empty apart from one that was not set.
    if (v) saved[i] = v;
  }
  setenv("LC_ALL", "", 1);  // empty counts as not set
  setenv("LC_CTYPE", "pl_PL.UTF-8", 1);
  setenv("LANG", "ru_RU.UTF-8", 1);
  EXPECT_EQ(SystemLocaleName(), "pl_PL.UTF-8");
  unsetenv("LC_CTYPE");
  EXPECT_EQ(SystemLocaleName(), "ru_RU.UTF-8");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(SystemLocaleName(), "C");
  unsetenv("LC_ALL");
  unsetenv("LANG");
  EXPECT_EQ(SystemLocaleName(), "");
  // The checks above are EXPECT, not ASSERT, so a failed one still gets here and later tests see
  // the old environment.
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST(CodePages, AnsiCodePageIsSettableToWindowsTablesOnly) {
  // Holds only while no earlier test in the process has left another code page set, which is why
  // this test ends by setting 1252 again.
  EXPECT_EQ(AnsiCodePage(), 1252);
  SetAnsiCodePage(1251);
  EXPECT_EQ(AnsiCodePage(), 1251);
  SetAnsiCodePage(88592);  // not a Windows table: ignored
  SetAnsiCodePage(0);
  EXPECT_EQ(AnsiCodePage(), 1251);
  SetAnsiCodePage(1252);
  EXPECT_EQ(AnsiCodePage(), 1252);
}
