/*
 * Builds WavPack, Monkey's Audio and APEv2 bytes in memory, writes them to a temporary directory
 * and checks what the readers make of them. The builders lay a header down field by field, so a
 * test can push one field to an extreme while the rest stays well formed. The main WavPack and
 * Monkey's Audio tests read the same bytes twice, first through the format's own tag class and
 * then through TAudioInfo, which rescales the bitrate and falls back on the file name for a title.
 * Read failures are switched on by a free function and must be switched off again.
 */
#include "fileinfo/audio/KOBAudioInfoAPE.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "fileinfo/audio/KOBAudioInfoMONKEY.h"
#include "fileinfo/audio/KOBAudioInfoWAVPACK.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/FormatSettings.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/AudioDamage.h"

using namespace fx;

namespace {

const std::vector<ApeItem> kItems = {{"Artist", "Band"}, {"Title", "Song"},   {"Album", "Record"},
                                     {"Year", "2004"},   {"Genre", "Jazz"},   {"Track", "4/9"},
                                     {"DiscNumber", "2"}, {"Comment", "Fine"}};

// A WavPack 4 block: header and body, `blockSamples` samples.
std::string WvBlock(uint32_t total, uint32_t blockSamples, uint32_t flags, size_t body, int mode = -1) {
  std::string b(body, '\0');
  // The three bytes overwrite zeros in place, so the body keeps its length and the size field
  // below stays right. A body of 40 bytes or less is left alone even when a mode is given, and the
  // default of -1 leaves only zeros.
  if (mode >= 0 && body > 40) b.replace(30, 3, std::string{char(0x65), char(0x02), char(mode)});
  // The size field leaves out the "wvpk" mark and itself: the header is 32 bytes, so it holds 32 -
  // 8 + body. A 2000-byte body gives 2024 in a block of 2032 bytes. The block's own sample count
  // follows the file total and the zero start index.
  return "wvpk" + LE32(uint32_t(24 + body)) + LE16(0x0407) + std::string(2, '\0') + LE32(total) + LE32(0) +
         LE32(blockSamples) + LE32(flags) + LE32(0) + b;
}
// The low bits hold the bytes per sample minus one, so 1 means 16 bits. The value shifted to bit
// 23 is an index into WavPack's rate table, where 9 is 44100 Hz. Stereo is the absence of the mono
// bit, 4.
constexpr uint32_t k16BitStereo44100 = 1 | (9u << 23);

// Monkey's Audio with the new descriptor (version 3990).
std::string MacNew(uint16_t compression, uint32_t blocksPerFrame, uint32_t finalBlocks, uint32_t frames,
                   uint16_t channels, uint32_t rate, size_t audio) {
  // The descriptor names its own length, 52, and that of the header behind it, 24. The bytes add
  // up to exactly these, so a field added here needs the matching length changed as well.
  const std::string descriptor = "MAC " + LE16(3990) + LE16(0) + LE32(52) + LE32(24) + LE32(0) + LE32(0) + LE32(0) +
                                 LE32(0) + LE32(0) + std::string(16, '\0');
  const std::string header = LE16(compression) + LE16(0) + LE32(blocksPerFrame) + LE32(finalBlocks) + LE32(frames) +
                             LE16(16) + LE16(channels) + LE32(rate);
  return descriptor + header + std::string(audio, 'm');
}

// The old layout (version 3930): 73728 blocks per frame.
std::string MacOld(uint16_t compression, uint16_t flags, uint32_t frames, uint32_t finalBlocks, uint32_t peak) {
  // The fixed fields take 36 bytes with the peak level as the last of them. The peak is written
  // whatever `flags` says; the test below sets flag 4 and expects it to be reported.
  return "MAC " + LE16(3930) + LE16(compression) + LE16(flags) + LE16(2) + LE32(44100) + LE32(0) + LE32(0) +
         LE32(frames) + LE32(finalBlocks) + LE32(peak) + std::string(500, 'm');
}

class ApeTest : public testing::Test {
 protected:
  int32_t Read(const std::string& bytes, TAPEv2Tag& tag) {
    TFileBytes f;
    // EXPECT is used because a fatal ASSERT returns without a value and so cannot stand in a
    // function that returns int32_t. A failed open is recorded and the read still runs; callers
    // judge its code themselves.
    EXPECT_EQ(f.Open(dir.File("t.bin", bytes)), TReadOnlyFile::TOpen::Ok);
    return tag.ReadFromStream(f);
  }
  TempDir dir;
};

}  // namespace

TEST_F(ApeTest, TagItemsAndTheirRules) {
  TAPEv2Tag t;
  const std::string audio(300, 'a');
  ASSERT_EQ(Read(audio + ApeTag(kItems), t), 0);
  EXPECT_EQ(t.Artist, "Band");
  EXPECT_EQ(t.Track, "4/9");
  EXPECT_EQ(t.Version, 2000);
  // Behind an ID3v1 tag the footer is 160 bytes before the end.
  ASSERT_EQ(Read(audio + ApeTag(kItems) + ID3v1("x", "y", "z", "", "", 1, 1), t), 0);
  EXPECT_EQ(t.Title, "Song");
  // Later items win; keys compare upper-cased; an external link is passed over.
  ASSERT_EQ(Read(audio + ApeTag({{"Title", "One"}, {"Link", "http://x", 4}, {"TITLE", "Two"}, {"Cover Art (Front)", std::string(50000, 'c'), 2}}), t), 0);
  EXPECT_EQ(t.Title, "Two");
  // Four items go in and three frames come out: only the external link is dropped. Both titles
  // stay in the list, and the later one merely wins the Title field. The same tag object has been
  // read into before, so the count also shows that old frames do not pile up.
  ASSERT_EQ(t.Frames.size(), 3u);
  // A binary item keeps only a description of its size, 50000 / 1024 = 48.828, and its bytes are
  // not loaded.
  EXPECT_EQ(t.Frames[2].GetAsText(), "BINARY 48.828 KB");
  EXPECT_TRUE(t.Frames[2].Data.empty());
  // Version 1.0 texts are in the ANSI table.
  ASSERT_EQ(Read(audio + ApeTag({{"Title", "Caf\xE9"}}, 1000), t), 0);
  EXPECT_EQ(t.Title, "Caf\xC3\xA9");
  // A 2.0 text that is not UTF-8 falls back to the ANSI table too.
  ASSERT_EQ(Read(audio + ApeTag({{"Title", "Caf\xE9"}}), t), 0);
  EXPECT_EQ(t.Title, "Caf\xC3\xA9");
}

TEST_F(ApeTest, SizeTexts) {
  // The unit moves up at powers of 1000 but the division is by powers of 1024, which is why 1000
  // shows as "0.977 KB" and 1000000 as "0.954 MB". Terabytes are the last step here: 10^16 stays
  // in TB and gains a thousands separator instead.
  struct Case {
    uint64_t size;
    const char* text;
  } cases[] = {{0, "0 Byte"}, {999, "999 Byte"}, {1000, "0.977 KB"}, {50000, "48.828 KB"}, {999999, "976.562 KB"},
               {1000000, "0.954 MB"}, {150000000000ull, "139.698 GB"}, {2000000000000ull, "1.819 TB"},
               {10000000000000000ull, "9,094.947 TB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(APESizeText(c.size), c.text);
  }
}

TEST_F(ApeTest, DamagedTagsGiveTheirCodes) {
  const std::string audio(300, 'a');
  const std::string good = ApeTag(kItems);
  auto footerWith = [&](uint32_t version, uint32_t size, uint32_t count) {
    // A bare 32-byte footer. Its size field covers the items plus the footer itself, so a tag with
    // one 11-byte item states 32 + 11, and any value below 32 cannot be right.
    return "APETAGEX" + LE32(version) + LE32(size) + LE32(count) + LE32(0) + std::string(8, '\0');
  };
  // An item is two 32-bit fields, a key, a zero byte and the value, so "A" with "b" takes 11
  // bytes. The item loop must end with the tag's data, not with the stated count: a count of
  // 0xFFFFFFFF still gives code 0 and one frame. A value of 20 bytes would fit in the file, since
  // 32 footer bytes follow, but it leaves the item area and gives 7. Items read before a damaged
  // one are kept.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t code;
    size_t frames;
  } cases[] = {
      {"empty", "", 1, 0},
      {"no tag", audio, 1, 0},
      {"version 3000", audio + footerWith(3000, 32, 0), 8, 0},
      {"tag size 0xFFFFFFFF", audio + footerWith(2000, 0xFFFFFFFF, 1), 65535, 0},
      {"tag size 0", audio + footerWith(2000, 0, 1), 65535, 0},
      {"item count 0xFFFFFFFF", audio + LE32(1) + LE32(0) + "A" + '\0' + "b" + footerWith(2000, 32 + 11, 0xFFFFFFFF), 0, 1},
      {"value larger than the tag", audio + LE32(0xFFFFFFF0) + LE32(0) + "A" + '\0' + footerWith(2000, 32 + 10, 1), 7, 0},
      {"value into the footer", audio + LE32(20) + LE32(0) + "A" + '\0' + footerWith(2000, 32 + 10, 1), 7, 0},
      {"key without its end", audio + LE32(1) + LE32(0) + std::string(300, 'k') + footerWith(2000, 32 + 308, 1), 65535, 0},
      {"second item damaged keeps the first", audio + LE32(1) + LE32(0) + "A" + '\0' + "b" + LE32(0xFFFFFFF0) + LE32(0) +
           "B" + '\0' + footerWith(2000, 32 + 21, 2), 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAPEv2Tag t;
    EXPECT_EQ(Read(c.bytes, t), c.code);
    EXPECT_EQ(t.Frames.size(), c.frames);
    if (c.code != 0) {
      EXPECT_EQ(t.Title, "");
    }
  }
}

TEST_F(ApeTest, WavPackFiles) {
  // Ten seconds at 44100 Hz. The flags added in the hybrid case are 4 for mono and 8 for hybrid.
  // With a total of 0xFFFFFFFF the count must come from the blocks: 200000 + 200000 + 41000 =
  // 441000. A block without a mode gives a plain "lossless" with no speed in brackets.
  const uint32_t ten = 441000;
  struct Case {
    const char* what;
    std::string bytes;
    TAudioInfoChannels channels;
    double duration;
    int64_t samples;
    const char* encoder;
  } cases[] = {
      {"tagged stereo, ten seconds", WvBlock(ten, ten, k16BitStereo44100, 2000, 8) + ApeTag(kItems), aicStereo, 10.0,
       ten, "lossless (high)"},
      {"mono, hybrid", WvBlock(ten, ten, k16BitStereo44100 | 4 | 8, 2000, 6) + ApeTag(kItems), aicMono, 10.0, ten,
       "hybrid lossy (very fast)"},
      {"total unknown: summed over the blocks",
       WvBlock(0xFFFFFFFF, 200000, k16BitStereo44100, 500) + WvBlock(0, 200000, k16BitStereo44100, 500) +
           WvBlock(0, 41000, k16BitStereo44100, 500) + ApeTag(kItems),
       aicStereo, 10.0, ten, "lossless"},
      {"untagged", WvBlock(ten, ten, k16BitStereo44100, 2000), aicStereo, 10.0, ten, "lossless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWavePackTag w;
    TFileBytes f;
    ASSERT_EQ(f.Open(dir.File("t.wv", c.bytes)), TReadOnlyFile::TOpen::Ok);
    ASSERT_TRUE(w.LoadFromFile(f, "t.wv"));
    EXPECT_EQ(w.Samples, c.samples);
    EXPECT_EQ(w.Encoder, c.encoder);
    EXPECT_EQ(w.Bits, 16);
    // The whole file counts, tags included, in bits per second. The untagged case has 2032 bytes,
    // so 2032 x 8 / 10 = 1625.6, rounded to 1626. TAudioInfo then divides by 1024 and rounds
    // again, giving 2.
    const int64_t bitrate = std::llrint(double(c.bytes.size()) * 8 * 44100 / double(c.samples));
    EXPECT_EQ(w.Bitrate, bitrate);
    TAudioInfo a;
    ASSERT_TRUE(a.LoadFromFile(dir.File("x.wv", c.bytes)));
    EXPECT_EQ(a.Format(), aifWV);
    EXPECT_EQ(a.Channels(), c.channels);
    EXPECT_DOUBLE_EQ(a.DurationExact(), c.duration);
    EXPECT_EQ(a.SampleRate(), 44100);
    EXPECT_EQ(a.BitRate(), std::lrint(double(bitrate) / 1024));
    if (std::string(c.what) != "untagged") {
      EXPECT_EQ(a.Artist(), "Band");
      EXPECT_EQ(a.Title(), "Song");
      EXPECT_EQ(a.Year(), "2004");
      EXPECT_EQ(a.Track(), "4/9");
      EXPECT_EQ(a.DiscNumber(), "2");
    } else {
      // Without a tag the title comes from the file name, here "x.wv" less its extension.
      EXPECT_EQ(a.Title(), "x");
    }
  }
}

TEST_F(ApeTest, WavPack3WithAListChunkKeepsTheFormatValues) {
  const std::string fmt = LE16(1) + LE16(2) + LE32(44100) + LE32(176400) + LE16(4) + LE16(16);
  // The LIST chunk stands between the format and the data, and no "wvpk" mark follows, so only the
  // values of the "fmt " chunk can be reported. The load still succeeds.
  const std::string body = "WAVE" + Chunk("fmt ", fmt) + Chunk("LIST", "abcd") + Chunk("data", std::string(40, '\0'));
  const std::string f = "RIFF" + LE32(uint32_t(body.size())) + body + ApeTag(kItems);
  TWavePackTag w;
  TFileBytes file;
  ASSERT_EQ(file.Open(dir.File("old.wv", f)), TReadOnlyFile::TOpen::Ok);
  ASSERT_TRUE(w.LoadFromFile(file, "old.wv"));
  EXPECT_EQ(w.SampleRate, 44100);
  // 176400 bytes per second x 8 / 1000 = 1411.2, unlike the other WavPack bitrates here, which are
  // in bits.
  EXPECT_EQ(w.Bitrate, 1411);  // kilobits: no samples were read
  EXPECT_EQ(w.Channels, aicStereo);
  // With the WavPack 3 header right after the format.
  const std::string h3 = "wvpk" + LE32(20) + LE16(3) + LE16(0) + LE16(0x10) + LE16(0) + LE32(441000) +
                         std::string(16, '\0');
  const std::string body3 = "WAVE" + Chunk("fmt ", fmt) + Chunk("data", h3);
  const std::string f3 = "RIFF" + LE32(uint32_t(body3.size())) + body3 + ApeTag(kItems);
  ASSERT_EQ(file.Open(dir.File("old3.wv", f3)), TReadOnlyFile::TOpen::Ok);
  // The tag object is reused, so the values of this file have to replace those of the first one.
  ASSERT_TRUE(w.LoadFromFile(file, "old3.wv"));
  EXPECT_EQ(w.Encoder, "lossless");
  EXPECT_EQ(w.Version, 3);
  EXPECT_DOUBLE_EQ(w.Duration, 10.0);
  EXPECT_EQ(w.Bitrate, std::llrint((f3.size() - 20) * 8 / 10.0));
}

TEST_F(ApeTest, MonkeysAudioFiles) {
  TMonkeysAudioTag m;
  TFileBytes f;
  // Seven frames, of which the last is short: 6 x 73728 + 1000 = 443368 samples, a little over ten
  // seconds.
  const std::string file = MacNew(2000, 73728, 1000, 7, 2, 44100, 1000) + ApeTag(kItems);
  ASSERT_EQ(f.Open(dir.File("a.ape", file)), TReadOnlyFile::TOpen::Ok);
  ASSERT_TRUE(m.LoadFromFile(f, "a.ape"));
  EXPECT_EQ(m.VersionStr, "3.99");
  EXPECT_EQ(m.CompressionModeStr, "Normal");
  EXPECT_EQ(m.TotalSamples, 6 * 73728 + 1000);
  EXPECT_EQ(m.Bits, 16);
  TAudioInfo a;
  ASSERT_TRUE(a.LoadFromFile(dir.File("b.ape", file)));
  EXPECT_EQ(a.Format(), aifAPE);
  EXPECT_EQ(a.Title(), "Song");
  EXPECT_DOUBLE_EQ(a.DurationExact(), (6 * 73728 + 1000) / 44100.0);
  // Rounded twice, first to whole bits per second and then after the division by 1024. Folding
  // both into one rounding could differ by one near a half.
  EXPECT_EQ(a.BitRate(), std::lrint(std::llrint(double(file.size()) * 8 * 44100 / (6 * 73728 + 1000)) / 1024.0));
  // The old layout, with a peak level.
  ASSERT_EQ(f.Open(dir.File("old.ape", MacOld(4000, 4, 3, 500, 16384))), TReadOnlyFile::TOpen::Ok);
  ASSERT_TRUE(m.LoadFromFile(f, "old.ape"));
  EXPECT_EQ(m.TotalSamples, 2 * 73728 + 500);
  EXPECT_TRUE(m.HasPeakLevel);
  // Comes to 12.5.
  EXPECT_DOUBLE_EQ(m.PeakLevelRatio, 16384 / 65536.0 / 2 * 100);
  EXPECT_EQ(m.CompressionModeStr, "Extra High");
  // A level without a name is shown as its number, but zero is "Unknown".
  EXPECT_EQ(MonkeyCompressionName(4500), "4500");
  EXPECT_EQ(MonkeyCompressionName(0), "Unknown");
  // No frames, no rate, or cut short: not read.
  for (const std::string& bad : {MacNew(2000, 73728, 0, 0, 2, 44100, 10), MacNew(2000, 73728, 5, 2, 2, 0, 10),
                                 MacNew(2000, 73728, 5, 2, 2, 44100, 0).substr(0, 60), std::string("MAC ")}) {
    // The third file ends 8 bytes into the 24-byte header that follows the descriptor, so the
    // descriptor alone is not enough for a successful read.
    ASSERT_EQ(f.Open(dir.File("bad.ape", bad)), TReadOnlyFile::TOpen::Ok);
    EXPECT_FALSE(m.LoadFromFile(f, "bad.ape"));
  }
}

TEST_F(ApeTest, MonkeysAudioTotalBeyondAnyFileIsNotRead) {
  // (frames - 1) x blocks per frame + final blocks with every field at its
  // largest does not fit a signed 64-bit count.
  struct Case {
    // The second case is only just too large: 0x80000001 x 0xFFFFFFFF is 2^63 + 2^31 - 1, past the
    // signed limit of 2^63 - 1. The last one comes to 2^63 - 2^31 and fits. The int64_t braces in
    // the expected values matter, because a product of two 32-bit operands would wrap before it
    // was widened.
    uint32_t blocksPerFrame, finalBlocks, frames;
    bool read;
    int64_t samples;
  } cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, false, 0},
      {0xFFFFFFFF, 0, 0x80000002, false, 0},
      // The largest totals that fit are read as they stand.
      {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, true, int64_t{0xFFFFFFFE} * 0x7FFFFFFF + 0xFFFFFFFF},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x80000000, true, int64_t{0x7FFFFFFF} * 0xFFFFFFFF + 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blocksPerFrame << " " << c.finalBlocks << " " << c.frames);
    // A new object for each case, so a total left by an earlier file cannot show up where 0 is
    // expected.
    TMonkeysAudioTag m;
    TFileBytes f;
    ASSERT_EQ(f.Open(dir.File("huge.ape", MacNew(2000, c.blocksPerFrame, c.finalBlocks, c.frames, 2, 44100, 10) +
                                              ApeTag(kItems))),
              TReadOnlyFile::TOpen::Ok);
    EXPECT_EQ(m.LoadFromFile(f, "huge.ape"), c.read);
    EXPECT_EQ(m.TotalSamples, c.samples);
  }
}

TEST_F(ApeTest, TrackZeroIsNoTrack) {
  TAudioInfo a;
  ASSERT_TRUE(a.LoadFromFile(dir.File("z.wv", WvBlock(44100, 44100, k16BitStereo44100, 100) + ApeTag({{"Track", "0"}}))));
  EXPECT_EQ(a.Track(), "");
}

TEST_F(ApeTest, EveryTruncationAndRandomDamageIsSurvived) {
  // The unknown total sends the reader across both blocks, and the ID3v1 tag below moves the APE
  // footer away from the end of the file, so damage reaches those paths too.
  SurviveDamage(dir, WvBlock(0xFFFFFFFF, 1000, k16BitStereo44100, 100) + WvBlock(0, 1000, k16BitStereo44100, 100) +
                         ApeTag(kItems),
                "wv", 150, 108);
  SurviveDamage(dir, MacNew(2000, 73728, 1000, 7, 2, 44100, 100) + ApeTag(kItems) + ID3v1("a", "b", "c", "", "", 0, 0),
                "ape", 150, 109);
}

TEST_F(ApeTest, LoadedItemValuesHaveACapPerTag) {
  std::vector<ApeItem> items;
  for (int i = 0; i < 6; ++i) items.push_back({"Lyrics", std::string(TAPEv2Tag::kMaxItemValue, 'l')});
  // Placed after the large values on purpose of order: a small item must still be loaded once they
  // have drawn on the allowance.
  items.push_back({"Title", "End"});
  TAPEv2Tag t;
  ASSERT_EQ(Read(std::string(100, 'a') + ApeTag(items), t), 0);
  uint64_t loaded = 0;
  for (const auto& f : t.Frames) loaded += f.Data.size();
  // The margin of 1024 leaves room for short values such as the title.
  EXPECT_LE(loaded, TAPEv2Tag::kMaxLoadedData + 1024);
  EXPECT_EQ(t.Title, "End");
}

TEST_F(ApeTest, ReadErrorIsAFailedReadWithTheNameFallback) {
  const std::string path = dir.File("Band - Song.wv", WvBlock(44100, 44100, k16BitStereo44100, 100) + ApeTag(kItems));
  ReadOnlyFileFailReadsAfter(40);
  TAudioInfo a;
  const bool ok = a.LoadFromFile(path);
  // Reset before any check, since the switch is not tied to a file and would otherwise reach later
  // reads. The result is held in `ok` for that reason.
  ReadOnlyFileFailReadsAfter(-1);
  EXPECT_FALSE(ok);
  // After a failed read the name is split at " - " into artist and title, and the format stays
  // unknown.
  EXPECT_EQ(a.Artist(), "Band");
  EXPECT_EQ(a.Title(), "Song");
  EXPECT_EQ(a.Format(), aifUnknow);
}
