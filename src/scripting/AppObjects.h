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

class TVclFactory : public TScriptObject {
 public:
  explicit TVclFactory(TScriptHost& host);

 private:
  uint32_t FHandle = 0;
};

}  // namespace qarvin
