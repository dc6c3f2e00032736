// What a conversion run holds at once, and what that costs in time: the run
// with its bound on the memory of the files in flight against the same run
// without one (every file begun as a worker is free, as before the bound),
// in the same program, each run in a child of its own (peak resident memory
// from wait4, wall time from the fork to the child's end):
//   four sparse files of 512 MiB (a line of text, then a hole),
//   four texts of 300 MB (ASCII lines, CR LF), converted to LF,
//   5,000 small UTF-16LE files (1-10 KB), converted to UTF-8 and LF,
//   3,000 small texts and eight of 4 KB that grow to 1,500 MiB each (a hole
//   after their text) once the run has begun its 300th file, converted to
//   LF (the grown ones are then no text: not written).
// Then what single files hold, against what the run counts for them before
// their load (the engine's ConversionMemoryBound): the peak of a child that
// converts only that file, less what the child held before.
// Usage: bench_runmemory [folder] (default /var/tmp).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "bench/BenchUtils.h"
#include "shell/run/ConversionRun.h"
#include "shell/run/ConversionRunMemory.h"

namespace fs = std::filesystem;

namespace {

// The resident memory of this process now, from /proc/self/status.
int64_t ResidentBytesNow() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return 0;
}

// Runs AWork in a child; its time, peak and whether it exited with 0.
bench::Step InChild(const std::function<bool()>& AWork) {
  std::cout.flush();
  const auto started = bench::Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(AWork() ? 0 : 1);
  int exitCode = -1;
  bench::Step s = bench::WaitFor(pid, started, exitCode);
  s.ok = s.ok && exitCode == 0;
  return s;
}

struct TSetup {
  std::function<void(TMorphexObj&)> Options;
  std::vector<std::string> Files;
  // Done before each run (may be empty), and once the run has begun its
  // item GrowAt (may be empty): what another program does meanwhile.
  std::function<void()> Reset{};
  std::function<void()> Grow{};
  size_t GrowAt = 0;
};

// Converts the files into AOut with the bound ABound (kNoRunFileMemoryBound:
// none); false when a file got no status at all.
bool Convert(const TSetup& ASetup, const fs::path& AOut, uint64_t ABound) {
  SetRunFileMemoryBoundForTests(ABound);
  if (ASetup.Grow)
    SetRunMemoryHookForTests([&ASetup, grown = false](const TRunMemoryEvent& AEvent) mutable {
      // Taken only on the run's own thread: the workers' events read nothing here.
      if (AEvent.Kind != TRunMemoryEvent::Taken || AEvent.ItemNo != ASetup.GrowAt || grown) return;
      grown = true;
      ASetup.Grow();
    });
  TMorphexObj engine;
  ASetup.Options(engine);
  std::vector<TConversionItem> items;
  for (const auto& f : ASetup.Files) items.push_back({static_cast<int32_t>(items.size()), f, "", ""});
  TConversionCallbacks callbacks;
  callbacks.BuildTarget = [&](const TConversionItem& AItem, std::string& ATarget, TFolderFailure&, TSafeWriteFolder&) {
    ATarget = (AOut / fs::path(AItem.Path).filename()).string();
    return true;
  };
  const TConversionReport report = RunConversion(items, engine, {}, callbacks);
  return report.Results.size() == items.size();
}

void Fresh(const fs::path& ADir) {
  fs::remove_all(ADir);
  fs::create_directories(ADir);
}

double MiB(int64_t ABytes) { return static_cast<double>(ABytes) / (1 << 20); }

// Before (no bound) and after (the bound), best time of ARounds each, one
// line of figures.
void Compare(const char* AName, const TSetup& ASetup, const fs::path& AOut, int ARounds) {
  bench::Step before, after;
  before.seconds = after.seconds = 1e9;
  for (int round = 0; round < ARounds; ++round)
    for (const bool bounded : {false, true}) {
      Fresh(AOut);
      if (ASetup.Reset) ASetup.Reset();
      ::sync();
      const bench::Step s =
          InChild([&] { return Convert(ASetup, AOut, bounded ? 0 : kNoRunFileMemoryBound); });
      if (!s.ok) {
        std::cerr << AName << ": a run failed\n";
        std::exit(1);
      }
      bench::Step& best = bounded ? after : before;
      best.seconds = std::min(best.seconds, s.seconds);
      best.peakBytes = std::max(best.peakBytes, s.peakBytes);
    }
  std::printf("%-34s peak %7.0f -> %7.0f MiB (x%.2f)   time %6.2f -> %6.2f s (x%.2f)\n", AName, MiB(before.peakBytes),
              MiB(after.peakBytes), static_cast<double>(after.peakBytes) / static_cast<double>(before.peakBytes),
              before.seconds, after.seconds, after.seconds / before.seconds);
}

// What one file's conversion holds against what the run counts for it.
void HeldByOne(const char* AName, const std::string& AFile, const std::function<void(TMorphexObj&)>& AOptions,
               const fs::path& AOut) {
  Fresh(AOut);
  TMorphexObj probe;
  AOptions(probe);
  const uint64_t counted = probe.ConversionMemoryBound(static_cast<uint64_t>(bench::FileSize(AFile)));
  const int64_t before = ResidentBytesNow();
  const bench::Step s = InChild([&] { return Convert({AOptions, {AFile}}, AOut, 0); });
  const int64_t held = s.peakBytes - before;
  std::printf("%-34s holds %7.0f MiB, counted %7.0f MiB (held/counted %.2f)\n", AName, MiB(held),
              MiB(static_cast<int64_t>(counted)), static_cast<double>(held) / static_cast<double>(counted));
}

void MakeSparse(const std::string& APath, uint64_t ABytes) {
  std::ofstream(APath, std::ios::binary) << "a line of text at the start\r\n";
  fs::resize_file(APath, ABytes);
}

// ASCII lines with CR LF, about ABytes.
void MakeText(const std::string& APath, int64_t ABytes, const std::string& ALine) {
  std::ofstream out(APath, std::ios::binary);
  std::string block;
  while (block.size() < (1 << 20)) block += ALine;
  for (int64_t written = 0; written < ABytes; written += static_cast<int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// ASCII lines with CR LF, ABytes long.
void MakeSmallText(const std::string& APath, size_t ABytes) {
  std::string text;
  while (text.size() < ABytes) text += "a small text, line after line\r\n";
  text.resize(ABytes);
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path("/var/tmp");
  const fs::path root = base / ("vantrel-bench-runmemory-" + std::to_string(::getpid()));
  const fs::path src = root / "src", out = root / "out";
  fs::create_directories(src);
  const auto toLF = [](TMorphexObj& e) { e.LineBreakWrite = lbLF; };
  const auto toUTF8LF = [](TMorphexObj& e) {
    e.CodePageWrite = cpUTF8;
    e.CodePageWriteBOM = bomNo;
    e.LineBreakWrite = lbLF;
  };
  std::printf("bound of the runs on this machine: %.0f MiB; before = no bound, after = the bound\n",
              MiB(static_cast<int64_t>(RunFileMemoryBound())));

  TSetup sparse{toLF, {}};
  for (int i = 0; i < 4; ++i) {
    sparse.Files.push_back((src / ("sparse" + std::to_string(i) + ".txt")).string());
    MakeSparse(sparse.Files.back(), uint64_t{512} << 20);
  }
  TSetup texts{toLF, {}};
  for (int i = 0; i < 4; ++i) {
    texts.Files.push_back((src / ("text" + std::to_string(i) + ".txt")).string());
    MakeText(texts.Files.back(), 300'000'000, "The quick brown fox jumps over the lazy dog, line after line.\r\n");
  }
  TSetup small{toUTF8LF, {}};
  const std::vector<std::string> lines = {"Grüße aus Köln, привет, γειά σου, 你好 😀", "plain ASCII line with words"};
  fs::create_directories(src / "small");
  for (int i = 0; i < 5000; ++i) {
    small.Files.push_back((src / "small" / ("f" + std::to_string(i) + ".txt")).string());
    bench::MakeSmallFile(small.Files.back(), 1000 + (i * 7919) % 9000, lines);
  }
  TSetup grown{toLF, {}};
  fs::create_directories(src / "grown");
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%04d.txt", i);
    grown.Files.push_back((src / "grown" / name).string());
    MakeSmallText(grown.Files.back(), 1000 + (i * 7919) % 9000);
  }
  std::vector<std::string> growing;
  for (int i = 1; i <= 8; ++i) {
    growing.push_back((src / "grown" / ("z" + std::to_string(i) + ".txt")).string());
    grown.Files.push_back(growing.back());
  }
  grown.Reset = [&growing] {
    for (const auto& f : growing) MakeSmallText(f, 4096);
  };
  grown.Grow = [&growing] {
    for (const auto& f : growing) fs::resize_file(f, uint64_t{1500} << 20);
  };
  grown.GrowAt = 300;
  ::sync();

  Compare("4 sparse files of 512 MiB", sparse, out, 1);
  Compare("4 texts of 300 MB", texts, out, 1);
  Compare("5,000 small files", small, out, 3);
  Compare("3,000 small, 8 grown to 1,500 MiB", grown, out, 1);

  const std::string euros = (src / "euros.txt").string();
  MakeText(euros, 100'000'000, std::string(30, '\x80') + "\r\n");
  const std::string lf = (src / "lf.txt").string();
  MakeText(lf, 100'000'000, "short\n");
  const auto toCRLF = [](TMorphexObj& e) { e.LineBreakWrite = lbCRLF; };
  HeldByOne("a sparse file of 512 MiB", sparse.Files[0], toLF, out);
  HeldByOne("a text of 300 MB, CR LF to LF", texts.Files[0], toLF, out);
  HeldByOne("100 MB of 8-bit euro signs", euros, toUTF8LF, out);
  HeldByOne("100 MB of short lines, LF to CR LF", lf, toCRLF, out);
  fs::remove_all(root);
  return 0;
}
