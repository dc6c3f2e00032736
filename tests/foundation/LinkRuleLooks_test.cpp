// Looks, listings and reads of paths a user names, under the link rule: what
// they find is what a walk one name at a time finds (with openat2's one-call
// look and without it), and behind another user's link nothing is found but
// the link itself, whatever lies there. The rule's table over the folders a
// link may lie in takes writes in too.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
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

// A refused link as the lines below say it: "refused", its path, and the
// part of the rule that refused it ("owner": another user's than the owner
// of what it leads to; "shared folder": another user's than the folder's
// owner in a shared sticky folder).
std::string RefusedText(const TRefusedLink& ALink) {
  const bool shared = ALink.Rule == TSafeWriteRefusal::LinkInSharedFolder;
  return "refused " + ALink.Path + (shared ? " (shared folder)" : " (owner)");
}

// The type bits of APath's own entry (a link as the link), 0 when missing.
mode_t KindOf(const std::string& APath, bool AFollow) {
  struct stat st;
  const int r = AFollow ? ::stat(APath.c_str(), &st) : ::lstat(APath.c_str(), &st);
  return r == 0 ? st.st_mode & S_IFMT : 0;
}

// What the source's open, the reader's open and a look say of APath, in one
// line: "ok, ok, found"; a refused link after "denied" and "refused" (with
// its rule); the system's reason where the look failed otherwise.
std::string WhatIsReached(const std::string& APath, const std::string& ABytes) {
  TReadOnlyFile source;
  TSafeWriteReport report;
  const TReadOnlyFile::TOpen opened = OpenSourceUnderLinkRule(APath, source, report);
  std::string line = ReadOnlyFileOpenText(opened);
  if (report.Refusal != TSafeWriteRefusal::None) line += " " + report.Path;
  std::string bytes(64, '\0');
  size_t got = 0;
  if (opened == TReadOnlyFile::TOpen::Ok && (!source.ReadAt(0, bytes.data(), bytes.size(), got) ||
                                             bytes.substr(0, got) != ABytes))
    line += " (other bytes)";
  TReadOnlyFile reader;
  line += std::string(", ") + ReadOnlyFileOpenText(reader.Open(APath));
  const TLinkRuleLook look = LookUnderLinkRule(APath);
  if (look.Found())
    line += S_ISREG(look.St.st_mode) ? ", found" : ", no file";
  else if (!look.RefusedLink.Empty())
    line += ", " + RefusedText(look.RefusedLink);
  else
    line += std::string(", ") + std::strerror(look.Error);
  return line;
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
      EXPECT_EQ(look.RefusedLink.Path, c.Refused);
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
        EXPECT_EQ(look.RefusedLink.Path, link);
        EXPECT_EQ(look.RefusedLink.Rule, TSafeWriteRefusal::LinkOwner);
      }
      const TLinkRuleLook found = LookUnderLinkRule(kinds.dir / ("s/l-" + name));
      EXPECT_EQ(found.Error, EPERM);
      EXPECT_EQ(found.RefusedLink.Path, kinds.dir / ("s/l-" + name));
      // Not followed, the searched folder's link is itself, and no more.
      EXPECT_EQ(LookUnderLinkRule(kinds.dir / ("s/l-" + name), false).St.st_mode & S_IFMT, S_IFLNK);
      const int folder = ::open((kinds.dir / "s").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      const TLinkRuleLook at = LookUnderLinkRuleAt(folder, kinds.dir / "s", "l-" + name);
      ::close(folder);
      EXPECT_EQ(at.Error, EPERM);
      EXPECT_EQ(at.RefusedLink.Path, kinds.dir / ("s/l-" + name));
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

// A path too long for the system to look at (PATH_MAX) whose way leads
// through another user's link is refused at that link, as a short path
// through it is: the link is the reason before anything said of what lies
// behind it, and something may stand there. The same file reached without
// the link, and through the user's own link, stays too long, as the system
// says; so does a missing one.
TEST(LinkRuleLooks, ALongPathThroughAnotherUsersLinkIsRefusedAtTheLink) {
  if (!Root()) GTEST_SKIP() << "needs root to make a link of another user";
  TForeignLinkTree tree(1);  // share/L, another user's, leads to target/
  ASSERT_TRUE(tree.Given);
  fs::create_directory_symlink(tree.dir / "target", tree.dir / "mine");
  const std::string target = tree.dir / "target";
  const TDeepFile deep(target, std::string(200, 'd'), 25, "deep.txt", "d");
  const std::string below = deep.Path().substr(target.size());  // "/ddd…/deep.txt"
  const std::string link = tree.dir / "share/L";
  ASSERT_GE((link + below).size(), size_t{PATH_MAX});
  const struct {
    const char* what;
    std::string path;
    int error;
    std::string refused;
  } cases[] = {
      {"through another user's link", link + below, EPERM, link},
      {"a missing file through it", link + below + ".none", EPERM, link},
      {"without the link", deep.Path(), ENAMETOOLONG, ""},
      {"through the user's own link", tree.dir / "mine" + below, ENAMETOOLONG, ""},
      {"a missing file", deep.Path() + ".none", ENAMETOOLONG, ""},
  };
  for (const bool withoutOpenat2 : {false, true}) {
    SafeFileWithoutOpenat2ForTests(withoutOpenat2);
    for (const auto& c : cases)
      for (const bool follow : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (follow ? "" : ", last name not followed") +
                     (withoutOpenat2 ? ", without openat2" : ""));
        const TLinkRuleLook look = LookUnderLinkRule(c.path, follow);
        EXPECT_EQ(look.Error, c.error);
        EXPECT_EQ(look.RefusedLink.Path, c.refused);
        EXPECT_FALSE(NothingCanStandAt(c.path, look));
      }
    SafeFileWithoutOpenat2ForTests(false);
  }
}

// Root's links count as the user's own. Run by an ordinary user, the user's
// file named through /proc/self/fd/N and /dev/fd/N (root's links to the
// process's own folder), through an administrator's link in root's folder,
// or below root's link to the user's folder, is looked at and read, as the
// system's own tools read it; a descriptor that names no path (a pipe)
// fails for the walk's reason, with no link refused. Another unprivileged
// user's link to the same file or folder is still refused and named.
TEST(LinkRuleLooks, RootsLinksAreTheUsersOwnAnotherUsersAreNot) {
  if (!Root()) GTEST_SKIP() << "needs root to make links of root and another user, and to switch user";
  TempDir d;
  ASSERT_EQ(::chmod(d.Path().c_str(), 0755), 0);
  const std::string mine = d.File("mine/notes.txt", "my notes\n");
  ASSERT_EQ(::chown((d / "mine").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown(mine.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(d.Folder("admin").c_str(), 0755), 0);
  fs::create_symlink(mine, d / "admin/notes.txt");
  fs::create_directory_symlink(d / "mine", d / "admin/mine");
  ASSERT_EQ(::chmod(d.Folder("shared").c_str(), 01777), 0);
  fs::create_symlink(mine, d / "shared/notes.txt");
  fs::create_directory_symlink(d / "mine", d / "shared/mine");
  ASSERT_EQ(::lchown((d / "shared/notes.txt").c_str(), kThirdUser, kThirdUser), 0);
  ASSERT_EQ(::lchown((d / "shared/mine").c_str(), kThirdUser, kThirdUser), 0);
  const bool devFd = fs::is_symlink("/dev/fd");
  const struct {
    const char* what;
    std::string path;  // "F" and "P" stand for the descriptors of the file and of a pipe
    std::string outcome;  // the source's open, the reader's open, the look
  } cases[] = {
      {"/proc/self/fd", "/proc/self/fd/F", "ok, ok, found"},
      {"/dev/fd", "/dev/fd/F", "ok, ok, found"},
      {"root's link to the file", d / "admin/notes.txt", "ok, ok, found"},
      {"root's link to the user's folder", d / "admin/mine/notes.txt", "ok, ok, found"},
      {"a pipe's descriptor", "/proc/self/fd/P", "missing, missing, No such file or directory"},
      {"another user's link to the file", d / "shared/notes.txt",
       "denied " + d / "shared/notes.txt" + ", denied, refused " + d / "shared/notes.txt" + " (shared folder)"},
      {"another user's link to the user's folder", d / "shared/mine/notes.txt",
       "denied " + d / "shared/mine" + ", denied, refused " + d / "shared/mine" + " (shared folder)"},
  };
  for (const bool withoutOpenat2 : {false, true}) {
    const std::optional<std::string> answers = AsUser(kOtherUser, [&] {
      SafeFileWithoutOpenat2ForTests(withoutOpenat2);
      const int file = ::open(mine.c_str(), O_RDONLY | O_CLOEXEC);
      int pipeFds[2] = {-1, -1};
      if (file < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) return std::string("cannot open the user's file or a pipe");
      std::string out;
      for (const auto& c : cases) {
        std::string path = c.path;
        if (path.ends_with("/F")) path.replace(path.size() - 1, 1, std::to_string(file));
        if (path.ends_with("/P")) path.replace(path.size() - 1, 1, std::to_string(pipeFds[0]));
        out += WhatIsReached(path, "my notes\n") + "\n";
      }
      return out;
    });
    if (!answers) GTEST_SKIP() << "cannot switch to user " << kOtherUser;
    SCOPED_TRACE(withoutOpenat2 ? "without openat2" : "with openat2");
    std::vector<std::string> lines;
    for (size_t at = 0; at < answers->size();) {
      const size_t end = std::min(answers->find('\n', at), answers->size());
      lines.push_back(answers->substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), std::size(cases)) << *answers;
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      if (cases[i].path.starts_with("/dev/fd") && !devFd) continue;  // no /dev/fd here
      EXPECT_EQ(lines[i], cases[i].outcome);
    }
  }
}

namespace {

// Each reach through the links of AHome: `sub` (a folder link) and
// `file.txt` (a link to sub's r.txt), which hold AText. A file saved
// through sub, folders made behind it as a copy of ASource's sub/kept
// (kept subfolders), sub's r.txt read as a source, file.txt read as a
// source, sub listed, and file.txt looked at as a searched folder's entry:
// "ok" each, or the link refused (with its rule), or the system's reason;
// one line.
std::string ReachesThroughLinks(const std::string& AHome, const std::string& ASource, const std::string& AText) {
  std::vector<std::string> outcomes;
  const auto said = [](bool AOk, const TSafeWriteReport& AReport, int AError) {
    if (AOk) return std::string("ok");
    if (!AReport.RefusedLink().Empty()) return RefusedText(AReport.RefusedLink());
    return std::string(std::strerror(AError));
  };
  TSafeFileWriter writer;
  const bool written = writer.Open(AHome + "/sub/w.txt") && writer.Write("new") && writer.Commit();
  outcomes.push_back(said(written, writer.Report(), errno));
  TSafeWriteReport made;
  const bool kept = MakeFoldersForWrite(AHome + "/sub/kept", TFolderCopy{AHome, ASource, "sub/kept"}, &made);
  outcomes.push_back(said(kept, made, errno));
  for (const char* name : {"/sub/r.txt", "/file.txt"}) {
    TReadOnlyFile source;
    TSafeWriteReport report;
    const bool opened = OpenSourceUnderLinkRule(AHome + name, source, report) == TReadOnlyFile::TOpen::Ok;
    std::string bytes(64, '\0');
    size_t got = 0;
    if (opened && (!source.ReadAt(0, bytes.data(), bytes.size(), got) || bytes.substr(0, got) != AText))
      outcomes.push_back("other bytes");
    else
      outcomes.push_back(said(opened, report, errno));
  }
  std::vector<TFolderEntry> entries;
  TSafeWriteReport listed;
  outcomes.push_back(said(ListFolderUnderLinkRule(AHome + "/sub", entries, listed), listed, errno));
  const int folder = ::open(AHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const TLinkRuleLook look = LookUnderLinkRuleAt(folder, AHome, "file.txt");
  ::close(folder);
  TSafeWriteReport looked;
  looked.Refusal = look.RefusedLink.Rule;
  looked.Path = look.RefusedLink.Path;
  outcomes.push_back(said(look.Found(), looked, look.Error));
  std::string line;
  for (const std::string& outcome : outcomes) line += (line.empty() ? "" : ", ") + outcome;
  return line;
}

}  // namespace

// Where a link lies counts too: in a sticky folder that others may write
// (their bits or the group's), a link is followed only when it is the
// user's own, root's or the folder owner's, as the kernel has it, so that
// another user cannot put a link to a folder of their own where the user
// saves (`/tmp/out/sub`) and receive the user's files; for writes and reads
// alike. Everything else keeps the rule as it was: another user's link to
// their own folder is followed in a sticky folder only its owner writes
// and in a folder that is not sticky. Each link leads to a folder of its
// owner that anyone may write. Run as root and as an ordinary user.
TEST(LinkRuleLooks, InASharedStickyFolderOnlyTheUsersAndTheFolderOwnersLinksAreFollowed) {
  if (!Root()) GTEST_SKIP() << "needs root to make links of other users, and to switch user";
  constexpr uid_t kFolderOwner = kThirdUser;
  constexpr uid_t kFourthUser = 65532;  // another unprivileged user, for the ordinary user's run
  const struct {
    const char* what;
    mode_t mode;
    bool shared;  // sticky, and others may write
  } folders[] = {
      {"sticky, others may write", 01777, true},
      {"sticky, the group may write", 01775, true},
      {"sticky, only its owner writes", 01755, false},
      {"not sticky, anyone writes", 0777, false},
  };
  for (const uid_t user : {uid_t{0}, kOtherUser}) {
    const uid_t another = user == 0 ? kOtherUser : kFourthUser;
    const struct {
      const char* what;
      uid_t owner;
    } links[] = {{"the user's", user}, {"the folder owner's", kFolderOwner}, {"another user's", another}, {"root's", 0}};
    TempDir d;
    ASSERT_EQ(::chmod(d.Path().c_str(), 0755), 0);
    const std::string source = d.Folder("src/sub/kept");
    std::vector<std::string> homes, wanted, texts;
    for (const auto& f : folders)
      for (const auto& l : links) {
        const std::string name = std::to_string(homes.size());
        const std::string home = d.Folder("home" + name), dest = d.Folder("dest" + name);
        texts.push_back("text " + name + "\n");
        const std::string text = d.File("dest" + name + "/r.txt", texts.back());
        ASSERT_EQ(::chown(dest.c_str(), l.owner, l.owner), 0);
        ASSERT_EQ(::chmod(dest.c_str(), 0777), 0);
        ASSERT_EQ(::chown(text.c_str(), l.owner, l.owner), 0);
        fs::create_directory_symlink(dest, home + "/sub");
        fs::create_symlink(text, home + "/file.txt");
        ASSERT_EQ(::lchown((home + "/sub").c_str(), l.owner, l.owner), 0);
        ASSERT_EQ(::lchown((home + "/file.txt").c_str(), l.owner, l.owner), 0);
        ASSERT_EQ(::chown(home.c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(::chmod(home.c_str(), f.mode), 0);
        homes.push_back(home);
        const bool followed = !f.shared || l.owner != another;
        // Link and target have one owner: the shared folder's part of the
        // rule refuses it, and says so.
        const auto refused = [&](const char* ALink) { return "refused " + home + ALink + " (shared folder)"; };
        wanted.push_back(followed ? "ok, ok, ok, ok, ok, ok"
                                  : refused("/sub") + ", " + refused("/sub") + ", " + refused("/sub") + ", " +
                                        refused("/file.txt") + ", " + refused("/sub") + ", " + refused("/file.txt"));
      }
    const auto reach = [&] {
      std::string out;
      for (size_t i = 0; i < homes.size(); ++i) out += ReachesThroughLinks(homes[i], d / "src", texts[i]) + "\n";
      return out;
    };
    const std::optional<std::string> answers = user == 0 ? reach() : AsUser(user, reach);
    if (!answers) GTEST_SKIP() << "cannot switch to user " << user;
    std::vector<std::string> lines;
    for (size_t at = 0; at < answers->size();) {
      const size_t end = std::min(answers->find('\n', at), answers->size());
      lines.push_back(answers->substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), homes.size()) << *answers;
    for (size_t i = 0; i < homes.size(); ++i) {
      SCOPED_TRACE(std::string(user == 0 ? "as root, " : "as an ordinary user, ") +
                   folders[i / std::size(links)].what + ", " + links[i % std::size(links)].what + " link");
      EXPECT_EQ(lines[i], wanted[i]);
      // Nothing written or made behind a refused link.
      const bool followed = wanted[i].starts_with("ok");
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(d / ("dest" + std::to_string(i))))
        names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      const std::vector<std::string> there = {"kept", "r.txt", "w.txt"}, untouched = {"r.txt"};
      EXPECT_EQ(names, followed ? there : untouched);
    }
  }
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
