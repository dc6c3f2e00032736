// The audio reader on files made by real encoders (tests/fileinfo/data,
// README.txt there says how each was made). Where this reader's rule differs
// from what ffprobe shows, the line says so.
#include <filesystem>

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioDamage.h"

namespace {

std::string Data(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}

}  // namespace

TEST(AudioFilesTest, EncodedFilesGiveTheExpectedValues) {
  struct Case {
    const char* file;
    TAudioInfoFormat format;
    const char *artist, *title, *album, *year, *genre, *track, *disc;
    double duration;  // seconds, to 0.001
    int32_t sampleRate, bitRate;
    TAudioInfoChannels channels;
  } cases[] = {
      // ffprobe 0.575 s at 32 kbit/s: this encoder wrote its "Info" tag into
      // a 56 kbit/s frame (a 32 kbit/s frame cannot hold it); that frame holds
      // no sound and is passed over, so the stream's frames give the rate. The
      // duration counts the file from the first sound frame on, the 128-byte
      // tag at its end included.
      {"cbr-id3v23-utf16.mp3", aifMP3, "Artist", "T\xC3\xAFtle \xE2\x82\xAC", "Album", "2021", "Jazz", "3/9", "", 0.607,
       22050, 32, aicMono},
      // No track in the tags: "0".
      {"vbr-xing-id3v24.mp3", aifMP3, "Artist", "T\xC3\xAFtle", "", "", "", "0", "1/2", 0.593, 22050, 13, aicMono},
      // Bit rate of the audio after the metadata (ffprobe counts the file).
      {"native.flac", aifFLAC, "Artist", "Title", "", "", "", "3", "1", 0.5, 8000, 32, aicStereo},
      {"vorbis.ogg", aifOGG, "Artist", "Title", "", "", "", "", "", 0.5, 8000, 14, aicMono},
      // The pre-skip is not subtracted (ffprobe 0.5065 as well).
      {"opus.opus", aifOGG, "", "Title", "", "", "", "", "", 0.5065, 48000, 8, aicStereo},
      // Last granule over the header's rate (ffprobe 0.5).
      {"speex.spx", aifOGG, "", "Title", "", "", "", "", "", 0.491, 16000, 29, aicMono},
      // Bits per second / 1024: 128000 / 1024.
      {"pcm.wav", aifWAV, "", "pcm", "", "", "", "", "", 0.25, 8000, 125, aicMono},
      {"wavpack4.wv", aifWV, "", "wavpack4", "", "", "", "", "", 0.5, 8000, 50, aicMono},
      // File size x 8 / maximum bit rate (ffprobe 0.512).
      {"wma2.wma", aifWMA, "Artist", "Title", "Album", "", "", "", "", 0.96, 8000, 32, aicMono},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TAudioInfo a;
    ASSERT_TRUE(a.LoadFromFile(Data(c.file)));
    EXPECT_EQ(a.Format(), c.format);
    EXPECT_EQ(a.Artist(), c.artist);
    EXPECT_EQ(a.Title(), c.title);
    EXPECT_EQ(a.Album(), c.album);
    EXPECT_EQ(a.Year(), c.year);
    EXPECT_EQ(a.Genre(), c.genre);
    EXPECT_EQ(a.Track(), c.track);
    EXPECT_EQ(a.DiscNumber(), c.disc);
    EXPECT_NEAR(a.DurationExact(), c.duration, 0.001);
    EXPECT_EQ(a.SampleRate(), c.sampleRate);
    EXPECT_EQ(a.BitRate(), c.bitRate);
    EXPECT_EQ(a.Channels(), c.channels);
  }
}

TEST(AudioFilesTest, EveryTruncationAndRandomDamageIsSurvived) {
  TempDir dir;
  for (const char* name : {"cbr-id3v23-utf16.mp3", "native.flac", "vorbis.ogg", "opus.opus", "speex.spx",
                           "wavpack4.wv", "wma2.wma"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(Data(name));
    ASSERT_FALSE(bytes.empty());
    const std::string ext = std::filesystem::path(name).extension().string().substr(1);
    fx::SurviveDamage(dir, bytes, ext, 60, 7);
  }
}
