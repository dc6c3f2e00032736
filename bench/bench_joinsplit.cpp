// Timing of the engine's file extras, each beside its peer measured in the
// same run:
//   - splitting a text of about 100 MB into 10,000 parts at a text that
//     begins lines, against `csplit -z` making the same parts;
//   - joining 1,000 files of 100 KB and saving once, against `cat` on them
//     (split and join: best of three runs each, ours and the peer
//     alternating);
//   - a text of 1,000 lines of 100 characters written as a PNG picture.
//
//   bench_joinsplit [folder, default /dev/shm when it exists, else /tmp]
//                   [split|join|picture: only that one]
//
// Each of our runs is a child process of its own, so that its peak memory is
// its own; the parent stays small while it makes the files. Parts are
// written by safe saving (a temporary file, flushed, renamed); on a tmpfs
// folder the flush costs nothing, on a disk it costs one flush per part,
// which `csplit` does not do.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/render/KOBImageAndPrintObj.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::Seconds;

// Split and join: best of this many runs each, ours and the peer alternating.
constexpr int kRuns = 3;
constexpr int kParts = 10000;
constexpr int64_t kSplitBytes = int64_t{100} * 1000 * 1000;
constexpr int kJoinFiles = 1000;
constexpr int kJoinFileBytes = 100 * 1000;
constexpr int kPictureLines = 1000;

// A line of 99 characters and LF; no line holds "PART" except the first of
// each part.
std::string FillerLine(int n) {
  std::string line = "line " + std::to_string(n) + " the quick brown fox jumps over the lazy dog; ";
  while (line.size() < 99) line += static_cast<char>('a' + (line.size() % 26));
  line.resize(99);
  return line + "\n";
}

void MakeSplitSource(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const int64_t perPart = kSplitBytes / kParts;
  std::string part;
  for (int p = 0; p < kParts; ++p) {
    part = "PART " + std::to_string(p + 1) + "\n";
    for (int n = 0; static_cast<int64_t>(part.size()) < perPart; ++n) part += FillerLine(n);
    out.write(part.data(), static_cast<std::streamsize>(part.size()));
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::vector<std::string> MakeJoinSources(const std::string& folder) {
  fs::create_directories(folder);
  std::vector<std::string> files;
  for (int f = 0; f < kJoinFiles; ++f) {
    std::string text;
    for (int n = 0; static_cast<int>(text.size()) < kJoinFileBytes; ++n) text += FillerLine(n + f);
    const std::string path = folder + "/j" + std::to_string(f) + ".txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
    files.push_back(path);
  }
  return files;
}

// Runs AWork in a child process; its time is what the child reports on its
// pipe, its peak memory the child's own.
// AExtra carries one more figure back from the child.
bench::Step InChild(const std::function<bool(double&, double&)>& AWork, double* AExtra = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double figures[2] = {0, 0};
    const bool ok = AWork(figures[0], figures[1]);
    if (write(fds[1], figures, sizeof figures) != sizeof figures) _exit(3);
    std::fflush(stdout);
    _exit(ok ? 0 : 2);
  }
  close(fds[1]);
  int code = 0;
  bench::Step s = bench::WaitFor(pid, t0, code);
  double figures[2] = {-1, 0};
  if (read(fds[0], figures, sizeof figures) == sizeof figures) {
    s.seconds = figures[0];
    if (AExtra) *AExtra = figures[1];
  }
  close(fds[0]);
  s.ok = s.ok && code == 0;
  return s;
}

// Keeps the fastest run of each side; a failed run is kept, so that it is
// reported.
void KeepBest(bench::Step& APeer, bench::Step& AOurs, const bench::Step& APeerRun, const bench::Step& AOurRun, int ARun) {
  if (ARun == 0 || !APeerRun.ok || !AOurRun.ok || APeerRun.seconds < APeer.seconds) APeer = APeerRun;
  if (ARun == 0 || !APeerRun.ok || !AOurRun.ok || AOurRun.seconds < AOurs.seconds) AOurs = AOurRun;
}

double MB(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

void Split(const std::string& root) {
  const std::string src = root + "/split-source.txt";
  const std::string ours = root + "/split-ours", theirs = root + "/split-csplit";
  fs::remove_all(ours);
  fs::remove_all(theirs);
  fs::create_directories(ours);
  fs::create_directories(theirs);
  MakeSplitSource(src);
  const int64_t size = bench::FileSize(src);
  std::printf("split: %.1f MB into %d parts at \"PART\" beginning lines\n", MB(size), kParts);

  // Best of three, alternating; each run writes its parts into an empty
  // folder, as the first does.
  bench::Step csplit, engine;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(theirs);
    fs::create_directories(theirs);
    const bench::Step c =
        bench::Spawn({"csplit", "-z", "-s", "-n", "5", "-f", theirs + "/c", src, "/^PART/", "{*}"});
    fs::remove_all(ours);
    fs::create_directories(ours);
    const bench::Step o = InChild([&](double& seconds, double&) {
      const auto t0 = Clock::now();
      TMorphexObj e;
      e.ActionFileSplit = true;
      e.FileSplitText = "PART";
      e.FileSplitKeepTextBegin = true;
      e.FileSplitTrimBegin = e.FileSplitTrimEnd = false;
      const bool ok = e.LoadFile(src) && e.SaveFile(ours + "/p.txt") == fpsModified && e.WasWritten();
      seconds = Seconds(t0, Clock::now());
      return ok;
    });
    KeepBest(csplit, engine, c, o, run);
    if (!c.ok || !o.ok) break;
  }
  if (!csplit.ok || !engine.ok) {
    std::fprintf(stderr, "split failed (csplit %d, engine %d)\n", csplit.ok, engine.ok);
    std::exit(1);
  }
  bool same = true;
  for (int p = 0; p < kParts && same; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "/c%05d", p);
    same = bench::SameBytes(ours + "/p" + std::to_string(p + 1) + ".txt", theirs + name);
  }
  std::printf("  ours  : %.3f s, peak %.2f x file size\n", engine.seconds,
              static_cast<double>(engine.peakBytes) / static_cast<double>(size));
  std::printf("  csplit: %.3f s, peak %.2f x file size\n", csplit.seconds,
              static_cast<double>(csplit.peakBytes) / static_cast<double>(size));
  std::printf("  ratio ours/csplit: %.2f (goal <= 1.5; peak goal <= 3 x file size)\n", engine.seconds / csplit.seconds);
  std::printf("  parts identical to csplit's: %s\n", same ? "yes" : "NO");
  fs::remove_all(ours);
  fs::remove_all(theirs);
  fs::remove(src);
}

void Join(const std::string& root) {
  const std::string folder = root + "/join-sources";
  const std::vector<std::string> files = MakeJoinSources(folder);
  const std::string ours = root + "/join-ours.txt", theirs = root + "/join-cat.txt";
  int64_t total = 0;
  for (const auto& f : files) total += bench::FileSize(f);
  std::printf("join: %d files, %.1f MB in all, saved once\n", kJoinFiles, MB(total));

  std::vector<std::string> args{"cat"};
  args.insert(args.end(), files.begin(), files.end());
  // Best of three, alternating; each run writes a new file, as the first does.
  bench::Step cat, engine;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove(theirs);
    const bench::Step c = bench::SpawnToFile(args, theirs);
    fs::remove(ours);
    const bench::Step o = InChild([&](double& seconds, double&) {
      const auto t0 = Clock::now();
      TMorphexObj e;
      e.ActionFilesJoin = true;
      // Joined exactly as cat joins: untrimmed, nothing between.
      e.FileJoinTrimBegin = e.FileJoinTrimEnd = e.FileJoinBetweenLinebreak = false;
      bool ok = true;
      for (const auto& f : files) ok = ok && e.LoadFile(f);
      ok = ok && e.SaveFile(ours) == fpsModified;
      seconds = Seconds(t0, Clock::now());
      return ok;
    });
    KeepBest(cat, engine, c, o, run);
    if (!c.ok || !o.ok) break;
  }
  if (!cat.ok || !engine.ok) {
    std::fprintf(stderr, "join failed (cat %d, engine %d)\n", cat.ok, engine.ok);
    std::exit(1);
  }
  std::printf("  ours: %.3f s, peak %.2f x joined size\n", engine.seconds,
              static_cast<double>(engine.peakBytes) / static_cast<double>(total));
  std::printf("  cat : %.3f s\n", cat.seconds);
  std::printf("  ratio ours/cat: %.2f (goal <= 2)\n", engine.seconds / cat.seconds);
  std::printf("  joined file identical to cat's: %s\n", bench::SameBytes(ours, theirs) ? "yes" : "NO");
  fs::remove_all(folder);
  fs::remove(ours);
  fs::remove(theirs);
}

void Picture(const std::string& root) {
  const std::string src = root + "/picture-source.txt", png = root + "/picture.png";
  {
    std::ofstream out(src, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < kPictureLines; ++n) {
      std::string line = FillerLine(n);
      line.insert(line.size() - 1, "!");  // 100 characters
      out << line;
    }
  }
  std::printf("picture: %d lines of 100 characters to PNG\n", kPictureLines);
  double pictureBytes = 0;
  const bench::Step engine = InChild([&](double& seconds, double& bytes) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "bench_joinsplit";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    RegisterTextPictureExporter();
    const auto t0 = Clock::now();
    TMorphexObj e;
    e.AllowImageExport = true;
    const bool ok = e.LoadFile(src) && e.SaveFile(png) == fpsProcessed;
    seconds = Seconds(t0, Clock::now());
    const QImage image(QString::fromStdString(png));
    bytes = static_cast<double>(image.width()) * image.height() * 4;
    std::printf("  picture: %d x %d pixels, %.1f MB as RGB32, %.1f MB as PNG\n", image.width(), image.height(),
                MB(int64_t{image.width()} * image.height() * 4), MB(bench::FileSize(png)));
    // The peer: Qt's own PNG writer on that picture as the renderer holds
    // it (RGB32; the file may hold it in a narrower form).
    const QImage drawn = image.convertToFormat(QImage::Format_RGB32);
    const auto t1 = Clock::now();
    drawn.save(QString::fromStdString(root + "/picture-peer.png"));
    std::printf("  Qt's PNG writer alone on that picture: %.3f s\n", Seconds(t1, Clock::now()));
    return ok && !image.isNull();
  }, &pictureBytes);
  if (!engine.ok) {
    std::fprintf(stderr, "picture failed\n");
    std::exit(1);
  }
  std::printf("  ours: %.3f s (goal <= 1 s), peak %.0f MB = %.2f x picture bytes + 64 MB (goal <= 3)\n",
              engine.seconds, MB(engine.peakBytes),
              (static_cast<double>(engine.peakBytes) - 64e6) / std::max(1.0, pictureBytes));
  fs::remove(src);
  fs::remove(png);
  fs::remove(root + "/picture-peer.png");
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = argc > 1 ? argv[1] : (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
  root += "/bench_joinsplit";
  fs::create_directories(root);
  std::printf("folder: %s\n", root.c_str());
  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty() || only == "split") Split(root);
  if (only.empty() || only == "join") Join(root);
  if (only.empty() || only == "picture") Picture(root);
  fs::remove_all(root);
  return 0;
}
