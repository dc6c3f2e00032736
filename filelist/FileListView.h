// TFileListView: the file list's widget, the library's owner-data report
// view over TFileListModel (which holds the items, columns and options, and
// does adding, removing, filtering, sorting and the file-list files). The
// view keeps the selection, applies the column widths and alignment the
// model computes, turns drops into adds or (dragged from itself) into a
// rearrangement, runs every list command from its popup menu, the keys and
// the menu items and buttons handed to it, and opens the list's dialogs.
//
// Rows are mapped to items through the model's ItemOfRow, so a command acts
// on the item its row shows. Linux counterparts: a file's properties through
// the file manager's D-Bus call (hidden where none answers), files on the
// clipboard as a URI list with the copy marker, opening through
// QDesktopServices. Commands never change a file on disk unless they say
// so; no exception leaves a slot. Interface thread only.
#pragma once

#include <QPointer>

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/lists/OwnerDataListView.h"
#include "filelist/FileListModel.h"

#include <QMenu>

class QAbstractButton;
class QAction;

// What the last adding batch of AModel left out, as one message's text, ""
// where there is nothing to say: the folders not searched, each with the
// link that refused it (AModel.RefusedFolders) or why its listing failed,
// then every other entry that was there but not taken, each with why
// (AModel.SkippedPaths, but for the named paths that lead nowhere), then
// the file lists not read as lists, each with why (AModel.UnreadFileLists),
// then the settings files of other users that a run will not convert
// (AModel.OtherUsersSettingsFiles): the entries batch mode writes a line for.
// The program's own reasons read in the interface language, the system's as
// it gives them. Every entry is named; the message box scrolls.
std::string FileListLeftOutText(const TFileListModel& AModel);

// A source that a run did not convert because of what the writer refused,
// as the message after the run names it: a link the link rule refused on
// the source's or the target's way (Link), or else its target, which the
// writer did not replace or whose name held another file after the rename.
// Or a source of several files that a stop cut short after some of them
// were saved (WrittenBeforeStop: those files).
struct TRefusedSource {
  std::string Path;
  TRefusedLink Link;
  TRefusedTarget Target;
  TStrArray WrittenBeforeStop{};
};

// The message after a run for ARefused, "" where it is empty: the heading,
// then each source on a line of its own with why, naming the link or the
// target, or the files saved before a stop, in the interface language
// (AStr). Every source and file is named; the message box scrolls.
std::string RefusedSourcesText(const TFileListViewStrRes& AStr, const std::vector<TRefusedSource>& ARefused);

// A source a run converted whose copy shows bits that let more users read
// or write it than the source does (its file system keeps none, or
// refused to change them), as the note after the run names it: the copy,
// the bits it shows and the source's.
struct TWiderCopy {
  std::string Path;
  std::string Copy;
  mode_t Shown = 0;
  mode_t Source = 0;
};

// The note after a run for AWider, "" where it is empty: the heading, then
// each source on a line of its own with its copy and the bits of both, in
// the interface language (AStr). Every source is named; the message box
// scrolls.
std::string WiderCopiesText(const TFileListViewStrRes& AStr, const std::vector<TWiderCopy>& AWider);

// A converted source that a run kept where its delete was asked for, as
// the note after the run names it: why (a stop before its delete, a change
// since its read, a look or a delete that failed), and the failing call's
// words where there are some (the system's reason, or the refused link's,
// as batch mode gives them).
struct TKeptSource {
  enum class TWhy { Stopped, Changed, NotLookedAt, CopyNotLookedAtAgain, NotDeleted };
  std::string Path;
  TWhy Why = TWhy::Stopped;
  std::string Reason{};
};

// The note after a run for the converted sources AKept whose delete was
// asked for but which stay, "" where there is none: those whose delete
// failed or was refused, each on a line of its own with why, then those a
// stop came before, each on a line of its own, under a heading each (for
// one file, or several), in the interface language (AStr). Every source is
// named; the message box scrolls.
std::string KeptSourcesText(const TFileListViewStrRes& AStr, const std::vector<TKeptSource>& AKept);

// A written file that could not be opened after its conversion, and why:
// the opener (Opener) is not on PATH, or was found at Program but could not
// be started, or the file could not be looked at again before its opening;
// Reason is the system's words for the failing call, or for any other why,
// the words batch mode gives.
struct TNotOpenedFile {
  enum class TWhy { OpenerNotOnPath, OpenerNotStarted, Unlooked, Other };
  std::string Path;
  TWhy Why = TWhy::Other;
  std::string Opener{}, Program{}, Reason{};
};

// The note after a run for the written files ANotOpened that could not be
// opened, "" where there is none: the heading (for one file, or several),
// then each file on a line of its own with why, in the interface language
// (AStr). Every file is named; the message box scrolls.
std::string NotOpenedFilesText(const TFileListViewStrRes& AStr, const std::vector<TNotOpenedFile>& ANotOpened);

// The cell under a point: -1 in the index fields when no row or column is hit.
struct TFileListViewCellInfo {
  int32_t ID = 0;
  int32_t ColumnTag = 0;
  int32_t ItemIndex = -1;
  int32_t Position = -1;
  int32_t CatalogueIndex = -1;
  int32_t ColumnType = 0;
  TFileListViewEditType EditType = flvEditNone;
  TFileListViewFormatType FormatType = flvFormatDefault;
  std::string Text;
};

class TFileListView : public TOwnerDataListView {
 public:
  // Command numbers of the popup entries (kept in each entry's data).
  enum TPopUpCommand : int32_t {
    pucOpen = 1, pucOpenFolder, pucRemoveAll, pucRemoveSelected, pucRemoveNotSelected, pucRemoveWithStatus,
    pucRemoveWithOtherStatus, pucRemoveNonexistent, pucCopy, pucProperties, pucAddFiles, pucSearchFolder,
    pucExport, pucImport, pucFilter, pucColumns, pucSeparator, pucCustom = 100
  };

  explicit TFileListView(QWidget* AParent = nullptr);
  ~TFileListView() override;

  TFileListModel* Model() const { return Model_; }

  // ---- Selection (per row; rows map to items through the model)
  std::vector<bool> SelectedRows() const;
  // The selection state of every item.
  std::vector<bool> SelectedItems() const;
  bool GetSelectedItem(std::string& APath, int32_t& AID, int32_t& AIndex) const;
  TFileListViewCellInfo GetCellInfoAt(int32_t X, int32_t Y) const;

  // ---- Removing and item commands
  void RemoveAll();
  void RemoveSelected();
  void RemoveNotSelected();
  void RemoveNonexistent();
  void RemoveByStatus(int32_t AStatus, bool AEqual);
  void OpenSelected();
  void OpenSelectedFolders();
  void CopySelectedToClipboard();
  void ShowItemProperties(int32_t AIndex);
  void ShowSelectedProperties();
  // How a path is opened (the desktop's default handler); tests replace it.
  std::function<void(const std::string& APath)> OpenPath;

  // ---- Dialogs
  void AddFilesDialog();
  void AddFolderDialog();
  void FilterOptionsDialog();
  void ExportFileListDialog();
  void ImportFileListDialog();
  void ShowColumnsDialog();
  // The export after the save dialog, to AFileName as the dialog gave it
  // (the dialog added the chosen filter's extension where the name had
  // none); a failure is shown with the system's reason. True when written.
  bool ExportFileListTo(const std::string& AFileName);
  // Imports the chosen file-list files and says which were over the size
  // limit, which were not read and why (another user's, behind a refused
  // link, unreadable) and which named no existing file.
  void ImportChosenFileLists(const TStrArray& AFiles);
  // Says in one message what the last adding batch left out
  // (FileListLeftOutText), and empties the model's RefusedFolders,
  // SkippedPaths, UnreadFileLists and OtherUsersSettingsFiles. ALater: the
  // text is taken now and shown once the events run again and no other
  // modal window is open, so that an adding's event returns at once: the
  // readers the adding starts after it read, and the list fills in, behind
  // the open message (a window being built is shown first). Messages so
  // kept are shown one after another, in order.
  void ShowLeftOut(bool ALater = false);
  // Says which sources of a run were not converted because of what the
  // writer refused, each with why (RefusedSourcesText): a link on the way,
  // or a target not replaced or displaced.
  void ShowRefusedSources(const std::vector<TRefusedSource>& ARefused);
  // Says which sources of a run were converted into copies that let more
  // users read or write them than the sources do (WiderCopiesText).
  void ShowWiderCopies(const std::vector<TWiderCopy>& AWider);
  // Says which sources of a run stay although their delete was asked for
  // (KeptSourcesText): the rows of the files deleted and kept look alike.
  void ShowKeptSources(const std::vector<TKeptSource>& AKept);
  // Says which written files of a run could not be opened where their
  // opening was asked for (NotOpenedFilesText): their rows say converted.
  void ShowNotOpenedFiles(const std::vector<TNotOpenedFile>& ANotOpened);
  // A message with an OK button (ShowMessageDialog); tests replace it.
  std::function<void(const std::string& ACaption, const std::string& AText)> ShowMessage;

  // ---- Popup menu
  bool ShowStandardPopUpMenu() const { return PopUpMenu_ != nullptr; }
  void SetShowStandardPopUpMenu(bool AValue);
  QMenu* PopUpMenu() const { return PopUpMenu_; }
  void BuildPopUpMenu();
  void UpdatePopUpCaptions();
  // Sets what the menu shows now (run each time it opens).
  void PopUpMenuPopup();
  // Whether the properties entry is offered (a file manager answers).
  bool PropertiesOffered = false;
  // The entry of a command, nullptr when the menu has none.
  QAction* PopUpAction(int32_t ACommand) const;

  // ---- Menu items and buttons handed over by the main window
  void SetMenuItemAddFiles(QAction* AItem);
  void SetMenuItemSearchFolder(QAction* AItem);
  void SetMenuItemRemoveAll(QAction* AItem);
  void SetMenuItemRemoveSelected(QAction* AItem);
  void SetMenuItemRemoveNotSelected(QAction* AItem);
  void SetMenuItemImport(QAction* AItem);
  void SetMenuItemExport(QAction* AItem);
  void SetButtonAddFiles(QAbstractButton* AButton);
  void SetButtonSearchFolder(QAbstractButton* AButton);
  void SetButtonRemoveAll(QAbstractButton* AButton);
  void SetButtonFilter(QAbstractButton* AButton);

  bool Checkboxes() const { return Model_->Checkboxes; }
  void SetCheckboxes(bool AValue);
  bool ShowFileIcons() const { return Model_->ShowFileIcons; }
  void SetShowFileIcons(bool AValue);
  void HeaderClicked(int32_t AColumn) override;
  // Widens a shown Status column to the longest status text of the current
  // language in the list's font (never narrows it). Runs whenever columns
  // are applied (a language switch rebuilds them) and when the font changes.
  void FitStatusColumn();

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void startDrag(Qt::DropActions ASupportedActions) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

 private:
  void ApplyColumns(bool AWidths);
  void RunCommand(int32_t ACommand);
  void SelectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected);
  void OpenItem(int32_t AIndex);
  QAction* AddPopUpEntry(int32_t ACommand);
  void FillStatusMenu(QMenu* AMenu, bool AEqual);
  // The messages ShowLeftOut keeps for later, shown in order.
  void ShowKeptMessages();

  std::deque<std::pair<std::string, std::string>> KeptMessages_;  // caption, text
  bool KeptMessagesDue_ = false;      // a call of ShowKeptMessages is queued
  bool ShowingKeptMessages_ = false;  // one of them is open

  TFileListModel* Model_;
  QPointer<QMenu> PopUpMenu_;
  QMenu* StatusMenu_ = nullptr;
  QMenu* OtherStatusMenu_ = nullptr;
};
