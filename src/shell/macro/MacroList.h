// The registered macros: script files of the macro folder, each an item of the macro-script menu with
// an optional shortcut, edited in the macro dialog and run through the script host.
#pragma once

#include <QDialog>
#include <QObject>
#include <vector>

#include "settings/Settings.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qarvin {

class TQarvinMainForm;

// The shortcut text of a stored key value ("なし" for none), and the choices the entry dialog offers.
QString MacroShortcutText(int key);
std::vector<int> MacroShortcutChoices();

// One macro: name, script file (relative to the macro folder), language and shortcut.
class TMacroEntryDialog : public QDialog {
  Q_OBJECT
 public:
  TMacroEntryDialog(TQarvinMainForm& form, const TMacroEntry& entry, bool adding, QWidget* parent);
  TMacroEntry Entry() const;
  // The "..." button: a file of the macro folder; one outside it is refused and nothing changes.
  void Browse();
  QLineEdit* NameEdit() const { return FName; }
  QLineEdit* FileEdit() const { return FFile; }
  QPushButton* OkButton() const { return FOk; }

 private:
  void UpdateOk();

  TQarvinMainForm& FForm;
  QLineEdit* FName = nullptr;
  QLineEdit* FFile = nullptr;
  QComboBox* FLanguage = nullptr;
  QComboBox* FKey = nullptr;
  QPushButton* FOk = nullptr;
};

// "マクロの設定": the list of macros, edited as a copy that OK stores.
class TMacroSetDialog : public QDialog {
  Q_OBJECT
 public:
  TMacroSetDialog(TQarvinMainForm& form, QWidget* parent);
  std::vector<TMacroEntry> Entries;
  QTreeWidget* List() const { return FList; }
  void Add();
  void EditSelected();
  void DeleteSelected();
  void DeleteAll();
  void Move(int step);

 private:
  void Fill();
  void SelectOnly(int row);
  // The entry dialog, run through the window's dialog hook when there is one.
  bool RunEntry(TMacroEntry& entry, bool adding);

  TQarvinMainForm& FForm;
  QTreeWidget* FList = nullptr;
};

class TMacroListUi : public QObject {
  Q_OBJECT
 public:
  explicit TMacroListUi(TQarvinMainForm& form);
  // Empties the macro-script menu but for its last two items and puts one item per stored macro on top.
  void RebuildMenu();
  // Runs a stored macro's script file; a file that resolves outside the macro folder is refused.
  void Run(const TMacroEntry& entry);
  void SetDialog();

  // The macro panel's tree: a root node with one child per stored macro, refilled with the menu.
  // Child k runs (or opens) macro k.
  void SetTree(QTreeWidget* tree);
  QTreeWidget* Tree() const { return FTree; }
  void RunNode(const QTreeWidgetItem* item);
  void OpenNode(const QTreeWidgetItem* item);

 private:
  void FillTree();
  // The stored macro behind a child node of the tree, or null for the root and foreign items.
  const TMacroEntry* EntryOf(const QTreeWidgetItem* item) const;

  TQarvinMainForm& FForm;
  std::vector<QAction*> FEntries;
  std::vector<TMacroEntry> FMacros;
  QTreeWidget* FTree = nullptr;
};

}  // namespace qarvin
