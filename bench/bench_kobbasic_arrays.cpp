// Timing of the array sorts, the wildcard test, number lists and wrapping.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "foundation/basic/KOBBasic.h"

namespace {

TStrArray RandomWords(size_t n) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> len(1, 12), ch(0, 51);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  TStrArray words;
  for (size_t i = 0; i < n; ++i) {
    std::string w;
    for (int k = len(rng); k > 0; --k) w += letters[static_cast<size_t>(ch(rng))];
    words.push_back(w);
  }
  return words;
}

void BM_SortStrArray(benchmark::State& state) {
  const TStrArray words = RandomWords(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TStrArray a = words;
    SortStrArray(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortStrArray)->Arg(10000)->Arg(100000);

void BM_SortStrArraySorted(benchmark::State& state) {
  TStrArray words = RandomWords(static_cast<size_t>(state.range(0)));
  SortStrArray(words);
  for (auto _ : state) {
    TStrArray a = words;
    SortStrArray(a);
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_SortStrArraySorted)->Arg(100000);

void BM_MatchesWildcardWorstCase(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(MatchesWildcard(text, "*a*a*a*a*a*a*a*a*b"));
}
BENCHMARK(BM_MatchesWildcardWorstCase)->Arg(1000)->Arg(100000);

void BM_ParseNumberListHugeRange(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseNumberList("1-2000000000", true, true, -1).size());
}
BENCHMARK(BM_ParseNumberListHugeRange)->Unit(benchmark::kMillisecond);

void BM_WrapTextAtChars(benchmark::State& state) {
  std::string text;
  while (text.size() < 1000000) text += "Lorem ipsum dolor sit amet, \xC3\xA9t\xC3\xA9 consectetur. ";
  const TByteSet breaks = ByteSetOf(" -");
  for (auto _ : state) benchmark::DoNotOptimize(WrapTextAtChars(text, 80, breaks, "\r\n").size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WrapTextAtChars);

}  // namespace

BENCHMARK_MAIN();
