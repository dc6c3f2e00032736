#include "foundation/platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/basic/WorkStopCheck.h"
#include "foundation/platform/SafeFileInternal.h"
#include "foundation/platform/StopSignals.h"

#include "tests/common/Acls.h"
#include "tests/common/ForeignLinks.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The folders of a write of the run `run` into the save folder `named`.
TSafeWriteFolder InRun(const std::string& named, std::shared_ptr<TRunFolders> run) {
  TSafeWriteFolder folder;
  folder.Named = named;
  folder.Run = std::move(run);
  return folder;
}

// A write of "mine" to folder/name by the run `run` into the save folder
// `named`, its folder prepared first: the refusal of the preparation or of
// the writer goes to `report`, and the folders prepared to `way` (when
// given).
bool WriteInRun(const std::string& named, const std::shared_ptr<TRunFolders>& run, const std::string& folder,
                const std::string& name, TSafeWriteReport& report, TSafeWriteFolder* way = nullptr) {
  TSafeWriteTarget target;
  target.Folder = InRun(named, run);
  TSafeFileWriter w;
  const bool done = MakeFoldersForWrite(folder, TFolderCopy{}, &report, &target.Folder) &&
                    w.Open(folder + "/" + name, target) && w.Write("mine") && w.Commit();
  if (w.Report().Refusal != TSafeWriteRefusal::None) report = w.Report();
  if (way) *way = target.Folder;
  return done;
}

// Copies of the source folders src/a/b and src/c made below the save folder
// `save` by one run, each holding "mine" written as n.txt: every step is
// expected to succeed.
void WriteCopiesOfSubfoldersInOneRun(const std::string& save, const std::string& src) {
  const auto run = std::make_shared<TRunFolders>();
  for (const char* sub : {"a/b", "c"}) {
    SCOPED_TRACE(sub);
    TSafeWriteTarget target;
    target.Folder = InRun(save, run);
    TSafeWriteReport report;
    EXPECT_TRUE(MakeFoldersForWrite(save + "/" + sub, TFolderCopy{save, src, sub}, &report, &target.Folder))
        << std::strerror(errno);
    EXPECT_EQ(report.Refusal, TSafeWriteRefusal::None);
    TSafeFileWriter w;
    EXPECT_TRUE(w.Open(save + "/" + sub + "/n.txt", target) && w.Write("mine") && w.Commit()) << std::strerror(errno);
    EXPECT_EQ(w.Report().Refusal, TSafeWriteRefusal::None);
    EXPECT_EQ(ReadBytes(save + "/" + sub + "/n.txt"), "mine");
  }
}

// The descriptor limit as it is now, put back by PutBack or at the end of
// the scope, after a hook or the test lowered it.
class TDescriptorLimitKept {
 public:
  TDescriptorLimitKept() { ::getrlimit(RLIMIT_NOFILE, &limit_); }
  ~TDescriptorLimitKept() { PutBack(); }
  void PutBack() const { ::setrlimit(RLIMIT_NOFILE, &limit_); }
  // Lowers the soft limit to ASoft: false where it cannot.
  bool LowerTo(rlim_t ASoft) const {
    struct rlimit low = limit_;
    low.rlim_cur = ASoft;
    return ::setrlimit(RLIMIT_NOFILE, &low) == 0;
  }

 private:
  struct rlimit limit_ {};
};

// For one case, as on a FUSE disk: every file system counts as one whose
// numbers do not last (NumbersDoNotLastForTests); with AOpenToAll every
// folder made is open to all (umask 0), as on a disk that gives all of them
// to everyone; with ALimit the soft descriptor limit is lowered to it
// (Lowered: false where it could not be). All put back by PutBack, or at
// the end of the scope.
class TAsOnFuse {
 public:
  explicit TAsOnFuse(bool AOpenToAll, rlim_t ALimit = 0) : mask_(AOpenToAll ? static_cast<int>(::umask(0)) : -1) {
    NumbersDoNotLastForTests(true);
    lowered_ = ALimit == 0 || limit_.LowerTo(ALimit);
  }
  ~TAsOnFuse() { PutBack(); }
  TAsOnFuse(const TAsOnFuse&) = delete;
  TAsOnFuse& operator=(const TAsOnFuse&) = delete;
  bool Lowered() const { return lowered_; }
  void PutBack() {
    limit_.PutBack();
    NumbersDoNotLastForTests(false);
    if (mask_ >= 0) ::umask(static_cast<mode_t>(mask_));
    mask_ = -1;
  }

 private:
  const TDescriptorLimitKept limit_;
  int mask_;
  bool lowered_ = true;
};

class SafeFileTest : public testing::Test {
 protected:
  void TearDown() override {
    SafeFileFailWritesAfter(-1);
    SafeFileWithoutOpenat2ForTests(false);
    SafeFileWithoutProcForTests(false);
    SafeFileAfterMakeForTests(nullptr);
    FileProofsForTests(TFileProofsForTests::All);
    SafeFileFolderBitsRefusedForTests(false);
    SafeFileFileBitsRefusedForTests(0);
    SafeFileAfterUnlinkForTests(nullptr);
    NumbersDoNotLastForTests(false);
    SafeFileRenumberUnheldForTests(false);
  }

  // Names in a folder: shows a temporary file left behind.
  static std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  // A later walk of the run `run` from `out` through the folder `sub`, which
  // a walk refused as `refused` says, fails alike (with what the folder
  // shows) and leaves it as it was (`before`).
  static void ExpectRefusedAgain(const std::string& out, const std::string& sub,
                                 const std::shared_ptr<TRunFolders>& run, const TSafeWriteReport& refused,
                                 const std::set<std::string>& before) {
    TSafeWriteFolder later = InRun(out, run);
    TSafeWriteReport again;
    EXPECT_FALSE(MakeFoldersForWrite(sub + "/later", TFolderCopy{}, &again, &later));
    EXPECT_EQ(again.Refusal, refused.Refusal);
    EXPECT_EQ(again.FolderBits, refused.FolderBits);
    EXPECT_EQ(again.FolderOwner, refused.FolderOwner);
    EXPECT_EQ(Entries(sub), before);
  }
  static unsigned Mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
  }
  // Checks what opening a folder gave (`fd`, with `error` the errno after
  // it): the error wanted, or, where none is wanted, a descriptor of the
  // folder `path` names. True when that descriptor is there to look at.
  static bool OpenedAsWanted(int fd, int error, int wantError, const std::string& path) {
    if (wantError != 0) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(error, wantError) << std::strerror(error);
      return false;
    }
    EXPECT_GE(fd, 0) << std::strerror(error);
    if (fd < 0) return false;
    struct stat got, want;
    EXPECT_TRUE(::fstat(fd, &got) == 0 && ::stat(path.c_str(), &want) == 0 && got.st_dev == want.st_dev &&
                got.st_ino == want.st_ino)
        << path;
    return true;
  }
  static std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return s;
  }

  TempDir dir;
};

}  // namespace

TEST_F(SafeFileTest, NewFileGetsTheUsualCreationMode) {
  const mode_t old = ::umask(027);
  const std::string path = dir / "new.txt";
  const bool ok = SafeWriteFile(path, std::string("a\0b", 3));
  ::umask(old);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadBytes(path), std::string("a\0b", 3));
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"new.txt"}));
}

TEST_F(SafeFileTest, ReplacingKeepsThePermissionBits) {
  for (unsigned mode : {0600u, 0640u, 0755u, 0604u, 02750u}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.File("f.txt", "old content that is longer");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(SafeWriteFile(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Mode(path), mode);
    EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"f.txt"}));
    fs::remove(path);
  }
}

TEST_F(SafeFileTest, EmptyContentGivesAnEmptyFile) {
  const std::string path = dir.File("f.txt", "something");
  ASSERT_TRUE(SafeWriteFile(path, ""));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(SafeFileTest, AppendAddsToTheExistingBytes) {
  const std::string big = Pattern(300000);  // several copy chunks
  struct Case { const char* name; bool exists; std::string before; std::string added; } cases[] = {
      {"small.txt", true, "abc", "def"},
      {"missing.txt", false, "", "new"},
      {"empty.txt", true, "", "x"},
      {"big.bin", true, big, std::string("\0tail", 5)},
      {"nothing.txt", true, "keep", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.exists ? dir.File(c.name, c.before) : dir / c.name;
    ASSERT_TRUE(SafeWriteFile(path, c.added, /*append=*/true));
    EXPECT_EQ(ReadBytes(path), c.before + c.added);
  }
  EXPECT_EQ(Entries(dir.Path()).size(), std::size(cases));
}

// A link at a target path is replaced by the new file, never followed: a
// link planted where a file is written cannot turn the write against the
// file it leads to.
TEST_F(SafeFileTest, LinkAtATargetIsReplacedNeverFollowed) {
  const struct {
    const char* what;
    const char* leadsTo;  // relative to the folder
    bool append;
  } cases[] = {
      {"absolute link", "", false},
      {"relative link into a subfolder", "sub/real.txt", false},
      {"chain of links", "abs-link", false},
      {"dangling link", "missing.txt", false},
      {"link loop", "loop", false},
      {"appending to a link", "sub/real.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string real = d.File("sub/real.txt", "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, d / "abs-link");
    const std::string link = d / "loop";
    fs::create_symlink(std::string(c.leadsTo).empty() ? real : std::string(c.leadsTo), link);
    ASSERT_TRUE(SafeWriteFile(link, "new", c.append));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(link), "new");  // appended to nothing: a link has no content of its own
    EXPECT_EQ(ReadBytes(real), "old");
    EXPECT_EQ(Mode(real), 0640u);
    EXPECT_TRUE(fs::is_symlink(d / "abs-link"));
    EXPECT_FALSE(fs::exists(d / "missing.txt"));
    EXPECT_EQ(Entries(d.Path()), (std::set<std::string>{"sub", "abs-link", "loop"}));
  }
}

namespace {

// Changes the owner of a link itself (root only).
bool OwnLink(const std::string& path, uid_t uid) { return ::lchown(path.c_str(), uid, static_cast<gid_t>(-1)) == 0; }
bool OwnFile(const std::string& path, uid_t uid) { return ::chown(path.c_str(), uid, static_cast<gid_t>(-1)) == 0; }

constexpr uid_t kOther = 65534;  // an unprivileged user

// Makes APath a folder of the other user, open to all (where it is not
// there yet), as one they put at a name. Root only.
bool TheirFolderAt(const std::string& APath) {
  return (::mkdir(APath.c_str(), 0777) == 0 || errno == EEXIST) && ::chown(APath.c_str(), kOther, kOther) == 0 &&
         ::chmod(APath.c_str(), 0777) == 0;
}

}  // namespace

// The source converted in place is written through its link only under the
// link rule; a refused write changes nothing and says why.
TEST_F(SafeFileTest, SourceLinkInPlaceIsFollowedOnlyUnderTheLinkRule) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    bool needsRoot;
    uid_t linkOwner;  // when root: of the link
    uid_t fileOwner;  // when root: of the file it leads to
    const char* leadsTo;
    bool searched;  // found in a search of the folder "tree"
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"own link to own file", false, 0, 0, "real.txt", false, TSafeWriteRefusal::None},
      {"own chain", false, 0, 0, "chain", false, TSafeWriteRefusal::None},
      {"searched, inside the folder", false, 0, 0, "sub/../real.txt", true, TSafeWriteRefusal::None},
      {"searched, leads outside the folder", false, 0, 0, "../outside/t.txt", true, TSafeWriteRefusal::LinkOutside},
      {"named, leads outside the folder", false, 0, 0, "../outside/t.txt", false, TSafeWriteRefusal::None},
      {"another user's link to root's file", true, kOther, 0, "real.txt", false, TSafeWriteRefusal::LinkOwner},
      {"another user's link to their own file", true, kOther, kOther, "real.txt", false, TSafeWriteRefusal::None},
      {"root's link to another user's file", true, 0, kOther, "real.txt", false, TSafeWriteRefusal::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;  // links of other users can only be made by root
    TempDir d;
    const std::string real = d.File("tree/real.txt", "old");
    const std::string outside = d.File("outside/t.txt", "outside");
    fs::create_directories(d / "tree/sub");
    fs::create_symlink("real.txt", d / "tree/chain");
    const std::string link = d / "tree/link.txt";
    fs::create_symlink(c.leadsTo, link);
    if (c.needsRoot) {
      ASSERT_TRUE(OwnLink(link, c.linkOwner));
      ASSERT_TRUE(OwnFile(real, c.fileOwner));
    }
    const std::string victim = std::string(c.leadsTo).find("outside") != std::string::npos ? outside : real;
    const std::string before = ReadBytes(victim);
    TSafeWriteTarget target;
    target.SourceInPlace = true;
    if (c.searched) target.SearchedFolder = d / "tree";
    struct stat st;
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    target.Expected = TFileVersion::Of(st);

    std::string resolved;
    TSafeWriteReport report;
    EXPECT_EQ(ResolveWritePath(link, target, resolved, report), c.refusal == TSafeWriteRefusal::None);
    EXPECT_EQ(report.Refusal, c.refusal);

    TSafeFileWriter w;
    const bool opened = w.Open(link, target);
    EXPECT_EQ(w.Report().Refusal, c.refusal);
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.refusal == TSafeWriteRefusal::None) {
      ASSERT_TRUE(opened);
      EXPECT_EQ(fs::canonical(resolved), fs::canonical(victim));
      ASSERT_TRUE(w.Write("new"));
      ASSERT_TRUE(w.Commit());
      EXPECT_EQ(ReadBytes(victim), "new");
      if (c.needsRoot) {
        EXPECT_TRUE(w.Report().Ownership.OwnerKept);
        ASSERT_EQ(::stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.fileOwner);
      }
    } else {
      EXPECT_FALSE(opened);
      EXPECT_EQ(ReadBytes(victim), before);
    }
    EXPECT_EQ(Entries(d / "tree"), (std::set<std::string>{"real.txt", "chain", "link.txt", "sub"}));
    EXPECT_EQ(Entries(d / "outside"), (std::set<std::string>{"t.txt"}));
  }
}

// Links on the way to a written file, in its folders as at its name, are
// followed only under the link rule, whether the folders are there or made
// for the write: a link of another user that leads to something not theirs
// is refused and named, and nothing is written or made behind it. In this
// shared sticky folder such a link is refused by that folder's part of the
// rule, whatever it leads to, and the refusal says so. Root runs it, with
// links given to another user.
TEST_F(SafeFileTest, FolderLinksOnTheWayAreFollowedOnlyUnderTheLinkRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // in "save" (sticky), name -> leads to
    uid_t linkOwner;                                          // of every link
    const char* write;                                        // below the test folder
    bool inPlace;
    const char* refused;  // the link named ("" when allowed)
    const char* written;  // the file that gets the new bytes (when allowed)
  } cases[] = {
      {"another user's link to a root-only folder", {{"sub", "../root-only"}}, kOther, "save/sub/x.txt", false,
       "save/sub", ""},
      {"folders to make behind it", {{"sub", "../root-only"}}, kOther, "save/sub/new/deeper/x.txt", false, "save/sub",
       ""},
      {"a chain that ends in a root-only folder", {{"sub", "hop"}, {"hop", "../root-only"}}, kOther, "save/sub/x.txt",
       false, "save/hop", ""},
      {"a dangling link, folders to make", {{"sub", "../nowhere"}}, kOther, "save/sub/new/x.txt", false, "save/sub",
       ""},
      {"the source in place named through it", {{"sub", "../root-only"}}, kOther, "save/sub/x.txt", true, "save/sub",
       ""},
      {"another user's link to their own folder, in that shared folder", {{"sub", "../theirs"}}, kOther,
       "save/sub/x.txt", false, "save/sub", ""},
      {"the user's own link to a root-only folder", {{"sub", "../root-only"}}, 0, "save/sub/x.txt", false, "",
       "root-only/x.txt"},
      {"the user's own link to another user's folder", {{"sub", "../theirs"}}, 0, "save/sub/x.txt", true, "",
       "theirs/x.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string secret = d.File("root-only/x.txt", "secret");
    ::chmod((d / "root-only").c_str(), 0700);
    const std::string theirs = d.File("theirs/x.txt", "their text");
    ASSERT_EQ(::chown((d / "theirs").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    const std::string save = d.Folder("save");
    ::chmod(save.c_str(), 01777);
    for (const auto& [name, to] : c.links) {
      fs::create_symlink(to, save + "/" + name);
      ASSERT_TRUE(OwnLink(save + "/" + name, c.linkOwner));
    }
    const std::string path = d / c.write;
    TSafeWriteTarget target;
    if (c.inPlace) {
      target.SourceInPlace = true;
      target.Expected = FileVersionOf(path, true);
    }
    TSafeFileWriter w;
    const bool written = w.Open(path, target) && w.Write("new") && w.Commit();
    const bool allowed = std::string(c.refused).empty();
    EXPECT_EQ(written, allowed);
    EXPECT_EQ(w.Report().Refusal, allowed ? TSafeWriteRefusal::None : TSafeWriteRefusal::LinkInSharedFolder);
    if (!allowed) { EXPECT_EQ(w.Report().Path, d / c.refused); }
    EXPECT_EQ(ReadBytes(secret), allowed && c.written == std::string("root-only/x.txt") ? "new" : "secret");
    EXPECT_EQ(ReadBytes(theirs), allowed && c.written == std::string("theirs/x.txt") ? "new" : "their text");
    EXPECT_EQ(Entries(d / "root-only"), (std::set<std::string>{"x.txt"}));
    EXPECT_FALSE(fs::exists(d / "nowhere"));
    // Folders are made for a write under the same rule.
    TSafeWriteReport made;
    EXPECT_EQ(MakeFoldersForWrite(fs::path(path).parent_path().string() + "/more", &made), allowed);
    EXPECT_EQ(made.Refusal, allowed ? TSafeWriteRefusal::None : TSafeWriteRefusal::LinkInSharedFolder);
    if (!allowed) { EXPECT_FALSE(fs::exists(d / "root-only/more")); }
    EXPECT_FALSE(fs::exists(d / "nowhere"));
    // Resolving the path tells the same without making anything.
    std::string real;
    TSafeWriteReport resolved;
    ResolveWritePath(d / "save/sub/y.txt", {}, real, resolved);
    EXPECT_EQ(resolved.Refusal, allowed ? TSafeWriteRefusal::None : TSafeWriteRefusal::LinkInSharedFolder);
  }
}

// A source is read under the same link rule as a write: in its folders as
// at its own name, a link of another user that leads to something not
// theirs is not followed, nothing is read through it, and the link is
// named; in this shared sticky folder, neither is another user's link to
// their own file: there any other user's link is refused by that folder's
// part of the rule, which the refusal says. The user's own links are
// followed. Rows with links of another user need root.
TEST_F(SafeFileTest, SourcesAreReadOnlyThroughLinksTheRuleAllows) {
  using TOpen = TReadOnlyFile::TOpen;
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // in "shared", name -> leads to
    bool othersLink;  // the last link belongs to another user (root only)
    const char* read;  // below "shared"
    TOpen outcome;
    const char* refused;  // the link named ("" none)
    const char* content;
  } cases[] = {
      {"another user's folder link to a root-only folder", {{"ulink", "../root-only"}}, true, "ulink/f.txt",
       TOpen::Denied, "shared/ulink", ""},
      {"another user's file link to a root-only file", {{"f2.txt", "../root-only/f.txt"}}, true, "f2.txt",
       TOpen::Denied, "shared/f2.txt", ""},
      {"an own chain to a root-only file", {{"hop.txt", "../root-only/f.txt"}, {"a.txt", "hop.txt"}}, false,
       "a.txt", TOpen::Ok, "", "secret"},
      {"a chain ending in another user's link", {{"a.txt", "hop.txt"}, {"hop.txt", "../root-only/f.txt"}}, true,
       "a.txt", TOpen::Denied, "shared/hop.txt", ""},
      {"another user's link to their own file, in that shared folder", {{"t.txt", "../theirs/t.txt"}}, true,
       "t.txt", TOpen::Denied, "shared/t.txt", ""},
      {"the user's own file link to a root-only file", {{"own.txt", "../root-only/f.txt"}}, false, "own.txt",
       TOpen::Ok, "", "secret"},
      {"the user's own folder link", {{"own", "../root-only"}}, false, "own/f.txt", TOpen::Ok, "", "secret"},
      {"a plain file", {}, false, "plain.txt", TOpen::Ok, "", "plain"},
      {"a missing file", {}, false, "none.txt", TOpen::Missing, "", ""},
      {"a missing folder", {}, false, "none/f.txt", TOpen::Missing, "", ""},
      {"a dangling own link", {{"gone.txt", "nowhere.txt"}}, false, "gone.txt", TOpen::Missing, "", ""},
      {"a folder", {}, false, "sub", TOpen::NotRegular, "", ""},
      {"a FIFO", {}, false, "fifo", TOpen::NotRegular, "", ""},
      {"a link loop", {{"loop", "loop"}}, false, "loop", TOpen::NotRegular, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.othersLink && !root) continue;  // links of other users can only be made by root
    TempDir d;
    d.File("root-only/f.txt", "secret");
    ::chmod((d / "root-only").c_str(), 0700);
    const std::string theirs = d.File("theirs/t.txt", "their text");
    const std::string shared = d.Folder("shared");
    ::chmod(shared.c_str(), 01777);
    d.File("shared/plain.txt", "plain");
    d.Folder("shared/sub");
    ASSERT_EQ(::mkfifo((d / "shared/fifo").c_str(), 0600), 0);
    for (const auto& [name, to] : c.links) fs::create_symlink(to, shared + "/" + name);
    if (c.othersLink) {
      ASSERT_EQ(::chown((d / "theirs").c_str(), kOther, kOther), 0);
      ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
      ASSERT_TRUE(OwnLink(shared + "/" + c.links.back().first, kOther));
    }
    const std::string path = shared + "/" + c.read;
    TReadOnlyFile file;
    TSafeWriteReport report;
    EXPECT_EQ(OpenSourceUnderLinkRule(path, file, report), c.outcome) << ReadOnlyFileOpenText(c.outcome);
    EXPECT_EQ(report.Refusal, *c.refused ? TSafeWriteRefusal::LinkInSharedFolder : TSafeWriteRefusal::None);
    EXPECT_EQ(report.Path, *c.refused ? d / c.refused : "");
    EXPECT_EQ(file.IsOpen(), c.outcome == TOpen::Ok);
    if (c.outcome != TOpen::Ok) continue;
    std::string got(64, '\0');
    size_t n = 0;
    ASSERT_TRUE(file.ReadAt(0, got.data(), got.size(), n));
    EXPECT_EQ(got.substr(0, n), c.content);
    // The name's own identity (a link as the link) and what it led to.
    EXPECT_TRUE(file.EntryIdentity().Is(FileIdentityOf(path, false)));
    EXPECT_TRUE(file.Identity().Is(FileIdentityOf(path, true)));
  }
}

namespace {

// Another program at a name while a walk or a source's open goes on, called
// through the walk's seam (before each further call on a name) or the
// reader's (at each open): exchanges gActed with gActedSpare, toggles a file
// at gActed (there, then gone, then there …), replaces the file at gActed,
// or swaps it for gActedSpare's link.
enum class TActAt { Exchange, ToggleFile, Replace, SwapForLink };
TActAt gActAt = TActAt::Exchange;
std::string gActed, gActedSpare;
int gActs = 0;
void ActAtName(const std::string& APath) {
  if (APath != gActed) return;
  ++gActs;
  switch (gActAt) {
    case TActAt::Exchange:
      (void)!::renameat2(AT_FDCWD, gActed.c_str(), AT_FDCWD, gActedSpare.c_str(), RENAME_EXCHANGE);
      return;
    case TActAt::ToggleFile:
      if (::unlink(gActed.c_str()) != 0) ::close(::open(gActed.c_str(), O_WRONLY | O_CREAT, 0644));
      return;
    case TActAt::Replace: {
      const std::string fresh = gActed + ".new";
      std::ofstream(fresh) << "theirs " << gActs;
      (void)!::rename(fresh.c_str(), gActed.c_str());
      return;
    }
    case TActAt::SwapForLink:
      (void)!::rename(gActedSpare.c_str(), gActed.c_str());
      return;
  }
}

// Acts at APath (as ActAtName) through both seams while it lives.
struct TActingAt {
  TActingAt(TActAt AAct, const std::string& APath, const std::string& ASpare = "") {
    gActAt = AAct;
    gActed = APath;
    gActedSpare = ASpare;
    gActs = 0;
    SafeFileBetweenLooksForTests(&ActAtName);
    ReadOnlyFileOnOpen(&ActAtName);
  }
  ~TActingAt() {
    SafeFileBetweenLooksForTests(nullptr);
    ReadOnlyFileOnOpen(nullptr);
    gActed.clear();
  }
  TActingAt(const TActingAt&) = delete;
  TActingAt& operator=(const TActingAt&) = delete;
};

}  // namespace

// A walk on whose way a name keeps changing ends with what it found there
// when it last looked: a folder found again by its look after the folder's
// open failed (it was a link then) is the folder entered, and a walk that
// gives up says what its last failing call said, not that nothing is there.
TEST_F(SafeFileTest, AWalkOnAChangingNameEndsWithWhatItsLastCallFound) {
  for (const bool withOpenat2 : {true, false}) {
    SCOPED_TRACE(withOpenat2 ? "with openat2" : "without openat2");
    SafeFileWithoutOpenat2ForTests(!withOpenat2);
    TempDir d;
    // "d" is the user's own link to a folder, and becomes a folder of its
    // own whenever the walk is about to call on it again.
    d.File("real/f.txt", "behind the link");
    d.File("spare/f.txt", "in the folder");
    fs::create_directory_symlink(d / "real", d / "d");
    {
      TActingAt acting(TActAt::Exchange, d / "d", d / "spare");
      const TLinkRuleLook look = LookUnderLinkRule(d / "d/f.txt");
      EXPECT_EQ(look.Error, 0) << std::strerror(look.Error);
      EXPECT_TRUE(S_ISREG(look.St.st_mode));
      EXPECT_EQ(gActs, 1);
    }
    // A folder to make where a file comes and goes at each try: the walk
    // gives up with the reason of the last call that failed.
    {
      TActingAt acting(TActAt::ToggleFile, d / "made");
      TSafeWriteReport report;
      errno = 0;
      EXPECT_FALSE(MakeFoldersForWrite(d / "made/sub", &report));
      EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
      EXPECT_EQ(report.Refusal, TSafeWriteRefusal::None);
    }
  }
}

// A source's open takes what it finds at the name when it opens it: another
// file put there since the walk's look is the file opened (and read), and a
// link put there is taken as the link it is, under the link rule: another
// user's link is refused and named, and nothing behind it is opened.
TEST_F(SafeFileTest, ASourcesOpenTakesWhatIsAtTheNameWhenItOpens) {
  TempDir d;
  const std::string path = d.File("a.txt", "mine");
  {
    TActingAt acting(TActAt::Replace, path);
    TReadOnlyFile file;
    TSafeWriteReport report;
    mode_t kind = 0;
    ASSERT_EQ(OpenSourceUnderLinkRule(path, file, report, &kind), TReadOnlyFile::TOpen::Ok)
        << std::strerror(errno);
    EXPECT_EQ(kind, static_cast<mode_t>(S_IFREG));
    std::string got(64, '\0');
    size_t n = 0;
    ASSERT_TRUE(file.ReadAt(0, got.data(), got.size(), n));
    EXPECT_EQ(got.substr(0, n), "theirs 1");
    EXPECT_TRUE(file.Identity().Is(FileIdentityOf(path, false)));
    EXPECT_TRUE(file.EntryIdentity().Is(file.Identity()));
  }
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const std::string secret = d.File("root-only/f.txt", "secret");
  ::chmod((d / "root-only").c_str(), 0700);
  const std::string link = d / "link.txt";
  fs::create_symlink(secret, link);
  ASSERT_TRUE(OwnLink(link, kOther));
  TActingAt acting(TActAt::SwapForLink, path, link);
  TReadOnlyFile file;
  TSafeWriteReport report;
  mode_t kind = S_IFREG;
  EXPECT_EQ(OpenSourceUnderLinkRule(path, file, report, &kind), TReadOnlyFile::TOpen::Denied);
  EXPECT_EQ(report.Refusal, TSafeWriteRefusal::LinkOwner);
  EXPECT_EQ(report.Path, path);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(secret), "secret");
}

// A folder to search is reached as a source's folders are: another user's
// link to root's folder is refused and named (nothing opened behind it); the
// user's own link, and a link of the owner of what it leads to, lead there.
TEST_F(SafeFileTest, FoldersToReadAreReachedOnlyThroughLinksTheRuleAllows) {
  const bool root = ::geteuid() == 0;
  TempDir d;
  const std::string target = d.Folder("target");
  const std::string theirs = d.Folder("theirs");
  fs::create_directory_symlink(target, d / "own");
  fs::create_directory_symlink(target, d / "foreign");
  fs::create_directory_symlink(theirs, d / "their-own");
  if (root) {
    ASSERT_TRUE(OwnLink(d / "foreign", kOther));
    ASSERT_TRUE(OwnLink(d / "their-own", kOther));
    ASSERT_TRUE(OwnFile(theirs, kOther));
  }
  const struct {
    const char* named;
    bool othersLink;
    const char* leadsTo;  // "" refused or missing
    int error;
  } cases[] = {
      {"own", false, "target", 0},          {"own/", false, "target", 0},
      {"foreign", true, "", EPERM},         {"foreign/", true, "", EPERM},
      {"their-own", true, "theirs", 0},     {"target", false, "target", 0},
      {"none", false, "", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    if (c.othersLink && !root) continue;  // links of other users can only be made by root
    TSafeWriteReport report;
    const int fd = OpenFolderUnderLinkRule(d / c.named, report);
    const int error = errno;
    EXPECT_EQ(report.Refusal, c.error == EPERM ? TSafeWriteRefusal::LinkOwner : TSafeWriteRefusal::None);
    EXPECT_EQ(report.Path, c.error == EPERM ? d / "foreign" : "");
    if (OpenedAsWanted(fd, error, c.error, d / c.leadsTo)) ::close(fd);
  }
}

// Folders below a folder are opened following no link at all, not even the
// user's own, with openat2 and without: a link on the way or at the end
// gives ELOOP, a file ENOTDIR, a missing name ENOENT; the folder opened is
// the one named, for looks (O_PATH) and for reading.
TEST_F(SafeFileTest, FoldersBelowAFolderAreOpenedWithoutFollowingAnyLink) {
  TempDir d;
  d.File("top/a/b/f.txt", "f");
  fs::create_directory_symlink(d / "top/a", d / "top/ln");
  fs::create_directory_symlink(d / "top/a/b", d / "top/a/lb");
  const int top = ::open((d / "top").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  const struct {
    const char* rel;
    int error;
    const char* is;  // the folder opened, below d
  } cases[] = {
      {"", 0, "top"},          {"a", 0, "top/a"},         {"a/b/", 0, "top/a/b"}, {"./a//b", 0, "top/a/b"},
      {"ln", ELOOP, ""},       {"ln/b", ELOOP, ""},       {"a/lb", ELOOP, ""},    {"a/lb/", ELOOP, ""},
      {"a/b/f.txt", ENOTDIR, ""}, {"a/none", ENOENT, ""},
  };
  for (const bool withoutOpenat2 : {false, true}) {
    for (const int flags : {O_PATH, O_RDONLY}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + (withoutOpenat2 ? ", without openat2" : "") +
                     (flags == O_PATH ? ", O_PATH" : ", O_RDONLY"));
        SafeFileWithoutOpenat2ForTests(withoutOpenat2);
        errno = 0;
        const int fd = OpenFolderBelowWithoutLinks(top, c.rel, flags);
        const int error = errno;
        SafeFileWithoutOpenat2ForTests(false);
        if (!OpenedAsWanted(fd, error, c.error, d / c.is)) continue;
        if (flags == O_RDONLY) {
          DIR* dir = ::fdopendir(fd);
          EXPECT_NE(dir, nullptr);
          if (dir != nullptr) ::closedir(dir);
        } else {
          ::close(fd);
        }
      }
    }
  }
  ::close(top);
}

// A name is removed in the folder the walk reached: a file, a link as the
// link, an empty folder, and, as a tree, a folder with all below it, whose
// links are removed as links and never followed. Through another user's
// link nothing is removed; the refused link is named. A link is read there
// too, never followed.
TEST_F(SafeFileTest, NamesAreRemovedAndLinksReadOnlyUnderTheLinkRule) {
  TempDir d;
  d.File("outside/keep.txt", "keep");
  d.File("top/tree/a/b/c.txt", "c");
  d.File("top/tree/f.txt", "f");
  d.Folder("top/tree/a/empty");
  fs::create_directory_symlink(d / "outside", d / "top/tree/a/to-outside");
  fs::create_symlink(d / "outside/keep.txt", d / "top/tree/to-file");
  d.File("top/full/x.txt", "x");
  d.Folder("top/empty");
  d.File("top/file.txt", "f");
  fs::create_symlink(d / "outside", d / "top/link");
  fs::create_directory_symlink(d / "top", d / "foreign");
  const bool foreign = ::geteuid() == 0 && OwnLink(d / "foreign", kOther);

  std::string content;
  const struct {
    const char* named;
    int error;
    const char* holds;
  } links[] = {{"top/link", 0, "outside"}, {"top/file.txt", EINVAL, ""}, {"top/none", ENOENT, ""},
               {"foreign/link", EPERM, ""}};
  for (const auto& c : links) {
    SCOPED_TRACE(c.named);
    if (c.error == EPERM && !foreign) continue;  // links of other users can only be made by root
    TSafeWriteReport report;
    errno = 0;
    EXPECT_EQ(ReadLinkUnderLinkRule(d / c.named, content, &report), c.error == 0);
    if (c.error == 0) {
      EXPECT_EQ(content, d / c.holds);
    } else {
      EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
    EXPECT_EQ(report.Path, c.error == EPERM ? d / "foreign" : "");
  }

  const struct {
    const char* named;
    bool tree;
    int error;
  } cases[] = {
      {"foreign/full", true, EPERM}, {"foreign/file.txt", false, EPERM}, {"top/full", false, ENOTEMPTY},
      {"top/file.txt", false, 0},    {"top/link", false, 0},             {"top/empty", false, 0},
      {"top/tree", true, 0},         {"top/none", true, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    if (c.error == EPERM && !foreign) continue;
    TSafeWriteReport report;
    errno = 0;
    EXPECT_EQ(RemoveUnderLinkRule(d / c.named, c.tree, &report), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
    EXPECT_EQ(report.Refusal, c.error == EPERM ? TSafeWriteRefusal::LinkOwner : TSafeWriteRefusal::None);
    EXPECT_EQ(report.Path, c.error == EPERM ? d / "foreign" : "");
    EXPECT_EQ(fs::exists(fs::symlink_status(d / c.named)), c.error == EPERM || c.error == ENOTEMPTY);
  }
  EXPECT_TRUE(fs::exists(d / "top/full/x.txt"));
  EXPECT_EQ(Entries(d / "outside"), std::set<std::string>{"keep.txt"});
  EXPECT_EQ(Entries(d / "top"), std::set<std::string>{"full"});
}

// A source deleted after its conversion: the name goes only while it still
// leads to the file converted. A link at the name counts by what it leads
// to, followed under the link rule: another user's link there is neither
// followed nor removed, and it is named; an own link is removed as the link.
TEST_F(SafeFileTest, ASourceNameIsRemovedOnlyWhileItLeadsToTheFileUnderTheLinkRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  TempDir d;
  const std::string file = d.File("f.txt", "f");
  const std::string other = d.File("other.txt", "o");
  fs::create_symlink(file, d / "own");
  fs::create_symlink(file, d / "foreign");
  ASSERT_TRUE(OwnLink(d / "foreign", kOther));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const TFileVersion converted = TFileVersion::Of(st);
  const struct {
    const char* named;
    int error;
  } cases[] = {{"foreign", EPERM}, {"other.txt", ESTALE}, {"none", ENOENT}, {"own", 0}, {"f.txt", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    TSafeWriteReport report;
    errno = 0;
    EXPECT_EQ(RemoveFileUnderLinkRule(d / c.named, converted, &report), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
    EXPECT_EQ(report.Path, c.error == EPERM ? d / c.named : "");
    EXPECT_EQ(fs::exists(fs::symlink_status(d / c.named)), c.error == EPERM || c.error == ESTALE);
  }
  EXPECT_EQ(ReadBytes(other), "o");
  // Written to since it was converted: another version, which stays.
  const std::string changed = d.File("changed.txt", "c");
  ASSERT_EQ(::stat(changed.c_str(), &st), 0);
  std::ofstream(changed, std::ios::app) << "more";
  errno = 0;
  EXPECT_FALSE(RemoveFileUnderLinkRule(changed, TFileVersion::Of(st)));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(ReadBytes(changed), "cmore");
}

namespace {
// What another program does to a file right after a removal of one of its
// names (SafeFileAfterUnlinkForTests), through its name gRemovalOther:
// nothing, appends to it, gives it other bits (which moves no time but its
// change time), or gives it a new name (which moves its link count too).
enum class TAfterRemoval { Nothing, Appended, Bits, Linked };
TAfterRemoval gAfterRemoval = TAfterRemoval::Nothing;
std::string gRemovalOther;
void ChangeAfterTheRemoval(const std::string&) {
  if (gAfterRemoval == TAfterRemoval::Appended)
    std::ofstream(gRemovalOther, std::ios::binary | std::ios::app) << "more";
  else if (gAfterRemoval == TAfterRemoval::Bits)
    fs::permissions(gRemovalOther, fs::perms::owner_read);
  else if (gAfterRemoval == TAfterRemoval::Linked)
    (void)::link(gRemovalOther.c_str(), (gRemovalOther + ".linked").c_str());
}
}  // namespace

// What a removal left of the file whose name it removed is what a look
// found right after: a file that another name still leads to, with the
// change time the removal gave it (which the removal of that name then
// expects); nothing of a file whose last name went. A change by another
// program between the removal and that look (the file appended to, or only
// its bits changed or a link made to it, which a file system with coarse
// time stamps may show in no time) is none the removal made: nothing is told, and the other name,
// expected as the file was read, stays with that change.
TEST_F(SafeFileTest, ARemovalTellsWhatItLeftOfTheFile) {
  const struct {
    const char* What;
    TAfterRemoval Change;
    const char* Kept;  // what the other name holds then (null: it went)
  } cases[] = {{"nothing else changed", TAfterRemoval::Nothing, nullptr},
               {"appended to right after the removal", TAfterRemoval::Appended, "hmore"},
               {"its bits changed right after the removal", TAfterRemoval::Bits, "h"},
               {"linked to again right after the removal", TAfterRemoval::Linked, "h"}};
  SafeFileAfterUnlinkForTests(&ChangeAfterTheRemoval);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir d;
    const std::string first = d.File("first.txt", "h"), second = d / "second.txt";
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    gRemovalOther = second;
    gAfterRemoval = c.Change;
    struct stat st;
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    TFileVersion left;
    ASSERT_TRUE(RemoveFileUnderLinkRule(first, TFileVersion::Of(st), nullptr, &left));
    gAfterRemoval = TAfterRemoval::Nothing;
    if (c.Kept) {
      EXPECT_FALSE(left.Known());
      EXPECT_FALSE(RemoveFileUnderLinkRule(second, left));
      EXPECT_EQ(ReadBytes(second), c.Kept);
      continue;
    }
    ASSERT_EQ(::stat(second.c_str(), &st), 0);
    EXPECT_TRUE(left.Is(TFileVersion::Of(st)));
    ASSERT_TRUE(RemoveFileUnderLinkRule(second, left, nullptr, &left));
    EXPECT_FALSE(left.Known());
    EXPECT_FALSE(fs::exists(second));
  }
}

// In a sticky folder that others may write, a file of another user (not the
// folder's owner) is not replaced: its owner could have put it there to be
// given, as its owner, what the writer writes. The refusal names that
// folder's rule. The source converted in
// place, the user's own files, the folder owner's and files in folders
// without the sticky bit are replaced as before. Root runs it.
TEST_F(SafeFileTest, AnotherUsersFileInASharedStickyFolderIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  const struct {
    const char* what;
    unsigned folderMode;
    uid_t folderOwner;
    uid_t fileOwner;
    bool inPlace;
    bool replaced;
  } cases[] = {
      {"another user's file, sticky and world-writable", 01777, 0, kOther, false, false},
      {"another user's file, sticky and group-writable", 01770, 0, kOther, false, false},
      {"the source in place", 01777, 0, kOther, true, true},
      {"the user's own file", 01777, kOther, 0, false, true},
      {"the folder owner's file", 01777, kOther, kOther, false, true},
      {"another user's file, not sticky", 0777, 0, kOther, false, true},
      {"another user's file, sticky but only the owner writes", 01755, 0, kOther, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string shared = d.Folder("shared");
    const std::string path = d.File("shared/report.txt", "theirs");
    ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    TSafeWriteTarget target;
    if (c.inPlace) {
      target.SourceInPlace = true;
      target.Expected = FileVersionOf(path, true);
    }
    TSafeFileWriter w;
    const bool written = w.Open(path, target) && w.Write("root's text") && w.Commit();
    EXPECT_EQ(written, c.replaced);
    EXPECT_EQ(ReadBytes(path), c.replaced ? "root's text" : "theirs");
    EXPECT_EQ(w.Report().Refusal, c.replaced ? TSafeWriteRefusal::None : TSafeWriteRefusal::OthersFileInSharedFolder);
    if (!c.replaced) { EXPECT_EQ(w.Report().Path, path); }
    EXPECT_EQ(Entries(shared), (std::set<std::string>{"report.txt"}));
  }
}

// Below the save folder the user named (a source's subfolder kept, a folder
// a name pattern adds), a folder in a sticky folder that others may write
// is written into only where it belongs to the user or to that folder's
// owner, as files and links there: another user's `sub`, made beforehand
// where the user saves, is refused by the preparation of the folders (as a
// copy of a source's folder, or made plainly) and by the writer, with
// nothing made or written in it. The save folder itself, and any folder of
// it that is not sticky, is entered as before. With and without openat2.
TEST_F(SafeFileTest, AnotherUsersFolderBelowTheSaveFolderInASharedStickyFolderIsNotWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders of another user";
  const struct {
    const char* what;
    unsigned folderMode;
    uid_t folderOwner;
    uid_t subOwner;
    bool named;  // `sub` is the save folder itself
    bool entered;
  } cases[] = {
      {"another user's folder, sticky and world-writable", 01777, 0, kOther, false, false},
      {"another user's folder, sticky and group-writable", 01770, 0, kOther, false, false},
      {"the user's own folder", 01777, kOther, 0, false, true},
      {"the sticky folder owner's folder", 01777, kOther, kOther, false, true},
      {"another user's folder, not sticky", 0777, 0, kOther, false, true},
      {"another user's folder, sticky only for its owner", 01755, 0, kOther, false, true},
      {"another user's folder that is the save folder", 01777, 0, kOther, true, true},
  };
  for (const bool withOpenat2 : {true, false}) {
    SafeFileWithoutOpenat2ForTests(!withOpenat2);
    for (const bool copied : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (withOpenat2 ? ", with openat2" : ", without openat2") +
                     (copied ? ", a source's folder copied" : ", a folder a name adds"));
        TempDir d;
        d.Folder("src/sub/deeper");
        const std::string shared = d.Folder("shared"), sub = d.Folder("shared/sub");
        ASSERT_EQ(::chown(sub.c_str(), c.subOwner, c.subOwner), 0);
        ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string named = c.named ? sub : shared;
        const TFolderCopy copy = !copied  ? TFolderCopy{}
                                 : c.named ? TFolderCopy{sub + "/", d / "src/sub", "deeper"}
                                           : TFolderCopy{shared + "/", d / "src", "sub/deeper"};
        TSafeWriteFolder folder;
        folder.Named = named;
        TSafeWriteReport report;
        errno = 0;
        const bool prepared = MakeFoldersForWrite(sub + "/deeper", copy, &report, &folder);
        EXPECT_EQ(prepared, c.entered) << std::strerror(errno);
        EXPECT_EQ(report.Refusal, c.entered ? TSafeWriteRefusal::None : TSafeWriteRefusal::FolderOfOthersInSharedFolder);
        EXPECT_EQ(report.Path, c.entered ? "" : sub);
        EXPECT_EQ(folder.Prepared != nullptr, c.entered);
        if (c.entered) { EXPECT_TRUE(folder.Prepared->Identity.Is(FileIdentityOf(sub + "/deeper", false))); }
        // The writer, on its own look: into the folder, or into a folder below.
        for (const std::string& path : {sub + "/n.txt", sub + "/deeper/n.txt"}) {
          TSafeWriteTarget target;
          target.Folder.Named = named;
          TSafeFileWriter w;
          EXPECT_EQ(w.Open(path, target) && w.Write("mine") && w.Commit(), c.entered) << path;
          EXPECT_EQ(w.Report().Refusal,
                    c.entered ? TSafeWriteRefusal::None : TSafeWriteRefusal::FolderOfOthersInSharedFolder);
          EXPECT_EQ(w.Report().Path, c.entered ? "" : sub);
        }
        const std::set<std::string> inSub = c.entered ? std::set<std::string>{"n.txt", "deeper"} : std::set<std::string>{};
        EXPECT_EQ(Entries(sub), inSub);
      }
    }
  }
}

namespace {

// Another user at the name of a folder that a walk has just made, through
// the walk's seam (called before the walk opens the name again): the folder
// is moved away and another user's folder open to all, or the user's own
// link to one, is put at its name, or nothing.
std::string gMadeFolder, gTheirFolder;
bool gSwapForLink = false, gMoveAwayOnly = false;
int gSwaps = 0;
void SwapMadeFolder(const std::string& APath) {
  struct stat st;
  if (APath != gMadeFolder || ::lstat(APath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return;
  ++gSwaps;
  (void)!::rename(APath.c_str(), (APath + ".moved").c_str());
  if (gMoveAwayOnly) return;
  if (gSwapForLink) {
    (void)!::symlink(gTheirFolder.c_str(), APath.c_str());
    return;
  }
  (void)TheirFolderAt(APath);
}

}  // namespace

// A folder that a write's walk makes (the preparation of a target's
// folders, as a copy of a source's folder or plainly, with a save folder or
// without one, or the writer's own) and that another user swaps, as soon
// as it is made, for a folder of theirs (a group folder they may write:
// they watch for it) or for a link to one, is not written into: the walk
// finds at the name another folder than one of the user's and says so;
// nothing is made or written there. One only moved away is not made again:
// the walk says it was moved away. The run remembers that it made a folder
// there: a later file whose way goes through that name fails alike.
TEST_F(SafeFileTest, AFolderMadeForAWriteAndSwappedAtOnceIsNotWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders of another user";
  enum TWay { kPlainly, kAsACopy, kByTheWriter, kWithoutASaveFolder };
  const struct {
    const char* what;
    TWay way;
  } ways[] = {{"made plainly", kPlainly},
              {"made as a copy", kAsACopy},
              {"made by the writer", kByTheWriter},
              {"made plainly, no save folder, with one below it", kWithoutASaveFolder}};
  enum TSwap { kForAFolder, kForALink, kAwayOnly };
  for (const TSwap swap : {kForAFolder, kForALink, kAwayOnly}) {
    const bool forLink = swap == kForALink;
    const TSafeWriteRefusal refused =
        swap == kAwayOnly ? TSafeWriteRefusal::FolderNotAtName : TSafeWriteRefusal::AnotherFolderAtName;
    for (const auto& w : ways) {
      SCOPED_TRACE(std::string(w.what) + (forLink           ? ", swapped for a link"
                                          : swap == kAwayOnly ? ", moved away"
                                                              : ", swapped for a folder"));
      TempDir d;
      d.Folder("src/sub");
      const std::string out = d.Folder("out"), theirs = d.Folder("theirs");
      ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
      ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
      gMadeFolder = out + "/sub";
      gTheirFolder = theirs;
      gSwapForLink = forLink;
      gMoveAwayOnly = swap == kAwayOnly;
      gSwaps = 0;
      SafeFileBetweenLooksForTests(&SwapMadeFolder);
      TSafeWriteReport report;
      bool done = false;
      const auto run = std::make_shared<TRunFolders>();
      if (w.way == kByTheWriter) {
        TSafeWriteTarget target;
        target.Folder.Run = run;
        TSafeFileWriter writer;
        done = writer.Open(out + "/sub/n.txt", target) && writer.Write("mine") && writer.Commit();
        report = writer.Report();
      } else if (w.way == kWithoutASaveFolder) {
        done = MakeFoldersForWrite(out + "/sub/deeper", &report);
      } else {
        TSafeWriteFolder folder = InRun(out, run);
        done = MakeFoldersForWrite(out + "/sub",
                                   w.way == kAsACopy ? TFolderCopy{out + "/", d / "src", "sub"} : TFolderCopy{},
                                   &report, &folder);
      }
      SafeFileBetweenLooksForTests(nullptr);
      EXPECT_EQ(gSwaps, 1);
      EXPECT_FALSE(done);
      EXPECT_EQ(report.Refusal, refused);
      EXPECT_EQ(report.Path, out + "/sub");
      EXPECT_EQ(Entries(theirs), std::set<std::string>{});
      EXPECT_EQ(Entries(out + "/sub.moved"), std::set<std::string>{});
      if (swap == kForAFolder) { EXPECT_EQ(Entries(out + "/sub"), std::set<std::string>{}); }
      if (swap == kAwayOnly) { EXPECT_FALSE(fs::exists(out + "/sub")); }
      if (w.way == kWithoutASaveFolder) continue;
      // A later file of the run through that name, prepared and written.
      TSafeWriteFolder later = InRun(out, run);
      TSafeWriteReport again;
      EXPECT_FALSE(MakeFoldersForWrite(out + "/sub/later", TFolderCopy{}, &again, &later));
      EXPECT_EQ(again.Refusal, refused);
      EXPECT_EQ(again.Path, out + "/sub");
      TSafeWriteTarget target;
      target.Folder = later;
      TSafeFileWriter writer;
      EXPECT_FALSE(writer.Open(out + "/sub/later.txt", target) && writer.Write("mine") && writer.Commit());
      EXPECT_EQ(writer.Report().Refusal, refused);
      EXPECT_EQ(Entries(theirs), std::set<std::string>{});
      EXPECT_EQ(Entries(out + "/sub.moved"), std::set<std::string>{});
      if (swap == kForAFolder) { EXPECT_EQ(Entries(out + "/sub"), std::set<std::string>{}); }
      if (swap == kAwayOnly) { EXPECT_FALSE(fs::exists(out + "/sub")); }
    }
  }
  gMoveAwayOnly = false;
}

namespace {

// Another member of a group folder at the name of a folder that a walk has
// just made, through the walk's seam: the folder made is moved away and one
// of the user's own folders (gStandIn) renamed to its name.
std::string gStandIn;
void PutStandInAtMadeFolder(const std::string& APath) {
  struct stat st;
  if (APath != gMadeFolder || gStandIn.empty() || ::lstat(APath.c_str(), &st) != 0) return;
  ++gSwaps;
  (void)!::rename(APath.c_str(), (APath + ".moved").c_str());
  (void)!::rename(gStandIn.c_str(), APath.c_str());
  gStandIn.clear();
}

}  // namespace

// A folder found at the name of one a walk has just made counts as the one
// made only where it is the user's own, holds nothing and gives no one more
// than the folder made there would (its bits within the umask, or the
// folder's default ACL and that as its own default, a group a new folder
// may get there), and names in its ACL the very users a folder made there
// gets, with their own permissions, whatever its mask (which any later
// change of its bits raises): anything else was put there since (a folder
// of the user's that another member shares, or shared once, to take away
// what is written into it), and nothing is written into it. A folder
// refused keeps its bits and its ACL: nothing in it was changed before it
// was looked at. In a set-group-ID group folder, umask 022, prepared and by
// the writer's own walk.
TEST_F(SafeFileTest, AFolderAtTheNameOfOneJustMadeIsTheRunsOnlyWhereItIsWhatWasMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another group";
  const bool acls = SetAttribute(dir.File("probe", ""), kAclAccess, AclValue({{1, 6}, {4, 4}, {32, 0}}));
  enum TStandIn {
    kAsMade,
    kGroupWritable,
    kHoldsAFile,
    kAclLetsAnotherIn,
    kOwnDefaultAcl,
    kAnotherGroup,
    kSharedAndClosed,
    kNamesOneMore,
    kNamedWider,
    kMaskWider,
    kReadOnlyHoldingAFile,
    kReadOnlySetGroupIdHoldingAFile,
  };
  constexpr uid_t kThird = 65533;
  const std::string inherited = AclValue({{1, 7}, {2, 5, kOther}, {4, 5}, {16, 5}, {32, 5}});
  // One whose named entry only its mask keeps from writing.
  const std::string inheritedMasked = AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 5}, {32, 5}});
  const struct {
    const char* what;
    TStandIn standIn;
    bool inheritsAcl;  // the group folder has a default ACL naming another user
    bool taken;        // counts as the folder made
  } cases[] = {
      {"the user's own folder as the walk makes it", kAsMade, false, true},
      {"the user's own folder open to the group", kGroupWritable, false, false},
      {"the user's own folder holding a file", kHoldsAFile, false, false},
      {"the user's own folder whose ACL lets another user in", kAclLetsAnotherIn, false, false},
      {"the user's own folder with a default ACL of its own", kOwnDefaultAcl, false, false},
      {"the user's own folder of another group, open to it", kAnotherGroup, false, false},
      {"under a default ACL, the user's own folder as the walk makes it", kAsMade, true, true},
      {"under a default ACL, the user's own folder letting another user write", kAclLetsAnotherIn, true, false},
      {"the user's own folder once shared with another user, its mask closed", kSharedAndClosed, false, false},
      {"under a default ACL, the user's own folder naming one more user, its mask closed", kNamesOneMore, true, false},
      {"under a default ACL, the user's own folder giving the user named more than the mask lets through",
       kNamedWider, true, false},
      {"under a default ACL, the user's own folder naming the same users under a wider mask", kMaskWider, true,
       false},
      {"the user's own read-only folder holding a file", kReadOnlyHoldingAFile, false, false},
      {"the user's own read-only set-group-ID folder holding a file", kReadOnlySetGroupIdHoldingAFile, false, false},
  };
  const mode_t oldUmask = ::umask(022);
  SafeFileBetweenLooksForTests(&PutStandInAtMadeFolder);
  for (const bool byTheWriter : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (byTheWriter ? ", by the writer" : ", prepared"));
      if (!acls && (c.inheritsAcl || c.standIn == kAclLetsAnotherIn || c.standIn == kOwnDefaultAcl ||
                    c.standIn == kSharedAndClosed))
        continue;
      TempDir d;
      const std::string out = d.Folder("out"), sub = out + "/sub", standIn = out + "/shared";
      ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
      if (c.inheritsAcl) {
        ASSERT_TRUE(SetAttribute(out, kAclDefault, c.standIn == kMaskWider ? inheritedMasked : inherited));
      }
      ASSERT_EQ(::mkdir(standIn.c_str(), 0777), 0);
      switch (c.standIn) {
        case kAsMade: break;
        case kGroupWritable: ASSERT_EQ(::chmod(standIn.c_str(), 02775), 0); break;
        case kHoldsAFile: d.File("out/shared/mine.txt", "mine"); break;
        case kAclLetsAnotherIn:
          ASSERT_TRUE(SetAttribute(standIn, kAclAccess, AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 7}, {32, 5}})));
          break;
        case kOwnDefaultAcl:
          ASSERT_TRUE(SetAttribute(standIn, kAclDefault, AclValue({{1, 7}, {4, 5}, {32, 5}})));
          break;
        case kAnotherGroup: ASSERT_EQ(::chown(standIn.c_str(), static_cast<uid_t>(-1), kOther), 0); break;
        // As `setfacl -m u:OTHER:rwx; chmod 700` leaves it.
        case kSharedAndClosed:
          ASSERT_TRUE(SetAttribute(standIn, kAclAccess, AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 0}, {32, 0}})));
          break;
        case kNamesOneMore:
          ASSERT_TRUE(SetAttribute(
              standIn, kAclAccess, AclValue({{1, 7}, {2, 7, kThird}, {2, 5, kOther}, {4, 5}, {16, 0}, {32, 5}})));
          break;
        case kNamedWider:
          ASSERT_TRUE(SetAttribute(standIn, kAclAccess, AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 5}, {32, 5}})));
          break;
        // The entries made there, but its mask lets the user named write.
        case kMaskWider:
          ASSERT_TRUE(SetAttribute(standIn, kAclAccess, AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 7}, {32, 5}})));
          break;
        case kReadOnlyHoldingAFile:
        case kReadOnlySetGroupIdHoldingAFile:
          d.File("out/shared/mine.txt", "mine");
          ASSERT_EQ(::chmod(standIn.c_str(), c.standIn == kReadOnlyHoldingAFile ? 0500 : 02500), 0);
          break;
      }
      const std::set<std::string> before = Entries(standIn);
      const unsigned bitsBefore = Mode(standIn);
      const std::string aclBefore = Attribute(standIn, kAclAccess);
      gMadeFolder = sub;
      gStandIn = standIn;
      gSwaps = 0;
      const auto run = std::make_shared<TRunFolders>();
      TSafeWriteReport report;
      bool done = false;
      if (byTheWriter) {
        TSafeWriteTarget target;
        target.Folder = InRun(out, run);
        TSafeFileWriter writer;
        done = writer.Open(sub + "/n.txt", target) && writer.Write("mine") && writer.Commit();
        report = writer.Report();
      } else {
        TSafeWriteFolder folder = InRun(out, run);
        done = MakeFoldersForWrite(sub, TFolderCopy{}, &report, &folder);
      }
      EXPECT_EQ(gSwaps, 1);
      EXPECT_EQ(done, c.taken) << std::strerror(errno);
      EXPECT_EQ(report.Refusal, c.taken ? TSafeWriteRefusal::None : TSafeWriteRefusal::AnotherFolderAtName);
      EXPECT_EQ(report.Path, c.taken ? "" : sub);
      if (c.taken) continue;
      EXPECT_EQ(Entries(sub), before);
      EXPECT_EQ(Mode(sub), bitsBefore) << std::oct << Mode(sub);
      EXPECT_EQ(Attribute(sub, kAclAccess), aclBefore);
      // Every later file of the run through that name fails alike.
      ExpectRefusedAgain(out, sub, run, report, before);
    }
  }
  SafeFileBetweenLooksForTests(nullptr);
  ::umask(oldUmask);
}

// Where its owner may not list a folder found at the name of one a walk has
// just made (an unusual umask took the owner's read), its owner bits are
// widened only for that last look and put back at once: one refused keeps
// its bits, and the one made gets its owner's full access once it counts as
// made. Where putting them back would lose its set-group-ID bit (of a group
// the user is not in, which a change of bits by its owner drops), nothing
// is changed, and nothing is written into it. As an ordinary user, umask
// 0400.
TEST_F(SafeFileTest, AFolderAtTheNameOfOneJustMadeIsLookedAtWithoutAChangeLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const struct {
    const char* what;
    bool standIn;        // the user's own folder holding a file, 0300, put at the name
    bool foreignSetGid;  // the folder holding it is set-group-ID, of a group the user is not in
    const char* outcome;
    unsigned bits;  // of the folder at the name afterwards
  } cases[] = {
      {"the folder made", false, false, "made", 0777},
      {"the user's own folder holding a file", true, false, "refused", 0300},
      {"the folder made in a set-group-ID folder of another group", false, true, "Permission denied", 02377},
  };
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  SafeFileBetweenLooksForTests(&PutStandInAtMadeFolder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.Folder(std::string("out-") + (c.standIn ? "s" : "") + (c.foreignSetGid ? "g" : ""));
    const std::string sub = out + "/sub", standIn = out + "/shared";
    ASSERT_EQ(::chown(out.c_str(), c.foreignSetGid ? 0 : kOther, c.foreignSetGid ? 0 : kOther), 0);
    ASSERT_EQ(::chmod(out.c_str(), c.foreignSetGid ? 02777 : 0755), 0);
    if (c.standIn) {
      const std::string mine = dir.File(standIn.substr(dir.Path().string().size() + 1) + "/mine.txt", "mine");
      ASSERT_TRUE(OwnFile(mine, kOther) && OwnFile(standIn, kOther));
      ASSERT_EQ(::chmod(standIn.c_str(), 0300), 0);
    }
    gMadeFolder = sub;
    gStandIn = c.standIn ? standIn : "";
    const auto said = AsUser(kOther, [&] {
      ::umask(0400);
      TSafeWriteReport report;
      TSafeWriteFolder folder = InRun(out, std::make_shared<TRunFolders>());
      if (MakeFoldersForWrite(sub, TFolderCopy{}, &report, &folder)) return std::string("made");
      const int error = errno;
      return report.Refusal == TSafeWriteRefusal::AnotherFolderAtName ? std::string("refused")
                                                                       : std::string(std::strerror(error));
    });
    ASSERT_TRUE(said) << "cannot become user " << kOther;
    EXPECT_EQ(*said, c.outcome);
    EXPECT_EQ(Mode(sub), c.bits) << std::oct << Mode(sub);
    if (c.standIn) {
      EXPECT_FALSE(fs::exists(standIn)) << "not put at the name";
      EXPECT_EQ(Entries(sub), std::set<std::string>{"mine.txt"});
    }
  }
  SafeFileBetweenLooksForTests(nullptr);
}

namespace {

// A file system that does not keep the bits a folder is made with, as the
// test seams make one (FileSystemKeepingNoFolderBits): each folder the
// writers make shows gEveryFolder's bits right after it is made, whatever
// it was made with (as exFAT shows 0777, or FAT mounted with a dmask), and
// no change of them is taken. The names of those made are noted.
mode_t gEveryFolder = 0750;
std::vector<std::string> gFoldersMade;
// A file put into each folder made whose name has the form of a temporary
// one, so that it cannot be removed.
bool gFillTemporaryFolders = false;
bool IsTemporaryName(const std::string& AName) { return AName.starts_with(".") && AName.ends_with(".tmp"); }
void EveryFolderShowsTheSameBits(int AFd) {
  struct stat st;
  if (::fstat(AFd, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  char path[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(AFd)).c_str(), path, sizeof path);
  const std::string name = n > 0 ? fs::path(std::string(path, static_cast<size_t>(n))).filename().string() : "";
  gFoldersMade.push_back(name);
  (void)::fchmod(AFd, gEveryFolder);
  if (gFillTemporaryFolders && IsTemporaryName(name)) {
    const int file = ::openat(AFd, "in-the-way", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file >= 0) ::close(file);
  }
}

void FileSystemKeepingNoFolderBits(bool AOn) {
  SafeFileAfterMakeForTests(AOn ? &EveryFolderShowsTheSameBits : nullptr);
  SafeFileFolderBitsRefusedForTests(AOn);
}

// Another member of a group folder at the name of the folder a walk made to
// ask whether the file system keeps a folder's bits, right after it was
// made: it is moved away (to gAskedAway) and gAskStandIn put there.
std::string gAskStandIn, gAskedAway;
void PutStandInAtFolderMadeToAsk(int AFd) {
  char path[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(AFd)).c_str(), path, sizeof path);
  const std::string made = n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
  if (gAskStandIn.empty() || !IsTemporaryName(fs::path(made).filename().string())) return;
  gAskedAway = made + ".away";
  (void)!::rename(made.c_str(), gAskedAway.c_str());
  (void)!::rename(gAskStandIn.c_str(), made.c_str());
  gAskStandIn = made;
}

// The names in the folder APath and the folders below it that have the
// form of a temporary name.
std::vector<std::string> TemporaryNamesBelow(const std::string& APath) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(APath))
    if (IsTemporaryName(e.path().filename().string())) found.push_back(e.path().string());
  return found;
}

}  // namespace

// On a file system that does not keep the bits a folder is made with, the
// folders a run makes show the bits every folder there gets, wider than
// they were made with under umask 077: the save folder, and the folders
// below it that copy a source's subfolders (one of them 775, whose group
// class its copy is then given, where the file system lets it), count as
// made and are written into. Whether the file system keeps them is asked
// once for the run, by a folder made beside the first one and removed at
// once: none is left.
TEST_F(SafeFileTest, FoldersMadeWhereEveryFolderShowsTheSameBitsAreWrittenInto) {
  const std::string src = dir.Folder("src"), out = dir.Folder("out"), save = out + "/save";
  dir.Folder("src/a/b");
  dir.Folder("src/c");
  ASSERT_EQ(::chmod((src + "/a").c_str(), 0775), 0);
  gEveryFolder = 0750;
  gFoldersMade.clear();
  const mode_t oldUmask = ::umask(077);
  FileSystemKeepingNoFolderBits(true);
  WriteCopiesOfSubfoldersInOneRun(save, src);
  FileSystemKeepingNoFolderBits(false);
  ::umask(oldUmask);
  EXPECT_EQ(Mode(save), 0750u) << std::oct << Mode(save);
  EXPECT_EQ(Mode(save + "/a"), 0750u) << std::oct << Mode(save + "/a");
  EXPECT_EQ(TemporaryNamesBelow(out), std::vector<std::string>{});
  EXPECT_EQ(std::count_if(gFoldersMade.begin(), gFoldersMade.end(), IsTemporaryName), 1) << gFoldersMade.size();
  EXPECT_EQ(gFoldersMade.size(), 5u);  // save, a, b, c and the one that asked
}

// Where every folder made shows the same bits, a folder found at the name
// of one just made (another member of a group folder swapped one of the
// user's own in) counts as made only where it is the user's own, empty and
// shows no more than those bits. One that shows more is refused with the
// bits it shows, as the file system cannot have given them, never as
// another folder put there; one holding a file, or of another user, is
// refused as another folder, as before. The run refuses the name alike for
// every later file. Where the file system keeps the bits, the user's own
// empty folder open to all is another folder, as before. Umask 077.
TEST_F(SafeFileTest, WhereEveryFolderShowsTheSameBitsAFolderAtAMadeNameIsJudgedByThem) {
  const struct {
    const char* what;
    bool bitsKept;     // the file system keeps them (the seam not in use)
    unsigned bits;     // the stand-in's
    bool holdsAFile;
    bool theirs;       // of another user (root only)
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"the user's own empty folder with the bits every folder gets", false, 0750, false, false,
       TSafeWriteRefusal::None},
      {"the user's own empty folder open to all", false, 0777, false, false, TSafeWriteRefusal::FolderBitsNotKept},
      {"the user's own folder holding a file", false, 0750, true, false, TSafeWriteRefusal::AnotherFolderAtName},
      {"the user's own folder open to all holding a file", false, 0777, true, false,
       TSafeWriteRefusal::AnotherFolderAtName},
      {"another user's empty folder with the bits every folder gets", false, 0750, false, true,
       TSafeWriteRefusal::AnotherFolderAtName},
      {"where bits are kept, the user's own empty folder open to all", true, 0777, false, false,
       TSafeWriteRefusal::AnotherFolderAtName},
  };
  const mode_t oldUmask = ::umask(077);
  gEveryFolder = 0750;
  SafeFileBetweenLooksForTests(&PutStandInAtMadeFolder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.theirs && ::geteuid() != 0) continue;
    TempDir d;
    const std::string out = d.Folder("out"), sub = out + "/sub", standIn = d.Folder("out/shared");
    if (c.holdsAFile) d.File("out/shared/mine.txt", "mine");
    if (c.theirs) { ASSERT_TRUE(OwnFile(standIn, kOther)); }
    ASSERT_EQ(::chmod(standIn.c_str(), c.bits), 0);
    const std::set<std::string> before = Entries(standIn);
    gMadeFolder = sub;
    gStandIn = standIn;
    gSwaps = 0;
    FileSystemKeepingNoFolderBits(!c.bitsKept);
    const auto run = std::make_shared<TRunFolders>();
    TSafeWriteFolder folder = InRun(out, run);
    TSafeWriteReport report;
    const bool done = MakeFoldersForWrite(sub, TFolderCopy{}, &report, &folder);
    EXPECT_EQ(gSwaps, 1);
    EXPECT_EQ(done, c.refusal == TSafeWriteRefusal::None) << std::strerror(errno);
    EXPECT_EQ(report.Refusal, c.refusal);
    EXPECT_EQ(report.FolderBits, c.refusal == TSafeWriteRefusal::FolderBitsNotKept ? c.bits : 0u)
        << std::oct << report.FolderBits;
    EXPECT_EQ(TemporaryNamesBelow(out), std::vector<std::string>{});
    if (!done) {
      EXPECT_EQ(Entries(sub), before);
      EXPECT_EQ(Mode(sub), c.bits) << std::oct << Mode(sub);
      ExpectRefusedAgain(out, sub, run, report, before);
    }
  }
  SafeFileBetweenLooksForTests(nullptr);
  FileSystemKeepingNoFolderBits(false);
  ::umask(oldUmask);
}

// A folder put at the name of the one made to ask whether the file system
// keeps a folder's bits, right after it was made, by another member of a
// group folder, tells nothing of the kind and gets back as it was. One of
// the user's own, empty and open to all (moved there to make the bits of
// the user's own folder put at the name of a folder made look like every
// folder's), takes the change of bits where bits are kept, which decides:
// its bits are put back, and the folder found at the made folder's name is
// refused as another one. One of the user's own, owner-only and not empty,
// in a set-group-ID group folder, is not as made, so nothing is changed in
// it: the walk fails and names it, as it cannot be removed. Either way
// nothing is written into the folder at the made folder's name. Umask 077.
TEST_F(SafeFileTest, AFolderPutAtTheNameOfTheOneMadeToAskTellsNothingAndIsLeftAsItWas) {
  const struct {
    const char* what;
    mode_t outBits;  // the group folder's (0: as made)
    mode_t bits;     // the folder put at the asking name
    bool holdsAFile;
    TSafeWriteRefusal refusal;
    bool named;  // as a folder made to ask that cannot be removed
  } cases[] = {
      {"the user's own, empty and open to all", 0, 0777, false, TSafeWriteRefusal::AnotherFolderAtName, false},
      {"the user's own, owner-only and holding a file, in a set-group-ID folder", 02775, 02700, true,
       TSafeWriteRefusal::None, true},
  };
  const mode_t oldUmask = ::umask(077);
  SafeFileBetweenLooksForTests(&PutStandInAtMadeFolder);
  SafeFileAfterMakeForTests(&PutStandInAtFolderMadeToAsk);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string out = d.Folder("out"), sub = out + "/sub", standIn = d.Folder("out/shared");
    const std::string askStandIn = d.Folder("out/mine");
    if (c.holdsAFile) d.File("out/mine/kept.txt", "kept");
    const std::set<std::string> held = Entries(askStandIn);
    if (c.outBits != 0) { ASSERT_EQ(::chmod(out.c_str(), c.outBits), 0); }
    ASSERT_EQ(::chmod(standIn.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(askStandIn.c_str(), c.bits), 0);
    gMadeFolder = sub;
    gStandIn = standIn;
    gSwaps = 0;
    gAskStandIn = askStandIn;
    TSafeWriteFolder folder = InRun(out, std::make_shared<TRunFolders>());
    TSafeWriteReport report;
    const bool done = MakeFoldersForWrite(sub, TFolderCopy{}, &report, &folder);
    const std::string asked = std::exchange(gAskStandIn, "");
    EXPECT_EQ(gSwaps, 1);
    if (asked == askStandIn) {
      ADD_FAILURE() << "not put at the asking name";
      continue;
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(report.Refusal, c.refusal);
    if (c.refusal != TSafeWriteRefusal::None) {
      EXPECT_EQ(report.Path, sub);
    }
    EXPECT_EQ(report.LeftBehindFolder, c.named ? asked : "");
    EXPECT_EQ(Mode(asked), c.bits) << std::oct << Mode(asked);
    EXPECT_EQ(Entries(asked), held);
    EXPECT_TRUE(fs::is_empty(gAskedAway));
    EXPECT_EQ(Mode(sub), 0777u) << std::oct << Mode(sub);
    EXPECT_EQ(Entries(sub), std::set<std::string>{});
  }
  SafeFileAfterMakeForTests(nullptr);
  SafeFileBetweenLooksForTests(nullptr);
  ::umask(oldUmask);
}

// The folder made to ask whether the file system keeps a folder's bits is
// removed at once; where it cannot be (another program put a file into it
// meanwhile), the walk fails with the removal's error and names it, and
// nothing is written into the folder made. Nothing else is changed in it.
TEST_F(SafeFileTest, AFolderMadeToAskAboutBitsThatCannotBeRemovedIsNamed) {
  const std::string out = dir.Folder("out"), sub = out + "/sub";
  const mode_t oldUmask = ::umask(077);
  gEveryFolder = 0750;
  gFillTemporaryFolders = true;
  FileSystemKeepingNoFolderBits(true);
  TSafeWriteFolder folder = InRun(out, std::make_shared<TRunFolders>());
  TSafeWriteReport report;
  const bool done = MakeFoldersForWrite(sub, TFolderCopy{}, &report, &folder);
  const int error = errno;
  FileSystemKeepingNoFolderBits(false);
  gFillTemporaryFolders = false;
  ::umask(oldUmask);
  EXPECT_FALSE(done);
  EXPECT_EQ(error, ENOTEMPTY) << std::strerror(error);
  EXPECT_EQ(report.Refusal, TSafeWriteRefusal::None);
  const std::vector<std::string> left = TemporaryNamesBelow(out);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(report.LeftBehindFolder, left[0]);
  EXPECT_EQ(fs::path(left[0]).parent_path().string(), out);
  EXPECT_EQ(fs::path(left[0]).filename().string().size(), std::string(".sub.12345678.tmp").size());
  EXPECT_EQ(Entries(sub), std::set<std::string>{});
}

namespace {

// A file system that gives every folder and file one owner (NTFS or exFAT
// through FUSE, a bind mount forcing a user), as the test seam makes one
// (root only): each folder and file the writers make shows gEveryOwner
// right after it is made, whatever the user. Where gProbeStandIn is set, a
// folder of the test's choice is put at the name of the first folder made
// under a temporary name (the one made to ask), which is moved away; the
// folders made under such names are counted.
uid_t gEveryOwner = kOther;
bool gOwnerForced = false;
std::string gProbeStandIn;
int gProbeFolders = 0;
void EverythingShowsOneOwner(int AFd) {
  struct stat st;
  if (::fstat(AFd, &st) != 0) return;
  char path[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(AFd)).c_str(), path, sizeof path);
  const std::string made = n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
  if (gOwnerForced) (void)!::fchown(AFd, gEveryOwner, static_cast<gid_t>(-1));
  if (!S_ISDIR(st.st_mode) || !IsTemporaryName(fs::path(made).filename().string())) return;
  ++gProbeFolders;
  if (gProbeStandIn.empty()) return;
  (void)!::rename(made.c_str(), (made + ".away").c_str());
  (void)!::rename(gProbeStandIn.c_str(), made.c_str());
  gProbeStandIn = made;
}

}  // namespace

// On a file system that gives every folder one owner, the folders a run
// makes show that owner, not the user: the save folder, and the folders
// below it that copy a source's subfolders, count as made and are written
// into. Whether the file system keeps owners is asked once for the run, by
// a folder and a file made beside the first folder and removed at once:
// none is left.
TEST_F(SafeFileTest, FoldersMadeWhereEveryFolderShowsOneOwnerAreWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give what is made another owner";
  const std::string src = dir.Folder("src"), out = dir.Folder("out"), save = out + "/save";
  dir.Folder("src/a/b");
  dir.Folder("src/c");
  const mode_t oldUmask = ::umask(022);
  gOwnerForced = true;
  gProbeFolders = 0;
  SafeFileAfterMakeForTests(&EverythingShowsOneOwner);
  WriteCopiesOfSubfoldersInOneRun(save, src);
  SafeFileAfterMakeForTests(nullptr);
  gOwnerForced = false;
  ::umask(oldUmask);
  struct stat st {};
  EXPECT_EQ(::stat((save + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(TemporaryNamesBelow(out), std::vector<std::string>{});
  EXPECT_EQ(gProbeFolders, 1);
}

// A folder found at the name of one just made (another member of a group
// folder swapped theirs in) counts as made, where every folder shows one
// owner, only where it shows that owner, holds nothing and gives no one
// more than a folder made there. An empty one of another owner there is
// refused with the owner it shows, never as another folder put there, and
// so is every later walk reaching that name. Where the file system keeps
// owners, another user's empty folder is another folder, also where
// another of theirs is put at the name of the folder made to ask (which
// then shows them as its owner: the file made beside it shows the user),
// and that one is left as it was. Umask 022, as root.
TEST_F(SafeFileTest, WhereEveryFolderShowsOneOwnerAFolderAtAMadeNameIsJudgedByIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
  constexpr uid_t kThird = 65533;
  const struct {
    const char* what;
    bool forced;       // the seam gives everything made kOther
    uid_t owner;       // the stand-in's
    bool holdsAFile;
    bool atProbe;      // another empty folder of kOther's at the name of the folder made to ask
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"the owner every folder shows, empty", true, kOther, false, false, TSafeWriteRefusal::None},
      {"another owner, empty", true, kThird, false, false, TSafeWriteRefusal::FolderOwnerNotKept},
      {"the owner every folder shows, holding a file", true, kOther, true, false,
       TSafeWriteRefusal::AnotherFolderAtName},
      {"another owner, holding a file", true, kThird, true, false, TSafeWriteRefusal::AnotherFolderAtName},
      {"where owners are kept, another user's empty folder", false, kOther, false, false,
       TSafeWriteRefusal::AnotherFolderAtName},
      {"where owners are kept, another user's also at the asking name", false, kOther, false, true,
       TSafeWriteRefusal::AnotherFolderAtName},
  };
  const mode_t oldUmask = ::umask(022);
  SafeFileBetweenLooksForTests(&PutStandInAtMadeFolder);
  SafeFileAfterMakeForTests(&EverythingShowsOneOwner);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string out = d.Folder("out"), sub = out + "/sub", standIn = d.Folder("out/shared");
    if (c.holdsAFile) d.File("out/shared/theirs.txt", "theirs");
    ASSERT_TRUE(OwnFile(standIn, c.owner));
    ASSERT_EQ(::chmod(standIn.c_str(), 0755), 0);
    const std::string probeStandIn = c.atProbe ? d.Folder("out/shared-too") : "";
    if (c.atProbe) {
      ASSERT_TRUE(OwnFile(probeStandIn, kOther));
      ASSERT_EQ(::chmod(probeStandIn.c_str(), 0700), 0);
    }
    const std::set<std::string> before = Entries(standIn);
    gMadeFolder = sub;
    gStandIn = standIn;
    gSwaps = 0;
    gOwnerForced = c.forced;
    gProbeStandIn = probeStandIn;
    gProbeFolders = 0;
    const auto run = std::make_shared<TRunFolders>();
    TSafeWriteFolder folder = InRun(out, run);
    TSafeWriteReport report;
    const bool done = MakeFoldersForWrite(sub, TFolderCopy{}, &report, &folder);
    gOwnerForced = false;
    EXPECT_EQ(gSwaps, 1);
    EXPECT_EQ(gProbeFolders, 1);
    EXPECT_EQ(done, c.refusal == TSafeWriteRefusal::None) << std::strerror(errno);
    EXPECT_EQ(report.Refusal, c.refusal);
    EXPECT_EQ(report.FolderOwner, c.refusal == TSafeWriteRefusal::FolderOwnerNotKept ? c.owner : 0u);
    EXPECT_EQ(report.LeftBehindFolder, "");
    EXPECT_EQ(report.LeftBehind, "");
    if (c.atProbe) {
      ASSERT_NE(gProbeStandIn, probeStandIn) << "not put at the asking name";
      struct stat st {};
      EXPECT_EQ(::lstat(gProbeStandIn.c_str(), &st), 0) << "removed";
      EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << (st.st_mode & 07777);
      EXPECT_EQ(st.st_uid, kOther);
      ASSERT_EQ(::rmdir(gProbeStandIn.c_str()), 0);
    }
    EXPECT_EQ(TemporaryNamesBelow(out), std::vector<std::string>{});
    struct stat st {};
    EXPECT_EQ(::stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << std::oct << (st.st_mode & 07777);
    if (!done) {
      EXPECT_EQ(Entries(sub), before);
      ExpectRefusedAgain(out, sub, run, report, before);
    }
  }
  gProbeStandIn.clear();
  SafeFileAfterMakeForTests(nullptr);
  SafeFileBetweenLooksForTests(nullptr);
  ::umask(oldUmask);
}

// The bits a new copy is given after it is made (its source's group class,
// where it got its source's group; its bits, where its file system takes no
// ACL) never raise the mask of an ACL of it that names someone: each named
// entry would then give more than was decided for it. Without a named
// entry it gets them.
TEST_F(SafeFileTest, TheBitsGivenToANewCopyNeverWidenANamedEntryItHolds) {
  const std::string folder = dir.Folder("made");
  const std::string named = AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 0}, {32, 0}});
  if (!SetAttribute(folder, kAclAccess, named)) GTEST_SKIP() << "the test folder's file system keeps no ACL";
  for (const bool settled : {true, false}) {
    for (const bool namesSomeone : {true, false}) {
      SCOPED_TRACE(std::string(settled ? "settled in its source's group" : "given its bits without an ACL") +
                   (namesSomeone ? ", naming another user" : ", naming no one"));
      ASSERT_EQ(::removexattr(folder.c_str(), kAclAccess), 0);
      ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
      if (namesSomeone) { ASSERT_TRUE(SetAttribute(folder, kAclAccess, named)); }
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      struct stat st;
      ASSERT_EQ(::fstat(fd, &st), 0);
      bool given = false;
      if (settled) {
        safefile_detail::TNewCopy plan;
        plan.SourceGroup = st.st_gid;
        plan.GroupInSourceGroup = 5;
        given = safefile_detail::SettleNewCopy(fd, plan);
      } else {
        SafeFileFailAttributeForTests(kAclAccess);
        given = safefile_detail::FinishNewCopy(fd, named, 0750);
        SafeFileFailAttributeForTests(nullptr);
      }
      ::close(fd);
      EXPECT_TRUE(given) << std::strerror(errno);
      EXPECT_EQ(Mode(folder), namesSomeone ? 0700u : 0750u) << std::oct << Mode(folder);
      if (namesSomeone) { EXPECT_EQ(Attribute(folder, kAclAccess), named); }
    }
  }
}

// Between the preparation of a target's folder and the write into it, the
// folder may be swapped for another one (of another user who may write the
// folder above it, or any other): the writer writes only into the folder
// the preparation reached, and refuses another one at its name, whoever's
// it is. A folder moved away since is not made again (it would be made
// with plain bits, not those its preparation planned): its files fail.
// One left as it was is written into.
TEST_F(SafeFileTest, AFolderSwappedBetweenItsPreparationAndTheWriteIsNotWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders of another user";
  enum TSince { kLeft, kRemoved, kOthersFolder, kOwnFolder };
  const struct {
    const char* what;
    TSince since;
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"left as it was", kLeft, TSafeWriteRefusal::None},
      {"moved away since", kRemoved, TSafeWriteRefusal::FolderNotAtName},
      {"swapped for another user's folder", kOthersFolder, TSafeWriteRefusal::AnotherFolderAtName},
      {"swapped for another folder of the user's", kOwnFolder, TSafeWriteRefusal::AnotherFolderAtName},
  };
  for (const bool withOpenat2 : {true, false}) {
    SafeFileWithoutOpenat2ForTests(!withOpenat2);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (withOpenat2 ? ", with openat2" : ", without openat2"));
      TempDir d;
      const std::string out = d.Folder("out"), sub = out + "/sub";
      ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
      TSafeWriteFolder folder;
      folder.Named = out;
      ASSERT_TRUE(MakeFoldersForWrite(sub, TFolderCopy{}, nullptr, &folder));
      ASSERT_TRUE(folder.Prepared);
      EXPECT_EQ(folder.Prepared->Path, sub);
      if (c.since != kLeft) {
        ASSERT_EQ(::rename(sub.c_str(), (sub + ".moved").c_str()), 0);
      }
      if (c.since == kOthersFolder) { ASSERT_TRUE(TheirFolderAt(sub)); }
      if (c.since == kOwnFolder) {
        ASSERT_EQ(::mkdir(sub.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
      }
      TSafeWriteTarget target;
      target.Folder = folder;
      TSafeFileWriter w;
      const bool written = c.refusal == TSafeWriteRefusal::None;
      EXPECT_EQ(w.Open(sub + "/n.txt", target) && w.Write("mine") && w.Commit(), written);
      EXPECT_EQ(w.Report().Refusal, c.refusal);
      EXPECT_EQ(w.Report().Path, written ? "" : sub);
      EXPECT_EQ(fs::exists(sub), c.since != kRemoved);
      const std::set<std::string> inSub = written ? std::set<std::string>{"n.txt"} : std::set<std::string>{};
      if (c.since != kRemoved) { EXPECT_EQ(Entries(sub), inSub); }
      if (c.since != kLeft) { EXPECT_EQ(Entries(sub + ".moved"), std::set<std::string>{}); }
      // A target in another folder is no write into the one prepared.
      TSafeFileWriter elsewhere;
      EXPECT_TRUE(elsewhere.Open(out + "/t.txt", target) && elsewhere.Write("mine") && elsewhere.Commit());
    }
  }
}

// A run holds each folder it made or prepared: a later file whose way goes
// through one of their names (a source's subfolder kept, the save folder it
// made) is prepared and written only into that very folder. Another user
// who may write the group folder above and puts a folder open to all, or a
// link to one of theirs, at that name once the run made it gets none of the
// later files; a folder moved away is not made again. A colleague's folder
// that was there before the run is entered as before. With and without
// openat2.
TEST_F(SafeFileTest, AFolderTheRunMadeAndAnotherPutAtItsNameSinceGetsNoneOfTheLaterFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders of another user";
  enum TSince { kTheirFolder, kTheirLink, kMovedAway, kTheirsBefore };
  const struct {
    const char* what;
    TSince since;
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"another user's folder put at its name", kTheirFolder, TSafeWriteRefusal::AnotherFolderAtName},
      {"another user's link put at its name", kTheirLink, TSafeWriteRefusal::AnotherFolderAtName},
      {"moved away", kMovedAway, TSafeWriteRefusal::FolderNotAtName},
      {"a colleague's folder there before the run", kTheirsBefore, TSafeWriteRefusal::None},
  };
  for (const bool withOpenat2 : {true, false}) {
    SafeFileWithoutOpenat2ForTests(!withOpenat2);
    for (const bool namedMade : {false, true}) {
      for (const bool copied : {false, true}) {
        for (const auto& c : cases) {
          SCOPED_TRACE(std::string(c.what) + (withOpenat2 ? ", with openat2" : ", without openat2") +
                       (namedMade ? ", the save folder made by the run" : ", a folder below the save folder") +
                       (copied ? ", copied" : ", made plainly"));
          TempDir d;
          d.Folder("src/sub/x0");
          d.Folder("src/sub/x1");
          const std::string group = d.Folder("group"), theirs = d.Folder("theirs");
          ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
          ASSERT_TRUE(TheirFolderAt(theirs));
          // The folder the run makes (or finds), which later files go
          // through, and the save folder.
          const std::string sub = group + "/sub", named = namedMade ? sub : group;
          const auto theirsAt = [&](const std::string& path) { ASSERT_TRUE(TheirFolderAt(path)); };
          if (c.since == kTheirsBefore) {
            theirsAt(sub);
            theirsAt(sub + "/x1");
          }
          for (const std::string x : {"x0", "x1"}) theirsAt(theirs + "/" + x);
          auto run = std::make_shared<TRunFolders>();
          const auto prepare = [&](const std::string& x, TSafeWriteFolder& folder, TSafeWriteReport& report) {
            folder.Named = named;
            folder.Run = run;
            const TFolderCopy copy = !copied     ? TFolderCopy{}
                                     : namedMade ? TFolderCopy{sub + "/", d / "src/sub", x}
                                                 : TFolderCopy{group + "/", d / "src", "sub/" + x};
            return MakeFoldersForWrite(sub + "/" + x, copy, &report, &folder);
          };
          TSafeWriteFolder first;
          TSafeWriteReport report;
          ASSERT_TRUE(prepare("x0", first, report)) << std::strerror(errno);
          if (c.since != kTheirsBefore) {
            ASSERT_EQ(::rename(sub.c_str(), (sub + ".moved").c_str()), 0);
          }
          if (c.since == kTheirFolder) {
            theirsAt(sub);
            for (const std::string x : {"x0", "x1"}) theirsAt(sub + "/" + x);
          }
          if (c.since == kTheirLink) {
            ASSERT_TRUE(MakeForeignLink(theirs, sub));
          }
          TSafeWriteFolder later;
          errno = 0;
          EXPECT_EQ(prepare("x1", later, report), c.refusal == TSafeWriteRefusal::None) << std::strerror(errno);
          EXPECT_EQ(report.Refusal, c.refusal);
          EXPECT_EQ(report.Path, c.refusal == TSafeWriteRefusal::None ? "" : sub);
          // The writer of the first file, into the folder prepared for it,
          // and of a later one on its own look.
          for (const std::string x : {"x0", "x1"}) {
            TSafeWriteTarget target;
            target.Folder = x == "x0" ? first : InRun(named, run);
            TSafeFileWriter w;
            const bool written = w.Open(sub + "/" + x + "/n.txt", target) && w.Write("mine") && w.Commit();
            EXPECT_EQ(written, c.refusal == TSafeWriteRefusal::None) << x;
            // Its own folder (x0) or the one it goes through (sub) is named.
            if (!written) {
              EXPECT_EQ(w.Report().Refusal, w.Report().Path == sub ? c.refusal : TSafeWriteRefusal::AnotherFolderAtName)
                  << x;
              EXPECT_TRUE(w.Report().Path == sub || w.Report().Path == sub + "/" + x) << x << ": " << w.Report().Path;
            }
          }
          for (const std::string x : {"x0", "x1"}) EXPECT_EQ(Entries(theirs + "/" + x), std::set<std::string>{});
          if (c.since == kTheirFolder) {
            for (const std::string x : {"x0", "x1"}) EXPECT_EQ(Entries(sub + "/" + x), std::set<std::string>{});
          }
          if (c.since == kMovedAway) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(sub)));
          }
          if (c.since == kTheirsBefore) {
            EXPECT_EQ(Entries(sub + "/x1"), std::set<std::string>{"n.txt"});
          }
        }
      }
    }
  }
}

namespace {

// Links the walks followed (SafeFileLinkFollowedForTests).
std::mutex gFollowedLock;
std::vector<std::string> gFollowed;
void NoteFollowed(const std::string& link) {
  std::lock_guard guard(gFollowedLock);
  gFollowed.push_back(link);
}
// What another program does right after the rename of the file at
// gAtRenameOf (SafeFileAfterRenameForTests).
std::string gAtRenameOf;
std::function<void()> gAtRename;
void ActAtRename(const std::string& path) {
  if (path == gAtRenameOf && gAtRename) std::exchange(gAtRename, nullptr)();
}

}  // namespace

// A file goes into a folder the run holds only where the whole way from
// the save folder still runs through the folders it holds, each as it is
// held, and counts only where that way leads to it after its rename: not
// where another user's folder was put at the name of a held one above it
// and the folder moved into that one, nor through a link put at a held
// name (another user's, to their own folder, the held one moved there:
// not followed, refused as another folder there), nor into another folder
// put at a held folder's name between two of its files, nor into a save
// folder moved into another user's folder put at the name of a folder the
// run made above it. A look at a target there (LookAtWriteTarget) goes
// that way too. No link at a held name is followed. With and without
// openat2.
TEST_F(SafeFileTest, AFileGoesIntoAHeldFolderOnlyWhereTheWholeWayFromTheSaveFolderRunsThroughHeldFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders and links of another user";
  enum TChange { kLeft, kAboveSwapped, kLinkAtHeldName, kSwappedBetweenFiles, kAboveMovedAway, kAboveSaveFolder };
  const struct {
    const char* what;
    TChange change;
    bool atRename;  // right after the second file's rename, not before its write
    TSafeWriteRefusal refusal;
    const char* at;  // the folder named, below the group folder
  } cases[] = {
      {"left as it was", kLeft, false, TSafeWriteRefusal::None, ""},
      {"another user's folder put at the name above, the folder moved into it", kAboveSwapped, false,
       TSafeWriteRefusal::AnotherFolderAtName, "/sub"},
      {"the same right after the rename", kAboveSwapped, true, TSafeWriteRefusal::FolderNotAtName, "/sub"},
      {"another user's folder above moved by them, their link to it put at its name", kLinkAtHeldName, false,
       TSafeWriteRefusal::AnotherFolderAtName, "/sub"},
      {"the same right after the rename", kLinkAtHeldName, true, TSafeWriteRefusal::FolderNotAtName, "/sub"},
      {"the user's own folder put at its name between two of its files", kSwappedBetweenFiles, false,
       TSafeWriteRefusal::AnotherFolderAtName, "/sub/x0"},
      {"the folder above moved away", kAboveMovedAway, false, TSafeWriteRefusal::FolderNotAtName, "/sub"},
      {"another user's folder put at the name of one made above the save folder, the save folder moved into it",
       kAboveSaveFolder, false, TSafeWriteRefusal::AnotherFolderAtName, "/new"},
  };
  SafeFileLinkFollowedForTests(&NoteFollowed);
  SafeFileAfterRenameForTests(&ActAtRename);
  for (const bool withOpenat2 : {true, false}) {
    SafeFileWithoutOpenat2ForTests(!withOpenat2);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (withOpenat2 ? ", with openat2" : ", without openat2"));
      TempDir d;
      const std::string group = d.Folder("g");
      ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
      const bool aboveNamed = c.change == kAboveSaveFolder;
      const std::string named = aboveNamed ? group + "/new/out" : group;
      const std::string folder = aboveNamed ? named : group + "/sub/x0";
      const std::string above = aboveNamed ? group + "/new" : group + "/sub";
      // Where the folder the file goes into is afterwards.
      const std::string moved = c.change == kLinkAtHeldName ? group + "/theirs/x0"
                                : aboveNamed                ? above + "/out"
                                                            : above + "/x0";
      // A colleague's folder there before the run: theirs to move and link to.
      if (c.change == kLinkAtHeldName) { ASSERT_TRUE(TheirFolderAt(above)); }
      const auto run = std::make_shared<TRunFolders>();
      TSafeWriteReport first;
      TSafeWriteFolder way;
      ASSERT_TRUE(WriteInRun(named, run, folder, "n1.txt", first, &way)) << std::strerror(errno);
      const auto change = [&] {
        switch (c.change) {
          case kLeft: break;
          case kAboveSwapped:
          case kAboveSaveFolder:
            ASSERT_EQ(::rename(above.c_str(), (above + ".moved").c_str()), 0);
            ASSERT_TRUE(TheirFolderAt(above));
            ASSERT_EQ(::rename((above + ".moved/" + fs::path(moved).filename().string()).c_str(), moved.c_str()), 0);
            break;
          case kLinkAtHeldName:
            ASSERT_EQ(::rename(above.c_str(), (group + "/theirs").c_str()), 0);
            ASSERT_TRUE(MakeForeignLink("theirs", above));
            break;
          case kSwappedBetweenFiles:
            ASSERT_EQ(::rename(folder.c_str(), (folder + ".moved").c_str()), 0);
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            break;
          case kAboveMovedAway: ASSERT_EQ(::rename(above.c_str(), (above + ".moved").c_str()), 0); break;
        }
      };
      gFollowed.clear();
      if (c.atRename) {
        gAtRenameOf = folder + "/n2.txt";
        gAtRename = change;
      } else {
        change();
      }
      TSafeWriteReport report;
      const bool written = c.refusal == TSafeWriteRefusal::None;
      EXPECT_EQ(WriteInRun(named, run, folder, "n2.txt", report), written);
      EXPECT_FALSE(gAtRename) << "not renamed";
      EXPECT_EQ(report.Refusal, c.refusal);
      EXPECT_EQ(report.Path, written ? "" : group + c.at);
      if (c.change == kLeft) {
        EXPECT_EQ(Entries(folder), (std::set<std::string>{"n1.txt", "n2.txt"}));
      } else if (c.change == kSwappedBetweenFiles) {
        EXPECT_EQ(Entries(folder), std::set<std::string>{});
      } else if (c.change != kAboveMovedAway) {
        // Landed where the folder went, where it does not count.
        const std::set<std::string> landed =
            c.atRename ? std::set<std::string>{"n1.txt", "n2.txt"} : std::set<std::string>{"n1.txt"};
        EXPECT_EQ(Entries(moved), landed);
      }
      // A look at the first file as a write reaches it: refused as the
      // write into that folder now is.
      TSafeWriteReport looked;
      const TLinkRuleLook look = LookAtWriteTarget(folder + "/n1.txt", way, &looked);
      EXPECT_EQ(look.Found(), written);
      EXPECT_EQ(look.Error, written ? 0 : EPERM);
      EXPECT_EQ(looked.Refusal, c.atRename ? TSafeWriteRefusal::AnotherFolderAtName : c.refusal);
      EXPECT_EQ(looked.Path, written ? "" : group + c.at);
      for (const std::string& link : gFollowed) EXPECT_FALSE(link.starts_with(group)) << link << " followed";
    }
  }
  SafeFileWithoutOpenat2ForTests(false);
  SafeFileAfterRenameForTests(nullptr);
  SafeFileLinkFollowedForTests(nullptr);
}

// A target whose whole path is longer than the system looks at in one call
// (PATH_MAX) is written and counts where it landed: the look after the
// write goes from the save folder the run holds, one name at a time, or,
// for a file on its own, one name at a time from the root. A source's
// folders kept in a save folder, and a file on its own.
TEST_F(SafeFileTest, AWriteToAPathLongerThanTheSystemLooksAtCountsWhereItLanded) {
  TempDir d;
  std::string sub;
  for (int i = 0; i < 19; ++i) sub += (sub.empty() ? "" : "/") + std::string(200, static_cast<char>('a' + i));
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "into a save folder, the source's folders kept" : "a file on its own");
    const std::string named = d / (saved ? std::string(150, 'S') + "/" + std::string(150, 'T') : "own");
    const std::string source = d / "src";
    ASSERT_TRUE(MakeFoldersForWrite(source + "/" + sub));
    TSafeWriteTarget target;
    if (saved) {
      target.Folder = InRun(named, std::make_shared<TRunFolders>());
      ASSERT_TRUE(MakeFoldersForWrite(named + "/" + sub, TFolderCopy{named, source, sub}, nullptr, &target.Folder));
    }
    const std::string path =
        named + "/" + sub + (saved ? "" : "/" + std::string(200, 'x') + "/" + std::string(200, 'y')) + "/f.txt";
    ASSERT_GE(path.size(), size_t{PATH_MAX});
    TSafeFileGroup group;
    TSafeFileWriter w;
    EXPECT_TRUE(w.Open(path, target) && w.Write("mine") && w.Commit()) << std::strerror(errno);
    EXPECT_TRUE(group.Commit());
    const auto outcomes = group.TakeOutcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Report.Refusal, TSafeWriteRefusal::None);
    // As the look before a source is deleted does.
    TSafeWriteReport report;
    EXPECT_TRUE(HoldsWrittenFileAt(path, outcomes[0].Target, outcomes[0].Written, outcomes[0].Folder, target.Folder,
                                   report));
    EXPECT_EQ(report.Refusal, TSafeWriteRefusal::None);
  }
}

// The folder a write went into, moved away (or moved away and replaced by
// another one) after the writer entered it and before its rename: the file
// lands in the folder moved, not at its name, and the write does not
// count, in words of the folder; the look after the rename goes by the
// target's whole path. A new file and one replacing a file, committed on
// its own and in a group.
namespace {
std::string gMoveFolder, gMovedFolderTo;
bool gPutAnotherFolder = false;
void MoveTheFolder(const std::string&) {
  if (gMoveFolder.empty() || ::rename(gMoveFolder.c_str(), gMovedFolderTo.c_str()) != 0) return;
  if (gPutAnotherFolder) (void)!::mkdir(gMoveFolder.c_str(), 0700);
  gMoveFolder.clear();
}
}  // namespace

TEST_F(SafeFileTest, AFileWhoseFolderMovedAwayBeforeItsRenameDoesNotCount) {
  for (const bool grouped : {false, true}) {
    for (const bool replaces : {false, true}) {
      for (const bool another : {false, true}) {
        SCOPED_TRACE(std::string(grouped ? "in a group" : "on its own") + (replaces ? ", replacing a file" : ", new") +
                     (another ? ", another folder put there" : ", moved away"));
        TempDir d;
        const std::string folder = d.Folder("out/private");
        if (replaces) d.File("out/private/f.txt", "old");
        gMoveFolder = folder;
        gMovedFolderTo = d / "moved";
        gPutAnotherFolder = another;
        SafeFileBeforeRenameForTests(&MoveTheFolder);
        TSafeFileWriter w;
        bool done = false;
        TSafeWriteReport report;
        {
          std::optional<TSafeFileGroup> group;
          if (grouped) group.emplace();
          done = w.Open(folder + "/f.txt") && w.Write("new") && w.Commit();
          if (grouped) {
            EXPECT_TRUE(done);
            done = group->Commit();
            const auto outcomes = group->TakeOutcomes();
            ASSERT_EQ(outcomes.size(), 1u);
            report = outcomes[0].Report;
          }
        }
        SafeFileBeforeRenameForTests(nullptr);
        if (!grouped) report = w.Report();
        EXPECT_FALSE(done);
        EXPECT_EQ(report.Refusal, TSafeWriteRefusal::FolderNotAtName);
        EXPECT_EQ(report.Path, folder);
        EXPECT_EQ(ReadBytes(d / "moved/f.txt"), "new");
        EXPECT_FALSE(fs::exists(folder + "/f.txt"));
      }
    }
  }
}

// A prepared folder is compared by its whole identity: a folder with the
// same inode number on another file system is another folder.
TEST_F(SafeFileTest, APreparedFolderIsKnownByDeviceAndInodeTogether) {
  TempDir d;
  const std::string out = d.Folder("out");
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  const int fd = ::open(out.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const bool sameDevice : {true, false}) {
    SCOPED_TRACE(sameDevice ? "the same device" : "another device, the same inode number");
    const TFileIdentity identity{static_cast<uint64_t>(st.st_dev) + (sameDevice ? 0 : 1),
                                 static_cast<uint64_t>(st.st_ino), true};
    TSafeWriteTarget target;
    target.Folder.Prepared = std::make_shared<const THeldFolder>(out, fd, identity, false);
    TSafeFileWriter w;
    EXPECT_EQ(w.Open(out + "/f.txt", target) && w.Write("x") && w.Commit(), sameDevice);
    EXPECT_EQ(w.Report().Refusal, sameDevice ? TSafeWriteRefusal::None : TSafeWriteRefusal::AnotherFolderAtName);
  }
  ::close(fd);
}

// A run over more folders than it holds descriptors of (a quarter of the
// process's limit: its groups keep their files open within half of it)
// writes into all of them, and a folder it holds by its identity alone
// still refuses another folder put at its name.
TEST_F(SafeFileTest, ARunOverMoreFoldersThanItHoldsDescriptorsOfWritesThemAllAndStillRefusesASwap) {
  TempDir d;
  const std::string out = d.Folder("out");
  TDescriptorLimitKept limit;
  ASSERT_TRUE(limit.LowerTo(256));
  const auto run = std::make_shared<TRunFolders>();
  int written = 0;
  for (int i = 0; i < 200; ++i) {
    TSafeWriteReport report;
    written += WriteInRun(out, run, out + "/f" + std::to_string(i), "n.txt", report) ? 1 : 0;
  }
  EXPECT_EQ(written, 200);
  for (const int i : {0, 199}) {
    SCOPED_TRACE(i);
    const std::string folder = out + "/f" + std::to_string(i);
    ASSERT_EQ(::rename(folder.c_str(), (folder + ".moved").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    TSafeWriteReport report;
    EXPECT_FALSE(WriteInRun(out, run, folder, "n.txt", report));
    EXPECT_EQ(report.Refusal, TSafeWriteRefusal::AnotherFolderAtName);
    EXPECT_EQ(Entries(folder), std::set<std::string>{});
  }
}

// Beyond the descriptors it may keep, a run lets go the descriptor of the
// folder it used longest ago, not of those it uses now; a look that uses a
// descriptor let go meanwhile keeps it open until it is done.
TEST_F(SafeFileTest, ARunKeepsTheDescriptorsOfTheFoldersItUsedLastAndALookKeepsOneLetGo) {
  TempDir d;
  const std::string out = d.Folder("out");
  TDescriptorLimitKept limit;
  ASSERT_TRUE(limit.LowerTo(128));  // 16 folders' descriptors
  const auto run = std::make_shared<TRunFolders>();
  const auto folder = [&](int i) { return out + "/f" + std::to_string(i); };
  const auto write = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      TSafeWriteReport report;
      EXPECT_TRUE(WriteInRun(out, run, folder(i), "n.txt", report)) << i;
    }
  };
  TSafeWriteReport report;
  TSafeWriteFolder way;
  ASSERT_TRUE(WriteInRun(out, run, folder(0), "n.txt", report, &way));
  const std::shared_ptr<const THeldFolder> early = way.Prepared;
  ASSERT_TRUE(early && early->HoldsDescriptor());
  const THeldFolder::TUse inUse = early->Use();
  // Its target handed on: the run's share may let it go.
  way.Pins.reset();
  write(1, 10);
  // Used again now: its descriptor outlasts those of the folders made
  // after it.
  ASSERT_TRUE(run->Find(folder(1)));
  write(10, 20);
  limit.PutBack();
  EXPECT_FALSE(early->HoldsDescriptor());
  EXPECT_TRUE(run->Find(folder(1))->HoldsDescriptor());
  EXPECT_FALSE(run->Find(folder(2))->HoldsDescriptor());
  EXPECT_TRUE(run->Find(folder(19))->HoldsDescriptor());
  struct stat st {};
  ASSERT_EQ(::fstat(inUse.Fd(), &st), 0);
  EXPECT_TRUE(TFileIdentity::Of(st).Is(early->Identity));
  // Each folder was written, those let go too.
  for (const int i : {0, 1, 2, 19}) EXPECT_EQ(ReadBytes(folder(i) + "/n.txt"), "mine") << i;
}

namespace {

// Makes folders in `in` until one gets the inode number `inode` (ext4 gives
// a freed number again at once) and puts it at `at`: the path of the folder
// there, or "" where none got it (a file system that never gives a number
// again, as tmpfs).
std::string FolderWithInodeAt(const std::string& in, uint64_t inode, const std::string& at) {
  const std::string probe = in + "/probe";
  for (int i = 0; i < 1000; ++i) {
    struct stat st {};
    if (::mkdir(probe.c_str(), 0777) != 0 || ::stat(probe.c_str(), &st) != 0) return "";
    if (st.st_ino == inode) return ::rename(probe.c_str(), at.c_str()) == 0 ? at : "";
    // Kept until the number comes: removed, it would be given again.
    if (::rename(probe.c_str(), (probe + std::to_string(i)).c_str()) != 0) return "";
  }
  return "";
}

}  // namespace

// A folder the run let go of is known again only as that very folder:
// another that got its inode number since (ext4 gives a freed number again
// at once) is refused like any other folder put at its name, and is given
// none of the later files; nor is the run's hold handed the descriptor of
// a folder it does not hold.
TEST_F(SafeFileTest, AFolderLetGoIsNeverTakenBackByAnInodeNumberGivenAgain) {
  TempDir d;
  const std::string out = d.Folder("out"), spare = d.Folder("spare");
  TDescriptorLimitKept limit;
  ASSERT_TRUE(limit.LowerTo(64));  // 16 folders' descriptors
  const auto run = std::make_shared<TRunFolders>();
  const std::string alpha = out + "/alpha";
  TSafeWriteReport report;
  TSafeWriteFolder way;
  ASSERT_TRUE(WriteInRun(out, run, alpha, "a.txt", report, &way));
  // Its file is handed on: nothing keeps its folder open for it.
  way.Pins.reset();
  const std::shared_ptr<const THeldFolder> held = way.Prepared;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(WriteInRun(out, run, out + "/f" + std::to_string(i), "n.txt", report));
  limit.PutBack();
  ASSERT_FALSE(held->HoldsDescriptor());

  // Another folder at its name: handed to the hold, it is not the one held.
  ASSERT_EQ(::rename(alpha.c_str(), (spare + "/alpha").c_str()), 0);
  ASSERT_EQ(::mkdir(alpha.c_str(), 0777), 0);
  {
    const TFd other(::open(alpha.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    ASSERT_EQ(::fstat(other.Get(), &st), 0);
    const auto now = run->Hold(alpha, other.Get(), TFileIdentity::Of(st), true);
    EXPECT_EQ(now, held);
    EXPECT_FALSE(held->HoldsDescriptor());
  }
  ASSERT_EQ(::rmdir(alpha.c_str()), 0);

  // The folder made goes; another gets its number and is put at its name.
  fs::remove_all(spare + "/alpha");
  if (FolderWithInodeAt(spare, held->Identity.Inode, alpha).empty())
    GTEST_SKIP() << "the file system gave the inode number to no folder made";
  ASSERT_EQ(::chmod(alpha.c_str(), 0777), 0);
  EXPECT_FALSE(WriteInRun(out, run, alpha, "b.txt", report));
  EXPECT_EQ(report.Refusal, TSafeWriteRefusal::AnotherFolderAtName);
  EXPECT_EQ(report.Path, alpha);
  EXPECT_EQ(Entries(alpha), std::set<std::string>{});
  const TLinkRuleLook look = LookAtWriteTarget(alpha + "/a.txt", way);
  EXPECT_FALSE(look.Found());
}

// A target in flight keeps the folders on its way open until its look
// after the write is done: a run that meets more folders meanwhile than it
// keeps descriptors of still finds its file there, also on a file system
// that gives a folder no proof. Once nothing keeps it open, a folder met
// again there cannot be told from one that got its inode number since: its
// files fail with words that say so, and nothing goes into it.
TEST_F(SafeFileTest, AFolderWithAFileInFlightIsKeptOpenAndOneMetAgainWithoutProofIsNotTold) {
  TempDir d;
  const std::string out = d.Folder("out");
  FileProofsForTests(TFileProofsForTests::None);
  TDescriptorLimitKept limit;
  ASSERT_TRUE(limit.LowerTo(128));  // 16 folders' descriptors
  const auto run = std::make_shared<TRunFolders>();
  const std::string alpha = out + "/alpha";
  const auto others = [&](const std::string& prefix) {
    for (int i = 0; i < 40; ++i) {
      TSafeWriteFolder way = InRun(out, run);
      TSafeWriteReport report;
      ASSERT_TRUE(MakeFoldersForWrite(out + "/" + prefix + std::to_string(i), TFolderCopy{}, &report, &way));
    }
  };
  {
    TSafeWriteReport report;
    TSafeWriteTarget target;
    target.Folder = InRun(out, run);
    ASSERT_TRUE(MakeFoldersForWrite(alpha, TFolderCopy{}, &report, &target.Folder));
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(alpha + "/a.txt", target) && w.Write("mine"));
    others("f");
    // Pinned by its target in flight: the run keeps it among its own.
    EXPECT_TRUE(run->Find(alpha)->HoldsDescriptor());
    EXPECT_TRUE(w.Commit()) << std::strerror(errno);
    EXPECT_EQ(w.Report().Refusal, TSafeWriteRefusal::None);
    EXPECT_TRUE(LookAtWriteTarget(alpha + "/a.txt", target.Folder).Found());
  }
  EXPECT_EQ(ReadBytes(alpha + "/a.txt"), "mine");
  others("g");
  TSafeWriteReport report;
  EXPECT_FALSE(WriteInRun(out, run, alpha, "b.txt", report));
  EXPECT_EQ(report.Refusal, TSafeWriteRefusal::FolderCannotBeTold);
  EXPECT_EQ(report.Path, alpha);
  EXPECT_EQ(Entries(alpha), std::set<std::string>{"a.txt"});
}

// On a file system whose inode numbers do not last (FUSE: a folder the
// kernel forgot is met again under another number, and its identifier is
// no more than that number), a folder the run made and met again once it
// let go of its descriptor cannot be told by its number either way. Where
// it and the folder holding it are the user's and give no one else write,
// only the user can have put it there: every file goes in, also into one
// that shows another number (made again at its name). Where another user
// could write there, its files fail in the words of a folder that cannot
// be told, and nothing goes into it.
TEST_F(SafeFileTest, OnAFileSystemWhoseNumbersDoNotLastAFolderMetAgainIsTheUsersWhereNoOneElseWrites) {
  const struct {
    const char* what;
    mode_t out, alpha;
    bool madeAgain;  // another folder made at its name, with another number
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"owner-only folders", 0700, 0700, false, TSafeWriteRefusal::None},
      {"folders others may read", 0755, 0755, false, TSafeWriteRefusal::None},
      {"made again at its name, owner-only", 0700, 0700, true, TSafeWriteRefusal::None},
      {"in a folder others may write", 0777, 0755, false, TSafeWriteRefusal::FolderCannotBeTold},
      {"in a folder its group may write", 0775, 0755, false, TSafeWriteRefusal::FolderCannotBeTold},
      {"a folder others may write", 0755, 0777, false, TSafeWriteRefusal::FolderCannotBeTold},
      {"made again at its name, others may write it", 0755, 0777, true, TSafeWriteRefusal::FolderCannotBeTold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string out = d.Folder("out"), alpha = out + "/alpha";
    ASSERT_EQ(::chmod(out.c_str(), c.out), 0);
    TAsOnFuse fuse(false, 128);  // 16 folders' descriptors
    ASSERT_TRUE(fuse.Lowered());
    const auto run = std::make_shared<TRunFolders>();
    TSafeWriteReport report;
    ASSERT_TRUE(WriteInRun(out, run, alpha, "a.txt", report)) << std::strerror(errno);
    ASSERT_EQ(::chmod(alpha.c_str(), c.alpha), 0);
    for (int i = 0; i < 40; ++i) {
      TSafeWriteFolder way = InRun(out, run);
      ASSERT_TRUE(MakeFoldersForWrite(out + "/f" + std::to_string(i), TFolderCopy{}, &report, &way));
    }
    EXPECT_FALSE(run->Find(alpha)->HoldsDescriptor());
    if (c.madeAgain) {
      ASSERT_EQ(::rename(alpha.c_str(), (out + "/gone").c_str()), 0);
      ASSERT_EQ(::mkdir(alpha.c_str(), c.alpha), 0);
      ASSERT_EQ(::chmod(alpha.c_str(), c.alpha), 0);
    }
    const bool done = WriteInRun(out, run, alpha, "b.txt", report);
    fuse.PutBack();
    EXPECT_EQ(done, c.refusal == TSafeWriteRefusal::None) << std::strerror(errno);
    EXPECT_EQ(report.Refusal, c.refusal);
    std::set<std::string> wanted;
    if (!c.madeAgain) wanted.insert("a.txt");
    if (done) wanted.insert("b.txt");
    EXPECT_EQ(Entries(alpha), wanted);
    if (done) {
      EXPECT_EQ(ReadBytes(alpha + "/b.txt"), "mine");
    }
  }
}

// On a file system whose inode numbers do not last, in folders others may
// write, a folder above one the run keeps open needs no descriptor of its
// own: the kernel forgets no folder above one open, so its number tells it
// while the one kept still lies below it. A folder put at its name instead
// is another; and once the one kept was moved from below it, nothing tells
// it, also where a folder made at its name got its number again: the
// refusal names the folder moved away, or where the folders kept were moved
// back, the one that cannot be told.
TEST_F(SafeFileTest, OnAFileSystemWhoseNumbersDoNotLastAFolderAboveOneKeptIsToldByItsNumber) {
  enum class TChange { None, AnotherAtName, KeptMovedAway, KeptMovedBack };
  const struct {
    const char* what;
    TChange change;
    TSafeWriteRefusal refusal;  // None: every write goes in
  } cases[] = {
      {"nothing changed", TChange::None, TSafeWriteRefusal::None},
      {"another folder at its name", TChange::AnotherAtName, TSafeWriteRefusal::AnotherFolderAtName},
      {"the folders kept moved from below it, it made again", TChange::KeptMovedAway,
       TSafeWriteRefusal::FolderNotAtName},
      {"the folders kept moved out, it made again with its number, they moved back into it",
       TChange::KeptMovedBack, TSafeWriteRefusal::FolderCannotBeTold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string out = d.Folder("out"), deep = out + "/a/b/c/d/e/f/g";
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    TAsOnFuse fuse(true, 24);  // 3 folders' descriptors
    ASSERT_TRUE(fuse.Lowered());
    const auto run = std::make_shared<TRunFolders>();
    TSafeWriteReport report;
    ASSERT_TRUE(WriteInRun(out, run, deep, "a.txt", report)) << std::strerror(errno);
    // Past the share, the way keeps no more open than it: the deepest
    // one, which tells those above it. The highest one let go is changed.
    std::string top;
    size_t kept = 0;
    for (std::string at = deep; at != out; at = at.substr(0, at.rfind('/'))) {
      if (run->Find(at)->HoldsDescriptor())
        ++kept;
      else
        top = at;
    }
    EXPECT_LE(kept, 3u);
    EXPECT_TRUE(run->Find(deep)->HoldsDescriptor());
    ASSERT_FALSE(top.empty());
    if (c.change == TChange::AnotherAtName) {
      ASSERT_EQ(::rename(top.c_str(), (out + "/gone").c_str()), 0);
      ASSERT_EQ(::mkdir(top.c_str(), 0777), 0);
    }
    const std::string below = deep.substr(0, deep.find('/', top.size() + 1));
    if (c.change == TChange::KeptMovedAway || c.change == TChange::KeptMovedBack) {
      // Its folders moved away, it is removed, its number free for the one
      // made at its name.
      const uint64_t inode = run->Find(top)->Identity.Inode;
      ASSERT_EQ(::rename(below.c_str(), (out + "/moved").c_str()), 0);
      ASSERT_EQ(::rmdir(top.c_str()), 0);
      if (c.change == TChange::KeptMovedAway) {
        ASSERT_EQ(::mkdir(top.c_str(), 0777), 0);
      } else {
        if (FolderWithInodeAt(out, inode, top).empty())
          GTEST_SKIP() << "the file system gave the inode number to no folder made";
        ASSERT_EQ(::chmod(top.c_str(), 0777), 0);
        ASSERT_EQ(::rename((out + "/moved").c_str(), below.c_str()), 0);
      }
    }
    const bool done = WriteInRun(out, run, top + "/h", "b.txt", report);
    fuse.PutBack();
    EXPECT_EQ(done, c.refusal == TSafeWriteRefusal::None) << std::strerror(errno);
    EXPECT_EQ(report.Refusal, c.refusal);
    // The line names the folder that moved, or the one that cannot be told.
    if (!done) {
      EXPECT_EQ(report.Path, c.change == TChange::KeptMovedAway ? below : top);
    }
    if (done) {
      EXPECT_EQ(ReadBytes(top + "/h/b.txt"), "mine");
    } else if (c.change == TChange::KeptMovedBack) {
      EXPECT_EQ(Entries(top), std::set<std::string>{below.substr(top.size() + 1)});
    } else {
      EXPECT_EQ(Entries(top), std::set<std::string>{});
    }
  }
}

// On a file system whose inode numbers do not last, in folders others may
// write, the folders a run made keep their descriptors while its share has
// room for them, and once it is full, only the one used longest ago goes
// for each folder held: a run that writes one file into each of many
// folders and then a second into each meets again as its own every folder
// whose descriptor the share still holds (the save folder, on every way,
// has one of them), and writes every file there; the files into those that
// had to go fail in the words of a folder that cannot be told.
TEST_F(SafeFileTest, OnAFileSystemWhoseNumbersDoNotLastAFullShareLetsGoOnlyOfTheFoldersUsedLongestAgo) {
  const struct {
    const char* what;
    rlim_t limit;
    int folders, untold;  // the first `untold` folders cannot be told at the second file
  } cases[] = {
      {"10 folders, a share of 16", 128, 10, 0},
      {"20 folders, a share of 8", 64, 20, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string out = d.Folder("out");
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    TAsOnFuse fuse(true, c.limit);
    ASSERT_TRUE(fuse.Lowered());
    const auto run = std::make_shared<TRunFolders>();
    const auto folder = [&](int AIndex) { return out + "/d" + std::to_string(AIndex); };
    for (const char* name : {"a.txt", "b.txt"})
      for (int i = 0; i < c.folders; ++i) {
        SCOPED_TRACE(folder(i) + "/" + name);
        const bool untold = name[0] == 'b' && i < c.untold;
        TSafeWriteReport report;
        EXPECT_EQ(WriteInRun(out, run, folder(i), name, report), !untold) << std::strerror(errno);
        EXPECT_EQ(report.Refusal, untold ? TSafeWriteRefusal::FolderCannotBeTold : TSafeWriteRefusal::None);
      }
    fuse.PutBack();
    for (int i = 0; i < c.folders; ++i)
      EXPECT_EQ(Entries(folder(i)), (i < c.untold ? std::set<std::string>{"a.txt"}
                                                  : std::set<std::string>{"a.txt", "b.txt"}))
          << i;
  }
}

// On a file system whose inode numbers do not last, in folders others may
// write, a share of two or three folders' descriptors keeps those that tell
// the folders on the way of a target: a folder just made, on its own
// target's way while another target is in flight, and one kept below a
// folder whose descriptor was let go, which it alone tells, while the run
// works on that folder's way or below it. A deep way, then files into the
// folders above its end: every file is written.
TEST_F(SafeFileTest, OnAFileSystemWhoseNumbersDoNotLastASmallShareKeepsTheFoldersThatTellThoseOnTheWay) {
  const struct {
    const char* what;
    rlim_t limit;
    // The writes, a group at a time: those of a group are in flight together.
    std::vector<std::vector<const char*>> groups;
  } cases[] = {
      {"one at a time, a share of 3", 24, {{"a/b/c/d/e/f/g"}, {"x"}, {"a/b"}}},
      {"two in flight, a share of 2", 16, {{"a/b/c/d/e/f/g", "a/h"}}},
      // The files of a tree as a walk lists them: those of a folder between
      // come after those of the folders below it and above it.
      {"a deep way, a file above it, one between, a share of 2", 16, {{"a/b/c/d"}, {"a"}, {"a/b"}, {"a/b/c"}}},
      {"a way from the top, a file into each folder, a share of 2", 16, {{"a"}, {"a/b"}, {"a/b/c"}, {"a/b/c/d"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string out = d.Folder("out");
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    TAsOnFuse fuse(true, c.limit);
    ASSERT_TRUE(fuse.Lowered());
    const auto run = std::make_shared<TRunFolders>();
    std::vector<std::string> written;
    for (const auto& group : c.groups) {
      std::vector<TSafeWriteTarget> targets(group.size());
      std::vector<TSafeFileWriter> writers(group.size());
      for (size_t i = 0; i < group.size(); ++i) {
        written.push_back(out + "/" + group[i] + "/f" + std::to_string(written.size()) + ".txt");
        SCOPED_TRACE(written.back());
        TSafeWriteReport report;
        targets[i].Folder = InRun(out, run);
        EXPECT_TRUE(MakeFoldersForWrite(out + "/" + group[i], TFolderCopy{}, &report, &targets[i].Folder) &&
                    writers[i].Open(written.back(), targets[i]) && writers[i].Write("mine"))
            << std::strerror(errno);
        EXPECT_EQ(report.Refusal, TSafeWriteRefusal::None);
      }
      for (auto& w : writers) {
        EXPECT_TRUE(w.Commit()) << std::strerror(errno);
        EXPECT_EQ(w.Report().Refusal, TSafeWriteRefusal::None);
      }
    }
    fuse.PutBack();
    for (const std::string& path : written) EXPECT_EQ(ReadBytes(path), "mine") << path;
  }
}

// On a file system whose inode numbers do not last, a file no descriptor
// holds may be met again under another number: the writer holds the file
// it wrote until the look after its rename is done, and until its
// temporary file is removed, so that its own file is never taken for
// another's. A new file (unnamed, or under a temporary name where /proc is
// hidden) and one replacing a file, on its own, in a group and in a run's
// folders: each is written, and no temporary file is left; nor is one
// where the write is dropped.
TEST_F(SafeFileTest, OnAFileSystemWhoseNumbersDoNotLastTheWriterNeverTakesItsOwnFileForAnothers) {
  const struct {
    const char* what;
    bool replaces, withoutProc, grouped, inRun, aborted;
  } cases[] = {
      {"a new file", false, false, false, false, false},
      {"a new file under a temporary name, /proc hidden", false, true, false, false, false},
      {"a file replacing one", true, false, false, false, false},
      {"a file replacing one, in a group", true, false, true, false, false},
      {"a new file under a temporary name, in a group, /proc hidden", false, true, true, false, false},
      {"a file replacing one, in a run's folders", true, false, false, true, false},
      {"a new file, in a run's folders, /proc hidden", false, true, false, true, false},
      {"a file replacing one, dropped", true, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string out = d.Folder("out"), sub = out + "/sub", path = sub + "/f.txt";
    d.Folder("out/sub");
    if (c.replaces) { ASSERT_TRUE(SafeWriteFile(path, "old")); }
    const auto run = std::make_shared<TRunFolders>();
    TSafeWriteTarget target;
    if (c.inRun) {
      target.Folder = InRun(out, run);
      ASSERT_TRUE(MakeFoldersForWrite(sub, TFolderCopy{}, nullptr, &target.Folder));
    }
    SafeFileWithoutProcForTests(c.withoutProc);
    // Files are renumbered where numbers do not last.
    NumbersDoNotLastForTests(true);
    SafeFileRenumberUnheldForTests(true);
    std::optional<TSafeFileGroup> group;
    if (c.grouped) group.emplace();
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(path, target) && w.Write("new")) << std::strerror(errno);
    bool done = false;
    TSafeWriteReport report;
    if (c.aborted) {
      w.Abort();
    } else {
      done = w.Commit();
      report = w.Report();
      if (c.grouped) {
        EXPECT_TRUE(done);
        done = group->Commit();
        const auto outcomes = group->TakeOutcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        report = outcomes[0].Report;
      }
    }
    group.reset();
    SafeFileRenumberUnheldForTests(false);
    NumbersDoNotLastForTests(false);
    SafeFileWithoutProcForTests(false);
    EXPECT_EQ(done, !c.aborted) << std::strerror(errno);
    EXPECT_EQ(report.Refusal, TSafeWriteRefusal::None);
    EXPECT_EQ(report.LeftBehind, "");
    EXPECT_EQ(Entries(sub), std::set<std::string>{"f.txt"});
    EXPECT_EQ(ReadBytes(path), c.aborted ? "old" : "new");
  }
}

// A folder of an overlay's lower layer (the writable layer of a container)
// is copied up by the first file written into it, which gives it the birth
// time of its copy: the run knows it again all the same, once it let go of
// its descriptor, and writes every file; by the identifier the system
// gives it, and, where there is none, by its birth time as its last
// descriptor left it.
TEST_F(SafeFileTest, AFolderOfAnOverlaysLowerLayerIsKnownAgainAfterItsCopyUp) {
  for (const auto kinds : {TFileProofsForTests::All, TFileProofsForTests::BirthTimeOnly}) {
    SCOPED_TRACE(kinds == TFileProofsForTests::All ? "every proof" : "the birth time only");
    FileProofsForTests(kinds);
    TempDir d;
    const std::string lower = d.Folder("lower"), upper = d.Folder("upper"), work = d.Folder("work"),
                      merged = d.Folder("merged");
    for (int i = 0; i < 40; ++i) d.Folder("lower/S/d" + std::to_string(i));
    const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
      GTEST_SKIP() << "no overlay can be mounted here: " << std::strerror(errno);
    {
      TDescriptorLimitKept limit;
      ASSERT_TRUE(limit.LowerTo(128));  // 16 folders' descriptors
      const auto run = std::make_shared<TRunFolders>();
      const std::string named = merged + "/S";
      for (const char* name : {"a.txt", "b.txt"}) {
        for (int i = 0; i < 40; ++i) {
          TSafeWriteReport report;
          EXPECT_TRUE(WriteInRun(named, run, named + "/d" + std::to_string(i), name, report))
              << name << " " << i << ": " << static_cast<int>(report.Refusal) << " " << std::strerror(errno);
        }
      }
    }
    EXPECT_EQ(::umount2(merged.c_str(), MNT_DETACH), 0);
    for (const int i : {0, 39}) EXPECT_EQ(ReadBytes(upper + "/S/d" + std::to_string(i) + "/b.txt"), "mine") << i;
  }
}

// The look at what a write would replace is the look in the very folder
// it goes into, by the descriptor the run holds: another folder put at
// that folder's name since is not looked into (the write itself refuses
// it), while the look at where the user finds the file goes the whole way
// again and meets it.
TEST_F(SafeFileTest, TheLookAtWhatAWriteWouldReplaceIsInTheFolderItGoesInto) {
  TempDir d;
  const std::string out = d.Folder("out");
  const auto run = std::make_shared<TRunFolders>();
  TSafeWriteReport report;
  TSafeWriteFolder way;
  ASSERT_TRUE(WriteInRun(out, run, out + "/sub", "n.txt", report, &way));
  ASSERT_EQ(::rename((out + "/sub").c_str(), (out + "/moved").c_str()), 0);
  d.File("out/sub/n.txt", "theirs");
  d.File("out/sub/other.txt", "theirs");

  const TLinkRuleLook there = LookWhereWriteGoes(out + "/sub/n.txt", way);
  ASSERT_TRUE(there.Found());
  struct stat written {};
  ASSERT_EQ(::stat((out + "/moved/n.txt").c_str(), &written), 0);
  EXPECT_EQ(there.St.st_ino, written.st_ino);
  EXPECT_EQ(LookWhereWriteGoes(out + "/sub/other.txt", way).Error, ENOENT);

  TSafeWriteReport refused;
  const TLinkRuleLook byPath = LookAtWriteTarget(out + "/sub/n.txt", way, &refused);
  EXPECT_FALSE(byPath.Found());
  EXPECT_EQ(refused.Refusal, TSafeWriteRefusal::AnotherFolderAtName);
  EXPECT_FALSE(WriteInRun(out, run, out + "/sub", "n.txt", report));
  EXPECT_EQ(ReadBytes(out + "/sub/n.txt"), "theirs");
}

// A copy (a write from a source) lets no one read it whom its source kept
// out. A new copy that gets another group than the source's (the user's
// own in any folder, or a set-group-ID folder's) or an ACL naming users or
// groups (a default ACL) gives its
// group class no more than the source gives others; one whose folder gives
// it the source's group and names no one is made as before. At the
// target's name, a file of neither the user nor the source's owner is not
// replaced in any folder; one of the source's owner, and the user's own
// alike, keeps its bits only as far as the source allows (its group class
// as above; where the source's ACL names a user or a group, its group
// class and others no more than the least the source gives anyone but its
// owner). Root runs it, umask 0.
TEST_F(SafeFileTest, ACopyLetsNoOneReadItWhomItsSourceKeptOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders and files of other users";
  if (!SetAttribute(dir.File("probe", ""), kAclAccess, AclValue({{1, 6}, {4, 4}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  constexpr uid_t kThird = 65533;
  const std::string namesOther = AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 7}, {32, 5}});
  const std::string namesNoOne = AclValue({{1, 7}, {4, 5}, {32, 5}});
  struct TFile {
    uid_t uid;
    gid_t gid;
    unsigned mode;
    std::string acl = "";
  };
  const struct {
    const char* what;
    unsigned folderMode;
    uid_t folderOwner;
    std::string defaultAcl;
    std::optional<TFile> there;  // at the target's name
    TCopySource source;
    bool written;
    TFile after;  // what is at the name afterwards; acl: the mask's permissions, "" none
  } cases[] = {
      {"set-group-ID of another group, 640 source", 02777, kOther, "", {}, {0640, 0, 0}, true, {0, kOther, 0600}},
      {"set-group-ID of another group, 664 source", 02777, kOther, "", {}, {0664, 0, 0}, true, {0, kOther, 0644}},
      {"set-group-ID of the source's group", 02777, 0, "", {}, {0640, 0, 0}, true, {0, 0, 0640}},
      {"set-group-ID, a source of that group", 02777, kOther, "", {}, {0640, 0, kOther}, true, {0, kOther, 0640}},
      {"a plain folder, a source of another group", 0777, 0, "", {}, {0640, kOther, kOther}, true, {0, 0, 0600}},
      {"a plain folder, a 664 source of another group", 0777, 0, "", {}, {0664, 0, kOther}, true, {0, 0, 0644}},
      {"a plain folder, a source of the user's group", 0777, kOther, "", {}, {0640, kOther, 0}, true, {0, 0, 0640}},
      {"default ACL naming another user", 0777, 0, namesOther, {}, {0640, 0, 0}, true, {0, 0, 0600, "0"}},
      {"default ACL naming another user, 664 source", 0777, 0, namesOther, {}, {0664, 0, 0}, true, {0, 0, 0644, "4"}},
      {"default ACL naming no one", 0777, 0, namesNoOne, {}, {0640, 0, 0}, true, {0, 0, 0640}},
      {"another user's file", 0777, 0, "", TFile{kOther, kOther, 0666}, {0600, 0, 0}, false, {kOther, kOther, 0666}},
      {"another user's file in their own folder", 0777, kOther, "", TFile{kOther, kOther, 0666}, {0600, 0, 0}, false,
       {kOther, kOther, 0666}},
      {"the folder owner's file, sticky", 01777, kOther, "", TFile{kOther, kOther, 0666}, {0600, 0, 0}, false,
       {kOther, kOther, 0666}},
      {"a file of the third user, the source another's", 0777, 0, "", TFile{kThird, kThird, 0644},
       {0600, kOther, kOther}, false, {kThird, kThird, 0644}},
      {"the user's own file", 0777, kOther, "", TFile{0, 0, 0644}, {0600, kOther, kOther}, true, {0, 0, 0600}},
      {"the user's own file, the source's ACL shutting a user out", 0777, 0, "", TFile{0, 0, 0644},
       {0644, 0, 0, AclValue({{1, 6}, {2, 0, kThird}, {4, 4}, {16, 4}, {32, 4}})}, true, {0, 0, 0600}},
      {"the user's own file, the source's ACL shutting a group out", 0777, 0, "", TFile{0, 0, 0644},
       {0644, 0, 0, AclValue({{1, 6}, {4, 4}, {8, 0, kThird}, {16, 4}, {32, 4}})}, true, {0, 0, 0600}},
      {"the user's own file, the source's ACL letting a user and a group read", 0777, 0, "", TFile{0, 0, 0664},
       {0644, 0, 0, AclValue({{1, 6}, {2, 4, kThird}, {4, 4}, {8, 4, kThird}, {16, 4}, {32, 4}})}, true,
       {0, 0, 0644}},
      {"the source owner's file", 0777, 0, "", TFile{kOther, kOther, 0644}, {0600, kOther, kOther}, true,
       {kOther, kOther, 0600}},
      {"the source owner's file of another group", 0777, 0, "", TFile{kOther, kThird, 0664}, {0640, kOther, kOther},
       true, {kOther, kThird, 0600}},
      {"the source owner's file, its ACL naming another user", 0777, 0, "",
       TFile{kOther, kOther, 0660, AclValue({{1, 6}, {2, 6, kThird}, {4, 4}, {16, 6}, {32, 0}})},
       {0640, kOther, kOther}, true, {kOther, kOther, 0600, "0"}},
  };
  const mode_t oldUmask = ::umask(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string folder = d.Folder("f");
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    if (!c.defaultAcl.empty()) { ASSERT_TRUE(SetAttribute(folder, kAclDefault, c.defaultAcl)); }
    const std::string path = folder + "/copy.txt";
    if (c.there) {
      ASSERT_TRUE(SafeWriteFile(path, "there"));
      ASSERT_EQ(::chown(path.c_str(), c.there->uid, c.there->gid), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.there->mode), 0);
      if (!c.there->acl.empty()) { ASSERT_TRUE(SetAttribute(path, kAclAccess, c.there->acl)); }
    }
    TSafeWriteTarget target;
    target.Source = c.source;
    TSafeFileWriter w;
    const bool written = w.Open(path, target) && w.Write("copy") && w.Commit();
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(w.Report().Refusal, c.written ? TSafeWriteRefusal::None : TSafeWriteRefusal::OthersFile);
    EXPECT_EQ(ReadBytes(path), c.written ? "copy" : "there");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.after.uid);
    EXPECT_EQ(st.st_gid, c.after.gid);
    EXPECT_EQ(st.st_mode & 07777, c.after.mode);
    const int mask = AclEntryPerm(path, 16);
    EXPECT_EQ(mask < 0 ? std::string() : std::to_string(mask), c.after.acl);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"copy.txt"}));
  }
  ::umask(oldUmask);
  // A joined text's source allows no more than each of its files, and no
  // one owner's or group's file is its source owner's where they differ.
  const TCopySource joined = TCopySource{0644, kOther, 0}.JoinedWith({0640, kOther, kOther});
  EXPECT_EQ(joined.Mode, 0640);
  EXPECT_EQ(joined.Owner, kOther);
  EXPECT_EQ(joined.Group, -1);
  EXPECT_EQ(TCopySource{}.JoinedWith({0600, 1, 2}).Mode, 0600);
  // Sources of one ACL give it to their joined text; where one names a
  // user that the other does not, no one's entry holds for both: the
  // joined text gives no one but its owner anything.
  const std::string shutsOut = AclValue({{1, 6}, {2, 0, kThird}, {4, 4}, {16, 4}, {32, 4}});
  EXPECT_EQ(TCopySource(0644, 0, 0, shutsOut).JoinedWith({0644, 0, 0, shutsOut}).Acl, shutsOut);
  const TCopySource mixed = TCopySource(0644, 0, 0, shutsOut).JoinedWith({0644, 0, 0});
  EXPECT_TRUE(mixed.NamesSomeone());
  EXPECT_EQ(mixed.LeastToOthers(), 0u);
  EXPECT_FALSE(TCopySource(0644, 0, 0).JoinedWith({0640, 0, 0}).NamesSomeone());
}

namespace {

// Whether the user AUser, in the group AGroup and no other, may open APath
// for reading, as the system decides: a child process becomes that user
// and tries. A folder is opened as a folder.
bool CanRead(const std::string& APath, uid_t AUser, gid_t AGroup) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {AGroup};
    if (::setgroups(1, groups) != 0 || ::setgid(AGroup) != 0 || ::setuid(AUser) != 0) _exit(2);
    _exit(::open(APath.c_str(), O_RDONLY | O_NONBLOCK) >= 0 ? 0 : 1);
  }
  int ws = 0;
  const bool ended = pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws);
  EXPECT_TRUE(ended && WEXITSTATUS(ws) != 2) << "could not become user " << AUser;
  return ended && WEXITSTATUS(ws) == 0;
}

}  // namespace

// A new copy carries its source's access ACL, as `cp -p` keeps it: a user
// or a group the source's ACL names reads the copy where it read the source
// and not where the source shut them out, for a copied file and for a
// folder made as a copy of a source's folder alike. Where the copy's
// folder gives it another group (set-group-ID) or a default ACL naming
// someone, its mask gets no more than the source gives others; where the
// file system takes no ACL, no one but its owner reads it. Each is checked
// by opening the copy as the named user, as a member of the named group,
// and as a stranger to both.
TEST_F(SafeFileTest, ANewCopyCarriesItsSourcesAcl) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  if (!SetAttribute(dir.File("probe", ""), kAclAccess, AclValue({{1, 6}, {4, 4}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  constexpr uid_t kNamedUser = 65533;
  constexpr gid_t kNamedGroup = 65532;
  constexpr uid_t kMember = 54321, kStranger = 54322;
  const struct {
    const char* what;
    unsigned mode;  // of the source file; a source folder adds x where it has r
    uint16_t user, group, mask, other;  // of its ACL, as r (4) or nothing
    bool namesGroup;                    // its named entry is the group's (else the user's)
    uint16_t named;
    const char* readers;  // who reads the source: named user, group member, stranger ('-' not)
  } sources[] = {
      {"a user shut out", 0644, 6, 4, 4, 4, false, 0, "-ms"},
      {"a user let in", 0640, 6, 0, 4, 0, false, 4, "u--"},
      {"a group shut out", 0644, 6, 4, 4, 4, true, 0, "u-s"},
      {"a group let in", 0640, 6, 0, 4, 0, true, 4, "-m-"},
  };
  const struct {
    const char* what;
    bool otherGroup;   // the save folder is set-group-ID of another group
    bool takesNoAcl;   // as a file system that takes none
  } folders[] = {{"a plain folder", false, false},
                 {"a set-group-ID folder of another group", true, false},
                 {"a file system that takes no ACL", false, true}};
  const mode_t oldUmask = ::umask(022);
  for (const auto& f : folders) {
    SCOPED_TRACE(f.what);
    for (const auto& c : sources) {
      SCOPED_TRACE(c.what);
      TempDir d;
      ASSERT_EQ(::chmod(d.Path().c_str(), 0755), 0);
      // A folder's entries add search where they let read.
      const auto acl = [&](uint16_t AX) {
        const auto p = [AX](uint16_t APerm) { return static_cast<uint16_t>(APerm | (APerm & 4 ? AX : 0)); };
        // Entries in the order the system keeps them: by tag.
        std::vector<TAclEntry> entries = {{1, p(c.user)}, {4, p(c.group)}, {16, p(c.mask)}, {32, p(c.other)}};
        if (c.namesGroup)
          entries.insert(entries.begin() + 2, {8, p(c.named), kNamedGroup});
        else
          entries.insert(entries.begin() + 1, {2, p(c.named), kNamedUser});
        return AclValue(entries);
      };
      const std::string source = d.File("in/a/source.txt", "secret");
      ASSERT_EQ(::chmod(source.c_str(), c.mode), 0);
      ASSERT_TRUE(SetAttribute(source, kAclAccess, acl(0)));
      const std::string inFolder = d / "in/a";
      ASSERT_EQ(::chmod(inFolder.c_str(), c.mode | (c.mode & 0444) >> 2), 0);
      ASSERT_TRUE(SetAttribute(inFolder, kAclAccess, acl(1)));
      const std::string save = d.Folder("save");
      ASSERT_EQ(::chown(save.c_str(), 0, f.otherGroup ? kOther : 0), 0);
      ASSERT_EQ(::chmod(save.c_str(), f.otherGroup ? 02755 : 0755), 0);
      TReadOnlyFile opened;
      ASSERT_EQ(opened.Open(source), TReadOnlyFile::TOpen::Ok);
      TSafeWriteTarget target;
      target.Source = opened.CopySource();
      SafeFileFailAttributeForTests(f.takesNoAcl ? kAclAccess : nullptr);
      ASSERT_TRUE(MakeFoldersForWrite(save + "/a", {save, d / "in", "a"}));
      TSafeFileWriter w;
      const bool written = w.Open(save + "/a/copy.txt", target) && w.Write("secret") && w.Commit();
      SafeFileFailAttributeForTests(nullptr);
      ASSERT_TRUE(written);
      const std::string copy = save + "/a/copy.txt";
      const std::string folderCopy = save + "/a";
      const auto readers = [&](const std::string& APath) {
        return std::string{CanRead(APath, kNamedUser, kNamedUser) ? 'u' : '-',
                           CanRead(APath, kMember, kNamedGroup) ? 'm' : '-',
                           CanRead(APath, kStranger, kStranger) ? 's' : '-'};
      };
      ASSERT_EQ(readers(source), c.readers);
      // A set-group-ID folder narrows the mask to what the source gives
      // others: those its ACL let in are let in no further than others.
      std::string expected = f.takesNoAcl ? "---" : c.readers;
      if (f.otherGroup && c.other == 0) expected = "---";
      EXPECT_EQ(readers(folderCopy), expected) << "the folder";
      // The file is looked at through a folder that lets everyone in.
      ::removexattr(folderCopy.c_str(), kAclAccess);
      ASSERT_EQ(::chmod(folderCopy.c_str(), 0777), 0);
      EXPECT_EQ(readers(copy), expected) << "the file";
    }
  }
  ::umask(oldUmask);
}

// With InPlaceEntry the writer's own look at the target decides whether it
// is another name of the source (then written as the source in place, a link
// followed) or a plain target (the source's identity then plays no part).
TEST_F(SafeFileTest, InPlaceEntryIsDecidedByTheWritersLook) {
  TempDir d;
  const std::string real = d.File("real.txt", "old");
  const std::string link = d / "link.txt";
  fs::create_symlink("real.txt", link);
  const std::string otherName = d / "other-name.txt";  // the link itself, under another name
  ASSERT_EQ(::link(link.c_str(), otherName.c_str()), 0);
  ASSERT_TRUE(fs::is_symlink(otherName));
  TSafeWriteTarget target;
  target.InPlaceEntry = FileIdentityOf(link, false);
  target.Expected = FileVersionOf(real, true);
  target.SearchedFolder = d.Path();
  {
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(otherName, target));
    ASSERT_TRUE(w.Write("new"));
    ASSERT_TRUE(w.Commit());
    EXPECT_TRUE(fs::is_symlink(otherName));
    EXPECT_EQ(ReadBytes(real), "new");
  }
  // Not another name of the source: a missing target and a link of its own
  // are written as plain targets (the link replaced), not refused as changed.
  const std::string stranger = d / "stranger.txt";
  fs::create_symlink("real.txt", stranger);
  for (const std::string& path : {std::string(d / "fresh.txt"), stranger}) {
    SCOPED_TRACE(path);
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(path, target));
    EXPECT_EQ(w.Report().Refusal, TSafeWriteRefusal::None);
    ASSERT_TRUE(w.Write("plain"));
    ASSERT_TRUE(w.Commit());
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(ReadBytes(path), "plain");
  }
  EXPECT_EQ(ReadBytes(real), "new");
}

namespace {

std::string gSwapVictim;  // what the swap makes the target lead to
// 0 a link to the victim, 1 another regular file, 2 bytes appended, 3 the
// target removed
int gSwapKind = 0;

void SwapTarget(const std::string& path) {
  if (gSwapKind == 3) {
    ::unlink(path.c_str());
    return;
  }
  if (gSwapKind == 2) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    (void)!::write(fd, "+more", 5);
    ::close(fd);
    return;
  }
  ::unlink(path.c_str());
  if (gSwapKind == 0) {
    (void)::symlink(gSwapVictim.c_str(), path.c_str());
  } else {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    (void)!::write(fd, "theirs", 6);
    ::close(fd);
  }
}

}  // namespace

// The file replaced is checked right before the rename to be the file
// decided on, as it was then: the source as it was loaded, another target as
// it was when the writer opened. One swapped for a link, replaced or written
// to since is left as the other program made it (a link is not written
// through), and one removed is not made again; the writer says so, and
// says nothing stands there where that is what it found.
TEST_F(SafeFileTest, FileChangedBeforeTheRenameIsLeftAsItIsNow) {
  const struct {
    const char* what;
    bool inPlace;  // the source in place, checked against its loaded version
    int kind;      // as gSwapKind
    TSafeWriteRefusal refusal;
    const char* after;  // the file's bytes afterwards ("" the victim's; null: nothing there)
  } cases[] = {
      {"source swapped for a link", true, 0, TSafeWriteRefusal::Changed, ""},
      {"source replaced by another file", true, 1, TSafeWriteRefusal::Changed, "theirs"},
      {"source appended to", true, 2, TSafeWriteRefusal::Modified, "mine+more"},
      {"source removed", true, 3, TSafeWriteRefusal::Changed, nullptr},
      {"target swapped for a link", false, 0, TSafeWriteRefusal::Changed, ""},
      {"target replaced by another file", false, 1, TSafeWriteRefusal::Changed, "theirs"},
      {"target appended to", false, 2, TSafeWriteRefusal::Modified, "mine+more"},
      {"target removed", false, 3, TSafeWriteRefusal::Changed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string src = d.File("src.txt", "mine");
    gSwapVictim = d.File("victim.txt", "precious");
    gSwapKind = c.kind;
    TSafeWriteTarget target;
    target.SourceInPlace = c.inPlace;
    if (c.inPlace) target.Expected = FileVersionOf(src, true);
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(src, target));
    ASSERT_TRUE(w.Write("converted"));
    SafeFileBeforeRenameForTests(&SwapTarget);
    EXPECT_FALSE(w.Commit());
    SafeFileBeforeRenameForTests(nullptr);
    EXPECT_EQ(w.Report().Refusal, c.refusal);
    EXPECT_EQ(w.Report().Path, src);
    EXPECT_EQ(w.Report().Missing, c.after ? "" : src);
    EXPECT_FALSE(w.Report().AtTemporary);
    EXPECT_EQ(ReadBytes(gSwapVictim), "precious");
    if (!c.after) {
      EXPECT_EQ(Entries(d.Path()), std::set<std::string>{"victim.txt"});
      continue;
    }
    EXPECT_EQ(ReadBytes(src), *c.after ? c.after : "precious");
    EXPECT_EQ(fs::is_symlink(src), c.kind == 0);
    EXPECT_EQ(Entries(d.Path()), (std::set<std::string>{"src.txt", "victim.txt"}));
  }
  // A source written to between its loading and the writer's opening is
  // refused at once.
  TempDir d;
  const std::string src = d.File("src.txt", "mine");
  TSafeWriteTarget target;
  target.SourceInPlace = true;
  target.Expected = FileVersionOf(src, true);
  gSwapKind = 2;
  SwapTarget(src);
  TSafeFileWriter w;
  EXPECT_FALSE(w.Open(src, target));
  EXPECT_EQ(w.Report().Refusal, TSafeWriteRefusal::Modified);
  EXPECT_EQ(ReadBytes(src), "mine+more");
}

namespace {

// What another program does at a write's names between its steps: moves
// the file at the temporary name (or, after the rename, at the target's)
// away to "moved" and puts a file of its own there, "theirs", or leaves
// nothing there. gTemporary: the temporary file's path it met.
std::string gOtherFolder;
uid_t gOtherOwner = 0;
std::string gTemporary;

void PutOwnFileAt(const std::string& path, bool moveAway, bool putOwn = true) {
  if (moveAway) { ASSERT_EQ(::rename(path.c_str(), (gOtherFolder + "/moved").c_str()), 0) << path; }
  if (!putOwn) return;
  std::ofstream(path, std::ios::binary) << "theirs";
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(::chown(path.c_str(), gOtherOwner, gOtherOwner), 0);
}

void ActOnTheTemporaryFile(bool putOwn) {
  for (const auto& e : fs::directory_iterator(gOtherFolder))
    if (e.path().filename().string().ends_with(".tmp")) {
      gTemporary = e.path().string();
      return PutOwnFileAt(gTemporary, true, putOwn);
    }
  // A file without a name yet: another program puts its own at the target.
  PutOwnFileAt(gOtherFolder + "/a.txt", false);
}
void SwapTheTemporaryFile(const std::string&) { ActOnTheTemporaryFile(true); }
void MoveTheTemporaryFileAway(const std::string&) { ActOnTheTemporaryFile(false); }

void SwapTheTarget(const std::string& path) { PutOwnFileAt(path, true); }
void MoveTheTargetAway(const std::string& path) { PutOwnFileAt(path, true, false); }

}  // namespace

// A write counts only where, after its rename (or a new file's link), the
// target's name holds the very file written. Another program that moves the
// temporary file away and puts its own at that name has its file neither
// renamed over the target nor removed; one that puts its own at the target
// right after the rename makes the write a failure all the same. Each says
// where that file was put: at the temporary name, or at the target's. One
// that only moves the temporary file (or the file written, after its
// rename) away leaves nothing there, and the writer says that, with its
// look's reason (ENOENT), never another file put there. For a file that
// replaces one and for a new file, with and without /proc (a new file is
// then written under a temporary name too).
TEST_F(SafeFileTest, AWriteCountsOnlyWhereItsNameHoldsTheFileWritten) {
  const struct {
    const char* what;
    bool exists;
    bool withoutProc;
    void (*beforeRename)(const std::string&);
    void (*afterRename)(const std::string&);
    const char* target;  // afterwards; "" nothing
    const char* moved;   // "moved" afterwards; "" nothing
  } cases[] = {
      {"a replacement's temporary file swapped", true, false, SwapTheTemporaryFile, nullptr, "old", "converted"},
      {"a new file's temporary file swapped, without /proc", false, true, SwapTheTemporaryFile, nullptr, "", "converted"},
      {"a replaced target swapped after the rename", true, false, nullptr, SwapTheTarget, "theirs", "converted"},
      {"a new file swapped after its link", false, false, nullptr, SwapTheTarget, "theirs", "converted"},
      {"a new file swapped after its rename, without /proc", false, true, nullptr, SwapTheTarget, "theirs",
       "converted"},
      {"a replacement's temporary file moved away", true, false, MoveTheTemporaryFileAway, nullptr, "old",
       "converted"},
      {"a new file's temporary file moved away, without /proc", false, true, MoveTheTemporaryFileAway, nullptr, "",
       "converted"},
      {"a replaced target moved away after the rename", true, false, nullptr, MoveTheTargetAway, "", "converted"},
      {"a new file moved away after its link", false, false, nullptr, MoveTheTargetAway, "", "converted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    gOtherFolder = d.Path();
    gOtherOwner = ::geteuid();
    gTemporary.clear();
    const std::string path = d / "a.txt";
    if (c.exists) {
      d.File("a.txt", "old");
      ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    SafeFileWithoutProcForTests(c.withoutProc);
    SafeFileBeforeRenameForTests(c.beforeRename);
    SafeFileAfterRenameForTests(c.afterRename);
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.Write("converted"));
    const bool written = w.Commit();
    SafeFileBeforeRenameForTests(nullptr);
    SafeFileAfterRenameForTests(nullptr);
    SafeFileWithoutProcForTests(false);
    EXPECT_FALSE(written);
    const bool nothing = c.beforeRename == MoveTheTemporaryFileAway || c.afterRename == MoveTheTargetAway;
    const std::string at = gTemporary.empty() ? path : gTemporary;
    EXPECT_EQ(errno, nothing ? ENOENT : EPERM);
    EXPECT_EQ(w.Report().Refusal, nothing ? TSafeWriteRefusal::None : TSafeWriteRefusal::Displaced);
    EXPECT_EQ(w.Report().Path, nothing ? "" : at);
    EXPECT_EQ(w.Report().Missing, nothing ? at : "");
    EXPECT_EQ(w.Report().AtTemporary, !gTemporary.empty());
    EXPECT_EQ(fs::exists(path) ? ReadBytes(path) : "", c.target);
    EXPECT_EQ(ReadBytes(d / "moved"), c.moved);
    // The other program's file at the temporary name stays where it put it.
    size_t theirs = 0;
    for (const auto& e : fs::directory_iterator(d.Path()))
      if (e.path().filename().string().ends_with(".tmp")) {
        EXPECT_EQ(ReadBytes(e.path().string()), "theirs");
        ++theirs;
      }
    EXPECT_EQ(theirs, c.beforeRename == SwapTheTemporaryFile ? 1u : 0u);
  }
  // In a group commit the outcome says so, and names no written file.
  TempDir d;
  gOtherFolder = d.Path();
  TSafeFileGroup::TOutcome outcome;
  {
    TSafeFileGroup group;
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(d / "a.txt") && w.Write("converted") && w.Commit());
    SafeFileAfterRenameForTests(SwapTheTarget);
    EXPECT_FALSE(group.Commit());
    SafeFileAfterRenameForTests(nullptr);
    auto outcomes = group.TakeOutcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    outcome = std::move(outcomes[0]);
  }
  EXPECT_FALSE(outcome.Ok);
  EXPECT_EQ(outcome.Report.Refusal, TSafeWriteRefusal::Displaced);
  EXPECT_FALSE(outcome.Written.Known);
  EXPECT_EQ(ReadBytes(d / "a.txt"), "theirs");
}

namespace {

// Where a look cannot be made: no descriptor left to open (the soft limit
// lowered to the lowest free number, or to `freedSoon`, a descriptor its
// caller closes right after, where that is lower), or the folder
// gUnsearchable no longer searchable by its owner.
std::string gUnsearchable;

void NoDescriptorsLeft(int freedSoon = -1) {
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowest >= 0) ::close(lowest);
  struct rlimit limit {};
  if (lowest < 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = static_cast<rlim_t>(freedSoon >= 0 && freedSoon < lowest ? freedSoon : lowest);
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}
void OutOfDescriptors(const std::string&) { NoDescriptorsLeft(); }
// Right after the first folder a walk makes: the descriptor the seam was
// given counts as none left.
void OutOfDescriptorsOnceMade(int fd) {
  SafeFileAfterMakeForTests(nullptr);
  NoDescriptorsLeft(fd);
}
void MakeUnsearchable(const std::string&) { (void)::chmod(gUnsearchable.c_str(), 0600); }

// How a write ended: written, or the error and the refusal it failed with.
struct TEnded {
  bool Ok = false;
  int Error = 0;
  TSafeWriteRefusal Refusal = TSafeWriteRefusal::None;
  std::string Said() const {
    return std::string(Ok ? "written" : std::strerror(Error)) +
           (Refusal == TSafeWriteRefusal::None ? "" : ", refused (" + std::to_string(static_cast<int>(Refusal)) + ")");
  }
};

// Writes "x" at APath, into the folder AFolder prepared first for a run
// whose save folder is ANamed (where given), out of descriptors from its
// open where `outAtOpen`: then as its second file, the first one "first.txt"
// written there as usual (so that the sanitizers' own checks of what the
// open meets are made while they still have descriptors). The limit of open
// descriptors is put back as soon as the write has ended.
TEnded WriteX(const std::string& APath, const std::string& ANamed = "", const std::string& AFolder = "",
              bool outAtOpen = false) {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  TEnded ended;
  TSafeWriteTarget target;
  if (!ANamed.empty()) {
    target.Folder = InRun(ANamed, std::make_shared<TRunFolders>());
    if (!MakeFoldersForWrite(AFolder, TFolderCopy{}, nullptr, &target.Folder)) return {false, errno};
  }
  if (outAtOpen) {
    TSafeFileWriter first;
    if (!first.Open(AFolder + "/first.txt", target) || !first.Write("x") || !first.Commit()) return {false, errno};
    NoDescriptorsLeft();
  }
  TSafeFileWriter w;
  ended.Ok = w.Open(APath, target) && w.Write("x") && w.Commit();
  ended.Error = ended.Ok ? 0 : errno;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ended.Refusal = w.Report().Refusal;
  return ended;
}

}  // namespace

// A look the writer cannot make (out of descriptors; a folder on the way
// made unsearchable) fails the write with that call's reason, never with a
// refusal made up from it (replaced, another file or folder at its name,
// moved away): each kind of look, as another user in a child process, so
// that the limit stays the child's and the folder's bits count. Nothing
// else touches the folders. The one exception: the look along the path
// after a link or rename, out of descriptors, fails nothing that its
// folder's descriptor finds at its name (error 0: written).
TEST_F(SafeFileTest, ALookThatCannotBeMadeFailsWithItsCallsReasonNeverARefusal) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const struct {
    const char* what;
    int error;
    std::function<TEnded(const std::string& AFolder)> work;
  } cases[] = {
      {"a new file, the look after its link", 0,
       [](const std::string& u) {
         SafeFileAfterRenameForTests(OutOfDescriptors);
         return WriteX(u + "/new.txt");
       }},
      {"a new file in a group, the look after its link", 0,
       [](const std::string& u) {
         TDescriptorLimitKept limit;
         TSafeFileGroup group;
         const TEnded deferred = WriteX(u + "/new.txt");
         if (!deferred.Ok) return deferred;
         SafeFileAfterRenameForTests(OutOfDescriptors);
         (void)group.Commit();
         limit.PutBack();
         const auto outcomes = group.TakeOutcomes();
         if (outcomes.size() != 1) return TEnded{};
         return TEnded{outcomes[0].Ok, outcomes[0].Error, outcomes[0].Report.Refusal};
       }},
      {"a file into a folder of the run's save folder, the look after its rename", 0,
       [](const std::string& u) {
         SafeFileAfterRenameForTests(OutOfDescriptors);
         return WriteX(u + "/out/sub/f.txt", u + "/out", u + "/out/sub");
       }},
      {"a second file into a folder of the run's save folder, the writer's look at the save folder", EMFILE,
       [](const std::string& u) { return WriteX(u + "/out/sub/f.txt", u + "/out", u + "/out/sub", true); }},
      {"a later file into a folder the run made, descriptors having run out right after it was made", EMFILE,
       [](const std::string& u) {
         TDescriptorLimitKept limit;
         auto run = std::make_shared<TRunFolders>();
         TSafeWriteFolder first = InRun(u + "/out", run), later = first;
         if (::mkdir((u + "/out").c_str(), 0755) != 0) return TEnded{false, errno};
         SafeFileAfterMakeForTests(OutOfDescriptorsOnceMade);
         const bool made = MakeFoldersForWrite(u + "/out/made", TFolderCopy{}, nullptr, &first);
         limit.PutBack();
         if (made) return TEnded{true};
         TSafeWriteReport report;
         const bool ok = MakeFoldersForWrite(u + "/out/made", TFolderCopy{}, &report, &later);
         return TEnded{ok, ok ? 0 : errno, report.Refusal};
       }},
      {"a new file through another user's link the rule follows, descriptors running out as it is followed", EMFILE,
       [](const std::string& u) {
         SafeFileLinkFollowedForTests(OutOfDescriptors);
         return WriteX(u + "/l/new.txt");
       }},
      {"a file replacing one, its folder made unsearchable before the rename", EACCES,
       [](const std::string& u) {
         gUnsearchable = u + "/s";
         if (!SafeWriteFile(u + "/s/old.txt", "old")) return TEnded{false, errno};
         SafeFileBeforeRenameForTests(MakeUnsearchable);
         return WriteX(u + "/s/old.txt");
       }},
      {"a new file written under a temporary name, its folder made unsearchable before the rename", EACCES,
       [](const std::string& u) {
         gUnsearchable = u + "/s";
         SafeFileWithoutProcForTests(true);
         SafeFileBeforeRenameForTests(MakeUnsearchable);
         return WriteX(u + "/s/new.txt");
       }},
      {"a new file, its folder made unsearchable after its link", EACCES,
       [](const std::string& u) {
         gUnsearchable = u + "/s";
         SafeFileAfterRenameForTests(MakeUnsearchable);
         return WriteX(u + "/s/new.txt");
       }},
      {"a file into a folder of the run's save folder made unsearchable after its rename", EACCES,
       [](const std::string& u) {
         gUnsearchable = u + "/out/sub";
         SafeFileAfterRenameForTests(MakeUnsearchable);
         return WriteX(u + "/out/sub/f.txt", u + "/out", u + "/out/sub");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string u = d.Folder("u");
    d.Folder("u/s");
    ASSERT_EQ(::chown(u.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown((u + "/s").c_str(), kOther, kOther), 0);
    // A third user's folder open to all, and that user's link to it.
    const std::string theirs = d.Folder("u/t");
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kThirdUser, kThirdUser), 0);
    ASSERT_EQ(::symlink("t", (u + "/l").c_str()), 0);
    ASSERT_EQ(::lchown((u + "/l").c_str(), kThirdUser, kThirdUser), 0);
    const auto ended = AsUser(kOther, [&] { return c.work(u).Said(); });
    if (!ended) GTEST_SKIP() << "cannot become user " << kOther;
    EXPECT_EQ(*ended, c.error == 0 ? "written" : std::strerror(c.error));
  }
}

namespace {

// Another program empties the folder gRemoveFolder and removes it (rmdir)
// when a seam is called for gRemoveAt, once; with gOutOfDescriptorsToo, the
// process then has no descriptor left (the test puts the limit back); with
// gFolderStays, it only empties it.
std::string gRemoveFolder, gRemoveAt;
bool gOutOfDescriptorsToo = false;
bool gFolderStays = false;
int gRemovals = 0;
void RemoveTheFolderAt(const std::string& APath) {
  if (APath != gRemoveAt || gRemoveFolder.empty()) return;
  for (const auto& e : fs::directory_iterator(gRemoveFolder)) fs::remove(e.path());
  if (!gFolderStays && ::rmdir(gRemoveFolder.c_str()) != 0) return;
  ++gRemovals;
  gRemoveFolder.clear();
  if (gOutOfDescriptorsToo) NoDescriptorsLeft();
}

}  // namespace

// A folder the run made, emptied and removed while a file goes into it (a
// look through the descriptor held shows no link to it left): before the
// writer makes its file there (unnamed; named, where /proc is hidden; one
// replacing a file, removed with it), between the open and the link of a
// new file or the rename of one under a temporary name, between the open
// and the rename over the file it replaces (the temporary file, and the
// file replaced, removed with it: only an empty folder can be removed), or
// while a later target's folder is made below it (plainly or as a copy).
// Each fails in the words of a folder gone from its name, naming it, never
// with the failing call's ENOENT or EPERM; nothing is left or written
// anywhere. On its own and in a group. A call that fails there for another
// reason (no descriptor left) keeps its reason, and so does one that fails
// with ENOENT while its folder stands (the file an append reads, by its
// name where /proc is hidden, removed from under it).
TEST_F(SafeFileTest, AFolderTheRunMadeRemovedWhileAFileGoesIntoItFailsAsAFolderGoneFromItsName) {
  enum TWhen { kBeforeTheMaking, kBeforeTheRename, kWhileALaterFolderIsMade };
  const struct {
    const char* what;
    TWhen when;
    bool replaces = false;
    bool withoutProc = false;
    bool copied = false;
    int error = 0;  // the reason kept, with no refusal (0: refused)
    bool folderStays = false;  // only emptied; the writer appends to the file it replaces
  } cases[] = {
      {"before the writer makes a new file", kBeforeTheMaking},
      {"before the writer makes a new file under a temporary name, /proc hidden", kBeforeTheMaking, false, true},
      {"before the writer makes a file replacing one", kBeforeTheMaking, true},
      {"between the open and the link of a new file", kBeforeTheRename},
      {"between the open and the rename of a new file under a temporary name, /proc hidden", kBeforeTheRename, false,
       true},
      {"between the open and the rename over the file it replaces", kBeforeTheRename, true},
      {"while a later target's folder is made below it", kWhileALaterFolderIsMade},
      {"while a later target's folder is made below it as a copy", kWhileALaterFolderIsMade, false, false, true},
      {"before the writer makes a new file, with no descriptor left", kBeforeTheMaking, false, false, false, EMFILE},
      {"before the writer makes a file appending to the one it replaces, which goes while the folder stands, /proc "
       "hidden",
       kBeforeTheMaking, true, true, false, ENOENT, true},
  };
  for (const auto& c : cases) {
    for (const bool grouped : {false, true}) {
      if (grouped && c.when != kBeforeTheRename) continue;
      SCOPED_TRACE(std::string(c.what) + (grouped ? ", in a group" : ""));
      TempDir d;
      d.Folder("src/sub/deeper");
      const std::string out = d.Folder("out"), folder = out + "/sub";
      const auto run = std::make_shared<TRunFolders>();
      TSafeWriteTarget target;
      target.Folder = InRun(out, run);
      ASSERT_TRUE(MakeFoldersForWrite(folder, TFolderCopy{out, d / "src", "sub"}, nullptr, &target.Folder));
      if (c.replaces) { ASSERT_TRUE(SafeWriteFile(folder + "/f.txt", "old")); }
      gRemoveFolder = folder;
      gOutOfDescriptorsToo = c.error == EMFILE;
      gFolderStays = c.folderStays;
      gRemovals = 0;
      SafeFileWithoutProcForTests(c.withoutProc);
      TDescriptorLimitKept limit;
      bool done = false;
      int error = 0;
      TSafeWriteReport report;
      if (c.when == kWhileALaterFolderIsMade) {
        gRemoveAt = folder + "/deeper";
        SafeFileBetweenLooksForTests(&RemoveTheFolderAt);
        TSafeWriteFolder later = InRun(out, run);
        done = MakeFoldersForWrite(folder + "/deeper",
                                   c.copied ? TFolderCopy{out, d / "src", "sub/deeper"} : TFolderCopy{}, &report,
                                   &later);
        error = errno;
        SafeFileBetweenLooksForTests(nullptr);
      } else {
        gRemoveAt = c.when == kBeforeTheMaking ? folder : folder + "/f.txt";
        SafeFileBeforeMakeForTests(c.when == kBeforeTheMaking ? &RemoveTheFolderAt : nullptr);
        SafeFileBeforeRenameForTests(c.when == kBeforeTheRename ? &RemoveTheFolderAt : nullptr);
        std::optional<TSafeFileGroup> group;
        if (grouped) group.emplace();
        TSafeFileWriter w;
        done = w.Open(folder + "/f.txt", target, c.folderStays) && w.Write("new") && w.Commit();
        error = errno;
        limit.PutBack();
        report = w.Report();
        if (grouped) {
          EXPECT_TRUE(done);
          done = group->Commit();
          const auto outcomes = group->TakeOutcomes();
          ASSERT_EQ(outcomes.size(), 1u);
          report = outcomes[0].Report;
          error = outcomes[0].Error;
        }
        SafeFileBeforeMakeForTests(nullptr);
        SafeFileBeforeRenameForTests(nullptr);
      }
      limit.PutBack();
      SafeFileWithoutProcForTests(false);
      EXPECT_EQ(gRemovals, 1);
      EXPECT_FALSE(done);
      if (c.error != 0) {
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(report.Refusal, TSafeWriteRefusal::None);
      } else {
        EXPECT_EQ(report.Refusal, TSafeWriteRefusal::FolderNotAtName) << std::strerror(error);
        EXPECT_EQ(report.Path, folder);
      }
      EXPECT_EQ(report.LeftBehind, "");
      EXPECT_EQ(fs::exists(fs::symlink_status(folder)), c.folderStays);
      EXPECT_EQ(Entries(out), c.folderStays ? std::set<std::string>{"sub"} : std::set<std::string>{});
      if (c.folderStays) {
        EXPECT_EQ(Entries(folder), std::set<std::string>{});
      }
      EXPECT_EQ(Entries(d / "src/sub/deeper"), std::set<std::string>{});
    }
  }
}

namespace {

// Another program moves the temporary file away and puts its own at its
// name, and writes to the target, so that the commit is refused.
void SwapTheTemporaryFileAndChangeTheTarget(const std::string& path) {
  SwapTheTemporaryFile(path);
  std::ofstream(path, std::ios::app | std::ios::binary) << "+more";
}

}  // namespace

// A temporary file that another program replaced under its name is not
// ours: a write dropped or refused afterwards removes nothing there, and
// the file written, moved away, stays where it was moved.
TEST_F(SafeFileTest, AWriteEndedAfterItsTemporaryFileWasReplacedRemovesNothingThere) {
  for (const bool dropped : {true, false}) {
    SCOPED_TRACE(dropped ? "dropped" : "refused at its commit");
    TempDir d;
    gOtherFolder = d.Path();
    gOtherOwner = ::geteuid();
    const std::string path = d.File("a.txt", "old");
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.Write("converted"));
    if (dropped) {
      SwapTheTemporaryFile(path);
      w.Abort();
    } else {
      SafeFileBeforeRenameForTests(SwapTheTemporaryFileAndChangeTheTarget);
      EXPECT_FALSE(w.Commit());
      SafeFileBeforeRenameForTests(nullptr);
      EXPECT_EQ(w.Report().Refusal, TSafeWriteRefusal::Modified);
    }
    EXPECT_EQ(ReadBytes(path), dropped ? "old" : "old+more");
    EXPECT_EQ(ReadBytes(d / "moved"), "converted");
    size_t theirs = 0;
    for (const auto& e : fs::directory_iterator(d.Path()))
      if (e.path().filename().string().ends_with(".tmp")) {
        EXPECT_EQ(ReadBytes(e.path().string()), "theirs");
        ++theirs;
      }
    EXPECT_EQ(theirs, 1u);
  }
}

namespace {

void SwapTheTargetA(const std::string& path) {
  if (path.ends_with("/a.txt")) PutOwnFileAt(path, true);
}

// Writes "converted" to a.txt and b.txt in AFolder with the tags 7 and 8,
// into the group open on this thread. Where each is committed at once
// (`AtOnce`), a.txt's name is taken right after its rename: its Commit
// fails, and its writer says so.
void WriteAAndB(TSafeFileGroup& AGroup, const TempDir& AFolder, bool AtOnce = false) {
  for (const auto& [tag, name] : {std::pair<int64_t, const char*>{7, "a.txt"}, {8, "b.txt"}}) {
    AGroup.SetTag(tag);
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(AFolder / name) && w.Write("converted"));
    const bool displaced = AtOnce && tag == 7;
    EXPECT_EQ(w.Commit(), !displaced) << name;
    if (displaced) {
      EXPECT_EQ(w.Report().Refusal, TSafeWriteRefusal::Displaced);
      EXPECT_EQ(w.Report().Path, AFolder / name);
    }
  }
}

}  // namespace

// Where a group has no memory to keep a file (one its writer hands over,
// one handed over to it by another group, or one pending when a commit
// cannot make room for its outcomes), the file is committed on its own, and
// its outcome counts as one of a commit of many does: one whose name
// another program took right after the rename fails and says so, one that
// landed names the file written, and Commit says that one failed. Those a
// worker's group committed so reach the group it hands its files to.
TEST_F(SafeFileTest, AFileCommittedOnItsOwnForWantOfMemoryHasItsOutcome) {
  const TSafeFileGroup::TLimits limits{256, int64_t{1} << 40, std::chrono::hours(1)};
  enum TWhere { kHandedOver, kPendingAtTheCommit, kHandedToTheGroup, kHandedToAWorkersGroup };
  const struct {
    const char* what;
    TWhere where;
  } cases[] = {
      {"handed over", kHandedOver},
      {"pending at the commit", kPendingAtTheCommit},
      {"handed to the group by its writer", kHandedToTheGroup},
      {"handed to a worker's group by its writer", kHandedToAWorkersGroup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    gOtherFolder = d.Path();
    gOtherOwner = ::geteuid();
    // Those handed to a group by their writers are committed as they come.
    const bool atOnce = c.where == kHandedToTheGroup || c.where == kHandedToAWorkersGroup;
    // No memory for the groups, and a.txt's name taken right after its rename.
    const auto starveAndSwap = [](bool on) {
      SafeFileAfterRenameForTests(on ? SwapTheTargetA : nullptr);
      SafeFileGroupWithoutMemoryForTests(on);
    };
    std::vector<TSafeFileGroup::TOutcome> outcomes;
    {
      TSafeFileGroup::THandOver handed;
      if (c.where == kHandedOver || c.where == kHandedToAWorkersGroup) {
        // Written on another thread, as a run's workers do.
        std::thread([&] {
          TSafeFileGroup collector{TSafeFileGroup::TCollect{}};
          if (atOnce) starveAndSwap(true);
          WriteAAndB(collector, d, atOnce);
          starveAndSwap(false);
          handed = collector.TakePending();
        }).join();
        EXPECT_FALSE(handed.Empty());
      }
      TSafeFileGroup group(limits);
      if (c.where == kHandedToTheGroup) starveAndSwap(true);
      if (c.where == kPendingAtTheCommit || c.where == kHandedToTheGroup) WriteAAndB(group, d, atOnce);
      starveAndSwap(true);
      if (c.where == kHandedOver || c.where == kHandedToAWorkersGroup) group.Adopt(std::move(handed));
      const bool committed = group.Commit();
      starveAndSwap(false);
      EXPECT_FALSE(committed);
      outcomes = group.TakeOutcomes();
    }
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].Tag, 7);
    EXPECT_FALSE(outcomes[0].Ok);
    EXPECT_EQ(outcomes[0].Report.Refusal, TSafeWriteRefusal::Displaced);
    EXPECT_EQ(outcomes[0].Report.Path, d / "a.txt");
    EXPECT_FALSE(outcomes[0].Written.Known);
    EXPECT_EQ(outcomes[1].Tag, 8);
    EXPECT_TRUE(outcomes[1].Ok);
    EXPECT_EQ(outcomes[1].Target, d / "b.txt");
    EXPECT_TRUE(outcomes[1].Written.Is(FileIdentityOf(d / "b.txt", false)));
    EXPECT_EQ(ReadBytes(d / "a.txt"), "theirs");
    EXPECT_EQ(ReadBytes(d / "moved"), "converted");
    EXPECT_EQ(ReadBytes(d / "b.txt"), "converted");
  }
}

// A file of another user that comes to a new target's name while the file
// is written (nothing was there when the write began) is held to the same
// rule as one found there at the start: a copy does not replace a file of
// neither the user nor the source's owner, and no write replaces one of
// another user than the folder's owner in a shared sticky folder. The
// user's own file that comes there is replaced, as a rename would.
TEST_F(SafeFileTest, AnotherUsersFilePutAtANewTargetsNameMeanwhileIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  const struct {
    const char* what;
    unsigned folderMode;
    uid_t putBy;
    bool copy;
    TSafeWriteRefusal refusal;
  } cases[] = {
      {"a copy, another user's file", 0777, kOther, true, TSafeWriteRefusal::OthersFile},
      {"no copy, another user's file in a shared sticky folder", 01777, kOther, false,
       TSafeWriteRefusal::OthersFileInSharedFolder},
      {"a copy, another user's file in a shared sticky folder", 01777, kOther, true, TSafeWriteRefusal::OthersFile},
      {"no copy, another user's file in a plain folder", 0777, kOther, false, TSafeWriteRefusal::None},
      {"a copy, the user's own file", 01777, 0, true, TSafeWriteRefusal::None},
  };
  for (const bool withoutProc : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (withoutProc ? ", without /proc" : ""));
      TempDir d;
      const std::string out = d.Folder("out");
      ASSERT_EQ(::chmod(out.c_str(), c.folderMode), 0);
      gOtherFolder = out;
      gOtherOwner = c.putBy;
      const std::string path = out + "/a.txt";
      TSafeWriteTarget target;
      if (c.copy) target.Source = {0600, 0, 0};
      SafeFileWithoutProcForTests(withoutProc);
      TSafeFileWriter w;
      ASSERT_TRUE(w.Open(path, target));
      ASSERT_TRUE(w.Write("root's text"));
      // Put at the target's name itself, the temporary file left alone.
      SafeFileBeforeRenameForTests([](const std::string& p) { PutOwnFileAt(p, false); });
      const bool written = w.Commit();
      SafeFileBeforeRenameForTests(nullptr);
      SafeFileWithoutProcForTests(false);
      const bool replaced = c.refusal == TSafeWriteRefusal::None;
      EXPECT_EQ(written, replaced);
      EXPECT_EQ(w.Report().Refusal, c.refusal);
      EXPECT_EQ(ReadBytes(path), replaced ? "root's text" : "theirs");
      struct stat st;
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, replaced ? 0u : c.putBy);
      EXPECT_EQ(Entries(out), (std::set<std::string>{"a.txt"}));
    }
}

namespace {

constexpr const char* kAcl = kAclAccess;

}  // namespace

// A replaced file's extended attributes and ACL go to the new file, as
// `cp -a` gives them; one that cannot be given is named, the file is still
// written, and without its ACL the group gets its own entry's access, not
// the mask's. An ACL the new file took from its folder's default ACL is not
// kept where the old file had none.
TEST_F(SafeFileTest, ExtendedAttributesAndTheAclAreKeptOrTheGroupLosesTheMask) {
  const std::string probe = dir.File("probe", "");
  if (!SetAttribute(probe, "user.probe", "1")) GTEST_SKIP() << "the test folder's file system keeps no user attributes";
  // Owner rw-, the other user rw-, group r--, mask rw-: the bits show the mask.
  const std::string acl = AclValue({{1, 6}, {2, 6, kOther}, {4, 4}, {16, 6}, {32, 0}});
  const bool acls = SetAttribute(probe, kAcl, acl);
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    bool withAcl;
    const char* failing;  // the attribute that cannot be given
    unsigned modeAfter;
  } cases[] = {
      {"everything kept", true, nullptr, 0660},
      {"the ACL cannot be given", true, kAcl, 0640},
      {"a user attribute cannot be given", false, "user.note", 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.withAcl && !acls) continue;
    const std::string path = dir.File("f.txt", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(SetAttribute(path, "user.note", "hello"));
    if (root) { ASSERT_TRUE(SetAttribute(path, "trusted.mark", std::string("t\0u", 3))); }
    if (c.withAcl) { ASSERT_TRUE(SetAttribute(path, kAcl, acl)); }
    const std::string aclBefore = Attribute(path, kAcl);
    SafeFileFailAttributeForTests(c.failing);
    TSafeFileWriter w;
    const bool written = w.Open(path) && w.Write("new") && w.Commit();
    SafeFileFailAttributeForTests(nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadBytes(path), "new");
    const std::string failing = c.failing ? c.failing : "";
    EXPECT_EQ(Attribute(path, "user.note"), failing == "user.note" ? "<none>" : "hello");
    if (root) { EXPECT_EQ(Attribute(path, "trusted.mark"), std::string("t\0u", 3)); }
    EXPECT_EQ(Attribute(path, kAcl), c.withAcl && failing != kAcl ? aclBefore : "<none>");
    EXPECT_EQ(Mode(path), c.modeAfter);
    const TSafeWriteAttributes& report = w.Report().Attributes;
    EXPECT_EQ(report.NotKept, failing.empty() ? std::vector<std::string>{} : std::vector<std::string>{failing});
    EXPECT_EQ(report.AclDropped, failing == kAcl);
    EXPECT_FALSE(report.Unreadable);
    fs::remove(path);
  }
  if (!acls) return;
  // A folder whose default ACL gives the other user everything.
  const std::string folder = dir.Folder("inherits");
  const std::string path = dir.File("inherits/f.txt", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(SetAttribute(folder, "system.posix_acl_default",
                           AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 7}, {32, 0}})));
  ASSERT_TRUE(SafeWriteFile(path, "new"));
  EXPECT_EQ(Attribute(path, kAcl), "<none>");
  EXPECT_EQ(Mode(path), 0600u);
}

// A new file written from a source (a converted copy) gets the source's
// bits without the set-ID bits, within the umask, as a plain copy does, so
// that it never lets more people read or write it than its source; where
// the source has an ACL, the group gets its own entry's access, not the
// mask's. A file it replaces keeps its own bits.
TEST_F(SafeFileTest, ANewFileFromASourceGetsTheSourcesBitsWithinTheUmask) {
  const struct {
    unsigned source;
    mode_t umask;
    unsigned copy;
  } cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0755, 022, 0755}, {0644, 022, 0644},
      {04755, 022, 0755}, {02750, 022, 0750}, {01644, 022, 0644}, {0666, 077, 0600},
      {0400, 022, 0400}, {0666, 022, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " umask " << c.umask);
    TempDir d;
    const std::string source = d.File("source.txt", "text");
    ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
    TReadOnlyFile opened;
    ASSERT_EQ(opened.Open(source), TReadOnlyFile::TOpen::Ok);
    TSafeWriteTarget target;
    target.NewFileMode = opened.CopyMode();
    const std::string kept = d.File("kept.txt", "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0664), 0);
    const mode_t old = ::umask(c.umask);
    TSafeFileWriter fresh, replacing;
    const bool written = fresh.Open(d / "copy.txt", target) && fresh.Write("new") && fresh.Commit();
    const bool replaced = replacing.Open(kept, target) && replacing.Write("new") && replacing.Commit();
    ::umask(old);
    ASSERT_TRUE(written);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(Mode(d / "copy.txt"), c.copy);
    EXPECT_EQ(Mode(kept), 0664u);
  }
  // Owner rw-, the other user r--, group ---, mask r--: the bits say 0640,
  // but the group may read nothing.
  const std::string probe = dir.File("probe", "");
  if (!SetAttribute(probe, kAcl, AclValue({{1, 6}, {2, 4, kOther}, {4, 0}, {16, 4}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  ASSERT_EQ(Mode(probe), 0640u);
  TReadOnlyFile opened;
  ASSERT_EQ(opened.Open(probe), TReadOnlyFile::TOpen::Ok);
  EXPECT_EQ(opened.CopyMode(), 0600);
}

// Folders made as copies of a source's folders (a save folder keeping the
// subfolders of a searched folder) get each source folder's bits without
// the set-ID and sticky bits as the mode they are made with, so that the
// umask acts on them, as `cp -r` makes them, and let no one in whom their
// source folder kept out, as a copied file; their owner keeps full access
// to write the files. The save folder and a folder below the copied ones
// (one a name pattern gives) are made as any folder; a folder that is there
// stays as it is. A source folder reached through a link the rule refuses
// counts as owner-only.
TEST_F(SafeFileTest, FoldersMadeAsCopiesGetTheirSourceFoldersBitsWithinTheUmask) {
  const auto make = [](const std::string& path, const TFolderCopy& copy, mode_t umask = 022) {
    const mode_t old = ::umask(umask);
    const bool made = MakeFoldersForWrite(path, copy);
    ::umask(old);
    return made;
  };
  const struct {
    unsigned source;  // of in/a and in/a/b
    mode_t umask;
    unsigned copy;
  } cases[] = {
      {0700, 022, 0700}, {0750, 022, 0750}, {0700, 077, 0700}, {0750, 077, 0700}, {0755, 027, 0750},
      {02750, 022, 0750}, {01777, 022, 0755}, {04711, 0, 0711}, {0500, 022, 0700}, {0555, 022, 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " umask " << c.umask);
    TempDir d;
    d.Folder("in/a/b");
    d.Folder("out");
    ASSERT_EQ(::chmod((d / "in/a/b").c_str(), c.source), 0);
    ASSERT_EQ(::chmod((d / "in/a").c_str(), c.source), 0);
    ASSERT_TRUE(make(d / "out/save/a/b/named", {d / "out/save", d / "in", "a/b"}, c.umask));
    EXPECT_EQ(Mode(d / "out/save"), 0777u & ~c.umask);
    EXPECT_EQ(Mode(d / "out/save/a"), c.copy);
    EXPECT_EQ(Mode(d / "out/save/a/b"), c.copy);
    EXPECT_EQ(Mode(d / "out/save/a/b/named"), 0777u & ~c.umask);
  }
  const std::string in = dir.Folder("in/a/b");
  ASSERT_EQ(::chmod((dir / "in/a").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(in.c_str(), 0750), 0);
  // A folder that is there keeps its bits; the one below it is still made
  // as a copy.
  dir.Folder("kept/a");
  ASSERT_EQ(::chmod((dir / "kept/a").c_str(), 0777), 0);
  EXPECT_TRUE(make(dir / "kept/a/b", {dir / "kept", dir / "in", "a/b"}));
  EXPECT_EQ(Mode(dir / "kept/a"), 0777u);
  EXPECT_EQ(Mode(dir / "kept/a/b"), 0750u);
  // Where the source folder has an ACL, the copy carries it: owner rwx, the
  // other user rwx, group r-x.
  const std::string withAcl = dir.Folder("acl/a");
  const std::string folderAcl = AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 7}, {32, 0}});
  const bool acls = SetAttribute(withAcl, kAcl, folderAcl);
  if (acls) {
    ASSERT_EQ(Mode(withAcl), 0770u);
    EXPECT_TRUE(make(dir / "acl-copy/a", {dir / "acl-copy", dir / "acl", "a"}));
    EXPECT_EQ(Mode(dir / "acl-copy/a"), 0770u);
    EXPECT_EQ(Attribute(dir / "acl-copy/a", kAcl), folderAcl);
  }
  // Made with another group than its source folder's (the user's own, or
  // the one a save folder's set-group-ID bit gives), or in a save folder
  // whose default ACL names another user, a copied folder's group class
  // gets no more than its source folder gives others; where it gets its
  // source folder's group it is made as above.
  if (acls && ::geteuid() == 0) {
    const struct {
      const char* what;
      gid_t group;  // of the save folder
      bool setGroupId;
      bool namesOther;
      gid_t sourceGroup;  // of the source folder
      unsigned copy;
      int mask;  // of the copy's ACL; -1 none
    } kinds[] = {
        {"set-group-ID of another group", kOther, true, false, 0, 02700, -1},
        {"set-group-ID of the source's group", 0, true, false, 0, 02750, -1},
        {"a default ACL naming another user", 0, false, true, 0, 0700, 0},
        {"a plain folder, a source folder of another group", 0, false, false, kOther, 0700, -1},
        {"set-group-ID of the source folder's group", kOther, true, false, kOther, 02750, -1},
    };
    for (const auto& k : kinds) {
      SCOPED_TRACE(k.what);
      TempDir d;
      const std::string sourceFolder = d.Folder("in/a");
      ASSERT_EQ(::chown(sourceFolder.c_str(), 0, k.sourceGroup), 0);
      ASSERT_EQ(::chmod(sourceFolder.c_str(), 0750), 0);
      const std::string save = d.Folder("save");
      ASSERT_EQ(::chown(save.c_str(), 0, k.group), 0);
      ASSERT_EQ(::chmod(save.c_str(), k.setGroupId ? 02777 : 0777), 0);
      if (k.namesOther) {
        ASSERT_TRUE(SetAttribute(save, kAclDefault, AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 7}, {32, 5}})));
      }
      EXPECT_TRUE(make(d / "save/a/f", {save, d / "in", "a"}));
      EXPECT_EQ(Mode(d / "save/a"), k.copy);
      EXPECT_EQ(AclEntryPerm(d / "save/a", 16), k.mask);
    }
  }
  // Reached through another user's link to a folder not theirs, a source
  // folder is not looked at; through the user's own link it is.
  if (::geteuid() == 0) {
    const std::string open = dir.Folder("open");
    ASSERT_EQ(::chmod(open.c_str(), 0750), 0);
    dir.Folder("links");
    fs::create_symlink("../open", dir / "links/theirs");
    fs::create_symlink("../open", dir / "links/own");
    ASSERT_TRUE(OwnLink(dir / "links/theirs", kOther));
    EXPECT_TRUE(make(dir / "copies/theirs", {dir / "copies", dir / "links", "theirs"}));
    EXPECT_TRUE(make(dir / "copies/own", {dir / "copies", dir / "links", "own"}));
    EXPECT_EQ(Mode(dir / "copies/theirs"), 0700u);
    EXPECT_EQ(Mode(dir / "copies/own"), 0750u);
  }
}

// A folder made for a write, as a copy or not, lets its owner write the
// files into it whatever the umask or its parent's default ACL took from the
// owner's bits: those are added back, and only those; the group's and the
// others' stay as the umask or the ACL made them (with an ACL, its mask and
// the named user's entry too). The save folder, which is there, stays as it
// is.
TEST_F(SafeFileTest, FoldersMadeForAWriteLetTheirOwnerWriteUnderAnyUmask) {
  const struct {
    unsigned source;
    mode_t umask;
    unsigned copy;
  } cases[] = {
      {0755, 0277, 0700}, {0750, 0377, 0700}, {0755, 0777, 0700},
      {0555, 0222, 0755}, {0751, 0226, 0751}, {0755, 0022, 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " umask " << c.umask);
    TempDir d;
    d.Folder("in/a/b");
    const std::string save = d.Folder("save");
    ASSERT_EQ(::chmod(save.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((d / "in/a/b").c_str(), c.source), 0);
    ASSERT_EQ(::chmod((d / "in/a").c_str(), c.source), 0);
    const mode_t old = ::umask(c.umask);
    const bool made = MakeFoldersForWrite(d / "save/a/b/named", {save, d / "in", "a/b"});
    ::umask(old);
    ASSERT_TRUE(made);
    EXPECT_EQ(Mode(save), 0755u);
    EXPECT_EQ(Mode(d / "save/a"), c.copy);
    EXPECT_EQ(Mode(d / "save/a/b"), c.copy);
    EXPECT_EQ(Mode(d / "save/a/b/named"), (0777u & ~c.umask) | 0700u);
    // A save folder made, and the folder above it, alike.
    const mode_t before = ::umask(c.umask);
    const bool madeSave = MakeFoldersForWrite(d / "new/save");
    ::umask(before);
    ASSERT_TRUE(madeSave);
    EXPECT_EQ(Mode(d / "new"), (0777u & ~c.umask) | 0700u);
    EXPECT_EQ(Mode(d / "new/save"), (0777u & ~c.umask) | 0700u);
  }
  // The save folder's default ACL gives the owner r-x and the other user
  // rwx, masked to r-x: the copy's owner gets rwx; the mask, and so the
  // other user's access, stays r-x.
  const std::string save = dir.Folder("acl-save");
  dir.Folder("acl-in/a");
  ASSERT_EQ(::chmod((dir / "acl-in/a").c_str(), 0755), 0);
  if (!SetAttribute(save, "system.posix_acl_default", AclValue({{1, 5}, {2, 7, kOther}, {4, 5}, {16, 5}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  const mode_t old = ::umask(022);
  const bool made = MakeFoldersForWrite(dir / "acl-save/a", {save, dir / "acl-in", "a"});
  ::umask(old);
  ASSERT_TRUE(made);
  EXPECT_EQ(Mode(dir / "acl-save/a"), 0750u);
  EXPECT_EQ(Attribute(dir / "acl-save/a", kAcl), AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 5}, {32, 0}}));
}

// While a file that replaces another one is written, its temporary file
// lets only its owner in: another user cannot open it and keep reading what
// the file it replaces did not let them read.
TEST_F(SafeFileTest, TheTemporaryFileOfAReplacementIsOwnerOnly) {
  const std::string path = dir.File("f.txt", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const mode_t old = ::umask(022);
  TSafeFileWriter w;
  const bool opened = w.Open(path) && w.Write("secret");
  ::umask(old);
  ASSERT_TRUE(opened);
  std::string temporary;
  for (const std::string& name : Entries(dir.Path()))
    if (name != "f.txt") temporary = name;
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(Mode(dir / temporary), 0600u);
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(Mode(path), 0600u);
}

namespace {

// What a file or folder was made with, as the writer's seam saw it right
// after its making.
struct TMade {
  dev_t Dev;
  ino_t Ino;
  nlink_t Links;
  uid_t Uid;
  gid_t Gid;
  unsigned Mode;
  std::string Acl;
};
std::vector<TMade> gMade;

std::string AclOfDescriptor(int fd) {
  std::string acl(65536, '\0');
  const ssize_t n = ::fgetxattr(fd, kAclAccess, acl.data(), acl.size());
  acl.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return acl;
}

void RecordMade(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0)
    gMade.push_back({st.st_dev, st.st_ino, st.st_nlink, st.st_uid, st.st_gid, st.st_mode & 07777, AclOfDescriptor(fd)});
}

// Whom, besides the one who made it, what was made let do more than it
// ends letting them do (by the bits and the ACL, as the system decides):
// "" no one. AGroups: groups to try users in, besides those the two name.
std::string WiderThanItEnds(const TMade& AMade, const std::string& APath, std::vector<gid_t> AGroups) {
  struct stat end;
  if (::lstat(APath.c_str(), &end) != 0) return APath + " is gone";
  const std::string endAcl = Attribute(APath, kAclAccess);
  std::vector<uid_t> users = {kOther, 65533, 54321};
  for (const std::string* acl : {&AMade.Acl, &endAcl})
    for (size_t at = 4; at + 8 <= acl->size(); at += 8) {
      const uint32_t id = static_cast<unsigned char>((*acl)[at + 4]) | static_cast<unsigned char>((*acl)[at + 5]) << 8 |
                          static_cast<uint32_t>(static_cast<unsigned char>((*acl)[at + 6])) << 16 |
                          static_cast<uint32_t>(static_cast<unsigned char>((*acl)[at + 7])) << 24;
      if ((*acl)[at] == 2) users.push_back(id);
      if ((*acl)[at] == 8) AGroups.push_back(id);
    }
  AGroups.insert(AGroups.end(), {AMade.Gid, end.st_gid});
  for (auto* ids : {&users, &AGroups}) {
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  }
  std::string wider;
  for (uid_t user : users) {
    if (user == AMade.Uid) continue;
    for (gid_t group : AGroups) {
      const unsigned made = AccessOf(AMade.Uid, AMade.Gid, AMade.Mode, AMade.Acl, user, {group});
      const unsigned ends = AccessOf(end.st_uid, end.st_gid, end.st_mode & 07777, endAcl, user, {group});
      if ((made & ~ends) != 0)
        wider += "user " + std::to_string(user) + " in group " + std::to_string(group) + ": made " +
                 std::to_string(made) + ", ends " + std::to_string(ends) + "; ";
    }
  }
  return wider;
}

}  // namespace

// No file or folder the writer makes has, not even for a moment, bits it
// does not end with: a copy made where its folder gives it another group
// (set-group-ID) or a default ACL naming another user, a file replacing
// another one, and folders made as copies of a source's folders there, are
// each made with no more than they end with (checked by what each user
// and group may do, right after the making and at the end), with /proc and
// where it is hidden (a new file then written under a temporary name).
TEST_F(SafeFileTest, NothingIsMadeWithBitsItDoesNotEndWith) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders of other groups";
  if (!SetAttribute(dir.File("probe", ""), kAclAccess, AclValue({{1, 6}, {4, 4}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  const std::string namesOther = AclValue({{1, 7}, {2, 7, kOther}, {4, 5}, {16, 7}, {32, 5}});
  // The source's: the third user may read, the group and others not.
  const std::string namesThird = AclValue({{1, 7}, {2, 5, 65533}, {4, 0}, {16, 5}, {32, 0}});
  enum TKind { kNewCopy, kReplaced, kFolders };
  const struct {
    const char* what;
    TKind kind;
    unsigned folderMode;
    gid_t folderGroup;
    std::string defaultAcl;
    std::string sourceAcl = "";  // of the source file, or of the source folders
  } cases[] = {
      {"a copy in a plain folder", kNewCopy, 0777, 0, ""},
      {"a copy in a set-group-ID folder of another group", kNewCopy, 02777, kOther, ""},
      {"a copy in a folder whose default ACL names another user", kNewCopy, 0777, 0, namesOther},
      {"a copy carrying its source's ACL", kNewCopy, 0777, 0, "", namesThird},
      {"a copy carrying its source's ACL, the folder's default ACL naming another user", kNewCopy, 0777, 0,
       namesOther, namesThird},
      {"a file replaced", kReplaced, 02777, kOther, namesOther},
      {"folders copied in a set-group-ID folder of another group", kFolders, 02777, kOther, ""},
      {"folders copied in a folder whose default ACL names another user", kFolders, 0777, 0, namesOther},
      {"folders copied carrying their source folders' ACL", kFolders, 0777, 0, "", namesThird},
  };
  const mode_t oldUmask = ::umask(022);
  SafeFileAfterMakeForTests(&RecordMade);
  for (const bool withoutProc : {false, true}) {
    SafeFileWithoutProcForTests(withoutProc);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (withoutProc ? ", /proc hidden" : ""));
      TempDir d;
      const std::string folder = d.Folder("f");
      ASSERT_EQ(::chown(folder.c_str(), 0, c.folderGroup), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
      if (!c.defaultAcl.empty()) { ASSERT_TRUE(SetAttribute(folder, kAclDefault, c.defaultAcl)); }
      ASSERT_EQ(::chmod(d.Folder("in/a/b").c_str(), 0750), 0);
      ASSERT_EQ(::chmod((d / "in/a").c_str(), 0750), 0);
      if (c.kind == kFolders && !c.sourceAcl.empty()) {
        ASSERT_TRUE(SetAttribute(d / "in/a", kAclAccess, c.sourceAcl));
        ASSERT_TRUE(SetAttribute(d / "in/a/b", kAclAccess, c.sourceAcl));
      }
      const std::string path = folder + "/copy.txt";
      if (c.kind == kReplaced) {
        ASSERT_TRUE(SafeWriteFile(path, "there"));
        ASSERT_EQ(::chown(path.c_str(), 0, kOther), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
      }
      gMade.clear();
      if (c.kind == kFolders) {
        ASSERT_TRUE(MakeFoldersForWrite(folder + "/a/b", {folder, d / "in", "a/b"}));
      } else {
        TSafeWriteTarget target;
        target.Source = {0640, 0, 0, c.sourceAcl};
        TSafeFileWriter w;
        ASSERT_TRUE(w.Open(path, target) && w.Write("copy") && w.Commit());
      }
      std::vector<std::string> ends = {path};
      if (c.kind == kFolders) ends = {folder + "/a", folder + "/a/b"};
      ASSERT_EQ(gMade.size(), ends.size());
      for (size_t i = 0; i < ends.size(); ++i) {
        SCOPED_TRACE(ends[i]);
        struct stat st;
        ASSERT_EQ(::lstat(ends[i].c_str(), &st), 0);
        EXPECT_EQ(gMade[i].Ino, st.st_ino);
        if (withoutProc && c.kind == kNewCopy) { EXPECT_EQ(gMade[i].Links, 1u); }
        EXPECT_EQ(WiderThanItEnds(gMade[i], ends[i], {0, kOther, 65533}), "");
      }
    }
  }
  SafeFileWithoutProcForTests(false);
  SafeFileAfterMakeForTests(nullptr);
  ::umask(oldUmask);
}

namespace {

// The group the test seam gives each file or folder the writers make, as a
// file system that picks its own group would (-1: the one it got).
gid_t gGivenGroup = static_cast<gid_t>(-1);

void GiveGroupAndRecord(int fd) {
  if (gGivenGroup != static_cast<gid_t>(-1)) { EXPECT_EQ(::fchown(fd, static_cast<uid_t>(-1), gGivenGroup), 0); }
  RecordMade(fd);
}

}  // namespace

// A copy's group class follows the group the file system actually gave it,
// looked at on the made file or folder, never predicted from its folder:
// given another group than its source's, it gets no more than its source
// gives others (its ACL's mask too); given its source's group, even where
// its folder would have given another, it gets its source's group class
// within the umask or the folder's default ACL; nothing is made wider than
// it ends, with /proc and where it is hidden. Root runs it in a plain
// folder of its own group.
TEST_F(SafeFileTest, ACopysGroupBitsFollowTheGroupItGot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give what is made another group";
  if (!SetAttribute(dir.File("probe", ""), kAclAccess, AclValue({{1, 6}, {4, 4}, {32, 0}})))
    GTEST_SKIP() << "the test folder's file system keeps no ACL";
  constexpr gid_t kFolders = static_cast<gid_t>(-1);
  // Lets the third user read, masked to r--.
  const std::string fileAcl = AclValue({{1, 6}, {2, 4, 65533}, {4, 4}, {16, 4}, {32, 0}});
  const std::string folderAcl = AclValue({{1, 7}, {2, 5, 65533}, {4, 5}, {16, 5}, {32, 0}});
  const std::string namesNoOne = AclValue({{1, 7}, {4, 5}, {16, 7}, {32, 5}});
  const struct {
    const char* what;
    bool folder;  // a folder made as a copy of a source's folder (else a copied file)
    unsigned source;
    gid_t sourceGroup;
    gid_t given;  // kFolders: the one its folder gives (root's, 0)
    mode_t umask;
    std::string sourceAcl;
    std::string defaultAcl;  // of the folder it is made in
    unsigned copy;
    int mask;  // of its ACL; -1 none
  } cases[] = {
      {"a file given another group", false, 0640, 0, kOther, 022, "", "", 0600, -1},
      {"a file given its source's group, not its folder's", false, 0640, kOther, kOther, 022, "", "", 0640, -1},
      {"a file given its folder's group, the source's", false, 0640, 0, kFolders, 022, "", "", 0640, -1},
      {"a file given another group, a 660 source", false, 0660, 0, kOther, 022, "", "", 0600, -1},
      {"a file given its source's group, within the umask", false, 0660, kOther, kOther, 027, "", "", 0640, -1},
      {"a file carrying its source's ACL, given another group", false, 0640, 0, kOther, 022, fileAcl, "", 0600, 0},
      {"a file carrying its source's ACL, given its source's group", false, 0640, kOther, kOther, 022, fileAcl, "",
       0640, 4},
      {"a file given another group, the folder's default ACL naming no one", false, 0640, 0, kOther, 022, "",
       namesNoOne, 0600, 0},
      {"a file given its source's group, the folder's default ACL naming no one", false, 0640, kOther, kOther, 022,
       "", namesNoOne, 0640, 4},
      {"a folder given another group", true, 0750, 0, kOther, 022, "", "", 0700, -1},
      {"a folder given its source's group, not its folder's", true, 0750, kOther, kOther, 022, "", "", 0750, -1},
      {"a folder given its folder's group, the source's", true, 0750, 0, kFolders, 022, "", "", 0750, -1},
      {"a folder given its source's group, within the umask", true, 0770, kOther, kOther, 027, "", "", 0750, -1},
      {"a folder carrying its source's ACL, given another group", true, 0750, 0, kOther, 022, folderAcl, "", 0700, 0},
      {"a folder carrying its source's ACL, given its source's group", true, 0750, kOther, kOther, 022, folderAcl, "",
       0750, 5},
  };
  SafeFileAfterMakeForTests(&GiveGroupAndRecord);
  for (const bool withoutProc : {false, true}) {
    SafeFileWithoutProcForTests(withoutProc);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (withoutProc ? ", /proc hidden" : ""));
      TempDir d;
      const std::string folder = d.Folder("f");
      ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
      if (!c.defaultAcl.empty()) { ASSERT_TRUE(SetAttribute(folder, kAclDefault, c.defaultAcl)); }
      const std::string path = folder + (c.folder ? "/a" : "/copy.txt");
      gMade.clear();
      gGivenGroup = c.given;
      const mode_t oldUmask = ::umask(c.umask);
      bool made = false;
      if (c.folder) {
        const std::string source = d.Folder("in/a");
        ASSERT_EQ(::chown(source.c_str(), 0, c.sourceGroup), 0);
        ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
        if (!c.sourceAcl.empty()) { ASSERT_TRUE(SetAttribute(source, kAclAccess, c.sourceAcl)); }
        made = MakeFoldersForWrite(path, {folder, d / "in", "a"});
      } else {
        TSafeWriteTarget target;
        target.Source = {static_cast<int32_t>(c.source), 0, c.sourceGroup, c.sourceAcl};
        TSafeFileWriter w;
        made = w.Open(path, target) && w.Write("copy") && w.Commit();
      }
      ::umask(oldUmask);
      gGivenGroup = static_cast<gid_t>(-1);
      ASSERT_TRUE(made);
      struct stat st;
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_gid, c.given == kFolders ? 0 : c.given);
      EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << (st.st_mode & 07777);
      EXPECT_EQ(AclEntryPerm(path, 16), c.mask);
      ASSERT_EQ(gMade.size(), 1u);
      EXPECT_EQ(gMade[0].Ino, st.st_ino);
      EXPECT_EQ(WiderThanItEnds(gMade[0], path, {0, kOther, 65533}), "");
    }
  }
  SafeFileWithoutProcForTests(false);
  SafeFileAfterMakeForTests(nullptr);
  // A user outside the group of a set-group-ID folder, which a copied
  // folder gets there, cannot give it its source's group bits without
  // dropping its set-group-ID bit: it keeps the bit, and the group class it
  // was made with (a 775 source folder under umask 002 gives 2755).
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string source = dir.Folder("in/a");
  ASSERT_EQ(::chown(source.c_str(), 0, 65533), 0);
  ASSERT_EQ(::chmod(source.c_str(), 0775), 0);
  const std::string save = dir.Folder("save");
  ASSERT_EQ(::chown(save.c_str(), 0, 65533), 0);
  ASSERT_EQ(::chmod(save.c_str(), 02777), 0);
  const auto made = AsUser(kOther, [&] {
    ::umask(002);
    return MakeFoldersForWrite(save + "/a", {save, dir / "in", "a"}) ? std::string() : std::strerror(errno);
  });
  if (!made) GTEST_SKIP() << "cannot become user " << kOther;
  EXPECT_EQ(*made, "");
  struct stat st;
  ASSERT_EQ(::stat((save + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 65533u);
  EXPECT_EQ(st.st_mode & 07777, 02755u) << std::oct << (st.st_mode & 07777);
}

namespace {

// What a file system that keeps no bits of its own gives every file made
// (the test seam's hook): these bits and root's group.
mode_t gEveryFileShows = 0;

void EveryFileShowsTheSameBits(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  EXPECT_EQ(::fchown(fd, static_cast<uid_t>(-1), 0), 0);
  EXPECT_EQ(::fchmod(fd, gEveryFileShows), 0);
}

}  // namespace

// On a file system that gives every file the same bits and refuses to
// change them (FAT through FUSE says ENOSYS, vfat EPERM outside its fmask),
// a copy is written all the same into a folder of another group than its
// source's, with the bits the file system gives it, and so is a file
// replaced there; the report says where those let more users read or
// write the copy than its source does (Wider: a write only where the
// folder, as it shows, does not let them replace the copy anyway), or are
// not the replaced file's (NotKept), and nothing else. Also where the file system takes
// the change and keeps nothing (no refusal), a copy that shows more than
// its source is said.
TEST_F(SafeFileTest, AFileSystemThatRefusesAFilesBitsTakesItWithTheBitsItGives) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give what is made root's group";
  enum TWay { kNewCopy, kCopyReplaced, kReplaced };
  const struct {
    const char* what;
    TWay way;
    unsigned source;  // a copy's source, root's group; or the file replaced
    unsigned shows;   // what the file system gives every file
    bool wider, notKept;
    unsigned folder = 0755;  // the bits of the copy's folder, of another group than the copy's
  } cases[] = {
      {"a 640 source, every file 700 (FAT through FUSE)", kNewCopy, 0640, 0700, false, false},
      {"a 600 source, every file 700", kNewCopy, 0600, 0700, false, false},
      {"a 644 source, every file 700", kNewCopy, 0644, 0700, false, false},
      {"a 640 source, every file 777 (exFAT)", kNewCopy, 0640, 0777, true, false},
      {"a 600 source, every file 777", kNewCopy, 0600, 0777, true, false},
      {"a 644 source, every file 777", kNewCopy, 0644, 0777, true, false},
      {"a 644 source, every file 755 (vfat, fmask 022)", kNewCopy, 0644, 0755, false, false},
      {"a 600 source, every file 755", kNewCopy, 0600, 0755, true, false},
      {"a 644 source, every file 777, its folder 777 (NTFS through ntfs-3g)", kNewCopy, 0644, 0777, false, false,
       0777},
      {"a 600 source, every file 777, its folder 777", kNewCopy, 0600, 0777, true, false, 0777},
      {"a 644 source, every file 777, its folder 1777", kNewCopy, 0644, 0777, true, false, 01777},
      {"a 644 source's copy replacing the one before, every file 777, its folder 777", kCopyReplaced, 0644, 0777,
       false, false, 0777},
      {"a 644 source's copy replacing the one before, every file 700", kCopyReplaced, 0644, 0700, false, false},
      {"a 600 source's copy replacing the one before, every file 777", kCopyReplaced, 0600, 0777, true, false},
      {"a 644 file replaced, every file 700", kReplaced, 0644, 0700, false, true},
      {"a 700 file replaced, every file 700", kReplaced, 0700, 0700, false, false},
  };
  SafeFileAfterMakeForTests(&EveryFileShowsTheSameBits);
  const mode_t oldUmask = ::umask(022);
  for (const int refusal : {ENOSYS, EPERM}) {
    SafeFileFileBitsRefusedForTests(refusal);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", refused with " << refusal);
      TempDir d;
      const std::string folder = d.Folder("f");
      ASSERT_EQ(::chown(folder.c_str(), 0, kOther), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
      const std::string path = folder + "/copy.txt";
      TSafeWriteTarget target;
      if (c.way != kReplaced) target.Source = {static_cast<int32_t>(c.source), 0, 0};
      if (c.way != kNewCopy) {
        d.File("f/copy.txt", "before");
        ASSERT_EQ(::chmod(path.c_str(), c.way == kReplaced ? c.source : c.shows), 0);
      }
      gEveryFileShows = c.shows;
      TSafeFileWriter w;
      const bool written = w.Open(path, target) && w.Write("copy") && w.Commit();
      const int error = errno;
      ASSERT_TRUE(written) << std::strerror(error);
      EXPECT_EQ(ReadBytes(path), "copy");
      EXPECT_EQ(Entries(folder), std::set<std::string>{"copy.txt"});
      const unsigned shown = Mode(path);
      const TSafeWriteBits& bits = w.Report().Bits;
      EXPECT_EQ(bits.Wider, c.wider);
      EXPECT_EQ(bits.NotKept, c.notKept);
      EXPECT_EQ(shown, c.shows) << std::oct << shown;
      if (bits.Changed()) {
        EXPECT_EQ(bits.Shown, shown);
        EXPECT_EQ(bits.Meant, c.source);
        EXPECT_EQ(bits.Path, path);
      }
    }
  }
  // A file system that takes the change but keeps nothing asks for none
  // here: the copy, of another group than its source's, is made narrowed.
  SafeFileFileBitsRefusedForTests(0);
  gEveryFileShows = 0666;
  const std::string path = dir.Folder("f") + "/copy.txt";
  TSafeWriteTarget target;
  target.Source = {0640, 0, kOther};
  TSafeFileWriter w;
  ASSERT_TRUE(w.Open(path, target) && w.Write("copy") && w.Commit());
  ::umask(oldUmask);
  SafeFileAfterMakeForTests(nullptr);
  EXPECT_EQ(Mode(path), 0666u);
  EXPECT_TRUE(w.Report().Bits.Wider);
  EXPECT_EQ(w.Report().Bits.Shown, 0666u);
  EXPECT_EQ(w.Report().Bits.Meant, 0640u);
}

// Which of a copy's read and write bits let someone in whom its source kept
// out: a class that may read the copy but not the source, or write the
// copy but neither write the source nor replace the copy in its folder as
// that folder shows (write and search there, no sticky bit); its owner
// only where a disk forces another one than the user's, the source's
// owner's or root's. Execute bits never count.
TEST(CopyAccessBeyondSource, IsWhatAClassGainsThatItsFolderDoesNotGiveItAnyway) {
  constexpr uid_t kUser = 1000, kForced = 65534;
  constexpr gid_t kGroup = 100, kAnother = 200;
  enum TAlso { kNothing, kFolderOfAnotherGroup, kCopyNamesSomeone, kFolderNamesSomeone, kFolderAclUnknown };
  const struct {
    const char* what;
    unsigned source, copy, folder;
    unsigned said;  // the bits said (0: the copy is not said)
    TAlso also = kNothing;
    uid_t copyOwner = kUser, folderOwner = kUser, sourceOwner = kUser;
  } cases[] = {
      {"644 source, 777 copy in a 777 folder (ntfs-3g)", 0644, 0777, 0777, 0},
      {"600 source, 777 copy in a 777 folder", 0600, 0777, 0777, 0044},
      {"644 source, 666 copy in a 755 folder", 0644, 0666, 0755, 0022},
      {"644 source, 666 copy in a 1777 folder", 0644, 0666, 01777, 0022},
      {"664 source, 666 copy in a 775 folder", 0664, 0666, 0775, 0002},
      {"644 source, 666 copy in a 775 folder of another group", 0644, 0666, 0775, 0022, kFolderOfAnotherGroup},
      {"644 source, 666 copy in a 775 folder", 0644, 0666, 0775, 0002},
      {"644 source, 666 copy naming users in a 775 folder", 0644, 0666, 0775, 0022, kCopyNamesSomeone},
      {"644 source, 666 copy in a 777 folder naming a user r-x", 0644, 0666, 0777, 0022, kFolderNamesSomeone},
      {"644 source, 666 copy in a 777 folder whose ACL is not known", 0644, 0666, 0777, 0022, kFolderAclUnknown},
      {"644 source, 755 copy in a 700 folder: execute bits alone", 0644, 0755, 0700, 0},
      {"600 source, 700 copy forced to another owner, its folder that owner's", 0600, 0700, 0700, 0400, kNothing,
       kForced, kForced},
      {"600 source, 700 copy forced to another owner, in a 1777 folder", 0600, 0700, 01777, 0400, kNothing, kForced},
      {"600 source, 700 copy forced to another owner, in a 755 folder", 0600, 0700, 0755, 0600, kNothing, kForced},
      {"604 source, 700 copy forced to another owner, in a 755 folder", 0604, 0700, 0755, 0200, kNothing, kForced},
      {"600 source, 700 copy forced to the source's owner", 0600, 0700, 0755, 0, kNothing, kForced, kUser, kForced},
      {"600 source, 700 copy forced to root", 0600, 0700, 0755, 0, kNothing, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TCopySource source{static_cast<int32_t>(c.source), c.sourceOwner, kGroup};
    struct stat copy {}, folder {};
    copy.st_mode = S_IFREG | c.copy;
    copy.st_uid = c.copyOwner;
    copy.st_gid = kGroup;
    folder.st_mode = S_IFDIR | c.folder;
    folder.st_uid = c.folderOwner;
    folder.st_gid = c.also == kFolderOfAnotherGroup ? kAnother : kGroup;
    const std::string folderAcl =
        c.also == kFolderNamesSomeone ? AclValue({{1, 7}, {2, 5, kForced}, {4, 7}, {16, 7}, {32, 7}}) : "";
    const mode_t beyond = safefile_detail::AccessBeyondSource(copy, source, c.source, kUser) &
                          ~safefile_detail::ReplaceableBy(copy, c.also == kCopyNamesSomeone, folder, folderAcl,
                                                          c.also == kFolderAclUnknown);
    EXPECT_EQ(beyond, c.said) << std::oct << beyond;
  }
}

// A failure that cannot remove its temporary file (its folder was made
// immutable, or read-only for an ordinary user, before the rename) gives the
// system's reason and names the file left behind.
TEST_F(SafeFileTest, ATemporaryFileThatCannotBeRemovedIsNamed) {
  const std::string path = dir.File("f.txt", "old");
  static std::string folder;
  static bool locked;
  folder = dir.Path().string();
  locked = false;
  SafeFileBeforeRenameForTests([](const std::string&) { locked = LockFolder(folder, true); });
  TSafeFileWriter w;
  ASSERT_TRUE(w.Open(path));
  ASSERT_TRUE(w.Write("new"));
  const bool committed = w.Commit();
  const int error = errno;
  SafeFileBeforeRenameForTests(nullptr);
  const std::set<std::string> left = Entries(folder);
  if (!locked) GTEST_SKIP() << "the file system has no immutable folders";
  ASSERT_TRUE(LockFolder(folder, false));
  EXPECT_FALSE(committed);
  EXPECT_EQ(error, ::geteuid() == 0 ? EPERM : EACCES);
  EXPECT_EQ(ReadBytes(path), "old");
  ASSERT_EQ(left.size(), 2u);
  const std::string tmp = *std::find_if(left.begin(), left.end(), [](const std::string& n) { return n != "f.txt"; });
  EXPECT_EQ(w.Report().LeftBehind, folder + "/" + tmp);
}

// A failure whose look at its temporary file cannot be made (its folder
// made unsearchable before the rename) leaves the file, which may still be
// the one written, and names it: nothing unlooked at is removed.
TEST_F(SafeFileTest, ATemporaryFileThatCannotBeLookedAtBeforeItsRemovalIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const std::string folder = dir.Folder("s");
  ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
  gUnsearchable = folder;
  const auto said = AsUser(kOther, [&] {
    if (!SafeWriteFile(folder + "/old.txt", "old")) return std::string("not written");
    SafeFileBeforeRenameForTests(MakeUnsearchable);
    TSafeFileWriter w;
    const bool committed = w.Open(folder + "/old.txt") && w.Write("new") && w.Commit();
    const int error = errno;
    SafeFileBeforeRenameForTests(nullptr);
    return committed ? std::string("committed") : std::strerror(error) + std::string("|") + w.Report().LeftBehind;
  });
  if (!said) GTEST_SKIP() << "cannot become user " << kOther;
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  std::string left;
  for (const std::string& name : Entries(folder))
    if (name != "old.txt") left = folder + "/" + name;
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(*said, std::string(std::strerror(EACCES)) + "|" + left);
  EXPECT_EQ(ReadBytes(folder + "/old.txt"), "old");
}

TEST_F(SafeFileTest, MissingFoldersAreCreatedOnlyWhenAsked) {
  EXPECT_FALSE(SafeWriteFile(dir / "x/y/f.txt", "data", false, /*createFolders=*/false));
  EXPECT_FALSE(fs::exists(dir / "x"));
  ASSERT_TRUE(SafeWriteFile(dir / "x/y/f.txt", "data", false, /*createFolders=*/true));
  EXPECT_EQ(ReadBytes(dir / "x/y/f.txt"), "data");
}

TEST_F(SafeFileTest, RelativePathIsWrittenInTheCurrentFolder) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.Path());
  const bool ok = SafeWriteFile("rel.txt", "here");
  fs::current_path(cwd);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadBytes(dir / "rel.txt"), "here");
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"rel.txt"}));
}

TEST_F(SafeFileTest, LongNameStillGetsATemporaryFile) {
  const std::string name = std::string(200, 'n') + "\xC3\xA9" + std::string(50, 'e');  // 253 bytes
  ASSERT_TRUE(SafeWriteFile(dir / name, "long"));
  EXPECT_EQ(ReadBytes(dir / name), "long");
}

TEST_F(SafeFileTest, WhatIsNotARegularFileIsNeverReplaced) {
  const std::string folder = dir.Folder("folder");
  dir.File("folder/inside.txt", "in");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (bool append : {false, true}) {
    EXPECT_FALSE(SafeWriteFile(folder, "x", append));
    EXPECT_FALSE(SafeWriteFile(folder + "/", "x", append));
    EXPECT_FALSE(SafeWriteFile(fifo, "x", append));  // must not block either
  }
  EXPECT_FALSE(SafeWriteFile("", "x"));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ReadBytes(dir / "folder/inside.txt"), "in");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"folder", "fifo"}));
  EXPECT_EQ(Entries(folder), (std::set<std::string>{"inside.txt"}));
}

TEST_F(SafeFileTest, ParentThatIsAFileFails) {
  const std::string plain = dir.File("plain", "original");
  for (bool create : {true, false}) {
    EXPECT_FALSE(SafeWriteFile(plain + "/f.txt", "x", false, create));
    EXPECT_FALSE(SafeWriteFile(plain + "/sub/f.txt", "x", true, create));
  }
  EXPECT_EQ(ReadBytes(plain), "original");
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"plain"}));
}

// A caller tells the user why a write failed from errno: the step that
// failed sets it, and the clean-up after it does not change it.
TEST_F(SafeFileTest, AFailedWriteLeavesTheSystemsReasonInErrno) {
  const std::string folder = dir.Folder("folder");
  const std::string plain = dir.File("plain", "x");
  const std::string old = dir.File("old.txt", "old");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case { const char* what; std::string path; bool append; int64_t failAfter; int error; } cases[] = {
      {"a folder", folder, false, -1, EISDIR},
      {"a name ending in a slash", folder + "/", true, -1, EISDIR},
      {"a FIFO", fifo, false, -1, EINVAL},
      {"a file where a folder should be", plain + "/sub/f.txt", false, -1, ENOTDIR},
      {"a name too long", dir / std::string(300, 'n'), false, -1, ENAMETOOLONG},
      {"a full disk, new file", dir / "new.txt", false, 0, ENOSPC},
      {"a full disk, replacing", old, false, 2, ENOSPC},
      {"a full disk, appending", old, true, 1, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SafeFileFailWritesAfter(c.failAfter);
    errno = 0;
    EXPECT_FALSE(SafeWriteFile(c.path, "content", c.append));
    EXPECT_EQ(errno, c.error) << std::strerror(errno);
    SafeFileFailWritesAfter(-1);
  }
  EXPECT_EQ(ReadBytes(old), "old");
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"folder", "plain", "old.txt", "fifo"}));
}

TEST_F(SafeFileTest, FailedWriteLeavesTheOriginalAndNoTemporaryFile) {
  const std::string big = Pattern(200000);
  struct Case { const char* what; std::string before; bool append; int64_t failAfter; } cases[] = {
      {"first byte", "original", false, 0},
      {"mid-write", "original", false, 3},
      {"copying the old bytes", big, true, 70000},
      {"after the old bytes", big, true, 200002},
      {"new file", "", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool exists = !c.before.empty();
    const std::string path = exists ? dir.File("f.txt", c.before) : dir / "f.txt";
    if (exists) ::chmod(path.c_str(), 0604);
    SafeFileFailWritesAfter(c.failAfter);
    EXPECT_FALSE(SafeWriteFile(path, "replacement text", c.append));
    SafeFileFailWritesAfter(-1);
    if (exists) {
      EXPECT_EQ(ReadBytes(path), c.before);
      EXPECT_EQ(Mode(path), 0604u);
      EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"f.txt"}));
    } else {
      EXPECT_TRUE(Entries(dir.Path()).empty());
    }
    fs::remove(path);
  }
}

TEST_F(SafeFileTest, SeamAllowsWritesUpToItsLimit) {
  const std::string path = dir / "f.txt";
  SafeFileFailWritesAfter(5);
  EXPECT_TRUE(SafeWriteFile(path, "12345"));
  EXPECT_FALSE(SafeWriteFile(path, "123456"));
  EXPECT_EQ(ReadBytes(path), "12345");
  SafeFileFailWritesAfter(-1);
  EXPECT_TRUE(SafeWriteFile(path, "123456"));
  EXPECT_EQ(ReadBytes(path), "123456");
}

// Under a file-size limit (RLIMIT_FSIZE) a write that would pass it fails
// with EFBIG: the old file stays, no temporary file is left, a write that
// fits still succeeds. Run in a process of its own, started anew, so that
// the test process keeps its limit and the signal's action is the usual one
// until the writer changes it: a writer that leaves it kills that process.
TEST_F(SafeFileTest, AWritePastTheFileSizeLimitFailsWithEfbigAndLeavesNothing) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr size_t kLimit = 64 * 1024;
  const auto run = [this] {
    std::string failures;
    const auto check = [&](bool AOk, const std::string& AWhat) {
      if (!AOk) failures += AWhat + "\n";
    };
    const std::string data = Pattern(2 * kLimit);
    const std::string past = dir.File("past.txt", data);  // made while no limit holds
    const std::string old = dir.File("old.txt", "old");
    const struct rlimit limit {kLimit, RLIM_INFINITY};
    check(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "limit not lowered");
    const struct {
      const char* what;
      std::string path;
      bool append;
      std::vector<size_t> chunks;
    } cases[] = {
        {"replacing, one chunk past the limit", old, false, {kLimit + 1}},
        // The chunk that reaches the limit is written in part, then fails.
        {"replacing, the limit reached inside a chunk", old, false, {kLimit / 2, kLimit / 2 + 10}},
        {"a new file, unnamed until it is complete", dir / "new.txt", false, {kLimit, 1}},
        {"appending to a file already past the limit", past, true, {1}},
    };
    for (const auto& c : cases) {
      const std::string before = ReadBytes(c.path);
      TSafeFileWriter w;
      bool ok = w.Open(c.path, c.append);
      for (size_t at = 0, i = 0; ok && i < c.chunks.size(); at += c.chunks[i++])
        ok = w.Write(std::string_view(data).substr(at, c.chunks[i]));
      ok = ok && w.Commit();
      const int error = errno;
      check(!ok && error == EFBIG, std::string(c.what) + ": not failed with EFBIG but " + std::strerror(error));
      check(ReadBytes(c.path) == before, std::string(c.what) + ": target changed");
      check(Entries(dir.Path()) == std::set<std::string>{"old.txt", "past.txt"},
            std::string(c.what) + ": an entry left");
    }
    // In a group: the file past the limit fails at once, the others commit.
    {
      TSafeFileGroup group(TSafeFileGroup::TLimits{100, int64_t{1} << 40, std::chrono::hours(1)});
      group.SetTag(1);
      check(SafeWriteFile(old, "fits"), "group: a file that fits failed");
      group.SetTag(2);
      errno = 0;
      check(!SafeWriteFile(dir / "big.txt", data) && errno == EFBIG, "group: not failed with EFBIG");
      check(group.Commit() && group.TakeOutcomes().size() == 1, "group: commit failed");
    }
    check(ReadBytes(old) == "fits", "group: the file that fits not written");
    check(SafeWriteFile(dir / "exact.txt", data.substr(0, kLimit)), "a file up to the limit failed");
    check(Entries(dir.Path()) == std::set<std::string>{"exact.txt", "old.txt", "past.txt"}, "entries at the end");
    fs::remove_all(dir.Path());  // this process ends without the fixture's clean-up
    std::fputs(failures.c_str(), stderr);
    std::_Exit(failures.empty() ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(SafeFileTest, ReadOnlyFileIsKeptForOrdinaryUsers) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string path = dir.File("ro.txt", "protected");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(SafeWriteFile(path, "x"));
  EXPECT_FALSE(SafeWriteFile(path, "x", true));
  EXPECT_EQ(ReadBytes(path), "protected");
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"ro.txt"}));
}

TEST_F(SafeFileTest, WriterBuildsTheContentFromChunks) {
  const std::string big = Pattern(300000);
  for (bool append : {false, true}) {
    SCOPED_TRACE(append);
    const std::string path = dir.File("f.txt", "old|");
    ::chmod(path.c_str(), 0640);
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(path, append));
    EXPECT_TRUE(w.IsOpen());
    EXPECT_FALSE(w.Open(path, append));  // one file at a time
    for (size_t i = 0; i < big.size(); i += 70001) ASSERT_TRUE(w.Write(std::string_view(big).substr(i, 70001)));
    ASSERT_TRUE(w.Write(""));
    // Nothing of the new content shows before the commit.
    EXPECT_EQ(ReadBytes(path), "old|");
    EXPECT_EQ(Entries(dir.Path()).size(), 2u);
    ASSERT_TRUE(w.Commit());
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(ReadBytes(path), append ? "old|" + big : big);
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"f.txt"}));
  }
}

TEST_F(SafeFileTest, WriterOfALargeFileStartsWritingBackAsItGoes) {
  // More than twice the amount after which writing to the disk is started
  // while the chunks still come.
  const std::string chunk = Pattern((size_t{1} << 20) + 7);
  const std::string path = dir.File("big.bin", "old");
  TSafeFileWriter w;
  ASSERT_TRUE(w.Open(path));
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(w.Write(chunk));
  EXPECT_EQ(ReadBytes(path), "old");
  ASSERT_TRUE(w.Commit());
  const std::string got = ReadBytes(path);
  ASSERT_EQ(got.size(), 17 * chunk.size());
  for (int i = 0; i < 17; ++i) ASSERT_EQ(got.compare(i * chunk.size(), chunk.size(), chunk), 0) << i;
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"big.bin"}));
}

TEST_F(SafeFileTest, WriterThatIsNotCommittedLeavesTheTargetAsItWas) {
  const struct {
    const char* what;
    bool exists;
    int how;  // 0 destroyed, 1 aborted, 2 a write fails
  } cases[] = {
      {"destroyed, existing target", true, 0}, {"destroyed, new target", false, 0},
      {"aborted, existing target", true, 1},   {"aborted, new target", false, 1},
      {"write fails, existing target", true, 2}, {"write fails, new target", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.exists ? dir.File("f.txt", "original") : dir / "f.txt";
    {
      TSafeFileWriter w;
      ASSERT_TRUE(w.Open(path));
      ASSERT_TRUE(w.Write("first chunk "));
      if (c.how == 1) {
        w.Abort();
        EXPECT_FALSE(w.IsOpen());
        EXPECT_FALSE(w.Write("more"));
        EXPECT_FALSE(w.Commit());
      } else if (c.how == 2) {
        SafeFileFailWritesAfter(15);
        EXPECT_FALSE(w.Write("second chunk"));
        SafeFileFailWritesAfter(-1);
        // A failed writer stays failed: no gap in the content can be committed.
        EXPECT_FALSE(w.Write("third chunk"));
        EXPECT_FALSE(w.Commit());
      }
    }
    if (c.exists) {
      EXPECT_EQ(ReadBytes(path), "original");
      EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"f.txt"}));
    } else {
      EXPECT_TRUE(Entries(dir.Path()).empty());
    }
    fs::remove(path);
  }
}

TEST_F(SafeFileTest, WriterRefusesWhatSafeWriteFileRefuses) {
  const std::string plain = dir.File("plain", "x");
  const std::string folder = dir.Folder("folder");
  TSafeFileWriter w;
  for (const std::string& path : {plain + "/f.txt", folder, std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(w.Open(path));
    EXPECT_FALSE(w.IsOpen());
    EXPECT_FALSE(w.Write("x"));
    EXPECT_FALSE(w.Commit());
  }
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"plain", "folder"}));
}

// Inside a deferred-folder-flush scope every write still lands whole at
// once; each folder is flushed once when the outermost scope ends, however
// many files went there, and never more often than without the scope.
TEST_F(SafeFileTest, DeferredFolderFlushFlushesEachFolderOnceAtTheEnd) {
  const std::string a = dir / "a", b = dir / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  const uint64_t before = SafeFileFolderFlushesForTests();
  {
    TDeferredFolderFlush run;
    for (int i = 0; i < 5; ++i) {
      for (const std::string& folder : {a, b}) {
        const std::string path = folder + "/f" + std::to_string(i % 3) + ".txt";
        ASSERT_TRUE(SafeWriteFile(path, "content " + std::to_string(i)));
        EXPECT_EQ(ReadBytes(path), "content " + std::to_string(i));
      }
    }
    {
      TDeferredFolderFlush inner;
      ASSERT_TRUE(SafeWriteFile(a + "/inner.txt", "x"));
      ASSERT_TRUE(SafeWriteFile(dir / "top.txt", "y"));
    }
    // The inner scope handed its folders on: nothing flushed yet.
    EXPECT_EQ(SafeFileFolderFlushesForTests(), before);
    EXPECT_EQ(Entries(a), (std::set<std::string>{"f0.txt", "f1.txt", "f2.txt", "inner.txt"}));
  }
  EXPECT_EQ(SafeFileFolderFlushesForTests(), before + 3);
  // Without a scope, each commit flushes its folder again.
  ASSERT_TRUE(SafeWriteFile(a + "/f0.txt", "again"));
  ASSERT_TRUE(SafeWriteFile(a + "/f1.txt", "again"));
  EXPECT_EQ(SafeFileFolderFlushesForTests(), before + 5);
}

namespace {
std::mutex gFlushedLock;
std::vector<TFileIdentity> gFlushed;
void NoteFlushed(const TFileIdentity& folder) {
  std::lock_guard guard(gFlushedLock);
  gFlushed.push_back(folder);
}
// Moves the folder gSwapFolder away to gSwappedTo and puts a link to
// gLinkTo at its name.
std::string gSwapFolder, gSwappedTo, gLinkTo, gSwapAfterRenameOf;
void SwapFolderForLink() {
  if (::rename(gSwapFolder.c_str(), gSwappedTo.c_str()) == 0) (void)!::symlink(gLinkTo.c_str(), gSwapFolder.c_str());
}
void SwapFolderAfterRename(const std::string& path) {
  if (path == gSwapAfterRenameOf) SwapFolderForLink();
}
}  // namespace

// A folder renamed into is flushed through the descriptor its write reached
// it by, never opened again by its path: moved away after the rename, with
// a link to another folder put at its name, it is still the folder flushed,
// in a deferred-flush scope and in a group (whose folders are flushed after
// all its renames), and the other folder is not.
TEST_F(SafeFileTest, AFolderIsFlushedThroughItsWritesDescriptorNotItsPath) {
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "in a group" : "in a deferred-flush scope");
    TempDir d;
    const std::string sub = d.Folder("G/sub"), other = d.Folder("G/other"), elsewhere = d.Folder("elsewhere");
    const TFileIdentity written = FileIdentityOf(sub, false), linked = FileIdentityOf(elsewhere, false);
    gSwapFolder = sub;
    gSwappedTo = d / "G/moved";
    gLinkTo = elsewhere;
    gFlushed.clear();
    SafeFileFolderFlushedForTests(&NoteFlushed);
    if (grouped) {
      // After the second file's rename: the first one's has been looked at.
      gSwapAfterRenameOf = other + "/b.txt";
      SafeFileAfterRenameForTests(&SwapFolderAfterRename);
      TSafeFileGroup group(TSafeFileGroup::TLimits{100, int64_t{1} << 40, std::chrono::hours(1)});
      ASSERT_TRUE(SafeWriteFile(sub + "/a.txt", "a"));
      ASSERT_TRUE(SafeWriteFile(other + "/b.txt", "b"));
      EXPECT_TRUE(group.Commit());
      SafeFileAfterRenameForTests(nullptr);
    } else {
      TDeferredFolderFlush scope;
      ASSERT_TRUE(SafeWriteFile(sub + "/a.txt", "a"));
      SwapFolderForLink();
    }
    SafeFileFolderFlushedForTests(nullptr);
    ASSERT_TRUE(fs::is_symlink(sub));
    EXPECT_EQ(ReadBytes(d / "G/moved/a.txt"), "a");
    const auto flushed = [](const TFileIdentity& folder) {
      return std::count_if(gFlushed.begin(), gFlushed.end(), [&](const TFileIdentity& f) { return f.Is(folder); });
    };
    EXPECT_EQ(flushed(written), 1);
    EXPECT_EQ(flushed(linked), 0);
    EXPECT_EQ(gFlushed.size(), grouped ? 2u : 1u);
  }
}

namespace {
std::set<pid_t> gFlushingThreads;
void NoteFlushingThread(const TFileIdentity&) {
  std::lock_guard guard(gFlushedLock);
  gFlushingThreads.insert(::gettid());
}
}  // namespace

// A group flushes the folders of all its commits on threads it starts once
// and keeps while it lives, never on new ones for each commit: ten commits
// of twenty folders each are flushed by at most the pool's threads and the
// committing one, and those threads are gone once the group is.
TEST_F(SafeFileTest, AGroupFlushesTheFoldersOfAllItsCommitsOnThreadsItKeeps) {
  constexpr int kCommits = 10, kFolders = 20;
  std::vector<std::string> folders;
  for (int i = 0; i < kCommits * kFolders; ++i) folders.push_back(dir.Folder("d" + std::to_string(i)));
  gFlushingThreads.clear();
  const uint64_t before = SafeFileFolderFlushesForTests();
  SafeFileFolderFlushedForTests(&NoteFlushingThread);
  {
    TSafeFileGroup group(TSafeFileGroup::TLimits{kFolders, int64_t{1} << 40, std::chrono::hours(1)});
    for (const std::string& folder : folders) ASSERT_TRUE(SafeWriteFile(folder + "/f", "x"));
    EXPECT_TRUE(group.Commit());
  }
  SafeFileFolderFlushedForTests(nullptr);
  EXPECT_EQ(SafeFileFolderFlushesForTests(), before + folders.size());
  EXPECT_LE(gFlushingThreads.size(), safefile_detail::TFolderFlushPool::kThreads);
  for (const pid_t thread : gFlushingThreads) {
    if (thread == ::gettid()) continue;
    EXPECT_FALSE(fs::exists("/proc/self/task/" + std::to_string(thread))) << thread;
  }
  for (const std::string& folder : folders) EXPECT_EQ(ReadBytes(folder + "/f"), "x") << folder;
}

// A deferred-flush scope over very many folders keeps few of their
// descriptors: within a low limit of open descriptors every write still
// succeeds, and each folder is flushed once.
TEST_F(SafeFileTest, ADeferredFlushOverManyFoldersStaysWithinTheDescriptorLimit) {
  TempDir d;
  constexpr int kFolders = 400;
  std::vector<std::string> folders;
  for (int i = 0; i < kFolders; ++i) folders.push_back(d.Folder("f" + std::to_string(i)));
  TDescriptorLimitKept limit;
  ASSERT_TRUE(limit.LowerTo(256));
  const uint64_t before = SafeFileFolderFlushesForTests();
  int written = 0;
  {
    TDeferredFolderFlush scope;
    for (const std::string& folder : folders)
      for (const char* name : {"/a.txt", "/b.txt"}) written += SafeWriteFile(folder + name, "x") ? 1 : 0;
  }
  limit.PutBack();
  EXPECT_EQ(written, 2 * kFolders);
  EXPECT_EQ(SafeFileFolderFlushesForTests() - before, static_cast<uint64_t>(kFolders));
}

namespace {

// Runs `fn` in a child process as the unprivileged user kOther, with the
// given supplementary groups; its result is the child's exit status (-1
// when the child could not become that user).
int RunAsOtherUser(const std::vector<gid_t>& groups, int (*fn)(const std::string&), const std::string& arg) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) _exit(255);
    _exit(fn(arg));
  }
  int ws = 0;
  if (pid < 0 || ::waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws)) return -1;
  return WEXITSTATUS(ws) == 255 ? -1 : WEXITSTATUS(ws);
}

// Replaces the file and tells what the writer reported, as bits: 1 written,
// 2 owner kept, 4 group kept, 8 set-ID bits dropped.
int ReplaceAndReport(const std::string& path) {
  TSafeFileWriter w;
  if (!w.Open(path) || !w.Write("converted") || !w.Commit()) return 0;
  const TSafeWriteOwnership& o = w.Report().Ownership;
  return 1 | (o.OwnerKept ? 2 : 0) | (o.GroupKept ? 4 : 0) | (o.SetIdDropped ? 8 : 0);
}

}  // namespace

// Replacing a file keeps its owner and group where the system allows; where
// it does not, the set-ID bits are dropped (a set-ID file of someone else
// never becomes one of the converting user) and the writer says so.
TEST_F(SafeFileTest, OwnerGroupAndSetIdBitsAreKeptOrTheBitsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and to switch user";
  const struct {
    const char* what;
    bool asOther;       // converted by kOther (else by root)
    uid_t uid;          // owner of the file before
    gid_t gid;          // group of the file before
    unsigned mode;      // bits before
    std::vector<gid_t> otherGroups;
    int report;         // ReplaceAndReport bits
    uid_t newUid;
    gid_t newGid;
    unsigned newMode;
  } cases[] = {
      {"root keeps another user's set-ID file", false, kOther, kOther, 06755, {}, 1 | 2 | 4, kOther, kOther, 06755},
      {"root keeps a plain file's owner", false, kOther, 0, 0640, {}, 1 | 2 | 4, kOther, 0, 0640},
      {"a user converts root's 06777 file", true, 0, 0, 06777, {}, 1 | 8, kOther, kOther, 0777},
      {"a user converts root's 0666 file", true, 0, 0, 0666, {}, 1, kOther, kOther, 0666},
      {"a user in the file's group keeps the group", true, 0, 100, 02775, {100}, 1 | 4 | 8, kOther, 100, 0775},
      {"a user's own set-ID file stays one", true, kOther, kOther, 04755, {}, 1 | 2 | 4, kOther, kOther, 04755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ASSERT_EQ(::chmod(d.Path().c_str(), 0777), 0);  // the converting user may write the folder
    const std::string path = d.File("tool", "original");
    ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const int got = c.asOther ? RunAsOtherUser(c.otherGroups, &ReplaceAndReport, path) : ReplaceAndReport(path);
    if (got < 0) GTEST_SKIP() << "cannot switch to user " << kOther;
    EXPECT_EQ(got, c.report);
    EXPECT_EQ(ReadBytes(path), "converted");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.newUid);
    EXPECT_EQ(st.st_gid, c.newGid);
    EXPECT_EQ(st.st_mode & 07777, c.newMode);
  }
}

// Group commit: nothing replaces its target before the group commits; then
// every file is there whole, flushed by one syncfs per file system, with its
// tag in the outcomes, in the order the writers committed.
TEST_F(SafeFileTest, GroupReplacesItsTargetsOnlyWhenItCommits) {
  const std::string a = dir.File("a.txt", "old a"), b = dir / "b.txt";
  const TSafeFileFlushCounts before = SafeFileFlushCountsForTests();
  const uint64_t foldersBefore = SafeFileFolderFlushesForTests();
  TSafeFileGroup group(TSafeFileGroup::TLimits{100, int64_t{1} << 40, std::chrono::hours(1)});
  group.SetTag(7);
  ASSERT_TRUE(SafeWriteFile(a, "new a"));
  group.SetTag(8);
  ASSERT_TRUE(SafeWriteFile(b, "new b"));
  EXPECT_EQ(ReadBytes(a), "old a");
  EXPECT_FALSE(fs::exists(b));
  // a and its temporary file; the new b has no name until the commit
  EXPECT_EQ(Entries(dir.Path().string()).size(), 2u);
  ASSERT_TRUE(group.HasPending());
  EXPECT_EQ(group.FirstPendingTag(), 7);
  EXPECT_TRUE(group.Commit());
  EXPECT_EQ(ReadBytes(a), "new a");
  EXPECT_EQ(ReadBytes(b), "new b");
  EXPECT_EQ(Entries(dir.Path().string()), (std::set<std::string>{"a.txt", "b.txt"}));
  const auto outcomes = group.TakeOutcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].Tag, 7);
  EXPECT_TRUE(outcomes[0].Ok);
  EXPECT_EQ(outcomes[1].Tag, 8);
  EXPECT_TRUE(outcomes[1].Ok);
  EXPECT_TRUE(group.TakeOutcomes().empty());
  const TSafeFileFlushCounts after = SafeFileFlushCountsForTests();
  EXPECT_EQ(after.FileSystemFlushes, before.FileSystemFlushes + 1);
  EXPECT_EQ(after.FileFlushes, before.FileFlushes);
  EXPECT_EQ(SafeFileFolderFlushesForTests(), foldersBefore + 1);
}

// The count and byte bounds commit at once, as the file that reaches them
// arrives; a group of one file is flushed by its own fsync.
TEST_F(SafeFileTest, GroupCommitsWhenItsCountOrBytesBoundIsReached) {
  struct Case {
    const char* name;
    size_t maxFiles;
    int64_t maxBytes;
    size_t fileSize;
    int files;
    size_t pendingAfter;   // files still pending at the end
    uint64_t syncfsCalls;  // commits of more than one file
  };
  const Case cases[] = {
      {"three files each", 3, int64_t{1} << 40, 10, 7, 1, 2},
      {"bytes reached by the second file", 100, 150, 100, 5, 1, 2},
      {"every file over the byte bound", 100, 50, 100, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const TSafeFileFlushCounts before = SafeFileFlushCountsForTests();
    TSafeFileGroup group(TSafeFileGroup::TLimits{c.maxFiles, c.maxBytes, std::chrono::hours(1)});
    for (int i = 0; i < c.files; ++i) {
      group.SetTag(i);
      ASSERT_TRUE(SafeWriteFile(folder / ("f" + std::to_string(i)), std::string(c.fileSize, 'x')));
    }
    size_t onDisk = 0;
    for (int i = 0; i < c.files; ++i) onDisk += fs::exists(folder / ("f" + std::to_string(i))) ? 1 : 0;
    EXPECT_EQ(onDisk, c.files - c.pendingAfter);
    EXPECT_EQ(group.TakeOutcomes().size(), c.files - c.pendingAfter);
    const TSafeFileFlushCounts after = SafeFileFlushCountsForTests();
    EXPECT_EQ(after.FileSystemFlushes - before.FileSystemFlushes, c.syncfsCalls);
    EXPECT_TRUE(group.Commit());
    EXPECT_EQ(EntriesIn(folder.Path()), static_cast<size_t>(c.files));
  }
}

// A failed rename (the target became a folder meanwhile) fails that file
// only; a destroyed group removes what is pending and touches no target.
TEST_F(SafeFileTest, GroupFailuresStayPerFileAndAnAbortedGroupLeavesNothing) {
  const std::string a = dir / "a.txt", b = dir / "b.txt", c = dir.File("c.txt", "old c");
  {
    TSafeFileGroup group;
    group.SetTag(1);
    ASSERT_TRUE(SafeWriteFile(a, "a"));
    group.SetTag(2);
    ASSERT_TRUE(SafeWriteFile(b, "b"));
    fs::create_directories(a + "/inside");
    EXPECT_FALSE(group.Commit());
    const auto outcomes = group.TakeOutcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0].Ok);
    EXPECT_TRUE(outcomes[1].Ok);
    EXPECT_EQ(ReadBytes(b), "b");
    EXPECT_TRUE(group.Commit());  // the failure was reported once
    group.SetTag(3);
    ASSERT_TRUE(SafeWriteFile(c, "new c"));
  }
  EXPECT_EQ(ReadBytes(c), "old c");
  EXPECT_EQ(Entries(dir.Path().string()), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// A group opened inside another joins it: the outer one commits and decides.
TEST_F(SafeFileTest, InnerGroupJoinsTheOuterOne) {
  const std::string a = dir / "a.txt";
  TSafeFileGroup outer;
  outer.SetTag(5);
  {
    TSafeFileGroup inner;
    EXPECT_TRUE(inner.Joined());
    ASSERT_TRUE(SafeWriteFile(a, "a"));
    EXPECT_TRUE(inner.Commit());
    EXPECT_FALSE(fs::exists(a));
  }
  EXPECT_TRUE(outer.HasPending());
  EXPECT_TRUE(outer.Commit());
  EXPECT_EQ(ReadBytes(a), "a");
  EXPECT_EQ(outer.TakeOutcomes().at(0).Tag, 5);
}

// A child forked from a process whose closing threads run (a test doing
// work as another user) has none of them, and one may have held their lock
// at the fork: the child's replaced files are closed at once, by itself,
// and it never waits for that lock, nor, ending by exit(), which destroys
// the closer, for the parent's threads waiting on its condition variable.
TEST_F(SafeFileTest, AForkedChildClosesReplacedFilesItselfAndEndsWithoutTheParentsThreads) {
  const struct {
    const char* Name;
    void (*End)(int);
  } ends[] = {{"_exit", ::_exit}, {"exit", std::exit}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.Name);
    TempDir d;
    const std::string path = d.File("notes.txt", "old");
    // Replacing hands the old file's descriptor to the closing threads.
    for (const char* text : {"one", "two"}) ASSERT_TRUE(SafeWriteFile(path, text));
    // They are idle, waiting for work, when the child is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(20);  // a child that waits for a lock or for threads nobody has ends
      std::vector<int> fds;
      for (int i = 0; i < 3; ++i) fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      const std::vector<int> opened = fds;
      safefile_detail::TBackgroundCloser::Instance().Close(fds.back());
      fds.pop_back();
      safefile_detail::TBackgroundCloser::Instance().CloseAll(fds);
      bool closed = true;
      for (int fd : opened) closed = closed && ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
      e.End(closed && SafeWriteFile(path, "child") ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), "child");
  }
}

namespace {

// How many descriptors of this process reach the file or folder APath (as
// /proc shows what each reaches).
size_t DescriptorsReaching(const std::string& APath) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path to = fs::read_symlink(e.path(), error);
    if (!error && to == APath) ++n;
  }
  return n;
}

// What the hooks below found: the descriptors that reached the folder or a
// temporary file of the write or removal in hand.
std::string gHeldIn;
size_t gReachingFolder = 0, gReachingTemporary = 0;
void CountWhatReachesTheFolder(const std::string&) {
  gReachingFolder = DescriptorsReaching(gHeldIn);
  gReachingTemporary = 0;
  for (const auto& e : fs::directory_iterator(gHeldIn))
    if (IsTemporaryName(e.path().filename().string())) gReachingTemporary += DescriptorsReaching(e.path());
}

}  // namespace

// Where numbers last, a write and a removal keep open no more than they
// need, so that a run under a very low limit has room for them: a file
// written under a temporary name is closed before its rename (its number
// lasts without it; where numbers do not last it is held until the look
// after the rename), and a removal reaches the name's folder by one
// descriptor, unless a link there is followed.
TEST_F(SafeFileTest, WhereNumbersLastAWriteAndARemovalKeepOpenNoMoreThanTheyNeed) {
  const std::string sub = dir.Folder("sub"), path = sub + "/f.txt";
  gHeldIn = sub;
  SafeFileBeforeRenameForTests(&CountWhatReachesTheFolder);
  for (const bool numbersLast : {true, false}) {
    SCOPED_TRACE(numbersLast ? "numbers last" : "numbers do not last");
    ASSERT_TRUE(SafeWriteFile(path, "old"));
    NumbersDoNotLastForTests(!numbersLast);
    gReachingTemporary = 99;
    EXPECT_TRUE(SafeWriteFile(path, "new"));
    NumbersDoNotLastForTests(false);
    EXPECT_EQ(gReachingTemporary, numbersLast ? 0u : 1u);
    EXPECT_EQ(ReadBytes(path), "new");
  }
  SafeFileBeforeRenameForTests(nullptr);
  SafeFileAfterUnlinkForTests(&CountWhatReachesTheFolder);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  gReachingFolder = 99;
  EXPECT_TRUE(RemoveFileUnderLinkRule(path, TFileVersion::Of(st)));
  SafeFileAfterUnlinkForTests(nullptr);
  EXPECT_EQ(gReachingFolder, 1u);
  EXPECT_FALSE(fs::exists(path));
}

// A folder on a target's way is pinned (its descriptor kept while the target
// is in flight) only where nothing else tells it again: one whose proof
// lasts is told by it, and its descriptor stays among those the run lets
// go of, so that a long way leaves room under a low limit.
TEST_F(SafeFileTest, OnlyAFolderWithoutALastingProofIsPinnedForATargetInFlight) {
  for (const auto kinds : {TFileProofsForTests::All, TFileProofsForTests::None}) {
    SCOPED_TRACE(kinds == TFileProofsForTests::All ? "lasting proofs" : "no proofs");
    FileProofsForTests(kinds);
    TempDir d;
    const std::string out = d.Folder("out");
    const auto run = std::make_shared<TRunFolders>();
    TSafeWriteFolder folder = InRun(out, run);
    EXPECT_TRUE(MakeFoldersForWrite(out + "/a/b/c", TFolderCopy{}, nullptr, &folder));
    FileProofsForTests(TFileProofsForTests::All);
    EXPECT_EQ(run->AnyPinned(), kinds == TFileProofsForTests::None);
  }
}

// Under a limit of open descriptors so low that a sixteenth of what a run
// shares out is less than one, a replaced file handed to the closing
// threads is closed at once: none waits there beside what the run counts.
TEST_F(SafeFileTest, UnderAVeryLowLimitAFileToCloseIsClosedAtOnce) {
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const std::vector<int> opened = fds;
  struct rlimit low = old;
  // Above every descriptor open now, so that nothing fails for it.
  low.rlim_cur = static_cast<rlim_t>(*std::max_element(fds.begin(), fds.end()) + 8);
  ASSERT_LT(low.rlim_cur, rlim_t{32});  // a sixteenth of half of it is less than one
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  safefile_detail::TBackgroundCloser::Instance().Close(fds.back());
  fds.pop_back();
  safefile_detail::TBackgroundCloser::Instance().CloseAll(fds);
  std::vector<int> stillOpen;
  for (int fd : opened)
    if (::fcntl(fd, F_GETFD) != -1) stillOpen.push_back(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(stillOpen, std::vector<int>{});
}

// In the background, a group's commits run beside the writes that follow:
// every target is replaced in the order written, a failure stays with its
// file, nothing temporary is left, and an outcome comes only after its
// folder was flushed.
TEST_F(SafeFileTest, BackgroundCommitsKeepTheOrderAndThePerFileOutcomes) {
  TSafeFileGroup::TLimits limits{3, int64_t{1} << 40, std::chrono::hours(1)};
  limits.Background = true;
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i)
    paths.push_back(i % 2 == 0 ? dir.File("f" + std::to_string(i), "old") : dir / ("f" + std::to_string(i)));
  const uint64_t foldersBefore = SafeFileFolderFlushesForTests();
  TSafeFileGroup group(limits);
  std::vector<int64_t> tags;
  for (int i = 0; i < 10; ++i) {
    group.SetTag(i);
    ASSERT_TRUE(SafeWriteFile(paths[i], "new " + std::to_string(i)));
    // A folder takes the place of the new file 7 before its commit.
    if (i == 7) fs::create_directories(paths[7] + "/inside");
    for (const auto& o : group.TakeOutcomes()) tags.push_back(o.Tag);
    EXPECT_GE(SafeFileFolderFlushesForTests() - foldersBefore, (tags.size() + 2) / 3) << i;
  }
  EXPECT_FALSE(group.Commit());
  for (const auto& o : group.TakeOutcomes()) tags.push_back(o.Tag);
  EXPECT_EQ(tags, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (int i = 0; i < 10; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(ReadBytes(paths[i]), "new " + std::to_string(i)) << i;
  }
  EXPECT_TRUE(fs::is_directory(paths[7]));
  EXPECT_EQ(EntriesIn(dir.Path()), 10u);
}

// A thread that writes for another one collects its files; they replace
// their targets only when the group that adopts them commits, with the tags
// they were written under. Files never adopted are removed. A name taken
// by another program before the commit is replaced, as a rename would.
TEST_F(SafeFileTest, CollectedFilesAreCommittedByTheAdoptingGroup) {
  const std::string a = dir.File("a.txt", "old a"), b = dir / "b.txt", c = dir.File("c.txt", "old c");
  TSafeFileGroup::THandOver kept, dropped;
  std::thread([&] {
    TSafeFileGroup collector{TSafeFileGroup::TCollect{}};
    collector.SetTag(4);
    ASSERT_TRUE(SafeWriteFile(a, "new a"));
    ASSERT_TRUE(SafeWriteFile(b, "new b"));
    kept = collector.TakePending();
    collector.SetTag(5);
    ASSERT_TRUE(SafeWriteFile(c, "new c"));
    dropped = collector.TakePending();
  }).join();
  EXPECT_TRUE(kept.FirstIdentity().Known);
  EXPECT_EQ(ReadBytes(a), "old a");
  EXPECT_FALSE(fs::exists(b));
  dropped = {};
  EXPECT_EQ(ReadBytes(c), "old c");
  EXPECT_EQ(EntriesIn(dir.Path()), 3u);  // a, c and a's temporary file
  {
    std::ofstream(b) << "theirs";
    TSafeFileGroup group;
    group.Adopt(std::move(kept));
    EXPECT_TRUE(group.HasPending());
    EXPECT_EQ(group.FirstPendingTag(), 4);
    EXPECT_TRUE(group.Commit());
    const auto outcomes = group.TakeOutcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].Tag, 4);
    EXPECT_EQ(outcomes[1].Tag, 4);
  }
  EXPECT_EQ(ReadBytes(a), "new a");
  EXPECT_EQ(ReadBytes(b), "new b");
  EXPECT_EQ(Entries(dir.Path().string()), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
}

namespace {
// The stop of a group whose second commit (first tag 2) is held before its
// flush: the rename of the first commit's first file waits until that hold
// has begun, and then stops (the flag, or the signal).
std::atomic<bool> gGroupStop{false};
std::atomic<bool> gSecondHeld{false};
std::string gStopAtRenameOf;
int gStopBySignal = 0;
std::chrono::steady_clock::time_point gStopDeadline;
bool HoldTheSecondCommit(int64_t firstTag) {
  if (firstTag != 2) return false;
  gSecondHeld = true;
  return std::chrono::steady_clock::now() < gStopDeadline;
}
// Stops the group: by gStopBySignal where set, else by its flag.
void StopTheGroup() {
  if (gStopBySignal != 0)
    ::raise(gStopBySignal);
  else
    gGroupStop = true;
}
void StopAtTheFirstRename(const std::string& path) {
  if (path != gStopAtRenameOf) return;
  while (!gSecondHeld && std::chrono::steady_clock::now() < gStopDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  StopTheGroup();
}
}  // namespace

// A stop (the group's flag, or a stop signal) while a background commit is
// held before its flush and the one before it renames its first file: that
// rename finishes, with its folder's flush; the rest of that commit, the
// held commit and the files pending are let go as never begun (targets
// untouched, no temporary file left, nothing flushed for them), their
// outcomes marked dropped.
TEST_F(SafeFileTest, AStopDropsTheCommitsNotRenamingAndFinishesTheRenamesBegun) {
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal ? "SIGTERM" : "the group's stop flag");
    TempDir d;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i)
      paths.push_back(i % 2 == 0 ? d.File("f" + std::to_string(i), "old") : d / ("f" + std::to_string(i)));
    gGroupStop = false;
    gSecondHeld = false;
    gStopAtRenameOf = paths[0];
    gStopBySignal = signal;
    gStopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A signal ignored where the tests were started is not caught: here it is.
    struct sigaction started {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &started), 0);
    if (signal != 0) std::signal(SIGTERM, SIG_DFL);
    const TSafeFileFlushCounts before = SafeFileFlushCountsForTests();
    const uint64_t foldersBefore = SafeFileFolderFlushesForTests();
    std::vector<TSafeFileGroup::TOutcome> outcomes;
    bool committed = true;
    {
      TStopSignalScope scope;
      TSafeFileGroup::TLimits limits{2, int64_t{1} << 40, std::chrono::hours(1)};
      limits.Background = true;
      TSafeFileGroup group(limits);
      group.StopWith(&gGroupStop);
      SafeFileBeforeRenameForTests(&StopAtTheFirstRename);
      SafeFileGroupHoldBeforeFlushForTests(&HoldTheSecondCommit);
      for (int i = 0; i < 5; ++i) {
        group.SetTag(i);
        ASSERT_TRUE(SafeWriteFile(paths[i], "new " + std::to_string(i)));
      }
      committed = group.Commit();
      outcomes = group.TakeOutcomes();
      SafeFileGroupHoldBeforeFlushForTests(nullptr);
      SafeFileBeforeRenameForTests(nullptr);
      EXPECT_EQ(StopSignalReceived(), signal);
    }
    ::sigaction(SIGTERM, &started, nullptr);
    EXPECT_TRUE(gSecondHeld);
    EXPECT_FALSE(committed);
    ASSERT_EQ(outcomes.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(outcomes[i].Tag, i);
      EXPECT_EQ(outcomes[i].Ok, i < 1);
      EXPECT_EQ(outcomes[i].Dropped, i >= 1);
    }
    EXPECT_EQ(ReadBytes(paths[0]), "new 0");
    EXPECT_FALSE(fs::exists(paths[1]));
    EXPECT_EQ(ReadBytes(paths[2]), "old");
    EXPECT_FALSE(fs::exists(paths[3]));
    EXPECT_EQ(ReadBytes(paths[4]), "old");
    EXPECT_EQ(Entries(d.Path()), (std::set<std::string>{"f0", "f2", "f4"}));
    EXPECT_EQ(SafeFileFlushCountsForTests().FileSystemFlushes, before.FileSystemFlushes + 1);
    EXPECT_EQ(SafeFileFolderFlushesForTests(), foldersBefore + 1);
  }
}

namespace {
// Stops the group (its flag, or SIGTERM) right after the rename of
// gStopAfterRenameOf.
std::string gStopAfterRenameOf;
void StopAfterTheRenameOf(const std::string& path) {
  if (path == gStopAfterRenameOf) StopTheGroup();
}
}  // namespace

// A stop between two renames of one commit, here or in the background, by
// the group's flag or a stop signal: no further rename begins. The files
// renamed before it keep their new content and their folders are flushed;
// the rest of the commit is let go as never begun (targets as they were, no
// temporary file left, their folder not flushed), outcomes marked dropped.
TEST_F(SafeFileTest, AStopBetweenTwoRenamesKeepsTheFilesRenamedAndDropsTheRest) {
  struct TCase {
    bool background;
    int signal;
  };
  for (const TCase c : {TCase{false, 0}, TCase{true, 0}, TCase{false, SIGTERM}, TCase{true, SIGTERM}}) {
    SCOPED_TRACE(std::string(c.background ? "in the background, " : "here, ") +
                 (c.signal ? "SIGTERM" : "the group's stop flag"));
    TempDir d;
    const std::string a = d.Folder("a"), b = d.Folder("b"), z = d.Folder("z");
    // Replacing one, new, replacing one, new: the stop comes after the second.
    const std::vector<std::string> paths = {d.File("a/f", "old"), b + "/f", d.File("z/f", "old"), z + "/g"};
    gGroupStop = false;
    gStopBySignal = c.signal;
    gStopAfterRenameOf = paths[1];
    gFlushed.clear();
    struct sigaction started {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &started), 0);
    if (c.signal != 0) std::signal(SIGTERM, SIG_DFL);
    std::vector<TSafeFileGroup::TOutcome> outcomes;
    bool committed = true;
    {
      TStopSignalScope scope;
      // The last file starts the commit, in the background where asked.
      TSafeFileGroup::TLimits limits{4, int64_t{1} << 40, std::chrono::hours(1)};
      limits.Background = c.background;
      TSafeFileGroup group(limits);
      group.StopWith(&gGroupStop);
      SafeFileAfterRenameForTests(&StopAfterTheRenameOf);
      SafeFileFolderFlushedForTests(&NoteFlushed);
      for (size_t i = 0; i < paths.size(); ++i) {
        group.SetTag(static_cast<int64_t>(i));
        ASSERT_TRUE(SafeWriteFile(paths[i], "new " + std::to_string(i)));
      }
      committed = group.Commit();
      outcomes = group.TakeOutcomes();
      SafeFileFolderFlushedForTests(nullptr);
      SafeFileAfterRenameForTests(nullptr);
      EXPECT_EQ(StopSignalReceived(), c.signal);
    }
    ::sigaction(SIGTERM, &started, nullptr);
    EXPECT_FALSE(committed);
    ASSERT_EQ(outcomes.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      EXPECT_EQ(outcomes[i].Tag, static_cast<int64_t>(i));
      EXPECT_EQ(outcomes[i].Ok, i < 2);
      EXPECT_EQ(outcomes[i].Dropped, i >= 2);
      EXPECT_EQ(outcomes[i].Error, i < 2 ? 0 : ECANCELED);
    }
    EXPECT_EQ(ReadBytes(paths[0]), "new 0");
    EXPECT_EQ(ReadBytes(paths[1]), "new 1");
    EXPECT_EQ(ReadBytes(paths[2]), "old");
    EXPECT_EQ(Entries(a), (std::set<std::string>{"f"}));
    EXPECT_EQ(Entries(b), (std::set<std::string>{"f"}));
    EXPECT_EQ(Entries(z), (std::set<std::string>{"f"}));
    const auto flushes = [](const std::string& folder) {
      const TFileIdentity id = FileIdentityOf(folder, false);
      return std::count_if(gFlushed.begin(), gFlushed.end(), [&](const TFileIdentity& f) { return f.Is(id); });
    };
    EXPECT_EQ(flushes(a), 1);
    EXPECT_EQ(flushes(b), 1);
    EXPECT_EQ(flushes(z), 0);
  }
}

namespace {
// A stop that only the group's listener takes in, as a window's Cancel is
// taken in when its input runs: posted right after the rename of
// gStopAfterRenameOf (or, with that empty, as the commit is about to flush),
// it becomes the group's flag when the listener is called next. A stop
// posted on another thread than the group's waits for that (up to a
// deadline): a commit in the background goes on only once the group's
// thread took it in.
std::atomic<bool> gStopPosted{false};
std::thread::id gGroupThread;
void PostAStop() {
  gStopPosted = true;
  if (std::this_thread::get_id() == gGroupThread) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gGroupStop && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void PostAStopAfterTheRenameOf(const std::string& path) {
  if (path == gStopAfterRenameOf) PostAStop();
}
bool PostAStopBeforeTheFlush(int64_t) {
  if (gStopAfterRenameOf.empty() && !gStopPosted) PostAStop();
  return false;
}
}  // namespace

// The listener given with the group's stop is called on the group's own
// thread only: right before each rename made there, and while that thread
// waits for a commit in the background. A stop posted before any rename of
// a commit of four files (before the first: here once the commit's content
// is flushed, in the background as it is about to flush; before the second,
// the third, the last; after the last), that only the listener takes in,
// lets no further rename begin: exactly the files renamed before it are
// kept, their outcomes Ok, and the rest of the commit is let go as never
// begun (targets as they were, new ones not made, no temporary file left,
// outcomes Dropped).
TEST_F(SafeFileTest, AStopTheListenerTakesInLetsNoFurtherRenameBegin) {
  constexpr size_t kFiles = 4;
  for (const bool background : {false, true}) {
    for (size_t renamedBefore = 0; renamedBefore <= kFiles; ++renamedBefore) {
      SCOPED_TRACE(std::string(background ? "in the background" : "here") + ", a stop after " +
                   std::to_string(renamedBefore) + " renames");
      TempDir d;
      // Replacing one, new, replacing one, new.
      std::vector<std::string> paths;
      for (size_t i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        paths.push_back(i % 2 == 0 ? d.File(name, "old") : d / name);
      }
      gGroupStop = false;
      gStopPosted = false;
      gStopAfterRenameOf = renamedBefore == 0 ? std::string() : paths[renamedBefore - 1];
      gGroupThread = std::this_thread::get_id();
      std::atomic<int> listened{0}, elsewhere{0};
      std::vector<TSafeFileGroup::TOutcome> outcomes;
      bool committed = false;
      {
        // The last file starts the commit, in the background where asked.
        TSafeFileGroup::TLimits limits{kFiles, int64_t{1} << 40, std::chrono::hours(1)};
        limits.Background = background;
        TSafeFileGroup group(limits);
        group.StopWith(&gGroupStop, [&] {
          ++listened;
          if (std::this_thread::get_id() != gGroupThread) ++elsewhere;
          if (gStopPosted) gGroupStop = true;
        });
        SafeFileAfterRenameForTests(&PostAStopAfterTheRenameOf);
        SafeFileGroupHoldBeforeFlushForTests(&PostAStopBeforeTheFlush);
        for (size_t i = 0; i < paths.size(); ++i) {
          group.SetTag(static_cast<int64_t>(i));
          ASSERT_TRUE(SafeWriteFile(paths[i], "new " + std::to_string(i)));
        }
        committed = group.Commit();
        outcomes = group.TakeOutcomes();
        SafeFileGroupHoldBeforeFlushForTests(nullptr);
        SafeFileAfterRenameForTests(nullptr);
      }
      EXPECT_TRUE(gStopPosted);
      EXPECT_GT(listened, 0);
      EXPECT_EQ(elsewhere, 0);
      EXPECT_EQ(committed, renamedBefore == kFiles);
      ASSERT_EQ(outcomes.size(), paths.size());
      std::set<std::string> entries;
      for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const bool renamed = i < renamedBefore;
        EXPECT_EQ(outcomes[i].Tag, static_cast<int64_t>(i));
        EXPECT_EQ(outcomes[i].Ok, renamed);
        EXPECT_EQ(outcomes[i].Dropped, !renamed);
        EXPECT_EQ(outcomes[i].Error, renamed ? 0 : ECANCELED);
        if (renamed)
          EXPECT_EQ(ReadBytes(paths[i]), "new " + std::to_string(i));
        else if (i % 2 == 0)
          EXPECT_EQ(ReadBytes(paths[i]), "old");
        else
          EXPECT_FALSE(fs::exists(paths[i]));
        if (renamed || i % 2 == 0) entries.insert("f" + std::to_string(i));
      }
      EXPECT_EQ(Entries(d.Path()), entries);
    }
  }
}

namespace {
// Holds a background commit at the rename after gHoldAfterRenameOf (gHeld
// tells it is there) until its group is being destroyed (up to a deadline),
// and a little longer, so that the destruction is under way while it renames
// on.
std::string gHoldAfterRenameOf;
std::atomic<bool> gHeld{false}, gGroupGoing{false};
void HoldUntilTheGroupGoes(const std::string& path) {
  if (path != gHoldAfterRenameOf) return;
  gHeld = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gGroupGoing && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
}  // namespace

// A group destroyed while a commit in the background still renames: the
// commit finishes its renames (its files whole, no temporary file left), and
// the listener, which its owner may have let go already, is never called by
// the commit's thread (which began its renames before the group went, with
// the listener there), nor by the destructor while it waits for the
// commit. Those calls are what this test sees in any build. That the
// commit's thread does not even look at the listener (whether there is
// one: StopHeard asks whose thread it is first) calls nothing a test can
// see; only a ThreadSanitizer build fails there, on the data race of that
// look with the destructor letting the listener go.
TEST_F(SafeFileTest, AGroupDestroyedWhileItsCommitRenamesInTheBackgroundLetsItsListenerGo) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(dir / ("f" + std::to_string(i)));
  gHoldAfterRenameOf = paths[0];
  gHeld = false;
  gGroupGoing = false;
  const std::thread::id groupThread = std::this_thread::get_id();
  std::atomic<int> elsewhere{0}, whileGoing{0};
  {
    TSafeFileGroup::TLimits limits{4, int64_t{1} << 40, std::chrono::hours(1)};
    limits.Background = true;
    TSafeFileGroup group(limits);
    group.StopWith(nullptr, [&] {
      if (std::this_thread::get_id() != groupThread) ++elsewhere;
      if (gGroupGoing) ++whileGoing;
    });
    SafeFileAfterRenameForTests(&HoldUntilTheGroupGoes);
    for (size_t i = 0; i < paths.size(); ++i) ASSERT_TRUE(SafeWriteFile(paths[i], "new " + std::to_string(i)));
    // The group goes only once its commit renames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gHeld && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(gHeld);
    gGroupGoing = true;
  }
  SafeFileAfterRenameForTests(nullptr);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(whileGoing, 0);
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadBytes(paths[i]), "new " + std::to_string(i));
  EXPECT_EQ(Entries(dir.Path().string()), (std::set<std::string>{"f0", "f1", "f2", "f3"}));
}

// A stop signal caught during a write ends it between chunks: the temporary
// file goes, the old file stays; outside a scope the writer is not affected.
TEST_F(SafeFileTest, StopSignalDropsTheWriteInProgress) {
  const std::string a = dir.File("a.txt", "old");
  {
    TStopSignalScope scope;
    TSafeFileWriter w;
    ASSERT_TRUE(w.Open(a));
    ASSERT_TRUE(w.Write("first chunk"));
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(StopSignalReceived(), SIGTERM);
    EXPECT_FALSE(w.Write("second chunk"));
    EXPECT_FALSE(w.Commit());
  }
  EXPECT_EQ(StopSignalReceived(), 0);
  EXPECT_EQ(ReadBytes(a), "old");
  EXPECT_EQ(Entries(dir.Path().string()), (std::set<std::string>{"a.txt"}));
  EXPECT_TRUE(SafeWriteFile(a, "new"));
  EXPECT_EQ(ExitStatusForStopSignal(SIGINT), 130);
  EXPECT_EQ(ExitStatusForStopSignal(SIGTERM), 143);
  EXPECT_EQ(ExitStatusForStopSignal(SIGHUP), 129);
}

// The work stop check of the thread (Cancel) ends a long write between its
// chunks, once every kWorkStopCheckBytes and never before the first of them
// (a small file is written whole): the temporary file goes, the old file
// stays, and the writer says it was stopped.
TEST_F(SafeFileTest, TheWorkStopCheckEndsALongWriteBetweenItsChunks) {
  const std::string a = dir.File("a.txt", "old");
  const std::string chunk(size_t{1} << 20, 'x');
  bool stop = true;
  int asked = 0;
  const TWorkStopCheck check([&] {
    ++asked;
    return stop;
  });
  TSafeFileWriter w;
  ASSERT_TRUE(w.Open(a));
  const size_t before = kWorkStopCheckBytes / chunk.size() - 1;
  for (size_t i = 0; i < before; ++i) ASSERT_TRUE(w.Write(chunk)) << i;
  EXPECT_EQ(asked, 0);
  errno = 0;
  EXPECT_FALSE(w.Write(chunk));
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_TRUE(w.Stopped());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(w.Commit());
  EXPECT_EQ(ReadBytes(a), "old");
  EXPECT_EQ(Entries(dir.Path().string()), (std::set<std::string>{"a.txt"}));
  // Unasked to stop, a write as long goes on to its end.
  stop = false;
  TSafeFileWriter again;
  ASSERT_TRUE(again.Open(a));
  for (size_t i = 0; i < 2 * before + 2; ++i) ASSERT_TRUE(again.Write(chunk)) << i;
  EXPECT_FALSE(again.Stopped());
  EXPECT_TRUE(again.Commit());
  EXPECT_EQ(std::filesystem::file_size(a), (2 * before + 2) * chunk.size());
}

// A stop signal ignored before the scope (`nohup`, a shell's background job)
// stays ignored during it and after it: the write goes on to its end; the
// others are still caught.
TEST_F(SafeFileTest, AStopSignalIgnoredBeforeTheScopeStaysIgnored) {
  const int stopSignals[] = {SIGHUP, SIGINT, SIGTERM};
  for (const int ignored : stopSignals) {
    SCOPED_TRACE(ignored);
    struct sigaction ignore {}, before {}, during {}, after {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(ignored, &ignore, &before), 0);
    const std::string a = dir.File("a.txt", "old");
    {
      TStopSignalScope scope;
      ASSERT_EQ(::sigaction(ignored, nullptr, &during), 0);
      EXPECT_EQ(during.sa_handler, SIG_IGN);
      TSafeFileWriter w;
      ASSERT_TRUE(w.Open(a));
      ASSERT_TRUE(w.Write("first chunk"));
      ASSERT_EQ(::raise(ignored), 0);
      EXPECT_EQ(StopSignalReceived(), 0);
      EXPECT_TRUE(w.Write(" second chunk"));
      EXPECT_TRUE(w.Commit());
      for (const int caught : stopSignals) {
        if (caught == ignored) continue;
        SCOPED_TRACE(caught);
        ASSERT_EQ(::raise(caught), 0);
        EXPECT_EQ(StopSignalReceived(), caught);
      }
    }
    ASSERT_EQ(::sigaction(ignored, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    EXPECT_EQ(ReadBytes(a), "first chunk second chunk");
  }
}

// The look along the target's path after its rename (or a new file's link)
// that cannot be made for want of room (no descriptor of the process or of
// the system, no memory) answers nothing: the write counts where the name
// in the folder written into, looked at through the descriptor held, holds
// the very file written, new or replacing one, and is Displaced where it
// holds another. A look that failed for another reason still fails it.
TEST_F(SafeFileTest, ALookAfterTheRenameMadeImpossibleForWantOfRoomFailsNoWriteThatLanded) {
  const struct {
    const char* what;
    int error;
    bool displaced;  // another file put at the name right after the rename
    bool written;
  } cases[] = {
      {"no descriptor left", EMFILE, false, true},
      {"none left in the system", ENFILE, false, true},
      {"no memory", ENOMEM, false, true},
      {"no descriptor left, another file put there", EMFILE, true, false},
      {"a folder on the way not searchable", EACCES, false, false},
  };
  SafeFileAfterRenameForTests(&ActAtRename);
  for (const auto& c : cases) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (replacing ? ", replacing a file" : ", a new file"));
      TempDir d;
      const std::string path = d / "a.txt";
      if (replacing) d.File("a.txt", "old");
      gAtRenameOf = path;
      gAtRename = [&] {
        if (c.displaced) {
          ASSERT_EQ(::rename(path.c_str(), (path + ".moved").c_str()), 0);
          std::ofstream(path, std::ios::binary) << "theirs";
        }
        SafeFileLandedLookFailsForTests(c.error);
      };
      TSafeFileWriter w;
      ASSERT_TRUE(w.Open(path)) << std::strerror(errno);
      ASSERT_TRUE(w.Write("new"));
      const bool committed = w.Commit();
      const int error = errno;
      SafeFileLandedLookFailsForTests(0);
      EXPECT_FALSE(gAtRename) << "not renamed";
      EXPECT_EQ(committed, c.written);
      EXPECT_EQ(w.Report().Refusal, c.displaced ? TSafeWriteRefusal::Displaced : TSafeWriteRefusal::None);
      if (!c.written && !c.displaced) {
        EXPECT_EQ(error, c.error);
      }
      EXPECT_EQ(ReadBytes(c.displaced ? path + ".moved" : path), "new");
    }
  }
  SafeFileAfterRenameForTests(nullptr);
}
