// Monkey's Audio files: the APE tag at the end (through TAPEv2Tag) and the
// descriptor and header at the start (old layout before version 3980, new
// layout from it). Nothing throws; a file that cannot be read gives False.
// A file without an APE tag is read from its header alone.
#pragma once

#include <cstdint>
#include <string>

#include "fileinfo/audio/KOBAudioInfoAPE.h"
#include "fileinfo/audio/KOBAudioInfoConsts.h"

class TMonkeysAudioTag : public TAPEv2Tag {
 public:
  int32_t Version = 0;
  std::string VersionStr;
  uint32_t PeakLevel = 0;
  double PeakLevelRatio = 0;
  int64_t TotalSamples = 0;
  int32_t CompressionMode = 0;
  std::string CompressionModeStr;
  int32_t FormatFlags = 0;
  bool HasPeakLevel = false, HasSeekElements = false, WavNotStored = false;
  int32_t Bits = 0;
  uint32_t SampleRate = 0;
  TAudioInfoChannels Channels = aicUnknown;
  int64_t Bitrate = 0;
  bool Valid = false;

  explicit TMonkeysAudioTag(const std::string& AFileName = {});
  bool LoadFromFile(const std::string& AFileName);
  bool LoadFromFile(TFileBytes& AFile, const std::string& AFileName);

 protected:
  void ClearStream() override;
  bool ReadStream(TFileBytes& AFile) override;

 private:
  bool ReadMonkeysAudio(TFileBytes& AFile);
};

// "Fast" … "BrainDead" for 1000 … 6000, "Unknown" for 0, else the number.
std::string MonkeyCompressionName(int32_t AMode);
