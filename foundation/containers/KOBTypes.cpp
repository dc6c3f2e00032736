/*
 * Enum values become names and names become enum values through constant tables in which an
 * entry's position is its ordinal. Two templates do the work, NameOf by index and OrdinalOf by
 * search, and the public overloads only pair an enum type with its table. TFontStyleType has a
 * second table of keywords, used by the conversions at the end, which add a fallback for input
 * that the tables do not cover.
 */
#include "foundation/containers/KOBTypes.h"

#include <array>

namespace {

// The entries of each table must follow the order of its enum. A table with fewer entries than its
// declared size still compiles and leaves empty names at the end, which an empty AName would then
// match.
constexpr std::array<std::string_view, 3> kOrientationVerticalNames = {"ovTop", "ovMiddle",
                                                                       "ovBottom"};
constexpr std::array<std::string_view, 3> kOrientationHorizontalNames = {"ohLeft", "ohCenter",
                                                                         "ohRight"};
constexpr std::array<std::string_view, 6> kWritingTypeNames = {
    "wtKeep",           "wtUppercase",           "wtLowercase",
    "wtUppercaseWords", "wtUppercaseFirstLetter", "wtRandom"};
constexpr std::array<std::string_view, 4> kFontStyleTypeNames = {"fstRegular", "fstBold",
                                                                 "fstItalic", "fstBoldItalic"};
constexpr std::array<std::string_view, 2> kConjunctionNames = {"conjAND", "conjOR"};

// The keywords settings files and the font-style combo box use, by ordinal.
constexpr std::array<std::string_view, 4> kFontStyleKeywords = {"regular", "bold", "italic",
                                                                "bold-italic"};

// The ordinal is unsigned, so one comparison rejects every value outside the table: 7 with three
// names gives the empty view. The views returned point at string literals and stay valid for the
// whole run.
template <size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, uint32_t ordinal) {
  return ordinal < N ? names[ordinal] : std::string_view();
}

// E is deduced from the caller's variable, which is written only on a match: "ovBottom" is found
// at i = 2 and stored as ovBottom.
template <typename E, size_t N>
bool OrdinalOf(const std::array<std::string_view, N>& names, std::string_view name, E& value) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) {
      value = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view EnumToName(TOrientationVertical AValue) {
  return NameOf(kOrientationVerticalNames, AValue);
}
std::string_view EnumToName(TOrientationHorizontal AValue) {
  return NameOf(kOrientationHorizontalNames, AValue);
}
std::string_view EnumToName(TWritingType AValue) { return NameOf(kWritingTypeNames, AValue); }
std::string_view EnumToName(TFontStyleType AValue) { return NameOf(kFontStyleTypeNames, AValue); }
std::string_view EnumToName(TConjunction AValue) { return NameOf(kConjunctionNames, AValue); }

bool TryNameToEnum(std::string_view AName, TOrientationVertical& AValue) {
  return OrdinalOf(kOrientationVerticalNames, AName, AValue);
}
bool TryNameToEnum(std::string_view AName, TOrientationHorizontal& AValue) {
  return OrdinalOf(kOrientationHorizontalNames, AName, AValue);
}
bool TryNameToEnum(std::string_view AName, TWritingType& AValue) {
  return OrdinalOf(kWritingTypeNames, AName, AValue);
}
bool TryNameToEnum(std::string_view AName, TFontStyleType& AValue) {
  return OrdinalOf(kFontStyleTypeNames, AName, AValue);
}
bool TryNameToEnum(std::string_view AName, TConjunction& AValue) {
  return OrdinalOf(kConjunctionNames, AName, AValue);
}

bool IsErrorResultCode(int32_t ACode) { return ACode >= 4; }

std::string FontStyleTypeToStr(TFontStyleType AStyle) {
  const std::string_view keyword = NameOf(kFontStyleKeywords, AStyle);
  // No keyword is empty, so an empty one can only mean an ordinal outside the table; 9 becomes
  // "regular".
  return std::string(keyword.empty() ? kFontStyleKeywords[fstRegular] : keyword);
}

TFontStyleType StrToFontStyleType(std::string_view AText) {
  TFontStyleType style = fstRegular;
  // The result can be ignored because a failed search leaves the preset fstRegular; "Bold" ends
  // there too, as its case differs.
  OrdinalOf(kFontStyleKeywords, AText, style);
  return style;
}

int32_t FontStyleTypeToInt(TFontStyleType AStyle) {
  // Tested while still unsigned, so 0xFFFFFFFF fails the comparison as well.
  return AStyle < kFontStyleKeywords.size() ? static_cast<int32_t>(AStyle) : -1;
}
