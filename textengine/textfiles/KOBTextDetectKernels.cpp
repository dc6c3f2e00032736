#include "textengine/textfiles/KOBTextDetectKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textengine/textfiles/KOBTextKernels.h"

namespace {

#if defined(__SSE2__)

// Each block is checked as a whole: the bytes asked for are the ones one,
// two or three places after a lead byte (which may stand in the previous
// block), and they must be exactly the continuation bytes.
bool SSE2UTF8Blocks(const unsigned char* ASrc, size_t ASize, size_t& AIndex, int& ANeed) {
  const unsigned char* p = ASrc;
  const size_t n = ASize;
  size_t i = AIndex;
  if (n - i < 16) return true;
  const __m128i zero = _mm_setzero_si128();
  const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80)), xC0 = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i xE0 = _mm_set1_epi8(static_cast<char>(0xE0)), xF0 = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i xF8 = _mm_set1_epi8(static_cast<char>(0xF8));
  // Lead bytes of the previous block that ask for one, two or three bytes
  // after them.
  __m128i prev1 = zero, prev2 = zero, prev3 = zero;
  bool prevHigh = false;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int high = _mm_movemask_epi8(v);
    if (high == 0 && !prevHigh) continue;  // ASCII, and nothing asked of it
    const __m128i cont = _mm_cmpeq_epi8(_mm_and_si128(v, xC0), x80);
    const __m128i lead2 = _mm_cmpeq_epi8(_mm_and_si128(v, xE0), xC0);
    const __m128i lead3 = _mm_cmpeq_epi8(_mm_and_si128(v, xF0), xE0);
    const __m128i lead4 = _mm_cmpeq_epi8(_mm_and_si128(v, xF8), xF0);
    const __m128i bad = _mm_cmpeq_epi8(_mm_and_si128(v, xF8), xF8);
    const __m128i ask1 = _mm_or_si128(lead2, _mm_or_si128(lead3, lead4));
    const __m128i ask2 = _mm_or_si128(lead3, lead4);
    const __m128i ask3 = lead4;
    // Bytes asked for: one, two or three places after a lead byte, which
    // may stand in the previous block.
    const __m128i asked = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_slli_si128(ask1, 1), _mm_srli_si128(prev1, 15)),
                     _mm_or_si128(_mm_slli_si128(ask2, 2), _mm_srli_si128(prev2, 14))),
        _mm_or_si128(_mm_slli_si128(ask3, 3), _mm_srli_si128(prev3, 13)));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_xor_si128(asked, cont), bad)) != 0) return false;
    prev1 = ask1;
    prev2 = ask2;
    prev3 = ask3;
    prevHigh = high != 0;
  }
  // What the last sequence still asks for beyond the blocks.
  int need = 0;
  for (size_t k = 1; k <= 3; ++k) {
    const unsigned char b = p[i - k];
    if ((b & 0xC0) == 0x80) continue;
    const int announced = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    need = announced >= static_cast<int>(k) ? announced - static_cast<int>(k - 1) : 0;
    break;
  }
  AIndex = i;
  ANeed = need;
  return true;
}

constexpr TDetectKernels kSSE2{SSE2UTF8Blocks, "sse2"};

#endif

}  // namespace

const TDetectKernels& FastDetectKernels() {
#if defined(__SSE2__)
  return kSSE2;
#else
  return PlainDetectKernels();
#endif
}

const TDetectKernels& DetectKernels() {
  return TextKernelsPlainForced() ? PlainDetectKernels() : FastDetectKernels();
}
