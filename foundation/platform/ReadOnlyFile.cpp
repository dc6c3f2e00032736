#include "foundation/platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <limits>
#include <utility>

#include "foundation/platform/SafeFile.h"

namespace {

// Bytes left before the test seam makes reads fail; negative = off.
std::atomic<int64_t> gFailReadsAfter{-1};
// Called at every Open when set (test seam).
std::atomic<void (*)(const std::string&)> gOnOpen{nullptr};
// Called after every read that succeeded when set (test seam).
std::atomic<void (*)(uint64_t, size_t)> gOnRead{nullptr};
// Called after every open that succeeded when set (test seam).
std::atomic<void (*)(const std::string&, int64_t)> gOnOpened{nullptr};

// Tells the test seam of an open that succeeded.
void NoteOpened(const std::string& path, int64_t size) {
  if (auto* hook = gOnOpened.load(std::memory_order_acquire)) hook(path, size);
}

TReadOnlyFile::TOpen FromErrno(int e) {
  using T = TReadOnlyFile::TOpen;
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return T::Missing;
    case EACCES:
    case EPERM:
      return T::Denied;
    case ELOOP:  // a link loop names no file at all
    case ENXIO:  // a socket, or a device with nothing behind it
    case ENODEV:
    case EISDIR:
      return T::NotRegular;
    default:
      return T::IOError;
  }
}

// Opens `name` (relative to `dirFd`) for reading. O_NONBLOCK: what took a
// file's place since its type was read (a FIFO, a device) must not block the
// open (a reader thread would hang); the caller checks the type again.
int OpenForReading(int dirFd, const char* name, int extraFlags) {
  int fd;
  do {
    fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The outcome of a failed look at a file just opened (errno tells why),
// which is closed: it was there, so never Missing.
TReadOnlyFile::TOpen LookFailed(int fd) {
  const TReadOnlyFile::TOpen why = FromErrno(errno);
  ::close(fd);
  return why == TReadOnlyFile::TOpen::Missing ? TReadOnlyFile::TOpen::IOError : why;
}

// Applies the test seam to a read of `want` bytes: how many may be read
// before the simulated failure (`want` when the seam is off).
size_t AllowedBySeam(size_t want, bool& fail) {
  fail = false;
  int64_t left = gFailReadsAfter.load(std::memory_order_relaxed);
  if (left < 0) return want;
  if (left == 0) {
    fail = true;
    return 0;
  }
  const size_t allowed = static_cast<uint64_t>(left) < want ? static_cast<size_t>(left) : want;
  gFailReadsAfter.store(left - static_cast<int64_t>(allowed), std::memory_order_relaxed);
  return allowed;
}

}  // namespace

TReadOnlyFile::~TReadOnlyFile() { Close(); }

TReadOnlyFile::TReadOnlyFile(TReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, -1)),
      version_(std::exchange(other.version_, TFileVersion{})),
      entry_(std::exchange(other.entry_, TFileIdentity{})),
      owner_(std::exchange(other.owner_, static_cast<uid_t>(-1))) {}

TReadOnlyFile& TReadOnlyFile::operator=(TReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, -1);
    version_ = std::exchange(other.version_, TFileVersion{});
    entry_ = std::exchange(other.entry_, TFileIdentity{});
    owner_ = std::exchange(other.owner_, static_cast<uid_t>(-1));
  }
  return *this;
}

void TReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = -1;
  version_ = {};
  entry_ = {};
  owner_ = static_cast<uid_t>(-1);
}

TReadOnlyFile::TOpen TReadOnlyFile::Open(const std::string& path) {
  // Every file a user names or a search finds is reached as a source is:
  // its folders and a link at its name followed only under the link rule,
  // one name at a time, and the file opened is the one the walk looked at
  // (a device is never opened at all). A refused link gives Denied, and
  // nothing behind it is looked at.
  TSafeWriteReport refused;
  return OpenSourceUnderLinkRule(path, *this, refused);
}

TReadOnlyFile::TOpen TReadOnlyFile::Take(int fd, const struct stat& st, const TFileIdentity& entry) {
  fd_ = fd;
  size_ = st.st_size < 0 ? 0 : static_cast<int64_t>(st.st_size);
  version_ = TFileVersion::Of(st);
  entry_ = entry;
  owner_ = st.st_uid;
  return TOpen::Ok;
}

TReadOnlyFile::TOpen TReadOnlyFile::OpenReached(int folderFd, const std::string& name, const std::string& path,
                                                const TFileIdentity& named, mode_t& kind) {
  Close();
  if (auto* hook = gOnOpen.load(std::memory_order_acquire)) hook(path);
  if (name.empty() || name.find('\0') != std::string::npos) {
    errno = ENOENT;
    return TOpen::Missing;
  }
  const int fd = OpenForReading(folderFd, name.c_str(), O_NOFOLLOW);
  if (fd < 0) return FromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) return LookFailed(fd);
  kind = st.st_mode & S_IFMT;
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : 0;
    return TOpen::NotRegular;
  }
  const TOpen taken = Take(fd, st, named.Known ? named : TFileIdentity::Of(st));
  NoteOpened(path, size_);
  return taken;
}

int32_t TReadOnlyFile::CopyMode() const { return CopyModeOf(fd_); }

TCopySource TReadOnlyFile::CopySource() const { return CopySourceOf(fd_); }

bool TReadOnlyFile::NumbersLast() const { return fd_ < 0 || ::NumbersLast(fd_); }

int TReadOnlyFile::DuplicateDescriptor() const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

TReadOnlyFile::TOpen TReadOnlyFile::OpenInFolder(int folderFd, const std::string& path, size_t nameStart,
                                                 struct statx& stx) {
  Close();
  if (auto* hook = gOnOpen.load(std::memory_order_acquire)) hook(path);
  if (nameStart >= path.size() || path.find('\0') != std::string::npos) return TOpen::Missing;
  const char* name = path.c_str() + nameStart;
  const int fd = OpenForReading(folderFd, name, O_NOFOLLOW);
  if (fd < 0) return FromErrno(errno);
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return LookFailed(fd);
  if (!S_ISREG(stx.stx_mode)) {
    ::close(fd);
    return TOpen::NotRegular;
  }
  fd_ = fd;
  size_ = static_cast<int64_t>(std::min<uint64_t>(stx.stx_size, std::numeric_limits<int64_t>::max()));
  version_.Identity = {static_cast<uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor)), stx.stx_ino, true};
  version_.Size = size_;
  version_.Modified = {static_cast<time_t>(stx.stx_mtime.tv_sec), static_cast<long>(stx.stx_mtime.tv_nsec)};
  version_.Changed = {static_cast<time_t>(stx.stx_ctime.tv_sec), static_cast<long>(stx.stx_ctime.tv_nsec)};
  version_.Mode = stx.stx_mode;
  version_.Owner = stx.stx_uid;
  version_.Group = stx.stx_gid;
  entry_ = version_.Identity;
  owner_ = stx.stx_uid;
  NoteOpened(path, size_);
  return TOpen::Ok;
}

bool TReadOnlyFile::ReadAt(uint64_t offset, void* buffer, size_t count, size_t& got) {
  got = 0;
  if (fd_ < 0) return false;
  constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  if (count == 0 || offset >= kMaxOffset) return true;  // nothing can be there
  if (count > kMaxOffset - offset) count = static_cast<size_t>(kMaxOffset - offset);
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < count) {
    bool fail = false;
    const size_t want = AllowedBySeam(count - got, fail);
    if (fail) {
      errno = EIO;
      return false;
    }
    const ssize_t r = ::pread(fd_, out + got, want, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;  // the end of the file
    got += static_cast<size_t>(r);
    // A read that stops short where the file ended when it was opened is the
    // end: no further call to confirm it, so a small file costs one read.
    if (got < count && size_ >= 0 && offset + got >= static_cast<uint64_t>(size_)) break;
  }
  if (auto* hook = gOnRead.load(std::memory_order_acquire)) hook(offset, got);
  return true;
}

bool TReadOnlyFile::ReadAll(std::string& bytes, int64_t maxBytes) {
  bytes.clear();
  if (size_ > maxBytes) {
    errno = EFBIG;
    return false;
  }
  try {
    bytes.reserve(static_cast<size_t>(std::max<int64_t>(size_, 0)) + 1);
    constexpr size_t kChunk = size_t{1} << 16;
    for (;;) {
      const size_t at = bytes.size();
      bytes.resize(at + kChunk);
      size_t got = 0;
      if (!ReadAt(at, bytes.data() + at, kChunk, got)) {
        if (errno == 0) errno = EIO;
        return false;
      }
      bytes.resize(at + got);
      if (bytes.size() > static_cast<uint64_t>(maxBytes)) {
        errno = EFBIG;
        return false;
      }
      if (got < kChunk) return true;
    }
  } catch (const std::exception&) {
    errno = ENOMEM;
    return false;
  }
}

TReadOnlyFile::TOpen ReadOnlyFileOpenOutcome(int AErrno) { return FromErrno(AErrno); }

const char* ReadOnlyFileOpenText(TReadOnlyFile::TOpen result) {
  switch (result) {
    case TReadOnlyFile::TOpen::Ok: return "ok";
    case TReadOnlyFile::TOpen::Missing: return "missing";
    case TReadOnlyFile::TOpen::NotRegular: return "not a regular file";
    case TReadOnlyFile::TOpen::Denied: return "denied";
    case TReadOnlyFile::TOpen::IOError: return "I/O error";
  }
  return "?";
}

void ReadOnlyFileFailReadsAfter(int64_t bytes) { gFailReadsAfter.store(bytes < 0 ? -1 : bytes); }

void ReadOnlyFileOnOpen(void (*hook)(const std::string& path)) { gOnOpen.store(hook, std::memory_order_release); }

bool ReadStopRequested() {
  TReadStopCheck* check = TReadStopCheck::Active();
  return check != nullptr && check->AskFunction();
}

void ReadOnlyFileOnOpenedForTests(void (*hook)(const std::string& path, int64_t size)) {
  gOnOpened.store(hook, std::memory_order_release);
}

void ReadOnlyFileOnReadForTests(void (*hook)(uint64_t offset, size_t got)) {
  gOnRead.store(hook, std::memory_order_release);
}
