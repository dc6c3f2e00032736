// Shared by the hash tests: the standard messages and the switch to the
// portable code.
#pragma once

#include <random>
#include <string>

#include "fileinfo/hash/KOBHash64Funcs.h"

namespace hashtest {

inline const std::string kM448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
inline const std::string kM896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrs"
    "tu";
inline const std::string kMillionA(1000000, 'a');

// Objects created while it lives use the portable code (or the processor's
// instructions, with false).
class TPortableScope {
 public:
  explicit TPortableScope(bool APortable) { HashForcePortableForTests(APortable); }
  ~TPortableScope() { HashForcePortableForTests(false); }
};

inline std::string RandomBytes(size_t ACount, uint32_t ASeed) {
  std::mt19937 rng(ASeed);
  std::string s(ACount, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

inline std::string Digest(THashAlgorithmCode ACode, const std::string& AData) {
  auto h = CreateHashObject(ACode);
  return h->DigestBytes(AData.data(), AData.size())->AsHexText(false);
}

}  // namespace hashtest
