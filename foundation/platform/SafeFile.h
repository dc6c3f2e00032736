// Safe replacement of a file's content: the bytes go to a temporary file in
// the target's folder, which is flushed to disk, given the permission bits of
// the file it replaces, and renamed over the target (through a symbolic link,
// the link's target is replaced). On any failure the temporary file is
// removed, the old file is untouched, and false is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Replaces (or creates) `path` with `bytes`. With `append`, the new content is
// the existing file's bytes followed by `bytes` (still written to a temporary
// file and renamed, so a failure never leaves a partly appended file).
// Missing parent folders are created when `createFolders` is true.
// Fails (false) for a target that is not a regular file (folder, FIFO,
// device), a file the caller may not write, and a symbolic-link loop.
bool SafeWriteFile(const std::string& path, std::string_view bytes, bool append = false,
                   bool createFolders = true);

// Test seam: make the next writes fail after `bytes` bytes have been written
// to the temporary file (as a full disk would). A negative value turns it off.
// Not synchronised; tests only.
void SafeFileFailWritesAfter(int64_t bytes);
