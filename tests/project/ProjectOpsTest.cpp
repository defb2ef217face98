/*
 * Checks the operations on a project tree: making items from paths, moving them to the recycle
 * box, scanning folders, sorting, copying fields between items, repairing paths and expanding
 * command parameters. Most tests build a small tree, and because new items are inserted at the
 * front, the expected order is the reverse of the order of the calls. Tests that need real files
 * create them in a TempDir, which deletes them when it goes out of scope. The parameter test
 * passes its expanded text to a real shell to see which arguments arrive.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "encoding/Unicode.h"
#include "project/ProjectFile.h"
#include "project/ProjectOps.h"

namespace qarvin {
namespace {

namespace fs = std::filesystem;

std::vector<std::u16string> Captions(const TProjectNode* n) {
  std::vector<std::u16string> out;
  for (auto& c : n->Children) out.push_back(c->Caption);
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "qarvin-project-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer it is given, so it needs a writable
    // string and not a literal.
    FPath = mkdtemp(t.data());
  }
  // remove_all deletes symbolic links without following them, so the link that a test points back
  // at this folder does no harm.
  ~TempDir() { fs::remove_all(FPath); }
  std::string Touch(const std::string& rel) {
    const fs::path p = fs::path(FPath) / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the path is returned.
    std::ofstream(p) << "x";
    return p.string();
  }
  std::u16string U(const std::string& rel = {}) const { return DecodeUtf8(rel.empty() ? FPath : FPath + "/" + rel); }
  std::string FPath;
};

TEST(ProjectItems, AFileBecomesTheItemItsExtensionCallsFor) {
  struct Case {
    std::u16string path;
    std::uint8_t kind;
    std::u16string lang;
  } cases[] = {
      {u"/p/setup.EXE", 9, u""}, {u"/p/run.vbs", 10, u"VBScript"}, {u"/p/a.JS", 10, u"JScript"},
      {u"/p/readme", 8, u""},    {u"/p/a.txt", 8, u""},
  };
  for (const Case& c : cases) {
    auto n = MakeFileItem(c.path);
    EXPECT_EQ(n->Kind(), c.kind) << EncodeUtf8(c.path);
    EXPECT_EQ(n->Data.Lang, c.lang);
    EXPECT_EQ(n->Data.WorkDir, u"/p");
    EXPECT_EQ(n->Caption, ProjectFileName(c.path));
    EXPECT_EQ(n->Data.Reserved, 1u);
    // An application (kind 9) keeps the path in AppPath, and the other kinds keep it in Path.
    EXPECT_EQ(c.kind == 9 ? n->Data.AppPath : n->Data.Path, c.path);
  }
}

TEST(ProjectItems, NewItemsGoFirstAndNeverIntoTheRecycleBox) {
  TProjectTree t;
  // A fresh tree has no project yet, and a null parent is refused with an exception.
  EXPECT_THROW(AddFileItem(t, nullptr, u"/a"), TProjectError);
  t.New(u"P");
  AddFileItem(t, t.ProjectRoot(), u"/d/one");
  AddFileItem(t, t.ProjectRoot(), u"/d/two");
  EXPECT_EQ(Captions(t.ProjectRoot()), (std::vector<std::u16string>{u"two", u"one"}));
  // Adding "under" a leaf adds beside it.
  AddFileItem(t, t.ProjectRoot()->Children[1].get(), u"/d/three");
  EXPECT_EQ(Captions(t.ProjectRoot()), (std::vector<std::u16string>{u"three", u"two", u"one"}));
  MoveToRecycleBox(t, t.ProjectRoot()->Children[0].get());
  try {
    // The target is an item inside the box, not the box itself, so the check has to cover
    // everything below it too.
    AddFileItem(t, t.RecycleBox()->Children[0].get(), u"/d/x.exe");
    FAIL() << "added inside the recycle box";
  } catch (const TProjectError& e) {
    EXPECT_EQ(e.Message(), u"Application node making error.");
  }
  // Neither root can be moved into the box, nor can an item that is already there.
  EXPECT_THROW(MoveToRecycleBox(t, t.ProjectRoot()), TProjectError);
  EXPECT_THROW(MoveToRecycleBox(t, t.RecycleBox()), TProjectError);
  EXPECT_THROW(MoveToRecycleBox(t, t.RecycleBox()->Children[0].get()), TProjectError);
  // The box keeps the order things arrived in.
  MoveToRecycleBox(t, t.ProjectRoot()->Children[0].get());
  EXPECT_EQ(Captions(t.RecycleBox()), (std::vector<std::u16string>{u"three", u"two"}));
  // The result tells whether there was anything to remove, so a second call returns false.
  EXPECT_TRUE(EmptyRecycleBox(t));
  EXPECT_FALSE(EmptyRecycleBox(t));
  // What remains is the project root, the recycle box and the item named one.
  EXPECT_EQ(t.Count(), 3u);
}

TEST(ProjectItems, FixedTextEscapes) {
  struct Case {
    std::u16string in, out;
    std::ptrdiff_t caret;
  } cases[] = {
      {u"(\\c)\\n;", u"()\n;", 1},
      {u"a\\tb\\\\c", u"a\tb\\c", -1},
      {u"\\x stays", u"\\x stays", -1},
      {u"end\\", u"end", -1},
      {u"\\c1\\c2", u"12", 0},
  };
  // Caret is the position of the first \c in the expanded text, or -1 without one: for \c1\c2 both
  // markers are removed and the caret is 0. An unknown escape stays as written, and a lone
  // backslash at the end is dropped.
  for (const Case& c : cases) {
    const TFixedText t = ExpandFixedText(c.in);
    EXPECT_EQ(t.Text, c.out) << EncodeUtf8(c.in);
    EXPECT_EQ(t.Caret, c.caret) << EncodeUtf8(c.in);
  }
  // Both kinds of line end are accepted, and the blank line makes no item, which leaves three.
  auto items = FixedTextsFromText(u"first\r\n\r\nsecond\nthird");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Caption, u"first");
  EXPECT_EQ(items[2]->Data.Path, u"third");
  EXPECT_EQ(items[2]->Kind(), 11);
}

TEST(ProjectFolders, ScanTakesMaskedFilesAndSubfoldersButNoLinkedFolderOrFifo) {
  TempDir d;
  d.Touch("b.txt");
  d.Touch("a.TXT");
  d.Touch("c.cpp");
  d.Touch("sub/inner.txt");
  // This link leads back to the scanned folder, so following it would make the scan descend
  // without end.
  fs::create_directory_symlink(d.FPath, d.FPath + "/loop");
  fs::create_symlink(d.FPath + "/b.txt", d.FPath + "/link.txt");
  // The pipe's name matches the mask, so it has to be left out because of its type. Opening a pipe
  // for reading can block until something writes to it.
  ASSERT_EQ(mkfifo((d.FPath + "/pipe.txt").c_str(), 0600), 0);

  TFolderScan scan;
  // A mask without a star, .txt, works as an extension and ignores case, since a.TXT is expected
  // below.
  scan.Masks = SplitProjectMasks(u".txt; *.h");
  auto items = ScanFolder(d.U(), scan);
  std::vector<std::u16string> captions;
  for (auto& i : items) captions.push_back(i->Caption);
  EXPECT_EQ(captions, (std::vector<std::u16string>{u"a.TXT", u"b.txt", u"link.txt", u"sub"}));
  EXPECT_EQ(items[3]->Kind(), 2);
  EXPECT_EQ(items[3]->Data.Path, d.U("sub"));
  ASSERT_EQ(items[3]->Children.size(), 1u);
  EXPECT_EQ(items[3]->Children[0]->Data.Path, d.U("sub/inner.txt"));

  // Stopping after the second entry keeps what was found so far.
  TFolderScan stop;
  // The callback receives the number of entries done so far and returns false at 2, which ends the
  // scan with two items kept.
  stop.Progress = [](std::size_t done) { return done < 2; };
  EXPECT_EQ(ScanFolder(d.U(), stop).size(), 2u);
  EXPECT_TRUE(stop.Cancelled);
}

TEST(ProjectOps, SortPutsGroupsFirstAndComparesWithoutCase) {
  TProjectTree t;
  t.New(u"P");
  TProjectNode* root = t.ProjectRoot();
  for (const char16_t* f : {u"/d/b.txt", u"/d/A.cpp", u"/d/c.h", u"/d/a.txt"}) AddFileItem(t, root, f);
  std::vector<std::unique_ptr<TProjectNode>> g;
  g.push_back(MakeGroupItem(u"zz", u"", 2));
  TProjectNode* group = t.InsertFirst(root, std::move(g));
  AddFileItem(t, group, u"/d/x");
  AddFileItem(t, group, u"/d/y");

  // Before this call the root holds zz, a.txt, c.h, A.cpp and b.txt, so index 1 is the leaf a.txt.
  SortItems(t, root->Children[1].get(), false, false);  // a leaf sorts its parent
  EXPECT_EQ(Captions(root), (std::vector<std::u16string>{u"zz", u"A.cpp", u"a.txt", u"b.txt", u"c.h"}));
  // A shallow sort leaves the group's own children alone.
  EXPECT_EQ(Captions(group), (std::vector<std::u16string>{u"y", u"x"}));
  // With both flags set, files are ordered by extension first (cpp, h, txt) and then by name, and
  // the children of groups are sorted too.
  SortItems(t, root, true, true);
  EXPECT_EQ(Captions(root), (std::vector<std::u16string>{u"zz", u"A.cpp", u"c.h", u"a.txt", u"b.txt"}));
  EXPECT_EQ(Captions(group), (std::vector<std::u16string>{u"x", u"y"}));
  // Sorting moves the nodes, so each stored row has to be brought in line with the new position.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(root->Children[static_cast<std::size_t>(i)]->Row(), i);
}

TEST(ProjectOps, UnifyGivesFileItemsTheTickedFieldsOnly) {
  TProjectTree t;
  t.New(u"P");
  TProjectNode* a = AddFileItem(t, t.ProjectRoot(), u"/d/a.c");
  TProjectNode* b = AddFileItem(t, t.ProjectRoot(), u"/d/b.c");
  TProjectNode* h = AddFileItem(t, t.ProjectRoot(), u"/d/c.h");
  a->Data.AppPath = u"/usr/bin/gcc";
  a->Data.Params = u"-c";
  a->Data.Action = 2;
  TUnifyChoice choice;
  // AppPath and Action are to be copied, and SameExtension limits the targets to .c files. Params
  // is left out, so b keeps its empty value.
  choice.AppPath = choice.Action = choice.SameExtension = true;
  // The count of 2 includes the source item a, as b is the only other .c file.
  EXPECT_EQ(UnifyFileItems(t, *a, choice), 2);
  EXPECT_EQ(b->Data.AppPath, u"/usr/bin/gcc");
  EXPECT_EQ(b->Data.Action, 2);
  EXPECT_TRUE(b->Data.Params.empty());
  EXPECT_TRUE(h->Data.AppPath.empty());
}

TEST(ProjectOps, RebuildRepairsItemsWhoseFileIsInTheNewFolder) {
  TempDir d;
  d.Touch("new/a.txt");
  d.Touch("new/src/b.c");
  TProjectTree t;
  t.New(u"P");
  TProjectNode* root = t.ProjectRoot();
  // The folder ends in a slash here, but the repaired WorkDir is expected without one.
  root->Data.Path = d.U("new/");
  AddFileItem(t, root, u"/old/a.txt");
  AddFileItem(t, root, u"/old/gone.txt");
  std::vector<std::unique_ptr<TProjectNode>> g;
  g.push_back(MakeGroupItem(u"src", d.U("new/src"), 2));
  TProjectNode* group = t.InsertFirst(root, std::move(g));
  AddFileItem(t, group, u"/old/src/b.c");
  auto exists = [](const std::u16string& p) { return fs::is_regular_file(fs::path(EncodeUtf8(p))); };
  // Only the two items whose file name exists in the folder of their parent are changed; gone.txt
  // keeps its old path.
  EXPECT_EQ(RebuildPaths(root, exists), 2);
  EXPECT_EQ(group->Children[0]->Data.Path, d.U("new/src/b.c"));
  EXPECT_EQ(group->Children[0]->Data.WorkDir, d.U("new/src"));
  // The group was inserted last and sits at index 0, so gone.txt is at 1 and a.txt at 2.
  EXPECT_EQ(root->Children[2]->Data.Path, d.U("new/a.txt"));
  EXPECT_EQ(root->Children[2]->Data.WorkDir, d.U("new"));
  EXPECT_EQ(root->Children[1]->Data.Path, u"/old/gone.txt");

  // The recycle box's helpers find the broken link and the empty group.
  auto broken = BrokenLinkItems(t, exists);
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0]->Caption, u"gone.txt");
  // The group src still holds b.c, so no group is reported as empty.
  EXPECT_TRUE(EmptyGroups(t).empty());
}

TEST(ProjectOps, ProjectFilesForASearchTakeFilesAndMacrosBelowTheGroup) {
  TProjectTree t;
  t.New(u"P");
  AddFileItem(t, t.ProjectRoot(), u"/d/outside.txt");
  std::vector<std::unique_ptr<TProjectNode>> g;
  g.push_back(MakeGroupItem(u"g", u"", 2));
  TProjectNode* group = t.InsertFirst(t.ProjectRoot(), std::move(g));
  AddFileItem(t, group, u"/d/tool.exe");
  AddFileItem(t, group, u"/d/m.js");
  TProjectNode* f = AddFileItem(t, group, u"/d/f.txt");
  // Starting from a file, the search covers the whole group that contains it. tool.exe is an
  // application and is left out, and outside.txt lies above the group.
  EXPECT_EQ(ProjectItemFiles(f), (std::vector<std::u16string>{u"/d/f.txt", u"/d/m.js"}));
  // From the project root the result is outside.txt, f.txt and m.js.
  EXPECT_EQ(ProjectItemFiles(t.ProjectRoot()).size(), 3u);
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

// What /bin/sh makes of a command line: its arguments, one per line.
std::string ShellArgs(const std::u16string& params) {
  // The shell's printf repeats its format for each argument, so every argument comes out in its
  // own angle brackets and a value that was split shows up as extra lines.
  const std::string cmd = "printf '<%s>\\n' " + EncodeUtf8(params);
  std::string out;
  // If the shell cannot be started the result is empty, and the comparison in the test fails.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(ProjectParams, SubstitutedValuesStayOneArgumentInEveryQuotingContext) {
  TempDir d;
  TParamContext c;
  // The name contains both kinds of quote, a semicolon, a hash sign, a command substitution and
  // backticks, each of which a shell would act on outside suitable quoting. It is used only as
  // text, and no such file is created.
  c.File = d.U() + u"/a'; touch pwned #\"$(x)`y`.txt";
  c.Line = 12;
  c.Column = 3;
  const std::string file = EncodeUtf8(c.File);
  struct Case {
    std::u16string tmpl;
    std::string args;
  } cases[] = {
      {u"%f", "<" + file + ">\n"},
      {u"\"%f\"", "<" + file + ">\n"},
      {u"'%f'", "<" + file + ">\n"},
      {u"-l%r:%c \"at %n\"", "<-l12:3>\n<at a'; touch pwned #\"$(x)`y`.txt>\n"},
      {u"100%% %x%W", "<100%>\n<%>\n"},
  };
  // The first three templates put the same value unquoted, in double quotes and in single quotes,
  // and all must yield the same single argument. In the fourth, %r is the line, %c the column and
  // %n the name without its folder.
  for (const Case& k : cases) {
    const std::u16string expanded = ExpandItemParams(k.tmpl, c);
    EXPECT_EQ(ShellArgs(expanded), k.args) << EncodeUtf8(expanded);
  }
  // Had the shell run the touch inside the name, the file would appear in the current folder.
  EXPECT_FALSE(fs::exists("pwned"));
  // In a working directory %d gives the folder of File, %f adds nothing, and the percent at the
  // end stays.
  EXPECT_EQ(ExpandItemWorkDir(u"%d/%f%", c), d.U() + u"/%");
}

}  // namespace
}  // namespace qarvin
