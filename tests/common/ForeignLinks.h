// Fixtures for the link rule: a folder reached through another user's link,
// three ways to see that nothing behind it was read (opens through the
// file reader's test seam, opens by any call as the system reports them,
// access times set back), and work run as an ordinary user. Making another
// user's link, and becoming another user, need root; tests skip without it.
//
// Header only: the opens are counted through the foundation library, which
// the common test library does not link.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/platform/ReadOnlyFile.h"
#include "tests/common/TempDir.h"

inline constexpr uid_t kOtherUser = 65534;  // an unprivileged user ("nobody")
inline constexpr uid_t kThirdUser = 65533;  // a second unprivileged user, whose links kOtherUser meets

// Runs AWork in a child process as the unprivileged user AUser (with its own
// group and no others), as a program that user starts runs: dumpable, so
// that its /proc/self entries are the user's own. What AWork returns comes
// back, with a last line saying so where the child ended otherwise (a
// crash); nothing when it could not become that user (switching needs
// root). AWork reports through its text, as a failed check in the child
// would not reach the test.
inline std::optional<std::string> AsUser(uid_t AUser, const std::function<std::string()>& AWork) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(AUser) != 0 || ::setuid(AUser) != 0 ||
        ::prctl(PR_SET_DUMPABLE, 1) != 0)
      ::_exit(2);
    const std::string answer = AWork();
    for (size_t at = 0; at < answer.size();) {
      const ssize_t n = ::write(pipeFds[1], answer.data() + at, answer.size() - at);
      if (n <= 0) ::_exit(3);
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; pid > 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || (WIFEXITED(status) && WEXITSTATUS(status) == 2))
    return std::nullopt;
  if (WIFSIGNALED(status)) answer += "\nended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) answer += "\nended with " + std::to_string(WEXITSTATUS(status));
  return answer;
}

// Opens by the file reader (its test seam) of paths that begin with one of
// the watched prefixes, from any thread; counted while the object lives.
inline std::vector<std::string> gWatched;
inline std::atomic<int> gWatchedOpens{0};
inline void CountWatchedOpen(const std::string& APath) {
  for (const std::string& prefix : gWatched)
    if (APath.starts_with(prefix)) ++gWatchedOpens;
}
struct TWatchedOpens {
  explicit TWatchedOpens(std::vector<std::string> APrefixes) {
    gWatched = std::move(APrefixes);
    gWatchedOpens = 0;
    ReadOnlyFileOnOpen(CountWatchedOpen);
  }
  ~TWatchedOpens() { ReadOnlyFileOnOpen(nullptr); }
  TWatchedOpens(const TWatchedOpens&) = delete;
  TWatchedOpens& operator=(const TWatchedOpens&) = delete;
  int Count() const { return gWatchedOpens.load(); }
};

// Opens of one file (or of a folder and the files in it) by any call of
// this process or another, as the system reports them (inotify), from now
// on. Looks that open nothing (stat, O_PATH descriptors) are no opens.
class TSystemOpens {
 public:
  explicit TSystemOpens(const std::string& APath) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, APath.c_str(), IN_OPEN), 0) << APath;
  }
  ~TSystemOpens() { ::close(fd_); }
  TSystemOpens(const TSystemOpens&) = delete;
  TSystemOpens& operator=(const TSystemOpens&) = delete;
  // The opens reported since the last call.
  int Count() {
    alignas(inotify_event) char buffer[4096];
    int opens = 0;
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    return opens;
  }

 private:
  int fd_;
};

// Sets the access time of AFolder and of every file and folder below it
// two days back, so that a read (of a folder: listing it) moves it even on
// a relatime mount; the times, by path. The folders are aged after the
// walk, which lists them.
inline std::map<std::string, int64_t> AgeAccessTimes(const std::string& AFolder) {
  std::vector<std::string> paths{AFolder};
  for (const auto& e : std::filesystem::recursive_directory_iterator(AFolder))
    if (e.is_regular_file() || (e.is_directory() && !e.is_symlink())) paths.push_back(e.path().string());
  std::map<std::string, int64_t> times;
  for (const std::string& path : paths) {
    const timespec ts[2] = {{::time(nullptr) - 2 * 86400, 0}, {0, UTIME_OMIT}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    times[path] = st.st_atim.tv_sec;
  }
  return times;
}
// The files of AAged whose access time moved since.
inline std::vector<std::string> ReadSince(const std::map<std::string, int64_t>& AAged) {
  std::vector<std::string> read;
  for (const auto& [path, time] : AAged) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || st.st_atim.tv_sec != time) read.push_back(path);
  }
  return read;
}

// A link at ALink to ATarget that belongs to another user; false where it
// could not be made or given away (root only).
inline bool MakeForeignLink(const std::string& ATarget, const std::string& ALink) {
  return ::symlink(ATarget.c_str(), ALink.c_str()) == 0 && ::lchown(ALink.c_str(), kOtherUser, kOtherUser) == 0;
}

// A folder of root's and a link to it that another user owns: `share/L` ->
// `target`. target/ holds AFiles files f00.txt, f01.txt … (even numbers
// binary, odd ones text) and sub/ as many text files s00.txt …. Given: the
// link could be given to the other user (root only).
struct TForeignLinkTree {
  explicit TForeignLinkTree(int AFiles) {
    const auto numbered = [](const char* APrefix, int AI) {
      return APrefix + std::string(AI < 10 ? "0" : "") + std::to_string(AI) + ".txt";
    };
    for (int i = 0; i < AFiles; ++i) dir.File("target/" + numbered("f", i), i % 2 ? "text\n" : std::string("\0\1", 2));
    for (int i = 0; i < AFiles; ++i) dir.File("target/sub/" + numbered("s", i), "sub\n");
    dir.Folder("share");
    std::filesystem::create_directory_symlink(dir / "target", dir / "share/L");
    Given = ::lchown((dir / "share/L").c_str(), kOtherUser, kOtherUser) == 0;
  }
  TempDir dir;
  bool Given = false;
};

// Six kinds of thing behind another user's links, for tests that the
// outcome never depends on what lies there: root's folder `priv/` holds a
// file `small.txt`, a folder `dir`, a FIFO `fifo`, a device `dev` (where
// the system lets root make one), a socket `sock`, and nothing under
// `missing.txt`. `share/L` is another user's link to `priv`; the folder `s/`
// holds another user's link `l-<name>` to each of them. Given: the links
// could be given to the other user (root only).
struct TForeignKinds {
  TForeignKinds() {
    dir.File("priv/small.txt", "secret\n");
    dir.Folder("priv/dir");
    dir.File("priv/dir/inner.txt", "inner\n");
    Names = {"small.txt", "dir", "fifo"};
    if (::mkfifo((dir / "priv/fifo").c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
    if (::mknod((dir / "priv/dev").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) Names.push_back("dev");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = dir / "priv/sock";
    if (sock >= 0 && sockPath.size() < sizeof address.sun_path) {
      sockPath.copy(address.sun_path, sockPath.size());
      if (::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) Names.push_back("sock");
    }
    if (sock >= 0) ::close(sock);
    Names.push_back("missing.txt");
    dir.Folder("share");
    dir.Folder("s");
    std::filesystem::create_directory_symlink(dir / "priv", dir / "share/L");
    Given = ::lchown((dir / "share/L").c_str(), kOtherUser, kOtherUser) == 0;
    for (const std::string& name : Names) {
      std::filesystem::create_symlink(dir / ("priv/" + name), dir / ("s/l-" + name));
      Given = Given && ::lchown((dir / ("s/l-" + name)).c_str(), kOtherUser, kOtherUser) == 0;
    }
  }
  TempDir dir;
  std::vector<std::string> Names;  // of what lies in priv/, "missing.txt" last
  bool Given = false;
};

