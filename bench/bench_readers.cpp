// Filling the information columns of the file list: 10,000 media files (the
// reader tests' audio, picture, video and document files copied under new
// names into ten folders, and four of 500 MB: an MP4 with its movie box
// behind the media data, a Matroska file, a WAV file and a PDF file, each
// sparse) read by the list shown off screen with every audio, picture, video
// and document column, from the end of AddFolder to OnReadingOutDone,
// against `mediainfo` over the same folder (one process). Warm cache: each
// side runs once first, then three times alternating; the best times are
// compared (goal: the list at most 0.5 of mediainfo).
//
// Responsiveness, measured in the same runs: a 10 ms timer on the interface
// thread records how late each tick comes while the columns fill (goal: 99th
// percentile under 10 ms, maximum under 50 ms); every call the reader
// threads queue on the interface thread is timed, with the repaint that
// follows it (goal: none over 20 ms); and the peak resident memory of the
// fill, which must not grow with the files' sizes.
//
//   bench_readers [--no-peer] [folder-for-the-files]
//     (default folder: a new one in /dev/shm when it has room, else in /tmp;
//     --no-peer leaves mediainfo out, for profiling the list alone)
#include <fcntl.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListView.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fileinfo" / "data";

constexpr int kFiles = 10000;
constexpr int kFolders = 10;
constexpr int kRuns = 3;
constexpr int64_t kLargeBytes = int64_t{500} << 20;
constexpr int kTickMs = 10;
// A run that has not reported done after this long counts as hung.
constexpr int kGiveUpMs = 600000;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string BE32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string LE32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// `head`, a hole up to `bytes` (reads as zeros, costs no memory on tmpfs),
// then `tail`. Exits the program when the file cannot be made.
void WriteSparse(const std::string& path, const std::string& head, int64_t bytes, const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = fd >= 0 && ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
            ::pwrite(fd, tail.data(), tail.size(), bytes) == static_cast<ssize_t>(tail.size());
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// The media files of the reader tests (every file of the data folder but
// its description).
std::vector<fs::path> Fixtures() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kData))
    if (e.is_regular_file() && e.path().extension() != ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The four large files, of about `bytes` each, in the folders `folders[0..3]`;
// returns the largest one's size.
int64_t MakeLargeFiles(const std::string (&folders)[4], int64_t bytes) {
  // An MP4 whose movie box follows the media data, as cameras write it.
  const std::string mp4 = Slurp(kData / "mp4-isom.mp4");
  const auto* size = reinterpret_cast<const unsigned char*>(mp4.data());
  const std::string ftyp = mp4.substr(0, (size_t(size[0]) << 24) | (size_t(size[1]) << 16) | (size[2] << 8) | size[3]);
  const std::string moov = mp4.substr(mp4.find("moov") - 4);
  const uint64_t mdat = static_cast<uint64_t>(bytes);
  WriteSparse(folders[0] + "/large.mp4", ftyp + BE32(1) + "mdat" + BE32(uint32_t(mdat >> 32)) + BE32(uint32_t(mdat)),
              int64_t(ftyp.size()) + bytes, moov);
  // A Matroska file followed by data the readers must not walk.
  WriteSparse(folders[1] + "/large.mkv", Slurp(kData / "mkv-seekhead.mkv"), bytes, std::string(1, '\0'));
  // A WAV file of silence.
  std::string wav = Slurp(kData / "pcm.wav").substr(0, 44);
  wav.replace(4, 4, LE32(uint32_t(bytes - 8)));
  wav.replace(40, 4, LE32(uint32_t(bytes - 44)));
  WriteSparse(folders[2] + "/large.wav", wav, bytes - 1, std::string(1, '\0'));
  // A PDF with an update after the filler: its last cross-reference section
  // points back into the first copy, so both sides find the metadata.
  const std::string pdf = Slurp(kData / "ghostscript-1.4.pdf");
  WriteSparse(folders[3] + "/large.pdf", pdf, bytes, pdf);
  return bytes + static_cast<int64_t>(pdf.size());
}

// Makes the files; returns the largest file's size.
int64_t MakeFiles(const std::string& root) {
  const std::vector<fs::path> fixtures = Fixtures();
  std::vector<std::string> bytes;
  for (const auto& f : fixtures) bytes.push_back(Slurp(f));
  for (int d = 0; d < kFolders; ++d) fs::create_directories(root + "/set" + std::to_string(d));
  const int small = kFiles - 4;
  for (int i = 0; i < small; ++i) {
    const size_t k = static_cast<size_t>(i) % fixtures.size();
    const std::string path = root + "/set" + std::to_string(i % kFolders) + "/clip_" + std::to_string(i) +
                             fixtures[k].extension().string();
    std::ofstream(path, std::ios::binary).write(bytes[k].data(), static_cast<std::streamsize>(bytes[k].size()));
  }
  return MakeLargeFiles({root + "/set0", root + "/set1", root + "/set2", root + "/set3"}, kLargeBytes);
}

// Resident memory high-water mark of this process, reset before a fill.
void ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  int64_t kb = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[k];
}

// Times the events of the interface thread while a fill runs: the calls the
// reader threads queue on the list, the repaints of the view's window, and
// any other event that keeps the thread busy (to name what makes a tick
// late). A queued call during which the list reported its reading status
// was a hand-over; the others are done steps.
class TEventTimes {
 public:
  TEventTimes(QObject* AModel, QWidget* AView, const int* AStatusCount)
      : Model_(AModel), View_(AView), StatusCount_(AStatusCount) {}

  struct TCall {
    double CopyMs = 0;
    double PaintMs = 0;  // the first repaint after it, before the next call
    bool HandOver = false;
    double CpuMs = 0;  // processor time of the interface thread in both
  };
  struct TSlow {
    std::string What;
    int Count = 0;
    double MaxMs = 0;
  };
  std::vector<TCall> Calls;
  std::vector<TSlow> Slow;  // other events of more than kSlowMs
  double PaintMaxMs = 0, PaintMaxCpuMs = 0;
  static constexpr double kSlowMs = 5;

  // Processor time of the calling thread, in milliseconds.
  static double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }

  template <class Deliver>
  bool Time(QObject* AObject, QEvent* AEvent, Deliver&& ADeliver) {
    const QEvent::Type type = AEvent->type();
    const int status = *StatusCount_;
    const double cpu0 = ThreadCpuMs();
    QElapsedTimer t;
    t.start();
    const bool result = ADeliver();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const double cpu = ThreadCpuMs() - cpu0;
    if (type == QEvent::MetaCall && AObject == Model_) {
      Calls.push_back({ms, 0, *StatusCount_ != status, cpu});
      PaintPending_ = true;
    } else if (type == QEvent::UpdateRequest && AObject == View_) {
      PaintMaxMs = std::max(PaintMaxMs, ms);
      PaintMaxCpuMs = std::max(PaintMaxCpuMs, cpu);
      if (PaintPending_ && !Calls.empty()) {
        Calls.back().PaintMs = ms;
        Calls.back().CpuMs += cpu;
      }
      PaintPending_ = false;
    } else if (ms > kSlowMs) {
      const std::string what = "event " + std::to_string(int(type)) + " to " + AObject->metaObject()->className();
      auto it = std::find_if(Slow.begin(), Slow.end(), [&](const TSlow& x) { return x.What == what; });
      if (it == Slow.end()) it = Slow.insert(Slow.end(), {what, 0, 0});
      ++it->Count;
      it->MaxMs = std::max(it->MaxMs, ms);
    }
    return result;
  }

 private:
  QObject* Model_;
  QWidget* View_;
  const int* StatusCount_;
  bool PaintPending_ = false;
};

// The application, timing the outermost events while a fill is measured.
class TTimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  TEventTimes* Times = nullptr;

  bool notify(QObject* AObject, QEvent* AEvent) override {
    if (Times == nullptr || Depth_ > 0) return QApplication::notify(AObject, AEvent);
    ++Depth_;
    const bool result = Times->Time(AObject, AEvent, [&] { return QApplication::notify(AObject, AEvent); });
    --Depth_;
    return result;
  }

 private:
  int Depth_ = 0;
};

struct TListRun {
  bool Done = false;
  double Seconds = 0;          // end of AddFolder to OnReadingOutDone
  double AddFolderSeconds = 0;
  int32_t Items = 0;
  std::vector<double> LatenessMs;
  std::vector<TEventTimes::TCall> Calls;
  std::vector<TEventTimes::TSlow> Slow;
  double PaintMaxMs = 0, PaintMaxCpuMs = 0;
  int64_t PeakBytes = 0;
  int32_t Read[4] = {0, 0, 0, 0};  // audio, picture, video, document records read
};

// Every audio, picture, video and document column, after the name.
std::vector<TFileListViewColumnType> MediaColumns() {
  std::vector<TFileListViewColumnType> c = {flvColName};
  for (int t = flvColImageWidth; t <= flvColDocumentPageCount; ++t) c.push_back(TFileListViewColumnType(t));
  return c;
}

TListRun RunList(const std::string& root) {
  TListRun run;
  ResetPeakResident();
  TFileListView view;
  view.resize(1280, 800);
  view.show();
  TFileListModel& m = *view.Model();
  m.ShowFileSearchProgressDialog = false;
  m.SetShownColumnTypes(MediaColumns());
  m.UpdateReadOutFromColumns();
  // The window is on screen before files come, as in the program.
  QElapsedTimer shown;
  shown.start();
  while ((view.windowHandle() == nullptr || !view.windowHandle()->isExposed()) && shown.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();

  QEventLoop loop;
  bench::Clock::time_point doneAt{};
  m.OnReadingOutDone = [&](TFileListModel*) {
    if (run.Done) return;
    run.Done = true;
    doneAt = bench::Clock::now();
    loop.quit();
  };
  int statusCount = 0;
  m.OnReadingOutStatus = [&](TFileListModel*, int32_t, int32_t, const TFileListViewReadingOutStatusInfoArray&) {
    ++statusCount;
  };
  TEventTimes times(&m, &view, &statusCount);
  auto* app = static_cast<TTimedApplication*>(qApp);

  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(kTickMs);
  bench::Clock::time_point last{};
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = bench::Clock::now();
    const double late = std::chrono::duration<double, std::milli>(now - last).count() - kTickMs;
    run.LatenessMs.push_back(std::max(0.0, late));
    last = now;
  });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);

  const auto t0 = bench::Clock::now();
  m.AddFolder(root);
  const auto t1 = bench::Clock::now();
  run.AddFolderSeconds = bench::Seconds(t0, t1);
  last = t1;
  app->Times = &times;
  tick.start();
  giveUp.start(kGiveUpMs);
  if (!run.Done) loop.exec();
  tick.stop();
  app->Times = nullptr;

  run.Seconds = run.Done ? std::max(0.0, bench::Seconds(t1, doneAt)) : bench::Seconds(t1, bench::Clock::now());
  run.Items = m.GetFileCount();
  run.Calls = times.Calls;
  run.Slow = times.Slow;
  run.PaintMaxMs = times.PaintMaxMs;
  run.PaintMaxCpuMs = times.PaintMaxCpuMs;
  run.PeakBytes = PeakResidentBytes();
  for (const auto& r : m.AudioInfos) run.Read[0] += r.Read ? 1 : 0;
  for (const auto& r : m.ImageInfos) run.Read[1] += r.Read ? 1 : 0;
  for (const auto& r : m.VideoInfos) run.Read[2] += r.Read ? 1 : 0;
  for (const auto& r : m.DocumentInfos) run.Read[3] += r.Read ? 1 : 0;
  return run;
}

bench::Step RunMediainfo(const std::string& root, bool& AOk) {
  int code = 0;
  const bench::Step s = bench::SpawnQuiet({"mediainfo", root}, code);
  AOk = s.ok && code == 0;
  return s;
}

std::string WorkFolder(int argc, char** argv, bool& own) {
  own = false;
  if (argc > 1) return argv[1];
  // The files take about 20 MB of memory on tmpfs (the large ones are holes).
  struct statvfs st {};
  const bool shm = ::statvfs("/dev/shm", &st) == 0 && uint64_t(st.f_bavail) * st.f_frsize > (uint64_t{1} << 30);
  std::string tmpl = std::string(shm ? "/dev/shm" : "/tmp") + "/bench_readers_XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  own = true;
  return tmpl;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  TTimedApplication app(qargc, argv);
  bool own = false;
  const bool noPeer = argc > 1 && std::string(argv[1]) == "--no-peer";
  if (noPeer) {
    --argc;
    ++argv;
  }
  const std::string root = WorkFolder(argc, argv, own);
  if (root.empty()) return 1;
  const auto m0 = bench::Clock::now();
  const int64_t largest = MakeFiles(root);
  std::printf("files: %d in %s (%zu kinds of test file; 4 of %lld MB, sparse), made in %.2f s\n", kFiles,
              root.c_str(), Fixtures().size(), static_cast<long long>(kLargeBytes >> 20),
              bench::Seconds(m0, bench::Clock::now()));

  // Warm-up of both sides; then alternating rounds.
  bool peer = false;
  if (!noPeer) RunMediainfo(root, peer);
  if (!peer) std::printf(noPeer ? "mediainfo: left out\n" : "mediainfo: not available or failed; absolute figures only\n");
  RunList(root);
  double bestPeer = 1e30, bestList = 1e30;
  int64_t peerPeak = 0;
  std::vector<TListRun> runs;
  for (int r = 0; r < kRuns; ++r) {
    if (peer) {
      bool ok = false;
      const bench::Step s = RunMediainfo(root, ok);
      peer = peer && ok;
      bestPeer = std::min(bestPeer, s.seconds);
      peerPeak = std::max(peerPeak, s.peakBytes);
    }
    runs.push_back(RunList(root));
    bestList = std::min(bestList, runs.back().Seconds);
  }

  std::vector<double> lateness, calls, callsWithPaint, callsCpu, doneSteps;
  double paintMax = 0, paintMaxCpu = 0;
  int64_t peak = 0;
  bool allDone = true;
  for (const TListRun& r : runs) {
    allDone = allDone && r.Done;
    lateness.insert(lateness.end(), r.LatenessMs.begin(), r.LatenessMs.end());
    for (const auto& c : r.Calls) {
      if (!c.HandOver) {
        doneSteps.push_back(c.CopyMs + c.PaintMs);
        continue;
      }
      calls.push_back(c.CopyMs);
      callsWithPaint.push_back(c.CopyMs + c.PaintMs);
      callsCpu.push_back(c.CpuMs);
    }
    paintMax = std::max(paintMax, r.PaintMaxMs);
    paintMaxCpu = std::max(paintMaxCpu, r.PaintMaxCpuMs);
    peak = std::max(peak, r.PeakBytes);
  }
  const TListRun& last = runs.back();
  if (peer)
    std::printf("mediainfo %s: best %.3f s (peak %.1f MB)\n", root.c_str(), bestPeer, peerPeak / 1e6);
  std::printf("list, end of AddFolder to OnReadingOutDone: best %.3f s%s (AddFolder itself %.3f s, %d items)\n",
              bestList, allDone ? "" : " (NO DONE EVENT: gave up)", last.AddFolderSeconds, last.Items);
  std::printf("  records read: audio %d, picture %d, video %d, document %d\n", last.Read[0], last.Read[1],
              last.Read[2], last.Read[3]);
  if (peer) std::printf("ratio list / mediainfo: %.3f (goal <= 0.5)\n", bestList / bestPeer);
  std::printf("tick lateness over %zu ticks of %d ms: 99th percentile %.2f ms (goal < 10), max %.2f ms (goal < 50)\n",
              lateness.size(), kTickMs, Percentile(lateness, 0.99), Percentile(lateness, 1.0));
  std::printf("hand-overs: %zu in %d runs, %.1f per run; copy max %.2f ms; copy plus repaint max %.2f ms "
              "(goal <= 20)\n",
              calls.size(), kRuns, static_cast<double>(calls.size()) / kRuns, Percentile(calls, 1.0),
              Percentile(callsWithPaint, 1.0));
  std::printf("  processor time of the interface thread in a hand-over with its repaint: max %.2f ms\n",
              Percentile(callsCpu, 1.0));
  std::printf("done steps: %zu, max %.2f ms with the repaint; repaints: max %.2f ms (processor time max %.2f ms)\n",
              doneSteps.size(), Percentile(doneSteps, 1.0), paintMax, paintMaxCpu);
  // What else kept the interface thread busy (events of more than 5 ms).
  std::vector<TEventTimes::TSlow> slow;
  for (const TListRun& r : runs)
    for (const auto& e : r.Slow) {
      auto it = std::find_if(slow.begin(), slow.end(), [&](const auto& x) { return x.What == e.What; });
      if (it == slow.end()) it = slow.insert(slow.end(), {e.What, 0, 0});
      it->Count += e.Count;
      it->MaxMs = std::max(it->MaxMs, e.MaxMs);
    }
  for (const auto& e : slow) std::printf("  busy: %s, %d times, max %.2f ms\n", e.What.c_str(), e.Count, e.MaxMs);
  std::printf("peak resident memory during a fill: %.1f MB (largest file %.0f MB)\n", peak / 1e6, largest / 1e6);

  // Memory against file size: the four large files alone, at 5 MB and at
  // 500 MB each.
  for (int64_t bytes : {kLargeBytes / 100, kLargeBytes}) {
    const std::string folder = root + "/alone" + std::to_string(bytes >> 20);
    fs::create_directories(folder);
    MakeLargeFiles({folder, folder, folder, folder}, bytes);
    const TListRun r = RunList(folder);
    std::printf("  the four large files alone at %lld MB each: peak %.1f MB, %.3f s%s", static_cast<long long>(bytes >> 20),
                r.PeakBytes / 1e6, r.Seconds, r.Done ? "" : " (NO DONE EVENT)");
    bool ok = false;
    const bench::Step s = peer ? RunMediainfo(folder, ok) : bench::Step{};
    if (ok) std::printf("; mediainfo %.3f s", s.seconds);
    std::printf("\n");
  }
  std::printf("(the machine runs other builds at the same time: times vary between runs)\n");
  if (own) fs::remove_all(root);
  return allDone ? 0 : 1;
}
