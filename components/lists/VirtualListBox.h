// TVirtualListBox: a list of records of its own (text, integer and string
// keys, enabled flag), drawn by the control, rearranged by dragging and
// deleted with the Delete key. The records live in a list model owned by the
// box. Interface thread only.
#pragma once

#include <QListView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/common/KOBGraphicFuncs.h"
#include "foundation/basic/KOBBasic.h"

struct TVirtualListBoxItem {
  int32_t Tag = 0;  // free for the caller
  std::string StrID;
  int32_t IntID = 0;
  std::string Text;
  bool Enabled = true;
};
using TVirtualListBoxItems = std::vector<TVirtualListBoxItem>;

namespace VirtualListBoxFuncs {
// Whether AOrder holds every index below ACount exactly once.
bool IsPermutation(const TIntArray& AOrder, size_t ACount);
// The order after dropping the selected rows on row ATarget (-1: below the
// last row): unselected rows before the target, the selection, the rest.
TIntArray DropOrder(const std::vector<bool>& ASelected, int32_t ATarget);
}  // namespace VirtualListBoxFuncs

class TVirtualListBoxModel;

class TVirtualListBox : public QListView {
 public:
  explicit TVirtualListBox(QWidget* AParent = nullptr);

  int32_t AddItem(const std::string& AText, int32_t AIntID, const std::string& AStrID, bool AEnabled,
                  int32_t ATag);
  const TVirtualListBoxItems& Items() const;
  int32_t Count() const { return static_cast<int32_t>(Items().size()); }
  // AUnselected: the unselected rows are the candidates instead.
  void DeleteItems(bool AUnselected);
  void DeleteSelected() { DeleteItems(false); }
  void Clear();
  // New position i holds the record that was at ANewOrder[i]; anything but a
  // permutation of the indexes returns false and changes nothing.
  bool SetItemOrder(const TIntArray& ANewOrder);
  // Cleans AIDs (unknown ids out, missing ids appended) and applies it.
  bool SetItemOrderByIDs(TIntArray& AIDs);
  void GetItemIDs(TIntArray& AIDs) const;
  int32_t IndexOfID(int32_t AIntID) const;
  // The drop of the selected rows on row ATarget (-1: below the last row).
  void DropSelectedOn(int32_t ATarget);
  bool IsSelected(int32_t AIndex) const;

  bool AllowDelKey() const { return AllowDelKey_; }
  void SetAllowDelKey(bool AValue) { AllowDelKey_ = AValue; }
  bool AllowItemRearranging() const { return AllowItemRearranging_; }
  void SetAllowItemRearranging(bool AValue);
  bool MultiSelect() const { return selectionMode() == ExtendedSelection; }
  void SetMultiSelect(bool AValue);
  // Row height; 0 or less: the line height of "Wg".
  int32_t ItemHeight() const { return ItemHeight_; }
  void SetItemHeight(int32_t AValue);
  int32_t RowHeight() const;

  TColor ColorHighlight = clHighlight;
  TColor ColorFontEnabled = clBlack;
  TColor ColorFontDisabled = 0x808080;
  TColor ColorFontHighlightEnabled = clHighlightText;
  TColor ColorFontHighlightDisabled = clHighlightText;

  std::function<void(TVirtualListBox* ASender, int32_t AItemIndex, int32_t AIntID, const std::string& AStrID,
                     bool& ACanDelete)>
      OnDeleteItem;
  std::function<void(TVirtualListBox* ASender)> OnDeletionDone;
  std::function<void(TVirtualListBox* ASender, const TIntArray& ANewOrder, bool& ACanRearrange)> OnRearrangingInit;
  std::function<void(TVirtualListBox* ASender)> OnRearrangingDone;

  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

 private:
  TVirtualListBoxModel* Model_;  // owned through the Qt parent
  bool AllowDelKey_ = true;
  bool AllowItemRearranging_ = true;
  int32_t ItemHeight_ = 0;
};
