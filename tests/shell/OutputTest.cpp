// Printing and HTML export from the main window.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QRegularExpression>

#include <QFileInfo>
#include <QPageRanges>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>

#include "ShellFixture.h"
#include "shell/PreviewBrowser.h"
#include "shell/output/HtmlPrintDialog.h"
#include "shell/output/PrintSetupDialog.h"
#include <QPrinter>

namespace qarvin {
namespace {

class OutputTest : public ShellFixture {};

// The shipped default type shows "> " and what follows as a quotation, in grey.
const std::string kFragment =
    "<pre style=\"color: #000000; background-color: #ffffff; font-size: medium;\">\n"
    "a&lt;b<span style=\"color: #808080\">&gt; R&amp;D</span>\n</pre>\n";

// Follows the export to a file from the dialog to the bytes on disk. In the result `<`, `>` and
// `&` are escaped, and the grey span opens exactly at the `>` where the quotation starts.
TEST_F(OutputTest, HtmlExportToAFileWritesTheFragmentInTheDocumentsEncoding) {
  TQarvinMainForm& form = Shown();
  Open(Write("plain.txt", "a<b> R&D\n"));
  // The file's last line end gives no row of its own: only "a<b> R&D" and the empty row after it.
  form.ActiveEditor()->SelectAll();
  // Replaces the whole text, including its last line end, so that one row is left and the fragment
  // holds one line.
  form.ActiveEditor()->SetSelText(u"a<b> R&D");
  const std::string out = FDir + "out.html";
  int prompts = 0;
  // Takes the place of the save dialog. The hook fills in path, code page and line ends, and true
  // means the user agreed. Line end 2 is LF, which the expected fragment uses; CRLF would make the
  // comparison fail.
  form.SaveAsPrompt = [&](TExChildForm&, QString& path, std::int32_t& cp, std::int32_t& rc) {
    ++prompts;
    path = QString::fromStdString(out);
    cp = 65001;
    rc = 2;
    return true;
  };
  bool sawFileChoice = false;
  // The window calls this hook with the dialog it has just set up, so the test acts as the user
  // from inside `Execute`.
  form.DialogShown = [&](QDialog& dlg) {
    auto* toFile = dlg.findChild<QRadioButton*>("ToFile");
    auto* type = dlg.findChild<QComboBox*>("FileType");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("HTML 出力"));
    // The starting state is recorded before any button is changed: output goes to a file and the
    // type list is off, since a type matters only for a new document.
    sawFileChoice = toFile && toFile->isChecked() && type && !type->isEnabled();
    dlg.findChild<QRadioButton*>("ToDocument")->setChecked(true);
    EXPECT_TRUE(type->isEnabled());  // the type follows the choice of a new document
    // Goes back to the file choice, so that the detour over the other button does not alter where
    // the output goes.
    toFile->setChecked(true);
    dlg.findChild<QPushButton*>("Convert")->click();
    return true;
  };
  const int tabs = Tabs().Count();
  EXPECT_TRUE(form.Execute("ActToHtml"));
  EXPECT_TRUE(sawFileChoice);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(Read(out), kFragment);
  // Export to a file opens no tab; the source document stays the only one affected by nothing but
  // the reading of its text.
  EXPECT_EQ(Tabs().Count(), tabs);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(OutputTest, HtmlExportToANewDocumentOfTheChosenType) {
  TQarvinMainForm& form = Shown();
  // Kept so that the result can be told apart from the source editor after the active tab has
  // changed.
  TWideEditor* source = form.ActiveEditor();
  source->SetSelText(u"a<b> R&D");
  // Stays -1 if the dialog never appears, and the range check below then stops the test before the
  // value is used as an index.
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
  // The new text exists in no file yet, so it has to count as modified; otherwise closing the tab
  // would drop it without a question.
  EXPECT_TRUE(doc->Editor()->Modified());
  // Preselected: the type named "HTML" when there is one.
  ASSERT_GE(htmlType, 0);
  // Holds in two cases: the preselected type is called "html" in any letter case, or no type of
  // the name HTML exists at all.
  EXPECT_EQ(QString::fromStdU16String(form.FoundList().Profile(static_cast<size_t>(htmlType))->Options.TypeName)
                .compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0 ||
                form.FoundList().FindProfile(u"HTML") == nullptr,
            true);
  // The new document has the type chosen in the dialog, not that of its source.
  EXPECT_EQ(doc->FileTypeIndex, htmlType);
}

// A new window starts with an empty untitled document, so the command has nothing to convert. It
// must say so and stop before the dialog appears.
TEST_F(OutputTest, HtmlExportOfAnEmptyDocumentOnlyExplains) {
  TQarvinMainForm& form = Shown();
  bool shown = false;
  // The assignment records the call and also gives the return value. `shown` staying false proves
  // that no dialog was set up.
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
  // Neither `missing` nor `folder` exists, so the file cannot be created. The save step is
  // expected to report this and not to make the folders.
  const std::string out = FDir + "missing/folder/out.html";
  // Code page and line ends are left as they were handed in; only the path matters for this
  // failure.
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
  // The message starts with the full path, so the user sees which file was meant, and the reason
  // follows on the next line.
  EXPECT_EQ(FDialogs.Asked()[0].Message, QString::fromStdString(out).toStdU16String() + u"\r\nこのファイルの保存に失敗しました。");
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"警告");
}

// Pages of a PDF written by Qt: one page object each.
int PdfPages(const std::string& bytes) {
  // The character after `/Page` must not be an s, because the page tree's own object is `/Type
  // /Pages` and would be counted as one page too many.
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
  // Latin-1 turns each byte into one character, so the binary parts of the PDF pass through
  // without being rejected or merged.
  return static_cast<int>(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).count(page));
}

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// Prints the same document twice, first whole and then page 2 alone. The hook runs for the setup
// dialog and again, nested, for the preview that this dialog opens.
TEST_F(OutputTest, PrintToPdfWithFootersColumnsAndARange) {
  TQarvinMainForm& form = Shown();
  Open(Write("long.c", Lines(300)));
  const std::string pdf = FDir + "out/long.pdf";
  std::vector<int> pageCounts;
  std::vector<QString> counters;
  // Counts the passes through the setup dialog: it is 0 for the first print and 1 for the second,
  // which is the one that sets a range.
  int printed = 0;
  form.DialogShown = [&](QDialog& dlg) {
    // Both dialogs arrive here, so the preview is recognised by its object name before the cast to
    // `TPrintPreview`.
    if (dlg.objectName() == QStringLiteral("PrintPreview")) {
      auto& preview = static_cast<TPrintPreview&>(dlg);
      counters.push_back(preview.Counter()->text());
      // After jumping to the last page, Next has to be off and First on, and the counter has to
      // show the last number twice.
      dlg.findChild<QPushButton*>("Last")->click();
      counters.push_back(preview.Counter()->text());
      EXPECT_FALSE(dlg.findChild<QPushButton*>("Next")->isEnabled());
      EXPECT_TRUE(dlg.findChild<QPushButton*>("First")->isEnabled());
      return true;
    }
    auto& setup = static_cast<TPrintSetupDialog&>(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("印刷設定"));
    // The PDF printer is always offered; without a system printer it is the one chosen.
    auto* printers = dlg.findChild<QComboBox*>("Printer");
    printers->setCurrentIndex(printers->count() - 1);
    EXPECT_EQ(dlg.findChild<QLabel*>("PrinterName")->text(), QStringLiteral("不明"));
    EXPECT_EQ(dlg.findChild<QLabel*>("Orientation")->text(), QStringLiteral("Portrait"));
    dlg.findChild<QLineEdit*>("PdfFile")->setText(QString::fromStdString(pdf));
    dlg.findChild<QLineEdit*>("Footer")->setText(QStringLiteral("%p/%P"));
    dlg.findChild<QComboBox*>("FooterAlign")->setCurrentIndex(2);
    dlg.findChild<QRadioButton*>("Columns1")->setChecked(true);
    dlg.findChild<QCheckBox*>("LineNumbers")->setChecked(true);
    dlg.findChild<QComboBox*>("PrintMode")->setCurrentIndex(1);
    // Has to come after the fields are filled in: footer, columns and line numbers change how much
    // fits on a page, and the page count is read from this layout.
    setup.PrepareLayout();
    pageCounts.push_back(setup.Printer().PageCount());
    dlg.findChild<QPushButton*>("Preview")->click();
    if (printed == 1) {
      // The range is set after the preview and before Print, so it narrows only what is printed.
      dlg.findChild<QRadioButton*>("Range")->setChecked(true);
      dlg.findChild<QSpinBox*>("FirstPage")->setValue(2);
      dlg.findChild<QSpinBox*>("LastPage")->setValue(2);
    }
    // Raised after the test for the second pass; raising it earlier would put the range on the
    // first print as well.
    ++printed;
    dlg.findChild<QPushButton*>("Print")->click();
    return true;
  };
  form.Execute("ActPrint");
  ASSERT_EQ(pageCounts.size(), 1u);
  const int pages = pageCounts[0];
  // Needed for the second half too, as a range of page 2 alone makes sense only if there is a
  // second page.
  EXPECT_GT(pages, 1);
  const std::string all = Read(pdf);
  ASSERT_EQ(all.substr(0, 4), "%PDF");
  EXPECT_EQ(PdfPages(all), pages);
  // Checked before the second print, which runs the same hook and would add two more entries.
  ASSERT_EQ(counters.size(), 2u);
  // Numbers are padded to three places, so page 1 of 12 reads "  1 /  12".
  EXPECT_EQ(counters[0], QString::asprintf("%3d / %3d", 1, pages));
  EXPECT_EQ(counters[1], QString::asprintf("%3d / %3d", pages, pages));
  form.Execute("ActPrint");
  // The second job writes to the same path, so one page in the file shows both that the range was
  // obeyed and that the first output was replaced.
  EXPECT_EQ(PdfPages(Read(pdf)), 1);
}

TEST_F(OutputTest, PrinterSettingsAreReadAtShowAndWrittenByOk) {
  TQarvinMainForm& form = Shown();
  form.ActiveEditor()->SetSelText(u"x");
  const std::string file = FFolders.UserDataDir + "XML/Printer/DefaultPrinter.printer.xml";
  // An `ofstream` does not create folders, so the path has to exist before the file is written.
  QDir().mkpath(QString::fromStdString(FFolders.UserDataDir + "XML/Printer"));
  // The values test the reading at its edges: TRUE in capitals, a column count of 0 and a font
  // size of 99.
  std::ofstream(file, std::ios::binary) << "<printer><linenumber>TRUE</linenumber><columncount>0</columncount>"
                                           "<fontsize>99</fontsize><header>%F</header><headeralign>3</headeralign></printer>";
  form.DialogShown = [&](QDialog& dlg) {
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("LineNumbers")->isChecked());
    EXPECT_TRUE(dlg.findChild<QRadioButton*>("Columns0")->isChecked());  // 0 columns read as one
    // 99 is cut to 30, the largest size the field offers.
    EXPECT_EQ(dlg.findChild<QSpinBox*>("FontSize")->value(), 30);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("Header")->text(), QStringLiteral("%F"));
    EXPECT_EQ(dlg.findChild<QComboBox*>("HeaderAlign")->currentIndex(), 3);
    EXPECT_FALSE(dlg.findChild<QSpinBox*>("FirstPage")->isEnabled());
    // The buttons are numbered from 0, so `Columns2` stands for three columns and 3 is what the
    // file gets.
    dlg.findChild<QRadioButton*>("Columns2")->setChecked(true);
    dlg.findChild<QPushButton*>("OK")->click();
    return true;
  };
  form.Execute("ActPrint");
  const std::string saved = Read(file);
  EXPECT_NE(saved.find("<columncount>3</columncount>"), std::string::npos);
  // Read as TRUE but written in small letters: the file is built anew from the settings and not
  // patched.
  EXPECT_NE(saved.find("<linenumber>true</linenumber>"), std::string::npos);
  EXPECT_LT(saved.find("<columncount>"), saved.find("<marginnumber>"));
  // Cancel writes nothing.
  form.DialogShown = [&](QDialog& dlg) {
    // Changed before cancelling, so an unchanged file proves that the choice was dropped and not
    // merely that there was nothing to write.
    dlg.findChild<QRadioButton*>("Columns0")->setChecked(true);
    dlg.reject();
    return false;
  };
  form.Execute("ActPrint");
  EXPECT_EQ(Read(file), saved);
}

// Without a web engine (as under the off-screen platform) the page is laid out by the plain renderer,
// and the dialog says so.
TEST_F(OutputTest, HtmlPrintWithoutAWebEngineUsesThePlainRenderer) {
  // The title is plain text and gets escaped; the body is already HTML and goes in as it is.
  // Escaping both would print the tags.
  EXPECT_EQ(HtmlPrintPage(QStringLiteral("a<&>.txt"), u"<pre>x</pre>\n"),
            QStringLiteral("<html><title>a&lt;&amp;&gt;.txt</title><body><pre>x</pre>\n</body></html>"));
  TQarvinMainForm& form = Shown();
  form.ActiveEditor()->SetSelText(u"int main() { return 0; }\n");
  const std::string pdf = FDir + "html.pdf";
  form.DialogShown = [&](QDialog& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("InternetExplorerで印刷"));
    auto& print = static_cast<THtmlPrintDialog&>(dlg);
    EXPECT_FALSE(print.UsesBrowser());
    EXPECT_NE(dlg.findChild<QLabel*>("NoBrowser"), nullptr);
    // The printer is turned into a PDF writer, so the test needs no system printer and leaves a
    // file to check.
    print.Device().setOutputFormat(QPrinter::PdfFormat);
    print.Device().setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(print.Page().toPlainText().contains(QStringLiteral("int main()")));
    dlg.findChild<QPushButton*>("Print")->click();
    return true;
  };
  form.Execute("ActIEPrint");
  EXPECT_EQ(Read(pdf).substr(0, 4), "%PDF");
}

// A browser that stands in for the web engine: it answers from the event loop as the engine does, or
// never, and keeps what it was asked.
struct TFakeWeb {
  // What the next answers will be. They are static because the dialog makes the browser itself,
  // through the factory, and the test never holds the object.
  static inline bool LoadOk = true, PrintOk = true, Answers = true;
  // Raised by constructor and destructor. Equal counts after a dialog has closed mean that no
  // browser outlived it.
  static inline int Made = 0, Gone = 0;
  static inline QList<QByteArray> Pages;  // each page loaded, the bytes of its file
  static inline QStringList Files;        // the files they were loaded from
  static inline QStringList Jobs;         // "pdf <path> <ranges>" or "paint"
  // Static values last from one test to the next, so each test and each table case has to start
  // from here.
  static void Reset() {
    LoadOk = PrintOk = Answers = true;
    Made = Gone = 0;
    Pages.clear();
    Files.clear();
    Jobs.clear();
  }
};

class TFakeBrowser : public TPreviewBrowser {
 public:
  TFakeBrowser() : FWidget(new QWidget) { ++TFakeWeb::Made; }
  // The browser owns its widget. A dialog that uses the widget as a child has to destroy the
  // browser first, or the widget would be deleted twice.
  ~TFakeBrowser() override {
    ++TFakeWeb::Gone;
    delete FWidget;
  }
  QWidget* Widget() override { return FWidget; }
  // Reads the file at once, while it surely exists, because the dialog removes it after the load.
  // The answer follows later from the event loop.
  void Load(const QUrl& url) override {
    QFile f(url.toLocalFile());
    f.open(QIODevice::ReadOnly);
    TFakeWeb::Files << url.toLocalFile();
    TFakeWeb::Pages << f.readAll();
    Later([this] { OnLoaded(TFakeWeb::LoadOk); });
  }
  void Back() override {}
  void Forward() override {}
  // Paints one line on the given printer, enough for a preview of one page. The painter is local
  // and has ended before `OnPrinted` is called from the event loop.
  void Print(QPrinter* printer) override {
    QPainter painter(printer);
    painter.drawText(100, 100, QStringLiteral("page one"));
    TFakeWeb::Jobs << QStringLiteral("paint");
    Later([this] { OnPrinted(TFakeWeb::PrintOk); });
  }
  // Writes a few bytes before it answers, so the file exists even when the job is then reported as
  // failed. Without ranges the recorded text ends in a space.
  void PrintToPdf(const QString& path, const QPageLayout&, const QPageRanges& ranges) override {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("%PDF-fake");
    TFakeWeb::Jobs << QStringLiteral("pdf %1 %2").arg(path, ranges.toString());
    Later([this] { OnPrinted(TFakeWeb::PrintOk); });
  }

 private:
  // Answers after control has returned to the event loop, never from within the call. `FWidget` is
  // the timer's context, so an answer still pending when the browser is destroyed is dropped and
  // `this` is not used after its end. With `Answers` off, nothing is scheduled.
  void Later(std::function<void()> answer) {
    if (TFakeWeb::Answers) QTimer::singleShot(0, FWidget, std::move(answer));
  }
  QWidget* FWidget;
};

// A plain function, since the factory is set as a function pointer. The parent is ignored and the
// caller owns the result.
TPreviewBrowser* MakeFakeBrowser(QWidget*) { return new TFakeBrowser; }

class HtmlPrintTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    TFakeWeb::Reset();
    SetPreviewBrowserFactory(&MakeFakeBrowser);
  }
  void TearDown() override {
    // The factory is global, so it has to be taken back; the test that expects no web engine would
    // otherwise get the fake one.
    SetPreviewBrowserFactory(nullptr);
    OutputTest::TearDown();
  }
  // The dialog over a small C source, printing to a PDF file in the test folder.
  TQarvinMainForm& WithSource() {
    TQarvinMainForm& form = Shown();
    Open(Write("page.c", "int main() { return 0; }\n"));
    return form;
  }
  std::string Pdf() const { return FDir + "page.pdf"; }
  void ToPdf(THtmlPrintDialog& print) {
    print.Device().setOutputFormat(QPrinter::PdfFormat);
    print.Device().setOutputFileName(QString::fromStdString(Pdf()));
    print.SetTimeouts(300, 300);  // for the engine that never answers
  }
};

// Each row ends at a different stage. A failed load hands over no job and leaves no file. A failed
// print has already written its file. An engine that never answers is given up during the load, so
// no job follows.
TEST_F(HtmlPrintTest, PrintsThePageThroughTheBrowserOrTellsWhyNot) {
  struct TCase {
    const char* Name;
    bool LoadOk, PrintOk, Answers;
    bool Told;       // a message says the print failed
    int Jobs;        // print jobs handed to the browser
    bool Written;    // the PDF file exists afterwards
  } cases[] = {
      {"printed", true, true, true, false, 1, true},
      {"the page does not load", false, true, true, true, 0, false},
      {"the print fails", true, false, true, true, 1, true},
      {"the engine never answers", true, true, false, true, 0, false},
  };
  TQarvinMainForm& form = WithSource();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Has to come before the three flags are set, because it turns them all back to true and
    // empties the records of the previous case.
    TFakeWeb::Reset();
    TFakeWeb::LoadOk = c.LoadOk;
    TFakeWeb::PrintOk = c.PrintOk;
    TFakeWeb::Answers = c.Answers;
    // The first case leaves a PDF behind; unless it is removed, the cases that should write none
    // would find it.
    QFile::remove(QString::fromStdString(Pdf()));
    if (c.Told) FDialogs.Expect(u"印刷できません。", TModalResult::Ok);
    form.DialogShown = [&](QDialog& dlg) {
      auto& print = static_cast<THtmlPrintDialog&>(dlg);
      EXPECT_TRUE(print.UsesBrowser());
      EXPECT_EQ(dlg.findChild<QLabel*>("NoBrowser"), nullptr);
      ToPdf(print);
      dlg.findChild<QPushButton*>("Print")->click();
      // The click returns only when the job has succeeded, failed or timed out, so the dialog's
      // state can be checked on the next line.
      EXPECT_TRUE(dlg.isEnabled());  // usable again once the job ended, however it ended
      return true;
    };
    form.Execute("ActIEPrint");
    EXPECT_TRUE(FDialogs.Done());
    ASSERT_EQ(TFakeWeb::Pages.size(), 1);
    // The whole page, titled with the document's name, in UTF-8 that says so, read from a private file
    // removed after the load.
    const QByteArray page = TFakeWeb::Pages[0];
    // The page starts with the UTF-8 byte order mark, which tells the browser the encoding before
    // any tag is read.
    EXPECT_TRUE(page.startsWith("\xEF\xBB\xBF<html><title>page.c</title><body><pre")) << page.left(80).toStdString();
    EXPECT_TRUE(page.contains("main")) << page.toStdString();
    EXPECT_TRUE(page.endsWith("</body></html>"));
    EXPECT_FALSE(QFileInfo::exists(TFakeWeb::Files[0]));
    if (c.Jobs) {
      ASSERT_EQ(TFakeWeb::Jobs.size(), c.Jobs);
      EXPECT_TRUE(TFakeWeb::Jobs[0].startsWith(QStringLiteral("pdf ") + QString::fromStdString(Pdf())));
    } else {
      EXPECT_TRUE(TFakeWeb::Jobs.isEmpty());
    }
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(Pdf())), c.Written);
    EXPECT_EQ(TFakeWeb::Gone, TFakeWeb::Made);  // the dialog's browser went with it
  }
}

// The dialog loads its page once and uses it for preview and print alike; only a change that
// alters the page, such as another font, makes it load again.
TEST_F(HtmlPrintTest, PreviewPaintsThroughTheBrowserAndAFontChangeReloads) {
  TQarvinMainForm& form = WithSource();
  int previewPages = -1;
  QString previewTitle;
  form.DialogShown = [&](QDialog& dlg) {
    // The hook is also called for the preview opened by the dialog, and the type of the dialog
    // tells the two apart.
    if (qobject_cast<QPrintPreviewDialog*>(&dlg)) {
      previewTitle = dlg.windowTitle();
      auto* widget = dlg.findChild<QPrintPreviewWidget*>();
      // Asks the preview to paint now, which sends one "paint" job to the browser. The page count
      // is valid only after that.
      widget->updatePreview();
      previewPages = widget->pageCount();
      // The preview's own print button prints to the printer itself: to the PDF file, as text.
      widget->print();
      // No range is set yet, so the recorded job ends with the path and a space.
      EXPECT_EQ(TFakeWeb::Jobs.value(1), QStringLiteral("pdf %1 ").arg(QString::fromStdString(Pdf())));
      // Removed so that the checks after the preview see only the paint job, and the dialog's own
      // print takes index 1 again.
      TFakeWeb::Jobs.removeAt(1);
      return true;
    }
    auto& print = static_cast<THtmlPrintDialog&>(dlg);
    ToPdf(print);
    dlg.findChild<QPushButton*>("Preview")->click();
    EXPECT_EQ(TFakeWeb::Pages.size(), 1);
    EXPECT_EQ(TFakeWeb::Jobs, QStringList{QStringLiteral("paint")});
    // The same page serves the print; the range chosen for the printer goes with the job.
    print.Device().setPageRanges(QPageRanges::fromString(QStringLiteral("2-2")));
    dlg.findChild<QPushButton*>("Print")->click();
    EXPECT_EQ(TFakeWeb::Pages.size(), 1);
    // The range "2-2" is written out as "2" once it has passed through `QPageRanges`.
    EXPECT_EQ(TFakeWeb::Jobs.value(1), QStringLiteral("pdf %1 2").arg(QString::fromStdString(Pdf())));
    // Another font makes another page.
    QComboBox* font = print.FontChoice();
    // Needs a second font to switch to; on a system that offers only one, this part is skipped.
    if (font->count() > 1) {
      font->setCurrentIndex(font->currentIndex() == 0 ? 1 : 0);
      dlg.findChild<QPushButton*>("Print")->click();
      // Two pages are now loaded and three jobs recorded: the preview's paint and the two prints.
      EXPECT_EQ(TFakeWeb::Pages.size(), 2);
      EXPECT_EQ(TFakeWeb::Jobs.size(), 3);
    }
    return true;
  };
  form.Execute("ActIEPrint");
  EXPECT_EQ(previewTitle, QStringLiteral("印刷プレビュー"));
  EXPECT_EQ(previewPages, 1);
  EXPECT_TRUE(FDialogs.Done());
}

}  // namespace
}  // namespace qarvin
