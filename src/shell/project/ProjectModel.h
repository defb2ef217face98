#pragma once
// The project tree as a Qt item model: the core tree owns the items, every change goes through this
// model so that the view hears of it, and the view never holds an item beyond a call.
#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

#include "project/ProjectTree.h"

namespace qarvin {

class TProjectModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TProjectModel(QObject* parent = nullptr);

  const TProjectTree& Tree() const { return FTree; }
  TProjectNode* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const TProjectNode* node) const;

  // Changes; each marks the project modified except Replace.
  void Replace(std::vector<std::unique_ptr<TProjectNode>> roots);
  void NewProject(const QString& caption);
  TProjectNode* InsertFirst(TProjectNode* parent, std::vector<std::unique_ptr<TProjectNode>> nodes);
  void Remove(TProjectNode* node);
  void MoveToRecycleBox(TProjectNode* node);
  bool EmptyRecycleBox();
  void Sort(TProjectNode* node, bool deep, bool byExtension);
  // Changes made to the tree directly (unify, rebuild, properties): the view repaints below Node.
  void Changed(TProjectNode* node);
  void Edit(const std::function<void(TProjectTree&)>& change);

  bool Modified() const { return FModified; }
  void SetModified(bool on);
  std::function<void()> OnModified;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static QIcon KindIcon(std::uint8_t kind);

 private:
  TProjectTree FTree;
  bool FModified = false;
};

}  // namespace qarvin
