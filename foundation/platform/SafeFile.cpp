#include "foundation/platform/SafeFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/platform/StopSignals.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int64_t> gFailWritesAfter{-1};
std::atomic<uint64_t> gFolderFlushes{0};
std::atomic<uint64_t> gFileFlushes{0};
std::atomic<uint64_t> gFileSystemFlushes{0};
// Numbers the temporary files in the order they were made (see FlushBatch).
std::atomic<uint64_t> gOpenOrder{0};
// The innermost deferred-folder-flush scope of this thread, if any.
thread_local TDeferredFolderFlush* tDeferredFolders = nullptr;
// The group commit of this thread, if any (joined groups are not noted).
thread_local TSafeFileGroup* tGroup = nullptr;

// Keeps errno across the clean-up after a failure, so that the caller reads
// the reason of the step that failed.
class TKeepErrno {
 public:
  TKeepErrno() : saved_(errno) {}
  ~TKeepErrno() { errno = saved_; }
  TKeepErrno(const TKeepErrno&) = delete;
  TKeepErrno& operator=(const TKeepErrno&) = delete;

 private:
  int saved_;
};

constexpr int kMaxLinkHops = 40;       // as the kernel allows for one path
constexpr size_t kCopyChunk = 1 << 16;  // appending streams the old content
constexpr size_t kMaxWriteCall = 1 << 30;
constexpr size_t kMaxNamePrefix = 96;  // keeps the temporary name below NAME_MAX
constexpr int64_t kStartWritebackEvery = int64_t{8} << 20;

// Whether `path` (canonical) lies inside `folder`.
bool IsInsideFolder(const fs::path& path, const std::string& folder) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path rel = path.lexically_relative(root);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// What a write to `path` replaces (see ResolveWritePath). `exists` and `st`
// tell what is there: a regular file (or something that is no file) whose
// owner and bits the new file takes over; a link that is replaced counts as
// nothing there, as the new file is a file of its own.
// `target` is settled first: with InPlaceEntry it becomes the source in place
// or a plain target by what this look finds at `path`.
bool PlanWrite(const fs::path& path, TSafeWriteTarget& target, fs::path& real, struct stat& st, bool& exists,
               TSafeWriteRefusal& refusal) {
  refusal = TSafeWriteRefusal::None;
  real = path;
  exists = false;
  const int looked = ::lstat(path.c_str(), &st);
  const int lookError = errno;
  if (!target.SourceInPlace && target.InPlaceEntry.Known) {
    if (looked == 0 && target.InPlaceEntry.Is(TFileIdentity::Of(st))) {
      target.SourceInPlace = true;
    } else {
      target.SearchedFolder.clear();
      target.Expected = {};
    }
  }
  target.InPlaceEntry = {};
  if (looked != 0) {
    errno = lookError;
    if (errno != ENOENT) return false;
    // The source in place is gone: another program moved it away.
    if (target.Expected.Known) refusal = TSafeWriteRefusal::Changed;
    return refusal == TSafeWriteRefusal::None;
  }
  if (!S_ISLNK(st.st_mode) || !target.SourceInPlace) {
    exists = !S_ISLNK(st.st_mode);
    if (target.Expected.Known && (!exists || !target.Expected.Is(TFileIdentity::Of(st)))) {
      refusal = TSafeWriteRefusal::Changed;
      return false;
    }
    return true;
  }
  // The source in place is a link: follow the chain, noting whose its links are.
  std::vector<uid_t> linkOwners;
  for (int hop = 0;; ++hop) {
    if (hop >= kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) break;
    linkOwners.push_back(st.st_uid);
    std::error_code ec;
    const fs::path next = fs::read_symlink(real, ec);
    if (ec || next.empty()) return false;
    real = next.is_absolute() ? next : real.parent_path() / next;
    if (::lstat(real.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      refusal = TSafeWriteRefusal::Changed;  // a dangling link is no loaded source
      return false;
    }
  }
  exists = true;
  const uid_t me = ::geteuid();
  for (uid_t owner : linkOwners)
    if (owner != me && owner != st.st_uid) {
      refusal = TSafeWriteRefusal::LinkOwner;
      return false;
    }
  if (!target.SearchedFolder.empty()) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(real, ec);
    if (ec) return false;
    if (!IsInsideFolder(canonical, target.SearchedFolder)) {
      refusal = TSafeWriteRefusal::LinkOutside;
      return false;
    }
  }
  if (target.Expected.Known && !target.Expected.Is(TFileIdentity::Of(st))) {
    refusal = TSafeWriteRefusal::Changed;
    return false;
  }
  return true;
}

// Writes everything, honouring the failure seam as a full disk would:
// the bytes up to the limit land, then the write fails.
bool WriteAll(int fd, const char* data, size_t len, int64_t& written) {
  while (len > 0) {
    size_t chunk = std::min(len, kMaxWriteCall);
    const int64_t limit = gFailWritesAfter.load(std::memory_order_relaxed);
    if (limit >= 0) {
      const int64_t room = limit - written;
      if (room <= 0) {
        errno = ENOSPC;
        return false;
      }
      chunk = std::min(chunk, static_cast<size_t>(room));
    }
    const ssize_t r = ::write(fd, data, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    data += r;
    len -= static_cast<size_t>(r);
    written += r;
  }
  return true;
}

bool CopyFileContent(const fs::path& from, int toFd, int64_t& written) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string buf(kCopyChunk, '\0');
  bool ok = true;
  for (;;) {
    const ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (r == 0) break;
    if (!WriteAll(toFd, buf.data(), static_cast<size_t>(r), written)) {
      ok = false;
      break;
    }
  }
  ::close(in);
  return ok;
}

// The start of a file name, cut before a UTF-8 continuation byte.
std::string NamePrefix(const std::string& name) {
  if (name.size() <= kMaxNamePrefix) return name;
  size_t cut = kMaxNamePrefix;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// A hidden name beside the target, with 8 random letters or digits.
fs::path TempName(const fs::path& dir, const std::string& name) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string leaf = "." + NamePrefix(name) + ".";
  uint64_t r = rng();
  for (int i = 0; i < 8; ++i, r /= 62) leaf += kDigits[r % 62];
  leaf += ".tmp";
  return dir / leaf;
}

// Creates a new hidden file beside the target with a unique name. Created
// with 0666 so the umask (and a default ACL) apply as to any new file.
int CreateTempFile(const fs::path& dir, const std::string& name, fs::path& tmp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = TempName(dir, name);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tmp = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

// A new file without a name in `dir` (O_TMPFILE), given its name only when
// it is complete: its creation does not change the folder, and a process
// killed before that leaves nothing behind. Needs /proc to give it a name
// without privileges. -1 with errno ENOTSUP where either is not there.
int CreateUnnamedFile(const fs::path& dir) {
  static const bool procThere = ::access("/proc/self/fd", X_OK) == 0;
  if (!procThere) {
    errno = ENOTSUP;
    return -1;
  }
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) errno = ENOTSUP;
  return fd;
}

// Gives the unnamed file behind `fd` the name `path`; false with EEXIST when
// the name is taken.
bool LinkUnnamedFile(int fd, const std::string& path) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool SyncFile(int fd) {
  gFileFlushes.fetch_add(1, std::memory_order_relaxed);
  return ::fsync(fd) == 0;
}

// A group keeps each pending file open (its own fsync is the fallback, and
// the owner and mode are set through it), so its file count stays well
// inside the process's descriptor limit, also with `groups` of them open.
size_t MaxGroupFiles(size_t wanted, size_t groups) {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return std::max<size_t>(wanted, 1);
  return std::clamp<size_t>(static_cast<size_t>(rl.rlim_cur / 4 / groups), 1, std::max<size_t>(wanted, 1));
}

// Closes descriptors of replaced files on a few threads of its own. The
// last close of a file that a rename replaced frees its blocks, and where
// the file system discards freed blocks at once, that close waits for the
// device (milliseconds per file): off the writing thread, and several at a
// time, it costs a run of many small files almost nothing. Nothing depends
// on when a close happens: the old content is no longer reachable by name.
// Pending closes are done when the process ends normally.
class TBackgroundCloser {
 public:
  static TBackgroundCloser& Instance() {
    static TBackgroundCloser closer;
    return closer;
  }
  void Close(int fd) {
    try {
      std::unique_lock lock(mutex_);
      if (queue_.size() < kMaxQueued) {
        if (threads_.size() < kThreads && threads_.size() < queue_.size() + 1)
          threads_.emplace_back([this] { Run(); });
        queue_.push_back(fd);
        lock.unlock();
        wake_.notify_one();
        return;
      }
    } catch (...) {
      // no thread or no memory: closed here
    }
    ::close(fd);
  }
  // Many at once: one wake-up for all of them.
  void CloseAll(std::vector<int>& fds) {
    size_t queued = 0;
    try {
      std::lock_guard lock(mutex_);
      while (queued < fds.size() && queue_.size() < kMaxQueued) queue_.push_back(fds[queued++]);
      while (threads_.size() < kThreads && threads_.size() < queue_.size()) threads_.emplace_back([this] { Run(); });
    } catch (...) {
      // no thread or no memory: the rest closed here
    }
    if (queued > 0) wake_.notify_all();
    for (size_t i = queued; i < fds.size(); ++i) ::close(fds[i]);
    fds.clear();
  }
  ~TBackgroundCloser() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  static constexpr size_t kThreads = 8;
  static constexpr size_t kMaxQueued = 4096;
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and all closed
      const int fd = queue_.front();
      queue_.pop_front();
      lock.unlock();
      ::close(fd);
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int> queue_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

std::atomic<void (*)(const std::string&)> gBeforeRename{nullptr};

void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already succeeded
  ::close(fd);
  gFolderFlushes.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

TSafeFileWriter::~TSafeFileWriter() { Abort(); }

bool ResolveWritePath(const std::string& APath, const TSafeWriteTarget& ATarget, std::string& ARealPath,
                      TSafeWriteRefusal& ARefusal) {
  ARefusal = TSafeWriteRefusal::None;
  if (APath.empty() || APath.find('\0') != std::string::npos) return false;
  try {
    fs::path real;
    struct stat st;
    bool exists = false;
    TSafeWriteTarget target = ATarget;
    if (!PlanWrite(fs::path(APath), target, real, st, exists, ARefusal)) return false;
    ARealPath = real.string();
    return true;
  } catch (...) {
    return false;  // out of memory while building paths
  }
}

bool KeepOwnerAndMode(int AFd, const struct stat& AOld, TSafeWriteOwnership& AOut) {
  struct stat now;
  if (::fstat(AFd, &now) != 0) return false;
  AOut = {};
  AOut.OldUid = AOld.st_uid;
  AOut.OldGid = AOld.st_gid;
  // Owner first (changing it clears set-ID bits), then the mode. Only root
  // may give the file away; others keep at least the group where they
  // belong to it, so that a shared-group file stays the group's.
  bool chowned = false;
  if (now.st_uid != AOld.st_uid || now.st_gid != AOld.st_gid) {
    if (::fchown(AFd, AOld.st_uid, AOld.st_gid) == 0) {
      chowned = true;
    } else if (now.st_gid != AOld.st_gid && ::fchown(AFd, static_cast<uid_t>(-1), AOld.st_gid) == 0) {
      chowned = true;
    }
    if (chowned && ::fstat(AFd, &now) != 0) return false;
  }
  AOut.NewUid = now.st_uid;
  AOut.NewGid = now.st_gid;
  AOut.OwnerKept = now.st_uid == AOld.st_uid;
  AOut.GroupKept = now.st_gid == AOld.st_gid;
  mode_t mode = AOld.st_mode & 07777;
  // A set-ID file of someone else must not become one of ours: the bits go
  // unless owner and group are both kept (as a copy does).
  if ((mode & (S_ISUID | S_ISGID)) != 0 && (!AOut.OwnerKept || !AOut.GroupKept)) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    AOut.SetIdDropped = true;
  }
  // What the new file already has (as a rule all of it) is not set again.
  if ((now.st_mode & 07777) != mode && ::fchmod(AFd, mode) != 0) return false;
  return true;
}

bool CheckWriteIdentity(const std::string& ARealPath, const TFileIdentity& AExpected) {
  if (!AExpected.Known) return true;
  struct stat st;
  return ::lstat(ARealPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && AExpected.Is(TFileIdentity::Of(st));
}

bool TSafeFileWriter::Open(const std::string& path, bool append, bool createFolders) {
  return Open(path, TSafeWriteTarget{}, append, createFolders);
}

bool TSafeFileWriter::Open(const std::string& path, const TSafeWriteTarget& request, bool append,
                           bool createFolders) {
  if (IsOpen() || path.empty()) return false;
  report_ = {};
  try {
    fs::path target;
    struct stat st;
    bool exists = false;
    TSafeWriteTarget settled = request;
    if (!PlanWrite(fs::path(path), settled, target, st, exists, report_.Refusal)) return false;
    if (!target.has_filename()) {  // "folder/" names no file
      errno = EISDIR;
      return false;
    }
    if (!HoldExpected(target, settled.Expected)) return false;

    if (exists) {
      // Folders, FIFOs and devices are never replaced by a regular file.
      if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
      }
      // A file we may not write stays as it is, as with writing in place
      // (root may write any file).
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }

    // The folder is looked at only when the temporary file cannot be made
    // in it: a missing one is created when asked for; a file where a folder
    // should be fails (ENOTDIR).
    const fs::path dir = target.parent_path();
    fs::path tmp;
    // A new target is written to an unnamed file (see CreateUnnamedFile);
    // one that replaces a file, to a named one that the rename replaces it
    // with.
    const auto create = [&] {
      if (!exists && !append) {
        const int fd = CreateUnnamedFile(dir);
        if (fd >= 0 || errno != ENOTSUP) return fd;
      }
      return CreateTempFile(dir, target.filename().string(), tmp);
    };
    int fd = create();
    if (fd < 0 && errno == ENOENT && !exists && !dir.empty() && createFolders) {
      std::error_code ec;
      fs::create_directories(dir, ec);
      if (ec) {
        errno = ec.value();
        return false;
      }
      fd = create();
    }
    if (fd < 0) return false;
    fd_ = fd;
    openOrder_ = gOpenOrder.fetch_add(1, std::memory_order_relaxed);
    written_ = 0;
    started_ = 0;
    // From here on a failure (also running out of memory) must remove the
    // temporary file again.
    try {
      tmp_ = tmp.string();
      target_ = target.string();
      dir_ = dir.string();
    } catch (...) {
      ::close(fd_);
      fd_ = -1;
      if (!tmp.empty()) ::unlink(tmp.c_str());
      throw;
    }
    exists_ = exists;
    if (exists) old_ = st;
    if (append && exists && !CopyFileContent(target, fd_, written_)) {
      Abort();
      return false;
    }
    return true;
  } catch (...) {
    // out of memory while building paths
    errno = ENOMEM;
    return false;
  }
}

bool TSafeFileWriter::Write(std::string_view bytes) {
  if (!IsOpen()) return false;
  // A stop signal ends a long write between its chunks; the old file stays.
  if (StopSignalReceived() != 0) {
    Abort();
    errno = EINTR;
    return false;
  }
  if (!WriteAll(fd_, bytes.data(), bytes.size(), written_)) {
    Abort();
    return false;
  }
  // Start writing what has piled up to the disk while the caller produces
  // the rest, so that the flush in Commit has less left to wait for. Only a
  // start: failures show in Commit's fsync, which stays the safe point.
  if (written_ - started_ >= kStartWritebackEvery) {
    (void)::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
  return true;
}

bool TSafeFileWriter::Commit() {
  if (!IsOpen()) return false;
  // Owner and mode before the flush, so that they reach the disk with the
  // content.
  if (exists_ && !KeepOwnerAndMode(fd_, old_, report_.Ownership)) {
    Abort();
    return false;
  }
  if (tGroup) return tGroup->Defer(*this);
  return CommitNow();
}

bool TSafeFileWriter::CommitNow() {
  if (!SyncFile(fd_)) {
    Abort();
    return false;
  }
  if (!FinishReplace()) return false;
  if (tDeferredFolders)
    tDeferredFolders->Note(dir_);
  else
    SyncFolder(dir_);
  return true;
}

bool TSafeFileWriter::FinishReplace(std::vector<int>* replaced) {
  if (!IsOpen()) return false;
  const int fd = fd_;
  fd_ = -1;
  const bool unnamed = tmp_.empty();
  const auto fail = [&] {
    const TKeepErrno keep;
    ReleaseExpected();
    if (unnamed)
      ::close(fd);  // the file goes with its last descriptor
    else
      ::unlink(tmp_.c_str());
    return false;
  };
  // A named file is closed first (its close may report a failed write);
  // an unnamed one stays open until it has a name.
  if (!unnamed && ::close(fd) != 0) return fail();
  if (auto* hook = gBeforeRename.load(std::memory_order_acquire)) hook(target_);
  // The file replaced must still be the one that was loaded: a source
  // swapped for a link (or replaced) since is not written through.
  if (!CheckWriteIdentity(target_, expected_)) {
    report_.Refusal = TSafeWriteRefusal::Changed;
    return fail();
  }
  if (unnamed) {
    // Nothing was at the target when it was opened: the file gets the name
    // itself. What another program put there meanwhile is replaced, as a
    // rename would: the file gets a temporary name first.
    if (LinkUnnamedFile(fd, target_)) {
      ::close(fd);
      return true;
    }
    if (errno != EEXIST) return fail();
    const std::string name = fs::path(target_).filename().string();
    for (int attempt = 0; tmp_.empty(); ++attempt) {
      const std::string candidate = TempName(fs::path(dir_), name).string();
      if (LinkUnnamedFile(fd, candidate)) {
        tmp_ = candidate;
      } else if (errno != EEXIST || attempt >= 100) {
        return fail();
      }
    }
    ::close(fd);
  }
  // The file replaced stays referenced across the rename (a path-only
  // descriptor: no permission needed, nothing read), so that freeing it
  // happens on the background closer, not here.
  int old = heldFd_;
  heldFd_ = -1;
  if (old < 0 && (exists_ || unnamed)) old = ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
    const TKeepErrno keep;
    ::unlink(tmp_.c_str());
    if (old >= 0) ::close(old);
    return false;
  }
  if (old < 0) return true;
  if (replaced && replaced->size() < replaced->capacity())
    replaced->push_back(old);
  else
    TBackgroundCloser::Instance().Close(old);
  return true;
}

void TSafeFileWriter::Abort() {
  const TKeepErrno keep;  // the failure that called it stays the one told
  ReleaseExpected();
  if (!IsOpen()) return;
  ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

bool TSafeFileWriter::HoldExpected(const fs::path& target, const TFileIdentity& expected) {
  ReleaseExpected();
  expected_ = expected;
  if (!expected.Known) return true;
  // Held (without reading) until the rename: while it is open, its inode
  // number cannot be given to another file put in its place.
  heldFd_ = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (heldFd_ < 0 || ::fstat(heldFd_, &st) != 0 || !expected.Is(TFileIdentity::Of(st))) {
    ReleaseExpected();
    report_.Refusal = TSafeWriteRefusal::Changed;
    return false;
  }
  return true;
}

void TSafeFileWriter::ReleaseExpected() {
  if (heldFd_ >= 0) ::close(heldFd_);
  heldFd_ = -1;
}

bool SafeWriteFile(const std::string& path, std::string_view bytes, bool append, bool createFolders) {
  TSafeFileWriter writer;
  return writer.Open(path, append, createFolders) && writer.Write(bytes) && writer.Commit();
}

TDeferredFolderFlush::TDeferredFolderFlush() : outer_(tDeferredFolders) { tDeferredFolders = this; }

TDeferredFolderFlush::~TDeferredFolderFlush() {
  Finish();
  if (tDeferredFolders == this) tDeferredFolders = outer_;
}

void TDeferredFolderFlush::Note(const std::string& dir) {
  if (!dirs_.empty() && last_ == dir) return;
  try {
    dirs_.insert(dir);
    last_ = dir;
  } catch (...) {
    SyncFolder(dir);  // no memory to remember it: flushed now instead
  }
}

void TDeferredFolderFlush::Finish() {
  for (const std::string& dir : dirs_) {
    if (outer_)
      outer_->Note(dir);
    else
      SyncFolder(dir);
  }
  dirs_.clear();
  last_.clear();
}

namespace {
std::optional<TSafeFileGroup::TLimits> gTestGroupLimits;
}  // namespace

void SetSafeFileGroupLimitsForTests(const TSafeFileGroup::TLimits* limits) {
  if (limits)
    gTestGroupLimits = *limits;
  else
    gTestGroupLimits.reset();
}

TSafeFileGroup::TLimits TSafeFileGroup::DefaultLimits() { return gTestGroupLimits.value_or(TLimits{}); }

TSafeFileGroup::TSafeFileGroup() : TSafeFileGroup(DefaultLimits()) {}

TSafeFileGroup::TSafeFileGroup(const TLimits& limits) : limits_(limits) {
  // Commits in the background keep three more groups' files open beside it.
  limits_.MaxFiles = MaxGroupFiles(limits.MaxFiles, limits.Background ? 4 : 1);
  if (tGroup) {
    joined_ = true;
    return;
  }
  tGroup = this;
}

TSafeFileGroup::TSafeFileGroup(TCollect) : TSafeFileGroup(TLimits{}) { collect_ = !joined_; }

TSafeFileGroup::~TSafeFileGroup() {
  if (joined_) return;
  // Commits under way finish: their files are complete and on the disk.
  JoinAll();
  Abort();
  if (tGroup == this) tGroup = nullptr;
}

void TSafeFileGroup::SetTag(int64_t tag) {
  if (!joined_) tag_ = tag;
}

bool TSafeFileGroup::MakeRoom() {
  try {
    if (pending_.size() == pending_.capacity()) pending_.reserve(std::max<size_t>(16, pending_.size() * 2));
    // Room for the outcomes of everything pending, so that a commit here
    // never has to allocate one.
    const size_t outcomesNeeded = outcomes_.size() + pending_.size() + 1;
    if (outcomes_.capacity() < outcomesNeeded)
      outcomes_.reserve(std::max({outcomesNeeded, outcomes_.capacity() * 2, size_t{16}}));
    return true;
  } catch (...) {
    return false;
  }
}

void TSafeFileGroup::Added() {
  if (pending_.size() == 1) firstPendingAt_ = std::chrono::steady_clock::now();
  pendingBytes_ += pending_.back().Writer->written_;
  if (collect_) return;
  if (pending_.size() >= limits_.MaxFiles || pendingBytes_ >= limits_.MaxBytes ||
      std::chrono::steady_clock::now() - firstPendingAt_ >= limits_.MaxTime)
    Flush(limits_.Background);
}

bool TSafeFileGroup::Defer(TSafeFileWriter& writer) {
  // No memory to keep it: flushed on its own, and no outcome is recorded
  // for it (a caller that finds none keeps the status it had, which
  // CommitNow's result then is).
  if (!MakeRoom()) return writer.CommitNow();
  std::unique_ptr<TSafeFileWriter> kept;
  try {
    kept = std::make_unique<TSafeFileWriter>(std::move(writer));
  } catch (...) {
    return writer.CommitNow();  // still the caller's writer: the allocation came first
  }
  pending_.push_back({tag_, std::move(kept)});  // room reserved: cannot throw
  Added();
  return true;
}

TFileIdentity TSafeFileGroup::THandOver::FirstIdentity() const {
  struct stat st;
  if (files_.empty() || ::fstat(files_.front().Writer->fd_, &st) != 0) return {};
  return TFileIdentity::Of(st);
}

TSafeFileGroup::THandOver TSafeFileGroup::TakePending() {
  THandOver out;
  out.files_ = std::exchange(pending_, {});
  pendingBytes_ = 0;
  return out;
}

void TSafeFileGroup::Adopt(THandOver&& files) {
  for (auto& p : files.files_) {
    if (!MakeRoom()) {
      // No memory to keep it: committed on its own, as Defer does.
      p.Writer->CommitNow();
      continue;
    }
    pending_.push_back(std::move(p));
    Added();
  }
  files.files_.clear();
}

void TSafeFileGroup::FlushBatch(TBatch& batch) {
  std::vector<TPending>& files = batch.Files;
  const size_t n = files.size();
  const auto syncOwn = [](TPending& p) {
    p.State = SyncFile(p.Writer->fd_) ? kFlushed : kNotFlushed;
    if (p.State != kFlushed) p.Error = errno;
  };
  if (n == 1) {
    syncOwn(files[0]);
    return;
  }
  // Files of one folder are on one file system: one fstat per folder.
  const std::string* lastDir = nullptr;
  dev_t lastDev = 0;
  for (auto& p : files) {
    const TSafeFileWriter& w = *p.Writer;
    if (!lastDir || *lastDir != w.dir_) {
      struct stat st;
      if (::fstat(w.fd_, &st) != 0) continue;  // left to its own fsync
      lastDir = &w.dir_;
      lastDev = st.st_dev;
    }
    p.Dev = lastDev;
    p.State = kWithFileSystem;
  }
  // One syncfs per file system. Its descriptor is the file of the group
  // there that was made first (with workers, not always the first in list
  // order): opened before any other of them was written, so a write-back
  // error of any of them shows in its result.
  for (size_t first = 0; first < n; ++first) {
    if (files[first].State != kWithFileSystem) continue;
    const dev_t dev = files[first].Dev;
    size_t oldest = first;
    for (size_t i = first + 1; i < n; ++i)
      if (files[i].State == kWithFileSystem && files[i].Dev == dev &&
          files[i].Writer->openOrder_ < files[oldest].Writer->openOrder_)
        oldest = i;
    gFileSystemFlushes.fetch_add(1, std::memory_order_relaxed);
    const bool ok = ::syncfs(files[oldest].Writer->fd_) == 0;
    for (size_t i = first; i < n; ++i)
      if (files[i].State == kWithFileSystem && files[i].Dev == dev) files[i].State = ok ? kFlushed : kNotFlushed;
  }
  // Where syncfs failed (or a file could not be looked at), each file's
  // own fsync tells which of them did not reach the disk.
  for (auto& p : files)
    if (p.State != kFlushed) syncOwn(p);
}

void TSafeFileGroup::RenameBatch(TBatch& batch) {
  // Allocates nothing but the list of folders (and flushes a folder at once
  // when even that fails): every outcome has its room already, so no file is
  // ever reported renamed that was not, nor the reverse.
  std::vector<std::string> folders;
  // The files replaced are handed to the closer together, after the renames.
  std::vector<int> replaced;
  try {
    replaced.reserve(batch.Files.size());
  } catch (...) {
    // each handed over on its own
  }
  for (auto& p : batch.Files) {
    TSafeFileWriter& w = *p.Writer;
    TOutcome outcome;
    outcome.Tag = p.Tag;
    if (p.State == kFlushed) {
      outcome.Ok = w.FinishReplace(&replaced);
      if (!outcome.Ok) outcome.Error = errno;
    } else {
      outcome.Error = p.Error;
      w.Abort();
    }
    if (outcome.Ok && std::find(folders.begin(), folders.end(), w.dir_) == folders.end()) {
      try {
        folders.push_back(w.dir_);
      } catch (...) {
        SyncFolder(w.dir_);
      }
    }
    outcome.Target = std::move(w.target_);  // the writer is closed: no longer needed
    outcome.Report = w.report_;
    batch.Outcomes.push_back(std::move(outcome));  // room made before: cannot throw
  }
  batch.Files.clear();
  TBackgroundCloser::Instance().CloseAll(replaced);
  batch.Folders = std::move(folders);
}

void TSafeFileGroup::SyncFolders(TBatch& batch) {
  for (const std::string& dir : batch.Folders) SyncFolder(dir);
  batch.Folders.clear();
}

void TSafeFileGroup::RunBatch(TBatch& batch) {
  FlushBatch(batch);
  // Renames in the order the files came: after those of the batch before.
  std::unique_lock lock(renameLock_);
  renamed_.wait(lock, [&] { return renamedBatches_ + 1 == batch.Number; });
  lock.unlock();
  RenameBatch(batch);
  lock.lock();
  renamedBatches_ = batch.Number;
  lock.unlock();
  renamed_.notify_all();
  // The next batch renames while this one's folders are flushed.
  SyncFolders(batch);
  batch.Done.store(true, std::memory_order_release);
}

void TSafeFileGroup::TakeBatchOutcomes(TBatch& batch) {
  for (const auto& o : batch.Outcomes) failedSinceCommit_ = failedSinceCommit_ || !o.Ok;
  if (outcomes_.empty()) {
    outcomes_.swap(batch.Outcomes);  // as a rule: the caller takes them often
  } else {
    for (auto& o : batch.Outcomes) outcomes_.push_back(std::move(o));
  }
  batch.Outcomes.clear();
}

void TSafeFileGroup::JoinOldest() {
  if (running_.empty()) return;
  std::unique_ptr<TBatch> batch = std::move(running_.front());
  running_.pop_front();
  if (batch->Thread.joinable()) batch->Thread.join();
  TakeBatchOutcomes(*batch);
}

void TSafeFileGroup::Reap() {
  while (!running_.empty() && running_.front()->Done.load(std::memory_order_acquire)) JoinOldest();
}

void TSafeFileGroup::JoinAll() {
  while (!running_.empty()) JoinOldest();
}

void TSafeFileGroup::Flush(bool background) {
  if (pending_.empty()) return;
  Reap();
  // At most three commits at a time (one flushing, one renaming, one
  // flushing its folders), so that no more than four groups of files are
  // open at once.
  while (running_.size() >= 3) JoinOldest();
  if (!background) JoinAll();
  auto batch = std::make_unique<TBatch>();
  try {
    // The outcomes' room here and in the list they end in.
    batch->Outcomes.reserve(pending_.size());
    outcomes_.reserve(outcomes_.size() + pending_.size());
  } catch (...) {
    // Without that room the files are committed one by one, each with its
    // own flush, and no outcome is recorded for them.
    JoinAll();
    for (auto& p : pending_) p.Writer->CommitNow();
    pending_.clear();
    pendingBytes_ = 0;
    return;
  }
  batch->Files = std::exchange(pending_, {});
  batch->FirstTag = batch->Files.front().Tag;
  pendingBytes_ = 0;
  if (background) {
    batch->Number = batches_ + 1;
    try {
      running_.push_back(nullptr);
      TBatch* b = batch.get();
      b->Thread = std::thread([this, b] { RunBatch(*b); });
      running_.back() = std::move(batch);
      ++batches_;
      return;
    } catch (...) {
      // No thread: committed here, once the ones before are.
      if (!running_.empty() && !running_.back()) running_.pop_back();
      JoinAll();
    }
  }
  FlushBatch(*batch);
  RenameBatch(*batch);
  SyncFolders(*batch);
  TakeBatchOutcomes(*batch);
}

bool TSafeFileGroup::Commit() {
  if (joined_) return true;
  Flush();
  JoinAll();
  return !std::exchange(failedSinceCommit_, false);
}

void TSafeFileGroup::CommitIfDue() {
  Reap();
  if (!joined_ && !collect_ && !pending_.empty() &&
      std::chrono::steady_clock::now() - firstPendingAt_ >= limits_.MaxTime)
    Flush(limits_.Background);
}

void TSafeFileGroup::Abort() {
  JoinAll();
  for (auto& p : pending_) p.Writer->Abort();
  pending_.clear();
  pendingBytes_ = 0;
}

bool TSafeFileGroup::HasPending() const { return !pending_.empty() || !running_.empty(); }

int64_t TSafeFileGroup::FirstPendingTag() const {
  if (!running_.empty()) return running_.front()->FirstTag;
  return pending_.empty() ? 0 : pending_.front().Tag;
}

std::vector<TSafeFileGroup::TOutcome> TSafeFileGroup::TakeOutcomes() {
  Reap();
  return std::exchange(outcomes_, {});
}

TOpenFileLimitScope::TOpenFileLimitScope() {
  constexpr rlim_t kMost = 65536;
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  const rlim_t wanted = rl.rlim_max == RLIM_INFINITY ? kMost : std::min(rl.rlim_max, kMost);
  // Never lowered: an unlimited or higher soft limit stays.
  if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= wanted) return;
  old_ = rl.rlim_cur;
  rl.rlim_cur = wanted;
  raised_ = ::setrlimit(RLIMIT_NOFILE, &rl) == 0;
}

TOpenFileLimitScope::~TOpenFileLimitScope() {
  struct rlimit rl {};
  if (!raised_ || ::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  rl.rlim_cur = static_cast<rlim_t>(old_);
  ::setrlimit(RLIMIT_NOFILE, &rl);
}

TSafeFileFlushCounts SafeFileFlushCountsForTests() {
  return {gFileFlushes.load(std::memory_order_relaxed), gFileSystemFlushes.load(std::memory_order_relaxed)};
}

uint64_t SafeFileFolderFlushesForTests() { return gFolderFlushes.load(std::memory_order_relaxed); }

void SafeFileBeforeRenameForTests(void (*hook)(const std::string& path)) {
  gBeforeRename.store(hook, std::memory_order_release);
}

void SafeFileFailWritesAfter(int64_t bytes) { gFailWritesAfter.store(bytes, std::memory_order_relaxed); }
