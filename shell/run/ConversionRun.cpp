#include "shell/run/ConversionRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "components/storage/KOBFileNameCreator.h"
#include "foundation/basic/OnScopeExit.h"
#include "foundation/basic/WorkStopCheck.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/StopSignals.h"
#include "foundation/regex/KOBRegExprErrors.h"
#include "foundation/regex/KOBRegExprStopCheck.h"
#include "shell/run/ConversionRunMemory.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "texts/SprResGlobal.h"

namespace {

using TFileKey = std::pair<dev_t, ino_t>;

std::string SystemReason(int AErrno) { return std::strerror(AErrno); }

// Why a source stays where its delete was asked for, in batch mode's words
// (after "the source was kept: "); AReason is the failing call's.
std::string KeptSourceWords(TSourceKeptWhy AWhy, const std::string& AReason) {
  switch (AWhy) {
    case TSourceKeptWhy::Stopped: return "the run was stopped before it was deleted";
    case TSourceKeptWhy::Changed: return "it changed since it was read";
    case TSourceKeptWhy::NotLookedAt: return "it or its copy could not be looked at";
    case TSourceKeptWhy::CopyNotLookedAtAgain: return "its copy could not be looked at again: " + AReason;
    case TSourceKeptWhy::NotDeleted: return "it could not be deleted: " + AReason;
    case TSourceKeptWhy::None: break;
  }
  return {};
}

// A target's path as disks that ignore case may take it (CaseFoldedKeys):
// targets with a key in common may be one file on such a disk; whether
// they are is looked at (OneFileForBoth).
using TFoldedKeys = std::vector<std::string>;

TFileKey KeyOf(const struct stat& AStat) { return {AStat.st_dev, AStat.st_ino}; }
TFileKey KeyOf(const TFileIdentity& AFile) {
  return {static_cast<dev_t>(AFile.Device), static_cast<ino_t>(AFile.Inode)};
}
TFileIdentity IdentityOf(const TFileKey& AKey) {
  return {static_cast<uint64_t>(AKey.first), static_cast<uint64_t>(AKey.second), true};
}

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
    // The folders its write went into: the target is looked at that way.
    TSafeWriteFolder Way;
    // The copy, once its item was handed on (unknown before): where its
    // file system's numbers last, by its identity; elsewhere (FUSE) by the
    // version its file system told right after its rename, unknown where
    // the run took none.
    TFileVersion Copy;
    // Whether they last, as its folder was prepared.
    bool NumbersLast() const { return Way.Prepared && Way.Prepared->NumbersLast(); }
  };
  // AFolded: ATarget's CaseFoldedKeys.
  void Add(const std::string& ATarget, const TFoldedKeys& AFolded, const TFileKey* AKey, const std::string& ASource,
           bool ASourceGoes, const TSafeWriteFolder& AWay) {
    Entries_.push_back({ATarget, ASource, ASourceGoes, AWay, {}});
    TEntry* e = &Entries_.back();
    // Kept for the rest of the run: the folders on its way are not kept
    // open for it (a later look proves them).
    e->Way.Pins.reset();
    ByPath_[ATarget] = e;
    if (AKey) ByKey_[*AKey] = e;
    for (const std::string& key : AFolded) ByFolded_.emplace(key, e);
  }
  TEntry* Find(const std::string& ATarget, const TFileKey* AKey);
  // The targets written under a path that differs from ATarget's only in
  // case (AFolded: ATarget's CaseFoldedKeys), each once.
  std::vector<TEntry> CaseVariants(const std::string& ATarget, const TFoldedKeys& AFolded) const {
    std::vector<TEntry> found;
    std::set<const TEntry*> seen;
    for (const std::string& key : AFolded) {
      const auto [from, to] = ByFolded_.equal_range(key);
      for (auto it = from; it != to; ++it)
        if (it->second->Target != ATarget && ByPath_.count(it->second->Target) != 0 && seen.insert(it->second).second)
          found.push_back(*it->second);
    }
    return found;
  }
  // The identity of a target once its group committed it, and with
  // ARenamed (the version taken right after its rename, if any) the copy
  // as its item was handed on (TEntry::Copy).
  void NoteKey(const std::string& ATarget, const TFileKey& AKey, const TFileVersion* ARenamed = nullptr) {
    const auto it = ByPath_.find(ATarget);
    if (it == ByPath_.end()) return;
    ByKey_[AKey] = it->second;
    if (ARenamed) it->second->Copy = it->second->NumbersLast() ? TFileVersion{IdentityOf(AKey)} : *ARenamed;
  }
  // A target whose write did not reach it after all.
  void Forget(const std::string& ATarget) { ByPath_.erase(ATarget); }

 private:
  std::deque<TEntry> Entries_;  // stable addresses
  std::unordered_map<std::string, TEntry*> ByPath_;
  std::map<TFileKey, TEntry*> ByKey_;
  std::unordered_multimap<std::string, TEntry*> ByFolded_;
};

// A source's identity, with one look. Every path of a run is looked at
// under the link rule, as its read and its write reach it: behind a
// refused link nothing is known, whatever lies there. Targets are looked at
// as their writes reach them (TargetKeyOf).
bool FileKeyOf(const std::string& APath, TFileKey& AKey) {
  const TLinkRuleLook look = LookUnderLinkRuleAnyLength(APath);
  if (!look.Found()) return false;
  AKey = {look.St.st_dev, look.St.st_ino};
  return true;
}

// The identity of a target, looked at as its write into the folders AWay
// reaches it (a path of any length too): below a save folder the run
// holds, through the folders it holds, so that nothing behind a link or
// another folder put at a held name is looked at. Nothing usable is found
// there: its write fails with the held folder's words. Before the write
// (`AToReplace`), what the write would replace: the name in the folder the
// write goes into (LookWhereWriteGoes).
bool TargetKeyOf(const std::string& ATarget, const TSafeWriteFolder& AWay, TFileKey& AKey, bool AToReplace = false) {
  const TLinkRuleLook look = AToReplace ? LookWhereWriteGoes(ATarget, AWay) : LookAtWriteTarget(ATarget, AWay);
  if (!look.Found()) return false;
  AKey = KeyOf(look.St);
  return true;
}

TWrittenTargets::TEntry* TWrittenTargets::Find(const std::string& ATarget, const TFileKey* AKey) {
  if (auto it = ByPath_.find(ATarget); it != ByPath_.end()) return it->second;
  if (AKey)
    if (auto it = ByKey_.find(*AKey); it != ByKey_.end()) {
      TFileKey now;
      if (TargetKeyOf(it->second->Target, it->second->Way, now) && now == *AKey) return it->second;
    }
  return nullptr;
}

// Why a file list or settings file of another user was not converted, in
// batch mode's words (the window reads them in the interface language): a
// list's reason is the one its line has where it is not read as a list.
constexpr int32_t kReasonOtherUsersList = 795;
constexpr int32_t kReasonOtherUsersSettings = 798;

// How often an in-place item whose source another program replaced while it
// was converted is loaded and converted again.
constexpr int kMaxReplacedRetries = 2;

// Workers of a run at most, and how many items each may be ahead of the
// one handed on next (enough that one slow item does not leave the others
// idle; a Cancel waits only for the items under way).
constexpr size_t kMaxWorkers = 4;
constexpr size_t kItemsAheadPerWorker = 32;
int gWorkersForTests = -1;
void (*gBeforeTargetLookForTests)(const std::string&) = nullptr;
void (*gBeforeLoadForTests)(const std::string&) = nullptr;
// How long the interface thread waits for room at a time before it asks
// whether to go on (KeepGoing lets the interface's events run).
constexpr std::chrono::milliseconds kRoomWaitSlice{20};


// The listed sources, noted by the identity they had when the run started,
// each with its path and its place in the run: a later identity matches only
// when that path still names the file, and only a source still to come
// (after the item asking) counts. Fixed once the run starts, so that workers
// read it without a lock.
class TNotedFiles {
 public:
  void Note(const TFileKey& AKey, const std::string& APath, size_t AItemNo) {
    Files.emplace(AKey, TEntry{APath, AItemNo});
    Paths.emplace(APath, AItemNo);
  }
  // Whether more than one source was the file of AKey when the run started
  // (hard or symbolic links to it).
  bool ListedMoreThanOnce(const TFileKey& AKey) const { return Files.count(AKey) > 1; }
  // The path of a source after AItemNo that is the file of AKey now, else
  // APath where a source after AItemNo is listed by that very path (where
  // numbers do not last, FUSE, the file there may show another number than
  // the one noted, and is that source all the same); null where none is.
  const std::string* Find(const TFileKey& AKey, const std::string& APath, size_t AItemNo) const {
    const auto [from, to] = Files.equal_range(AKey);
    for (auto it = from; it != to; ++it) {
      TFileKey now;
      if (it->second.ItemNo > AItemNo && FileKeyOf(it->second.Path, now) && now == AKey) return &it->second.Path;
    }
    const auto [at, end] = Paths.equal_range(APath);
    return std::any_of(at, end, [&](const auto& AEntry) { return AEntry.second > AItemNo; }) ? &APath : nullptr;
  }

 private:
  struct TEntry {
    std::string Path;
    size_t ItemNo = 0;
  };
  std::multimap<TFileKey, TEntry> Files;
  std::unordered_multimap<std::string, size_t> Paths;
};

// The sources this run deleted that other names still lead to (hard links,
// listed too), each with the versions its deletes found and the one the
// last of them left: removing a name changes the file's change time, which
// must not keep another of its names read before that delete. Only what a
// look right after the delete found counts, and only where it found the
// change time alone moved and one link fewer (RemoveFileUnderLinkRule
// leaves it unknown otherwise, which ends the chain); a file changed by anyone else since is
// another version than those noted, and stays. Of a file listed under
// several names, the names its deletes removed are kept too, also once no
// name leads to it (a symbolic link listed after it, leading to one of
// them, then leads nowhere for the run's own delete alone).
class TOwnDeletes {
 public:
  // What the delete of a name of the file read as ALoaded must find: the
  // version this run's own deletes left, where ALoaded is one they found
  // (unknown once none of its names is left), with the names they removed;
  // else ALoaded itself.
  struct TExpected {
    TFileVersion Version;
    std::vector<TRemovedName> Removed;
  };
  TExpected Expected(const TFileVersion& ALoaded) const {
    const auto it = Files_.find(KeyOf(ALoaded.Identity));
    if (it == Files_.end()) return {ALoaded, {}};
    const TChain& chain = it->second;
    for (const TFileVersion& found : chain.Found)
      if (found.Is(ALoaded)) return {chain.Left, chain.Removed};
    return {ALoaded, {}};
  }
  // A delete found AFound and left ALeft (unknown: no name leads to the
  // file any more, or it could not be looked at), removing the name
  // AOwn.Where (where noted) of it.
  void Note(const TFileVersion& AFound, const TFileVersion& ALeft, const TOwnRemovals& AOwn) {
    const TFileKey key = KeyOf(AFound.Identity);
    if (!ALeft.Known() && !(AOwn.Emptied && AOwn.Where.Known())) {
      Files_.erase(key);
      return;
    }
    TChain& chain = Files_[key];
    // Only a chain that this delete goes on goes on: after any other change
    // the versions found before it no longer stand for the file.
    if (!chain.Left.Is(AFound)) {
      chain.Found.clear();
      chain.Removed.clear();
    }
    chain.Found.push_back(AFound);
    if (AOwn.Where.Known()) chain.Removed.push_back(AOwn.Where);
    chain.Left = ALeft;
  }

 private:
  struct TChain {
    std::vector<TFileVersion> Found;
    std::vector<TRemovedName> Removed;
    TFileVersion Left;
  };
  std::map<TFileKey, TChain> Files_;
};

// What a run shares between the interface thread and its workers: the
// targets written (changed only on the interface thread, under the lock;
// workers look under it), the listed sources (fixed), the sources it
// deleted (under the lock), the room of the files in flight (its own lock)
// and whether the run is to stop.
struct TRunShared {
  TRunShared(bool AHoldSources, bool AHoldWritten) : HoldSources(AHoldSources), HoldWritten(AHoldWritten) {}
  // Each source to be deleted is held from its load until its delete
  // (TMorphexObj::KeepLoadedSource): one descriptor more per item in flight.
  const bool HoldSources;
  // Each file written is held until the looks at it before its source is
  // deleted or it is opened (TMorphexObj::HoldWrittenTargets): no other
  // file put at its name meanwhile can have its number.
  const bool HoldWritten;
  TRunMemory Memory{RunFileMemoryBound()};
  // Set by the interface thread once Cancel or a stop signal came (the
  // workers cannot ask KeepGoing): the workers' reads end at it.
  std::atomic<bool> Stopping{false};
  std::mutex Lock;
  TWrittenTargets Written;
  TNotedFiles Pending;
  TOwnDeletes Deleted;
  // The files the items in flight write, by identity, with the item's place:
  // their sources (noted when they are begun) and the existing targets they
  // replace (noted by the worker that decided them). Under the lock.
  std::multiset<std::pair<TFileKey, size_t>> InFlight;
  // Whether an item before AItemNo, still in flight, writes the file of AKey.
  bool WrittenBefore(const TFileKey& AKey, size_t AItemNo) {
    std::lock_guard guard(Lock);
    const auto first = InFlight.lower_bound({AKey, 0});
    return first != InFlight.end() && first->first == AKey && first->second < AItemNo;
  }
  void NoteInFlight(const TFileKey& AKey, size_t AItemNo) {
    std::lock_guard guard(Lock);
    InFlight.emplace(AKey, AItemNo);
  }
  void ForgetInFlight(const TFileKey& AKey, size_t AItemNo) {
    std::lock_guard guard(Lock);
    if (const auto it = InFlight.find({AKey, AItemNo}); it != InFlight.end()) InFlight.erase(it);
  }
  // A written target found again, copied out under the lock.
  bool FindWritten(const std::string& ATarget, const TFileKey* AKey, TWrittenTargets::TEntry& AFound) {
    std::lock_guard guard(Lock);
    const auto* e = Written.Find(ATarget, AKey);
    if (e) AFound = *e;
    return e != nullptr;
  }
  // The targets written under a path that differs from ATarget's only in
  // case; the caller looks whether one is the very file at ATarget
  // (OneFileForBoth). AFolded: ATarget's CaseFoldedKeys.
  std::vector<TWrittenTargets::TEntry> CaseVariants(const std::string& ATarget, const TFoldedKeys& AFolded) {
    std::lock_guard guard(Lock);
    return Written.CaseVariants(ATarget, AFolded);
  }
};

// The folder of the name after the "/" at ASlash in APath ("." where no
// "/" comes before it).
std::string FolderBefore(const std::string& APath, size_t ASlash) {
  return ASlash == std::string::npos ? "." : ASlash == 0 ? "/" : APath.substr(0, ASlash);
}

// Why AWhat (a target or a folder, with the word for it) was not written:
// the folder holding the name AReport.StoppedAt, which may be AReport.CaseOf
// under another case, could not be listed to tell (AErrno).
std::string CaseOfReason(const std::string& AWhat, const TSafeWriteReport& AReport, int AErrno) {
  const std::string& at = AReport.StoppedAt;
  return AWhat + " may be " + AReport.CaseOf + " under another case of its name, and the folder " +
         FolderBefore(at, at.rfind('/')) + " could not be listed to tell: " + SystemReason(AErrno != 0 ? AErrno : EIO);
}

// Whether the file at the existing target ATarget (found there as AKey,
// reached by AWay) is still the copy AWritten of this run: by its number
// where numbers last, elsewhere by its version as its file system tells it
// now, its number aside (another name of it shows another). Unknown (no
// copy known, or no look made) counts as the copy: a refusal loses nothing.
bool StillTheCopy(const TWrittenTargets::TEntry& AWritten, const std::string& ATarget, const TFileKey& AKey,
                  const TSafeWriteFolder& AWay) {
  if (!AWritten.Copy.Known()) return true;
  if (AWritten.NumbersLast()) return KeyOf(AWritten.Copy.Identity) == AKey;
  TSafeWriteReport refused;
  const TLinkRuleLook look = LookAtWriteTarget(ATarget, AWay, &refused, false, true);
  // A folder on its way not as the run holds it (a link there): no copy of
  // the run's stands there, and the write is refused in its own words.
  if (refused.Refusal != TSafeWriteRefusal::None) return false;
  TFileVersion now;
  if (!look.Found() || !look.Held || !look.Held->Ok() || !FreshFileVersionAt(look.Held->Get(), "", now)) return true;
  now.Identity.Inode = AWritten.Copy.Identity.Inode;
  return now.Is(AWritten.Copy);
}

// Whether the disk holds one file for the existing target ATarget (found
// there as AKey, reached by AWay) and the target AWritten this run wrote
// under a path that differs only in case, whose copy it still is
// (StillTheCopy): where numbers last, the number tells it; elsewhere the
// listings of their folders (ListedApartOnWay). A listing that cannot be
// read tells nothing, with why in AUntold.
bool OneFileForBoth(const std::string& ATarget, const TFileKey& AKey, const TWrittenTargets::TEntry& AWritten,
                    const TSafeWriteFolder& AWay, std::string& AUntold) {
  TFileKey written{};
  if (AWritten.NumbersLast() && !AWritten.Copy.Known())
    return TargetKeyOf(AWritten.Target, AWritten.Way, written) && written == AKey;
  TSafeWriteReport report;
  const int apart = AWritten.NumbersLast() ? 0 : ListedApartOnWay(ATarget, AWritten.Target, AWay, report);
  if (const int error = errno; apart < 0 && report.Refusal == TSafeWriteRefusal::None)
    AUntold = CaseOfReason("the target " + ATarget, report, error);
  return apart == 0 && StillTheCopy(AWritten, ATarget, AKey, AWay);
}

// Whether the existing target ATarget (the file there, AKey; null where
// none is), reached by AWay, is claimed for item AItemNo, with why in
// AResult, at the look that decides its item and right before its write:
// by a copy this run wrote that the file there still is (APrior), at that
// path where AByPath, else by its number under another name of it (a hard
// link) or under a path that differs only in case (OneFileForBoth); by a
// name not told from such a copy; or by a listed source after AItemNo.
bool Claimed(TRunShared& AShared, const std::string& ATarget, const TFileKey* AKey, const TSafeWriteFolder& AWay,
             size_t AItemNo, bool AByPath, TWrittenTargets::TEntry& APrior, TConversionResult& AResult) {
  TWrittenTargets::TEntry found;
  bool written = AShared.FindWritten(AByPath ? ATarget : std::string(), AKey, found) &&
                 (AByPath || found.Target != ATarget) && (!AKey || StillTheCopy(found, ATarget, *AKey, AWay));
  std::string untold;
  if (!written && AKey)
    for (TWrittenTargets::TEntry& e : AShared.CaseVariants(ATarget, CaseFoldedKeys(ATarget)))
      if ((written = OneFileForBoth(ATarget, *AKey, e, AWay, untold))) {
        found = std::move(e);
        break;
      }
  const std::string* other = untold.empty() && AKey ? AShared.Pending.Find(*AKey, ATarget, AItemNo) : nullptr;
  const bool claimed = written || other || !untold.empty();
  if (written) {
    APrior = std::move(found);
    AResult.OtherSource = APrior.Source;
    AResult.Reason = "the target " + ATarget + " was written from " + APrior.Source + " in this run";
    if (APrior.SourceDeleted) AResult.Reason += ", whose file was deleted after it";
  } else if (other) {
    AResult.OtherSource = *other;
    AResult.Reason = "the target " + ATarget + " is the listed file " + *other + ", not converted yet";
  } else if (!untold.empty()) {
    AResult.Reason = std::move(untold);
  }
  return claimed;
}

// How a target that exists, or that this run wrote, is settled where the
// caller asks about such targets: by the question itself (on the interface
// thread), or, on a worker, by leaving the item to the interface thread.
struct TQuestion {
  const TConversionCallbacks& Callbacks;
  bool Defer = false;
  bool Deferred = false;  // the item waits for the question
  bool Ask(const std::string& ASource, const std::string& ATarget) {
    if (Defer) {
      Deferred = true;
      return false;
    }
    return Callbacks.AskOverwrite(ASource, ATarget);
  }
};

// Whether ATarget, which the writes of AWay reach, may not be written for
// this item (status 7), with the reason and the other source: a target
// this run wrote from another file (asked about where the caller asks,
// unless its source is gone), a listed source still to come, or an
// existing file the user declined to replace.
bool TargetRefused(const TConversionItem& AItem, size_t AItemNo, const std::string& ATarget,
                   const TSafeWriteFolder& AWay, bool ATargetExists, const TFileKey& ATargetKey,
                   const TFileKey& ASourceKey, bool ASameFile, TRunShared& AShared, TQuestion& AQuestion,
                   TConversionResult& AResult) {
  if (ASameFile) return false;
  const bool canAsk = static_cast<bool>(AQuestion.Callbacks.AskOverwrite);
  TWrittenTargets::TEntry prior;
  // An existing target that is none of this run's by its name or number,
  // where the run wrote one under the same path but for case that the disk
  // holds as this very file (WaitForWhatDecides), is that one: replacing it
  // would lose what it holds. A file another program put in place of the
  // copy is any existing target (StillTheCopy).
  if (Claimed(AShared, ATarget, ATargetExists ? &ATargetKey : nullptr, AWay, AItemNo, true, prior, AResult)) {
    // The same file listed under another name (a hard link, a link to it)
    // gives the target what it holds already: written again, not refused,
    // while its first name still names it (a freed number may be reused).
    TFileKey priorSource{};
    if (!prior.Target.empty() && !prior.SourceDeleted && FileKeyOf(prior.Source, priorSource) &&
        priorSource == ASourceKey)
      return false;
    // Asked only where a yes is honoured: the copy at this very path is
    // written again, one under another name of it is not (TargetClaimedNow).
    return canAsk && !prior.SourceDeleted && prior.Target == ATarget ? !AQuestion.Ask(AItem.Path, ATarget) : true;
  }
  if (!ATargetExists || !canAsk || AQuestion.Ask(AItem.Path, ATarget)) return false;
  AResult.Reason = "the target " + ATarget + " exists and was not to be replaced";
  return true;
}

// Checked again right before the write, by what the target names now: it
// may have become a listed source still to come, or a file this run wrote
// under another name, while the source was loaded.
bool TargetClaimedNow(const std::string& ATarget, const TSafeWriteFolder& AWay, size_t AItemNo, bool ASameFile,
                      TRunShared& AShared, TConversionResult& AResult) {
  TFileKey now{};
  TWrittenTargets::TEntry prior;
  return !ASameFile && TargetKeyOf(ATarget, AWay, now, true) &&
         Claimed(AShared, ATarget, &now, AWay, AItemNo, false, prior, AResult);
}

}  // namespace

std::string NotAFileReason(const TLinkRuleLook& ALook) {
  if (!ALook.RefusedLink.Empty()) return "not converted: " + RefusedLinkReason(ALook.RefusedLink);
  // Nothing there, or nothing that may be looked at: the look's own reason.
  if (!ALook.Found()) return SystemReason(ALook.Error != 0 ? ALook.Error : EIO);
  return NotARegularFileReason(ALook.St.st_mode);
}

std::string TargetFolderFailureReason(const std::string& ATarget, const TFolderFailure& AWhy) {
  if (!IsCompleteTargetPath(ATarget))
    return "no usable target name could be built from the storage options (\"" + ATarget + "\")";
  const std::string folder = FolderBefore(ATarget, ATarget.rfind('/'));
  // The reason is the failing call's: a look made now could find the name
  // changed again (swapped for a link and back) and explain nothing, or
  // something else.
  const TSafeWriteReport& stop = AWhy.Report;
  if (!stop.CaseOf.empty()) return CaseOfReason("the folder " + stop.StoppedAt, stop, AWhy.Error);
  // A folder on the way that could not be opened (no descriptor left, no
  // search permission) is named as such: nothing was to be made there.
  // One made and given up on after (no descriptor left to open it) stands
  // there: said as made.
  const std::string head = stop.StoppedMade && !stop.StoppedAt.empty()
                               ? "the folder " + stop.StoppedAt + " was made but could not then be opened"
                           : stop.StoppedOpening && !stop.StoppedAt.empty() ? "cannot open the folder " + stop.StoppedAt
                                                                            : "cannot create the folder " + folder;
  if (AWhy.Error == ENOTDIR && !stop.StoppedAt.empty() && stop.StoppedAtKind != 0)
    return head + ": " + stop.StoppedAt + " is not a folder";
  // A folder or file made to ask what the file system does with a folder's
  // bits and owner that stays (its removal's error is the one said) is
  // named.
  std::string left = stop.LeftBehindFolder.empty()
                         ? std::string()
                         : "; the temporary folder " + stop.LeftBehindFolder + " could not be removed";
  if (!stop.LeftBehind.empty()) left += "; the temporary file " + stop.LeftBehind + " could not be removed";
  if (AWhy.Error != 0) return head + ": " + SystemReason(AWhy.Error) + left;
  return head + left;
}

std::string LoadFailureReason(int AErrno) {
  if (AErrno == EFBIG) return "larger than 2 GiB, the largest file that is converted";
  return SystemReason(AErrno != 0 ? AErrno : EIO);
}

std::string SaveFailureReason(const std::string& ATarget, int AErrno, const TSafeWriteReport& AReport) {
  if (!AReport.CaseOf.empty()) return CaseOfReason("the folder " + AReport.StoppedAt, AReport, AErrno);
  // What the writer found at the target's name, not a look made now.
  // (A folder on the way that is none stops a walk with ENOTDIR: its own
  // reason says that.)
  if (AErrno != ENOTDIR && AReport.StoppedAtKind != 0 && !S_ISREG(AReport.StoppedAtKind))
    return "the target " + ATarget + " is " + NonRegularKind(AReport.StoppedAtKind);
  // A rename over a folder says so itself.
  if (AErrno == EISDIR) return "the target " + ATarget + " is " + NonRegularKind(S_IFDIR);
  // Nothing where the file written was sought: gone from there, not
  // replaced by another file.
  if (!AReport.Missing.empty())
    return (AReport.AtTemporary ? "its temporary file " + AReport.Missing + " was removed or moved away before its rename"
                                : "the file saved was removed or moved away from " + AReport.Missing +
                                      " after its rename") +
           ": " + SystemReason(AErrno != 0 ? AErrno : ENOENT);
  return SystemReason(AErrno != 0 ? AErrno : EIO);
}

std::string ProcessingFailureReason(const TMorphexObj& AConverter) {
  // A search of the transformation steps was stopped: nothing was written.
  // (In a run such an item is dropped, LastSaveStopped, except where the
  // engine joins or splits files.)
  if (AConverter.StopError() == kRegExprErrCancelled) return "the run was cancelled while it was being converted";
  if (AConverter.StopError() == kRegExprErrMatchTooComplex)
    return "a search pattern needs too much work on this text; the search was given up";
  const TCodePageID cp = AConverter.DetectedCodePage;
  if ((cp >= cpUTF1 && cp <= cpUTFEBCDIC) || cp == cpGB18030)
    return "its encoding (" + EncodingToName(cp, false) + ") can only be kept, not converted";
  // Else the content was judged binary (also a guessed encoding whose
  // decoding had to replace units); the program's own steps (line breaks)
  // stop nothing, so nothing else refuses a loaded file here.
  return kNotATextFileReason;
}

std::string StoppedPartwayReason(const std::vector<std::string>& AWritten) {
  std::string names;
  for (const std::string& path : AWritten) names += (names.empty() ? "" : ", ") + path;
  return "the conversion was stopped before all the files made from it were saved; only these were saved: " + names;
}

std::string WriteReportMessage(const TSafeWriteReport& AReport, bool AReplaced, bool AInPlace) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  const std::string what = AInPlace ? std::string("it") : "the target " + AReport.Path;
  switch (AReport.Refusal) {
    case TSafeWriteRefusal::LinkOwner:
    case TSafeWriteRefusal::LinkInSharedFolder:
      add("not converted: " + RefusedLinkReason(AReport.RefusedLink()));
      break;
    case TSafeWriteRefusal::LinkOutside:
      add("not converted: it is a symbolic link leading outside the searched folder; the link was not followed");
      break;
    case TSafeWriteRefusal::Changed:
      add("not converted: " + what +
          (AReport.Missing.empty() ? " was replaced or swapped for a link while it was being converted; left as it is now"
                                   : " was removed or moved away while it was being converted; nothing was saved"));
      break;
    case TSafeWriteRefusal::Modified:
      add("not converted: " + what + " changed while it was being converted; left as it is now");
      break;
    case TSafeWriteRefusal::OthersFile:
      add("not converted: the target " + AReport.Path +
          " belongs to another user than the source's owner; it was not replaced");
      break;
    case TSafeWriteRefusal::OthersFileInSharedFolder:
      add("not converted: the target " + AReport.Path +
          " belongs to another user than the folder's owner, in a shared folder with the sticky bit; it was not "
          "replaced");
      break;
    case TSafeWriteRefusal::Displaced:
      add("not converted: another file was put at " +
          (AReport.AtTemporary ? "the name of its temporary file " + AReport.Path
           : AInPlace          ? std::string("its name")
                               : "the name of " + what) +
          " while it was being saved");
      break;
    case TSafeWriteRefusal::FolderOfOthersInSharedFolder:
      add("not converted: the folder " + AReport.Path +
          " belongs to another user than the owner of the folder holding it, a shared folder with the sticky bit; "
          "nothing was saved into it");
      break;
    case TSafeWriteRefusal::AnotherFolderAtName:
      add("not converted: another folder was put at the name of the folder " + AReport.Path +
          " while it was being saved; nothing was saved into it");
      break;
    case TSafeWriteRefusal::FolderBitsNotKept:
      add("not converted: the file system of the folder " + AReport.Path +
          " does not keep the permission bits a folder is made with, and the folder shows " +
          PermissionBitsText(AReport.FolderBits) + ", more than a folder made there gets; nothing was saved into it");
      break;
    case TSafeWriteRefusal::FolderOwnerNotKept:
      add("not converted: the folder " + AReport.Path + " belongs to user " + std::to_string(AReport.FolderOwner) +
          ", neither the user saving nor the owner its file system gives every folder; nothing was saved into it");
      break;
    case TSafeWriteRefusal::FolderNotAtName:
      add("not converted: the folder " + AReport.Path +
          " was moved away or replaced while it was being saved; the file was not saved at its name");
      break;
    case TSafeWriteRefusal::FolderCannotBeTold:
      add("not converted: the folder " + AReport.Path +
          " cannot be told on this file system from the one the run made; this file was not saved into it");
      break;
    case TSafeWriteRefusal::None: break;
  }
  if (AReplaced) {
    const TSafeWriteOwnership& o = AReport.Ownership;
    if (!o.OwnerKept)
      add("its owner could not be kept: it now belongs to user " + std::to_string(o.NewUid) + " (was " +
          std::to_string(o.OldUid) + ")");
    if (!o.GroupKept)
      add("its group could not be kept: it is now group " + std::to_string(o.NewGid) + " (was " +
          std::to_string(o.OldGid) + ")");
    if (o.SetIdDropped) add("its set-user-ID and set-group-ID bits were removed");
    const TSafeWriteAttributes& a = AReport.Attributes;
    std::string names;
    for (const std::string& name : a.NotKept) names += (names.empty() ? "" : ", ") + name;
    if (!names.empty()) add("its extended attributes " + names + " could not be kept");
    if (a.AclDropped)
      add("without its access control list, named users and groups lost their access and the group has its own "
          "entry's");
    if (a.Unreadable) add("its extended attributes could not be read, so they were not kept");
    const TSafeWriteBits& b = AReport.Bits;
    if (b.Wider)
      add("its copy " + b.Path + " shows the permission bits " + PermissionBitsText(b.Shown) +
          ", which let more users read or write it than its source's " + PermissionBitsText(b.Meant) +
          ": its file system does not keep the bits a file is made with");
    if (b.NotKept)
      add("its permission bits could not be kept: it now shows " + PermissionBitsText(b.Shown) + " (was " +
          PermissionBitsText(b.Meant) + ")");
  }
  if (!AReport.LeftBehind.empty()) add("its temporary file " + AReport.LeftBehind + " could not be removed");
  if (!AReport.LeftBehindFolder.empty())
    add("the temporary folder " + AReport.LeftBehindFolder + " could not be removed");
  return text;
}

TRefusedTarget RefusedTargetOf(const TSafeWriteReport& AReport, bool AInPlace) {
  // What Message says of these in batch mode's words, the window says in
  // its language.
  // (Another file at a temporary name is no target the window's words
  // name: Message alone says it.)
  if (AReport.AtTemporary) return {};
  switch (AReport.Refusal) {
    case TSafeWriteRefusal::OthersFile:
    case TSafeWriteRefusal::OthersFileInSharedFolder:
    case TSafeWriteRefusal::Displaced:
    case TSafeWriteRefusal::FolderOfOthersInSharedFolder:
    case TSafeWriteRefusal::AnotherFolderAtName:
    case TSafeWriteRefusal::FolderNotAtName:
    case TSafeWriteRefusal::FolderCannotBeTold: return {AReport.Path, AReport.Refusal, AInPlace};
    case TSafeWriteRefusal::FolderBitsNotKept: return {AReport.Path, AReport.Refusal, AInPlace, AReport.FolderBits};
    case TSafeWriteRefusal::FolderOwnerNotKept:
      return {AReport.Path, AReport.Refusal, AInPlace, 0, AReport.FolderOwner};
    default: return {};
  }
}

int32_t TConversionReport::FailureCount() const {
  int32_t n = 0;
  for (const auto& r : Results)
    if (r.Status >= fpsError) ++n;
  return n;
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
  // The source as its load opened it: only that very file, unchanged, is
  // deleted (a file put at its name since may have got its inode number).
  TFileVersion SourceVersion{};
  // That file, held from its load until its delete where the run deletes
  // its sources: its delete meets it by the number it was read under, which
  // no other file can get meanwhile.
  TKeptFile SourceHeld;
  // Noted among the files whose deletes wait for their group (ToDelete_).
  bool DeleteNoted = false;
  bool TargetKnown = false;
  TFileKey TargetKey{};  // the identity of the file written (it keeps it through the rename)
  // The folders it went into (its save folder, as the run holds it): the
  // looks at its target go the way its write went.
  TSafeWriteFolder Way;
  // Its files renamed, as their group's outcomes tell, each held
  // (TOutcome::WrittenHeld) until it is handed on (the first is its target
  // as its writer reached it, whose path the words for a copy displaced
  // since name), and whether a stop let any go before its rename
  // (FilesDropped) or ended its load, conversion or write (Stopped).
  std::vector<TSafeFileGroup::TOutcome> Renamed;
  bool FilesDropped = false;
  bool Stopped = false;
};

// Called inside a catch: the exception that ended an item's step becomes
// status 4 with its text, and the run goes on.
void RecordException(TConversionResult& AResult) {
  AResult.Status = fpsError;
  try {
    throw;
  } catch (const std::exception& e) {
    AResult.Error = FileErrorReason(e);
  } catch (...) {
    AResult.Error = "unknown error";
  }
}

// What follows an item once its target is final (its group committed, or
// nothing was written): the source deleted when asked and allowed and
// AGoOn, asked right before, says to go on, the target opened, the caller
// told.
void FinishItem(TWaitingItem& AWaiting, const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks,
                TRunShared& AShared, const std::function<bool()>& AGoOn) {
  const TConversionItem& item = *AWaiting.Item;
  TConversionResult& result = AWaiting.Result;
  try {
    // Looked at only where something follows from it (many small files:
    // each system call counts). The file written keeps its identity through
    // the rename, so a run that only notes it needs no look of its own.
    const bool wanted = AWaiting.Written || (AOptions.OpenTarget && result.Status < fpsError);
    // Before a copy's source is deleted, or a file written is opened, its
    // name must still hold the very file written, itself and not a link to
    // it: the save's look is behind it, and another program may have put its
    // own file there since.
    const bool lookAgain = AWaiting.Written && AWaiting.TargetKnown && result.Status < fpsError &&
                           ((AOptions.DeleteSource && !AWaiting.SameFile) || AOptions.OpenTarget);
    TFileKey writtenKey{};
    bool targetNow = false;
    TSafeWriteReport displaced;  // why the look found it not there
    int unlooked = 0;            // why the look could not be made (no refusal then)
    TSafeFileGroup::TOutcome none;
    TSafeFileGroup::TOutcome& first = AWaiting.Renamed.empty() ? none : AWaiting.Renamed.front();
    // The version a look at a file written must find, where one is needed.
    const auto expected = [](TSafeFileGroup::TOutcome& AFile) {
      return AFile.NumbersDoNotLast ? &AFile.WrittenVersion : nullptr;
    };
    if (wanted && !result.Target.empty()) {
      if (AWaiting.Written && AWaiting.TargetKnown && !AOptions.DeleteSource && !AOptions.OpenTarget) {
        writtenKey = AWaiting.TargetKey;
        targetNow = true;
      } else if (lookAgain) {
        if (gBeforeTargetLookForTests) gBeforeTargetLookForTests(result.Target);
        if (std::any_of(AWaiting.Renamed.begin(), AWaiting.Renamed.end(),
                        [](const auto& AFile) {
                          return AFile.NumbersDoNotLast && (!AFile.WrittenHeld.Ok() || !AFile.WrittenVersion.Known());
                        })) {
          // A file written whose number does not last and that nothing
          // holds may show another number now, and another file its: it
          // cannot be told at its name, so the look is not made and the
          // source stays. So too where what it was right after its rename
          // is not known.
          unlooked = ESTALE;
        } else if (AWaiting.Renamed.size() > 1) {
          // An item that wrote several files (a split): each must still be
          // the file at the name it was renamed to.
          targetNow = std::all_of(AWaiting.Renamed.begin(), AWaiting.Renamed.end(), [&](auto& AFile) {
            return HoldsWrittenFileAt(AFile.Target, AFile.Target, AFile.Written, AFile.Folder, AWaiting.Way,
                                      displaced, expected(AFile));
          });
        } else {
          // A source in place through a link: the file written stands at the
          // name the write reached.
          const std::string& looked = AWaiting.SameFile && !first.Target.empty() ? first.Target : result.Target;
          targetNow = HoldsWrittenFileAt(looked, first.Target, IdentityOf(AWaiting.TargetKey), first.Folder,
                                         AWaiting.Way, displaced, expected(first));
        }
        if (targetNow) {
          writtenKey = AWaiting.TargetKey;
        } else if (displaced.Refusal == TSafeWriteRefusal::None && unlooked == 0) {
          unlooked = errno;
        }
      } else {
        targetNow = TargetKeyOf(result.Target, AWaiting.Way, writtenKey);
      }
    }
    // A look that could not be made for want of descriptors or memory says
    // nothing of the copy, which the save's own look found at its name: it
    // stays converted, but nothing follows from a look not made (its source
    // stays, it is not opened).
    const bool roomless = unlooked != 0 && FailedForWantOfRoom(unlooked);
    if (roomless) {
      if (AOptions.OpenTarget && ACallbacks.OpenFile)
        result.NotOpened = std::string(kNotOpenedUnlooked) + SystemReason(unlooked);
    } else if (lookAgain && !(targetNow && writtenKey == AWaiting.TargetKey)) {
      // Displaced, or its folder moved away, after the save's look: a
      // failure in the words of one that look found, which names it as the
      // writer reached it; its source stays, and the file there is not
      // opened. A look that found nothing at its name fails the same way,
      // with its call's reason and the name it found empty
      // (TSafeWriteReport::Missing), and so does one that could not be made
      // for another reason than want of room (a folder on the way no longer
      // searchable): nothing is said of what stands there.
      if (unlooked != 0) {
        result.Reason = SaveFailureReason(result.Target, unlooked, displaced);
      } else if (displaced.Refusal == TSafeWriteRefusal::None) {
        displaced.Refusal = TSafeWriteRefusal::Displaced;
        displaced.Path = first.Target.empty() ? result.Target : first.Target;
      }
      result.Status = fpsSavingFailed;
      result.Message = WriteReportMessage(displaced, false, AWaiting.SameFile);
      result.RefusedTarget = RefusedTargetOf(displaced, AWaiting.SameFile);
      AWaiting.Written = false;
      targetNow = false;
      std::lock_guard guard(AShared.Lock);
      AShared.Written.Forget(result.Target);
    }
    if (targetNow && AWaiting.Written) {
      // The copy as later targets tell it (StillTheCopy).
      std::lock_guard guard(AShared.Lock);
      AShared.Written.NoteKey(result.Target, writtenKey, &first.WrittenVersion);
    }
    if (result.Status < fpsError) {
      // Sameness is decided on the identities before the write: the safe
      // writer replaces the target by a new file, so an in-place target has
      // another identity afterwards and must still never be deleted. The
      // group's commit flushed the target's folder: its name is on the disk
      // before the source's goes. Only the file that was converted is
      // deleted: a later item of the group may have written a new file under
      // the source's name meanwhile.
      // Its folders are reached under the link rule, as for a write. The
      // target is what the look above found there: the file written.
      // A source kept where its delete was asked for is said, with why
      // where that is known: the user may count on its being gone.
      TFileKey sourceNow{};
      if (!AOptions.DeleteSource || !AWaiting.Written || AWaiting.SameFile) {
        // Nothing to delete: not asked, nothing written, or one file.
      } else if (roomless) {
        result.KeptWhy = TSourceKeptWhy::CopyNotLookedAtAgain;
        result.KeptReason = SystemReason(unlooked);
      } else if (!targetNow || !AWaiting.SourceKnown || !AWaiting.TargetKnown || writtenKey != AWaiting.TargetKey) {
        result.KeptWhy = TSourceKeptWhy::NotLookedAt;
      } else if (!AGoOn()) {
        result.KeptWhy = TSourceKeptWhy::Stopped;
      } else if (FileKeyOf(item.Path, sourceNow) && sourceNow == writtenKey) {
        // Its name leads to the very copy now: one file, nothing kept.
      } else {
        // A failed delete is not the conversion's failure. Another name of
        // the same file deleted by this run since its read changed it by
        // that alone: the version that delete left is expected instead.
        // A symbolic link listed that leads nowhere only for the run's own
        // delete of the name it leads to goes as well (TOwnRemovals).
        TOwnDeletes::TExpected expected;
        {
          std::lock_guard guard(AShared.Lock);
          expected = AShared.Deleted.Expected(AWaiting.SourceVersion);
        }
        TFileVersion left;
        TSafeWriteReport refused;
        TOwnRemovals own;
        own.Removed = std::move(expected.Removed);
        own.NoteWhere = AShared.Pending.ListedMoreThanOnce(KeyOf(AWaiting.SourceVersion.Identity));
        if (RemoveFileUnderLinkRule(item.Path, expected.Version, &refused, &left, &own)) {
          // A link removed left the file as it was.
          std::lock_guard guard(AShared.Lock);
          if (!own.LinkRemoved) AShared.Deleted.Note(expected.Version, left, own);
        } else if (!refused.RefusedLink().Empty()) {
          result.KeptWhy = TSourceKeptWhy::NotDeleted;
          result.KeptReason = RefusedLinkReason(refused.RefusedLink());
        } else if (const int error = errno; error == ESTALE) {
          // Another file at its name, or the file changed, since its read
          // (by another program, also between this run's deletes of its
          // other names), or a link there that leads nowhere now.
          result.KeptWhy = TSourceKeptWhy::Changed;
        } else if (error != ENOENT) {  // nothing at its name: nothing kept there
          result.KeptWhy = TSourceKeptWhy::NotDeleted;
          result.KeptReason = SystemReason(error != 0 ? error : EIO);
        }
      }
      if (result.KeptWhy != TSourceKeptWhy::None) {
        result.SourceKept = true;
        result.Message += (result.Message.empty() ? "" : "; ") + std::string("the source was kept: ") +
                          KeptSourceWords(result.KeptWhy, result.KeptReason);
      }
      if (AOptions.OpenTarget && targetNow && ACallbacks.OpenFile)
        result.NotOpened = ACallbacks.OpenFile(result.Target);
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

// One item of the run: its target (built on the interface thread, in list
// order), then its decisions, load and write (on a worker, or there), and
// what became of it.
struct TItemWork {
  size_t ItemNo = 0;
  bool TargetBuilt = false;
  TFolderFailure FolderFailure;  // why not, as the failing call said
  TSafeWriteFolder TargetFolder;  // the folders its target goes into
  TFoldedKeys FoldedTarget;  // its target's CaseFoldedKeys
  bool Settled = false;  // nothing left to do (building the target threw)
  // What became of it, handed on as it is (Out.Tag is ItemNo).
  TWaitingItem Out;
  // On a worker: the item waits for the overwrite question, which only the
  // interface thread may ask, or for an item before it that writes its
  // target under another name, or for more room than there is now for its
  // file as opened; it is done again there, and gives its room back
  // meanwhile, so that none of it is held while the interface thread waits
  // for room for an item before it. There: no room came before the run was
  // to stop.
  bool NeedsQuestion = false;
  bool NeedsTurn = false;
  bool NeedsRoom = false;
  // Its load, its conversion in memory or its write was ended by Cancel or a
  // stop signal (the stop checks of its thread): nothing of it was written,
  // and it is dropped as one never begun.
  bool Stopped = false;
  // Its existing target, by the identity noted among those in flight.
  bool OldTargetNoted = false;
  TFileKey NotedTargetKey{};
  // Written on a worker: its file, waiting to be handed to the run's group.
  TSafeFileGroup::THandOver Files;
  // What the target was before the write (its name keeps naming that file
  // until the group commits).
  bool TargetExisted = false;
  TFileKey OldTargetKey{};
  // Its room among the files in flight (held only where workers convert).
  TMemoryHold Memory;
  bool Done = false;  // guarded by the pool's lock
};

// An item's decisions, its load and its write with AConverter: the target
// looked at and settled (TargetRefused, asked or deferred by AQuestion), the
// source loaded, the target checked again and written. The write goes to
// the group of the calling thread. After it, the engine, which keeps its
// last target's folders, no longer pins them: the item pins them where it
// is in flight still, and a target done pins nothing (they count in the
// folders' share).
void WorkItem(TItemWork& AWork, TMorphexObj& AConverter, TRunShared& AShared, TQuestion& AQuestion) {
  const TConversionItem& item = *AWork.Out.Item;
  TConversionResult& result = AWork.Out.Result;
  const TOnScopeExit unpin([&AConverter] { AConverter.TargetFolder.Pins.reset(); });
  try {
    // One look at the source decides what it is, and why it is no file to
    // convert where it is none: a second look could find something else.
    // Where numbers do not last, what it found is held until the load has
    // opened it: the load's look at the identity then meets that file by
    // the number looked at.
    TLinkRuleLook sourceLook = LookUnderLinkRule(item.Path, true, true);
    const bool sourceRegular = sourceLook.Found() && S_ISREG(sourceLook.St.st_mode);
    AWork.Out.SourceKnown = sourceLook.Found();
    const TFileKey sourceKey = AWork.Out.SourceKnown ? KeyOf(sourceLook.St) : TFileKey{};
    const bool ok = AWork.TargetBuilt;
    const std::string& target = result.Target;
    // A target named as the source was looked at just above.
    const bool namedAsSource = ok && target == item.Path;
    TFileKey targetKey = namedAsSource ? sourceKey : TFileKey{};
    AWork.Out.Way = AWork.TargetFolder;
    const bool targetExists =
        namedAsSource ? AWork.Out.SourceKnown : ok && TargetKeyOf(target, AWork.TargetFolder, targetKey, true);
    AWork.TargetExisted = targetExists;
    AWork.OldTargetKey = targetKey;
    // On a worker: a target that an item before this one, still in flight,
    // writes under another name is decided once that one was handed on.
    if (AQuestion.Defer && targetExists && !namedAsSource) {
      if (AShared.WrittenBefore(targetKey, AWork.ItemNo)) {
        AWork.NeedsTurn = true;
        return;
      }
      AShared.NoteInFlight(targetKey, AWork.ItemNo);
      AWork.OldTargetNoted = true;
      AWork.NotedTargetKey = targetKey;
    }
    // A target named as the source is the source, whatever another
    // program put there since its identity was taken.
    AWork.Out.SameFile =
        ok && (target == item.Path || (targetExists && AWork.Out.SourceKnown && targetKey == sourceKey));
    int sysError = 0;
    if (!sourceLook.RefusedLink.Empty()) {
      // A link the rule refuses on the source's way is said before anything
      // of what lies behind it or of the target: nothing behind it was read,
      // so the load failed.
      result.Status = fpsLoadingFailed;
      result.Message = NotAFileReason(sourceLook);
      result.RefusedLink = sourceLook.RefusedLink;
    } else if (!ok && IsCompleteTargetPath(target) &&
               (!AWork.FolderFailure.Report.RefusedLink().Empty() ||
                !RefusedTargetOf(AWork.FolderFailure.Report, false).Empty())) {
      // Its folder could not be made through a link the rule refuses, nor
      // entered where another user's folder stands (as the making's own
      // walk met them).
      result.Status = fpsSavingFailed;
      result.Message = WriteReportMessage(AWork.FolderFailure.Report, false, false);
      result.RefusedLink = AWork.FolderFailure.Report.RefusedLink();
      result.RefusedTarget = RefusedTargetOf(AWork.FolderFailure.Report, false);
    } else if (!ok) {
      result.Status = fpsInvalidFileName;
      result.Reason = TargetFolderFailureReason(target, AWork.FolderFailure);
    } else if (!AWork.Out.SourceKnown || !sourceRegular) {
      // "File not found" only where the name leads to nothing: a FIFO, a
      // folder or a device there (a found file swapped since the search),
      // or a look the system refused, is there and was not read.
      const bool nothing = !AWork.Out.SourceKnown && (sourceLook.Error == ENOENT || sourceLook.Error == ENOTDIR);
      result.Status = nothing ? fpsFileNotFound : fpsLoadingFailed;
      result.Reason = NotAFileReason(sourceLook);
    } else if (TargetRefused(item, AWork.ItemNo, target, AWork.TargetFolder, targetExists, targetKey, sourceKey,
                             AWork.Out.SameFile, AShared, AQuestion, result)) {
      if (AQuestion.Deferred) {
        AWork.NeedsQuestion = true;
        return;
      }
      result.Status = fpsFileExists;
    } else {
      result.Reason.clear();  // a target the user let replace
      result.OtherSource.clear();
      AConverter.SourceSearchedFolder = item.SearchedFolder;
      AConverter.TargetFolder = AWork.TargetFolder;
      AConverter.SourceOwnedByUserOrRootOnly = item.Kind != TSourceKind::Text;
      AConverter.KeepLoadedSource = AShared.HoldSources && !AWork.Out.SameFile;
      AConverter.HoldWrittenTargets = AShared.HoldWritten;
      bool loaded = false;
      // The file the load must read: the one looked at above, and after a
      // replaced source in place, the one the look before the retry found.
      TFileKey expected = sourceKey;
      // The file looked at last, held until the load opened what it reads.
      std::shared_ptr<const TKeptFile> looked = std::move(sourceLook.Held);
      for (int attempt = 0;; ++attempt) {
        if (gBeforeLoadForTests) gBeforeLoadForTests(item.Path);
        loaded = AConverter.LoadFile(item.Path);
        looked.reset();
        // Its room for the file as opened was not had (see RunConversion):
        // nothing of it was read.
        if (AWork.NeedsRoom) return;
        // Cancel or a stop signal ended its read, or the copy made of it (the
        // hooks that give room refuse with NeedsRoom, above).
        if (!loaded && AConverter.LastLoadError() == ECANCELED) {
          AWork.Stopped = true;
          return;
        }
        // The load reaches the name anew, link by link: what it found there
        // is its outcome, and its reason is what it met, never a look of its
        // own (which could find something else again).
        const TFileIdentity& read = AConverter.LoadedVersion().Identity;
        const bool another = loaded ? read.Known && KeyOf(read) != expected
                                    : AConverter.LastLoadKind() != 0 && !S_ISREG(AConverter.LastLoadKind());
        if (!loaded || another) {
          loaded = false;
          result.Status = fpsLoadingFailed;
          // Another user's list or settings file, by the owner of the file
          // the load opened: nothing of it was read.
          if (AConverter.LastLoadOtherOwner()) {
            result.OtherUsersFile = item.Kind;
            result.Reason = SprResEnglishText(item.Kind == TSourceKind::FileList ? kReasonOtherUsersList
                                                                                 : kReasonOtherUsersSettings);
            break;
          }
          // A link on the source's way that the rule refuses (put there
          // since the look above): nothing was read through it, and the
          // link is the reason.
          const TSafeWriteReport& refused = AConverter.LastReadReport();
          if (refused.Refusal != TSafeWriteRefusal::None) {
            result.Message = WriteReportMessage(refused, false, false);
            result.RefusedLink = refused.RefusedLink();
            break;
          }
          // One that no longer names the file looked at above (another file,
          // or no file at all, there now) failed for that. Otherwise the
          // reason is what the load's own failing call said.
          result.Reason = another                      ? kReplacedWhileConvertedReason
                          : AConverter.LastLoadGrew() ? kGrewWhileConvertedReason
                                                      : LoadFailureReason(AConverter.LastLoadError());
          break;
        }
        AWork.Out.SourceVersion = AConverter.LoadedVersion();
        // What it holds is known now: most texts need less than their size
        // let expect, and the next file may begin beside it.
        AShared.Memory.Refine(AWork.Memory, AConverter.LoadedConversionMemoryBound());
        if (TargetClaimedNow(target, AWork.TargetFolder, AWork.ItemNo, AWork.Out.SameFile, AShared, result)) {
          result.Status = fpsFileExists;
          break;
        }
        errno = 0;
        result.Status = AConverter.SaveFile(target);
        sysError = errno;
        // Cancel or a stop signal ended its conversion in memory, its write
        // or the reading of the source again (its comparison with the
        // target's bytes): nothing was written, and the item is dropped as
        // one never begun, as for its load.
        if (AConverter.LastSaveStopped()) {
          AWork.Stopped = true;
          return;
        }
        const TSafeWriteReport& writeReport = AConverter.LastWriteReport();
        // Another program replaced or wrote to the source in place before
        // its write began (another run, a log still written): it is
        // converted again as it is now. One swapped for a link is not.
        // One look at the name, not followed, tells both.
        if ((writeReport.Refusal == TSafeWriteRefusal::Changed || writeReport.Refusal == TSafeWriteRefusal::Modified) &&
            AWork.Out.SameFile && attempt < kMaxReplacedRetries) {
          TLinkRuleLook now = LookUnderLinkRule(item.Path, false, true);
          if (now.Found() && S_ISREG(now.St.st_mode)) {
            expected = KeyOf(now.St);
            looked = std::move(now.Held);
            continue;
          }
        }
        result.Message = WriteReportMessage(writeReport, result.Status < fpsError, AWork.Out.SameFile);
        result.RefusedLink = writeReport.RefusedLink();
        result.RefusedTarget = RefusedTargetOf(writeReport, AWork.Out.SameFile);
        if (result.Status < fpsError && writeReport.Bits.Wider) result.WiderCopy = writeReport.Bits;
        if (result.Status == fpsProcessingFailed) result.Reason = ProcessingFailureReason(AConverter);
        if (result.Status == fpsSavingFailed && writeReport.Refusal == TSafeWriteRefusal::None)
          result.Reason = AConverter.LastLoadGrew() ? kGrewWhileConvertedReason
                                                    : SaveFailureReason(target, sysError, writeReport);
        break;
      }
      AWork.Out.Written = loaded && result.Status != fpsFileExists && AConverter.WasWritten();
      // Its source held on for its delete, only where a copy was written.
      TKeptFile source = AConverter.TakeLoadedSource();
      if (AWork.Out.Written) AWork.Out.SourceHeld = std::move(source);
    }
  } catch (...) {
    RecordException(result);
  }
}

// Workers that convert items beside the interface thread, each with an
// engine of its own that takes the run's conversion options, and each
// gathering its writes in a collecting group, so that the run's group
// commits them in list order.
class TWorkerPool {
 public:
  TWorkerPool(size_t ACount, const TMorphexObj& AModel, TRunShared& AShared, const TConversionCallbacks& ACallbacks)
      : Shared_(AShared), Callbacks_(ACallbacks) {
    for (size_t i = 0; i < ACount; ++i) {
      try {
        auto engine = std::make_unique<TMorphexObj>();
        engine->TakeConversionOptions(AModel);
        TMorphexObj* e = engine.get();
        Engines_.push_back(std::move(engine));
        Threads_.emplace_back([this, e] { Run(*e); });
      } catch (...) {
        break;  // fewer workers (none: the run converts on its own thread)
      }
    }
  }
  ~TWorkerPool() { Stop(); }
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  bool Empty() const { return Threads_.empty(); }
  size_t Size() const { return Threads_.size(); }
  void Push(TItemWork& AWork) {
    {
      std::lock_guard guard(Lock_);
      Queue_.push_back(&AWork);
    }
    Wake_.notify_one();
  }
  bool IsDone(const TItemWork& AWork) {
    std::lock_guard guard(Lock_);
    return AWork.Done;
  }
  // Waits for an item until it is done; meanwhile AWhileWaiting is called
  // every few milliseconds, so that the calling thread hears Cancel and the
  // stop signals while a worker reads a long file.
  void WaitFor(const TItemWork& AWork, const std::function<void()>& AWhileWaiting) {
    std::unique_lock lock(Lock_);
    while (!Finished_.wait_for(lock, kRoomWaitSlice, [&] { return AWork.Done; })) {
      lock.unlock();
      AWhileWaiting();
      lock.lock();
    }
  }
  // Drops what was not started and waits for what is under way.
  void Stop() {
    {
      std::lock_guard guard(Lock_);
      Stopping_ = true;
      Queue_.clear();
    }
    Wake_.notify_all();
    for (auto& t : Threads_)
      if (t.joinable()) t.join();
  }

 private:
  void Run(TMorphexObj& AEngine) {
    TSafeFileGroup collector{TSafeFileGroup::TCollect{}};
    TItemWork* work = nullptr;
    // A long read, conversion in memory or write ends at Cancel or a stop
    // signal (the interface thread tells of Cancel through Stopping).
    const auto stopAsked = [this] {
      return StopSignalReceived() != 0 || Shared_.Stopping.load(std::memory_order_relaxed);
    };
    const TReadStopCheck readStop(stopAsked);
    const TWorkStopCheck workStop(stopAsked);
    // A file grown past its item's room by its open takes more at once where
    // that fits; otherwise the item is left to the interface thread. A
    // worker never waits for room: the room of the items queued for the
    // workers is then always given back, whatever waits for it.
    AEngine.OnSourceOpened = [&](uint64_t AOpened) {
      if (Shared_.Memory.TryGrow(work->Memory, AEngine.ConversionMemoryBound(AOpened))) return true;
      work->NeedsRoom = true;
      return false;
    };
    // A file empty at its open grows its room as it is read, within what
    // the bound leaves it; past that it is not converted.
    AEngine.OnSourceGrowing = [&](uint64_t ARead) {
      return Shared_.Memory.TryGrowWithin(work->Memory, AEngine.ConversionMemoryBound(ARead));
    };
    for (;;) {
      {
        std::unique_lock lock(Lock_);
        Wake_.wait(lock, [&] { return Stopping_ || !Queue_.empty(); });
        if (Queue_.empty()) return;
        work = Queue_.front();
        Queue_.pop_front();
      }
      try {
        collector.SetTag(static_cast<int64_t>(work->ItemNo));
        TQuestion question{Callbacks_, true};
        WorkItem(*work, AEngine, Shared_, question);
        work->Files = collector.TakePending();
        if (work->Out.Written) {
          const TFileIdentity written = work->Files.FirstIdentity();
          work->Out.TargetKnown = written.Known;
          work->Out.TargetKey = {static_cast<dev_t>(written.Device), static_cast<ino_t>(written.Inode)};
        }
      } catch (...) {
        RecordException(work->Out.Result);
        work->Out.Written = false;
        collector.Abort();
      }
      // Its room is given back once its texts are (an item left to the
      // interface thread takes room again there, at its load's open).
      try {
        AEngine.ReleaseLargeTexts();
      } catch (...) {
        // Its texts stay until the next load; the run goes on.
      }
      Shared_.Memory.Give(work->Memory);
      {
        std::lock_guard guard(Lock_);
        work->Done = true;
      }
      Finished_.notify_all();
    }
  }

  TRunShared& Shared_;
  const TConversionCallbacks& Callbacks_;
  std::mutex Lock_;
  std::condition_variable Wake_, Finished_;
  std::deque<TItemWork*> Queue_;
  bool Stopping_ = false;
  std::vector<std::unique_ptr<TMorphexObj>> Engines_;
  std::vector<std::thread> Threads_;
};

// The descriptors an item holds beside the files its group counts for it
// (TSafeFileGroup::TLimits::HeldBesideEach), once the group renamed them
// and until it is handed on: its copy, held where its disk's numbers do not
// last or the run deletes sources or opens copies (TOutcome::WrittenHeld;
// with commits in the background, past its group's count), and its
// source, where it is held until its delete.
size_t HeldBesideEach(const TConversionOptions& AOptions) { return 1 + (AOptions.DeleteSource ? 1 : 0); }

// How many items the workers may be ahead: each done ahead keeps its
// files open until its group takes them (and those it holds beside them,
// AHeldBesideEach), within an eighth of the process's limit of open
// descriptors.
size_t ItemsAhead(size_t AWorkers, size_t AHeldBesideEach) {
  return std::min(kItemsAheadPerWorker * AWorkers,
                  std::max<size_t>(OpenFileShare(1, 8) / (TSafeFileGroup::kDescriptorsPerFile + AHeldBesideEach), 1));
}

// Workers only where the engine converts each file on its own and there is
// more than one; a few, as the conversion of small files waits mostly for
// the system, and, under a low limit of open descriptors, as many as the
// descriptors set aside for the run's threads leave room for beside this
// one (OpenFileThreads): none at all, under the lowest, where the files
// are converted one at a time here. Workers also do items ahead and have
// the groups commit in the background: none either where the shares of
// those cannot hold one item's files (ItemsAhead) and one file of each
// group open at once (AHeldBesideEach: the descriptors held per item beside
// its files), as those least numbers together would pass the limit.
size_t WorkerCount(size_t AItems, const TMorphexObj& AConverter, size_t AHeldBesideEach) {
  if (AItems < 2 || !AConverter.ConvertsFilesIndependently()) return 0;
  if (gWorkersForTests >= 0) return static_cast<size_t>(gWorkersForTests);
  const size_t perFile = TSafeFileGroup::kDescriptorsPerFile + AHeldBesideEach;
  if (OpenFileShare(1, 8) < perFile || OpenFileShare(1, 2) < TSafeFileGroup::kGroupsInBackground * perFile) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return 0;
  return std::min<size_t>({cores, kMaxWorkers, AItems, OpenFileThreads() - 1});
}

// The identities and sizes of the listed sources when the run starts.
struct TSourceKeys {
  std::vector<TFileKey> Keys;
  std::vector<char> Known;
  std::vector<uint64_t> Sizes;
};

// Notes every listed source by its identity now; a long list is looked at
// on AThreads threads (each system call counts where the files are many).
TSourceKeys NoteSources(const std::vector<TConversionItem>& AItems, size_t AThreads, TNotedFiles& ANoted) {
  TSourceKeys sources;
  sources.Keys.resize(AItems.size());
  sources.Known.assign(AItems.size(), 0);
  sources.Sizes.assign(AItems.size(), 0);
  const auto look = [&](size_t AFrom, size_t ATo) {
    for (size_t i = AFrom; i < ATo; ++i) {
      const TLinkRuleLook l = LookUnderLinkRule(AItems[i].Path);
      if (!l.Found()) continue;
      sources.Known[i] = 1;
      sources.Keys[i] = KeyOf(l.St);
      sources.Sizes[i] = static_cast<uint64_t>(std::max<off_t>(0, l.St.st_size));
    }
  };
  constexpr size_t kItemsPerThread = 512;
  const size_t threads = std::min(AThreads, AItems.size() / kItemsPerThread);
  std::vector<std::thread> lookers;
  const size_t share = threads > 0 ? (AItems.size() + threads) / (threads + 1) : AItems.size();
  for (size_t t = 0; t < threads; ++t) {
    try {
      lookers.emplace_back(look, (t + 1) * share, std::min(AItems.size(), (t + 2) * share));
    } catch (...) {
      look((t + 1) * share, std::min(AItems.size(), (t + 2) * share));  // no thread: looked at here
    }
  }
  look(0, std::min(AItems.size(), share));
  for (auto& l : lookers) l.join();
  for (size_t i = 0; i < AItems.size(); ++i)
    if (sources.Known[i]) ANoted.Note(sources.Keys[i], AItems[i].Path, i);
  return sources;
}

// The targets of a run are written in groups: each one is on the disk before
// its rename, with one flush per file system for the whole group; with
// workers, the flush and renames of one group run beside the writing of the
// next (see TSafeFileGroup).
TSafeFileGroup::TLimits GroupLimits(size_t AWorkers, size_t AHeldBesideEach) {
  TSafeFileGroup::TLimits limits = TSafeFileGroup::DefaultLimits();
  limits.Background = AWorkers > 0;
  limits.HeldBesideEach = AHeldBesideEach;
  // A stop ends the run at once: the temporary files it lets go are
  // removed in the background (see TConversionOptions::WaitForRemovals).
  limits.DropInBackground = true;
  return limits;
}

// One run over a list. Each item's target is built on this thread, in list
// order; the rest is done by the workers, at most a window of items ahead of
// the one handed on next, or here. An item's outcome is final, and is handed
// on, only once its group committed. After Cancel or a stop signal, what the
// workers did for items not handed on yet is dropped: those items were never
// begun as far as the run tells.
class TRunner {
 public:
  TRunner(const std::vector<TConversionItem>& AItems, TMorphexObj& AConverter, const TConversionOptions& AOptions,
          const TConversionCallbacks& ACallbacks)
      : Items_(AItems),
        Converter_(AConverter),
        Options_(AOptions),
        Callbacks_(ACallbacks),
        Workers_(WorkerCount(AItems.size(), AConverter, HeldBesideEach(AOptions))),
        Group_(GroupLimits(Workers_, HeldBesideEach(AOptions))),
        Sources_(NoteSources(AItems, Workers_, Shared_.Pending)),
        Pool_(Workers_, AConverter, Shared_, ACallbacks),
        Window_(ItemsAhead(Pool_.Size(), HeldBesideEach(AOptions))) {
    // After Cancel or a stop signal no group begins its flush and no further
    // rename begins. Where the caller asks whether to go on (a window, whose
    // events run there), it is asked right before a commit and each rename
    // made on this thread and while this thread waits for a commit's
    // renames, so that a Cancel clicked meanwhile is heard before the next.
    std::function<void()> listen;
    if (Callbacks_.KeepGoing)
      listen = [this] {
        if (StopAsked()) Stop_ = true;
      };
    Group_.StopWith(&Shared_.Stopping, std::move(listen));
    // The engine's room for its load while the run lives (taken away
    // below: the engine outlives the run). Last: nothing throws after.
    Converter_.OnSourceOpened = [this](uint64_t A) { return Pool_.Empty() || RoomHere(A); };
    Converter_.OnSourceGrowing = [this](uint64_t A) { return GrowHere(A); };
  }
  // The engine outlives the run: the folders of its last target, and the
  // run holding them, are let go with the run, so that nothing keeps them
  // open (a disk written to can be unmounted; the next run has all its
  // descriptors).
  // The same for the source it kept last, which nothing holds on after
  // the run.
  ~TRunner() {
    Converter_.OnSourceOpened = Converter_.OnSourceGrowing = nullptr;
    Converter_.TargetFolder = {};
    Converter_.KeepLoadedSource = false;
    Converter_.HoldWrittenTargets = false;
    (void)Converter_.TakeLoadedSource();
  }
  TRunner(const TRunner&) = delete;
  TRunner& operator=(const TRunner&) = delete;

  TConversionReport Run();

 private:
  bool StopAsked();
  void TakeOutcomes();
  void HandOnCommitted();
  void Deliver() {
    TakeOutcomes();
    HandOnCommitted();
  }
  std::unique_ptr<TItemWork> Begin(size_t AItemNo);
  void WaitForFolderRoom();
  void WaitForWhatDecides(TItemWork& AWork, size_t AItemNo);
  bool ToldApartNow(TItemWork& AWork);
  static bool WritesInPlace(const TItemWork& AWork, const TFileKey& ASource);
  void KeepStopped(TItemWork& AWork);
  bool DoHere(TItemWork& AWork);
  void Integrate(TItemWork& AWork);
  void IntegrateFirst();
  bool WaitForRoom(TItemWork& AWork, uint64_t ABytes, bool AHandOn);
  bool RoomHere(uint64_t AOpened);
  bool GrowHere(uint64_t ARead);

  const std::vector<TConversionItem>& Items_;
  TMorphexObj& Converter_;
  const TConversionOptions& Options_;
  const TConversionCallbacks& Callbacks_;
  TConversionReport Report_;
  // SIGINT, SIGTERM and SIGHUP end the run as Cancel does: the item being
  // converted is dropped (a temporary file begun for it removed).
  TStopSignalScope StopSignals_;
  // What the workers share with this thread, made first: a stop asked
  // anywhere below reaches their reads through it.
  TRunShared Shared_{Options_.DeleteSource, Options_.DeleteSource || Options_.OpenTarget};
  // The items done on this thread ask for a stop too, every few
  // milliseconds: their searches, their reads (between chunks), their
  // conversion in memory and their writes (every few megabytes). A long one
  // ends at once, its item is dropped as one never begun, with nothing of it
  // written, and the run ends.
  TRegExprStopCheck SearchStop_{[this] { return StopAsked(); }};
  const TReadStopCheck ReadStop_{[this] { return StopAsked(); }};
  const TWorkStopCheck WorkStop_{[this] { return StopAsked(); }};
  // The groups keep their files open until they commit.
  TOpenFileLimitScope OpenFiles_;
  const size_t Workers_;
  TSafeFileGroup Group_;
  // Sources still to convert (targets this run wrote are known by path from
  // the moment they are handed to the group, by identity once there).
  const TSourceKeys Sources_;
  // Items waiting for their group, in list order, with consecutive tags.
  std::deque<TWaitingItem> Waiting_;
  // The sources written in place whose group has not committed yet: the
  // same file listed again (a link to it) is loaded only once they have.
  std::multiset<TFileKey> Uncommitted_;
  // The files (as loaded) that items handed to the group delete once it
  // committed: the same file listed again and written in place is loaded
  // only once they have been deleted.
  std::multiset<TFileKey> ToDelete_;
  // The first item whose files a stop let go before their renames: it and
  // every item after it are dropped as never begun, so that the results
  // stay a prefix of the list.
  int64_t DroppedFrom_ = std::numeric_limits<int64_t>::max();
  bool Stop_ = false;
  // The caller said stop when asked before a delete: no source is deleted
  // from then on.
  bool DeletesStopped_ = false;
  // The item being done on this thread (see DoHere).
  TItemWork* DoneHere_ = nullptr;
  // The folders the run holds, as its targets were built with them.
  std::shared_ptr<TRunFolders> Folders_;
  std::deque<std::unique_ptr<TItemWork>> InFlight_;
  // Targets of the items in flight, by their CaseFoldedKeys (and
  // their sources, Shared_.InFlight): an item whose target one of them
  // writes too, also under a name that differs only in case, or whose
  // source is theirs under another name (a link to it, converted in place),
  // waits for that one's outcome, as it decides this one's.
  std::unordered_multiset<std::string> InFlightFolded_;
  // Made after the items it works on, so that it is gone before them.
  TWorkerPool Pool_;
  const size_t Window_;
};

bool TRunner::StopAsked() {
  const bool stops = StopSignalReceived() != 0 || (Callbacks_.KeepGoing && !Callbacks_.KeepGoing());
  if (stops) Shared_.Stopping.store(true, std::memory_order_relaxed);
  return stops;
}

// Takes the group's outcomes into the items waiting for them.
void TRunner::TakeOutcomes() {
  for (auto& outcome : Group_.TakeOutcomes()) {
    TWaitingItem* item = nullptr;
    if (!Waiting_.empty() && outcome.Tag >= Waiting_.front().Tag) {
      const auto k = static_cast<size_t>(outcome.Tag - Waiting_.front().Tag);
      if (k < Waiting_.size()) item = &Waiting_[k];
    }
    // Whether its item is dropped too is decided once it is the first
    // waiting: by then every file of it renamed before the stop is known.
    if (outcome.Dropped) {
      if (item)
        item->FilesDropped = true;
      else
        DroppedFrom_ = std::min(DroppedFrom_, outcome.Tag);
      continue;
    }
    if (!item) continue;
    TWaitingItem& w = *item;
    if (outcome.Ok) {
      // The file its name held right after the rename: a source is deleted
      // only while that name still holds it. An item's first file is its
      // target (a split's parts follow it).
      if (w.Renamed.empty() && !w.TargetKnown && outcome.Written.Known) {
        w.TargetKnown = true;
        w.TargetKey = KeyOf(outcome.Written);
      }
      w.Renamed.push_back(std::move(outcome));
      continue;
    }
    w.Result.Status = fpsSavingFailed;
    w.Written = false;
    {
      std::lock_guard guard(Shared_.Lock);
      Shared_.Written.Forget(w.Result.Target);
    }
    // The file was not replaced: what was said of keeping its owner or
    // attributes no longer holds.
    w.Result.Message = WriteReportMessage(outcome.Report, false, w.SameFile);
    w.Result.RefusedLink = outcome.Report.RefusedLink();
    w.Result.RefusedTarget = RefusedTargetOf(outcome.Report, w.SameFile);
    if (outcome.Report.Refusal == TSafeWriteRefusal::None)
      w.Result.Reason = SaveFailureReason(w.Result.Target, outcome.Error, outcome.Report);
  }
}

// Hands on every waiting item whose files have all been committed (all of
// them when the group is empty).
void TRunner::HandOnCommitted() {
  while (!Waiting_.empty() && Waiting_.front().Tag < DroppedFrom_ &&
         (!Group_.HasPending() || Waiting_.front().Tag < Group_.FirstPendingTag())) {
    TWaitingItem& first = Waiting_.front();
    const bool cutShort = first.FilesDropped || first.Stopped;
    // Cut short with nothing of it renamed: never begun, as far as the run
    // tells, and neither is any item after it.
    if (cutShort && first.Renamed.empty()) {
      DroppedFrom_ = std::min(DroppedFrom_, first.Tag);
      break;
    }
    TWaitingItem w = std::move(first);
    Waiting_.pop_front();
    const auto itemNo = static_cast<size_t>(w.Tag);
    if (w.Written && w.SameFile && Sources_.Known[itemNo])
      if (const auto it = Uncommitted_.find(Sources_.Keys[itemNo]); it != Uncommitted_.end()) Uncommitted_.erase(it);
    if (w.DeleteNoted)
      if (const auto it = ToDelete_.find(KeyOf(w.SourceVersion.Identity)); it != ToDelete_.end()) ToDelete_.erase(it);
    if (cutShort) {
      // Some of its files were renamed, the others let go: it did not
      // complete, so its source stays and its target is not opened, and the
      // files it left are named. The items after it are dropped.
      DroppedFrom_ = std::min(DroppedFrom_, w.Tag + 1);
      w.Written = false;
      w.Result.Status = fpsSavingFailed;
      for (auto& f : w.Renamed) w.Result.WrittenBeforeStop.push_back(std::move(f.Target));
      const std::string why = StoppedPartwayReason(w.Result.WrittenBeforeStop);
      w.Result.Reason = w.Result.Reason.empty() ? why : w.Result.Reason + "; " + why;
      std::lock_guard guard(Shared_.Lock);
      Shared_.Written.Forget(w.Result.Target);
    }
    // Deletes may be made here for many items in a row: while the run goes
    // on, the caller is asked before each, so that a Cancel is heard there
    // too (the renames in the background stop with it), and once it said
    // stop there no further source is deleted. A stop that came before
    // leaves the items renamed before it handed on whole, as it did.
    FinishItem(w, Options_, Callbacks_, Shared_, [this] {
      if (!Stop_ && !DeletesStopped_ && Callbacks_.KeepGoing && !Callbacks_.KeepGoing()) {
        Shared_.Stopping.store(true, std::memory_order_relaxed);
        Stop_ = DeletesStopped_ = true;
      }
      return !DeletesStopped_;
    });
    Report_.Results.push_back(std::move(w.Result));
  }
}

// An item whose load, conversion or write Cancel or a stop signal ended ends
// the run. It waits as one stopped for the outcomes of its files that a group
// took before (an item that writes several may have had some renamed
// already): with none renamed it is dropped as one never begun.
void TRunner::KeepStopped(TItemWork& AWork) {
  Stop_ = true;
  if (!AWork.Files.Empty()) Group_.Adopt(std::move(AWork.Files));
  AWork.Out.Stopped = true;
  AWork.Out.Written = false;
  Waiting_.push_back(std::move(AWork.Out));
}

// An item done here: everything before it has been handed on, as when the
// items of a run are done one after another. False where it is not to be
// handed on (the run stops).
bool TRunner::DoHere(TItemWork& AWork) {
  const TConversionItem& item = *AWork.Out.Item;
  const std::string target = AWork.Out.Result.Target;
  AWork.Out.Result = {};
  AWork.Out.Result.Index = item.Index;
  AWork.Out.Result.Path = item.Path;
  AWork.Out.Result.Target = target;
  AWork.NeedsQuestion = AWork.NeedsTurn = AWork.NeedsRoom = AWork.Out.Written = false;
  Group_.SetTag(AWork.Out.Tag);
  TQuestion question{Callbacks_, false};
  DoneHere_ = &AWork;
  WorkItem(AWork, Converter_, Shared_, question);
  DoneHere_ = nullptr;
  if (AWork.Memory.Held) {
    Converter_.ReleaseLargeTexts();
    Shared_.Memory.Give(AWork.Memory);
  }
  // The run is to stop while the item waited for room (nothing of its file
  // was read): it is dropped as one never begun.
  if (AWork.NeedsRoom) {
    Stop_ = true;
    return false;
  }
  if (AWork.Stopped) {
    KeepStopped(AWork);
    return false;
  }
  return true;
}

// Hands an item on, in list order, on this thread: the question it waits for
// (then the item is done here), its files to the group, its target to the
// targets written.
void TRunner::Integrate(TItemWork& AWork) {
  const TConversionItem& item = *AWork.Out.Item;
  const bool here = AWork.NeedsQuestion || AWork.NeedsTurn || AWork.NeedsRoom || (!AWork.Settled && !AWork.Done);
  // Its worker's work was ended by Cancel or a stop signal: see KeepStopped.
  if (AWork.Stopped) {
    KeepStopped(AWork);
    return;
  }
  // The run is to stop (heard while it waited for the item) and the item is
  // left to this thread: dropped as one never begun.
  if (Stop_ && here) return;
  if (!AWork.Settled && Callbacks_.ShowProgress) Callbacks_.ShowProgress(item.Path, AWork.Out.Result.Target);
  if (here && !DoHere(AWork)) return;
  if (!AWork.Files.Empty()) Group_.Adopt(std::move(AWork.Files));
  if (AWork.Out.Written) {
    std::lock_guard guard(Shared_.Lock);
    // Until its group commits, another name of the target still names the
    // file it replaces: known by that identity too, so that such a name is
    // told as soon as the write is.
    Shared_.Written.Add(AWork.Out.Result.Target, AWork.FoldedTarget, AWork.TargetExisted ? &AWork.OldTargetKey : nullptr,
                        item.Path, Options_.DeleteSource && !AWork.Out.SameFile, AWork.Out.Way);
    // A worker's file is known by its own identity too, which its name has
    // from the rename on: a group renames in the background.
    if (AWork.Out.TargetKnown) Shared_.Written.NoteKey(AWork.Out.Result.Target, AWork.Out.TargetKey);
  }
  if (AWork.Out.Written && AWork.Out.SameFile && Sources_.Known[AWork.ItemNo])
    Uncommitted_.insert(Sources_.Keys[AWork.ItemNo]);
  if (AWork.Out.Written && Options_.DeleteSource && !AWork.Out.SameFile && AWork.Out.SourceVersion.Known()) {
    ToDelete_.insert(KeyOf(AWork.Out.SourceVersion.Identity));
    AWork.Out.DeleteNoted = true;
  }
  Waiting_.push_back(std::move(AWork.Out));
  Group_.CommitIfDue();
  Deliver();
  // Cancel and the stop signals are heeded after each item, as when the
  // items are done one after another.
  Stop_ = StopAsked();
}

// Hands on the first item in flight once its worker is done with it.
void TRunner::IntegrateFirst() {
  std::unique_ptr<TItemWork> w = std::move(InFlight_.front());
  InFlight_.pop_front();
  if (w->Settled) {
    Integrate(*w);
    return;
  }
  // Cancel and the stop signals heard meanwhile reach the workers' work
  // (Stopping); the item is handed on all the same where it was done.
  Pool_.WaitFor(*w, [this] { Stop_ = Stop_ || StopAsked(); });
  for (const std::string& key : w->FoldedTarget) InFlightFolded_.erase(InFlightFolded_.find(key));
  // Its target is among those written (Integrate) before its files leave
  // those in flight, so that a worker deciding a later item sees one of them.
  Integrate(*w);
  if (Sources_.Known[w->ItemNo]) Shared_.ForgetInFlight(Sources_.Keys[w->ItemNo], w->ItemNo);
  if (w->OldTargetNoted) Shared_.ForgetInFlight(w->NotedTargetKey, w->ItemNo);
}

// With workers, an item done on this thread (left here by its worker) takes
// its room at its load's open, by the size found there, waiting while it does
// not fit beside those in flight (or, larger than the bound, while any is in
// flight): it is the first item not handed on, and those in flight are after
// it and never wait for room, so the wait ends. Cancel and the stop signals
// end it too (NeedsRoom).
bool TRunner::RoomHere(uint64_t AOpened) {
  if (!DoneHere_) return true;  // no item of this run's
  TItemWork& w = *DoneHere_;
  const uint64_t bytes = Converter_.ConversionMemoryBound(AOpened);
  // A file loaded again (replaced in place meanwhile) keeps its room where it
  // fits.
  if (Shared_.Memory.TryGrow(w.Memory, bytes)) return true;
  Shared_.Memory.Give(w.Memory);
  return WaitForRoom(w, bytes, false);
}

// A file empty at its open grows its room as it is read, within what the
// bound leaves it (with no workers, the whole bound: nothing is beside it);
// past that it is not converted.
bool TRunner::GrowHere(uint64_t ARead) {
  const uint64_t bytes = Converter_.ConversionMemoryBound(ARead);
  if (Pool_.Empty()) return bytes <= Shared_.Memory.Bound();
  return !DoneHere_ || Shared_.Memory.TryGrowWithin(DoneHere_->Memory, bytes);
}

// Room of ABytes for an item's files beside those in flight: meanwhile the
// items done are handed on where AHandOn, and Cancel and the stop signals
// are asked for every few milliseconds. False (NeedsRoom) at a stop.
bool TRunner::WaitForRoom(TItemWork& AWork, uint64_t ABytes, bool AHandOn) {
  for (bool noted = false;;) {
    const uint64_t changes = Shared_.Memory.Changes();
    if (Shared_.Memory.TryTake(AWork.Memory, AWork.ItemNo, ABytes)) return true;
    if (AHandOn && !InFlight_.empty() && (InFlight_.front()->Settled || Pool_.IsDone(*InFlight_.front()))) {
      IntegrateFirst();
    } else {
      if (!noted) Shared_.Memory.NoteWaiting(AWork.ItemNo, ABytes);
      noted = true;
      Shared_.Memory.WaitForChange(changes, kRoomWaitSlice);
      Stop_ = Stop_ || StopAsked();
    }
    if (Stop_) {
      AWork.NeedsRoom = true;
      return false;
    }
  }
}

// An item with its target built (Settled where building it threw).
std::unique_ptr<TItemWork> TRunner::Begin(size_t AItemNo) {
  auto w = std::make_unique<TItemWork>();
  w->ItemNo = AItemNo;
  w->Out.Item = &Items_[AItemNo];
  w->Out.Tag = static_cast<int64_t>(AItemNo);
  w->Out.Result.Index = w->Out.Item->Index;
  w->Out.Result.Path = w->Out.Item->Path;
  try {
    std::string target;
    w->TargetBuilt =
        Callbacks_.BuildTarget && Callbacks_.BuildTarget(*w->Out.Item, target, w->FolderFailure, w->TargetFolder);
    w->Out.Result.Target = target;
  } catch (...) {
    RecordException(w->Out.Result);
    w->Settled = true;
  }
  if (w->TargetFolder.Run) Folders_ = w->TargetFolder.Run;
  return w;
}

// Before a target is built, room for the folders on its way among those the
// run keeps open (TRunFolders::PinsLeaveRoom): the items in flight are
// handed on, their group committed, until the folders their targets still
// pin leave it, or none is pinned (a target alone may go past the share).
// The run waits for room; it never fails a file for the want of it.
void TRunner::WaitForFolderRoom() {
  if (!Folders_) return;
  while (!Stop_ && !Folders_->PinsLeaveRoom() && Folders_->AnyPinned()) {
    if (!InFlight_.empty()) {
      IntegrateFirst();
    } else if (Group_.HasPending() || !Waiting_.empty()) {
      Group_.Commit();
      Deliver();
      if (!Waiting_.empty()) break;  // held back by a stop: nothing more is handed on
    } else {
      break;  // pinned by nothing of this run's still in flight
    }
  }
}

// Whether an item's target, built, is its source ASource (by name, or as
// its write would find it), as WorkItem decides it.
bool TRunner::WritesInPlace(const TItemWork& AWork, const TFileKey& ASource) {
  if (!AWork.TargetBuilt) return false;
  const std::string& target = AWork.Out.Result.Target;
  if (target == AWork.Out.Item->Path) return true;
  TFileKey now{};
  return TargetKeyOf(target, AWork.TargetFolder, now, true) && now == ASource;
}

// Whether the target of AWork and each target in flight or written under a
// path that differs from it only in case stand now as files of their own:
// where numbers last, two numbers are two files, which a disk that folds
// case never shows for one name, so neither is the other; elsewhere, where
// the listings of their folders show both names (ListedApartOnWay).
bool TRunner::ToldApartNow(TItemWork& AWork) {
  const std::string& target = AWork.Out.Result.Target;
  if (!AWork.TargetBuilt || !AWork.TargetFolder.Prepared) return false;
  const bool byNumber = AWork.TargetFolder.Prepared->NumbersLast();
  TFileKey mine{};
  if (byNumber && !TargetKeyOf(target, AWork.TargetFolder, mine, true)) return false;
  const auto apart = [&](const std::string& ATarget, TSafeWriteFolder AWay) {
    AWay.Pins.reset();  // its item's own, which its worker may walk with meanwhile
    TFileKey theirs{};
    TSafeWriteReport refused;  // a folder its write refuses in its own words: apart
    if (ATarget == target) return false;
    if (byNumber) return TargetKeyOf(ATarget, AWay, theirs) && theirs != mine;
    const int apart = ListedApartOnWay(target, ATarget, AWork.TargetFolder, refused);
    return apart > 0 || (apart < 0 && refused.Refusal != TSafeWriteRefusal::None);
  };
  const auto shares = [&](const TItemWork& AOther) {
    return std::any_of(AOther.FoldedTarget.begin(), AOther.FoldedTarget.end(), [&](const std::string& AKey) {
      return std::find(AWork.FoldedTarget.begin(), AWork.FoldedTarget.end(), AKey) != AWork.FoldedTarget.end();
    });
  };
  for (const auto& other : InFlight_)
    if (shares(*other) && !apart(other->Out.Result.Target, other->TargetFolder)) return false;
  for (const TWrittenTargets::TEntry& written : Shared_.CaseVariants(target, AWork.FoldedTarget))
    if (!apart(written.Target, written.Way)) return false;
  return true;
}

// Before an item is begun, what decides it is handed on or committed: the
// items in flight where one of them writes its target or its source, and the
// group where it holds a write of its source in place or of its target.
void TRunner::WaitForWhatDecides(TItemWork& AWork, size_t AItemNo) {
  if (AWork.Settled) return;
  const bool sourceKnown = Sources_.Known[AItemNo] != 0;
  // So too one whose name differs only in case from a target in flight or
  // written, which on a file system that folds case is that very target:
  // it is decided only once that one was renamed, so that its look finds it
  // there (and the file written is never renamed over it); unless the two
  // are told apart now.
  const bool inFlight = std::any_of(AWork.FoldedTarget.begin(), AWork.FoldedTarget.end(),
                                    [this](const std::string& AKey) { return InFlightFolded_.count(AKey) != 0; });
  const bool written =
      Group_.HasPending() && !Shared_.CaseVariants(AWork.Out.Result.Target, AWork.FoldedTarget).empty();
  const bool apart = (inFlight || written) && ToldApartNow(AWork);
  if ((inFlight && !apart) || (sourceKnown && Shared_.WrittenBefore(Sources_.Keys[AItemNo], AItemNo)))
    while (!InFlight_.empty() && !Stop_) IntegrateFirst();
  if (Stop_) return;
  TWrittenTargets::TEntry scratch;
  // Committed before it, and handed on: the write of a name under another
  // case of its target (as above, where not told apart), ...
  const bool commit =
      (!apart && Group_.HasPending() && !Shared_.CaseVariants(AWork.Out.Result.Target, AWork.FoldedTarget).empty()) ||
      // a file this run wrote in place and is listed again under another
      // name (converted again as it is now, as when each write is renamed
      // at once), ...
      (sourceKnown && Uncommitted_.count(Sources_.Keys[AItemNo]) != 0) ||
      // a file that an item before deletes under another name once its
      // group committed, where this one writes it in place: removing a name
      // changes the file's change time, which the write's checks of its
      // source (at its open and before its rename) would take for another
      // program's change, and the rename over this name changes it too,
      // which would keep the other name from its delete (rare: one file
      // listed under two names, one of them converted in place, so the one
      // look at its target is made only then), ...
      (sourceKnown && ToDelete_.count(Sources_.Keys[AItemNo]) != 0 && WritesInPlace(AWork, Sources_.Keys[AItemNo])) ||
      // and a target this run wrote already (from the same file under
      // another name): the new write then replaces it, not the file both
      // found there, which the check before the rename would take for
      // another program's change.
      (Group_.HasPending() && Shared_.FindWritten(AWork.Out.Result.Target, nullptr, scratch));
  if (commit) {
    Group_.Commit();
    Deliver();
  }
}

TConversionReport TRunner::Run() {
  // The temporary files an earlier run's stop let go are removed first: the
  // descriptors they hold are in no share of this run's.
  Stop_ = !WaitForDroppedTemporaries([this] { return !StopAsked(); });
  for (size_t itemNo = 0; itemNo < Items_.size() && !Stop_; ++itemNo) {
    WaitForFolderRoom();
    if (Stop_) break;
    std::unique_ptr<TItemWork> w = Begin(itemNo);
    w->FoldedTarget = CaseFoldedKeys(w->Out.Result.Target);
    WaitForWhatDecides(*w, itemNo);
    if (Stop_) break;
    if (Pool_.Empty()) {
      Integrate(*w);
      continue;
    }
    while (InFlight_.size() >= Window_ && !Stop_) IntegrateFirst();
    if (Stop_) break;
    if (!w->Settled && !WaitForRoom(*w, Converter_.ConversionMemoryBound(Sources_.Sizes[itemNo]), true)) break;
    if (!w->Settled) {
      for (const std::string& key : w->FoldedTarget) InFlightFolded_.insert(key);
      if (Sources_.Known[itemNo]) Shared_.NoteInFlight(Sources_.Keys[itemNo], itemNo);
      Pool_.Push(*w);
    }
    InFlight_.push_back(std::move(w));
    while (!InFlight_.empty() && !Stop_ && (InFlight_.front()->Settled || Pool_.IsDone(*InFlight_.front())))
      IntegrateFirst();
  }
  while (!InFlight_.empty() && !Stop_) IntegrateFirst();
  Pool_.Stop();
  // The items the workers did that a stop keeps from being handed on.
  for (auto& w : InFlight_) Group_.Drop(std::move(w->Files));
  InFlight_.clear();
  Report_.Canceled = Stop_;
  // What the run wrote is committed. After Cancel or a stop signal only the
  // files renamed before it count (their items are handed on); the others are
  // let go, and their items, and all after the first of them, are dropped as
  // never begun.
  Group_.Commit();
  Deliver();
  // A Cancel heard while the last commit renamed.
  if (Stop_) Report_.Canceled = true;
  Report_.StopSignal = StopSignalReceived();
  if (Report_.StopSignal != 0) Report_.Canceled = true;
  if (Options_.WaitForRemovals) WaitForDroppedTemporaries();
  return std::move(Report_);
}

}  // namespace

TConversionReport RunConversion(const std::vector<TConversionItem>& AItems, TMorphexObj& AConverter,
                                const TConversionOptions& AOptions, const TConversionCallbacks& ACallbacks) {
  AConverter.SaveOnlyIfChanged = AOptions.SaveOnlyIfChanged;
  TRunner run(AItems, AConverter, AOptions, ACallbacks);
  return run.Run();
}

void SetConversionWorkersForTests(int ACount) { gWorkersForTests = ACount; }

void ConversionRunBeforeTargetLookForTests(void (*AHook)(const std::string& ATarget)) {
  gBeforeTargetLookForTests = AHook;
}

void ConversionRunBeforeLoadForTests(void (*AHook)(const std::string& ASource)) { gBeforeLoadForTests = AHook; }
