#include "shell/output/HtmlPrintDialog.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <climits>
#include <optional>

#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "output/Source2Html.h"
#include "platform/WideMessageDlg.h"
#include "shell/ExChildForm.h"
#include "shell/PreviewBrowser.h"
#include "shell/PreviewPane.h"
#include "shell/QarvinMainForm.h"
#include "shell/output/HtmlExportDialog.h"

namespace qarvin {

namespace {

bool RunDialog(TQarvinMainForm& form, QDialog& dlg) {
  if (form.DialogShown) return form.DialogShown(dlg);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace

QString HtmlPrintPage(const QString& fileName, const std::u16string& fragment) {
  std::u16string title;
  const std::u16string name = fileName.toStdU16String();
  AppendHtmlEscaped(title, name.data(), name.size());
  return QStringLiteral("<html><title>") + QString::fromStdU16String(title) + QStringLiteral("</title><body>") +
         QString::fromStdU16String(fragment) + QStringLiteral("</body></html>");
}

THtmlPrintDialog::THtmlPrintDialog(TQarvinMainForm& form, TExChildForm& doc)
    : QDialog(&form), FForm(form), FDoc(doc), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setObjectName(QStringLiteral("HtmlPrint"));
  setWindowTitle(QStringLiteral("InternetExplorerで印刷"));
  if (FPrinter->outputFormat() == QPrinter::PdfFormat || FPrinter->printerName().isEmpty()) {
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    FPrinter->setOutputFileName(QDir(docs).filePath(QFileInfo(doc.DisplayName()).completeBaseName() + QStringLiteral(".pdf")));
  }
  // Loading the module is all it takes to know whether the engine can run; the browser itself is made
  // when a page is first previewed or printed.
  FUsesBrowser = PreviewBrowserFactory() != nullptr;
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  FFont = new QComboBox(this);
  FFont->setObjectName(QStringLiteral("Font"));
  const QStringList families = QFontDatabase::families();
  FFont->addItems(families);
  // "ＭＳ ゴシック" stands for the Japanese fixed-pitch font, which is IPAGothic here.
  int at = -1;
  for (const char16_t* name : {u"ＭＳ ゴシック", u"IPAGothic", u"Arial"}) {
    at = static_cast<int>(families.indexOf(QString::fromUtf16(name)));
    if (at >= 0) break;
  }
  FFont->setCurrentIndex(at >= 0 ? at : 0);
  row->addWidget(new QLabel(QStringLiteral("フォント"), this));
  row->addWidget(FFont, 1);
  column->addLayout(row);
  if (!FUsesBrowser) {
    FNoBrowser = new QLabel(QStringLiteral("この環境ではウェブブラウザを使えないため、簡易なHTMLレイアウトで印刷します。"), this);
    FNoBrowser->setObjectName(QStringLiteral("NoBrowser"));
    FNoBrowser->setWordWrap(true);
    column->addWidget(FNoBrowser);
  }
  auto* buttons = new QHBoxLayout;
  auto* setup = new QPushButton(QStringLiteral("プリンタの設定(&R)"), this);
  setup->setObjectName(QStringLiteral("Setup"));
  auto* preview = new QPushButton(QStringLiteral("印刷プレビュー(&V)"), this);
  preview->setObjectName(QStringLiteral("Preview"));
  auto* print = new QPushButton(QStringLiteral("印刷(&P)"), this);
  print->setObjectName(QStringLiteral("Print"));
  auto* close = new QPushButton(QStringLiteral("閉じる"), this);
  for (QPushButton* b : {setup, preview, print, close}) buttons->addWidget(b);
  column->addLayout(buttons);
  connect(setup, &QPushButton::clicked, this, &THtmlPrintDialog::Setup);
  connect(preview, &QPushButton::clicked, this, &THtmlPrintDialog::Preview);
  connect(print, &QPushButton::clicked, this, &THtmlPrintDialog::Print);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

THtmlPrintDialog::~THtmlPrintDialog() { DropBrowser(); }

const QString& THtmlPrintDialog::PageHtml() {
  const QString font = FFont->currentText();
  if (FHtml.isNull() || font != FHtmlFont) {
    FHtml = HtmlPrintPage(FDoc.DisplayName(), DocumentToHtml(*FDoc.Editor(), font.toStdU16String()));
    FHtmlFont = font;
  }
  return FHtml;
}

QTextDocument& THtmlPrintDialog::Page() {
  const QString& html = PageHtml();
  if (!FPage || FPageFont != FHtmlFont) {
    FPage = std::make_unique<QTextDocument>();
    FPage->setHtml(html);
    FPageFont = FHtmlFont;
  }
  return *FPage;
}

TPreviewBrowser* THtmlPrintDialog::Browser() {
  if (!FBrowser && FUsesBrowser) {
    // A window of its own that is never shown: the page is only ever seen through the preview.
    if (TCreatePreviewBrowser create = PreviewBrowserFactory()) FBrowser.reset(create(nullptr));
    FLoaded = false;
  }
  return FBrowser.get();
}

void THtmlPrintDialog::DropBrowser() {
  if (!FBrowser) return;
  // A job that never ended may still answer while the browser goes: nobody is listening any more.
  FBrowser->OnLoaded = nullptr;
  FBrowser->OnPrinted = nullptr;
  FBrowser.reset();
  FLoaded = false;
}

void THtmlPrintDialog::Fail(const std::u16string& message) {
  WideMessageDlg(message, u"印刷できません。", windowTitle().toStdU16String(), 0, 0, 255, TMsgDlgButtons::Ok,
                 TMsgDlgType::Warning);
}

THtmlPrintDialog::TWait THtmlPrintDialog::Await(QWidget* busy, std::function<void(bool)>& slot,
                                                const std::function<void()>& start, int ms) {
  QEventLoop loop;
  std::optional<bool> answer;
  bool cancelled = false;
  slot = [&answer, &loop](bool ok) {
    if (answer) return;
    answer = ok;
    loop.quit();
  };
  // Not a child of Busy, which is disabled: its cancel button must stay usable.
  QProgressDialog progress(QStringLiteral("しばらくお待ちください"), QStringLiteral("キャンセル"), 0, 0);
  progress.setObjectName(QStringLiteral("HtmlPrintWait"));
  progress.setWindowTitle(QStringLiteral("しばらくお待ちください"));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoReset(false);
  progress.setMinimumDuration(INT_MAX);  // shown by our own timer: a quick job shows nothing
  QTimer::singleShot(700, &progress, [&progress] { progress.show(); });
  connect(&progress, &QProgressDialog::canceled, &loop, [&cancelled, &loop] {
    cancelled = true;
    loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(ms);
  FBusy = true;
  const bool wasEnabled = busy->isEnabled();
  busy->setEnabled(false);
  start();
  if (!answer) loop.exec();
  busy->setEnabled(wasEnabled);
  FBusy = false;
  if (answer) {
    slot = nullptr;
    return *answer ? TWait::Done : TWait::Failed;
  }
  // Given up: the engine may still answer later, and write into a printer that is about to go. The
  // browser goes with the job; the next one starts a new browser.
  DropBrowser();
  return cancelled ? TWait::Stopped : TWait::Failed;
}

bool THtmlPrintDialog::LoadPage() {
  const QString& html = PageHtml();
  if (!Browser()) {
    Fail(u"ウェブブラウザを起動できませんでした。");
    return false;
  }
  if (FLoaded && FLoadedFont == FHtmlFont) return true;
  // Through a file: a page given to the browser as data is limited to 2 MB. The file is private to the
  // user, and removed once the browser holds the page.
  const QString file = FForm.PreviewFiles().Write(html.toStdU16String(), 65002, RetCodeLf);
  if (file.isEmpty()) {
    Fail(u"印刷するページを一時ファイルに書き出せませんでした。");
    return false;
  }
  const QUrl url = QUrl::fromLocalFile(file);
  const TWait got = Await(this, FBrowser->OnLoaded, [this, &url] { FBrowser->Load(url); }, FLoadTimeout);
  QFile::remove(file);
  if (got == TWait::Done) {
    FLoaded = true;
    FLoadedFont = FHtmlFont;
    return true;
  }
  if (got == TWait::Failed) Fail(u"印刷するページを読み込めませんでした。");
  DropBrowser();
  return false;
}

void THtmlPrintDialog::PrintThrough(QWidget* busy, QPrinter* printer) {
  if (FBusy || !LoadPage()) return;
  // A PDF file is written by the engine itself, so that its text stays text; any other printer gets
  // the pages painted. So does the preview, which borrows the printer, PDF file name and all, but
  // draws through an engine of its own (its print button gives the printer back its PDF engine).
  const QPaintEngine* engine = printer->paintEngine();
  const bool pdf = engine && engine->type() == QPaintEngine::Pdf && printer->outputFormat() == QPrinter::PdfFormat &&
                   !printer->outputFileName().isEmpty();
  const TWait got = Await(busy, FBrowser->OnPrinted, [this, printer, pdf] {
    if (pdf)
      FBrowser->PrintToPdf(printer->outputFileName(), printer->pageLayout(), printer->pageRanges());
    else
      FBrowser->Print(printer);
  }, FPrintTimeout);
  if (got == TWait::Failed) Fail(u"ページを印刷できませんでした。");
}

void THtmlPrintDialog::Setup() {
  if (FBusy) return;
  QPrintDialog dlg(FPrinter.get(), this);
  dlg.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  RunDialog(FForm, dlg);
}

void THtmlPrintDialog::Preview() {
  if (FBusy) return;
  // The page is loaded before the preview opens, so that a failure is told over this dialog.
  if (FUsesBrowser && !LoadPage()) return;
  QPrintPreviewDialog dlg(FPrinter.get(), this);
  dlg.setObjectName(QStringLiteral("HtmlPrintPreview"));
  dlg.setWindowTitle(QStringLiteral("印刷プレビュー"));
  connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this, &dlg](QPrinter* p) {
    if (FUsesBrowser)
      PrintThrough(&dlg, p);
    else
      Page().print(p);
  });
  RunDialog(FForm, dlg);
}

void THtmlPrintDialog::Print() {
  if (FBusy) return;
  if (FPrinter->outputFormat() == QPrinter::PdfFormat)
    QDir().mkpath(QFileInfo(FPrinter->outputFileName()).absolutePath());
  if (FUsesBrowser)
    PrintThrough(this, FPrinter.get());
  else
    Page().print(FPrinter.get());
}

void RunHtmlPrint(TQarvinMainForm& form) {
  TExChildForm* doc = form.ActiveDocument();
  if (!doc || !doc->Editor()) return;
  THtmlPrintDialog dlg(form, *doc);
  RunDialog(form, dlg);
}

}  // namespace qarvin
