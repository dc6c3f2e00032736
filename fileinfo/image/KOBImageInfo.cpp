/*
 * Reads size, colour depth, resolution, image count and a quality figure from the headers of
 * picture files, without decoding pixels. LoadFromFile drives it: it clears the fields, opens the
 * file, runs the reader that the extension suggests and, if that one fails, the reader that the
 * first 12 bytes point to. RunReader maps a format to its reader and turns exceptions into a plain
 * failure. The readers write straight into the object's shared fields, so LoadFromFile decides at
 * the end whether those values may stay. The aspect ratio is worked out there too, from whatever
 * width and height the reader left.
 */
#include "fileinfo/image/KOBImageInfo.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "fileinfo/common/ByteCursor.h"
#include "fileinfo/common/FileWindow.h"
#include "fileinfo/common/InfoValues.h"
#include "foundation/basic/KOBBasic.h"

namespace {

using info_common::RoundEven32;
using info_common::UpperASCII;

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);

// A size field wider than the 32-bit signed value that holds it is no size
// any picture can have: it counts as not found.
int32_t Fit32(uint64_t value) {
  return value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(value);
}

// Takes the extension in upper case and without its dot, as LoadFromFile prepares it. The answer
// only picks a reader: CUR gives iifICO and PGM gives iifPPM, and ReadIcon and ReadNetpbm then set
// the exact kind from the bytes.
TImageInfoFormat FormatByExtension(const std::string& ext) {
  if (ext == "WEBP") return iifWEBP;
  if (ext == "TIFF" || ext == "TIF") return iifTIFF;
  if (ext == "PSD" || ext == "PDD") return iifPSD;
  if (ext == "PPM" || ext == "PNM" || ext == "PGM" || ext == "PFM" || ext == "PBM" || ext == "PAM") return iifPPM;
  if (ext == "PNG") return iifPNG;
  if (ext == "JPG" || ext == "JPEG" || ext == "JPE" || ext == "JIF" || ext == "JFIF") return iifJPG;
  if (ext == "ICO" || ext == "CUR") return iifICO;
  if (ext == "GIF") return iifGIF;
  if (ext == "BMP" || ext == "DIP") return iifBMP;
  return iifUnknow;
}

// Bits per pixel of a PNG header's bit depth and colour type.
int32_t PngBits(uint8_t depth, uint8_t colourType) {
  // RGB has three channels, grey with alpha two and RGBA four; grey and palette pictures hold one
  // value per pixel and take the default. Depth 8 with colour type 6 gives 32.
  switch (colourType) {
    case 2: return depth * 3;
    case 4: return depth * 2;
    case 6: return depth * 4;
    default: return depth;
  }
}

// A whole part as a signed 32-bit decimal number (an optional sign, digits).
bool PartToInt(std::string_view part, int32_t& value) {
  // On failure value is left untouched. An empty part or a lone sign is no number.
  size_t i = 0;
  bool negative = false;
  if (!part.empty() && (part[0] == '+' || part[0] == '-')) negative = part[i++] == '-';
  if (i == part.size()) return false;
  int64_t v = 0;
  for (; i < part.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(part[i]);
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // The limit is one above the largest int32_t so that the digits of -2147483648 still pass; the
    // sign is applied later and the range checked again. Leaving here also keeps v from
    // overflowing on a long run of digits.
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Strips control characters as well as spaces from both ends, since each byte up to 32 counts as
// blank. Text made only of such bytes becomes empty.
std::string TrimUpTo32(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return std::string(s.substr(a, b - a));
}

// Empty parts are kept: "a,,b" split at "," gives "a", "" and "b", and empty text gives one empty
// part. The parts are views into text, so the caller must keep text alive and unchanged while
// using them. The separator must not be empty, or from would stop advancing and the loop would not
// end.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(sep, from);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(from, at - from));
    from = at + sep.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Reads numbers of a TIFF file in its byte order.
struct TTiffOrder {
  bool big = false;
  uint16_t U16(TByteCursor& c) const { return big ? c.U16BE() : c.U16LE(); }
  uint32_t U32(TByteCursor& c) const { return big ? c.U32BE() : c.U32LE(); }
};

// Bytes per value of a TIFF field type, with 0 for a type not listed. ReadTIFF multiplies it by
// the count to learn whether the values fit in the entry itself.
size_t TiffTypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

}  // namespace

TImageInfoFormat DetectImageFormatFromBytes(std::string_view h) {
  // The WebP mark ends at byte 11, so 12 bytes are needed. The check also keeps the fixed indexes
  // and h.substr(8, 4) below within range.
  if (h.size() < 12) return iifUnknow;
  auto at = [&](size_t i) { return static_cast<unsigned char>(h[i]); };
  auto starts = [&](std::string_view p) { return h.substr(0, p.size()) == p; };
  switch (at(0)) {
    case 0xFF: return at(1) == 0xD8 ? iifJPG : iifUnknow;
    case 0x89: return starts(kPngSignature) ? iifPNG : iifUnknow;
    case 0x42: return at(1) == 0x4D ? iifBMP : iifUnknow;
    case 0x47: return starts("GIF8") && (at(4) == 0x37 || at(4) == 0x39) && at(5) == 0x61 ? iifGIF : iifUnknow;
    // The length is given because these marks contain zero bytes; a view built from the bare
    // literal would end at the first one.
    case 0x49: return starts(std::string_view("II*\0", 4)) ? iifTIFF : iifUnknow;
    case 0x4D: return starts(std::string_view("MM\0*", 4)) ? iifTIFF : iifUnknow;
    case 0x00:
      if (starts(std::string_view("\0\0\1\0", 4))) return iifICO;
      return starts(std::string_view("\0\0\2\0", 4)) ? iifCUR : iifUnknow;
    case 0x38: return starts("8BPS") ? iifPSD : iifUnknow;
    case 0x52: return starts("RIFF") && h.substr(8, 4) == "WEBP" ? iifWEBP : iifUnknow;
    case 0x50:
      switch (at(1)) {
        case 0x31: case 0x34: return iifPBM;
        case 0x32: case 0x35: return iifPGM;
        case 0x33: case 0x36: return iifPPM;
        case 0x37: return iifPAM;
        case 0x46: case 0x66: return iifPFM;
        default: return iifUnknow;
      }
    default: return iifUnknow;
  }
}

// A file that cannot be opened or does not yield 12 bytes has the same answer as one with an
// unfamiliar start: iifUnknow.
TImageInfoFormat DetectImageFormat(const std::string& AFileName) {
  TFileBytes file;
  std::string head;
  if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok || !file.ReadExact(0, 12, head)) return iifUnknow;
  return DetectImageFormatFromBytes(head);
}

// The result of LoadFromFile is not passed on here, so a caller that needs to know whether the
// load worked must call LoadFromFile itself.
TImageInfo::TImageInfo(const std::string& AFileName) {
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

// Leaves Stopped_ alone. LoadFromFile resets that flag itself at the start, and its later Clear
// after a stopped scan therefore does not wipe out the fact that it was stopped.
void TImageInfo::Clear() {
  FileName_.clear();
  AspectRatioStr_.clear();
  Format_ = iifUnknow;
  Width_ = Height_ = ColorDepth_ = 0;
  ResolutionX_ = ResolutionY_ = ResolutionUnit_ = 0;
  ImageCount_ = Quality_ = 0;
  AspectRatioFactor_ = 0;
  BytesRead_ = 0;
}

// Returns true only if a reader accepted the file. The name is stored before the check for an
// unreadable file, so FileName_ is filled for a file that exists but cannot be opened, and stays
// empty for a missing one.
bool TImageInfo::LoadFromFile(const std::string& AFileName) {
  Clear();
  Stopped_ = false;
  TFileBytes file;
  const TReadOnlyFile::TOpen open = file.Open(AFileName);
  // A name that is missing or names no regular file is no picture file.
  if (open == TReadOnlyFile::TOpen::Missing || open == TReadOnlyFile::TOpen::NotRegular) return false;
  FileName_ = AFileName;
  if (open != TReadOnlyFile::TOpen::Ok) return false;  // there, but out of reach: values stay cleared
  bool result = false;
  bool ran = false;
  const TImageInfoFormat byExt = FormatByExtension(UpperASCII(ExtractExtNoDot(AFileName)));
  if (byExt != iifUnknow) {
    result = RunReader(byExt, file);
    ran = true;
  }
  // Handles files with a wrong or unfamiliar extension. A PNG named .jpg fails in ReadJPEG at the
  // first two bytes, is then recognised by its signature and goes to ReadPNG. After a stop no
  // second reader is started.
  if (!result && !Stopped_) {
    std::string head;
    const TImageInfoFormat byContent = file.ReadExact(0, 12, head) ? DetectImageFormatFromBytes(head) : iifUnknow;
    if (byContent != iifUnknow) {
      result = RunReader(byContent, file);
      ran = true;
    }
  }
  if (file.IOFailed() || Stopped_) {
    // A failing disk, or a scan that stopped half-way, must not leave values
    // that look read.
    Clear();
    FileName_ = AFileName;
    BytesRead_ = file.BytesRead();
    return false;
  }
  // Both sides must be at least 1, which rules out a division by zero. The longer side is divided
  // by the shorter, so the factor is 1 or more: 1000 x 2000 and 2000 x 1000 both give 2.
  if (Width_ >= 1 && Height_ >= 1) {
    AspectRatioFactor_ = static_cast<double>(std::max(Width_, Height_)) / std::min(Width_, Height_);
    AspectRatioStr_ = RatioToText(Width_, Height_, 2, true, ":");
  }
  BytesRead_ = file.BytesRead();
  return ran && result;
}

// iifCUR and the Netpbm kinds other than iifPPM arrive only from content detection, as
// FormatByExtension does not return them. Kinds that share a reader need no extra argument,
// because the reader looks at the bytes again.
bool TImageInfo::RunReader(TImageInfoFormat AFormat, TFileBytes& AFile) {
  // The readers allocate only within their caps; should memory still run
  // out, the file counts as not read instead of ending the reader thread.
  try {
    switch (AFormat) {
      case iifJPG: return ReadJPEG(AFile);
      case iifPNG: return ReadPNG(AFile);
      case iifBMP: return ReadBMP(AFile);
      case iifGIF: return ReadGIF(AFile);
      case iifTIFF: return ReadTIFF(AFile);
      case iifICO:
      case iifCUR: return ReadIcon(AFile);
      case iifPSD: return ReadPSD(AFile);
      case iifWEBP: return ReadWebP(AFile);
      case iifPBM:
      case iifPGM:
      case iifPPM:
      case iifPAM:
      case iifPFM: return ReadNetpbm(AFile);
      default: return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

bool TImageInfo::ReadJPEG(TFileBytes& AFile) {
  const uint64_t size = AFile.Size();
  // The size is unsigned, so without this check size - 8 would wrap to a huge bound for a tiny
  // file.
  if (size <= 8) return false;
  const uint64_t bound = size - 8;
  TFileWindow win(AFile);
  const std::string_view soi = win.At(0, 2);
  if (soi.size() < 2 || soi != "\xFF\xD8") return false;
  uint64_t pos = 2;
  // A byte that is not there ends the walk as a prefix other than FF would.
  auto byteAt = [&](uint64_t p, int& out) {
    const std::string_view b = win.At(p, 1);
    if (b.empty()) return false;
    out = static_cast<unsigned char>(b[0]);
    return true;
  };
  int prefix = 0;
  if (!byteAt(pos++, prefix)) return false;
  // Here prefix holds the byte just read and pos points at the marker code after it. With pos
  // below bound, the marker and the 8 bytes of a frame header still lie inside the file. The
  // segment cap limits the work on a file made of very many tiny segments.
  for (int segments = 0; pos < bound && prefix == 0xFF && segments < kMaxJpegSegments; ++segments) {
    int marker = 0;
    if (!byteAt(pos++, marker)) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      ++pos;
      if (!byteAt(pos++, prefix)) return false;
    } else if (marker >= 0xC0 && marker <= 0xC3) {
      // The 8 bytes are the segment length (2), sample precision (1), height (2), width (2) and
      // component count (1). Height comes before width. The depth counts 8 bits per component, so
      // three components give 24.
      TByteCursor c(win.At(pos, 8));
      c.Skip(3);
      const uint16_t h = c.U16BE(), w = c.U16BE();
      const uint8_t n = c.U8();
      if (c.Failed()) return false;
      Height_ = h;
      Width_ = w;
      ColorDepth_ = n * 8;
      Format_ = iifJPG;
      ImageCount_ = 1;
      // No pixels, no estimate; the pixel count is taken in floating point,
      // where 65535 x 65535 cannot overflow.
      if (w > 0 && h > 0) {
        // The file size as a percentage of the pixel count divided by 1.7. A 1700 x 1000 picture
        // has 1,700,000 pixels, which makes 1,000,000 the reference, so a file of 850,000 bytes
        // gets 85. It is a measure of bytes per pixel, not a value stored in the file.
        const long double q = static_cast<long double>(size) / (static_cast<long double>(w) * h / 1.7L) * 100;
        Quality_ = RoundEven32(static_cast<double>(q));
      }
      return true;
    } else if (marker == 0xFF) {
      if (!byteAt(pos++, prefix)) return false;
    } else {
      TByteCursor c(win.At(pos, marker == 0xE0 ? 14 : 2));
      const uint16_t len = c.U16BE();
      // A length below 2 does not even cover itself: the segment chain is broken.
      if (c.Failed() || len < 2) return false;
      if (marker == 0xE0) {
        // Steps over the 5-byte identifier and the 2-byte version to the density unit. Unit 1 is
        // dots per inch and 2 is dots per centimetre; other values give 0.
        c.Skip(7);
        const uint8_t unit = c.U8();
        const uint16_t x = c.U16BE(), y = c.U16BE();
        if (c.Failed()) return false;
        ResolutionUnit_ = unit == 1 ? 1 : unit == 2 ? 2 : 0;
        ResolutionX_ = x;
        ResolutionY_ = y;
      }
      // The length includes its own two bytes and pos still points at them, so adding it lands on
      // the next segment's FF. With the length field at 4 and a length of 16, the prefix is read
      // from byte 20 and pos becomes 21, the next marker.
      pos += len;
      if (!byteAt(pos++, prefix)) return false;
    }
  }
  return false;
}

bool TImageInfo::ReadPNG(TFileBytes& AFile) {
  std::string head;
  // 26 bytes reach just past the colour type: signature 8, chunk length and type 8, width 4,
  // height 4, depth 1, colour type 1.
  if (!AFile.Read(0, 26, head)) return false;
  TByteCursor c(head);
  if (c.Take(8) != kPngSignature) return false;
  c.Skip(8);  // chunk length and type
  // The whole 32-bit fields, so that pictures wider than 65535 show their size.
  const uint32_t w = c.U32BE(), h = c.U32BE();
  const uint8_t depth = c.U8(), colourType = c.U8();
  if (c.Failed()) return false;
  Width_ = Fit32(w);
  Height_ = Fit32(h);
  ColorDepth_ = PngBits(depth, colourType);
  ImageCount_ = 1;
  // Also catches sizes above 2147483647, which Fit32 has turned into 0. Format_ is set only after
  // this check.
  if (Width_ < 1 || Height_ < 1) return false;
  Format_ = iifPNG;
  return true;
}

bool TImageInfo::ReadBMP(TFileBytes& AFile) {
  std::string head;
  if (!AFile.ReadExact(0, 54, head)) return false;
  TByteCursor c(head);
  if (c.U16LE() != 0x4D42) return false;
  // Skips the 14-byte file header and the 4-byte size field of the info header, which puts the
  // cursor on the width. The Skip(2) further down passes the plane count.
  c.Seek(14 + 4);
  const int32_t w = static_cast<int32_t>(c.U32LE());
  // Held in 64 bits so that it can be negated in every case: -2147483648 becomes 2147483648, which
  // Fit32 then turns into 0.
  const int64_t h = static_cast<int32_t>(c.U32LE());
  c.Skip(2);
  const uint16_t bits = c.U16LE();
  if (c.Failed()) return false;
  Width_ = w;
  Height_ = Fit32(static_cast<uint64_t>(h < 0 ? -h : h));  // top-down pictures store a negative height
  ColorDepth_ = bits;
  Format_ = iifBMP;
  ImageCount_ = 1;
  Quality_ = 100;
  return true;
}

bool TImageInfo::ReadGIF(TFileBytes& AFile) {
  std::string head;
  if (!AFile.ReadExact(0, 13, head)) return false;
  TByteCursor c(head);
  const std::string_view sig = c.Take(6);
  if (sig != "GIF89a" && sig != "GIF87a") return false;
  Width_ = c.U16LE();
  Height_ = c.U16LE();
  const uint8_t packed = c.U8();
  // The low three bits hold the colour table's bit count minus one, and bit 7 tells whether a
  // table follows the header. For a packed byte of F7 the depth is 8 and the table takes 3 << 8 =
  // 768 bytes, so the scan starts at 13 + 768 = 781.
  ColorDepth_ = (packed & 7) + 1;
  uint64_t pos = 13;
  if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
  Quality_ = 100;
  // Image descriptors at left position 0 (2C 00 00), counted over the rest of
  // the file in pieces that overlap by two bytes.
  const uint64_t size = AFile.Size();
  int64_t count = 0;
  std::string piece;
  for (uint64_t off = pos; off + 3 <= size; off += kGifScanPiece) {
    if (StopNow() || !AFile.Read(off, kGifScanPiece + 2, piece)) return false;
    // Only positions with two more bytes behind them may start a match, and the cap leaves the two
    // overlap bytes to the next piece. Each position is therefore tested once, and a descriptor
    // that straddles two pieces is neither missed nor counted twice. A piece under 3 bytes gives
    // 0.
    const size_t last = std::min(piece.size() - (piece.size() >= 3 ? 2 : piece.size()), kGifScanPiece);
    const char* p = piece.data();
    for (size_t i = 0; i < last; ++i)
      if (p[i] == 0x2C && p[i + 1] == 0 && p[i + 2] == 0) ++count;
  }
  ImageCount_ = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
  if (Width_ < 1 || Height_ < 1) return false;
  Format_ = iifGIF;
  return true;
}

bool TImageInfo::ReadTIFF(TFileBytes& AFile) {
  // The depth is summed over the channels further down, so it has to start at 0 even when another
  // reader has already run on this object.
  Width_ = Height_ = ColorDepth_ = ResolutionX_ = ResolutionY_ = ResolutionUnit_ = 0;
  std::string head;
  if (!AFile.ReadExact(0, 8, head)) return false;
  TTiffOrder order;
  {
    TByteCursor c(head);
    const std::string_view mark = c.Take(2);
    // The test of the mark comes first in each condition, so the cursor moves on to the number 42
    // only in the branch whose byte order fits.
    if (mark == "II" && c.U16LE() == 42)
      order.big = false;
    else if (mark == "MM" && c.U16BE() == 42)
      order.big = true;
    else
      return false;
  }
  TByteCursor hc(head);
  hc.Seek(4);
  const uint32_t first = order.U32(hc);
  std::string buf;
  if (!AFile.Read(first, 2, buf) || buf.size() < 2) return false;
  TByteCursor cc(buf);
  const uint16_t entries = order.U16(cc);
  // At most 65535 entries of 12 bytes: the directory is read in one piece,
  // as far as the file holds it.
  std::string dir;
  if (!AFile.Read(uint64_t(first) + 2, size_t(entries) * 12 + 4, dir)) return false;
  // Turns one directory entry's value field into a number. The cursor is passed by value, so
  // reading here does not move the caller's copy. Type 3 sits in the first two bytes of the field
  // in either byte order. For type 5 the field is an offset to a numerator and denominator: 720000
  // / 10000 gives 72. A zero denominator, an unreadable fraction or another type gives 0.
  auto value = [&](uint16_t type, TByteCursor field) -> int64_t {
    switch (type) {
      case 3: return order.U16(field);
      case 4: return order.U32(field);
      case 5: {
        const uint32_t offset = order.U32(field);
        std::string r;
        if (!AFile.Read(offset, 8, r) || r.size() < 8) return 0;
        TByteCursor rc(r);
        const uint32_t num = order.U32(rc), den = order.U32(rc);
        if (den == 0) return 0;
        return static_cast<int64_t>(std::nearbyint(static_cast<double>(num) / den));
      }
      default: return 0;
    }
  };
  // A directory cut off by the end of the file is used up to its last whole entry. The 4 extra
  // bytes read for the next offset do not add an entry, since the division drops them.
  const size_t present = std::min<size_t>(entries, dir.size() / 12);
  for (size_t e = 0; e < present; ++e) {
    TByteCursor c(std::string_view(dir).substr(e * 12));
    const uint16_t tag = order.U16(c), type = order.U16(c);
    const uint32_t count = order.U32(c);
    const TByteCursor field(std::string_view(dir).substr(e * 12 + 8, 4));
    switch (tag) {
      case 256: Width_ = Fit32(static_cast<uint64_t>(value(type, field))); break;
      case 257: Height_ = Fit32(static_cast<uint64_t>(value(type, field))); break;
      case 258:
        if (count == 1) {
          ColorDepth_ = Fit32(static_cast<uint64_t>(value(type, field)));
        } else if (count > 1) {
          // Real files give one entry per channel; more than 65535 is no
          // picture and is not read on.
          const uint32_t samples = std::min<uint32_t>(count, 65535);
          std::string data;
          std::string_view from;
          // TIFF stores values in the entry itself when they fit in 4 bytes and otherwise stores
          // their offset. Two 16-bit samples fit; three take 6 bytes and are fetched from
          // elsewhere. The product is formed in 64 bits because count comes from the file and
          // could overflow 32.
          if (uint64_t(count) * TiffTypeSize(type) <= 4) {
            from = std::string_view(dir).substr(e * 12 + 8);  // the value field and what follows it
          } else {
            TByteCursor oc = field;
            if (!AFile.Read(order.U32(oc), size_t(samples) * 2, data)) return false;
            from = data;
          }
          TByteCursor sc(from);
          for (uint32_t s = 0; s < samples; ++s) {
            const uint16_t v = order.U16(sc);
            if (sc.Failed()) break;
            // Three channels of 8 bits add up to 24.
            ColorDepth_ += v & 0xFF;
          }
        }
        break;
      case 282: ResolutionX_ = Fit32(static_cast<uint64_t>(value(type, field))); break;
      case 283: ResolutionY_ = Fit32(static_cast<uint64_t>(value(type, field))); break;
      case 296: {
        const int64_t v = value(type, field);
        // TIFF's 2 (inch) and 3 (centimetre) become 1 and 2, the values ReadJPEG stores, so
        // ResolutionUnit_ means the same for both formats.
        if (v == 2) ResolutionUnit_ = 1;
        if (v == 3) ResolutionUnit_ = 2;
        break;
      }
      default: break;
    }
  }
  // The chain only counts pages. A chain that comes back to a directory it
  // has passed is found (Brent's method, constant memory) and fails as the
  // page cap would; a directory that is not in the file ends the chain.
  ImageCount_ = 1;
  uint32_t next = 0;
  {
    std::string n;
    // The offset of the next directory follows the last entry. With the first directory at 8 and
    // 10 entries it lies at 8 + 2 + 120 = 130. If it cannot be read, next stays 0 and the file
    // counts as one page.
    if (AFile.Read(uint64_t(first) + 2 + size_t(entries) * 12, 4, n) && n.size() == 4) {
      TByteCursor nc(n);
      next = order.U32(nc);
    }
  }
  uint32_t checkpoint = first;
  uint64_t power = 1, steps = 0;
  while (next != 0) {
    // The checkpoint moves forward after 1, 2, 4, 8 and so on steps, so it ends up inside a loop
    // whose length fits within the current stretch. For a chain A, B, C, B: B becomes the
    // checkpoint, C passes, and the second B matches and fails.
    if (next == checkpoint) return false;
    if (++steps == power) {
      checkpoint = next;
      power *= 2;
      steps = 0;
    }
    std::string b;
    if (!AFile.Read(next, 2, b) || b.size() < 2) break;
    TByteCursor c(b);
    const uint16_t n = order.U16(c);
    std::string nb;
    if (!AFile.Read(uint64_t(next) + 2 + size_t(n) * 12, 4, nb)) return false;
    // The page is counted once its entry count has been read, so a last directory whose next
    // offset is cut off still counts.
    ++ImageCount_;
    if (ImageCount_ > kMaxTiffPages) return false;
    if (nb.size() < 4) break;
    TByteCursor c2(nb);
    next = order.U32(c2);
  }
  if (Width_ < 1 || Height_ < 1) return false;
  Format_ = iifTIFF;
  return true;
}

bool TImageInfo::ReadIcon(TFileBytes& AFile) {
  std::string head;
  const TImageInfoFormat kind = AFile.ReadExact(0, 12, head) ? DetectImageFormatFromBytes(head) : iifUnknow;
  // Another picture under an icon's name is taken as read, with no values.
  if (kind != iifICO && kind != iifCUR) return true;
  TByteCursor hc(head);
  hc.Skip(4);
  const uint16_t count = hc.U16LE();
  if (count == 0) return false;
  std::string dir;
  // The directory starts after the 6-byte header and has 16 bytes per image.
  if (!AFile.ReadExact(6, size_t(count) * 16, dir)) return false;  // a cut directory does not load
  // The first of the widest images.
  int best = -1, bestWidth = 0;
  for (int i = 0; i < count; ++i) {
    const int w = static_cast<unsigned char>(dir[i * 16]);
    // One byte cannot hold 256, so the format stores it as 0. Widths of 16, 0 and 48 therefore
    // pick the second image. As width is at least 1 here and count is not 0, best is always set
    // after the loop.
    const int width = w == 0 ? 256 : w;
    if (width > bestWidth) best = i, bestWidth = width;
  }
  TByteCursor e(std::string_view(dir).substr(size_t(best) * 16, 16));
  const int w = e.U8(), h = e.U8();
  // Passes the colour count, a reserved byte, two 16-bit fields and the data size to reach the
  // offset of the image data.
  e.Skip(10);
  const uint32_t offset = e.U32LE();
  std::string image;
  if (!AFile.Read(offset, 40, image)) return false;
  int32_t width = w == 0 ? 256 : w, height = h == 0 ? 256 : h, bits = 0;
  if (image.substr(0, 8) == kPngSignature) {
    TByteCursor c(image);
    c.Skip(16);
    const uint32_t pw = c.U32BE(), ph = c.U32BE();
    const uint8_t depth = c.U8(), colourType = c.U8();
    if (c.Failed()) return false;
    width = Fit32(pw);
    height = Fit32(ph);
    bits = PngBits(depth, colourType);
  } else {
    // The bit count follows 14 bytes into the bitmap header. Width and height stay those of the
    // directory, because the header's height in an icon covers the picture and its mask together.
    TByteCursor c(image);
    c.Skip(14);
    bits = c.U16LE();
    if (c.Failed()) return false;
  }
  switch (bits) {
    case 1: case 4: case 8: case 15: case 16: case 24: case 32: break;
    // Depths outside the list are reported as 0, for example the 64 that PngBits returns for
    // 16-bit RGBA.
    default: bits = 0;
  }
  Width_ = width;
  Height_ = height;
  ColorDepth_ = bits;
  Format_ = kind;
  ImageCount_ = count;
  Quality_ = 100;
  return true;
}

bool TImageInfo::ReadPSD(TFileBytes& AFile) {
  std::string head;
  if (!AFile.ReadExact(0, 26, head)) return false;
  TByteCursor c(head);
  if (c.Take(4) != "8BPS") return false;
  // Passes the signature, version, reserved bytes and channel count. Height is stored before
  // width. The depth is kept as the file gives it, per channel, and is not multiplied by the
  // channel count.
  c.Seek(14);
  const uint32_t h = c.U32BE(), w = c.U32BE();
  const uint16_t depth = c.U16BE();
  Height_ = Fit32(h);
  Width_ = Fit32(w);
  ColorDepth_ = depth;
  ImageCount_ = 1;
  Format_ = iifPSD;
  return true;
}

bool TImageInfo::ReadNetpbm(TFileBytes& AFile) {
  if (AFile.Size() < 8) return false;
  std::string head;
  if (!AFile.Read(0, 2 + 257, head) || head.size() < 2 || head[0] != 'P') return false;
  TImageInfoFormat kind;
  switch (head[1]) {
    case '1': case '4': kind = iifPBM; break;
    case '2': case '5': kind = iifPGM; break;
    case '3': case '6': kind = iifPPM; break;
    case '7': kind = iifPAM; break;
    case 'F': case 'f': kind = iifPFM; break;
    default: return false;
  }
  Format_ = kind;
  std::string text = head.substr(2);
  // The header is text but binary samples may follow it; what comes after the first zero byte is
  // dropped.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (text.find('#') != std::string::npos) {
    const char* sep = text.find("\r\n") != std::string::npos ? "\r\n"
                      : text.find('\n') != std::string::npos ? "\n"
                                                               : "\r";
    std::string joined;
    bool firstLine = true;
    for (std::string_view line : SplitAt(text, sep)) {
      std::string l(line);
      // Cuts the comment off its line. The lines are then joined with a space so that numbers on
      // neighbouring lines stay apart: "4 # wide" followed by "5" becomes "4 5". The result is
      // built in joined because the parts are views into text, which must not change during the
      // loop.
      if (const size_t hash = l.find('#'); hash != std::string::npos) l = TrimUpTo32(std::string_view(l).substr(0, hash));
      if (!firstLine) joined += ' ';
      joined += l;
      firstLine = false;
    }
    text = joined;
  }
  text = TrimUpTo32(text);
  for (char& ch : text)
    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
  text = ReplaceAll(text, "  ", " ");
  bool wantWidth = false, wantHeight = false, wantDepth = false;
  int32_t maxValue = 0;
  for (std::string_view part : SplitAt(text, " ")) {
    int32_t v = 0;
    const bool isInt = PartToInt(part, v);
    // A number after a keyword also runs through the plain rule below, which fills the first field
    // that is still 0. In "WIDTH 4 HEIGHT 2" the 4 sets Width_ and also lands in Height_, until
    // the 2 overwrites it. A keyword therefore has to be able to replace a value already set.
    if (wantWidth) {
      if (isInt) Width_ = v;
      wantWidth = false;
    }
    if (wantHeight) {
      if (isInt) Height_ = v;
      wantHeight = false;
    }
    if (wantDepth) {
      if (isInt) ColorDepth_ = v;
      wantDepth = false;
    }
    if (isInt) {
      // Without keywords the numbers count by position: "640 480 255" gives width, height and
      // maximum value. Once all three are non-zero, later numbers such as text samples change
      // nothing.
      if (Width_ == 0)
        Width_ = v;
      else if (Height_ == 0)
        Height_ = v;
      else if (maxValue == 0)
        maxValue = v;
    } else if (part == "WIDTH") {
      wantWidth = true;
    } else if (part == "HEIGHT") {
      wantHeight = true;
    } else if (part == "DEPTH") {
      wantDepth = true;
    }
  }
  if (ColorDepth_ == 0) {
    switch (kind) {
      case iifPBM: ColorDepth_ = 1; break;
      // A maximum of up to 255 fits in one byte per sample, so a grey picture gets 8 bits and a
      // colour one 24.
      case iifPGM: ColorDepth_ = maxValue < 256 ? 8 : 16; break;
      case iifPPM: ColorDepth_ = maxValue < 256 ? 24 : 32; break;
      case iifPAM: ColorDepth_ = 32; break;
      default: ColorDepth_ = 1; break;
    }
  }
  ImageCount_ = 1;
  Quality_ = 100;
  return true;
}

bool TImageInfo::ReadWebP(TFileBytes& AFile) {
  if (AFile.Size() < 32) return false;
  std::string head;
  if (!AFile.ReadExact(0, 30, head)) return false;
  TByteCursor c(head);
  // The order of the tests matters, as each call moves the cursor on: mark, size field, then the
  // second mark. The chunk type read next starts at byte 12.
  if (c.Take(4) != "RIFF" || c.U32LE() == 0 || c.Take(4) != "WEBP") return false;
  const std::string_view type = c.Take(4);
  // The byte goes through unsigned char first; a negative char would otherwise set all the high
  // bits of the combined value.
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(head[i])); };
  if (type == "VP8X") {
    // The canvas size is stored as two 24-bit little-endian numbers, each one less than the real
    // side, hence the 1 +.
    Width_ = 1 + static_cast<int32_t>(b(24) | b(25) << 8 | b(26) << 16);
    Height_ = 1 + static_cast<int32_t>(b(27) | b(28) << 8 | b(29) << 16);
  } else if (type == "VP8L") {
    // Two 14-bit numbers, each one less than the side, are packed back to back after a marker byte
    // at 20. A 100 x 50 picture stores 99 and 49 as the bytes 63 40 0C 00: the width is 63 hex + 1
    // = 100, and the height is (1 | 48) + 1 = 50.
    Width_ = 1 + static_cast<int32_t>((b(21) | b(22) << 8) & 0x3FFF);
    Height_ = 1 + static_cast<int32_t>((b(22) >> 6 | b(23) << 2 | b(24) << 10) & 0x3FFF);
  } else if (type == "VP8 ") {
    // Here the sides are stored as they are, without the minus one. The top two bits of each
    // 16-bit field are a scaling hint, which the mask removes.
    Width_ = static_cast<int32_t>((b(26) | b(27) << 8) & 0x3FFF);
    Height_ = static_cast<int32_t>((b(28) | b(29) << 8) & 0x3FFF);
  } else {
    return false;
  }
  ColorDepth_ = 24;
  Quality_ = 100;
  Format_ = iifWEBP;
  ImageCount_ = 1;
  return true;
}
