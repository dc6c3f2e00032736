// The checksum classes: the generic CRC engine, the fast CRC-32 family and
// Adler-32.
#include <algorithm>

#include "fileinfo/hash/HashKernels.h"
#include "fileinfo/hash/KOBHash64Funcs.h"

namespace {

constexpr uint32_t kCrc32Reflected = 0xEDB88320u;
constexpr uint32_t kAdlerModulo = 65521;
// Below 2^31 for both sums, so the modulo waits this many bytes.
constexpr size_t kAdlerRound = 3800;

// Digest bytes that hold every bit of the register: 1, 2, 4 or 8.
int32_t CrcDigestLength(int32_t AWidth) {
  // The register is widened to a whole power-of-two number of bytes: a 12-bit CRC gives 2 bytes, a
  // 24-bit one 4, and a 40-bit one 8 with three leading zero bytes before any reversal.
  if (AWidth <= 8) return 1;
  if (AWidth <= 16) return 2;
  if (AWidth <= 32) return 4;
  return 8;
}

}  // namespace

// ---------------------------------------------------------------------------
// THashCRC
// ---------------------------------------------------------------------------

THashCRC::THashCRC(int32_t AWidth, uint64_t APolynomial, uint64_t AInitialValue, bool AReflectInput,
                   bool AReflectOutput, uint64_t AOutputXor, uint64_t ACheckValue, bool AReverseResultBytes)
    : THashBase(4, 1),
      FWidth(std::clamp(AWidth, 3, 64)),
      FPolynomial(APolynomial),
      FInitialValue(AInitialValue),
      FOutputXor(AOutputXor),
      FCheckValue(ACheckValue),
      FReflectInput(AReflectInput),
      FReflectOutput(AReflectOutput),
      FReverseResultBytes(AReverseResultBytes) {
  SetBlockLength(1);
  // Goes by the clamped FWidth, not AWidth: a requested width of 70 counts as 64 and gives 8
  // bytes.
  SetDigestLength(CrcDigestLength(FWidth));
}

// Must run before the first AddBytes, because the mask, the top bit and the tables are set up here
// and not in the constructor. Later calls reuse the tables and just restart the register.
void THashCRC::Reset() {
  // Shifting a 64-bit value by 64 is undefined, so the full width gets its mask separately.
  FValueMask = FWidth == 64 ? ~uint64_t(0) : (uint64_t(1) << FWidth) - 1;
  FTopBit = uint64_t(1) << (FWidth - 1);
  FCurrentValue = FInitialValue;
  // Registers narrower than a byte have no table and stay unreflected; AddBytes reflects their
  // input bytes instead.
  if (FWidth < 8) return;
  if (!FTableReady) BuildTable();
  if (FReflectInput) FCurrentValue = ReflectBits(FCurrentValue, FWidth);
}

void THashCRC::BuildTable() {
  FTable.assign(256, 0);
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t v = FReflectInput ? ReflectBits(i, 8) : i;
    // Puts the byte at the top of the register, which needs a width of at least 8; Reset returns
    // before calling this for less.
    v <<= FWidth - 8;
    for (int k = 0; k < 8; ++k) {
      const uint64_t t = v & FTopBit;
      v <<= 1;
      if (t != 0) v ^= FPolynomial;
    }
    // The division always runs top bit first, so reflected tables flip the byte before it and the
    // remainder after it. With width 32 and polynomial 0x04C11DB7, entry 0x80 starts as 1 << 24,
    // meets the polynomial on the eighth shift and reflects to 0xEDB88320.
    if (FReflectInput) v = ReflectBits(v, FWidth);
    FTable[i] = v & FValueMask;
  }
  if (FWidth == 32) {
    // Slice j continues slice j - 1 over one more zero byte.
    FSlices.assign(16 * 256, 0);
    // Slice 0 is the byte table itself and has to be complete first, as the steps for all later
    // slices look up in it.
    for (size_t i = 0; i < 256; ++i) FSlices[i] = static_cast<uint32_t>(FTable[i]);
    for (size_t j = 1; j < 16; ++j)
      for (size_t i = 0; i < 256; ++i) {
        const uint32_t prev = FSlices[(j - 1) * 256 + i];
        FSlices[j * 256 + i] = FReflectInput ? (prev >> 8) ^ FSlices[prev & 0xFF]
                                             : (prev << 8) ^ FSlices[prev >> 24];
      }
  }
  FTableReady = true;
}

void THashCRC::AddBytes(const uint8_t* AData, size_t ALength) {
  if (AData == nullptr || ALength == 0) return;
  if (FWidth < 8) {
    for (size_t i = 0; i < ALength; ++i) {
      const uint8_t b = FReflectInput ? static_cast<uint8_t>(ReflectBits(AData[i], 8)) : AData[i];
      for (int bit = 7; bit >= 0; --bit) {
        const bool t = (FCurrentValue & FTopBit) != 0;
        FCurrentValue <<= 1;
        // The polynomial goes in when the message bit differs from the bit just shifted out, so no
        // zero bits need to be appended to the message.
        if (((b >> bit) & 1) != static_cast<unsigned>(t)) FCurrentValue ^= FPolynomial;
      }
    }
    return;
  }
  size_t i = 0;
  if (FWidth == 32) {
    // 16 bytes a step through the slices; the same register as the byte loop.
    const uint32_t* T = FSlices.data();
    uint32_t c = static_cast<uint32_t>(FCurrentValue);
    if (FReflectInput) {
      // UpdateSliced inverts the register on entry and on return, while this class keeps it raw;
      // the two extra inversions cancel that. It gets whole 16-byte blocks, and the tail is left
      // to the byte loop below.
      c = THashCRC32Fast::UpdateSliced(~c, AData, ALength & ~size_t(15), T);
      c = ~c;
    } else {
      for (; i + 16 <= ALength; i += 16) {
        const uint8_t* b = AData + i;
        const uint32_t x = c ^ (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
        // The first byte has 15 more bytes after it in the block, so it uses slice 15; the last
        // has none and uses slice 0. The old register affects just the first four bytes, through
        // x.
        c = T[15 * 256 + (x >> 24)] ^ T[14 * 256 + ((x >> 16) & 0xFF)] ^ T[13 * 256 + ((x >> 8) & 0xFF)] ^
            T[12 * 256 + (x & 0xFF)] ^ T[11 * 256 + b[4]] ^ T[10 * 256 + b[5]] ^ T[9 * 256 + b[6]] ^
            T[8 * 256 + b[7]] ^ T[7 * 256 + b[8]] ^ T[6 * 256 + b[9]] ^ T[5 * 256 + b[10]] ^
            T[4 * 256 + b[11]] ^ T[3 * 256 + b[12]] ^ T[2 * 256 + b[13]] ^ T[256 + b[14]] ^ T[b[15]];
      }
    }
    FCurrentValue = c;
    i = ALength & ~size_t(15);
  }
  if (FReflectInput) {
    for (; i < ALength; ++i) FCurrentValue = (FCurrentValue >> 8) ^ FTable[(FCurrentValue ^ AData[i]) & 0xFF];
  } else {
    // Bits shifted above FWidth stay in the register. They do no harm: the index is cut to 8 bits
    // and FinishDigest applies FValueMask.
    for (; i < ALength; ++i)
      FCurrentValue = (FCurrentValue << 8) ^ FTable[((FCurrentValue >> (FWidth - 8)) & 0xFF) ^ AData[i]];
  }
}

IDigestValue THashCRC::FinishDigest() {
  // From 8 bits up the register is already reflected when the input is, so it is flipped only if
  // input and output differ. Narrower registers are never reflected before this point, so the
  // output flag alone decides.
  const bool reflect = FWidth < 8 ? FReflectOutput : FReflectInput != FReflectOutput;
  if (reflect) FCurrentValue = ReflectBits(FCurrentValue, FWidth);
  const uint64_t value = (FCurrentValue ^ FOutputXor) & FValueMask;
  const size_t n = static_cast<size_t>(DigestLength());
  TBytes bytes(n);
  // Most significant byte first: 0x0A1B in two bytes becomes 0A 1B, and 1B 0A if the result is
  // reversed.
  for (size_t i = 0; i < n; ++i) bytes[n - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
  if (FReverseResultBytes) std::reverse(bytes.begin(), bytes.end());
  Reset();
  return MakeDigest(std::move(bytes));
}

// Without reflection AddBytes takes the left-shifting branch; the last argument puts the least
// significant digest byte first.
THashCRC32_BZIP2_REVERSED::THashCRC32_BZIP2_REVERSED()
    : THashCRC(32, 0x04C11DB7, 0xFFFFFFFF, false, false, 0xFFFFFFFF, 0xFC891918, true) {}

// ---------------------------------------------------------------------------
// CRC-32 (reflected 0xEDB88320)
// ---------------------------------------------------------------------------

THashCRC32Fast::THashCRC32Fast() : THashBase(4, 1), FUseClmul(hashkernels::UseCLMUL()) {}

// c is carried from one slice to the next without a restart, so slice j holds the effect of a byte
// followed by j zero bytes. The layout, slice j at j * 256, is the one UpdateSliced expects.
THashLibUInt32Array THashCRC32Fast::BuildSlicingTable(uint32_t APolynomial) {
  THashLibUInt32Array table(16 * 256);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (size_t j = 0; j < 16; ++j) {
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? APolynomial : 0);
      table[j * 256 + i] = c;
    }
  }
  return table;
}

// Takes and returns the CRC in its finished, inverted form, so the result of one call can be
// passed to the next. Starting from 0 means a register of all ones, and zero length returns ACRC
// unchanged.
uint32_t THashCRC32Fast::UpdateSliced(uint32_t ACRC, const uint8_t* AData, size_t ALength, const uint32_t* T) {
  uint32_t c = ~ACRC;
  for (; ALength >= 16; AData += 16, ALength -= 16) {
    const uint8_t* b = AData;
    const uint32_t x = c ^ (uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    c = T[15 * 256 + (x & 0xFF)] ^ T[14 * 256 + ((x >> 8) & 0xFF)] ^ T[13 * 256 + ((x >> 16) & 0xFF)] ^
        T[12 * 256 + (x >> 24)] ^ T[11 * 256 + b[4]] ^ T[10 * 256 + b[5]] ^ T[9 * 256 + b[6]] ^
        T[8 * 256 + b[7]] ^ T[7 * 256 + b[8]] ^ T[6 * 256 + b[9]] ^ T[5 * 256 + b[10]] ^ T[4 * 256 + b[11]] ^
        T[3 * 256 + b[12]] ^ T[2 * 256 + b[13]] ^ T[256 + b[14]] ^ T[b[15]];
  }
  for (; ALength > 0; ++AData, --ALength) c = (c >> 8) ^ T[(c ^ *AData) & 0xFF];
  return ~c;
}

void THashCRC32Fast::AddBytes(const uint8_t* AData, size_t ALength) {
  if (AData == nullptr || ALength == 0) return;
  if (FUseClmul && ALength >= 64) {
    // The folding kernel takes whole 16-byte steps; the rest goes byte-wise.
    const size_t n = ALength & ~size_t(15);
    // The kernel works on the raw register, hence the inversions around it. Of 100 bytes it takes
    // 96, and UpdateSliced continues with the last 4.
    FCurrentCRC = ~hashkernels::CRC32UpdateCLMUL(~FCurrentCRC, AData, n);
    AData += n;
    ALength -= n;
  }
  FCurrentCRC = UpdateSliced(FCurrentCRC, AData, ALength, hashkernels::Crc32SlicingTable());
}

IDigestValue THashCRC32Fast::FinishDigest() {
  // FCurrentCRC already includes the final inversion, so it is the result as it stands; it must be
  // taken before Reset.
  auto result = std::make_shared<const THashResult>(FCurrentCRC);
  Reset();
  return result;
}

IDigestValue THashCRC32_PKZIP_REVERSED::FinishDigest() {
  // Same CRC with its bytes swapped: 0xCBF43926 gives 0x2639F4CB.
  auto result = std::make_shared<const THashResult>(__builtin_bswap32(FCurrentCRC));
  Reset();
  return result;
}

const uint32_t* hashkernels::Crc32SlicingTable() {
  // Built once, on the first call; the static keeps the returned pointer valid for later callers.
  static const THashLibUInt32Array table = THashCRC32Fast::BuildSlicingTable(kCrc32Reflected);
  return table.data();
}

// ---------------------------------------------------------------------------
// Adler-32
// ---------------------------------------------------------------------------

THashAdler32::THashAdler32() : THashBase(4, 1) {}

void THashAdler32::Reset() {
  // Starting at 1 makes leading zero bytes count: no data gives 0x00000001, a single zero byte
  // 0x00010001.
  FSumA = 1;
  FSumB = 0;
}

void THashAdler32::AddBytes(const uint8_t* AData, size_t ALength) {
  if (AData == nullptr) return;
  while (ALength > 0) {
    // Worst case for a round: FSumB starts at 65520 and gains 3800 * 65520 plus 255 * 7221900,
    // which ends at 2090626020, still below 2^31. A larger round needs this sum checked again.
    const size_t n = std::min(ALength, kAdlerRound);
    for (size_t i = 0; i < n; ++i) {
      FSumA += AData[i];
      // Adds FSumA after its update, so the order of these two lines matters: the byte 0x61 gives
      // 98 in both sums and the digest 0x00620062.
      FSumB += FSumA;
    }
    FSumA %= kAdlerModulo;
    FSumB %= kAdlerModulo;
    AData += n;
    ALength -= n;
  }
}

IDigestValue THashAdler32::FinishDigest() {
  // Both sums were reduced below 65521 at the end of AddBytes, so each fits its 16-bit half.
  auto result = std::make_shared<const THashResult>((FSumB << 16) | FSumA);
  Reset();
  return result;
}
