// Times the engine's action lists and its transliteration against sed.
//
//   bench_actions [--size MB] [--folder DIR] [--repeat N]
//       1. Makes a UTF-8 text of about MB megabytes (default 100) and runs an
//          action list of ten REPLACE actions over it (five literal, five
//          patterns) through LoadFile/SaveFile, and `sed -E` with the same ten
//          expressions; goal: at most 1.0 times sed's time.
//       2. Makes a Cyrillic text of about MB megabytes with line breaks and
//          runs built-in table 9 over it, and `sed` with the table's rules as
//          `s/from/to/g` commands in the same order (no rule text holds a
//          line break, so sed's line-by-line run has the same sequential
//          meaning); goal: at most 0.5 times sed's time.
//       Both with LC_ALL=C.UTF-8 for sed; each prints both times, their ratio,
//       whether the outputs are equal and the engine's peak memory as a
//       multiple of the file size (goal: at most 4).
//
// External programs are started with an argument list (posix_spawn), never
// through a shell; the engine runs in a child process so that its peak
// memory is its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/BenchUtils.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/transliteration/KOBTransliterations.h"

namespace {

using bench::Clock;
using bench::FileSize;
using bench::SameBytes;
using bench::Seconds;
using bench::Step;

std::string LatinLine(uint64_t i) {
  static const char* const words[] = {"alpha", "fox", "Gamma", "delta", "Fox", "epsilon", "zeta", "theta"};
  std::string l = "2024-05-17 12:" + std::to_string(i % 60) + " " + words[i % 8] + "  item " +
                  std::to_string(i * 7919 % 100000) + " jumps over the fox, size " + std::to_string(i % 977);
  if (i % 16 == 0) l += " Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
  return l;
}

std::string CyrillicLine(uint64_t i) {
  static const char* const lines[] = {
      "Съешь же ещё этих мягких французских булок, да выпей чаю.",
      "ШИРОКАЯ ЭЛЕКТРИФИКАЦИЯ ЮЖНЫХ ГУБЕРНИЙ ДАСТ МОЩНЫЙ ТОЛЧОК ПОДЪЁМУ СЕЛЬСКОГО ХОЗЯЙСТВА.",
      "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!",
      "Щука, ёж и Эхо — 2024 год, страница ",
  };
  std::string l = lines[i % 4];
  if (i % 4 == 3) l += std::to_string(i % 1000);
  return l;
}

void CompareWithSed(const char* what, const std::string& src, const std::string& base, int repeat,
                    const std::function<void(TMorphexObj&)>& setup, const std::vector<std::string>& sedArgs,
                    double goal) {
  const int64_t size = FileSize(src);
  const std::string ours = base + "-engine.txt", theirs = base + "-sed.txt";
  Step bestOurs, bestSed;
  int status = 0;
  bench::BestAgainstSed(src, ours, theirs, repeat, setup, sedArgs, bestOurs, bestSed, status);
  std::printf("%s\n  engine %.3f s  sed %.3f s  ratio %.2f (goal <= %.2f)  processor time %.3f / %.3f s  "
              "output equal: %s  engine peak %.2fx of the file (goal <= 4), status %d\n",
              what, bestOurs.seconds, bestSed.seconds, bestOurs.seconds / bestSed.seconds, goal, bestOurs.cpuSeconds,
              bestSed.cpuSeconds, SameBytes(ours, theirs) ? "yes" : "NO",
              static_cast<double>(bestOurs.peakBytes) / static_cast<double>(size), status);
  ::unlink(ours.c_str());
  ::unlink(theirs.c_str());
}

// A rule text as a sed expression: the bytes sed reads specially escaped.
std::string SedEscape(const std::string& AText, const char* ASpecial) {
  std::string out;
  for (char c : AText) {
    if (std::string_view(ASpecial).find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t mb = 100;
  int repeat = 3;
  std::string folder = "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--size" && more) mb = std::atoll(argv[++i]);
    else if (a == "--folder" && more) folder = argv[++i];
    else if (a == "--repeat" && more) repeat = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: bench_actions [--size MB] [--folder DIR] [--repeat N]\n");
      return 2;
    }
  }
  const std::string base = folder + "/vantrel-actions-bench-" + std::to_string(::getpid());

  {
    const std::string src = base + "-latin.txt";
    bench::MakeLinesFile(src, mb * 1000 * 1000, LatinLine);
    std::printf("source: %.1f MB UTF-8 text, LF\n", static_cast<double>(FileSize(src)) / 1e6);
    // Literal actions are case-sensitive (-c) as sed is; a pattern's case is
    // always significant. The patterns mean the same in both dialects.
    struct TReplace {
      const char* Find;
      const char* Ours;
      const char* Sed;
      bool Pattern;
    };
    const TReplace replaces[] = {
        {"fox", "cat", "cat", false},        {"alpha", "ALPHA", "ALPHA", false}, {"jumps", "leaps", "leaps", false},
        {"item", "entry", "entry", false},   {"size", "sz", "sz", false},        {"[0-9]+", "N", "N", true},
        {"G[a-z]+", "g", "g", true},         {"e(ps|ta)", "E$1", "E\\1", true},  {"ov(er)", "$1", "\\1", true},
        {" +", " ", " ", true},
    };
    std::string list;
    std::vector<std::string> sedArgs = {"sed", "-E"};
    for (const TReplace& r : replaces) {
      list += std::string("REPLACE \"") + r.Find + "\" \"" + r.Ours + "\" " + (r.Pattern ? "-r" : "-c") + "\n";
      sedArgs.push_back("-e");
      sedArgs.push_back(std::string("s/") + r.Find + "/" + r.Sed + "/g");
    }
    CompareWithSed("ten REPLACE actions (five literal, five patterns) vs sed -E:", src, base, repeat,
                   [&](TMorphexObj& e) { e.ActionListGeneral.LoadFromText(list); }, sedArgs, 1.0);
    ::unlink(src.c_str());
  }

  {
    const std::string src = base + "-cyrillic.txt";
    bench::MakeLinesFile(src, mb * 1000 * 1000, CyrillicLine);
    std::printf("source: %.1f MB Cyrillic UTF-8 text, LF\n", static_cast<double>(FileSize(src)) / 1e6);
    const TTransliteration table = GetTransliteration(9, false);
    const std::string script = base + "-table9.sed";
    {
      std::ofstream out(script, std::ios::binary | std::ios::trunc);
      for (const TTransliterationRule& r : table.Rules)
        out << "s/" << SedEscape(r.FromText, "\\/.*[]^$") << "/" << SedEscape(r.ToText, "\\/&") << "/g\n";
    }
    CompareWithSed("table 9 (269 rules) vs sed with 269 s///g commands:", src, base, repeat,
                   [](TMorphexObj& e) {
                     e.ActionTextTransliteration = true;
                     e.TextTransliteration = 9;
                   },
                   {"sed", "-f", script}, 0.5);
    ::unlink(script.c_str());
    ::unlink(src.c_str());
  }
  return 0;
}
