// Interrupted batch runs never leave a half file. A tree of mixed sizes (300
// small files in two folders, 10 of 0.5-3 MB, one of 100 MB) is converted in
// place, back and forth between two forms of each file (UTF-16LE with mark
// and CR LF; UTF-8 without mark and LF), and each run is ended at a random
// moment of its usual length:
//   - kill -9, 100 times: afterwards every file must be byte-equal to one of
//     its two forms (never truncated, never empty); the temporary files left
//     (".<name>.<8 characters>.tmp") are counted, measured and removed, as a
//     user would remove them;
//   - SIGTERM, 20 times: the run must end with status 143 (or 0 when it had
//     finished) and leave no temporary file.
// A test tool run with the benchmarks, not in CI (it writes some GB).
// Usage: bench_killrun [path of vantrel] [kills] [folder]
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

struct TFile {
  std::string Path;
  std::string Utf16;  // form A: UTF-16LE with mark, CR LF
  std::string Utf8;   // form B: UTF-8, LF
};

std::string Text(size_t bytes, uint64_t seed) {
  static const std::vector<std::string> lines = {"Grüße aus Köln, привет, γειά σου, 你好 𝄞😀",
                                                 "plain ASCII line with some words in it", "日本語 𠀀 and more", ""};
  std::string t;
  t.reserve(bytes + 64);
  for (uint64_t i = seed; t.size() < bytes; ++i) t += lines[i % lines.size()] + "\n";
  return t;
}

TFile Make(const fs::path& path, size_t bytes, uint64_t seed) {
  TFile f;
  f.Path = path.string();
  f.Utf8 = Text(bytes, seed);
  std::string crlf;
  crlf.reserve(f.Utf8.size() + f.Utf8.size() / 8);
  for (char c : f.Utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  f.Utf16 = "\xFF\xFE";
  f.Utf16.reserve(crlf.size() * 2 + 2);
  for (char16_t u : UTF8ToUTF16(crlf)) {
    f.Utf16 += static_cast<char>(u & 0xFF);
    f.Utf16 += static_cast<char>(u >> 8);
  }
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(f.Utf16.data(), static_cast<std::streamsize>(f.Utf16.size()));
  return f;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsTemporaryName(const std::string& name) {
  return name.size() > 14 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
         name[name.size() - 13] == '.';
}

// Counts, measures and removes the temporary files in the tree.
void TemporaryFiles(const fs::path& root, int& count, uintmax_t& largest, uintmax_t& total) {
  count = 0;
  largest = 0;
  total = 0;
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && IsTemporaryName(e.path().filename().string())) found.push_back(e.path());
  for (const auto& p : found) {
    const uintmax_t size = fs::file_size(p);
    ++count;
    largest = std::max(largest, size);
    total += size;
    fs::remove(p);
  }
}

// Every file whole in one of its forms; prints the first that is not.
bool AllWhole(const std::vector<TFile>& files, int& inA, int& inB) {
  inA = inB = 0;
  for (const auto& f : files) {
    const std::string now = ReadAll(f.Path);
    if (now == f.Utf16) {
      ++inA;
    } else if (now == f.Utf8) {
      ++inB;
    } else {
      std::printf("HALF FILE: %s (%zu bytes; forms %zu and %zu)\n", f.Path.c_str(), now.size(), f.Utf16.size(),
                  f.Utf8.size());
      return false;
    }
  }
  return true;
}

std::vector<std::string> RunArgs(const std::string& program, const fs::path& root, bool toUtf8) {
  std::vector<std::string> a = {program, "-batch", root.string(), "search-subdirs=1"};
  if (toUtf8) {
    a.insert(a.end(), {"enc=UTF-8", "lb=LF", "bom=no"});
  } else {
    a.insert(a.end(), {"enc=UTF-16LE", "lb=CRLF", "bom=yes"});
  }
  return a;
}

pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Exit status, or 128 + the signal that ended it.
int WaitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = fs::absolute(argc > 1 ? argv[1] : "build-release/vantrel").string();
  const int kills = argc > 2 ? std::atoi(argv[2]) : 100;
  const int terms = std::max(1, kills / 5);
  const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::path("/var/tmp");
  const fs::path root = base / ("vantrel-killrun-" + std::to_string(getpid()));
  std::vector<TFile> files;
  for (int i = 0; i < 300; ++i)
    files.push_back(Make(root / (i < 200 ? "small1" : "small2") / ("s" + std::to_string(i) + ".txt"),
                         1000 + (i * 7919) % 9000, i));
  for (int i = 0; i < 10; ++i)
    files.push_back(Make(root / "medium" / ("m" + std::to_string(i) + ".txt"), 500000 + i * 250000, i));
  files.push_back(Make(root / "big.txt", 100u << 20, 7));
  ::sync();

  // The length of a full run in each direction, for the random moments.
  bool toUtf8 = true;
  double usual[2] = {0, 0};  // to UTF-16, to UTF-8
  for (int i = 0; i < 2; ++i, toUtf8 = !toUtf8) {
    const auto t0 = bench::Clock::now();
    if (WaitStatus(Start(RunArgs(program, root, toUtf8))) != 0) {
      std::fprintf(stderr, "a full run failed\n");
      return 1;
    }
    usual[toUtf8] = bench::Seconds(t0, bench::Clock::now());
  }
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  const auto moment = [&](bool AToUtf8) { return fraction(rng) * usual[AToUtf8]; };

  int halfRuns = 0, leftRuns = 0, leftFiles = 0, finished = 0;
  uintmax_t leftLargest = 0, leftTotal = 0;
  int minA = 1 << 30, maxA = 0;
  for (int k = 0; k < kills; ++k, toUtf8 = !toUtf8) {
    const pid_t pid = Start(RunArgs(program, root, toUtf8));
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(toUtf8)));
    ::kill(pid, SIGKILL);
    if (WaitStatus(pid) == 0) ++finished;
    int count = 0;
    uintmax_t largest = 0, total = 0;
    TemporaryFiles(root, count, largest, total);
    if (count > 0) ++leftRuns;
    leftFiles += count;
    leftLargest = std::max(leftLargest, largest);
    leftTotal += total;
    int inA = 0, inB = 0;
    if (!AllWhole(files, inA, inB)) ++halfRuns;
    minA = std::min(minA, inA);
    maxA = std::max(maxA, inA);
  }

  int termBad = 0, termLeft = 0, termStopped = 0;
  for (int k = 0; k < terms; ++k, toUtf8 = !toUtf8) {
    const pid_t pid = Start(RunArgs(program, root, toUtf8));
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(toUtf8)));
    ::kill(pid, SIGTERM);
    const int status = WaitStatus(pid);
    if (status == 143) ++termStopped;
    if (status != 143 && status != 0) {
      std::printf("SIGTERM run ended with status %d\n", status);
      ++termBad;
    }
    int count = 0;
    uintmax_t largest = 0, total = 0;
    TemporaryFiles(root, count, largest, total);
    termLeft += count;
    int inA = 0, inB = 0;
    if (!AllWhole(files, inA, inB)) ++halfRuns;
  }
  fs::remove_all(root);

  std::printf("tree: %zu files (300 of 1-10 KB, 10 of 0.5-2.75 MB, one of 100 MB as UTF-16), in place, in %s\n",
              files.size(), base.c_str());
  std::printf("full run: %.2f s to UTF-8, %.2f s back; each run ended at a random moment within its length\n",
              usual[1], usual[0]);
  std::printf("kill -9: %d runs (%d had finished before the kill); files in UTF-16 after a kill: %d to %d of %zu\n",
              kills, finished, minA, maxA, files.size());
  std::printf("kill -9: temporary files left after %d of %d runs, %d in all, largest %.1f MB, %.1f MB in all\n",
              leftRuns, kills, leftFiles, leftLargest / 1048576.0, leftTotal / 1048576.0);
  std::printf("SIGTERM: %d runs, %d stopped with 143, %d other statuses, temporary files left: %d\n", terms,
              termStopped, termBad, termLeft);
  std::printf("RESULT half or empty files: %d runs; SIGTERM leftovers: %d: %s\n", halfRuns, termLeft + termBad,
              halfRuns == 0 && termLeft == 0 && termBad == 0 ? "passed" : "FAILED");
  return halfRuns == 0 && termLeft == 0 && termBad == 0 ? 0 : 1;
}
