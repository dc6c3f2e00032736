// KOBTypes: small enumerations shared by components and the conversion engine,
// the error test on a per-file status, and the font-style conversions.
//
// The enumerations are stored as 32-bit unsigned ordinals. A value read from
// a settings file may lie outside the named list; the fixed underlying type
// makes every such value well defined, and the routines here map it to their
// documented fallback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TOrientationVertical : uint32_t { ovTop = 0, ovMiddle = 1, ovBottom = 2 };

enum TOrientationHorizontal : uint32_t { ohLeft = 0, ohCenter = 1, ohRight = 2 };

enum TWritingType : uint32_t {
  wtKeep = 0,
  wtUppercase = 1,
  wtLowercase = 2,
  wtUppercaseWords = 3,
  wtUppercaseFirstLetter = 4,
  wtRandom = 5
};

enum TFontStyleType : uint32_t { fstRegular = 0, fstBold = 1, fstItalic = 2, fstBoldItalic = 3 };

enum TConjunction : uint32_t { conjAND = 0, conjOR = 1 };

// The value names under which properties of these types are stored and shown
// ("ovTop", "wtUppercaseWords", ...); "" for a value outside the type.
std::string_view EnumToName(TOrientationVertical AValue);
std::string_view EnumToName(TOrientationHorizontal AValue);
std::string_view EnumToName(TWritingType AValue);
std::string_view EnumToName(TFontStyleType AValue);
std::string_view EnumToName(TConjunction AValue);

// The value whose name equals AName exactly (case-sensitive). On an unknown
// name the result is false and AValue is left as it was, so callers keep
// their default.
bool TryNameToEnum(std::string_view AName, TOrientationVertical& AValue);
bool TryNameToEnum(std::string_view AName, TOrientationHorizontal& AValue);
bool TryNameToEnum(std::string_view AName, TWritingType& AValue);
bool TryNameToEnum(std::string_view AName, TFontStyleType& AValue);
bool TryNameToEnum(std::string_view AName, TConjunction& AValue);

// True for a failure status (4 and above); 0 to 3 and negative values are not.
bool IsErrorResultCode(int32_t ACode);

// "regular", "bold", "italic", "bold-italic"; "regular" for any other value.
std::string FontStyleTypeToStr(TFontStyleType AStyle);
// The inverse, exact and case-sensitive; any other text gives fstRegular.
TFontStyleType StrToFontStyleType(std::string_view AText);
// The ordinal 0 to 3; -1 for a value outside the type.
int32_t FontStyleTypeToInt(TFontStyleType AStyle);
