// Settings documents: loading, reading and writing an INI text the size of a
// large settings file, and parsing attribute texts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/containers/KOBArrayObjects.h"
#include "textengine/ini/KOBDocINI.h"

namespace {

// `sections` sections of `keys` keys each, a comment after every tenth key.
std::string MakeIni(int sections, int keys) {
  std::string text = "# settings\r\n";
  for (int s = 0; s < sections; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < keys; ++k) {
      text += "Key" + std::to_string(k) + "=value number " + std::to_string(k) + "\\r\\nline\r\n";
      if (k % 10 == 9) text += "# comment\r\n";
    }
  }
  return text;
}

void BM_IniLoadFromText(benchmark::State& state) {
  const std::string text = MakeIni(static_cast<int>(state.range(0)), 50);
  for (auto _ : state) {
    TDocINI ini;
    benchmark::DoNotOptimize(ini.LoadFromText(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniLoadFromText)->Arg(20)->Arg(200);

void BM_IniGetText(benchmark::State& state) {
  TDocINI ini;
  ini.LoadFromText(MakeIni(static_cast<int>(state.range(0)), 50));
  for (auto _ : state) benchmark::DoNotOptimize(ini.GetText());
}
BENCHMARK(BM_IniGetText)->Arg(20)->Arg(200);

// Every key of the last section read once: the linear lookup's worst case.
void BM_IniReadStringLastSection(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  TDocINI ini;
  ini.LoadFromText(MakeIni(sections, 50));
  const std::string section = "Section" + std::to_string(sections - 1);
  for (auto _ : state)
    for (int k = 0; k < 50; ++k)
      benchmark::DoNotOptimize(ini.ReadString(section, "Key" + std::to_string(k), ""));
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_IniReadStringLastSection)->Arg(20)->Arg(200);

// A table of rows x 4 cells written and read back (one key per cell).
void BM_IniStrArray2D(benchmark::State& state) {
  TStrArray2D table(static_cast<size_t>(state.range(0)), TStrArray{"a", "bb", "ccc", "dddd"});
  for (auto _ : state) {
    TDocINI ini;
    ini.WriteStrArray2D("s", "t", table);
    TStrArray2D back;
    ini.ReadStrArray2D("s", "t", back);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_IniStrArray2D)->Arg(10)->Arg(100);

// A list of `n` keys ("item|0" ...) loses `deletions` of them one at a
// time, at spread positions, and one key is read afterwards (so that work
// left for later counts too). The time should grow with the deletions, not
// with the deletions times the list's length.
void BM_IniDeleteListKeys(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int deletions = static_cast<int>(state.range(1));
  std::string text = "[list]\r\n";
  for (int k = 0; k < n; ++k) text += "item|" + std::to_string(k) + "=value " + std::to_string(k) + "\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    auto ini = std::make_unique<TDocINI>();
    ini->LoadFromText(text);
    state.ResumeTiming();
    for (int d = 0; d < deletions; ++d)
      benchmark::DoNotOptimize(ini->DeleteKey("list", "item|" + std::to_string((d * 7919) % (n - d))));
    benchmark::DoNotOptimize(ini->ReadString("list", "item|" + std::to_string(n - deletions - 1), ""));
    state.PauseTiming();
    ini.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * deletions);
}
BENCHMARK(BM_IniDeleteListKeys)
    ->Args({100000, 250})
    ->Args({100000, 500})
    ->Args({100000, 1000})
    ->Args({25000, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_AttributeText(benchmark::State& state) {
  const std::string text =
      R"(class="menu item" id=main data-x='{"a":1}' hidden href="https://example.org/a?b=c")";
  for (auto _ : state) {
    TKeyValueArrayObj list;
    list.AddFromAttributeText(text);
    benchmark::DoNotOptimize(list.ToAttributeText());
  }
}
BENCHMARK(BM_AttributeText);

}  // namespace

BENCHMARK_MAIN();
