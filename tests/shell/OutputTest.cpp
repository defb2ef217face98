// Printing and HTML export from the main window.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

#include "ShellFixture.h"

namespace qarvin {
namespace {

class OutputTest : public ShellFixture {};

// The shipped default type shows "> " and what follows as a quotation, in grey.
const std::string kFragment =
    "<pre style=\"color: #000000; background-color: #ffffff; font-size: medium;\">\n"
    "a&lt;b<span style=\"color: #808080\">&gt; R&amp;D</span>\n</pre>\n";

TEST_F(OutputTest, HtmlExportToAFileWritesTheFragmentInTheDocumentsEncoding) {
  TQarvinMainForm& form = Shown();
  Open(Write("plain.txt", "a<b> R&D\n"));
  // The file's last line end gives no row of its own: only "a<b> R&D" and the empty row after it.
  form.ActiveEditor()->SelectAll();
  form.ActiveEditor()->SetSelText(u"a<b> R&D");
  const std::string out = FDir + "out.html";
  int prompts = 0;
  form.SaveAsPrompt = [&](TExChildForm&, QString& path, std::int32_t& cp, std::int32_t& rc) {
    ++prompts;
    path = QString::fromStdString(out);
    cp = 65001;
    rc = 2;
    return true;
  };
  bool sawFileChoice = false;
  form.DialogShown = [&](QDialog& dlg) {
    auto* toFile = dlg.findChild<QRadioButton*>("ToFile");
    auto* type = dlg.findChild<QComboBox*>("FileType");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("HTML 出力"));
    sawFileChoice = toFile && toFile->isChecked() && type && !type->isEnabled();
    dlg.findChild<QRadioButton*>("ToDocument")->setChecked(true);
    EXPECT_TRUE(type->isEnabled());  // the type follows the choice of a new document
    toFile->setChecked(true);
    dlg.findChild<QPushButton*>("Convert")->click();
    return true;
  };
  const int tabs = Tabs().Count();
  EXPECT_TRUE(form.Execute("ActToHtml"));
  EXPECT_TRUE(sawFileChoice);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(Read(out), kFragment);
  EXPECT_EQ(Tabs().Count(), tabs);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(OutputTest, HtmlExportToANewDocumentOfTheChosenType) {
  TQarvinMainForm& form = Shown();
  TWideEditor* source = form.ActiveEditor();
  source->SetSelText(u"a<b> R&D");
  int htmlType = -1;
  form.DialogShown = [&](QDialog& dlg) {
    auto* type = dlg.findChild<QComboBox*>("FileType");
    htmlType = type->currentIndex();
    dlg.findChild<QRadioButton*>("ToDocument")->setChecked(true);
    dlg.findChild<QPushButton*>("Convert")->click();
    return true;
  };
  const int tabs = Tabs().Count();
  form.Execute("ActToHtml");
  ASSERT_EQ(Tabs().Count(), tabs + 1);
  TExChildForm* doc = Tabs().ActiveDocument();
  ASSERT_NE(doc->Editor(), source);
  EXPECT_EQ(QString::fromStdU16String(doc->Editor()->GetText()).toStdString(), kFragment);
  EXPECT_TRUE(doc->Editor()->Modified());
  // Preselected: the type named "HTML" when there is one.
  ASSERT_GE(htmlType, 0);
  EXPECT_EQ(QString::fromStdU16String(form.FoundList().Profile(static_cast<size_t>(htmlType))->Options.TypeName)
                .compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0 ||
                form.FoundList().FindProfile(u"HTML") == nullptr,
            true);
  EXPECT_EQ(doc->FileTypeIndex, htmlType);
}

TEST_F(OutputTest, HtmlExportOfAnEmptyDocumentOnlyExplains) {
  TQarvinMainForm& form = Shown();
  bool shown = false;
  form.DialogShown = [&](QDialog&) { return shown = true; };
  FDialogs.Expect(u"変換できません。", TModalResult::Ok);
  form.Execute("ActToHtml");
  EXPECT_FALSE(shown);
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Message, u"変換対象ドキュメントに文字列がありません。\r\n\r\n終了します。");
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"HTML出力");
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(OutputTest, HtmlExportReportsAFailedSave) {
  TQarvinMainForm& form = Shown();
  form.ActiveEditor()->SetSelText(u"x");
  const std::string out = FDir + "missing/folder/out.html";
  form.SaveAsPrompt = [&](TExChildForm&, QString& path, std::int32_t&, std::int32_t&) {
    path = QString::fromStdString(out);
    return true;
  };
  form.DialogShown = [&](QDialog& dlg) {
    dlg.findChild<QPushButton*>("Convert")->click();
    return true;
  };
  FDialogs.Expect(u"保存できません。", TModalResult::Ok);
  form.Execute("ActToHtml");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Message, QString::fromStdString(out).toStdU16String() + u"\r\nこのファイルの保存に失敗しました。");
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"警告");
}

}  // namespace
}  // namespace qarvin
