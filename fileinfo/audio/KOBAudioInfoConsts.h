// Types and display functions shared by the audio reader and its format
// readers: which reader succeeded, the channel layout, and the texts the file
// list shows for them. Plain values, no state; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

enum TAudioInfoFormat : int32_t {
  aifUnknow = 0,  // spelled so: no reader succeeded
  aifMP3 = 1,
  aifFLAC = 2,
  aifOGG = 3,
  aifOPUS = 4,  // never set: Opus and Speex report aifOGG
  aifSPX = 5,
  aifWMA = 6,
  aifWAV = 7,
  aifAPE = 8,
  aifWV = 9,
};

enum TAudioInfoChannels : int32_t {
  aicMono = 0,
  aicStereo = 1,
  aicMultiChannel = 2,
  aicUnknown = 3,
};

// "Mono", "Stereo", "MultiChannel", "Unknown" (not translated).
std::string AudioChannelsToStr(TAudioInfoChannels AChannels);
// The decimal number, with " kb/s" when AWithUnit.
std::string BitRateToStr(int32_t ABitRate, bool AWithUnit);
// The decimal number, with " Hz" when AWithUnit.
std::string SampleRateToStr(int32_t ASampleRate, bool AWithUnit);
// ATrack unchanged unless AOnlyNumber; then its first run of ASCII digits
// ("3/12" gives "3", "A1" gives "1", no digits give "").
std::string TrackToTrackNumber(const std::string& ATrack, bool AOnlyNumber);

// The channel layout of a channel count: 0 unknown, 1 mono, 2 stereo, more
// multichannel (negative counts are unknown).
TAudioInfoChannels ChannelsFromCount(int64_t ACount);
