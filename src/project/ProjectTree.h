#pragma once
// The project: a tree of items (groups, files, programs, scripts, addresses, fixed texts) under a
// project root, beside a recycle box that holds removed items until it is emptied.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qarvin {

enum class TProjectKind : std::uint8_t {
  Project = 0,
  RecycleBox = 1,
  Group0 = 2,  // 2..6: groups, the kind picks the folder icon
  Group4 = 6,
  Internet = 7,
  File = 8,
  Application = 9,
  Macro = 10,
  FixedText = 11,
  FixedText2 = 12,  // a name and a separate text to insert
};
inline constexpr std::uint8_t kLastProjectKind = 12;

inline bool IsGroupKind(std::uint8_t kind) { return kind >= 2 && kind <= 6; }
// Kinds that hold children: the two roots and the groups.
inline bool IsContainerKind(std::uint8_t kind) { return kind <= 6; }

// Application flags.
inline constexpr std::uint32_t kFlagConsole = 1;
inline constexpr std::uint32_t kFlagInputNone = 2, kFlagInputSelection = 4, kFlagInputAll = 8;

struct TNodeData {
  std::uint8_t Kind = 0;
  std::uint8_t Action = 0;  // double click: files 0 edit, 1 associated program, 2 AppPath, 3 insert; macros 0 run, 1 edit
  std::u16string Path, AppPath, WorkDir, Params, Memo, Lang;
  bool Wait = false;
  std::uint32_t Reserved = 0;  // 1 for items made in this session; never stored
  std::uint32_t Flags = 0;
  bool operator==(const TNodeData&) const = default;
};

struct TProjectNode {
  std::u16string Caption;
  TNodeData Data;
  std::int32_t ImageIndex = -1;
  TProjectNode* Parent = nullptr;
  std::vector<std::unique_ptr<TProjectNode>> Children;

  // Position among the parent's children; kept up to date by the tree's edits, so that a view asking
  // for it on every paint pays nothing.
  int Row() const { return FRow; }
  std::uint8_t Kind() const { return Data.Kind; }
  bool IsContainer() const { return IsContainerKind(Data.Kind); }

 private:
  friend class TProjectTree;
  int FRow = 0;
};

class TProjectTree {
 public:
  // A new project: the root of that caption and the recycle box, both marked as made now.
  void New(std::u16string caption);
  void Clear() { FRoots.clear(); }
  bool Empty() const { return FRoots.empty(); }

  TProjectNode* ProjectRoot() const { return FRoots.empty() ? nullptr : FRoots[0].get(); }
  TProjectNode* RecycleBox() const { return FRoots.size() < 2 ? nullptr : FRoots[1].get(); }
  bool IsInRecycleBox(const TProjectNode* node) const;
  const std::vector<std::unique_ptr<TProjectNode>>& Roots() const { return FRoots; }
  // Every node, roots included.
  std::size_t Count() const;

  // Where a new item under Target goes: a leaf gives its parent; nothing, or a place in the recycle box,
  // gives the project root.
  TProjectNode* AddTarget(TProjectNode* target) const;

  // Inserts Nodes as the first children of Parent, in their order; returns the first.
  TProjectNode* InsertFirst(TProjectNode* parent, std::vector<std::unique_ptr<TProjectNode>> nodes);
  TProjectNode* Append(TProjectNode* parent, std::unique_ptr<TProjectNode> node);
  std::unique_ptr<TProjectNode> Take(TProjectNode* node);
  // Reorders Parent's children (a sort); Order holds them all.
  void Reorder(TProjectNode* parent, std::vector<std::unique_ptr<TProjectNode>> order);
  void SetRoots(std::vector<std::unique_ptr<TProjectNode>> roots);

  static void Renumber(TProjectNode* parent, std::size_t from = 0);

 private:
  std::vector<std::unique_ptr<TProjectNode>> FRoots;
};

std::unique_ptr<TProjectNode> MakeNode(std::u16string caption, TNodeData data);

// Pre-order walk; the visitor returns false to skip a node's children.
template <class F>
void WalkNodes(TProjectNode* node, F&& visit) {
  if (!visit(node)) return;
  for (auto& c : node->Children) WalkNodes(c.get(), visit);
}

}  // namespace qarvin
