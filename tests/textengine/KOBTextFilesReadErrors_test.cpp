#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/platform/ReadOnlyFile.h"
#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"

// A disk that fails after N bytes, for N at the start, inside the first
// read, at its border and deep in the file: detection, the binary test and
// loading each either give their whole result or raise ETextFileError; a
// failed read never passes for the end of a shorter file.
TEST(TextFileReadErrors, ReadErrorAnywhereRaisesNeverGivesAShorterFile) {
  TempDir dir;
  std::string content;
  while (content.size() < 200000) content += "line \xC3\xA4 " + std::to_string(content.size()) + "\n";
  const std::string path = dir.File("a.txt", content);
  const struct {
    const char* name;
    std::function<std::string()> read;
  } readers[] = {
      {"DetectEncoding", [&] { return std::to_string(DetectEncoding(path, true)); }},
      {"FileIsBinary", [&] { return std::to_string(FileIsBinary(path)); }},
      {"LoadTextFromFile", [&] { return LoadTextFromFile(path, cpUTF8); }},
      {"LoadTextFromFileAutoDetect", [&] { return LoadTextFromFileAutoDetect(path); }},
  };
  for (const auto& r : readers) {
    const std::string whole = r.read();
    for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{4}, int64_t{65535}, int64_t{65536}, int64_t{150000},
                      int64_t{199999}}) {
      SCOPED_TRACE(testing::Message() << r.name << " after " << n);
      for (size_t chunk : {size_t{0}, size_t{4096}}) {
        TextFilesChunkSizeForTests(chunk);
        ReadOnlyFileFailReadsAfter(n);
        std::string got;
        bool raised = false;
        try {
          got = r.read();
        } catch (const ETextFileError& e) {
          raised = true;
          EXPECT_EQ(e.FileName(), path);
          EXPECT_NE(e.ErrorCode(), 0);
        }
        ReadOnlyFileFailReadsAfter(-1);
        TextFilesChunkSizeForTests(0);
        if (!raised) {
          EXPECT_EQ(got, whole);
        }
        // Every reader reads at least the first 64 KiB.
        if (n < 65536) {
          EXPECT_TRUE(raised);
        }
      }
    }
  }
}
