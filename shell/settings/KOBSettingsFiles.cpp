// The settings object's files: saving, loading, start settings, automatic
// saving, window values kept until the window shows, and profiles.
#include <QAbstractButton>
#include <QComboBox>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <new>

#include "components/panels/CollapsiblePanel.h"
#include "components/panels/CollapsibleSplitterPanel.h"
#include "components/panels/SplitterPanel.h"
#include "components/controls/TextComboBox.h"
#include "components/lists/VirtualListView.h"
#include "components/settings/SettingsContainer.h"
#include "components/storage/SaveSettingsContainer.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListView.h"
#include "foundation/basic/OneLineText.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "shell/settings/KOBConfig.h"
#include "shell/settings/KOBSettingsObject.h"
#include "shell/settings/KOBSettingsObjectWindow.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprConsts.h"
#include "texts/SprResGlobal.h"

namespace fs = std::filesystem;

namespace {

int32_t WordIndex(const std::string& AText, std::initializer_list<const char*> AWords) {
  int32_t i = 0;
  for (const char* w : AWords) {
    if (AText == w) return i;
    ++i;
  }
  return 0;
}

// "1" true, "0" false, anything else (or a missing key) leaves AValue.
void ReadSwitch(const TConfigSaver& ADoc, const std::string& ASection, const std::string& AKey, bool& AValue) {
  std::string v;
  if (!ADoc.TryReadString(ASection, AKey, v)) return;
  if (v == "1") AValue = true;
  else if (v == "0") AValue = false;
}

bool HasSettingsExt(const std::string& AName, const std::string& AExt) {
  return AName.size() > AExt.size() + 1 &&
         AName.compare(AName.size() - AExt.size() - 1, std::string::npos, "." + AExt) == 0;
}

// The type bits (S_IFMT) of the entry AEntry of a listed folder, at APath:
// the listing's where it tells one, else a look at the name itself (a link
// as the link). 0 where nothing is there any more.
mode_t EntryKind(const std::string& APath, const TFolderEntry& AEntry) {
  switch (AEntry.Type) {
    case DT_REG: return S_IFREG;
    case DT_DIR: return S_IFDIR;
    case DT_LNK: return S_IFLNK;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
    default: break;
  }
  const TLinkRuleLook look = LookUnderLinkRule(APath, false);
  return look.Found() ? look.St.st_mode & S_IFMT : 0;
}

// A regular file named "*.AExt"; a link counts by what it leads to, reached
// under the link rule.
bool IsSettingsFile(const std::string& APath, const TFolderEntry& AEntry, const std::string& AExt) {
  if (!HasSettingsExt(AEntry.Name, AExt)) return false;
  const mode_t kind = EntryKind(APath, AEntry);
  if (kind != S_IFLNK) return kind == S_IFREG;
  const TLinkRuleLook look = LookUnderLinkRule(APath);
  return look.Found() && S_ISREG(look.St.st_mode);
}

// The settings files in AFolder, listed through the folder the link rule
// reached: a folder behind another user's link is neither opened nor
// listed, and gives none.
// ARefused (when given) gets a folder that is there but could not be listed,
// with the link that kept it unlisted or the system's reason; a missing one
// simply holds no profiles.
void CollectProfileFiles(const std::string& AFolder, const std::string& AExt, TStrArray& AFiles,
                         std::vector<TSettingsObj::TFolderNotListed>* ARefused) {
  std::vector<TFolderEntry> entries;
  TSafeWriteReport report;
  if (AFolder.empty()) return;
  if (!ListFolderUnderLinkRule(AFolder, entries, report)) {
    const int error = errno;
    const TRefusedLink link = report.RefusedLink();
    const bool refused = !link.Empty();
    if (ARefused && (refused || (error != ENOENT && error != ENOTDIR))) {
      // Named as the folder itself, without the trailing "/".
      std::string folder = AFolder;
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      ARefused->push_back({folder, link, refused ? std::string() : std::strerror(error != 0 ? error : EIO)});
    }
    return;
  }
  const std::string base = AFolder.back() == '/' ? AFolder : AFolder + "/";
  for (const TFolderEntry& e : entries)
    if (IsSettingsFile(base + e.Name, e, AExt)) AFiles.push_back(base + e.Name);
}

// Runs a save (the safe writer's, which hands its report to ASave's
// argument and leaves errno telling why it failed); AReason gets why a save
// failed: a link on the way that the link rule refused, as the writer met
// it, named in the interface language; else the system's words; "" when
// none are known.
template <class TSave>
bool SavedOrReason(TSave&& ASave, std::string& AReason) {
  TSafeWriteReport report;
  errno = 0;
  const bool ok = ASave(report);
  const int error = errno;
  AReason.clear();
  if (ok) return true;
  if (const TRefusedLink link = report.RefusedLink(); !link.Empty()) AReason = SprResRefusedLinkText(link);
  else if (error != 0) AReason = std::strerror(error);
  return false;
}

// The program's own reasons are the text table's English words: batch mode
// writes them as they are, the window in the interface language (another
// user's file: kReasonOtherUsersFile).
constexpr int32_t kReasonNotARegularFile = 767;
constexpr int32_t kReasonEmpty = 774;
constexpr int32_t kReasonNotRead = 775;
constexpr int32_t kReasonTooLarge = 776;

// One settings file's read: Missing when nothing is at its name.
struct TSettingsRead {
  bool Ok = false;
  bool Missing = false;
  std::string Reason;  // why it was not read, in the system's words where it gave some
  // The link the link rule refused on the way (Reason says so): nothing
  // behind it was read.
  TRefusedLink RefusedLink;
};

// Reads the settings file APath into ADoc: a regular file of at most
// kMaxSettingsFileSize bytes, reached under the link rule and read from
// what that walk opened, so that no link can be swapped in between. What it
// is and how large comes from the walk's own look and the open file, never
// from a look by name that follows links: a refused link is the reason
// before anything is said of what lies behind it, and a FIFO or device is
// never opened. A file that belongs to neither the user nor root (by the
// open file's owner) is not read: another user could put it where the user
// names settings files (a glob in a shared folder), and its settings (the
// save folder, deleting the sources) would steer the user's run.
TSettingsRead ReadSettingsPath(const std::string& APath, TConfigSaver& ADoc) {
  using TOpen = TReadOnlyFile::TOpen;
  TSettingsRead read;
  TReadOnlyFile file;
  TSafeWriteReport report;
  mode_t kind = 0;
  const TOpen opened = OpenSourceUnderLinkRule(APath, file, report, &kind);
  const int error = errno;
  if (opened != TOpen::Ok) {
    if (report.Refusal != TSafeWriteRefusal::None) {
      read.RefusedLink = report.RefusedLink();
      read.Reason = RefusedLinkReason(read.RefusedLink);
    } else if (opened == TOpen::NotRegular && kind != 0) {
      // A folder reads as a reader of it would be told.
      read.Reason = S_ISDIR(kind) ? std::strerror(EISDIR) : SprResEnglishText(kReasonNotARegularFile);
    } else {
      read.Missing = error == ENOENT || error == ENOTDIR;
      read.Reason = error != 0 ? std::strerror(error) : SprResEnglishText(kReasonNotRead);
    }
    return read;
  }
  if (!file.OwnedByUserOrRoot()) {
    read.Reason = SprResEnglishText(kReasonOtherUsersFile);
    return read;
  }
  std::string bytes;
  if (!file.ReadAll(bytes, kMaxSettingsFileSize)) {
    read.Reason = errno == EFBIG ? SprResEnglishText(kReasonTooLarge) : std::strerror(errno);
    return read;
  }
  try {
    TTextChunkDecoder decoder(cpUTF8);
    std::string text = decoder.Feed(bytes);
    decoder.Finish(text);
    read.Ok = ADoc.LoadFromText(text);
    if (!read.Ok) read.Reason = SprResEnglishText(kReasonEmpty);
  } catch (const std::bad_alloc&) {
    read.Reason = std::strerror(ENOMEM);
  }
  return read;
}

bool LowerThenBytes(const std::string& A, const std::string& B) {
  const std::string a = UTF8LowerCase(A), b = UTF8LowerCase(B);
  return a != b ? a < b : A < B;
}

}  // namespace

std::string SettingsNotReadLine(const std::string& APath, const TRefusedLink& ALink, const std::string& AReason) {
  if (ALink.Empty()) return PathForMessage(APath) + ": " + SprResReasonText(AReason);
  // The link alone where it is the path itself.
  const std::string link = SprResRefusedLinkText(ALink);
  return APath == ALink.Path ? link : PathForMessage(APath) + ": " + link;
}

bool SettingsTextIsInt(const std::string& AText, int32_t& AValue) {
  const std::string t = TrimSides(AText, true, true);
  if (t.empty()) return false;
  const char* first = t.data();
  if (*first == '+') ++first;
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  AValue = v;
  return true;
}

int32_t FindGroupMemberIDIn(const std::vector<TSettingsObjControl>& AControls, int32_t AGroupID,
                            const std::string& AText, int32_t ADefault) {
  if (AGroupID < 0 || static_cast<size_t>(AGroupID) >= AControls.size()) return ADefault;
  for (int32_t id : AControls[static_cast<size_t>(AGroupID)].GroupMembers)
    if (id >= 0 && static_cast<size_t>(id) < AControls.size() && AControls[static_cast<size_t>(id)].ItemValue == AText)
      return id;
  return ADefault;
}

int32_t SettingsTextToInt(const TSettingsObjControl& AControl, const std::vector<TSettingsObjControl>& AControls,
                          const std::string& AText) {
  int32_t v = 0;
  if (SettingsTextIsInt(AText, v)) return v;
  switch (AControl.ControlType) {
    case ctRadioGroup:
      return FindGroupMemberIDIn(AControls, AControl.ControlID, AText, AControl.DefaultInt);
    case ctCodePageComboBoxTextTop:
    case ctCodePageComboBoxTextLeft: {
      // An unknown name keeps the current value instead of becoming UTF-8.
      TCodePageID cp = AControl.ValueInt;
      TryEncodingFromName(AText, cp);
      return cp;
    }
    case ctAlignmentComboBoxTextTop:
    case ctAlignmentComboBoxTextLeft:
      return WordIndex(AText, {"left", "right", "center"});
    case ctAlignmentVerticalComboBoxTextTop:
    case ctAlignmentVerticalComboBoxTextLeft:
      return WordIndex(AText, {"top", "center", "bottom"});
    case ctFontStyleComboBoxTextLeft:
    case ctFontStyleComboBoxTextTop:
      return WordIndex(AText, {"regular", "bold", "italic", "bold-italic"});
    default:
      return 0;
  }
}

void TSettingsObj::SetControlValueFromText(int32_t AControlID, const std::string& AText) {
  if (AControlID < 0 || static_cast<size_t>(AControlID) >= Controls_.size()) return;
  TSettingsObjControl& c = Controls_[static_cast<size_t>(AControlID)];
  c.Value = AText;
  c.ValueInt = SettingsTextToInt(c, Controls_, AText);
}

void TSettingsObj::WriteSettingsDocument(TConfigSaver& ADoc) {
  for (const auto& s : Saved_) {
    switch (s.Kind) {
      case skSettingsContainer:
        if (auto* panel = dynamic_cast<TSettingsContainer*>(s.Control)) panel->SaveToINI(ADoc);
        break;
      case skFileList:
        if (auto* list = dynamic_cast<TFileListView*>(s.Control))
          list->Model()->SaveToINI(ADoc, SaveWindowSize_, s.Section);
        break;
      case skStorageContainer:
        if (auto* storage = dynamic_cast<TSaveSettingsContainer*>(s.Control)) storage->SaveToConfig(ADoc, s.Section);
        break;
      case skCheckBox:
      case skRadioButton:
        if (auto* b = dynamic_cast<QAbstractButton*>(s.Control)) ADoc.WriteBool(s.Section, s.Key, b->isChecked());
        break;
      case skComboBox:
        if (auto* box = dynamic_cast<QComboBox*>(s.Control))
          ADoc.WriteString(s.Section, s.Key, box->currentText().toStdString());
        break;
      case skTextComboBox:
        if (auto* box = dynamic_cast<TTextComboBox*>(s.Control)) ADoc.WriteString(s.Section, s.Key, box->TextRaw());
        break;
      case skVirtualListView:
        if (auto* v = dynamic_cast<TVirtualListView*>(s.Control)) {
          TStrArray2D rows;
          v->Model()->SaveItemsToArray(s.WithIDs, s.WithChecked, false, rows);
          ADoc.WriteStrArray2D(s.Section, s.Key, rows);
        }
        break;
      default:
        // Window positions go with the window size (SaveWindowValues).
        break;
    }
  }
  for (const auto& c : Controls_)
    if (c.InUse && c.Saved && c.TabIndex >= 0 && c.TabIndex < CustomTabCount())
      ADoc.WriteString(Tabs_[static_cast<size_t>(c.TabIndex)].Name, c.INIKey, c.Value);
  if (TabCodePage) {
    ADoc.WriteString("textfiles", "codepage", EncodingToName(CodePage, false));
    ADoc.WriteBool("textfiles", "bom", CodePageWriteBOM);
  }
  if (TabSaveSettings) {
    ADoc.WriteBool("settings", "autosave", AutoSaveOnExit_);
    ADoc.WriteBool("settings", "location", SaveToAppDir_);
    ADoc.WriteBool("settings", "windowsize", SaveWindowSize_);
    for (const auto& c : Controls_)
      if (c.InUse && c.Saved && c.TabIndex == kSettingsObjStorageTab) ADoc.WriteString("settings", c.INIKey, c.Value);
  }
  if (OnSaveSettings) OnSaveSettings(this, ADoc);
}

bool TSettingsObj::WriteSettingsFile(int32_t ALocation, const std::string& AFileName, std::string& AReason) {
  AReason.clear();
  if (AFileName.empty() ||
      (ALocation != kSettingsLocationAppDir && ALocation != kSettingsLocationConfigDir &&
       ALocation != kSettingsLocationPath))
    return false;
  TConfigSaver doc;
  WriteSettingsDocument(doc);
  std::string path = AFileName;
  if (ALocation == kSettingsLocationAppDir) path = AppDir + AFileName;
  else if (ALocation == kSettingsLocationConfigDir) {
    const std::string dir = GetConfigDir(ProgName);
    if (dir.empty()) return false;
    path = dir + AFileName;
  }
  // The write creates missing folders.
  return SavedOrReason([&](TSafeWriteReport& AReport) { return doc.SaveToFile(path, &AReport); }, AReason);
}

bool TSettingsObj::SaveSettings(int32_t ALocation, const std::string& AFileName, bool AShowMessage) {
  std::string reason;
  const bool ok = WriteSettingsFile(ALocation, AFileName, reason);
  if (AShowMessage && ShowMessage) ok ? ShowMessage(1, 150, false, "") : ShowMessage(7, 125, true, reason);
  return ok;
}

bool TSettingsObj::ReadSettingsDocument(const std::string& AFileName, TConfigSaver& ADoc, std::string& AReason,
                                        std::string& AThere, TRefusedLink& ARefusedLink) const {
  // The reason given is that of the first name tried that is there, else
  // of the first name tried.
  AReason.clear();
  AThere.clear();
  ARefusedLink = {};
  const auto readPath = [&](const std::string& APath) {
    TSettingsRead read = ReadSettingsPath(APath, ADoc);
    if (read.Ok) return true;
    if (AReason.empty() || (AThere.empty() && !read.Missing)) {
      AReason = read.Reason;
      AThere = read.Missing ? std::string() : APath;
      ARefusedLink = std::move(read.RefusedLink);
    }
    return false;
  };
  const std::string withExt = AFileName + "." + ProgFileExtSettings_;
  if (AFileName.find('/') != std::string::npos) return readPath(AFileName) || readPath(withExt);
  // A bare name is never taken from the working folder.
  const std::string configDir = GetConfigDir(ProgName);
  for (const std::string& name : {AFileName, withExt}) {
    if (readPath(AppDir + name)) return true;
    if (!configDir.empty() && readPath(configDir + name)) return true;
  }
  return false;
}

void TSettingsObj::ApplySettingsDocument(TConfigSaver& ADoc) {
  std::string text;
  int32_t number = 0;
  for (const auto& s : Saved_) {
    switch (s.Kind) {
      case skSettingsContainer:
        if (auto* panel = dynamic_cast<TSettingsContainer*>(s.Control)) panel->LoadFromINI(ADoc);
        break;
      case skFileList:
        if (auto* list = dynamic_cast<TFileListView*>(s.Control)) list->Model()->LoadFromINI(ADoc, s.Section);
        break;
      case skStorageContainer:
        if (auto* storage = dynamic_cast<TSaveSettingsContainer*>(s.Control)) storage->LoadFromINI(ADoc, s.Section);
        break;
      case skCheckBox:
      case skRadioButton:
        if (auto* b = dynamic_cast<QAbstractButton*>(s.Control); b && ADoc.TryReadString(s.Section, s.Key, text))
          b->setChecked(text == "1");
        break;
      case skComboBox:
        if (auto* box = dynamic_cast<QComboBox*>(s.Control); box && ADoc.TryReadString(s.Section, s.Key, text))
          box->setCurrentText(QString::fromStdString(text));
        break;
      case skTextComboBox:
        if (auto* box = dynamic_cast<TTextComboBox*>(s.Control); box && ADoc.TryReadString(s.Section, s.Key, text)) {
          box->SetTextRaw(text);
          box->SetLanguage(Language_);
        }
        break;
      case skSplitterPosition:
      case skCollapsibleSplitterPosition:
      case skCollapsibleSplitterOpen:
        if (ADoc.TryReadInteger(s.Section, s.Key, number)) AddDeferredValue(s.Control, s.Kind, number, "");
        break;
      case skVirtualListView:
        if (auto* v = dynamic_cast<TVirtualListView*>(s.Control)) {
          TStrArray2D rows;
          if (ADoc.TryReadStrArray2D(s.Section, s.Key, rows))
            v->Model()->LoadItemsFromArray(s.WithIDs, s.WithChecked, rows, true);
        }
        break;
      default:
        break;
    }
  }
  for (auto& c : Controls_) {
    if (!c.InUse || !c.Saved || c.TabIndex < 0 || c.TabIndex >= CustomTabCount()) continue;
    if (ADoc.TryReadString(Tabs_[static_cast<size_t>(c.TabIndex)].Name, c.INIKey, text))
      SetControlValueFromText(c.ControlID, text);
  }
  if (TabCodePage) {
    TCodePageID cp = CodePage;
    if (ADoc.TryReadString("textfiles", "codepage", text) && TryEncodingFromName(text, cp)) CodePage = cp;
    ReadSwitch(ADoc, "textfiles", "bom", CodePageWriteBOM);
  }
  if (TabSaveSettings) {
    // Stored without the setters: the program object takes the values over
    // in its load handler.
    if (ADoc.SectionExists("savesetting")) {
      ReadSwitch(ADoc, "savesetting", "autosave", AutoSaveOnExit_);
      ReadSwitch(ADoc, "savesetting", "location", SaveToAppDir_);
    } else {
      ReadSwitch(ADoc, "settings", "autosave", AutoSaveOnExit_);
      ReadSwitch(ADoc, "settings", "location", SaveToAppDir_);
      ReadSwitch(ADoc, "settings", "windowsize", SaveWindowSize_);
    }
    for (auto& c : Controls_) {
      if (!c.InUse || !c.Saved || c.TabIndex != kSettingsObjStorageTab) continue;
      if (!ADoc.TryReadString("settings", c.INIKey, text)) continue;
      c.Value = text;
      if (SettingsTextIsInt(text, number)) c.ValueInt = number;
    }
  }
  if (OnLoadSettings) OnLoadSettings(this, ADoc);
  if (auto* dialog = Dialog()) dialog->RefreshDialogControls();
}

bool TSettingsObj::LoadSettings(const std::string& AFileName, bool AShowMessage, std::string* AReason) {
  bool ok = false;
  std::string reason;
  std::string there;
  TRefusedLink refusedLink;
  if (!AFileName.empty()) {
    TConfigSaver doc;
    ok = ReadSettingsDocument(AFileName, doc, reason, there, refusedLink);
    if (ok) ApplySettingsDocument(doc);
  }
  if (AShowMessage && ShowMessage) {
    // A file is said to be missing only where nothing is at its name. One
    // that is there, or behind a refused link, is "not read", named with
    // why: the link in the user's language, the system's other reasons as
    // it gives them.
    if (ok) ShowMessage(1, 151, false, "");
    else if (there.empty()) ShowMessage(7, AFileName == StartFileName_ ? 718 : 126, true, "");
    else ShowMessage(7, 762, true, SettingsNotReadLine(there, refusedLink, reason));
  }
  if (AReason) *AReason = ok ? std::string() : reason;
  return ok;
}

bool TSettingsObj::LoadStartSettings(const TStrArray& ASettingsFiles,
                                     std::vector<TUnreadableSettingsFile>* AUnreadable) {
  bool ok = true;
  if (!BatchMode || BatchLoadStartSettingsInBatchMode) ok = LoadSettings(StartFileName_, false);
  for (const auto& file : ASettingsFiles) {
    std::string reason;
    ok = LoadSettings(file, false, &reason);
    if (!ok && AUnreadable) AUnreadable->push_back({file, reason});
  }
  return ok;
}

bool TSettingsObj::SaveOnExit() {
  if (!AutoSaveOnExit_ || BatchMode) return true;
  std::string reason;
  const bool ok = WriteSettingsFile(SaveToAppDir_ ? kSettingsLocationAppDir : kSettingsLocationConfigDir,
                                    StartFileName_, reason);
  if (!ok && ShowMessage) ShowMessage(7, 125, true, reason);
  return ok;
}

void TSettingsObj::SaveWindowValues(TConfigSaver& AINI) const {
  if (!SaveWindowSize_) return;
  for (const auto& s : Saved_) {
    switch (s.Kind) {
      case skSplitterPosition:
      case skCollapsibleSplitterPosition:
        if (auto* p = dynamic_cast<TSplitterPanel*>(s.Control); p && p->GetPositionState() > 0)
          AINI.WriteInteger(s.Section, s.Key, p->GetPositionState());
        break;
      case skCollapsiblePanel:
        if (auto* p = dynamic_cast<TCollapsiblePanel*>(s.Control)) AINI.WriteInteger(s.Section, s.Key, p->GetOpenState());
        break;
      case skCollapsibleSplitterOpen:
        if (auto* p = dynamic_cast<TCollapsibleSplitterPanel*>(s.Control))
          AINI.WriteInteger(s.Section, s.Key, p->GetOpenState());
        break;
      default:
        break;
    }
  }
}

void TSettingsObj::LoadWindowValues(const TConfigSaver& AINI) {
  if (!SaveWindowSize_) return;
  int32_t state = 0;
  for (const auto& s : Saved_)
    if (s.Kind == skCollapsiblePanel)
      if (auto* p = dynamic_cast<TCollapsiblePanel*>(s.Control); p && AINI.TryReadInteger(s.Section, s.Key, state))
        p->SetOpenState(state);
}

void TSettingsObj::AddDeferredValue(QObject* AControl, TSettingsObjSavedKind AKind, int32_t AValue,
                                    const std::string& AText) {
  Deferred_.push_back({AControl, AKind, AValue, AText});
}

void TSettingsObj::ApplyDeferredOnShow() {
  if (SaveWindowSize_) ApplyDeferredValues();
}

void TSettingsObj::ApplyDeferredValues() {
  for (const auto& d : Deferred_) {
    switch (d.Kind) {
      case skSplitterPosition:
        if (auto* p = dynamic_cast<TSplitterPanel*>(d.Control)) p->SetPositionState(d.Value);
        break;
      case skCollapsibleSplitterPosition:
        if (auto* p = dynamic_cast<TCollapsibleSplitterPanel*>(d.Control)) p->SetPositionState(d.Value);
        break;
      case skCollapsibleSplitterOpen:
        if (auto* p = dynamic_cast<TCollapsibleSplitterPanel*>(d.Control)) p->SetOpenState(d.Value);
        break;
      default:
        break;
    }
  }
  Deferred_.clear();
}

TStrArray TSettingsObj::GetProfileFiles(bool AFromAppDir, bool AFromConfigDir,
                                        std::vector<TFolderNotListed>* ARefused) const {
  TStrArray files;
  if (AFromConfigDir) CollectProfileFiles(GetConfigDir(ProgName), ProgFileExtSettings_, files, ARefused);
  if (AFromAppDir) CollectProfileFiles(AppDir, ProgFileExtSettings_, files, ARefused);
  std::erase_if(files, [this](const std::string& f) { return fs::path(f).filename().string() == StartFileName_; });
  std::sort(files.begin(), files.end());
  return files;
}

TStrArray TSettingsObj::GetProfileNames(bool AFromAppDir, bool AFromConfigDir,
                                        std::vector<TFolderNotListed>* ARefused) const {
  TStrArray names;
  for (const auto& f : GetProfileFiles(AFromAppDir, AFromConfigDir, ARefused)) {
    std::string name = fs::path(f).filename().string();
    name.resize(name.size() - ProgFileExtSettings_.size() - 1);
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), LowerThenBytes);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool TSettingsObj::IsValidProfileName(const std::string& AName) {
  const std::string t = TrimSides(AName, true, true);
  return !t.empty() && t != "." && t != ".." && AName.find('/') == std::string::npos &&
         AName.find('\0') == std::string::npos;
}

bool TSettingsObj::SaveProfile(const std::string& AName) {
  if (AName.empty()) return false;
  if (!IsValidProfileName(AName)) {
    if (ShowMessage) ShowMessage(7, 120, true, "");
    return false;
  }
  const bool ok = SaveSettings(SaveToAppDir_ ? kSettingsLocationAppDir : kSettingsLocationConfigDir,
                               AName + "." + ProgFileExtSettings_, true);
  if (OnProfilesChange) OnProfilesChange(this);
  return ok;
}

bool TSettingsObj::LoadProfile(const std::string& AName) {
  if (AName.empty()) return false;
  if (!IsValidProfileName(AName)) {
    if (ShowMessage) ShowMessage(7, 120, true, "");
    return false;
  }
  return LoadSettings(AName + "." + ProgFileExtSettings_, true);
}

bool TSettingsObj::SaveLanguage() {
  const std::string text = "lang=" + UTF8LowerCase(LanguageIDToCode(Language_));
  std::string reason;
  const std::string dir = SaveToAppDir_ ? AppDir : GetConfigDir(ProgName);
  const bool ok = SavedOrReason(
      [&](TSafeWriteReport& AReport) {
        return !dir.empty() && SaveTextToFile(text, dir + "lang.cfg", cpASCII, false, false, &AReport);
      },
      reason);
  if (ShowMessage) ok ? ShowMessage(1, 150, false, "") : ShowMessage(7, 125, true, reason);
  return ok;
}

bool TSettingsObj::DeleteSettings() {
  bool ok = true;
  std::string reason;
  std::string dir = GetConfigDir(ProgName);
  if (!dir.empty()) dir.pop_back();  // the folder itself, so that a link in its place is seen as one
  // Its own entry and its listing are reached under the link rule: behind
  // another user's link nothing is listed or removed, and that link is why.
  const TLinkRuleLook look = dir.empty() ? TLinkRuleLook{} : LookUnderLinkRule(dir, false);
  std::vector<TFolderEntry> entries;
  TSafeWriteReport report;
  if (!look.RefusedLink.Empty()) {
    ok = false;
    reason = SprResRefusedLinkText(look.RefusedLink);
  } else if (look.Found() && S_ISDIR(look.St.st_mode)) {
    if (!ListFolderUnderLinkRule(dir, entries, report)) ok = false;
    for (const TFolderEntry& e : entries) {
      const std::string path = dir + "/" + e.Name;
      const mode_t kind = EntryKind(path, e);
      if (kind == 0 || kind == S_IFDIR) continue;  // action lists live in subfolders
      // A link is removed as a link, whatever it leads to.
      const bool settings = kind == S_IFLNK ? e.Name.ends_with("." + ProgFileExtSettings_)
                                            : kind == S_IFREG && HasSettingsExt(e.Name, ProgFileExtSettings_);
      if (e.Name != "lang.cfg" && !settings) continue;
      if (!RemoveUnderLinkRule(path, false) && errno != ENOENT) ok = false;
    }
    // The folder goes when nothing else was in it.
    if (ok) RemoveUnderLinkRule(dir, false);
  }
  if (ShowMessage) ok ? ShowMessage(1, 147, false, "") : ShowMessage(7, 148, true, reason);
  if (ok && OnProfilesChange) OnProfilesChange(this);
  return ok;
}
