// TDirSelectDialog: asks for one folder, or several, in a window built in
// code at each Execute: a path field, the folder tree, OK and Cancel. As a
// file-search dialog it adds the options and filters of a folder search
// (name filter, extensions, subfolders, hidden files, only text files) in a
// side panel that may start collapsed behind an options button.
//
// The properties follow the controls while the window is open, so a caller
// reads them only after Execute returned true. OK is refused while the
// regular-expression box is checked and the name pattern does not compile
// (the engine's message is shown). Paths are bytes: the path field shows
// them as PathText and gives them back as PathBytes (KOBPathBytes.h), so a
// name that is not UTF-8 comes back as it was, also after typing around it.
//
// The window opens wide enough for long folder names (within the screen) and
// opens again at the size the user last gave it while the program runs.
//
// TDirSelectDialogSpr takes its captions from the interface-text table.
// The window is modal and owned by the dialog while it exists; interface
// thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

#include "foundation/basic/KOBBasic.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;
class TDirTreeView;

enum TDirSelectDialogFilterOptions { dsfoNone, dsfoCollapsible, dsfoVisible };

class TDirSelectDialog {
 public:
  explicit TDirSelectDialog(bool AFileSearchDialog);
  virtual ~TDirSelectDialog();
  TDirSelectDialog(const TDirSelectDialog&) = delete;
  TDirSelectDialog& operator=(const TDirSelectDialog&) = delete;

  // Builds and shows the window modally; true when closed with OK.
  bool Execute();

  // InitialDir and SelectedDir are one value.
  const std::string& InitialDir() const { return SelectedDir_; }
  void SetInitialDir(const std::string& AValue) { SelectedDir_ = AValue; }
  const std::string& SelectedDir() const { return SelectedDir_; }
  const TStrArray& SelectedDirs() const { return SelectedDirs_; }
  bool FileSearchDialog() const { return FileSearchDialog_; }
  // The window while it is shown (tests and callers that lay it out).
  QDialog* Window() const { return Window_; }

  bool SearchSubDirs = true;
  bool AddHiddenFiles = false;
  bool AddOnlyTextFiles = false;
  std::string FilterExtensionCurrent;
  std::string FilterExtensionGeneral;
  std::string FilterNameStr;
  bool FilterNameMatchCase = true;
  bool FilterNameIsRegEx = false;
  TDirSelectDialogFilterOptions FilterOptions;
  bool MultiSelect = false;
  char MultiSelectSeparator = '|';
  bool ShowOptionOnlyTextFiles = false;
  bool RightToLeft = false;  // the window's reading order

  std::string StrCaption;
  std::string StrOk = "OK";
  std::string StrCancel = "Cancel";
  std::string StrSearchSubDirs = "Search Subfolders";
  std::string StrFilter = "Filter";
  std::string StrOptionen = "Options";
  std::string StrName = "Name";
  std::string StrExtension = "Extension";
  std::string StrFormat = "Format";
  std::string StrMatchCase = "Match Case";
  std::string StrInterpretAsRegex = "Interpret as Regular Expression";
  std::string StrIncludeHiddenFilesAndFolders = "Include Hidden Files and Folders";
  std::string StrFilterDesMultiCommaSemicolon;
  std::string StrOnlyTextFiles = "Only Text Files";
  // Caption and heading of the message refusing a bad pattern.
  std::string StrError = "Error";
  std::string StrRegularExpression = "Regular Expression";

 private:
  void Build();
  void Shown();
  void ApplyTextToTree(const std::string& AText);
  void PathTextChanged();
  void TreeSelectionChanged();
  bool RegExAcceptable();

  bool FileSearchDialog_;
  std::string SelectedDir_;
  TStrArray SelectedDirs_;
  QPointer<QDialog> Window_;
  QLineEdit* PathEdit_ = nullptr;
  QCheckBox* TopSubDirs_ = nullptr;
  QCheckBox* SideSubDirs_ = nullptr;
  QWidget* SidePanel_ = nullptr;
  QPushButton* OptionsButton_ = nullptr;
  TDirTreeView* Tree_ = nullptr;
  bool ApplyingText_ = false;
};

class TDirSelectDialogSpr : public TDirSelectDialog {
 public:
  explicit TDirSelectDialogSpr(bool AFileSearchDialog);
  // Copies the captions from the interface-text table when it holds texts.
  void LoadTexts();
};
