// External tools and completion in the main window, in-process and off-screen, each beside the
// command-line tools that do the same work in one run:
//   1. a tool printing 100 MB of lines into the output panel (time, the longest stall of the window's
//      event loop, memory against the output's size), beside `cat FILE | wc -l`;
//   2. 100 MB through a tool's standard input while it writes as much back (panel hidden), beside
//      `cat FILE | cat > /dev/null`;
//   3. the completion popup over a 50,000-word dictionary: Ctrl+Space to the shown list, and the
//      filtering of one typed key.
// Targets: 1. <= 2 s, stall <= 50 ms, memory <= 2.5x; 2. <= 1 s; 3. popup <= 150 ms, key <= 5 ms.
// BENCH_MB sets the size (default 100).
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/WideEditor.h"
#include "files/DataFolders.h"
#include "platform/ScriptedMessageDlg.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "shell/tools/CompForm.h"
#include "shell/tools/OutputPanel.h"
#include "shell/tools/ToolRunner.h"
#include "syntax/Foundation.h"

namespace {

using namespace qarvin;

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

double Seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

double ShellSeconds(const std::string& command) {
  QElapsedTimer t;
  t.start();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(t);
}

// The longest gap between two ticks of a 5 ms timer: how long the window could not answer.
struct TStallWatch {
  QTimer Timer;
  QElapsedTimer Clock;
  double Last = 0, Longest = 0, LongestEnd = 0;  // LongestEnd: when the longest gap ended
  int Over = 0;                                    // gaps over the 50 ms target
  int Ticks = 0;
  TStallWatch() {
    Timer.setInterval(5);
    QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(Seconds(Clock)); });
  }
  void Tick(double now) {
    if (now - Last > 0.05) ++Over;
    ++Ticks;
    if (now - Last > Longest) {
      Longest = now - Last;
      LongestEnd = now;
    }
    Last = now;
  }
  void Start() {
    Clock.start();
    Last = 0;
    Longest = 0;
    LongestEnd = 0;
    Over = 0;
    Ticks = 0;
    Timer.start();
  }
  double Stop() {
    Tick(Seconds(Clock));
    Timer.stop();
    return Longest;
  }
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The longest piece of work the window's thread did for one event (outermost dispatches only: what a
// handler costs with everything it sends on). Its processor time says how much of a long gap was the
// handler itself and how much a loaded machine taking the processor away.
class TTimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  double LongestWall = 0, LongestCpu = 0;
  std::string LongestWhat;
  void Reset() {
    LongestWall = LongestCpu = 0;
    LongestWhat.clear();
  }
  bool notify(QObject* receiver, QEvent* event) override {
    if (FDepth > 0) {
      ++FDepth;
      const bool r = QApplication::notify(receiver, event);
      --FDepth;
      return r;
    }
    const QEvent::Type type = event->type();
    const char* what = receiver->metaObject()->className();
    QElapsedTimer wall;
    wall.start();
    const double cpu = ThreadCpuSeconds();
    ++FDepth;
    const bool r = QApplication::notify(receiver, event);
    --FDepth;
    const double spentCpu = ThreadCpuSeconds() - cpu, spentWall = Seconds(wall);
    if (spentWall > LongestWall) {
      LongestWall = spentWall;
      LongestCpu = spentCpu;
      const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
      LongestWhat = std::string(what) + " " + (name ? name : std::to_string(type));
    }
    return r;
  }

 private:
  int FDepth = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TTimedApplication app(argc, argv);
  const std::size_t mb = std::getenv("BENCH_MB") ? std::strtoul(std::getenv("BENCH_MB"), nullptr, 10) : 100;
  QTemporaryDir temp;
  const std::string dir = temp.path().toStdString() + "/";
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir + "state"));
  TDataFolders folders;
  folders.UserDataDir = dir + "data/";
  folders.SettingsFile = folders.UserDataDir + "XML/Setting.xml";
  PrepareUserDataDir(std::string(QARVIN_DATA_DIR) + "/", folders.UserDataDir);
  TScriptedMessageDlg dialogs;
  TWideMessageDlgScope scope(&dialogs);

  // Lines of varied length, like a build log.
  const std::string file = dir + "out.txt";
  std::size_t lines = 0;
  {
    std::ofstream out(file, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    for (std::size_t i = 0; written < mb * 1000000; ++i) {
      line = "src/module" + std::to_string(i % 97) + "/file" + std::to_string(i % 1013) + ".cpp:" +
             std::to_string(i % 5000 + 1) + ":" + std::to_string(i % 80 + 1) + ": warning: unused value " +
             std::string(i % 23, 'x') + "\n";
      out << line;
      written += line.size();
      ++lines;
    }
  }
  const double bytes = static_cast<double>(mb) * 1e6;

  auto form = std::make_unique<TQarvinMainForm>(folders);
  form->resize(1000, 700);
  form->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  TToolRunner& tools = *ToolsOf(*form);
  TStallWatch stall;

  // 1. Output into the panel.
  const double peer1 = ShellSeconds("cat '" + file + "' | wc -l > /dev/null");
  tools.Panel().show();
  const long kbBefore = ResidentKb();
  QElapsedTimer t;
  stall.Start();
  app.Reset();
  t.start();
  tools.RunConsoleTool(QStringLiteral("cat '%1'").arg(QString::fromStdString(file)), QString(), {});
  const double run1 = Seconds(t);
  const double stall1 = stall.Stop();
  const double stallEnd1 = stall.LongestEnd;
  const int over1 = stall.Over;
  const double meanGap1 = run1 / std::max(1, stall.Ticks);
  const double event1 = app.LongestWall, eventCpu1 = app.LongestCpu;
  const std::string eventWhat1 = app.LongestWhat;
  const long kbAfter = ResidentKb();
  const std::size_t shown = tools.Panel().List()->Lines().Count();
  t.start();
  tools.Panel().List()->Clear();  // the panel menu's clear item: everything freed at once
  const double clear1 = Seconds(t);
  tools.Panel().hide();

  // 1b. One line of 20 MB: the run, and a redraw of the panel showing it.
  tools.Panel().show();
  stall.Start();
  app.Reset();
  t.start();
  tools.RunConsoleTool(QStringLiteral("head -c 20000000 /dev/zero | tr '\\0' x; echo; echo end"), QString(), {});
  const double runLong = Seconds(t);
  const double stallLong = stall.Stop();
  const double eventLong = app.LongestWall;
  const bool longWhole = tools.Panel().List()->Lines().Count() == 2 &&
                         tools.Panel().List()->Lines().Line(0).size() == 20000000;
  tools.Panel().List()->SetCurrentRow(0);
  QApplication::processEvents();
  t.start();
  tools.Panel().List()->viewport()->repaint();
  const double repaintLong = Seconds(t);
  tools.Panel().List()->Clear();
  tools.Panel().hide();

  // 2. Input and output at once, the panel hidden.
  const double peer2 = ShellSeconds("cat '" + file + "' | cat > /dev/null");
  QByteArray input;
  {
    std::ifstream in(file, std::ios::binary);
    input.resize(static_cast<qsizetype>(mb * 1000000 + 4096));
    in.read(input.data(), input.size());
    input.resize(static_cast<qsizetype>(in.gcount()));
  }
  stall.Start();
  app.Reset();
  t.start();
  const int code2 = tools.RunConsoleTool(QStringLiteral("cat"), QString(), input);
  const double run2 = Seconds(t);
  const double stall2 = stall.Stop();
  const double event2 = app.LongestWall;
  input.clear();

  // 3. Completion over 50,000 words.
  constexpr int kWords = 50000;
  {
    std::ofstream out(folders.UserDataDir + "Complete/Text.xml", std::ios::binary);
    out << "<complete>\n";
    for (int i = 0; i < kWords; ++i) {
      std::string w;
      for (int v = i * 7919 % 456976, k = 0; k < 4; ++k, v /= 26) w.push_back(static_cast<char>('a' + v % 26));
      out << "<tag element=\"" << w << "word" << i << "\" hint=\"hint " << i << "\"/>\n";
    }
    out << "</complete>\n";
  }
  std::vector<double> reads;
  for (int run = 0; run < 7; ++run) {
    t.start();
    const auto d = ReadCompDictionary(folders.UserDataDir + "Complete/Text.xml", false);
    reads.push_back(Seconds(t));
    if (!d) return 1;
  }
  std::sort(reads.begin(), reads.end());
  TWideEditor* e = form->ActiveEditor();
  e->FileType()->Options.CompletionEnabled = 1;
  e->setFocus();
  TCompletion& completion = *CompletionOf(*form);
  std::vector<double> opens, keys;
  for (int run = 0; run < 7; ++run) {
    t.start();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    QApplication::sendEvent(e, &space);
    QApplication::processEvents();
    opens.push_back(Seconds(t));
    TCompForm* popup = completion.Current();
    if (!popup) {
      std::printf("the completion popup did not open\n");
      return 1;
    }
    for (const char* k : {"b", "c", "d"}) {
      t.start();
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(k));
      QApplication::sendEvent(popup->List(), &key);
      QApplication::processEvents();
      keys.push_back(Seconds(t));
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popup->List(), &escape);
    QApplication::processEvents();
    e->SetText(u"");
  }
  std::sort(opens.begin(), opens.end());
  std::sort(keys.begin(), keys.end());
  const double open = opens[opens.size() / 2], key = keys[keys.size() / 2];

  std::string load = "unknown";
  if (std::ifstream in("/proc/loadavg"); in) std::getline(in, load);
  std::printf("Tools and completion, release build, off-screen; %zu MB, %zu lines; load average %s:\n", mb, lines,
              load.c_str());
  std::printf("  1. tool printing into the output panel: %.2f s (target <= 2 s) %s; longest stall %.0f ms (target <= 50 ms) %s;\n"
              "     memory %.1f MB for %.0f MB of output = %.2fx (target <= 2.5x) %s; %zu lines shown\n"
              "     cat | wc -l of the same file: %.2f s; ratio %.1f\n",
              run1, run1 <= 2 ? "ok" : "OVER", stall1 * 1e3, stall1 <= 0.05 ? "ok" : "OVER",
              (kbAfter - kbBefore) / 1024.0, bytes / 1048576.0, (kbAfter - kbBefore) * 1024.0 / bytes,
              (kbAfter - kbBefore) * 1024.0 / bytes <= 2.5 ? "ok" : "OVER", shown, peer1, run1 / peer1);
  std::printf("     mean gap between ticks %.1f ms; %d stalls over 50 ms; the longest ended %.2f s into the run; longest single event on the window's thread %.1f ms"
              " (processor %.1f ms): %s; clearing the panel %.1f ms\n",
              meanGap1 * 1e3, over1, stallEnd1, event1 * 1e3, eventCpu1 * 1e3, eventWhat1.c_str(), clear1 * 1e3);
  std::printf("  1b. one line of 20 MB: %.2f s, longest stall %.0f ms, longest event %.1f ms, line %s;"
              " redrawing the panel with it on screen %.1f ms\n",
              runLong, stallLong * 1e3, eventLong * 1e3, longWhole ? "whole" : "NOT WHOLE", repaintLong * 1e3);
  std::printf("  2. %zu MB through a tool's standard input while it writes it back: %.2f s (target <= 1 s) %s; exit %d;"
              " longest stall %.0f ms, longest event %.1f ms\n     cat | cat > /dev/null of the same file: %.2f s; ratio %.1f\n",
              mb, run2, run2 <= 1 ? "ok" : "OVER", code2, stall2 * 1e3, event2 * 1e3, peer2, run2 / peer2);
  std::printf("  3. completion over %d words: popup %.1f ms (target <= 150 ms) %s; filtering one key %.2f ms (target <= 5 ms) %s"
              " (medians of %zu and %zu)\n",
              kWords, open * 1e3, open <= 0.15 ? "ok" : "OVER", key * 1e3, key <= 0.005 ? "ok" : "OVER", opens.size(),
              keys.size());
  std::printf("     of which reading the dictionary file: %.1f ms\n", reads[reads.size() / 2] * 1e3);
  std::fflush(stdout);
  form.reset();
  return 0;
}
