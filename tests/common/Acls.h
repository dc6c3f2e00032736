// POSIX ACLs for tests, written and read as the kernel keeps them in the
// extended attributes "system.posix_acl_access" and "..._default" (no
// setfacl needed): version 2, then per entry a 16-bit tag, 16-bit
// permissions and a 32-bit id, little endian.
#pragma once

#include <sys/types.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kAclAccess[] = "system.posix_acl_access";
inline constexpr char kAclDefault[] = "system.posix_acl_default";

struct TAclEntry {
  uint16_t Tag;  // 1 owner, 2 named user, 4 group, 8 named group, 16 mask, 32 others
  uint16_t Perm;
  uint32_t Id = 0xFFFFFFFF;
};

inline std::string AclValue(const std::vector<TAclEntry>& AEntries) {
  std::string v("\x02\0\0\0", 4);
  for (const auto& e : AEntries)
    for (uint32_t part : {uint32_t{e.Tag} | uint32_t{e.Perm} << 16, e.Id})
      for (int i = 0; i < 4; ++i) v += static_cast<char>(part >> (8 * i) & 0xFF);
  return v;
}

// An attribute's value, or "<none>".
inline std::string Attribute(const std::string& APath, const char* AName) {
  std::string v(65536, '\0');
  const ssize_t n = ::getxattr(APath.c_str(), AName, v.data(), v.size());
  return n < 0 ? "<none>" : v.substr(0, static_cast<size_t>(n));
}

inline bool SetAttribute(const std::string& APath, const char* AName, const std::string& AValue) {
  return ::setxattr(APath.c_str(), AName, AValue.data(), AValue.size(), 0) == 0;
}

// The permissions of the ACL entry of tag ATag in the file's access ACL;
// -1 where the file has no ACL or the ACL no such entry.
inline int AclEntryPerm(const std::string& APath, uint16_t ATag) {
  const std::string v = Attribute(APath, kAclAccess);
  if (v == "<none>") return -1;
  for (size_t at = 4; at + 8 <= v.size(); at += 8) {
    const auto u16 = [&](size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(v[i])) |
             static_cast<unsigned>(static_cast<unsigned char>(v[i + 1])) << 8;
    };
    if (u16(at) == ATag) return static_cast<int>(u16(at + 2));
  }
  return -1;
}

// What the user AUser, in the groups AGroups, may do with a file of the
// owner AOwner, the group AGroup, the bits AMode and the access ACL AAcl
// ("<none>" or "" for none), by the system's rules (root's privilege
// aside): read, write and search as rwx, 0 to 7.
inline unsigned AccessOf(uid_t AOwner, gid_t AGroup, unsigned AMode, const std::string& AAcl, uid_t AUser,
                         const std::vector<gid_t>& AGroups) {
  const auto inGroup = [&](uint32_t AId) {
    for (gid_t g : AGroups)
      if (g == AId) return true;
    return false;
  };
  if (AUser == AOwner) return AMode >> 6 & 7;
  if (AAcl.empty() || AAcl == "<none>") return inGroup(AGroup) ? (AMode >> 3 & 7) : (AMode & 7);
  unsigned mask = 7, matched = 0;
  bool named = false, grouped = false;
  unsigned namedPerm = 0;
  for (size_t at = 4; at + 8 <= AAcl.size(); at += 8) {
    const auto u16 = [&](size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(AAcl[i])) |
             static_cast<unsigned>(static_cast<unsigned char>(AAcl[i + 1])) << 8;
    };
    const unsigned tag = u16(at), perm = u16(at + 2) & 7;
    const uint32_t id = u16(at + 4) | static_cast<uint32_t>(u16(at + 6)) << 16;
    if (tag == 16) mask = perm;
    if (tag == 2 && id == AUser) {
      named = true;
      namedPerm = perm;
    }
    if ((tag == 4 && inGroup(AGroup)) || (tag == 8 && inGroup(id))) {
      grouped = true;
      matched |= perm;
    }
  }
  if (named) return namedPerm & mask;
  if (grouped) return matched & mask;
  return AMode & 7;
}
