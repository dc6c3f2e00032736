// The one way users' files are read: text loading and detection, text
// information, ZIP entries, the engine's comparison with its source, the
// information columns and the hashes. Each caller turns the outcomes below
// into its own documented result.
//
// Only regular files are read: a folder, FIFO, socket or device fails at
// Open (NotRegular) without blocking, because the file is opened with
// O_NONBLOCK and checked with fstat before anything is read. Nothing here
// throws. Open tells a missing file, a name that is not a regular file, a
// file the caller may not read and other failures apart, so that callers can
// report each. ReadAt returns fewer bytes than asked only at the end of the
// file (a read that stops short where the file ended when it was opened is
// that end, with no further call to confirm it); a failed read returns false
// and never looks like the end of the file.
//
// One object owns one descriptor (closed by Close or the destructor); it is
// movable, not copyable. ReadAt does not move a file position, so one open
// file may be read at any offsets in any order; one object belongs to one
// thread.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "foundation/basic/ThreadStopCheck.h"
#include "foundation/platform/CopySource.h"
#include "foundation/platform/FileIdentity.h"

class TReadOnlyFile {
 public:
  enum class TOpen { Ok, Missing, NotRegular, Denied, IOError };

  TReadOnlyFile() = default;
  ~TReadOnlyFile();
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  TReadOnlyFile(TReadOnlyFile&& other) noexcept;
  TReadOnlyFile& operator=(TReadOnlyFile&& other) noexcept;

  // Opens `path` for reading (closing any file open before), reached under
  // the link rule as a source is (OpenSourceUnderLinkRule in SafeFile.h): a
  // link on the way that belongs neither to the user running the program,
  // nor to root, nor to the owner of what it leads to is not followed.
  // Missing: no such file or folder on the way; NotRegular: a folder, FIFO,
  // socket, device or a link loop; Denied: no permission, or a link the
  // rule refuses; IOError: anything else. errno holds the system's reason
  // after a failure.
  TOpen Open(const std::string& path);
  // Opens the entry that `path` names inside the folder `folderFd` (a
  // descriptor of the folder holding it; its name starts at `nameStart` in
  // `path`), for a caller that has just read the entry's type as a regular
  // file: no look comes first, and a name that is a link now is not followed
  // (NotRegular). `stx` receives the open file's statx (basic fields and
  // birth time where the file system has one), so the caller needs no stat
  // of its own. Outcomes as Open's.
  TOpen OpenInFolder(int folderFd, const std::string& path, size_t nameStart, struct statx& stx);
  // Opens `name` in the folder `folderFd`, where a caller that walked the
  // path itself (OpenSourceUnderLinkRule) found a regular file. What is
  // there at the open decides: a link there now is not followed (NotRegular,
  // ELOOP), nor is anything else that is no regular file opened for reading
  // (NotRegular); another regular file there now is the file opened. `kind`
  // receives the type bits of what was opened (it is left as it is where
  // nothing could be). `path` names it for the hook; `named` is the
  // identity of the name the caller was given where that name is a link
  // (unknown where the name is the file itself, whose identity is then the
  // opened file's). Outcomes as Open's.
  TOpen OpenReached(int folderFd, const std::string& name, const std::string& path, const TFileIdentity& named,
                    mode_t& kind);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The permission bits a copy of the open file is made with (CopyModeOf in
  // CopySource.h); owner-only when not open.
  int32_t CopyMode() const;
  // The same with the file's owner, group and ACL (CopySourceOf); unknown
  // when not open.
  TCopySource CopySource() const;
  // A descriptor of its own of the open file, which the caller closes: it
  // holds the very file read once this one is closed. -1 (errno set) where
  // none is open or none could be made.
  int DuplicateDescriptor() const;
  // Whether its file system keeps a file's number for as long as the file
  // lives (NumbersLast in FileIdentity.h: not FUSE's); true where none is
  // open.
  bool NumbersLast() const;
  // Size in bytes when it was opened (-1 when not open).
  int64_t Size() const { return size_; }
  // Identity of the file that was opened (what a link led to then); unknown
  // when not open. A writer replacing the file checks against it that it
  // replaces the file that was read.
  const TFileIdentity& Identity() const { return version_.Identity; }
  // Its version when it was opened (identity, size, times, bits, owner): a writer
  // replacing the file checks against it that nothing changed it since.
  const TFileVersion& Version() const { return version_; }
  // Identity of the name itself when it was opened (a link as the link, not
  // what it leads to); unknown when not open.
  const TFileIdentity& EntryIdentity() const { return entry_; }
  // The owner of the file that was opened, as the open's own look at the
  // descriptor gave it (no second look by name, which could find another
  // file); -1 when not open.
  uid_t Owner() const { return owner_; }
  // Whether the user running the program or root owns the open file: what
  // another user wrote cannot steer what the program does (a list, settings).
  bool OwnedByUserOrRoot() const { return owner_ == ::geteuid() || owner_ == 0; }
  // Reads up to `count` bytes at `offset` into `buffer`; `got` is the number
  // of bytes read, fewer than `count` only at the end of the file (0 at or
  // past it). False on an I/O error (or when not open), with `got` the bytes
  // read before it.
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t& got);
  // The whole open file into `bytes`, read in chunks up to `maxBytes`, which
  // a file grown since it was opened cannot pass either: for the small
  // files a program reads whole (settings, desktop entries, icons). False
  // with errno set: EFBIG past `maxBytes`, ENOMEM, or the read's own error.
  bool ReadAll(std::string& bytes, int64_t maxBytes);

 private:
  // Keeps the open regular file `fd` with what fstat gave for it; `entry`:
  // the identity of the name it was opened by.
  TOpen Take(int fd, const struct stat& st, const TFileIdentity& entry);

  int fd_ = -1;
  int64_t size_ = -1;
  TFileVersion version_;
  TFileIdentity entry_;
  uid_t owner_ = static_cast<uid_t>(-1);
};

// What a failed open or look with the system's error AErrno tells.
TReadOnlyFile::TOpen ReadOnlyFileOpenOutcome(int AErrno);

// Text of a TOpen value for messages and test traces ("missing" …).
const char* ReadOnlyFileOpenText(TReadOnlyFile::TOpen result);

// Test seam: after `bytes` more bytes have been read (by any TReadOnlyFile),
// reads fail as a failing disk would. A negative value turns it off.
// Tests only.
void ReadOnlyFileFailReadsAfter(int64_t bytes);

// Test seam: `hook` (a plain function, may be null) is called with the path
// at every open of a file that an Open's walk reached (none behind a
// refused link), from whichever thread opens, so tests can count how often
// each file is opened. Tests only.
void ReadOnlyFileOnOpen(void (*hook)(const std::string& path));

// How a long read learns that the work it serves was called off (the
// user's Cancel, SIGINT, SIGTERM, SIGHUP). While a TReadStopCheck lives, the
// readers that read a file chunk by chunk (text loading and detection,
// KOBTextFiles.h) ask ReadStopRequested() between two chunks, never before
// a file's first: a small file is read whole, and a large one (or one that
// keeps growing) ends one chunk after the stop, well within a second. A
// reader asked to stop fails as for a read that failed (ECANCELED), never as
// the end of the file.
//
// Checks belong to one thread and nest: the innermost one is asked. A read
// that runs inside the function (an event handler that it lets run) does
// not ask again. The function may throw; the exception leaves the read.
class TReadStopCheck : public TThreadStopCheck<TReadStopCheck> {
 public:
  // AStopRequested answers whether the reads of this thread should stop.
  explicit TReadStopCheck(std::function<bool()> AStopRequested) : TThreadStopCheck(std::move(AStopRequested)) {}

 private:
  friend bool ReadStopRequested();
};

// What the innermost TReadStopCheck of this thread answers now; false
// without one, and while it is being asked.
bool ReadStopRequested();

// Test seam: `hook` (a plain function, may be null) is called with the path
// and the size found once an open of a regular file succeeded, before
// anything of it is read, from whichever thread opens, so that tests can
// change a file between its open and its first read. Tests only.
void ReadOnlyFileOnOpenedForTests(void (*hook)(const std::string& path, int64_t size));

// Test seam: `hook` (a plain function, may be null) is called after every
// ReadAt that succeeded with its offset and the bytes it gave, on the thread
// that read, so tests can hold a reader inside a file or count what it read
// after a stop. Tests only.
void ReadOnlyFileOnReadForTests(void (*hook)(uint64_t offset, size_t got));
