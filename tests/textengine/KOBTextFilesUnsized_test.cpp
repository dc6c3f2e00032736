// Files that say they are empty when they are opened (the system's files in
// /proc, or a file another program fills right after the open) are read in
// whole chunks to their end, give the bytes a plain read gives, grow only
// as far as their caller lets them, and a long read of any file ends one
// chunk after its thread's stop check asks it to. Each case runs with the
// normal chunk size and with small chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/platform/ReadOnlyFile.h"
#include "tests/common/ReadSeams.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

constexpr size_t kSmallChunk = 4096;

struct TChunkScope {
  explicit TChunkScope(size_t ABytes) { TextFilesChunkSizeForTests(ABytes); }
  ~TChunkScope() { TextFilesChunkSizeForTests(0); }
};

size_t ChunkOf(size_t ASeam) { return ASeam == 0 ? size_t{1} << 20 : ASeam; }

// The file's bytes as a plain read of a new descriptor gives them.
std::string PlainRead(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Lines(size_t ABytes, const std::string& AWord) {
  std::string text;
  while (text.size() < ABytes) text += AWord + " " + std::to_string(text.size()) + "\r\n";
  return text;
}

// What the readers of the text files unit make of a file, in one string.
struct TReader {
  const char* Name;
  std::function<std::string(const std::string&)> Read;
};
const std::vector<TReader>& Readers() {
  static const std::vector<TReader> readers = {
      {"LoadTextFromFile", [](const std::string& p) { return LoadTextFromFile(p, cpUTF8); }},
      {"LoadTextFromFileAutoDetect", [](const std::string& p) { return LoadTextFromFileAutoDetect(p); }},
      {"DetectAndLoadTextFromFile",
       [](const std::string& p) {
         TCodePageID enc = 0;
         bool bom = false;
         const std::string text = DetectAndLoadTextFromFile(p, cpAutoDetect, enc, bom);
         return std::to_string(enc) + (bom ? " mark " : " ") + text;
       }},
      {"DetectEncoding", [](const std::string& p) { return std::to_string(DetectEncoding(p, true)); }},
      {"FileIsBinary", [](const std::string& p) { return std::to_string(FileIsBinary(p)); }},
  };
  return readers;
}

}  // namespace

class UnsizedFiles : public ::testing::TestWithParam<size_t> {
 protected:
  TempDir Dir;
  TChunkScope Chunks{GetParam()};

  // The file AName with AContent: written at its size, or (not ASized)
  // empty at its open and filled right after it, while the result lives.
  std::unique_ptr<TGrowAtOpen> Make(const std::string& AName, const std::string& AContent, bool ASized) {
    if (!ASized) return std::make_unique<TGrowAtOpen>(Dir / AName, AContent);
    Dir.File(AName, AContent);
    return nullptr;
  }
};
INSTANTIATE_TEST_SUITE_P(Chunks, UnsizedFiles, ::testing::Values(size_t{0}, kSmallChunk),
                         [](const auto& AInfo) { return AInfo.param == 0 ? std::string("Whole") : "Small"; });

// A file empty at its open and filled right after is read to its end in
// whole chunks (not a byte per read), and every reader gives what it gives
// for the same bytes opened at their size: text, 8-bit text (read again in
// its code page) and UTF-16 without a mark (settled in units of two and
// four bytes).
TEST_P(UnsizedFiles, AFileEmptyAtItsOpenIsReadInWholeChunksToItsEnd) {
  const std::string utf16 = [] {
    std::string bytes;
    for (const char c : Lines(150000, "line")) bytes += std::string{c, '\0'};
    return bytes;
  }();
  const struct {
    const char* What;
    std::string Bytes;
  } contents[] = {
      {"ASCII", Lines(300000, "line")},
      {"Windows-1252", Lines(300000, "gr\xFC\xDF")},
      {"UTF-16LE without mark", utf16},
  };
  for (const auto& c : contents) {
    const std::string sized = Dir.File("sized.txt", c.Bytes);
    const std::string path = Dir / "grown.txt";
    for (const TReader& r : Readers()) {
      SCOPED_TRACE(std::string(c.What) + ", " + r.Name);
      const std::string expected = r.Read(sized);
      TGrowAtOpen grow(path, c.Bytes);
      const TReadCounter reads;
      EXPECT_EQ(r.Read(path), expected);
      // A few passes over the file at most, each in whole chunks.
      EXPECT_LE(reads.Reads(), 4 * (c.Bytes.size() / ChunkOf(GetParam()) + 3));
    }
  }
}

// The system's files that say they are empty give the bytes a plain read
// gives, a few reads each; one whose read fails still fails with its error.
TEST_P(UnsizedFiles, ProcFilesGiveTheirBytesInAFewReads) {
  for (const char* path : {"/proc/version", "/proc/filesystems", "/proc/self/mountinfo"}) {
    SCOPED_TRACE(path);
    const std::string expected = PlainRead(path);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(std::filesystem::file_size(path), 0u);
    const TReadCounter reads;
    EXPECT_EQ(LoadTextFromFile(path, cpUTF8), expected);
    EXPECT_EQ(LoadTextFromFileAutoDetect(path), expected);
    // The system gives about a page per read.
    EXPECT_LE(reads.Reads(), 2 * (expected.size() / 1024 + 2));
  }
  try {
    LoadTextFromFile("/proc/self/mem", cpUTF8);
    ADD_FAILURE() << "read";
  } catch (const ETextFileError& e) {
    EXPECT_EQ(e.ErrorCode(), EIO);
  }
}

// A load asks before each chunk of a file empty at its open, with the bytes
// it will have read by that chunk's end, and reads nothing past a refusal;
// a file of known size never asks.
TEST_P(UnsizedFiles, AGrowingLoadAsksBeforeEachChunkAndEndsWhereRefused) {
  const size_t chunk = ChunkOf(GetParam());
  const std::string content = Lines(3 * chunk + chunk / 2 + 70000, "line");
  const std::string path = Dir / "grown.txt";
  for (const uint64_t allowed : {uint64_t{0}, uint64_t{2 * chunk + 65536}, uint64_t{1} << 40}) {
    for (const bool sized : {false, true}) {
      SCOPED_TRACE(testing::Message() << "allowed " << allowed << (sized ? ", sized" : ", empty at its open"));
      std::vector<uint64_t> asked;
      const TLoadGrowthCheck mayGrow = [&](uint64_t ABytes) {
        asked.push_back(ABytes);
        return ABytes <= allowed;
      };
      const auto grow = Make("grown.txt", content, sized);
      const TReadCounter reads;
      TReadOnlyFile file;
      ASSERT_EQ(file.Open(path), TReadOnlyFile::TOpen::Ok);
      TCodePageID enc = 0;
      bool bom = false;
      std::string text;
      int error = 0;
      try {
        DetectAndLoadTextFromFile(std::move(file), path, cpAutoDetect, enc, bom, text, nullptr, -1, &mayGrow);
      } catch (const ETextFileError& e) {
        error = e.ErrorCode();
      }
      if (sized) {
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(text, content);
        continue;
      }
      ASSERT_FALSE(asked.empty());
      for (size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i] - asked[i - 1], chunk) << i;
      if (allowed >= content.size() + chunk) {
        EXPECT_EQ(error, 0);
        EXPECT_EQ(text, content);
      } else {
        EXPECT_EQ(error, EFBIG);
        EXPECT_GT(asked.back(), allowed);
        // What the open read first, then nothing past what was let.
        EXPECT_LE(reads.Bytes(), std::max<uint64_t>(allowed, 65536));
      }
    }
  }
}

// Once the stop check of its thread asks it to, a long read of any file (of
// known size, or empty at its open) ends before its next chunk, with the
// error of a stopped read; a small file, read at once, is read whole.
TEST_P(UnsizedFiles, ALongReadEndsOneChunkAfterItsThreadsStopCheckAsks) {
  const size_t chunk = ChunkOf(GetParam());
  const std::string content = Lines(3 * chunk + 70000, "line");
  const std::string path = Dir / "long.txt";
  const uint64_t stopAt = chunk + 65536;
  for (const TReader& r : Readers()) {
    for (const bool sized : {false, true}) {
      SCOPED_TRACE(testing::Message() << r.Name << (sized ? ", sized" : ", empty at its open"));
      const auto grow = Make("long.txt", content, sized);
      const TReadCounter reads;
      uint64_t bytesAtStop = 0;
      const TReadStopCheck stop([&] {
        if (reads.Bytes() < stopAt) return false;
        if (bytesAtStop == 0) bytesAtStop = reads.Bytes();
        return true;
      });
      int error = 0;
      try {
        r.Read(path);
      } catch (const ETextFileError& e) {
        error = e.ErrorCode();
      }
      EXPECT_EQ(error, ECANCELED);
      EXPECT_EQ(reads.Bytes(), bytesAtStop);
    }
  }
  const std::string small = Dir.File("small.txt", "a few bytes\n");
  const TReadStopCheck stop([] { return true; });
  EXPECT_EQ(LoadTextFromFile(small, cpUTF8), "a few bytes\n");
}
