// Internal to the safe writer (SafeFile.h): what its source files share.
// The unit is split by concern:
//   SafeFile.cpp       the writer: temporary files, what the new file keeps
//                      of the old one, the check before the rename, deferred
//                      folder flushes, the test seams
//   SafeFileWalk.cpp   the link walk and all that goes by it: the folders a
//                      run holds, the looks, the plan of a write, and the
//                      makes, removals and reads under the link rule
//   SafeFileGroup.cpp  the group commit, the background closer of replaced
//                      files, the remover of dropped temporary files, the
//                      open-file limit
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/platform/FileDescriptor.h"
#include "foundation/platform/SafeFile.h"

namespace safefile_detail {

// The group commit of this thread, if any (joined groups are not noted).
extern thread_local TSafeFileGroup* tGroup;
// syncfs calls of the groups (SafeFileFlushCountsForTests).
extern std::atomic<uint64_t> gFileSystemFlushes;

// The identity `identity` of a file written, as a look by name that no
// longer holds it showed it: renumbered where no descriptor of the process
// holds it, under SafeFileRenumberUnheldForTests.
TFileIdentity WrittenFileAsLooked(TFileIdentity identity);
// Whether a look at a target's name found the file written: `found` is
// `written` and, with `version`, `now` is `*version` after `step` until this
// moment (TFileVersion::Is), and then becomes it.
bool FoundWrittenFile(const TFileIdentity& found, const TFileIdentity& written, const TFileVersion& now,
                      TFileVersion* version, TFileVersion::TStep step);

// Whether /proc/self/fd is there, and the name of an open file under it:
// what a call that takes no descriptor (or no O_PATH one) reaches that very
// file by.
bool ProcThere();
std::string ProcName(int fd);

// Paths as a walk reaches them, for reports ("" is the current folder).
std::string JoinPath(const std::string& folder, const std::string& name);

// A folder a walk reached: its descriptor (O_PATH) and its path, links
// resolved.
struct TFolder {
  TFd Fd;
  std::string Path;
  // Its identity where the walk compared it with a folder held (unknown
  // otherwise), so that no one looks at it again for it.
  TFileIdentity Identity;
  // What keeps a descriptor it borrowed open (THeldFolder::TUse).
  std::shared_ptr<const void> Keeps;
};

// A name in a folder a walk reached and, when something is there, the
// entry itself (O_PATH; a link as the link) and what it is.
struct TEntry {
  TFolder Folder;
  std::string Name;
  TFd Fd;
  struct stat St {};
  bool Exists() const { return Fd.Ok(); }
  std::string Path() const { return JoinPath(Folder.Path, Name); }
};

// The ACL `name` (kAccessAclAttribute, kDefaultAclAttribute) of the folder
// `folderFd` (O_PATH will do). False (errno set) where it has none
// (ENODATA, ENOTSUP) or it cannot be read.
bool ReadFolderAcl(int folderFd, const char* name, std::string& acl);

// The process's umask, read without setting it (see SafeFile.cpp).
mode_t ProcessUmask();

// LookUnderLinkRule's look one name at a time, for a path of any length.
TLinkRuleLook LookByNames(const std::string& path, bool followLast, bool hold = false);

// Sets the refusal and the path it names in `report`; errno EPERM. False.
bool Refuse(TSafeWriteReport& report, TSafeWriteRefusal refusal, const std::string& path);
// Notes in `report` that a look found nothing at `path` (Missing; the file
// written's temporary file where `temporary`); errno ENOENT. False.
bool NothingAt(TSafeWriteReport& report, const std::string& path, bool temporary = false);

// Whether a call that made, linked, renamed or looked up a name in the
// folder `folderFd` (any descriptor of it) failed with `error` (ENOENT;
// EPERM for an unnamed file on some file systems) because that folder was
// removed, as its descriptor shows no link to it left; never its name,
// which may hold another folder by now. errno is kept.
bool FailedForRemovedFolder(int folderFd, int error);

// The rule for a file of another user at a target's name (see SafeFile.h):
// whether the regular file `st`, at a name in the folder `folderFd`, may be
// replaced by a write from `source` (unknown: no copy) that is not the
// source converted in place; `refusal` says why not (None: it may). Where a
// file system gives every file one owner (FUSE, a bind mount forcing a
// user), a file showing that owner is no other user's: asked only where the
// rule would refuse, by a file made in `dir` beside `name`, once a run for
// each file system (`run`, null: a write on its own). False (errno set)
// when the folder cannot be looked at, or that file cannot be removed (its
// path in `leftBehind`).
bool OthersFileRule(int folderFd, const std::string& dir, const std::string& name, const struct stat& st,
                    const TCopySource& source, const TRunFolders* run, TSafeWriteRefusal& refusal,
                    std::string& leftBehind);

// What a write to `path` replaces (see ResolveWritePath): `entry` is the
// target's name in its folder as the link rule reached them, and what is
// there. `replaces`: a file whose owner, bits and attributes the new file
// takes over (or no file, which the caller refuses); a link replaced counts
// as nothing there. `target` is settled first: with InPlaceEntry it becomes
// the source in place or a plain target by what this look finds at `path`.
bool PlanWrite(const std::string& path, TSafeWriteTarget& target, bool create, TEntry& entry, bool& replaces,
               TSafeWriteReport& report);

// How a new copy of a source (a file, or a folder made as a copy of a
// source's folder) is made with no bits it does not end with, as
// TSafeWriteTarget::Source says: planned from its folder before it is made,
// and settled by the group it got once made (the file system may give it
// any group: a set-group-ID folder's, the folder's, the user's).
struct TNewCopy {
  // The bits it is made with (the umask or a default ACL act on them), as
  // one of another group than the source's; with an ACL to give, only its
  // owner's until it has the ACL.
  mode_t Make = 0600;
  // The access ACL it is given once it is complete ("" none), and its bits
  // instead where the file system takes no ACL.
  std::string Acl;
  mode_t WithoutAcl = 0600;
  // Where it gets the source's group after all and its folder's default ACL
  // names no one, its group class is the source's: that group (-1: none),
  // its group class then (as rwx), and its ACL and bits without one then.
  int64_t SourceGroup = -1;
  mode_t GroupInSourceGroup = 0;
  std::string AclInSourceGroup;
  mode_t WithoutAclInSourceGroup = 0600;
};
// Plans a copy of `source` made in the folder `folderFd` (O_PATH will do);
// `folder`: a folder made for a write, whose owner always has full access.
// False (errno set) when the folder cannot be looked at.
bool PlanNewCopy(int folderFd, const TCopySource& source, bool folder, TNewCopy& plan);
// Settles the plan of the copy `fd` (open, not O_PATH), made by it, by the
// group it got: in the source's group it gets the source's group class now
// (or, with an ACL to come, that ACL later). False (errno set) when it
// cannot be looked at or given its bits (BitsRefused: its file system
// refuses them).
bool SettleNewCopy(int fd, TNewCopy& plan);
// Gives the complete copy `fd` (open, not O_PATH) its planned ACL `acl`
// ("" nothing to do), or, where its file system takes none, the bits
// `withoutAcl`. False (errno set) when neither can be given; `bitsRefused`
// (when given) tells that the change of its bits failed, not the ACL.
bool FinishNewCopy(int fd, const std::string& acl, mode_t withoutAcl, bool* bitsRefused = nullptr);
// Whether a change of a file's or folder's bits failed (with `error`)
// because its file system refuses it: FAT through FUSE says ENOSYS, vfat
// EPERM for bits outside its fmask, some others ENOTSUP. Asked only of a
// file or folder the writer made, whose bits its owner could change
// anywhere else.
inline bool BitsRefused(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP; }

// The read and write bits of the file `copy`, a copy of `source`, that let
// in whom the source kept out: its group's and others' beyond `allowed`
// (what the source allows each class of the copy), and its owner's where a
// disk forces an owner that is neither `user` (the one saving) nor the
// source's. Execute bits never count.
mode_t AccessBeyondSource(const struct stat& copy, const TCopySource& source, mode_t allowed, uid_t user);
// The write bits (S_IWUSR, S_IWGRP, S_IWOTH) of the classes of the file
// `file` that may replace it in its folder anyway, so that its own write
// bit gives them nothing: those whom `folder` (its access ACL `folderAcl`,
// "" where none, not known where `folderAclUnknown`) lets write and search
// in it. Where `file`'s ACL names users or groups (`fileAclNames`), or its
// group is not the folder's, its group class may hold anyone.
mode_t ReplaceableBy(const struct stat& file, bool fileAclNames, const struct stat& folder,
                     const std::string& folderAcl, bool folderAclUnknown);

// A hidden name beside `name`, with 8 random letters or digits: the form
// of every temporary name the writers make (".<name>.<8>.tmp").
std::string TempName(const std::string& name);

// The test seam (SafeFileAfterMakeForTests) for the file `fd` just made,
// and for the folder `name` just made in the folder `folderFd`.
void AfterMake(int fd);
void AfterMakeFolder(int folderFd, const std::string& name);

// Adds the folder `identity`, by its descriptor `fd` (taken over: closed
// here where the folder is in the list already, or flushed and closed where
// there is no memory to keep it), to `folders` once. The folder added last
// is looked at first: most files go where the one before went.
void NoteFolderOnce(std::vector<TFolderToFlush>& folders, const TFileIdentity& identity, int fd);
class TFolderFlushPool;
// Flushes the folders of `folders` (SyncFolder), closes their descriptors
// and empties the list: on the threads of `pool` beside the caller's where
// one is given, else one after another here.
void FlushFolders(std::vector<TFolderToFlush>& folders, TFolderFlushPool* pool = nullptr);

// Threads that flush the folders of a group's commits (TSafeFileGroup),
// started as first needed and kept until the pool goes: each flush waits
// for the disk on its own, so a commit's folders take the time of a few.
// Each caller flushes too and returns when all of its folders are flushed.
// A child forked from the process flushes on its own thread only.
class TFolderFlushPool {
 public:
  static constexpr size_t kThreads = 16;
  TFolderFlushPool() = default;
  ~TFolderFlushPool();
  TFolderFlushPool(const TFolderFlushPool&) = delete;
  TFolderFlushPool& operator=(const TFolderFlushPool&) = delete;
  void Flush(std::vector<TFolderToFlush>& folders);
  // Whether this is a child forked after the pool's process made it.
  bool InForkedChild() const { return ::getpid() != pid_; }

 private:
  // One caller's folders: each is taken by the thread that counts it out
  // of Next, and counted in Finished (under the lock) once flushed.
  struct TJob {
    std::vector<TFolderToFlush>* Folders = nullptr;
    std::atomic<size_t> Next{0};
    size_t Finished = 0;
    size_t Threads = 0;  // the pool's threads at work on it
  };
  // Flushes the folders of `job` it takes; how many.
  static size_t Work(TJob& job);
  // A job with folders not taken yet, or null (under the lock).
  TJob* Open() const;
  void Run();
  const pid_t pid_ = ::getpid();
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<TJob*> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

// fsync of one file, counted for the test seam.
bool SyncFile(int fd);
// Flushes the folder `folderFd` (any descriptor of it, O_PATH will do; -1
// none), best effort, counted for the test seams.
void SyncFolder(int folderFd);

// Closes descriptors of replaced files on a few threads of its own: the
// last close of a replaced file frees its blocks, and where the file system
// discards them at once, it waits for the device (milliseconds per file).
// Nothing depends on when a close happens: the old content is no longer
// reachable by name. Pending closes are done when the process ends
// normally. A child forked from the process (a test running work as
// another user) closes on its own thread and never touches the shared
// state (see EndBackground in SafeFileGroup.cpp).
class TBackgroundCloser {
 public:
  static TBackgroundCloser& Instance();
  void Close(int fd);
  // Many at once: one wake-up for all of them.
  void CloseAll(std::vector<int>& fds);
  ~TBackgroundCloser();

 private:
  static constexpr size_t kThreads = 8;
  // Waiting to be closed at most, within their share (OpenFileShare); past
  // it, closed at once.
  static constexpr size_t kMaxQueued = 4096;
  static size_t MaxQueued();
  // What the threads share with the callers (see EndBackground).
  struct TShared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<int> queue;
    size_t closing = 0;  // taken from the queue, still open: counted with it
    std::vector<std::thread> threads;
    bool stop = false;
  };
  void Run();
  bool InForkedChild() const { return ::getpid() != pid_; }
  const pid_t pid_ = ::getpid();
  std::unique_ptr<TShared> shared_ = std::make_unique<TShared>();
};

// Removes the temporary files a stop let go (TLimits::DropInBackground) on
// a thread of its own, by their writers' Abort. One thread: removals in one
// folder wait for each other in the kernel anyway. While it holds any, the
// process's descriptor limit stays raised: they were counted in a run's
// share that may have ended. A forked child removes on its own thread, as
// TBackgroundCloser closes.
class TBackgroundRemover {
 public:
  static TBackgroundRemover& Instance();
  // Never throws: where no thread or memory takes it, removed here.
  void Remove(std::unique_ptr<TSafeFileWriter> writer) noexcept;
  bool Wait(const std::function<bool()>& keepWaiting);
  ~TBackgroundRemover();

 private:
  struct TShared {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::unique_ptr<TSafeFileWriter>> queue;
    bool removing = false;  // one taken from the queue, not removed yet
    std::unique_ptr<TOpenFileLimitScope> limit;  // while any is held
    std::vector<std::thread> threads;  // one, once it is needed
    bool stop = false;
  };
  void Run();
  bool InForkedChild() const { return ::getpid() != pid_; }
  const pid_t pid_ = ::getpid();
  std::unique_ptr<TShared> shared_ = std::make_unique<TShared>();
};

}  // namespace safefile_detail
