// The objects a script creates with App.NewObject: a text buffer with search, a string list, a popup
// menu, and the open and save dialogs. The buffer and the list are thin wrappers over their Qt-free
// cores in scriptlib; the others show the program's own menu and file dialogs.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "scripting/ScriptObject.h"
#include "scriptlib/WideBuffer.h"
#include "scriptlib/WideStringList.h"

namespace qarvin {

class TScriptHost;

// The object NewObject makes for Name (exact case), or nullptr for a name it does not know.
// "Clipboard" is App's own.
std::shared_ptr<TScriptObject> NewLibraryObject(TScriptHost& host, const std::u16string& name);

class TStringBuffer : public TScriptObject {
 public:
  explicit TStringBuffer(TScriptHost& host);
  TWideBuffer& Buffer() { return FBuffer; }

 private:
  TWideBuffer FBuffer;
};

class TQStringList : public TScriptObject {
 public:
  explicit TQStringList(TScriptHost& host);
  TWideStringList& List() { return FList; }

 private:
  TWideStringList FList;
};

// A popup menu owned by the main window for as long as the script holds the object.
class TPopup : public TScriptObject {
 public:
  explicit TPopup(TScriptHost& host);
  ~TPopup() override;
  QMenu* Menu() const { return FMenu; }

 private:
  QPointer<QMenu> FMenu;
  int FChosen = -1;
};

// What the open and save dialogs keep between their runs; each Execute makes a new dialog.
struct TFileDialogState {
  QString FileName, Filter, InitialDir;
  int FilterIndex = 1;
};

// The members both file dialogs share.
class TFileDialogObject : public TScriptObject {
 protected:
  TFileDialogObject(TScriptHost& host, const char* interfaceName, bool fileNameWritable);
  TFileDialogState FState;
};

class TQOpenDialog : public TFileDialogObject {
 public:
  explicit TQOpenDialog(TScriptHost& host);
};

class TQSaveDialog : public TFileDialogObject {
 public:
  explicit TQSaveDialog(TScriptHost& host);
};

// Qt name filters ("Text (*.txt *.log)") from a filter in description|pattern pairs
// ("Text|*.txt;*.log|All|*.*"); "*.*" means every file.
QStringList NameFilters(const QString& filter);

}  // namespace qarvin
