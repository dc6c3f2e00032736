/*
 * Checks how enumeration values turn into text and back, and which result codes count as errors.
 * Font styles have two spellings: a keyword such as "bold", where unknown text falls back to
 * regular, and a stored name such as "fstBold", where an unknown name fails and leaves the
 * caller's variable alone. One template walks the stored names by ordinal, so the order of each
 * list is checked too.
 */
#include "foundation/containers/KOBTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(KOBTypes, IsErrorResultCode) {
  // Errors start at 4: 3 is not yet one, and neither is a negative code.
  struct Case {
    int32_t code;
    bool error;
  } cases[] = {{INT32_MIN, false}, {-1, false}, {0, false}, {3, false},
               {4, true},          {10, true},  {INT32_MAX, true}};
  for (const Case& c : cases) EXPECT_EQ(IsErrorResultCode(c.code), c.error) << c.code;
}

TEST(KOBTypes, FontStyleKeywordsRoundTrip) {
  struct Case {
    TFontStyleType style;
    std::string keyword;
    int32_t ordinal;
  } cases[] = {{fstRegular, "regular", 0},
               {fstBold, "bold", 1},
               {fstItalic, "italic", 2},
               {fstBoldItalic, "bold-italic", 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(FontStyleTypeToStr(c.style), c.keyword);
    EXPECT_EQ(StrToFontStyleType(c.keyword), c.style) << c.keyword;
    EXPECT_EQ(FontStyleTypeToInt(c.style), c.ordinal);
  }
}

TEST(KOBTypes, UnknownFontStylesFallBack) {
  // The last text is "bold" plus a NUL, five bytes in all, so a comparison that stops at the NUL
  // would take it for the keyword.
  const std::string texts[] = {"BOLD",        "Bold",    " bold",  "bold ", "",
                               "italic-bold", "fstBold", {"bold\0", 5}};
  for (const std::string& text : texts)
    EXPECT_EQ(StrToFontStyleType(text), fstRegular) << text;
  // Ordinals read from a settings file may lie outside the type.
  for (uint32_t v : {4u, 7u, 0x80000000u, UINT32_MAX}) {
    const auto style = static_cast<TFontStyleType>(v);
    EXPECT_EQ(FontStyleTypeToInt(style), -1) << v;
    EXPECT_EQ(FontStyleTypeToStr(style), "regular") << v;
  }
}

template <typename E>
void ExpectNames(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const auto value = static_cast<E>(i);
    EXPECT_EQ(EnumToName(value), names[i]);
    // 99 lies past each list, so a parse that reports success without writing the value fails
    // below.
    E parsed = static_cast<E>(99);
    EXPECT_TRUE(TryNameToEnum(names[i], parsed)) << names[i];
    EXPECT_EQ(parsed, value);
  }
  // A value added to the end of a type without a name in the list fails here.
  EXPECT_EQ(EnumToName(static_cast<E>(names.size())), "");
  EXPECT_EQ(EnumToName(static_cast<E>(UINT32_MAX)), "");
  // An unknown or differently cased name leaves the caller's default.
  E kept = static_cast<E>(1);
  const std::string bad_names[] = {"", names[0] + " ", "OVTOP", "x", names[0].substr(1)};
  for (const std::string& bad : bad_names)
    EXPECT_FALSE(TryNameToEnum(bad, kept)) << bad;
  EXPECT_EQ(kept, static_cast<E>(1));
}

TEST(KOBTypes, StoredNamesAndOrdinals) {
  ExpectNames<TOrientationVertical>({"ovTop", "ovMiddle", "ovBottom"});
  ExpectNames<TOrientationHorizontal>({"ohLeft", "ohCenter", "ohRight"});
  ExpectNames<TWritingType>({"wtKeep", "wtUppercase", "wtLowercase", "wtUppercaseWords",
                             "wtUppercaseFirstLetter", "wtRandom"});
  ExpectNames<TFontStyleType>({"fstRegular", "fstBold", "fstItalic", "fstBoldItalic"});
  ExpectNames<TConjunction>({"conjAND", "conjOR"});
}

}  // namespace
