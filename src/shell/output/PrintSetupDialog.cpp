/*
 * Lets the user set up a page, preview it and print it, with a printer or a PDF file as the
 * target. The widgets hold the settings, and ToSettings and FromSettings carry them to and from
 * the settings files and the layout. PrepareLayout must run before pages are counted or drawn: it
 * hands the layout the current settings, paper and font measures. Pages are recorded as
 * TPagePicture objects and replayed through TQtPageCanvas, onto the printer by Print and onto an
 * image by the preview, so both show the same drawing commands.
 */
#include "shell/output/PrintSetupDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "editor/WideEditor.h"
#include "platform/AtomicFile.h"
#include "platform/WideMessageDlg.h"
#include "shell/ExChildForm.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

// Colours here carry red in the lowest byte: 0xC08040 gives red 0x40, green 0x80 and blue 0xC0.
// Bits above the lower 24 are dropped.
QColor Rgb(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Lies above 0xFFFFFF, so it cannot equal a 24-bit colour. Rgb would turn it into white, which is
// why it needs its own test wherever a swatch is made from the palette.
constexpr uint32_t kNoColor = 0x1FFFFFFF;

// The palette of the number colour: none (the text colour) and the sixteen basic colours.
const uint32_t kPalette[] = {kNoColor, 0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                             0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                             0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Layout pixels stay below this resolution: the font object keeps a character's width in one byte,
// and a full-width glyph of the largest print size (30 points) is 250 pixels wide at 600 dpi.
constexpr int kMaxLayoutDpi = 600;

// The dialogs of this unit go through here instead of calling exec themselves. When the form has a
// DialogShown handler, that handler stands in for the modal loop and its answer counts as accepted
// or not.
bool RunDialog(TQarvinMainForm& form, QDialog& dlg) {
  if (form.DialogShown) return form.DialogShown(dlg);
  return dlg.exec() == QDialog::Accepted;
}

// The range is set before any value arrives, and a spin box pulls later values into its range, so
// settings shown in these fields stay between lo and hi.
QSpinBox* Spin(QWidget* parent, int lo, int hi, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setRange(lo, hi);
  s->setObjectName(QLatin1String(name));
  return s;
}

}  // namespace

// ---- TStringsPrinterInfo

QString TStringsPrinterInfo::PrinterName() const {
  // A PDF target has no printer behind it and is shown as unknown, like a missing printer or one
  // without a name.
  if (!FPrinter || FPrinter->outputFormat() == QPrinter::PdfFormat || FPrinter->printerName().isEmpty())
    return QStringLiteral("不明");
  return FPrinter->printerName();
}

bool TStringsPrinterInfo::Landscape() const {
  return FPrinter && FPrinter->pageLayout().orientation() == QPageLayout::Landscape;
}

// An id of zero or below means the page size has no usable number, and A4 takes its place, so
// callers get a positive id in either case.
int TStringsPrinterInfo::PaperId() const {
  if (!FPrinter) return kPaperA4;
  const int id = FPrinter->pageLayout().pageSize().windowsId();
  return id > 0 ? id : kPaperA4;
}

// Empty for no printer and for PDF, since there is no device to ask. Paper then falls back to the
// built-in A4, and the name and size getters read a PDF page straight from the printer.
TPaperItemList TStringsPrinterInfo::Papers() const {
  TPaperItemList list;
  if (!FPrinter || FPrinter->outputFormat() == QPrinter::PdfFormat) return list;
  const QPrinterInfo info(*FPrinter);
  for (const QPageSize& size : info.supportedPageSizes()) {
    const QSizeF mm = size.size(QPageSize::Millimeter);
    list.push_back({size.windowsId(), size.name().toStdU16String(), mm.width(), mm.height()});
  }
  return list;
}

// The result may point into FPapers, which is why the list is stored in a member and not in a
// local. It is rebuilt on each call, so a pointer from an earlier call must not be kept. A paper
// the printer does not list gives the built-in A4.
const TPaperItem* TStringsPrinterInfo::Paper() const {
  FPapers = Papers();
  const TPaperItem* p = FindPaper(FPapers, PaperId());
  return p ? p : BuiltInPaper(kPaperA4);
}

// PDF has to be handled before Paper is asked: its list is empty, so Paper would answer A4
// whatever page size was picked.
QString TStringsPrinterInfo::PaperName() const {
  if (FPrinter && FPrinter->outputFormat() == QPrinter::PdfFormat) return FPrinter->pageLayout().pageSize().name();
  return QString::fromStdU16String(Paper()->Name);
}

// Gives the sheet's own width in mm, without regard to orientation: A4 stays 210 wide when printed
// landscape. PrepareLayout does the swap.
double TStringsPrinterInfo::PaperWidth() const {
  if (FPrinter && FPrinter->pageLayout().pageSize().isValid() && FPrinter->outputFormat() == QPrinter::PdfFormat)
    return FPrinter->pageLayout().pageSize().size(QPageSize::Millimeter).width();
  return Paper()->Width;
}

double TStringsPrinterInfo::PaperHeight() const {
  if (FPrinter && FPrinter->pageLayout().pageSize().isValid() && FPrinter->outputFormat() == QPrinter::PdfFormat)
    return FPrinter->pageLayout().pageSize().size(QPageSize::Millimeter).height();
  return Paper()->Height;
}

// ---- TQtPageCanvas

TQtPageCanvas::TQtPageCanvas(QPainter& painter, const QFont& font) : FPainter(painter), FFont(font) {}

// Bit 1 is bold and bit 2 is italic, so 3 is both. Setting a font on the painter for each
// character would be wasteful, so the last style is remembered. That only works while nothing else
// changes the painter's font during the canvas's life.
void TQtPageCanvas::UseStyle(uint8_t style) {
  if (style == FStyle) return;
  QFont f = FFont;
  f.setBold(style & 1);
  f.setItalic(style & 2);
  FPainter.setFont(f);
  FStyle = style;
}

void TQtPageCanvas::BeginPage(int Width, int Height, uint32_t Back) {
  FPainter.fillRect(QRect(0, 0, Width, Height), Rgb(Back));
}

void TQtPageCanvas::FillRect(int X, int Y, int W, int H, uint32_t Color) { FPainter.fillRect(QRect(X, Y, W, H), Rgb(Color)); }

// Y is the baseline and not the top of the glyph, as drawText takes it for a point. Building the
// string from UCS-4 turns a character above U+FFFF into the surrogate pair that QString needs.
void TQtPageCanvas::DrawChar(int X, int Baseline, char32_t Ch, uint32_t Color, uint8_t Style) {
  UseStyle(Style);
  FPainter.setPen(Rgb(Color));
  FPainter.drawText(QPoint(X, Baseline), QString::fromUcs4(&Ch, 1));
}

void TQtPageCanvas::DrawText(int X, int Baseline, std::u16string_view Text, uint32_t Color) {
  // Whole strings are drawn in the regular style. The reset matters because the character before
  // may have left the painter bold or italic.
  UseStyle(0);
  FPainter.setPen(Rgb(Color));
  FPainter.drawText(QPoint(X, Baseline), QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
}

void TQtPageCanvas::DrawLine(int X1, int Y, int X2, uint32_t Color) {
  FPainter.setPen(Rgb(Color));
  FPainter.drawLine(X1, Y, X2, Y);
}

// ---- the setup dialog

TPrintSetupDialog::TPrintSetupDialog(TQarvinMainForm& form, TExChildForm& doc, const QString& settingsFile)
    : QDialog(&form), FForm(form), FDoc(doc), FSettingsFile(settingsFile),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setObjectName(QStringLiteral("PrintSetup"));
  setWindowTitle(QStringLiteral("印刷設定"));
  TWideEditor* editor = doc.Editor();
  const auto [before, after] = editor->TextSpans();
  FLayout.SetText({before, after}, editor->Strings().TabWidth(), editor->FileType());
  FLayout.FileName = doc.FileName.toStdU16String();
  FLayout.CountRows = editor->Options().RowNumbers;
  FLayout.LongTime = [](const std::tm& t) {
    return QLocale().toString(QTime(t.tm_hour, t.tm_min, t.tm_sec), QLocale::LongFormat).toStdU16String();
  };

  auto* column = new QVBoxLayout(this);

  // The printer: a real one when the system has any, and always the PDF printer.
  auto* printerBox = new QGroupBox(QStringLiteral("プリンタ"), this);
  auto* printerGrid = new QGridLayout(printerBox);
  FPrinterChoice = new QComboBox(printerBox);
  FPrinterChoice->setObjectName(QStringLiteral("Printer"));
  const QString systemDefault = QPrinterInfo::defaultPrinterName();
  // Each entry carries the printer's name as its data, while the PDF entry added after the loop
  // carries an empty string. ChoosePrinter tells them apart by that, and other code relies on PDF
  // being the last entry.
  for (const QString& name : QPrinterInfo::availablePrinterNames()) FPrinterChoice->addItem(name, name);
  FPrinterChoice->addItem(QStringLiteral("PDF ファイル"), QString());
  FPrinterName = new QLabel(printerBox);
  FPrinterName->setObjectName(QStringLiteral("PrinterName"));
  FOrientation = new QLabel(printerBox);
  FOrientation->setObjectName(QStringLiteral("Orientation"));
  FPaperName = new QLabel(printerBox);
  FPaperName->setObjectName(QStringLiteral("PaperName"));
  auto* setupButton = new QPushButton(QStringLiteral("プリンタ設定(&S)"), printerBox);
  FPdfFile = new QLineEdit(printerBox);
  FPdfFile->setObjectName(QStringLiteral("PdfFile"));
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Only the last extension is replaced: "a.tar.gz" suggests "a.tar.pdf" in the documents folder.
  FPdfFile->setText(QDir(docs).filePath(QFileInfo(doc.DisplayName()).completeBaseName() + QStringLiteral(".pdf")));
  printerGrid->addWidget(new QLabel(QStringLiteral("出力先"), printerBox), 0, 0);
  printerGrid->addWidget(FPrinterChoice, 0, 1);
  printerGrid->addWidget(setupButton, 0, 2);
  printerGrid->addWidget(new QLabel(QStringLiteral("プリンタ名"), printerBox), 1, 0);
  printerGrid->addWidget(FPrinterName, 1, 1, 1, 2);
  printerGrid->addWidget(new QLabel(QStringLiteral("印刷の向き"), printerBox), 2, 0);
  printerGrid->addWidget(FOrientation, 2, 1, 1, 2);
  printerGrid->addWidget(new QLabel(QStringLiteral("用紙"), printerBox), 3, 0);
  printerGrid->addWidget(FPaperName, 3, 1, 1, 2);
  printerGrid->addWidget(new QLabel(QStringLiteral("PDF ファイル"), printerBox), 4, 0);
  printerGrid->addWidget(FPdfFile, 4, 1, 1, 2);
  column->addWidget(printerBox);

  auto* middle = new QHBoxLayout;
  auto* range = new QGroupBox(QStringLiteral("印刷範囲"), this);
  auto* rangeGrid = new QGridLayout(range);
  FAll = new QRadioButton(QStringLiteral("全体(&E)"), range);
  FAll->setObjectName(QStringLiteral("All"));
  FRange = new QRadioButton(QStringLiteral("範囲指定(&L)"), range);
  FRange->setObjectName(QStringLiteral("Range"));
  // Pages are counted from 1 here, while the layout counts from 0. Print converts between the two.
  FFirstPage = Spin(range, 1, 999999, "FirstPage");
  FLastPage = Spin(range, 1, 999999, "LastPage");
  auto* firstLabel = new QLabel(QStringLiteral("開始ページ(&U)"), range);
  firstLabel->setBuddy(FFirstPage);
  auto* lastLabel = new QLabel(QStringLiteral("終了ページ(&D)"), range);
  lastLabel->setBuddy(FLastPage);
  rangeGrid->addWidget(FAll, 0, 0, 1, 2);
  rangeGrid->addWidget(FRange, 1, 0, 1, 2);
  rangeGrid->addWidget(firstLabel, 2, 0);
  rangeGrid->addWidget(FFirstPage, 2, 1);
  rangeGrid->addWidget(lastLabel, 3, 0);
  rangeGrid->addWidget(FLastPage, 3, 1);
  middle->addWidget(range);
  auto* columns = new QGroupBox(QStringLiteral("段組"), this);
  auto* columnsGrid = new QGridLayout(columns);
  const char* const columnNames[] = {"なし(&0)", "1段(&1)", "2段(&2)"};
  // The button's index is the setting less one: button 0 stands for ColumnCount 1 and button 2 for
  // ColumnCount 3. ToSettings and FromSettings depend on this order.
  for (int i = 0; i < 3; ++i) {
    FColumns[i] = new QRadioButton(QString::fromUtf8(columnNames[i]), columns);
    FColumns[i]->setObjectName(QStringLiteral("Columns%1").arg(i));
    columnsGrid->addWidget(FColumns[i], i, 0, 1, 2);
  }
  FColumnSpace = Spin(columns, 0, 100, "ColumnSpace");
  columnsGrid->addWidget(new QLabel(QStringLiteral("段間 (mm)"), columns), 3, 0);
  columnsGrid->addWidget(FColumnSpace, 3, 1);
  middle->addWidget(columns);
  auto* look = new QGroupBox(QStringLiteral("書式"), this);
  auto* lookGrid = new QGridLayout(look);
  FFontSize = Spin(look, 6, 30, "FontSize");
  FMode = new QComboBox(look);
  FMode->setObjectName(QStringLiteral("PrintMode"));
  FMode->addItems({QStringLiteral("モノクロ印刷"), QStringLiteral("カラー印刷")});
  auto* modeLabel = new QLabel(QStringLiteral("印刷モード(&M)"), look);
  modeLabel->setBuddy(FMode);
  FLineGap = Spin(look, 0, 100, "LineGap");
  lookGrid->addWidget(new QLabel(QStringLiteral("フォントサイズ"), look), 0, 0);
  lookGrid->addWidget(FFontSize, 0, 1);
  lookGrid->addWidget(modeLabel, 1, 0);
  lookGrid->addWidget(FMode, 1, 1);
  lookGrid->addWidget(new QLabel(QStringLiteral("行間 (mm)"), look), 2, 0);
  lookGrid->addWidget(FLineGap, 2, 1);
  middle->addWidget(look);
  column->addLayout(middle);

  auto* margins = new QGroupBox(QStringLiteral("余白 (mm)"), this);
  auto* marginRow = new QHBoxLayout(margins);
  const char* const marginNames[] = {"左", "右", "上", "下"};
  const char* const marginObjects[] = {"MarginLeft", "MarginRight", "MarginTop", "MarginBottom"};
  // The order left, right, top, bottom is fixed by the indices that ToSettings and FromSettings
  // use.
  for (int i = 0; i < 4; ++i) {
    FMargins[i] = Spin(margins, 0, 100, marginObjects[i]);
    marginRow->addWidget(new QLabel(QString::fromUtf8(marginNames[i]), margins));
    marginRow->addWidget(FMargins[i]);
  }
  column->addWidget(margins);

  auto* bands = new QGroupBox(QStringLiteral("ヘッダー・フッター"), this);
  auto* bandGrid = new QGridLayout(bands);
  const QStringList aligns = {QStringLiteral("なし"), QStringLiteral("左側"), QStringLiteral("中央"), QStringLiteral("右側")};
  for (int i = 0; i < 2; ++i) {
    // References to the member pointers let one loop body create both rows: what is assigned to
    // edit and align lands in the header members on the first pass and in the footer members on
    // the second.
    QLineEdit*& edit = i == 0 ? FHeader : FFooter;
    QComboBox*& align = i == 0 ? FHeaderAlign : FFooterAlign;
    edit = new QLineEdit(bands);
    edit->setObjectName(i == 0 ? QStringLiteral("Header") : QStringLiteral("Footer"));
    align = new QComboBox(bands);
    align->setObjectName(i == 0 ? QStringLiteral("HeaderAlign") : QStringLiteral("FooterAlign"));
    align->addItems(aligns);
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    AddPatternButton(edit, bands, row);
    row->addWidget(align);
    bandGrid->addWidget(new QLabel(i == 0 ? QStringLiteral("ヘッダー") : QStringLiteral("フッター"), bands), i, 0);
    bandGrid->addLayout(row, i, 1);
  }
  column->addWidget(bands);

  auto* numbers = new QHBoxLayout;
  FLineNumbers = new QCheckBox(QStringLiteral("行番号も印刷(&N)"), this);
  FLineNumbers->setObjectName(QStringLiteral("LineNumbers"));
  FNumberColor = new QComboBox(this);
  FNumberColor->setObjectName(QStringLiteral("NumberColor"));
  // The colour itself is stored as the item's data, as qulonglong. FromSettings searches with the
  // same type, and ToSettings reads it back from there, so the shown text plays no part.
  for (uint32_t c : kPalette) {
    if (c == kNoColor) {
      FNumberColor->addItem(QStringLiteral("なし"), static_cast<qulonglong>(c));
      continue;
    }
    QPixmap swatch(16, 12);
    swatch.fill(Rgb(c));
    FNumberColor->addItem(QIcon(swatch), Rgb(c).name(), static_cast<qulonglong>(c));
  }
  FNumberGap = Spin(this, 0, 10, "NumberGap");
  numbers->addWidget(FLineNumbers);
  numbers->addWidget(new QLabel(QStringLiteral("色"), this));
  numbers->addWidget(FNumberColor);
  numbers->addWidget(new QLabel(QStringLiteral("間隔 (mm)"), this));
  numbers->addWidget(FNumberGap);
  numbers->addStretch(1);
  column->addLayout(numbers);

  auto* buttons = new QHBoxLayout;
  auto* save = new QPushButton(QStringLiteral("設定の保存"), this);
  auto* open = new QPushButton(QStringLiteral("設定を開く"), this);
  auto* preview = new QPushButton(QStringLiteral("プレビュー(&V)"), this);
  preview->setObjectName(QStringLiteral("Preview"));
  auto* print = new QPushButton(QStringLiteral("印刷(&P)"), this);
  print->setObjectName(QStringLiteral("Print"));
  auto* ok = new QPushButton(QStringLiteral("&O K"), this);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  for (QPushButton* b : {save, open}) buttons->addWidget(b);
  buttons->addStretch(1);
  for (QPushButton* b : {preview, print, ok, cancel}) buttons->addWidget(b);
  column->addLayout(buttons);

  // Fills the fields with the defaults before the signals are connected. FromSettings sets the
  // page fields' enabled state itself, so it does not depend on the toggled handler below.
  FromSettings(TPrinterSettings{});
  connect(FRange, &QRadioButton::toggled, this, [this](bool on) {
    FFirstPage->setEnabled(on);
    FLastPage->setEnabled(on);
  });
  connect(FPrinterChoice, &QComboBox::currentIndexChanged, this, &TPrintSetupDialog::ChoosePrinter);
  connect(setupButton, &QPushButton::clicked, this, &TPrintSetupDialog::PrinterSetup);
  connect(save, &QPushButton::clicked, this, &TPrintSetupDialog::SaveAs);
  connect(open, &QPushButton::clicked, this, &TPrintSetupDialog::OpenFile);
  connect(preview, &QPushButton::clicked, this, &TPrintSetupDialog::Preview);
  // The dialog closes only after a job was sent. When printing is cancelled or cannot start, it
  // stays open with the settings intact.
  connect(print, &QPushButton::clicked, this, [this] {
    if (Print()) accept();
  });
  // Keeps the settings without printing. With no settings file the save is skipped and the dialog
  // just closes.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (!FSettingsFile.isEmpty()) SaveSettingsFile(FSettingsFile);
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The system's default printer is preselected; without one, or if it is not in the list, the
  // last entry, PDF, is taken.
  const int preferred = systemDefault.isEmpty() ? -1 : FPrinterChoice->findData(systemDefault);
  FPrinterChoice->setCurrentIndex(preferred >= 0 ? preferred : FPrinterChoice->count() - 1);
  // Called directly because the line above may emit nothing: the combo box already moved to index
  // 0 when its first entry was added, so choosing 0 again is no change. Without this call the
  // printer and the labels would stay unset in that case.
  ChoosePrinter(FPrinterChoice->currentIndex());
  // Comes last because it writes to the widgets, which must all exist, and replaces the defaults.
  // If the file cannot be loaded, the defaults stay.
  if (!FSettingsFile.isEmpty()) LoadSettingsFile(FSettingsFile);
}

TPrintSetupDialog::~TPrintSetupDialog() = default;

void TPrintSetupDialog::AddPatternButton(QLineEdit* edit, QWidget* parent, QHBoxLayout* row) {
  auto* button = new QToolButton(parent);
  button->setText(QStringLiteral(">"));
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  const char* const items[] = {"%p  ページ番号", "%P　ページ総数", "%f  フルパス", "%F  ファイル名",
                               "%y  年",         "%m  月",         "%d  日",       "%t  時間"};
  // Each entry starts with a two-character code followed by its explanation. Only the code goes
  // into the field, at the cursor: choosing the first entry inserts "%p". New entries must keep
  // the code in the first two characters.
  for (const char* item : items) {
    const QString text = QString::fromUtf8(item);
    menu->addAction(text, edit, [edit, text] { edit->insert(text.left(2)); });
  }
  button->setMenu(menu);
  row->addWidget(button);
}

// Points FPrinter at the chosen target; an empty name in the item data means PDF. The file name
// field is usable only for PDF, and the labels are refreshed in both cases.
void TPrintSetupDialog::ChoosePrinter(int index) {
  const QString name = FPrinterChoice->itemData(index).toString();
  if (name.isEmpty()) {
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    // The PDF printer has no unprintable border: the margins of the setup are the whole margin.
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
    FPrinter->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  } else {
    FPrinter->setOutputFormat(QPrinter::NativeFormat);
    FPrinter->setPrinterName(name);
  }
  FPdfFile->setEnabled(name.isEmpty());
  RefreshPrinterInfo();
}

// Run after each change of printer or paper. The layout is invalidated along with the labels,
// since rows and pages worked out for the old paper need not fit the new one.
void TPrintSetupDialog::RefreshPrinterInfo() {
  TStringsPrinterInfo info(FPrinter.get());
  FPrinterName->setText(info.PrinterName());
  FOrientation->setText(info.Landscape() ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
  FPaperName->setText(info.PaperName());
  FLayout.Invalidate();
}

void TPrintSetupDialog::PrinterSetup() {
  // Only the printer and its paper are chosen there; the rest of the page is this dialog's.
  QPrintDialog dlg(FPrinter.get(), this);
  dlg.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  // The print dialog works on FPrinter itself, so after acceptance the printer already has the new
  // values and only this dialog's fields have to follow.
  if (RunDialog(FForm, dlg)) {
    const int at = FPrinter->outputFormat() == QPrinter::PdfFormat ? FPrinterChoice->count() - 1
                                                                     : FPrinterChoice->findData(FPrinter->printerName());
    // A printer that is not in the list gives -1, and the combo box is then left alone.
    if (at >= 0) {
      // Moving the combo box would otherwise run ChoosePrinter, which for PDF puts A4 back and so
      // would undo the paper just picked.
      const QSignalBlocker block(FPrinterChoice);
      FPrinterChoice->setCurrentIndex(at);
    }
    if (FPrinter->outputFormat() == QPrinter::PdfFormat && !FPrinter->outputFileName().isEmpty())
      FPdfFile->setText(FPrinter->outputFileName());
  }
  RefreshPrinterInfo();
}

// Reads the widgets into s. It is used for saving, for loading and before each layout, so a new
// setting has to be added here and in FromSettings alike, or it is lost on the way.
void TPrintSetupDialog::ToSettings(TPrinterSettings& s) const {
  s.FontSize = FFontSize->value();
  s.Header = FHeader->text().toStdU16String();
  s.Footer = FFooter->text().toStdU16String();
  s.HeaderAlign = static_cast<uint8_t>(FHeaderAlign->currentIndex());
  s.FooterAlign = static_cast<uint8_t>(FFooterAlign->currentIndex());
  s.LineNumbers = FLineNumbers->isChecked();
  // Stands if no button is checked. Otherwise the checked button's index plus one wins, so button
  // 1 gives 2.
  s.ColumnCount = 1;
  for (int i = 0; i < 3; ++i)
    if (FColumns[i]->isChecked()) s.ColumnCount = i + 1;
  s.ColumnSpace = FColumnSpace->value();
  s.MarginLeft = FMargins[0]->value();
  s.MarginRight = FMargins[1]->value();
  s.MarginTop = FMargins[2]->value();
  s.MarginBottom = FMargins[3]->value();
  s.LineGap = FLineGap->value();
  s.NumberGap = FNumberGap->value();
  s.NumberColor = static_cast<uint32_t>(FNumberColor->currentData().toULongLong());
  s.PrintMode = static_cast<uint8_t>(FMode->currentIndex());
  s.RangeMode = FRange->isChecked() ? 1 : 0;
  s.FirstPage = FFirstPage->value();
  s.LastPage = FLastPage->value();
  s.Clamp();
}

void TPrintSetupDialog::FromSettings(const TPrinterSettings& in) {
  // Works on a copy so that values can be brought into range without touching the caller's
  // settings. ColumnCount has to be 1 to 3 by the time it picks a button, as FColumns has three
  // entries.
  TPrinterSettings s = in;
  s.Clamp();
  FFontSize->setValue(s.FontSize);
  FHeader->setText(QString::fromStdU16String(s.Header));
  FFooter->setText(QString::fromStdU16String(s.Footer));
  FHeaderAlign->setCurrentIndex(s.HeaderAlign);
  FFooterAlign->setCurrentIndex(s.FooterAlign);
  FLineNumbers->setChecked(s.LineNumbers);
  FColumns[s.ColumnCount - 1]->setChecked(true);
  FColumnSpace->setValue(s.ColumnSpace);
  FMargins[0]->setValue(s.MarginLeft);
  FMargins[1]->setValue(s.MarginRight);
  FMargins[2]->setValue(s.MarginTop);
  FMargins[3]->setValue(s.MarginBottom);
  FLineGap->setValue(s.LineGap);
  FNumberGap->setValue(s.NumberGap);
  // The search goes by the stored number and not by the text. A result below 0 means the colour
  // has no entry yet; one is then added at the end and selected, so a later save writes the same
  // colour.
  int color = FNumberColor->findData(static_cast<qulonglong>(s.NumberColor));
  if (color < 0) {
    // A colour of the file that the palette lacks is kept as it is.
    QPixmap swatch(16, 12);
    swatch.fill(Rgb(s.NumberColor));
    FNumberColor->addItem(QIcon(swatch), Rgb(s.NumberColor).name(), static_cast<qulonglong>(s.NumberColor));
    color = FNumberColor->count() - 1;
  }
  FNumberColor->setCurrentIndex(color);
  FMode->setCurrentIndex(s.PrintMode);
  (s.RangeMode ? FRange : FAll)->setChecked(true);
  FFirstPage->setValue(s.FirstPage);
  FLastPage->setValue(s.LastPage);
  // Set directly because toggled fires only on a change: if the range button keeps its state, the
  // handler does not run.
  FFirstPage->setEnabled(s.RangeMode == 1);
  FLastPage->setEnabled(s.RangeMode == 1);
}

// Returns false for a file that is unreadable, empty or not understood, and leaves the widgets
// alone in those cases, since they are written only after the reading succeeded.
bool TPrintSetupDialog::LoadSettingsFile(const QString& path) {
  std::string bytes;
  if (!ReadWholeFile(path.toStdString(), bytes, 1 << 20) || bytes.empty()) return false;
  TPrinterSettings s;
  // Starts from what the dialog shows, so a value the reader does not set keeps its present state
  // and does not fall back to a default.
  ToSettings(s);
  if (!ReadPrinterXml(bytes, s)) return false;
  FromSettings(s);
  return true;
}

bool TPrintSetupDialog::SaveSettingsFile(const QString& path) {
  TPrinterSettings s;
  ToSettings(s);
  // The folder may not exist yet when settings are saved for the first time. If it cannot be
  // created, the write reports the failure.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return WriteFileAtomically(path.toStdString(), WritePrinterXml(s));
}

void TPrintSetupDialog::SaveAs() {
  QFileDialog dlg(this, QStringLiteral("印刷設定ファイルの保存"), QFileInfo(FSettingsFile).absolutePath(),
                  QStringLiteral("印刷設定ファイル (*.printer.xml)"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  if (!RunDialog(FForm, dlg) || dlg.selectedFiles().isEmpty()) return;
  QString path = dlg.selectedFiles().first();
  // A typed name without the extension gets it: "a4" becomes "a4.printer.xml", while
  // "a4.printer.xml" stays as it is. FSettingsFile is not changed, so OK still writes to the file
  // given at construction.
  if (!path.contains(QStringLiteral(".printer.xml"))) path += QStringLiteral(".printer.xml");
  SaveSettingsFile(path);
}

void TPrintSetupDialog::OpenFile() {
  QFileDialog dlg(this, QStringLiteral("印刷設定ファイルを開く"), QFileInfo(FSettingsFile).absolutePath(),
                  QStringLiteral("印刷設定ファイル (*.printer.xml)"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  // A cancelled dialog, or one without a selection, ends here, and the first file is read only
  // after this test.
  if (!RunDialog(FForm, dlg) || dlg.selectedFiles().isEmpty()) return;
  LoadSettingsFile(dlg.selectedFiles().first());
}

QString TPrintSetupDialog::PdfFile() const { return FPdfFile->text(); }

// Brings the layout up to date with the widgets and the printer. Print and Preview call it first;
// the preview then reads the layout, the font and the device as left here.
void TPrintSetupDialog::PrepareLayout() {
  ToSettings(FLayout.Settings);
  const int printerDpi = std::max(1, FPrinter->resolution());
  const int dpi = std::min(printerDpi, kMaxLayoutDpi);
  // The layout works at a capped resolution and the drawing is enlarged to the printer's. At 1200
  // dpi the layout uses 600 and the factor is 2; at 300 dpi it uses 300 and the factor is 1.
  FScale = static_cast<double>(printerDpi) / dpi;
  TStringsPrinterInfo info(FPrinter.get());
  TPrintDevice d;
  d.Dpi = dpi;
  double wMm = info.PaperWidth(), hMm = info.PaperHeight();
  // The paper size comes in without orientation, so it is turned here. The page rectangle below
  // needs no swap, as the printer already reports it turned.
  if (info.Landscape()) std::swap(wMm, hMm);
  // Millimetres to layout pixels, 25.4 mm to the inch: A4 at 600 dpi is 210 * 600 / 25.4 = 4960.6,
  // rounded to 4961 wide, and 7016 high.
  d.PaperWidth = static_cast<int>(std::lround(wMm * dpi / 25.4));
  d.PaperHeight = static_cast<int>(std::lround(hMm * dpi / 25.4));
  const QRectF page = FPrinter->pageRect(QPrinter::DevicePixel);
  // The printable area comes in printer pixels and is divided back to layout pixels: 9600 at a
  // factor of 2 becomes 4800.
  d.PageWidth = static_cast<int>(page.width() / FScale);
  d.PageHeight = static_cast<int>(page.height() / FScale);
  // A point is 1/72 inch, so 10 points at 600 dpi are 83.3, rounded to 83 pixels.
  const int pixels = static_cast<int>(std::lround(FLayout.Settings.FontSize * dpi / 72.0));
  const QString face = QString::fromStdU16String(FDoc.Editor()->Options().FontName);
  // Everything the measurements depend on has to be part of this key. A value left out could
  // change without the font and the device being passed on again.
  TDeviceKey key{d.Dpi, d.PageWidth, d.PageHeight, d.PaperWidth, d.PaperHeight, pixels, face};
  if (FMeasurer && key == FDeviceKey) return;  // the same device and font: the layout keeps its wrapped rows
  FDeviceKey = key;
  FFont = MakeEditorFont(face, pixels);
  // FMeasurer owns the measurer and the layout gets a plain pointer. Replacing it destroys the one
  // the layout knew, so the layout must not be used until SetDevice below has given it the new
  // one.
  FMeasurer = std::make_unique<TQtCharMeasurer>(FFont);
  const QFontMetrics fm(FFont);
  TPrintFont f;
  f.Height = fm.height();
  f.ExternalLeading = std::max(0, fm.leading());
  f.Ascent = fm.ascent();
  f.DigitWidth = fm.horizontalAdvance(QLatin1Char('0'));
  FLayout.SetDevice(d, f, FMeasurer.get());
}

// True only when the whole job was drawn to the printer. An empty page range, a cancel, a blank
// PDF name or a printer that does not start gives false, and the dialog then stays open.
bool TPrintSetupDialog::Print() {
  PrepareLayout();
  const int count = FLayout.PageCount();
  int first = 0, last = count - 1;
  // From page numbers counted from 1 to indices counted from 0, cut to the pages there are. With 4
  // pages, a range of 3 to 5 gives indices 2 to 3; a range of 5 to 6 gives first 4 and last 3,
  // which is empty and ends in false.
  if (FLayout.Settings.RangeMode == 1) {
    first = std::max(first, FLayout.Settings.FirstPage - 1);
    last = std::min(last, FLayout.Settings.LastPage - 1);
  }
  if (first > last) return false;
  // Every page is drawn first; cancelling here abandons the job before anything reaches the printer.
  const int rowsFrom = FLayout.PageRows(first).first, rowsTo = FLayout.PageRows(last).second;
  QProgressDialog progress(QStringLiteral("しばらくお待ちください"), QStringLiteral("キャンセル"), 0,
                           std::max(1, rowsTo - rowsFrom), this);
  progress.setWindowTitle(QStringLiteral("印刷"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  QElapsedTimer clock;
  clock.start();
  bool cancelled = false;
  TMetaFileList pages;
  for (int p = first; p <= last && !cancelled; ++p) {
    pages.push_back(std::make_unique<TPagePicture>());
    // Records the page. The callback gets the row being drawn and does its work at most once every
    // 50 ms, so that updating the window does not slow the drawing. A cancel seen here ends the
    // loop after the current page.
    FLayout.DrawPage(p, *pages.back(), [&](int row) {
      if (clock.elapsed() < 50) return;
      clock.restart();
      // Counts from the first printed row: with rowsFrom 120 and rowsTo 300, row 149 shows "30 /
      // 180".
      progress.setLabelText(QStringLiteral("しばらくお待ちください\n%1 / %2").arg(row - rowsFrom + 1).arg(rowsTo - rowsFrom));
      progress.setValue(row - rowsFrom);
      QApplication::processEvents();
      cancelled = progress.wasCanceled();
    });
    // Pages drawn in under 50 ms may never reach the event handling in the callback, so a click on
    // cancel is also looked for after each page.
    QApplication::processEvents();
    cancelled = cancelled || progress.wasCanceled();
  }
  // Closes the progress window, also ahead of a possible error message. The local flag is tested
  // from here on, because reset clears the dialog's own cancelled state.
  progress.reset();
  if (cancelled) return false;
  // For PDF the file name and its folder have to be ready before the painter begins, as that is
  // when the output is opened. A name of blanks only counts as none.
  if (FPrinter->outputFormat() == QPrinter::PdfFormat) {
    const QString file = PdfFile().trimmed();
    if (file.isEmpty()) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    FPrinter->setOutputFileName(file);
  }
  FPrinter->setDocName(FDoc.DisplayName());
  QPainter painter;
  if (!painter.begin(FPrinter.get())) {
    WideMessageDlg(u"印刷を開始できませんでした。", u"印刷できません。", u"印刷", 0, 0, 255, TMsgDlgButtons::Ok,
                   TMsgDlgType::Warning);
    return false;
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    // Beginning the painter already opened the first page, so 3 pages need 2 calls. A call before
    // the first one would put out an empty sheet.
    if (i > 0) FPrinter->newPage();
    // Saved and restored around each page so that the scaling does not add up: at a factor of 2
    // the second page would otherwise be drawn at 4. Restoring also resets the font, so each page
    // gets a new canvas that has no style remembered.
    painter.save();
    painter.scale(FScale, FScale);
    TQtPageCanvas canvas(painter, FFont);
    pages[i]->Play(canvas);
    painter.restore();
  }
  painter.end();
  return true;
}

void TPrintSetupDialog::Preview() {
  // The preview only reads the layout, so the layout has to be prepared before the window is
  // built: its constructor already draws page one.
  PrepareLayout();
  // The preview covers this dialog rather than hiding it: hiding a dialog that runs its own loop
  // would end it.
  TPrintPreview preview(*this, this);
  RunDialog(FForm, preview);
}

// ---- the preview

TPrintPreview::TPrintPreview(TPrintSetupDialog& setup, QWidget* parent) : QDialog(parent), FSetup(setup) {
  setObjectName(QStringLiteral("PrintPreview"));
  setWindowTitle(QStringLiteral("印刷プレビュー"));
  auto* column = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  FFirst = new QPushButton(QStringLiteral("|<"), this);
  FPrev = new QPushButton(QStringLiteral("<"), this);
  FNext = new QPushButton(QStringLiteral(">"), this);
  FLast = new QPushButton(QStringLiteral(">|"), this);
  FFirst->setObjectName(QStringLiteral("First"));
  FPrev->setObjectName(QStringLiteral("Prev"));
  FNext->setObjectName(QStringLiteral("Next"));
  FLast->setObjectName(QStringLiteral("Last"));
  FCounter = new QLabel(this);
  FCounter->setObjectName(QStringLiteral("Counter"));
  // A fixed-width font together with the padded numbers keeps the counter equally wide, so the
  // buttons beside it do not move while paging.
  QFont mono = FCounter->font();
  mono.setFamily(QStringLiteral("monospace"));
  FCounter->setFont(mono);
  auto* byHeight = new QPushButton(QStringLiteral("高さ基準"), this);
  auto* byWidth = new QPushButton(QStringLiteral("幅基準"), this);
  auto* actual = new QPushButton(QStringLiteral("100%"), this);
  auto* close = new QPushButton(QStringLiteral("閉じる"), this);
  for (QWidget* w : {static_cast<QWidget*>(FFirst), static_cast<QWidget*>(FPrev), static_cast<QWidget*>(FCounter),
                     static_cast<QWidget*>(FNext), static_cast<QWidget*>(FLast)})
    bar->addWidget(w);
  bar->addStretch(1);
  for (QPushButton* b : {byHeight, byWidth, actual, close}) bar->addWidget(b);
  column->addLayout(bar);
  FScroll = new QScrollArea(this);
  FScroll->setAlignment(Qt::AlignCenter);
  FScroll->setBackgroundRole(QPalette::Dark);
  FImage = new QLabel(FScroll);
  FImage->setObjectName(QStringLiteral("Page"));
  FScroll->setWidget(FImage);
  // The label leaves mouse events unhandled, so they pass on to the viewport and are caught there.
  // Their positions are then relative to the viewport, which stays put while the page scrolls.
  FScroll->viewport()->installEventFilter(this);
  column->addWidget(FScroll, 1);
  connect(FFirst, &QPushButton::clicked, this, [this] { ShowPage(0); });
  connect(FPrev, &QPushButton::clicked, this, [this] { ShowPage(FPage - 1); });
  connect(FNext, &QPushButton::clicked, this, [this] { ShowPage(FPage + 1); });
  connect(FLast, &QPushButton::clicked, this, [this] { ShowPage(FCount - 1); });
  connect(byHeight, &QPushButton::clicked, this, [this] { SetZoom(TZoom::Height); });
  connect(byWidth, &QPushButton::clicked, this, [this] { SetZoom(TZoom::Width); });
  connect(actual, &QPushButton::clicked, this, [this] { SetZoom(TZoom::Actual); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Keeps the window within the screen. Without a screen 800 by 900 is assumed, which gives
  // min(720, 760) = 720 wide and min(900, 840) = 840 high.
  const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 900);
  resize(std::min(720, room.width() - 40), std::min(900, room.height() - 60));
  FCount = FSetup.Printer().PageCount();
  ShowPage(0);
}

// Records the page anew and draws it; zooming and resizing later replay that same picture. A page
// outside the document is pulled to the nearest end. The clamp needs at least one page, as its
// upper bound may not fall below 0.
void TPrintPreview::ShowPage(int page) {
  FCount = FSetup.Printer().PageCount();
  FPage = std::clamp(page, 0, FCount - 1);
  FPicture = std::make_unique<TPagePicture>();
  FSetup.Printer().DrawPage(FPage, *FPicture);
  FCounter->setText(QString::asprintf("%3d / %3d", FPage + 1, FCount));
  FFirst->setEnabled(FPage > 0);
  FPrev->setEnabled(FPage > 0);
  FNext->setEnabled(FPage < FCount - 1);
  FLast->setEnabled(FPage < FCount - 1);
  Render();
}

void TPrintPreview::SetZoom(TZoom zoom) {
  FZoom = zoom;
  Render();
}

bool TPrintPreview::eventFilter(QObject* watched, QEvent* e) {
  // Dragging the page scrolls it.
  if (watched == FScroll->viewport()) {
    // Notes where the drag starts. Returning true keeps the event from the scroll area.
    if (e->type() == QEvent::MouseButtonPress) {
      FDragFrom = static_cast<QMouseEvent*>(e)->position().toPoint();
      return true;
    }
    if (e->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) {
      const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
      const QPoint d = at - FDragFrom;
      // Moved along with the mouse, so each event scrolls by the step since the last one and not
      // by the whole way since the press.
      FDragFrom = at;
      // The scroll position goes against the mouse so that the page follows it: moving from x 100
      // to x 90 gives a step of -10 and raises the bar's value by 10. The scroll bar limits the
      // value to its range.
      FScroll->horizontalScrollBar()->setValue(FScroll->horizontalScrollBar()->value() - d.x());
      FScroll->verticalScrollBar()->setValue(FScroll->verticalScrollBar()->value() - d.y());
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TPrintPreview::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The scroll area takes its new size when the layout has run: draw after it.
  QTimer::singleShot(0, this, [this] { Render(); });
}

void TPrintPreview::Render() {
  // There is nothing to draw before the first ShowPage, and a picture without width or height
  // would lead to a division by zero below.
  if (!FPicture || FPicture->Width() <= 0 || FPicture->Height() <= 0) return;
  // Leaves 8 pixels free each way, so that a page fitted to the window has some space around it.
  const QSize view = FScroll->viewport()->size() - QSize(8, 8);
  double scale = 1;
  switch (FZoom) {
    case TZoom::Height: scale = static_cast<double>(view.height()) / FPicture->Height(); break;
    case TZoom::Width: scale = static_cast<double>(view.width()) / FPicture->Width(); break;
    // One inch on paper becomes one inch on screen: with 96 dpi on screen and a layout at 600 the
    // scale is 0.16, and an A4 page 4961 wide is drawn 793 pixels wide.
    case TZoom::Actual: {
      const double screenDpi = screen() ? screen()->logicalDotsPerInchX() : 96.0;
      scale = screenDpi / std::max(1, FSetup.Printer().Device().Dpi);
      break;
    }
  }
  // The lower limit also covers a window smaller than the space left free, where the view size and
  // the scale come out negative. The upper one limits the size of the image.
  scale = std::clamp(scale, 0.02, 4.0);
  QImage image(std::max(1, static_cast<int>(FPicture->Width() * scale)),
               std::max(1, static_cast<int>(FPicture->Height() * scale)), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(scale, scale);
  // The same font and canvas as in printing, in layout pixels. The painter's scale alone brings
  // the page to screen size, so line breaks and positions match the paper.
  TQtPageCanvas canvas(p, FSetup.PrintFont());
  FPicture->Play(canvas);
  p.end();
  FImage->setPixmap(QPixmap::fromImage(image));
  // The scroll area does not resize its widget by itself unless told to, so the label has to take
  // the new image's size here for the scroll bars to fit.
  FImage->resize(image.size());
}

// ---- the command

void RunPrint(TQarvinMainForm& form) {
  TExChildForm* doc = form.ActiveDocument();
  // Does nothing without an open document or without an editor in it; the dialog's constructor
  // uses both unchecked.
  if (!doc || !doc->Editor()) return;
  const std::string& data = form.Folders().UserDataDir;
  // The folder and the rest of the path are joined without a separator, so UserDataDir has to end
  // with one. With no such folder the path stays empty, and the dialog then neither loads settings
  // at the start nor saves them on OK.
  const QString settings =
      data.empty() ? QString() : QString::fromStdString(data) + QStringLiteral("XML/Printer/DefaultPrinter.printer.xml");
  TPrintSetupDialog dlg(form, *doc, settings);
  // The answer is not needed: printing and saving have already happened inside the dialog when it
  // returns.
  RunDialog(form, dlg);
}

}  // namespace qarvin
