// Safe replacement of a file's content: the bytes go to a temporary file in
// the target's folder, which is flushed to disk, given the owner, group,
// permission bits, extended attributes and ACL of the file it replaces, and
// renamed over the target (TSafeFileWriter; many at once: TSafeFileGroup).
// No file or folder is made with bits it does not end with, not even for a
// moment, so that no one opens it meanwhile who could not read it once
// complete. Where a file system keeps no bits or refuses them, the file is
// written all the same, and the report says where that lets more people in
// (TSafeWriteBits). On any failure the temporary file is removed,
// the old file is untouched, and errno holds the system's reason for the
// step that failed (EISDIR for a folder and EINVAL for another non-regular
// file at the target; EPERM for a refusal by the rules below, which
// Report() explains; EFBIG past the process's file-size limit, which the
// writer keeps from ending the process: StopSignals.h).
//
// The link rule: every link met on the way to the file written, in its
// folders as at its own name, is followed only where it belongs to the user
// running the program or to the owner of what it leads to, and, in a sticky
// folder that others may write (a /tmp), to the user or to the folder's
// owner (the kernel's protected-symlinks rule, applied here because the
// writer resolves links itself); root's links (/proc/self, /dev/fd) count
// as the user's own. The path is walked one name at a time (openat,
// O_NOFOLLOW), and the file is written and renamed relative to the folder
// the walk reached: no link can be changed between the check and the use.
//
// Files of others: in a sticky folder that others may write, a file that
// belongs neither to the user nor to the folder's owner is not replaced,
// unless it is the source converted in place (the kernel's
// protected-regular rule, applied here because the writer renames rather
// than opens): another user could have put it there to be given the content
// of a file they may not read, as its owner, with its bits. Copies and the
// folders below a save folder go further (TSafeWriteTarget::Source,
// TSafeWriteFolder).
//
// Changes by others: right before the rename the file replaced must be as
// the writer found it (TSafeWriteTarget::Expected), and after it the
// target's whole path must hold the very file written (HoldsWrittenFileAt);
// otherwise the write fails and says so, and what the other program left
// stays. A temporary file that another program replaced under its name is
// neither renamed nor removed: it is not ours.
//
// Temporary files are named ".<target name>.<8 letters or digits>.tmp" in
// the target's folder. A new file is written without a name where the
// system allows (O_TMPFILE) and named only when complete: nothing is left of
// it when the process dies first. A temporary file replacing a file is left
// only where the process dies before its rename (SIGKILL, a crash, a power
// cut), or its folder no longer lets it be removed (Report().LeftBehind).
// A run holds at most four groups of files at once (TSafeFileGroup), each
// of at most TLimits::MaxFiles (1024), and its workers (ConversionRun.h) at
// most 128 more: a run killed at the worst moment leaves at most 4,224
// temporary files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/platform/CopySource.h"
#include "foundation/platform/FileDescriptor.h"
#include "foundation/platform/FileIdentity.h"
#include "foundation/platform/ReadOnlyFile.h"

class THeldFolder;
namespace safefile_detail {
// Whether the folder `fd` (any descriptor of it, O_PATH will do) lists both
// names (ListedApartOnWay), whose listing is kept where `held` is the folder
// the run holds that `fd` reaches (null: read now). 1, 0, -1 (errno set).
int BothListed(const THeldFolder* held, int fd, const std::string& one, const std::string& other);
}  // namespace safefile_detail

// A folder a run made, or that the preparation of one of its targets
// reached, held until the run ends: its identity, what proves it the very
// folder (TFileProof), and, while the run keeps one, a descriptor of it,
// which keeps its inode number from being given to another folder put at
// its name meanwhile. Once every descriptor of it was let go, a folder
// found at its name is the one held only where its proof is the one it had
// then: a freed inode number comes back for the next folder made on ext4
// at once. Where numbers do not last, see TToldBy. Not copyable.
class THeldFolder {
 public:
  // A use of its descriptor, which stays open while the use lives, though
  // the run lets it go meanwhile. Fd() -1: it holds none.
  class TUse {
   public:
    int Fd() const { return box_ ? box_->Fd : -1; }
    // The folder's identity as its descriptor showed it: one it keeps
    // while the descriptor is open, also where numbers do not last.
    TFileIdentity Identity() const { return box_ ? box_->Identity : TFileIdentity{}; }
    explicit operator bool() const { return box_ != nullptr; }
    // What keeps the descriptor open, for one who uses it longer.
    std::shared_ptr<const void> Keeper() const { return box_; }

   private:
    friend class THeldFolder;
    struct TProofCell;
    struct TBox {
      TBox(int AFd, const TFileIdentity& AIdentity, std::weak_ptr<TProofCell> ACell)
          : Fd(AFd), Identity(AIdentity), Cell(std::move(ACell)) {}
      // Takes the folder's proof through it, as the folder stands when its
      // last descriptor goes, then closes it.
      ~TBox();
      TBox(const TBox&) = delete;
      TBox& operator=(const TBox&) = delete;
      const int Fd;
      const TFileIdentity Identity;
      const std::weak_ptr<TProofCell> Cell;
    };
    std::shared_ptr<const TBox> box_;
  };

  // What a folder found is to the folder held.
  enum class TMatch : uint8_t {
    Same,
    Another,
    // The same identity, but neither a descriptor of it is open nor has the
    // file system given it a proof: it cannot be told from a folder that
    // got its inode number since. Where numbers do not last, any folder met
    // again with no descriptor of the one held open: its number tells
    // nothing either way.
    CannotBeTold,
  };
  // How it is told when a walk meets it again with no descriptor of it open,
  // as TRunFolders::Hold found it last: by its proof, where its number lasts;
  // by its name, where it does not and no other user could have put a folder
  // there (as a walk looks then), so a target needs no descriptor of it kept
  // (TFolderPins); else by a descriptor alone, its own or one the run keeps
  // below it (TRunFolders::Match).
  enum class TToldBy : uint8_t { Proof, Name, Descriptor };

  // AFd: any descriptor of the folder (O_PATH will do), or -1 for none;
  // its proof is taken through it, and, with AKeep, a descriptor of its
  // own. APath is taken as HeldFolderPath gives it.
  THeldFolder(const std::string& APath, int AFd, const TFileIdentity& AIdentity, bool ABelowNamed,
              bool AKeep = true, int AGaveUp = 0, int32_t ABitsNotKept = -1, int64_t AOwnerNotKept = -1);
  THeldFolder(const THeldFolder&) = delete;
  THeldFolder& operator=(const THeldFolder&) = delete;
  ~THeldFolder();

  // The name the walks reach it by: the folder's own entry, no link on its
  // way as the walk that held it went.
  const std::string Path;
  const TFileIdentity Identity;
  // It was entered under the rule of a folder below the one the user named
  // (TSafeWriteFolder::Named).
  const bool BelowNamed;
  // Where the name is refused (TRunFolders::RefuseName), what every later
  // walk reaching it fails with: the error of the call that failed before
  // the walk that made a folder there could look at it (GaveUp; 0: none);
  // the bits the folder found there shows, wider than a folder made there
  // gets (BitsNotKept, FolderBitsNotKept; -1: none); the owner it shows,
  // another than the one its file system gives every folder (OwnerNotKept,
  // FolderOwnerNotKept; -1: none).
  const int GaveUp;
  const int32_t BitsNotKept;
  const int64_t OwnerNotKept;
  // What tells it from a folder that got its inode number since, as it
  // stood when its last descriptor was let go (empty: the file system gives
  // nothing of the kind).
  TFileProof Proof() const;
  // The run keeps a descriptor of it among those of the folders used last.
  bool HoldsDescriptor() const { return fd_.load() != nullptr; }
  // Its file system keeps a folder's number for as long as it lives
  // (NumbersLast), as looked at when it was held.
  bool NumbersLast() const { return numbersLast_; }
  // Its number lasts and its file system gave it a proof that lasts too (a
  // handle or identifier): it is told from any other folder met at its
  // name with no descriptor of it open.
  bool ProofLasts() const { return numbersLast_ && !retaken_ && proof_.Lasting(); }
  TToldBy ToldBy() const { return toldBy_.load(std::memory_order_relaxed); }
  // Its descriptor (O_PATH) for a use: the run's, or one a use still keeps
  // open; none where every descriptor of it was let go.
  TUse Use() const;
  // Where a walk met it under AName, another case of its name in the folder
  // holding it (TRunFolders::FindCaseVariant): whether that name reaches it
  // too, as the listing of that folder told (kOneFolderForBoth,
  // kTwoFolders, or the listing's error), kept for the run once told, so
  // that each such name costs no look again. False where none is kept.
  static constexpr int kOneFolderForBoth = 0;
  static constexpr int kTwoFolders = -1;
  bool KeptCaseAnswer(const std::string& AName, int& AAnswer) const;
  void KeepCaseAnswer(const std::string& AName, int AAnswer) const;
  // A change the run makes in this folder through AFd (a file made, renamed
  // into it or removed; a folder made) while this lives, as what the run
  // knows of its names takes it: the names it made or removed (Made, Removed;
  // the caller's strings, which outlive this) are what the folder holds now.
  // Where its listing told one name of a pair alone, the folder's times once
  // it is made are the run's own (BothListed waits for it); elsewhere none
  // are taken, and while it is under way no name is told alone. AHeld null,
  // or never listed: nothing.
  class TOwnChange {
   public:
    TOwnChange(const THeldFolder* AHeld, int AFd);
    ~TOwnChange();
    TOwnChange(const TOwnChange&) = delete;
    TOwnChange& operator=(const TOwnChange&) = delete;
    void Made(const std::string& AName) { made_ = &AName; }
    void Removed(const std::string& AName) { removed_ = &AName; }

   private:
    const THeldFolder* held_ = nullptr;
    const int fd_;
    std::unique_lock<std::mutex> lock_;
    bool timed_ = false;  // the folder's times are taken, the lock held through
    const std::string* made_ = nullptr;
    const std::string* removed_ = nullptr;
  };

 private:
  friend class TRunFolders;
  friend int safefile_detail::BothListed(const THeldFolder*, int, const std::string&, const std::string&);
  // What the run knows of its names (BothListed), under TNames::Lock.
  struct TListing;
  // What the run asked of its names, made at the first question: most
  // folders are never asked, and a run may hold very many.
  struct TNames {
    std::mutex Lock;
    std::unordered_map<std::string, int> CaseAnswers;  // under Lock
    std::shared_ptr<TListing> Listing;                  // under Lock
    int Untimed = 0;  // changes of the run's under way that take no times, under Lock
    std::atomic<bool> Listed{false};                    // a listing was read once
  };
  TNames& Names() const;
  // Takes a descriptor of its own of AFd (of identity AIdentity) again (the
  // one a use still keeps, where one does), or lets its own go (-1).
  void SetDescriptor(int AFd, const TFileIdentity& AIdentity = {}) const;
  std::shared_ptr<const TUse::TBox> NewBox(int AFd, const TFileIdentity& AIdentity) const;
  // Where the proof AProof may not last: a cell for the one retaken (null
  // where it lasts, or without memory: the proof taken first stays).
  static std::shared_ptr<TUse::TProofCell> RetakenCell(const TFileProof& AProof);
  mutable std::atomic<std::shared_ptr<const TUse::TBox>> fd_;
  // The last descriptor the run let go of, open while a use keeps it.
  mutable std::atomic<std::weak_ptr<const TUse::TBox>> kept_;
  // Its proof as taken when it was held.
  const TFileProof proof_;
  const bool numbersLast_;
  mutable std::atomic<TToldBy> toldBy_{TToldBy::Proof};
  // Where that proof may not last (a birth time, or none): the proof
  // retaken through its last descriptor as that one goes (null where it
  // lasts). Made after the descriptors, so that it is gone before them when
  // the folder goes: nothing is retaken then.
  const std::shared_ptr<TUse::TProofCell> retaken_;
  mutable std::atomic<TNames*> names_{nullptr};  // owned
};

class TRunFolders;

// The held folders on a target's way, kept open while the target is in
// flight (until the looks after its write and before its source's delete
// are done), so that those looks meet the very folders by their
// identities, also on a file system that gives no proof. A folder told
// wherever it is met again (THeldFolder::ProofLasts, or TToldBy::Name) is
// not pinned; where numbers do not last, only the deepest folders of the
// way are: they tell those above them. Let go with the last copy of the
// target's TSafeWriteFolder that has them, on any thread.
class TFolderPins {
 public:
  explicit TFolderPins(std::shared_ptr<TRunFolders> ARun) : run_(std::move(ARun)) {}
  ~TFolderPins();
  TFolderPins(const TFolderPins&) = delete;
  TFolderPins& operator=(const TFolderPins&) = delete;
  // Pins AHeld, by the descriptor AFd of that very folder (of the identity
  // AIdentity, read through it) where the run keeps none of it now (-1: by
  // one a use keeps open, where one does).
  void Add(const THeldFolder& AHeld, int AFd = -1, const TFileIdentity& AIdentity = {});

 private:
  // A folder pinned: TRunFolders::Pin's mark, its descriptor, and its path.
  // No mark: its descriptor alone, open also where a walk of a heavier rule
  // holds another folder at a name pinned meanwhile.
  struct TMarked {
    const void* Mark;
    std::shared_ptr<const void> Kept;
    std::string Path;
    // Its number does not last, and its descriptor is kept: it tells the
    // folders above it (TRunFolders::Match), which need no pin then.
    bool Tells;
  };
  const std::shared_ptr<TRunFolders> run_;
  mutable std::mutex lock_;
  std::vector<TMarked> marks_;
};

// APath as held folders go by it: no empty or "." names, no "/" at its end.
std::string HeldFolderPath(std::string_view APath);

// The folders a run holds (THeldFolder), by path: every later walk of the
// run that reaches one of those names enters it only where that very
// folder still stands there, and never makes it again. Shared by the
// preparation of the targets and the writers, on any thread.
class TRunFolders {
 public:
  TRunFolders() = default;
  TRunFolders(const TRunFolders&) = delete;
  TRunFolders& operator=(const TRunFolders&) = delete;

  // The folder held at APath, or null.
  std::shared_ptr<const THeldFolder> Find(std::string_view APath) const;
  // A folder held in APath's folder under a name that differs from APath's
  // only in case, where its number does not last (null: none): through FUSE
  // a disk that folds case gives each name a node of its own. Whether APath
  // reaches that folder is the walk's to look at.
  std::shared_ptr<const THeldFolder> FindCaseVariant(std::string_view APath) const;
  // What the folder AFd (of identity AIdentity, read through it) is to
  // AHeld, held by the run ARun (null: by none): told by a descriptor of
  // AHeld open now, else by its proof, else, where its number does not last,
  // by its number and handle while the run keeps open a folder that still
  // lies below it (the kernel forgets no folder above one open). AMoved:
  // where AHeld cannot be told, a folder kept below it that was moved away.
  static THeldFolder::TMatch Match(const TRunFolders* ARun, const THeldFolder& AHeld, int AFd,
                                   const TFileIdentity& AIdentity, std::string* AMoved = nullptr);
  // Whether a folder it holds lies on the way to APath, above it.
  bool HoldsAbove(const std::string& APath) const;
  // Holds the folder AFd (as THeldFolder takes it), of identity AIdentity,
  // reached at APath, unless one is held there already: the folder held
  // there now (another one than AFd where another was held there first).
  // AToldBy: how it is told when met again. One told by a descriptor alone
  // keeps its own, past the share where no other may go (MakeRoom).
  std::shared_ptr<const THeldFolder> Hold(const std::string& APath, int AFd, const TFileIdentity& AIdentity,
                                          bool ABelowNamed,
                                          THeldFolder::TToldBy AToldBy = THeldFolder::TToldBy::Proof);
  // Refuses the name APath for the rest of the run, where it holds no
  // folder there (the run made one there that it never reached): every
  // later walk reaching it fails as THeldFolder's GaveUp, BitsNotKept and
  // OwnerNotKept (these arguments) say; with none, as for another folder.
  void RefuseName(const std::string& APath, int AGaveUp = 0, int32_t ABitsNotKept = -1,
                  int64_t AOwnerNotKept = -1);
  // What the file system ADev does with the bits and the owner a folder is
  // made with, noted so that a run asks once. False where not noted yet.
  struct TFolderBits {
    bool Kept = true;    // a folder shows the bits it was made with, and a change of them
    mode_t Every = 0;    // where not: the bits a folder made there owner-only shows
    gid_t Group = 0;     // and its group
    bool OwnerKept = true;  // a folder shows the user who made it as its owner
    uid_t Owner = 0;        // where not: the owner every folder and file made there shows
  };
  bool FindFolderBits(dev_t ADev, TFolderBits& ABits) const;
  void NoteFolderBits(dev_t ADev, const TFolderBits& ABits) const;
  // The owner a file made on the file system ADev shows, noted likewise.
  bool FindFileOwner(dev_t ADev, uid_t& AOwner) const;
  void NoteFileOwner(dev_t ADev, uid_t AOwner) const;
  // The process's umask, read once, when the run first needs it: a look
  // at it costs a read of /proc, and the program sets none while it runs.
  mode_t Umask() const;
  // The process's effective user and group: the program never changes
  // them, and each look at them is a call.
  uid_t Euid() const { return euid_; }
  gid_t Egid() const { return egid_; }
  // The folders a preparation for APath under the named folder ANamed
  // reached (TSafeWriteFolder: Prepared, NamedHeld), noted so that the
  // next target there needs no walk; empty Prepared where none was noted.
  void NotePrepared(const std::string& ANamed, const std::string& APath, const struct TSafeWriteFolder& AFolder);
  bool FindPrepared(const std::string& ANamed, const std::string& APath, struct TSafeWriteFolder& AFolder) const;
  // Marks the folder AHeld, held by the run, as on the way of a target in
  // flight (TFolderPins), AOnWay folders pinned with it: its descriptor (one
  // made from AFd, of identity AIdentity, where the run keeps none) is kept
  // until Unpin, past the share only where no other may go: the run
  // prepares a target only where the pins leave room for its way
  // (PinsLeaveRoom). The mark, null where AHeld is not the folder held at
  // its path or no descriptor of it is open.
  const void* Pin(const THeldFolder& AHeld, int AFd, const TFileIdentity& AIdentity, size_t AOnWay);
  // Takes off a mark Pin made; past the share, the descriptors no target
  // pins are let go down to it.
  void Unpin(const void* AMark);
  // Whether the folders pinned now leave room within the share for the way
  // of one more target, as long as the longest way pinned so far.
  bool PinsLeaveRoom() const;
  bool AnyPinned() const;

 private:
  // What a preparation reached.
  struct TPrepared {
    std::shared_ptr<const THeldFolder> Folder, Named;
  };
  // A folder held, and where it stands among those whose descriptors are
  // kept (recent_.end() where it holds none).
  struct TSlot {
    std::shared_ptr<const THeldFolder> Folder;
    std::list<TSlot*>::iterator Recent;
    size_t Pins = 0;  // targets in flight that pin it (see Pin)
    // It is told again by a descriptor alone (TToldBy::Descriptor, see
    // Hold): its own, or one of that kind kept below it (Match, MakeRoom).
    bool ByDescriptor = false;
    // The folders told by a descriptor alone kept below it (Keep).
    size_t TellersBelow = 0;
    // Where ByDescriptor: its handle, as it was held (Match).
    TFileProof Handle;
  };
  // Paths are looked up as they are given, with no copy made.
  struct TPathHash {
    using is_transparent = void;
    size_t operator()(std::string_view APath) const { return std::hash<std::string_view>()(APath); }
  };
  // The slot of APath, made empty where there is none. Under lock_.
  TSlot& SlotOf(const std::string& APath);
  // The slot of APath (as HeldFolderPath gives it), null where none is.
  // Under lock_.
  const TSlot* FindSlot(std::string_view APath) const;
  // Keeps a descriptor of AFd (of identity AIdentity) for a slot that holds
  // none, used last (false where none could be made), or, with -1, lets go
  // of the one it keeps; one told by a descriptor alone (TSlot::ByDescriptor)
  // is counted in the slots above it. Under lock_.
  bool Keep(TSlot& ASlot, int AFd, const TFileIdentity& AIdentity = {});
  // A slot's folder was used: its descriptor is let go last. Under lock_.
  void Used(const TSlot& ASlot) const;
  // The most descriptors the run's folders keep, read at the first use.
  // Under lock_.
  size_t Share();
  // Lets go of the descriptors of the folders used longest ago until no
  // more than AMost are kept, passing over those pinned and those a folder
  // on APath's way is told by alone (the run's targets come folder by
  // folder: the folders off that way are done with). Whether no more than
  // AMost are kept. Under lock_.
  bool MakeRoom(std::string_view APath, size_t AMost);
  mutable std::mutex lock_;
  std::unordered_map<std::string, TSlot, TPathHash, std::equal_to<>> held_;
  // The slots of the folders held whose numbers do not last, by their paths
  // folded (FindCaseVariant): the first held of each.
  std::unordered_map<std::string, const TSlot*> caseKeys_;
  // The slots of the folders whose descriptors are kept, the one used last
  // first.
  mutable std::list<TSlot*> recent_;
  // By the named folder and the path asked for, as the caller wrote them
  // (links on the way not resolved).
  std::unordered_map<std::string, TPrepared> prepared_;
  // The fewest names a path held has: nothing is held above a path with no
  // more than that. Read without the lock: it only ever falls.
  std::atomic<size_t> fewestNames_{SIZE_MAX};
  size_t maxDescriptors_ = 0;  // read at the first use (Share), within the run's raised limit
  size_t pinned_ = 0;   // the folders kept by pins (slots with Pins)
  size_t longestWay_ = 0;  // the most folders one target's pins held so far
  // Whether any folder held so far is told by a descriptor alone
  // (TSlot::ByDescriptor): where none is, Match looks for no folder kept
  // below one that cannot be told.
  bool anyByDescriptor_ = false;
  mutable int umask_ = -1;  // -1: not read yet
  mutable std::unordered_map<dev_t, TFolderBits> folderBits_;  // by file system
  mutable std::unordered_map<dev_t, uid_t> fileOwners_;        // by file system (FindFileOwner)
  const uid_t euid_ = ::geteuid();
  const gid_t egid_ = ::getegid();
};

// The folders a write's target goes into, as the user named them and as
// their preparation (MakeFoldersForWrite) reached them, so that a folder
// put at a name since is not written into.
//
// Named: the folder the user named (a save folder; "" none). It and the
// folders above it are entered as they are; each folder below it (a
// source's subfolder kept, one a name pattern or a placeholder adds) is
// entered one name at a time, and, in a sticky folder that others may
// write, only where it belongs to the user or to that folder's owner
// (FolderOfOthersInSharedFolder): another user could have made it
// beforehand where the user saves, and then taken away what was saved.
//
// Run: the folders the run holds (null: a write on its own). The walks of
// the preparation and of the writer hold each folder they make, and each
// they enter at or below the named one, and enter a folder held at a name
// only where it still stands there: anything else, a link included, is
// refused unfollowed (AnotherFolderAtName), and one gone is not made again
// (FolderNotAtName). A folder the walk made counts as made by it only where
// what it finds at its name right after is as made (IsAsMade in
// SafeFileWalk.cpp); otherwise the name is refused for the rest of the run,
// and the folder found there keeps its bits.
//
// Prepared: the target's folder as its preparation reached it (null: not
// prepared), for the target's folder PreparedAt (the path asked for). A
// write whose target lies there writes only into that very folder: at or
// below the named folder, reached from NamedHeld one name at a time through
// the folders the run holds; elsewhere found at its path. The looks after
// the write go the same way.
struct TSafeWriteFolder {
  std::string Named;
  std::shared_ptr<TRunFolders> Run;
  std::shared_ptr<const THeldFolder> Prepared;
  std::string PreparedAt;  // "": Prepared's own path
  std::shared_ptr<const THeldFolder> NamedHeld;
  // The held folders its way went through, kept open while the target is
  // in flight (null: none kept). Its walks add those they meet. A copy
  // kept after the target was handed on goes without them.
  std::shared_ptr<TFolderPins> Pins;
};

// What a write is told about its target. By default (nothing set) a link at
// the target's name is replaced, never followed: a link planted where a file
// is written cannot turn the write against the file it leads to.
struct TSafeWriteTarget {
  // The target is the source being converted in place. A link at its name
  // is followed under the link rule, and, for a source found in a searched
  // folder, only when the file it leads to lies inside the folder.
  bool SourceInPlace = false;
  // The folder that was searched when the source was found ("" when the
  // user named it).
  std::string SearchedFolder;
  // When known, the file replaced must be this one as it was then (the file
  // that was loaded, with the same size and times): checked when the writer
  // opens and again right before the rename.
  TFileVersion Expected;
  // When known and SourceInPlace is not set: the target counts as the source
  // in place (with SearchedFolder and Expected) only if the target path's
  // own entry, as the writer looks at it, is this one (another name of the
  // source), so that the caller needs no look of its own.
  TFileIdentity InPlaceEntry;
  // The permission bits a new file written from no source is made with,
  // before the umask or its folder's default ACL act on them. -1: 0666, as
  // for any new file (settings, lists).
  int32_t NewFileMode = -1;
  // The source a file is written from (a copy), so that it never lets more
  // people read or write it than its source did: a new file is made with
  // its bits, and where it gets another group than the source's (the
  // user's own, or a set-group-ID folder's) or its default ACL names users
  // or groups, its group class (the group bits, or the ACL's mask) gets no
  // more than the source gives others. It carries the source's access ACL
  // (its entries within those bits, its mask narrowed as its group class),
  // given once it is complete; where the file system takes none, the copy
  // of a source whose ACL names users or groups gets no bits for the group
  // and others. A file it replaces (OthersFile: only the user's own or the
  // source's owner's) keeps its bits and ACL entries only as far as the
  // source allows them: its group class as above, and its group class and
  // others no more than the least the source gives anyone but its owner
  // where the source's ACL names users or groups.
  TCopySource Source;
  // The folders it goes into, as named and prepared (see TSafeWriteFolder).
  TSafeWriteFolder Folder;
  // The file written is held once it landed, also where numbers last, for
  // its taker's later looks (TOutcome::WrittenHeld).
  bool HoldWritten = false;
};

// Why a write was refused by the rules above (None for every other failure).
enum class TSafeWriteRefusal : uint8_t {
  None,
  // A link on the way of another user (not root) than the owner of what it
  // leads to, or one that cannot be followed to its end.
  LinkOwner,
  // A link on the way of another user (not root) than the folder's owner,
  // in a sticky folder that others may write: refused whatever it leads to.
  LinkInSharedFolder,
  LinkOutside,  // a link of the source leads outside the folder it was found in
  // The path no longer names the file loaded or decided on (replaced, or
  // swapped for a link; or nothing is there: TSafeWriteReport::Missing).
  Changed,
  Modified,     // that file was written to, or its owner, bits or attributes changed, meanwhile
  // The file to replace, for a copy, belongs neither to the user nor to the
  // source's owner (in any folder).
  OthersFile,
  // The file to replace belongs to another user than the folder's owner, in
  // a sticky folder that others may write.
  OthersFileInSharedFolder,
  // After the rename (or a new file's link), the target's name held another
  // file than the one written: someone put theirs there meanwhile (at the
  // target's name; or, before the rename, at the temporary name, which
  // TSafeWriteReport::AtTemporary tells). Nothing there is no other file
  // (TSafeWriteReport::Missing). The write does not count.
  Displaced,
  // The rules for folders (TSafeWriteFolder); nothing is written into the
  // folder refused. A folder below the named one, of another user than the
  // owner of the sticky folder that others may write holding it.
  FolderOfOthersInSharedFolder,
  // Another folder, or a link, at the name of a folder the run made or
  // reached (one put there right after the run made its own included).
  AnotherFolderAtName,
  // A folder the run made, empty, shows what no folder made there gets, on
  // a file system that does not keep it: wider bits, though it is the
  // user's own (TSafeWriteReport::FolderBits), or another owner than the one
  // it gives every folder (TSafeWriteReport::FolderOwner).
  FolderBitsNotKept,
  FolderOwnerNotKept,
  // The folder a write goes into is not at its name: before the write,
  // nothing stands there (it was moved away); after its rename, the file
  // written is not at the target's name, its folder moved away or another
  // put there, and the write does not count. So too where the folder held
  // was removed while it was written into: a call that made, linked or
  // renamed a name there failed, and the descriptor held shows no link to
  // it left (Path names that folder).
  FolderNotAtName,
  // A folder of its identity, met again after the run let go of every
  // descriptor of it, on a file system that gives no proof
  // (THeldFolder::TMatch::CannotBeTold): it cannot be told from a folder
  // that got its inode number since.
  FolderCannotBeTold,
};

// A link the link rule refused, as a walk met it, and which part of the
// rule refused it (Rule: LinkOwner or LinkInSharedFolder), so that whatever
// names the link says why (RefusedLinkReason). Empty: no link was refused.
struct TRefusedLink {
  std::string Path;
  TSafeWriteRefusal Rule = TSafeWriteRefusal::None;
  bool Empty() const { return Path.empty(); }
};

// The target (or folder) a write was refused for by a refusal that names
// one (OthersFile and after in TSafeWriteRefusal), so that whatever names
// it says why. Empty: none.
struct TRefusedTarget {
  std::string Path;  // the target (or that folder), as the writer reached it
  TSafeWriteRefusal Refusal = TSafeWriteRefusal::None;
  // The target is the source, converted in place: its name is the
  // source's, which the words for it name instead.
  bool InPlace = false;
  // FolderBitsNotKept: the permission bits the folder shows.
  mode_t FolderBits = 0;
  // FolderOwnerNotKept: the owner the folder shows.
  uid_t FolderOwner = 0;
  bool Empty() const { return Refusal == TSafeWriteRefusal::None; }
};

// What became of the replaced file's owner, group and set-ID bits.
struct TSafeWriteOwnership {
  bool OwnerKept = true;
  bool GroupKept = true;
  // The old file's set-user-ID or set-group-ID bits were not given to the
  // new file because its owner or group could not be kept.
  bool SetIdDropped = false;
  uint32_t OldUid = 0, OldGid = 0;  // of the file replaced
  uint32_t NewUid = 0, NewGid = 0;  // of the new file
  bool Changed() const { return !OwnerKept || !GroupKept || SetIdDropped; }
};

// What became of the replaced file's extended attributes (its POSIX ACL
// among them), each given to the new file as `cp -a` does, where the file
// system and the user allow.
struct TSafeWriteAttributes {
  // Names of those the new file could not be given.
  std::vector<std::string> NotKept;
  // The ACL was among them: the new file's group bits are then the access
  // of its group entry within its mask, never the mask: no one gains access.
  bool AclDropped = false;
  // The old file's attributes could not be read (none were kept).
  bool Unreadable = false;
  bool Changed() const { return !NotKept.empty() || Unreadable; }
};

// Where the permission bits of the file written are not what the write
// meant (Changed()), looked at through its descriptor once it has all else
// it is given: a copy (TSafeWriteTarget::Source) whose bits let someone read
// it who could not read its source, or write it who could neither write its
// source nor replace the copy in its folder (Wider: its file system keeps
// no bits, as exFAT and NTFS showing 0777, or refused them, as FAT), or a
// file replaced whose file system refused it the old file's bits (NotKept).
// Who counts: safefile_detail::AccessBeyondSource and ReplaceableBy. A copy
// that lets no one more in, however its bits differ, is not said.
struct TSafeWriteBits {
  bool Wider = false;
  bool NotKept = false;
  mode_t Shown = 0;  // the permission bits the file written shows
  mode_t Meant = 0;  // Wider: its source's; NotKept: those of the file replaced
  std::string Path;  // the file written, as the writer reached it
  bool Changed() const { return Wider || NotKept; }
};

// What a writer's last Open and Commit did beyond success or failure.
struct TSafeWriteReport {
  TSafeWriteRefusal Refusal = TSafeWriteRefusal::None;
  // What the refusal is about (the link refused, the file that changed or
  // was not replaced, the folder not written into), as the writer reached it.
  std::string Path;
  // FolderBitsNotKept: the permission bits that folder shows.
  mode_t FolderBits = 0;
  // FolderOwnerNotKept: the owner that folder shows.
  uid_t FolderOwner = 0;
  TSafeWriteOwnership Ownership;
  TSafeWriteAttributes Attributes;
  TSafeWriteBits Bits;
  // A temporary file that a failure could not remove (its folder was made
  // read-only or immutable meanwhile): it is left under this path.
  std::string LeftBehind;
  // A folder made to learn whether a file system keeps the bits a folder
  // is made with (see TSafeWriteFolder) that could not be removed: it is
  // left under this path, and the walk failed with the removal's error (so
  // too for a file made to learn whether it keeps owners: LeftBehind).
  std::string LeftBehindFolder;
  // Where a failed walk or write stopped, as its failing call found it: the
  // name that call was on (a file where a folder should be, a folder that
  // could not be made, a target that is no regular file and was not
  // replaced), and the kind of file that call found there (the type bits of
  // its mode; 0 where it found none). Set where such a call failed.
  std::string StoppedAt;
  mode_t StoppedAtKind = 0;
  // The failing call was an open of what stands at StoppedAt (a folder on
  // the way, or "/"), not the making of a folder: nothing was to be made.
  bool StoppedOpening = false;
  // The folder at StoppedAt was made by the walk, and what failed came
  // after (its open or the look at it as made, for want of a descriptor):
  // it stands there, and is no folder that could not be made.
  bool StoppedMade = false;
  // The folder at StoppedAt was met under another case of the name the run
  // holds the folder CaseOf under, and the folder holding both could not be
  // listed to tell whether the two names reach one folder (the listing's
  // error is the walk's): nothing was entered there.
  std::string CaseOf;
  // Where the look that failed found nothing at the name it looked at (the
  // file written's temporary file before its rename, the target after it;
  // with Changed, the file to replace): that name, as the writer reached
  // it, removed or moved away since (never another file put there, which
  // is Displaced). Its write fails with that look's errno (ENOENT) and,
  // but for Changed, no refusal.
  std::string Missing;
  // The look that failed was at the file written's temporary file, before
  // its rename: Missing, or a Displaced refusal's Path (another file at the
  // temporary name), names that temporary file, not the target.
  bool AtTemporary = false;
  // The link the link rule refused, with its rule; empty where the refusal
  // is none of the link rule's.
  TRefusedLink RefusedLink() const;
};

// The path a write to APath replaces under the link rule, links resolved:
// APath's folder reached through the links on the way, and its name or, for
// a source in place whose link passes the rule, the file the link leads to.
// Creates nothing. False with AReport's refusal where the rule refuses;
// with none where a folder is missing, a chain of links does not end, or
// the path cannot be looked at.
bool ResolveWritePath(const std::string& APath, const TSafeWriteTarget& ATarget, std::string& ARealPath,
                      TSafeWriteReport& AReport);

// Whether the target ATarget (the name the file written stands at: where a
// followed link of a source in place led) holds the file AWritten, written
// into the folder AFolder, looked at now by its path, never merely through
// a descriptor of that folder, which still reaches it wherever it was
// moved. Its folder is reached as a write into it goes where it lies at or
// below the folder AWay names and the run holds that one (AWay.NamedHeld),
// so that a path of any length is looked at; otherwise under the link
// rule. Where not, the refusal in AReport says why: FolderNotAtName where
// ATarget's folder is not AFolder now, Displaced (with AReached, the path
// the write reached; "": ATarget) where another file is at its name; where
// nothing is there, no refusal, errno ENOENT and AReport's Missing
// AReached. Where a look could not be made, no refusal and errno the
// failing call's. With AVersion, where the file written's number does not
// last (FUSE): the file at its name must show that version as its file
// system tells it now, but for what AStep moves (TFileVersion::Is);
// AVersion then receives the version found.
bool HoldsWrittenFileAt(const std::string& ATarget, const std::string& AReached, const TFileIdentity& AWritten,
                        const TFileIdentity& AFolder, const TSafeWriteFolder& AWay, TSafeWriteReport& AReport,
                        TFileVersion* AVersion = nullptr, TFileVersion::TStep AStep = TFileVersion::TStep::None);

// Whether a call failed for want of room (descriptors, memory) rather than
// for what it looked at, of which it then tells nothing.
bool FailedForWantOfRoom(int AError);

// For messages, one line each: why nothing was read or written through the
// link ALink, in the words of the part of the link rule that refused it;
// the permission bits of AMode as chmod takes them ("0755", "2775"); what a
// file of mode AMode is when it is no regular file ("a folder", "a FIFO",
// ...; empty for a regular file).
std::string RefusedLinkReason(const TRefusedLink& ALink);
std::string PermissionBitsText(mode_t AMode);
std::string NonRegularKind(mode_t AMode);
// Why a path that leads to a file of mode AMode is no file to read: "not a
// regular file but a FIFO" …; empty for a regular file.
std::string NotARegularFileReason(mode_t AMode);
// Why an entry listed or looked at as a regular file is none by the time it
// is opened: what it is now ("it is a FIFO now" …; "it is no regular file
// now" for a regular file).
std::string NoRegularFileNowReason(mode_t AMode);

// A file held open so that a later look meets it by its number, which no
// other file can get while it is held.
using TKeptFile = TFd;

// A look at what APath names, reached as a source's read reaches it: its
// folders, and a link at its own name when AFollowLast (else the link is
// looked at itself, as a write's target is), followed only under the link
// rule, one name at a time. Nothing is opened but O_PATH descriptors: no
// byte is read, no FIFO or device is opened, no access time moves. For the
// reasons of failures and the kinds of what is no file, so that a refused
// link on the way is named before anything behind it is told. A name ending
// in "/" is looked at as a folder.
struct TLinkRuleLook {
  int Error = ENOENT;  // 0: St is what was reached; else why not (errno)
  struct stat St {};
  TRefusedLink RefusedLink;  // a link on the way that the rule refused (Error EPERM)
  bool HasBirthTime = false;  // the file system keeps one
  timespec BirthTime{};
  // Asked to follow the last name: it was a link, and St is what it led to
  // (false: St is the name's own, no link when it was looked at).
  bool FollowedLink = false;
  // Asked to hold it (AHold), where numbers do not last (NumbersLast): what
  // was reached, held open (O_PATH) while a copy of this lives, so that a
  // later open of its name finds it by the number looked at, and no other
  // file gets that number meanwhile. None elsewhere, where nothing was
  // reached or where no descriptor was left.
  std::shared_ptr<const TKeptFile> Held;
  bool Found() const { return Error == 0; }
  // This look found nothing at the name: a part of it is missing or no
  // folder, or it is too long for the system to look at (as a whole, too:
  // see NothingCanStandAt for a long path at which something may stand).
  bool FoundNothing() const { return Error == ENOENT || Error == ENOTDIR || Error == ENAMETOOLONG; }
};
// A path too long as a whole for the system (PATH_MAX) is looked at too,
// name by name, but only for a refused link on its way, which is its reason
// before anything said of what lies behind it; otherwise its look says
// ENAMETOOLONG, as the system does.
TLinkRuleLook LookUnderLinkRule(const std::string& APath, bool AFollowLast = true, bool AHold = false);
// The same look, but a path too long as a whole is looked at name by name
// to its end, as the writes reach it: for a caller that looks at what a
// write to such a path finds there (an existing target, a file written).
TLinkRuleLook LookUnderLinkRuleAnyLength(const std::string& APath, bool AFollowLast = true, bool AHold = false);
// The same look at the target APath of a write into the folders AFolder
// (TSafeWriteTarget::Folder), reached as that write reaches it
// (TSafeWriteFolder), so that a link or another folder put at a held name
// is refused without being followed and nothing behind it is looked at
// (Error EPERM, with the refusal the write would meet in AReport when
// given, as for a link the link rule refuses); outside the named folder as
// LookUnderLinkRuleAnyLength. Folders it enters at or below the named one
// are held as the write's walk holds them, and a link at APath's own name
// (when AFollowLast) is followed as the write of a source in place follows
// it; what it reached is held as LookUnderLinkRule holds it (AHold). For a
// caller that looks at a target before or after its write.
TLinkRuleLook LookAtWriteTarget(const std::string& APath, const TSafeWriteFolder& AFolder,
                                TSafeWriteReport* AReport = nullptr, bool AFollowLast = true, bool AHold = false);

// The target APath as the write into the folder AFolder prepared will meet
// it: the name in that very folder, by the descriptor the run holds of it,
// whatever stands at the folder's own name now (the write itself refuses a
// folder moved away or replaced), so that no name above it is looked at
// again. Where the run holds no descriptor of it, or a link is at the name,
// as LookAtWriteTarget. For the looks that ask what a write would replace;
// a look after the write, at where the user finds it, is LookAtWriteTarget.
TLinkRuleLook LookWhereWriteGoes(const std::string& APath, const TSafeWriteFolder& AFolder);

// Whether nothing can stand at APath at all, whose look ALook
// (LookUnderLinkRule) found nothing: a part of it is missing or no folder,
// or a name in it is longer than NAME_MAX. At a path only too long as a
// whole (PATH_MAX), only where the folder on its way that a look can still
// reach is missing or no folder: otherwise a file may be there that the
// system will not open by that path.
bool NothingCanStandAt(const std::string& APath, const TLinkRuleLook& ALook);

// LookUnderLinkRule for the name AName in the folder AFolderFd (O_PATH will
// do) that a caller reached itself (a folder search); AFolderPath names
// that folder in RefusedLink. AName may be a path below that folder
// ("sub/name", no "." or ".."), whose folders are then reached under the
// link rule too, as a link at its last name is when AFollowLast.
TLinkRuleLook LookUnderLinkRuleAt(int AFolderFd, const std::string& AFolderPath, const std::string& AName,
                                  bool AFollowLast = true);

// Opens the file APath names for reading as a source to be converted: its
// folders, and a link at its own name, are reached under the link rule one
// name at a time, as for a write, and the file opened is the one at the
// name the walk reached, so that no link can be swapped in between: a link
// found there at the open is looked at again as a link (at most twice
// more), and whatever else is there at the open is the outcome (another
// regular file is the file opened). Outcomes as TReadOnlyFile::Open's; a
// link the rule refuses gives Denied, with the refusal (RefusedLink()) and
// the link's path in AReport, and nothing is read through it. AFile's
// EntryIdentity is that of APath's own name (a link as the link). A failure
// leaves the reason of the last call that failed in errno (EISDIR for a
// folder reached; ELOOP where a link was at the name at each open), never
// one made up for giving up. AKind (when given) receives the type bits
// (S_IFMT) of what the walk reached at APath's name, links followed under
// the rule, as the open found it, or 0 where it reached nothing: a caller
// that tells a folder from a FIFO (NotRegular) needs no look of its own,
// which could find something else.
TReadOnlyFile::TOpen OpenSourceUnderLinkRule(const std::string& APath, TReadOnlyFile& AFile,
                                             TSafeWriteReport& AReport, mode_t* AKind = nullptr);

// Opens the folder APath names for a caller that reads what lies in it (a
// folder search), every link on its way followed only under the link rule,
// as a source's folders are. The descriptor (O_PATH; the caller closes it),
// or -1 with errno set when the folder cannot be reached, and with the
// refusal (RefusedLink()) and the link's path in AReport when a link on the
// way fails the rule: nothing behind that link is read or made. With AWay,
// a folder at or below the folder it names is reached as a write into it
// goes (TSafeWriteFolder), from the named folder as the run holds it.
int OpenFolderUnderLinkRule(const std::string& APath, TSafeWriteReport& AReport,
                            const TSafeWriteFolder* AWay = nullptr);

// Whether the paths APath and AOther, which differ only in case, are two
// files by the listings of their folders, where numbers do not last: at a
// name in which they differ, its folder lists both names (a disk that folds
// case lists one entry for both). That folder is reached as the write of a
// target into it by the way AWay goes: the folder its target goes into
// (AWay.Prepared) by the descriptor the run holds of it, whatever stands at
// its name now (the write refuses a folder moved away), as
// LookWhereWriteGoes takes it; another as OpenFolderUnderLinkRule reaches
// it. A folder the run holds has its listing read once a run, and kept as
// the run's own changes in it change it (THeldFolder::TOwnChange): two names
// a reading listed apart stay apart; for one name of a pair alone it is
// read again where something else changed it (its times show it), or once
// before it first lists one name of a pair alone (a name it lacks may have
// come since). 1 apart, 0 one file, -1 (errno set) where a folder cannot be
// listed (AReport.StoppedAt the path of the name in it, CaseOf AOther), with
// the refusal in AReport where the way refused it.
int ListedApartOnWay(const std::string& APath, const std::string& AOther, const TSafeWriteFolder& AWay,
                     TSafeWriteReport& AReport);

// One entry of a folder as its listing gives it: the name and the type
// the listing tells (DT_REG, DT_DIR, DT_LNK …, DT_UNKNOWN where the file
// system tells none).
struct TFolderEntry {
  std::string Name;
  unsigned char Type = 0;
};

// The entries of the folder APath names (without "." and ".."), reached as
// OpenFolderUnderLinkRule reaches it and listed through that descriptor.
// False with errno set when it cannot be reached or read, with the refusal
// in AReport as OpenFolderUnderLinkRule says.
bool ListFolderUnderLinkRule(const std::string& APath, std::vector<TFolderEntry>& AEntries, TSafeWriteReport& AReport);

// Opens the folder ARelPath names below the folder AFolderFd ("" is that
// folder itself) following no link at all, not even the user's own: for a
// caller that found those names in the folders themselves, so that a folder
// swapped for a link since cannot lead it elsewhere. AFlags: O_PATH or
// O_RDONLY. The descriptor (the caller's), or -1 with errno set: ELOOP
// where a link is on the way.
int OpenFolderBelowWithoutLinks(int AFolderFd, const std::string& ARelPath, int AFlags);

// Makes the folder APath and any missing folder above it, following the
// links on the way under the link rule. A folder made gets 0777 within the
// umask and its parent's default ACL, and then always its owner's full
// access, which the files written into it need (as mkdir -p gives the
// folders on its way; the writer makes a target's missing folders the same
// way). True when the folder is there. False (errno set) when it cannot be
// made, with a refusal in AReport (when given) when a link on the way fails
// the rule or another folder was put at the name of one it made
// (AnotherFolderAtName).
bool MakeFoldersForWrite(const std::string& APath, TSafeWriteReport* AReport = nullptr);

// Folders of a write's path that copy folders of a source, as `cp -r` makes
// them (a save folder that keeps the subfolders of a searched folder): the
// folders SubPath names below Target stand for the same names below Source.
struct TFolderCopy {
  std::string Target;
  std::string Source;
  std::string SubPath;  // names, '/' between; "" copies nothing
};

// As above, for a path APath that is ACopy's Target/SubPath or lies below
// it: a folder of SubPath that is made is a copy of its source folder, as
// a copied file is of its source (TSafeWriteTarget::Source): its bits
// without the set-ID and sticky bits, then its owner's full access, as
// above, and its ACL. A source folder is reached under the link rule; one
// that cannot be reached or read counts as owner-only. Folders that are
// there stay as they are. EINVAL, nothing made, for an APath elsewhere or a
// SubPath with "..". With AFolder, whose Named the caller sets (the save
// folder): the folders below Named are entered as TSafeWriteFolder says,
// and AFolder's Prepared (with PreparedAt and NamedHeld) receives the
// folder the walk reached at APath, for the writes into it: the one its
// Run prepared there already, or one held now.
bool MakeFoldersForWrite(const std::string& APath, const TFolderCopy& ACopy, TSafeWriteReport* AReport = nullptr,
                         TSafeWriteFolder* AFolder = nullptr);

// Why MakeFoldersForWrite failed, as its failing call said it, kept for
// the message so that no second look has to find a reason.
struct TFolderFailure {
  int Error = 0;
  TSafeWriteReport Report;
};

// A name a removal took away: the folder that held it, by its identity and
// its proof (none where its file system gives none), and the name in it.
struct TRemovedName {
  TFileIdentity Folder;
  TFileProof Proof;
  std::string Name;
  bool Known() const { return Proof.Known(); }
  bool Is(const TRemovedName& AOther) const {
    return Known() && Folder.Is(AOther.Folder) && Proof.Is(AOther.Proof) && Name == AOther.Name;
  }
};

// What a caller's own earlier removals of names of one file (a run deleting
// every listed name of it, hard and symbolic links) tell
// RemoveFileUnderLinkRule, and what it tells back.
struct TOwnRemovals {
  // In: the names of the file the caller removed, each found as the file
  // read. A link whose chain ends at nothing at one of them leads nowhere
  // for the caller's own removal alone, which is no change of it: it is
  // removed as the link it is.
  std::vector<TRemovedName> Removed;
  // In: note in Where where the removal takes a name of the file, and in
  // Emptied whether that was its last.
  bool NoteWhere = false;
  // Out: the name removed was a link; the file it leads to is as it was.
  bool LinkRemoved = false;
  // Out (NoteWhere): where a name of the file was removed (none where a link
  // was, or where the folder gives no proof), and whether no name leads to
  // the file any more with nothing else of it moved.
  TRemovedName Where;
  bool Emptied = false;
};

// Removes the name APath when it still names the file AFile as it was then
// (TFileVersion; a link counts by the file it leads to, and the link itself
// is what is removed), reaching its folder under the link rule and removing
// the name relative to that folder. False (errno set) when nothing was
// removed (ESTALE: another file, or the file changed), with a refusal in
// AReport (when given) when a link on the way fails the rule. ALeft (when
// given) receives the file's version as the removal left it, looked at
// through the descriptor the removal held of that very file; unknown where
// no name leads to it any more, where it could not be looked at, or where
// more moved than the removal of a name moves (another program changed
// it). A link at APath whose chain no longer ends at a file: false with
// ESTALE, unless AOwn (when given) says that the caller's own removal is
// why (TOwnRemovals::Removed), which removes it.
bool RemoveFileUnderLinkRule(const std::string& APath, const TFileVersion& AFile,
                             TSafeWriteReport* AReport = nullptr, TFileVersion* ALeft = nullptr,
                             TOwnRemovals* AOwn = nullptr);

// Removes the name APath itself (no trailing "/"), its folder reached under
// the link rule: a file, a link as the link, or a folder; a folder with all
// that lies below it when ATree, each name removed relative to its own
// folder's descriptor and no link below followed, else only when it is
// empty (ENOTEMPTY). False (errno set; ENOENT where nothing is at the name)
// when something could not be removed, the tree then removed up to that
// name; with a refusal in AReport (when given) when a link on the way fails
// the rule: nothing behind it is touched.
bool RemoveUnderLinkRule(const std::string& APath, bool ATree, TSafeWriteReport* AReport = nullptr);

// What the symbolic link APath holds, its folder reached under the link
// rule, the link never followed. False (errno set; EINVAL where the name is
// no link), with a refusal in AReport (when given) as above.
bool ReadLinkUnderLinkRule(const std::string& APath, std::string& AContent, TSafeWriteReport* AReport = nullptr);

// Writes a file's new content chunk by chunk, so that a large content never
// has to be held in memory whole:
//
//   TSafeFileWriter w;
//   if (!w.Open(path)) fail;
//   while (...) if (!w.Write(chunk)) fail;
//   if (!w.Commit()) fail;
//
// The target is replaced only by a successful Commit; a failure, Abort or
// the writer's end before it removes the temporary file. Each Write is one
// system call (or a few): give it large chunks. One writer belongs to one
// thread.
class TSafeFileWriter {
 public:
  TSafeFileWriter() = default;
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;
  // Takes over an open writer (a group keeps deferred ones); the writer
  // moved from is closed and removes nothing.
  TSafeFileWriter(TSafeFileWriter&&) noexcept = default;
  TSafeFileWriter& operator=(TSafeFileWriter&&) = delete;

  // Checks the target and creates the temporary file beside it; with
  // `append`, the existing file's bytes are copied into it first (a link at
  // the target, which is replaced, has none). Missing parent folders are
  // created when `createFolders` is true. Fails (errno set) for a target
  // that is no regular file, a file the caller may not write and a write the
  // rules refuse (Report().Refusal); also, errno untouched, for an empty
  // path and when the writer is already open.
  bool Open(const std::string& path, bool append = false, bool createFolders = true);
  bool Open(const std::string& path, const TSafeWriteTarget& target, bool append = false,
            bool createFolders = true);
  // Adds bytes to the new content. False (the temporary file removed) when
  // anything failed so far, and, between two chunks of a long write, when a
  // stop signal was caught or this thread's work stop check asks it to stop
  // (TWorkStopCheck: every few megabytes) (errno ECANCELED, Stopped()).
  bool Write(std::string_view bytes);
  // Whether the last Write failed because it was told to stop.
  bool Stopped() const { return stopped_; }
  // Gives the new content the old file's owner and group where the system
  // allows (root may give a file away; others may set a group they belong
  // to), its extended attributes and ACL (TSafeWriteAttributes), and its
  // permission bits (the set-ID bits only when owner and group were both
  // kept); flushes it, checks that the file replaced did not change and
  // renames it over the target (see the top of this file). The writer is
  // closed afterwards either way. While a TSafeFileGroup is open on this
  // thread, the flush, the check and the rename are the group's commit's:
  // true then means the content is complete and waits there, and the
  // group's outcomes tell whether it replaced the target.
  bool Commit();
  // Drops the new content, if any: the temporary file is removed.
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }
  // Refusal, what was kept and what was left of the last Open and Commit.
  const TSafeWriteReport& Report() const { return report_; }

 private:
  friend class TSafeFileGroup;
  // A descriptor that moving hands on, leaving -1.
  class TDescriptor {
   public:
    TDescriptor() = default;
    TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TDescriptor& operator=(TDescriptor&&) = delete;
    TDescriptor& operator=(int fd) {
      fd_ = fd;
      return *this;
    }
    operator int() const { return fd_; }

   private:
    int fd_ = -1;
  };
  bool CommitNow();
  // The last step of a replacement, once the content is on the disk: the
  // identity check and the rename over the target. Shared by Commit and the
  // group's commit. False (temporary file removed) on failure; the writer is
  // closed afterwards either way. The file replaced is let go on the
  // background closer; with `replaced`, whose room the caller made, it is
  // added there for the caller to hand over with others.
  bool FinishReplace(std::vector<int>* replaced = nullptr);

  // Owner, group, attributes and bits of the file replaced for the new one.
  // `refused`: its file system refused the bits `meant`, and the new file
  // keeps those it gave it.
  bool KeepMetadata(bool& refused, mode_t& meant);
  // The permission bits a file of group `gid` (whose ACL names users or
  // groups: `aclNames`) that this write replaces may keep (0777: all).
  mode_t BitsAllowed(gid_t gid, bool aclNames) const;
  // The old file's extended attributes and ACL for the new one of group
  // `gid`, the ACL within BitsAllowed; `mode` loses the group bits an ACL
  // that could not be kept gave; `touched` tells that the new file's bits
  // changed. False when an ACL the new file has cannot be removed.
  bool KeepAttributes(mode_t& mode, bool& touched, gid_t gid);
  // Looks at the bits the file written shows, once it has all it is
  // given, and notes in the report where they are not what was meant
  // (TSafeWriteBits): `refused`, the file system refused the bits `meant`.
  // False (errno set) where they cannot be looked at.
  bool NoteBitsShown(bool refused, mode_t meant);
  // Whether the file replaced is still as it was decided (Open); sets the
  // refusal when not. These looks, where they cannot be made, fail with
  // their call's errno and no refusal.
  bool UnchangedSinceOpen();
  // Whether the name `name` in the folder holds the very file written (a
  // look that follows no link): the temporary file's name (`temporary`), or
  // the target's. Sets the refusal Displaced where another file is there,
  // and the report's Missing (errno ENOENT, no refusal) where none is.
  bool HoldsWrittenFile(const std::string& name, bool temporary);
  // Whether the target, looked at again after the rename (or the link) as
  // HoldsWrittenFileAt looks, holds the very file written. Sets the refusal
  // when not: FolderNotAtName where the folder at its path is not the one
  // written into, else Displaced (Missing where nothing is there). Where
  // version_ is known, the file there must show it as its file system
  // tells it now, but for what the rename moves, and version_ becomes what
  // it shows.
  bool LandedAtItsPath();
  // Renames the temporary file over the target's name. Where the open found
  // nothing there, what came there since is looked at now under the rule
  // for other users' files, and where nothing has come the rename replaces
  // nothing, so that nothing slips in between the look and the rename.
  bool RenameOverTarget();
  // Removes the temporary file, noting it in the report when it cannot.
  void RemoveTemporary();
  // Closes the folder and the file replaced (the folder kept where
  // keepFolder_ is set).
  void ReleaseFolder();
  // The file written, once the look after its rename found it there: held
  // open where its numbers do not last (NumbersLast) or it is asked to be
  // (holdWritten_), for the commit's outcome to hand on (TakeWritten), else
  // closed (fd -1: closed already).
  void KeepWritten(int fd, bool landed, bool numbersLast);
  int TakeWritten() { return std::exchange(keptFd_, -1); }
  // The folder's descriptor, for its flush (-1 where there is none); the
  // caller closes it. Clears keepFolder_.
  int TakeFolder();

  TDescriptor fd_;
  TDescriptor dirFd_;    // the target's folder as the walk reached it (O_PATH)
  std::string name_;     // the target's name in it
  std::string tmpName_;  // the temporary file's name in it ("" while it has none)
  std::string target_;   // the file it replaces (links resolved), for reports
  std::string dir_;      // their folder ("" for the current one)
  TFileIdentity dirIdentity_;  // that folder's, as the writer reached it
  // The target as asked for, where the file written stands at its name
  // (not a link followed at it), and the folders it goes into: the way the
  // look after the rename goes.
  std::string asked_;
  TSafeWriteFolder way_;
  // That folder as the run holds it (null: none): its changes here are the
  // run's own (THeldFolder::TOwnChange).
  std::shared_ptr<const THeldFolder> heldDir_;
  bool exists_ = false;
  bool inPlace_ = false;  // the target is the source converted in place
  // The file written (its descriptor's), which its name must hold at the end.
  TFileIdentity made_;
  // The source of a copy (not in place): what a file it replaces may keep.
  TCopySource source_;
  // A new copy's ACL, given once it is complete ("" none), and its bits
  // instead where the file system takes none.
  std::string copyAcl_;
  mode_t copyWithoutAcl_ = 0;
  struct stat old_ {};  // of the file replaced, when the writer opened (or it was loaded)
  // The file replaced, held open (O_PATH) until the rename: while it is
  // open, its inode number cannot be given to another file put in its place.
  TDescriptor oldFd_;
  TSafeWriteReport report_;
  int64_t written_ = 0;
  int64_t started_ = 0;  // bytes whose writing to the disk has been started
  bool stopped_ = false;  // a Write was told to stop
  uint64_t openOrder_ = 0;  // when its temporary file was made, among all
  // Set by a commit around FinishReplace: the folder's descriptor is left
  // for TakeFolder, which hands it to the folder's flush, instead of being
  // closed.
  bool keepFolder_ = false;
  // The file written, kept by KeepWritten (-1: none), and whether its file
  // system keeps a file's number for as long as it lives.
  int keptFd_ = -1;
  bool numbersLast_ = true;
  // TSafeWriteTarget::HoldWritten, as Open was given it.
  bool holdWritten_ = false;
  // TOutcome::WrittenVersion, taken before the rename: FUSE answers the
  // descriptor with what stands at the file's name, which another program
  // may replace through another case of it once it is given. The look right
  // after the rename puts the version it found in its place.
  TFileVersion version_;
};

// Replaces (or creates) `path` with `bytes` (after the existing file's
// bytes with `append`), as TSafeFileWriter's Open, Write and Commit do.
bool SafeWriteFile(const std::string& path, std::string_view bytes, bool append = false,
                   bool createFolders = true);

// A folder renamed into, to be flushed: its identity and the descriptor its
// writer reached it by (owned by whoever holds it), never its path.
struct TFolderToFlush {
  TFileIdentity Identity;
  int Fd = -1;
};

// While one lives on a thread, the safe writes of that thread leave the
// flush of the folder they renamed into to it: each folder is flushed once
// when the scope ends (Finish, or the destructor), not once per file. A
// crash before it leaves either the old file or the new one, both whole;
// only the rename may be lost. Past kMaxFolders folders those noted so far
// are flushed at once, so that few descriptors are kept. Scopes nest: an
// inner scope hands its folders to the outer one; destroy them in the
// reverse order of their creation.
class TDeferredFolderFlush {
 public:
  static constexpr size_t kMaxFolders = 64;
  TDeferredFolderFlush();
  ~TDeferredFolderFlush();
  TDeferredFolderFlush(const TDeferredFolderFlush&) = delete;
  TDeferredFolderFlush& operator=(const TDeferredFolderFlush&) = delete;
  // Flushes the folders noted so far (or hands them to the enclosing scope).
  void Finish();

 private:
  friend class TSafeFileWriter;
  // Takes the descriptor `fd` (closed here) of the folder `identity`.
  void Note(const TFileIdentity& identity, int fd);
  std::vector<TFolderToFlush> folders_;
  TDeferredFolderFlush* outer_ = nullptr;
};

namespace safefile_detail {
class TFolderFlushPool;
}

// Group commit: while one lives on a thread (the one that created it), the
// Commit of each safe writer of that thread hands its complete temporary
// file to the group. The group commits when a bound is reached (files,
// bytes, or time since its first pending file; checked as files arrive and
// by CommitIfDue) and when asked: one syncfs per file system the pending
// files are on (an fsync of each where syncfs fails, and for a single file),
// then each file is renamed over its target in the order the writers
// committed, then each target folder is flushed once (on threads the group
// keeps while it lives). Until its commit a target stays as it was, so an
// interrupted run leaves each file whole, old or new.
//
// Stops: once a stop signal was caught (StopSignals.h) or the flag given to
// StopWith is set, no commit begins its flush and no further rename begins:
// the files not renamed yet are let go as never begun (their outcomes
// Dropped); those renamed keep their outcomes, and their folders are
// flushed. No system call under way is cut short. StopWith's listener is
// called on the group's own thread before a commit or a rename begins
// there, and every few milliseconds while it waits for a commit in the
// background, so that a stop it hears (a window's Cancel) is heeded before
// the next rename.
//
// Outcomes carry the tag set when the file was handed over (the run's item).
// A group created while another is open on the thread joins it: its files go
// to the outer group, and its Commit leaves the decision to the outer one
// (returns true). Destroying a group removes what is still pending (targets
// untouched); destroy groups in reverse order of creation.
//
// In the background (TLimits::Background) a commit that a bound starts runs
// on a thread of its own while the writers go on: the flush of one commit
// beside the renames of the one before and the folder flushes of the one
// before that. Renames keep the order of the commits; a bound waits while
// three are under way. Commit, Abort and the destructor wait for all.
//
// A collecting group (TCollect) never commits: a thread that writes for
// another one gathers its files there and hands them over (TakePending,
// Adopt), so that the other thread's group commits them in its own order.
class TSafeFileGroup {
 public:
  struct TLimits {
    size_t MaxFiles = 1024;
    int64_t MaxBytes = int64_t{64} << 20;
    std::chrono::milliseconds MaxTime{200};
    bool Background = false;
    // Descriptors its taker keeps per file beside those the group counts
    // for it (kDescriptorsPerFile) until its outcome is handed on (a run:
    // each copy once renamed, each source it deletes): the group keeps
    // fewer files at once by it.
    size_t HeldBesideEach = 0;
    // The temporary files a stop lets go are removed on the process's
    // remover thread (WaitForDroppedTemporaries), so that on a disk whose
    // removals are slow (tens of milliseconds each, for up to four groups
    // of files) the stop ends the commits at once.
    bool DropInBackground = false;
  };
  struct TCollect {};
  // What a pending file keeps open: its temporary file, its folder and the
  // file it replaces.
  static constexpr size_t kDescriptorsPerFile = 3;
  // The groups whose files are open at once where commits run in the
  // background (TLimits::Background): the one filled and three committed.
  static constexpr size_t kGroupsInBackground = 4;
  struct TOutcome {
    int64_t Tag = 0;
    std::string Target;  // the path renamed (links resolved)
    bool Ok = false;     // renamed after its bytes were flushed
    TSafeWriteReport Report;  // the writer's refusal, what it kept, a temporary file it left
    int Error = 0;            // the system's error number where the flush or rename failed
    TFileIdentity Written;    // the file written, which the target's name held after the rename (Ok)
    TFileIdentity Folder;     // the folder it was written into, which the target's folder path then led to
    // The file written (Ok), held open by the descriptor it was written by
    // where its numbers do not last (NumbersLast: FUSE) or its writer was
    // asked to (TSafeWriteTarget::HoldWritten); closed when the outcome
    // goes. It is one of the descriptors its group counted for the file
    // (kDescriptorsPerFile), the other two closed by then.
    TKeptFile WrittenHeld;
    bool NumbersDoNotLast = false;
    // Where numbers do not last and its writer was asked to hold it, the
    // version of the file written as the look right after its rename found
    // it (HoldsWrittenFileAt's AVersion), which a later look at its name
    // must find: there the number alone tells nothing of what the daemon
    // holds at that name. Unknown where it could not be looked at.
    TFileVersion WrittenVersion;
    // Let go at a stop before its renames: its target is as it was (not Ok).
    bool Dropped = false;
  };

  TSafeFileGroup();
  explicit TSafeFileGroup(const TLimits& limits);
  explicit TSafeFileGroup(TCollect);
  ~TSafeFileGroup();
  TSafeFileGroup(const TSafeFileGroup&) = delete;
  TSafeFileGroup& operator=(const TSafeFileGroup&) = delete;

  // Files handed over from now on carry `tag`.
  void SetTag(int64_t tag);
  // A stop besides the stop signals (null: none), set once and never
  // cleared (a run's Cancel), outliving the group; `listen` (may be empty)
  // may set it (see Stops above). Called before the first commit, as
  // commits in the background read it.
  void StopWith(const std::atomic<bool>* stop, std::function<void()> listen = nullptr);
  // Commits what is pending now. True when every file this group committed
  // since the previous Commit (bounds included) replaced its target.
  bool Commit();
  // Commits when the time bound has passed (the other bounds act at once).
  void CommitIfDue();
  // Removes the pending temporary files; their targets stay as they were.
  void Abort();
  bool HasPending() const;
  // The tag of the oldest pending file (meaningful only with HasPending()).
  int64_t FirstPendingTag() const;
  // The outcomes of the commits so far, in commit order, taken once.
  std::vector<TOutcome> TakeOutcomes();
  bool Joined() const { return joined_; }
  // The limits in use (the usual ones, or those the test seam set).
  static TLimits DefaultLimits();

 private:
  enum TFlushState : uint8_t { kNotFlushed, kWithFileSystem, kFlushed };
  struct TPending {
    int64_t Tag = 0;
    std::unique_ptr<TSafeFileWriter> Writer;
    uint64_t Dev = 0;  // the file system it is on
    TFlushState State = kNotFlushed;
    int Error = 0;  // why its flush failed
  };

 public:
  // Complete files taken out of a group, with their tags, and the outcomes
  // of those it committed on their own (no memory to keep them); what is
  // never adopted is removed when this goes (targets untouched).
  class THandOver {
   public:
    bool Empty() const { return files_.empty() && outcomes_.empty(); }
    // The identity of the first file (device and inode): the target's
    // identity once it is renamed. Unknown when there is none.
    TFileIdentity FirstIdentity() const;

   private:
    friend class TSafeFileGroup;
    std::vector<TPending> files_;
    std::vector<TOutcome> outcomes_;
  };
  // The files pending now, in order, and the outcomes not taken yet; the
  // group holds none afterwards.
  THandOver TakePending();
  // Takes over handed-over files as if their writers had committed here
  // (their own tags kept), and their outcomes; the bounds apply as files
  // arrive.
  void Adopt(THandOver&& files);
  // Lets go of handed-over files that are never to be adopted, and of their
  // outcomes, as a stop lets go of its files (DropInBackground).
  void Drop(THandOver&& files) const;

 private:
  friend class TSafeFileWriter;
  // A commit's files and their outcomes (room made before it starts, so that
  // it never allocates one); in the background, on a thread of its own.
  struct TBatch {
    std::vector<TPending> Files;
    std::vector<TOutcome> Outcomes;
    std::vector<TFolderToFlush> Folders;
    int64_t FirstTag = 0;
    uint64_t Number = 0;  // renames wait for those of the batch before
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  bool Defer(TSafeFileWriter& writer);
  // Room for one more file and its outcome; false without memory.
  bool MakeRoom();
  // Commits one file on its own (no memory to keep it with others), its
  // outcome recorded as a commit of many does; a writer its caller still
  // reads (`callerReads`) keeps its report. Whether it replaced its target.
  bool CommitAlone(int64_t tag, TSafeFileWriter& w, bool callerReads = false);
  // The outcome of `w` once its commit ended (`ok`: it replaced its target;
  // else `error` says why), its target and report taken from it.
  static TOutcome Finished(int64_t tag, TSafeFileWriter& w, bool ok, int error);
  void Added();
  // Commits what is pending: in the background when asked and allowed,
  // else here.
  void Flush(bool background = false);
  // The steps of a commit (RunBatch): the flush of the files' content
  // (false: cut short by a stop), the renames (those not begun at a stop let
  // go) after those of the commit before, and the flush of the folders
  // renamed into.
  bool FlushBatch(TBatch& batch) const;
  void RenameBatch(TBatch& batch) const;
  void RunBatch(TBatch& batch);
  // Whether a stop came (a stop signal, or the flag of StopWith).
  bool StopAsked() const;
  // The same where a commit or a rename is to begin: on the group's own
  // thread, its listener is called first.
  bool StopHeard() const;
  // The test seam's hold before a batch's flush; a stop ends it.
  void HoldBeforeFlush(const TBatch& batch) const;
  // Lets go of the files of a commit at a stop, with outcomes that say so.
  TOutcome DropFile(TPending& file) const;
  void DropBatch(TBatch& batch) const;
  // Removes a file's temporary file (on the remover thread where the limits
  // say so); its writer is gone afterwards.
  void LetGo(std::unique_ptr<TSafeFileWriter>& writer) const;
  void DropPending();
  // Takes the outcomes of the oldest background commit, waiting for it.
  void JoinOldest();
  // Takes the outcomes of the background commits that have ended.
  void Reap();
  void JoinAll();
  // Takes `outcomes` (a commit's, or those handed over) after those so far.
  void Gather(std::vector<TOutcome>& outcomes);

  TLimits limits_;
  const std::atomic<bool>* stop_ = nullptr;
  std::function<void()> listen_;
  bool joined_ = false;
  bool collect_ = false;
  int64_t tag_ = 0;
  std::vector<TPending> pending_;
  int64_t pendingBytes_ = 0;
  std::chrono::steady_clock::time_point firstPendingAt_{};
  std::vector<TOutcome> outcomes_;
  bool failedSinceCommit_ = false;
  // The commits running in the background, oldest first: the flush of the
  // newer one runs beside the renames of the older one.
  std::deque<std::unique_ptr<TBatch>> running_;
  uint64_t batches_ = 0;
  std::mutex renameLock_;
  std::condition_variable renamed_;
  uint64_t renamedBatches_ = 0;  // under renameLock_
  // The threads that flush the commits' folders, kept while the group lives
  // (null without memory: one after another).
  std::unique_ptr<safefile_detail::TFolderFlushPool> flushPool_;
};

// While one lives, the process may keep as many files open as the system
// lets it (the soft limit raised to the hard one, at most 65536), so that the
// groups of a run are not cut small by a low default; the old limit is back
// once the last of them is gone (programs started later get it). Scopes may
// overlap, on any threads (the remover of dropped temporary files keeps one).
class TOpenFileLimitScope {
 public:
  TOpenFileLimitScope();
  ~TOpenFileLimitScope();
  TOpenFileLimitScope(const TOpenFileLimitScope&) = delete;
  TOpenFileLimitScope& operator=(const TOpenFileLimitScope&) = delete;
};

// Waits until the temporary files handed to the remover thread so far
// (TSafeFileGroup::TLimits::DropInBackground) are removed, calling
// `keepWaiting` (when given) every few milliseconds; false, at once, where it
// returned false (the removals go on). The process waits for them as it ends
// normally, so that none is left behind.
bool WaitForDroppedTemporaries(const std::function<bool()>& keepWaiting = nullptr);

// How many descriptors one part of a run may keep open: AParts of AOf of
// the process's soft limit of open descriptors, once a few are set aside
// for what each of a run's threads opens for a moment. The parts keep
// within their shares, so that together they stay within the limit: the
// folders a run holds a quarter, its groups' files half, the files of the
// items its workers have done ahead an eighth, the files waiting to be
// closed a sixteenth. At least 1.
size_t OpenFileShare(size_t AParts, size_t AOf);
// What one thread of a run opens for a moment at most (a walk's folders, the
// source, the temporary file and its folder), and how many threads the
// descriptors set aside for them leave room for: at least 1.
constexpr size_t kDescriptorsPerThread = 4;
size_t OpenFileThreads();

// Test seams, for tests only: a hook is a plain function (null: none),
// called from whichever thread does the step; none is synchronised with the
// writes under way.

// The bounds of groups made with the default constructor from now on (the
// usual ones again with null).
void SetSafeFileGroupLimitsForTests(const TSafeFileGroup::TLimits* limits);

// While `on`, the groups find no memory to keep a file or the outcomes of a
// commit of many: each file is then committed on its own.
void SafeFileGroupWithoutMemoryForTests(bool on);

// How many folder flushes the safe writes of this process have made so far,
// and `hook` called with the identity of each folder flushed.
uint64_t SafeFileFolderFlushesForTests();
void SafeFileFolderFlushedForTests(void (*hook)(const TFileIdentity& folder));

// While `hold` returns true for the tag of a commit's first file, that commit
// waits before its flush, asking it again every few milliseconds; a stop ends
// the wait (see TSafeFileGroup).
void SafeFileGroupHoldBeforeFlushForTests(bool (*hold)(int64_t firstTag));

// `hook` is called with the target's path at every commit right before the
// identity check and the rename (the content flushed), so that tests can swap
// the file for a link there; and right after the rename (or a new file's
// link), before the look that checks that the name holds the file written.
void SafeFileBeforeRenameForTests(void (*hook)(const std::string& path));
void SafeFileAfterRenameForTests(void (*hook)(const std::string& path));

// Also for benchmarks: the flushes of file content made so far.
struct TSafeFileFlushCounts {
  uint64_t FileFlushes = 0;        // fsync of one temporary file
  uint64_t FileSystemFlushes = 0;  // syncfs of a group
};
TSafeFileFlushCounts SafeFileFlushCountsForTests();

// While `on`, folders are opened without openat2, one name at a time, as on a
// system that lacks it.
void SafeFileWithoutOpenat2ForTests(bool on);

// `hook` is called with the path of a name that a link walk is about to look
// at or open again (after a call on it failed, and before each further try),
// so that tests can change what the name is between the walk's calls.
void SafeFileBetweenLooksForTests(void (*hook)(const std::string& path));

// `hook` is called with the path of each temporary file a writer removes,
// right before it is looked at and removed, so that tests can make the
// removals slow, as on a slow disk.
void SafeFileBeforeRemovalForTests(void (*hook)(const std::string& path));

// `hook` is called with the path given to RemoveFileUnderLinkRule right after
// its name was removed, before the look at what the removal left.
void SafeFileAfterUnlinkForTests(void (*hook)(const std::string& path));

// With `error` not 0, every look of HoldsWrittenFileAt (the writer's after its
// rename too) fails at once with that errno and no refusal, as one that could
// not open "/" or a folder would; 0 ends it.
void SafeFileLandedLookFailsForTests(int error);

// `hook` is called with the path of each link a walk follows, before anything
// behind it is looked at.
void SafeFileLinkFollowedForTests(void (*hook)(const std::string& link));

// While `on`, the writers' looks by name at a file written show another inode
// number where no descriptor of this process holds it, as FUSE shows a file
// the kernel has forgotten (NumbersLast).
void SafeFileRenumberUnheldForTests(bool on);

// While `on`, the writer works as where /proc is hidden: no file without a
// name (naming one needs /proc), and the rest reached as without /proc.
void SafeFileWithoutProcForTests(bool on);

// While `on`, the writer makes no file without a name (O_TMPFILE), as on a
// file system that makes none, everything else as usual.
void SafeFileWithoutUnnamedFilesForTests(bool on);

// `hook` is called right after each file or folder the writers make, with a
// descriptor of it (a folder opened for reading), so that tests can see the
// bits and ACL it was made with, or change them.
void SafeFileAfterMakeForTests(void (*hook)(int fd));

// `hook` is called with the path of a target's folder, as the writer reached
// it, right before the writer makes its temporary file there.
void SafeFileBeforeMakeForTests(void (*hook)(const std::string& folder));

// While `on`, every change of a folder's bits that the writers make fails
// (EPERM); with `error` not 0, every change of a file's bits fails with it
// (ENOSYS as through fusefat; EPERM as vfat outside its fmask). With a hook
// of SafeFileAfterMakeForTests that gives each one made the same bits, they
// stand for a file system that keeps no bits (FAT).
void SafeFileFolderBitsRefusedForTests(bool on);
void SafeFileFileBitsRefusedForTests(int error);

// The extended attribute `name` (a literal; null for none) cannot be given to
// a new file, as where the system refuses it; a new copy's ACL
// ("system.posix_acl_access") as where its file system takes none.
void SafeFileFailAttributeForTests(const char* name);

// Make the next writes fail after `bytes` bytes have been written to the
// temporary file (as a full disk would). A negative value turns it off.
void SafeFileFailWritesAfter(int64_t bytes);
