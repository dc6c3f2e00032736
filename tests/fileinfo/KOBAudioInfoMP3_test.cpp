/*
 * Builds MP3 files byte by byte, writes them to a temporary directory and checks what the tag
 * readers, the frame scan and the whole audio reader make of them. The fixture's helpers drive one
 * reader at a time and leave its result code in a shared field, while the table of well-formed
 * files goes through TAudioInfo and so also covers how the tags and the scan are combined. Most
 * expected numbers follow from frame lengths and byte counts, so a change to a built file means
 * working them out again. The later tests turn to damage, to sizes that point past the end and to
 * the limits on how much is read or kept.
 */
#include "fileinfo/audio/KOBAudioInfoMP3.h"

#include <random>

#include <gtest/gtest.h>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "foundation/platform/CodePages.h"
#include "tests/common/TempDir.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/AudioDamage.h"

using namespace fx;
using namespace std::string_view_literals;

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, no CRC: 417-byte frames.
std::string Cbr128(int count, unsigned b3 = 0x00) { return MpegFrames(count, 0xFB, 0x90, b3, 417); }

// Each helper writes its bytes under a name of its own, opens the file and runs one reader on it.
// The result code lands in `code`, which the next helper call overwrites, so check it before
// calling another. The open is checked with EXPECT because gtest's ASSERT macros cannot be used in
// a function that returns a value.
class Mp3Test : public testing::Test {
 protected:
  TID3v2Tag V2(const std::string& bytes) {
    TFileBytes f;
    EXPECT_EQ(f.Open(dir.File("t.mp3", bytes)), TReadOnlyFile::TOpen::Ok);
    TID3v2Tag t;
    code = t.ReadFromFile(f);
    return t;
  }
  TID3v1Tag V1(const std::string& bytes) {
    TFileBytes f;
    EXPECT_EQ(f.Open(dir.File("t1.mp3", bytes)), TReadOnlyFile::TOpen::Ok);
    TID3v1Tag t;
    code = t.ReadFromFile(f);
    return t;
  }
  // Besides the code, this keeps the number of bytes the file object has read, which is how the
  // window test measures the cost of a search.
  TMpegInfo Scan(const std::string& bytes, uint64_t start = 0) {
    TFileBytes f;
    EXPECT_EQ(f.Open(dir.File("s.mp3", bytes)), TReadOnlyFile::TOpen::Ok);
    TMpegInfo m;
    code = m.ReadFromFile(f, start);
    bytesRead = f.BytesRead();
    return m;
  }
  TempDir dir;
  // No test expects -1, so a check made before a helper has run fails instead of passing by
  // chance.
  int32_t code = -1;
  uint64_t bytesRead = 0;
};

}  // namespace

TEST_F(Mp3Test, WellFormedFilesGiveTheirValues) {
  // Encoding byte 1, the little-endian mark, the text and a two-byte terminator. The expected
  // title has no trace of the mark or the terminator.
  const std::string utf16Title = "\x01\xFF\xFE" + UTF16LE("Ti\xE9tle") + std::string(2, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    std::string artist, title, album, year, genre, track, disc, comment;
    int32_t bitRate, sampleRate;
    TAudioInfoChannels channels;
    double duration;
  };
  // Differs from the ID3v2 tag below in title, artist, album, year, track and comment, so the case
  // that carries both shows that the ID3v2 values win.
  const std::string v1 = ID3v1("V1 Title", "V1 Artist", "V1 Album", "1999", "V1 comment", 7, 17);
  // Mixes big-endian UTF-16, little-endian UTF-16 and one-byte text in a single tag, as the
  // encoding byte belongs to the frame and not to the tag. The sv literals keep the leading NUL,
  // which a plain char pointer would end at.
  const std::string v23 = ID3v2Tag(3, {ID3v2Frame(3, "TPE1", "\x01\xFE\xFF" + UTF16BE("Band")),
                                       ID3v2Frame(3, "TIT2", utf16Title), ID3v2Frame(3, "TALB", "\x00" "Album"sv),
                                       ID3v2Frame(3, "TYER", "\x00" "2001"sv), ID3v2Frame(3, "TCON", "\x00(17)"sv),
                                       ID3v2Frame(3, "TRCK", "\x00" "3/12"sv), ID3v2Frame(3, "TPOS", "\x00" "1/2"sv),
                                       ID3v2Frame(3, "COMM", std::string("\x00" "eng\x00" "Nice", 9))},
                                   100);
  // Encoding 3 is UTF-8 and encoding 2 is big-endian UTF-16 without a mark. The date is expected
  // back whole, month included.
  const std::string v24 = ID3v2Tag(4, {ID3v2Frame(4, "TPE1", "\x03" "B\xC3\xA4nd"), ID3v2Frame(4, "TDRC", "\x03" "2010-05"),
                                       ID3v2Frame(4, "TIT2", "\x02" + UTF16BE("Song"))});
  // Version 2 tags have three-letter frame ids, so TP1, TT2 and TRK must reach the same values as
  // TPE1, TIT2 and TRCK.
  const std::string v22 = ID3v2Tag(2, {ID3v2Frame(2, "TP1", "\x00" "Old"sv), ID3v2Frame(2, "TT2", "\x00" "Tune"sv),
                                       ID3v2Frame(2, "TRK", "\x00" "9"sv)});
  // MPEG-2 Layer III 22050 Hz 64 kbit/s (208-byte frames) with a Xing tag
  // counting 1000 frames, 200000 bytes after the first frame.
  std::string xingFrame = MpegFrames(1, 0xF3, 0x80, 0x00, 208);
  // Offset 21 is the 4 header bytes plus the 17 bytes of side information in an MPEG-2 stereo
  // frame. Flag 1 says that only the frame count follows.
  xingFrame.replace(21, 12, "Xing" + BE32(1) + BE32(1000));
  // 961 x 208 + 112 = 200000 bytes. The tag's 1000 frames of 576 samples last 26.12 s at 22050 Hz,
  // and 1600000 bits over that time give 61.25, shown as 61 kbit/s. The file really holds 962
  // frames, which would give about 64, so the expected rate proves that the tag's count is used.
  // The duration is then worked out from the rounded 61.
  const std::string xing = xingFrame + MpegFrames(961, 0xF3, 0x80, 0x00, 208) + std::string(112, '\0');
  const std::string cbr = Cbr128(20);
  // The durations count an ID3v1 tag at the end but no ID3v2 tag at the front: 20 frames of 417
  // bytes are 8340 bytes, or 0.52125 s at 128 kbit/s, and the ID3v1 cases add 128 bytes to that. A
  // missing track reads as "0", while other missing texts stay empty.
  Case cases[] = {
      {"plain CBR, no tags (no name fallback for MPEG)", cbr, "", "", "", "", "", "0", "", "", 128, 44100, aicStereo,
       cbr.size() * 8 / 128000.0},
      {"ID3v1.1", cbr + v1, "V1 Artist", "V1 Title", "V1 Album", "1999", "Rock", "7", "", "V1 comment", 128, 44100,
       aicStereo, (cbr.size() + 128) * 8 / 128000.0},
      {"ID3v2.3 with UTF-16 and ID3v1", v23 + cbr + v1, "Band", "Ti\xC3\xA9tle", "Album", "2001", "Rock", "3/12", "1/2",
       "Nice", 128, 44100, aicStereo, (cbr.size() + 128) * 8 / 128000.0},
      {"ID3v2.4 UTF-8, TDRC is the year", v24 + Cbr128(20, 0xC0), "B\xC3\xA4nd", "Song", "", "2010-05", "", "0", "", "",
       128, 44100, aicMono, cbr.size() * 8 / 128000.0},
      // Taggers that add a tag in front of the audio keep the old one: a
      // second tag with a picture larger than the frame search's window.
      {"a second ID3v2 tag right after the first", v23 + ID3v2Tag(3, {ID3v2Frame(3, "APIC", std::string(1500000, 'p'))}) +
           cbr + v1,
       "Band", "Ti\xC3\xA9tle", "Album", "2001", "Rock", "3/12", "1/2", "Nice", 128, 44100, aicStereo,
       (cbr.size() + 128) * 8 / 128000.0},
      {"ID3v2.2", v22 + cbr, "Old", "Tune", "", "", "", "9", "", "", 128, 44100, aicStereo, cbr.size() * 8 / 128000.0},
      {"Xing VBR MPEG-2", xing, "", "", "", "", "", "0", "", "", 61, 22050, aicStereo, 200000 * 8 / 61000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAudioInfo a;
    ASSERT_TRUE(a.LoadFromFile(dir.File("plain.mp3", c.bytes)));
    EXPECT_EQ(a.Format(), aifMP3);
    EXPECT_EQ(a.Artist(), c.artist);
    EXPECT_EQ(a.Title(), c.title);
    EXPECT_EQ(a.Album(), c.album);
    EXPECT_EQ(a.Year(), c.year);
    EXPECT_EQ(a.Genre(), c.genre);
    EXPECT_EQ(a.Track(), c.track);
    EXPECT_EQ(a.DiscNumber(), c.disc);
    EXPECT_EQ(a.Comment(), c.comment);
    EXPECT_EQ(a.BitRate(), c.bitRate);
    EXPECT_EQ(a.SampleRate(), c.sampleRate);
    EXPECT_EQ(a.Channels(), c.channels);
    EXPECT_DOUBLE_EQ(a.DurationExact(), c.duration);
  }
}

TEST_F(Mp3Test, FrameHeadersDecodeByTheTables) {
  struct Case {
    const char* what;
    // b1 holds the last three sync bits, then version, layer and the no-CRC bit; b2 holds the two
    // rate indexes and padding; the top two bits of b3 are the channel mode, where 0xC0 is mono.
    unsigned b1, b2, b3;
    bool valid;
    int version, layer, bitRate, sampleRate, length;
  } cases[] = {
      {"MPEG-1 L3 128k 44100", 0xFB, 0x90, 0x00, true, 1, 3, 128, 44100, 417},
      {"with padding", 0xFB, 0x92, 0x00, true, 1, 3, 128, 44100, 418},
      {"MPEG-2 L2 64k 22050", 0xF5, 0x80, 0x00, true, 2, 2, 64, 22050, 417},
      {"MPEG-2.5 L3 8000", 0xE3, 0x88, 0x00, true, 3, 3, 64, 8000, 576},
      {"MPEG-1 L1 384k 48000", 0xFF, 0xC4, 0x00, true, 1, 1, 384, 48000, 384},
      {"reserved version", 0xEB, 0x90, 0x00, false, 0, 0, 0, 0, 0},
      {"reserved layer", 0xF9, 0x90, 0x00, false, 0, 0, 0, 0, 0},
      {"bit-rate index 15", 0xFB, 0xF0, 0x00, false, 0, 0, 0, 0, 0},
      {"sample-rate index 3", 0xFB, 0x9C, 0x00, false, 0, 0, 0, 0, 0},
      {"free format without padding", 0xFB, 0x00, 0x00, false, 0, 0, 0, 0, 0},
      {"layer II 32k needs mono", 0xFD, 0x10, 0x00, false, 0, 0, 0, 0, 0},
      {"layer II 32k mono", 0xFD, 0x10, 0xC0, true, 1, 2, 32, 44100, 104},
      {"layer II 384k not mono", 0xFD, 0xE0, 0xC0, false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const unsigned char b[4] = {0xFF, static_cast<unsigned char>(c.b1), static_cast<unsigned char>(c.b2),
                                static_cast<unsigned char>(c.b3)};
    const TMpegFrameHeader h = DecodeMpegHeader(b);
    EXPECT_EQ(h.Valid, c.valid);
    // The other fields of a rejected header are not checked, so the zeros in those rows are only
    // fillers.
    if (!c.valid) continue;
    EXPECT_EQ(h.Version, c.version);
    EXPECT_EQ(h.Layer, c.layer);
    EXPECT_EQ(h.BitRate, c.bitRate);
    EXPECT_EQ(h.SampleRate, c.sampleRate);
    EXPECT_EQ(h.FrameLength, c.length);
  }
}

// A sync pattern can turn up in any data, so a header counts only when the lengths lead on to a
// second frame and then to another sync.
TEST_F(Mp3Test, ScanNeedsAChainOfTwoFramesAndASync) {
  // A lone header in junk is passed over; the chain after it is found.
  const std::string junk = std::string("\xFF\xFB\x90\x00", 4) + std::string(600, '\x11');
  // The lone header promises its next frame at byte 417, but the 0x11 filler runs up to byte 604.
  // The search must go on and report 604.
  TMpegInfo m = Scan(junk + Cbr128(3));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.FirstFramePosition, static_cast<int64_t>(junk.size()));
  EXPECT_EQ(m.FrameCount, 3);
  // Two frames and no third sync: nothing.
  m = Scan(Cbr128(2));
  // The second frame ends exactly at the end of the file, so there is no room for a third sync,
  // and 12 is the scan's code for finding no frames.
  EXPECT_EQ(code, 12);
  EXPECT_FALSE(m.Found);
  EXPECT_EQ(m.FirstFramePosition, -1);
}

TEST_F(Mp3Test, InfoTagIsNoXingTagSoConstantRateFilesShowTheirHeaderRate) {
  // Encoders put an "Info" tag (the Xing layout under another name) into
  // the first frame of every constant-rate file; read as Xing it gave 127 for
  // 128 kbit/s and 319 for 320 kbit/s, and durations off the frame headers.
  // The tag's frame holds no sound: the values come from the frames after it.
  struct Case {
    const char* what;
    unsigned b1, b2, b3;
    // `side` is where the tag starts, after the 4 header bytes and the side information: 4 + 32
    // for MPEG-1 stereo, 4 + 9 for MPEG-2 mono. With another version or channel mode in a new row
    // this offset changes too.
    size_t length, side;
    int frames;
    uint16_t bitRate;
  } cases[] = {
      {"MPEG-1 Layer III 128 kbit/s 44100 Hz stereo", 0xFB, 0x90, 0x00, 417, 36, 384, 128},
      {"MPEG-1 Layer III 320 kbit/s 44100 Hz stereo", 0xFB, 0xE0, 0x00, 1044, 36, 384, 320},
      {"MPEG-2 Layer III 32 kbit/s 22050 Hz mono", 0xF3, 0x40, 0xC0, 104, 13, 100, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string f = MpegFrames(c.frames, c.b1, c.b2, c.b3, c.length);
    // Overwrites bytes inside the first frame without changing its length, so the frame chain
    // stays whole.
    f.replace(c.side, 12, "Info" + BE32(1) + BE32(static_cast<uint32_t>(c.frames)));
    const TMpegInfo m = Scan(f);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(m.FirstFramePosition, static_cast<int64_t>(c.length));
    EXPECT_FALSE(m.VBR);
    EXPECT_EQ(m.BitRate, c.bitRate);
    // The tag's frame is left out of count and duration alike. In the first row 383 frames of 417
    // bytes are 159711 bytes, which last 9.98 s at 128 kbit/s.
    EXPECT_EQ(m.FrameCount, c.frames - 1);
    EXPECT_DOUBLE_EQ(m.Duration, static_cast<double>(f.size() - c.length) * 8 / (c.bitRate * 1000.0));
  }
  // A tag frame written at a higher rate than the frames after it (as
  // encoders do when the tag does not fit a frame of the stream's rate) does
  // not set the rate: the stream's own frames do.
  std::string first = MpegFrames(1, 0xF3, 0x80, 0xC0, 208);
  // The tag sits in a 208-byte frame, which is 64 kbit/s, ahead of 104-byte frames at 32 kbit/s.
  // Taking the rate from the first header would double it and halve the duration.
  first.replace(13, 12, "Info" + BE32(1) + BE32(101));
  const TMpegInfo m = Scan(first + MpegFrames(100, 0xF3, 0x40, 0xC0, 104));
  ASSERT_EQ(code, 0);
  EXPECT_FALSE(m.VBR);
  EXPECT_EQ(m.BitRate, 32);
  EXPECT_EQ(m.FrameCount, 100);
  EXPECT_EQ(m.FirstFramePosition, 208);
  // 100 frames of 104 bytes are 10400 bytes, or 2.6 s.
  EXPECT_DOUBLE_EQ(m.Duration, 10400 * 8 / 32000.0);
}

// With flags 0 the tag carries no frame count, so no average rate can be worked out from it. Its
// frame is passed over, and the file counts as constant rate from byte 417 on.
TEST_F(Mp3Test, XingWithoutFrameCountIsSkippedForTheNextFrame) {
  std::string first = Cbr128(1);
  first.replace(36, 8, "Xing" + BE32(0));
  const TMpegInfo m = Scan(first + Cbr128(5));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.FirstFramePosition, 417);
  EXPECT_FALSE(m.VBR);
  EXPECT_EQ(m.BitRate, 128);
}

TEST_F(Mp3Test, FrameSearchLooksOnlyThroughABoundedWindow) {
  // The ten extra zero bytes put the first frame just outside the window.
  const std::string far = std::string(TMpegInfo::kMaxSyncSearch + 10, '\0') + Cbr128(3);
  const TMpegInfo m = Scan(far);
  EXPECT_EQ(code, 12);
  EXPECT_FALSE(m.Found);
  // The slack of 16384 bytes leaves room for reads that run past the end of the window; the frames
  // behind it must still stay unfound.
  EXPECT_LE(bytesRead, TMpegInfo::kMaxSyncSearch + 16384);
  // A frame at the start costs one small read.
  Scan(Cbr128(200));
  // The file has 200 x 417 = 83400 bytes, so this bound fails if the scan ever walks through all
  // frames.
  EXPECT_LE(bytesRead, 4096u);
  // Tags that follow one another are stepped over up to a cap.
  std::string tags;
  // Five tags more than the cap, with versions 3 and 4 taking turns. An empty tag is just its
  // 10-byte header, hence the expected stop at ten times the cap.
  for (uint32_t i = 0; i < kMaxID3v2Tags + 5; ++i) tags += ID3v2Tag(i % 2 ? 3 : 4, {});
  TFileBytes f;
  ASSERT_EQ(f.Open(dir.File("tags.mp3", tags + Cbr128(3))), TReadOnlyFile::TOpen::Ok);
  EXPECT_EQ(SkipID3v2Tags(f, 0), kMaxID3v2Tags * 10u);
  // Audio starts at this position, so there is nothing to step over and the position comes back
  // unchanged.
  EXPECT_EQ(SkipID3v2Tags(f, tags.size()), tags.size());
  // A version 4 footer belongs to its tag.
  const std::string footed = ID3v2Tag(4, {}, 0, 0x10) + "3DI\x04" + std::string(6, '\0') + ID3v2Tag(3, {});
  ASSERT_EQ(f.Open(dir.File("footer.mp3", footed + Cbr128(3))), TReadOnlyFile::TOpen::Ok);
  EXPECT_EQ(SkipID3v2Tags(f, 0), footed.size());
}

// Version 1.1 is told apart by the end of the comment field, where a zero byte and the track
// number take the last two of its 30 bytes. A comment that fills all 30 therefore means the older
// version, and the track reads as "0".
TEST_F(Mp3Test, ID3v1VersionsAndGenres) {
  TID3v1Tag t = V1(ID3v1("T", "A", "B", "99", std::string(30, 'c'), 0, 12));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(t.Version11);
  EXPECT_EQ(t.Comment, std::string(30, 'c'));
  EXPECT_EQ(t.GetTrack(), "0");
  // Genre 12 has an entry in the common list but gives no name here; 255 below has no entry at
  // all.
  EXPECT_EQ(t.GetGenreName(), "");
  EXPECT_EQ(t.Year, "99");
  t = V1(ID3v1("T", "A", "B", "1999", "c", 5, 255));
  EXPECT_TRUE(t.Version11);
  EXPECT_EQ(t.GetTrack(), "5");
  EXPECT_EQ(t.GetGenreName(), "");
  EXPECT_EQ(ID3v1GenreName(17), "Rock");
  EXPECT_EQ(ID3v1GenreName(125), "Dance Hall");
  EXPECT_EQ(ID3v1GenreName(126), "");
  V1(std::string(127, 'x'));
  // A file shorter than the 128-byte tag gives 6, while 300 bytes without the tag's mark give 9.
  EXPECT_EQ(code, 6);
  V1(std::string(300, 'x'));
  EXPECT_EQ(code, 9);
}

TEST_F(Mp3Test, ID3v1TextsUseTheAnsiTable) {
  // The code page is shared by everything that runs after this line. In 1251 the three bytes are
  // Cyrillic letters; in 1252 they would be accented Latin ones.
  SetAnsiCodePage(1251);
  const TID3v1Tag t = V1(ID3v1("\xCF\xF0\xE8", "", "", "", "", 0, 0));
  // Put back before the check, so it happens whether or not the check holds. The text encoding
  // test relies on 1252 when it expects byte 0x80 to become the euro sign.
  SetAnsiCodePage(1252);
  EXPECT_EQ(t.Title.substr(0, 6), "\xD0\x9F\xD1\x80\xD0\xB8");  // "При"
}

// The first byte picks the encoding, and an unknown one gives an empty text. Broken UTF-8 is
// replaced and not dropped, one U+FFFD for each bad byte, so the overlong pair C0 AF yields two.
// Strings with a NUL inside pass their length because the constructor would otherwise stop at it.
TEST_F(Mp3Test, TextEncodings) {
  struct Case {
    const char* what;
    std::string data, expected;
  } cases[] = {
      {"UTF-16 LE mark", std::string("\x01\xFF\xFE\x41\x00", 5), "A"},
      {"UTF-16 BE mark", std::string("\x01\xFE\xFF\x00\x41", 5), "A"},
      {"UTF-16 too short", std::string("\x01\xFF\xFE", 3), ""},
      {"UTF-16BE", std::string("\x02\x00\x41\x00\x42", 5), "AB"},
      {"UTF-8", "\x03\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"UTF-8 cut inside a sequence", "\x03" "Ab\xC3", "Ab\xEF\xBF\xBD"},
      {"UTF-8 with stray and overlong bytes", "\x03\xFFx\xC0\xAF", "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"Latin-1", std::string("\x00\xE9t\xE9", 4), "\xC3\xA9t\xC3\xA9"},
      {"ANSI when 127-159 occur", std::string("\x00\x80", 2), "\xE2\x82\xAC"},
      {"unknown encoding", "\x07" "abc", ""},
      {"trimmed of NULs", std::string("\x00 x\x00\x00", 5), "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ID3v2DecodeText(c.data), c.expected);
  }
}

// Repeated frames follow different rules: the last title wins, but for comments it is the first
// one with an empty description, so "no" with its description "desc" is passed over and "later"
// comes too late.
TEST_F(Mp3Test, FrameRulesLastTitleFirstEmptyCommentGenreNumbers) {
  TID3v2Tag t = V2(ID3v2Tag(3, {ID3v2Frame(3, "TIT2", "\x00" "One"sv), ID3v2Frame(3, "TIT2", "\x00" "Two"sv),
                                ID3v2Frame(3, "COMM", std::string("\x00" "engdesc\x00" "no", 11)),
                                ID3v2Frame(3, "COMM", std::string("\x00" "eng\x00" "yes", 8)),
                                ID3v2Frame(3, "COMM", std::string("\x00" "eng\x00" "later", 10)),
                                ID3v2Frame(3, "TDRC", "\x00" "2020"sv)}));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(t.Title(), "Two");
  EXPECT_EQ(t.Comment(), "yes");
  EXPECT_EQ(t.Year(), "");  // TDRC is not the version 3 year
  // In UTF-16 an empty description is still four bytes, a mark and a two-byte terminator, and the
  // text after it has a mark of its own.
  const std::string utf16Comm = std::string("\x01" "eng\xFF\xFE\x00\x00\xFF\xFE", 10) + UTF16LE("hi");
  t = V2(ID3v2Tag(3, {ID3v2Frame(3, "COMM", utf16Comm)}));
  EXPECT_EQ(t.Comment(), "hi");
  // The number is reduced to one byte before the lookup: 300 - 256 = 44, which is "Space". A
  // number outside the table, such as 255, leaves the text as it stands, whereas 12 gives an empty
  // genre. The opening bracket may be missing, and text without a number is kept.
  struct G {
    std::string text, expected;
  } genres[] = {{"(17)", "Rock"}, {"(12)", ""}, {"(17)Rock", "Rock"}, {"(300)", "Space"},
                {"Jazz", "Jazz"}, {"(Word)", "(Word)"}, {"(255)", "(255)"}, {"17)", "Rock"}};
  for (const auto& g : genres) {
    SCOPED_TRACE(g.text);
    t = V2(ID3v2Tag(4, {ID3v2Frame(4, "TCON", "\x03" + g.text)}));
    EXPECT_EQ(t.Genre(), g.expected);
  }
}

TEST_F(Mp3Test, InvalidFrameIDStartsThePadding) {
  // Lower-case letters and a NUL are not allowed in a frame id. Reading stops there for good, so
  // the valid title behind the bad frame must not be found.
  for (std::string id : {std::string("tit2"), std::string("TI\0T", 4)}) {
    SCOPED_TRACE(id);
    const TID3v2Tag t = V2(ID3v2Tag(3, {ID3v2Frame(3, "TALB", "\x00" "A"sv), ID3v2Frame(3, id, "\x00" "B"sv),
                                        ID3v2Frame(3, "TIT2", "\x00" "C"sv)}));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(t.Frames.size(), 1u);
    // Size counts the 10-byte tag header. The album frame takes 12 bytes, 10 of header and 2 of
    // data, and the rest of the tag is treated as padding.
    EXPECT_EQ(t.PaddingSize, t.Size - 10 - 12);
    EXPECT_EQ(t.Title(), "");
  }
}

TEST_F(Mp3Test, ExtendedHeaderIsSkippedBySize) {
  // Version 3: size 6 leaves out its own four bytes (10 bytes in all).
  std::string v3 = ID3v2Tag(3, {ID3v2Frame(3, "TIT2", "\x00" "X"sv)}, 0, 0x40);
  v3.insert(10, BE32(6) + std::string(6, '\0'));
  // The inserted bytes made the tag longer, so its size field at offset 6 is written again. That
  // field is synchsafe, with seven bits to a byte, and leaves out the 10-byte tag header.
  v3.replace(6, 4, Synchsafe(uint32_t(v3.size() - 10)));
  EXPECT_EQ(V2(v3).Title(), "X");
  // Version 4: the synchsafe size counts the whole extended header.
  std::string v4 = ID3v2Tag(4, {ID3v2Frame(4, "TIT2", "\x03" "Y")}, 0, 0x40);
  v4.insert(10, Synchsafe(6) + std::string("\x01\x00", 2));
  v4.replace(6, 4, Synchsafe(uint32_t(v4.size() - 10)));
  EXPECT_EQ(V2(v4).Title(), "Y");
  // A size smaller than the bytes it must hold is damage, not a step back.
  std::string bad = ID3v2Tag(4, {ID3v2Frame(4, "TIT2", "\x03" "Y")}, 0, 0x40);
  bad.insert(10, Synchsafe(2) + std::string("\x01\x00", 2));
  V2(bad);
  // A size of 2 does not even cover the four bytes of the size field itself.
  EXPECT_EQ(code, 11);
}

// A picture frame keeps its id and size but no data. Its size must still be used to step over it,
// or the title behind it would be lost.
TEST_F(Mp3Test, PictureAndHugeFramesAreListedNotLoaded) {
  const std::string pic(300000, 'p');
  const TID3v2Tag t = V2(ID3v2Tag(3, {ID3v2Frame(3, "APIC", pic), ID3v2Frame(3, "TIT2", "\x00" "T"sv)}));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(t.Frames.size(), 2u);
  EXPECT_EQ(t.Frames[0].Size, 300000u);
  EXPECT_FALSE(t.Frames[0].DataLoaded);
  EXPECT_TRUE(t.Frames[0].Data.empty());
  EXPECT_EQ(t.Title(), "T");
}

TEST_F(Mp3Test, DeclaredSizesPastTheEndAreTruncationNotReads) {
  struct Case {
    const char* what;
    std::string bytes;
    // 9 means no tag, 6 that the file ends too early and 10 an unsupported version. A tag size
    // past the end is not an error in itself, but a frame size past the end is.
    int32_t code;
  } cases[] = {
      {"empty", "", 9},
      {"header only", "ID3\x03", 6},
      {"tag size 0", std::string("ID3\x03\x00\x00", 6) + Synchsafe(0), 0},
      {"tag size at most", std::string("ID3\x03\x00\x00", 6) + Synchsafe(0x0FFFFFFF) + ID3v2Frame(3, "TIT2", "\x00x"), 0},
      {"frame size 0xFFFFFFFF", std::string("ID3\x03\x00\x00", 6) + Synchsafe(100) + "TIT2" + BE32(0xFFFFFFFF) + "xx", 6},
      {"frame size 0", std::string("ID3\x03\x00\x00", 6) + Synchsafe(30) + "TIT2" + BE32(0) + "\0\0" + std::string(20, '\0'), 0},
      {"version 5", std::string("ID3\x05\x00\x00", 6) + Synchsafe(0), 10},
      {"not a tag", "ID4....", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    V2(c.bytes);
    EXPECT_EQ(code, c.code);
  }
}

// A failed load still sets the title from the file name, unlike a good MPEG file without tags,
// whose title stays empty.
TEST_F(Mp3Test, EveryTruncationAndRandomDamageIsSurvived) {
  const std::string whole =
      ID3v2Tag(3, {ID3v2Frame(3, "TIT2", "\x01\xFF\xFE" + UTF16LE("Title")), ID3v2Frame(3, "COMM", std::string("\x00" "eng\x00" "c", 6))}) +
      Cbr128(4) + ID3v1("a", "b", "c", "d", "e", 1, 2);
  SurviveDamage(dir, whole, "mp3", 200, 31);
  std::mt19937 rng(31);
  std::string random(20000, '\0');
  // Setting the top three bits makes every 0xFF followed by another byte look like the 11-bit
  // frame sync, so the search meets many false starts. The fixed seed gives the same bytes on each
  // run.
  for (char& c : random) c = static_cast<char>(rng() | 0xE0);  // many sync-like bytes
  TAudioInfo a;
  EXPECT_FALSE(a.LoadFromFile(dir.File("My Song.mp3", random)));
  EXPECT_EQ(a.Title(), "My Song");
}

TEST_F(Mp3Test, LoadedFrameDataHasACapPerTag) {
  std::vector<std::string> frames;
  // Each of these frames stays below the limit for a single frame, so only the total for the whole
  // tag can keep one from being loaded.
  for (int i = 0; i < 6; ++i) frames.push_back(ID3v2Frame(3, "TALB", "\x00" + std::string(TID3v2Tag::kMaxFrameDataSize - 1, 'a')));
  frames.push_back(ID3v2Frame(3, "TIT2", "\x00" "late"sv));
  const TID3v2Tag t = V2(ID3v2Tag(3, frames));
  EXPECT_EQ(code, 0);
  // A frame refused for the total is still listed, just without its data.
  ASSERT_EQ(t.Frames.size(), 7u);
  uint64_t loaded = 0;
  for (const auto& f : t.Frames) loaded += f.Data.size();
  EXPECT_LE(loaded, TID3v2Tag::kMaxLoadedData + 1024);
  EXPECT_FALSE(t.Frames[5].DataLoaded);
  EXPECT_TRUE(t.Frames[6].DataLoaded);  // small frames still fit
  EXPECT_EQ(t.Title(), "late");
}
