// WavPack files (version 3 in a RIFF wrapper, version 4 blocks): the APE tag
// at the end (through TAPEv2Tag) and the stream header at the start.
//
// Nothing throws; a file that cannot be read gives False. A file without an
// APE tag is read from its stream header alone. Counting the samples over
// the blocks (when the first block does not give them) reads one 32-byte
// header per block and stops after kMaxBlocks blocks.
#pragma once

#include <cstdint>
#include <string>

#include "fileinfo/audio/KOBAudioInfoAPE.h"
#include "fileinfo/audio/KOBAudioInfoConsts.h"

class TWavePackTag : public TAPEv2Tag {
 public:
  static constexpr uint32_t kMaxBlocks = 100000;

  int32_t FormatTag = 0;
  int32_t Version = 0;
  TAudioInfoChannels Channels = aicUnknown;
  int64_t Samples = 0, BSamples = 0;
  std::string Encoder;
  int32_t Bits = 0, SampleRate = 0;
  int64_t Bitrate = 0;  // bits per second (WavPack 3 without samples: kilobits)
  std::string ChannelMode;  // never set
  double Ratio = 0;         // never set
  bool Valid = false;

  explicit TWavePackTag(const std::string& AFileName = {});
  bool LoadFromFile(const std::string& AFileName);
  bool LoadFromFile(TFileBytes& AFile, const std::string& AFileName);

 protected:
  void ClearStream() override;
  bool ReadStream(TFileBytes& AFile) override;

 private:
  bool ReadWavPack(TFileBytes& AFile);
  bool ReadWavPack3(TFileBytes& AFile);
  bool ReadWavPack4(TFileBytes& AFile);
  int64_t CountSamples(TFileBytes& AFile) const;
};
