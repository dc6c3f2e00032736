// Helpers shared by the audio format readers (internal to fileinfo/audio).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fileinfo/common/ByteCursor.h"

namespace audio_common {

// Characters below 33 removed at both ends.
std::string Trim33(std::string_view text);
// Rounded to the nearest integer, halves to the even neighbour; NaN gives 0
// and values outside the 32-bit range are clamped (a hostile file can make a
// derived value as large as it likes).
int32_t RoundEven32(double value);
int64_t RoundEven64(double value);
// Truncated toward zero with the same guards.
int64_t Trunc64(double value);
// Whether the bytes are well-formed UTF-8.
bool IsValidUTF8(std::string_view bytes);
// The bytes as UTF-8 text: each malformed sequence becomes one '?'.
std::string DecodeUTF8(std::string_view bytes);
// ASCII letters upper-cased, other bytes unchanged.
std::string UpperASCII(std::string_view text);
// Size of an ID3v2 tag at the start of the file (its syncsafe size + 10),
// 0 when there is none or it claims more than the file holds. Readers of
// other formats step over it without reading it.
uint64_t ID3v2SizeAtStart(TFileBytes& file);
// Artist and title from a file name ("Artist - Title.ext"): the name without
// folder and last extension split at the first " - ", both parts trimmed;
// without it, artist empty and title the whole name.
void SplitArtistTitle(const std::string& fileName, std::string& artist, std::string& title);

}  // namespace audio_common
