// Checksums and digests on outside bytes. The input is a file's bytes;
// chunk sizes and CRC parameters are drawn from the input itself, so a
// failing input replays the same way. What must hold, for every algorithm
// of the file-hash list:
//  - fed in chunks of any size it gives the digest it gives fed whole;
//  - with the processor's instructions (SHA, carry-less multiply) it gives
//    the digest of the portable code;
//  - the file hash by code (the file read through its stream, also for
//    several codes in one read) gives that digest as upper-case hex;
//  - the two CRC-32 of ZIP and Adler-32 equal zlib's, the CRC-32 of bzip2 a
//    CRC computed bit by bit.
// And the generic CRC engine, with a width, polynomial, start value,
// reflections and final mask drawn from the input, equals a CRC computed
// bit by bit with those parameters, whole and in chunks.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fileinfo/hash/KOBHash64Funcs.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string Name(THashAlgorithmCode ACode) { return "algorithm " + std::to_string(ACode); }

IDigestValue Chunked(THashBase& AHash, const uint8_t* AData, size_t ASize, fuzz::TRandom& ARandom) {
  AHash.Reset();
  for (size_t pos = 0; pos < ASize;) {
    const size_t n = std::min(ARandom.ChunkSize(ASize), ASize - pos);
    AHash.AddBytes(AData + pos, n);
    pos += n;
  }
  return AHash.FinishDigest();
}

IDigestValue Whole(THashBase& AHash, const uint8_t* AData, size_t ASize) {
  AHash.Reset();
  AHash.AddBytes(AData, ASize);
  return AHash.FinishDigest();
}

// The Rocksoft model, one bit at a time: the reference the table-driven
// engine must equal.
struct TCrcModel {
  int32_t Width;
  uint64_t Polynomial, Initial, OutputXor;
  bool ReflectIn, ReflectOut, ReverseBytes;
};

uint64_t Reflect(uint64_t AValue, int32_t ABits) {
  uint64_t r = 0;
  for (int32_t i = 0; i < ABits; ++i) r |= ((AValue >> i) & 1) << (ABits - 1 - i);
  return r;
}

TBytes BitwiseCrc(const TCrcModel& AModel, const uint8_t* AData, size_t ASize) {
  const int32_t w = AModel.Width;
  const uint64_t mask = w == 64 ? ~uint64_t(0) : (uint64_t(1) << w) - 1;
  const uint64_t top = uint64_t(1) << (w - 1);
  uint64_t reg = AModel.Initial & mask;
  for (size_t i = 0; i < ASize; ++i) {
    const uint8_t b = AModel.ReflectIn ? static_cast<uint8_t>(Reflect(AData[i], 8)) : AData[i];
    for (int bit = 7; bit >= 0; --bit) {
      const bool feedback = ((reg & top) != 0) != (((b >> bit) & 1) != 0);
      reg = (reg << 1) & mask;
      if (feedback) reg ^= AModel.Polynomial & mask;
    }
  }
  if (AModel.ReflectOut) reg = Reflect(reg, w);
  const uint64_t value = (reg ^ AModel.OutputXor) & mask;
  const size_t n = w <= 8 ? 1 : w <= 16 ? 2 : w <= 32 ? 4 : 8;
  TBytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[n - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
  if (AModel.ReverseBytes) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

TBytes BigEndian32(uint32_t AValue) {
  return {static_cast<uint8_t>(AValue >> 24), static_cast<uint8_t>(AValue >> 16), static_cast<uint8_t>(AValue >> 8),
          static_cast<uint8_t>(AValue)};
}

uint64_t Draw64(fuzz::TRandom& ARandom) { return uint64_t(ARandom.Next()) << 32 | ARandom.Next(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"a.bin"});
  file.Write(AData, ASize);
  const std::string_view bytes(reinterpret_cast<const char*>(AData), ASize);
  fuzz::TRandom random(bytes);

  const std::vector<THashAlgorithmCode>& codes = HashAlgorithmCodes();
  std::vector<std::string> hexes;
  for (const THashAlgorithmCode code : codes) {
    const std::unique_ptr<THashBase> fast = CreateHashObject(code);
    HashForcePortableForTests(true);
    const std::unique_ptr<THashBase> portable = CreateHashObject(code);
    HashForcePortableForTests(false);
    FUZZ_CHECK(fast && portable, "no object for a listed code, " + Name(code));
    const IDigestValue whole = Whole(*fast, AData, ASize);
    FUZZ_CHECK(whole->SameAs(Chunked(*fast, AData, ASize, random)), "chunks differ from the whole, " + Name(code));
    FUZZ_CHECK(whole->SameAs(Whole(*portable, AData, ASize)), "the portable code differs, " + Name(code));
    FUZZ_CHECK(whole->SameAs(Chunked(*portable, AData, ASize, random)),
               "the portable code in chunks differs, " + Name(code));
    const std::string hex = whole->AsHexText(false);
    FUZZ_CHECK(HashFile(file.Path(), code) == hex, "the file hash differs from the bytes, " + Name(code));
    hexes.push_back(hex);
  }
  FUZZ_CHECK(HashFileMulti(file.Path(), codes) == hexes, "hashing all codes in one read differs");

  // zlib computes the two checksums it uses; bzip2's CRC has no library
  // here, so it is computed bit by bit.
  const auto digest = [&](THashAlgorithmCode ACode) {
    return CreateHashObject(ACode)->DigestBytes(AData, ASize)->AsBytes();
  };
  const uint32_t zcrc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), AData, static_cast<uInt>(ASize)));
  FUZZ_CHECK(digest(hacCRC32_PKZIP) == BigEndian32(zcrc), "CRC-32 differs from zlib's");
  FUZZ_CHECK(digest(hacCRC32_PKZIP_REVERSED) == BigEndian32(__builtin_bswap32(zcrc)),
             "the reversed CRC-32 differs from zlib's");
  const uint32_t zadler = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), AData, static_cast<uInt>(ASize)));
  FUZZ_CHECK(digest(hacAdler32) == BigEndian32(zadler), "Adler-32 differs from zlib's");
  const TCrcModel bzip2{32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false, false, true};
  FUZZ_CHECK(digest(hacCRC32_BZIP2_REVERSED) == BitwiseCrc(bzip2, AData, ASize),
             "the reversed CRC-32 of bzip2 differs from the bit-wise one");

  // The generic engine with parameters of the input's choosing.
  TCrcModel m{};
  m.Width = 3 + static_cast<int32_t>(random.Next() % 62);
  m.Polynomial = Draw64(random);
  m.Initial = Draw64(random);
  m.OutputXor = Draw64(random);
  const uint32_t flags = random.Next();
  m.ReflectIn = flags & 1;
  m.ReflectOut = flags & 2;
  m.ReverseBytes = flags & 4;
  // Widths of a whole number of bytes take other paths (32: sliced).
  if (flags & 8) m.Width = (flags & 16) ? 32 : 8 * (1 + static_cast<int32_t>((flags >> 5) % 8));
  THashCRC crc(m.Width, m.Polynomial, m.Initial, m.ReflectIn, m.ReflectOut, m.OutputXor, 0, m.ReverseBytes);
  const TBytes expected = BitwiseCrc(m, AData, ASize);
  const std::string params = "width " + std::to_string(m.Width) + ", flags " + std::to_string(flags & 7);
  FUZZ_CHECK(Whole(crc, AData, ASize)->AsBytes() == expected, "the CRC engine differs from the bit-wise CRC, " + params);
  FUZZ_CHECK(Chunked(crc, AData, ASize, random)->AsBytes() == expected,
             "the CRC engine in chunks differs from the bit-wise CRC, " + params);
  return 0;
}
