#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextDetectKernels.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/textfiles/KOBTextKernels.h"

namespace {

struct BlockWalk {
  bool ok;
  size_t index;
  int need;
  bool lossy;
};

BlockWalk Walk(const TDetectKernels& k, const std::string& bytes, size_t from) {
  BlockWalk r{false, from, 0, false};
  r.ok = k.UTF8Blocks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), r.index, r.need, r.lossy);
  return r;
}

std::string Padded(const std::string& at, size_t offset, size_t total = 48) {
  std::string s(offset, 'a');
  s += at;
  if (s.size() < total) s.append(total - s.size(), 'b');
  return s;
}

// Sequences that end, break or stay open at and around the borders of the
// 16-byte blocks, each placed at every offset: the vector kernel and its
// plain twin agree on the outcome, where the walk stops and what the open
// sequence still asks for, and whether a sequence decodes to no character;
// and the outcome is the one the rules give.
TEST(DetectKernels, UTF8BlockWalkAgreesWithThePlainTwinAtEveryOffset) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;  // well-formed where it does not run past the blocks
    bool lossy;  // ... and then a sequence decodes to no character
  };
  const Case cases[] = {
      {"two-byte sequence", "\xC3\xA4", true, false},
      {"three-byte sequence", "\xE2\x82\xAC", true, false},
      {"four-byte sequence", "\xF0\x9F\x98\x81", true, false},
      {"overlong lead bytes count as leads", "\xC0\xAF\xC1\xBF", true, true},
      {"stray continuation byte", "\x80", false, false},
      {"lead byte cut by ASCII", "\xE2\x82x", false, false},
      {"lead byte followed by a lead byte", "\xC3\xC3\xA4", false, false},
      {"byte F8", "\xF8\x80\x80\x80\x80", false, false},
      {"byte FF", "\xFF", false, false},
      {"four-byte lead with two continuations", "\xF0\x9F\x98", false, false},
      {"U+0800 and U+D7FF", "\xE0\xA0\x80\xED\x9F\xBF", true, false},
      {"U+10000 and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, false},
      {"overlong three-byte form", "\xE0\x9F\xBF", true, true},
      {"encoded surrogate", "\xED\xA0\x80", true, true},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", true, true},
      {"value above U+10FFFF", "\xF4\x90\x80\x80", true, true},
      {"lead F5", "\xF5\x80\x80\x80", true, true},
  };
  const TDetectKernels& fast = FastDetectKernels();
  for (const Case& c : cases) {
    for (size_t offset = 0; offset < 40; ++offset) {
      const std::string bytes = Padded(c.bytes, offset);
      for (size_t from : {size_t{0}, size_t{1}, size_t{16}, size_t{33}}) {
        if (from > offset) continue;  // the walk starts between sequences
        SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(offset) + " from " + std::to_string(from));
        const BlockWalk a = Walk(fast, bytes, from), b = Walk(PlainDetectKernels(), bytes, from);
        ASSERT_EQ(a.ok, b.ok) << fast.Name;
        if (a.ok) {
          EXPECT_EQ(a.index, b.index) << fast.Name;
          EXPECT_EQ(a.need, b.need) << fast.Name;
          EXPECT_EQ(a.lossy, b.lossy) << fast.Name;
        }
        // Where the sequence and the byte after it lie inside the blocks,
        // the verdict is the one the rules give.
        const size_t blocksEnd = from + (bytes.size() - from) / 16 * 16;
        if (offset + c.bytes.size() < blocksEnd) {
          EXPECT_EQ(b.ok, c.valid);
          if (b.ok) {
            EXPECT_EQ(b.lossy, c.lossy);
          }
        }
      }
    }
  }
}

TEST(DetectKernels, UTF8BlockWalkLeavesFewerThanABlockAndReportsTheOpenSequence) {
  for (const TDetectKernels* k : {&PlainDetectKernels(), &FastDetectKernels()}) {
    SCOPED_TRACE(k->Name);
    const BlockWalk shortInput = Walk(*k, std::string(15, 'a') + "\xE2", 1);
    EXPECT_TRUE(shortInput.ok);
    EXPECT_EQ(shortInput.index, 1u);  // fewer than 16 bytes from there: nothing walked
    // A three-byte lead as the last byte of the only block asks for two more.
    const BlockWalk open = Walk(*k, std::string(15, 'a') + "\xE2\x82\xAC" + "tail", 0);
    EXPECT_TRUE(open.ok);
    EXPECT_EQ(open.index, 16u);
    EXPECT_EQ(open.need, 2);
    // The same after its first continuation byte asks for one.
    const BlockWalk openOne = Walk(*k, std::string(14, 'a') + "\xE2\x82\xAC" + "tail", 0);
    EXPECT_EQ(openOne.need, 1);
    const BlockWalk closed = Walk(*k, std::string(13, 'a') + "\xE2\x82\xAC" + "tail", 0);
    EXPECT_EQ(closed.need, 0);
  }
}

// Detection of random and malformed bytes, whole and from files read in
// small chunks, gives the same encoding on the plain and the fast path.
class DetectKernelPaths : public ::testing::Test {
 protected:
  void TearDown() override {
    TextKernelsForcePlainForTests(false);
    TextFilesChunkSizeForTests(0);
  }

  // A few bytes that may break UTF-8 (or make the zero counts tell UTF-16).
  static std::string RandomBreak(std::mt19937& rng) {
    const std::string pieces[] = {"\xC3",     "\x80",     "\xC0\xAF", "\xF8",
                                  "\xE2\x82", "\xEF\xBF\xBE", std::string(1, '\0'), "\r\n"};
    std::string s;
    for (size_t n = 1 + rng() % 3; n > 0; --n) s += pieces[rng() % 8];
    return s;
  }
};

TEST_F(DetectKernelPaths, DetectionGivesTheSameEncodingOnBothPaths) {
  TempDir dir;
  std::mt19937 rng(1601);
  int utf8 = 0;
  for (int round = 0; round < 300; ++round) {
    // Mostly valid UTF-8 with one piece that may break it somewhere.
    std::string bytes;
    while (bytes.size() < (round < 100 ? rng() % 60 : 100 + rng() % 900)) {
      bytes += std::string(rng() % 30, 'x');
      const char* valid[] = {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x81"};
      bytes += valid[rng() % 3];
    }
    if (round % 2) bytes.insert(rng() % (bytes.size() + 1), RandomBreak(rng));
    SCOPED_TRACE(Hex(bytes));
    TCodePageID found[2];
    for (int fast = 0; fast < 2; ++fast) {
      TextKernelsForcePlainForTests(fast == 0);
      found[fast] = DetectEncodingOfBytes(bytes, true);
    }
    ASSERT_EQ(found[1], found[0]);
    utf8 += found[0] == cpUTF8;
    if (round % 10 == 0) {
      const std::string file = dir.File("in.txt", bytes);
      for (size_t chunk : {7, 16, 333}) {
        TextFilesChunkSizeForTests(chunk);
        bool binary[2];
        for (int fast = 0; fast < 2; ++fast) {
          TextKernelsForcePlainForTests(fast == 0);
          ASSERT_EQ(DetectEncoding(file, true), found[0]) << "chunk " << chunk << " fast " << fast;
          binary[fast] = FileIsBinary(file);
        }
        // Sequences that decode to no character are found alike.
        ASSERT_EQ(binary[1], binary[0]) << "chunk " << chunk;
      }
      TextFilesChunkSizeForTests(0);
    }
  }
  // Both outcomes were met, so both branches of the walk ran.
  EXPECT_GT(utf8, 0);
  EXPECT_LT(utf8, 300);
}

}  // namespace
