// Internal to the text engine library (the text files unit and the engine):
// the inner loops of the converters and the line-break step that run over
// whole files, for the common case of ASCII text. Each converter kernel
// handles the longest run at the start of its input that is plain ASCII and
// returns its length; the caller's own code takes over at the first other
// unit, so every replacement rule stays where it is.
//
// The vector versions (SSE2, and AVX2 where the processor has it, chosen at
// run time) live in KOBTextKernels.cpp; their plain twins in
// KOBTextKernelsPlain.cpp are the reference the tests compare them with, and
// the fallback on other processors. Kernels() gives the set in use.
#pragma once

#include <cstddef>

// The kernels that write may write anything past the run they return, up to
// where the whole input would reach (AUnits bytes, 2 * ASize bytes): a vector
// kernel stores the whole block in which the run ends. Only the run itself
// is the result; the caller writes on from its end.
struct TTextKernels {
  // Leading UTF-16 code units (two bytes each, in the given byte order) below
  // 0x80, written as one byte each to ADst. Returns how many.
  size_t (*ASCIIFromUTF16)(const unsigned char* ASrc, size_t AUnits, bool ABigEndian, char* ADst);
  // Leading bytes below 0x80, written as UTF-16 code units (two bytes each,
  // in the given byte order) to ADst. Returns how many bytes were taken.
  size_t (*ASCIIToUTF16)(const unsigned char* ASrc, size_t ASize, bool ABigEndian, char* ADst);
  // Number of leading bytes below 0x80.
  size_t (*ASCIIPrefix)(const unsigned char* ASrc, size_t ASize);
  // Number of bytes equal to AByte (the line breaks a step will replace).
  size_t (*CountByte)(const unsigned char* ASrc, size_t ASize, unsigned char AByte);
  const char* Name;  // "plain", "sse2" or "avx2"
};

// The plain reference set.
const TTextKernels& PlainTextKernels();
// The fastest set this processor runs (the plain one where there is none).
const TTextKernels& FastTextKernels();
// The set the converters use: FastTextKernels, unless a test forces the
// plain path.
const TTextKernels& TextKernels();

// Test seam: make the converters and detection (KOBTextDetectKernels.h) use
// the plain kernels (true) or the fast ones again (false). Not synchronised;
// tests only.
void TextKernelsForcePlainForTests(bool APlain);
// Whether the seam above forces the plain kernels.
bool TextKernelsPlainForced();
