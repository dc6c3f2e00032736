// The single-instance hand-over, with both instances in this process on a
// private temporary runtime folder: the second start runs on a helper thread
// (it is plain blocking socket code), the first serves on the test's event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/KOBInstanceManager.h"
#include "tests/common/TempDir.h"

namespace {

// Mixed case and a dash, so that the names test sees both reduced: "Vantrel-1" becomes "VANTREL1".
const char* kProgID = "Vantrel-1";

// Brackets keep the bounds between parameters visible: {"-x", "a b"} gives "[-x][a b]", and no
// parameters give an empty string.
std::string Joined(const TStrArray& AParams) {
  std::string s;
  for (const auto& p : AParams) s += "[" + p + "]";
  return s;
}

class InstanceManagerTest : public ::testing::Test {
 protected:
  InstanceManagerTest() {
    // The folder must be closed to others (0700 below); with 0755 the manager switches the
    // single-instance mode off, as a later test shows.
    Runtime = Dir.Folder("run");
    ::chmod(Runtime.c_str(), 0700);
  }

  // A first instance that records what it receives. Its stall limit is past
  // anything a test waits, so that only the case that shortens it sees a
  // connection dropped for stalling, however busy the machine.
  std::unique_ptr<TInstanceManager> First() {
    auto m = std::make_unique<TInstanceManager>(kProgID, nullptr, Runtime);
    m->StallTimeoutMs = 60000;
    m->OnNewInstanceNotification = [this] { Events.push_back("notify"); };
    // Writes into the fixture's Events, so the manager must not outlive the test.
    m->OnNewInstanceParams = [this](const TStrArray& p, bool batch) {
      Events.push_back((batch ? "batch" : "params") + Joined(p));
    };
    return m;
  }

  // A second start as the program object configures it, run to its end. Its
  // limits too are past anything the first instance takes to answer, however
  // busy the machine: an answer given up on would leave its frame unserved.
  bool SecondStart(const TStrArray& AParams) {
    TInstanceManager second(kProgID, nullptr, Runtime);
    second.SetFirstInstanceToForeground = false;
    second.EnableNewInstanceNotifyProc = true;
    second.ConnectRetryMs = 60000;
    second.AnswerTimeoutMs = 60000;
    // CheckOtherInstance blocks until the first instance answers, and that one answers only while
    // this thread runs events. Called directly here, it would wait for itself until its limits ran
    // out. The references captured stay valid because the result is awaited before they go.
    auto result = std::async(std::launch::async, [&] { return second.CheckOtherInstance(AParams); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      QCoreApplication::processEvents();
    // One more round for what the first instance still has queued after its last answer.
    QCoreApplication::processEvents();
    return result.get();
  }

  TempDir Dir;
  std::string Runtime;
  // What the first instance reported, in order of arrival; tests with several cases clear it
  // before each.
  std::vector<std::string> Events;
};

TEST_F(InstanceManagerTest, NamesAreReducedIdAndFixedSuffix) {
  TInstanceManager m(kProgID, nullptr, Runtime);
  // The mutex and mapping names differ only in the letter after the reduced id, M or F; the lock
  // file is named after the mutex.
  EXPECT_EQ(m.MutexName(), "QRVVANTREL1M7QV3K9R2M5T8X4N6B1W");
  EXPECT_EQ(m.MappingName(), "QRVVANTREL1F7QV3K9R2M5T8X4N6B1W");
  EXPECT_EQ(m.LockPath(), Runtime + "/QRVVANTREL1M7QV3K9R2M5T8X4N6B1W.lock");
}

TEST_F(InstanceManagerTest, SecondStartHandsOverAsItsParametersSay) {
  // The space in this name and the bytes FF 80 in the first case, which are not valid UTF-8, show
  // that parameters cross as plain bytes.
  const std::string existing = Dir.File("a b.txt", "x");
  struct Case {
    const char* Name;
    TStrArray Params;
    std::vector<std::string> Expected;
  } cases[] = {
      {"notification then parameters, bytes as given", {"-x", "\xFF\x80raw", existing},
       {"notify", "params[-x][\xFF\x80raw][" + existing + "]"}},
      {"batch start sends no notification", {"-batch", "f"}, {"batch[-batch][f]"}},
      {"no parameters: only the notification", {}, {"notify"}},
  };
  auto first = First();
  // False means that no other instance was found; from here on this one serves all the cases
  // below.
  ASSERT_FALSE(first->CheckOtherInstance({}));
  ASSERT_TRUE(first->Active() && first->IsFirstInstance());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Events.clear();
    EXPECT_TRUE(SecondStart(c.Params));
    EXPECT_EQ(Events, c.Expected);
  }
}

TEST(InstanceManagerPath, ExistingRelativePathBecomesAbsolute) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The current folder is put in front without tidying the result, hence the "/." at the end. The
  // receiving instance may run in another folder, where a relative path would lead elsewhere.
  EXPECT_EQ(TInstanceManager::AbsoluteIfExisting("."), std::string(cwd) + "/.");
  EXPECT_EQ(TInstanceManager::AbsoluteIfExisting("-x"), "-x");
  EXPECT_EQ(TInstanceManager::AbsoluteIfExisting("no such file here"), "no such file here");
  EXPECT_EQ(TInstanceManager::AbsoluteIfExisting("/abs/x"), "/abs/x");
}

// A frame is two 32-bit numbers, lowest byte first, then the data: a length of 10 is sent as 0A 00
// 00 00. ALength is not taken from AData, so that a case can declare a length that does not match.
std::string Frame(uint32_t ACode, uint32_t ALength, const std::string& AData) {
  std::string f;
  for (uint32_t v : {ACode, ALength})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return f + AData;
}

// A bare client that can send broken frames. The caller owns the descriptor returned; on failure
// it is closed here and -1 comes back. Connecting needs no events run by the server, since the
// kernel queues the connection at the listening socket.
int RawConnect(const std::string& APath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, APath.c_str(), sizeof(addr.sun_path) - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs events, collecting the answer bytes, until the server closes AFd
// (true) or, once AAnswers holds AKeptOpenAfter bytes, until a further round
// of events left it open (false). The limit is only for a server that hangs.
bool ServeUntilClosed(int AFd, size_t AKeptOpenAfter, std::string& AAnswers) {
  QElapsedTimer t;
  t.start();
  bool lastRound = false;
  while (t.elapsed() < 20000) {
    QCoreApplication::processEvents();
    char buf[16];
    // Does not block, since the server runs on this same thread: 0 means closed, a negative result
    // that nothing has arrived yet.
    const ssize_t n = ::recv(AFd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n > 0) {
      AAnswers.append(buf, static_cast<size_t>(n));
      continue;
    }
    // Reached only when nothing was left to read. With one answer byte awaited, the first empty
    // round after it sets lastRound and the next one returns false, so a close that comes slightly
    // late is still seen.
    if (lastRound) return false;
    lastRound = AAnswers.size() >= AKeptOpenAfter;
    ::usleep(2000);
  }
  return false;
}

// The data of a good frame is a row of NUL-ended strings closed by an empty one. The cases break
// this one rule at a time, or the length, or the code. With a stall limit of 60000 ms against the
// 20000 ms that ServeUntilClosed waits, a close in those rows cannot come from stalling; only the
// stalled row, at 300 ms, is dropped for that.
TEST_F(InstanceManagerTest, BadFramesDeliverNothingAndTheNextClientIsServed) {
  struct Case {
    const char* Name;
    // Built with explicit lengths, as a plain literal would end at its first NUL.
    std::string Bytes;
    bool ClientCloses;
    int StallMs;
    bool ServerCloses;
    std::string Answers;
  } cases[] = {
      {"declared length over 8 MiB", Frame(380329, TInstanceManager::kMaxFrameBytes + 1, "a"), false, 60000, true, ""},
      {"truncated frame", Frame(380329, 10, std::string("ab\0", 3)), true, 60000, true, ""},
      {"stalled frame", Frame(380329, 10, std::string("ab\0", 3)), false, 300, true, ""},
      {"no closing empty string", Frame(380329, 2, std::string("a\0", 2)), false, 60000, true, ""},
      {"unterminated string", Frame(380329, 3, std::string("a\0b", 3)), false, 60000, true, ""},
      {"unknown code is answered and ignored", Frame(77, 2, std::string("\0\0", 2)), false, 60000, false, "\1"},
  };
  auto first = First();
  ASSERT_FALSE(first->CheckOtherInstance({}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Events.clear();
    // Set before connecting, so that the limit already holds when this case's connection arrives.
    first->StallTimeoutMs = c.StallMs;
    const int fd = RawConnect(first->SocketPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.Bytes.data(), c.Bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.Bytes.size()));
    // Ends only the sending side; the server's close can still be read on this descriptor.
    if (c.ClientCloses) ::shutdown(fd, SHUT_WR);
    std::string answers;
    // No answer can reach npos bytes, so where a close is expected, only the close or the time
    // limit ends the wait.
    EXPECT_EQ(ServeUntilClosed(fd, c.ServerCloses ? std::string::npos : c.Answers.size(), answers), c.ServerCloses);
    EXPECT_EQ(answers, c.Answers);
    ::close(fd);
    EXPECT_TRUE(Events.empty());
    // The same first instance must still take a proper hand-over after the bad frame.
    EXPECT_TRUE(SecondStart({"good"}));
    EXPECT_EQ(Events, (std::vector<std::string>{"notify", "params[good]"}));
  }
}

TEST_F(InstanceManagerTest, LeftoverSocketOfACrashedInstanceIsReplaced) {
  // Never started; it only tells the path of the socket.
  TInstanceManager probe(kProgID, nullptr, Runtime);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, probe.SocketPath().c_str(), sizeof(addr.sun_path) - 1);
  // Binding creates the socket file, and closing the descriptor does not remove it, which is the
  // state a crash leaves.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // the file stays, nobody listens
  auto first = First();
  EXPECT_FALSE(first->CheckOtherInstance({}));
  EXPECT_TRUE(first->IsFirstInstance());
  // A real hand-over shows that the new socket is reachable at the old path.
  EXPECT_TRUE(SecondStart({"x"}));
  EXPECT_EQ(Events, (std::vector<std::string>{"notify", "params[x]"}));
}

TEST_F(InstanceManagerTest, UnsafeRuntimeFolderSwitchesTheModeOff) {
  const std::string open = Dir.Folder("open");
  ::chmod(open.c_str(), 0755);
  // Leads to the private folder that works in the other tests, so only its being a link can rule
  // it out.
  const std::string link = Dir / "link";
  ASSERT_EQ(::symlink(Runtime.c_str(), link.c_str()), 0);
  for (const std::string& folder : {open, link, Dir / "missing"}) {
    SCOPED_TRACE(folder);
    TInstanceManager a(kProgID, nullptr, folder), b(kProgID, nullptr, folder);
    b.ConnectRetryMs = 50;
    EXPECT_FALSE(a.CheckOtherInstance({}));
    // With the mode off, the second start finds no other instance either and goes on by itself, as
    // the first did.
    EXPECT_FALSE(b.CheckOtherInstance({"x"}));
    EXPECT_FALSE(a.Active());
    EXPECT_FALSE(b.Active());
  }
}

TEST_F(InstanceManagerTest, KilledFirstInstanceLeavesTheNextStartFirst) {
  TInstanceManager probe(kProgID, nullptr, Runtime);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The lock is held by a process of its own, so that it can be killed without any clean-up of its
  // own running.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool elsewhere = false;
    const char ok = TInstanceManager::TakeLock(probe.LockPath(), elsewhere) >= 0 ? 1 : 0;
    (void)!::write(pipeFds[1], &ok, 1);
    // The child must never return into the test runner; it holds the lock until it is killed.
    for (;;) ::pause();
  }
  char ok = 0;
  // Waits until the child has tried for the lock; without this the start below could get there
  // first.
  ASSERT_EQ(::read(pipeFds[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  {
    TInstanceManager second(kProgID, nullptr, Runtime);
    // Nobody listens on the socket, so this start should give up connecting soon.
    second.ConnectRetryMs = 50;
    // The held lock alone makes this a second start, though nobody answers it.
    EXPECT_TRUE(second.CheckOtherInstance({}));
  }
  ::kill(child, SIGKILL);
  // Waiting for the child makes sure that it is gone, and its lock with it, before the next start
  // tries.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  auto next = First();
  EXPECT_FALSE(next->CheckOtherInstance({}));
  EXPECT_TRUE(next->IsFirstInstance());
}

}  // namespace
