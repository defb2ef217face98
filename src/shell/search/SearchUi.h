// Find, replace, grep and the lists on the main window: the shared search state, the commands, and the
// windows they open. One object per main window, parented to it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "search/SearchSession.h"
#include "shell/search/FindForms.h"
#include "shell/search/ListForms.h"
#include "shell/ExChildForm.h"

class QDockWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;

namespace qarvin {

class TQarvinMainForm;
class TWideEditor;
class TExChildForm;
class TSearchForm;
class TStrFindListForm;
class TMarkListForm;

// The files of the project tree's selected group (a leaf's parent group when a leaf is selected), depth
// first. The project tree implements it; grep's project mode asks it.
class IGrepProjectSource {
 public:
  virtual ~IGrepProjectSource() = default;
  virtual std::vector<std::string> SelectedGroupFiles() = 0;
};

// What the search over all documents remembers for "再検索".
struct TSearchInfo {
  std::u16string Text;
  TSearchOptions Options;
  bool Valid = false;
};

class TSearchUi : public QObject {
  Q_OBJECT

 public:
  explicit TSearchUi(TQarvinMainForm& form);
  ~TSearchUi() override;

  // The search subsystem of a main window (made by InstallSearch).
  static TSearchUi* Of(TQarvinMainForm& form);

  TQarvinMainForm& Form() const { return FForm; }
  TSearchState& State() { return FState; }

  // The open find or replace dialog (at most one of them exists), or null.
  TSearchForm* OpenForm() const { return FSearchForm; }
  void OpenFindForm(bool replace);
  void FormClosed(TSearchForm* form);

  // Find next / previous with the last dialog search (ActFindNext, ActFindPrev).
  void RepeatFind(bool forward);

  // Grep (ActGrep).
  void Grep();
  void SetProjectSource(IGrepProjectSource* source) { FProjectSource = source; }
  // Called on a worker thread with each file a grep on disk is about to search; true cancels the grep
  // there (tests stop a grep part-way with it).
  std::function<bool(const std::string&)> GrepFileHook;
  // Threads a grep on disk searches with; 0: one per core. With more than one, the file that is still
  // being searched when the hook cancels is racing the cancel, so tests that stop part-way pin it to 1.
  int GrepWorkers = 0;
  IGrepProjectSource* ProjectSource() const { return FProjectSource; }
  // Makes the result document of a grep: type "GREP" (the default type without one), no undo, not
  // modified, no file name of its own; the find text highlighted.
  TExChildForm* ShowGrepResult(std::u16string text, const std::u16string& findText, uint8_t flags);

  // The search over all documents and its tree.
  QTreeWidget* FindTree() const { return FFindTree; }
  QDockWidget* FindPanel() const { return FFindPanel; }
  void FindInAllDocuments(const std::u16string& text, const TSearchOptions& options, bool again);
  void ShowFindFormEx();
  void ActivateTreeItem(QTreeWidgetItem* item);
  // "クリア": the tree back to its first item.
  void ClearFindTree();
  const TSearchInfo& SearchInfo() const { return FSearchInfo; }

  // Lists.
  void ShowStrFindList();
  void ShowMarkList();
  void StrFindSet();

  // Messages through the program's message dialog.
  static void Tell(const std::u16string& message, const char16_t* heading, const char16_t* caption, bool warning);
  // "正規表現の構文に間違いがあります。"
  static void TellSyntaxError();
  static void TellEngineError(const std::string& why);

  // An editable box over a history list, Width characters wide: typed text stays as typed (no
  // completion from the history, nothing inserted into the list until the search stores it).
  static QComboBox* HistoryCombo(QWidget* parent, const char* name, int width);
  // Loads a history list into a combo box (most recent first).
  static void FillCombo(QComboBox* box, const std::vector<std::u16string>& items);
  static std::vector<std::u16string> ComboItems(const QComboBox* box);
  // Moves a text to the top of a combo box's list.
  static void PushCombo(QComboBox* box, const QString& text);

 private:
  void BuildFindPanel();
  TQarvinMainForm& FForm;
  TSearchState FState;
  QPointer<TSearchForm> FSearchForm;
  IGrepProjectSource* FProjectSource = nullptr;
  QDockWidget* FFindPanel = nullptr;
  QTreeWidget* FFindTree = nullptr;
  TSearchInfo FSearchInfo;
  std::map<int, QPointer<TExChildForm>> FTreeDocs;
  int FTreeDocSerial = 0;
  QPointer<TStrFindListForm> FStrFindList;
  QPointer<TMarkListForm> FMarkList;
};

// The dialog of a modal command: through the main form's DialogShown hook when set (tests), else exec.
bool RunModal(TQarvinMainForm& form, class QDialog& dialog);

QString ToQ(std::u16string_view s);
std::u16string ToU16(const QString& s);

}  // namespace qarvin
