// Timing of the file hashes on a large file and from memory, side by side
// with the system's tools (openssl dgst, rhash) run on the same file in the
// same run, and of the one-pass routine for the file list's checksum
// columns against the slowest of its codes alone.
//
//   bench_hash [size in MiB, default 1024] [repetitions, default 3]
//
// The file is made in /tmp and removed at the end. It is read once before
// timing, so every contender reads it from the page cache. Each figure is
// the best of the repetitions (the machine may be busy).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "fileinfo/hash/KOBHash64Funcs.h"

namespace {

using bench::Clock;
using bench::Seconds;

// Runs a tool with an argument list, its output thrown away; the wall time,
// or a negative value when it cannot be run.
double RunTool(const std::vector<std::string>& AArgs) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(t0, Clock::now());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

double Best(int ARepetitions, const std::function<double()>& ARun) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < ARepetitions; ++i) {
    const double s = ARun();
    if (s < 0) return -1;
    best = std::min(best, s);
  }
  return best;
}

struct rusage SelfUsage() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru;
}

double TimeOf(const std::function<void()>& AWork) {
  const auto t0 = Clock::now();
  AWork();
  return Seconds(t0, Clock::now());
}

void MakeRandomFile(const std::string& APath, size_t AMiB) {
  std::ofstream out(APath, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> block((1 << 20) / 8);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t m = 0; m < AMiB; ++m) {
    for (auto& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", APath.c_str());
    std::exit(1);
  }
}

struct TPeer {
  const char* label;
  std::vector<std::string> args;  // the file name is appended
};

struct TCase {
  THashAlgorithmCode code;
  const char* name;
  std::vector<TPeer> peers;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 1024;
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string path = "/tmp/vantrel_bench_hash_" + std::to_string(getpid()) + ".bin";
  std::printf("bench_hash: %zu MiB file, best of %d; SHA instructions %s, carry-less multiply %s\n", mib, reps,
              HashHasSHAInstructions() ? "yes" : "no", HashHasCarrylessMultiply() ? "yes" : "no");
  MakeRandomFile(path, mib);
  HashFile(path, hacCRC32_PKZIP);  // into the page cache

  const std::vector<TCase> cases = {
      {hacSHA2_256, "SHA-256", {{"openssl", {"openssl", "dgst", "-sha256"}}, {"rhash", {"rhash", "--sha256"}}}},
      {hacSHA1, "SHA-1", {{"openssl", {"openssl", "dgst", "-sha1"}}, {"rhash", {"rhash", "--sha1"}}}},
      {hacMD5, "MD5", {{"rhash", {"rhash", "--md5"}}, {"openssl", {"openssl", "dgst", "-md5"}}}},
      {hacCRC32_PKZIP, "CRC-32 (2002)", {{"rhash", {"rhash", "--crc32"}}}},
      {hacCRC32_BZIP2_REVERSED, "CRC-32/BZIP2 (2001)", {}},
      {hacSHA2_224, "SHA-224", {{"openssl", {"openssl", "dgst", "-sha224"}}}},
      {hacSHA2_384, "SHA-384", {{"openssl", {"openssl", "dgst", "-sha384"}}}},
      {hacSHA2_512, "SHA-512", {{"openssl", {"openssl", "dgst", "-sha512"}}, {"rhash", {"rhash", "--sha512"}}}},
      {hacSHA3_256, "SHA3-256", {{"openssl", {"openssl", "dgst", "-sha3-256"}}, {"rhash", {"rhash", "--sha3-256"}}}},
      {hacWhirlpool, "Whirlpool", {{"rhash", {"rhash", "--whirlpool"}}}},
  };

  // From memory: a 256 MiB buffer (or the file's size when smaller).
  const size_t memBytes = std::min<size_t>(mib, 256) << 20;
  std::vector<uint8_t> memory(memBytes);
  {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(memory.data()), static_cast<std::streamsize>(memBytes));
  }

  std::printf("\n%-20s %9s %9s  %-8s %9s %7s   %9s\n", "algorithm", "file s", "MB/s", "peer", "peer s", "ratio",
              "memory MB/s");
  const double mb = static_cast<double>(mib) * 1048576.0 / 1e6;
  double slowestColumn = 0;
  const char* slowestName = "";
  const std::vector<THashAlgorithmCode> columns = {hacMD5,      hacCRC32_BZIP2_REVERSED, hacCRC32_PKZIP,
                                                   hacSHA1,     hacSHA2_224,             hacSHA2_256,
                                                   hacSHA2_384, hacSHA2_512};
  for (const auto& c : cases) {
    const double ours = Best(reps, [&] { return TimeOf([&] { HashFile(path, c.code); }); });
    const double memSeconds = Best(reps, [&] {
      return TimeOf([&] { CreateHashObject(c.code)->DigestBytes(memory.data(), memory.size()); });
    });
    const double memRate = static_cast<double>(memBytes) / 1e6 / memSeconds;
    if (std::find(columns.begin(), columns.end(), c.code) != columns.end() && ours > slowestColumn) {
      slowestColumn = ours;
      slowestName = c.name;
    }
    if (c.peers.empty())
      std::printf("%-20s %9.3f %9.0f  %-8s %9s %7s   %9.0f\n", c.name, ours, mb / ours, "-", "-", "-", memRate);
    for (size_t p = 0; p < c.peers.size(); ++p) {
      auto args = c.peers[p].args;
      args.push_back(path);
      const double peer = Best(reps, [&] { return RunTool(args); });
      const char* label = c.peers[p].label;
      if (peer < 0) {
        std::printf("%-20s %9.3f %9.0f  %-8s %9s %7s   %9.0f\n", p == 0 ? c.name : "", ours, mb / ours, label,
                    "n/a", "-", memRate);
        continue;
      }
      // ratio = our time / peer time on the same file (below 1: faster).
      std::printf("%-20s %9.3f %9.0f  %-8s %9.3f %7.2fx   %9.0f\n", p == 0 ? c.name : "", ours, mb / ours, label,
                  peer, ours / peer, memRate);
    }
  }

  // The file list's checksum columns: one read for all, against the slowest
  // column code alone.
  // Processor time of the best run too: when it is well above the wall
  // time the threads ran side by side; a wall time near it means they
  // waited for a processor (a busy machine).
  double multiCpu = 0;
  const double multi = Best(reps, [&] {
    const double cpu0 = bench::CpuSeconds(SelfUsage());
    const double s = TimeOf([&] { HashFileMulti(path, columns); });
    const double cpu = bench::CpuSeconds(SelfUsage()) - cpu0;
    static double best = std::numeric_limits<double>::max();
    if (s < best) {
      best = s;
      multiCpu = cpu;
    }
    return s;
  });
  double sequential = 0;
  for (auto code : columns) sequential += TimeOf([&] { HashFile(path, code); });
  std::printf("\none pass, %zu column codes: %.3f s (processor %.3f s); slowest single code (%s) %.3f s;"
              " ratio %.2fx; each code in turn: %.3f s (ratio %.2fx)\n",
              columns.size(), multi, multiCpu, slowestName, slowestColumn, multi / slowestColumn, sequential,
              multi / sequential);
  std::remove(path.c_str());
  return 0;
}
