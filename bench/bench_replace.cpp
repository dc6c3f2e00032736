// Speed of the replace operations and of case mapping on 1 MB texts.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/CaseMapping.h"

namespace {

// Appends whole chunks only, so the text may run past the asked size but no UTF-8 sequence is cut
// at its end. The chunk must not be empty, or the loop would not end.
std::string Repeat(const std::string& chunk, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += chunk;
  return s;
}

const std::string& AsciiText() {
  // Built at the first call and then shared. The line has 63 bytes, so 16,645 copies give
  // 1,048,635 bytes.
  static const std::string s = Repeat("The quick brown fox jumps over the lazy dog. {name} and {name}\n", 1 << 20);
  return s;
}

const std::string& MixedText() {
  // Holds letters whose full Unicode case mappings change length: ß becomes SS, and ΐ becomes
  // three code points.
  static const std::string s = Repeat("Größe Straße Привет мир ıi ΐ The quick brown fox. ", 1 << 20);
  return s;
}

void BM_ReplaceAllSameLengthOneByte(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ReplaceAll(AsciiText(), "\n", "\r"));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * AsciiText().size()));
}
BENCHMARK(BM_ReplaceAllSameLengthOneByte);

void BM_ReplaceAllSameLength(benchmark::State& st) {
  // Both strings have 6 bytes, so the result is as long as the text.
  for (auto _ : st) benchmark::DoNotOptimize(ReplaceAll(AsciiText(), "{name}", "Walter"));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * AsciiText().size()));
}
BENCHMARK(BM_ReplaceAllSameLength);

void BM_ReplaceAllOneByteToTwo(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ReplaceAll(AsciiText(), "\n", "\r\n"));
  // The rate counts input bytes, although each 63-byte line grows to 64.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * AsciiText().size()));
}
BENCHMARK(BM_ReplaceAllOneByteToTwo);

void BM_ReplaceAllGeneral(benchmark::State& st) {
  // Two matches per line, each 4 bytes shorter, take a line from 63 to 55 bytes.
  for (auto _ : st) benchmark::DoNotOptimize(ReplaceAll(AsciiText(), "{name}", "Bo"));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * AsciiText().size()));
}
BENCHMARK(BM_ReplaceAllGeneral);

void BM_IgnoreCaseReplaceAscii(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(UTF8StringReplace(AsciiText(), "FOX", "cat", 3));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * AsciiText().size()));
}
BENCHMARK(BM_IgnoreCaseReplaceAscii);

void BM_IgnoreCaseReplaceMixed(benchmark::State& st) {
  // "Straße" can match here only if ß is folded to "ss".
  for (auto _ : st) benchmark::DoNotOptimize(UTF8StringReplace(MixedText(), "strasse", "Weg", 3));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * MixedText().size()));
}
BENCHMARK(BM_IgnoreCaseReplaceMixed);

void BM_UpperCaseMixed(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(UTF8UpperCase(MixedText()));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * MixedText().size()));
}
BENCHMARK(BM_UpperCaseMixed);

}  // namespace

BENCHMARK_MAIN();
