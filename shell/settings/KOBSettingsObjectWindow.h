// TSOWindow: the settings dialog of the settings object. A non-modal dialog
// parented to the main window with one page per custom tab and the fixed
// pages (text files, system integration, language, storage), built in code
// from the settings object's records. Every control is named as the records
// say (type prefix + id such as "cb3" or "ce7", the caption label of an
// editor "la" + id, "rb_language_" + id, "bt_save_delete" …) so that
// RefreshDialogControls and tests find it by name; a control that is
// missing or of another class is skipped.
//
// Custom pages are laid out in rows from the top: label-above editors take
// two rows, label-left editors one, Beside continues the current row (a
// label-above editor cannot, and says so), Indent moves a row's start and
// Width fixes or stretches an editor. Values flow one way per direction:
// the dialog's controls report through CustomControlChange, the settings
// object's values reach the controls through RefreshDialogControl(s); no
// refresh reports a change unless asked to.
//
// Ownership: Qt's parent chain; the settings object keeps a guarded pointer
// and the dialog deletes itself on closing, clearing the control pointers
// of the records. Interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QBoxLayout;
class QButtonGroup;
class QHBoxLayout;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TSettingsObj;
struct TSettingsObjControl;

class TSOWindow : public QDialog {
 public:
  TSOWindow(TSettingsObj* ASettings, QWidget* AParent);
  ~TSOWindow() override;
  QTabWidget* pc = nullptr;
  // Makes the page of ATabID active (7000 text files, 7001 language, 7002
  // storage, 7003 system integration, else the custom tab); an unknown id
  // leaves the page.
  void ShowPage(int32_t ATabID);
  // Sets every custom control and the fixed switches from the settings
  // object's values, reporting nothing.
  void RefreshDialogControls();
  // The same for one custom control; with AFireChange its change is then
  // reported as if the user had made it.
  void RefreshDialogControl(int32_t AID, bool AFireChange);
  // Reads custom control AID's value from its control, stores it and
  // reports it (a group member through its group). An id past the list or
  // one without a value reports the no-value text.
  void CustomControlChange(int32_t AID);
  // Texts in the current language and mirroring.
  void Retext();

 private:
  void Build();
  QWidget* AddPage(const char* AName, int32_t ATag);
  void BuildCustomPage(int32_t ATab, QVBoxLayout* ALayout);
  // The control (and caption label) of a custom record; null for types
  // without a control.
  QWidget* MakeCustomControl(TSettingsObjControl& AControl, QWidget* APage, QButtonGroup*& APageRadios);
  void RefreshControl(const TSettingsObjControl& AControl);
  void CharCheckBoxClick(int32_t AID);
  void ResetButtonClick(int32_t AID);
  void TextInputButtonClick(int32_t AID);
  void BuildCodePage(QVBoxLayout* ALayout);
  void BuildSystemIntegration(QVBoxLayout* ALayout);
  void BuildLanguagePage(QVBoxLayout* ALayout);
  void BuildSavePage(QVBoxLayout* ALayout);
  void AddHelpPanel(QVBoxLayout* ALayout, const std::string& AName, int32_t AText, int32_t APage);
  void RetextHelpPanels();
  void SaveButtonClick(int32_t AWhich);
  void LoadButtonClick(int32_t AWhich);
  TSettingsObj* So_;
  // Set while the dialog itself writes into its controls, which must not
  // come back as the user's changes.
  bool Refreshing_ = false;
};
