// Project items that run console programs, with their output in the output panel as console tools
// have it, and saving a large project behind a progress window while the window keeps its events.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>

#include <filesystem>

#include "ShellFixture.h"
#include "project/ProjectFile.h"
#include "project/ProjectOps.h"
#include "shell/project/ProjectModel.h"
#include "shell/project/ProjectPanel.h"
#include "shell/tools/OutputPanel.h"
#include "shell/tools/ToolRunner.h"

namespace qarvin {
namespace {

class ProjectRunAndSaveTest : public ShellFixture {
 protected:
  TProjectPanel& Panel() {
    TProjectPanel* p = ProjectPanelOf(Shown());
    EXPECT_NE(p, nullptr);
    return *p;
  }
  void NewProject() {
    Form().DialogShown = [](QDialog& d) {
      if (auto* name = d.findChild<QLineEdit*>(QStringLiteral("Name"))) name->setText(QStringLiteral("P"));
      return true;
    };
    ASSERT_TRUE(Form().Execute("ActProjectNewP"));
  }
  TProjectNode* Add(std::unique_ptr<TProjectNode> n) {
    std::vector<std::unique_ptr<TProjectNode>> one;
    one.push_back(std::move(n));
    TProjectModel& m = Panel().Model();
    return m.InsertFirst(m.Tree().ProjectRoot(), std::move(one));
  }
  std::vector<std::string> OutputLines() {
    std::vector<std::string> out;
    const TOutputLines& lines = ToolsOf(Form())->Panel().List()->Lines();
    for (std::size_t i = 0; i < lines.Count(); ++i)
      out.push_back(QString::fromStdU16String(std::u16string(lines.Line(i))).toStdString());
    return out;
  }
};

using V = std::vector<std::string>;

// The console flag and the input bits decide where the program's output goes and what it reads.
TEST_F(ProjectRunAndSaveTest, ConsoleApplicationItemsShowTheirOutputInThePanel) {
  TProjectPanel& p = Panel();
  NewProject();
  std::vector<QString> started;
  p.StartProgram = [&](const QString& command, const QString&, bool) { started.push_back(command); };
  ToolsOf(Form())->Panel().show();
  const std::string tool = Write("tool.sh", "#!/bin/sh\nwhile IFS= read -r l || [ -n \"$l\" ]; do echo \"in: $l\"; done\necho \"args: $*\"\necho oops >&2\n");
  ::chmod(tool.c_str(), 0755);
  TWideEditor* e = Open(Write("doc.txt", ""));
  ASSERT_NE(e, nullptr);
  Edit(e, u"first 行\nsecond\n");
  e->SetSelStart(0);
  e->SetSelLength(5);  // "first"

  const struct {
    std::uint32_t Flags;
    V Lines;  // the output panel afterwards
    std::size_t Started;
  } cases[] = {
      {kFlagConsole | kFlagInputAll, {"in: first 行", "in: second", "args: doc.txt", "oops"}, 0},
      {kFlagConsole | kFlagInputSelection, {"in: first", "args: doc.txt", "oops"}, 0},
      {kFlagConsole | kFlagInputNone, {"args: doc.txt", "oops"}, 0},
      // Without the console flag the program starts on its own and the panel stays as it was.
      {kFlagInputAll, {"args: doc.txt", "oops"}, 1},
  };
  bool asked = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flags);
    TProjectNode* app = Add(MakeFileItem(QString::fromStdString(tool).toStdU16String()));
    app->Data.Kind = 9;
    app->Data.AppPath = app->Data.Path;
    app->Data.Params = u"%n";
    app->Data.Flags = c.Flags;
    if (!asked) FDialogs.Expect(u"プロジェクトのアイテムを実行します。", TModalResult::Yes);
    asked = true;
    // The panel keeps the last run's lines only when a new run replaces them; start each case clean.
    if (c.Flags & kFlagConsole) ToolsOf(Form())->Panel().List()->Clear();
    p.OpenItem(app);
    EXPECT_EQ(OutputLines(), c.Lines);
    EXPECT_EQ(started.size(), c.Started);
  }
  EXPECT_TRUE(FDialogs.Done());
}

// A tool's working folder may name the selected project item (%j); a project item's %r and %c are the
// tools' own: the caret's line, and its column or 0 at the end of its row.
TEST_F(ProjectRunAndSaveTest, ToolsSeeTheSelectedItemAndItemsSeeTheCaretAsToolsDo) {
  TProjectPanel& p = Panel();
  NewProject();
  ToolsOf(Form())->Panel().show();
  const std::string folder = FDir + "item dir";
  std::filesystem::create_directories(folder);
  TProjectNode* item = Add(MakeFileItem(QString::fromStdString(folder).toStdU16String()));
  p.Select(item);
  ToolsOf(Form())->RunTool(TToolInfo{u"pwd", u"", u"%j", 1, 0});
  EXPECT_EQ(OutputLines(), V{folder});

  TWideEditor* e = Open(Write("doc.txt", ""));
  ASSERT_NE(e, nullptr);
  Edit(e, u"one\ntwo\n");
  TProjectNode* app = Add(MakeFileItem(u"/bin/echo"));
  app->Data.Kind = 9;
  app->Data.AppPath = app->Data.Path;
  app->Data.Params = u"%r:%c";
  app->Data.Flags = kFlagConsole | kFlagInputNone;
  FDialogs.Expect(u"プロジェクトのアイテムを実行します。", TModalResult::Yes);
  const struct {
    int Caret;
    std::string Line;
  } cases[] = {{5, "2:2"}, {3, "1:0"}, {0, "1:1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caret);
    e->SetSelStart(c.Caret);
    ToolsOf(Form())->Panel().List()->Clear();
    p.OpenItem(app);
    EXPECT_EQ(OutputLines(), V{c.Line});
  }
  EXPECT_TRUE(FDialogs.Done());
}

// More than a thousand items: the save runs behind a progress window of 2 x items + 3 steps while the
// window goes on handling its events, with its commands held; a small project is written at once.
TEST_F(ProjectRunAndSaveTest, ALargeProjectSavesBehindAProgressWindow) {
  const struct {
    int Files;
    bool Progress;
  } cases[] = {{2000, true}, {100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Files);
    TProjectPanel& p = Panel();
    NewProject();
    for (int i = 0; i < c.Files; ++i) Add(MakeFileItem(u"/nowhere/file" + QString::number(i).toStdU16String() + u".txt"));
    const std::size_t nodes = p.Model().Tree().Count();
    bool ranDuringSave = false, modal = false, viewEnabled = true;
    int maximum = -1;
    QTimer::singleShot(0, &Form(), [&] {
      ranDuringSave = true;
      modal = Form().Modal();
      viewEnabled = p.View()->isEnabled();
      if (auto* d = Form().findChild<QProgressDialog*>(QStringLiteral("ProjectSaveProgress"))) maximum = d->maximum();
    });
    const std::string path = FDir + "big" + std::to_string(c.Files) + ".qapd";
    ASSERT_TRUE(p.SaveProject(QString::fromStdString(path)));
    EXPECT_EQ(ranDuringSave, c.Progress);
    if (c.Progress) {
      EXPECT_TRUE(modal);
      EXPECT_FALSE(viewEnabled);
      EXPECT_EQ(maximum, int(2 * nodes + 3));
    }
    EXPECT_FALSE(Form().Modal());
    EXPECT_TRUE(p.View()->isEnabled());
    EXPECT_FALSE(p.Modified());
    EXPECT_EQ(Read(path), WriteProjectData(p.Model().Tree()).Bytes);
    EXPECT_EQ(Form().findChild<QProgressDialog*>(QStringLiteral("ProjectSaveProgress")), nullptr);
    Pump();
  }
}

}  // namespace
}  // namespace qarvin
