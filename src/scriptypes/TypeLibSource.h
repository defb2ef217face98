// The readable source of the type libraries (TypeLibraries.txt) in memory: parsed, checked, and written
// out as the C tables of libscriptypes.so. Used by the build-time generator and by its tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qarvin::scriptypes {

struct TArgSource {
  unsigned short Type = 0;
  std::string Name;
};

struct TMemberSource {
  int Id = 0;
  int Kind = 0;  // TScripMemberKind
  bool IsDefault = false;
  unsigned short Type = 0;
  std::vector<TArgSource> Args;
  std::string Name;
  int Line = 0;
};

struct TInterfaceSource {
  std::string Name, Guid;
  unsigned VtableEntries = 0;
  std::vector<TMemberSource> Members;
  int Line = 0;
};

struct TLibrarySource {
  int ResourceId = 0;
  std::string Name, Guid;
  unsigned short Major = 0, Minor = 0;
  unsigned Locale = 0;
  unsigned InterfaceCount = 0;
  std::vector<TInterfaceSource> Interfaces;
  int Line = 0;
};

struct TTypeLibSource {
  unsigned MemberCount = 0;  // as declared by the "members" line
  std::vector<TLibrarySource> Libraries;
};

// Parses and checks the whole text. Every fault found is added to Errors as "line N: what"; the
// source is usable only when Errors stays empty.
TTypeLibSource ParseTypeLibSource(std::string_view text, std::vector<std::string>& errors);

// The C file of the shared object's tables (includes ScripTypes.h).
std::string EmitTables(const TTypeLibSource& source);

// The type code of a type name of the source ("BSTR", "I4", ...); -1 when unknown.
int TypeCode(std::string_view name);

}  // namespace qarvin::scriptypes
