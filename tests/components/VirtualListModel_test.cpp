// The list model on its own: no window is created in these tests.
#include <QColor>
#include <QFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "components/lists/VirtualListModel.h"
#include "foundation/platform/FormatSettings.h"

using namespace VirtualListFuncs;

namespace {

// Two text columns and one integer column, cells 0, 1 and 0.
struct ListFixture : ::testing::Test {
  // Text and integer cells are stored and numbered separately, so N is integer cell 0 again. Calls
  // that take a column use 2 for it, while sorting names it by type and cell index.
  ListFixture() {
    Model.AddColumn(vlvColCustomStr, 0, "A", 100, 10);
    Model.AddColumn(vlvColCustomStr, 1, "B", 100, 11);
    Model.AddColumn(vlvColCustomInt, 0, "N", 100, 12);
  }
  void Add(int32_t AID, const std::string& AText, int64_t AValue = 0) {
    // The false appends the record at the end; true would insert it at the top.
    Model.AddItem(AID, false, TInt64Array{AValue}, TStrArray{AText, ""});
  }
  // Reads the records themselves, including those a filter hides. ShownColumn goes through
  // rowCount and data and sees what a view would see.
  TIntArray Ids() const {
    TIntArray ids;
    for (int32_t i = 0; i < Model.GetItemCount(); ++i) ids.push_back(Model.Item(i).ID);
    return ids;
  }
  TStrArray ShownColumn(int AColumn) const {
    TStrArray texts;
    for (int p = 0; p < Model.rowCount(); ++p)
      texts.push_back(Model.data(Model.index(p, AColumn)).toString().toStdString());
    return texts;
  }
  TVirtualListModel Model;
};

}  // namespace

TEST(VirtualListModelColumns, AddColumnRulesAndDropDownItems) {
  TVirtualListModel model;
  EXPECT_EQ(model.AddColumn(vlvColNone, 0, "x", 10, 1), -1);
  EXPECT_EQ(model.columnCount(), 0);
  EXPECT_TRUE(model.ColumnInfos().empty());

  EXPECT_EQ(model.AddColumn(vlvColCustomStr, 1, "Opt", 50, 7, taLeftJustify, vlvEditDropDownList, vlvFormatShowOption,
                            {"a=Alpha", " b = Beta", "Gamma"}),
            0);
  const TVirtualListViewColumnInfo& info = model.ColumnInfos()[0];
  // An entry "key=caption" is split and both sides are trimmed; without an equals sign the text
  // serves as both.
  EXPECT_EQ(info.DropDownItems, (TStrArray{"Alpha", "Beta", "Gamma"}));
  ASSERT_EQ(info.DropDownKeyValues.Count(), 3);
  EXPECT_EQ(info.DropDownKeyValues.Items[1].Key, "b");
  EXPECT_EQ(info.DropDownKeyValues.Items[2].Key, "Gamma");
  // The cell count is the highest index plus one: a single column on cell 1 still makes two text
  // cells, and the first texts below fill the unused cell 0.
  EXPECT_EQ(model.StrCellCount(), 2);
  EXPECT_EQ(model.IntCellCount(), 0);

  model.AddStringItem(false, 1, "", "b");
  model.AddStringItem(false, 2, "", "x");
  // The cell holds the key "b" and shows its caption. A key outside the list, such as "x", is
  // shown as it stands.
  EXPECT_EQ(model.ShownText(0, 0), "Beta");
  EXPECT_EQ(model.ShownText(1, 0), "x");
  EXPECT_EQ(model.GetCellText(0, 0), "b");

  // The same type and index again: the definition is overwritten and used twice.
  EXPECT_EQ(model.AddColumn(vlvColCustomStr, 1, "Again", 60, 8), 1);
  EXPECT_EQ(model.ColumnInfos().size(), 1u);
  EXPECT_EQ(model.ColumnMap(), (TIntArray{0, 0}));
  EXPECT_TRUE(model.ColumnInfos()[0].DropDownItems.empty());

  TVirtualListViewColumnType type;
  int32_t index;
  EXPECT_TRUE(model.GetColumnTypeAndIndex(1, type, index));
  EXPECT_EQ(type, vlvColCustomStr);
  EXPECT_EQ(index, 1);
  // Past the last column the type is reset as well, so a caller does not go on with the type of
  // the previous call.
  EXPECT_FALSE(model.GetColumnTypeAndIndex(2, type, index));
  EXPECT_EQ(type, vlvColNone);
  EXPECT_EQ(model.GetCellText(0, 5), "");
}

TEST(VirtualListModelColumns, IntegerFormatsIncluding64BitValues) {
  // The first setting is the decimal separator, as the percent cases show. The settings are shared
  // by the process and are reset further down.
  SetFormatSettings({',', '.'});
  struct Case {
    TVirtualListViewFormatType Format;
    int64_t Value;
    std::string Shown;
  };
  // Values are 64 bits wide throughout. 3725 seconds are 1 hour, 2 minutes and 5 seconds, and 75
  // seconds are short enough to leave the hours out. Percent cells hold hundredths, so 1234 is
  // 12,34. Leading zeros set a least width and never cut digits: 12345 stays whole with three.
  const Case cases[] = {
      {vlvFormatDefault, 5000000000LL, "5000000000"},
      {vlvFormatDefault, -7, "-7"},
      {vlvFormatSecToHMS, 3725, "01:02:05"},
      {vlvFormatSecToMSorHMS, 75, "01:15"},
      {vlvFormat100To1Percent, 1234, "12,34 %"},
      {vlvFormat100To1Percent, 500000000000LL, "5000000000,00 %"},
      {vlvFormatLeadingZeros2, 7, "07"},
      {vlvFormatLeadingZeros3, 7, "007"},
      {vlvFormatLeadingZeros3, 12345, "12345"},
      {vlvFormatLeadingZeros4, 42, "0042"},
      {vlvFormatFileDate, 0, ""},  // month 0: no date
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatIntCell(c.Value, c.Format), c.Shown) << c.Format << " " << c.Value;
  // A packed file date (seconds in two-second steps); the date part follows
  // the locale, the time is left out at midnight.
  const std::string stamp =
      FormatIntCell((44 << 25) | (6 << 21) | (15 << 16) | (13 << 11) | (5 << 5) | 10, vlvFormatFileDate);
  // The time part with its blank has 9 characters, so a shorter text would make the subtraction
  // below wrap. The stored 10 counts two-second steps and appears as 20 seconds.
  ASSERT_GT(stamp.size(), 9u);
  EXPECT_EQ(stamp.substr(stamp.size() - 9), " 13:05:20");
  EXPECT_EQ(FormatIntCell((44 << 25) | (6 << 21) | (15 << 16), vlvFormatFileDate).find(':'), std::string::npos);
  EXPECT_FALSE(FormatIntCell(int64_t{1} << 40, vlvFormatBytesToBestUnit).empty());
  SetFormatSettings({});

  TVirtualListModel model;
  model.AddColumn(vlvColCustomInt, 0, "Opt", 50, 1, taLeftJustify, vlvEditNone, vlvFormatShowOption,
                  {"zero", "one", "two"});
  // The value is an index into the list from zero; 3 and -1 have no entry and appear as numbers.
  for (int64_t v : {1, 3, -1}) model.AddItem(0, false, TInt64Array{v}, {});
  EXPECT_EQ(model.ShownText(0, 0), "one");
  EXPECT_EQ(model.ShownText(1, 0), "3");
  EXPECT_EQ(model.ShownText(2, 0), "-1");
}

TEST_F(ListFixture, AddStringItemAndAddItemCellRules) {
  // The first argument here is the check state, whereas the flag of AddItem chooses top or end.
  Model.AddStringItem(true, 5, "x");
  ASSERT_EQ(Model.GetItemCount(), 1);
  EXPECT_EQ(Model.Item(0).StrCells, (TStrArray{"x", ""}));
  EXPECT_EQ(Model.Item(0).ID, 5);
  EXPECT_TRUE(Model.Item(0).Checked);
  EXPECT_EQ(Model.Item(0).ImageIndex, -1);
  EXPECT_TRUE(Model.Item(0).Editable);
  // Cells beyond the row are dropped, not written past it.
  Model.AddStringItem(false, 6, "a", "b", "c", "d", "e", "f");
  EXPECT_EQ(Model.Item(1).StrCells, (TStrArray{"a", "b"}));

  // Too many texts: none stored. Integers widened or taken as 64 bits.
  Model.AddItem(7, false, TIntArray{3}, TStrArray{"1", "2", "3"});
  EXPECT_EQ(Model.Item(2).StrCells, (TStrArray{"", ""}));
  EXPECT_EQ(Model.Item(2).IntCells, (TInt64Array{3}));
  Model.AddItem(8, true, TInt64Array{5000000000LL}, TStrArray{"top"});
  EXPECT_EQ(Model.Item(0).ID, 8);
  EXPECT_EQ(Model.Item(0).IntCells[0], 5000000000LL);
  EXPECT_EQ(Model.Item(0).StrCells, (TStrArray{"top", ""}));

  // Two integers for one cell: the first is stored and the second dropped. The missing second text
  // is cleared.
  EXPECT_TRUE(Model.SetItemCells(1, TIntArray{9, 9}, TStrArray{"X"}));
  EXPECT_EQ(Model.Item(1).StrCells, (TStrArray{"X", ""}));
  EXPECT_EQ(Model.Item(1).IntCells, (TInt64Array{9}));
  // There are four rows, so index 4 fails even with nothing to store.
  EXPECT_FALSE(Model.SetItemCells(4, TIntArray{}, TStrArray{}));
  // Record 8 went in at the top, so the IDs stand as 8, 5, 6, 7 and ID 7 is found at index 3. For
  // an unknown ID the flag decides whether a record is appended or -1 returned.
  EXPECT_EQ(Model.AddOrReplaceItem(7, false, TInt64Array{1}, TStrArray{}), 3);
  EXPECT_EQ(Model.AddOrReplaceItem(99, false, TInt64Array{1}, TStrArray{}), -1);
  EXPECT_EQ(Model.AddOrReplaceItem(99, true, TInt64Array{1}, TStrArray{}), 4);
  EXPECT_EQ(Model.rowCount(), 5);
}

TEST_F(ListFixture, SetCellTextStores64BitIntegersAndRefusesNonNumbers) {
  Add(1, "a");
  EXPECT_TRUE(Model.SetCellText(0, 2, " 5000000000\t"));
  EXPECT_EQ(Model.Item(0).IntCells[0], 5000000000LL);
  // Blanks around a number are accepted, but the rest must be a decimal number within 64 bits. A
  // refused text leaves the old value in the cell.
  for (const char* bad : {"", "  ", "12x", "0x10", "99999999999999999999"}) {
    EXPECT_FALSE(Model.SetCellText(0, 2, bad)) << bad;
    EXPECT_EQ(Model.Item(0).IntCells[0], 5000000000LL);
  }
  EXPECT_TRUE(Model.SetCellText(0, 1, "text"));
  EXPECT_EQ(Model.GetCellText(0, 1), "text");
  EXPECT_EQ(Model.GetCellText(0, 2), "5000000000");
}

TEST(VirtualListModelRows, GetFreeID) {
  TVirtualListModel model;
  model.AddColumn(vlvColCustomStr, 0, "A", 10, 0);
  EXPECT_EQ(model.GetFreeID(1), 1);
  model.AddStringItem(false, 3, "");
  model.AddStringItem(false, 8, "");
  // The result is one above the highest ID and not the first gap, though 1 is still free. The
  // argument is a lower bound, hence 20 in the next check.
  EXPECT_EQ(model.GetFreeID(1), 9);
  EXPECT_EQ(model.GetFreeID(20), 20);
}

TEST_F(ListFixture, ArrayFormRoundTripWithIdsAndCheckStates) {
  Model.AddItem(5, false, TInt64Array{42}, TStrArray{"a", "b"});
  Model.AddItem(6, false, TInt64Array{5000000000LL}, TStrArray{"c", ""});
  Model.MutableItem(1).SecondID = 3;
  Model.MutableItem(1).Checked = true;
  TStrArray2D saved;
  Model.SaveItemsToArray(true, true, false, saved);
  ASSERT_EQ(saved.size(), 2u);
  // With both flags set, a row starts with ID, second ID and check state, followed by the text
  // cells and then the integer cells. Loading expects the same order.
  EXPECT_EQ(saved[0], (TStrArray{"5", "0", "0", "a", "b", "42"}));
  EXPECT_EQ(saved[1], (TStrArray{"6", "3", "1", "c", "", "5000000000"}));

  TStrArray2D withHeader;
  Model.SaveItemsToArray(false, false, true, withHeader);
  EXPECT_EQ(withHeader[0], (TStrArray{"A", "B", "N"}));

  // This row has five fields where six are needed and is skipped. The next one has seven and is
  // loaded: "x" and "y" are no numbers and become 0, and the surplus field is ignored. Two saved
  // rows plus this one make three.
  saved.push_back({"7", "0", "1", "short", "row"});
  saved.push_back({"x", "0", "1", "bad", "id", "y", "extra"});
  QSignalSpy inserted(&Model, &QAbstractItemModel::rowsInserted);
  Model.LoadItemsFromArray(true, true, saved, true);
  ASSERT_EQ(Model.GetItemCount(), 3);
  ASSERT_EQ(inserted.count(), 1);  // one announcement for the load: 2 shown, then 3
  EXPECT_EQ(inserted[0][1].toInt(), 2);
  EXPECT_EQ(Model.rowCount(), 3);
  EXPECT_EQ(Model.Item(1).IntCells[0], 5000000000LL);
  EXPECT_EQ(Model.Item(1).SecondID, 3);
  EXPECT_TRUE(Model.Item(1).Checked);
  EXPECT_EQ(Model.Item(2).ID, 0);
  EXPECT_EQ(Model.Item(2).IntCells[0], 0);
  TStrArray2D again;
  Model.SaveItemsToArray(true, true, false, again);
  EXPECT_EQ(again[0], saved[0]);
  EXPECT_EQ(again[1], saved[1]);
}

TEST_F(ListFixture, StableSortKeepsEqualRunsInBothDirections) {
  struct Case {
    TStrArray Texts;
    bool Descending;
    TIntArray Ids;
  };
  // The expected IDs are positions in Texts. "A" and "a" count as equal and keep their order in
  // both directions: descending gives 0, 1, 2, where reversing the ascending result would give 0,
  // 2, 1. Accented letters sort behind "f" because their bytes are higher.
  const Case cases[] = {
      {{"b", "A", "a"}, false, {1, 2, 0}},
      {{"b", "a", "A"}, false, {1, 2, 0}},
      {{"b", "A", "a"}, true, {0, 1, 2}},
      {{"a", "b", "b"}, false, {0, 1, 2}},   // equal keys as the last run
      {{"b", "b", "a"}, true, {0, 1, 2}},    // the same descending
      {{"é", "É", "e", "f"}, false, {2, 3, 0, 1}},  // upper case beyond ASCII, bytes compared
  };
  for (const Case& c : cases) {
    Model.Clear();
    for (size_t i = 0; i < c.Texts.size(); ++i) Add(static_cast<int32_t>(i), c.Texts[i]);
    Model.SortItems(vlvColCustomStr, 0, c.Descending);
    EXPECT_EQ(Ids(), c.Ids) << c.Texts[0] << c.Texts[1] << c.Descending;
  }
  Model.Clear();
  int sorted = 0;
  Model.OnSortingDone = [&sorted] { ++sorted; };
  for (int64_t v : {3, 1, 3, 2, 1}) Add(static_cast<int32_t>(Model.GetItemCount()), "", v);
  Model.SortDescending(vlvColCustomInt, 0);
  EXPECT_EQ(Ids(), (TIntArray{0, 2, 3, 1, 4}));
  EXPECT_EQ(Model.Item(0).SortInt, 3);
  // Sorting starts from the current order, here 0, 2, 3, 1, 4 with the values 3, 3, 2, 1, 1. Equal
  // values keep that sequence, which gives 1, 4, 3, 0, 2.
  Model.SortAscending(vlvColCustomInt, 0);
  EXPECT_EQ(Ids(), (TIntArray{1, 4, 3, 0, 2}));
  // Dynamic texts are not sorted, so the handler is not called and the count stays at 2.
  Model.SortItems(vlvColCustomStrDynamic, 0, false);
  EXPECT_EQ(sorted, 2);
}

TEST_F(ListFixture, FilterCombinesEntriesAndMapsPositionsAfterChanges) {
  // ID and integer cell both equal the index, so "apple" is the one record with 0 in its integer
  // cell.
  for (const char* text : {"apple", "banana", "cherry", "apricot"}) Add(Model.GetItemCount(), text, Model.GetItemCount());
  Model.SetFilterOn(true);
  EXPECT_EQ(Model.rowCount(), 0);  // no entries: no row
  Model.SetFilterOn(false);
  EXPECT_EQ(Model.rowCount(), 4);

  Model.AddFilter({1, 0, "ap", 0, 3, 0, 0});  // begins with "ap"
  Model.AddFilter({2, 0, "", 0, 1, 0, 1});    // integer cell not 0
  Model.AddFilter({7, 0, "", 0, 0, 0, 0});    // not applicable
  Model.SetFilterOn(true);
  // A row must satisfy all the applicable entries: "ap" leaves apple and apricot, and the integer
  // entry then drops apple. The third entry has no effect.
  EXPECT_EQ(ShownColumn(0), (TStrArray{"apricot"}));
  Model.ClearFilters();
  Model.AddFilter({1, 0, "an", 0, 2, 0, 0});  // contains
  Model.AddFilter({1, 0, "cherry", 0, 1, 0, 0});
  Model.ApplyFilter();
  EXPECT_EQ(ShownColumn(0), (TStrArray{"banana"}));
  Model.ClearFilters();
  // In this text mode the entry keeps rows that differ from the given text, so just "banana"
  // disappears.
  Model.AddFilter({1, 0, "banana", 0, 1, 0, 0});
  Model.ApplyFilter();
  EXPECT_EQ(ShownColumn(0), (TStrArray{"apple", "cherry", "apricot"}));

  // Adding and deleting rebuild the visible rows; positions are mapped.
  Add(10, "date");
  EXPECT_EQ(ShownColumn(0), (TStrArray{"apple", "cherry", "apricot", "date"}));
  // The argument is a visible position. Position 1 is the record with ID 2, while record index 1
  // is the hidden "banana", which must survive.
  Model.DeleteRows({1});  // shown "cherry"
  EXPECT_EQ(Ids(), (TIntArray{0, 1, 3, 10}));
  EXPECT_EQ(ShownColumn(0), (TStrArray{"apple", "apricot", "date"}));
  // Both arguments are visible positions as well. The records become date, apple, banana, apricot,
  // with "banana" still hidden.
  Model.MoveRows({2}, 0);  // "date" before "apple"
  EXPECT_EQ(ShownColumn(0), (TStrArray{"date", "apple", "apricot"}));
  EXPECT_EQ(Model.RowOfPosition(0), 0);
  EXPECT_EQ(Model.PositionOfRow(1), 1);  // row 1 is banana... now apple
  Model.SetFilterOn(false);
  EXPECT_EQ(Model.rowCount(), 4);
}

TEST_F(ListFixture, DeletingAsksTheHandlerAndAppliesToAll) {
  for (int i = 0; i < 5; ++i) Add(i, "r");
  int done = 0;
  Model.OnDeletionDone = [&done] { ++done; };
  TIntArray asked;
  Model.OnDeleteItem = [&asked](int32_t AIndex, int32_t, bool& ACanDelete, bool& AApplyToAll) {
    asked.push_back(AIndex);
    ACanDelete = AIndex != 1;
    // Applying to all repeats the current answer for the remaining rows: row 1 is refused alone,
    // row 3 is allowed, and row 4 is deleted without being asked about.
    AApplyToAll = AIndex == 3;
  };
  Model.DeleteRows({1, 3, 4});
  EXPECT_EQ(asked, (TIntArray{1, 3}));
  EXPECT_EQ(Ids(), (TIntArray{0, 1, 2}));
  EXPECT_EQ(done, 1);

  Model.OnDeleteItem = [](int32_t, int32_t, bool& ACanDelete, bool& AApplyToAll) {
    ACanDelete = false;
    AApplyToAll = true;
  };
  Model.DeleteRows({0, 1, 2});
  EXPECT_EQ(Model.GetItemCount(), 3);
  Model.OnDeleteItem = nullptr;
  Model.DeleteRows({});
  // The refused deletion and the empty one add a single report between them.
  EXPECT_EQ(done, 2);
  Model.DeleteRows({0, 1, 2});
  EXPECT_EQ(Model.GetItemCount(), 0);
  EXPECT_EQ(Model.rowCount(), 0);
  EXPECT_EQ(done, 3);
}

TEST(VirtualListModelRows, DropOrders) {
  struct Case {
    TIntArray Taken;
    int32_t Target;
    TIntArray Order;
  };
  // The target is a position in the list left once the taken rows are out. Taking 1 and 2 leaves
  // 0, 3, 4, so target 2 puts the block before 4, and a target of 3 or more appends it. An order
  // lists old rows in their new sequence.
  const Case cases[] = {
      {{1, 2}, 4, {0, 3, 4, 1, 2}},
      {{3}, 1, {0, 3, 1, 2, 4}},
      {{1, 2}, 5, {0, 3, 4, 1, 2}},  // below the last row
      {{1, 2}, 2, {0, 3, 1, 2, 4}},  // onto a dragged row
      {{3, 4}, 4, {0, 1, 2, 3, 4}},  // onto the block's end: appended
      {{0}, 0, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(DropOrder(5, c.Taken, c.Target), c.Order) << c.Target;
}

TEST_F(ListFixture, ShownCountIsAnnouncedAtTheEndNotAsReset) {
  // A model reset makes a view drop its selection and scroll position, so the changes must arrive
  // as inserted or removed rows.
  QSignalSpy reset(&Model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&Model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&Model, &QAbstractItemModel::rowsRemoved);
  int added = 0;
  Model.OnAddingDone = [&added](const TIntArray& AItems) {
    EXPECT_EQ(AItems.size(), 1u);
    ++added;
  };
  Model.BeginUpdate();
  for (int i = 0; i < 10; ++i) Add(i, "x");
  // Between BeginUpdate and EndUpdate the records exist, but the shown count does not move.
  // EndUpdate announces rows 0 to 9 in one step, and OnAddingDone is not called for them.
  EXPECT_EQ(Model.rowCount(), 0);
  Model.EndUpdate();
  EXPECT_EQ(added, 0);
  EXPECT_EQ(Model.rowCount(), 10);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 9);
  Add(10, "y");
  EXPECT_EQ(added, 1);
  // Of eleven records four remain. The single removal starts at position 4, since views learn just
  // of the shorter count.
  Model.SetItemLimit(4);
  EXPECT_EQ(Model.GetItemCount(), 4);
  EXPECT_EQ(Model.rowCount(), 4);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 4);
  EXPECT_EQ(reset.count(), 0);
  Model.ClearAll();
  EXPECT_EQ(Model.columnCount(), 0);
  EXPECT_EQ(Model.rowCount(), 0);
  EXPECT_EQ(Model.StrCellCount(), 2);  // the counts stay
}

TEST_F(ListFixture, RolesCarryStylesColoursAndDynamicContent) {
  Model.AddColumn(vlvColCustomStrDynamic, 1, "D", 50, 13);
  Add(1, "a");
  Model.MutableItem(0).FontStyle = fsBold;
  Model.MutableItem(0).FontColor = 0x0000FF;  // red
  // One entry covers text cell 0 alone; column 1 has none and falls back to the font colour of the
  // row.
  Model.MutableItem(0).CellFontColors = {0x00FF00};
  Model.OnFetchDynamicStrColumnContent = [](int32_t, int32_t AStrColumnIndex, int32_t& AID, std::string& AContent) {
    AContent = "dyn" + std::to_string(AStrColumnIndex);
    // The ID is passed by reference, so reading the cell writes 77 into the record. The fetched
    // text is not stored, which is why the text cell stays empty.
    AID = 77;
  };
  EXPECT_TRUE(Model.data(Model.index(0, 0), Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(Model.data(Model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));
  EXPECT_EQ(Model.data(Model.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_EQ(Model.data(Model.index(0, 3)).toString(), "dyn1");
  EXPECT_EQ(Model.Item(0).ID, 77);
  EXPECT_EQ(Model.Item(0).StrCells[1], "");
  Model.SetDefaultDraw(true);
  // With default drawing on, the model returns no font even though the record is still bold.
  EXPECT_FALSE(Model.data(Model.index(0, 0), Qt::FontRole).isValid());
}
