/*
 * Checks the reading of WMA files against ASF bytes built in memory. The helpers below assemble
 * property and tag objects field by field; the tests join them with AsfHeader, write the result
 * into the fixture's temporary folder and read it back. Some go through TAudioInfo, which adds the
 * fallback to the file name, while others run TWMATag over a TFileBytes to see the raw tag fields
 * and the number of bytes read. The last tests feed contradictory sizes and damaged bytes.
 */
#include "fileinfo/audio/KOBAudioInfoWMA.h"

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/AudioDamage.h"

using namespace fx;

namespace {

const char* const kFileProps = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
const char* const kStreamProps = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
const char* const kContent = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
const char* const kExtended = "D2D0A440-E307-11D2-97F0-00A0C95EA850";

// The 76 zero bytes fill the fixed fields ahead of the maximum bit rate, which is in bits per
// second: 128000 here is read back as 128.
std::string FileProps(uint32_t maxBitRate) { return AsfObject(kFileProps, std::string(76, '\0') + LE32(maxBitRate) + LE32(0)); }
std::string StreamProps(uint16_t channels, uint32_t rate, uint32_t byteRate) {
  // 54 zero bytes come before the wave format, which starts with the tag 0x161. Callers pass a
  // byteRate of one eighth of the bit rate (16000 for 128000, 4000 for 32000), so that both
  // objects agree.
  return AsfObject(kStreamProps, std::string(54, '\0') + LE16(0x161) + LE16(channels) + LE32(rate) + LE32(byteRate) +
                                     LE16(0) + LE16(16));
}
// A zero-terminated ASF string.
std::string Str(std::string_view s) { return UTF16LE(s) + std::string(2, '\0'); }
std::string Content(std::string_view title, std::string_view author, std::string_view description) {
  const std::string t = title.empty() ? "" : Str(title), a = author.empty() ? "" : Str(author),
                    d = description.empty() ? "" : Str(description), c = Str("(c)");
  // All five byte lengths come first, in the order of the strings; the fifth is 0 and no string
  // follows for it.
  return AsfObject(kContent, LE16(uint32_t(t.size())) + LE16(uint32_t(a.size())) + LE16(uint32_t(c.size())) +
                                 LE16(uint32_t(d.size())) + LE16(0) + t + a + c + d);
}
struct Descriptor {
  std::string name;
  // The tests use 0 for a UTF-16 string and 3 for a 32-bit number.
  uint16_t type;
  std::string value;  // raw value bytes
};
std::string Extended(const std::vector<Descriptor>& ds) {
  std::string body = LE16(uint32_t(ds.size()));
  for (const auto& d : ds) {
    const std::string n = Str(d.name);
    // Both lengths count bytes, not characters, and the name's includes its terminator: "WM/Year"
    // gives (7 + 1) * 2 = 16.
    body += LE16(uint32_t(n.size())) + n + LE16(d.type) + LE16(uint32_t(d.value.size())) + d.value;
  }
  return AsfObject(kExtended, body);
}

// gtest builds a new fixture for each test, so file names may repeat between tests. Loops that
// reuse one name must load the file before the next round replaces it.
class WmaTest : public testing::Test {
 protected:
  TempDir dir;
};

}  // namespace

TEST_F(WmaTest, WellFormedHeaderGivesItsValues) {
  const std::string f =
      AsfHeader({FileProps(128000), StreamProps(2, 44100, 16000), Content("Old Title", "Band", "Nice"),
                 Extended({{"WM/AlbumTitle", 0, Str("Record")}, {"WM/Track", 3, LE32(7)}, {"WM/TrackNumber", 0, Str("9")},
                           {"WM/Year", 0, Str("2004")}, {"WM/Genre", 0, Str("Jazz")}, {"WM/PartOfSet", 0, Str("1/2")},
                           {"WM/TITLE", 0, Str("New Title")}, {"wm/track", 0, Str("  5")}})}) +
      std::string(20000, 'd');
  TAudioInfo a;
  ASSERT_TRUE(a.LoadFromFile(dir.File("a.wma", f)));
  EXPECT_EQ(a.Format(), aifWMA);
  EXPECT_EQ(a.Title(), "New Title");  // the later object wins
  EXPECT_EQ(a.Artist(), "Band");
  EXPECT_EQ(a.Album(), "Record");  // names compare upper-cased
  EXPECT_EQ(a.Year(), "2004");
  EXPECT_EQ(a.Genre(), "Jazz");
  // The numeric 7 sets nothing, and of the texts the last one, "  5", stands without its leading
  // blanks.
  EXPECT_EQ(a.Track(), "5");
  EXPECT_EQ(a.DiscNumber(), "1/2");
  EXPECT_EQ(a.Comment(), "Nice");
  EXPECT_EQ(a.SampleRate(), 44100);
  EXPECT_EQ(a.BitRate(), 128);
  EXPECT_EQ(a.Channels(), aicStereo);
  // The length is worked out from the size of the whole file, header included; the 20000 filler
  // bytes alone make 20000 * 8 / 128000 = 1.25 s.
  EXPECT_DOUBLE_EQ(a.DurationExact(), f.size() * 8 / 128000.0);
}

TEST_F(WmaTest, PlausibilityAndSmallRules) {
  struct Case {
    const char* what;
    std::string bytes;
    bool read;
    TAudioInfoChannels channels;
  } cases[] = {
      {"22050 Hz mono", AsfHeader({FileProps(32000), StreamProps(1, 22050, 4000)}), true, aicMono},
      {"192 kHz", AsfHeader({FileProps(32000), StreamProps(2, 192000, 4000)}), false, aicUnknown},
      {"six channels", AsfHeader({FileProps(32000), StreamProps(6, 48000, 4000)}), false, aicUnknown},
      {"no stream", AsfHeader({FileProps(32000)}), false, aicUnknown},
      {"object size past the end", AsfHeader({FileProps(32000), StreamProps(1, 22050, 4000)}).substr(0, 200), false,
       aicUnknown},
  };
  // The last case cuts the file at 200 bytes, inside the stream properties: the header's 30 bytes
  // and the 108 of the file properties end at 138, and the next object would run to 232.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAudioInfo a;
    EXPECT_EQ(a.LoadFromFile(dir.File("Band - Song.wma", c.bytes)), c.read);
    EXPECT_EQ(a.Channels(), c.channels);
    // A refused file must leave no half-read format behind, yet still gets artist and title from
    // the name "Band - Song".
    if (!c.read) {
      EXPECT_EQ(a.Format(), aifUnknow);
      EXPECT_EQ(a.Artist(), "Band");
      EXPECT_EQ(a.Title(), "Song");
    }
  }
  // A title of 300 characters keeps 250 code units; a numeric track sets nothing.
  TWMATag t;
  // TWMATag is driven directly here, since its Track field is a number in which "nothing set"
  // shows as 0.
  TFileBytes f;
  ASSERT_EQ(f.Open(dir.File("long.wma", AsfHeader({FileProps(32000), StreamProps(1, 22050, 4000),
                                                  Extended({{"WM/Title", 0, Str(std::string(300, 'x'))},
                                                            {"WM/Track", 3, LE32(4)}})}))),
            TReadOnlyFile::TOpen::Ok);
  ASSERT_TRUE(t.ReadFromFile(f));
  EXPECT_EQ(t.Title, std::string(250, 'x'));
  EXPECT_EQ(t.Track, 0);
}

// Leading blanks, tabs and a sign are accepted, as is a terminator at the end, which the explicit
// length 2 keeps in the literal. Other text after the digits makes the whole value 0, as does a
// number too large for 32 bits.
TEST_F(WmaTest, TrackNumberText) {
  struct Case {
    std::u16string text;
    int32_t expected;
  } cases[] = {{u"5", 5},    {u" \t7", 7},       {u"+3", 3},  {u"-2", -2}, {std::u16string(u"4\0", 2), 4},
               {u"3/12", 0}, {u"", 0},           {u"x", 0},   {u"99999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(ASFTrackNumber(c.text), c.expected);
}

// Counts and sizes in the file must not steer the walk by themselves: an object of size 0 would
// never move it forward, and one of all ones would overflow the position. The 54 in two headers is
// the 30 header bytes plus the 24 of an object's GUID and size.
TEST_F(WmaTest, HostileObjectsEndTheWalk) {
  const std::string header = Guid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header GUID only", header},
      {"object count 0xFFFFFFFF, no objects", header + LE64(30) + LE32(0xFFFFFFFF) + "\x01\x02"},
      {"object size 0", header + LE64(54) + LE32(3) + "\x01\x02" + Guid(kFileProps) + LE64(0)},
      {"object size 0xFFFFFFFFFFFFFFFF", header + LE64(54) + LE32(1) + "\x01\x02" + Guid(kFileProps) + LE64(~0ull)},
      {"descriptor count 65535 with none", AsfHeader({AsfObject(kExtended, LE16(65535))})},
      {"string length past the object", AsfHeader({AsfObject(kContent, LE16(60000) + LE16(0) + LE16(0) + LE16(0) + LE16(0) + "ab")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWMATag t;
    TFileBytes f;
    ASSERT_EQ(f.Open(dir.File("h.wma", c.bytes)), TReadOnlyFile::TOpen::Ok);
    EXPECT_FALSE(t.ReadFromFile(f));
    // The files are far shorter than this bound, so passing it would mean that a false count or
    // size kept the reader going.
    EXPECT_LT(f.BytesRead(), 1000u);
  }
}

// The sample holds each of the four object kinds built above, so damage can strike any of their
// parsers.
TEST_F(WmaTest, EveryTruncationAndRandomDamageIsSurvived) {
  SurviveDamage(dir,
                AsfHeader({FileProps(128000), StreamProps(2, 44100, 16000), Content("T", "A", "D"),
                           Extended({{"WM/AlbumTitle", 0, Str("R")}, {"WM/Track", 3, LE32(7)}})}) +
                    std::string(300, 'd'),
                "wma", 200, 103);
}
