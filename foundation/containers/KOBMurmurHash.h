// KOBMurmurHash: the 32-bit MurmurHash2 that keys the hash table and the
// Bloom filter.
#pragma once

#include <cstdint>
#include <string_view>

// MurmurHash2 (32 bit, little-endian block reads) of the bytes of AText with
// the seed 0x9747B28C. The same value on every platform and every run.
uint32_t MurmurHash2(std::string_view AText);
