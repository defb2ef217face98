// Key macro playback in the main window, in-process and off-screen: a macro of 10 keystrokes (eight
// typed letters, Home and Down) replayed 999 times at the top of a document of 1 M lines, beside
// `vim -es` replaying the same keystrokes (a register holding "Iabcdefgh<Esc>j", run 999 times) on
// the same file. Vim's figure includes reading and writing the file, so its open-and-quit time is
// measured too and taken off. Every figure is the median of at least 5 runs (QARVIN_BENCH_REPETITIONS).
//
// Target: 999 replays <= 2 s.
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchText.h"
#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "files/DataFolders.h"
#include "keymacro/KeyMacro.h"
#include "platform/ScriptedMessageDlg.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "shell/macro/KeyMacroUi.h"
#include "textmodel/BaseStrings.h"

namespace {

using namespace qarvin;
using namespace qarvin::bench;

constexpr int kLines = 1000000;
constexpr int kTimes = 999;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

std::string Lines() {
  std::string text;
  text.reserve(std::size_t(kLines) * 40);
  for (int i = 0; i < kLines; ++i) text += "line " + std::to_string(i) + " of the generated macro test file\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = Repetitions();
  QTemporaryDir temp;
  const std::string dir = temp.path().toStdString() + "/";
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir + "state"));
  TDataFolders folders;
  folders.UserDataDir = dir + "data/";
  folders.SettingsFile = folders.UserDataDir + "XML/Setting.xml";
  folders.MacroDir = folders.UserDataDir + "Macros/";
  PrepareUserDataDir(std::string(QARVIN_DATA_DIR) + "/", folders.UserDataDir);
  TScriptedMessageDlg dialogs;
  TWideMessageDlgScope scope(&dialogs);

  const std::string bytes = Lines();
  const std::string file = dir + "lines.txt";
  WriteFile(file, bytes);

  auto form = std::make_unique<TQarvinMainForm>(folders);
  form->resize(1000, 700);
  form->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  TFileInfoRec request;
  request.Path = QString::fromStdString(file).toStdU16String();
  TWideEditor* e = TNewEdit(*form).OpenDocument(request);
  if (!e) {
    std::fprintf(stderr, "bench_keymacro: the document did not open\n");
    return 1;
  }
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* ui = form->findChild<TKeyMacroUi*>(QStringLiteral("KeyMacro"));
  TWideKeyMacro& macro = ui->Macro();
  macro.SetControl(ui->ControlFor(e));

  // The ten keystrokes, recorded as typing them would record them.
  if (!macro.StartRecording()) return 1;
  for (char c : std::string("abcdefgh")) {
    macro.HandleMessage({kMacroKeyDown, std::uint16_t(c - 'a' + 'A'), 1, 0, 0, 0});
    macro.HandleMessage({kMacroChar, std::uint16_t(c), 1, 0, 0, 0});
  }
  macro.HandleMessage({kMacroKeyDown, 0x24, 1, 0, 0, 0});  // Home
  macro.HandleMessage({kMacroKeyDown, 0x28, 1, 0, 0, 0});  // Down
  macro.StopRecording();

  std::vector<double> ours;
  for (int r = 0; r < runs; ++r) {
    e->SetSelStart(0);
    e->SetSelLength(0);
    const double start = MonotonicSeconds();
    ui->Play(kTimes);
    ours.push_back(MonotonicSeconds() - start);
    QApplication::processEvents();
  }
  // Every run prefixed the first 999 lines once more.
  const std::u16string first = e->Strings().GetText().substr(0, 8 * runs);
  std::u16string expected;
  for (int r = 0; r < runs; ++r) expected += u"abcdefgh";
  if (first != expected) {
    std::fprintf(stderr, "bench_keymacro: the replay did not type what it should\n");
    return 1;
  }

  double vimTotal = -1, vimOpen = -1;
  if (HaveTool("vim")) {
    std::vector<double> total, open;
    const std::string copy = dir + "vim.txt";
    for (int r = 0; r < runs; ++r) {
      WriteFile(copy, bytes);
      open.push_back(RunChild({"vim", "-es", "-u", "NONE", "-i", "NONE", "-N", "-c", "wq", copy}, false, {}, true).WallSeconds);
      WriteFile(copy, bytes);
      const TChildRun run = RunChild({"vim", "-es", "-u", "NONE", "-i", "NONE", "-N", "-c", "let @q = \"Iabcdefgh\\<Esc>j\"",
                                      "-c", "normal! gg" + std::to_string(kTimes) + "@q", "-c", "wq", copy},
                                     false, {}, true);
      total.push_back(run.WallSeconds);
    }
    vimTotal = Median(total);
    vimOpen = Median(open);
  }
  const double oursMedian = Median(ours);
  const double vimReplay = vimTotal >= 0 ? std::max(1e-6, vimTotal - vimOpen) : -1;
  std::printf("keymacro: replay of a 10-key macro %d times on %d lines (median of %d)\n", kTimes, kLines, runs);
  if (vimTotal >= 0)
    std::printf("qarvin %.3f s; vim -es %.3f s (open+write alone %.3f s, replay %.3f s); ratio qarvin/vim replay %.2f; "
                "target <= 2 s: %s\n",
                oursMedian, vimTotal, vimOpen, vimReplay, oursMedian / vimReplay, oursMedian <= 2.0 ? "met" : "MISSED");
  else
    std::printf("qarvin %.3f s; vim not installed; target <= 2 s: %s\n", oursMedian, oursMedian <= 2.0 ? "met" : "MISSED");
  form.reset();
  return 0;
}
