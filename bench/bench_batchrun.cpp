// Batch mode over many small files against one dos2unix call: 10,000
// UTF-16LE files with a mark, CR LF, mixed scripts with surrogate pairs,
// 1-10 KB each, in one folder, converted to UTF-8 without mark, LF.
//   ours, new folder: vantrel -batch SRC enc=UTF-8 lb=LF bom=no save-folder=OUT
//   ours, in place:   the same over a fresh copy of SRC (the copy is not timed)
//   peer:             dos2unix -q -n SRC/f0 OUT/f0 SRC/f1 OUT/f1 ... (one call)
// Our runs flush every written byte to the disk before they end (the peer
// flushes nothing), so the files live on a disk, not on tmpfs: the folder is
// /var/tmp unless a third argument names another. Warm cache, alternating
// in each round, best of three, each run starting with nothing of the runs
// before left unwritten; outputs compared byte for byte. A run under
// strace, not timed, counts our fsync and syncfs calls. The file system's
// line matters for the in-place run, which frees 10,000 replaced files: where
// it is mounted with `discard` and has no journal, each free waits for the
// device.
// Usage: bench_batchrun [path of vantrel] [file count] [folder].
#include <sys/vfs.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 0.6;
constexpr long kTmpfsMagic = 0x01021994;

std::string Name(int i) { return "f" + std::to_string(i) + ".txt"; }

void Fresh(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool SameOutputs(const fs::path& a, const fs::path& b, int count, const char* what) {
  for (int i = 0; i < count; ++i)
    if (!fs::exists(a / Name(i)) || ReadAll(a / Name(i)) != ReadAll(b / Name(i))) {
      std::cerr << what << ": outputs differ: " << Name(i) << "\n";
      return false;
    }
  return true;
}

// The file system holding `path`: type, source and its options from
// /proc/self/mountinfo (the longest mount point above it), and for ext4
// whether it has a journal.
std::string FileSystemOf(const fs::path& path) {
  std::error_code ec;
  const std::string real = fs::canonical(path, ec).string();
  std::ifstream in("/proc/self/mountinfo");
  std::string line, best, bestPoint;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string id, parent, devno, root, point, options;
    f >> id >> parent >> devno >> root >> point >> options;
    std::string w;
    while (f >> w && w != "-") {
    }
    std::string type, source, superOptions;
    f >> type >> source >> superOptions;
    const bool above = real == point || real.rfind(point == "/" ? point : point + "/", 0) == 0;
    if (!above || point.size() < bestPoint.size()) continue;
    bestPoint = point;
    best = type + " on " + source + " at " + point + ", " + superOptions;
    if (type == "ext4") {
      bool journal = false;
      const std::string dev = fs::path(source).filename().string();
      for (const auto& e : fs::directory_iterator("/proc/fs/jbd2", ec))
        journal = journal || e.path().filename().string().rfind(dev + "-", 0) == 0;
      best += journal ? ", journal" : ", no journal";
    }
  }
  return best.empty() ? "unknown" : best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = fs::absolute(argc > 1 ? argv[1] : "build-release/vantrel").string();
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::path("/var/tmp");
  const fs::path root = base / ("vantrel-bench-batch-" + std::to_string(getpid()));
  const fs::path src = root / "src";
  fs::create_directories(src);
  struct statfs sfs {};
  const bool onTmpfs = ::statfs(root.c_str(), &sfs) == 0 && static_cast<long>(sfs.f_type) == kTmpfsMagic;
  const std::vector<std::string> lines = {"Grüße aus Köln, привет, γειά σου, مرحبا, 你好 𝄞𝌆😀",
                                          "plain ASCII line with some words in it",
                                          "日本語のテキスト 𠀀𠀁 and more"};
  for (int i = 0; i < count; ++i) bench::MakeSmallFile((src / Name(i)).string(), 1000 + (i * 7919) % 9000, lines);
  ::sync();  // the sources' own write-back must not land in a timed run

  const fs::path outOurs = root / "ours", outPeer = root / "peer", inPlace = root / "inplace";
  std::vector<std::string> peerArgs = {"dos2unix", "-q", "-n"};
  for (int i = 0; i < count; ++i) {
    peerArgs.push_back((src / Name(i)).string());
    peerArgs.push_back((outPeer / Name(i)).string());
  }
  const std::vector<std::string> oursNew = {program, "-batch", src.string(), "enc=UTF-8", "lb=LF", "bom=no",
                                            "save-folder=" + outOurs.string()};
  const std::vector<std::string> oursInPlace = {program, "-batch", inPlace.string(), "enc=UTF-8", "lb=LF", "bom=no"};

  double bestNew = 1e9, bestInPlace = 1e9, bestPeer = 1e9;
  for (int round = 0; round < 3; ++round) {
    Fresh(outOurs);
    Fresh(outPeer);
    fs::remove_all(inPlace);
    fs::copy(src, inPlace);
    // What the copy, the removals and each run before left unwritten must not
    // land in the next timed run: a flush of the file system (ours) would
    // write another program's files too.
    ::sync();
    const bench::Step peer = bench::Spawn(peerArgs);
    ::sync();
    const bench::Step ours = bench::Spawn(oursNew);
    ::sync();
    const bench::Step oursIn = bench::Spawn(oursInPlace);
    if (!ours.ok || !oursIn.ok || !peer.ok) {
      std::cerr << "a run failed (new folder " << ours.ok << ", in place " << oursIn.ok << ", peer " << peer.ok
                << ")\n";
      return 1;
    }
    bestNew = std::min(bestNew, ours.seconds);
    bestInPlace = std::min(bestInPlace, oursIn.seconds);
    bestPeer = std::min(bestPeer, peer.seconds);
    if (round == 0 && (!SameOutputs(outOurs, outPeer, count, "new folder") ||
                       !SameOutputs(inPlace, outPeer, count, "in place")))
      return 1;
  }

  // What freeing the replaced files alone costs: an in-place run frees as
  // many, so this is a floor under it on this file system.
  double bestFree = 1e9;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(inPlace);
    fs::copy(src, inPlace);
    ::sync();
    const auto t0 = bench::Clock::now();
    fs::remove_all(inPlace);
    bestFree = std::min(bestFree, bench::Seconds(t0, bench::Clock::now()));
  }

  // System calls that flush, counted in one more run of each (not timed).
  long long fsyncNew = -1, syncfsNew = -1, fsyncIn = -1, syncfsIn = -1;
  const std::string summary = (root / "strace.txt").string();
  const auto counted = [&](const std::vector<std::string>& run, long long& fsyncs, long long& syncfss) {
    std::vector<std::string> args = {"strace", "-f", "-c", "-o", summary, "-e", "trace=fsync,fdatasync,syncfs"};
    args.insert(args.end(), run.begin(), run.end());
    int code = 0;
    if (!bench::SpawnQuiet(args, code).ok || code != 0) return;
    fsyncs = bench::StraceCalls(summary, "fsync") + bench::StraceCalls(summary, "fdatasync");
    syncfss = bench::StraceCalls(summary, "syncfs");
  };
  Fresh(outOurs);
  counted(oursNew, fsyncNew, syncfsNew);
  fs::remove_all(inPlace);
  fs::copy(src, inPlace);
  counted(oursInPlace, fsyncIn, syncfsIn);
  fs::remove_all(root);

  std::printf("files: %d of 1-10 KB in %s (%s)\n", count, base.c_str(),
              onTmpfs ? "tmpfs: NOT on a disk, the flushes cost nothing here" : "on a disk");
  std::printf("file system: %s\n", FileSystemOf(base).c_str());
  std::printf("dos2unix -n, one call:        %.3f s (%.0f files/s), flushes nothing\n", bestPeer, count / bestPeer);
  std::printf("vantrel -batch, new folder:   %.3f s (%.0f files/s); fsync %lld, syncfs %lld\n", bestNew,
              count / bestNew, fsyncNew, syncfsNew);
  std::printf("vantrel -batch, in place:     %.3f s (%.0f files/s); fsync %lld, syncfs %lld\n", bestInPlace,
              count / bestInPlace, fsyncIn, syncfsIn);
  if (fsyncNew < 0 || fsyncIn < 0) std::printf("(flush counts: strace not available, -1)\n");
  std::printf("removing a copy of the files: %.3f s (%.3f of the peer): the frees an in-place run makes\n", bestFree,
              bestFree / bestPeer);
  const double rNew = bestNew / bestPeer, rIn = bestInPlace / bestPeer;
  std::printf("GOAL new folder / dos2unix: %.3f (goal <= %.1f): %s\n", rNew, kGoal, rNew <= kGoal ? "met" : "NOT met");
  std::printf("GOAL in place   / dos2unix: %.3f (goal <= %.1f): %s\n", rIn, kGoal, rIn <= kGoal ? "met" : "NOT met");
  return 0;
}
