/*
 * Tests the type tables of a shared library from outside. One test reads the file as raw ELF and
 * shows that it needs no other library and no foreign symbol. The others load it, call its entry
 * function and walk the returned tables, which nest libraries, interfaces, members and arguments.
 * They compare the tables with fixed values, with a few entries that must keep their odd form, and
 * with the text source parsed again at run time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "scriptypes/ScripTypes.h"
#include "scriptypes/TypeLibSource.h"

using namespace qarvin::scriptypes;

namespace {

// The stream iterator takes the bytes as they are, without skipping whitespace. A file that cannot
// be opened gives an empty vector, which the size check in Dependencies then reports.
std::vector<char> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The dynamic section's NEEDED entries and the undefined dynamic symbols of a 64-bit ELF file.
void Dependencies(const std::vector<char>& elf, std::vector<std::string>& needed, std::vector<std::string>& undefined) {
  // ASSERT macros return from the function they stand in, which must be void, so the results go
  // out through the two references.
  ASSERT_GE(elf.size(), sizeof(Elf64_Ehdr));
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(elf.data());
  ASSERT_EQ(std::memcmp(eh->e_ident, ELFMAG, SELFMAG), 0);
  // The structures used below have the 64-bit layout; a 32-bit file would be misread.
  ASSERT_EQ(eh->e_ident[EI_CLASS], ELFCLASS64);
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(elf.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    // For the two section kinds handled below, sh_link is the index of the section with their
    // strings, and names are offsets into it. For other kinds the pointer goes unused.
    const char* strtab = elf.data() + sh[sh[i].sh_link].sh_offset;
    if (sh[i].sh_type == SHT_DYNAMIC) {
      const auto* d = reinterpret_cast<const Elf64_Dyn*>(elf.data() + sh[i].sh_offset);
      for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Dyn); ++k)
        if (d[k].d_tag == DT_NEEDED) needed.push_back(strtab + d[k].d_un.d_val);
    } else if (sh[i].sh_type == SHT_DYNSYM) {
      const auto* s = reinterpret_cast<const Elf64_Sym*>(elf.data() + sh[i].sh_offset);
      // Entry 0 of an ELF symbol table is a reserved null symbol that counts as undefined.
      // Starting there would report an empty name for any library.
      for (size_t k = 1; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k)
        if (s[k].st_shndx == SHN_UNDEF) undefined.push_back(strtab + s[k].st_name);
    }
  }
}

// Loads the library for each test and fetches its tables. The tables belong to the library, so
// pointers into them are valid until TearDown closes it.
class ScripTypesLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the symbols at once, so a missing one fails here and not in the middle of
    // a test.
    FHandle = ::dlopen(QARVIN_SCRIPTYPES_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FHandle, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<TScripTypesEntry>(::dlsym(FHandle, SCRIPTYPES_ENTRY));
    ASSERT_NE(entry, nullptr);
    FTables = entry();
    ASSERT_NE(FTables, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the handle may be null.
    if (FHandle) ::dlclose(FHandle);
  }
  // Searches the libraries in order and returns the first interface with exactly this name, or
  // null, so callers assert the result before using it.
  const TScripInterface* Find(const char* name) const {
    for (unsigned l = 0; l < FTables->LibraryCount; ++l)
      for (unsigned i = 0; i < FTables->Libraries[l].InterfaceCount; ++i)
        if (std::strcmp(FTables->Libraries[l].Interfaces[i].Name, name) == 0) return &FTables->Libraries[l].Interfaces[i];
    return nullptr;
  }
  void* FHandle = nullptr;
  const TScripTypes* FTables = nullptr;
};

}  // namespace

TEST(ScripTypesModule, LinksAgainstNothing) {
  std::vector<std::string> needed, undefined;
  Dependencies(ReadAll(QARVIN_SCRIPTYPES_PATH), needed, undefined);
  // The message is built only when the check fails, so front() is not called on an empty vector.
  EXPECT_TRUE(needed.empty()) << needed.front();
  EXPECT_TRUE(undefined.empty()) << undefined.front();
}

TEST_F(ScripTypesLibrary, HoldsTheThreeLibraries) {
  EXPECT_EQ(FTables->Abi, unsigned(SCRIPTYPES_ABI));
  // Has to stop the test on a mismatch, because the loop below indexes three libraries.
  ASSERT_EQ(FTables->LibraryCount, 3u);
  struct {
    int id;
    const char* name;
    const char* guid;
    int major;
    unsigned interfaces;
  } const expected[] = {{1, "tlb", "{78F50F56-4BC6-4504-B018-52D4D0FF048C}", 1, 8},
                        {2, "Editor", "{10DE4C9D-68BA-4EC0-AB2D-903B0DFC613F}", 1, 6},
                        {3, "vcl", "{925BC915-1A5D-4DB2-B569-6950E22AA98D}", 2, 15}};
  unsigned members = 0;
  for (unsigned l = 0; l < 3; ++l) {
    const TScripLibrary& lib = FTables->Libraries[l];
    EXPECT_EQ(lib.ResourceId, expected[l].id);
    EXPECT_STREQ(lib.Name, expected[l].name);
    EXPECT_STREQ(lib.Guid, expected[l].guid);
    EXPECT_EQ(lib.Major, expected[l].major);
    EXPECT_EQ(lib.Minor, 0);
    EXPECT_EQ(lib.Locale, 0x409u);
    EXPECT_EQ(lib.InterfaceCount, expected[l].interfaces);
    for (unsigned i = 0; i < lib.InterfaceCount; ++i) {
      const TScripInterface& itf = lib.Interfaces[i];
      unsigned entries = 0;
      for (unsigned m = 0; m < itf.MemberCount; ++m) {
        // A property that can be read and written takes two vtable entries, any other member one:
        // three methods and two such properties make 8. The sum must equal the count stored with
        // the interface.
        entries += itf.Members[m].Kind == smGetPut ? 2 : 1;
        EXPECT_GE(itf.Members[m].Id, 201) << itf.Name << "." << itf.Members[m].Name;
      }
      EXPECT_EQ(entries, itf.VtableEntries) << itf.Name;
      members += itf.MemberCount;
    }
  }
  // The total over the three libraries catches a member lost or added together with its vtable
  // count, which the check per interface would let pass.
  EXPECT_EQ(members, 616u);
}

TEST_F(ScripTypesLibrary, KeepsTheTablesQuirks) {
  const TScripInterface* app = Find("IApp");
  ASSERT_NE(app, nullptr);
  EXPECT_STREQ(app->Guid, "{81AE8866-FCC0-49B0-BBB9-D34D7090E01B}");
  // The seventeenth vtable entry carries member id 204.
  EXPECT_STREQ(app->Members[16].Name, "Actions");
  EXPECT_EQ(app->Members[16].Id, 204);
  EXPECT_EQ(app->Members[16].Type, stDispatch);
  // The argument types are compared by position, as the order is part of the call.
  const TScripMember& key = app->Members[5];
  EXPECT_STREQ(key.Name, "KeyEmulate");
  ASSERT_EQ(key.ArgCount, 5);
  const unsigned short keyTypes[] = {stI4, stUI2, stUI1, stUI1, stUI1};
  for (int a = 0; a < 5; ++a) EXPECT_EQ(key.Args[a].Type, keyTypes[a]);
  EXPECT_STREQ(key.Args[1].Name, "CharCode");

  const TScripInterface* bar = Find("IVCLProgressBar");
  ASSERT_NE(bar, nullptr);
  bool visble = false, visible = false;
  for (unsigned m = 0; m < bar->MemberCount; ++m) {
    visble |= std::strcmp(bar->Members[m].Name, "visble") == 0;
    visible |= std::strcmp(bar->Members[m].Name, "visible") == 0;
  }
  // The table spells this member "visble". Looking for both spellings catches a corrected name as
  // well as a second entry added beside it.
  EXPECT_TRUE(visble);
  EXPECT_FALSE(visible);

  const TScripInterface* list = Find("IStringList");
  ASSERT_NE(list, nullptr);
  // The default member is found by its flag and not by name, so the checks below also show that
  // the flag sits on Items.
  const TScripMember* items = nullptr;
  for (unsigned m = 0; m < list->MemberCount; ++m)
    if (list->Members[m].IsDefault) items = &list->Members[m];
  ASSERT_NE(items, nullptr);
  EXPECT_STREQ(items->Name, "Items");
  EXPECT_EQ(items->Id, 215);
  EXPECT_EQ(items->Kind, smGetPut);
  EXPECT_EQ(items->ArgCount, 1);
}

// Everything the source says reaches the shared object unchanged, member by member.
TEST_F(ScripTypesLibrary, MatchesItsSourceMemberByMember) {
  std::ifstream in(QARVIN_SOURCE_DIR "/src/scriptypes/TypeLibraries.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> errors;
  TTypeLibSource src = ParseTypeLibSource(text.str(), errors);
  ASSERT_TRUE(errors.empty());
  // Source and tables are paired by position, so a changed order fails too. The sizes are asserted
  // at each level before the loops index into them.
  ASSERT_EQ(src.Libraries.size(), FTables->LibraryCount);
  for (unsigned l = 0; l < FTables->LibraryCount; ++l) {
    const TScripLibrary& lib = FTables->Libraries[l];
    ASSERT_EQ(src.Libraries[l].Interfaces.size(), lib.InterfaceCount);
    for (unsigned i = 0; i < lib.InterfaceCount; ++i) {
      const TScripInterface& itf = lib.Interfaces[i];
      const TInterfaceSource& s = src.Libraries[l].Interfaces[i];
      EXPECT_EQ(s.Name, itf.Name);
      EXPECT_EQ(s.Guid, itf.Guid);
      ASSERT_EQ(s.Members.size(), itf.MemberCount) << itf.Name;
      for (unsigned m = 0; m < itf.MemberCount; ++m) {
        const TScripMember& mem = itf.Members[m];
        const TMemberSource& sm = s.Members[m];
        // Adds the interface and member name to failures in this pass of the loop, since the
        // checks below carry no message of their own.
        SCOPED_TRACE(std::string(itf.Name) + "." + mem.Name);
        EXPECT_EQ(sm.Name, mem.Name);
        EXPECT_EQ(sm.Id, mem.Id);
        EXPECT_EQ(sm.Kind, mem.Kind);
        EXPECT_EQ(sm.Type, mem.Type);
        EXPECT_EQ(sm.IsDefault, bool(mem.IsDefault));
        ASSERT_EQ(sm.Args.size(), mem.ArgCount);
        for (unsigned a = 0; a < mem.ArgCount; ++a) {
          EXPECT_EQ(sm.Args[a].Type, mem.Args[a].Type);
          EXPECT_EQ(sm.Args[a].Name, mem.Args[a].Name);
        }
      }
    }
  }
}
