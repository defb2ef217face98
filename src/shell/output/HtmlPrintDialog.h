#pragma once
// "IEで印刷": the document as coloured HTML, laid out and printed by an HTML renderer, with its own
// preview. The HTML is built once, with the font chosen in the dialog.
#include <QDialog>
#include <memory>

class QComboBox;
class QPrinter;
class QTextDocument;

namespace qarvin {

class TExChildForm;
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
  // Builds the page on first use (and again after the font changed).
  QTextDocument& Page();
  void Print();

 private:
  void Setup();
  void Preview();
  TQarvinMainForm& FForm;
  TExChildForm& FDoc;
  QComboBox* FFont = nullptr;
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<QTextDocument> FPage;
  QString FPageFont;
};

void RunHtmlPrint(TQarvinMainForm& form);

}  // namespace qarvin
