/*
 * Keeps the items in a list of its own and treats the combo's rows as a view of it. Shown_ maps a
 * row to an item index, so callers address items by addition order while the selection is read by
 * row. Each change to the items or the sorting goes through Rebuild, which refills the rows.
 */
#include "components/settings/SettingsContainerIDBox.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <numeric>

#include "components/common/KOBControlHelpers.h"

TSettingsContainerIDBox::TSettingsContainerIDBox(QWidget* AParent) : QComboBox(AParent) {
  TakeWheelOnlyWithFocus(this);
  connect(this, &QComboBox::activated, this, [this](int) {
    if (OnChange) OnChange(this);
  });
}

void TSettingsContainerIDBox::AddItem(const std::string& ACaption, const std::string& AKey, int32_t AValue) {
  Items_.push_back({ACaption, -1, AKey, AValue});
  Rebuild();
}

// The row stays blank until SetItemText supplies a text; the number is only stored here.
void TSettingsContainerIDBox::AddItemByTextID(int32_t ATextID, const std::string& AKey, int32_t AValue) {
  Items_.push_back({std::string(), ATextID, AKey, AValue});
  Rebuild();
}

int32_t TSettingsContainerIDBox::GetItemTextID(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < ItemCountIDs() ? Items_[AIndex].TextID : -1;
}

std::string TSettingsContainerIDBox::GetItemCaption(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < ItemCountIDs() ? Items_[AIndex].Text : std::string();
}

void TSettingsContainerIDBox::SetItemText(int32_t AIndex, const std::string& AText) {
  if (AIndex < 0 || AIndex >= ItemCountIDs()) return;
  Items_[AIndex].Text = AText;
  Rebuild();
}

void TSettingsContainerIDBox::SetAllowEditing(bool AValue) {
  // Returning early avoids a second connection, which would report each keystroke twice. Switching
  // editing off deletes the line edit together with its connection, so switching it on again has
  // to connect anew.
  if (AValue == isEditable()) return;
  setEditable(AValue);
  if (AValue && lineEdit()) {
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
      if (OnChange) OnChange(this);
    });
  }
}

void TSettingsContainerIDBox::SetSorted(bool AValue) {
  Sorted_ = AValue;
  Rebuild();
}

std::string TSettingsContainerIDBox::SelectedStrId() const {
  const int i = currentIndex();
  // The row is checked against Shown_, not the combo's count, because an editable combo can add
  // typed rows that have no item behind them.
  return i >= 0 && i < static_cast<int>(Shown_.size()) ? Items_[Shown_[i]].Key : std::string();
}

int32_t TSettingsContainerIDBox::SelectedIntId() const {
  const int i = currentIndex();
  return i >= 0 && i < static_cast<int>(Shown_.size()) ? Items_[Shown_[i]].Value : -1;
}

void TSettingsContainerIDBox::SetSelectedStrId(const std::string& AKey) {
  // Searches in shown order, so among duplicate keys the topmost row wins.
  for (size_t i = 0; i < Shown_.size(); ++i) {
    if (Items_[Shown_[i]].Key == AKey) {
      const QSignalBlocker block(this);
      setCurrentIndex(static_cast<int>(i));
      return;
    }
  }
}

void TSettingsContainerIDBox::Rebuild() {
  const int old = currentIndex();
  // Remembers the item, not the row, since sorting moves rows. Texts "Pear", "Apple" with row 1
  // selected give item 1; sorted, Shown_ is {1, 0} and the selection lands on row 0.
  const int32_t selected = old >= 0 && old < static_cast<int>(Shown_.size()) ? Shown_[old] : -1;
  Shown_.resize(Items_.size());
  // Starting from addition order each time is what restores that order when sorting is switched
  // off.
  std::iota(Shown_.begin(), Shown_.end(), 0);
  if (Sorted_) {
    std::stable_sort(Shown_.begin(), Shown_.end(),
                     [this](int32_t a, int32_t b) {
                       return QString::fromStdString(Items_[a].Text).localeAwareCompare(
                                  QString::fromStdString(Items_[b].Text)) < 0;
                     });
  }
  const QSignalBlocker block(this);
  clear();
  int select = -1;
  for (size_t i = 0; i < Shown_.size(); ++i) {
    addItem(QString::fromStdString(Items_[Shown_[i]].Text));
    if (Shown_[i] == selected) select = static_cast<int>(i);
  }
  // Needed even for -1, because Qt can select row 0 by itself when an empty combo gets its first
  // row.
  setCurrentIndex(select);
}
