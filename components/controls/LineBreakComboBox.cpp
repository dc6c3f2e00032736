/*
 * Offers the line-break kinds and keeps the rows, their ids in Values_ and the chosen id
 * LineBreak_ in step. BuildItems fills rows and ids together, and the Show setters run it again
 * after a change. A user's choice arrives in Activated and fires the callbacks, while SetLineBreak
 * selects silently.
 */
#include "components/controls/LineBreakComboBox.h"

#include <QSignalBlocker>
#include <QStyleOptionComboBox>

#include "components/common/KOBControlHelpers.h"
#include "foundation/basic/KOBBasic.h"

TLineBreakComboBox::TLineBreakComboBox(QWidget* AParent) : QComboBox(AParent) {
  setEditable(false);
  TakeWheelOnlyWithFocus(this);
  // Must be set before BuildItems, which asks it for the captions. A function assigned later shows
  // its names after the next rebuild, for example by UpdateItems.
  NameFunction = [](int32_t AValue, bool ALong, std::string& AName) { AName = LineBreakToName(AValue, ALong); };
  connect(this, &QComboBox::activated, this, [this](int AIndex) { Activated(AIndex); });
  BuildItems();
}

int32_t TLineBreakComboBox::ItemValue(int AIndex) const {
  return AIndex >= 0 && AIndex < int(Values_.size()) ? Values_[size_t(AIndex)] : -1;
}

void TLineBreakComboBox::BuildItems() {
  // Clearing and refilling passes through selections that listeners should not see.
  const QSignalBlocker blocker(this);
  setUpdatesEnabled(false);
  clear();
  Values_.clear();
  int selected = -1;
  auto add = [&](int32_t AValue) {
    std::string name;
    if (NameFunction) NameFunction(AValue, true, name);
    addItem(QString::fromStdString(name));
    Values_.push_back(AValue);
  };
  // These rows come first and shift all the others, so a row number means nothing without Values_.
  if (ShowItemAutoDetect_) add(lbAutoDetect);
  if (ShowItemKeep_) add(lbKeep);
  if (ShowItemSystem_) add(lbSystem);
  TIntArray list;
  GetLineBreakList(ShowExtendedItems_, list);
  for (const int32_t id : list) {
    add(id);
    // The first match wins, as in SetLineBreak. If the list lacks LineBreak_, selected stays -1:
    // the box shows no choice and LineBreak_ keeps its value.
    if (id == LineBreak_ && selected < 0) selected = count() - 1;
  }
  // The optional first items are never chosen by a rebuild.
  setCurrentIndex(selected);
  setMaxVisibleItems(count());
  setUpdatesEnabled(true);
}

void TLineBreakComboBox::UpdateItems() {
  // Restores the row rather than the id, because BuildItems deselects the optional first rows. The
  // Show options are unchanged here, so the same row still means the same kind.
  const int index = currentIndex();
  BuildItems();
  const QSignalBlocker blocker(this);
  setCurrentIndex(index < count() ? index : -1);
}

void TLineBreakComboBox::SetLineBreak(TLineBreakID AValue) {
  if (AValue == LineBreak_) return;
  for (size_t i = 0; i < Values_.size(); ++i)
    if (Values_[i] == AValue) {
      const QSignalBlocker blocker(this);
      setCurrentIndex(int(i));
      LineBreak_ = AValue;
      return;
    }
}

std::string TLineBreakComboBox::LineBreakAsString() const { return LineBreakToName(LineBreak_, false); }

std::string TLineBreakComboBox::LineBreakAsIsoString() const { return LineBreakToISOName(LineBreak_); }

void TLineBreakComboBox::SetLineBreakAsString(const std::string& AValue) {
  TLineBreakID id = 0;
  if (TryLineBreakFromName(AValue, id)) SetLineBreak(id);
}

void TLineBreakComboBox::SetShowItemAutoDetect(bool AValue) {
  if (AValue == ShowItemAutoDetect_) return;
  ShowItemAutoDetect_ = AValue;
  BuildItems();
}

void TLineBreakComboBox::SetShowItemKeep(bool AValue) {
  if (AValue == ShowItemKeep_) return;
  ShowItemKeep_ = AValue;
  BuildItems();
}

void TLineBreakComboBox::SetShowItemSystem(bool AValue) {
  if (AValue == ShowItemSystem_) return;
  ShowItemSystem_ = AValue;
  BuildItems();
}

void TLineBreakComboBox::SetShowExtendedItems(bool AValue) {
  if (AValue == ShowExtendedItems_) return;
  ShowExtendedItems_ = AValue;
  BuildItems();
}

void TLineBreakComboBox::Activated(int AIndex) {
  if (AIndex < 0 || AIndex >= int(Values_.size())) return;
  LineBreak_ = Values_[size_t(AIndex)];
  // LineBreak_ is stored before both calls, so either handler reads the new choice.
  if (OnSelectionChange) OnSelectionChange(this, LineBreak_);
  if (OnChange) OnChange(this);
}

void TLineBreakComboBox::paintEvent(QPaintEvent*) {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  PaintComboElided(*this, option);
}
