/*
 * Checks ratings, link targets and volume labels, mostly on files built here byte by byte. The Put
 * helpers append numbers in a given byte order, the format builders use them to wrap a rating or a
 * path in a small image, video, audio or .lnk file, and the tests write the result to a temporary
 * folder and read it back. The extension matters as well as the content, since it decides whether
 * a rating is looked for. The volume label hook is global, so its test removes it at the end.
 */
#include "fileinfo/attributes/KOBAttributeInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "fileinfo/attributes/KOBDriveFuncs.h"
#include "fileinfo/attributes/KOBShellFuncs.h"
#include "fileinfo/attributes/KOBVolumeInfo.h"
#include "tests/common/TempDir.h"

namespace {

void Put16LE(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32LE(std::string& s, uint32_t v) {
  Put16LE(s, v & 0xFFFF);
  Put16LE(s, v >> 16);
}
void Put64LE(std::string& s, uint64_t v) {
  Put32LE(s, static_cast<uint32_t>(v));
  Put32LE(s, static_cast<uint32_t>(v >> 32));
}
void Put16BE(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void Put32BE(std::string& s, uint32_t v) {
  Put16BE(s, v >> 16);
  Put16BE(s, v & 0xFFFF);
}
std::string UTF16LE(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) Put16LE(out, c);
  return out;
}

std::string XmpPacket(const std::string& rating) {
  return "<x:xmpmeta><rdf:RDF><rdf:Description xmp:Rating=\"" + rating + "\"/></rdf:RDF></x:xmpmeta>";
}

// Segment lengths count their own two bytes but not the marker: JFIF gives 4 + 2 = 6. The XMP
// segment comes second, so the reader has to step over the first by its length.
std::string Jpeg(const std::string& xmp) {
  std::string out = "\xFF\xD8";
  out += "\xFF\xE0";  // an APP0 segment first
  Put16BE(out, 6);
  out += "JFIF";
  const std::string seg = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xmp;
  out += "\xFF\xE1";
  Put16BE(out, static_cast<uint32_t>(seg.size() + 2));
  out += seg;
  out += "\xFF\xDA";
  Put16BE(out, 2);
  return out + "image";
}

// The directory starts at 8 and holds a count, two entries of 12 bytes and a next-directory
// offset, so the XMP text starts at 8 + 2 + 24 + 4 = 38. Tag 700 stores that offset, which is
// right only for text longer than 4 bytes; shorter values sit in the entry itself.
std::string Tiff(const std::string& xmp) {
  std::string out = std::string("II*\0", 4);
  Put32LE(out, 8);
  Put16LE(out, 2);
  Put16LE(out, 256);  // width
  Put16LE(out, 3);
  Put32LE(out, 1);
  Put32LE(out, 640);
  Put16LE(out, 700);
  Put16LE(out, 1);
  Put32LE(out, static_cast<uint32_t>(xmp.size()));
  Put32LE(out, 8 + 2 + 24 + 4);
  Put32LE(out, 0);  // no next directory
  return out + xmp;
}

std::string Box(const std::string& type, const std::string& body) {
  std::string out;
  // The size is big-endian and includes the 8 bytes of size and type, so an empty box has size 8.
  // Boxes nest by passing one as the body of another.
  Put32BE(out, static_cast<uint32_t>(body.size() + 8));
  return out + type + body;
}

std::string Id3(int major, uint8_t popm) {
  auto frame = [&](const std::string& id, const std::string& body) {
    std::string f = id;
    const uint32_t n = static_cast<uint32_t>(body.size());
    // Version 4 frame sizes use seven bits a byte, version 3 plain big-endian. The two agree below
    // 128, so these short frames come out the same in both.
    if (major == 4) {
      f += static_cast<char>((n >> 21) & 0x7F);
      f += static_cast<char>((n >> 14) & 0x7F);
      f += static_cast<char>((n >> 7) & 0x7F);
      f += static_cast<char>(n & 0x7F);
    } else {
      Put32BE(f, n);
    }
    Put16BE(f, 0);
    return f + body;
  };
  // The title frame comes first, so the rating is found only by walking the frames. In POPM the
  // rating byte follows the zero that ends the address.
  std::string frames = frame("TIT2", std::string("\0Title", 6)) +
                       frame("POPM", std::string("rater@example.org\0", 18) + static_cast<char>(popm) + "\0\0\0\1");
  frames += std::string(32, '\0');  // padding
  std::string out = "ID3";
  out += static_cast<char>(major);
  out += '\0';
  out += '\0';
  // The tag's own size uses seven bits a byte in both versions, and covers frames and padding but
  // not the ten header bytes.
  const uint32_t n = static_cast<uint32_t>(frames.size());
  out += static_cast<char>((n >> 21) & 0x7F);
  out += static_cast<char>((n >> 14) & 0x7F);
  out += static_cast<char>((n >> 7) & 0x7F);
  out += static_cast<char>(n & 0x7F);
  return out + frames + "\xFF\xFB audio";
}

std::string Asf(uint32_t rating) {
  const std::string headerId("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
  const std::string extId("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);
  std::string attrs;
  // Two attributes follow, each as name length, name, type, value length and value. The album
  // title stands first, so the reader must skip a whole attribute correctly to reach the rating.
  Put16LE(attrs, 2);
  // Lengths are in bytes and include the two-byte terminator: 13 characters give 28.
  const std::string other = UTF16LE(u"WM/AlbumTitle") + std::string(2, '\0');
  Put16LE(attrs, static_cast<uint32_t>(other.size()));
  attrs += other;
  Put16LE(attrs, 0);
  const std::string album = UTF16LE(u"A") + std::string(2, '\0');
  Put16LE(attrs, static_cast<uint32_t>(album.size()));
  attrs += album;
  const std::string name = UTF16LE(u"WM/SharedUserRating") + std::string(2, '\0');
  Put16LE(attrs, static_cast<uint32_t>(name.size()));
  attrs += name;
  // Type 3 is a 32-bit number, hence the value length of 4.
  Put16LE(attrs, 3);
  Put16LE(attrs, 4);
  Put32LE(attrs, rating);
  std::string ext = extId;
  // 24 is the object's GUID and size field; the 30 for the outer header adds the object count and
  // two reserved bytes.
  Put64LE(ext, attrs.size() + 24);
  ext += attrs;
  std::string out = headerId;
  Put64LE(out, 30 + ext.size());
  Put32LE(out, 1);
  out += "\x01\x02";
  return out + ext;
}

// A .lnk laid out as the published format has it: header, an item id list,
// then the link information with the local base path and a suffix.
std::string Lnk(bool unicodeInfo) {
  std::string out;
  Put32LE(out, 0x4C);
  out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  Put32LE(out, 0x01 | 0x02 | 0x08 | 0x80);  // id list, link info, relative path, Unicode
  // Fills the rest of the fixed 76-byte header with zeros, so the id list starts at 0x4C.
  out.resize(0x4C, '\0');
  // The id list is its 2-byte size plus 4 bytes, so the link information starts at 0x4C + 6, an
  // offset the tests below rely on.
  Put16LE(out, 4);
  out += std::string("\x02\x00\x00\x00", 4);
  std::string info;
  // The longer header has room for two more offsets, which point to the Unicode strings.
  const uint32_t headerSize = unicodeInfo ? 0x24 : 0x1C;
  const std::string base = "C:\\Docs\\", suffix = "a.txt";
  const std::string baseW = UTF16LE(u"C:\\Dokumente\\"), suffixW = UTF16LE(u"Ünï.txt");
  // Offsets count from the start of the link information. With the short header the volume is at
  // 28, the base path at 28 + 16 = 44, and the suffix at 44 + 8 + 1 = 53, the 1 being the closing
  // zero.
  const uint32_t volumeAt = headerSize, baseAt = volumeAt + 16, suffixAt = baseAt + static_cast<uint32_t>(base.size()) + 1;
  const uint32_t baseWAt = suffixAt + static_cast<uint32_t>(suffix.size()) + 1;
  const uint32_t suffixWAt = baseWAt + static_cast<uint32_t>(baseW.size()) + 2;
  const uint32_t total = suffixWAt + static_cast<uint32_t>(suffixW.size()) + 2;
  Put32LE(info, total);
  Put32LE(info, headerSize);
  Put32LE(info, 1);
  Put32LE(info, volumeAt);
  Put32LE(info, baseAt);
  Put32LE(info, 0);
  Put32LE(info, suffixAt);
  if (unicodeInfo) {
    Put32LE(info, baseWAt);
    Put32LE(info, suffixWAt);
  }
  Put32LE(info, 16);  // volume id: size, drive type, serial, label offset
  Put32LE(info, 3);
  Put32LE(info, 0x1234);
  Put32LE(info, 16);
  // The Unicode strings are written in both variants, but only the longer header points to them.
  // That is why the two variants give different targets.
  info += base + '\0' + suffix + '\0' + baseW + std::string(2, '\0') + suffixW + std::string(2, '\0');
  out += info;
  // The count is in characters, not bytes: 3 for 6 bytes of text, which makes this tail 8 bytes
  // long.
  Put16LE(out, 3);
  out += UTF16LE(u"rel");
  return out;
}

}  // namespace

TEST(ShellRating, ShellValuesMapToStars) {
  // The pairs sit on both sides of each step: 11 is still one star and 12 is two, 66 is three and
  // 67 is four. Negative values count as none and large ones as five.
  const std::pair<int32_t, int32_t> cases[] = {{-5, 0}, {0, 0},  {1, 1},  {11, 1}, {12, 2}, {35, 2}, {36, 3},
                                               {50, 3}, {66, 3}, {67, 4}, {85, 4}, {86, 5}, {99, 5}, {500, 5}};
  for (const auto& [value, stars] : cases) EXPECT_EQ(RatingToStars(value), stars) << value;
  // The one-byte rating of an ID3 tag is brought to the same scale of 0 to 99; 196 becomes 77,
  // which is four stars.
  const std::pair<int, int32_t> popm[] = {{0, 0}, {1, 1}, {64, 25}, {128, 50}, {196, 77}, {254, 99}, {255, 99}};
  for (const auto& [b, v] : popm) EXPECT_EQ(shell_detail::POPMRatingValue(static_cast<uint8_t>(b)), v) << b;
  // Stars 1 to 5 become 1, 25, 50, 75 and 99. Both quote styles, the element form and the older
  // xap prefix are accepted; 9 is held at 99, and -1 or text that is no number gives 0.
  const std::pair<const char*, int32_t> xmp[] = {
      {"xmp:Rating=\"1\"", 1},  {"xmp:Rating='2'", 25},  {"<xmp:Rating>3</xmp:Rating>", 50}, {"xmp:Rating=\"4\"", 75},
      {"xmp:Rating=\"5\"", 99}, {"xmp:Rating=\"9\"", 99}, {"xmp:Rating=\"-1\"", 0},           {"xmp:Rating=\"0\"", 0},
      {"xap:Rating=\"2\"", 25}, {"no rating", 0},         {"xmp:Rating=\"x\"", 0}};
  for (const auto& [text, v] : xmp) EXPECT_EQ(shell_detail::XMPRatingValue(text), v) << text;
}

TEST(ShellRating, RatingsAreReadFromEachFormatsOwnMetadata) {
  TempDir dir;
  // Each case gives the raw value and the stars derived from it. The .png holds the bytes of a
  // rated JPEG and still gives 0, so the extension is what counts, in upper or lower case. The
  // damaged entries claim sizes far beyond their data, and cut.mp3 stops after 30 bytes, right
  // behind the id of its rating frame: 10 for the header, 16 for the title frame and 4 for the id.
  struct Case { const char* name; std::string bytes; int32_t value; int32_t stars; } cases[] = {
      {"photo.jpg", Jpeg(XmpPacket("4")), 75, 4},
      {"photo.JFIF", Jpeg(XmpPacket("1")), 1, 1},
      {"lower.jpg", Jpeg("<xmp:Rating>5</xmp:Rating>"), 99, 5},
      {"scan.tif", Tiff(XmpPacket("2")), 25, 2},
      {"clip.mp4", Box("ftyp", "isom") + Box("uuid", std::string(reinterpret_cast<const char*>(
                                                   "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC"), 16) +
                                                   XmpPacket("5")),
       99, 5},
      {"movie.MOV", Box("ftyp", "qt  ") + Box("moov", Box("mvhd", "x") + Box("udta", Box("XMP_", XmpPacket("3")))),
       50, 3},
      {"song.mp3", Id3(3, 196), 77, 4},
      {"song4.mp3", Id3(4, 64), 25, 2},
      {"music.wma", Asf(50), 50, 3},
      {"video.wmv", Asf(99), 99, 5},
      {"picture.png", Jpeg(XmpPacket("5")), 0, 0},  // not a format the shell rates
      {"film.avi", "RIFF....AVI LIST", 0, 0},
      {"damaged.jpg", "\xFF\xD8\xFF\xE1\xFF\xFF short", 0, 0},
      {"damaged.mp4", Box("moov", "") + std::string("\xFF\xFF\xFF\xFFudta", 8), 0, 0},
      {"huge.wma", Asf(50).substr(0, 16) + std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8) + "\x01\0\0\0\1\2", 0, 0},
      {"cut.mp3", Id3(3, 255).substr(0, 30), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name, c.bytes);
    EXPECT_EQ(GetFileRatingValue(path), c.value);
    EXPECT_EQ(TAttributeInfo(path).Rating(), c.stars);
  }
  // Truncations of every rated fixture read without harm.
  for (const std::string& bytes : {Jpeg(XmpPacket("4")), Tiff(XmpPacket("2")), Id3(4, 9), Asf(1)})
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::string path = dir.File("t.wma", bytes.substr(0, n));
      EXPECT_LE(GetFileRating(path), 5);
    }
}

TEST(ShellLinks, LnkTargetIsThePathTheLinkStores) {
  TempDir dir;
  EXPECT_EQ(GetLinkTarget(dir.File("a.lnk", Lnk(false))), "C:\\Docs\\a.txt");
  EXPECT_EQ(GetLinkTarget(dir.File("w.lnk", Lnk(true))), "C:\\Dokumente\\Ünï.txt");
  // Without link information the relative path stands.
  std::string relative = Lnk(false);
  // The flags follow the 4-byte size and 16-byte id, so they start at 0x14. Leaving out 0x02 says
  // that there is no link information.
  relative[0x14] = static_cast<char>(0x01 | 0x08 | 0x80);
  // Takes out the link information and keeps the last 8 bytes, the relative path with its count;
  // otherwise the reader would take the old block for that path.
  relative.erase(0x4C + 6, relative.size() - (0x4C + 6) - 8);
  EXPECT_EQ(GetLinkTarget(dir.File("r.lnk", relative)), "rel");
  EXPECT_EQ(TAttributeInfo(dir.File("Doc.LNK", Lnk(false))).Link(), "C:\\Docs\\a.txt");
  // Not a shortcut, cut short anywhere, or a link-info size past the end.
  EXPECT_EQ(GetLinkTarget(dir.File("text.lnk", "just text")), "");
  const std::string full = Lnk(true);
  for (size_t n = 0; n < full.size(); ++n) {
    const std::string got = GetLinkTarget(dir.File("cut.lnk", full.substr(0, n)));
    // A cut file may still yield a path or part of one, but never text from somewhere else in the
    // file.
    EXPECT_TRUE(got.empty() || got == "rel" || got.find("C:\\") == 0) << n;
  }
  std::string bad = Lnk(false);
  // This is the top byte of the little-endian block size, so the block now claims about 2 GB.
  bad[0x4C + 6 + 3] = '\x7F';
  EXPECT_EQ(GetLinkTarget(dir.File("bad.lnk", bad)), "");
  EXPECT_EQ(GetLinkTarget(dir / "missing.lnk"), "");
}

TEST(ShellLinks, UrlFilesThroughTheIniReader) {
  TempDir dir;
  // The line ends with CR LF, and neither may remain in the address.
  EXPECT_EQ(GetInternetShortcutURL(dir.File("a.url", "[InternetShortcut]\r\nURL=https://example.org/a?b=1\r\n")),
            "https://example.org/a?b=1");
  // A URL key counts only in its own section; the upper-case extension is still recognised.
  EXPECT_EQ(TAttributeInfo(dir.File("b.URL", "[Other]\nURL=x\n")).Link(), "");
  EXPECT_EQ(GetInternetShortcutURL(dir / "none.url"), "");
  // The file's bytes are taken as UTF-8; what is none becomes U+FFFD.
  EXPECT_EQ(TAttributeInfo(dir.File("c.url", "[InternetShortcut]\nURL=http://h/\xE4\xC3\n")).Link(),
            "http://h/\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(AttributeInfo, OnlyRegularFilesAreRead) {
  TempDir dir;
  TAttributeInfo a;
  a.Tag = 3;
  EXPECT_FALSE(a.LoadFromFile(dir / "missing.jpg"));
  // The name is kept even though the load failed.
  EXPECT_EQ(a.FileName(), dir / "missing.jpg");
  // A folder is refused although its name ends like a link file.
  EXPECT_FALSE(a.LoadFromFile(dir.Folder("folder.url")));
  EXPECT_TRUE(a.LoadFromFile(dir.File("plain.txt", "x")));
  EXPECT_EQ(a.Rating(), 0);
  EXPECT_EQ(a.Link(), "");
  // Tag belongs to the caller, and no load, failed or not, changes it.
  EXPECT_EQ(a.Tag, 3);
  EXPECT_FALSE(GetLongPath(dir / "missing").size());
  EXPECT_EQ(GetLongPath(dir.Path().string() + "/./plain.txt"), std::filesystem::canonical(dir / "plain.txt").string());
}

TEST(VolumeInfo, LabelComesFromTheInstalledHook) {
  // Must be created before a hook is installed, since it stands for the case without one.
  TVolumeInfo none("/tmp");
  EXPECT_EQ(none.VolumeName(), "");
  SetVolumeNameHook([](const std::string& path) { return path.rfind("/media/", 0) == 0 ? "USB STICK" : "root"; });
  TVolumeInfo v;
  v.Tag = 9;
  // The result is false even when a label was found, so success shows only in VolumeName.
  EXPECT_FALSE(v.LoadFromFile("/media/x/a.txt"));  // no caller uses the result
  EXPECT_EQ(v.VolumeName(), "USB STICK");
  EXPECT_FALSE(v.LoadFromFile(""));
  EXPECT_EQ(v.VolumeName(), "USB STICK");  // an empty path leaves the value
  EXPECT_EQ(TVolumeInfo("/home/a").VolumeName(), "root");
  EXPECT_EQ(v.Tag, 9);
  // An exception from the hook is caught and gives an empty label instead of reaching the caller.
  SetVolumeNameHook([](const std::string&) -> std::string { throw std::runtime_error("no storage"); });
  EXPECT_EQ(GetVolumeName("/x"), "");
  // The hook outlives this test, so it is removed here; without one the label is empty again.
  SetVolumeNameHook({});
  EXPECT_EQ(GetVolumeName("/x"), "");
}
