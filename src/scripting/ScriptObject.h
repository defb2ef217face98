// A script object: one interface of the type libraries, answering late-bound calls by member id.
// Subclasses bind handlers to member names once; Invoke checks the call kind and the argument count
// against the tables and converts every argument to its declared type before a handler sees it.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scripting/TypeLibraries.h"
#include "scripting/Variant.h"

namespace qarvin {

enum class TCallKind : uint8_t { Method = 1, Get = 2, MethodOrGet = 3, Put = 4, PutRef = 8 };

// An error a member raises towards the script; it ends the script run with this message.
class TScriptError : public std::runtime_error {
 public:
  explicit TScriptError(std::u16string message);
  const std::u16string& Message() const { return FMessage; }

 private:
  std::u16string FMessage;
};

// The arguments of one call after conversion; trailing optional ones may be absent.
class TArgs {
 public:
  explicit TArgs(std::vector<TVariant>& values) : FValues(values) {}
  int Count() const { return int(FValues.size()); }
  bool Has(int i) const { return i < Count(); }
  const TVariant& operator[](int i) const { return FValues[i]; }
  int32_t Int(int i, int32_t fallback = 0) const { return Has(i) ? int32_t(FValues[i].AsInt()) : fallback; }
  int64_t Int64(int i) const { return FValues[i].AsInt(); }
  bool Bool(int i, bool fallback = false) const { return Has(i) ? FValues[i].AsBool() : fallback; }
  const std::u16string& Str(int i) const { return FValues[i].AsString(); }
  std::u16string Str(int i, std::u16string fallback) const { return Has(i) ? FValues[i].AsString() : fallback; }

 private:
  std::vector<TVariant>& FValues;
};

class TScriptObject : public std::enable_shared_from_this<TScriptObject> {
 public:
  using THandler = std::function<TVariant(const TArgs&)>;
  // Hands out the values of an indexed property for indexes From, From + 1, ... (at most Count), in
  // order, each as Out(text); it stops before the first index whose read would raise or give anything
  // but a text, and it changes nothing. A script that reads such a property in order gets its values in
  // runs instead of one call each.
  using TRunReader = std::function<void(int from, int count, const std::function<void(std::u16string_view)>& out)>;
  // A text property whose whole value crosses to the script without a copy of its own: Get writes the
  // value into the room that Room(length) makes, Put takes the new value where it lies.
  using TTextGet = std::function<void(const std::function<char16_t*(size_t)>& room)>;
  using TTextPut = std::function<void(std::u16string_view)>;
  struct TTextAccess {
    TTextGet Get;
    TTextPut Put;
  };

  explicit TScriptObject(const TInterfaceInfo& info);
  // An object without an interface of the tables: one that a script made and handed to the program.
  TScriptObject() = default;
  virtual ~TScriptObject();
  TScriptObject(const TScriptObject&) = delete;
  TScriptObject& operator=(const TScriptObject&) = delete;

  // Only for objects of the tables (HasInterface).
  const TInterfaceInfo& Interface() const { return *FInfo; }
  bool HasInterface() const { return FInfo != nullptr; }

  // One late-bound call. Args are in the script's order (for a put: the index arguments, then the
  // value). On Disp_E_Exception, Error holds the message the member raised.
  THResult Invoke(int memberId, TCallKind kind, std::vector<TVariant>& args, TVariant& result, std::u16string& error);
  // A call by name, as the program makes it (events, tests): a method call, or a property read.
  // Objects made by a script answer it from the script.
  virtual THResult CallByName(std::u16string_view name, std::vector<TVariant>& args, TVariant& result,
                              std::u16string& error);

  // The run reader of a member, or null.
  const TRunReader* RunReaderOf(int memberId) const;
  // Whether reading the property MemberId leaves every run of values the script holds valid.
  bool KeepsRunsOf(int memberId) const;

  // The direct text access for a call of this kind and argument count, when Invoke would hand that
  // call to the property's getter or putter; null for every other call, which Invoke answers.
  const TTextAccess* TextAccessOf(int memberId, TCallKind kind, int argCount) const;

  // True when every member of the interface has a handler (tests of the object model use it).
  bool Complete() const;

 protected:
  // MinArgs below the declared count makes the trailing arguments optional.
  void Method(const char* name, THandler run, int minArgs = -1);
  void Property(const char* name, THandler get, THandler put = {});
  // Reads of the indexed property Name in runs; the property's own getter stays what a single read does.
  void RunReader(const char* name, TRunReader reader);
  // A property whose read changes nothing and runs no event loop (a count): reading it between the
  // reads of a loop (i < c.LineCount) keeps the loop's run, which any other call throws away.
  void KeepsRuns(const char* name);
  // Reads and writes of the text property Name without copies; its handlers stay what other calls use.
  void TextAccess(const char* name, TTextGet get, TTextPut put);
  // A member the tables list but the object does not serve: every call answers member-not-found.
  void Refuse(const char* name);

 private:
  struct TEntry {
    THandler Run;  // method or property get
    THandler Put;
    TRunReader Ahead;
    std::shared_ptr<TTextAccess> Text;
    int MinArgs = -1;
    bool Refused = false;
    bool KeepsRuns = false;
  };
  int Index(const char* name) const;
  const TInterfaceInfo* FInfo = nullptr;
  std::vector<TEntry> FEntries;
};

}  // namespace qarvin
