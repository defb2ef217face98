/*
 * Checks how an external tool's command line and working folder are built from templates with
 * percent codes. A made-up editor context supplies the values, and most expectations compare the
 * expanded text directly. The quoting test goes further: it hands finished command lines to the
 * real shell and compares what the started program prints, so a quoting rule is judged by its
 * effect and not by its spelling. It needs a POSIX shell and a writable temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "encoding/Unicode.h"
#include "tools/ToolParams.h"

namespace qarvin {
namespace {

// Only the file name varies between tests; an empty one stands for an untitled document.
TToolContext Context(std::u16string file) {
  TToolContext c;
  c.FileName = std::move(file);
  c.EditorPath = u"/opt/qarvin/bin/qarvin";
  c.SystemRoot = u"/";
  c.SystemFolder = u"/usr/bin";
  c.ProgramsFolder = u"/opt";
  c.TempFolder = u"/tmp";
  c.DocumentsFolder = u"/home/u/Documents";
  c.ProjectItemPath = u"/home/u/proj";
  c.CaretLine = 12;
  c.CaretColumn = 5;
  return c;
}

std::string Utf8(const std::u16string& s) { return EncodeUtf8(s); }

// What /bin/sh prints for the command line, and nothing else.
std::string RunShell(const std::u16string& line) {
  // popen passes the line to /bin/sh, so quotes, dollar signs and backquotes get their real
  // meaning. Only standard output is captured.
  FILE* p = ::popen(Utf8(line).c_str(), "r");
  if (!p) return "<popen failed>";
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

TEST(ToolParams, EveryCodeOfTheParametersInPlainFileNames) {
  const TToolContext c = Context(u"/home/u/src/main.cpp");
  struct TCase {
    const char16_t* Templ;
    const char16_t* Expected;
  } cases[] = {
      {u"%f", u"'/home/u/src/main.cpp'"},
      {u"%n", u"'main.cpp'"},
      {u"%d", u"'/home/u/src'"},
      {u"%e %N %D", u"'/opt/qarvin/bin/qarvin' 'qarvin' '/opt/qarvin/bin'"},
      {u"%w|%s|%g|%t|%p", u"'/'|'/usr/bin'|'/opt'|'/tmp'|'/home/u/Documents'"},
      {u"-n %r -c %c", u"-n '12' -c '5'"},
      {u"100%% done", u"100% done"},
      {u"a%xb", u"a%b"},        // an unknown code: the percent sign alone
      {u"%j", u"%"},            // the project item belongs to working folders only
      {u"end%", u"end"},        // a final single percent sign goes
      {u"\"%f\"", u"\"/home/u/src/main.cpp\""},
      {u"'%n'", u"'main.cpp'"},
  };
  for (const TCase& k : cases) {
    // Reset for each case, so the check below shows that none of these templates sets it.
    bool wait = false;
    // The quotes depend on where the code stands: a bare %f brings its own single quotes, while
    // one already inside quotes adds none.
    EXPECT_EQ(Utf8(ExpandToolParams(c, k.Templ, wait)), Utf8(k.Expected)) << Utf8(k.Templ);
    EXPECT_FALSE(wait);
  }
}

TEST(ToolParams, WaitCodeLeavesNoTraceAndAsksToWait) {
  bool wait = false;
  // Both %W codes vanish from the text wherever they stand, and wait is set.
  EXPECT_EQ(Utf8(ExpandToolParams(Context(u"/a/b.txt"), u"%W-x %n%W", wait)), "-x 'b.txt'");
  EXPECT_TRUE(wait);
}

TEST(ToolParams, UntitledDocumentGivesEmptyFileCodes) {
  bool wait = false;
  // An empty value expands to nothing at all, not to a pair of quotes.
  EXPECT_EQ(Utf8(ExpandToolParams(Context(u""), u"[%f][%n][%d]", wait)), "[][][]");
}

TEST(ToolParams, WorkingFolderCodes) {
  const TToolContext c = Context(u"/home/u/src/main.cpp");
  // Unlike parameters, a working folder comes out as a plain path without shell quotes, and quotes
  // around the template are removed.
  EXPECT_EQ(Utf8(ExpandWorkDir(c, u"%d")), "/home/u/src");
  EXPECT_EQ(Utf8(ExpandWorkDir(c, u"%j/sub")), "/home/u/proj/sub");
  EXPECT_EQ(Utf8(ExpandWorkDir(c, u"\"%D\"")), "/opt/qarvin/bin");
  EXPECT_EQ(Utf8(ExpandWorkDir(c, u"%f%n%r%%")), "%%%%");  // parameter-only codes are not folders
  EXPECT_EQ(Utf8(ExpandWorkDir(c, u"")), "");
}

// Each hostile name, in each quoting context of the template, reaches the program as exactly its
// own text, and nothing in it is run.
TEST(ToolParams, HostileFileNamesAreQuotedForTheShellInEveryContext) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qarvin-quote-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::u16string folder = DecodeUtf8(dir.string());
  // The names cover both kinds of quotes, command substitution, backslashes, a variable, a leading
  // dash, a line break and Japanese text. No such file is created; only the names travel through
  // the shell.
  const std::u16string names[] = {
      u"a'; touch pwned #.txt", u"q'\"$(touch pwned) dir x`touch pwned`.txt", u"back\\slash \\\" $HOME.txt",
      u"-n.txt", u"new\nline;touch pwned.txt", u"日本語 ファイル.txt"};
  // A template, and the text before and after the value the program should see.
  struct TTemplate {
    const char16_t* Templ;
    const char16_t* Before;
    const char16_t* After;
    // True when the template uses %n, so the folder is not part of the expected value.
    bool NameOnly;
  } templates[] = {{u"%f", u"", u"", false},
                   {u"\"%f\"", u"", u"", false},
                   {u"'%f'", u"", u"", false},
                   {u"x\\%f", u"x", u"", false},  // the template's backslash would unquote the value: dropped
                   {u"\"pre-%n-post\"", u"pre-", u"-post", true}};
  for (const std::u16string& name : names) {
    const std::u16string file = folder + u"/" + name;
    for (const TTemplate& t : templates) {
      bool wait = false;
      // %%s expands to %s, so printf gets '<%s>' as its format. The angle brackets show where the
      // argument ends, and since printf repeats its format for further arguments, a name split in
      // two would print as <a><b>.
      const std::u16string params = ExpandToolParams(Context(file), u"'<%%s>' " + std::u16string(t.Templ), wait);
      // The line first enters the test's folder, so a touch that did run would leave its file
      // there. If cd fails, printf does not run and the comparison fails.
      const std::u16string line = u"cd " + ShellQuote(folder, TShellContext::Bare) + u" && " +
                                  ToolCommandLine(u"printf", params);
      const std::u16string expectedValue = t.Before + (t.NameOnly ? name : file) + t.After;
      EXPECT_EQ(RunShell(line), "<" + Utf8(expectedValue) + ">") << Utf8(line);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  // Also looks in the test's own working folder, where a command run before the cd would have put
  // the file.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // The checks above do not end the test on failure, so the folder is removed even after a
  // mismatch.
  std::filesystem::remove_all(dir);
}

TEST(ToolParams, ProgramPathLosesItsQuotesAndIsQuotedWhenItNeedsIt) {
  // The double quotes are taken off first; the space in the path then calls for the shell's single
  // quotes.
  EXPECT_EQ(Utf8(ToolProgram(u"\"/opt/my tool/run\"", u"/home/u")), "'/opt/my tool/run'");
  EXPECT_EQ(Utf8(ToolProgram(u"/usr/bin/sort", u"/home/u")), "/usr/bin/sort");
  // The slash that ends the home folder is not doubled when it replaces the tilde.
  EXPECT_EQ(Utf8(ToolProgram(u"~/bin/x", u"/home/u/")), "/home/u/bin/x");
  EXPECT_EQ(Utf8(ToolProgram(u"\"\"", u"/home/u")), "'\"\"'");  // too short to be a quoted path
  // Without parameters no trailing space is added.
  EXPECT_EQ(Utf8(ToolCommandLine(u"wc", u"")), "wc");
  EXPECT_EQ(Utf8(ToolCommandLine(u"wc", u"-l")), "wc -l");
}

}  // namespace
}  // namespace qarvin
