// The file-type dialog: the list of types and, per type, its options, colours (with a preview
// coloured by the parser), keywords, comments, links and guide lines. It edits a deep copy of the
// list; the documents keep the old types until OK.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "settings/FoundList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QTabWidget;

namespace qarvin {

class TColorButton;
class TQarvinMainForm;
class TWideEditor;

class TFileTypeDialog : public QDialog {
  Q_OBJECT
 public:
  TFileTypeDialog(TQarvinMainForm& form, QWidget* parent);
  ~TFileTypeDialog() override;

  // The edited copy (tests look at it).
  TFoundList& Types() { return FTypes; }
  void SelectType(int index);
  // Stores the pages into the copy and checks every type; a refusal is shown and false returned.
  bool Validate();
  // The copy replaces the program's types; profiles and settings are written.
  bool Apply();
  // Asks for a type name (tests answer it): false when cancelled.
  std::function<bool(const QString& title, QString& name)> AskName;
  // Chooses a word-list file to import from or export to (tests answer it).
  std::function<QString(bool save)> AskWordFile;

 private:
  TFoundation* Cur() const;
  QWidget* GeneralPage();
  QWidget* DisplayPage();
  QWidget* ColorPage();
  QWidget* KeywordPage();
  QWidget* CommentPage();
  QWidget* LinkPage();
  void FillTypeList();
  void LoadType();
  void StoreTables();
  void LoadTables();
  void LoadColorItem();
  void Changed();
  void RefreshPreview();
  bool PromptName(const QString& title, QString& name, std::optional<size_t> except);
  void AddType(bool copy);
  void RenameType();
  void DeleteType();
  void MoveType(int step);
  void ImportWords();
  void ExportWords();
  void WriteDictionary();

  template <class T, class F>
  void BindCheck(QCheckBox* box, F field);
  template <class F>
  void BindColor(TColorButton* button, F field);

  TQarvinMainForm& FForm;
  TFoundList FTypes;
  int FCur = -1;
  bool FLoading = false;
  std::vector<std::function<void()>> FLoaders;
  QListWidget* FTypeList = nullptr;
  QTabWidget* FPages = nullptr;
  TWideEditor* FPreview = nullptr;
  QTimer FPreviewTimer;
  // Colour page.
  QListWidget* FColorItems = nullptr;
  TColorButton *FItemFore = nullptr, *FItemBack = nullptr;
  QCheckBox *FItemBold = nullptr, *FItemItalic = nullptr, *FItemUnderline = nullptr;
  QLabel *FText1Label = nullptr, *FText2Label = nullptr;
  QLineEdit *FText1 = nullptr, *FText2 = nullptr;
  // Tables.
  QPlainTextEdit* FKeywords = nullptr;
  TColorButton* FKeywordFore = nullptr;
  QCheckBox* FKeywordBold = nullptr;
  QTableWidget* FPatterns = nullptr;
  QTableWidget* FBrackets = nullptr;
  QTableWidget* FLinks = nullptr;
  QTableWidget* FGuides = nullptr;
  QComboBox* FDictionaryCase = nullptr;
};

}  // namespace qarvin
