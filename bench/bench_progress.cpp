// The conversion run's progress window under a fast loop: 100,000
// SetCurrentAndTargetFile calls with the window shown (off screen), which the
// throttle turns into one repaint per 200 ms, against the peer of the same
// calls only storing the two paths (no window). Goal: at most 0.2 s in all.
// Then the input taken before each of 100,000 renames (TakeInput, nothing
// waiting), against a full refresh at each (interval 0). Goal: at most 5 us
// a call, a few per cent of what the smallest file costs a run in the window.
// Run from a Release build: QT_QPA_PLATFORM=offscreen build-release/bench_progress
// (QT_QPA_PLATFORM=xcb with a display for the X11 dispatcher)
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "components/storage/KOBProgressDialogsSpr.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kRounds = 5;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<std::string> sources, targets;
  sources.reserve(kFiles);
  targets.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    sources.push_back("/home/user/Documents/reports/2024/in/file_" + std::to_string(i) + ".txt");
    targets.push_back("/home/user/Documents/reports/2024/out/file_" + std::to_string(i) + "-1.txt");
  }

  size_t sink = 0;
  const double peer = bench::BestSeconds(kRounds, [&] {
    std::string current, target;
    for (int i = 0; i < kFiles; ++i) {
      current = sources[size_t(i)];
      target = targets[size_t(i)];
      sink += current.size() + target.size();
    }
  });

  QWidget owner;
  owner.resize(800, 600);
  owner.show();
  // Each run builds and shows its window, as the conversion run does.
  const double shown = bench::BestSeconds(kRounds, [&] {
    TFileProcessProgressObjSpr progress(&owner, kFiles, true);
    progress.Show();
    for (int i = 0; i < kFiles; ++i) progress.SetCurrentAndTargetFile(sources[size_t(i)], targets[size_t(i)]);
    sink += size_t(progress.CurrentFileNumber());
  });

  const double takes = bench::BestSeconds(kRounds, [&] {
    TFileProcessProgressObjSpr progress(&owner, kFiles, true);
    progress.Show();
    // Shown, mapped and painted: nothing waits.
    for (int k = 0; k < 10; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < kFiles; ++i) progress.TakeInput();
    sink += size_t(progress.Canceled);
  });
  // Fewer rounds of fewer calls.
  constexpr int kRefreshes = kFiles / 10;
  const double refreshes = bench::BestSeconds(2, [&] {
    TFileProcessProgressObjSpr progress(&owner, kFiles, true);
    progress.RefreshGUIInterval = 0;
    progress.Show();
    // Each call refreshes: the values change, so each repaints.
    for (int i = 0; i < kRefreshes; ++i) progress.SetCurrentAndTargetFile(sources[size_t(i)], targets[size_t(i)]);
  });
  const double takeUs = takes / kFiles * 1e6, refreshUs = refreshes / kRefreshes * 1e6;

  std::printf("files per run: %d, best of %d runs\n", kFiles, kRounds);
  std::printf("%-60s %8.4f s\n", "peer: storing the two paths", peer);
  std::printf("%-60s %8.4f s  ratio to peer %.1fx  goal 0.2 s: %s\n",
              "SetCurrentAndTargetFile, window shown off screen", shown, shown / peer,
              shown <= 0.2 ? "met" : "MISSED");
  std::printf("%-60s %8.3f us\n", "peer: a full refresh (interval 0), per call", refreshUs);
  std::printf("%-60s %8.3f us  ratio to peer %.3fx  goal 5 us: %s\n", "TakeInput before each rename, per call", takeUs,
              takeUs / refreshUs, takeUs <= 5 ? "met" : "MISSED");
  if (sink == 0) std::printf("no output\n");
  return 0;
}
