#include <gtest/gtest.h>

#include <string>

#include "tests/common/TempDir.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

constexpr int64_t k64K = 64 * 1024;

TEST(FileIsBinaryBounded, OnlyThePrefixDecides) {
  TempDir dir;
  const std::string text(k64K, 'a');
  struct Case {
    const char* what;
    std::string content;
    int64_t limit;
    bool binary;
  } cases[] = {
      {"text then binary, limit at the text", text + std::string("\x01\x02", 2), k64K, false},
      {"text then binary, whole file", text + std::string("\x01\x02", 2), -1, true},
      {"binary byte just inside the limit", std::string(k64K - 1, 'a') + '\x01', k64K, true},
      {"small binary file", std::string("ab\x00", 3), k64K, true},
      {"small text file", "hello\r\n", k64K, false},
      {"empty file", "", k64K, false},
      {"limit 0", std::string("\x01", 1), 0, false},
      // UTF-16 LE with a mark: the cut falls inside the code unit after it.
      {"UTF-16 cut inside a unit", std::string("\xFF\xFE" "a\0b\0", 6) + std::string("\x01\x00", 2), 7, false},
      {"UTF-16 unit inside the limit", std::string("\xFF\xFE" "a\0b\0", 6) + std::string("\x01\x00", 2), 8, true},
      // Without a mark, a unit or pair the limit cuts is not the file's end.
      {"UTF-16 guess, limit inside a pair", std::string("a\0b\0\x3D\xD8\x01\xDE", 8), 6, false},
      {"UTF-16 guess, limit inside a unit", std::string("a\0b\0c\0", 6), 5, false},
      {"UTF-16 guess, pair cut by the file's end", std::string("a\0b\0\x3D\xD8", 6), k64K, true},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("f.bin", c.content);
    EXPECT_EQ(FileIsBinary(path, c.limit), c.binary) << c.what;
    // The same test on a file the caller opened.
    TReadOnlyFile f;
    ASSERT_EQ(f.Open(path), TReadOnlyFile::TOpen::Ok) << c.what;
    EXPECT_EQ(FileIsBinary(std::move(f), path, c.limit), c.binary) << c.what;
  }
  EXPECT_FALSE(FileIsBinary(dir / "missing", k64K));
}

}  // namespace
