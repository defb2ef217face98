// The JavaScript side of late binding: every program object appears in the engine as one function
// whose property lookups go to a Proxy that resolves member names (ignoring case) through the type
// libraries; a name once found becomes an own accessor of the object, calling Invoke by member id.
// One such object per program object, so that identity holds (doc.Caret === doc.Caret). Values cross
// as plain QVariants, never as QJSValue, which is an order of magnitude slower per value.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "scripting/ScriptObject.h"

class QJSEngine;

namespace qarvin {

class TJsBridge : public QObject {
  Q_OBJECT

 public:
  TJsBridge(QJSEngine& engine, const TTypeLibraries& libraries);
  ~TJsBridge() override;

  // Defines the bridge's own functions in the engine; once, before anything else.
  void Start();
  // Makes Obj the global Name; with GlobalMembers its members are callable without the name too
  // (names already taken by an earlier object stay with it).
  void AddGlobal(const QString& name, const std::shared_ptr<TScriptObject>& obj, bool globalMembers);
  // What keeps the engine alive while the program holds an object that a script made.
  std::function<std::shared_ptr<void>()> KeepAlive;

  // Calls the method Name of a script-made object (Index as the bridge numbered it).
  THResult CallScript(int index, std::u16string_view name, std::vector<TVariant>& args, TVariant& result,
                      std::u16string& error);
  // The proxy of a program object (tests).
  QJSValue Wrap(const std::shared_ptr<TScriptObject>& obj);

  // ---- called from the engine only
  // One late-bound call: a program value, or [handle, interface] for an object.
  Q_INVOKABLE QVariant Call(int handle, int memberId, int kind, const QVariantList& args);
  // The same for the usual short argument lists: single values convert faster than a list.
  Q_INVOKABLE QVariant Call0(int handle, int memberId, int kind);
  Q_INVOKABLE QVariant Call1(int handle, int memberId, int kind, const QVariant& a0);
  Q_INVOKABLE QVariant Call2(int handle, int memberId, int kind, const QVariant& a0, const QVariant& a1);
  // The values of the indexed property MemberId at From, From + 1, ... (at most Count) as a list of
  // texts, from the member's run reader; null when it has none, when none can be read, or while a call
  // is in progress.
  Q_INVOKABLE QVariant ReadAhead(int handle, int memberId, int from, int count);
  // Whether reading the property MemberId of the object leaves the script's runs valid.
  Q_INVOKABLE bool KeepsRuns(int handle, int memberId);
  // [member id, kind, index argument count] of a name on an interface, or null; "" names the
  // default member.
  Q_INVOKABLE QVariant Resolve(int iface, const QString& name);
  // String.prototype.toUpperCase (Upper) or toLowerCase of a long text: the engine's own result.
  Q_INVOKABLE QString CaseOf(const QString& text, bool upper);

 private:
  TVariant FromVariant(const QVariant& v);
  QVariant ToVariant(const TVariant& v);
  int HandleOf(const std::shared_ptr<TScriptObject>& obj);
  void Throw(THResult hr, const std::u16string& message);
  QVariant Dispatch(int handle, int memberId, int kind, std::vector<TVariant>& args);
  const TScriptObject::TTextAccess* TextAccess(int handle, int memberId, int kind, int argCount);

  QJSEngine& FEngine;
  const TTypeLibraries& FLibraries;
  std::vector<std::shared_ptr<TScriptObject>> FObjects;
  std::unordered_map<const TScriptObject*, int> FHandles;
  int FCallDepth = 0;  // calls of the script into the program in progress
  QJSValue FWrap, FAddGlobal, FInvoke, FEncode;
};

// The same value, except that a script-made object in it no longer keeps its engine alive: for
// sinks that the engine's own objects hold, where a strong hold would be a cycle. Calls on it fail
// once the engine is gone.
TVariant WeakScriptValue(const TVariant& value);

}  // namespace qarvin
