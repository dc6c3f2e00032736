// SHA-3 (Keccak-f[1600]), Whirlpool and GOST R 34.11-94. Whirlpool and GOST
// work through tables derived from their substitution boxes; the tables are
// built once, on first use (function-local statics are thread-safe).
#include <array>
#include <cstring>

#include "fileinfo/hash/KOBHash64Funcs.h"

namespace {

using std::rotl;
using std::rotr;

template <typename T, size_t N>
void Wipe(T (&AWords)[N]) {
  volatile T* p = AWords;
  for (size_t i = 0; i < N; ++i) p[i] = 0;
}

// --- Keccak -------------------------------------------------------------------

constexpr uint64_t kKeccakRC[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000, 0x000000000000808B,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008A, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000A, 0x000000008000808B, 0x800000000000008B, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};
// Rotation of lane x + 5y.
constexpr int kKeccakRho[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                                25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

// Written with constant indices only, so that the compiler keeps the lanes
// in registers once the loops are unrolled.
void KeccakF1600(uint64_t* A) {
  for (int round = 0; round < 24; ++round) {
    uint64_t C[5], D[5], B[25];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) C[x] = A[x] ^ A[x + 5] ^ A[x + 10] ^ A[x + 15] ^ A[x + 20];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) D[x] = C[(x + 4) % 5] ^ rotl(C[(x + 1) % 5], 1);
    // Theta, rho and pi: lane (x, y) goes to (y, 2x + 3y).
#pragma GCC unroll 5
    for (int y = 0; y < 5; ++y)
#pragma GCC unroll 5
      for (int x = 0; x < 5; ++x) B[y + 5 * ((2 * x + 3 * y) % 5)] = rotl(A[x + 5 * y] ^ D[x], kKeccakRho[x + 5 * y]);
    // Chi.
#pragma GCC unroll 5
    for (int y = 0; y < 5; ++y)
#pragma GCC unroll 5
      for (int x = 0; x < 5; ++x)
        A[x + 5 * y] = B[x + 5 * y] ^ (~B[(x + 1) % 5 + 5 * y] & B[(x + 2) % 5 + 5 * y]);
    A[0] ^= kKeccakRC[round];
  }
}

// --- Whirlpool ------------------------------------------------------------------

// The S-box from its three 4-bit mini-boxes (E, its inverse and R), as the
// design of the cipher defines it; entry 0 is 0x18, entry 1 is 0x23.
constexpr std::array<uint8_t, 256> MakeWhirlpoolSBox() {
  constexpr uint8_t E[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3, 0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
  constexpr uint8_t R[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF, 0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
  uint8_t Ei[16] = {};
  for (uint8_t i = 0; i < 16; ++i) Ei[E[i]] = i;
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t u = E[x >> 4], l = Ei[x & 15];
    const uint8_t r = R[u ^ l];
    s[static_cast<size_t>(x)] = static_cast<uint8_t>((E[u ^ r] << 4) | Ei[l ^ r]);
  }
  return s;
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & 1) p ^= a;
    const bool hi = a & 0x80;
    a = static_cast<uint8_t>(a << 1);
    if (hi) a ^= 0x1D;  // modulo x^8 + x^4 + x^3 + x^2 + 1 (0x11D)
    b >>= 1;
  }
  return p;
}

struct TWhirlpoolTables {
  uint64_t C[8][256];
  uint64_t RC[11];
};

const TWhirlpoolTables& WhirlpoolTables() {
  static const TWhirlpoolTables tables = [] {
    TWhirlpoolTables t{};
    constexpr auto S = MakeWhirlpoolSBox();
    for (int x = 0; x < 256; ++x) {
      const uint8_t s = S[static_cast<size_t>(x)];
      const uint8_t row[8] = {s, s, GfMul(s, 4), s, GfMul(s, 8), GfMul(s, 5), GfMul(s, 2), GfMul(s, 9)};
      uint64_t v = 0;
      for (uint8_t b : row) v = (v << 8) | b;
      for (int k = 0; k < 8; ++k) t.C[k][x] = rotr(v, 8 * k);
    }
    t.RC[0] = 0;
    for (int r = 1; r <= 10; ++r) {
      uint64_t v = 0;
      for (int j = 0; j < 8; ++j) v = (v << 8) | S[static_cast<size_t>(8 * (r - 1) + j)];
      t.RC[r] = v;
    }
    return t;
  }();
  return tables;
}

// One round's linear and non-linear layers over eight 64-bit rows.
inline void WhirlpoolRho(const TWhirlpoolTables& T, const uint64_t* in, uint64_t* out) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    out[i] = T.C[0][in[i] >> 56] ^ T.C[1][(in[(i + 7) & 7] >> 48) & 0xFF] ^
             T.C[2][(in[(i + 6) & 7] >> 40) & 0xFF] ^ T.C[3][(in[(i + 5) & 7] >> 32) & 0xFF] ^
             T.C[4][(in[(i + 4) & 7] >> 24) & 0xFF] ^ T.C[5][(in[(i + 3) & 7] >> 16) & 0xFF] ^
             T.C[6][(in[(i + 2) & 7] >> 8) & 0xFF] ^ T.C[7][in[(i + 1) & 7] & 0xFF];
  }
}

// --- GOST R 34.11-94 --------------------------------------------------------------

// The eight 4-bit boxes K1..K8 of the test parameter set.
constexpr uint8_t kGostBoxes[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},  {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},  {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},  {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12}, {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12}};

// Table k maps a byte (high nibble a, low nibble b) to K(2k+2)[a]·16 +
// K(2k+1)[b] at bits 8k..8k+7, rotated left by 11: one round function is
// four lookups.
const THashLibMatrixUInt32Array& GostSubstitutionTables() {
  static const THashLibMatrixUInt32Array tables = [] {
    THashLibMatrixUInt32Array t(4, THashLibUInt32Array(256));
    for (int k = 0; k < 4; ++k)
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t v = (uint32_t(kGostBoxes[2 * k + 1][i >> 4]) << 4) | kGostBoxes[2 * k][i & 15];
        t[static_cast<size_t>(k)][i] = rotl(v << (8 * k), 11);
      }
    return t;
  }();
  return tables;
}

// Encrypts the 64-bit block (ALow, AHigh) with GOST 28147-89 under AKey.
inline void GostEncrypt(const THashLibMatrixUInt32Array& T, const uint32_t* AKey, uint32_t& ALow, uint32_t& AHigh) {
  const uint32_t* t0 = T[0].data();
  const uint32_t* t1 = T[1].data();
  const uint32_t* t2 = T[2].data();
  const uint32_t* t3 = T[3].data();
  auto f = [&](uint32_t x) { return t0[x & 0xFF] ^ t1[(x >> 8) & 0xFF] ^ t2[(x >> 16) & 0xFF] ^ t3[x >> 24]; };
  uint32_t r = ALow, l = AHigh;
  // Key words 0..7 three times, then 7..0.
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < 8; i += 2) {
      l ^= f(AKey[i] + r);
      r ^= f(AKey[i + 1] + l);
    }
  for (int i = 7; i > 0; i -= 2) {
    l ^= f(AKey[i] + r);
    r ^= f(AKey[i - 1] + l);
  }
  ALow = l;
  AHigh = r;
}

// The shift register psi over sixteen 16-bit words (word 0 least
// significant), applied ACount times.
void GostPsi(uint16_t* Y, int ACount) {
  for (int n = 0; n < ACount; ++n) {
    const uint16_t t = Y[0] ^ Y[1] ^ Y[2] ^ Y[3] ^ Y[12] ^ Y[15];
    std::memmove(Y, Y + 1, 15 * sizeof(uint16_t));
    Y[15] = t;
  }
}

void WordsToHalves(const uint32_t* W, uint16_t* Y) {
  for (int i = 0; i < 8; ++i) {
    Y[2 * i] = static_cast<uint16_t>(W[i]);
    Y[2 * i + 1] = static_cast<uint16_t>(W[i] >> 16);
  }
}

// One step of the hash: the new value of H from H and the block M (eight
// 32-bit words each, word 0 least significant).
void GostCompress(uint32_t* H, const uint32_t* M) {
  const auto& T = GostSubstitutionTables();
  uint32_t u[8], v[8], w[8], key[8], s[8];
  std::memcpy(u, H, sizeof(u));
  std::memcpy(v, M, sizeof(v));
  for (int i = 0; i < 8; i += 2) {
    for (int k = 0; k < 8; ++k) w[k] = u[k] ^ v[k];
    // Transform P: key byte 4j + k is byte j of word 2k (k < 4) of W, the
    // odd words for the upper four key words.
    for (int half = 0; half < 2; ++half)
      for (int j = 0; j < 4; ++j) {
        uint32_t kw = 0;
        for (int k = 0; k < 4; ++k) kw |= ((w[2 * k + half] >> (8 * j)) & 0xFF) << (8 * k);
        key[4 * half + j] = kw;
      }
    uint32_t lo = H[i], hi = H[i + 1];
    GostEncrypt(T, key, lo, hi);
    s[i] = lo;
    s[i + 1] = hi;
    if (i == 6) break;
    // U := A(U), with the constant C3 before the third key.
    uint32_t l = u[0] ^ u[2], r = u[1] ^ u[3];
    for (int k = 0; k < 6; ++k) u[k] = u[k + 2];
    u[6] = l;
    u[7] = r;
    if (i == 2) {
      static constexpr uint32_t kC3[8] = {0xFF00FF00, 0xFF00FF00, 0x00FF00FF, 0x00FF00FF,
                                          0x00FFFF00, 0xFF0000FF, 0x000000FF, 0xFF00FFFF};
      for (int k = 0; k < 8; ++k) u[k] ^= kC3[k];
    }
    // V := A(A(V)).
    for (int rep = 0; rep < 2; ++rep) {
      l = v[0] ^ v[2];
      r = v[1] ^ v[3];
      for (int k = 0; k < 6; ++k) v[k] = v[k + 2];
      v[6] = l;
      v[7] = r;
    }
  }
  // H := psi^61(H xor psi(M xor psi^12(S))).
  uint16_t y[16], m[16], h[16];
  WordsToHalves(s, y);
  WordsToHalves(M, m);
  WordsToHalves(H, h);
  GostPsi(y, 12);
  for (int k = 0; k < 16; ++k) y[k] ^= m[k];
  GostPsi(y, 1);
  for (int k = 0; k < 16; ++k) y[k] ^= h[k];
  GostPsi(y, 61);
  for (int k = 0; k < 8; ++k) H[k] = uint32_t(y[2 * k]) | (uint32_t(y[2 * k + 1]) << 16);
  Wipe(u);
  Wipe(v);
  Wipe(w);
  Wipe(key);
  Wipe(s);
}

}  // namespace

// ---------------------------------------------------------------------------
// SHA-3
// ---------------------------------------------------------------------------

THashSHA3::THashSHA3(int32_t ADigestLength)
    : TBlockHash(ADigestLength, 200 - 2 * ADigestLength), State(25), HashSize(ADigestLength),
      Rate(200 - 2 * ADigestLength) {}

void THashSHA3::Reset() {
  std::fill(State.begin(), State.end(), 0);
  TBlockHash::Reset();
}

void THashSHA3::ProcessBlock(const uint8_t* AData) { ProcessBlocks(AData, 1); }

void THashSHA3::ProcessBlocks(const uint8_t* AData, size_t ACount) {
  uint64_t st[25];
  std::memcpy(st, State.data(), sizeof(st));
  const size_t words = static_cast<size_t>(Rate) / 8;
  for (; ACount > 0; --ACount, AData += Rate) {
    for (size_t i = 0; i < words; ++i) {
      uint64_t w;
      std::memcpy(&w, AData + i * 8, 8);
      if constexpr (!HostIsLittleEndian) w = __builtin_bswap64(w);
      st[i] ^= w;
    }
    KeccakF1600(st);
  }
  std::memcpy(State.data(), st, sizeof(st));
  Wipe(st);
}

void THashSHA3::AppendPadding() {
  // The rest of the block is zeroed; the padding byte and the final bit may
  // fall into one byte (0x86).
  const size_t pos = static_cast<size_t>(Buffer.Position);
  std::fill(Buffer.Data.begin() + static_cast<ptrdiff_t>(pos), Buffer.Data.end(), 0);
  Buffer.Data[pos] ^= PaddingByte;
  Buffer.Data.back() |= 0x80;
  ProcessBlock(Buffer.Data.data());
  Buffer.Position = 0;
}

TBytes THashSHA3::StateToBytes() {
  TBytes bytes(static_cast<size_t>(HashSize));
  CopyLittleEndian64(State.data(), 0, bytes.data(), 0, bytes.size());
  return bytes;
}

// ---------------------------------------------------------------------------
// Whirlpool
// ---------------------------------------------------------------------------

THashWhirlPool::THashWhirlPool() : TBlockHash(64, 64), State(8) {}

void THashWhirlPool::Reset() {
  std::fill(State.begin(), State.end(), 0);
  TBlockHash::Reset();
}

void THashWhirlPool::ProcessBlock(const uint8_t* AData) {
  const TWhirlpoolTables& T = WhirlpoolTables();
  uint64_t block[8], key[8], state[8], tmp[8];
  CopyBigEndian64(AData, 0, block, 0, 64);
  for (int i = 0; i < 8; ++i) {
    key[i] = State[static_cast<size_t>(i)];
    state[i] = block[i] ^ key[i];
  }
  for (int r = 1; r <= 10; ++r) {
    WhirlpoolRho(T, key, tmp);
    tmp[0] ^= T.RC[r];
    std::memcpy(key, tmp, sizeof(key));
    WhirlpoolRho(T, state, tmp);
    for (int i = 0; i < 8; ++i) state[i] = tmp[i] ^ key[i];
  }
  for (int i = 0; i < 8; ++i) State[static_cast<size_t>(i)] ^= state[i] ^ block[i];
  Wipe(block);
  Wipe(key);
  Wipe(state);
  Wipe(tmp);
}

void THashWhirlPool::AppendPadding() {
  uint8_t field[32] = {};
  const uint64_t bits = ProcessedBytes * 8;
  for (int i = 0; i < 8; ++i) field[31 - i] = static_cast<uint8_t>(bits >> (8 * i));
  PadWithLength(field, 32);
}

TBytes THashWhirlPool::StateToBytes() {
  TBytes bytes(64);
  CopyBigEndian64(State.data(), 0, bytes.data(), 0, 64);
  return bytes;
}

// ---------------------------------------------------------------------------
// GOST R 34.11-94
// ---------------------------------------------------------------------------

THashGost::THashGost() : TBlockHash(32, 32), State(8), ControlSum(8) {}

void THashGost::Reset() {
  std::fill(State.begin(), State.end(), 0);
  std::fill(ControlSum.begin(), ControlSum.end(), 0);
  TBlockHash::Reset();
}

void THashGost::ProcessBlock(const uint8_t* AData) {
  uint32_t m[8];
  CopyLittleEndian32(AData, 0, m, 0, 32);
  // The control sum is the 256-bit sum of all blocks (carry out dropped).
  uint64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    const uint64_t sum = uint64_t(ControlSum[static_cast<size_t>(i)]) + m[i] + carry;
    ControlSum[static_cast<size_t>(i)] = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
  GostCompress(State.data(), m);
  Wipe(m);
}

void THashGost::AppendPadding() {
  const uint64_t bits = ProcessedBytes * 8;
  if (Buffer.Position > 0) {
    uint8_t zeros[32] = {};
    AddBytes(zeros, 32 - static_cast<size_t>(Buffer.Position));
  }
  uint32_t length[8] = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), 0, 0, 0, 0, 0, 0};
  GostCompress(State.data(), length);
  uint32_t sum[8];
  std::memcpy(sum, ControlSum.data(), sizeof(sum));
  GostCompress(State.data(), sum);
  Wipe(sum);
}

TBytes THashGost::StateToBytes() {
  TBytes bytes(32);
  CopyLittleEndian32(State.data(), 0, bytes.data(), 0, 32);
  return bytes;
}
