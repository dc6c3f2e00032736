/*
 * Checks how text files are loaded, detected, decoded, encoded and saved in many encodings, with
 * results mostly compared as hex so that invisible bytes show up in a failure. Tables of exact
 * bytes pin down single cases, while random tests with fixed seeds compare work done in small
 * pieces with the same conversion done on the whole text. The chunk size and the ANSI code page
 * are set through free functions and outlive a test. A test that changes them therefore puts them
 * back, through the fixture's TearDown or by hand at its end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/SafeFile.h"
#include "foundation/platform/UTF8Utils.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/textfiles/KOBUTF7.h"

#include <random>

namespace {

// Runs each test with the normal chunk size and with chunks of a few bytes,
// so that sequences, surrogate pairs and UTF-7 runs cross chunk borders.
class ChunksTest : public ::testing::TestWithParam<size_t> {
 protected:
  // Parameter 0 selects the normal chunk size. The code page is pinned to Windows-1252 because
  // encoding 1 follows it: byte 0x80 loads as the euro sign only under a page that puts it there.
  void SetUp() override {
    TextFilesChunkSizeForTests(GetParam());
    SetAnsiCodePage(cpWindows1252);
  }
  // Runs after a failed assertion as well, so a test body may change the code page and return
  // early. The test of the system code page leaves 1253 set and relies on this.
  void TearDown() override {
    TextFilesChunkSizeForTests(0);
    SetAnsiCodePage(cpWindows1252);
  }
  // The framework builds a new fixture object for each test, so each one starts with its own
  // folder and file names can be reused between tests.
  TempDir dir;
};

// Test names may hold only letters, digits and underscores and must be unique within the suite.
// Size 0 becomes WholeChunks and size 3 becomes Chunks3.
std::string ChunkParamName(const ::testing::TestParamInfo<size_t>& info) {
  return info.param == 0 ? std::string("WholeChunks") : "Chunks" + std::to_string(info.param);
}

// Holds UTF-8 sequences of two, three and four bytes, the characters UTF-7 has to escape (plus,
// tilde, backslash), a tab and both kinds of line end. The literal is split before the "e" because
// a hex escape takes every hex digit that follows it, so \x9F and "e" would run together.
const std::string kMixed =
    "Gr\xC3\xBC\xC3\x9F" "e, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC, "
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 a+b~c\\d -x-\r\nline\t2\n";

}  // namespace

class LoadTest : public ChunksTest {};

// Each row writes raw bytes and loads them under the given encoding number. A mark is skipped only
// under an encoding it belongs to: EF BB BF vanishes as 65001 or 65002, becomes three characters
// as 1252, and stays as raw bytes as 5.
TEST_P(LoadTest, DecodesEachEncodingAndSkipsOnlyItsOwnMark) {
  // Broken input is treated differently by family. Unpaired UTF-16 surrogates and an odd last byte
  // are dropped, an invalid UTF-32 unit such as 0x110000 or 0xD800 becomes '?', and UTF-8 passes
  // unchecked. FF FE 00 00 read as UTF-16LE is a mark followed by one zero unit, so the text is a
  // single NUL and not empty. In "+/v8A5A-b" the digits hold FEFF and 00E4 in one run, so the mark
  // can be removed only after decoding.
  struct Case { const char* what; std::string bytes; TCodePageID enc; std::string text; } cases[] = {
      {"UTF-8 mark as 65001", "\xEF\xBB\xBF" "ab", cpUTF8, "ab"},
      {"UTF-8 mark as 65002", "\xEF\xBB\xBF" "ab", cpUTF8BOM, "ab"},
      {"UTF-8 mark as 1252", "\xEF\xBB\xBF" "ab", cpWindows1252, "\xC3\xAF\xC2\xBB\xC2\xBF" "ab"},
      {"UTF-8 mark as 5", "\xEF\xBB\xBF" "ab", 5, "\xEF\xBB\xBF" "ab"},
      {"UTF-8 not validated", "a\xC3\xFF", cpUTF8, "a\xC3\xFF"},
      {"UTF-16LE without mark", Bytes({'A', 0, 'B', 0}), cpUTF16LE, "AB"},
      {"UTF-16LE mark only", Bytes({0xFF, 0xFE}), cpUTF16LE, ""},
      {"UTF-16LE odd byte", Bytes({0xFF, 0xFE, 0x41}), cpUTF16LE, ""},
      {"UTF-16LE mark of UTF-32", Bytes({0xFF, 0xFE, 0, 0}), cpUTF16LE, std::string(1, '\0')},
      {"UTF-16BE zero unit", Bytes({0xFE, 0xFF, 0, 0x41, 0, 0, 0, 0x42}), cpUTF16BE, std::string("A\0B", 3)},
      {"UTF-16BE odd byte", Bytes({0xFE, 0xFF, 0, 0x41, 0}), cpUTF16BE, "A"},
      {"UTF-16LE pair", Bytes({0x3D, 0xD8, 0x00, 0xDE, 'x', 0}), cpUTF16LE, "\xF0\x9F\x98\x80x"},
      {"UTF-16BE pair", Bytes({0xD8, 0x3D, 0xDE, 0x00}), cpUTF16BE, "\xF0\x9F\x98\x80"},
      {"unpaired high", Bytes({0x3D, 0xD8, 'A', 0}), cpUTF16LE, "A"},
      {"unpaired low", Bytes({0x00, 0xDE, 'A', 0}), cpUTF16LE, "A"},
      {"high at the end", Bytes({'A', 0, 0x3D, 0xD8}), cpUTF16LE, "A"},
      {"UTF-16LE three-byte forms", Bytes({0xAC, 0x20, 0xE4, 0x00}), cpUTF16LE, "\xE2\x82\xAC\xC3\xA4"},
      {"UTF-32LE one unit", Bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), cpUTF32LE, "A"},
      {"UTF-32LE rest ignored", Bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0, 0x42, 0}), cpUTF32LE, "A"},
      {"UTF-32LE without mark", Bytes({0x41, 0, 0, 0}), cpUTF32LE, "A"},
      {"UTF-32LE invalid units", Bytes({0, 0, 0x11, 0, 0, 0xD8, 0, 0, 0x00, 0xF6, 0x01, 0}), cpUTF32LE,
       "??\xF0\x9F\x98\x80"},
      {"UTF-32BE", Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41, 0, 0, 0x20, 0xAC}), cpUTF32BE, "A\xE2\x82\xAC"},
      {"UTF-7 five-byte mark", "+/v8-Hi", cpUTF7, "Hi"},
      {"UTF-7 ANSI five-byte mark", "+/v8-Hi", cpUTF7ANSI, "Hi"},
      // The mark decodes to U+FEFF together with the text; it is dropped.
      {"UTF-7 mark 39", "+/v9-Hi", cpUTF7, "Hi"},
      {"UTF-7 mark before a blank", "+/v8 x", cpUTF7, " x"},
      {"UTF-7 mark only", "+/v8", cpUTF7, ""},
      {"UTF-7 mark in one run", "+/v8A5A-b", cpUTF7, "\xC3\xA4" "b"},
      {"UTF-7 without mark", "a+-b+AH4", cpUTF7, "a+b~"},
      {"UTF-7 pair", "+2D3eAA", cpUTF7, "\xF0\x9F\x98\x80"},
      {"ASCII byte E9", "\xE9", 0, "\xC3\xA9"},
      {"Latin-1", "\xE4\xFF", cpLatin1, "\xC3\xA4\xC3\xBF"},
      {"Latin-2", "\xA1\xB3", cpLatin2, "\xC4\x84\xC5\x82"},
      {"Windows-1250", "\x8A", cpWindows1250, "\xC5\xA0"},
      {"Windows-1251", "\xC0", cpWindows1251, "\xD0\x90"},
      {"Windows-1252", "\x80\x81", cpWindows1252, "\xE2\x82\xAC\xC2\x81"},
      {"Windows-1253", "\xC1", cpWindows1253, "\xCE\x91"},
      {"ANSI", "a\x80", 1, "a\xE2\x82\xAC"},
      {"raw 100", "\xF7\x64\x4C" "ab", 100, "\xF7\x64\x4C" "ab"},
      {"raw 54936", "\x84\x31\x95\x33\xFF", cpGB18030, "\x84\x31\x95\x33\xFF"},
      {"raw 4", Bytes({0xFF, 0xFE, 'a', 0}), 4, Bytes({0xFF, 0xFE, 'a', 0})},
      {"raw -1", "\xEF\xBB\xBF", -1, "\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hex(LoadTextFromFile(dir.File("f.txt", c.bytes), c.enc)), Hex(c.text));
  }
}

// One file is loaded under two code pages, so the page has to be looked up at each load. Byte 0xE1
// is a Cyrillic letter under 1251 and a Greek alpha under 1253. TearDown restores the page.
TEST_P(LoadTest, ANSIFollowsTheSystemCodePage) {
  const std::string path = dir.File("ru.txt", "\xC0\xE1");
  SetAnsiCodePage(cpWindows1251);
  EXPECT_EQ(LoadTextFromFile(path, 1), "\xD0\x90\xD0\xB1");
  SetAnsiCodePage(cpWindows1253);
  EXPECT_EQ(LoadTextFromFile(path, 1), "\xCE\x90\xCE\xB1");
}

// A missing file and a folder both give an empty text and no exception, so a caller cannot tell
// them from an empty file by the result alone.
TEST_P(LoadTest, AutoDetectAndMissingFiles) {
  EXPECT_EQ(LoadTextFromFileAutoDetect(dir.File("be.txt", Bytes({0xFE, 0xFF, 0, 'o', 0, 'k'}))), "ok");
  // The lone 0xE9 at the end would begin a three-byte UTF-8 sequence that never comes, so the file
  // is not UTF-8 and is read by the ANSI page, 1252 here.
  EXPECT_EQ(LoadTextFromFileAutoDetect(dir.File("ansi.txt", "caf\xE9")), "caf\xC3\xA9");
  EXPECT_EQ(LoadTextFromFile(dir / "missing.txt", cpUTF8), "");
  EXPECT_EQ(LoadTextFromFileAutoDetect(dir / "missing.txt"), "");
  EXPECT_EQ(LoadTextFromFile(dir.Folder("folder.txt"), cpUTF8), "");
}

// Sizes 1, 3 and 5 cut inside two-byte units, and all four small sizes cut inside four-byte units
// or longer UTF-7 runs. Size 0 keeps the normal path covered.
INSTANTIATE_TEST_SUITE_P(Chunked, LoadTest, ::testing::Values(size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}),
                         ChunkParamName);

TEST(LoadChunks, ReadingInChunksMatchesDecodingTheWholeFile) {
  // Random bytes biased towards what makes chunk borders interesting: UTF-7
  // run characters, surrogate halves, zero bytes and high bytes.
  TempDir dir;
  // The seed is constant, and the C++ standard fixes the output of this generator, so a failing
  // round comes back on every run. Adding or reordering calls to rng changes all later inputs.
  std::mt19937 rng(12345);
  // Repeated characters raise their odds. '+' stands three times among 24 entries, so about one
  // pick in eight starts a UTF-7 run or continues one.
  const std::string alphabet = std::string("+-+-AZaz09/+ .\r\n~") + Bytes({0x00, 0xD8, 0xDC, 0xE9, 0xC3, 0xA4, 0x07});
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    // Lengths go from 0 to 199, so the empty file is among the possible inputs.
    const size_t len = rng() % 200;
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < len; ++i) {
      bytes += alphabet[rng() % alphabet.size()];
      // Now and then a long base64 run, cut inside by the chunks.
      if (rng() % 16 == 0)
        for (size_t k = 5 + rng() % 20; k > 0; --k) bytes += digits[rng() % digits.size()];
    }
    const std::string path = dir.File("r.bin", bytes);

    // References decoded in one chunk.
    std::u16string le, be;
    // Stops before an odd last byte, as the loader does: five bytes give two units and the fifth
    // is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      // The bytes go through unsigned char first. Where char is signed, 0xE9 would otherwise widen
      // to a negative number and set every bit of the high half.
      const auto lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
      le += static_cast<char16_t>(lo | (hi << 8));
      be += static_cast<char16_t>((lo << 8) | hi);
    }
    std::string utf7 = UTF16ToUTF8(UTF7ToUTF16(bytes));
    // Loading drops one leading U+FEFF from UTF-7 text, so the reference has to lose its three
    // UTF-8 bytes too.
    if (utf7.compare(0, 3, "\xEF\xBB\xBF") == 0) utf7.erase(0, 3);
    const std::string utf16le = UTF16ToUTF8(le), utf16be = UTF16ToUTF8(be);

    // Detection results at the normal chunk size are the yardstick. They are taken before the loop
    // because the loop changes the size.
    TextFilesChunkSizeForTests(0);
    const TCodePageID detected = DetectEncoding(path, true);
    const bool binary = FileIsBinary(path);
    // Eight base64 digits carry 48 bits, exactly three UTF-16 units, so sizes 7, 8 and 9 place
    // cuts on and around the spot where a run has no bits pending.
    for (size_t chunk : {1, 2, 3, 4, 5, 7, 8, 9, 16}) {
      SCOPED_TRACE(Hex(bytes) + " in chunks of " + std::to_string(chunk));
      TextFilesChunkSizeForTests(chunk);
      // The load skips these five bytes and may then still drop one U+FEFF, whereas the reference
      // above loses only one. For "+/v8-+/v8-" the load gives an empty text and the reference
      // keeps one U+FEFF, so such files are left out here.
      const bool marked7 = bytes.compare(0, 5, "+/v8-") == 0;
      if (!marked7) {
        EXPECT_EQ(Hex(LoadTextFromFile(path, cpUTF7)), Hex(utf7));
      }
      // The UTF-16 references keep a leading mark as U+FEFF while the load skips it, so a file
      // starting with its own mark cannot be compared this way.
      if (bytes.compare(0, 2, "\xFF\xFE") != 0) {
        EXPECT_EQ(Hex(LoadTextFromFile(path, cpUTF16LE)), Hex(utf16le));
      }
      if (bytes.compare(0, 2, "\xFE\xFF") != 0) {
        EXPECT_EQ(Hex(LoadTextFromFile(path, cpUTF16BE)), Hex(utf16be));
      }
      EXPECT_EQ(DetectEncoding(path, true), detected);
      EXPECT_EQ(FileIsBinary(path), binary);
    }
  }
  // A plain TEST has no fixture to undo this, and a leftover chunk size would carry over into the
  // tests that run next.
  TextFilesChunkSizeForTests(0);
}

// Compares the combined call with its two halves: detection has to report the same encoding and
// mark, and the text has to equal a separate load under the encoding that was asked for.
TEST(LoadChunks, DetectAndLoadEqualsDetectingThenLoading) {
  // Files whose detection is decided early, late, at the very end or only by
  // zero bytes, so that reading the file once must give up its guess at
  // every point.
  TempDir dir;
  SetAnsiCodePage(cpWindows1252);
  std::mt19937 rng(8080);
  // At 700 letters the run spans eleven chunks of 64 bytes, so a guess made from the first chunks
  // can be overturned much later by one byte behind it.
  const std::string ascii(700, 'a');
  // A cut-short sequence at the very end (ascii plus C3) can be judged only once the end of the
  // file is known, while E9 between two long runs is decided in the middle.
  std::vector<std::string> files = {
      "", "a", "\xE9", ascii, ascii + "\xC3\xA4", ascii + "\xC3", ascii + "\xE9" + ascii,
      "caf\xE9" + ascii, "\xC3\xA4" + ascii + "\xC3\xA4", Bytes({'a', 0, 'b', 0, '\r', 0, '\n', 0}),
      Bytes({0, 'a', 0, 'b'}), Bytes({'a', 0, 0, 0}), Bytes({0xEF, 0xBB, 0xBF, 'x'}), Bytes({0xFF, 0xFE, 'x', 0}),
      "+/v8-Hi", Bytes({0x84, 0x31, 0x95, 0x33, 'a'}), std::string(3, '\0'),
  };
  const std::string alphabet = std::string("az \r\n") + Bytes({0x00, 0xC3, 0xA4, 0xE2, 0x82, 0xAC, 0xE9, 0x80});
  for (int round = 0; round < 40; ++round) {
    std::string bytes = rng() % 2 ? ascii.substr(0, rng() % 700) : "";
    for (size_t n = rng() % 40; n > 0; --n) bytes += alphabet[rng() % alphabet.size()];
    files.push_back(bytes);
  }
  // The encoding to read by is independent of what is detected. Except for cpAutoDetect, which
  // stands for the detected encoding, a read under a wrong number must still report the true
  // detection result.
  const TCodePageID reads[] = {cpAutoDetect, cpUTF8, cpWindows1252, cpUTF16LE, cpUTF7, cpBinary};
  for (const auto& bytes : files) {
    const std::string path = dir.File("f.bin", bytes);
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{3}, size_t{64}}) {
      TextFilesChunkSizeForTests(chunk);
      TCodePageID encoding = -1;
      bool bom = true;
      ASSERT_TRUE(DetectEncodingAndBOM(path, encoding, bom));
      for (TCodePageID read : reads) {
        SCOPED_TRACE(Hex(bytes) + " read as " + std::to_string(read) + " in chunks of " + std::to_string(chunk));
        TCodePageID gotEncoding = -1;
        // Starts as the opposite of the expected value, so the check below fails if the call
        // leaves the argument unwritten. The -1 in gotEncoding serves the same end.
        bool gotBOM = !bom;
        const std::string text = DetectAndLoadTextFromFile(path, read, gotEncoding, gotBOM);
        EXPECT_EQ(gotEncoding, encoding);
        EXPECT_EQ(gotBOM, bom);
        EXPECT_EQ(Hex(text), Hex(LoadTextFromFile(path, read == cpAutoDetect ? encoding : read)));
      }
    }
  }
  TextFilesChunkSizeForTests(0);
  // For a missing file the outputs must still be written: both start with values other than the
  // expected cpASCII and false.
  TCodePageID encoding = -1;
  bool bom = true;
  EXPECT_EQ(DetectAndLoadTextFromFile(dir / "missing.txt", cpAutoDetect, encoding, bom), "");
  EXPECT_EQ(encoding, cpASCII);
  EXPECT_FALSE(bom);
}

// Feeds the bytes to the decoder in pieces of the given sizes (repeated
// until the bytes run out) and returns the whole text.
std::string DecodeInPieces(TTextChunkDecoder& decoder, const std::string& bytes, const std::vector<size_t>& sizes) {
  std::string text;
  for (size_t i = 0, k = 0; i < bytes.size(); ++k) {
    const size_t n = std::min(sizes[k % sizes.size()], bytes.size() - i);
    decoder.Feed(bytes.data() + i, n, text);
    i += n;
  }
  decoder.Finish(text);
  return text;
}

// Piece sizes that put borders everywhere: fixed small sizes and a random mix.
std::vector<std::vector<size_t>> PieceSizes(std::mt19937& rng) {
  std::vector<std::vector<size_t>> all;
  for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 17, 64, 1000}) all.push_back({n});
  for (int r = 0; r < 4; ++r) {
    std::vector<size_t> mix;
    for (int k = 0; k < 12; ++k) mix.push_back(1 + rng() % 12);
    all.push_back(mix);
  }
  return all;
}

TEST(TextChunkDecoder, UTF7InAnyPiecesEqualsDecodingTheWholeBuffer) {
  // Runs of exactly 8k digits are where a run can be cut with an empty bit
  // buffer; what follows them ('-', another digit, a direct byte, the end)
  // decides whether the cut is continued correctly.
  std::mt19937 rng(2024);
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // After a run, "-" only closes it, while the second character of "--" is text. The empty entry
  // and "a" let the next bytes fall into the same run, because a digit or a following '+' extends
  // it.
  const std::string after[] = {"-", "--", "-+", "-A", ".", " ", "\xE9", "+-", "", "a"};
  const std::string direct = std::string("ab .-+\r\n~") + Bytes({0xE9, 0x00});
  const auto sizes = PieceSizes(rng);
  TTextChunkDecoder decoder(cpUTF7);  // one object for every text: Finish makes it ready again
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    // Values 0 and 3 leave the bytes without a mark. "+/v9" leaves its run open on purpose, so
    // what follows may be decoded together with the mark.
    const int mark = static_cast<int>(rng() % 4);
    if (mark == 1) bytes = "+/v8-";
    if (mark == 2) bytes = "+/v9";
    for (int part = static_cast<int>(rng() % 8); part >= 0; --part) {
      if (rng() % 3 == 0) {
        bytes += direct[rng() % direct.size()];
        continue;
      }
      bytes += '+';
      // Half of the runs have 8, 16, 24 or 32 digits, which are whole groups of three units. The
      // others have 0 to 19 digits and mostly end with bits left over.
      const size_t len = rng() % 2 ? 8 * (1 + rng() % 4) : rng() % 20;
      for (size_t k = 0; k < len; ++k) bytes += digits[rng() % digits.size()];
      bytes += after[rng() % std::size(after)];
    }
    // The whole buffer at once, under the loading rules: the five-byte mark
    // is skipped and one leading U+FEFF dropped.
    std::string want = UTF16ToUTF8(UTF7ToUTF16(std::string_view(bytes).substr(bytes.compare(0, 5, "+/v8-") == 0 ? 5 : 0)));
    if (want.compare(0, 3, "\xEF\xBB\xBF") == 0) want.erase(0, 3);
    for (const auto& s : sizes) {
      SCOPED_TRACE("'" + bytes + "' in pieces of " + std::to_string(s[0]) + (s.size() > 1 ? " and more" : ""));
      // An ASSERT leaves the test at the first mismatch. The decoder is shared by all rounds, so
      // later results would say little once its state is in doubt.
      ASSERT_EQ(Hex(DecodeInPieces(decoder, bytes, s)), Hex(want));
    }
  }
}

// The expected text comes from LoadTextFromFile at the normal chunk size, so this ties the decoder
// class to the file loader. The code page is 1251 here, which shows that cpWindowsANSI follows the
// setting in both.
TEST(TextChunkDecoder, EveryEncodingInAnyPiecesEqualsLoadingTheWholeFile) {
  TempDir dir;
  SetAnsiCodePage(cpWindows1251);
  std::mt19937 rng(77);
  // Whole marks are mixed with incomplete ones such as a single FF. Since each input is read under
  // every encoding in the list, a mark is often foreign to the encoding and has to come through as
  // ordinary data.
  const std::string marks[] = {"\xEF\xBB\xBF", Bytes({0xFF, 0xFE}), Bytes({0xFE, 0xFF}), Bytes({0xFF, 0xFE, 0, 0}),
                               Bytes({0, 0, 0xFE, 0xFF}), "+/v8-", "+/v9", Bytes({0xFF}), "+/v8"};
  // Zero bytes appear twice so that UTF-32 units in the valid range turn up more often, and 0x11
  // next to zeros can form units just above the last code point.
  const std::string alphabet =
      std::string("+-AZaz09/ .\r\n~") + Bytes({0x00, 0x00, 0xD8, 0xDC, 0x3D, 0xE9, 0xC3, 0xA4, 0x80, 0xFF, 0xFE, 0x11});
  const auto sizes = PieceSizes(rng);
  const TCodePageID encodings[] = {cpASCII,   cpWindowsANSI, cpBinary,      cpUTF8,        cpUTF8BOM,     cpUTF16LE,
                                   cpUTF16BE, cpUTF32LE,     cpUTF32BE,     cpUTF7ANSI,    cpUTF7,        cpLatin1,
                                   cpLatin2,  cpWindows1250, cpWindows1251, cpWindows1252, cpWindows1253, cpUTF1,
                                   cpGB18030, -1};
  for (int round = 0; round < 40; ++round) {
    std::string bytes = rng() % 2 ? marks[rng() % std::size(marks)] : "";
    for (size_t len = rng() % 60; len > 0; --len) bytes += alphabet[rng() % alphabet.size()];
    const std::string path = dir.File("d.bin", bytes);
    for (TCodePageID enc : encodings) {
      const std::string want = LoadTextFromFile(path, enc);
      TTextChunkDecoder decoder(enc);
      EXPECT_EQ(decoder.Encoding(), enc);
      for (const auto& s : sizes) {
        SCOPED_TRACE(Hex(bytes) + " as " + std::to_string(enc) + " in pieces of " + std::to_string(s[0]));
        ASSERT_EQ(Hex(DecodeInPieces(decoder, bytes, s)), Hex(want));
      }
    }
  }
  SetAnsiCodePage(cpWindows1252);
}

// Each row spells out the pieces by hand, so it shows which bytes have to wait for the next call.
// Texts are compared after Finish, because some bytes can be judged only when no more will come.
TEST(TextChunkDecoder, HeldBackPartsAndTheMark) {
  // In "+/v/" and "+/w" the six digits after the first '+' decode to FEFF twice: the first is
  // dropped as the mark, the second stays as EF BB BF. "+AGEAYgBj" ends with no bits pending after
  // a, b and c, yet the decoder must remember that the run is open, so that the first '-' closes
  // it and only the second is text. Two bytes EF BB could still become a mark, so they are text
  // only once Finish is reached.
  struct Case {
    const char* what;
    TCodePageID enc;
    std::vector<std::string> pieces;
    std::string text;
  } cases[] = {
      {"UTF-16 mark split", cpUTF16LE, {"\xFF", Bytes({0xFE, 'a', 0})}, "a"},
      {"UTF-16 mark of two bytes only", cpUTF16LE, {"\xFF", "\xFE"}, ""},
      {"UTF-16 pair split in the middle of a unit", cpUTF16LE, {Bytes({0x3D}), Bytes({0xD8, 0x00}), Bytes({0xDE})},
       "\xF0\x9F\x98\x80"},
      {"UTF-16 high surrogate at the end", cpUTF16BE, {Bytes({0, 'a', 0xD8}), Bytes({0x3D})}, "a"},
      {"UTF-32 unit in single bytes", cpUTF32BE, {Bytes({0}), Bytes({0x01}), Bytes({0xF6}), Bytes({0x00})},
       "\xF0\x9F\x98\x80"},
      {"UTF-32 mark split", cpUTF32LE, {Bytes({0xFF, 0xFE}), Bytes({0}), Bytes({0, 'A', 0, 0, 0})}, "A"},
      {"UTF-32 three bytes are neither mark nor unit", cpUTF32LE, {Bytes({0xFF, 0xFE, 0})}, ""},
      {"UTF-8 mark split", cpUTF8, {"\xEF\xBB", "\xBF" "x"}, "x"},
      {"UTF-8 short file is text", cpUTF8, {"\xEF\xBB"}, "\xEF\xBB"},
      {"UTF-7 mark split", cpUTF7, {"+/", "v8", "-Hi"}, "Hi"},
      {"UTF-7 mark encoded with the text", cpUTF7, {"+/v", "8A", "YQ"}, "a"},
      {"UTF-7 only the first U+FEFF is dropped", cpUTF7, {"+/v/", "+/w"}, "\xEF\xBB\xBF"},
      {"UTF-7 a later U+FEFF stays", cpUTF7, {"+/v8 ", "+/v8"}, " \xEF\xBB\xBF"},
      {"UTF-7 run cut after eight digits, then '-'", cpUTF7, {"+AGEAYgBj", "-", "-"}, "abc-"},
      {"Latin-2 one byte a piece", cpLatin2, {"\xA1", "\xB3"}, "\xC4\x84\xC5\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTextChunkDecoder decoder(c.enc);
    std::string text;
    for (const auto& p : c.pieces) text += decoder.Feed(p);
    text += decoder.Finish();
    EXPECT_EQ(Hex(text), Hex(c.text));
  }
}

// The same four bytes FF FE 00 00 hold a two-byte mark under UTF-16LE and a four-byte one under
// UTF-32LE. "+/v9-" gives 0 because that form is not skipped as bytes: it is decoded and its
// U+FEFF dropped afterwards.
TEST(TextChunkDecoder, SkippedMarkLengthAndTextSizeBound) {
  EXPECT_EQ(TTextChunkDecoder::SkippedMarkLength(cpUTF16LE, "\xFF\xFE\x00\x00", 4), 2u);
  EXPECT_EQ(TTextChunkDecoder::SkippedMarkLength(cpUTF32LE, "\xFF\xFE\x00\x00", 4), 4u);
  EXPECT_EQ(TTextChunkDecoder::SkippedMarkLength(cpUTF32LE, "\xFF\xFE\x00", 3), 0u);
  EXPECT_EQ(TTextChunkDecoder::SkippedMarkLength(cpUTF7, "+/v8-", 5), 5u);
  EXPECT_EQ(TTextChunkDecoder::SkippedMarkLength(cpUTF7, "+/v9-", 5), 0u);
  EXPECT_EQ(TTextChunkDecoder::SkippedMarkLength(cpUTF8BOM, "\xEF\xBB\xBF", 3), 3u);
  EXPECT_EQ(TTextChunkDecoder::SkippedMarkLength(cpWindows1252, "\xEF\xBB\xBF", 3), 0u);
  // The bound holds for the worst inputs of each kind.
  const struct {
    TCodePageID enc;
    std::string bytes;
  } worst[] = {{cpUTF16LE, Bytes({0x00, 0x08, 0x00, 0x08})}, {cpUTF16LE, Bytes({0x3D, 0xD8, 0x00, 0xDE})},
               {cpUTF32LE, Bytes({0x00, 0xF6, 0x01, 0x00})}, {cpWindows1252, "\x80\x80"},
               {cpUTF7, "+2D3eAA"},                       {cpUTF7, "\xE9\xE9"},
               {cpUTF8, "\xEF\xBB\xBF"},                  {cpUTF16BE, Bytes({0xFE, 0xFF, 0xFF})}};
  for (const auto& w : worst) {
    TTextChunkDecoder decoder(w.enc);
    std::string text = decoder.Feed(w.bytes);
    text += decoder.Finish();
    EXPECT_LE(text.size(), TTextChunkDecoder::MaxTextSize(w.enc, w.bytes.size())) << w.enc;
  }
  EXPECT_GT(TTextChunkDecoder::MaxTextSize(cpUTF7, UINT64_MAX), UINT64_MAX / 2);  // no wrap-around
}

// The bytes of a text in an encoding, built from the shared UTF-8 decoding,
// UTF-7 and code-page conversions rather than from the chunk encoder.
std::string ReferenceBytes(const std::string& text, TCodePageID enc, bool mark) {
  std::u16string units;  // one '?' per malformed sequence; U+FFFE and U+FFFF kept
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    // The call reports through len how many bytes the character or the malformed sequence takes.
    // Advancing by it gives one '?' per malformed sequence and not one per byte.
    char32_t cp = UTF8DecodeAt(text, i, len);
    i += len;
    if (cp == kInvalidCodePoint) cp = '?';
    if (cp >= 0x10000) {
      // Splits the value into two halves of ten bits. U+1F600 less 0x10000 is 0xF600; its upper
      // bits give 0x3D and its lower ten 0x200, so the units are D83D and DE00.
      units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
  }
  // Joins surrogate pairs again and hands over whole code points. It takes whatever follows a high
  // surrogate as its low half, so it relies on the loop above writing them only as pairs.
  auto codePoints = [&](auto put) {
    for (size_t i = 0; i < units.size(); ++i) {
      char32_t cp = units[i];
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size())
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
      put(cp);
    }
  };
  std::string r;
  switch (enc) {
    // Works on code points and not on units, so an emoji becomes one '?' and not two. The mark
    // argument has no effect on the single-byte targets.
    case 0: codePoints([&](char32_t cp) { r += cp < 0x80 ? static_cast<char>(cp) : '?'; }); return r;
    case 1: return UTF8ToSingleByte(text, AnsiCodePage());
    case cpWindows1250: case cpWindows1251: case cpWindows1252: case cpWindows1253: case cpLatin1: case cpLatin2:
      return UTF8ToSingleByte(text, enc);
    case cpUTF16LE: case cpUTF16BE: {
      // A leading U+FFFE without mark would read back as the other order's mark.
      const bool reversedMark = !mark && !units.empty() && units[0] == 0xFFFE;
      for (char16_t u : (mark ? u"\uFEFF" : reversedMark ? u"?" : u"") + units.substr(reversedMark ? 1 : 0)) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        r += enc == cpUTF16BE ? hi : lo;
        r += enc == cpUTF16BE ? lo : hi;
      }
      return r;
    }
    case cpUTF32LE: case cpUTF32BE: {
      auto put = [&](char32_t cp) {
        // Picks the byte by shifting: k = 0 takes the top byte for big-endian and the bottom byte
        // for little-endian. U+1F600 comes out as 00 01 F6 00 or 00 F6 01 00.
        for (int k = 0; k < 4; ++k) r += static_cast<char>((cp >> (8 * (enc == cpUTF32BE ? 3 - k : k))) & 0xFF);
      };
      if (mark) put(0xFEFF);
      codePoints(put);
      return r;
    }
    // This variant ignores the mark argument, while cpUTF7 encodes U+FEFF together with the text.
    // The mark can therefore share a run with what follows: a marked "\xC3\xA4" gives "+/v8A5A-".
    case cpUTF7ANSI: return UTF16ToUTF7(units);
    case cpUTF7: return UTF16ToUTF7((mark ? u"\uFEFF" : u"") + units);
    case cpUTF8: case cpUTF8BOM: return (mark ? "\xEF\xBB\xBF" : "") + text;
    default: return text;
  }
}

// Checks two paths against the same reference: EncodeTextForFile on the whole text, and the
// encoder object fed in pieces. Chunks may cut a UTF-8 sequence anywhere, and the malformed parts
// have to give the same number of '?' wherever the cut falls.
TEST(TextChunkEncoder, EveryEncodingInAnyChunksEqualsTheWholeText) {
  SetAnsiCodePage(cpWindows1250);
  std::mt19937 rng(31337);
  // Sequences to cut anywhere: whole, cut short, overlong, surrogates, the
  // non-characters, lone continuation bytes, and what UTF-7 treats apart.
  const std::string parts[] = {"a",          "Z0",         " ",          "\r\n",       "+",
                               "-",          "~",          "\\",         "!",          "\xC3\xA4",
                               "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3",   "\xE2\x82",   "\xF0\x9F\x98",
                               "\xC0\xAF",   "\xED\xA0\x80", "\xEF\xBF\xBF", "\x80",     "\xBF\xBF\xBF\xBF",
                               "\xF8",       "\xFF",       std::string(1, '\0'), "\xC5\x82", "\xD0\x96",
                               "\xEF\xBF\xBE"};
  const auto sizes = PieceSizes(rng);
  const TCodePageID encodings[] = {cpASCII,   cpWindowsANSI, cpWindows1250, cpWindows1251, cpWindows1252, cpWindows1253,
                                   cpLatin1,  cpLatin2,      cpUTF16LE,     cpUTF16BE,     cpUTF32LE,     cpUTF32BE,
                                   cpUTF7ANSI, cpUTF7,       cpUTF8,        cpUTF8BOM,     cpBinary,      cpNotDetected,
                                   cpGB18030};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    for (size_t n = rng() % 40; n > 0; --n) text += parts[rng() % std::size(parts)];
    for (TCodePageID enc : encodings) {
      for (bool mark : {false, true}) {
        const std::string want = ReferenceBytes(text, enc, mark);
        std::string storage;
        ASSERT_EQ(Hex(std::string(EncodeTextForFile(text, enc, mark, storage))), Hex(want)) << Hex(text) << " " << enc;
        TTextChunkEncoder encoder(enc, mark);
        EXPECT_EQ(encoder.Encoding(), enc);
        EXPECT_EQ(encoder.PassesTextThrough(),
                  enc == cpUTF8 || enc == cpUTF8BOM || enc == cpBinary || enc == cpNotDetected || enc == cpGB18030);
        // The bound is asked for without saying whether a mark is written, so it has to leave room
        // for one: an empty text in UTF-32 with mark still takes four bytes.
        EXPECT_LE(want.size(), TTextChunkEncoder::MaxEncodedSize(enc, text.size()));
        for (const auto& s : sizes) {
          SCOPED_TRACE(Hex(text) + " as " + std::to_string(enc) + (mark ? " with mark" : "") + " in chunks of " +
                       std::to_string(s[0]));
          // One encoder for every text: Finish makes it ready again.
          std::string bytes;
          for (size_t i = 0, k = 0; i < text.size(); ++k) {
            const size_t n = std::min(s[k % s.size()], text.size() - i);
            encoder.Feed(std::string_view(text).substr(i, n), bytes);
            if (k % 3 == 0) encoder.Feed({}, bytes);  // an empty chunk changes nothing
            i += n;
          }
          // For an empty text the loop above makes no Feed call at all, so Finish alone has to
          // write the mark.
          encoder.Finish(bytes);
          ASSERT_EQ(Hex(bytes), Hex(want));
        }
      }
    }
  }
  SetAnsiCodePage(cpWindows1252);
}

TEST(TextChunkEncoder, EncodeTextInChunksHandsOverTheSameBytesAndStopsWhenAsked) {
  // The text is 27 bytes long, with the euro sign at bytes 10 to 12 and the emoji at 23 to 26.
  // Pieces of 4 bytes end after 12 and 24 bytes, inside both characters.
  const std::string text = std::string(10, 'x') + "\xE2\x82\xAC" + std::string(10, 'y') + "\xF0\x9F\x98\x80";
  for (size_t chunk : {size_t{0}, size_t{1}, size_t{4}, size_t{7}}) {
    TextFilesChunkSizeForTests(chunk);
    for (TCodePageID enc : {cpUTF16LE, cpUTF7, cpUTF8, cpWindows1252}) {
      for (bool mark : {false, true}) {
        SCOPED_TRACE(std::to_string(enc) + " in chunks of " + std::to_string(chunk) + (mark ? " with mark" : ""));
        std::string all;
        size_t calls = 0;
        EXPECT_TRUE(EncodeTextInChunks(text, enc, mark, [&](std::string_view bytes) {
          // The sink may count on data in each call, so a chunk that yields no bytes yet, such as
          // the first part of a cut character, must not reach it.
          EXPECT_FALSE(bytes.empty());
          all += bytes;
          ++calls;
          return true;
        }));
        EXPECT_EQ(Hex(all), Hex(ReferenceBytes(text, enc, mark)));
        if (chunk != 0) {
          EXPECT_GT(calls, 2u);
        }
        // A sink that refuses ends the run at once.
        calls = 0;
        // The sink returns false on its first call and true on later ones. Both the false result
        // and the count of one show that nothing more is handed over after a refusal.
        EXPECT_FALSE(EncodeTextInChunks(text, enc, mark, [&](std::string_view) { return ++calls > 1; }));
        EXPECT_EQ(calls, 1u);
      }
    }
  }
  TextFilesChunkSizeForTests(0);
  size_t calls = 0;
  // With no text and no mark there is nothing to deliver, so the sink is not called and the run
  // still counts as a success.
  EXPECT_TRUE(EncodeTextInChunks("", cpUTF16LE, false, [&](std::string_view) { return ++calls > 0; }));
  EXPECT_EQ(calls, 0u);
}

// The size limit applies to every way of reading in the list, including raw bytes, and shows as an
// exception, unlike a missing file, which loads as an empty text.
TEST(LoadLimits, AFileAboveTheCapRaisesInsteadOfFillingMemory) {
  TempDir dir;
  // A sparse file: no disk space, but its size is above the cap.
  const std::string path = dir.File("huge.txt", Bytes({0xFF, 0xFE, 'a', 0}));
  // Lengthens the four-byte file to one byte above the cap. The added part is a hole that reads as
  // zeros, and the first bytes keep the UTF-16LE mark needed for the last check.
  ASSERT_EQ(::truncate(path.c_str(), kMaxTextFileLoadSize + 1), 0);
  for (TCodePageID enc : {cpUTF8, cpUTF16LE, cpUTF32LE, cpUTF7, cpWindows1252, cpBinary}) {
    try {
      LoadTextFromFile(path, enc);
      ADD_FAILURE() << enc;
    } catch (const ETextFileError& e) {
      // Code 0 sets this limit apart from errors that carry a system error number, and the
      // exception names the file.
      EXPECT_EQ(e.ErrorCode(), 0);
      EXPECT_EQ(e.FileName(), path);
    }
  }
  EXPECT_THROW(LoadTextFromFileAutoDetect(path), ETextFileError);
  TCodePageID encoding;
  bool bom;
  EXPECT_THROW(DetectAndLoadTextFromFile(path, cpAutoDetect, encoding, bom), ETextFileError);
  // Detection needs no more than the mark.
  EXPECT_EQ(DetectEncoding(path, true), cpUTF16LE + BOMDetectionMarker);
}

TEST(CodeUnits, CodePointToUTF16) {
  // Covers both sides of each border. Surrogate values and anything above 0x10FFFF give a single
  // '?', and 0x10FFFF itself fills both ten-bit halves, giving DBFF DFFF. The zero row builds its
  // string by count, because a literal ends at its first zero unit.
  struct Case { uint32_t cp; std::u16string units; } cases[] = {
      {0x41, u"A"},
      {0, std::u16string(1, u'\0')},
      {0xFFFF, u"\xFFFF"},
      {0xD7FF, u"\xD7FF"},
      {0xD800, u"?"},
      {0xDFFF, u"?"},
      {0x10000, u"\xD800\xDC00"},
      {0x1F600, u"\xD83D\xDE00"},
      {0x10FFFF, u"\xDBFF\xDFFF"},
      {0x110000, u"?"},
      {0xFFFFFFFF, u"?"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePointToUTF16(c.cp), c.units) << c.cp;
}

TEST(CodeUnits, SwapUTF16ByteOrderSwapsEveryUnitIncludingZero) {
  // The length is given because the second unit is zero and would end the string there. A swap
  // that stopped at zero would leave 0x1234 and 0xFFFE as they are.
  std::u16string s(u"\x0041\x0000\x1234\xFFFE", 4);
  SwapUTF16ByteOrder(s);
  EXPECT_EQ(s, std::u16string(u"\x4100\x0000\x3412\xFEFF", 4));
  std::u16string empty;
  SwapUTF16ByteOrder(empty);
  EXPECT_TRUE(empty.empty());
}

class SaveTest : public ChunksTest {};

// Fixes the exact bytes written for each encoding. The mark flag is true in several rows that must
// not show one: single-byte pages, cpUTF7ANSI and the numbers whose text is written as it is.
TEST_P(SaveTest, GoldenBytes) {
  // In UTF-7 "a+b~" becomes "a+-b+AH4-": the plus is written as "+-", and 0x7E fills 16 bits that
  // are padded to 18, giving the digits A, H, 4. The marked "Hi" needs the '-' after "+/v8"
  // because 'H' would be read as a digit, while the blank in " x" ends the run by itself.
  struct Case { std::string text; TCodePageID enc; bool mark; std::string bytes; } cases[] = {
      // One '?' per character a single-byte target cannot hold.
      {"\xC3\xA4", 0, true, "?"},
      {"a\xE2\x82\xAC", 0, false, "a?"},
      {"\xF0\x9F\x98\x80!", 0, false, "?!"},
      {"a\xC3", 0, false, "a?"},
      {"\xC5\x92", cpWindows1250, false, "?"},
      {"\xC5\x92", cpWindows1252, false, "\x8C"},
      {"\xE2\x82\xAC", cpLatin1, false, "?"},
      {"\xC3\xA4", cpLatin1, true, "\xE4"},
      {"\xC5\x82", cpLatin2, false, "\xB3"},
      {"\xD0\x96", cpWindows1251, false, "\xC6"},
      {"\xCE\xA9", cpWindows1253, false, "\xD9"},
      {"x\xF0\x9F\x98\x80y", cpWindows1252, false, "x?y"},
      {"\xE2\x82\xAC\xC3\xA4", 1, true, "\x80\xE4"},
      {"A", cpUTF16LE, true, Bytes({0xFF, 0xFE, 0x41, 0x00})},
      {"A", cpUTF16BE, false, Bytes({0x00, 0x41})},
      {"A", cpUTF16BE, true, Bytes({0xFE, 0xFF, 0x00, 0x41})},
      {"", cpUTF16LE, true, Bytes({0xFF, 0xFE})},
      {"\xF0\x9F\x98\x80", cpUTF16LE, false, Bytes({0x3D, 0xD8, 0x00, 0xDE})},
      {"\xF0\x9F\x98\x80", cpUTF16BE, false, Bytes({0xD8, 0x3D, 0xDE, 0x00})},
      {"\xC3" "a", cpUTF16LE, false, Bytes({'?', 0, 'a', 0})},
      {"\xED\xA0\x80", cpUTF16LE, false, Bytes({'?', 0})},
      {"\xEF\xBF\xBF", cpUTF16BE, false, Bytes({0xFF, 0xFF})},
      {"A", cpUTF32LE, true, Bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0})},
      {"A", cpUTF32BE, true, Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41})},
      {std::string("a\0b", 3), cpUTF32LE, false, Bytes({'a', 0, 0, 0, 0, 0, 0, 0, 'b', 0, 0, 0})},
      {"\xF0\x9F\x98\x80", cpUTF32BE, false, Bytes({0, 0x01, 0xF6, 0x00})},
      // UTF-32 takes malformed input as UTF-16 does.
      {"\xC0\xAF", cpUTF32LE, false, Bytes({'?', 0, 0, 0})},
      {"\xEF\xBF\xBE", cpUTF32LE, false, Bytes({0xFE, 0xFF, 0, 0})},  // not malformed: kept
      {"\x80z", cpUTF32BE, false, Bytes({0, 0, 0, '?', 0, 0, 0, 'z'})},
      {"Hi", cpUTF7, true, "+/v8-Hi"},
      {"Hi", cpUTF7ANSI, true, "Hi"},
      {"", cpUTF7, true, "+/v8-"},
      {" x", cpUTF7, true, "+/v8 x"},
      {"a+b~", cpUTF7, false, "a+-b+AH4-"},
      {"x", cpUTF8BOM, false, "x"},
      {"x", cpUTF8BOM, true, "\xEF\xBB\xBFx"},
      {"x", cpUTF8, true, "\xEF\xBB\xBFx"},
      {"\xC3", cpUTF8, false, "\xC3"},
      {"\xC3\xA4", 5, true, "\xC3\xA4"},
      {"\xC3\xA4", 3, true, "\xC3\xA4"},
      {"\xC3\xA4", 100, true, "\xC3\xA4"},
      {"\xC3\xA4", cpGB18030, true, "\xC3\xA4"},
      {"\xC3\xA4", 4, true, "\xC3\xA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.text) + " as " + std::to_string(c.enc) + (c.mark ? " with mark" : ""));
    const std::string path = dir / "out.txt";
    ASSERT_TRUE(SaveTextToFile(c.text, path, c.enc, c.mark, false));
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(c.bytes));
  }
}

// Every text is saved and loaded under its own encoding, with and without a mark, and must come
// back unchanged. Detection is then checked apart: on marked files for each text, on unmarked
// files only for the row's plain text.
TEST_P(SaveTest, RoundTripMatrix) {
  // A markDetected of -1 skips the detection checks for marked files. A false plainAutoLoads only
  // skips the last comparison; it does not claim that the text comes back different.
  struct Row {
    TCodePageID enc;
    std::vector<std::string> texts;  // what the encoding can hold
    TCodePageID markDetected;        // what a written mark is detected as; -1: never a mark
    std::string plain;               // written without mark ...
    TCodePageID plainDetected;       // ... is detected as this
    bool plainAutoLoads;             // ... and reads back by detection
  };
  const std::vector<std::string> unicodeTexts = {
      kMixed, "", " lead", "\xC3\xA4" "b", "-x", "+x", "\xF0\x9F\x98\x80z", "\r\n", std::string("a\0b", 3)};
  const std::string latin = "Gr\xC3\xBC\xC3\x9F" "e";
  // UTF-7 without a mark is detected as 0 because its bytes are all plain ASCII. Both UTF-8
  // numbers are detected as cpUTF8BOM with a mark and cpUTF8 without, so the number used for
  // saving cannot be recovered. Unmarked single-byte files with high bytes are detected as 1,
  // whichever page wrote them.
  const Row rows[] = {
      {0, {"Plain ASCII text\r\nline 2 ~+-", ""}, -1, "Plain text\r\n", 0, true},
      {cpLatin1, {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xC3\xBF \xC2\xA0", ""}, -1,
       "K\xC3\xB6ln", 1, false},
      {cpLatin2, {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85", ""}, -1, "g\xC4\x99\xC5\x9Bl", 1, false},
      {1, {"Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\xB0 \xC5\x92", ""}, -1, "Caf\xC3\xA9", 1, true},
      {cpWindows1250, {"P\xC5\x99\xC3\xAD" "li\xC5\xA1 \xC5\xBEluou\xC4\x8Dk\xC3\xBD", ""}, -1, "P\xC5\x99\xC3\xAD", 1, false},
      {cpWindows1251, {"\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD1\x91", ""}, -1,
       "\xD0\xB6\xD0\xB5", 1, false},
      {cpWindows1252, {"\xC5\x92uvre d\xC3\xA9j\xC3\xA0 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC", ""}, -1, "d\xC3\xA9j\xC3\xA0", 1,
       true},
      {cpWindows1253, {"\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xCF\x83\xCE\xBF\xCF\x85", ""}, -1, "\xCE\x93\xCE\xB5", 1, false},
      {cpUTF7, unicodeTexts, cpUTF7, latin, 0, false},
      {cpUTF7ANSI, unicodeTexts, -1, latin, 0, false},
      {cpUTF8, unicodeTexts, cpUTF8BOM, latin, cpUTF8, true},
      {cpUTF8BOM, unicodeTexts, cpUTF8BOM, latin, cpUTF8, true},
      {cpUTF16LE, unicodeTexts, cpUTF16LE, latin + "\r\n", cpUTF16LE, true},
      {cpUTF16BE, unicodeTexts, cpUTF16BE, latin + "\r\n", cpUTF16BE, true},
      {cpUTF32LE, unicodeTexts, cpUTF32LE, latin, cpUTF32LE, true},
      {cpUTF32BE, unicodeTexts, cpUTF32BE, latin, cpUTF32BE, true},
  };
  const std::string path = dir / "rt.txt";
  for (const auto& r : rows) {
    for (const auto& text : r.texts) {
      for (bool mark : {false, true}) {
        SCOPED_TRACE(std::to_string(r.enc) + (mark ? " with mark: " : ": ") + Hex(text));
        ASSERT_TRUE(SaveTextToFile(text, path, r.enc, mark, false));
        EXPECT_EQ(Hex(LoadTextFromFile(path, r.enc)), Hex(text));
        if (mark && r.markDetected >= 0) {
          TCodePageID enc = -1;
          bool hasBOM = false;
          DetectEncodingAndBOM(path, enc, hasBOM);
          EXPECT_EQ(enc, r.markDetected);
          EXPECT_TRUE(hasBOM);
          EXPECT_EQ(Hex(LoadTextFromFileAutoDetect(path)), Hex(text));
        }
      }
    }
    SCOPED_TRACE(std::to_string(r.enc) + " without mark: " + r.plain);
    ASSERT_TRUE(SaveTextToFile(r.plain, path, r.enc, false, false));
    TCodePageID enc = -1;
    // Starts as true, so the call has to clear it for a file without a mark.
    bool hasBOM = true;
    DetectEncodingAndBOM(path, enc, hasBOM);
    EXPECT_EQ(enc, r.plainDetected);
    EXPECT_FALSE(hasBOM);
    if (r.plainAutoLoads) {
      EXPECT_EQ(LoadTextFromFileAutoDetect(path), r.plain);
    }
  }
}

// Loading and saving all 256 byte values must lose nothing, even for bytes a page leaves
// undefined: 0x81 in Windows-1252 loads as U+0081 and is written back as 0x81.
TEST_P(SaveTest, EverySingleByteTableKeepsAll256Bytes) {
  std::string all;
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string path = dir.File("all.bin", all);
  for (TCodePageID enc : {cpLatin1, cpLatin2, cpWindows1250, cpWindows1251, cpWindows1252, cpWindows1253, cpWindowsANSI}) {
    SCOPED_TRACE(enc);
    const std::string text = LoadTextFromFile(path, enc);
    EXPECT_EQ(text.substr(0, 128), all.substr(0, 128));
    // The lower half holds a genuine '?' at 0x3F, so the search starts behind it. The first 128
    // bytes load as one byte each, which makes 128 the right place.
    EXPECT_EQ(text.find('?', 128), std::string::npos);
    const std::string out = dir / "out.bin";
    // The mark is asked for, but a single-byte page has none, so the output must still match the
    // input exactly.
    ASSERT_TRUE(SaveTextToFile(text, out, enc, true, false));
    EXPECT_EQ(ReadBytes(out), all);
  }
  // ASCII reads by the Latin-1 table and writes '?' for every character above.
  const std::string text = LoadTextFromFile(path, 0);
  ASSERT_TRUE(SaveTextToFile(text, dir / "ascii.bin", 0, true, false));
  // Each of the 128 upper characters takes two bytes in the loaded text but gives one '?', so the
  // file keeps its length of 256.
  EXPECT_EQ(ReadBytes(dir / "ascii.bin"), all.substr(0, 128) + std::string(128, '?'));
}

// The matrix is large, so saving runs with two sizes only. Size 3 cuts within the two-byte units
// and the longer sequences.
INSTANTIATE_TEST_SUITE_P(Chunked, SaveTest, ::testing::Values(size_t{0}, size_t{3}), ChunkParamName);

TEST(SaveAppend, AMarkOnlyGoesIntoANewOrEmptyFile) {
  TempDir dir;
  // Every row asks for a mark and for appending; whether the mark is written depends only on the
  // file holding bytes already. On a new file UTF-7 puts the mark and the letter into one run,
  // "+/v8A5A-", while after "x" the letter stands alone as "+AOQ-".
  struct Case { const char* what; bool exists; std::string before; TCodePageID enc; std::string text; std::string after; } cases[] = {
      {"UTF-8 onto text", true, "abc", cpUTF8, "def", "abcdef"},
      {"UTF-8 new file", false, "", cpUTF8, "def", "\xEF\xBB\xBF" "def"},
      {"UTF-8 empty file", true, "", cpUTF8BOM, "d", "\xEF\xBB\xBF" "d"},
      {"UTF-16 onto text", true, Bytes({0xFF, 0xFE, 'a', 0}), cpUTF16LE, "b", Bytes({0xFF, 0xFE, 'a', 0, 'b', 0})},
      {"UTF-16 empty file", true, "", cpUTF16BE, "b", Bytes({0xFE, 0xFF, 0, 'b'})},
      {"UTF-32 onto text", true, "x", cpUTF32LE, "b", Bytes({'x', 'b', 0, 0, 0})},
      {"UTF-7 onto text", true, "x", cpUTF7, "\xC3\xA4", "x+AOQ-"},
      {"UTF-7 new file", false, "", cpUTF7, "\xC3\xA4", "+/v8A5A-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "append.txt";
    // The rows share one file name, so the last row's file must go first. Otherwise the rows for a
    // new file would append to old content.
    std::filesystem::remove(path);
    if (c.exists) dir.File("append.txt", c.before);
    ASSERT_TRUE(SaveTextToFile(c.text, path, c.enc, true, true));
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(c.after));
  }
}

// Texts appended one after another to a UTF-7 file read back as their
// concatenation: every text ends with its base64 run closed, so the next
// text's '+' starts a run of its own instead of extending the last one.
TEST(SaveAppend, UTF7TextsAppendedReadBackAsTheirConcatenation) {
  TempDir dir;
  const std::string ae = "\xC3\xA4";
  // Each join is a place where an unclosed run would do harm. With "+AOQ" left open, a following
  // "+AOQ-" would have its '+' read as a digit, and a text starting with "-" would lose that
  // character as the end of the run.
  const std::vector<std::string> sequences[] = {
      {ae, ae},                          // a run open at the end of each text
      {"a~", "b", "~", "+x", "\\"},
      {"Hi", " there", "-", "+"},        // ASCII only
      {ae, "-", ae, "b", ae, "."},
      {"", ae, "", "x"},
      {"\xF0\x9F\x98\x80", "/", "0", "\xEF\xBF\xBF"},
  };
  for (size_t chunk : {size_t{0}, size_t{1}}) {
    TextFilesChunkSizeForTests(chunk);
    for (TCodePageID enc : {cpUTF7, cpUTF7ANSI}) {
      for (bool mark : {false, true}) {
        for (const auto& texts : sequences) {
          const std::string path = dir / "append7.txt";
          // Removing the file makes the first save of each sequence create it, so a mark can stand
          // only at the very start. The sequence beginning with an empty text checks that later
          // texts do not add a second one.
          std::filesystem::remove(path);
          std::string all;
          for (const auto& t : texts) {
            SCOPED_TRACE(std::to_string(enc) + (mark ? " with mark" : "") + " after " + Hex(all) + ", " + Hex(t) +
                         " in chunks of " + std::to_string(chunk));
            ASSERT_TRUE(SaveTextToFile(t, path, enc, mark, true));
            all += t;
            // Compared after each append and not just at the end, so a failure names the text
            // whose join went wrong.
            EXPECT_EQ(Hex(LoadTextFromFile(path, enc)), Hex(all)) << ReadBytes(path);
          }
          // cpUTF7ANSI writes no mark even when asked, so detection can be checked for cpUTF7
          // only.
          if (enc == cpUTF7 && mark) {
            TCodePageID detected = -1;
            bool hasBOM = false;
            DetectEncodingAndBOM(path, detected, hasBOM);
            EXPECT_EQ(detected, cpUTF7);
            EXPECT_TRUE(hasBOM);
            EXPECT_EQ(Hex(LoadTextFromFileAutoDetect(path)), Hex(all));
          }
        }
      }
    }
  }
  TextFilesChunkSizeForTests(0);
}

namespace {

// A second UTF-7 encoder, written from the rules of RFC 2152 with choices
// that the system's encoder does not make: optional direct characters and
// '+' go either way, direct characters are sometimes taken into a run, and a
// run is closed with '-' wherever it may be, or left without it wherever the
// next character allows that (and at the end).
std::string OtherUTF7(std::u16string_view units, std::mt19937& rng) {
  constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr std::string_view kDirectPunct = "'(),-./:? \t\r\n";
  constexpr std::string_view kOptional = "!\"#$%&*;<=>@[]^_`{|}";
  // The range check has to come before the cast: U+0141 cut to one byte is 0x41 and would pass for
  // 'A'.
  auto in = [](std::string_view set, char16_t u) {
    return u != 0 && u < 128 && set.find(static_cast<char>(u)) != set.npos;
  };
  // '/' is taken out of the base64 letters but comes back through the punctuation set, so it may
  // stand directly. '+' is in neither part, because on its own it starts a run.
  auto direct = [&](char16_t u) { return (in(kBase64, u) && u != u'+' && u != u'/') || in(kDirectPunct, u); };
  std::string out;
  bool forceDirect = false;  // a run just closed without '-' before this unit
  size_t i = 0;
  while (i < units.size()) {
    const char16_t u = units[i];
    const bool mayBeDirect = direct(u) || in(kOptional, u);
    // After a run closed without '-', the unit must be written as it is. A '+' opening a new run
    // there would be read as one more digit of the old one. Otherwise a unit that may stand
    // directly does so three times out of four.
    if (forceDirect || (mayBeDirect && rng() % 4 != 0)) {
      out += static_cast<char>(u);
      forceDirect = false;
      ++i;
      continue;
    }
    if (u == u'+' && rng() % 2 == 0) {
      out += "+-";
      ++i;
      continue;
    }
    // A run of this unit and the next ones that cannot, or at random will
    // not, be written directly.
    out += '+';
    uint32_t bits = 0;
    unsigned count = 0;
    // The first unit goes into the run unconditionally, so i advances, and "+-" with no digits,
    // which means a plain '+', cannot arise here. At most 4 bits are left over from one unit to
    // the next, so 20 live bits fit in the 32; older bits are shifted out or masked away.
    do {
      bits = (bits << 16) | units[i++];
      count += 16;
      while (count >= 6) {
        count -= 6;
        out += kBase64[(bits >> count) & 0x3F];
      }
    } while (i < units.size() && (!(direct(units[i]) || in(kOptional, units[i])) || rng() % 3 == 0));
    // Pads the last digit with zero bits on the right. For 0x00E4 the digits A and O take twelve
    // bits, the remaining 0100 becomes 010000, which is 16, and the last digit is Q.
    if (count > 0) out += kBase64[(bits << (6 - count)) & 0x3F];
    // '-' is needed where the next byte would be taken as a digit or as the
    // end of the run; elsewhere it is optional.
    const bool quietEnd = i == units.size() || ((direct(units[i]) || in(kOptional, units[i])) &&
                                                !in(kBase64, units[i]) && units[i] != u'-');
    if (!quietEnd || rng() % 2 == 0) {
      out += '-';
    } else {
      forceDirect = true;
    }
  }
  return out;
}

}  // namespace

// Feeds the loader UTF-7 that is valid but shaped differently from what the saving code writes, so
// a fault shared by encoder and decoder here cannot hide behind a round trip.
TEST(UTF7Load, AnotherEncodersOutputLoadsToTheSameText) {
  TempDir dir;
  std::mt19937 rng(2152);
  // The pool has no U+FEFF, so in a round without a mark there is nothing at the start for the
  // loader to drop. Surrogates come in only as the complete pair of the emoji.
  const std::u16string pool = u"Aaz09'(),-./:?!\"#$%&*;<=>@[]^_`{|}\t\r\n +~\\\x01\x7F\u00E4\u20AC\uFFFE\uFFFF";
  const std::string path = dir / "other7.txt";
  for (int round = 0; round < 400; ++round) {
    std::u16string text;
    for (size_t n = rng() % 24; n > 0; --n) {
      if (rng() % 8 == 0)
        text += u"\U0001F600";
      else if (rng() % 16 == 0)
        text += std::u16string(1, u'\0');
      else
        text += pool[rng() % pool.size()];
    }
    const bool mark = rng() % 2 == 0;
    const std::string bytes = OtherUTF7((mark ? u"\uFEFF" : u"") + text, rng);
    SCOPED_TRACE(bytes);
    // Checks the bare conversion first, which keeps the mark as U+FEFF. The load below has to drop
    // it, so a failure here points at the converter or the generator and not at the loader.
    ASSERT_EQ(UTF7ToUTF16(bytes), (mark ? u"\uFEFF" : u"") + text);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(Hex(LoadTextFromFile(path, cpUTF7)), Hex(UTF16ToUTF8(text)));
    // U+FEFF ends two bits short of its third digit, and those bits come from the next unit or the
    // padding. A marked file can thus start with "+/v8", "+/v9", "+/v+" or "+/v/", and detection
    // has to know all four.
    if (mark) {
      TCodePageID detected = -1;
      bool hasBOM = false;
      DetectEncodingAndBOM(path, detected, hasBOM);
      EXPECT_EQ(detected, cpUTF7);
      EXPECT_TRUE(hasBOM);
    }
  }
}

// Settings, file lists and every other text saved: a link at the name is
// replaced by the new file, never written through (appending included, which
// then starts a new file with its mark).
TEST(SaveLinks, ALinkAtTheNameIsReplacedNeverFollowed) {
  for (bool append : {false, true}) {
    SCOPED_TRACE(append);
    TempDir dir;
    const std::string other = dir.File("other.ini", "[keep]\r\n");
    const std::string path = dir / "settings.ini";
    std::filesystem::create_symlink(other, path);
    // Had the link been followed, the plain save would have overwritten the other file, and the
    // appending one would have added "[new]" behind "[keep]" without a mark.
    ASSERT_TRUE(SaveTextToFile("[new]", path, cpUTF8, true, append));
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[new]");
    EXPECT_EQ(ReadBytes(other), "[keep]\r\n");
  }
}

// All three levels are absent, so the save has to create each folder from the top down before it
// can write the file.
TEST(SaveFolders, MissingFoldersAreCreated) {
  TempDir dir;
  const std::string path = dir / "a/b/c/new.txt";
  ASSERT_TRUE(SaveTextToFile("x", path, cpUTF8, false, false));
  EXPECT_EQ(ReadBytes(path), "x");
}

TEST(SaveFailures, TheOldFileStaysIntactAndFalseIsReturned) {
  TempDir dir;
  const std::string original = "original content\r\n";
  const std::string target = dir.File("keep/target.txt", original);

  // The folder part names a regular file.
  EXPECT_FALSE(SaveTextToFile("x", target + "/below.txt", cpUTF8, false, false));
  EXPECT_EQ(ReadBytes(target), original);

  // The name is a folder.
  EXPECT_FALSE(SaveTextToFile("x", dir.Folder("keep/sub"), cpUTF8, false, false));

  // Names that cannot name a file.
  EXPECT_FALSE(SaveTextToFile("x", "", cpUTF8, false, false));
  // System calls take a name only up to its first NUL, so this one would reach target itself and
  // overwrite it if it were passed on. The next line shows that it was not.
  EXPECT_FALSE(SaveTextToFile("x", target + std::string("\0x", 2), cpUTF8, false, false));
  EXPECT_EQ(ReadBytes(target), original);

  // The disk fills up in the middle of the write, replacing or appending.
  for (bool append : {false, true}) {
    for (TCodePageID enc : {cpUTF8, cpUTF16LE, cpUTF7, cpWindows1252}) {
      SCOPED_TRACE(std::to_string(enc) + (append ? " append" : ""));
      // Makes writing fail after three bytes until -1 turns this off. The result is kept in a
      // variable so that normal writing is back before any check can report a failure.
      SafeFileFailWritesAfter(3);
      const bool saved = SaveTextToFile("a much longer new text than the three bytes", target, enc, true, append);
      SafeFileFailWritesAfter(-1);
      EXPECT_FALSE(saved);
      EXPECT_EQ(ReadBytes(target), original);
      // The two entries are target.txt and the folder sub made further up. A third would be a file
      // left over from the failed save.
      EXPECT_EQ(EntriesIn(dir / "keep"), 2u);  // no temporary file left behind
    }
  }
}

TEST(SaveFailures, ReadOnlyTargetWhenNotRoot) {
  // The permission bits do not stop root from writing, so the save would succeed there and the
  // test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string target = dir.File("ro.txt", "old");
  // Only the file is made read-only and its folder stays writable. Replacing a file by renaming
  // needs rights on the folder alone, so the refusal has to come from the file's own permissions,
  // for replacing and appending alike.
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  EXPECT_FALSE(SaveTextToFile("new", target, cpUTF8, false, false));
  EXPECT_FALSE(SaveTextToFile("new", target, cpUTF8, false, true));
  EXPECT_EQ(ReadBytes(target), "old");
}
