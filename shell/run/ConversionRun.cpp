#include "shell/run/ConversionRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "components/storage/KOBFileNameCreator.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/StopSignals.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

using TFileKey = std::pair<dev_t, ino_t>;

std::string SystemReason(int AErrno) { return std::strerror(AErrno); }

// The targets this run wrote and the source each came from, found by path
// (a write may not be on the disk under its name yet) and by identity
// (another name of the same file). A hit by identity counts only while the
// written path still names that file: an inode number freed and reused
// meanwhile (another run over the same files) must not look like a target of
// this run.
class TWrittenTargets {
 public:
  struct TEntry {
    std::string Target;
    std::string Source;
    // Its source was deleted, or will be once the target's group commits:
    // replacing the target would lose that text for good.
    bool SourceDeleted = false;
  };
  void Add(const std::string& ATarget, const TFileKey* AKey, const std::string& ASource, bool ASourceGoes) {
    Entries_.push_back({ATarget, ASource, ASourceGoes});
    TEntry* e = &Entries_.back();
    ByPath_[ATarget] = e;
    if (AKey) ByKey_[*AKey] = e;
  }
  TEntry* Find(const std::string& ATarget, const TFileKey* AKey);
  // The identity of a target once its group committed it.
  void NoteKey(const std::string& ATarget, const TFileKey& AKey) {
    if (auto it = ByPath_.find(ATarget); it != ByPath_.end()) ByKey_[AKey] = it->second;
  }
  // A target whose write did not reach it after all.
  void Forget(const std::string& ATarget) { ByPath_.erase(ATarget); }

 private:
  std::deque<TEntry> Entries_;  // stable addresses
  std::unordered_map<std::string, TEntry*> ByPath_;
  std::map<TFileKey, TEntry*> ByKey_;
};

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

bool IsRegularFile(const std::string& APath) {
  struct stat st {};
  return ::stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}


bool IsLink(const std::string& APath) {
  struct stat st {};
  return ::lstat(APath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TWrittenTargets::TEntry* TWrittenTargets::Find(const std::string& ATarget, const TFileKey* AKey) {
  if (auto it = ByPath_.find(ATarget); it != ByPath_.end()) return it->second;
  if (AKey)
    if (auto it = ByKey_.find(*AKey); it != ByKey_.end()) {
      TFileKey now;
      if (FileKeyOf(it->second->Target, now) && now == *AKey) return it->second;
    }
  return nullptr;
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
  // The noted path that still names the file of AKey; null when none does.
  const std::string* Find(const TFileKey& AKey) const {
    const auto [from, to] = Files.equal_range(AKey);
    for (auto it = from; it != to; ++it) {
      TFileKey now;
      if (FileKeyOf(it->second, now) && now == AKey) return &it->second;
    }
    return nullptr;
  }

 private:
  std::multimap<TFileKey, std::string> Files;
};

// Whether ATarget may not be written for this item (status 7), with the
// reason and the other source: a target this run wrote (asked about where
// the caller asks, unless its source is gone), a listed source still to
// come, or an existing file the user declined to replace.
bool TargetRefused(const TConversionItem& AItem, const std::string& ATarget, bool ATargetExists,
                   const TFileKey& ATargetKey, bool ASameFile, TWrittenTargets& AWritten,
                   const TNotedFiles& APending, const TConversionCallbacks& ACallbacks,
                   TConversionResult& AResult) {
  if (ASameFile) return false;
  if (const auto* prior = AWritten.Find(ATarget, ATargetExists ? &ATargetKey : nullptr)) {
    AResult.OtherSource = prior->Source;
    AResult.Reason = "the target " + ATarget + " was written from " + prior->Source + " in this run";
    if (prior->SourceDeleted) AResult.Reason += ", whose file was deleted after it";
    if (!ACallbacks.AskOverwrite || prior->SourceDeleted) return true;
    return !ACallbacks.AskOverwrite(AItem.Path, ATarget);
  }
  if (!ATargetExists) return false;
  if (const std::string* other = APending.Find(ATargetKey)) {
    AResult.OtherSource = *other;
    AResult.Reason = "the target " + ATarget + " is the listed file " + *other + ", not converted yet";
    return true;
  }
  if (ACallbacks.AskOverwrite && !ACallbacks.AskOverwrite(AItem.Path, ATarget)) {
    AResult.Reason = "the target " + ATarget + " exists and was not to be replaced";
    return true;
  }
  return false;
}

// Checked again right before the write, by what the target names now: it
// may have become a listed source still to come, or a file this run wrote
// under another name, while the source was loaded.
bool TargetClaimedNow(const std::string& ATarget, bool ASameFile, TWrittenTargets& AWritten,
                      const TNotedFiles& APending, TConversionResult& AResult) {
  TFileKey now{};
  if (ASameFile || !FileKeyOf(ATarget, now)) return false;
  if (const std::string* other = APending.Find(now)) {
    AResult.OtherSource = *other;
    AResult.Reason = "the target " + ATarget + " is the listed file " + *other + ", not converted yet";
    return true;
  }
  if (const auto* prior = AWritten.Find(std::string(), &now); prior && prior->Target != ATarget) {
    AResult.OtherSource = prior->Source;
    AResult.Reason = "the target " + ATarget + " was written from " + prior->Source + " in this run";
    return true;
  }
  return false;
}

bool LoadSource(TMorphexObj& AConverter, const std::string& APath, int& AErrno) {
  errno = 0;
  const bool ok = AConverter.LoadFile(APath);
  AErrno = errno;
  return ok;
}

TFileProcessStatus SaveTarget(TMorphexObj& AConverter, const std::string& ATarget, int& AErrno) {
  errno = 0;
  const TFileProcessStatus status = AConverter.SaveFile(ATarget);
  AErrno = errno;
  return status;
}

}  // namespace

std::string NonRegularFileKind(const std::string& APath) {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "a special file";
}

std::string TargetFolderFailureReason(const std::string& ATarget) {
  if (!IsCompleteTargetPath(ATarget))
    return "no usable target name could be built from the storage options (\"" + ATarget + "\")";
  const size_t slash = ATarget.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : ATarget.substr(0, slash);
  // The deepest part of the folder that is there decides why the rest
  // could not be made.
  std::string existing = folder;
  struct stat st {};
  while (::stat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return "cannot create the folder " + folder + ": " + SystemReason(errno);
    const size_t up = existing.rfind('/');
    if (up == std::string::npos || existing == "/") return "cannot create the folder " + folder;
    existing = up == 0 ? std::string("/") : existing.substr(0, up);
  }
  if (!S_ISDIR(st.st_mode)) return "cannot create the folder " + folder + ": " + existing + " is not a folder";
  if (::access(existing.c_str(), W_OK | X_OK) != 0)
    return "cannot create the folder " + folder + ": " + SystemReason(errno);
  return "cannot create the folder " + folder;
}

std::string LoadFailureReason(const std::string& ASource, int AErrno) {
  struct stat st {};
  if (::stat(ASource.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxTextFileLoadSize)
    return "larger than 2 GiB, the largest file that is converted";
  const int fd = ::open(ASource.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  ::close(fd);
  // What the load itself met, where it is a reason a reader can act on.
  if (AErrno == EIO || AErrno == ENOMEM) return SystemReason(AErrno);
  return {};
}

std::string SaveFailureReason(const std::string& ATarget, int AErrno) {
  if (const std::string kind = NonRegularFileKind(ATarget); !kind.empty())
    return "the target " + ATarget + " is " + kind;
  if (AErrno != 0) return SystemReason(AErrno);
  return {};
}

std::string ProcessingFailureReason(const TMorphexObj& AConverter) {
  const TCodePageID cp = AConverter.DetectedCodePage;
  if ((cp >= cpUTF1 && cp <= cpUTFEBCDIC) || cp == cpGB18030)
    return "its encoding (" + EncodingToName(cp, false) + ") can only be kept, not converted";
  // Else the content was judged binary (also a guessed encoding whose
  // decoding had to replace units); the program's own steps (line breaks)
  // stop no search, so nothing else refuses a loaded file here.
  return kNotATextFileReason;
}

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

namespace {

// An item converted whose outcome waits for its group's commit.
struct TWaitingItem {
  const TConversionItem* Item = nullptr;
  int64_t Tag = 0;  // its position in this run, as the group's outcomes carry it
  TConversionResult Result;
  bool SameFile = false;
  bool Written = false;  // the engine handed its target to the group
  bool SourceKnown = false;
  TFileKey SourceKey{};  // the source's identity when it was converted
};

// Called inside a catch: the exception that ended an item's step becomes
// status 4 with its text, and the run goes on.
void RecordException(TConversionResult& AResult) {
  AResult.Status = fpsError;
  try {
    throw;
  } catch (const std::exception& e) {
    AResult.Error = e.what();
  } catch (...) {
    AResult.Error = "unknown error";
  }
}

// What follows an item once its target is final (its group committed, or
// nothing was written): the source deleted when asked and allowed, the
// target opened, the caller told.
void FinishItem(TWaitingItem& AWaiting, const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks,
                TWrittenTargets& AWrittenTargets) {
  const TConversionItem& item = *AWaiting.Item;
  TConversionResult& result = AWaiting.Result;
  try {
    // Looked at only where something follows from it (many small files:
    // each system call counts).
    const bool wanted = AWaiting.Written || (AOptions.OpenTarget && result.Status < fpsError);
    TFileKey writtenKey{};
    const bool targetNow = wanted && !result.Target.empty() && FileKeyOf(result.Target, writtenKey);
    if (targetNow && AWaiting.Written) AWrittenTargets.NoteKey(result.Target, writtenKey);
    if (result.Status < fpsError) {
      // Sameness is decided on the identities before the write: the safe
      // writer replaces the target by a new file, so an in-place target has
      // another identity afterwards and must still never be deleted. The
      // group's commit flushed the target's folder: its name is on the disk
      // before the source's goes. Only the file that was converted is
      // deleted: a later item of the group may have written a new file under
      // the source's name meanwhile.
      TFileKey sourceNow{};
      if (AOptions.DeleteSource && AWaiting.Written && targetNow && !AWaiting.SameFile && AWaiting.SourceKnown &&
          !IsSameFileByIdentity(item.Path, result.Target) && FileKeyOf(item.Path, sourceNow) &&
          sourceNow == AWaiting.SourceKey) {
        // A failed delete is not the conversion's failure.
        ::unlink(item.Path.c_str());
      }
      if (AOptions.OpenTarget && targetNow && ACallbacks.OpenFile) ACallbacks.OpenFile(result.Target);
    }
  } catch (...) {
    RecordException(result);
  }
  try {
    if (ACallbacks.ItemDone) ACallbacks.ItemDone(item, result.Status, AWaiting.SameFile);
  } catch (...) {
    // The item's outcome is already recorded; a failed refresh must not end the run.
  }
}

}  // namespace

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

  // Sources still to convert, and targets this run wrote (known by path
  // from the moment they are handed to the group, by identity once there).
  TNotedFiles pendingSources;
  std::vector<std::optional<TNotedFiles::TEntry>> pendingEntry(AItems.size());
  for (size_t i = 0; i < AItems.size(); ++i) {
    TFileKey k;
    if (FileKeyOf(AItems[i].Path, k)) pendingEntry[i] = pendingSources.Note(k, AItems[i].Path);
  }
  TWrittenTargets writtenTargets;

  // Items waiting for their group, in list order, with consecutive tags.
  std::deque<TWaitingItem> waiting;
  // Takes the group's outcomes, then hands on every waiting item whose files
  // have all been committed (all of them when the group is empty).
  const auto deliver = [&] {
    for (const auto& outcome : group.TakeOutcomes()) {
      if (outcome.Ok || waiting.empty() || outcome.Tag < waiting.front().Tag) continue;
      const auto k = static_cast<size_t>(outcome.Tag - waiting.front().Tag);
      if (k >= waiting.size()) continue;
      TWaitingItem& w = waiting[k];
      w.Result.Status = fpsSavingFailed;
      w.Written = false;
      writtenTargets.Forget(w.Result.Target);
      if (const std::string message = WriteReportMessage(outcome.Report); !message.empty())
        w.Result.Message = message;
      else if (w.Result.Reason.empty())
        w.Result.Reason = SaveFailureReason(w.Result.Target, outcome.Error);
    }
    while (!waiting.empty() && (!group.HasPending() || waiting.front().Tag < group.FirstPendingTag())) {
      TWaitingItem w = std::move(waiting.front());
      waiting.pop_front();
      FinishItem(w, AOptions, ACallbacks, writtenTargets);
      report.Results.push_back(std::move(w.Result));
    }
  };

  for (size_t itemNo = 0; itemNo < AItems.size(); ++itemNo) {
    const TConversionItem& item = AItems[itemNo];
    TConversionResult result;
    result.Index = item.Index;
    result.Path = item.Path;
    bool sameFile = false;
    bool written = false;
    TFileKey sourceKey{};
    bool sourceRegular = false;
    const bool sourceKnown = FileKeyOf(item.Path, sourceKey, sourceRegular);
    if (pendingEntry[itemNo]) pendingSources.Forget(*pendingEntry[itemNo]);
    const auto itemTag = static_cast<int64_t>(itemNo);
    group.SetTag(itemTag);
    try {
      std::string target;
      const bool ok = ACallbacks.BuildTarget && ACallbacks.BuildTarget(item, target);
      result.Target = target;
      if (ACallbacks.ShowProgress) ACallbacks.ShowProgress(item.Path, target);
      // A target named as the source was looked at just above.
      const bool namedAsSource = ok && target == item.Path;
      TFileKey targetKey = namedAsSource ? sourceKey : TFileKey{};
      const bool targetExists = namedAsSource ? sourceKnown : ok && FileKeyOf(target, targetKey);
      // A target named as the source is the source, whatever another
      // program put there since its identity was taken.
      sameFile = ok && (target == item.Path || (targetExists && sourceKnown && targetKey == sourceKey));
      int sysError = 0;
      if (!ok) {
        result.Status = fpsInvalidFileName;
        result.Reason = TargetFolderFailureReason(target);
      } else if (!sourceKnown || !sourceRegular) {
        result.Status = fpsFileNotFound;
        if (const std::string kind = NonRegularFileKind(item.Path); !kind.empty()) result.Reason = "it is " + kind;
      } else if (TargetRefused(item, target, targetExists, targetKey, sameFile, writtenTargets, pendingSources,
                               ACallbacks, result)) {
        result.Status = fpsFileExists;
      } else {
        result.Reason.clear();  // a target the user let replace
        result.OtherSource.clear();
        AConverter.SourceSearchedFolder = item.SearchedFolder;
        for (int attempt = 0;; ++attempt) {
          if (!LoadSource(AConverter, item.Path, sysError)) {
            result.Status = fpsLoadingFailed;
            result.Reason = LoadFailureReason(item.Path, sysError);
            break;
          }
          if (TargetClaimedNow(target, sameFile, writtenTargets, pendingSources, result)) {
            result.Status = fpsFileExists;
            break;
          }
          result.Status = SaveTarget(AConverter, target, sysError);
          const TSafeWriteReport& writeReport = AConverter.LastWriteReport();
          // Another program replaced the source in place meanwhile (another
          // run, say): the new file is converted instead. One swapped for a
          // link is not.
          if (writeReport.Refusal == TSafeWriteRefusal::Changed && sameFile && attempt < kMaxReplacedRetries &&
              IsRegularFile(item.Path) && !IsLink(item.Path))
            continue;
          result.Message = WriteReportMessage(writeReport);
          if (result.Status == fpsProcessingFailed) result.Reason = ProcessingFailureReason(AConverter);
          if (result.Status == fpsSavingFailed && result.Message.empty())
            result.Reason = SaveFailureReason(target, sysError);
          break;
        }
        written = result.Status != fpsLoadingFailed && result.Status != fpsFileExists && AConverter.WasWritten();
        if (written) writtenTargets.Add(target, nullptr, item.Path, AOptions.DeleteSource && !sameFile);
      }
    } catch (...) {
      RecordException(result);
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
