/*
 * Runs a window that edits one text at a time, keeping the file's path, code page and line ending
 * beside the editor. File types are loaded once at construction, and one is chosen by file name
 * whenever a file is opened. Opening fills the editor from a load record, and saving sends its
 * text back through a save record. A text that could not be shown faithfully is remembered by its
 * source path, and saving over that file is refused. Title and status are refreshed from this
 * shared state after each successful open or save.
 */
#include "shell/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QStatusBar>

#include "editor/WideEditor.h"
#include "encoding/CodePage.h"
#include "encoding/TextFile.h"
#include "platform/WideMessageDlg.h"
#include "settings/Settings.h"
#include "syntax/Foundation.h"
#include <algorithm>

namespace qarvin {

namespace {

QString DisplayPath(const QString& path) { return QDir::toNativeSeparators(path); }

void Warn(const QString& heading, const QString& message) {
  WideMessageDlg(message.toStdU16String(), heading.toStdU16String(), u"警告", 0, 0, 255, TMsgDlgButtons::Ok,
                 TMsgDlgType::Warning);
}

// Values other than 0 and 1 read as LF, among them the 2 set for a new file.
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

  // The actions sit in no menu; adding them to the window is what makes their shortcuts work.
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
    // Only the first dropped file is opened, and none while the text has unsaved changes, since
    // opening would replace it.
    if (!files.isEmpty() && !FEditor->Modified()) OpenFile(files.first());
  };
  // The types must be loaded before one is applied. The empty path selects the type for a text
  // without a file.
  LoadFileTypes();
  ApplyFileType(QString());
  UpdateTitle();
  UpdateStatus();
  FEditor->setFocus();
}

// Left to the base class, the editor would be deleted as a child only after this window's members,
// the type list among them, were gone.
TMainWindow::~TMainWindow() {
  // The editor refers to the file type; it goes first.
  delete FEditor;
  FEditor = nullptr;
}

// A folder counts only if it holds a FileType subfolder. An empty result means no data was found,
// and LoadFileTypes then loads nothing.
QString TMainWindow::DataDir() {
  // The shipped data folder beside the program, or the one the build made.
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/_Data");
  if (QDir(beside + QStringLiteral("/FileType")).exists()) return beside;
#ifdef QARVIN_BUILD_DATA_DIR
  const QString built = QStringLiteral(QARVIN_BUILD_DATA_DIR);
  if (QDir(built + QStringLiteral("/FileType")).exists()) return built;
#endif
  return QString();
}

// The order of the names matters, because ApplyFileType falls back to the profile at position 0.
void TMainWindow::LoadFileTypes() {
  const QString data = DataDir();
  if (data.isEmpty()) return;
  std::vector<std::u16string> names;
  TSettingsDocument doc;
  doc.LoadFromFile((data + QStringLiteral("/XML/Setting.xml")).toStdString());
  if (doc.Active()) names = TSettings::ReadFileTypes(doc);
  if (names.empty()) {
    // Without the list: every profile, the plain type first.
    QStringList files = QDir(data + QStringLiteral("/FileType")).entryList({QStringLiteral("*.qfd")}, QDir::Files, QDir::Name);
    for (const QString& f : files) names.push_back(QFileInfo(f).completeBaseName().toStdU16String());
    // The other names keep their sorted order: C, Java, Text becomes Text, C, Java.
    std::stable_partition(names.begin(), names.end(), [](const std::u16string& n) { return n == u"Text"; });
  }
  std::vector<std::string> paths;
  for (const std::u16string& n : names)
    paths.push_back((data + QStringLiteral("/FileType/") + QString::fromStdU16String(n) + QStringLiteral(".qfd")).toStdString());
  FFoundList.LoadProfiles(paths);
}

// Takes the typed profile matching the file name, or else the first profile of the list. With no
// profiles at all the editor is given a null type.
void TMainWindow::ApplyFileType(const QString& path) {
  TFoundation* type = nullptr;
  if (FFoundList.TypedProfileCount() > 0) {
    const size_t index = FFoundList.TypedProfileIndexForFile(QFileInfo(path).fileName().toStdU16String());
    type = FFoundList.TypedProfile(index);
  }
  if (!type && FFoundList.ProfileCount() > 0) type = FFoundList.Profile(0);
  if (type) ApplyProfile(*FEditor, *type);
  FEditor->SetFileType(type);
}

bool TMainWindow::OpenFile(const QString& path) {
  const QFileInfo info(path);
  const QString absolute = info.absoluteFilePath();
  // A path that does not exist opens as an empty document under that name, in UTF-8 with LF, and
  // counts as success. Nothing is written to disk until it is saved.
  if (!info.exists()) {
    FPath = absolute;
    ApplyFileType(FPath);
    FCodePage = 65001;
    FRetCode = 2;
    FUnfaithfulSource.clear();
    FZeroByteText = false;
    FEditor->LoadText(std::u16string(), false);
    UpdateTitle();
    UpdateStatus();
    return true;
  }
  // Everything is read before anything changes: a refused file leaves the open document as it was.
  TLoadRec rec;
  // Doubles as a failure mark: if it is still -1 after loading, no encoding was settled and the
  // file is refused.
  rec.CodePage = -1;
  rec.MaxLength = FMaxTextLength;
  if (!LoadTextFile(absolute.toStdString(), rec, 0, RetCodeLf) || rec.CodePage == -1) {
    const QString reason =
        rec.TooLarge
            ? QStringLiteral("このファイルは大きすぎるため開けません。\n"
                             "文字数 (UTF-16) %1 が上限の %2 を超えています。")
                  .arg(rec.DecodedLength)
                  .arg(rec.MaxLength)
            : QStringLiteral("このファイルのオープンに失敗しました。");
    Warn(QStringLiteral("ファイルを開くことができません。"), DisplayPath(absolute) + QStringLiteral("\n\n") + reason);
    return false;
  }
  FPath = absolute;
  ApplyFileType(FPath);
  FCodePage = rec.CodePage;
  FRetCode = rec.RetCode;
  if (!FEditor->LoadText(rec.Text, rec.ReadOnly)) {
    // Too long for the model, or out of memory: the editor keeps the text it had.
    Warn(QStringLiteral("ファイルを開くことができません。"),
         DisplayPath(absolute) + QStringLiteral("\n\nこのファイルのオープンに失敗しました。"));
    return false;
  }
  FZeroByteText = rec.CodePage == CodePageZeroByte;
  // Stored in canonical form, so that links and other spellings of the same file compare equal
  // later. A faithfully read file clears it.
  FUnfaithfulSource = FZeroByteText || rec.Damaged ? QFileInfo(absolute).canonicalFilePath() : QString();
  FEditor->Hidden = rec.Hidden;
  FEditor->TimeStamp = rec.TimeStamp;
  UpdateTitle();
  UpdateStatus();
  return true;
}

// If a.txt was opened through a link and read with damage, saving to either name is refused, as
// both resolve to the same file. A target that does not exist yet resolves to an empty path and is
// allowed.
bool TMainWindow::WouldOverwriteUnfaithfulFile(const QString& path) const {
  if (FUnfaithfulSource.isEmpty()) return false;
  const QString target = QFileInfo(path).canonicalFilePath();  // empty for a file that does not exist
  return !target.isEmpty() && target == FUnfaithfulSource;
}

// Path, code page and modified state change only after the file has been written, so a refused or
// failed save leaves the document as it was. The result tells closeEvent whether the window may
// close.
bool TMainWindow::SaveTo(const QString& path) {
  if (WouldOverwriteUnfaithfulFile(path)) {
    // Until saving asks the user, the original bytes are kept: another name is always allowed.
    const QString why = FZeroByteText
        ? QStringLiteral("このファイルはゼロバイト (NUL) を含むため、NUL を空白に置き換えて表示しています。")
        : QStringLiteral("このファイルには Unicode として正しく読めない部分 (半端なバイト、U+0000 など) があり、"
                         "置き換えて表示しています。");
    Warn(QStringLiteral("保存できません。"),
         DisplayPath(path) + QStringLiteral("\n\n") + why +
             QStringLiteral("\n上書きすると元のファイルの内容が失われるため、保存しませんでした。"
                            "\n別の名前で保存してください (Ctrl+Shift+S)。"));
    return false;
  }
  // The record works both ways: text and format go in, the failure flags, error text and new time
  // stamp come back.
  TSaveRec rec;
  rec.Text = FEditor->GetText();
  rec.CodePage = FCodePage;
  rec.RetCode = FRetCode;
  rec.AllowHidden = true;
  if (!SaveTextFile(path.toStdString(), rec)) {
    // A cancelled save also returns false, but without a message.
    if (!rec.Cancelled) {
      QString message = DisplayPath(path) + QStringLiteral("\n\n");
      if (rec.ReadOnlyError)
        message += QStringLiteral("このファイルは読み取り専用ファイルのため書き込みできません。");
      else if (rec.HiddenError)
        message += QStringLiteral("このファイルは隠し属性ファイルのため書き込みできません。");
      else
        message += QStringLiteral("このファイルの保存に失敗しました。\n") + QString::fromStdU16String(rec.Error);
      Warn(QStringLiteral("保存できません。"), message);
    }
    return false;
  }
  FPath = QFileInfo(path).absoluteFilePath();
  // A zero-byte text is written as Shift-JIS; the document now is what was written.
  if (FCodePage == CodePageZeroByte) FCodePage = CodePageShiftJis;
  // The document now belongs to the file just written, so the next plain save may overwrite it.
  FUnfaithfulSource.clear();
  FZeroByteText = false;
  FEditor->TimeStamp = rec.TimeStamp;
  FEditor->ResetModified();
  // Called directly because the name may have changed even when the modified state did not.
  UpdateTitle();
  UpdateStatus();
  return true;
}

bool TMainWindow::Save() {
  if (FPath.isEmpty()) return SaveAs();
  return SaveTo(FPath);
}

bool TMainWindow::SaveAs() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("名前を付けて保存"), FPath);
  // An empty path means the dialog was cancelled. It is reported as not saved, so closing the
  // window stops too.
  if (path.isEmpty()) return false;
  return SaveTo(path);
}

void TMainWindow::UpdateTitle() {
  const QString name = FPath.isEmpty() ? QStringLiteral("無題") : QFileInfo(FPath).fileName();
  // Both values go into one arg call, so a file name containing %2 is not taken for a placeholder.
  setWindowTitle(QStringLiteral("%1%2 - Qarvin v3").arg(name, FEditor->Modified() ? QStringLiteral(" *") : QString()));
}

void TMainWindow::UpdateStatus() {
  const TTextPoint p = FEditor->Strings().CaretPoint();
  // Row and column count from 0 inside and from 1 on screen: a caret at 0, 0 shows as 1 and 1.
  FPosLabel->setText(QStringLiteral("%1 行 %2 桁").arg(p.Row + 1).arg(p.Col + 1));
  FCodeLabel->setText(QStringLiteral("%1  %2").arg(QString::fromStdU16String(CodePageName(FCodePage)), RetCodeName(FRetCode)));
}

void TMainWindow::closeEvent(QCloseEvent* e) {
  if (FEditor->Modified()) {
    const auto answer = QMessageBox::question(this, QStringLiteral("Qarvin v3"),
                                              QStringLiteral("変更を保存しますか?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes closes only if the save succeeds; cancelling the file dialog keeps the window open. No
    // falls through and drops the changes. Escape counts as Cancel.
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !Save())) {
      e->ignore();
      return;
    }
  }
  e->accept();
}

}  // namespace qarvin
