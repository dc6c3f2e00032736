// Replace and split through the front functions on whole file contents, on
// the 8-bit engine (ASCII pattern) and on the UTF-16 engine (non-ASCII
// pattern or replacement).
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/regex/KOBRegExprFuncs.h"

namespace {

std::string MakeText(size_t bytes) {
  const std::string line = "Größe 12 Übung 345 naïve café, déjà vu 6789 the end\n";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

const std::string& Text() {
  static const std::string text = MakeText(16 << 20);
  return text;
}

void BM_ReplaceNarrowDigits(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RegExprReplace(Text(), "\\d+", "<$0>"));
  state.SetBytesProcessed(state.iterations() * Text().size());
}
BENCHMARK(BM_ReplaceNarrowDigits)->Unit(benchmark::kMillisecond);

void BM_ReplaceWideDigits(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RegExprReplace(Text(), "\\d+", "«$0»"));
  state.SetBytesProcessed(state.iterations() * Text().size());
}
BENCHMARK(BM_ReplaceWideDigits)->Unit(benchmark::kMillisecond);

void BM_ReplaceWideRareLiteral(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RegExprReplace(Text(), "ñ", "n"));
  state.SetBytesProcessed(state.iterations() * Text().size());
}
BENCHMARK(BM_ReplaceWideRareLiteral)->Unit(benchmark::kMillisecond);

void BM_SplitLinesNarrow(benchmark::State& state) {
  for (auto _ : state) {
    TStrArray parts;
    benchmark::DoNotOptimize(RegExprSplit(parts, "\\r?\\n", Text(), false, false));
  }
  state.SetBytesProcessed(state.iterations() * Text().size());
}
BENCHMARK(BM_SplitLinesNarrow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
