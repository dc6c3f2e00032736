// TCodePageComboBox: a drop-down list (no typing) of the selectable
// encodings, holding the chosen encoding id.
//
// Items carry their id; 65002 and 64999 have no item. CodePage changes only
// through its setter and the user's choice (QComboBox::activated), and only
// to an id that an item carries. The item names come from NameFunction at
// each rebuild; UpdateItems renames them after a language switch. Owned by
// its Qt parent; interface thread only.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>

#include "textengine/textfiles/KOBTextFiles.h"

using TEncodingNameFunction = std::function<void(int32_t AValue, bool ALong, std::string& AName)>;

class TCodePageComboBox : public QComboBox {
 public:
  explicit TCodePageComboBox(QWidget* AParent = nullptr);

  TCodePageID CodePage() const { return CodePage_; }
  // Selects the first item carrying AValue; an id without item changes nothing.
  void SetCodePage(TCodePageID AValue);
  std::string CodePageAsString() const;
  std::string CodePageAsIsoString() const;
  // Parse the name and go through SetCodePage; a name the parser does not
  // know changes nothing.
  void SetCodePageAsString(const std::string& AValue);
  void SetCodePageAsIsoString(const std::string& AValue) { SetCodePageAsString(AValue); }

  bool ShowItemAutoDetect() const { return ShowItemAutoDetect_; }
  void SetShowItemAutoDetect(bool AValue);
  bool ShowItemKeep() const { return ShowItemKeep_; }
  void SetShowItemKeep(bool AValue);

  // Rebuilds the items with fresh names and keeps the selected position.
  void UpdateItems();
  // The id behind item AIndex, -1 outside the list.
  int32_t ItemValue(int AIndex) const;

  // Names the items (always asked for the long form); EncodingToName by default.
  TEncodingNameFunction NameFunction;
  // The user chose an item: first OnSelectionChange with its id, then OnChange.
  std::function<void(TCodePageComboBox*, int32_t)> OnSelectionChange;
  std::function<void(TCodePageComboBox*)> OnChange;

 protected:
  // The chosen name elided at its end where it does not fit (PaintComboElided).
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  void BuildItems();
  void Activated(int AIndex);

  TCodePageID CodePage_ = 65001;
  bool ShowItemAutoDetect_ = false;
  bool ShowItemKeep_ = false;
  std::vector<int32_t> Values_;
};
