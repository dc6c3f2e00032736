#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "foundation/platform/UTF8Utils.h"

#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

constexpr TCodePageID M = BOMDetectionMarker;

std::string Repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Runs each test once with the normal chunk size and once with chunks of a
// few bytes, so that every chunk border is crossed.
class ChunkedTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { TextFilesChunkSizeForTests(GetParam()); }
  void TearDown() override { TextFilesChunkSizeForTests(0); }
  TempDir dir;
};

// Japanese lines whose zero bytes (from 一, 最 and the line breaks) fall in
// the UTF-32 pattern of the other byte order: in UTF-16LE with the first
// line, in UTF-16BE without it (the line's odd length moves the zeros).
constexpr std::u16string_view kJapaneseFirstLine = u"一月の最初の日曜日。\n";
constexpr std::u16string_view kJapaneseLines = u"東京は一日中晴れ。\n最高気温は十一度。\n";

std::string ChunkName(const ::testing::TestParamInfo<size_t>& info) {
  return info.param == 0 ? std::string("WholeChunks") : "Chunks" + std::to_string(info.param);
}

}  // namespace

class DetectEncodingTest : public ChunkedTest {};

TEST_P(DetectEncodingTest, MarksCountersAndTheUTF8Walk) {
  struct Case { const char* what; std::string bytes; TCodePageID withMarker; } cases[] = {
      {"empty", "", cpASCII},
      {"one ASCII byte", "A", cpASCII},
      {"one zero byte", Bytes({0x00}), cpASCII},
      // A lone byte above 0x7F is not ASCII: it is no UTF-8 sequence.
      {"one high byte", Bytes({0xE9}), cpWindowsANSI},
      {"FF FE", Bytes({0xFF, 0xFE}), cpUTF16LE + M},
      {"FF FE 00", Bytes({0xFF, 0xFE, 0x00}), cpUTF16LE + M},
      {"FF FE 00 00", Bytes({0xFF, 0xFE, 0x00, 0x00}), cpUTF32LE + M},
      {"00 00 FE FF", Bytes({0x00, 0x00, 0xFE, 0xFF}), cpUTF32BE + M},
      {"FE FF", Bytes({0xFE, 0xFF}), cpUTF16BE + M},
      {"UTF-8 mark", Bytes({0xEF, 0xBB, 0xBF}), cpUTF8BOM + M},
      {"UTF-8 mark, text", Bytes({0xEF, 0xBB, 0xBF, 'a'}), cpUTF8BOM + M},
      {"half a UTF-8 mark", Bytes({0xEF, 0xBB}), cpWindowsANSI},
      {"UTF-7 38", "+/v8", cpUTF7 + M},
      {"UTF-7 39", "+/v9", cpUTF7 + M},
      {"UTF-7 2B", "+/v+", cpUTF7 + M},
      {"UTF-7 2F", "+/v/", cpUTF7 + M},
      {"not UTF-7", "+/v-", cpASCII},
      {"UTF-1", Bytes({0xF7, 0x64, 0x4C}), 100 + M},
      {"SCSU", Bytes({0x0E, 0xFE, 0xFF}), 101 + M},
      {"BOCU-1", Bytes({0xFB, 0xEE, 0x28}), 102 + M},
      {"UTF-EBCDIC", Bytes({0xDD, 0x73, 0x66, 0x73}), 103 + M},
      {"GB-18030", Bytes({0x84, 0x31, 0x95, 0x33, 0x41}), cpGB18030 + M},
      {"UTF-16LE by zeros", Bytes({0x41, 0x00, 0x42, 0x00}), cpUTF16LE},
      {"UTF-16BE by zeros", Bytes({0x00, 0x41, 0x00, 0x42}), cpUTF16BE},
      {"UTF-32LE by zeros", Bytes({0x41, 0, 0, 0, 0x42, 0, 0, 0}), cpUTF32LE},
      {"UTF-32BE by zeros", Bytes({0, 0, 0, 0x41}), cpUTF32BE},
      // UTF-16 whose zero bytes look like UTF-32 that would lose units.
      {"UTF-16LE emoji, zeros as UTF-32", Bytes({0x3D, 0xD8, 0x00, 0xDE, 0x20, 0x00, 0x61, 0x00, 0x0A, 0x00}),
       cpUTF16LE},
      {"UTF-16BE Japanese, space, emoji and break, zeros as UTF-32", UTF16Bytes(u"最高気温は十一度 😀\n", true),
       cpUTF16BE},
      {"UTF-16LE Ukrainian, emoji and break, zeros as UTF-32", UTF16Bytes(u"Копіювати 😀\n", false), cpUTF16LE},
      {"UTF-16BE Russian with Ѐ and a break, zeros as UTF-32", UTF16Bytes(u"Ѐто тест\n", true), cpUTF16BE},
      // The byte order of the UTF-32 guess says nothing about UTF-16's: the
      // line breaks show it.
      {"UTF-16LE Japanese lines, zeros as UTF-32BE",
       UTF16Bytes(std::u16string(kJapaneseFirstLine) + std::u16string(kJapaneseLines), false), cpUTF16LE},
      {"UTF-16BE Japanese lines, zeros as UTF-32LE", UTF16Bytes(kJapaneseLines, true), cpUTF16BE},
      // A short line with its break is enough.
      {"UTF-16LE emoji and CR LF, zeros as UTF-32", Bytes({0x3D, 0xD8, 0x00, 0xDE, 0x0D, 0x00, 0x0A, 0x00}), cpUTF16LE},
      {"UTF-16BE 一样. and LF, zeros as UTF-32", Bytes({0x4E, 0x00, 0x68, 0x37, 0x00, 0x2E, 0x00, 0x0A}), cpUTF16BE},
      // A space decides only where the other order is no text (here U+0001).
      {"UTF-16BE Ādažu novads, zeros as UTF-32", UTF16Bytes(u"Ādažu novads", true), cpUTF16BE},
      // A space swapped is U+2000, an ASCII letter swapped an ideograph such
      // as U+4100: where both orders read as text and no line break tells
      // them apart, the UTF-32 guess stands (and refuses the file) rather
      // than risk the wrong order.
      {"UTF-16LE Korean with spaces and no break, zeros as UTF-32", UTF16Bytes(u"책갈피를 저장할 수 없습니다.", false),
       cpUTF32LE},
      {"a U+2000 U+2000 U+2000 in UTF-16LE, spaces in BE", Bytes({0x61, 0x00, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20}),
       cpUTF32BE},
      {"U+2000 U+2000 U+2000 a in UTF-16BE, spaces in LE", Bytes({0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x61}),
       cpUTF32LE},
      {"U+2000 AA in UTF-16BE, a space in LE", Bytes({0x20, 0x00, 0x00, 0x41, 0x00, 0x41}), cpUTF32BE},
      {"丁 U+2000 AA in UTF-16LE, a space in BE", Bytes({0x01, 0x4E, 0x00, 0x20, 0x41, 0x00, 0x41, 0x00}),
       cpUTF32LE},
      {"U+2000 NN in UTF-16BE, a space and 一一 in LE", UTF16Bytes(u"\u2000NN", true), cpUTF32BE},
      {"一 a and emoji in UTF-16BE: too little to tell", Bytes({0x4E, 0x00, 0x00, 0x20, 0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00}),
       cpUTF32BE},
      // Both UTF-16 orders decode, neither shows a break or space: the UTF-32
      // guess stands (and refuses the file).
      {"A一一一 in UTF-16LE, zeros as UTF-32BE", Bytes({0x41, 0x00, 0x00, 0x4E, 0x00, 0x4E, 0x00, 0x4E}), cpUTF32BE},
      {"一A一一 in UTF-16BE, zeros as UTF-32LE", Bytes({0x4E, 0x00, 0x00, 0x41, 0x4E, 0x00, 0x4E, 0x00}), cpUTF32LE},
      {"UTF-32 and UTF-16 both lose units", Bytes({0x41, 0xDC, 0x00, 0xDE, 0x20, 0x00, 0x61, 0x00}), cpUTF32LE},
      {"five ASCII bytes", "hello", cpASCII},
      {"UTF-8", "a\xC3\xA4 b", cpUTF8},
      {"UTF-8 four bytes", "\xF0\x9F\x98\x80", cpUTF8},
      {"overlong counts as valid", "\xC0\xAF", cpUTF8},
      {"encoded surrogate counts as valid", "\xED\xA0\x80", cpUTF8},
      {"value above U+10FFFF counts as valid", "\xF4\x90\x80\x80", cpUTF8},
      {"Windows-1252", "\xE4x", cpWindowsANSI},
      {"lone continuation byte", "ab\x80", cpWindowsANSI},
      {"truncated at the end", "ab\xC3", cpWindowsANSI},
      {"truncated four-byte sequence", "ab\xF0\x9F\x98", cpWindowsANSI},
      {"byte F8", "ab\xF8\x80\x80\x80\x80", cpWindowsANSI},
      {"zeros inside UTF-8", std::string("a\0\xC3\xA4", 4), cpUTF8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("f.txt", c.bytes);
    EXPECT_EQ(DetectEncoding(path, true), c.withMarker);
    const TCodePageID plain = c.withMarker > M ? c.withMarker - M : c.withMarker;
    EXPECT_EQ(DetectEncoding(path, false), plain);
    // Bytes already in memory are detected by the same rules.
    EXPECT_EQ(DetectEncodingOfBytes(c.bytes, true), c.withMarker);
    EXPECT_EQ(DetectEncodingOfBytes(c.bytes, false), plain);
    TCodePageID enc = -1;
    bool hasBOM = !(c.withMarker > M);
    EXPECT_TRUE(DetectEncodingAndBOM(path, enc, hasBOM));
    EXPECT_EQ(enc, plain);
    EXPECT_EQ(hasBOM, c.withMarker > M);
  }
}

TEST_P(DetectEncodingTest, ZeroCountsStopAtTheFirstHighBytePastIndex500) {
  // Zeros, then a unit that no UTF-16 reading pairs (so that a guess of
  // UTF-32 stands).
  const std::string tail = Bytes({0x00, 0x00, 0x00, 0x41, 0xDC});
  struct Case { const char* what; std::string bytes; TCodePageID expected; } cases[] = {
      // The high byte at index 500 does not stop the count: the zeros after
      // it turn the counters into the UTF-32 pattern.
      {"high byte at 500", Repeat(std::string("A\0", 2), 250) + "\xE9" + tail, cpUTF32LE},
      {"high byte at 501", Repeat(std::string("A\0", 2), 250) + "A\xE9" + tail, cpUTF16LE},
      {"high byte at 900", Repeat(std::string("A\0", 2), 450) + "\xE9" + tail, cpUTF16LE},
      // A large ASCII file is counted to its end.
      {"ASCII then zeros", Repeat("abcd", 5000) + Bytes({0x00, 0x41, 0x00, 0x42}), cpUTF16BE},
      // Past the stop, the UTF-8 walk still sees every byte.
      {"late invalid byte", Repeat("abcd", 200) + "\xC3\xA4" + Repeat("x", 3000) + "\xFF", cpWindowsANSI},
      {"late truncated", Repeat("abcd", 200) + "\xC3\xA4" + Repeat("x", 3000) + "\xE2\x82", cpWindowsANSI},
      {"late valid", Repeat("abcd", 200) + "\xC3\xA4" + Repeat("x", 3000) + "\xE2\x82\xAC", cpUTF8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DetectEncoding(dir.File("f.txt", c.bytes), true), c.expected);
  }
}

// Runs of plain ASCII are passed over a word at a time: a zero or a high
// byte counts where it stands, at every position of a word.
TEST_P(DetectEncodingTest, ZerosAndHighBytesCountAtEveryPositionOfAWord) {
  const std::string pairs("x\0y\0", 4);
  for (size_t offset = 0; offset < 24; ++offset) {
    for (size_t tail : {0, 5, 13}) {
      const std::string bytes = std::string(offset, 'a') + pairs + std::string(tail, 'b');
      SCOPED_TRACE(Hex(bytes));
      EXPECT_EQ(DetectEncoding(dir.File("f.txt", bytes), true), offset % 2 == 0 ? 1200 : 1201);
    }
  }
  // Zeros after the first high byte past index 500 are not counted.
  for (size_t at = 492; at < 510; ++at) {
    SCOPED_TRACE(at);
    const std::string bytes = std::string(at, 'a') + "\xE9" + pairs;
    EXPECT_EQ(DetectEncoding(dir.File("f.txt", bytes), true), at > 500 ? 1 : at % 2 == 0 ? 1201 : 1200);
  }
}

// The walk over a whole file, byte by byte as the rules say: each lead byte
// asks for as many continuation bytes as it announces; anything else (a
// continuation byte nobody asked for, F8 to FF, a sequence cut short by
// another byte or by the end) breaks it.
bool ReferenceWalk(const std::string& bytes) {
  int need = 0;
  for (unsigned char b : bytes) {
    if (need > 0) {
      if ((b & 0xC0) != 0x80) return false;
      --need;
    } else if (b >= 0x80) {
      if ((b & 0xE0) == 0xC0) need = 1;
      else if ((b & 0xF0) == 0xE0) need = 2;
      else if ((b & 0xF8) == 0xF0) need = 3;
      else return false;
    }
  }
  return need == 0;
}

// Whether text that the walk accepts holds a sequence that decodes to no
// character, by the UTF-8 decoder: such a guess is binary.
bool ReferenceLossy(const std::string& bytes) {
  for (size_t i = 0, len = 0; i < bytes.size(); i += len)
    if (UTF8DecodeAt(bytes, i, len) == kInvalidCodePoint) return true;
  return false;
}

TEST_P(DetectEncodingTest, TheUTF8WalkAtEveryOffsetAndLength) {
  // Sequences whole, cut short, overlong, too long, with stray continuation
  // bytes and invalid lead bytes, placed after ASCII runs of every length so
  // that they fall at every position of the blocks the walk may take at once.
  std::mt19937 rng(4711);
  const std::string parts[] = {"a", "abcdefghijklmnop", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3",
                               "\xE2\x82", "\xF0\x9F\x98", "\x80", "\xBF", "\xC0\xAF", "\xF7\xBF\xBF\xBF",
                               "\xF8", "\xFF", "\xE2\x82\xAC\x80", "\xED\xA0\x80"};
  const std::string valid[] = {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "xyz"};
  // One sequence, whole or cut short, at every offset before a long ASCII run.
  for (size_t offset = 0; offset < 40; ++offset) {
    for (const char* seq : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF0\x9F\x98\x80", "\xC3\xA4\xA4", "\xE0\x9F\xBF",
                            "\xE0\xA0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xC1\xBF"}) {
      const std::string bytes = std::string(offset, 'x') + seq + std::string(40, 'y');
      SCOPED_TRACE(Hex(bytes));
      const std::string path = dir.File("f.txt", bytes);
      EXPECT_EQ(DetectEncoding(path, true), ReferenceWalk(bytes) ? cpUTF8 : cpWindowsANSI);
      EXPECT_EQ(FileIsBinary(path), ReferenceWalk(bytes) && ReferenceLossy(bytes));
    }
  }
  for (int round = 0; round < 400; ++round) {
    std::string bytes(rng() % 40, 'x');
    // Mostly valid text with a fault now and then, so that both results occur.
    for (size_t n = rng() % 24; n > 0; --n)
      bytes += rng() % 6 == 0 ? parts[rng() % std::size(parts)] : valid[rng() % std::size(valid)];
    bytes += std::string(rng() % 3 == 0 ? rng() % 40 : 0, 'y');
    SCOPED_TRACE(Hex(bytes));
    const TCodePageID want = ReferenceWalk(bytes) ? cpUTF8 : cpWindowsANSI;
    const std::string path = dir.File("f.txt", bytes);
    EXPECT_EQ(DetectEncoding(path, true), IsASCII(bytes) ? cpASCII : want);
    EXPECT_EQ(FileIsBinary(path), want == cpUTF8 && ReferenceLossy(bytes));
  }
}

TEST(DetectEncodingChunks, BlockWalkAcrossChunkBordersMatchesTheByteWalk) {
  // The walk may take sixteen bytes at a time; with chunks of 16 bytes and
  // more, a sequence that a block leaves open must be carried into the next
  // chunk, wherever the chunk border falls.
  TempDir dir;
  std::mt19937 rng(2718);
  const std::string parts[] = {"a", "abcdefghijklmnopqrstuvwxyz0123456789", "\xC3\xA4", "\xE2\x82\xAC",
                               "\xF0\x9F\x98\x80", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
                               "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\x80", "\xF8"};
  // Sequences the walk accepts that decode to no character.
  const std::string lossy[] = {"\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const size_t size = rng() % 3 == 0 ? 400 + rng() % 400 : rng() % 120;
    const bool valid = rng() % 2;
    while (bytes.size() < size) bytes += parts[rng() % (valid ? 6 : std::size(parts))];
    if (round % 3 == 0) bytes.insert(rng() % (bytes.size() + 1), lossy[rng() % std::size(lossy)]);
    const TCodePageID want = IsASCII(bytes) ? cpASCII : ReferenceWalk(bytes) ? cpUTF8 : cpWindowsANSI;
    const std::string path = dir.File("f.txt", bytes);
    for (size_t chunk : {size_t{16}, size_t{17}, size_t{31}, size_t{33}, size_t{48}, size_t{100}}) {
      TextFilesChunkSizeForTests(chunk);
      SCOPED_TRACE(Hex(bytes) + " in chunks of " + std::to_string(chunk));
      ASSERT_EQ(DetectEncoding(path, true), want);
      ASSERT_EQ(FileIsBinary(path), want == cpUTF8 && ReferenceLossy(bytes));
    }
  }
  TextFilesChunkSizeForTests(0);
}

TEST_P(DetectEncodingTest, OnlyRegularFilesCount) {
  EXPECT_EQ(DetectEncoding(dir / "missing.txt", true), cpASCII);
  EXPECT_EQ(DetectEncoding(dir.Folder("folder"), true), cpASCII);
  EXPECT_EQ(DetectEncoding(dir.File("file", "x") + "/below", true), cpASCII);
  EXPECT_EQ(DetectEncoding("", true), cpASCII);
  EXPECT_EQ(DetectEncoding(std::string("a\0b", 3), true), cpASCII);
  // Neither may block or run forever.
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(DetectEncoding(fifo, true), cpASCII);
  EXPECT_FALSE(FileIsBinary(fifo));
  EXPECT_EQ(LoadTextFromFileAutoDetect(fifo), "");
  EXPECT_EQ(DetectEncoding("/dev/zero", true), cpASCII);
  EXPECT_FALSE(FileIsBinary("/dev/zero"));
  EXPECT_EQ(LoadTextFromFile("/dev/zero", cpUTF8), "");
  // A symbolic link is followed to its file.
  const std::string target = dir.File("target.txt", Bytes({0xFF, 0xFE, 'a', 0}));
  std::filesystem::create_symlink(target, dir / "link.txt");
  EXPECT_EQ(DetectEncoding(dir / "link.txt", true), cpUTF16LE + M);
}

INSTANTIATE_TEST_SUITE_P(Chunked, DetectEncodingTest, ::testing::Values(size_t{0}, size_t{1}, size_t{3}, size_t{7}),
                         ChunkName);

// Every mark the detection recognises is this long, those of the encodings
// only detected included; a UTF-7 mark only where it ends before the text.
TEST(DetectEncodingMarks, EveryRecognisedMarkHasItsLength) {
  const struct {
    const char* what;
    std::string bytes;
    size_t length;
  } cases[] = {
      {"none", "abc", 0},
      {"empty", "", 0},
      {"half a UTF-8 mark", Bytes({0xEF, 0xBB}), 0},
      {"UTF-8", Bytes({0xEF, 0xBB, 0xBF, 'a'}), 3},
      {"UTF-7 ended", "+/v8-a", 5},
      {"UTF-7 holding the text's first bits", "+/v9AGE-", 0},
      {"UTF-16LE", Bytes({0xFF, 0xFE, 'a', 0}), 2},
      {"UTF-16BE", Bytes({0xFE, 0xFF, 0, 'a'}), 2},
      {"UTF-32LE", Bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), 4},
      {"UTF-32BE", Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}), 4},
      {"UTF-1", Bytes({0xF7, 0x64, 0x4C, 'a'}), 3},
      {"SCSU", Bytes({0x0E, 0xFE, 0xFF, 'a'}), 3},
      {"BOCU-1", Bytes({0xFB, 0xEE, 0x28, 'a'}), 3},
      {"UTF-EBCDIC", Bytes({0xDD, 0x73, 0x66, 0x73, 0x81}), 4},
      {"GB18030", Bytes({0x84, 0x31, 0x95, 0x33, 'a'}), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DetectedMarkLength(c.bytes), c.length);
    if (c.length > 0) {
      EXPECT_GE(DetectEncodingOfBytes(c.bytes, true), BOMDetectionMarker);
    }
  }
}

TEST(TextFileErrors, AFileThatExistsButCannotBeReadRaises) {
  // A regular file whose reading fails even for root.
  const std::string unreadable = "/proc/self/mem";
  EXPECT_THROW(DetectEncoding(unreadable, true), ETextFileError);
  EXPECT_THROW(FileIsBinary(unreadable), ETextFileError);
  EXPECT_THROW(LoadTextFromFile(unreadable, cpUTF8), ETextFileError);
  EXPECT_THROW(LoadTextFromFileAutoDetect(unreadable), ETextFileError);
  try {
    LoadTextFromFile(unreadable, cpUTF16LE);
    FAIL();
  } catch (const ETextFileError& e) {
    EXPECT_EQ(e.FileName(), unreadable);
    EXPECT_NE(e.ErrorCode(), 0);
  }
}

TEST(TextFileErrors, NoPermissionRaisesWhenNotRoot) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempDir dir;
  const std::string path = dir.File("locked.txt", "abc");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_THROW(DetectEncoding(path, false), ETextFileError);
  EXPECT_THROW(LoadTextFromFile(path, cpUTF8), ETextFileError);
}

TEST(LineBreaks, DetectionOrderDecides) {
  struct Case { const char* what; std::string text; TLineBreakID id; std::string chars; } cases[] = {
      {"one CR LF among LFs", "a\r\nb" + Repeat("\n", 100), lbCRLF, "\r\n"},
      {"LF before CR", "a\rb\nc", lbLF, "\n"},
      {"CR", "a\rb", lbCR, "\r"},
      {"NL", "a\x15" "b", lbNL, "\x15"},
      {"FF", "a\x0C", lbFF, "\x0C"},
      {"NEL", "a\xC2\x85", lbNEL, "\xC2\x85"},
      {"lone byte 85 is no NEL", "a\x85", lbNone, "\r\n"},
      {"LS", "x\xE2\x80\xA8y", lbLS, "\xE2\x80\xA8"},
      {"PS", "x\xE2\x80\xA9y", lbPS, "\xE2\x80\xA9"},
      {"VT", "x\x0By", lbVT, "\x0B"},
      {"none", "abc", lbNone, "\r\n"},
      {"empty", "", lbNone, "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DetectLineBreak(c.text), c.id);
    EXPECT_EQ(DetectLineBreakString(c.text), c.chars);
  }
}

TEST(LineBreaks, TextToLinesSplitsAtTheDetectedBreak) {
  struct Case { std::string text; TStrArray lines; } cases[] = {
      {"a\r\nb\r\n", {"a", "b", ""}},
      {"", {""}},
      {"abc", {"abc"}},
      {"a\nb\rc\n", {"a", "b\rc", ""}},
      {"a\r\nb\nc", {"a", "b\nc"}},
      {"\xE2\x80\xA8x\xE2\x80\xA8", {"", "x", ""}},
      {std::string("a\0\nb", 4), {std::string("a\0", 2), "b"}},
  };
  for (const auto& c : cases) {
    TStrArray lines;
    EXPECT_EQ(TextToLines(lines, c.text), static_cast<int32_t>(c.lines.size()));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(LineBreaks, CountLineBreaks) {
  struct Case { std::string text; TLineBreakID id; int32_t count; } cases[] = {
      {"a\r\nb\r\n", lbCRLF, 2},
      {"a\r\nb\r\n", lbLF, 2},
      {"a\r\nb\r\n", lbCR, 2},
      {"\r\r\n\n", lbCRLF, 1},
      {"\r\r\n\n", lbSystem, 2},   // the system's line break is LF
      {"\r\r\n\n", -7, 1},  // not a kind: CR LF pairs
      {"\r\r\n\n", lbNone, 1},
      {"a\xC2\x85\xC2\x85", lbNEL, 2},
      {"\x85\x85", lbNEL, 0},
      {"", lbLF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CountLineBreaks(c.text, c.id), c.count) << c.id;
}

class FileIsBinaryTest : public ChunkedTest {};

TEST_P(FileIsBinaryTest, DecidedOnTheDecodedText) {
  std::string controls;
  for (int i = 0; i < 32; ++i) controls += static_cast<char>(i);
  struct Case { const char* what; std::string bytes; bool binary; } cases[] = {
      {"bytes 00 to 1F", controls, true},
      {"text controls", "a\tb\r\nc\x0B\x0C\x15\x1A" "d", false},
      {"escape", "abc\x1B[0m", true},
      {"zero", std::string("ab\0", 3), true},
      {"control after a long text", Repeat("Grüße ", 500) + "\x07", true},
      {"empty", "", false},
      {"UTF-8 with mark", "\xEF\xBB\xBFok\n", false},
      // Zero bytes of UTF-16 are no control characters once decoded.
      {"UTF-16LE with mark", Bytes({0xFF, 0xFE, 'a', 0, '\n', 0, 0x00, 0x01}), false},
      {"UTF-16LE unit 0001", Bytes({0xFF, 0xFE, 'a', 0, 0x01, 0x00}), true},
      {"UTF-16BE unit 0007", Bytes({0xFE, 0xFF, 0, 'a', 0x00, 0x07}), true},
      {"UTF-16LE odd last byte", Bytes({0xFF, 0xFE, 'a', 0, 0x01}), false},
      {"UTF-16LE without mark", Repeat(std::string("a\0b\0", 4), 300), false},
      {"UTF-32LE", Bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, 0x00, 0x01, 0, 0}), false},
      {"UTF-32LE bell", Bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, 0x07, 0, 0, 0}), true},
      {"UTF-32BE", Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}), false},
      {"UTF-7 bell in a run", "+/v8-ab+AAc-", true},
      {"UTF-7 text", "+/v8-ab+AOQ- " + Repeat("+ZeVnLIqe-", 50), false},
      {"UTF-7 bell after a long run", "+/v8-+" + Repeat("ZeVnLIqe", 40) + "AAc", true},
      {"SCSU mark holds 0E", Bytes({0x0E, 0xFE, 0xFF, 'a'}), true},
      {"Windows-1252", "caf\xE9\r\n", false},
      // A guess (no mark) whose decoding would replace units is binary.
      {"key ring guessed as UTF-32LE", KeyringLikeBytes(), true},
      {"UTF-16LE guess, lone low surrogate", std::string("a\0b\0", 4) + Bytes({0x41, 0xDC}) + std::string("c\0", 2), true},
      {"UTF-16LE guess, high then no low", std::string("a\0b\0", 4) + Bytes({0x3D, 0xD8}) + std::string("c\0", 2), true},
      {"UTF-16LE guess, high surrogate at the end", std::string("a\0b\0", 4) + Bytes({0x3D, 0xD8}), true},
      {"UTF-16LE guess, pair", std::string("a\0b\0", 4) + Bytes({0x3D, 0xD8, 0x01, 0xDE}) + std::string("c\0", 2), false},
      {"UTF-16LE guess, odd last byte", std::string("a\0b\0c", 5), true},
      {"UTF-32LE guess, value above U+10FFFF", std::string("a\0\0\0", 4) + "AAAA", true},
      {"UTF-32BE guess, surrogate", std::string("\0\0\0a", 4) + Bytes({0, 0, 0xDC, 0x41}), true},
      {"UTF-32BE guess, cut-off unit", std::string("\0\0\0a\0\0", 6), true},
      {"UTF-32LE guess, text", std::string("a\0\0\0\x01\xF6\x01\0", 8), false},
      {"UTF-16LE with mark, lone surrogate", Bytes({0xFF, 0xFE, 'a', 0, 0x41, 0xDC}), false},
      {"UTF-16LE emoji line guessed from zeros like UTF-32",
       Bytes({0x3D, 0xD8, 0x00, 0xDE, 0x20, 0x00, 0x61, 0x00, 0x0A, 0x00}), false},
      {"UTF-16LE emoji and CR LF guessed from zeros like UTF-32", Bytes({0x3D, 0xD8, 0x00, 0xDE, 0x0D, 0x00, 0x0A, 0x00}),
       false},
      {"UTF-16BE 一样. and LF guessed from zeros like UTF-32", Bytes({0x4E, 0x00, 0x68, 0x37, 0x00, 0x2E, 0x00, 0x0A}),
       false},
      // Without the line break, a space does not tell the byte order where
      // the other order reads as text too: swapped, it is U+2000.
      {"a and swapped spaces in UTF-16LE guessed from zeros like UTF-32",
       Bytes({0x61, 0x00, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20}), true},
      {"swapped spaces and a in UTF-16BE guessed from zeros like UTF-32",
       Bytes({0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x00, 0x61}), true},
      {"UTF-16LE emoji, space and letter guessed from zeros like UTF-32",
       Bytes({0x3D, 0xD8, 0x00, 0xDE, 0x20, 0x00, 0x61, 0x00}), true},
      {"UTF-16 in no order the text shows, zeros as UTF-32BE", Bytes({0x41, 0x00, 0x00, 0x4E, 0x00, 0x4E, 0x00, 0x4E}),
       true},
      {"UTF-16 in no order the text shows, zeros as UTF-32LE", Bytes({0x4E, 0x00, 0x00, 0x41, 0x4E, 0x00, 0x4E, 0x00}),
       true},
      {"UTF-16 whose swapped U+2000 shows a space, zeros as UTF-32BE", Bytes({0x20, 0x00, 0x00, 0x41, 0x00, 0x41}),
       true},
      {"UTF-16 whose swapped U+2000 shows a space, zeros as UTF-32LE",
       Bytes({0x01, 0x4E, 0x00, 0x20, 0x41, 0x00, 0x41, 0x00}), true},
      // A UTF-8 guess whose sequences do not all decode to characters.
      {"UTF-8 guess, overlong", "a\xC3\xA4 \xC0\xAF", true},
      {"UTF-8 guess, encoded surrogate", "a\xC3\xA4 \xED\xA0\x80", true},
      {"UTF-8 guess, value above U+10FFFF", "a\xC3\xA4 \xF4\x90\x80\x80", true},
      {"UTF-8 guess, lead F5", "a\xF5\x80\x80\x80", true},
      {"UTF-8 guess, overlong three bytes", "\xE0\x9F\xBF", true},
      {"UTF-8 guess, overlong four bytes", "\xF0\x8F\xBF\xBF", true},
      {"UTF-8 guess, surrogate in a long text", Repeat("Gr\xC3\xBC\xC3\x9F" "e ", 9) + "\xED\xBF\xBF" + Repeat("x", 40),
       true},
      {"UTF-8 guess, the characters at the limits", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"
       "\xEF\xBF\xBF\xC2\x80", false},
      {"UTF-8 with mark, overlong", "\xEF\xBB\xBF\xC0\xAF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FileIsBinary(dir.File("f.bin", c.bytes)), c.binary);
  }
  EXPECT_FALSE(FileIsBinary(dir / "missing"));
}

// Marked UTF-16: a control unit at any place among units whose other byte
// alone would be one (U+0700, U+0A00: a byte order mixed up would see 0007
// and 000A), in both byte orders.
TEST_P(FileIsBinaryTest, MarkedUTF16ControlAtEveryPlace) {
  for (const bool be : {false, true}) {
    const auto unitBytes = [be](uint16_t u) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      return be ? std::string{hi, lo} : std::string{lo, hi};
    };
    const std::string mark = be ? Bytes({0xFE, 0xFF}) : Bytes({0xFF, 0xFE});
    const uint16_t text[] = {0x0700, 'a', 0x0A00, 0x4E2D, 0x000D, 0x000A, 0x2000, 0x0009};
    for (size_t at = 0; at <= 21; ++at) {
      SCOPED_TRACE(std::string(be ? "BE" : "LE") + " at " + std::to_string(at));
      std::string plain = mark, withControl = mark;
      for (size_t k = 0; k <= 21; ++k) {
        plain += unitBytes(text[k % 8]);
        withControl += unitBytes(k == at ? 0x0007 : text[k % 8]);
      }
      EXPECT_FALSE(FileIsBinary(dir.File("f.bin", plain)));
      EXPECT_TRUE(FileIsBinary(dir.File("f.bin", withControl)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chunked, FileIsBinaryTest, ::testing::Values(size_t{0}, size_t{1}, size_t{2}, size_t{5}),
                         ChunkName);
