/*
 * Serves a folder tree to a Qt item view and connects that view to opening documents, the
 * desktop's handlers and the stored settings. The model keeps a tree of nodes whose raw addresses
 * travel inside the model indexes; a folder's entries are read when the view first asks for them
 * through canFetchMore and fetchMore. Changed roots or file masks take effect at the next Rebuild,
 * which drops every node and starts again from the top-level folders. The view loads its options
 * from the form's settings, and the settings dialog writes them back and then rebuilds. Activating
 * a file leads through OpenNode, which picks the editor or the desktop.
 */
#include "shell/project/DirTreeView.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/FileMask.h"
#include "settings/Settings.h"
#include "editor/WideEditor.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

// Brings masks to one form: " .txt " becomes "*.txt", while "Makefile" stays as it is. Blank
// entries are dropped, and a single "*" or "*.*" anywhere empties the whole result. An empty
// result therefore means no restriction, which is how Matches reads it.
std::vector<std::u16string> NormalMasks(const QStringList& masks) {
  std::vector<std::u16string> out;
  for (QString m : masks) {
    m = m.trimmed();
    if (m.isEmpty()) continue;
    if (m == QLatin1String("*") || m == QLatin1String("*.*")) return {};  // everything
    if (m.startsWith(QLatin1Char('.'))) m.prepend(QLatin1Char('*'));
    out.push_back(m.toStdU16String());
  }
  return out;
}

bool Matches(const QString& name, const std::vector<std::u16string>& masks) {
  if (masks.empty()) return true;
  // The view borrows the string's UTF-16 buffer, so nothing is copied per name; it is valid only
  // as long as name is.
  const std::u16string_view n(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<std::size_t>(name.size()));
  return std::any_of(masks.begin(), masks.end(), [&](const std::u16string& m) { return MatchesMask(n, m); });
}

// stat follows links, so a link to a regular file passes; a path that cannot be examined gives
// false.
bool RegularFile(const QString& path) {
  struct stat st {};
  return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Normalizes the masks on each call, which suits a single name. Fill tests many names and uses the
// list cached in FMasks instead.
bool MatchesDirMask(const QString& name, const QStringList& masks) { return Matches(name, NormalMasks(masks)); }

TDirTreeModel::TDirTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Every node is destroyed here, so node pointers and plain indexes taken earlier must not be used
// afterwards. The reset calls around the change tell the view to drop its own.
void TDirTreeModel::Rebuild() {
  beginResetModel();
  FRoots.clear();
  FMasks = NormalMasks(FileMask);
  QStringList roots = Roots;
  // Only the local copy gets the default, so Roots stays empty and is saved as empty.
  if (roots.isEmpty()) roots << QStringLiteral("/");
  for (const QString& r : roots) {
    const QFileInfo fi(r);
    // Roots that are missing or not folders are skipped. Row comes from the size of FRoots rather
    // than the loop position, so the rows stay contiguous: with the second of three roots missing,
    // the third gets row 1.
    if (!fi.isDir()) continue;
    auto n = std::make_unique<TNode>();
    n->Path = fi.absoluteFilePath();
    n->Name = n->Path;
    n->Dir = true;
    n->Row = static_cast<int>(FRoots.size());
    FRoots.push_back(std::move(n));
  }
  endResetModel();
}

TDirTreeModel::TNode* TDirTreeModel::Node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

// The stored Row makes this a constant-time step with no search among siblings, so Row must always
// equal the node's position in its list. A null node gives the invalid index, which is what parent
// needs for a top-level folder.
QModelIndex TDirTreeModel::IndexOf(const TNode* node) const {
  return node ? createIndex(node->Row, 0, const_cast<TNode*>(node)) : QModelIndex();
}

QString TDirTreeModel::PathOf(const QModelIndex& index) const {
  const TNode* n = Node(index);
  return n ? n->Path : QString();
}

QModelIndex TDirTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  const auto& list = parent.isValid() ? Node(parent)->Children : FRoots;
  if (static_cast<std::size_t>(row) >= list.size()) return {};
  return createIndex(row, 0, list[static_cast<std::size_t>(row)].get());
}

QModelIndex TDirTreeModel::parent(const QModelIndex& child) const {
  const TNode* n = Node(child);
  return n ? IndexOf(n->Parent) : QModelIndex();
}

int TDirTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(FRoots.size());
  return static_cast<int>(Node(parent)->Children.size());
}

// An unread folder claims to have children although rowCount still gives 0. This makes the view
// show an expand mark, and expanding then triggers the fetch.
bool TDirTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !FRoots.empty();
  const TNode* n = Node(parent);
  return n->Dir && (!n->Filled || !n->Children.empty());
}

// The invalid index has no node and gives false: the top level is filled by Rebuild, never by
// fetching.
bool TDirTreeModel::canFetchMore(const QModelIndex& parent) const {
  const TNode* n = Node(parent);
  return n && n->Dir && !n->Filled;
}

void TDirTreeModel::fetchMore(const QModelIndex& parent) {
  TNode* n = Node(parent);
  if (!n || n->Filled) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Fill(n);
  QApplication::restoreOverrideCursor();
}

// One folder's entries: readdir and the type it reports, a stat only where it reports none (or a
// link), then one sort. Folders of a hundred thousand files stay well under a second this way.
void TDirTreeModel::Fill(TNode* node) {
  // Set before reading, so a folder that cannot be opened counts as read and empty and is not
  // tried again until a Rebuild.
  node->Filled = true;
  std::vector<std::unique_ptr<TNode>> items;
  const QByteArray dirPath = QFile::encodeName(node->Path);
  if (DIR* dir = opendir(dirPath.constData())) {
    // Avoids a doubled slash under the root: "/" gives "/etc", and "/home" gives "/home/x".
    const QString prefix = node->Path.endsWith(QLatin1Char('/')) ? node->Path : node->Path + QLatin1Char('/');
    while (dirent* e = readdir(dir)) {
      const char* raw = e->d_name;
      // Skips "." and ".." regardless of the hidden setting; a name such as ".git" falls through
      // to the next test.
      if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
      if (raw[0] == '.' && !ShowIncludeHidden) continue;
      bool isDir = e->d_type == DT_DIR, isFile = e->d_type == DT_REG;
      if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st {};
        // Following the link makes a link to a folder expandable like a folder. A dangling link
        // fails here and is left out. Links that form a cycle do not loop, since each level is
        // read only on request.
        if (stat((dirPath + '/' + raw).constData(), &st) != 0) continue;
        isDir = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
      }
      if (!isDir && !(isFile && ShowFile)) continue;  // sockets, FIFOs and devices are not listed
      const QString name = QFile::decodeName(raw);
      // Masks apply to files only, so folders stay reachable whatever their names.
      if (!isDir && !Matches(name, FMasks)) continue;
      auto n = std::make_unique<TNode>();
      n->Name = name;
      n->Path = prefix + name;
      n->Dir = isDir;
      n->Parent = node;
      items.push_back(std::move(n));
    }
    closedir(dir);
  }
  // One folded key per entry, so that the sort compares plain strings.
  const bool foldersFirst = InfoViewSort && ShowFile;
  std::vector<std::pair<QString, TNode*>> keys;
  keys.reserve(items.size());
  for (auto& n : items) {
    QString key = n->Name.toCaseFolded();
    // Ownership moves into the raw pointers while sorting. items keeps its size with empty slots,
    // which the loop after the sort refills in the new order.
    keys.emplace_back(std::move(key), n.release());
  }
  // The exact name breaks ties between names that fold alike: "README" and "readme" share a key,
  // and "README" comes first because capitals have lower codes. Without it their order could vary
  // between reads.
  std::sort(keys.begin(), keys.end(), [foldersFirst](const auto& a, const auto& b) {
    if (foldersFirst && a.second->Dir != b.second->Dir) return a.second->Dir;
    return a.first != b.first ? a.first < b.first : a.second->Name < b.second->Name;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) {
    items[i].reset(keys[i].second);
    items[i]->Row = static_cast<int>(i);
  }
  if (items.empty()) {
    // The expand mark goes away.
    const QModelIndex i = IndexOf(node);
    // With Filled set and no children, hasChildren now answers false; the signal makes the view
    // ask again.
    emit dataChanged(i, i);
    return;
  }
  // The last row is inclusive, so three entries announce rows 0 to 2. Children must change only
  // between the begin and end calls, and the Row values are already set by then.
  beginInsertRows(IndexOf(node), 0, static_cast<int>(items.size()) - 1);
  node->Children = std::move(items);
  endInsertRows();
}

QVariant TDirTreeModel::data(const QModelIndex& index, int role) const {
  const TNode* n = Node(index);
  if (!n) return {};
  if (role == Qt::DisplayRole) return n->Name;
  if (role == Qt::ToolTipRole) return n->Path;
  if (role == Qt::DecorationRole)
    return QApplication::style()->standardIcon(n->Dir ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  return {};
}

// ---- the view ------------------------------------------------------------------------------------

TWideDirTreeView::TWideDirTreeView(TQarvinMainForm& form, QWidget* parent)
    : QTreeView(parent), FForm(form), FModel(new TDirTreeModel(this)) {
  setObjectName(QStringLiteral("DirTree"));
  setModel(FModel);
  setHeaderHidden(true);
  // Lets the view measure one row instead of all of them, which matters in folders with very many
  // entries.
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Folders arrive here too, but OpenNode ignores them, leaving the double click to the tree's own
  // expanding.
  connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { OpenNode(i, false); });
  connect(this, &QWidget::customContextMenuRequested, this, &TWideDirTreeView::ShowMenu);
}

void TWideDirTreeView::LoadSettings() {
  const TDirTreeOptions o = TSettings::ReadDirTree(FForm.Settings());
  auto list = [](const std::vector<std::u16string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdU16String(s);
    return out;
  };
  FModel->FileMask = list(o.Mask);
  DblClickFileMask = list(o.DblMask);
  FModel->Roots = list(o.Roots);
  ContextMenu = o.DefaultMenu;
  // Must come last, since it reads the Roots and FileMask assigned above.
  FModel->Rebuild();
}

void TWideDirTreeView::SaveSettings() {
  pugi::xml_node common = GetNode(FForm.Settings().Root(), "Common");
  pugi::xml_node n = GetNode(GetNode(common, "Options"), "DirTreeView");
  // Masks share one attribute, joined as in ".txt;.cpp".
  SetAttr(n, "Mask", FModel->FileMask.join(QLatin1Char(';')).toStdU16String());
  SetAttr(n, "DblMask", DblClickFileMask.join(QLatin1Char(';')).toStdU16String());
  while (pugi::xml_node r = n.child("Root")) n.remove_child(r);
  // Each root gets its own element. The old elements are removed first, so repeated saves do not
  // pile up duplicates.
  for (const QString& root : FModel->Roots) SetNodeText(n.append_child("Root"), root.toStdU16String());
}

// Folders are read from disk again as they are reopened; the reset also loses the expanded state.
void TWideDirTreeView::Refresh() { FModel->Rebuild(); }

void TWideDirTreeView::OpenNode(const QModelIndex& index, bool edit) {
  const TDirTreeModel::TNode* n = FModel->Node(index);
  if (!n || n->Dir) return;
  // Only regular files: a FIFO or a device would hang the read.
  if (!RegularFile(n->Path)) return;
  // An empty DblClickFileMask matches every name, so all files then open in the editor. With edit
  // set, the masks are not consulted.
  if (edit || MatchesDirMask(n->Name, DblClickFileMask)) {
    TFileInfoRec r;
    r.Path = n->Path.toStdU16String();
    if (TWideEditor* e = TNewEdit(FForm).OpenDocument(r)) {
      FForm.activateWindow();
      e->setFocus();
    }
    return;
  }
  const QString url = QUrl::fromLocalFile(n->Path).toString();
  // The form's hook, when set, takes the place of the desktop's handler.
  if (FForm.OpenUrl) FForm.OpenUrl(url);
  else QDesktopServices::openUrl(QUrl(url));
}

void TWideDirTreeView::ShowInFileManager(const QString& path) {
  // The freedesktop file manager interface selects the item; without one, the folder opens.
  auto* p = new QProcess(this);
  // The fallback target: a folder itself, or the folder holding the file, so "/a/b.txt" gives
  // "/a".
  const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
  // Runs after the call returns, once the process ends. A non-zero exit code or a crash means the
  // item was not shown, so the folder is opened instead.
  connect(p, &QProcess::finished, this, [this, p, folder](int code, QProcess::ExitStatus status) {
    p->deleteLater();
    if (code == 0 && status == QProcess::NormalExit) return;
    const QString url = QUrl::fromLocalFile(folder).toString();
    if (FForm.OpenUrl) FForm.OpenUrl(url);
    else QDesktopServices::openUrl(QUrl(url));
  });
  // A process that never started emits no finished signal, so cleanup and fallback must happen
  // here. Other errors return early; a crash, for one, also reaches the finished handler, and
  // handling both would open the folder twice.
  connect(p, &QProcess::errorOccurred, this, [this, p, folder](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    p->deleteLater();
    const QString url = QUrl::fromLocalFile(folder).toString();
    if (FForm.OpenUrl) FForm.OpenUrl(url);
    else QDesktopServices::openUrl(QUrl(url));
  });
  // Asking for the reply makes dbus-send wait for the answer, up to 2000 ms, so its exit code
  // tells whether the call worked.
  p->start(QStringLiteral("dbus-send"),
           {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=2000"),
            QStringLiteral("--dest=org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QStringLiteral("array:string:") + QUrl::fromLocalFile(path).toString(), QStringLiteral("string:")});
}

void TWideDirTreeView::keyPressEvent(QKeyEvent* e) {
  // With Ctrl held, Enter goes on to the tree's own handling.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ControlModifier)) {
    OpenNode(currentIndex(), true);
    return;
  }
  QTreeView::keyPressEvent(e);
}

void TWideDirTreeView::ShowMenu(const QPoint& at) {
  const QModelIndex i = indexAt(at);
  if (i.isValid()) setCurrentIndex(i);
  const TDirTreeModel::TNode* n = FModel->Node(i);
  QMenu menu(this);
  // A click on empty space gives no node, and an entry may have vanished from disk since it was
  // read; either way only the refresh and settings entries remain.
  if (n && QFileInfo::exists(n->Path)) {
    if (!n->Dir) menu.addAction(QStringLiteral("Qarvinで開く(&I)\tEnter"), this, [this, i] { OpenNode(i, true); });
    menu.addAction(QStringLiteral("エクスプローラで開く(&K)..."), this, [this, p = n->Path] { ShowInFileManager(p); });
    menu.addSeparator();
  }
  menu.addAction(QStringLiteral("更新(&F)"), this, [this] { Refresh(); });
  menu.addAction(QStringLiteral("フォルダツリーの設定(&U)..."), this, [this] { SettingsDialog(); });
  menu.exec(viewport()->mapToGlobal(at));
}

void TWideDirTreeView::SettingsDialog() {
  QDialog d(&FForm);
  d.setWindowTitle(QStringLiteral("フォルダツリーの設定"));
  auto* column = new QVBoxLayout(&d);
  column->addWidget(new QLabel(QStringLiteral("フォルダツリーの設定を行います。"), &d));
  // Builds a caption, an editor with one value per line and an optional note, and returns the
  // editor so that its text can be read after the dialog closes.
  auto list = [&](const char* name, const QString& label, const QStringList& values, const QString& note) {
    auto* caption = new QLabel(label, &d);
    column->addWidget(caption);
    auto* e = new QPlainTextEdit(values.join(QLatin1Char('\n')), &d);
    e->setObjectName(QLatin1String(name));
    caption->setBuddy(e);
    column->addWidget(e);
    if (!note.isEmpty()) column->addWidget(new QLabel(note, &d));
    return e;
  };
  QPlainTextEdit* roots = list("Roots", QStringLiteral("ルートフォルダ(&R)"), FModel->Roots,
                               QStringLiteral("ルートを１つも指定しない場合はルートフォルダ（/）がルートになります。"));
  auto* add = new QPushButton(QStringLiteral("..."), &d);
  column->addWidget(add);
  // Capturing by reference works because the dialog runs while this function's locals are still
  // alive.
  connect(add, &QPushButton::clicked, &d, [&] {
    const QString f = QFileDialog::getExistingDirectory(&d, QStringLiteral("フォルダの選択"));
    if (!f.isEmpty()) roots->appendPlainText(f);
  });
  QPlainTextEdit* mask = list("Mask", QStringLiteral("表示するファイルの種類(&M)"), FModel->FileMask,
                              QStringLiteral("表示するファイルの種類は \".txt\" のように拡張子を指定してください（\"*.txt\" も使えます）。"));
  QPlainTextEdit* dbl = list("DblMask", QStringLiteral("ダブルクリックで開くファイル(&D)"), DblClickFileMask,
                             QStringLiteral("ダブルクリックで開くファイルで指定した拡張子のファイルをエディタで開きます。\n"
                                            "指定以外のファイルは関連付けされたアプリケーションで開きます。"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("O K"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  column->addWidget(buttons);
  FForm.SetModal(true);
  // The hook, when set, stands in for exec, and its result counts as acceptance.
  const bool ok = FForm.DialogShown ? FForm.DialogShown(d) : d.exec() == QDialog::Accepted;
  FForm.SetModal(false);
  // Cancelling leaves the model, the masks and the stored settings untouched.
  if (!ok) return;
  // Trims each line and drops blank ones, so an emptied field yields an empty list: the default
  // root, or no file restriction.
  auto lines = [](QPlainTextEdit* e) {
    QStringList out;
    for (const QString& l : e->toPlainText().split(QLatin1Char('\n')))
      if (!l.trimmed().isEmpty()) out << l.trimmed();
    return out;
  };
  FModel->Roots = lines(roots);
  FModel->FileMask = lines(mask);
  DblClickFileMask = lines(dbl);
  SaveSettings();
  // Needed for the new roots and file masks; the double-click masks are read at each click and
  // need no rebuild.
  FModel->Rebuild();
}

}  // namespace qarvin
