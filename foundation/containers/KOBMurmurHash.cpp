#include "foundation/containers/KOBMurmurHash.h"

uint32_t MurmurHash2(std::string_view AText) {
  constexpr uint32_t kSeed = 0x9747B28Cu;
  constexpr uint32_t m = 0x5BD1E995u;
  // All arithmetic is unsigned 32 bit: it wraps by design. Bytes are read as
  // unsigned so that bytes >= 0x80 hash alike whatever the sign of char.
  const auto* d = reinterpret_cast<const unsigned char*>(AText.data());
  size_t n = AText.size();
  uint32_t h = kSeed ^ static_cast<uint32_t>(n);
  while (n >= 4) {
    uint32_t k = static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8 |
                 static_cast<uint32_t>(d[2]) << 16 | static_cast<uint32_t>(d[3]) << 24;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
    d += 4;
    n -= 4;
  }
  switch (n) {
    case 3:
      h ^= static_cast<uint32_t>(d[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(d[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= static_cast<uint32_t>(d[0]);
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}
