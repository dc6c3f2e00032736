// TFileListViewColumnsDialog: the column chooser of the file list. One
// check-box row per offered column (caption and category) in the list's
// column order; rows are reordered by dragging; Reset restores the default
// layout; OK hands the rows back through GetColumns. Cancel or closing
// leaves the list untouched, whatever was checked, dragged or reset.
//
// The window is built on the first Execute, window-modal to the list's
// window, and freed with the dialog; right to left it is mirrored through
// its layout direction. The list keeps all its rows (its Delete key is off).
// Interface thread only.
#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filelist/FileListModel.h"

class QDialog;
class QPushButton;
class QWidget;
class TVirtualListView;

struct TFileListViewColumnsDialogColInfoRec {
  int32_t Index = 0;
  int32_t ColumnType = 0;
  std::string Caption;
  std::string Category;
  bool Visible = false;
};
using TFileListViewColumnsDialogColInfoArr = std::vector<TFileListViewColumnsDialogColInfoRec>;

class TFileListViewColumnsDialog {
 public:
  // AFileList: the list served (not owned); AParent: the widget whose window
  // the dialog is modal to.
  TFileListViewColumnsDialog(TFileListModel* AFileList, QWidget* AParent);
  ~TFileListViewColumnsDialog();
  TFileListViewColumnsDialog(const TFileListViewColumnsDialog&) = delete;
  TFileListViewColumnsDialog& operator=(const TFileListViewColumnsDialog&) = delete;

  void SetColumns(const TFileListViewColumnVisInfoArray& ALayout);
  int32_t AddColInfo(int32_t AIndex, int32_t AColumnType, const std::string& ACaption, const std::string& ACategory,
                     bool AVisible);
  // The rows of the window's list in their current order (the rows given,
  // before the window exists).
  TFileListViewColumnVisInfoArray GetColumns() const;
  // 1 for OK, 2 for Cancel or closing.
  int32_t Execute();
  void RefreshRows();
  void ResetClick();

  // The window and its parts once built (callers and tests).
  QDialog* Window() const { return Window_.data(); }
  TVirtualListView* List() const { return List_; }
  QPushButton* OkButton() const { return Ok_; }
  QPushButton* CancelButton() const { return Cancel_; }
  QPushButton* ResetButton() const { return Reset_; }

  TFileListViewColumnsDialogColInfoArr Rows;
  std::string StrOk = "OK";
  std::string StrCancel = "Cancel";
  std::string StrColumns = "Columns";
  std::string StrColumn = "Column";
  std::string StrCategory = "Category";
  std::string StrReset = "Reset";
  std::string StrResetToDefault = "Reset to Default";
  bool RightToLeft = false;

 private:
  void Build();

  TFileListModel* FileList_;
  QPointer<QWidget> Parent_;
  QPointer<QDialog> Window_;
  TVirtualListView* List_ = nullptr;
  QPushButton* Ok_ = nullptr;
  QPushButton* Cancel_ = nullptr;
  QPushButton* Reset_ = nullptr;
};
