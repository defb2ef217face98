#pragma once
// "IEで印刷": the document as coloured HTML, loaded into a hidden web browser that lays it out for
// paper, previews it and prints it. Where the web engine cannot run, a plain HTML renderer lays the
// page out instead and the dialog says so. The HTML is built once, with the font chosen in the dialog.
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QTextDocument;

namespace qarvin {

class TExChildForm;
class TPreviewBrowser;
class TQarvinMainForm;

// "<html><title>name</title><body>fragment</body></html>", the name escaped like the fragment.
QString HtmlPrintPage(const QString& fileName, const std::u16string& fragment);

class THtmlPrintDialog : public QDialog {
  Q_OBJECT

 public:
  THtmlPrintDialog(TQarvinMainForm& form, TExChildForm& doc);
  ~THtmlPrintDialog() override;
  QComboBox* FontChoice() const { return FFont; }
  QPrinter& Device() { return *FPrinter; }
  // Whether pages go through the web engine.
  bool UsesBrowser() const { return FUsesBrowser; }
  // The page's HTML, built on first use and again after the font changed.
  const QString& PageHtml();
  // The page as the plain renderer lays it out, when the web engine cannot run.
  QTextDocument& Page();
  void Preview();
  void Print();
  // How long a load and a print job may take before they count as failed, ms.
  void SetTimeouts(int loadMs, int printMs) {
    FLoadTimeout = loadMs;
    FPrintTimeout = printMs;
  }

 private:
  enum class TWait { Done, Failed, Stopped };
  void Setup();
  TPreviewBrowser* Browser();
  void DropBrowser();
  // Loads the page into the browser unless it holds it already; false (the user told why) otherwise.
  bool LoadPage();
  // The browser's print of the page into Printer; Busy is the window waiting for it.
  void PrintThrough(QWidget* busy, QPrinter* printer);
  // Starts a job and runs the event loop until its callback Slot answers, the time runs out or the
  // user cancels; Busy is disabled meanwhile so that no second job starts.
  TWait Await(QWidget* busy, std::function<void(bool)>& slot, const std::function<void()>& start, int ms);
  void Fail(const std::u16string& message);

  TQarvinMainForm& FForm;
  TExChildForm& FDoc;
  QComboBox* FFont = nullptr;
  QLabel* FNoBrowser = nullptr;
  std::unique_ptr<QPrinter> FPrinter;
  QString FHtml;
  QString FHtmlFont;
  std::unique_ptr<QTextDocument> FPage;
  QString FPageFont;
  bool FUsesBrowser = false;
  std::unique_ptr<TPreviewBrowser> FBrowser;
  bool FLoaded = false;  // the browser holds the page, built with this font:
  QString FLoadedFont;
  bool FBusy = false;
  int FLoadTimeout = 60000;
  int FPrintTimeout = 600000;
};

void RunHtmlPrint(TQarvinMainForm& form);

}  // namespace qarvin
