/*
 * Opens the type-library module, takes its tables from the one entry function and builds
 * lower-case name and id maps over them. Load fills FInterfaces, FLibraryOf and FByName in step,
 * so one index serves all three. The infos point into the module's own tables and copy nothing but
 * the map keys, so what the lookups return is valid just as long as the TTypeLibraries object.
 */
#include "scripting/TypeLibraries.h"

#include <dlfcn.h>

namespace qarvin {

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

TInterfaceInfo::TInterfaceInfo(const TScripInterface& itf) : FItf(&itf) {
  for (unsigned i = 0; i < itf.MemberCount; ++i) {
    // emplace keeps the first entry, so of two members with the same lower-case name the earlier
    // one is found.
    FByName.emplace(LowerAscii(itf.Members[i].Name), int(i));
    FById.emplace(itf.Members[i].Id, int(i));
    if (itf.Members[i].IsDefault) FDefault = int(i);
  }
}

int TInterfaceInfo::IndexOfName(std::string_view name) const {
  auto it = FByName.find(LowerAscii(name));
  return it == FByName.end() ? -1 : it->second;
}

int TInterfaceInfo::IndexOfName(std::u16string_view name) const {
  std::string narrow;
  narrow.reserve(name.size());
  for (char16_t c : name) {
    if (c > 0x7f) return -1;  // every member name is ASCII
    narrow += char(c);
  }
  return IndexOfName(std::string_view(narrow));
}

int TInterfaceInfo::IndexOfId(int memberId) const {
  auto it = FById.find(memberId);
  return it == FById.end() ? -1 : it->second;
}

TTypeLibraries::~TTypeLibraries() {
  // The infos hold pointers into the module, so they go before it is unloaded.
  FInterfaces.clear();
  if (FHandle) ::dlclose(FHandle);
}

bool TTypeLibraries::Load(const std::string& path) {
  if (FTables) return true;
  FHandle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) {
    const char* why = ::dlerror();
    FError = why ? why : path + ": cannot load";
    return false;
  }
  auto entry = reinterpret_cast<TScripTypesEntry>(::dlsym(FHandle, SCRIPTYPES_ENTRY));
  const TScripTypes* tables = entry ? entry() : nullptr;
  // The version is compared before the rest of the table is read, since another layout would make
  // those fields meaningless.
  if (!tables || tables->Abi != SCRIPTYPES_ABI) {
    FError = path + ": not a type-library module of this program";
    ::dlclose(FHandle);
    FHandle = nullptr;
    return false;
  }
  FTables = tables;
  for (unsigned l = 0; l < tables->LibraryCount; ++l)
    for (unsigned i = 0; i < tables->Libraries[l].InterfaceCount; ++i) {
      // The index is taken before the element is added, so it names the one pushed on the next
      // line.
      FByName.emplace(LowerAscii(tables->Libraries[l].Interfaces[i].Name), int(FInterfaces.size()));
      FInterfaces.emplace_back(tables->Libraries[l].Interfaces[i]);
      FLibraryOf.push_back(tables->Libraries[l].ResourceId);
    }
  return true;
}

const TInterfaceInfo* TTypeLibraries::Interface(std::string_view name) const {
  auto it = FByName.find(LowerAscii(name));
  return it == FByName.end() ? nullptr : &FInterfaces[it->second];
}

const TInterfaceInfo* TTypeLibraries::Interface(int resourceId, std::string_view name) const {
  auto it = FByName.find(LowerAscii(name));
  return it == FByName.end() || FLibraryOf[it->second] != resourceId ? nullptr : &FInterfaces[it->second];
}

}  // namespace qarvin
