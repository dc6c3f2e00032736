// Helpers shared by the audio format readers (internal to fileinfo/audio).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fileinfo/common/ByteCursor.h"
#include "fileinfo/common/InfoValues.h"
#include "foundation/platform/UTF8Utils.h"

namespace audio_common {

// Characters below 33 removed at both ends.
std::string Trim33(std::string_view text);
using info_common::RoundEven32;
using info_common::RoundEven64;
using info_common::Trunc64;
using info_common::UpperASCII;
using ::IsValidUTF8;
using ::ValidUTF8;
// Size of an ID3v2 tag at the start of the file (its syncsafe size + 10),
// 0 when there is none or it claims more than the file holds. Readers of
// other formats step over it without reading it.
uint64_t ID3v2SizeAtStart(TFileBytes& file);
// The file name without folder and last extension, as the title of a file
// whose tags name none. Names are bytes: invalid UTF-8 in them is replaced.
std::string NameAsTitle(const std::string& fileName);
// Artist and title from a file name ("Artist - Title.ext"): the name without
// folder and last extension split at the first " - ", both parts trimmed;
// without it, artist empty and title the whole name.
void SplitArtistTitle(const std::string& fileName, std::string& artist, std::string& title);

}  // namespace audio_common
