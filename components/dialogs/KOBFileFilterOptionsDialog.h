// TFileFilterOptionsDialog: edits the file list's filter and adding options
// in a window built on the first Execute and kept (hidden) until the dialog
// is destroyed: a first page with the name filter, the extensions (a field,
// or check boxes in four columns when a general list is given) and the search
// options, and a second page with where the filter applies and whether the
// list is filtered again after a change (always, never, ask).
//
// Closing the window in any way copies every control back into its property;
// a caller uses them only after Execute returned 1 (OK). A later Execute
// shows the window as the user left it, without reloading the properties.
// OK is refused while the regular-expression box is checked and the name
// pattern does not compile (the engine's message is shown).
//
// Interface thread; the dialog owns its window.
#pragma once

#include <memory>
#include <string>

#include "foundation/basic/KOBBasic.h"

class QCheckBox;
class QDialog;
class QLineEdit;
class QRadioButton;
class TOptionsPanel;

class TFileFilterOptionsDialog {
 public:
  TFileFilterOptionsDialog();
  ~TFileFilterOptionsDialog();
  TFileFilterOptionsDialog(const TFileFilterOptionsDialog&) = delete;
  TFileFilterOptionsDialog& operator=(const TFileFilterOptionsDialog&) = delete;

  // 1 OK, 2 Cancel (also for the close box).
  int32_t Execute();
  // The window once built (tests and callers that lay it out).
  QDialog* Window() const { return Window_.get(); }

  bool SearchSubDirs = true;
  bool ApplyFilterForSingleFiles = false;
  bool AddHiddenFiles = false;
  bool AddOnlyTextFiles = false;
  bool ShowOptionOnlyTextFiles = false;
  std::string FilterExtensionCurrent;
  std::string FilterExtensionGeneral;
  std::string FilterNameStr;
  bool FilterNameMatchCase = true;
  bool FilterNameIsRegEx = false;
  TAlwaysNeverAskOption UpdateFileListAfterFilterChange = anaOptAsk;
  std::string StrCaption;
  std::string StrOk = "OK";
  std::string StrCancel = "Cancel";
  std::string StrSearchSubDirs = "Search Subfolders";
  std::string StrOptionen = "Options";
  std::string StrName = "Name";
  std::string StrExtension = "Extension";
  std::string StrFormat = "Format";
  std::string StrMatchCase = "Match Case";
  std::string StrInterpretAsRegex = "Interpret as Regular Expression";
  std::string StrIncludeHiddenFilesAndFolders = "Include Hidden Files and Folders";
  std::string StrOnlyTextFiles = "Only Text Files";
  std::string StrApplyFilterOnlyForFolderSearch;
  std::string StrApplyFilterAlsoForSingleFiles;
  std::string StrFilterDesMultiCommaSemicolon;
  std::string StrUpdateFileListAfterFilterChange = "Update File List after Filter Change";
  std::string StrAlways = "Always";
  std::string StrNever = "Never";
  std::string StrAsk = "Ask";
  std::string StrSettings = "Settings";
  std::string StrUpdateN = "Update";
  std::string StrApplicationApply = "Application";
  // Caption and heading of the message refusing a bad pattern.
  std::string StrError = "Error";
  std::string StrRegularExpression = "Regular Expression";
  bool RightToLeft = false;  // the window's reading order

 private:
  void Build();
  void CopyBack();
  bool RegExAcceptable();

  std::unique_ptr<QDialog> Window_;
  QLineEdit* NameEdit_ = nullptr;
  QLineEdit* ExtEdit_ = nullptr;
  TOptionsPanel* Formats_ = nullptr;
  QCheckBox* MatchCase_ = nullptr;
  QCheckBox* RegEx_ = nullptr;
  QCheckBox* SubDirs_ = nullptr;
  QCheckBox* Hidden_ = nullptr;
  QCheckBox* OnlyText_ = nullptr;
  QRadioButton* OnlyFolders_ = nullptr;
  QRadioButton* AlsoSingle_ = nullptr;
  QRadioButton* Always_ = nullptr;
  QRadioButton* Never_ = nullptr;
  QRadioButton* Ask_ = nullptr;
};
