// Adding a folder to the file list: TFileListModel::AddFolder with the main
// window's settings (no duplicates, dates, icons, search progress window,
// off screen) against `find TREE -type f -printf '%p %s %T@ %A@\n'` (output
// discarded), which reads every entry as the list must, on a tree of 100,000
// small files in 1,000 folders with paths of about 70 bytes. Warm cache: each
// side runs once first, then three times; medians are compared. Memory: the
// growth of this process's resident size over the first filled list, per
// item. Processor time (user and system) is compared too: on a busy machine
// it shows the work done apart from waiting for a processor.
//
//   bench_filelist [folder-for-the-tree]   (default: a new folder in /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "components/files/KOBFileFinderObjects.h"
#include "filelist/FileListView.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 3;

void MakeTree(const std::string& root) {
  // Ten folders at the top, a hundred below each: two levels as in real trees.
  bench::MakeFileTree(root, kFolders, kFilesPerFolder, "group", "set", "document_number_");
}

bench::Step RunFind(const std::string& root) {
  return bench::RunQuietOrExit({"find", root, "-type", "f", "-printf", "%p %s %T@ %A@\n"});
}

int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

struct TListRun {
  double Seconds = 0;
  double CpuSeconds = 0;
  int32_t Items = 0;
  int64_t Bytes = 0;
  size_t PathBytes = 0;
};

TListRun RunList(const std::string& root, bool AOnlyText) {
  TListRun run;
  const int64_t before = ResidentBytes();
  {
    TFileListView view;
    TFileListModel& m = *view.Model();
    m.AllowDublicates = false;
    m.ReadOutDates = true;
    m.SetReadOutTextInfo(true);  // the main window reads the text columns
    m.ShowFileIcons = true;
    m.ShowFileSearchProgressDialog = true;
    m.AddOnlyTextFiles = AOnlyText;
    const double cpu0 = bench::CpuSecondsSelf();
    const auto t0 = bench::Clock::now();
    m.AddFolder(root);
    run.Seconds = bench::Seconds(t0, bench::Clock::now());
    run.CpuSeconds = bench::CpuSecondsSelf() - cpu0;
    run.Items = m.GetFileCount();
    run.Bytes = ResidentBytes() - before;
    for (const auto& item : m.Items()) run.PathBytes += item.Path.size();
  }
  return run;
}

// The finder alone, with the records the list asks for (each accepted entry
// stat-ed) and nothing kept: the share of the search in the list's time.
double RunFinderOnly(const std::string& root) {
  const auto t0 = bench::Clock::now();
  TFileFinderObj finder(root, true);
  finder.CollectPaths = false;
  finder.CollectRecords = false;
  size_t seen = 0;
  finder.OnFileFoundSearchRec = [&seen](TFileFinderObj*, const std::string&, const TSearchRec&, int32_t, int32_t,
                                        int32_t, int32_t, int32_t, bool) { ++seen; };
  finder.Execute();
  return bench::Seconds(t0, bench::Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QApplication app(qargc, argv);
  bool own = false;
  const std::string root = bench::TreeRoot(argc, argv, "bench_filelist", own);
  if (root.empty()) return 1;
  bench::MakeTreeTimed(root, kFolders, kFilesPerFolder, MakeTree);

  // The first list run measures memory before anything else grows the heap.
  const TListRun first = RunList(root, false);
  RunFind(root);
  RunList(root, true);
  std::vector<double> findTimes, listTimes, textTimes, finderTimes, findCpu, listCpu;
  int32_t items = 0, textItems = 0;
  for (int i = 0; i < kRuns; ++i) {
    const bench::Step found = RunFind(root);
    findTimes.push_back(found.seconds);
    findCpu.push_back(found.cpuSeconds);
    finderTimes.push_back(RunFinderOnly(root));
    const TListRun r = RunList(root, false);
    listTimes.push_back(r.Seconds);
    listCpu.push_back(r.CpuSeconds);
    items = r.Items;
    const TListRun t = RunList(root, true);
    textTimes.push_back(t.Seconds);
    textItems = t.Items;
  }
  const double f = bench::Median(findTimes), l = bench::Median(listTimes), t = bench::Median(textTimes);
  std::printf("find -type f -printf '%%p %%s %%T@ %%A@\\n': median %.4f s\n", f);
  std::printf("AddFolder, text test off: median %.4f s (%d items)\n", l, items);
  std::printf("AddFolder, text test on:  median %.4f s (%d items)\n", t, textItems);
  std::printf("finder alone (the search inside AddFolder): median %.4f s, %.0f %% of the list's time\n",
              bench::Median(finderTimes), 100.0 * bench::Median(finderTimes) / l);
  std::printf("ratio list / find, text test off: %.2f (goal <= 2)\n", l / f);
  std::printf("ratio list / find, text test on:  %.2f\n", t / f);
  std::printf("processor time, text test off: find median %.4f s, list median %.4f s, ratio %.2f\n",
              bench::Median(findCpu), bench::Median(listCpu), bench::Median(listCpu) / bench::Median(findCpu));
  std::printf("memory: %.1f MB resident growth for %d items = %.0f bytes per item (goal <= 1024), "
              "paths %.1f bytes on average\n",
              static_cast<double>(first.Bytes) / 1e6, first.Items,
              static_cast<double>(first.Bytes) / std::max(1, first.Items),
              static_cast<double>(first.PathBytes) / std::max(1, first.Items));
  if (own) std::filesystem::remove_all(root);
  return 0;
}
