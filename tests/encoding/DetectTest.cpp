#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "TestSupport.h"
#include "encoding/CodePage.h"
#include "encoding/Detect.h"
#include "encoding/Jis.h"
#include "encoding/Unicode.h"

namespace qarvin {
namespace {

using testing::Bytes;
using testing::U8;

int Detect(const std::string& s, std::size_t limit = 0) { return DetectCodePage(U8(s), s.size(), limit); }

TEST(DetectCodePage, TestsRunInOrder) {
  const std::string sjis = EncodeShiftJis(u"日本語のテキスト");
  const std::string euc = EncodeEucJp(u"日本語のテキスト");
  const struct { const char* what; std::string bytes; int expected; } cases[] = {
      {"empty", "", 932},
      {"only FF FE", Bytes({0xFF, 0xFE}), 1200},
      {"FF FE 00 00", Bytes({0xFF, 0xFE, 0, 0}), 12000},
      {"FF FE 00 only three", Bytes({0xFF, 0xFE, 0}), 1200},
      {"FE FF", Bytes({0xFE, 0xFF, 0, 'a'}), 1201},
      {"EF BB BF", Bytes({0xEF, 0xBB, 0xBF}), 65002},
      {"00 00 FE FF", Bytes({0, 0, 0xFE, 0xFF}), 12001},
      {"one byte", "a", 932},
      {"plain ASCII", "hello world\r\n", 932},
      {"UTF-8 kanji", "\xE6\x97\xA5\xE6\x9C\xAC", 65001},
      {"UTF-8 also valid Shift-JIS", "\xC3\xA9t\xC3\xA9", 65001},
      {"lone C0", "ab\xC0", 932},
      {"lone F8", "ab\xF8", -1},
      {"UTF-8 cut at the end", "ab\xE6\x97", 932},
      {"zero byte", std::string("ab\0cd", 5), -2},
      {"zero byte and UTF-8", std::string("\xE6\x97\xA5\0", 4), 65001},
      {"UTF-7", "Hi Mom -+Jjo--!", 65000},
      {"UTF-7 plus minus", "1 +- 1", 65000},
      {"not UTF-7: C++", "C++ is fun", 932},
      {"JIS escape", "abc\x1B$Bxyz\x1B(B", 50220},
      {"JIS 0201 escape", "\x1B(I1", 50220},
      {"escape after a high byte", "\x82\xA0\x1B$B", 932},
      {"Shift-JIS", sjis, 932},
      {"EUC-JP", euc, 51932},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.bytes), c.expected) << c.what;
}

TEST(DetectCodePage, EqualPairCountsFavourShiftJis) {
  // E0 A1 is a pair in both; equal counts give Shift-JIS.
  EXPECT_EQ(GuessJapaneseCodePage(U8(std::string("\xE0\xA1")), 2), 932);
  // 8F A1 A1 counts three EUC pair bytes against Shift-JIS's two (8F A1) plus a lone A1.
  EXPECT_EQ(GuessJapaneseCodePage(U8(std::string("\x8F\xA1\xA1")), 3), 51932);
}

TEST(DetectCodePage, BothCheckersFailingStopsTheScan) {
  // FD kills Shift-JIS, 80 kills EUC-JP: the EUC count (2) beats Shift-JIS (0).
  EXPECT_EQ(GuessJapaneseCodePage(U8(std::string("\xA4\xA2\xFD\x80 rest")), 8), 51932);
  EXPECT_EQ(GuessJapaneseCodePage(U8(std::string("\x80\xFD")), 2), -1);
}

TEST(DetectCodePage, LimitRestrictsTheStatistics) {
  // The zero byte lies beyond the examined range: not zero-byte text.
  const std::string s("abcdef\0", 7);
  EXPECT_EQ(Detect(s), -2);
  EXPECT_EQ(Detect(s, 4), 932);
  // A UTF-8 sequence that starts inside the range may end beyond it.
  EXPECT_TRUE(IsUtf8Text(U8(std::string("a\xE6\x97\xA5")), 4, 2));
}

// The heuristic exactly as written, one byte at a time, without any fast path: the optimised scan
// must agree with it on every input.
int ReferenceGuess(const unsigned char* d, std::size_t range) {
  bool escapes = true, high = false, sjisAlive = true, eucAlive = true;
  std::size_t sjisPos = 0, eucPos = 0, sjisCount = 0, eucCount = 0;
  auto in = [&](std::size_t k, int lo, int hi) { return k < range && d[k] >= lo && d[k] <= hi; };
  for (std::size_t i = 0; i < range; ++i) {
    const unsigned char b = d[i];
    if (escapes) {
      if (b >= 0x80) { escapes = false; high = true; }
      else if (b == 0x1B && range - i >= 3) {
        const int b1 = d[i + 1], b2 = d[i + 2];
        if ((b1 == 0x24 && (b2 == 0x28 || b2 == 0x40 || b2 == 0x42)) ||
            (b1 == 0x28 && (b2 == 0x42 || b2 == 0x49 || b2 == 0x4A))) return 50220;
      }
    }
    if (sjisAlive && sjisPos == i) {
      if (b <= 0x80 || (b >= 0xA0 && b <= 0xDF)) sjisPos = i + 1;
      else if (b >= 0xFD) sjisAlive = false;
      else if (in(i + 1, 0x40, 0x7E) || in(i + 1, 0x80, 0xFC)) { sjisCount += 2; sjisPos = i + 2; }
      else sjisAlive = false;
    }
    if (eucAlive && eucPos == i) {
      if (b < 0x80) eucPos = i + 1;
      else if (b == 0x8E) { if (in(i + 1, 0xA1, 0xDF)) { eucCount += 2; eucPos = i + 2; } else eucAlive = false; }
      else if (b == 0x8F) { if (in(i + 1, 0xA1, 0xFE) && in(i + 2, 0xA1, 0xFE)) { eucCount += 3; eucPos = i + 3; } else eucAlive = false; }
      else if (b >= 0xA1) { if (in(i + 1, 0xA1, 0xFE)) { eucCount += 2; eucPos = i + 2; } else eucAlive = false; }
      else eucAlive = false;
    }
    if (high && !sjisAlive && !eucAlive) return eucCount > sjisCount ? 51932 : -1;
  }
  int answer = (sjisAlive || high) ? 932 : -1;
  if (eucAlive && eucCount > sjisCount) answer = 51932;
  return answer;
}

TEST(DetectCodePage, FastScanAgreesWithTheByteByByteHeuristic) {
  std::mt19937 rng(7);
  const unsigned char alphabet[] = {'a', ' ', 0x1B, '$', '(', 'B', 0x80, 0x81, 0x8E, 0x8F, 0x9F,
                                    0xA0, 0xA1, 0xB0, 0xDF, 0xE0, 0xFC, 0xFD, 0xFE, 0xFF, 0x40, 0x7F};
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 40, 'x');
    // Long ASCII runs as well as dense high bytes, so both the fast paths and the hand-overs run.
    const unsigned density = rng() % 4;
    for (char& c : s)
      c = static_cast<char>(rng() % 4 < density ? alphabet[rng() % std::size(alphabet)] : 'a' + rng() % 26);
    ASSERT_EQ(GuessJapaneseCodePage(U8(s), s.size()), ReferenceGuess(U8(s), s.size())) << s;
  }
}

// The UTF-8 rule as the detection states it, a sequence at a time: a lead C2..F7 and its continuation
// bytes, the second one narrowed after E0, ED, F0 and F4; at least one sequence of more than one byte.
bool ReferenceUtf8(const unsigned char* d, std::size_t size, std::size_t range) {
  bool multi = false;
  for (std::size_t i = 0; i < range;) {
    const unsigned char b = d[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b < 0xC2 || b > 0xF7) return false;
    const std::size_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (size - i < len) return false;
    const unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (d[i + 1] < lo || d[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((d[i + k] & 0xC0) != 0x80) return false;
    multi = true;
    i += len;
  }
  return multi;
}

TEST(DetectCodePage, Utf8CheckAgreesWithTheRule) {
  // Runs of ASCII of every length put the sequences at every place of a vector block; the faulty pieces
  // are each one way of breaking the rule, or (F5, F7) ones it lets through.
  const std::string good[] = {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
                              "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEF\xBF\xBD", "\xC2\x80", "\xF1\x80\x80\x80"};
  const std::string bad[] = {"\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
                             "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80",
                             "\xFF", "\x80", "\xBF\xBF", "\xE6\x97", "\xC3", "\xF0\x9F\x98", "\xE6\x97\xA5\xA5"};
  std::mt19937 rng(11);
  for (int round = 0; round < 40000; ++round) {
    std::string s;
    const int pieces = static_cast<int>(rng() % 12);
    const unsigned badChance = rng() % 3;  // a third of the texts have no faulty piece at all
    for (int k = 0; k < pieces; ++k) {
      s.append(rng() % 80, static_cast<char>('a' + rng() % 26));
      if (rng() % 16 < badChance) s += bad[rng() % std::size(bad)];
      else s += good[rng() % std::size(good)];
    }
    s.append(rng() % 20, 'z');
    const std::size_t range = rng() % 4 == 0 && !s.empty() ? rng() % s.size() : s.size();
    ASSERT_EQ(IsUtf8Text(U8(s), s.size(), range), ReferenceUtf8(U8(s), s.size(), range))
        << ::testing::PrintToString(s) << " range " << range;
    // Each vector width on its own: well-formed is the rule without F5..F7, and without needing a
    // sequence of more than one byte.
    const bool high = std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
    bool wellFormed = !high || ReferenceUtf8(U8(s), s.size(), s.size());
    for (char c : s) wellFormed = wellFormed && static_cast<unsigned char>(c) < 0xF5;
    for (int width : {16, 32}) {
      bool anyHigh = false;
      if (!WellFormedUtf8(U8(s), 0, anyHigh, width)) continue;  // not on this processor
      ASSERT_EQ(WellFormedUtf8(U8(s), s.size(), anyHigh, width), wellFormed) << ::testing::PrintToString(s) << " width " << width;
      if (wellFormed) ASSERT_EQ(anyHigh, high);
    }
  }
  // Detection over real text: Japanese in UTF-8 with long ASCII stretches, and its Shift-JIS form.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "int value = 0;  // 値を初期化する\n";
  EXPECT_EQ(Detect(text), 65001);
  EXPECT_EQ(Detect(EncodeShiftJis(DecodeUtf8(text))), 932);
}

TEST(CodePageNames, NormalizeAndName) {
  EXPECT_EQ(NormalizeCodePage(-1), 932);
  EXPECT_EQ(NormalizeCodePage(-2), -2);
  EXPECT_EQ(NormalizeCodePage(12345), 932);
  EXPECT_EQ(NormalizeCodePage(51949), 51949);
  EXPECT_EQ(CodePageName(65002), u"UTF-8(BOM)");
  EXPECT_EQ(CodePageName(-2), u"Unknown");
  EXPECT_EQ(CodePageName(7), u"Unknown");
  EXPECT_EQ(CodePageName(1251), u"キリル言語");
  EXPECT_EQ(CodePageLabel(20936), u"簡体字中国語 GB2312 (20936)");
  ASSERT_EQ(DialogCodePages().size(), 27u);
  EXPECT_EQ(DialogCodePages().front(), 932);
  EXPECT_EQ(DialogCodePages().back(), 1258);
}

}  // namespace
}  // namespace qarvin
