#include "foundation/platform/SafeFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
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
std::atomic<const char*> gFailAttribute{nullptr};
std::atomic<uint64_t> gFolderFlushes{0};
std::atomic<uint64_t> gFileFlushes{0};
std::atomic<uint64_t> gFileSystemFlushes{0};
// Numbers the temporary files in the order they were made (see FlushBatch).
std::atomic<uint64_t> gOpenOrder{0};
// The innermost deferred-folder-flush scope of this thread, if any.
thread_local TDeferredFolderFlush* tDeferredFolders = nullptr;
// The group commit of this thread, if any (joined groups are not noted).
thread_local TSafeFileGroup* tGroup = nullptr;

constexpr int kMaxLinkHops = 40;       // as the kernel allows for one path
constexpr size_t kCopyChunk = 1 << 16;  // appending streams the old content
constexpr size_t kMaxWriteCall = 1 << 30;
constexpr size_t kMaxNamePrefix = 96;  // keeps the temporary name below NAME_MAX
constexpr int64_t kStartWritebackEvery = int64_t{8} << 20;
// What a pending file keeps open: its temporary file, its folder and the
// file it replaces.
constexpr size_t kDescriptorsPerPendingFile = 3;
constexpr char kAclAccess[] = "system.posix_acl_access";

// A descriptor closed when it goes.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  int Get() const { return fd_; }
  bool Ok() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool ProcThere() {
  static const bool there = ::access("/proc/self/fd", X_OK) == 0;
  return there;
}

// The name of an open file under /proc: what a call that takes no
// descriptor (or no O_PATH one) reaches that very file by.
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Paths as a walk reaches them, for reports ("" is the current folder).
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ParentPath(const std::string& folder) {
  if (folder.empty() || folder == ".." || folder.ends_with("/..")) return JoinPath(folder, "..");
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// Whether `path` lies inside `folder`.
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) return false;
  const fs::path rel = absolute.lexically_relative(root);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// A folder a walk reached: its descriptor (O_PATH) and its path, links
// resolved.
struct TFolder {
  TFd Fd;
  std::string Path;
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

// Looks at the entry's name in its folder. False (errno set) only when it
// cannot; nothing there is no failure.
bool LookAt(TEntry& entry) {
  entry.Fd.Reset(::openat(entry.Folder.Fd.Get(), entry.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.Fd.Ok()) return errno == ENOENT;
  if (::fstat(entry.Fd.Get(), &entry.St) == 0) return true;
  entry.Fd.Reset();
  return false;
}

bool Refuse(TSafeWriteReport& report, TSafeWriteRefusal refusal, const std::string& path) {
  report.Refusal = refusal;
  report.Path = path;
  errno = EPERM;
  return false;
}

// Walks paths one name at a time from a folder's descriptor, so that what
// was checked is what is used: each name is opened without following a
// link, and a link is followed only under the link rule (it belongs to the
// user running the program or to the owner of what it leads to, at the end
// of its chain). A refused link goes into the report. The links followed
// are counted over all its walks, as the kernel counts them for one path.
class TLinkWalk {
 public:
  explicit TLinkWalk(TSafeWriteReport& report) : report_(report) {}
  // `at` becomes the folder `path` names, from the root for an absolute
  // path and from `at` otherwise. Every name must lead to a folder; a
  // missing one is made when `create`.
  bool Walk(TFolder& at, std::string_view path, bool create);
  // The entry, a link, followed along its chain: it becomes the entry the
  // chain ends at. False with ENOENT where nothing is at its end.
  bool FollowToEntry(TEntry& entry);

 private:
  bool Enter(TFolder& at, const std::string& name, bool create);
  bool ReadLink(int link, std::string& content);
  // The rule for a link of `owner`, reached as `path`, that led to
  // something of `leadsTo` (`reached`) or could not be followed.
  bool Allowed(uid_t owner, const std::string& path, bool reached, uid_t leadsTo);

  TSafeWriteReport& report_;
  int hops_ = 0;
};

bool TLinkWalk::Walk(TFolder& at, std::string_view path, bool create) {
  if (!path.empty() && path.front() == '/') {
    at.Fd.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    at.Path = "/";
    if (!at.Fd.Ok()) return false;
  }
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      at.Fd.Reset(::openat(at.Fd.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!at.Fd.Ok()) return false;
      at.Path = ParentPath(at.Path);
      continue;
    }
    if (!Enter(at, std::string(name), create)) return false;
  }
  return true;
}

bool TLinkWalk::Enter(TFolder& at, const std::string& name, bool create) {
  // A few tries: another program may make or remove the name meanwhile.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::openat(at.Fd.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      at.Fd.Reset(fd);
      at.Path = JoinPath(at.Path, name);
      return true;
    }
    if (errno == ENOENT && create) {
      if (::mkdirat(at.Fd.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) return false;
      continue;
    }
    if (errno != ENOTDIR) return false;
    // No folder itself: a link to follow, or a file where a folder should be.
    TFd link(::openat(at.Fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!link.Ok() || ::fstat(link.Get(), &st) != 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    if (S_ISDIR(st.st_mode)) continue;
    if (!S_ISLNK(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    const std::string linkPath = JoinPath(at.Path, name);
    // Its content is walked from the folder holding it; nothing is made
    // there: a missing folder behind a link is not this write's to make.
    std::string content;
    struct stat to {};
    const bool reached = ReadLink(link.Get(), content) && Walk(at, content, false) && ::fstat(at.Fd.Get(), &to) == 0;
    return Allowed(st.st_uid, linkPath, reached, to.st_uid) && reached;
  }
  errno = ENOENT;
  return false;
}

bool TLinkWalk::FollowToEntry(TEntry& entry) {
  struct TMet {
    uid_t Owner;
    std::string Path;
  };
  std::vector<TMet> chain;
  bool reached = true;
  while (reached && entry.Exists() && S_ISLNK(entry.St.st_mode)) {
    chain.push_back({entry.St.st_uid, entry.Path()});
    std::string content;
    reached = ReadLink(entry.Fd.Get(), content);
    if (!reached) break;
    const size_t slash = content.rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(content).substr(0, slash + 1);
    entry.Name = content.substr(slash == std::string::npos ? 0 : slash + 1);
    reached = Walk(entry.Folder, folder, false);
    if (reached && (entry.Name.empty() || entry.Name == "." || entry.Name == "..")) {
      errno = EISDIR;
      reached = false;
    }
    reached = reached && LookAt(entry);
    if (reached && !entry.Exists()) {
      errno = ENOENT;
      reached = false;
    }
  }
  for (const TMet& met : chain)
    if (!Allowed(met.Owner, met.Path, reached, entry.St.st_uid)) return false;
  return reached;
}

bool TLinkWalk::ReadLink(int link, std::string& content) {
  if (++hops_ > kMaxLinkHops) {
    errno = ELOOP;
    return false;
  }
  char buf[PATH_MAX];
  const ssize_t n = ::readlinkat(link, "", buf, sizeof buf);
  if (n < 0) return false;
  if (n == 0 || static_cast<size_t>(n) == sizeof buf) {
    errno = n == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  content.assign(buf, static_cast<size_t>(n));
  return true;
}

bool TLinkWalk::Allowed(uid_t owner, const std::string& path, bool reached, uid_t leadsTo) {
  if (owner == ::geteuid() || (reached && owner == leadsTo)) return true;
  // A link of another user that cannot be followed to its end cannot be told
  // to lead to its owner's own things: refused as well. The first link
  // refused (the innermost) is the one named.
  if (report_.Refusal == TSafeWriteRefusal::None) Refuse(report_, TSafeWriteRefusal::LinkOwner, path);
  errno = EPERM;
  return false;
}

// Opens the folder `path` names ("" the current one) under the link rule,
// making missing folders when `create`.
bool OpenFolder(const std::string& path, bool create, TLinkWalk& walk, TFolder& out) {
  // As a rule there is no link on the way: one call opens the folder then.
  struct open_how how {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.empty() ? "." : path.c_str(), &how, sizeof how);
  if (fd >= 0) {
    out.Fd.Reset(static_cast<int>(fd));
    out.Path = path;
    return true;
  }
  // A link on the way, a folder to make, or no openat2: one name at a time.
  out.Fd.Reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  out.Path.clear();
  return out.Fd.Ok() && walk.Walk(out, path, create);
}

// Splits the file path `path` into its folder, opened under the link rule
// (missing folders made when `create`), and its name in `entry`.
bool OpenEntryFolder(const std::string& path, bool create, TLinkWalk& walk, TEntry& entry) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return false;
  }
  const size_t slash = path.rfind('/');
  entry.Name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (entry.Name.empty() || entry.Name == "." || entry.Name == "..") {
    errno = EISDIR;  // "folder/" names no file
    return false;
  }
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  return OpenFolder(folder, create, walk, entry.Folder);
}

// What a write to `path` replaces (see ResolveWritePath): `entry` is the
// target's name in its folder as the link rule reached them, and what is
// there. `replaces`: a file whose owner, bits and attributes the new file
// takes over (or something that is no file, which the caller refuses); a
// link that is replaced counts as nothing there, as the new file is a file
// of its own. `target` is settled first: with InPlaceEntry it becomes the
// source in place or a plain target by what this look finds at `path`.
bool PlanWrite(const std::string& path, TSafeWriteTarget& target, bool create, TEntry& entry, bool& replaces,
               TSafeWriteReport& report) {
  replaces = false;
  TLinkWalk walk(report);
  if (!OpenEntryFolder(path, create, walk, entry) || !LookAt(entry)) return false;
  if (!target.SourceInPlace && target.InPlaceEntry.Known) {
    if (entry.Exists() && target.InPlaceEntry.Is(TFileIdentity::Of(entry.St))) {
      target.SourceInPlace = true;
    } else {
      target.SearchedFolder.clear();
      target.Expected = {};
    }
  }
  target.InPlaceEntry = {};
  // The source in place gone, or a dangling link: another program moved it away.
  const auto gone = [&] { return Refuse(report, TSafeWriteRefusal::Changed, path); };
  if (!entry.Exists()) return target.Expected.Known() ? gone() : true;
  if (S_ISLNK(entry.St.st_mode) && target.SourceInPlace) {
    if (!walk.FollowToEntry(entry)) {
      if (report.Refusal == TSafeWriteRefusal::None && errno == ENOENT && target.Expected.Known()) return gone();
      return false;
    }
    if (!target.SearchedFolder.empty() && !IsInsideFolder(entry.Path(), target.SearchedFolder))
      return Refuse(report, TSafeWriteRefusal::LinkOutside, entry.Path());
  }
  replaces = !S_ISLNK(entry.St.st_mode);
  if (target.Expected.Known()) {
    if (!replaces || !target.Expected.Identity.Is(TFileIdentity::Of(entry.St)))
      return Refuse(report, TSafeWriteRefusal::Changed, entry.Path());
    if (!target.Expected.Is(TFileVersion::Of(entry.St)))
      return Refuse(report, TSafeWriteRefusal::Modified, entry.Path());
  }
  if (!replaces) entry.Fd.Reset();  // a link replaced: nothing of it is kept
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

bool CopyFileContent(int in, int toFd, int64_t& written) {
  std::string buf(kCopyChunk, '\0');
  for (;;) {
    const ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return true;
    if (!WriteAll(toFd, buf.data(), static_cast<size_t>(r), written)) return false;
  }
}

// The start of a file name, cut before a UTF-8 continuation byte.
std::string NamePrefix(const std::string& name) {
  if (name.size() <= kMaxNamePrefix) return name;
  size_t cut = kMaxNamePrefix;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// A hidden name for a file beside `name`, with 8 random letters or digits.
std::string TempName(const std::string& name) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string leaf = "." + NamePrefix(name) + ".";
  uint64_t r = rng();
  for (int i = 0; i < 8; ++i, r /= 62) leaf += kDigits[r % 62];
  leaf += ".tmp";
  return leaf;
}

// Creates a new hidden file beside the target with a unique name. Created
// with 0666 so the umask (and a default ACL) apply as to any new file.
int CreateTempFile(int dirFd, const std::string& name, std::string& tmp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TempName(name);
    const int fd = ::openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tmp = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

// A new file without a name in the folder (O_TMPFILE), given its name only
// when it is complete: its creation does not change the folder, and a
// process killed before that leaves nothing behind. Needs /proc to give it
// a name without privileges. -1 with errno ENOTSUP where either is not there.
int CreateUnnamedFile(int dirFd) {
  if (!ProcThere()) {
    errno = ENOTSUP;
    return -1;
  }
  const int fd = ::openat(dirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) errno = ENOTSUP;
  return fd;
}

// Gives the unnamed file behind `fd` the name `name` in the folder; false
// with EEXIST when the name is taken.
bool LinkUnnamedFile(int fd, int dirFd, const std::string& name) {
  return ::linkat(AT_FDCWD, ProcName(fd).c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool SyncFile(int fd) {
  gFileFlushes.fetch_add(1, std::memory_order_relaxed);
  return ::fsync(fd) == 0;
}

// A group keeps each pending file open (its own fsync is the fallback, and
// the owner and mode are set through it) with its folder and the file it
// replaces, so its file count stays within half the process's descriptor
// limit, also with `groups` of them open.
size_t MaxGroupFiles(size_t wanted, size_t groups) {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return std::max<size_t>(wanted, 1);
  return std::clamp<size_t>(static_cast<size_t>(rl.rlim_cur / 2 / kDescriptorsPerPendingFile / groups), 1,
                            std::max<size_t>(wanted, 1));
}

// Reads what a size-asking call gives (attribute names, or a value) into
// `out`, again while the result grows between the two calls. The system
// caps both sizes (64 KiB). False (errno set) when the call fails.
template <class TCall>
bool ReadSized(TCall call, std::string& out) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t need = call(nullptr, 0);
    if (need < 0) return false;
    out.resize(static_cast<size_t>(need));
    if (need == 0) return true;
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// The access an ACL (the value of "system.posix_acl_access": a version
// word 2, then entries of a 16-bit tag, 16-bit permissions and a 32-bit id,
// little endian) gives the file's group: its group entry within its mask;
// none when the value cannot be read.
mode_t AclGroupAccess(const std::string& acl) {
  constexpr size_t kHeader = 4, kEntry = 8;
  constexpr unsigned kGroupObj = 0x04, kMask = 0x10;
  const auto u16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(acl[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(acl[at + 1])) << 8;
  };
  if (acl.size() < kHeader || (acl.size() - kHeader) % kEntry != 0 || u16(0) != 2 || u16(2) != 0) return 0;
  unsigned group = 0, mask = 7;
  for (size_t at = kHeader; at < acl.size(); at += kEntry) {
    if (u16(at) == kGroupObj) group = u16(at + 2) & 7;
    if (u16(at) == kMask) mask = u16(at + 2) & 7;
  }
  return static_cast<mode_t>(group & mask);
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
                      TSafeWriteReport& AReport) {
  AReport = {};
  try {
    TSafeWriteTarget target = ATarget;
    TEntry entry;
    bool replaces = false;
    if (!PlanWrite(APath, target, false, entry, replaces, AReport)) return false;
    ARealPath = entry.Path();
    return true;
  } catch (...) {
    return false;  // out of memory while building paths
  }
}

bool MakeFoldersForWrite(const std::string& APath, TSafeWriteReport* AReport) {
  try {
    TSafeWriteReport report;
    TLinkWalk walk(report);
    TFolder folder;
    const bool made = OpenFolder(APath, true, walk, folder);
    if (AReport) *AReport = std::move(report);
    return made;
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
}

bool RemoveFileUnderLinkRule(const std::string& APath, const TFileIdentity& AFile, TSafeWriteReport* AReport) {
  try {
    TSafeWriteReport report;
    TLinkWalk walk(report);
    TEntry entry;
    const bool opened = OpenEntryFolder(APath, false, walk, entry);
    if (AReport) *AReport = std::move(report);
    if (!opened) return false;
    // The name is looked at and removed in the folder reached: a link
    // swapped in on the way meanwhile cannot send the removal elsewhere.
    struct stat st;
    if (::fstatat(entry.Folder.Fd.Get(), entry.Name.c_str(), &st, 0) != 0) return false;
    if (!AFile.Is(TFileIdentity::Of(st))) {
      errno = ESTALE;  // another file under that name now
      return false;
    }
    return ::unlinkat(entry.Folder.Fd.Get(), entry.Name.c_str(), 0) == 0;
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
}

bool TSafeFileWriter::Open(const std::string& path, bool append, bool createFolders) {
  return Open(path, TSafeWriteTarget{}, append, createFolders);
}

bool TSafeFileWriter::Open(const std::string& path, const TSafeWriteTarget& request, bool append,
                           bool createFolders) {
  if (IsOpen() || path.empty()) return false;
  report_ = {};
  try {
    TSafeWriteTarget settled = request;
    TEntry entry;
    bool replaces = false;
    if (!PlanWrite(path, settled, createFolders, entry, replaces, report_)) return false;
    const int dirFd = entry.Folder.Fd.Get();
    if (replaces) {
      // Folders, FIFOs and devices are never replaced by a regular file.
      if (!S_ISREG(entry.St.st_mode)) {
        errno = S_ISDIR(entry.St.st_mode) ? EISDIR : EINVAL;
        return false;
      }
      // A file we may not write stays as it is, as with writing in place
      // (root may write any file).
      if (::faccessat(dirFd, entry.Name.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }
    name_ = entry.Name;
    target_ = entry.Path();
    dir_ = entry.Folder.Path;
    // A new target is written to an unnamed file (see CreateUnnamedFile);
    // one that replaces a file, to a named one that the rename replaces it
    // with.
    std::string tmp;
    int fd = -1;
    if (!replaces && !append) fd = CreateUnnamedFile(dirFd);
    if (fd < 0 && (replaces || append || errno == ENOTSUP)) fd = CreateTempFile(dirFd, entry.Name, tmp);
    if (fd < 0) return false;
    // Nothing below throws: the temporary file is in the writer's hands.
    fd_ = fd;
    tmpName_ = std::move(tmp);
    dirFd_ = entry.Folder.Fd.Release();
    openOrder_ = gOpenOrder.fetch_add(1, std::memory_order_relaxed);
    written_ = 0;
    started_ = 0;
    exists_ = replaces;
    if (replaces) {
      old_ = entry.St;
      oldFd_ = entry.Fd.Release();
    }
    if (append && replaces) {
      // Read through the file held, so that it is the file decided on.
      TFd in(ProcThere() ? ::open(ProcName(oldFd_).c_str(), O_RDONLY | O_CLOEXEC)
                         : ::openat(dirFd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      struct stat st;
      if (!in.Ok() || ::fstat(in.Get(), &st) != 0 || !TFileIdentity::Of(st).Is(TFileIdentity::Of(old_)) ||
          !CopyFileContent(in.Get(), fd_, written_)) {
        Abort();
        return false;
      }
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
  // Owner, attributes and mode before the flush, so that they reach the
  // disk with the content.
  if (exists_ && !KeepMetadata()) {
    Abort();
    return false;
  }
  if (tGroup) return tGroup->Defer(*this);
  return CommitNow();
}

bool TSafeFileWriter::KeepMetadata() {
  TSafeWriteOwnership& out = report_.Ownership;
  struct stat now;
  if (::fstat(fd_, &now) != 0) return false;
  out = {};
  out.OldUid = old_.st_uid;
  out.OldGid = old_.st_gid;
  // Owner first (changing it clears set-ID bits and file capabilities),
  // then the attributes, then the mode. Only root may give the file away;
  // others keep at least the group where they belong to it, so that a
  // shared-group file stays the group's.
  bool chowned = false;
  if (now.st_uid != old_.st_uid || now.st_gid != old_.st_gid) {
    if (::fchown(fd_, old_.st_uid, old_.st_gid) == 0) {
      chowned = true;
    } else if (now.st_gid != old_.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) == 0) {
      chowned = true;
    }
    if (chowned && ::fstat(fd_, &now) != 0) return false;
  }
  out.NewUid = now.st_uid;
  out.NewGid = now.st_gid;
  out.OwnerKept = now.st_uid == old_.st_uid;
  out.GroupKept = now.st_gid == old_.st_gid;
  mode_t mode = old_.st_mode & 07777;
  bool touched = false;
  if (!KeepAttributes(mode, touched)) return false;
  // A set-ID file of someone else must not become one of ours: the bits go
  // unless owner and group are both kept (as a copy does).
  if ((mode & (S_ISUID | S_ISGID)) != 0 && (!out.OwnerKept || !out.GroupKept)) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    out.SetIdDropped = true;
  }
  // What the new file already has (as a rule all of it) is not set again.
  if ((touched || (now.st_mode & 07777) != mode) && ::fchmod(fd_, mode) != 0) return false;
  return true;
}

bool TSafeFileWriter::KeepAttributes(mode_t& mode, bool& touched) {
  TSafeWriteAttributes& out = report_.Attributes;
  out = {};
  // The attribute calls take no O_PATH descriptor: the file replaced is
  // reached by its name under /proc (that very file), or else opened for
  // reading and checked to be it.
  std::string oldName;
  TFd readable;
  if (ProcThere()) {
    oldName = ProcName(oldFd_);
  } else {
    readable.Reset(::openat(dirFd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (readable.Ok() && (::fstat(readable.Get(), &st) != 0 || !TFileIdentity::Of(st).Is(TFileIdentity::Of(old_))))
      readable.Reset();
    if (!readable.Ok()) {
      out.Unreadable = true;
      return true;
    }
  }
  const auto listOld = [&](char* buf, size_t size) {
    return readable.Ok() ? ::flistxattr(readable.Get(), buf, size) : ::listxattr(oldName.c_str(), buf, size);
  };
  std::string names;
  if (!ReadSized(listOld, names)) {
    if (errno != ENOTSUP) out.Unreadable = true;  // ENOTSUP: the file system keeps none
    return true;
  }
  bool hadAcl = false;
  std::string value, mine, acl;
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool isAcl = name == kAclAccess;
    hadAcl = hadAcl || isAcl;
    const auto getOld = [&](char* buf, size_t size) {
      return readable.Ok() ? ::fgetxattr(readable.Get(), name.c_str(), buf, size)
                           : ::getxattr(oldName.c_str(), name.c_str(), buf, size);
    };
    const auto getMine = [&](char* buf, size_t size) { return ::fgetxattr(fd_, name.c_str(), buf, size); };
    bool kept = false;
    if (!ReadSized(getOld, value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      value.clear();
    } else if (ReadSized(getMine, mine) && mine == value) {
      kept = true;  // the new file has it already (a security label given at its making)
    } else {
      const char* failing = gFailAttribute.load(std::memory_order_relaxed);
      if (failing && name == failing) {
        errno = EPERM;
      } else {
        kept = ::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) == 0;
        touched = touched || kept;
      }
    }
    if (kept) continue;
    out.NotKept.push_back(name);
    if (isAcl) {
      out.AclDropped = true;
      acl = value;
    }
  }
  // An ACL the new file took from its folder's default ACL would give what
  // the old file did not give: none stays but the old file's own.
  if ((!hadAcl || out.AclDropped) && ::fgetxattr(fd_, kAclAccess, nullptr, 0) >= 0) {
    if (::fremovexattr(fd_, kAclAccess) != 0) return false;
    touched = true;
  }
  // Without its ACL the group bits (the ACL's mask) would give the group
  // what only named users and groups had: they get the group entry's access.
  if (out.AclDropped) mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | (AclGroupAccess(acl) << 3);
  return true;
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

bool TSafeFileWriter::UnchangedSinceOpen() {
  if (!exists_) return true;  // nothing was there, or a link, which is replaced
  struct stat now;
  if (::fstatat(dirFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(now.st_mode) ||
      !TFileIdentity::Of(now).Is(TFileIdentity::Of(old_)))
    return Refuse(report_, TSafeWriteRefusal::Changed, target_);
  if (!TFileVersion::Of(now).Is(TFileVersion::Of(old_))) return Refuse(report_, TSafeWriteRefusal::Modified, target_);
  return true;
}

bool TSafeFileWriter::FinishReplace(std::vector<int>* replaced) {
  if (!IsOpen()) return false;
  // The new file: open until it has a name when it has none yet.
  int fd = fd_;
  fd_ = -1;
  const auto fail = [&] {
    const int error = errno;
    if (fd >= 0) ::close(fd);  // an unnamed file goes with its last descriptor
    RemoveTemporary();
    ReleaseFolder();
    errno = error;
    return false;
  };
  // A named file is closed first (its close may report a failed write).
  if (!tmpName_.empty() && ::close(std::exchange(fd, -1)) != 0) return fail();
  if (auto* hook = gBeforeRename.load(std::memory_order_acquire)) hook(target_);
  // The file replaced must still be the one decided on, as it was then: one
  // replaced, swapped for a link or written to since is left as it is now.
  if (!UnchangedSinceOpen()) return fail();
  const bool unnamed = fd >= 0;
  if (unnamed) {
    // Nothing was at the target when it was opened: the file gets the name
    // itself. What another program put there meanwhile is replaced, as a
    // rename would: the file gets a temporary name first.
    if (LinkUnnamedFile(fd, dirFd_, name_)) {
      ::close(fd);
      ReleaseFolder();
      return true;
    }
    if (errno != EEXIST) return fail();
    for (int attempt = 0; tmpName_.empty(); ++attempt) {
      std::string candidate = TempName(name_);
      if (LinkUnnamedFile(fd, dirFd_, candidate)) {
        tmpName_ = std::move(candidate);
      } else if (errno != EEXIST || attempt >= 100) {
        return fail();
      }
    }
    ::close(std::exchange(fd, -1));
  }
  // The file replaced stays referenced across the rename (a path-only
  // descriptor: no permission needed, nothing read), so that freeing it
  // happens on the background closer, not here.
  int old = std::exchange(oldFd_, -1);
  if (old < 0 && unnamed) old = ::openat(dirFd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (::renameat(dirFd_, tmpName_.c_str(), dirFd_, name_.c_str()) != 0) {
    const int error = errno;
    if (old >= 0) ::close(old);
    errno = error;
    return fail();
  }
  tmpName_.clear();
  ReleaseFolder();
  if (old < 0) return true;
  if (replaced && replaced->size() < replaced->capacity())
    replaced->push_back(old);
  else
    TBackgroundCloser::Instance().Close(old);
  return true;
}

void TSafeFileWriter::Abort() {
  const int error = errno;
  if (IsOpen()) {
    ::close(fd_);
    fd_ = -1;
    RemoveTemporary();
  }
  ReleaseFolder();
  errno = error;
}

void TSafeFileWriter::RemoveTemporary() {
  if (tmpName_.empty()) return;
  if (::unlinkat(dirFd_, tmpName_.c_str(), 0) != 0 && errno != ENOENT) {
    // Its folder no longer lets it go (made read-only or immutable
    // meanwhile): it stays, and the caller is told where.
    try {
      report_.LeftBehind = JoinPath(dir_, tmpName_);
    } catch (...) {
      // no memory to say it
    }
  }
  tmpName_.clear();
}

void TSafeFileWriter::ReleaseFolder() {
  if (oldFd_ >= 0) ::close(oldFd_);
  oldFd_ = -1;
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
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
  // The caller still reads what its write reported so far (what was kept).
  try {
    writer.report_ = kept->report_;
  } catch (...) {
    // no memory to copy it: the group's outcome still carries it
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
    outcome.Report = std::move(w.report_);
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

void SafeFileFailAttributeForTests(const char* name) { gFailAttribute.store(name, std::memory_order_relaxed); }

void SafeFileFailWritesAfter(int64_t bytes) { gFailWritesAfter.store(bytes, std::memory_order_relaxed); }
