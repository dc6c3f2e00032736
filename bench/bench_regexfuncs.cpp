// Replace and split through the front functions on whole file contents, on
// the 8-bit engine (ASCII pattern) and on the UTF-16 engine (non-ASCII
// pattern or replacement).
#include <benchmark/benchmark.h>

#include <chrono>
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

// '[^a-z]' over 100 MB of mixed scripts against the same over 100 MB of
// ASCII text, in the same run: on the bytes, the class takes each non-ASCII
// character whole, and that must cost no more than twice the ASCII run.
std::string RepeatLine(const std::string& line, size_t bytes) {
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

void BM_ReplaceNonLettersMixedVsAscii(benchmark::State& state) {
  const size_t bytes = size_t(100) << 20;
  const std::string mixed =
      RepeatLine("The \xD0\xBC\xD0\xB8\xD1\x80 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82 "
                 "\xE4\xB8\x96\xE7\x95\x8C na\xC3\xAFve \xF0\x9F\x98\x80 stra\xC3\x9F" "e, end.\n",
                 bytes);
  const std::string ascii = RepeatLine("The quick Brown fox, JUMPS over 12 lazy dogs; end.\n", bytes);
  double mixedSeconds = 0, asciiSeconds = 0;
  const auto timed = [](const std::string& text, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RegExprReplace(text, "[^a-z]", "_"));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    timed(mixed, mixedSeconds);
    timed(ascii, asciiSeconds);
  }
  const double n = double(state.iterations());
  state.counters["mixed_ms"] = mixedSeconds / n * 1000;
  state.counters["ascii_ms"] = asciiSeconds / n * 1000;
  state.counters["mixed_per_ascii"] = mixedSeconds / asciiSeconds;
}
BENCHMARK(BM_ReplaceNonLettersMixedVsAscii)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
