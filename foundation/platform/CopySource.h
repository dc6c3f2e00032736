// Whose text a file written from a source holds (a converted copy, a
// picture of its text, a part split from it, a joined text, a folder made
// for a source's folder): what the safe writer (SafeFile.h) needs so that
// what it writes lets no one read it whom its source kept out. Taken from
// the descriptor the source was opened by, never by its name again: its
// bits, owner, group and access ACL. Plain values; nothing here throws but
// std::bad_alloc, and what cannot be read counts as shutting out everyone
// but the owner.
//
// POSIX ACLs are handled as the values the system keeps in the extended
// attributes "system.posix_acl_access" (and a folder's
// "system.posix_acl_default"): a version word 2, then entries of a 16-bit
// tag, 16-bit permissions and a 32-bit id, little endian.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

struct TCopySource {
  TCopySource() = default;
  TCopySource(int32_t AMode, int64_t AOwner, int64_t AGroup, std::string AAcl = {}, bool AAclUnknown = false)
      : Mode(AMode), Owner(AOwner), Group(AGroup), Acl(std::move(AAcl)), AclUnknown(AAclUnknown) {}
  int32_t Mode = -1;   // the bits a new copy is made with (CopyModeOf); -1: no source
  int64_t Owner = -1;  // the source's owner; -1: none known, or sources of several
  int64_t Group = -1;  // the source's group; -1: none known, or sources of several
  // The source's access ACL as the system keeps it, which a new copy
  // carries; "" where it has none.
  std::string Acl;
  // Whom the source's ACL lets in is not known: it could not be read, or the
  // sources of a joined text have different ones. It may shut out anyone
  // but its owner.
  bool AclUnknown = false;
  bool Known() const { return Mode >= 0; }
  // Its ACL names users or groups (or is not known): then those it shuts
  // out are not told apart from the others by bits alone.
  bool NamesSomeone() const;
  // The least access (as rwx, 0 to 7) the source gives anyone but its
  // owner: its other bits, its group entry and each named entry, within its
  // mask; none where its ACL is not known.
  mode_t LeastToOthers() const;
  // The source of a text joined from this one's and AOther's: no more than
  // both allow.
  TCopySource JoinedWith(const TCopySource& AOther) const;
};

// The permission bits a copy of the open file AFd is made with: its own
// without the set-user-ID, set-group-ID and sticky bits; where the file has
// an ACL, whose mask its group bits are, the group gets its own entry's
// access instead, so that the bits alone never give the group what only
// named users and groups had. Owner-only (0600) when the file cannot be
// looked at.
int32_t CopyModeOf(int AFd);

// What a copy of the open file AFd (not O_PATH) takes from it: CopyModeOf's
// bits, its owner and group, and its access ACL. Unknown when it cannot be
// looked at.
TCopySource CopySourceOf(int AFd);

// The names of the extended attributes that hold the ACLs.
inline constexpr char kAccessAclAttribute[] = "system.posix_acl_access";
inline constexpr char kDefaultAclAttribute[] = "system.posix_acl_default";

// Reads what a size-asking call of the extended-attribute calls gives
// (attribute names, or a value) into AOut, again while the result grows
// between the two calls. The system caps both sizes (64 KiB). False (errno
// set) when the call fails.
template <class TCall>
bool ReadSizedAttribute(TCall ACall, std::string& AOut) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t need = ACall(nullptr, 0);
    if (need < 0) return false;
    AOut.resize(static_cast<size_t>(need));
    if (need == 0) return true;
    const ssize_t got = ACall(AOut.data(), AOut.size());
    if (got >= 0) {
      AOut.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// Reads the ACL attribute AName of the open file AFd (not O_PATH) into
// AValue. False with errno set where it cannot: ENODATA where the file has
// none, ENOTSUP where its file system keeps none.
bool ReadAclAttribute(int AFd, const char* AName, std::string& AValue);

// What an ACL value gives, by its entries' classes.
struct TAclSummary {
  bool Valid = false;         // a value of the form above (nothing else is known otherwise)
  bool NamesSomeone = false;  // it has entries for named users or groups
  bool HasMask = false;
  mode_t Owner = 0, Group = 0, Mask = 7, Other = 0;  // each as rwx, 0 to 7
  mode_t LeastNamed = 7;  // the least a named entry gives, before the mask (7 where none)
  // The permission bits the system shows for it: the owner's, the group
  // class's (the mask, or the group entry where it has none) and the
  // others'.
  mode_t Bits() const;
};
TAclSummary SummarizeAcl(const std::string& AValue);

// AValue with its owner entry within AOwner, its group entry within AGroup,
// its other entry within AOther and its mask within AMask (each as rwx);
// named entries as they are. A value not of the form above comes back
// empty.
std::string AclNarrowedTo(const std::string& AValue, mode_t AOwner, mode_t AGroup, mode_t AOther, mode_t AMask);

// Whether a folder of the permission bits AMode and the access ACL AAcl
// ("" none) is, by whom it lets in, as one made with the bits AMadeMode and
// the ACL AMadeAcl ("" none) would be: it names the very users and groups
// that one names, each with the same permissions whatever the masks (a
// named entry gives what it holds as soon as the mask is raised, which any
// later change of the group bits does), under a mask no wider than that
// one's where it names anyone, and its group and other entries, within the
// mask (by the bits where there is no ACL), give no more than the same
// entries there. A value not of the form above is no folder made.
bool AccessAsMade(mode_t AMode, const std::string& AAcl, mode_t AMadeMode, const std::string& AMadeAcl);
