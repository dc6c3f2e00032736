/*
 * Combo boxes that keep a typed value behind their rows: alignments, size units, numbers, items
 * with ids and font styles, and a plain box that can remove items by text. The base class answers
 * a user's choice or typing with Change. The derived Change methods work out the value from the
 * current row or text, store it, and then call the base version, which fires OnChange. Setters
 * called by code select under a signal blocker and fire neither callback.
 */
#include "components/controls/ValueComboBoxes.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>

#include "components/common/KOBControlHelpers.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/textcase/KOBTextCaseFuncs.h"
#include "texts/SprResGlobal.h"

static QString Q(const std::string& AText) { return QString::fromStdString(AText); }

TAlignmentVertical StrToAlignmentVertical(const std::string& AText, TAlignmentVertical ADefault) {
  // The comparison is exact, so "Top" with a capital gives ADefault.
  if (AText == "top") return tavTop;
  if (AText == "center") return tavCenter;
  if (AText == "bottom") return tavBottom;
  return ADefault;
}

TAlignmentVertical IntToAlignmentVertical(int32_t AValue) {
  // 0 and numbers outside the range both mean top.
  switch (AValue) {
    case 1: return tavCenter;
    case 2: return tavBottom;
    default: return tavTop;
  }
}

// ---------------------------------------------------------------------------

TValueComboBoxBase::TValueComboBoxBase(QWidget* AParent) : QComboBox(AParent) {
  TakeWheelOnlyWithFocus(this);
  // activated reports choices by the user and not setCurrentIndex, so the setters do not end up in
  // Change.
  connect(this, &QComboBox::activated, this, [this](int) { Change(); });
}

void TValueComboBoxBase::Change() {
  if (OnChange) OnChange(this);
}

void TValueComboBoxBase::SetEditableStyle(bool AEditable) {
  // Without this exit a second call with true would connect textEdited again and run Change twice
  // for each keystroke.
  if (AEditable == isEditable()) return;
  const QSignalBlocker blocker(this);
  const int index = currentIndex();
  setEditable(AEditable);
  if (AEditable) {
    // Typed text is a value, not a new item.
    setInsertPolicy(QComboBox::NoInsert);
    // Qt creates a new line edit when the box becomes editable and deletes it when it stops being
    // so, hence a connection at each switch. textEdited reports typing and not setEditText.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) { Change(); });
  }
  setCurrentIndex(index);
}

// ---------------------------------------------------------------------------

TAlignmentComboBox::TAlignmentComboBox(QWidget* AParent) : TValueComboBoxBase(AParent) {
  const QSignalBlocker blocker(this);
  // ItemIndex_ records the row of each value, and the other methods look rows up there, so this
  // order can change without touching them. The first value listed is the one shown at the start.
  for (TAlignment value : {taLeftJustify, taRightJustify, taCenter}) {
    addItem(Q(Captions_[value]));
    ItemIndex_[value] = count() - 1;
  }
  setMaxVisibleItems(3);
  setCurrentIndex(0);
}

void TAlignmentComboBox::SetAlignment(TAlignment AValue) {
  // The range test protects the array access below, since a cast can give an enum any number.
  if (AValue == Alignment_ || AValue < 0 || AValue > 2) return;
  Alignment_ = AValue;
  const QSignalBlocker blocker(this);
  setCurrentIndex(ItemIndex_[AValue]);
}

std::string TAlignmentComboBox::AlignmentAsText() const {
  switch (Alignment_) {
    case taRightJustify: return "right";
    case taCenter: return "center";
    default: return "left";
  }
}

void TAlignmentComboBox::SetAlignmentAsText(const std::string& AValue) {
  // An unknown word leaves the alignment as it is.
  if (AValue == "right")
    SetAlignment(taRightJustify);
  else if (AValue == "left")
    SetAlignment(taLeftJustify);
  else if (AValue == "center")
    SetAlignment(taCenter);
}

void TAlignmentComboBox::SetCaption(TAlignment AValue, const std::string& AText) {
  if (Captions_[AValue] == AText) return;
  Captions_[AValue] = AText;
  setItemText(ItemIndex_[AValue], Q(AText));
}

void TAlignmentComboBox::SetItemCaptions(const std::string& ALeft, const std::string& ARight,
                                         const std::string& ACenter) {
  setItemText(ItemIndex_[taLeftJustify], Q(ALeft));
  setItemText(ItemIndex_[taRightJustify], Q(ARight));
  setItemText(ItemIndex_[taCenter], Q(ACenter));
}

void TAlignmentComboBox::Change() {
  // Searches ItemIndex_ backwards, from the row to its value. The value is stored before the
  // callbacks, so handlers read the new one.
  const int index = currentIndex();
  if (index < 0) return;
  for (TAlignment value : {taLeftJustify, taRightJustify, taCenter})
    if (ItemIndex_[value] == index) Alignment_ = value;
  if (OnSelectionChange) OnSelectionChange(this, Alignment_);
  TValueComboBoxBase::Change();
}

// ---------------------------------------------------------------------------

TAlignmentVerticalComboBox::TAlignmentVerticalComboBox(QWidget* AParent) : TValueComboBoxBase(AParent) {
  const QSignalBlocker blocker(this);
  // Row 1 is bottom here, while IntToAlignmentVertical turns 1 into center. A row number is
  // therefore not an alignment number and has to go through ItemIndex_.
  for (TAlignmentVertical value : {tavTop, tavBottom, tavCenter}) {
    addItem(Q(Captions_[value]));
    ItemIndex_[value] = count() - 1;
  }
  setMaxVisibleItems(3);
  setCurrentIndex(0);
}

void TAlignmentVerticalComboBox::SetAlignment(TAlignmentVertical AValue) {
  if (AValue == Alignment_ || AValue < 0 || AValue > 2) return;
  Alignment_ = AValue;
  const QSignalBlocker blocker(this);
  setCurrentIndex(ItemIndex_[AValue]);
}

std::string TAlignmentVerticalComboBox::AlignmentAsText() const {
  switch (Alignment_) {
    case tavCenter: return "center";
    case tavBottom: return "bottom";
    default: return "top";
  }
}

void TAlignmentVerticalComboBox::SetAlignmentAsText(const std::string& AValue) {
  // The test keeps an unknown word from reaching the tavTop default, so it changes nothing instead
  // of choosing top.
  if (AValue == "top" || AValue == "center" || AValue == "bottom")
    SetAlignment(StrToAlignmentVertical(AValue, tavTop));
}

void TAlignmentVerticalComboBox::SetCaption(TAlignmentVertical AValue, const std::string& AText) {
  if (Captions_[AValue] == AText) return;
  Captions_[AValue] = AText;
  setItemText(ItemIndex_[AValue], Q(AText));
}

void TAlignmentVerticalComboBox::SetItemCaptions(const std::string& ATop, const std::string& ABottom,
                                                 const std::string& ACenter) {
  setItemText(ItemIndex_[tavTop], Q(ATop));
  setItemText(ItemIndex_[tavBottom], Q(ABottom));
  setItemText(ItemIndex_[tavCenter], Q(ACenter));
}

void TAlignmentVerticalComboBox::Change() {
  const int index = currentIndex();
  if (index < 0) return;
  for (TAlignmentVertical value : {tavTop, tavCenter, tavBottom})
    if (ItemIndex_[value] == index) Alignment_ = value;
  if (OnSelectionChange) OnSelectionChange(this, Alignment_);
  TValueComboBoxBase::Change();
}

// ---------------------------------------------------------------------------

TSizeTypeComboBox::TSizeTypeComboBox(QWidget* AParent) : TValueComboBoxBase(AParent) {
  const QSignalBlocker blocker(this);
  // The first entry is null because row 0 shows StrBestUnit_, which SetStrBestUnit can change
  // later.
  const char* const captions[] = {nullptr, "Byte", "KB", "MB", "GB", "TB"};
  for (int value = 0; value < 6; ++value) {
    addItem(value == 0 ? Q(StrBestUnit_) : QString::fromLatin1(captions[value]));
    ItemIndex_[value] = count() - 1;
  }
  // SetSizeType has no equality exit, so the row is selected even if SizeType_ already holds this
  // value.
  SetSizeType(sizeTypeBestUnit);
}

void TSizeTypeComboBox::SetSizeType(TSizeType AValue) {
  SizeType_ = AValue;
  if (AValue < 0 || AValue > 5) return;
  const QSignalBlocker blocker(this);
  setCurrentIndex(ItemIndex_[AValue]);
}

void TSizeTypeComboBox::SetStrBestUnit(const std::string& AValue) {
  if (StrBestUnit_ == AValue) return;
  StrBestUnit_ = AValue;
  setItemText(ItemIndex_[sizeTypeBestUnit], Q(AValue));
}

void TSizeTypeComboBox::Change() {
  const int index = currentIndex();
  if (index < 0) return;
  // ItemIndex_ is indexed by the unit's number, so the position that matches the row is the size
  // type itself.
  for (int value = 0; value < 6; ++value)
    if (ItemIndex_[value] == index) SizeType_ = TSizeType(value);
  if (OnSelectionChange) OnSelectionChange(this, SizeType_);
  TValueComboBoxBase::Change();
}

// ---------------------------------------------------------------------------

TNumberComboBox::TNumberComboBox(QWidget* AParent) : TValueComboBoxBase(AParent) {
  setMaxVisibleItems(15);
  BuildList();
  const QSignalBlocker blocker(this);
  // BuildList leaves no row selected, so the first one is chosen here.
  setCurrentIndex(0);
}

void TNumberComboBox::BuildList() {
  const QSignalBlocker blocker(this);
  // Saves typed text, which clear() would wipe out.
  const QString shown = isEditable() ? currentText() : QString();
  clear();
  // 64-bit counting, so that a range ending near the top of int32 stops
  // instead of wrapping round.
  QStringList items;
  int64_t n = ValueMin_;
  // The loop body runs once before the test, so the list holds at least ValueMin_. From 0 to 10 in
  // steps of 4 it gives 0, 4 and 8. kMaxNumberComboBoxItems limits the rows of a wide range.
  do {
    items << QString::number(n);
    n += ValueInterval_;
  } while (n <= ValueMax_ && n <= std::numeric_limits<int32_t>::max() && items.size() < kMaxNumberComboBoxItems);
  addItems(items);
  // The selection is left to the box: a drop-down list shows no item.
  setCurrentIndex(-1);
  if (isEditable()) setEditText(shown);
}

void TNumberComboBox::SetValue(int32_t AValue) {
  if (AValue == Value_) return;
  // Rows are written by QString::number without grouping signs, so an exact text match finds the
  // number. A value without a row is refused: with 0, 4 and 8 a call with 5 changes nothing.
  const int index = findText(QString::number(AValue), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return;
  const QSignalBlocker blocker(this);
  setCurrentIndex(index);
  Value_ = AValue;
}

void TNumberComboBox::SetValueAsString(const std::string& AValue) {
  int32_t value = 0;
  if (TryParseInt32(AValue, value)) SetValue(value);
}

void TNumberComboBox::SetValueMin(int32_t AValue) {
  if (AValue == ValueMin_ || ValueMin_ > ValueMax_) return;
  ValueMin_ = AValue;
  BuildList();
}

void TNumberComboBox::SetValueMax(int32_t AValue) {
  if (AValue == ValueMax_ || ValueMin_ > ValueMax_) return;
  ValueMax_ = AValue;
  BuildList();
}

void TNumberComboBox::SetValueInterval(int32_t AValue) {
  // A step below 1 would not lead BuildList towards ValueMax_, and the list would fill up to its
  // cap.
  if (AValue == ValueInterval_ || AValue < 1) return;
  ValueInterval_ = AValue;
  BuildList();
}

void TNumberComboBox::SetAllowEditing(bool AValue) { SetEditableStyle(AValue); }

void TNumberComboBox::Change() {
  int32_t value = 0;
  // Typed text may be a number that has no row. Text that does not parse leaves Value_ at the last
  // number that did, and OnChange fires all the same.
  if (TryParseInt32(currentText().toStdString(), value)) Value_ = value;
  TValueComboBoxBase::Change();
}

// ---------------------------------------------------------------------------

TIDComboBox::TIDComboBox(QWidget* AParent) : TValueComboBoxBase(AParent) {
  SetEditableStyle(true);
  setMaxVisibleItems(8);
}

int32_t TIDComboBox::Append(TIDComboBoxItem AItem) {
  const QSignalBlocker blocker(this);
  // Copied out before AItem is moved away.
  const QString caption = Q(AItem.Caption);
  // Items_ and the rows of the box run in parallel: index i must mean the same item in both. Add
  // rows through this method, because a plain addItem would leave Items_ behind.
  Items_.push_back(std::move(AItem));
  // A new item of an empty drop-down list must not become the selection.
  const int index = currentIndex();
  // Selecting a row can overwrite what the user has typed, so the text is kept and put back.
  const QString text = currentText();
  addItem(caption);
  setCurrentIndex(index);
  if (isEditable()) setEditText(text);
  return count() - 1;
}

int32_t TIDComboBox::AddItem(const std::string& ACaption, const std::string& AStrID, int32_t AIntID) {
  // -1 marks an item without a text number; GetItemTextID returns the same for an index out of
  // range.
  return Append({-1, AStrID, AIntID, ACaption, {}});
}

int32_t TIDComboBox::AddItemByTextID(int32_t ATextID, const std::string& AStrID, int32_t AIntID) {
  // Caption is left empty, so the new row is blank until a text is set for it.
  return Append({ATextID, AStrID, AIntID, {}, {}});
}

int32_t TIDComboBox::GetItemTextID(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? Items_[size_t(AIndex)].TextID : -1;
}

std::string TIDComboBox::GetItemCaption(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? Items_[size_t(AIndex)].Caption : std::string();
}

int32_t TIDComboBox::IndexOfIntID(int32_t AIntID) const {
  // If several items share an id, the first one is found.
  for (size_t i = 0; i < Items_.size(); ++i)
    if (Items_[i].IntID == AIntID) return int32_t(i);
  return -1;
}

int32_t TIDComboBox::IndexOfStrID(const std::string& AStrID) const {
  for (size_t i = 0; i < Items_.size(); ++i)
    if (Items_[i].StrID == AStrID) return int32_t(i);
  return -1;
}

void TIDComboBox::SetSelectedIntId(int32_t AValue) {
  if (AValue == SelectedIntId_) return;
  const int32_t index = IndexOfIntID(AValue);
  // An unknown id leaves the row and both stored ids as they are.
  if (index < 0) return;
  const QSignalBlocker blocker(this);
  setCurrentIndex(index);
  SelectedIntId_ = AValue;
  // The two ids describe one item and change together; SetSelectedStrId does the same from the
  // other side.
  SelectedStrId_ = Items_[size_t(index)].StrID;
}

void TIDComboBox::SetSelectedStrId(const std::string& AValue) {
  if (AValue == SelectedStrId_) return;
  const int32_t index = IndexOfStrID(AValue);
  if (index < 0) return;
  const QSignalBlocker blocker(this);
  setCurrentIndex(index);
  SelectedStrId_ = AValue;
  SelectedIntId_ = Items_[size_t(index)].IntID;
}

void TIDComboBox::SetSorted(bool AValue) {
  // Sorts the items present at this call. Passing false later does not bring back the earlier
  // order.
  if (AValue) Sort();
  Sorted_ = AValue;
}

void TIDComboBox::SetMaxLength(int32_t AValue) {
  MaxLength_ = AValue;
  // lineEdit() is null in a plain drop-down list. Zero or less lifts the limit by setting
  // QLineEdit's own default, 32767.
  if (lineEdit()) lineEdit()->setMaxLength(AValue > 0 ? AValue : 32767);
}

void TIDComboBox::Sort() {
  // If the counts differ, rows and Items_ no longer match by index, and sorting would pair texts
  // with the wrong ids.
  if (Items_.size() < 2 || int(Items_.size()) != count()) return;
  // Holds the key beside its item, so that it is built once per item and not at each comparison.
  struct TKeyed {
    std::string Key;
    TIDComboBoxItem Item;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(Items_.size());
  for (size_t i = 0; i < Items_.size(); ++i) {
    // The shown text can differ from Caption, so it is read from the row and travels with the item
    // through the sort.
    Items_[i].SortText = itemText(int(i)).toStdString();
    // A braced list is evaluated from left to right, so the key is made from SortText before the
    // item is moved away. Lower case puts "apple" before "Zebra", which a plain byte comparison
    // would not.
    keyed.push_back({RemoveAccents(UTF8LowerCase(Items_[i].SortText)), std::move(Items_[i])});
  }
  // std::string compares its bytes as unsigned char.
  std::sort(keyed.begin(), keyed.end(), [](const TKeyed& A, const TKeyed& B) { return A.Key < B.Key; });
  const QSignalBlocker blocker(this);
  const QString text = currentText();
  for (size_t i = 0; i < keyed.size(); ++i) {
    Items_[i] = std::move(keyed[i].Item);
    setItemText(int(i), Q(Items_[i].SortText));
  }
  // The selection follows the id to its new row. The typed text is put back only if no item has
  // that id.
  const int32_t selected = IndexOfIntID(SelectedIntId_);
  if (selected >= 0)
    setCurrentIndex(selected);
  else if (isEditable())
    setEditText(text);
}

void TIDComboBox::Change() {
  int index = currentIndex();
  // Typed text names an item only when it is that item's text.
  if (isEditable() && (index < 0 || itemText(index) != currentText()))
    index = findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Typed text that names no row ends here: both ids keep their values and no callback fires. The
  // upper bound protects the access to Items_.
  if (index < 0 || index >= Count()) return;
  SelectedIntId_ = Items_[size_t(index)].IntID;
  SelectedStrId_ = Items_[size_t(index)].StrID;
  if (OnSelectionChange) OnSelectionChange(this, SelectedStrId_, SelectedIntId_);
  TValueComboBoxBase::Change();
}

// ---------------------------------------------------------------------------

TFontStyleComboBox::TFontStyleComboBox(QWidget* AParent) : TValueComboBoxBase(AParent) {
  const QSignalBlocker blocker(this);
  setUpdatesEnabled(false);
  clear();
  // The rows stand in the order of TFontStyleType, because the setter and Change convert between
  // row and value by a plain cast. Row 3 is fstBoldItalic.
  for (const char* caption : {"Regular", "Bold", "Italic", "Bold Italic"}) addItem(QString::fromLatin1(caption));
  setCurrentIndex(0);
  setMaxVisibleItems(4);
  setUpdatesEnabled(true);
}

void TFontStyleComboBox::SetFontStyleType(TFontStyleType AValue) {
  if (AValue > fstBoldItalic) AValue = fstRegular;
  if (AValue == FontStyleType_) return;
  FontStyleType_ = AValue;
  const QSignalBlocker blocker(this);
  setCurrentIndex(int(AValue));
}

void TFontStyleComboBox::SetFontStyleTypeAsInt(int32_t AValue) {
  // Negative numbers are caught here too, before the cast; SetFontStyleType tests the upper end.
  SetFontStyleType(AValue >= 0 && AValue <= 3 ? TFontStyleType(AValue) : fstRegular);
}

void TFontStyleComboBox::Change() {
  const int index = currentIndex();
  if (index < 0) return;
  FontStyleType_ = index <= 3 ? TFontStyleType(index) : fstRegular;
  TValueComboBoxBase::Change();
}

void TFontStyleComboBoxSpr::SetLanguage() {
  if (count() < 4) return;
  setItemText(0, Q(SprResText(532)));
  setItemText(1, Q(SprResText(533)));
  setItemText(2, Q(SprResText(534)));
  // Put together from the texts for bold and italic, so the fourth style needs no text of its own.
  setItemText(3, Q(SprResText(533) + " " + SprResText(534)));
}

// ---------------------------------------------------------------------------

TAdvancedComboBox::TAdvancedComboBox(QWidget* AParent) : QComboBox(AParent) { TakeWheelOnlyWithFocus(this); }

void TAdvancedComboBox::RemoveItem(const std::string& AText) {
  // Read before the removal, which can change the current text.
  const QString text = currentText();
  const QString removed = Q(AText);
  const QSignalBlocker blocker(this);
  setUpdatesEnabled(false);
  // Runs backwards, so that removing a row does not shift the rows still to be tested.
  for (int i = count() - 1; i >= 0; --i)
    if (itemText(i) == removed) removeItem(i);
  setUpdatesEnabled(true);
  // Acts only if the removed text was the one shown, whether chosen or typed. The first remaining
  // row takes its place, and a box left without rows is emptied.
  if (text == removed) {
    if (count() > 0)
      setCurrentIndex(0);
    else if (isEditable())
      setEditText(QString());
    else
      setCurrentIndex(-1);
  }
}
