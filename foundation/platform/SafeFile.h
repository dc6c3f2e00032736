// Safe replacement of a file's content: the bytes go to a temporary file in
// the target's folder, which is flushed to disk, given the owner, group and
// permission bits of the file it replaces, and renamed over the target. On
// any failure the temporary file is removed, the old file is untouched, and
// false is returned.
//
// Symbolic links: a link at the target path is replaced by the new file,
// never followed, unless the target is the source converted in place and the
// link passes the link rule (TSafeWriteTarget); then the file it leads to is
// replaced, after checking that it is the file that was loaded.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "foundation/platform/FileIdentity.h"

// What a write is told about its target. By default (nothing set) a link at
// the target path is replaced, never followed: a link planted where a file is
// written cannot turn the write against the file it leads to.
//
// SourceInPlace: the target is the source being converted in place, as the
// user named it or a searched folder held it. A link there is followed only
// when every link on the way belongs to the user running the program or to
// the owner of the file it leads to (the kernel's protected-symlinks rule,
// applied here because the writer resolves links itself), and, for a source
// found in a searched folder, when that file lies inside the folder.
struct TSafeWriteTarget {
  bool SourceInPlace = false;
  // The folder that was searched when the source was found ("" when the
  // user named it).
  std::string SearchedFolder;
  // When known, the file replaced must be this one (the file that was
  // loaded): checked when the writer opens and again right before the rename.
  TFileIdentity Expected;
};

// Why a write was refused by the rules above (None for every other failure).
enum class TSafeWriteRefusal : uint8_t {
  None,
  LinkOwner,    // a link of the source belongs to another user than the file it leads to
  LinkOutside,  // a link of the source leads outside the folder it was found in
  Changed,      // the path no longer names the file that was loaded (replaced, or swapped for a link)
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

// What a writer's last Open and Commit did beyond success or failure.
struct TSafeWriteReport {
  TSafeWriteRefusal Refusal = TSafeWriteRefusal::None;
  TSafeWriteOwnership Ownership;
};

// The path a write to APath replaces under the link rule: APath itself, or,
// for a source in place whose link passes the rule, the file the link leads
// to. False with ARefusal set when the rule refuses; false with None when the
// path cannot be looked at or a chain of links does not end.
bool ResolveWritePath(const std::string& APath, const TSafeWriteTarget& ATarget, std::string& ARealPath,
                      TSafeWriteRefusal& ARefusal);

// Gives the new file behind AFd the owner and group of the file it replaces
// (AOld) where the system allows (root may give a file away; others may set a
// group they belong to), and AOld's permission bits; the set-ID bits only
// when owner and group were both kept. AOut tells what was kept. False when
// the bits cannot be set.
bool KeepOwnerAndMode(int AFd, const struct stat& AOld, TSafeWriteOwnership& AOut);

// Whether ARealPath still names the file AExpected identifies (true when
// AExpected is unknown): not a link, and the same device and inode. Called
// right before the rename that replaces it; the writer holds the expected
// file open from Open to then, so that its inode number cannot meanwhile be
// given to a file put in its place.
bool CheckWriteIdentity(const std::string& ARealPath, const TFileIdentity& AExpected);

// Writes a file's new content chunk by chunk, so that a large content never
// has to be held in memory whole:
//
//   TSafeFileWriter w;
//   if (!w.Open(path)) fail;
//   while (...) if (!w.Write(chunk)) fail;
//   if (!w.Commit()) fail;
//
// The target is replaced only by a successful Commit. Until then (and after
// any failure, or when the writer is destroyed or Abort is called) the old
// file stays untouched and the temporary file is removed. Each Write is one
// system call (or a few): give it large chunks. Not copyable; one writer
// belongs to one thread.
class TSafeFileWriter {
 public:
  TSafeFileWriter() = default;
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  // Checks the target and creates the temporary file beside it; with
  // `append`, the existing file's bytes are copied into it first (a link at
  // the target, which is replaced, has none). Missing parent folders are
  // created when `createFolders` is true. Fails (false) for a target that is
  // not a regular file (folder, FIFO, device), a file the caller may not
  // write, a write the link rule refuses (Report().Refusal), and when the
  // writer is already open.
  bool Open(const std::string& path, bool append = false, bool createFolders = true);
  bool Open(const std::string& path, const TSafeWriteTarget& target, bool append = false,
            bool createFolders = true);
  // Adds bytes to the new content. False when the writer is not open or
  // anything failed so far; a failure also removes the temporary file.
  bool Write(std::string_view bytes);
  // Flushes the new content to disk, gives it the old file's owner and
  // permission bits (KeepOwnerAndMode), checks the expected identity and
  // renames it over the target. False on any failure, with the target
  // untouched. The writer is closed afterwards either way.
  bool Commit();
  // Drops the new content: the temporary file is removed, the target stays
  // as it was. Nothing happens when the writer is not open.
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }
  // Refusal and ownership of the last Open and Commit.
  const TSafeWriteReport& Report() const { return report_; }

 private:
  int fd_ = -1;
  std::string tmp_;     // the temporary file
  std::string target_;  // the file it replaces (links resolved)
  std::string dir_;     // their folder ("" for the current one)
  bool exists_ = false;
  struct stat old_ {};       // of the file replaced
  TFileIdentity expected_;  // the file the rename must replace (unknown: any)
  int heldFd_ = -1;         // that file, held open (O_PATH) until the rename
  bool HoldExpected(const std::filesystem::path& target, const TFileIdentity& expected);
  void ReleaseExpected();
  TSafeWriteReport report_;
  int64_t written_ = 0;
  int64_t started_ = 0;  // bytes whose writing to the disk has been started
};

// Replaces (or creates) `path` with `bytes`. With `append`, the new content is
// the existing file's bytes followed by `bytes` (still written to a temporary
// file and renamed, so a failure never leaves a partly appended file).
// Missing parent folders are created when `createFolders` is true.
// Fails (false) for a target that is not a regular file (folder, FIFO,
// device), a file the caller may not write, and a symbolic-link loop.
bool SafeWriteFile(const std::string& path, std::string_view bytes, bool append = false,
                   bool createFolders = true);

// While one lives on a thread, the safe writes of that thread leave the
// flush of the folder they renamed into to it: each folder is flushed once
// when the scope ends (Finish, or the destructor), not once per file. A run
// over many files in one folder opens one around the run. The file's own
// flush before the rename stays, so a crash before the folder flush leaves
// either the old file or the new one, both whole; only the rename may be
// lost. Scopes nest: an inner scope hands its folders to the outer one. Not
// copyable; destroy scopes in the reverse order of their creation.
class TDeferredFolderFlush {
 public:
  TDeferredFolderFlush();
  ~TDeferredFolderFlush();
  TDeferredFolderFlush(const TDeferredFolderFlush&) = delete;
  TDeferredFolderFlush& operator=(const TDeferredFolderFlush&) = delete;
  // Flushes the folders noted so far (or hands them to the enclosing scope).
  void Finish();

 private:
  friend class TSafeFileWriter;
  void Note(const std::string& dir);
  std::unordered_set<std::string> dirs_;
  std::string last_;  // the folder noted last: most writes go there again
  TDeferredFolderFlush* outer_ = nullptr;
};

// Test seam: how many folder flushes the safe writes of this process have
// made so far.
uint64_t SafeFileFolderFlushesForTests();

// Test seam: `hook` (a plain function, may be null) is called with the path
// about to be replaced at every commit, after the content was flushed and
// right before the identity check and the rename, so that tests can swap
// the file for a link there. Not synchronised; tests only.
void SafeFileBeforeRenameForTests(void (*hook)(const std::string& path));

// Test seam: make the next writes fail after `bytes` bytes have been written
// to the temporary file (as a full disk would). A negative value turns it off.
// Not synchronised; tests only.
void SafeFileFailWritesAfter(int64_t bytes);
