// Internal to KOBHash64Funcs: the stream buffer through which HashStream
// reads a file opened with the system's read-only file reader.
#pragma once

#include <cstdint>
#include <streambuf>
#include <vector>

#include "foundation/platform/ReadOnlyFile.h"

// A read-only, seekable stream buffer over an open file (not owned; it must
// outlive the buffer). Large reads go straight into the caller's buffer. A
// read error throws from the buffer, which the stream turns into its bad
// state (never into an end of file).
class THashFileStreamBuf : public std::streambuf {
 public:
  explicit THashFileStreamBuf(TReadOnlyFile& AFile) : FFile(AFile), FBuffer(4096) {}

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  // File position of the next byte the stream takes.
  uint64_t Position() const;

  TReadOnlyFile& FFile;
  std::vector<char> FBuffer;
  uint64_t FBufferStart = 0;  // file offset of FBuffer[0]
};
