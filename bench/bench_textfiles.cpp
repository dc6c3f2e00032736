// Timing of text-file conversion on a large mixed-script file: detection,
// loading and saving UTF-16LE -> UTF-8 and back, side by side with the
// system's iconv doing the same conversions on the same file.
//
//   bench_textfiles [size in MB, default 100] [folder, default /tmp]
//
// Prints both times, their ratio, and the peak resident memory of this
// process (and of the iconv children) as a multiple of the file size.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchUtils.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

using bench::Clock;
using bench::Seconds;

// Lines in several scripts, in UTF-16LE with mark and CR LF breaks.
void MakeSource(const std::string& path, int64_t bytes) {
  bench::MakeUTF16LEFile(
      path, bytes,
      {"The quick brown fox jumps over the lazy dog. 0123456789 (ASCII)",
       "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, d\xC3\xA9j\xC3\xA0 vu, \xC5\x93uvre, na\xC3\xAFve, \xE2\x82\xAC 12,50",
       "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 \xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 "
       "\xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85 \xD0\xB1\xD1\x83\xD0\xBB\xD0\xBE\xD0\xBA",
       "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xCF\x83\xCE\xBF\xCF\x85 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA8\xE4\xB8\xAD\xE6\x96\x87"
       "\xEF\xBC\x8C\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
       "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 \xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA "
       "\xF0\x9F\x98\x80\xF0\x9F\x9A\x80 emoji"});
}

// Runs a program with an argument list (no shell) and waits for it.
bool Run(const std::vector<std::string>& args) { return bench::Spawn(args).ok; }

double OursOnce(const std::string& src, const std::string& mid, const std::string& back) {
  const auto t0 = Clock::now();
  {
    TCodePageID enc = DetectEncoding(src, false);
    std::string text = LoadTextFromFile(src, enc);
    if (!SaveTextToFile(text, mid, cpUTF8, false, false)) std::exit(1);
  }
  {
    TCodePageID enc = DetectEncoding(mid, false);
    std::string text = LoadTextFromFile(mid, enc);
    if (!SaveTextToFile(text, back, cpUTF16LE, true, false)) std::exit(1);
  }
  return Seconds(t0, Clock::now());
}

double IconvOnce(const std::string& src, const std::string& mid, const std::string& back) {
  const auto t0 = Clock::now();
  // "UTF-16" reads the mark; the way back writes little endian with a mark
  // of its own, as ours does.
  if (!Run({"iconv", "-f", "UTF-16", "-t", "UTF-8", "-o", mid, src})) std::exit(2);
  if (!Run({"iconv", "-f", "UTF-8", "-t", "UTF-16", "-o", back, mid})) std::exit(2);
  return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mb = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::string base = folder + "/vantrel-bench-" + std::to_string(::getpid());
  const std::string src = base + "-src.txt", mid = base + "-utf8.txt", back = base + "-back.txt";
  const std::string imid = base + "-iconv-utf8.txt", iback = base + "-iconv-back.txt";

  MakeSource(src, mb * 1000 * 1000);
  const int64_t size = bench::FileSize(src);
  std::printf("source: %s, %.1f MB UTF-16LE with mark, mixed scripts\n", src.c_str(), static_cast<double>(size) / 1e6);

  // iconv's memory is taken from a first pass made while this process is
  // still small: a spawned child starts from its parent's high-water mark.
  double theirs = IconvOnce(src, imid, iback);
  const int64_t peakChildren = bench::PeakBytesChildren();
  double ours = 1e9;
  for (int run = 0; run < 5; ++run) {
    ours = std::min(ours, OursOnce(src, mid, back));
    theirs = std::min(theirs, IconvOnce(src, imid, iback));
  }
  const bool exact = bench::SameBytes(src, back);
  const bool sameUTF8 = bench::SameBytes(mid, imid);

  const int64_t peakBytes = bench::PeakBytesSelf();
  const double peakSelf = static_cast<double>(peakBytes) / static_cast<double>(size);
  const double peakIconv = static_cast<double>(peakChildren) / static_cast<double>(size);

  std::printf("detect+load+save UTF-16LE -> UTF-8 -> UTF-16LE (best of 5):\n");
  std::printf("  ours : %.3f s\n", ours);
  std::printf("  iconv: %.3f s\n", theirs);
  std::printf("  ratio ours/iconv: %.2f\n", ours / theirs);
  std::printf("peak memory: ours %.2f x file size (%.0f MB), iconv %.2f x file size\n", peakSelf,
              static_cast<double>(peakBytes) / 1e6, peakIconv);
  std::printf("round trip byte-exact: %s; UTF-8 identical to iconv's: %s\n", exact ? "yes" : "NO",
              sameUTF8 ? "yes" : "NO");

  for (const auto& p : {src, mid, back, imid, iback}) std::remove(p.c_str());
  return exact ? 0 : 1;
}
