/*
 * Carries a desktop program from start-up to closing: language, settings, window place, menus,
 * tray icon, single instance and batch run. The constructor creates the settings object and the
 * info dialog and routes the settings object's callbacks into this object, which updates its own
 * copies of the values and then passes the event on to the form. Init drives the start in a fixed
 * order, since the language must be known before texts are shown, and settings loaded before the
 * command line is acted on. It returns false when the window is not to be run, with
 * BatchExitStatus holding a batch run's result.
 */
#include "shell/prog/VRNProgObj.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <thread>

#include "components/common/SprConstsQt.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/storage/SaveSettingsContainer.h"
#include "filelist/FileListView.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/FormatSettings.h"
#include "shell/KOBInfoDialogObj.h"
#include "shell/KOBInstanceManager.h"
#include "shell/KOBSplashScreen.h"
#include "shell/batch/BatchRun.h"
#include "shell/cmdline/CommandLine.h"
#include "shell/settings/KOBConfig.h"
#include "shell/settings/KOBSettingsObject.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"
#include "texts/SprResProgram.h"

namespace {

// Characters AFrom to ATo (1-based, inclusive) of AText; empty when out of range.
std::string Chars(const std::string& AText, size_t AFrom, size_t ATo) {
  // An end past the text refuses the whole request rather than giving a shortened piece, as substr
  // alone would. With "2024/05/17", positions 6 to 7 become substr(5, 2), which is "05".
  if (AFrom < 1 || ATo < AFrom || ATo > AText.size()) return {};
  return AText.substr(AFrom - 1, ATo - AFrom + 1);
}

// The whole text must be consumed, so "12a", " 5" and "+5" fail, while a leading minus is
// accepted. A number beyond 64 bits fails too. AValue is written on success alone, so callers can
// preset a default.
bool IsNumber(const std::string& AText, int64_t* AValue = nullptr) {
  if (AText.empty()) return false;
  int64_t v = 0;
  const char* end = AText.data() + AText.size();
  const auto [p, ec] = std::from_chars(AText.data(), end, v);
  if (ec != std::errc() || p != end) return false;
  if (AValue) *AValue = v;
  return true;
}

// Going through an integer drops leading zeros: "05" becomes "5". Text that is no number leaves v
// at 0 and gives "0".
std::string NumberText(const std::string& AText) {
  int64_t v = 0;
  IsNumber(AText, &v);
  return std::to_string(v);
}

// "yyyy/mm/dd": characters 3-4, 6-7 and 9-10 are numbers.
bool IsYearFirstDate(const std::string& ADate) {
  // The separators themselves are not compared; "17.05.2024" fails because its characters 3-4 are
  // ".0". The length test comes first, so that position 10 exists.
  return ADate.size() > 9 && IsNumber(Chars(ADate, 3, 4)) && IsNumber(Chars(ADate, 6, 7)) &&
         IsNumber(Chars(ADate, 9, 10));
}

// "dd.mm.yyyy": characters 9-10, 4-5 and 1-2 are numbers.
bool IsDayFirstDate(const std::string& ADate) {
  return ADate.size() > 9 && IsNumber(Chars(ADate, 9, 10)) && IsNumber(Chars(ADate, 4, 5)) &&
         IsNumber(Chars(ADate, 1, 2));
}

// Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass through unaltered
// and no C locale has a say.
std::string Lower(std::string AText) {
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return AText;
}

// Cuts blanks and control characters at both ends. The cast to unsigned char matters: where char
// is signed, UTF-8 bytes from 0x80 up would compare as negative and be cut off as blanks.
std::string Trim(const std::string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) <= ' ') --e;
  return AText.substr(b, e - b);
}

// "_" becomes "-", and a code with "-" is cut to the trimmed part before it.
std::string LanguagePart(std::string ACode) {
  // "pt_BR" becomes "pt-BR" and then "pt". A code without either separator comes back as it is,
  // untrimmed, and an empty code stays empty.
  for (char& c : ACode)
    if (c == '_') c = '-';
  const auto dash = ACode.find('-');
  return dash == std::string::npos ? ACode : Trim(ACode.substr(0, dash));
}

bool ParamExistsIn(const TStrArray& AParams, const std::string& AParam) {
  return std::find(AParams.begin(), AParams.end(), AParam) != AParams.end();
}

// The number formats hold one char per separator, while a locale may name a character outside
// ASCII, such as a no-break space between thousands. Such a separator, or one of several
// characters, is replaced by the fallback.
char SingleByte(const QString& AText, char AFallback) {
  return AText.size() == 1 && AText[0].unicode() < 128 ? static_cast<char>(AText[0].unicode()) : AFallback;
}

// Captions the language switch sets on the form's menu items, found by name.
struct TMenuCaption {
  // Must equal the object name that BuildSettingsMenu gives the item, as the caption is found by
  // that name and by nothing else.
  const char* Name;
  int32_t Text;
  int32_t Second;  // a second text after a blank, or -1
  const char* Suffix;
};
// Lists items that depend on which tabs are enabled; a row whose item was not built finds nothing
// and has no effect. Captions of custom tabs are set separately in SetLanguage, and profile items
// keep the profile's name.
constexpr TMenuCaption kMenuCaptions[] = {
    {"m_settings", 11, -1, ""},
    {"m_settings_codepage", 195, 502, ""},
    {"m_settings_systemintegeration", 653, -1, ""},
    {"m_settings_filefolderassociations", 655, -1, ""},
    {"m_settings_fileassociations", 656, -1, ""},
    {"m_settings_language", 696, -1, ""},
    {"m_settings_save", 704, -1, "..."},
    {"m_settings_reset", 713, -1, ""},
    {"m_info", 693, -1, ""},
    {"m_info0", 719, -1, ""},
    {"m_info1", 720, -1, ""},
    {"m_info2", 722, -1, ""},
    {"m_info3", 724, -1, ""},
    {"m_info4", 725, -1, ""},
    {"m_info5", 726, -1, ""},
};

// A menu and its menu action carry the same object name here, so both lookups may succeed for one
// name. A name found in neither is passed over.
void SetMenuCaption(QObject* AForm, const std::string& AName, const std::string& ACaption) {
  const QString name = QString::fromStdString(AName);
  const QString text = QString::fromStdString(ACaption);
  if (auto* menu = AForm->findChild<QMenu*>(name)) menu->setTitle(text);
  if (auto* action = AForm->findChild<QAction*>(name)) action->setText(text);
}

}  // namespace

// Looks for the year at the front, then at the end: "2024/05/17" gives "2024" at once, while
// "17.05.2024" starts with "17.0", which is no number, and gives its last four characters. The
// length test keeps both cuts inside the text.
std::string CompilationYearOfDate(const std::string& ADate) {
  if (ADate.size() <= 5) return {};
  if (IsNumber(ADate.substr(0, 4))) return ADate.substr(0, 4);
  if (IsNumber(ADate.substr(ADate.size() - 4))) return ADate.substr(ADate.size() - 4);
  return {};
}

// "2024/05/07" and "07.05.2024" both give "24.5.7". Month and day lose their leading zero through
// NumberText; the year is copied as two characters and keeps its own. A date in neither form is
// returned unchanged.
std::string VersionOfDate(const std::string& ADate) {
  if (IsYearFirstDate(ADate))
    return Chars(ADate, 3, 4) + "." + NumberText(Chars(ADate, 6, 7)) + "." + NumberText(Chars(ADate, 9, 10));
  if (IsDayFirstDate(ADate))
    return Chars(ADate, 9, 10) + "." + NumberText(Chars(ADate, 4, 5)) + "." + NumberText(Chars(ADate, 1, 2));
  return ADate;
}

// Keeps the zeros that VersionOfDate drops, so the result has six characters: "2024/05/07" gives
// "240507". A date in neither form is returned unchanged.
std::string VersionAsYYMMDDOfDate(const std::string& ADate) {
  if (IsYearFirstDate(ADate)) return Chars(ADate, 3, 4) + Chars(ADate, 6, 7) + Chars(ADate, 9, 10);
  if (IsDayFirstDate(ADate)) return Chars(ADate, 9, 10) + Chars(ADate, 4, 5) + Chars(ADate, 1, 2);
  return ADate;
}

std::string BuildDateText() {
  // __DATE__ is "Mmm dd yyyy" (day padded with a blank).
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The date is the day this source file was last compiled, so a build that does not recompile it
  // keeps the earlier one. "May  7 2024" has a blank at index 4, so the day becomes "0" plus "7"
  // and the result is "2024/05/07", the year-first form that the version functions recognise.
  const std::string d = __DATE__;
  int month = 1;
  for (int i = 0; i < 12; ++i)
    if (d.compare(0, 3, kMonths[i]) == 0) month = i + 1;
  const std::string day = d.substr(4, 2)[0] == ' ' ? "0" + d.substr(5, 1) : d.substr(4, 2);
  return d.substr(7, 4) + "/" + (month < 10 ? "0" : "") + std::to_string(month) + "/" + day;
}

// A stored language value wins outright; the two system codes are looked at when it is empty. With
// no value, "de_DE" and "de" make the search text " de de " and give German if it is offered. With
// the value "fr" and only English and German offered, the French row is skipped and English
// remains.
TLanguageID ChooseLanguageFromCodes(const std::string& ALangValue, const std::string& ASystemName,
                                    const std::string& ASystemFallback, const TLanguageSet& AOffered) {
  std::string a = ALangValue, b;
  if (a.empty()) {
    a = ASystemName;
    b = ASystemFallback;
  }
  const std::string t = Lower(" " + LanguagePart(a) + " " + LanguagePart(b) + " ");
  struct Row {
    const char* Code;
    TLanguageID ID;
    TLanguages Member;
  };
  // Tested in this order; a later match replaces an earlier one.
  static const Row rows[] = {{"en", kLanguageEnglish, langEN},       {"da", kLanguageDanish, langDA},
                             {"pt", kLanguageBrazilianPortuguese, langPTBR}, {"es", kLanguageSpanish, langES},
                             {"de", kLanguageGerman, langDE},        {"fr", kLanguageFrench, langFR},
                             {"zh", kLanguageSimplifiedChinese, langZHSIMP}, {"ru", kLanguageRussian, langRU},
                             {"nl", kLanguageDutch, langNL},         {"it", kLanguageItalian, langIT},
                             {"ja", kLanguageJapanese, langJA},      {"pl", kLanguagePolish, langPL},
                             {"sr", kLanguageSerbian, langSR},       {"ar", kLanguageArabic, langAR}};
  // The result where no row matches, and this one is returned even if English is not among the
  // offered languages.
  TLanguageID id = kLanguageEnglish;
  for (const auto& r : rows)
    if (t.find(r.Code) != std::string::npos && AOffered.test(r.Member)) id = r.ID;
  return id;
}

// Tests for a folder that is itself named like an archive, in any letter case. "C:/Temp/prog.zip/"
// matches; "C:/Temp/prog.zip/sub/" does not, nor does a path without the closing slash. The length
// test keeps the start position of the comparison from wrapping below zero.
bool IsZipArchiveFolder(const std::string& AFolder) {
  std::string upper = AFolder;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper.size() >= 5 && upper.compare(upper.size() - 5, 5, ".ZIP/") == 0;
}

namespace {

// A whole decimal number in int's range, or nothing.
std::optional<int> WholeNumber(const std::string& AText) {
  // Unlike NumberText, a bad text is reported as no value instead of 0, so the caller can leave
  // that key alone. "-8" is accepted, as a screen may lie left of the main one; "12px", "" and
  // "3000000000" are not.
  int value = 0;
  const char* end = AText.data() + AText.size();
  const auto [ptr, ec] = std::from_chars(AText.data(), end, value);
  if (AText.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

// Turns stored texts into a placement in which each value is judged by itself: an unusable "top"
// leaves "left", "width" and "height" in force. A maximised window takes none of the four, and
// with no screen known the placement stays empty.
TWindowPlacement WindowPlacementFromKeys(const TWindowSizeKeys& AKeys, const std::vector<QRect>& AScreens,
                                         QSize AMinimumSize) {
  TWindowPlacement p;
  if (AKeys.Maximized) {
    p.Maximized = true;
    return p;
  }
  // The screens are joined into one surrounding rectangle, so a second monitor at a negative
  // coordinate counts. For screens of unequal size the rectangle also covers corners that no
  // screen shows.
  QRect desktop;
  for (const QRect& r : AScreens) desktop = desktop.united(r);
  if (desktop.isEmpty()) return p;
  // 64-bit: a stored coordinate near INT_MAX must not wrap when 50 is added.
  const auto inside = [](int64_t AValue, int64_t AStart, int64_t ALength) {
    // At least 50 pixels must remain between the window's corner and the far edge, so that there
    // is something to grab. On a desktop from 0 to 1920 wide, 1869 passes, as 1919 is below 1920,
    // and 1870 is refused.
    return AStart <= AValue && AValue + 50 < AStart + ALength;
  };
  if (const auto t = WholeNumber(AKeys.Top); t && inside(*t, desktop.top(), desktop.height())) p.Top = t;
  if (const auto l = WholeNumber(AKeys.Left); l && inside(*l, desktop.left(), desktop.width())) p.Left = l;
  // The lower bound is itself limited by the desktop, because std::clamp requires that it not
  // exceed the upper one. With a minimum width of 800 on a desktop 640 wide, both bounds are 640
  // and the window gets 640.
  if (const auto w = WholeNumber(AKeys.Width))
    p.Width = std::clamp(*w, std::min(AMinimumSize.width(), desktop.width()), desktop.width());
  if (const auto h = WholeNumber(AKeys.Height))
    p.Height = std::clamp(*h, std::min(AMinimumSize.height(), desktop.height()), desktop.height());
  return p;
}

// The callbacks set here capture this object, so it must stay at one address and outlive their
// use. The form and its event table are borrowed, not owned; most methods here test the form for
// null before they use it.
TVRNProgObj::TVRNProgObj(QMainWindow* AOwnerForm, TProgFormEvents* AFormEvents)
    : OwnerForm_(AOwnerForm),
      FormEvents_(AFormEvents),
      Settings_(std::make_unique<TSettingsObj>()),
      InfoDialog_(std::make_unique<TInfoDialogObj>(AOwnerForm)) {
  // The menus reach the settings object; tests may put their own in place.
  ShowSettingsPage = [this](int32_t APage) { Settings_->ShowSettingsDialog(APage, OwnerForm_); };
  ResetSettings = [this] { Settings_->ResetSettings(); };
  ProfileNames = [this] { return Settings_->GetProfileNames(true, true); };
  LoadProfile = [this](const std::string& AName) { Settings_->LoadProfile(AName); };
  InfoDialog_->OnFetchHeaderImage = [this](TLanguageID ALanguage, QImage& APicture) {
    FetchHeaderImage(ALanguage, APicture);
  };
  // The program's own texts are switched before the event goes out, so a listener that builds
  // captions already finds the new language in place.
  Settings_->OnLanguageChange = [this](TSettingsObj*, TLanguageID ALanguage) {
    Language_ = ALanguage;
    SetLanguage(ALanguage);
    if (OnLanguageChange) OnLanguageChange(this, ALanguage);
  };
  Settings_->OnCodePageChange = [this](TSettingsObj*, int32_t ACodePage, bool AWriteBOM) {
    CodePage_ = ACodePage;
    CodePageWriteBOM_ = AWriteBOM;
    if (OnCodePageChange) OnCodePageChange(this, ACodePage, AWriteBOM);
  };
  // The settings object holds the switches the user changes; the copies here are what the save and
  // load callbacks below consult. Without this update a changed switch would take effect only
  // after the next load.
  Settings_->OnSaveSettingsChange = [this](TSettingsObj* S) {
    SettingsSaveToAppDir_ = S->SaveToAppDir();
    SettingsSaveWindowSize_ = S->SaveWindowSize();
    SettingsAutoSaveOnExit_ = S->AutoSaveOnExit();
  };
  Settings_->OnProfilesChange = [this](TSettingsObj*) { BuildProfileMenu(); };
  Settings_->OnCustomControlChange = [this](TSettingsObj*, int32_t AID, const std::string& AValue, int32_t AInt) {
    if (OnSettingsCustomInputChange) OnSettingsCustomInputChange(this, AID, AValue, AInt);
  };
  // The order matters: the switches from the file come first, because the second of them decides
  // whether the window size is applied, and the program's own load event comes last, when both are
  // done.
  Settings_->OnLoadSettings = [this](TSettingsObj* S, TConfigSaver& ASettings) {
    // A load stores the switches without their setters; take them over so
    // that the window size follows the file.
    SettingsSaveToAppDir_ = S->SaveToAppDir();
    SettingsSaveWindowSize_ = S->SaveWindowSize();
    SettingsAutoSaveOnExit_ = S->AutoSaveOnExit();
    if (SettingsSaveWindowSize_) LoadWindowSize(ASettings);
    if (OnSettingsLoad) OnSettingsLoad(this, ASettings);
  };
  Settings_->OnSaveSettings = [this](TSettingsObj*, TConfigSaver& ASettings) {
    if (SettingsSaveWindowSize_) SaveWindowSize(ASettings);
    if (OnSettingsSave) OnSettingsSave(this, ASettings);
  };
  Settings_->OnResetSettings = [this](TSettingsObj*) {
    if (OnSettingsReset) OnSettingsReset(this);
  };
  Settings_->OnButtonClick = [this](TSettingsObj*, int32_t AID) {
    if (OnSettingsButtonClick) OnSettingsButtonClick(this, AID);
  };
  // These defaults go into the member alone; the settings object learns of them through
  // SetLanguages or, at the latest, in Init.
  Languages_.set(langEN);
  Languages_.set(langDE);
  ProgCompilationDate_ = BuildDateText();
  BatchParameters_ = BatchParameterDefaults();
  SprResLoadLanguage(kLanguageEnglish);
  AppDir = GetAppDir();
  const QLocale locale = QLocale::system();
  SystemLanguageName = locale.name().toStdString();
  // Worked out once from the name above, for instance "de" from "de_DE". Code that sets another
  // SystemLanguageName must set this as well.
  SystemLanguageFallback = LanguagePart(SystemLanguageName);
  ErrorStream = &std::cerr;
  // Asked afresh at each load of the window size rather than stored, so a monitor added or removed
  // since the start is taken into account.
  Screens = [] {
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
    return screens;
  };
  ShowWarning = [](const std::string& ACaption, const std::string& AText) {
    ShowMessageDialog(ACaption, AText, SprResText(157));
  };
}

// Defined here, where the owned classes' headers are included, because a unique_ptr needs the
// complete type to delete its object.
TVRNProgObj::~TVRNProgObj() = default;

// This setter and those after it keep two copies in step, one here and one in the settings object.
// Writing the member alone would leave the settings object with the old value until Init copies it
// over.
void TVRNProgObj::SetProgName(const std::string& AValue) {
  ProgName_ = AValue;
  Settings_->ProgName = AValue;
}

void TVRNProgObj::SetProgFileExtSettings(const std::string& AValue) {
  if (AValue == ProgFileExtSettings_) return;
  ProgFileExtSettings_ = AValue;
  Settings_->SetProgFileExtSettings(AValue);
}

void TVRNProgObj::SetLanguages(const TLanguageSet& AValue) {
  Languages_ = AValue;
  Settings_->Languages = AValue;
}

void TVRNProgObj::SetEnableParameterTray(bool AValue) {
  EnableParameterTray_ = AValue;
  Settings_->EnableParameterTray = AValue;
}

void TVRNProgObj::SetSettingsTabCodePage(bool AValue) {
  SettingsTabCodePage_ = AValue;
  Settings_->TabCodePage = AValue;
}

void TVRNProgObj::SetSettingsTabLanguage(bool AValue) {
  SettingsTabLanguage_ = AValue;
  Settings_->TabLanguage = AValue;
}

void TVRNProgObj::SetSettingsTabSaveSettings(bool AValue) {
  SettingsTabSaveSettings_ = AValue;
  Settings_->TabSaveSettings = AValue;
}

// The member is changed before the settings object is told. If that call comes back through
// OnSaveSettingsChange, the value here already agrees. An unchanged value is not passed on at all.
void TVRNProgObj::SetSettingsSaveToAppDir(bool AValue) {
  if (AValue == SettingsSaveToAppDir_) return;
  SettingsSaveToAppDir_ = AValue;
  Settings_->SetSaveToAppDir(AValue);
}

void TVRNProgObj::SetSettingsAutoSaveOnExit(bool AValue) {
  if (AValue == SettingsAutoSaveOnExit_) return;
  SettingsAutoSaveOnExit_ = AValue;
  Settings_->SetAutoSaveOnExit(AValue);
}

void TVRNProgObj::SetSettingsSaveWindowSize(bool AValue) {
  if (AValue == SettingsSaveWindowSize_) return;
  SettingsSaveWindowSize_ = AValue;
  Settings_->SetSaveWindowSize(AValue);
}

void TVRNProgObj::SetFileExtensions(const TStrArray& AValue) {
  FileExtensions_ = AValue;
  Settings_->SetFileExtensions(AValue);
}

int32_t TVRNProgObj::AddSettingsTab(uint16_t ACaptionTextID, const std::string& AName) {
  return Settings_->AddSettingsTab(ACaptionTextID, AName);
}

int32_t TVRNProgObj::AddSettingsLabel(int32_t ATabIndex, uint16_t ACaptionTextID, bool AIsHeader, bool ABeside,
                                      int32_t AIndent, int32_t AWidth, int32_t AControlID) {
  return Settings_->AddSettingsLabel(ATabIndex, ACaptionTextID, AIsHeader, ABeside, AIndent, AWidth, AControlID);
}

int32_t TVRNProgObj::AddSettingsObjectButton(int32_t ATabIndex, uint16_t ACaptionTextID, QObject* AObject,
                                             int32_t AControlID, bool ABeside, int32_t AIndent) {
  return Settings_->AddSettingsObjectButton(ATabIndex, ACaptionTextID, AObject, AControlID, ABeside, AIndent);
}

void TVRNProgObj::AddSavedSettingsContainer(QObject* AContainer) { Settings_->AddSavedSettingsContainer(AContainer); }

void TVRNProgObj::AddSavedFileList(QObject* AList, const std::string& ASection) {
  Settings_->AddSavedFileList(AList, ASection);
}

void TVRNProgObj::AddSavedStorageContainer(QObject* AContainer, const std::string& ASection) {
  Settings_->AddSavedStorageContainer(AContainer, ASection);
}

void TVRNProgObj::AddSavedCollapsiblePanel(QObject* APanel, const std::string& ASection, const std::string& AKey) {
  Settings_->AddSavedCollapsiblePanel(APanel, ASection, AKey);
}

// Adds entries and does not clear the list, so a second call extends it. Init hands the list to
// the info dialog, so calls belong before Init. The offset of 835 is added to each number: 2 gives
// 837, and 2.7 also gives 837. An argument that holds neither kind of number adds nothing.
void TVRNProgObj::SetInfoHelpTexts(const TInfoTextArg& AText1, const TInfoTextArg& AText2, const TInfoTextArg& AText3,
                                   const TInfoTextArg& AText4) {
  for (const TInfoTextArg* arg : {&AText1, &AText2, &AText3, &AText4}) {
    if (const auto* n = std::get_if<int64_t>(arg)) {
      // The upper limit is lowered by 835 so that the addition cannot overflow int32_t. A value
      // outside the range is skipped, not clipped.
      if (*n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max() - 835)
        Info.HelpTexts.push_back(835 + static_cast<int32_t>(*n));
    } else if (const auto* d = std::get_if<double>(arg)) {
      // A fraction is cut; a value no text number can reach is skipped.
      if (std::isfinite(*d) && *d >= -1e9 && *d <= 1e9) Info.HelpTexts.push_back(835 + static_cast<int32_t>(*d));
    }
  }
}

// Changes the set of parameters that the command line is parsed against, so it has to be called
// before Init, which does that parsing.
void TVRNProgObj::SetBatchParameter(const std::string& AKey, const std::string& AValue) {
  BatchParameters_.SetValue(AKey, AValue);
}

void TVRNProgObj::SetFileListView(TFileListView* AList) {
  FileList_ = AList;
  // The model's default is copied at this moment; changing it in the model afterwards does not
  // alter the batch parameter. A null list leaves the parameter as it was.
  if (AList) SetBatchParameter("filter-onlytextfiles", AList->Model()->AddOnlyTextFilesDefault ? "1" : "0");
}

void TVRNProgObj::SetSaveSettingsContainer(TSaveSettingsContainer* AContainer) { Storage_ = AContainer; }

// German falls back to the English picture when it has none of its own. With no picture at all
// APicture is left untouched, so whatever the caller put there stays.
void TVRNProgObj::FetchHeaderImage(TLanguageID ALanguage, QImage& APicture) const {
  if (ALanguage == kLanguageGerman && !ImgHeaderDE.isNull()) APicture = ImgHeaderDE;
  else if (!ImgHeaderEN.isNull()) APicture = ImgHeaderEN;
}

// Chooses between the pictures as FetchHeaderImage does, from the language at the time of the
// call. Init therefore picks the start language before it comes here. Without a picture no splash
// screen appears.
void TVRNProgObj::ShowSplash() {
  const QImage* picture = nullptr;
  if (Language_ == kLanguageGerman && !ImgSplashScreenDE.isNull()) picture = &ImgSplashScreenDE;
  else if (!ImgSplashScreenEN.isNull()) picture = &ImgSplashScreenEN;
  if (picture) TSplashScreen::ShowSplashScreen(SplashScreenDuration, {}, picture);
}

void TVRNProgObj::SetTitle() {
  const QString title = QString::fromStdString(ProgTitle());
  QCoreApplication::setApplicationName(title);
  if (OwnerForm_) OwnerForm_->setWindowTitle(title);
}

// Init puts this in place of the form's own show handler, which is kept in SavedFormEvents_ and
// runs second, after the settings that had to wait for a visible window.
void TVRNProgObj::ShowHook() {
  Settings_->ApplyDeferredOnShow();
  if (SavedFormEvents_.OnShow) SavedFormEvents_.OnShow();
}

// The return value answers whether the window may close. With a tray icon in place and
// TrayCloseToTrayIcon on, an ordinary close merely hides the window, without asking the form and
// without saving. The tray's exit command sets RealClose_ first to get past this branch.
bool TVRNProgObj::CloseHook() {
  if (TrayCloseToTrayIcon && Tray_ && OwnerForm_ && !RealClose_) {
    OwnerForm_->hide();
    Tray_->SetVisible(true);
    return false;
  }
  const bool close = SavedFormEvents_.OnCloseQuery ? SavedFormEvents_.OnCloseQuery() : true;
  // Reset even when the form refused to close. Otherwise the next ordinary click on the close
  // button would still count as an exit and end the program instead of going to the tray.
  RealClose_ = false;
  // A failed save is reported once; the window closes all the same.
  if (close) Settings_->SaveOnExit();
  // With a tray icon the last window closing does not end the program by itself.
  if (close && Tray_) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  return close;
}

// Can be called again without doubling anything: a settings menu found by name is used as it is,
// filled only while empty, and added to the bar only if it was created here.
void TVRNProgObj::BuildSettingsMenu() {
  if (!OwnerForm_) return;
  QMenuBar* bar = OwnerForm_->menuBar();
  if (MenuSettings) {
    QMenu* menu = OwnerForm_->findChild<QMenu*>("m_settings");
    const bool created = !menu;
    if (created) {
      menu = new QMenu(QStringLiteral("m_settings"), OwnerForm_);
      menu->setObjectName("m_settings");
      menu->menuAction()->setObjectName("m_settings");
      menu->menuAction()->setData(0);
    }
    if (menu->actions().isEmpty()) {
      // An item first shows its object name as its text; SetLanguage, which Init calls after the
      // menus are built, finds it by that name and puts the caption there. ATag is the page to
      // open: custom tabs use their index from 0, the built-in pages use the 7000 numbers.
      const auto item = [&](const std::string& AName, int32_t ATag) {
        QAction* a = menu->addAction(QString::fromStdString(AName));
        a->setObjectName(QString::fromStdString(AName));
        a->setData(ATag);
        QObject::connect(a, &QAction::triggered, [this, ATag] {
          if (ShowSettingsPage) ShowSettingsPage(ATag);
        });
      };
      const auto divider = [&](const std::string& AName) {
        QAction* a = menu->addSeparator();
        a->setObjectName(QString::fromStdString(AName));
        a->setData(0);
      };
      // Counts the entries since the last of the three group dividers, so that none is added where
      // nothing stands before it. With the code page and language tabs alone, the code page item
      // makes it 1, divider1 sets it back to 0, divider2 is therefore skipped, and the language
      // item follows.
      int c = 0;
      for (int32_t n = 0; n < Settings_->GetCustomTabCount(); ++n) {
        item("m_settings_tab" + std::to_string(n), n);
        ++c;
        if (Settings_->GetCustomTabDivider(n)) {
          divider("m_settings_tab" + std::to_string(n) + "_divider");
          ++c;
        }
      }
      if (SettingsTabCodePage_) item("m_settings_codepage", 7000), ++c;
      if (c > 0 && SettingsTabLanguage_) divider("m_settings_divider1"), c = 0;
      if (SettingsTabFileAssociations || SettingsTabAutoStart || SettingsTabContextMenu || SettingsTabProgramShortCut) {
        item("m_settings_systemintegeration", 7003), ++c;
        // A second item for the same page 7003; its name decides whether the caption speaks of
        // file associations alone or of folders too.
        if (SettingsTabFileAssociations)
          item(SettingsTabContextMenu ? "m_settings_filefolderassociations" : "m_settings_fileassociations", 7003);
      }
      if (c > 0 && SettingsTabLanguage_) divider("m_settings_divider2"), c = 0;
      if (SettingsTabLanguage_) item("m_settings_language", 7001), ++c;
      if (c > 0 && (SettingsTabSaveSettings_ || MenuSettingsShowReset)) divider("m_settings_divider3"), c = 0;
      if (SettingsTabSaveSettings_) item("m_settings_save", 7002);
      if (MenuSettingsShowReset) {
        QAction* a = menu->addAction(QStringLiteral("m_settings_reset"));
        a->setObjectName("m_settings_reset");
        a->setData(0);
        QObject::connect(a, &QAction::triggered, [this] {
          if (ResetSettings) ResetSettings();
        });
      }
    }
    if (created) bar->addMenu(menu);
  }
  // Looks for any object of that name, so a form that brings its own info menu keeps it and a
  // repeated call adds none.
  if (MenuInfo && !OwnerForm_->findChild<QObject*>("m_info")) {
    auto* info = new QMenu(QStringLiteral("m_info"), OwnerForm_);
    info->setObjectName("m_info");
    info->menuAction()->setObjectName("m_info");
    info->menuAction()->setData(0);
    for (int32_t n = 0; n <= 5; ++n) {
      const QString name = "m_info" + QString::number(n);
      QAction* a = info->addAction(name);
      a->setObjectName(name);
      a->setData(5000 + n);
      if (n == 0) a->setShortcut(Qt::Key_F1);
      QObject::connect(a, &QAction::triggered, [this, n] { InfoDialog_->ShowInfoWindow(5000 + n); });
    }
    bar->addMenu(info);
  }
}

// Rebuilds the profile entries from scratch at the end of the settings menu. A change of profiles
// reported before the menu exists ends at the check below; nothing is lost, as Init calls this
// again once the menu is built.
void TVRNProgObj::BuildProfileMenu() {
  if (!OwnerForm_) return;
  QMenu* menu = OwnerForm_->findChild<QMenu*>("m_settings");
  if (!menu) return;
  // This list is a copy, so removing actions while walking it does not disturb the loop. The name
  // prefix also matches the divider. Each removed item loses its name at once, because it lives on
  // until the event loop deletes it and must not be found by name meanwhile.
  const QList<QAction*> actions = menu->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    QAction* a = *it;
    if (!a->objectName().startsWith("m_settings_profiles_")) continue;
    // A click on a profile item may be what rebuilds the menu: free it later.
    a->setObjectName(QString());
    menu->removeAction(a);
    a->deleteLater();
  }
  const TStrArray names = ProfileNames ? ProfileNames() : TStrArray{};
  if (names.empty()) return;
  QAction* divider = menu->addSeparator();
  divider->setObjectName("m_settings_profiles_divider");
  divider->setData(0);
  for (size_t n = 0; n < names.size(); ++n) {
    // Qt reads a single "&" in a menu text as the accelerator mark, so it is doubled for display:
    // a profile "R&D" is set as "R&&D" and shows as "R&D". The unaltered name goes into the item's
    // data below, and loading uses that.
    QAction* a = menu->addAction(QString::fromStdString(ReplaceAll(names[n], "&", "&&")));
    a->setObjectName("m_settings_profiles_" + QString::number(n));
    a->setData(QByteArray::fromStdString(names[n]));
    QObject::connect(a, &QAction::triggered, [this, a] {
      if (LoadProfile) LoadProfile(a->data().toByteArray().toStdString());
    });
  }
}

// Maximises unless the window leaves more than 50 pixels of the primary screen free in both
// directions. On a screen 1080 high, a window of 1029 is left alone and one of 1030 is maximised.
void TVRNProgObj::AutoMaximize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!OwnerForm_ || !screen) return;
  const QSize s = screen->size(), f = OwnerForm_->size();
  if (!(f.height() + 50 < s.height() && f.width() + 50 < s.width()))
    OwnerForm_->setWindowState(OwnerForm_->windowState() | Qt::WindowMaximized);
}

namespace {

constexpr const char* kWindowSizeSection = "windowsize";

}  // namespace

// Stores the frame's position with the size of the area inside the frame, matching the move and
// resize calls in LoadWindowSize. The settings object and then the program add their own values
// after these.
void TVRNProgObj::SaveWindowSize(TConfigSaver& ASettings) {
  if (!OwnerForm_) return;
  const bool maximized = OwnerForm_->isMaximized();
  QRect r(OwnerForm_->pos(), OwnerForm_->size());
  // A maximised window is stored with the place it returns to; its
  // position moved by the frame, as "top" and "left" are the frame's.
  if (maximized && OwnerForm_->normalGeometry().isValid()) {
    r = OwnerForm_->normalGeometry();
    // The normal geometry excludes the frame, so the frame's offset is taken off. With the inner
    // area at (0, 23), the frame at (0, 0) and a normal position of (100, 130), the stored corner
    // is (100, 107); without this the window would creep down at each save and load.
    r.moveTopLeft(r.topLeft() - (OwnerForm_->geometry().topLeft() - OwnerForm_->pos()));
  }
  ASettings.WriteBool(kWindowSizeSection, "maximized", maximized);
  ASettings.WriteInteger(kWindowSizeSection, "top", r.top());
  ASettings.WriteInteger(kWindowSizeSection, "left", r.left());
  ASettings.WriteInteger(kWindowSizeSection, "width", r.width());
  ASettings.WriteInteger(kWindowSizeSection, "height", r.height());
  Settings_->SaveWindowValues(ASettings);
  if (OnWindowSizeSave) OnWindowSizeSave(this, kWindowSizeSection, ASettings);
}

void TVRNProgObj::LoadWindowSize(TConfigSaver& ASettings) {
  if (!OwnerForm_ || !SettingsSaveWindowSize_) return;
  TWindowSizeKeys keys;
  keys.Maximized = ASettings.ReadBool(kWindowSizeSection, "maximized", false);
  // The four numbers are read as text, so that one which is no whole number is dropped for its key
  // alone instead of becoming some default coordinate.
  ASettings.TryReadString(kWindowSizeSection, "top", keys.Top);
  ASettings.TryReadString(kWindowSizeSection, "left", keys.Left);
  ASettings.TryReadString(kWindowSizeSection, "width", keys.Width);
  ASettings.TryReadString(kWindowSizeSection, "height", keys.Height);
  const TWindowPlacement p =
      WindowPlacementFromKeys(keys, Screens ? Screens() : std::vector<QRect>{}, OwnerForm_->minimumSize());
  if (p.Maximized) {
    OwnerForm_->setWindowState(OwnerForm_->windowState() | Qt::WindowMaximized);
  } else {
    if (p.Top || p.Left) {
      // move takes both coordinates, so the one that was not loaded is filled with the present
      // one. The two flags below are noted per axis and stay set, which tells
      // CentreWindowWhereNotLoaded what to leave alone.
      const QPoint at(p.Left.value_or(OwnerForm_->x()), p.Top.value_or(OwnerForm_->y()));
      OwnerForm_->move(at);
      TopLoaded_ = TopLoaded_ || p.Top.has_value();
      LeftLoaded_ = LeftLoaded_ || p.Left.has_value();
    }
    if (p.Width || p.Height)
      OwnerForm_->resize(p.Width.value_or(OwnerForm_->width()), p.Height.value_or(OwnerForm_->height()));
  }
  Settings_->LoadWindowValues(ASettings);
  if (OnWindowSizeLoad) OnWindowSizeLoad(this, kWindowSizeSection, ASettings);
}

// Each axis is treated alone, so a loaded "left" survives while the height is centred. The
// window's centre is relative to its own corner, so the difference is the new corner: for a free
// area of 1920 by 1040 at the origin and a window of 800 by 600, (959, 519) less (399, 299) gives
// (560, 220).
void TVRNProgObj::CentreWindowWhereNotLoaded() {
  if (!OwnerForm_ || (TopLoaded_ && LeftLoaded_)) return;
  const QScreen* screen = OwnerForm_->screen();
  if (!screen) return;
  const QPoint centred = screen->availableGeometry().center() - OwnerForm_->rect().center();
  OwnerForm_->move(LeftLoaded_ ? OwnerForm_->x() : centred.x(), TopLoaded_ ? OwnerForm_->y() : centred.y());
}

// The created flag is set at the very end, so a call that finds no tray, or gets no icon, changes
// nothing and a later one may try again. While Tray_ is null, closing and minimising behave as in
// a program without a tray.
void TVRNProgObj::CreateTrayIcon() {
  if (TrayIconCreated_ || !TrayAvailable() || !TrayIcons.Make) return;
  Tray_ = TrayIcons.Make();
  if (!Tray_) return;
  Tray_->OnRestore = [this] { TrayRestore(); };
  Tray_->OnExit = [this] {
    if (!OwnerForm_) return;
    RealClose_ = true;
    OwnerForm_->close();
  };
  Tray_->SetVisible(TrayIconAlwaysVisible || (EnableParameterTray_ && ParamExistsIn(Parameters, "-tray")));
  if (TrayMinimizeToTrayIcon && FormEvents_) FormEvents_->OnWindowStateChange = [this] { WindowStateChanged(); };
  // A window hidden in the tray must not end the program when some other
  // window (a message) closes last.
  QApplication::setQuitOnLastWindowClosed(false);
  TrayIconCreated_ = true;
}

// Callers must have checked the form for null. The minimised state is cleared before show, or the
// window would come back minimised.
void TVRNProgObj::RestoreHiddenForm() {
  // Only the minimised state is cleared: a maximised window comes back maximised.
  OwnerForm_->setWindowState(OwnerForm_->windowState() & ~Qt::WindowMinimized);
  OwnerForm_->show();
  OwnerForm_->activateWindow();
}

void TVRNProgObj::TrayRestore() {
  if (!OwnerForm_ || !Tray_) return;
  RestoreHiddenForm();
  OwnerForm_->setFocus();
  if (!TrayIconAlwaysVisible) Tray_->SetVisible(false);
}

// Runs on changes of the window state when minimising to the tray is enabled. The icon appears
// before the window is hidden, so that there is a way back to it.
void TVRNProgObj::WindowStateChanged() {
  if (!Tray_ || !OwnerForm_ || !OwnerForm_->isMinimized()) return;
  Tray_->SetVisible(true);
  OwnerForm_->hide();
}

// False comes back in one case: batch mode with a settings file that could not be read. Each such
// file is then reported, the exit status becomes 2, and Init skips the conversion, which would
// otherwise run with settings the user did not choose.
bool TVRNProgObj::LoadStartSettings() {
  // Classified as the command line is (absolute paths), loaded only here.
  const TCommandLine cl = ParseCommandLine(Parameters, ProgFileExtSettings_, BatchParameters_, BatchMode);
  std::vector<TUnreadableSettingsFile> unreadable;
  Settings_->LoadStartSettings(cl.SettingsFiles, &unreadable);
  // The window starts without them, as without any settings file.
  if (!BatchMode || unreadable.empty()) return true;
  std::ostream& err = ErrorStream ? *ErrorStream : std::cerr;
  for (const auto& f : unreadable)
    err << "vantrel: cannot read settings file: "
        << EscapedForLine(f.Reason.empty() ? f.Path : f.Path + ": " + f.Reason) << "\n";
  BatchExitStatus = 2;
  return false;
}

// An empty or unset "lang" value lets the system's language decide. The code page and number
// formats are applied on the first call alone, so a later change of the interface language does
// not alter how texts and numbers are read.
void TVRNProgObj::ChooseStartLanguage() {
  std::string value;
  ReadConfigValue(ProgName_, "lang.cfg", "lang", value, true);
  const TLanguageID id = ChooseLanguageFromCodes(value, SystemLanguageName, SystemLanguageFallback, Languages_);
  if (!StartFormatsApplied_) {
    // Process-wide tables that reader threads read: set once, before any starts.
    StartFormatsApplied_ = true;
    // As Windows: from the system's locale; the interface language only
    // where the locale names none.
    SetAnsiCodePage(AnsiCodePageForLocale(SystemLocaleName(), LanguageIDToISOCode(id, false)));
    const QLocale locale = QLocale::system();
    TFormatSettings fs;
    fs.DecimalSeparator = SingleByte(locale.decimalPoint(), '.');
    fs.ThousandSeparator = SingleByte(locale.groupSeparator(), ',');
    SetFormatSettings(fs);
  }
  SetLanguage(id);
}

// Init reaches this twice: first through ChooseStartLanguage, when the menus built here do not
// exist yet, and again at its end to caption them. Without a form it stops after the settings, the
// info data and the title.
void TVRNProgObj::SetLanguage(TLanguageID ALanguage) {
  Language_ = ALanguage;
  Settings_->SetLanguage(ALanguage);
  Settings_->SetLanguageOfSavedControls(ALanguage);
  Info.Language = ALanguage;
  InfoDialog_->SetLanguage(ALanguage);
  if (!ProgNameDE.empty()) SetTitle();
  if (!OwnerForm_) return;
  // Qt's own texts (file dialogs, the edit menu of text fields) follow; a
  // batch run shows none.
  if (!BatchMode) LoadQtTranslation(ALanguage);
  const Qt::LayoutDirection direction = IsRightToLeftLanguage(ALanguage) ? Qt::RightToLeft : Qt::LeftToRight;
  // Menus, pop-ups and message boxes are windows of their own and do not
  // inherit the form's direction; they follow the application's, also
  // those made later. A menu given the direction by itself draws its items
  // half mirrored in the platform style.
  QGuiApplication::setLayoutDirection(direction);
  OwnerForm_->setLayoutDirection(direction);
  for (const auto& c : kMenuCaptions) {
    // Builds the caption from up to three parts: the code page item joins texts 195 and 502 with a
    // blank, and the save item is text 704 followed by "...".
    std::string text = SprResText(c.Text);
    if (c.Second >= 0) text += " " + SprResText(c.Second);
    text += c.Suffix;
    // The info menu's "&" is an ampersand, not an accelerator mark.
    if (std::string(c.Name) == "m_info") text = ReplaceAll(text, "&", "&&");
    SetMenuCaption(OwnerForm_, c.Name, text);
  }
  for (int32_t n = 0; n < Settings_->GetCustomTabCount(); ++n) {
    std::string caption;
    Settings_->GetCustomTabCaption(n, caption);
    SetMenuCaption(OwnerForm_, "m_settings_tab" + std::to_string(n), caption);
  }
  if (Tray_) Tray_->SetTexts(ProgTitle(), SprResText(189), SprResText(191));
}

// Must run once. False means the caller should not go on to the window: either another instance
// has taken the start, or this was a batch start, finished or refused.
bool TVRNProgObj::Init() {
  // 1. Batch mode.
  BatchMode = EnableBatchProcessor && IsBatchCommandLine(Parameters);
  Settings_->BatchMode = BatchMode;
  Settings_->BatchLoadStartSettingsInBatchMode = BatchLoadStartSettingsInBatchMode;
  // 2. The form's show and close handlers run through the program's hooks.
  if (FormEvents_) {
    // The form's handlers are copied before they are replaced, since the hooks call the copies. A
    // second Init would save the hooks as the form's handlers, and they would then call themselves
    // without end.
    SavedFormEvents_ = *FormEvents_;
    FormEvents_->OnShow = [this] { ShowHook(); };
    FormEvents_->OnCloseQuery = [this] { return CloseHook(); };
  }
  // 3. Single-instance mode; a batch start always runs by itself.
  if (!AllowMultipleInstances_ && !BatchMode && !StartSingleInstance()) return false;
  // 4. - 5.
  ChooseStartLanguage();
  SetTitle();
  // 6.
  if (ShowWarningIfAppIsNotExtracted && !BatchMode && IsZipArchiveFolder(AppDir) && ShowWarning)
    ShowWarning(SprResText(3), SprResText(752));
  // 7. - 8.
  const bool hide = (EnableParameterHide && ParamExistsIn(Parameters, "-hide")) ||
                    (EnableParameterTray_ && ParamExistsIn(Parameters, "-tray") && TrayAvailable()) || BatchMode;
  // In batch mode, or with the hide or tray parameter, neither the window nor the splash screen
  // appears. The tray parameter counts only where a tray is available; otherwise the program would
  // run with nothing to reach it by.
  if (hide) {
    ShowMainWindow = false;
    SplashScreenAutoShow = false;
  }
  if (SplashScreenAutoShow) ShowSplash();
  // 9.
  Settings_->SetLanguage(Language_);
  // Several of these have setters that pass them on already, but defaults and plain public fields
  // do not go through one. Copying all of them here, before the settings are loaded, brings the
  // settings object up to date.
  Settings_->Languages = Languages_;
  Settings_->TabCodePage = SettingsTabCodePage_;
  Settings_->TabLanguage = SettingsTabLanguage_;
  Settings_->TabSaveSettings = SettingsTabSaveSettings_;
  Settings_->TabFileAssociations = SettingsTabFileAssociations;
  Settings_->TabContextMenu = SettingsTabContextMenu;
  Settings_->TabProgramShortCut = SettingsTabProgramShortCut;
  Settings_->TabAutoStart = SettingsTabAutoStart;
  Settings_->ProgName = ProgName_;
  Settings_->ProgNameDE = ProgNameDE;
  Settings_->ProgID = ProgID;
  Settings_->ProgVersionAsYYMMDD = ProgVersionAsYYMMDD();
  Settings_->SetProgFileExtSettings(ProgFileExtSettings_);
  Settings_->CodePage = CodePage_;
  Settings_->CodePageWriteBOM = CodePageWriteBOM_;
  Settings_->EnableParameterTray = EnableParameterTray_;
  Settings_->EnableBatchProcessor = EnableBatchProcessor;
  Settings_->FileExtensionSettings = FileExtensionSettings;
  Settings_->SetFileExtensions(FileExtensions_);
  Settings_->ColorLinks = ColorLinks;
  // The options panels' help links point into the program's help pages.
  Settings_->SetContainerLinkTexts(Settings_->ProgURLRef, std::string(kProgramHelpHost));
  // 10. The start settings, then the panels build their controls from the
  // values they hold.
  Settings_->AppDir = AppDir;
  // In normal mode this is true even if a file could not be read, so files named on the command
  // line are still opened. The result holds back the parameters in batch mode alone.
  const bool settingsRead = LoadStartSettings();
  Settings_->BuildSavedContainers();
  // 11.
  Info.Language = Language_;
  Info.ProgCompilationYear = ProgCompilationYear();
  Info.ProgYear = ProgYear;
  Info.ProgID = ProgID;
  Info.ProgVersion = ProgVersion();
  Info.ProgVersionAsYYMMDD = ProgVersionAsYYMMDD();
  Info.ColorLinks = ColorLinks;
  InfoDialog_->SetLanguage(Language_);
  InfoDialog_->ProgCompilationYear = Info.ProgCompilationYear;
  InfoDialog_->ProgYear = ProgYear;
  InfoDialog_->ProgID = ProgID;
  InfoDialog_->ProgVersion = Info.ProgVersion;
  InfoDialog_->ProgVersionAsYYMMDD = Info.ProgVersionAsYYMMDD;
  InfoDialog_->ColorLinks = ColorLinks;
  InfoDialog_->HelpTexts = Info.HelpTexts;
  InfoDialog_->InfoThanks = Info.InfoThanks;
  // 12. - 13.
  if (!Parameters.empty() && settingsRead) ProcessParameters(BatchMode, Parameters);
  // The batch work is complete by now, as ProcessParameters returns after the run. The menus and
  // the tray icon are left out.
  if (BatchMode) return false;
  // 14.
  BuildSettingsMenu();
  BuildProfileMenu();
  if (TrayMinimizeToTrayIcon || TrayCloseToTrayIcon || EnableParameterTray_ || TrayIconAlwaysVisible) {
    CreateTrayIcon();
  }
  if (EnableAutoMaximizeIfProgIsTooBigForScreen) AutoMaximize();
  // Repeated because the menus and the tray icon have been made since the first call and still
  // lack their texts.
  SetLanguage(Language_);
  return true;
}

// Returns false when this start is to end because another instance was found. That is decided
// before the two callbacks are attached, so they are set only in the instance that stays.
bool TVRNProgObj::StartSingleInstance() {
  // A restart waits for the ending instance to let go of its lock.
  if (ParamExistsIn(Parameters, "-wait750")) std::this_thread::sleep_for(std::chrono::milliseconds(750));
  Instance_ = std::make_unique<TInstanceManager>(ProgID, OwnerForm_, InstanceRuntimeFolder);
  Instance_->SendParamsToFistInstanceAutomatically = true;
  Instance_->SetFirstInstanceToForeground = false;
  Instance_->EnableNewInstanceNotifyProc = true;
  Instance_->DisableNewInstanceNotifyProcForBatchVersion = true;
  if (Instance_->CheckOtherInstance(Parameters)) {
    InstanceWillBeClosed = true;
    ShowMainWindow = false;
    return false;
  }
  Instance_->OnNewInstanceNotification = [this] { NewInstanceNotification(); };
  // A batch request from another start is passed on as such only if this program has batch
  // processing enabled; otherwise its parameters arrive as an ordinary start's.
  Instance_->OnNewInstanceParams = [this](const TStrArray& AParams, bool ABatchProcess) {
    if (OnNewInstance) OnNewInstance(this, AParams, ABatchProcess && EnableBatchProcessor);
  };
  return true;
}

// A visible window is brought to the front; one hidden in the tray has to be shown again first,
// with its minimised state cleared.
void TVRNProgObj::NewInstanceNotification() {
  if (!OwnerForm_ || BatchMode) return;
  if (OwnerForm_->isVisible()) {
    TInstanceManager::BringWindowToFront(OwnerForm_);
  } else {
    RestoreHiddenForm();
  }
  OwnerForm_->setFocus();
}

// In normal mode this passes the named files and folders to the form, and with none named it
// raises no event. In batch mode it sets up the list and the storage, runs the conversion and
// leaves the outcome in BatchExitStatus: 2 for a faulty command line, 1 for an exception,
// otherwise the run's own status.
void TVRNProgObj::ProcessParameters(bool ABatchMode, const TStrArray& AParams) {
  const TCommandLine cl = ParseCommandLine(AParams, ProgFileExtSettings_, BatchParameters_, ABatchMode);
  // Settings files named on the command line were loaded at start-up; they
  // are never files to convert.
  if (!ABatchMode) {
    // A named FIFO, socket or device, and a path the system would not let
    // the program look at, go to the adding too, which says why each is
    // not listed, as it does for one dropped.
    TStrArray files = cl.Files;
    files.insert(files.end(), cl.NonFiles.begin(), cl.NonFiles.end());
    files.insert(files.end(), cl.Unreached.begin(), cl.Unreached.end());
    if ((!files.empty() || !cl.Folders.empty()) && OnOpenFiles) OnOpenFiles(this, files, cl.Folders);
    return;
  }
  std::ostream& err = ErrorStream ? *ErrorStream : std::cerr;
  if (!cl.Error.empty()) {
    err << "vantrel: " << EscapedForLine(cl.Error) << "\n";
    BatchExitStatus = 2;
    return;
  }
  // A copy, because the parsed command line is const while the batch handler takes the values by a
  // reference it may change.
  TKeyValueArrayObj keyValues = cl.KeyValues;
  try {
    // The list and the storage are set up before the handler runs, because the conversion works
    // from them. An exception thrown while doing so ends in the same handlers below as one from
    // the run itself.
    if (FileList_) ConfigureBatchList(cl, *FileList_->Model());
    if (Storage_) ConfigureBatchStorage(keyValues, *Storage_);
    // A named FIFO, socket or device is a failure, reported before the run.
    const int nonFiles = BatchNonFileStatus(cl, FileList_ ? FileList_->Model() : nullptr, err);
    BatchExitStatus = OnBatchProcess ? OnBatchProcess(this, cl.Files, cl.Folders, cl.Others, keyValues) : 0;
    // The higher status wins, so a run that ends with 0 does not hide a named path that was no
    // file: 0 from the run and 1 from the check give 1.
    BatchExitStatus = std::max(BatchExitStatus, nonFiles);
  } catch (const std::exception& e) {
    err << "vantrel: batch run failed: " << FileErrorReason(e) << "\n";
    BatchExitStatus = 1;
  } catch (...) {
    err << "vantrel: batch run failed\n";
    BatchExitStatus = 1;
  }
}
