/*
 * Tests combo boxes that tie a typed value or a pair of IDs to the shown item. Values are set
 * through the setters, through item selection or by simulated keys, and then read back both as
 * value and as shown text. A recurring rule is that OnChange and OnSelectionChange answer the
 * user's input and stay silent when code changes the box. Input that cannot be used is tested as
 * well, since some boxes keep their value and others fall back to a default.
 */
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "components/controls/ValueComboBoxes.h"
#include "texts/SprResGlobal.h"

namespace {

QStringList ItemTexts(const QComboBox& ABox) {
  QStringList texts;
  for (int i = 0; i < ABox.count(); ++i) texts << ABox.itemText(i);
  return texts;
}

// Picks item AIndex with the keyboard, as the user does (fires activated).
void UserPicks(QComboBox& ABox, int AIndex) {
  // Home selects item 0 whatever was selected before, so AIndex presses of Down end on the wanted
  // item. The items passed on the way are selected too and fire their own events.
  ABox.setFocus();
  QTest::keyClick(&ABox, Qt::Key_Home);
  for (int i = 0; i < AIndex; ++i) QTest::keyClick(&ABox, Qt::Key_Down);
}

}  // namespace

TEST(ValueComboBoxes, KeywordTextsAreExact) {
  TAlignmentComboBox align;
  EXPECT_EQ(ItemTexts(align), (QStringList{"Left", "Right", "Center"}));
  // Keywords are lower case and matched exactly. "Center" is the caption, not the keyword, so it
  // does not select the third item.
  align.SetAlignmentAsText("Center");
  EXPECT_EQ(align.Alignment(), taLeftJustify);
  align.SetAlignmentAsText("center");
  EXPECT_EQ(align.Alignment(), taCenter);
  EXPECT_EQ(align.currentText(), "Center");
  EXPECT_EQ(align.AlignmentAsText(), "center");

  TAlignmentVerticalComboBox vertical;
  EXPECT_EQ(ItemTexts(vertical), (QStringList{"Top", "Bottom", "Center"}));
  vertical.SetAlignmentAsText("center");
  EXPECT_EQ(vertical.currentIndex(), 2);
  vertical.SetAlignmentAsText("Bottom");
  EXPECT_EQ(vertical.Alignment(), tavCenter);
  // Changes both the stored caption and item 1. SetItemCaptions below replaces the shown texts
  // alone, so StrAlignBottom still returns "Unten" while the list shows "B".
  vertical.SetStrAlignBottom("Unten");
  EXPECT_EQ(vertical.itemText(1), "Unten");
  vertical.SetItemCaptions("T", "B", "C");
  EXPECT_EQ(ItemTexts(vertical), (QStringList{"T", "B", "C"}));
  EXPECT_EQ(vertical.StrAlignBottom(), "Unten");

  TSizeTypeComboBox size;
  size.SetSizeTypeAsString("MB");
  EXPECT_EQ(size.currentText(), "MB");
  // An unknown keyword drops the earlier MB and returns to the best unit; the previous value is
  // not kept.
  size.SetSizeTypeAsString("kb");
  EXPECT_EQ(size.SizeType(), sizeTypeBestUnit);
  EXPECT_EQ(size.currentText(), "Best Unit");
  // A value outside the list is stored as given while the box shows item 0, so value and index can
  // disagree.
  size.SetSizeType(TSizeType(9));
  EXPECT_EQ(size.SizeType(), 9);
  EXPECT_EQ(size.currentIndex(), 0);

  TFontStyleComboBox style;
  style.SetFontStyleTypeAsString("bold-italic");
  EXPECT_EQ(style.currentText(), "Bold Italic");
  style.SetFontStyleTypeAsInt(7);
  EXPECT_EQ(style.currentText(), "Regular");
  style.SetFontStyleTypeAsString("italic");
  style.SetFontStyleTypeAsString("Bold");
  EXPECT_EQ(style.currentText(), "Regular");
  EXPECT_EQ(style.FontStyleTypeAsInt(), 0);

  EXPECT_EQ(StrToAlignmentVertical("bottom", tavCenter), tavBottom);
  EXPECT_EQ(StrToAlignmentVertical("Top", tavCenter), tavCenter);
  // The numbers do not follow the order of the items: 1 is center and 2 is bottom, though the list
  // shows Top, Bottom, Center. Numbers outside 0 to 2 give tavTop.
  EXPECT_EQ(IntToAlignmentVertical(1), tavCenter);
  EXPECT_EQ(IntToAlignmentVertical(2), tavBottom);
  EXPECT_EQ(IntToAlignmentVertical(-1), tavTop);
  EXPECT_EQ(IntToAlignmentVertical(3), tavTop);
}

TEST(ValueComboBoxes, UserChoicesFireAndCodeChangesDoNot) {
  TAlignmentVerticalComboBox vertical;
  std::vector<TAlignmentVertical> chosen;
  int changes = 0;
  vertical.OnSelectionChange = [&](TAlignmentVerticalComboBox*, TAlignmentVertical AValue) {
    chosen.push_back(AValue);
  };
  vertical.OnChange = [&](QComboBox* ASender) {
    EXPECT_EQ(ASender, &vertical);
    ++changes;
  };
  vertical.SetAlignment(tavBottom);
  vertical.setCurrentIndex(-1);
  EXPECT_EQ(changes, 0);
  UserPicks(vertical, 2);  // Top, Bottom, Center: the third item is center
  EXPECT_EQ(vertical.Alignment(), tavCenter);
  EXPECT_EQ(chosen.back(), tavCenter);
  // Home moves from -1 to 0, then Down to 1 and to 2: three changes for one choice. Had the index
  // not been set to -1 first, the count would depend on the item selected before.
  EXPECT_EQ(changes, 3);

  TSizeTypeComboBox size;
  TFontStyleComboBox style;
  int sizeChanges = 0, styleChanges = 0;
  size.OnChange = [&](QComboBox*) { ++sizeChanges; };
  style.OnChange = [&](QComboBox*) { ++styleChanges; };
  size.SetSizeType(sizeTypeGB);
  style.SetFontStyleType(fstItalic);
  size.setCurrentIndex(-1);
  style.setCurrentIndex(-1);
  EXPECT_EQ(sizeChanges + styleChanges, 0);
  UserPicks(size, 5);
  UserPicks(style, 1);
  EXPECT_EQ(size.SizeType(), sizeTypeTB);
  EXPECT_EQ(style.FontStyleType(), fstBold);
  EXPECT_GT(sizeChanges, 0);
  EXPECT_GT(styleChanges, 0);
}

TEST(NumberComboBox, RangesIntervalsAndTheirLimits) {
  struct TCase {
    int32_t Min, Max, Interval;
    QStringList Head;  // first items
    int Count;
  };
  // The last item is the highest step that does not pass the maximum: 0 to 10 by 3 ends at 9. Near
  // 2147483647 the next step, 2147483646 + 3, no longer fits 32 bits, so the list has to end
  // without computing a wrapped value. The widest range is cut at kMaxNumberComboBoxItems.
  const TCase cases[] = {
      {1, 100, 1, {"1", "2", "3"}, 100},
      {0, 10, 3, {"0", "3", "6", "9"}, 4},
      {2147483640, 2147483647, 3, {"2147483640", "2147483643", "2147483646"}, 3},
      {2147483646, 2147483647, 1, {"2147483646", "2147483647"}, 2},
      {-5, -1, 2, {"-5", "-3", "-1"}, 3},
      {0, 2147483647, 1, {"0", "1"}, kMaxNumberComboBoxItems},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Min);
    TNumberComboBox box;
    // A bound beyond the other one inverts the range and freezes both, so
    // the order depends on the case.
    if (c.Min <= box.ValueMax()) {
      box.SetValueMin(c.Min);
      box.SetValueMax(c.Max);
    } else {
      // A new box has the maximum 10, so a minimum such as 2147483640 has to wait until the
      // maximum is raised.
      box.SetValueMax(c.Max);
      box.SetValueMin(c.Min);
    }
    box.SetValueInterval(c.Interval);
    ASSERT_EQ(box.count(), c.Count);
    EXPECT_EQ(ItemTexts(box).mid(0, int(c.Head.size())), c.Head);
  }

  TNumberComboBox box;
  box.SetValueMin(1);
  box.SetValueMax(100);
  box.SetValueInterval(1);
  box.SetValue(50);
  EXPECT_EQ(box.currentText(), "50");
  // Outside 1 to 100, so the call is ignored and 50 stays.
  box.SetValue(101);
  EXPECT_EQ(box.Value(), 50);
  // A leading sign is accepted. Text with anything after the digits, such as "7x", leaves the
  // value alone.
  box.SetValueAsString("+7");
  EXPECT_EQ(box.Value(), 7);
  box.SetValueAsString("7x");
  box.SetValueAsString("4294967303");  // 7 beyond 32 bits
  EXPECT_EQ(box.Value(), 7);
  // Steps of zero or less are refused, as they would never reach the maximum; the old interval and
  // its 100 items remain.
  box.SetValueInterval(0);
  box.SetValueInterval(-2);
  EXPECT_EQ(box.ValueInterval(), 1);
  EXPECT_EQ(box.count(), 100);

  TNumberComboBox third;
  third.SetValueInterval(3);
  // 10 is within the range but is not one of the items 0, 3, 6 and 9, so it is refused.
  third.SetValue(10);
  EXPECT_EQ(third.Value(), 0);

  // Inverting the range leaves a one-item list and freezes both bounds.
  TNumberComboBox inverted;
  inverted.SetValueMin(20);
  EXPECT_EQ(ItemTexts(inverted), QStringList{"20"});
  // Either call alone would make the range valid again, as 0 to 10 or as 20 to 30, yet both are
  // ignored.
  inverted.SetValueMin(0);
  inverted.SetValueMax(30);
  EXPECT_EQ(inverted.ValueMin(), 20);
  EXPECT_EQ(inverted.ValueMax(), 10);
}

TEST(NumberComboBox, TypedTextSetsTheValueWithoutRangeCheck) {
  TNumberComboBox box;
  box.SetAllowEditing(true);
  ASSERT_TRUE(box.isEditable());
  int changes = 0;
  box.OnChange = [&](QComboBox*) { ++changes; };
  box.lineEdit()->clear();
  // The keys give "4" and then "42", one change each; clearing from code adds none. 42 is accepted
  // although the default maximum is 10.
  QTest::keyClicks(box.lineEdit(), "42");
  EXPECT_EQ(box.Value(), 42);
  EXPECT_EQ(changes, 2);
  // "42x" is not a number, so the value stays, but the edit is still reported.
  QTest::keyClicks(box.lineEdit(), "x");
  EXPECT_EQ(box.Value(), 42);
  EXPECT_EQ(changes, 3);
  box.SetValue(5);
  EXPECT_EQ(changes, 3);
  box.SetAllowEditing(false);
  EXPECT_FALSE(box.isEditable());
}

TEST(IDComboBox, SortingMovesTheRecordsWithTheirTexts) {
  TIDComboBox box;
  box.AddItem("b", "B", 2);
  box.AddItem("\xC3\x84", "AE", 1);  // Ä
  box.AddItem("a", "A", 3);
  EXPECT_EQ(box.AddItemByTextID(532, "R", 4), 3);
  EXPECT_EQ(box.itemText(3), "");
  EXPECT_EQ(box.GetItemTextID(3), 532);
  EXPECT_EQ(box.GetItemTextID(9), -1);
  EXPECT_EQ(box.GetItemCaption(-1), "");
  // An item added by text ID starts with an empty caption. It gets its text before sorting, since
  // the caption decides its place.
  box.setItemText(3, "Regular");
  box.SetSelectedIntId(2);
  box.SetSorted(true);
  EXPECT_TRUE(box.Sorted());
  const QStringList texts = ItemTexts(box);
  ASSERT_EQ(texts.size(), 4);
  // Whether "a" or the umlaut comes first may differ with the collation in use, so both orders
  // pass; what matters is that both stand before "b".
  EXPECT_TRUE(texts.mid(0, 2) == (QStringList{"a", "\xC3\x84"}) || texts.mid(0, 2) == (QStringList{"\xC3\x84", "a"}));
  EXPECT_EQ(texts.mid(2), (QStringList{"b", "Regular"}));
  for (int i = 0; i < box.count(); ++i) {
    const std::string text = box.itemText(i).toStdString();
    const int32_t id = box.Items()[size_t(i)].IntID;
    EXPECT_EQ(id, text == "a" ? 3 : text == "b" ? 2 : text == "Regular" ? 4 : 1);
  }
  // The selection follows the record: "b" was item 0 before sorting and is item 2 now.
  EXPECT_EQ(box.currentText(), "b");
  EXPECT_EQ(box.GetItemTextID(box.IndexOfStrID("R")), 532);
}

TEST(IDComboBox, SelectionByIdsAndByTheUser) {
  TIDComboBox box;
  // The box starts editable, and there Home would move the text cursor instead of selecting the
  // first item, which UserPicks relies on.
  box.SetAllowEditing(false);
  box.AddItem("one", "X", 1);
  box.AddItem("two", "X", 2);
  box.AddItem("three", "Y", 3);
  // A plain QComboBox selects the first item added to it; this one stays without a selection until
  // it is given one.
  EXPECT_EQ(box.currentIndex(), -1);
  EXPECT_EQ(box.SelectedIntId(), -1);
  std::vector<std::pair<std::string, int32_t>> chosen;
  int changes = 0;
  box.OnSelectionChange = [&](TIDComboBox*, const std::string& AStr, int32_t AInt) { chosen.emplace_back(AStr, AInt); };
  box.OnChange = [&](QComboBox*) { ++changes; };
  // Two items share "X"; the first one wins. The unknown "Z" below leaves the selection as it is.
  box.SetSelectedStrId("X");
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(box.SelectedIntId(), 1);
  box.SetSelectedIntId(3);
  EXPECT_EQ(box.SelectedStrId(), "Y");
  box.SetSelectedStrId("Z");
  EXPECT_EQ(box.SelectedIntId(), 3);
  box.setCurrentIndex(-1);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(changes, 0);
  UserPicks(box, 1);
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen.back(), (std::pair<std::string, int32_t>{"X", 2}));
  EXPECT_EQ(box.SelectedIntId(), 2);
}

TEST(IDComboBox, TypingAnItemsTextSelectsItsIds) {
  TIDComboBox box;
  box.SetMaxLength(5);
  box.AddItem("alpha", "a", 1);
  box.AddItem("beta", "b", 2);
  int changes = 0;
  box.OnChange = [&](QComboBox*) { ++changes; };
  box.lineEdit()->clear();
  // The text grows through "b", "be", "bet", "beta" and "betax". The last names no item, so the
  // IDs of "beta" stay selected.
  QTest::keyClicks(box.lineEdit(), "betax");
  EXPECT_EQ(box.SelectedStrId(), "b");
  EXPECT_EQ(changes, 1);  // only "beta" named an item
  // A sixth character exceeds the maximum length of 5 and is dropped.
  QTest::keyClicks(box.lineEdit(), "y");
  EXPECT_EQ(box.currentText(), "betax");
}

TEST(FontStyleComboBoxSpr, SetLanguageRecaptionsOnlyAFullList) {
  // Loading a language does not touch boxes by itself: the new box still shows English until
  // SetLanguage is called. The texts are shared by the process, so English is loaded again at the
  // end.
  SprResLoadLanguage(kLanguageGerman);
  TFontStyleComboBoxSpr box;
  EXPECT_EQ(box.itemText(3), "Bold Italic");
  box.SetLanguage();
  EXPECT_EQ(box.itemText(0).toStdString(), SprResText(532));
  EXPECT_EQ(box.itemText(3).toStdString(), SprResText(533) + " " + SprResText(534));
  // With three items left the captions no longer match the positions, so SetLanguage leaves them
  // all alone.
  box.removeItem(3);
  box.setItemText(0, "x");
  box.SetLanguage();
  EXPECT_EQ(box.itemText(0), "x");
  SprResLoadLanguage(kLanguageEnglish);
}

TEST(AdvancedComboBox, RemoveItem) {
  TAdvancedComboBox box;
  box.addItems({"a", "b", "a"});
  box.setCurrentIndex(1);
  // Removes both items with this text, and the selection stays on "b" although its index falls
  // from 1 to 0.
  box.RemoveItem("a");
  EXPECT_EQ(ItemTexts(box), QStringList{"b"});
  EXPECT_EQ(box.currentText(), "b");
  box.RemoveItem("b");
  EXPECT_EQ(box.count(), 0);
  EXPECT_EQ(box.currentText(), "");

  TAdvancedComboBox editable;
  editable.setEditable(true);
  editable.addItem("only");
  // An editable box has a line edit of its own, whose text must go with the last item.
  editable.RemoveItem("only");
  EXPECT_EQ(editable.currentText(), "");
}
