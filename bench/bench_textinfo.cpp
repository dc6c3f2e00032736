// Text information of a 100 MB file read in pieces, against loading the whole
// file and counting the text; prints times and the peak memory of each.
// Run from a Release build: build-release/bench_textinfo
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "foundation/platform/UTF8Utils.h"
#include "textengine/textfiles/KOBTextInfo.h"

namespace {

constexpr size_t kSize = 100u * 1000 * 1000;

// Writes about kSize bytes of mixed-script UTF-8 text, or the same text as
// UTF-16 LE with a mark, a block at a time so that making the files does not
// raise the peak memory being measured.
void WriteMixedText(const std::string& path, bool utf16) {
  const char* words[] = {"alpha", "beta", "Gr\xC3\xBC\xC3\x9F" "e", "\xD0\xBC\xD0\xB8\xD1\x80",
                         "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80", "x.", "why?"};
  std::mt19937 rng(1);
  std::ofstream out(path, std::ios::binary);
  if (utf16) out.write("\xFF\xFE", 2);
  size_t written = 0;
  std::string block;
  while (written < kSize) {
    block.clear();
    while (block.size() < (1 << 16)) {
      block += words[rng() % 8];
      block += rng() % 12 == 0 ? "\r\n" : " ";
    }
    written += block.size();
    if (utf16) {
      std::u16string u = UTF8ToUTF16(block);
      std::string bytes(u.size() * 2, '\0');
      for (size_t i = 0; i < u.size(); ++i) {
        bytes[2 * i] = static_cast<char>(u[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u[i] >> 8);
      }
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } else {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
}

long PeakKB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

template <class Fn>
double Seconds(Fn&& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("bench_textinfo_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string utf8Path = (dir / "utf8.txt").string();
  const std::string utf16Path = (dir / "utf16.txt").string();
  WriteMixedText(utf8Path, false);
  WriteMixedText(utf16Path, true);
  const long baseKB = PeakKB();
  std::printf("start peak RSS %ld KB \n", baseKB);
  // Every piecewise run first, so that its peak is not hidden by a whole-file run.
  const std::string paths[] = {utf8Path, utf16Path};
  TTextInfo pieces[2], whole[2];
  double tp[2], tw[2];
  long peakPieces[2];
  for (int i = 0; i < 2; ++i) {
    tp[i] = Seconds([&] { pieces[i].LoadFromFile(paths[i]); });
    peakPieces[i] = PeakKB();
  }
  for (int i = 0; i < 2; ++i)
    tw[i] = Seconds([&] {
      TCodePageID enc;
      bool bom;
      DetectEncodingAndBOM(paths[i], enc, bom);
      whole[i].AnalyseText(LoadTextFromFile(paths[i], enc));
    });
  const long peakWhole = PeakKB();
  for (int i = 0; i < 2; ++i) {
    const double mb = static_cast<double>(std::filesystem::file_size(paths[i])) / 1e6;
    const bool same = pieces[i].Lines() == whole[i].Lines() && pieces[i].Chars() == whole[i].Chars() &&
                      pieces[i].Words() == whole[i].Words() && pieces[i].LineBreak() == whole[i].LineBreak();
    std::printf("%s (%.0f MB): pieces %.2f s (%.0f MB/s), peak RSS %ld KB | whole file %.2f s | same counts: %s\n",
                std::filesystem::path(paths[i]).filename().c_str(), mb, tp[i], mb / tp[i], peakPieces[i], tw[i],
                same ? "yes" : "NO");
  }
  std::printf("peak RSS after the whole-file runs: %ld KB\n", peakWhole);
  std::filesystem::remove_all(dir);
  return 0;
}
