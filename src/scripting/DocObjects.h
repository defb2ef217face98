// The objects a script drives documents with: the global Documents collection and, for one view,
// the Document object and its sub-objects. Each binds its members by name; the dispatch rules live in
// TScriptObject.
#pragma once

#include <QPointer>
#include <memory>

#include "scripting/ScriptObject.h"

namespace qarvin {

class TScriptHost;
class TWideEditor;
class TQCaret;

class TQDocuments : public TScriptObject {
 public:
  explicit TQDocuments(TScriptHost& host);
};

// One view of a document; every member first checks that the view still exists.
class TQDocument : public TScriptObject {
 public:
  TQDocument(TScriptHost& host, TWideEditor* view);
  TWideEditor& View() const;  // raises the invalid-object error when the view is gone

 private:
  TScriptHost& FHost;
  QPointer<TWideEditor> FView;
  std::shared_ptr<TScriptObject> FCaret;
};

class TQCaret : public TScriptObject {
 public:
  TQCaret(TScriptHost& host, QPointer<TWideEditor> view);

 private:
  TWideEditor& View() const;
  TScriptHost& FHost;
  QPointer<TWideEditor> FView;
};

}  // namespace qarvin
