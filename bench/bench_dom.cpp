// Scaling of the mark-up document on a page with an unclosed <br> on every
// line (each line one level deeper than the one before): parsing, writing
// back, searching and freeing at 10k, 100k and 200k lines. Every step should
// grow linearly with the line count; the complexity line printed after each
// group shows the fitted order.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "textengine/dom/KOBDocDOM.h"

namespace {

// Each line also holds an element that closes and a stray end tag (which
// finds no open element), so both kinds of end tag are on the clock.
std::string Page(int64_t ALines) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n";
  for (int64_t i = 0; i < ALines; ++i)
    page += "line <b class=\"n\">" + std::to_string(i) + "</b> text</font><br>\n";
  page += "</body></html>\n";
  return page;
}

const std::string& CachedPage(int64_t ALines) {
  static int64_t lines = -1;
  static std::string page;
  if (lines != ALines) {
    page = Page(ALines);
    lines = ALines;
  }
  return page;
}

std::unique_ptr<TDocDOM> Loaded(int64_t ALines) {
  auto doc = std::make_unique<TDocDOM>();
  doc->LoadFromText(CachedPage(ALines));
  return doc;
}

void BM_Parse(benchmark::State& st) {
  const std::string& page = CachedPage(st.range(0));
  for (auto _ : st) {
    auto doc = std::make_unique<TDocDOM>();
    doc->LoadFromText(page);
    st.PauseTiming();  // freeing is timed on its own below
    doc.reset();
    st.ResumeTiming();
  }
  st.SetComplexityN(st.range(0));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * page.size()));
}

void BM_Serialize(benchmark::State& st) {
  auto doc = Loaded(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(doc->GetText());
  st.SetComplexityN(st.range(0));
}

void BM_InnerText(benchmark::State& st) {
  auto doc = Loaded(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(doc->Document->GetInnerText(" "));
  st.SetComplexityN(st.range(0));
}

// Every b is tested; none has a table ancestor, so each ancestor chain is
// searched to the root: the remembered answers keep this linear.
void BM_SearchDescendant(benchmark::State& st) {
  auto doc = Loaded(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(doc->FindLastBySelector("table b.n"));
  st.SetComplexityN(st.range(0));
}

// Every br but the first has an earlier sibling chain of text and b.
void BM_SearchSibling(benchmark::State& st) {
  auto doc = Loaded(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(doc->FindLastBySelector("i ~ br, br + u"));
  st.SetComplexityN(st.range(0));
}

void BM_ElementsByTagName(benchmark::State& st) {
  auto doc = Loaded(st.range(0));
  TDOMNodeArray nodes;
  for (auto _ : st) {
    doc->GetElementsByTagName("br", true, nodes);
    benchmark::DoNotOptimize(nodes.data());
  }
  st.SetComplexityN(st.range(0));
}

void BM_CaseFlag(benchmark::State& st) {
  auto doc = Loaded(st.range(0));
  bool flag = false;
  for (auto _ : st) doc->SetCaseSensitive(flag = !flag);
  st.SetComplexityN(st.range(0));
}

void BM_Free(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    auto doc = Loaded(st.range(0));
    st.ResumeTiming();
    doc.reset();
  }
  st.SetComplexityN(st.range(0));
}

#define DOM_BENCH(fn)                                                               \
  BENCHMARK(fn)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond) \
      ->Complexity(benchmark::oN)

DOM_BENCH(BM_Parse);
DOM_BENCH(BM_Serialize);
DOM_BENCH(BM_InnerText);
DOM_BENCH(BM_SearchDescendant);
DOM_BENCH(BM_SearchSibling);
DOM_BENCH(BM_ElementsByTagName);
DOM_BENCH(BM_CaseFlag);
DOM_BENCH(BM_Free);

}  // namespace

BENCHMARK_MAIN();
