// Splitting whole file contents into lines and parts, and hashing keys.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/basic/KOBBasic.h"
#include "foundation/containers/KOBHashTables.h"
#include "foundation/containers/KOBMurmurHash.h"

namespace {

// A text of about `bytes` bytes made of lines of 60 characters.
std::string MakeText(size_t bytes, const std::string& lineBreak) {
  std::string line(60, 'x');
  line[10] = ',';
  line[30] = ',';
  std::string text;
  // The loop stops at the first size of at least `bytes`, so the text overshoots by less than one
  // line, at most 62 bytes with a three-byte break; the 80 spare bytes cover that without a
  // reallocation.
  text.reserve(bytes + 80);
  while (text.size() < bytes) text += line + lineBreak;
  return text;
}

void BM_SplitLinesCRLF(benchmark::State& state) {
  const std::string text = MakeText(state.range(0), "\r\n");
  for (auto _ : state) {
    // A new array for each pass keeps parts of earlier passes out; building and freeing it is part
    // of the measured time.
    TStrArray lines;
    benchmark::DoNotOptimize(SplitLines(lines, text));
  }
  // Counts the real length, not the argument: 1 << 10 asks for 1024 bytes, but 17 lines of 62 make
  // 1054.
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SplitLinesCRLF)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_ExplodeLF(benchmark::State& state) {
  const std::string text = MakeText(state.range(0), "\n");
  for (auto _ : state) {
    TStrArray parts;
    benchmark::DoNotOptimize(Explode(parts, "\n", text));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ExplodeLF)->Arg(1 << 20);

// A three-byte delimiter on a long text: a single pass, not a repeated search.
void BM_ExplodeLineSeparator(benchmark::State& state) {
  const std::string text = MakeText(state.range(0), "\xE2\x80\xA8");
  for (auto _ : state) {
    TStrArray parts;
    benchmark::DoNotOptimize(Explode(parts, "\xE2\x80\xA8", text));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ExplodeLineSeparator)->Arg(19999)->Arg(1 << 20);

void BM_TextIsBinary(benchmark::State& state) {
  const std::string text = MakeText(state.range(0), "\r\n");
  for (auto _ : state) benchmark::DoNotOptimize(TextIsBinary(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_TextIsBinary)->Arg(1 << 20);

void BM_MurmurHash2(benchmark::State& state) {
  // Parentheses select the count-and-fill constructor, so the key has exactly the requested
  // length, without the overshoot of MakeText.
  const std::string text(state.range(0), 'p');
  for (auto _ : state) benchmark::DoNotOptimize(MurmurHash2(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_MurmurHash2)->Arg(8)->Arg(64)->Arg(1 << 16);

void BM_HashTableLookup(benchmark::State& state) {
  TStrIntHashTable table(263);
  for (int i = 0; i < 200; ++i) table.SetValue("ACTION_" + std::to_string(i), i);
  // One of the 200 keys stored above, so the lookup is for a key that was set; building it here
  // keeps that out of the timing.
  const std::string key = "ACTION_150";
  for (auto _ : state) benchmark::DoNotOptimize(table.GetValue(key, -1));
}
BENCHMARK(BM_HashTableLookup);

void BM_BloomFilterAddAndTest(benchmark::State& state) {
  TBloomFilter filter(4027);
  const std::string path = "/home/user/documents/some/folder/file-name.txt";
  for (auto _ : state) {
    // From the second pass on the path is already in the filter, so adding it again sets no new
    // bits; the time covers one add plus one test.
    filter.Add(path);
    benchmark::DoNotOptimize(filter.MayContain(path));
  }
}
BENCHMARK(BM_BloomFilterAddAndTest);

}  // namespace

BENCHMARK_MAIN();
