#include "textengine/textfiles/KOBTextDetectKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textengine/textfiles/KOBTextKernels.h"

namespace {

#if defined(__SSE2__)

// Each block is checked as a whole: the bytes asked for are the ones one,
// two or three places after a lead byte (which may stand in the previous
// block), and they must be exactly the continuation bytes. A sequence that
// decodes to no character is told by its lead alone or by the lead and the
// byte after it (KOBTextDetectKernels.h).
bool SSE2UTF8Blocks(const unsigned char* ASrc, size_t ASize, size_t& AIndex, int& ANeed, bool& ALossy) {
  const unsigned char* p = ASrc;
  const size_t n = ASize;
  size_t i = AIndex;
  if (n - i < 16) return true;
  const __m128i zero = _mm_setzero_si128();
  const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80)), xC0 = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i xE0 = _mm_set1_epi8(static_cast<char>(0xE0)), xF0 = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i xF8 = _mm_set1_epi8(static_cast<char>(0xF8)), xFE = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i xED = _mm_set1_epi8(static_cast<char>(0xED)), xF4 = _mm_set1_epi8(static_cast<char>(0xF4));
  const __m128i xF5 = _mm_set1_epi8(static_cast<char>(0xF5)), x9F = _mm_set1_epi8(static_cast<char>(0x9F));
  const __m128i x8F = _mm_set1_epi8(static_cast<char>(0x8F));
  // Lead bytes of the previous block that ask for one, two or three bytes
  // after them, and that block itself.
  __m128i prev1 = zero, prev2 = zero, prev3 = zero, prevBytes = zero;
  bool prevHigh = false;
  bool lossy = false;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int high = _mm_movemask_epi8(v);
    if (high == 0 && !prevHigh) {  // ASCII, and nothing asked of it
      prevBytes = v;
      continue;
    }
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
    if (!lossy) {
      // Leads C0, C1 and F5 to F7; and each byte against the byte before it
      // (below A0 after E0, from A0 on after ED, below 90 after F0, from 90
      // on after F4). Unsigned comparisons by the lesser and greater of two.
      const __m128i before = _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(prevBytes, 15));
      const __m128i upTo9F = _mm_cmpeq_epi8(_mm_min_epu8(v, x9F), v);
      const __m128i upTo8F = _mm_cmpeq_epi8(_mm_min_epu8(v, x8F), v);
      const __m128i leads = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(v, xFE), xC0),
                                         _mm_and_si128(lead4, _mm_cmpeq_epi8(_mm_max_epu8(v, xF5), v)));
      const __m128i seconds = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(before, xE0), upTo9F),
                       _mm_andnot_si128(upTo9F, _mm_cmpeq_epi8(before, xED))),
          _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(before, xF0), upTo8F),
                       _mm_andnot_si128(upTo8F, _mm_cmpeq_epi8(before, xF4))));
      lossy = _mm_movemask_epi8(_mm_or_si128(leads, seconds)) != 0;
    }
    prev1 = ask1;
    prev2 = ask2;
    prev3 = ask3;
    prevBytes = v;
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
  ALossy = ALossy || lossy;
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
