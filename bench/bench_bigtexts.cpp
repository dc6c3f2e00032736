// Batch mode on large texts, against another build of the program (an older
// release) given on the command line: processor time and peak memory.
//   four texts: four ASCII texts of 300 MiB each with CR LF breaks,
//               vantrel -batch F1 F2 F3 F4 save-folder=OUT lb=LF
//   one text:   one such text of 1,500 MiB (files up to 2 GiB are converted),
//               the same conversion
// Warm cache for the sources, ours and the peer alternating (which one goes
// first changes from round to round), three rounds (ROUNDS in the
// environment sets another number), each run starting with the output of its
// run before removed and flushed. Printed for each: the user and system times
// of the run of least processor time and the least wall time, the largest
// peak resident memory (from wait4), and the ratios ours / peer of processor
// time (of the least times, and the median of the rounds' own ratios) and of
// peak memory. Every run must exit with 0, and the outputs of ours and the
// peer are compared byte for byte in every round. The texts live on a disk
// (every run flushes what it writes): /var/tmp unless a third argument names
// another folder; they are removed at the end.
// Usage: bench_bigtexts PEER [ours] [folder]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// Lines of a log, prose and code, of different lengths, all ASCII.
void MakeText(const fs::path& path, int64_t bytes) {
  bench::MakeTextFile(path.string(), bytes,
                      {"2024-05-17 12:34:56,789 INFO  [main] org.example.Service - request handled in 12 ms",
                       "The quick brown fox jumps over the lazy dog. 0123456789",
                       "",
                       "    for (int i = 0; i < count; ++i) total += values[i];  // sum",
                       "id;name;city;amount",
                       "4711;Smith, John;Springfield;1234.50",
                       "A longer line of plain text that goes on for a while, as a paragraph of a README would "
                       "when its editor does not wrap it, until it ends here."},
                      "\r\n");
}

// Why the outputs of ours (`a`) and the peer (`b`) of `sources` are not the
// same conversion; empty when they are. Each must hold one file for each
// source and nothing else (no temporary file left behind), smaller than its
// source (every CR LF became LF).
std::string OutputsDiffer(const std::vector<fs::path>& sources, const fs::path& a, const fs::path& b) {
  for (const fs::path& folder : {a, b}) {
    std::error_code ec;
    size_t entries = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      ++entries;
    if (ec) return folder.string() + ": " + ec.message();
    if (entries != sources.size())
      return folder.string() + " holds " + std::to_string(entries) + " entries, not " + std::to_string(sources.size());
  }
  for (const fs::path& source : sources) {
    const fs::path x = a / source.filename(), y = b / source.filename();
    const int64_t sx = bench::FileSize(x.string()), sy = bench::FileSize(y.string());
    if (sx < 0 || sy < 0) return source.filename().string() + " is missing from an output";
    if (sx >= bench::FileSize(source.string())) return x.string() + " is not smaller than its source";
    if (sx != sy) return x.string() + " and " + y.string() + " differ in size";
    if (!bench::SameBytes(x.string(), y.string())) return x.string() + " and " + y.string() + " differ";
  }
  return {};
}

double MiBOf(int64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(kMiB); }

// Ours and the peer converting `sources`, alternating, each into its own save
// folder below `work`; false where a run failed or the outputs differ.
bool Compare(const std::string& what, const std::vector<fs::path>& sources, const fs::path& work,
             const std::string& ours, const std::string& peer) {
  const fs::path outOurs = work / "out-ours", outPeer = work / "out-peer";
  const auto args = [&](bool isOurs) {
    std::vector<std::string> a = {isOurs ? ours : peer, "-batch"};
    for (const auto& s : sources) a.push_back(s.string());
    a.push_back("save-folder=" + (isOurs ? outOurs : outPeer).string());
    a.push_back("lb=LF");
    return a;
  };
  const auto fresh = [&](bool isOurs) {
    fs::remove_all(isOurs ? outOurs : outPeer);
    ::sync();  // what the removal and the run before left unwritten must not land in the next run
  };
  bench::TPaired paired;
  const bool ok = bench::PairedRounds(
      bench::RoundsFromEnv(3), paired,
      [&](bool isOurs, int) {
        fresh(isOurs);
        return bench::RunQuiet(args(isOurs));
      },
      [&](int round, const bench::TRun& runOurs, const bench::TRun& runPeer) {
        if (runOurs.Exit != 0 || runPeer.Exit != 0) {
          std::fprintf(stderr, "%s: FAILED in round %d: exit status ours %d, peer %d\n", what.c_str(), round + 1,
                       runOurs.Exit, runPeer.Exit);
          return false;
        }
        const std::string differ = OutputsDiffer(sources, outOurs, outPeer);
        if (!differ.empty()) {
          std::fprintf(stderr, "%s: MISMATCH in round %d: %s\n", what.c_str(), round + 1, differ.c_str());
          return false;
        }
        return true;
      });
  fresh(true);
  fresh(false);
  if (!ok) return false;
  std::printf("%s:\n", what.c_str());
  for (const bool isOurs : {false, true}) {
    const bench::TRun& f = (isOurs ? paired.Ours : paired.Peer).Best;
    std::printf("  %-5s user %6.2f s, sys %6.2f s, user+sys %6.2f s, wall %6.2f s, peak memory %7.1f MiB\n",
                isOurs ? "ours" : "peer", f.User, f.Sys, f.Cpu(), f.Wall, MiBOf(f.PeakBytes));
  }
  bench::PrintCpuRatios(paired);
  std::printf("  peak memory, ours / peer: %.3f\n",
              static_cast<double>(paired.Ours.Best.PeakBytes) / static_cast<double>(paired.Peer.Best.PeakBytes));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_bigtexts PEER [ours] [folder]\n");
    return 2;
  }
  const std::string peer = fs::absolute(argv[1]).string();
  const std::string ours = fs::absolute(argc > 2 ? argv[2] : "build-release/vantrel").string();
  for (const std::string& program : {peer, ours})
    if (::access(program.c_str(), X_OK) != 0) {
      std::perror(program.c_str());
      return 2;
    }
  const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::path("/var/tmp");
  const fs::path root = base / ("vantrel-bench-bigtexts-" + std::to_string(getpid()));
  std::error_code ec;
  fs::create_directories(root / "four", ec);
  if (!ec) fs::create_directories(root / "one", ec);
  if (ec) {
    std::fprintf(stderr, "cannot make %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<fs::path> four, one = {root / "one" / "text.txt"};
  for (int i = 1; i <= 4; ++i) four.push_back(root / "four" / ("text" + std::to_string(i) + ".txt"));
  const auto t0 = bench::Clock::now();
  for (const auto& f : four) MakeText(f, 300 * kMiB);
  MakeText(one[0], 1500 * kMiB);
  ::sync();
  std::printf("texts in %s: 4 x %.1f MiB and 1 x %.1f MiB, ASCII with CR LF (made in %.1f s)\n", root.c_str(),
              MiBOf(bench::FileSize(four[0].string())), MiBOf(bench::FileSize(one[0].string())),
              bench::Seconds(t0, bench::Clock::now()));
  // Read once, so that every timed run finds its sources in the cache.
  std::vector<std::string> warm = {"cat"};
  for (const auto& f : four) warm.push_back(f.string());
  warm.push_back(one[0].string());
  const bool warmed = bench::RunQuiet(warm).Exit == 0;
  if (!warmed) std::fprintf(stderr, "cannot read the texts back\n");
  std::printf("peer: %s\nours: %s\n", peer.c_str(), ours.c_str());
  const bool ok = warmed && Compare("four texts of 300 MiB, lb=LF", four, root, ours, peer) &&
                  Compare("one text of 1,500 MiB, lb=LF", one, root, ours, peer);
  // A spawned run's peak memory starts from this program's, which is
  // therefore kept small: said here so that the floor is seen.
  std::printf("this program's own peak memory: %.1f MiB\n", MiBOf(bench::PeakBytesSelf()));
  fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
