// Runs the conversion engine over real files, and times it against iconv +
// dos2unix doing the same conversion.
//
//   bench_engine [options] SOURCE... TARGET_FOLDER
//       Converts each source into TARGET_FOLDER (same file name), prints each
//       file's status and the throughput.
//     --read-encoding E    CodePageRead     (name or number; default 2 = detect)
//     --read-linebreak L   LineBreakRead    (default 2 = detect)
//     --write-encoding E   CodePageWrite    (default 3 = keep)
//     --write-bom B        CodePageWriteBOM (yes, no, keep or a number; default keep)
//     --write-linebreak L  LineBreakWrite   (default 3 = keep)
//     --only-if-changed    SaveOnlyIfChanged
//     --compare            also run iconv + dos2unix/unix2dos on each file
//                          (into TARGET_FOLDER/<name>.tools) and time both
//     --repeat N           run everything N times and keep the best times
//
//   bench_engine --goal [--size MB] [--folder DIR] [--repeat N]
//       Makes a UTF-16LE file with mark and CR LF breaks of the given size
//       (default 100 MB) in DIR (default /tmp), converts it to UTF-8 without
//       mark with LF, and that back to UTF-16LE with mark and CR LF, with the
//       engine and with iconv + dos2unix/unix2dos, and copies each direction's
//       source with cp (reading and writing the bytes once: the floor) and
//       through this program's memory (read and write, which any converter
//       must do; cp may copy inside the kernel); prints the times, the
//       engine's ratios to them and its peak memory as a multiple of the
//       larger of each step's source and target.
//
//   bench_engine --small-files [--count N] [--folder DIR] [--repeat N]
//       Makes N files (default 10,000) of 1 to 10 KB of the same kind, and
//       one file as large as all of them together, in a new folder in DIR;
//       converts the small files with one engine, as a run does, and the
//       large one in a fresh process; prints the time per small file beside
//       what the engine's time per byte on the large file predicts for it.
//       The safe writer flushes every target to the disk, which on a disk
//       costs milliseconds per file (the target folder is flushed once at the
//       end, as a run does); the cost of a flush of file and folder alone is
//       printed too, and a folder on a memory file system (/dev/shm) shows
//       the engine's own cost.
//
//   bench_engine --make FILE [--size MB]
//       Only writes such a UTF-16LE file, for runs by hand.
//
// External programs are started with an argument list (posix_spawn), never
// through a shell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "foundation/platform/CodePages.h"
#include "foundation/platform/SafeFile.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

using bench::Clock;
using bench::FileSize;
using bench::SameBytes;
using bench::Seconds;
using bench::Spawn;
using bench::Step;
using bench::Then;

struct EngineOptions {
  uint32_t readCp = cpAutoDetect, readLb = lbAutoDetect, writeCp = cpKeep, writeBom = bomKeep, writeLb = lbKeep;
  bool onlyIfChanged = false;
};

void ApplyOptions(TMorphexObj& e, const EngineOptions& o) {
  e.CodePageRead = o.readCp;
  e.LineBreakRead = o.readLb;
  e.CodePageWrite = o.writeCp;
  e.CodePageWriteBOM = o.writeBom;
  e.LineBreakWrite = o.writeLb;
  e.SaveOnlyIfChanged = o.onlyIfChanged;
}

[[noreturn]] void Usage(const char* msg) {
  std::fprintf(stderr, "bench_engine: %s\n", msg);
  std::fprintf(stderr,
               "usage: bench_engine [--read-encoding E] [--read-linebreak L] [--write-encoding E]\n"
               "                    [--write-bom yes|no|keep|N] [--write-linebreak L] [--only-if-changed]\n"
               "                    [--compare] [--repeat N] SOURCE... TARGET_FOLDER\n"
               "       bench_engine --goal [--size MB] [--folder DIR] [--repeat N]\n"
               "       bench_engine --small-files [--count N] [--folder DIR] [--repeat N]\n"
               "       bench_engine --make FILE [--size MB]\n");
  std::exit(2);
}

bool ParseNumber(const std::string& s, uint32_t& v) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > 0xFFFFFFFFu) return false;
  v = static_cast<uint32_t>(n);
  return true;
}

uint32_t ParseEncodingArg(const std::string& s) {
  uint32_t v;
  if (ParseNumber(s, v)) return v;
  TCodePageID id;
  if (!TryEncodingFromName(s, id)) Usage(("unknown encoding: " + s).c_str());
  return static_cast<uint32_t>(id);
}

uint32_t ParseLineBreakArg(const std::string& s) {
  uint32_t v;
  if (ParseNumber(s, v)) return v;
  TLineBreakID id;
  if (!TryLineBreakFromName(s, id)) Usage(("unknown line break: " + s).c_str());
  return static_cast<uint32_t>(id);
}

uint32_t ParseBomArg(const std::string& s) {
  if (s == "yes") return bomYes;
  if (s == "no") return bomNo;
  if (s == "keep") return bomKeep;
  uint32_t v;
  if (!ParseNumber(s, v)) Usage(("unknown mark choice: " + s).c_str());
  return v;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs one engine conversion in a child process, so that its peak memory is
// its own. The child's exit code is the status.
Step EngineInChild(const std::string& src, const std::string& dst, const EngineOptions& o, int& status) {
  std::fflush(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    Step failed;
    failed.ok = false;
    return failed;
  }
  if (pid == 0) {
    TMorphexObj engine;
    ApplyOptions(engine, o);
    const int st = engine.LoadFile(src) ? engine.SaveFile(dst) : fpsLoadingFailed;
    _exit(st);
  }
  Step s = bench::WaitFor(pid, t0, status);
  if (status < 0) status = fpsError;
  s.ok = s.ok && !IsErrorResultCode(status);
  return s;
}

// One conversion in a child, timed step by step: LoadFile (detection,
// decoding) and SaveFile (binary test, line breaks, encoding, safe write).
void EnginePhasesInChild(const char* what, const std::string& src, const std::string& dst, const EngineOptions& o) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    TMorphexObj engine;
    ApplyOptions(engine, o);
    const auto t0 = Clock::now();
    const bool loaded = engine.LoadFile(src);
    const auto t1 = Clock::now();
    const int status = loaded ? engine.SaveFile(dst) : fpsLoadingFailed;
    const auto t2 = Clock::now();
    std::printf("  %-26s LoadFile %.3f s, SaveFile %.3f s (status %d)\n", what, Seconds(t0, t1), Seconds(t1, t2),
                status);
    std::fflush(nullptr);
    _exit(0);
  }
  int ws;
  waitpid(pid, &ws, 0);
}

// How long writing a copy of `path` beside it takes, and how much of that
// is flushing it to the disk (fsync), which the safe replacement does and
// iconv and dos2unix do not.
void FlushCost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string tmp = path + ".flush";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const auto t0 = Clock::now();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  const auto t1 = Clock::now();
  ::fsync(fd);
  const auto t2 = Clock::now();
  ::close(fd);
  ::unlink(tmp.c_str());
  std::printf("  writing %.1f MB here: %.3f s, flushing it to the disk: %.3f s\n", static_cast<double>(bytes.size()) / 1e6,
              Seconds(t0, t1), Seconds(t1, t2));
}

// --- The same conversion with iconv and dos2unix -------------------------

// iconv's name of an encoding; empty when iconv has no counterpart.
std::string IconvName(TCodePageID cp, bool mark, bool reading) {
  switch (cp) {
    case cpASCII: return "US-ASCII";
    case cpWindowsANSI: return "WINDOWS-" + std::to_string(AnsiCodePage());
    case cpWindows1250:
    case cpWindows1251:
    case cpWindows1252:
    case cpWindows1253: return "WINDOWS-" + std::to_string(cp);
    // "UTF-16"/"UTF-32" read a mark (either order) and write one in the
    // machine's order, little endian here.
    case cpUTF16LE: return mark ? "UTF-16" : "UTF-16LE";
    case cpUTF16BE: return mark && reading ? "UTF-16" : "UTF-16BE";
    case cpUTF32LE: return mark ? "UTF-32" : "UTF-32LE";
    case cpUTF32BE: return mark && reading ? "UTF-32" : "UTF-32BE";
    case cpUTF7:
    case cpUTF7ANSI: return "UTF-7";
    case cpUTF8:
    case cpUTF8BOM: return "UTF-8";
    case cpLatin1: return "ISO-8859-1";
    case cpLatin2: return "ISO-8859-2";
    default: return {};
  }
}

// Encodings in which CR and LF are the bytes 0D and 0A, so that dos2unix and
// unix2dos work on the file as it is.
bool LineToolsWork(TCodePageID cp) {
  switch (cp) {
    case cpUTF16LE:
    case cpUTF16BE:
    case cpUTF32LE:
    case cpUTF32BE: return false;
    default: return true;
  }
}

// The dos2unix family member that turns one line break into another; empty
// when there is none or nothing is to be done.
std::string LineTool(TLineBreakID from, TLineBreakID to) {
  if (to == lbSystem) to = lbLF;
  if (from == to || to == lbKeep || from == lbNone) return {};
  if (from == lbCRLF && to == lbLF) return "dos2unix";
  if (from == lbLF && to == lbCRLF) return "unix2dos";
  if (from == lbCR && to == lbLF) return "mac2unix";
  if (from == lbLF && to == lbCR) return "unix2mac";
  return {};
}

// iconv from `from` to `to`, with the line-break tool run where the text is
// ASCII-compatible: on the target when it is, else on a temporary copy of
// the source, else on a UTF-8 copy in between.
Step ToolsConvert(const std::string& src, const std::string& dst, TCodePageID fromCp, bool fromMark,
                  TCodePageID toCp, bool toMark, const std::string& lineTool, bool& supported) {
  Step total;
  const std::string f = IconvName(fromCp, fromMark, true), t = IconvName(toCp, toMark, false);
  supported = !f.empty() && !t.empty();
  if (!supported) return total;
  if (lineTool.empty()) {
    Then(total, Spawn({"iconv", "-f", f, "-t", t, "-o", dst, src}));
  } else if (LineToolsWork(toCp)) {
    Then(total, Spawn({"iconv", "-f", f, "-t", t, "-o", dst, src}));
    Then(total, Spawn({lineTool, "-q", dst}));
  } else if (LineToolsWork(fromCp)) {
    const std::string tmp = dst + ".lines";
    Then(total, Spawn({lineTool, "-q", "-n", src, tmp}));
    Then(total, Spawn({"iconv", "-f", f, "-t", t, "-o", dst, tmp}));
    ::unlink(tmp.c_str());
  } else {
    const std::string tmp = dst + ".utf8";
    Then(total, Spawn({"iconv", "-f", f, "-t", "UTF-8", "-o", tmp, src}));
    Then(total, Spawn({lineTool, "-q", tmp}));
    Then(total, Spawn({"iconv", "-f", "UTF-8", "-t", t, "-o", dst, tmp}));
    ::unlink(tmp.c_str());
  }
  return total;
}

// --- Files mode -------------------------------------------------------------

int RunFiles(const std::vector<std::string>& sources, const std::string& folder, const EngineOptions& o,
             bool compare, int repeat) {
  TMorphexObj engine;
  ApplyOptions(engine, o);
  // Best of the runs: all files, and the files that both sides converted.
  double oursBest = 1e300, oursComparedBest = 1e300, toolsBest = 1e300;
  int64_t bytes = 0, comparedBytes = 0;
  int failures = 0;
  for (int run = 0; run < repeat; ++run) {
    double ours = 0, oursCompared = 0, tools = 0;
    bytes = comparedBytes = 0;
    failures = 0;
    for (const auto& src : sources) {
      const std::string dst = folder + "/" + BaseName(src);
      const auto t0 = Clock::now();
      const bool loaded = engine.LoadFile(src);
      const TFileProcessStatus status = loaded ? engine.SaveFile(dst) : fpsLoadingFailed;
      const double t = Seconds(t0, Clock::now());
      ours += t;
      const int64_t size = std::max<int64_t>(0, FileSize(src));
      bytes += size;
      if (IsErrorResultCode(status)) ++failures;
      if (run == 0) {
        std::printf("%2d %s -> %s%s  %.3f s", status, src.c_str(), dst.c_str(),
                    engine.WasWritten() ? "" : " [not written]", t);
        if (loaded)
          std::printf("  (%s, %s)", EncodingToISONameWithBOM(engine.DetectedCodePage, engine.DetectedBOM).c_str(),
                      LineBreakToISOName(engine.DetectedLineBreak).c_str());
        std::printf("\n");
      }
      // The tools are timed on the files the engine converted.
      if (!compare || IsErrorResultCode(status)) continue;
      const TCodePageID toCp = o.writeCp == static_cast<uint32_t>(cpKeep) ? engine.DetectedCodePage
                                                                         : static_cast<TCodePageID>(o.writeCp);
      const uint32_t bom = std::min<uint32_t>(o.writeBom, bomKeep);
      const bool toMark =
          bom == static_cast<uint32_t>(bomKeep) ? engine.DetectedBOM : bom != static_cast<uint32_t>(bomNo);
      const auto toLb = static_cast<TLineBreakID>(o.writeLb);
      const std::string tool = toLb == lbKeep ? std::string() : LineTool(engine.DetectedLineBreak, toLb);
      bool supported = false;
      const Step s =
          ToolsConvert(src, dst + ".tools", engine.DetectedCodePage, engine.DetectedBOM, toCp, toMark, tool, supported);
      if (!supported || !s.ok) {
        if (run == 0) std::printf("   iconv/dos2unix: %s\n", supported ? "failed" : "no counterpart");
        continue;
      }
      tools += s.seconds;
      oursCompared += t;
      comparedBytes += size;
      if (run == 0)
        std::printf("   iconv/dos2unix %.3f s, same bytes as the engine: %s\n", s.seconds,
                    SameBytes(dst, dst + ".tools") ? "yes" : "no");
    }
    oursBest = std::min(oursBest, ours);
    oursComparedBest = std::min(oursComparedBest, oursCompared);
    toolsBest = std::min(toolsBest, tools);
  }
  auto rate = [](int64_t b, double t) { return t > 0 ? static_cast<double>(b) / 1e6 / t : 0.0; };
  std::printf("\n%zu file(s), %.1f MB, %d failed\n", sources.size(), static_cast<double>(bytes) / 1e6, failures);
  std::printf("engine: %.3f s, %.1f MB/s\n", oursBest, rate(bytes, oursBest));
  if (compare && comparedBytes > 0)
    std::printf("on the %.1f MB both converted: engine %.3f s (%.1f MB/s), iconv+dos2unix %.3f s (%.1f MB/s), "
                "ratio %.2f\n",
                static_cast<double>(comparedBytes) / 1e6, oursComparedBest, rate(comparedBytes, oursComparedBest),
                toolsBest, rate(comparedBytes, toolsBest), oursComparedBest / toolsBest);
  std::printf("peak memory of this process: %.1f MB\n", static_cast<double>(bench::PeakBytesSelf()) / 1e6);
  return failures ? 1 : 0;
}

// --- Goal mode ----------------------------------------------------------------

// Copies `from` to a new file `to` through a buffer in this process's memory,
// as any program must that transforms the bytes: read() and write() in
// chunks, no flush. cp may copy inside the kernel (copy_file_range, or a
// shared extent) without the bytes ever reaching a program's memory, so this
// is the floor for a converter, below cp's.
Step UserSpaceCopy(const std::string& from, const std::string& to) {
  Step s;
  const auto t0 = Clock::now();
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char> buffer(size_t{1} << 20);
  s.ok = in >= 0 && out >= 0;
  while (s.ok) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) {
      s.ok = got == 0;
      break;
    }
    for (ssize_t done = 0; s.ok && done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      s.ok = put > 0;
      done += put;
    }
  }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  s.seconds = Seconds(t0, Clock::now());
  return s;
}

// The goal's source: mostly ASCII, with lines in other scripts, in UTF-16LE
// with mark and CR LF breaks.
void MakeSource(const std::string& path, int64_t bytes) {
  bench::MakeUTF16LEFile(
      path, bytes,
      {"The quick brown fox jumps over the lazy dog. 0123456789 ASCII line of a log file",
       "2024-05-17 12:34:56,789 INFO  [main] org.example.Service - request handled in 12 ms",
       "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, d\xC3\xA9j\xC3\xA0 vu, \xC5\x93uvre, na\xC3\xAFve, \xE2\x82\xAC 12,50",
       "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 \xD1\x8D\xD1\x82\xD0\xB8\xD1\x85",
       "",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0 \xF0\x9F\x98\x80 emoji",
       "    indented code line { return a + b; }  // comment"});
}

int RunGoal(int64_t mb, const std::string& folder, int repeat) {
  const std::string base = folder + "/vantrel-engine-bench-" + std::to_string(::getpid());
  const std::string src = base + "-src.txt", mid = base + "-utf8.txt", back = base + "-back.txt";
  const std::string tmid = base + "-tools-utf8.txt", tback = base + "-tools-back.txt";
  MakeSource(src, mb * 1000 * 1000);
  const int64_t size = FileSize(src);
  std::printf("source: %s, %.1f MB UTF-16LE with mark, CR LF\n", src.c_str(), static_cast<double>(size) / 1e6);

  EngineOptions toUTF8;
  toUTF8.writeCp = cpUTF8;
  toUTF8.writeBom = bomNo;
  toUTF8.writeLb = lbLF;
  EngineOptions toUTF16;
  toUTF16.writeCp = cpUTF16LE;
  toUTF16.writeBom = bomYes;
  toUTF16.writeLb = lbCRLF;

  // The best of the runs (by wall time) of each side and direction.
  Step unset;
  unset.seconds = 1e300;
  Step oursFwd = unset, oursBack = unset, toolsFwd = unset, toolsBack = unset, cpFwd = unset, cpBack = unset;
  Step userFwd = unset, userBack = unset;
  int s1 = 0, s2 = 0;
  bool supported = true;
  const std::string cpTarget = base + "-cp.txt";
  for (int run = 0; run < repeat; ++run) {
    // Rotate who goes first, so that none always meets a cold cache. The
    // engine goes first in the first run: it makes the UTF-8 file.
    for (int turn = 0; turn < 3; ++turn) {
      const int who = (turn + 3 - run % 3) % 3;
      if (who == 0) {
        const Step f = EngineInChild(src, mid, toUTF8, s1);
        const Step b = EngineInChild(mid, back, toUTF16, s2);
        if (!f.ok || !b.ok) {
          std::fprintf(stderr, "engine failed: status %d / %d\n", s1, s2);
          return 1;
        }
        if (f.seconds < oursFwd.seconds) oursFwd = f;
        if (b.seconds < oursBack.seconds) oursBack = b;
      } else if (who == 1) {
        const Step f = ToolsConvert(src, tmid, cpUTF16LE, true, cpUTF8, false, "dos2unix", supported);
        const Step b = ToolsConvert(tmid, tback, cpUTF8, false, cpUTF16LE, true, "unix2dos", supported);
        if (!f.ok || !b.ok) {
          std::fprintf(stderr, "iconv/dos2unix failed\n");
          return 1;
        }
        if (f.seconds < toolsFwd.seconds) toolsFwd = f;
        if (b.seconds < toolsBack.seconds) toolsBack = b;
      } else {
        // Each direction's source copied to a new file, as the engine writes
        // a new one.
        ::unlink(cpTarget.c_str());
        const Step f = Spawn({"cp", "--", src, cpTarget});
        ::unlink(cpTarget.c_str());
        const Step b = Spawn({"cp", "--", mid, cpTarget});
        ::unlink(cpTarget.c_str());
        if (!f.ok || !b.ok) {
          std::fprintf(stderr, "cp failed\n");
          return 1;
        }
        if (f.seconds < cpFwd.seconds) cpFwd = f;
        if (b.seconds < cpBack.seconds) cpBack = b;
        const Step uf = UserSpaceCopy(src, cpTarget);
        ::unlink(cpTarget.c_str());
        const Step ub = UserSpaceCopy(mid, cpTarget);
        ::unlink(cpTarget.c_str());
        if (!uf.ok || !ub.ok) {
          std::fprintf(stderr, "copy through memory failed\n");
          return 1;
        }
        if (uf.seconds < userFwd.seconds) userFwd = uf;
        if (ub.seconds < userBack.seconds) userBack = ub;
      }
    }
  }
  const int64_t midSize = FileSize(mid), backSize = FileSize(back);
  std::printf("UTF-8 LF file: %.1f MB\n", static_cast<double>(midSize) / 1e6);
  std::printf("engine statuses %d, %d; round trip exact: %s; UTF-8 equals the tools' result: %s; tools' round trip exact: %s\n",
              s1, s2, SameBytes(src, back) ? "yes" : "no", SameBytes(mid, tmid) ? "yes" : "no",
              SameBytes(src, tback) ? "yes" : "no");

  // Processor time (user and system) is shown beside the wall time: on a
  // shared machine it varies less with what else runs.
  auto row = [&](const char* what, const Step& ours, const Step& tools, const Step& copy, int64_t from, int64_t to) {
    std::printf("%-28s engine %.3f s (%.0f MB/s)  iconv+dos2unix %.3f s  ratio %.2f  cp %.3f s  ratio %.2f  "
                "(processor time %.3f / %.3f s, ratio %.2f)  peak engine %.2fx / tools %.2fx of the larger of "
                "source and target\n",
                what, ours.seconds, static_cast<double>(from) / 1e6 / ours.seconds, tools.seconds,
                ours.seconds / tools.seconds, copy.seconds, ours.seconds / copy.seconds, ours.cpuSeconds,
                tools.cpuSeconds, ours.cpuSeconds / tools.cpuSeconds,
                static_cast<double>(ours.peakBytes) / static_cast<double>(std::max(from, to)),
                static_cast<double>(tools.peakBytes) / static_cast<double>(std::max(from, to)));
  };
  row("UTF-16LE CRLF -> UTF-8 LF:", oursFwd, toolsFwd, cpFwd, size, midSize);
  row("UTF-8 LF -> UTF-16LE CRLF:", oursBack, toolsBack, cpBack, midSize, backSize);
  const double ours = oursFwd.seconds + oursBack.seconds, tools = toolsFwd.seconds + toolsBack.seconds;
  const double copies = cpFwd.seconds + cpBack.seconds;
  const double oursCpu = oursFwd.cpuSeconds + oursBack.cpuSeconds, toolsCpu = toolsFwd.cpuSeconds + toolsBack.cpuSeconds;
  const double peak = std::max(static_cast<double>(oursFwd.peakBytes) / static_cast<double>(std::max(size, midSize)),
                               static_cast<double>(oursBack.peakBytes) / static_cast<double>(std::max(midSize, backSize)));
  std::printf("both directions: engine %.3f s, iconv+dos2unix %.3f s, ratio %.2f (goal <= 0.35); cp %.3f s, "
              "ratio %.2f (goal <= 3); processor time ratio %.2f; peak %.2fx of the larger of source and target "
              "(goal <= 2)\n",
              ours, tools, ours / tools, copies, ours / copies, oursCpu / toolsCpu, peak);
  const double userCopies = userFwd.seconds + userBack.seconds;
  std::printf("both directions: copy through a program's memory (read + write, 1 MiB chunks, no flush) %.3f s, "
              "engine ratio %.2f\n",
              userCopies, ours / userCopies);
  std::printf("where the engine's time goes:\n");
  EnginePhasesInChild("UTF-16LE CRLF -> UTF-8 LF:", src, mid, toUTF8);
  EnginePhasesInChild("UTF-8 LF -> UTF-16LE CRLF:", mid, back, toUTF16);
  FlushCost(mid);
  FlushCost(back);
  for (const auto& f : {src, mid, back, tmid, tback}) ::unlink(f.c_str());
  return 0;
}

// --- Many small files -------------------------------------------------------

// Removes the files in a folder (not below it) and the folder.
void RemoveFolder(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ::unlink((path + "/" + name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}

// What the safe writer's flush costs for one small file here: a new file
// written, flushed, renamed and its folder flushed, as a safe replacement
// does, averaged over some files.
double FlushCostPerSmallFile(const std::string& folder, size_t bytes) {
  const std::string data(bytes, 'x');
  constexpr int kFiles = 100;
  const auto t0 = Clock::now();
  for (int i = 0; i < kFiles; ++i) {
    const std::string tmp = folder + "/.flush.tmp", name = folder + "/flush" + std::to_string(i);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    if (::write(fd, data.data(), data.size()) < 0 || ::fsync(fd) != 0) {
      ::close(fd);
      return 0;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), name.c_str()) != 0) return 0;
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  const double t = Seconds(t0, Clock::now()) / kFiles;
  for (int i = 0; i < kFiles; ++i) ::unlink((folder + "/flush" + std::to_string(i)).c_str());
  return t;
}

int RunSmallFiles(int count, const std::string& folder, int repeat) {
  const std::string base = folder + "/vantrel-engine-small-" + std::to_string(::getpid());
  const std::string srcDir = base + "-src", outDir = base + "-out";
  if (::mkdir(srcDir.c_str(), 0700) != 0 || ::mkdir(outDir.c_str(), 0700) != 0) {
    std::fprintf(stderr, "cannot make folders in %s\n", folder.c_str());
    return 1;
  }
  // The small files are consecutive slices of one large file's text, each
  // with its own mark, so that the large file holds exactly their bytes.
  std::mt19937 rng(1);
  std::vector<int64_t> sizes(static_cast<size_t>(count));
  int64_t total = 0;
  for (auto& n : sizes) total += (n = 2 * (512 + static_cast<int64_t>(rng() % 4609)));  // 1 to 10 KB
  const std::string big = base + "-large.txt";
  MakeSource(big, total + 2);
  if (::truncate(big.c_str(), total + 2) != 0) return 1;
  {
    std::ifstream in(big, std::ios::binary);
    in.seekg(2);
    std::string piece;
    for (int i = 0; i < count; ++i) {
      piece.assign("\xFF\xFE", 2);
      piece.resize(static_cast<size_t>(sizes[static_cast<size_t>(i)]) + 2);
      in.read(piece.data() + 2, sizes[static_cast<size_t>(i)]);
      std::ofstream out(srcDir + "/f" + std::to_string(i) + ".txt", std::ios::binary | std::ios::trunc);
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      if (!in || !out) {
        std::fprintf(stderr, "cannot write the small files\n");
        return 1;
      }
    }
  }
  const int64_t smallBytes = total + 2 * static_cast<int64_t>(count);
  std::printf("%d files of 1 to 10 KB (%.1f MB) and one of %.1f MB, UTF-16LE with mark, CR LF, in %s\n", count,
              static_cast<double>(smallBytes) / 1e6, static_cast<double>(total + 2) / 1e6, folder.c_str());

  EngineOptions toUTF8;
  toUTF8.writeCp = cpUTF8;
  toUTF8.writeBom = bomNo;
  toUTF8.writeLb = lbLF;
  double smallBest = 1e300, bigBest = 1e300, loadPart = 0;
  int failures = 0;
  for (int run = 0; run < repeat; ++run) {
    {
      // One engine for all files, as a run over a file list uses it, and,
      // as the run does, the target folder flushed once at the end.
      TMorphexObj engine;
      ApplyOptions(engine, toUTF8);
      failures = 0;
      double loading = 0;
      const auto t0 = Clock::now();
      {
        TDeferredFolderFlush folderFlush;
        for (int i = 0; i < count; ++i) {
          const std::string name = "/f" + std::to_string(i) + ".txt";
          const auto l0 = Clock::now();
          const bool loaded = engine.LoadFile(srcDir + name);
          loading += Seconds(l0, Clock::now());
          const int st = loaded ? engine.SaveFile(outDir + name) : fpsLoadingFailed;
          if (IsErrorResultCode(st)) ++failures;
        }
      }
      const double t = Seconds(t0, Clock::now());
      if (t < smallBest) {
        smallBest = t;
        loadPart = loading / t;
      }
    }
    int status = 0;
    const Step b = EngineInChild(big, outDir + "/large.txt", toUTF8, status);
    if (!b.ok) ++failures;
    bigBest = std::min(bigBest, b.seconds);
  }
  const double perFile = smallBest / count;
  const double perByte = bigBest / static_cast<double>(total + 2);
  const double predicted = perByte * static_cast<double>(smallBytes) / count;
  const double flush = FlushCostPerSmallFile(outDir, static_cast<size_t>(smallBytes / count / 2));
  std::printf("large file: %.3f s, %.1f ns per byte; small files: %.3f s, %.1f us per file (%.0f files/s, "
              "%.0f%% of it in LoadFile), %d failed\n",
              bigBest, perByte * 1e9, smallBest, perFile * 1e6, 1.0 / perFile, loadPart * 100, failures);
  std::printf("time per small file %.1f us, predicted by the time per byte %.1f us: ratio %.2f (goal <= 2); "
              "the flush to the disk alone costs %.1f us per file here\n",
              perFile * 1e6, predicted * 1e6, perFile / predicted, flush * 1e6);
  RemoveFolder(srcDir);
  RemoveFolder(outDir);
  ::unlink(big.c_str());
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  EngineOptions o;
  bool compare = false, goal = false, smallFiles = false;
  int count = 10000;
  int repeat = 1;
  int64_t mb = 100;
  std::string folder = "/tmp", make;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("missing value for " + a).c_str());
      return argv[++i];
    };
    if (a == "--read-encoding") o.readCp = ParseEncodingArg(value());
    else if (a == "--read-linebreak") o.readLb = ParseLineBreakArg(value());
    else if (a == "--write-encoding") o.writeCp = ParseEncodingArg(value());
    else if (a == "--write-bom") o.writeBom = ParseBomArg(value());
    else if (a == "--write-linebreak") o.writeLb = ParseLineBreakArg(value());
    else if (a == "--only-if-changed") o.onlyIfChanged = true;
    else if (a == "--compare") compare = true;
    else if (a == "--goal") goal = true;
    else if (a == "--small-files") smallFiles = true;
    else if (a == "--count") {
      uint32_t n;
      if (!ParseNumber(value(), n) || n == 0 || n > 1000000) Usage("--count needs 1 to 1000000");
      count = static_cast<int>(n);
    }
    else if (a == "--folder") folder = value();
    else if (a == "--make") make = value();
    else if (a == "--repeat") {
      uint32_t n;
      if (!ParseNumber(value(), n) || n == 0 || n > 1000) Usage("--repeat needs 1 to 1000");
      repeat = static_cast<int>(n);
    } else if (a == "--size") {
      uint32_t n;
      if (!ParseNumber(value(), n) || n == 0 || n > 100000) Usage("--size needs 1 to 100000 (MB)");
      mb = n;
    } else if (a.size() > 1 && a[0] == '-') {
      Usage(("unknown option " + a).c_str());
    } else {
      paths.push_back(a);
    }
  }
  if (!make.empty()) {
    MakeSource(make, mb * 1000 * 1000);
    return 0;
  }
  if (goal) return RunGoal(mb, folder, repeat);
  if (smallFiles) return RunSmallFiles(count, folder, repeat);
  if (paths.size() < 2) Usage("need at least one source and a target folder");
  const std::string target = paths.back();
  paths.pop_back();
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Usage("the last argument must be a folder");
  return RunFiles(paths, target, o, compare, repeat);
}
