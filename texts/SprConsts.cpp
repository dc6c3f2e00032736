/*
 * Answers language lookups from constant tables: the codes are indexed by TLanguageID, the native
 * names and the number mapping by TLanguages. Each index is range-checked before it reaches its
 * table, so an undefined number gives a fallback instead of a read past the end.
 */
#include "texts/SprConsts.h"

#include <string_view>

namespace {

// Indexed by TLanguageID.
constexpr std::string_view kProgramCodes[kLanguageIDCount] = {
    "EN", "DE", "DA", "PTBR", "ES", "ZHSIMP", "FR", "RU", "NL", "IT", "JA", "SR", "PL", "AR"};
constexpr std::string_view kISOCodes[kLanguageIDCount] = {
    "en", "de", "da", "pt", "es", "zh", "fr", "ru", "nl", "it", "ja", "sr", "pl", "ar"};

// Indexed by TLanguages.
constexpr TLanguageID kLanguageIDs[kLanguagesCount] = {0, 1, 2, 4, 6, 9, 8, 12, 3, 7, 11, 13, 10, 5};
// Index 3 is Spanish here but Brazilian Portuguese in the code tables, so a TLanguageID must not
// index this array.
constexpr std::string_view kNativeNames[kLanguagesCount] = {
    "English",
    "Deutsch",
    "Dansk",
    "Espa\u00F1ol",
    "Fran\u00E7ais",
    "Italiano",
    "Nederlands",
    "Polski",
    "Portugu\u00EAs do Brasil",
    "\u0420\u0443\u0441\u0441\u043A\u0438\u0439",
    "\u0421\u0440\u043F\u0441\u043A\u0438",
    // Fully vowelled: 14 code points.
    "\u0627\u064E\u0644\u0652\u0639\u064E\u0631\u064E\u0628\u0650\u064A\u064E\u0651\u0629",
    "\u65E5\u672C\u8A9E",
    "\u7B80\u4F53\u4E2D\u6587",
};

bool IsDefined(TLanguageID id) { return id >= 0 && id < kLanguageIDCount; }

}  // namespace

std::string LanguageIDToCode(TLanguageID ALanguageID) {
  return IsDefined(ALanguageID) ? std::string(kProgramCodes[ALanguageID]) : std::string();
}

std::string LanguageIDToISOCode(TLanguageID ALanguageID, bool AUpperCase) {
  // The fallback goes through the same upper-casing: 14 gives "xx" or "XX".
  std::string code = IsDefined(ALanguageID) ? std::string(kISOCodes[ALanguageID]) : std::string("xx");
  if (AUpperCase)
    for (char& c : code)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return code;
}

TLanguageID LanguageToLanguageID(TLanguages ALanguage) {
  // The enum's underlying type is unsigned, so a negative number cast to it turns large and fails
  // this single comparison; langIT (5) gives 9.
  return ALanguage < kLanguagesCount ? kLanguageIDs[ALanguage] : -1;
}

std::string LanguageNativeName(TLanguages ALanguage) {
  return ALanguage < kLanguagesCount ? std::string(kNativeNames[ALanguage]) : std::string();
}

bool IsRightToLeftLanguage(TLanguageID ALanguageID) { return ALanguageID == kLanguageArabic; }
