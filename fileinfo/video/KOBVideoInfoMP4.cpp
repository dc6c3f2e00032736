// The MP4 / QuickTime reader of TVideoInfo: a walk over box headers down the
// fixed path moov > trak > mdia > minf > stbl, jumping over everything else
// (the media data included) by its size. A box of size 0 ends its level, as
// does one whose size is smaller than its own header (it could not move the
// walk forward); a box reaching past the file ends the walk at the next read.
// When no duration turns up, the file is searched once, in pieces that read
// each byte once, for the first "moov" and walked again from there.
#include <algorithm>
#include <cstring>
#include <functional>

#include "fileinfo/common/FileWindow.h"
#include "fileinfo/video/KOBVideoInfo.h"

namespace {

uint64_t AddSat(uint64_t a, uint64_t b) { return b > ~uint64_t(0) - a ? ~uint64_t(0) : a + b; }

struct TChunkInfo {
  uint64_t Start = 0, DataStart = 0, Size = 0;
  std::string Name;
  uint64_t End() const { return AddSat(Start, Size); }
};

// Brand pattern chosen by the major brand's second character; any other
// character lets the file through untested.
bool BrandPasses(std::string_view head) {
  if (head.size() < 12) return false;
  const std::string_view b = head.substr(4, 8);
  switch (head[9]) {
    case 0x34: return b == "ftypM4V ";
    case 0x53: return b == "ftypMSNV";
    case 0x67: return b.substr(0, 7) == "ftyp3gp";
    case 0x70: return b == "ftypmp42";
    case 0x73: return b.substr(0, 7) == "ftypiso";
    case 0x74: return b == "ftypqt  ";
    default: return true;
  }
}

// The first offset of `what` in the file, read in pieces, each byte once
// (the end of a piece is kept for a match that runs into the next); -1 when
// absent or when `stop` says so before a piece.
template <class Stop>
int64_t FindInFile(TFileBytes& file, std::string_view what, size_t piece, Stop&& stop) {
  std::string buf, next;
  const uint64_t size = file.Size();
  for (uint64_t off = 0; off < size; off += piece) {
    if (stop() || !file.Read(off, piece, next)) return -1;
    const size_t keep = std::min(buf.size(), what.size() - 1);
    buf.erase(0, buf.size() - keep);
    buf += next;
    const size_t at = buf.find(what);
    if (at != std::string::npos) return static_cast<int64_t>(off - keep + at);
  }
  return -1;
}

}  // namespace

bool TVideoInfo::ReadMP4(TFileBytes& AFile) {
  TFileWindow win(AFile);
  if (!BrandPasses(win.At(0, 12))) return false;
  const uint64_t fileSize = AFile.Size();
  int64_t budget = kMaxElements;

  // Reads the header at `pos`; false at the end of the file, for a cut
  // header, a size 0 or a size smaller than the header (each ends the level).
  auto header = [&](uint64_t pos, TChunkInfo& c) {
    if (--budget < 0) return false;
    TByteCursor h(win.At(pos, 16));
    const uint32_t size32 = h.U32BE();
    c.Name = std::string(h.TakeText(4));
    if (h.Failed()) return false;
    c.Start = pos;
    if (size32 == 1) {
      c.Size = h.U64BE();
      c.DataStart = pos + 16;
      if (h.Failed() || c.Size < 16) return false;
    } else {
      c.Size = size32;
      c.DataStart = pos + 8;
      if (c.Size < 8) return false;
    }
    return true;
  };
  // The children of `parent`, each handed to `visit`.
  auto children = [&](const TChunkInfo& parent, const std::function<void(const TChunkInfo&)>& visit) {
    for (uint64_t pos = parent.DataStart;;) {
      TChunkInfo c;
      if (!header(pos, c)) break;
      visit(c);
      if (c.End() >= parent.End()) break;
      pos = c.End();
    }
  };

  uint32_t timeScale = 0, samples = 0;
  bool rotated = false;
  auto readMoov = [&](const TChunkInfo& moov) {
    children(moov, [&](const TChunkInfo& box) {
      if (box.Name == "mvhd") {
        TByteCursor c(win.At(box.DataStart, 4 + 16 + 12 + 16 + 36));
        const uint8_t version = c.U8();
        c.Skip(3);
        uint32_t t = 0;
        uint64_t d = 0;
        if (version == 1) {
          c.Skip(16);
          t = c.U32BE();
          d = c.U64BE();
        } else {
          c.Skip(8);
          t = c.U32BE();
          d = c.U32BE();
        }
        if (c.Failed()) return;
        timeScale = t;
        if (t != 0 && d != 0) SetDuration(static_cast<double>(d) / t);
        c.Skip(16);
        const std::string_view matrix = c.Take(36);
        if (!c.Failed() && matrix[13] != 0) rotated = true;
      } else if (box.Name == "trak") {
        bool video = false;
        children(box, [&](const TChunkInfo& part) {
          if (part.Name == "tkhd") {
            TByteCursor c(win.At(part.DataStart, 4 + 32 + 16 + 36 + 8));
            const uint8_t version = c.U8();
            c.Skip(3);
            c.Skip(version == 1 ? 16 + 4 + 4 + 8 : 8 + 4 + 4 + 4);
            c.Skip(8 + 2 + 2 + 2 + 2);
            const std::string_view matrix = c.Take(36);
            const uint16_t w = c.U16BE();
            c.Skip(2);
            const uint16_t h = c.U16BE();
            if (c.Failed()) return;
            Width_ = std::max<int32_t>(Width_, w);
            Height_ = std::max<int32_t>(Height_, h);
            if (h > 0) video = true;
            if (video && matrix[13] != 0) rotated = true;
          } else if (part.Name == "mdia") {
            children(part, [&](const TChunkInfo& m) {
              if (m.Name != "minf") return;
              children(m, [&](const TChunkInfo& n) {
                if (n.Name != "stbl") return;
                children(n, [&](const TChunkInfo& s) {
                  if ((s.Name == "stsz" || s.Name == "stz2") && video) {
                    TByteCursor c(win.At(AddSat(s.DataStart, 8), 4));
                    const uint32_t count = c.U32BE();
                    if (!c.Failed()) samples = count;
                  }
                });
              });
            });
          }
        });
      }
    });
  };
  auto walk = [&](uint64_t start) {
    for (uint64_t pos = start;;) {
      TChunkInfo box;
      if (!header(pos, box)) break;
      if (box.Name == "moov") readMoov(box);
      if (fileSize <= box.End()) break;
      pos = box.End();
    }
  };

  walk(0);
  if (Duration_ == 0) {
    const int64_t p = FindInFile(AFile, "moov", kScanPiece, [this] { return StopNow(); });
    if (p - 4 > 0) walk(static_cast<uint64_t>(p - 4));
  }
  if (timeScale != 0 && samples != 0 && DurationExact_ > 0) FramesPerSecond_ = samples / DurationExact_;
  if (rotated) std::swap(Width_, Height_);
  Format_ = vifMP4;
  return DurationExact_ > 0;
}
