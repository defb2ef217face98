#include "scripting/ScriptObject.h"

#include <QString>
#include <string>

namespace qarvin {

// The command that started a script shows what() of an error that escaped it: UTF-8, like the rest.
TScriptError::TScriptError(std::u16string message)
    : std::runtime_error(QString::fromStdU16String(message).toStdString()), FMessage(std::move(message)) {}

TScriptObject::TScriptObject(const TInterfaceInfo& info) : FInfo(&info), FEntries(size_t(info.MemberCount())) {}

TScriptObject::~TScriptObject() = default;

int TScriptObject::Index(const char* name) const {
  int index = FInfo ? FInfo->IndexOfName(std::string_view(name)) : -1;
  // A handler bound to a name the tables do not have is a slip of this program, not of a script.
  if (index < 0) throw std::logic_error(std::string(FInfo ? FInfo->Name() : "?") + " has no member " + name);
  return index;
}

void TScriptObject::Method(const char* name, THandler run, int minArgs) {
  TEntry& e = FEntries[size_t(Index(name))];
  e.Run = std::move(run);
  e.MinArgs = minArgs;
}

void TScriptObject::Property(const char* name, THandler get, THandler put) {
  TEntry& e = FEntries[size_t(Index(name))];
  e.Run = std::move(get);
  e.Put = std::move(put);
}

void TScriptObject::RunReader(const char* name, TRunReader reader) {
  FEntries[size_t(Index(name))].Ahead = std::move(reader);
}

const TScriptObject::TRunReader* TScriptObject::RunReaderOf(int memberId) const {
  const int index = FInfo ? FInfo->IndexOfId(memberId) : -1;
  if (index < 0 || FEntries[size_t(index)].Refused || !FEntries[size_t(index)].Ahead) return nullptr;
  return &FEntries[size_t(index)].Ahead;
}

void TScriptObject::KeepsRuns(const char* name) { FEntries[size_t(Index(name))].KeepsRuns = true; }

bool TScriptObject::KeepsRunsOf(int memberId) const {
  const int index = FInfo ? FInfo->IndexOfId(memberId) : -1;
  return index >= 0 && !FEntries[size_t(index)].Refused && FEntries[size_t(index)].KeepsRuns;
}

void TScriptObject::TextAccess(const char* name, TTextGet get, TTextPut put) {
  FEntries[size_t(Index(name))].Text = std::make_shared<TTextAccess>(TTextAccess{std::move(get), std::move(put)});
}

const TScriptObject::TTextAccess* TScriptObject::TextAccessOf(int memberId, TCallKind kind, int argCount) const {
  const int index = FInfo ? FInfo->IndexOfId(memberId) : -1;
  if (index < 0) return nullptr;
  const TScripMember& m = FInfo->Member(index);
  const TEntry& e = FEntries[size_t(index)];
  if (e.Refused || !e.Text || m.Kind == smMethod || m.ArgCount != 0 || m.Type != stBstr) return nullptr;
  // The call kinds and argument counts Invoke lets through to a property's getter and putter.
  if (kind == TCallKind::Put) return m.Kind == smGetPut && argCount == 1 && e.Put ? e.Text.get() : nullptr;
  if ((kind == TCallKind::Get || kind == TCallKind::MethodOrGet) && argCount == 0 && e.Run) return e.Text.get();
  return nullptr;
}

void TScriptObject::Refuse(const char* name) { FEntries[size_t(Index(name))].Refused = true; }

bool TScriptObject::Complete() const {
  if (!FInfo) return false;
  for (int i = 0; i < FInfo->MemberCount(); ++i) {
    const TEntry& e = FEntries[size_t(i)];
    if (e.Refused) continue;
    if (!e.Run || (FInfo->Member(i).Kind == smGetPut && !e.Put)) return false;
  }
  return true;
}

THResult TScriptObject::Invoke(int memberId, TCallKind kind, std::vector<TVariant>& args, TVariant& result,
                               std::u16string& error) {
  if (!FInfo) return Disp_E_MemberNotFound;
  const int index = FInfo->IndexOfId(memberId);
  if (index < 0) return Disp_E_MemberNotFound;
  const TScripMember& m = FInfo->Member(index);
  const TEntry& entry = FEntries[size_t(index)];
  if (entry.Refused) return Disp_E_MemberNotFound;
  const unsigned k = unsigned(kind);
  // A method takes any call that includes "method"; a property is read by a get (with or without
  // "method") and written by a plain put only: nothing here is put by reference.
  bool put = false;
  if (m.Kind == smMethod) {
    if (!(k & unsigned(TCallKind::Method))) return Disp_E_MemberNotFound;
  } else if (kind == TCallKind::Put) {
    if (m.Kind != smGetPut) return Disp_E_MemberNotFound;
    put = true;
  } else if (!(k & unsigned(TCallKind::Get)) || (k & ~unsigned(TCallKind::MethodOrGet))) {
    return Disp_E_MemberNotFound;
  }

  const int declared = int(m.ArgCount) + (put ? 1 : 0);
  const int least = (!put && entry.MinArgs >= 0) ? entry.MinArgs : declared;
  if (int(args.size()) < least || int(args.size()) > declared) return Disp_E_BadParamCount;

  for (size_t i = 0; i < args.size(); ++i) {
    const unsigned short type = i < m.ArgCount ? m.Args[i].Type : m.Type;
    // A text that is a text already stays where it is: a whole document's text is not copied again.
    if (type == stBstr && args[i].Kind() == TVariant::String) continue;
    TVariant converted;
    if (THResult hr = ChangeType(args[i], type, converted); hr != S_Ok) return hr;
    args[i] = std::move(converted);
  }

  const THandler& handler = put ? entry.Put : entry.Run;
  if (!handler) return E_NotImpl;
  try {
    TVariant value = handler(TArgs(args));
    if (put || m.Type == stNone) {
      result = TVariant();
      return S_Ok;
    }
    if ((m.Type == stBstr && value.Kind() == TVariant::String) || m.Type == stVariant) {
      result = std::move(value);
      return S_Ok;
    }
    if (THResult hr = ChangeType(value, m.Type, result); hr != S_Ok) return hr;
  } catch (const TScriptError& e) {
    error = e.Message();
    return Disp_E_Exception;
  }
  return S_Ok;
}

THResult TScriptObject::CallByName(std::u16string_view name, std::vector<TVariant>& args, TVariant& result,
                                   std::u16string& error) {
  const int index = FInfo ? FInfo->IndexOfName(name) : -1;
  if (index < 0) return Disp_E_UnknownName;
  return Invoke(FInfo->Member(index).Id, TCallKind::MethodOrGet, args, result, error);
}

}  // namespace qarvin
