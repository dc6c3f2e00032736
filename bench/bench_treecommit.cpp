// Batch mode over trees kept below a save folder, against another build of
// the program (an older release) given on the command line: the processor
// time the group commit costs where nearly every file goes into a folder
// of its own, so that each commit flushes as many folders as files.
//   doc tree:     a copy of /usr/share/doc (or a tree named), keep-subdirs=1
//   many folders: FOLDERS folders (60,000 by default) of one file each,
//                 below 100 top folders, keep-subdirs=1
//   each run:     vantrel -batch TREE keep-subdirs=1 save-folder=OUT enc=UTF-8 lb=LF
// Warm cache, ours and the peer alternating (which one goes first changes
// from round to round), five rounds (ROUNDS in the environment sets
// another number), each run starting with nothing of the runs before left
// unwritten; the user and system times of the run of least processor time
// of each (and the least wall time) are printed, and the ratio of our
// processor time (user + system) against the peer's: of those least times,
// and the median of the rounds' own ratios, which a slow stretch of the
// machine touches less. The threads each program starts
// are counted in one more run under strace (not timed). The outputs of ours
// and the peer are compared file by file. The trees live on a disk (every
// run flushes what it writes): /var/tmp unless a fourth argument names
// another folder.
// Usage: bench_treecommit PEER [ours] [folders] [folder] [doc tree]
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

// Every file below `root` by its path there, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[fs::relative(it->path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

void MakeManyFolders(const fs::path& root, int folders) {
  for (int i = 0; i < folders; ++i) {
    const fs::path folder = root / ("t" + std::to_string(i % 100)) / ("d" + std::to_string(i));
    fs::create_directories(folder);
    std::ofstream(folder / "a.txt", std::ios::binary) << "line one\r\nline two " << i << "\r\n";
  }
}

// Ours and the peer over `tree`, alternating; false where a run failed or
// the outputs differ.
bool Compare(const std::string& what, const fs::path& tree, const fs::path& work, const std::string& ours,
             const std::string& peer) {
  const fs::path out = work / "out";
  const auto args = [&](const std::string& program) {
    return std::vector<std::string>{program,      "-batch",    tree.string(), "keep-subdirs=1",
                                    "save-folder=" + out.string(), "enc=UTF-8", "lb=LF"};
  };
  const auto fresh = [&] {
    fs::remove_all(out);
    ::sync();  // what the removal and the run before left unwritten must not land in the next run
  };
  std::map<std::string, std::string> peerFiles;
  bench::TPaired paired;
  const bool ok = bench::PairedRounds(
      bench::RoundsFromEnv(5), paired,
      [&](bool isOurs, int round) {
        fresh();
        const bench::TRun run = bench::RunQuiet(args(isOurs ? ours : peer));
        if (!isOurs && round == 0) peerFiles = Files(out);
        return run;
      },
      [&](int round, const bench::TRun& runOurs, const bench::TRun& runPeer) {
        if (runPeer.Exit < 0 || runOurs.Exit < 0 || runPeer.Exit > 1 || runOurs.Exit != runPeer.Exit) {
          std::fprintf(stderr, "%s: a run failed (ours %d, peer %d)\n", what.c_str(), runOurs.Exit, runPeer.Exit);
          return false;
        }
        if (round == 0 && Files(out) != peerFiles) {
          std::fprintf(stderr, "%s: the outputs differ\n", what.c_str());
          return false;
        }
        return true;
      });
  if (!ok) return false;
  const std::string summary = (work / "strace.txt").string();
  long long threadsOurs = -1, threadsPeer = -1;  // counted in one more run each, not timed
  for (const bool isOurs : {true, false}) {
    fresh();
    std::vector<std::string> traced = {"strace", "-f", "--seccomp-bpf", "-c", "-o",
                                       summary,  "-e", "trace=clone,clone3"};
    const auto run = args(isOurs ? ours : peer);
    traced.insert(traced.end(), run.begin(), run.end());
    long long& threads = isOurs ? threadsOurs : threadsPeer;
    if (bench::RunQuiet(traced).Exit >= 0)
      threads = bench::StraceCalls(summary, "clone") + bench::StraceCalls(summary, "clone3");
  }
  fresh();
  std::printf("%s:\n", what.c_str());
  for (const bool isOurs : {false, true}) {
    const bench::TRun& f = (isOurs ? paired.Ours : paired.Peer).Best;
    std::printf("  %-5s user %6.2f s, sys %6.2f s, user+sys %6.2f s, wall %6.2f s, threads started %lld\n",
                isOurs ? "ours" : "peer", f.User, f.Sys, f.Cpu(), f.Wall, isOurs ? threadsOurs : threadsPeer);
  }
  bench::PrintCpuRatios(paired);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_treecommit PEER [ours] [folders] [folder] [doc tree]\n");
    return 2;
  }
  const std::string peer = fs::absolute(argv[1]).string();
  const std::string ours = fs::absolute(argc > 2 ? argv[2] : "build-release/vantrel").string();
  const int folders = argc > 3 ? std::atoi(argv[3]) : 60000;
  const fs::path base = argc > 4 ? fs::path(argv[4]) : fs::path("/var/tmp");
  const fs::path docs = argc > 5 ? fs::path(argv[5]) : fs::path("/usr/share/doc");
  const fs::path root = base / ("vantrel-bench-tree-" + std::to_string(getpid()));
  const fs::path docTree = root / "doc", manyTree = root / "many";
  fs::create_directories(root);
  // A copy: the tree read is on the same disk as the one written, and no
  // file of the system's is read while another program may change it.
  std::error_code ec;
  fs::copy(docs, docTree, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy %s: %s\n", docs.c_str(), ec.message().c_str());
    fs::remove_all(root);
    return 1;
  }
  MakeManyFolders(manyTree, folders);
  ::sync();
  std::printf("peer: %s\nours: %s\n", peer.c_str(), ours.c_str());
  const bool ok = Compare("doc tree (" + docs.string() + "), keep-subdirs", docTree, root, ours, peer) &&
                  Compare(std::to_string(folders) + " folders of one file, keep-subdirs", manyTree, root, ours, peer);
  fs::remove_all(root);
  return ok ? 0 : 1;
}
