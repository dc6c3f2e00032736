/*
 * Checks TAudioInfo as the common entry to the audio readers, together with the free functions
 * that format values and detect formats. Most tests write a small file into a temporary folder,
 * load it and compare the getters. They cover what remains when no reader accepts a file, how the
 * content picks the format, how tag texts are cleaned and how durations round. The last test uses
 * paths that are not readable regular files, where a load has to return without reading.
 */
#include "fileinfo/audio/KOBAudioInfo.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/AudioDamage.h"

using namespace fx;
using namespace std::string_view_literals;

namespace {

// The header bytes FB 90 00 stand for MPEG-1 Layer III at 128 kbit/s and 44100 Hz without padding,
// so a frame is 144 * 128000 / 44100 = 417 bytes, rounded down.
std::string Cbr128(int count) { return MpegFrames(count, 0xFB, 0x90, 0x00, 417); }

}  // namespace

TEST(AudioInfoConstsTest, DisplayTexts) {
  EXPECT_EQ(AudioChannelsToStr(aicMono), "Mono");
  EXPECT_EQ(AudioChannelsToStr(aicStereo), "Stereo");
  EXPECT_EQ(AudioChannelsToStr(aicMultiChannel), "MultiChannel");
  EXPECT_EQ(AudioChannelsToStr(aicUnknown), "Unknown");
  EXPECT_EQ(BitRateToStr(320, true), "320 kb/s");
  EXPECT_EQ(BitRateToStr(320, false), "320");
  EXPECT_EQ(SampleRateToStr(44100, false), "44100");
  EXPECT_EQ(SampleRateToStr(44100, true), "44100 Hz");
  struct T {
    const char* track;
    bool only;
    const char* expected;
  } tracks[] = {{"3/12", true, "3"}, {"03/12", true, "03"}, {"A1", true, "1"}, {"none", true, ""},
                {"", true, ""},      {"3/12", false, "3/12"}};
  // With the flag set, only the digits of the track itself remain, still as text, so "03/12" keeps
  // its zero; a text without digits gives an empty string. Without the flag the text passes
  // unchanged.
  for (const auto& t : tracks) {
    SCOPED_TRACE(t.track);
    EXPECT_EQ(TrackToTrackNumber(t.track, t.only), t.expected);
  }
}

// The name is split at the first " - " only, so "a - b - c" gives the artist "a" and the title "b
// - c". Without a separator the whole name, less its extension, is the title and the artist stays
// empty.
TEST(AudioInfoTest, FileNameFallbackWhenNoReaderSucceeds) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* artist;
    const char* title;
  } cases[] = {
      {"Artist - Title.xyz", "nothing audio here", "Artist", "Title"},
      {"My Song.mp3", std::string(5000, 'x'), "", "My Song"},
      {"a - b - c.flac", "fLaC damaged", "a", "b - c"},
      {"noext", "", "", "noext"},
      {" Spaced  -  Name .wav", "RIFF", "Spaced", "Name"},
      {"B\xE4nd - T\xC3.mp3", "x", "B\xEF\xBF\xBDnd", "T\xEF\xBF\xBD"},  // names are bytes, not always UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAudioInfo a;
    // Tag belongs to the caller: a load, even a failed one, must leave it as it was.
    a.Tag = 7;
    EXPECT_FALSE(a.LoadFromFile(dir.File(c.name, c.bytes)));
    EXPECT_EQ(a.Artist(), c.artist);
    EXPECT_EQ(a.Title(), c.title);
    EXPECT_EQ(a.Format(), aifUnknow);
    EXPECT_EQ(a.Channels(), aicUnknown);
    EXPECT_EQ(a.Codec(), "Unknown");
    EXPECT_EQ(a.Duration(), 0);
    EXPECT_EQ(a.Tag, 7);
  }
}

TEST(AudioInfoTest, ContentDecidesWhenTheExtensionsReaderFails) {
  TempDir dir;
  TAudioInfo a;
  // The sv suffix keeps the zero byte, which is the frame's text encoding; a plain literal would
  // end there.
  EXPECT_TRUE(a.LoadFromFile(dir.File("song.dat", ID3v2Tag(3, {ID3v2Frame(3, "TIT2", "\x00" "T"sv)}) + Cbr128(5))));
  EXPECT_EQ(a.Format(), aifMP3);
  EXPECT_EQ(a.Title(), "T");
  EXPECT_EQ(a.FileName(), dir / "song.dat");
  const std::string flac = Flac(44100, 2, 16, 44100, {{4, VorbisCommentBlock("", {"TITLE=F"})}}, 100);
  // The same object is loaded again, so the values of the second file must replace those of the
  // first.
  EXPECT_TRUE(a.LoadFromFile(dir.File("flac.dat", flac)));
  EXPECT_EQ(a.Format(), aifFLAC);
  EXPECT_EQ(a.Title(), "F");
}

// Twelve bytes are needed even for a four-letter mark, because RIFF is shared by other formats and
// only the word at offset 8 tells WAVE from AVI. For WMA, either the first twelve bytes of the
// header GUID or its last eight at the start are enough.
TEST(AudioInfoTest, DetectionByTheFirstTwelveBytes) {
  struct Case {
    // The filler is "x" because a hex digit right after an escape such as \x01 would become part
    // of that escape.
    std::string head;
    TAudioInfoFormat expected;
  } cases[] = {
      {"\xFF\xFB\x90\x01xxxxxxxx", aifMP3},
      {"\xFF\xFA\x90\x01xxxxxxxx", aifUnknow},  // only FF FB counts
      {"ID3xxxxxxxxx", aifMP3},
      {"fLaCxxxxxxxx", aifFLAC},
      {"OggSxxxxxxxx", aifOGG},
      {Guid("75B22630-668E-11CF-A6D9-00AA0062CE6C").substr(0, 12), aifWMA},
      {Guid("75B22630-668E-11CF-A6D9-00AA0062CE6C").substr(8, 8) + "xxxx", aifWMA},
      {"wvpkxxxxxxxx", aifWV},
      {"MAC xxxxxxxx", aifAPE},
      {"RIFFxxxxWAVE", aifWAV},
      {"RIFFxxxxAVI ", aifUnknow},
      {"fLaCxxxxxxx", aifUnknow},  // 11 bytes
      {"", aifUnknow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(DetectAudioFormatFromBytes(c.head), c.expected);
  }
}

TEST(AudioInfoTest, CleaningOfTexts) {
  TempDir dir;
  // The literals are split after \x00 so that a following letter like "a" is not read as part of
  // the escape. The comment frame holds the encoding, the language "eng", an empty description
  // with its terminator, then the text.
  const std::string file =
      ID3v2Tag(3, {ID3v2Frame(3, "TIT2", "\x00" "One\r\nTwo"sv), ID3v2Frame(3, "COMM", "\x00" "eng\x00" "a\t\tb"sv),
                   ID3v2Frame(3, "TALB", "\x00" "x\x00y"sv), ID3v2Frame(3, "TPE1", "\x00" "Ends\r\nX"sv)}) +
      Cbr128(5);
  const std::string path = dir.File("clean.mp3", file);
  TAudioInfo keep;
  ASSERT_TRUE(keep.LoadFromFile(path));
  // By default line breaks survive, while a run of tabs shrinks to one blank and an embedded zero
  // byte becomes a blank.
  EXPECT_EQ(keep.Title(), "One\r\nTwo");
  EXPECT_EQ(keep.Comment(), "a b");
  EXPECT_EQ(keep.Album(), "x y");
  TAudioInfo remove;
  remove.RemoveLineBreaks = true;
  ASSERT_TRUE(remove.LoadFromFile(path));
  // With the flag set, the pair \r\n turns into one blank, not two.
  EXPECT_EQ(remove.Title(), "One Two");
  EXPECT_EQ(remove.Artist(), "Ends X");
}

TEST(AudioInfoTest, DurationRoundsHalvesToEven) {
  TempDir dir;
  // 128 kbit/s: 16000 bytes per second. 2.5 s and 3.5 s of frames (plus a
  // filler so that the sizes are exact).
  for (auto [bytes, whole] : {std::pair{40000, 2}, std::pair{56000, 4}, std::pair{24000, 2}}) {
    SCOPED_TRACE(bytes);
    std::string f = Cbr128(bytes / 417);
    // For 40000 bytes, 95 whole frames make 39615, and 385 zero bytes fill the rest; the filler is
    // always shorter than one frame.
    f.resize(static_cast<size_t>(bytes), '\0');
    TAudioInfo a;
    ASSERT_TRUE(a.LoadFromFile(dir.File("d.mp3", f)));
    EXPECT_DOUBLE_EQ(a.DurationExact(), bytes / 16000.0);
    // The durations 2.5, 3.5 and 1.5 are exact in binary, so these are true ties: they go to 2, 4
    // and 2, where rounding halves up would give 3 for the first.
    EXPECT_EQ(a.Duration(), whole);
  }
}

TEST(AudioInfoTest, FilesThatCannotBeReadFailAtOnce) {
  TempDir dir;
  const std::string fifo = dir / "Band - Pipe.mp3";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    const char* title;
  } cases[] = {
      {"missing file", dir / "Band - None.mp3", ""},
      {"folder", dir.Folder("Band - Folder.flac"), ""},
      {"FIFO (would block)", fifo, ""},
      {"device", "/dev/zero", "zero"},  // no extension: the name fallback runs first
      {"missing, unknown extension", dir / "Band - Song.xyz", "Song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAudioInfo a(c.path);
    EXPECT_FALSE(a.LoadFromFile(c.path));
    // With a known audio extension the load fails before the name is used and the title stays
    // empty; with an unknown one or none, the name has already supplied it.
    EXPECT_EQ(a.Title(), c.title);
    EXPECT_EQ(a.Format(), aifUnknow);
    // /dev/zero would deliver bytes without end, so the count must be exactly 0, not merely small.
    EXPECT_EQ(a.BytesRead(), 0u);
  }
}
