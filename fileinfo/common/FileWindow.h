// A window of a file's bytes for readers that hop through small headers
// (picture segments, container boxes and elements): reads are served from
// one buffer of a few KiB, refilled at the asked position when they fall
// outside it, so that a walk over many small headers costs few reads and its
// memory does not grow with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fileinfo/common/ByteCursor.h"

class TFileWindow {
 public:
  explicit TFileWindow(TFileBytes& file, size_t window = 4096) : file_(file), window_(window) {}
  // Up to `count` bytes at `pos`: fewer at the end of the file, none past it
  // or after a read error. The view stays valid until the next call.
  std::string_view At(uint64_t pos, size_t count);
  uint64_t Size() const { return file_.Size(); }

 private:
  TFileBytes& file_;
  size_t window_;
  std::string buf_;
  uint64_t start_ = 0;
};
