#pragma once
// The "HTML 出力" dialog: converts the active document to a coloured HTML fragment and saves it to a
// file or opens it as a new document.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace qarvin {

class TExChildForm;
class TQarvinMainForm;
class TWideEditor;
class TFoundation;

// The fragment for a document's display rows (the rows are parsed through first). Progress is pumped at
// most every 50 ms, never per row.
std::u16string DocumentToHtml(TWideEditor& editor, const std::u16string& fontName,
                              const std::function<void(int done, int total)>& progress = {});
// The same fragment as the pieces it was made in: saving writes them one after another, so that the
// fragment never exists as one string beside its copies.
std::vector<std::u16string> DocumentToHtmlPieces(TWideEditor& editor, const std::u16string& fontName,
                                                 const std::function<void(int done, int total)>& progress = {});

class THtmlExportDialog : public QDialog {
  Q_OBJECT

 public:
  THtmlExportDialog(TQarvinMainForm& form, TExChildForm& doc);

  QRadioButton* ToFile() const { return FToFile; }
  QRadioButton* ToDocument() const { return FToDocument; }
  QComboBox* FileType() const { return FType; }
  QPushButton* ConvertButton() const { return FConvert; }

 private:
  void Convert();
  bool SaveToFile(const std::vector<std::u16string>& html);

  TQarvinMainForm& FForm;
  TExChildForm& FDoc;
  QRadioButton* FToFile = nullptr;
  QRadioButton* FToDocument = nullptr;
  QComboBox* FType = nullptr;
  QProgressBar* FProgress = nullptr;
  QPushButton* FConvert = nullptr;
  QPushButton* FCancel = nullptr;
};

// Runs the command: the empty-document message, or the dialog (through the form's DialogShown hook
// when it is set).
void RunHtmlExport(TQarvinMainForm& form);

}  // namespace qarvin
