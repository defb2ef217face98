/*
 * Joins a JavaScript engine to the program's script objects through a bootstrap script and the C++
 * entry points it calls. A name used on a wrapped object is resolved once to a member id, then
 * each use travels through a Call entry to the object's Invoke or its direct text access, and the
 * result comes back as a plain value or a numbered reference. CallScript goes the other way, into
 * objects the script handed over. Both halves share two number ranges, FObjects from 0 up and the
 * script's held list from -1 down. Start has to run before Wrap, AddGlobal or CallScript, which
 * call functions it fetches.
 */
#include "scripting/JsBridge.h"

#include <QJSEngine>
#include <QStringList>
#include <algorithm>

#include "platform/FreshText.h"
#include "scripting/CaseMap.h"
#include "scripting/Messages.h"

namespace qarvin {

namespace {

// The engine half. `b` is the bridge object. Program objects are numbered from 0 (handles); objects a
// script hands to the program are numbered -1, -2, ... in `held`.
const char* const kBootstrap = R"JS(
(function (b, G) {
  'use strict';
  const METHOD_OR_GET = 3, GET = 2, PUT = 4;
  const HANDLE = Symbol('handle');
  // The bridge's entry points, taken once: every read of a method off the bridge object makes a new
  // function object.
  const call0 = b.Call0, call1 = b.Call1, call2 = b.Call2, callN = b.Call, resolve = b.Resolve, readAhead = b.ReadAhead,
        keepsRuns = b.KeepsRuns;
  const objects = new Map();
  const names = [];
  const held = [], heldIndex = new Map();
  const probes = new Set(['toString', 'valueOf', 'toJSON', 'then', 'constructor', 'inspect']);
  function enc(v) {
    if (v !== null && (typeof v === 'object' || typeof v === 'function')) {
      const h = v[HANDLE];
      if (h !== undefined) return [h];
      let i = heldIndex.get(v);
      if (i === undefined) { i = held.length; held.push(v); heldIndex.set(v, i); }
      return [-1 - i];
    }
    return v;
  }
  function dec(r) {
    if (!Array.isArray(r)) return r;
    return r[0] < 0 ? held[-1 - r[0]] : wrap(r[0], r[1]);
  }
  // Reads of one indexed property at successive indexes (Caret.LineString in a loop) are answered from
  // a run of values fetched in one call, the run growing while the reads stay in order. Only a call
  // into the program (or an event loop turn, which happens inside one) can change what the values are,
  // so every other call drops the run first (runOf = -1); the program hands out runs only while none
  // of this script's calls is in progress, so that a handler running inside one keeps no run.
  let runOf = -1, runMember = -1, runValues = null, runBase = 0, runCount = 0, runLast = 0, runSize = 0;
  // Calls allocate as little as they can: every object made per call is garbage the engine must
  // collect, and collection, not the call itself, is what costs.
  function one(a) { return a !== null && (typeof a === 'object' || typeof a === 'function') ? enc(a) : a; }
  function call(h, id, kind, args) {
    runOf = -1;
    switch (args.length) {
      case 0: return dec(call0(h, id, kind));
      case 1: return dec(call1(h, id, kind, one(args[0])));
      case 2: return dec(call2(h, id, kind, one(args[0]), one(args[1])));
      default: {
        const list = [];
        for (let i = 0; i < args.length; ++i) list.push(one(args[i]));
        return dec(callN(h, id, kind, list));
      }
    }
  }
  function read(h, id, i) {
    const same = h === runOf && id === runMember;
    if (same && typeof i === 'number') {
      const k = i - runBase;
      if (k >= 0 && k < runCount && (k | 0) === k) { runLast = i; return runValues[k]; }
      if (i === runLast + 1 && runSize > 0) {
        const size = runSize < 4096 ? runSize * 4 : 4096;
        const r = readAhead(h, id, i, size);
        if (r !== null) {
          runValues = r; runBase = i; runCount = r.length; runSize = size; runLast = i;
          return r[0];
        }
        runSize = 0;  // the member has no runs, or a call is in progress: single reads from here
      }
    }
    runOf = -1;
    const v = dec(call1(h, id, METHOD_OR_GET, one(i)));
    if ((i | 0) === i) {  // a whole number: only these go into runs, others convert in the program
      if (!same) runSize = 1;
      runOf = h; runMember = id; runLast = i; runCount = 0; runValues = null;
    }
    return v;
  }
  function member(iface, name) {
    let m = names[iface];
    if (m === undefined) m = names[iface] = new Map();
    let r = m.get(name);
    if (r === undefined) { r = resolve(iface, name); m.set(name, r); }
    return r;
  }
  function notFound() { throw new TypeError(resolve(-1, '')); }
  // A function without own properties, whose every property goes to Lookup: what a program object is
  // (callable for its default member), so that only the lookup decides what a name means.
  function bare(f, lookup) {
    delete f.length;
    delete f.name;
    Object.setPrototypeOf(f, new Proxy(function () {}, lookup));
    return f;
  }
  const made = new Map();  // one function (or indexed accessor) per object and member
  function method(h, id) {
    const key = h * 65536 + id;
    let f = made.get(key);
    if (f === undefined) {
      f = function () { return call(h, id, METHOD_OR_GET, arguments); };
      made.set(key, f);
    }
    return f;
  }
  // A left-out argument, told apart from every value a script can pass.
  const NONE = Symbol('none');
  function indexed(h, id, count) {
    const key = -(h * 65536 + id) - 1;
    let f = made.get(key);
    if (f === undefined) {
      const traps = {
        get(t, k) {
          if (typeof k === 'symbol') return undefined;
          runOf = -1;
          return dec(call1(h, id, GET, k));
        },
        set(t, k, v) { runOf = -1; call2(h, id, PUT, k, one(v)); return true; }
      };
      if (count === 1) {
        // Named parameters, not a rest parameter: the array a rest parameter makes on every call costs
        // more than all the rest of a loop's read. As everywhere in the language, an undefined argument
        // counts as left out (c.LineString(undefined) is c.LineString()), so a trailing undefined does
        // not make the call too long either.
        f = bare(function (i = NONE, j = NONE) {
          if (j === NONE) {
            // The run's hit, inline: a loop's every read comes here.
            if (h === runOf && id === runMember && typeof i === 'number') {
              const k = i - runBase;
              if (k >= 0 && k < runCount && (k | 0) === k) { runLast = i; return runValues[k]; }
            }
            return i === NONE ? call(h, id, METHOD_OR_GET, []) : read(h, id, i);
          }
          // Two arguments or more: too many for a single index, whatever follows.
          return call(h, id, METHOD_OR_GET, [i === NONE ? undefined : i, j]);
        }, traps);
      } else {
        f = bare((...a) => call(h, id, METHOD_OR_GET, a), traps);
      }
      made.set(key, f);
    }
    return f;
  }
  function isIndex(k) { const c = k.charCodeAt(0); return (c >= 48 && c <= 57 || c === 45) && /^-?\d{1,10}$/.test(k); }
  // A member found by a name becomes an own accessor under that spelling, so that the next use goes
  // straight to it; the lookup stays behind for every other name.
  function own(o, h, name, m) {
    const id = m[0];
    let get;
    if (m[1] === 0) { const f = method(h, id); get = () => f; }
    else if (m[2] > 0) { const f = indexed(h, id, m[2]); get = () => f; }
    else if (keepsRuns(h, id)) get = () => dec(call0(h, id, GET));  // a loop's bound, read on every pass
    else get = () => { runOf = -1; return dec(call0(h, id, GET)); };
    Object.defineProperty(o, name, { get, set(v) { runOf = -1; call1(h, id, PUT, one(v)); }, configurable: true });
    return get();
  }
  function wrap(h, iface) {
    let o = objects.get(h);
    if (o !== undefined) return o;
    o = bare((...a) => {
      const d = member(iface, '');
      if (d === null) notFound();
      return call(h, d[0], METHOD_OR_GET, a);
    }, {
      get(t, k) {
        if (typeof k === 'symbol') return undefined;
        const m = member(iface, k);
        if (m === null) {
          if (isIndex(k)) {
            const d = member(iface, '');
            if (d === null) notFound();
            runOf = -1;
            return dec(call1(h, d[0], GET, k));
          }
          if (probes.has(k)) return undefined;
          notFound();
        }
        return own(o, h, k, m);
      },
      set(t, k, v) {
        if (typeof k === 'symbol') return false;
        const m = member(iface, k);
        runOf = -1;
        if (m === null) {
          if (!isIndex(k)) notFound();
          const d = member(iface, '');
          if (d === null) notFound();
          call2(h, d[0], PUT, k, one(v));
          return true;
        }
        call1(h, m[0], PUT, one(v));
        return true;
      },
      has(t, k) { return typeof k === 'string' && member(iface, k) !== null; }
    });
    Object.defineProperty(o, HANDLE, { value: h });
    objects.set(h, o);
    return o;
  }
  function addGlobal(name, h, iface, members) {
    const obj = wrap(h, iface);
    Object.defineProperty(G, name, { value: obj, writable: false, enumerable: false, configurable: false });
    for (const m of members) {
      const n = m[0];
      if (n in G) continue;
      if (m[1] === 0) G[n] = function () { return obj[n].apply(null, arguments); };
      else Object.defineProperty(G, n, { get() { return obj[n]; }, set(v) { obj[n] = v; }, configurable: true });
    }
  }
  // The program calls the script: whatever the program did since, and does after, is unknown here.
  function invoke(i, name, args) {
    runOf = -1;
    const o = held[i];
    const f = o == null ? undefined : o[name];
    if (typeof f !== 'function') return [0, undefined];
    const r = [1, enc(f.apply(o, args.map(dec)))];
    runOf = -1;
    return r;
  }
  // The engine converts case a character at a time through the full Unicode tables, which is most of
  // the time a macro spends upper-casing a document; a long text goes to the program's table-driven
  // copy of the very same conversion. Everything else, and every other kind of 'this', keeps the
  // engine's own function.
  const caseOf = b.CaseOf;
  for (const [name, upper] of [['toUpperCase', true], ['toLowerCase', false]]) {
    const own = String.prototype[name];
    const f = { [name]() { return typeof this === 'string' && this.length >= 4096 ? caseOf(this, upper) : own.call(this); } }[name];
    Object.defineProperty(String.prototype, name, { value: f, writable: true, enumerable: false, configurable: true });
  }
  return [wrap, addGlobal, invoke, enc];
})
)JS";

}  // namespace

// Keeps only references, so the engine and the type libraries have to outlive the bridge. Nothing
// is defined in the engine until Start.
TJsBridge::TJsBridge(QJSEngine& engine, const TTypeLibraries& libraries) : FEngine(engine), FLibraries(libraries) {}

TJsBridge::~TJsBridge() = default;

// Evaluating the bootstrap yields a function, not a finished bridge; calling that function with
// the bridge object and the global object runs its body and returns an array of the functions the
// C++ half needs.
void TJsBridge::Start() {
  // Named, so that an error's trace can tell the bridge's frames from the script's own.
  QJSValue make = FEngine.evaluate(QString::fromUtf8(kBootstrap), QStringLiteral(":/qarvin/bridge.js"));
  QJSValue parts = make.call({FEngine.newQObject(this), FEngine.globalObject()});
  if (make.isError() || parts.isError()) qWarning("script bridge: %s", qPrintable((make.isError() ? make : parts).toString()));
  // The engine must not delete the bridge when its wrapper goes.
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  // The positions follow the array at the end of the bootstrap, [wrap, addGlobal, invoke, enc]; a
  // change of order there has to be repeated here.
  FWrap = parts.property(0);
  FAddGlobal = parts.property(1);
  FInvoke = parts.property(2);
  FEncode = parts.property(3);
}

// Gives an object its number, the same one at every request: emplace offers the next free index
// and leaves an existing entry alone. With three objects stored, a new one gets 3 and is pushed to
// FObjects[3], so number and position stay equal. The stored shared_ptr also keeps the address
// used as the key from being reused by another object.
int TJsBridge::HandleOf(const std::shared_ptr<TScriptObject>& obj) {
  auto [it, fresh] = FHandles.emplace(obj.get(), int(FObjects.size()));
  if (fresh) FObjects.push_back(obj);
  return it->second;
}

// The index is the distance from the start of the Interfaces() array, so the object's interface
// info must be an element of that very array and not a copy. The script passes the index back to
// Resolve.
static int InterfaceIndex(const TTypeLibraries& libs, const TScriptObject& obj) {
  return int(&obj.Interface() - libs.Interfaces().data());
}

// The script half keeps its wrappers by handle, so wrapping the same object twice returns the same
// function object.
QJSValue TJsBridge::Wrap(const std::shared_ptr<TScriptObject>& obj) {
  return FWrap.call({HandleOf(obj), InterfaceIndex(FLibraries, *obj)});
}

// Hands the script half the object and a list of [name, kind] pairs. For a member of kind 0 it
// defines a global function that forwards to the object, for the others a getter and setter pair.
// Without globalMembers the list stays empty and only the object's own name is defined. A name
// already present in the global object, built-ins included, is skipped, so the order of the
// AddGlobal calls decides who gets a shared name.
void TJsBridge::AddGlobal(const QString& name, const std::shared_ptr<TScriptObject>& obj, bool globalMembers) {
  QJSValue members = FEngine.newArray();
  if (globalMembers) {
    const TInterfaceInfo& info = obj->Interface();
    for (int i = 0; i < info.MemberCount(); ++i) {
      QJSValue m = FEngine.newArray(2);
      m.setProperty(0, QString::fromLatin1(info.Member(i).Name));
      m.setProperty(1, int(info.Member(i).Kind));
      members.setProperty(quint32(i), m);
    }
  }
  QJSValue r = FAddGlobal.call({name, HandleOf(obj), InterfaceIndex(FLibraries, *obj), members});
  if (r.isError()) qWarning("script bridge: %s", qPrintable(r.toString()));
}

namespace {

// A script object that the program keeps (an event sink): calls go back into its engine.
class TJsObject : public TScriptObject {
 public:
  // An object is in one of three states: holding its engine through FKeep, weak with FIsWeak set,
  // or, when keep is null, without any hold. Only the weak state checks before a call that the
  // engine still exists.
  TJsObject(TJsBridge& bridge, int index, std::shared_ptr<void> keep)
      : FBridge(bridge), FIndex(index), FWeak(keep), FKeep(std::move(keep)) {}
  int Index() const { return FIndex; }
  TJsBridge& Bridge() const { return FBridge; }
  THResult CallByName(std::u16string_view name, std::vector<TVariant>& args, TVariant& result,
                      std::u16string& error) override {
    // Without its own hold, the engine (and with it the bridge) may be gone.
    std::shared_ptr<void> engine = FIsWeak ? FWeak.lock() : nullptr;
    // Returns before FBridge is touched, since the reference may dangle by now. When the lock
    // succeeds, the local pointer holds the engine until the call has returned, even if the
    // handler drops the last other hold.
    if (FIsWeak && !engine) return Disp_E_UnknownName;
    return FBridge.CallScript(FIndex, name, args, result, error);
  }
  std::shared_ptr<TScriptObject> Weak() const {
    // Only an object whose engine is held can be held weakly; one without is kept as it is.
    if (!FKeep) return std::make_shared<TJsObject>(FBridge, FIndex, nullptr);
    // Built with a null hold and then given the weak pointer by hand, because passing the engine
    // to the constructor would set FKeep as well and make the copy strong. Bridge and index are
    // the same, so the script gets its own object back from either one.
    auto weak = std::make_shared<TJsObject>(FBridge, FIndex, nullptr);
    weak->FWeak = FWeak;
    weak->FIsWeak = true;
    return weak;
  }

 private:
  TJsBridge& FBridge;
  int FIndex;
  // Has to stay declared before FKeep: members are initialised in the order of declaration, and
  // the constructor moves keep into FKeep after FWeak was made from it. The other way round FWeak
  // would be made from an emptied pointer.
  std::weak_ptr<void> FWeak;
  std::shared_ptr<void> FKeep;
  bool FIsWeak = false;
};

}  // namespace

// Only objects of type TJsObject are replaced; program objects, null objects and plain values come
// back as they are.
TVariant WeakScriptValue(const TVariant& value) {
  if (value.Kind() != TVariant::Object) return value;
  if (auto* js = dynamic_cast<TJsObject*>(value.AsObject().get())) return TVariant(js->Weak());
  return value;
}

// Converts a value from the engine: undefined becomes Empty, null becomes Null, and the integer
// types all become a 64-bit integer. A type with no case of its own is passed on as its text.
TVariant TJsBridge::FromVariant(const QVariant& v) {
  // An array handed as a single value arrives as the engine's own value (an object reference).
  if (v.typeId() == qMetaTypeId<QJSValue>()) return FromVariant(v.value<QJSValue>().toVariant());
  switch (v.typeId()) {
    case QMetaType::UnknownType: return TVariant();
    case QMetaType::Nullptr: return TVariant(TNull{});
    case QMetaType::Bool: return TVariant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TVariant(int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return TVariant(v.toDouble());
    case QMetaType::QString: return TVariant(v.toString().toStdU16String());
    // The script half encodes an object as a list with one number. [2] means FObjects[2], and [-3]
    // means the script's held[2], since -1 - (-3) = 2. A list of another length, or a number past
    // the end of FObjects, gives Empty.
    case QMetaType::QVariantList: {
      const QVariantList list = v.toList();
      if (list.size() == 1) {
        const int h = list.at(0).toInt();
        if (h >= 0 && h < int(FObjects.size())) return TVariant(FObjects[size_t(h)]);
        // Makes a new TJsObject each time, so two passes of one script object give two program
        // objects with the same index. Comparing their pointers does not tell whether the script
        // objects are the same.
        if (h < 0) return TVariant(std::shared_ptr<TScriptObject>(std::make_shared<TJsObject>(*this, -1 - h, KeepAlive ? KeepAlive() : nullptr)));
      }
      return TVariant();
    }
    default: return TVariant(v.toString().toStdU16String());
  }
}

// The reverse of FromVariant, except that a program object goes out as [handle, interface],
// because the script needs the interface to look up member names when it makes the wrapper.
QVariant TJsBridge::ToVariant(const TVariant& v) {
  switch (v.Kind()) {
    case TVariant::Empty: return QVariant();
    case TVariant::Null: return QVariant::fromValue(nullptr);
    case TVariant::Bool: return v.AsBool();
    case TVariant::Int:
      // Integers outside 32 bits go out as doubles, which is what a script number is anyway:
      // 2147483647 stays an int, 2147483648 becomes a double. Beyond 2^53 not every integer
      // survives this exactly.
      if (v.AsInt() >= INT32_MIN && v.AsInt() <= INT32_MAX) return int(v.AsInt());
      return double(v.AsInt());
    case TVariant::Double: return v.AsDouble();
    case TVariant::String: return QString::fromStdU16String(v.AsString());
    case TVariant::Object: {
      const auto& obj = v.AsObject();
      if (!obj) return QVariant::fromValue(nullptr);
      // A script object of this bridge returns as its negative number, and the script gets the
      // original object rather than a wrapper. One from another bridge must not take this way,
      // since its index counts in that bridge's held list.
      if (auto* js = dynamic_cast<TJsObject*>(obj.get()); js && &js->Bridge() == this) return QVariantList{-1 - js->Index()};
      // Without an interface there is no index to send and no names to resolve, so the script sees
      // null. InterfaceIndex must not be reached for such an object.
      if (!obj->HasInterface()) return QVariant::fromValue(nullptr);
      return QVariantList{HandleOf(obj), InterfaceIndex(FLibraries, *obj)};
    }
  }
  return QVariant();
}

// Only records the error in the engine; the C++ code runs on, and the script sees the exception
// once the entry point has returned. Callers therefore return an empty value afterwards, which the
// script never receives. The message is used only for codes without a fixed text, such as
// Disp_E_Exception.
void TJsBridge::Throw(THResult hr, const std::u16string& message) {
  QString text;
  switch (hr) {
    case Disp_E_MemberNotFound:
    case Disp_E_UnknownName: text = QString::fromStdU16String(scriptmsg::kMemberNotFound); break;
    case Disp_E_BadParamCount: text = QString::fromStdU16String(scriptmsg::kBadParamCount); break;
    case Disp_E_TypeMismatch: text = QString::fromStdU16String(scriptmsg::kTypeMismatch); break;
    case Disp_E_Overflow: text = QString::fromStdU16String(scriptmsg::kOverflow); break;
    case E_NotImpl: text = QString::fromStdU16String(scriptmsg::kNotImplemented); break;
    default: text = QString::fromStdU16String(message); break;
  }
  QJSValue error = FEngine.newErrorObject(QJSValue::GenericError, text);
  error.setProperty(QStringLiteral("number"), double(hr));
  // An error a member raised ends the run and goes to the command that started it, not to the
  // script-error report: the host tells them apart by this mark.
  if (hr == Disp_E_Exception) error.setProperty(QStringLiteral("qarvinMemberError"), true);
  FEngine.throwError(error);
}

// The script half comes here with three or more arguments; shorter lists go to Call0, Call1 and
// Call2.
QVariant TJsBridge::Call(int handle, int memberId, int kind, const QVariantList& args) {
  std::vector<TVariant> values;
  values.reserve(size_t(args.size()));
  for (const QVariant& a : args) values.push_back(FromVariant(a));
  return Dispatch(handle, memberId, kind, values);
}

namespace {

// A call of the script into the program, for as long as it lasts.
struct TCallScope {
  // Counts in a scope object so that the depth also falls when a member throws. It is a count and
  // not a flag because calls nest: a script handler run from inside a call may call the program
  // again, taking it from 1 to 2 and back to 1, and ReadAhead must keep refusing until it is 0.
  explicit TCallScope(int& depth) : Depth(depth) { ++Depth; }
  ~TCallScope() { --Depth; }
  int& Depth;
};

}  // namespace

// Null means that there is no direct way to the text, and also that the handle is out of range.
// Callers then fall through to Dispatch, which raises the error for a bad handle, so none is
// raised here.
const TScriptObject::TTextAccess* TJsBridge::TextAccess(int handle, int memberId, int kind, int argCount) {
  if (handle < 0 || handle >= int(FObjects.size())) return nullptr;
  return FObjects[size_t(handle)]->TextAccessOf(memberId, TCallKind(kind), argCount);
}

// When the member offers direct text access, the text is written straight into the string that
// goes to the engine, without a TVariant and a second copy in between. Otherwise the call takes
// the ordinary path through Dispatch.
QVariant TJsBridge::Call0(int handle, int memberId, int kind) {
  if (const TScriptObject::TTextAccess* text = TextAccess(handle, memberId, kind, 0)) {
    // A copy of the pointer, not a reference into FObjects: a nested call may wrap a new object,
    // and the push_back can move the vector's elements.
    std::shared_ptr<TScriptObject> keep = FObjects[size_t(handle)];
    QString value;
    try {
      TCallScope scope(FCallDepth);
      // The getter reports the length first and then fills the buffer it gets back, which has room
      // for exactly that many UTF-16 units. The size passed on is in bytes, so 1000 units are
      // announced as 2000. The resize has to come first, as it determines the address.
      text->Get([&value](size_t length) {
        value.resize(qsizetype(length));
        AdviseFreshMemory(value.data(), length * sizeof(char16_t));
        return reinterpret_cast<char16_t*>(value.data());
      });
    } catch (const TScriptError& e) {
      Throw(Disp_E_Exception, e.Message());
      return {};
    }
    return value;
  }
  std::vector<TVariant> values;
  return Dispatch(handle, memberId, kind, values);
}

// The direct way is taken only when the argument already is a string. A number or an object given
// to a text member goes through Dispatch, which leaves its conversion to Invoke.
QVariant TJsBridge::Call1(int handle, int memberId, int kind, const QVariant& a0) {
  if (a0.typeId() == QMetaType::QString) {
    if (const TScriptObject::TTextAccess* text = TextAccess(handle, memberId, kind, 1)) {
      std::shared_ptr<TScriptObject> keep = FObjects[size_t(handle)];
      const QString value = a0.toString();  // shares the engine's string
      try {
        TCallScope scope(FCallDepth);
        // The view points into value, which lives until this function returns; it is valid for the
        // length of Put and not beyond.
        text->Put(std::u16string_view(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size())));
      } catch (const TScriptError& e) {
        Throw(Disp_E_Exception, e.Message());
      }
      return {};
    }
  }
  std::vector<TVariant> values{FromVariant(a0)};
  return Dispatch(handle, memberId, kind, values);
}

// Besides calls with two arguments, this carries the assignment to an indexed property: the index
// comes first, then the new value.
QVariant TJsBridge::Call2(int handle, int memberId, int kind, const QVariant& a0, const QVariant& a1) {
  std::vector<TVariant> values{FromVariant(a0), FromVariant(a1)};
  return Dispatch(handle, memberId, kind, values);
}

// The common end of the Call entries, with the arguments already converted. A failure code becomes
// a script exception, a success is converted by ToVariant.
QVariant TJsBridge::Dispatch(int handle, int memberId, int kind, std::vector<TVariant>& values) {
  if (handle < 0 || handle >= int(FObjects.size())) {
    Throw(Disp_E_MemberNotFound, {});
    return {};
  }
  TVariant result;
  std::u16string error;
  // Keep the object alive for the call: a member may drop the last other reference to it.
  std::shared_ptr<TScriptObject> obj = FObjects[size_t(handle)];
  THResult hr;
  {
    // The inner block ends the scope before the result is looked at, so the depth covers the
    // member's own work and not the conversion or the throwing.
    TCallScope scope(FCallDepth);
    hr = obj->Invoke(memberId, TCallKind(kind), values, result, error);
  }
  if (hr != S_Ok) {
    Throw(hr, error);
    return {};
  }
  return ToVariant(result);
}

// The script asks once, when it makes the accessor for a name, and builds the answer into the
// getter. It must therefore stay the same for a member as long as the object lives. False, also
// given for a bad handle, is the cautious answer: the getter then drops the run at every read.
bool TJsBridge::KeepsRuns(int handle, int memberId) {
  return handle >= 0 && handle < int(FObjects.size()) && FObjects[size_t(handle)]->KeepsRunsOf(memberId);
}

// The script asks for growing runs while its reads stay in order. In a loop from 0, index 0 is a
// single read, index 1 asks for 4 values (1 to 4), index 5 for 16 (5 to 20), index 21 for 64, up
// to 4096 at a time. A shorter list than asked for is fine, as the script goes by the length it
// gets. After a null it reads singly.
QVariant TJsBridge::ReadAhead(int handle, int memberId, int from, int count) {
  // Inside a call the program may still change the text after the script's handler returns: a run read
  // now could go stale without another call of this script to drop it.
  if (FCallDepth > 0 || handle < 0 || handle >= int(FObjects.size()) || count <= 0) return QVariant::fromValue(nullptr);
  const TScriptObject::TRunReader* reader = FObjects[size_t(handle)]->RunReaderOf(memberId);
  if (!reader) return QVariant::fromValue(nullptr);
  QStringList values;
  values.reserve(std::min(count, 4096));
  try {
    (*reader)(from, count, [&values](std::u16string_view text) {
      // The text is copied, so the run does not depend on the reader's buffer after the callback.
      values.append(QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())));
    });
  } catch (const TScriptError&) {
    // Values read before the error are dropped too, so a run is either handed over without an
    // error or not at all.
    values.clear();  // the single read raises it, with its message
  }
  // An empty list must not go out, because the script takes the first element of a run as the
  // value it asked for.
  if (values.isEmpty()) return QVariant::fromValue(nullptr);
  return values;
}

// The script sends texts of 4096 units or more and leaves 4095 and fewer to the engine's function,
// so both have to agree, or the result of a conversion would depend on the length of the text.
QString TJsBridge::CaseOf(const QString& text, bool upper) { return ConvertCase(text, upper); }

// The script keeps each answer by interface and spelling, null included, and does not ask again.
// What a name resolves to must therefore not change while the engine lives.
QVariant TJsBridge::Resolve(int iface, const QString& name) {
  if (iface < 0) return QString::fromStdU16String(scriptmsg::kMemberNotFound);  // the not-found text
  if (iface >= int(FLibraries.Interfaces().size())) return QVariant::fromValue(nullptr);
  const TInterfaceInfo& info = FLibraries.Interfaces()[size_t(iface)];
  const int index = name.isEmpty() ? info.DefaultIndex() : info.IndexOfName(name.toStdU16String());
  if (index < 0) return QVariant::fromValue(nullptr);
  const TScripMember& m = info.Member(index);
  // A method reports 0 index arguments whatever its ArgCount is. The script tests the kind first
  // and then a count above 0, which selects an indexed accessor; what remains is a plain property
  // read by its getter.
  return QVariantList{m.Id, int(m.Kind), int(m.Kind == smMethod ? 0 : m.ArgCount)};
}

// Arguments go out through ToVariant, so program objects reach the handler as their usual
// wrappers. The args vector is only read: what the handler assigns to its parameters does not come
// back.
THResult TJsBridge::CallScript(int index, std::u16string_view name, std::vector<TVariant>& args, TVariant& result,
                               std::u16string& error) {
  QVariantList list;
  for (const TVariant& a : args) list.push_back(ToVariant(a));
  // The list is turned into one script array because invoke expects index, name and arguments as
  // three parameters and decodes the array's elements itself.
  QJSValue r = FInvoke.call({index, QString::fromStdU16String(std::u16string(name)), FEngine.toScriptValue(list)});
  // An Error thrown by the handler arrives here as the returned value. Only its message is passed
  // on, as the text of a Disp_E_Exception.
  if (r.isError()) {
    error = r.property(QStringLiteral("message")).toString().toStdU16String();
    return Disp_E_Exception;
  }
  // The first element tells a missing handler from one that returned nothing: [0, undefined] gives
  // Disp_E_UnknownName, while [1, undefined] is a success with an Empty result.
  if (r.property(0).toInt() == 0) return Disp_E_UnknownName;
  result = FromVariant(r.property(1).toVariant());
  return S_Ok;
}

}  // namespace qarvin
