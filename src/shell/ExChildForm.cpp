#include "shell/ExChildForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/WideEditor.h"
#include "files/RecoveryJournal.h"
#include "shell/PreviewPane.h"
#include "syntax/Foundation.h"

namespace qarvin {

TExChildForm::TExChildForm(TPreviewFiles* previewFiles, QWidget* parent)
    : QMdiSubWindow(parent), FPreviewFiles(previewFiles) {
  FBody = new QWidget(this);
  auto* column = new QVBoxLayout(FBody);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  FEditor = new TWideEditor(FBody);
  FEditor->setObjectName(QStringLiteral("FEditor"));
  FEditor->installEventFilter(this);
  column->addWidget(FEditor);
  setWidget(FBody);
  setFocusProxy(FEditor);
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
  // The editors refer to their file type, which the frame owns; they go before anything else, the
  // second view (which shows the main one's text) first.
  Unsplit();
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

TWideEditor* TExChildForm::ActiveEditor() const {
  return FActive == FSubEditor && FSubEditor ? FSubEditor : FEditor;
}

bool TExChildForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    if (watched == FEditor) FActive = FEditor;
    else if (watched == FSubEditor && FSubEditor) FActive = FSubEditor;
  } else if (e->type() == QEvent::Paint && FSubEditor && watched == FSubEditor->viewport()) {
    // The second view wraps as the model is wrapped now: a width of its own would re-wrap the shared
    // text for every paint of either view.
    const int columns = FSubEditor->Strings().WrapWidth();
    if (FSubEditor->WrapMode() != 1 || FSubEditor->WrapColumn() != columns) {
      FSubEditor->SetWrapColumn(columns);
      FSubEditor->SetWrapMode(1);
    }
  }
  return QMdiSubWindow::eventFilter(watched, e);
}

void TExChildForm::SetDivisionMode(int mode) {
  mode = std::clamp(mode, 0, 3);
  if (mode == FDivisionMode) return;
  // Moving the editor into another parent takes the focus away from it; it gets it back.
  const bool hadFocus = FBody->isAncestorOf(QApplication::focusWidget());
  Unsplit();
  if (mode == 0) return;
  FSplitter = new QSplitter(mode == 2 ? Qt::Horizontal : Qt::Vertical, FBody);
  FSplitter->setObjectName(QStringLiteral("FSplitter"));
  FSplitter->setChildrenCollapsible(false);
  FBody->layout()->addWidget(FSplitter);
  FSplitter->addWidget(FEditor);
  if (mode == 3) {
    FPreview = new TPreviewPane(FSplitter);
    FPreview->OnRefresh = [this] { RefreshPreview(); };
    FPreview->OnClose = [this] {
      if (OnTogglePreview) OnTogglePreview(this);
    };
    FSplitter->addWidget(FPreview);
  } else {
    FSubEditor = new TWideEditor(FSplitter);
    FSubEditor->setObjectName(QStringLiteral("FSubEditor"));
    // The display of the main view, set up on the second view's own empty text before it takes the
    // main one's; the states of the rows come from the main view's parse.
    FSubEditor->SetOptions(FEditor->Options());
    FSubEditor->SetFileType(FEditor->FileType());
    FSubEditor->SetWrapColumn(FEditor->Strings().WrapWidth());
    FSubEditor->SetWrapMode(1);
    FSubEditor->LinkToEditor(FEditor);
    FSubEditor->SetReadOnly(FEditor->ReadOnly());
    FSubEditor->installEventFilter(this);
    FSubEditor->viewport()->installEventFilter(this);
    // What the frame hears from the main view it hears from this one too.
    FSubEditor->OnChanged = [this](TWideEditor*) {
      if (FEditor->OnChanged) FEditor->OnChanged(FEditor);
    };
    FSubEditor->OnOverWrite = [this](TWideEditor*, bool on) {
      if (FEditor->OnOverWrite) FEditor->OnOverWrite(FEditor, on);
    };
    FSubEditor->OnDropFiles = [this](TWideEditor*, const QStringList& files) {
      if (FEditor->OnDropFiles) FEditor->OnDropFiles(FEditor, files);
    };
    FSplitter->addWidget(FSubEditor);
  }
  // Half and half.
  const int total = mode == 2 ? FBody->width() : FBody->height();
  FSplitter->setSizes({std::max(1, total / 2), std::max(1, total - total / 2)});
  FDivisionMode = mode;
  FEditor->DivisionMode = static_cast<uint8_t>(mode);
  if (hadFocus) FEditor->setFocus();
  if (mode == 3) RefreshPreview();
}

void TExChildForm::Unsplit() {
  if (!FSplitter) return;
  const bool hadFocus = FBody->isAncestorOf(QApplication::focusWidget());
  FActive = FEditor;
  FBody->layout()->addWidget(FEditor);  // out of the splitter before it goes
  FEditor->show();  // a moved widget is hidden until shown, and a hidden one takes no focus
  delete FSubEditor;  // unlinks from the main view
  FSubEditor = nullptr;
  FPreview = nullptr;  // a child of the splitter
  delete FSplitter;
  FSplitter = nullptr;
  FDivisionMode = 0;
  if (FEditor) {
    FEditor->DivisionMode = 0;
    if (hadFocus) FEditor->setFocus();
    // Wrapping at the window edge follows the width the main view has again.
    if (FEditor->WrapMode() == 2) {
      FBody->layout()->activate();
      FEditor->SetWrapMode(2);
    }
  }
}

void TExChildForm::MoveFocus() {
  if (!FSubEditor) return;
  TWideEditor* other = ActiveEditor() == FSubEditor ? FEditor : FSubEditor;
  FActive = other;
  other->setFocus();
}

void TExChildForm::RefreshPreview() {
  if (!FPreview) return;
  const bool fileExists = !Untitled && QFileInfo(FileName).isFile();
  if (fileExists && !FEditor->Modified()) {
    FPreview->Show(QUrl::fromLocalFile(FileName));
    return;
  }
  // Unsaved text: a copy in a private folder, its relative links and images still resolving against
  // the document's own folder.
  std::u16string text = FEditor->GetText();
  if (fileExists) text = WithBaseReference(text, PreviewBaseUrl(FileName));
  const QString path = FPreviewFiles ? FPreviewFiles->Write(text, CodePage, RetCode) : QString();
  if (!path.isEmpty()) FPreview->Show(QUrl::fromLocalFile(path));
}

void TExChildForm::GoBack() {
  if (FPreview) FPreview->GoBack();
}

void TExChildForm::GoForward() {
  if (FPreview) FPreview->GoForward();
}

}  // namespace qarvin
