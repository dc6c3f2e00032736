// KOBSystemIntegrationDialogsSpr: the file-association and autostart dialogs
// of the settings dialog's system-integration page, built in code with their
// texts from the interface-text table.
//
// Both are modal, centred on the given main window, and work through the
// back end (KOBSystemIntegration); messages go through its message seam.
// A per-user association or autostart entry needs no administrator rights,
// so both dialogs open for every user; only saving an autostart entry for
// all users asks for them. Interface thread only.
#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "shell/KOBSystemIntegration.h"
#include "texts/SprConsts.h"

class QPushButton;
class QRadioButton;
class QWidget;
class TColumnLabel;

// Extension (without dot) → description, in display order.
using TExtensionList = std::vector<std::pair<std::string, std::string>>;

struct TSystemIntegrationFileAssociationsRec {
  std::string Extension;
  std::string Description;
  QPushButton* AssociateButton = nullptr;  // owned by the dialog
  QPushButton* DeleteButton = nullptr;
  TColumnLabel* StatusLabel = nullptr;
  bool Associated = false;
};

class TSystemIntegrationFileAssociationsDialog : public QDialog {
 public:
  TSystemIntegrationFileAssociationsDialog(const std::string& AProgName, const TExtensionList& AExtensions,
                                           const std::string& AExePath, QWidget* AMainWindow = nullptr,
                                           TLanguageID ALanguageID = kLanguageEnglish);

  void UpdateRow(int AIndex);
  void AssociateButtonClick(QPushButton* ASender);
  void FormShowProc();

  const std::vector<TSystemIntegrationFileAssociationsRec>& Rows() const { return Rows_; }
  QWidget* pa_client = nullptr;
  QPushButton* bt_close = nullptr;

 protected:
  void showEvent(QShowEvent* AEvent) override;

 private:
  std::string ProgName_, ExePath_;
  std::vector<TSystemIntegrationFileAssociationsRec> Rows_;
};

class TSystemIntegrationAutostartDialog : public QDialog {
 public:
  TSystemIntegrationAutostartDialog(const std::string& AProgName, bool AUseShortcuts, int AOptions,
                                    const std::string& AExePath, QWidget* AMainWindow = nullptr,
                                    TLanguageID ALanguageID = kLanguageEnglish);

  TSystemIntegrationAutoStartOption GetSelectedOption() const;
  bool GetAllUsers() const;

  QWidget* pa_client = nullptr;
  QWidget* pa_options = nullptr;
  QWidget* pa_bottom = nullptr;
  QRadioButton* rb_autostart_off = nullptr;  // absent (nullptr) unless offered
  QRadioButton* rb_autostart_normal = nullptr;
  QRadioButton* rb_autostart_tray = nullptr;
  QRadioButton* rb_allusers = nullptr;
  QRadioButton* rb_currentuser = nullptr;
  QPushButton* bt_save = nullptr;
  QPushButton* bt_cancel = nullptr;

 private:
  // Save: for all users only with administrator rights; otherwise the
  // message and the dialog stays open.
  void SaveClick();
};

// Shows the association dialog modally.
void ShowFileAssociationsDialog(const std::string& AProgName, const std::string& AExePath,
                                const TExtensionList& AExtensions, QWidget* AMainWindow = nullptr,
                                TLanguageID ALanguageID = kLanguageEnglish);
// Shows the autostart dialog; on Save writes the choice and reports it.
void ShowAutostartDialog(const std::string& AProgName, const std::string& AExePath, int AOptions, bool AUseShortcuts,
                         QWidget* AMainWindow = nullptr, TLanguageID ALanguageID = kLanguageEnglish);
