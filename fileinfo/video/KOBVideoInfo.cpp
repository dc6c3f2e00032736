#include "fileinfo/video/KOBVideoInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>

#include "fileinfo/common/ByteCursor.h"
#include "fileinfo/common/InfoValues.h"
#include "foundation/basic/KOBBasic.h"

namespace {

// Rounded half to even; 0 when not finite or outside the 32-bit range.
int32_t RoundOrZero32(double value) {
  if (!std::isfinite(value)) return 0;
  const double r = std::nearbyint(value);
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(r);
}

TVideoInfoFormat FormatByExtension(const std::string& ext) {
  if (ext == "WEBM" || ext == "MKV") return vifMKV;
  if (ext == "MP4" || ext == "MOV" || ext == "M4V" || ext == "F4V" || ext == "DIVX" || ext == "3GPP" ||
      ext == "3GP" || ext == "3G2")
    return vifMP4;
  if (ext == "FLV") return vifFLV;
  if (ext == "AVI") return vifAVI;
  return vifUnknown;
}

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

TVideoInfoFormat DetectVideoFormatFromBytes(std::string_view h) {
  if (h.size() < 12) return vifUnknown;
  const std::string_view brand = h.substr(4, 8);
  switch (static_cast<unsigned char>(h[0])) {
    case 0x1A: return h.substr(0, 4) == "\x1A\x45\xDF\xA3" ? vifMKV : vifUnknown;
    case 0x46: return h.substr(0, 3) == "FLV" ? vifFLV : vifUnknown;
    case 0x52: return h.substr(0, 4) == "RIFF" && h.substr(8, 4) == "AVI " ? vifAVI : vifUnknown;
    case 0x00:
      if (h[4] != 0x66) return vifUnknown;
      switch (h[9]) {
        case 0x53: return brand == "ftypMSNV" ? vifMP4 : vifUnknown;
        case 0x70: return brand == "ftypmp42" ? vifMP4 : vifUnknown;
        case 0x73: return brand.substr(0, 7) == "ftypiso" ? vifMP4 : vifUnknown;
        case 0x74: return brand == "ftypqt  " ? vifMP4 : vifUnknown;
        case 0x34: return brand == "ftypM4V " ? vifMP4 : vifUnknown;
        case 0x67: return brand.substr(0, 7) == "ftyp3gp" ? vifMP4 : vifUnknown;
        default: return vifUnknown;
      }
    default: return vifUnknown;
  }
}

TVideoInfoFormat DetectVideoFormat(const std::string& AFileName) {
  TFileBytes file;
  std::string head;
  if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok || !file.ReadExact(0, 12, head)) return vifUnknown;
  return DetectVideoFormatFromBytes(head);
}

TVideoInfo::TVideoInfo(const std::string& AFileName) {
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

void TVideoInfo::Clear() {
  Format_ = vifUnknown;
  Width_ = Height_ = Duration_ = Bitrate_ = StreamKind_ = 0;
  DurationExact_ = FramesPerSecond_ = AspectRatioFactor_ = 0;
  AspectRatioStr_.clear();
  BytesRead_ = 0;
}

void TVideoInfo::SetDuration(double ASeconds) {
  const int32_t rounded = RoundOrZero32(ASeconds);
  const bool fits = std::isfinite(ASeconds) && (rounded != 0 || std::fabs(ASeconds) <= 0.5);
  DurationExact_ = fits ? ASeconds : 0;
  Duration_ = fits ? rounded : 0;
}

bool TVideoInfo::LoadFromFile(const std::string& AFileName) {
  Clear();
  Stopped_ = false;
  ReadersRun_ = 0;
  TFileBytes file;
  // Missing, not a regular file, denied or unreadable: no reader runs and
  // the values stay cleared.
  if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return false;
  bool result = false;
  const TVideoInfoFormat byExt = FormatByExtension(info_common::UpperASCII(ExtractExtNoDot(AFileName)));
  if (byExt != vifUnknown) result = RunReader(byExt, file);
  if (!result && !Stopped_) {
    std::string head;
    const TVideoInfoFormat byContent = file.ReadExact(0, 12, head) ? DetectVideoFormatFromBytes(head) : vifUnknown;
    if (byContent != vifUnknown) result = RunReader(byContent, file);
  }
  if (file.IOFailed() || Stopped_) {
    // A failing disk, or a scan that stopped half-way, must not leave values
    // that look read.
    Clear();
    BytesRead_ = file.BytesRead();
    return false;
  }
  if (Width_ >= 1 && Height_ >= 1) {
    AspectRatioFactor_ = static_cast<double>(std::max(Width_, Height_)) / std::min(Width_, Height_);
    AspectRatioStr_ = RatioToText(Width_, Height_, 2, false, ":");
  }
  if (DurationExact_ > 0) {
    const long double rate = static_cast<long double>(file.Size()) * (1.0L / 1024) / DurationExact_ * 8;
    Bitrate_ = RoundOrZero32(static_cast<double>(rate));
  }
  BytesRead_ = file.BytesRead();
  return result;
}

bool TVideoInfo::RunReader(TVideoInfoFormat AFormat, TFileBytes& AFile) {
  // A reader gives the same answer on the same file, so one that already
  // failed is not run again (content detection often names the reader the
  // extension chose; for an MP4 without "moov" that would search the whole
  // file a second time).
  const uint32_t bit = 1u << AFormat;
  if ((ReadersRun_ & bit) != 0) return false;
  ReadersRun_ |= bit;
  // The readers allocate only within their caps; should memory still run
  // out, the file counts as not read instead of ending the reader thread.
  try {
    switch (AFormat) {
      case vifAVI: return ReadAVI(AFile);
      case vifMP4: return ReadMP4(AFile);
      case vifFLV: return ReadFLV(AFile);
      case vifMKV: return ReadMKV(AFile);
      default: return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

bool TVideoInfo::ReadAVI(TFileBytes& AFile) {
  // The main header's numbers at their usual fixed places; a file too short
  // to hold them is no AVI that can be read.
  std::string head;
  if (!AFile.ReadExact(0, 72, head)) return false;
  TByteCursor c(head);
  if (c.Take(4) != "RIFF") return false;
  c.Skip(4);
  if (c.Take(4) != "AVI ") return false;
  c.Seek(32);
  const int32_t usPerFrame = static_cast<int32_t>(c.U32LE());
  c.Seek(48);
  const uint32_t frames = c.U32LE();
  c.Seek(64);
  const int32_t w = static_cast<int32_t>(c.U32LE()), h = static_cast<int32_t>(c.U32LE());
  if (usPerFrame > 0) {
    FramesPerSecond_ = 1000000.0 / usPerFrame;
    SetDuration(frames / FramesPerSecond_);
  } else {
    FramesPerSecond_ = 0;
    SetDuration(0);
  }
  Width_ = w;
  Height_ = h;
  Format_ = vifAVI;
  return true;
}

bool TVideoInfo::ReadFLV(TFileBytes& AFile) {
  const uint64_t size = AFile.Size();
  if (size < 30) return false;
  std::string head;
  if (!AFile.ReadExact(0, 17, head)) return false;
  if (head.substr(0, 4) != std::string_view("FLV\x01", 4)) return false;
  switch (head[4]) {
    case 0x05: StreamKind_ = 1; break;
    case 0x04: StreamKind_ = 2; break;
    case 0x01: StreamKind_ = 3; break;
    default: return false;
  }
  TByteCursor c(head);
  c.Seek(14);
  const uint64_t n = uint64_t(c.U24BE()) + 24;
  if (size < n + 48) return false;
  // The first tag's body and what follows it, scanned for the names in
  // pieces that overlap by the 20 bytes one match needs.
  auto number = [](std::string_view bytes) { return std::bit_cast<double>(TByteCursor(bytes).U64BE()); };
  std::string piece;
  for (uint64_t start = 0; start + 20 <= n; start += kScanPiece) {
    if (StopNow() || !AFile.Read(24 + start, kScanPiece + 20, piece)) return false;
    const uint64_t avail = std::min<uint64_t>(piece.size(), n - start);
    if (avail < 20) break;
    const size_t last = static_cast<size_t>(std::min<uint64_t>(avail - 20, kScanPiece - 1));
    const std::string_view p(piece.data(), static_cast<size_t>(avail));
    for (size_t k = 0; k <= last; ++k) {
      const std::string_view at = p.substr(k, 20);
      if (at.substr(0, 8) == "duration")
        SetDuration(number(at.substr(9, 8)));
      else if (at.substr(0, 9) == "framerate")
        FramesPerSecond_ = FiniteOrZero(number(at.substr(10, 8)));
      else if (at.substr(0, 6) == "height")
        Height_ = RoundOrZero32(number(at.substr(7, 8)));
      else if (at.substr(0, 5) == "width")
        Width_ = RoundOrZero32(number(at.substr(6, 8)));
      if (start + k > 125 && Duration_ > 0 && Width_ > 0 && Height_ > 0 && FramesPerSecond_ > 0) {
        Format_ = vifFLV;
        return true;
      }
    }
  }
  Format_ = vifFLV;
  return true;
}
