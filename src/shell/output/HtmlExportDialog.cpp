/*
 * Turns the active document into coloured HTML and delivers it as a file or as the text of a new
 * document. RunHtmlExport checks that there is something to convert and opens the dialog, whose
 * Convert slot drives the rest. Both targets get their HTML from DocumentToHtmlPieces: the
 * new-document path joins the pieces into one string, while the file path keeps them apart up to
 * the save record. A progress callback travels down through these calls and lets the window
 * repaint while the conversion occupies the GUI thread.
 */
#include "shell/output/HtmlExportDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "output/Source2Html.h"
#include "platform/WideMessageDlg.h"
#include "settings/Settings.h"
#include "shell/CodeFileDialog.h"
#include "shell/ExChildForm.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "syntax/BaseStringsSource.h"
#include "syntax/Foundation.h"

namespace qarvin {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// "C/C++ (*.c *.h)": the type's masks as the file dialog reads them.
QString FilterOf(const TFoundation& type) {
  QString masks = Q(type.Options.Extensions);
  // Semicolons become spaces and simplified() collapses doubled or trailing ones, so "*.c; *.h;"
  // ends up as "*.c *.h".
  masks.replace(QLatin1Char(';'), QLatin1Char(' '));
  return Q(type.Options.TypeName) + QStringLiteral(" (") + masks.simplified() + QStringLiteral(")");
}

}  // namespace

std::vector<std::u16string> DocumentToHtmlPieces(TWideEditor& editor, const std::u16string& fontName,
                                                 const std::function<void(int, int)>& progress) {
  TBaseStrings& strings = editor.Strings();
  // Parsing has to reach the last row, index RowCount() - 1, before the converter starts reading
  // rows.
  editor.ParseThrough(strings.RowCount() - 1);
  TBaseStringsSource rows(strings);
  TSource2Html html(rows, editor.FileType());
  html.FontName = fontName;
  QElapsedTimer clock;
  clock.start();
  // Shared by the callbacks below: OnStart stores the row count here, and OnRow and the closing
  // report read it, so it must outlive the conversion.
  int total = 0;
  html.OnStart = [&](int n) {
    total = n;
    if (progress) progress(0, total);
  };
  html.OnRow = [&](int row) {
    // Rows are counted from 0, so row 99 of 400 is reported as 100 of 400. The clock restarts only
    // after a report, which leaves the rows in between silent.
    if (progress && clock.elapsed() >= 50) {
      progress(row + 1, total);
      clock.restart();
    }
  };
  std::vector<std::u16string> pieces;
  html.ConvertInPieces([&pieces](std::u16string_view piece) {
    // The piece arrives as a view, so its characters are copied into a string that the result
    // owns.
    pieces.emplace_back(piece);
    return true;
  });
  // The time limit in OnRow may have skipped the last rows; this call brings the bar to its end
  // regardless.
  if (progress) progress(total, total);
  return pieces;
}

std::u16string DocumentToHtml(TWideEditor& editor, const std::u16string& fontName,
                              const std::function<void(int, int)>& progress) {
  std::vector<std::u16string> pieces = DocumentToHtmlPieces(editor, fontName, progress);
  // Summing the sizes first lets the result be reserved once instead of being reallocated and
  // copied while it grows.
  size_t total = 0;
  for (const auto& p : pieces) total += p.size();
  std::u16string out;
  out.reserve(total);
  for (auto& p : pieces) {
    out += p;
    // Swapping with an empty temporary releases the piece's buffer at once, whereas clear() would
    // keep its capacity. The pieces thus shrink away while the result fills.
    std::u16string().swap(p);
  }
  return out;
}

THtmlExportDialog::THtmlExportDialog(TQarvinMainForm& form, TExChildForm& doc)
    : QDialog(&form), FForm(form), FDoc(doc) {
  setObjectName(QStringLiteral("HtmlExport"));
  setWindowTitle(QStringLiteral("HTML 出力"));
  // The conversion cannot be left half-way: only its own buttons end the dialog.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(
      QStringLiteral("アクティブなドキュメントを、色分けを保ったHTMLに変換します。\n"
                     "なお、完全なHTMLドキュメントを作成するわけではありません。"),
      this));
  auto* target = new QGroupBox(QStringLiteral("出力先"), this);
  auto* targetColumn = new QVBoxLayout(target);
  FToFile = new QRadioButton(QStringLiteral("ファイルへ出力(&F)"), target);
  FToFile->setObjectName(QStringLiteral("ToFile"));
  FToDocument = new QRadioButton(QStringLiteral("新規ドキュメントに出力(&D)"), target);
  FToDocument->setObjectName(QStringLiteral("ToDocument"));
  FToFile->setChecked(true);
  targetColumn->addWidget(FToFile);
  targetColumn->addWidget(FToDocument);
  auto* typeRow = new QHBoxLayout;
  auto* typeLabel = new QLabel(QStringLiteral("ファイルタイプ(&T)"), target);
  FType = new QComboBox(target);
  FType->setObjectName(QStringLiteral("FileType"));
  typeLabel->setBuddy(FType);
  // Index of the first profile named "HTML" in any letter case, or -1 when there is none, in which
  // case the first profile is selected. Combo positions equal profile indices, and both Convert
  // and SaveToFile rely on that, so the list must not be sorted or filtered here.
  int html = -1;
  for (size_t i = 0; i < form.FoundList().ProfileCount(); ++i) {
    const TFoundation* t = form.FoundList().Profile(i);
    FType->addItem(Q(t->Options.TypeName));
    if (html < 0 && QString::compare(Q(t->Options.TypeName), QStringLiteral("HTML"), Qt::CaseInsensitive) == 0)
      html = static_cast<int>(i);
  }
  FType->setCurrentIndex(html >= 0 ? html : 0);
  // Set by hand because the file target is checked before the toggled signal is connected; from
  // then on the signal keeps the type list enabled only while the new-document target is chosen.
  FType->setEnabled(false);
  typeRow->addWidget(typeLabel);
  typeRow->addWidget(FType, 1);
  targetColumn->addLayout(typeRow);
  column->addWidget(target);
  FProgress = new QProgressBar(this);
  FProgress->setObjectName(QStringLiteral("Progress"));
  FProgress->setVisible(false);
  column->addWidget(FProgress);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FConvert = new QPushButton(QStringLiteral("変換(&C)"), this);
  FConvert->setObjectName(QStringLiteral("Convert"));
  FConvert->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  buttons->addWidget(FConvert);
  buttons->addWidget(FCancel);
  column->addLayout(buttons);
  connect(FToDocument, &QRadioButton::toggled, FType, &QWidget::setEnabled);
  connect(FConvert, &QPushButton::clicked, this, &THtmlExportDialog::Convert);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void THtmlExportDialog::Convert() {
  TWideEditor* editor = FDoc.Editor();
  // The progress callback runs the event loop in the middle of the conversion, so the controls are
  // disabled first to keep a second conversion or a cancel from starting. They stay disabled,
  // since accept() ends the dialog.
  for (QWidget* w : {static_cast<QWidget*>(FToFile), static_cast<QWidget*>(FToDocument),
                     static_cast<QWidget*>(FType), static_cast<QWidget*>(FConvert), static_cast<QWidget*>(FCancel)})
    w->setEnabled(false);
  FProgress->setVisible(true);
  const auto progress = [this](int done, int total) {
    // A maximum of 0 would turn the bar into Qt's endless busy indicator, hence at least 1.
    FProgress->setMaximum(std::max(1, total));
    FProgress->setValue(done);
    // Repaints get through, while key and mouse events stay queued until a later event loop run.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  if (FToDocument->isChecked()) {
    const std::u16string html = DocumentToHtml(*editor, {}, progress);
    // An empty combo reports index -1, which is raised to 0.
    TWideEditor* e = TNewEdit(FForm).NewDocument(std::max(0, FType->currentIndex()));
    if (e) e->SetSelText(html);
  } else {
    const std::vector<std::u16string> html = DocumentToHtmlPieces(*editor, {}, progress);
    SaveToFile(html);
  }
  accept();
}

// Asks for a path, code page and line-end code, then writes the pieces. Returns false both when
// the user backs out, which shows no message, and when writing fails, which does.
bool THtmlExportDialog::SaveToFile(const std::vector<std::u16string>& html) {
  QString path;
  std::int32_t codePage = FDoc.CodePage, retCode = FDoc.RetCode;
  const TFoundation* chosen = nullptr;
  // The form's hook replaces the file dialog completely. No filter is picked on that path, so
  // chosen stays null and the path is used without an added extension.
  if (FForm.SaveAsPrompt) {
    if (!FForm.SaveAsPrompt(FDoc, path, codePage, retCode)) return false;
  } else {
    TCodeFileDialog dlg(this, TCodeFileDialog::TKind::Save, &FForm.Settings());
    dlg.setWindowTitle(QStringLiteral("HTML 出力"));
    QStringList filters;
    // Runs parallel to filters: entry k is the type behind filter k. "All Files" is added to
    // filters alone, so with 3 types it has index 3, fails the range check below and leaves chosen
    // null.
    std::vector<const TFoundation*> types;
    for (size_t i = 0; i < FForm.FoundList().TypedProfileCount(); ++i) {
      const TFoundation* t = FForm.FoundList().TypedProfile(i);
      filters << FilterOf(*t);
      types.push_back(t);
    }
    filters << QStringLiteral("All Files (*)");
    dlg.setNameFilters(filters);
    const TFoundation* pre = FForm.FoundList().Profile(static_cast<size_t>(std::max(0, FType->currentIndex())));
    // A type without masks is not preselected, which leaves the file dialog on its own initial
    // filter.
    if (pre && pre->Options.Extensions.empty()) pre = nullptr;
    if (pre) dlg.selectNameFilter(FilterOf(*pre));
    dlg.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dlg.SetCodePage(FDoc.CodePage);
    dlg.SetRetCode(FDoc.RetCode);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    path = dlg.selectedFiles().first();
    codePage = dlg.CodePage();
    retCode = dlg.RetCode();
    const int filter = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    if (filter >= 0 && filter < static_cast<int>(types.size())) chosen = types[static_cast<size_t>(filter)];
  }
  // Only a name without a suffix is completed: "page" with the default extension "html" becomes
  // "page.html", while "page.txt" stays as typed. The dot is added only if the stored extension
  // lacks it.
  if (chosen && QFileInfo(path).suffix().isEmpty() && !chosen->Options.DefaultExt.empty()) {
    QString ext = Q(chosen->Options.DefaultExt);
    if (!ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
    path += ext;
  }
  TSaveRec rec;
  rec.Spans.assign(html.begin(), html.end());
  // A negative code page is replaced by 65001, which is UTF-8.
  rec.CodePage = codePage < 0 ? 65001 : codePage;
  rec.RetCode = retCode;
  rec.AllowHidden = TSettings::ReadSaveOptions(FForm.Settings()).SaveHidden;
  const bool ok = SaveTextFile(QFileInfo(path).absoluteFilePath().toStdString(), rec);
  if (ok) return true;
  // Must be tested before the message is built, or a cancelled save would be reported as a
  // failure.
  if (rec.Cancelled) return false;
  // The read-only reason wins if both flags are set; with neither, the general failure text is
  // used.
  const std::u16string why = rec.ReadOnlyError ? u"\r\nこのファイルは読み取り専用ファイルのため書き込みできません。"
                             : rec.HiddenError ? u"\r\nこのファイルは隠し属性ファイルのため書き込みできません。"
                                               : u"\r\nこのファイルの保存に失敗しました。";
  WideMessageDlg(path.toStdU16String() + why, u"保存できません。", u"警告", 0, 0, 255, TMsgDlgButtons::Ok,
                 TMsgDlgType::Warning);
  return false;
}

void RunHtmlExport(TQarvinMainForm& form) {
  TExChildForm* doc = form.ActiveDocument();
  if (!doc || !doc->Editor()) return;
  if (doc->Editor()->TextLength() == 0) {
    WideMessageDlg(u"変換対象ドキュメントに文字列がありません。\r\n\r\n終了します。", u"変換できません。", u"HTML出力", 0, 0,
                   255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
    return;
  }
  // Lives on the stack and holds references to the form and the document, so both must outlast the
  // call that shows it.
  THtmlExportDialog dlg(form, *doc);
  if (form.DialogShown)
    form.DialogShown(dlg);
  else
    dlg.exec();
}

}  // namespace qarvin
