/*
 * Serves reads from one buffer and refills it at the asked position when the wanted bytes are not
 * all held.
 */
#include "fileinfo/common/FileWindow.h"

#include <algorithm>

std::string_view TFileWindow::At(uint64_t pos, size_t count) {
  const uint64_t size = file_.Size();
  if (pos >= size) return {};
  const uint64_t want = std::min<uint64_t>(count, size - pos);
  // `want` is already cut at the end of the file, so a short tail does not cause a refill each
  // time. Testing pos against start_ first keeps the subtractions from wrapping.
  if (pos < start_ || pos - start_ > buf_.size() || buf_.size() - (pos - start_) < want) {
    if (!file_.Read(pos, std::max(count, window_), buf_)) {
      buf_.clear();
      start_ = 0;
      return {};
    }
    start_ = pos;
  }
  const size_t off = static_cast<size_t>(pos - start_);
  return std::string_view(buf_).substr(off, std::min<size_t>(count, buf_.size() - off));
}
