// TVRNProgObj: the program object the main window carries. It holds the
// program's identity (id, name, years, build date, settings extension,
// offered languages), owns the settings object, keeps the values the info
// window takes, and runs the start-up after the main window was created:
// batch mode, start language, settings, command line, then either the batch
// run (the program ends) or the window's menus and captions. Its events hand
// command-line files, the batch run, language changes and the settings
// object's hooks to the main window.
//
// Single-instance mode (AllowMultipleInstances false) runs outside batch
// mode only: a batch start handed to a running instance would convert nothing.
//
// The window geometry goes into the settings files' "windowsize" section
// when SettingsSaveWindowSize is on (the settings object's save and load
// call SaveWindowSize and LoadWindowSize); loading applies it through
// WindowPlacementFromKeys, so stored values never put the window out of
// reach. The menus reach the settings dialog and the profiles through
// ShowSettingsPage, ResetSettings, ProfileNames and LoadProfile.
//
// Batch mode: the command line is classified by ParseCommandLine (the one
// implementation); a refused command line is reported on ErrorStream and
// gives exit status 2, nothing converted. Otherwise the file list and the
// storage panel are configured and OnBatchProcess runs; its result is the
// exit status (an exception in it is reported and gives 1).
//
// Ownership: the owner form owns the program object (unique_ptr); the
// settings object is owned here; the file list, storage panel and form are
// borrowed. Interface thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBArrayObjects.h"
#include "shell/KOBTrayIcon.h"
#include "texts/SprConsts.h"

class QMainWindow;
class QObject;
class TConfigSaver;
class TFileListView;
class TInfoDialogObj;
class TInstanceManager;
class TSaveSettingsContainer;
class TSettingsObj;

// The form handlers the program object hooks at start-up (the form calls
// them from its show and close events).
struct TProgFormEvents {
  std::function<void()> OnShow;
  std::function<bool()> OnCloseQuery;  // true: the window may close
  std::function<void()> OnWindowStateChange;
};

// What the info window takes at start-up, kept until the window exists.
struct TInfoWindowValues {
  TLanguageID Language = kLanguageEnglish;
  std::string ProgID, ProgYear, ProgCompilationYear, ProgVersion, ProgVersionAsYYMMDD;
  TStrArray InfoThanks;
  uint32_t ColorLinks = 0xB57254;
  TIntArray HelpTexts;  // interface-text numbers of the introduction's paragraphs
};

// The computed values of a build date ("yyyy/mm/dd", or "dd.mm.yyyy").
std::string CompilationYearOfDate(const std::string& ADate);
std::string VersionOfDate(const std::string& ADate);
std::string VersionAsYYMMDDOfDate(const std::string& ADate);
// This build's date as "yyyy/mm/dd".
std::string BuildDateText();
// The pure step of the start language: the value of "lang" from
// "lang.cfg" (empty: the system's name and fallback decide), matched as a
// substring against the offered languages' codes; English when none.
TLanguageID ChooseLanguageFromCodes(const std::string& ALangValue, const std::string& ASystemName,
                                    const std::string& ASystemFallback, const TLanguageSet& AOffered);
// The window geometry read back from the "windowsize" keys (texts as read;
// empty when missing). A coordinate is applied only inside the desktop (the
// bounding box of the screens): top <= t and t + 50 < bottom, likewise
// left, so a file written with a monitor that is gone cannot put the window
// out of reach. Width and height are bounded to the window's minimum size
// and the desktop's size. Values that are not whole numbers are skipped.
struct TWindowSizeKeys {
  bool Maximized = false;
  std::string Top, Left, Width, Height;
};
struct TWindowPlacement {
  bool Maximized = false;
  std::optional<int> Top, Left, Width, Height;
  bool operator==(const TWindowPlacement&) const = default;
};
TWindowPlacement WindowPlacementFromKeys(const TWindowSizeKeys& AKeys, const std::vector<QRect>& AScreens,
                                         QSize AMinimumSize);
// Whether a program folder (with trailing "/") lies inside a ZIP archive's view.
bool IsZipArchiveFolder(const std::string& AFolder);

class TVRNProgObj {
 public:
  // AOwnerForm and AFormEvents may be null (no form to hook).
  TVRNProgObj(QMainWindow* AOwnerForm, TProgFormEvents* AFormEvents);
  ~TVRNProgObj();
  TVRNProgObj(const TVRNProgObj&) = delete;
  TVRNProgObj& operator=(const TVRNProgObj&) = delete;

  // Identity.
  std::string ProgID = "XX";
  const std::string& ProgName() const { return ProgName_; }
  void SetProgName(const std::string& AValue);
  std::string ProgNameDE;
  std::string ProgYear = "2008";
  const std::string& ProgCompilationDate() const { return ProgCompilationDate_; }
  std::string ProgCompilationYear() const { return CompilationYearOfDate(ProgCompilationDate_); }
  std::string ProgVersion() const { return VersionOfDate(ProgCompilationDate_); }
  std::string ProgVersionAsYYMMDD() const { return VersionAsYYMMDDOfDate(ProgCompilationDate_); }
  const std::string& ProgFileExtSettings() const { return ProgFileExtSettings_; }
  void SetProgFileExtSettings(const std::string& AValue);
  // The application title and window caption.
  std::string ProgTitle() const { return ProgName_; }

  bool ShowWarningIfAppIsNotExtracted = true;
  int32_t CodePage() const { return CodePage_; }
  bool CodePageWriteBOM() const { return CodePageWriteBOM_; }
  TLanguageID Language() const { return Language_; }
  const TLanguageSet& Languages() const { return Languages_; }
  void SetLanguages(const TLanguageSet& AValue);
  bool SplashScreenAutoShow = true;
  int32_t SplashScreenDuration = 2500;
  QImage ImgSplashScreenEN, ImgSplashScreenDE, ImgHeaderEN, ImgHeaderDE;
  uint32_t ColorLinks = 0xB57254;  // blue, green, red bytes
  bool AllowMultipleInstances() const { return AllowMultipleInstances_; }
  // Returns the value now in force.
  bool SetAllowMultipleInstances(bool AValue) { return AllowMultipleInstances_ = AValue; }
  // The runtime folder of single-instance mode (empty: the user's).
  std::string InstanceRuntimeFolder;
  bool EnableParameterHide = false;
  bool EnableParameterTray() const { return EnableParameterTray_; }
  void SetEnableParameterTray(bool AValue);
  bool EnableBatchProcessor = false;
  bool EnableAutoMaximizeIfProgIsTooBigForScreen = true;
  bool BatchMode = false;
  bool BatchLoadStartSettingsInBatchMode = false;
  bool InstanceWillBeClosed = false;
  bool SettingsTabCodePage() const { return SettingsTabCodePage_; }
  void SetSettingsTabCodePage(bool AValue);
  bool SettingsTabLanguage() const { return SettingsTabLanguage_; }
  void SetSettingsTabLanguage(bool AValue);
  bool SettingsTabSaveSettings() const { return SettingsTabSaveSettings_; }
  void SetSettingsTabSaveSettings(bool AValue);
  bool SettingsTabFileAssociations = true, SettingsTabContextMenu = false, SettingsTabProgramShortCut = false,
       SettingsTabAutoStart = false;
  bool MenuSettings = true, MenuSettingsShowReset = true, MenuInfo = true;
  bool SettingsSaveToAppDir() const { return SettingsSaveToAppDir_; }
  void SetSettingsSaveToAppDir(bool AValue);
  bool SettingsAutoSaveOnExit() const { return SettingsAutoSaveOnExit_; }
  void SetSettingsAutoSaveOnExit(bool AValue);
  bool SettingsSaveWindowSize() const { return SettingsSaveWindowSize_; }
  void SetSettingsSaveWindowSize(bool AValue);
  bool TrayMinimizeToTrayIcon = false, TrayCloseToTrayIcon = false, TrayIconAlwaysVisible = false;
  const TStrArray& InfoThanks() const { return Info.InfoThanks; }
  void SetInfoThanks(const TStrArray& AValue) { Info.InfoThanks = AValue; }
  const TStrArray& FileExtensions() const { return FileExtensions_; }
  void SetFileExtensions(const TStrArray& AValue);
  bool FileExtensionSettings = true;

  // Events; the first argument is the sender.
  std::function<void(TVRNProgObj*, const TStrArray& AFiles, const TStrArray& AFolders)> OnOpenFiles;
  // The batch run; returns its exit status (0 all converted, 1 a failure).
  std::function<int(TVRNProgObj*, const TStrArray& AFiles, const TStrArray& AFolders, const TStrArray& AParameters,
                    TKeyValueArrayObj& AKeyValues)>
      OnBatchProcess;
  std::function<void(TVRNProgObj*, const TStrArray& AParams, bool ABatchProcess)> OnNewInstance;
  std::function<void(TVRNProgObj*, TLanguageID ANewLanguage)> OnLanguageChange;
  std::function<void(TVRNProgObj*, int32_t ACodePage, bool AWriteBOM)> OnCodePageChange;
  std::function<void(TVRNProgObj*, int32_t AControlID, const std::string& ANewValue, int32_t ANewValueInt)>
      OnSettingsCustomInputChange;
  std::function<void(TVRNProgObj*, TConfigSaver& ASettings)> OnSettingsSave;
  std::function<void(TVRNProgObj*, TConfigSaver& ASettings)> OnSettingsLoad;
  std::function<void(TVRNProgObj*)> OnSettingsReset;
  std::function<void(TVRNProgObj*, int32_t AControlID)> OnSettingsButtonClick;
  std::function<void(TVRNProgObj*, const std::string& APreferredSection, TConfigSaver& ASettings)> OnWindowSizeSave;
  std::function<void(TVRNProgObj*, const std::string& APreferredSection, TConfigSaver& ASettings)> OnWindowSizeLoad;

  // The command-line parameters (parameter 1 to the last, as given); main
  // sets them before Init.
  TStrArray Parameters;
  // The program folder Init looks at (the running program's by default).
  std::string AppDir;
  // The system's language name ("de_DE") and its fallback ("de"); taken from
  // the system locale at creation.
  std::string SystemLanguageName, SystemLanguageFallback;
  // Where batch mode reports (standard error by default).
  std::ostream* ErrorStream = nullptr;
  // The exit status of a batch run (2 refused, 1 a failure, 0 otherwise).
  int BatchExitStatus = 0;
  // Shows the warning of a program started from inside an archive; a message
  // box by default, replaceable in tests.
  std::function<void(const std::string& ACaption, const std::string& AText)> ShowWarning;
  // Whether Init decided to show the main window (false in batch mode).
  bool ShowMainWindow = true;

  // The start-up sequence; true when the program goes on with its window,
  // false when it ends (batch mode).
  bool Init();
  // Switches the language of everything the program object controls. With
  // an owner form, a right-to-left language mirrors the form and sets the
  // application's direction, which menus and other pop-ups follow.
  void SetLanguage(TLanguageID ALanguage);
  // The language from "lang.cfg" or the system, then SetLanguage. The first
  // call also sets the ANSI code page of that language and the locale's
  // number separators (once, before any thread starts).
  void ChooseStartLanguage();

  TSettingsObj* Settings() const { return Settings_.get(); }
  // The settings and info menus in the owner form's menu bar (items are
  // found by object name; the page a click opens is the item's data()).
  // Building twice adds nothing: an "m_settings" menu with items is kept.
  void BuildSettingsMenu();
  // Rebuilds the profile items at the end of the settings menu; also run when
  // the settings object reports that the profiles changed. An item's data()
  // holds the profile name's bytes; its caption shows the name with "&" doubled.
  void BuildProfileMenu();
  // What the menus call; the settings dialog and the profiles provide them.
  std::function<void(int32_t APage)> ShowSettingsPage;
  std::function<void()> ResetSettings;
  std::function<TStrArray()> ProfileNames;
  std::function<void(const std::string& AName)> LoadProfile;

  // Maximises the form when it leaves less than 50 pixels to the primary
  // screen's edge in either direction.
  void AutoMaximize();
  // The window geometry in the "windowsize" section: "maximized", "top",
  // "left" (the frame's position), "width", "height" (without the frame;
  // the normal geometry while maximised), then the registered window values
  // ("state_storage") and OnWindowSizeSave ("ratio_horizontal"). Called by
  // the settings object's save and load when SettingsSaveWindowSize is on;
  // loading without it does nothing.
  void SaveWindowSize(TConfigSaver& ASettings);
  void LoadWindowSize(TConfigSaver& ASettings);
  // The screens' geometries a stored placement is checked against (the
  // desktop's by default; tests replace it).
  std::function<std::vector<QRect>()> Screens;
  // Centres the form on its screen along each axis whose stored coordinate
  // was not applied by the start-up load.
  void CentreWindowWhereNotLoaded();

  // Where tray icons come from (the desktop's tray by default; tests replace it).
  TTrayIconFactory TrayIcons = SystemTrayIcons();
  // The tray icon, when it was created.
  TTrayIcon* TrayIcon() const { return Tray_.get(); }
  // Whether the desktop has a tray; without one no tray switch takes effect.
  bool TrayAvailable() const { return TrayIcons.Available && TrayIcons.Available(); }
  // The help and about window (its values are filled at start-up).
  TInfoDialogObj* InfoDialog() const { return InfoDialog_.get(); }
  const TInfoWindowValues& InfoValues() const { return Info; }
  const TKeyValueArrayObj& BatchParameters() const { return BatchParameters_; }

  // Registrations, forwarded to the settings object.
  int32_t AddSettingsTab(uint16_t ACaptionTextID, const std::string& AName);
  int32_t AddSettingsLabel(int32_t ATabIndex, uint16_t ACaptionTextID, bool AIsHeader, bool ABeside, int32_t AIndent,
                           int32_t AWidth, int32_t AControlID);
  int32_t AddSettingsObjectButton(int32_t ATabIndex, uint16_t ACaptionTextID, QObject* AObject, int32_t AControlID,
                                  bool ABeside, int32_t AIndent);
  void AddSavedSettingsContainer(QObject* AContainer);
  void AddSavedFileList(QObject* AList, const std::string& ASection);
  void AddSavedStorageContainer(QObject* AContainer, const std::string& ASection);
  void AddSavedCollapsiblePanel(QObject* APanel, const std::string& ASection, const std::string& AKey);

  // A number n (integer or floating point) stands for the text 835 + n; a
  // text argument is skipped.
  using TInfoTextArg = std::variant<int64_t, double, std::string>;
  void SetInfoHelpTexts(const TInfoTextArg& AText1, const TInfoTextArg& AText2, const TInfoTextArg& AText3,
                        const TInfoTextArg& AText4);

  // Command line and batch mode.
  void SetBatchParameter(const std::string& AKey, const std::string& AValue);
  void SetFileListView(TFileListView* AList);
  void SetSaveSettingsContainer(TSaveSettingsContainer* AContainer);
  void ProcessParameters(bool ABatchMode, const TStrArray& AParams);

  // The splash for the language: German when there is a German picture,
  // else English, else none.
  void ShowSplash();

  // The header picture of a language for the info window.
  void FetchHeaderImage(TLanguageID ALanguage, QImage& APicture) const;

 private:
  void SetTitle();
  void ShowHook();
  bool CloseHook();
  // Seams: these steps are filled by the parts that build them.
  // False when another instance runs and this one ends.
  bool StartSingleInstance();
  void NewInstanceNotification();
  // The start settings and the command line's settings files; in batch
  // mode an unreadable one refuses the run (false, exit status 2).
  bool LoadStartSettings();
  void CreateTrayIcon();
  void TrayRestore();
  // Shows the owner form hidden in the tray or minimised, and activates it.
  void RestoreHiddenForm();
  void WindowStateChanged();

  QMainWindow* OwnerForm_ = nullptr;
  TProgFormEvents* FormEvents_ = nullptr;
  TProgFormEvents SavedFormEvents_;
  std::unique_ptr<TSettingsObj> Settings_;
  std::unique_ptr<TInstanceManager> Instance_;
  std::unique_ptr<TInfoDialogObj> InfoDialog_;
  std::unique_ptr<TTrayIcon> Tray_;
  bool RealClose_ = false;  // set by the tray's "exit": the close is not diverted
  bool AllowMultipleInstances_ = true;
  TInfoWindowValues Info;
  TKeyValueArrayObj BatchParameters_;
  TFileListView* FileList_ = nullptr;
  TSaveSettingsContainer* Storage_ = nullptr;
  std::string ProgName_ = "ProgName";
  std::string ProgCompilationDate_;
  std::string ProgFileExtSettings_ = "cfg";
  int32_t CodePage_ = 65001;
  bool CodePageWriteBOM_ = false;
  TLanguageID Language_ = kLanguageEnglish;
  TLanguageSet Languages_;
  bool EnableParameterTray_ = false;
  bool SettingsTabCodePage_ = false, SettingsTabLanguage_ = true, SettingsTabSaveSettings_ = true;
  bool SettingsSaveToAppDir_ = false, SettingsAutoSaveOnExit_ = false, SettingsSaveWindowSize_ = true;
  TStrArray FileExtensions_;
  bool StartFormatsApplied_ = false;
  bool TrayIconCreated_ = false;
  bool TopLoaded_ = false, LeftLoaded_ = false;  // a stored coordinate was applied
};
