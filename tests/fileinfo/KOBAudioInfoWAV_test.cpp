/*
 * Builds WAV files from single chunks and checks which chunk orders and sizes are read, and with
 * what duration and bit rate. Most cases go through TAudioInfo, which here takes artist and title
 * from the file name; the chunk cap is tested on TWAVTag directly. The last test runs a small file
 * through the shared damage helper.
 */
#include "fileinfo/audio/KOBAudioInfoWAV.h"

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/AudioDamage.h"

using namespace fx;

// Duration is the size of the sample data over the byte rate, so 4000 / 8000 = 0.5 s. Order
// matters only for an empty data chunk: after the format it gives a readable file of length 0,
// before it the file is refused.
TEST(WavTest, ChunkChainsAndTheirValues) {
  TempDir dir;
  // PCM, two channels, 44100 Hz, then byte rate, block size and bits per sample: 44100 x 4 =
  // 176400 bytes per second.
  const std::string fmt16 = LE16(1) + LE16(2) + LE32(44100) + LE32(176400) + LE16(4) + LE16(16);
  // The RIFF size is left at 0, and files built on it are still expected to be read, so the reader
  // must not rely on that field.
  const std::string riff = "RIFF" + LE32(0);
  struct Case {
    const char* what;
    std::string bytes;
    bool read;
    double duration;
    // 176400 x 8 / 1024 = 1378.125 gives 1378, and 576000 x 8 / 1024 is exactly 4500. An unread
    // file gives 0.
    int32_t bitRate;  // the audio reader's, bits per second / 1024
    TAudioInfoChannels channels;
  } cases[] = {
      {"one second stereo 16-bit", Wave(2, 44100, 16, 176400), true, 1.0, 1378, aicStereo},
      {"mono 8-bit (62.5 rounds to even)", Wave(1, 8000, 8, 4000), true, 0.5, 62, aicMono},
      {"six channels", Wave(6, 48000, 16, 576000), true, 1.0, 4500, aicMultiChannel},
      {"data before the format", riff + "WAVE" + Chunk("data", std::string(176400, '\0')) + Chunk("fmt ", fmt16), true,
       1.0, 1378, aicStereo},
      {"empty data after the format", riff + "WAVE" + Chunk("fmt ", fmt16) + Chunk("data", "") + std::string(20, 'x'),
       true, 0, 1378, aicStereo},
      {"empty data before the format", riff + "WAVE" + Chunk("data", "") + Chunk("fmt ", fmt16), false, 0, 0,
       aicUnknown},
      {"odd LIST chunk and its pad byte", Wave(2, 44100, 16, 176400, Chunk("LIST", "abc") + '\0'), true, 1.0, 1378,
       aicStereo},
      {"even LIST chunk is stepped over", Wave(2, 44100, 16, 176400, Chunk("LIST", "abcd")), true, 1.0, 1378,
       aicStereo},
      // As a writer streaming to a pipe leaves it: both sizes 0xFFFFFFFF, and
      // two seconds of samples to the end of the file.
      {"streamed: a data size past the end counts the bytes present",
       "RIFF" + LE32(0xFFFFFFFF) + "WAVE" + Chunk("fmt ", fmt16) + Chunk("LIST", "INFOISFT" + LE32(4) + "Lavf") +
           "data" + LE32(0xFFFFFFFF) + std::string(2 * 176400, '\0'),
       true, 2.0, 1378, aicStereo},
      {"byte rate 0", riff + "WAVE" + Chunk("fmt ", LE16(1) + LE16(2) + LE32(44100) + LE32(0) + LE32(0)) +
                          Chunk("data", std::string(10, '\0')),
       true, 0, 0, aicStereo},
      {"NUL id ends the chain", riff + "WAVE" + std::string(8, '\0') + Chunk("fmt ", fmt16) + Chunk("data", "x"),
       false, 0, 0, aicUnknown},
      {"shorter than 36 bytes", "RIFF" + LE32(4) + "WAVE" + Chunk("fmt ", ""), false, 0, 0, aicUnknown},
      {"not WAVE", "RIFF" + LE32(4) + "AVI " + std::string(40, '\0'), false, 0, 0, aicUnknown},
      {"empty", "", false, 0, 0, aicUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAudioInfo a;
    EXPECT_EQ(a.LoadFromFile(dir.File("Band - Song.wav", c.bytes)), c.read);
    // The name is split at " - " even when the file cannot be read, so these two checks hold for
    // every row.
    EXPECT_EQ(a.Artist(), "Band");
    EXPECT_EQ(a.Title(), "Song");
    EXPECT_EQ(a.Format(), c.read ? aifWAV : aifUnknow);
    EXPECT_DOUBLE_EQ(a.DurationExact(), c.duration);
    EXPECT_EQ(a.BitRate(), c.bitRate);
    EXPECT_EQ(a.Channels(), c.channels);
    // A WAV file has an empty track, not the "0" that an MP3 file without one shows.
    EXPECT_EQ(a.Track(), "");
  }
}

TEST(WavTest, NameWithoutSeparatorIsTheTitle) {
  TempDir dir;
  TAudioInfo a;
  ASSERT_TRUE(a.LoadFromFile(dir.File("Recording.bwf", Wave(2, 44100, 16, 100))));
  EXPECT_EQ(a.Artist(), "");
  EXPECT_EQ(a.Title(), "Recording");
  EXPECT_EQ(a.SampleRate(), 44100);
}

// The chunks are well formed and the sizes are right, so the number of chunks is the only reason
// to refuse this file. The format and data chunks lie just beyond the cap and are never reached.
TEST(WavTest, ManyTinyChunksEndAtTheCap) {
  TempDir dir;
  std::string body = "WAVE";
  for (uint32_t i = 0; i < TWAVTag::kMaxChunks + 5; ++i) body += Chunk("junk", "ab");
  body += Chunk("fmt ", LE16(1) + LE16(2) + LE32(44100) + LE32(176400) + LE16(4) + LE16(16)) + Chunk("data", "abcd");
  TFileBytes f;
  ASSERT_EQ(f.Open(dir.File("many.wav", "RIFF" + LE32(uint32_t(body.size())) + body)), TReadOnlyFile::TOpen::Ok);
  TWAVTag w;
  EXPECT_FALSE(w.ReadFromFile(f, "many.wav"));
}

TEST(WavTest, EveryTruncationAndRandomDamageIsSurvived) {
  TempDir dir;
  // The extra LIST chunk brings the stepping from chunk to chunk under damage as well.
  SurviveDamage(dir, Wave(2, 44100, 16, 400, Chunk("LIST", "abcd")), "wav", 150, 107);
}
