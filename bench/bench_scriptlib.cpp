// The data objects scripts create: a text buffer grown a character or a line at a time, and a string
// list kept sorted or read from delimited text. Each runs at three sizes with a complexity fit, so
// that growth that copies the whole buffer per append (quadratic) shows as N^2 instead of N.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "scriptlib/WideBuffer.h"
#include "scriptlib/WideStringList.h"

namespace {

using namespace qarvin;

void BM_BufferAppendChar(benchmark::State& state) {
  for (auto _ : state) {
    TWideBuffer b;
    for (int64_t i = 0; i < state.range(0); ++i) b.Append(u"x");
    benchmark::DoNotOptimize(b.Text().data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BufferAppendChar)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Complexity(benchmark::oAuto);

// A line of 40 characters per append, as a script that builds a report does.
void BM_BufferAppendLine(benchmark::State& state) {
  const std::u16string line = std::u16string(39, u'あ') + u'\n';
  for (auto _ : state) {
    TWideBuffer b;
    for (int64_t i = 0; i < state.range(0); ++i) b.Append(line);
    benchmark::DoNotOptimize(b.Text().data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * int64_t(line.size() * 2));
}
BENCHMARK(BM_BufferAppendLine)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Complexity(benchmark::oAuto);

std::vector<std::u16string> Words(int64_t n) {
  std::mt19937 rng(7);
  std::vector<std::u16string> out;
  out.reserve(size_t(n));
  for (int64_t i = 0; i < n; ++i) {
    std::u16string w;
    for (int k = 0; k < 8; ++k) w += char16_t(u'a' + rng() % 26);
    out.push_back(std::move(w));
  }
  return out;
}

void BM_ListSortedAdd(benchmark::State& state) {
  const auto words = Words(state.range(0));
  for (auto _ : state) {
    TWideStringList l;
    l.SetSorted(true);
    l.SetCaseSensitive(false);
    for (const auto& w : words) l.Add(w);
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSortedAdd)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oAuto);

void BM_ListDelimitedRoundTrip(benchmark::State& state) {
  TWideStringList source;
  for (const auto& w : Words(state.range(0))) source.Add(w + u" " + w);
  for (auto _ : state) {
    const std::u16string text = source.DelimitedText();
    TWideStringList back;
    back.SetDelimitedText(text);
    benchmark::DoNotOptimize(back.Count());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListDelimitedRoundTrip)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oAuto);

}  // namespace

BENCHMARK_MAIN();
