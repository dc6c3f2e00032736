/*
 * Reads the header of a Monkey's Audio file in either of its two layouts and works out length, bit
 * rate and compression name. LoadFromFile leaves the sequence to the base class, which uses the
 * ClearStream and ReadStream overrides for the stream's part. ReadMonkeysAudio brings both layouts
 * to the same frame counts, from which one shared ending computes the totals.
 */
#include "fileinfo/audio/KOBAudioInfoMONKEY.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "fileinfo/audio/AudioCommon.h"

std::string MonkeyCompressionName(int32_t AMode) {
  static const char* const kNames[] = {"Unknown", "Fast", "Normal", "High", "Extra High", "Insane", "BrainDead"};
  if (AMode >= 0 && AMode <= 6000 && AMode % 1000 == 0) return kNames[AMode / 1000];
  return std::to_string(AMode);
}

// Virtual calls made during construction reach this class's ClearStream and ReadStream; overrides
// in a further derived class would not run yet.
TMonkeysAudioTag::TMonkeysAudioTag(const std::string& AFileName) {
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

// Version is this class's own field and hides the tag version in TAPEv2Tag. Duration belongs to
// the base and is not reset here.
void TMonkeysAudioTag::ClearStream() {
  Version = 0;
  VersionStr.clear();
  PeakLevel = 0;
  PeakLevelRatio = 0;
  TotalSamples = 0;
  CompressionMode = 0;
  CompressionModeStr.clear();
  FormatFlags = 0;
  HasPeakLevel = HasSeekElements = WavNotStored = false;
  Bits = 0;
  SampleRate = 0;
  Channels = aicUnknown;
  Bitrate = 0;
  Valid = false;
}

bool TMonkeysAudioTag::LoadFromFile(const std::string& AFileName) { return LoadTagAndStream(AFileName); }

bool TMonkeysAudioTag::LoadFromFile(TFileBytes& AFile, const std::string& AFileName) {
  return LoadTagAndStream(AFile, AFileName);
}

bool TMonkeysAudioTag::ReadStream(TFileBytes& AFile) {
  Valid = ReadMonkeysAudio(AFile);
  return Valid;
}

bool TMonkeysAudioTag::ReadMonkeysAudio(TFileBytes& AFile) {
  std::string b;
  if (!AFile.ReadExact(0, 6, b) || b.compare(0, 4, "MAC ") != 0) return false;
  Version = TByteCursor(std::string_view(b).substr(4)).U16LE();
  char buf[32];
  // 3990 becomes "3.99".
  std::snprintf(buf, sizeof buf, "%.2f", Version / 1000.0);
  VersionStr = buf;
  uint32_t blocksPerFrame = 0, finalBlocks = 0, totalFrames = 0, channels = 0;
  if (Version < 3980) {
    if (!AFile.ReadExact(6, 30, b)) return false;
    TByteCursor c(b);
    CompressionMode = c.U16LE();
    FormatFlags = c.U16LE();
    channels = c.U16LE();
    SampleRate = c.U32LE();
    c.Skip(8);  // header and terminating bytes
    totalFrames = c.U32LE();
    finalBlocks = c.U32LE();
    // Read in any case to keep the field order, but used only when flag 4 marks it as present.
    const uint32_t peak = c.U32LE();
    Bits = FormatFlags & 1 ? 8 : FormatFlags & 8 ? 24 : 16;
    HasPeakLevel = (FormatFlags & 4) != 0;
    HasSeekElements = (FormatFlags & 16) != 0;
    WavNotStored = (FormatFlags & 32) != 0;
    if (HasPeakLevel) {
      PeakLevel = peak;
      PeakLevelRatio = PeakLevel / std::pow(2.0, Bits) / 2 * 100;
    }
    blocksPerFrame = Version >= 3950                                     ? 294912
                     : Version >= 3900 || (Version >= 3800 && CompressionMode == 4000) ? 73728
                                                                                        : 9216;
  } else {
    if (!AFile.ReadExact(6, 46, b)) return false;
    TByteCursor d(b);
    d.Skip(2);  // padding
    const uint32_t descriptorBytes = d.U32LE();
    const uint32_t headerBytes = d.U32LE();
    // The descriptor takes 52 bytes. A larger stated size moves the header by the difference, a
    // smaller one changes nothing.
    uint64_t pos = 52;
    if (descriptorBytes > 52) pos += descriptorBytes - 52;
    const size_t n = headerBytes < 24 ? headerBytes : 24;
    if (!AFile.ReadExact(pos, n, b)) return false;
    // A header shorter than 24 bytes is filled up with zeros, so that missing fields read as 0.
    b.resize(24, '\0');
    TByteCursor c(b);
    CompressionMode = c.U16LE();
    FormatFlags = c.U16LE();
    blocksPerFrame = c.U32LE();
    finalBlocks = c.U32LE();
    totalFrames = c.U32LE();
    Bits = c.U16LE();
    channels = c.U16LE();
    SampleRate = c.U32LE();
  }
  Channels = ChannelsFromCount(channels);
  // In unsigned 64 bits the product and sum of three 32-bit fields cannot
  // wrap; a total beyond the signed range is no real file, and is not read.
  const uint64_t total = totalFrames > 0 ? (uint64_t{totalFrames} - 1) * blocksPerFrame + finalBlocks : 0;
  TotalSamples = total <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(total) : 0;
  CompressionModeStr = MonkeyCompressionName(CompressionMode);
  if (SampleRate != 0) Duration = static_cast<double>(TotalSamples) / SampleRate;
  // Bits per second over the whole file, tag included: 5,000,000 bytes with 8,820,000 samples at
  // 44100 Hz give 200000.
  if (TotalSamples > 0)
    Bitrate = audio_common::RoundEven64(static_cast<double>(AFile.Size()) * 8 * SampleRate /
                                        static_cast<double>(TotalSamples));
  return Bits > 0 && SampleRate != 0 && TotalSamples > 0 && channels != 0;
}
