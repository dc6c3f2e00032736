// Times the engine's text replacement against sed, and the line families
// against twice as many lines.
//
//   bench_transform [--size MB] [--folder DIR] [--repeat N] [--lines N]
//       Makes a UTF-8 text of about MB megabytes (default 100) in 1.5 million
//       lines per 100 MB, replaces a word in it literally and every run of
//       digits by "N" ([0-9]+) through LoadFile/SaveFile, and does the same
//       with `sed` and `sed -E` (LC_ALL=C.UTF-8) in the same run; prints both
//       times, their ratio, whether the outputs are equal and the engine's
//       peak memory as a multiple of the file size. Then runs every line
//       family over N (default 2 million) and N/2 lines and prints the time
//       of each and their ratio (only the family NAME with --family; --size 0
//       skips the comparison with sed).
//
// External programs are started with an argument list (posix_spawn), never
// through a shell.
#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "textengine/engine/KOBMorphexObjects.h"

namespace {

using bench::Clock;
using bench::FileSize;
using bench::SameBytes;
using bench::Seconds;
using bench::Step;

// One line of the text; every 16th holds non-ASCII text. About 67 bytes.
std::string LineText(uint64_t i) {
  static const char* const words[] = {"alpha", "fox", "gamma", "delta", "Fox", "epsilon", "zeta", "theta"};
  std::string l = "2024-05-17 12:" + std::to_string(i % 60) + " " + words[i % 8] + " item " + std::to_string(i * 7919 % 100000) +
                  " jumps over the fox, size " + std::to_string(i % 977);
  if (i % 16 == 0) l += " Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
  return l;
}

// A UTF-8 file of about `bytes` bytes with LF breaks (the last line ends with one).
void MakeText(const std::string& path, int64_t bytes, uint64_t& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  int64_t written = 0;
  lines = 0;
  while (written < bytes) {
    block.clear();
    for (int k = 0; k < 4096; ++k) {
      block += LineText(lines++);
      block += '\n';
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    written += static_cast<int64_t>(block.size());
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Runs a program with its standard output into `outPath` and LC_ALL=C.UTF-8.
Step SpawnToFile(const std::vector<std::string>& args, const std::string& outPath) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  for (auto& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto t0 = Clock::now();
  pid_t pid;
  Step failed;
  failed.ok = false;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return failed;
  int code;
  Step s = bench::WaitFor(pid, t0, code);
  s.ok = s.ok && code == 0;
  return s;
}

// One LoadFile/SaveFile in a child, so that its peak memory is its own.
Step EngineInChild(const std::string& src, const std::string& dst, const std::function<void(TMorphexObj&)>& setup,
                   int& status) {
  std::fflush(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return Step{0, 0, 0, false};
  if (pid == 0) {
    TMorphexObj engine;
    setup(engine);
    const int st = engine.LoadFile(src) ? engine.SaveFile(dst) : fpsLoadingFailed;
    _exit(st);
  }
  Step s = bench::WaitFor(pid, t0, status);
  s.ok = s.ok && status >= 0 && status < 4;
  return s;
}

void CompareWithSed(const char* what, const std::string& src, const std::string& base, int repeat, int64_t size,
                    const std::function<void(TMorphexObj&)>& setup, const std::vector<std::string>& sedArgs,
                    double goal) {
  const std::string ours = base + "-engine.txt", theirs = base + "-sed.txt";
  Step bestOurs, bestSed;
  bestOurs.seconds = bestSed.seconds = 1e300;
  int status = 0;
  for (int run = 0; run < repeat; ++run) {
    for (int who = 0; who < 2; ++who) {
      if ((who == 0) == (run % 2 == 0)) {
        const Step s = EngineInChild(src, ours, setup, status);
        if (!s.ok) {
          std::fprintf(stderr, "engine failed: status %d\n", status);
          std::exit(1);
        }
        if (s.seconds < bestOurs.seconds) bestOurs = s;
      } else {
        std::vector<std::string> args = sedArgs;
        args.push_back(src);
        const Step s = SpawnToFile(args, theirs);
        if (!s.ok) {
          std::fprintf(stderr, "sed failed\n");
          std::exit(1);
        }
        if (s.seconds < bestSed.seconds) bestSed = s;
      }
    }
  }
  {
    // Where the engine's time goes, in this process.
    TMorphexObj e;
    setup(e);
    const auto t0 = Clock::now();
    e.LoadFile(src);
    const auto t1 = Clock::now();
    e.SaveFile(ours);
    const auto t2 = Clock::now();
    TMorphexObj steps;
    setup(steps);
    steps.LoadFile(src);
    const auto t3 = Clock::now();
    steps.ExecuteActions();
    const auto t4 = Clock::now();
    std::printf("  engine phases: LoadFile %.3f s, SaveFile %.3f s (of which the steps %.3f s)\n", Seconds(t0, t1),
                Seconds(t1, t2), Seconds(t3, t4));
  }
  std::printf("%-22s engine %.3f s  sed %.3f s  ratio %.2f (goal <= %.2f)  processor time %.3f / %.3f s  "
              "output equal: %s  engine peak %.2fx of the file (goal <= 4), status %d\n",
              what, bestOurs.seconds, bestSed.seconds, bestOurs.seconds / bestSed.seconds, goal, bestOurs.cpuSeconds,
              bestSed.cpuSeconds, SameBytes(ours, theirs) ? "yes" : "NO",
              static_cast<double>(bestOurs.peakBytes) / static_cast<double>(size), status);
  ::unlink(ours.c_str());
  ::unlink(theirs.c_str());
}

// --- Line families -----------------------------------------------------------

struct Family {
  const char* name;
  std::function<void(TMorphexObj&)> setup;
};

std::vector<Family> LineFamilies() {
  return {
      {"delete in lines", [](TMorphexObj& e) { e.ActionLinesDeleteInLines = e.LinesDeleteInLinesLinesOn = e.LinesDeleteInLinesLinesAll = true; e.LinesDeleteInLinesText = "fox"; }},
      {"replace lines", [](TMorphexObj& e) { e.ActionLinesReplaceLines = e.LinesReplaceLinesContainingTextOn = true; e.LinesReplaceLinesContainingTextSearchText = "FOX"; e.LinesReplaceLinesContainingTextCaseSensitive = false; e.LinesReplaceLinesContainingTextReplaceWith = "x"; }},
      {"replace in lines", [](TMorphexObj& e) { e.ActionLinesReplaceInLines = e.LinesReplaceInLinesLinesOn = true; e.LinesReplaceInLinesLinesLineNumbers.Set("1-2000000"); e.LinesReplaceInLinesSearchFor = "[0-9]+"; e.LinesReplaceInLinesRegEx = true; e.LinesReplaceInLinesReplaceWith = "N"; }},
      {"trim", [](TMorphexObj& e) { e.ActionLinesTrim = e.LinesTrimLeftAllLines = e.LinesTrimRightAllLines = true; }},
      {"insert", [](TMorphexObj& e) { e.ActionLinesInsert = e.LinesInsertLinesOn = e.LinesInsertLinesAll = true; e.LinesInsertText = "<>"; e.LinesInsertPosition = -3; }},
      {"prepend and append", [](TMorphexObj& e) { e.ActionLinesPrepend = e.ActionLinesAppend = e.LinesPrependLinesOn = e.LinesPrependLinesAll = e.LinesAppendLinesContainingTextOn = true; e.LinesPrependText = "> "; e.LinesAppendText = " <"; e.LinesAppendLinesContainingTextSearchText = "item 1"; }},
      {"delete lines", [](TMorphexObj& e) {
         e.ActionLinesDeleteLines = e.LinesDeleteLinesLineNumbersOn = e.LinesDeleteLinesContentOn = true;
         e.LinesDeleteLinesLineNumbersBegin.Set("1-1000");
         e.LinesDeleteLinesLineNumbersEnd.Set("1-1000");
         e.LinesDeleteLinesContentBefore = "size 500,";
         e.LinesDeleteLinesEmpty = e.LinesDeleteLinesWhitespace = true;
         e.LinesDeleteLinesLengthOn = true;
         e.LinesDeleteLinesLengthLessCharsThan = 10;
         e.LinesDeleteLinesContainingTextOn = true;
         e.LinesDeleteLinesContainingTextSearchText = "size 1\r\nGAMMA";
         e.LinesDeleteLinesContainingTextCaseSensitive = false;
         e.LinesDeleteLinesDouble = true;
       }},
      {"line breaks", [](TMorphexObj& e) { e.ActionLinesLineBreaks = e.LinesLineBreaksRemove = e.LinesLineBreaksInsert = true; e.LinesLineBreaksInsertAfter = 60; }},
      {"swap", [](TMorphexObj& e) { e.ActionLinesSwap = true; e.LinesSwapLineNumbers1.Set("1-400000"); e.LinesSwapLineNumbers2.Set("400001-900000"); }},
      {"sort", [](TMorphexObj& e) { e.ActionLinesSort = true; e.LinesSortMode = 1; }},
      {"line numbers", [](TMorphexObj& e) { e.ActionLinesLineNumbers = true; e.LinesLineNumbersInterval = 1; }},
  };
}

std::string TextOfLines(uint64_t count) {
  std::string t;
  t.reserve(count * 70);
  for (uint64_t i = 0; i < count; ++i) {
    t += LineText(i);
    t += '\n';
  }
  return t;
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The family's steps over the text, from plain text back to plain text; the
// processor time goes to `cpu`.
double TimeFamily(const Family& f, const std::string& text, size_t& outSize, double& cpu) {
  TMorphexObj e;
  f.setup(e);
  e.LoadedText = text;
  e.CurrentText = text;
  e.DetectedLineBreak = lbLF;
  e.DetectedCodePage = cpUTF8;
  const double c0 = ProcessCpuSeconds();
  const auto t0 = Clock::now();
  e.ExecuteActions();
  e.SetMode(tmPlainText);
  const auto t1 = Clock::now();
  cpu = ProcessCpuSeconds() - c0;
  outSize = e.CurrentText.size();
  return Seconds(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t mb = 100;
  int repeat = 3;
  uint64_t familyLines = 2000000;
  std::string folder = "/tmp", only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--size" && more) mb = std::atoll(argv[++i]);
    else if (a == "--folder" && more) folder = argv[++i];
    else if (a == "--repeat" && more) repeat = std::atoi(argv[++i]);
    else if (a == "--lines" && more) familyLines = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--family" && more) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_transform [--size MB] [--folder DIR] [--repeat N] [--lines N] [--family NAME]\n");
      return 2;
    }
  }
  if (mb > 0) {
    const std::string base = folder + "/vantrel-transform-bench-" + std::to_string(::getpid());
    const std::string src = base + "-src.txt";
    uint64_t lines = 0;
    MakeText(src, mb * 1000 * 1000, lines);
    const int64_t size = FileSize(src);
    std::printf("source: %s, %.1f MB UTF-8, %llu lines, LF\n", src.c_str(), static_cast<double>(size) / 1e6,
                static_cast<unsigned long long>(lines));
    CompareWithSed("literal fox -> cat:", src, base, repeat, size,
                   [](TMorphexObj& e) {
                     e.ActionTextReplace = true;
                     e.TextReplaceSearchFor = "fox";
                     e.TextReplaceReplaceWith = "cat";
                   },
                   {"sed", "s/fox/cat/g"}, 0.5);
    CompareWithSed("pattern [0-9]+ -> N:", src, base, repeat, size,
                   [](TMorphexObj& e) {
                     e.ActionTextReplace = true;
                     e.TextReplaceSearchFor = "[0-9]+";
                     e.TextReplaceRegEx = true;
                     e.TextReplaceReplaceWith = "N";
                   },
                   {"sed", "-E", "s/[0-9]+/N/g"}, 1.0);
    ::unlink(src.c_str());
  }
  if (familyLines > 1) {
    const std::string full = TextOfLines(familyLines), half = TextOfLines(familyLines / 2);
    std::printf("line families over %llu and %llu lines (goal: <= 2 s, ratio <= 2.5):\n",
                static_cast<unsigned long long>(familyLines), static_cast<unsigned long long>(familyLines / 2));
    for (const Family& f : LineFamilies()) {
      if (!only.empty() && only != f.name) continue;
      size_t outFull = 0, outHalf = 0;
      double cf = 0, ch = 0;
      const double th = TimeFamily(f, half, outHalf, ch);
      const double tf = TimeFamily(f, full, outFull, cf);
      std::printf("  %-20s %.3f s  %.3f s  ratio %.2f  (processor time %.3f s  %.3f s  ratio %.2f; result %.1f MB)\n",
                  f.name, tf, th, tf / th, cf, ch, cf / ch, static_cast<double>(outFull) / 1e6);
    }
  }
  return 0;
}
