/*
 * Checks a font list in two layers: first the model alone, driven by plain pixel positions and
 * keys, then the widget built on it. The model tests share a fixture of equal item heights, so the
 * expected index of a click is its position divided by 30. Clicks and keys change the selection in
 * the model, and a notify flag tells the caller whether a choice is to be reported. The widget
 * test supplies its items through a callback and paints once before it reads the item heights and
 * aims its clicks by them.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "components/fonts/FontListBox.h"

namespace {

using TKey = TFontListBoxModel::TKey;

// Ten items of 30 pixels in a view of 100 pixels.
TFontListBoxModel TenItems() {
  TFontListBoxModel model;
  // Has to be on before SetCount, which otherwise leaves the count as it was.
  model.OwnerData = true;
  model.SetCount(10);
  for (size_t i = 0; i < 10; ++i) {
    model.Items()[i].Height = 30;
    model.Items()[i].FontName = "Font " + std::to_string(i);
  }
  return model;
}

std::vector<int32_t> Selected(const TFontListBoxModel& AModel) {
  std::vector<int32_t> selected;
  for (size_t i = 0; i < AModel.Items().size(); ++i)
    if (AModel.Items()[i].Selected) selected.push_back(int32_t(i));
  return selected;
}

}  // namespace

TEST(FontListBoxModel, CountTakesEffectOnlyWithOwnerData) {
  TFontListBoxModel model = TenItems();
  // Selects item 1 (40 / 30), so that there is a selection for the later SetCount to drop.
  model.Click(40, false, false);
  model.OwnerData = false;
  // The 4 is ignored, yet the call still resets the items: the selection goes and the heights
  // return to 0.
  model.SetCount(4);
  EXPECT_EQ(model.Count(), 10);
  EXPECT_EQ(model.ItemIndex(), -1);
  EXPECT_EQ(model.Items()[3].Height, 0);
  EXPECT_TRUE(Selected(model).empty());
}

TEST(FontListBoxModel, PagingSelectsOneLargeChangeAwayAndScrolls) {
  TFontListBoxModel model = TenItems();
  model.SetLargeChange(2);
  bool notify = false;
  ASSERT_TRUE(model.Key(TKey::Home, false, 100, notify));
  EXPECT_TRUE(notify);
  // Moves by LargeChange, from 0 to 2. Items 0 to 2 take 90 of the 100 pixels, so nothing scrolls
  // yet.
  model.Key(TKey::PageDown, false, 100, notify);
  EXPECT_EQ(model.ItemIndex(), 2);
  EXPECT_EQ(model.TopIndex(), 0);
  model.Key(TKey::PageDown, false, 100, notify);
  model.Key(TKey::PageDown, false, 100, notify);
  EXPECT_EQ(model.ItemIndex(), 6);
  EXPECT_EQ(model.TopIndex(), 5);  // the page ends with item 6
  // From 6 to 8, then held at the last item, 9, instead of running on to 10 and 12.
  for (int i = 0; i < 3; ++i) model.Key(TKey::PageDown, false, 100, notify);
  EXPECT_EQ(model.ItemIndex(), 9);
  model.Key(TKey::PageUp, false, 100, notify);
  EXPECT_EQ(model.ItemIndex(), 7);
  // From 7 through 5, 3 and 1 to 0, where the last two steps are held.
  for (int i = 0; i < 5; ++i) model.Key(TKey::PageUp, false, 100, notify);
  EXPECT_EQ(model.ItemIndex(), 0);
  EXPECT_EQ(model.TopIndex(), 0);
  EXPECT_EQ(Selected(model), std::vector<int32_t>{0});
  model.Key(TKey::Up, false, 100, notify);
  EXPECT_EQ(model.ItemIndex(), 0);
  model.Key(TKey::End, false, 100, notify);
  EXPECT_EQ(model.ItemIndex(), 9);
}

TEST(FontListBoxModel, LargeChangeIsAtLeastOneForTallItems) {
  TFontListBoxModel model = TenItems();
  // A painted item taller than the view gives index - TopIndex - 1 = -1.
  model.SetLargeChange(0 - 0 - 1);
  EXPECT_EQ(model.LargeChange(), 1);
  bool notify = false;
  // The view of 20 pixels is lower than one item of 30. Paging must still advance by one item, or
  // the key would leave the user stuck.
  model.Key(TKey::Home, false, 20, notify);
  model.Key(TKey::PageDown, false, 20, notify);
  EXPECT_EQ(model.ItemIndex(), 1);
  model.Key(TKey::PageUp, false, 20, notify);
  EXPECT_EQ(model.ItemIndex(), 0);
}

TEST(FontListBoxModel, ShiftClickCtrlAAndClicksBelowTheLastItem) {
  TFontListBoxModel model = TenItems();
  model.MultiSelect = true;
  model.Click(5, false, false);
  EXPECT_TRUE(model.NotifySelect());
  EXPECT_EQ(model.InitialFontName, "Font 0");
  // 125 / 30 is item 4, and the shift click extends the selection from the earlier click on item
  // 0.
  model.Click(4 * 30 + 5, false, true);
  EXPECT_EQ(Selected(model), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(model.ItemIndex(), 4);
  // 210 is the first pixel of item 7, since item 6 ends at 209. With Ctrl the item joins the
  // selection and the others stay.
  model.Click(7 * 30, true, false);
  EXPECT_EQ(Selected(model), (std::vector<int32_t>{0, 1, 2, 3, 4, 7}));

  // Starts as true to prove that selecting everything clears it: no single font was chosen.
  bool notify = true;
  model.Key(TKey::SelectAll, true, 100, notify);
  EXPECT_FALSE(notify);
  EXPECT_EQ(Selected(model).size(), 10u);

  // The items end at 300, so 301 hits none, and the click clears the selection and leaves nothing
  // to report.
  model.Click(10 * 30 + 1, false, false);
  EXPECT_EQ(model.ItemIndex(), -1);
  EXPECT_TRUE(Selected(model).empty());
  EXPECT_FALSE(model.NotifySelect());

  TFontListBoxModel empty;
  EXPECT_FALSE(empty.Key(TKey::Down, false, 100, notify));
  EXPECT_EQ(empty.ItemIndex(), -1);
}

TEST(FontListBox, PaintsMeasuresAndTellsTheChosenFont) {
  TFontListBox box;
  box.resize(300, 200);
  box.SetOwnerData(true);
  box.SetShowSubTitle(true);
  box.OnData = [](TFontListBox*, std::string& AName, std::string& AText, std::string& ASub, TFontStyles&,
                  int32_t AIndex) {
    AName = AIndex % 2 ? "DejaVu Serif" : "DejaVu Sans";
    // Item 1 gets a line break so that its height can be compared with that of the one-line item
    // 0.
    AText = AIndex == 1 ? "two\r\nlines" : "Sample";
    ASub = AName;
  };
  std::vector<std::string> chosen;
  box.OnSelectFont = [&](TFontListBox*, const std::string& AName) { chosen.push_back(AName); };
  box.SetCount(20);
  box.show();
  // Forces a paint, after which the model holds measured heights.
  box.grab();
  const auto& items = box.Model().Items();
  ASSERT_GT(items[0].Height, 0);
  // The second line of text is set in item 1's own font. The tolerance of 2 below allows for the
  // two faces differing slightly in height.
  const int line = QFontMetrics(QFont("DejaVu Serif")).height();
  EXPECT_NEAR(items[1].Height - items[0].Height, line, 2);
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(20, items[0].Height + 3));
  EXPECT_EQ(chosen, std::vector<std::string>{"DejaVu Serif"});
  // Still inside item 1, which is already selected, so the callback does not run again.
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(20, items[0].Height + 5));
  EXPECT_EQ(chosen.size(), 1u);

  // On this dark background each channel of the selection colour is 0x32 higher: 0x20 + 0x32 =
  // 0x52. White has no room for that and gets a light tint instead.
  box.SetBackgroundColor(0x202020);
  EXPECT_EQ(box.SelectionColor(), 0x525252u);
  box.SetBackgroundColor(clWhite);
  EXPECT_EQ(box.SelectionColor(), 0xFFEBD7u);
}
