// The fixed-string list, the mark list (modeless, one each) and the fixed-string settings.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "search/SearchSession.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace qarvin {

class TSearchUi;
class TWideEditor;
class TExChildForm;

class TListFormBase : public QDialog {
  Q_OBJECT

 public:
  TListFormBase(TSearchUi& ui, const char* name, const QString& title, const char* modeSection);
  ~TListFormBase() override;
  // Lists the active editor's document again.
  virtual void UpdateList() = 0;
  // Jumps to the selected item.
  void JumpSelected();
  // Shown, restored to full height and updated.
  void Present();

  QTreeWidget* List = nullptr;
  QPushButton* OkButton = nullptr;
  QLabel* PathLabel = nullptr;
  QButtonGroup* AfterJump = nullptr;
  bool RolledUp() const { return FRolledUp; }
  void SetRolledUp(bool on);

 protected:
  // The listed document when it is still open (its tab activated), else null after the warning.
  TExChildForm* ListedDocument();
  virtual bool Jump(TWideEditor& e, int row) = 0;
  void Begin();  // the listed editor := the active one; path shown; list emptied
  void End();    // OK enabled when there are items; the first selected
  void closeEvent(QCloseEvent* e) override;
  // Escape closes as the close button does, so the after-jump choice is kept.
  void reject() override;
  void SaveMode();
  void changeEvent(QEvent* e) override;

  TSearchUi& FUi;
  QPointer<TWideEditor> FEditor;
  QWidget* FBody = nullptr;
  const char* FModeSection;
  bool FRolledUp = false;
};

class TStrFindListForm : public TListFormBase {
  Q_OBJECT
 public:
  explicit TStrFindListForm(TSearchUi& ui);
  void UpdateList() override;
  const std::vector<TStrMarkRec>& Records() const { return FRecords; }

 protected:
  bool Jump(TWideEditor& e, int row) override;

 private:
  std::vector<TStrMarkRec> FRecords;
};

class TMarkListForm : public TListFormBase {
  Q_OBJECT
 public:
  explicit TMarkListForm(TSearchUi& ui);
  void UpdateList() override;

 protected:
  bool Jump(TWideEditor& e, int row) override;

 private:
  std::vector<TMarkRec> FRecords;
};

}  // namespace qarvin
