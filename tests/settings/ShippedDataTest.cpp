/*
 * Checks the data that ships with the program against the code that reads it: the default
 * Setting.xml, the file type sources and the data folder the build produces. Some tests work on
 * the source tree through kData, others on QARVIN_DATA_DIR, which has to be built before they run.
 * The type list in Setting.xml ties the parts together: it gives the names and the order in which
 * profiles are written, loaded and looked up. The last test feeds small faulty sources to the
 * source parser and compares its messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "TestUtil.h"
#include "encoding/Unicode.h"
#include "settings/FoundList.h"
#include "settings/ProfileFile.h"
#include "settings/ProfileSource.h"
#include "settings/Settings.h"
#include "settings/SettingsValues.h"
#include "syntax/ParseSource.h"
#include "syntax/StringParser.h"

namespace qarvin {
namespace {

namespace fs = std::filesystem;
const fs::path kData = fs::path(QARVIN_SOURCE_DIR) / "data";

TSettingsDocument ShippedSettings() {
  TSettingsDocument doc;
  EXPECT_EQ(doc.LoadFromFile((kData / "XML/Setting.xml").string()), TSettingsLoad::Loaded);
  return doc;
}

// Maps each type name to its parsed source. The name comes from the file name, so "C++.qft"
// defines the type "C++".
std::map<std::u16string, std::unique_ptr<TFoundation>> ShippedSources() {
  std::map<std::u16string, std::unique_ptr<TFoundation>> types;
  for (const auto& entry : fs::directory_iterator(kData / "filetypes-src")) {
    if (entry.path().extension() != ".qft") continue;
    auto t = std::make_unique<TFoundation>();
    std::string error;
    // A source with a mistake does not stop the loop, so one run reports the broken files
    // together, each with its path and line.
    EXPECT_TRUE(ParseProfileSource(test::ReadFile(entry.path().string()), *t, error))
        << entry.path() << ":" << error;
    t->Options.TypeName = DecodeUtf8(entry.path().stem().string());
    types[t->Options.TypeName] = std::move(t);
  }
  return types;
}

TEST(ShippedSettings, EveryNamedCommandExistsAndTheKeyMapIsComplete) {
  TSettingsDocument doc = ShippedSettings();
  TStartupSettings s;
  // Reading throws at an unknown name in the key, bar and popup lists, so getting through without
  // an exception shows that the commands named there exist.
  ASSERT_NO_THROW(TSettings::ReadStartup(doc, s));
  ASSERT_TRUE(s.Applied);
  for (size_t i = 1; i < 7; ++i) EXPECT_TRUE(s.ToolbarContents[i].HasButtons) << kToolbarNames[i];
  for (const auto& popup : s.Popups) EXPECT_FALSE(popup.empty());
  EXPECT_FALSE(s.TabPopup.empty());
  ASSERT_NE(s.Tab.Action, nullptr);

  std::map<std::string_view, int32_t> keys;
  std::set<int32_t> values;
  for (const auto& k : s.Keys) {
    // insert reports false when the value is already in the set, which means two commands claim
    // the same key.
    EXPECT_TRUE(values.insert(k.Key).second) << "key used twice: " << k.Key;
    keys[k.Command->Name] = k.Key;
  }
  const std::pair<std::string_view, int32_t> expected[] = {
      {"ActFileNew", kCtrlKey | 'N'}, {"ActFileOpen", kCtrlKey | 'O'}, {"ActFileSave", kCtrlKey | 'S'},
      {"ActFind", kCtrlKey | 'F'},    {"ActFindNext", 0x72},             {"ActFindPrev", kShiftKey | 0x72},
      {"ActReplace", kCtrlKey | 'H'}, {"ActJump", kCtrlKey | 'G'},       {"ActUndo", kCtrlKey | 'Z'},
      {"ActRedo", kCtrlKey | 'Y'},    {"ActCut", kCtrlKey | 'X'},        {"ActCopy", kCtrlKey | 'C'},
      {"ActPaste", kCtrlKey | 'V'},   {"ActSelectAll", kCtrlKey | 'A'},  {"ActPrint", kCtrlKey | 'P'},
      {"ActClose", kCtrlKey | 'W'},   {"ActNextDoc", kCtrlKey | 0x09},   {"ActShowHelp", 0x70}};
  // A command without a key gets 0 from operator[], so a missing entry shows up as a wrong key and
  // needs no check of its own.
  for (const auto& [name, key] : expected) EXPECT_EQ(keys[name], key) << name;

  for (const auto& m : s.Macros) EXPECT_TRUE(fs::exists(kData / "Macros" / EncodeUtf8(m.Src))) << EncodeUtf8(m.Src);
  EXPECT_TRUE(fs::exists(kData / "Events/Events.js"));
  for (const char* folder : {"XML", "Complete", "Macros", "Projects", "Events", "filetypes-src"})
    EXPECT_TRUE(fs::is_directory(kData / folder)) << folder;
}

TEST(ShippedProfiles, EveryTypeLoadsRoundTripsAndLinks) {
  auto sources = ShippedSources();
  TSettingsDocument doc = ShippedSettings();
  const auto order = TSettings::ReadFileTypes(doc);
  // ReadFileTypes drops repeated names, so equal counts together with the lookup of each name
  // below mean that the list and the sources hold the same types.
  ASSERT_EQ(order.size(), sources.size());
  ASSERT_EQ(order.front(), u"Text");

  test::TTempDir dir;
  fs::create_directories(dir.Path() / "FileType");
  TFoundList written;
  for (const auto& name : order) {
    ASSERT_TRUE(sources.count(name)) << EncodeUtf8(name);
    // The list takes ownership of what it is given, and the sources are needed again for the
    // comparison further down, so it gets copies.
    auto copy = std::make_unique<TFoundation>();
    copy->Assign(*sources[name]);
    copy->Options.TypeName = name;
    written.AddProfile(std::move(copy));
  }
  TSettingsDocument scratch;
  // SaveProfiles is given the FileType folder itself, while ProfilePath below starts from the
  // folder above it, with a trailing slash.
  ASSERT_EQ(written.SaveProfiles(scratch, (dir.Path() / "FileType").string()), 0u);

  std::vector<std::string> paths;
  for (const auto& name : order) paths.push_back(ProfilePath(dir.Path().string() + "/", name));
  TFoundList list;
  EXPECT_EQ(list.LoadProfiles(paths), 0u);
  ASSERT_EQ(list.ProfileCount(), order.size());
  EXPECT_FALSE(CheckTypeList(list));
  for (size_t i = 0; i < list.ProfileCount(); ++i) {
    const TFoundation& loaded = *list.Profile(i);
    TFoundation& source = *sources[order[i]];
    // Both sides must be in the same state before their written forms are compared; without this
    // step the source would lack the prepared word list.
    source.ReserveList.BuildHash();  // as loading does
    EXPECT_EQ(WriteProfile(loaded), WriteProfile(source)) << EncodeUtf8(order[i]);
    for (size_t n = 0; n < 5; ++n)
      if (!loaded.LinkNames[n].empty()) {
        // A link name without a resolved type would mean that the profile refers to a type that is
        // not in the list.
        EXPECT_NE(loaded.LinkedTypes[n], nullptr) << EncodeUtf8(loaded.LinkNames[n]);
      }
    if (!loaded.Options.Extensions.empty()) {
      EXPECT_FALSE(loaded.Options.DefaultExt.empty());
    }
  }
  const TFoundation* html = list.FindProfile(u"HTML");
  ASSERT_NE(html, nullptr);
  // Linked types are pointers to the profiles of the same list, not copies, so comparing addresses
  // is enough. The slot order counts: JavaScript is first, CSS second.
  EXPECT_EQ(html->LinkedTypes[0], list.FindProfile(u"JavaScript"));
  EXPECT_EQ(html->LinkedTypes[1], list.FindProfile(u"CSS"));
  EXPECT_EQ(html->HasTags, 1);

  // "x.H" shows that the case of the extension does not matter, Rakefile and Makefile are found by
  // their whole name, and a file that nothing matches falls back to Text.
  struct { const char16_t* file; const char16_t* type; } choices[] = {
      {u"notes.txt", u"Text"},   {u"main.cpp", u"C++"},     {u"x.H", u"C++"},           {u"Program.cs", u"C#"},
      {u"A.java", u"Java"},      {u"app.ts", u"JavaScript"}, {u"setup.py", u"Python"},  {u"Rakefile", u"Ruby"},
      {u"x.pm", u"Perl"},        {u"index.php", u"PHP"},    {u"build.sh", u"Shell"},    {u"q.sql", u"SQL"},
      {u"index.html", u"HTML"},  {u"site.css", u"CSS"},     {u"pom.xml", u"XML"},       {u"README.md", u"Markdown"},
      {u"my.ini", u"INI"},       {u"Makefile", u"Makefile"}, {u"unknown.bin", u"Text"}};
  for (const auto& c : choices)
    EXPECT_EQ(list.Profile(list.ProfileIndexForFile(c.file))->Options.TypeName, c.type) << EncodeUtf8(c.file);
}

TEST(ShippedProfiles, TheBuildMadeTheDataFolder) {
  const fs::path built = QARVIN_DATA_DIR;
  for (const char* folder : {"XML", "FileType", "Complete", "Macros", "Projects", "Events"})
    EXPECT_TRUE(fs::is_directory(built / folder)) << folder;
  TSettingsDocument doc;
  ASSERT_EQ(doc.LoadFromFile((built / "XML/Setting.xml").string()), TSettingsLoad::Loaded);
  std::vector<std::string> paths;
  // The built Setting.xml itself says which profiles must exist, so a type added to the list
  // without a built profile makes the load below fail.
  for (const auto& name : TSettings::ReadFileTypes(doc)) paths.push_back(ProfilePath(built.string() + "/", name));
  TFoundList list;
  EXPECT_EQ(list.LoadProfiles(paths), 0u);
  EXPECT_EQ(list.ProfileCount(), paths.size());
  // One known word per language is enough to show that the dictionary was found and read.
  auto cpp = ReadCompletionDictionary(CompletionDictionaryPath(built.string() + "/", u"C++"));
  EXPECT_TRUE(std::any_of(cpp.begin(), cpp.end(), [](const auto& e) { return e.Element == u"constexpr"; }));
  auto php = ReadCompletionDictionary(CompletionDictionaryPath(built.string() + "/", u"PHP"));
  EXPECT_TRUE(std::any_of(php.begin(), php.end(), [](const auto& e) { return e.Element == u"echo"; }));
}

// The shipped types colour what a programmer expects, linked languages included.
TEST(ShippedProfiles, ColourCodeAsExpected) {
  const fs::path built = QARVIN_DATA_DIR;
  TSettingsDocument doc;
  ASSERT_EQ(doc.LoadFromFile((built / "XML/Setting.xml").string()), TSettingsLoad::Loaded);
  std::vector<std::string> paths;
  for (const auto& name : TSettings::ReadFileTypes(doc)) paths.push_back(ProfilePath(built.string() + "/", name));
  TFoundList list;
  list.LoadProfiles(paths);
  auto kindsOf = [](const TFoundation& type, const std::u16string& text) {
    TTextRows rows(text);
    auto parser = type.CreateParser(rows);
    // The whole text is parsed before a row is coloured, since the colour of a row can depend on
    // earlier ones, as inside a block comment or a script element.
    parser->ParseRows(0, rows.RowCount() - 1);
    std::vector<std::vector<uint16_t>> kinds;
    for (int r = 0; r < rows.RowCount(); ++r) {
      parser->ColorRow(r);
      std::vector<uint16_t> row;
      // The parser leaves its result in a shared buffer that the next ColorRow call fills again,
      // so the kinds are copied out row by row.
      for (int i = 0; i < rows.RowLength(r); ++i) row.push_back(ColumnAttrBuffer()[i].Kind);
      kinds.push_back(std::move(row));
    }
    return kinds;
  };
  const TFoundation* cpp = list.FindProfile(u"C++");
  ASSERT_NE(cpp, nullptr);
  auto k = kindsOf(*cpp, u"int x = 0x1F; // note\n/* block */ \"s\\\"q\"");
  EXPECT_EQ(k[0][0], 15);   // reserved word
  EXPECT_EQ(k[0][8], 56);   // hexadecimal number
  EXPECT_EQ(k[0][14], 11);  // line comment
  EXPECT_NE(k[1][3], 18);   // inside the block comment: no plain letters
  EXPECT_EQ(k[1][12], 60);  // string
  EXPECT_EQ(k[1][16], 60);  // the escaped quote does not end it

  const TFoundation* html = list.FindProfile(u"HTML");
  ASSERT_NE(html, nullptr);
  // Six lines, so that the script and style contents start on rows of their own. Row 2 is the
  // "var" line, and column 7 of row 5 is the "c" of "color".
  k = kindsOf(*html, u"<p class=\"a\">x</p>\n<script>\nvar y = 1;\n</script>\n<style>\nbody { color: red; }\n</style>");
  EXPECT_EQ(k[0][0], 68);  // tag start
  EXPECT_EQ(k[0][1], 70);  // element
  EXPECT_EQ(k[0][3], 71);  // attribute
  EXPECT_EQ(k[2][0], 15);  // "var" coloured by the linked JavaScript type
  EXPECT_EQ(k[5][7], 15);  // "color" coloured by the linked CSS type
}

TEST(ProfileSource, ReportsTheLineOfAMistake) {
  struct { const char* source; const char* error; } cases[] = {
      {"[options]\nmasks = *.x\ntab-width = four\n", "line 3: not a number: four"},
      {"[colors]\nbase = #12345 none -\n", "line 2: not a colour: #12345"},
      {"[colors]\ndigit = none none - \"0x\"\n", "line 2: this item takes no texts: digit"},
      {"[nonsense]\n", "line 1: unknown section [nonsense]"},
      {"masks = *.x\n", "line 1: text outside a section"},
      {"[links]\n6 = \"<a\" \"</a>\" X\n", "line 2: links are numbered 1 to 5"},
      {"[comments]\n\"/*\" \"*/\n", "line 2: unclosed quote"},
      {"[patterns]\n\"\\[x\\]\" #0000FF none u\n", "line 2: unknown escape \\[ (write \\\\ for a backslash)"}};
  for (const auto& c : cases) {
    TFoundation t;
    std::string error;
    EXPECT_FALSE(ParseProfileSource(c.source, t, error));
    EXPECT_EQ(error, c.error);
  }
  TFoundation t;
  std::string error;
  ASSERT_TRUE(ParseProfileSource("[colors]\nquote1 = #FF0000 none bu \"\\\"\" \"\\\\\"\n[guides]\n80 sys:15\n", t, error))
      << error;
  // Colours are written as red, green, blue but stored with red in the lowest byte: #FF0000
  // becomes 0x0000FF.
  EXPECT_EQ(t.Colors.Items(ciQuote1)->Fore, 0x0000FFu);
  EXPECT_EQ(t.Colors.Items(ciQuote1)->Style, 5);
  // The escapes are resolved while parsing, so each text is a single character here.
  EXPECT_EQ(t.Colors.ItemEx(ciQuote1)->Text1, u"\"");
  EXPECT_EQ(t.Colors.ItemEx(ciQuote1)->Text2, u"\\");
  // A system colour keeps its number in the low byte and is marked by 0xFF in the top byte: sys:15
  // becomes 0xFF00000F.
  EXPECT_EQ(t.VertLines.at(0).Color, 0xFF00000Fu);
}

}  // namespace
}  // namespace qarvin
