/*
 * Checks the font manager, which keeps a sorted list of fonts and derives from it the visible ones
 * by name filter, switches and styles, and the classifier that tells serif, sans and fixed-pitch
 * faces apart. The tests load names directly or add entries with file paths, change one setting at
 * a time and read the visible list back. Filters and switches take effect at once, with no
 * separate refresh, and they persist in the manager until changed again.
 */
#include <gtest/gtest.h>

#include "components/fonts/KOBFontClassifier.h"
#include "components/fonts/KOBFontManager.h"

namespace {

// Reads through the visible index, so the result reflects both the current filter and the sort
// order.
TStrArray VisibleNames(const TFontManager& AManager) {
  TStrArray names;
  for (int32_t i = 0; i < AManager.FontCountVisible(); ++i) names.push_back(AManager.GetVisibleFont(i).Name);
  return names;
}

}  // namespace

TEST(FontManager, NameFilterTable) {
  TFontManager manager;
  EXPECT_EQ(manager.FontCountVisible(), 0);
  // Deliberately unsorted: the expected lists below are in name order.
  manager.LoadFonts({"DejaVu Serif", "DejaVu Sans", "Liberation Mono", "Noto-Sans", "Courier"});
  ASSERT_EQ(manager.FontCountAll(), 5);
  // With no styles set, each visible font counts as one entry.
  EXPECT_EQ(manager.StyleFontCountVisible(), manager.FontCountVisible());
  struct TCase {
    const char* Filter;
    TStrArray Visible;
  };
  // Parts are separated by commas or semicolons and match anywhere in the name, ignoring case. A
  // leading minus excludes, while a minus alone is ordinary text and finds "Noto-Sans". Exclusions
  // alone start from the full list, and blank parts count as no filter.
  const TCase cases[] = {
      {"SANS", {"DejaVu Sans", "Noto-Sans"}},
      {"-sans", {"Courier", "DejaVu Serif", "Liberation Mono"}},
      {"-", {"Noto-Sans"}},
      {"dejavu, -serif", {"DejaVu Sans"}},
      {"-dejavu; -mono", {"Courier", "Noto-Sans"}},
      {" , ;; ", {"Courier", "DejaVu Sans", "DejaVu Serif", "Liberation Mono", "Noto-Sans"}},
      {"", {"Courier", "DejaVu Sans", "DejaVu Serif", "Liberation Mono", "Noto-Sans"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    manager.SetFilter(c.Filter);
    EXPECT_EQ(VisibleNames(manager), c.Visible);
  }
  // An index past the end yields an empty record instead of failing.
  EXPECT_EQ(manager.GetVisibleFont(99).Name, "");
}

TEST(FontManager, SwitchesAndStyles) {
  TFontManager manager;
  manager.LoadFonts({"DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono"});
  // With the first three switches, the font classes, all off, no font can pass whatever the rest
  // say.
  manager.SetFilterFlags(false, false, false, true, true, true, true, true);
  EXPECT_EQ(manager.FontCountVisible(), 0);
  // The last two switches select by pitch, so turning both off empties the list as well. The next
  // call turns on just the fixed-pitch one.
  manager.SetFilterFlags(true, true, true, true, true, true, false, false);
  EXPECT_EQ(manager.FontCountVisible(), 0);
  manager.SetFilterFlags(true, true, true, true, true, true, true, false);
  EXPECT_EQ(VisibleNames(manager), TStrArray{"DejaVu Sans Mono"});
  manager.SetSwitch(7, true);
  // Switch 0 is the serif class: "DejaVu Serif" goes and the two sans faces stay.
  manager.SetSwitch(0, false);
  EXPECT_EQ(VisibleNames(manager), (TStrArray{"DejaVu Sans", "DejaVu Sans Mono"}));
  // Three of the four styles are on, so two visible fonts give 2 * 3 = 6 entries. Entry 2 is the
  // first font's third enabled style, bold italic.
  manager.SetStyles(true, true, false, true);
  EXPECT_EQ(manager.StyleFontCountVisible(), 6);
  EXPECT_EQ(manager.Styles()[2].Style, 3);
  EXPECT_TRUE(manager.Styles()[2].Bold && manager.Styles()[2].Italic);
  // Names passed to LoadFonts count as system fonts, so hiding those leaves nothing.
  manager.SetVisibleSystemFonts(false);
  EXPECT_EQ(manager.FontCountVisible(), 0);
}

TEST(FontManager, VerticalVariantsOnlyWithoutTheirBaseName) {
  TFontManager manager;
  manager.LoadFonts({"@Ming", "Ming", "@Gothic", "Arial"});
  TStrArray names;
  for (const TFMFontRec& font : manager.Fonts()) names.push_back(font.Name);
  // "@Ming" is dropped because "Ming" is present, while "@Gothic" has no base name and stays.
  EXPECT_EQ(names, (TStrArray{"@Gothic", "Arial", "Ming"}));
  EXPECT_EQ(manager.Fonts()[0].Source, "System");
  EXPECT_EQ(manager.Fonts()[0].FileType, "?");
}

TEST(FontManager, FontFilesAndDeletion) {
  TFontManager manager;
  // One entry can hold several files, joined by a bar, and is found by a single one of them.
  manager.AddFont("Type One", 2, "/fonts/a.PFM|/fonts/a.pfb");
  manager.AddFont("File Font", 1, "/fonts/b.ttf");
  // Loading keeps the two entries added before. Sorted, they are "File Font", "Type One" and
  // "Zeta".
  manager.LoadFonts({"Zeta"});
  EXPECT_EQ(manager.IndexOfFontFile("/fonts/a.PFM"), 1);
  EXPECT_EQ(manager.IndexOfFontFile("/fonts/b.ttf"), 0);
  EXPECT_EQ(manager.Fonts()[0].FileType, "TTF");
  EXPECT_EQ(manager.IndexOfFontFile("/fonts/c.ttf"), -1);
  // Registration for the whole system does not exist here: nothing removed, but the entry goes.
  EXPECT_FALSE(manager.RemoveFont("/fonts/a.PFM", 1));
  EXPECT_EQ(manager.FontCountAll(), 2);
  EXPECT_EQ(manager.FontCountVisible(), 2);
  // Index 5 is out of range and changes nothing. The next call removes "File Font" at index 0.
  manager.DeleteFont(5, true);
  manager.DeleteFont(0, false);
  EXPECT_EQ(VisibleNames(manager), TStrArray{"Zeta"});
  EXPECT_FALSE(manager.AddFontFile("/nonexistent/font.ttf"));
}

TEST(FontClassifier, DejaVuFacesAreSerifSansAndFixed) {
  struct TCase {
    const char* Name;
    int32_t Class;
    bool Fixed;
  };
  // Pitch is reported apart from the class: the mono face is sans (1) and fixed at once.
  for (const TCase& c : {TCase{"DejaVu Serif", 0, false}, TCase{"DejaVu Sans", 1, false},
                         TCase{"DejaVu Sans Mono", 1, true}}) {
    SCOPED_TRACE(c.Name);
    TFontClassification info;
    ClassifyFont(c.Name, info);
    EXPECT_EQ(info.FontClass, c.Class);
    EXPECT_EQ(info.FixedPitch, c.Fixed);
    EXPECT_EQ(info.LineWeight, 1);
  }
}
