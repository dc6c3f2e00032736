#include "foundation/platform/SafeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "foundation/platform/StopSignals.h"

#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

class SafeFileTest : public testing::Test {
 protected:
  void TearDown() override { SafeFileFailWritesAfter(-1); }

  // Names in a folder: shows a temporary file left behind.
  static std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  static unsigned Mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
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

TEST_F(SafeFileTest, ThroughSymbolicLinksTheLinkedFileIsReplaced) {
  const std::string real = dir.File("sub/real.txt", "old");
  ::chmod(real.c_str(), 0640);
  const std::string abs = dir / "abs-link";
  const std::string rel = dir / "rel-link";
  fs::create_symlink(real, abs);
  fs::create_symlink("abs-link", rel);  // chain: rel -> abs -> sub/real.txt

  ASSERT_TRUE(SafeWriteFile(rel, "via chain"));
  EXPECT_TRUE(fs::is_symlink(rel));
  EXPECT_TRUE(fs::is_symlink(abs));
  EXPECT_EQ(fs::read_symlink(rel), "abs-link");
  EXPECT_EQ(ReadBytes(real), "via chain");
  EXPECT_EQ(Mode(real), 0640u);

  ASSERT_TRUE(SafeWriteFile(abs, "+more", /*append=*/true));
  EXPECT_TRUE(fs::is_symlink(abs));
  EXPECT_EQ(ReadBytes(real), "via chain+more");
  EXPECT_EQ(Entries(dir / "sub"), (std::set<std::string>{"real.txt"}));
}

TEST_F(SafeFileTest, DanglingLinkCreatesItsTarget) {
  const std::string link = dir / "link";
  fs::create_symlink("target.txt", link);
  ASSERT_TRUE(SafeWriteFile(link, "made"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(dir / "target.txt"), "made");
}

TEST_F(SafeFileTest, LinkLoopFails) {
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  EXPECT_FALSE(SafeWriteFile(dir / "a", "x"));
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"a", "b"}));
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
  EXPECT_EQ(Entries(dir.Path().string()).size(), 3u);  // a and two temporary files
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
