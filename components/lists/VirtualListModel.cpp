/*
 * Holds the rows and columns of a list and presents them to a Qt view as a flat table. Three
 * numberings meet here: the position a view asks for, the row index in Items_, and the shown
 * column, which ColumnMap_ turns into a definition in ColumnInfos_. With the filter on,
 * VisibleRows_ maps positions to rows; otherwise they are equal. Row edits change Items_ first and
 * tell the view afterwards through RefreshItemCount, so ShownCount_ remembers what the view was
 * last told. While Updating_ is set, adding rows skips that step, and EndUpdate catches up.
 */
#include "components/lists/VirtualListModel.h"

#include <QDate>
#include <QFont>
#include <QLocale>
#include <QMimeData>
#include <QPalette>
#include <QPixmap>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "components/lists/ImageList.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/FormatSettings.h"
#include "foundation/platform/LargeBuffers.h"

namespace VirtualListFuncs {

namespace {

// Strips spaces and control characters (bytes below 33) from both ends. The result is a view into
// AText, so it must be used or copied while that string still exists.
std::string_view TrimBelow33(const std::string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) < 33) --e;
  return std::string_view(AText).substr(b, e - b);
}

// Accepts a whole decimal number or nothing: "12x", an empty text and a number too large for T all
// fail. AValue is written only on success, so a caller can keep its old value or set its own
// default.
template <typename T>
bool TryParse(const std::string& AText, T& AValue) {
  std::string_view s = TrimBelow33(AText);
  // std::from_chars takes a minus sign but rejects a leading plus, so the plus is removed here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end check is what rejects trailing text; from_chars itself would report success for "12x"
  // after reading 12.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  AValue = value;
  return true;
}

// Pads on the left up to AWidth and never cuts: 7 at width 3 gives "007", 1234 at width 3 stays
// "1234".
std::string PadZeros(int32_t AValue, size_t AWidth) {
  std::string s = std::to_string(AValue);
  if (s.size() < AWidth) s.insert(0, AWidth - s.size(), '0');
  return s;
}

// A packed file date: bits 25-31 years since 1980, 21-24 month, 16-20 day,
// 11-15 hour, 5-10 minute, 0-4 seconds / 2. Impossible dates show nothing.
std::string FormatFileDate(int32_t AValue) {
  // Shifting as unsigned keeps the sign bit from spreading into the year. For example 0x586F73C5
  // splits into 44, 3, 15 and 14, 30, 5, which is 15 March 2024, 14:30:10.
  const uint32_t v = static_cast<uint32_t>(AValue);
  const QDate date(1980 + int(v >> 25), int((v >> 21) & 15), int((v >> 16) & 31));
  const QTime time(int((v >> 11) & 31), int((v >> 5) & 63), int(v & 31) * 2);
  // Zero has month 0 and day 0, so it gives an empty text. A seconds field of 30 or 31 doubles to
  // 60 or 62 and is turned down by the time check.
  if (!date.isValid() || !time.isValid()) return {};
  const QLocale locale;
  std::string result = locale.toString(date, QLocale::ShortFormat).toStdString();
  // Midnight is shown as the date alone, so a value without a time part gets no "00:00:00".
  if (time != QTime(0, 0)) result += " " + time.toString(QStringLiteral("HH:mm:ss")).toStdString();
  return result;
}

}  // namespace

bool TryParseInt32(const std::string& AText, int32_t& AValue) { return TryParse(AText, AValue); }
bool TryParseInt64(const std::string& AText, int64_t& AValue) { return TryParse(AText, AValue); }

// Builds the upper-case key that SortItems compares. Plain ASCII is converted in place, and the
// caller's buffer is reused so that a loop over many rows need not allocate for each key.
void SortKeyInto(std::string_view AText, std::string& AKey) {
  AKey.assign(AText);
  for (char& c : AKey) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // The first non-ASCII byte discards the partial work and converts the whole text again. The
      // return must follow at once, since assigning AKey invalidates the loop's iterators.
      AKey = UTF8UpperCase(AText);
      return;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string SortKey(std::string_view AText) {
  std::string key;
  SortKeyInto(AText, key);
  return key;
}

// Turns an integer cell into its display text. The time, file date and leading-zero formats work
// on the low 32 bits only, so 4294967297 counts as 1 there; file size, percent and the plain
// number use the full 64 bits.
std::string FormatIntCell(int64_t AValue, TVirtualListViewFormatType AFormat) {
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(AValue)));
  switch (AFormat) {
    case vlvFormatSecToHMS:
      return SecToHMS(low, ":");
    case vlvFormatSecToMSorHMS:
      return SecToMSorHMS(low, ":");
    case vlvFormatBytesToBestUnit:
      return FormatFileSize(AValue);
    case vlvFormatFileDate:
      return FormatFileDate(low);
    // The cell holds hundredths of a percent: 1234 becomes 12.34, then the point is swapped for
    // the configured decimal separator and " %" is added.
    case vlvFormat100To1Percent: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(AValue) / 100.0);
      std::string s = buf;
      for (char& c : s)
        if (c == '.') c = FormatSettings().DecimalSeparator;
      return s + " %";
    }
    case vlvFormatLeadingZeros2:
      return PadZeros(low, 2);
    case vlvFormatLeadingZeros3:
      return PadZeros(low, 3);
    case vlvFormatLeadingZeros4:
      return PadZeros(low, 4);
    default:
      return std::to_string(AValue);
  }
}

// Computes the row order after dragging ATaken onto ATarget; entry i of the result is the old
// index of the row that ends up at i. Indices out of range and duplicates in ATaken are skipped,
// so the result holds each row once, which MoveRows relies on when it moves the rows out.
TIntArray DropOrder(int32_t ACount, const TIntArray& ATaken, int32_t ATarget) {
  std::vector<bool> taken(static_cast<size_t>(std::max(ACount, 0)), false);
  int32_t above = 0;
  TIntArray block;
  for (int32_t i : ATaken) {
    if (i < 0 || i >= ACount || taken[i]) continue;
    taken[i] = true;
    block.push_back(i);
    if (i < ATarget) ++above;
  }
  // The block keeps the rows' list order, whatever order they were selected in.
  std::sort(block.begin(), block.end());
  TIntArray rest;
  rest.reserve(ACount - block.size());
  for (int32_t i = 0; i < ACount; ++i)
    if (!taken[i]) rest.push_back(i);
  // Rows dragged downwards land after the target, rows dragged upwards
  // before it; a position past the remaining rows (a drop onto the block
  // itself) appends.
  size_t pos = rest.size();
  if (ATarget >= 0 && ATarget < ACount) {
    // The position counts within the rows left after the block is taken out. With five rows,
    // dragging 1 onto 3 gives 3 - 1 + 1 = 3 and the order 0, 2, 3, 1, 4. Dragging 3 onto 1 has
    // nothing above the target, so the position is 1 and the order 0, 3, 1, 2, 4.
    const int32_t p = above == 0 ? ATarget : ATarget - above + 1;
    if (p >= 0 && static_cast<size_t>(p) <= rest.size()) pos = static_cast<size_t>(p);
  }
  TIntArray order(rest.begin(), rest.begin() + pos);
  order.insert(order.end(), block.begin(), block.end());
  order.insert(order.end(), rest.begin() + pos, rest.end());
  return order;
}

}  // namespace VirtualListFuncs

using namespace VirtualListFuncs;

TVirtualListModel::TVirtualListModel(QObject* AParent) : QAbstractTableModel(AParent) {}

TVirtualListModel::~TVirtualListModel() = default;

// ---------------------------------------------------------------- Qt model

int TVirtualListModel::rowCount(const QModelIndex& AParent) const {
  // Reports the count last announced to the view, not the size of Items_. The two differ between a
  // change of the rows and the next RefreshItemCount, and Qt needs the count to change only
  // between its begin and end calls. A valid parent has no children, as the table is flat.
  return AParent.isValid() ? 0 : ShownCount_;
}

int TVirtualListModel::columnCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : static_cast<int>(ColumnMap_.size());
}

// Answers a view's request for one cell by first turning the position into a row. Roles without a
// value here return an empty QVariant, which leaves that aspect to the view.
QVariant TVirtualListModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid() || AIndex.column() >= columnCount()) return {};
  // During a batch the rows may already be gone while the view still counts them; such a position
  // gives -1 and an empty answer instead of a read past the end of Items_.
  const int32_t row = RowOfPosition(AIndex.row());
  if (row < 0) return {};
  const TVirtualListViewItem& item = Items_[row];
  const int col = AIndex.column();
  switch (ARole) {
    case Qt::DisplayRole:
      return QString::fromStdString(ShownText(row, col));
    case Qt::DecorationRole: {
      if (col != 0 || !Images_) return {};
      // In checkbox mode the image list serves as the pair of box pictures: image 1 for a checked
      // row, image 0 for an unchecked one, and the row's own ImageIndex is ignored.
      const QPixmap image = Images_->Image(Checkboxes_ ? (item.Checked ? 1 : 0) : item.ImageIndex);
      return image.isNull() ? QVariant() : QVariant(image);
    }
    case Qt::FontRole: {
      if (DefaultDraw_ || item.FontStyle == 0) return {};
      // Only the style attributes are set; the view's font fills the rest.
      QFont font;
      if (item.FontStyle & fsBold) font.setBold(true);
      if (item.FontStyle & fsItalic) font.setItalic(true);
      if (item.FontStyle & fsUnderline) font.setUnderline(true);
      if (item.FontStyle & fsStrikeOut) font.setStrikeOut(true);
      return font;
    }
    case Qt::ForegroundRole: {
      if (DefaultDraw_) return {};
      // CellFontColors may be shorter than the column count; columns past its end use the row's
      // FontColor.
      const TColor color = static_cast<size_t>(col) < item.CellFontColors.size() ? item.CellFontColors[col]
                                                                                  : item.FontColor;
      return ColorToQColor(color, QPalette());
    }
    case Qt::TextAlignmentRole: {
      const TVirtualListViewColumnInfo* info = ColumnInfoOf(col);
      if (!info) return {};
      const Qt::Alignment h = info->Alignment == taRightJustify ? Qt::AlignRight
                              : info->Alignment == taCenter     ? Qt::AlignHCenter
                                                                : Qt::AlignLeft;
      return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

// Serves the caption and the alignment, the latter computed as in data so that a heading lines up
// with its cells.
QVariant TVirtualListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation != Qt::Horizontal) return {};
  const TVirtualListViewColumnInfo* info = ColumnInfoOf(ASection);
  if (!info) return {};
  if (ARole == Qt::DisplayRole) return QString::fromStdString(info->Caption);
  if (ARole == Qt::TextAlignmentRole) {
    const Qt::Alignment h = info->Alignment == taRightJustify ? Qt::AlignRight
                            : info->Alignment == taCenter     ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
    return QVariant::fromValue(h | Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags TVirtualListModel::flags(const QModelIndex& AIndex) const {
  // An invalid index stands for the area outside the cells. Allowing drops there lets a block be
  // dropped below the last row, which MoveRows treats as a move to the end.
  if (!AIndex.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList TVirtualListModel::mimeTypes() const { return {QStringLiteral("application/x-vantrel-listrows")}; }

QMimeData* TVirtualListModel::mimeData(const QModelIndexList& AIndexes) const {
  if (AIndexes.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  // The payload is empty: the format name alone marks the drag, and the dragged rows are not
  // described in it. MoveRows gets its positions as an argument instead.
  data->setData(mimeTypes().front(), QByteArray());
  return data;
}

// ---------------------------------------------------------------- Columns

const TVirtualListViewColumnInfo* TVirtualListModel::ColumnInfoOf(int32_t AColumn) const {
  // Checks the range for the callers, which test for null instead of comparing columns themselves.
  // The pointer refers into ColumnInfos_, so it must not be kept across AddColumn or ClearAll.
  if (AColumn < 0 || static_cast<size_t>(AColumn) >= ColumnMap_.size()) return nullptr;
  return &ColumnInfos_[ColumnMap_[AColumn]];
}

// Appends a shown column and returns its number, or -1 for no type or a negative cell index. A
// definition is identified by type and cell index together; adding the same pair again overwrites
// that definition and maps a second column to it, so both columns then show the new caption and
// format.
int32_t TVirtualListModel::AddColumn(TVirtualListViewColumnType AColumnType, int32_t AIndex,
                                     const std::string& ACaption, int32_t AWidth, int32_t AID,
                                     TVirtualListViewAlignment AAlignment, TVirtualListViewEditType AEditType,
                                     TVirtualListViewFormatType AFormatType, const TStrArray& AItems) {
  if (AColumnType == vlvColNone || AIndex < 0) return -1;
  size_t def = 0;
  while (def < ColumnInfos_.size() &&
         !(ColumnInfos_[def].ColumnType == AColumnType && ColumnInfos_[def].Index == AIndex))
    ++def;
  if (def == ColumnInfos_.size()) ColumnInfos_.emplace_back();
  TVirtualListViewColumnInfo& info = ColumnInfos_[def];
  info.ColumnType = AColumnType;
  info.Alignment = AAlignment;
  info.Caption = ACaption;
  info.Width = AWidth;
  info.ID = AID;
  info.Index = AIndex;
  info.EditType = AEditType;
  info.FormatType = AFormatType;
  if (AItems.empty()) {
    info.DropDownItems.clear();
  } else if (AColumnType == vlvColCustomInt) {
    // For integer columns the place in the list is the value: ShownText shows entry n for a cell
    // that holds n.
    info.DropDownItems = AItems;
  } else if (AColumnType == vlvColCustomStr) {
    info.DropDownKeyValues.Items.clear();
    info.DropDownItems.clear();
    for (const std::string& item : AItems) {
      // Splits at the first '=' only: "1 = Yes" gives key "1" and value "Yes", and a further '='
      // stays in the value. An entry without '=' serves as its own key.
      const size_t eq = item.find('=');
      if (eq == std::string::npos) {
        info.DropDownItems.push_back(item);
        info.DropDownKeyValues.Add(item, item);
      } else {
        // The substring is a temporary that lives until the end of this statement, so the trimmed
        // view has to be copied into a string right here.
        const std::string key = std::string(TrimBelow33(item.substr(0, eq)));
        const std::string value = std::string(TrimBelow33(item.substr(eq + 1)));
        info.DropDownItems.push_back(value);
        info.DropDownKeyValues.Add(key, value);
      }
    }
  }
  const int32_t column = static_cast<int32_t>(ColumnMap_.size());
  // The rows are widened between the begin and end calls, so that the new column's cell exists
  // when the view starts asking for it.
  beginInsertColumns({}, column, column);
  ColumnMap_.push_back(static_cast<int32_t>(def));
  if (AColumnType == vlvColCustomInt)
    SetIntCellCount(AIndex + 1);
  else
    SetStrCellCount(AIndex + 1);
  endInsertColumns();
  return column;
}

void TVirtualListModel::SetColumnCaption(TVirtualListViewColumnType AColumnType, int32_t AIndex,
                                         const std::string& ACaption) {
  for (TVirtualListViewColumnInfo& info : ColumnInfos_) {
    if (info.ColumnType != AColumnType || info.Index != AIndex) continue;
    info.Caption = ACaption;
    // The whole header is announced because one definition can stand behind several shown columns.
    if (!ColumnMap_.empty()) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    return;
  }
}

// Drops rows, columns and definitions. The rows go first and the view learns of it last, in
// RefreshItemCount; until then data answers with empty values for the old positions. The cell
// counts are left as they are, so new rows keep the former width.
void TVirtualListModel::ClearAll() {
  ClearRows();
  VisibleRows_.clear();
  if (!ColumnMap_.empty()) {
    beginRemoveColumns({}, 0, columnCount() - 1);
    ColumnMap_.clear();
    ColumnInfos_.clear();
    endRemoveColumns();
  }
  ColumnInfos_.clear();
  RefreshItemCount();
}

// For an unknown column both outputs are still set, to vlvColNone and 0, so a caller may read them
// without testing the result.
bool TVirtualListModel::GetColumnTypeAndIndex(int32_t AColumn, TVirtualListViewColumnType& AColumnType,
                                              int32_t& AIndex) const {
  const TVirtualListViewColumnInfo* info = ColumnInfoOf(AColumn);
  AColumnType = info ? info->ColumnType : vlvColNone;
  AIndex = info ? info->Index : 0;
  return info != nullptr;
}

// Zero removes the text cells from the rows; otherwise the count only grows. With a count of 3, a
// request for 2 changes nothing, which lets AddColumn pass its own index + 1 in whatever order
// columns are added.
void TVirtualListModel::SetStrCellCount(int32_t ACount) {
  if (ACount == 0) {
    StrCellCount_ = 0;
    for (TVirtualListViewItem& item : Items_) item.StrCells.clear();
  } else if (ACount > StrCellCount_) {
    StrCellCount_ = ACount;
    for (TVirtualListViewItem& item : Items_) item.StrCells.Resize(ACount);
  }
}

// Same rule as SetStrCellCount, for the integer cells: zero clears them, a smaller count is
// ignored.
void TVirtualListModel::SetIntCellCount(int32_t ACount) {
  if (ACount == 0) {
    IntCellCount_ = 0;
    for (TVirtualListViewItem& item : Items_) item.IntCells.clear();
  } else if (ACount > IntCellCount_) {
    IntCellCount_ = ACount;
    for (TVirtualListViewItem& item : Items_) item.IntCells.Resize(ACount);
  }
}

// ---------------------------------------------------------------- Rows

TVirtualListViewItem TVirtualListModel::NewItem() const {
  TVirtualListViewItem item;
  item.StrCells.Resize(StrCellCount_);
  item.IntCells.Resize(IntCellCount_);
  return item;
}

void TVirtualListModel::FillCells(TVirtualListViewItem& AItem, TInt64Array&& AIntCells,
                                  TStrArray&& AStrCells) const {
  // AItem comes without cells. A cell list longer than the row is ignored
  // as a whole.
  static const TStrArray kNoTexts;
  // Static empty lists let the conditional expressions below pick between two existing objects by
  // reference, without copying the caller's cells.
  static const TInt64Array kNoInts;
  const size_t strCount = static_cast<size_t>(StrCellCount_), intCount = static_cast<size_t>(IntCellCount_);
  AItem.StrCells.Assign(AStrCells.size() <= strCount ? AStrCells : kNoTexts, strCount);
  AItem.IntCells.Assign(AIntCells.size() <= intCount ? AIntCells : kNoInts, intCount);
}

// Stores the row and returns its index in Items_, not its shown position. The view is not told;
// the callers do that through RowsChanged.
int32_t TVirtualListModel::InsertItem(TVirtualListViewItem&& AItem, bool AAtTop) {
  if (AAtTop) {
    Items_.insert(Items_.begin(), std::move(AItem));
    return 0;
  }
  ReserveGrowing(Items_, Items_.size() + 1);
  Items_.push_back(std::move(AItem));
  return GetItemCount() - 1;
}

// The common end of adding and loading rows. Within a batch it does nothing, so a long series of
// additions costs one filter run in EndUpdate instead of one per row.
void TVirtualListModel::RowsChanged() {
  if (Updating_) return;
  if (FilterOn_)
    ApplyFilter();
  else
    RefreshItemCount();
}

// Adds a row from up to six texts. A text equal to kNoValue leaves its cell empty.
int32_t TVirtualListModel::AddStringItem(bool AChecked, int32_t AID, const std::string& ACell1,
                                         const std::string& ACell2, const std::string& ACell3,
                                         const std::string& ACell4, const std::string& ACell5,
                                         const std::string& ACell6) {
  TVirtualListViewItem item = NewItem();
  item.ID = AID;
  item.Checked = AChecked;
  // Cells beyond the row's text cells are dropped.
  TStrArray cells(item.StrCells.size());
  auto put = [&cells](size_t ACell, const std::string& AText) {
    if (AText != kNoValue && ACell < cells.size()) cells[ACell] = AText;
  };
  put(0, ACell1);
  put(1, ACell2);
  put(2, ACell3);
  put(3, ACell4);
  // ACell5 and ACell6 are looked at only when ACell4 was given; without it they are dropped even
  // if they hold text.
  if (ACell4 != kNoValue) {
    put(4, ACell5);
    put(5, ACell6);
  }
  item.StrCells.Assign(cells, cells.size());
  const int32_t index = InsertItem(std::move(item), false);
  RowsChanged();
  return index;
}

int32_t TVirtualListModel::AddItem(int32_t AID, bool AAtTop, const TIntArray& AIntCells,
                                   const TStrArray& AStrCells) {
  return AddItem(AID, AAtTop, TInt64Array(AIntCells.begin(), AIntCells.end()), AStrCells);
}

int32_t TVirtualListModel::AddItem(int32_t AID, bool AAtTop, TInt64Array AIntCells, TStrArray AStrCells) {
  // Appending builds the row in place: no move of the record.
  int32_t index;
  if (AAtTop) {
    TVirtualListViewItem item;
    item.ID = AID;
    FillCells(item, std::move(AIntCells), std::move(AStrCells));
    index = InsertItem(std::move(item), true);
  } else {
    ReserveGrowing(Items_, Items_.size() + 1);
    TVirtualListViewItem& item = Items_.emplace_back();
    item.ID = AID;
    FillCells(item, std::move(AIntCells), std::move(AStrCells));
    index = GetItemCount() - 1;
  }
  // Inside a batch neither the view nor the handler hears of the row. The index was taken before
  // the refresh and still holds after it, since filtering changes VisibleRows_ and not the order
  // of Items_.
  if (!Updating_) {
    RowsChanged();
    if (OnAddingDone) OnAddingDone(TIntArray{index});
  }
  return index;
}

bool TVirtualListModel::SetItemCells(int32_t AIndex, const TIntArray& AIntCells, const TStrArray& AStrCells) {
  return SetItemCells(AIndex, TInt64Array(AIntCells.begin(), AIntCells.end()), AStrCells);
}

// Overwrites the cells of an existing row and fails for an index out of range. The filter is not
// run again, so a shown row stays shown whatever its new cells hold.
bool TVirtualListModel::SetItemCells(int32_t AIndex, const TInt64Array& AIntCells, const TStrArray& AStrCells) {
  if (AIndex < 0 || AIndex >= GetItemCount()) return false;
  TVirtualListViewItem& item = Items_[AIndex];
  item.StrCells.Replace(AStrCells);
  // Copies no further than the shorter list: surplus integers are dropped, and cells without a new
  // value keep their old one. OnReplacingDone below is called even during a batch.
  std::copy_n(AIntCells.begin(), std::min(AIntCells.size(), item.IntCells.size()), item.IntCells.begin());
  if (!Updating_) Invalidate();
  if (OnReplacingDone) OnReplacingDone(AIndex);
  return true;
}

int32_t TVirtualListModel::AddOrReplaceItem(int32_t AID, bool AAddIfMissing, const TIntArray& AIntCells,
                                            const TStrArray& AStrCells) {
  return AddOrReplaceItem(AID, AAddIfMissing, TInt64Array(AIntCells.begin(), AIntCells.end()), AStrCells);
}

// Returns the index of the row that was changed or added, or -1 when the ID is unknown and adding
// was not asked for. Where several rows share an ID, the first one is replaced.
int32_t TVirtualListModel::AddOrReplaceItem(int32_t AID, bool AAddIfMissing, const TInt64Array& AIntCells,
                                            const TStrArray& AStrCells) {
  const int32_t index = IndexOfID(AID);
  if (index >= 0) {
    SetItemCells(index, AIntCells, AStrCells);
    return index;
  }
  return AAddIfMissing ? AddItem(AID, false, AIntCells, AStrCells) : -1;
}

int32_t TVirtualListModel::IndexOfID(int32_t AID) const {
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (Items_[i].ID == AID) return i;
  return -1;
}

// Finds a number above the IDs in use, starting at AMin, in one pass and in any row order. With
// AMin 1 and IDs 5, 3, 9 the result goes 6, 6, 10. Gaps are not filled, and INT32_MAX is passed
// over because adding 1 to it would overflow.
int32_t TVirtualListModel::GetFreeID(int32_t AMin) const {
  int32_t result = AMin;
  for (const TVirtualListViewItem& item : Items_)
    if (item.ID >= result && item.ID < INT32_MAX) result = item.ID + 1;
  return result;
}

// Swapping with an empty list also releases the memory, which clear() would keep. The view is not
// told, so a caller has to follow with RefreshItemCount or RowsChanged.
void TVirtualListModel::ClearRows() {
  TVirtualListViewItems().swap(Items_);
  VisibleRows_.clear();
}

void TVirtualListModel::Clear() {
  ClearRows();
  RefreshItemCount();
}

void TVirtualListModel::DeleteAll() {
  Clear();
  if (OnDeletionDone) OnDeletionDone();
}

// Repaints one row. A row hidden by the filter, or not yet announced to the view, has no position
// and needs no signal.
void TVirtualListModel::ItemChanged(int32_t AIndex) {
  const int32_t pos = PositionOfRow(AIndex);
  if (pos >= 0 && !ColumnMap_.empty()) emit dataChanged(index(pos, 0), index(pos, columnCount() - 1));
}

void TVirtualListModel::SetChecked(int32_t AIndex, bool AChecked) {
  if (AIndex < 0 || AIndex >= GetItemCount()) return;
  Items_[AIndex].Checked = AChecked;
  ItemChanged(AIndex);
}

// Ends a batch whether or not rows changed in it: the filter is rebuilt if it is on, and the view
// gets the new count.
void TVirtualListModel::EndUpdate() {
  Updating_ = false;
  if (FilterOn_)
    ApplyFilter();
  else
    RefreshItemCount();
}

// Brings the view in line with the rows. The change in number is reported at the end of the list
// wherever it really took place: going from 10 to 7 removes positions 7 to 9, then Invalidate
// makes the view read the remaining cells again. ShownCount_ has to change between the begin and
// end calls.
void TVirtualListModel::RefreshItemCount() {
  const int32_t count = FilterOn_ ? static_cast<int32_t>(VisibleRows_.size()) : GetItemCount();
  if (count > ShownCount_) {
    beginInsertRows({}, ShownCount_, count - 1);
    ShownCount_ = count;
    endInsertRows();
  } else if (count < ShownCount_) {
    beginRemoveRows({}, count, ShownCount_ - 1);
    ShownCount_ = count;
    endRemoveRows();
  }
  Invalidate();
}

void TVirtualListModel::Invalidate() {
  if (ShownCount_ > 0 && !ColumnMap_.empty())
    emit dataChanged(index(0, 0), index(ShownCount_ - 1, columnCount() - 1));
}

// Returns the stored content, without format, option lookup or the dynamic handler; ShownText is
// the counterpart for display.
std::string TVirtualListModel::GetCellText(int32_t AItemIndex, int32_t AColumn) const {
  const TVirtualListViewColumnInfo* info = ColumnInfoOf(AColumn);
  if (!info || AItemIndex < 0 || AItemIndex >= GetItemCount()) return {};
  const TVirtualListViewItem& item = Items_[AItemIndex];
  switch (info->ColumnType) {
    case vlvColCustomStr:
    case vlvColCustomStrDynamic:
      return std::string(item.StrCells[info->Index]);
    case vlvColCustomInt:
      return std::to_string(item.IntCells[info->Index]);
    default:
      return "?";
  }
}

// Writes an edited text back into the cell. For an integer column a text that is not a whole
// number returns false and leaves the cell as it was.
bool TVirtualListModel::SetCellText(int32_t AItemIndex, int32_t AColumn, const std::string& AText) {
  const TVirtualListViewColumnInfo* info = ColumnInfoOf(AColumn);
  if (!info || AItemIndex < 0 || AItemIndex >= GetItemCount()) return false;
  TVirtualListViewItem& item = Items_[AItemIndex];
  switch (info->ColumnType) {
    case vlvColCustomStr:
    case vlvColCustomStrDynamic:
      item.StrCells.Set(info->Index, AText);
      break;
    case vlvColCustomInt: {
      int64_t value = 0;
      if (!TryParseInt64(AText, value)) return false;
      item.IntCells[info->Index] = value;
      break;
    }
    default:
      return false;
  }
  ItemChanged(AItemIndex);
  return true;
}

// Produces the text that data hands to the view: stored content first, then the column's option
// list or number format.
std::string TVirtualListModel::ShownText(int32_t AItemIndex, int32_t AColumn) const {
  const TVirtualListViewColumnInfo* info = ColumnInfoOf(AColumn);
  if (!info || AItemIndex < 0 || AItemIndex >= GetItemCount()) return {};
  const TVirtualListViewItem& item = Items_[AItemIndex];
  // Looks the content up as a key and returns its value; content missing from the list is shown as
  // it is.
  auto showOption = [info](std::string AKey) {
    const int32_t k = info->DropDownKeyValues.IndexOfKey(AKey);
    return k >= 0 ? info->DropDownKeyValues.Items[k].Value : AKey;
  };
  switch (info->ColumnType) {
    case vlvColCustomStr: {
      std::string text(item.StrCells[info->Index]);
      return info->FormatType == vlvFormatShowOption ? showOption(std::move(text)) : text;
    }
    case vlvColCustomStrDynamic: {
      std::string content(item.StrCells[info->Index]);
      if (OnFetchDynamicStrColumnContent) {
        // The handler may change the row's ID; the design keeps that change.
        int32_t& id = const_cast<TVirtualListViewItem&>(item).ID;
        OnFetchDynamicStrColumnContent(AItemIndex, info->Index, id, content);
      }
      return info->FormatType == vlvFormatShowOption ? showOption(content) : content;
    }
    case vlvColCustomInt: {
      const int64_t v = item.IntCells[info->Index];
      if (info->FormatType == vlvFormatShowOption) {
        // Only the low 32 bits choose the option. With the items "No" and "Yes" a cell of 1 shows
        // "Yes", while 5 or -1 lies outside the list and appears as a number.
        const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
        if (n >= 0 && static_cast<size_t>(n) < info->DropDownItems.size()) return info->DropDownItems[n];
        return std::to_string(n);
      }
      return FormatIntCell(v, info->FormatType);
    }
    default:
      return {};
  }
}

void TVirtualListModel::SaveItemsToArray(bool AWithIDs, bool AWithChecked, bool AWithHeader,
                                         TStrArray2D& AResult) const {
  // Cells are written in storage order: ID and SecondID, the check mark, the text cells, then the
  // integer cells. LoadItemsFromArray reads the same order, so it needs the same two flags. All
  // rows are saved, including those the filter hides.
  const size_t lead = (AWithIDs ? 2 : 0) + (AWithChecked ? 1 : 0);
  const size_t width = lead + StrCellCount_ + IntCellCount_;
  AResult.clear();
  AResult.reserve(Items_.size() + (AWithHeader ? 1 : 0));
  if (AWithHeader) {
    TStrArray header(width);
    for (size_t k = 0; k < ColumnMap_.size() && lead + k < width; ++k)
      header[lead + k] = ColumnInfos_[ColumnMap_[k]].Caption;
    AResult.push_back(std::move(header));
  }
  for (const TVirtualListViewItem& item : Items_) {
    TStrArray row;
    row.reserve(width);
    if (AWithIDs) {
      row.push_back(std::to_string(item.ID));
      row.push_back(std::to_string(item.SecondID));
    }
    if (AWithChecked) row.push_back(item.Checked ? "1" : "0");
    for (std::string_view text : item.StrCells) row.emplace_back(text);
    for (int64_t v : item.IntCells) row.push_back(std::to_string(v));
    AResult.push_back(std::move(row));
  }
}

// Appends the saved rows, or replaces the present ones with AClear. The view is refreshed once at
// the end, and not at all if a batch was already running.
void TVirtualListModel::LoadItemsFromArray(bool AWithIDs, bool AWithChecked, const TStrArray2D& AData,
                                           bool AClear) {
  if (AClear) ClearRows();
  const bool wasUpdating = Updating_;
  Updating_ = true;
  const size_t lead = (AWithIDs ? 2 : 0) + (AWithChecked ? 1 : 0);
  const size_t width = lead + StrCellCount_ + IntCellCount_;
  for (const TStrArray& row : AData) {
    // A row with too few values is skipped whole, which also keeps the reads of row[k++] below in
    // range. Surplus values at the end are ignored.
    if (row.size() < width) continue;
    TVirtualListViewItem item = NewItem();
    size_t k = 0;
    if (AWithIDs) {
      // Numbers that cannot be read become 0, and the row is still loaded.
      if (!TryParseInt32(row[k++], item.ID)) item.ID = 0;
      if (!TryParseInt32(row[k++], item.SecondID)) item.SecondID = 0;
    }
    if (AWithChecked) item.Checked = row[k++] == "1";
    item.StrCells.Assign(TStrArray(row.begin() + k, row.begin() + k + StrCellCount_), StrCellCount_);
    k += StrCellCount_;
    for (int64_t& cell : item.IntCells)
      if (!TryParseInt64(row[k++], cell)) cell = 0;
    ReserveGrowing(Items_, Items_.size() + 1);
    Items_.push_back(std::move(item));
  }
  Updating_ = wasUpdating;
  if (!Updating_) RowsChanged();
}

// A limit below the present count cuts rows from the end at once; a negative value cuts nothing.
void TVirtualListModel::SetItemLimit(int32_t AValue) {
  if (AValue == ItemLimit_) return;
  ItemLimit_ = AValue;
  if (AValue >= 0 && AValue < GetItemCount()) {
    Items_.resize(AValue);
    RowsChanged();
  }
}

// ---------------------------------------------------------------- Sorting and filter

void TVirtualListModel::SortItems(TVirtualListViewColumnType AColumnType, int32_t AIndex, bool ADescending) {
  const size_t n = Items_.size();
  if (n < 2) return;
  const bool byText = AColumnType == vlvColCustomStr;
  if (byText ? AIndex < 0 || AIndex >= StrCellCount_
             : AColumnType != vlvColCustomInt || AIndex < 0 || AIndex >= IntCellCount_)
    return;
  // Sort a permutation of the keys, then move every row once. The keys sit
  // beside the row numbers (a text key's first eight bytes as a number) so
  // that most comparisons never touch the rows; equal keys are ordered by
  // their row number, which is the stable order. One pass over the rows sets
  // their sort fields and gathers the keys.
  struct TKey {
    int64_t Value;  // the integer key, or the text key's prefix (unsigned order)
    int32_t Row;
  };
  std::vector<TKey> keys;
  ReserveGrowing(keys, n);
  keys.resize(n);
  std::string key;
  for (size_t i = 0; i < n; ++i) {
    TVirtualListViewItem& item = Items_[i];
    keys[i].Row = static_cast<int32_t>(i);
    if (SortStable_) item.SortIndex = static_cast<int32_t>(i);
    if (byText) {
      SortKeyInto(item.StrCells[AIndex], key);
      item.SortText.Assign(key);
      uint64_t prefix = 0;
      for (size_t b = 0; b < 8; ++b)
        prefix = (prefix << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
      // Flip the sign bit so that signed order equals the bytes' order.
      keys[i].Value = static_cast<int64_t>(prefix ^ (uint64_t{1} << 63));
    } else {
      item.SortInt = item.IntCells[AIndex];
      keys[i].Value = item.SortInt;
    }
  }
  const TVirtualListViewItems& items = Items_;
  // <0, 0, >0 of the keys of two rows, ascending.
  auto compare = [&items, byText](const TKey& a, const TKey& b) -> int {
    // Different prefixes settle the order. Equal ones do not prove equal texts: "TRACK 10" and
    // "TRACK 101" share their first eight bytes, so the full keys in SortText decide.
    if (a.Value != b.Value) return a.Value < b.Value ? -1 : 1;
    if (!byText) return 0;
    return items[a.Row].SortText.View().compare(items[b.Row].SortText.View());
  };
  if (SortStable_) {
    std::sort(keys.begin(), keys.end(), [&compare, ADescending](const TKey& a, const TKey& b) {
      // Descending order swaps the arguments but not the row numbers, so equal keys keep their
      // earlier order in both directions.
      const int c = ADescending ? compare(b, a) : compare(a, b);
      return c != 0 ? c < 0 : a.Row < b.Row;
    });
  } else {
    // Without the row number as a tie-breaker, the order of equal keys is left to std::sort and
    // may change from one sort to the next.
    std::sort(keys.begin(), keys.end(), [&compare, ADescending](const TKey& a, const TKey& b) {
      return ADescending ? compare(b, a) < 0 : compare(a, b) < 0;
    });
  }
  std::vector<int32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keys[i].Row;
  // Releases the keys before the rows are moved; from here on only the order is needed.
  std::vector<TKey>().swap(keys);
  ApplyOrder(order);
  if (FilterOn_)
    ApplyFilter();
  else
    Invalidate();
  if (OnSortingDone) OnSortingDone();
}

// AOrder must hold each index once, and its contents are used up. With {2, 0, 1}, row 0 is held,
// row 2 moves to 0, row 1 moves to 2, and the held row fills position 1.
void TVirtualListModel::ApplyOrder(std::vector<int32_t>& AOrder) {
  // Row AOrder[i] goes to position i. Each cycle of the permutation is walked
  // once, so every row is moved once and no second row array is allocated.
  // Visited entries are marked with -1.
  for (size_t start = 0; start < AOrder.size(); ++start) {
    if (AOrder[start] < 0 || static_cast<size_t>(AOrder[start]) == start) continue;
    TVirtualListViewItem held = std::move(Items_[start]);
    size_t at = start;
    for (;;) {
      const size_t from = static_cast<size_t>(AOrder[at]);
      AOrder[at] = -1;
      if (from == start) {
        Items_[at] = std::move(held);
        break;
      }
      Items_[at] = std::move(Items_[from]);
      at = from;
    }
  }
}

// Switching on builds VisibleRows_ from the present filters; switching off only recounts, since
// RowOfPosition no longer reads the list.
void TVirtualListModel::SetFilterOn(bool AValue) {
  if (AValue == FilterOn_) return;
  FilterOn_ = AValue;
  if (AValue)
    ApplyFilter();
  else
    RefreshItemCount();
}

// Only stores the condition. The shown rows stay the same until ApplyFilter runs, so several
// filters can be added before one pass.
void TVirtualListModel::AddFilter(const TVirtualListViewFilterRec& AFilter) { Filters_.push_back(AFilter); }

void TVirtualListModel::ClearFilters() { Filters_.clear(); }

// A row must pass every filter that applies to it. Filters with an unknown kind, comparison or
// cell are skipped, and a row that no filter tested is hidden; with the filter on and an empty
// filter list, no row is shown.
bool TVirtualListModel::RowPassesFilter(const TVirtualListViewItem& AItem) const {
  bool tested = false;
  for (const TVirtualListViewFilterRec& f : Filters_) {
    if (f.FilterKind == 0 && f.FilterColumnType == 1) {
      if (f.CellIndex < 0 || static_cast<size_t>(f.CellIndex) >= AItem.StrCells.size()) continue;
      const std::string_view cell = AItem.StrCells[f.CellIndex];
      bool pass;
      // Text is compared byte by byte, so case matters: 0 is equal, 1 not equal, 2 contains, 3
      // starts with. The continue in the default branch moves on to the next filter.
      switch (f.Compare) {
        case 0: pass = cell == f.FilterText; break;
        case 1: pass = cell != f.FilterText; break;
        case 2: pass = cell.find(f.FilterText) != std::string::npos; break;
        case 3: pass = cell.starts_with(f.FilterText); break;
        default: continue;
      }
      if (!pass) return false;
      tested = true;
    } else if (f.FilterKind == 1 && f.FilterColumnType == 2) {
      if (f.CellIndex < 0 || static_cast<size_t>(f.CellIndex) >= AItem.IntCells.size()) continue;
      const int64_t cell = AItem.IntCells[f.CellIndex];
      bool pass;
      switch (f.Compare) {
        case 0: pass = cell == int64_t{f.FilterValue}; break;
        case 1: pass = cell != int64_t{f.FilterValue}; break;
        default: continue;
      }
      if (!pass) return false;
      tested = true;
    }
  }
  return tested;
}

// Collects the passing rows in ascending order, which the binary search in PositionOfRow depends
// on.
void TVirtualListModel::ApplyFilter() {
  VisibleRows_.clear();
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (RowPassesFilter(Items_[i])) VisibleRows_.push_back(i);
  if (FilterOn_) RefreshItemCount();
}

// Turns a shown position into an index in Items_, or -1 if there is no such row. PositionOfRow is
// the way back.
int32_t TVirtualListModel::RowOfPosition(int32_t APos) const {
  if (APos < 0) return -1;
  if (FilterOn_) return static_cast<size_t>(APos) < VisibleRows_.size() ? VisibleRows_[APos] : -1;
  return APos < GetItemCount() ? APos : -1;
}

int32_t TVirtualListModel::PositionOfRow(int32_t AItemIndex) const {
  if (AItemIndex < 0 || AItemIndex >= GetItemCount()) return -1;
  // A row beyond ShownCount_ has not been announced to the view yet, so it gets no position and
  // ItemChanged sends no signal for it.
  if (!FilterOn_) return AItemIndex < ShownCount_ ? AItemIndex : -1;
  const auto it = std::lower_bound(VisibleRows_.begin(), VisibleRows_.end(), AItemIndex);
  if (it == VisibleRows_.end() || *it != AItemIndex) return -1;
  const int32_t pos = static_cast<int32_t>(it - VisibleRows_.begin());
  return pos < ShownCount_ ? pos : -1;
}

// ---------------------------------------------------------------- Deleting and rearranging

void TVirtualListModel::DeleteRows(const TIntArray& AShownPositions) {
  std::vector<bool> selected(Items_.size(), false);
  size_t count = 0;
  for (int32_t pos : AShownPositions) {
    const int32_t row = RowOfPosition(pos);
    // A position given twice counts once; the comparison of count with the number of rows below
    // needs that.
    if (row >= 0 && !selected[row]) {
      selected[row] = true;
      ++count;
    }
  }
  if (count == 0) return;
  if (count == Items_.size() && !OnDeleteItem) {
    DeleteAll();
    return;
  }
  bool applyToAll = false, answer = true;
  size_t kept = 0;
  for (size_t i = 0; i < Items_.size(); ++i) {
    bool canDelete = selected[i];
    if (canDelete && OnDeleteItem) {
      if (applyToAll) {
        canDelete = answer;
      } else {
        // The handler may refuse through canDelete and set applyToAll to have this answer used for
        // the remaining selected rows without further calls. It runs while rows are being shifted,
        // so it must not add or remove rows.
        OnDeleteItem(static_cast<int32_t>(i), Items_[i].ID, canDelete, applyToAll);
        answer = canDelete;
      }
    }
    if (!canDelete) {
      // Kept rows close the gaps in one pass. The test avoids moving a row onto itself as long as
      // nothing has been deleted.
      if (kept != i) Items_[kept] = std::move(Items_[i]);
      ++kept;
    }
  }
  Items_.resize(kept);
  if (FilterOn_)
    ApplyFilter();
  else
    RefreshItemCount();
  if (OnDeletionDone) OnDeletionDone();
}

// Moves the rows at the given positions to the drop point. The order is worked out over all rows,
// so hidden ones take part too and keep their order among themselves.
void TVirtualListModel::MoveRows(const TIntArray& AShownPositions, int32_t ATarget) {
  TIntArray taken;
  for (int32_t pos : AShownPositions) {
    const int32_t row = RowOfPosition(pos);
    if (row >= 0) taken.push_back(row);
  }
  // No row under the drop point: the block goes to the end.
  const int32_t targetRow = RowOfPosition(ATarget);
  // Passing the row count as target makes DropOrder append the block.
  const TIntArray order = DropOrder(GetItemCount(), taken, targetRow < 0 ? GetItemCount() : targetRow);
  TVirtualListViewItems moved;
  moved.reserve(Items_.size());
  for (int32_t i : order) moved.push_back(std::move(Items_[i]));
  Items_.swap(moved);
  if (FilterOn_)
    ApplyFilter();
  else
    RefreshItemCount();
  if (OnRearrangingDone) OnRearrangingDone();
}

// The image list is not copied, so it has to stay alive while the model uses it; null turns the
// pictures off.
void TVirtualListModel::SetImages(const TImageList* AImages, bool ACheckboxes) {
  Images_ = AImages;
  Checkboxes_ = ACheckboxes;
  Invalidate();
}

// With default drawing on, data reports no fonts or colours of the rows, so the cells are read
// again after a change.
void TVirtualListModel::SetDefaultDraw(bool AValue) {
  if (AValue == DefaultDraw_) return;
  DefaultDraw_ = AValue;
  Invalidate();
}
