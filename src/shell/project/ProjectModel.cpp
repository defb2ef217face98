/*
 * Adapts a tree of project nodes to Qt's item model interface. An index carries the node's address
 * in its internal pointer; Node and IndexOf convert between the two, and index, parent and
 * rowCount walk the tree through them. Changes run between the matching begin and end signals and
 * then reach SetModified, which reports a flip of the flag through OnModified. Node addresses must
 * stay good for as long as the view holds indexes to them.
 */
#include "shell/project/ProjectModel.h"

#include <QApplication>
#include <QFont>
#include <QStyle>

#include "project/ProjectOps.h"

namespace qarvin {

namespace {
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

TProjectModel::TProjectModel(QObject* parent) : QAbstractItemModel(parent) {}

TProjectNode* TProjectModel::Node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TProjectNode*>(index.internalPointer()) : nullptr;
}

// Null gives the invalid index, which Qt reads as the level above the roots. The row comes from
// the node at call time, so an index made before a move or sort is out of date after it.
QModelIndex TProjectModel::IndexOf(const TProjectNode* node) const {
  return node ? createIndex(node->Row(), 0, const_cast<TProjectNode*>(node)) : QModelIndex();
}

// OnModified hears only of a flip: two edits after a save call it once.
void TProjectModel::SetModified(bool on) {
  const bool was = FModified;
  FModified = on;
  if (was != on && OnModified) OnModified();
}

void TProjectModel::Replace(std::vector<std::unique_ptr<TProjectNode>> roots) {
  beginResetModel();
  FTree.SetRoots(std::move(roots));
  endResetModel();
  SetModified(false);
}

void TProjectModel::NewProject(const QString& caption) {
  beginResetModel();
  FTree.New(caption.toStdU16String());
  endResetModel();
  SetModified(true);
}

// Three nodes are announced as rows 0 to 2. The count is read before the vector is moved away, and
// an empty vector returns early because it would announce a last row of -1.
TProjectNode* TProjectModel::InsertFirst(TProjectNode* parent, std::vector<std::unique_ptr<TProjectNode>> nodes) {
  if (!parent || nodes.empty()) return nullptr;
  beginInsertRows(IndexOf(parent), 0, static_cast<int>(nodes.size()) - 1);
  TProjectNode* first = FTree.InsertFirst(parent, std::move(nodes));
  endInsertRows();
  SetModified(true);
  return first;
}

void TProjectModel::Remove(TProjectNode* node) {
  // A node without a parent is a root and stays.
  if (!node || !node->Parent) return;
  beginRemoveRows(IndexOf(node->Parent), node->Row(), node->Row());
  // Holding the node in gone keeps its memory alive until the view has finished with the removed
  // row.
  std::unique_ptr<TProjectNode> gone = FTree.Take(node);
  endRemoveRows();
  SetModified(true);
}

void TProjectModel::MoveToRecycleBox(TProjectNode* node) {
  TProjectNode* box = FTree.RecycleBox();
  // The core refuses roots and what is in the box already; ask it before the view hears of a move.
  if (!node || node->Kind() <= 1 || FTree.IsInRecycleBox(node) || !box)
    throw TProjectError(u"This item cannot be moved to recycle box.");
  // Appending makes the target row the box's current child count: with four items inside, the
  // newcomer lands at row 4. Both rows are announced before Take changes them.
  const int to = static_cast<int>(box->Children.size());
  beginMoveRows(IndexOf(node->Parent), node->Row(), node->Row(), IndexOf(box), to);
  FTree.Append(box, FTree.Take(node));
  endMoveRows();
  SetModified(true);
}

bool TProjectModel::EmptyRecycleBox() {
  TProjectNode* box = FTree.RecycleBox();
  if (!box || box->Children.empty()) return false;
  beginRemoveRows(IndexOf(box), 0, static_cast<int>(box->Children.size()) - 1);
  // The qualified name is needed, since this method hides the free function of the same name.
  qarvin::EmptyRecycleBox(FTree);
  endRemoveRows();
  SetModified(true);
  return true;
}

void TProjectModel::Sort(TProjectNode* node, bool deep, bool byExtension) {
  emit layoutAboutToBeChanged();
  // Persistent indexes (the selection, the current item) follow their items.
  const QModelIndexList before = persistentIndexList();
  // Rows change in the sort but addresses do not, so nodes are noted first and turned back into
  // indexes afterwards. A selected item that goes from row 2 to row 0 stays selected.
  std::vector<TProjectNode*> nodes;
  nodes.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& i : before) nodes.push_back(Node(i));
  SortItems(FTree, node, deep, byExtension);
  QModelIndexList after;
  after.reserve(before.size());
  for (TProjectNode* n : nodes) after.append(IndexOf(n));
  changePersistentIndexList(before, after);
  emit layoutChanged();
  SetModified(true);
}

void TProjectModel::Changed(TProjectNode* node) {
  const QModelIndex i = IndexOf(node);
  emit dataChanged(i, i);
  SetModified(true);
}

// Unlike Sort, this does not remap persistent indexes, so the change may alter the contents of
// nodes but must not move or delete them.
void TProjectModel::Edit(const std::function<void(TProjectTree&)>& change) {
  emit layoutAboutToBeChanged();
  change(FTree);
  emit layoutChanged();
  SetModified(true);
}

QModelIndex TProjectModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  const auto& list = parent.isValid() ? Node(parent)->Children : FTree.Roots();
  if (static_cast<std::size_t>(row) >= list.size()) return {};
  return createIndex(row, 0, list[static_cast<std::size_t>(row)].get());
}

QModelIndex TProjectModel::parent(const QModelIndex& child) const {
  TProjectNode* n = Node(child);
  // A root has a null Parent, which IndexOf turns into the invalid index Qt expects.
  return n ? IndexOf(n->Parent) : QModelIndex();
}

int TProjectModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(FTree.Roots().size());
  return static_cast<int>(Node(parent)->Children.size());
}

QIcon TProjectModel::KindIcon(std::uint8_t kind) {
  QStyle* s = QApplication::style();
  switch (kind) {
    case 0: return s->standardIcon(QStyle::SP_DirHomeIcon);
    case 1: return s->standardIcon(QStyle::SP_TrashIcon);
    case 7: return s->standardIcon(QStyle::SP_DriveNetIcon);
    case 8: return s->standardIcon(QStyle::SP_FileIcon);
    case 9: return s->standardIcon(QStyle::SP_ComputerIcon);
    case 10: return s->standardIcon(QStyle::SP_MediaPlay);
    case 11:
    case 12: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    // Kinds 2 to 6, the ones the group dialog offers, land here and share one folder icon.
    default: return s->standardIcon(QStyle::SP_DirIcon);
  }
}

QVariant TProjectModel::data(const QModelIndex& index, int role) const {
  const TProjectNode* n = Node(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return Q(n->Caption);
    case Qt::DecorationRole: return KindIcon(n->Kind());
    case Qt::ToolTipRole: {
      // Kind 9 keeps the program it runs in AppPath, so that is the path worth showing.
      const std::u16string& where = n->Kind() == 9 ? n->Data.AppPath : n->Data.Path;
      return where.empty() ? QVariant() : QVariant(Q(where));
    }
    default: return {};
  }
}

bool TProjectModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TProjectNode* n = Node(index);
  if (!n || role != Qt::EditRole) return false;
  // A caption is one line without leading blanks: the project file keeps its depth in them.
  QString caption = value.toString();
  caption.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  while (caption.startsWith(QLatin1Char(' ')) || caption.startsWith(QLatin1Char('\t'))) caption.remove(0, 1);
  // A name of nothing but blanks is refused and the old one stays.
  if (caption.isEmpty()) return false;
  n->Caption = caption.toStdU16String();
  // Renaming kind 11 also changes the text it inserts, which is read from Path. Kind 12 inserts
  // AppPath, so a rename leaves its text alone.
  if (n->Kind() == 11) n->Data.Path = n->Caption;
  if (n->Kind() == 12) n->Data.Path = n->Caption;
  emit dataChanged(index, index);
  SetModified(true);
  return true;
}

Qt::ItemFlags TProjectModel::flags(const QModelIndex& index) const {
  const TProjectNode* n = Node(index);
  if (!n) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Kind 1, the recycle box, keeps its name.
  if (n->Kind() != 1) f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace qarvin
