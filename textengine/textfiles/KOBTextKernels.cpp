/*
 * Converts leading ASCII between UTF-16 and bytes, measures ASCII runs and counts a byte value, a
 * block at a time with SSE2 or AVX2. TextKernels hands out a table of function pointers: the plain
 * one while the force flag is set, otherwise the one ChooseFast picked on first use. Within a
 * table the tail passes down from AVX2 to SSE2 to plain, and each stage adds its own length or
 * count to the result.
 */
#include "textengine/textfiles/KOBTextKernels.h"

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTREL_TEXT_KERNELS_X86 1
#endif

namespace {

// Relaxed access is enough: the flag only selects between constant tables and publishes no other
// data.
std::atomic<bool> gForcePlain{false};

#if defined(VANTREL_TEXT_KERNELS_X86) && defined(__SSE2__)

// Each vector kernel converts whole blocks; the block holding the first
// other unit is stored whole as well and the run ends where its mask says.
// The rest shorter than a block goes to the narrower kernel, and last to the
// plain one.

// Index of the first unit whose two-bit mask pair (from a 16-bit compare
// whose set lanes are the ASCII units) is clear.
inline size_t FirstClearPair(uint64_t AOk) { return static_cast<size_t>(__builtin_ctzll(~AOk)) / 2; }

// The bytes of each 16-bit lane exchanged (big endian <-> little endian).
inline __m128i Swap16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

size_t SSE2ASCIIFromUTF16(const unsigned char* ASrc, size_t AUnits, bool ABigEndian, char* ADst) {
  // 0xFF80 covers the bits that are zero exactly when a unit is below 0x80, so one AND and one
  // compare test both its bytes.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  size_t i = 0;
  for (; i + 16 <= AUnits; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + 2 * i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + 2 * i + 16));
    if (ABigEndian) {
      a = Swap16(a);
      b = Swap16(b);
    }
    // Two mask bits per unit, a in bits 0 to 15 and b in 16 to 31. If unit 5 is the first that is
    // not ASCII, bits 10 and 11 are clear and FirstClearPair gives 10 / 2 = 5.
    const uint64_t ok =
        static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, high), _mm_setzero_si128()))) |
        static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, high), _mm_setzero_si128())))
            << 16;
    // Stored before the test, since ASCII units ahead of the stopping one belong to the result.
    // The saturating pack is exact for units below 0x80; what it makes of others lies past the
    // returned run.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + i), _mm_packus_epi16(a, b));
    if (ok != 0xFFFFFFFFu) return i + FirstClearPair(ok);
  }
  return i + PlainTextKernels().ASCIIFromUTF16(ASrc + 2 * i, AUnits - i, ABigEndian, ADst + i);
}

size_t SSE2ASCIIToUTF16(const unsigned char* ASrc, size_t ASize, bool ABigEndian, char* ADst) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= ASize; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + i));
    // The zero goes first for big endian: 'A' (0x41) becomes the bytes 00 41, otherwise 41 00.
    const __m128i lo = ABigEndian ? _mm_unpacklo_epi8(zero, v) : _mm_unpacklo_epi8(v, zero);
    const __m128i hi = ABigEndian ? _mm_unpackhi_epi8(zero, v) : _mm_unpackhi_epi8(v, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + 2 * i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + 2 * i + 16), hi);
    // Each mask bit is the top bit of a byte, set exactly from 0x80 up, so the lowest set bit
    // gives the run's length within the block.
    const int m = _mm_movemask_epi8(v);
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m)));
  }
  return i + PlainTextKernels().ASCIIToUTF16(ASrc + i, ASize - i, ABigEndian, ADst + 2 * i);
}

size_t SSE2ASCIIPrefix(const unsigned char* ASrc, size_t ASize) {
  size_t i = 0;
  for (; i + 16 <= ASize; i += 16) {
    const int m = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + i)));
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m)));
  }
  return i + PlainTextKernels().ASCIIPrefix(ASrc + i, ASize - i);
}

size_t SSE2CountByte(const unsigned char* ASrc, size_t ASize, unsigned char AByte) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(AByte));
  size_t count = 0, i = 0;
  for (; i + 16 <= ASize; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + i));
    count += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))));
  }
  return count + PlainTextKernels().CountByte(ASrc + i, ASize - i, AByte);
}

// Filled by position, so the order must follow the fields of TTextKernels. The first two have the
// same type: swapping them would still compile.
constexpr TTextKernels kSSE2{SSE2ASCIIFromUTF16, SSE2ASCIIToUTF16, SSE2ASCIIPrefix, SSE2CountByte, "sse2"};

// --- AVX2 ------------------------------------------------------------------

__attribute__((target("avx2"))) inline __m256i Swap16x2(__m256i v) {
  return _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
}

__attribute__((target("avx2"))) size_t AVX2ASCIIFromUTF16(const unsigned char* ASrc, size_t AUnits,
                                                          bool ABigEndian, char* ADst) {
  const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
  size_t i = 0;
  for (; i + 32 <= AUnits; i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASrc + 2 * i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASrc + 2 * i + 32));
    if (ABigEndian) {
      a = Swap16x2(a);
      b = Swap16x2(b);
    }
    // The pack works within each 128-bit half; the permutation puts the
    // four quarters back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ADst + i), packed);
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), high)) {
      const __m256i zero = _mm256_setzero_si256();
      // The casts to uint32_t prevent sign extension: an all-ASCII a gives -1, which widened
      // directly would set the upper 32 bits too and hide the unit in b that ended the run.
      const uint64_t ok =
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(a, high), zero))) |
          static_cast<uint64_t>(static_cast<uint32_t>(
              _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(b, high), zero))))
              << 32;
      return i + FirstClearPair(ok);
    }
  }
  return i + SSE2ASCIIFromUTF16(ASrc + 2 * i, AUnits - i, ABigEndian, ADst + i);
}

__attribute__((target("avx2"))) size_t AVX2ASCIIToUTF16(const unsigned char* ASrc, size_t ASize, bool ABigEndian,
                                                        char* ADst) {
  size_t i = 0;
  for (; i + 32 <= ASize; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASrc + i));
    // Widening, unlike a 256-bit unpack, keeps the bytes in order across the two 128-bit halves.
    __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
    __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
    // Lanes are little endian in memory, so 0x0041 shifted to 0x4100 is stored as 00 41.
    if (ABigEndian) {
      lo = _mm256_slli_epi16(lo, 8);
      hi = _mm256_slli_epi16(hi, 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ADst + 2 * i), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ADst + 2 * i + 32), hi);
    const int m = _mm256_movemask_epi8(v);
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m)));
  }
  return i + SSE2ASCIIToUTF16(ASrc + i, ASize - i, ABigEndian, ADst + 2 * i);
}

__attribute__((target("avx2"))) size_t AVX2ASCIIPrefix(const unsigned char* ASrc, size_t ASize) {
  size_t i = 0;
  for (; i + 32 <= ASize; i += 32) {
    const int m = _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASrc + i)));
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m)));
  }
  return i + SSE2ASCIIPrefix(ASrc + i, ASize - i);
}

__attribute__((target("avx2,popcnt"))) size_t AVX2CountByte(const unsigned char* ASrc, size_t ASize,
                                                               unsigned char AByte) {
  const __m256i c = _mm256_set1_epi8(static_cast<char>(AByte));
  size_t count = 0, i = 0;
  for (; i + 32 <= ASize; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASrc + i));
    count += static_cast<size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)))));
  }
  return count + SSE2CountByte(ASrc + i, ASize - i, AByte);
}

constexpr TTextKernels kAVX2{AVX2ASCIIFromUTF16, AVX2ASCIIToUTF16, AVX2ASCIIPrefix, AVX2CountByte, "avx2"};

const TTextKernels& ChooseFast() {
  __builtin_cpu_init();
  // Both features are required because AVX2CountByte is compiled for popcnt too. SSE2 needs no
  // check: this branch is built only where the compiler already targets it.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return kAVX2;
  return kSSE2;
}

#else

const TTextKernels& ChooseFast() { return PlainTextKernels(); }

#endif

}  // namespace

// The local static makes the choice once, even when threads race to the first call. The force flag
// is not consulted, so the fast set stays reachable while plain is forced.
const TTextKernels& FastTextKernels() {
  static const TTextKernels& fast = ChooseFast();
  return fast;
}

// The flag is read per call; a reference obtained earlier keeps its set after a change.
const TTextKernels& TextKernels() { return TextKernelsPlainForced() ? PlainTextKernels() : FastTextKernels(); }

bool TextKernelsPlainForced() { return gForcePlain.load(std::memory_order_relaxed); }

void TextKernelsForcePlainForTests(bool APlain) { gForcePlain.store(APlain, std::memory_order_relaxed); }
