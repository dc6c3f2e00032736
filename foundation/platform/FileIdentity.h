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
#include <utility>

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

// What tells a file from another that got its device and inode number after
// it was freed (ext4 gives a freed number again at once): the handle the file
// system gives it, which carries the inode's generation, else its birth time
// with its inode number. Taken through a descriptor, which reaches the very
// file whatever stands at its name; empty where the file system gives
// neither, or whose numbers do not last (NumbersLast). Plain values; no
// state.
struct TFileProof {
  std::string Value;

  // Of the file the descriptor AFd (O_PATH will do) reaches.
  static TFileProof Of(int AFd);
  // The handle alone of the file AName in the folder AAt ("": the file AAt
  // reaches), not followed, also where numbers do not last: through FUSE the
  // node its kernel keeps for the file while it does not forget it, which
  // a file made at its name later never gets. Empty where none is given.
  static TFileProof HandleAt(int AAt, const char* AName);
  bool Known() const { return !Value.empty(); }
  // A handle or identifier, which stays the file's for as long as it
  // lives; a birth time may not (an overlay's copy-up gives a new one).
  bool Lasting() const { return Known() && Value.front() != 'b'; }
  // Both known and of the same file.
  bool Is(const TFileProof& AOther) const { return Known() && Value == AOther.Value; }
};

// Whether the file system of AFd (O_PATH will do) keeps a file's inode
// number for as long as the file lives. Not FUSE's: its numbers are the
// nodes its daemon gives, and a file the kernel has forgotten (under memory
// pressure) gets a new one when met again, while one let go may be given to
// another; only a descriptor held keeps a file's number. Its identifier
// (a handle of the form FUSE gives, that node number and a generation) is
// no more than that number, and its birth time proof carries it: where the
// numbers do not last, TFileProof::Of gives none. True where it cannot be
// looked at.
bool NumbersLast(int AFd);

// Test seam: while `on`, every file system counts as one whose numbers do
// not last (NumbersLast), as FUSE. Tests only.
void NumbersDoNotLastForTests(bool on);

// Test seam: which proofs TFileProof::Of takes: all it can (the usual), the
// birth time only, as on a kernel and file system that give no identifier
// or handle (an overlay before Linux 6.5), or none, as on a file system that
// gives neither a handle nor a birth time. Tests only.
enum class TFileProofsForTests : uint8_t { All, BirthTimeOnly, None };
void FileProofsForTests(TFileProofsForTests kinds);

// What a file was at one moment: its identity, its size, the times of its
// last modification and change, to the nanosecond, its type and bits,
// owner and group, and its link count. A file written to since (appended
// to, truncated, rewritten in place), or whose owner, bits, attributes or
// hard links changed, has another version; bits, owner and links are held too
// because a file system with coarse time stamps may show a change made
// within one tick in no time. Like an identity, a version read earlier is
// compared with what a path names now.
struct TFileVersion {
  TFileIdentity Identity;
  int64_t Size = 0;
  struct timespec Modified {};
  struct timespec Changed {};
  uint32_t Mode = 0;  // type and bits
  uint32_t Owner = 0;
  uint32_t Group = 0;
  uint64_t Links = 0;

  static TFileVersion Of(const struct stat& AStat) {
    return {TFileIdentity::Of(AStat), static_cast<int64_t>(AStat.st_size), AStat.st_mtim, AStat.st_ctim,
            static_cast<uint32_t>(AStat.st_mode), static_cast<uint32_t>(AStat.st_uid),
            static_cast<uint32_t>(AStat.st_gid), static_cast<uint64_t>(AStat.st_nlink)};
  }
  bool Known() const { return Identity.Known; }
  // A step of the run's own after which a file is still the one it was:
  // a rename moves its change time (ntfs-3g and the kernel's disks), and on
  // FAT through fusefat its modification time too, which it sets to the
  // moment of the rename as it keeps its times (on its two-second tick,
  // however long ago the file was written); the removal of one of its names
  // moves its change time and takes one link.
  enum class TStep : uint8_t { None, Rename, RemovalOfAName };
  // Both known, and this what AEarlier is after AStep: nothing moved but
  // what the step moves, and each time it moves neither set back nor later
  // than AUntil, a moment taken after this version was. A link made by
  // anyone else meanwhile, or any other change, shows.
  bool Is(const TFileVersion& AEarlier, TStep AStep = TStep::None, const struct timespec& AUntil = {}) const {
    return Identity.Is(AEarlier.Identity) && Size == AEarlier.Size && Mode == AEarlier.Mode &&
           Owner == AEarlier.Owner && Group == AEarlier.Group &&
           Links + (AStep == TStep::RemovalOfAName ? 1 : 0) == AEarlier.Links &&
           TimeIs(Modified, AEarlier.Modified, AStep == TStep::Rename, AUntil) &&
           TimeIs(Changed, AEarlier.Changed, AStep != TStep::None, AUntil);
  }

 private:
  // ANow is AEarlier, or where AMoves, a time from AEarlier to AUntil.
  static bool TimeIs(const struct timespec& ANow, const struct timespec& AEarlier, bool AMoves,
                     const struct timespec& AUntil) {
    const auto at = [](const struct timespec& A) { return std::pair(A.tv_sec, A.tv_nsec); };
    return at(ANow) == at(AEarlier) || (AMoves && at(AEarlier) <= at(ANow) && at(ANow) <= at(AUntil));
  }
};

// The identity of what APath names now: with AFollowLinks of the file a link
// leads to, otherwise of the link itself. Unknown when nothing is there.
// A look by name that follows every link on the way, another user's too:
// not for users' paths outside the platform layer, which take identities
// from what the link-rule walk opened or looked at (the by-name check of
// the tests refuses these calls there).
TFileIdentity FileIdentityOf(const std::string& APath, bool AFollowLinks);
// The same for its version.
TFileVersion FileVersionOf(const std::string& APath, bool AFollowLinks);
// A statx result as a stat (the birth time aside, which stat has not).
struct stat StatOf(const struct statx& AStatx);
// The version of what the name AName in the folder AAt is itself, not
// followed ("": of the file the descriptor AAt reaches, O_PATH will do), as
// its file system tells it at this moment: FUSE keeps what its daemon told
// of a file for a while, and a file replaced through another name of it (a
// name in another case, on a disk that folds case) is not one the kernel
// knows to forget, so it is asked again. False (errno set) where it cannot
// be looked at.
bool FreshFileVersionAt(int AAt, const char* AName, TFileVersion& AVersion);
