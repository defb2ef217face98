// The main window with many documents, in-process and off-screen: 200 generated Japanese files of
// 20 KB opened into tabs (the memory each tab costs, the time to open them), switching tabs until the
// new document has painted, and typing into a document with and without its recovery journal.
//
// Targets: a tab switch <= 16 ms; the journal adds no measurable cost to a keystroke.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "BenchText.h"
#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "files/DataFolders.h"
#include "platform/ScriptedMessageDlg.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace {

using namespace qarvin;
using namespace qarvin::bench;

constexpr int kDocuments = 200;
constexpr std::size_t kDocumentBytes = 20 * 1000;
constexpr int kKeystrokes = 1000;

long ResidentKb() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
  }
  return kb;
}

// Notes the first paint of a widget after it was armed.
class TPaintWatch : public QObject {
 public:
  bool Painted = false;
  void Arm(QWidget* w) {
    Painted = false;
    if (FWatched != w) {
      if (FWatched) FWatched->removeEventFilter(this);
      FWatched = w;
      w->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) Painted = true;
    return QObject::eventFilter(o, e);
  }

 private:
  QWidget* FWatched = nullptr;
};

// A main window over a private data folder (the build's shipped data) and private journals.
struct TWorld {
  QTemporaryDir Temp;
  TDataFolders Folders;
  TScriptedMessageDlg Dialogs;
  std::unique_ptr<TWideMessageDlgScope> Scope;
  std::unique_ptr<TQarvinMainForm> Form;
  std::vector<std::string> Files;
  long KbBefore = 0, KbAfter = 0;
  double OpenSeconds = 0;

  TWorld() {
    const std::string dir = Temp.path().toStdString() + "/";
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir + "state"));
    Folders.UserDataDir = dir + "data/";
    Folders.SettingsFile = Folders.UserDataDir + "XML/Setting.xml";
    PrepareUserDataDir(std::string(QARVIN_DATA_DIR) + "/", Folders.UserDataDir);
    Scope = std::make_unique<TWideMessageDlgScope>(&Dialogs);
    // Different text in every file (each starts elsewhere in the generated text).
    const std::u16string text = GenerateJapaneseText(kDocumentBytes * 8);
    for (int i = 0; i < kDocuments; ++i) {
      std::size_t from = text.find(u'\n', (i % 64) * kDocumentBytes / 8) + 1;
      std::u16string part = text.substr(from, kDocumentBytes / 2);
      part.resize(part.rfind(u'\n') + 1);
      const std::string path = dir + "doc" + std::to_string(i) + ".txt";
      WriteFile(path, EncodeBytes(part, 65001));
      Files.push_back(path);
    }
    Form = std::make_unique<TQarvinMainForm>(Folders);
    Form->resize(1000, 700);
    Form->show();
    Pump();
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  void OpenAll() {
    KbBefore = ResidentKb();
    const double start = MonotonicSeconds();
    for (const std::string& path : Files) {
      TFileInfoRec r;
      r.Path = QString::fromStdString(path).toStdU16String();
      TNewEdit(*Form).OpenDocument(r);
    }
    Pump();
    OpenSeconds = MonotonicSeconds() - start;
    KbAfter = ResidentKb();
  }
};

TWorld& World() {
  static TWorld* world = new TWorld;  // lives until the process ends, with the application
  return *world;
}

void OpenTabs(benchmark::State& state) {
  TWorld& w = World();
  for (auto _ : state) {
    if (w.Form->Tabs().Count() < kDocuments) w.OpenAll();
    state.SetIterationTime(w.OpenSeconds);
  }
  state.counters["tabs"] = w.Form->Tabs().Count();
  state.counters["kb_per_tab"] = static_cast<double>(w.KbAfter - w.KbBefore) / kDocuments;
}

// Samples of every run, summed up at the end: medians and ratios.
std::map<std::string, std::vector<double>> Samples;

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The work is on the window's thread: its CPU time, beside the wall-clock time, tells the work from
// the waiting when the machine is shared.
double ThreadCpuSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void SwitchTab(benchmark::State& state) {
  TWorld& w = World();
  if (w.Form->Tabs().Count() < kDocuments) w.OpenAll();
  TPaintWatch watch;
  for (auto _ : state) {
    const double start = MonotonicSeconds(), cpuStart = ThreadCpuSeconds();
    w.Form->Execute("ActNextDoc");
    TWideEditor* e = w.Form->ActiveEditor();
    watch.Arm(e->viewport());
    for (int i = 0; i < 1000 && !watch.Painted; ++i) QApplication::processEvents();
    const double seconds = MonotonicSeconds() - start;
    state.SetIterationTime(seconds);
    if (!watch.Painted) {
      state.SkipWithError("the new tab's editor did not paint");
      break;
    }
    Samples["switch"].push_back(seconds);
    Samples["switch-cpu"].push_back(ThreadCpuSeconds() - cpuStart);
  }
}

// Keystrokes into the middle of an opened file; the repaint after each batch is outside the clock,
// so what is timed is the edit with (or without) what the journal adds to it.
void Type(benchmark::State& state, bool journal) {
  TWorld& w = World();
  if (w.Form->Tabs().Count() < kDocuments) w.OpenAll();
  TExChildForm* doc = w.Form->ActiveDocument();
  TWideEditor* e = doc->Editor();
  doc->JournalOff = !journal;
  for (auto _ : state) {
    e->SetSelStart(e->TextLength() / 2);
    const double start = MonotonicSeconds(), cpuStart = ThreadCpuSeconds();
    for (int i = 0; i < kKeystrokes; ++i) {
      if (i % 80 == 79) e->HandleKey(Qt::Key_Return, Qt::NoModifier);
      else e->TypeChar(u'あ');
    }
    const double perKey = (MonotonicSeconds() - start) / kKeystrokes;
    state.SetIterationTime(perKey);
    Samples[journal ? "journal" : "nojournal"].push_back(perKey);
    Samples[journal ? "journal-cpu" : "nojournal-cpu"].push_back((ThreadCpuSeconds() - cpuStart) / kKeystrokes);
    TWorld::Pump();
  }
  if (journal && !doc->Journal) state.SkipWithError("no journal was written");
  doc->JournalOff = false;
}
void TypeWithJournal(benchmark::State& s) { Type(s, true); }
void TypeWithoutJournal(benchmark::State& s) { Type(s, false); }

// Saving a 100 MB document (QARVIN_BENCH_MB) as Shift-JIS with CR LF through the window's own save
// (convert, write a temporary file, fsync, rename, flush the folder), beside iconv converting the same
// text from UTF-16LE to CP932 into a file that `sync FILE` then flushes.
struct TBigFile {
  std::string Sjis, Utf16, IconvOut;
  std::size_t Bytes = 0;
};

const TBigFile& BigFile() {
  static const TBigFile big = [] {
    TBigFile b;
    const std::string dir = DataFolder();
    const std::u16string crlf = GenerateJapaneseText(DataMegabytes() * 1000 * 1000);
    const std::string sjis = EncodeBytes(crlf, 932);
    b.Bytes = sjis.size();
    b.Sjis = dir + "/shell-save-sjis.txt";
    b.Utf16 = dir + "/shell-save-utf16le.txt";
    b.IconvOut = dir + "/shell-save-iconv-cp932.txt";
    WriteFile(b.Sjis, sjis);
    WriteFile(b.Utf16, std::string(reinterpret_cast<const char*>(crlf.data()), crlf.size() * 2));
    return b;
  }();
  return big;
}

void SaveSjis(benchmark::State& state) {
  TWorld& w = World();
  TFileInfoRec r;
  r.Path = QString::fromStdString(BigFile().Sjis).toStdU16String();
  TNewEdit(*w.Form).OpenDocument(r);
  TWorld::Pump();
  const int index = w.Form->Tabs().ActiveIndex();
  TExChildForm* doc = w.Form->ActiveDocument();
  doc->CodePage = 932;
  doc->RetCode = 0;
  for (auto _ : state) {
    const double start = MonotonicSeconds(), cpuStart = ThreadCpuSeconds();
    const bool ok = w.Form->SaveDocument(index);
    const double seconds = MonotonicSeconds() - start;
    Samples["save-cpu"].push_back(ThreadCpuSeconds() - cpuStart);
    state.SetIterationTime(seconds);
    if (!ok) {
      state.SkipWithError("the save failed");
      break;
    }
    Samples["save"].push_back(seconds);
  }
  w.Form->RemoveDocument(index);
}

void SaveIconv(benchmark::State& state) {
  const TBigFile& b = BigFile();
  const std::string script = "iconv -f UTF-16LE -t CP932 '" + b.Utf16 + "' > '" + b.IconvOut + "' && sync '" + b.IconvOut + "'";
  for (auto _ : state) {
    const TChildRun run = RunChild({"sh", "-c", script});
    if (!run.Ok) {
      state.SkipWithError("iconv or sync failed");
      break;
    }
    state.SetIterationTime(run.WallSeconds);
    Samples["iconv"].push_back(run.WallSeconds);
    Samples["iconv-cpu"].push_back(run.CpuSeconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int reps = Repetitions();
  benchmark::RegisterBenchmark("Shell/open-200-tabs", OpenTabs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Shell/switch-tab-to-paint", SwitchTab)
      ->Iterations(40)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Shell/save-SJIS-CRLF-fsync", SaveSjis)
      ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
  if (HaveTool("iconv"))
    benchmark::RegisterBenchmark("Shell/iconv-to-CP932-and-sync", SaveIconv)
        ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
  // The two typing runs alternate, so that neither sees a warmer or quieter machine than the other.
  for (int i = 0; i < reps; ++i) {
    benchmark::RegisterBenchmark("Shell/type-without-journal", TypeWithoutJournal)
        ->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Shell/type-with-journal", TypeWithJournal)
        ->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
  }
  benchmark::ConsoleReporter reporter(::isatty(1) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  TWorld& w = World();
  std::printf("\n%d documents of %zu KB (UTF-8 Japanese text), off-screen:\n", kDocuments, kDocumentBytes / 1000);
  if (w.KbAfter > 0)
    std::printf("  opened in %.0f ms; memory %.1f KB per tab (%.1f MB for all, resident before %.1f MB)\n",
                w.OpenSeconds * 1e3, static_cast<double>(w.KbAfter - w.KbBefore) / kDocuments,
                (w.KbAfter - w.KbBefore) / 1024.0, w.KbBefore / 1024.0);
  const double sw = Median(Samples["switch"]);
  if (sw >= 0)
    std::printf("  tab switch to the new tab's first paint: median %.2f ms of %zu (its CPU %.2f ms) (target <= 16 ms) %s\n",
                sw * 1e3, Samples["switch"].size(), Median(Samples["switch-cpu"]) * 1e3, sw <= 0.016 ? "ok" : "OVER");
  const double on = Median(Samples["journal"]), off = Median(Samples["nojournal"]);
  const double onCpu = Median(Samples["journal-cpu"]), offCpu = Median(Samples["nojournal-cpu"]);
  if (on >= 0 && off > 0 && offCpu > 0)
    std::printf("  keystroke: %.2f us with the recovery journal, %.2f us without (ratio %.3f); CPU %.2f us and %.2f us "
                "(ratio %.3f); medians of %zu batches of %d\n",
                on * 1e6, off * 1e6, on / off, onCpu * 1e6, offCpu * 1e6, onCpu / offCpu, Samples["journal"].size(),
                kKeystrokes);
  const double save = Median(Samples["save"]), iconv = Median(Samples["iconv"]);
  if (save >= 0)
    std::printf("  save %.1f MB as Shift-JIS CR LF with fsync: median %.0f ms (its CPU %.0f ms)\n", BigFile().Bytes / 1e6,
                save * 1e3, Median(Samples["save-cpu"]) * 1e3);
  if (iconv >= 0)
    std::printf("  iconv -f UTF-16LE -t CP932 of the same text + sync of its file: median %.0f ms (its CPU %.0f ms)\n",
                iconv * 1e3, Median(Samples["iconv-cpu"]) * 1e3);
  if (save >= 0 && iconv > 0)
    std::printf("  save ratio qarvin / (iconv + sync): %.2f (target <= 1.3) %s\n", save / iconv,
                save <= 1.3 * iconv ? "ok" : "OVER");
  std::fflush(stdout);
  benchmark::Shutdown();
  // The window and its documents go before the application does.
  w.Form.reset();
  return 0;
}
