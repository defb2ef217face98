#include "shell/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QStatusBar>

#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "syntax/Foundation.h"

namespace qarvin {

namespace {

QString CodePageName(int32_t cp) {
  switch (cp) {
    case 932: return QStringLiteral("Shift_JIS");
    case 50220: case 50221: case 50222: return QStringLiteral("JIS");
    case 51932: case 20932: return QStringLiteral("EUC-JP");
    case 65001: return QStringLiteral("UTF-8");
    case 65002: return QStringLiteral("UTF-8 (BOM)");
    case 1200: return QStringLiteral("UTF-16LE");
    case 1201: return QStringLiteral("UTF-16BE");
    case 65000: return QStringLiteral("UTF-7");
    default: return QStringLiteral("CP%1").arg(cp);
  }
}

QString RetCodeName(int32_t rc) {
  switch (rc) {
    case 0: return QStringLiteral("CRLF");
    case 1: return QStringLiteral("CR");
    default: return QStringLiteral("LF");
  }
}

}  // namespace

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent) {
  FEditor = new TWideEditor(this);
  setCentralWidget(FEditor);
  FPosLabel = new QLabel(this);
  FCodeLabel = new QLabel(this);
  statusBar()->addPermanentWidget(FPosLabel);
  statusBar()->addPermanentWidget(FCodeLabel);

  auto add = [this](const QKeySequence& key, auto&& fn) {
    auto* a = new QAction(this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, fn);
    addAction(a);
  };
  add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); });
  add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { SaveAs(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { FEditor->Undo(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { FEditor->Redo(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { FEditor->CopyToClipboard(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_X), [this] { FEditor->CutToClipboard(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_V), [this] { FEditor->PasteFromClipboard(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FEditor->SelectAll(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

  FEditor->OnModifyChanged = [this](TWideEditor*, bool) { UpdateTitle(); };
  FEditor->OnChanged = [this](TWideEditor*) { UpdateStatus(); };
  FEditor->OnDropFiles = [this](TWideEditor*, const QStringList& files) {
    if (!files.isEmpty() && !FEditor->Modified()) OpenFile(files.first());
  };
  UpdateTitle();
  UpdateStatus();
  FEditor->setFocus();
}

TMainWindow::~TMainWindow() {
  // The editor refers to the file type; it goes first.
  delete FEditor;
  FEditor = nullptr;
}

void TMainWindow::ApplyFileType(const QString&) {
  // Until the file-type list is part of the program every document is plain text.
  FEditor->SetFileType(nullptr);
}

bool TMainWindow::OpenFile(const QString& path) {
  const QFileInfo info(path);
  FPath = info.absoluteFilePath();
  ApplyFileType(FPath);
  if (!info.exists()) {
    FCodePage = 65001;
    FRetCode = 2;
    FEditor->SetText(std::u16string());
    UpdateTitle();
    UpdateStatus();
    return true;
  }
  TLoadRec rec;
  rec.CodePage = -1;
  if (!LoadTextFile(FPath.toStdString(), rec) || rec.CodePage == -1) {
    QMessageBox::critical(this, QStringLiteral("Qarvin v3"),
                          QStringLiteral("ファイルを読み込めませんでした。\n%1").arg(FPath));
    FPath.clear();
    UpdateTitle();
    return false;
  }
  FCodePage = rec.CodePage == -2 ? 65001 : rec.CodePage;
  FRetCode = rec.RetCode;
  FEditor->SetText(rec.Text);
  FEditor->SetReadOnly(rec.ReadOnly);
  FEditor->Hidden = rec.Hidden;
  FEditor->TimeStamp = rec.TimeStamp;
  UpdateTitle();
  UpdateStatus();
  return true;
}

bool TMainWindow::SaveTo(const QString& path) {
  TSaveRec rec;
  rec.Text = FEditor->GetText();
  rec.CodePage = FCodePage;
  rec.RetCode = FRetCode;
  rec.AllowHidden = true;
  if (!SaveTextFile(path.toStdString(), rec)) {
    if (!rec.Cancelled)
      QMessageBox::critical(this, QStringLiteral("Qarvin v3"),
                            rec.ReadOnlyError ? QStringLiteral("読み取り専用のため保存できません。\n%1").arg(path)
                                              : QStringLiteral("保存できませんでした。\n%1").arg(path));
    return false;
  }
  FPath = path;
  FEditor->TimeStamp = rec.TimeStamp;
  FEditor->ResetModified();
  UpdateTitle();
  return true;
}

bool TMainWindow::Save() {
  if (FPath.isEmpty()) return SaveAs();
  return SaveTo(FPath);
}

bool TMainWindow::SaveAs() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("名前を付けて保存"), FPath);
  if (path.isEmpty()) return false;
  return SaveTo(path);
}

void TMainWindow::UpdateTitle() {
  const QString name = FPath.isEmpty() ? QStringLiteral("無題") : QFileInfo(FPath).fileName();
  setWindowTitle(QStringLiteral("%1%2 - Qarvin v3").arg(name, FEditor->Modified() ? QStringLiteral(" *") : QString()));
}

void TMainWindow::UpdateStatus() {
  const TTextPoint p = FEditor->Strings().CaretPoint();
  FPosLabel->setText(QStringLiteral("%1 行 %2 桁").arg(p.Row + 1).arg(p.Col + 1));
  FCodeLabel->setText(QStringLiteral("%1  %2").arg(CodePageName(FCodePage), RetCodeName(FRetCode)));
}

void TMainWindow::closeEvent(QCloseEvent* e) {
  if (FEditor->Modified()) {
    const auto answer = QMessageBox::question(this, QStringLiteral("Qarvin v3"),
                                              QStringLiteral("変更を保存しますか?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !Save())) {
      e->ignore();
      return;
    }
  }
  e->accept();
}

}  // namespace qarvin
