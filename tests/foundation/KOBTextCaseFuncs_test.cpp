/*
 * Checks functions that turn UTF-8 text into new text: changing case by a numbered mode, folding
 * accented letters to ASCII, writing umlauts as two letters, putting a separator before capitals,
 * and using a string as a set of characters. Several tests walk a table of inputs and exact
 * outputs; the last one runs the functions over NULs and malformed bytes. One test changes the ICU
 * default locale, which the whole process shares, and puts it back at its end. Texts that contain
 * a NUL need the s suffix, as a plain literal would be cut there.
 */
#include "foundation/textcase/KOBTextCaseFuncs.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>
#include <thread>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"

namespace {

using namespace std::string_literals;

// By the rows below, mode 0 changes nothing, 1 raises and 2 lowers the whole text, 3 capitalises
// words, 4 raises the first character alone, and the numbers 6 and -1 return the text as it is.
// Mode 5 is random and has its own test.
struct ModeCase {
  std::string in;
  int32_t mode;
  std::string out;
};

TEST(ChangeCase, Modes) {
  // Outputs can be longer than inputs: ß is raised to SS even at the start of a word, so "ßa"
  // gives "SSa". In mode 3 a letter after an apostrophe or a digit starts a word, hence O'Neil and
  // 3Rd. A sigma at the end of a word is lowered to ς.
  const ModeCase cases[] = {
      // Keep returns the bytes as they are, malformed ones too.
      {"Straße \xE9\xC0\x80", 0, "Straße \xE9\xC0\x80"},
      {"straße", 1, "STRASSE"},
      {"STRASSE", 2, "strasse"},
      {"ΟΔΟΣ", 2, "οδος"},
      {"ΟΔΟΣ", 1, "ΟΔΟΣ"},
      {"İ", 1, "İ"},
      {"İ", 2, "i\u0307"},
      {"ı", 1, "I"},
      // Upper/lower of the whole text leave malformed bytes alone.
      {"a\xE9z", 1, "A\xE9Z"},
      {"ΟΔΟΣ ΑΣ", 3, "Οδος Ας"},
      {"o'neil 3rd", 3, "O'Neil 3Rd"},
      {"ßa straße", 3, "SSa Straße"},
      {"hELLO wORLD", 3, "Hello World"},
      {"élan", 4, "Élan"},
      {"a", 4, "A"},
      {"", 4, ""},
      {"ßtraße", 4, "SStraße"},
      // A stray first byte reads as its Latin-1 character.
      {"\xE9x", 4, "Éx"},
      {"abc", 6, "abc"},
      {"abc", -1, "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChangeCase(c.in, c.mode), c.out) << c.in << " mode " << c.mode;
}

// Case mapping never takes language rules from the process default locale.
TEST(ChangeCase, IgnoresTurkishDefaultLocale) {
  const icu::Locale saved = icu::Locale::getDefault();
  UErrorCode ec = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), ec);
  ASSERT_TRUE(U_SUCCESS(ec));
  // EXPECT goes on after a failure, so the saved locale is restored even when one of these checks
  // fails.
  EXPECT_EQ(ChangeCase("i", 1), "I");
  EXPECT_EQ(ChangeCase("I", 2), "i");
  EXPECT_EQ(ChangeCase("istanbul", 3), "Istanbul");
  EXPECT_EQ(ChangeCase("iz", 4), "Iz");
  EXPECT_EQ(InsertSeparatorBeforeCapitals("aI", "-"), "a-I");
  ec = U_ZERO_ERROR;
  icu::Locale::setDefault(saved, ec);
}

TEST(ChangeCase, RandomKeepsLettersAndUsesBothCases) {
  // If both cases are equally likely, 400 letters make a result in one case practically
  // impossible, so the two find checks do not hang on luck.
  const std::string text(400, 'a');
  const std::string r = ChangeCase(text, 5);
  ASSERT_EQ(r.size(), text.size());
  EXPECT_NE(r.find('a'), std::string::npos);
  EXPECT_NE(r.find('A'), std::string::npos);
  EXPECT_EQ(ChangeCase(r, 2), text);
  // Characters with a longer upper form stay whole.
  const std::string s = RandomCase("ßßßßßßßßßß");
  // Taking out SS and ß must leave nothing; a character cut in two would leave a single S behind.
  EXPECT_EQ(ReplaceAll(ReplaceAll(s, "SS", ""), "ß", ""), "");
  // Each thread has its own generator.
  std::string other;
  std::thread t([&] { other = RandomCase(text); });
  t.join();
  EXPECT_EQ(ChangeCase(other, 2), text);
}

// Having case is what counts: 中 is a letter but has none, and the empty string gives false.
TEST(IsCasedLetter, Cases) {
  EXPECT_TRUE(IsCasedLetter("a"));
  EXPECT_TRUE(IsCasedLetter("Ä"));
  EXPECT_TRUE(IsCasedLetter("ß"));
  EXPECT_TRUE(IsCasedLetter("Σ"));
  EXPECT_FALSE(IsCasedLetter("1"));
  EXPECT_FALSE(IsCasedLetter("'"));
  EXPECT_FALSE(IsCasedLetter("中"));
  EXPECT_FALSE(IsCasedLetter(""));
}

struct CodeBase {
  char32_t code;
  char base;
};

TEST(RemoveAccents, EveryGroupByCodePoint) {
  // One base letter per code, also for ligatures: Æ gives A and Œ gives O. The code point decides:
  // 0110 gives D, 00D0 gives E.
  const CodeBase cases[] = {
      {0x00C0, 'A'}, {0x00C5, 'A'}, {0x00C6, 'A'}, {0x01FA, 'A'}, {0x0104, 'A'}, {0x00E6, 'a'},
      {0x01FB, 'a'}, {0x0105, 'a'}, {0x00C7, 'C'}, {0x010C, 'C'}, {0x010D, 'c'}, {0x0110, 'D'},
      {0x010E, 'D'}, {0x0111, 'd'}, {0x010F, 'd'}, {0x00C8, 'E'}, {0x0228, 'E'}, {0x00D0, 'E'},
      {0x011A, 'E'}, {0x0229, 'e'}, {0x00F0, 'e'}, {0x011B, 'e'}, {0x011C, 'G'}, {0x01E6, 'G'},
      {0x01E7, 'g'}, {0x0123, 'g'}, {0x0124, 'H'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x00CC, 'I'},
      {0x0130, 'I'}, {0x012F, 'i'}, {0x0134, 'J'}, {0x0135, 'j'}, {0x0136, 'K'}, {0x01E8, 'K'},
      {0x01E9, 'k'}, {0x0139, 'L'}, {0x013F, 'L'}, {0x0141, 'L'}, {0x0140, 'l'}, {0x0142, 'l'},
      {0x0143, 'N'}, {0x014A, 'N'}, {0x00D1, 'N'}, {0x014B, 'n'}, {0x00F1, 'n'}, {0x014C, 'O'},
      {0x0152, 'O'}, {0x00D8, 'O'}, {0x01A0, 'O'}, {0x0153, 'o'}, {0x00F8, 'o'}, {0x01A1, 'o'},
      {0x0154, 'R'}, {0x0159, 'r'}, {0x015A, 'S'}, {0x0218, 'S'}, {0x015F, 's'}, {0x0219, 's'},
      {0x0162, 'T'}, {0x021A, 'T'}, {0x0167, 't'}, {0x021B, 't'}, {0x0168, 'U'}, {0x01AF, 'U'},
      {0x00DC, 'U'}, {0x01B0, 'u'}, {0x00FC, 'u'}, {0x0174, 'W'}, {0x0175, 'w'}, {0x0176, 'Y'},
      {0x0178, 'Y'}, {0x00DD, 'Y'}, {0x00FF, 'y'}, {0x00FD, 'y'}, {0x0179, 'Z'}, {0x017D, 'Z'},
      {0x017E, 'z'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemoveAccents("<" + UTF8Encode(c.code) + ">"), "<"s + c.base + ">")
        << std::hex << static_cast<uint32_t>(c.code);
  // Not in any group: sharp s, thorn, dotless i, Cyrillic, Greek, a combining
  // accent, letters of Latin Extended outside the groups.
  for (char32_t code : {0x00DFu, 0x00DEu, 0x00FEu, 0x0131u, 0x0416u, 0x0439u, 0x03ACu, 0x0301u,
                        0x0180u, 0x01CDu, 0x1E9Eu, 0x00D7u, 0x00F7u})
    EXPECT_EQ(RemoveAccents(UTF8Encode(code)), UTF8Encode(code)) << std::hex
                                                                 << static_cast<uint32_t>(code);
}

TEST(RemoveAccents, Texts) {
  EXPECT_EQ(RemoveAccents("Ærøskøbing Łódź"), "Aroskobing Lodz");
  EXPECT_EQ(RemoveAccents(""), "");
  EXPECT_EQ(RemoveAccents("Straße Þór Жук"), "Straße Þor Жук");
  // A stray byte reads as its Latin-1 character and folds like it.
  EXPECT_EQ(RemoveAccents("caf\xE9!"), "cafe!");
}

struct UmlautCase {
  std::string in;
  bool byContext;
  std::string out;
};

TEST(ReplaceUmlauts, WithAndWithoutContext) {
  // Without context a capital gives two capitals: UEbung. With it the next character decides:
  // lower case gives Ue; a capital, a space, a digit or the end gives UE. In "ÖÜber" Ö stands
  // before Ü and gives OE, Ü before b gives Ue.
  const UmlautCase cases[] = {
      {"Größe Übung", false, "Groesse UEbung"},
      {"Größe Übung", true, "Groesse Uebung"},
      {"MÜ", true, "MUE"},
      {"ÄRGER", true, "AERGER"},
      {"Äpfel", true, "Aepfel"},
      {"Ä x", true, "AE x"},
      {"Ä1", true, "AE1"},
      {"ÜÄÖ", true, "UEAEOE"},
      {"ÖÜber", true, "OEUeber"},
      {"Ä", false, "AE"},
      {"äöüß", true, "aeoeuess"},
      {"plain", true, "plain"},
      {"", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceUmlauts(c.in, c.byContext), c.out) << c.in << " " << c.byContext;
}

struct SepCase {
  std::string in;
  std::string sep;
  std::string out;
};

TEST(InsertSeparatorBeforeCapitals, Cases) {
  // No separator is put before the first character or after a space, so "Hello World" stays as it
  // is. After a capital or a digit it is put in.
  const SepCase cases[] = {
      {"ABC", "-", "A-B-C"},
      {"HelloWorld", " ", "Hello World"},
      {"Hello World", "_", "Hello World"},
      {"hello", "-", "hello"},
      {"straßeÜber", "-", "straße-Über"},
      {"aß", "-", "aß"},
      {"a1B", "·", "a1·B"},
      {"", "-", ""},
      {"ÉtéÉté", "", "ÉtéÉté"},
      {"ÉtéÉté", " ", "Été Été"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InsertSeparatorBeforeCapitals(c.in, c.sep), c.out) << c.in;
}

TEST(CharacterSets, AddRemoveContain) {
  // The second d is dropped because the first is already in the result by then.
  EXPECT_EQ(AddMissingChars("abc", "cdd"), "abcd");
  EXPECT_EQ(AddMissingChars("", "éé€"), "é€");
  EXPECT_EQ(AddMissingChars("x", ""), "x");
  EXPECT_EQ(RemoveChars("a-b_c", "-_"), "abc");
  EXPECT_EQ(RemoveChars("čaéb€", "€é"), "čab");
  EXPECT_EQ(RemoveChars("abc", ""), "abc");
  EXPECT_TRUE(ContainsAllChars("abc", ""));
  EXPECT_TRUE(ContainsAllChars("", ""));
  EXPECT_TRUE(ContainsAllChars("a€b", "b€"));
  EXPECT_FALSE(ContainsAllChars("abc", "ad"));
  EXPECT_FALSE(ContainsAllChars("", "a"));
}

// A NUL is an ordinary character and a malformed sequence an ordinary stray
// byte: no walk ends before the text does.
TEST(Walk, NulAndOverlongFormsKeepTheTail) {
  const std::string nul = "ab\0cd"s;
  EXPECT_EQ(RemoveAccents("é\0é"s), "e\0e"s);
  EXPECT_EQ(ReplaceUmlautsByContext("Ä\0Ä"s), "AE\0AE"s);
  EXPECT_EQ(InsertSeparatorBeforeCapitals("a\0B"s, "-"), "a\0-B"s);
  // The NUL is no letter, so the c behind it starts a word.
  EXPECT_EQ(UpperCaseWords(nul), "Ab\0Cd"s);
  EXPECT_EQ(ChangeCase(nul, 1), "AB\0CD"s);
  EXPECT_EQ(ChangeCase(nul, 4), "Ab\0cd"s);
  EXPECT_EQ(ChangeCase("\0ab"s, 4), "\0ab"s);
  EXPECT_EQ(ChangeCase(RandomCase(nul), 2), nul);
  EXPECT_EQ(AddMissingChars("a", "b\0c"s), "ab\0c"s);
  EXPECT_EQ(RemoveChars(nul, "b"), "a\0cd"s);
  EXPECT_EQ(RemoveChars(nul, "\0"s), "abcd");
  EXPECT_FALSE(ContainsAllChars("ab", "a\0"s));
  EXPECT_TRUE(ContainsAllChars(nul, "d\0"s));

  // The overlong NUL C0 80 comes out as two Latin-1 characters.
  const std::string overlong = "a\xC0\x80z";
  // Even with nothing to remove, a stray byte is written out as its Latin-1 character, which takes
  // two bytes in UTF-8.
  EXPECT_EQ(RemoveChars(overlong, ""), "a\u00C0\u0080z");
  EXPECT_EQ(RemoveAccents(overlong), "aA\u0080z");
  // C0 is read as À inside a word and lowered to à; U+0080 is no letter, so the z starts a word
  // and is raised.
  EXPECT_EQ(UpperCaseWords("a\xC0\x80z"), "A\u00E0\u0080Z");
  // A truncated sequence: only its lead byte is stray.
  EXPECT_EQ(RemoveChars("\xC3z", ""), "\u00C3z");
}

}  // namespace
