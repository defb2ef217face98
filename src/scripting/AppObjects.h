// The live objects behind the global names App, Documents and VCL, and the document objects they
// hand out. Each binds its members by name; the dispatch rules live in TScriptObject.
#pragma once

#include <QPointer>
#include <memory>

#include "scripting/ScriptObject.h"

namespace qarvin {

class TScriptHost;
class TWideEditor;
class TQCaret;

class TApp : public TScriptObject {
 public:
  explicit TApp(TScriptHost& host);

 private:
  std::shared_ptr<TScriptObject> FAction;  // one action object, re-bound by every Actions call
};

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
