// The Matroska / WebM reader of TVideoInfo: a walk over EBML element headers
// that stops as soon as the SeekHead, Info and Tracks are known. Every
// element moves a walk forward by its header (at least two bytes), each walk
// ends at the end of the file (an element reaching past it ends the walk
// there) and all walks of one file share the kMaxElements budget.
#include <algorithm>
#include <bit>
#include <cstring>

#include "fileinfo/common/FileWindow.h"
#include "fileinfo/video/KOBVideoInfo.h"

namespace {

constexpr uint64_t kEbml = 0x1A45DFA3, kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB,
                   kSeekID = 0x53AB, kSeekPosition = 0x53AC, kInfo = 0x1549A966, kTimecodeScale = 0x2AD7B1,
                   kDuration = 0x4489, kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kVideo = 0xE0, kPixelWidth = 0xB0,
                   kPixelHeight = 0xBA, kCluster = 0x1F43B675, kSimpleBlock = 0xA3, kBlockGroup = 0xA0,
                   kCrc32 = 0xBF, kVoid = 0xEC;
constexpr uint64_t kNoID = ~uint64_t(0);  // an ID of nine bytes (first byte 00) matches nothing
constexpr uint64_t kUnknown = ~uint64_t(0);

uint64_t AddSat(uint64_t a, uint64_t b) { return b > ~uint64_t(0) - a ? ~uint64_t(0) : a + b; }

struct TElement {
  uint64_t Start = 0, ID = 0, Size = 0, DataStart = 0;
  uint64_t End() const { return AddSat(DataStart, Size); }
};

class TEbmlReader {
 public:
  TEbmlReader(TFileWindow& win, int64_t& budget) : win_(win), budget_(budget) {}

  // The size field at `pos`: the length marker removed, a first byte 00
  // giving 0 over eight bytes. False when it is not wholly in the file.
  bool Size(uint64_t pos, uint64_t& size, uint64_t& next) {
    const std::string_view v = win_.At(pos, 8);
    if (v.empty()) return false;
    const auto b0 = static_cast<unsigned char>(v[0]);
    const int len = b0 == 0 ? 8 : std::countl_zero(b0) + 1;
    if (v.size() < size_t(len)) return false;
    size = b0 == 0 ? 0 : (b0 & (0xFFu >> len));
    for (int k = 1; k < len && b0 != 0; ++k) size = size << 8 | static_cast<unsigned char>(v[k]);
    next = pos + len;
    return true;
  }

  // The element header at `pos`; false at the end of the file, for a header
  // cut by it, or when the budget is spent.
  bool Element(uint64_t pos, TElement& e) {
    if (--budget_ < 0) return false;
    const std::string_view v = win_.At(pos, 9);
    if (v.empty()) return false;
    const auto b0 = static_cast<unsigned char>(v[0]);
    const int idLen = b0 == 0 ? 9 : std::countl_zero(b0) + 1;
    if (v.size() < size_t(idLen)) return false;
    e.ID = 0;
    for (int k = 0; k < idLen; ++k) e.ID = e.ID << 8 | static_cast<unsigned char>(v[k]);
    if (idLen == 9) e.ID = kNoID;
    e.Start = pos;
    return Size(pos + idLen, e.Size, e.DataStart);
  }

  // Unsigned payload of 1 to 8 bytes; any other length gives 0.
  uint64_t Unsigned(const TElement& e) {
    if (e.Size == 0 || e.Size > 8) return 0;
    const std::string_view v = win_.At(e.DataStart, size_t(e.Size));
    if (v.size() != e.Size) return 0;
    uint64_t n = 0;
    for (char ch : v) n = n << 8 | static_cast<unsigned char>(ch);
    return n;
  }

  // Float payload: a 4-byte single or an 8-byte double; else 0.
  double Float(const TElement& e) {
    if (e.Size != 4 && e.Size != 8) return 0;
    const std::string_view v = win_.At(e.DataStart, size_t(e.Size));
    if (v.size() != e.Size) return 0;
    uint64_t n = 0;
    for (char ch : v) n = n << 8 | static_cast<unsigned char>(ch);
    return e.Size == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(n)))
                       : std::bit_cast<double>(n);
  }

  std::string_view Bytes(uint64_t pos, size_t n) { return win_.At(pos, n); }

 private:
  TFileWindow& win_;
  int64_t& budget_;
};

}  // namespace

bool TVideoInfo::ReadMKV(TFileBytes& AFile) {
  const uint64_t fileSize = AFile.Size();
  if (fileSize < 10) return false;
  TFileWindow win(AFile);
  int64_t budget = kMaxElements;
  TEbmlReader r(win, budget);
  TElement header;
  if (!r.Element(0, header) || header.ID != kEbml) return false;
  const uint64_t headerEnd = header.End();
  if (headerEnd > fileSize || fileSize - headerEnd < 16) return false;
  TElement segment;
  if (!r.Element(headerEnd, segment) || segment.ID != kSegment) return false;
  const uint64_t segmentEnd = segment.End();

  uint64_t seekStart = kUnknown, seekDataStart = kUnknown, seekEnd = kUnknown;
  uint64_t infoStart = kUnknown, infoEnd = kUnknown, tracksStart = kUnknown;
  int64_t blocks = 0;

  // Top level.
  for (uint64_t pos = segment.DataStart;;) {
    TElement e;
    if (!r.Element(pos, e)) break;
    if (e.ID == kSeekHead) {
      seekStart = e.Start, seekDataStart = e.DataStart, seekEnd = e.End();
    } else if (e.ID == kInfo) {
      infoStart = e.DataStart, infoEnd = e.End();
    } else if (e.ID == kTracks) {
      tracksStart = e.DataStart;
    } else if (e.ID == kCluster && ReadFramesPerSecondMKV) {
      const uint64_t end = std::min(e.End(), fileSize);
      for (uint64_t q = e.DataStart; q < end;) {
        TElement child;
        if (!r.Element(q, child)) break;
        if (child.ID == kSimpleBlock || child.ID == kBlockGroup) ++blocks;
        q = child.End();
      }
    }
    if (!ReadFramesPerSecondMKV && seekStart != kUnknown && infoStart != kUnknown && tracksStart != kUnknown) break;
    // An element that reaches past the file (a cut file, an unknown-size
    // cluster) ends the walk here.
    if (e.End() > fileSize) break;
    pos = e.End();
    if (pos >= fileSize || fileSize - pos <= 8 || pos >= segmentEnd) break;
  }

  // SeekHead entries, searched in steps of two bytes so that a CRC element
  // before them is passed over.
  if (seekStart != kUnknown && (infoStart == kUnknown || tracksStart == kUnknown)) {
    const uint64_t end = std::min(seekEnd, fileSize);
    for (uint64_t p = seekDataStart; p < end && budget-- > 0;) {
      const std::string_view id = r.Bytes(p, 2);
      if (id.size() < 2) break;
      if (id != "\x4D\xBB") {
        p += 2;
        continue;
      }
      TElement seek, seekId, seekPos;
      if (!r.Element(p, seek)) break;
      const uint64_t next = seek.End();
      if (r.Element(seek.DataStart, seekId) && seekId.ID == kSeekID && r.Element(seekId.End(), seekPos) &&
          seekPos.ID == kSeekPosition) {
        const uint64_t target = AddSat(seekStart, r.Unsigned(seekPos));
        const uint64_t targetId = r.Unsigned(seekId);
        uint64_t size = 0, dataStart = 0;
        if ((targetId == kInfo || targetId == kTracks) && target < fileSize && r.Size(target + 4, size, dataStart)) {
          if (targetId == kInfo)
            infoStart = dataStart, infoEnd = AddSat(dataStart, size);
          else
            tracksStart = dataStart;
        }
      }
      p = next;
    }
  }

  // The picture size from the first track entry only.
  if (tracksStart != kUnknown) {
    // A CRC-32 or Void element may stand before the first entry (muxers
    // write a CRC into every top-level element); it is passed over.
    TElement entry;
    bool found = r.Element(tracksStart, entry);
    while (found && (entry.ID == kCrc32 || entry.ID == kVoid) && entry.End() < fileSize)
      found = r.Element(entry.End(), entry);
    if (found && entry.ID == kTrackEntry) {
      const uint64_t end = std::min(entry.End(), fileSize);
      for (uint64_t q = entry.DataStart; q < end;) {
        TElement child;
        if (!r.Element(q, child)) break;
        if (child.ID == kVideo) {
          const uint64_t vend = std::min(child.End(), fileSize);
          for (uint64_t v = child.DataStart; v < vend;) {
            TElement field;
            if (!r.Element(v, field)) break;
            if (field.ID == kPixelWidth) Width_ = static_cast<int32_t>(static_cast<uint32_t>(r.Unsigned(field)));
            if (field.ID == kPixelHeight) Height_ = static_cast<int32_t>(static_cast<uint32_t>(r.Unsigned(field)));
            if (Width_ > 0 && Height_ > 0) break;
            v = field.End();
          }
        }
        if (Width_ > 0 && Height_ > 0) break;
        q = child.End();
      }
    }
  }

  double duration = 0;
  uint32_t timeScale = 1000000;
  if (infoStart != kUnknown) {
    const uint64_t end = std::min(infoEnd, fileSize);
    for (uint64_t q = infoStart; q < end;) {
      TElement child;
      if (!r.Element(q, child)) break;
      if (child.ID == kDuration) duration = r.Float(child);
      if (child.ID == kTimecodeScale) timeScale = static_cast<uint32_t>(r.Unsigned(child));
      q = child.End();
    }
  }

  if (duration > 0) {
    const int32_t scale = static_cast<int32_t>(timeScale);
    SetDuration(duration * (scale > 0 ? double(scale) : 1000000.0) / 1000000000.0);
    if (blocks > 0 && Duration_ > 0) FramesPerSecond_ = blocks / DurationExact_;
  }
  Format_ = vifMKV;
  return true;
}
