// Looks, listings and reads of paths a user names, under the link rule: what
// they find is what a walk one name at a time finds (with openat2's one-call
// look and without it), and behind another user's link nothing is found but
// the link itself, whatever lies there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/platform/MountPoints.h"
#include "foundation/platform/ReadOnlyFile.h"
#include "foundation/platform/SafeFile.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

bool Root() { return ::geteuid() == 0; }

// The type bits of APath's own entry (a link as the link), 0 when missing.
mode_t KindOf(const std::string& APath, bool AFollow) {
  struct stat st;
  const int r = AFollow ? ::stat(APath.c_str(), &st) : ::lstat(APath.c_str(), &st);
  return r == 0 ? st.st_mode & S_IFMT : 0;
}

}  // namespace

TEST(LinkRuleLooks, LooksFindWhatTheWalkFindsWithAndWithoutOpenat2) {
  TempDir d;
  d.File("f.txt", "f");
  d.Folder("dir/sub");
  fs::create_symlink("f.txt", d / "own-file");
  fs::create_symlink("..", d / "dir/up");  // a link to a folder by ".."
  fs::create_directory_symlink(d / "dir", d / "own-dir");
  fs::create_symlink("none", d / "dangling");
  const struct {
    const char* Path;
    bool Follow;
    int Error;
    mode_t Kind;  // of what is found
    const char* Refused;
  } cases[] = {
      {"f.txt", true, 0, S_IFREG, ""},         {"own-file", true, 0, S_IFREG, ""},
      {"own-file", false, 0, S_IFLNK, ""},     {"own-dir", true, 0, S_IFDIR, ""},
      {"own-dir/sub", true, 0, S_IFDIR, ""},   {"dir/up", true, 0, S_IFDIR, ""},
      {"dir/up/f.txt", true, 0, S_IFREG, ""},  {"dangling", true, ENOENT, 0, ""},
      {"dangling", false, 0, S_IFLNK, ""},     {"missing", true, ENOENT, 0, ""},
      {"f.txt/x", true, ENOTDIR, 0, ""},       {"dir/", true, 0, S_IFDIR, ""},
  };
  for (const bool withoutOpenat2 : {false, true}) {
    SafeFileWithoutOpenat2ForTests(withoutOpenat2);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Path) + (c.Follow ? "" : ", link not followed") +
                   (withoutOpenat2 ? ", without openat2" : ""));
      const TLinkRuleLook look = LookUnderLinkRule(d / c.Path, c.Follow);
      EXPECT_EQ(look.Error, c.Error);
      EXPECT_EQ(look.RefusedLink, c.Refused);
      if (c.Error == 0) {
        EXPECT_EQ(look.St.st_mode & S_IFMT, c.Kind);
        EXPECT_EQ(c.Kind, KindOf(d / c.Path, c.Follow));
      }
    }
    // The same of a name in a folder the caller holds.
    const int folder = ::open(d.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(LookUnderLinkRuleAt(folder, d.Path(), "own-dir").St.st_mode & S_IFMT, S_IFDIR);
    EXPECT_EQ(LookUnderLinkRuleAt(folder, d.Path(), "own-file", false).St.st_mode & S_IFMT, S_IFLNK);
    EXPECT_EQ(LookUnderLinkRuleAt(folder, d.Path(), "dangling").Error, ENOENT);
    EXPECT_EQ(LookUnderLinkRuleAt(folder, d.Path(), "a/b").Error, ENOENT) << "a name, not a path";
    ::close(folder);
    SafeFileWithoutOpenat2ForTests(false);
  }
}

// Behind another user's link to root's things a look finds the link and
// nothing of what lies there (a file, a folder, a FIFO, a device, a socket,
// nothing); a listing through it lists nothing, and the file reader opens
// nothing there. The times it reports are none of theirs.
TEST(LinkRuleLooks, BehindAnotherUsersLinkOnlyTheLinkIsFound) {
  if (!Root()) GTEST_SKIP() << "needs root to make a link of another user";
  TForeignKinds kinds;
  ASSERT_TRUE(kinds.Given);
  TSystemOpens opens(kinds.dir / "priv");
  const std::string link = kinds.dir / "share/L";
  for (const bool withoutOpenat2 : {false, true}) {
    SafeFileWithoutOpenat2ForTests(withoutOpenat2);
    for (const std::string& name : kinds.Names) {
      SCOPED_TRACE(name + (withoutOpenat2 ? ", without openat2" : ""));
      for (const bool follow : {true, false}) {
        const TLinkRuleLook look = LookUnderLinkRule(link + "/" + name, follow);
        EXPECT_EQ(look.Error, EPERM);
        EXPECT_EQ(look.RefusedLink, link);
      }
      const TLinkRuleLook found = LookUnderLinkRule(kinds.dir / ("s/l-" + name));
      EXPECT_EQ(found.Error, EPERM);
      EXPECT_EQ(found.RefusedLink, kinds.dir / ("s/l-" + name));
      // Not followed, the searched folder's link is itself, and no more.
      EXPECT_EQ(LookUnderLinkRule(kinds.dir / ("s/l-" + name), false).St.st_mode & S_IFMT, S_IFLNK);
      const int folder = ::open((kinds.dir / "s").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      const TLinkRuleLook at = LookUnderLinkRuleAt(folder, kinds.dir / "s", "l-" + name);
      ::close(folder);
      EXPECT_EQ(at.Error, EPERM);
      EXPECT_EQ(at.RefusedLink, kinds.dir / ("s/l-" + name));
      TReadOnlyFile file;
      EXPECT_EQ(file.Open(link + "/" + name), TReadOnlyFile::TOpen::Denied);
      EXPECT_EQ(errno, EPERM);
      EXPECT_EQ(file.Open(kinds.dir / ("s/l-" + name)), TReadOnlyFile::TOpen::Denied);
    }
    std::vector<TFolderEntry> entries;
    TSafeWriteReport report;
    EXPECT_FALSE(ListFolderUnderLinkRule(link + "/dir", entries, report));
    EXPECT_EQ(report.Path, link);
    EXPECT_FALSE(ListFolderUnderLinkRule(link, entries, report));
    EXPECT_TRUE(entries.empty());
    SafeFileWithoutOpenat2ForTests(false);
  }
  EXPECT_EQ(opens.Count(), 0);
}

TEST(LinkRuleLooks, AListingGivesTheNamesAndTypesOfTheFolderReached) {
  TempDir d;
  d.File("dir/a.txt", "a");
  d.Folder("dir/sub");
  fs::create_symlink("a.txt", d / "dir/ln");
  fs::create_directory_symlink(d / "dir", d / "own");
  std::vector<TFolderEntry> entries;
  TSafeWriteReport report;
  ASSERT_TRUE(ListFolderUnderLinkRule(d / "own", entries, report));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "a.txt");
  EXPECT_EQ(entries[1].Name, "ln");
  EXPECT_EQ(entries[2].Name, "sub");
  if (entries[0].Type != DT_UNKNOWN) {
    EXPECT_EQ(entries[0].Type, DT_REG);
    EXPECT_EQ(entries[1].Type, DT_LNK);
    EXPECT_EQ(entries[2].Type, DT_DIR);
  }
  EXPECT_FALSE(ListFolderUnderLinkRule(d / "dir/a.txt", entries, report));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(ListFolderUnderLinkRule(d / "none", entries, report));
  EXPECT_EQ(errno, ENOENT);
}

TEST(MountPoints, TheMountOfADeviceIsFoundByItsNumbersAndItsPathUnescaped) {
  const std::string table =
      "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw - proc proc rw\n"
      "40 22 8:17 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
      "41 22 8:1 /home /home rw - ext4 /dev/sda1 rw\n"
      "broken line\n";
  EXPECT_EQ(MountPointOfDevice(makedev(8, 17), table), "/media/My Disk");
  EXPECT_EQ(MountPointOfDevice(makedev(8, 1), table), "/home") << "the last mount of the device";
  EXPECT_EQ(MountPointOfDevice(makedev(9, 9), table), "");
  EXPECT_EQ(MountPointOfDevice(makedev(8, 17), ""), "");
  // This process's own table knows the file system of its working folder.
  struct stat st;
  ASSERT_EQ(::stat("/", &st), 0);
  EXPECT_FALSE(MountPointOfDevice(st.st_dev).empty());
}
