// Shortcut keys of the commands: chosen by pressing them, with every key held twice shown.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "settings/SettingsChecks.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace qarvin {

class TKeyEdit;
class TQarvinMainForm;

class TKeySettingsDialog : public QDialog {
  Q_OBJECT
 public:
  TKeySettingsDialog(TQarvinMainForm& form, QWidget* parent);
  // Selects the command's row (and the "all" category).
  void SelectCommand(std::string_view name);
  // Gives the selected command the key in the capture field (0 clears it).
  void AssignKey(int32_t key);
  int32_t KeyOf(std::string_view name) const;
  // A refusal names every key held twice; false then.
  bool Validate();
  bool Apply();

 private:
  std::vector<TKeyHolder> Holders() const;
  void FillCommands();
  void ShowConflicts();

  TQarvinMainForm& FForm;
  std::map<std::string, int32_t> FKeys;  // command name -> key
  std::vector<TKeyHolder> FOthers;       // macros, tools, fixed forms and help entries
  QComboBox* FCategory = nullptr;
  QLineEdit* FFilter = nullptr;
  QTableWidget* FCommands = nullptr;
  TKeyEdit* FKeyEdit = nullptr;
  QLabel* FConflict = nullptr;
};

}  // namespace qarvin
