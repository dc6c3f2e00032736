// TSettingsContainerSpr: the options panel with its language layer. Captions
// are given as interface-text numbers and re-read from the table at every
// SetLanguage; description numbers n stand for the program's text 835 + n.
// Texts are read through the bounds-checked SprResText, so a number outside
// the table gives '' (and -1 keeps a caption given as text).
//
// A default text that comes from a text number follows the language until
// the record is modified (by the user, loading or SetControlValue); the
// switch writes it with Updating held and reports it once.
//
// Action-list choosers keep their files in ActionListBaseFolder (the
// settings object's folder) plus the chooser's subfolder. Interface thread
// only.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "components/dialogs/SettingsContainerDialogsSpr.h"
#include "components/settings/SettingsContainer.h"
#include "texts/SprConsts.h"

class TSettingsContainerSpr : public TSettingsContainer {
 public:
  explicit TSettingsContainerSpr(QWidget* AParent = nullptr);

  int32_t AddTab(uint16_t ACaptionTextID, const std::string& AINISection, int32_t ATabID, bool ADefaultValueActive,
                 bool ADefaultValueOpen, int32_t ATabType, int32_t ATabContentType, int32_t AOpenMode,
                 bool ACaptionBold, bool ASpaceAbove, bool AExecuteValueChangeAlsoIfThisTabIsNotActive);
  // A number n gives the program text 835 + n; a text gives none (-1).
  using TDescriptionArg = std::variant<int64_t, double, std::string>;
  int32_t AddDescription(int32_t ATabID, const TDescriptionArg& AText, bool ASpaceAbove);
  int32_t AddComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefaultValue,
                      const std::string& ADefaultText, uint16_t ACaptionTextID, int32_t AControlID,
                      bool AAllowEditing, bool ASpaceAbove, bool ASorted);
  int32_t AddComboBoxItem(int32_t AControlID, int32_t AValue, const std::string& AKey, uint16_t ACaptionTextID);
  int32_t AddCodePageComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                              bool AShowItemAutoDetect, bool AShowItemKeep, uint16_t ACaptionTextID,
                              int32_t AControlID, bool ASpaceAbove);
  int32_t AddLineBreakComboBox(int32_t ATabID, const std::string& AINIKey, int32_t ADefault,
                               bool AShowItemAutoDetect, bool AShowItemKeep, bool AShowItemSystem,
                               bool AShowExtendedItems, uint16_t ACaptionTextID, int32_t AControlID,
                               bool ASpaceAbove);

  void BuildControls() override;
  void SetLanguage(TLanguageID ALanguage);
  TLanguageID Language() const { return Language_; }
  void ResetToDefaults() override;

  // Action lists: "new" (1), "edit" (2) and "delete" (3) of the chooser AID.
  // "new" (once its file is made) and "edit" open the action-list editor
  // modally over this panel's window.
  void ActionListButtonClick(int32_t AID, int32_t AButton);
  // Asks for a new action-list name ('' or cancelled: none); replaceable in tests.
  std::function<bool(std::string& AName)> AskActionListName;
  // Asks for a folder (the folder dialog); replaceable in tests.
  std::function<bool(std::string& AFolder)> SelectFolder;
  // Shows an error message; replaceable in tests.
  std::function<void(const std::string& AMessage)> ShowError;
  // The list whose definitions the action-list editor offers (not owned);
  // without one the editor edits the text only.
  TBaseActionList* ActionList = nullptr;
  // The editor's tab at its last switch, for its next opening; kept only
  // while the program runs.
  TSettingsContainerActionListEditorSprViewType ActionListEditorViewType = scalViewList;

 private:
  TLanguageID Language_ = kLanguageEnglish;
};
