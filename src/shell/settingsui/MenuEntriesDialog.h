// Toolbar buttons and popup-menu entries: commands picked by category, separators, and the order
// changed by dragging or with the buttons.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "settings/Settings.h"

class QComboBox;
class QListWidget;

namespace qarvin {

class TQarvinMainForm;

class TMenuEntriesDialog : public QDialog {
  Q_OBJECT
 public:
  struct TList {
    QString Title;
    TMenuEntries Entries;
  };
  // One or more lists (the three editor popups are chosen with a box above the entries).
  TMenuEntriesDialog(const QString& title, std::vector<TList> lists, QWidget* parent);
  // The lists as they stand (the shown list is taken from the widget first).
  const std::vector<TList>& Lists();
  void SelectList(int index);
  // Adds the command (or a separator for nullptr) after the current entry.
  void AddEntry(const TCommandInfo* command);

 private:
  void FillCommands();
  void LoadList();
  void StoreList();

  std::vector<TList> FLists;
  int FCurrent = 0;
  QComboBox* FWhich = nullptr;
  QComboBox* FCategory = nullptr;
  QListWidget* FCommands = nullptr;
  QListWidget* FEntries = nullptr;
};

}  // namespace qarvin
