#include <gtest/gtest.h>

#include <algorithm>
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

// Records of more lines than one chunk holds: the lines on both sides of a chunk's edge.
TEST(OutputLines, ManyLinesKeepTheirTextAcrossRecordChunks) {
  TOutputLines lines;
  for (int i = 0; i < 200000; ++i) lines.Append(DecodeUtf8(std::to_string(i)));
  ASSERT_EQ(lines.Count(), 200000u);
  for (std::size_t i : {0u, 65535u, 65536u, 65537u, 131072u, 199999u})
    EXPECT_EQ(EncodeUtf8(lines.Line(i)), std::to_string(i));
  EXPECT_EQ(lines.Line(200000), u"");
  lines.Clear();
  lines.Append(u"again");
  EXPECT_EQ(lines.Line(0), u"again");
}

// Two streams standing in for a tool's pipes, taken pass by pass into one store of lines.
class StreamRoundsTest : public ::testing::Test {
 protected:
  std::string FWaiting[2];
  TLineSplitter FSplit[2];
  TOutputLines FLines;
  std::size_t FPassTaken = 0, FLargestPass = 0;
  int FPasses = 0;
  std::size_t FShortBy = 0;  // what the output stream announces but never gives

  bool Pass(TStreamRounds& rounds) {
    FPassTaken = 0;
    auto available = [this](int s) { return FWaiting[s].size() + (s == 0 ? FShortBy : 0); };
    auto take = [this](int s, std::size_t most) {
      const std::string piece = FWaiting[s].substr(0, most);
      FWaiting[s].erase(0, piece.size());
      FSplit[s].Feed(DecodeUtf8(piece), [this](std::u16string_view l) { FLines.Append(l); });
      FPassTaken += piece.size();
      return piece.size();
    };
    const bool left = rounds.Pass(available, take);
    FLargestPass = std::max(FLargestPass, FPassTaken);
    ++FPasses;
    return left;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < FLines.Count(); ++i) out.push_back(EncodeUtf8(FLines.Line(i)));
    return out;
  }
};

// Megabytes waiting at once are taken over many bounded passes; every line comes out whole and in
// order, the output's before the errors that waited beside it.
TEST_F(StreamRoundsTest, AHugeArrivalIsTakenInBoundedPassesWithLinesWholeAndInOrder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 100000; ++i) {
    expected.push_back("out " + std::to_string(i) + std::string(i % 37, '.'));
    FWaiting[0] += expected.back() + "\n";
  }
  FWaiting[1] = "err 1\nerr 2\n";
  expected.push_back("err 1");
  expected.push_back("err 2");
  TStreamRounds rounds(65536);
  while (Pass(rounds)) ASSERT_LT(FPasses, 10000);
  EXPECT_LE(FLargestPass, 65536u);
  EXPECT_GT(FPasses, 40);
  EXPECT_EQ(Lines(), expected);
}

// What arrives on the output while a round is under way waits for the errors that were there first.
TEST_F(StreamRoundsTest, OutputArrivingDuringARoundComesAfterTheErrorsWaitingBeforeIt) {
  FWaiting[0] = std::string(100, 'a') + "\n";
  FWaiting[1] = "error\n";
  TStreamRounds rounds(64);
  EXPECT_TRUE(Pass(rounds));  // 64 of the 101 output bytes
  FWaiting[0] += "later\n";
  while (Pass(rounds)) ASSERT_LT(FPasses, 100);
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(100, 'a'), "error", "later"}));
}

// A stream that announces bytes it never gives ends the pass instead of asking for ever.
TEST_F(StreamRoundsTest, AStreamGivingLessThanItAnnouncesEndsThePass) {
  FWaiting[0] = "out\n";
  FWaiting[1] = "err\n";
  FShortBy = 10;
  TStreamRounds rounds(1024);
  EXPECT_FALSE(Pass(rounds));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"out"}));
  FShortBy = 0;
  EXPECT_FALSE(Pass(rounds));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"out", "err"}));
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
