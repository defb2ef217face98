// The UTF-8 writer of a save against a plain reference: every lone surrogate made U+FFFD, the rest
// converted by the system's iconv. Its fast paths go sixteen units at a time and a save goes in
// pieces of a million units over the runs of a document's buffer, so the cases sit around those
// edges: every length up to forty, each kind of character at every position, surrogate pairs and
// CR LF split across a block, a piece or a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"
#include "platform/ScriptedMessageDlg.h"

namespace qarvin {
namespace {

using testing::Iconv;
using testing::ToUtf16Le;

constexpr char16_t kHigh = 0xD83D, kLow = 0xDE00;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string ReplaceLoneSurrogates(std::u16string_view text) {
  std::u16string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsHigh(out[i]) && i + 1 < out.size() && IsLow(out[i + 1])) ++i;
    else if (IsHigh(out[i]) || IsLow(out[i])) out[i] = 0xFFFD;
  }
  return out;
}

std::string ReferenceUtf8(std::u16string_view text) {
  bool ok = false;
  const std::string bytes = Iconv(ToUtf16Le(ReplaceLoneSurrogates(text)), "UTF-16LE", "UTF-8", &ok);
  EXPECT_TRUE(ok);
  return bytes;
}

// Every line end (CR LF, CR, LF) as End.
std::u16string ReferenceLines(std::u16string_view text, std::u16string_view end) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') {
      out += text[i];
      continue;
    }
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    out += end;
  }
  return out;
}

std::string Describe(std::u16string_view text) {
  std::string s;
  char buf[8];
  for (char16_t c : text) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    s += buf;
  }
  return s;
}

// Every route of the encoder on one text: the string, the length, the write into a buffer of exactly
// the needed size (guard bytes after it must stay untouched), the lone-surrogate test.
void CheckEncoder(std::u16string_view text) {
  SCOPED_TRACE(Describe(text));
  const std::string expected = ReferenceUtf8(text);
  EXPECT_EQ(EncodeUtf8(text), expected);
  ASSERT_EQ(Utf8Length(text), expected.size());
  std::vector<char> buffer(expected.size() + 16, '\x5A');
  ASSERT_EQ(EncodeUtf8To(text, buffer.data()), expected.size());
  EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
  EXPECT_EQ(std::string(buffer.data() + expected.size(), 16), std::string(16, '\x5A'));
  EXPECT_EQ(HasLoneSurrogate(text), ReplaceLoneSurrogates(text) != text);
}

// One character (or a lone unit) at every position of an ASCII line of every length from 0 to 40:
// start, middle, end, and both sides of each sixteen-unit block.
TEST(Utf8Encoder, EachKindAtEveryPositionOfEveryLength) {
  const std::u16string kinds[] = {
      u"\x7F",    u"\x80",        u"\u00E9",           u"\u07FF", u"\u0800", u"\u65E5", u"\uD7FF",
      u"\uE000",  u"\uFFFD",      u"\uFFFF",           u"\r",     u"\n",     u"\r\n",
      {kHigh, kLow},               // a pair: split across a block edge where it starts at 15 or 31
      {kHigh},    {kLow},          // lone halves
      {kLow, kHigh},               // both halves, in the wrong order
      {kHigh, kHigh, kLow},        // a lone high one before a pair
      {0xDBFF, 0xDFFF},            // the last code point
      {0xD800, 0xDC00},            // the first one above the basic plane
  };
  for (int length = 0; length <= 40; ++length) {
    std::u16string line;
    for (int i = 0; i < length; ++i) line += static_cast<char16_t>(u'!' + i);
    CheckEncoder(line);
    for (const std::u16string& kind : kinds)
      for (int at = 0; at <= length; ++at) CheckEncoder(line.substr(0, at) + kind + line.substr(at));
  }
}

// Mixed texts of every length, the units drawn at random (a fixed seed) from all the kinds above, so
// that runs of ASCII of every length meet every other kind.
TEST(Utf8Encoder, RandomMixturesOfEveryLength) {
  const char16_t units[] = {u'a', u'z', u'\r', u'\n', 0x7F, 0x80, 0x3042, 0x65E5, 0xFFFD, kHigh, kLow, 0xDBFF, 0xDC00};
  std::mt19937 random(16);
  for (int length = 0; length <= 40; ++length)
    for (int round = 0; round < 60; ++round) {
      std::u16string text;
      for (int i = 0; i < length; ++i) {
        // Mostly ASCII, as real text is, so that the sixteen-unit path is taken and left.
        const unsigned pick = random() % 24;
        text += pick < std::size(units) ? units[pick] : static_cast<char16_t>(u'A' + pick);
      }
      CheckEncoder(text);
    }
}

class Utf8SaveTest : public testing::TTempDirTest {
protected:
  TScriptedMessageDlg FDialog;
  TWideMessageDlgScope FScope{&FDialog};
};

// The save in pieces from a document's runs against the reference on the whole text, every line-end
// setting, with what matters placed at the end of the first piece (unit 2^20 - 1) and the runs cut
// there too: one unit runs, empty runs, couples split between runs.
TEST_F(Utf8SaveTest, PiecesAndRunsWriteWhatTheWholeTextWould) {
  constexpr std::size_t kPiece = 1 << 20;
  const struct {
    const char* Name;
    std::u16string Around;  // placed from kPiece - 2 on
  } layouts[] = {
      {"pair across the piece end", {u'x', kHigh, kLow, u'y'}},
      {"lone high at the piece end", {u'x', kHigh, u'y'}},
      {"lone high then a pair", {u'x', kHigh, kHigh, kLow}},
      {"lone low after the piece end", {u'x', u'y', kLow}},
      {"CR LF across the piece end", {u'x', u'\r', u'\n', u'y'}},
      {"CR CR LF across the piece end", {u'x', u'\r', u'\r', u'\n'}},
      {"CR alone at the piece end", {u'x', u'\r', u'y'}},
  };
  const char16_t* ends[] = {u"\r\n", u"\r", u"\n"};
  for (const auto& layout : layouts) {
    std::u16string text(kPiece - 2, u'a');
    text += layout.Around;
    text += u"日本語\n\U0001F600 tail";
    // Lone halves at the very start and end of the text as well, in one of the layouts.
    if (std::string(layout.Name) == "lone high at the piece end") {
      text[0] = kLow;
      text += kHigh;
    }
    const bool lossy = ReplaceLoneSurrogates(text) != text;
    const std::size_t p = text.find(layout.Around);
    const std::vector<std::vector<std::size_t>> cutSets = {
        {}, {p + 1}, {p + 2}, {p + 1, p + 2, p + 2, p + 3}, {0, p + 2, text.size()}};
    for (int ret : {RetCodeCrLf, RetCodeCr, RetCodeLf}) {
      // The text's first line end is in the layout or the tail; a setting that differs from it
      // converts every line end.
      const std::string expected =
          ReferenceUtf8(DetectRetCode(text) == ret ? text : ReferenceLines(text, ends[ret]));
      for (const auto& cuts : cutSets) {
        SCOPED_TRACE(::testing::Message() << layout.Name << " / line ends " << ret << " / "
                                          << cuts.size() << " cuts");
        TSaveRec rec;
        const std::u16string_view all = text;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
          rec.Spans.push_back(all.substr(from, cut - from));
          from = cut;
        }
        rec.Spans.push_back(all.substr(from));
        rec.CodePage = 65001;
        rec.RetCode = ret;
        if (lossy) FDialog.Expect(u"ユニコード文字が含まれています。", TModalResult::Yes);
        ASSERT_TRUE(SaveTextFile(Path("u.txt"), rec));
        ASSERT_EQ(Read("u.txt"), expected);
      }
    }
  }
  EXPECT_TRUE(FDialog.Done());
}

// Line ends are converted sixteen units at a time between them: runs of every length from 0 to 40
// between line ends of every kind and in every pairing put each kind at every place of a block.
TEST_F(Utf8SaveTest, LineEndsOfEveryKindAfterRunsOfEveryLength) {
  const std::u16string kinds[] = {u"\r", u"\n", u"\r\n", u"\r\r", u"\n\r", u"\n\n", u"\r\n\r\n"};
  std::u16string body;
  for (int length = 0; length <= 40; ++length)
    for (const std::u16string& kind : kinds) {
      std::u16string run;
      for (int i = 0; i < length; ++i) run += static_cast<char16_t>(u'A' + i);
      if (length > 2) run[length / 2] = u'\u65E5';
      body += run + kind;
    }
  const char16_t* ends[] = {u"\r\n", u"\r", u"\n"};
  for (int ret : {RetCodeCrLf, RetCodeCr, RetCodeLf}) {
    SCOPED_TRACE(::testing::Message() << "line ends " << ret);
    // The first line end differs from the setting, so that every line end is converted.
    const std::u16string text = (ret == RetCodeLf ? u"\r\n" : u"\n") + body;
    TSaveRec rec;
    rec.Spans = {text};
    rec.CodePage = 65001;
    rec.RetCode = ret;
    ASSERT_TRUE(SaveTextFile(Path("e.txt"), rec));
    EXPECT_EQ(Read("e.txt"), ReferenceUtf8(ReferenceLines(text, ends[ret])));
  }
}

// UTF-8 finds a lone surrogate while it writes: a late one (the fourth piece) still asks before the
// file changes, declining leaves the file and no temporary behind, accepting writes U+FFFD. A
// hard-linked file, written in place, is checked before its writing begins.
TEST_F(Utf8SaveTest, LoneSurrogateFoundWhileWritingAsksBeforeTheFileChanges) {
  const std::u16string text = std::u16string(3 << 20, u'a') + kHigh + u"b";
  for (bool inPlace : {false, true})
    for (TModalResult answer : {TModalResult::No, TModalResult::Yes}) {
      SCOPED_TRACE(::testing::Message() << (inPlace ? "in place" : "renamed") << " / "
                                        << (answer == TModalResult::Yes ? "yes" : "no"));
      std::filesystem::remove_all(FDir);
      std::filesystem::create_directory(FDir);
      Write("t.txt", "old");
      if (inPlace) {
        ASSERT_EQ(::link(Path("t.txt").c_str(), Path("link.txt").c_str()), 0);
      }
      FDialog.Expect(u"ユニコード文字が含まれています。", answer);
      TSaveRec rec;
      rec.Spans = {text};
      rec.CodePage = 65001;
      rec.RetCode = RetCodeLf;
      const bool yes = answer == TModalResult::Yes;
      EXPECT_EQ(SaveTextFile(Path("t.txt"), rec), yes);
      EXPECT_EQ(rec.Cancelled, !yes);
      EXPECT_TRUE(rec.Error.empty());
      const std::string expected = yes ? ReferenceUtf8(text) : "old";
      EXPECT_EQ(Read("t.txt"), expected);
      if (inPlace) {
        EXPECT_EQ(Read("link.txt"), expected);
      }
      EXPECT_EQ(EntryCount(), inPlace ? 2u : 1u);
    }
  EXPECT_TRUE(FDialog.Done());
}

// With the mark: it comes once, before the first piece, also for an empty text.
TEST_F(Utf8SaveTest, MarkComesOnceBeforeTheFirstPiece) {
  const std::u16string text = std::u16string((1 << 20) + 5, u'a') + u"\u65E5";
  for (const std::u16string& t : {std::u16string(), text}) {
    TSaveRec rec;
    const std::u16string_view all = t;
    rec.Spans = {all.substr(0, all.size() / 2), all.substr(all.size() / 2)};
    rec.CodePage = 65002;
    rec.RetCode = RetCodeLf;
    ASSERT_TRUE(SaveTextFile(Path("m.txt"), rec));
    EXPECT_EQ(Read("m.txt"), "\xEF\xBB\xBF" + ReferenceUtf8(t));
  }
}

}  // namespace
}  // namespace qarvin
