// The value a script call carries: the automation variant reduced to what the object model uses,
// with its conversion rules (banker's rounding, overflow and type-mismatch failures, "True"/"False").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace qarvin {

class TScriptObject;

// Status codes of a call, with the values of automation so that scripts and logs read familiar.
enum THResult : int32_t {
  S_Ok = 0,
  E_NotImpl = int32_t(0x80004001),
  Disp_E_MemberNotFound = int32_t(0x80020003),
  Disp_E_TypeMismatch = int32_t(0x80020005),
  Disp_E_UnknownName = int32_t(0x80020006),
  Disp_E_Exception = int32_t(0x80020009),
  Disp_E_Overflow = int32_t(0x8002000A),
  Disp_E_BadParamCount = int32_t(0x8002000E),
};

struct TNull {
  bool operator==(const TNull&) const = default;
};

class TVariant {
 public:
  enum TKind : uint8_t { Empty, Null, Bool, Int, Double, String, Object };

  TVariant() = default;
  TVariant(TNull) : FValue(TNull{}) {}
  TVariant(bool b) : FValue(b) {}
  TVariant(int v) : FValue(int64_t(v)) {}
  TVariant(int64_t v) : FValue(v) {}
  TVariant(uint32_t v) : FValue(int64_t(v)) {}
  TVariant(double v) : FValue(v) {}
  TVariant(std::u16string s) : FValue(std::move(s)) {}
  TVariant(const char16_t* s) : FValue(std::u16string(s)) {}
  TVariant(std::shared_ptr<TScriptObject> o) : FValue(std::move(o)) {}

  TKind Kind() const { return TKind(FValue.index()); }
  bool IsEmpty() const { return Kind() == Empty; }
  bool AsBool() const { return std::get<bool>(FValue); }
  int64_t AsInt() const { return std::get<int64_t>(FValue); }
  double AsDouble() const { return std::get<double>(FValue); }
  const std::u16string& AsString() const { return std::get<std::u16string>(FValue); }
  const std::shared_ptr<TScriptObject>& AsObject() const { return std::get<std::shared_ptr<TScriptObject>>(FValue); }

  bool operator==(const TVariant&) const = default;

 private:
  std::variant<std::monostate, TNull, bool, int64_t, double, std::u16string, std::shared_ptr<TScriptObject>> FValue;
};

// Converts In to the type code of the type libraries (stI4, stBstr, ...) into Out. Numbers are rounded
// half to even; a value outside the target's range gives Disp_E_Overflow, a value that cannot be read
// as the target (null, an object, a string that is no number) Disp_E_TypeMismatch.
THResult ChangeType(const TVariant& in, unsigned short type, TVariant& out);

// The text of a number as scripts print it ("1.5", "-3", "1e+21").
std::u16string NumberText(double v);

}  // namespace qarvin
