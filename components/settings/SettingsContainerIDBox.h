// TSettingsContainerIDBox: the settings container's id combo box (types 17
// and 18): items carry a shown text, a text number (-1: none), a string key
// and an integer value. SelectedStrId/SelectedIntId read the selected item's
// key and value (''/-1 without selection); SetSelectedStrId selects the first
// item of that key and keeps the selection for an unknown key. OnChange
// fires for the user's choice (QComboBox::activated) and typed text only, so
// rebuilding or selecting by program reports nothing. Interface thread only.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TSettingsContainerIDBox : public QComboBox {
 public:
  explicit TSettingsContainerIDBox(QWidget* AParent = nullptr);

  void AddItem(const std::string& ACaption, const std::string& AKey, int32_t AValue);
  void AddItemByTextID(int32_t ATextID, const std::string& AKey, int32_t AValue);
  int32_t ItemCountIDs() const { return static_cast<int32_t>(Items_.size()); }
  int32_t GetItemTextID(int32_t AIndex) const;
  std::string GetItemCaption(int32_t AIndex) const;
  // Renames item AIndex (in addition order) and keeps the selection.
  void SetItemText(int32_t AIndex, const std::string& AText);

  bool AllowEditing() const { return isEditable(); }
  void SetAllowEditing(bool AValue);
  bool Sorted() const { return Sorted_; }
  // Sorts the shown items by their text (stable), keeping the selection.
  void SetSorted(bool AValue);

  std::string SelectedStrId() const;
  int32_t SelectedIntId() const;
  void SetSelectedStrId(const std::string& AKey);

  std::function<void(TSettingsContainerIDBox*)> OnChange;

 private:
  struct TItem {
    std::string Text;
    int32_t TextID = -1;
    std::string Key;
    int32_t Value = 0;
  };
  void Rebuild();

  std::vector<TItem> Items_;  // addition order
  std::vector<int32_t> Shown_;  // item indexes in the order shown
  bool Sorted_ = false;
};
