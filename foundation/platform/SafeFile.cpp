#include "foundation/platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "foundation/basic/WorkStopCheck.h"
#include "foundation/platform/ProcessGroups.h"
#include "foundation/platform/SafeFileInternal.h"
#include "foundation/platform/StopSignals.h"

using namespace safefile_detail;

std::atomic<uint64_t> safefile_detail::gFileSystemFlushes{0};

namespace {

std::atomic<bool> gWithoutProc{false};
std::atomic<bool> gWithoutUnnamedFiles{false};

}  // namespace

bool safefile_detail::ProcThere() {
  static const bool there = ::access("/proc/self/fd", X_OK) == 0;
  return there && !gWithoutProc.load(std::memory_order_relaxed);
}

std::string safefile_detail::ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

namespace {

std::atomic<void (*)(const std::string&)> gBeforeRemoval{nullptr};

// Removes the temporary file `name` in the folder `dirFd` (reached as
// `dir`) only where it is still `made`, the file written: another program
// may have put its own at that name meanwhile. Where it may still be the
// file written and stays (it cannot be looked at, its folder made
// unsearchable; or its folder no longer lets it go, made read-only or
// immutable), `leftBehind` receives its path. errno is kept.
void RemoveWrittenTemporary(int dirFd, const THeldFolder* held, const std::string& dir, const std::string& name,
                            const TFileIdentity& made, std::string& leftBehind) {
  const int error = errno;
  if (auto* hook = gBeforeRemoval.load(std::memory_order_acquire)) hook(JoinPath(dir, name));
  THeldFolder::TOwnChange own(held, dirFd);
  struct stat now;
  const bool looked = ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  const bool ours = looked && made.Known && WrittenFileAsLooked(TFileIdentity::Of(now)).Is(made);
  const bool left = ours ? ::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT
                         : !looked && errno != ENOENT && errno != ENOTDIR;
  if (ours && !left) own.Removed(name);
  // Where the writer never learnt the identity of the file it made, the
  // file at that name is not removed either, and is named.
  if (left || (looked && !made.Known)) {
    try {
      leftBehind = JoinPath(dir, name);
    } catch (...) {
      // no memory to say it
    }
  }
  errno = error;
}

std::atomic<int64_t> gFailWritesAfter{-1};
std::atomic<const char*> gFailAttribute{nullptr};
std::atomic<int> gFileBitsRefused{0};
std::atomic<uint64_t> gFolderFlushes{0};
std::atomic<void (*)(const TFileIdentity&)> gFolderFlushed{nullptr};
std::atomic<uint64_t> gFileFlushes{0};
// Numbers the temporary files in the order they were made (see FlushBatch).
std::atomic<uint64_t> gOpenOrder{0};
// The innermost deferred-folder-flush scope of this thread, if any.
thread_local TDeferredFolderFlush* tDeferredFolders = nullptr;

constexpr size_t kCopyChunk = 1 << 16;  // appending streams the old content
constexpr size_t kMaxWriteCall = 1 << 30;
constexpr size_t kMaxNamePrefix = 96;  // keeps the temporary name below NAME_MAX
constexpr int64_t kStartWritebackEvery = int64_t{8} << 20;

// Writes everything, honouring the failure seam as a full disk would:
// the bytes up to the limit land, then the write fails. So does the
// file-size limit: a call that reaches it writes part of its bytes, and the
// next one fails with EFBIG (see StopSignals.h), which is the reason given.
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
    if (r == 0) {
      errno = EIO;  // no progress and no reason: never a short success
      return false;
    }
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

}  // namespace

std::string safefile_detail::TempName(const std::string& name) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  // The start of the name, cut before a UTF-8 continuation byte.
  size_t cut = std::min(name.size(), kMaxNamePrefix);
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  std::string leaf = "." + name.substr(0, cut) + ".";
  uint64_t r = rng();
  for (int i = 0; i < 8; ++i, r /= 62) leaf += kDigits[r % 62];
  leaf += ".tmp";
  return leaf;
}

namespace {

// The bits a file replacing another one is made with: its owner's only,
// until it gets the old file's (KeepMetadata).
constexpr mode_t kReplacementMode = 0600;

// Creates a new hidden file beside the target with a unique name, with
// `mode`, on which the umask (and a default ACL) act as on any new file, in
// the folder `dirFd` (held by the run as `held`, null: none).
int CreateTempFile(int dirFd, const THeldFolder* held, const std::string& name, std::string& tmp, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TempName(name);
    THeldFolder::TOwnChange own(held, dirFd);
    const int fd = ::openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      tmp = std::move(candidate);
      own.Made(tmp);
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
int CreateUnnamedFile(int dirFd, mode_t mode) {
  if (!ProcThere() || gWithoutUnnamedFiles.load(std::memory_order_relaxed)) {
    errno = ENOTSUP;
    return -1;
  }
  const int fd = ::openat(dirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) errno = ENOTSUP;
  return fd;
}

// Gives the unnamed file behind `fd` the name `name` in the folder (held
// by the run as `held`, null: none); false with EEXIST when the name is
// taken.
bool LinkUnnamedFile(int fd, int dirFd, const THeldFolder* held, const std::string& name) {
  THeldFolder::TOwnChange own(held, dirFd);
  if (::linkat(AT_FDCWD, ProcName(fd).c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  own.Made(name);
  return true;
}

// Whether the call on a name in the folder `dirFd` (reached as `dir`) that
// has just failed (errno) failed because the folder was removed meanwhile
// (FailedForRemovedFolder): the write is then refused as one whose folder
// is not at its name, naming the folder (errno EPERM). A refusal set
// already stays; errno is kept otherwise.
bool RefusedForRemovedFolder(int dirFd, const std::string& dir, TSafeWriteReport& report) {
  if (report.Refusal != TSafeWriteRefusal::None || !FailedForRemovedFolder(dirFd, errno)) return false;
  Refuse(report, TSafeWriteRefusal::FolderNotAtName, dir.empty() ? std::string(".") : dir);
  return true;
}

// Gives the file `fd` (open, not O_PATH; of the mode `st` shows) the bits
// `mode`, as its file system allows (see SafeFileFileBitsRefusedForTests).
bool ChangeBits(int fd, const struct stat& st, mode_t mode) {
  const int refused = gFileBitsRefused.load(std::memory_order_relaxed);
  if (refused != 0 && S_ISREG(st.st_mode)) {
    errno = refused;
    return false;
  }
  return ::fchmod(fd, mode) == 0;
}

// The access an ACL gives the file's group: its group entry within its
// mask; none when the value cannot be read.
mode_t AclGroupAccess(const std::string& acl) {
  const TAclSummary summary = SummarizeAcl(acl);
  return summary.Valid ? summary.Group & summary.Mask : 0;
}

// Whether the open file's ACL names users or groups (who then have the
// group class's access, within the mask). One that cannot be read counts
// as naming someone.
bool AclNamesSomeone(int fd) {
  std::string acl;
  if (!ReadAclAttribute(fd, kAccessAclAttribute, acl)) return errno != ENODATA && errno != ENOTSUP;
  const TAclSummary summary = SummarizeAcl(acl);
  return !summary.Valid || summary.NamesSomeone;
}

// The bits `mode` for the new copy `fd` (open, not O_PATH; of the bits
// `now`), its group class no wider than now where its ACL names users or
// groups: there the group class is the ACL's mask, and raising it would let
// each named entry give more than was decided for it (one that came with
// the copy's folder, or was put there by someone else).
mode_t NoWiderForNamed(int fd, mode_t now, mode_t mode) {
  if ((mode & ~now & S_IRWXG) == 0 || !AclNamesSomeone(fd)) return mode;
  return mode & (~static_cast<mode_t>(S_IRWXG) | now);
}

// The bits a file of group `gid` (whose ACL names users or groups:
// `aclNames`) that holds the text of `source` may have, as
// TSafeWriteTarget::Source says. A file that carries the source's ACL
// (`carriesAcl`) has its mask for its group class, as the source has.
mode_t BitsSourceAllows(const TCopySource& source, gid_t gid, bool aclNames, bool carriesAcl = false) {
  mode_t allowed = static_cast<mode_t>(source.Mode) & 0777;
  if (source.NamesSomeone() && !carriesAcl) {
    const mode_t least = source.LeastToOthers();
    allowed = (allowed & S_IRWXU) | least << 3 | least;
  } else if ((aclNames && !carriesAcl) || static_cast<int64_t>(gid) != source.Group) {
    allowed = (allowed & ~static_cast<mode_t>(S_IRWXG)) | (allowed & S_IRWXO) << 3;
  }
  return allowed;
}

std::atomic<void (*)(const std::string&)> gBeforeRename{nullptr};
std::atomic<void (*)(const std::string&)> gAfterRename{nullptr};
std::atomic<void (*)(int)> gAfterMake{nullptr};
std::atomic<void (*)(const std::string&)> gBeforeMake{nullptr};
std::atomic<bool> gRenumberUnheld{false};

// Whether a descriptor of this process reaches the file `identity`.
bool HeldByProcess(const TFileIdentity& identity) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool held = false;
  while (const dirent* e = ::readdir(fds)) {
    struct stat at;
    if (e->d_name[0] != '.' && ::fstat(std::atoi(e->d_name), &at) == 0 && TFileIdentity::Of(at).Is(identity))
      held = true;
  }
  ::closedir(fds);
  return held;
}

}  // namespace

TFileIdentity safefile_detail::WrittenFileAsLooked(TFileIdentity identity) {
  if (identity.Known && gRenumberUnheld.load(std::memory_order_relaxed) && !HeldByProcess(identity))
    identity.Inode ^= uint64_t{1} << 40;
  return identity;
}

bool safefile_detail::FoundWrittenFile(const TFileIdentity& found, const TFileIdentity& written,
                                       const TFileVersion& now, TFileVersion* version, TFileVersion::TStep step) {
  if (!WrittenFileAsLooked(found).Is(written)) return false;
  if (!version) return true;
  struct timespec until {};
  if (::clock_gettime(CLOCK_REALTIME, &until) != 0 || !now.Is(*version, step, until)) return false;
  *version = now;
  return true;
}

bool safefile_detail::ReadFolderAcl(int folderFd, const char* name, std::string& acl) {
  if (ProcThere()) {
    const std::string path = ProcName(folderFd);
    const auto get = [&](char* buf, size_t size) { return ::getxattr(path.c_str(), name, buf, size); };
    return ReadSizedAttribute(get, acl);
  }
  // Without /proc, an O_PATH descriptor's attributes are read through one
  // opened for reading.
  const TFd opened(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return opened.Ok() && ReadAclAttribute(opened.Get(), name, acl);
}

namespace {

// The process's umask, read without setting it: setting and restoring it
// would give the files other threads make meanwhile the wrong bits. Where
// /proc cannot be read, the one it had when it started.
const mode_t gUmaskAtStart = [] {
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}();

}  // namespace

mode_t safefile_detail::ProcessUmask() {
  const TFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  char buf[4096];
  const ssize_t got = status.Ok() ? ::read(status.Get(), buf, sizeof buf - 1) : -1;
  if (got <= 0) return gUmaskAtStart;
  buf[got] = 0;
  const char* line = std::strstr(buf, "\nUmask:");
  if (!line) return gUmaskAtStart;
  return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8)) & 0777;
}

bool safefile_detail::PlanNewCopy(int folderFd, const TCopySource& source, bool folder, TNewCopy& plan) {
  struct stat st;
  if (::fstat(folderFd, &st) != 0) return false;
  std::string defaultAcl;
  const bool hasDefault = ReadFolderAcl(folderFd, kDefaultAclAttribute, defaultAcl);
  const bool defaultUnknown = !hasDefault && errno != ENODATA && errno != ENOTSUP;
  const TAclSummary inherited = SummarizeAcl(defaultAcl);
  // Those whom its group class reaches there are others to the source
  // where the default ACL names anyone; one that cannot be read counts as
  // naming someone.
  const bool namesSomeone = defaultUnknown || (hasDefault && (!inherited.Valid || inherited.NamesSomeone));
  const mode_t others = static_cast<mode_t>(source.Mode) & S_IRWXO;
  const TAclSummary carried = SummarizeAcl(source.Acl);
  // What it would be made with without an ACL of its own: the umask, or
  // the folder's default ACL, acts on its bits. Read once, and only where
  // needed (the umask is read from /proc).
  std::optional<mode_t> madeWith;
  const auto made = [&] {
    if (!madeWith)
      madeWith = hasDefault && inherited.Valid ? inherited.Bits()
                 : defaultUnknown              ? static_cast<mode_t>(S_IRWXU)
                                               : 0777 & ~ProcessUmask();
    return *madeWith;
  };
  // The copy with its group class within what the source gives others
  // (`narrow`), or the source's.
  const auto planned = [&](bool narrow, mode_t& make, std::string& acl, mode_t& withoutAcl) {
    mode_t bits = static_cast<mode_t>(source.Mode) & 0777;
    if (folder) bits |= S_IRWXU;
    if (narrow) bits &= ~static_cast<mode_t>(S_IRWXG) | others << 3;
    if (!carried.Valid) {
      // No ACL to carry: where the source's named someone (one that could
      // not be read), bits cannot keep them out, so only its owner gets any.
      if (source.NamesSomeone()) bits &= S_IRWXU;
      make = withoutAcl = bits;
      acl.clear();
      return;
    }
    mode_t final = bits & made();
    if (folder) final |= S_IRWXU;
    acl = AclNarrowedTo(source.Acl, final >> 6, final >> 3 & 7, final & 7, narrow ? others : 7);
    withoutAcl = source.NamesSomeone() ? final & S_IRWXU : final;
    make = final & S_IRWXU;  // its owner's only, until it has the ACL
  };
  // It is made as one of another group than the source's: which group it
  // gets is up to its folder and the file system, and looked at once it is
  // made (SettleNewCopy).
  planned(true, plan.Make, plan.Acl, plan.WithoutAcl);
  plan.SourceGroup = -1;
  if (namesSomeone || source.Group < 0) return true;
  mode_t make = 0;
  planned(false, make, plan.AclInSourceGroup, plan.WithoutAclInSourceGroup);
  if (make == plan.Make && plan.AclInSourceGroup == plan.Acl && plan.WithoutAclInSourceGroup == plan.WithoutAcl)
    return true;  // the source's group gets no more than others
  plan.GroupInSourceGroup = make >> 3 & made() >> 3 & 7;
  plan.SourceGroup = source.Group;
  return true;
}

bool safefile_detail::SettleNewCopy(int fd, TNewCopy& plan) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (plan.SourceGroup < 0 || static_cast<int64_t>(st.st_gid) != plan.SourceGroup) return true;
  plan.SourceGroup = -1;
  if (!plan.AclInSourceGroup.empty()) {
    // Given once it is complete, as the ACL of a copy of another group.
    plan.Acl = std::move(plan.AclInSourceGroup);
    plan.WithoutAcl = plan.WithoutAclInSourceGroup;
    return true;
  }
  const mode_t mode = NoWiderForNamed(
      fd, st.st_mode, (st.st_mode & 07777 & ~static_cast<mode_t>(S_IRWXG)) | plan.GroupInSourceGroup << 3);
  if ((st.st_mode & 07777) == mode) return true;
  // A change of bits by one who is neither in its group nor root drops a
  // folder's set-group-ID bit: it keeps that and the narrower group class.
  if ((st.st_mode & S_ISGID) != 0 && ::geteuid() != 0 && !ProcessInGroup(st.st_gid)) return true;
  return ChangeBits(fd, st, mode);
}

bool safefile_detail::FinishNewCopy(int fd, const std::string& acl, mode_t withoutAcl, bool* bitsRefused) {
  if (acl.empty()) return true;
  const char* failing = gFailAttribute.load(std::memory_order_relaxed);
  if (failing && std::strcmp(failing, kAccessAclAttribute) == 0) {
    errno = ENOTSUP;  // as a file system that takes no ACL
  } else if (::fsetxattr(fd, kAccessAclAttribute, acl.data(), acl.size(), 0) == 0) {
    return true;
  }
  if (errno != ENOTSUP) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  const mode_t mode = NoWiderForNamed(fd, st.st_mode, (st.st_mode & 07000) | withoutAcl);
  if ((st.st_mode & 07777) == mode || ChangeBits(fd, st, mode)) return true;
  if (bitsRefused) *bitsRefused = BitsRefused(errno);
  return false;
}

void safefile_detail::AfterMake(int fd) {
  if (auto* hook = gAfterMake.load(std::memory_order_acquire)) hook(fd);
}

void safefile_detail::AfterMakeFolder(int folderFd, const std::string& name) {
  auto* hook = gAfterMake.load(std::memory_order_acquire);
  if (!hook) return;
  const TFd made(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.Ok()) hook(made.Get());
}

bool safefile_detail::SyncFile(int fd) {
  gFileFlushes.fetch_add(1, std::memory_order_relaxed);
  return ::fsync(fd) == 0;
}

void safefile_detail::SyncFolder(int folderFd) {
  if (folderFd < 0) return;
  // The folder itself, opened for the flush through its descriptor: not by
  // its path, which may lead elsewhere by now.
  const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already succeeded
  if (auto* hook = gFolderFlushed.load(std::memory_order_acquire)) {
    struct stat st;
    if (::fstat(fd, &st) == 0) hook(TFileIdentity::Of(st));
  }
  ::close(fd);
  gFolderFlushes.fetch_add(1, std::memory_order_relaxed);
}

TSafeFileWriter::~TSafeFileWriter() {
  keepFolder_ = false;
  Abort();
  if (keptFd_ >= 0) ::close(keptFd_);
}

bool TSafeFileWriter::Open(const std::string& path, bool append, bool createFolders) {
  return Open(path, TSafeWriteTarget{}, append, createFolders);
}

bool TSafeFileWriter::Open(const std::string& path, const TSafeWriteTarget& request, bool append,
                           bool createFolders) {
  if (IsOpen() || path.empty()) return false;
  // A write past the file-size limit must fail here, not kill the process
  // with the temporary file left behind.
  KeepWritesPastFileSizeLimitFailing();
  report_ = {};
  stopped_ = false;
  holdWritten_ = request.HoldWritten;
  try {
    TSafeWriteTarget settled = request;
    TEntry entry;
    bool replaces = false;
    if (!PlanWrite(path, settled, createFolders, entry, replaces, report_)) return false;
    const int dirFd = entry.Folder.Fd.Get();
    if (replaces) {
      // Folders, FIFOs and devices are never replaced by a regular file.
      if (!S_ISREG(entry.St.st_mode)) {
        // What it is, as this look found it, goes with the failure.
        report_.StoppedAt = entry.Path();
        report_.StoppedAtKind = entry.St.st_mode & S_IFMT;
        errno = S_ISDIR(entry.St.st_mode) ? EISDIR : EINVAL;
        return false;
      }
      // A file we may not write stays as it is, as with writing in place
      // (root may write any file).
      if (::faccessat(dirFd, entry.Name.c_str(), W_OK, AT_EACCESS) != 0) {
        RefusedForRemovedFolder(dirFd, entry.Folder.Path, report_);
        return false;
      }
    }
    // The folder's identity, for the look after the rename: as the walk
    // compared it with the folder prepared, or looked at now.
    dirIdentity_ = entry.Folder.Identity;
    if (!dirIdentity_.Known) {
      struct stat folder;
      if (::fstat(dirFd, &folder) != 0) return false;
      dirIdentity_ = TFileIdentity::Of(folder);
    }
    name_ = entry.Name;
    target_ = entry.Path();
    dir_ = entry.Folder.Path;
    // A link at the source's name, followed: the file written stands at
    // the name the walk reached, not at the one asked for.
    asked_ = settled.SourceInPlace ? target_ : path;
    way_ = settled.Folder;
    heldDir_ = way_.Run ? way_.Run->Find(dir_) : nullptr;
    if (heldDir_ && !heldDir_->Identity.Is(dirIdentity_)) heldDir_.reset();
    // A new target is written to an unnamed file (see CreateUnnamedFile);
    // one that replaces a file, to a named one that the rename replaces it
    // with. Either is made with no bits it does not end with, not even for
    // a moment: a new file with its final ones (a copy's planned from its
    // folder and settled by the group it got, see PlanNewCopy), one that
    // replaces a file with its owner's only, until it takes the old file's.
    TNewCopy copy;
    const bool newCopy = !replaces && settled.Source.Known();
    if (newCopy && !PlanNewCopy(dirFd, settled.Source, false, copy)) return false;
    const mode_t mode = replaces                 ? kReplacementMode
                        : settled.Source.Known() ? copy.Make
                        : settled.NewFileMode >= 0 ? static_cast<mode_t>(settled.NewFileMode) & 0777
                                                   : 0666;
    std::string tmp;
    int fd = -1;
    if (auto* hook = gBeforeMake.load(std::memory_order_acquire)) hook(dir_);
    if (!replaces && !append) fd = CreateUnnamedFile(dirFd, mode);
    if (fd < 0 && (replaces || append || errno == ENOTSUP))
      fd = CreateTempFile(dirFd, heldDir_.get(), entry.Name, tmp, mode);
    if (fd < 0) {
      // A folder removed since the walk reached it takes no new file
      // (ENOENT, or EPERM for an unnamed one): said as a folder gone.
      RefusedForRemovedFolder(dirFd, entry.Folder.Path, report_);
      return false;
    }
    struct stat made {};
    const bool madeKnown = ::fstat(fd, &made) == 0;
    bool ready = madeKnown;
    if (ready) {
      AfterMake(fd);
      // A file system that refuses to change the bits it gives a new file
      // still takes the copy; what they let is looked at once it is
      // complete (NoteBitsShown).
      ready = !newCopy || SettleNewCopy(fd, copy) || BitsRefused(errno);
    }
    if (!ready) {
      const int error = errno;
      if (!tmp.empty())
        RemoveWrittenTemporary(dirFd, heldDir_.get(), entry.Folder.Path, tmp,
                               madeKnown ? TFileIdentity::Of(made) : TFileIdentity{},
                               report_.LeftBehind);
      ::close(fd);
      errno = error;
      return false;
    }
    // Nothing below throws: the temporary file is in the writer's hands.
    copyAcl_ = std::move(copy.Acl);
    copyWithoutAcl_ = copy.WithoutAcl;
    fd_ = fd;
    tmpName_ = std::move(tmp);
    dirFd_ = entry.Folder.Fd.Release();
    openOrder_ = gOpenOrder.fetch_add(1, std::memory_order_relaxed);
    written_ = 0;
    started_ = 0;
    exists_ = replaces;
    inPlace_ = settled.SourceInPlace;
    made_ = TFileIdentity::Of(made);
    source_ = settled.SourceInPlace ? TCopySource{} : settled.Source;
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
        if (!in.Ok()) RefusedForRemovedFolder(dirFd_, dir_, report_);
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
  // A stop signal, or the stop check of this thread (Cancel), ends a long
  // write between its chunks; the old file stays.
  if (StopSignalReceived() != 0 || WorkStopRequested(bytes.size())) {
    Abort();
    stopped_ = true;
    errno = ECANCELED;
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
  // disk with the content. Bits its file system refuses it are said, not
  // failed (NoteBitsShown).
  bool refused = false;
  mode_t meant = 0;
  const bool kept =
      exists_ ? KeepMetadata(refused, meant) : FinishNewCopy(fd_, copyAcl_, copyWithoutAcl_, &refused) || refused;
  if (!kept || !NoteBitsShown(refused, meant)) {
    Abort();
    return false;
  }
  if (tGroup) return tGroup->Defer(*this);
  const bool ok = CommitNow();
  // No outcome hands the file written on: its look is done.
  const int error = errno;
  if (keptFd_ >= 0) ::close(TakeWritten());
  errno = error;
  return ok;
}

bool TSafeFileWriter::KeepMetadata(bool& refused, mode_t& meant) {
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
  if (now.st_uid != old_.st_uid || now.st_gid != old_.st_gid) {
    const bool chowned = ::fchown(fd_, old_.st_uid, old_.st_gid) == 0 ||
                         (now.st_gid != old_.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid) == 0);
    if (chowned && ::fstat(fd_, &now) != 0) return false;
  }
  out.NewUid = now.st_uid;
  out.NewGid = now.st_gid;
  out.OwnerKept = now.st_uid == old_.st_uid;
  out.GroupKept = now.st_gid == old_.st_gid;
  mode_t mode = old_.st_mode & 07777;
  bool touched = false;
  if (!KeepAttributes(mode, touched, now.st_gid)) return false;
  mode &= ~static_cast<mode_t>(0777) | BitsAllowed(now.st_gid, AclNamesSomeone(fd_));
  // A set-ID file of someone else must not become one of ours: the bits go
  // unless owner and group are both kept (as a copy does).
  if ((mode & (S_ISUID | S_ISGID)) != 0 && (!out.OwnerKept || !out.GroupKept)) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    out.SetIdDropped = true;
  }
  // What the new file already has (as a rule all of it) is not set again.
  // A file system that refuses it keeps the bits it gave the new file.
  if ((touched || (now.st_mode & 07777) != mode) && !ChangeBits(fd_, now, mode)) {
    refused = BitsRefused(errno);
    meant = mode;
    return refused;
  }
  return true;
}

mode_t safefile_detail::AccessBeyondSource(const struct stat& copy, const TCopySource& source, mode_t allowed,
                                           uid_t user) {
  constexpr mode_t kReadWrite = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
  mode_t beyond = copy.st_mode & kReadWrite & ~allowed;
  // The owner class is someone new only where a disk forces an owner; root
  // may read and write the source anyway.
  const bool stranger = copy.st_uid != user && copy.st_uid != 0 &&
                        (source.Owner < 0 || static_cast<int64_t>(copy.st_uid) != source.Owner);
  if (stranger) {
    const mode_t toStrangers =
        source.NamesSomeone() ? source.LeastToOthers() : static_cast<mode_t>(source.Mode) & S_IRWXO;
    beyond |= copy.st_mode & (S_IRUSR | S_IWUSR) & ~(toStrangers << 6);
  }
  return beyond;
}

mode_t safefile_detail::ReplaceableBy(const struct stat& file, bool fileAclNames, const struct stat& folder,
                                      const std::string& folderAcl, bool folderAclUnknown) {
  mode_t group = folder.st_mode >> 3 & 7, other = folder.st_mode & 7;
  if (folderAclUnknown) {
    group = other = 0;
  } else if (!folderAcl.empty()) {
    // Named users and groups may be in any class of the file: each class
    // counts on no more than the least entry.
    const TAclSummary acl = SummarizeAcl(folderAcl);
    if (!acl.Valid) {
      group = other = 0;
    } else if (acl.NamesSomeone) {
      group = other = acl.Other & acl.Group & acl.LeastNamed & acl.Mask;
    }
  }
  // Anyone but the folder's owner: in its group or not.
  const mode_t anyone = group & other;
  const bool sameGroup = file.st_gid == folder.st_gid;
  const auto replaces = [](mode_t AAccess) { return (AAccess & 3) == 3; };  // write and search
  mode_t out = 0;
  // The folder's owner may always give itself write access to its folder.
  if (file.st_uid == folder.st_uid || replaces(anyone)) out |= S_IWUSR;
  if ((folder.st_mode & S_ISVTX) != 0) return out;
  if (replaces(sameGroup && !fileAclNames ? group : anyone)) out |= S_IWGRP;
  if (replaces(sameGroup ? other : anyone)) out |= S_IWOTH;
  return out;
}

bool TSafeFileWriter::NoteBitsShown(bool refused, mode_t meant) {
  TSafeWriteBits& out = report_.Bits;
  out = {};
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  const mode_t shown = st.st_mode & 0777;
  constexpr mode_t kReadWrite = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
  if (source_.Known()) {
    // The least the copy may give (as if its ACL named someone) is asked
    // first; only bits past it need its ACL looked at.
    mode_t allowed = BitsSourceAllows(source_, st.st_gid, true);
    if ((shown & kReadWrite & ~allowed) != 0) {
      std::string acl;
      const bool carries = source_.NamesSomeone() && ReadAclAttribute(fd_, kAccessAclAttribute, acl);
      allowed = BitsSourceAllows(source_, st.st_gid, !carries && AclNamesSomeone(fd_), carries);
    }
    mode_t beyond = AccessBeyondSource(st, source_, allowed, ::geteuid());
    // A write bit gives nothing to those who may replace the file in its
    // folder anyway (as on a disk whose every folder shows 0777): the folder
    // is looked at as it is, through the descriptor held.
    struct stat folder;
    if ((beyond & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::fstat(dirFd_, &folder) == 0) {
      std::string folderAcl;
      bool folderAclUnknown = false;
      if (!ReadFolderAcl(dirFd_, kAccessAclAttribute, folderAcl)) {
        folderAclUnknown = errno != ENODATA && errno != ENOTSUP;
        folderAcl.clear();
      }
      const bool named = (beyond & S_IWGRP) != 0 && st.st_gid == folder.st_gid && AclNamesSomeone(fd_);
      beyond &= ~ReplaceableBy(st, named, folder, folderAcl, folderAclUnknown);
    }
    out.Wider = beyond != 0;
    out.Meant = static_cast<mode_t>(source_.Mode) & 0777;
  } else {
    out.NotKept = refused && shown != (meant & 0777);
    out.Meant = meant & 0777;
  }
  out.Shown = shown;
  if (out.Changed()) out.Path = target_;
  return true;
}

mode_t TSafeFileWriter::BitsAllowed(gid_t gid, bool aclNames) const {
  // A file that a copy replaces, the user's own as any other, keeps no
  // bits its source would not give: only the source in place keeps its own.
  if (!source_.Known()) return 0777;
  return BitsSourceAllows(source_, gid, aclNames);
}

bool TSafeFileWriter::KeepAttributes(mode_t& mode, bool& touched, gid_t gid) {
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
  if (!ReadSizedAttribute(listOld, names)) {
    if (errno != ENOTSUP) out.Unreadable = true;  // ENOTSUP: the file system keeps none
    return true;
  }
  bool hadAcl = false;
  std::string value, mine, acl;
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool isAcl = name == kAccessAclAttribute;
    hadAcl = hadAcl || isAcl;
    const auto getOld = [&](char* buf, size_t size) {
      return readable.Ok() ? ::fgetxattr(readable.Get(), name.c_str(), buf, size)
                           : ::getxattr(oldName.c_str(), name.c_str(), buf, size);
    };
    const auto getMine = [&](char* buf, size_t size) { return ::fgetxattr(fd_, name.c_str(), buf, size); };
    bool kept = false;
    if (!ReadSizedAttribute(getOld, value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      value.clear();
    } else if (ReadSizedAttribute(getMine, mine) && mine == value) {
      kept = true;  // the new file has it already (a security label given at its making)
    } else {
      // An ACL sets the bits too: given no wider than they end, so that the
      // file is not wider than that even for a moment.
      std::string narrowed;
      if (isAcl) {
        const TAclSummary summary = SummarizeAcl(value);
        const mode_t allowed = BitsAllowed(gid, !summary.Valid || summary.NamesSomeone);
        const mode_t group = allowed >> 3 & 7;
        if (allowed != 0777) narrowed = AclNarrowedTo(value, allowed >> 6, group, allowed & 7, group);
      }
      const std::string& given = narrowed.empty() ? value : narrowed;
      const char* failing = gFailAttribute.load(std::memory_order_relaxed);
      if (failing && name == failing) {
        errno = EPERM;
      } else {
        kept = ::fsetxattr(fd_, name.c_str(), given.data(), given.size(), 0) == 0;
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
  if ((!hadAcl || out.AclDropped) && ::fgetxattr(fd_, kAccessAclAttribute, nullptr, 0) >= 0) {
    if (::fremovexattr(fd_, kAccessAclAttribute) != 0) return false;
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
  // The folder renamed into is flushed through the descriptor the write
  // reached it by.
  keepFolder_ = true;
  const bool ok = FinishReplace();
  const int error = errno;
  const int folder = TakeFolder();
  if (ok && tDeferredFolders) {
    tDeferredFolders->Note(dirIdentity_, folder);
  } else if (folder >= 0) {
    if (ok) SyncFolder(folder);
    ::close(folder);
  }
  errno = error;
  return ok;
}

bool TSafeFileWriter::UnchangedSinceOpen() {
  if (!exists_) return true;  // nothing was there, or a link, which is replaced
  struct stat now;
  if (::fstatat(dirFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    // A look that could not be made found nothing changed: its call's reason.
    if (errno != ENOENT) return false;
    // Nothing is at any name of a folder removed: the folder is what went.
    if (RefusedForRemovedFolder(dirFd_, dir_, report_)) return false;
    report_.Missing = target_;
    return Refuse(report_, TSafeWriteRefusal::Changed, target_);
  }
  if (S_ISLNK(now.st_mode) || !TFileIdentity::Of(now).Is(TFileIdentity::Of(old_)))
    return Refuse(report_, TSafeWriteRefusal::Changed, target_);
  if (!TFileVersion::Of(now).Is(TFileVersion::Of(old_))) return Refuse(report_, TSafeWriteRefusal::Modified, target_);
  return true;
}

bool TSafeFileWriter::HoldsWrittenFile(const std::string& name, bool temporary) {
  // Once the version is known (taken before the rename), the file system
  // itself is asked, as the look along the path asks it.
  const bool fresh = version_.Known();
  struct stat st;
  TFileVersion now;
  if (fresh ? FreshFileVersionAt(dirFd_, name.c_str(), now)
            : ::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (FoundWrittenFile(fresh ? now.Identity : TFileIdentity::Of(st), made_, now, fresh ? &version_ : nullptr,
                         TFileVersion::TStep::Rename))
      return true;
    report_.AtTemporary = temporary;
    return Refuse(report_, TSafeWriteRefusal::Displaced, temporary ? JoinPath(dir_, name) : target_);
  }
  if (errno != ENOENT) return false;  // not looked at: its call's reason
  // Nothing is at any name of a folder removed: the folder is what went.
  if (RefusedForRemovedFolder(dirFd_, dir_, report_)) return false;
  return NothingAt(report_, temporary ? JoinPath(dir_, name) : target_, temporary);
}

bool TSafeFileWriter::LandedAtItsPath() {
  if (HoldsWrittenFileAt(asked_, target_, made_, dirIdentity_, way_, report_,
                         version_.Known() ? &version_ : nullptr, TFileVersion::TStep::Rename))
    return true;
  if (report_.Refusal != TSafeWriteRefusal::None || !FailedForWantOfRoom(errno)) return false;
  // The look along the path could not be made for want of descriptors or
  // memory, which says nothing of what stands there. The rename succeeded,
  // so failing the write would call a copy complete at its name not saved.
  // The look that needs no new descriptor decides instead: the name in the
  // folder written into, through the descriptor held, holds the very file
  // written (another file there is Displaced, as ever). What is left
  // unlooked (that folder still at its path) is only what a look right
  // after the rename could already not rule out for a moment later; the
  // run looks along the path again before it deletes a source, and keeps
  // the source where that look cannot be made.
  return HoldsWrittenFile(name_, false);
}

bool TSafeFileWriter::RenameOverTarget() {
  const auto renameOver = [this](unsigned flags) {
    THeldFolder::TOwnChange own(heldDir_.get(), dirFd_);
    if (::renameat2(dirFd_, tmpName_.c_str(), dirFd_, name_.c_str(), flags) != 0) return false;
    own.Removed(tmpName_);
    own.Made(name_);
    return true;
  };
  // A file that replaces one: UnchangedSinceOpen has just found it as it
  // was decided on.
  if (exists_) return renameOver(0);
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat now;
    if (::fstatat(dirFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return false;
      if (renameOver(RENAME_NOREPLACE)) return true;
      if (errno == EEXIST) continue;  // came between the look and the rename: looked at again
      // A file system that cannot rename without replacing.
      return (errno == EINVAL || errno == ENOSYS) && renameOver(0);
    }
    // What another program put there meanwhile is replaced, as a rename
    // would, but no file of another user that the open would have refused.
    if (!inPlace_) {
      TSafeWriteRefusal others = TSafeWriteRefusal::None;
      if (!OthersFileRule(dirFd_, dir_, name_, now, source_, way_.Run.get(), others, report_.LeftBehind))
        return false;
      if (others != TSafeWriteRefusal::None) return Refuse(report_, others, target_);
    }
    return renameOver(0);
  }
  errno = EEXIST;
  return false;
}

bool TSafeFileWriter::FinishReplace(std::vector<int>* replaced) {
  if (!IsOpen()) return false;
  // The new file: held open until the look after its rename is done (or
  // its temporary file removed), so that it is met by the number it had
  // when it was written also where numbers do not last (NumbersLast: a
  // file no descriptor holds may get another once its inode is forgotten).
  int fd = fd_;
  fd_ = -1;
  const bool numbersLast = NumbersLast(fd);
  const bool held = !numbersLast || holdWritten_;
  // Where numbers do not last and its taker looks again: its version before
  // any look at its name (version_).
  version_ = {};
  const auto noteVersion = [&] {
    if (!numbersLast && holdWritten_) FreshFileVersionAt(fd, "", version_);
  };
  int old = -1;
  const auto fail = [&] {
    const int error = errno;
    RemoveTemporary();
    if (fd >= 0) ::close(fd);  // an unnamed file goes with its last descriptor
    if (old >= 0) ::close(old);
    ReleaseFolder();
    errno = error;
    return false;
  };
  // A link or rename that failed because the folder was removed meanwhile
  // says so, not the system's ENOENT.
  const auto failInFolder = [&] {
    RefusedForRemovedFolder(dirFd_, dir_, report_);
    return fail();
  };
  // Once the file has its name: what the name holds now, not what the
  // rename was given (another program may have put its file at either name
  // between the looks, or moved the folder away).
  const auto land = [&] {
    if (auto* hook = gAfterRename.load(std::memory_order_acquire)) hook(target_);
    const bool landed = LandedAtItsPath();
    const int error = errno;
    KeepWritten(fd, landed, numbersLast);
    ReleaseFolder();
    if (old >= 0) {
      if (replaced && replaced->size() < replaced->capacity())
        replaced->push_back(old);
      else
        TBackgroundCloser::Instance().Close(old);
    }
    errno = error;
    return landed;
  };
  // A named file is closed first (its close may report a failed write).
  // Where it is held (numbers do not last, or the caller asked), through a
  // descriptor of its own: the one it was written by stays, in place of
  // that one. Elsewhere its number lasts without it, and it goes here (a
  // descriptor fewer at the rename and the looks, which a run under a low
  // limit has no room for).
  if (!tmpName_.empty()) {
    if (!held) {
      if (::close(std::exchange(fd, -1)) != 0) return fail();
    } else {
      const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (own < 0 || ::close(own) != 0) return fail();
    }
  }
  if (auto* hook = gBeforeRename.load(std::memory_order_acquire)) hook(target_);
  // The file replaced must still be the one decided on, as it was then: one
  // replaced, swapped for a link or written to since is left as it is now.
  if (!UnchangedSinceOpen()) return fail();
  const bool unnamed = tmpName_.empty();
  if (unnamed) {
    // Nothing was at the target when it was opened: the file gets the name
    // itself where nothing has come there since. Otherwise it gets a
    // temporary name, and the rename below replaces what came.
    if (LinkUnnamedFile(fd, dirFd_, heldDir_.get(), name_)) {
      // Its links count the name (no FUSE disk makes an unnamed file).
      noteVersion();
      return land();
    }
    if (errno != EEXIST) return failInFolder();
    for (int attempt = 0; tmpName_.empty(); ++attempt) {
      std::string candidate = TempName(name_);
      if (LinkUnnamedFile(fd, dirFd_, heldDir_.get(), candidate)) {
        tmpName_ = std::move(candidate);
      } else if (errno != EEXIST || attempt >= 100) {
        return failInFolder();
      }
    }
  }
  // A temporary name that holds another file than the one written (moved
  // away and replaced by another program meanwhile) is neither renamed over
  // the target nor removed: that file is not ours.
  if (!HoldsWrittenFile(tmpName_, true)) {
    // Where it could not be looked at, the removal looks again and removes
    // only the file written.
    if (report_.Refusal != TSafeWriteRefusal::None) tmpName_.clear();
    return fail();
  }
  // The file replaced stays referenced across the rename (a path-only
  // descriptor: no permission needed, nothing read), so that freeing it
  // happens on the background closer, not here.
  old = std::exchange(oldFd_, -1);
  if (old < 0 && unnamed) old = ::openat(dirFd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  noteVersion();
  if (!RenameOverTarget()) return failInFolder();
  tmpName_.clear();
  return land();
}

void TSafeFileWriter::KeepWritten(int fd, bool landed, bool numbersLast) {
  if (keptFd_ >= 0) ::close(keptFd_);
  keptFd_ = -1;
  numbersLast_ = numbersLast;
  if (landed && (!numbersLast_ || holdWritten_) && fd >= 0)
    keptFd_ = fd;
  else if (fd >= 0)
    ::close(fd);
}

void TSafeFileWriter::Abort() {
  const int error = errno;
  if (IsOpen()) {
    // Removed while the file written is held: met by its number.
    RemoveTemporary();
    ::close(fd_);
    fd_ = -1;
  }
  ReleaseFolder();
  errno = error;
}

void TSafeFileWriter::RemoveTemporary() {
  if (tmpName_.empty()) return;
  RemoveWrittenTemporary(dirFd_, heldDir_.get(), dir_, tmpName_, made_, report_.LeftBehind);
  tmpName_.clear();
}

void TSafeFileWriter::ReleaseFolder() {
  if (oldFd_ >= 0) ::close(oldFd_);
  oldFd_ = -1;
  if (keepFolder_) return;  // for TakeFolder
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
}

int TSafeFileWriter::TakeFolder() {
  keepFolder_ = false;
  return std::exchange(dirFd_, -1);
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

void safefile_detail::NoteFolderOnce(std::vector<TFolderToFlush>& folders, const TFileIdentity& identity, int fd) {
  if (fd < 0) return;
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (it->Identity.Is(identity)) {
      ::close(fd);
      return;
    }
  }
  try {
    folders.push_back({identity, fd});
  } catch (...) {
    SyncFolder(fd);  // no memory to remember it: flushed now instead
    ::close(fd);
  }
}

void safefile_detail::FlushFolders(std::vector<TFolderToFlush>& folders, TFolderFlushPool* pool) {
  if (pool) {
    pool->Flush(folders);
    return;
  }
  for (const TFolderToFlush& f : folders) {
    SyncFolder(f.Fd);
    ::close(f.Fd);
  }
  folders.clear();
}

void TDeferredFolderFlush::Note(const TFileIdentity& identity, int fd) {
  // Past the bound, those noted so far are flushed now: few descriptors
  // kept. A folder noted already is not flushed twice for it.
  if (folders_.size() >= kMaxFolders &&
      std::none_of(folders_.begin(), folders_.end(), [&](const TFolderToFlush& f) { return f.Identity.Is(identity); }))
    FlushFolders(folders_);
  NoteFolderOnce(folders_, identity, fd);
}

void TDeferredFolderFlush::Finish() {
  if (!outer_) {
    FlushFolders(folders_);
    return;
  }
  for (const TFolderToFlush& f : folders_) outer_->Note(f.Identity, f.Fd);
  folders_.clear();
}

TSafeFileFlushCounts SafeFileFlushCountsForTests() {
  return {gFileFlushes.load(std::memory_order_relaxed), gFileSystemFlushes.load(std::memory_order_relaxed)};
}

uint64_t SafeFileFolderFlushesForTests() { return gFolderFlushes.load(std::memory_order_relaxed); }

void SafeFileFolderFlushedForTests(void (*hook)(const TFileIdentity& folder)) {
  gFolderFlushed.store(hook, std::memory_order_release);
}

void SafeFileBeforeRemovalForTests(void (*hook)(const std::string& path)) {
  gBeforeRemoval.store(hook, std::memory_order_release);
}

void SafeFileBeforeRenameForTests(void (*hook)(const std::string& path)) {
  gBeforeRename.store(hook, std::memory_order_release);
}

void SafeFileAfterRenameForTests(void (*hook)(const std::string& path)) {
  gAfterRename.store(hook, std::memory_order_release);
}

void SafeFileRenumberUnheldForTests(bool on) { gRenumberUnheld.store(on, std::memory_order_relaxed); }

void SafeFileWithoutProcForTests(bool on) { gWithoutProc.store(on, std::memory_order_relaxed); }

void SafeFileWithoutUnnamedFilesForTests(bool on) { gWithoutUnnamedFiles.store(on, std::memory_order_relaxed); }

void SafeFileAfterMakeForTests(void (*hook)(int fd)) { gAfterMake.store(hook, std::memory_order_release); }

void SafeFileBeforeMakeForTests(void (*hook)(const std::string& folder)) {
  gBeforeMake.store(hook, std::memory_order_release);
}

void SafeFileFileBitsRefusedForTests(int error) { gFileBitsRefused.store(error, std::memory_order_relaxed); }

void SafeFileFailAttributeForTests(const char* name) { gFailAttribute.store(name, std::memory_order_relaxed); }

void SafeFileFailWritesAfter(int64_t bytes) { gFailWritesAfter.store(bytes, std::memory_order_relaxed); }
