/*
 * Trims text, measures a leading ID3v2 tag and derives titles from file names; SplitArtistTitle
 * works on the result of NameAsTitle.
 */
#include "fileinfo/audio/AudioCommon.h"

#include <cmath>
#include <limits>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"

namespace audio_common {

std::string Trim33(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
  return std::string(text.substr(b, e - b));
}

uint64_t ID3v2SizeAtStart(TFileBytes& file) {
  std::string head;
  if (!file.ReadExact(0, 10, head) || head.compare(0, 3, "ID3") != 0) return 0;
  const auto b = [&](size_t i) { return uint64_t{static_cast<unsigned char>(head[i]) & 0x7Fu}; };
  // Seven bits count per byte: 00 00 02 01 gives 2 x 128 + 1 = 257, and the 10 header bytes make
  // it 267.
  const uint64_t size = ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9)) + 10;
  return size > file.Size() ? 0 : size;
}

std::string NameAsTitle(const std::string& fileName) { return ValidUTF8(ExtractNameWithoutExt(fileName)); }

void SplitArtistTitle(const std::string& fileName, std::string& artist, std::string& title) {
  const std::string name = NameAsTitle(fileName);
  // Only the first separator splits: "A - B - C.mp3" gives the artist "A" and the title "B - C".
  const size_t sep = name.find(" - ");
  if (sep == std::string::npos) {
    artist.clear();
    title = name;
  } else {
    artist = Trim33(std::string_view(name).substr(0, sep));
    title = Trim33(std::string_view(name).substr(sep + 3));
  }
}

}  // namespace audio_common
