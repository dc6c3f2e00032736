// Document values of many PDF and office files: our reader against pdfinfo
// (one process per PDF) and against "unzip -p" of the metadata entry (one
// process per office file) over the same files in the same run; and the
// peak memory before and after a large PDF.
//
// Usage: bench_docinfo [files per kind, default 500]
#include <fcntl.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "fileinfo/document/KOBDocumentInfo.h"

namespace fs = std::filesystem;

namespace {

// A PDF whose objects follow `base` bytes of header and padding written
// before them (0: the header is part of the result).
std::string MakePdf(int pages, size_t filler, int64_t base = 0) {
  std::string out = base == 0 ? "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n" : "";
  std::vector<int64_t> offsets;
  auto obj = [&](const std::string& body) {
    offsets.push_back(base + static_cast<int64_t>(out.size()));
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(5 + 2 * p) + " 0 R ";
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  obj("<< /Title (Benchmark document) /Author (Bench Writer) /Producer (bench) /CreationDate (D:20240101120000Z) >>");
  obj("<< /Font << >> >>");
  const std::string content(filler / static_cast<size_t>(pages), '%');
  for (int p = 0; p < pages; ++p) {
    obj("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + 2 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const int64_t xref = base + static_cast<int64_t>(out.size());
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
  char line[24];
  for (int64_t o : offsets) {
    std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(o));
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void WriteDocx(const std::string& path, size_t filler) {
  zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  auto add = [&](const char* name, const std::string& data) {
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(z);
  };
  add("[Content_Types].xml", "<Types/>");
  add("word/document.xml", "<w:document><w:body>" + std::string(filler, 'w') + "</w:body></w:document>");
  add("docProps/core.xml",
      "<cp:coreProperties><dc:title>Office bench</dc:title><dc:creator>Bench Writer</dc:creator>"
      "<dcterms:created>2024-01-01T12:00:00Z</dcterms:created></cp:coreProperties>");
  add("docProps/app.xml", "<Properties><Pages>4</Pages><Words>1000</Words><Application>bench</Application></Properties>");
  zipClose(z, nullptr);
}

// Office files whose core.xml is elements nested inside one another, left
// open (the densest mark-up: one element per three bytes), then the title
// and author. Document information should grow linearly with the entry's
// size below the metadata cap (goal below 0.3 s per MiB), and an entry
// above the cap costs nothing.
void LargeOfficeFiles(const std::string& dir) {
  for (size_t kib : {256, 512, 1024, 2000, 10240}) {
    const std::string path = dir + "/nested" + std::to_string(kib) + ".docx";
    std::string core = "<cp:coreProperties>";
    core.reserve(kib * 1024 + 100);
    while (core.size() + 3 < kib * 1024 - 80) core += "<a>";
    core += "<dc:title>Nested</dc:title><dc:creator>Bench Writer</dc:creator>";
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, "docProps/core.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(z, core.data(), static_cast<unsigned>(core.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
    const auto t0 = bench::Clock::now();
    TDocumentInfo d(path);
    const double s = bench::Seconds(t0, bench::Clock::now());
    const double mib = static_cast<double>(core.size()) / 1048576.0;
    std::printf("office file, core.xml of %.2f MiB nested elements: %.3f s (%.3f s per MiB, goal < 0.3), %s\n", mib, s,
                s / mib,
                d.MetaAuthor() == "Bench Writer"          ? "values read"
                : core.size() > kDocumentMetaEntryCap ? "not read (above the metadata cap)"
                                                          : "NO VALUES");
  }
}

// A run with its output thrown away; ok only when it exits with status 0.
bench::Step SpawnQuiet(const std::vector<std::string>& args) {
  int code = 0;
  bench::Step s = bench::SpawnQuiet(args, code);
  s.ok = s.ok && code == 0;
  return s;
}

double ReadAll(const std::vector<std::string>& files, int& read) {
  read = 0;
  const auto t0 = bench::Clock::now();
  for (const auto& f : files) {
    TDocumentInfo d(f);
    read += !d.MetaAuthor().empty() ? 1 : 0;
  }
  return bench::Seconds(t0, bench::Clock::now());
}

double Best(const std::vector<std::string>& files, int& read) {
  double best = ReadAll(files, read);
  for (int i = 0; i < 2; ++i) best = std::min(best, ReadAll(files, read));
  return best;
}

bench::Step Peer(const std::vector<std::string>& files, const std::vector<std::string>& before,
                 const std::vector<std::string>& after, bool& ok) {
  bench::Step total;
  ok = true;
  for (const auto& f : files) {
    std::vector<std::string> args = before;
    args.push_back(f);
    args.insert(args.end(), after.begin(), after.end());
    const bench::Step s = SpawnQuiet(args);
    if (!s.ok) {
      ok = false;
      break;
    }
    bench::Then(total, s);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
  char tmpl[] = "/tmp/bench-docinfo-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  std::vector<std::string> pdfs, docs;
  for (int i = 0; i < count; ++i) {
    // Sizes from a few kilobytes to about half a megabyte, 1 to 40 pages.
    const size_t filler = size_t(2048) << (i % 8);
    const std::string pdf = dir + "/doc" + std::to_string(i) + ".pdf";
    const std::string bytes = MakePdf(1 + i % 40, filler);
    std::ofstream(pdf, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    pdfs.push_back(pdf);
    const std::string docx = dir + "/doc" + std::to_string(i) + ".docx";
    WriteDocx(docx, filler);
    docs.push_back(docx);
  }

  int readPdf = 0, readDocs = 0;
  const double oursPdf = Best(pdfs, readPdf);
  const double oursDocs = Best(docs, readDocs);
  // A large PDF: the page count scans it in bounded chunks.
  const std::string large = dir + "/large.pdf";
  int64_t bigSize = 0;
  {
    std::ofstream out(large, std::ios::binary);
    const std::string head = "%PDF-1.5\n";
    out << head;
    const std::string pad = "%" + std::string((1 << 20) - 2, 'x') + "\n";
    for (int i = 0; i < 256; ++i) out << pad;
    const std::string body = MakePdf(2000, size_t(4) << 20, static_cast<int64_t>(head.size() + 256 * pad.size()));
    out << body;
    bigSize = static_cast<int64_t>(head.size() + 256 * pad.size() + body.size());
  }
  // Measured after the bench wrote the file, so that only reading counts.
  const int64_t peakSmall = bench::PeakBytesSelf();
  int readLarge = 0;
  const double oursLarge = ReadAll({large}, readLarge);
  const int64_t peakAfter = bench::PeakBytesSelf();

  std::printf("ours: %d PDFs %.3f s (%d with values), %d office files %.3f s (%d with values)\n", count, oursPdf,
              readPdf, count, oursDocs, readDocs);
  std::printf("large PDF (%lld MiB, 2000 pages, %s): %.3f s; peak memory %.1f MiB before it, %.1f MiB after\n",
              static_cast<long long>(bigSize >> 20), readLarge ? "values read" : "NO VALUES", oursLarge,
              peakSmall / 1048576.0, peakAfter / 1048576.0);

  bool ok = false;
  const bench::Step pdfinfo = Peer(pdfs, {"pdfinfo"}, {}, ok);
  if (ok)
    std::printf("pdfinfo: %.3f s; ratio pdfinfo/ours %.1f (goal >= 3)\n", pdfinfo.seconds, pdfinfo.seconds / oursPdf);
  else
    std::printf("pdfinfo: not available (install poppler-utils); no ratio\n");
  const bench::Step unzip = Peer(docs, {"unzip", "-p"}, {"docProps/core.xml"}, ok);
  if (ok)
    std::printf("unzip -p: %.3f s; ratio unzip/ours %.1f (goal >= 3)\n", unzip.seconds, unzip.seconds / oursDocs);
  else
    std::printf("unzip: not available; no ratio\n");
  LargeOfficeFiles(dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
