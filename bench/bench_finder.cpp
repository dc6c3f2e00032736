// Folder search: TFileFinderObj with the extension filter "txt" (paths and
// records collected) against `find DIR -name '*.txt'` (output discarded) on a
// tree of 100,000 files in 1,000 folders, a quarter of them ".txt". Each side
// runs once to warm the caches, then five times; the medians are compared.
// Processor time (user and system) is compared too: on a busy machine it
// shows the work done apart from waiting for a processor.
//
//   bench_finder [folder-for-the-tree]   (default: a new folder in /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "components/files/KOBFileFinderObjects.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 5;

void MakeTree(const std::string& root) {
  // Ten folders at the top, a hundred below each: two levels as in real trees.
  bench::MakeFileTree(root, kFolders, kFilesPerFolder, "d", "s", "file");
}

bench::Step RunFind(const std::string& root) { return bench::RunQuietOrExit({"find", root, "-name", "*.txt"}); }

bench::Step RunFinder(const std::string& root, size_t& found, bool records = true) {
  bench::Step step;
  const double cpu0 = bench::CpuSecondsSelf();
  const auto t0 = bench::Clock::now();
  {
    TFileFinderObj finder(root, true);
    finder.CollectRecords = records;
    finder.ExtensionFilter.SetCurrentExtensions("txt");
    finder.Execute();
    step.seconds = bench::Seconds(t0, bench::Clock::now());
    step.cpuSeconds = bench::CpuSecondsSelf() - cpu0;
    found = finder.FileList.size();
  }
  return step;
}

}  // namespace

int main(int argc, char** argv) {
  bool own = false;
  const std::string root = bench::TreeRoot(argc, argv, "bench_finder", own);
  if (root.empty()) return 1;
  bench::MakeTreeTimed(root, kFolders, kFilesPerFolder, MakeTree);

  const int64_t rssBefore = bench::PeakBytesSelf();
  size_t found = 0;
  RunFind(root);
  RunFinder(root, found);
  std::vector<double> findTimes, finderTimes, pathsOnlyTimes, findCpu, finderCpu;
  for (int i = 0; i < kRuns; ++i) {
    const bench::Step f = RunFind(root);
    findTimes.push_back(f.seconds);
    findCpu.push_back(f.cpuSeconds);
    const bench::Step o = RunFinder(root, found);
    finderTimes.push_back(o.seconds);
    finderCpu.push_back(o.cpuSeconds);
    pathsOnlyTimes.push_back(RunFinder(root, found, false).seconds);
  }
  const int64_t rssAfter = bench::PeakBytesSelf();
  const double f = bench::Median(findTimes), o = bench::Median(finderTimes);
  std::printf("find -name '*.txt': median %.4f s\n", f);
  std::printf("TFileFinderObj \"txt\": median %.4f s (%zu files found)\n", o, found);
  std::printf("ratio finder / find: %.2f (goal <= 2)\n", o / f);
  std::printf("processor time: find median %.4f s, finder median %.4f s, ratio %.2f\n", bench::Median(findCpu),
              bench::Median(finderCpu), bench::Median(finderCpu) / bench::Median(findCpu));
  // Where the time goes: the same search without the records (no date
  // conversion, no record strings), to tell them from reading and stat-ing.
  std::printf("without records: median %.4f s, ratio to find %.2f\n", bench::Median(pathsOnlyTimes),
              bench::Median(pathsOnlyTimes) / f);
  std::printf("peak memory of this process: %.1f MB (%.1f MB before the searches)\n",
              static_cast<double>(rssAfter) / 1e6, static_cast<double>(rssBefore) / 1e6);
  if (own) std::filesystem::remove_all(root);
  return 0;
}
