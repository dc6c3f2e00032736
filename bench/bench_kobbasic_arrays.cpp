// Timing of the array sorts, the wildcard test, number lists and wrapping.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "foundation/basic/KOBBasic.h"

namespace {

// The fixed seed gives the same words on every run, and a shorter list is the beginning of a
// longer one, so the sizes stay comparable. Words have 1 to 12 letters; as there are only 52
// one-letter words, a list of 10,000 holds many duplicates.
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
    // SortStrArray sorts in place, so each round needs a fresh copy, or later rounds would sort
    // ordered words. The time of the copy is part of the figure.
    TStrArray a = words;
    SortStrArray(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortStrArray)->Arg(10000)->Arg(100000);

void BM_SortStrArraySorted(benchmark::State& state) {
  TStrArray words = RandomWords(static_cast<size_t>(state.range(0)));
  // Sorted once outside the timed loop, so that each round measures input already in order.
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
  // The text has no "b", so the match must fail, and a matcher that retried every placement of the
  // stars would take very long.
  for (auto _ : state) benchmark::DoNotOptimize(MatchesWildcard(text, "*a*a*a*a*a*a*a*a*b"));
}
BENCHMARK(BM_MatchesWildcardWorstCase)->Arg(1000)->Arg(100000);

void BM_ParseNumberListHugeRange(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseNumberList("1-2000000000", true, true, -1).size());
}
BENCHMARK(BM_ParseNumberListHugeRange)->Unit(benchmark::kMillisecond);

// Overlapping ranges "1-1001,2-1002,..." as an action line's scope list; the
// time must grow with the number of ranges, not with its square.
std::string OverlappingRanges(size_t count) {
  // A count of 3 gives "1-1001,2-1002,3-1003": each range shares 1,000 values with the next, so
  // count ranges hold only count + 1000 different values.
  std::string text;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) text += ',';
    text += std::to_string(i) + '-' + std::to_string(i + 1000);
  }
  return text;
}

void BM_ParseNumberListOverlappingRanges(benchmark::State& state) {
  const std::string text = OverlappingRanges(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ParseNumberList(text, true, true, -1).size());
  // The fit asked for by Complexity needs this count of ranges as its n.
  state.SetComplexityN(state.range(0));
}
// Each size is four times the one before: linear time grows about fourfold per step, quadratic
// time sixteenfold.
BENCHMARK(BM_ParseNumberListOverlappingRanges)
    ->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A 1 MB list of ranges: short ranges (every value kept) and the overlapping
// ranges above (the value cap reached), sorted and unique as the engine's
// lists are, and unsorted.
std::string ShortRanges(size_t bytes) {
  std::string text;
  // Gives "1-8,11-18,...": eight values each and a gap of two, so no ranges touch or merge. The
  // text ends with a comma and may pass the size by part of a range.
  for (size_t i = 1; text.size() < bytes; i += 10) text += std::to_string(i) + '-' + std::to_string(i + 7) + ',';
  return text;
}

void BM_ParseNumberList1MB(benchmark::State& state) {
  const bool overlapping = state.range(0) != 0;
  const bool sorted = state.range(1) != 0;
  std::string text = overlapping ? OverlappingRanges(1) : ShortRanges(size_t(1) << 20);
  // Does nothing for short ranges, whose text is already full size.
  for (size_t i = 2; overlapping && text.size() < (size_t(1) << 20); ++i)
    text += ',' + std::to_string(i) + '-' + std::to_string(i + 1000);
  size_t values = 0;
  for (auto _ : state) {
    values = ParseNumberList(text, sorted, sorted, -1).size();
    benchmark::DoNotOptimize(values);
  }
  state.counters["values"] = static_cast<double>(values);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseNumberList1MB)
    ->ArgNames({"overlapping", "sorted"})
    ->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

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
