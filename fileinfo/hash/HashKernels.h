// Internal to KOBHash64Funcs: the processor-specific kernels and the switch
// that chooses them. Each kernel has a portable twin in the class's own
// source file; that twin is the reference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hashkernels {

// Whether the processor offers the instructions (asked once).
bool CpuHasSHA();
bool CpuHasCLMUL();
// Whether objects created now may use them (false after
// HashForcePortableForTests(true)).
bool UseSHA();
bool UseCLMUL();

// SHA-1 and SHA-256 compression over ACount 64-byte blocks.
void SHA1BlocksSHANI(uint32_t* AState, const uint8_t* AData, size_t ACount);
void SHA256BlocksSHANI(uint32_t* AState, const uint8_t* AData, size_t ACount);

// The reflected CRC-32 (0xEDB88320) register update: ACRC is the register as
// the byte-wise update keeps it (complemented value already applied).
uint32_t CRC32UpdateCLMUL(uint32_t ACRC, const uint8_t* AData, size_t ALength);

// The slicing table of 0xEDB88320, built once.
const uint32_t* Crc32SlicingTable();

}  // namespace hashkernels
