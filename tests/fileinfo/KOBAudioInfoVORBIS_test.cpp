/*
 * Builds Ogg files page by page for Vorbis, Opus, Speex and Theora and checks the tags, audio
 * values and failures the reader reports. OggFile lays out the header pages and two audio pages,
 * Comments supplies the tag block, and the fixture loads the result straight into a TVorbisTag,
 * while some tests also go through TAudioInfo. Playing time comes from the granule of the last
 * page, so that number and the sample rate decide the expected durations. The remaining tests
 * cover comments spread over pages, the bounded search for the last page and damaged lengths.
 */
#include "fileinfo/audio/KOBAudioInfoVORBIS.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "foundation/platform/FormatSettings.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/AudioDamage.h"

using namespace fx;

namespace {

const std::vector<std::string> kTags = {"TITLE=Song", "ARTIST=Band", "ALBUM=Record", "DATE=2004", "GENRE=Jazz",
                                        "TRACKNUMBER=4", "DISCNUMBER=1", "COMMENT=Fine"};

// Identification page, comment page(s), audio pages ending at `granule`.
std::string OggFile(const std::string& id, const std::string& commentPacket, int64_t granule, size_t audio = 4000,
                    const std::string& trailer = {}) {
  // The arguments after the data are granule, stream serial, page number and flags, where 2 marks
  // a stream's first page and 4 its last.
  std::string out = OggPage(id, 0, 9, 0, 2);
  uint32_t seq = 1;
  // A page holds at most 255 segments of 255 bytes, 65025 in all, so a longer comment packet is
  // cut into pieces of 60000. The test for position 0 makes sure that even an empty packet gets
  // its page.
  for (size_t pos = 0; pos < commentPacket.size() || pos == 0; pos += 60000) {
    out += OggPage(std::string_view(commentPacket).substr(pos, 60000), 0, 9, seq++);
    if (commentPacket.size() <= 60000) break;
  }
  // The first audio page carries half the granule, so a reader that stops at it would report half
  // the playing time.
  out += OggPage(std::string(audio / 2, 'a'), granule / 2, 9, seq++);
  out += OggPage(std::string(audio / 2, 'b'), granule, 9, seq++, 4);
  return out + trailer;
}

// The bare block without a codec mark. Callers put "\x03vorbis" or "OpusTags" in front as the
// codec needs, and Speex takes it as it is.
std::string Comments(const std::vector<std::string>& c) { return VorbisCommentBlock("encoder", c); }

// Read returns the reader's own code, which is 0 on success and 65535 on failure.
class OggTest : public testing::Test {
 protected:
  int32_t Read(const std::string& bytes, TVorbisTag& tag) {
    TFileBytes f;
    EXPECT_EQ(f.Open(dir.File("t.ogg", bytes)), TReadOnlyFile::TOpen::Ok);
    return tag.LoadFromStream(f);
  }
  TempDir dir;
};

}  // namespace

// Duration is the last granule over the sample rate, as in 441000 / 44100 = 10 s. Opus granules
// count at 48000 Hz whatever rate its header names, so 48000 x 60 is 60 s even though the file
// reports 44100. All files are saved as x.ogg, so the codec has to be told from the content.
TEST_F(OggTest, WellFormedFilesGiveTheirValues) {
  struct Case {
    const char* what;
    std::string bytes;
    // The kinds are 1 for Vorbis, 2 for Opus, 3 for Theora and 4 for Speex.
    int32_t kind, rate;
    TAudioInfoChannels channels;
    double duration;
    int32_t bitRate;  // -1: from the size
  } cases[] = {
      {"Vorbis, nominal bit rate", OggFile(VorbisIdHeader(2, 44100, 128000), "\x03vorbis" + Comments(kTags), 441000),
       1, 44100, aicStereo, 10.0, 128},
      {"Vorbis without nominal", OggFile(VorbisIdHeader(1, 22050, 0), "\x03vorbis" + Comments(kTags), 22050 * 4), 1,
       22050, aicMono, 4.0, -1},
      {"Opus", OggFile(OpusHead(2, 44100), "OpusTags" + Comments(kTags), 48000 * 60), 2, 44100, aicStereo, 60.0, -1},
      {"Speex", OggFile(SpeexHeader(16000, 1), Comments(kTags), 160000), 4, 16000, aicMono, 10.0, -1},
      {"Opus, 6 channels", OggFile(OpusHead(6, 48000), "OpusTags" + Comments(kTags), 48000), 2, 48000,
       aicMultiChannel, 1.0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVorbisTag t;
    ASSERT_EQ(Read(c.bytes, t), 0);
    EXPECT_EQ(t.StreamKind, c.kind);
    EXPECT_EQ(t.VendorString, "encoder");
    // Without a nominal rate, the bytes from AudioStart to the end of the file are divided by the
    // duration. Dividing by 125 turns bytes per second into kbit/s, as 1000 bits are 125 bytes.
    const int32_t bitRate = c.bitRate >= 0 ? c.bitRate
                                           : int32_t(std::lrint((c.bytes.size() - t.AudioStart) / c.duration / 125));
    EXPECT_EQ(t.BitRate, bitRate);
    TAudioInfo a;
    ASSERT_TRUE(a.LoadFromFile(dir.File("x.ogg", c.bytes)));
    EXPECT_EQ(a.Format(), aifOGG);
    EXPECT_EQ(a.Title(), "Song");
    EXPECT_EQ(a.Artist(), "Band");
    EXPECT_EQ(a.Album(), "Record");
    EXPECT_EQ(a.Year(), "2004");
    EXPECT_EQ(a.Genre(), "Jazz");
    EXPECT_EQ(a.Track(), "4");
    EXPECT_EQ(a.DiscNumber(), "1");
    EXPECT_EQ(a.Comment(), "Fine");
    EXPECT_EQ(a.SampleRate(), c.rate);
    EXPECT_EQ(a.Channels(), c.channels);
    EXPECT_DOUBLE_EQ(a.DurationExact(), c.duration);
    EXPECT_EQ(a.BitRate(), bitRate);
  }
}

TEST_F(OggTest, OggDataInAnMp3NamedFileIsFoundByContent) {
  TAudioInfo a;
  ASSERT_TRUE(a.LoadFromFile(
      dir.File("x.mp3", OggFile(OpusHead(2, 48000), "OpusTags" + Comments({"TITLE=T"}), 48000))));
  EXPECT_EQ(a.Format(), aifOGG);
  EXPECT_EQ(a.Title(), "T");
}

// The comment header may be on the second or third page, and with several streams the page in
// between belongs to another serial. Theora reports multichannel with rate, duration and bit rate
// all 0.
TEST_F(OggTest, TheoraIsReadWithoutAudioValues) {
  const std::string id = OggPage(std::string("\x80theora", 7) + std::string(35, '\0'), 0, 3, 0, 2);
  const std::string comments = std::string("\x81theora", 7) + Comments({"TITLE=Film"});
  // The granule of 99 on the last page must not turn into a playing time.
  const std::string video = OggPage(std::string(100, 'v'), 99, 3, 2, 4);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      // Multiplexed: the streams' first pages come first.
      {"after another stream's first page", id + OggPage(std::string("\x80other", 6), 0, 4, 0, 2) +
                                                OggPage(comments, 0, 3, 1) + video},
      // Video only, as encoders write it: the comment header on page two.
      {"on the second page", id + OggPage(comments, 0, 3, 1) + video},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVorbisTag t;
    ASSERT_EQ(Read(c.bytes, t), 0);
    EXPECT_EQ(t.StreamKind, 3);
    EXPECT_EQ(t.Title, "Film");
    EXPECT_EQ(t.GetChannels(), aicMultiChannel);
    EXPECT_EQ(t.GetSampleRate(), 0);
    EXPECT_EQ(t.Duration, 0);
    EXPECT_EQ(t.BitRate, 0);
  }
}

TEST_F(OggTest, CommentsAcrossPagesAndPicturesPassedOver) {
  // Makes the packet longer than one page, so the value has to be joined across a page header
  // without any header bytes getting into it.
  const std::string longValue(100000, 'L');
  const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(2048, 'Q');
  const std::string f = OggFile(OpusHead(2, 48000),
                                "OpusTags" + Comments({"LYRICS=" + longValue, picture, "A=x=y", "TITLE=After"}), 48000);
  TVorbisTag t;
  TFileBytes file;
  ASSERT_EQ(file.Open(dir.File("p.opus", f)), TReadOnlyFile::TOpen::Ok);
  ASSERT_EQ(t.LoadFromStream(file), 0);
  EXPECT_EQ(t.Title, "After");
  EXPECT_EQ(t.GetFrameText("lyrics"), longValue);
  // Only the first equals sign separates name and value. The lookup above also shows that names
  // match in either case.
  EXPECT_EQ(t.GetFrameText("A"), "x=y");
  // A picture's value is replaced by a text with its size, here 2048 characters, and the frame
  // below keeps no data.
  EXPECT_EQ(t.GetFrameText("METADATA_BLOCK_PICTURE"), "COVER ART BINARY 2.00 KB");
  EXPECT_TRUE(t.Frames[1].Data.empty());
}

// The unit changes at each power of 1024 and is chosen before rounding, so 1048575 still shows as
// 1024.00 KB. Rounding is coarser than the two decimals suggest: 123456 / 1024 = 120.5625 becomes
// 120.60.
TEST_F(OggTest, SizeTexts) {
  struct Case {
    int64_t size;
    const char* text;
  } cases[] = {{0, "0 Byte"}, {1023, "1023 Byte"}, {1024, "1.00 KB"}, {2048, "2.00 KB"}, {1536, "1.50 KB"},
               {123456, "120.60 KB"}, {1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {int64_t(5) << 40, "5.00 TB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(SizeToText(c.size), c.text);
  }
  const TFormatSettings old = FormatSettings();
  // The format settings are shared, so the old ones are put back below; otherwise later size texts
  // would have a decimal comma.
  SetFormatSettings({',', '.'});
  EXPECT_EQ(SizeToText(2048), "2,00 KB");
  SetFormatSettings(old);
}

TEST_F(OggTest, LastGranuleSearchIsBounded) {
  // Trailing garbage longer than the window: no granule, so no playing time,
  // but the file is still read.
  const std::string far = OggFile(OpusHead(2, 48000), "OpusTags" + Comments({}), 48000 * 60, 4000,
                                  std::string(TVorbisTag::kLastPageWindow + 10, 'z'));
  TVorbisTag t;
  TFileBytes file;
  ASSERT_EQ(file.Open(dir.File("far.opus", far)), TReadOnlyFile::TOpen::Ok);
  ASSERT_EQ(t.LoadFromStream(file), 0);
  EXPECT_EQ(t.Samples, 0);
  EXPECT_EQ(t.Duration, 0);
  EXPECT_EQ(t.BitRate, 0);
  // The limit leaves 2000 bytes beyond the window for the header pages and fails if the search
  // goes on through the file.
  EXPECT_LT(file.BytesRead(), TVorbisTag::kLastPageWindow + 2000);
  // A page header cut off before its granule at the very end is passed over.
  const std::string cut = OggFile(OpusHead(2, 48000), "OpusTags" + Comments({}), 48000 * 2) + "OggS\x00\x04\x01";
  ASSERT_EQ(Read(cut, t), 0);
  // The search falls back to the last complete page, with 96000 samples. The object was used for
  // the load above, which left 0 here, so the value can only come from this one.
  EXPECT_EQ(t.Samples, 48000 * 2);
}

// Each length is checked against the bytes that are left. 0xFFFFFFFF is the hard one, because
// adding it to a 32-bit position would wrap round and seem to fit. The last case ends right after
// a count of 255 segments, with no table behind it.
TEST_F(OggTest, DamagedFilesAreNotRead) {
  const std::string id = OggPage(OpusHead(2, 48000), 0, 9, 0, 2);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"first page only", id},
      {"no known codec", OggPage("xxxx", 0, 1, 0) + OggPage("yyyy", 0, 1, 1)},
      {"comment packet past the end", id + OggPage("OpusTags" + LE32(0) + LE32(3) + LE32(5) + "A=b", 0, 9, 1)},
      {"comment length 0xFFFFFFFF", id + OggPage("OpusTags" + LE32(0) + LE32(1) + LE32(0xFFFFFFFF) + "A=b", 0, 9, 1)},
      {"vendor length 0xFFFFFFFF", id + OggPage("OpusTags" + LE32(0xFFFFFFFF), 0, 9, 1)},
      {"segment table past the end", id + "OggS" + std::string(22, '\0') + "\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVorbisTag t;
    EXPECT_EQ(Read(c.bytes, t), 65535);
    EXPECT_FALSE(t.Loaded);
  }
}

TEST_F(OggTest, EveryTruncationAndRandomDamageIsSurvived) {
  // With a nominal rate of 0 the damaged files also run through the bit rate worked out from the
  // size.
  SurviveDamage(dir, OggFile(VorbisIdHeader(2, 44100, 0), "\x03vorbis" + Comments(kTags), 441000, 800), "ogg", 150, 105);
  SurviveDamage(dir, OggFile(OpusHead(2, 44100), "OpusTags" + Comments(kTags), 48000, 800), "opus", 150, 106);
}
