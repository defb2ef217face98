/*
 * Checks ParseTypeLibSource, which turns the text of a type library description into libraries,
 * interfaces and members and fills a list of errors. One well-formed text is the base: the first
 * test reads its shapes back, and the fault tests swap pieces of it and look for the message. The
 * real source file must then parse without errors, and the last test runs the generator as a child
 * process on a bad and a good input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scriptypes/ScripTypes.h"
#include "scriptypes/TypeLibSource.h"

using namespace qarvin::scriptypes;

namespace {

// One small but complete library: every check below breaks exactly one thing in it.
const char* const kGood =
    "members 4\n"
    "library 1 lib {11111111-2222-3333-4444-555555555555} 1.0 0x409 1\n"
    "interface IThing {AAAAAAAA-2222-3333-4444-555555555555} 6\n"
    "201 get    BSTR         Name\n"
    "202 getput I4           Size\n"
    "204 method VARIANT_BOOL Run(BSTR strWhat, I4 nTimes)\n"
    "203 getput BSTR         Items[I4 Index] default\n";

// Swaps the first occurrence of from. The check is EXPECT because ASSERT returns without a value
// and so does not compile in a function that returns a string; when from is missing, the test
// fails and the text comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string Joined(const std::vector<std::string>& errors) {
  std::string all;
  for (const auto& e : errors) all += e + "\n";
  return all;
}

}  // namespace

TEST(TypeLibSource, ParsesMembersInVtableOrderWithTheirShapes) {
  std::vector<std::string> errors;
  TTypeLibSource src = ParseTypeLibSource(kGood, errors);
  ASSERT_TRUE(errors.empty()) << Joined(errors);
  ASSERT_EQ(src.Libraries.size(), 1u);
  const TLibrarySource& lib = src.Libraries[0];
  EXPECT_EQ(lib.Major, 1);
  EXPECT_EQ(lib.Locale, 0x409u);
  const auto& m = lib.Interfaces.at(0).Members;
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[2].Id, 204);  // order of the lines, not of the identifiers
  EXPECT_EQ(m[2].Kind, smMethod);
  EXPECT_EQ(m[2].Type, stBool);
  ASSERT_EQ(m[2].Args.size(), 2u);
  EXPECT_EQ(m[2].Args[1].Type, stI4);
  EXPECT_EQ(m[2].Args[1].Name, "nTimes");
  // The bracketed index of Items counts as its one argument, and the trailing default sets the
  // flag.
  EXPECT_EQ(m[3].Kind, smGetPut);
  EXPECT_TRUE(m[3].IsDefault);
  ASSERT_EQ(m[3].Args.size(), 1u);
  EXPECT_FALSE(m[0].IsDefault);
}

TEST(TypeLibSource, RefusesEveryFaultWithItsLine) {
  struct TCase {
    const char* what;
    std::string from, to;
    std::string expected;
  };
  // The vtable case rests on a getput property taking two entries: Name 1, Size 2, Run 1 and Items
  // 2 make 6, though there are only 4 members.
  const TCase cases[] = {
      {"total count", "members 4", "members 5", "declares 5 members but lists 4"},
      {"vtable count", "} 6\n", "} 5\n", "declares 5 vtable entries but its members make 6"},
      {"interface count", "0x409 1", "0x409 2", "declares 2 interfaces but has 1"},
      {"duplicate member id", "204 method", "202 method", "line 6: IThing: duplicate member id 202"},
      {"name clash ignoring case", "Run(", "SIZE(", "line 6: IThing: SIZE clashes ignoring case with line 5"},
      {"exact duplicate name", "Run(", "Size(", "clashes ignoring case"},
      {"unknown result type", "VARIANT_BOOL Run", "BOOL Run", "line 6: unknown type \"BOOL\""},
      {"unknown argument type", "I4 nTimes", "INT nTimes", "line 6: unknown type \"INT\""},
      {"unknown property type", "BSTR         Name", "String Name", "line 4: unknown type \"String\""},
      {"unknown kind", "get    BSTR", "read BSTR", "unknown kind \"read\""},
      {"method without arguments list", "Run(BSTR strWhat, I4 nTimes)", "Run", "a method needs its argument list"},
      {"property with call arguments", "Items[I4 Index]", "Items(I4 Index)", "methods take (arguments)"},
      {"property without a type", "get    BSTR", "get -", "a property needs a type"},
      {"bad identifier", "{AAAAAAAA-2222", "{AAAAAAAX-2222", "expected: interface"},
      {"duplicate guid", "{AAAAAAAA-2222", "{11111111-2222", "duplicate identifier"},
      {"stray line", "members 4\n", "members 4\nfoo\n", "unknown line \"foo\""},
      {"default method", "I4 nTimes)", "I4 nTimes) default", "only a property can be the default member"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> errors;
    ParseTypeLibSource(Replace(kGood, c.from, c.to), errors);
    // Looks inside the joined messages, so further errors that follow from the same swap do not
    // fail the case.
    EXPECT_NE(Joined(errors).find(c.expected), std::string::npos) << c.what << ":\n" << Joined(errors);
  }
}

TEST(TypeLibSource, TwoInterfacesWhoseNamesDifferOnlyInCaseClash) {
  // The added interface brings one member, so both declared counts go up by one; otherwise the
  // text would hold count faults as well.
  std::string text = Replace(kGood, "members 4", "members 5");
  text = Replace(text, "0x409 1", "0x409 2");
  text += "interface ITHING {BBBBBBBB-2222-3333-4444-555555555555} 1\n201 method - Go()\n";
  std::vector<std::string> errors;
  ParseTypeLibSource(text, errors);
  EXPECT_NE(Joined(errors).find("interface ITHING clashes"), std::string::npos) << Joined(errors);
}

TEST(TypeLibSource, TheShippedSourceIsClean) {
  std::ifstream in(QARVIN_SOURCE_DIR "/src/scriptypes/TypeLibraries.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> errors;
  TTypeLibSource src = ParseTypeLibSource(text.str(), errors);
  EXPECT_TRUE(errors.empty()) << Joined(errors);
  // This fails too when the file could not be opened, since the parsed text would then be empty.
  EXPECT_EQ(src.MemberCount, 616u);
}

// The build step itself: a faulty source stops it with a message and leaves no output behind.
TEST(TypeLibSource, GeneratorFailsWithoutWritingOnABadSource) {
  char dir[] = "/tmp/scriptypes-genXXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string bad = std::string(dir) + "/bad.txt", good = std::string(dir) + "/good.txt";
  const std::string out = std::string(dir) + "/out.c";
  // Each temporary stream closes at the end of its statement, so the file is complete before the
  // generator reads it.
  std::ofstream(bad) << Replace(kGood, "members 4", "members 3");
  std::ofstream(good) << kGood;
  auto run = [&](const std::string& input) {
    // With leak detection on, a leak in a sanitizer build would make the exit status non-zero, and
    // the good source would seem refused.
    const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + QARVIN_SCRIPTYPES_GEN + "' '" + input +
                            "' '" + out + "' 2>/dev/null";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The bad source goes first: both runs share one output path, so after a good run the file would
  // exist anyway.
  EXPECT_NE(run(bad), 0);
  struct stat st;
  EXPECT_NE(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(run(good), 0);
  std::ifstream gen(out);
  std::stringstream c;
  c << gen.rdbuf();
  EXPECT_NE(c.str().find("{204, 0, 0, 11, 2, "), std::string::npos) << c.str();
  std::system((std::string("rm -rf '") + dir + "'").c_str());
}
