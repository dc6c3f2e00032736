// TVirtualListView: the report list over a TVirtualListModel (which holds
// the rows, columns, sorting and filter): whole rows selected, fixed row
// height, no row header. Adds check boxes drawn as state images, sorting by
// header clicks, the keyboard commands, deleting, rearranging by dragging and
// in-place editing of cells with a line edit or a combo box placed on the
// cell (the view's own edit triggers stay off).
//
// The model is owned by the view; the in-place editors are children of the
// viewport while open. Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "components/lists/ImageList.h"
#include "components/lists/OwnerDataListView.h"
#include "components/lists/VirtualListModel.h"

class QComboBox;
class QLineEdit;

class TVirtualListView : public TOwnerDataListView {
 public:
  explicit TVirtualListView(QWidget* AParent = nullptr);
  ~TVirtualListView() override;

  TVirtualListModel* Model() const { return Model_; }

  // ---- Properties
  bool AllowDublicates() const { return AllowDublicates_; }  // stored only
  void SetAllowDublicates(bool AValue) { AllowDublicates_ = AValue; }
  bool AllowItemRearranging() const { return AllowItemRearranging_; }
  void SetAllowItemRearranging(bool AValue);
  bool AllowDelKey() const { return AllowDelKey_; }
  void SetAllowDelKey(bool AValue) { AllowDelKey_ = AValue; }
  bool AllowSortingColumnHeaders() const { return AllowSortingColumnHeaders_; }
  void SetAllowSortingColumnHeaders(bool AValue) { AllowSortingColumnHeaders_ = AValue; }
  bool ShowIcons() const { return ShowIcons_; }
  void SetShowIcons(bool AValue);
  bool Checkboxes() const { return Checkboxes_; }
  void SetCheckboxes(bool AValue);
  bool CheckboxViaRow() const { return CheckboxViaRow_; }
  void SetCheckboxViaRow(bool AValue) { CheckboxViaRow_ = AValue; }
  bool DefaultDraw() const { return Model_->DefaultDraw(); }
  void SetDefaultDraw(bool AValue) { Model_->SetDefaultDraw(AValue); }
  bool FilterOn() const { return Model_->FilterOn(); }
  void SetFilterOn(bool AValue) { Model_->SetFilterOn(AValue); }
  bool SortStable() const { return Model_->SortStable(); }
  void SetSortStable(bool AValue) { Model_->SetSortStable(AValue); }
  int32_t ItemLimit() const { return Model_->ItemLimit(); }
  void SetItemLimit(int32_t AValue) { Model_->SetItemLimit(AValue); }
  // Fill of the empty cells of a selected row while the view has the focus.
  TColor ColorHighlight() const { return ColorHighlight_; }
  void SetColorHighlight(TColor AValue);
  bool MultiSelect() const { return selectionMode() == ExtendedSelection; }
  void SetMultiSelect(bool AValue);
  // On: the column widths are weights that share the client width less 25.
  bool RelativeColumnWidths() const { return RelativeColumnWidths_; }
  void SetRelativeColumnWidths(bool AValue);

  // ---- Columns and rows (the model does the rest)
  void SetColumnCaption(TVirtualListViewColumnType AColumnType, int32_t AIndex, const std::string& ACaption) {
    Model_->SetColumnCaption(AColumnType, AIndex, ACaption);
  }
  void UpdateColumns(bool ACaptions, bool AWidths);
  void BeginUpdate() { Model_->BeginUpdate(); }
  void EndUpdate() { Model_->EndUpdate(); }

  // ---- Selection, deleting, rearranging
  void DeleteSelected();
  // The drop of the selected rows on the row shown at ATargetPos (-1: below
  // the last row).
  void DropSelectedOn(int32_t ATargetPos);
  // A click on the header of list column AColumn.
  void HeaderClicked(int32_t AColumn) override;

  // ---- Cells (X, Y in viewport coordinates)
  void GetCellInfoAt(int32_t X, int32_t Y, TVirtualListViewCellInfo& ACellInfo) const;
  void GetCellBelow(const TVirtualListViewCellInfo& ACellInfo, TVirtualListViewCellInfo& ANext) const;
  void GetCellRight(const TVirtualListViewCellInfo& ACellInfo, TVirtualListViewCellInfo& ANext) const;
  void GetCellLeft(const TVirtualListViewCellInfo& ACellInfo, TVirtualListViewCellInfo& ANext) const;
  void GetFirstCellOfItem(int32_t AItemIndex, TVirtualListViewCellInfo& ACellInfo) const;
  void GetLastCellOfItem(int32_t AItemIndex, TVirtualListViewCellInfo& ACellInfo) const;
  void ScrollToColumn(int32_t AColumn);
  void GetCellRect(int32_t AItemIndex, int32_t AColumn, QRect& ARect, bool AScrollTo);

  // ---- In-place editing
  void StartCellEdit(const TVirtualListViewCellInfo& ACellInfo);
  void ApplyCellEdit();
  void CloseCellEditor();
  bool Editing() const { return Editing_; }
  const TVirtualListViewCellInfo& EditedCell() const { return EditedCell_; }
  // The open editor (a QLineEdit or QComboBox), nullptr when none.
  QWidget* Editor() const;

  // ---- Events (item and sender arguments left out: the indexes say it)
  std::function<void(bool ASelected, int32_t AIndex, int32_t AID)> OnSelectVirtualListItem;
  std::function<void(const TVirtualListViewCellInfo& ACellInfo, int32_t AIndex, int32_t AID,
                     const std::string& AOldContent, const std::string& ANewContent, bool& ACanChange)>
      OnCellChange;
  std::function<void()> OnCellChangeDone;
  std::function<void(const TVirtualListViewCellInfo& ACellInfo, int32_t AIndex, int32_t AID, std::string& AValue,
                     bool& ACanChange, bool& AShowEditInput)>
      OnCellChangeInit;
  std::function<void(bool AChecked, int32_t AIndex, int32_t AID)> OnCheckItem;
  std::function<void()> OnCopy;
  std::function<void()> OnPaste;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void FillCell(int32_t APos, int32_t AColumn, TVirtualListViewCellInfo& ACellInfo) const;
  void ColumnsAdded(int AFirst, int ALast);
  bool EditorKey(QKeyEvent* AEvent);
  void EditorEnter();
  void EditorTab(bool ABackwards);

  TVirtualListModel* Model_;
  bool AllowDublicates_ = false;
  bool AllowItemRearranging_ = true;
  bool AllowDelKey_ = true;
  bool AllowSortingColumnHeaders_ = true;
  bool ShowIcons_ = false;
  bool Checkboxes_ = false;
  bool CheckboxViaRow_ = false;
  bool RelativeColumnWidths_ = false;
  TColor ColorHighlight_;
  bool HeaderAscending_ = true;

  QLineEdit* EditBox_ = nullptr;
  QComboBox* ComboBox_ = nullptr;
  TVirtualListViewCellInfo EditedCell_;
  bool Editing_ = false;
};
