// Ogg pages and the data they carry, read from a file for the information
// readers.
//
// TOggPageReader walks pages from a file position; each page is checked to
// lie wholly in the file before its data is read, and every page moves the
// reader forward by at least its 27-byte header, so a walk ends at the end of
// the file. TOggDataStream joins the data of consecutive pages into one byte
// stream (packets are not told apart, as the readers need only the first
// packets) and holds at most one page beyond what is asked for. Nothing
// throws; a source that runs out of pages fails.
#pragma once

#include <cstdint>
#include <string>

#include "fileinfo/common/ByteCursor.h"

struct TOggPageHeader {
  uint8_t Flags = 0;
  int64_t Granule = 0;
  uint32_t Serial = 0, Sequence = 0;
  uint8_t Segments = 0;
  uint32_t DataSize = 0;    // sum of the segment sizes
  uint32_t HeaderSize = 0;  // 27 + segments
};

// Reads the page header at `pos` (the 27 bytes and the segment table).
// False when "OggS" is not there or the header runs past the end.
bool ReadOggPageHeader(TFileBytes& file, uint64_t pos, TOggPageHeader& header);

class TOggPageReader {
 public:
  TOggPageReader(TFileBytes& file, uint64_t pos) : file_(file), pos_(pos) {}
  // Reads the page at the current position and appends its data to `out`
  // (skips it when `out` is null). False when there is no page there, it
  // runs past the end of the file, or a read fails.
  bool NextPage(std::string* out, TOggPageHeader* header = nullptr);
  uint64_t Pos() const { return pos_; }
  int64_t PageCount() const { return pages_; }

 private:
  TFileBytes& file_;
  uint64_t pos_;
  int64_t pages_ = 0;
};

// A byte source that a reader consumes in order.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Exactly `count` bytes into `out`, else false.
  virtual bool Read(size_t count, std::string& out) = 0;
  // Passes over `count` bytes without keeping them; false when they are not there.
  virtual bool Skip(uint64_t count) = 0;
};

// The bytes of a file between two positions.
class TFileRangeSource : public TByteSource {
 public:
  TFileRangeSource(TFileBytes& file, uint64_t pos, uint64_t end) : file_(file), pos_(pos), end_(end) {}
  bool Read(size_t count, std::string& out) override;
  bool Skip(uint64_t count) override;
  uint64_t Pos() const { return pos_; }

 private:
  TFileBytes& file_;
  uint64_t pos_, end_;
};

// The data of consecutive Ogg pages as one stream.
class TOggDataStream : public TByteSource {
 public:
  explicit TOggDataStream(TOggPageReader& pages) : pages_(pages) {}
  // Starts with data already read (the rest of a page read before).
  void Prime(std::string data) { buf_ = std::move(data), used_ = 0; }
  bool Read(size_t count, std::string& out) override;
  bool Skip(uint64_t count) override;

 private:
  bool Fill(size_t count);  // until `count` unread bytes are held
  TOggPageReader& pages_;
  std::string buf_;
  size_t used_ = 0;
};
