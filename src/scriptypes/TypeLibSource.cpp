/*
 * Turns the line-based description of the type libraries into a tree of libraries, interfaces and
 * members, and prints that tree as C tables. ParseTypeLibSource first reads line by line, hanging
 * each interface on the latest library and each member on the latest interface, so the order of
 * lines carries the structure. It then checks the whole tree for counts and clashes. Faults are
 * gathered in the errors list instead of ending the parse, and the tree is returned either way, so
 * a caller must find that list empty before passing the tree to EmitTables.
 */
#include "scriptypes/TypeLibSource.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>

#include "scriptypes/ScripTypes.h"

namespace qarvin::scriptypes {

namespace {

// Gives the key for comparisons that ignore case. The cast to unsigned char is needed because
// std::tolower is undefined for negative char values.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Also takes off the CR that a file with CR LF line ends leaves before each LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The words are views into s, not copies, so they live only as long as the text behind it. The
// member parser also uses their addresses to find its place in the line.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

bool Number(std::string_view s, long long& value) {
  int base = 10;
  // More than two characters are required, so a bare "0x" is read as decimal and refused at the x.
  // "0x1F" gives 31.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // The whole word must be used up, so "12a" is refused although its start is a number.
  return ec == std::errc() && end == s.data() + s.size();
}

bool IsIdent(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool IsGuid(std::string_view s) {
  // {8-4-4-4-12} hexadecimal digits
  static const int groups[] = {8, 4, 4, 4, 12};
  // The length is 32 digits, 4 hyphens and 2 braces. Testing it first keeps the indexing below
  // inside the string.
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  size_t i = 1;
  for (int g = 0; g < 5; ++g) {
    for (int k = 0; k < groups[g]; ++k, ++i)
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    // Steps over the hyphen as it tests it; the last group has none after it, only the closing
    // brace.
    if (g < 4 && s[i++] != '-') return false;
  }
  return true;
}

std::string At(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

// Gives -1 for an unknown name and 0 for "-", so callers can tell an error from a method without a
// result.
int TypeCode(std::string_view name) {
  static const std::map<std::string_view, int> codes = {
      {"-", stNone},        {"I4", stI4},           {"BSTR", stBstr}, {"IDispatch", stDispatch},
      {"VARIANT_BOOL", stBool}, {"VARIANT", stVariant}, {"UI1", stUI1}, {"UI2", stUI2}, {"UI4", stUI4}};
  auto it = codes.find(name);
  return it == codes.end() ? -1 : it->second;
}

TTypeLibSource ParseTypeLibSource(std::string_view text, std::vector<std::string>& errors) {
  TTypeLibSource src;
  bool haveTotal = false;
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    // The last line may lack its LF: find then gives npos, the line is all that remains, and the
    // text becomes empty, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counted before blank lines and comments are skipped, so messages give the line number an
    // editor shows.
    ++lineNo;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    auto w = Words(line);
    if (w[0] == "members") {
      long long n = 0;
      if (w.size() != 2 || !Number(w[1], n) || n < 0) {
        // A faulty line is reported and left out, and reading goes on, so one run can show several
        // faults. Some later messages may only follow from the first, since a refused interface
        // line leaves its members to the interface before it.
        errors.push_back(At(lineNo, "expected: members <count>"));
        continue;
      }
      src.MemberCount = static_cast<unsigned>(n);
      haveTotal = true;
    } else if (w[0] == "library") {
      TLibrarySource lib;
      lib.Line = lineNo;
      long long id = 0, locale = 0, count = 0;
      // The version is split only when the word count is right; otherwise npos stands in and the
      // test below refuses the line.
      size_t dot = w.size() == 7 ? w[4].find('.') : std::string_view::npos;
      long long major = 0, minor = 0;
      // The word count comes first in the test because the terms after it index into w. A version
      // of "2.5" gives major 2 and minor 5.
      if (w.size() != 7 || !Number(w[1], id) || !IsIdent(w[2]) || !IsGuid(w[3]) || dot == std::string_view::npos ||
          !Number(w[4].substr(0, dot), major) || !Number(w[4].substr(dot + 1), minor) || !Number(w[5], locale) ||
          !Number(w[6], count)) {
        errors.push_back(At(lineNo, "expected: library <id> <name> <guid> <major.minor> <locale> <interfaces>"));
        continue;
      }
      lib.ResourceId = static_cast<int>(id);
      // Copied out of the views, so that the result does not depend on the source text staying
      // alive.
      lib.Name = std::string(w[2]);
      lib.Guid = std::string(w[3]);
      lib.Major = static_cast<unsigned short>(major);
      lib.Minor = static_cast<unsigned short>(minor);
      lib.Locale = static_cast<unsigned>(locale);
      lib.InterfaceCount = static_cast<unsigned>(count);
      src.Libraries.push_back(std::move(lib));
    } else if (w[0] == "interface") {
      long long entries = 0;
      if (w.size() != 4 || !IsIdent(w[1]) || !IsGuid(w[2]) || !Number(w[3], entries)) {
        errors.push_back(At(lineNo, "expected: interface <name> <guid> <vtable entries>"));
        continue;
      }
      if (src.Libraries.empty()) {
        errors.push_back(At(lineNo, "interface outside a library"));
        continue;
      }
      TInterfaceSource itf;
      itf.Line = lineNo;
      itf.Name = std::string(w[1]);
      itf.Guid = std::string(w[2]);
      itf.VtableEntries = static_cast<unsigned>(entries);
      src.Libraries.back().Interfaces.push_back(std::move(itf));
    } else if (std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      if (src.Libraries.empty() || src.Libraries.back().Interfaces.empty()) {
        errors.push_back(At(lineNo, "member outside an interface"));
        continue;
      }
      TMemberSource m;
      m.Line = lineNo;
      long long id = 0;
      if (w.size() < 4 || !Number(w[0], id)) {
        errors.push_back(At(lineNo, "expected: <id> <kind> <type> <name>..."));
        continue;
      }
      m.Id = static_cast<int>(id);
      if (w[1] == "method") m.Kind = smMethod;
      else if (w[1] == "get") m.Kind = smGet;
      else if (w[1] == "getput") m.Kind = smGetPut;
      else {
        errors.push_back(At(lineNo, "unknown kind \"" + std::string(w[1]) + "\""));
        continue;
      }
      int type = TypeCode(w[2]);
      if (type < 0) {
        errors.push_back(At(lineNo, "unknown type \"" + std::string(w[2]) + "\""));
        continue;
      }
      // The "-" type means no result, which makes sense for a method but leaves a property without
      // a value.
      if (type == stNone && m.Kind != smMethod) {
        errors.push_back(At(lineNo, "a property needs a type"));
        continue;
      }
      m.Type = static_cast<unsigned short>(type);
      // The rest: name, then (arguments) or [index arguments], then an optional "default".
      std::string_view rest = line.substr(w[3].data() - line.data());
      // Taken from the line instead of the words, because an argument list may hold blanks.
      // "Item[I4 index] default" becomes "Item[I4 index]" with the flag set. The blank in the
      // suffix keeps a member that is itself named default from losing its name.
      if (rest.size() >= 8 && rest.substr(rest.size() - 8) == " default") {
        m.IsDefault = true;
        rest = Trim(rest.substr(0, rest.size() - 8));
      }
      // Without a bracket open is npos, and the name is then the whole rest.
      size_t open = rest.find_first_of("([");
      m.Name = std::string(rest.substr(0, open));
      if (!IsIdent(m.Name)) {
        errors.push_back(At(lineNo, "bad member name \"" + m.Name + "\""));
        continue;
      }
      if (m.IsDefault && m.Kind == smMethod) {
        errors.push_back(At(lineNo, "only a property can be the default member"));
        continue;
      }
      if (open == std::string_view::npos) {
        if (m.Kind == smMethod) {
          errors.push_back(At(lineNo, "a method needs its argument list"));
          continue;
        }
      } else {
        char close = rest[open] == '(' ? ')' : ']';
        // Round brackets must go with methods and square ones with properties, and the closing one
        // must be the last character.
        if ((rest[open] == '(') != (m.Kind == smMethod) || rest.back() != close) {
          errors.push_back(At(lineNo, "methods take (arguments), properties [index arguments]"));
          continue;
        }
        // The length cannot wrap, as the test above proved a closing bracket after the opening
        // one. For "Item[I4 index]" the size is 14 and open is 4, which leaves the 8 characters
        // "I4 index". Empty brackets skip the loop and give no arguments.
        std::string_view list = Trim(rest.substr(open + 1, rest.size() - open - 2));
        bool bad = false;
        while (!list.empty()) {
          size_t comma = list.find(',');
          auto arg = Words(list.substr(0, comma));
          list = comma == std::string_view::npos ? std::string_view() : Trim(list.substr(comma + 1));
          // Looked up only for two words, so that a malformed argument gets the message about its
          // form and not the one about its type.
          int at = arg.size() == 2 ? TypeCode(arg[0]) : -1;
          if (arg.size() != 2 || !IsIdent(arg[1])) {
            errors.push_back(At(lineNo, "an argument is <type> <name>"));
            // A continue here would only go on with the argument loop, so the flag carries the
            // refusal out to the line loop.
            bad = true;
            break;
          }
          // Zero is refused along with -1: "-" is a valid type name, but an argument must have a
          // value.
          if (at <= 0) {
            errors.push_back(At(lineNo, "unknown type \"" + std::string(arg[0]) + "\""));
            bad = true;
            break;
          }
          m.Args.push_back({static_cast<unsigned short>(at), std::string(arg[1])});
        }
        if (bad) continue;
        if (m.Kind != smMethod && m.Args.empty()) {
          errors.push_back(At(lineNo, "an indexed property needs an index"));
          continue;
        }
      }
      src.Libraries.back().Interfaces.back().Members.push_back(std::move(m));
    } else {
      errors.push_back(At(lineNo, "unknown line \"" + std::string(w[0]) + "\""));
    }
  }

  // The checks over the whole: counts, identifiers, names.
  if (!haveTotal) errors.push_back("no \"members\" line");
  // Counted over all libraries and compared at the end with the members line, so a line lost from
  // the source or added by mistake shows up.
  unsigned total = 0;
  // These maps are shared by all libraries, so interface names must differ across the whole file.
  // Libraries and interfaces also share one set of identifiers. Both are keyed in lower case, so a
  // difference in case alone is still a clash.
  std::map<std::string, int> interfaceNames, guids;
  std::set<int> resourceIds;
  for (const TLibrarySource& lib : src.Libraries) {
    if (!resourceIds.insert(lib.ResourceId).second)
      errors.push_back(At(lib.Line, "duplicate library resource id " + std::to_string(lib.ResourceId)));
    if (!guids.emplace(Lower(lib.Guid), lib.Line).second) errors.push_back(At(lib.Line, "duplicate identifier " + lib.Guid));
    if (lib.Interfaces.size() != lib.InterfaceCount)
      errors.push_back(At(lib.Line, "library " + lib.Name + " declares " + std::to_string(lib.InterfaceCount) +
                                        " interfaces but has " + std::to_string(lib.Interfaces.size())));
    for (const TInterfaceSource& itf : lib.Interfaces) {
      auto [it, fresh] = interfaceNames.emplace(Lower(itf.Name), itf.Line);
      if (!fresh)
        errors.push_back(At(itf.Line, "interface " + itf.Name + " clashes with the one on line " + std::to_string(it->second)));
      if (!guids.emplace(Lower(itf.Guid), itf.Line).second) errors.push_back(At(itf.Line, "duplicate identifier " + itf.Guid));
      unsigned entries = 0, defaults = 0;
      std::map<int, int> ids;
      std::map<std::string, int> names;
      for (const TMemberSource& m : itf.Members) {
        // A read/write property takes two vtable entries, its get and its put. A method, a
        // read-only property and a read/write one together make 4 entries but 3 members.
        entries += m.Kind == smGetPut ? 2 : 1;
        defaults += m.IsDefault;
        // Ids and names are checked within one interface only, so another interface may use them
        // again. The stored line lets the message point to the earlier member.
        auto [id, idFresh] = ids.emplace(m.Id, m.Line);
        if (!idFresh)
          errors.push_back(At(m.Line, itf.Name + ": duplicate member id " + std::to_string(m.Id) + " (line " +
                                          std::to_string(id->second) + ")"));
        auto [nm, nameFresh] = names.emplace(Lower(m.Name), m.Line);
        if (!nameFresh)
          errors.push_back(At(m.Line, itf.Name + ": " + m.Name + " clashes ignoring case with line " +
                                          std::to_string(nm->second)));
      }
      if (defaults > 1) errors.push_back(At(itf.Line, itf.Name + " has more than one default member"));
      if (entries != itf.VtableEntries)
        errors.push_back(At(itf.Line, itf.Name + " declares " + std::to_string(itf.VtableEntries) +
                                          " vtable entries but its members make " + std::to_string(entries)));
      total += static_cast<unsigned>(itf.Members.size());
    }
  }
  // Skipped when the members line is absent, as that was already reported and there is no count to
  // compare with.
  if (haveTotal && total != src.MemberCount)
    errors.push_back("the file declares " + std::to_string(src.MemberCount) + " members but lists " + std::to_string(total));
  return src;
}

// Writes the tables from the inside out, arguments, members, interfaces and then libraries,
// because C needs each array declared before another one refers to it. Arrays are named by
// position, so no name from the source becomes a C identifier: a0_2_5 holds the arguments of
// member 5 in interface 2 of library 0, counting from 0.
std::string EmitTables(const TTypeLibSource& source) {
  std::string out;
  out += "/* Generated from TypeLibraries.txt at build time; edit that file instead. */\n";
  out += "#include \"scriptypes/ScripTypes.h\"\n\n";
  // No escaping is needed for parsed names and identifiers: IsIdent and IsGuid let through no
  // quotes or backslashes.
  auto quote = [](const std::string& s) { return "\"" + s + "\""; };
  char buf[256];
  for (size_t l = 0; l < source.Libraries.size(); ++l) {
    const TLibrarySource& lib = source.Libraries[l];
    for (size_t i = 0; i < lib.Interfaces.size(); ++i) {
      const TInterfaceSource& itf = lib.Interfaces[i];
      for (size_t m = 0; m < itf.Members.size(); ++m) {
        const TMemberSource& mem = itf.Members[m];
        // A member without arguments gets no array, and its row below holds 0 as a null pointer.
        if (mem.Args.empty()) continue;
        std::snprintf(buf, sizeof buf, "static const TScripArg a%zu_%zu_%zu[] = {", l, i, m);
        out += buf;
        for (const TArgSource& a : mem.Args) out += "{" + std::to_string(a.Type) + ", " + quote(a.Name) + "}, ";
        out += "};\n";
      }
      std::snprintf(buf, sizeof buf, "static const TScripMember m%zu_%zu[] = {\n", l, i);
      out += buf;
      for (size_t m = 0; m < itf.Members.size(); ++m) {
        const TMemberSource& mem = itf.Members[m];
        std::string args = "0";
        if (!mem.Args.empty()) {
          std::snprintf(buf, sizeof buf, "a%zu_%zu_%zu", l, i, m);
          args = buf;
        }
        // The values are positional, so their order must stay that of the fields in TScripMember;
        // the interface and library rows depend on their structures in the same way. Rows keep the
        // source order, which serves as the vtable order.
        out += "  {" + std::to_string(mem.Id) + ", " + std::to_string(mem.Kind) + ", " + std::to_string(mem.IsDefault) +
               ", " + std::to_string(mem.Type) + ", " + std::to_string(mem.Args.size()) + ", " + args + ", " +
               quote(mem.Name) + "},\n";
      }
      out += "};\n";
    }
    std::snprintf(buf, sizeof buf, "static const TScripInterface i%zu[] = {\n", l);
    out += buf;
    for (size_t i = 0; i < lib.Interfaces.size(); ++i) {
      const TInterfaceSource& itf = lib.Interfaces[i];
      std::snprintf(buf, sizeof buf, "m%zu_%zu", l, i);
      out += "  {" + quote(itf.Name) + ", " + quote(itf.Guid) + ", " + std::to_string(itf.VtableEntries) + ", " +
             std::to_string(itf.Members.size()) + ", " + buf + "},\n";
    }
    out += "};\n\n";
  }
  out += "static const TScripLibrary libraries[] = {\n";
  for (size_t l = 0; l < source.Libraries.size(); ++l) {
    const TLibrarySource& lib = source.Libraries[l];
    // The interface count comes from the list itself, so it matches the length of the array the
    // row points to.
    std::snprintf(buf, sizeof buf, "  {%d, \"%s\", \"%s\", %u, %u, 0x%x, %zu, i%zu},\n", lib.ResourceId, lib.Name.c_str(),
                  lib.Guid.c_str(), lib.Major, lib.Minor, lib.Locale, lib.Interfaces.size(), l);
    out += buf;
  }
  out += "};\n\n";
  // The macro's name is written, not its value, so the number is filled in when the C file is
  // compiled against ScripTypes.h.
  out += "static const TScripTypes tables = {SCRIPTYPES_ABI, " + std::to_string(source.Libraries.size()) + ", libraries};\n\n";
  // Everything else written here is static, so this function is the one way to the tables. Its
  // name must match SCRIPTYPES_ENTRY, and the attribute keeps it exported even when the library is
  // built with hidden symbols.
  out += "__attribute__((visibility(\"default\"))) const TScripTypes* ScripTypesTables(void) { return &tables; }\n";
  return out;
}

}  // namespace qarvin::scriptypes
