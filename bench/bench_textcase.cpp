// Writing modes and accent folding on whole file contents.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/textcase/KOBTextCaseFuncs.h"

namespace {

// About `bytes` bytes of mixed Latin text with accents and umlauts.
std::string MakeText(size_t bytes, bool ascii) {
  const std::string line = ascii ? "The quick brown fox jumps over the lazy dog, again and again.\n"
                                 : "Ærøskøbing Łódź straße Größe Übung ΟΔΟΣ naïve café déjà vu.\n";
  std::string text;
  // Whole lines are appended, so no multi-byte character is cut; the last line overshoots by less
  // than its own length, which the reserve covers.
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

void BM_ChangeCase(benchmark::State& state) {
  // The second argument picks the text, the first the mode: {3, 0} runs mode 3 on the accented
  // line.
  const std::string text = MakeText(1 << 20, state.range(1) != 0);
  const auto mode = static_cast<int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ChangeCase(text, mode));
  // Counts input bytes, not characters: accented letters take more than one byte in UTF-8, so
  // equal rates mean fewer letters per second there.
  state.SetBytesProcessed(state.iterations() * text.size());
}
// Modes 1 to 5 on ASCII (1) and on accented text (0).
BENCHMARK(BM_ChangeCase)->ArgsProduct({{1, 2, 3, 4, 5}, {1, 0}});

void BM_RemoveAccents(benchmark::State& state) {
  const std::string text = MakeText(1 << 20, state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(RemoveAccents(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_RemoveAccents)->Arg(1)->Arg(0);

void BM_ReplaceUmlautsByContext(benchmark::State& state) {
  // Fixed to the accented text, as the ASCII line has no umlaut to replace.
  const std::string text = MakeText(1 << 20, false);
  for (auto _ : state) benchmark::DoNotOptimize(ReplaceUmlauts(text, true));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ReplaceUmlautsByContext);

}  // namespace

BENCHMARK_MAIN();
