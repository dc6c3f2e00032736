/*
 * Checks TReadOnlyFile against real files in a temporary folder: how an open sorts its failures
 * into Missing, NotRegular and Denied, which identities it records, and what positioned reads
 * report. The tables of opens take a fresh object for each row, so no state passes between rows. A
 * read gives two results that belong together: the returned flag tells an error, the count tells
 * how many bytes came, so true with a short or zero count means the end of the file.
 */
#include "foundation/platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"

namespace {

using TOpen = TReadOnlyFile::TOpen;

class ReadOnlyFileTest : public testing::Test {
 protected:
  // The read limit is set by a free function and outlives the object under test, so it is lifted
  // here even when a failed ASSERT left a test early.
  void TearDown() override { ReadOnlyFileFailReadsAfter(-1); }
  TempDir dir;
};

}  // namespace

TEST_F(ReadOnlyFileTest, OpenTellsTheKindsOfFailureApart) {
  const std::string normal = dir.File("normal.bin", "abc");
  const std::string folder = dir.Folder("folder");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string loop = dir / "loop";
  // The link names itself, so resolving it can never end.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  const std::string viaFile = normal + "/inner";
  struct Case {
    const char* what;
    // A std::string, not a C string: the row with a NUL must keep its 3 bytes, where a C string
    // would stop after "a".
    std::string path;
    TOpen expected;
  } cases[] = {
      {"normal file", normal, TOpen::Ok},
      {"missing file", dir / "nothing.bin", TOpen::Missing},
      {"a file used as a folder", viaFile, TOpen::Missing},
      {"empty name", "", TOpen::Missing},
      {"name with a NUL", std::string("a\0b", 3), TOpen::Missing},
      {"folder", folder, TOpen::NotRegular},
      {"FIFO (would block a plain open)", fifo, TOpen::NotRegular},
      {"device", "/dev/null", TOpen::NotRegular},
      {"link loop", loop, TOpen::NotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TReadOnlyFile f;
    // The second Open, in the message, runs only when the comparison failed, so a passing row
    // opens its path once.
    EXPECT_EQ(f.Open(c.path), c.expected) << ReadOnlyFileOpenText(f.Open(c.path));
    EXPECT_EQ(f.IsOpen(), c.expected == TOpen::Ok);
    // The normal file holds "abc", hence 3; without an open file the size is -1, which no real
    // file can have.
    EXPECT_EQ(f.Size(), c.expected == TOpen::Ok ? 3 : -1);
  }
}

// Open tells the identity of the file read and that of the name itself:
// for a link, the link's own (another name of the source is found by it).
TEST_F(ReadOnlyFileTest, OpenTellsTheNamesIdentityApartFromTheFilesRead) {
  const std::string file = dir.File("file.txt", "abc");
  const std::string link = dir / "link.txt";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  const TFileIdentity fileId = FileIdentityOf(file, false);
  const TFileIdentity linkId = FileIdentityOf(link, false);
  ASSERT_TRUE(fileId.Known && linkId.Known);
  // Were the two identities equal, the checks below could not tell the link from its target.
  ASSERT_FALSE(fileId.Is(linkId));

  TReadOnlyFile f;
  ASSERT_EQ(f.Open(file), TOpen::Ok);
  EXPECT_TRUE(f.Identity().Is(fileId));
  EXPECT_TRUE(f.EntryIdentity().Is(fileId));
  // Opened again without a Close: both identities must now be those of this open, not left from
  // the one before.
  ASSERT_EQ(f.Open(link), TOpen::Ok);
  EXPECT_TRUE(f.Identity().Is(fileId));
  EXPECT_TRUE(f.EntryIdentity().Is(linkId));
  TReadOnlyFile moved(std::move(f));
  EXPECT_TRUE(moved.EntryIdentity().Is(linkId));
  moved.Close();
  EXPECT_FALSE(moved.EntryIdentity().Known);
  // A link that leads nowhere is a missing file, as before.
  const std::string dangling = dir / "dangling.txt";
  ASSERT_EQ(::symlink((dir / "none").c_str(), dangling.c_str()), 0);
  EXPECT_EQ(moved.Open(dangling), TOpen::Missing);
  EXPECT_FALSE(moved.EntryIdentity().Known);
}

// Opening inside a folder trusts the entry's type read just before, so it
// must still refuse what is no regular file now, and never follow a link.
TEST_F(ReadOnlyFileTest, OpenInFolderOpensOnlyARegularFileAndFollowsNoLink) {
  const std::string file = dir.File("file.txt", "abc");
  dir.Folder("folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(file.c_str(), (dir / "link.txt").c_str()), 0);
  const int folderFd = ::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);
  // Index of the entry's name in the full path, past the slash: for the folder "/tmp/x" it is 7,
  // where "file.txt" starts in "/tmp/x/file.txt". In the last row the path ends at that index, so
  // the name is empty.
  const size_t nameStart = dir.Path().string().size() + 1;
  struct Case {
    const char* what;
    std::string path;
    size_t nameStart;
    TOpen expected;
  } cases[] = {
      {"regular file", file, nameStart, TOpen::Ok},
      {"link to that file", dir / "link.txt", nameStart, TOpen::NotRegular},
      {"missing", dir / "none.txt", nameStart, TOpen::Missing},
      {"folder", dir / "folder", nameStart, TOpen::NotRegular},
      {"FIFO (would block a plain open)", dir / "fifo", nameStart, TOpen::NotRegular},
      {"no name after the folder", dir.Path().string() + "/", nameStart, TOpen::Missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TReadOnlyFile f;
    struct statx stx {};
    EXPECT_EQ(f.OpenInFolder(folderFd, c.path, c.nameStart, stx), c.expected);
    EXPECT_EQ(f.IsOpen(), c.expected == TOpen::Ok);
    // The size, the statx result and the content are only checked for a file that was opened.
    if (c.expected != TOpen::Ok) continue;
    EXPECT_EQ(f.Size(), 3);
    EXPECT_EQ(stx.stx_size, 3u);
    EXPECT_TRUE(S_ISREG(stx.stx_mode));
    EXPECT_TRUE(f.Identity().Is(FileIdentityOf(file, false)));
    char buffer[8];
    size_t got = 0;
    EXPECT_TRUE(f.ReadAt(0, buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, got), "abc");
  }
  ::close(folderFd);
}

TEST_F(ReadOnlyFileTest, UnreadableFileIsDenied) {
  const std::string path = dir.File("secret.bin", "x");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // Others may search the folder, so in the child the refusal comes from the file's own bits.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  if (::geteuid() != 0) {
    TReadOnlyFile f;
    EXPECT_EQ(f.Open(path), TOpen::Denied);
    EXPECT_FALSE(f.IsOpen());
    return;
  }
  // Root reads every file: try as an ordinary user in a child process.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    // Status 2 tells the parent that the switch failed, apart from 1 for a wrong result; _exit
    // keeps the child from running the fixture's clean-up on the shared folder.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    TReadOnlyFile f;
    ::_exit(f.Open(path) == TOpen::Denied && !f.IsOpen() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ReadOnlyFileTest, SocketIsNotARegularFile) {
  const std::string path = dir / "sock";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing NUL too, so one exactly as long as sun_path is already too
  // long.
  if (path.size() >= sizeof addr.sun_path) {
    ::close(s);
    GTEST_SKIP() << "temporary path too long for a socket";
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  TReadOnlyFile f;
  EXPECT_EQ(f.Open(path), TOpen::NotRegular);
  ::close(s);
}

TEST_F(ReadOnlyFileTest, ShortReadAtTheEndIsNotAnError) {
  const std::string path = dir.File("ten.bin", "0123456789");
  TReadOnlyFile f;
  ASSERT_EQ(f.Open(path), TOpen::Ok);
  char buf[16] = {};
  struct Case {
    // The two largest offsets lie past any file, and adding the count would wrap: ~0ull - 3 plus
    // 16 gives 12, which must not turn into a read near the start.
    uint64_t offset;
    size_t count;
    std::string expected;
  } cases[] = {
      {0, 4, "0123"}, {6, 4, "6789"}, {6, 16, "6789"}, {9, 1, "9"}, {10, 4, ""},
      {11, 4, ""},    {0, 0, ""},     {~0ull, 16, ""}, {~0ull - 3, 16, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
    // A value no row expects, so a ReadAt that leaves the count unset is noticed.
    size_t got = 99;
    EXPECT_TRUE(f.ReadAt(c.offset, buf, c.count, got));
    EXPECT_EQ(std::string(buf, got), c.expected);
  }
  // Reads are positioned: an earlier offset after a later one still works.
  size_t got = 0;
  ASSERT_TRUE(f.ReadAt(2, buf, 3, got));
  EXPECT_EQ(std::string(buf, got), "234");
}

TEST_F(ReadOnlyFileTest, IOErrorNeverLooksLikeTheEndOfTheFile) {
  const std::string path = dir.File("data.bin", std::string(100, 'x'));
  TReadOnlyFile f;
  ASSERT_EQ(f.Open(path), TOpen::Ok);
  char buf[100];
  size_t got = 0;
  // Lets 30 more bytes through, counted across calls: the first read gets 30 of its 100 and fails,
  // the next gets none.
  ReadOnlyFileFailReadsAfter(30);
  EXPECT_FALSE(f.ReadAt(0, buf, 100, got));
  EXPECT_EQ(got, 30u);
  // Offset 50 is well inside the 100 bytes, so a zero count here must come with false, or it would
  // pass for the end of the file.
  EXPECT_FALSE(f.ReadAt(50, buf, 10, got));
  EXPECT_EQ(got, 0u);
  ReadOnlyFileFailReadsAfter(-1);
  EXPECT_TRUE(f.ReadAt(0, buf, 100, got));
  EXPECT_EQ(got, 100u);
}

TEST_F(ReadOnlyFileTest, ClosedOrMovedFromFileFailsToRead) {
  const std::string path = dir.File("a.bin", "abc");
  TReadOnlyFile f;
  char buf[4];
  // Not zero, to show that a failing read on a file never opened still resets the count.
  size_t got = 7;
  EXPECT_FALSE(f.ReadAt(0, buf, 3, got));
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(f.Open(path), TOpen::Ok);
  // The open file passes to g; f is left closed and its reads fail, rather than both reading
  // through one descriptor.
  TReadOnlyFile g(std::move(f));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.ReadAt(0, buf, 3, got));
  ASSERT_TRUE(g.ReadAt(0, buf, 3, got));
  EXPECT_EQ(std::string(buf, got), "abc");
  // Opening another name closes the first; a failed open leaves it closed.
  EXPECT_EQ(g.Open(dir / "none"), TOpen::Missing);
  EXPECT_FALSE(g.IsOpen());
  EXPECT_FALSE(g.ReadAt(0, buf, 3, got));
}
