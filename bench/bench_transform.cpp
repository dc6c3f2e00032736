// Times the engine's text replacement against sed, and the line families
// against twice as many lines.
//
//   bench_transform [--size MB] [--folder DIR] [--repeat N] [--lines N] [--family NAME]
//       Makes a UTF-8 text of about MB megabytes (default 100) in 1.5 million
//       lines per 100 MB, replaces a word in it literally and every run of
//       digits by "N" ([0-9]+) through LoadFile/SaveFile, and does the same
//       with `sed` and `sed -E` (LC_ALL=C.UTF-8) in the same run; prints both
//       times, their ratio, whether the outputs are equal and the engine's
//       peak memory as a multiple of the file size. Then runs every line
//       family over N (default 2 million) and N/2 lines and prints the time
//       of each (best of N runs, each in a child process of its own, the
//       sizes alternating) and their ratio (only
//       the family NAME with --family; --size 0 skips the comparison with sed).
//
// External programs are started with an argument list (posix_spawn), never
// through a shell.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchEngine.h"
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

void CompareWithSed(const char* what, const std::string& src, const std::string& base, int repeat, int64_t size,
                    const std::function<void(TMorphexObj&)>& setup, const std::vector<std::string>& sedArgs,
                    double goal) {
  const std::string ours = base + "-engine.txt", theirs = base + "-sed.txt";
  Step bestOurs, bestSed;
  int status = 0;
  bench::BestAgainstSed(src, ours, theirs, repeat, setup, sedArgs, bestOurs, bestSed, status);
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

long MinorFaults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

// One family's run over one text.
struct FamilyRun {
  double seconds = 0, cpu = 0;
  long faults = 0;  // minor page faults: first touches of fresh memory
  size_t outSize = 0;
};

// The family's steps over the text, from plain text back to plain text.
FamilyRun TimeFamily(const Family& f, const std::string& text) {
  TMorphexObj e;
  f.setup(e);
  e.LoadedText = text;
  e.CurrentText = text;
  e.DetectedLineBreak = lbLF;
  e.DetectedCodePage = cpUTF8;
  FamilyRun r;
  const long f0 = MinorFaults();
  const double c0 = ProcessCpuSeconds();
  const auto t0 = Clock::now();
  e.ExecuteActions();
  e.SetMode(tmPlainText);
  const auto t1 = Clock::now();
  r.cpu = ProcessCpuSeconds() - c0;
  r.faults = MinorFaults() - f0;
  r.outSize = e.CurrentText.size();
  r.seconds = Seconds(t0, t1);
  return r;
}

// TimeFamily in a child process of its own, so that every run starts from the
// same state of the memory allocator: in one process a run after a larger one
// reuses memory the larger one left, and a run after a smaller one does not.
FamilyRun TimeFamilyInChild(const Family& f, const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::exit(1);
  if (pid == 0) {
    close(fds[0]);
    const FamilyRun r = TimeFamily(f, text);
    const bool sent = write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  FamilyRun r;
  const bool got = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "family %s failed\n", f.name);
    std::exit(1);
  }
  return r;
}

// The fastest of ARepeat runs; the two sizes are run alternately by the caller.
void KeepBest(FamilyRun& ABest, const FamilyRun& ARun, bool AFirst) {
  if (AFirst || ARun.seconds < ABest.seconds) ABest = ARun;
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
    // A UTF-8 file with LF breaks (the last line ends with one).
    const uint64_t lines = bench::MakeLinesFile(src, mb * 1000 * 1000, LineText);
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
      FamilyRun h, fu;
      for (int r = 0; r < repeat; ++r) {
        KeepBest(h, TimeFamilyInChild(f, half), r == 0);
        KeepBest(fu, TimeFamilyInChild(f, full), r == 0);
      }
      std::printf("  %-20s %.3f s  %.3f s  ratio %.2f  (processor time %.3f s  %.3f s  ratio %.2f; page faults %ld / %ld; "
                  "result %.1f MB)\n",
                  f.name, fu.seconds, h.seconds, fu.seconds / h.seconds, fu.cpu, h.cpu, fu.cpu / h.cpu, fu.faults,
                  h.faults, static_cast<double>(fu.outSize) / 1e6);
    }
  }
  return 0;
}
