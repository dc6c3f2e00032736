// Batch mode saving files whose names differ only in case twice into one
// save folder, against the same count of files without such pairs, in the
// same runs: the second run meets every target as an existing file, and each
// second name of a pair under another case of a target this run wrote, which
// it must tell from that one. Where the file system's numbers last (ext4,
// xfs, btrfs, tmpfs) the numbers tell it, and the cost is to grow with the
// files alone: the pairs within 10% of the files without.
//   pairs:  FILES files in one folder, F00001.txt beside f00001.txt …
//   plain:  FILES files in one folder, g00001.txt, g00002.txt …
//   each:   vantrel -batch SRC save-folder=OUT lb=LF, once untimed, then
//           again into the same OUT (timed)
// Warm cache, the two alternating (which one goes first changes from round
// to round), five rounds, each second run starting with nothing of the runs
// before left unwritten; the user and system times of the second run of
// least processor time of each are printed, with the ratio of the pairs'
// processor time against the plain files', and the folder listings
// (getdents64) of one more second run of each under strace (not timed).
// Both runs of each must exit 0 and write every file. The folders live on a
// disk: /var/tmp unless a third argument names another. Measured (Release,
// ext4, 20,000 files): pairs 4.80 s processor against 4.83 s without pairs
// (0.99), 31 getdents64 each; before, 70.6 s against 4.7 s (14.9), with
// 420,031 getdents64 (one listing of the whole folder per second name).
// Usage: bench_casepairs [path of vantrel] [file count] [folder]
#include <filesystem>
#include <iostream>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 1.10;
constexpr int kRounds = 5;

std::string Number(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05d", i);
  return buf;
}

// The names of the files of one case: pairs (each number twice, in two
// cases) or plain (each number once).
std::vector<std::string> Names(bool pairs, int count) {
  std::vector<std::string> names;
  for (int i = 0; static_cast<int>(names.size()) < count; ++i) {
    if (pairs) {
      names.push_back("F" + Number(i) + ".txt");
      if (static_cast<int>(names.size()) < count) names.push_back("f" + Number(i) + ".txt");
    } else {
      names.push_back("g" + Number(i) + ".txt");
    }
  }
  return names;
}

std::string Text(const std::string& name) { return "the text of " + name + "\r\nand its second line\r\n"; }

bool AllWritten(const fs::path& out, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::ifstream in(out / name, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::string expected = Text(name);
    for (size_t at; (at = expected.find('\r')) != std::string::npos;) expected.erase(at, 1);
    if (bytes != expected) {
      std::cerr << (out / name) << ": not written as expected\n";
      return false;
    }
  }
  return true;
}

struct TCase {
  const char* what;
  bool pairs;
  fs::path src, out;
  std::vector<std::string> names;
  bench::Step best{1e9, 1e9};
  long long listings = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string program = fs::absolute(argc > 1 ? argv[1] : "build-release/vantrel").string();
  const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
  const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::path("/var/tmp");
  const fs::path root = base / ("vantrel-bench-casepairs-" + std::to_string(getpid()));
  TCase cases[] = {{"pairs", true, root / "pairs", root / "pairs-out", {}},
                   {"plain", false, root / "plain", root / "plain-out", {}}};
  for (TCase& c : cases) {
    c.names = Names(c.pairs, count);
    fs::create_directories(c.src);
    for (const std::string& name : c.names) std::ofstream(c.src / name, std::ios::binary) << Text(name);
  }
  ::sync();
  const auto args = [&](const TCase& c) {
    return std::vector<std::string>{program, "-batch", c.src.string(), "save-folder=" + c.out.string(), "lb=LF"};
  };
  // The first run into a fresh save folder, not timed.
  const auto first = [&](const TCase& c) {
    fs::remove_all(c.out);
    if (!bench::Spawn(args(c)).ok || !AllWritten(c.out, c.names)) {
      std::cerr << c.what << ": the first run failed\n";
      std::exit(1);
    }
    ::sync();
  };
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < 2; ++k) {
      TCase& c = cases[(round + k) % 2];
      first(c);
      const bench::Step second = bench::Spawn(args(c));
      if (!second.ok || !AllWritten(c.out, c.names)) {
        std::cerr << c.what << ": the second run failed\n";
        return 1;
      }
      if (second.cpuSeconds < c.best.cpuSeconds) c.best = second;
    }

  // Folder listings, counted in one more second run of each (not timed).
  const std::string summary = (root / "strace.txt").string();
  for (TCase& c : cases) {
    first(c);
    std::vector<std::string> traced = {"strace", "-f", "-c", "-o", summary, "-e", "trace=getdents64"};
    const std::vector<std::string> run = args(c);
    traced.insert(traced.end(), run.begin(), run.end());
    int code = 0;
    if (bench::SpawnQuiet(traced, code).ok && code == 0) c.listings = bench::StraceCalls(summary, "getdents64");
  }
  fs::remove_all(root);

  std::printf("files: %d in one folder each, saved twice into one save folder, in %s\n", count, base.c_str());
  for (const TCase& c : cases)
    std::printf("%-6s second run: %.3f s processor (%.3f user, %.3f system), %.3f s wall; getdents64 %lld\n", c.what,
                c.best.cpuSeconds, c.best.userSeconds, c.best.sysSeconds, c.best.seconds, c.listings);
  if (cases[0].listings < 0) std::printf("(listings: strace not available, -1)\n");
  const double ratio = cases[0].best.cpuSeconds / cases[1].best.cpuSeconds;
  std::printf("GOAL pairs / plain, processor time: %.3f (goal <= %.2f): %s\n", ratio, kGoal,
              ratio <= kGoal ? "met" : "NOT met");
  return 0;
}
