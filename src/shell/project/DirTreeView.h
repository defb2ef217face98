#pragma once
// The folder tree: folders (and files) of the disk, read a folder at a time as the user opens it.
#include <QAbstractItemModel>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qarvin {

class TDirTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  struct TNode {
    QString Name, Path;
    bool Dir = false;
    bool Filled = false;
    TNode* Parent = nullptr;
    int Row = 0;
    std::vector<std::unique_ptr<TNode>> Children;
  };

  explicit TDirTreeModel(QObject* parent = nullptr);

  // Top-level folders; empty shows the file system's root.
  QStringList Roots;
  bool ShowFile = true;
  bool ShowIncludeHidden = false;
  bool InfoViewSort = true;
  // Masks of listed files (".txt" and "*.txt" alike; "*" or none lists every file).
  QStringList FileMask;

  void Rebuild();
  TNode* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const TNode* node) const;
  QString PathOf(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void Fill(TNode* node);
  std::vector<std::unique_ptr<TNode>> FRoots;
  std::vector<std::u16string> FMasks;
};

// True when Name matches one of the masks (".txt", "*.txt", "Makefile"); an empty list or "*"
// matches every name.
bool MatchesDirMask(const QString& name, const QStringList& masks);

class TQarvinMainForm;

class TWideDirTreeView : public QTreeView {
  Q_OBJECT

 public:
  explicit TWideDirTreeView(TQarvinMainForm& form, QWidget* parent = nullptr);

  TDirTreeModel& Model() const { return *FModel; }
  // Extensions that a double click opens in the editor; others go to the desktop's handler.
  QStringList DblClickFileMask;
  bool ContextMenu = false;

  // The settings' "DirTreeView" group: read at start, written by the settings dialog.
  void LoadSettings();
  void SaveSettings();
  void Refresh();
  void SettingsDialog();

  // Opens the node: as a document (Edit), or by the double-click rule.
  void OpenNode(const QModelIndex& index, bool edit);
  void ShowInFileManager(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowMenu(const QPoint& at);
  TQarvinMainForm& FForm;
  TDirTreeModel* FModel;
};

}  // namespace qarvin
