#include "foundation/platform/CopySource.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kAclHeader = 4, kAclEntry = 8;
constexpr unsigned kUserObj = 0x01, kNamedUser = 0x02, kGroupObj = 0x04, kNamedGroup = 0x08, kMask = 0x10,
                   kOtherEntry = 0x20;

unsigned U16At(const std::string& AValue, size_t AAt) {
  return static_cast<unsigned>(static_cast<unsigned char>(AValue[AAt])) |
         static_cast<unsigned>(static_cast<unsigned char>(AValue[AAt + 1])) << 8;
}

bool WellFormed(const std::string& AValue) {
  return AValue.size() >= kAclHeader && (AValue.size() - kAclHeader) % kAclEntry == 0 && U16At(AValue, 0) == 2 &&
         U16At(AValue, 2) == 0;
}

// The bits of a copy of a file of mode AMode whose ACL read gave AAcl
// (AAclRead) or failed with AError.
mode_t CopyBits(mode_t AMode, bool AAclRead, int AError, const std::string& AAcl) {
  mode_t mode = AMode & 0777;
  if (AAclRead) {
    const TAclSummary acl = SummarizeAcl(AAcl);
    mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((acl.Valid ? acl.Group & acl.Mask : 0) << 3);
  } else if (AError != ENODATA && AError != ENOTSUP) {
    mode &= ~static_cast<mode_t>(S_IRWXG);  // an ACL that cannot be read may narrow the group: none for it
  }
  return mode;
}

}  // namespace

bool ReadAclAttribute(int AFd, const char* AName, std::string& AValue) {
  return ReadSizedAttribute([&](char* ABuffer, size_t ASize) { return ::fgetxattr(AFd, AName, ABuffer, ASize); },
                            AValue);
}

TAclSummary SummarizeAcl(const std::string& AValue) {
  TAclSummary out;
  if (!WellFormed(AValue)) return out;
  out.Valid = true;
  for (size_t at = kAclHeader; at < AValue.size(); at += kAclEntry) {
    const unsigned tag = U16At(AValue, at);
    const mode_t perm = U16At(AValue, at + 2) & 7;
    switch (tag) {
      case kUserObj: out.Owner = perm; break;
      case kGroupObj: out.Group = perm; break;
      case kOtherEntry: out.Other = perm; break;
      case kMask:
        out.Mask = perm;
        out.HasMask = true;
        break;
      case kNamedUser:
      case kNamedGroup:
        out.NamesSomeone = true;
        out.LeastNamed &= perm;
        break;
      default: break;
    }
  }
  return out;
}

mode_t TAclSummary::Bits() const { return Owner << 6 | (HasMask ? Mask : Group) << 3 | Other; }

std::string AclNarrowedTo(const std::string& AValue, mode_t AOwner, mode_t AGroup, mode_t AOther, mode_t AMask) {
  if (!WellFormed(AValue)) return {};
  std::string out = AValue;
  for (size_t at = kAclHeader; at < out.size(); at += kAclEntry) {
    const unsigned tag = U16At(out, at);
    const mode_t limit = tag == kUserObj ? AOwner : tag == kGroupObj ? AGroup : tag == kOtherEntry ? AOther
                         : tag == kMask ? AMask : 7;
    out[at + 2] = static_cast<char>(static_cast<unsigned char>(out[at + 2]) & (0xF8 | (limit & 7)));
  }
  return out;
}

namespace {

// One entry of an ACL by whom it is for and what it gives there: a named
// user's or group's as it holds it, the others' within the mask where it
// acts.
struct TAccessEntry {
  unsigned Tag = 0;
  uint32_t Id = 0;
  mode_t Access = 0;
  bool Named() const { return Tag == kNamedUser || Tag == kNamedGroup; }
  bool operator==(const TAccessEntry&) const = default;
};

// The entries of AAcl ("": the group and others of AMode) but its owner's
// and its mask, in the order the ACL holds them (the system keeps them by
// tag and id); false for a value not of the ACL form.
bool AccessEntries(mode_t AMode, const std::string& AAcl, std::vector<TAccessEntry>& AOut) {
  AOut.clear();
  if (AAcl.empty()) {
    AOut.push_back({kGroupObj, 0, AMode >> 3 & 7});
    AOut.push_back({kOtherEntry, 0, AMode & 7});
    return true;
  }
  const TAclSummary summary = SummarizeAcl(AAcl);
  if (!summary.Valid) return false;
  for (size_t at = kAclHeader; at < AAcl.size(); at += kAclEntry) {
    TAccessEntry entry{U16At(AAcl, at), 0, static_cast<mode_t>(U16At(AAcl, at + 2) & 7)};
    if (entry.Tag == kUserObj || entry.Tag == kMask) continue;
    if (entry.Named())
      entry.Id = static_cast<uint32_t>(U16At(AAcl, at + 4)) | static_cast<uint32_t>(U16At(AAcl, at + 6)) << 16;
    else if (entry.Tag == kGroupObj)
      entry.Access &= summary.Mask;
    AOut.push_back(entry);
  }
  return true;
}

}  // namespace

bool AccessAsMade(mode_t AMode, const std::string& AAcl, mode_t AMadeMode, const std::string& AMadeAcl) {
  std::vector<TAccessEntry> given, made;
  if (!AccessEntries(AMode, AAcl, given) || !AccessEntries(AMadeMode, AMadeAcl, made)) return false;
  std::vector<TAccessEntry> named, madeNamed;
  std::copy_if(given.begin(), given.end(), std::back_inserter(named), [](const auto& e) { return e.Named(); });
  std::copy_if(made.begin(), made.end(), std::back_inserter(madeNamed), [](const auto& e) { return e.Named(); });
  if (named != madeNamed) return false;
  // The mask is what the named entries give now: one wider than the made
  // folder's lets them in further than was decided.
  if (!named.empty() && (SummarizeAcl(AAcl).Mask & ~SummarizeAcl(AMadeAcl).Mask) != 0) return false;
  for (const TAccessEntry& e : given) {
    if (e.Named()) continue;
    mode_t allowed = 0;
    for (const TAccessEntry& m : made)
      if (m.Tag == e.Tag) allowed |= m.Access;
    if ((e.Access & ~allowed) != 0) return false;
  }
  return true;
}

bool TCopySource::NamesSomeone() const {
  if (AclUnknown) return true;
  if (Acl.empty()) return false;
  const TAclSummary acl = SummarizeAcl(Acl);
  return !acl.Valid || acl.NamesSomeone;
}

mode_t TCopySource::LeastToOthers() const {
  const mode_t mode = Mode < 0 ? 0 : static_cast<mode_t>(Mode);
  mode_t least = (mode & S_IRWXO) & (mode >> 3 & S_IRWXO);  // the group's is its entry's, within the mask
  if (AclUnknown) return 0;
  if (!Acl.empty()) {
    const TAclSummary acl = SummarizeAcl(Acl);
    if (!acl.Valid) return 0;
    least &= acl.LeastNamed & acl.Mask;
  }
  return least;
}

TCopySource TCopySource::JoinedWith(const TCopySource& AOther) const {
  if (!Known()) return AOther;
  if (!AOther.Known()) return *this;
  TCopySource joined{Mode & AOther.Mode, Owner == AOther.Owner ? Owner : -1, Group == AOther.Group ? Group : -1};
  if (Acl == AOther.Acl) {
    joined.Acl = Acl;
    joined.AclUnknown = AclUnknown || AOther.AclUnknown;
  } else {
    // Whom one ACL names the other may give more or less: no one's entry
    // can be carried for both.
    joined.AclUnknown = NamesSomeone() || AOther.NamesSomeone();
  }
  return joined;
}

int32_t CopyModeOf(int AFd) {
  struct stat st;
  if (AFd < 0 || ::fstat(AFd, &st) != 0) return 0600;
  std::string acl;
  const bool read = ReadAclAttribute(AFd, kAccessAclAttribute, acl);
  return static_cast<int32_t>(CopyBits(st.st_mode, read, read ? 0 : errno, acl));
}

TCopySource CopySourceOf(int AFd) {
  struct stat st;
  if (AFd < 0 || ::fstat(AFd, &st) != 0) return {};
  TCopySource source;
  const bool read = ReadAclAttribute(AFd, kAccessAclAttribute, source.Acl);
  const int error = read ? 0 : errno;
  source.Mode = static_cast<int32_t>(CopyBits(st.st_mode, read, error, source.Acl));
  source.Owner = st.st_uid;
  source.Group = st.st_gid;
  if (!read) source.Acl.clear();
  source.AclUnknown = read ? !SummarizeAcl(source.Acl).Valid : error != ENODATA && error != ENOTSUP;
  if (source.AclUnknown) source.Acl.clear();
  return source;
}
