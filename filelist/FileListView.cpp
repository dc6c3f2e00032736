/*
 * Turns menu commands, keys, clicks, drags and dialog results into calls on the model, which holds
 * the items, options and interface texts. A row number need not be an item's index, so selected
 * positions go through the model before an item is touched. The constructor hangs callbacks into
 * the model; the destructor stops the reader threads and then takes them out again. The popup menu
 * is built once, gets its captions separately and decides at each opening what shows, all by the
 * command number stored in each action. The remaining functions word the messages about refused,
 * skipped, kept or unopened paths.
 */
#include "filelist/FileListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <set>
#include <utility>

#include "components/dialogs/KOBFileFilterOptionsDialog.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/files/KOBDirSelectDialog.h"
#include "components/files/KOBFileDialogs.h"
#include "components/files/KOBFileExtensions.h"
#include "components/files/KOBFilePropsFuncs.h"
#include "components/files/KOBFileTypeFuncs.h"
#include "components/files/KOBPathBytes.h"
#include "filelist/KOBFileListViewColumnsDialog.h"
#include "foundation/basic/OneLineText.h"
#include "foundation/platform/SafeFile.h"
#include "texts/SprResGlobal.h"

namespace {

// The model keeps paths as bytes, Qt's dialogs as QString. Both directions go through QFile's own
// pair of conversions, so a folder handed to a dialog and read back from it keeps its name.
std::string EncodePath(const QString& APath) { return QFile::encodeName(APath).toStdString(); }
QString DecodePath(const std::string& APath) { return QFile::decodeName(QByteArray::fromStdString(APath)); }

// Whether APath is a folder, or something that is none, looked at under
// the link rule: behind a refused link it is neither.
bool IsFolder(const std::string& APath) {
  const TLinkRuleLook look = LookUnderLinkRule(APath);
  return look.Found() && S_ISDIR(look.St.st_mode);
}

// Lines for a message, one a line, every one of them: the message box
// scrolls a long text, and a path left out is a file the user cannot find.
std::string ShownLines(const TStrArray& ALines) {
  // Each line brings its break in front of it, so the result can hang directly behind a heading:
  // for "a" and "b" it is a break, a, a break, b. An empty array gives an empty text and adds
  // nothing.
  std::string text;
  for (const std::string& line : ALines) text += "\r\n" + line;
  return text;
}

// Paths for a message, one a line (ShownLines, PathForMessage).
std::string ShownPaths(const TStrArray& APaths) {
  TStrArray lines;
  lines.reserve(APaths.size());
  for (const std::string& path : APaths) lines.push_back(PathForMessage(path));
  return ShownLines(lines);
}

// Why the link rule refused ALink, as the part of the rule that refused it
// says it, naming the link (isolated: the reason around it reads in the
// interface language's direction).
std::string RefusedLinkLine(const TFileListViewStrRes& AStr, const TRefusedLink& ALink) {
  const std::string& text =
      ALink.Rule == TSafeWriteRefusal::LinkInSharedFolder ? AStr.StrRefusedLinkInSharedFolder : AStr.StrRefusedLink;
  return ReplaceAll(text, "<X>", PathForMessage(ALink.Path));
}

// A message's line for APath, not read because of the refused link ALink
// on its way: the reason, which names the link, after the path where the
// two differ. The path and the link are isolated each, never the line: the
// reason around them reads in the interface language's direction.
std::string RefusedPathLine(const TFileListViewStrRes& AStr, const std::string& APath, const TRefusedLink& ALink) {
  const std::string reason = RefusedLinkLine(AStr, ALink);
  return APath == ALink.Path ? reason : PathForMessage(APath) + ": " + reason;
}

// A message's line for the run's source ASource, whose target the writer
// did not replace, or found displaced after its rename, or whose folder it
// did not write into: the source, then why, naming the target or folder
// (each isolated; the line reads in the interface language's direction). A
// source converted in place is named once.
std::string RefusedTargetLine(const TFileListViewStrRes& AStr, const TRefusedSource& ASource) {
  std::string reason;
  // The chosen text still carries its placeholders. A case with a second value fills <Y> itself
  // and <X> is filled after the switch; since the path goes in last, a path that happens to
  // contain "<Y>" is shown as it is.
  switch (ASource.Target.Refusal) {
    case TSafeWriteRefusal::OthersFile: reason = AStr.StrTargetOfAnotherUser; break;
    case TSafeWriteRefusal::OthersFileInSharedFolder: reason = AStr.StrTargetOfAnotherUserInSharedFolder; break;
    case TSafeWriteRefusal::Displaced:
      reason = ASource.Target.InPlace ? AStr.StrSourceDisplaced : AStr.StrTargetDisplaced;
      break;
    case TSafeWriteRefusal::FolderOfOthersInSharedFolder: reason = AStr.StrFolderOfOthersInSharedFolder; break;
    case TSafeWriteRefusal::AnotherFolderAtName: reason = AStr.StrAnotherFolderAtName; break;
    case TSafeWriteRefusal::FolderBitsNotKept:
      reason = ReplaceAll(AStr.StrFolderBitsNotKept, "<Y>", PermissionBitsText(ASource.Target.FolderBits));
      break;
    case TSafeWriteRefusal::FolderOwnerNotKept:
      reason = ReplaceAll(AStr.StrFolderOwnerNotKept, "<Y>", std::to_string(ASource.Target.FolderOwner));
      break;
    case TSafeWriteRefusal::FolderNotAtName: reason = AStr.StrFolderNotAtName; break;
    case TSafeWriteRefusal::FolderCannotBeTold: reason = AStr.StrFolderCannotBeTold; break;
    default: break;
  }
  return PathForMessage(ASource.Path) + ": " + ReplaceAll(reason, "<X>", PathForMessage(ASource.Target.Path));
}

// A message's line for the run's source ASource, cut short by a stop after
// some of its files were saved: the source, then those files (each
// isolated), and where the writer refused one of them too, that first.
std::string StoppedPartwayLine(const TFileListViewStrRes& AStr, const TRefusedSource& ASource) {
  std::string files;
  // Joins the saved files with commas: for two files a and b the text's <X> becomes "a, b". The
  // separator goes in front of each file but the first, so none trails.
  for (const std::string& path : ASource.WrittenBeforeStop) files += (files.empty() ? "" : ", ") + PathForMessage(path);
  const std::string stopped = ReplaceAll(AStr.StrStoppedPartway, "<X>", files);
  if (!ASource.Link.Empty()) return RefusedPathLine(AStr, ASource.Path, ASource.Link) + "; " + stopped;
  if (!ASource.Target.Empty()) return RefusedTargetLine(AStr, ASource) + "; " + stopped;
  return PathForMessage(ASource.Path) + ": " + stopped;
}

// Not the opposite of IsFolder: for a path that is missing or lies behind a refused link both
// answer false. OpenItem relies on that to open neither kind.
bool IsNonFolder(const std::string& APath) {
  const TLinkRuleLook look = LookUnderLinkRule(APath);
  return look.Found() && !S_ISDIR(look.St.st_mode);
}

// Why a folder chosen for a search cannot be searched, "" where it can. It
// is said to be missing only where no folder is at its name; one whose look
// the system refused (no access on its way, a link loop) is there and not
// searched, with the system's reason. One behind a refused link, and one
// that may be looked at but not listed, are left to the search, whose
// message names them with the link or the listing's own reason.
std::string FolderNotSearchable(const TFileListViewStrRes& AStr, const std::string& APath) {
  const TLinkRuleLook look = LookUnderLinkRule(APath);
  if (!look.RefusedLink.Empty() || (look.Found() && S_ISDIR(look.St.st_mode))) return {};
  // A look that found something gets here only when it is no folder, so it shares the text of a
  // missing one. ENOTDIR means that a part of the way is not a folder, which also leaves no folder
  // at the name.
  if (look.Found() || look.Error == ENOENT || look.Error == ENOTDIR) return AStr.StrDirectoryNotFound;
  return AStr.StrFolderNotSearched + ShownLines({PathForMessage(APath) + ": " + SprResReasonText(std::strerror(look.Error))});
}

// Why a settings file of another user is not converted, in batch mode's
// words (the message reads them in the interface language).
constexpr int32_t kReasonOtherUsersSettings = 798;

// How often a kept message looks again whether the modal window that
// holds it back is closed.
constexpr int kKeptMessageRetryMs = 100;

// The status "saving failed", whose text a failed export shows.
constexpr int32_t kStatusSavingFailed = 10;

// A caption for a widget that reads "&" as a mnemonic.
QString MenuCaption(const std::string& AText) { return QString::fromStdString(ReplaceAll(AText, "&", "&&")); }

// Runs AAction, keeping any exception inside the Qt slot that called it.
template <typename TAction>
void Guarded(TAction AAction) {
  // Qt does not support exceptions leaving a slot or an event handler, hence this wrapper. The
  // action runs at once, before Guarded returns, so callers may capture their locals by reference
  // and read results from them afterwards. Only exceptions derived from std::exception are held.
  try {
    AAction();
  } catch (const std::exception&) {
    // A failing command leaves the list as it was.
  }
}

// The list's search and filter options into a folder or filter dialog.
template <typename TDialog>
void ShowFilterOptions(TDialog& ADialog, const TFileListModel& AModel) {
  // One template serves both dialog types because their fields carry the same names. An option
  // added here needs its counterpart in TakeFilterOptions, otherwise the user's choice is dropped
  // when the dialog closes.
  ADialog.SearchSubDirs = AModel.SearchSubDirectories;
  ADialog.AddHiddenFiles = AModel.AddHiddenFiles;
  ADialog.AddOnlyTextFiles = AModel.AddOnlyTextFiles;
  ADialog.ShowOptionOnlyTextFiles = AModel.ShowFilterOptOnlyTextFiles;
  ADialog.FilterExtensionCurrent = AModel.FileExtensionFilter.GetCurrentExtensionsText(",");
  ADialog.FilterExtensionGeneral = AModel.FileExtensionFilter.GetGeneralExtensionsText(",");
  ADialog.FilterNameStr = AModel.FileNameFilter.FilterStr;
  ADialog.FilterNameIsRegEx = AModel.FileNameFilter.FilterStrIsRegex;
  ADialog.FilterNameMatchCase = AModel.FileNameFilter.FilterStrMatchCase;
}

// The options a folder or filter dialog was closed with, back into the list.
template <typename TDialog>
void TakeFilterOptions(TFileListModel& AModel, const TDialog& ADialog) {
  // Both callers get here only after the dialog was confirmed, so a cancelled one changes no
  // option. The general extensions and the switch that shows the text-file option go into the
  // dialog but do not come back; of the extension lists only the current one is replaced.
  AModel.SearchSubDirectories = ADialog.SearchSubDirs;
  AModel.AddHiddenFiles = ADialog.AddHiddenFiles;
  AModel.AddOnlyTextFiles = ADialog.AddOnlyTextFiles;
  AModel.FileExtensionFilter.SetCurrentExtensions(ADialog.FilterExtensionCurrent);
  AModel.FileNameFilter.SetFilter(ADialog.FilterNameStr, ADialog.FilterNameIsRegEx, ADialog.FilterNameMatchCase);
}

}  // namespace

// The model is made before the callbacks below exist, so columns it sets up in its own constructor
// reach no header. That is why the last step applies the columns, widths included, once by hand.
TFileListView::TFileListView(QWidget* AParent) : TOwnerDataListView(AParent), Model_(new TFileListModel(this)) {
  Model_->ProgressOwner = this;
  Model_->OnColumnsRebuilt = [this](bool AWidths) { ApplyColumns(AWidths); };
  Model_->ViewColumnWidths = [this]() {
    std::vector<int32_t> widths;
    // Hands the model its widths in unscaled pixels, the unit ApplyColumns expects back. Mixing
    // the units would make the columns grow or shrink at each round trip on a scaled screen.
    for (int c = 0; c < horizontalHeader()->count(); ++c) widths.push_back(UnscaledPixels(columnWidth(c)));
    return widths;
  };
  // Asks for a repaint rather than painting at once: Qt merges several update requests into one
  // paint event, so a model that reports many changes in a row does not cost a repaint each.
  Model_->OnRepaint = [this] { viewport()->update(); };
  // Opening and messages go through replaceable functions. The code below calls OpenPath and
  // ShowMessage and does not reach for the desktop or a dialog itself, so another function put
  // here takes effect everywhere in the view.
  OpenPath = [](const std::string& APath) { QDesktopServices::openUrl(PathUrl(APath)); };
  ShowMessage = [this](const std::string& ACaption, const std::string& AText) {
    ShowMessageDialog(ACaption, AText, Model_->StrRes.StrOk);
  };
  setModel(Model_);
  setSelectionMode(ExtendedSelection);
  setAlternatingRowColors(false);
  setAcceptDrops(true);
  setDragEnabled(true);
  setDragDropMode(DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setDropIndicatorShown(false);
  setTextElideMode(Qt::ElideRight);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setIconSize(QSize(16, 16));
  UpdateRowHeight(false);
  // Must come after setModel, because Qt gives the view a new selection model there; a connection
  // made earlier would hang on the old one and stay silent.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& ASelected, const QItemSelection& ADeselected) {
            Guarded([&] { SelectionChanged(ASelected, ADeselected); });
          });
  ApplyColumns(true);
}

TFileListView::~TFileListView() {
  // Closing the window: the reader threads end before anything of the list goes.
  Model_->StopReaderThreads();
  // The callbacks capture this view, while the model is not deleted here and outlasts this body.
  // Emptying them keeps a late change in the model from reaching a view that is already half gone.
  Model_->OnColumnsRebuilt = nullptr;
  Model_->ViewColumnWidths = nullptr;
  Model_->OnRepaint = nullptr;
}

// Called with true when the model's widths are to replace the header's, with false when the
// columns changed but the present widths stay. The status column is fitted in both cases.
void TFileListView::ApplyColumns(bool AWidths) {
  if (AWidths) {
    // Auto-size shares the width in the model's 96-DPI pixels.
    const std::vector<int32_t> widths = Model_->ColumnPixelWidths();
    // Stops at the shorter of the two counts, since the header may not yet have as many sections
    // as the model has widths.
    for (size_t c = 0; c < widths.size() && static_cast<int>(c) < horizontalHeader()->count(); ++c)
      setColumnWidth(static_cast<int>(c), ScaledPixels(widths[c]));
  }
  // Has to be last: it may widen the status column beyond the width set just above.
  FitStatusColumn();
}

// Widens the status column until its longest possible text fits; it never narrows it, so a wider
// column set by the user stays. All status texts are measured, not just those in use, so the width
// need not follow a run's progress. Without a shown status column nothing happens.
void TFileListView::FitStatusColumn() {
  const int count = horizontalHeader()->count();
  for (int c = 0; c < count; ++c) {
    int32_t type = 0, index = 0;
    if (!Model_->GetShownColumnType(c, type, index) || type != flvColStatus) continue;
    // A cut status ("Error - Fil…") hides why a file failed.
    const QFontMetrics metrics(font());
    // Measured in screen pixels and compared with columnWidth in the same unit; the model's
    // unscaled pixels play no part here.
    int widest = 0;
    for (const std::string& text : Model_->StatusTexts)
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    // The cell's text margins on both sides, and a little air.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 6;
    // With a focus margin of 2 the margins are 2 * (2 + 1) + 6 = 12 pixels. A widest text of 80
    // then asks for 92: a column of 70 grows to 92, one of 100 is left alone.
    if (columnWidth(c) < widest + margins) setColumnWidth(c, widest + margins);
  }
}

// The base class goes first, so that the viewport already has its new width when it is read. The
// model gets it unscaled, like the column widths.
void TFileListView::resizeEvent(QResizeEvent* AEvent) {
  TOwnerDataListView::resizeEvent(AEvent);
  Model_->SetListWidth(UnscaledPixels(viewport()->width()));
}

void TFileListView::changeEvent(QEvent* AEvent) {
  TOwnerDataListView::changeEvent(AEvent);
  // Another font changes the texts' widths, so the status column is measured again; with a smaller
  // font it keeps its width.
  if (AEvent->type() == QEvent::FontChange) FitStatusColumn();
  if (AEvent->type() == QEvent::LayoutDirectionChange) {
    // The model makes the cell texts, so it has to know the direction; the repaint then fetches
    // them again with the flag in force.
    Model_->IsolateLeftToRightTexts = layoutDirection() == Qt::RightToLeft;
    viewport()->update();
  }
}

// ---- Selection

std::vector<bool> TFileListView::SelectedRows() const {
  // Flags by row, as RemoveSelectedItems and RearrangeItems take them: rows 1 and 3 of five
  // selected give 0, 1, 0, 1, 0. Positions outside the model's row count are skipped instead of
  // written past the end.
  std::vector<bool> rows(Model_->rowCount(), false);
  for (int32_t pos : SelectedPositions())
    if (pos >= 0 && pos < static_cast<int32_t>(rows.size())) rows[pos] = true;
  return rows;
}

// The same selection as SelectedRows, but flagged by item index and sized by the file count. The
// two must not be exchanged: when the rows stand in another order or some items have none, the
// same position means different things.
std::vector<bool> TFileListView::SelectedItems() const {
  std::vector<bool> items(Model_->GetFileCount(), false);
  for (int32_t pos : SelectedPositions()) {
    const int32_t i = Model_->ItemOfRow(pos);
    if (i >= 0) items[i] = true;
  }
  return items;
}

bool TFileListView::GetSelectedItem(std::string& APath, int32_t& AID, int32_t& AIndex) const {
  // The results are set to "no item" first, so a caller that ignores the return value, as
  // RunCommand does, still gets an empty path, ID 0 and index -1.
  APath.clear();
  AID = 0;
  AIndex = -1;
  const QModelIndex current = selectionModel() != nullptr ? selectionModel()->currentIndex() : QModelIndex();
  int32_t row = -1;
  // The current row counts only while it is selected too: Ctrl+click can deselect a row and leave
  // it current. Failing that, the first selected position is taken.
  if (current.isValid() && selectionModel()->isRowSelected(current.row(), {})) row = current.row();
  if (row < 0) {
    const TIntArray positions = SelectedPositions();
    if (!positions.empty()) row = positions.front();
  }
  // With nothing selected the row is still -1 here. This relies on ItemOfRow answering with a
  // negative index for it.
  const int32_t index = Model_->ItemOfRow(row);
  if (index < 0) return false;
  AIndex = index;
  APath = Model_->Items()[index].Path;
  AID = Model_->Items()[index].ID;
  return true;
}

// X and Y are viewport coordinates, as rowAt and columnAt take them. A point beside the rows or
// columns gives back the untouched cell info.
TFileListViewCellInfo TFileListView::GetCellInfoAt(int32_t X, int32_t Y) const {
  TFileListViewCellInfo cell;
  const int32_t index = Model_->ItemOfRow(rowAt(Y));
  const int32_t position = columnAt(X);
  if (index < 0 || position < 0 || position >= static_cast<int32_t>(Model_->ShownColumns().size())) return cell;
  // Two steps lead to the column: the position on screen picks an entry of ShownColumns, and that
  // entry is the index into ColumnInfos. With ShownColumns 0, 4, 7, a click on position 1
  // describes column 4.
  const int32_t e = Model_->ShownColumns()[position];
  const TFileListViewColumnInfo& info = Model_->ColumnInfos()[e];
  cell.ItemIndex = index;
  cell.ID = Model_->Items()[index].ID;
  cell.Position = position;
  cell.CatalogueIndex = e;
  cell.ColumnTag = info.ColumnTag;
  cell.ColumnType = info.ColumnType;
  cell.EditType = info.EditType;
  cell.FormatType = info.FormatType;
  cell.Text = Model_->GetCellText(index, info.ColumnType, info.ColumnIndex);
  return cell;
}

// One row changing fires the event; a change of many rows at once does not.
void TFileListView::SelectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected) {
  // Without a handler the ranges are not even walked, which matters when a large selection
  // changes.
  if (!Model_->OnSelectFileListItem) return;
  // A selection consists of cell ranges, and several may cover the same row with different
  // columns. The set reduces them to rows, so that one row with all its cells counts as one.
  auto rowsOf = [](const QItemSelection& ASelection) {
    std::set<int> rows;
    for (const QItemSelectionRange& range : ASelection)
      for (int r = range.top(); r <= range.bottom(); ++r) rows.insert(r);
    return rows;
  };
  const std::set<int> selected = rowsOf(ASelected), deselected = rowsOf(ADeselected);
  // Moving the selection from row 3 to row 5 gives one deselected and one selected row and so two
  // events. Selecting ten rows at once gives ten selected and is dropped, deselected side
  // included.
  if (selected.size() > 1 || deselected.size() > 1) return;
  auto fire = [this](int ARow, bool AState) {
    const int32_t i = Model_->ItemOfRow(ARow);
    if (i < 0) return;
    // Copies, because the handler may change the list and with it the item these values come from.
    const int32_t id = Model_->Items()[i].ID;
    const std::string path = Model_->Items()[i].Path;
    Model_->OnSelectFileListItem(Model_, AState, i, id, path);
  };
  // The row that lost the selection is reported first, so a handler that shows the selected file
  // ends on the new one.
  for (int r : deselected) fire(r, false);
  for (int r : selected) fire(r, true);
}

// ---- Removing and item commands

void TFileListView::RemoveAll() {
  Guarded([this] { Model_->RemoveAll(); });
}

// The order counts. The row flags are read while the selection still exists; it is then cleared
// while the model still has the rows, so that SelectionChanged can look up the item it reports as
// deselected; the rows are removed last.
void TFileListView::RemoveSelected() {
  Guarded([this] {
    const auto rows = SelectedRows();
    clearSelection();
    Model_->RemoveSelectedItems(rows, false);
  });
}

// Same order as RemoveSelected and the same flags; the second argument turns their meaning round,
// so that the flagged rows are the ones to keep.
void TFileListView::RemoveNotSelected() {
  Guarded([this] {
    const auto rows = SelectedRows();
    clearSelection();
    Model_->RemoveSelectedItems(rows, true);
  });
}

void TFileListView::RemoveNonexistent() {
  Guarded([this] {
    clearSelection();
    Model_->RemoveNonexistent();
  });
}

// The status submenus pass AEqual as true for items that have the status and false for those with
// any other. The status is the text's index in the model's StatusTexts.
void TFileListView::RemoveByStatus(int32_t AStatus, bool AEqual) {
  Guarded([&] {
    clearSelection();
    Model_->RemoveByStatus(AStatus, AEqual);
  });
}

void TFileListView::OpenItem(int32_t AIndex) {
  if (!Model_->IsValidIndex(AIndex)) return;
  const TFileListViewItem& item = Model_->Items()[AIndex];
  // The disk is asked again at the moment of opening. An item listed as a folder opens only if a
  // folder is there now, a file only if something other than a folder is; a path gone since then
  // is passed over without a message.
  if (item.IsFolder ? IsFolder(item.Path) : IsNonFolder(item.Path)) OpenPath(item.Path);
}

void TFileListView::OpenSelected() {
  Guarded([this] {
    for (int32_t pos : SelectedPositions()) OpenItem(Model_->ItemOfRow(pos));
  });
}

void TFileListView::OpenSelectedFolders() {
  Guarded([this] {
    // Remembers the folders already dealt with: selected files /a/x, /a/y and /b/z open /a and /b,
    // one time each. A folder is entered before it is looked at, so one that is missing is not
    // looked at again for its next file.
    std::set<std::string> opened;
    for (int32_t pos : SelectedPositions()) {
      const std::string folder = Model_->GetItemFolder(Model_->ItemOfRow(pos));
      if (folder.empty() || !opened.insert(folder).second) continue;
      if (IsFolder(folder)) OpenPath(folder);
    }
  });
}

void TFileListView::CopySelectedToClipboard() {
  Guarded([this] {
    TStrArray files;
    for (int32_t pos : SelectedPositions()) {
      const int32_t i = Model_->ItemOfRow(pos);
      if (i >= 0) files.push_back(Model_->Items()[i].Path);
    }
    // An empty selection leaves the clipboard's present content alone.
    if (!files.empty()) CopyFilesToClipboard(files, 0);
  });
}

void TFileListView::ShowItemProperties(int32_t AIndex) {
  // The index is tested because ShowSelectedProperties passes on whatever ItemOfRow gave it, which
  // may be negative.
  if (Model_->IsValidIndex(AIndex)) ShowFileProperties(Model_->Items()[AIndex].Path);
}

void TFileListView::ShowSelectedProperties() {
  Guarded([this] {
    for (int32_t pos : SelectedPositions()) ShowItemProperties(Model_->ItemOfRow(pos));
  });
}

// ---- Dialogs

void TFileListView::AddFilesDialog() {
  Guarded([this] {
    QFileDialog dialog(this, QString::fromStdString(Model_->StrRes.StrAddFilesCaption));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    // Without a remembered folder the dialog starts in the process's current one. The folder is
    // remembered only after a confirmed choice, so cancelling does not move the next dialog's
    // start.
    dialog.setDirectory(Model_->InitialDirSearch.empty() ? QDir::currentPath() : DecodePath(Model_->InitialDirSearch));
    QStringList filters;
    for (const std::string& f : DialogFilterToQtNameFilters(Model_->FileExtensionFilter.GetDialogFilter()))
      filters << QString::fromStdString(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    Model_->InitialDirSearch = EncodePath(dialog.directory().absolutePath());
    TStrArray files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(EncodePath(f));
    Model_->AddFileList(files, true);
  });
}

void TFileListView::AddFolderDialog() {
  Guarded([this] {
    TFileListModel& m = *Model_;
    const TFileListViewStrRes& s = m.StrRes;
    TDirSelectDialog dialog(true);
    dialog.StrOk = s.StrOk;
    dialog.StrCancel = s.StrCancel;
    dialog.StrName = s.StrName;
    dialog.StrInterpretAsRegex = s.StrInterpretAsRegEx;
    dialog.StrExtension = s.StrExtension;
    dialog.StrFilterDesMultiCommaSemicolon = s.StrFilterHint;
    dialog.StrOptionen = s.StrOptions;
    dialog.StrSearchSubDirs = s.StrSearchSubfolders;
    dialog.StrIncludeHiddenFilesAndFolders = s.StrIncludeHidden;
    dialog.StrFormat = s.StrFormat;
    dialog.StrMatchCase = s.StrMatchCase;
    dialog.StrFilter = s.StrFilter;
    dialog.StrOnlyTextFiles = s.StrOnlyTextFiles;
    dialog.StrError = s.StrError;
    dialog.StrRegularExpression = s.StrRegularExpression;
    dialog.StrCaption = m.AddFiles && !m.AddFolders ? s.StrAddFilesFromFolder : s.StrSearchFolder;
    // A caption set by the program goes before both standard ones. Without it the wording depends
    // on whether the list takes files only or folders as well.
    if (!s.StrSearchFolderCaption.empty()) dialog.StrCaption = s.StrSearchFolderCaption;
    dialog.SetInitialDir(m.InitialDirSearch);
    ShowFilterOptions(dialog, m);
    dialog.MultiSelect = true;
    dialog.RightToLeft = layoutDirection() == Qt::RightToLeft;
    if (!dialog.Execute()) return;
    // Takes the folders of a multiple choice; if that list is empty, the single chosen folder
    // stands in. Only when both are empty is there nothing to do.
    TStrArray folders = dialog.SelectedDirs();
    if (folders.empty() && !dialog.SelectedDir().empty()) folders.push_back(dialog.SelectedDir());
    if (folders.empty()) return;
    m.InitialDirSearch = dialog.SelectedDir().empty() ? folders.front() : dialog.SelectedDir();
    // Taken before the folders are tested, so options the user has just set are kept even if a
    // folder turns out not to be searchable.
    TakeFilterOptions(m, dialog);
    // All folders are tested before the first is searched. One that cannot be searched ends the
    // command with its reason and nothing added, instead of leaving the list half filled.
    for (const std::string& folder : folders) {
      if (const std::string why = FolderNotSearchable(s, folder); !why.empty()) {
        ShowMessage(s.StrError, why);
        return;
      }
    }
    // One batch: the search's progress window is gone before the one
    // message about the folders not searched shows.
    m.BeginAddingUpdate();
    for (const std::string& folder : folders) m.SearchFolder(folder, m.SearchSubDirectories, false);
    m.EndAddingUpdate();
    m.FinishAdding();
  });
}

void TFileListView::FilterOptionsDialog() {
  Guarded([this] {
    TFileListModel& m = *Model_;
    const TFileListViewStrRes& s = m.StrRes;
    TFileFilterOptionsDialog dialog;
    dialog.StrCaption = s.StrFilter;
    dialog.StrName = s.StrName;
    dialog.StrInterpretAsRegex = s.StrInterpretAsRegEx;
    dialog.StrExtension = s.StrExtension;
    dialog.StrFilterDesMultiCommaSemicolon = s.StrFilterHint;
    dialog.StrOptionen = s.StrOptions;
    dialog.StrSearchSubDirs = s.StrSearchSubfolders;
    dialog.StrIncludeHiddenFilesAndFolders = s.StrIncludeHidden;
    dialog.StrApplyFilterOnlyForFolderSearch = s.StrFilterOnlySearch;
    dialog.StrApplyFilterAlsoForSingleFiles = s.StrFilterAlsoSingleFiles;
    dialog.StrOk = s.StrOk;
    dialog.StrCancel = s.StrCancel;
    dialog.StrFormat = s.StrFormat;
    dialog.StrMatchCase = s.StrMatchCase;
    dialog.StrOnlyTextFiles = s.StrOnlyTextFiles;
    dialog.StrUpdateFileListAfterFilterChange = s.StrUpdateAfterFilterChange;
    dialog.StrAlways = s.StrAlways;
    dialog.StrAsk = s.StrAsk;
    dialog.StrNever = s.StrNever;
    dialog.StrSettings = s.StrSettings;
    dialog.StrUpdateN = s.StrUpdate;
    dialog.StrApplicationApply = s.StrApplication;
    dialog.StrError = s.StrError;
    dialog.StrRegularExpression = s.StrRegularExpression;
    ShowFilterOptions(dialog, m);
    dialog.ApplyFilterForSingleFiles = m.ApplyFilterForSingleFiles;
    dialog.UpdateFileListAfterFilterChange = m.UpdateFileListAfterFilterChange;
    dialog.RightToLeft = layoutDirection() == Qt::RightToLeft;
    // Execute answers 1 for a confirmed dialog; anything else leaves the options and the list as
    // they are.
    if (dialog.Execute() != 1) return;
    TakeFilterOptions(m, dialog);
    m.ApplyFilterForSingleFiles = dialog.ApplyFilterForSingleFiles;
    m.UpdateFileListAfterFilterChange = dialog.UpdateFileListAfterFilterChange;
    // A changed filter can change which item a row shows, so the selection is dropped first rather
    // than left on row numbers that mean something else afterwards.
    clearSelection();
    m.UpdateAfterFilterChange();
  });
}

// Writes the list and tells the user about both outcomes: a failure with its reason, or a success
// that had to leave paths out. It does not throw when the export does; written then stays false
// and the failure message appears without a system reason.
bool TFileListView::ExportFileListTo(const std::string& AFileName) {
  bool written = false;
  int error = 0;
  TStrArray unlisted;
  TRefusedLink refusedLink;
  Guarded([&] {
    // A successful call need not reset errno, so it is cleared before the export and copied
    // straight after it, before building a message can change it. Zero afterwards means that no
    // system reason is known.
    errno = 0;
    written = Model_->ExportFileList(AFileName, &unlisted, &refusedLink);
    error = errno;
  });
  const TFileListViewStrRes& s = Model_->StrRes;
  // Why, below the status: a refused link in the interface language, as the
  // run names it; else the system's reason.
  const std::string why = !refusedLink.Empty() ? RefusedLinkLine(s, refusedLink)
                          : error != 0         ? std::string(std::strerror(error))
                                               : std::string();
  // At most one message shows. Paths left out are mentioned only for a list that was written,
  // since after a failure there is no file they could be missing from.
  if (!written)
    ShowMessage(s.StrError, PathForMessage(AFileName) + "\r\n" + Model_->GetStatusText(kStatusSavingFailed) +
                                (why.empty() ? std::string() : "\r\n" + why));
  else if (!unlisted.empty())
    ShowMessage(s.StrNote, s.StrPathsNotListed + ShownPaths(unlisted));
  return written;
}

void TFileListView::ExportFileListDialog() {
  Guarded([this] {
    const TFileListViewStrRes& s = Model_->StrRes;
    const std::string ext = Model_->FileListExportExt;
    TSaveFileDialog dialog(this, QString::fromStdString(s.StrExportFileList));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The order is relied on below: index 1 is the text filter, and SelectedNameFilterIndex is
    // compared with it.
    const QStringList filters = {QString::fromStdString(s.StrFileList + " (*." + ext + ")"),
                                 QString::fromStdString(s.StrTextFile + " (*.txt)")};
    dialog.setNameFilters(filters);
    if (!Model_->InitialDirSearch.empty()) dialog.setDirectory(DecodePath(Model_->InitialDirSearch));
    dialog.selectFile(QString::fromStdString(s.StrFileList));
    PrepareFileDialog(dialog);
    // The dialog itself gives a name without extension the chosen filter's,
    // so that the file it asks about before replacing is the one written.
    const QString suffixes[] = {QString::fromStdString(ext), QStringLiteral("txt")};
    // Set by hand for the filter the dialog opens with, because the signal comes only when the
    // user picks one. The name "list" typed under the text filter then becomes "list.txt".
    dialog.setDefaultSuffix(suffixes[0]);
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &suffixes] {
      dialog.setDefaultSuffix(suffixes[SelectedNameFilterIndex(dialog) == 1 ? 1 : 0]);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    ExportFileListTo(EncodePath(dialog.selectedFiles().front()));
  });
}

void TFileListView::ImportFileListDialog() {
  Guarded([this] {
    const TFileListViewStrRes& s = Model_->StrRes;
    QFileDialog dialog(this, QString::fromStdString(s.StrImportFileList));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setNameFilters({QString::fromStdString(s.StrFileLists + " (*." + Model_->FileListExportExt + ")"),
                           QString::fromStdString(s.StrTextFiles + " (*.txt)"),
                           QString::fromStdString(s.StrAllFiles + " (*)")});
    if (!Model_->InitialDirSearch.empty()) dialog.setDirectory(DecodePath(Model_->InitialDirSearch));
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    TStrArray files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(EncodePath(f));
    // One behind a refused link goes on to the import, which names the link.
    const TLinkRuleLook look = LookUnderLinkRule(files.front());
    // Ends quietly when the first chosen file is missing or has become a folder; only a found
    // non-folder or a refused link goes on.
    if (look.RefusedLink.Empty() && !(look.Found() && !S_ISDIR(look.St.st_mode))) return;
    ImportChosenFileLists(files);
  });
}

// Imports each file and sorts it by outcome first, then shows at most one message per outcome.
// That way ten unusable files cost the user one message, not ten.
void TFileListView::ImportChosenFileLists(const TStrArray& AFiles) {
  TStrArray empty, tooLarge, notRead;
  Guarded([&] {
    for (const std::string& file : AFiles) {
      // A fresh report for each file, so that no outcome of the previous one is carried over. The
      // tests below run from the most definite cause to the vaguest: too large, refused link,
      // system error, and last a file that was read but gave no path.
      TFileListModel::TImportReport report;
      Model_->ImportFileList(file, false, &report);
      // One that was not read is not said to hold no list: why it was not
      // read is said instead.
      if (report.TooLarge) tooLarge.push_back(file);
      else if (!report.RefusedLink.Empty()) notRead.push_back(RefusedPathLine(Model_->StrRes, file, report.RefusedLink));
      else if (!report.Error.empty() && !S_ISDIR(report.Kind))
        notRead.push_back(PathForMessage(file) + ": " + SprResReasonText(report.Error));
      else if (report.Paths == 0 && report.Kind != 0 && !S_ISDIR(report.Kind)) empty.push_back(file);
    }
    // Once after the last file and before the messages, so the additions are completed as one
    // batch.
    Model_->FinishAdding();
  });
  // Outside Guarded on purpose of the flow: should an import throw, the files sorted before it are
  // still named.
  const TFileListViewStrRes& s = Model_->StrRes;
  if (!notRead.empty()) ShowMessage(s.StrError, s.StrFileListNotRead + ShownLines(notRead));
  if (!tooLarge.empty()) {
    // Whole MiB by integer division: a limit of 3 * 1024 * 1024 bytes would read "3 MiB", and any
    // remainder below a MiB would be cut off.
    const std::string limit = std::to_string(TFileListModel::kMaxFileListSize / (1024 * 1024)) + " MiB";
    ShowMessage(s.StrError, ReplaceAll(s.StrFileListTooLarge, "<X>", limit) + ShownPaths(tooLarge));
  }
  if (!empty.empty()) ShowMessage(s.StrError, s.StrNoUsableFileList + ShownPaths(empty));
}

// Words everything the last adding left out, as up to four paragraphs, and gives an empty text if
// there is nothing to tell. It only reads the model; emptying the lists it reads is ShowLeftOut's
// part.
std::string FileListLeftOutText(const TFileListModel& AModel) {
  const TFileListViewStrRes& s = AModel.StrRes;
  // Folders not searched at all (behind a refused link, or not listed: the
  // listing's own reason), then the entries not taken.
  TStrArray notSearched, notAdded;
  for (const auto& r : AModel.RefusedFolders) notSearched.push_back(RefusedPathLine(s, r.Folder, r.Link));
  // Entries marked NamedMissing are left out of this message. The others go to one of two
  // paragraphs, depending on whether the path was a folder to be searched or an entry to be taken.
  for (const TFinderSkippedPath& skipped : AModel.SkippedPaths)
    if (!skipped.NamedMissing)
      (skipped.SearchedFolder ? notSearched : notAdded)
          .push_back(PathForMessage(skipped.Path) + ": " + SprResReasonText(skipped.Error));
  // File lists not read as lists: the files themselves were added.
  TStrArray listsNotRead;
  for (const auto& unread : AModel.UnreadFileLists)
    listsNotRead.push_back(PathForMessage(unread.Path) + ": " + SprResReasonText(unread.Reason));
  // Settings files of other users: listed, but a run does not convert them.
  TStrArray notConverted;
  const std::string settingsReason = SprResReasonText(SprResEnglishText(kReasonOtherUsersSettings));
  for (const std::string& path : AModel.OtherUsersSettingsFiles)
    notConverted.push_back(PathForMessage(path) + ": " + settingsReason);
  // Each paragraph after the first puts a blank line in front of itself only if text stands before
  // it, so the message neither begins nor ends with one, whichever paragraphs are absent.
  std::string text;
  if (!notSearched.empty()) text = s.StrFolderNotSearched + ShownLines(notSearched);
  if (!notAdded.empty()) text += (text.empty() ? "" : "\r\n\r\n") + s.StrEntriesNotAdded + ShownLines(notAdded);
  if (!listsNotRead.empty())
    text += (text.empty() ? "" : "\r\n\r\n") + s.StrFileListsNotRead + ShownLines(listsNotRead);
  if (!notConverted.empty())
    text += (text.empty() ? "" : "\r\n\r\n") + s.StrFilesNotConverted + ShownLines(notConverted);
  return text;
}

// Tells the user once what an adding left out. With ALater the message is queued and shown from
// the event loop, so the caller can finish its work without waiting in a message box.
void TFileListView::ShowLeftOut(bool ALater) {
  const std::string text = FileListLeftOutText(*Model_);
  // Emptied as soon as the text exists and before any message shows: an open message box lets
  // other events run, and an adding started then must begin with empty lists and not repeat these
  // paths.
  Model_->RefusedFolders.clear();
  Model_->SkippedPaths.clear();
  Model_->UnreadFileLists.clear();
  Model_->OtherUsersSettingsFiles.clear();
  if (text.empty()) return;
  const std::string caption = Model_->StrRes.StrError;
  if (!ALater) {
    ShowMessage(caption, text);
    return;
  }
  // Caption and text are kept as finished strings, so later additions or a change of language do
  // not alter a message already waiting.
  KeptMessages_.emplace_back(caption, text);
  // One timer is enough, however many messages are waiting, because ShowKeptMessages empties the
  // whole queue. With the view as its context the timer does nothing once the view is gone.
  if (KeptMessagesDue_) return;
  KeptMessagesDue_ = true;
  QTimer::singleShot(0, this, [this] { ShowKeptMessages(); });
}

void TFileListView::ShowKeptMessages() {
  // The timer that brought us here is used up; cleared first, so that a message queued from now on
  // can start a new one.
  KeptMessagesDue_ = false;
  // The loop below goes on once the open one is closed.
  if (ShowingKeptMessages_ || KeptMessages_.empty()) return;
  // Not on top of another question or message (the import's own, a
  // dialog of the start): once it is closed.
  if (QApplication::activeModalWidget() != nullptr) {
    // Set again because a new timer is under way: messages queued during the wait only join the
    // queue. The test is repeated every 100 ms until no modal window is open.
    KeptMessagesDue_ = true;
    QTimer::singleShot(kKeptMessageRetryMs, this, [this] { ShowKeptMessages(); });
    return;
  }
  // ShowMessage may run an event loop in which this function is called again. The flag sends that
  // inner call back, so that messages follow one another instead of stacking up.
  ShowingKeptMessages_ = true;
  Guarded([this] {
    while (!KeptMessages_.empty()) {
      // Taken out of the queue before it is shown, since new messages may be appended while it is
      // open. The loop tests the queue again afterwards and shows those too.
      const auto [caption, text] = std::move(KeptMessages_.front());
      KeptMessages_.pop_front();
      ShowMessage(caption, text);
    }
  });
  // Reached even if showing a message throws, because Guarded holds the exception. Otherwise the
  // flag would stay set and no kept message would appear again.
  ShowingKeptMessages_ = false;
}

std::string RefusedSourcesText(const TFileListViewStrRes& AStr, const std::vector<TRefusedSource>& ARefused) {
  if (ARefused.empty()) return {};
  TStrArray lines;
  // A source stopped partway is tested first, because its line already includes a refused link or
  // target if there was one. The other order would lose the files saved before the stop.
  for (const TRefusedSource& source : ARefused)
    lines.push_back(!source.WrittenBeforeStop.empty() ? StoppedPartwayLine(AStr, source)
                    : source.Link.Empty()              ? RefusedTargetLine(AStr, source)
                                                       : RefusedPathLine(AStr, source.Path, source.Link));
  return AStr.StrSourcesNotConverted + ShownLines(lines);
}

void TFileListView::ShowRefusedSources(const std::vector<TRefusedSource>& ARefused) {
  const std::string text = RefusedSourcesText(Model_->StrRes, ARefused);
  if (!text.empty()) ShowMessage(Model_->StrRes.StrError, text);
}

std::string WiderCopiesText(const TFileListViewStrRes& AStr, const std::vector<TWiderCopy>& AWider) {
  if (AWider.empty()) return {};
  TStrArray lines;
  for (const TWiderCopy& copy : AWider) {
    // The line names the copy and sets two permission values side by side: <Y> for those the copy
    // shows, <Z> for those of its source.
    const std::string why = ReplaceAll(ReplaceAll(ReplaceAll(AStr.StrWiderCopy, "<X>", PathForMessage(copy.Copy)),
                                                  "<Y>", PermissionBitsText(copy.Shown)),
                                       "<Z>", PermissionBitsText(copy.Source));
    lines.push_back(PathForMessage(copy.Path) + ": " + why);
  }
  return AStr.StrWiderCopies + ShownLines(lines);
}

void TFileListView::ShowWiderCopies(const std::vector<TWiderCopy>& AWider) {
  const std::string text = WiderCopiesText(Model_->StrRes, AWider);
  if (!text.empty()) ShowMessage(Model_->StrRes.StrNote, text);
}

// Splits the sources that were kept into two paragraphs, those that could not be deleted, each
// with its reason, and those a stop left untouched, as bare paths. Either may be missing; with
// both missing the text is empty and ShowKeptSources stays silent.
std::string KeptSourcesText(const TFileListViewStrRes& AStr, const std::vector<TKeptSource>& AKept) {
  // A source a stop came before was never tried: it is no failed delete.
  TStrArray notDeleted, stopped;
  for (const TKeptSource& source : AKept) {
    std::string why;
    switch (source.Why) {
      // The continue belongs to the for loop, not to the switch: it skips the line built below, so
      // a stopped source does not also appear as a failed delete.
      case TKeptSource::TWhy::Stopped: stopped.push_back(source.Path); continue;
      case TKeptSource::TWhy::Changed: why = AStr.StrKeptChanged; break;
      case TKeptSource::TWhy::NotLookedAt: why = AStr.StrKeptNotLookedAt; break;
      case TKeptSource::TWhy::CopyNotLookedAtAgain:
        why = ReplaceAll(AStr.StrKeptCopyNotLookedAtAgain, "<X>", SprResReasonText(source.Reason));
        break;
      case TKeptSource::TWhy::NotDeleted: why = SprResReasonText(source.Reason); break;
    }
    notDeleted.push_back(PathForMessage(source.Path) + ": " + why);
  }
  std::string text;
  // Each heading has a form for one file and one for several, chosen by its own list: one failed
  // delete and three stopped sources give a singular and then a plural heading.
  if (!notDeleted.empty())
    text = (notDeleted.size() == 1 ? AStr.StrFileNotDeleted : AStr.StrFilesNotDeleted) + ShownLines(notDeleted);
  if (!stopped.empty())
    text += (text.empty() ? "" : "\r\n\r\n") +
            (stopped.size() == 1 ? AStr.StrFileKeptByStop : AStr.StrFilesKeptByStop) + ShownPaths(stopped);
  return text;
}

void TFileListView::ShowKeptSources(const std::vector<TKeptSource>& AKept) {
  const std::string text = KeptSourcesText(Model_->StrRes, AKept);
  if (!text.empty()) ShowMessage(Model_->StrRes.StrNote, text);
}

std::string NotOpenedFilesText(const TFileListViewStrRes& AStr, const std::vector<TNotOpenedFile>& ANotOpened) {
  if (ANotOpened.empty()) return {};
  TStrArray lines;
  for (const TNotOpenedFile& file : ANotOpened) {
    std::string why;
    // Each case fills only the placeholders of its own text: a missing opener needs just its name,
    // one that did not start also the program and the system's reason. The last case has no text
    // of its own and shows the bare reason.
    switch (file.Why) {
      case TNotOpenedFile::TWhy::OpenerNotOnPath: why = ReplaceAll(AStr.StrOpenerNotOnPath, "<X>", file.Opener); break;
      case TNotOpenedFile::TWhy::OpenerNotStarted:
        why = ReplaceAll(ReplaceAll(ReplaceAll(AStr.StrOpenerNotStarted, "<X>", file.Opener), "<Y>",
                                    PathForMessage(file.Program)),
                         "<Z>", SprResReasonText(file.Reason));
        break;
      case TNotOpenedFile::TWhy::Unlooked:
        why = ReplaceAll(AStr.StrNotOpenedUnlooked, "<X>", SprResReasonText(file.Reason));
        break;
      case TNotOpenedFile::TWhy::Other: why = SprResReasonText(file.Reason); break;
    }
    lines.push_back(PathForMessage(file.Path) + ": " + why);
  }
  return (ANotOpened.size() == 1 ? AStr.StrFileNotOpened : AStr.StrFilesNotOpened) + ShownLines(lines);
}

void TFileListView::ShowNotOpenedFiles(const std::vector<TNotOpenedFile>& ANotOpened) {
  const std::string text = NotOpenedFilesText(Model_->StrRes, ANotOpened);
  if (!text.empty()) ShowMessage(Model_->StrRes.StrNote, text);
}

void TFileListView::ShowColumnsDialog() {
  Guarded([this] {
    TFileListModel& m = *Model_;
    TFileListViewColumnsDialog dialog(Model_, this);
    dialog.StrColumns = m.StrRes.StrColumns;
    dialog.StrColumn = m.StrRes.StrColumn;
    dialog.StrCategory = m.StrRes.StrCategory;
    dialog.StrOk = m.StrRes.StrOk;
    dialog.StrCancel = m.StrRes.StrCancel;
    dialog.StrReset = m.StrRes.StrReset;
    dialog.StrResetToDefault = m.StrRes.StrResetToDefault;
    dialog.RightToLeft = layoutDirection() == Qt::RightToLeft;
    // Brings the visible flags up to date before the layout is read, so the dialog opens with the
    // columns as they are now shown.
    m.SyncVisibleFlags();
    dialog.SetColumns(m.GetCurrentColumnLayout());
    if (dialog.Execute() != 1) return;
    // Only after a confirmed dialog, and before the new layout goes in: once the columns are
    // rebuilt, the header no longer has the widths the user had before.
    m.SyncColumnWidths();
    m.ApplyColumnLayout(true, true, dialog.GetColumns());
  });
}

// ---- Popup menu

void TFileListView::SetShowStandardPopUpMenu(bool AValue) {
  // Builds or deletes the menu only on a real change; setting the same value again keeps the
  // present menu and the pointers others may have from PopUpAction.
  if (AValue == ShowStandardPopUpMenu()) return;
  Model_->ShowStandardPopUpMenu = AValue;
  if (AValue) {
    BuildPopUpMenu();
  } else {
    delete PopUpMenu_.data();
    PopUpMenu_ = nullptr;
    // The submenus belong to the popup menu and were deleted with it. These pointers are not
    // cleared by that, and the functions that walk them test for null.
    StatusMenu_ = OtherStatusMenu_ = nullptr;
  }
}

// Adds one entry without a caption and stores its command in the action's data; captions,
// visibility and lookup all go by that number. An ordinary entry runs RunCommand, while the two
// status entries open submenus whose own entries do the work.
QAction* TFileListView::AddPopUpEntry(int32_t ACommand) {
  QAction* action;
  if (ACommand == pucSeparator) {
    action = PopUpMenu_->addSeparator();
  } else if (ACommand == pucRemoveWithStatus || ACommand == pucRemoveWithOtherStatus) {
    QMenu* sub = PopUpMenu_->addMenu(QString());
    action = sub->menuAction();
    (ACommand == pucRemoveWithStatus ? StatusMenu_ : OtherStatusMenu_) = sub;
  } else {
    action = PopUpMenu_->addAction(QString());
    connect(action, &QAction::triggered, this, [this, ACommand] { RunCommand(ACommand); });
  }
  action->setData(ACommand);
  return action;
}

void TFileListView::FillStatusMenu(QMenu* AMenu, bool AEqual) {
  for (size_t j = 0; j < Model_->StatusTexts.size(); ++j) {
    QAction* entry = AMenu->addAction(QString());
    // In a submenu the data is the status index and not a command. UpdatePopUpCaptions and
    // PopUpMenuPopup read it back as an index into StatusTexts.
    entry->setData(static_cast<int>(j));
    connect(entry, &QAction::triggered, this, [this, j, AEqual] { RemoveByStatus(static_cast<int32_t>(j), AEqual); });
  }
}

void TFileListView::BuildPopUpMenu() {
  // Replaces any former menu, whose actions and submenus go with it; deleting a null pointer does
  // nothing on the first call.
  delete PopUpMenu_.data();
  PopUpMenu_ = new QMenu(this);
  connect(PopUpMenu_, &QMenu::aboutToShow, this, [this] { Guarded([this] { PopUpMenuPopup(); }); });
  const TFileListViewPopUpCustomItemArray& custom = Model_->PopUpCustomItems;
  // A custom entry's command is pucCustom plus its index in the whole array, not its place in the
  // menu. With positions 1, 0, 1 the menu starts with pucCustom + 1 and ends with pucCustom + 0
  // and + 2. A changed array therefore needs a rebuilt menu.
  for (size_t i = 0; i < custom.size(); ++i)
    if (custom[i].Position == 0) AddPopUpEntry(pucCustom + static_cast<int32_t>(i));
  for (int32_t command : {pucOpen, pucSeparator, pucAddFiles, pucSearchFolder, pucSeparator, pucRemoveSelected,
                          pucRemoveNotSelected, pucRemoveWithStatus, pucRemoveWithOtherStatus, pucRemoveNonexistent,
                          pucRemoveAll, pucSeparator, pucImport, pucExport, pucSeparator, pucCopy, pucOpenFolder,
                          pucSeparator, pucProperties, pucFilter, pucColumns})
    AddPopUpEntry(command);
  // The separator is added just before the first custom entry at the bottom, so a menu without
  // such entries does not get it.
  bool below = false;
  for (size_t i = 0; i < custom.size(); ++i) {
    if (custom[i].Position != 1) continue;
    if (!below) AddPopUpEntry(pucSeparator);
    below = true;
    AddPopUpEntry(pucCustom + static_cast<int32_t>(i));
  }
  // Possible only now, because the loop over the standard commands is what creates the two
  // submenus.
  FillStatusMenu(StatusMenu_, true);
  FillStatusMenu(OtherStatusMenu_, false);
  UpdatePopUpCaptions();
  // Asked once per build and kept, so opening the menu does not have to find out again whether
  // properties can be shown.
  PropertiesOffered = CanShowFileProperties();
}

// Sets the captions from the model's current texts without rebuilding, so a change of language
// needs just this call. Without a menu it does nothing.
void TFileListView::UpdatePopUpCaptions() {
  if (PopUpMenu_ == nullptr) return;
  const TFileListViewStrRes& s = Model_->StrRes;
  for (QAction* action : PopUpMenu_->actions()) {
    const int32_t command = action->data().toInt();
    std::string caption;
    switch (command) {
      case pucOpen: caption = s.StrOpen + "..."; break;
      case pucOpenFolder: caption = s.StrOpenContainingFolder; break;
      case pucRemoveAll: caption = s.StrRemoveAll; break;
      case pucRemoveSelected: caption = s.StrRemoveSelected; break;
      case pucRemoveNotSelected: caption = s.StrRemoveNotSelected; break;
      case pucRemoveWithStatus: caption = s.StrRemoveWithStatus; break;
      case pucRemoveWithOtherStatus: caption = s.StrRemoveWithOtherStatus; break;
      case pucRemoveNonexistent: caption = s.StrRemoveNonexistent; break;
      case pucCopy: caption = s.StrCopyToClipboard; break;
      case pucProperties: caption = s.StrProperties + "..."; break;
      case pucAddFiles: caption = s.StrAddFiles + "..."; break;
      case pucSearchFolder: caption = s.StrSearchFolder + "..."; break;
      case pucExport: caption = s.StrExportFileList + "..."; break;
      case pucImport: caption = s.StrImportFileList + "..."; break;
      case pucFilter: caption = s.StrFilter + "..."; break;
      case pucColumns: caption = s.StrColumns + "..."; break;
      case pucSeparator: continue;
      default: {
        // Any command below pucCustom turns into a huge number in the unsigned type, so the one
        // comparison with the array's size rejects indexes on both sides.
        const size_t i = static_cast<size_t>(command - pucCustom);
        if (i < Model_->PopUpCustomItems.size()) caption = Model_->PopUpCustomItems[i].Caption;
      }
    }
    action->setText(MenuCaption(caption));
  }
  for (QMenu* sub : {StatusMenu_, OtherStatusMenu_}) {
    // A submenu filled from a different number of status texts is left as it is; its stored
    // indexes could otherwise reach past the end of StatusTexts.
    if (sub == nullptr || sub->actions().size() != static_cast<int>(Model_->StatusTexts.size())) continue;
    for (QAction* entry : sub->actions()) entry->setText(MenuCaption(Model_->StatusTexts[entry->data().toInt()]));
  }
}

// Finds an entry by its command, or null without a menu or a match. Separators share one command,
// so asking for it gives the first of them.
QAction* TFileListView::PopUpAction(int32_t ACommand) const {
  if (PopUpMenu_ == nullptr) return nullptr;
  for (QAction* action : PopUpMenu_->actions())
    if (action->data().toInt() == ACommand) return action;
  return nullptr;
}

void TFileListView::PopUpMenuPopup() {
  // Runs each time the menu is about to show and works out visibility from the present items,
  // selection and options, so nothing else has to keep the menu up to date. Entries first, then
  // the status submenus, and the separators last, because they depend on what the entries decided.
  if (PopUpMenu_ == nullptr) return;
  const TFileListModel& m = *Model_;
  const bool hasItems = m.GetFileCount() > 0;
  const bool selected = !SelectedPositions().empty();
  const bool statusShown = m.IsColumnShown(flvColStatus);
  const bool adding = m.ShowPopUpMenuFileAddingOptions;
  for (QAction* action : PopUpMenu_->actions()) {
    const int32_t command = action->data().toInt();
    bool visible = true;
    switch (command) {
      case pucOpen: visible = m.ShowPopUpMenuOpenFile && selected; break;
      case pucOpenFolder:
      case pucRemoveSelected:
      case pucRemoveNotSelected:
      case pucCopy: visible = selected; break;
      case pucProperties: visible = selected && PropertiesOffered; break;
      case pucRemoveAll:
      case pucRemoveNonexistent: visible = hasItems; break;
      case pucRemoveWithStatus:
      case pucRemoveWithOtherStatus: visible = hasItems && statusShown; break;
      case pucAddFiles:
      case pucSearchFolder:
      case pucFilter: visible = adding; break;
      case pucExport: visible = m.AllowFileListExport && hasItems; break;
      case pucImport: visible = m.AllowFileListImport; break;
      case pucColumns: visible = m.AllowColumnCustomization; break;
      case pucSeparator: break;
      default: {
        const size_t i = static_cast<size_t>(command - pucCustom);
        if (i >= m.PopUpCustomItems.size()) break;
        const TFileListViewPopUpCustomItemRec& item = m.PopUpCustomItems[i];
        // NeedsSelection is tested before NeedsItems and implies it, since a selection cannot
        // exist without items. An entry that asks for neither shows even in an empty list.
        visible = item.NeedsSelection ? selected : item.NeedsItems ? hasItems : true;
      }
    }
    // Separators are left out here; their turn comes in the last loop.
    if (command != pucSeparator) action->setVisible(visible);
  }
  // Otherwise both submenus are hidden as a whole and walking the items for each status would be
  // wasted.
  if (hasItems && statusShown) {
    for (QMenu* sub : {StatusMenu_, OtherStatusMenu_}) {
      if (sub == nullptr || sub->actions().size() != static_cast<int>(m.StatusTexts.size())) continue;
      for (QAction* entry : sub->actions()) {
        const int32_t status = entry->data().toInt();
        bool used = false;
        // Offers only statuses that at least one item has, and stops at the first hit. Both
        // submenus follow this rule.
        for (const TFileListViewItem& item : m.Items())
          if (item.Status == status) {
            used = true;
            break;
          }
        entry->setVisible(used);
      }
    }
  }
  // A separator shows only between two shown entries: none leads, trails or doubles.
  QAction* pending = nullptr;
  // Example: shown entry, separator 1, hidden entry, separator 2, shown entry. Separator 1 becomes
  // pending, separator 2 replaces it, and the second shown entry makes separator 2 visible, so a
  // single line remains. One still pending at the end stays hidden.
  bool anyBefore = false;
  for (QAction* action : PopUpMenu_->actions()) {
    if (action->isSeparator()) {
      action->setVisible(false);
      if (anyBefore) pending = action;
      continue;
    }
    if (!action->isVisible()) continue;
    if (pending != nullptr) pending->setVisible(true);
    pending = nullptr;
    anyBefore = true;
  }
}

// Carries out a menu command. The two status commands have no case because their submenu entries
// call RemoveByStatus directly. Most cases guard themselves against exceptions; the custom handler
// is wrapped here.
void TFileListView::RunCommand(int32_t ACommand) {
  switch (ACommand) {
    case pucOpen: OpenSelected(); break;
    case pucOpenFolder: OpenSelectedFolders(); break;
    case pucRemoveAll: RemoveAll(); break;
    case pucRemoveSelected: RemoveSelected(); break;
    case pucRemoveNotSelected: RemoveNotSelected(); break;
    case pucRemoveNonexistent: RemoveNonexistent(); break;
    case pucCopy: CopySelectedToClipboard(); break;
    case pucProperties: ShowSelectedProperties(); break;
    case pucAddFiles: AddFilesDialog(); break;
    case pucSearchFolder: AddFolderDialog(); break;
    case pucExport: ExportFileListDialog(); break;
    case pucImport: ImportFileListDialog(); break;
    case pucFilter: FilterOptionsDialog(); break;
    case pucColumns: ShowColumnsDialog(); break;
    default: {
      const size_t i = static_cast<size_t>(ACommand - pucCustom);
      // The array is asked again at the click, as it may have become shorter since the menu was
      // built. The entry is then ignored, as it is without a handler.
      if (ACommand < pucCustom || i >= Model_->PopUpCustomItems.size() || !Model_->OnPopUpClick) break;
      std::string path;
      int32_t id = 0, index = -1;
      // The return value is not needed: without a selection the handler gets index -1, ID 0 and an
      // empty path, and must be ready for them if its entry does not require a selection.
      GetSelectedItem(path, id, index);
      Guarded([&] { Model_->OnPopUpClick(Model_, Model_->PopUpCustomItems[i].ID, index, id, path); });
    }
  }
}

void TFileListView::contextMenuEvent(QContextMenuEvent* AEvent) {
  if (PopUpMenu_ == nullptr) {
    TOwnerDataListView::contextMenuEvent(AEvent);
    return;
  }
  // popup returns at once and does not wait for a choice. It emits aboutToShow, which sets the
  // entries' visibility, and a choice arrives later through the action's own signal.
  PopUpMenu_->popup(AEvent->globalPos());
}

// ---- Handed menu items and buttons

void TFileListView::SetMenuItemAddFiles(QAction* AItem) {
  // The setters from here to SetButtonFilter accept null and then do nothing. Each call adds a
  // connection and removes none, so an action or button is to be handed over once; a second time
  // would run the command twice per click. The connections end with the view or the sender,
  // whichever goes first.
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { AddFilesDialog(); });
}
void TFileListView::SetMenuItemSearchFolder(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { AddFolderDialog(); });
}
void TFileListView::SetMenuItemRemoveAll(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { RemoveAll(); });
}
void TFileListView::SetMenuItemRemoveSelected(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { RemoveSelected(); });
}
void TFileListView::SetMenuItemRemoveNotSelected(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { RemoveNotSelected(); });
}
void TFileListView::SetMenuItemImport(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { ImportFileListDialog(); });
}
void TFileListView::SetMenuItemExport(QAction* AItem) {
  if (AItem != nullptr) connect(AItem, &QAction::triggered, this, [this] { ExportFileListDialog(); });
}
// The lambda takes no argument and so drops the checked state that clicked carries. The command is
// the same one that the menu entry runs.
void TFileListView::SetButtonAddFiles(QAbstractButton* AButton) {
  if (AButton != nullptr) connect(AButton, &QAbstractButton::clicked, this, [this] { AddFilesDialog(); });
}
void TFileListView::SetButtonSearchFolder(QAbstractButton* AButton) {
  if (AButton != nullptr) connect(AButton, &QAbstractButton::clicked, this, [this] { AddFolderDialog(); });
}
void TFileListView::SetButtonRemoveAll(QAbstractButton* AButton) {
  if (AButton != nullptr) connect(AButton, &QAbstractButton::clicked, this, [this] { RemoveAll(); });
}
void TFileListView::SetButtonFilter(QAbstractButton* AButton) {
  if (AButton != nullptr) connect(AButton, &QAbstractButton::clicked, this, [this] { FilterOptionsDialog(); });
}

void TFileListView::SetCheckboxes(bool AValue) {
  if (AValue == Model_->Checkboxes) return;
  Model_->Checkboxes = AValue;
  // The old images go in both directions; they are drawn anew only when checkboxes are switched
  // on. The row height follows, since it depends on whether boxes are shown.
  StateImages_.Clear();
  if (AValue) CreateCheckBoxStateImages(StateImages_);
  UpdateRowHeight(AValue);
  viewport()->update();
}

void TFileListView::SetShowFileIcons(bool AValue) {
  Model_->ShowFileIcons = AValue;
  viewport()->update();
}

// ---- Keys, mouse, header

void TFileListView::keyPressEvent(QKeyEvent* AEvent) {
  // Keeps only the four real modifiers. The numeric keypad sets a flag of its own, which would
  // make the exact comparisons below fail for its Delete key.
  const Qt::KeyboardModifiers mods =
      AEvent->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (AEvent->key() == Qt::Key_A && (mods == Qt::ControlModifier || mods == Qt::MetaModifier)) {
    selectAll();
    return;
  }
  if (AEvent->key() == Qt::Key_Delete && Model_->AllowDelKey) {
    // Shift alone removes the rows not selected, Ctrl alone all of them. Every other combination,
    // Ctrl+Shift among them, falls to the last branch and removes just the selected rows.
    if (mods == Qt::ShiftModifier)
      RemoveNotSelected();
    else if (mods == Qt::ControlModifier)
      RemoveAll();
    else
      RemoveSelected();
    return;
  }
  TOwnerDataListView::keyPressEvent(AEvent);
}

void TFileListView::mousePressEvent(QMouseEvent* AEvent) {
  // The base class goes first, so the selection has already followed the click when the check
  // handler runs.
  TOwnerDataListView::mousePressEvent(AEvent);
  if (!Model_->Checkboxes) return;
  const QPoint p = AEvent->position().toPoint();
  if (!InCheckBoxArea(p)) return;
  const int32_t index = Model_->ItemOfRow(rowAt(p.y()));
  if (index < 0) return;
  TFileListViewItem& item = *Model_->Item(index);
  item.Checked = !item.Checked;
  // Copies: the handler may change the list.
  const bool checked = item.Checked;
  const int32_t id = item.ID;
  const std::string path = item.Path;
  // The item is not used any more from here on, only the copies. The repaint comes after the
  // handler, so that it shows the box together with whatever the handler changed.
  if (Model_->OnCheckItem) Guarded([&] { Model_->OnCheckItem(Model_, checked, index, id, path); });
  viewport()->update();
}

void TFileListView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  std::string path;
  int32_t id = 0, index = -1;
  // Goes by the selection and not by the mouse position. Path and ID are copies, so they remain
  // valid for the second call even if opening the item changed the list. Each step has its own
  // Guarded, so a failed opening does not keep the handler from running.
  if (GetSelectedItem(path, id, index)) {
    if (Model_->OpenFileOnDoubleClick) Guarded([&] { OpenItem(index); });
    if (Model_->OnDblClickItem) Guarded([&] { Model_->OnDblClickItem(Model_, index, id, path); });
  }
  TOwnerDataListView::mouseDoubleClickEvent(AEvent);
}

void TFileListView::HeaderClicked(int32_t AColumn) {
  // Sorting puts other items at the selected row numbers, so the selection is dropped before it.
  clearSelection();
  int32_t type = 0, index = 0;
  if (!Model_->GetShownColumnType(AColumn, type, index) || !Model_->AllowSortingColumnHeaders) return;
  Guarded([&] {
    const auto kind = static_cast<TFileListViewColumnType>(type);
    // One flag serves all columns and names the direction of the next click. From false, the first
    // click sorts ascending and sets it, the second sorts descending and clears it. It is changed
    // before the sort, so it has moved on even if the sort throws.
    if (Model_->NextSortDescending) {
      Model_->NextSortDescending = false;
      Model_->SortDescending(kind, index);
    } else {
      Model_->NextSortDescending = true;
      Model_->SortAscending(kind, index);
    }
  });
}

// ---- Dragging: files from outside are added; rows dragged inside move.

void TFileListView::startDrag(Qt::DropActions ASupportedActions) {
  // Under a filter the rows show only part of the list, and a place between two rows would not say
  // where among the hidden items a row belongs. So no drag starts then.
  if (Model_->AllowItemRearranging && !Model_->FilterOn()) TOwnerDataListView::startDrag(ASupportedActions);
}

void TFileListView::dragEnterEvent(QDragEnterEvent* AEvent) {
  // A drag from this view needs permission to rearrange, one from elsewhere must bring URLs. For a
  // drag from another program source() is null and so takes the second way.
  if (AEvent->source() == this ? Model_->AllowItemRearranging : AEvent->mimeData()->hasUrls())
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TFileListView::dragMoveEvent(QDragMoveEvent* AEvent) {
  // Must apply the same test as dragEnterEvent, or a drag let in would be refused on its first
  // move. The base class is not called, so the whole area takes a drop and not just the cells
  // whose item flags allow it.
  if (AEvent->source() == this ? Model_->AllowItemRearranging : AEvent->mimeData()->hasUrls())
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TFileListView::dropEvent(QDropEvent* AEvent) {
  if (AEvent->source() == this) {
    if (!Model_->AllowItemRearranging) {
      AEvent->ignore();
      return;
    }
    // The rows move here; the drag must not remove anything afterwards.
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    // Read before clearSelection empties it. The target is the row under the mouse, or -1 when the
    // drop lands below the last row; RearrangeItems gets that value as it is.
    const auto rows = SelectedRows();
    const int target = rowAt(AEvent->position().toPoint().y());
    clearSelection();
    Guarded([&] { Model_->RearrangeItems(rows, target); });
    return;
  }
  // Taken by the bytes of their names, whatever those are.
  const TStrArray paths = DroppedPaths(AEvent->mimeData());
  // The paths are already copied out of the mime data, which belongs to the drag and is not needed
  // during the adding.
  AEvent->acceptProposedAction();
  Guarded([&] { Model_->AddPaths(paths, true); });
}
