// The editor control on a 2-million-line document: a full repaint of a 50-row window (colouring
// included) at the top, middle and end, scrolling by a page, and a keystroke with its repaint.
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/WideEditor.h"
#include "syntax/Foundation.h"

namespace {

using qarvin::TWideEditor;

constexpr int kLines = 2'000'000;
constexpr int kRows = 50;

struct TBench {
  std::unique_ptr<qarvin::TFoundation> Type;
  std::unique_ptr<TWideEditor> Editor;
};

TBench& Bench() {
  static TBench b = [] {
    TBench t;
    t.Type = std::make_unique<qarvin::TFoundation>();
    for (const char16_t* w : {u"int", u"return", u"for", u"if", u"const", u"static"})
      t.Type->ReserveList.Add(qarvin::TReserveRec{w, 0x800000, qarvin::clNone, 1, 1});
    t.Type->ReserveList.SortUnique();
    t.Type->ReserveList.BuildHash();
    t.Editor = std::make_unique<TWideEditor>();
    TWideEditor& e = *t.Editor;
    e.SetFileType(t.Type.get());
    std::u16string text;
    text.reserve(static_cast<size_t>(kLines) * 48);
    for (int i = 0; i < kLines; ++i) {
      const std::string n = std::to_string(i);
      text += u"    int value";
      text.append(n.begin(), n.end());
      text += (i % 3 == 0) ? u" = f(x, 42); // 日本語のコメント\n" : u" = value + 1;\treturn x;\n";
    }
    e.SetText(text);
    e.resize(1000, e.RH() + e.TM() + kRows * e.RowHeight() + 1);
    e.show();
    QApplication::processEvents();
    return t;
  }();
  return b;
}

void Paint(benchmark::State& state, double where) {
  TWideEditor& e = *Bench().Editor;
  e.SetTopRow(static_cast<int>((e.Strings().RowCount() - kRows) * where));
  for (auto _ : state) {
    QImage img = e.RenderImage();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.counters["rows"] = e.VisibleRows();
}

void BM_PaintTop(benchmark::State& s) { Paint(s, 0.0); }
void BM_PaintMiddle(benchmark::State& s) { Paint(s, 0.5); }
void BM_PaintEnd(benchmark::State& s) { Paint(s, 1.0); }

void BM_ScrollPage(benchmark::State& state) {
  TWideEditor& e = *Bench().Editor;
  e.SetTopRow(e.Strings().RowCount() / 2);
  for (auto _ : state) {
    e.ScrollVert(TWideEditor::TScroll::PageDown);
    QImage img = e.RenderImage();
    benchmark::DoNotOptimize(img.constBits());
  }
}

void Keystroke(benchmark::State& state, double where) {
  TWideEditor& e = *Bench().Editor;
  qarvin::TBaseStrings& s = e.Strings();
  const int row = static_cast<int>((s.RowCount() - 1) * where);
  e.SetSelStart(s.RowOffset(row) + 4);
  e.ScrollCaret();
  for (auto _ : state) {
    e.TypeChar(u'x');
    QImage img = e.RenderImage();
    benchmark::DoNotOptimize(img.constBits());
  }
  // Keep the document as it was for the other benchmarks (outside the timed loop).
  for (int64_t i = 0; i < state.iterations(); ++i) e.Undo();
}

// Enter on the last row with logical line numbers (what file types switch on): the row count changes,
// so the gutter counts the lines again.
void BM_EnterLastRowLineNumbers(benchmark::State& state) {
  TWideEditor& e = *Bench().Editor;
  qarvin::TEditorOptions o = e.Options();
  o.RowNumbers = false;
  e.SetOptions(o);
  qarvin::TBaseStrings& s = e.Strings();
  e.SetSelStart(s.TextLength());
  e.ScrollCaret();
  for (auto _ : state) {
    e.HandleKey(Qt::Key_Return, Qt::NoModifier);
    QImage img = e.RenderImage();
    benchmark::DoNotOptimize(img.constBits());
  }
  for (int64_t i = 0; i < state.iterations(); ++i) e.Undo();
  o.RowNumbers = true;
  e.SetOptions(o);
}

void BM_KeystrokeTop(benchmark::State& s) { Keystroke(s, 0.0); }
void BM_KeystrokeMiddle(benchmark::State& s) { Keystroke(s, 0.5); }
void BM_KeystrokeLastRow(benchmark::State& s) { Keystroke(s, 1.0); }

BENCHMARK(BM_PaintTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeLastRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterLastRowLineNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
