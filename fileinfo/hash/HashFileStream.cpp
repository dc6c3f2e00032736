/*
 * Serves stream reads from a file reader that takes explicit offsets, with a small buffer for
 * single characters and direct reads for larger requests. Position, the sum of FBufferStart and
 * the consumed part of the get area, ties the methods together, so whoever replaces the get area
 * must set FBufferStart to match.
 */
#include "fileinfo/hash/HashFileStream.h"

#include <cstring>
#include <stdexcept>

uint64_t THashFileStreamBuf::Position() const {
  return FBufferStart + static_cast<uint64_t>(gptr() - eback());
}

THashFileStreamBuf::int_type THashFileStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const uint64_t pos = eback() == nullptr ? FBufferStart : Position();
  size_t got = 0;
  if (!FFile.ReadAt(pos, FBuffer.data(), FBuffer.size(), got)) throw std::runtime_error("file read failed");
  FBufferStart = pos;
  // At the end of the file got is 0 and the get area is empty, so the next call tries the file
  // again from the same offset.
  setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize THashFileStreamBuf::xsgetn(char* s, std::streamsize n) {
  std::streamsize done = 0;
  // What the small buffer still holds first, then straight from the file.
  const std::streamsize buffered = std::min<std::streamsize>(n, egptr() - gptr());
  if (buffered > 0) {
    std::memcpy(s, gptr(), static_cast<size_t>(buffered));
    gbump(static_cast<int>(buffered));
    done = buffered;
  }
  if (done < n) {
    const uint64_t pos = eback() == nullptr ? FBufferStart : Position();
    size_t got = 0;
    if (!FFile.ReadAt(pos, s + done, static_cast<size_t>(n - done), got)) throw std::runtime_error("file read failed");
    done += static_cast<std::streamsize>(got);
    // The direct read bypassed FBuffer, so its old content no longer matches the position.
    // Emptying the get area makes the next underflow refill from here.
    FBufferStart = pos + got;
    setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
  }
  return done;
}

THashFileStreamBuf::pos_type THashFileStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  int64_t base = 0;
  if (dir == std::ios_base::cur)
    base = static_cast<int64_t>(eback() == nullptr ? FBufferStart : Position());
  else if (dir == std::ios_base::end)
    base = FFile.Size();
  const int64_t target = base + static_cast<int64_t>(off);
  if (target < 0) return pos_type(off_type(-1));
  // Seeking reads nothing; it drops the buffered bytes, even for a query of the current position,
  // and the next read starts at target.
  FBufferStart = static_cast<uint64_t>(target);
  setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
  return pos_type(off_type(target));
}

THashFileStreamBuf::pos_type THashFileStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}
