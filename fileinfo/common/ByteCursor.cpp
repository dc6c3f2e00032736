/*
 * Decodes integers and text from a byte range, and fetches such ranges from a file. The cursor's
 * fixed-size reads and Take go through Need, which does the bounds check and the move in one
 * place; Skip and Seek make their own checks. On the file side, Read applies the stop flag, the
 * piece limit and the end of the file, and ReadExact adds the demand for a full count.
 */
#include "fileinfo/common/ByteCursor.h"

// Compares with the bytes left instead of adding n to pos_, which could wrap for a huge n. As pos_
// never exceeds the size, the subtraction is sound. A refused request does not move the position.
const unsigned char* TByteCursor::Need(size_t n) {
  if (failed_ || data_.size() - pos_ < n) {
    failed_ = true;
    return nullptr;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
  pos_ += n;
  return p;
}

uint8_t TByteCursor::U8() {
  const unsigned char* p = Need(1);
  return p ? p[0] : 0;
}

uint16_t TByteCursor::U16LE() {
  const unsigned char* p = Need(2);
  return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

uint16_t TByteCursor::U16BE() {
  const unsigned char* p = Need(2);
  return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

uint32_t TByteCursor::U24BE() {
  const unsigned char* p = Need(3);
  return p ? (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2] : 0;
}

uint32_t TByteCursor::U32LE() {
  const unsigned char* p = Need(4);
  // Each byte is widened before the shift; a top byte of 0x80 or more shifted as int would run
  // into the sign bit.
  return p ? uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24) : 0;
}

uint32_t TByteCursor::U32BE() {
  const unsigned char* p = Need(4);
  return p ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3] : 0;
}

// Two statements fix the order of the reads. If only the first half is there, the result is 0 but
// the position has moved by 4.
uint64_t TByteCursor::U64LE() {
  const uint64_t lo = U32LE();
  const uint64_t hi = U32LE();
  return failed_ ? 0 : lo | (hi << 32);
}

uint64_t TByteCursor::U64BE() {
  const uint64_t hi = U32BE();
  const uint64_t lo = U32BE();
  return failed_ ? 0 : lo | (hi << 32);
}

uint32_t TByteCursor::Synchsafe32() {
  const unsigned char* p = Need(4);
  if (!p) return 0;
  if ((p[0] | p[1] | p[2] | p[3]) & 0x80) {
    failed_ = true;
    return 0;
  }
  // Seven bits per byte: 00 00 02 01 gives 2 * 128 + 1 = 257.
  return (uint32_t{p[0]} << 21) | (uint32_t{p[1]} << 14) | (uint32_t{p[2]} << 7) | p[3];
}

std::string_view TByteCursor::Take(size_t count) {
  const unsigned char* p = Need(count);
  return p ? std::string_view(reinterpret_cast<const char*>(p), count) : std::string_view();
}

std::string_view TByteCursor::TakeText(size_t count) {
  std::string_view s = Take(count);
  const size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

std::string_view TByteCursor::TakeUpTo(size_t count) {
  const size_t n = count < Left() ? count : Left();
  return failed_ ? std::string_view() : Take(n);
}

bool TByteCursor::Peek(std::string_view bytes) const {
  return !failed_ && data_.size() - pos_ >= bytes.size() && data_.substr(pos_, bytes.size()) == bytes;
}

void TByteCursor::Skip(uint64_t count) {
  if (failed_ || data_.size() - pos_ < count) {
    failed_ = true;
    return;
  }
  pos_ += static_cast<size_t>(count);
}

// The end itself is a valid target, and moving back is allowed, but a failed cursor stays failed.
void TByteCursor::Seek(uint64_t pos) {
  if (failed_ || pos > data_.size()) {
    failed_ = true;
    return;
  }
  pos_ = static_cast<size_t>(pos);
}

// Resets the counters and the stopped state but keeps the stop flag pointer, so a flag still set
// refuses the next read.
TReadOnlyFile::TOpen TFileBytes::Open(const std::string& path) {
  bytesRead_ = 0;
  ioFailed_ = false;
  stopped_ = false;
  return file_.Open(path);
}

bool TFileBytes::Read(uint64_t offset, size_t count, std::string& out) {
  out.clear();
  // The stop is remembered: clearing the flag later does not allow reads again until the next
  // Open.
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) stopped_ = true;
  if (stopped_ || !file_.IsOpen() || count > kMaxPiece) return false;
  // Nothing lies past the size seen at the open; asking for it allocates nothing.
  const uint64_t size = Size();
  // Reading past the end succeeds with an empty `out`, so callers of Read must check the size they
  // got.
  if (offset >= size) return true;
  if (count > size - offset) count = static_cast<size_t>(size - offset);
  out.resize(count);
  size_t got = 0;
  const bool ok = file_.ReadAt(offset, out.data(), count, got);
  bytesRead_ += got;
  if (!ok) {
    ioFailed_ = true;
    out.clear();
    return false;
  }
  out.resize(got);
  return true;
}

// When the file ends early, `out` still holds the shorter piece although the result is false.
bool TFileBytes::ReadExact(uint64_t offset, size_t count, std::string& out) {
  return Read(offset, count, out) && out.size() == count;
}
