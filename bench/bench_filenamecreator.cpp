// Target names for 100,000 rows, as the storage panel and the file list's
// target-name column ask for them (clear, fill, build per row), with the
// panel's default patterns and with a date-and-level pattern, against a
// plain std::string concatenation of the same parts as the peer.
// Run from a Release build: build-release/bench_filenamecreator
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "components/storage/KOBFileNameCreator.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 7;

struct Patterns {
  const char* title;
  const char* folder;
  const char* name;
  const char* ext;
};

std::vector<std::string> MakeSources() {
  const char* folders[] = {"/home/user/Documents/reports/2020", "/srv/data/in", "/mnt/archive/texts/old/q3",
                           "/home/user/Projekte/\xC3\x9C" "bersetzung"};
  const char* exts[] = {"txt", "CSV", "md", "html"};
  std::vector<std::string> sources;
  sources.reserve(kRows);
  for (int i = 0; i < kRows; ++i)
    sources.push_back(std::string(folders[i % 4]) + "/file_" + std::to_string(i) + "." + exts[(i / 4) % 4]);
  return sources;
}

// The peer: the default patterns' result made by hand (folder, '/', name,
// "-1", '.', ASCII-lower-cased extension), no placeholders, no markers.
std::string ConcatenateDefault(const std::string& source) {
  const size_t slash = source.rfind('/');
  const size_t dot = source.rfind('.');
  std::string ext = source.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string result = source.substr(0, slash);
  result += '/';
  result.append(source, slash + 1, dot - slash - 1);
  result += "-1.";
  result += ext;
  return result;
}

}  // namespace

int main() {
  const std::vector<std::string> sources = MakeSources();
  const Patterns patterns[] = {
      {"default patterns (<keep>, %name%-1, <keep>)", "<keep>", "%name%-1", "<keep>"},
      {"date and level, system clock (/out/%yyyy%-%mm%/%folder-1%, %name%_%date%, <keep>)",
       "/out/%yyyy%-%mm%/%folder-1%", "%name%_%date%", "<keep>"},
  };

  size_t sink = 0;
  const double peer = bench::BestSeconds(kRounds, [&] {
    for (const std::string& s : sources) sink += ConcatenateDefault(s).size();
  });
  std::printf("rows per run: %d, best of %d runs\n", kRows, kRounds);
  std::printf("%-84s %8.1f ns/name  %7.4f s per 100,000 rows\n", "peer: std::string concatenation",
              peer / kRows * 1e9, peer);

  TFileNameCreatorObj creator;
  auto run = [&](const char* title, const Patterns& p) {
    std::string target;
    const double t = bench::BestSeconds(kRounds, [&] {
      for (int i = 0; i < kRows; ++i) {
        creator.Clear();
        creator.SetFolderNew(p.folder);
        creator.SetNameNew(p.name);
        creator.SetExtensionNew(p.ext);
        creator.FileCount = kRows;
        creator.FileNumber = i + 1;
        creator.GetNewFileNameFrom(sources[static_cast<size_t>(i)], target);
        sink += target.size();
      }
    });
    const double ns = t / kRows * 1e9;
    std::printf("%-84s %8.1f ns/name  %7.4f s per 100,000 rows  ratio to peer %.1fx  goal 2000 ns: %s\n",
                title, ns, t, t / peer, ns <= 2000 ? "met" : "MISSED");
    std::printf("  e.g. %s -> %s\n", sources.back().c_str(), target.c_str());
  };
  for (const Patterns& p : patterns) run(p.title, p);
  // Worst case for the date placeholders: a new clock reading for every name
  // (the system clock changes once per millisecond, far less often).
  TDateTime tick = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
  creator.SetClock([&tick] { return tick += 1.0 / kMSecsPerDay; });
  run("date and level, a new clock reading for every name", patterns[1]);
  // Keeps the work from being optimised away.
  if (sink == 0) std::printf("no output\n");
  return 0;
}
