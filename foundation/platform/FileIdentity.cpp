#include "foundation/platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <atomic>
#include <cstddef>

namespace {

std::atomic<TFileProofsForTests> gProofs{TFileProofsForTests::All};
std::atomic<bool> gNumbersDoNotLast{false};

// FUSE (fuse and fuseblk alike).
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

// A file identifier only (Linux 6.5 on): one that no handle could be opened
// by, given also where the file system gives no handle (an overlay without
// its export option), and kept across an overlay's copy-up.
#ifndef AT_HANDLE_FID
#define AT_HANDLE_FID 0x200
#endif

// The handle of the file AName in the folder AAt ("": AAt's own) asked for
// with AFlags into AProof, marked by AKind. False where the kernel or the
// file system gives none.
bool HandleOf(int AAt, const char* AName, int AFlags, char AKind, TFileProof& AProof) {
  alignas(struct file_handle) unsigned char storage[sizeof(struct file_handle) + MAX_HANDLE_SZ];
  auto* handle = reinterpret_cast<struct file_handle*>(storage);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (::name_to_handle_at(AAt, AName, handle, &mount, (*AName ? 0 : AT_EMPTY_PATH) | AFlags) != 0) return false;
  AProof.Value.reserve(1 + sizeof handle->handle_type + handle->handle_bytes);
  AProof.Value += AKind;
  AProof.Value.append(reinterpret_cast<const char*>(&handle->handle_type), sizeof handle->handle_type);
  AProof.Value.append(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
  return true;
}

}  // namespace

TFileProof TFileProof::Of(int AFd) {
  TFileProof proof;
  const TFileProofsForTests kinds = gProofs.load(std::memory_order_relaxed);
  if (AFd < 0 || kinds == TFileProofsForTests::None || !NumbersLast(AFd)) return proof;
  // The identifier first: where the kernel gives one it outlives what
  // changes the others (an overlay's copy-up gives a folder the birth time
  // of its copy). Each proof compared is taken the same way, so the kinds
  // never meet.
  if ((proof = HandleAt(AFd, "")).Known()) return proof;
  struct statx sx {};
  if (::statx(AFd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME) != 0) {
    proof.Value += 'b';
    proof.Value.append(reinterpret_cast<const char*>(&sx.stx_ino), sizeof sx.stx_ino);
    proof.Value.append(reinterpret_cast<const char*>(&sx.stx_btime.tv_sec), sizeof sx.stx_btime.tv_sec);
    proof.Value.append(reinterpret_cast<const char*>(&sx.stx_btime.tv_nsec), sizeof sx.stx_btime.tv_nsec);
  }
  return proof;
}

TFileProof TFileProof::HandleAt(int AAt, const char* AName) {
  TFileProof proof;
  if (gProofs.load(std::memory_order_relaxed) == TFileProofsForTests::All &&
      !HandleOf(AAt, AName, AT_HANDLE_FID, 'f', proof))
    HandleOf(AAt, AName, 0, 'h', proof);
  return proof;
}

void FileProofsForTests(TFileProofsForTests kinds) { gProofs.store(kinds, std::memory_order_relaxed); }

bool NumbersLast(int AFd) {
  if (gNumbersDoNotLast.load(std::memory_order_relaxed)) return false;
  struct statfs fs {};
  return ::fstatfs(AFd, &fs) != 0 || fs.f_type != kFuseMagic;
}

void NumbersDoNotLastForTests(bool on) { gNumbersDoNotLast.store(on, std::memory_order_relaxed); }

TFileVersion FileVersionOf(const std::string& APath, bool AFollowLinks) {
  struct stat st {};
  if (APath.empty() || APath.find('\0') != std::string::npos) return {};
  const int r = AFollowLinks ? ::stat(APath.c_str(), &st) : ::lstat(APath.c_str(), &st);
  return r == 0 ? TFileVersion::Of(st) : TFileVersion{};
}

struct stat StatOf(const struct statx& AStatx) {
  struct stat st {};
  st.st_dev = makedev(AStatx.stx_dev_major, AStatx.stx_dev_minor);
  st.st_ino = AStatx.stx_ino;
  st.st_mode = AStatx.stx_mode;
  st.st_nlink = AStatx.stx_nlink;
  st.st_uid = AStatx.stx_uid;
  st.st_gid = AStatx.stx_gid;
  st.st_rdev = makedev(AStatx.stx_rdev_major, AStatx.stx_rdev_minor);
  st.st_size = static_cast<off_t>(AStatx.stx_size);
  st.st_blksize = static_cast<blksize_t>(AStatx.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(AStatx.stx_blocks);
  st.st_atim = {static_cast<time_t>(AStatx.stx_atime.tv_sec), static_cast<long>(AStatx.stx_atime.tv_nsec)};
  st.st_mtim = {static_cast<time_t>(AStatx.stx_mtime.tv_sec), static_cast<long>(AStatx.stx_mtime.tv_nsec)};
  st.st_ctim = {static_cast<time_t>(AStatx.stx_ctime.tv_sec), static_cast<long>(AStatx.stx_ctime.tv_nsec)};
  return st;
}

bool FreshFileVersionAt(int AAt, const char* AName, TFileVersion& AVersion) {
  struct statx sx {};
  const int flags = (*AName == 0 ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW) | AT_STATX_FORCE_SYNC;
  if (::statx(AAt, AName, flags, STATX_BASIC_STATS, &sx) != 0) return false;
  AVersion = TFileVersion::Of(StatOf(sx));
  return true;
}

TFileIdentity FileIdentityOf(const std::string& APath, bool AFollowLinks) {
  return FileVersionOf(APath, AFollowLinks).Identity;
}
