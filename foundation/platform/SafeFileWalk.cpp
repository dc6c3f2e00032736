#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/basic/OnScopeExit.h"
#include "foundation/platform/CaseMapping.h"
#include "foundation/platform/FolderEntries.h"
#include "foundation/platform/ProcessGroups.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/SafeFileInternal.h"

namespace fs = std::filesystem;
using namespace safefile_detail;

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows for one path
constexpr uid_t kRootUid = 0;

// The test seams (SafeFile.h).
std::atomic<bool> gWithoutOpenat2{false};
std::atomic<void (*)(const std::string&)> gBetweenLooks{nullptr};
std::atomic<void (*)(const std::string&)> gAfterUnlink{nullptr};
std::atomic<int> gLandedLookFails{0};
std::atomic<void (*)(const std::string&)> gLinkFollowed{nullptr};
std::atomic<bool> gFolderBitsRefused{false};

void BetweenLooks(const std::string& path) {
  if (auto* hook = gBetweenLooks.load(std::memory_order_acquire)) hook(path);
}

void LinkFollowed(const std::string& link) {
  if (auto* hook = gLinkFollowed.load(std::memory_order_acquire)) hook(link);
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

// Looks at the entry's name in its folder. False (errno set) only when it
// cannot; nothing there is no failure unless something must be (`found`:
// then ENOENT).
bool LookAt(TEntry& entry, bool found = false) {
  entry.Fd.Reset(::openat(entry.Folder.Fd.Get(), entry.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.Fd.Ok()) return errno == ENOENT && !found;
  if (::fstat(entry.Fd.Get(), &entry.St) == 0) return true;
  entry.Fd.Reset();
  return false;
}

// Notes the identity of `folder` where it is not known yet: a descriptor's
// never changes. False (errno set) where it cannot be looked at.
bool KnowIdentity(TFolder& folder) {
  struct stat st;
  if (folder.Identity.Known || ::fstat(folder.Fd.Get(), &st) != 0) return folder.Identity.Known;
  folder.Identity = TFileIdentity::Of(st);
  return true;
}

// Gives the folder behind `fd` (O_PATH) the bits `mode`, through the
// descriptor: a name could meanwhile lead elsewhere. False (errno set)
// where they cannot be changed.
bool SetFolderBits(int fd, mode_t mode) {
  if (gFolderBitsRefused.load(std::memory_order_relaxed)) {
    errno = EPERM;
    return false;
  }
  if (ProcThere()) return ::chmod(ProcName(fd).c_str(), mode) == 0;
  // Without /proc, an O_PATH descriptor cannot be changed; one opened for
  // reading through it can, where the owner may still search the folder.
  const TFd opened(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return opened.Ok() && ::fchmod(opened.Get(), mode) == 0;
}

// Gives the folder just made behind `fd` (O_PATH; `st` as its descriptor
// showed it), once it counts as made, its owner's full access where the
// umask or a default ACL took any of it. Only the owner's bits are added, so
// no one else gains (the group's are an ACL's mask, which every named
// entry's access is within). A folder of another user than the run's (`run`,
// null: none) is left alone. Best effort: where the bits cannot be changed,
// the writes into the folder say why they fail.
void LetOwnerWrite(int fd, const struct stat& st, const TRunFolders* run) {
  if (!S_ISDIR(st.st_mode) || st.st_uid != (run ? run->Euid() : ::geteuid())) return;
  if ((st.st_mode & S_IRWXU) == S_IRWXU) return;
  (void)SetFolderBits(fd, (st.st_mode & 07777) | S_IRWXU);
}

// What the link `name` in the folder `at` holds ("" with the link's own
// O_PATH descriptor as `at`). False (errno set) when it cannot be read, is
// empty or is too long for a path.
bool ReadLinkAt(int at, const char* name, std::string& content) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlinkat(at, name, buf, sizeof buf);
  if (n < 0) return false;
  if (n == 0 || static_cast<size_t>(n) == sizeof buf) {
    errno = n == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  content.assign(buf, static_cast<size_t>(n));
  return true;
}

// Removes the name `name` in the folder `at` when it is no folder. 1 when
// removed, 0 when it is a folder (unlinkat says EISDIR, or EPERM as POSIX
// allows), -1 (errno set) when it cannot be removed.
int RemoveUnlessFolder(int at, const char* name) {
  if (::unlinkat(at, name, 0) == 0) return 1;
  const int error = errno;
  struct stat st;
  if ((error == EISDIR || error == EPERM) && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode))
    return 0;
  errno = error;
  return -1;
}

// A failure inside ReadEntries' step: errno says why.
struct TReadStop {};

// Calls `step` with the name and type (d_type) of each entry of the folder
// `fd` but "." and "..", read through a descriptor of its own (the listing
// moves it on), until `step` returns false. False (errno set) when the
// folder cannot be read, memory runs out (ENOMEM), or `step` throws
// TReadStop.
template <class TStep>
bool ReadEntries(int fd, TStep&& step) {
  const TFd listed(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.Ok()) return false;
  try {
    return ForEachFolderEntry(listed.Get(), step);
  } catch (const TReadStop&) {
    return false;
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
}

// What a look finds at the name of a folder a walk has just made.
enum class TAsMade {
  Made,     // the folder made, as far as a look can tell
  Another,  // another folder, put there since
  // The user's own and empty, on a file system that does not keep the
  // bits a folder is made with, but with wider bits than a folder made
  // there gets: what it shows is said, not that another folder was put.
  BitsNotKept,
  // Empty, on a file system that gives every folder one owner, but of
  // another owner than that one: the owner it shows is said.
  OwnerNotKept,
  Unknown,  // it cannot be looked at (errno set)
};

// What the listing of the folder `fd` (O_PATH will do; opened for reading
// through /proc where it is there, which needs no search of it) tells of
// one just made: Made where it holds nothing but "." and "..", Another
// where it holds anything else, Unknown (errno set) where it cannot be
// opened or read.
TAsMade ListingAsMade(int fd) {
  const TFd listed(ProcThere() ? ::open(ProcName(fd).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  bool empty = true;
  if (!listed.Ok() || !ForEachFolderEntry(listed.Get(), [&](const char*, unsigned char) { return empty = false; }))
    return TAsMade::Unknown;
  return empty ? TAsMade::Made : TAsMade::Another;
}

// A sticky folder that others may write (a /tmp): there, what another user
// left is no one's to follow or replace but its owner's or the folder's.
bool SharedStickyFolder(mode_t AMode) {
  return (AMode & S_ISVTX) != 0 && (AMode & (S_IWGRP | S_IWOTH)) != 0;
}

// Whether the folder `fd` (O_PATH, of the bits `st`), found at the name of
// one a walk just made, holds nothing: the last of IsAsMade's looks. Only
// where its owner bits do not let it be listed (an unusual umask or default
// ACL took them) are they widened for the listing and put back right after,
// so that a folder refused keeps its bits; not where putting them back would
// lose its set-group-ID bit (a group the user is not in): EACCES then.
TAsMade HoldsNothing(int fd, const struct stat& st) {
  TAsMade found = ListingAsMade(fd);
  if (found == TAsMade::Unknown && errno == EACCES) {
    const mode_t bits = st.st_mode & 07777;
    if ((bits & S_ISGID) != 0 && ::geteuid() != 0 && !ProcessInGroup(st.st_gid)) return TAsMade::Unknown;
    if (!SetFolderBits(fd, bits | S_IRUSR | S_IXUSR)) return TAsMade::Unknown;
    found = ListingAsMade(fd);
    const int error = errno;
    (void)SetFolderBits(fd, bits);
    errno = error;
  }
  return found;
}

// Whether the entry `temp` of the folder `holding` (reached as `dir`), made
// there to ask about its file system (a folder where `flags` holds
// AT_REMOVEDIR), stays: it is removed only where it is still the one `made`
// shows and `ours` (not found other than made), as another program may have
// put its own at that name. Where it may still be the one made and stays
// (`made` null: never looked at; the name not to be looked at; its removal
// refused), `left` receives its path, and errno the failing call's error
// (else `error`, or EIO).
bool MadeToAskStays(int holding, const std::string& dir, const std::string& temp, const struct stat* made, bool ours,
                    int flags, int error, std::string& left) {
  struct stat now;
  if (::fstatat(holding, temp.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    error = errno;
  } else if (made) {
    if (!ours || !TFileIdentity::Of(now).Is(TFileIdentity::Of(*made))) return false;
    if (::unlinkat(holding, temp.c_str(), flags) == 0 || errno == ENOENT) return false;
    error = errno;
  }
  left = JoinPath(dir, temp);
  errno = error != 0 ? error : EIO;
  return true;
}

// The owner the file system gives a file made in the folder `holding`
// (reached as `dir`), into `owner`: one made there exclusively under a
// temporary name beside `name`, and removed at once (MadeToAskStays). False
// (errno set) where it cannot be made, looked at or removed (its path then
// in `leftBehind`).
bool OwnerOfFileMadeIn(int holding, const std::string& dir, const std::string& name, uid_t& owner,
                       std::string& leftBehind) {
  std::string temp;
  TFd fd;
  for (int attempt = 0;; ++attempt) {
    temp = TempName(name);
    fd.Reset(::openat(holding, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.Ok()) break;
    if ((errno != EEXIST && errno != EINTR) || attempt == 99) return false;
  }
  AfterMake(fd.Get());
  struct stat made {};
  const bool looked = ::fstat(fd.Get(), &made) == 0;
  int error = errno;
  if (looked) owner = made.st_uid;
  if (MadeToAskStays(holding, dir, temp, looked ? &made : nullptr, true, 0, error, leftBehind)) return false;
  errno = error;
  return looked;
}

// What the look at the folder made to ask about bits and owners
// (FolderBitsOn) found, and whether that folder is still the one made.
enum class TAsked : uint8_t {
  NotLooked,    // a look, its listing or a change failed (`error`): nothing told
  NotAsMade,    // something in it: nothing told
  Swapped,      // another owner's put there since: nothing told, left as it is
  Told,         // the folder made told
  ToldSwapped,  // one put there since told that bits are kept; its bits put back, left as it is
};

// The look of FolderBitsOn at the folder `fd` it made in `holding`, as
// `made` shows it, into `bits`; errno the reason of a look or a change that
// failed (NotLooked), `left` a file made to ask about owners that stays.
// Where the folder shows another owner than the user, a file made there
// tells whether the file system gives everything made there that owner
// (FUSE, a bind mount forcing a user) or the folder is another user's.
TAsked AskFolderMade(int holding, const std::string& dir, const std::string& name, uid_t user, int fd,
                     const struct stat& made, TRunFolders::TFolderBits& bits, TSafeWriteReport& left) {
  if (made.st_uid != user) {
    uid_t owner = user;
    if (!OwnerOfFileMadeIn(holding, dir, name, owner, left.LeftBehind)) return TAsked::NotLooked;
    bits.OwnerKept = owner == user;
    bits.Owner = owner;
    // Where the file shows another owner than the folder: no folder the
    // user made, whatever its file system.
    if (owner != made.st_uid) return TAsked::Swapped;
  }
  switch (ListingAsMade(fd)) {
    case TAsMade::Made: break;
    // A listing that could not be made (no descriptor left) tells nothing
    // of the folder: no folder put there, but no look either.
    case TAsMade::Unknown: return TAsked::NotLooked;
    default: return TAsked::NotAsMade;
  }
  const mode_t bitsMade = made.st_mode & 07777;
  bits.Every = bitsMade & 0777;
  bits.Group = made.st_gid;
  if (!SetFolderBits(fd, bitsMade ^ S_IWUSR)) {
    if (!BitsRefused(errno)) return TAsked::NotLooked;
    bits.Kept = false;
    return TAsked::Told;
  }
  struct stat changed;
  if (::fstat(fd, &changed) != 0) return TAsked::NotLooked;
  bits.Kept = (changed.st_mode & 07777) != bitsMade;
  if (!bits.Kept || (bitsMade & (S_IRWXG | S_IRWXO)) == 0) return TAsked::Told;
  // Not the folder made: its bits are put back, and it stays.
  (void)SetFolderBits(fd, bitsMade);
  return TAsked::ToldSwapped;
}

// The last name of the path `path`.
std::string LastName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the name `name` in the folder `at` (held by the run as
// `holding`, null: none) reaches the folder `held`, held there under
// another case of that name (THeldFolder::KeptCaseAnswer): both open, and
// the listing of `at` (BothListed) does not show both, as a disk that folds
// case shows one entry for the two. Looked at, never guessed from the kind
// of disk: one that keeps case (ntfs-3g) shows both, or opens only one
// (kTwoFolders, not kept: the other may be made later). What the listing
// told is kept with the held folder, a listing that could not be read too
// (its error), but for want of room, which tells nothing of the folder.
int CaseAnswer(int at, const THeldFolder* holding, const std::string& name, const THeldFolder& held) {
  int answer = THeldFolder::kTwoFolders;
  if (held.KeptCaseAnswer(name, answer)) return answer;
  const std::string other = LastName(held.Path);
  for (const std::string* each : {&name, &other})
    if (!TFd(::openat(at, each->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)).Ok())
      return THeldFolder::kTwoFolders;
  const int both = BothListed(holding, at, name, other);
  answer = both > 0 ? THeldFolder::kTwoFolders : both == 0 ? THeldFolder::kOneFolderForBoth : errno != 0 ? errno : EIO;
  if (both < 0 && FailedForWantOfRoom(answer)) return answer;
  held.KeepCaseAnswer(name, answer);
  return answer;
}

// What the file system `dev` of the folder `holding` (reached as `dir`)
// does with the bits and the owner a folder is made with, into `bits`: as
// the run `run` noted it (null: none), else as a folder made there
// owner-only, under a temporary name beside `name`, shows through its
// descriptor once its bits are changed (AskFolderMade), noted for the run
// where it told (`told`). The change decides, not the bits shown: refused
// or without effect, no folder's bits are kept there. Another program may
// have put a folder of the user's own, open to all, at that name first: it
// takes the change where bits are kept, tells so, and gets its bits back.
// Nothing is changed before the folder is seen as made; one that is not
// stays as it was (one of another owner is not even removed), and `told`
// is false. False (errno set) where it cannot be made, looked at or
// removed: then `left` names it (LeftBehindFolder; a file made to ask that
// stays, LeftBehind).
bool FolderBitsOn(int holding, dev_t dev, const std::string& dir, const std::string& name, const TRunFolders* run,
                  TRunFolders::TFolderBits& bits, bool& told, TSafeWriteReport& left) {
  told = true;
  if (run && run->FindFolderBits(dev, bits)) return true;
  told = false;
  const uid_t user = run ? run->Euid() : ::geteuid();
  std::string probe;
  for (int attempt = 0;; ++attempt) {
    probe = TempName(name);
    if (::mkdirat(holding, probe.c_str(), S_IRWXU) == 0) break;
    if ((errno != EEXIST && errno != EINTR) || attempt == 99) return false;
  }
  AfterMakeFolder(holding, probe);
  const TFd fd(::openat(holding, probe.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat made {};
  const bool opened = fd.Ok() && ::fstat(fd.Get(), &made) == 0;
  const TAsked asked = opened ? AskFolderMade(holding, dir, name, user, fd.Get(), made, bits, left) : TAsked::NotLooked;
  int error = errno;
  // A folder made that stays (its removal refused: one filled meanwhile) is
  // named, as the writers name a temporary file they cannot remove, and the
  // walk fails with that call's error.
  const bool ours = asked != TAsked::Swapped && asked != TAsked::ToldSwapped;
  if (MadeToAskStays(holding, dir, probe, opened ? &made : nullptr, ours, AT_REMOVEDIR, error, left.LeftBehindFolder))
    return false;
  told = asked == TAsked::Told || asked == TAsked::ToldSwapped;
  if (run && told) run->NoteFolderBits(dev, bits);
  errno = error;
  return asked != TAsked::NotLooked;
}

// Whether the folder `fd` (`st` receives what its descriptor shows), found
// at the name `path` of one the walk just made in the folder `holding` with
// the bits `mode`, is the one it made, as far as a look can tell: the
// user's own, empty, giving no one more than a folder made there with those
// bits gets (within the umask of `run`, null: the process's; or as the
// default ACL of `holding` gives it, with that ACL as its own default; a
// group class for a group a new folder may get there), and naming no one in
// its ACL but whom that default ACL names, as it names them (AccessAsMade).
// Anything else was put there since: another member of a group folder can
// move the one made away and put one of the user's own folders there, to
// take what is written into it. Everything that decides is looked at before
// anything is changed, and nothing is left changed (HoldsNothing). Where a
// file system does not keep the bits or the owner a folder is made with,
// those it gives every folder count as made too (FolderBitsOn, which names
// what it leaves in `left`).
TAsMade IsAsMade(int holding, int fd, mode_t mode, const TRunFolders* run, const std::string& path, struct stat& st,
                 TSafeWriteReport& left) {
  struct stat parent;
  if (::fstat(fd, &st) != 0 || ::fstat(holding, &parent) != 0) return TAsMade::Unknown;
  TRunFolders::TFolderBits there;
  bool asked = false, told = false;
  const auto ask = [&] {
    asked = asked || FolderBitsOn(holding, parent.st_dev, ParentPath(path), LastName(path), run, there, told, left);
    return asked;
  };
  if (st.st_uid != (run ? run->Euid() : ::geteuid())) {
    // Only the holding folder's file system is asked.
    if (st.st_dev != parent.st_dev) return TAsMade::Another;
    if (!ask()) return TAsMade::Unknown;
    if (there.OwnerKept) return TAsMade::Another;
    if (st.st_uid != there.Owner) {
      const TAsMade found = HoldsNothing(fd, st);
      return found == TAsMade::Made ? TAsMade::OwnerNotKept : found;
    }
  }
  // A new folder gets the holding folder's group where that one is
  // set-group-ID; otherwise the user's, or the holding folder's on a file
  // system that gives new files their folder's group. Which one it got is
  // not known (the look is at what stands there now): another group than
  // these may only be one that gets nothing.
  const bool groupAsMade = (parent.st_mode & S_ISGID) != 0
                               ? st.st_gid == parent.st_gid
                               : st.st_gid == (run ? run->Egid() : ::getegid()) || st.st_gid == parent.st_gid;
  const auto none = [] { return errno == ENODATA || errno == ENOTSUP; };
  std::string inherited, own, ownDefault;
  const bool hasDefault = ReadFolderAcl(holding, kDefaultAclAttribute, inherited);
  if (!hasDefault && !none()) return TAsMade::Unknown;
  const bool hasAcl = ReadFolderAcl(fd, kAccessAclAttribute, own);
  if (!hasAcl && !none()) return TAsMade::Unknown;
  const bool hasOwnDefault = ReadFolderAcl(fd, kDefaultAclAttribute, ownDefault);
  if (!hasOwnDefault && !none()) return TAsMade::Unknown;
  if (hasOwnDefault != hasDefault || ownDefault != inherited) return TAsMade::Another;
  // What a folder made there with `mode` is given: the default ACL with
  // the mode acting on it as the system does (its owner, its mask or else
  // its group entry, its others; its named entries as they are), or the
  // bits within the umask and no ACL.
  mode_t madeMode = mode & 0777 & ~(run ? run->Umask() : ProcessUmask());
  std::string madeAcl;
  if (hasDefault) {
    const TAclSummary summary = SummarizeAcl(inherited);
    madeAcl = AclNarrowedTo(inherited, mode >> 6 & 7, summary.HasMask ? 7 : mode >> 3 & 7, mode & 7, mode >> 3 & 7);
    // One that cannot be read gives no one but its owner anything.
    madeMode = madeAcl.empty() ? mode & S_IRWXU : SummarizeAcl(madeAcl).Bits();
  }
  if (AccessAsMade(st.st_mode & 0777, hasAcl ? own : std::string(), madeMode, madeAcl) &&
      (groupAsMade || (st.st_mode & S_IRWXG) == 0))
    return HoldsNothing(fd, st);
  // What does not fit may be what the file system gives every folder: only
  // where no ACL is in play, and the folder is on the holding folder's file
  // system, which is the one asked.
  if (hasDefault || hasAcl || st.st_dev != parent.st_dev) return TAsMade::Another;
  if (!ask()) return TAsMade::Unknown;
  if (!told || there.Kept || (!groupAsMade && st.st_gid != there.Group && (st.st_mode & S_IRWXG) != 0))
    return TAsMade::Another;
  const bool fits = AccessAsMade(st.st_mode & 0777, std::string(), madeMode | there.Every, std::string());
  const TAsMade found = HoldsNothing(fd, st);
  return found == TAsMade::Made && !fits ? TAsMade::BitsNotKept : found;
}

// Walks paths one name at a time from a folder's descriptor, so that what
// was checked is what is used: each name is opened without following a
// link, and a link is followed only under the link rule (SafeFile.h); a
// refused link goes into the report. The links followed are counted over
// all its walks, as the kernel counts them for one path.
class TLinkWalk {
 public:
  explicit TLinkWalk(TSafeWriteReport& report) : report_(report) {}
  // `at` becomes the folder `path` names, from the root for an absolute
  // path and from `at` otherwise. Every name must lead to a folder; a
  // missing one is made when `create`, with the bits `mode` (within the
  // umask) and, once it counts as made, its owner's full access added back
  // (LetOwnerWrite), as mkdir -p makes those on its way to write into.
  bool Walk(TFolder& at, std::string_view path, bool create, mode_t mode = 0777);
  // The entry, a link, followed along its chain: it becomes the entry the
  // chain ends at. False with ENOENT where nothing is at its end. A chain
  // that ends in a folder's own name ("..", ".", "dir/") fails with EISDIR,
  // as such a link names no file; with `folderEnds` (a look, which takes
  // folders too) that folder is the entry, as "." in it.
  bool FollowToEntry(TEntry& entry, bool folderEnds = false);
  // The last folder the walk entered was made by it.
  bool MadeLast() const { return madeLast_; }
  // From now on the folders entered lie below the folder the user named (a
  // save folder): see TSafeWriteFolder.
  void EnterBelowNamed() { belowNamed_ = true; }
  // A look only: a folder the run holds that it ends in is used by the
  // descriptor the run keeps open while it lives, not by a copy.
  void BorrowHeld() { borrowHeld_ = true; }
  bool BorrowsHeld() const { return borrowHeld_; }
  // The folders a run holds, as TSafeWriteFolder::Run says (null: none).
  void HoldFor(TRunFolders* run) { run_ = run; }
  TRunFolders* Run() const { return run_; }
  // The held folders it meets are kept open in `pins` (null: not kept) for
  // as long as the target it walks for is in flight.
  void PinInto(TFolderPins* pins) { pins_ = pins; }
  void Pin(const THeldFolder& held, const THeldFolder::TUse& use) {
    if (pins_) pins_->Add(held, use.Fd());
  }
  // Whether `folder`, reached at `path`, is the folder `held` (its
  // Identity set as looked at), kept open for the target walked for; else
  // refused with the words for what it is: false.
  bool IsHeld(TFolder& folder, const std::string& path, const THeldFolder& held);
  // Whether no other user than the walk's (root aside) may have put a
  // folder at the name of the folder `fd`, nor anything in it: it and the
  // folder holding it are the user's (or root's) and give no one else
  // write (an ACL's named entries get no more than its mask, the group
  // bits). False where they cannot be looked at.
  bool NoOneElseWrites(int fd) const;
  // Holds `folder`, reached at `path`, where the walk has a run (`held`,
  // when given, receives it), as IsHeld checks. False when refused or it
  // cannot be looked at (errno set).
  bool Hold(TFolder& folder, const std::string& path, bool belowNamed,
            std::shared_ptr<const THeldFolder>* held = nullptr);
  bool Refused() const { return report_.Refusal != TSafeWriteRefusal::None; }
  TSafeWriteReport& Report() { return report_; }
  // Stops the walk at `path` (errno `error`), whose open failed: what stands
  // there could not be opened, and nothing was to be made there.
  bool StopOpening(const std::string& path, int error);

 private:
  // Enters the folder `name` in `at`.
  bool Enter(TFolder& at, const std::string& name, bool create, mode_t mode);
  // Enters the folder `held` the run holds at `name` in `at`, reached as
  // `path`, only where that very folder stands there: where nothing is
  // there, it was moved away and is not made again (FolderNotAtName);
  // anything else, a link included, is refused without being followed
  // (AnotherFolderAtName).
  bool EnterHeld(TFolder& at, const std::string& name, const std::string& path, const THeldFolder& held);
  // Whether the folder `found` in `holding` may be entered for a write: one
  // the walk made with the bits `mode` (`made`) only where it is as made
  // (IsAsMade; `madeSt`, when given, receives what that look found), one
  // below the named folder in a sticky folder that others may write only
  // where it is the user's or that folder's owner's. Refused (the report
  // says why): false. Its identity is noted where it was looked at.
  bool MayEnter(int holding, TFolder& found, bool made, mode_t mode = 0777, struct stat* madeSt = nullptr);
  // A name the run refused (THeldFolder::GaveUp, BitsNotKept, OwnerNotKept),
  // reached at `path`, fails as the walk that refused it failed: false.
  bool NotRefusedName(const std::string& path, const THeldFolder& held);
  // Gives up at `path` with the error `error`, noting where (and what the
  // failing call found there, `kind`) for the message: false.
  bool StopAt(const std::string& path, int error, mode_t kind = 0);
  bool ReadLink(int link, std::string& content);
  // The rule for a link of `owner` in the folder `folder` (as looked at),
  // reached as `path`, that led to something of `leadsTo` (`reached`) or
  // could not be followed.
  bool Allowed(uid_t owner, const struct stat& folder, const std::string& path, bool reached, uid_t leadsTo);

  TSafeWriteReport& report_;
  int hops_ = 0;
  bool madeLast_ = false;
  bool belowNamed_ = false;
  bool borrowHeld_ = false;
  TRunFolders* run_ = nullptr;
  TFolderPins* pins_ = nullptr;
};

bool TLinkWalk::Walk(TFolder& at, std::string_view path, bool create, mode_t mode) {
  if (!path.empty() && path.front() == '/') {
    at.Fd.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    at.Path = "/";
    at.Identity = {};
    if (!at.Fd.Ok()) return StopOpening("/", errno);
  }
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      at.Fd.Reset(::openat(at.Fd.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!at.Fd.Ok()) return StopOpening(ParentPath(at.Path), errno);
      at.Path = ParentPath(at.Path);
      at.Identity = {};
      continue;
    }
    if (!Enter(at, std::string(name), create, mode)) return false;
  }
  return true;
}

bool TLinkWalk::Enter(TFolder& at, const std::string& name, bool create, mode_t mode) {
  bool made = false;
  madeLast_ = false;
  const std::string path = JoinPath(at.Path, name);
  // A folder the run holds at this name is entered only as that very
  // folder, and never made again.
  if (run_) {
    if (const auto held = run_->Find(path)) return EnterHeld(at, name, path, *held);
    // One held under another case of this name, where this one reaches it
    // too, is entered by that name: a FUSE node of this one follows it.
    // Where that cannot be told, nothing is entered.
    if (const auto held = run_->FindCaseVariant(path)) {
      const int answer = CaseAnswer(at.Fd.Get(), run_->Find(at.Path).get(), name, *held);
      if (answer == THeldFolder::kOneFolderForBoth) return EnterHeld(at, LastName(held->Path), held->Path, *held);
      if (answer != THeldFolder::kTwoFolders) {
        report_.CaseOf = held->Path;
        return StopOpening(path, answer);
      }
    }
  }
  // A folder it made but never entered (another was at its name when it
  // looked, or the walk gave up) is no folder of the run's at that name. A
  // walk that gave up before it could look leaves its reason to the later
  // walks there: nothing is known of what stands at the name.
  bool entered = false;
  const TOnScopeExit lost([&] {
    // Made, and then given up on for want of a descriptor (or memory) to
    // open or look at it: that is what is said.
    if (made && !entered && !Refused() && report_.StoppedAtKind == 0 && report_.LeftBehindFolder.empty() &&
        report_.LeftBehind.empty() && FailedForWantOfRoom(errno)) {
      report_.StoppedAt = path;
      report_.StoppedOpening = false;
      report_.StoppedMade = true;
    }
    if (made && !entered && run_)
      run_->RefuseName(path, Refused() ? 0 : errno != 0 ? errno : EIO,
                       report_.Refusal == TSafeWriteRefusal::FolderBitsNotKept ? report_.FolderBits : -1,
                       report_.Refusal == TSafeWriteRefusal::FolderOwnerNotKept ? int64_t{report_.FolderOwner} : -1);
  });
  // A few tries: another program may make or remove the name meanwhile. A
  // walk that gives up says what its last failing call said.
  int error = ENOENT;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) BetweenLooks(path);
    int fd = ::openat(at.Fd.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      // The folder it made was moved away before its look: nothing at the
      // name is the run's now, and none is made there again.
      if (error == ENOENT && made) return Refuse(report_, TSafeWriteRefusal::FolderNotAtName, path);
      BetweenLooks(path);
      if (error == ENOENT && create) {
        {
          THeldFolder::TOwnChange own(run_ ? run_->Find(at.Path).get() : nullptr, at.Fd.Get());
          made = ::mkdirat(at.Fd.Get(), name.c_str(), mode) == 0;
          if (made) own.Made(name);
        }
        if (made) {
          AfterMakeFolder(at.Fd.Get(), name);
        } else {
          error = errno;
          // The folder the walk stands in was removed since it entered it
          // (a folder the run made, emptied and removed): that is the
          // reason, in its words, never a folder that could not be made.
          if (FailedForRemovedFolder(at.Fd.Get(), error))
            return Refuse(report_, TSafeWriteRefusal::FolderNotAtName, at.Path.empty() ? "." : at.Path);
          if (error != EEXIST) return StopAt(path, error);
        }
        continue;
      }
      // Something stands at the name that could not be opened (no
      // descriptor left, no search permission): nothing was to be made.
      if (error != ENOTDIR) return error == ENOENT ? StopAt(path, error) : StopOpening(path, error);
      // No folder itself: a link to follow, or a file where a folder should be.
      TFd link(::openat(at.Fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st;
      if (!link.Ok() || ::fstat(link.Get(), &st) != 0) {
        error = errno;
        if (error == ENOENT && made) return Refuse(report_, TSafeWriteRefusal::FolderNotAtName, path);
        if (error == ENOENT) continue;
        return StopOpening(path, error);
      }
      if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return StopAt(path, ENOTDIR, st.st_mode & S_IFMT);
      if (S_ISLNK(st.st_mode)) {
        // The folder just made was swapped for a link meanwhile: what it
        // leads to is no folder the user made.
        if (made) return Refuse(report_, TSafeWriteRefusal::AnotherFolderAtName, path);
        struct stat holding;
        if (::fstat(at.Fd.Get(), &holding) != 0) return false;
        // Its content is walked from the folder holding it; nothing is made
        // there: a missing folder behind a link is not this write's to make.
        std::string content;
        struct stat to {};
        const bool read = ReadLink(link.Get(), content);
        if (read) LinkFollowed(path);
        const bool reached = read && Walk(at, content, false) && ::fstat(at.Fd.Get(), &to) == 0;
        return Allowed(st.st_uid, holding, path, reached, to.st_uid) && reached;
      }
      // A folder again by this look: the folder it found is the one entered.
      fd = link.Release();
    }
    TFolder found{TFd(fd), path, {}, {}};
    struct stat madeSt {};
    if (!MayEnter(at.Fd.Get(), found, made, mode, &madeSt) ||
        ((made || belowNamed_) && !Hold(found, path, belowNamed_)))
      return false;
    // Only now, as the run's: a folder refused at its name stays as it was.
    if (made) LetOwnerWrite(fd, madeSt, run_);
    at = std::move(found);
    madeLast_ = made;
    entered = true;
    return true;
  }
  return StopAt(path, error);
}

bool TLinkWalk::EnterHeld(TFolder& at, const std::string& name, const std::string& path, const THeldFolder& held) {
  if (!NotRefusedName(path, held)) return false;
  TFolder found{TFd(::openat(at.Fd.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), path, {}, {}};
  if (!found.Fd.Ok()) {
    const int error = errno;
    if (error == ENOENT) return Refuse(report_, TSafeWriteRefusal::FolderNotAtName, path);
    // A link or a file at the name: looked at as the folder held, which it
    // is not, and never followed.
    if (error == ENOTDIR || error == ELOOP) return Refuse(report_, TSafeWriteRefusal::AnotherFolderAtName, path);
    return StopOpening(path, error);
  }
  if (!IsHeld(found, path, held)) return false;
  // Held as the named folder or above it, and now below it: its rule too.
  if (belowNamed_ && !held.BelowNamed &&
      (!MayEnter(at.Fd.Get(), found, false) || !Hold(found, path, true)))
    return false;
  at = std::move(found);
  return true;
}

bool TLinkWalk::IsHeld(TFolder& folder, const std::string& path, const THeldFolder& held) {
  if (!NotRefusedName(path, held)) return false;
  if (!KnowIdentity(folder)) return StopAt(path, errno);
  std::string moved;
  switch (TRunFolders::Match(run_, held, folder.Fd.Get(), folder.Identity, &moved)) {
    case THeldFolder::TMatch::Same: break;
    case THeldFolder::TMatch::CannotBeTold:
      // Where numbers do not last, a folder that only the user may have put
      // at its name is the user's as much as the one held: taken for it,
      // and held by its descriptor while in use.
      if (!held.NumbersLast() && NoOneElseWrites(folder.Fd.Get())) break;
      // That one moved is what the user needs to hear of.
      if (!moved.empty()) return Refuse(report_, TSafeWriteRefusal::FolderNotAtName, moved);
      return Refuse(report_, TSafeWriteRefusal::FolderCannotBeTold, path);
    case THeldFolder::TMatch::Another: return Refuse(report_, TSafeWriteRefusal::AnotherFolderAtName, path);
  }
  if (pins_) pins_->Add(held, folder.Fd.Get(), folder.Identity);
  return true;
}

bool TLinkWalk::NoOneElseWrites(int fd) const {
  const uid_t user = run_ ? run_->Euid() : ::geteuid();
  // The folder itself and the one holding it now, where its name stands.
  for (const char* name : {"", ".."}) {
    struct stat st;
    if (::fstatat(fd, name, &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_uid != user && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  }
  return true;
}

bool TLinkWalk::Hold(TFolder& folder, const std::string& path, bool belowNamed,
                     std::shared_ptr<const THeldFolder>* held) {
  if (!run_) return true;
  if (!KnowIdentity(folder)) return StopAt(path, errno);
  // How it is told when met again (THeldFolder::TToldBy).
  const int fd = folder.Fd.Get();
  using TToldBy = THeldFolder::TToldBy;
  const TToldBy toldBy = NumbersLast(fd) ? TToldBy::Proof : NoOneElseWrites(fd) ? TToldBy::Name : TToldBy::Descriptor;
  auto now = run_->Hold(path, fd, folder.Identity, belowNamed, toldBy);
  // Another walk of the run held another folder at that name first.
  if (!IsHeld(folder, path, *now)) return false;
  if (held) *held = std::move(now);
  return true;
}

bool TLinkWalk::NotRefusedName(const std::string& path, const THeldFolder& held) {
  // Given up on once made (see Enter): said as made where that was for
  // want of a descriptor.
  if (held.GaveUp != 0) {
    StopAt(path, held.GaveUp);
    report_.StoppedMade = FailedForWantOfRoom(held.GaveUp);
    return false;
  }
  if (held.OwnerNotKept >= 0) {
    report_.FolderOwner = static_cast<uid_t>(held.OwnerNotKept);
    return Refuse(report_, TSafeWriteRefusal::FolderOwnerNotKept, path);
  }
  if (held.BitsNotKept < 0) return true;
  report_.FolderBits = static_cast<mode_t>(held.BitsNotKept);
  return Refuse(report_, TSafeWriteRefusal::FolderBitsNotKept, path);
}

bool TLinkWalk::MayEnter(int holding, TFolder& found, bool made, mode_t mode, struct stat* madeSt) {
  const int fd = found.Fd.Get();
  const std::string& path = found.Path;
  if (made) {
    struct stat st;
    switch (IsAsMade(holding, fd, mode, run_, path, st, report_)) {
      case TAsMade::Made:
        found.Identity = TFileIdentity::Of(st);
        if (madeSt) *madeSt = st;
        return true;
      // Another folder at the name the walk just made a folder at: put
      // there meanwhile, to receive what the user writes into it.
      case TAsMade::Another: return Refuse(report_, TSafeWriteRefusal::AnotherFolderAtName, path);
      case TAsMade::BitsNotKept:
        report_.FolderBits = st.st_mode & 07777;
        return Refuse(report_, TSafeWriteRefusal::FolderBitsNotKept, path);
      case TAsMade::OwnerNotKept:
        report_.FolderOwner = st.st_uid;
        return Refuse(report_, TSafeWriteRefusal::FolderOwnerNotKept, path);
      case TAsMade::Unknown: return StopAt(path, errno);
    }
  }
  if (!belowNamed_) return true;
  struct stat st, folder;
  if (::fstat(fd, &st) != 0) return StopAt(path, errno);
  found.Identity = TFileIdentity::Of(st);
  if (st.st_uid == (run_ ? run_->Euid() : ::geteuid())) return true;
  if (::fstat(holding, &folder) != 0) return StopAt(path, errno);
  if (!SharedStickyFolder(folder.st_mode) || st.st_uid == folder.st_uid) return true;
  return Refuse(report_, TSafeWriteRefusal::FolderOfOthersInSharedFolder, path);
}

bool TLinkWalk::StopAt(const std::string& path, int error, mode_t kind) {
  report_.StoppedAt = path;
  report_.StoppedAtKind = kind;
  report_.StoppedOpening = false;
  errno = error;
  return false;
}

bool TLinkWalk::StopOpening(const std::string& path, int error) {
  StopAt(path, error);
  report_.StoppedOpening = true;
  return false;
}

bool TLinkWalk::FollowToEntry(TEntry& entry, bool folderEnds) {
  struct TMet {
    uid_t Owner;
    struct stat Holding;
    std::string Path;
  };
  std::vector<TMet> chain;
  bool reached = true;
  while (reached && entry.Exists() && S_ISLNK(entry.St.st_mode)) {
    struct stat holding;
    if (::fstat(entry.Folder.Fd.Get(), &holding) != 0) return false;
    chain.push_back({entry.St.st_uid, holding, entry.Path()});
    std::string content;
    reached = ReadLink(entry.Fd.Get(), content);
    if (!reached) break;
    LinkFollowed(chain.back().Path);
    const size_t slash = content.rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(content).substr(0, slash + 1);
    entry.Name = content.substr(slash == std::string::npos ? 0 : slash + 1);
    reached = Walk(entry.Folder, folder, false);
    if (reached && (entry.Name.empty() || entry.Name == "." || entry.Name == "..")) {
      if (folderEnds) {
        reached = Walk(entry.Folder, entry.Name, false);
        entry.Name = ".";
      } else {
        errno = EISDIR;
        reached = false;
      }
    }
    reached = reached && LookAt(entry, true);
  }
  for (const TMet& met : chain)
    if (!Allowed(met.Owner, met.Holding, met.Path, reached, entry.St.st_uid)) return false;
  return reached;
}

bool TLinkWalk::ReadLink(int link, std::string& content) {
  if (++hops_ > kMaxLinkHops) {
    errno = ELOOP;
    return false;
  }
  return ReadLinkAt(link, "", content);
}

bool TLinkWalk::Allowed(uid_t owner, const struct stat& folder, const std::string& path, bool reached,
                        uid_t leadsTo) {
  // Root's links (/proc/self, /dev/fd) are no trap that another user set.
  // One that cannot be followed fails for the walk's own reason.
  if (owner == ::geteuid() || owner == kRootUid) return true;
  // In a sticky folder that others may write, anyone may put a link where
  // the user expects a folder of their own (/tmp/out/sub): there only the
  // folder's owner's links are followed besides the user's own.
  TSafeWriteRefusal refusal = TSafeWriteRefusal::LinkInSharedFolder;
  if (!SharedStickyFolder(folder.st_mode) || owner == folder.st_uid) {
    if (reached && owner == leadsTo) return true;
    // Following it failed for want of this process's own resources: that
    // says nothing of where it leads, and is the reason.
    if (!reached && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) return false;
    // A link of another user that cannot be followed to its end cannot be
    // told to lead to its owner's own things: refused as well.
    refusal = TSafeWriteRefusal::LinkOwner;
  }
  // The first link refused (the innermost) is the one named.
  if (report_.Refusal == TSafeWriteRefusal::None) Refuse(report_, refusal, path);
  errno = EPERM;
  return false;
}

// Opens what `path` names below the folder `at` ("" that one) in one call,
// following no link on the way; -1 with errno set (ENOSYS without openat2).
int OpenWithoutLinks(int at, const std::string& path, int flags) {
  if (gWithoutOpenat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(::syscall(SYS_openat2, at, path.empty() ? "." : path.c_str(), &how, sizeof how));
}

// Opens the folder `path` names ("" the current one) in one call when it is
// there with no link on its way, as a rule it is; false otherwise (or
// without openat2).
bool OpenFolderWithoutLinks(const std::string& path, TFolder& out) {
  const int fd = OpenWithoutLinks(AT_FDCWD, path, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  out.Fd.Reset(fd);
  out.Path = path;
  out.Identity = {};
  return true;
}

// Opens the folder `path` names ("" the current one) under the link rule,
// making missing folders when `create`. In one call where it is there with
// no link on its way and no folder the walk's run holds lies above it (the
// walk looks at each of those at its name); where the run holds `path`
// itself, only as that very folder.
bool OpenFolder(const std::string& path, bool create, TLinkWalk& walk, TFolder& out) {
  TRunFolders* run = walk.Run();
  if ((!run || !run->HoldsAbove(path)) && OpenFolderWithoutLinks(path, out)) {
    const auto held = run ? run->Find(path) : nullptr;
    return !held || walk.IsHeld(out, path, *held);
  }
  // A link on the way, a folder to make, a folder held on the way, or no
  // openat2: one name at a time.
  out.Fd.Reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  out.Path.clear();
  out.Identity = {};
  if (!out.Fd.Ok()) return walk.StopOpening(path.starts_with('/') ? "/" : ".", errno);
  return walk.Walk(out, path, create);
}

// Where the folder `path` stands to the folder `named` ("" none): off its
// way, the named folder itself, or below it.
enum class TToNamed { Elsewhere, Named, Below };
TToNamed ToNamed(std::string_view path, std::string_view named) {
  while (named.size() > 1 && named.back() == '/') named.remove_suffix(1);
  if (named.empty() || !path.starts_with(named)) return TToNamed::Elsewhere;
  std::string_view rest = path.substr(named.size());
  if (named.back() != '/' && !rest.empty() && rest.front() != '/') return TToNamed::Elsewhere;
  return rest.find_first_not_of('/') == std::string_view::npos ? TToNamed::Named : TToNamed::Below;
}

// The folder of the file path `path`, as OpenEntryFolder opens it.
std::string_view FolderOfFile(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash == 0 ? 1 : slash);
}

// The part of the folder path `path` below the folder `named`, which lies
// on its way (ToNamed).
std::string_view BelowNamedPart(std::string_view path, std::string_view named) {
  while (named.size() > 1 && named.back() == '/') named.remove_suffix(1);
  std::string_view below = path.substr(std::min(named.size(), path.size()));
  while (!below.empty() && below.front() == '/') below.remove_prefix(1);
  return below;
}

// Opens the folder `path` names as OpenFolder does, where the folder
// `named` (TSafeWriteFolder::Named) lies on its way up to that one only: the
// folders below it are entered one name at a time, under their rule.
// `namedHeld` (when given) receives the named folder as the run holds it.
bool OpenFolderBelowNamed(const std::string& path, std::string_view named, bool create, TLinkWalk& walk,
                          TFolder& out, std::shared_ptr<const THeldFolder>* namedHeld = nullptr) {
  if (ToNamed(path, named) == TToNamed::Elsewhere) return OpenFolder(path, create, walk, out);
  while (named.size() > 1 && named.back() == '/') named.remove_suffix(1);
  // The named folder is one the run prepared, held as the others.
  if (!OpenFolder(std::string(named), create, walk, out) || !walk.Hold(out, out.Path, false, namedHeld)) return false;
  walk.EnterBelowNamed();
  return walk.Walk(out, BelowNamedPart(path, named), create);
}

// What the path `path` names now, itself (a link as the link), by the whole
// path, never by a descriptor held: in one call where no link is on its
// way, else under the link rule. Unknown where nothing is there (ENOENT: a
// part missing or no folder, a chain of links that does not end, a link the
// rule refuses), and where it could not be looked at (errno the failing
// call's), which tells nothing of what stands there. With `fresh`, on a
// file system whose numbers do not last, the version of what is there as
// the file system tells it now too (FreshFileVersionAt).
TFileIdentity IdentityAtPath(const std::string& path, TFileVersion* fresh = nullptr) {
  const TFd fd(OpenWithoutLinks(AT_FDCWD, path, O_PATH | O_NOFOLLOW));
  struct stat st;
  if (fd.Ok() && fresh) return FreshFileVersionAt(fd.Get(), "", *fresh) ? fresh->Identity : TFileIdentity{};
  if (fd.Ok()) return ::fstat(fd.Get(), &st) == 0 ? TFileIdentity::Of(st) : TFileIdentity{};
  if (errno == ENOENT || errno == ENOTDIR) {
    errno = ENOENT;
    return {};
  }
  // A link on the way, no openat2, or a path too long for one call: one
  // name at a time.
  const TLinkRuleLook look = LookByNames(path.empty() ? "." : path, false, fresh != nullptr);
  if (look.Found() && fresh) {
    // Where none was left to hold it, what the kernel remembers is not asked.
    if (!look.Held || !look.Held->Ok()) {
      errno = EMFILE;
      return {};
    }
    return FreshFileVersionAt(look.Held->Get(), "", *fresh) ? fresh->Identity : TFileIdentity{};
  }
  if (look.Found()) return TFileIdentity::Of(look.St);
  const bool nothing =
      look.Error == ENOENT || look.Error == ENOTDIR || look.Error == ELOOP || !look.RefusedLink.Empty();
  errno = nothing ? ENOENT : look.Error;
  return {};
}

// Opens the folder `path` names, at or below the named folder of `way`, as
// a write into a folder the run prepared goes: from the named folder as the
// run holds it (NamedHeld), one name at a time through the folders the run
// holds, each looked at in the one above it through its descriptor and
// entered by its own only as it is held, so that a path of any length is
// reached; from the first the run holds no descriptor of, by the walk.
bool OpenFromNamed(const std::string& path, const TSafeWriteFolder& way, TLinkWalk& walk, TFolder& out) {
  const THeldFolder* named = way.NamedHeld.get();
  if (!named) return OpenFolderBelowNamed(path, way.Named, false, walk, out);
  TRunFolders* run = way.Run.get();
  THeldFolder::TUse fromUse = named->Use();
  if (!fromUse || (run && run->HoldsAbove(named->Path))) {
    if (!OpenFolder(named->Path, false, walk, out)) {
      if (errno == ENOENT && !walk.Refused()) Refuse(walk.Report(), TSafeWriteRefusal::FolderNotAtName, named->Path);
      return false;
    }
    if (!walk.IsHeld(out, named->Path, *named)) return false;
    walk.EnterBelowNamed();
    return walk.Walk(out, BelowNamedPart(path, way.Named), false);
  }
  const TFileIdentity now = IdentityAtPath(named->Path);
  // A look that could not be made says nothing of what stands there.
  if (!now.Known && errno != ENOENT) return false;
  if (!now.Is(fromUse.Identity()))
    return Refuse(walk.Report(),
                  now.Known ? TSafeWriteRefusal::AnotherFolderAtName : TSafeWriteRefusal::FolderNotAtName,
                  named->Path);
  walk.Pin(*named, fromUse);
  walk.EnterBelowNamed();
  // The folders held on the way, each looked at in the one above it. The
  // path reached is built in one buffer: its last name is the one looked at.
  std::shared_ptr<const THeldFolder> at;
  const THeldFolder* from = named;
  std::string_view rest = BelowNamedPart(path, way.Named);
  std::string reached;
  reached.reserve(named->Path.size() + 1 + rest.size());
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (name.empty() || name == "." || name == "..") break;
    reached.assign(from->Path);
    if (!reached.empty() && reached.back() != '/') reached += '/';
    const size_t nameAt = reached.size();
    reached += name;
    auto held = run ? run->Find(reached) : nullptr;
    THeldFolder::TUse use = held ? held->Use() : THeldFolder::TUse();
    if (!use) break;
    struct stat st;
    if (::fstatat(fromUse.Fd(), reached.c_str() + nameAt, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return Refuse(walk.Report(), TSafeWriteRefusal::FolderNotAtName, reached);
      return false;
    }
    if (!S_ISDIR(st.st_mode) || !TFileIdentity::Of(st).Is(use.Identity()))
      return Refuse(walk.Report(), TSafeWriteRefusal::AnotherFolderAtName, reached);
    // Held as the named folder or above it, and now below it: the walk
    // holds it under that rule too.
    if (!held->BelowNamed) break;
    walk.Pin(*held, use);
    at = std::move(held);
    from = at.get();
    fromUse = std::move(use);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  }
  if (rest.empty() && walk.BorrowsHeld()) {
    out.Fd.Borrow(fromUse.Fd());
    out.Keeps = fromUse.Keeper();
  } else {
    out.Fd.Reset(::fcntl(fromUse.Fd(), F_DUPFD_CLOEXEC, 0));
  }
  if (!out.Fd.Ok()) return false;
  out.Path = from->Path;
  out.Identity = fromUse.Identity();
  return rest.empty() || walk.Walk(out, rest, false);
}

// What a folder made as a copy of the folder `source` takes from it, as
// MakeFoldersForWrite says: its bits as a copied file's (CopyModeOf) with
// its owner's full access, its owner, group and ACL. Its own read names a
// refused link, not this.
TCopySource CopiedFolderSource(const std::string& source) {
  TSafeWriteReport refused;
  TLinkWalk walk(refused);
  TFolder folder;
  TCopySource copied(CopyModeOf(-1), -1, -1);
  // Its ACL is read through a descriptor that is not O_PATH: as a rule
  // opened so in one call, with no link on its way.
  TFd opened(OpenWithoutLinks(AT_FDCWD, source, O_RDONLY | O_DIRECTORY));
  if (!opened.Ok() && OpenFolder(source, false, walk, folder))
    opened.Reset(::openat(folder.Fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TCopySource of;
  if (opened.Ok()) of = CopySourceOf(opened.Get());
  if (of.Known()) copied = std::move(of);
  copied.Mode = static_cast<int32_t>((static_cast<mode_t>(copied.Mode) & 0777) | S_IRWXU);
  return copied;
}

// A folder the walk just made, owner-only, as a copy of a source's folder
// (`fd`, O_PATH, reached as `path`), settled and given its ACL as a new copy
// is; one of another user (swapped in meanwhile) is left alone. Where its
// file system keeps no folder's bits (FolderBitsOn), a change it refuses
// leaves the bits every folder there has. False (errno set) when they
// cannot be given; `left` names a folder or file made to learn it that stays.
bool SettleMadeFolder(int fd, TNewCopy& copy, const std::string& path, const TRunFolders* run,
                      TSafeWriteReport& left) {
  if (copy.Acl.empty() && copy.SourceGroup < 0) return true;
  const TFd opened(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!opened.Ok() || ::fstat(opened.Get(), &st) != 0) return false;
  if (st.st_uid != ::geteuid()) return true;
  const bool refused = gFolderBitsRefused.load(std::memory_order_relaxed);
  if (!refused && SettleNewCopy(opened.Get(), copy) && FinishNewCopy(opened.Get(), copy.Acl, copy.WithoutAcl))
    return true;
  const int error = refused ? EPERM : errno;
  if (!BitsRefused(error)) return false;
  TRunFolders::TFolderBits there;
  bool told = false;
  // Asked in the folder itself, which is the run's by now.
  if (!FolderBitsOn(fd, st.st_dev, path, LastName(path), run, there, told, left)) return false;
  errno = error;
  return told && !there.Kept;
}

// The folder `folder`'s preparation reached (TSafeWriteFolder::Prepared),
// at its path `dir`, and only that very folder: at or below a named folder
// of a run, the whole way from it (OpenFromNamed); elsewhere in one call
// where no link is on its way, else by the walk. Nothing is made: where
// nothing is at its name, it was moved away (FolderNotAtName).
bool ReachPrepared(const std::string& dir, const TSafeWriteFolder& folder, TLinkWalk& walk, TFolder& out) {
  const THeldFolder& held = *folder.Prepared;
  const bool fromNamed = folder.Run && ToNamed(dir, folder.Named) != TToNamed::Elsewhere;
  if (fromNamed ? OpenFromNamed(dir, folder, walk, out)
                : OpenFolderWithoutLinks(dir, out) || OpenFolderBelowNamed(dir, folder.Named, false, walk, out))
    return walk.IsHeld(out, dir, held);
  if (errno == ENOENT && !walk.Refused()) return Refuse(walk.Report(), TSafeWriteRefusal::FolderNotAtName, dir);
  return false;
}

// Splits the file path `path` into its folder, opened under the link rule
// (missing folders made when `create`; those below the folder `folder`
// names under their rule), and its name in `entry`. Where `folder` was
// prepared there, only that very folder is entered (ReachPrepared).
bool OpenEntryFolder(const std::string& path, bool create, TLinkWalk& walk, TEntry& entry,
                     const TSafeWriteFolder* folder = nullptr) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return false;
  }
  entry.Name = LastName(path);
  if (entry.Name.empty() || entry.Name == "." || entry.Name == "..") {
    errno = EISDIR;  // "folder/" names no file
    return false;
  }
  const std::string dir(FolderOfFile(path));
  if (!folder) return OpenFolder(dir, create, walk, entry.Folder);
  if (folder->Prepared &&
      HeldFolderPath(dir) == (folder->PreparedAt.empty() ? folder->Prepared->Path : folder->PreparedAt))
    return ReachPrepared(dir, *folder, walk, entry.Folder);
  return OpenFolderBelowNamed(dir, folder->Named, create, walk, entry.Folder);
}

// Runs `step` with a link walk of its own; a refusal on the way goes to
// `report` (when given). ENOMEM when memory runs out while building paths.
template <class TStep>
bool WithLinkWalk(TSafeWriteReport* report, TStep&& step) {
  try {
    TSafeWriteReport refused;
    TLinkWalk walk(refused);
    const bool done = step(walk);
    const int error = errno;
    if (report) *report = std::move(refused);
    errno = error;
    return done;
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
}

// Whether the path APath lies below the path ATop (both as HeldFolderPath
// gives them), not at it.
bool PathBelow(std::string_view APath, std::string_view ATop) {
  if (ATop.empty()) return !APath.empty() && APath.front() != '/';
  return APath.size() > ATop.size() && APath.starts_with(ATop) && (ATop.back() == '/' || APath[ATop.size()] == '/');
}

// Calls AEach with each path above APath (as HeldFolderPath gives them),
// the nearest first, until it returns true: whether one did.
template <class TEach>
bool ForEachAbove(std::string_view APath, TEach AEach) {
  while (!APath.empty() && APath != "/") {
    APath = FolderOfFile(APath);
    if (AEach(APath)) return true;
  }
  return false;
}

// The number of names in a path as HeldFolderPath gives it ("/" none).
size_t NamesIn(std::string_view APath) {
  if (APath.empty() || APath == "/") return 0;
  return static_cast<size_t>(std::count(APath.begin(), APath.end(), '/')) + (APath.front() == '/' ? 0 : 1);
}

// Whether APath is as HeldFolderPath gives it already, as the paths a run
// builds are: no empty or "." names, no "/" at its end.
bool IsHeldFolderPath(std::string_view APath) {
  if (APath.size() <= 1) return APath != ".";
  return APath.back() != '/' && !APath.starts_with("./") && !APath.ends_with("/.") &&
         APath.find("//") == std::string_view::npos && APath.find("/./") == std::string_view::npos;
}

// APath in the form HeldFolderPath gives: itself where it is in that form
// already (no copy), else its form made in `normal`.
std::string_view InHeldForm(std::string_view APath, std::string& normal) {
  if (IsHeldFolderPath(APath)) return APath;
  normal = HeldFolderPath(APath);
  return normal;
}

// The key of a preparation: the named folder and the path asked for, made
// in one buffer (it is made for every target).
std::string PreparedKey(const std::string& ANamed, const std::string& APath) {
  std::string key;
  key.reserve(ANamed.size() + 1 + APath.size());
  std::string normal;
  key += InHeldForm(ANamed, normal);
  key += '\0';
  key += InHeldForm(APath, normal);
  return key;
}

// What the name `name` in the folder `at` ("" with `at` the descriptor of
// what is looked at, O_PATH will do) is itself, not followed, into `look`,
// its birth time too where the file system keeps one. False (errno set)
// when it cannot be looked at.
bool FillLook(int at, const char* name, TLinkRuleLook& look) {
  struct statx stx;
  const int flags = *name == 0 ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (::statx(at, name, flags, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return false;
  look.St = StatOf(stx);
  look.HasBirthTime = (stx.stx_mask & STATX_BTIME) != 0;
  look.BirthTime = look.HasBirthTime ? timespec{static_cast<time_t>(stx.stx_btime.tv_sec),
                                                 static_cast<long>(stx.stx_btime.tv_nsec)}
                                      : timespec{};
  return true;
}

// What a look reached (fd), held on by a descriptor of its own where the
// caller asked and its numbers do not last (TLinkRuleLook::Held); none
// where none is left, which the caller's later look then meets as without
// a hold.
void HoldLooked(int fd, TLinkRuleLook& look) {
  if (NumbersLast(fd)) return;
  TKeptFile held(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!held.Ok()) return;
  try {
    look.Held = std::make_shared<const TKeptFile>(std::move(held));
  } catch (...) {
    // no memory: not held
  }
}

// The last step of a look: the entry's name in the folder the walk
// reached, a link there followed under the rule when asked; what it reached
// held where asked.
bool LookAtEntry(TLinkWalk& walk, TEntry& entry, bool followLast, TLinkRuleLook& look, bool hold = false) {
  if (!LookAt(entry, true)) return false;
  if (followLast && S_ISLNK(entry.St.st_mode)) {
    if (!walk.FollowToEntry(entry, true)) return false;
    look.FollowedLink = true;
  }
  if (!FillLook(entry.Fd.Get(), "", look)) return false;
  if (hold) HoldLooked(entry.Fd.Get(), look);
  return true;
}

// A look's outcome from its walk: errno and a refused link where it failed.
TLinkRuleLook& FinishedLook(bool found, const TSafeWriteReport& report, TLinkRuleLook& look) {
  if (found) {
    look.Error = 0;
  } else {
    look.Error = errno != 0 ? errno : EIO;
    look.RefusedLink = report.RefusedLink();
  }
  return look;
}

// The look of LookUnderLinkRule in one call where no link is on the way, as
// a rule none is: the name opened (O_PATH) by a resolution that follows no
// link at all. True when that settles it: something found (a link at the
// name only when it is not to be followed), or an error met before any
// link. False when a link is on the way, or without openat2: the walk then
// decides. Only the name's own look is taken, never one behind a link.
bool LookWithoutLinks(const std::string& APath, bool AFollowLast, TLinkRuleLook& ALook, bool AHold) {
  if (APath.empty() || APath.back() == '/') return false;
  const TFd fd(OpenWithoutLinks(AT_FDCWD, APath, O_PATH | O_NOFOLLOW));
  if (!fd.Ok()) {
    // ELOOP: a link on the way; the others: no openat2 here, or a
    // resolution it gave up on. EXDEV and EAGAIN come only with other
    // resolve flags, but cost nothing to leave to the walk.
    if (errno == ELOOP || errno == ENOSYS || errno == EPERM || errno == EXDEV || errno == EAGAIN || errno == E2BIG)
      return false;
    ALook.Error = errno;
    return true;
  }
  const bool looked = FillLook(fd.Get(), "", ALook);
  if (looked && AFollowLast && S_ISLNK(ALook.St.st_mode)) return false;
  if (looked && AHold) HoldLooked(fd.Get(), ALook);
  ALook.Error = looked ? 0 : errno;
  return true;
}

// The name `name` in the folder `fd` (O_PATH will do), as a removal notes
// it (TRemovedName). Unknown where the folder gives no proof or cannot be
// looked at.
TRemovedName RemovedNameIn(int fd, const std::string& name) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  TRemovedName removed{TFileIdentity::Of(st), TFileProof::Of(fd), {}};
  if (removed.Known()) removed.Name = name;
  return removed;
}

// The link `name` in the folder `folder`, whose chain the walk could not
// follow to a file (FollowToEntry failed, errno its reason; `end` where it
// stopped): it leads nowhere. Where its chain ends at nothing at a name the
// caller removed of the file (`own`; the folder holding that name reached),
// the caller's own removal is why, and it goes as the link it is. Otherwise
// it stays: ESTALE where nothing (or no folder) is on its way, as it no
// longer leads to the file; any other failure keeps its reason.
bool RemoveLinkLeadingNowhere(TLinkWalk& walk, const TEntry& end, int folder, const std::string& name,
                              TOwnRemovals* own) {
  const int error = errno;
  if (walk.Refused() || (error != ENOENT && error != ENOTDIR)) {
    errno = error;
    return false;
  }
  if (own && !own->Removed.empty() && error == ENOENT && walk.Report().StoppedAt.empty()) {
    const TRemovedName there = RemovedNameIn(end.Folder.Fd.Get(), end.Name);
    if (std::any_of(own->Removed.begin(), own->Removed.end(),
                    [&](const TRemovedName& ARemoved) { return ARemoved.Is(there); })) {
      if (::unlinkat(folder, name.c_str(), 0) != 0) return false;
      own->LinkRemoved = true;
      return true;
    }
  }
  errno = ESTALE;
  return false;
}

// Removes every name in the folder `fd` (a descriptor for reading) that is
// no folder, up to the first folder met, whose name `sub` receives ("" when
// there is none). False (errno set) at a name that cannot be removed.
bool RemoveFilesIn(int fd, std::string& sub) {
  sub.clear();
  return ReadEntries(fd, [&](const char* n, unsigned char type) {
    if (type != DT_DIR) {
      const int removed = RemoveUnlessFolder(fd, n);
      if (removed > 0 || (removed < 0 && errno == ENOENT)) return true;  // gone meanwhile, too
      if (removed < 0) throw TReadStop{};
    }
    sub = n;
    return false;
  });
}

// Removes all that lies below the folder `top` (a descriptor for reading),
// one folder at a time from a stack of descriptors, so that a deep tree
// costs no recursion. No link is followed: a folder is entered by a name
// opened with O_NOFOLLOW. False (errno set) at the first name that cannot
// be removed.
bool EmptyFolder(int top) {
  struct TLevel {
    TFd Fd;
    std::string Name;  // in the folder below it on the stack
  };
  std::vector<TLevel> stack;
  stack.push_back({TFd(::fcntl(top, F_DUPFD_CLOEXEC, 0)), {}});
  if (!stack.back().Fd.Ok()) return false;
  while (!stack.empty()) {
    std::string sub;
    if (!RemoveFilesIn(stack.back().Fd.Get(), sub)) return false;
    if (!sub.empty()) {
      TFd opened(::openat(stack.back().Fd.Get(), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!opened.Ok()) return false;
      stack.push_back({std::move(opened), std::move(sub)});
      continue;
    }
    // Empty now: removed from its parent; the top one is the caller's.
    const std::string name = std::move(stack.back().Name);
    stack.pop_back();
    if (!stack.empty() && ::unlinkat(stack.back().Fd.Get(), name.c_str(), AT_REMOVEDIR) != 0) return false;
  }
  return true;
}

}  // namespace

std::string HeldFolderPath(std::string_view APath) {
  std::string path;
  path.reserve(APath.size());
  if (!APath.empty() && APath.front() == '/') path = "/";
  for (size_t at = 0; at < APath.size();) {
    const size_t slash = std::min(APath.find('/', at), APath.size());
    const std::string_view name = APath.substr(at, slash - at);
    at = slash + 1;
    if (name.empty() || name == ".") continue;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
  }
  return path;
}

struct THeldFolder::TUse::TProofCell {
  explicit TProofCell(const TFileProof& AProof) : Proof(AProof) {}
  std::mutex Lock;
  TFileProof Proof;
};

THeldFolder::TUse::TBox::~TBox() {
  // The folder as it stands now: an overlay's copy-up since the proof was
  // taken gave it the birth time of its copy.
  if (const auto cell = Cell.lock()) {
    try {
      TFileProof now = TFileProof::Of(Fd);
      if (now.Known()) {
        std::lock_guard guard(cell->Lock);
        cell->Proof = std::move(now);
      }
    } catch (...) {
      // no memory: the proof taken before stays
    }
  }
  ::close(Fd);
}

std::shared_ptr<THeldFolder::TUse::TProofCell> THeldFolder::RetakenCell(const TFileProof& AProof) {
  if (AProof.Lasting()) return nullptr;
  try {
    return std::make_shared<TUse::TProofCell>(AProof);
  } catch (...) {
    return nullptr;  // the proof taken when it was held stays
  }
}

THeldFolder::THeldFolder(const std::string& APath, int AFd, const TFileIdentity& AIdentity, bool ABelowNamed,
                         bool AKeep, int AGaveUp, int32_t ABitsNotKept, int64_t AOwnerNotKept)
    : Path(HeldFolderPath(APath)),
      Identity(AIdentity),
      BelowNamed(ABelowNamed),
      GaveUp(AGaveUp),
      BitsNotKept(ABitsNotKept),
      OwnerNotKept(AOwnerNotKept),
      proof_(TFileProof::Of(AFd)),
      // A proof is taken only where numbers last: its file system is asked
      // again only where none was.
      numbersLast_(AFd < 0 || proof_.Known() || ::NumbersLast(AFd)),
      // Without a descriptor it never has one: nothing is retaken.
      retaken_(AFd >= 0 ? RetakenCell(proof_) : nullptr) {
  SetDescriptor(AKeep ? AFd : -1, AIdentity);
}

THeldFolder::~THeldFolder() { delete names_.load(); }

THeldFolder::TNames& THeldFolder::Names() const {
  TNames* names = names_.load();
  if (names) return *names;
  auto made = std::make_unique<TNames>();  // bad_alloc: as with any name kept
  if (names_.compare_exchange_strong(names, made.get())) return *made.release();
  return *names;  // made by another thread meanwhile
}

TFileProof THeldFolder::Proof() const {
  if (!retaken_) return proof_;
  std::lock_guard guard(retaken_->Lock);
  return retaken_->Proof;
}

THeldFolder::TUse THeldFolder::Use() const {
  TUse use;
  use.box_ = fd_.load();
  if (!use.box_) use.box_ = kept_.load().lock();
  return use;
}

bool THeldFolder::KeptCaseAnswer(const std::string& AName, int& AAnswer) const {
  TNames* names = names_.load();
  if (!names) return false;
  std::lock_guard guard(names->Lock);
  const auto it = names->CaseAnswers.find(AName);
  if (it == names->CaseAnswers.end()) return false;
  AAnswer = it->second;
  return true;
}

void THeldFolder::KeepCaseAnswer(const std::string& AName, int AAnswer) const {
  try {
    TNames& names = Names();
    std::lock_guard guard(names.Lock);
    names.CaseAnswers.insert_or_assign(AName, AAnswer);
  } catch (...) {
    // no memory: asked again next time
  }
}

struct THeldFolder::TListing {
  timespec Modified{}, Changed{};  // the folder's, as the run last accounted for them
  std::unordered_set<std::string> Names;
  std::unordered_multiset<std::string> Folded;  // each name folded, as CaseMapping.h folds
  bool Fresh = true;     // read, and no change of the run's since
  bool ToldOne = false;  // a reading of it listed one name of a pair alone
  // Whether it lists a name that differs from AName only in case.
  bool Variant(const std::string& AName) const {
    if (Names.count(AName) != 0) return false;
    const std::vector<std::string> keys = CaseFoldedKeys(AName);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& AKey) { return Folded.count(AKey) != 0; });
  }
  void Add(const std::string& AName) {
    if (Names.insert(AName).second)
      for (std::string& key : CaseFoldedKeys(AName)) Folded.insert(std::move(key));
  }
  void Remove(const std::string& AName) {
    if (Names.erase(AName) != 0)
      for (const std::string& key : CaseFoldedKeys(AName))
        if (const auto it = Folded.find(key); it != Folded.end()) Folded.erase(it);
  }
  bool Both(const std::string& AOne, const std::string& AOther) const {
    return Names.count(AOne) != 0 && Names.count(AOther) != 0;
  }
};

namespace {

bool SameTimes(const struct stat& AStat, const timespec& AModified, const timespec& AChanged) {
  return AStat.st_mtim.tv_sec == AModified.tv_sec && AStat.st_mtim.tv_nsec == AModified.tv_nsec &&
         AStat.st_ctim.tv_sec == AChanged.tv_sec && AStat.st_ctim.tv_nsec == AChanged.tv_nsec;
}

}  // namespace

int safefile_detail::BothListed(const THeldFolder* AHeld, int AFd, const std::string& AOne,
                                const std::string& AOther) {
  try {
    // Looked at under the lock: a change of the run's meanwhile is noted
    // before, or after what this reads.
    THeldFolder::TNames* names = AHeld ? &AHeld->Names() : nullptr;
    std::unique_lock<std::mutex> guard;
    if (names) guard = std::unique_lock(names->Lock);
    // The folder as held, by the descriptor the run keeps where it does.
    const THeldFolder::TUse use = AHeld ? AHeld->Use() : THeldFolder::TUse();
    // Two names one reading of the held folder listed apart stay two files
    // while both lead to one: a folder does not come to fold case while it
    // holds names that differ only in case (and where one of them is gone,
    // the other leads to no file of the other's). Only a reading lists
    // both: a name the run made beside another case of it is not known.
    if (use && use.Fd() == AFd && names->Listing && names->Listing->Both(AOne, AOther)) return 1;
    struct stat st;
    if (::fstat(AFd, &st) != 0) return -1;
    // All its names where they are kept, else the two asked for.
    const auto read = [&](THeldFolder::TListing& AInto, bool AAll) {
      const TFd listed(::openat(AFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      return listed.Ok() && ReadEntries(listed.Get(), [&](const char* AName, unsigned char) {
               if (AAll || AName == AOne || AName == AOther) AInto.Add(AName);
               return true;
             });
    };
    if (!AHeld || !(use ? use.Identity() : AHeld->Identity).Is(TFileIdentity::Of(st))) {
      THeldFolder::TListing now;
      return read(now, false) ? now.Both(AOne, AOther) : -1;
    }
    std::shared_ptr<THeldFolder::TListing>& kept = names->Listing;
    // One name alone only while no change of the run's is under way that
    // the listing does not hold yet.
    if (kept && SameTimes(st, kept->Modified, kept->Changed) &&
        (kept->Both(AOne, AOther) || (names->Untimed == 0 && (kept->Fresh || kept->ToldOne))))
      return kept->Both(AOne, AOther);
    kept.reset();
    auto listing = std::make_shared<THeldFolder::TListing>();
    listing->Modified = st.st_mtim;
    listing->Changed = st.st_ctim;
    if (!read(*listing, true)) return -1;
    listing->ToldOne = !listing->Both(AOne, AOther);
    kept = std::move(listing);
    names->Listed.store(true);
    return !kept->ToldOne;
  } catch (...) {
    errno = ENOMEM;  // no memory for the names
    return -1;
  }
}

THeldFolder::TOwnChange::TOwnChange(const THeldFolder* AHeld, int AFd) : fd_(AFd) {
  TNames* names = AHeld ? AHeld->names_.load() : nullptr;
  if (!names || !names->Listed.load()) return;
  held_ = AHeld;
  lock_ = std::unique_lock(names->Lock);
  // The times matter only where the listing tells one name of a pair alone
  // since its reading: elsewhere that answer is read again anyway, and the
  // other changes of the run's in this folder need not wait for this one.
  timed_ = !names->Listing || names->Listing->ToldOne;
  if (timed_) return;
  ++names->Untimed;
  lock_.unlock();
}

THeldFolder::TOwnChange::~TOwnChange() {
  if (!held_) return;
  TNames& names = *held_->names_.load();
  if (!lock_.owns_lock()) lock_.lock();
  if (!timed_) --names.Untimed;
  std::shared_ptr<TListing>& kept = names.Listing;
  if (!kept) return;
  const int error = errno;
  struct stat st;
  const bool looked = !timed_ || ::fstat(fd_, &st) == 0;
  try {
    // One entry for both names, under either, or two: not known; nor the
    // times, where it came to tell one name alone while this was under way.
    if (!looked || (made_ && kept->Variant(*made_)) || (!timed_ && kept->ToldOne)) kept.reset();
    if (kept) {
      if (removed_) kept->Remove(*removed_);
      if (made_) kept->Add(*made_);
      if (timed_) {
        kept->Modified = st.st_mtim;
        kept->Changed = st.st_ctim;
      }
      kept->Fresh = false;
    }
  } catch (...) {
    kept.reset();  // no memory for the names
  }
  errno = error;
}

std::shared_ptr<const THeldFolder::TUse::TBox> THeldFolder::NewBox(int AFd, const TFileIdentity& AIdentity) const {
  const int own = AFd >= 0 ? ::fcntl(AFd, F_DUPFD_CLOEXEC, 0) : -1;
  if (own < 0) return nullptr;
  try {
    return std::make_shared<const TUse::TBox>(own, AIdentity, retaken_);
  } catch (...) {
    ::close(own);
    return nullptr;
  }
}

void THeldFolder::SetDescriptor(int AFd, const TFileIdentity& AIdentity) const {
  if (AFd < 0) {
    // Open on while a use keeps it, and found again by the next use.
    if (auto own = fd_.exchange(nullptr)) kept_.store(own);
    return;
  }
  auto box = kept_.load().lock();
  if (!box) box = NewBox(AFd, AIdentity);
  fd_.store(std::move(box));
}

void TFolderPins::Add(const THeldFolder& AHeld, int AFd, const TFileIdentity& AIdentity) {
  if (!run_ || AHeld.ProofLasts() || AHeld.ToldBy() == THeldFolder::TToldBy::Name) return;
  std::lock_guard guard(lock_);
  // A target's way holds a few folders, most met more than once.
  const THeldFolder::TUse use = AHeld.Use();
  std::shared_ptr<const void> keeper = use.Keeper();
  if (keeper)
    for (const auto& m : marks_)
      if (m.Kept == keeper) return;
  // Where numbers do not last, a folder pinned below this one tells it.
  const bool tells = !AHeld.NumbersLast();
  size_t onWay = 1;
  for (const auto& m : marks_) {
    if (tells && m.Tells && PathBelow(m.Path, AHeld.Path)) return;
    if (m.Mark && (!tells || !m.Tells || !PathBelow(AHeld.Path, m.Path))) ++onWay;
  }
  std::string path;
  try {
    marks_.reserve(marks_.size() + 1);
    path = AHeld.Path;
  } catch (...) {
    return;  // no memory: that folder is proved as any met again
  }
  const void* mark = keeper ? run_->Pin(AHeld, use.Fd(), use.Identity(), onWay)
                                  : run_->Pin(AHeld, AFd, AIdentity, onWay);
  if (!mark) {
    // Another folder is held at its name now (a heavier rule's): this one
    // stays open as it is.
    if (keeper) marks_.push_back({nullptr, std::move(keeper), std::move(path), false});
    return;
  }
  keeper = AHeld.Use().Keeper();
  const bool told = tells && keeper;
  marks_.push_back({mark, std::move(keeper), std::move(path), told});
  if (!told) return;
  // Those above it pinned before are told by it from now on.
  std::erase_if(marks_, [&](const TMarked& AMarked) {
    if (!AMarked.Tells || !PathBelow(AHeld.Path, AMarked.Path)) return false;
    run_->Unpin(AMarked.Mark);
    return true;
  });
}

TFolderPins::~TFolderPins() {
  if (run_)
    for (const auto& m : marks_)
      if (m.Mark) run_->Unpin(m.Mark);
}

TRunFolders::TSlot& TRunFolders::SlotOf(const std::string& APath) {
  const auto [it, made] = held_.try_emplace(APath);
  if (made) {
    it->second.Recent = recent_.end();
    fewestNames_.store(std::min(fewestNames_.load(std::memory_order_relaxed), NamesIn(APath)),
                       std::memory_order_relaxed);
  }
  return it->second;
}

const TRunFolders::TSlot* TRunFolders::FindSlot(std::string_view APath) const {
  const auto it = held_.find(APath);
  return it == held_.end() ? nullptr : &it->second;
}

void TRunFolders::Used(const TSlot& ASlot) const {
  if (ASlot.Recent != recent_.end() && ASlot.Recent != recent_.begin())
    recent_.splice(recent_.begin(), recent_, ASlot.Recent);
}

bool TRunFolders::Keep(TSlot& ASlot, int AFd, const TFileIdentity& AIdentity) {
  // Let go, it stays open while a look uses it, until that is done.
  ASlot.Folder->SetDescriptor(AFd, AIdentity);
  const bool kept = ASlot.Folder->HoldsDescriptor();
  if (kept == (ASlot.Recent != recent_.end())) return kept;
  if (kept) {
    ASlot.Recent = recent_.insert(recent_.begin(), &ASlot);
  } else {
    recent_.erase(ASlot.Recent);
    ASlot.Recent = recent_.end();
  }
  if (ASlot.ByDescriptor)
    ForEachAbove(ASlot.Folder->Path, [&](std::string_view AAbove) {
      if (const auto it = held_.find(AAbove); it != held_.end()) it->second.TellersBelow += kept ? 1 : -1;
      return false;
    });
  return kept;
}

size_t TRunFolders::Share() {
  // A quarter of the process's limit at most (and at least 1), read once:
  // the groups of a run keep their pending files open within half of it.
  if (maxDescriptors_ == 0) maxDescriptors_ = OpenFileShare(1, 4);
  return maxDescriptors_;
}

bool TRunFolders::MakeRoom(std::string_view APath, size_t AMost) {
  // On the way to APath or below it: the run's files come folder by folder,
  // and a walk holds the folders of a way from the top, so that the files
  // of those below may still come; only a folder off that line is done.
  const auto onLine = [&](std::string_view AHeld) {
    return AHeld == APath || PathBelow(APath, AHeld) || PathBelow(AHeld, APath);
  };
  // Whether ASlot's descriptor alone tells a folder of its kind on that
  // line: its own folder, or one above it whose descriptor was let go.
  const auto tellsAlone = [&](const TSlot& ASlot) {
    if (!ASlot.ByDescriptor) return false;
    if (ASlot.TellersBelow == 0 && onLine(ASlot.Folder->Path)) return true;
    return ForEachAbove(ASlot.Folder->Path, [&](std::string_view AAbove) {
      const TSlot* above = onLine(AAbove) ? FindSlot(AAbove) : nullptr;
      return above && above->ByDescriptor && above->Recent == recent_.end() && above->TellersBelow == 1;
    });
  };
  // Those passed over go to the front as they are met: each is passed once.
  for (size_t passed = 0; recent_.size() > AMost && passed < recent_.size();) {
    TSlot& oldest = *recent_.back();
    if (oldest.Pins > 0 || tellsAlone(oldest)) {
      recent_.splice(recent_.begin(), recent_, std::prev(recent_.end()));
      ++passed;
    } else {
      Keep(oldest, -1);
    }
  }
  return recent_.size() <= AMost;
}

const void* TRunFolders::Pin(const THeldFolder& AHeld, int AFd, const TFileIdentity& AIdentity, size_t AOnWay) {
  std::lock_guard guard(lock_);
  const auto it = held_.find(std::string_view(AHeld.Path));
  if (it == held_.end() || it->second.Folder.get() != &AHeld) return nullptr;
  TSlot& slot = it->second;
  if (slot.Recent == recent_.end()) {
    // It gets a descriptor again, counted with the others; past the share
    // only where none of those may go (see PinsLeaveRoom).
    if (AFd < 0) return nullptr;
    MakeRoom(AHeld.Path, Share() - 1);
    if (!Keep(slot, AFd, AIdentity)) return nullptr;
  }
  if (slot.Pins++ == 0) ++pinned_;
  longestWay_ = std::max(longestWay_, AOnWay);
  Used(slot);
  return &slot;
}

void TRunFolders::Unpin(const void* AMark) {
  std::lock_guard guard(lock_);
  auto& slot = *static_cast<TSlot*>(const_cast<void*>(AMark));
  if (--slot.Pins == 0) --pinned_;
  MakeRoom(slot.Folder->Path, Share());
}

bool TRunFolders::PinsLeaveRoom() const {
  std::lock_guard guard(lock_);
  return maxDescriptors_ == 0 || pinned_ + longestWay_ <= maxDescriptors_;
}

bool TRunFolders::AnyPinned() const {
  std::lock_guard guard(lock_);
  return pinned_ > 0;
}

THeldFolder::TMatch TRunFolders::Match(const TRunFolders* ARun, const THeldFolder& AHeld, int AFd,
                                       const TFileIdentity& AIdentity, std::string* AMoved) {
  using TMatch = THeldFolder::TMatch;
  // A descriptor of it open now, so since AFd was opened: no other folder
  // had its number, and it kept its own.
  if (const THeldFolder::TUse use = AHeld.Use())
    return use.Identity().Is(AIdentity) ? TMatch::Same : TMatch::Another;
  // Where numbers do not last, another number on its file system tells
  // nothing.
  const TFileIdentity& identity = AHeld.Identity;
  if (!identity.Is(AIdentity) && (AHeld.numbersLast_ || !AIdentity.Known || AIdentity.Device != identity.Device))
    return TMatch::Another;
  if (const TFileProof proof = AHeld.Proof(); proof.Known())
    return proof.Is(TFileProof::Of(AFd)) ? TMatch::Same : TMatch::Another;
  const TMatch match = TMatch::CannotBeTold;
  if (!ARun) return match;
  std::lock_guard guard(ARun->lock_);
  const TSlot* slot = ARun->anyByDescriptor_ ? ARun->FindSlot(AHeld.Path) : nullptr;
  if (!slot || slot->Folder.get() != &AHeld) return match;
  THeldFolder::TMatch told = match;
  std::string up;
  // The folders used last first: as a rule one below it is among them.
  for (const TSlot* below : ARun->recent_) {
    if (!PathBelow(below->Folder->Path, AHeld.Path)) continue;
    const THeldFolder::TUse use = below->Folder->Use();
    if (!use) continue;
    // Up from it through the folders it lies in now, as the kernel keeps
    // them: no name is looked up. One no longer in the folder held above
    // it was moved away, and tells nothing of those above.
    up.clear();
    std::string_view at = below->Folder->Path;
    ForEachAbove(at, [&](std::string_view AAbove) {
      up += up.empty() ? ".." : "/..";
      struct stat st;
      if (::fstatat(use.Fd(), up.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
      const TFileIdentity above = TFileIdentity::Of(st);
      const TSlot* held = ARun->FindSlot(AAbove);
      if (held && held->Folder && !above.Is(held->Folder->Identity)) {
        if (AMoved && AMoved->empty()) *AMoved = at;
        return true;
      }
      at = AAbove;
      if (held != slot) return false;
      // Nor does its number alone: a folder made at its name since may have
      // got it, but not the handle the one held showed.
      told = !above.Is(AIdentity) ? THeldFolder::TMatch::Another
             : slot->Handle.Is(TFileProof::HandleAt(use.Fd(), up.c_str())) ? THeldFolder::TMatch::Same
                                                                             : match;
      return true;
    });
    if (told != match) return told;
  }
  return match;
}

std::shared_ptr<const THeldFolder> TRunFolders::Find(std::string_view APath) const {
  std::string normal;
  const std::string_view path = InHeldForm(APath, normal);
  std::lock_guard guard(lock_);
  const TSlot* slot = FindSlot(path);
  if (!slot) return nullptr;
  Used(*slot);
  return slot->Folder;
}

std::shared_ptr<const THeldFolder> TRunFolders::FindCaseVariant(std::string_view APath) const {
  {
    std::lock_guard guard(lock_);
    if (caseKeys_.empty()) return nullptr;
  }
  const std::string path = HeldFolderPath(APath);
  const std::string keys[] = {FoldCaseOneForOne(path), FoldCaseFully(path)};
  std::lock_guard guard(lock_);
  for (const std::string& key : keys)
    if (const auto it = caseKeys_.find(key);
        it != caseKeys_.end() && ParentPath(it->second->Folder->Path) == ParentPath(path))
      return it->second->Folder;
  return nullptr;
}

bool TRunFolders::HoldsAbove(const std::string& APath) const {
  std::string normal;
  const std::string_view path = InHeldForm(APath, normal);
  // As a rule the run holds nothing above the folder the user named: told
  // without the lock, which every look of the run takes otherwise.
  if (NamesIn(path) <= fewestNames_.load(std::memory_order_relaxed)) return false;
  std::lock_guard guard(lock_);
  return ForEachAbove(path, [&](std::string_view AAbove) { return !AAbove.empty() && FindSlot(AAbove); });
}

std::shared_ptr<const THeldFolder> TRunFolders::Hold(const std::string& APath, int AFd, const TFileIdentity& AIdentity,
                                                     bool ABelowNamed, THeldFolder::TToldBy AToldBy) {
  const std::string path = HeldFolderPath(APath);
  const bool byDescriptor = AToldBy == THeldFolder::TToldBy::Descriptor;
  // Only the very folder held counts as reached again: one that got its
  // number since is another (the caller refuses it). Told without the lock,
  // which Match takes, and again where another walk held one there meanwhile.
  std::shared_ptr<const THeldFolder> held = Find(path);
  const auto isSame = [&] { return held && Match(this, *held, AFd, AIdentity) == THeldFolder::TMatch::Same; };
  bool same = isSame();
  std::unique_lock guard(lock_);
  TSlot& slot = SlotOf(path);
  while (slot.Folder != held) {
    held = slot.Folder;
    guard.unlock();
    same = isSame();
    guard.lock();
  }
  // As it is found now (by the walk that holds it).
  const auto noteFound = [&] {
    slot.Folder->toldBy_.store(AToldBy, std::memory_order_relaxed);
    return slot.Folder;
  };
  if (slot.Folder && (!same || slot.Folder->BelowNamed || !ABelowNamed)) {
    // It is used now, and gets a descriptor again where it lost its own.
    if (same && slot.Recent == recent_.end() && (MakeRoom(path, Share() - 1) || byDescriptor)) {
      slot.ByDescriptor = slot.ByDescriptor || byDescriptor;
      anyByDescriptor_ = anyByDescriptor_ || byDescriptor;
      Keep(slot, AFd, AIdentity);
    }
    Used(slot);
    return same ? noteFound() : slot.Folder;
  }
  // New, or held under a lighter rule than this walk's: that one's
  // descriptor goes with it.
  if (slot.Recent != recent_.end()) Keep(slot, -1);
  const bool room = MakeRoom(path, Share() - 1);
  slot.ByDescriptor = byDescriptor;
  slot.Handle = byDescriptor ? TFileProof::HandleAt(AFd, "") : TFileProof{};
  anyByDescriptor_ = anyByDescriptor_ || byDescriptor;
  slot.Folder = std::make_shared<const THeldFolder>(path, AFd, AIdentity, ABelowNamed, false);
  if (!slot.Folder->NumbersLast())
    for (const std::string& key : {FoldCaseOneForOne(path), FoldCaseFully(path)}) caseKeys_.try_emplace(key, &slot);
  // One told by its descriptor alone keeps it, past the share where no
  // other may go: let go, the folder found at its name later could only
  // fail. From then on it tells the folders above it (Match), which may go
  // then. Where no descriptor is left for it, one goes first.
  if ((room || byDescriptor) && !Keep(slot, AFd, AIdentity) && byDescriptor && !recent_.empty() &&
      MakeRoom(path, recent_.size() - 1))
    Keep(slot, AFd, AIdentity);
  if (byDescriptor) MakeRoom(path, Share());
  return noteFound();
}

mode_t TRunFolders::Umask() const {
  std::lock_guard guard(lock_);
  if (umask_ < 0) umask_ = static_cast<int>(ProcessUmask());
  return static_cast<mode_t>(umask_);
}

void TRunFolders::RefuseName(const std::string& APath, int AGaveUp, int32_t ABitsNotKept, int64_t AOwnerNotKept) {
  const std::string path = HeldFolderPath(APath);
  std::lock_guard guard(lock_);
  TSlot& slot = SlotOf(path);
  if (!slot.Folder)
    slot.Folder =
        std::make_shared<const THeldFolder>(path, -1, TFileIdentity{}, true, false, AGaveUp, ABitsNotKept,
                                            AOwnerNotKept);
}

bool TRunFolders::FindFolderBits(dev_t ADev, TFolderBits& ABits) const {
  std::lock_guard guard(lock_);
  const auto it = folderBits_.find(ADev);
  if (it == folderBits_.end()) return false;
  ABits = it->second;
  return true;
}

void TRunFolders::NoteFolderBits(dev_t ADev, const TFolderBits& ABits) const {
  std::lock_guard guard(lock_);
  folderBits_.emplace(ADev, ABits);
}

bool TRunFolders::FindFileOwner(dev_t ADev, uid_t& AOwner) const {
  std::lock_guard guard(lock_);
  if (const auto it = fileOwners_.find(ADev); it != fileOwners_.end()) {
    AOwner = it->second;
    return true;
  }
  // The look at a folder made to ask about bits told the owner too.
  const auto it = folderBits_.find(ADev);
  if (it == folderBits_.end()) return false;
  AOwner = it->second.OwnerKept ? euid_ : it->second.Owner;
  return true;
}

void TRunFolders::NoteFileOwner(dev_t ADev, uid_t AOwner) const {
  std::lock_guard guard(lock_);
  fileOwners_.emplace(ADev, AOwner);
}

void TRunFolders::NotePrepared(const std::string& ANamed, const std::string& APath, const TSafeWriteFolder& AFolder) {
  if (!AFolder.Prepared) return;
  std::string key = PreparedKey(ANamed, APath);
  std::lock_guard guard(lock_);
  prepared_[std::move(key)] = {AFolder.Prepared, AFolder.NamedHeld};
}

bool TRunFolders::FindPrepared(const std::string& ANamed, const std::string& APath, TSafeWriteFolder& AFolder) const {
  const std::string key = PreparedKey(ANamed, APath);
  std::unique_lock guard(lock_);
  const auto it = prepared_.find(key);
  if (it == prepared_.end()) return false;
  // Both are used again, where they are the folders held there still:
  // their descriptors are let go last.
  for (const auto* held : {it->second.Folder.get(), it->second.Named.get()}) {
    const TSlot* slot = held ? FindSlot(held->Path) : nullptr;
    if (slot && slot->Folder.get() == held) Used(*slot);
  }
  // The target's way is kept open while it is in flight: the folders from
  // the named one down to the one prepared, those still open (pinned once
  // the lock is let go: a pin takes it).
  std::vector<std::shared_ptr<const THeldFolder>> way;
  if (AFolder.Pins) {
    const THeldFolder& prepared = *it->second.Folder;
    const std::string_view top = it->second.Named ? std::string_view(it->second.Named->Path) : std::string_view();
    try {
      way.push_back(it->second.Folder);
      for (std::string_view path = prepared.Path; path.size() > top.size() && path != "/";) {
        path = FolderOfFile(path);
        if (path.empty()) break;
        if (const TSlot* slot = FindSlot(path); slot && slot->Folder) way.push_back(slot->Folder);
      }
    } catch (...) {
      // no memory: the folders left out are proved as any met again
    }
  }
  AFolder.Prepared = it->second.Folder;
  AFolder.NamedHeld = it->second.Named;
  AFolder.PreparedAt.assign(key, key.find('\0') + 1);
  guard.unlock();
  for (const auto& held : way) AFolder.Pins->Add(*held);
  return true;
}

std::string safefile_detail::JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool safefile_detail::Refuse(TSafeWriteReport& report, TSafeWriteRefusal refusal, const std::string& path) {
  report.Refusal = refusal;
  report.Path = path;
  errno = EPERM;
  return false;
}

bool safefile_detail::NothingAt(TSafeWriteReport& report, const std::string& path, bool temporary) {
  report.Missing = path;
  report.AtTemporary = temporary;
  errno = ENOENT;
  return false;
}

bool safefile_detail::FailedForRemovedFolder(int folderFd, int error) {
  if (error != ENOENT && error != EPERM) return false;
  const int kept = errno;
  struct stat st;
  const bool removed = ::fstat(folderFd, &st) == 0 && st.st_nlink == 0;
  errno = kept;
  return removed;
}

bool safefile_detail::OthersFileRule(int folderFd, const std::string& dir, const std::string& name,
                                     const struct stat& st, const TCopySource& source, const TRunFolders* run,
                                     TSafeWriteRefusal& refusal, std::string& leftBehind) {
  refusal = TSafeWriteRefusal::None;
  if (!S_ISREG(st.st_mode) || st.st_uid == ::geteuid()) return true;
  // A copy gives no one else's file its source's text, in any folder:
  // whoever may write the folder could have left it there (the user's own
  // and the source owner's are no such trap).
  TSafeWriteRefusal others = TSafeWriteRefusal::None;
  struct stat folder;
  if (source.Known() && static_cast<int64_t>(st.st_uid) != source.Owner) {
    others = TSafeWriteRefusal::OthersFile;
  } else {
    if (::fstat(folderFd, &folder) != 0) return false;
    if (SharedStickyFolder(folder.st_mode) && st.st_uid != folder.st_uid)
      others = TSafeWriteRefusal::OthersFileInSharedFolder;
  }
  if (others == TSafeWriteRefusal::None) return true;
  uid_t given = ::geteuid();
  if (!run || !run->FindFileOwner(st.st_dev, given)) {
    if (OwnerOfFileMadeIn(folderFd, dir, name, given, leftBehind)) {
      if (run) run->NoteFileOwner(st.st_dev, given);
    } else {
      if (!leftBehind.empty()) return false;
      given = ::geteuid();  // not looked at: the rule as it stands
    }
  }
  if (given == ::geteuid() || given != st.st_uid) refusal = others;
  return true;
}

bool safefile_detail::PlanWrite(const std::string& path, TSafeWriteTarget& target, bool create, TEntry& entry,
                                bool& replaces, TSafeWriteReport& report) {
  replaces = false;
  TLinkWalk walk(report);
  walk.HoldFor(target.Folder.Run.get());
  walk.PinInto(target.Folder.Pins.get());
  if (!OpenEntryFolder(path, create, walk, entry, &target.Folder)) return false;
  if (!LookAt(entry)) return false;
  if (!target.SourceInPlace && target.InPlaceEntry.Known) {
    if (entry.Exists() && target.InPlaceEntry.Is(TFileIdentity::Of(entry.St))) {
      target.SourceInPlace = true;
    } else {
      target.SearchedFolder.clear();
      target.Expected = {};
    }
  }
  target.InPlaceEntry = {};
  // The source in place gone, or a dangling link: another program moved it
  // away, and nothing stands there (Missing) to be left as it is.
  const auto gone = [&] {
    report.Missing = path;
    return Refuse(report, TSafeWriteRefusal::Changed, path);
  };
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
  if (replaces && !target.SourceInPlace) {
    TSafeWriteRefusal others = TSafeWriteRefusal::None;
    if (!OthersFileRule(entry.Folder.Fd.Get(), entry.Folder.Path, entry.Name, entry.St, target.Source,
                        target.Folder.Run.get(), others, report.LeftBehind))
      return false;
    if (others != TSafeWriteRefusal::None) return Refuse(report, others, entry.Path());
  }
  if (target.Expected.Known()) {
    if (!replaces || !target.Expected.Identity.Is(TFileIdentity::Of(entry.St)))
      return Refuse(report, TSafeWriteRefusal::Changed, entry.Path());
    if (!target.Expected.Is(TFileVersion::Of(entry.St)))
      return Refuse(report, TSafeWriteRefusal::Modified, entry.Path());
  }
  if (!replaces) entry.Fd.Reset();  // a link replaced: nothing of it is kept
  return true;
}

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
    errno = ENOMEM;  // out of memory while building paths, as the other entries say
    return false;
  }
}

bool HoldsWrittenFileAt(const std::string& ATarget, const std::string& AReached, const TFileIdentity& AWritten,
                        const TFileIdentity& AFolder, const TSafeWriteFolder& AWay, TSafeWriteReport& AReport,
                        TFileVersion* AVersion, TFileVersion::TStep AStep) {
  if (const int error = gLandedLookFails.load(std::memory_order_acquire)) {
    errno = error;
    return false;
  }
  try {
    const std::string& reached = AReached.empty() ? ATarget : AReached;
    const std::string folder(FolderOfFile(reached));
    const std::string dir(FolderOfFile(ATarget));
    if (AWay.NamedHeld && AWay.Run && ToNamed(dir, AWay.Named) != TToNamed::Elsewhere) {
      // The way a write into it goes, and the name in the folder found there.
      TSafeWriteReport walked;
      TLinkWalk walk(walked);
      walk.HoldFor(AWay.Run.get());
      walk.PinInto(AWay.Pins.get());
      walk.BorrowHeld();
      TFolder at;
      if (!OpenFromNamed(dir, AWay, walk, at)) {
        // A walk that could not look gives its call's reason; one that found
        // nothing, or another folder or a link, on the way says the folder.
        if (walked.Refusal == TSafeWriteRefusal::None && errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
          return false;
        // One that cannot be told from another says so: nothing is known
        // of what stands there.
        if (walked.Refusal == TSafeWriteRefusal::FolderCannotBeTold)
          return Refuse(AReport, walked.Refusal, walked.Path);
        const bool named = walked.Refusal == TSafeWriteRefusal::AnotherFolderAtName ||
                           walked.Refusal == TSafeWriteRefusal::FolderNotAtName;
        return Refuse(AReport, TSafeWriteRefusal::FolderNotAtName, named ? walked.Path : folder);
      }
      if (!KnowIdentity(at)) return false;
      if (!at.Identity.Is(AFolder)) return Refuse(AReport, TSafeWriteRefusal::FolderNotAtName, folder);
      const std::string name = LastName(ATarget);
      TFileVersion now;
      struct stat st;
      if (AVersion ? FreshFileVersionAt(at.Fd.Get(), name.c_str(), now)
                   : ::fstatat(at.Fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (FoundWrittenFile(AVersion ? now.Identity : TFileIdentity::Of(st), AWritten, now, AVersion, AStep))
          return true;
        return Refuse(AReport, TSafeWriteRefusal::Displaced, reached);
      }
      return errno == ENOENT ? NothingAt(AReport, reached) : false;
    }
    // Each look that could not be made gives its call's reason (errno).
    TFileVersion now;
    const TFileIdentity landed = IdentityAtPath(ATarget, AVersion ? &now : nullptr);
    if (FoundWrittenFile(landed, AWritten, now, AVersion, AStep)) return true;
    if (!landed.Known && errno != ENOENT) return false;
    const TFileIdentity folderNow = IdentityAtPath(folder);
    if (!folderNow.Known && errno != ENOENT) return false;
    if (!folderNow.Is(AFolder)) return Refuse(AReport, TSafeWriteRefusal::FolderNotAtName, folder);
    return landed.Known ? Refuse(AReport, TSafeWriteRefusal::Displaced, reached) : NothingAt(AReport, reached);
  } catch (...) {
    errno = ENOMEM;  // out of memory while building paths
    return false;
  }
}

bool FailedForWantOfRoom(int AError) {
  return AError == EMFILE || AError == ENFILE || AError == ENOMEM || AError == ENOBUFS;
}

TRefusedLink TSafeWriteReport::RefusedLink() const {
  if (Refusal != TSafeWriteRefusal::LinkOwner && Refusal != TSafeWriteRefusal::LinkInSharedFolder) return {};
  return {Path, Refusal};
}

std::string RefusedLinkReason(const TRefusedLink& ALink) {
  if (ALink.Rule == TSafeWriteRefusal::LinkInSharedFolder)
    return ALink.Path +
           " is a symbolic link of another user than the folder's owner, in a shared folder with the sticky bit; the "
           "link was not followed";
  return ALink.Path +
         " is a symbolic link of another user than the owner of what it leads to; the link was not followed";
}

std::string PermissionBitsText(mode_t AMode) {
  std::string text(4, '0');
  for (int at = 3; at >= 0; --at, AMode >>= 3) text[static_cast<size_t>(at)] = static_cast<char>('0' + (AMode & 7));
  return text;
}

std::string NonRegularKind(mode_t AMode) {
  if (S_ISREG(AMode)) return {};
  if (S_ISDIR(AMode)) return "a folder";
  if (S_ISFIFO(AMode)) return "a FIFO";
  if (S_ISSOCK(AMode)) return "a socket";
  if (S_ISCHR(AMode) || S_ISBLK(AMode)) return "a device";
  if (S_ISLNK(AMode)) return "a symbolic link";
  return "a special file";
}

std::string NotARegularFileReason(mode_t AMode) {
  const std::string kind = NonRegularKind(AMode);
  return kind.empty() ? kind : "not a regular file but " + kind;
}

std::string NoRegularFileNowReason(mode_t AMode) {
  const std::string kind = NonRegularKind(AMode);
  return kind.empty() ? std::string("it is no regular file now") : "it is " + kind + " now";
}

TLinkRuleLook safefile_detail::LookByNames(const std::string& APath, bool AFollowLast, bool AHold) {
  TLinkRuleLook look;
  TSafeWriteReport report;
  const bool found = WithLinkWalk(&report, [&](TLinkWalk& walk) {
    if (APath.empty() || APath.find('\0') != std::string::npos) {
      errno = ENOENT;
      return false;
    }
    const std::string last = LastName(APath);
    if (last.empty() || last == "." || last == "..") {
      TFolder folder;
      return OpenFolder(APath, false, walk, folder) && FillLook(folder.Fd.Get(), "", look);
    }
    TEntry entry;
    return OpenEntryFolder(APath, false, walk, entry) && LookAtEntry(walk, entry, AFollowLast, look, AHold);
  });
  return FinishedLook(found, report, look);
}

TLinkRuleLook LookUnderLinkRule(const std::string& APath, bool AFollowLast, bool AHold) {
  TLinkRuleLook look;
  // The system looks at no path this long (PATH_MAX, with its NUL), but a
  // refused link on its way is the reason before that: the walk, one name
  // at a time, finds it.
  const bool tooLong = APath.size() >= PATH_MAX;
  if (!tooLong && APath.find('\0') == std::string::npos && LookWithoutLinks(APath, AFollowLast, look, AHold))
    return look;
  look = LookByNames(APath, AFollowLast, AHold);
  if (tooLong && look.RefusedLink.Empty()) {
    // Whatever the walk reached or met: what the system says of the path.
    look = {};
    look.Error = ENAMETOOLONG;
  }
  return look;
}

TLinkRuleLook LookUnderLinkRuleAnyLength(const std::string& APath, bool AFollowLast, bool AHold) {
  return APath.size() < PATH_MAX ? LookUnderLinkRule(APath, AFollowLast, AHold)
                                 : LookByNames(APath, AFollowLast, AHold);
}

TLinkRuleLook LookAtWriteTarget(const std::string& APath, const TSafeWriteFolder& AFolder, TSafeWriteReport* AReport,
                                bool AFollowLast, bool AHold) {
  TSafeWriteReport report;
  TLinkRuleLook look;
  if (!AFolder.Run || !AFolder.NamedHeld || ToNamed(FolderOfFile(APath), AFolder.Named) == TToNamed::Elsewhere) {
    look = LookUnderLinkRuleAnyLength(APath, AFollowLast, AHold);
    if (!look.RefusedLink.Empty()) Refuse(report, look.RefusedLink.Rule, look.RefusedLink.Path);
  } else {
    // The way its write goes (OpenEntryFolder), without making anything.
    // As a rule the name is no link: one look at it settles it.
    const bool found = WithLinkWalk(&report, [&](TLinkWalk& walk) {
      walk.HoldFor(AFolder.Run.get());
      walk.PinInto(AFolder.Pins.get());
      walk.BorrowHeld();
      TEntry entry;
      if (!OpenEntryFolder(APath, false, walk, entry, &AFolder)) return false;
      if (AHold) return LookAtEntry(walk, entry, AFollowLast, look, true);
      if (!FillLook(entry.Folder.Fd.Get(), entry.Name.c_str(), look)) return false;
      return !AFollowLast || !S_ISLNK(look.St.st_mode) || LookAtEntry(walk, entry, AFollowLast, look);
    });
    FinishedLook(found, report, look);
  }
  if (AReport) *AReport = std::move(report);
  return look;
}

TLinkRuleLook LookWhereWriteGoes(const std::string& APath, const TSafeWriteFolder& AFolder) {
  const THeldFolder* held = AFolder.Prepared.get();
  const size_t slash = APath.rfind('/');
  const THeldFolder::TUse use = held ? held->Use() : THeldFolder::TUse();
  if (use && held->GaveUp == 0 && slash != std::string::npos && APath.find('\0') == std::string::npos) {
    const std::string name = APath.substr(slash + 1);
    if (!name.empty() && name != "." && name != ".." &&
        HeldFolderPath(FolderOfFile(APath)) == (AFolder.PreparedAt.empty() ? held->Path : AFolder.PreparedAt)) {
      TLinkRuleLook look;
      const bool looked = FillLook(use.Fd(), name.c_str(), look);
      look.Error = looked ? 0 : errno;
      // A link there is followed as a write in place follows it.
      if (!looked || !S_ISLNK(look.St.st_mode)) return look;
    }
  }
  return LookAtWriteTarget(APath, AFolder);
}

bool NothingCanStandAt(const std::string& APath, const TLinkRuleLook& ALook) {
  if (ALook.Error == ENOENT || ALook.Error == ENOTDIR) return true;
  if (ALook.Error != ENAMETOOLONG) return false;
  for (size_t from = 0; from < APath.size();) {
    const size_t to = std::min(APath.find('/', from), APath.size());
    if (to - from > NAME_MAX) return true;
    from = to + 1;
  }
  if (APath.size() < PATH_MAX) return false;  // a link's target, or a file system's own limit
  const size_t slash = APath.rfind('/', PATH_MAX - 1);
  if (slash == std::string::npos || slash == 0) return false;
  const TLinkRuleLook folder = LookUnderLinkRule(APath.substr(0, slash));
  return folder.Error == ENOENT || folder.Error == ENOTDIR || (folder.Found() && !S_ISDIR(folder.St.st_mode));
}

TLinkRuleLook LookUnderLinkRuleAt(int AFolderFd, const std::string& AFolderPath, const std::string& AName,
                                  bool AFollowLast) {
  TLinkRuleLook look;
  TSafeWriteReport report;
  const bool found = WithLinkWalk(&report, [&](TLinkWalk& walk) {
    // Names below the folder only: none empty at the ends, none "." or "..".
    bool below = AFolderFd >= 0 && AName.find('\0') == std::string::npos;
    for (size_t at = 0; below && at <= AName.size();) {
      const size_t slash = std::min(AName.find('/', at), AName.size());
      const std::string_view name = std::string_view(AName).substr(at, slash - at);
      below = !name.empty() && name != "." && name != "..";
      at = slash + 1;
    }
    if (!below) {
      errno = AFolderFd < 0 ? EBADF : ENOENT;
      return false;
    }
    TEntry entry;
    entry.Folder.Fd.Reset(::fcntl(AFolderFd, F_DUPFD_CLOEXEC, 0));
    if (!entry.Folder.Fd.Ok()) return false;
    entry.Folder.Path = AFolderPath;  // JoinPath adds no "/" after one
    const size_t slash = AName.rfind('/');
    entry.Name = slash == std::string::npos ? AName : AName.substr(slash + 1);
    if (slash != std::string::npos && !walk.Walk(entry.Folder, std::string_view(AName).substr(0, slash), false))
      return false;
    return LookAtEntry(walk, entry, AFollowLast, look);
  });
  return FinishedLook(found, report, look);
}

TReadOnlyFile::TOpen OpenSourceUnderLinkRule(const std::string& APath, TReadOnlyFile& AFile,
                                             TSafeWriteReport& AReport, mode_t* AKind) {
  using TOpen = TReadOnlyFile::TOpen;
  AFile.Close();
  AReport = {};
  mode_t kind = 0;
  int error = 0;
  // The walk's descriptors are closed when this returns, before errno is
  // set for the caller.
  const auto open = [&]() -> TOpen {
    // A few tries: another program may put a link at the name between the
    // walk's look and the open, which then finds it there: the next look
    // takes it as the link it is. Anything else the open finds is its
    // outcome, and a walk that gives up says what its last failing call said.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) BetweenLooks(APath);
      kind = 0;
      TLinkWalk walk(AReport);
      TEntry entry;
      const auto failed = [&] {
        error = errno;
        return AReport.Refusal != TSafeWriteRefusal::None ? TOpen::Denied : ReadOnlyFileOpenOutcome(error);
      };
      if (!OpenEntryFolder(APath, false, walk, entry)) return failed();
      // As a rule the name is a file: one look at it, and the open below.
      if (::fstatat(entry.Folder.Fd.Get(), entry.Name.c_str(), &entry.St, AT_SYMLINK_NOFOLLOW) != 0)
        return failed();
      TFileIdentity named;  // the name's own, where it is a link
      if (S_ISLNK(entry.St.st_mode)) {
        // The link held, so that the one followed is the one named; what the
        // name is by this look, if no link any more, is what is opened.
        if (!LookAt(entry)) return failed();
        if (!entry.Exists()) {
          errno = ENOENT;
          return failed();
        }
        if (S_ISLNK(entry.St.st_mode)) {
          named = TFileIdentity::Of(entry.St);
          if (!walk.FollowToEntry(entry)) return failed();
        }
      }
      kind = entry.St.st_mode & S_IFMT;
      // Looked at before it is opened: a device is never opened at all.
      if (!S_ISREG(entry.St.st_mode)) {
        error = S_ISDIR(entry.St.st_mode) ? EISDIR : 0;
        return TOpen::NotRegular;
      }
      const TOpen opened = AFile.OpenReached(entry.Folder.Fd.Get(), entry.Name, APath, named, kind);
      error = opened == TOpen::Ok ? 0 : errno;
      if (opened == TOpen::Missing) kind = 0;  // gone at the open
      if (opened != TOpen::NotRegular || error != ELOOP) return opened;
      kind = 0;
    }
    return TOpen::NotRegular;  // a link at the name at each open: ELOOP
  };
  TOpen opened = TOpen::IOError;
  try {
    opened = open();
  } catch (...) {
    AFile.Close();
    kind = 0;
    error = ENOMEM;  // out of memory while building paths
  }
  if (AKind) *AKind = kind;
  if (opened != TOpen::Ok && error != 0) errno = error;
  return opened;
}

int ListedApartOnWay(const std::string& APath, const std::string& AOther, const TSafeWriteFolder& AWay,
                     TSafeWriteReport& AReport) {
  // Folded alike only by a character that stands for "/": apart.
  if (std::count(APath.begin(), APath.end(), '/') != std::count(AOther.begin(), AOther.end(), '/')) return 1;
  const THeldFolder* held = AWay.Prepared.get();
  for (size_t at = 0, other = 0; at <= APath.size();) {
    const size_t end = std::min(APath.find('/', at), APath.size());
    const size_t otherEnd = std::min(AOther.find('/', other), AOther.size());
    const std::string one = APath.substr(at, end - at), two = AOther.substr(other, otherEnd - other);
    // The folder holding the name, by the path both share up to it.
    const std::string folder = at == 0 ? "." : at == 1 ? "/" : APath.substr(0, at - 1);
    AReport.StoppedAt = APath.substr(0, end);
    AReport.CaseOf = AOther;
    at = end + 1;
    other = otherEnd + 1;
    if (one == two) continue;
    const bool prepared = held && HeldFolderPath(folder) == (AWay.PreparedAt.empty() ? held->Path : AWay.PreparedAt);
    const THeldFolder::TUse use = prepared ? held->Use() : THeldFolder::TUse();
    const TFd opened(use ? -1 : OpenFolderUnderLinkRule(folder, AReport, &AWay));
    const auto found = opened.Ok() && AWay.Run ? AWay.Run->Find(folder) : nullptr;
    const int both = use ? BothListed(held, use.Fd(), one, two)
                         : opened.Ok() ? BothListed(found.get(), opened.Get(), one, two) : -1;
    if (both != 0) return both;
  }
  return 0;
}

int OpenFolderUnderLinkRule(const std::string& APath, TSafeWriteReport& AReport, const TSafeWriteFolder* AWay) {
  int fd = -1;
  WithLinkWalk(&AReport, [&](TLinkWalk& walk) {
    if (APath.find('\0') != std::string::npos) {
      errno = ENOENT;
      return false;
    }
    TFolder folder;
    const bool fromNamed = AWay && AWay->Run && AWay->NamedHeld && ToNamed(APath, AWay->Named) != TToNamed::Elsewhere;
    if (fromNamed) {
      walk.HoldFor(AWay->Run.get());
      walk.PinInto(AWay->Pins.get());
    }
    if (!(fromNamed ? OpenFromNamed(APath, *AWay, walk, folder) : OpenFolder(APath, false, walk, folder)))
      return false;
    fd = folder.Fd.Release();
    return true;
  });
  return fd;
}

bool ListFolderUnderLinkRule(const std::string& APath, std::vector<TFolderEntry>& AEntries, TSafeWriteReport& AReport) {
  AEntries.clear();
  const TFd folder(OpenFolderUnderLinkRule(APath, AReport));
  if (!folder.Ok()) return false;
  // Read through a descriptor of the folder reached, not by its name.
  return ReadEntries(folder.Get(), [&](const char* AName, unsigned char AType) {
    AEntries.push_back({AName, AType});
    return true;
  });
}

int OpenFolderBelowWithoutLinks(int AFolderFd, const std::string& ARelPath, int AFlags) {
  const int opened = OpenWithoutLinks(AFolderFd, ARelPath, AFlags | O_DIRECTORY);
  if (opened >= 0 || (errno != ENOSYS && errno != EPERM)) return opened;
  // No openat2 (or a filter that forbids it): one name at a time, none
  // followed when it is a link; the last one opened as asked.
  const std::string names = HeldFolderPath(ARelPath);
  std::string_view rest = names;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return ::openat(AFolderFd, ".", AFlags | O_DIRECTORY | O_CLOEXEC);
  TFd held;
  int from = AFolderFd;
  for (;;) {
    const size_t slash = rest.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string name(rest.substr(0, slash));
    const int fd = ::openat(from, name.c_str(), (last ? AFlags : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A link opened with O_PATH and O_NOFOLLOW is no folder: say it is a link.
      int error = errno;
      struct stat st;
      if (error == ENOTDIR && ::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        error = ELOOP;
      errno = error;
      return -1;
    }
    if (last) return fd;
    held.Reset(fd);
    from = held.Get();
    rest.remove_prefix(slash + 1);
  }
}

bool MakeFoldersForWrite(const std::string& APath, TSafeWriteReport* AReport) {
  return MakeFoldersForWrite(APath, TFolderCopy{}, AReport);
}

bool MakeFoldersForWrite(const std::string& APath, const TFolderCopy& ACopy, TSafeWriteReport* AReport,
                         TSafeWriteFolder* AFolder) {
  if (AFolder) {
    AFolder->Prepared.reset();
    AFolder->PreparedAt.clear();
    AFolder->NamedHeld.reset();
    AFolder->Pins.reset();
  }
  const std::string named = AFolder ? AFolder->Named : std::string();
  TRunFolders* run = AFolder ? AFolder->Run.get() : nullptr;
  const bool below = ToNamed(APath, named) == TToNamed::Below;
  if (run) {
    // The folders on the target's way stay open while it is in flight. No
    // memory for that: they are proved as folders met again are.
    try {
      AFolder->Pins = std::make_shared<TFolderPins>(AFolder->Run);
    } catch (...) {
    }
    // Prepared by the run already, under this rule: every folder up to it is
    // there, and the writes into it go the way to it again.
    TSafeWriteFolder prepared;
    prepared.Pins = AFolder->Pins;
    if (run->FindPrepared(named, APath, prepared) && (prepared.Prepared->BelowNamed || !below)) {
      AFolder->Prepared = std::move(prepared.Prepared);
      AFolder->PreparedAt = std::move(prepared.PreparedAt);
      AFolder->NamedHeld = std::move(prepared.NamedHeld);
      return true;
    }
  }
  // The folder reached, for the writes into it: held under the name the
  // walk reached it by, and noted for the path asked for.
  const auto reached = [&](TLinkWalk& walk, TFolder& folder) {
    if (!AFolder) return true;
    AFolder->PreparedAt = HeldFolderPath(APath);
    if (run) {
      if (!walk.Hold(folder, folder.Path, below, &AFolder->Prepared)) return false;
      run->NotePrepared(named, APath, *AFolder);
      return true;
    }
    struct stat st;
    if (::fstat(folder.Fd.Get(), &st) != 0) return false;
    AFolder->Prepared =
        std::make_shared<const THeldFolder>(folder.Path, folder.Fd.Get(), TFileIdentity::Of(st), below);
    return true;
  };
  std::shared_ptr<const THeldFolder>* namedHeld = AFolder ? &AFolder->NamedHeld : nullptr;
  return WithLinkWalk(AReport, [&](TLinkWalk& walk) {
    walk.HoldFor(run);
    walk.PinInto(AFolder ? AFolder->Pins.get() : nullptr);
    TFolder folder;
    if (ACopy.SubPath.empty())
      return OpenFolderBelowNamed(APath, named, true, walk, folder, namedHeld) && reached(walk, folder);
    const std::string copied = JoinPath(ACopy.Target, ACopy.SubPath);
    bool within = APath.starts_with(copied) && (APath.size() == copied.size() || APath[copied.size()] == '/');
    std::vector<std::string> names;
    for (size_t at = 0; at <= ACopy.SubPath.size();) {
      const size_t slash = std::min(ACopy.SubPath.find('/', at), ACopy.SubPath.size());
      std::string name = ACopy.SubPath.substr(at, slash - at);
      at = slash + 1;
      if (name == "..") within = false;  // it would leave the folders that stand for each other
      if (!name.empty() && name != ".") names.push_back(std::move(name));
    }
    if (!within) {
      errno = EINVAL;
      return false;
    }
    // The folders below the named one, and those held, are looked at one by
    // one.
    if (named.empty() && !run && OpenFolderWithoutLinks(APath, folder)) return reached(walk, folder);
    if (!OpenFolderBelowNamed(ACopy.Target, named, true, walk, folder, namedHeld)) return false;
    std::string source = ACopy.Source;
    for (const std::string& name : names) {
      source = JoinPath(source, name);
      // One the run holds is only entered, never made again: nothing to plan.
      TNewCopy copy;
      const bool held = run && run->Find(JoinPath(folder.Path, name));
      if (!held && !PlanNewCopy(folder.Fd.Get(), CopiedFolderSource(source), true, copy)) return false;
      if (!walk.Walk(folder, name, true, copy.Make)) return false;
      if (walk.MadeLast() && !SettleMadeFolder(folder.Fd.Get(), copy, folder.Path, run, walk.Report())) {
        const int error = errno;
        if (FailedForWantOfRoom(error) && walk.Report().LeftBehindFolder.empty() && walk.Report().LeftBehind.empty()) {
          walk.Report().StoppedAt = folder.Path;
          walk.Report().StoppedMade = true;
        }
        errno = error;
        return false;
      }
    }
    std::string_view rest = std::string_view(APath).substr(copied.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return walk.Walk(folder, rest, true) && reached(walk, folder);
  });
}

bool RemoveFileUnderLinkRule(const std::string& APath, const TFileVersion& AFile, TSafeWriteReport* AReport,
                             TFileVersion* ALeft, TOwnRemovals* AOwn) {
  TFileVersion left;  // set once the removal is done (ALeft may be AFile)
  const bool removed = WithLinkWalk(AReport, [&](TLinkWalk& walk) {
    TEntry entry;
    if (!OpenEntryFolder(APath, false, walk, entry)) return false;
    // The name is looked at and removed in the folder reached: a link
    // swapped in on the way meanwhile cannot send the removal elsewhere.
    if (!LookAt(entry, true)) return false;
    // A link at the name is followed to the file it leads to, which moves
    // the entry there: the name's own folder is kept apart for it only
    // then (a descriptor fewer as a rule, which a run under a low limit
    // has no room for).
    TFd linkFolder;
    int folder = entry.Folder.Fd.Get();
    const std::string name = entry.Name;
    if (S_ISLNK(entry.St.st_mode)) {
      linkFolder = TFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
      if (!linkFolder.Ok()) return false;
      folder = linkFolder.Get();
      if (!walk.FollowToEntry(entry)) return RemoveLinkLeadingNowhere(walk, entry, folder, name, AOwn);
    }
    // Through FUSE the kernel answers a look from what it was told of the
    // name a while ago, and a file put there through another name of it
    // (another case, on a disk that folds case) is not one it knows of:
    // there the file system itself is asked, through what the walk reached.
    TFileVersion now = TFileVersion::Of(entry.St);
    if (!NumbersLast(entry.Fd.Get()) && !FreshFileVersionAt(entry.Fd.Get(), "", now)) return false;
    if (!AFile.Is(now)) {
      errno = ESTALE;  // another file under that name now, or changed since
      return false;
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0) return false;
    if (auto* hook = gAfterUnlink.load(std::memory_order_acquire)) hook(APath);
    // The file as the removal left it, looked at through the descriptor
    // that reaches it whatever stands at its names now, never worked out
    // from the version before (see ALeft in SafeFile.h).
    struct stat st;
    const auto leftByRemoval = [&] {
      struct timespec until {};
      return ::fstat(entry.Fd.Get(), &st) == 0 && ::clock_gettime(CLOCK_REALTIME, &until) == 0 &&
             TFileVersion::Of(st).Is(AFile, TFileVersion::TStep::RemovalOfAName, until);
    };
    if (ALeft && leftByRemoval() && st.st_nlink > 0) left = TFileVersion::Of(st);
    if (AOwn) {
      AOwn->LinkRemoved = linkFolder.Ok();
      // Where a name of the file went, and whether that was its last, for
      // the caller's removals of its other names (looked at as above).
      if (AOwn->NoteWhere && !AOwn->LinkRemoved) {
        AOwn->Where = RemovedNameIn(entry.Folder.Fd.Get(), entry.Name);
        AOwn->Emptied = leftByRemoval() && st.st_nlink == 0;
      }
    }
    return true;
  });
  if (ALeft) *ALeft = left;
  return removed;
}

bool RemoveUnderLinkRule(const std::string& APath, bool ATree, TSafeWriteReport* AReport) {
  return WithLinkWalk(AReport, [&](TLinkWalk& walk) {
    TEntry entry;
    if (!OpenEntryFolder(APath, false, walk, entry)) return false;
    const int folder = entry.Folder.Fd.Get();
    const char* name = entry.Name.c_str();
    const int removed = RemoveUnlessFolder(folder, name);
    if (removed != 0) return removed > 0;
    if (ATree) {
      const TFd opened(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!opened.Ok() || !EmptyFolder(opened.Get())) return false;
    }
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
  });
}

bool ReadLinkUnderLinkRule(const std::string& APath, std::string& AContent, TSafeWriteReport* AReport) {
  return WithLinkWalk(AReport, [&](TLinkWalk& walk) {
    TEntry entry;
    if (!OpenEntryFolder(APath, false, walk, entry)) return false;
    return ReadLinkAt(entry.Folder.Fd.Get(), entry.Name.c_str(), AContent);
  });
}

void SafeFileWithoutOpenat2ForTests(bool on) { gWithoutOpenat2.store(on, std::memory_order_relaxed); }

void SafeFileBetweenLooksForTests(void (*hook)(const std::string& path)) {
  gBetweenLooks.store(hook, std::memory_order_release);
}

void SafeFileAfterUnlinkForTests(void (*hook)(const std::string& path)) {
  gAfterUnlink.store(hook, std::memory_order_release);
}

void SafeFileLandedLookFailsForTests(int error) { gLandedLookFails.store(error, std::memory_order_release); }

void SafeFileFolderBitsRefusedForTests(bool on) { gFolderBitsRefused.store(on, std::memory_order_relaxed); }

void SafeFileLinkFollowedForTests(void (*hook)(const std::string& link)) {
  gLinkFollowed.store(hook, std::memory_order_release);
}
