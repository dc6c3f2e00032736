// Which file a path names, as device and inode number: "the same file" is
// decided by identity, never by comparing path strings. An identity read
// earlier only says what was there then; a file replaced since (by a rename
// over it) has another one, and a freed inode number may come back for a new
// file, so an old identity is compared with what a path names now, never
// with identities collected at other times alone. Plain values; no state.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool Known = false;  // false: nothing was there, or it could not be looked at

  static TFileIdentity Of(const struct stat& AStat) {
    return {static_cast<uint64_t>(AStat.st_dev), static_cast<uint64_t>(AStat.st_ino), true};
  }
  // Both known and the same file.
  bool Is(const TFileIdentity& AOther) const {
    return Known && AOther.Known && Device == AOther.Device && Inode == AOther.Inode;
  }
};

// The identity of what APath names now: with AFollowLinks of the file a link
// leads to, otherwise of the link itself. Unknown when nothing is there.
TFileIdentity FileIdentityOf(const std::string& APath, bool AFollowLinks);
