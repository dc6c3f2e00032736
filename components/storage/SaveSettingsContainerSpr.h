// SaveSettingsContainerSpr: the storage panel with its language layer. It
// captions the panel from the interface-text table, shows the keep marker and
// the folder and date placeholders in the words of the language (German,
// Spanish and French have their own; every other language the English ones),
// and asks for a folder from the "..." button.
//
// A translation by program changes what the boxes show and, through the
// setters and without OnChange, ValFolder, ValName and ValFormat, so that a
// value is always what its box shows. A folder or name the user typed stays
// typed: only an item that still matches the box is selected again.
//
// Before the first load of the text table the English captions stay.
// Interface thread only.
#pragma once

#include <string>

#include "components/storage/ChooseFolder.h"
#include "components/storage/SaveSettingsContainer.h"
#include "texts/SprConsts.h"

enum TCaptionFormatSpr : int32_t { capFormat = 0, capFileExtension = 1, capFormatAndFileExt = 2 };

class TSaveSettingsContainerSpr : public TSaveSettingsContainer {
 public:
  explicit TSaveSettingsContainerSpr(QWidget* AParent = nullptr);

  // How the format row is captioned; takes effect at the next SetLanguage.
  TCaptionFormatSpr CaptionFormatSpr = capFormat;

  // Captions from the table (when loaded), the three boxes translated, the
  // label widths fitted.
  void SetLanguage(TLanguageID ALanguage);
  TLanguageID Language() const { return Language_; }

  // The base's, then the three boxes translated to the current language.
  void LoadFromINI(const TDocINI& AConfig, const std::string& ASection) override;
  void ResetToDefaults() override;

  // Asks for the folder of the "..." button; ChooseFolder unless replaced.
  TChooseFolderFunc SelectFolder = ChooseFolder;

  // AText with the keep marker, the folder words and the date placeholders
  // in the forms of ALanguage (exact, case-sensitive replacements).
  static void TranslatePlaceholders(const std::string& AText, TLanguageID ALanguage, std::string& AResult);

 private:
  void TranslateComboBox(QComboBox* ACombo, TLanguageID ALanguage);
  void TranslateComboBoxes();
  void FolderButtonClicked();

  TLanguageID Language_ = kLanguageEnglish;
};
