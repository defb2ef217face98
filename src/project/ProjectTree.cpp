/*
 * Owns the project as a list of root nodes and carries out the changes to its structure. Each node
 * is owned by its parent's Children and also stores a plain Parent pointer and its own row. Take
 * uses the stored row as an index, so every change to a child list must be followed by Renumber,
 * as the methods here do.
 */
#include "project/ProjectTree.h"

#include <iterator>

namespace qarvin {

std::unique_ptr<TProjectNode> MakeNode(std::u16string caption, TNodeData data) {
  auto n = std::make_unique<TProjectNode>();
  n->Caption = std::move(caption);
  n->Data = std::move(data);
  return n;
}

// Destroys the old tree first, so pointers to its nodes become invalid.
void TProjectTree::New(std::u16string caption) {
  FRoots.clear();
  TNodeData root;
  root.Kind = 0;
  root.Reserved = 1;
  TNodeData box;
  box.Kind = 1;
  box.Reserved = 1;
  std::vector<std::unique_ptr<TProjectNode>> roots;
  roots.push_back(MakeNode(std::move(caption), root));
  roots.push_back(MakeNode(u"ごみ箱", box));
  SetRoots(std::move(roots));
}

// Numbers the roots only; lower levels must arrive with Parent and row already set.
void TProjectTree::SetRoots(std::vector<std::unique_ptr<TProjectNode>> roots) {
  FRoots = std::move(roots);
  for (std::size_t i = 0; i < FRoots.size(); ++i) {
    FRoots[i]->Parent = nullptr;
    FRoots[i]->FRow = static_cast<int>(i);
  }
}

// True for the box itself as well as anything below it, and false when there is no box.
bool TProjectTree::IsInRecycleBox(const TProjectNode* node) const {
  const TProjectNode* box = RecycleBox();
  for (const TProjectNode* n = node; n; n = n->Parent)
    if (n == box) return box != nullptr;
  return false;
}

std::size_t TProjectTree::Count() const {
  std::size_t n = 0;
  for (auto& r : FRoots) WalkNodes(r.get(), [&](TProjectNode*) { return ++n, true; });
  return n;
}

TProjectNode* TProjectTree::AddTarget(TProjectNode* target) const {
  if (!target || IsInRecycleBox(target)) return ProjectRoot();
  if (!target->IsContainer()) return target->Parent ? target->Parent : ProjectRoot();
  return target;
}

// Updates one level, starting at from; rows before it must already be right.
void TProjectTree::Renumber(TProjectNode* parent, std::size_t from) {
  for (std::size_t i = from; i < parent->Children.size(); ++i) {
    parent->Children[i]->FRow = static_cast<int>(i);
    parent->Children[i]->Parent = parent;
  }
}

TProjectNode* TProjectTree::InsertFirst(TProjectNode* parent, std::vector<std::unique_ptr<TProjectNode>> nodes) {
  if (nodes.empty()) return nullptr;
  TProjectNode* first = nodes.front().get();
  auto& c = parent->Children;
  // The new nodes keep their order and push the old ones down: a and b put before x get rows 0, 1
  // and 2.
  c.insert(c.begin(), std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
  Renumber(parent);
  return first;
}

TProjectNode* TProjectTree::Append(TProjectNode* parent, std::unique_ptr<TProjectNode> node) {
  TProjectNode* n = node.get();
  parent->Children.push_back(std::move(node));
  Renumber(parent, parent->Children.size() - 1);
  return n;
}

std::unique_ptr<TProjectNode> TProjectTree::Take(TProjectNode* node) {
  TProjectNode* parent = node->Parent;
  // A root is not detached; it stays in place and the result is null.
  if (!parent) return nullptr;
  auto& c = parent->Children;
  const std::size_t row = static_cast<std::size_t>(node->FRow);
  std::unique_ptr<TProjectNode> owned = std::move(c[row]);
  c.erase(c.begin() + static_cast<std::ptrdiff_t>(row));
  Renumber(parent, row);
  owned->Parent = nullptr;
  return owned;
}

// Nodes still in Children and not in order are destroyed, so the caller moves them all out first,
// as SortItems does.
void TProjectTree::Reorder(TProjectNode* parent, std::vector<std::unique_ptr<TProjectNode>> order) {
  parent->Children = std::move(order);
  Renumber(parent);
}

}  // namespace qarvin
