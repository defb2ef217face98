// List editors for the tools, fixed forms and help entries: one row per entry, its fields below,
// a browse button where a path is expected and a key captured by pressing it.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "settings/Settings.h"

class QListWidget;
class QWidget;

namespace qarvin {

class TQarvinMainForm;

class TEntryListDialog : public QDialog {
  Q_OBJECT
 public:
  enum class TKind { Tools, FixedForms, Helps };
  TEntryListDialog(TQarvinMainForm& form, TKind kind, QWidget* parent);
  std::vector<TToolEntry> Tools;
  std::vector<TFixedFormEntry> FixedForms;
  std::vector<THelpEntry> Helps;
  void SelectEntry(int index);
  void AddEntry();
  bool Validate();
  bool Apply();
  // Replaces running a tool for its test (tests): the command line and the working folder.
  std::function<void(const QString& program, const QStringList& arguments, const QString& dir)> RunHook;

 private:
  int Count() const;
  QString Label(int i) const;
  void FillList();
  void LoadEntry();
  void TestRun();

  TQarvinMainForm& FForm;
  TKind FKind;
  int FCur = -1;
  bool FLoading = false;
  QListWidget* FList = nullptr;
  std::vector<std::function<void()>> FLoaders;
};

}  // namespace qarvin
