#pragma once
// The "印刷設定" dialog with its printer, the "印刷プレビュー" window, and printing the pages.
#include <QDialog>
#include <QFont>
#include <QString>
#include <memory>

#include "editor/CharMeasurer.h"
#include "output/PaperItems.h"
#include "output/WidePrinter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QHBoxLayout;
class QScrollArea;

namespace qarvin {

class TQarvinMainForm;
class TExChildForm;

// Paper questions about a printer: its name ("不明" without one), the current paper's name and size.
// A paper the printer does not describe comes from the built-in table; without a printer it is A4.
class TStringsPrinterInfo {
 public:
  explicit TStringsPrinterInfo(QPrinter* printer) : FPrinter(printer) {}
  QString PrinterName() const;
  bool Landscape() const;
  int PaperId() const;
  QString PaperName() const;
  // mm, portrait.
  double PaperWidth() const;
  double PaperHeight() const;
  TPaperItemList Papers() const;

 private:
  const TPaperItem* Paper() const;
  QPrinter* FPrinter;
  mutable TPaperItemList FPapers;
};

// Draws a page onto a painter (a printer, a QPicture, a preview image) in the layout's pixels.
class TQtPageCanvas : public TPageCanvas {
 public:
  TQtPageCanvas(QPainter& painter, const QFont& font);
  void BeginPage(int Width, int Height, uint32_t Back) override;
  void FillRect(int X, int Y, int W, int H, uint32_t Color) override;
  void DrawChar(int X, int Baseline, char32_t Ch, uint32_t Color, uint8_t Style) override;
  void DrawText(int X, int Baseline, std::u16string_view Text, uint32_t Color) override;
  void DrawLine(int X1, int Y, int X2, uint32_t Color) override;

 private:
  void UseStyle(uint8_t style);
  QPainter& FPainter;
  QFont FFont;
  int FStyle = -1;
};

class TPrintSetupDialog : public QDialog {
  Q_OBJECT

 public:
  TPrintSetupDialog(TQarvinMainForm& form, TExChildForm& doc, const QString& settingsFile);
  ~TPrintSetupDialog() override;

  TWidePrinter& Printer() { return FLayout; }
  QPrinter& Device() { return *FPrinter; }
  // The dialog's controls into the settings and back.
  void ToSettings(TPrinterSettings& s) const;
  void FromSettings(const TPrinterSettings& s);
  bool LoadSettingsFile(const QString& path);
  bool SaveSettingsFile(const QString& path);
  // Lays the document out for the printer as it is now set up.
  void PrepareLayout();
  // Prints the pages (all, or the range) through the progress dialog; false when cancelled or failed.
  bool Print();
  // Opens the preview (through the form's DialogShown hook when set).
  void Preview();
  QString PdfFile() const;
  // Where the PDF goes when the PDF printer is chosen.
  QLineEdit* PdfFileEdit() const { return FPdfFile; }
  QComboBox* PrinterChoice() const { return FPrinterChoice; }
  const QFont& PrintFont() const { return FFont; }

 private:
  void RefreshPrinterInfo();
  void ChoosePrinter(int index);
  void PrinterSetup();
  void SaveAs();
  void OpenFile();
  void AddPatternButton(QLineEdit* edit, QWidget* parent, QHBoxLayout* row);

  TQarvinMainForm& FForm;
  TExChildForm& FDoc;
  QString FSettingsFile;
  std::unique_ptr<QPrinter> FPrinter;
  TWidePrinter FLayout;
  QFont FFont;
  std::unique_ptr<TQtCharMeasurer> FMeasurer;
  double FScale = 1.0;  // printer pixels per layout pixel
  // What the layout was last set up for: the same again keeps its wrapped rows.
  struct TDeviceKey {
    int Dpi = 0, W = 0, H = 0, PaperW = 0, PaperH = 0, Pixels = 0;
    QString Face;
    bool operator==(const TDeviceKey&) const = default;
  } FDeviceKey;

  QLabel* FPrinterName = nullptr;
  QLabel* FOrientation = nullptr;
  QLabel* FPaperName = nullptr;
  QComboBox* FPrinterChoice = nullptr;
  QLineEdit* FPdfFile = nullptr;
  QSpinBox* FFontSize = nullptr;
  QRadioButton* FAll = nullptr;
  QRadioButton* FRange = nullptr;
  QSpinBox* FFirstPage = nullptr;
  QSpinBox* FLastPage = nullptr;
  QRadioButton* FColumns[3] = {};
  QSpinBox* FColumnSpace = nullptr;
  QComboBox* FMode = nullptr;
  QLineEdit* FHeader = nullptr;
  QLineEdit* FFooter = nullptr;
  QComboBox* FHeaderAlign = nullptr;
  QComboBox* FFooterAlign = nullptr;
  QCheckBox* FLineNumbers = nullptr;
  QComboBox* FNumberColor = nullptr;
  QSpinBox* FNumberGap = nullptr;
  QSpinBox* FMargins[4] = {};  // left, right, top, bottom
  QSpinBox* FLineGap = nullptr;
};

// The "印刷プレビュー" window: one page picture at a time.
class TPrintPreview : public QDialog {
  Q_OBJECT

 public:
  TPrintPreview(TPrintSetupDialog& setup, QWidget* parent);
  void ShowPage(int page);  // 0-based
  int Page() const { return FPage; }
  int PageCount() const { return FCount; }
  enum class TZoom { Height, Width, Actual };
  void SetZoom(TZoom zoom);
  QLabel* Counter() const { return FCounter; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Render();
  QPoint FDragFrom;
  TPrintSetupDialog& FSetup;
  QScrollArea* FScroll = nullptr;
  QLabel* FImage = nullptr;
  QLabel* FCounter = nullptr;
  QPushButton* FFirst = nullptr;
  QPushButton* FPrev = nullptr;
  QPushButton* FNext = nullptr;
  QPushButton* FLast = nullptr;
  int FPage = 0;
  int FCount = 1;
  TZoom FZoom = TZoom::Height;
  std::unique_ptr<TPagePicture> FPicture;
};

void RunPrint(TQarvinMainForm& form);

}  // namespace qarvin
