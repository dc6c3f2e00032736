#include "textengine/zip/KOBZIPObjects.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/platform/ReadOnlyFile.h"
#include "tests/common/TempDir.h"

namespace {

// A small ZIP writer for fixtures, so that each test states exactly which
// header fields it sets (sizes, flags, CRC, ZIP64 records).
struct Entry {
  std::string name;
  std::string data;
  bool deflate = true;
  uint16_t flags = 0;
  bool zip64 = false;              // sizes in ZIP64 extra fields
  bool badCRC = false;             // store a CRC that does not match
  int64_t declaredSize = -1;       // uncompressed size to declare (-1: real)
  uint16_t method = 0xFFFF;        // explicit method (0xFFFF: by `deflate`)
  bool zip64Offset = false;        // also the local header offset in the extra field
};

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

std::string RawDeflate(const std::string& data) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string BuildZip(const std::vector<Entry>& entries, bool zip64Directory = false) {
  std::string out, central;
  for (const Entry& e : entries) {
    uint16_t method = e.method != 0xFFFF ? e.method : (e.deflate ? 8 : 0);
    std::string payload = method == 8 ? RawDeflate(e.data) : e.data;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size())));
    if (e.badCRC) crc ^= 0x5A5A5A5A;
    uint64_t usize = e.declaredSize >= 0 ? static_cast<uint64_t>(e.declaredSize) : e.data.size();
    uint64_t csize = payload.size();
    uint64_t offset = out.size();
    uint16_t version = e.zip64 ? 45 : 20;

    std::string localExtra;
    if (e.zip64) {
      Put16(localExtra, 0x0001);
      Put16(localExtra, 16);
      Put64(localExtra, usize);
      Put64(localExtra, csize);
    }
    Put32(out, 0x04034b50);
    Put16(out, version);
    Put16(out, e.flags);
    Put16(out, method);
    Put16(out, 0);  // time
    Put16(out, 0x21);  // date 1980-01-01
    Put32(out, crc);
    Put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(csize));
    Put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(usize));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(localExtra.size()));
    out += e.name;
    out += localExtra;
    out += payload;

    std::string centralExtra;
    if (e.zip64) {
      Put16(centralExtra, 0x0001);
      Put16(centralExtra, e.zip64Offset ? 24 : 16);
      Put64(centralExtra, usize);
      Put64(centralExtra, csize);
      if (e.zip64Offset) Put64(centralExtra, offset);
    }
    Put32(central, 0x02014b50);
    Put16(central, version);
    Put16(central, version);
    Put16(central, e.flags);
    Put16(central, method);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(csize));
    Put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(usize));
    Put16(central, static_cast<uint32_t>(e.name.size()));
    Put16(central, static_cast<uint32_t>(centralExtra.size()));
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, e.zip64 && e.zip64Offset ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
    central += e.name;
    central += centralExtra;
  }
  uint64_t cdOffset = out.size();
  out += central;
  if (zip64Directory) {
    uint64_t eocd64 = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, entries.size());
    Put64(out, entries.size());
    Put64(out, central.size());
    Put64(out, cdOffset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, eocd64);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, zip64Directory ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put16(out, zip64Directory ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put32(out, zip64Directory ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
  Put32(out, zip64Directory ? 0xFFFFFFFF : static_cast<uint32_t>(cdOffset));
  Put16(out, 0);
  return out;
}

// Text of `n` bytes that does not repeat in short cycles, so a deflated
// entry is not trivially small.
std::string Pattern(size_t n, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

const char* kCoreXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties><dc:title>T\xC3\xA4st</dc:title>"
    "</cp:coreProperties>";

}  // namespace

TEST(ZipFileExtractor, ReadsEntriesOfEveryStorageKind) {
  struct Case {
    const char* label;
    std::string data;
    bool deflate;
    bool zip64;
  } cases[] = {
      {"stored", kCoreXml, false, false},
      {"deflated", kCoreXml, true, false},
      {"empty stored", "", false, false},
      {"empty deflated", "", true, false},
      {"exactly 1024 bytes", Pattern(1024), true, false},
      {"1025 bytes", Pattern(1025), false, false},
      {"5000 bytes", Pattern(5000), true, false},
      {"200000 bytes (several read chunks)", Pattern(200000), true, false},
      {"binary with NUL bytes", std::string("\0\x01\xFF\0z", 5), false, false},
      {"ZIP64 stored", Pattern(3000, 7), false, true},
      {"ZIP64 deflated", Pattern(3000, 8), true, true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::vector<Entry> entries = {{"mimetype", "application/test", false},
                                  {"docProps/core.xml", c.data, c.deflate, 0, c.zip64},
                                  {"docProps/app.xml", "<app/>", true}};
    auto path = dir.File("a.zip", BuildZip(entries, c.zip64));
    TZipFileExtractor x(path);
    std::string got = x.ExtractToString("docProps/core.xml");
    EXPECT_EQ(got, c.data) << c.label;
    EXPECT_EQ(x.LastResult(), zerOK) << c.label;
    EXPECT_FALSE(x.LastFailed()) << c.label;
    EXPECT_TRUE(x.ExtractedText.empty()) << c.label;
    // The same object reads further entries.
    EXPECT_EQ(x.ExtractToString("docProps/app.xml"), "<app/>") << c.label;
    EXPECT_EQ(x.ExtractToString("mimetype"), "application/test") << c.label;
  }
}

TEST(ZipFileExtractor, NamesMatchExactlyFirstThenIgnoringASCIICase) {
  TempDir dir;
  auto path = dir.File("a.zip", BuildZip({{"META.xml", "upper", true},
                                          {"meta.XML", "mixed", true},
                                          {"meta.xml", "exact", true},
                                          {"Caf\xC3\xA9.txt", "cafe", false},
                                          {"dir/", "", false}}));
  struct Case {
    std::string name;
    std::string expected;
    TZipExtractResult result;
  } cases[] = {
      {"meta.xml", "exact", zerOK},          // exact match wins although later
      {"META.xml", "upper", zerOK},
      {"Meta.Xml", "upper", zerOK},          // first case-folded match
      {"CAF\xC3\xA9.TXT", "cafe", zerOK},    // ASCII letters fold, other bytes exact
      {"CAF\xC3\x89.TXT", "", zerEntryNotFound},
      {"dir/", "", zerOK},
      {"meta", "", zerEntryNotFound},
      {"meta.xml ", "", zerEntryNotFound},
      {"", "", zerEntryNotFound},
      {std::string("meta.xml\0", 9), "", zerEntryNotFound},
  };
  TZipFileExtractor x(path);
  for (const auto& c : cases) {
    EXPECT_EQ(x.ExtractToString(c.name), c.expected) << c.name;
    EXPECT_EQ(x.LastResult(), c.result) << c.name;
    EXPECT_FALSE(x.LastFailed()) << c.name;
  }
}

// Names without the UTF-8 flag (bit 11) are in code page 437, as older
// archivers write them; some archivers write UTF-8 without the flag, and
// those names match by their bytes as before. Flagged names compare as
// UTF-8 bytes only.
TEST(ZipFileExtractor, UnflaggedNamesMatchByBytesOrByTheirCodePage437Decoding) {
  constexpr uint16_t kUTF8 = 0x800;
  const std::vector<Entry> cp437 = {{"\x84.xml", "cp437 a-umlaut", true},
                                    {"M\x94\x94.XML", "cp437 upper", false},
                                    {"docProps/\x8E" "nderung.xml", "cp437 in a folder", true}};
  const std::vector<Entry> flagged = {{"\xC3\xA4.xml", "flagged", true, kUTF8},
                                      {"\x94.xml", "flagged, not UTF-8", true, kUTF8}};
  const std::vector<Entry> unflaggedUTF8 = {{"Caf\xC3\xA9.xml", "unflagged UTF-8", true}};
  // Matches by bytes come first, wherever they stand in the directory; then
  // an exact decoding before one that differs in ASCII case.
  const std::vector<Entry> both = {{"\x84.xml", "cp437", true}, {"\xC3\xA4.XML", "bytes ignoring case", true}};
  const std::vector<Entry> decodings = {{"\x84.XML", "cp437 other case", true}, {"\x84.xml", "cp437", true}};
  const struct {
    const char* label;
    const std::vector<Entry>& entries;
    std::string name;
    std::string expected;
    TZipExtractResult result;
  } cases[] = {
      {"code page 437 name", cp437, "\xC3\xA4.xml", "cp437 a-umlaut", zerOK},
      {"code page 437 name by its bytes", cp437, "\x84.xml", "cp437 a-umlaut", zerOK},
      {"code page 437 name ignoring ASCII case", cp437, "m\xC3\xB6\xC3\xB6.xml", "cp437 upper", zerOK},
      {"non-ASCII letters do not fold", cp437, "M\xC3\x96\xC3\x96.XML", "", zerEntryNotFound},
      {"code page 437 name in a folder", cp437, "docProps/\xC3\x84nderung.xml", "cp437 in a folder", zerOK},
      {"flagged UTF-8 name", flagged, "\xC3\xA4.xml", "flagged", zerOK},
      {"flagged name is not decoded", flagged, "\xC3\xB6.xml", "", zerEntryNotFound},
      {"flagged name by its bytes", flagged, "\x94.xml", "flagged, not UTF-8", zerOK},
      {"unflagged UTF-8 name", unflaggedUTF8, "Caf\xC3\xA9.xml", "unflagged UTF-8", zerOK},
      {"unflagged UTF-8 name ignoring ASCII case", unflaggedUTF8, "CAF\xC3\xA9.XML", "unflagged UTF-8", zerOK},
      {"bytes before code page 437", both, "\xC3\xA4.xml", "bytes ignoring case", zerOK},
      {"exact decoding before one in other case", decodings, "\xC3\xA4.xml", "cp437", zerOK},
      {"first decoding in other case", decodings, "\xC3\xA4.Xml", "cp437 other case", zerOK},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TZipFileExtractor x(dir.File("names.zip", BuildZip(c.entries)));
    EXPECT_EQ(x.ExtractToString(c.name), c.expected);
    EXPECT_EQ(x.LastResult(), c.result);
  }
}

// minizip cannot open an archive whose end record starts at offset 0 (no
// entries at all), nor read an entry whose local header offset is only in
// the ZIP64 field; both give an empty result and count as damaged.
TEST(ZipFileExtractor, ArchivesMinizipCannotOpenGiveEmptyResults) {
  TempDir dir;
  TZipFileExtractor empty(dir.File("empty.zip", BuildZip({})));
  EXPECT_EQ(empty.ExtractToString("meta.xml"), "");
  EXPECT_EQ(empty.LastResult(), zerArchiveError);

  Entry far{"meta.xml", "x", false, 0, true};
  far.zip64Offset = true;
  TZipFileExtractor x(dir.File("far.zip", BuildZip({far}, true)));
  EXPECT_EQ(x.ExtractToString("meta.xml"), "");
  EXPECT_EQ(x.LastResult(), zerArchiveError);
}

TEST(ZipFileExtractor, RefusesEntriesAboveTheCap) {
  const std::string zeros(1 << 20, '\0');  // inflates from about 1 KiB to 1 MiB
  TempDir dir;
  auto path = dir.File("bomb.zip", BuildZip({{"small", Pattern(4096), true},
                                             {"bomb", zeros, true},
                                             {"huge64", "x", false, 0, true, false, int64_t{1} << 40},
                                             {"huge", "x", false, 0, false, false, 0xFFFFFFF0}}));
  TZipFileExtractor x(path);
  EXPECT_EQ(x.MaxEntrySize(), kZipEntrySizeCap);
  x.SetMaxEntrySize(4096);
  struct Case {
    const char* name;
    TZipExtractResult result;
  } cases[] = {
      {"small", zerOK},  // exactly at the cap
      {"bomb", zerEntryTooLarge},
      {"huge64", zerEntryTooLarge},  // declared 1 TiB: refused before anything is read
      {"huge", zerEntryTooLarge},
  };
  for (const auto& c : cases) {
    std::string got = x.ExtractToString(c.name);
    EXPECT_EQ(x.LastResult(), c.result) << c.name;
    EXPECT_EQ(got.size(), c.result == zerOK ? 4096u : 0u) << c.name;
  }
  x.SetMaxEntrySize(4095);
  EXPECT_EQ(x.ExtractToString("small"), "");
  EXPECT_EQ(x.LastResult(), zerEntryTooLarge);
  EXPECT_TRUE(x.LastFailed());

  // With the default cap the 1 MiB entry is fine, the declared 1 TiB is not.
  TZipFileExtractor y(path);
  EXPECT_EQ(y.ExtractToString("bomb"), zeros);
  EXPECT_EQ(y.ExtractToString("huge64"), "");
  EXPECT_EQ(y.LastResult(), zerEntryTooLarge);
}

TEST(ZipFileExtractor, DamagedEntriesFail) {
  const std::string text = Pattern(3000, 3);
  struct Case {
    const char* label;
    Entry entry;
    TZipExtractResult result;
  } cases[] = {
      {"encrypted flag", {"e", text, true, 0x0001}, zerEncrypted},
      {"encrypted stored", {"e", text, false, 0x0041}, zerEncrypted},
      {"CRC error deflated", {"e", text, true, 0, false, true}, zerCRCError},
      {"CRC error stored", {"e", text, false, 0, false, true}, zerCRCError},
      {"CRC error ZIP64", {"e", text, true, 0, true, true}, zerCRCError},
      // Declared sizes that disagree with the data.
      {"declared too small", {"e", text, true, 0, false, false, 100}, zerDataError},
      {"declared too small, stored", {"e", text, false, 0, false, false, 100}, zerDataError},
      {"declared too large, stored", {"e", text, false, 0, false, false, 3001}, zerDataError},
      // Declared larger than the stream: the stream ends early.
      {"declared too large", {"e", text, true, 0, false, false, 5000}, zerDataError},
      {"bzip2 method", {"e", text, false, 0, false, false, -1, 12}, zerUnsupported},
  };
  TempDir dir;
  for (const auto& c : cases) {
    auto path = dir.File("d.zip", BuildZip({{"ok", "fine", true}, c.entry}));
    TZipFileExtractor x(path);
    EXPECT_EQ(x.ExtractToString("e"), "") << c.label;
    EXPECT_EQ(x.LastResult(), c.result) << c.label;
    EXPECT_TRUE(x.LastFailed()) << c.label;
    EXPECT_EQ(x.ExtractToString("ok"), "fine") << c.label;
  }
}

TEST(ZipFileExtractor, UnreadableArchivesFail) {
  TempDir dir;
  const std::string good = BuildZip({{"meta.xml", kCoreXml, true}});
  std::mt19937 rng(42);
  std::string garbage(5000, '\0');
  for (auto& c : garbage) c = static_cast<char>(rng());
  std::string fifo = dir / "fifo.zip";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* label;
    std::string path;
  } cases[] = {
      {"missing", dir / "missing.zip"},
      {"empty file", dir.File("empty.zip", "")},
      {"garbage", dir.File("garbage.zip", garbage)},
      {"text", dir.File("text.zip", "PK this is not an archive")},
      {"truncated before the directory", dir.File("t1.zip", good.substr(0, good.size() / 2))},
      {"truncated inside the end record", dir.File("t2.zip", good.substr(0, good.size() - 5))},
      {"folder", dir.Folder("folder.zip")},
      {"FIFO", fifo},
      {"device", "/dev/zero"},
      {"below a regular file", dir.File("plain", "x") + "/a.zip"},
      {"empty name", ""},
      {"name with NUL", dir.File("ok.zip", good) + std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    TZipFileExtractor x(c.path);
    EXPECT_EQ(x.ExtractToString("meta.xml"), "") << c.label;
    EXPECT_EQ(x.LastResult(), zerArchiveError) << c.label;
    EXPECT_TRUE(x.LastFailed()) << c.label;
  }
  // A failure does not stick to the object.
  TZipFileExtractor x(dir.File("ok.zip", good));
  EXPECT_EQ(x.ExtractToString("meta.xml"), kCoreXml);
  EXPECT_EQ(x.LastResult(), zerOK);
}

TEST(ZipFileExtractor, DeniedArchiveFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const std::string path = dir.File("denied.zip", BuildZip({{"meta.xml", kCoreXml, true}}));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  TZipFileExtractor x(path);
  EXPECT_EQ(x.ExtractToString("meta.xml"), "");
  EXPECT_EQ(x.LastResult(), zerArchiveError);
}

// minizip reads headers a few bytes at a time; the extractor serves those
// reads from a window of the file. A central directory several windows long
// (names of 300 bytes) is walked across every window edge: each entry is
// found with its own bytes, by exact name and ignoring case, and a missing
// name is missing.
TEST(ZipFileExtractor, LongCentralDirectoriesAreWalkedAcrossReadWindows) {
  std::vector<Entry> entries;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "dir/" + std::string(290, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".xml";
    entries.push_back({name, "entry " + std::to_string(i), i % 2 == 0});
  }
  TempDir dir;
  const std::string path = dir.File("many.zip", BuildZip(entries));
  for (int i : {0, 1, 873, 874, 875, 1499, 2998, 2999}) {
    SCOPED_TRACE(i);
    TZipFileExtractor x(path);
    EXPECT_EQ(x.ExtractToString(entries[i].name), entries[i].data);
    std::string upper = entries[i].name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(x.ExtractToString(upper), entries[i].data);
  }
  TZipFileExtractor x(path);
  EXPECT_EQ(x.ExtractToString("dir/missing.xml"), "");
  EXPECT_EQ(x.LastResult(), zerEntryNotFound);
}

// A disk that fails after N bytes, for every N up to a whole read: the
// central directory, the local header and the entry's data each meet the
// failure somewhere in the sweep. Every failure is an archive error (never a
// cut-off entry or a missing one), and once N covers the whole read the
// entry comes out as written.
TEST(ZipFileExtractor, ReadErrorAnywhereIsAnArchiveErrorNeverACutOffArchive) {
  TempDir dir;
  const std::string data = Pattern(3000);
  for (bool deflate : {false, true}) {
    const std::string path = dir.File("a.zip", BuildZip({{"first.txt", "x", false}, {"meta.xml", data, deflate}}));
    bool succeeded = false;
    for (int64_t n = 0; n < 12000 && !succeeded; n += 11) {
      ReadOnlyFileFailReadsAfter(n);
      TZipFileExtractor x(path);
      const std::string got = x.ExtractToString("meta.xml");
      ReadOnlyFileFailReadsAfter(-1);
      if (x.LastResult() == zerOK) {
        EXPECT_EQ(got, data) << "deflate " << deflate << " after " << n;
        // Nothing short of the entry's stored bytes can have been enough.
        EXPECT_GE(static_cast<size_t>(n), deflate ? RawDeflate(data).size() : data.size()) << "deflate " << deflate;
        succeeded = true;
      } else {
        ASSERT_EQ(x.LastResult(), zerArchiveError) << "deflate " << deflate << " after " << n;
      }
    }
    EXPECT_TRUE(succeeded) << "deflate " << deflate;
    // No failure left behind.
    ReadOnlyFileFailReadsAfter(30);
    ReadOnlyFileFailReadsAfter(-1);
    EXPECT_EQ(TZipFileExtractor(path).ExtractToString("meta.xml"), data);
  }
}

// Every cut and many damaged bytes of a small archive: the extractor must
// neither crash nor read out of bounds (the sanitizers watch), and whatever it
// returns on success is the entry as written.
TEST(ZipFileExtractor, SurvivesEveryTruncationAndRandomDamage) {
  const std::string data = Pattern(2000, 5);
  for (bool zip64 : {false, true}) {
    const std::string good =
        BuildZip({{"a.txt", "alpha", false, 0, zip64}, {"meta.xml", data, true, 0, zip64}}, zip64);
    TempDir dir;
    // minizip finds the directory through the end record, or through the
    // ZIP64 locator alone, and reads missing fields after them as zeros; a
    // cut that leaves those records may still read the intact entry.
    const size_t tail = zip64 ? 22 + 20 : 22;
    for (size_t len = 0; len < good.size(); ++len) {
      TZipFileExtractor x(dir.File("t.zip", good.substr(0, len)));
      std::string got = x.ExtractToString("meta.xml");
      if (len + tail <= good.size()) {
        EXPECT_TRUE(x.LastFailed()) << len;
      }
      EXPECT_EQ(got, x.LastResult() == zerOK ? data : "") << len;
    }
    std::mt19937 rng(zip64 ? 9 : 8);
    for (int round = 0; round < 400; ++round) {
      std::string bad = good;
      int hits = 1 + static_cast<int>(rng() % 4);
      for (int h = 0; h < hits; ++h) bad[rng() % bad.size()] = static_cast<char>(rng());
      TZipFileExtractor x(dir.File("r.zip", bad));
      std::string got = x.ExtractToString("meta.xml");
      EXPECT_EQ(got, x.LastResult() == zerOK ? data : "") << round;
    }
  }
}
