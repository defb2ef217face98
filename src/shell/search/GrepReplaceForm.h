// Replacing across the files of a grep: the find and replace texts, a preview of every change with a
// check box per file and per line, and the writing of the checked ones.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "search/Grep.h"
#include "search/GrepReplace.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qarvin {

class TSearchUi;
enum class TGrepMode;

// What one apply did: the files written, the replacements made, and every file left as it was with
// the reason.
struct TGrepReplaceOutcome {
  int Files = 0, Replacements = 0;
  std::vector<std::pair<std::string, std::string>> Skipped;
  bool Cancelled = false;
};

class TGrepReplaceForm : public QDialog {
  Q_OBJECT

 public:
  // Scope: the files and options of the grep dialog's request (its find text is only the default).
  TGrepReplaceForm(TSearchUi& ui, TGrepMode mode, TGrepRequest scope, QWidget* parent);

  // Plans the replacement over the scope's files (on a worker thread, with progress and cancel) and
  // fills the preview. False when the find text does not compile.
  bool Preview();
  // Writes the checked changes: files on disk through the atomic writer, files open in the editor
  // through their documents (one undo record each), then saved. Tells the result.
  TGrepReplaceOutcome Apply();

  QComboBox* FindBox = nullptr;
  QComboBox* ReplaceBox = nullptr;
  QTreeWidget* PreviewTree = nullptr;
  QPushButton* PreviewButton = nullptr;
  QPushButton* ApplyButton = nullptr;
  QLabel* Summary = nullptr;
  const std::vector<TFileReplacePlan>& Plans() const { return FPlans; }

 private:
  void FillTree();
  void ItemChanged(QTreeWidgetItem* item, int column);
  void UpdateControls();
  TSearchUi& FUi;
  TGrepMode FMode;
  TGrepRequest FScope;
  std::vector<TFileReplacePlan> FPlans;
  // The texts the preview was made with: a change of either makes the preview stale.
  QString FPlannedFind, FPlannedReplace;
  bool FFilling = false;
};

}  // namespace qarvin
