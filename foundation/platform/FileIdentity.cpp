#include "foundation/platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>

TFileProof TFileProof::Of(int AFd) {
  TFileProof proof;
  if (AFd < 0) return proof;
  alignas(struct file_handle) unsigned char storage[sizeof(struct file_handle) + MAX_HANDLE_SZ];
  auto* handle = reinterpret_cast<struct file_handle*>(storage);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (::name_to_handle_at(AFd, "", handle, &mount, AT_EMPTY_PATH) == 0) {
    proof.Value.reserve(1 + sizeof handle->handle_type + handle->handle_bytes);
    proof.Value += 'h';
    proof.Value.append(reinterpret_cast<const char*>(&handle->handle_type), sizeof handle->handle_type);
    proof.Value.append(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
    return proof;
  }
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

TFileVersion FileVersionOf(const std::string& APath, bool AFollowLinks) {
  struct stat st {};
  if (APath.empty() || APath.find('\0') != std::string::npos) return {};
  const int r = AFollowLinks ? ::stat(APath.c_str(), &st) : ::lstat(APath.c_str(), &st);
  return r == 0 ? TFileVersion::Of(st) : TFileVersion{};
}

TFileIdentity FileIdentityOf(const std::string& APath, bool AFollowLinks) {
  return FileVersionOf(APath, AFollowLinks).Identity;
}
