// TSettingsObj: the program's one store of settings. It holds the program's
// identity values, the fixed settings of its own settings dialog (text-file
// encoding, language, storage place, window size, automatic saving), the
// custom settings tabs and controls the program registers, and the list of
// the program's components whose state goes into settings files (the saved
// controls, walked in order of registering by every save, load, reset and
// language switch).
//
// Settings files (KOBSettingsFiles.cpp): SaveSettings writes every saved
// control, the custom tabs' saved values and the storage switches into one
// INI document and stores it through the safe writer; LoadSettings reads one
// back. A settings file is outside input: one larger than
// kMaxSettingsFileSize or not a regular file, one that belongs to neither
// the user nor root, or one behind a symbolic link that the link rule
// refuses (SafeFile.h), is not read, unknown sections
// and keys are ignored, nothing is created from a file, a value that does not
// fit leaves the current one. A bare name (no "/") is looked for only in the
// program folder, then the configuration folder, never in the working folder.
//
// The settings dialog is TSOWindow (KOBSettingsObjectWindow).
//
// Errors: a custom control id that is already taken is a fault of the
// calling program and raises ESettingsObjError; nothing is changed then.
// Accessors with an index past the last tab return false or leave the out
// value unchanged.
//
// Ownership: the program object owns the settings object; registered
// components belong to their form (the records hold non-owning pointers).
// Interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"
#include "texts/SprConsts.h"

class QWidget;
class TConfigSaver;
class TSOWindow;

// A fault of the calling program while registering custom controls.
class ESettingsObjError : public std::runtime_error {
 public:
  explicit ESettingsObjError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// The stored number of each type is its value.
enum TSettingsObjControlType : int32_t {
  ctHeader = 0,
  ctLabel = 1,
  ctCheckBox = 2,
  ctRadioButton = 3,
  ctEdit = 4,
  ctEditTextTop = 5,
  ctEditTextLeft = 6,
  ctComboBox = 7,
  ctComboBoxTextTop = 8,
  ctComboBoxTextLeft = 9,
  ctTextInputButton = 10,
  ctButton = 11,
  ctRadioGroup = 12,
  ctRadioGroupItem = 13,
  ctColorEditTextTop = 14,
  ctColorEditTextLeft = 15,
  ctFontNameEditTextTop = 16,
  ctFontNameEditTextLeft = 17,
  ctCodePageComboBoxTextTop = 18,
  ctCodePageComboBoxTextLeft = 19,
  ctFontStyleComboBoxTextLeft = 20,
  ctFontStyleComboBoxTextTop = 21,
  ctAlignmentComboBoxTextTop = 22,
  ctAlignmentComboBoxTextLeft = 23,
  ctAlignmentVerticalComboBoxTextTop = 24,
  ctAlignmentVerticalComboBoxTextLeft = 25,
  ctResetButton = 26,
  ctObjectButton = 27,
  ctCharCheckBox = 28
};

enum TSettingsObjSavedKind : int32_t {
  skSettingsContainer = 0,
  skFileList = 1,
  skStorageContainer = 2,
  skCheckBox = 3,
  skRadioButton = 4,
  skComboBox = 5,
  skTextComboBox = 6,
  skSplitterPosition = 7,
  skCollapsiblePanel = 8,
  skCollapsibleSplitterPosition = 9,
  skCollapsibleSplitterOpen = 10,
  skMirrorForLanguage = 11,
  skVirtualListView = 12
};

// The storage page of the dialog, as a control's tab.
inline constexpr int32_t kSettingsObjStorageTab = 7002;
// Settings files larger than this are not read (they are a few KiB).
inline constexpr int64_t kMaxSettingsFileSize = 16 * 1024 * 1024;

// A settings file that could not be read, and why (LoadSettings's reason).
struct TUnreadableSettingsFile {
  std::string Path;
  std::string Reason;
};

// Where SaveSettings stores: the program folder, the configuration folder,
// the path as given.
inline constexpr int32_t kSettingsLocationAppDir = 0;
inline constexpr int32_t kSettingsLocationConfigDir = 1;
inline constexpr int32_t kSettingsLocationPath = 2;

// A window position read from a settings file, applied when the window shows.
struct TSettingsObjDeferredValue {
  QObject* Control = nullptr;  // not owned
  TSettingsObjSavedKind Kind = skSplitterPosition;
  int32_t Value = 0;
  std::string Text;
};


struct TSettingsObjTab {
  int32_t TabTextID = 0;
  int32_t MenuTextID = 0;
  bool MenuDivider = false;
  std::string Name;  // also the settings-file section of its controls
};

struct TSettingsObjControl {
  int32_t TabIndex = 0;
  int32_t ControlID = 0;
  std::string ItemValue;
  int32_t GroupIndex = -1;
  bool Saved = false;
  int32_t CaptionTextID = 0;
  int32_t PromptTextID = 0;
  TSettingsObjControlType ControlType = ctHeader;
  int32_t LinkedIndex = -1;
  QObject* LinkedObject = nullptr;  // not owned
  int32_t Indent = 0;
  int32_t Width = 0;
  std::string INIKey;
  int32_t ValueInt = 0;
  int32_t DefaultInt = 0;
  std::string Value;
  std::string DefaultValue;
  bool Beside = false;
  QWidget* Control = nullptr;       // of the open dialog; not owned
  QWidget* LabelControl = nullptr;  // not owned
  TIntArray GroupMembers;
  TStrArray Items;
  bool InUse = false;
};

// A message's line for the settings file or folder APath that is not read,
// isolated so that it reads left to right in any language: the refused link
// ALink in the interface language (alone where it is APath itself), else
// AReason (the program's own reasons in the interface language too).
std::string SettingsNotReadLine(const std::string& APath, const TRefusedLink& ALink, const std::string& AReason);

// The trimmed text as a 32-bit decimal integer (optional sign); false when it
// is none (also beyond 32 bits).
bool SettingsTextIsInt(const std::string& AText, int32_t& AValue);
// Text value to integer: the trimmed text as a 32-bit integer, else by the
// control type (group member, encoding name, alignment and style words), else 0.
int32_t SettingsTextToInt(const TSettingsObjControl& AControl, const std::vector<TSettingsObjControl>& AControls,
                          const std::string& AText);
// The id of the first member of group AGroupID whose ItemValue is AText; ADefault when none.
int32_t FindGroupMemberIDIn(const std::vector<TSettingsObjControl>& AControls, int32_t AGroupID,
                            const std::string& AText, int32_t ADefault);

struct TSettingsObjSavedControl {
  QObject* Control = nullptr;  // not owned
  std::string Section;
  std::string Key;
  int32_t DefaultInt = 0;
  std::string DefaultText;
  TSettingsObjSavedKind Kind = skSettingsContainer;
  bool WithIDs = false;
  bool WithChecked = false;
};

class TSettingsObj {
 public:
  TSettingsObj();
  ~TSettingsObj();
  TSettingsObj(const TSettingsObj&) = delete;
  TSettingsObj& operator=(const TSettingsObj&) = delete;

  // Identity and fixed settings.
  std::string ProgName;
  std::string ProgNameDE;
  std::string ProgID;
  std::string ProgVersionAsYYMMDD;
  std::string ProgURLRef;
  std::string ProgWebsiteDE, ProgWebsiteEN, ProgWebsiteES, ProgWebsiteFR;
  const std::string& ProgFileExtSettings() const { return ProgFileExtSettings_; }
  // Also names the start settings file "start." + extension.
  void SetProgFileExtSettings(const std::string& AValue);
  const std::string& StartFileName() const { return StartFileName_; }
  TLanguageID Language() const { return Language_; }
  // Loads the language's texts into the interface-text table when it differs
  // from the current one.
  void SetLanguage(TLanguageID ALanguage);
  TLanguageSet Languages;
  bool EnableParameterTray = false;
  bool EnableBatchProcessor = false;
  bool BatchMode = false;
  bool BatchLoadStartSettingsInBatchMode = false;
  int32_t CodePage = 65001;
  bool CodePageWriteBOM = false;
  const TStrArray& FileExtensions() const { return FileExtensions_; }
  void SetFileExtensions(const TStrArray& AValue) { FileExtensions_ = AValue; }
  bool FileExtensionSettings = true;
  bool TabCodePage = false;
  bool TabLanguage = true;
  bool TabSaveSettings = true;
  bool TabFileAssociations = false, TabContextMenu = false, TabProgramShortCut = false, TabAutoStart = false;
  int32_t ControlArrangementStartPositionLeft = 12;
  int32_t ControlArrangementStartPositionTop = 16;
  int32_t ControlArrangementSpaceVertical = 12;
  int32_t ControlArrangementSpaceVerticalBetweenControls = 7;
  uint32_t ColorLinks = 0xB57254;  // blue, green, red bytes

  // The three storage switches; a change fires OnSaveSettingsChange.
  bool SaveToAppDir() const { return SaveToAppDir_; }
  void SetSaveToAppDir(bool AValue);
  bool SaveWindowSize() const { return SaveWindowSize_; }
  void SetSaveWindowSize(bool AValue);
  bool AutoSaveOnExit() const { return AutoSaveOnExit_; }
  void SetAutoSaveOnExit(bool AValue);

  std::function<void(TSettingsObj* ASender, TLanguageID ANewLanguage)> OnLanguageChange;
  std::function<void(TSettingsObj* ASender, int32_t ANewCodePage, bool AWriteBOM)> OnCodePageChange;
  std::function<void(TSettingsObj* ASender)> OnSaveSettingsChange;
  std::function<void(TSettingsObj* ASender)> OnProfilesChange;
  std::function<void(TSettingsObj* ASender, int32_t AControlID)> OnButtonClick;
  std::function<void(TSettingsObj* ASender, TConfigSaver& ASettings)> OnSaveSettings;
  std::function<void(TSettingsObj* ASender, TConfigSaver& ASettings)> OnLoadSettings;
  std::function<void(TSettingsObj* ASender)> OnResetSettings;
  std::function<void(TSettingsObj* ASender, int32_t AControlID, const std::string& ANewValue, int32_t ANewValueInt)>
      OnCustomControlChange;

  // Custom tabs and controls.
  int32_t CustomTabCount() const { return static_cast<int32_t>(Tabs_.size()); }
  int32_t AddSettingsTab(uint16_t ATextID, const std::string& AName);
  // -1 takes the next free id at the end; a given id grows the list as
  // needed and must be free (else ESettingsObjError). Returns the id. The
  // type stays what the slot had (ctHeader for a new one).
  int32_t AddSettingsControl(int32_t ATabIndex, int32_t ACaptionTextID, bool ASaved, const std::string& AINIKey,
                             int32_t ADefaultInt, const std::string& ADefaultValue, int32_t AControlID, bool ABeside,
                             int32_t AIndent, int32_t AWidth);
  int32_t AddSettingsLabel(int32_t ATabIndex, uint16_t ACaptionTextID, bool AIsHeader, bool ABeside, int32_t AIndent,
                           int32_t AWidth, int32_t AControlID);
  // A button that opens the column chooser of AObject (a file list).
  int32_t AddSettingsObjectButton(int32_t ATabIndex, uint16_t ACaptionTextID, QObject* AObject, int32_t AControlID,
                                  bool ABeside, int32_t AIndent);
  int32_t GetCustomTabCount() const { return CustomTabCount(); }
  bool GetCustomTabDivider(int32_t AIndex) const;
  // The tab's menu caption in the current language; unchanged past the last tab.
  void GetCustomTabCaption(int32_t AIndex, std::string& ACaption) const;
  const std::vector<TSettingsObjTab>& Tabs() const { return Tabs_; }
  const std::vector<TSettingsObjControl>& Controls() const { return Controls_; }
  // The record of a custom control (types other than the adders' are set
  // here); null for an unknown id.
  TSettingsObjControl* Control(int32_t AID) {
    return AID >= 0 && static_cast<size_t>(AID) < Controls_.size() ? &Controls_[static_cast<size_t>(AID)] : nullptr;
  }

  // Saved components, in order of registering; each returns its index.
  int32_t AddSavedControl(QObject* AControl, TSettingsObjSavedKind AKind, const std::string& ASection,
                          const std::string& AKey, int32_t ADefaultInt, const std::string& ADefaultText);
  int32_t AddSavedSettingsContainer(QObject* AContainer);
  int32_t AddSavedFileList(QObject* AList, const std::string& ASection);
  int32_t AddSavedStorageContainer(QObject* AContainer, const std::string& ASection);
  int32_t AddSavedCollapsiblePanel(QObject* APanel, const std::string& ASection, const std::string& AKey);
  const std::vector<TSettingsObjSavedControl>& SavedControls() const { return Saved_; }
  // The record of a saved component (WithIDs, WithChecked are set here);
  // null for an unknown index.
  TSettingsObjSavedControl* SavedControl(int32_t AIndex) {
    return AIndex >= 0 && static_cast<size_t>(AIndex) < Saved_.size() ? &Saved_[static_cast<size_t>(AIndex)] : nullptr;
  }
  // Every registered options panel builds its controls (once, after the
  // start-up load, so that they are built from the loaded values).
  void BuildSavedContainers();
  // Hands the language to the registered panels, lists and combo boxes.
  void SetLanguageOfSavedControls(TLanguageID ALanguage);
  // Every registered options panel takes ALinkBase as the text appended to
  // the addresses of its description links that contain ALinkSite.
  void SetContainerLinkTexts(const std::string& ALinkBase, const std::string& ALinkSite);

  // Settings files. The program folder (GetAppDir() unless set otherwise).
  std::string AppDir;
  // Writes the settings; true only when that write succeeded. A location
  // other than 0, 1 or 2 saves nothing and gives false.
  bool SaveSettings(int32_t ALocation, const std::string& AFileName, bool AShowMessage);
  // True when a file was found and read; nothing changes otherwise. The
  // file is reached under the link rule (SafeFile.h): nothing behind a link
  // it refuses is read. AReason (when given) says why not: the system's
  // reason ("Permission denied", "Is a directory", "No such file or
  // directory"), the refused link (RefusedLinkReason), or that the file is
  // not a regular file, another user's, too large or empty. A failure's message
  // (AShowMessage) says that the file was not found where nothing is at its
  // name; where a file of that name is there (or behind a refused link), it
  // says that the file is not read, naming it with that reason below (a
  // refused link in the interface language).
  bool LoadSettings(const std::string& AFileName, bool AShowMessage, std::string* AReason = nullptr);
  // The start settings (unless batch mode keeps them out), then each of
  // ASettingsFiles (absolute paths of the command line). The result of the
  // last load; every file that could not be read is added to AUnreadable,
  // with why.
  bool LoadStartSettings(const TStrArray& ASettingsFiles,
                         std::vector<TUnreadableSettingsFile>* AUnreadable = nullptr);
  // The automatic saving on closing; true when nothing had to be written or
  // the write succeeded. A failure shows text 125 once.
  bool SaveOnExit();
  void SaveWindowValues(TConfigSaver& AINI) const;
  void LoadWindowValues(const TConfigSaver& AINI);
  void ApplyDeferredOnShow();
  void ApplyDeferredValues();
  void AddDeferredValue(QObject* AControl, TSettingsObjSavedKind AKind, int32_t AValue, const std::string& AText);
  const std::vector<TSettingsObjDeferredValue>& DeferredValues() const { return Deferred_; }
  // A folder of profiles that is there but was not listed: the link on its
  // way that failed the link rule (SafeFile.h), else the system's Reason.
  struct TFolderNotListed {
    std::string Folder;
    TRefusedLink Link;
    std::string Reason;
  };
  // Profile files ("qvs" exactly, start settings excluded): the configuration
  // folder's, then the program folder's, sorted. ARefused (when given) gets
  // each of the two folders that could not be listed though they are there
  // (behind a refused link, a link loop, no access), not a missing one.
  TStrArray GetProfileFiles(bool AFromAppDir, bool AFromConfigDir,
                            std::vector<TFolderNotListed>* ARefused = nullptr) const;
  // Their names without folder and extension, each once, sorted by lower
  // case, then bytes.
  TStrArray GetProfileNames(bool AFromAppDir, bool AFromConfigDir,
                            std::vector<TFolderNotListed>* ARefused = nullptr) const;
  // Whether a typed profile name may become a file name in the folder.
  static bool IsValidProfileName(const std::string& AName);
  // Saves or loads the profile AName (with messages). An empty name does
  // nothing; an invalid one shows text 120 and gives false.
  bool SaveProfile(const std::string& AName);
  bool LoadProfile(const std::string& AName);
  // Code page 65001 without byte order mark.
  void ResetTextFileDefaults();
  // Text-file defaults, every custom control's default, every saved
  // component's default (window positions kept), then OnResetSettings.
  void ResetSettings();
  // One custom control back to its default (the open dialog's control
  // follows); an unknown id does nothing.
  void ResetCustomControl(int32_t AID);
  // By Language: German, Spanish, French, else English.
  std::string TextForLanguage(const std::string& AEnglish, const std::string& AGerman, const std::string& AFrench,
                              const std::string& ASpanish) const;
  int32_t FindGroupMemberID(int32_t AGroupID, const std::string& AText, int32_t ADefault) const {
    return FindGroupMemberIDIn(Controls_, AGroupID, AText, ADefault);
  }
  // Writes "lang=" + the language's lower-case code as "lang.cfg" (program
  // folder when SaveToAppDir, else the configuration folder), with message.
  bool SaveLanguage();
  // Removes the settings files of the configuration folder (every ".qvs"
  // and "lang.cfg"), then the folder when nothing else is left in it.
  // Subfolders (the action lists) stay. The program folder is not touched.
  // Shows text 147 or 148; OnProfilesChange after a success.
  bool DeleteSettings();
  // The settings dialog: built when missing, shown without blocking, page
  // of ATabID made active.
  void ShowSettingsDialog(int32_t ATabID, QWidget* AParent = nullptr);
  TSOWindow* Dialog() const;
  // The dialog's questions; replaceable in tests. A cancelled input gives
  // kInputCancelled, a cancelled file dialog an empty path.
  std::function<std::string()> AskProfileName;
  std::function<std::string(const TStrArray& ANames)> PickProfile;
  std::function<std::string(bool ASave)> AskSettingsFile;
  std::function<void()> ShowFileAssociations;
  std::function<void()> ShowAutostart;
  // The multi-line editor of a text-input button (caption text, prompt text
  // or 0, the value); kInputCancelled when cancelled.
  std::function<std::string(int32_t ACaptionText, int32_t APromptText, const std::string& AValue)> AskText;
  // A developer's note in a message box (ShowString).
  std::function<void(const std::string& AText)> ShowNote;
  // Sets a custom control's Value and its ValueInt by the text rule.
  void SetControlValueFromText(int32_t AControlID, const std::string& AText);
  // Shows a message box (caption text, text, error icon) with the system's
  // reason for a failure on a line below the text (none when empty);
  // replaceable in tests.
  std::function<void(int32_t ACaptionText, int32_t AText, bool AError, const std::string& AReason)> ShowMessage;

 private:
  void SetSwitch(bool& AField, bool AValue);
  // False with why nothing was read; AThere: the path of the file of that
  // name that is there (and was not read for AReason), "" for none; ARefusedLink: the link the link rule
  // refused on its way, when that is the reason (empty otherwise).
  bool ReadSettingsDocument(const std::string& AFileName, TConfigSaver& ADoc, std::string& AReason,
                            std::string& AThere, TRefusedLink& ARefusedLink) const;
  void WriteSettingsDocument(TConfigSaver& ADoc);
  // SaveSettings without its messages; AReason gets the system's words for
  // a failed write ("" when none are known).
  bool WriteSettingsFile(int32_t ALocation, const std::string& AFileName, std::string& AReason);
  void ApplySettingsDocument(TConfigSaver& ADoc);
  std::vector<TSettingsObjDeferredValue> Deferred_;
  QPointer<QWidget> Dialog_;

  std::string ProgFileExtSettings_ = "cfg";
  std::string StartFileName_ = "start.cfg";
  TLanguageID Language_ = kLanguageEnglish;
  TStrArray FileExtensions_;
  bool SaveToAppDir_ = false;
  bool SaveWindowSize_ = true;
  bool AutoSaveOnExit_ = false;
  std::vector<TSettingsObjTab> Tabs_;
  std::vector<TSettingsObjControl> Controls_;
  std::vector<TSettingsObjSavedControl> Saved_;
};
