// Tests over the read seams of ReadOnlyFile.h: a file that is empty when it
// is opened and grows right after (as a log another program writes, or as
// the system's files in /proc say they are empty whatever they hold), and a
// count of the reads made meanwhile, with an action once a read reaches an
// offset. The seams take plain functions, so the state is global: one
// object of each kind at a time.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/platform/ReadOnlyFile.h"

namespace read_seams {

inline std::mutex gLock;
inline std::string gGrowPath;     // under gLock; emptied once grown
inline std::string gGrowContent;  // what it is given
inline off_t gGrowSize = 0;       // the size it is given (a hole after the content)
inline std::atomic<uint64_t> gReads{0}, gBytes{0};
inline std::function<void()> gAtOffset;  // set before the counter
inline std::atomic<uint64_t> gActAt{0};
inline std::atomic<bool> gActed{false}, gActionDone{false};
inline std::atomic<uint64_t> gLaterReadsPast{0};

inline void GrowAtOpen(const std::string& APath, int64_t ASize) {
  std::lock_guard guard(gLock);
  if (ASize != 0 || APath != gGrowPath) return;
  const int fd = ::open(APath.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, gGrowContent.data(), gGrowContent.size());
  if (gGrowSize > static_cast<off_t>(gGrowContent.size())) (void)!::ftruncate(fd, gGrowSize);
  ::close(fd);
  gGrowPath.clear();
}

inline void CountRead(uint64_t AOffset, size_t AGot) {
  gReads.fetch_add(1);
  gBytes.fetch_add(AGot);
  if (AOffset < gActAt.load() || !gAtOffset) return;
  if (gActionDone) {
    gLaterReadsPast.fetch_add(1);
  } else if (!gActed.exchange(true)) {
    gAtOffset();
    gActionDone = true;
  }
}

}  // namespace read_seams

// Makes APath an empty file that is given AContent (and a hole up to
// ASize, where that is more) right after its first open, before anything
// of it is read.
class TGrowAtOpen {
 public:
  TGrowAtOpen(const std::string& APath, std::string AContent, off_t ASize = 0) {
    const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    std::lock_guard guard(read_seams::gLock);
    read_seams::gGrowPath = APath;
    read_seams::gGrowContent = std::move(AContent);
    read_seams::gGrowSize = ASize;
    ReadOnlyFileOnOpenedForTests(read_seams::GrowAtOpen);
  }
  ~TGrowAtOpen() {
    ReadOnlyFileOnOpenedForTests(nullptr);
    std::lock_guard guard(read_seams::gLock);
    read_seams::gGrowPath.clear();
  }
  TGrowAtOpen(const TGrowAtOpen&) = delete;
  TGrowAtOpen& operator=(const TGrowAtOpen&) = delete;
};

// Counts the reads (ReadAt calls that succeeded) and their bytes while it
// lives; AAct (may be empty) is called once, on the reading thread, when a
// read at AActAt or later has been made, and the reads that reach so far
// after it has returned are counted apart.
class TReadCounter {
 public:
  explicit TReadCounter(std::function<void()> AAct = {}, uint64_t AActAt = 0) {
    read_seams::gReads = 0;
    read_seams::gBytes = 0;
    read_seams::gActed = false;
    read_seams::gActionDone = false;
    read_seams::gLaterReadsPast = 0;
    read_seams::gActAt = AActAt;
    read_seams::gAtOffset = std::move(AAct);
    ReadOnlyFileOnReadForTests(read_seams::CountRead);
  }
  ~TReadCounter() {
    ReadOnlyFileOnReadForTests(nullptr);
    read_seams::gAtOffset = nullptr;
  }
  TReadCounter(const TReadCounter&) = delete;
  TReadCounter& operator=(const TReadCounter&) = delete;

  uint64_t Reads() const { return read_seams::gReads; }
  uint64_t Bytes() const { return read_seams::gBytes; }
  bool Acted() const { return read_seams::gActionDone; }
  // Reads at AActAt or later made after AAct returned.
  uint64_t LaterReadsPast() const { return read_seams::gLaterReadsPast; }
};
