// The text model on a generated document of about 100 million characters in 2 million lines:
// loading with the full re-wrap against a plain copy, typing and Enter at the start, middle and end with
// their undo, deleting a 10-million-character selection, box-mode typing and a column paste over ten rows
// at the top with their undo, and the memory of the model and its rows.
//
// Every figure is printed as a counter of one benchmark run; per-keystroke figures are medians (and the
// maximum, which includes moving the gap to a new place of the document) over many single operations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

using Clock = std::chrono::steady_clock;

class TBenchMeasurer : public ICharMeasurer {
 public:
  int MeasureChar(char16_t Ch) override { return Ch >= 0x1100 ? 16 : 8; }
  int FontHeight() override { return 16; }
};
TBenchMeasurer gMeasurer;

const std::u16string& Document() {
  static const std::u16string text = [] {
    std::mt19937 rng(2024);
    static const char16_t* words[] = {u"int",   u"return", u"value", u"count", u"if",     u"(x)",  u"{",
                                      u"}",     u"=",      u"+",     u"data",  u"buffer", u"i++;", u"//",
                                      u"関数",  u"の",     u"値",    u"を",    u"返す。", u"\t",   u"0x1F"};
    std::uniform_int_distribution<int> lineLen(0, 98), pick(0, sizeof(words) / sizeof(words[0]) - 1);
    std::u16string s;
    s.reserve(101'000'000);
    for (int line = 0; line < 2'000'000; ++line) {
      int target = lineLen(rng);
      size_t start = s.size();
      while (static_cast<int>(s.size() - start) < target) {
        s += words[pick(rng)];
        s += u' ';
      }
      s.resize(start + target);
      s += u'\n';
    }
    return s;
  }();
  return text;
}

long ReadStatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}
void ResetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void SetUpModel(TBaseStrings& m, int wrapColumns) {
  m.FontObj().SetMeasurer(&gMeasurer, 8, true);
  m.SetWrapWidth(wrapColumns);
}

// One copy of the text into fresh memory: the baseline SetText is compared with.
double CopyMs(const std::u16string& text) {
  auto t0 = Clock::now();
  std::unique_ptr<char16_t[]> copy(new char16_t[text.size() + 1]);
  std::memcpy(copy.get(), text.data(), text.size() * sizeof(char16_t));
  copy[text.size()] = 0;
  benchmark::DoNotOptimize(copy.get());
  return Ms(Clock::now() - t0);
}

void LoadBench(benchmark::State& state, int wrapColumns) {
  const std::u16string& text = Document();
  double copy = 1e9, load = 1e9, peakMb = 0, modelMb = 0, rowBytes = 0;
  int rows = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      copy = std::min(copy, CopyMs(text));
      long rssBefore = ReadStatusKb("VmRSS:");
      ResetPeak();
      auto m = std::make_unique<TBaseStrings>();
      SetUpModel(*m, wrapColumns);
      auto t0 = Clock::now();
      m->SetText(text);
      load = std::min(load, Ms(Clock::now() - t0));
      peakMb = std::max(peakMb, (ReadStatusKb("VmHWM:") - rssBefore) / 1024.0);
      m->ClearUndo();
      modelMb = m->MemoryBytes() / 1048576.0;
      rows = m->RowCount();
      rowBytes = static_cast<double>(m->Rows()->MemoryBytes()) / rows;
    }
  }
  double textMb = text.size() * 2 / 1048576.0;
  state.counters["chars_M"] = text.size() / 1e6;
  state.counters["rows"] = rows;
  state.counters["copy_ms"] = copy;
  state.counters["settext_ms"] = load;
  state.counters["settext_per_copy"] = load / copy;
  state.counters["text_utf16_MB"] = textMb;
  state.counters["model_MB"] = modelMb;
  state.counters["model_per_text"] = modelMb / textMb;
  state.counters["peak_MB"] = peakMb;
  state.counters["row_bytes"] = rowBytes;
}

TBaseStrings& LoadedModel() {
  static std::unique_ptr<TBaseStrings> m = [] {
    auto p = std::make_unique<TBaseStrings>();
    SetUpModel(*p, 2500);
    p->SetText(Document());
    p->ClearUndo();
    p->ResetModified();
    return p;
  }();
  return *m;
}

// Ops single keystrokes (or Enters) at Where, then undoes them one by one.
void EditBench(benchmark::State& state, double where, std::u16string_view key) {
  TBaseStrings& m = LoadedModel();
  const int ops = 300;
  std::vector<double> edit, undo;
  for (auto _ : state) {
    int length = m.TextLength();
    int pos = static_cast<int>(length * where);
    m.SetAnchorPos(pos);
    m.SelectNone();
    edit.clear();
    undo.clear();
    for (int i = 0; i < ops; ++i) {
      auto t0 = Clock::now();
      m.SetSelText(key);
      edit.push_back(Us(Clock::now() - t0));
    }
    if (m.TextLength() != length + ops * static_cast<int>(key.size())) state.SkipWithError("edits were lost");
    for (int i = 0; i < ops; ++i) {
      auto t0 = Clock::now();
      m.Undo();
      undo.push_back(Us(Clock::now() - t0));
    }
    if (m.TextLength() != length) state.SkipWithError("undo did not restore the text");
    m.ClearUndo();
  }
  state.counters["edit_median_us"] = Median(edit);
  state.counters["edit_max_us"] = *std::max_element(edit.begin(), edit.end());
  state.counters["undo_median_us"] = Median(undo);
  state.counters["undo_max_us"] = *std::max_element(undo.begin(), undo.end());
}

void DeleteBench(benchmark::State& state) {
  TBaseStrings& m = LoadedModel();
  double del = 0, undo = 0;
  for (auto _ : state) {
    int mid = m.TextLength() / 2;
    m.SetAnchorPos(mid - 5'000'000);
    m.SetCaretPos(mid + 5'000'000);
    auto t0 = Clock::now();
    m.SetSelText(u"");
    del = Ms(Clock::now() - t0);
    t0 = Clock::now();
    m.Undo();
    undo = Ms(Clock::now() - t0);
    m.ClearUndo();
  }
  state.counters["delete_10M_ms"] = del;
  state.counters["undo_ms"] = undo;
}

// A box selection over the first ten rows, then one typed key (Paste: a ten-line column) and its undo.
void BoxBench(benchmark::State& state, bool paste) {
  TBaseStrings& m = LoadedModel();
  const int ops = 20;
  std::u16string column;
  for (int i = 0; i < 10; ++i) column += u"ab\n";
  std::vector<double> edit, undo;
  for (auto _ : state) {
    int length = m.TextLength();
    std::u16string head = m.Copy(0, 4096);
    edit.clear();
    undo.clear();
    for (int i = 0; i < ops; ++i) {
      m.SetBoxMode(true);
      m.SetAnchorPoint(2, 0);
      m.SetCaretPoint(4, 9);
      auto t0 = Clock::now();
      if (paste)
        m.SetSelTextBox(column);
      else
        m.SetSelText(u"x");
      edit.push_back(Us(Clock::now() - t0));
      m.SetBoxMode(false);
      t0 = Clock::now();
      m.Undo();
      undo.push_back(Us(Clock::now() - t0));
    }
    if (m.TextLength() != length || m.Copy(0, 4096) != head) state.SkipWithError("undo did not restore the text");
    m.ClearUndo();
  }
  state.counters["edit_median_us"] = Median(edit);
  state.counters["edit_max_us"] = *std::max_element(edit.begin(), edit.end());
  state.counters["undo_median_us"] = Median(undo);
  state.counters["undo_max_us"] = *std::max_element(undo.begin(), undo.end());
}

void RegisterAll() {
  auto once = [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kMillisecond); };
  once(benchmark::RegisterBenchmark("SetText/nowrap", [](benchmark::State& s) { LoadBench(s, 2500); }));
  once(benchmark::RegisterBenchmark("SetText/wrap80", [](benchmark::State& s) { LoadBench(s, 80); }));
  const struct {
    const char* name;
    double where;
  } places[] = {{"start", 0.0}, {"middle", 0.5}, {"end", 1.0}};
  for (const auto& p : places) {
    double where = p.where;
    once(benchmark::RegisterBenchmark((std::string("Type/") + p.name).c_str(),
                                      [where](benchmark::State& s) { EditBench(s, where, u"x"); }));
    once(benchmark::RegisterBenchmark((std::string("Enter/") + p.name).c_str(),
                                      [where](benchmark::State& s) { EditBench(s, where, u"\n"); }));
  }
  once(benchmark::RegisterBenchmark("DeleteSelection/10M_middle", DeleteBench));
  once(benchmark::RegisterBenchmark("BoxType/top10rows", [](benchmark::State& s) { BoxBench(s, false); }));
  once(benchmark::RegisterBenchmark("BoxPaste/top10rows", [](benchmark::State& s) { BoxBench(s, true); }));
}

}  // namespace
}  // namespace qarvin

int main(int argc, char** argv) {
  qarvin::RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Logical lines of the 2-million-line document wrapped at 80 columns (so that rows and lines differ):
// line -> row and row -> line of the last line, the line count, and Enter at the end of the text followed
// by the line count the gutter asks for whenever the row count changes.

namespace qarvin {
namespace {

TBaseStrings& WrappedModel() {
  static std::unique_ptr<TBaseStrings> m = [] {
    auto p = std::make_unique<TBaseStrings>();
    SetUpModel(*p, 80);
    p->SetText(Document());
    p->ClearUndo();
    p->ResetModified();
    return p;
  }();
  return *m;
}

// Nanoseconds per call of Fn(i), averaged over a batch of calls (a single lookup is below the clock's
// resolution).
template <typename F>
double AverageNs(int Calls, F&& Fn) {
  auto t0 = Clock::now();
  for (int i = 0; i < Calls; ++i) Fn(i);
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / Calls;
}

// Median microseconds of Reps calls of Fn.
template <typename F>
double MedianUs(int Reps, F&& Fn) {
  std::vector<double> t;
  t.reserve(Reps);
  for (int i = 0; i < Reps; ++i) {
    auto t0 = Clock::now();
    Fn();
    t.push_back(Us(Clock::now() - t0));
  }
  return Median(std::move(t));
}

int LinesBeforeByWalk(const TBaseStrings& m, int Row) {
  int n = 0;
  for (int r = 0; r < Row; ++r) n += m.RowAttr(r)->RowEnd == 2;
  return n;
}

void LineIndexBench(benchmark::State& state) {
  TBaseStrings& m = WrappedModel();
  const int lastRow = m.RowCount() - 1;
  const int lastLine = LinesBeforeByWalk(m, lastRow);
  double toRow = 0, toPoint = 0, toLine = 0, count = 0, walk = 0;
  int row = 0, pointRow = 0, line = 0, lines = 0, walked = 0;
  const int calls = 1'000'000;
  for (auto _ : state) {
    // The argument alternates with its neighbour so that no call can be hoisted out of the batch.
    toRow = AverageNs(calls, [&](int i) { benchmark::DoNotOptimize(row = m.LineToRow(lastLine - (i & 1))); });
    toPoint = AverageNs(calls, [&](int i) {
      benchmark::DoNotOptimize(pointRow = m.LineColToPoint(i & 1, lastLine).Row);
    });
    toLine = AverageNs(calls, [&](int i) { benchmark::DoNotOptimize(line = m.RowToLine(lastRow - (i & 1))); });
    count = AverageNs(calls, [&](int) { benchmark::DoNotOptimize(lines = m.LineCount()); });
    // The recount every one of these took before the model kept the index.
    walk = MedianUs(21, [&] { walked = LinesBeforeByWalk(m, m.RowCount()) + 1; });
  }
  row = m.LineToRow(lastLine);
  pointRow = m.LineColToPoint(0, lastLine).Row;
  line = m.RowToLine(lastRow);
  if (row != lastRow || pointRow != lastRow || line != lastLine || lines != lastLine + 1 || walked != lines)
    state.SkipWithError("wrong line or row");
  state.counters["rows"] = m.RowCount();
  state.counters["lines"] = lines;
  state.counters["line_to_row_ns"] = toRow;
  state.counters["line_col_to_point_ns"] = toPoint;
  state.counters["row_to_line_ns"] = toLine;
  state.counters["line_count_ns"] = count;
  state.counters["recount_us"] = walk;
}

// Enter at the end of the text, then the line count (what the gutter recomputes after every change of
// the row count); undone one by one afterwards.
void EnterLineCountBench(benchmark::State& state) {
  TBaseStrings& m = WrappedModel();
  const int ops = 100;
  std::vector<double> t;
  int lines = 0;
  for (auto _ : state) {
    const int before = LinesBeforeByWalk(m, m.RowCount()) + 1;
    m.SetAnchorPos(m.TextLength());
    m.SelectNone();
    t.clear();
    for (int i = 0; i < ops; ++i) {
      auto t0 = Clock::now();
      m.SetSelText(u"\n");
      lines = m.LineCount();
      t.push_back(Us(Clock::now() - t0));
    }
    if (lines != before + ops || LinesBeforeByWalk(m, m.RowCount()) + 1 != lines)
      state.SkipWithError("line count wrong after Enter");
    for (int i = 0; i < ops; ++i) m.Undo();
    m.ClearUndo();
  }
  state.counters["enter_and_count_median_us"] = Median(t);
  state.counters["enter_and_count_max_us"] = *std::max_element(t.begin(), t.end());
}

const bool gLineIndexRegistered = [] {
  auto once = [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kMillisecond); };
  once(benchmark::RegisterBenchmark("LineIndex/last_line_wrap80", LineIndexBench));
  once(benchmark::RegisterBenchmark("LineIndex/enter_at_end_with_line_count", EnterLineCountBench));
  return true;
}();

}  // namespace
}  // namespace qarvin
