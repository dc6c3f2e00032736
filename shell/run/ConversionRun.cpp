#include "shell/run/ConversionRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <set>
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

}  // namespace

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

  // Sources still to convert, by identity, and targets this run wrote.
  std::multiset<TFileKey> pendingSources;
  for (const auto& item : AItems) {
    TFileKey k;
    if (FileKeyOf(item.Path, k)) pendingSources.insert(k);
  }
  std::set<TFileKey> writtenTargets;

  for (const auto& item : AItems) {
    TConversionResult result;
    result.Index = item.Index;
    result.Path = item.Path;
    bool sameFile = false;
    TFileKey sourceKey{};
    const bool sourceKnown = FileKeyOf(item.Path, sourceKey);
    if (sourceKnown) {
      auto it = pendingSources.find(sourceKey);
      if (it != pendingSources.end()) pendingSources.erase(it);
    }
    try {
      std::string target;
      const bool ok = ACallbacks.BuildTarget && ACallbacks.BuildTarget(item, target);
      result.Target = target;
      if (ACallbacks.ShowProgress) ACallbacks.ShowProgress(item.Path, target);
      TFileKey targetKey{};
      const bool targetExists = ok && FileKeyOf(target, targetKey);
      sameFile = targetExists && sourceKnown && targetKey == sourceKey;
      if (!ok) {
        result.Status = fpsInvalidFileName;
      } else if (!IsRegularFile(item.Path)) {
        result.Status = fpsFileNotFound;
      } else if (targetExists && !sameFile &&
                 (writtenTargets.count(targetKey) != 0 || pendingSources.count(targetKey) != 0)) {
        result.Status = fpsFileExists;
      } else if (targetExists && !sameFile && ACallbacks.AskOverwrite &&
                 !ACallbacks.AskOverwrite(item.Path, target)) {
        result.Status = fpsFileExists;
      } else if (!AConverter.LoadFile(item.Path)) {
        result.Status = fpsLoadingFailed;
      } else {
        result.Status = AConverter.SaveFile(target);
        TFileKey writtenKey{};
        const bool targetNow = FileKeyOf(target, writtenKey);
        if (targetNow && AConverter.WasWritten()) writtenTargets.insert(writtenKey);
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
