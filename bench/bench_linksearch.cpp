// A batch search whose name filter rejects every name, over a folder of
// 10,000 of the user's own symbolic links (to one text file) and over /usr,
// against `find` with the same name test:
//   ours: vantrel -batch DIR filter-name=nomatchxyz
//   peer: find DIR -name '*nomatchxyz*'
// The filters decide before a link is looked at, so a rejected link should
// cost what a file of that name costs: the listing. Each program given runs
// against the peer in the same rounds (warm cache: one run first, then seven
// rounds; medians of wall and processor time), and the ratios to the peer
// are printed; a second program (another build of vantrel, an older one say)
// is timed the same way, so that the two compare through the peer. An empty
// folder shows what the program's start-up alone costs.
// Usage: bench_linksearch [vantrel] [other vantrel] [folder for the links]
//   (defaults: build-release/vantrel, none, a new folder in /tmp)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLinks = 10000;
constexpr int kRounds = 7;

struct TTimes {
  std::vector<double> Wall, Cpu;
};

// A run with its output thrown away; the program's exit status 1 (a file it
// could not read, say) still times the search. Ends the benchmark otherwise.
void RunInto(const std::vector<std::string>& AArgs, TTimes& ATimes) {
  int code = 0;
  const bench::Step s = bench::SpawnQuiet(AArgs, code);
  if (!s.ok || code > 1) {
    std::fprintf(stderr, "%s failed (exit status %d)\n", AArgs[0].c_str(), code);
    std::exit(1);
  }
  ATimes.Wall.push_back(s.seconds);
  ATimes.Cpu.push_back(s.cpuSeconds);
}

void Compare(const char* AWhat, const std::string& AFolder, const std::vector<std::string>& APrograms) {
  const std::vector<std::string> peer = {"find", AFolder, "-name", "*nomatchxyz*"};
  std::vector<std::vector<std::string>> ours;
  for (const std::string& p : APrograms) ours.push_back({p, "-batch", AFolder, "filter-name=nomatchxyz"});
  TTimes peerTimes;
  std::vector<TTimes> ourTimes(ours.size());
  RunInto(peer, peerTimes);
  for (size_t i = 0; i < ours.size(); ++i) RunInto(ours[i], ourTimes[i]);
  peerTimes = {};
  ourTimes.assign(ours.size(), {});
  for (int r = 0; r < kRounds; ++r) {
    RunInto(peer, peerTimes);
    for (size_t i = 0; i < ours.size(); ++i) RunInto(ours[i], ourTimes[i]);
  }
  const double pw = bench::Median(peerTimes.Wall), pc = bench::Median(peerTimes.Cpu);
  std::printf("%s: find %.3f s wall, %.3f s processor\n", AWhat, pw, pc);
  for (size_t i = 0; i < ours.size(); ++i) {
    const double w = bench::Median(ourTimes[i].Wall), c = bench::Median(ourTimes[i].Cpu);
    std::printf("  %s: %.3f s wall, %.3f s processor; ratio to find %.2f wall, %.2f processor\n",
                APrograms[i].c_str(), w, c, w / pw, c / pc);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs = {fs::absolute(argc > 1 ? argv[1] : "build-release/vantrel").string()};
  if (argc > 2 && argv[2][0] != 0) programs.push_back(fs::absolute(argv[2]).string());
  bool own = false;
  char* treeArgv[] = {argv[0], argc > 3 ? argv[3] : nullptr};
  const std::string root = bench::TreeRoot(argc > 3 ? 2 : 1, treeArgv, "bench_linksearch", own);
  if (root.empty()) return 1;
  const std::string links = root + "/links";
  fs::create_directories(links);
  fs::create_directories(root + "/empty");
  bench::WriteTwoByteFile(root + "/target.txt");
  for (int i = 0; i < kLinks; ++i) fs::create_symlink(root + "/target.txt", links + "/link" + std::to_string(i) + ".txt");

  Compare("an empty folder", root + "/empty", programs);
  Compare("10,000 links", links, programs);
  Compare("/usr", "/usr", programs);
  if (own) fs::remove_all(root);
  return 0;
}
