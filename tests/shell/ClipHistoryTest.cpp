// The clipboard history on the main window: capture, the panel, the dialog and the history file.
#include <QClipboard>
#include <QDialog>
#include <QDockWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "ShellFixture.h"
#include "settings/Settings.h"
#include "shell/cliphistory/WideClipWatch.h"

namespace qarvin {
namespace {

class ClipHistoryTest : public ShellFixture {
 protected:
  // The history is off unless the settings switch it on.
  TQarvinMainForm& WithHistory(bool check = true, bool clear = false) {
    TSettingsDocument doc;
    // Loading first keeps the settings the file already holds; only the clipboard options are
    // replaced before it is saved. The save has to come before Shown(), so that the form finds the
    // options in the file.
    doc.LoadFromFile(FFolders.SettingsFile);
    TSettings::WriteClipboardOptions(doc, {check, 5, clear});
    doc.SaveToFile(FFolders.SettingsFile);
    return Shown();
  }
  TWideClipWatch& Watch() {
    auto* w = Form().findChild<TWideClipWatch*>("ClipWatch");
    // EXPECT_NE and not ASSERT_NE: the latter returns without a value, which does not compile in a
    // function returning a reference.
    EXPECT_NE(w, nullptr);
    return *w;
  }
  // Calls Capture() itself, so a test does not have to wait out kCaptureDelay for every copy.
  void Copy(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    Watch().Capture();  // the capture delay's end
  }
};

TEST_F(ClipHistoryTest, CopiesAreCapturedAfterTheDelayAndShownInThePanel) {
  WithHistory();
  QGuiApplication::clipboard()->setText(QStringLiteral("one"));
  // The list may still be empty here, so its size is tested before Items(0) is read. The check
  // fails only if "one" was captured before the delay ran out.
  EXPECT_FALSE(Watch().History().List().size() && Watch().Items(0) == u"one");
  // qWait keeps the event loop running, which a plain sleep would not, so the delayed capture can
  // happen. The extra 200 ms are slack for a slow machine.
  QTest::qWait(TWideClipWatch::kCaptureDelay + 200);
  ASSERT_GE(Watch().Count(), 1);
  EXPECT_EQ(Watch().Items(0), u"one");
  Copy(QStringLiteral("two\nlines"));
  // Copying "one" a second time moves it to the front instead of adding a third entry.
  Copy(QStringLiteral("one"));
  EXPECT_EQ(Watch().History().List(), (std::vector<std::u16string>{u"one", u"two\nlines"}));
  auto* tree = Form().findChild<QTreeWidget*>("ClipTree");
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);
  // Only the caption in the tree turns the line break into a space; the stored text keeps it, as
  // the list comparison above shows.
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("two lines"));
  // 60 characters are cut to a caption of 50. The newest copy is child 0.
  Copy(QString(60, QLatin1Char('x')));
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0).size(), 50);
}

TEST_F(ClipHistoryTest, ThePanelTogglesAndInsertsAnEntryAtTheSelection) {
  TQarvinMainForm& form = WithHistory();
  Copy(QStringLiteral("b1\nb2"));
  auto* dock = form.findChild<QDockWidget*>("ClipDock");
  ASSERT_NE(dock, nullptr);
  EXPECT_FALSE(dock->isVisible());
  form.Execute("ActClipPanel");
  EXPECT_TRUE(dock->isVisible());
  TWideEditor* e = form.ActiveEditor();
  e->SetSelText(u"xy\nxy\n");
  // Offset 1 lies between "x" and "y", so a plain insert splits the first line: "x" + "b1\nb2" +
  // "y".
  e->SetSelStart(1);
  auto* tree = form.findChild<QTreeWidget*>("ClipTree");
  QTreeWidgetItem* entry = tree->topLevelItem(0)->child(0);
  emit tree->itemActivated(entry, 0);  // Enter or a double click on the entry
  EXPECT_EQ(e->GetText(), u"xb1\nb2y\nxy\n");
  // In box mode the same entry goes in as a box.
  e->SetSelText(u"");
  e->SelectAll();
  e->SetSelText(u"xy\nxy\n");
  e->SetSelStart(1);
  // Each line of the entry now goes to column 1 of its own row, "b1" into the first and "b2" into
  // the second, and no line is added.
  e->SetBoxSelMode(true);
  emit tree->itemActivated(entry, 0);
  EXPECT_EQ(e->GetText(), u"xb1y\nxb2y\n");
  form.Execute("ActClipPanel");
  EXPECT_FALSE(dock->isVisible());
}

TEST_F(ClipHistoryTest, SecretAndOversizedTextsAreNotKept) {
  WithHistory();
  // The clipboard takes ownership of the object in setMimeData, so the test must not delete it.
  auto* secret = new QMimeData;
  secret->setText(QStringLiteral("hunter2"));
  // Password managers mark a copied password with this format and the value "secret". The text is
  // there as well, so only the mark can keep it out.
  secret->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
  QGuiApplication::clipboard()->setMimeData(secret);
  Watch().Capture();
  // One character more than 256 * 1024.
  Copy(QString(262145, QLatin1Char('y')));
  EXPECT_EQ(Watch().Count(), 0);
}

TEST_F(ClipHistoryTest, OffByDefault) {
  Shown();
  // Copy() calls Capture() directly, so this also shows that Capture() keeps nothing while the
  // option is off.
  Copy(QStringLiteral("not kept"));
  EXPECT_EQ(Watch().Count(), 0);
  FDialogs.Expect(u"履歴なし。", TModalResult::Ok);
  Form().Execute("ActClipboard");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Message, u"クリップボードの履歴はありません。");
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"クリップボード履歴");
}

TEST_F(ClipHistoryTest, DialogPagesInsertAndBoxInsert) {
  TQarvinMainForm& form = WithHistory();
  // The newest copy comes first, so page 0 holds "gamma", page 1 "b1\nb2" and page 2 "alpha".
  for (const char* t : {"alpha", "b1\nb2", "gamma"}) Copy(QString::fromUtf8(t));
  TWideEditor* e = form.ActiveEditor();
  e->SetSelText(u"12345\n12345\n");
  e->SetSelStart(1);
  std::vector<QString> tabs;
  form.DialogShown = [&](QDialog& dlg) {
    auto* pages = dlg.findChild<QTabWidget*>("Pages");
    tabs.clear();
    for (int i = 0; i < pages->count(); ++i) tabs.push_back(pages->tabText(i));
    // Ctrl+Tab to the next page, round the end; Shift+Ctrl+Tab back.
    QWidget* view = pages->currentWidget();
    QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 1);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    // The page goes 0, 1, 0 and then round the start to 2. The current widget is asked for again
    // so that the key goes to the page now in front.
    QTest::keyClick(pages->currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages->currentIndex(), 2);
    pages->setCurrentIndex(0);
    dlg.findChild<QPushButton*>("Insert")->click();
    return true;
  };
  form.Execute("ActClipboard");
  EXPECT_EQ(tabs, (std::vector<QString>{QStringLiteral("履歴-1"), QStringLiteral("履歴-2"), QStringLiteral("履歴-3")}));
  EXPECT_EQ(e->GetText(), u"1gamma2345\n12345\n");
  // The two-line entry as a box at column 1 of the first line.
  e->SetSelStart(1);
  form.DialogShown = [&](QDialog& dlg) {
    dlg.findChild<QTabWidget*>("Pages")->setCurrentIndex(1);
    // The editor is not in box mode here; the button alone makes it a box insert. "b1" goes before
    // "gamma" in the first line and "b2" after the "1" of the second.
    dlg.findChild<QPushButton*>("BoxInsert")->click();
    return true;
  };
  form.Execute("ActClipboard");
  EXPECT_EQ(e->GetText(), u"1b1gamma2345\n1b22345\n");
  // Clear empties the history.
  form.DialogShown = [&](QDialog& dlg) {
    dlg.findChild<QPushButton*>("Clear")->click();
    return true;
  };
  form.Execute("ActClipboard");
  EXPECT_EQ(Watch().Count(), 0);
}

TEST_F(ClipHistoryTest, TheHistorySurvivesARestartUnlessClearIsSet) {
  WithHistory();
  for (const char* t : {"first", "second", "third"}) Copy(QString::fromUtf8(t));
  // The file is read while FForm still exists, so it is the closing of the form that must write
  // it.
  FForm->close();
  const std::string file = FFolders.UserDataDir + "Clip.dat";
  const std::string bytes = Read(file);
  EXPECT_EQ(TClipHistory::Parse(bytes), (std::vector<std::u16string>{u"third", u"second", u"first"}));
  // Drops the old form, so the list checked next can only have come from the file.
  FForm.reset();
  WithHistory();
  EXPECT_EQ(Watch().History().List(), (std::vector<std::u16string>{u"third", u"second", u"first"}));
  // "Clear" forgets it at exit: the file is neither read nor written.
  FForm.reset();
  WithHistory(true, true);
  EXPECT_LE(Watch().Count(), 1);  // at most what the clipboard holds now
  Copy(QStringLiteral("fourth"));
  FForm->close();
  // "fourth" was captured, yet the bytes are those of the first run, so closing wrote nothing.
  EXPECT_EQ(Read(file), bytes);
}

}  // namespace
}  // namespace qarvin
