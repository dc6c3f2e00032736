#include "textengine/render/KOBPNGWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr unsigned char kColorGrey = 0, kColorPalette = 3;
// Rows deflated per call, and the size of each piece of deflated output.
constexpr int kRowsPerBlock = 64;
constexpr uInt kOutPiece = 1u << 18;
// A chunk's length field holds at most 2^31 - 1.
constexpr size_t kMaxChunkData = size_t{1} << 30;

void PutU32(std::vector<unsigned char>& AOut, uint32_t AValue) {
  AOut.push_back(static_cast<unsigned char>(AValue >> 24));
  AOut.push_back(static_cast<unsigned char>(AValue >> 16));
  AOut.push_back(static_cast<unsigned char>(AValue >> 8));
  AOut.push_back(static_cast<unsigned char>(AValue));
}

// Length, type, data and the CRC of type and data.
void PutChunk(QByteArray& AOut, const char* AType, const unsigned char* AData, size_t ASize) {
  std::vector<unsigned char> head;
  PutU32(head, static_cast<uint32_t>(ASize));
  head.insert(head.end(), AType, AType + 4);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(AType), 4);
  // crc32 takes at most uInt bytes per call.
  for (size_t done = 0; done < ASize;) {
    const uInt part = static_cast<uInt>(std::min<size_t>(ASize - done, 1u << 30));
    crc = crc32(crc, AData + done, part);
    done += part;
  }
  std::vector<unsigned char> tail;
  PutU32(tail, static_cast<uint32_t>(crc));
  AOut.append(reinterpret_cast<const char*>(head.data()), static_cast<qsizetype>(head.size()));
  if (ASize) AOut.append(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
  AOut.append(reinterpret_cast<const char*>(tail.data()), static_cast<qsizetype>(tail.size()));
}

// Up to 256 colours, each with its index, in an open-addressed table.
class TPalette {
 public:
  // The colour's index, added when new; -1 when the palette is full.
  int Index(uint32_t AColor) {
    const size_t slot = Slot(AColor);
    if (FUsed[slot]) return FValues[slot];
    if (FCount == 256) return -1;
    FUsed[slot] = true;
    FKeys[slot] = AColor;
    FValues[slot] = static_cast<int16_t>(FCount);
    FColors[FCount++] = AColor;
    return FValues[slot];
  }
  // The index of a colour the palette holds.
  unsigned char Find(uint32_t AColor) const { return static_cast<unsigned char>(FValues[Slot(AColor)]); }
  int Count() const { return FCount; }
  uint32_t Color(int AIndex) const { return FColors[AIndex]; }

 private:
  static constexpr size_t kSlots = 1024;
  // The colour's slot, or the free slot where it would go.
  size_t Slot(uint32_t AColor) const {
    size_t slot = (AColor * 2654435761u) >> 22;
    while (FUsed[slot] && FKeys[slot] != AColor) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  bool FUsed[kSlots] = {};
  uint32_t FKeys[kSlots] = {};
  int16_t FValues[kSlots] = {};
  uint32_t FColors[256] = {};
  int FCount = 0;
};

bool IsGrey(uint32_t APixel) {
  const uint32_t b = APixel & 0xFF;
  return ((APixel >> 8) & 0xFF) == b && ((APixel >> 16) & 0xFF) == b;
}

// A band of rows that one thread analyses and deflates on its own.
struct TStrip {
  int First = 0, Rows = 0;
  bool Grey = true;
  bool Fits = false;  // read through: grey, or within 256 colours
  TPalette Colors;
  std::vector<unsigned char> Deflated;
  uLong Adler = 1;
  size_t RawBytes = 0;
  bool Ok = false;
};

void AnalyseStrip(const QImage& AImage, TStrip& AStrip) {
  bool paletteFull = false, haveLast = false;
  uint32_t last = 0;
  for (int y = AStrip.First; y < AStrip.First + AStrip.Rows; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(AImage.constScanLine(y));
    for (int x = 0; x < AImage.width(); ++x) {
      const uint32_t p = row[x] & 0xFFFFFF;
      if (haveLast && p == last) continue;
      haveLast = true;
      last = p;
      AStrip.Grey = AStrip.Grey && IsGrey(p);
      if (!paletteFull && AStrip.Colors.Index(p) < 0) paletteFull = true;
      if (paletteFull && !AStrip.Grey) return;
    }
  }
  AStrip.Fits = true;
}

// Deflates the strip's rows, each behind its filter byte 0, as raw deflate
// data that ends on a byte boundary (a full flush), or with the final block
// for the last strip: the strips joined give one deflate stream.
void DeflateStrip(const QImage& AImage, bool AGrey, const TPalette& APalette, bool ALast, TStrip& AStrip) {
  const int w = AImage.width();
  const size_t rowBytes = static_cast<size_t>(w) + 1;
  std::vector<unsigned char> block(rowBytes * kRowsPerBlock);
  std::vector<unsigned char> out(kOutPiece);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return;
  bool ok = true;
  uint32_t last = 0;
  unsigned char lastIndex = 0;
  bool haveLast = false;
  const int end = AStrip.First + AStrip.Rows;
  for (int y0 = AStrip.First; y0 < end && ok; y0 += kRowsPerBlock) {
    const int rows = std::min(kRowsPerBlock, end - y0);
    unsigned char* dst = block.data();
    for (int y = y0; y < y0 + rows; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(AImage.constScanLine(y));
      *dst++ = 0;  // filter: none
      if (AGrey) {
        for (int x = 0; x < w; ++x) *dst++ = static_cast<unsigned char>(row[x] & 0xFF);
      } else {
        for (int x = 0; x < w; ++x) {
          const uint32_t p = row[x] & 0xFFFFFF;
          if (!haveLast || p != last) {
            haveLast = true;
            last = p;
            lastIndex = APalette.Find(p);
          }
          *dst++ = lastIndex;
        }
      }
    }
    const size_t raw = rowBytes * static_cast<size_t>(rows);
    AStrip.Adler = adler32(AStrip.Adler, block.data(), static_cast<uInt>(raw));
    AStrip.RawBytes += raw;
    const bool final = y0 + rows >= end;
    const int flush = !final ? Z_NO_FLUSH : ALast ? Z_FINISH : Z_FULL_FLUSH;
    z.next_in = block.data();
    z.avail_in = static_cast<uInt>(raw);
    int result = Z_OK;
    do {
      z.next_out = out.data();
      z.avail_out = kOutPiece;
      result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      AStrip.Deflated.insert(AStrip.Deflated.end(), out.begin(), out.end() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  }
  deflateEnd(&z);
  AStrip.Ok = ok;
}

// Runs AWork on every strip, on threads of their own when there are
// several; returns when all are done.
template <class F>
void ForEachStrip(std::vector<TStrip>& AStrips, F AWork) {
  // A strip whose work fails (out of memory) stays not Ok; nothing leaves a
  // thread.
  const auto run = [&AWork, &AStrips](size_t i) {
    try {
      AWork(AStrips[i], i);
    } catch (...) {
    }
  };
  std::vector<std::jthread> threads;
  for (size_t i = 1; i < AStrips.size(); ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (...) {
      run(i);  // no thread to be had: done here
    }
  }
  run(0);
}

// Strips of at least this many rows; at most kMaxStrips of them.
constexpr int kMinStripRows = 512;
constexpr int kMaxStrips = 8;

bool Encode(const QImage& AImage, QByteArray& AOut) {
  if (AImage.isNull() || AImage.format() != QImage::Format_RGB32) return false;
  const int h = AImage.height();
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int count = std::clamp(std::min(h / kMinStripRows, cores), 1, kMaxStrips);
  std::vector<TStrip> strips(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    strips[static_cast<size_t>(i)].First = static_cast<int>(int64_t{h} * i / count);
    strips[static_cast<size_t>(i)].Rows = static_cast<int>(int64_t{h} * (i + 1) / count) - strips[static_cast<size_t>(i)].First;
  }
  // The colours of all strips, merged in order.
  ForEachStrip(strips, [&AImage](TStrip& s, size_t) { AnalyseStrip(AImage, s); });
  bool grey = true;
  auto palette = std::make_unique<TPalette>();
  for (const TStrip& s : strips) grey = grey && s.Grey;
  for (const TStrip& s : strips)
    if (!s.Fits) return false;
  if (!grey) {
    for (const TStrip& s : strips) {
      for (int i = 0; i < s.Colors.Count(); ++i)
        if (palette->Index(s.Colors.Color(i)) < 0) return false;
    }
  }
  ForEachStrip(strips, [&](TStrip& s, size_t i) { DeflateStrip(AImage, grey, *palette, i + 1 == strips.size(), s); });

  // One zlib stream: header, the strips' deflate data, the Adler-32 of all
  // rows.
  QByteArray data;
  size_t total = 2 + 4;
  for (const TStrip& s : strips) {
    if (!s.Ok) return false;
    total += s.Deflated.size();
  }
  data.reserve(static_cast<qsizetype>(total));
  data.append(static_cast<char>(0x78));
  data.append(static_cast<char>(0x01));  // fastest level, no dictionary; (0x7801) % 31 == 0
  uLong adler = strips[0].Adler;
  for (size_t i = 0; i < strips.size(); ++i) {
    const TStrip& s = strips[i];
    data.append(reinterpret_cast<const char*>(s.Deflated.data()), static_cast<qsizetype>(s.Deflated.size()));
    if (i > 0) adler = adler32_combine(adler, s.Adler, static_cast<z_off_t>(s.RawBytes));
  }
  for (int shift = 24; shift >= 0; shift -= 8) data.append(static_cast<char>((adler >> shift) & 0xFF));

  AOut.clear();
  AOut.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
  std::vector<unsigned char> header;
  PutU32(header, static_cast<uint32_t>(AImage.width()));
  PutU32(header, static_cast<uint32_t>(AImage.height()));
  header.push_back(8);  // bits per sample or index
  header.push_back(grey ? kColorGrey : kColorPalette);
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // not interlaced
  PutChunk(AOut, "IHDR", header.data(), header.size());
  if (!grey) {
    std::vector<unsigned char> plte;
    for (int i = 0; i < palette->Count(); ++i) {
      const uint32_t c = palette->Color(i);
      plte.push_back(static_cast<unsigned char>(c >> 16));
      plte.push_back(static_cast<unsigned char>(c >> 8));
      plte.push_back(static_cast<unsigned char>(c));
    }
    PutChunk(AOut, "PLTE", plte.data(), plte.size());
  }
  if (AImage.dotsPerMeterX() > 0 || AImage.dotsPerMeterY() > 0) {
    std::vector<unsigned char> phys;
    PutU32(phys, static_cast<uint32_t>(std::max(0, AImage.dotsPerMeterX())));
    PutU32(phys, static_cast<uint32_t>(std::max(0, AImage.dotsPerMeterY())));
    phys.push_back(1);  // per metre
    PutChunk(AOut, "pHYs", phys.data(), phys.size());
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
  for (size_t done = 0, size = static_cast<size_t>(data.size()); done < size;) {
    const size_t part = std::min(size - done, kMaxChunkData);
    PutChunk(AOut, "IDAT", bytes + done, part);
    done += part;
  }
  PutChunk(AOut, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool EncodeCompactPNG(const QImage& AImage, QByteArray& AOut) {
  try {
    if (Encode(AImage, AOut)) return true;
  } catch (...) {
    // Out of memory: the caller falls back to the general writer.
  }
  AOut.clear();
  return false;
}
