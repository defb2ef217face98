// The script host's costs: one late-bound call from a script, making a site, and what a script's
// event handlers add to a keystroke. Runs the real main window off-screen.
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/WideEditor.h"
#include "files/DataFolders.h"
#include "platform/ScriptedMessageDlg.h"
#include "scripting/ScriptHost.h"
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
