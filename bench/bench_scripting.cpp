// The script host's costs: one late-bound call from a script, making a site, what a script's event
// handlers add to a keystroke, and scripts that work through a large document (every line read, a
// replace-all and its undo, random line access) beside python3 and sed doing the same to the file.
// Runs the real main window off-screen.
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "BenchText.h"
#include "editor/WideEditor.h"
#include "files/DataFolders.h"
#include "platform/ScriptedMessageDlg.h"
#include "scripting/ScriptHost.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace {

using namespace qarvin;

struct TWorld {
  QTemporaryDir Temp;
  TDataFolders Folders;
  std::unique_ptr<TQarvinMainForm> Form;
  TScriptHost* Host = nullptr;
  TWideEditor* View = nullptr;
  TWorld() {
    Folders.UserDataDir = Temp.path().toStdString() + "/data/";
    Folders.SettingsFile = Folders.UserDataDir + "XML/Setting.xml";
    PrepareUserDataDir(std::string(QARVIN_DATA_DIR) + "/", Folders.UserDataDir);
    Form = std::make_unique<TQarvinMainForm>(Folders);
    Host = &InstallScripting(*Form);
    Form->resize(800, 600);
    Form->show();
    View = TNewEdit(*Form).NewDocument(0);
    View->SetText(u"line one\nline two\n");
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
};

TWorld& World() {
  static TWorld* world = new TWorld;  // lives until exit: the window goes down with the process
  return *world;
}

// One property read of a live object per iteration: the script runs the loop, the benchmark counts
// the calls. The empty loop's cost is measured beside it.
void BM_BridgeCall(benchmark::State& state, const char* body) {
  TWorld& w = World();
  auto site = w.Host->CreateScriptSite(u"JScript");
  site->Engine().evaluate(QStringLiteral("var c = Documents.NewActiveDocument().Caret; var app = App; var n = 0;"));
  const int calls = 20000;
  const QString loop = QStringLiteral("for (var i = 0; i < %1; ++i) { %2 }").arg(calls).arg(QString::fromLatin1(body));
  for (auto _ : state) {
    QJSValue r = site->Engine().evaluate(loop);
    if (r.isError()) state.SkipWithError(r.toString().toUtf8().constData());
  }
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK_CAPTURE(BM_BridgeCall, empty_loop, "n = n + i;")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BridgeCall, property_get, "n = c.SelStart;")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BridgeCall, method_with_string, "n = app.GetVersion();")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BridgeCall, indexed_get, "n = c.LineString(1);")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BridgeCall, property_put, "c.SelStart = 3;")->Unit(benchmark::kMillisecond);

void BM_CreateSite(benchmark::State& state) {
  TWorld& w = World();
  for (auto _ : state) {
    auto site = w.Host->CreateScriptSite(u"JScript");
    benchmark::DoNotOptimize(site.get());
  }
}
BENCHMARK(BM_CreateSite)->Unit(benchmark::kMillisecond);

// One typed character (press and release) with no document sink, and with one whose handlers take
// every key, character and change event.
void BM_Keystroke(benchmark::State& state) {
  TWorld& w = World();
  const bool handlers = state.range(0) != 0;
  std::shared_ptr<TScriptSite> site;
  if (handlers) {
    site = w.Host->CreateScriptSite(u"JScript");
    site->Engine().evaluate(QStringLiteral(
        "var n = 0; App.SetDocumentEvent({ onKeyDown: function (t, k) { n++; }, onKeyUp: function (t, k) { n++; },"
        " onKeyPress: function (t, c) { n++; return c; }, onChange: function (t) { n++; },"
        " onSelectionChange: function (t, s) { n++; } });"));
  } else {
    w.Host->SetDocumentEvent(TVariant());
  }
  w.View->setFocus();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(w.View, &press);
    QApplication::sendEvent(w.View, &release);
    if (w.View->TextLength() > 4000) {
      state.PauseTiming();
      w.View->SetText(u"line one\nline two\n");
      state.ResumeTiming();
    }
  }
  w.Host->SetDocumentEvent(TVariant());
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- large documents

// Lines of 64 characters and an LF, each holding "foo" once: 1 M of them are 65 MB.
std::u16string NumberedLines(int count) {
  static const char16_t kTail[] = u" the quick brown fox jumps over foo and the lazy dog again";
  std::u16string text;
  text.reserve(size_t(count) * 65);
  char16_t number[8];
  for (int i = 0; i < count; ++i) {
    int v = i;
    for (int d = 6; d >= 0; --d, v /= 10) number[d] = char16_t(u'0' + v % 10);
    text.append(number, 7);
    text.append(kTail, 57);
    text += u'\n';
  }
  return text;
}

// One document per size, made once; its text also as a UTF-8 file for the peers.
struct TBigDoc {
  TWideEditor* View = nullptr;
  std::string File;
};

TBigDoc& BigDoc(int lines) {
  static std::map<int, TBigDoc> docs;
  TBigDoc& doc = docs[lines];
  if (!doc.View) {
    TWorld& w = World();
    const std::u16string text = NumberedLines(lines);
    doc.View = TNewEdit(*w.Form).NewDocument(0);
    doc.View->SetText(text);
    doc.File = qarvin::bench::DataFolder() + "/script-lines-" + std::to_string(lines) + ".txt";
    qarvin::bench::WriteFile(doc.File, QString::fromStdU16String(text).toStdString());
  }
  return doc;
}

// A site whose c is the caret of that document.
std::shared_ptr<TScriptSite> SiteOn(TWideEditor* view) {
  TWorld& w = World();
  w.Form->Tabs().SelectTab(w.Form->Tabs().IndexOfEditor(view));
  auto site = w.Host->CreateScriptSite(u"JScript");
  site->Engine().evaluate(QStringLiteral("var d = Documents.NewActiveDocument(), c = d.Caret, s = d.Search;"));
  return site;
}

// Every line of the document read by a script, its lengths summed.
void BM_LineStringLoop(benchmark::State& state) {
  TBigDoc& doc = BigDoc(int(state.range(0)));
  auto site = SiteOn(doc.View);
  const QString loop = QStringLiteral(
      "var total = 0; for (var i = 0, n = c.LineCount; i < n; ++i) total += c.LineString(i).length; total");
  for (auto _ : state) {
    QJSValue r = site->Engine().evaluate(loop);
    if (r.isError() || r.toInt() != 64 * int(state.range(0))) state.SkipWithError(r.toString().toUtf8().constData());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LineStringLoop)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// python3 doing the same loop over the file.
void BM_PeerPythonLines(benchmark::State& state) {
  TBigDoc& doc = BigDoc(int(state.range(0)));
  const std::string code = "t = 0\nfor l in open('" + doc.File + "', encoding='utf-8'):\n    t += len(l.rstrip('\\n'))\nprint(t)\n";
  for (auto _ : state) {
    const qarvin::bench::TChildRun run = qarvin::bench::RunChild({"python3", "-c", code}, true);
    if (!run.Ok) state.SkipWithError("python3 failed");
    state.SetIterationTime(run.WallSeconds);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PeerPythonLines)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Search.ReplaceAll with one match a line, then one undo that must restore the text: the replace is
// the timed figure, the undo a counter.
void BM_ReplaceAll(benchmark::State& state) {
  TBigDoc& doc = BigDoc(int(state.range(0)));
  auto site = SiteOn(doc.View);
  TBaseStrings& model = doc.View->Strings();
  const int length = model.TextLength();
  double undoSeconds = 0;
  for (auto _ : state) {
    const int undos = model.UndoCount();
    const double start = qarvin::bench::MonotonicSeconds();
    QJSValue r = site->Engine().evaluate(QStringLiteral("s.ReplaceAll('foo', 'barbaz')"));
    const double replaced = qarvin::bench::MonotonicSeconds();
    if (r.isError() || r.toInt() != int(state.range(0)) || model.UndoCount() != undos + 1 ||
        model.TextLength() != length + 3 * int(state.range(0))) {
      state.SkipWithError("replace-all did not make one step of every line");
      break;
    }
    site->Engine().evaluate(QStringLiteral("c.Undo()"));
    undoSeconds += qarvin::bench::MonotonicSeconds() - replaced;
    state.SetIterationTime(replaced - start);
    if (model.TextLength() != length || model.Copy(7, 57).find(u"foo") == std::u16string::npos) {
      state.SkipWithError("one undo did not restore the text");
      break;
    }
  }
  state.counters["undo_ms"] = benchmark::Counter(undoSeconds * 1e3 / double(std::max<int64_t>(1, state.iterations())));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceAll)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PeerSed(benchmark::State& state) {
  TBigDoc& doc = BigDoc(int(state.range(0)));
  for (auto _ : state) {
    const qarvin::bench::TChildRun run = qarvin::bench::RunChild({"sed", "-E", "s/foo/barbaz/g", doc.File});
    if (!run.Ok) state.SkipWithError("sed failed");
    state.SetIterationTime(run.WallSeconds);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PeerSed)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 100 000 reads of lines picked at random: the time per read must not grow with the document.
void BM_RandomLine(benchmark::State& state) {
  TBigDoc& doc = BigDoc(int(state.range(0)));
  auto site = SiteOn(doc.View);
  const QString loop = QStringLiteral(
      "var x = 12345, n = c.LineCount - 1, total = 0;"  // the last line, after the final LF, is empty
      "for (var i = 0; i < 100000; ++i) { x = (x * 48271) % 2147483647; total += c.LineString(x % n).length; }"
      "total");
  for (auto _ : state) {
    QJSValue r = site->Engine().evaluate(loop);
    if (r.isError() || r.toInt() != 6400000) state.SkipWithError(r.toString().toUtf8().constData());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RandomLine)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qarvin::TScriptedMessageDlg dialogs;
  qarvin::TWideMessageDlgScope scope(&dialogs);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
