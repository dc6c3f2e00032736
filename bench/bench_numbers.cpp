// Conversion of digests between number bases.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "foundation/numbers/KOBNumbers.h"

namespace {

// The fixed seed gives the same digits on every run, so timings stay comparable; the 32-digit
// digest is also the start of the 64-digit one.
std::string Digest(size_t n) {
  std::mt19937 rng(5);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "0123456789abcdef"[rng() % 16];
  return s;
}

void BM_HexDigestToBase(benchmark::State& state) {
  const std::string digest = Digest(static_cast<size_t>(state.range(0)));
  const uint8_t base = static_cast<uint8_t>(state.range(1));
  // Only the conversion is timed, since the digest is built before the loop; DoNotOptimize keeps
  // the unused result from being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(ConvertNumberBase(digest, 16, base));
}

}  // namespace

// args: hex digits, target base
BENCHMARK(BM_HexDigestToBase)->Args({32, 10})->Args({64, 10})->Args({128, 10})->Args({128, 62})->Args({128, 2});
BENCHMARK_MAIN();
