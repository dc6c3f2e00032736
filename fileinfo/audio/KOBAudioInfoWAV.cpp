/*
 * Walks the chunks of a RIFF/WAVE file until both the format and the data chunk are found, in
 * either order, then derives bit rate and playing time from them. Artist and title come from the
 * file name.
 */
#include "fileinfo/audio/KOBAudioInfoWAV.h"

#include <algorithm>

#include "fileinfo/audio/AudioCommon.h"

bool TWAVTag::ReadFromFile(const std::string& AFileName) {
  TFileBytes f;
  const TReadOnlyFile::TOpen open = f.Open(AFileName);
  // Other open failures go on, so that the names are still set before the IsOpen test returns
  // false.
  if (open == TReadOnlyFile::TOpen::Missing || open == TReadOnlyFile::TOpen::NotRegular) return false;
  return ReadFromFile(f, AFileName);
}

bool TWAVTag::ReadFromFile(TFileBytes& AFile, const std::string& AFileName) {
  audio_common::SplitArtistTitle(AFileName, Artist, Title);
  if (!AFile.IsOpen()) return false;
  const uint64_t size = AFile.Size();
  std::string h;
  // 36 bytes hold the RIFF header (12), one chunk header (8) and the 16 format bytes read below.
  if (size < 36 || !AFile.ReadExact(0, 12, h) || h.compare(0, 4, "RIFF") != 0 || h.compare(8, 4, "WAVE") != 0)
    return false;
  bool haveFormat = false, haveData = false;
  uint16_t channels = 0;
  uint32_t rate = 0, byteRate = 0;
  uint64_t pos = 12;
  for (uint32_t n = 0; n < kMaxChunks && size - pos >= 8; ++n) {
    if (!AFile.ReadExact(pos, 8, h)) return false;
    if (h[0] == '\0') break;
    TByteCursor c(h);
    const std::string_view id = c.Take(4);
    const uint32_t chunkSize = c.U32LE();
    if (id == "fmt ") {
      std::string f;
      if (AFile.ReadExact(pos + 8, 16, f)) {
        TByteCursor fc(f);
        FormatTag = fc.U16LE();
        channels = fc.U16LE();
        rate = fc.U32LE();
        byteRate = fc.U32LE();
        BlockAlign = fc.U16LE();
        BitsPerSample = fc.U16LE();
        haveFormat = true;
      }
    } else if (id == "data") {
      // Writers that stream to a pipe cannot go back to fill in the size and
      // leave 0xFFFFFFFF: the data are the bytes the file holds.
      DataSize = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, size - pos - 8));
      haveData = true;
    }
    // Tested after the data branch, so a data chunk cut short by the end of the file still counts.
    if (chunkSize == 0 || chunkSize > size - pos - 8) break;
    // A chunk of odd size is followed by a pad byte.
    pos += 8 + uint64_t{chunkSize} + (chunkSize & 1);
    if (haveFormat && haveData) break;
  }
  if (!haveFormat || !haveData) return false;
  Channels = ChannelsFromCount(channels);
  SampleRate = static_cast<int32_t>(rate > 0x7FFFFFFFu ? 0x7FFFFFFFu : rate);
  BitRate = int64_t{byteRate} * 8;
  // Whole milliseconds, rounded down: 100000 bytes at 44100 per second give 2267, so 2.267
  // seconds.
  if (DataSize > 0 && byteRate > 0) Duration = static_cast<double>(uint64_t{DataSize} * 1000 / byteRate) / 1000;
  return true;
}
