// The processor-specific kernels (x86-64: SHA extensions, carry-less
// multiply) and the run-time choice between them and the portable code.
// Every function compiled for extra instructions carries its own target
// attribute, so the rest of the program runs on any x86-64; on other
// processors the kernels are never chosen.
#include <atomic>
#include <cstring>

#include "fileinfo/hash/HashKernels.h"
#include "fileinfo/hash/KOBHash64Funcs.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Left undefined elsewhere, the name counts as 0 in the #if tests below, so the stub bodies at the
// end are built and the intrinsics headers are not needed.
#define VANTREL_HASH_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// Shared by the whole process and atomic, so it can be switched while other threads call UseSHA or
// UseCLMUL.
std::atomic<bool> gForcePortable{false};

#if VANTREL_HASH_X86
// Both flags start as false, so a processor that cannot answer the CPUID queries gets the portable
// code.
struct TCpuFeatures {
  bool SHA = false;
  bool CLMUL = false;
};

TCpuFeatures DetectCpu() {
  TCpuFeatures f;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  const bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1, pclmul = c & bit_PCLMUL;
  // The CRC kernel needs SSE4.1 as well, because it takes its result out with _mm_extract_epi32.
  f.CLMUL = pclmul && sse41;
  // Leaf 7 is read only when the processor reports it; the answer to a leaf beyond the maximum
  // does not describe these features. The SHA kernels also use byte shuffles (SSSE3) and blends
  // (SSE4.1), so the SHA bit alone is not enough. They touch 128-bit registers only, so no check
  // for wider register state is needed.
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    f.SHA = (b & bit_SHA) && ssse3 && sse41;
  }
  return f;
}

const TCpuFeatures& Cpu() {
  // A function-local static runs DetectCpu once, even when several threads arrive together.
  static const TCpuFeatures features = DetectCpu();
  return features;
}
#endif

}  // namespace

// Changes what UseSHA and UseCLMUL answer from now on; the two functions below keep reporting the
// hardware itself.
void HashForcePortableForTests(bool AForce) { gForcePortable.store(AForce); }

bool HashHasSHAInstructions() { return hashkernels::CpuHasSHA(); }
bool HashHasCarrylessMultiply() { return hashkernels::CpuHasCLMUL(); }

namespace hashkernels {

#if VANTREL_HASH_X86

bool CpuHasSHA() { return Cpu().SHA; }
bool CpuHasCLMUL() { return Cpu().CLMUL; }

// AState holds a to h in ascending order and is updated in place; with ACount 0 it comes back
// unchanged. The loads accept unaligned data. Call it only where CpuHasSHA() is true, since the
// instructions fault on other processors.
__attribute__((target("sha,sse4.1,ssse3"))) void SHA256BlocksSHANI(uint32_t* AState, const uint8_t* AData,
                                                                      size_t ACount) {
  alignas(16) static constexpr uint32_t K[64] = {
      0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
      0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
      0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
      0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
      0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
      0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
      0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
      0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2};
  // Reverses the bytes inside each 32-bit word, as SHA-256 words are big-endian: input bytes 00 01
  // 02 03 become the word 0x00010203.
  const __m128i mask = _mm_set_epi64x(0x0C0D0E0F08090A0BULL, 0x0405060700010203ULL);

  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AState));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AState + 4));
  // The round instruction wants the registers grouped as ABEF and CDGH, not as abcd and efgh. The
  // letters at the right name the lanes from highest to lowest.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

  for (; ACount > 0; --ACount, AData += 64) {
    const __m128i saveABEF = state0, saveCDGH = state1;
    // A ring of the last sixteen schedule words: at step i, m[i & 3] holds W[4i] to W[4i+3].
    __m128i m[4];
#pragma GCC unroll 16
    // Each step does four rounds, so sixteen steps make the 64 rounds. Once unrolled, the tests on
    // i are constants and cost nothing.
    for (int i = 0; i < 16; ++i) {
      __m128i& cur = m[i & 3];
      if (i < 4) cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + 16 * i)), mask);
      __m128i msg = _mm_add_epi32(cur, _mm_load_si128(reinterpret_cast<const __m128i*>(K + 4 * i)));
      // Two rounds, using the low two lanes of msg. The result is the new ABEF, while the old ABEF
      // serves as the new CDGH; the second call below swaps the roles back, so both names are
      // right again at the end of the step.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      // Completes the next four schedule words. At i = 3 these are W16 to W19: the alignr picks W9
      // to W12 (the t-7 terms), and msg2 adds the t-2 terms. Step 14 yields W60 to W63, the last
      // ones needed.
      if (i >= 3 && i <= 14) {
        __m128i& next = m[(i + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(i + 3) & 3], 4));
        next = _mm_sha256msg2_epu32(next, cur);
      }
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      // Starts the words due three steps later by adding the t-15 terms to the oldest vector. This
      // must follow the alignr above, which still reads that vector unchanged.
      if (i >= 1 && i <= 12) m[(i + 3) & 3] = _mm_sha256msg1_epu32(m[(i + 3) & 3], cur);
    }
    state0 = _mm_add_epi32(state0, saveABEF);
    state1 = _mm_add_epi32(state1, saveCDGH);
  }

  // Undoes the regrouping so that the state is stored as a to h again.
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(AState), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(AState + 4), state1);
}

__attribute__((target("sha,sse4.1,ssse3"))) void SHA1BlocksSHANI(uint32_t* AState, const uint8_t* AData,
                                                                    size_t ACount) {
  // Reverses all sixteen bytes: this makes the words big-endian and also puts the first word in
  // the top lane, where the SHA-1 instructions expect it.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL, 0x08090A0B0C0D0E0FULL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AState)), 0x1B);
  // E travels alone in the top lane; the lower lanes stay zero so that adding it to a message
  // vector changes one word only.
  __m128i e0 = _mm_set_epi32(static_cast<int>(AState[4]), 0, 0, 0);

  for (; ACount > 0; --ACount, AData += 64) {
    const __m128i saveABCD = abcd, saveE = e0;
    __m128i m[4];
    __m128i e1;
    m[0] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AData)), mask);
    // The first four rounds add E directly. Later steps use sha1nexte, which derives E by rotating
    // the A of four rounds earlier.
    e0 = _mm_add_epi32(e0, m[0]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
// Step i does rounds 4i to 4i+3. ea receives E plus the message words, and eb keeps the state from
// before the rounds as the source of the next E. The schedule is built in three parts over three
// steps: W16 to W19 get msg1 at i = 1, the xor at i = 2 and msg2 at i = 3. The bounds on i stop
// this at W79.
#define VANTREL_SHA1_STEP(i, ea, eb, f)                                                                    \
  {                                                                                                       \
    __m128i& cur = m[(i) & 3];                                                                            \
    if ((i) < 4) cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + 16 * (i))), mask); \
    ea = _mm_sha1nexte_epu32(ea, cur);                                                                    \
    eb = abcd;                                                                                            \
    if ((i) >= 3 && (i) <= 18) m[((i) + 1) & 3] = _mm_sha1msg2_epu32(m[((i) + 1) & 3], cur);               \
    abcd = _mm_sha1rnds4_epu32(abcd, ea, f);                                                              \
    if ((i) >= 1 && (i) <= 16) m[((i) + 3) & 3] = _mm_sha1msg1_epu32(m[((i) + 3) & 3], cur);               \
    if ((i) >= 2 && (i) <= 17) m[((i) + 2) & 3] = _mm_xor_si128(m[((i) + 2) & 3], cur);                    \
  }
    // e0 and e1 alternate because each step's eb is the next step's ea. The last argument selects
    // round function and constant and changes every 20 rounds, at steps 5, 10 and 15.
    VANTREL_SHA1_STEP(1, e1, e0, 0)
    VANTREL_SHA1_STEP(2, e0, e1, 0)
    VANTREL_SHA1_STEP(3, e1, e0, 0)
    VANTREL_SHA1_STEP(4, e0, e1, 0)
    VANTREL_SHA1_STEP(5, e1, e0, 1)
    VANTREL_SHA1_STEP(6, e0, e1, 1)
    VANTREL_SHA1_STEP(7, e1, e0, 1)
    VANTREL_SHA1_STEP(8, e0, e1, 1)
    VANTREL_SHA1_STEP(9, e1, e0, 1)
    VANTREL_SHA1_STEP(10, e0, e1, 2)
    VANTREL_SHA1_STEP(11, e1, e0, 2)
    VANTREL_SHA1_STEP(12, e0, e1, 2)
    VANTREL_SHA1_STEP(13, e1, e0, 2)
    VANTREL_SHA1_STEP(14, e0, e1, 2)
    VANTREL_SHA1_STEP(15, e1, e0, 3)
    VANTREL_SHA1_STEP(16, e0, e1, 3)
    VANTREL_SHA1_STEP(17, e1, e0, 3)
    VANTREL_SHA1_STEP(18, e0, e1, 3)
    VANTREL_SHA1_STEP(19, e1, e0, 3)
#undef VANTREL_SHA1_STEP
    e0 = _mm_sha1nexte_epu32(e0, saveE);
    abcd = _mm_add_epi32(abcd, saveABCD);
  }

  abcd = _mm_shuffle_epi32(abcd, 0x1B);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(AState), abcd);
  AState[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// One 128-bit fold of ACC into the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold128(__m128i AAcc, __m128i ANext, __m128i AK) {
  // Multiplies low half by low constant and high half by high constant; the xor of both products
  // with the next bytes leaves the same CRC remainder as the longer message.
  const __m128i lo = _mm_clmulepi64_si128(AAcc, AK, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(AAcc, AK, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, ANext), lo);
}

// Folds 64 bytes a step in four lanes, then one lane, then reduces to 32
// bits with Barrett's method; ALength is a multiple of 16, at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t CRC32UpdateCLMUL(uint32_t ACRC, const uint8_t* AData,
                                                                     size_t ALength) {
  alignas(16) static constexpr uint64_t k1k2[2] = {0x0154442BD4, 0x01C6E41596};
  alignas(16) static constexpr uint64_t k3k4[2] = {0x01751997D0, 0x00CCAA009E};
  alignas(16) static constexpr uint64_t k5k0[2] = {0x0163CD6124, 0x0000000000};
  // The first value is the reflected polynomial with its 33rd bit written out: 0xEDB88320 shifted
  // left by one, plus 1, is 0x1DB710641.
  alignas(16) static constexpr uint64_t poly[2] = {0x01DB710641, 0x01F7011641};
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };

  __m128i x1 = load(AData), x2 = load(AData + 16), x3 = load(AData + 32), x4 = load(AData + 48);
  // The register goes into the first four message bytes, which equals starting the byte-wise
  // update from it.
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(ACRC)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  AData += 64;
  // ALength is unsigned, so a length below 64 would wrap here and send the loop far past the data.
  ALength -= 64;

  while (ALength >= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00), x6 = _mm_clmulepi64_si128(x2, x0, 0x00),
                  x7 = _mm_clmulepi64_si128(x3, x0, 0x00), x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
    x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
    x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), load(AData));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), load(AData + 16));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), load(AData + 32));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), load(AData + 48));
    AData += 64;
    ALength -= 64;
  }

  // Merges the lanes in buffer order with the constants for a 16-byte distance. A length of 112
  // skips the loop above and does three single folds below for the remaining 48 bytes.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold128(x1, x2, x0);
  x1 = Fold128(x1, x3, x0);
  x1 = Fold128(x1, x4, x0);
  for (; ALength >= 16; AData += 16, ALength -= 16) x1 = Fold128(x1, load(AData), x0);

  // 128 bits to 64.
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  // Keeps the low 32 bits of each 64-bit half; the Barrett steps below use it too.
  x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, x3);
  x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);

  // Barrett reduction to 32 bits.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  // Multiplies the low 32 bits by the second poly value, cuts that to 32 bits and multiplies by
  // the polynomial. The xor then cancels the low word, so the remainder stands in lane 1.
  x2 = _mm_and_si128(x1, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

#else

bool CpuHasSHA() { return false; }
bool CpuHasCLMUL() { return false; }
// These bodies let the program link; they leave the state or register as it came. UseSHA and
// UseCLMUL are false here because both CpuHas functions are.
void SHA1BlocksSHANI(uint32_t*, const uint8_t*, size_t) {}
void SHA256BlocksSHANI(uint32_t*, const uint8_t*, size_t) {}
uint32_t CRC32UpdateCLMUL(uint32_t ACRC, const uint8_t*, size_t) { return ACRC; }

#endif

bool UseSHA() { return CpuHasSHA() && !gForcePortable.load(); }
bool UseCLMUL() { return CpuHasCLMUL() && !gForcePortable.load(); }

}  // namespace hashkernels
