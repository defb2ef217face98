#include "shell/ExChildForm.h"

#include <QCloseEvent>

#include "editor/WideEditor.h"
#include "files/RecoveryJournal.h"

namespace qarvin {

TExChildForm::TExChildForm(QWidget* parent) : QMdiSubWindow(parent) {
  FEditor = new TWideEditor(this);
  setWidget(FEditor);
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The frame's title carries the document name; a titled child would make the frame rewrite its own
  // title while maximised.
  setWindowTitle(QString());
  // The system menu would bind its own close key; keys come from the settings only.
  setSystemMenu(nullptr);
}

void TExChildForm::DropJournal() {
  if (Journal) Journal->Remove();
  Journal.reset();
}

TExChildForm::~TExChildForm() {
  // The editor refers to its file type, which the frame owns; it goes before anything else.
  delete FEditor;
  FEditor = nullptr;
}

QString TExChildForm::DisplayName() const {
  const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? FileName : FileName.mid(slash + 1);
}

void TExChildForm::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (OnCloseRequest) OnCloseRequest(this);
}

}  // namespace qarvin
