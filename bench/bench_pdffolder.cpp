// Page count and title of every PDF in a folder: our reader against pdfinfo
// (one process per file, as a user would run it) in the same run. Prints how
// often the two agree on the files pdfinfo reads, each disagreement, and the
// time per file of both. pdfinfo shows the Info dictionary's title only; our
// reader fills an empty one from the XMP metadata. A title that pdfinfo
// shows empty and that the XMP stream holds (pdfinfo -meta, not timed) is
// counted apart, as "filled from XMP".
//
// Usage: bench_pdffolder FOLDER [most disagreements listed, default 40]
//
// The folder is gathered outside the repository, for instance:
//   apt-get install --no-install-recommends texlive-latex-base-doc texlive-latex-recommended-doc
//       texlive-fonts-recommended-doc r-doc-pdf gnuplot-doc asymptote-doc
//   every *.pdf and *.pdf.gz under /usr/share/doc and /usr/share/texlive (unpacked): about 500 files;
//   then files rewritten from the smallest of them: qpdf --object-streams=generate, qpdf --linearize,
//   qpdf --encrypt with an empty user password (RC4 40 and 128 bits, AES-128, AES-256) and with one,
//   an incremental update that removes the last page, pdftocairo -pdf, pdfseparate, pdfunite, and
//   pdftops followed by ps2pdf.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "fileinfo/document/KOBDocumentInfoPDF.h"

namespace fs = std::filesystem;

namespace {

struct PdfInfo {
  bool ok = false;
  long pages = 0;
  std::string title;
};

// The keys pdfinfo prints after Title; a title ends where one of them
// starts a line (a title may hold line breaks).
const char* const kKeys[] = {"Subject:", "Keywords:", "Author:", "Creator:", "Producer:", "CreationDate:",
                             "ModDate:", "Custom Metadata:", "Metadata Stream:", "Tagged:", "UserProperties:",
                             "Suspects:", "Form:", "JavaScript:", "Pages:", "Encrypted:", "Page size:"};

PdfInfo ParsePdfInfo(const std::string& out) {
  PdfInfo r;
  r.ok = true;
  const size_t pages = out.find("\nPages:");
  const size_t pagesAt = out.compare(0, 6, "Pages:") == 0 ? 0 : (pages == std::string::npos ? pages : pages + 1);
  if (pagesAt != std::string::npos) r.pages = std::strtol(out.c_str() + pagesAt + 6, nullptr, 10);
  if (out.compare(0, 6, "Title:") == 0) {
    // The key is padded to 16 columns and a blank; the value starts after that (a
    // blank there belongs to the title).
    const size_t v = std::min<size_t>(17, out.size());
    size_t end = std::string::npos;
    for (size_t nl = out.find('\n', v); nl != std::string::npos; nl = out.find('\n', nl + 1)) {
      bool key = false;
      for (const char* k : kKeys) key |= out.compare(nl + 1, std::strlen(k), k) == 0;
      if (key) {
        end = nl;
        break;
      }
    }
    r.title = out.substr(v, end == std::string::npos ? std::string::npos : end - v);
  }
  return r;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Our title as the XMP text may write it (the five XML escapes).
std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_pdffolder FOLDER [most listed]\n");
    return 2;
  }
  const size_t listed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 40;
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(argv[1]))
    if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  const std::string tmp = (fs::temp_directory_path() / ("bench_pdffolder." + std::to_string(getpid()))).string();
  const std::vector<std::string> env = bench::UTF8ToolEnv();
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  double oursSeconds = 0, peerSeconds = 0;
  size_t readable = 0, pagesAgree = 0, titleAgree = 0, bothAgree = 0, shown = 0, unreadable = 0, xmpFilled = 0;
  for (const std::string& f : files) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int code = 0;
    const bench::Step peer = bench::SpawnAndWait({"pdfinfo", "-enc", "UTF-8", f}, &fa, envp.data(), code);
    posix_spawn_file_actions_destroy(&fa);
    const auto t0 = bench::Clock::now();
    TDocumentInfoPDF ours(f, true);
    const double mine = bench::Seconds(t0, bench::Clock::now());
    if (!peer.ok || code != 0) {
      ++unreadable;
      continue;
    }
    peerSeconds += peer.seconds;
    oursSeconds += mine;
    ++readable;
    const PdfInfo info = ParsePdfInfo(ReadAll(tmp));
    const bool pagesSame = info.pages == ours.PageCount();
    const bool titleSame = TrimRight(info.title) == TrimRight(ours.MetaTitle());
    bool fromXmp = false;
    if (!titleSame && TrimRight(info.title).empty()) {
      posix_spawn_file_actions_t meta;
      posix_spawn_file_actions_init(&meta);
      posix_spawn_file_actions_addopen(&meta, 1, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_addopen(&meta, 2, "/dev/null", O_WRONLY, 0);
      int metaCode = 0;
      bench::SpawnAndWait({"pdfinfo", "-meta", f}, &meta, envp.data(), metaCode);
      posix_spawn_file_actions_destroy(&meta);
      const std::string xmp = ReadAll(tmp);
      fromXmp = xmp.find(ours.MetaTitle()) != std::string::npos ||
                xmp.find(XmlEscaped(ours.MetaTitle())) != std::string::npos;
      xmpFilled += fromXmp;
    }
    pagesAgree += pagesSame;
    titleAgree += titleSame;
    bothAgree += pagesSame && titleSame;
    if ((!pagesSame || !titleSame) && shown++ < listed)
      std::printf("differs: %s\n  pages %d (pdfinfo %ld)  title \"%s\" (pdfinfo \"%s\")%s\n", f.c_str(),
                  ours.PageCount(), info.pages, ours.MetaTitle().c_str(), info.title.c_str(),
                  fromXmp ? "  [filled from XMP]" : "");
  }
  fs::remove(tmp);
  if (readable == 0) {
    std::printf("no PDF that pdfinfo reads in %s\n", argv[1]);
    return 1;
  }
  const auto pct = [&](size_t n) { return 100.0 * static_cast<double>(n) / static_cast<double>(readable); };
  std::printf("files: %zu PDFs, %zu read by pdfinfo, %zu not (password or damage)\n", files.size(), readable, unreadable);
  std::printf("agreement with pdfinfo: pages %zu/%zu (%.2f%%), title %zu/%zu (%.2f%%), both %zu/%zu (%.2f%%)\n",
              pagesAgree, readable, pct(pagesAgree), titleAgree, readable, pct(titleAgree), bothAgree, readable,
              pct(bothAgree));
  std::printf("titles that pdfinfo shows empty, filled from the XMP metadata: %zu; title agreement counting "
              "them: %zu/%zu (%.2f%%)\n",
              xmpFilled, titleAgree + xmpFilled, readable, pct(titleAgree + xmpFilled));
  std::printf("time per file: ours %.3f ms, pdfinfo %.3f ms, ratio %.3fx\n", 1000 * oursSeconds / readable,
              1000 * peerSeconds / readable, oursSeconds / peerSeconds);
  return 0;
}
