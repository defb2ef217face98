// The live object behind the global name App. The document objects are in DocObjects, the form
// objects behind VCL in forms/; each binds its members by name, the dispatch rules live in TScriptObject.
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

}  // namespace qarvin
