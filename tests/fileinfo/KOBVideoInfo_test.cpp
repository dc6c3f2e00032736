// The video reader on files made by ffmpeg (tests/fileinfo/data, README.txt
// there says how each was made), on hand-built containers for the rules those
// files do not show, and on hostile and damaged input.
#include "fileinfo/video/KOBVideoInfo.h"

#include <sys/stat.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"
#include "tests/common/ThreadTime.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/MediaDamage.h"

using namespace fx;

namespace {

// Starts from __FILE__, the path given to the compiler, so the source tree must still be in place
// when the tests run; with an absolute path the working directory does not matter.
std::string Data(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}

std::string BE64(uint64_t v) { return BE32(uint32_t(v >> 32)) + BE32(uint32_t(v)); }
// Takes the bit pattern, not the value, so NaN and the infinities pass through unchanged. FLV
// numbers and the Matroska duration are both stored this way, high byte first.
std::string BEDouble(double d) { return BE64(std::bit_cast<uint64_t>(d)); }

// The avih data starts at byte 32: microseconds per frame at 32, frame count at 48, width at 64,
// height at 68. The RIFF and LIST sizes are fixed numbers that do not follow the real length of
// 112 bytes. The duration is usPerFrame * frames, so 40000 * 1500 makes 60 s.
std::string Avi(int32_t usPerFrame, uint32_t frames, int32_t w, int32_t h) {
  std::string a = "RIFF" + LE32(1000) + "AVI " + "LIST" + LE32(200) + "hdrlavih" + LE32(56);
  a += LE32(usPerFrame) + std::string(12, '\0') + LE32(frames) + std::string(12, '\0') + LE32(w) + LE32(h);
  return a + std::string(40, '\0');
}

// An FLV file whose first tag holds the script data `body`.
std::string Flv(int flags, const std::string& body) {
  // A header of 9 bytes and a previous-tag size of 4 come first, then a tag header of 11: type
  // 0x12 for script data, a 24-bit size, and seven zero bytes for time stamp and stream id. The
  // body thus starts at byte 24.
  return "FLV\x01" + std::string(1, char(flags)) + BE32(9) + BE32(0) + "\x12" + BE24(uint32_t(body.size())) +
         std::string(7, '\0') + body + std::string(64, '\0');
}
// The '\0' is the type byte of a number. It is added as a char, since a literal "\0" would append
// nothing.
std::string AmfNumber(const std::string& name, double v) { return BE16(uint32_t(name.size())) + name + '\0' + BEDouble(v); }
// Type 2 is a string and type 8 an array with a count. The count stays 4 even when a single entry
// is passed; the empty name followed by 9 closes the list.
std::string OnMetaData(const std::string& entries) {
  return "\x02" + BE16(10) + "onMetaData" + "\x08" + BE32(4) + entries + std::string("\0\0\x09", 3);
}

// An EBML element with an eight-byte size field.
std::string El(const std::string& id, const std::string& payload) {
  // The leading 0x01 marks a size field of eight bytes and leaves seven for the value, hence the
  // top byte of BE64 is dropped. With a one-byte id and four bytes of payload an element takes 13
  // bytes.
  return id + "\x01" + BE64(payload.size()).substr(1) + payload;
}
const std::string kEbml = "\x1A\x45\xDF\xA3", kSegment = "\x18\x53\x80\x67", kSeekHead = "\x11\x4D\x9B\x74",
                  kInfo = "\x15\x49\xA9\x66", kTracks = "\x16\x54\xAE\x6B", kCluster = "\x1F\x43\xB6\x75";
// Keeps the low four bytes, so v must fit in 32 bits; a larger value would be cut without notice.
std::string UInt(const std::string& id, uint64_t v) { return El(id, BE64(v).substr(4)); }
// The scale is nanoseconds per tick and the duration a float in ticks: 1000000 * 60000 gives 60 s,
// and so does 100000 * 600000. The float comes in as bytes so that the four-byte and the
// eight-byte form can both be tested.
std::string Info(uint64_t scale, const std::string& duration) {
  return El(kInfo, UInt("\x2A\xD7\xB1", scale) + El("\x44\x89", duration));
}
std::string VideoEntry(uint32_t w, uint32_t h) {
  return El("\xAE", UInt("\xD7", 1) + El("\xE0", UInt("\xB0", w) + UInt("\xBA", h)));
}
std::string AudioEntry() { return El("\xAE", UInt("\xD7", 2) + El("\xE1", UInt("\xB5", 48000))); }
std::string Mkv(const std::string& children, bool unknownSegmentSize = false) {
  const std::string head = El(kEbml, UInt("\x42\x86", 1));
  // A size field with all its value bits set means unknown size: the segment runs on to the end of
  // the file.
  if (unknownSegmentSize) return head + kSegment + "\x01" + std::string(7, '\xFF') + children;
  return head + El(kSegment, children);
}
std::string Cluster(int blocks) {
  std::string c = UInt("\xE7", 0);
  // A block is track 1, a 16-bit time of 0, the key frame flag and one byte of data. The explicit
  // length keeps the zero bytes, at which a plain literal would end.
  for (int b = 0; b < blocks; ++b) c += El("\xA3", std::string("\x81\0\0\x80x", 5));
  return El(kCluster, c);
}

// The size field counts its own eight header bytes, so an empty box has size 8.
std::string Box(const std::string& name, const std::string& payload) {
  return BE32(uint32_t(8 + payload.size())) + name + payload;
}
// Row by row, the first two columns in 16.16 fixed point and the third in 2.30, so 0x10000 and
// 0x40000000 both stand for 1.
const std::string kIdentity = BE32(0x10000) + BE32(0) + BE32(0) + BE32(0) + BE32(0x10000) + BE32(0) + BE32(0) +
                              BE32(0) + BE32(0x40000000);
// 0xFFFF0000 is -1 in 16.16: x goes to y and y to -x, a quarter turn.
const std::string kTurn90 = BE32(0) + BE32(0x10000) + BE32(0) + BE32(0xFFFF0000) + BE32(0) + BE32(0) + BE32(0) +
                            BE32(0) + BE32(0x40000000);
// Version 0 layout with 32-bit times. The length in seconds is duration / scale: 60000 at a scale
// of 1000 makes 60 s.
std::string Mvhd(uint32_t scale, uint32_t duration) {
  return Box("mvhd", std::string(4, '\0') + BE32(0) + BE32(0) + BE32(scale) + BE32(duration) + BE32(0x10000) +
                         BE16(0x100) + std::string(10, '\0') + kIdentity + std::string(24, '\0') + BE32(3));
}
// w and h are the whole parts of 16.16 numbers. The stsz gives a sample count but carries no table
// of sizes, so a large count costs no bytes. The count is what the frame rate is made from: 1500
// samples over 60 s are 25 a second.
std::string Trak(uint16_t w, uint16_t h, uint32_t samples, const std::string& matrix = kIdentity) {
  const std::string tkhd = Box("tkhd", std::string(4, '\0') + BE32(0) + BE32(0) + BE32(1) + BE32(0) + BE32(0) +
                                           std::string(8, '\0') + std::string(8, '\0') + matrix + BE16(w) + BE16(0) +
                                           BE16(h) + BE16(0));
  const std::string stsz = Box("stsz", std::string(4, '\0') + BE32(0) + BE32(samples));
  return Box("trak", tkhd + Box("mdia", Box("minf", Box("stbl", stsz))));
}
// The compatible brands stay the same whatever the major brand is. The mp41.mp4 case must fail
// although isom is listed here, so the major brand decides.
std::string Ftyp(const std::string& brand) { return Box("ftyp", brand + BE32(0x200) + "isommp41"); }

}  // namespace

TEST(VideoInfoTest, FilesMadeByFfmpegGiveTheirValues) {
  struct Case {
    const char* file;
    TVideoInfoFormat format;
    int32_t w, h;
    double duration, fps;
    int32_t bitrate;
    const char* ratio;
  } cases[] = {
      // Frame rate: stsz samples over the movie's duration.
      {"mp4-isom.mp4", vifMP4, 64, 48, 1.0, 10, 21, "4:3"},
      // Turned by 90 degrees: the sides are exchanged.
      {"mp4-rotated.mp4", vifMP4, 36, 64, 1.0, 10, 15, "9:16"},
      {"mov-qt.mov", vifMP4, 64, 48, 1.0, 10, 20, "4:3"},
      {"3gp-3gp4.3gp", vifMP4, 64, 48, 1.0, 10, 20, "4:3"},
      // No block count asked for: frame rate 0.
      {"mkv-seekhead.mkv", vifMKV, 64, 48, 1.0, 0, 19, "4:3"},
      {"mkv-noseekhead.mkv", vifMKV, 64, 48, 1.0, 0, 19, "4:3"},
      {"webm-vp8.webm", vifMKV, 64, 48, 1.0, 0, 27, "4:3"},
      {"avi-mpeg4.avi", vifAVI, 64, 48, 1.0, 10, 51, "4:3"},
      {"flv-flv1.flv", vifFLV, 64, 48, 1.0, 10, 7, "4:3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVideoInfo v;
    ASSERT_TRUE(v.LoadFromFile(Data(c.file)));
    EXPECT_EQ(v.Format(), c.format);
    EXPECT_EQ(v.Width(), c.w);
    EXPECT_EQ(v.Height(), c.h);
    EXPECT_NEAR(v.DurationExact(), c.duration, 0.001);
    EXPECT_EQ(v.Duration(), 1);
    EXPECT_NEAR(v.FramesPerSecond(), c.fps, 0.001);
    EXPECT_EQ(v.Bitrate(), c.bitrate);
    EXPECT_EQ(v.AspectRatioStr(), c.ratio);
    // The factor is the longer side over the shorter, so the turned 36x64 file expects 64 / 36 and
    // not a value below 1.
    EXPECT_NEAR(v.AspectRatioFactor(), 64.0 / (c.w == 36 ? 36 : 48), 1e-9);
    EXPECT_EQ(v.StreamKind(), c.format == vifFLV ? 3 : 0);
    // With 1024 bits to the kbit, the largest file, 51 kbit in one second, has about 6.5 KB. The
    // limit leaves room for about two passes over it, not for repeated scans.
    EXPECT_LE(v.BytesRead(), 16u * 1024);
  }
  // With the block count: ten frames in one second.
  TVideoInfo v;
  // Set before the load, which is when blocks are counted; without it the same file gives a frame
  // rate of 0 in the table above.
  v.ReadFramesPerSecondMKV = true;
  ASSERT_TRUE(v.LoadFromFile(Data("mkv-noseekhead.mkv")));
  EXPECT_NEAR(v.FramesPerSecond(), 10, 0.001);
}

TEST(VideoInfoTest, ContainerRulesOnBuiltFiles) {
  TempDir dir;
  const std::string ebmlHead = El(kEbml, UInt("\x42\x86", 1));
  const std::string info60 = Info(1000000, BEDouble(60000.0));
  const std::string tracks = El(kTracks, VideoEntry(1280, 720));
  // A recording cut off before its moov was written.
  const std::string noMoov = Ftyp("isom") + Box("free", "") + Box("mdat", std::string(1 << 20, '\0'));
  // The expected values follow from the builders. In blocks.mkv 700 + 800 blocks over 60 s are 25
  // a second, while webm.webm has blocks too but gives 0, as countBlocks is off. In isom.mp4 the
  // 2800 samples of the track without a size must not count. In two-video.mp4 the width comes from
  // one track, the height and the 20 samples from the other; 1280x1080 divided by 40 is 32:27. In
  // audio-first.mkv the video entry is not the first, so no size is expected.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    TVideoInfoFormat format;
    int32_t w, h;
    double duration, fps;
    // Whole seconds: 12.5 is expected as 12 and 0.4 as 0.
    int32_t durationInt;
    const char* ratio;
    bool countBlocks = false;
    uint64_t mostRead = 0;  // 0: not checked
  } cases[] = {
      {"40ms.avi", Avi(40000, 1500, 1920, 1080), true, vifAVI, 1920, 1080, 60, 25, 60, "16:9"},
      {"portrait.avi", Avi(40000, 25, 1080, 1920), true, vifAVI, 1080, 1920, 1, 25, 1, "9:16"},
      {"no-frame-time.avi", Avi(0, 1500, 320, 240), true, vifAVI, 320, 240, 0, 0, 0, "4:3"},
      // The MP4 reader fails, detection finds AVI.
      {"avi.mp4", Avi(40000, 1500, 320, 240), true, vifAVI, 320, 240, 60, 25, 60, "4:3"},
      {"meta.flv",
       Flv(5, OnMetaData(AmfNumber("duration", 12.5) + AmfNumber("width", 640) + AmfNumber("height", 360) +
                         AmfNumber("framerate", 29.97))),
       true, vifFLV, 640, 360, 12.5, 29.97, 12, "16:9"},
      // Not finite or beyond the integer: 0.
      {"nan.flv",
       Flv(5, OnMetaData(AmfNumber("duration", std::nan("")) + AmfNumber("width", 1e300) +
                         AmfNumber("height", -std::numeric_limits<double>::infinity()) +
                         AmfNumber("framerate", std::numeric_limits<double>::infinity()))),
       true, vifFLV, 0, 0, 0, 0, 0, ""},
      {"huge-duration.flv", Flv(1, OnMetaData(AmfNumber("duration", 1e12))), true, vifFLV, 0, 0, 0, 0, 0, ""},
      {"flags0.flv", Flv(0, OnMetaData(AmfNumber("duration", 12.5))), false, vifUnknown, 0, 0, 0, 0, 0, ""},
      {"webm.webm", Mkv(El(kSeekHead, "") + info60 + tracks + Cluster(3)), true, vifMKV, 1280, 720, 60, 0, 60,
       "16:9"},
      {"blocks.mkv", Mkv(info60 + tracks + Cluster(700) + Cluster(800)), true, vifMKV, 1280, 720, 60, 25, 60, "16:9",
       true},
      {"single.mkv", Mkv(Info(1000000, BE32(std::bit_cast<uint32_t>(60000.0f))) + tracks), true, vifMKV, 1280, 720,
       60, 0, 60, "16:9"},
      {"scale.mkv", Mkv(Info(100000, BEDouble(600000.0)) + tracks), true, vifMKV, 1280, 720, 60, 0, 60, "16:9"},
      {"audio-first.mkv", Mkv(info60 + El(kTracks, AudioEntry() + VideoEntry(640, 480))), true, vifMKV, 0, 0, 60, 0,
       60, ""},
      {"no-info.mkv", Mkv(tracks), true, vifMKV, 1280, 720, 0, 0, 0, "16:9"},
      {"only-headers.mkv", Mkv(std::string("\xEC\x82\0\0", 4)), true, vifMKV, 0, 0, 0, 0, 0, ""},
      {"ten.mkv", kEbml + std::string(6, '\0'), false, vifUnknown, 0, 0, 0, 0, 0, ""},
      // Info and Tracks behind a cluster of unknown size: only the SeekHead
      // (after a CRC element of six bytes) finds them.
      {"seekhead.mkv",
       [&] {
         const std::string cluster = kCluster + std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + UInt("\xE7", 0);
         // The entries hold positions that depend on the length of the SeekHead itself, so a dummy
         // of equal length is measured first: 12 bytes of header, 6 of CRC element and two entries
         // of 42 make 102.
         const std::string probe = El(kSeekHead, std::string(6 + 2 * 42, 'x'));
         // Positions count from the first byte of the segment's data, not of the file: 102 + 25
         // for the cluster puts Info at 127, and its 45 bytes put Tracks at 172.
         const uint64_t infoAt = probe.size() + cluster.size(), tracksAt = infoAt + info60.size();
         // The position takes eight bytes whatever its value, which fixes an entry at 42: 10 of
         // header, 14 for the id and 18 for the position.
         auto seek = [](const std::string& id, uint64_t at) {
           return El("\x4D\xBB", El("\x53\xAB", id) + El("\x53\xAC", BE64(at)));
         };
         std::string entries = "\xBF\x84" + std::string(4, '\0') + seek(kInfo, infoAt) + seek(kTracks, tracksAt);
         const std::string seekHead = El(kSeekHead, entries);
         // If an entry changes its length, the positions above point at the wrong bytes; this
         // check then names the cause.
         EXPECT_EQ(seekHead.size(), probe.size());
         return Mkv(seekHead + cluster + info60 + tracks, true);
       }(),
       true, vifMKV, 1280, 720, 60, 0, 60, "16:9"},
      {"isom.mp4",
       Ftyp("isom") + Box("moov", Mvhd(1000, 60000) + Trak(1920, 1080, 1500) + Trak(0, 0, 2800)) +
           Box("mdat", "data"),
       true, vifMP4, 1920, 1080, 60, 25, 60, "16:9"},
      {"turned.mp4", Ftyp("isom") + Box("moov", Mvhd(1000, 60000) + Trak(1920, 1080, 1500, kTurn90)), true, vifMP4,
       1080, 1920, 60, 25, 60, "9:16"},
      // The maxima are taken side by side.
      {"two-video.mp4", Ftyp("mp42") + Box("moov", Mvhd(600, 600) + Trak(1280, 720, 10) + Trak(640, 1080, 20)), true,
       vifMP4, 1280, 1080, 1, 20, 1, "32:27"},
      {"mp41.mp4", Ftyp("mp41") + Box("moov", Mvhd(1000, 60000)), false, vifUnknown, 0, 0, 0, 0, 0, ""},
      // The 64-bit size steps over the media data.
      {"large-mdat.mov",
       Ftyp("qt  ") + BE32(1) + "mdat" + BE64(16 + 100) + std::string(100, 'm') +
           Box("moov", Mvhd(1000, 2000) + Trak(320, 240, 50)),
       true, vifMP4, 320, 240, 2, 25, 2, "4:3"},
      // A box with a broken size hides the moov; the search for "moov" finds it.
      {"hidden.mp4", Ftyp("isom") + BE32(0xFFFFFF00) + "free" + Box("moov", Mvhd(1000, 3000) + Trak(640, 480, 75)),
       true, vifMP4, 640, 480, 3, 25, 3, "4:3"},
      // The same with the name "moov" across the border of two search pieces.
      {"hidden-across-pieces.mp4",
       Ftyp("isom") + BE32(0xFFFFFF00) + "free" + std::string(TVideoInfo::kScanPiece - 6 - 32, 'x') +
           Box("moov", Mvhd(1000, 3000) + Trak(640, 480, 75)),
       true, vifMP4, 640, 480, 3, 25, 3, "4:3"},
      // Searched for "moov" once, though content detection names the same
      // reader as the extension: the file once, the first walk's window and
      // the 12 bytes of the detection.
      {"no-moov.mp4", noMoov, false, vifMP4, 0, 0, 0, 0, 0, "", false, noMoov.size() + 4096 + 12},
      {"short.mp4", Ftyp("isom") + Box("moov", Mvhd(1000, 400) + Trak(640, 480, 10)), true, vifMP4, 640, 480, 0.4, 25,
       0, "4:3"},
      {"scale0.mp4", Ftyp("isom") + Box("moov", Mvhd(0, 400) + Trak(640, 480, 10)), false, vifMP4, 640, 480, 0, 0, 0,
       "4:3"},
      {"short.xyz", "0123456789", false, vifUnknown, 0, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVideoInfo v;
    v.ReadFramesPerSecondMKV = c.countBlocks;
    EXPECT_EQ(v.LoadFromFile(dir.File(c.name, c.bytes)), c.ok);
    // The values are checked after a failed load too: scale0.mp4 returns false yet keeps its
    // format and 640x480, while mp41.mp4 must give vifUnknown and zeros.
    EXPECT_EQ(v.Format(), c.format);
    EXPECT_EQ(v.Width(), c.w);
    EXPECT_EQ(v.Height(), c.h);
    EXPECT_NEAR(v.DurationExact(), c.duration, 1e-6);
    EXPECT_EQ(v.Duration(), c.durationInt);
    EXPECT_NEAR(v.FramesPerSecond(), c.fps, 1e-6);
    EXPECT_EQ(v.AspectRatioStr(), c.ratio);
    if (c.mostRead != 0) {
      // no-moov.mp4 has 1,048,616 bytes, which makes the limit 1,052,724; a second search through
      // the file would read about twice that.
      EXPECT_LE(v.BytesRead(), c.mostRead);
    }
  }
}

TEST(VideoInfoTest, BitRateFromFileSizeAndDuration) {
  TempDir dir;
  // 10,485,760 bytes over 60 s: 1365 kbit/s.
  std::string avi = Avi(40000, 1500, 64, 48);
  // The zeros change the file size but not the 60 s that the header states: 10,485,760 * 8 / 1024
  // / 60 is 1365.3.
  avi.resize(10485760, '\0');
  TVideoInfo v(dir.File("a.avi", avi));
  EXPECT_EQ(v.Bitrate(), 1365);
  EXPECT_EQ(v.Tag, 0);
  EXPECT_FALSE(v.ReadFramesPerSecondMKV);
  // A tiny duration makes a rate beyond the integer: 0.
  std::string tiny = Ftyp("isom") + Box("moov", Mvhd(0xFFFFFFFF, 1));
  // 3 MiB are 24,576 kbit; over 1 / 4,294,967,295 of a second that is about 1e14 kbit/s, far above
  // a 32-bit integer. The load itself still succeeds, even with no track in the moov.
  tiny.resize(3u << 20, '\0');
  EXPECT_TRUE(v.LoadFromFile(dir.File("tiny.mp4", tiny)));
  EXPECT_EQ(v.Bitrate(), 0);
}

TEST(VideoInfoTest, MissingFoldersAndUnreadableFilesGiveFalseAndClearedValues) {
  TempDir dir;
  const std::string avi = dir.File("a.avi", Avi(40000, 1500, 64, 48));
  TVideoInfo v(avi);
  // These two belong to the caller: a failed load resets what came from a file but must leave them
  // as they were set.
  v.Tag = 3;
  v.ReadFramesPerSecondMKV = true;
  ASSERT_EQ(v.Width(), 64);
  auto cleared = [&] {
    EXPECT_EQ(v.Format(), vifUnknown);
    EXPECT_EQ(v.Width(), 0);
    EXPECT_EQ(v.DurationExact(), 0);
    EXPECT_EQ(v.Bitrate(), 0);
    EXPECT_EQ(v.Tag, 3);
    EXPECT_TRUE(v.ReadFramesPerSecondMKV);
  };
  EXPECT_FALSE(v.LoadFromFile(dir / "none.avi"));
  cleared();
  EXPECT_FALSE(v.LoadFromFile(dir.Folder("folder.avi")));
  cleared();
  const std::string fifo = dir / "fifo.mkv";
  // A plain open of a FIFO for reading waits until a writer comes, and none does here, so a reader
  // that did not turn it away would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(v.LoadFromFile(fifo));
  cleared();
  // Root may read a file whatever its mode, so the check would fail there.
  if (::geteuid() != 0) {
    ::chmod(avi.c_str(), 0);
    EXPECT_FALSE(v.LoadFromFile(avi));
    cleared();
  }
  EXPECT_EQ(DetectVideoFormat(dir / "none.avi"), vifUnknown);
}

TEST(VideoInfoTest, ContentDetectionByFirstBytes) {
  struct Case {
    std::string head;
    TVideoInfoFormat format;
  } cases[] = {
      {"\x1A\x45\xDF\xA3", vifMKV},
      {"FLV", vifFLV},
      {"RIFF....AVI ", vifAVI},
      {"RIFF....WAVE", vifUnknown},
      {std::string("\0\0\0\x20", 4) + "ftypisom", vifMP4},
      {std::string("\0\0\0\x20", 4) + "ftypiso6", vifMP4},
      {std::string("\0\0\0\x20", 4) + "ftypmp42", vifMP4},
      {std::string("\0\0\0\x20", 4) + "ftypmp41", vifUnknown},
      {std::string("\0\0\0\x20", 4) + "ftypqt  ", vifMP4},
      {std::string("\0\0\0\x20", 4) + "ftypM4V ", vifMP4},
      {std::string("\0\0\0\x20", 4) + "ftypMSNV", vifMP4},
      {std::string("\0\0\0\x20", 4) + "ftyp3gp5", vifMP4},
      {std::string("\0\0\0\x20", 4) + "ftyp3g2a", vifUnknown},
      {std::string("\0\0\0\x20", 4) + "ftypavc1", vifUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    std::string h = c.head;
    // Pads the short marks to the 12 bytes that detection takes; heads that are 12 long already
    // stay as they are.
    h.resize(12, ' ');
    EXPECT_EQ(DetectVideoFormatFromBytes(h), c.format);
    // One byte fewer must give vifUnknown even for Matroska and FLV, whose marks end after four
    // and three bytes.
    EXPECT_EQ(DetectVideoFormatFromBytes(h.substr(0, 11)), vifUnknown);
  }
}

TEST(VideoInfoTest, HostileContainersEndWithoutHangOrHugeReads) {
  TempDir dir;
  const std::string ebmlHead = El(kEbml, UInt("\x42\x86", 1));
  // Nested 10,000 deep: the headers from the outside in, each 9 bytes.
  std::string deep;
  // Element k holds the k headers inside it, k * 9 bytes: the outermost states 89,991 and the
  // innermost 0. The sizes fit exactly, so a reader that called itself for each level would go
  // 10,000 calls deep.
  for (int k = 9999; k >= 0; --k) deep += "\xE0\x01" + BE64(uint64_t(k) * 9).substr(1);
  std::string manyBoxes = Ftyp("isom");
  for (int k = 0; k < 20000; ++k) manyBoxes += Box("free", "");
  // Sizes of zero, of all ones and past the end of the file. In box-size1-zero.mp4 the size 1
  // announces a 64-bit size, which is 0: a walk stepping by it would stay on the same box for
  // good. In seek-far.mkv the position is 2^64 - 1, and adding the segment's data start of 38 in
  // 64 bits wraps round to 37.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.mkv", ""},
      {"empty.mp4", ""},
      {"empty.avi", ""},
      {"empty.flv", ""},
      {"header-only.mkv", ebmlHead},
      {"header-only.mp4", Ftyp("isom")},
      {"header-only.avi", "RIFF" + LE32(0) + "AVI "},
      {"header-only.flv", "FLV\x01\x05"},
      {"ebml-size-max.mkv", kEbml + "\x08" + std::string(7, '\xFF') + std::string(20, '\0')},
      {"segment-size0.mkv", ebmlHead + kSegment + "\x80" + std::string(30, '\0')},
      {"element-size-max.mkv", Mkv(El(kTracks, "") .substr(0, 4) + "\x08" + std::string(7, '\xFF') + "rest")},
      {"seek-far.mkv", Mkv(El(kSeekHead, El("\x4D\xBB", El("\x53\xAB", kInfo) + El("\x53\xAC", BE64(~0ull)))) +
                           El(kTracks, VideoEntry(1, 1)))},
      {"deep.mkv", Mkv(El(kTracks, El("\xAE", deep)))},
      {"many-elements.mkv", Mkv(std::string(200000, '\xEC'))},
      {"box-size0.mp4", Ftyp("isom") + BE32(0) + "moov" + std::string(40, '\0')},
      {"box-size1-zero.mp4", Ftyp("isom") + BE32(1) + "moov" + BE64(0) + std::string(40, '\0')},
      {"box-size-max.mp4", Ftyp("isom") + BE32(0xFFFFFFFF) + "moov" + std::string(40, '\0')},
      {"box-size64-max.mp4", Ftyp("isom") + BE32(1) + "free" + BE64(~0ull) + std::string(40, '\0')},
      {"child-size-max.mp4", Ftyp("isom") + Box("moov", BE32(0xFFFFFFF0) + "trak" + std::string(30, '\0'))},
      {"many-boxes.mp4", manyBoxes},
      {"tag-size-max.flv", "FLV\x01\x05" + BE32(9) + BE32(0) + "\x12" + BE24(0xFFFFFF) + std::string(100, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = ThreadTime();
    TVideoInfo v;
    v.ReadFramesPerSecondMKV = true;
    // The result is left out on purpose: what counts here is that the load ends and keeps to the
    // limits below.
    v.LoadFromFile(dir.File(c.name, c.bytes));
    // The largest of these files has a little over 200,000 bytes, so the limit is about twenty
    // times its size and still catches a walk that reads the same place again and again.
    EXPECT_LE(v.BytesRead(), 4u * 1024 * 1024);
    EXPECT_LT(ThreadTime() - start, std::chrono::seconds(5));
  }
}

TEST(VideoInfoTest, EveryTruncationAndRandomDamageIsSurvived) {
  TempDir dir;
  for (const char* name : {"mp4-isom.mp4", "mp4-rotated.mp4", "mov-qt.mov", "3gp-3gp4.3gp", "mkv-seekhead.mkv",
                           "mkv-noseekhead.mkv", "webm-vp8.webm", "avi-mpeg4.avi", "flv-flv1.flv"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(Data(name));
    // An empty fixture would yield no truncations and no damage rounds, and the test would pass
    // without reading anything.
    ASSERT_FALSE(bytes.empty());
    // Drops the dot, which SurviveMediaDamage puts in itself.
    const std::string ext = std::filesystem::path(name).extension().string().substr(1);
    // 80 damaged copies; the fixed seed 5 gives the same damage on each run, so a failure can be
    // repeated.
    SurviveMediaDamage(dir, bytes, ext, 80, 5, [](const std::string& path) {
      TVideoInfo v;
      v.ReadFramesPerSecondMKV = true;
      v.LoadFromFile(path);
      EXPECT_LE(v.BytesRead(), 4u * 1024 * 1024);
    });
  }
}
