// Reading binary structures from a bounded buffer, and the few bytes of a
// file that a format reader needs.
//
// TByteCursor walks a byte range it does not own (the buffer must outlive
// it). Every read past the end marks the cursor failed and yields 0 or an
// empty view; once failed, it stays failed and every further read yields 0,
// so a reader checks Failed() once per structure, not after every field, and
// Pos() tells where it stopped. Nothing throws.
//
// TFileBytes reads pieces of one regular file through TReadOnlyFile, each
// piece capped (kMaxPiece), and counts the bytes read so that readers can be
// held to reading only what they need. A reader thread that must end early
// may hand it a stop flag: once the flag is set no further piece is read, so
// every loop of a reader ends at its next read, whatever the format. One
// object per file and thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/platform/ReadOnlyFile.h"

class TByteCursor {
 public:
  TByteCursor() = default;
  explicit TByteCursor(std::string_view bytes) : data_(bytes) {}
  TByteCursor(const void* data, size_t size) : data_(static_cast<const char*>(data), size) {}
  // A temporary string would be gone before the cursor reads it.
  explicit TByteCursor(std::string&&) = delete;

  size_t Pos() const { return pos_; }
  size_t Size() const { return data_.size(); }
  // Bytes from the position to the end (0 once failed).
  size_t Left() const { return failed_ ? 0 : data_.size() - pos_; }
  bool Failed() const { return failed_; }
  bool AtEnd() const { return Left() == 0; }
  // Marks the cursor failed (a reader's own check found the structure bad).
  void Fail() { failed_ = true; }

  uint8_t U8();
  uint16_t U16LE();
  uint16_t U16BE();
  uint32_t U24BE();
  uint32_t U32LE();
  uint32_t U32BE();
  uint64_t U64LE();
  uint64_t U64BE();
  // A 28-bit integer in four bytes of seven bits each (high bit of each byte
  // clear). A set high bit marks the cursor failed; the value is then 0.
  uint32_t Synchsafe32();
  // The next `count` bytes; a count past the end marks the cursor failed.
  std::string_view Take(size_t count);
  // The next `count` bytes up to the first NUL (the cursor still moves by
  // `count`): a fixed-width text field.
  std::string_view TakeText(size_t count);
  // Up to `count` bytes: fewer at the end, never failing.
  std::string_view TakeUpTo(size_t count);
  // Whether the next bytes are `bytes` (the cursor does not move).
  bool Peek(std::string_view bytes) const;
  void Skip(uint64_t count);
  // Moves to `pos` from the start; past the end fails.
  void Seek(uint64_t pos);

 private:
  // Start of the next `n` bytes, or null (and failed) when fewer are left.
  const unsigned char* Need(size_t n);

  std::string_view data_;
  size_t pos_ = 0;
  bool failed_ = false;
};

class TFileBytes {
 public:
  // The largest piece one Read may ask for; readers cap their own sizes far
  // below this, so it only stops a reader's mistake from allocating at will.
  static constexpr size_t kMaxPiece = 16u << 20;

  TReadOnlyFile::TOpen Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  // The flag tested before every read (null: none). Not owned; it must
  // outlive the reads made while it is set.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  // Whether a read was refused because the stop flag was set.
  bool Stopped() const { return stopped_; }
  // Size of the file when it was opened (0 when not open).
  uint64_t Size() const { return file_.Size() < 0 ? 0 : static_cast<uint64_t>(file_.Size()); }
  // Reads up to `count` bytes at `offset` into `out` (fewer at the end of the
  // file, none past it). False on an I/O error, when not open, or for a
  // count above kMaxPiece, or once the stop flag is set; `out` is then empty.
  bool Read(uint64_t offset, size_t count, std::string& out);
  // Exactly `count` bytes at `offset`, else false (the file ends first, or
  // any failure of Read).
  bool ReadExact(uint64_t offset, size_t count, std::string& out);
  // Bytes read from the file so far.
  uint64_t BytesRead() const { return bytesRead_; }
  // Whether a read failed with an I/O error (not merely the end of the file).
  bool IOFailed() const { return ioFailed_; }

 private:
  TReadOnlyFile file_;
  uint64_t bytesRead_ = 0;
  bool ioFailed_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  bool stopped_ = false;
};
