#include "shell/run/ConversionRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "foundation/platform/SafeFile.h"

namespace {

using TFileKey = std::pair<dev_t, ino_t>;

bool FileKeyOf(const std::string& APath, TFileKey& AKey) {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0) return false;
  AKey = {st.st_dev, st.st_ino};
  return true;
}

bool IsRegularFile(const std::string& APath) {
  struct stat st {};
  return ::stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& APath) {
  struct stat st {};
  return ::stat(APath.c_str(), &st) == 0;
}

bool IsLink(const std::string& APath) {
  struct stat st {};
  return ::lstat(APath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// How often an in-place item whose source another program replaced while it
// was converted is loaded and converted again.
constexpr int kMaxReplacedRetries = 2;

// Files noted by the identity they had then, each with a path that named
// it: a later identity matches only when that path still names the file.
class TNotedFiles {
 public:
  using TEntry = std::multimap<TFileKey, std::string>::iterator;
  TEntry Note(const TFileKey& AKey, const std::string& APath) { return Files.emplace(AKey, APath); }
  void Forget(TEntry AEntry) { Files.erase(AEntry); }
  bool Holds(const TFileKey& AKey) const {
    const auto [from, to] = Files.equal_range(AKey);
    for (auto it = from; it != to; ++it) {
      TFileKey now;
      if (FileKeyOf(it->second, now) && now == AKey) return true;
    }
    return false;
  }

 private:
  std::multimap<TFileKey, std::string> Files;
};

}  // namespace

std::string WriteReportMessage(const TSafeWriteReport& AReport) {
  switch (AReport.Refusal) {
    case TSafeWriteRefusal::LinkOwner:
      return "not converted: it is a symbolic link of another user than the owner of the file it leads to; the "
             "link was not followed";
    case TSafeWriteRefusal::LinkOutside:
      return "not converted: it is a symbolic link leading outside the searched folder; the link was not followed";
    case TSafeWriteRefusal::Changed:
      return "not converted: it was replaced or swapped for a link while it was being converted; left as it is now";
    case TSafeWriteRefusal::None: break;
  }
  const TSafeWriteOwnership& o = AReport.Ownership;
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (!o.OwnerKept)
    add("its owner could not be kept: it now belongs to user " + std::to_string(o.NewUid) + " (was " +
        std::to_string(o.OldUid) + ")");
  if (!o.GroupKept)
    add("its group could not be kept: it is now group " + std::to_string(o.NewGid) + " (was " +
        std::to_string(o.OldGid) + ")");
  if (o.SetIdDropped) add("its set-user-ID and set-group-ID bits were removed");
  return text;
}

int32_t TConversionReport::FailureCount() const {
  int32_t n = 0;
  for (const auto& r : Results)
    if (r.Status >= fpsError) ++n;
  return n;
}

bool IsSameFileByIdentity(const std::string& AFirst, const std::string& ASecond) {
  TFileKey a, b;
  return FileKeyOf(AFirst, a) && FileKeyOf(ASecond, b) && a == b;
}

TConversionReport RunConversion(const std::vector<TConversionItem>& AItems, TMorphexObj& AConverter,
                                const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks) {
  TConversionReport report;
  AConverter.SaveOnlyIfChanged = AOptions.SaveOnlyIfChanged;
  // Each target folder is flushed once, when the run ends, not after every
  // file: each target itself is still flushed before it replaces the old one.
  TDeferredFolderFlush folderFlush;

  // Sources still to convert, and targets this run wrote.
  TNotedFiles pendingSources;
  std::vector<std::optional<TNotedFiles::TEntry>> pendingEntry(AItems.size());
  for (size_t i = 0; i < AItems.size(); ++i) {
    TFileKey k;
    if (FileKeyOf(AItems[i].Path, k)) pendingEntry[i] = pendingSources.Note(k, AItems[i].Path);
  }
  TNotedFiles writtenTargets;

  for (size_t itemNo = 0; itemNo < AItems.size(); ++itemNo) {
    const TConversionItem& item = AItems[itemNo];
    TConversionResult result;
    result.Index = item.Index;
    result.Path = item.Path;
    bool sameFile = false;
    TFileKey sourceKey{};
    const bool sourceKnown = FileKeyOf(item.Path, sourceKey);
    if (pendingEntry[itemNo]) pendingSources.Forget(*pendingEntry[itemNo]);
    try {
      std::string target;
      const bool ok = ACallbacks.BuildTarget && ACallbacks.BuildTarget(item, target);
      result.Target = target;
      if (ACallbacks.ShowProgress) ACallbacks.ShowProgress(item.Path, target);
      TFileKey targetKey{};
      const bool targetExists = ok && FileKeyOf(target, targetKey);
      // A target named as the source is the source, whatever another
      // program put there since its identity was taken.
      sameFile = ok && (target == item.Path || (targetExists && sourceKnown && targetKey == sourceKey));
      // A target this run wrote, or a source still to come, by what the
      // target names at the moment of asking.
      auto claimed = [&] {
        TFileKey now{};
        return !sameFile && FileKeyOf(target, now) && (writtenTargets.Holds(now) || pendingSources.Holds(now));
      };
      if (!ok) {
        result.Status = fpsInvalidFileName;
      } else if (!IsRegularFile(item.Path)) {
        result.Status = fpsFileNotFound;
      } else if (claimed()) {
        result.Status = fpsFileExists;
      } else if (targetExists && !sameFile && ACallbacks.AskOverwrite &&
                 !ACallbacks.AskOverwrite(item.Path, target)) {
        result.Status = fpsFileExists;
      } else {
        AConverter.SourceSearchedFolder = item.SearchedFolder;
        for (int attempt = 0;; ++attempt) {
          if (!AConverter.LoadFile(item.Path)) {
            result.Status = fpsLoadingFailed;
            break;
          }
          // Checked again right before the write: the target may have
          // become one of those files meanwhile.
          if (claimed()) {
            result.Status = fpsFileExists;
            break;
          }
          result.Status = AConverter.SaveFile(target);
          const TSafeWriteReport& written = AConverter.LastWriteReport();
          // Another program replaced the source in place meanwhile (another
          // run, say): the new file is converted instead. One swapped for a
          // link is not.
          if (written.Refusal == TSafeWriteRefusal::Changed && sameFile && attempt < kMaxReplacedRetries &&
              IsRegularFile(item.Path) && !IsLink(item.Path))
            continue;
          result.Message = WriteReportMessage(written);
          break;
        }
        if (result.Status != fpsLoadingFailed && result.Status != fpsFileExists) {
          TFileKey writtenKey{};
          const bool targetNow = FileKeyOf(target, writtenKey);
          if (targetNow && AConverter.WasWritten()) writtenTargets.Note(writtenKey, target);
          if (result.Status < fpsError) {
            // Sameness is decided on the identities before the write: the safe
            // writer replaces the target by a new file, so an in-place target
            // has another identity afterwards and must still never be deleted.
            const bool sameNow = IsSameFileByIdentity(item.Path, target);
            if (AOptions.DeleteSource && AConverter.WasWritten() && targetNow && !sameFile && !sameNow &&
                PathExists(item.Path)) {
              // The target's name must be on the disk before the source's goes.
              folderFlush.Finish();
              ::unlink(item.Path.c_str());  // a failed delete is not the conversion's failure
            }
            if (AOptions.OpenTarget && targetNow && ACallbacks.OpenFile) ACallbacks.OpenFile(target);
          }
        }
      }
    } catch (const std::exception& e) {
      result.Status = fpsError;
      result.Error = e.what();
    } catch (...) {
      result.Status = fpsError;
      result.Error = "unknown error";
    }
    try {
      if (ACallbacks.ItemDone) ACallbacks.ItemDone(item, result.Status, sameFile);
    } catch (...) {
      // The item's outcome is already recorded; a failed refresh must not end the run.
    }
    report.Results.push_back(std::move(result));
    if (ACallbacks.KeepGoing && !ACallbacks.KeepGoing()) {
      report.Canceled = true;
      break;
    }
  }
  return report;
}
