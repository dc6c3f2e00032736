// One owner of one descriptor: what the safe writer's walks, the group's
// files and a run's held sources and copies keep open. Closed when it goes
// (or at Reset); moving hands it on; not copyable. A descriptor may also be
// borrowed from a lender that outlives it, and is then never closed here.
// One object belongs to one thread at a time.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, true)) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      Reset(std::exchange(other.fd_, -1));
      owned_ = std::exchange(other.owned_, true);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Ok() const { return fd_ >= 0; }
  // A borrowed descriptor is handed out as a copy of its own (-1 where none
  // can be made): its lender closes it.
  int Release() {
    if (!owned_) {
      owned_ = true;
      const int lent = std::exchange(fd_, -1);
      return ::fcntl(lent, F_DUPFD_CLOEXEC, 0);
    }
    return std::exchange(fd_, -1);
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = fd;
    owned_ = true;
  }
  // Uses `fd`, which its lender keeps open longer than this lives, without
  // closing it.
  void Borrow(int fd) {
    Reset(fd);
    owned_ = false;
  }

 private:
  int fd_ = -1;
  bool owned_ = true;
};
