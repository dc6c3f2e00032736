// Throughput of the single-byte tables and the UTF-7 codec on 1 MB texts.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "foundation/platform/CodePages.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/textfiles/KOBUTF7.h"

namespace {

// Length of the generated text before any conversion, 1,048,576 bytes; converted forms differ in
// size, so each benchmark counts its own input.
constexpr size_t kSize = 1 << 20;

// Single-byte text in which about one byte in `nonAsciiEvery` is >= 0x80.
std::string SingleByteText(unsigned nonAsciiEvery) {
  // The fixed seed gives the same text in every run, so timings stay comparable.
  std::mt19937 rng(7);
  std::string s(kSize, ' ');
  for (auto& c : s)
    c = static_cast<char>(rng() % nonAsciiEvery == 0 ? 0x80 + rng() % 128 : 'a' + rng() % 26);
  return s;
}

void BM_SingleByteToUTF8(benchmark::State& state) {
  const int32_t cp = static_cast<int32_t>(state.range(0));
  const std::string text = SingleByteText(static_cast<unsigned>(state.range(1)));
  // Without DoNotOptimize the compiler could drop a conversion whose result is unused.
  for (auto _ : state) benchmark::DoNotOptimize(SingleByteToUTF8(text, cp));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_UTF8ToSingleByte(benchmark::State& state) {
  const int32_t cp = static_cast<int32_t>(state.range(0));
  // Built before the timed loop, so only the way back to single bytes is measured.
  const std::string utf8 = SingleByteToUTF8(SingleByteText(static_cast<unsigned>(state.range(1))), cp);
  for (auto _ : state) benchmark::DoNotOptimize(UTF8ToSingleByte(utf8, cp));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

// About one character in four is non-ASCII, so the UTF-7 codec has to switch in and out of base64
// often.
std::u16string MixedUTF16() {
  return UTF8ToUTF16(SingleByteToUTF8(SingleByteText(4), 1251));
}

void BM_UTF16ToUTF7(benchmark::State& state) {
  const std::u16string text = MixedUTF16();
  for (auto _ : state) benchmark::DoNotOptimize(UTF16ToUTF7(text));
  // size() counts 16-bit units, hence the 2: 1000 units are 2000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void BM_UTF7ToUTF16(benchmark::State& state) {
  const std::string data = UTF16ToUTF7(MixedUTF16());
  for (auto _ : state) benchmark::DoNotOptimize(UTF7ToUTF16(data));
  // Counts UTF-7 bytes, not UTF-16 bytes as the encoder's benchmark does, so the two rates are not
  // directly comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

}  // namespace

// args: code page, one non-ASCII byte in N
BENCHMARK(BM_SingleByteToUTF8)->Args({1252, 50})->Args({1251, 2});
// Same pairs as the other direction: 50 makes about 2% of the bytes non-ASCII, 2 about half.
BENCHMARK(BM_UTF8ToSingleByte)->Args({1252, 50})->Args({1251, 2});
BENCHMARK(BM_UTF16ToUTF7);
BENCHMARK(BM_UTF7ToUTF16);

BENCHMARK_MAIN();
