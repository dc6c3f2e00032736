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
//
// Through FUSE (root only: skipped otherwise), where numbers do not last and
// only a folder's listing tells one entry from two, run as an ordinary user
// (nobody), 2,000 and 6,000 files, three rounds; each within 15% of its peer
// without pairs, and 6,000 costing no more than 3 times 2,000, by 15%:
//   ntfs:   the same pairs and plain files on NTFS through ntfs-3g (which
//           keeps case), mounted with its defaults;
//   exfat:  on exFAT through FUSE (which folds case) mounted for the user,
//           keep-subdirs=1: Docs/first.txt and FILES files in docs/, into a
//           save folder holding FILES other files, against Dacs/ in place
//           of Docs/ (one run, timed).
// Usage: bench_casepairs [path of vantrel] [file count] [folder]
#include <filesystem>
#include <functional>
#include <iostream>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 1.10;
constexpr double kFuseGoal = 1.15;
constexpr int kRounds = 5;
constexpr int kFuseRounds = 3;
constexpr int kFuseCounts[] = {2000, 6000};
const std::string kUser = "65534";  // nobody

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

// One case: what is converted (src) into where (out), the names that must
// be written there, and the arguments beside the folders.
struct TCase {
  std::string what;
  bool pairs;
  fs::path src, out;
  std::vector<std::string> names;
  std::vector<std::string> extra;  // arguments beside the folders
  bench::Step best{1e9, 1e9};
  long long listings = -1;
};

// Runs the program as the user `as` gives (a prefix, empty: as this one).
std::vector<std::string> Args(const std::vector<std::string>& as, const std::string& program, const TCase& c) {
  std::vector<std::string> args = as;
  args.insert(args.end(), {program, "-batch", c.src.string(), "save-folder=" + c.out.string(), "lb=LF"});
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  return args;
}

// The cases' rounds, alternating: `ready` makes a case's save folder ready
// for its timed run (untimed), then the timed run must exit 0 and write
// every name; then one more of each under strace counts the listings.
bool Measure(std::vector<TCase>& cases, int rounds, const std::vector<std::string>& as, const std::string& program,
             const std::function<bool(const TCase&)>& ready, const fs::path& summary) {
  for (int round = 0; round < rounds; ++round)
    for (size_t k = 0; k < cases.size(); ++k) {
      TCase& c = cases[(static_cast<size_t>(round) + k) % cases.size()];
      if (!ready(c)) return false;
      const bench::Step timed = bench::Spawn(Args(as, program, c));
      if (!timed.ok || !AllWritten(c.out, c.names)) {
        std::cerr << c.what << ": the timed run failed\n";
        return false;
      }
      if (timed.cpuSeconds < c.best.cpuSeconds) c.best = timed;
    }
  for (TCase& c : cases) {
    if (!ready(c)) return false;
    std::vector<std::string> traced = {"strace", "-f", "-c", "-o", summary.string(), "-e", "trace=getdents64"};
    const std::vector<std::string> run = Args(as, program, c);
    traced.insert(traced.end(), run.begin(), run.end());
    int code = 0;
    if (bench::SpawnQuiet(traced, code).ok && code == 0) c.listings = bench::StraceCalls(summary, "getdents64");
  }
  return true;
}

void Print(const std::vector<TCase>& cases) {
  for (const TCase& c : cases)
    std::printf("%-22s %.3f s processor (%.3f user, %.3f system), %.3f s wall; getdents64 %lld\n", c.what.c_str(),
                c.best.cpuSeconds, c.best.userSeconds, c.best.sysSeconds, c.best.seconds, c.listings);
}

// Prints AWhat's ratio against its goal; false where it is not met.
bool Goal(const std::string& AWhat, double ARatio, double AGoal) {
  std::printf("GOAL %s: %.3f (goal <= %.2f): %s\n", AWhat.c_str(), ARatio, AGoal, ARatio <= AGoal ? "met" : "NOT met");
  return ARatio <= AGoal;
}

// Makes the source folders of the pairs and plain cases below `root`.
std::vector<TCase> PairCases(const fs::path& root, const fs::path& outs, int count, const std::string& suffix) {
  std::vector<TCase> cases = {{"pairs" + suffix, true, root / "pairs", outs / "pairs-out", {}, {}},
                              {"plain" + suffix, false, root / "plain", outs / "plain-out", {}, {}}};
  for (TCase& c : cases) {
    c.names = Names(c.pairs, count);
    fs::create_directories(c.src);
    for (const std::string& name : c.names) std::ofstream(c.src / name, std::ios::binary) << Text(name);
  }
  ::sync();
  return cases;
}

// The pairs and plain files saved twice, the second run timed: the first
// run into a fresh save folder is what makes one ready.
bool MeasurePairs(std::vector<TCase>& cases, int rounds, const std::vector<std::string>& as,
                  const std::string& program, const fs::path& summary) {
  return Measure(cases, rounds, as, program, [&](const TCase& c) {
    fs::remove_all(c.out);
    if (!bench::Spawn(Args(as, program, c)).ok || !AllWritten(c.out, c.names)) {
      std::cerr << c.what << ": the first run failed\n";
      return false;
    }
    ::sync();
    return true;
  }, summary);
}

// The FUSE cases, below `root` (on the local disk) with the disks mounted
// there; false where one failed or missed its goal.
bool OnFuse(const fs::path& root, const std::string& program) {
  if (::geteuid() != 0) {
    std::printf("FUSE cases skipped: mounting the disk images needs root\n");
    return true;
  }
  const std::vector<std::string> as = {"setpriv", "--reuid=" + kUser, "--regid=" + kUser, "--clear-groups"};
  const fs::path summary = root / "strace.txt";
  bool ok = true;
  double pairs[2] = {}, folders[2] = {};
  for (int n = 0; n < 2; ++n) {
    const int count = kFuseCounts[n];
    const std::string suffix = " (" + std::to_string(count) + ")";
    const fs::path tree = root / ("fuse" + std::to_string(count));
    {
      const fs::path at = tree / "ntfs";
      const bench::TMountedImage disk(tree / "ntfs.img", at, {"mkntfs", "-F", "-Q"}, {"ntfs-3g"});
      if (!disk.Mounted()) {
        std::fprintf(stderr, "cannot mount an NTFS image through ntfs-3g\n");
        return false;
      }
      std::vector<TCase> cases = PairCases(tree, at, count, " ntfs" + suffix);
      if (!MeasurePairs(cases, kFuseRounds, as, program, summary)) return false;
      Print(cases);
      pairs[n] = cases[0].best.cpuSeconds;
      ok = Goal("ntfs-3g pairs / plain" + suffix, cases[0].best.cpuSeconds / cases[1].best.cpuSeconds, kFuseGoal);
    }
    {
      const fs::path at = tree / "exfat";
      const bench::TMountedImage disk(
          tree / "exfat.img", at, {"mkfs.exfat"},
          {"mount", "-t", "exfat-fuse", "-o", "loop,uid=" + kUser + ",gid=" + kUser + ",umask=077"});
      if (!disk.Mounted()) {
        std::fprintf(stderr, "cannot mount an exFAT image through FUSE (exfatprogs, exfat-fuse, loop devices)\n");
        return false;
      }
      std::vector<TCase> cases;
      for (const char* first : {"Docs", "Dacs"}) {
        TCase c{std::string(first) + " exfat" + suffix, false, tree / first, at / "out", {}, {"keep-subdirs=1"}};
        fs::create_directories(c.src / first);
        c.names.push_back(std::string(first) + "/first.txt");
        for (const std::string& name : Names(false, count)) c.names.push_back("docs/" + name);
        fs::create_directories(c.src / "docs");
        for (const std::string& name : c.names) std::ofstream(c.src / name, std::ios::binary) << Text(name);
        cases.push_back(std::move(c));
      }
      // A save folder of `count` other files, made afresh (not timed).
      const auto ready = [&](const TCase& c) {
        fs::remove_all(c.out);
        fs::create_directories(c.out);
        for (const std::string& name : Names(false, count)) std::ofstream(c.out / ("o" + name), std::ios::binary);
        ::sync();
        return true;
      };
      if (!Measure(cases, kFuseRounds, as, program, ready, summary)) return false;
      Print(cases);
      folders[n] = cases[0].best.cpuSeconds;
      ok = Goal("exFAT Docs / Dacs" + suffix, cases[0].best.cpuSeconds / cases[1].best.cpuSeconds, kFuseGoal) && ok;
    }
    fs::remove_all(tree);
  }
  const double times = static_cast<double>(kFuseCounts[1]) / kFuseCounts[0];
  ok = Goal("ntfs-3g pairs, 6,000 / 2,000 files, against 3", pairs[1] / pairs[0] / times, kFuseGoal) && ok;
  return Goal("exFAT Docs, 6,000 / 2,000 files, against 3", folders[1] / folders[0] / times, kFuseGoal) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = fs::absolute(argc > 1 ? argv[1] : "build-release/vantrel").string();
  const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
  const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::path("/var/tmp");
  const fs::path root = base / ("vantrel-bench-casepairs-" + std::to_string(getpid()));
  fs::create_directories(root);
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                            fs::perms::group_read | fs::perms::others_read);
  std::vector<TCase> cases = PairCases(root, root, count, "");
  const bool measured = MeasurePairs(cases, kRounds, {}, program, root / "strace.txt");
  if (measured) {
    std::printf("files: %d in one folder each, saved twice into one save folder, in %s\n", count, base.c_str());
    Print(cases);
    if (cases[0].listings < 0) std::printf("(listings: strace not available, -1)\n");
    Goal("pairs / plain, processor time", cases[0].best.cpuSeconds / cases[1].best.cpuSeconds, kGoal);
  }
  const bool fuse = measured && OnFuse(root, program);
  fs::remove_all(root);
  return measured && fuse ? 0 : 1;
}
