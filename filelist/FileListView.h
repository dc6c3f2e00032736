// TFileListView: the file list's widget, a thin report view over
// TFileListModel (which holds the items, columns and options, and does the
// adding and removing). The view keeps the selection, applies the column
// widths and alignment the model computes, turns drops into adds, opens the
// two adding dialogs and runs the item commands on the selected rows.
//
// Linux counterparts: a file's properties through the file manager's D-Bus
// call, files on the clipboard as a URI list with the copy marker, opening
// files and folders through QDesktopServices. Commands never change a file
// on disk. Interface thread only.
#pragma once

#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <string>

#include "components/lists/ImageList.h"
#include "filelist/FileListModel.h"

class QAbstractButton;
class QAction;

class TFileListView : public QTableView {
 public:
  explicit TFileListView(QWidget* AParent = nullptr);
  ~TFileListView() override;

  TFileListModel* Model() const { return Model_; }

  // ---- Selection
  // The selection state of every row.
  std::vector<bool> SelectedRows() const;
  bool GetSelectedItem(std::string& APath, int32_t& AID, int32_t& AIndex) const;

  // ---- Removing and item commands
  void RemoveAll() { Model_->RemoveAll(); }
  void RemoveSelected();
  void RemoveNotSelected();
  void RemoveNonexistent() { Model_->RemoveNonexistent(); }
  void RemoveByStatus(int32_t AStatus, bool AEqual) { Model_->RemoveByStatus(AStatus, AEqual); }
  void OpenSelected();
  void OpenSelectedFolders();
  void CopySelectedToClipboard();
  void ShowItemProperties(int32_t AIndex);
  void ShowSelectedProperties();
  // How a path is opened (the desktop's default handler); tests replace it.
  std::function<void(const std::string& APath)> OpenPath;

  // ---- Adding dialogs
  void AddFilesDialog();
  void AddFolderDialog();
  // The folder chooser of AddFolderDialog: chosen folders, empty when
  // cancelled. A plain directory dialog until the search folder dialog is
  // available.
  std::function<TStrArray()> ChooseSearchFolders;

  // ---- Menu items and buttons handed over by the main window
  void SetMenuItemAddFiles(QAction* AItem);
  void SetMenuItemSearchFolder(QAction* AItem);
  void SetMenuItemRemoveAll(QAction* AItem);
  void SetMenuItemRemoveSelected(QAction* AItem);
  void SetMenuItemRemoveNotSelected(QAction* AItem);
  // Import and export join with the file-list files: disabled until then.
  void SetMenuItemImport(QAction* AItem);
  void SetMenuItemExport(QAction* AItem);
  void SetButtonAddFiles(QAbstractButton* AButton);
  void SetButtonSearchFolder(QAbstractButton* AButton);
  void SetButtonRemoveAll(QAbstractButton* AButton);
  // The filter dialog joins with the filters: disabled until then.
  void SetButtonFilter(QAbstractButton* AButton);

  bool Checkboxes() const { return Model_->Checkboxes; }
  void SetCheckboxes(bool AValue);
  TImageList& StateImages() { return StateImages_; }

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

 private:
  void ApplyColumns(bool AWidths);
  int ScaledWidth(int32_t AWidth) const;
  int32_t UnscaledWidth(int AWidth) const;

  TFileListModel* Model_;
  TImageList StateImages_;
};
