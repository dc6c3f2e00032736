/*
 * Connects a table view to the list model for selecting, deleting, drag rearranging, header
 * sorting, check boxes and in-place editing. The model works in row indexes and the view in shown
 * positions, so each action maps between them with RowOfPosition and PositionOfRow or hands
 * positions to a model operation that maps them. Editing is a small state machine: StartCellEdit
 * creates one editor over a cell, ApplyCellEdit writes its value to the model, and CloseCellEditor
 * removes it without writing. Editing_, EditedCell_ and the two editor pointers form its shared
 * state, so callers that need the edited cell's neighbours look them up before closing.
 */
#include "components/lists/VirtualListView.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "components/common/KOBControlHelpers.h"

namespace {

// Fills the empty cells of a selected row with the highlight colour while
// the view has the focus; the rest is the standard drawing.
class TVirtualListDelegate : public QStyledItemDelegate {
 public:
  explicit TVirtualListDelegate(TVirtualListView* AView) : QStyledItemDelegate(AView), View_(AView) {}

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    // Column 0 stays with the standard drawing, which also paints the row's image there. The test
    // asks for the display text, so a cell whose value formats to nothing also counts as empty.
    if (!View_->DefaultDraw() && AIndex.column() > 0 && (AOption.state & QStyle::State_Selected) &&
        View_->hasFocus() && AIndex.data(Qt::DisplayRole).toString().isEmpty()) {
      APainter->fillRect(AOption.rect, ColorToQColor(View_->ColorHighlight(), AOption.palette));
      return;
    }
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    // Right to left, a number with its unit ("31.250 MB") keeps its own order.
    const TVirtualListViewColumnInfo* info = View_->Model()->ColumnInfoOf(AIndex.column());
    // U+2066 and U+2069 open and close a left-to-right isolate, which stops the surrounding
    // right-to-left text from reordering number and unit. The marks go into the style option only,
    // so the model's text stays free of them.
    if (View_->layoutDirection() == Qt::RightToLeft && info && info->ColumnType == vlvColCustomInt &&
        !AOption->text.isEmpty())
      AOption->text = QChar(0x2066) + AOption->text + QChar(0x2069);
  }

 private:
  // Not owned. The view is the delegate's QObject parent and deletes it.
  TVirtualListView* View_;
};

}  // namespace

TVirtualListView::TVirtualListView(QWidget* AParent)
    : TOwnerDataListView(AParent), Model_(new TVirtualListModel(this)), ColorHighlight_(clHighlight) {
  // Must come before the selectionModel() connection below: setModel installs a new selection
  // model, and a connection made earlier would stay on the old one.
  setModel(Model_);
  setItemDelegate(new TVirtualListDelegate(this));
  setSelectionMode(SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(false);

  // A definition's Width reaches the header only through this signal or UpdateColumns, since the
  // header itself gives new sections a default size.
  connect(Model_, &QAbstractItemModel::columnsInserted, this,
          [this](const QModelIndex&, int AFirst, int ALast) { ColumnsAdded(AFirst, ALast); });
  // Scrolling or resizing a column ends an edit.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { CloseCellEditor(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { CloseCellEditor(); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { CloseCellEditor(); });
  // Deselected rows are reported before selected ones, so a handler that keeps a single current
  // row ends with the new one. Positions are turned into row indexes here because the two differ
  // while a filter is on.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& ASelected, const QItemSelection& ADeselected) {
            if (!OnSelectVirtualListItem) return;
            auto report = [this](const QItemSelection& ASelection, bool AState) {
              for (const QItemSelectionRange& range : ASelection)
                for (int pos = range.top(); pos <= range.bottom(); ++pos) {
                  const int32_t row = Model_->RowOfPosition(pos);
                  if (row >= 0) OnSelectVirtualListItem(AState, row, Model_->Item(row).ID);
                }
            };
            report(ADeselected, false);
            report(ASelected, true);
          });
}

TVirtualListView::~TVirtualListView() {
  CloseCellEditor();
  // The model goes with the view; no further signals reach a half-destroyed view.
  Model_->disconnect(this);
}

// ---------------------------------------------------------------- Properties

void TVirtualListView::SetAllowItemRearranging(bool AValue) {
  if (AValue == AllowItemRearranging_) return;
  AllowItemRearranging_ = AValue;
  setDragEnabled(AValue);
}

// Runs in full even when the value is unchanged, because SetCheckboxes relies on it to pass the
// current Checkboxes_ to the model and to take over the size of freshly made images.
void TVirtualListView::SetShowIcons(bool AValue) {
  ShowIcons_ = AValue;
  Model_->SetImages(AValue ? &StateImages_ : nullptr, Checkboxes_);
  if (AValue && StateImages_.Width() > 0) setIconSize(QSize(StateImages_.Width(), StateImages_.Height()));
  UpdateRowHeight(ShowIcons_);
}

void TVirtualListView::SetCheckboxes(bool AValue) {
  if (AValue == Checkboxes_) return;
  // Set before the SetShowIcons calls, which hand this flag to the model. The icons are switched
  // off while the image list is rebuilt, and switching check boxes off leaves them off.
  Checkboxes_ = AValue;
  StateImages_.Clear();
  SetShowIcons(false);
  if (AValue) {
    CreateCheckBoxStateImages(StateImages_);
    SetShowIcons(true);
  }
}

void TVirtualListView::SetColorHighlight(TColor AValue) {
  ColorHighlight_ = AValue;
  viewport()->update();
}

void TVirtualListView::SetMultiSelect(bool AValue) { setSelectionMode(AValue ? ExtendedSelection : SingleSelection); }

void TVirtualListView::SetRelativeColumnWidths(bool AValue) {
  if (AValue == RelativeColumnWidths_) return;
  RelativeColumnWidths_ = AValue;
  UpdateColumns(false, true);
}

// Gives new columns their defined widths. With relative widths on, all columns are then shared out
// again, since each new weight changes the sum.
void TVirtualListView::ColumnsAdded(int AFirst, int ALast) {
  for (int k = AFirst; k <= ALast; ++k)
    if (const TVirtualListViewColumnInfo* info = Model_->ColumnInfoOf(k)) setColumnWidth(k, info->Width);
  if (RelativeColumnWidths_) UpdateColumns(false, true);
}

// Without relative widths, AWidths sets every column back to its defined Width, which discards
// widths the user has dragged.
void TVirtualListView::UpdateColumns(bool ACaptions, bool AWidths) {
  const int count = Model_->columnCount();
  if (ACaptions && count > 0) emit Model_->headerDataChanged(Qt::Horizontal, 0, count - 1);
  if (!AWidths) return;
  if (!RelativeColumnWidths_) {
    for (int k = 0; k < count; ++k) setColumnWidth(k, Model_->ColumnInfoOf(k)->Width);
    return;
  }
  // Widths as weights sharing the client width less 25 pixels; a zero sum
  // or no room leaves the widths as they are.
  double sum = 0;
  for (int k = 0; k < count; ++k) sum += Model_->ColumnInfoOf(k)->Width;
  const int room = viewport()->width() - 25;
  if (sum <= 0 || room <= 0) return;
  // The unit is the weight that one pixel stands for. With widths 100 and 300 and a viewport of
  // 825, room is 800 and unit 0.5, so the columns get 200 and 600 pixels. Rounding down keeps the
  // total within the room.
  const double unit = sum / room;
  for (int k = 0; k < count; ++k)
    setColumnWidth(k, static_cast<int>(std::floor(Model_->ColumnInfoOf(k)->Width / unit)));
}

// ---------------------------------------------------------------- Selection, deleting, rearranging

void TVirtualListView::DeleteSelected() {
  // Read before clearSelection, which would leave nothing to read. The selection is cleared before
  // the rows go, so it cannot end up on the rows that move into their places.
  const TIntArray positions = SelectedPositions();
  if (positions.empty()) return;
  clearSelection();
  Model_->DeleteRows(positions);
}

// ATargetPos is a shown position; -1 moves the rows to the end.
void TVirtualListView::DropSelectedOn(int32_t ATargetPos) {
  if (!AllowItemRearranging_) return;
  const TIntArray positions = SelectedPositions();
  clearSelection();
  Model_->MoveRows(positions, ATargetPos);
}

void TVirtualListView::HeaderClicked(int32_t AColumn) {
  clearSelection();
  TVirtualListViewColumnType type;
  int32_t index;
  Model_->GetColumnTypeAndIndex(AColumn, type, index);
  if (type == vlvColNone || !AllowSortingColumnHeaders_) return;
  CloseCellEditor();
  // One direction flag serves the whole list, not one per column. If it is true, the first click
  // sorts ascending and the next sorts descending, even on a different column. Clicks that sort
  // nothing leave it alone.
  const bool ascending = HeaderAscending_;
  HeaderAscending_ = !HeaderAscending_;
  Model_->SortItems(type, index, !ascending);
}

// ---------------------------------------------------------------- Cells

void TVirtualListView::FillCell(int32_t APos, int32_t AColumn, TVirtualListViewCellInfo& ACellInfo) const {
  // Fills in two stages. A valid row without a valid column still gives a cell that Exists(), with
  // ColumnIndex -1 and EditType vlvEditNone, so callers that need a column must test for it
  // separately.
  ACellInfo = {};
  const int32_t row = Model_->RowOfPosition(APos);
  // Both tests are needed: the shown count changes only in RefreshItemCount, so a row may already
  // be in the array without being shown.
  if (row < 0 || APos >= Model_->rowCount()) return;
  const TVirtualListViewItem& item = Model_->Item(row);
  ACellInfo.ListItem = APos;
  ACellInfo.ItemIndex = row;
  ACellInfo.ItemID = item.ID;
  ACellInfo.ItemSecondID = item.SecondID;
  const TVirtualListViewColumnInfo* info = Model_->ColumnInfoOf(AColumn);
  if (!info) return;
  ACellInfo.ColumnIndex = AColumn;
  ACellInfo.ColumnInfoIndex = Model_->ColumnMap()[AColumn];
  ACellInfo.ColumnID = info->ID;
  ACellInfo.ColumnType = info->ColumnType;
  ACellInfo.EditType = info->EditType;
  ACellInfo.FormatType = info->FormatType;
  // The cell's own text, not the formatted one from ShownText; the editing code compares new
  // values with it.
  ACellInfo.Content = Model_->GetCellText(row, AColumn);
}

void TVirtualListView::GetCellInfoAt(int32_t X, int32_t Y, TVirtualListViewCellInfo& ACellInfo) const {
  ACellInfo = {};
  const int pos = rowAt(Y);
  if (pos < 0) return;
  FillCell(pos, columnAt(X), ACellInfo);
}

// ANext may be ACellInfo itself.
void TVirtualListView::GetCellBelow(const TVirtualListViewCellInfo& ACellInfo, TVirtualListViewCellInfo& ANext) const {
  // Copied out before ANext is cleared, because that also clears ACellInfo when both are the same
  // object, as in EditorTab's loops. Below the last row, FillCell leaves ANext empty.
  const int32_t pos = ACellInfo.Exists() ? ACellInfo.ListItem + 1 : -1, column = ACellInfo.ColumnIndex;
  ANext = {};
  if (pos >= 0) FillCell(pos, column, ANext);
}

void TVirtualListView::GetCellRight(const TVirtualListViewCellInfo& ACellInfo, TVirtualListViewCellInfo& ANext) const {
  const int32_t pos = ACellInfo.Exists() ? ACellInfo.ListItem : -1, column = ACellInfo.ColumnIndex + 1;
  ANext = {};
  // The column test is what ends EditorTab's search. Without it FillCell would return an existing
  // cell with ColumnIndex -1, and the next step right would start again at column 0 of the same
  // row.
  if (pos >= 0 && column < Model_->columnCount()) FillCell(pos, column, ANext);
}

void TVirtualListView::GetCellLeft(const TVirtualListViewCellInfo& ACellInfo, TVirtualListViewCellInfo& ANext) const {
  const int32_t pos = ACellInfo.Exists() ? ACellInfo.ListItem : -1, column = ACellInfo.ColumnIndex - 1;
  ANext = {};
  // Stops at column 0 for the same reason: a cell with ColumnIndex -1 would still exist, and a
  // search to the left would not end.
  if (pos >= 0 && column >= 0) FillCell(pos, column, ANext);
}

void TVirtualListView::GetFirstCellOfItem(int32_t AItemIndex, TVirtualListViewCellInfo& ACellInfo) const {
  ACellInfo = {};
  const int32_t pos = Model_->PositionOfRow(AItemIndex);
  if (pos >= 0 && Model_->columnCount() > 0) FillCell(pos, 0, ACellInfo);
}

void TVirtualListView::GetLastCellOfItem(int32_t AItemIndex, TVirtualListViewCellInfo& ACellInfo) const {
  ACellInfo = {};
  const int32_t pos = Model_->PositionOfRow(AItemIndex);
  if (pos >= 0 && Model_->columnCount() > 0) FillCell(pos, Model_->columnCount() - 1, ACellInfo);
}

void TVirtualListView::ScrollToColumn(int32_t AColumn) {
  const int count = Model_->columnCount();
  if (AColumn < 0 || AColumn >= count) return;
  QScrollBar* bar = horizontalScrollBar();
  if (AColumn == 0) {
    bar->setValue(bar->minimum());
    return;
  }
  if (AColumn == count - 1) {
    bar->setValue(bar->maximum());
    return;
  }
  const int pos = std::max(bar->value(), 0);
  // Start of the column measured from the start of column 0, whatever the scroll position, so it
  // can be compared with the bar's value.
  int left = 0;
  for (int k = 0; k < AColumn; ++k) left += columnWidth(k);
  const int w = columnWidth(AColumn);
  const int cw = viewport()->width();
  // A column wholly in view moves nothing. One that starts left of the visible part is brought to
  // its edge: with the bar at 300, a 400 pixel viewport and a column from 250 to 350, the bar goes
  // to 250.
  if (cw + pos < left + w)
    bar->setValue(pos + left + w - cw + 50);
  else if (pos >= left)
    bar->setValue(left);
}

void TVirtualListView::GetCellRect(int32_t AItemIndex, int32_t AColumn, QRect& ARect, bool AScrollTo) {
  // Scrolling comes first because visualRect gives viewport coordinates, which a later scroll
  // would make stale. Only the horizontal bar moves here; callers bring the row into view
  // themselves. A row that is not shown gives a null rectangle.
  if (AScrollTo) ScrollToColumn(AColumn);
  const int32_t pos = Model_->PositionOfRow(AItemIndex);
  ARect = pos < 0 ? QRect() : visualRect(Model_->index(pos, AColumn));
}

// ---------------------------------------------------------------- In-place editing

QWidget* TVirtualListView::Editor() const {
  // At most one of the two pointers is set, as StartCellEdit closes the old editor before creating
  // one. The result is nullptr when no editor is open.
  if (EditBox_) return EditBox_;
  return ComboBox_;
}

void TVirtualListView::StartCellEdit(const TVirtualListViewCellInfo& ACellInfo) {
  if (!ACellInfo.Exists() || ACellInfo.EditType == vlvEditNone || ACellInfo.ColumnIndex < 0) return;
  if (!Model_->Item(ACellInfo.ItemIndex).Editable) return;
  const TVirtualListViewColumnInfo* info = Model_->ColumnInfoOf(ACellInfo.ColumnIndex);
  if (!info) return;
  std::string value = Model_->GetCellText(ACellInfo.ItemIndex, ACellInfo.ColumnIndex);
  bool canChange = true, showEditInput = true;
  // The handler may replace the value, forbid the edit, or clear showEditInput to supply the value
  // itself. Setting the value to kNoValue cancels too, while an empty text is a valid value.
  if (OnCellChangeInit) OnCellChangeInit(ACellInfo, ACellInfo.ItemIndex, ACellInfo.ItemID, value, canChange, showEditInput);
  if (value == kNoValue || !canChange) return;

  // No editor is opened here: the handler's value goes straight to the model, if it differs from
  // the cell's content and OnCellChange does not refuse it.
  if (!showEditInput) {
    if (value != ACellInfo.Content) {
      if (OnCellChange)
        OnCellChange(ACellInfo, ACellInfo.ItemIndex, ACellInfo.ItemID, ACellInfo.Content, value, canChange);
      if (canChange) {
        Model_->SetCellText(ACellInfo.ItemIndex, ACellInfo.ColumnIndex, value);
        if (OnCellChangeDone) OnCellChangeDone();
        viewport()->update();
      }
    }
    return;
  }

  // Option cells store an index or a key, but the editor shows the option's text. With the items
  // Low, Mid and High, an integer cell holding 2 opens as High; 7 is outside the list and opens as
  // 7, and a text that is no number opens as -1. In text columns an unknown key is shown as it is.
  std::string shown = value;
  if (info->FormatType == vlvFormatShowOption) {
    if (info->ColumnType == vlvColCustomInt) {
      int32_t n = -1;
      if (!VirtualListFuncs::TryParseInt32(value, n)) n = -1;
      shown = n >= 0 && static_cast<size_t>(n) < info->DropDownItems.size() ? info->DropDownItems[n]
                                                                            : std::to_string(n);
    } else {
      const int32_t k = info->DropDownKeyValues.IndexOfKey(value);
      if (k >= 0) shown = info->DropDownKeyValues.Items[k].Value;
    }
  }
  QRect rect;
  // Done before the editor exists, because a scroll that moves a bar closes any open editor. The
  // explicit close afterwards covers the case where nothing scrolled.
  GetCellRect(ACellInfo.ItemIndex, ACellInfo.ColumnIndex, rect, true);
  CloseCellEditor();
  QWidget* editor;
  if (ACellInfo.EditType == vlvEditText) {
    // Being a child of the viewport, the editor can use the cell rectangle from visualRect
    // unchanged as its geometry.
    EditBox_ = new QLineEdit(QString::fromStdString(shown), viewport());
    EditBox_->setAlignment(info->Alignment == taRightJustify ? Qt::AlignRight
                           : info->Alignment == taCenter     ? Qt::AlignHCenter
                                                             : Qt::AlignLeft);
    EditBox_->setFrame(false);
    editor = EditBox_;
  } else {
    ComboBox_ = new QComboBox(viewport());
    TakeWheelOnlyWithFocus(ComboBox_);
    ComboBox_->setEditable(ACellInfo.EditType == vlvEditDropDown);
    ComboBox_->setMaxVisibleItems(16);
    for (const std::string& item : info->DropDownItems) ComboBox_->addItem(QString::fromStdString(item));
    const QString text = QString::fromStdString(shown);
    if (ComboBox_->isEditable()) {
      ComboBox_->setEditText(text);
    } else {
      // A text that is not in the list gives index -1, which opens the box with nothing chosen.
      ComboBox_->setCurrentIndex(ComboBox_->findText(text, Qt::MatchExactly));
    }
    editor = ComboBox_;
  }
  editor->setGeometry(rect);
  editor->installEventFilter(this);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  EditedCell_ = ACellInfo;
  // Raised last, so that eventFilter ignores events caused by showing and focusing the editor, and
  // EditedCell_ is complete by the time it is used.
  Editing_ = true;
}

// Writes the editor's value but leaves the editor open, so it may run several times in one edit.
// kNoValue marks a result that must not be stored.
void TVirtualListView::ApplyCellEdit() {
  if (!Editing_) return;
  const TVirtualListViewColumnInfo* info = Model_->ColumnInfoOf(EditedCell_.ColumnIndex);
  if (!info) return;
  std::string newValue = kNoValue;
  bool canChange = true;
  if (EditBox_)
    newValue = EditBox_->text().toStdString();
  else if (ComboBox_)
    newValue = ComboBox_->currentText().toStdString();
  if (info->FormatType == vlvFormatShowOption) {
    if (info->ColumnType == vlvColCustomInt) {
      // Turns the option text back into its index: with Low, Mid and High, the text High is stored
      // as 2. A typed text that is not in the list becomes kNoValue and leaves the cell unchanged.
      const auto it = std::find(info->DropDownItems.begin(), info->DropDownItems.end(), newValue);
      newValue = it == info->DropDownItems.end() ? kNoValue : std::to_string(it - info->DropDownItems.begin());
    } else {
      std::string key;
      // The first pair with this text wins, so if two keys share a text, the later key cannot be
      // chosen here.
      for (const TKeyValueArrayObjItem& pair : info->DropDownKeyValues.Items)
        if (pair.Value == newValue) {
          key = pair.Key;
          break;
        }
      newValue = key;
    }
  }
  if (newValue != kNoValue && newValue != EditedCell_.Content) {
    if (OnCellChange)
      OnCellChange(EditedCell_, EditedCell_.ItemIndex, EditedCell_.ItemID, EditedCell_.Content, newValue, canChange);
    if (canChange) Model_->SetCellText(EditedCell_.ItemIndex, EditedCell_.ColumnIndex, newValue);
  }
  // Also reported when the value was unchanged and nothing was written; only a refusal by
  // OnCellChange suppresses it.
  if (canChange && OnCellChangeDone) OnCellChangeDone();
}

void TVirtualListView::CloseCellEditor() {
  if (!Editing_) return;
  // Cleared before focus moves and the editor is hidden. Otherwise the FocusOut this causes would
  // reach eventFilter and apply a value that Escape is meant to discard.
  Editing_ = false;
  EditedCell_ = {};
  for (QWidget* editor : {static_cast<QWidget*>(EditBox_), static_cast<QWidget*>(ComboBox_)}) {
    if (!editor) continue;
    editor->removeEventFilter(this);
    if (editor->hasFocus()) setFocus(Qt::OtherFocusReason);
    editor->hide();
    // Deferred because this can run inside the editor's own key event, by way of EditorKey;
    // deleting it at once would destroy an object still handling that event.
    editor->deleteLater();
  }
  EditBox_ = nullptr;
  ComboBox_ = nullptr;
  viewport()->update();
}

bool TVirtualListView::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (Editing_ && AWatched == Editor()) {
    // Keys that EditorKey handles are swallowed. The others return false and reach the editor as
    // normal typing.
    if (AEvent->type() == QEvent::KeyPress) return EditorKey(static_cast<QKeyEvent*>(AEvent));
    // Leaving the editor applies the value; the editor stays open. A combo
    // box's own list taking the focus is no leaving.
    if (AEvent->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(AEvent)->reason() != Qt::PopupFocusReason)
      ApplyCellEdit();
  }
  return QTableView::eventFilter(AWatched, AEvent);
}

bool TVirtualListView::EditorKey(QKeyEvent* AEvent) {
  switch (AEvent->key()) {
    case Qt::Key_Escape:
      CloseCellEditor();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EditorEnter();
      return true;
    case Qt::Key_Tab:
      EditorTab(AEvent->modifiers() & Qt::ShiftModifier);
      return true;
    // Qt usually reports Shift+Tab as Key_Backtab, so both forms have to lead to a step backwards.
    case Qt::Key_Backtab:
      EditorTab(true);
      return true;
    default:
      return false;
  }
}

void TVirtualListView::EditorEnter() {
  TVirtualListViewCellInfo below;
  // Looked up first, since CloseCellEditor resets EditedCell_.
  GetCellBelow(EditedCell_, below);
  ApplyCellEdit();
  CloseCellEditor();
  if (!below.Exists()) return;
  // Aims one row beyond the next cell, so the user also sees what follows. With 10 rows and an
  // edit at position 4, the next cell is 5 and the view scrolls to 6; at the end it stops at 9.
  const int32_t next = std::min(below.ListItem + 1, Model_->rowCount() - 1);
  scrollTo(Model_->index(next, std::max(below.ColumnIndex, 0)), EnsureVisible);
  // The cell again: scrolling may not change it, but its content may have.
  FillCell(below.ListItem, below.ColumnIndex, below);
  StartCellEdit(below);
}

void TVirtualListView::EditorTab(bool ABackwards) {
  auto step = [this, ABackwards](const TVirtualListViewCellInfo& ACell, TVirtualListViewCellInfo& ANext) {
    if (ABackwards)
      GetCellLeft(ACell, ANext);
    else
      GetCellRight(ACell, ANext);
  };
  TVirtualListViewCellInfo next;
  // Cells whose column has no edit type are skipped. The search uses the column's edit type only;
  // a row with Editable off is turned away later by StartCellEdit.
  step(EditedCell_, next);
  while (next.Exists() && next.EditType == vlvEditNone) step(next, next);
  // Kept because closing the editor resets EditedCell_, and the change of row below needs the old
  // position.
  const int32_t pos = EditedCell_.ListItem;
  ApplyCellEdit();
  CloseCellEditor();
  // Nothing editable is left in this row, so the search goes on in the neighbouring one, from its
  // first column forwards or its last backwards. Just one more row is tried, and at either end of
  // the list editing simply stops.
  if (!next.Exists()) {
    const int32_t other = ABackwards ? pos - 1 : pos + 1;
    if (other >= 0 && other < Model_->rowCount()) {
      FillCell(other, ABackwards ? Model_->columnCount() - 1 : 0, next);
      while (next.Exists() && next.EditType == vlvEditNone) step(next, next);
    }
  } else {
    // Read again because applying the edit ran handlers that may have changed this cell's content.
    FillCell(next.ListItem, next.ColumnIndex, next);
  }
  if (next.Exists()) {
    scrollTo(Model_->index(next.ListItem, next.ColumnIndex), EnsureVisible);
    FillCell(next.ListItem, next.ColumnIndex, next);
    StartCellEdit(next);
  }
}

// ---------------------------------------------------------------- Mouse and keyboard

void TVirtualListView::mousePressEvent(QMouseEvent* AEvent) {
  CloseCellEditor();
  QTableView::mousePressEvent(AEvent);
  if (!Checkboxes_) return;
  const QPoint p = AEvent->position().toPoint();
  // With CheckboxViaRow_ a press anywhere on a row toggles it, otherwise only one in the check box
  // area. The base class has already updated the selection by now, so OnCheckItem follows the
  // selection events.
  if (!InCheckBoxArea(p) && !CheckboxViaRow_) return;
  const int pos = rowAt(p.y());
  const int32_t row = Model_->RowOfPosition(pos);
  // A press below the last row gives position -1 and so no row. Rows with Editable off keep their
  // check state.
  if (row < 0 || !Model_->Item(row).Editable) return;
  const bool checked = !Model_->Item(row).Checked;
  Model_->SetChecked(row, checked);
  if (OnCheckItem) OnCheckItem(checked, row, Model_->Item(row).ID);
  viewport()->update();
}

void TVirtualListView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  CloseCellEditor();
  // The base class first: it may take the double click as a press, which
  // would close the editor again.
  QTableView::mouseDoubleClickEvent(AEvent);
  const QPoint p = AEvent->position().toPoint();
  TVirtualListViewCellInfo cell;
  GetCellInfoAt(p.x(), p.y(), cell);
  if (cell.Exists() && cell.EditType != vlvEditNone) StartCellEdit(cell);
}

void TVirtualListView::keyPressEvent(QKeyEvent* AEvent) {
  // Masked to the four real modifiers, so that the keypad flag does not spoil the exact match with
  // Ctrl. Ctrl+Shift+C, for example, does not copy.
  const Qt::KeyboardModifiers mods =
      AEvent->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods == Qt::ControlModifier) {
    if (AEvent->key() == Qt::Key_A) {
      selectAll();
      return;
    }
    if (AEvent->key() == Qt::Key_C && OnCopy) OnCopy();
    if (AEvent->key() == Qt::Key_V && OnPaste) OnPaste();
  }
  if (AEvent->key() == Qt::Key_Delete && AllowDelKey_) DeleteSelected();
  QTableView::keyPressEvent(AEvent);
}

void TVirtualListView::resizeEvent(QResizeEvent* AEvent) {
  QTableView::resizeEvent(AEvent);
  // Relative widths depend on the viewport's width, so they are worked out again after the base
  // class has handled the resize.
  if (RelativeColumnWidths_) UpdateColumns(false, true);
}

void TVirtualListView::dragEnterEvent(QDragEnterEvent* AEvent) {
  // Only rows dragged from this same view are taken; for a drag from another application source()
  // is nullptr.
  if (AllowItemRearranging_ && AEvent->source() == this)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TVirtualListView::dragMoveEvent(QDragMoveEvent* AEvent) {
  if (AllowItemRearranging_ && AEvent->source() == this)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TVirtualListView::dropEvent(QDropEvent* AEvent) {
  if (!AllowItemRearranging_ || AEvent->source() != this) {
    AEvent->ignore();
    return;
  }
  // The rows are moved here; the drag must not remove anything afterwards.
  AEvent->setDropAction(Qt::CopyAction);
  AEvent->accept();
  // rowAt returns -1 below the last row, which MoveRows takes as a move to the end.
  DropSelectedOn(rowAt(AEvent->position().toPoint().y()));
}
