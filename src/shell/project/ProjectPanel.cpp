/*
 * Carries out the project dock's commands: they take the selected node, show a dialog where one is
 * needed, and change the tree through the model, which informs the view and the title. New items
 * go below Target(), the place the tree chooses for the selection. OpenItem branches on Kind() to
 * an address, an editor, a program or inserted text, and command lines built from items pass
 * AllowRun before they start. Dialogs go through RunDialog, which keeps the form modal meanwhile.
 * Saving encodes the whole tree before the file is touched, on a second thread when the tree is
 * large.
 */
#include "shell/project/ProjectPanel.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "platform/AtomicFile.h"
#include "platform/WideMessageDlg.h"
#include "project/ProjectFile.h"
#include "project/ProjectOps.h"
#include "settings/Settings.h"
#include "shell/ExChildForm.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "shell/project/ProjectModel.h"
#include "tools/ToolParams.h"

namespace qarvin {

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U16(const QString& s) { return s.toStdU16String(); }

TModalResult Ask(const std::u16string& message, const std::u16string& heading, const std::u16string& caption,
                 TMsgDlgButtons buttons, TMsgDlgType type, int focus = 0) {
  return WideMessageDlg(message, heading, caption, 0, focus, 255, buttons, type);
}
void Tell(const std::u16string& message, const std::u16string& heading, const std::u16string& caption, TMsgDlgType type) {
  Ask(message, heading, caption, TMsgDlgButtons::Ok, type);
}

// A regular file (or a link to one): a FIFO or a device would hang whatever reads it.
bool RegularFile(const QString& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes and a dangling one fails. encodeName
  // gives the path in the bytes the file system uses.
  return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
bool FileExists(const std::u16string& path) { return RegularFile(Q(path)); }

// The filters are parted by newlines, which QFileDialog accepts as separators only while the
// string holds no double semicolon. ProjectFilter relies on the same rule.
const QString kFileFilter = QStringLiteral(
    "すべてのファイル (*)\nテキスト (*.txt)\nリッチテキスト (*.rtf)\nC/C++ (*.c *.cpp *.h)\nJava (*.java *.class)\n"
    "Perl (*.pl *.pm *.pod *.cgi *.pls)\nHTML (*.*htm*)\nVB (*.bas *.vbp *.frm)\nDelphi (*.pas *.dpr *.dfm)\n"
    "Ruby (*.rb *.wrb)\nHSP (*.as)\nINI (*.ini *.inf *.url)\nJScript (*.js)\nVBScript (*.vbs)\nPython (*.py *.pys)\n"
    "Word (*.doc)\nExcel (*.xls)\nXML (*.xml)\n一太郎 (*.jtd *.jtt)\n三四郎 (*.jsd *.jst)");

QString ProjectFilter(bool withOld) {
  QString f = QStringLiteral("プロジェクトデータファイル(*%1)").arg(Q(kProjectExtension));
  if (withOld) f += QStringLiteral("\n旧プロジェクトデータファイル(*%1)").arg(Q(kOldProjectExtension));
  return f;
}

// A dialog with an OK/Cancel row under a form.
struct TFormDialog {
  // Held by value, so the widgets that Line and Check return live until the struct leaves scope.
  // Callers depend on this to read the answers after RunDialog has returned.
  QDialog Dialog;
  QFormLayout* Form;
  QDialogButtonBox* Buttons;
  TFormDialog(QWidget* parent, const QString& title) : Dialog(parent) {
    Dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&Dialog);
    Form = new QFormLayout;
    column->addLayout(Form);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("O K"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    column->addWidget(Buttons);
  }
  QLineEdit* Line(const char* name, const QString& label, const QString& value = {}) {
    // The buttons were made first; the first field is where typing starts.
    const bool first = !Dialog.findChild<QLineEdit*>();
    auto* e = new QLineEdit(value, &Dialog);
    e->setObjectName(QLatin1String(name));
    if (first) e->setFocus();
    Form->addRow(label, e);
    return e;
  }
  QCheckBox* Check(const char* name, const QString& label, bool on) {
    auto* c = new QCheckBox(label, &Dialog);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    Form->addRow(c);
    return c;
  }
};

// The file dialogs run through the same hook as every other dialog, so they are never native.
QFileDialog* FileDialog(QWidget* parent, const QString& title, const QString& filter, QFileDialog::AcceptMode mode,
                        QFileDialog::FileMode fileMode, const QString& dir) {
  // The caller owns the result and wraps it in a unique_ptr; left to its parent alone, each dialog
  // would stay in memory until the form is destroyed.
  auto* d = new QFileDialog(parent, title, dir, filter);
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setAcceptMode(mode);
  d->setFileMode(fileMode);
  return d;
}

// A tree view that hands two things to its owner: Enter on an item, and drops that carry URLs.
// Other drags and keys keep the behaviour of QTreeView, and so do these two while their hook is
// unset.
class TProjectTreeView : public QTreeView {
 public:
  std::function<void()> OnEnter;
  // Files and folders dropped on the tree: the node under the drop (or none) and the paths.
  std::function<void(const QModelIndex& at, const QStringList& paths, bool askMask)> OnDropFiles;
  using QTreeView::QTreeView;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    // URL drags have to be accepted here and again in dragMoveEvent. The base class would ask the
    // model, whose default mime types do not include URLs, and the drop would never arrive.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    else QTreeView::dragEnterEvent(e);
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    else QTreeView::dragMoveEvent(e);
  }
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasUrls() || !OnDropFiles) return QTreeView::dropEvent(e);
    QStringList paths;
    // Only local files are passed on; a web address dragged from a browser leaves the list empty,
    // and AddFilePaths then adds nothing.
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) paths << u.toLocalFile();
    e->acceptProposedAction();
    // Holding Shift during the drop asks for a file mask first.
    OnDropFiles(indexAt(e->position().toPoint()), paths, e->modifiers() & Qt::ShiftModifier);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // While a name is being edited, Enter must finish the edit, not run the item, so that state
    // goes to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState && OnEnter) {
      OnEnter();
      return;
    }
    QTreeView::keyPressEvent(e);
  }
};

}  // namespace

TProjectPanel::TProjectPanel(TQarvinMainForm& form) : QDockWidget(QStringLiteral("プロジェクト"), &form), FForm(form) {
  setObjectName(QStringLiteral("ProjectPanel"));
  FModel = new TProjectModel(this);
  auto* view = new TProjectTreeView(this);
  FView = view;
  FView->setObjectName(QStringLiteral("ProjectTree"));
  FView->setModel(FModel);
  FView->setHeaderHidden(true);
  FView->setUniformRowHeights(true);
  FView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  setWidget(FView);
  // Double click and Enter both go through the form's ActExecP command instead of calling
  // OpenItem, so they take the same way as the menu entry. A container is left to the tree, which
  // expands or collapses it.
  connect(FView, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
    if (TProjectNode* n = FModel->Node(i); n && !n->IsContainer()) FForm.Execute("ActExecP");
  });
  view->OnEnter = [this] { FForm.Execute("ActExecP"); };
  FView->setAcceptDrops(true);
  FView->setDropIndicatorShown(true);
  view->OnDropFiles = [this](const QModelIndex& at, const QStringList& paths, bool askMask) {
    // Drops do not pass through the form's commands, so the modal state is checked here: a drop
    // during a dialog or a background save must not change the tree.
    if (FModel->Tree().Empty() || FForm.Modal()) return;
    TProjectNode* target = FModel->Node(at);
    // A drop on the blank area counts as one on the selected item; AddFilePaths then finds the
    // node that can take children.
    if (!target) target = Selected();
    if (askMask) {
      TFormDialog d(&FForm, QStringLiteral("マスクの指定"));
      QLineEdit* mask = d.Line("Mask", QStringLiteral("ファイルマスクを入力してください。"), FMasks);
      if (!RunDialog(d.Dialog)) return;
      FMasks = mask->text();
    } else {
      // A drop without Shift forgets the last mask, so dropped folders come in unfiltered. The
      // group dialog reads the same field to choose its starting state.
      FMasks.clear();
    }
    AddFilePaths(paths, target);
  };
  connect(FView, &QWidget::customContextMenuRequested, this, &TProjectPanel::ShowMenu);
  FModel->OnModified = [this] { UpdateTitle(); };
  // StartProgram and OpenExternal are replaceable functions; these are their defaults. Items are
  // started through them and not through Start directly.
  StartProgram = [this](const QString& command, const QString& workDir, bool wait) { Start(command, workDir, wait); };
  OpenExternal = [this](const QString& address) {
    // The form's own handler for addresses has precedence over the desktop's.
    if (FForm.OpenUrl) FForm.OpenUrl(address);
    else QDesktopServices::openUrl(QUrl::fromUserInput(address));
  };
  UpdateTitle();
}

// The panel is found by class and object name, so the name given in the constructor must stay the
// same. The result is null as long as the form has no such panel.
TProjectPanel* ProjectPanelOf(const TQarvinMainForm& form) { return form.findChild<TProjectPanel*>(QStringLiteral("ProjectPanel")); }

std::vector<std::u16string> ProjectSearchFiles(const TQarvinMainForm& form) {
  TProjectPanel* p = ProjectPanelOf(form);
  return p ? p->SearchFiles() : std::vector<std::u16string>{};
}

bool TProjectPanel::Modified() const { return FModel->Modified(); }

// Null when the view has no current item; callers have to allow for it.
TProjectNode* TProjectPanel::Selected() const { return FModel->Node(FView->currentIndex()); }

// A null node becomes an invalid index, which clears the current item.
void TProjectPanel::Select(const TProjectNode* node) {
  const QModelIndex i = FModel->IndexOf(node);
  FView->setCurrentIndex(i);
  FView->scrollTo(i);
}

void TProjectPanel::UpdateTitle() {
  QString title = QStringLiteral("プロジェクト");
  if (!FFileName.isEmpty()) title += QStringLiteral(" - ") + QFileInfo(FFileName).fileName();
  if (FModel->Modified()) title += QStringLiteral(" *");
  setWindowTitle(title);
}

// When DialogShown is set it takes the place of exec and its answer counts as the user's. The
// modal flag is simply switched off at the end, not restored, so one RunDialog must not run inside
// another.
bool TProjectPanel::RunDialog(QDialog& dialog) {
  FForm.SetModal(true);
  const bool ok = FForm.DialogShown ? FForm.DialogShown(dialog) : dialog.exec() == QDialog::Accepted;
  FForm.SetModal(false);
  return ok;
}

// AddTarget turns the selection, which may be a leaf or null, into the node that receives new
// items.
TProjectNode* TProjectPanel::Target() const {
  return FModel->Tree().AddTarget(Selected());
}

// ---- the project file ----------------------------------------------------------------------------

bool TProjectPanel::QueryModified(const char16_t* question) {
  // True lets the caller go on to replace or close the project, false stops it. An unchanged or
  // empty project is not asked about.
  if (!FModel->Modified() || FModel->Tree().Empty()) return true;
  const TModalResult r = Ask(std::u16string(u"プロジェクトに変更があります。\r\n") + question, u"変更あり。", u"確認",
                             TMsgDlgButtons::YesNoCancel, TMsgDlgType::Confirmation);
  // Yes goes on only if the save worked: a write error or a cancelled file dialog returns false,
  // and the changed project stays open.
  if (r == TModalResult::Yes) return Save();
  return r == TModalResult::No;
}

// Nothing is altered until both the question about changes and the name dialog have been answered,
// so cancelling either keeps the current project.
bool TProjectPanel::NewProject() {
  if (!QueryModified(u"保存してから新規作成しますか？")) return false;
  TFormDialog d(&FForm, QStringLiteral("プロジェクトの新規作成"));
  QLineEdit* name = d.Line("Name", QStringLiteral("プロジェクト名を入力してください(&E)"));
  if (!RunDialog(d.Dialog)) return false;
  // simplified trims the ends and turns inner runs of white space into one blank, so a name typed
  // with stray spaces or a pasted line break becomes a clean single line.
  QString caption = name->text().simplified();
  if (caption.isEmpty()) caption = QStringLiteral("新規プロジェクト");
  FModel->NewProject(caption);
  // Without a file name the next Save asks for one. Permission to run items that was given to an
  // earlier unsaved project must not pass to this one, hence the reset beside it.
  FFileName.clear();
  FTrustNew = false;
  // The model may have updated the title already, but it did so before the file name was cleared,
  // or not at all if the old project was modified too.
  UpdateTitle();
  show();
  Select(FModel->Tree().ProjectRoot());
  return true;
}

bool TProjectPanel::OpenProject() {
  if (!QueryModified(u"保存してから読み込みますか？")) return false;
  std::unique_ptr<QFileDialog> d(FileDialog(&FForm, QStringLiteral("プロジェクトファイルを開く"), ProjectFilter(true),
                                            QFileDialog::AcceptOpen, QFileDialog::ExistingFile,
                                            FFileName.isEmpty() ? QDir::homePath() : QFileInfo(FFileName).absolutePath()));
  if (!RunDialog(*d) || d->selectedFiles().isEmpty()) return false;
  return LoadProject(d->selectedFiles().first(), true);
}

// Reads and decodes the file completely before the model is touched, so any failure leaves the
// current project, its name and its flag as they were. It does not ask about unsaved changes:
// callers do that first, or call it with an empty tree as at the first show.
bool TProjectPanel::LoadProject(const QString& path, bool focus) {
  std::string bytes;
  // The file type is checked before the read because opening a FIFO could block the window. The
  // size limit bounds what is taken into memory.
  if (!RegularFile(path) || !ReadWholeFile(path.toStdString(), bytes, kMaxProjectFileSize)) {
    Tell(U16(path) + u"\r\nこのファイルは読み込めませんでした。", u"読み込みエラー。", u"エラー", TMsgDlgType::Error);
    return false;
  }
  TProjectReadResult r = ReadProjectData(bytes);
  switch (r.Error) {
    case TProjectReadError::None: break;
    case TProjectReadError::TooShort:
      Tell(U16(path) + u"\r\nこのファイルはプロジェクトデータファイルではありません。", u"読み込みエラー。", u"エラー",
           TMsgDlgType::Error);
      return false;
    case TProjectReadError::NotProject:
      Tell(U16(path) + u"\r\nこのファイルはプロジェクトデータファイルとして認識できませんでした。\r\n読み込みを中止します。",
           u"プロジェクトデータファイルではない可能性があります。", u"警告", TMsgDlgType::Warning);
      return false;
    case TProjectReadError::BadDepth:
      Tell(U16(path) + u"\r\nアイテム \"" + r.Item + u"\" の深さ " + U16(QString::number(r.Depth)) + u" が不正です。",
           u"読み込みエラー。", u"エラー", TMsgDlgType::Error);
      return false;
    case TProjectReadError::Damaged:
      Tell(U16(path) + u"\r\nプロジェクトデータファイルが壊れています。現在のプロジェクトはそのままです。", u"読み込みエラー。",
           u"エラー", TMsgDlgType::Error);
      return false;
  }
  FModel->Replace(std::move(r.Roots));
  // The absolute path is kept because it is also the key under which permission to run items is
  // stored, and a relative one would depend on the current directory.
  FFileName = QFileInfo(path).absoluteFilePath();
  // Needed although Replace clears the modified flag: the model reports only a flip, and at that
  // moment the old file name was still in place.
  UpdateTitle();
  show();
  FView->expand(FModel->IndexOf(FModel->Tree().ProjectRoot()));
  Select(FModel->Tree().ProjectRoot());
  if (focus) FView->setFocus();
  return true;
}

// What a project save did: the encoding's outcome, then the file's.
struct TProjectSave {
  TProjectWriteResult Encoded;
  // False with no encoding error means that the file itself could not be written; Error then holds
  // the reason.
  bool Written = false;
  std::string Error;
};

namespace {

TProjectSave EncodeAndWrite(const TProjectTree& tree, const std::string& path,
                            const std::function<void(std::size_t, std::size_t)>& progress) {
  TProjectSave save;
  // The bytes are complete before the file is opened, so a tree that cannot be encoded leaves the
  // existing file alone. This may run on the writer thread and therefore touches no widget.
  save.Encoded = WriteProjectData(tree, progress);
  if (save.Encoded) save.Written = WriteFileAtomically(path, save.Encoded.Bytes, &save.Error);
  return save;
}

}  // namespace

TProjectSave TProjectPanel::WriteProject(const QString& path) {
  const TProjectTree& tree = FModel->Tree();
  // A small project is written before anyone could notice.
  constexpr std::size_t kQuietNodes = 1000;
  // Up to and including 1000 nodes the save runs right here with no progress callback; node 1001
  // switches to the thread.
  if (tree.Count() <= kQuietNodes) return EncodeAndWrite(tree, path.toStdString(), {});

  // A large one is written off the window's thread behind a progress window near the tree. Meanwhile
  // the window keeps drawing, but its commands wait and the tree takes no input, so that nothing
  // changes the tree under the writer.
  const std::size_t total = 2 * tree.Count() + 3;
  // The bar's range follows from the node count: 1500 nodes give 2 * 1500 + 3 = 3003. The empty
  // button text and the null cancel button below leave no way to break off a save.
  QProgressDialog progress(QStringLiteral("プロジェクトを保存しています．．．"), QString(), 0, static_cast<int>(total), &FForm);
  progress.setObjectName(QStringLiteral("ProjectSaveProgress"));
  progress.setWindowTitle(QStringLiteral("プロジェクトの保存"));
  progress.setCancelButton(nullptr);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(400);
  // Without these two settings the dialog would reset and hide itself as soon as the value reached
  // the maximum. It goes away when the function returns.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  if (isVisible()) progress.move(mapToGlobal(QPoint(16, 16)));
  // The state is remembered and restored, not just cleared, because the save may have been started
  // while the form was already modal.
  const bool wasModal = FForm.Modal();
  FForm.SetModal(true);
  FView->setEnabled(false);
  // The writer thread stores the count and the timer on the window's thread reads it, so it has to
  // be atomic. The writer never touches the dialog itself.
  std::atomic<std::size_t> done{0};
  TProjectSave save;
  QEventLoop loop;
  std::thread writer;
  // Started from the loop, so that whatever the window had queued runs first, as during the write.
  QTimer::singleShot(0, &loop, [&] {
    writer = std::thread([&] {
      save = EncodeAndWrite(tree, path.toStdString(), [&done](std::size_t parts, std::size_t) { done = parts; });
      // The loop belongs to the window's thread, so quit is queued to run there. It is posted
      // after save has been filled, and therefore loop.exec does not end before the result exists.
      QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
  });
  QTimer tick;
  tick.setInterval(30);
  connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(static_cast<int>(done.load())); });
  tick.start();
  loop.exec();
  // The thread uses save, done, path and the tree by reference. Joining comes before any of them
  // is read or goes out of scope, and a thread that is still joinable when destroyed would end the
  // program.
  writer.join();
  tick.stop();
  // The last timer tick may have shown an older count, so the bar is moved to its end here.
  progress.setValue(static_cast<int>(total));
  FView->setEnabled(true);
  FForm.SetModal(wasModal);
  return save;
}

// Takes over the path and clears the modified flag only after the file has been written. Each
// failure tells the user why and returns false with name and flag unchanged, which QueryModified
// relies on to stop a close or a load.
bool TProjectPanel::SaveProject(const QString& path) {
  if (FModel->Tree().Empty()) return false;
  const TProjectSave save = WriteProject(path);
  const TProjectWriteResult& w = save.Encoded;
  switch (w.Error) {
    case TProjectWriteError::None: break;
    case TProjectWriteError::TooFewItems:
      Tell(u"アイテム数が不正のため保存できません。", u"エラーが発生しました。", u"エラー", TMsgDlgType::Error);
      return false;
    case TProjectWriteError::StringTooLong:
      Tell(u"アイテム \"" + w.Item + u"\" の文字列が長すぎるため保存できません（32767 文字まで）。", u"エラーが発生しました。",
           u"エラー", TMsgDlgType::Error);
      return false;
    case TProjectWriteError::BadCaption:
      Tell(u"アイテム \"" + w.Item + u"\" の名前は改行や先頭の空白を含むため保存できません。", u"エラーが発生しました。",
           u"エラー", TMsgDlgType::Error);
      return false;
  }
  if (!save.Written) {
    Tell(U16(path) + u"\r\nプロジェクトを保存できませんでした。\r\n" + U16(QString::fromStdString(save.Error)), u"エラーが発生しました。",
         u"エラー", TMsgDlgType::Error);
    return false;
  }
  const QString was = FFileName;
  FFileName = QFileInfo(path).absoluteFilePath();
  // Permission given while the project had no file moves to its first file name. Save As from one
  // name to another carries nothing over, so the new path is asked about unless it was allowed
  // before.
  if (was.isEmpty() && FTrustNew) FTrusted.insert(FFileName);
  FModel->SetModified(false);
  // SetModified reports only a flip, so an unchanged project saved under a new name would
  // otherwise keep the old name in the title.
  UpdateTitle();
  return true;
}

bool TProjectPanel::Save() {
  if (FModel->Tree().Empty()) return false;
  return FFileName.isEmpty() ? SaveAs() : SaveProject(FFileName);
}

bool TProjectPanel::SaveAs() {
  if (FModel->Tree().Empty()) return false;
  // Starts in the folder of the current file, or in the projects folder for an unsaved project;
  // the home folder stands in when that one does not exist.
  QString dir = FFileName.isEmpty() ? QString::fromStdString(FForm.Folders().ProjectsDir) : QFileInfo(FFileName).absolutePath();
  if (!QFileInfo(dir).isDir()) dir = QDir::homePath();
  std::unique_ptr<QFileDialog> d(FileDialog(&FForm, QStringLiteral("プロジェクトに名前を付けて保存"), ProjectFilter(false),
                                            QFileDialog::AcceptSave, QFileDialog::AnyFile, dir));
  if (!FFileName.isEmpty()) d->selectFile(FFileName);
  if (!RunDialog(*d) || d->selectedFiles().isEmpty()) return false;
  QString path = d->selectedFiles().first();
  if (!path.endsWith(Q(kProjectExtension), Qt::CaseInsensitive)) path += Q(kProjectExtension);
  return SaveProject(path);
}

bool TProjectPanel::TakeProjectFile(const QString& path) {
  // The result says whether the path names a project file, not whether it was loaded. It is true
  // as well when the user cancels or the load fails, since the file has been dealt with either
  // way.
  if (!IsProjectFileName(U16(path))) return false;
  if (QueryModified(u"保存してから読み込みますか？")) LoadProject(path, true);
  return true;
}

bool TProjectPanel::QueryClose() { return QueryModified(u"保存してから終了しますか？"); }

// ---- adding --------------------------------------------------------------------------------------

void TProjectPanel::AddFiles() {
  if (FModel->Tree().Empty()) return;
  TProjectNode* target = Target();
  // The dialog starts in the folder the target is linked to, then falls back to the documents
  // folder and at last to the home folder.
  QString dir = Q(target->Data.Path);
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!QFileInfo(dir).isDir()) dir = QDir::homePath();
  std::unique_ptr<QFileDialog> d(FileDialog(&FForm, QStringLiteral("ファイルアイテムの追加"), kFileFilter, QFileDialog::AcceptOpen,
                                            QFileDialog::ExistingFiles, dir));
  if (!RunDialog(*d)) return;
  AddFilePaths(d->selectedFiles(), target);
}

// Sorts the paths into folders, added one at a time with their contents, and files, collected and
// inserted in one step. What is neither, such as a missing path or a device, is skipped. The
// target may be null or a leaf, because AddTarget resolves it first.
void TProjectPanel::AddFilePaths(const QStringList& paths, TProjectNode* target) {
  target = FModel->Tree().AddTarget(target);
  if (!target) return;
  std::vector<std::unique_ptr<TProjectNode>> items;
  for (const QString& p : paths) {
    const QFileInfo fi(p);
    if (fi.isDir()) {
      // Dropped or chosen folders become groups of kind 2, the first of the group kinds, filtered
      // by the masks last entered.
      AddFolder(target, fi.absoluteFilePath(), fi.fileName(), 2, true, SplitProjectMasks(U16(FMasks)));
      continue;
    }
    if (!fi.isFile()) continue;
    items.push_back(MakeFileItem(U16(fi.absoluteFilePath())));
  }
  // Each new item becomes the first child: the last one added stands on top.
  std::reverse(items.begin(), items.end());
  // With no plain files in the list InsertFirst returns null, and the selection stays on the
  // folder that AddFolder has just selected.
  if (TProjectNode* first = FModel->InsertFirst(target, std::move(items))) {
    FView->expand(FModel->IndexOf(target));
    Select(first);
  }
}

// Fills the group while it is still detached, so the view hears of one insertion however many
// files the scan finds. Breaking off the scan does not drop the group: it is added with whatever
// ScanFolder returned.
TProjectNode* TProjectPanel::AddFolder(TProjectNode* target, const QString& folder, const QString& caption,
                                       std::uint8_t kind, bool withContent, const std::vector<std::u16string>& masks) {
  target = FModel->Tree().AddTarget(target);
  if (!target) return nullptr;
  auto group = MakeGroupItem(U16(caption), U16(folder), kind);
  if (withContent) {
    // Minimum and maximum are both 0 because the number of files is not known beforehand; Qt then
    // shows a busy bar.
    QProgressDialog progress(QStringLiteral("アイテムを追加しています．．．"), QStringLiteral("キャンセル"), 0, 0, &FForm);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    TFolderScan scan;
    scan.Masks = masks;
    scan.Progress = [&](std::size_t done) {
      // Acts when done is a multiple of 256, so at 256, 512 and so on. Handling events there lets
      // the cancel button work without slowing down every step.
      if ((done & 255) == 0) {
        progress.setLabelText(QStringLiteral("アイテムを追加しています．．． %1").arg(done));
        QApplication::processEvents();
      }
      return !progress.wasCanceled();
    };
    group->Children = ScanFolder(U16(folder), scan);
    // The children were assigned directly and not through the tree's own insertion, so their
    // numbering is brought up to date here, before the view can ask for rows.
    TProjectTree::Renumber(group.get());
  }
  std::vector<std::unique_ptr<TProjectNode>> one;
  one.push_back(std::move(group));
  TProjectNode* added = FModel->InsertFirst(target, std::move(one));
  Select(added);
  return added;
}

void TProjectPanel::AddGroup() {
  if (FModel->Tree().Empty()) return;
  TFormDialog d(&FForm, QStringLiteral("グループの追加"));
  QLineEdit* name = d.Line("Name", QStringLiteral("グループ名(&N)"), QStringLiteral("新しいグループ"));
  auto* icon = new QComboBox(&d.Dialog);
  icon->setObjectName(QStringLiteral("Icon"));
  // List entry i stands for group kind 2 + i, so entry 0 is kind 2 and entry 4 is kind 6. The
  // reading back after the dialog uses the same offset.
  for (int i = 0; i < 5; ++i) icon->addItem(TProjectModel::KindIcon(static_cast<std::uint8_t>(2 + i)), QStringLiteral("フォルダ %1").arg(i));
  d.Form->addRow(QStringLiteral("アイコン(&I)"), icon);
  QCheckBox* link = d.Check("Link", QStringLiteral("既存フォルダとリンクする(&L)"), false);
  auto* folderRow = new QHBoxLayout;
  auto* folder = new QLineEdit(&d.Dialog);
  folder->setObjectName(QStringLiteral("Folder"));
  auto* browse = new QPushButton(QStringLiteral("..."), &d.Dialog);
  folderRow->addWidget(folder);
  folderRow->addWidget(browse);
  auto* folderLabel = new QLabel(QStringLiteral("フォルダ(&F)"), &d.Dialog);
  folderLabel->setBuddy(folder);
  d.Form->addRow(folderLabel, folderRow);
  QLineEdit* manager = d.Line("Manager", QStringLiteral("ファイルマネージャ(&M)"), QStringLiteral("xdg-open"));
  QCheckBox* content = d.Check("Content", QStringLiteral("リンクしたフォルダ以下のフォルダやファイルも追加する(&A)"), true);
  auto* all = new QRadioButton(QStringLiteral("指定しない(&B)"), &d.Dialog);
  auto* some = new QRadioButton(QStringLiteral("指定する(&S)"), &d.Dialog);
  all->setObjectName(QStringLiteral("AllFiles"));
  some->setObjectName(QStringLiteral("SomeFiles"));
  // The mask used last time decides which of the two choices is set at the start.
  all->setChecked(FMasks.isEmpty());
  some->setChecked(!FMasks.isEmpty());
  d.Form->addRow(all);
  d.Form->addRow(some);
  QLineEdit* masks = d.Line("Masks", QStringLiteral("マスク(&K)"), FMasks);
  // The handler captures local variables by reference, which holds because the button can only be
  // clicked while the dialog runs inside this function.
  connect(browse, &QPushButton::clicked, &d.Dialog, [&] {
    const QString f = QFileDialog::getExistingDirectory(&d.Dialog, QStringLiteral("フォルダの選択"), folder->text());
    if (!f.isEmpty()) {
      folder->setText(f);
      link->setChecked(true);
      // The folder's name replaces the suggested caption but never one the user has typed.
      if (name->text() == QStringLiteral("新しいグループ")) name->setText(QFileInfo(f).fileName());
    }
  });
  if (!RunDialog(d.Dialog)) return;
  // A list without a current entry reports -1, which max turns into the first kind.
  const std::uint8_t kind = static_cast<std::uint8_t>(2 + std::max(0, icon->currentIndex()));
  QString caption = name->text().simplified();
  if (caption.isEmpty()) caption = QStringLiteral("新しいグループ");
  // An unlinked group has an empty folder path. For groups AppPath holds the file manager, in both
  // branches.
  if (!link->isChecked()) {
    auto group = MakeGroupItem(U16(caption), u"", kind);
    group->Data.AppPath = U16(manager->text());
    std::vector<std::unique_ptr<TProjectNode>> one;
    one.push_back(std::move(group));
    Select(FModel->InsertFirst(Target(), std::move(one)));
    return;
  }
  const QFileInfo dir(folder->text());
  if (folder->text().isEmpty() || !dir.isDir()) {
    Tell(u"フォルダが見つかりませんでした。", u"リンクできません。", u"警告", TMsgDlgType::Warning);
    return;
  }
  // The masks are remembered only once the folder is known to exist, so a failed attempt does not
  // change them.
  if (some->isChecked()) FMasks = masks->text();
  else FMasks.clear();
  if (TProjectNode* g = AddFolder(Target(), dir.absoluteFilePath(), caption, kind, content->isChecked(),
                                  some->isChecked() ? SplitProjectMasks(U16(masks->text())) : std::vector<std::u16string>{})) {
    // Set after the insertion without a further signal: the item's row shows caption, icon and
    // folder path, none of which depends on AppPath, and InsertFirst has already marked the
    // project modified.
    g->Data.AppPath = U16(manager->text());
  }
}

void TProjectPanel::AddInternet() {
  if (FModel->Tree().Empty()) return;
  TFormDialog d(&FForm, QStringLiteral("インターネットアイテムの追加"));
  QLineEdit* name = d.Line("Name", QStringLiteral("アイテム名を入力してください(&N)"));
  QLineEdit* address = d.Line("Address", QStringLiteral("アドレスを入力してください。メールの場合は先頭に [mailto:] が必要です(&A)"));
  // The address is required, the name is not: an empty name is replaced by the address.
  if (!RunDialog(d.Dialog) || address->text().trimmed().isEmpty()) return;
  QString caption = name->text().simplified();
  if (caption.isEmpty()) caption = address->text().trimmed();
  std::vector<std::unique_ptr<TProjectNode>> one;
  one.push_back(MakeInternetItem(U16(caption), U16(address->text().trimmed())));
  Select(FModel->InsertFirst(Target(), std::move(one)));
}

void TProjectPanel::AddNewFixedText() {
  if (FModel->Tree().Empty()) return;
  std::vector<std::unique_ptr<TProjectNode>> one;
  one.push_back(MakeFixedTextItem(u"NewItem"));
  TProjectNode* n = FModel->InsertFirst(Target(), std::move(one));
  Select(n);
  // Opens the new item's name for typing at once. This is left out when the dock is hidden or when
  // DialogShown answers the dialogs, as nobody would finish the edit then.
  if (isVisible() && !FForm.DialogShown) FView->edit(FModel->IndexOf(n));
}

void TProjectPanel::AddFixedTextsFromFile() {
  if (FModel->Tree().Empty()) return;
  std::unique_ptr<QFileDialog> d(FileDialog(&FForm, QStringLiteral("ファイルから定型文アイテムの追加"), kFileFilter,
                                            QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, QDir::homePath()));
  if (!RunDialog(*d)) return;
  // Taken once before the loop, so the items of all chosen files land under the same node even if
  // the selection changes.
  TProjectNode* target = Target();
  for (const QString& f : d->selectedFiles()) {
    TLoadRec rec;
    // A file that cannot be loaded is passed over and the others are still added.
    if (!LoadTextFile(f.toStdString(), rec)) continue;
    FModel->InsertFirst(target, FixedTextsFromText(rec.Text));
  }
}

void TProjectPanel::AddNewFile() {
  if (FModel->Tree().Empty()) return;
  TProjectNode* target = Target();
  QString dir = Q(target->Data.Path);
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::homePath();
  std::unique_ptr<QFileDialog> d(FileDialog(&FForm, QStringLiteral("ファイルを新規作成して追加"), kFileFilter, QFileDialog::AcceptSave,
                                            QFileDialog::AnyFile, dir));
  if (!RunDialog(*d) || d->selectedFiles().isEmpty()) return;
  const QString path = d->selectedFiles().first();
  // Only a missing file is created, as an empty one. Choosing an existing file adds it without
  // emptying it, since WriteOnly would truncate.
  if (!QFileInfo::exists(path)) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
      Tell(U16(path) + u"\r\nファイルを作成できませんでした。", u"エラーが発生しました。", u"エラー", TMsgDlgType::Error);
      return;
    }
  }
  AddFilePaths({path}, target);
  // AddFilePaths has selected the new item if it was added. If it was not, the selection may be a
  // group, which EditItem ignores.
  if (TProjectNode* n = Selected()) EditItem(n);
}

void TProjectPanel::AddActiveDocument() {
  TExChildForm* doc = FForm.ActiveDocument();
  // An item needs a path to point at, so a document that was never saved, or whose file has
  // vanished, is refused.
  if (!doc || doc->Untitled || !QFileInfo(doc->FileName).isFile()) {
    Tell(u"ファイルが見つからないためプロジェクトに登録できません。", u"新規作成の未保存ドキュメントの可能性があります。", u"警告",
         TMsgDlgType::Warning);
    return;
  }
  if (!Selected()) return;
  AddFilePaths({doc->FileName}, Selected());
}

// ---- items ---------------------------------------------------------------------------------------

bool TProjectPanel::AllowRun(const QString& command) {
  // Asks once per project before its items may run commands, showing the complete command line and
  // the project's path. A Yes is stored under the file name, or in FTrustNew while there is none,
  // and later items run without a question. A No is not stored, so the next attempt asks again.
  const bool trusted = FFileName.isEmpty() ? FTrustNew : FTrusted.count(FFileName) > 0;
  if (trusted) return true;
  const std::u16string where = FFileName.isEmpty() ? u"（未保存のプロジェクト）" : U16(FFileName);
  const TModalResult r = Ask(u"このプロジェクトのアイテムは次のコマンドを実行します:\r\n\r\n" + U16(command) + u"\r\n\r\n" + where +
                                 u"\r\nこのプロジェクトのアイテムの実行を許可しますか？",
                             u"プロジェクトのアイテムを実行します。", u"確認", TMsgDlgButtons::YesNo, TMsgDlgType::Warning, 2);
  if (r != TModalResult::Yes) return false;
  if (FFileName.isEmpty()) FTrustNew = true;
  else FTrusted.insert(FFileName);
  return true;
}

// The command is one shell line, so callers must have quoted the paths in it. With wait set the
// call returns only when the program has ended or an error has been reported.
void TProjectPanel::Start(const QString& command, const QString& workDir, bool wait) {
  QProcess* p = new QProcess(&FForm);
  p->setProgram(QStringLiteral("/bin/sh"));
  p->setArguments({QStringLiteral("-c"), command});
  // A folder that is empty or does not exist is ignored, and the program then starts in the
  // editor's own current directory.
  if (!workDir.isEmpty() && QFileInfo(workDir).isDir()) p->setWorkingDirectory(workDir);
  // The program gets an empty standard input, so it cannot wait for typing, and its output goes to
  // the editor's own output streams.
  p->setStandardInputFile(QProcess::nullDevice());
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  // Qt emits no finished signal for a process that failed to start, so that case has to free the
  // object here. Other errors, such as a crash, are followed by finished.
  QObject::connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) p->deleteLater();
  });
  if (!wait) {
    p->start();
    return;
  }
  // Waiting keeps the window painting; input goes nowhere until the program ends.
  QEventLoop loop;
  QObject::connect(p, &QProcess::finished, &loop, &QEventLoop::quit);
  // Needed beside finished, which does not come when the shell cannot be started; the loop would
  // then never end.
  QObject::connect(p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  FForm.setEnabled(false);
  p->start();
  loop.exec();
  FForm.setEnabled(true);
  FForm.activateWindow();
  FForm.raise();
}

namespace {

// Collects the values that an item's parameters can refer to. File stays empty for an untitled
// document or none, and line and column keep their defaults without an active editor.
TParamContext ContextOf(TQarvinMainForm& form, const TProjectNode* item) {
  TParamContext c;
  if (TExChildForm* doc = form.ActiveDocument(); doc && !doc->Untitled) c.File = U16(doc->FileName);
  c.Program = U16(QApplication::applicationFilePath());
  c.Temp = U16(QDir::tempPath());
  c.Documents = U16(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  if (item) c.ProjectItem = item->Data.Path;
  // The same %r and %c as the external tools: no copy of the text on each run.
  if (TWideEditor* e = form.ActiveEditor()) CaretLineColumn(e->Strings(), c.Line, c.Column);
  return c;
}

}  // namespace

// Starts the program in AppPath, not Path, with its expanded parameters. An item flagged as a
// console program goes to RunConsole if that is set, and otherwise starts like any other.
void TProjectPanel::RunApplication(const TProjectNode& n) {
  const TParamContext c = ContextOf(FForm, &n);
  if (!FileExists(n.Data.AppPath)) {
    Tell(n.Data.AppPath + u"\r\nが見つかりません。", u"実行できません。", u"警告", TMsgDlgType::Warning);
    return;
  }
  // The program path is quoted into one shell word. The parameters are appended as they come from
  // the expansion, so that they can make up several arguments.
  QString command = Q(ShellQuote(n.Data.AppPath));
  const std::u16string params = ExpandItemParams(n.Data.Params, c);
  if (!params.empty()) command += QLatin1Char(' ') + Q(params);
  // Asked after the command line is complete, so the user sees exactly what will run.
  if (!AllowRun(command)) return;
  const QString workDir = Q(ExpandItemWorkDir(n.Data.WorkDir, c));
  if ((n.Data.Flags & kFlagConsole) && RunConsole) {
    // As a console tool: the chosen text on its standard input, in the encoding tools are given.
    std::u16string input;
    if (TWideEditor* e = FForm.ActiveEditor()) {
      // If both input flags are set, the whole text wins over the selection. With neither flag, or
      // without an editor, the program receives empty input.
      if (n.Data.Flags & kFlagInputAll) input = e->GetText();
      else if (n.Data.Flags & kFlagInputSelection) input = e->SelText();
    }
    QStringEncoder encoder(QStringConverter::System);
    RunConsole(command, workDir, encoder.encode(Q(input)));
    return;
  }
  StartProgram(command, workDir, n.Data.Wait);
}

// Decides by kind: 7 opens an address, 8 a file in the way its Action says, 9 runs a program, 10
// is a script, 11 and 12 insert text. Roots and groups reach the default and do nothing.
void TProjectPanel::OpenItem(TProjectNode* node) {
  if (!node) return;
  const TNodeData& d = node->Data;
  switch (node->Kind()) {
    case 7: {
      // fromUserInput supplies a missing scheme: a bare host name becomes http and opens at once,
      // while an absolute file path becomes a file address and is asked about like any scheme
      // outside the four listed.
      const QUrl url = QUrl::fromUserInput(Q(d.Path));
      const QString scheme = url.scheme().toLower();
      const bool plain = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                         scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp");
      if (!plain && Ask(u"次のアドレスを開きます:\r\n" + d.Path + u"\r\nこのアドレスを開きますか？", u"アドレスを開きます。", u"確認",
                        TMsgDlgButtons::YesNo, TMsgDlgType::Warning, 2) != TModalResult::Yes)
        return;
      OpenExternal(Q(d.Path));
      return;
    }
    case 8: {
      if (!FileExists(d.Path)) {
        Tell(d.Path + u"\r\nファイルが見つかりません。", u"ファイルが見つかりません。", u"警告", TMsgDlgType::Warning);
        return;
      }
      // Actions 0 and 3 stay inside the editor, opening the file or inserting its text, so they
      // return before the permission question. Action 1 uses the desktop's program for the file,
      // and any other value the item's own application.
      if (d.Action == 0) return EditItem(node);
      if (d.Action == 3) {
        TLoadRec rec;
        if (!LoadTextFile(Q(d.Path).toStdString(), rec, 0, RetCodeLf)) return;
        return InsertText(rec.Text, -1);
      }
      const TParamContext c = ContextOf(FForm, node);
      QString command;
      if (d.Action == 1) {
        command = QStringLiteral("xdg-open ") + Q(ShellQuote(d.Path));
      } else {
        // The order is application, file, then parameters: an item with the parameter -x runs as
        // the application, the file's path and -x.
        command = Q(ShellQuote(d.AppPath)) + QLatin1Char(' ') + Q(ShellQuote(d.Path));
        const std::u16string params = ExpandItemParams(d.Params, c);
        if (!params.empty()) command += QLatin1Char(' ') + Q(params);
      }
      if (!AllowRun(command)) return;
      StartProgram(command, Q(ExpandItemWorkDir(d.WorkDir, c)), d.Wait);
      return;
    }
    case 9: return RunApplication(*node);
    case 10:
      if (!FileExists(d.Path)) {
        Tell(d.Path + u"\r\nファイルが見つかりません。", u"ファイルが見つかりません。", u"警告", TMsgDlgType::Warning);
        return;
      }
      // The numbers differ from those of kind 8: here 1 means the editor, there the desktop's
      // program.
      if (d.Action == 1) return EditItem(node);
      Tell(u"スクリプトエンジン " + d.Lang + u" が使えないため、このマクロを実行できません。", u"実行できません。", u"警告",
           TMsgDlgType::Warning);
      return;
    case 11:
    case 12: {
      // Kind 11 keeps its text in Path and kind 12 in AppPath. The expansion also yields the place
      // within the text where the caret should end up.
      const TFixedText t = ExpandFixedText(node->Kind() == 11 ? d.Path : d.AppPath);
      InsertText(t.Text, t.Caret);
      return;
    }
    default: return;
  }
}

void TProjectPanel::EditItem(TProjectNode* node) {
  // Only files and scripts have a Path that can be opened as a document; other kinds and null are
  // ignored, so callers may pass the selection unchecked.
  if (!node || (node->Kind() != 8 && node->Kind() != 10)) return;
  if (!FileExists(node->Data.Path)) {
    Tell(node->Data.Path + u"\r\nファイルが見つかりません。", u"ファイルが見つかりません。", u"警告", TMsgDlgType::Warning);
    return;
  }
  TFileInfoRec r;
  r.Path = node->Data.Path;
  // Focus moves only if a document was really opened.
  if (TWideEditor* e = TNewEdit(FForm).OpenDocument(r)) e->setFocus();
}

// caret counts from the start of the inserted text; a negative value leaves the caret where the
// insertion puts it. Nothing happens without an active editor or in a read-only one.
void TProjectPanel::InsertText(const std::u16string& text, std::ptrdiff_t caret) {
  TWideEditor* e = FForm.ActiveEditor();
  if (!e || e->ReadOnly()) return;
  // Read before the insertion, which moves the selection. With the selection starting at 100 and a
  // caret of 5, the caret ends at 105.
  const int start = e->SelStart();
  if (e->BoxSelMode()) e->SetSelTextBox(text);
  else e->SetSelText(text);
  if (caret >= 0) {
    e->SetSelStart(start + static_cast<int>(caret));
    e->SetSelLength(0);
  }
  e->setFocus();
}

void TProjectPanel::InsertFileText() {
  TProjectNode* n = Selected();
  if (!n || n->Kind() != 8 || !FileExists(n->Data.Path)) return;
  TLoadRec rec;
  if (LoadTextFile(Q(n->Data.Path).toStdString(), rec, 0, RetCodeLf)) InsertText(rec.Text, -1);
}

void TProjectPanel::InsertFileName(bool fullPath) {
  TProjectNode* n = Selected();
  if (!n || (n->Kind() != 8 && n->Kind() != 9 && n->Kind() != 10)) return;
  // Kind 9 has its file in AppPath, the other two in Path.
  const std::u16string& path = n->Kind() == 9 ? n->Data.AppPath : n->Data.Path;
  InsertText(fullPath ? path : ProjectFileName(path), -1);
}

void TProjectPanel::Copy() {
  TProjectNode* n = Selected();
  // Kinds 0 and 1 are the roots of the tree, the project and its recycle box, and cannot be
  // copied.
  if (!n || n->Kind() <= 1) return;
  const std::optional<std::string> bytes = EncodeProjectClipboard(*n);
  if (!bytes) {
    Tell(u"文字列が長すぎるアイテムはコピーできません。", u"コピーできません。", u"エラー", TMsgDlgType::Error);
    return;
  }
  auto* mime = new QMimeData;
  // Two forms go to the clipboard: the encoded item with its children for Paste, and the caption
  // as plain text for other programs. The clipboard takes ownership of the object, so it is not
  // deleted here.
  mime->setData(QString::fromLatin1(kProjectClipboardFormat), QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
  mime->setText(Q(n->Caption));
  QApplication::clipboard()->setMimeData(mime);
}

void TProjectPanel::Cut() {
  TProjectNode* n = Selected();
  if (!n || n->Kind() <= 1) return;
  Copy();
  FModel->Remove(n);
}

void TProjectPanel::Paste() {
  if (FModel->Tree().Empty()) return;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasFormat(QString::fromLatin1(kProjectClipboardFormat))) return;
  const QByteArray bytes = mime->data(QString::fromLatin1(kProjectClipboardFormat));
  // The view points into bytes, so that variable has to outlive the decoding. Data that cannot be
  // decoded yields an empty list, and nothing is pasted.
  auto forest = DecodeProjectClipboard(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (forest.empty()) return;
  TProjectNode* target = Target();
  Select(FModel->InsertFirst(target, std::move(forest)));
}

void TProjectPanel::Delete() {
  TProjectNode* n = Selected();
  if (!n || n->Kind() <= 1) return;
  // Deleting has two stages. Outside the recycle box the item is moved there without a question,
  // as it can still be recovered; inside it, the item is removed for good after a confirmation.
  if (!FModel->Tree().IsInRecycleBox(n)) {
    FModel->MoveToRecycleBox(n);
    return;
  }
  if (Ask(u"\"" + n->Caption + u"\" を完全に削除します。よろしいですか？", u"ごみ箱。", u"確認", TMsgDlgButtons::YesNo,
          TMsgDlgType::Confirmation, 2) == TModalResult::Yes)
    FModel->Remove(n);
}

void TProjectPanel::EmptyRecycleBoxAsk() {
  TProjectNode* box = FModel->Tree().RecycleBox();
  if (!box) return;
  // Reports an empty box here, before the question; the model would only return false.
  if (box->Children.empty()) {
    Tell(u"ごみ箱に削除できるアイテムがありません。", u"ごみ箱。", u"情報", TMsgDlgType::Information);
    return;
  }
  if (Ask(u"ごみ箱にあるアイテムを削除します。よろしいですか？", u"ごみ箱。", u"確認", TMsgDlgButtons::YesNo,
          TMsgDlgType::Confirmation, 2) == TModalResult::Yes)
    FModel->EmptyRecycleBox();
}

void TProjectPanel::Sort(bool deep, bool byExtension) {
  if (FModel->Tree().Empty()) return;
  TProjectNode* n = Selected();
  // Without a selection the project root is sorted.
  FModel->Sort(n ? n : FModel->Tree().ProjectRoot(), deep, byExtension);
}

void TProjectPanel::Rebuild() {
  if (FModel->Tree().Empty()) return;
  TProjectNode* n = Selected();
  // A leaf or the recycle box cannot be the starting point, so the repair then covers the whole
  // project.
  if (!n || !n->IsContainer() || n->Kind() == 1) n = FModel->Tree().ProjectRoot();
  // The question is asked only while the BuildCheck setting is on; otherwise the repair starts at
  // once.
  if (TSettings::ReadProjectLook(FForm.Settings()).BuildCheck &&
      Ask(u"\"" + n->Caption + u"\" 以下のアイテムのパスを、リンクしたフォルダにある同じ名前のファイルに修正します。よろしいですか？",
          u"パスの修正。", u"確認", TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation) != TModalResult::Yes)
    return;
  QProgressDialog progress(QStringLiteral("再構築中..."), QStringLiteral("キャンセル"), 0, 0, &FForm);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(400);
  std::size_t steps = 0;
  int repaired = 0;
  FModel->Edit([&](TProjectTree&) {
    // The callback runs once per step, handles events at every 256th so that the cancel button
    // responds, and returns false once it has been pressed. Repairing changes paths and leaves
    // nodes in place, as Edit requires.
    repaired = RebuildPaths(n, FileExists, [&] {
      if ((++steps & 255) == 0) QApplication::processEvents();
      return !progress.wasCanceled();
    });
  });
  (void)repaired;
}

void TProjectPanel::Unify() {
  TProjectNode* ref = Selected();
  if (!ref || ref->Kind() != 8) return;
  TFormDialog d(&FForm, QStringLiteral("ファイルアイテム情報の統一化"));
  QCheckBox* workDirOn = d.Check("WorkDirOn", QStringLiteral("作業フォルダ(&W)"), false);
  QLineEdit* workDir = d.Line("WorkDir", QString(), Q(ref->Data.WorkDir));
  QCheckBox* appOn = d.Check("AppPathOn", QStringLiteral("アプリケーション(&P)"), false);
  QLineEdit* app = d.Line("AppPath", QString(), Q(ref->Data.AppPath));
  QCheckBox* paramsOn = d.Check("ParamsOn", QStringLiteral("パラメータ(&R)"), false);
  QLineEdit* params = d.Line("Params", QString(), Q(ref->Data.Params));
  QCheckBox* waitOn = d.Check("WaitOn", QStringLiteral("終了を待つ"), false);
  QCheckBox* wait = d.Check("Wait", QStringLiteral("有効"), ref->Data.Wait);
  QCheckBox* actionOn = d.Check("ActionOn", QStringLiteral("ダブルクリック時の動作(&A)"), false);
  auto* action = new QComboBox(&d.Dialog);
  action->setObjectName(QStringLiteral("Action"));
  action->addItems({QStringLiteral("エディタで開く"), QStringLiteral("関連付けで開く"), QStringLiteral("アプリケーションで開く"),
                    QStringLiteral("キャレット位置へ挿入")});
  // A stored action beyond the list is shown as its last entry: 7 becomes 3.
  action->setCurrentIndex(std::min<int>(ref->Data.Action, 3));
  d.Form->addRow(action);
  QCheckBox* same = d.Check("SameExtension", QStringLiteral("同一種ファイル（同一拡張子）だけ統一する(&E)"), false);
  if (!RunDialog(d.Dialog)) return;
  // The selected item takes over all the values from the dialog, ticked or not. The ticks in
  // choice decide only which of them are copied to the other file items.
  ref->Data.WorkDir = U16(workDir->text());
  ref->Data.AppPath = U16(app->text());
  ref->Data.Params = U16(params->text());
  ref->Data.Wait = wait->isChecked();
  ref->Data.Action = static_cast<std::uint8_t>(std::max(0, action->currentIndex()));
  TUnifyChoice choice;
  choice.WorkDir = workDirOn->isChecked();
  choice.AppPath = appOn->isChecked();
  choice.Params = paramsOn->isChecked();
  choice.Wait = waitOn->isChecked();
  choice.Action = actionOn->isChecked();
  choice.SameExtension = same->isChecked();
  // Edit also announces the direct writes to the selected item above, so it has to come after
  // them.
  FModel->Edit([&](TProjectTree& t) { UnifyFileItems(t, *ref, choice); });
}

void TProjectPanel::Properties() {
  TProjectNode* n = Selected();
  if (!n) return;
  TNodeData& data = n->Data;
  if (n->Kind() == 1) {
    // The recycle box's dialog: what to clear out of the project.
    TFormDialog d(&FForm, QStringLiteral("ごみ箱のプロパティ"));
    auto* choice = new QComboBox(&d.Dialog);
    choice->setObjectName(QStringLiteral("Choice"));
    choice->addItems({QStringLiteral("ごみ箱を空にする(&C)"), QStringLiteral("リンク切れファイル・アプリケーションアイテムをごみ箱に入れる(&M)"),
                      QStringLiteral("リンク切れファイル・アプリケーションアイテムを削除する(&D)"),
                      QStringLiteral("空グループをごみ箱に入れる(&V)"), QStringLiteral("空グループを削除する(&E)")});
    d.Form->addRow(choice);
    if (!RunDialog(d.Dialog)) return;
    const int c = choice->currentIndex();
    if (c == 0) {
      FModel->EmptyRecycleBox();
      return;
    }
    // Choices 1 and 2 work on items whose file is missing, 3 and 4 on empty groups. The odd ones
    // move what was found to the recycle box and the even ones remove it.
    std::vector<TProjectNode*> found = c <= 2 ? BrokenLinkItems(FModel->Tree(), FileExists) : EmptyGroups(FModel->Tree());
    for (TProjectNode* f : found) {
      if (c == 1 || c == 3) FModel->MoveToRecycleBox(f);
      else FModel->Remove(f);
    }
    return;
  }
  TFormDialog d(&FForm, QStringLiteral("アイテムのプロパティ"));
  QLineEdit* caption = d.Line("Caption", QStringLiteral("名前(&N)"), Q(n->Caption));
  // A field that does not apply to the item's kind is not created and its pointer stays null.
  // After the dialog only the fields that exist are written back, so one block serves all kinds.
  QLineEdit *path = nullptr, *app = nullptr, *workDir = nullptr, *params = nullptr, *lang = nullptr;
  QCheckBox *wait = nullptr, *console = nullptr;
  QComboBox *action = nullptr, *input = nullptr;
  const std::uint8_t k = n->Kind();
  if (k == 0 || IsGroupKind(k)) path = d.Line("Path", QStringLiteral("フォルダ(&F)"), Q(data.Path));
  if (k == 7) path = d.Line("Path", QStringLiteral("アドレス(&A)"), Q(data.Path));
  if (k == 8 || k == 10) path = d.Line("Path", QStringLiteral("ファイル(&F)"), Q(data.Path));
  if (k == 11) path = d.Line("Path", QStringLiteral("定型文(&T)"), Q(data.Path));
  // Kind 12 inserts the text in AppPath and uses its name only as a label, so that text is edited
  // here.
  if (k == 12) app = d.Line("AppPath", QStringLiteral("挿入する文字列(&T)"), Q(data.AppPath));
  if (k == 0 || k == 8 || k == 9 || IsGroupKind(k))
    app = d.Line("AppPath", IsGroupKind(k) ? QStringLiteral("ファイルマネージャ(&M)") : QStringLiteral("アプリケーション(&P)"), Q(data.AppPath));
  if (k == 0 || k == 8 || k == 9 || k == 10) workDir = d.Line("WorkDir", QStringLiteral("作業フォルダ(&W)"), Q(data.WorkDir));
  if (k == 0 || k == 8 || k == 9) {
    params = d.Line("Params", QStringLiteral("パラメータ(&R)"), Q(data.Params));
    wait = d.Check("Wait", QStringLiteral("終了を待つ"), data.Wait);
  }
  if (k == 10) lang = d.Line("Lang", QStringLiteral("言語(&L)"), Q(data.Lang));
  if (k == 8 || k == 10) {
    action = new QComboBox(&d.Dialog);
    action->setObjectName(QStringLiteral("Action"));
    if (k == 8)
      action->addItems({QStringLiteral("エディタで開く"), QStringLiteral("関連付けで開く"), QStringLiteral("アプリケーションで開く"),
                        QStringLiteral("キャレット位置へ挿入")});
    else action->addItems({QStringLiteral("実行する"), QStringLiteral("エディタで開く")});
    // The limit follows the list just filled: a script has two entries, so a stored action of 3 is
    // shown as 1.
    action->setCurrentIndex(std::min<int>(data.Action, action->count() - 1));
    d.Form->addRow(QStringLiteral("ダブルクリック時の動作(&A)"), action);
  }
  if (k == 0 || k == 9) {
    console = d.Check("Console", QStringLiteral("コンソールアプリケーション(&C)"), data.Flags & kFlagConsole);
    input = new QComboBox(&d.Dialog);
    input->setObjectName(QStringLiteral("Input"));
    input->addItems({QStringLiteral("なし"), QStringLiteral("選択文字列"), QStringLiteral("すべて")});
    // The whole text has precedence over the selection, the same order RunApplication uses.
    input->setCurrentIndex(data.Flags & kFlagInputAll ? 2 : data.Flags & kFlagInputSelection ? 1 : 0);
    d.Form->addRow(QStringLiteral("標準入力"), input);
  }
  QLineEdit* memo = k >= 2 && k != 11 && k != 12 ? d.Line("Memo", QStringLiteral("メモ(&O)"), Q(data.Memo)) : nullptr;
  if (!RunDialog(d.Dialog)) return;
  // Cuts the text to the longest string a project can hold; a longer one would be accepted here
  // but make the next save fail.
  auto fit = [](const QString& s) { return U16(s.left(static_cast<qsizetype>(kMaxProjectString))); };
  // The name follows the same rule as renaming in the tree: line breaks become blanks and leading
  // blanks go, because a save refuses such captions. If nothing is left, the old name stays.
  QString c = caption->text();
  c.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  while (c.startsWith(QLatin1Char(' ')) || c.startsWith(QLatin1Char('\t'))) c.remove(0, 1);
  if (!c.isEmpty()) n->Caption = U16(c);
  if (path) data.Path = fit(path->text());
  if (k == 11) data.Path = n->Caption;
  if (app) data.AppPath = fit(app->text());
  if (workDir) data.WorkDir = fit(workDir->text());
  if (params) data.Params = fit(params->text());
  if (lang) data.Lang = fit(lang->text());
  if (memo) data.Memo = fit(memo->text());
  if (wait) data.Wait = wait->isChecked();
  if (action) data.Action = static_cast<std::uint8_t>(std::max(0, action->currentIndex()));
  if (console) {
    // The list position picks the input flag: a ticked console box with entry 1 gives kFlagConsole
    // combined with kFlagInputSelection. The array must stay in the order of the entries added
    // above.
    const std::uint32_t in[] = {kFlagInputNone, kFlagInputSelection, kFlagInputAll};
    data.Flags = (console->isChecked() ? kFlagConsole : 0) | in[std::max(0, input->currentIndex())];
  }
  // The fields were written straight into the node, so this one call repaints it and marks the
  // project modified.
  FModel->Changed(n);
}

// Gives the files below the selected item, or those of the whole project if nothing is selected.
std::vector<std::u16string> TProjectPanel::SearchFiles() const {
  const TProjectNode* n = Selected();
  if (!n) n = FModel->Tree().ProjectRoot();
  return ProjectItemFiles(n);
}

void TProjectPanel::ShowMenu(const QPoint& at) {
  // The commands in the menu work on the selected item, so the one under the mouse is selected
  // first. A click on the blank area keeps the selection.
  if (const QModelIndex i = FView->indexAt(at); i.isValid()) FView->setCurrentIndex(i);
  QMenu menu(this);
  for (const char* name : {"ActFileOpenP", "ActExecP", "ActRebuildP", "-", "ActCutP", "ActCopyP", "ActPasteP", "ActDeleteP",
                           "ActClearRecycleBoxP", "-", "ActAddFilesP", "ActAddGroupP", "ActAddFixedFormP", "ActAddInternetP", "-",
                           "ActSortP", "ActDeepSortP", "-", "ActProjectNewP", "ActProjectOpenP", "ActProjectSaveP",
                           "ActProjectSaveAsP", "-", "ActItemPropertyP"}) {
    // A dash makes a separator, and a name for which the form has no action is left out of the
    // menu.
    if (name[0] == '-') menu.addSeparator();
    else if (QAction* a = FForm.Action(name)) menu.addAction(a);
  }
  // The position is relative to the viewport, not to the tree widget, so it has to be mapped from
  // there.
  menu.exec(FView->viewport()->mapToGlobal(at));
}

}  // namespace qarvin
