// How detection reads mark-less UTF-16 whose zero bytes look like UTF-32:
// the texts that reach the byte-order retry, and what it costs.
//
//   bench_utf16order corpus UNITS [folder, default /tmp]
//     UNITS holds NUL-separated records "<source>\t<UTF-8 text>" (made by
//     bench/utf16order_units.py from the man pages, gettext catalogues and
//     Qt translations installed). Each text is written as UTF-16LE and
//     UTF-16BE without a mark; for those whose content scan guesses a lossy
//     UTF-32, prints per source how many the detector reads right, refuses
//     as binary, or reads wrong, beside simple models of other rules, and
//     the texts on which the detector and a model disagree. A generator of
//     hostile short texts (byte-swapped ASCII among CJK) is measured too.
//
//   bench_utf16order speed [size in MB, default 100] [folder, default /tmp] [prose|whole]
//     Detection time of files of mark-less UTF-16LE that reach the retry
//     (Japanese prose; Chinese lines whose other byte order stays text to
//     the end), beside iconv decoding the same file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchUtils.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/textfiles/KOBTextFilesInternal.h"

namespace {

using namespace textfiles_detail;
using bench::Clock;
using bench::Seconds;

std::string UTF16Bytes(const std::u16string& text, bool be) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += be ? hi : lo;
    out += be ? lo : hi;
  }
  return out;
}

// Whether the content scan guesses UTF-32 and that reading loses a unit:
// the texts the retry decides.
bool ReachesRetry(const std::string& bytes) {
  ContentScan scan;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  scan.Feed(p, bytes.size());
  const TCodePageID guess = scan.Result();
  if (guess != cpUTF32LE && guess != cpUTF32BE) return false;
  const bool be = guess == cpUTF32BE;
  if (bytes.size() % 4 != 0) return true;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t u = GetUnit<4>(p + i, be);
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return true;
  }
  return false;
}

// What one byte order's units hold, for the models.
struct OrderFacts {
  bool Lost = false, Control = false, C1OrDel = false, NonChar = false;
  bool Break = false, Space = false;
};

OrderFacts FactsOf(const std::string& bytes, bool be) {
  OrderFacts f;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  bool high = false;
  for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    const uint32_t u = GetUnit<2>(p + i, be);
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF, low = u >= 0xDC00 && u <= 0xDFFF;
    if (high != low) f.Lost = true;
    high = surrogate && !low;
    f.Control = f.Control || IsBinaryControl(u);
    f.C1OrDel = f.C1OrDel || u == 0x7F || (u >= 0x80 && u < 0xA0 && u != 0x85);
    f.NonChar = f.NonChar || (u >= 0xFDD0 && u <= 0xFDEF) || u >= 0xFFFE;
    f.Break = f.Break || u == 0x0A || u == 0x0D;
    f.Space = f.Space || u == 0x20;
  }
  f.Lost = f.Lost || high || bytes.size() % 2 != 0;
  return f;
}

enum Outcome { kRight, kRefused, kWrong };
const char* const kOutcomeNames[] = {"right", "refused", "wrong"};

// The outcome of reading the text in byte order `order` (-1: refused), where
// `truth` is the order it was written in: the binary test refuses a reading
// that loses a unit or holds a control character.
Outcome OutcomeOf(int order, int truth, const OrderFacts (&f)[2]) {
  if (order < 0 || f[order].Lost || f[order].Control) return kRefused;
  return order == truth ? kRight : kWrong;
}

// The models. 0: little-endian, 1: big-endian, -1: refused.
int BreaksOrSpaces(const OrderFacts (&f)[2]) {
  for (int o = 0; o < 2; ++o) {
    const bool shows = f[o].Break || f[o].Space, otherShows = f[1 - o].Break || f[1 - o].Space;
    if (shows && !f[o].Lost && !otherShows) return o;
  }
  return -1;
}

// Line breaks decide; with SpaceWhereOtherOut, a space also decides where
// the other order is out (no reading of it is text).
template <bool WithC1, bool SpaceWhereOtherOut>
int BreaksDecide(const OrderFacts (&f)[2]) {
  const auto out = [&](int o) {
    return f[o].Lost || f[o].Control || f[o].NonChar || (WithC1 && f[o].C1OrDel);
  };
  for (int o = 0; o < 2; ++o) {
    if (out(o)) continue;
    if (f[o].Break && (!f[1 - o].Break || out(1 - o))) return o;
    if (SpaceWhereOtherOut && f[o].Space && out(1 - o)) return o;
  }
  return -1;
}

constexpr int kModels = 5;
const char* const kModelNames[kModels] = {"breaks or spaces", "breaks decide", "breaks, C1 out",
                                          "+ space, other out", "+ space, C1 out"};
int ModelOrder(int m, const OrderFacts (&f)[2]) {
  switch (m) {
    case 0: return BreaksOrSpaces(f);
    case 1: return BreaksDecide<false, false>(f);
    case 2: return BreaksDecide<true, false>(f);
    case 3: return BreaksDecide<false, true>(f);
    default: return BreaksDecide<true, true>(f);
  }
}

// The detector's own outcome, through a file, as a conversion sees it.
Outcome DetectorOutcome(const std::string& bytes, int truth, const std::string& path) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const TCodePageID enc = DetectEncoding(path, false);
  if (FileIsBinary(path)) return kRefused;
  const TCodePageID right = truth == 1 ? cpUTF16BE : cpUTF16LE;
  return enc == right ? kRight : kWrong;
}

struct Tally {
  uint64_t Units = 0, Reached = 0;
  uint64_t Detector[3] = {}, Models[kModels][3] = {};
  // Against the rule of breaks or spaces: texts it read right and the
  // detector does not, with and without a line break, and the reverse.
  uint64_t LostWithBreak = 0, LostWithoutBreak = 0, Gained = 0;
};

std::string Hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < bytes.size() && i < 48; ++i) {
    std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(bytes[i]));
    s += b;
  }
  if (bytes.size() > 48) s += "...";
  return s;
}

void Measure(const std::string& source, const std::u16string& text, Tally& t, Tally& all, const std::string& path,
             int& shown) {
  for (int truth = 0; truth < 2; ++truth) {
    const std::string bytes = UTF16Bytes(text, truth == 1);
    ++t.Units;
    ++all.Units;
    if (!ReachesRetry(bytes)) continue;
    ++t.Reached;
    ++all.Reached;
    const OrderFacts f[2] = {FactsOf(bytes, false), FactsOf(bytes, true)};
    const Outcome d = DetectorOutcome(bytes, truth, path);
    ++t.Detector[d];
    ++all.Detector[d];
    const bool before = OutcomeOf(ModelOrder(0, f), truth, f) == kRight;
    for (Tally* x : {&t, &all}) {
      if (before && d != kRight) ++(f[truth].Break ? x->LostWithBreak : x->LostWithoutBreak);
      if (!before && d == kRight) ++x->Gained;
    }
    for (int m = 0; m < kModels; ++m) {
      const Outcome o = OutcomeOf(ModelOrder(m, f), truth, f);
      ++t.Models[m][o];
      ++all.Models[m][o];
      // A misread hostile text whose own characters hold no swapped line
      // break (U+0A00, U+0D00) is shown: the others are not text.
      if (o == kWrong && source == "hostile" && m >= 2 && text.find(u'\u0A00') == std::u16string::npos &&
          text.find(u'\u0D00') == std::u16string::npos)
        std::printf("  hostile %s: model %d misreads a text without U+0A00/U+0D00: %s\n", truth ? "BE" : "LE", m,
                    Hex(bytes).c_str());
      // Where the detector and the line-break model part, or a model misreads
      // a real text, show the text.
      if (((m == 1 && o != d) || (o == kWrong && source != "hostile")) && shown < 60) {
        ++shown;
        std::printf("  %s %s: detector %s, model %d %s: %s\n", source.c_str(), truth ? "BE" : "LE", kOutcomeNames[d],
                    m, kOutcomeNames[o], Hex(bytes).c_str());
      }
    }
  }
}

void PrintTable(const std::map<std::string, Tally>& bySource, const Tally& all) {
  std::printf("\n%-12s %9s %8s | %-24s", "source", "units", "reached", "detector r/ref/wrong");
  for (int m = 0; m < kModels; ++m) std::printf(" | %-24s", kModelNames[m]);
  std::printf("\n");
  const auto row = [](const std::string& name, const Tally& t) {
    std::printf("%-12s %9llu %8llu | %7llu %7llu %7llu ", name.c_str(), (unsigned long long)t.Units,
                (unsigned long long)t.Reached, (unsigned long long)t.Detector[0], (unsigned long long)t.Detector[1],
                (unsigned long long)t.Detector[2]);
    for (int m = 0; m < kModels; ++m)
      std::printf(" | %7llu %7llu %7llu ", (unsigned long long)t.Models[m][0], (unsigned long long)t.Models[m][1],
                  (unsigned long long)t.Models[m][2]);
    std::printf("\n");
  };
  for (const auto& [name, t] : bySource) row(name, t);
  row("all", all);
  std::printf("against breaks or spaces: %llu read right there are not with a break, %llu without; %llu more right\n",
              (unsigned long long)all.LostWithBreak, (unsigned long long)all.LostWithoutBreak,
              (unsigned long long)all.Gained);
}

// Short texts of a few characters where about one in eleven is byte-swapped
// ASCII (U+2000, U+0A00, U+0D00, U+4100 …), beside the characters CJK text
// shares with its swaps (U+4E00, U+3000, U+AC00), ASCII and emoji: texts
// whose two readings are both made of characters.
std::u16string HostileText(std::mt19937& rng) {
  static const std::u16string kSwappedASCII = u"\u2000\u0A00\u0D00\u4100\u4200\u5000\u6100\u6200\u7A00\u2E00";
  static const std::u16string kCJK = u"\u4E00\u3000\uAC00\u5F00\u6700\u8A00\u9000\u4E86\u662F\u5728\u3002\u3001";
  static const std::u16string kASCII = u"aAbz0 .\n\r";
  std::uniform_int_distribution<int> len(1, 10), kind(0, 43), pick(0, 1000);
  std::u16string s;
  const int n = len(rng);
  for (int i = 0; i < n; ++i) {
    const int k = kind(rng);
    if (k < 4) s += kSwappedASCII[pick(rng) % kSwappedASCII.size()];
    else if (k < 24) s += kCJK[pick(rng) % kCJK.size()];
    else if (k < 40) s += kASCII[pick(rng) % kASCII.size()];
    else s += u"\U0001F600";
  }
  return s;
}

int Corpus(const std::string& units, const std::string& folder) {
  std::ifstream in(units, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", units.c_str());
    return 2;
  }
  const std::string path = folder + "/utf16order-" + std::to_string(::getpid()) + ".txt";
  std::map<std::string, Tally> bySource;
  Tally all;
  int shown = 0;
  std::string record;
  std::printf("Texts where the detector and the line-break model part:\n");
  while (std::getline(in, record, '\0')) {
    const size_t tab = record.find('\t');
    if (tab == std::string::npos) continue;
    std::string source = record.substr(0, tab);
    source = source.substr(0, source.find('-'));
    const std::u16string text = UTF8ToUTF16(std::string_view(record).substr(tab + 1));
    if (text.empty() || text[0] == 0xFEFF || text[0] == 0xFFFE) continue;
    Measure(source, text, bySource[source], all, path, shown);
  }
  std::mt19937 rng(20261214);
  Tally hostile, space, none;
  for (int i = 0; i < 100000; ++i) Measure("hostile", HostileText(rng), hostile, none, path, shown);
  // A character and swapped spaces (U+2000) or spaces alone: no line break.
  static const std::u16string kSpaceOnly[] = {u"a\u2000\u2000\u2000", u"\u4E00 \u6837", u"\U0001F600 a",
                                              u"\u2000\u2000", u"a \u4E00 b"};
  for (const auto& s : kSpaceOnly) Measure("spaces", s, space, none, path, shown);
  ::unlink(path.c_str());
  PrintTable(bySource, all);
  PrintTable({{"hostile", hostile}, {"spaces", space}}, none);
  return 0;
}

// Writes `mb` MB of mark-less UTF-16LE: `head` once, then `line` repeated.
void WriteRepeated(const std::string& path, int64_t mb, const std::u16string& head, const std::u16string& line) {
  std::string block;
  while (block.size() < (size_t{512} << 10)) block += UTF16Bytes(line, false);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string first = UTF16Bytes(head, false);
  out.write(first.data(), static_cast<std::streamsize>(first.size()));
  for (int64_t written = 0; written < mb << 20; written += static_cast<int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Times detection of the file, beside iconv decoding it.
void TimeDetection(const std::string& what, const std::string& path, int64_t mb) {
  {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (!ReachesRetry(head)) std::printf("note: the file's head does not reach the retry\n");
  }
  double best = 1e9;
  TCodePageID enc = 0;
  for (int i = 0; i < 3; ++i) {
    const auto a = Clock::now();
    enc = DetectEncoding(path, false);
    best = std::min(best, Seconds(a, Clock::now()));
  }
  double peer = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto r = bench::Spawn({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", path, "-o", "/dev/null"});
    peer = std::min(peer, r.seconds);
  }
  std::printf("%lld MB mark-less UTF-16LE, %s: detected %s in %.3f s; iconv decodes it in %.3f s; ratio %.2f\n",
              static_cast<long long>(mb), what.c_str(), enc == cpUTF16LE ? "UTF-16LE" : std::to_string(enc).c_str(),
              best, peer, best / peer);
}

int Speed(int64_t mb, const std::string& folder, const std::string& only) {
  const std::string path = folder + "/utf16order-speed-" + std::to_string(::getpid()) + ".txt";
  if (only.empty() || only == "prose") {
    // The zero bytes of the first line (ASCII, U+4E00 at odd units, the
    // break) fall at every position but the first of four: a lossy UTF-32
    // guess. Japanese prose follows, in whose other byte order a surrogate
    // soon goes unpaired: only the text's own order is read to the end.
    WriteRepeated(path, mb, u"\u7B2C\u4E00\u7AE0 Chapter 1\n",
                  u"\u543E\u8F29\u306F\u732B\u3067\u3042\u308B\u3002\u540D\u524D\u306F\u307E\u3060"
                  u"\u7121\u3044\u3002\u3069\u3053\u3067\u751F\u308C\u305F\u304B\u3068\u3093\u3068"
                  u"\u898B\u5F53\u304C\u3064\u304B\u306C\u3002\uFF08\u30C6\u30B9\u30C8\uFF09\n");
    TimeDetection("Japanese prose", path, mb);
  }
  if (only.empty() || only == "whole") {
    // Chinese lines with spaces and an emoji whose other byte order stays
    // text to the end: both orders are read whole.
    WriteRepeated(path, mb, u"", u"\u65E5\u4E00\u672C \U0001F600 \u4E00\u6837\u3002\u3001\n");
    TimeDetection("both orders read whole", path, mb);
  }
  ::unlink(path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "speed";
  if (mode == "corpus" && argc > 2) return Corpus(argv[2], argc > 3 ? argv[3] : "/tmp");
  if (mode == "speed")
    return Speed(argc > 2 ? std::atoll(argv[2]) : 100, argc > 3 ? argv[3] : "/tmp", argc > 4 ? argv[4] : "");
  std::fprintf(stderr, "usage: bench_utf16order corpus UNITS [folder] | speed [MB] [folder]\n");
  return 2;
}
