/*
 * Stateless conversions of audio properties: the layout that ChannelsFromCount derives from a
 * reader's count is what AudioChannelsToStr later turns into text.
 */
#include "fileinfo/audio/KOBAudioInfoConsts.h"

#include "foundation/basic/KOBBasic.h"

std::string AudioChannelsToStr(TAudioInfoChannels AChannels) {
  switch (AChannels) {
    case aicMono: return "Mono";
    case aicStereo: return "Stereo";
    case aicMultiChannel: return "MultiChannel";
    // Covers aicUnknown and a number outside the enum.
    default: return "Unknown";
  }
}

std::string BitRateToStr(int32_t ABitRate, bool AWithUnit) {
  return std::to_string(ABitRate) + (AWithUnit ? " kb/s" : "");
}

std::string SampleRateToStr(int32_t ASampleRate, bool AWithUnit) {
  return std::to_string(ASampleRate) + (AWithUnit ? " Hz" : "");
}

std::string TrackToTrackNumber(const std::string& ATrack, bool AOnlyNumber) {
  if (!AOnlyNumber) return ATrack;
  if (ATrack.empty()) return {};
  return ExtractFirstNumber(ATrack);
}

// Takes 64 bits so that an unsigned 32-bit count from a file header arrives unchanged instead of
// turning negative.
TAudioInfoChannels ChannelsFromCount(int64_t ACount) {
  if (ACount == 1) return aicMono;
  if (ACount == 2) return aicStereo;
  if (ACount > 2) return aicMultiChannel;
  return aicUnknown;
}
