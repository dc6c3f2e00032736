// SprConsts: the interface languages in their two numberings, their codes for
// files and web links, their own names and their reading direction.
//
// `TLanguageID` is the number the whole system passes around (0 English to
// 13 Arabic); `TLanguages` is the order in which a program declares the
// languages it offers, and only LanguageToLanguageID connects the two. Every
// function here is pure, never fails and accepts any value: numbers outside
// the table give the documented fallback. No Qt here: mirroring a widget's
// children for a right-to-left language lives beside the components.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

using TLanguageID = int32_t;

inline constexpr TLanguageID kLanguageEnglish = 0;
inline constexpr TLanguageID kLanguageGerman = 1;
inline constexpr TLanguageID kLanguageDanish = 2;
inline constexpr TLanguageID kLanguageBrazilianPortuguese = 3;
inline constexpr TLanguageID kLanguageSpanish = 4;
inline constexpr TLanguageID kLanguageSimplifiedChinese = 5;
inline constexpr TLanguageID kLanguageFrench = 6;
inline constexpr TLanguageID kLanguageRussian = 7;
inline constexpr TLanguageID kLanguageDutch = 8;
inline constexpr TLanguageID kLanguageItalian = 9;
inline constexpr TLanguageID kLanguageJapanese = 10;
inline constexpr TLanguageID kLanguageSerbian = 11;
inline constexpr TLanguageID kLanguagePolish = 12;
inline constexpr TLanguageID kLanguageArabic = 13;
// Number of defined language numbers (0 to 13).
inline constexpr TLanguageID kLanguageIDCount = 14;

// The order in which a program declares its languages; not the TLanguageID order.
enum TLanguages : uint32_t {
  langEN = 0,
  langDE,
  langDA,
  langES,
  langFR,
  langIT,
  langNL,
  langPL,
  langPTBR,
  langRU,
  langSR,
  langAR,
  langJA,
  langZHSIMP
};
inline constexpr int kLanguagesCount = 14;

// Bit n stands for the TLanguages member with ordinal n.
using TLanguageSet = std::bitset<kLanguagesCount>;

// Called with the new TLanguageID after a language change.
using TLanguageChangeNotification = std::function<void(int32_t ANewLanguage)>;

// Program code in upper case ("EN", "DE", … "PTBR", "ZHSIMP"); "" outside 0 to 13.
std::string LanguageIDToCode(TLanguageID ALanguageID);

// Two-letter code ("en", "pt", "zh", …); "xx" outside 0 to 13. With
// AUpperCase the ASCII letters are upper-cased afterwards ("XX").
std::string LanguageIDToISOCode(TLanguageID ALanguageID, bool AUpperCase);

// The language number of a TLanguages member; -1 for a value that names no member.
TLanguageID LanguageToLanguageID(TLanguages ALanguage);

// The language's name in itself, indexed by TLanguages; "" for a value that
// names no member.
std::string LanguageNativeName(TLanguages ALanguage);

// True exactly for Arabic (13).
bool IsRightToLeftLanguage(TLanguageID ALanguageID);
