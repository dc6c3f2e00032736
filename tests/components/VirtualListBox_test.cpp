/*
 * Tests a list box and a text combo box through their calls and some simulated keys. The list
 * tests rearrange or delete records and read the integer IDs back, which shows where each record
 * went; handlers may refuse the change, and completion is counted separately. The combo box tests
 * follow placeholders such as <space> through changes of language and into the characters they
 * mean. Format settings are shared by the process, so the test that changes them also resets them.
 */
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "components/controls/TextComboBox.h"
#include "components/lists/VirtualListBox.h"
#include "foundation/platform/FormatSettings.h"

namespace {

struct ListBoxFixture : ::testing::Test {
  void Fill(int ACount) {
    // Both IDs derive from the row, so row 3 has 30 and "s3". An ID read back later names the row
    // the record came from.
    for (int i = 0; i < ACount; ++i) Box.AddItem("item " + std::to_string(i), i * 10, "s" + std::to_string(i), true, 0);
  }
  void Select(std::initializer_list<int> ARows) {
    Box.clearSelection();
    for (int r : ARows) Box.selectionModel()->select(Box.model()->index(r, 0), QItemSelectionModel::Select);
  }
  TIntArray Ids() const {
    TIntArray ids;
    Box.GetItemIDs(ids);
    return ids;
  }
  TVirtualListBox Box;
};

}  // namespace

TEST_F(ListBoxFixture, DroppingTheSelectionLandsBeforeTheTargetOrAtTheEnd) {
  Box.SetMultiSelect(true);
  Fill(6);
  int done = 0;
  Box.OnRearrangingDone = [&done](TVirtualListBox*) { ++done; };
  Select({3, 5});
  // The rows 30 and 50 are taken out in list order and put before 10.
  Box.DropSelectedOn(1);
  EXPECT_EQ(Ids(), (TIntArray{0, 30, 50, 10, 20, 40}));
  Box.OnRearrangingInit = [](TVirtualListBox*, const TIntArray& AOrder, bool& ACan) {
    // The order lists old rows in their new sequence: without 2 and 3 the rows 0, 1, 4 and 5
    // remain, and the taken ones follow. A refusal leaves the list as it was and OnRearrangingDone
    // is not called.
    EXPECT_EQ(AOrder, (TIntArray{0, 1, 4, 5, 2, 3}));
    ACan = false;
  };
  Select({2, 3});
  Box.DropSelectedOn(-1);
  EXPECT_EQ(Ids(), (TIntArray{0, 30, 50, 10, 20, 40}));
  EXPECT_EQ(done, 1);
  Box.OnRearrangingInit = nullptr;
  Box.Clear();
  Fill(6);
  Select({3, 5});
  Box.DropSelectedOn(-1);
  EXPECT_EQ(Ids(), (TIntArray{0, 10, 20, 40, 30, 50}));
}

TEST_F(ListBoxFixture, DeletingWithVetoAndWithEverythingSelected) {
  Box.SetMultiSelect(true);
  Fill(5);
  int done = 0;
  Box.OnDeletionDone = [&done](TVirtualListBox*) { ++done; };
  int asked = 0;
  Box.OnDeleteItem = [&asked](TVirtualListBox*, int32_t AIndex, int32_t AIntID, const std::string& AStrID,
                              bool& ACanDelete) {
    EXPECT_EQ(AIntID, AIndex * 10);
    EXPECT_EQ(AStrID, "s" + std::to_string(AIndex));
    // False for the first row asked and true afterwards, so row 1 stays and row 3 goes. One
    // refusal does not stop the rest.
    ACanDelete = asked++ > 0;
  };
  Select({1, 3});
  Box.DeleteSelected();
  EXPECT_EQ(Ids(), (TIntArray{0, 10, 20, 40}));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Box.model()->rowCount(), 4);

  Box.OnDeleteItem = nullptr;
  done = 0;
  Box.show();
  Box.setFocus();
  QTest::keyClick(&Box, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Box.selectionModel()->selectedIndexes().size(), 0);
  QTest::keyClick(&Box, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Box.selectionModel()->selectedIndexes().size(), 4);
  QTest::keyClick(&Box, Qt::Key_Delete);
  EXPECT_EQ(Box.Count(), 0);
  // Removing all the rows by key reports completion twice, where the partial deletion above
  // reported it once, so a handler must bear a repeated call.
  EXPECT_EQ(done, 2);
}

TEST_F(ListBoxFixture, ItemOrdersAcceptOnlyPermutations) {
  Box.AddItem("a", 10, "", true, 0);
  Box.AddItem("b", 20, "", false, 0);
  Box.AddItem("c", 30, "", true, 0);
  EXPECT_FALSE(Box.SetItemOrder({0, 0, 1}));  // a repeated index would lose a record
  EXPECT_FALSE(Box.SetItemOrder({0, 1, 3}));
  EXPECT_FALSE(Box.SetItemOrder({0, 1}));
  EXPECT_EQ(Ids(), (TIntArray{10, 20, 30}));
  // Each entry is the old index for that position: 10, 20, 30 becomes 30, 10, 20. The disabled
  // state moves along with its record to row 2.
  EXPECT_TRUE(Box.SetItemOrder({2, 0, 1}));
  EXPECT_EQ(Ids(), (TIntArray{30, 10, 20}));
  EXPECT_FALSE(Box.Items()[2].Enabled);

  struct Case {
    TIntArray Given, Cleaned, Order;
    bool Result;
  };
  // The ID list is changed in place: unknown IDs such as 99 are removed and missing ones appended,
  // as 20 is in the first case. A repeated ID makes the call fail and the order stays. The cases
  // share one box, so the last one finds the order of the second.
  const Case cases[] = {
      {{30, 10}, {30, 10, 20}, {30, 10, 20}, true},
      {{20, 99, 10, 30}, {20, 10, 30}, {20, 10, 30}, true},
      {{10, 10, 20}, {10, 10, 20}, {20, 10, 30}, false},
  };
  for (const Case& c : cases) {
    TIntArray ids = c.Given;
    EXPECT_EQ(Box.SetItemOrderByIDs(ids), c.Result);
    EXPECT_EQ(ids, c.Cleaned);
    EXPECT_EQ(Ids(), c.Order);
  }
  EXPECT_EQ(Box.IndexOfID(30), 2);
  EXPECT_EQ(Box.IndexOfID(5), -1);
  // Preferred height: one row more than the records.
  EXPECT_EQ(Box.sizeHint().height(), Box.RowHeight() * 4);
  Box.SetItemHeight(20);
  EXPECT_EQ(Box.sizeHint().height(), 80);
}

TEST(TextComboBox, PlaceholdersAcrossLanguages) {
  TTextComboBox box;
  for (const char* item : {"<space>", "<tab>", ";", "<linebreak>", "<SPACE>", "<empty>"}) box.addItem(item);
  // The blank is turned into a placeholder here because the text already holds one. The plain "a
  // b" further down keeps its blank.
  box.SetTextRaw("a b<tab>");
  box.SetLanguage(1);
  TStrArray items;
  for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
  EXPECT_EQ(items, (TStrArray{"<leerzeichen>", "<tab>", ";", "<zeilenumbruch>", "<leerzeichen>", "<leer>"}));
  EXPECT_EQ(box.TextRaw(), "a<leerzeichen>b<tab>");
  box.SetLanguage(0);
  EXPECT_EQ(box.itemText(0).toStdString(), "<space>");
  EXPECT_EQ(box.itemText(3).toStdString(), "<linebreak>");
  box.SetLanguage(9);
  // Placeholders are recognised in other languages than the current one; language 9 shows the same
  // words as language 0.
  box.SetTextRaw("<espacio>");
  box.SetLanguage(9);
  EXPECT_EQ(box.TextRaw(), "<space>");
  box.SetTextRaw("a b");
  box.SetLanguage(1);
  EXPECT_EQ(box.TextRaw(), "a b");
  box.SetTextRaw("");
  box.SetLanguage(4);
  EXPECT_EQ(box.TextRaw(), "");

  struct Case {
    const char* Shown;
    std::string Meant;
  };
  // Upper and lower case do not matter, and words of several languages may be mixed. A line break
  // means carriage return and line feed, and an empty placeholder inside other text simply
  // vanishes.
  const Case cases[] = {{"<space>;<space>", " ; "},
                        {"abc", "abc"},
                        {"<Tab><zeilenumbruch>", "\t\r\n"},
                        {"<empty>", ""},
                        {"x<vide>y", "xy"}};
  for (const Case& c : cases) {
    box.SetTextRaw(c.Shown);
    EXPECT_EQ(box.GetTextReplaced(), c.Meant) << c.Shown;
  }
  // With this off, the space placeholder is neither replaced nor translated, while the line break
  // still is.
  box.ReplaceSpace = false;
  EXPECT_EQ(box.ReplacePlaceholders("<space><linebreak>"), "<space>\r\n");
  box.SetTextRaw("<space><linebreak>");
  box.SetLanguage(1);
  EXPECT_EQ(box.TextRaw(), "<space><zeilenumbruch>");
}

TEST(TextComboBox, DecimalSeparatorAndChangeEvents) {
  SetFormatSettings({';', ','});
  TTextComboBox box;
  box.ReplaceDecimalSeparatorForLanguage = true;
  struct Case {
    TLanguageID Language;
    const char* From;
    const char* To;
  };
  // Language 1 writes a comma, 0 a point and 6 the separator from the format settings, here a
  // semicolon. Every point or comma is exchanged without regard to grouping, so "1.000,5" becomes
  // "1,000,5".
  const Case cases[] = {{1, "1.5", "1,5"}, {0, "1,5", "1.5"}, {1, "1.000,5", "1,000,5"},
                        {6, "1.5", "1;5"}, {6, "1,5", "1;5"}, {0, "1.5", "1.5"}, {1, "1,5", "1,5"}};
  for (const Case& c : cases) {
    box.SetLanguage(c.Language);
    EXPECT_EQ(box.TranslateText(c.From), c.To) << c.Language << " " << c.From;
  }
  SetFormatSettings({});

  std::vector<std::string> order;
  box.OnSelectionChange = [&order](TTextComboBox*, const std::string& ARaw, const std::string& AReplaced) {
    order.push_back("select " + ARaw + "|" + AReplaced);
  };
  box.OnChange = [&order](TTextComboBox*) { order.push_back("change"); };
  box.SetTextRaw("");
  order.clear();
  box.show();
  QTest::keyClicks(box.lineEdit(), "<tab>");
  ASSERT_GE(order.size(), 2u);
  // Earlier keys report too, so just the last two entries are compared: the selection with its
  // replaced text comes before the general change.
  EXPECT_EQ(order[order.size() - 2], "select <tab>|\t");
  EXPECT_EQ(order.back(), "change");
}
