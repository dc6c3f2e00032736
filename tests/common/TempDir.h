// A temporary folder for one test, removed with everything in it when the
// object goes out of scope. Fixtures are made in one line:
//   TempDir dir; auto p = dir.File("a.txt", "bytes");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Full path of `name` inside the folder (nothing is created).
  std::string operator/(std::string_view name) const;
  // Writes `content` to `name` (creating subfolders) and returns its full path.
  std::string File(std::string_view name, std::string_view content) const;
  // Creates the subfolder `name` and returns its full path.
  std::string Folder(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A file below ADepth nested folders, each named AFolderName, in AFolder:
// made and removed through descriptors, so that its whole path may be
// longer than the system lets a path be (PATH_MAX). Removed with the object.
class TDeepFile {
 public:
  TDeepFile(const std::string& AFolder, const std::string& AFolderName, int ADepth, const std::string& AName,
            std::string_view AContent);
  ~TDeepFile();
  TDeepFile(const TDeepFile&) = delete;
  TDeepFile& operator=(const TDeepFile&) = delete;

  const std::string& Path() const { return path_; }
  // The file's bytes, read through descriptors.
  std::string Read() const;

 private:
  std::string folder_, folderName_, name_, path_;
  int depth_ = 0;
};

// Whole content of a file as bytes ("" when it cannot be read).
std::string ReadBytes(const std::string& path);
// Bytes from a list of values: Bytes({0xEF, 0xBB, 0xBF}).
std::string Bytes(std::initializer_list<int> values);
// UTF-16 code units as bytes in the byte order (big endian with `be`), no mark.
std::string UTF16Bytes(std::u16string_view units, bool be);

// A small binary like a key ring (695 bytes, NUL bytes, no byte order mark):
// its zero bytes make detection guess UTF-32LE, and most of its units are no
// character, so decoding it in the guess would replace them by "?".
std::string KeyringLikeBytes();

// Bytes as spaced hexadecimal ("EF BB BF"), for readable failure messages.
std::string Hex(const std::string& bytes);
// Number of entries in a folder (to see that no temporary file was left).
size_t EntriesIn(const std::filesystem::path& folder);
// Makes a folder refuse new, renamed and removed entries (`on`), or lets it
// take them again: immutable when root runs the test (root writes any
// read-only folder), else without write bits. False when that cannot be
// done (a file system without immutable folders).
bool LockFolder(const std::string& folder, bool on);
