// Internal to KOBHash64Funcs: how the file hash reads a file, and the stream
// buffer that lets HashStream read it.
//
// THashFileReader has the shape of the system's one read-only file reader
// (regular files only, opened without blocking, never throws; a short read
// only at the end, an I/O error never looks like the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

class THashFileReader {
 public:
  enum class TOpen { Ok, Missing, NotRegular, Denied, IOError };

  THashFileReader() = default;
  ~THashFileReader();
  THashFileReader(const THashFileReader&) = delete;
  THashFileReader& operator=(const THashFileReader&) = delete;

  TOpen Open(const std::string& path);
  int64_t Size() const { return size_; }
  // False on an I/O error; `got` < `count` only at the end of the file.
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t& got);

 private:
  int fd_ = -1;
  int64_t size_ = -1;
};

// A read-only, seekable stream buffer over an open file. Large reads go
// straight into the caller's buffer. A read error throws from the buffer,
// which the stream turns into its bad state (never into an end of file).
class THashFileStreamBuf : public std::streambuf {
 public:
  explicit THashFileStreamBuf(THashFileReader& AFile) : FFile(AFile), FBuffer(4096) {}

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  // File position of the next byte the stream takes.
  uint64_t Position() const;

  THashFileReader& FFile;
  std::vector<char> FBuffer;
  uint64_t FBufferStart = 0;  // file offset of FBuffer[0]
};
