#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>

#include "ShellFixture.h"
#include "encoding/TextFile.h"
#include "shell/search/GrepForms.h"
#include "shell/search/GrepReplaceForm.h"
#include "shell/search/SearchUi.h"

namespace qarvin {
namespace {

class GrepReplaceGui : public ShellFixture {
 protected:
  TSearchUi& Ui() { return *TSearchUi::Of(Form()); }
  // The grep dialog filled for the tree below, its "置換(&R)..." pressed, and the replace dialog handed
  // to Work.
  void RunReplace(const QString& find, const std::function<void(TGrepReplaceForm&)>& work,
                  TGrepMode mode = TGrepMode::Disk) {
    Form().DialogShown = [&](QDialog& d) {
      if (auto* g = dynamic_cast<TGrepForm*>(&d)) {
        (mode == TGrepMode::Documents ? g->ModeDocuments : g->ModeDisk)->setChecked(true);
        g->FindBox->setEditText(find);
        g->MaskBox->setEditText(QStringLiteral("*.txt"));
        g->FolderBox->setEditText(QString::fromStdString(FRoot));
        g->Sub->setChecked(true);
        g->MatchCase->setChecked(true);
        g->Encoding->setCurrentIndex(0);
        EXPECT_TRUE(g->ReplaceButton->isEnabled());
        g->ReplaceButton->click();
        return true;
      }
      if (auto* r = dynamic_cast<TGrepReplaceForm*>(&d)) {
        EXPECT_EQ(r->FindBox->currentText(), find);
        work(*r);
        return true;
      }
      return false;
    };
    Form().Execute("ActGrep");
    Form().DialogShown = nullptr;
  }
  void MakeTree() {
    namespace fs = std::filesystem;
    FRoot = FDir + "tree";
    fs::create_directories(FRoot + "/sub");
    // Not pure ASCII: such a file would be read, and so written, as Shift-JIS.
    FA = Write("tree/a.txt", "needle one 一\nneedle needle\nneedle three\n");
    FB = Write("tree/sub/b.txt", EncodeBytes(u"針と needle\r\nなし\r\n", 932));
    FC = Write("tree/c.txt", "nothing here\n");
  }
  // The preview's items by their first column: file items, and each file's line items.
  static QTreeWidgetItem* FileItem(TGrepReplaceForm& r, const QString& start) {
    for (int i = 0; i < r.PreviewTree->topLevelItemCount(); ++i)
      if (r.PreviewTree->topLevelItem(i)->text(0).startsWith(start)) return r.PreviewTree->topLevelItem(i);
    return nullptr;
  }
  std::string FRoot, FA, FB, FC;
};

TEST_F(GrepReplaceGui, PreviewListsEveryChangedLineAndOnlyCheckedOnesAreWritten) {
  MakeTree();
  Shown();
  FDialogs.Expect(u"置換終了。", TModalResult::Ok);
  RunReplace(QStringLiteral("needle"), [&](TGrepReplaceForm& r) {
    r.ReplaceBox->setEditText(QStringLiteral("ピン"));
    EXPECT_FALSE(r.ApplyButton->isEnabled());  // nothing previewed yet
    ASSERT_TRUE(r.Preview());
    ASSERT_EQ(r.PreviewTree->topLevelItemCount(), 2);  // c.txt has no match
    QTreeWidgetItem* a = FileItem(r, QStringLiteral("a.txt"));
    QTreeWidgetItem* b = FileItem(r, QStringLiteral("sub/b.txt"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->text(0), QStringLiteral("a.txt (4)"));
    ASSERT_EQ(a->childCount(), 3);
    struct TRow {
      const char* Line;
      const char* Before;
      const char* After;
    } rows[] = {{"1", "needle one 一", "ピン one 一"}, {"2", "needle needle", "ピン ピン"}, {"3", "needle three", "ピン three"}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a->child(i)->text(0), QString::fromUtf8(rows[i].Line));
      EXPECT_EQ(a->child(i)->text(1), QString::fromUtf8(rows[i].Before));
      EXPECT_EQ(a->child(i)->text(2), QString::fromUtf8(rows[i].After));
      EXPECT_EQ(a->child(i)->checkState(0), Qt::Checked);
    }
    ASSERT_EQ(b->childCount(), 1);
    EXPECT_EQ(b->child(0)->text(1), QStringLiteral("針と needle"));
    EXPECT_TRUE(r.ApplyButton->isEnabled());
    // The third line of a.txt is left out.
    a->child(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(a->checkState(0), Qt::PartiallyChecked);
    r.ApplyButton->click();
    EXPECT_EQ(r.PreviewTree->topLevelItemCount(), 0);  // what was written is no longer a preview
    EXPECT_FALSE(r.ApplyButton->isEnabled());
  });
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(FDialogs.Asked().back().Message, u"置換したファイル数 = 2\r\n置換した数 = 4");
  EXPECT_EQ(Read(FA), "ピン one 一\nピン ピン\nneedle three\n");
  EXPECT_EQ(Read(FB), EncodeBytes(u"針と ピン\r\nなし\r\n", 932));  // Shift-JIS and CR LF kept
  EXPECT_EQ(Read(FC), "nothing here\n");
}

TEST_F(GrepReplaceGui, ChangedAndUnsavedFilesAreSkippedAndReported) {
  MakeTree();
  Shown();
  // a.txt is open and unmodified: it takes the change itself, one undo record, and is saved.
  TWideEditor* open = Open(FA);
  ASSERT_NE(open, nullptr);
  ASSERT_FALSE(open->Modified());
  // b.txt is open with unsaved changes: left alone.
  TWideEditor* dirty = Open(FB);
  ASSERT_NE(dirty, nullptr);
  dirty->SetSelStart(0);
  dirty->SetSelText(u"x");
  const std::string c = Write("tree/c.txt", "needle c\n");
  FDialogs.Expect(u"置換終了。", TModalResult::Ok);
  RunReplace(QStringLiteral("needle"), [&](TGrepReplaceForm& r) {
    r.ReplaceBox->setEditText(QStringLiteral("ピン"));
    ASSERT_TRUE(r.Preview());
    QTreeWidgetItem* b = FileItem(r, QStringLiteral("sub/b.txt"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(1), QStringLiteral("開いているドキュメントに保存されていない変更があります"));
    EXPECT_FALSE(b->flags() & Qt::ItemIsUserCheckable);
    // c.txt changes on disk after the preview.
    Write("tree/c.txt", "needle c, edited elsewhere\n");
    r.ApplyButton->click();
  });
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  const std::u16string& told = FDialogs.Asked()[0].Message;
  EXPECT_EQ(told.substr(0, told.find(u"\r\n\r\n")), u"置換したファイル数 = 1\r\n置換した数 = 4");
  EXPECT_EQ(FDialogs.Asked()[0].Type, TMsgDlgType::Warning);
  for (const std::string& skipped : {FB, c})
    EXPECT_NE(told.find(ToU16(QString::fromStdString(skipped))), std::u16string::npos) << skipped;
  EXPECT_NE(told.find(u"プレビューの後でファイルが変更されました"), std::u16string::npos);
  // Nothing lost: the skipped files are as they were, the unsaved change still in its document.
  EXPECT_EQ(Read(FB), EncodeBytes(u"針と needle\r\nなし\r\n", 932));
  EXPECT_EQ(Read(c), "needle c, edited elsewhere\n");
  EXPECT_TRUE(dirty->Modified());
  // The open document was changed and saved; one undo brings the old text back.
  EXPECT_EQ(Read(FA), "ピン one 一\nピン ピン\nピン three\n");
  EXPECT_FALSE(open->Modified());
  ASSERT_TRUE(open->CanUndo());
  open->Undo();
  EXPECT_EQ(open->GetText(), u"needle one 一\nneedle needle\nneedle three\n");
}

TEST_F(GrepReplaceGui, CancelKeepsThePartialPreviewAndAStalePreviewIsNotApplied) {
  MakeTree();
  Shown();
  int seen = 0;
  Ui().GrepFileHook = [&seen](const std::string&) { return ++seen >= 2; };
  RunReplace(QStringLiteral("needle"), [&](TGrepReplaceForm& r) {
    r.ReplaceBox->setEditText(QStringLiteral("pin"));
    ASSERT_TRUE(r.Preview());
    // a.txt was planned before the cancel; nothing after it.
    ASSERT_EQ(r.PreviewTree->topLevelItemCount(), 1);
    EXPECT_TRUE(r.PreviewTree->topLevelItem(0)->text(0).startsWith(QStringLiteral("a.txt")));
    EXPECT_TRUE(r.Summary->text().contains(QStringLiteral("キャンセル")));
    // A changed find text makes the preview stale: it cannot be applied.
    r.FindBox->setEditText(QStringLiteral("need"));
    EXPECT_FALSE(r.ApplyButton->isEnabled());
    r.ApplyButton->click();
  });
  Ui().GrepFileHook = nullptr;
  EXPECT_TRUE(FDialogs.Asked().empty());
  EXPECT_EQ(Read(FA), "needle one 一\nneedle needle\nneedle three\n");
}

}  // namespace
}  // namespace qarvin
