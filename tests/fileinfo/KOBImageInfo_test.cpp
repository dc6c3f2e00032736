// The picture reader on files made by real tools (tests/fileinfo/data,
// README.txt there says how each was made), on hand-built headers for the
// rules those files do not show, and on hostile and damaged input.
#include "fileinfo/image/KOBImageInfo.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"
#include "tests/common/ThreadTime.h"
#include "tests/fileinfo/AudioFixtures.h"
#include "tests/fileinfo/MediaDamage.h"

using namespace fx;

namespace {

std::string Data(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}

std::string Png(uint32_t w, uint32_t h, int depth = 8, int colourType = 2) {
  return std::string("\x89PNG\r\n\x1A\n", 8) + BE32(13) + "IHDR" + BE32(w) + BE32(h) + char(depth) +
         char(colourType) + std::string(3, '\0') + std::string(20, '\0');
}

// A JPEG of `size` bytes: start, an APP0 with the given unit and densities, a
// frame header of marker `sof`, filler.
std::string Jpeg(int sof, int w, int h, size_t size, int unit = 1, int dx = 72, int dy = 72) {
  std::string j = "\xFF\xD8\xFF\xE0" + BE16(16) + std::string("JFIF\0\1\1", 7) + char(unit) + BE16(dx) + BE16(dy) +
                  std::string(2, '\0');
  j += "\xFF" + std::string(1, char(sof)) + BE16(17) + char(8) + BE16(h) + BE16(w) + char(3) + std::string(9, '\0');
  j.resize(std::max(size, j.size() + 16), '\0');
  return j;
}

// A little-endian TIFF whose first directory holds width, height and the
// next-directory offsets given (`chain` directories, the last pointing to `last`).
std::string Tiff(int w, int h, int pages, uint32_t lastNext = 0) {
  std::string t = "II" + LE16(42) + LE32(8);
  auto entry = [](int tag, int type, uint32_t count, uint32_t value) {
    return LE16(tag) + LE16(type) + LE32(count) + LE32(value);
  };
  for (int p = 0; p < pages; ++p) {
    const uint32_t here = uint32_t(t.size());
    const uint32_t next = p + 1 < pages ? here + 2 + 2 * 12 + 4 : lastNext;
    t += LE16(2) + entry(256, 3, 1, w) + entry(257, 4, 1, h) + LE32(next);
  }
  return t;
}

void ExpectCleared(const TImageInfo& i) {
  EXPECT_EQ(i.Format(), iifUnknow);
  EXPECT_EQ(i.Width(), 0);
  EXPECT_EQ(i.Height(), 0);
  EXPECT_EQ(i.ColorDepth(), 0);
  EXPECT_EQ(i.ImageCount(), 0);
  EXPECT_EQ(i.AspectRatioStr(), "");
}

}  // namespace

TEST(ImageInfoTest, FilesMadeByToolsGiveTheirValues) {
  struct Case {
    const char* file;
    TImageInfoFormat format;
    int32_t w, h, depth, count, quality, resX, resY, unit;
    const char* ratio;
  } cases[] = {
      // Quality: 380 bytes over 64 x 48 / 1.7 pixels.
      {"jpeg-baseline.jpg", iifJPG, 64, 48, 24, 1, 21, 72, 72, 1, "4:3"},
      // Progressive (SOF2) is read like baseline; the JFIF segment gives no unit.
      {"jpeg-progressive.jpg", iifJPG, 40, 30, 24, 1, 95, 1, 1, 0, "4:3"},
      {"png-rgb8.png", iifPNG, 40, 30, 24, 1, 0, 0, 0, 0, "4:3"},
      {"png-rgba16.png", iifPNG, 33, 20, 64, 1, 0, 0, 0, 0, "33:20"},
      // Height stored negative (rows from the top).
      {"bmp-topdown.bmp", iifBMP, 24, 12, 24, 1, 100, 0, 0, 0, "2:1"},
      {"gif-anim3.gif", iifGIF, 16, 12, 1, 3, 100, 0, 0, 0, "4:3"},
      {"gif87-single.gif", iifGIF, 10, 8, 1, 1, 100, 0, 0, 0, "5:4"},
      // Three samples of 16 bits; two pages.
      {"tiff-le-2pages.tif", iifTIFF, 20, 10, 48, 2, 0, 300, 300, 1, "2:1"},
      {"tiff-be-2pages.tif", iifTIFF, 20, 10, 48, 2, 0, 118, 118, 2, "2:1"},
      {"webp-lossy.webp", iifWEBP, 100, 50, 24, 1, 100, 0, 0, 0, "2:1"},
      {"webp-lossless.webp", iifWEBP, 100, 50, 24, 1, 100, 0, 0, 0, "2:1"},
      // The canvas of the extended header; frames are not counted.
      {"webp-anim.webp", iifWEBP, 32, 24, 24, 1, 100, 0, 0, 0, "4:3"},
      // The widest of 16, 32 and 24.
      {"icon-3.ico", iifICO, 32, 32, 32, 3, 100, 0, 0, 0, "1:1"},
      {"cursor.cur", iifCUR, 16, 16, 32, 1, 100, 0, 0, 0, "1:1"},
      // Bits per channel.
      {"psd-rgb.psd", iifPSD, 20, 10, 8, 1, 0, 0, 0, 0, "2:1"},
      {"pbm-binary.pbm", iifPBM, 7, 5, 1, 1, 100, 0, 0, 0, "7:5"},
      {"pbm-ascii.pbm", iifPBM, 7, 5, 1, 1, 100, 0, 0, 0, "7:5"},
      {"pgm-binary16.pgm", iifPGM, 7, 5, 16, 1, 100, 0, 0, 0, "7:5"},
      {"pgm-ascii.pgm", iifPGM, 7, 5, 8, 1, 100, 0, 0, 0, "7:5"},
      {"ppm-binary.ppm", iifPPM, 7, 5, 24, 1, 100, 0, 0, 0, "7:5"},
      {"ppm-ascii16.ppm", iifPPM, 7, 5, 32, 1, 100, 0, 0, 0, "7:5"},
      // The DEPTH value: the channel count.
      {"pam-rgb.pam", iifPAM, 7, 5, 3, 1, 100, 0, 0, 0, "7:5"},
      {"pfm-rgb.pfm", iifPFM, 7, 5, 1, 1, 100, 0, 0, 0, "7:5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TImageInfo i;
    ASSERT_TRUE(i.LoadFromFile(Data(c.file)));
    EXPECT_EQ(i.FileName(), Data(c.file));
    EXPECT_EQ(i.Format(), c.format);
    EXPECT_EQ(i.Width(), c.w);
    EXPECT_EQ(i.Height(), c.h);
    EXPECT_EQ(i.ColorDepth(), c.depth);
    EXPECT_EQ(i.ImageCount(), c.count);
    EXPECT_EQ(i.Quality(), c.quality);
    EXPECT_EQ(i.ResolutionX(), c.resX);
    EXPECT_EQ(i.ResolutionY(), c.resY);
    EXPECT_EQ(i.ResolutionUnit(), c.unit);
    EXPECT_EQ(i.AspectRatioStr(), c.ratio);
    EXPECT_DOUBLE_EQ(i.AspectRatioFactor(), double(std::max(c.w, c.h)) / std::min(c.w, c.h));
    // Headers only: a few KiB at most, whatever the picture holds.
    EXPECT_LE(i.BytesRead(), 16u * 1024);
  }
}

TEST(ImageInfoTest, HeaderRulesOnBuiltFiles) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    TImageInfoFormat format;
    int32_t w, h, depth, quality, unit, resX;
    const char* ratio;
  } cases[] = {
      {"q.jpg", Jpeg(0xC0, 1000, 1000, 500000), true, iifJPG, 1000, 1000, 24, 85, 1, 72, "1:1"},
      // Unit 0 keeps the densities.
      {"u0.jpg", Jpeg(0xC1, 10, 10, 100, 0, 300, 300), true, iifJPG, 10, 10, 24, 170, 0, 300, "1:1"},
      // Only SOF0 to SOF3 are frames; other codings fail (the APP0 was read).
      {"sof9.jpg", Jpeg(0xC9, 10, 10, 100), false, iifUnknow, 0, 0, 0, 0, 1, 72, ""},
      // A frame header of size 0: no estimate (it would divide by zero).
      {"zero.jpg", Jpeg(0xC2, 0, 10, 100), true, iifJPG, 0, 10, 24, 0, 1, 72, ""},
      // The whole 32-bit width and height.
      {"wide.png", Png(70000, 10), true, iifPNG, 70000, 10, 24, 0, 0, 0, "7000:1"},
      {"hd.png", Png(1920, 1080), true, iifPNG, 1920, 1080, 24, 0, 0, 0, "16:9"},
      {"portrait.png", Png(1080, 1920), true, iifPNG, 1080, 1920, 24, 0, 0, 0, "16:9"},
      {"grey-alpha.png", Png(5, 5, 16, 4), true, iifPNG, 5, 5, 32, 0, 0, 0, "1:1"},
      // A PNG under a JPEG name: the JPEG reader fails, detection finds PNG.
      {"png.jpg", Png(4, 2), true, iifPNG, 4, 2, 24, 0, 0, 0, "2:1"},
      {"psd.unknown", "8BPS" + BE16(1) + std::string(6, '\0') + BE16(3) + BE32(30) + BE32(40) + BE16(16) + BE16(3),
       true, iifPSD, 40, 30, 16, 0, 0, 0, "4:3"},
      // Another picture under an icon's name is taken as read, with no values.
      {"png.ico", Png(4, 2), true, iifUnknow, 0, 0, 0, 0, 0, 0, ""},
      // Two icon images, the wider (256, written as 0) compressed as PNG.
      {"png-inside.ico",
       std::string("\0\0\1\0", 4) + LE16(2) + std::string("\x10\x10\0\0", 4) + LE16(1) + LE16(8) + LE32(40) +
           LE32(38) + std::string(4, '\0') + LE16(1) + LE16(32) + LE32(45) + LE32(78) + LE32(40) + LE32(16) +
           LE32(32) + LE16(1) + LE16(8) + std::string(24, '\0') + Png(256, 256, 8, 6),
       true, iifICO, 256, 256, 32, 100, 0, 0, "1:1"},
      {"three.tif", Tiff(3, 2, 3), true, iifTIFF, 3, 2, 0, 0, 0, 0, "3:2"},
      {"short.xyz", "0123456789", false, iifUnknow, 0, 0, 0, 0, 0, 0, ""},
      {"p6.ppm", "P6 640 480 255\n", true, iifPPM, 640, 480, 24, 100, 0, 0, "4:3"},
      {"p5.pgm", "P5 640 480 65535\n", true, iifPGM, 640, 480, 16, 100, 0, 0, "4:3"},
      {"p3.ppm", "P3 640 480 1023\n", true, iifPPM, 640, 480, 32, 100, 0, 0, "4:3"},
      {"p1.pbm", "P1 16 16", true, iifPBM, 16, 16, 1, 100, 0, 0, "1:1"},
      {"comment.pgm", "P2\r\n# 999 made by hand\r\n3  2\r\n255\r\n", true, iifPGM, 3, 2, 8, 100, 0, 0, "3:2"},
      {"pam.pam", "P7\nWIDTH 640\nHEIGHT 480\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", true, iifPAM, 640, 480,
       3, 100, 0, 0, "4:3"},
      // The format comes from the bytes, not the name.
      {"pgm.ppm", "P5 2 2 255\n....", true, iifPGM, 2, 2, 8, 100, 0, 0, "1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImageInfo i;
    EXPECT_EQ(i.LoadFromFile(dir.File(c.name, c.bytes)), c.ok);
    EXPECT_EQ(i.Format(), c.format);
    EXPECT_EQ(i.Width(), c.w);
    EXPECT_EQ(i.Height(), c.h);
    EXPECT_EQ(i.ColorDepth(), c.depth);
    EXPECT_EQ(i.Quality(), c.quality);
    EXPECT_EQ(i.ResolutionUnit(), c.unit);
    EXPECT_EQ(i.ResolutionX(), c.resX);
    EXPECT_EQ(i.AspectRatioStr(), c.ratio);
  }
}

TEST(ImageInfoTest, MissingFoldersAndUnreadableFilesGiveFalseAndClearedValues) {
  TempDir dir;
  const std::string png = dir.File("a.png", Png(4, 2));
  TImageInfo i(png);
  i.Tag = 7;
  EXPECT_FALSE(i.LoadFromFile(dir / "none.png"));
  ExpectCleared(i);
  EXPECT_EQ(i.FileName(), "");
  EXPECT_EQ(i.Tag, 7);
  EXPECT_FALSE(i.LoadFromFile(dir.Folder("folder.png")));
  ExpectCleared(i);
  const std::string fifo = dir / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(i.LoadFromFile(fifo));  // does not block on the pipe
  ExpectCleared(i);
  if (::geteuid() != 0) {
    ::chmod(png.c_str(), 0);
    EXPECT_FALSE(i.LoadFromFile(png));
    ExpectCleared(i);
    EXPECT_EQ(i.FileName(), png);
  }
  EXPECT_EQ(DetectImageFormat(dir / "none.png"), iifUnknow);
}

TEST(ImageInfoTest, ContentDetectionByFirstBytes) {
  struct Case {
    std::string head;
    TImageInfoFormat format;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0", iifJPG},     {std::string("\x89PNG\r\n\x1A\n", 8), iifPNG},
      {"BM", iifBMP},                   {"GIF87a", iifGIF},
      {"GIF89a", iifGIF},               {"GIF88a", iifUnknow},
      {std::string("II*\0", 4), iifTIFF}, {std::string("MM\0*", 4), iifTIFF},
      {std::string("\0\0\1\0", 4), iifICO}, {std::string("\0\0\2\0", 4), iifCUR},
      {"8BPS", iifPSD},                 {"RIFF....WEBP", iifWEBP},
      {"RIFF....AVI ", iifUnknow},      {"P4", iifPBM},
      {"P5", iifPGM},                   {"P3", iifPPM},
      {"P7", iifPAM},                   {"Pf", iifPFM},
      {"P8", iifUnknow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    std::string h = c.head;
    h.resize(12, ' ');
    EXPECT_EQ(DetectImageFormatFromBytes(h), c.format);
    EXPECT_EQ(DetectImageFormatFromBytes(h.substr(0, 11)), iifUnknow);
  }
}

TEST(ImageInfoTest, HostileHeadersEndWithoutHangOrHugeReads) {
  TempDir dir;
  auto ff = [](int n) { return std::string(size_t(n), '\xFF'); };
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"empty.jpg", "", false},
      {"empty.png", "", false},
      {"empty.gif", "", false},
      {"empty.tif", "", false},
      {"empty.ico", "", true},  // too short to be an icon: taken as another picture
      {"empty.psd", "", false},
      {"empty.ppm", "", false},
      {"empty.webp", "", false},
      {"empty.bmp", "", false},
      {"soi-only.jpg", "\xFF\xD8", false},
      // Segment lengths 0, 1 and 0xFFFF; fill bytes to the end.
      {"len0.jpg", "\xFF\xD8\xFF\xE1" + BE16(0) + std::string(40, '\0'), false},
      {"len1.jpg", "\xFF\xD8\xFF\xE1" + BE16(1) + std::string(40, '\xFF'), false},
      {"lenmax.jpg", "\xFF\xD8\xFF\xE1" + BE16(0xFFFF) + std::string(40, '\0'), false},
      {"fill.jpg", "\xFF\xD8" + ff(5000), false},
      // Many tiny segments: the walk visits them one by one to the end.
      {"many.jpg",
       [] {
         std::string s = "\xFF\xD8";
         for (int k = 0; k < 30000; ++k) s += "\xFF\xFE" + BE16(2);
         return s + std::string(16, '\0');
       }(),
       false},
      {"sig-only.png", std::string("\x89PNG\r\n\x1A\n", 8), false},
      {"huge.png", Png(0xFFFFFFFF, 0xFFFFFFFF), false},
      {"table-past-end.gif", "GIF89a" + LE16(1) + LE16(1) + std::string("\xFF\0\0", 3), true},
      {"ifd-far.tif", "II" + LE16(42) + LE32(0xFFFFFFFF), false},
      {"ifd-count-max.tif", "II" + LE16(42) + LE32(8) + LE16(0xFFFF), false},
      // A chain that comes back to itself fails at once (the page cap would
      // fail it too, later).
      {"loop.tif", Tiff(3, 2, 1, 8), false},
      {"loop-long.tif", Tiff(3, 2, 50, 8 + 30), false},
      {"rational-far.tif", "II" + LE16(42) + LE32(8) + LE16(1) + LE16(282) + LE16(5) + LE32(1) + LE32(0xFFFFFFF0) +
                               LE32(0),
       false},
      {"bits-max.tif", "II" + LE16(42) + LE32(8) + LE16(1) + LE16(258) + LE16(3) + LE32(0xFFFFFFFF) + LE32(0) +
                           LE32(0),
       false},
      {"count-max.ico", std::string("\0\0\1\0", 4) + LE16(0xFFFF) + std::string(6, '\0'), false},
      {"offset-far.ico", std::string("\0\0\1\0", 4) + LE16(1) + std::string(12, '\0') + LE32(0xFFFFFFFF), false},
      {"count0.ico", std::string("\0\0\1\0", 4) + LE16(0) + std::string(6, '\0'), false},
      {"size-max.webp", "RIFF" + LE32(0xFFFFFFFF) + "WEBPVP8X" + std::string(24, '\xFF'), true},
      {"size0.webp", "RIFF" + LE32(0) + "WEBPVP8X" + std::string(24, '\0'), false},
      {"header-only.psd", "8BPS", false},
      {"only-p.ppm", "P6", false},
      {"digits.pgm", "P2 " + std::string(300, '9'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = ThreadTime();
    TImageInfo i;
    EXPECT_EQ(i.LoadFromFile(dir.File(c.name, c.bytes)), c.ok);
    EXPECT_LE(i.BytesRead(), 2u * 1024 * 1024);
    EXPECT_LT(ThreadTime() - start, std::chrono::seconds(5));
  }
}

TEST(ImageInfoTest, EveryTruncationAndRandomDamageIsSurvived) {
  TempDir dir;
  for (const char* name :
       {"jpeg-baseline.jpg", "jpeg-progressive.jpg", "png-rgb8.png", "png-rgba16.png", "bmp-topdown.bmp",
        "gif-anim3.gif", "gif87-single.gif", "tiff-le-2pages.tif", "tiff-be-2pages.tif", "webp-lossy.webp",
        "webp-lossless.webp", "webp-anim.webp", "icon-3.ico", "cursor.cur", "psd-rgb.psd", "pbm-binary.pbm",
        "pbm-ascii.pbm", "pgm-binary16.pgm", "pgm-ascii.pgm", "ppm-binary.ppm", "ppm-ascii16.ppm", "pam-rgb.pam",
        "pfm-rgb.pfm"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(Data(name));
    ASSERT_FALSE(bytes.empty());
    const std::string ext = std::filesystem::path(name).extension().string().substr(1);
    SurviveMediaDamage(dir, bytes, ext, 60, 11, [](const std::string& path) {
      TImageInfo i;
      i.LoadFromFile(path);
      EXPECT_LE(i.BytesRead(), 2u * 1024 * 1024);
    });
  }
}
