/*
 * Checks the fixed language data: numbers against codes, ISO codes, writing direction and native
 * names, and TLanguages members against numbers. One table of expected rows drives the main test;
 * the others fix the order of the members and the exact spelling of the Arabic name. The lookups
 * need no setup, so the tests do not depend on each other.
 */
#include "texts/SprConsts.h"

#include <gtest/gtest.h>

#include <optional>

#include "foundation/platform/UTF8Utils.h"

namespace {

struct LanguageRow {
  TLanguageID id;
  const char* code;
  const char* iso;
  std::optional<TLanguages> member;  // the TLanguages member mapped to this id
  const char* nativeName;
  bool rightToLeft;
};

// The rows for -1 and 14 lie just outside the valid numbers 0 to 13 and fix the fallback: an empty
// code, "xx" and left to right.
const LanguageRow kLanguageRows[] = {
    {-1, "", "xx", std::nullopt, "", false},
    {0, "EN", "en", langEN, "English", false},
    {1, "DE", "de", langDE, "Deutsch", false},
    {2, "DA", "da", langDA, "Dansk", false},
    {3, "PTBR", "pt", langPTBR, "Portugu\u00EAs do Brasil", false},
    {4, "ES", "es", langES, "Espa\u00F1ol", false},
    {5, "ZHSIMP", "zh", langZHSIMP, "\u7B80\u4F53\u4E2D\u6587", false},
    {6, "FR", "fr", langFR, "Fran\u00E7ais", false},
    {7, "RU", "ru", langRU, "\u0420\u0443\u0441\u0441\u043A\u0438\u0439", false},
    {8, "NL", "nl", langNL, "Nederlands", false},
    {9, "IT", "it", langIT, "Italiano", false},
    {10, "JA", "ja", langJA, "\u65E5\u672C\u8A9E", false},
    {11, "SR", "sr", langSR, "\u0421\u0440\u043F\u0441\u043A\u0438", false},
    {12, "PL", "pl", langPL, "Polski", false},
    {13, "AR", "ar", langAR,
     "\u0627\u064E\u0644\u0652\u0639\u064E\u0631\u064E\u0628\u0650\u064A\u064E\u0651\u0629", true},
    {14, "", "xx", std::nullopt, "", false},
};

std::string Upper(std::string s) {
  // ASCII letters only: 'e' is 101 and becomes 69, which is 'E'.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

TEST(SprConsts, EveryLanguageNumberHasItsCodesNameAndDirection) {
  int members = 0;
  for (const auto& row : kLanguageRows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(LanguageIDToCode(row.id), row.code);
    EXPECT_EQ(LanguageIDToISOCode(row.id, false), row.iso);
    EXPECT_EQ(LanguageIDToISOCode(row.id, true), Upper(row.iso));
    EXPECT_EQ(IsRightToLeftLanguage(row.id), row.rightToLeft);
    if (row.member) {
      ++members;
      EXPECT_EQ(LanguageToLanguageID(*row.member), row.id);
      EXPECT_EQ(LanguageNativeName(*row.member), row.nativeName);
    }
  }
  EXPECT_EQ(members, kLanguagesCount);  // every member maps to a distinct id
}

TEST(SprConsts, LanguagesOrderDiffersFromNumberOrder) {
  // Indexed by member value: expected[3] is 4, so the member with value 3 is langES. A member must
  // not be cast to a language number.
  const TLanguageID expected[] = {0, 1, 2, 4, 6, 9, 8, 12, 3, 7, 11, 13, 10, 5};
  for (int i = 0; i < kLanguagesCount; ++i)
    EXPECT_EQ(LanguageToLanguageID(static_cast<TLanguages>(i)), expected[i]) << i;
  // One past the last member.
  EXPECT_EQ(LanguageToLanguageID(static_cast<TLanguages>(14)), -1);
  EXPECT_EQ(LanguageNativeName(static_cast<TLanguages>(14)), "");
}

TEST(SprConsts, ArabicNameIsFullyVowelled) {
  const std::string name = LanguageNativeName(langAR);
  // Vowel marks count as code points of their own, and each of the 14 takes two bytes in UTF-8,
  // hence 28.
  EXPECT_EQ(UTF8Length(name), 14u);
  EXPECT_EQ(name.size(), 28u);
}
