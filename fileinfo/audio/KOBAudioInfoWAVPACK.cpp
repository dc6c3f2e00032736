/*
 * Fills the stream fields of a WavPack file from the few headers it needs, without decoding audio.
 * The first four bytes pick the path: a RIFF file is walked chunk by chunk as version 3, a file
 * starting with a block header is read as version 4. ReadStream overrides a base class method and
 * records the outcome in Valid. Fields are written as they are parsed, so after a failure some may
 * already hold values.
 */
#include "fileinfo/audio/KOBAudioInfoWAVPACK.h"

#include "fileinfo/audio/AudioCommon.h"

namespace {

using namespace audio_common;

constexpr int32_t kRates[15] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                32000, 44100, 48000, 64000, 88200, 96000, 192000};
constexpr size_t kModeSearch = 4096;

// Zero `bits` means lossless and is settled first; then the hybrid flag is tested, and what
// remains is plain lossy, where 1 gives "4-bit lossy". With both bits of 0x12 set, " high" wins
// over " fast".
std::string Wv3Encoder(uint32_t bits, uint32_t flags) {
  if (bits == 0) {
    if (!(flags & 0x10)) return "lossless (fast mode)";
    return flags & 0x8000 ? "lossless (high mode)" : "lossless";
  }
  if (flags & 0x400) {
    std::string s = "hybrid";
    s += flags & 0x80 ? " lossless" : " lossy";
    if (flags & 0x8000) s += " (high)";
    return s;
  }
  std::string s = std::to_string(bits + 3) + "-bit lossy";
  if (flags & 0x12) s += flags & 0x10 ? " high" : " fast";
  return s;
}

}  // namespace

TWavePackTag::TWavePackTag(const std::string& AFileName) {
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

void TWavePackTag::ClearStream() {
  FormatTag = Version = 0;
  Channels = aicUnknown;
  Samples = BSamples = 0;
  Encoder.clear();
  Bits = SampleRate = 0;
  Bitrate = 0;
  Valid = false;
}

bool TWavePackTag::LoadFromFile(const std::string& AFileName) { return LoadTagAndStream(AFileName); }

bool TWavePackTag::LoadFromFile(TFileBytes& AFile, const std::string& AFileName) {
  return LoadTagAndStream(AFile, AFileName);
}

bool TWavePackTag::ReadStream(TFileBytes& AFile) {
  Valid = ReadWavPack(AFile);
  return Valid;
}

bool TWavePackTag::ReadWavPack(TFileBytes& AFile) {
  std::string id;
  if (!AFile.ReadExact(0, 4, id)) return false;
  if (id == "RIFF") return ReadWavPack3(AFile);
  if (id == "wvpk") return ReadWavPack4(AFile);
  return false;
}

bool TWavePackTag::ReadWavPack3(TFileBytes& AFile) {
  const uint64_t size = AFile.Size();
  std::string b;
  if (!AFile.ReadExact(8, 4, b) || b != "WAVE") return false;
  bool ok = false, haveFormat = false;
  uint64_t pos = 12;
  // Only a format chunk of at least 16 bytes lets the walk go on, so the data chunk is found only
  // when nothing but format chunks stand before it.
  for (uint32_t n = 0; n < kMaxBlocks && pos < size; ++n) {
    if (!AFile.ReadExact(pos, 8, b)) break;
    TByteCursor c(b);
    const std::string_view id = c.Take(4);
    const uint32_t chunkSize = c.U32LE();
    if (chunkSize == 0) break;
    if (id == "fmt " && chunkSize >= 16) {
      std::string f;
      if (!AFile.ReadExact(pos + 8, 16, f)) break;
      TByteCursor fc(f);
      FormatTag = fc.U16LE();
      Channels = ChannelsFromCount(fc.U16LE());
      // The mask keeps the value from turning negative in the signed field. A rate of 0 can still
      // result, which is why 44100 is put in before the division below.
      SampleRate = static_cast<int32_t>(fc.U32LE() & 0x7FFFFFFF);
      const uint32_t byteRate = fc.U32LE();
      fc.Skip(2);
      Bits = fc.U16LE();
      // Kilobits per second: 176400 bytes per second / 125 = 1411.2, rounded to 1411. A usable
      // data chunk later replaces this with bits per second.
      Bitrate = RoundEven64(byteRate / 125.0);
      // The format chunk alone makes the result true; a missing or unreadable data chunk only
      // leaves the version, samples and encoder unset.
      ok = haveFormat = true;
      pos += 8 + uint64_t{chunkSize};
      continue;
    }
    if (id == "data" && haveFormat) {
      std::string h;
      if (!AFile.ReadExact(pos + 8, 36, h) || h.compare(0, 4, "wvpk") != 0) break;
      TByteCursor hc(h);
      hc.Skip(4);
      const uint32_t blockSize = hc.U32LE();
      Version = hc.U16LE();
      const uint32_t bits = hc.U16LE();
      const uint32_t flags = hc.U16LE();
      hc.Skip(2);  // shift
      Samples = hc.U32LE();
      Channels = ChannelsFromCount(flags & 1 ? 1 : 2);
      Encoder = Wv3Encoder(bits, flags);
      if (SampleRate == 0) SampleRate = 44100;
      Duration = static_cast<double>(Samples) / SampleRate;
      // The comparison keeps the unsigned subtraction from wrapping when the stored block size is
      // not below the file size.
      const double audioBytes = blockSize < size ? static_cast<double>(size - blockSize) : 0;
      if (Duration > 0) Bitrate = RoundEven64(audioBytes * 8 / Duration);
      break;
    }
    break;  // any other chunk ends the reading
  }
  return ok;
}

// Sums the sample count at offset 20 of each block header, the same field ReadWavPack4 reads as
// blockSamples. The first position without a full "wvpk" header ends the sum, and what was counted
// so far is returned.
int64_t TWavePackTag::CountSamples(TFileBytes& AFile) const {
  const uint64_t size = AFile.Size();
  int64_t total = 0;
  uint64_t pos = 0;
  std::string h;
  for (uint32_t n = 0; n < kMaxBlocks && pos < size; ++n) {
    if (!AFile.ReadExact(pos, 32, h) || h.compare(0, 4, "wvpk") != 0) break;
    TByteCursor c(h);
    c.Skip(4);
    const uint32_t blockSize = c.U32LE();
    c.Seek(20);
    total += c.U32LE();
    // The stored size leaves out the first 8 bytes of the block. Adding them in 64 bits cannot
    // wrap, and even a stored size of 0 moves the walk forward.
    const uint64_t jump = uint64_t{blockSize} + 8;
    if (jump >= size - pos) break;
    pos += jump;
  }
  return total;
}

bool TWavePackTag::ReadWavPack4(TFileBytes& AFile) {
  std::string h;
  if (!AFile.ReadExact(0, 32, h) || h.compare(0, 4, "wvpk") != 0) return false;
  TByteCursor c(h);
  c.Skip(8);
  // Keeps the major version, the high byte: 0x0407 gives 4.
  Version = c.U16LE() >> 8;
  c.Skip(2);  // track, index
  const uint32_t total = c.U32LE();
  c.Skip(4);  // block index
  const uint32_t blockSamples = c.U32LE();
  const uint32_t flags = c.U32LE();
  Channels = ChannelsFromCount(flags & 4 ? 1 : 2);
  Bits = static_cast<int32_t>(((flags & 3) + 1) * 8);
  Samples = total;
  BSamples = blockSamples;
  const uint32_t rateIndex = (flags >> 23) & 0x1F;
  // Five bits allow indexes up to 31 but the table has 15 entries; index 9 gives 44100, and so
  // does an index of 15 or more.
  SampleRate = rateIndex < 15 ? kRates[rateIndex] : 44100;
  Encoder = flags & 8 ? "hybrid lossy" : "lossless";
  // Both 0 and 0xFFFFFFFF are taken as "total unknown", and the blocks are then counted instead.
  const int64_t s = total == 0 || total == 0xFFFFFFFFu ? CountSamples(AFile) : int64_t{total};
  if (total == 0 || total == 0xFFFFFFFFu) Samples = s;
  Duration = s != 0 && SampleRate > 0 ? static_cast<double>(s) / SampleRate : 0;
  // The whole file counts, tags included: 1,000,000 bytes with 441,000 samples at 44100 Hz last 10
  // s and give 800,000 bits per second.
  if (s != 0) Bitrate = RoundEven64(static_cast<double>(AFile.Size()) * 8 * SampleRate / static_cast<double>(s));
  std::string after;
  if (AFile.Read(32, kModeSearch, after)) {
    // The first 0x65 0x02 pair ends the search, even when the byte after it matches no case and
    // adds nothing to Encoder.
    for (size_t i = 0; i + 2 < after.size() && i <= kModeSearch - 3; ++i) {
      if (static_cast<unsigned char>(after[i]) != 0x65 || after[i + 1] != 0x02) continue;
      switch (after[i + 2]) {
        case 8: Encoder += " (high)"; break;
        case 0: Encoder += " (normal)"; break;
        case 2: Encoder += " (fast)"; break;
        case 6: Encoder += " (very fast)"; break;
        default: break;
      }
      break;
    }
  }
  return true;
}
