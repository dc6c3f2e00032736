#include "textengine/textfiles/KOBTextDetectKernels.h"

namespace {

bool PlainUTF8Blocks(const unsigned char* ASrc, size_t ASize, size_t& AIndex, int& ANeed, bool& ALossy) {
  if (ASize - AIndex < 16) return true;
  const size_t end = AIndex + (ASize - AIndex) / 16 * 16;
  int need = 0;  // continuation bytes the open sequence still asks for
  bool lossy = false;
  unsigned char lead = 0;  // the lead whose first continuation byte comes next
  for (size_t i = AIndex; i < end; ++i) {
    const unsigned char b = ASrc[i];
    if (need > 0) {
      if ((b & 0xC0) != 0x80) return false;
      lossy = lossy || SecondDecodesToNothing(lead, b);
      lead = 0;
      --need;
    } else if (b >= 0x80) {
      if ((b & 0xE0) == 0xC0) need = 1;
      else if ((b & 0xF0) == 0xE0) need = 2;
      else if ((b & 0xF8) == 0xF0) need = 3;
      else return false;  // a continuation byte nothing asked for, or F8 to FF
      lossy = lossy || LeadDecodesToNothing(b);
      lead = b;
    }
  }
  AIndex = end;
  ANeed = need;
  ALossy = ALossy || lossy;
  return true;
}

constexpr TDetectKernels kPlain{PlainUTF8Blocks, "plain"};

}  // namespace

const TDetectKernels& PlainDetectKernels() { return kPlain; }
