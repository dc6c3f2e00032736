/*
 * Builds FLAC streams, plain, behind an ID3v2 tag and inside Ogg, and checks the values, result
 * codes and limits of the reader. TFlacTag is read directly for the code, the audio offset and the
 * raw comments, while TAudioInfo shows what a caller finally gets, including the file name used as
 * a title. A non-zero code is not always a failure: a stream with nothing but STREAMINFO gives 1
 * and is still valid.
 */
#include "fileinfo/audio/KOBAudioInfoFLAC.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/AudioDamage.h"

using namespace fx;

namespace {

const std::vector<std::string> kTags = {"TITLE=Song", "artist=Band", "ALBUM=Record", "DATE=2004",
                                        "GENRE=Jazz",  "TRACKNUMBER=4", "DISCNUMBER=1/2", "COMMENT=Fine"};

// Ogg FLAC: the mapping packet on the first page, the further metadata
// blocks on the following pages, then audio pages.
std::string OggFlac(uint32_t rate, int channels, uint64_t samples, const std::vector<FlacBlock>& blocks) {
  const std::string si = FlacStreamInfo(rate, channels, 16, samples);
  // The first packet is 51 bytes: 7 of mark and version, 2 for the number of further blocks,
  // "fLaC", a 4-byte block header and 34 of STREAMINFO. The length 7 is passed because the text
  // ends in a zero byte, and the literal is split because "\x7F" would otherwise take the F of
  // "FLAC" as another hex digit.
  std::string first = std::string("\x7F" "FLAC\x01\x00", 7) + BE16(uint32_t(blocks.size())) + "fLaC" +
                      char(blocks.empty() ? 0x80 : 0) + BE24(34) + si;
  std::string out = OggPage(first, 0, 7, 0, 2);
  uint32_t seq = 1;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const bool last = i + 1 == blocks.size();
    // Bit 0x80 marks the last metadata block and the low bits hold the type. Each block gets its
    // own page, with the serial number 7 throughout and a rising sequence number.
    out += OggPage(char((last ? 0x80 : 0) | blocks[i].type) + BE24(uint32_t(blocks[i].data.size())) + blocks[i].data, 0,
                   7, seq++);
  }
  return out + OggPage(std::string(3000, 'a'), int64_t(samples), 7, seq, 4);
}

class FlacTest : public testing::Test {
 protected:
  int32_t Read(const std::string& bytes, TFlacTag& tag) {
    TFileBytes f;
    EXPECT_EQ(f.Open(dir.File("t.flac", bytes)), TReadOnlyFile::TOpen::Ok);
    return tag.ReadFromStream(f);
  }
  TempDir dir;
};

}  // namespace

TEST_F(FlacTest, WellFormedFilesGiveTheirValues) {
  struct Case {
    const char* what;
    std::string bytes;
    int64_t audioStart;
    int32_t rate;
    TAudioInfoChannels channels;
    double duration;
    TAudioInfoFormat format;
  };
  const auto comments = FlacBlock{4, VorbisCommentBlock("vendor 1.0", kTags)};
  const std::string withPadding = Flac(44100, 2, 16, 441000, {comments, {1, std::string(100, '\0')}}, 20000);
  const std::string picture = Flac(48000, 1, 24, 96000, {{6, std::string(5000, 'P')}, comments}, 1000);
  // The ID3v2 title "Other" must lose to the "Song" of the FLAC comments. The explicit length
  // keeps the leading zero, the encoding byte.
  const std::string id3 = ID3v2Tag(3, {ID3v2Frame(3, "TIT2", std::string("\0Other", 6))});
  // In Ogg the audio starts at the header of the last page: 27 fixed bytes plus 12 segment
  // lengths, since 3000 bytes need eleven segments of 255 and one of 195.
  const std::string ogg = OggFlac(44100, 2, 441000, {comments, {1, std::string(10, '\0')}});
  Case cases[] = {
      {"STREAMINFO, comments, padding", withPadding, int64_t(withPadding.size() - 20000), 44100, aicStereo, 10.0,
       aifFLAC},
      {"picture before the comments", picture, int64_t(picture.size() - 1000), 48000, aicMono, 2.0, aifFLAC},
      {"behind an ID3v2 tag", id3 + withPadding, int64_t(id3.size() + withPadding.size() - 20000), 44100, aicStereo,
       10.0, aifFLAC},
      {"in Ogg", ogg, int64_t(ogg.size() - (27 + 12 + 3000)), 44100, aicStereo, 10.0, aifFLAC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFlacTag t;
    EXPECT_EQ(Read(c.bytes, t), 0);
    EXPECT_EQ(t.AudioStart, c.audioStart);
    // Metadata is left out and a kilobit is 1000 bits here: 20000 bytes over ten seconds give 16.
    EXPECT_EQ(t.BitRate, std::lrint(double(c.bytes.size() - c.audioStart) / 1000.0 * 8 / c.duration));
    EXPECT_EQ(t.VendorString, "vendor 1.0");
    TAudioInfo a;
    ASSERT_TRUE(a.LoadFromFile(dir.File("x.flac", c.bytes)));
    EXPECT_EQ(a.Format(), c.format);
    EXPECT_EQ(a.Title(), "Song");
    EXPECT_EQ(a.Artist(), "Band");
    EXPECT_EQ(a.Album(), "Record");
    EXPECT_EQ(a.Year(), "2004");
    EXPECT_EQ(a.Genre(), "Jazz");
    EXPECT_EQ(a.Track(), "4");
    EXPECT_EQ(a.DiscNumber(), "1/2");
    EXPECT_EQ(a.Comment(), "Fine");
    EXPECT_EQ(a.SampleRate(), c.rate);
    EXPECT_EQ(a.Channels(), c.channels);
    EXPECT_DOUBLE_EQ(a.DurationExact(), c.duration);
    EXPECT_EQ(a.BitRate(), t.BitRate);
    EXPECT_LT(a.BytesRead(), 1000u);  // metadata only: pictures and audio are passed over
  }
}

TEST_F(FlacTest, CommentRules) {
  TFlacTag t;
  ASSERT_EQ(Read(Flac(44100, 3, 16, 100, {{4, VorbisCommentBlock("", {"title=First", "TITLE=Second", "COMMENT=a\tb",
                                                                     "NOEQUALS", "Genre=x=y", "TRACKNUMBER=0",
                                                                     "ALBUM=Ab\xC3", "ARTIST=\xE0\x80z"})}},
                      0),
                 t),
            0);
  // The first of two equal keys wins, whatever its case.
  EXPECT_EQ(t.Title, "First");
  EXPECT_EQ(t.Comment, "a b");
  EXPECT_EQ(t.Genre, "x=y");
  // Values that are not UTF-8: one U+FFFD per maximal invalid subpart.
  EXPECT_EQ(t.Album, "Ab\xEF\xBF\xBD");
  EXPECT_EQ(t.Artist, "\xEF\xBF\xBD\xEF\xBF\xBDz");
  // Eight entries less "NOEQUALS", which has no separator. The second title and the track "0" are
  // still counted.
  EXPECT_EQ(t.Comments.size(), 7u);
  EXPECT_EQ(t.GetChannels(), aicMultiChannel);
  EXPECT_TRUE(t.HasTags);
  TAudioInfo a;
  ASSERT_TRUE(a.LoadFromFile(dir.File("Band - Name.flac", Flac(44100, 2, 16, 100, {{4, VorbisCommentBlock("", {"TRACKNUMBER=0"})}}, 0))));
  EXPECT_EQ(a.Track(), "");       // "0" is no track
  // After a successful read the whole name becomes the title and is not split at " - ", so the
  // artist stays empty.
  EXPECT_EQ(a.Title(), "Band - Name");  // the name stands in for the title
  EXPECT_EQ(a.Artist(), "");
}

TEST_F(FlacTest, StreamInfoAloneIsStillRead) {
  TFlacTag t;
  const std::string f = Flac(44100, 2, 16, 44100, {}, 5000);
  EXPECT_EQ(Read(f, t), 1);
  EXPECT_TRUE(t.IsValid());
  // 42 is the signature, 4, plus a block header, 4, plus STREAMINFO, 34. The 5000 audio bytes over
  // one second give 40.
  EXPECT_EQ(t.BitRate, std::lrint((f.size() - 42) / 1000.0 * 8));
  TAudioInfo a;
  EXPECT_TRUE(a.LoadFromFile(dir.File("only.flac", f)));
  EXPECT_EQ(a.Format(), aifFLAC);
  EXPECT_DOUBLE_EQ(a.DurationExact(), 1.0);
}

TEST_F(FlacTest, ReservedBlockTypeEndsTheChain) {
  TFlacTag t;
  EXPECT_EQ(Read(Flac(44100, 2, 16, 100, {{7, "xxxx"}, {4, VorbisCommentBlock("", {"TITLE=T"})}}, 0), t), 0);
  // The comments behind the reserved block are not reached, yet the code is 0.
  EXPECT_EQ(t.Title, "");
}

TEST_F(FlacTest, HostileSizesEndTheReadWithoutLoading) {
  // STREAMINFO is not marked as last here, so the reader expects another block and its absence
  // gives 6.
  const std::string base = "fLaC" + std::string(1, 0) + BE24(34) + FlacStreamInfo(44100, 2, 16, 100);
  // A block longer than the file gives 6, but a bad length inside a comment block that fits gives
  // 0. In the Ogg cases the version byte decides before the "fLaC" mark: 51 bytes of 1 pass as
  // version 1 and fail with 8, while 51 times 'x' already fails with 7.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t code;
  } cases[] = {
      {"empty", "", 4},
      {"signature only", "fLaC", 6},
      {"no further block", base, 6},
      {"block length past the end", base + "\x84" + BE24(0xFFFFFF) + "xx", 6},
      {"padding length past the end", base + "\x81" + BE24(0x100000), 6},
      {"vendor length 0xFFFFFFFF", base + "\x84" + BE24(8) + LE32(0xFFFFFFFF) + LE32(0), 0},
      {"comment count 0xFFFFFFFF", base + "\x84" + BE24(8) + LE32(0) + LE32(0xFFFFFFFF), 0},
      {"comment length 0xFFFFFFFF", base + "\x84" + BE24(12) + LE32(0) + LE32(1) + LE32(0xFFFFFFFF), 0},
      {"ten thousand empty blocks", base + [] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "\x02" + BE24(0);
         return s;
       }(), 0},
      {"Ogg without FLAC mapping", OggPage(std::string(51, '\x01'), 0, 1, 0), 8},
      {"Ogg without FLAC mapping, version byte not 1", OggPage(std::string(51, 'x'), 0, 1, 0), 7},
      {"Ogg FLAC of version 2", OggPage(std::string("\x7F" "FLAC\x02\x00\x00\x01" "fLaC", 13) + std::string(38, '\0'), 0, 1, 0), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFlacTag t;
    EXPECT_EQ(Read(c.bytes, t), c.code);
  }
}

TEST_F(FlacTest, EveryTruncationAndRandomDamageIsSurvived) {
  const auto comments = FlacBlock{4, VorbisCommentBlock("v", kTags)};
  // Both containers are damaged, as page parsing and plain block parsing take different paths.
  for (const std::string& whole :
       {Flac(44100, 2, 16, 441000, {{6, std::string(300, 'P')}, comments, {1, std::string(50, '\0')}}, 100),
        OggFlac(44100, 2, 441000, {comments, {1, std::string(10, '\0')}})}) {
    SurviveDamage(dir, whole, "flac", 150, 104);
  }
}

TEST_F(FlacTest, LoadedCommentValuesHaveACapPerBlock) {
  std::vector<std::string> comments;
  for (int i = 0; i < 6; ++i) comments.push_back("LYRICS=" + std::string(kMaxCommentValue, 'l'));
  comments.push_back("TITLE=End");
  TFlacTag t;
  ASSERT_EQ(Read(Flac(44100, 2, 16, 100, {{4, VorbisCommentBlock("", comments)}}, 0), t), 0);
  uint64_t loaded = 0;
  for (const auto& c : t.Comments) loaded += c.Data.size();
  EXPECT_LE(loaded, kMaxCommentBytes + 1024);
  // The entries stay in the list even when the cap keeps a value from being loaded in full, and
  // the short title behind the long ones is still read.
  EXPECT_EQ(t.Comments.size(), 7u);
  EXPECT_EQ(t.Title, "End");
}
