// Looking one entry up in archives of many entries: the extractor against
// "unzip -p" on the same archives in the same run (Info-ZIP's unzip does not
// read this writer's archives of more than 65,535 entries; no ratio there). The extractor walks the
// central directory to the entry, so the time should grow linearly with the
// number of entries before it; the figures per 1,000 entries show that.
//
// Usage: bench_zip [largest entry count, default 105000]
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "textengine/zip/KOBZIPObjects.h"

namespace fs = std::filesystem;

namespace {

// `count` stored entries of a few bytes; the last one is "docProps/core.xml".
void WriteArchive(const std::string& path, int count) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  auto add = [&](const std::string& name, const std::string& data) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(z);
  };
  char name[64];
  for (int i = 0; i + 1 < count; ++i) {
    std::snprintf(name, sizeof name, "word/media/part%06d.xml", i);
    add(name, "<p/>");
  }
  add("docProps/core.xml", "<cp:coreProperties><dc:title>Bench</dc:title></cp:coreProperties>");
  zipClose(z, nullptr);
}

// Best of three lookups of the last entry.
double Lookup(const std::string& path, bool& ok) {
  double best = 1e9;
  ok = true;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = bench::Clock::now();
    TZipFileExtractor zip(path);
    const std::string text = zip.ExtractToString("docProps/core.xml");
    best = std::min(best, bench::Seconds(t0, bench::Clock::now()));
    ok = ok && text.find("Bench") != std::string::npos;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 105000;
  char tmpl[] = "/tmp/bench-zip-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  for (int count : {largest / 4, largest / 2, largest}) {
    const std::string path = dir + "/a" + std::to_string(count) + ".zip";
    WriteArchive(path, count);
    bool ok = false;
    const double s = Lookup(path, ok);
    std::printf("ours: %6d entries (%lld KiB): last entry %s in %.4f s, %.3f ms per 1,000 entries\n", count,
                static_cast<long long>(bench::FileSize(path) >> 10), ok ? "read" : "NOT READ", s,
                s * 1000 / (count / 1000.0));
    int code = 0;
    bench::Step best;
    best.seconds = 1e9;
    bool peerOk = true;
    for (int i = 0; i < 3 && peerOk; ++i) {
      const bench::Step p = bench::SpawnQuiet({"unzip", "-p", path, "docProps/core.xml"}, code);
      peerOk = p.ok && code == 0;
      if (peerOk && p.seconds < best.seconds) best = p;
    }
    if (peerOk)
      std::printf("      unzip -p: %.4f s; ratio unzip/ours %.1f\n", best.seconds, best.seconds / s);
    else
      std::printf("      unzip -p: failed on this archive (or not installed); no ratio\n");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
