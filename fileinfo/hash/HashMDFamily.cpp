// MD2, MD4, MD5 and the RIPEMD family. The message words of MD4, MD5 and
// RIPEMD are read least significant byte first.
#include <array>
#include <cstring>

#include "fileinfo/hash/KOBHash64Funcs.h"

namespace {

using std::rotl;

// The substitution of MD2 (RFC 1319, from the digits of pi).
constexpr uint8_t kMD2S[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
    115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
    138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
    121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
    53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
    170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
    100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
    97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
    171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
    80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

constexpr uint32_t kMD5T[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};
// One row per round; the four rotations of a row repeat through its sixteen steps.
constexpr int kMD5S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Word order and rotations of the RIPEMD-128/160 lines (five rounds; the
// 128-bit forms use the first four).
constexpr uint8_t kRL[80] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                             10, 6, 15, 3,  12, 0,  9,  5,  2,  14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                             2, 7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                             14, 5, 6,  2,  4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
// Word order of the right line. The first round follows (9i + 5) mod 16, giving 5, 14, 7, 0 and so
// on; a wrong entry still compiles and merely yields wrong digests.
constexpr uint8_t kRR[80] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,
                             0,  13, 5,  10, 14, 15, 8,  12, 4, 9,  1,  2,  15, 5,  1,  3,  7,  14, 6,  9,
                             11, 8,  12, 2, 10, 0,  4,  13, 8, 6,  4,  1,  3,  11, 15, 0,  5,  12, 2,  13,
                             9,  7,  10, 14, 12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// Rotations are indexed by step, not by message word, so they go with the order table of the same
// line: step 16 takes word kRL[16] = 7 and rotates by kSL[16] = 7.
constexpr uint8_t kSL[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                             11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                             14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                             8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr uint8_t kSR[80] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                             12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                             12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                             12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr uint32_t kKL[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
// The right line has its zero constant in its last round. As RIPEMD-128 ends after four rounds, it
// needs the separate table below with the zero in fourth place.
constexpr uint32_t kKR160[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};
constexpr uint32_t kKR128[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// The RIPEMD of 1992: both lines take the same words and rotations.
constexpr uint8_t kR0Order[48] = {0, 1,  2,  3, 4,  5,  6, 7, 8,  9, 10, 11, 12, 13, 14, 15,
                                  7, 4,  13, 1, 10, 6,  15, 3, 12, 0, 9,  5,  14, 2,  11, 8,
                                  3, 10, 2,  4, 9,  15, 8, 1, 14, 7, 0,  6,  11, 13, 5,  12};
// Indexed by step in parallel with kR0Order.
constexpr uint8_t kR0Shift[48] = {11, 14, 15, 12, 5,  8, 7,  9,  11, 13, 14, 15, 6,  7, 9,  8,
                                  7,  6,  8,  13, 11, 9, 7,  15, 7,  12, 15, 9,  7,  11, 13, 12,
                                  11, 13, 14, 7,  14, 9, 13, 15, 6,  8,  13, 6,  12, 5,  7,  5};

inline uint32_t F1(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// Bitwise choice: where x has a 1 the bit comes from y, otherwise from z. F4 does the same with z
// choosing between x and y.
inline uint32_t F2(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t F3(uint32_t x, uint32_t y, uint32_t z) { return (x | ~y) ^ z; }
inline uint32_t F4(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t F5(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y | ~z); }
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }

// Round function f_j of the RIPEMD-128/160 papers (j = 0..4 for f1..f5).
inline uint32_t RipeF(int j, uint32_t x, uint32_t y, uint32_t z) {
  // Callers pass the round number for the left line and the last round number minus it for the
  // right line, so j stays within 0 to 4 and the default case stands for 4.
  switch (j) {
    case 0: return F1(x, y, z);
    case 1: return F2(x, y, z);
    case 2: return F3(x, y, z);
    case 3: return F4(x, y, z);
    default: return F5(x, y, z);
  }
}

// The block's sixteen words in host order; the copy is cleared by its owner.
struct TBlockWords {
  uint32_t X[16];
  // The final 64 is a length in bytes: one block, sixteen words.
  explicit TBlockWords(const uint8_t* AData) { CopyLittleEndian32(AData, 0, X, 0, 64); }
  ~TBlockWords() {
    // Writing through a volatile pointer keeps the compiler from dropping these stores to an array
    // that is about to die, so no message words stay behind on the stack.
    volatile uint32_t* p = X;
    for (int i = 0; i < 16; ++i) p[i] = 0;
  }
};

// One step of the 128-bit lines (RIPEMD-128/256): a := rotl(a + f + x + k, s).
inline void Step128(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t f, uint32_t x, uint32_t k, int s) {
  // t is computed before the registers shift because it consumes the old a. Values move, not
  // names, so callers can pass a, b, c, d in the same order at each step.
  const uint32_t t = rotl(a + f + x + k, s);
  a = d;
  d = c;
  c = b;
  b = t;
}

// One step of the 160-bit lines (RIPEMD-160/320).
inline void Step160(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t f, uint32_t x,
                    uint32_t k, int s) {
  // Differs from the 128-bit step in two ways: e is added after the rotation, and c is rotated by
  // 10 on its way to d.
  const uint32_t t = rotl(a + f + x + k, s) + e;
  a = e;
  e = d;
  d = rotl(c, 10);
  c = b;
  b = t;
}

}  // namespace

// ---------------------------------------------------------------------------
// MD2
// ---------------------------------------------------------------------------

THashMD2::THashMD2() : TBlockHash(16, 16) {}

void THashMD2::Reset() {
  // MD2 starts from an all-zero state and checksum; both must be cleared, as both carry over from
  // block to block.
  std::memset(FState, 0, sizeof(FState));
  std::memset(FChecksum, 0, sizeof(FChecksum));
  TBlockHash::Reset();
}

void THashMD2::ProcessBlock(const uint8_t* AData) {
  // The checksum is chained: each byte depends on the one before it, and the first on the last
  // byte left by the previous block.
  uint8_t last = FChecksum[15];
  for (int j = 0; j < 16; ++j) {
    FChecksum[j] ^= kMD2S[AData[j] ^ last];
    last = FChecksum[j];
  }
  // The 48-byte state is the 16 chaining bytes, the block, and the xor of the two.
  for (int j = 0; j < 16; ++j) {
    FState[16 + j] = AData[j];
    FState[32 + j] = static_cast<uint8_t>(FState[16 + j] ^ FState[j]);
  }
  uint8_t t = 0;
  for (int round = 0; round < 18; ++round) {
    // t runs through the whole state and on into the next round, so each byte depends on all those
    // handled before it. The assignment chains: the byte is updated first, then copied to t.
    for (int k = 0; k < 48; ++k) t = FState[k] ^= kMD2S[t];
    // The round number is added modulo 256, which the cast provides.
    t = static_cast<uint8_t>(t + round);
  }
}

void THashMD2::AppendPadding() {
  // Padding is always added, 1 to 16 bytes that each hold the count: with 13 bytes buffered, three
  // bytes of value 3; with none buffered, a full block of sixteens.
  const size_t n = 16 - static_cast<size_t>(Buffer.Position);
  uint8_t pad[16];
  std::memset(pad, static_cast<int>(n), n);
  AddBytes(pad, n);
  uint8_t checksum[16];
  // The checksum goes in as a last block after the padding, since it has to cover the padded block
  // too. It is copied first because ProcessBlock rewrites FChecksum while it still reads its
  // input.
  std::memcpy(checksum, FChecksum, 16);
  AddBytes(checksum, 16);
}

// Only the first 16 of the 48 state bytes are the digest; the rest is working space.
TBytes THashMD2::StateToBytes() { return TBytes(FState, FState + 16); }

// ---------------------------------------------------------------------------
// THashMDBase
// ---------------------------------------------------------------------------

THashMDBase::THashMDBase(int32_t AStateWords, int32_t ADigestLength)
    : TBlockHash(ADigestLength, 64), State(static_cast<size_t>(AStateWords)) {}

// Sets the four words common to the whole family. Classes with a longer state set their further
// words themselves and then call this, so State needs at least four words.
void THashMDBase::Reset() {
  State[0] = 0x67452301;
  State[1] = 0xEFCDAB89;
  State[2] = 0x98BADCFE;
  State[3] = 0x10325476;
  TBlockHash::Reset();
}

void THashMDBase::AppendPadding() {
  // The length is counted in bits, modulo 2^64, and stored low byte first: 3 bytes give 24, so the
  // field is 18 00 00 00 00 00 00 00 in hex.
  const uint64_t bits = ProcessedBytes * 8;
  uint8_t field[8];
  for (int i = 0; i < 8; ++i) field[i] = static_cast<uint8_t>(bits >> (8 * i));
  PadWithLength(field, 8);
}

TBytes THashMDBase::StateToBytes() {
  // The state is written low byte first, up to the digest length; a 16-byte digest takes four
  // words.
  TBytes bytes(static_cast<size_t>(DigestLength()));
  CopyLittleEndian32(State.data(), 0, bytes.data(), 0, bytes.size());
  return bytes;
}

// ---------------------------------------------------------------------------
// MD4, MD5
// ---------------------------------------------------------------------------

void THashMD4::ProcessBlock(const uint8_t* AData) {
  const TBlockWords w(AData);
  const uint32_t* X = w.X;
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  static constexpr int s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
  // The word order of round three is i with its four bits reversed: 1 becomes 8, 3 becomes 12.
  static constexpr uint8_t o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  // Works on a to d by reference. The round function is evaluated as an argument, so it sees the
  // registers as they were before the step.
  auto step = [&](uint32_t f, uint32_t x, int s) {
    const uint32_t t = rotl(a + f + x, s);
    a = d;
    d = c;
    c = b;
    b = t;
  };
  for (int i = 0; i < 16; ++i) step(F2(b, c, d), X[i], s1[i & 3]);
  // Reads the words column by column from a 4 by 4 grid: i = 0, 1, 2, 3 take words 0, 4, 8, 12 and
  // i = 4 takes word 1. The round constant is added to the word here, as step has no parameter for
  // it.
  for (int i = 0; i < 16; ++i) step(Maj(b, c, d), X[(i % 4) * 4 + i / 4] + 0x5A827999, s2[i & 3]);
  for (int i = 0; i < 16; ++i) step(F1(b, c, d), X[o3[i]] + 0x6ED9EBA1, s3[i & 3]);
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
}

void THashMD5::ProcessBlock(const uint8_t* AData) { ProcessBlocks(AData, 1); }

// The chaining values stay in locals across all blocks and go back to State once at the end;
// ACount 0 leaves State as it was.
void THashMD5::ProcessBlocks(const uint8_t* AData, size_t ACount) {
  uint32_t h0 = State[0], h1 = State[1], h2 = State[2], h3 = State[3];
  for (; ACount > 0; --ACount, AData += 64) {
    const TBlockWords w(AData);
    const uint32_t* X = w.X;
    uint32_t a = h0, b = h1, c = h2, d = h3;
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      const int r = i >> 4;
      if (r == 0) {
        // Equals F2(b, c, d) with one operation less. Round two's form below is likewise F2(d, b,
        // c).
        f = d ^ (b & (c ^ d));
        g = i;
      } else if (r == 1) {
        f = c ^ (d & (b ^ c));
        // The word index is taken modulo 16: i = 16 gives 81 & 15 = 1, and i = 17 gives 86 & 15 =
        // 6.
        g = (5 * i + 1) & 15;
      } else if (r == 2) {
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
      }
      // d is saved because it becomes the next a, yet the old a is still needed for the sum; so a
      // is assigned last.
      const uint32_t t = d;
      d = c;
      c = b;
      b = b + rotl(a + f + kMD5T[i] + X[g], kMD5S[r][i & 3]);
      a = t;
    }
    h0 += a;
    h1 += b;
    h2 += c;
    h3 += d;
  }
  State[0] = h0;
  State[1] = h1;
  State[2] = h2;
  State[3] = h3;
}

// ---------------------------------------------------------------------------
// RIPEMD family
// ---------------------------------------------------------------------------

void THashRIPEMD::ProcessBlock(const uint8_t* AData) {
  const TBlockWords w(AData);
  const uint32_t* X = w.X;
  static constexpr uint32_t kLeft[3] = {0x00000000, 0x5A827999, 0x6ED9EBA1};
  // These constants are the one difference between the two lines, which share functions, words and
  // rotations. Without it both would compute the same values.
  static constexpr uint32_t kRight[3] = {0x50A28BE6, 0x00000000, 0x5C4DD124};
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  uint32_t aa = a, bb = b, cc = c, dd = d;
  for (int i = 0; i < 48; ++i) {
    const int r = i >> 4;
    const auto f = [r](uint32_t x, uint32_t y, uint32_t z) {
      return r == 0 ? F2(x, y, z) : r == 1 ? Maj(x, y, z) : F1(x, y, z);
    };
    Step128(a, b, c, d, f(b, c, d), X[kR0Order[i]], kLeft[r], kR0Shift[i]);
    Step128(aa, bb, cc, dd, f(bb, cc, dd), X[kR0Order[i]], kRight[r], kR0Shift[i]);
  }
  // The lines are combined crosswise with the old state, each sum going one word further on. The
  // new first word waits in t because State[0] is still read for State[3].
  const uint32_t t = State[1] + c + dd;
  State[1] = State[2] + d + aa;
  State[2] = State[3] + a + bb;
  State[3] = State[0] + b + cc;
  State[0] = t;
}

void THashRIPEMD128::ProcessBlock(const uint8_t* AData) {
  const TBlockWords w(AData);
  const uint32_t* X = w.X;
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  uint32_t aa = a, bb = b, cc = c, dd = d;
  for (int i = 0; i < 64; ++i) {
    const int r = i >> 4;
    Step128(a, b, c, d, RipeF(r, b, c, d), X[kRL[i]], kKL[r], kSL[i]);
    // The right line takes the round functions in reverse order: F4 in its first round, F1 in its
    // last.
    Step128(aa, bb, cc, dd, RipeF(3 - r, bb, cc, dd), X[kRR[i]], kKR128[r], kSR[i]);
  }
  const uint32_t t = State[1] + c + dd;
  State[1] = State[2] + d + aa;
  State[2] = State[3] + a + bb;
  State[3] = State[0] + b + cc;
  State[0] = t;
}

void THashRIPEMD160::Reset() {
  // The base Reset writes words 0 to 3 only, so the fifth word is set here and survives the call.
  State[4] = 0xC3D2E1F0;
  THashMDBase::Reset();
}

void THashRIPEMD160::ProcessBlock(const uint8_t* AData) {
  const TBlockWords w(AData);
  const uint32_t* X = w.X;
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
  uint32_t aa = a, bb = b, cc = c, dd = d, ee = e;
  for (int i = 0; i < 80; ++i) {
    const int r = i >> 4;
    Step160(a, b, c, d, e, RipeF(r, b, c, d), X[kRL[i]], kKL[r], kSL[i]);
    // With five rounds the reversed order runs from F5 down to F1, and the constants come from the
    // 160-bit table.
    Step160(aa, bb, cc, dd, ee, RipeF(4 - r, bb, cc, dd), X[kRR[i]], kKR160[r], kSR[i]);
  }
  // The same crosswise sum over five words: each line reads the next state word before that word
  // is overwritten, and t holds back the one for State[0].
  const uint32_t t = State[1] + c + dd;
  State[1] = State[2] + d + ee;
  State[2] = State[3] + e + aa;
  State[3] = State[4] + a + bb;
  State[4] = State[0] + b + cc;
  State[0] = t;
}

void THashRIPEMD256::Reset() {
  // Words 4 to 7 start the second line. They differ from the first four, so the two halves do not
  // begin alike.
  State[4] = 0x76543210;
  State[5] = 0xFEDCBA98;
  State[6] = 0x89ABCDEF;
  State[7] = 0x01234567;
  THashMDBase::Reset();
}

void THashRIPEMD256::ProcessBlock(const uint8_t* AData) {
  const TBlockWords w(AData);
  const uint32_t* X = w.X;
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  // Unlike RIPEMD-128, the second line continues from its own half of the state.
  uint32_t aa = State[4], bb = State[5], cc = State[6], dd = State[7];
  for (int i = 0; i < 64; ++i) {
    const int r = i >> 4;
    Step128(a, b, c, d, RipeF(r, b, c, d), X[kRL[i]], kKL[r], kSL[i]);
    Step128(aa, bb, cc, dd, RipeF(3 - r, bb, cc, dd), X[kRR[i]], kKR128[r], kSR[i]);
    // After each round the lines exchange one register: A, B, C, D in turn.
    if ((i & 15) == 15) {
      // The exchange is what makes each half of the digest depend on both lines, as there is no
      // crosswise sum at the end. It must come after the sixteenth step of the round, before the
      // next round uses the registers.
      switch (r) {
        case 0: std::swap(a, aa); break;
        case 1: std::swap(b, bb); break;
        case 2: std::swap(c, cc); break;
        default: std::swap(d, dd); break;
      }
    }
  }
  // Each line is added back to its own half of the state.
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
  State[4] += aa;
  State[5] += bb;
  State[6] += cc;
  State[7] += dd;
}

void THashRIPEMD320::Reset() {
  // Word 4 completes the first line's start values; words 5 to 9 belong to the second line.
  State[4] = 0xC3D2E1F0;
  State[5] = 0x76543210;
  State[6] = 0xFEDCBA98;
  State[7] = 0x89ABCDEF;
  State[8] = 0x01234567;
  State[9] = 0x3C2D1E0F;
  THashMDBase::Reset();
}

void THashRIPEMD320::ProcessBlock(const uint8_t* AData) {
  const TBlockWords w(AData);
  const uint32_t* X = w.X;
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
  // The second line's registers start at word 5, after the five of the first line.
  uint32_t aa = State[5], bb = State[6], cc = State[7], dd = State[8], ee = State[9];
  for (int i = 0; i < 80; ++i) {
    const int r = i >> 4;
    Step160(a, b, c, d, e, RipeF(r, b, c, d), X[kRL[i]], kKL[r], kSL[i]);
    Step160(aa, bb, cc, dd, ee, RipeF(4 - r, bb, cc, dd), X[kRR[i]], kKR160[r], kSR[i]);
    // After each round the lines exchange one register: B, D, A, C, E.
    if ((i & 15) == 15) {
      // The names can be swapped directly because Step160 moves the values: after any step, b is
      // the register B of the algorithm. The order differs from RIPEMD-256, so the two switches
      // are not interchangeable.
      switch (r) {
        case 0: std::swap(b, bb); break;
        case 1: std::swap(d, dd); break;
        case 2: std::swap(a, aa); break;
        case 3: std::swap(c, cc); break;
        default: std::swap(e, ee); break;
      }
    }
  }
  // As in RIPEMD-256, the results go back without crossing: left line to words 0 to 4, right line
  // to words 5 to 9.
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
  State[4] += e;
  State[5] += aa;
  State[6] += bb;
  State[7] += cc;
  State[8] += dd;
  State[9] += ee;
}
