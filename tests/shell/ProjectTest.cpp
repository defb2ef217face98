#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include "ShellFixture.h"
#include "project/ProjectFile.h"
#include "project/ProjectOps.h"
#include "shell/project/DirTreeView.h"
#include "shell/project/ProjectModel.h"
#include "shell/project/ProjectPanel.h"
#include "shell/search/SearchUi.h"

namespace qarvin {
namespace {

class ProjectTest : public ShellFixture {
 protected:
  TProjectPanel& Panel() {
    TProjectPanel* p = ProjectPanelOf(Form());
    EXPECT_NE(p, nullptr);
    return *p;
  }
  // Every dialog answered: line edits by object name, file dialogs with a path.
  void Answer(std::map<QString, QString> lines, QString file = {}, bool ok = true) {
    Form().DialogShown = [lines, file, ok](QDialog& d) {
      for (auto& [name, value] : lines)
        if (auto* e = d.findChild<QLineEdit*>(name)) e->setText(value);
      if (auto* f = qobject_cast<QFileDialog*>(&d); f && !file.isEmpty()) f->selectFile(file);
      return ok;
    };
  }
  // A project with a group and a file, saved nowhere yet.
  void MakeProject() {
    Answer({{"Name", "Demo"}});
    ASSERT_TRUE(Form().Execute("ActProjectNewP"));
    TProjectPanel& p = Panel();
    Write("a.txt", "alpha\n");
    Write("b.c", "int b;\n");
    p.AddFilePaths({QString::fromStdString(FDir + "a.txt"), QString::fromStdString(FDir + "b.c")}, nullptr);
  }
  std::size_t Count() { return Panel().Model().Tree().Count(); }
  QString Path(const std::string& name) { return QString::fromStdString(FDir + name); }
};

TEST_F(ProjectTest, NewSaveAndLoadGiveTheSameTreeAndADamagedFileKeepsIt) {
  Shown();
  MakeProject();
  TProjectPanel& p = Panel();
  EXPECT_TRUE(p.isVisible());
  EXPECT_TRUE(p.Modified());
  EXPECT_EQ(Count(), 4u);
  // The save dialog's name gets the extension.
  Answer({}, Path("demo"));
  ASSERT_TRUE(Form().Execute("ActProjectSaveP"));
  EXPECT_EQ(p.FileName(), Path("demo.qapd"));
  EXPECT_FALSE(p.Modified());
  const std::string saved = Read(FDir + "demo.qapd");
  TProjectReadResult r = ReadProjectData(saved);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.Roots[0]->Caption, u"Demo");
  ASSERT_EQ(r.Roots[0]->Children.size(), 2u);
  EXPECT_EQ(r.Roots[0]->Children[0]->Caption, u"b.c");  // the last added stands first

  // A damaged file: reported, and the tree, its file name and its state stay.
  std::string damaged = saved;
  damaged.resize(damaged.size() - 5);
  Write("damaged.qapd", damaged);
  FDialogs.Expect(u"読み込みエラー。", TModalResult::Ok);
  EXPECT_FALSE(p.LoadProject(Path("damaged.qapd"), false));
  EXPECT_EQ(Count(), 4u);
  EXPECT_EQ(p.FileName(), Path("demo.qapd"));
  Write("other.txt", "not a project at all");
  FDialogs.Expect(u"プロジェクトデータファイルではない可能性があります。", TModalResult::Ok);
  EXPECT_FALSE(p.LoadProject(Path("other.txt"), false));
  EXPECT_EQ(Count(), 4u);
  EXPECT_TRUE(FDialogs.Done());

  // Loading the saved file again gives the same bytes on the next save.
  ASSERT_TRUE(p.LoadProject(Path("demo.qapd"), false));
  ASSERT_TRUE(p.SaveProject(Path("again.qapd")));
  EXPECT_EQ(Read(FDir + "again.qapd"), saved);
}

TEST_F(ProjectTest, AModifiedProjectIsNeverReplacedWithoutTheQuestion) {
  Shown();
  MakeProject();
  TProjectPanel& p = Panel();
  ASSERT_TRUE(p.SaveProject(Path("one.qapd")));
  ASSERT_TRUE(p.SaveProject(Path("two.qapd")));
  p.AddFilePaths({Path("a.txt")}, nullptr);
  // A project file from the command line asks first; Cancel keeps everything.
  FDialogs.Expect(u"変更あり。", TModalResult::Cancel);
  TFileInfoRec r;
  r.Path = Path("one.qapd").toStdU16String();
  Form().OpenFiles({r});
  EXPECT_EQ(Count(), 5u);
  EXPECT_EQ(p.FileName(), Path("two.qapd"));
  // No drops the changes and loads it; it never became a text document.
  FDialogs.Expect(u"変更あり。", TModalResult::No);
  Form().OpenFiles({r});
  EXPECT_EQ(p.FileName(), Path("one.qapd"));
  EXPECT_EQ(Count(), 4u);
  for (int i = 0; i < Tabs().Count(); ++i) EXPECT_FALSE(Tabs().Document(i)->FileName.endsWith(".qapd"));
  // The exit question: Cancel keeps the window.
  p.AddFilePaths({Path("a.txt")}, nullptr);
  FDialogs.Expect(u"変更あり。", TModalResult::Cancel);
  EXPECT_FALSE(Form().close());
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(ProjectTest, TheLastProjectComesBackAtTheNextStart) {
  Shown();
  MakeProject();
  ASSERT_TRUE(Panel().SaveProject(Path("last.qapd")));
  ASSERT_TRUE(Form().close());
  FForm.reset();
  Shown();
  EXPECT_EQ(Panel().FileName(), Path("last.qapd"));
  EXPECT_EQ(Count(), 4u);
}

TEST_F(ProjectTest, DoubleClickPerKind) {
  Shown();
  MakeProject();
  TProjectPanel& p = Panel();
  std::vector<std::pair<QString, QString>> started;
  p.StartProgram = [&](const QString& command, const QString& dir, bool) { started.push_back({command, dir}); };
  std::vector<QString> opened;
  Form().OpenUrl = [&](const QString& a) { opened.push_back(a); };
  TProjectModel& m = p.Model();
  TProjectNode* root = m.Tree().ProjectRoot();
  auto add = [&](std::unique_ptr<TProjectNode> n) {
    std::vector<std::unique_ptr<TProjectNode>> one;
    one.push_back(std::move(n));
    return m.InsertFirst(root, std::move(one));
  };

  // A fixed text: escapes expanded, the caret at \c.
  TWideEditor* e = Form().ActiveEditor();
  ASSERT_NE(e, nullptr);
  p.OpenItem(add(MakeFixedTextItem(u"(\\c)\\n;")));
  EXPECT_EQ(e->GetText(), u"()\n;");
  EXPECT_EQ(e->SelStart(), 1);

  // A file with action 0 opens as a document.
  p.OpenItem(root->Children.back().get());
  EXPECT_EQ(ActiveName(), "a.txt");

  // A program asks once per project, showing the real command with the hostile name quoted.
  const std::string hostile = Write("x'; touch pwned #.sh", "");
  chmod(hostile.c_str(), 0755);
  TProjectNode* app = add(MakeFileItem(QString::fromStdString(hostile).toStdU16String()));
  app->Data.Kind = 9;
  app->Data.AppPath = app->Data.Path;
  app->Data.Params = u"%n";
  FDialogs.Expect(u"プロジェクトのアイテムを実行します。", TModalResult::No);
  p.OpenItem(app);
  EXPECT_TRUE(started.empty());
  FDialogs.Expect(u"プロジェクトのアイテムを実行します。", TModalResult::Yes);
  p.OpenItem(app);
  p.OpenItem(app);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].first, QString::fromStdU16String(ShellQuote(app->Data.AppPath)) + " 'a.txt'");
  EXPECT_TRUE(FDialogs.Asked().back().Message.find(u"touch pwned") != std::u16string::npos);

  // Addresses: the web opens directly, another scheme asks (No: nothing opens).
  p.OpenItem(add(MakeInternetItem(u"web", u"https://example.org/")));
  FDialogs.Expect(u"アドレスを開きます。", TModalResult::No);
  p.OpenItem(add(MakeInternetItem(u"local", u"file:///etc/passwd")));
  EXPECT_EQ(opened, (std::vector<QString>{"https://example.org/"}));

  // A missing file is reported, nothing opens.
  FDialogs.Expect(u"ファイルが見つかりません。", TModalResult::Ok);
  p.OpenItem(add(MakeFileItem(u"/nonexistent/file.txt")));
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(ProjectTest, CopyPasteRecycleAndTheFilesOfASearch) {
  Shown();
  MakeProject();
  TProjectPanel& p = Panel();
  TProjectModel& m = p.Model();
  TProjectNode* root = m.Tree().ProjectRoot();
  std::vector<std::unique_ptr<TProjectNode>> g;
  g.push_back(MakeGroupItem(u"grp", u"", 3));
  TProjectNode* group = m.InsertFirst(root, std::move(g));
  p.AddFilePaths({Path("a.txt")}, group);
  // A group pasted "under" a file item lands under the file's parent.
  p.Select(group);
  Form().Execute("ActCopyP");
  p.Select(root->Children.back().get());
  Form().Execute("ActPasteP");
  ASSERT_EQ(root->Children.size(), 4u);
  EXPECT_EQ(root->Children[0]->Caption, u"grp");
  EXPECT_EQ(root->Children[0]->Children.size(), 1u);
  EXPECT_EQ(root->Children[0]->Kind(), 3);
  // Delete moves to the box; emptying asks.
  p.Select(root->Children[0].get());
  Form().Execute("ActDeleteP");
  EXPECT_EQ(m.Tree().RecycleBox()->Children.size(), 1u);
  FDialogs.Expect(u"ごみ箱。", TModalResult::Yes);
  Form().Execute("ActClearRecycleBoxP");
  EXPECT_TRUE(m.Tree().RecycleBox()->Children.empty());
  FDialogs.Expect(u"ごみ箱。", TModalResult::Ok);
  Form().Execute("ActClearRecycleBoxP");
  EXPECT_TRUE(FDialogs.Done());
  // The grep interface: the files below the selected group.
  p.Select(group->Children[0].get());
  EXPECT_EQ(ProjectSearchFiles(Form()), (std::vector<std::u16string>{Path("a.txt").toStdU16String()}));
}

// The grep's project mode reaches the project tree through the window: its files, as the grep reads
// paths, with the whole project searched when nothing is selected.
TEST_F(ProjectTest, GrepInProjectModeSearchesTheProjectTreesFiles) {
  Shown();
  MakeProject();
  TSearchUi* search = TSearchUi::Of(Form());
  ASSERT_NE(search, nullptr);
  ASSERT_NE(search->ProjectSource(), nullptr);
  Panel().Select(Panel().Model().Tree().ProjectRoot());
  std::vector<std::string> files = search->ProjectSource()->SelectedGroupFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{FDir + "a.txt", FDir + "b.c"}));
}

TEST_F(ProjectTest, ADroppedFolderBecomesALinkedGroupWithItsContent) {
  mkdir((FDir + "drop").c_str(), 0755);
  mkdir((FDir + "drop/inner").c_str(), 0755);
  Write("drop/x.txt", "x\n");
  Write("drop/inner/y.txt", "y\n");
  symlink((FDir + "drop").c_str(), (FDir + "drop/inner/loop").c_str());
  Shown();
  MakeProject();
  TProjectPanel& p = Panel();
  TProjectNode* root = p.Model().Tree().ProjectRoot();
  // Dropped in the recycle box: the items go to the project root instead.
  p.AddFilePaths({Path("drop")}, p.Model().Tree().RecycleBox());
  ASSERT_EQ(root->Children.size(), 3u);
  const TProjectNode& g = *root->Children[0];
  EXPECT_EQ(g.Caption, u"drop");
  EXPECT_EQ(g.Data.Path, Path("drop").toStdU16String());
  ASSERT_EQ(g.Children.size(), 2u);
  EXPECT_EQ(g.Children[0]->Caption, u"inner");
  EXPECT_EQ(g.Children[0]->Children.size(), 1u);  // the link back to the folder is not entered
  EXPECT_EQ(g.Children[1]->Caption, u"x.txt");
  EXPECT_TRUE(p.Model().Tree().RecycleBox()->Children.empty());
}

TEST_F(ProjectTest, FolderTreeListsMaskedFilesAndOpensThemByTheRules) {
  mkdir((FDir + "tree").c_str(), 0755);
  mkdir((FDir + "tree/sub").c_str(), 0755);
  Write("tree/one.txt", "one\n");
  Write("tree/TWO.TXT", "two\n");
  Write("tree/three.c", "three\n");
  Write("tree/.hidden.txt", "h\n");
  mkfifo((FDir + "tree/fifo.txt").c_str(), 0600);
  Shown();
  auto* tree = Form().findChild<TWideDirTreeView*>("DirTree");
  ASSERT_NE(tree, nullptr);
  TDirTreeModel& m = tree->Model();
  m.Roots = {Path("tree")};
  m.FileMask = {".txt"};
  tree->DblClickFileMask = {"*.txt"};
  m.Rebuild();
  const QModelIndex root = m.index(0, 0);
  ASSERT_TRUE(m.canFetchMore(root));
  m.fetchMore(root);
  QStringList names;
  for (int i = 0; i < m.rowCount(root); ++i) names << m.data(m.index(i, 0, root), Qt::DisplayRole).toString();
  EXPECT_EQ(names, (QStringList{"sub", "one.txt", "TWO.TXT"}));
  std::vector<QString> opened;
  Form().OpenUrl = [&](const QString& a) { opened.push_back(a); };
  tree->OpenNode(m.index(2, 0, root), false);  // .TXT is in the double-click list
  EXPECT_EQ(ActiveName(), "TWO.TXT");
  m.FileMask = {};
  m.Rebuild();
  m.fetchMore(m.index(0, 0));
  const QModelIndex r2 = m.index(0, 0);
  int cRow = -1;
  for (int i = 0; i < m.rowCount(r2); ++i)
    if (m.data(m.index(i, 0, r2), Qt::DisplayRole) == "three.c") cRow = i;
  ASSERT_GE(cRow, 0);
  tree->OpenNode(m.index(cRow, 0, r2), false);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].endsWith("three.c"));
  // Enter opens as a document whatever the list says.
  tree->setCurrentIndex(m.index(cRow, 0, r2));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(ActiveName(), "three.c");
}

}  // namespace
}  // namespace qarvin
