// The editor control on a 2-million-line C-like document of about 100 MB: full repaints of a 50-row
// window (colouring included) at the top, middle and end, scrolling, keystrokes with their repaint,
// opening and closing a comment near the top (the frame, then the background parse of the rest), box
// typing, going to the last line, and resizing a window-wrapped copy of the document.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "editor/WideEditor.h"
#include "syntax/Foundation.h"
#include "syntax/StringParser.h"

namespace {

using qarvin::TWideEditor;

constexpr int kLines = 2'000'000;
constexpr int kRows = 50;

std::u16string MakeText() {
  std::u16string text;
  text.reserve(static_cast<size_t>(kLines) * 48);
  for (int i = 0; i < kLines; ++i) {
    const std::string n = std::to_string(i);
    text += u"    int value";
    text.append(n.begin(), n.end());
    text += (i % 3 == 0) ? u" = f(x, 42); // 日本語のコメント\n" : u" = value + 1;\treturn x;\n";
  }
  return text;
}

std::unique_ptr<qarvin::TFoundation> MakeType() {
  auto t = std::make_unique<qarvin::TFoundation>();
  for (const char16_t* w : {u"int", u"return", u"for", u"if", u"const", u"static"})
    t->ReserveList.Add(qarvin::TReserveRec{w, 0x800000, qarvin::clNone, 1, 1});
  t->ReserveList.SortUnique();
  t->ReserveList.BuildHash();
  t->Colors.ItemEx(qarvin::ciComment1)->Text1 = u"//";
  qarvin::TBracketRec comment;
  comment.StartText = u"/*";
  comment.EndText = u"*/";
  comment.Fore = 0x008000;
  t->Brackets.Add(comment);
  return t;
}

// Lets the event loop run until the editor has nothing left to do in the background.
void RunUntilIdle(TWideEditor& e) {
  while (e.BackgroundWorkPending()) QApplication::processEvents();
}

struct TDoc {
  std::unique_ptr<qarvin::TFoundation> Type;
  std::unique_ptr<TWideEditor> Editor;
  TDoc(int wrapMode) : Type(MakeType()), Editor(std::make_unique<TWideEditor>()) {
    TWideEditor& e = *Editor;
    e.SetFileType(Type.get());
    e.SetWrapMode(wrapMode);
    e.SetText(MakeText());
    e.resize(1000, e.RH() + e.TM() + kRows * e.RowHeight() + 1);
    e.show();
    QApplication::processEvents();
    RunUntilIdle(e);
  }
};

// The documents live until main ends them, before the application goes: a widget must not outlive it.
std::unique_ptr<TDoc>& DocSlot() {
  static std::unique_ptr<TDoc> doc;
  return doc;
}
std::unique_ptr<TDoc>& WrappedDocSlot() {
  static std::unique_ptr<TDoc> doc;
  return doc;
}

TWideEditor& Editor() {
  if (!DocSlot()) DocSlot() = std::make_unique<TDoc>(0);
  return *DocSlot()->Editor;
}

void Frame(TWideEditor& e) {
  QImage img = e.RenderImage();
  benchmark::DoNotOptimize(img.constBits());
}

// Wall and CPU time of the main thread together: on a machine shared with other builds the wall time of
// one operation swings, its CPU time much less.
struct TClock {
  QElapsedTimer Wall;
  double Cpu0 = 0;
  static double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  void Start() {
    Wall.start();
    Cpu0 = CpuMs();
  }
  double WallMs() const { return static_cast<double>(Wall.nsecsElapsed()) / 1e6; }
  double CpuMsSince() const { return CpuMs() - Cpu0; }
};

void Paint(benchmark::State& state, double where) {
  TWideEditor& e = Editor();
  e.SetTopRow(static_cast<int>((e.Strings().RowCount() - kRows) * where));
  for (auto _ : state) Frame(e);
  state.counters["rows"] = e.VisibleRows();
  state.counters["chars"] = e.TextLength();
}

void BM_PaintTop(benchmark::State& s) { Paint(s, 0.0); }
void BM_PaintMiddle(benchmark::State& s) { Paint(s, 0.5); }
void BM_PaintEnd(benchmark::State& s) { Paint(s, 1.0); }

void BM_ScrollPage(benchmark::State& state) {
  TWideEditor& e = Editor();
  e.SetTopRow(e.Strings().RowCount() / 2);
  for (auto _ : state) {
    e.ScrollVert(TWideEditor::TScroll::PageDown);
    Frame(e);
  }
}

void Keystroke(benchmark::State& state, double where, bool lineNumbers = false) {
  TWideEditor& e = Editor();
  qarvin::TEditorOptions o = e.Options();
  o.RowNumbers = !lineNumbers;
  e.SetOptions(o);
  RunUntilIdle(e);  // an options change re-wraps and so re-parses the document: not part of the keystroke
  qarvin::TBaseStrings& s = e.Strings();
  const int row = static_cast<int>((s.RowCount() - 1) * where);
  e.SetSelStart(s.RowOffset(row) + 4);
  e.ScrollCaret();
  for (auto _ : state) {
    e.TypeChar(u'x');
    Frame(e);
  }
  // Keep the document as it was for the other benchmarks (outside the timed loop).
  for (int64_t i = 0; i < state.iterations(); ++i) e.Undo();
  RunUntilIdle(e);
  o.RowNumbers = true;
  e.SetOptions(o);
  RunUntilIdle(e);
}

void BM_KeystrokeTop(benchmark::State& s) { Keystroke(s, 0.0); }
void BM_KeystrokeMiddle(benchmark::State& s) { Keystroke(s, 0.5); }
void BM_KeystrokeLastRow(benchmark::State& s) { Keystroke(s, 1.0); }
// Logical line numbers on and the caret on the top row: the gutter counts the lines above the view.
void BM_KeystrokeTopLineNumbers(benchmark::State& s) { Keystroke(s, 0.0, true); }

// A keystroke inside a composition in the middle of the document: the input method's text grows by one
// character (a fresh composition after 40), the caret's row is laid out again with it, and the frame
// follows. Compare with BM_KeystrokeMiddle, which puts the character into the model.
void BM_ComposeKeystrokeMiddle(benchmark::State& state) {
  TWideEditor& e = Editor();
  qarvin::TBaseStrings& s = e.Strings();
  const int row = (s.RowCount() - 1) / 2;
  e.SetSelStart(s.RowOffset(row) + 4);
  e.ScrollCaret();
  QString preedit;
  for (auto _ : state) {
    if (preedit.size() >= 40) preedit.clear();
    preedit += QChar(static_cast<char16_t>(u'あ' + preedit.size() % 40));
    QInputMethodEvent ev(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1)});
    QApplication::sendEvent(&e, &ev);
    Frame(e);
  }
  QInputMethodEvent end(QString(), {});
  QApplication::sendEvent(&e, &end);
  state.counters["chars"] = e.TextLength();
}

// Enter on the last row with logical line numbers (what file types switch on): the row count changes,
// so the gutter counts the lines again.
void BM_EnterLastRowLineNumbers(benchmark::State& state) {
  TWideEditor& e = Editor();
  qarvin::TEditorOptions o = e.Options();
  o.RowNumbers = false;
  e.SetOptions(o);
  RunUntilIdle(e);
  qarvin::TBaseStrings& s = e.Strings();
  e.SetSelStart(s.TextLength());
  e.ScrollCaret();
  for (auto _ : state) {
    e.HandleKey(Qt::Key_Return, Qt::NoModifier);
    Frame(e);
  }
  for (int64_t i = 0; i < state.iterations(); ++i) e.Undo();
  RunUntilIdle(e);
  o.RowNumbers = true;
  e.SetOptions(o);
  RunUntilIdle(e);
}

// Typing "/*" on row 5 turns everything below into a comment, typing "*/" right after it turns it back.
// The timed figure is the keystroke that completes "/*" with the frame that follows it; the counters give
// the frame after "*/" and the time the event loop then takes to parse the rest of the document.
void BM_CommentOpenClose(benchmark::State& state) {
  TWideEditor& e = Editor();
  qarvin::TBaseStrings& s = e.Strings();
  RunUntilIdle(e);
  double openCpu = 0, openBackground = 0, openBackgroundCpu = 0;
  double closeFrame = 0, closeCpu = 0, closeBackground = 0, closeBackgroundCpu = 0;
  for (auto _ : state) {
    e.SetSelStart(s.RowOffset(5) + 4);
    e.ScrollCaret();
    e.TypeChar(u'/');
    Frame(e);
    TClock t;
    t.Start();
    e.TypeChar(u'*');
    Frame(e);
    state.SetIterationTime(t.WallMs() / 1e3);
    openCpu += t.CpuMsSince();
    t.Start();
    RunUntilIdle(e);
    openBackground += t.WallMs();
    openBackgroundCpu += t.CpuMsSince();
    e.TypeChar(u'*');
    Frame(e);
    t.Start();
    e.TypeChar(u'/');
    Frame(e);
    closeFrame += t.WallMs();
    closeCpu += t.CpuMsSince();
    t.Start();
    RunUntilIdle(e);
    closeBackground += t.WallMs();
    closeBackgroundCpu += t.CpuMsSince();
    for (int i = 0; i < 4; ++i) e.Undo();
    RunUntilIdle(e);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_frame_cpu_ms"] = openCpu / n;
  state.counters["open_background_ms"] = openBackground / n;
  state.counters["open_background_cpu_ms"] = openBackgroundCpu / n;
  state.counters["close_frame_ms"] = closeFrame / n;
  state.counters["close_frame_cpu_ms"] = closeCpu / n;
  state.counters["close_background_ms"] = closeBackground / n;
  state.counters["close_background_cpu_ms"] = closeBackgroundCpu / n;
}

// The state pass over every row alone, for comparison with the background parse above.
void BM_FullParseRows(benchmark::State& state) {
  TWideEditor& e = Editor();
  for (auto _ : state) {
    auto parser = e.FileType()->CreateParser(e.Strings());
    benchmark::DoNotOptimize(parser->ParseRows(0, e.Strings().RowCount() - 1));
  }
}

// A character typed into a box selection over the top ten rows.
void BM_BoxKeystrokeTop(benchmark::State& state) {
  TWideEditor& e = Editor();
  qarvin::TBaseStrings& s = e.Strings();
  RunUntilIdle(e);
  e.SetTopRow(0);
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.BeginUpdate();
    s.SetBoxMode(true);
    s.SetAnchorPoint(4, 0);
    s.SetCaretPoint(4, 9);
    s.EndUpdate();
    state.ResumeTiming();
    e.TypeChar(u'x');
    Frame(e);
    ++typed;
  }
  for (int i = 0; i < typed; ++i) e.Undo();
  e.SetBoxSelMode(false);
  RunUntilIdle(e);
}

// Going from the first line to the last one, with the frame that shows it.
void BM_GoToLastLine(benchmark::State& state) {
  TWideEditor& e = Editor();
  qarvin::TBaseStrings& s = e.Strings();
  RunUntilIdle(e);
  const int lastLine = kLines;  // the text ends with a line end: the empty line after it
  for (auto _ : state) {
    state.PauseTiming();
    e.SetSelStart(0);
    e.ScrollCaret();
    Frame(e);
    state.ResumeTiming();
    const qarvin::TTextPoint p = s.LineColToPoint(0, lastLine - 1);
    e.SetSelStart(s.RowOffset(p.Row) + p.Col);
    e.ScrollCaret();
    Frame(e);
  }
  state.counters["top_row"] = e.TopRow();
}

// A document wrapped at the window edge, made narrower and wider again: the frame after the resize; the
// counter gives the time the event loop then takes to re-wrap and parse the rest.
void BM_ResizeWindowWrapped(benchmark::State& state) {
  if (!WrappedDocSlot()) WrappedDocSlot() = std::make_unique<TDoc>(2);
  TWideEditor& e = *WrappedDocSlot()->Editor;
  const int height = e.height();
  double frameCpu = 0, background = 0, backgroundCpu = 0;
  int k = 0;
  for (auto _ : state) {
    TClock t;
    t.Start();
    e.resize((k++ % 2) ? 1000 : 400, height);
    Frame(e);
    state.SetIterationTime(t.WallMs() / 1e3);
    frameCpu += t.CpuMsSince();
    t.Start();
    RunUntilIdle(e);
    background += t.WallMs();
    backgroundCpu += t.CpuMsSince();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_cpu_ms"] = frameCpu / n;
  state.counters["background_ms"] = background / n;
  state.counters["background_cpu_ms"] = backgroundCpu / n;
  state.counters["rows"] = e.Strings().RowCount();
}

// Loading: the text and the file type given to a new editor, up to its first frame (the rows below the
// first screen are parsed later, from the event loop).
void BM_LoadToFirstFrame(benchmark::State& state) {
  const std::u16string text = MakeText();
  auto type = MakeType();
  for (auto _ : state) {
    auto e = std::make_unique<TWideEditor>();
    e->resize(1000, e->RH() + e->TM() + kRows * e->RowHeight() + 1);
    e->SetText(text);
    e->SetFileType(type.get());
    Frame(*e);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_PaintTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeKeystrokeMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeLastRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeTopLineNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterLastRowLineNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentOpenClose)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullParseRows)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxKeystrokeTop)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoToLastLine)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadToFirstFrame)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeWindowWrapped)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  WrappedDocSlot().reset();
  DocSlot().reset();
  return 0;
}
