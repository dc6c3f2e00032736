/*
 * Checks the conversions between hexadecimal text, byte arrays and text, the byte order mark
 * detection, and the reading of a stream into a byte array. Most tests walk a table of inputs and
 * expected results, with the arrays built by the two B helpers. The stream tests also look at the
 * position left behind and at the size cap, and hand in arrays that already hold bytes, so a
 * function that appended to its output would fail.
 */
#include "textengine/textfiles/KOBByteArrays.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/common/TempDir.h"

namespace {
// Takes int so that literals such as 0xAB need no cast in the tables; the cast keeps the low eight
// bits.
TByteArr B(std::initializer_list<int> v) {
  TByteArr out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}
TByteArr B(const std::string& s) { return TByteArr(s.begin(), s.end()); }
}  // namespace

TEST(ByteArrays, HexToBytes) {
  struct Case {
    std::string hex, sep;
    TByteArr bytes;
  } cases[] = {
      {"48656C6C6F", "", B("Hello")},
      {"48656c6c6f", "", B("Hello")},
      {"ABC", "", B({0xAB})},          // odd last character ignored
      {"", "", {}},
      {"zz41", "", B({0x00, 0x41})},   // a pair that is no number gives 0
      {"4 1F zz 1FF", " ", B({0x04, 0x1F, 0x00, 0xFF})},
      {"a,,b", ",", B({0x0A, 0x00, 0x0B})},  // an empty part gives 0
      {"", ",", B({0x00})},                   // one empty part
      {"12--34", "--", B({0x12, 0x34})},
      // Hexadecimal digits only: no sign, prefix, blank or '$'.
      {"-1 +1 $1F 0x1F  1F 1F  G", " ", B({0, 0, 0, 0, 0, 0x1F, 0x1F, 0, 0})},
      {"FFFFFFFF 00000000FF 100000000", " ", B({0xFF, 0xFF, 0x00})},  // beyond 32 bits gives 0
      {"1234", "", B({0x12, 0x34})},
  };
  for (const auto& c : cases) {
    TByteArr bytes = B({9, 9, 9});  // emptied first
    HexToBytes(c.hex, c.sep, bytes);
    EXPECT_EQ(bytes, c.bytes) << c.hex << " / " << c.sep;
  }
}

TEST(ByteArrays, DetectBOMCodePage) {
  struct Case {
    TByteArr bytes;
    TCodePageID cp;
  } cases[] = {
      {B({0xFF, 0xFE}), cpUTF16LE},
      {B({0xFF, 0xFE, 0x00, 0x00}), cpUTF16LE},
      {B({0xFE, 0xFF, 0x00}), cpUTF16BE},
      {B({0xEF, 0xBB, 0xBF}), cpUTF8},
      {B({0xEF, 0xBB}), 0},
      {B({0xFF}), 0},
      {{}, 0},
      {B("AB"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectBOMCodePage(c.bytes), c.cp);
}

TEST(ByteArrays, BytesToText) {
  struct Case {
    TByteArr bytes;
    // The literals are split before "A" because a hex escape takes in all hex digits that follow,
    // and A is one. The pair D83D DE00 stands for U+1F600, which is F0 9F 98 80 in UTF-8.
    std::string text;
  } cases[] = {
      {B({0xFE, 0xFF, 0x00, 0x41}), "\xEF\xBB\xBF" "A"},
      {B({0xFF, 0xFE, 0x41, 0x00}), "\xEF\xBB\xBF" "A"},
      {B({0xFF, 0xFE}), ""},
      {B({0xFE, 0xFF}), ""},
      {B({0xFF, 0xFE, 0x41}), "\xEF\xBB\xBF"},          // odd last byte ignored
      {B({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), "\xEF\xBB\xBF\xF0\x9F\x98\x80"},
      {B({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}), "\xEF\xBB\xBF" "A"},  // unpaired surrogate left out
      {B({0xFE, 0xFF, 0x00, 0x00, 0x00, 0x42}), std::string("\xEF\xBB\xBF\0B", 5)},
      {B({0xEF, 0xBB, 0xBF, 0x41}), "\xEF\xBB\xBF" "A"},
      {B("AB"), "AB"},
      {B({0xE9, 0x00}), std::string("\xE9\0", 2)},       // raw bytes
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesToText(c.bytes), c.text);
  EXPECT_EQ(BytesToRawText(B({0x00, 0xFF, 0x41})), std::string("\0\xFF" "A", 3));
}

TEST(ByteArrays, StreamToBytesReadsFromTheStartAndRewinds) {
  std::string content(100000, '\0');
  // Since 7 is odd, the low byte runs through all 256 values, zero included, before it repeats.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::istringstream in(content);
  in.seekg(500);
  TByteArr bytes = B({1, 2, 3});
  EXPECT_TRUE(StreamToBytes(in, bytes));
  EXPECT_EQ(bytes, B(content));
  EXPECT_EQ(in.tellg(), std::streampos(0));

  // A stream at its end, and a file stream.
  TempDir dir;
  std::ifstream file(dir.File("a.bin", "xyz"), std::ios::binary);
  file.seekg(0, std::ios::end);
  char c;
  // While failbit is set tellg returns -1, so the position 0 expected below also shows that the
  // call cleared the state.
  file.read(&c, 1);  // sets eof and fail
  EXPECT_TRUE(StreamToBytes(file, bytes));
  EXPECT_EQ(bytes, B("xyz"));
  EXPECT_EQ(file.tellg(), std::streampos(0));

  std::istringstream empty("");
  EXPECT_TRUE(StreamToBytes(empty, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(ByteArrays, StreamToBytesRefusesStreamsAboveTheCap) {
  std::istringstream in(std::string(1000, 'a'));
  TByteArr bytes = B({1});
  // The cap is inclusive: 1000 bytes fail against 999 and pass against 1000. After the refusal the
  // same stream can be read again.
  EXPECT_FALSE(StreamToBytes(in, bytes, 999));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(in.tellg(), std::streampos(0));
  EXPECT_TRUE(StreamToBytes(in, bytes, 1000));
  EXPECT_EQ(bytes.size(), 1000u);
}

// A stream that cannot tell its size is read up to the cap and no further.
TEST(ByteArrays, StreamToBytesCapsAStreamWithoutSize) {
  // Refills its buffer on each underflow and never reports an end. It does not override seeking,
  // and the base class answers a seek with -1, so only the cap ends the read.
  struct Endless : std::streambuf {
    char buf[4096];
    int_type underflow() override {
      std::fill(std::begin(buf), std::end(buf), 'z');
      setg(buf, buf, buf + sizeof buf);
      return 'z';
    }
  } endless;
  std::istream in(&endless);
  TByteArr bytes;
  EXPECT_FALSE(StreamToBytes(in, bytes, 100000));
  EXPECT_TRUE(bytes.empty());
}
