// SHA-0, SHA-1 and SHA-2 (FIPS 180-4): message words are read most
// significant byte first. SHA-1 and SHA-256 use the processor's SHA
// instructions where present; the loops here are the reference.
#include <cstring>

#include "fileinfo/hash/HashKernels.h"
#include "fileinfo/hash/KOBHash64Funcs.h"

namespace {

using std::rotl;
using std::rotr;

// One constant for each of the 64 rounds, indexed by round number. Each entry equals the upper 32
// bits of the entry at the same index in kSHA512K, for example 0x428A2F98 and 0x428A2F98D728AE22,
// which gives a quick way to check either table after an edit.
constexpr uint32_t kSHA256K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2};

// One constant for each of the 80 rounds of SHA-384 and SHA-512; the round macro picks the entry
// with t + j.
constexpr uint64_t kSHA512K[80] = {
    0x428A2F98D728AE22, 0x7137449123EF65CD, 0xB5C0FBCFEC4D3B2F, 0xE9B5DBA58189DBBC, 0x3956C25BF348B538,
    0x59F111F1B605D019, 0x923F82A4AF194F9B, 0xAB1C5ED5DA6D8118, 0xD807AA98A3030242, 0x12835B0145706FBE,
    0x243185BE4EE4B28C, 0x550C7DC3D5FFB4E2, 0x72BE5D74F27B896F, 0x80DEB1FE3B1696B1, 0x9BDC06A725C71235,
    0xC19BF174CF692694, 0xE49B69C19EF14AD2, 0xEFBE4786384F25E3, 0x0FC19DC68B8CD5B5, 0x240CA1CC77AC9C65,
    0x2DE92C6F592B0275, 0x4A7484AA6EA6E483, 0x5CB0A9DCBD41FBD4, 0x76F988DA831153B5, 0x983E5152EE66DFAB,
    0xA831C66D2DB43210, 0xB00327C898FB213F, 0xBF597FC7BEEF0EE4, 0xC6E00BF33DA88FC2, 0xD5A79147930AA725,
    0x06CA6351E003826F, 0x142929670A0E6E70, 0x27B70A8546D22FFC, 0x2E1B21385C26C926, 0x4D2C6DFC5AC42AED,
    0x53380D139D95B3DF, 0x650A73548BAF63DE, 0x766A0ABB3C77B2A8, 0x81C2C92E47EDAEE6, 0x92722C851482353B,
    0xA2BFE8A14CF10364, 0xA81A664BBC423001, 0xC24B8B70D0F89791, 0xC76C51A30654BE30, 0xD192E819D6EF5218,
    0xD69906245565A910, 0xF40E35855771202A, 0x106AA07032BBD1B8, 0x19A4C116B8D2D0C8, 0x1E376C085141AB53,
    0x2748774CDF8EEB99, 0x34B0BCB5E19B48A8, 0x391C0CB3C5C95A63, 0x4ED8AA4AE3418ACB, 0x5B9CCA4F7763E373,
    0x682E6FF3D6B2B8A3, 0x748F82EE5DEFB2FC, 0x78A5636F43172F60, 0x84C87814A1F0AB72, 0x8CC702081A6439EC,
    0x90BEFFFA23631E28, 0xA4506CEBDE82BDE9, 0xBEF9A3F7B2C67915, 0xC67178F2E372532B, 0xCA273ECEEA26619C,
    0xD186B8C721C0C207, 0xEADA7DD6CDE0EB1E, 0xF57D4F7FEE6ED178, 0x06F067AA72176FBA, 0x0A637DC5A2C898A6,
    0x113F9804BEF90DAE, 0x1B710B35131C471B, 0x28DB77F523047D84, 0x32CAAB7B40C72493, 0x3C9EBE0A15C9BEBC,
    0x431D67C49C100D4C, 0x4CC5D4BECB3E42B6, 0x597F299CFC657E2A, 0x5FCB6FAB3AD6FAEC, 0x6C44198C4A475817};

// Clears a local copy of message words when the block is done.
template <typename T, size_t N>
void Wipe(T (&AWords)[N]) {
  // The arrays passed here are about to go out of scope, so plain stores could be dropped as dead.
  // Writing through a volatile pointer forces them to happen.
  volatile T* p = AWords;
  for (size_t i = 0; i < N; ++i) p[i] = 0;
}

// The length field of the SHA families, most significant byte first.
void BigEndianLength(uint64_t AValue, uint8_t* AOut) {
  // The shift runs from 56 down to 0, so the top byte lands in AOut[0]. A three-byte message has
  // 24 bits and gives seven zero bytes followed by 0x18. The result does not depend on the host's
  // byte order.
  for (int i = 0; i < 8; ++i) AOut[i] = static_cast<uint8_t>(AValue >> (56 - 8 * i));
}

}  // namespace

// ---------------------------------------------------------------------------
// SHA-0 and SHA-1
// ---------------------------------------------------------------------------

THashSHA0::THashSHA0() : TBlockHash(20, 64), State(5) {}

// The choice is stored at construction, so ProcessBlocks only has to test a flag.
THashSHA1::THashSHA1() : FUseSHANI(hashkernels::UseSHA()) {}

// The constructor gives State its size but not these starting values, so a Reset has to come
// before the first block of each message.
void THashSHA0::Reset() {
  State[0] = 0x67452301;
  State[1] = 0xEFCDAB89;
  State[2] = 0x98BADCFE;
  State[3] = 0x10325476;
  State[4] = 0xC3D2E1F0;
  TBlockHash::Reset();
}

// Fills W[16] to W[79] from the sixteen message words already in W[0] to W[15]. Each word needs
// ones up to sixteen places back, so t must run upwards.
void THashSHA0::ExpandSchedule(uint32_t* W) const {
  for (int t = 16; t < 80; ++t) W[t] = W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16];
}

// The rotation by one bit is the only difference from the SHA-0 schedule. The portable loop in
// THashSHA0::ProcessBlocks is shared, so this version takes effect there only as a virtual
// override; without it that loop would compute SHA-0.
void THashSHA1::ExpandSchedule(uint32_t* W) const {
  for (int t = 16; t < 80; ++t) W[t] = rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
}

void THashSHA0::ProcessBlock(const uint8_t* AData) { ProcessBlocks(AData, 1); }

// AData must hold ACount * 64 readable bytes. A count of zero leaves State unchanged.
void THashSHA0::ProcessBlocks(const uint8_t* AData, size_t ACount) {
  uint32_t W[80];
  for (; ACount > 0; --ACount, AData += 64) {
    // The last argument counts bytes: 64 bytes fill W[0] to W[15], and ExpandSchedule derives the
    // other 64 words from them.
    CopyBigEndian32(AData, 0, W, 0, 64);
    ExpandSchedule(W);
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
    for (int t = 0; t < 80; ++t) {
      uint32_t f, k;
      if (t < 20) {
        // Bitwise choice without a NOT: where a bit of b is 1 the result is c, where it is 0 the c
        // ^ d term is masked off and d remains.
        f = d ^ (b & (c ^ d));
        k = 0x5A827999;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (t < 60) {
        // Bitwise majority: a result bit is 1 when at least two of b, c and d have it set. With b
        // = 1, c = 0, d = 1 the first term is 0 and the second is 1.
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      // Needs the old a and e, so it is computed before the registers move. The sums wrap modulo
      // 2^32, as the algorithm requires.
      const uint32_t temp = rotl(a, 5) + f + e + k + W[t];
      // The registers shift from the last to the first, so each assignment reads a value that has
      // not been overwritten yet.
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = temp;
    }
    // The working registers are added to the state the block started from, not stored over it; the
    // sum is the starting state for the next block.
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
  }
  // Once after the loop is enough, because every block overwrites the whole schedule of the one
  // before.
  Wipe(W);
}

void THashSHA1::ProcessBlocks(const uint8_t* AData, size_t ACount) {
  // Both paths advance the same State, so the padding and output code need not know which one ran.
  // The hardware path never calls ExpandSchedule.
  if (FUseSHANI)
    hashkernels::SHA1BlocksSHANI(State.data(), AData, ACount);
  else
    THashSHA0::ProcessBlocks(AData, ACount);
}

void THashSHA0::AppendPadding() {
  uint8_t field[8];
  // The length is counted in bits and wraps modulo 2^64. It is captured before PadWithLength runs,
  // so nothing the padding does to the byte counter can alter it.
  BigEndianLength(ProcessedBytes * 8, field);
  PadWithLength(field, 8);
}

TBytes THashSHA0::StateToBytes() {
  TBytes bytes(20);
  CopyBigEndian32(State.data(), 0, bytes.data(), 0, 20);
  return bytes;
}

// ---------------------------------------------------------------------------
// SHA-224 and SHA-256
// ---------------------------------------------------------------------------

THashSHA2_256Base::THashSHA2_256Base(int32_t ADigestLength)
    : TBlockHash(ADigestLength, 64), State(8), FUseSHANI(hashkernels::UseSHA()) {}

// The derived class supplies the eight starting words, while the compression code is shared by
// both digest lengths.
void THashSHA2_256Base::Reset() {
  InitialState(State.data());
  TBlockHash::Reset();
}

// These words are the lower halves of the SHA-384 starting values. Starting apart from SHA-256
// keeps a SHA-224 digest from being just a shortened SHA-256 digest.
void THashSHA2_224::InitialState(uint32_t* S) const {
  static constexpr uint32_t kInit[8] = {0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939,
                                        0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4};
  std::memcpy(S, kInit, sizeof(kInit));
}

// These words are the upper halves of the SHA-512 starting values.
void THashSHA2_256::InitialState(uint32_t* S) const {
  static constexpr uint32_t kInit[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                        0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
  std::memcpy(S, kInit, sizeof(kInit));
}

void THashSHA2_256Base::ProcessBlock(const uint8_t* AData) { ProcessBlocks(AData, 1); }

void THashSHA2_256Base::ProcessBlocks(const uint8_t* AData, size_t ACount) {
  if (FUseSHANI) {
    hashkernels::SHA256BlocksSHANI(State.data(), AData, ACount);
    return;
  }
  uint32_t W[64];
  uint32_t* S = State.data();
  for (; ACount > 0; --ACount, AData += 64) {
    CopyBigEndian32(AData, 0, W, 0, 64);
    // The whole schedule is built before the rounds start. Unlike the rotations, the >> 3 and >>
    // 10 terms drop bits; turning them into rotations would change every digest.
    for (int t = 16; t < 64; ++t) {
      const uint32_t s0 = rotr(W[t - 15], 7) ^ rotr(W[t - 15], 18) ^ (W[t - 15] >> 3);
      const uint32_t s1 = rotr(W[t - 2], 17) ^ rotr(W[t - 2], 19) ^ (W[t - 2] >> 10);
      W[t] = W[t - 16] + s0 + W[t - 7] + s1;
    }
    uint32_t a = S[0], b = S[1], c = S[2], d = S[3], e = S[4], f = S[5], g = S[6], h = S[7];
    // Eight rounds a pass with the registers renamed instead of moved.
#define VANTREL_SHA256_ROUND(a, b, c, d, e, f, g, h, t)                                                    \
  {                                                                                                       \
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + kSHA256K[t] + W[t]; \
    d += t1;                                                                                              \
    h = t1 + (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));                        \
  }
    // A round writes only d and h, which become the next round's e and a. The next call therefore
    // passes the names shifted by one place, starting with h. After eight calls each name is back
    // in its original role, so the step must stay 8 and the order of the calls fixed.
    for (int t = 0; t < 64; t += 8) {
      VANTREL_SHA256_ROUND(a, b, c, d, e, f, g, h, t)
      VANTREL_SHA256_ROUND(h, a, b, c, d, e, f, g, t + 1)
      VANTREL_SHA256_ROUND(g, h, a, b, c, d, e, f, t + 2)
      VANTREL_SHA256_ROUND(f, g, h, a, b, c, d, e, t + 3)
      VANTREL_SHA256_ROUND(e, f, g, h, a, b, c, d, t + 4)
      VANTREL_SHA256_ROUND(d, e, f, g, h, a, b, c, t + 5)
      VANTREL_SHA256_ROUND(c, d, e, f, g, h, a, b, t + 6)
      VANTREL_SHA256_ROUND(b, c, d, e, f, g, h, a, t + 7)
    }
#undef VANTREL_SHA256_ROUND
    // Valid only because the round count is a multiple of eight: a to h again match S[0] to S[7].
    S[0] += a;
    S[1] += b;
    S[2] += c;
    S[3] += d;
    S[4] += e;
    S[5] += f;
    S[6] += g;
    S[7] += h;
  }
  Wipe(W);
}

void THashSHA2_256Base::AppendPadding() {
  uint8_t field[8];
  BigEndianLength(ProcessedBytes * 8, field);
  PadWithLength(field, 8);
}

TBytes THashSHA2_256Base::StateToBytes() {
  // The digest length sets how much of the state is written. SHA-224 takes 28 bytes, seven words,
  // and leaves out S[7]; SHA-256 takes all 32.
  TBytes bytes(static_cast<size_t>(DigestLength()));
  CopyBigEndian32(State.data(), 0, bytes.data(), 0, bytes.size());
  return bytes;
}

// ---------------------------------------------------------------------------
// SHA-384 and SHA-512
// ---------------------------------------------------------------------------

THashSHA2_512Base::THashSHA2_512Base(int32_t ADigestLength) : TBlockHash(ADigestLength, 128), State(8) {}

void THashSHA2_512Base::Reset() {
  InitialState(State.data());
  TBlockHash::Reset();
}

// SHA-384 differs from SHA-512 in these starting words and in the shorter output; the rounds are
// the same.
void THashSHA2_384::InitialState(uint64_t* S) const {
  static constexpr uint64_t kInit[8] = {0xCBBB9D5DC1059ED8, 0x629A292A367CD507, 0x9159015A3070DD17,
                                        0x152FECD8F70E5939, 0x67332667FFC00B31, 0x8EB44A8768581511,
                                        0xDB0C2E0D64F98FA7, 0x47B5481DBEFA4FA4};
  std::memcpy(S, kInit, sizeof(kInit));
}

void THashSHA2_512::InitialState(uint64_t* S) const {
  static constexpr uint64_t kInit[8] = {0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B,
                                        0xA54FF53A5F1D36F1, 0x510E527FADE682D1, 0x9B05688C2B3E6C1F,
                                        0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179};
  std::memcpy(S, kInit, sizeof(kInit));
}

void THashSHA2_512Base::ProcessBlock(const uint8_t* AData) { ProcessBlocks(AData, 1); }

void THashSHA2_512Base::ProcessBlocks(const uint8_t* AData, size_t ACount) {
  // The message schedule lives in a ring of sixteen words, computed as the
  // rounds need it; sixteen rounds a pass keep every index constant.
  uint64_t W[16];
  uint64_t* S = State.data();
  for (; ACount > 0; --ACount, AData += 128) {
    // The ring must be reloaded for each block, since rounds 16 to 79 overwrite the message words
    // in place.
    CopyBigEndian64(AData, 0, W, 0, 128);
    uint64_t a = S[0], b = S[1], c = S[2], d = S[3], e = S[4], f = S[5], g = S[6], h = S[7];
// Before expansion, w still holds the schedule word from sixteen rounds earlier, so += supplies
// that term. Offsets 1, 9 and 14 in the ring stand for the words 15, 7 and 2 rounds back. In round
// 16, W[0] takes in W[1], W[9] and W[14]; in round 31, W[15] takes in W[0], which by then holds
// word 16. The rounds must therefore run in order.
#define VANTREL_SHA512_ROUND(a, b, c, d, e, f, g, h, j, expand)                                               \
  {                                                                                                          \
    uint64_t& w = W[(j) & 15];                                                                               \
    if (expand) {                                                                                            \
      const uint64_t w15 = W[((j) + 1) & 15], w2 = W[((j) + 14) & 15];                                      \
      w += (rotr(w15, 1) ^ rotr(w15, 8) ^ (w15 >> 7)) + W[((j) + 9) & 15] +                                  \
           (rotr(w2, 19) ^ rotr(w2, 61) ^ (w2 >> 6));                                                        \
    }                                                                                                        \
    const uint64_t t1 = h + (rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41)) + (g ^ (e & (f ^ g))) + kSHA512K[t + (j)] + w; \
    d += t1;                                                                                                 \
    h = t1 + (rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39)) + ((a & b) | (c & (a | b)));                          \
  }
// Sixteen rounds turn the eight register names exactly twice, so a to h are back in place after
// each pass. The macro also uses t from the scope where it is expanded.
#define VANTREL_SHA512_16ROUNDS(expand)                     \
  VANTREL_SHA512_ROUND(a, b, c, d, e, f, g, h, 0, expand)  \
  VANTREL_SHA512_ROUND(h, a, b, c, d, e, f, g, 1, expand)  \
  VANTREL_SHA512_ROUND(g, h, a, b, c, d, e, f, 2, expand)  \
  VANTREL_SHA512_ROUND(f, g, h, a, b, c, d, e, 3, expand)  \
  VANTREL_SHA512_ROUND(e, f, g, h, a, b, c, d, 4, expand)  \
  VANTREL_SHA512_ROUND(d, e, f, g, h, a, b, c, 5, expand)  \
  VANTREL_SHA512_ROUND(c, d, e, f, g, h, a, b, 6, expand)  \
  VANTREL_SHA512_ROUND(b, c, d, e, f, g, h, a, 7, expand)  \
  VANTREL_SHA512_ROUND(a, b, c, d, e, f, g, h, 8, expand)  \
  VANTREL_SHA512_ROUND(h, a, b, c, d, e, f, g, 9, expand)  \
  VANTREL_SHA512_ROUND(g, h, a, b, c, d, e, f, 10, expand) \
  VANTREL_SHA512_ROUND(f, g, h, a, b, c, d, e, 11, expand) \
  VANTREL_SHA512_ROUND(e, f, g, h, a, b, c, d, 12, expand) \
  VANTREL_SHA512_ROUND(d, e, f, g, h, a, b, c, 13, expand) \
  VANTREL_SHA512_ROUND(c, d, e, f, g, h, a, b, 14, expand) \
  VANTREL_SHA512_ROUND(b, c, d, e, f, g, h, a, 15, expand)
    {
      // The first pass uses the message words as loaded, so expansion is off. The constant t gives
      // the macro its base for kSHA512K.
      constexpr int t = 0;
      VANTREL_SHA512_16ROUNDS(false)
    }
    // Four passes, with t at 16, 32, 48 and 64, cover the remaining 64 rounds; expand is a
    // literal, so its test costs nothing once compiled.
    for (int t = 16; t < 80; t += 16) {
      VANTREL_SHA512_16ROUNDS(true)
    }
#undef VANTREL_SHA512_16ROUNDS
#undef VANTREL_SHA512_ROUND
    S[0] += a;
    S[1] += b;
    S[2] += c;
    S[3] += d;
    S[4] += e;
    S[5] += f;
    S[6] += g;
    S[7] += h;
  }
  Wipe(W);
}

void THashSHA2_512Base::AppendPadding() {
  // 128-bit length: the three bits that * 8 shifts out of the byte count
  // form the high half.
  uint8_t field[16];
  // For example, 2^61 bytes are 2^64 bits: the high half becomes 1 and the low half wraps to 0.
  // Below that size the high half is 0.
  BigEndianLength(ProcessedBytes >> 61, field);
  BigEndianLength(ProcessedBytes * 8, field + 8);
  PadWithLength(field, 16);
}

TBytes THashSHA2_512Base::StateToBytes() {
  // SHA-384 writes 48 bytes, the first six state words, and leaves out the last two; SHA-512
  // writes all 64.
  TBytes bytes(static_cast<size_t>(DigestLength()));
  CopyBigEndian64(State.data(), 0, bytes.data(), 0, bytes.size());
  return bytes;
}
