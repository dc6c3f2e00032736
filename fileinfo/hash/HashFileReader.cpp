/*
 * Opens regular files for reading by offset and puts a seekable input stream buffer on top. The
 * reader reports failures through return values; the buffer turns a failed read into an exception,
 * so that it cannot pass for the end of the file. The buffer's place in the file is FBufferStart
 * plus the consumed part of the get area, and refills, direct reads and seeks all keep that sum
 * right. The buffer holds a reference to the reader, which must outlive it.
 */
#include "fileinfo/hash/HashFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

THashFileReader::~THashFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

// An earlier file is closed first, so after a failed Open the object holds no file and Size() is
// -1. The new descriptor is stored only once all checks have passed.
THashFileReader::TOpen THashFileReader::Open(const std::string& path) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    size_ = -1;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR: return TOpen::Missing;
      case EACCES:
      case EPERM: return TOpen::Denied;
      case ELOOP:
      case EISDIR:
      // Opening a socket by its path ends here, for instance.
      case ENXIO: return TOpen::NotRegular;
      default: return TOpen::IOError;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return TOpen::IOError;
  }
  // Directories and FIFOs can be opened read-only without an error, so the type is checked on the
  // descriptor, which is sure to be the file that was opened.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return TOpen::NotRegular;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  // The size as of opening; a file that grows later does not change it, and seeks from the end
  // count from this value.
  size_ = static_cast<int64_t>(st.st_size);
  return TOpen::Ok;
}

bool THashFileReader::ReadAt(uint64_t offset, void* buffer, size_t count, size_t& got) {
  got = 0;
  if (fd_ < 0) return false;
  auto* out = static_cast<char*>(buffer);
  while (got < count) {
    // One pread may return less than asked, so the loop goes on until count is reached or 0
    // signals the end. The descriptor's own offset is not used.
    const ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

uint64_t THashFileStreamBuf::Position() const {
  return FBufferStart + static_cast<uint64_t>(gptr() - eback());
}

THashFileStreamBuf::int_type THashFileStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Before the first setg there is no get area, and FBufferStart alone gives the position.
  const uint64_t pos = eback() == nullptr ? FBufferStart : Position();
  size_t got = 0;
  if (!FFile.ReadAt(pos, FBuffer.data(), FBuffer.size(), got)) throw std::runtime_error("file read failed");
  FBufferStart = pos;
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
    // With 96 bytes left in a buffer that started at 0 and held 4096, a request for 10000 copies
    // those 96 and reads 9904 from offset 4096; FBufferStart becomes 14000.
    if (!FFile.ReadAt(pos, s + done, static_cast<size_t>(n - done), got)) throw std::runtime_error("file read failed");
    done += static_cast<std::streamsize>(got);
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
  // A negative target fails before anything is changed. One past the end is accepted, and the next
  // read there finds the end of the file.
  if (target < 0) return pos_type(off_type(-1));
  FBufferStart = static_cast<uint64_t>(target);
  setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
  return pos_type(off_type(target));
}

THashFileStreamBuf::pos_type THashFileStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}
