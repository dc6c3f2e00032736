// RIFF WAVE files (WAV, WAVE, BWF): the format and data chunks. WAVE files
// carry no tag that is read here; artist and title come from the file name.
//
// TWAVTag reads one file; nothing throws. The chunk walk reads 8 bytes per
// chunk (16 more for the format), moves by at least 8 bytes per chunk (and
// over the pad byte that follows a chunk of odd size), ends
// at the end of the file, at a chunk of size 0, at a chunk that would end
// past the file, and after kMaxChunks chunks. A data chunk that claims more
// than the file holds counts the bytes present.
#pragma once

#include <cstdint>
#include <string>

#include "fileinfo/audio/KOBAudioInfoConsts.h"
#include "fileinfo/common/ByteCursor.h"

class TWAVTag {
 public:
  static constexpr uint32_t kMaxChunks = 10000;

  TAudioInfoChannels Channels = aicUnknown;
  int32_t SampleRate = 0;
  double Duration = 0;
  int64_t BitRate = 0;  // bits per second
  std::string Title, Artist;
  uint16_t FormatTag = 0, BlockAlign = 0, BitsPerSample = 0;
  uint32_t DataSize = 0;

  // True when the file is a RIFF WAVE file with a "fmt " and a "data" chunk.
  // Artist and title from the name are set first and stay when the rest fails.
  bool ReadFromFile(const std::string& AFileName);
  bool ReadFromFile(TFileBytes& AFile, const std::string& AFileName);
};
