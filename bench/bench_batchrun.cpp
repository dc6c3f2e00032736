// Batch mode against the system's tools: 10,000 UTF-16LE files with a mark,
// CR LF, mixed scripts with surrogate pairs, 1-10 KB each, in one folder.
// vantrel -batch SRC enc=UTF-8 lb=LF bom=no save-folder=OUT against one
// iconv | dos2unix pipeline per file (through find and sh, as a user would
// run it). Warm cache, alternating, best of three; outputs compared byte for
// byte. Usage: bench_batchrun [path of vantrel] [file count].
#include <filesystem>
#include <iostream>

#include "bench/BenchUtils.h"

namespace fs = std::filesystem;

namespace {

// A small UTF-16LE file with mark: whole lines until about `bytes` bytes.
void MakeSmallFile(const std::string& path, size_t bytes, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; text.size() * 2 < bytes; ++i) text += lines[i % lines.size()] + "\r\n";
  std::string le = "\xFF\xFE";
  for (char16_t u : UTF8ToUTF16(text)) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(le.data(), static_cast<std::streamsize>(le.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "build-release/vantrel";
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  const fs::path root = fs::temp_directory_path() / ("vantrel-bench-batch-" + std::to_string(getpid()));
  const fs::path src = root / "src";
  fs::create_directories(src);
  const std::vector<std::string> lines = {"Grüße aus Köln, привет, γειά σου, مرحبا, 你好 𝄞𝌆😀",
                                          "plain ASCII line with some words in it",
                                          "日本語のテキスト 𠀀𠀁 and more"};
  for (int i = 0; i < count; ++i)
    MakeSmallFile((src / ("f" + std::to_string(i) + ".txt")).string(), 1000 + (i * 7919) % 9000, lines);
  double bestOurs = 1e9, bestPeer = 1e9;
  int64_t peakOurs = 0, peakPeer = 0;
  for (int round = 0; round < 3; ++round) {
    const fs::path outA = root / "ours", outB = root / "peer";
    fs::remove_all(outA);
    fs::remove_all(outB);
    fs::create_directories(outA);
    fs::create_directories(outB);
    const bench::Step ours = bench::Spawn({program, "-batch", src.string(), "enc=UTF-8", "lb=LF", "bom=no",
                                           "save-folder=" + outA.string()});
    const bench::Step peer = bench::Spawn(
        {"find", src.string(), "-type", "f", "-exec", "sh", "-c",
         "for f; do iconv -f UTF-16 -t UTF-8 \"$f\" | dos2unix > \"$0/${f##*/}\"; done", outB.string(), "{}", "+"});
    if (!ours.ok || !peer.ok) {
      std::cerr << "a run failed (ours " << ours.ok << ", peer " << peer.ok << ")\n";
      return 1;
    }
    bestOurs = std::min(bestOurs, ours.seconds);
    bestPeer = std::min(bestPeer, peer.seconds);
    peakOurs = std::max(peakOurs, ours.peakBytes);
    peakPeer = std::max(peakPeer, peer.peakBytes);
    if (round == 0) {
      for (int i = 0; i < count; ++i) {
        const std::string n = "f" + std::to_string(i) + ".txt";
        if (!bench::SameBytes((outA / n).string(), (outB / n).string())) {
          std::cerr << "outputs differ: " << n << "\n";
          return 1;
        }
      }
    }
  }
  fs::remove_all(root);
  std::printf("files: %d\n", count);
  std::printf("vantrel -batch: %.3f s (%.0f files/s), peak %.1f MiB\n", bestOurs, count / bestOurs,
              peakOurs / 1048576.0);
  std::printf("iconv | dos2unix: %.3f s (%.0f files/s), peak %.1f MiB\n", bestPeer, count / bestPeer,
              peakPeer / 1048576.0);
  std::printf("ratio vantrel / peer: %.3f (goal <= 0.5)\n", bestOurs / bestPeer);
  return 0;
}
