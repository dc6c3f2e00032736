// Safe replacement of a file's content: the bytes go to a temporary file in
// the target's folder, which is flushed to disk, given the permission bits of
// the file it replaces, and renamed over the target (through a symbolic link,
// the link's target is replaced). On any failure the temporary file is
// removed, the old file is untouched, and false is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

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
  // `append`, the existing file's bytes are copied into it first. Missing
  // parent folders are created when `createFolders` is true. Fails (false)
  // for a target that is not a regular file (folder, FIFO, device), a file
  // the caller may not write, a symbolic-link loop, and when the writer is
  // already open.
  bool Open(const std::string& path, bool append = false, bool createFolders = true);
  // Adds bytes to the new content. False when the writer is not open or
  // anything failed so far; a failure also removes the temporary file.
  bool Write(std::string_view bytes);
  // Flushes the new content to disk, gives it the old file's owner and
  // permission bits and renames it over the target. False on any failure,
  // with the target untouched. The writer is closed afterwards either way.
  bool Commit();
  // Drops the new content: the temporary file is removed, the target stays
  // as it was. Nothing happens when the writer is not open.
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string tmp_;     // the temporary file
  std::string target_;  // the file it replaces (links resolved)
  std::string dir_;     // their folder ("" for the current one)
  bool exists_ = false;
  uint32_t uid_ = 0, gid_ = 0, mode_ = 0;  // of the file replaced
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

// Test seam: make the next writes fail after `bytes` bytes have been written
// to the temporary file (as a full disk would). A negative value turns it off.
// Not synchronised; tests only.
void SafeFileFailWritesAfter(int64_t bytes);
