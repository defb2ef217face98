// The three type libraries as the program uses them: loaded once from libscriptypes.so, with the
// case-insensitive lookups that name resolution needs (interface by name, member by name or id).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scriptypes/ScripTypes.h"

namespace qarvin {

class TInterfaceInfo {
 public:
  explicit TInterfaceInfo(const TScripInterface& itf);
  const TScripInterface& Raw() const { return *FItf; }
  const char* Name() const { return FItf->Name; }
  int MemberCount() const { return int(FItf->MemberCount); }
  const TScripMember& Member(int index) const { return FItf->Members[index]; }
  // Index of the member in vtable order, or -1. Names are compared ignoring case.
  int IndexOfName(std::string_view name) const;
  int IndexOfName(std::u16string_view name) const;
  int IndexOfId(int memberId) const;
  int DefaultIndex() const { return FDefault; }

 private:
  const TScripInterface* FItf;
  std::unordered_map<std::string, int> FByName;  // lower-case name
  std::unordered_map<int, int> FById;
  int FDefault = -1;
};

class TTypeLibraries {
 public:
  TTypeLibraries() = default;
  ~TTypeLibraries();
  TTypeLibraries(const TTypeLibraries&) = delete;
  TTypeLibraries& operator=(const TTypeLibraries&) = delete;

  // Loads the shared object; false with Error set when it is missing or not the expected kind.
  bool Load(const std::string& path);
  bool Loaded() const { return FTables != nullptr; }
  const std::string& Error() const { return FError; }
  const TScripTypes& Tables() const { return *FTables; }
  // The interface of that name in any of the three libraries (case ignored), or nullptr.
  const TInterfaceInfo* Interface(std::string_view name) const;
  // The interface of that name in library ResourceId only.
  const TInterfaceInfo* Interface(int resourceId, std::string_view name) const;
  // Every interface, libraries in order.
  const std::vector<TInterfaceInfo>& Interfaces() const { return FInterfaces; }

 private:
  void* FHandle = nullptr;
  const TScripTypes* FTables = nullptr;
  std::string FError;
  std::vector<TInterfaceInfo> FInterfaces;
  std::vector<int> FLibraryOf;  // resource id of each interface
  std::unordered_map<std::string, int> FByName;
};

std::string LowerAscii(std::string_view s);

}  // namespace qarvin
