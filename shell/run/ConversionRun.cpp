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
    bool SourceDeleted = false;
  };
  void Add(const std::string& ATarget, const TFileKey* AKey, const std::string& ASource) {
    Entries_.push_back({ATarget, ASource, false});
    TEntry* e = &Entries_.back();
    ByPath_[ATarget] = e;
    if (AKey) ByKey_[*AKey] = e;
  }
  TEntry* Find(const std::string& ATarget, const TFileKey* AKey);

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
  TWrittenTargets writtenTargets;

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
      int sysError = 0;
      if (!ok) {
        result.Status = fpsInvalidFileName;
        result.Reason = TargetFolderFailureReason(target);
      } else if (!IsRegularFile(item.Path)) {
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
          const TSafeWriteReport& written = AConverter.LastWriteReport();
          // Another program replaced the source in place meanwhile (another
          // run, say): the new file is converted instead. One swapped for a
          // link is not.
          if (written.Refusal == TSafeWriteRefusal::Changed && sameFile && attempt < kMaxReplacedRetries &&
              IsRegularFile(item.Path) && !IsLink(item.Path))
            continue;
          result.Message = WriteReportMessage(written);
          if (result.Status == fpsProcessingFailed) result.Reason = ProcessingFailureReason(AConverter);
          if (result.Status == fpsSavingFailed && result.Message.empty())
            result.Reason = SaveFailureReason(target, sysError);
          break;
        }
        if (result.Status != fpsLoadingFailed && result.Status != fpsFileExists) {
          TFileKey writtenKey{};
          const bool targetNow = FileKeyOf(target, writtenKey);
          if (AConverter.WasWritten()) writtenTargets.Add(target, targetNow ? &writtenKey : nullptr, item.Path);
          if (result.Status < fpsError) {
            // Sameness is decided on the identities before the write: the safe
            // writer replaces the target by a new file, so an in-place target
            // has another identity afterwards and must still never be deleted.
            const bool sameNow = IsSameFileByIdentity(item.Path, target);
            if (AOptions.DeleteSource && AConverter.WasWritten() && targetNow && !sameFile && !sameNow &&
                PathExists(item.Path)) {
              // The target's name must be on the disk before the source's goes.
              folderFlush.Finish();
              // A failed delete is not the conversion's failure.
              if (::unlink(item.Path.c_str()) == 0)
                if (auto* entry = writtenTargets.Find(target, targetNow ? &writtenKey : nullptr))
                  entry->SourceDeleted = true;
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
