#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/Unicode.h"
#include "tools/ToolOutput.h"

namespace qarvin {
namespace {

std::vector<std::string> Split(const std::vector<std::u16string>& pieces) {
  TLineSplitter s;
  std::vector<std::string> lines;
  auto emit = [&](std::u16string_view l) { lines.push_back(EncodeUtf8(l)); };
  for (const auto& p : pieces) s.Feed(p, emit);
  s.Finish(emit);
  return lines;
}

TEST(LineSplitter, LineEndsOfEveryKindAndLinesSplitAcrossReads) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split({u"a\nb\r\nc\rd"}), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(Split({u"a\r", u"\nb\n"}), (V{"a", "b"}));  // CR LF split between two reads
  EXPECT_EQ(Split({u"a\r", u"\rb"}), (V{"a", "", "b"}));
  EXPECT_EQ(Split({u"hel", u"lo wo", u"rld\n", u"x"}), (V{"hello world", "x"}));
  EXPECT_EQ(Split({u"\n\n"}), (V{"", ""}));
  EXPECT_EQ(Split({u"", u"a", u""}), (V{"a"}));
  EXPECT_EQ(Split({}), V{});
}

TEST(OutputLines, StoresLinesAcrossBlocksAndClears) {
  TOutputLines lines;
  const std::u16string big(1 << 20, u'x');
  lines.Append(u"first");
  lines.Append(big);  // does not fit the first block's rest: a block of its own
  lines.Append(u"");
  lines.Append(u"last");
  ASSERT_EQ(lines.Count(), 4u);
  EXPECT_EQ(lines.Line(0), u"first");
  EXPECT_EQ(lines.Line(1), big);
  EXPECT_EQ(lines.Line(2), u"");
  EXPECT_EQ(lines.Line(3), u"last");
  EXPECT_EQ(lines.Line(4), u"");
  EXPECT_EQ(lines.Characters(), big.size() + 9);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0u);
}

TEST(OutputJump, CompilerAndGrepLinesPointIntoFiles) {
  auto isFile = [](const std::u16string& p) { return p == u"/w/src/a.cpp" || p == u"/abs/b.h"; };
  struct TCase {
    const char16_t* Line;
    bool Found;
    const char16_t* Path;
    int Line_, Column;
  } cases[] = {
      {u"src/a.cpp:12:5: error: x", true, u"/w/src/a.cpp", 12, 5},
      {u"/abs/b.h:7: note", true, u"/abs/b.h", 7, 0},
      {u"src/a.cpp(3/4/2):text", true, u"/w/src/a.cpp", 3, 4},
      {u"src/a.cpp", true, u"/w/src/a.cpp", 0, 0},
      {u"src/a.cpp:x", true, u"/w/src/a.cpp", 0, 0},
      {u"nothing here", false, u"", 0, 0},
  };
  for (const TCase& k : cases) {
    const auto jump = ParseOutputJump(k.Line, u"/w", isFile);
    ASSERT_EQ(jump.has_value(), k.Found) << EncodeUtf8(k.Line);
    if (!jump) continue;
    EXPECT_EQ(jump->Path, k.Path);
    EXPECT_EQ(jump->Line, k.Line_);
    EXPECT_EQ(jump->Column, k.Column);
  }
}

}  // namespace
}  // namespace qarvin
