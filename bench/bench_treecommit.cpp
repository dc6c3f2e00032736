// Batch mode over trees kept below a save folder, against another build of
// the program (an older release) given on the command line: the processor
// time the group commit costs where nearly every file goes into a folder
// of its own, so that each commit flushes as many folders as files.
//   doc tree:     a copy of /usr/share/doc (or a tree named), keep-subdirs=1
//   doc, delfile: the same with delfile=1, each run over a fresh copy of the
//                 tree (the copy is not timed), since the run deletes its
//                 sources
//   many folders: FOLDERS folders (60,000 by default) of one file each,
//                 below 100 top folders, keep-subdirs=1
//   FUSE disk:    FUSE_FOLDERS folders (50 by default) of 100 files each on
//                 an exFAT image mounted through FUSE (root only: skipped
//                 otherwise), the save folder on that disk too, keep-subdirs=1,
//                 without and with delfile=1
//   each run:     vantrel -batch TREE keep-subdirs=1 save-folder=OUT enc=UTF-8 lb=LF
// CASES in the environment names the cases run, separated by commas: doc,
// docdel, folders, fuse, fusedel (doc, docdel and folders by default).
// Warm cache, ours and the peer alternating (which one goes first changes
// from round to round), five rounds (ROUNDS in the environment sets
// another number), each run starting with nothing of the runs before left
// unwritten; the user and system times of the run of least processor time
// of each (and the least wall time) are printed, and the ratio of our
// processor time (user + system) against the peer's: of those least times,
// and the median of the rounds' own ratios, which a slow stretch of the
// machine touches less. The least peak resident memory of each over the
// rounds is printed too, with its ratio. The threads each program starts
// are counted in one more run under strace (not timed). The outputs of ours
// and the peer are compared file by file (with delfile, what is left of the
// sources too). The trees live on a disk (every run flushes what it
// writes): /var/tmp unless a fourth argument names another folder.
// Usage: bench_treecommit PEER [ours] [folders] [folder] [doc tree]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

// Calls fn(path below root) for every file below `root`.
template <class Fn>
void ForEachFile(const fs::path& root, Fn&& fn) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) fn(fs::relative(it->path(), root));
}

// Whether two trees hold the same files, by their paths below the roots,
// with the same bytes. Read a piece at a time, never held: a spawned run
// starts from this program's peak resident memory, which would then be the
// run's figure.
bool SameFiles(const fs::path& a, const fs::path& b) {
  bool same = true;
  size_t inA = 0, inB = 0;
  ForEachFile(a, [&](const fs::path& file) {
    ++inA;
    same = same && bench::SameBytes((a / file).string(), (b / file).string());
  });
  ForEachFile(b, [&](const fs::path&) { ++inB; });
  return same && inA == inB;
}

void MakeManyFolders(const fs::path& root, int folders) {
  for (int i = 0; i < folders; ++i) {
    const fs::path folder = root / ("t" + std::to_string(i % 100)) / ("d" + std::to_string(i));
    fs::create_directories(folder);
    std::ofstream(folder / "a.txt", std::ios::binary) << "line one\r\nline two " << i << "\r\n";
  }
}

// `folders` folders of `files` files each, straight below `root`.
void MakeFullFolders(const fs::path& root, int folders, int files) {
  for (int d = 0; d < folders; ++d) {
    const fs::path folder = root / ("d" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < files; ++f)
      std::ofstream(folder / ("f" + std::to_string(f) + ".txt"), std::ios::binary)
          << "line one\r\nline two " << f << "\r\n";
  }
}

// One case: the tree converted, the folder the outputs (save folder "out")
// go into, and for delfile runs the untouched tree each run gets a fresh
// copy of, since the run deletes its sources.
struct TCase {
  std::string What;
  fs::path Tree, Work;
  fs::path Pristine = {};  // empty: no delfile

  bool DelFile() const { return !Pristine.empty(); }
};

// Prints the least peak resident memory of each over the rounds, and the
// ratio ours / peer. A spawned run starts from this program's own peak, so
// a figure not above that one is this program's, not the run's: said.
void PrintPeaks(const std::string& what, int64_t ours, int64_t peer, int rounds) {
  const auto mib = [](int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); };
  std::printf("  peak memory (least of %d rounds): peer %7.1f MiB, ours %7.1f MiB, ours / peer %.3f\n", rounds,
              mib(peer), mib(ours), peer > 0 ? static_cast<double>(ours) / static_cast<double>(peer) : 0.0);
  const int64_t self = bench::PeakBytesSelf();
  if (std::min(ours, peer) <= self)
    std::fprintf(stderr, "%s: a peak not above this program's own (%.1f MiB) is that one, not the run's\n",
                 what.c_str(), mib(self));
}

// Ours and the peer over the case's tree, alternating; false where a run
// failed or the outputs (with delfile, or what is left of the sources)
// differ.
bool Compare(const TCase& c, const std::string& ours, const std::string& peer) {
  const fs::path out = c.Work / "out";
  // The peer's output (and what it left of the sources) of the first round,
  // where it goes first, set aside on the same disk to be compared with ours.
  const fs::path peerOut = c.Work / "out-peer", peerLeft = c.Work / "left-peer";
  const auto args = [&](const std::string& program) {
    std::vector<std::string> a{program,         "-batch",    c.Tree.string(), "keep-subdirs=1",
                               "save-folder=" + out.string(), "enc=UTF-8", "lb=LF"};
    if (c.DelFile()) a.push_back("delfile=1");
    return a;
  };
  const auto clear = [&] {
    fs::remove_all(out);
    if (c.DelFile()) fs::remove_all(c.Tree);
  };
  const auto fresh = [&] {
    clear();
    // Without its links: a link to a file the same run deletes is converted
    // or not found as the timing falls, in either program, which would make
    // the outputs differ by chance.
    if (c.DelFile()) fs::copy(c.Pristine, c.Tree, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
    ::sync();  // what the removal, the copy and the run before left unwritten must not land in the next run
  };
  int64_t peakOurs = 0, peakPeer = 0;  // least over the rounds
  bench::TPaired paired;
  const int rounds = bench::RoundsFromEnv(5);
  const bool ok = bench::PairedRounds(
      rounds, paired,
      [&](bool isOurs, int round) {
        fresh();
        const bench::TRun run = bench::RunQuiet(args(isOurs ? ours : peer));
        int64_t& peak = isOurs ? peakOurs : peakPeer;
        if (run.Exit >= 0 && (peak == 0 || run.PeakBytes < peak)) peak = run.PeakBytes;
        if (!isOurs && round == 0) {
          std::error_code ec;  // a run that wrote nothing leaves nothing to set aside
          fs::rename(out, peerOut, ec);
          if (c.DelFile()) fs::rename(c.Tree, peerLeft, ec);
        }
        return run;
      },
      [&](int round, const bench::TRun& runOurs, const bench::TRun& runPeer) {
        if (runPeer.Exit < 0 || runOurs.Exit < 0 || runPeer.Exit > 1 || runOurs.Exit != runPeer.Exit) {
          std::fprintf(stderr, "%s: a run failed (ours %d, peer %d)\n", c.What.c_str(), runOurs.Exit, runPeer.Exit);
          return false;
        }
        if (round != 0) return true;
        const bool sameOut = SameFiles(out, peerOut);
        const bool sameLeft = !c.DelFile() || SameFiles(c.Tree, peerLeft);
        fs::remove_all(peerOut);
        fs::remove_all(peerLeft);
        if (!sameOut) std::fprintf(stderr, "%s: the outputs differ\n", c.What.c_str());
        if (!sameLeft) std::fprintf(stderr, "%s: the sources left differ\n", c.What.c_str());
        return sameOut && sameLeft;
      });
  if (!ok) return false;
  const std::string summary = (c.Work / "strace.txt").string();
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
  clear();
  std::printf("%s:\n", c.What.c_str());
  for (const bool isOurs : {false, true}) {
    const bench::TRun& f = (isOurs ? paired.Ours : paired.Peer).Best;
    std::printf("  %-5s user %6.2f s, sys %6.2f s, user+sys %6.2f s, wall %6.2f s, threads started %lld\n",
                isOurs ? "ours" : "peer", f.User, f.Sys, f.Cpu(), f.Wall, isOurs ? threadsOurs : threadsPeer);
  }
  bench::PrintCpuRatios(paired);
  PrintPeaks(c.What, peakOurs, peakPeer, rounds);
  return true;
}

// The cases CASES in the environment names (separated by commas), or the
// default ones; empty where a name is none of `known`.
std::set<std::string> CasesFromEnv(const std::set<std::string>& known, const std::set<std::string>& fallback) {
  const char* asked = std::getenv("CASES");
  if (!asked || !*asked) return fallback;
  std::set<std::string> cases;
  std::istringstream names(asked);
  for (std::string name; std::getline(names, name, ',');) {
    if (!known.count(name)) return {};
    cases.insert(name);
  }
  return cases;
}

// The FUSE cases over `root`'s disk image: false where a case failed; a
// system that cannot mount the disk skips them with a message (no root) or
// fails (root, but the tools or the kernel refuse).
bool CompareOnFuse(const std::set<std::string>& cases, const fs::path& root, const std::string& ours,
                   const std::string& peer) {
  if (::geteuid() != 0) {
    std::printf("FUSE cases skipped: mounting the disk image needs root\n");
    return true;
  }
  const fs::path at = root / "exfat";
  const bench::TMountedImage disk(root / "exfat.img", at, {"mkfs.exfat"}, {"mount", "-t", "exfat-fuse", "-o", "loop"});
  if (!disk.Mounted()) {
    std::fprintf(stderr, "cannot mount an exFAT image through FUSE (exfatprogs, exfat-fuse, loop devices)\n");
    return false;
  }
  const char* asked = std::getenv("FUSE_FOLDERS");
  const int folders = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 50;
  MakeFullFolders(at / "tree", folders, 100);
  ::sync();
  // The FUSE daemon's own processor time is not the run's: the wall time
  // tells what the disk costs.
  const std::string what =
      std::to_string(folders * 100) + " files in " + std::to_string(folders) + " folders on exFAT (FUSE), keep-subdirs";
  bool ok = true;
  if (cases.count("fuse")) ok = Compare({what, at / "tree", at}, ours, peer);
  if (ok && cases.count("fusedel")) ok = Compare({what + ", delfile", at / "run", at, at / "tree"}, ours, peer);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::set<std::string> cases =
      CasesFromEnv({"doc", "docdel", "folders", "fuse", "fusedel"}, {"doc", "docdel", "folders"});
  if (argc < 2 || cases.empty()) {
    std::fprintf(stderr,
                 "usage: [CASES=doc,docdel,folders,fuse,fusedel] bench_treecommit PEER [ours] [folders] [folder] "
                 "[doc tree]\n");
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
  const bool onDocs = cases.count("doc") || cases.count("docdel");
  // A copy: the tree read is on the same disk as the one written, and no
  // file of the system's is read while another program may change it.
  std::error_code ec;
  if (onDocs) fs::copy(docs, docTree, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy %s: %s\n", docs.c_str(), ec.message().c_str());
    fs::remove_all(root);
    return 1;
  }
  if (cases.count("folders")) MakeManyFolders(manyTree, folders);
  ::sync();
  std::printf("peer: %s\nours: %s\n", peer.c_str(), ours.c_str());
  const std::string docWhat = "doc tree (" + docs.string() + "), keep-subdirs";
  bool ok = true;
  // A file system error (a copy that fails) ends the cases, but the disk
  // image is still unmounted and the trees removed.
  try {
    if (cases.count("doc")) ok = Compare({docWhat, docTree, root}, ours, peer);
    if (ok && cases.count("docdel")) ok = Compare({docWhat + ", delfile", root / "docdel", root, docTree}, ours, peer);
    if (ok && cases.count("folders"))
      ok = Compare({std::to_string(folders) + " folders of one file, keep-subdirs", manyTree, root}, ours, peer);
    if (ok && (cases.count("fuse") || cases.count("fusedel"))) ok = CompareOnFuse(cases, root, ours, peer);
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    ok = false;
  }
  fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
