// Encoding detection: byte order marks, the content scan of files without
// one, and the binary test.
#include "textengine/textfiles/KOBTextFiles.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textengine/textfiles/KOBTextDetectKernels.h"
#include "textengine/textfiles/KOBTextFilesInternal.h"

using namespace textfiles_detail;

namespace {

// Byte order marks in the order they are tested.
struct MarkRule {
  unsigned char bytes[4];
  size_t len;
  TCodePageID id;
};

constexpr MarkRule kMarks[] = {
    {{0xEF, 0xBB, 0xBF}, 3, cpUTF8BOM},
    {{0x2B, 0x2F, 0x76}, 3, cpUTF7},  // and a fourth byte 38, 39, 2B or 2F
    {{0xFF, 0xFE, 0x00, 0x00}, 4, cpUTF32LE},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, cpUTF32BE},
    {{0xFF, 0xFE}, 2, cpUTF16LE},
    {{0xFE, 0xFF}, 2, cpUTF16BE},
    {{0xF7, 0x64, 0x4C}, 3, cpUTF1},
    {{0x0E, 0xFE, 0xFF}, 3, cpSCSU},
    {{0xFB, 0xEE, 0x28}, 3, cpBOCU1},
    {{0xDD, 0x73, 0x66, 0x73}, 4, cpUTFEBCDIC},
    {{0x84, 0x31, 0x95, 0x33}, 4, cpGB18030},
};

// Whether decoding UTF-16 (Size 2) or UTF-32 (Size 4) units, taken one
// after the other, replaces or leaves out one: a UTF-32 value that is no
// character, an unpaired UTF-16 surrogate, or a unit cut off by the end.
template <size_t Size>
class UnitLoss {
 public:
  // Bytes handed over, for a unit cut off by the end.
  void Count(size_t n) { bytes_ += n; }
  // False when the unit is lost.
  bool Take(uint32_t u) {
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    if constexpr (Size == 4) return !surrogate && u <= 0x10FFFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (high_ != low) return false;
    high_ = surrogate && !low;
    return true;
  }
  // Where the bytes handed over end with the file (`atEnd`): a high
  // surrogate still waits, or a unit is cut off.
  bool LostAtEnd(bool atEnd) const { return atEnd && (high_ || bytes_ % Size != 0); }
  // A UTF-16 high surrogate waits for its low one.
  bool Waiting() const { return high_; }

 private:
  bool high_ = false;  // a UTF-16 high surrogate waits for its low one
  uint64_t bytes_ = 0;
};

// True when a code unit of Size bytes from `skip` on is a binary control.
// With `guessed` (no byte order mark), also when decoding would lose a unit
// (UnitLoss; a unit cut off only where `atEnd`).
template <size_t Size>
bool HasBinaryUnit(InFile& f, int64_t skip, bool be, bool guessed, bool atEnd) {
  bool binary = false;
  UnitLoss<Size> loss;
  f.ForEachChunk(skip, Size, -1, [&](const unsigned char* p, size_t n) {
    loss.Count(n);
    size_t i = 0;
    if constexpr (Size == 2) {
      if (!guessed) {
        // Only a unit below 32 can be binary here: four units at a time, and
        // only where one of them is below 32 (line breaks) are they looked
        // at one by one.
        for (; i + 8 <= n; i += 8) {
          uint64_t x;
          std::memcpy(&x, p + i, 8);
          if (be != (std::endian::native == std::endian::big))
            x = ((x >> 8) & 0x00FF00FF00FF00FFull) | ((x & 0x00FF00FF00FF00FFull) << 8);
          if (((x - 0x0020002000200020ull) & ~x & 0x8000800080008000ull) == 0) continue;
          for (size_t k = 0; k < 8; k += 2)
            if (IsBinaryControl(GetUnit<2>(p + i + k, be))) {
              binary = true;
              return false;
            }
        }
      }
    }
    for (; i + Size <= n; i += Size) {
      const uint32_t u = GetUnit<Size>(p + i, be);
      if (IsBinaryControl(u) || (guessed && !loss.Take(u))) {
        binary = true;
        return false;
      }
    }
    return true;
  });
  return binary || (guessed && loss.LostAtEnd(atEnd));
}

// Whether decoding the units that AForEachChunk(Size, fn) hands to fn, in
// the byte order, loses a unit (UnitLoss).
template <size_t Size, class Chunks>
bool LosesUnits(Chunks&& AForEachChunk, bool be, bool atEnd) {
  UnitLoss<Size> loss;
  bool lost = false;
  AForEachChunk(Size, [&](const unsigned char* p, size_t n) {
    loss.Count(n);
    for (size_t i = 0; i + Size <= n; i += Size)
      if (!loss.Take(GetUnit<Size>(p + i, be))) {
        lost = true;
        return false;
      }
    return true;
  });
  return lost || loss.LostAtEnd(atEnd);
}

// Whether a UTF-16 unit is no character of text: a C0 control that text
// does not hold (IsBinaryControl), DEL, a C1 control but NEL, or a
// noncharacter. A text read in the wrong byte order soon holds one or loses
// a unit: a character U+xx00 below U+A000 swaps into a control, and one whose
// low byte is D8 to DF into a surrogate.
inline bool IsNoTextUnit(uint32_t u) {
  if (u < 0xA0) return IsBinaryControl(u) || (u >= 0x7F && u != 0x85);
  return (u >= 0xFDD0 && u <= 0xFDEF) || u >= 0xFFFE;
}

// What the units of a file show for one UTF-16 byte order.
struct OrderShown {
  UnitLoss<2> Loss;
  bool Out = false;    // lost a unit or holds one that is no character of text
  bool Break = false;  // holds U+000A or U+000D
  bool Space = false;  // holds U+0020

  void Take(uint32_t u) {
    // Units from U+0100 below the surrogates (most of every script) show
    // nothing, and lose only a high surrogate that waits.
    if (u - 0x100 < 0xD800 - 0x100) {
      Out = Out || Loss.Waiting();
      return;
    }
    if (!Loss.Take(u) || IsNoTextUnit(u)) Out = true;
    Break = Break || u == 0x0A || u == 0x0D;
    Space = Space || u == 0x20;
  }

  // Takes the units of p[0, n) in the byte order `be` until the order is out.
  void TakeAll(const unsigned char* p, size_t n, bool be) {
    Loss.Count(n);
    // Four units whose high bytes are neither zero nor a surrogate's or a
    // noncharacter's (0xD8 and above) show nothing and lose nothing unless
    // a high surrogate waits: they are passed over eight bytes at a time.
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    // A unit's high byte comes first in big-endian text: in the low bits of
    // a little-endian load.
    const bool highInLowBits = be == (std::endian::native == std::endian::little);
    const uint64_t highBytes = highInLowBits ? 0x00FF00FF00FF00FFull : 0xFF00FF00FF00FF00ull;
    size_t i = 0;
    for (; !Out && i + 8 <= n; i += 8) {
      uint64_t x;
      std::memcpy(&x, p + i, 8);
      const uint64_t v = (x & highBytes) | (~highBytes & kOnes);  // the other bytes count as 1
      const uint64_t zero = (v - kOnes) & ~v, fromD8 = v & ((v & ~kHigh) + 0x2828282828282828ull);
      if (((zero | fromD8) & kHigh) == 0 && !Loss.Waiting()) continue;
      for (size_t k = 0; k < 8; k += 2) Take(GetUnit<2>(p + i + k, be));
    }
    for (; !Out && i + 2 <= n; i += 2) Take(GetUnit<2>(p + i, be));
  }
};

// The UTF-16 byte order the text itself shows, read in both orders at once.
// A unit with a zero byte is one character in one order and its swap in the
// other: a line break U+000A is U+0A00 swapped (unassigned) and U+000D is
// U+0D00 (a Malayalam sign), which text hardly holds, so line breaks decide:
// the order whose units hold one, where the other's hold none or the other
// is out (it loses a unit, or holds a unit that is no character of text).
// A space is U+2000 swapped, a typographic space that text does hold, and
// letters swap into letters: they decide only where the other order is out,
// so that no other reading of the text is one. An order that is out never
// wins. Returns 0 for little-endian, 1 for big-endian, -1 where no order is
// shown.
template <class Chunks>
int UTF16OrderShown(Chunks&& AForEachChunk, bool atEnd) {
  OrderShown e[2];
  AForEachChunk(2, [&](const unsigned char* p, size_t n) {
    for (int o = 0; o < 2; ++o) e[o].TakeAll(p, n, o == 1);
    return !(e[0].Out && e[1].Out);
  });
  for (auto& order : e) order.Out = order.Out || order.Loss.LostAtEnd(atEnd);
  for (int o = 0; o < 2; ++o) {
    const OrderShown &mine = e[o], &other = e[1 - o];
    if (mine.Out) continue;
    if (mine.Break && (!other.Break || other.Out)) return o;
    if (mine.Space && other.Out) return o;
  }
  return -1;
}

// The zero counts of UTF-16 text in characters above U+00FF (CJK, emoji)
// can look like UTF-32: a guess of UTF-32 that would lose units is taken for
// UTF-16 in the byte order the text shows (UTF16OrderShown). The UTF-32
// guess's own byte order says nothing about UTF-16's, and both orders often
// decode without loss, so where the text shows neither the guess stands
// (and the file counts as binary). AForEachChunk(align, fn) hands the bytes
// from the first on to fn, in chunks of whole units.
template <class Chunks>
TCodePageID SettledGuessOf(TCodePageID guess, bool atEnd, Chunks&& AForEachChunk) {
  if (guess != cpUTF32LE && guess != cpUTF32BE) return guess;
  if (!LosesUnits<4>(AForEachChunk, guess == cpUTF32BE, atEnd)) return guess;
  switch (UTF16OrderShown(AForEachChunk, atEnd)) {
    case 0: return cpUTF16LE;
    case 1: return cpUTF16BE;
    default: return guess;
  }
}

// A detection result with the mark marker, split into encoding and mark.
void SplitDetected(TCodePageID r, TCodePageID& AEncoding, bool& AHasBOM) {
  AHasBOM = r > BOMDetectionMarker;
  AEncoding = AHasBOM ? r - BOMDetectionMarker : r;
}

// FileIsBinary on a file open in `f`.
bool OpenFileIsBinary(InFile& f, int64_t AMaxBytes) {
  if (AMaxBytes >= 0) f.LimitTo(AMaxBytes);
  // Only where the bytes read end with the file can a unit be cut off.
  const bool atEnd = !f.Cut();
  bool lossyUTF8 = false;
  const TCodePageID enc = DetectOpen(f, false, nullptr, &lossyUTF8);
  if (lossyUTF8) return true;
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  const Decoding d = DecodingOf(enc);
  // A UTF-16 or UTF-32 file found without a mark (the mark would be skipped)
  // had its encoding guessed.
  const int64_t skip = static_cast<int64_t>(TTextChunkDecoder::SkippedMarkLength(enc, head, got));
  bool binary = false;

  switch (d) {
    case Decoding::UTF16LE:
    case Decoding::UTF16BE:
      binary = HasBinaryUnit<2>(f, skip, d == Decoding::UTF16BE, skip == 0, atEnd);
      break;
    case Decoding::UTF32LE:
    case Decoding::UTF32BE:
      binary = HasBinaryUnit<4>(f, skip, d == Decoding::UTF32BE, skip == 0, atEnd);
      break;
    case Decoding::UTF7: {
      // A code unit below 32 decodes to the byte of that value and every
      // other unit to bytes of 0x80 and above, so the decoded text decides.
      TTextChunkDecoder decoder(enc);
      std::string text;
      auto scan = [&] {
        for (unsigned char c : text)
          if (IsBinaryControl(c)) return true;
        text.clear();
        return false;
      };
      f.ForEachChunk(0, 1, -1, [&](const unsigned char* p, size_t n) {
        decoder.Feed(p, n, text);
        binary = scan();
        return !binary;
      });
      if (!binary) {
        decoder.Finish(text);
        binary = scan();
      }
      break;
    }
    default:
      // Raw bytes, UTF-8 and the single-byte tables: bytes below 0x80 stay as
      // they are and every other byte becomes bytes of 0x80 and above, so the
      // file's own bytes decide.
      f.ForEachChunk(skip, 1, -1, [&](const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
          if (IsBinaryControl(p[i])) {
            binary = true;
            return false;
          }
        return true;
      });
      break;
  }
  return binary;
}

}  // namespace

TCodePageID textfiles_detail::MarkEncoding(const unsigned char (&head)[5], size_t got) {
  for (const auto& m : kMarks) {
    if (std::memcmp(head, m.bytes, m.len) != 0) continue;
    if (m.id == cpUTF7) {
      unsigned char b = head[3];
      if (b != 0x38 && b != 0x39 && b != 0x2B && b != 0x2F) continue;
    }
    // The zero-filled head would otherwise take a two-byte FF FE file for UTF-32.
    if (m.id == cpUTF32LE && got < 4) continue;
    return m.id;
  }
  return -1;
}

void ContentScan::Scan(const unsigned char* p, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  for (size_t i = 0; i < n; ++i, ++index_) {
    // Eight bytes below 0x80 and none of them zero change nothing but the
    // position: an all-ASCII file is scanned to its end, so they are passed
    // over a word at a time. (w - kOnes) & ~w has bit 7 of some byte set
    // exactly when some byte is zero.
    while (n - i >= 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (((w | ((w - kOnes) & ~w)) & kHigh) != 0) break;
      i += 8;
      index_ += 8;
    }
    if (i >= n) return;
    const unsigned char b = p[i];
    if (b > 0x7F) {
      allASCII_ = false;
      if (index_ > 500) {
        scanStopped_ = true;
        return;
      }
    } else if (b == 0) {
      ++zeros_[index_ & 3];
    }
  }
}

void ContentScan::Walk(const unsigned char* p, size_t n) {
  size_t i = 0;
  // A sequence the previous chunk left open is finished first, so that the
  // blocks below start between sequences.
  while (need_ > 0 && i < n) {
    if (!Continues(p[i++])) return;
  }
  // Whole blocks go to the kernel; the rest shorter than a block is walked
  // here.
  const size_t before = i;
  if (!DetectKernels().UTF8Blocks(p, n, i, need_, lossy_)) {
    walkFailed_ = true;
    return;
  }
  // A lead that ends the blocks leaves its second byte to this walk.
  if (i != before && need_ > 0 && (p[i - 1] & 0xC0) != 0x80) lead_ = p[i - 1];
  while (i < n) {
    if (need_ == 0) {
      // Runs of ASCII bytes are passed over eight at a time.
      while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL) break;
        i += 8;
      }
      if (i >= n) break;
      const unsigned char b = p[i++];
      if (b < 0x80) continue;
      if ((b & 0xE0) == 0xC0) need_ = 1;
      else if ((b & 0xF0) == 0xE0) need_ = 2;
      else if ((b & 0xF8) == 0xF0) need_ = 3;
      else {
        walkFailed_ = true;
        return;
      }
      lossy_ = lossy_ || LeadDecodesToNothing(b);
      lead_ = b;
    } else if (!Continues(p[i++])) {
      return;
    }
  }
}

bool ContentScan::Continues(unsigned char b) {
  if ((b & 0xC0) != 0x80) {
    walkFailed_ = true;
    return false;
  }
  lossy_ = lossy_ || SecondDecodesToNothing(lead_, b);
  lead_ = 0;
  --need_;
  return true;
}

TCodePageID textfiles_detail::SettledGuess(InFile& f, TCodePageID guess) {
  return SettledGuessOf(guess, !f.Cut(), [&f](size_t align, auto&& fn) { f.ForEachChunk(0, align, -1, fn); });
}

TCodePageID textfiles_detail::DetectOpen(InFile& f, bool addMarker, const std::atomic<bool>* stop, bool* lossyUTF8) {
  if (lossyUTF8) *lossyUTF8 = false;
  unsigned char head[5];
  size_t got;
  f.Head(head, got);
  if (got == 0) return cpASCII;
  // A one-byte file is scanned like any other: a lone byte above 0x7F must
  // not be taken for ASCII (writing it back would turn it into '?').
  TCodePageID mark = MarkEncoding(head, got);
  if (mark >= 0) return addMarker ? mark + BOMDetectionMarker : mark;
  ContentScan scan;
  const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  f.ForEachChunk(0, 1, -1, [&](const unsigned char* p, size_t n) {
    scan.Feed(p, n);
    return !scan.Decided() && !stopped();
  });
  const TCodePageID guess = scan.Result();
  if (lossyUTF8) *lossyUTF8 = guess == cpUTF8 && scan.LossyUTF8();
  return stopped() ? guess : SettledGuess(f, guess);
}

TCodePageID DetectEncoding(const std::string& AFileName, bool AAddMarker) {
  InFile f;
  if (!f.Open(AFileName)) return cpASCII;
  return DetectOpen(f, AAddMarker);
}

TCodePageID DetectEncodingOfBytes(std::string_view ABytes, bool AAddMarker) {
  if (ABytes.empty()) return cpASCII;
  unsigned char head[5] = {};
  const size_t got = std::min(sizeof head, ABytes.size());
  std::memcpy(head, ABytes.data(), got);
  const TCodePageID mark = MarkEncoding(head, got);
  if (mark >= 0) return AAddMarker ? mark + BOMDetectionMarker : mark;
  ContentScan scan;
  const auto* bytes = reinterpret_cast<const unsigned char*>(ABytes.data());
  scan.Feed(bytes, ABytes.size());
  return SettledGuessOf(scan.Result(), true, [&](size_t, auto&& fn) { fn(bytes, ABytes.size()); });
}

size_t DetectedMarkLength(std::string_view ABytes) {
  unsigned char head[5] = {};
  const size_t got = std::min(sizeof head, ABytes.size());
  std::memcpy(head, ABytes.data(), got);
  const TCodePageID mark = MarkEncoding(head, got);
  if (mark == cpUTF7) return MarkLength(Decoding::UTF7, head, got);
  for (const auto& m : kMarks)
    if (m.id == mark) return m.len;
  return 0;
}

bool DetectEncodingAndBOM(TReadOnlyFile& AFile, const std::string& AFileName, TCodePageID& AEncoding,
                          bool& AHasBOM, const std::atomic<bool>* AStop, bool* ALossyUTF8) {
  InFile f;
  f.Adopt(std::move(AFile), AFileName);
  TCodePageID r = cpASCII;
  try {
    r = DetectOpen(f, true, AStop, ALossyUTF8);
  } catch (...) {
    AFile = f.Release();
    throw;
  }
  AFile = f.Release();
  SplitDetected(r, AEncoding, AHasBOM);
  return true;
}

bool DetectEncodingAndBOM(const std::string& AFileName, TCodePageID& AEncoding, bool& AHasBOM,
                          const std::atomic<bool>* AStop) {
  InFile f;
  SplitDetected(f.Open(AFileName) ? DetectOpen(f, true, AStop) : cpASCII, AEncoding, AHasBOM);
  return true;
}

bool FileIsBinary(const std::string& AFileName) { return FileIsBinary(AFileName, -1); }

bool FileIsBinary(const std::string& AFileName, int64_t AMaxBytes) {
  InFile f;
  if (!f.Open(AFileName)) return false;
  return OpenFileIsBinary(f, AMaxBytes);
}

bool FileIsBinary(TReadOnlyFile&& AFile, const std::string& AFileName, int64_t AMaxBytes) {
  InFile f;
  f.Adopt(std::move(AFile), AFileName);
  return OpenFileIsBinary(f, AMaxBytes);
}
