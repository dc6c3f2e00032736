// Internal to the text files unit: the kernel of encoding detection that
// checks whether bytes are well-formed UTF-8, over whole blocks of 16 bytes.
// The detection's own loop finishes a sequence the previous chunk left open
// before it calls the kernel, and walks the rest shorter than a block after
// it.
//
// The SSE2 version lives in KOBTextDetectKernels.cpp; its plain twin in
// KOBTextDetectKernelsPlain.cpp is the reference the tests compare it with,
// and the fallback on other processors. DetectKernels() gives the set in use;
// TextKernelsForcePlainForTests (KOBTextKernels.h) forces the plain one here
// as well, so that one switch runs the whole unit on its plain path.
#pragma once

#include <cstddef>

// Sequences that the walk accepts (a lead byte and the continuation bytes it
// asks for) but that decode to no character: an overlong form, an encoded
// surrogate, a value above U+10FFFF. A lead C0 or C1 (always overlong) or F5
// to F7 (always above U+10FFFF) says so on its own ...
constexpr bool LeadDecodesToNothing(unsigned char ALead) {
  return ALead == 0xC0 || ALead == 0xC1 || (ALead >= 0xF5 && ALead <= 0xF7);
}
// ... the others by the byte after them: E0 80-9F and F0 80-8F (overlong),
// ED A0-BF (a surrogate), F4 90-BF (above U+10FFFF).
constexpr bool SecondDecodesToNothing(unsigned char ALead, unsigned char ASecond) {
  switch (ALead) {
    case 0xE0: return ASecond < 0xA0;
    case 0xED: return ASecond >= 0xA0;
    case 0xF0: return ASecond < 0x90;
    case 0xF4: return ASecond >= 0x90;
    default: return false;
  }
}

struct TDetectKernels {
  // Walks the whole blocks of 16 bytes from ASrc[AIndex] on (where a
  // sequence starts: nothing is asked of the first byte) up to ASize, by the
  // rules of the detection: every byte that a lead byte asks for must be a
  // continuation byte, no other byte may be one, and F8 to FF are never
  // valid. False when the blocks break a rule (then AIndex and ANeed are left
  // as they are). Otherwise AIndex is past the last whole block and ANeed is
  // the number of continuation bytes the sequence open at its end still asks
  // for (0 when none is open). Fewer than 16 bytes: true, nothing changed.
  // ALossy is set (never cleared) where the blocks hold a sequence that
  // these rules accept but that decodes to no character (see
  // LeadDecodesToNothing, SecondDecodesToNothing); the byte after a lead
  // that ends the blocks is left to the caller.
  bool (*UTF8Blocks)(const unsigned char* ASrc, size_t ASize, size_t& AIndex, int& ANeed, bool& ALossy);
  const char* Name;  // "plain" or "sse2"
};

// The plain reference set.
const TDetectKernels& PlainDetectKernels();
// The fastest set this processor runs (the plain one where there is none).
const TDetectKernels& FastDetectKernels();
// The set detection uses: FastDetectKernels, unless a test forces the plain
// path.
const TDetectKernels& DetectKernels();
