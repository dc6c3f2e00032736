// Value helpers shared by the audio, picture and video readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace info_common {

// Rounded to the nearest integer, halves to the even neighbour; NaN gives 0
// and values outside the 32-bit range are clamped (a hostile file can make a
// derived value as large as it likes).
int32_t RoundEven32(double value);
int64_t RoundEven64(double value);
// Truncated toward zero with the same guards.
int64_t Trunc64(double value);
// ASCII letters upper-cased, other bytes unchanged.
std::string UpperASCII(std::string_view text);

}  // namespace info_common
