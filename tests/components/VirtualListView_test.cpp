/*
 * Drives a shown list view with simulated clicks, keys and direct calls, then checks the model's
 * cells and the callbacks raised. Each test gets a fresh view of five rows from the fixture, so
 * sorting, deleting or editing in one test cannot reach the next. CellCenter takes a position on
 * screen, while callbacks and cell infos report the item index behind it; the two differ once a
 * filter hides a row. The mouse tests need real geometry, so the window is shown before any test
 * body runs.
 */
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "components/lists/VirtualListView.h"

namespace {

// Rows "r0".."r4": a text column (editable), an integer column and a text
// column that is not editable.
struct ViewFixture : ::testing::Test {
  ViewFixture() {
    TVirtualListModel* m = View.Model();
    m->AddColumn(vlvColCustomStr, 0, "Name", 80, 1, taLeftJustify, vlvEditText);
    m->AddColumn(vlvColCustomInt, 0, "Num", 60, 2, taRightJustify, vlvEditText);
    m->AddColumn(vlvColCustomStr, 1, "Fixed", 60, 3);
    // Each row's ID equals its index and its number is 10 - i, so r0 holds 10 and r4 holds 6.
    // Numbers fall while names rise, which tells a sort by one column from a sort by the other.
    for (int i = 0; i < 5; ++i)
      m->AddItem(i, false, TInt64Array{10 - i}, TStrArray{"r" + std::to_string(i), ""});
    View.resize(400, 300);
    View.show();
    // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
  }
  // visualRect gives viewport coordinates, so the point must be sent to View.viewport(); sent to
  // the view itself it would be off by the header's height.
  QPoint CellCenter(int APos, int AColumn) const {
    return View.visualRect(View.Model()->index(APos, AColumn)).center();
  }
  std::string Cell(int ARow, int AColumn) const { return View.Model()->GetCellText(ARow, AColumn); }
  void Key(int AKey, Qt::KeyboardModifiers AMods = {}) {
    // An open editor gets the keys. It is looked up at every call because the key before may have
    // moved editing to another cell.
    QWidget* target = View.Editor() ? View.Editor() : static_cast<QWidget*>(&View);
    QTest::keyClick(target, Qt::Key(AKey), AMods);
  }
  TVirtualListView View;
};

}  // namespace

// The direction is shared by the columns and flips with each click: ascending, descending,
// ascending (dynamic, no sort), descending, ascending. r4 leads the first sort because 6 is the
// lowest number, and the second because its name is the highest.
TEST_F(ViewFixture, HeaderClicksAlternateAndADynamicColumnOnlyFlips) {
  int sorted = 0;
  View.Model()->OnSortingDone = [&sorted] { ++sorted; };
  View.Model()->AddColumn(vlvColCustomStrDynamic, 1, "Dyn", 40, 4);
  View.HeaderClicked(1);  // ascending by number: r4 first
  EXPECT_EQ(Cell(0, 0), "r4");
  View.HeaderClicked(0);  // another header: descending
  EXPECT_EQ(Cell(0, 0), "r4");
  EXPECT_EQ(Cell(4, 0), "r0");
  View.HeaderClicked(3);  // dynamic: nothing sorted, direction flips
  EXPECT_EQ(sorted, 2);
  View.HeaderClicked(0);  // descending again
  EXPECT_EQ(Cell(0, 0), "r4");
  // A real click on the header reaches the same handler.
  QHeaderView* header = View.horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
  EXPECT_EQ(Cell(0, 0), "r0");
  // Had the next click still sorted, the direction would have flipped to descending and put r4
  // back on top.
  View.SetAllowSortingColumnHeaders(false);
  View.HeaderClicked(0);
  EXPECT_EQ(Cell(0, 0), "r0");
}

TEST_F(ViewFixture, CheckBoxTogglesWithin17PixelsOrViaRow) {
  View.SetCheckboxes(true);
  // Switching on twice must not add the images again: the count stays 2, not 4.
  View.SetCheckboxes(true);
  EXPECT_EQ(View.StateImages().Count(), 2);
  TIntArray checkedRows;
  View.OnCheckItem = [&](bool AChecked, int32_t AIndex, int32_t AID) {
    EXPECT_EQ(AID, AIndex);
    if (AChecked) checkedRows.push_back(AIndex);
  };
  const int y = CellCenter(1, 0).y();
  // x = 17 is the last pixel that toggles the box and x = 18 the first that does not; y comes from
  // the row's centre.
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, QPoint(17, y));
  EXPECT_TRUE(View.Model()->Item(1).Checked);
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, QPoint(18, CellCenter(2, 0).y()));
  EXPECT_FALSE(View.Model()->Item(2).Checked);
  // Now the whole row counts, so the same click at x = 18 that was ignored above checks row 2.
  View.SetCheckboxViaRow(true);
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, QPoint(18, CellCenter(2, 0).y()));
  EXPECT_TRUE(View.Model()->Item(2).Checked);
  // A row that is not editable resists both ways: x = 5 lies within the box and the whole row
  // counts, yet nothing toggles and no event comes, so checkedRows ends as 1, 2.
  View.Model()->MutableItem(3).Editable = false;
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, QPoint(5, CellCenter(3, 0).y()));
  EXPECT_FALSE(View.Model()->Item(3).Checked);
  EXPECT_EQ(checkedRows, (TIntArray{1, 2}));
  EXPECT_FALSE(View.Model()->data(View.Model()->index(0, 0), Qt::DecorationRole).isNull());

  // Switching off empties the image list and hides the icons too, so the model no longer offers a
  // decoration.
  View.SetCheckboxes(false);
  EXPECT_EQ(View.StateImages().Count(), 0);
  EXPECT_FALSE(View.ShowIcons());
  EXPECT_TRUE(View.Model()->data(View.Model()->index(0, 0), Qt::DecorationRole).isNull());
}

TEST_F(ViewFixture, KeyboardSelectAllCopyPasteAndDelete) {
  View.SetMultiSelect(true);
  int copies = 0, pastes = 0;
  View.OnCopy = [&copies] { ++copies; };
  View.OnPaste = [&pastes] { ++pastes; };
  View.setFocus();
  // A further modifier makes it another shortcut: Ctrl+Shift+A selects nothing, and Ctrl+Alt+C
  // below leaves the copy count at 1.
  Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(View.SelectedPositions().empty());
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(View.SelectedPositions().size(), 5u);
  Key(Qt::Key_C, Qt::ControlModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(pastes, 1);

  View.clearSelection();
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, CellCenter(1, 1));
  QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::ControlModifier, CellCenter(3, 1));
  // Shift does not stop the Delete key. Rows 1 and 3 are selected, so r0, r2 and r4 stay and r2
  // moves up to row 1.
  Key(Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(View.Model()->GetItemCount(), 3);
  EXPECT_EQ(Cell(1, 0), "r2");
  // This blocks the key only; the direct DeleteSelected call further down still removes rows.
  View.SetAllowDelKey(false);
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
  Key(Qt::Key_Delete);
  EXPECT_EQ(View.Model()->GetItemCount(), 3);

  // Every row selected and no handler: all go, one event.
  int done = 0;
  View.Model()->OnDeletionDone = [&done] { ++done; };
  View.selectAll();
  View.DeleteSelected();
  EXPECT_EQ(View.Model()->GetItemCount(), 0);
  EXPECT_EQ(done, 1);
}

TEST_F(ViewFixture, SelectionEventsNameTheRowsBehindAFilter) {
  std::vector<std::pair<bool, int32_t>> events;
  View.OnSelectVirtualListItem = [&events](bool ASelected, int32_t AIndex, int32_t AID) {
    // IDs were set equal to the item index, so a screen position passed by mistake would show here
    // as 3 against 4.
    EXPECT_EQ(AIndex, AID);
    events.emplace_back(ASelected, AIndex);
  };
  View.Model()->AddFilter({1, 0, "r3", 0, 1, 0, 0});  // every row but r3
  View.SetFilterOn(true);
  // With r3 hidden, position 3 shows r4, which is item 4. The second click reports item 4 as
  // deselected before it reports item 0 as selected.
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, CellCenter(3, 1));
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
  EXPECT_EQ(events, (std::vector<std::pair<bool, int32_t>>{{true, 4}, {false, 4}, {true, 0}}));
  TVirtualListViewCellInfo cell;
  const QPoint p = CellCenter(3, 0);
  View.GetCellInfoAt(p.x(), p.y(), cell);
  EXPECT_EQ(cell.ItemIndex, 4);
  EXPECT_EQ(cell.Content, "r4");
}

TEST_F(ViewFixture, DroppingSelectedRowsMovesThemByTheRule) {
  View.SetMultiSelect(true);
  int done = 0;
  View.Model()->OnRearrangingDone = [&done] { ++done; };
  View.selectionModel()->select(View.Model()->index(1, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  View.selectionModel()->select(View.Model()->index(2, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The target lies below the selected rows, so r1 and r2 land after r4 and keep their order.
  View.DropSelectedOn(4);
  TStrArray names;
  for (int i = 0; i < 5; ++i) names.push_back(Cell(i, 0));
  EXPECT_EQ(names, (TStrArray{"r0", "r3", "r4", "r1", "r2"}));
  // Positions 1 and 2 now hold r3 and r4; the selection is emptied rather than left on them.
  EXPECT_TRUE(View.SelectedPositions().empty());
  EXPECT_EQ(done, 1);
  View.SetAllowItemRearranging(false);
  View.selectAll();
  View.DropSelectedOn(0);
  EXPECT_EQ(done, 1);
}

TEST_F(ViewFixture, EditingWithDoubleClickEnterTabAndEscape) {
  int doneCount = 0;
  View.OnCellChangeDone = [&doneCount] { ++doneCount; };
  std::vector<std::pair<std::string, std::string>> changes;
  View.OnCellChange = [&](const TVirtualListViewCellInfo&, int32_t, int32_t, const std::string& AOld,
                          const std::string& ANew, bool&) { changes.emplace_back(AOld, ANew); };

  QTest::mouseDClick(View.viewport(), Qt::LeftButton, {}, CellCenter(0, 0));
  auto* edit = qobject_cast<QLineEdit*>(View.Editor());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "r0");
  edit->setText("first");
  Key(Qt::Key_Return);  // applied, editor moves to the row below
  EXPECT_EQ(Cell(0, 0), "first");
  ASSERT_TRUE(View.Editing());
  EXPECT_EQ(View.EditedCell().ItemIndex, 1);
  // The editor is fetched again because the pointer in edit belonged to the cell in row 0.
  qobject_cast<QLineEdit*>(View.Editor())->setText("ignored");
  Key(Qt::Key_Escape);
  EXPECT_FALSE(View.Editing());
  EXPECT_EQ(Cell(1, 0), "r1");

  // Tab: to the integer column, then past the fixed column into the next row.
  View.StartCellEdit([&] {
    TVirtualListViewCellInfo c;
    View.GetFirstCellOfItem(2, c);
    return c;
  }());
  Key(Qt::Key_Tab);
  EXPECT_EQ(View.EditedCell().ColumnIndex, 1);
  qobject_cast<QLineEdit*>(View.Editor())->setText("not a number");
  // Row 2 holds 10 - 2 = 8. The text is refused but Tab still moves on: column 2 is not editable,
  // so the next stop is column 0 of row 3.
  Key(Qt::Key_Tab);
  EXPECT_EQ(Cell(2, 1), "8");  // refused, unchanged
  EXPECT_EQ(View.EditedCell().ItemIndex, 3);
  EXPECT_EQ(View.EditedCell().ColumnIndex, 0);
  // Going back skips the fixed column as well.
  Key(Qt::Key_Backtab);
  EXPECT_EQ(View.EditedCell().ItemIndex, 2);
  EXPECT_EQ(View.EditedCell().ColumnIndex, 1);
  // Enter in the last row ends editing.
  View.CloseCellEditor();
  TVirtualListViewCellInfo last;
  View.GetFirstCellOfItem(4, last);
  View.StartCellEdit(last);
  qobject_cast<QLineEdit*>(View.Editor())->setText("end");
  // Key_Enter is the keypad's key and Key_Return above the main one; both apply the text. With no
  // row below row 4, the editor closes.
  Key(Qt::Key_Enter);
  EXPECT_FALSE(View.Editing());
  EXPECT_EQ(Cell(4, 0), "end");
  EXPECT_EQ(changes.front(), std::make_pair(std::string("r0"), std::string("first")));
  // Only a lower bound, so the exact number of notifications is left open.
  EXPECT_GE(doneCount, 3);

  // Scrolling closes an open editor.
  View.StartCellEdit(last);
  ASSERT_TRUE(View.Editing());
  // Emitting the signal by hand reports a resize from 80 to 90 without changing the real width;
  // the view answers by closing the editor.
  emit View.horizontalHeader()->sectionResized(0, 80, 90);
  EXPECT_FALSE(View.Editing());
}

TEST_F(ViewFixture, OptionColumnsStorePositionOrKeyAndTheNoValueMarkerBlocks) {
  TVirtualListModel* m = View.Model();
  // The rows were built with one integer and two strings, so both new columns address slots past
  // that data. The empty integer slot still shows as the first option, low.
  const int intCol =
      m->AddColumn(vlvColCustomInt, 1, "Level", 80, 5, taLeftJustify, vlvEditDropDown, vlvFormatShowOption,
                   {"low", "mid", "high"});
  const int strCol =
      m->AddColumn(vlvColCustomStr, 2, "Mode", 80, 6, taLeftJustify, vlvEditDropDownList, vlvFormatShowOption,
                   {"r=Read", "w=Write"});
  // Walks right from the first cell of row 0, with c as both input and output, until it meets the
  // column or runs out of cells. The result is null when no editor opened or when it is not a
  // combo box.
  auto edit = [&](int AColumn) {
    TVirtualListViewCellInfo c;
    View.GetFirstCellOfItem(0, c);
    View.GetCellRight(c, c);
    while (c.Exists() && c.ColumnIndex != AColumn) View.GetCellRight(c, c);
    View.StartCellEdit(c);
    return qobject_cast<QComboBox*>(View.Editor());
  };
  QComboBox* combo = edit(intCol);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "low");
  // The integer column stores the option's position, so high is stored as 2. Text that matches no
  // option is refused and the 2 stays.
  combo->setEditText("high");
  View.ApplyCellEdit();
  EXPECT_EQ(m->GetCellText(0, intCol), "2");
  combo->setEditText("typed");
  View.ApplyCellEdit();
  EXPECT_EQ(m->GetCellText(0, intCol), "2");
  View.CloseCellEditor();

  combo = edit(strCol);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 2);
  // The string column stores the key before the equals sign: entry 1 is w=Write, so w is stored
  // while the box shows Write.
  combo->setCurrentIndex(1);
  View.ApplyCellEdit();
  EXPECT_EQ(m->GetCellText(0, strCol), "w");
  View.CloseCellEditor();
  ASSERT_TRUE(m->SetCellText(0, strCol, "w"));
  combo = edit(strCol);
  EXPECT_EQ(combo->currentText(), "Write");
  View.CloseCellEditor();

  // The hook can replace the value before an editor opens; kNoValue stops the edit altogether.
  View.OnCellChangeInit = [](const TVirtualListViewCellInfo&, int32_t, int32_t, std::string& AValue, bool&, bool&) {
    AValue = kNoValue;
  };
  EXPECT_EQ(edit(strCol), nullptr);
  EXPECT_FALSE(View.Editing());
  // Without the edit box the value is stored at once.
  View.OnCellChangeInit = [](const TVirtualListViewCellInfo&, int32_t, int32_t, std::string& AValue, bool&,
                             bool& AShowEditInput) {
    AValue = "r";
    AShowEditInput = false;
  };
  edit(strCol);
  EXPECT_FALSE(View.Editing());
  EXPECT_EQ(m->GetCellText(0, strCol), "r");
}

TEST_F(ViewFixture, RelativeWidthsShareTheClientWidth) {
  View.SetRelativeColumnWidths(true);
  // 25 pixels are held back. The set widths 80, 60 and 60 add up to 200, so a room of 375 gives
  // 150 and 112; multiplying before the integer division keeps the rounding loss below one pixel.
  const int room = View.viewport()->width() - 25;
  EXPECT_EQ(View.columnWidth(0), 80 * room / 200);
  EXPECT_EQ(View.columnWidth(1), 60 * room / 200);
  // No room: the widths stay as they are.
  const int before = View.columnWidth(0);
  // At 20 pixels the room falls below zero. qWait runs the event loop, so pending layout work is
  // done before the check.
  View.resize(20, 300);
  QTest::qWait(1);
  EXPECT_EQ(View.columnWidth(0), before);
}
