#include "shell/output/HtmlPrintDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextDocument>
#include <QVBoxLayout>

#include "editor/WideEditor.h"
#include "output/Source2Html.h"
#include "shell/ExChildForm.h"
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
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  FFont = new QComboBox(this);
  FFont->setObjectName(QStringLiteral("Font"));
  const QStringList families = QFontDatabase::families();
  FFont->addItems(families);
  int at = static_cast<int>(families.indexOf(QStringLiteral("ＭＳ ゴシック")));
  if (at < 0) at = static_cast<int>(families.indexOf(QStringLiteral("Arial")));
  FFont->setCurrentIndex(at >= 0 ? at : 0);
  row->addWidget(new QLabel(QStringLiteral("フォント"), this));
  row->addWidget(FFont, 1);
  column->addLayout(row);
  auto* buttons = new QHBoxLayout;
  auto* setup = new QPushButton(QStringLiteral("プリンタの設定(&R)"), this);
  auto* preview = new QPushButton(QStringLiteral("印刷プレビュー(&V)"), this);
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

THtmlPrintDialog::~THtmlPrintDialog() = default;

QTextDocument& THtmlPrintDialog::Page() {
  const QString font = FFont->currentText();
  if (!FPage || font != FPageFont) {
    FPage = std::make_unique<QTextDocument>();
    FPage->setHtml(HtmlPrintPage(FDoc.DisplayName(), DocumentToHtml(*FDoc.Editor(), font.toStdU16String())));
    FPageFont = font;
  }
  return *FPage;
}

void THtmlPrintDialog::Setup() {
  QPrintDialog dlg(FPrinter.get(), this);
  dlg.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  RunDialog(FForm, dlg);
}

void THtmlPrintDialog::Preview() {
  QPrintPreviewDialog dlg(FPrinter.get(), this);
  connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Page().print(p); });
  RunDialog(FForm, dlg);
}

void THtmlPrintDialog::Print() {
  if (FPrinter->outputFormat() == QPrinter::PdfFormat)
    QDir().mkpath(QFileInfo(FPrinter->outputFileName()).absolutePath());
  Page().print(FPrinter.get());
}

void RunHtmlPrint(TQarvinMainForm& form) {
  TExChildForm* doc = form.ActiveDocument();
  if (!doc || !doc->Editor()) return;
  THtmlPrintDialog dlg(form, *doc);
  RunDialog(form, dlg);
}

}  // namespace qarvin
