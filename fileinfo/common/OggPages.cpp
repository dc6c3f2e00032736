/*
 * Parses Ogg page headers and offers page data, or a plain file range, as a source read in order.
 * TOggDataStream pulls pages through TOggPageReader into its buffer whenever a caller wants more
 * than it holds. The reader and the stream keep their own positions, so pages taken from the
 * reader directly are missing from the stream.
 */
#include "fileinfo/common/OggPages.h"

bool ReadOggPageHeader(TFileBytes& file, uint64_t pos, TOggPageHeader& header) {
  std::string h;
  if (!file.ReadExact(pos, 27, h) || h.compare(0, 4, "OggS") != 0) return false;
  TByteCursor c(h);
  c.Skip(5);
  header.Flags = c.U8();
  header.Granule = static_cast<int64_t>(c.U64LE());
  header.Serial = c.U32LE();
  header.Sequence = c.U32LE();
  c.Skip(4);  // checksum
  header.Segments = c.U8();
  std::string table;
  // On failure here `header` is already partly filled.
  if (!file.ReadExact(pos + 27, header.Segments, table)) return false;
  header.DataSize = 0;
  // The cast matters where char is signed: sizes 255 and 10 must add up to 265, not 9.
  for (char s : table) header.DataSize += static_cast<unsigned char>(s);
  header.HeaderSize = 27u + header.Segments;
  return true;
}

bool TOggPageReader::NextPage(std::string* out, TOggPageHeader* header) {
  TOggPageHeader h;
  if (!ReadOggPageHeader(file_, pos_, h)) return false;
  const uint64_t dataPos = pos_ + h.HeaderSize;
  if (out) {
    std::string data;
    if (!file_.ReadExact(dataPos, h.DataSize, data)) return false;
    out->append(data);
  } else if (file_.Size() < dataPos || file_.Size() - dataPos < h.DataSize) {
    return false;
  }
  // The position moves only after the page proved complete, so a failed call leaves it where it
  // was.
  pos_ = dataPos + h.DataSize;
  ++pages_;
  if (header) *header = h;
  return true;
}

bool TFileRangeSource::Read(size_t count, std::string& out) {
  out.clear();
  if (pos_ > end_ || end_ - pos_ < count) return false;
  if (!file_.ReadExact(pos_, count, out)) return false;
  pos_ += count;
  return true;
}

bool TFileRangeSource::Skip(uint64_t count) {
  // No read happens here to reveal a short file, so its size is checked as well as the range.
  if (pos_ > end_ || end_ - pos_ < count || file_.Size() < pos_ || file_.Size() - pos_ < count) return false;
  pos_ += count;
  return true;
}

bool TOggDataStream::Fill(size_t count) {
  // Loops because a page may carry little or no data.
  while (buf_.size() - used_ < count) {
    // Drop what was consumed before holding more.
    buf_.erase(0, used_);
    used_ = 0;
    if (!pages_.NextPage(&buf_)) return false;
  }
  return true;
}

bool TOggDataStream::Read(size_t count, std::string& out) {
  out.clear();
  if (count > TFileBytes::kMaxPiece || !Fill(count)) return false;
  out.assign(buf_, used_, count);
  used_ += count;
  return true;
}

bool TOggDataStream::Skip(uint64_t count) {
  while (count > 0) {
    const size_t held = buf_.size() - used_;
    if (held >= count) {
      used_ += static_cast<size_t>(count);
      return true;
    }
    count -= held;
    // NextPage appends, so the buffer is emptied first. Skipped pages are still read in full, one
    // at a time.
    buf_.clear();
    used_ = 0;
    if (!pages_.NextPage(&buf_)) return false;
  }
  return true;
}
