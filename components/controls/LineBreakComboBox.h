// TLineBreakComboBox: a drop-down list (no typing) of the line-break kinds,
// holding the chosen line-break id.
//
// Items carry their id (4 is the system's line break, LF here). LineBreak
// changes only through its setter and the user's choice
// (QComboBox::activated), and only to an id that an item carries: the text
// setters go through the same setter, so the box never shows one kind while
// holding another. Owned by its Qt parent; interface thread only.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>

#include "components/controls/CodePageComboBox.h"
#include "textengine/textfiles/KOBTextFiles.h"

class TLineBreakComboBox : public QComboBox {
 public:
  explicit TLineBreakComboBox(QWidget* AParent = nullptr);

  TLineBreakID LineBreak() const { return LineBreak_; }
  // Selects the first item carrying AValue; an id without item changes nothing.
  void SetLineBreak(TLineBreakID AValue);
  std::string LineBreakAsString() const;
  std::string LineBreakAsIsoString() const;
  // Parse the name and go through SetLineBreak; a name the parser does not
  // know changes nothing.
  void SetLineBreakAsString(const std::string& AValue);
  void SetLineBreakAsIsoString(const std::string& AValue) { SetLineBreakAsString(AValue); }

  bool ShowItemAutoDetect() const { return ShowItemAutoDetect_; }
  void SetShowItemAutoDetect(bool AValue);
  bool ShowItemKeep() const { return ShowItemKeep_; }
  void SetShowItemKeep(bool AValue);
  bool ShowItemSystem() const { return ShowItemSystem_; }
  void SetShowItemSystem(bool AValue);
  bool ShowExtendedItems() const { return ShowExtendedItems_; }
  void SetShowExtendedItems(bool AValue);

  void UpdateItems();
  int32_t ItemValue(int AIndex) const;

  // LineBreakToName by default.
  TEncodingNameFunction NameFunction;
  std::function<void(TLineBreakComboBox*, int32_t)> OnSelectionChange;
  std::function<void(TLineBreakComboBox*)> OnChange;

 protected:
  // The chosen name elided at its end where it does not fit (PaintComboElided).
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  void BuildItems();
  void Activated(int AIndex);

  TLineBreakID LineBreak_ = 1310;
  bool ShowItemAutoDetect_ = false;
  bool ShowItemKeep_ = false;
  bool ShowItemSystem_ = false;
  bool ShowExtendedItems_ = true;
  std::vector<int32_t> Values_;
};
