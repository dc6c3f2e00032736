// Helpers shared by the timing programs that convert large text files and
// compare with the system's tools: making the mixed-script UTF-16LE source,
// starting a program with an argument list (never through a shell) and
// measuring its time, processor time and peak memory, comparing files, and
// running our build against a peer's in alternating rounds.
// Each bench/*.cpp is a program of its own, so everything here is inline.
#pragma once

#include <spawn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/platform/UTF8Utils.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Size of a file in bytes; -1 when it cannot be read.
inline int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Whether two files hold the same bytes (false when either cannot be read).
inline bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> bx(1 << 20), by(1 << 20);
  for (;;) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount()) return false;
    if (!std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
    if (x.gcount() == 0) return true;
  }
}

// Writes `head` and then `block` again and again until the file holds at
// least `bytes` bytes, so that a large file is never held in memory. Exits
// the program when the file cannot be written.
inline void WriteRepeated(const std::string& path, const std::string& head, const std::string& block,
                          int64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  int64_t written = static_cast<int64_t>(head.size());
  while (written < bytes) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    written += static_cast<int64_t>(block.size());
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// A block of about 512 KiB: the lines (UTF-8, without breaks), each followed
// by `lineBreak`, repeated.
inline std::string LinesBlock(const std::vector<std::string>& lines, const std::string& lineBreak) {
  std::string block;
  while (block.size() < (1u << 19))
    for (const auto& l : lines) {
      block += l;
      block += lineBreak;
    }
  return block;
}

// Writes a UTF-16LE file with mark of at least `bytes` bytes: the lines
// (UTF-8, without breaks), each followed by `lineBreak`, repeated. Exits the
// program when the file cannot be written.
inline void MakeUTF16LEFile(const std::string& path, int64_t bytes, const std::vector<std::string>& lines,
                            const std::string& lineBreak = "\r\n") {
  const std::u16string units = UTF8ToUTF16(LinesBlock(lines, lineBreak));
  std::string le;
  le.reserve(units.size() * 2);
  for (char16_t u : units) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
  }
  WriteRepeated(path, "\xFF\xFE", le, bytes);
}

// The same with the lines' own bytes (UTF-8 without mark, or ASCII).
inline void MakeTextFile(const std::string& path, int64_t bytes, const std::vector<std::string>& lines,
                         const std::string& lineBreak = "\r\n") {
  WriteRepeated(path, "", LinesBlock(lines, lineBreak), bytes);
}

// Writes lines made by `line(i)` for i = 0, 1, ..., each followed by LF,
// until the file holds at least `bytes` bytes; returns how many lines. Exits
// the program when the file cannot be written.
template <class LineFn>
uint64_t MakeLinesFile(const std::string& path, int64_t bytes, LineFn&& line) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  int64_t written = 0;
  uint64_t i = 0;
  while (written < bytes) {
    block.clear();
    for (int k = 0; k < 4096; ++k) {
      block += line(i++);
      block += '\n';
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    written += static_cast<int64_t>(block.size());
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return i;
}

// What one measured step (a program run, or several in a row) cost.
struct Step {
  double seconds = 0;     // wall time
  double cpuSeconds = 0;  // user and system time of the processes
  double userSeconds = 0, sysSeconds = 0;  // the two apart (WaitFor)
  int64_t peakBytes = 0;  // largest peak resident memory among them
  bool ok = true;
};

inline double CpuSeconds(const struct rusage& ru) {
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process, in bytes.
inline int64_t PeakBytesSelf() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<int64_t>(ru.ru_maxrss) * 1024;
}

// Processor time (user and system) this process has used so far, in seconds.
inline double CpuSecondsSelf() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return CpuSeconds(ru);
}

// Largest peak resident memory of the children waited for so far, in bytes.
// A spawned child starts from its parent's high-water mark: read it while
// this process is still small.
inline int64_t PeakBytesChildren() {
  struct rusage ru {};
  getrusage(RUSAGE_CHILDREN, &ru);
  return static_cast<int64_t>(ru.ru_maxrss) * 1024;
}

// Waits for a child and fills in its time, processor time and peak memory;
// ok when it exited normally. `exitCode` receives its exit status (-1 when it
// did not exit).
inline Step WaitFor(pid_t pid, Clock::time_point started, int& exitCode) {
  Step s;
  int status = 0;
  struct rusage ru {};
  pid_t r;
  do {
    r = wait4(pid, &status, 0, &ru);
  } while (r < 0 && errno == EINTR);
  s.seconds = Seconds(started, Clock::now());
  s.cpuSeconds = CpuSeconds(ru);
  s.userSeconds = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
  s.sysSeconds = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
  s.peakBytes = static_cast<int64_t>(ru.ru_maxrss) * 1024;
  exitCode = r >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  s.ok = r >= 0 && exitCode >= 0;
  return s;
}

// Starts a program with an argument list (no shell), with the file actions
// `fa` (none when null) and the environment `envp` (null-ended; this
// process's when null), and waits for it; ok false only when it could not be
// started or did not exit. `exitCode` is its exit status.
inline Step SpawnAndWait(const std::vector<std::string>& args, const posix_spawn_file_actions_t* fa, char* const* envp,
                         int& exitCode) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], fa, nullptr, argv.data(), envp ? envp : environ) != 0) {
    Step failed;
    failed.ok = false;
    exitCode = -1;
    return failed;
  }
  return WaitFor(pid, t0, exitCode);
}

// Runs a program with an argument list (no shell) and waits for it; ok only
// when it exits with status 0.
inline Step Spawn(const std::vector<std::string>& args) {
  int code;
  Step s = SpawnAndWait(args, nullptr, nullptr, code);
  s.ok = s.ok && code == 0;
  return s;
}

// Runs a program with an argument list (no shell) and its output thrown
// away; ok false only when it could not be started or did not exit.
// `exitCode` is its exit status.
inline Step SpawnQuiet(const std::vector<std::string>& args, int& exitCode) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const Step s = SpawnAndWait(args, &fa, nullptr, exitCode);
  posix_spawn_file_actions_destroy(&fa);
  return s;
}

// Runs a program with an argument list (no shell), its standard output into
// `outPath`, and waits for it; `env` is its whole environment (this
// process's when empty). ok only when it exits with status 0.
inline Step SpawnToFile(const std::vector<std::string>& args, const std::string& outPath,
                        std::vector<std::string> env = {}) {
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int code;
  Step s = SpawnAndWait(args, &fa, env.empty() ? nullptr : envp.data(), code);
  posix_spawn_file_actions_destroy(&fa);
  s.ok = s.ok && code == 0;
  return s;
}

// The environment tools are compared in: UTF-8 text, system programs only.
inline std::vector<std::string> UTF8ToolEnv() { return {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"}; }

// A program run with its output thrown away (wall and processor time); ends
// the benchmark when the program cannot be started or fails, since no figure
// would be honest.
inline Step RunQuietOrExit(const std::vector<std::string>& args) {
  int code = 0;
  const Step s = SpawnQuiet(args, code);
  if (!s.ok || code != 0) {
    std::fprintf(stderr, "%s failed\n", args.empty() ? "?" : args[0].c_str());
    std::exit(1);
  }
  return s;
}

// Wall time of such a run.
inline double TimeQuietOrExit(const std::vector<std::string>& args) { return RunQuietOrExit(args).seconds; }

// Writes a file holding "x" and a line break; exits the program when it
// cannot be made.
inline void WriteTwoByteFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(name.c_str());
    std::exit(1);
  }
  (void)!::write(fd, "x\n", 2);
  ::close(fd);
}

// A tree of `folders` folders, ten at the top and the rest below them, each
// holding `filesPerFolder` two-byte files whose extensions cycle through
// txt, csv, md and log (a quarter ".txt").
inline void MakeFileTree(const std::string& root, int folders, int filesPerFolder, const std::string& topName,
                         const std::string& folderName, const std::string& fileName) {
  static const char* const kExts[] = {"txt", "csv", "md", "log"};
  for (int d = 0; d < folders; ++d) {
    const std::string folder = root + "/" + topName + std::to_string(d % 10) + "/" + folderName + std::to_string(d);
    std::filesystem::create_directories(folder);
    for (int f = 0; f < filesPerFolder; ++f)
      WriteTwoByteFile(folder + "/" + fileName + std::to_string(f) + "." + kExts[f % 4]);
  }
}

// The folder a tree benchmark works in: its first argument, or else a new
// folder in /tmp named after `name`, which `own` marks for removal at the
// end. Empty when no folder can be made.
inline std::string TreeRoot(int argc, char** argv, const std::string& name, bool& own) {
  own = false;
  if (argc > 1) return argv[1];
  std::string tmpl = "/tmp/" + name + "_XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  own = true;
  return tmpl;
}

// Makes the tree by `make(root)` and prints its size and how long it took.
template <class MakeFn>
void MakeTreeTimed(const std::string& root, int folders, int filesPerFolder, MakeFn&& make) {
  const auto t0 = Clock::now();
  make(root);
  std::printf("tree: %d files in %d folders (made in %.2f s)\n", folders * filesPerFolder, folders,
              Seconds(t0, Clock::now()));
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Best wall time of `rounds` calls of fn, in seconds.
template <class Fn>
double BestSeconds(int rounds, Fn&& fn) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

// A small UTF-16LE file with mark: whole lines until about `bytes` bytes.
inline void MakeSmallFile(const std::string& path, size_t bytes, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; text.size() * 2 < bytes; ++i) text += lines[i % lines.size()] + "\r\n";
  std::string le = "\xFF\xFE";
  for (char16_t u : UTF8ToUTF16(text)) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(le.data(), static_cast<std::streamsize>(le.size()));
}

// A disk image of 1 GiB made by `make` and mounted at `at` by `mount` (each
// an argument list, to which the image, and for `mount` the folder, are
// added) for the life of this, so that every call of a run on it goes
// through its driver (a FUSE daemon). Not Mounted() where the tools or the
// system do not allow it; the image is removed at the end.
class TMountedImage {
 public:
  TMountedImage(const std::filesystem::path& image, const std::filesystem::path& at, std::vector<std::string> make,
                std::vector<std::string> mount)
      : image_(image), at_(at) {
    std::filesystem::create_directories(at);
    int code = -1;
    const auto done = [&](const std::vector<std::string>& args) { return SpawnQuiet(args, code).ok && code == 0; };
    make.push_back(image.string());
    mount.insert(mount.end(), {image.string(), at.string()});
    mounted_ = done({"truncate", "-s", "1G", image.string()}) && done(make) && done(mount) && MountedAt(at);
  }
  ~TMountedImage() {
    // A FUSE mount busy for a moment after a run is detached.
    for (int tries = 0; mounted_ && tries < 8 && MountedAt(at_); ++tries)
      if (::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove(image_, ec);
  }
  TMountedImage(const TMountedImage&) = delete;
  TMountedImage& operator=(const TMountedImage&) = delete;
  bool Mounted() const { return mounted_; }
  // Whether a file system other than its parent's is mounted at `at`.
  static bool MountedAt(const std::filesystem::path& at) {
    struct stat here {}, above {};
    return ::stat(at.c_str(), &here) == 0 && ::stat((at / "..").c_str(), &above) == 0 && here.st_dev != above.st_dev;
  }

 private:
  std::filesystem::path image_, at_;
  bool mounted_ = false;
};

// Calls of `name` in an strace -c summary ("% time seconds usecs/call calls errors syscall").
inline long long StraceCalls(const std::string& summaryPath, const std::string& name) {
  std::ifstream in(summaryPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() >= 5 && f.back() == name) return std::atoll(f[3].c_str());
  }
  return 0;
}

// Steps run one after the other: times add up, the peak is the largest.
inline void Then(Step& total, const Step& s) {
  total.seconds += s.seconds;
  total.cpuSeconds += s.cpuSeconds;
  total.peakBytes = std::max(total.peakBytes, s.peakBytes);
  total.ok = total.ok && s.ok;
}

// One timed run of a program against which another is measured: its times,
// peak resident memory, and exit status (-1 when it did not start or exit).
struct TRun {
  double User = 0, Sys = 0, Wall = 0;
  int64_t PeakBytes = 0;
  int Exit = -1;
  double Cpu() const { return User + Sys; }
};

// Runs a program with an argument list (no shell) and its output thrown away.
inline TRun RunQuiet(const std::vector<std::string>& args) {
  TRun run;
  const Step step = SpawnQuiet(args, run.Exit);
  run.Wall = step.seconds;
  run.User = step.userSeconds;
  run.Sys = step.sysSeconds;
  run.PeakBytes = step.peakBytes;
  return run;
}

// A program's runs over the rounds: the run of least processor time, with the
// least wall time and the largest peak memory of them all.
struct TBestRun {
  TRun Best;
  bool Any = false;

  void Keep(const TRun& run) {
    const double wall = Any ? std::min(Best.Wall, run.Wall) : run.Wall;
    const int64_t peak = Any ? std::max(Best.PeakBytes, run.PeakBytes) : run.PeakBytes;
    if (!Any || run.Cpu() < Best.Cpu()) Best = run;
    Best.Wall = wall;
    Best.PeakBytes = peak;
    Any = true;
  }
};

// Ours against a peer over the rounds: the best of each, and each round's
// ratio of processor time, ours / peer.
struct TPaired {
  TBestRun Ours, Peer;
  std::vector<double> Ratios;
};

// The number of rounds: ROUNDS in the environment, else `fallback`.
inline int RoundsFromEnv(int fallback) {
  const char* asked = std::getenv("ROUNDS");
  return asked && std::atoi(asked) > 0 ? std::atoi(asked) : fallback;
}

// Runs ours and the peer `rounds` times, the peer first in even rounds and
// ours first in odd ones, so that neither always meets the machine as the
// other left it. `run(ours, round)` makes one run; `check(round, ours, peer)`
// looks at a round's two runs (and what they wrote) and stops the rounds with
// false.
template <class RunFn, class CheckFn>
bool PairedRounds(int rounds, TPaired& paired, RunFn&& run, CheckFn&& check) {
  for (int round = 0; round < rounds; ++round) {
    TRun ours, peer;
    if (round % 2 == 1) ours = run(true, round);
    peer = run(false, round);
    if (round % 2 == 0) ours = run(true, round);
    if (!check(round, ours, peer)) return false;
    paired.Ours.Keep(ours);
    paired.Peer.Keep(peer);
    if (peer.Cpu() > 0) paired.Ratios.push_back(ours.Cpu() / peer.Cpu());
  }
  return true;
}

// Prints the ratio of processor time: of the least times of each, and the
// median of the rounds' own ratios, which a slow stretch of the machine
// touches less.
inline void PrintCpuRatios(const TPaired& paired) {
  const double median = paired.Ratios.empty() ? 0 : Median(paired.Ratios);
  std::printf("  processor time, ours / peer: %.3f (least of each), %.3f (median of %zu rounds)\n",
              paired.Ours.Best.Cpu() / paired.Peer.Best.Cpu(), median, paired.Ratios.size());
}

}  // namespace bench
