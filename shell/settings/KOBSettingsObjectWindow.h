// TSOWindow: the settings dialog of the settings object. A non-modal dialog
// parented to the main window with one page per custom tab and the fixed
// pages (text files, system integration, language, storage), built in code
// from the settings object's records. Every control is named as the records
// say ("cb" + id, "rb_language_" + id, "bt_save_delete" …) so that tests and
// RefreshDialogControls find it. Custom pages show headers, labels, check
// boxes and column-chooser buttons; other custom types are not shown.
//
// Ownership: Qt's parent chain; the settings object keeps a guarded pointer
// and the dialog deletes itself on closing. Interface thread only.
#pragma once

#include <QDialog>
#include <cstdint>

class QTabWidget;
class QVBoxLayout;
class TSettingsObj;

class TSOWindow : public QDialog {
 public:
  TSOWindow(TSettingsObj* ASettings, QWidget* AParent);
  QTabWidget* pc = nullptr;
  // Makes the page of ATabID active (7000 text files, 7001 language, 7002
  // storage, 7003 system integration, else the custom tab); an unknown id
  // leaves the page.
  void ShowPage(int32_t ATabID);
  // Sets the controls from the settings object's values.
  void RefreshDialogControls();
  // Texts in the current language and mirroring.
  void Retext();

 private:
  void Build();
  QWidget* AddPage(const char* AName, int32_t ATag);
  void BuildCustomPage(int32_t ATab, QVBoxLayout* ALayout);
  void BuildCodePage(QVBoxLayout* ALayout);
  void BuildSystemIntegration(QVBoxLayout* ALayout);
  void BuildLanguagePage(QVBoxLayout* ALayout);
  void BuildSavePage(QVBoxLayout* ALayout);
  void SaveButtonClick(int32_t AWhich);
  void LoadButtonClick(int32_t AWhich);
  TSettingsObj* So_;
};
