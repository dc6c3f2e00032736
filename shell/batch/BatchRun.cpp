#include "shell/batch/BatchRun.h"

#include <exception>
#include <filesystem>

#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListModel.h"
#include "foundation/basic/KOBBasic.h"
#include "shell/run/ConversionRun.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

bool IsOn(const TKeyValueArrayObj& AKv, const std::string& AKey) { return AKv.GetValue(AKey, "0") == "1"; }

std::string Trimmed(const std::string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) < 33) --e;
  return AText.substr(b, e - b);
}

std::string PatternValue(const std::string& AValue) {
  const std::string v = Trimmed(AValue);
  return v.empty() || v == "keep" ? std::string("<keep>") : v;
}

int32_t BomChoice(const std::string& AValue) {
  if (AValue == "yes" || AValue == "1") return bomYes;
  if (AValue == "no" || AValue == "0") return bomNo;
  return bomKeep;
}

void ConfigureList(const TCommandLine& ACl, TFileListModel& AList) {
  const auto& kv = ACl.KeyValues;
  AList.AllowDublicates = false;
  AList.ShowFileSearchProgressDialog = false;
  AList.ShowFileIcons = false;
  // No reader threads in batch mode: nothing may read a file the run converts.
  AList.SetReadOutTextInfo(false);
  AList.SetReadOutImageInfo(false);
  AList.SetReadOutVolumeInfo(false);
  AList.SetReadOutAudioInfo(false);
  AList.SetReadOutVideoInfo(false);
  AList.SetReadOutDocumentInfo(false);
  AList.SetReadOutCheckSums(false);
  AList.SetReadOutAttributes(false);
  AList.ReadOutDates = false;
  AList.AddOnlyTextFilesDefault = true;
  AList.BeginAddingUpdate();
  for (const auto& f : ACl.Files) AList.AddPath(f, false);
  if (!ACl.Folders.empty()) {
    const std::string name = Trimmed(kv.GetValue("filter-name", ""));
    const std::string ext = Trimmed(kv.GetValue("filter-ext", ""));
    AList.FileNameFilter.SetFilter(name, IsOn(kv, "filter-name-regex"), IsOn(kv, "filter-name-matchcase"));
    if (!ext.empty()) AList.FileExtensionFilter.AddCurrentExtensions(ext, "-", true);
    AList.SearchSubDirectories = IsOn(kv, "search-subdirs");
    AList.AddHiddenFiles = IsOn(kv, "filter-hiddenfiles");
    AList.AddOnlyTextFiles = IsOn(kv, "filter-onlytextfiles");
    AList.SaveBaseDir = IsOn(kv, "keep-subdirs");
    for (const auto& d : ACl.Folders) AList.SearchFolder(d, AList.SearchSubDirectories, false);
  }
  AList.EndAddingUpdate();
  AList.FinishAdding();
}

// A folder given relative to where the program was started; placeholders
// ("<...>", "%...%") stay as they are.
std::string AbsoluteFolder(const std::string& AValue) {
  if (AValue.empty() || AValue[0] == '/' || AValue[0] == '<' || AValue[0] == '%') return AValue;
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (ec) return AValue;
  std::string base = cwd.string();
  if (base.empty() || base.back() != '/') base += '/';
  return base + AValue;
}

void ConfigureStorage(const TKeyValueArrayObj& AKv, TSaveSettingsContainer& AStorage) {
  AStorage.SetStorageProfile(spTextDefFromFile);
  AStorage.SetValFolder(AbsoluteFolder(PatternValue(AKv.GetValue("save-folder", "keep"))));
  AStorage.SetValName(PatternValue(AKv.GetValue("save-name", "keep")));
  std::string format = PatternValue(AKv.GetValue("save-format", "keep"));
  if (format == "<keep>") format = PatternValue(AKv.GetValue("save-ext", "keep"));
  AStorage.SetValFormat(format);
  AStorage.SetOptOverwriteFile(false);
  AStorage.SetOptOpenFileAfterCreating(IsOn(AKv, "openfile"));
  AStorage.SetOptDeleteOriginalFile(IsOn(AKv, "delfile"));
  AStorage.OptKeepSubDirs = IsOn(AKv, "keep-subdirs");
  const std::string save = Trimmed(AKv.GetValue("save", ""));
  if (!save.empty()) AStorage.SetValuesFromPath(save.find('/') != std::string::npos ? AbsoluteFolder(save) : save);
}

}  // namespace

void ApplyBatchOptions(const TKeyValueArrayObj& AKeyValues, TMorphexObj& AConverter) {
  TLineBreakID lb = lbAutoDetect;
  TCodePageID cp = cpAutoDetect;
  AConverter.LineBreakRead = TryLineBreakFromName(AKeyValues.GetValue("lb-read", "auto"), lb) ? lb : lbAutoDetect;
  AConverter.LineBreakWrite = TryLineBreakFromName(AKeyValues.GetValue("lb", "keep"), lb) ? lb : lbKeep;
  AConverter.CodePageRead = TryEncodingFromName(AKeyValues.GetValue("enc-read", "auto"), cp) ? cp : cpAutoDetect;
  AConverter.CodePageWrite = TryEncodingFromName(AKeyValues.GetValue("enc", "keep"), cp) ? cp : cpKeep;
  AConverter.CodePageWriteBOM = BomChoice(AKeyValues.GetValue("bom", "keep"));
}

int RunBatch(const TCommandLine& ACl, std::ostream& AErr) {
  if (!ACl.Error.empty()) {
    AErr << "vantrel: " << ACl.Error << "\n";
    return 2;
  }
  try {
    TFileListModel list;
    ConfigureList(ACl, list);
    TSaveSettingsContainerSpr storage;
    ConfigureStorage(ACl.KeyValues, storage);
    TMorphexObj converter;
    ApplyBatchOptions(ACl.KeyValues, converter);

    std::vector<TConversionItem> items;
    for (int32_t i = 0; i < list.GetFileCount(); ++i) items.push_back({i, list.GetFilePath(i), list.GetBaseDir(i)});
    storage.FileInfoFileCount = list.GetFileCount();
    TConversionOptions options;
    options.DeleteSource = storage.OptDeleteOriginalFile();
    options.OpenTarget = storage.OptOpenFileAfterCreating();
    options.SaveOnlyIfChanged = storage.OptSaveOnlyInCaseOfChange();
    TConversionCallbacks callbacks;
    callbacks.BuildTarget = [&storage](const TConversionItem& AItem, std::string& ATarget) {
      storage.FileInfoBaseDir = AItem.BaseDir;
      storage.FileInfoFileNumber = AItem.Index + 1;
      return storage.GetTargetFileName(AItem.Path, ATarget, true);
    };
    callbacks.ItemDone = [&list](const TConversionItem& AItem, TFileProcessStatus AStatus, bool) {
      list.SetFileStatus(AItem.Index, AStatus);
    };
    const TConversionReport report = RunConversion(items, converter, options, callbacks);

    int rc = 0;
    for (const auto& skipped : list.SkippedPaths) {
      AErr << skipped << ": could not be read\n";
      rc = 1;
    }
    for (const auto& r : report.Results) {
      if (r.Status < fpsError) continue;
      AErr << r.Path << ": " << list.GetStatusText(r.Status);
      if (!r.Error.empty()) AErr << " (" << r.Error << ")";
      AErr << "\n";
      rc = 1;
    }
    return rc;
  } catch (const std::exception& e) {
    AErr << "vantrel: batch run failed: " << e.what() << "\n";
  } catch (...) {
    AErr << "vantrel: batch run failed\n";
  }
  return 1;
}
