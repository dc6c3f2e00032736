// The folder search of a batch run: ConfigureBatchList for
// `vantrel -batch FOLDER enc=UTF-8 lb=LF bom=no` with the batch defaults
// (text-only filter on), in process, from the command line's parsing to the
// filled list, on 10,000 UTF-16LE files with a mark, CR LF, 1-10 KB each, in
// one folder. Peer: `grep -rIl . FOLDER` (output discarded), which also
// reads every file to leave binaries out. The search with the text test off,
// the window's search (AddFolder with its progress window, off screen) and
// the finder alone without the list (with its workers and on the calling
// thread alone) are timed too. Warm cache: each side runs once first, then
// five times; medians are compared. The files live on a disk (/var/tmp)
// unless a folder is named; an existing folder of files can be named as the
// second argument instead of the made one (it is only read).
//
//   bench_foldersearch [base-folder] [folder-to-search]
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "components/files/KOBFileFinderObjects.h"
#include "filelist/FileListView.h"
#include "shell/batch/BatchRun.h"
#include "shell/cmdline/CommandLine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 5;

struct TSearchRun {
  double Seconds = 0;
  int32_t Items = 0;
};

TSearchRun RunBatchSearch(const std::string& folder, bool textOnly) {
  TStrArray params = {"-batch", folder, "enc=UTF-8", "lb=LF", "bom=no"};
  if (!textOnly) params.push_back("filter-onlytextfiles=0");
  TSearchRun r;
  const auto t0 = bench::Clock::now();
  const TCommandLine cl = ParseCommandLine(params, "qvs", DefaultBatchParameters(), true);
  TFileListModel list;
  ConfigureBatchList(cl, list);
  r.Seconds = bench::Seconds(t0, bench::Clock::now());
  r.Items = list.GetFileCount();
  return r;
}

// The finder alone as the batch search sets it up, without building the list.
TSearchRun RunFinderOnly(const std::string& folder, int threads) {
  TSearchRun r;
  const auto t0 = bench::Clock::now();
  TFileFinderObj finder(folder, false);
  finder.AddOnlyTextFiles = true;
  finder.CollectPaths = false;
  finder.LookThreads = threads;
  int32_t found = 0;
  finder.OnFileFoundSearchRec = [&found](TFileFinderObj*, const std::string&, const TSearchRec&, int32_t, int32_t,
                                         int32_t, int32_t, int32_t, bool) { ++found; };
  finder.Execute();
  r.Seconds = bench::Seconds(t0, bench::Clock::now());
  r.Items = found;
  return r;
}

// The window's search: the list's own settings, its progress window shown.
TSearchRun RunWindowSearch(const std::string& folder) {
  TFileListView view;
  TFileListModel& m = *view.Model();
  m.AddOnlyTextFiles = true;
  TSearchRun r;
  const auto t0 = bench::Clock::now();
  m.AddFolder(folder);
  r.Seconds = bench::Seconds(t0, bench::Clock::now());
  r.Items = m.GetFileCount();
  return r;
}

// grep exits with 1 when no file matched (every file of the made folder holds
// zero bytes and counts as binary to it); 2 is its failure.
double RunPeer(const std::vector<std::string>& args) {
  int code = 0;
  const bench::Step s = bench::SpawnQuiet(args, code);
  if (!s.ok || code > 1) {
    std::fprintf(stderr, "grep failed\n");
    std::exit(1);
  }
  return s.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QApplication app(qargc, argv);

  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path("/var/tmp");
  fs::path made;
  std::string folder;
  if (argc > 2) {
    folder = argv[2];
  } else {
    made = base / ("vantrel-bench-foldersearch-" + std::to_string(::getpid()));
    const fs::path src = made / "src";
    fs::create_directories(src);
    const std::vector<std::string> lines = {"Grüße aus Köln, привет, γειά σου, مرحبا, 你好 𝄞𝌆😀",
                                            "plain ASCII line with some words in it",
                                            "日本語のテキスト 𠀀𠀁 and more"};
    const auto t0 = bench::Clock::now();
    for (int i = 0; i < kFiles; ++i)
      bench::MakeSmallFile((src / ("f" + std::to_string(i) + ".txt")).string(), 1000 + (i * 7919) % 9000, lines);
    ::sync();
    std::printf("folder: %d files (made in %.2f s)\n", kFiles, bench::Seconds(t0, bench::Clock::now()));
    folder = src.string();
  }

  const std::vector<std::string> peer = {"grep", "-rIl", ".", folder};
  RunPeer(peer);
  RunBatchSearch(folder, true);
  std::vector<double> peerTimes, batchTimes, plainTimes, windowTimes, finderTimes, serialTimes;
  TSearchRun batch, plain, window, finder;
  for (int i = 0; i < kRuns; ++i) {
    peerTimes.push_back(RunPeer(peer));
    batch = RunBatchSearch(folder, true);
    batchTimes.push_back(batch.Seconds);
    plain = RunBatchSearch(folder, false);
    plainTimes.push_back(plain.Seconds);
    window = RunWindowSearch(folder);
    windowTimes.push_back(window.Seconds);
    finder = RunFinderOnly(folder, kFinderLookThreads);
    finderTimes.push_back(finder.Seconds);
    serialTimes.push_back(RunFinderOnly(folder, 0).Seconds);
  }
  const double p = bench::Median(peerTimes), b = bench::Median(batchTimes);
  std::printf("grep -rIl . FOLDER: median %.4f s\n", p);
  std::printf("batch search, text-only filter: median %.4f s (%d items, goal <= 0.06 s)\n", b, batch.Items);
  std::printf("batch search, no text test:     median %.4f s (%d items)\n", bench::Median(plainTimes), plain.Items);
  std::printf("window search, text-only, progress window: median %.4f s (%d items)\n", bench::Median(windowTimes),
              window.Items);
  std::printf("finder alone, text-only, no list: median %.4f s (%d found); on the calling thread alone %.4f s\n",
              bench::Median(finderTimes), finder.Items, bench::Median(serialTimes));
  std::printf("ratio batch search / grep: %.2f\n", b / p);
  if (!made.empty()) fs::remove_all(made);
  return 0;
}
