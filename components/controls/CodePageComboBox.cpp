/*
 * Fills a drop-down list with encodings and keeps Values_ in step with it, so that the index of an
 * item is also the index of its id. Every rebuild goes through BuildItems, which finds the
 * selection again by CodePage_. Changes made by code block the combo box's signals; only the
 * user's choice reaches Activated and the callbacks.
 */
#include "components/controls/CodePageComboBox.h"

#include <QSignalBlocker>
#include <QStyleOptionComboBox>

#include "components/common/KOBControlHelpers.h"
#include "foundation/basic/KOBBasic.h"

TCodePageComboBox::TCodePageComboBox(QWidget* AParent) : QComboBox(AParent) {
  setEditable(false);
  TakeWheelOnlyWithFocus(this);
  // Must be set before BuildItems, which asks it for each name; without a function the items would
  // be blank.
  NameFunction = [](int32_t AValue, bool ALong, std::string& AName) { AName = EncodingToName(AValue, ALong); };
  connect(this, &QComboBox::activated, this, [this](int AIndex) { Activated(AIndex); });
  BuildItems();
}

int32_t TCodePageComboBox::ItemValue(int AIndex) const {
  return AIndex >= 0 && AIndex < int(Values_.size()) ? Values_[size_t(AIndex)] : -1;
}

void TCodePageComboBox::BuildItems() {
  // Clearing and refilling moves the current index, which would otherwise be signalled as changes
  // of selection.
  const QSignalBlocker blocker(this);
  setUpdatesEnabled(false);
  clear();
  Values_.clear();
  int selected = -1;
  auto add = [&](int32_t AValue, bool AShorten) {
    std::string name;
    if (NameFunction) NameFunction(AValue, true, name);
    if (AShorten) name = ReplaceAll(name, "WINDOWS", "WIN");
    addItem(QString::fromStdString(name));
    Values_.push_back(AValue);
  };
  if (ShowItemAutoDetect_) add(cpAutoDetect, false);
  if (ShowItemKeep_) add(cpKeep, false);
  TIntArray list;
  GetEncodingList(list);
  for (const int32_t id : list) {
    if (id == 65002 || id == 64999) continue;
    add(id, true);
    // The item was just added, so its index is count() - 1. With both optional items shown, the
    // first listed encoding gets index 2. If an id occurs twice, the first one wins; if it is
    // absent, selected stays -1 and nothing is selected.
    if (id == CodePage_ && selected < 0) selected = count() - 1;
  }
  // The optional first items are never chosen by a rebuild.
  setCurrentIndex(selected);
  setMaxVisibleItems(count());
  setUpdatesEnabled(true);
}

void TCodePageComboBox::UpdateItems() {
  // The position is restored rather than the id, because BuildItems does not select the optional
  // items and would lose such a choice.
  const int index = currentIndex();
  BuildItems();
  const QSignalBlocker blocker(this);
  setCurrentIndex(index < count() ? index : -1);
}

void TCodePageComboBox::SetCodePage(TCodePageID AValue) {
  if (AValue == CodePage_) return;
  for (size_t i = 0; i < Values_.size(); ++i)
    if (Values_[i] == AValue) {
      const QSignalBlocker blocker(this);
      setCurrentIndex(int(i));
      CodePage_ = AValue;
      return;
    }
}

std::string TCodePageComboBox::CodePageAsString() const { return EncodingToName(CodePage_, false); }

std::string TCodePageComboBox::CodePageAsIsoString() const { return EncodingToISOName(CodePage_); }

void TCodePageComboBox::SetCodePageAsString(const std::string& AValue) {
  TCodePageID id = 0;
  if (TryEncodingFromName(AValue, id)) SetCodePage(id);
}

void TCodePageComboBox::SetShowItemAutoDetect(bool AValue) {
  if (AValue == ShowItemAutoDetect_) return;
  // An optional item shifts the encodings by one position, so the rebuild looks up the selection
  // by id instead of keeping the old index.
  ShowItemAutoDetect_ = AValue;
  BuildItems();
}

void TCodePageComboBox::SetShowItemKeep(bool AValue) {
  if (AValue == ShowItemKeep_) return;
  ShowItemKeep_ = AValue;
  BuildItems();
}

void TCodePageComboBox::Activated(int AIndex) {
  if (AIndex < 0 || AIndex >= int(Values_.size())) return;
  // Stored before the callbacks, so both see the new id. The signal also comes when the user picks
  // the item already chosen, so the callbacks can run without a change.
  CodePage_ = Values_[size_t(AIndex)];
  if (OnSelectionChange) OnSelectionChange(this, CodePage_);
  if (OnChange) OnChange(this);
}

void TCodePageComboBox::paintEvent(QPaintEvent*) {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  PaintComboElided(*this, option);
}
