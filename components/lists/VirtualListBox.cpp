/*
 * Shows a list of records and lets the user reorder and delete them. The model holds the records,
 * the delegate paints straight from them and from the box's colours, and the box turns keys and
 * drops into changes. Deleting some rows and dropping rows work alike: the selection is read by
 * row, a new record list is built, the selection is cleared and the model is reset with the
 * result. The selection flags therefore have to be collected before the reset. Callbacks can
 * refuse a deletion or a rearrangement before it takes effect.
 */
#include "components/lists/VirtualListBox.h"

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

// The records and their Qt list: one row per record.
class TVirtualListBoxModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& AParent = {}) const override {
    return AParent.isValid() ? 0 : static_cast<int>(Items.size());
  }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    if (!AIndex.isValid() || AIndex.row() >= rowCount() || ARole != Qt::DisplayRole) return {};
    return QString::fromStdString(Items[AIndex.row()].Text);
  }
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override {
    if (!AIndex.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  }
  QStringList mimeTypes() const override { return {QStringLiteral("application/x-vantrel-listboxrows")}; }
  QMimeData* mimeData(const QModelIndexList& AIndexes) const override {
    if (AIndexes.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    // No rows travel in the drag data; a drop reads the box's selection instead.
    data->setData(mimeTypes().front(), QByteArray());
    return data;
  }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

  void Reset(TVirtualListBoxItems&& AItems) {
    beginResetModel();
    Items = std::move(AItems);
    endResetModel();
  }
  void Append(TVirtualListBoxItem&& AItem) {
    // Both numbers are the row the record will have, so they are taken before it is added.
    beginInsertRows({}, rowCount(), rowCount());
    Items.push_back(std::move(AItem));
    endInsertRows();
  }

  TVirtualListBoxItems Items;
};

namespace {

QColor Paint(TColor AColor, const QPalette& APalette) { return ColorToQColor(AColor, APalette); }

class TVirtualListBoxDelegate : public QStyledItemDelegate {
 public:
  explicit TVirtualListBoxDelegate(TVirtualListBox* ABox) : QStyledItemDelegate(ABox), Box_(ABox) {}

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    const bool selected = AOption.state & QStyle::State_Selected;
    const QRect r = AOption.rect;
    APainter->fillRect(r, selected ? Paint(Box_->ColorHighlight, AOption.palette)
                                   : AOption.palette.color(QPalette::Base));
    const int i = AIndex.row();
    if (i < 0 || i >= Box_->Count()) return;
    const TVirtualListBoxItem& item = Box_->Items()[i];
    const QString text = QString::fromStdString(item.Text);
    const QFontMetrics fm(AOption.font);
    const int h = r.height();
    // A quarter of the row height is the margin. From right to left the text's left edge is
    // computed from its width: a row from 0 to 99, height 20, with a text 30 wide gives 99 + 1 -
    // 30 - 5 = 65.
    const int x = Box_->layoutDirection() == Qt::RightToLeft ? r.right() + 1 - fm.horizontalAdvance(text) - h / 4
                                                              : r.left() + h / 4;
    const int top = r.top() + (h - fm.height()) / 2;
    TColor color = item.Enabled ? Box_->ColorFontEnabled : Box_->ColorFontDisabled;
    if (selected) color = item.Enabled ? Box_->ColorFontHighlightEnabled : Box_->ColorFontHighlightDisabled;
    APainter->save();
    APainter->setFont(AOption.font);
    APainter->setPen(Paint(color, AOption.palette));
    // A point given to drawText lies on the baseline, hence the ascent on top of the centred
    // line's upper edge.
    APainter->drawText(QPoint(x, top + fm.ascent()), text);
    APainter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    return QSize(QStyledItemDelegate::sizeHint(AOption, AIndex).width(), Box_->RowHeight());
  }

 private:
  TVirtualListBox* Box_;
};

}  // namespace

namespace VirtualListBoxFuncs {

bool IsPermutation(const TIntArray& AOrder, size_t ACount) {
  // Once the length is right, being in range and without repeats is enough: no index can then be
  // missing. With a count of 3, the order 0, 0, 2 fails at the second 0.
  if (AOrder.size() != ACount) return false;
  std::vector<bool> seen(ACount, false);
  for (int32_t i : AOrder) {
    if (i < 0 || static_cast<size_t>(i) >= ACount || seen[i]) return false;
    seen[i] = true;
  }
  return true;
}

TIntArray DropOrder(const std::vector<bool>& ASelected, int32_t ATarget) {
  TIntArray before, selection, after;
  // Rows keep their order within each group. With five rows, 1 and 3 selected, target 4 gives 0,
  // 2, 1, 3, 4; the target may itself be selected: target 1 gives 0, 1, 3, 2, 4.
  for (int32_t i = 0; i < static_cast<int32_t>(ASelected.size()); ++i) {
    if (ASelected[i])
      selection.push_back(i);
    else if (ATarget < 0 || i < ATarget)
      before.push_back(i);
    else
      after.push_back(i);
  }
  before.insert(before.end(), selection.begin(), selection.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

}  // namespace VirtualListBoxFuncs

using namespace VirtualListBoxFuncs;

TVirtualListBox::TVirtualListBox(QWidget* AParent) : QListView(AParent), Model_(new TVirtualListBoxModel(this)) {
  setModel(Model_);
  setItemDelegate(new TVirtualListBoxDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(false);
}

const TVirtualListBoxItems& TVirtualListBox::Items() const { return Model_->Items; }

int32_t TVirtualListBox::AddItem(const std::string& AText, int32_t AIntID, const std::string& AStrID, bool AEnabled,
                                 int32_t ATag) {
  Model_->Append({ATag, AStrID, AIntID, AText, AEnabled});
  return Count() - 1;
}

bool TVirtualListBox::IsSelected(int32_t AIndex) const {
  return selectionModel()->isSelected(Model_->index(AIndex, 0));
}

void TVirtualListBox::Clear() {
  Model_->Reset({});
  if (OnDeletionDone) OnDeletionDone(this);
}

void TVirtualListBox::DeleteItems(bool AUnselected) {
  const int32_t count = Count();
  std::vector<bool> selected(count);
  bool any = false, all = count > 0;
  for (int32_t i = 0; i < count; ++i) {
    selected[i] = IsSelected(i);
    any = any || selected[i];
    all = all && selected[i];
  }
  // Without a selection nothing happens, for AUnselected as well, and OnDeletionDone is not
  // called.
  if (!any) return;
  if (all && !AUnselected && !OnDeleteItem) {
    // As designed: cleared first, then the (empty) pass below, so
    // OnDeletionDone comes twice.
    Clear();
    // The flags go too, or the loop below would read records that are gone.
    selected.clear();
  }
  TVirtualListBoxItems kept;
  // A reference to the model's own records: OnDeleteItem must not add or remove any while the loop
  // runs.
  const TVirtualListBoxItems& items = Items();
  for (size_t i = 0; i < selected.size(); ++i) {
    // Selected rows are candidates when AUnselected is false, unselected ones when it is true;
    // OnDeleteItem gets canDelete as true and may clear it.
    bool canDelete = selected[i] != AUnselected;
    if (canDelete && OnDeleteItem) OnDeleteItem(this, static_cast<int32_t>(i), items[i].IntID, items[i].StrID, canDelete);
    if (!canDelete) kept.push_back(items[i]);
  }
  clearSelection();
  if (!selected.empty()) Model_->Reset(std::move(kept));
  if (OnDeletionDone) OnDeletionDone(this);
}

bool TVirtualListBox::SetItemOrder(const TIntArray& ANewOrder) {
  if (!IsPermutation(ANewOrder, Items().size())) return false;
  TVirtualListBoxItems ordered;
  ordered.reserve(ANewOrder.size());
  // Records A, B, C with the order 2, 0, 1 become C, A, B. They are copied, as the model keeps the
  // old list until the reset.
  for (int32_t i : ANewOrder) ordered.push_back(Items()[i]);
  clearSelection();
  Model_->Reset(std::move(ordered));
  return true;
}

bool TVirtualListBox::SetItemOrderByIDs(TIntArray& AIDs) {
  const TVirtualListBoxItems& items = Items();
  if (AIDs.size() > items.size()) {
    // From the back, so that erasing does not shift the entries still to be looked at.
    for (size_t k = AIDs.size(); k-- > 0;)
      if (IndexOfID(AIDs[k]) < 0) AIDs.erase(AIDs.begin() + static_cast<std::ptrdiff_t>(k));
  } else if (AIDs.size() < items.size()) {
    for (const TVirtualListBoxItem& item : items)
      if (std::find(AIDs.begin(), AIDs.end(), item.IntID) == AIDs.end()) AIDs.push_back(item.IntID);
  }
  if (AIDs.size() != items.size()) return false;
  TIntArray order;
  // A list that had the right length from the start was not touched above; an unknown id in it
  // becomes -1 and a repeated one a repeated index, and SetItemOrder refuses both.
  for (int32_t id : AIDs) order.push_back(IndexOfID(id));
  return SetItemOrder(order);
}

void TVirtualListBox::GetItemIDs(TIntArray& AIDs) const {
  AIDs.clear();
  for (const TVirtualListBoxItem& item : Items()) AIDs.push_back(item.IntID);
}

int32_t TVirtualListBox::IndexOfID(int32_t AIntID) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items()[i].IntID == AIntID) return i;
  return -1;
}

void TVirtualListBox::DropSelectedOn(int32_t ATarget) {
  if (!AllowItemRearranging_) return;
  std::vector<bool> selected(Count());
  for (int32_t i = 0; i < Count(); ++i) selected[i] = IsSelected(i);
  // A target past the end counts as below the last row. The callback gets the finished order and
  // can still refuse it.
  const TIntArray order = DropOrder(selected, ATarget >= Count() ? -1 : ATarget);
  bool canRearrange = true;
  if (OnRearrangingInit) OnRearrangingInit(this, order, canRearrange);
  if (!canRearrange) return;
  SetItemOrder(order);
  if (OnRearrangingDone) OnRearrangingDone(this);
}

void TVirtualListBox::SetAllowItemRearranging(bool AValue) {
  if (AValue == AllowItemRearranging_) return;
  AllowItemRearranging_ = AValue;
  setDragEnabled(AValue);
}

void TVirtualListBox::SetMultiSelect(bool AValue) { setSelectionMode(AValue ? ExtendedSelection : SingleSelection); }

void TVirtualListBox::SetItemHeight(int32_t AValue) {
  ItemHeight_ = AValue;
  doItemsLayout();
  updateGeometry();
}

int32_t TVirtualListBox::RowHeight() const {
  return ItemHeight_ > 0 ? ItemHeight_ : QFontMetrics(font()).size(0, QStringLiteral("Wg")).height();
}

QSize TVirtualListBox::sizeHint() const {
  // One row more than there are records: three rows of 20 pixels ask for 80, and an empty list
  // asks for one row.
  return QSize(QListView::sizeHint().width(), RowHeight() * (Count() + 1));
}

void TVirtualListBox::keyPressEvent(QKeyEvent* AEvent) {
  // Leaves out the keypad flag, so that it cannot spoil the comparison below.
  const Qt::KeyboardModifiers mods =
      AEvent->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (MultiSelect() && mods == Qt::ControlModifier && AEvent->key() == Qt::Key_A) {
    selectAll();
    return;
  }
  if (AEvent->key() == Qt::Key_Delete && AllowDelKey_) DeleteSelected();
  QListView::keyPressEvent(AEvent);
}

void TVirtualListBox::dragEnterEvent(QDragEnterEvent* AEvent) {
  if (AllowItemRearranging_ && AEvent->source() == this)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TVirtualListBox::dragMoveEvent(QDragMoveEvent* AEvent) {
  if (AllowItemRearranging_ && AEvent->source() == this)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TVirtualListBox::dropEvent(QDropEvent* AEvent) {
  if (!AllowItemRearranging_ || AEvent->source() != this) {
    AEvent->ignore();
    return;
  }
  // The records are moved here; the drag must not remove anything afterwards.
  AEvent->setDropAction(Qt::CopyAction);
  // Plain accept, because acceptProposedAction would put the proposed action back in place of the
  // copy.
  AEvent->accept();
  // Outside the rows indexAt gives an invalid index, whose row is -1: the selection then goes
  // below the last row.
  DropSelectedOn(indexAt(AEvent->position().toPoint()).row());
}

void TVirtualListBox::changeEvent(QEvent* AEvent) {
  QListView::changeEvent(AEvent);
  if (AEvent->type() == QEvent::LayoutDirectionChange || AEvent->type() == QEvent::FontChange) {
    // The default row height follows the font and the text's side follows the direction, so either
    // change needs a new layout and a repaint.
    doItemsLayout();
    viewport()->update();
  }
}
