#include "foundation/platform/FolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"

namespace {

// A descriptor for reading the folder `path`, closed with the object.
struct TListed {
  explicit TListed(const std::string& path) : Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~TListed() {
    if (Fd >= 0) ::close(Fd);
  }
  const int Fd;
};

}  // namespace

// A folder of more entries than one read takes (long names, so that they
// fill several batches) gives each once, with its type, and neither "."
// nor "..".
TEST(FolderEntries, AFolderOfManyBatchesGivesEachEntryOnceWithItsType) {
  TempDir d;
  std::map<std::string, unsigned char> made;
  for (int i = 0; i < 1500; ++i) {
    const std::string name = "entry-" + std::string(60, 'x') + "-" + std::to_string(i);
    d.File(name, "");
    made[name] = DT_REG;
  }
  d.Folder("sub");
  made["sub"] = DT_DIR;
  ASSERT_EQ(::symlink("sub", (d / "link").c_str()), 0);
  made["link"] = DT_LNK;
  TListed listed(d.Path().string());
  ASSERT_GE(listed.Fd, 0);
  std::map<std::string, unsigned char> read;
  int calls = 0;
  ASSERT_TRUE(ForEachFolderEntry(listed.Fd, [&](const char* AName, unsigned char AType) {
    ++calls;
    read[AName] = AType;
    return true;
  }));
  EXPECT_EQ(calls, static_cast<int>(made.size()));
  // A file system that keeps no types says DT_UNKNOWN for all.
  if (read["sub"] != DT_UNKNOWN) {
    EXPECT_EQ(read, made);
  }
  EXPECT_EQ(read.size(), made.size());
}

// A step that says enough ends the listing there, as a success; a
// descriptor of no folder fails with the system's reason.
TEST(FolderEntries, AStepEndsTheListingAndNoFolderFails) {
  TempDir d;
  for (int i = 0; i < 10; ++i) d.File("f" + std::to_string(i), "");
  TListed listed(d.Path().string());
  int calls = 0;
  EXPECT_TRUE(ForEachFolderEntry(listed.Fd, [&](const char*, unsigned char) { return ++calls < 3; }));
  EXPECT_EQ(calls, 3);

  const int file = ::open(d.File("plain", "x").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  errno = 0;
  EXPECT_FALSE(ForEachFolderEntry(file, [](const char*, unsigned char) { return true; }));
  EXPECT_EQ(errno, ENOTDIR);
  ::close(file);
}
