// TVirtualListModel: the rows, columns, formats, sorting, filter, deleting,
// rearranging and cell values of the report list TVirtualListView, as a table
// model that works without a window.
//
// Owner-data: rowCount() is the shown count that RefreshItemCount sets, not
// the number of rows; changes are announced as rows inserted or removed at
// the end (never a reset), so a view keeps its selection while rows are
// added. Cells stay UTF-8 std::string until data() works out the shown text
// of the one asked row.
//
// Row indexes in every operation are positions in the row array; "shown
// positions" are rows of the view, which differ from row indexes only while
// FilterOn. Interface thread only.
#pragma once

#include "components/common/KOBAlignment.h"
#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/common/KOBGraphicFuncs.h"
#include "components/lists/RowCells.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBArrayObjects.h"

class TImageList;

enum TVirtualListViewColumnType : int32_t {
  vlvColNone,
  vlvColCustomStr,
  vlvColCustomInt,
  vlvColCustomStrDynamic
};

enum TVirtualListViewFormatType : int32_t {
  vlvFormatDefault,
  vlvFormatShowOption,
  vlvFormatSecToHMS,
  vlvFormatSecToMSorHMS,
  vlvFormatBytesToBestUnit,
  vlvFormatFileDate,
  vlvFormat100To1Percent,
  vlvFormatLeadingZeros2,
  vlvFormatLeadingZeros3,
  vlvFormatLeadingZeros4
};

enum TVirtualListViewEditType : int32_t {
  vlvEditNone,
  vlvEditText,
  vlvEditDropDown,
  vlvEditDropDownList
};

using TVirtualListViewAlignment = TAlignment;

// A set of font styles as bits.
using TFontStyles = uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// One character of code 0: "no value", where an empty text is a value.
inline const std::string kNoValue(1, '\0');

// The cells are compact (components/lists/RowCells.h): a row costs one small
// heap block for its texts and none for a single integer, so that a million
// rows fill and sort quickly and stay lean.
struct TVirtualListViewItem {
  int32_t ImageIndex = -1;
  int32_t ID = 0;
  int32_t SecondID = 0;
  int32_t SortIndex = 0;
  TCellTexts StrCells;
  TCellInts IntCells;
  TPackedText SortText;
  int64_t SortInt = 0;
  TCellColors<TColor> CellFontColors;
  TColor FontColor = clBlack;
  TColor BackColor = clWhite;  // kept with the row; drawing does not use it
  TFontStyles FontStyle = 0;
  bool Editable = true;
  bool Checked = false;
};
using TVirtualListViewItems = std::vector<TVirtualListViewItem>;

struct TVirtualListViewColumnInfo {
  int32_t ID = 0;
  TVirtualListViewColumnType ColumnType = vlvColNone;
  std::string Caption;
  int32_t Index = 0;
  int32_t Width = 0;
  TVirtualListViewAlignment Alignment = taLeftJustify;
  TVirtualListViewFormatType FormatType = vlvFormatDefault;
  TVirtualListViewEditType EditType = vlvEditNone;
  TStrArray DropDownItems;
  TKeyValueArrayObj DropDownKeyValues;
};
using TVirtualListViewColumnInfos = std::vector<TVirtualListViewColumnInfo>;

// One filter entry. FilterColumnType 1 with FilterKind 0 tests a text cell,
// 2 with 1 an integer cell; Compare 0 equal, 1 not equal, 2 contains, 3
// begins with (the last two for text only).
struct TVirtualListViewFilterRec {
  int32_t FilterColumnType = 0;
  int32_t CellIndex = 0;
  std::string FilterText;
  int32_t FilterValue = 0;
  int32_t Compare = 0;
  int32_t Reserved = 0;
  int32_t FilterKind = 0;
};
using TVirtualListViewFilterArray = std::vector<TVirtualListViewFilterRec>;

// One cell. It exists when ListItem (its shown position) is not -1.
struct TVirtualListViewCellInfo {
  int32_t ItemID = -1;
  int32_t ColumnID = -1;
  int32_t ItemSecondID = 0;
  int32_t ItemIndex = -1;
  int32_t ColumnIndex = -1;
  int32_t ColumnInfoIndex = -1;
  int32_t ListItem = -1;
  TVirtualListViewColumnType ColumnType = vlvColNone;
  TVirtualListViewEditType EditType = vlvEditNone;
  TVirtualListViewFormatType FormatType = vlvFormatDefault;
  std::string Content;

  bool Exists() const { return ListItem >= 0; }
};

class TVirtualListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TVirtualListModel(QObject* AParent = nullptr);
  ~TVirtualListModel() override;

  // ---- Qt model
  int rowCount(const QModelIndex& AParent = {}) const override;
  int columnCount(const QModelIndex& AParent = {}) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation,
                      int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  // A drag carries no data: the view moves its own selected rows.
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& AIndexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

  // ---- Columns
  // Position of the new list column; -1 (and nothing added) for vlvColNone.
  int32_t AddColumn(TVirtualListViewColumnType AColumnType, int32_t AIndex, const std::string& ACaption,
                    int32_t AWidth, int32_t AID, TVirtualListViewAlignment AAlignment = taLeftJustify,
                    TVirtualListViewEditType AEditType = vlvEditNone,
                    TVirtualListViewFormatType AFormatType = vlvFormatDefault,
                    const TStrArray& AItems = {});
  void SetColumnCaption(TVirtualListViewColumnType AColumnType, int32_t AIndex, const std::string& ACaption);
  // Removes rows, columns and column definitions (the cell counts stay).
  void ClearAll();
  bool GetColumnTypeAndIndex(int32_t AColumn, TVirtualListViewColumnType& AColumnType, int32_t& AIndex) const;
  const TVirtualListViewColumnInfos& ColumnInfos() const { return ColumnInfos_; }
  // For each list column the index of its definition.
  const TIntArray& ColumnMap() const { return ColumnMap_; }
  // The definition of list column AColumn; nullptr for no such column.
  const TVirtualListViewColumnInfo* ColumnInfoOf(int32_t AColumn) const;
  int32_t StrCellCount() const { return StrCellCount_; }
  int32_t IntCellCount() const { return IntCellCount_; }
  // The counts grow or drop to 0; any other smaller value changes nothing.
  void SetStrCellCount(int32_t ACount);
  void SetIntCellCount(int32_t ACount);

  // ---- Rows
  int32_t AddStringItem(bool AChecked, int32_t AID, const std::string& ACell1,
                        const std::string& ACell2 = kNoValue, const std::string& ACell3 = kNoValue,
                        const std::string& ACell4 = kNoValue, const std::string& ACell5 = kNoValue,
                        const std::string& ACell6 = kNoValue);
  int32_t AddItem(int32_t AID, bool AAtTop, const TIntArray& AIntCells, const TStrArray& AStrCells);
  // Cell lists of the row's exact lengths are moved in.
  int32_t AddItem(int32_t AID, bool AAtTop, TInt64Array AIntCells, TStrArray AStrCells);
  bool SetItemCells(int32_t AIndex, const TIntArray& AIntCells, const TStrArray& AStrCells);
  bool SetItemCells(int32_t AIndex, const TInt64Array& AIntCells, const TStrArray& AStrCells);
  int32_t AddOrReplaceItem(int32_t AID, bool AAddIfMissing, const TIntArray& AIntCells,
                           const TStrArray& AStrCells);
  int32_t AddOrReplaceItem(int32_t AID, bool AAddIfMissing, const TInt64Array& AIntCells,
                           const TStrArray& AStrCells);
  int32_t IndexOfID(int32_t AID) const;
  int32_t GetFreeID(int32_t AMin) const;
  // Clear: all rows go, no event; DeleteAll also fires OnDeletionDone. Both
  // refresh even inside an update.
  void Clear();
  void DeleteAll();
  int32_t GetItemCount() const { return static_cast<int32_t>(Items_.size()); }
  const TVirtualListViewItem& Item(int32_t AIndex) const { return Items_[AIndex]; }
  // For the row fields that no operation sets (ImageIndex, FontStyle,
  // FontColor, BackColor, CellFontColors, Editable, Checked, SecondID).
  // Keep the cell arrays at their lengths. Call ItemChanged afterwards.
  TVirtualListViewItem& MutableItem(int32_t AIndex) { return Items_[AIndex]; }
  void ItemChanged(int32_t AIndex);
  void SetChecked(int32_t AIndex, bool AChecked);

  void BeginUpdate() { Updating_ = true; }
  void EndUpdate();
  bool Updating() const { return Updating_; }
  // The shown count becomes the number of visible rows (FilterOn) or of all
  // rows; the change is announced at the end of the table.
  void RefreshItemCount();
  // Repaint every shown cell.
  void Invalidate();

  std::string GetCellText(int32_t AItemIndex, int32_t AColumn) const;
  bool SetCellText(int32_t AItemIndex, int32_t AColumn, const std::string& AText);
  // The text shown for row AItemIndex in list column AColumn.
  std::string ShownText(int32_t AItemIndex, int32_t AColumn) const;

  void SaveItemsToArray(bool AWithIDs, bool AWithChecked, bool AWithHeader, TStrArray2D& AResult) const;
  void LoadItemsFromArray(bool AWithIDs, bool AWithChecked, const TStrArray2D& AData, bool AClear);

  int32_t ItemLimit() const { return ItemLimit_; }
  // Drops the rows beyond a new, lower limit; adding does not consult it.
  void SetItemLimit(int32_t AValue);

  // ---- Sorting and filter
  bool SortStable() const { return SortStable_; }
  void SetSortStable(bool AValue) { SortStable_ = AValue; }
  void SortItems(TVirtualListViewColumnType AColumnType, int32_t AIndex, bool ADescending);
  void SortAscending(TVirtualListViewColumnType AColumnType, int32_t AIndex) {
    SortItems(AColumnType, AIndex, false);
  }
  void SortDescending(TVirtualListViewColumnType AColumnType, int32_t AIndex) {
    SortItems(AColumnType, AIndex, true);
  }

  bool FilterOn() const { return FilterOn_; }
  void SetFilterOn(bool AValue);
  // A row is visible when it passes every applicable entry; without one no
  // row is visible.
  void AddFilter(const TVirtualListViewFilterRec& AFilter);
  void ClearFilters();
  const TVirtualListViewFilterArray& Filters() const { return Filters_; }
  void ApplyFilter();
  const TIntArray& VisibleRows() const { return VisibleRows_; }
  // Row index shown at position APos; -1 when none.
  int32_t RowOfPosition(int32_t APos) const;
  // Shown position of row AItemIndex; -1 when it is not shown.
  int32_t PositionOfRow(int32_t AItemIndex) const;

  // ---- Deleting and rearranging (shown positions, mapped here)
  // Deletes the rows at the shown positions, asking OnDeleteItem; every row
  // selected and no handler: DeleteAll.
  void DeleteRows(const TIntArray& AShownPositions);
  // Moves the rows at the shown positions to the row shown at ATarget (-1:
  // to the end); fires OnRearrangingDone.
  void MoveRows(const TIntArray& AShownPositions, int32_t ATarget);

  // ---- Decoration: the image list (not owned) whose image each row shows in
  // column 0: with ACheckboxes the check state (0 unchecked, 1 checked),
  // otherwise ImageIndex; nullptr shows none.
  void SetImages(const TImageList* AImages, bool ACheckboxes);
  bool DefaultDraw() const { return DefaultDraw_; }
  void SetDefaultDraw(bool AValue);

  // Events. Senders are left out: each model has one owner.
  std::function<void(const TIntArray& ARecentlyAddedItems)> OnAddingDone;
  std::function<void()> OnDeletionDone;
  std::function<void()> OnRearrangingDone;
  std::function<void(int32_t AItemIndexReplaced)> OnReplacingDone;
  std::function<void()> OnSortingDone;
  std::function<void(int32_t AIndex, int32_t AID, bool& ACanDelete, bool& AApplyToAll)> OnDeleteItem;
  std::function<void(int32_t AItemIndex, int32_t AStrColumnIndex, int32_t& AID, std::string& AContent)>
      OnFetchDynamicStrColumnContent;

 private:
  TVirtualListViewItem NewItem() const;
  void FillCells(TVirtualListViewItem& AItem, TInt64Array&& AIntCells, TStrArray&& AStrCells) const;
  int32_t InsertItem(TVirtualListViewItem&& AItem, bool AAtTop);
  void RowsChanged();
  bool RowPassesFilter(const TVirtualListViewItem& AItem) const;
  // Puts row AOrder[i] at position i (AOrder a permutation; it is used up).
  void ApplyOrder(std::vector<int32_t>& AOrder);
  void ClearRows();

  TVirtualListViewItems Items_;
  TVirtualListViewColumnInfos ColumnInfos_;
  TIntArray ColumnMap_;
  int32_t StrCellCount_ = 0;
  int32_t IntCellCount_ = 0;
  int32_t ShownCount_ = 0;
  TIntArray VisibleRows_;
  TVirtualListViewFilterArray Filters_;
  bool Updating_ = false;
  bool FilterOn_ = false;
  bool SortStable_ = true;
  bool DefaultDraw_ = false;
  int32_t ItemLimit_ = 0;
  const TImageList* Images_ = nullptr;
  bool Checkboxes_ = false;
};

// The helpers behind the model, kept free so that they can be checked alone.
namespace VirtualListFuncs {
// Signed decimal after trimming bytes below 33; false for anything else or a
// value outside the type.
bool TryParseInt32(const std::string& AText, int32_t& AValue);
bool TryParseInt64(const std::string& AText, int64_t& AValue);
// The upper-case sort key (root rules), bytes of ASCII texts mapped directly.
std::string SortKey(std::string_view AText);
// The same into AKey (a buffer reused from row to row).
void SortKeyInto(std::string_view AText, std::string& AKey);
// The shown form of an integer cell in format AFormat (not ShowOption).
std::string FormatIntCell(int64_t AValue, TVirtualListViewFormatType AFormat);
// The new order (old indexes) after moving the rows ATaken (ascending) to the
// row ATarget of ACount rows (ATarget >= ACount: to the end).
TIntArray DropOrder(int32_t ACount, const TIntArray& ATaken, int32_t ATarget);
}  // namespace VirtualListFuncs
