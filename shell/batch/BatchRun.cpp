#include "shell/batch/BatchRun.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "components/storage/SaveSettingsContainerSpr.h"
#include "filelist/FileListModel.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/StopSignals.h"
#include "shell/run/ConversionRun.h"

namespace {

bool IsOn(const TKeyValueArrayObj& AKv, const std::string& AKey) { return AKv.GetValue(AKey, "0") == "1"; }

std::string Trimmed(const std::string& AText) { return TrimSides(AText, true, true); }

std::string PatternValue(const std::string& AValue) {
  const std::string v = Trimmed(AValue);
  return v.empty() || v == "keep" ? std::string("<keep>") : v;
}

}  // namespace

void ConfigureBatchList(const TCommandLine& ACl, TFileListModel& AList) {
  const auto& kv = ACl.KeyValues;
  AList.ShowFileSearchProgressDialog = false;
  AList.ShowFileIcons = false;
  // No reader threads in batch mode: nothing may read a file the run converts.
  AList.SetContentReadersOff();
  AList.SetReadOutAttributes(false);
  AList.ReadOutDates = false;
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

namespace {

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

}  // namespace

void ConfigureBatchStorage(const TKeyValueArrayObj& AKv, TSaveSettingsContainer& AStorage) {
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

std::string BatchBomKey(const std::string& AValue) {
  if (AValue == "1") return "yes";
  if (AValue == "0") return "no";
  return AValue;
}

int BatchExitStatus(const TConversionReport& AReport, const TFileListModel& AList, std::ostream& AErr) {
  int rc = 0;
  for (const auto& refused : AList.RefusedFolders) {
    AErr << EscapedForLine(refused.Folder + ": not searched: " + RefusedLinkReason(refused.Link)) << "\n";
    rc = 1;
  }
  // The reason is what the failing call said when the entry was skipped:
  // opening it again could lead through a link put there since.
  for (const auto& skipped : AList.SkippedPaths) {
    AErr << EscapedForLine(skipped.Path + ": could not be read (" + skipped.Error + ")") << "\n";
    rc = 1;
  }
  // A file list not read as a list: what it names was not converted, nor
  // was the list itself where it belongs to another user.
  const auto listLine = [](const std::string& APath, const std::string& AReason) {
    return EscapedForLine(APath + ": not read as a file list (" + AReason + ")");
  };
  std::set<std::string> listLines;
  for (const auto& unread : AList.UnreadFileLists) {
    const std::string line = listLine(unread.Path, unread.Reason);
    AErr << line << "\n";
    listLines.insert(line);
    rc = 1;
  }
  for (const auto& r : AReport.Results) {
    // The run's own open found another user's list: its line, where the
    // adding has not said it already.
    if (r.OtherUsersFile == TSourceKind::FileList) {
      if (const std::string line = listLine(r.Path, r.Reason); listLines.insert(line).second) AErr << line << "\n";
      rc = 1;
      continue;
    }
    if (r.OtherUsersFile == TSourceKind::Settings) {
      AErr << EscapedForLine(r.Path + ": not converted (" + r.Reason + ")") << "\n";
      rc = 1;
      continue;
    }
    // Under the text-only filter a searched file that proves binary only when
    // it is converted is skipped like those the search's quick test left out.
    if (r.Status == fpsProcessingFailed && r.Reason == kNotATextFileReason && AList.AddOnlyTextFiles &&
        !AList.GetSearchedFolder(r.Index).empty())
      continue;
    if (r.Status < fpsError) {
      // Converted, with something to say (an owner that could not be kept).
      if (!r.Message.empty()) AErr << EscapedForLine(r.Path + ": " + r.Message) << "\n";
      // Written, but not handed to the opener that "openfile" asked for.
      if (!r.NotOpened.empty()) {
        AErr << EscapedForLine(r.Target + ": could not be opened (" + r.NotOpened + ")") << "\n";
        rc = 1;
      }
      continue;
    }
    std::string line = r.Path + ": " + AList.GetStatusText(r.Status);
    std::string why = r.Reason;
    for (const std::string* more : {&r.Error, &r.Message})
      if (!more->empty()) why = why.empty() ? *more : why + "; " + *more;
    if (!why.empty()) line += " (" + why + ")";
    AErr << EscapedForLine(line) << "\n";
    rc = 1;
  }
  // A run a stop signal ended exits as the signal would have ended it, once
  // the files written were committed and the one being written removed.
  if (AReport.StopSignal != 0) return ExitStatusForStopSignal(AReport.StopSignal);
  return rc;
}

int BatchNonFileStatus(const TCommandLine& ACommandLine, const TFileListModel* AList, std::ostream& AErr) {
  const TStrArray& paths = ACommandLine.NonFiles;
  for (size_t i = 0; i < paths.size(); ++i) {
    // What the look that classified it found, not a look of its own: a
    // second one could find something else.
    const mode_t kind = i < ACommandLine.NonFileKinds.size() ? ACommandLine.NonFileKinds[i] : 0;
    std::string why = NotARegularFileReason(kind);
    if (why.empty()) why = "not a regular file";
    // Nothing was read: as a source whose load failed.
    const std::string status = AList ? AList->GetStatusText(fpsLoadingFailed) : std::string();
    AErr << EscapedForLine(paths[i] + ": " + (status.empty() ? why : status + " (" + why + ")")) << "\n";
  }
  return paths.empty() ? 0 : 1;
}
