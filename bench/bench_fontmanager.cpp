// Loading and classifying the installed font families, against plainly
// listing them (the peer). Goal: at most 1 ms per family.
#include <QApplication>
#include <QFontDatabase>
#include <QStringList>
#include <chrono>
#include <cstdio>

#include "components/fonts/KOBFontManager.h"

int main(int argc, char** argv) {
  // Must run before QApplication is constructed, which picks the platform plugin; a value the
  // caller has set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  using Clock = std::chrono::steady_clock;
  const int rounds = 5;
  double peer = 1e30, load = 1e30, cold = 0;
  size_t families = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    // Listing first charges whatever Qt sets up on the first call to the peer, not to the cold
    // figure.
    const QStringList list = QFontDatabase::families();
    families = size_t(list.size());
    peer = std::min(peer, std::chrono::duration<double>(Clock::now() - t0).count());
    t0 = Clock::now();
    // A new manager each round, so no round reuses an earlier one's list; its destruction falls
    // after the clock is read.
    TFontManager manager;
    manager.LoadSystemFonts();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    if (r == 0) cold = took;  // glyph caches still empty
    load = std::min(load, took);
  }
  std::printf("families: %zu\n", families);
  // With 200 families in 0.05 s this prints 50 ms, 0.25 ms per family and 4000 families/s; the
  // floor of 1 avoids dividing by zero.
  std::printf("LoadSystemFonts: %.3f ms (%.3f ms per family, %.0f families/s)\n", load * 1e3,
              load * 1e3 / double(std::max<size_t>(families, 1)), double(families) / load);
  std::printf("first load (cold caches): %.3f ms (%.3f ms per family)\n", cold * 1e3,
              cold * 1e3 / double(std::max<size_t>(families, 1)));
  std::printf("peer (families() only): %.3f ms; ratio load/peer: %.1f\n", peer * 1e3, load / std::max(peer, 1e-9));
  return 0;
}
