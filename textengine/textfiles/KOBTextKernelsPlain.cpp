/*
 * Does the ASCII conversions, run measurement and byte counting one unit at a time, writing
 * nothing past the run it returns, and offers them as one constant table.
 */
#include "textengine/textfiles/KOBTextKernels.h"

namespace {

size_t PlainASCIIFromUTF16(const unsigned char* ASrc, size_t AUnits, bool ABigEndian, char* ADst) {
  size_t i = 0;
  for (; i < AUnits; ++i) {
    // Unit i occupies bytes 2i and 2i + 1; big endian 00 41 gives hi 0 and lo 0x41, which is 'A'.
    const unsigned char lo = ASrc[2 * i + (ABigEndian ? 1 : 0)], hi = ASrc[2 * i + (ABigEndian ? 0 : 1)];
    if (hi != 0 || lo >= 0x80) break;
    ADst[i] = static_cast<char>(lo);
  }
  return i;
}

size_t PlainASCIIToUTF16(const unsigned char* ASrc, size_t ASize, bool ABigEndian, char* ADst) {
  size_t i = 0;
  for (; i < ASize && ASrc[i] < 0x80; ++i) {
    ADst[2 * i + (ABigEndian ? 1 : 0)] = static_cast<char>(ASrc[i]);
    ADst[2 * i + (ABigEndian ? 0 : 1)] = 0;
  }
  return i;
}

size_t PlainASCIIPrefix(const unsigned char* ASrc, size_t ASize) {
  size_t i = 0;
  while (i < ASize && ASrc[i] < 0x80) ++i;
  return i;
}

size_t PlainCountByte(const unsigned char* ASrc, size_t ASize, unsigned char AByte) {
  size_t count = 0;
  // The comparison adds 1 or 0, so the loop needs no branch per byte.
  for (size_t i = 0; i < ASize; ++i) count += ASrc[i] == AByte;
  return count;
}

constexpr TTextKernels kPlain{PlainASCIIFromUTF16, PlainASCIIToUTF16, PlainASCIIPrefix, PlainCountByte, "plain"};

}  // namespace

const TTextKernels& PlainTextKernels() { return kPlain; }
