/*
 * Sets up the settings store, takes in the tabs, controls and saved components that the program
 * registers, and walks those records to build, translate or reset what stands behind them. Records
 * are addressed by their index in a vector, so the adders return that index and the accessors
 * check it before use. The saved components are held as bare object pointers plus a kind; each
 * walk picks the class by kind and confirms it with a dynamic_cast, so a record whose object does
 * not match is passed over. The dialog is built on first demand, and changes made here are pushed
 * into it only while it exists.
 */
#include "shell/settings/KOBSettingsObject.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QWidget>

#include "components/common/SprConstsQt.h"
#include "components/dialogs/KOBInputDialogs.h"
#include "components/files/KOBFileDialogs.h"
#include "shell/KOBSystemIntegrationDialogsSpr.h"
#include "shell/settings/KOBSettingsObjectWindow.h"
#include "components/controls/TextComboBox.h"
#include "components/panels/CollapsiblePanel.h"
#include "components/panels/CollapsibleSplitterPanel.h"
#include "components/lists/VirtualListView.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListView.h"
#include "components/settings/SettingsContainerSpr.h"
#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListViewSpr.h"
#include "texts/SprResGlobal.h"

// The default questions and messages are installed as function members so that they can be
// replaced. Those that capture this read Dialog_, the extension and the language when called, not
// now, so they follow later changes.
TSettingsObj::TSettingsObj() : AppDir(GetAppDir()) {
  ShowMessage = [this](int32_t ACaption, int32_t AText, bool AError, const std::string& AReason) {
    ShowMessageBox(AError ? TMessageKind::Error : TMessageKind::Information, SprResText(ACaption),
                   AReason.empty() ? SprResText(AText) : SprResText(AText) + "\r\n" + AReason, Dialog_);
  };
  AskProfileName = [] {
    std::string answer;
    ShowInputEditDialog(SprResText(714), SprResText(715), SprResText(169), SprResText(165), "", false, answer);
    // An input confirmed while empty counts as cancelled, because an empty profile name is of no
    // use to the caller.
    return answer.empty() ? kInputCancelled : answer;
  };
  PickProfile = [](const TStrArray& ANames) {
    std::string answer;
    ShowInputListDialog(SprResText(716), SprResText(717), SprResText(188), SprResText(165), "", ANames, answer);
    return answer;
  };
  AskSettingsFile = [this](bool ASave) {
    const QString filter = QString::fromStdString(ProgName + " " + SprResText(11) + " (*." + ProgFileExtSettings_ + ")");
    // One dialog class serves both directions; the accept mode and file mode set below turn it
    // into an open dialog that takes only existing files when ASave is false.
    TSaveFileDialog dialog(Dialog_, QString::fromStdString(SprResText(ASave ? 498 : 499)), QString(), filter);
    dialog.setAcceptMode(ASave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(ASave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt appends this suffix to a typed name that has none, so the extension must be stored
    // without a leading dot.
    dialog.setDefaultSuffix(QString::fromStdString(ProgFileExtSettings_));
    if (ASave) dialog.selectFile(QString::fromStdString(SprResText(11)));
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().first().toStdString();
  };
  ShowFileAssociations = [this] {
    TExtensionList list;
    if (FileExtensionSettings) list.push_back({ProgFileExtSettings_, SprResText(11)});
    // Each line has the form "extension|description": "abc|Some text" gives the pair "abc" and
    // "Some text". Only the first bar splits, so a description may contain further bars; a line
    // without one is skipped.
    for (const auto& line : FileExtensions_) {
      const size_t bar = line.find('|');
      if (bar == std::string::npos) continue;
      list.push_back({TrimSides(line.substr(0, bar), true, true), TrimSides(line.substr(bar + 1), true, true)});
    }
    // The parent is the window that owns the settings dialog, not the dialog itself, and null when
    // no dialog is open.
    ShowFileAssociationsDialog(ProgName, QCoreApplication::applicationFilePath().toStdString(), list,
                               Dialog_ ? Dialog_->parentWidget() : nullptr, Language_);
  };
  AskText = [](int32_t ACaption, int32_t APrompt, const std::string& AValue) {
    std::string answer;
    // A prompt id below 1 means no prompt, so no text is looked up for it. Unlike in
    // AskProfileName, an empty answer is passed on as it is, since clearing the text is a valid
    // edit.
    ShowInputMemoDialog(SprResText(ACaption), APrompt < 1 ? std::string() : SprResText(APrompt), SprResText(157),
                        SprResText(165), AValue, answer);
    return answer;
  };
  ShowNote = [](const std::string& AText) { ShowString(AText); };
  ShowAutostart = [this] {
    ShowAutostartDialog(ProgName, QCoreApplication::applicationFilePath().toStdString(), EnableParameterTray ? 7 : 3,
                        EnableBatchProcessor, Dialog_ ? Dialog_->parentWidget() : nullptr, Language_);
  };
}

// AParent counts only when the dialog is built; a dialog that still exists is reused with its
// first parent, turned to the page of ATabID and given its texts again.
void TSettingsObj::ShowSettingsDialog(int32_t ATabID, QWidget* AParent) {
  if (!Dialog_) Dialog_ = new TSOWindow(this, AParent);
  auto* dialog = static_cast<TSOWindow*>(Dialog_.data());
  dialog->show();
  dialog->ShowPage(ATabID);
  dialog->Retext();
}

// The unchecked cast holds because ShowSettingsDialog stores a TSOWindow in Dialog_. Gives null
// while no dialog exists, so callers test the result.
TSOWindow* TSettingsObj::Dialog() const { return static_cast<TSOWindow*>(Dialog_.data()); }
// Dialog_ is a QPointer: if the parent window has already destroyed the dialog, it is null and the
// delete does nothing.
TSettingsObj::~TSettingsObj() {
  // The dialog belongs to the main window but points back here.
  delete Dialog_.data();
}

// The value comes without a dot: "qvs" gives the start file "start.qvs". Both fields must change
// together, so set the extension only through here.
void TSettingsObj::SetProgFileExtSettings(const std::string& AValue) {
  ProgFileExtSettings_ = AValue;
  StartFileName_ = "start." + AValue;
}

// The texts are loaded before the dialog is retexted, otherwise it would show the former language.
// Choosing the current language skips the load but still retexts. Registered components are not
// reached from here; SetLanguageOfSavedControls does that.
void TSettingsObj::SetLanguage(TLanguageID ALanguage) {
  if (ALanguage != Language_) SprResLoadLanguage(ALanguage);
  Language_ = ALanguage;
  if (auto* dialog = Dialog()) dialog->Retext();
}

// The field is set before the event fires, so the handler already reads the new value. Setting an
// equal value returns early, which also ends a handler that sets the same switch again.
void TSettingsObj::SetSwitch(bool& AField, bool AValue) {
  if (AField == AValue) return;
  AField = AValue;
  if (OnSaveSettingsChange) OnSaveSettingsChange(this);
}

void TSettingsObj::SetSaveToAppDir(bool AValue) { SetSwitch(SaveToAppDir_, AValue); }
void TSettingsObj::SetSaveWindowSize(bool AValue) { SetSwitch(SaveWindowSize_, AValue); }
void TSettingsObj::SetAutoSaveOnExit(bool AValue) { SetSwitch(AutoSaveOnExit_, AValue); }

int32_t TSettingsObj::AddSettingsTab(uint16_t ATextID, const std::string& AName) {
  // ATextID serves as both the tab text and the menu text.
  Tabs_.push_back({ATextID, ATextID, false, AName});
  // This index is what the adders of controls expect as ATabIndex.
  return static_cast<int32_t>(Tabs_.size()) - 1;
}

// Both errors are thrown before anything is changed. With 3 slots, id -1 takes slot 3; id 10 grows
// the list to 11 and leaves slots 3 to 9 free, to be claimed later by explicit id. The next -1
// then gives 11, as gaps are not searched.
int32_t TSettingsObj::AddSettingsControl(int32_t ATabIndex, int32_t ACaptionTextID, bool ASaved,
                                         const std::string& AINIKey, int32_t ADefaultInt,
                                         const std::string& ADefaultValue, int32_t AControlID, bool ABeside,
                                         int32_t AIndent, int32_t AWidth) {
  const int32_t length = static_cast<int32_t>(Controls_.size());
  int32_t id = AControlID;
  if (id == -1) {
    id = length;
  } else if (id < 0) {
    // Only -1 means "the next one"; any other negative id is no slot.
    throw ESettingsObjError("SO-CONTROL-ID " + std::to_string(id) + " INVALID - LEN=" + std::to_string(length) +
                            " - INIKEY=" + AINIKey);
  } else if (id < length && Controls_[static_cast<size_t>(id)].InUse) {
    throw ESettingsObjError("SO-CONTROL-ID " + std::to_string(id) + " ALREADY IN USE - LEN=" +
                            std::to_string(length) + " - INIKEY=" + AINIKey);
  }
  // Growing may move the records, so pointers obtained from Control() earlier must not be used
  // afterwards, and the reference below is taken only after this step.
  if (id >= length) Controls_.resize(static_cast<size_t>(id) + 1);
  TSettingsObjControl& c = Controls_[static_cast<size_t>(id)];
  // The type survives the clearing of the slot, so a type set through Control() on a free slot
  // stays in force.
  const TSettingsObjControlType keptType = c.ControlType;
  c = TSettingsObjControl{};
  c.ControlType = keptType;
  c.InUse = true;
  // The tab index is stored unchecked; besides the index of a custom tab it may be
  // kSettingsObjStorageTab.
  c.TabIndex = ATabIndex;
  c.ControlID = id;
  c.Saved = ASaved;
  c.CaptionTextID = ACaptionTextID;
  c.Indent = AIndent;
  c.Width = AWidth;
  c.INIKey = AINIKey;
  // Value and default start equal, in number and in text, so the control holds its default until
  // something sets it.
  c.ValueInt = c.DefaultInt = ADefaultInt;
  c.Value = c.DefaultValue = ADefaultValue;
  c.Beside = ABeside;
  return id;
}

int32_t TSettingsObj::AddSettingsLabel(int32_t ATabIndex, uint16_t ACaptionTextID, bool AIsHeader, bool ABeside,
                                       int32_t AIndent, int32_t AWidth, int32_t AControlID) {
  const int32_t id = AddSettingsControl(ATabIndex, ACaptionTextID, false, "", 0, "", AControlID, ABeside, AIndent, AWidth);
  // The type is set after adding, because AddSettingsControl keeps whatever type the slot had.
  Controls_[static_cast<size_t>(id)].ControlType = AIsHeader ? ctHeader : ctLabel;
  return id;
}

int32_t TSettingsObj::AddSettingsObjectButton(int32_t ATabIndex, uint16_t ACaptionTextID, QObject* AObject,
                                              int32_t AControlID, bool ABeside, int32_t AIndent) {
  const int32_t id = AddSettingsControl(ATabIndex, ACaptionTextID, false, "", 0, "", AControlID, ABeside, AIndent, 0);
  TSettingsObjControl& c = Controls_[static_cast<size_t>(id)];
  c.ControlType = ctObjectButton;
  // Only the pointer is kept; the object must live as long as the button can be used.
  c.LinkedObject = AObject;
  return id;
}

bool TSettingsObj::GetCustomTabDivider(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < CustomTabCount() && Tabs_[static_cast<size_t>(AIndex)].MenuDivider;
}

void TSettingsObj::GetCustomTabCaption(int32_t AIndex, std::string& ACaption) const {
  if (AIndex < 0 || AIndex >= CustomTabCount()) return;
  // The text is looked up on each call, so the caption follows a language switch.
  ACaption = SprResText(Tabs_[static_cast<size_t>(AIndex)].MenuTextID);
}

int32_t TSettingsObj::AddSavedControl(QObject* AControl, TSettingsObjSavedKind AKind, const std::string& ASection,
                                      const std::string& AKey, int32_t ADefaultInt, const std::string& ADefaultText) {
  // Both flags start false and are set through SavedControl(). The next registration may move the
  // records, so such a pointer is for immediate use. The component itself must still exist
  // whenever the list is walked.
  Saved_.push_back({AControl, ASection, AKey, ADefaultInt, ADefaultText, AKind, false, false});
  return static_cast<int32_t>(Saved_.size()) - 1;
}

int32_t TSettingsObj::AddSavedSettingsContainer(QObject* AContainer) {
  return AddSavedControl(AContainer, skSettingsContainer, "", "", 0, "");
}

int32_t TSettingsObj::AddSavedFileList(QObject* AList, const std::string& ASection) {
  return AddSavedControl(AList, skFileList, ASection, "", 0, "");
}

int32_t TSettingsObj::AddSavedStorageContainer(QObject* AContainer, const std::string& ASection) {
  return AddSavedControl(AContainer, skStorageContainer, ASection, "", 0, "");
}

int32_t TSettingsObj::AddSavedCollapsiblePanel(QObject* APanel, const std::string& ASection, const std::string& AKey) {
  return AddSavedControl(APanel, skCollapsiblePanel, ASection, AKey, 0, "");
}

void TSettingsObj::BuildSavedContainers() {
  for (const auto& s : Saved_)
    if (s.Kind == skSettingsContainer)
      if (auto* panel = dynamic_cast<TSettingsContainer*>(s.Control)) panel->BuildControls();
}

void TSettingsObj::SetLanguageOfSavedControls(TLanguageID ALanguage) {
  for (const auto& s : Saved_) {
    switch (s.Kind) {
      case skSettingsContainer:
        if (auto* panel = dynamic_cast<TSettingsContainerSpr*>(s.Control)) panel->SetLanguage(ALanguage);
        break;
      case skFileList:
        if (auto* list = dynamic_cast<TFileListViewSpr*>(s.Control)) list->SetLanguage();
        break;
      case skStorageContainer:
        if (auto* storage = dynamic_cast<TSaveSettingsContainerSpr*>(s.Control)) storage->SetLanguage(ALanguage);
        break;
      case skTextComboBox:
        if (auto* box = dynamic_cast<TTextComboBox*>(s.Control)) box->SetLanguage(ALanguage);
        break;
      case skMirrorForLanguage:
        // A mirror record has no effect until WithIDs is set on it, as registering leaves that
        // flag false.
        if (auto* widget = dynamic_cast<QWidget*>(s.Control); widget && s.WithIDs)
          FlipChildrenForLanguage(widget, ALanguage);
        break;
      default:
        break;
    }
  }
}

// Only the panels registered so far receive the texts; one added later needs another call.
void TSettingsObj::SetContainerLinkTexts(const std::string& ALinkBase, const std::string& ALinkSite) {
  for (const auto& s : Saved_)
    if (s.Kind == skSettingsContainer)
      if (auto* panel = dynamic_cast<TSettingsContainer*>(s.Control)) {
        panel->URLAppendix = ALinkBase;
        panel->URLAppendixForURLPart = ALinkSite;
      }
}

void TSettingsObj::ResetTextFileDefaults() {
  // 65001 is the Windows number for UTF-8.
  CodePage = 65001;
  CodePageWriteBOM = false;
}

void TSettingsObj::ResetCustomControl(int32_t AID) {
  if (AID < 0 || static_cast<size_t>(AID) >= Controls_.size()) return;
  TSettingsObjControl& c = Controls_[static_cast<size_t>(AID)];
  c.Value = c.DefaultValue;
  c.ValueInt = c.DefaultInt;
  if (auto* dialog = Dialog()) dialog->RefreshDialogControl(AID, false);
}

// Language, the three storage switches and window positions are left alone. The open dialog is
// refreshed once, after all values are back, and OnResetSettings comes last so that its handler
// finds the defaults in place.
void TSettingsObj::ResetSettings() {
  ResetTextFileDefaults();
  for (auto& c : Controls_) {
    c.Value = c.DefaultValue;
    c.ValueInt = c.DefaultInt;
  }
  for (const auto& s : Saved_) {
    switch (s.Kind) {
      case skSettingsContainer:
        if (auto* panel = dynamic_cast<TSettingsContainer*>(s.Control)) panel->ResetToDefaults();
        break;
      case skFileList:
        if (auto* list = dynamic_cast<TFileListView*>(s.Control)) list->Model()->ResetToDefaults();
        break;
      case skStorageContainer:
        if (auto* storage = dynamic_cast<TSaveSettingsContainer*>(s.Control)) storage->ResetToDefaults();
        break;
      case skCheckBox:
      case skRadioButton:
        // Only a default of exactly 1 checks the button. In an exclusive radio group, Qt unchecks
        // the others when the default one is checked.
        if (auto* b = dynamic_cast<QAbstractButton*>(s.Control)) b->setChecked(s.DefaultInt == 1);
        break;
      case skComboBox:
        // In a combo box that is not editable, Qt keeps the current choice when the default text
        // is not among the items.
        if (auto* box = dynamic_cast<QComboBox*>(s.Control)) box->setCurrentText(QString::fromStdString(s.DefaultText));
        break;
      case skTextComboBox:
        if (auto* box = dynamic_cast<TTextComboBox*>(s.Control)) {
          // The raw text goes in first so that the language is applied to the default and not to
          // the former text.
          box->SetTextRaw(s.DefaultText);
          box->SetLanguage(Language_);
        }
        break;
      case skCollapsiblePanel:
        // The state is fixed at 1; the record's DefaultInt is not read, and
        // AddSavedCollapsiblePanel registers it as 0.
        if (auto* p = dynamic_cast<TCollapsiblePanel*>(s.Control)) p->SetOpenState(1);
        break;
      case skCollapsibleSplitterOpen:
        if (auto* p = dynamic_cast<TCollapsibleSplitterPanel*>(s.Control)) p->SetOpenState(1);
        break;
      case skVirtualListView:
        // The records hold no default rows, so a reset empties the list.
        if (auto* v = dynamic_cast<TVirtualListView*>(s.Control)) v->Model()->Clear();
        break;
      default:
        // Splitter positions stay where the user left them.
        break;
    }
  }
  if (auto* dialog = Dialog()) dialog->RefreshDialogControls();
  if (OnResetSettings) OnResetSettings(this);
}

// The arguments run English, German, French, Spanish; a language other than the three tested ones
// gets the English text.
std::string TSettingsObj::TextForLanguage(const std::string& AEnglish, const std::string& AGerman,
                                          const std::string& AFrench, const std::string& ASpanish) const {
  if (Language_ == kLanguageGerman) return AGerman;
  if (Language_ == kLanguageSpanish) return ASpanish;
  if (Language_ == kLanguageFrench) return AFrench;
  return AEnglish;
}
