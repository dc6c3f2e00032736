// Reading the values of 1,000 pictures and 200 videos (the test pictures and
// videos of every format, copied under different names, plus a few large
// files): our picture reader against `identify -ping` and our video reader
// against `ffprobe` over the same files in the same run. Prints the times,
// the ratios (goal: ours at least 5x faster), the bytes our readers read per
// file, and our peak memory before and after the large files (goal:
// independent of the files' sizes).
//
// identify takes many files per process (batches of 100); ffprobe takes one
// input, so it runs once per video, as a caller would have to run it.
//
// Usage: bench_mediainfo [picture count] [video count]   (default 1000 200)

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "fileinfo/image/KOBImageInfo.h"
#include "fileinfo/video/KOBVideoInfo.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fileinfo" / "data";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `head`, then zero filler written in 1 MiB blocks up to `bytes`, then `tail`.
void WriteLarge(const std::string& path, const std::string& head, int64_t bytes, const std::string& tail = {}) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  const std::string block(1 << 20, '\0');
  for (int64_t written = static_cast<int64_t>(head.size()); written < bytes;) {
    const int64_t n = std::min<int64_t>(int64_t(block.size()), bytes - written);
    out.write(block.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

std::string BE32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}


struct OurRun {
  double seconds = 0;
  int read = 0;
  uint64_t bytes = 0, maxBytes = 0;
};

template <class TReader>
OurRun ReadAll(const std::vector<std::string>& files) {
  OurRun r;
  const auto t0 = bench::Clock::now();
  for (const auto& f : files) {
    TReader reader;
    r.read += reader.LoadFromFile(f) ? 1 : 0;
    r.bytes += reader.BytesRead();
    r.maxBytes = std::max(r.maxBytes, reader.BytesRead());
  }
  r.seconds = bench::Seconds(t0, bench::Clock::now());
  return r;
}

// Best of three runs of small and large files (the page cache is warm after the first).
template <class TReader>
void Measure(const char* what, const std::vector<std::string>& small, const std::vector<std::string>& large,
             int64_t bigBytes, OurRun& ours, OurRun& ourLarge) {
  std::vector<std::string> all = small;
  all.insert(all.end(), large.begin(), large.end());
  ReadAll<TReader>(all);
  const int64_t peakBefore = bench::PeakBytesSelf();
  ours = ReadAll<TReader>(small);
  ourLarge = ReadAll<TReader>(large);
  const int64_t peakAfter = bench::PeakBytesSelf();
  for (int i = 0; i < 2; ++i) {
    const OurRun s = ReadAll<TReader>(small), l = ReadAll<TReader>(large);
    ours.seconds = std::min(ours.seconds, s.seconds);
    ourLarge.seconds = std::min(ourLarge.seconds, l.seconds);
  }
  std::printf("%s: %zu files (%zu small, %zu of %lld MiB), read %d, %.4f s\n", what, all.size(), small.size(),
              large.size(), static_cast<long long>(bigBytes >> 20), ours.read + ourLarge.read,
              ours.seconds + ourLarge.seconds);
  std::printf("  bytes read per file: small average %.0f, most %llu; large files most %llu\n",
              double(ours.bytes) / double(small.size()), static_cast<unsigned long long>(ours.maxBytes),
              static_cast<unsigned long long>(ourLarge.maxBytes));
  std::printf("  peak memory: %.1f MiB before the large files, %.1f MiB after\n", peakBefore / 1048576.0,
              peakAfter / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int pictureCount = argc > 1 ? std::max(20, std::atoi(argv[1])) : 1000;
  const int videoCount = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
  char tmpl[] = "/tmp/bench-mediainfo-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  const std::vector<std::string> pictureFixtures = {
      "jpeg-baseline.jpg", "jpeg-progressive.jpg", "png-rgb8.png",   "png-rgba16.png",     "bmp-topdown.bmp",
      "gif-anim3.gif",     "tiff-le-2pages.tif",   "webp-lossy.webp", "webp-lossless.webp", "icon-3.ico",
      "psd-rgb.psd",       "ppm-binary.ppm",       "pam-rgb.pam"};
  const std::vector<std::string> videoFixtures = {"mp4-isom.mp4", "mov-qt.mov",    "mkv-seekhead.mkv",
                                                  "webm-vp8.webm", "avi-mpeg4.avi", "flv-flv1.flv"};
  auto copies = [&](const std::vector<std::string>& names, int count, const char* prefix) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      const fs::path src = kData / names[size_t(i) % names.size()];
      const std::string path = dir + "/" + prefix + std::to_string(i) + src.extension().string();
      Write(path, Slurp(src));
      files.push_back(path);
    }
    return files;
  };
  const int64_t big = int64_t(64) << 20;
  std::vector<std::string> pictures = copies(pictureFixtures, pictureCount - 3, "picture");
  std::vector<std::string> bigPictures = {dir + "/large.jpg", dir + "/large.tif", dir + "/large.gif"};
  WriteLarge(bigPictures[0], Slurp(kData / "jpeg-baseline.jpg"), big);
  WriteLarge(bigPictures[1], Slurp(kData / "tiff-le-2pages.tif"), big);
  WriteLarge(bigPictures[2], Slurp(kData / "gif-anim3.gif"), big);
  std::vector<std::string> videos = copies(videoFixtures, videoCount - 2, "video");
  std::vector<std::string> bigVideos = {dir + "/large.mp4", dir + "/large.mkv"};
  {
    // The movie box behind 64 MiB of media data, as cameras write it.
    const std::string mp4 = Slurp(kData / "mp4-isom.mp4");
    const size_t moov = mp4.find("moov") - 4;
    const std::string ftyp = mp4.substr(0, 32);
    const uint64_t mdat = uint64_t(big);
    std::string head = ftyp + BE32(1) + "mdat" + BE32(uint32_t(mdat >> 32)) + BE32(uint32_t(mdat));
    WriteLarge(bigVideos[0], head, int64_t(ftyp.size()) + big, mp4.substr(moov));
    WriteLarge(bigVideos[1], Slurp(kData / "mkv-seekhead.mkv"), big);
  }

  OurRun pic, picLarge, vid, vidLarge;
  Measure<TImageInfo>("picture reader", pictures, bigPictures, big, pic, picLarge);
  Measure<TVideoInfo>("video reader", videos, bigVideos, big, vid, vidLarge);

  // The peers over the same files: small and large files timed apart, so
  // that the ratio over the ordinary files is not hidden by the large ones.
  bool havePeer = true;
  int failed = 0;
  auto identifyOver = [&](const std::vector<std::string>& files) {
    bench::Step total;
    for (size_t i = 0; i < files.size() && havePeer; i += 100) {
      std::vector<std::string> args = {"identify", "-ping"};
      for (size_t k = i; k < std::min(files.size(), i + 100); ++k) args.push_back(files[k]);
      int code = 0;
      const bench::Step s = bench::SpawnQuiet(args, code);
      havePeer = s.ok;
      failed += code != 0;
      bench::Then(total, s);
    }
    return total;
  };
  auto ffprobeOver = [&](const std::vector<std::string>& files) {
    bench::Step total;
    for (size_t i = 0; i < files.size() && havePeer; ++i) {
      int code = 0;
      const bench::Step s = bench::SpawnQuiet({"ffprobe", "-v", "error", "-show_format", "-show_streams", files[i]}, code);
      havePeer = s.ok;
      failed += code != 0;
      bench::Then(total, s);
    }
    return total;
  };
  auto report = [&](const char* peer, const bench::Step& small, const bench::Step& large, double ourSmall,
                    double ourLarge) {
    if (!havePeer) {
      std::printf("%s: not available or failed to start; no ratio\n", peer);
      return;
    }
    std::printf("%s: small files %.3f s, large files %.3f s (processor %.3f s, peak %.1f MiB, %d runs failed)\n",
                peer, small.seconds, large.seconds, small.cpuSeconds + large.cpuSeconds,
                std::max(small.peakBytes, large.peakBytes) / 1048576.0, failed);
    std::printf("  ratio %s/ours: small files %.1f, all files %.1f (goal >= 5)\n", peer, small.seconds / ourSmall,
                (small.seconds + large.seconds) / (ourSmall + ourLarge));
  };
  {
    const bench::Step small = identifyOver(pictures), large = identifyOver(bigPictures);
    report("identify -ping", small, large, pic.seconds, picLarge.seconds);
  }
  havePeer = true;
  failed = 0;
  {
    const bench::Step small = ffprobeOver(videos), large = ffprobeOver(bigVideos);
    report("ffprobe", small, large, vid.seconds, vidLarge.seconds);
  }
  std::printf("(the machine runs other builds at the same time: times vary between runs)\n");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
