#include "shell/run/ConversionRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <exception>
#include <filesystem>
#include <set>
#include <utility>

#include "foundation/platform/SafeFile.h"
#include "foundation/platform/StopSignals.h"

namespace {

using TFileKey = std::pair<dev_t, ino_t>;

bool FileKeyOf(const std::string& APath, TFileKey& AKey) {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0) return false;
  AKey = {st.st_dev, st.st_ino};
  return true;
}

// Identity and whether it is a regular file, with one stat.
bool FileKeyOf(const std::string& APath, TFileKey& AKey, bool& ARegular) {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0) return false;
  AKey = {st.st_dev, st.st_ino};
  ARegular = S_ISREG(st.st_mode);
  return true;
}

std::string NormalPath(const std::string& APath) {
  return std::filesystem::path(APath).lexically_normal().string();
}

// What follows an item once its target is final (its group committed, or
// nothing was written): the source deleted when asked and allowed, the
// target opened, the caller told.
void FinishItem(const TConversionItem& AItem, const TFileKey* ASourceKey, TConversionResult& AResult, bool ASameFile,
                bool AWritten, const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks,
                std::set<TFileKey>& AWrittenTargets) {
  try {
    // Looked at only where something follows from it (many small files:
    // each system call counts).
    const bool wanted = AWritten || (AOptions.OpenTarget && AResult.Status < fpsError);
    TFileKey writtenKey{};
    const bool targetNow = wanted && !AResult.Target.empty() && FileKeyOf(AResult.Target, writtenKey);
    if (targetNow && AWritten) AWrittenTargets.insert(writtenKey);
    if (AResult.Status < fpsError) {
      // Sameness is decided on the identities before the write: the safe
      // writer replaces the target by a new file, so an in-place target
      // has another identity afterwards and must still never be deleted.
      // The group's commit flushed the target's folder: its name is on the
      // disk before the source's goes. Only the file that was converted is
      // deleted: a later item of the group may have written a new file
      // under the source's name meanwhile.
      TFileKey sourceNow{};
      if (AOptions.DeleteSource && AWritten && targetNow && !ASameFile && ASourceKey &&
          !IsSameFileByIdentity(AItem.Path, AResult.Target) && FileKeyOf(AItem.Path, sourceNow) &&
          sourceNow == *ASourceKey)
        ::unlink(AItem.Path.c_str());  // a failed delete is not the conversion's failure
      if (AOptions.OpenTarget && targetNow && ACallbacks.OpenFile) ACallbacks.OpenFile(AResult.Target);
    }
  } catch (const std::exception& e) {
    AResult.Status = fpsError;
    AResult.Error = e.what();
  } catch (...) {
    AResult.Status = fpsError;
    AResult.Error = "unknown error";
  }
  try {
    if (ACallbacks.ItemDone) ACallbacks.ItemDone(AItem, AResult.Status, ASameFile);
  } catch (...) {
    // The item's outcome is already recorded; a failed refresh must not end the run.
  }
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
  // SIGINT, SIGTERM and SIGHUP end the run as Cancel does, and a write in
  // progress is dropped (its temporary file removed).
  TStopSignalScope stopSignals;
  // Targets are written in groups: each one is on the disk before its
  // rename, with one flush per file system for the whole group (see
  // TSafeFileGroup). An item's outcome is final, and is handed on, only once
  // its group committed.
  TSafeFileGroup group;

  // Sources still to convert, by identity, and targets this run wrote
  // (those still in the group by path: they are not on the disk yet).
  std::multiset<TFileKey> pendingSources;
  for (const auto& item : AItems) {
    TFileKey k;
    if (FileKeyOf(item.Path, k)) pendingSources.insert(k);
  }
  std::set<TFileKey> writtenTargets;
  std::set<std::string> groupTargets;

  // Items converted whose outcome waits for their group, in list order.
  struct TWaiting {
    const TConversionItem* Item = nullptr;
    int64_t Tag = 0;  // the position in this run, as the group's outcomes carry it
    TConversionResult Result;
    bool SameFile = false;
    bool Written = false;  // the engine handed its target to the group
    bool SourceKnown = false;
    TFileKey SourceKey{};  // the source's identity when it was converted
  };
  std::deque<TWaiting> waiting;
  int64_t tag = 0;

  // Takes the group's outcomes, then hands on every waiting item whose
  // files have all been committed (all of them when the group is empty).
  const auto deliver = [&] {
    // Waiting items carry consecutive tags (each item is queued).
    for (const auto& outcome : group.TakeOutcomes()) {
      if (outcome.Ok || waiting.empty() || outcome.Tag < waiting.front().Tag) continue;
      const auto k = static_cast<size_t>(outcome.Tag - waiting.front().Tag);
      if (k >= waiting.size()) continue;
      waiting[k].Result.Status = fpsSavingFailed;
      waiting[k].Written = false;
    }
    if (!group.HasPending()) groupTargets.clear();
    while (!waiting.empty() &&
           (!group.HasPending() || waiting.front().Tag < group.FirstPendingTag())) {
      TWaiting w = std::move(waiting.front());
      waiting.pop_front();
      FinishItem(*w.Item, w.SourceKnown ? &w.SourceKey : nullptr, w.Result, w.SameFile, w.Written, AOptions,
                 ACallbacks, writtenTargets);
      report.Results.push_back(std::move(w.Result));
    }
  };

  for (const auto& item : AItems) {
    TConversionResult result;
    result.Index = item.Index;
    result.Path = item.Path;
    bool sameFile = false;
    bool written = false;
    TFileKey sourceKey{};
    bool sourceRegular = false;
    const bool sourceKnown = FileKeyOf(item.Path, sourceKey, sourceRegular);
    if (sourceKnown) {
      auto it = pendingSources.find(sourceKey);
      if (it != pendingSources.end()) pendingSources.erase(it);
    }
    const int64_t itemTag = tag++;
    group.SetTag(itemTag);
    try {
      std::string target;
      const bool ok = ACallbacks.BuildTarget && ACallbacks.BuildTarget(item, target);
      result.Target = target;
      if (ACallbacks.ShowProgress) ACallbacks.ShowProgress(item.Path, target);
      TFileKey targetKey{};
      const bool targetExists = ok && FileKeyOf(target, targetKey);
      sameFile = targetExists && sourceKnown && targetKey == sourceKey;
      const std::string targetName = ok ? NormalPath(target) : std::string();
      if (!ok) {
        result.Status = fpsInvalidFileName;
      } else if (!sourceKnown || !sourceRegular) {
        result.Status = fpsFileNotFound;
      } else if (groupTargets.count(targetName) != 0 ||
                 (targetExists && !sameFile &&
                  (writtenTargets.count(targetKey) != 0 || pendingSources.count(targetKey) != 0))) {
        result.Status = fpsFileExists;
      } else if (targetExists && !sameFile && ACallbacks.AskOverwrite &&
                 !ACallbacks.AskOverwrite(item.Path, target)) {
        result.Status = fpsFileExists;
      } else if (!AConverter.LoadFile(item.Path)) {
        result.Status = fpsLoadingFailed;
      } else {
        result.Status = AConverter.SaveFile(target);
        written = AConverter.WasWritten();
        if (written) groupTargets.insert(targetName);
      }
    } catch (const std::exception& e) {
      result.Status = fpsError;
      result.Error = e.what();
    } catch (...) {
      result.Status = fpsError;
      result.Error = "unknown error";
    }
    waiting.push_back({&item, itemTag, std::move(result), sameFile, written, sourceKnown, sourceKey});
    group.CommitIfDue();
    deliver();
    const bool stop = StopSignalReceived() != 0 || (ACallbacks.KeepGoing && !ACallbacks.KeepGoing());
    if (stop) {
      report.Canceled = true;
      break;
    }
  }
  // What the run wrote is committed, also after Cancel or a stop signal:
  // each file there is complete, and the group's commit is bounded.
  group.Commit();
  deliver();
  report.StopSignal = StopSignalReceived();
  if (report.StopSignal != 0) report.Canceled = true;
  return report;
}
