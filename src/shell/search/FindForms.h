// The find and replace dialogs: modeless, one at a time, owned by the main window.
#pragma once

#include <QDialog>

#include "search/SearchSession.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QLabel;

namespace qarvin {

class TSearchUi;
class TWideEditor;

class TSearchForm : public QDialog {
  Q_OBJECT

 public:
  TSearchForm(TSearchUi& ui, bool replace);
  ~TSearchForm() override;

  bool IsReplace() const { return FReplace; }
  // Shown again (restored to full height, the search position forgotten), taking the editor's
  // selection as the find text when it holds no LF.
  void Present();

  // The buttons' work.
  void FindNext(bool forward);
  void ReplaceOne();
  void ReplaceAll();

  QComboBox* FindBox = nullptr;
  QComboBox* ReplaceBox = nullptr;  // the replace dialog only
  QCheckBox* MatchCase = nullptr;
  QCheckBox* WholeWord = nullptr;
  QCheckBox* Regexp = nullptr;
  QCheckBox* EscSeq = nullptr;
  QCheckBox* Highlight = nullptr;
  QCheckBox* AutoClose = nullptr;
  QCheckBox* Confirm = nullptr;  // replace only
  QCheckBox* Top = nullptr;      // chkTop
  QCheckBox* Select = nullptr;   // chkSelect, replace only
  bool RolledUp() const { return FRolledUp; }
  void SetRolledUp(bool on);
  // Saves the options and histories, and the dialog goes.
  void Finish();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void changeEvent(QEvent* e) override;

 private:
  TSearchOptions Options() const;
  TWideEditor* Editor() const;
  // Histories and the shared state of a search from this dialog; the replacement box when replacing.
  void TakeHistories(bool replacing);
  void ApplyHighlight(TWideEditor& e, const std::u16string& text, uint8_t flags) const;
  // False (after telling the user) when the text does not compile.
  bool CompilePattern(TSearchPattern& pattern, bool withReplacement);
  void ReplaceConfirmed(TWideEditor& e, TSearchPattern& pattern);
  void AfterRun();
  void UpdateButtons();

  TSearchUi& FUi;
  bool FReplace;
  bool FFinished = false;
  bool FRolledUp = false;
  QWidget* FBody = nullptr;
  std::vector<QPushButton*> FSearchButtons;
};

class TFindForm : public TSearchForm {
  Q_OBJECT
 public:
  explicit TFindForm(TSearchUi& ui) : TSearchForm(ui, false) {}
};

class TReplaceForm : public TSearchForm {
  Q_OBJECT
 public:
  explicit TReplaceForm(TSearchUi& ui) : TSearchForm(ui, true) {}
};

}  // namespace qarvin
