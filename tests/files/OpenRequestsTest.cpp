/*
 * Covers the path of an open request from command-line arguments to a list of files with
 * positions. ResolveArguments makes names absolute, EncodeHandOver packs them into bytes,
 * DecodeHandOver turns the bytes back into text with one argument per line, and ParseCommandLine
 * reads such text into records. The parser asks a callback whether a path exists, so these tests
 * touch no real files.
 */
#include "files/OpenRequests.h"

#include <gtest/gtest.h>

#include <set>

namespace qarvin {
namespace {

std::vector<TFileInfoRec> Parse(std::u16string_view text) {
  // The set stands in for the disk: a path exists only if it is listed here. It includes
  // /etc/hosts because that name begins like the /e switch.
  static const std::set<std::u16string> files = {u"/d/a.txt", u"/d/b.txt", u"/d/c.txt", u"/etc/hosts",
                                                 u"/d/プロジェクト.qapd"};
  return ParseCommandLine(text, [](const std::u16string& p) { return files.count(p) > 0; });
}

TFileInfoRec Req(std::u16string path, int line = 0, int col = 0, bool ro = false) {
  TFileInfoRec r;
  r.Path = std::move(path);
  r.Line = line;
  r.Column = col;
  r.ReadOnly = ro;
  return r;
}

TEST(ParseCommandLine, SwitchesApplyToTheNewestExistingFile) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<TFileInfoRec> want;
  };
  TFileInfoRec sel = Req(u"/d/a.txt", 3);
  sel.SelLength = 7;
  sel.Position = 12;
  // A negative number is accepted for /e, while the cases below show /r, /c, /l and /s ignoring
  // one.
  sel.CodePage = -2;
  TFileInfoRec enc = Req(u"/d/a.txt");
  enc.CodePage = 51932;
  // An existing path wins over a switch, so /etc/hosts opens as a file. A switch must match to its
  // end: /r10x and "/c5 " with its trailing space change nothing. After /n, the files before the
  // newest are dropped, and later files are still added without read-only.
  const Case cases[] = {
      {"line and column", u"/d/a.txt\n/r10\n/c5", {Req(u"/d/a.txt", 10, 5)}},
      {"switch before any file is ignored", u"/r10\n/d/a.txt", {Req(u"/d/a.txt")}},
      {"/n keeps only the newest, read-only",
       u"/d/a.txt\n/d/b.txt\n/n\n/d/c.txt",
       {Req(u"/d/b.txt", 0, 0, true), Req(u"/d/c.txt")}},
      {"zero and negative numbers leave the field", u"/d/a.txt\n/r0\n/c-3\n/l0\n/s-1", {Req(u"/d/a.txt")}},
      {"selection, position and any encoding", u"/d/a.txt\n/r3\n/l7\n/s12\n/e-2", {sel}},
      {"encoding", u"/d/a.txt\r\n/e51932\r\n", {enc}},
      {"a switch with nothing after it is ignored", u"/d/a.txt\n/r\n/c", {Req(u"/d/a.txt")}},
      {"a path that looks like a switch is a path", u"/d/a.txt\n/etc/hosts", {Req(u"/d/a.txt"), Req(u"/etc/hosts")}},
      {"a missing path that starts like a switch is not one",
       u"/d/a.txt\n/net/x\n/name\n/r10x\n/c5 ",
       {Req(u"/d/a.txt")}},
      {"switch letters are case-sensitive", u"/d/a.txt\n/R10\n/N", {Req(u"/d/a.txt")}},
      {"missing files are skipped", u"/d/none.txt\n/r4\n/d/b.txt", {Req(u"/d/b.txt")}},
      {"non-ASCII names and CR line ends", u"/d/プロジェクト.qapd\r/r2", {Req(u"/d/プロジェクト.qapd", 2)}},
      {"empty text", u"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.text), c.want) << c.name;
  }
}

TEST(ParseCommandLine, PathsAreNormalised) {
  auto got = ParseCommandLine(u"/d/x/../a.txt", [](const std::u16string&) { return true; });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Path, u"/d/a.txt");
}

TEST(ResolveArguments, RelativeNamesJoinTheStartingFolderAndSwitchesStay) {
  std::vector<std::u16string> args = {u"a.txt", u"/r10", u"../x/b.txt", u"/abs/c.txt", u"/n", u"日本.txt"};
  std::vector<std::u16string> want = {u"/home/u/work/a.txt", u"/r10", u"/home/u/x/b.txt", u"/abs/c.txt", u"/n",
                                      u"/home/u/work/日本.txt"};
  // The ".." is folded away after joining: /home/u/work/../x/b.txt becomes /home/u/x/b.txt.
  // Entries that begin with a slash, switches included, pass through unchanged.
  EXPECT_EQ(ResolveArguments(args, "/home/u/work"), want);
}

TEST(HandOver, PayloadIsUtf16LeJoinedByLfWithATerminatingNul) {
  std::string payload = EncodeHandOver({u"/a", u"/r1"});
  const char want[] = {'/', 0, 'a', 0, '\n', 0, '/', 0, 'r', 0, '1', 0, 0, 0};
  EXPECT_EQ(payload, std::string(want, sizeof want));
  // The text "/a", LF, "/r1" has 6 units of 2 bytes, plus 2 bytes for the NUL, 14 in all.
  EXPECT_EQ(payload.size(), 2 * 6 + 2u);
  EXPECT_EQ(EncodeHandOver({}), "");

  std::u16string text;
  ASSERT_TRUE(DecodeHandOver(EncodeHandOver({u"/d/日本.txt", u"/c5"}), text));
  EXPECT_EQ(text, u"/d/日本.txt\n/c5");
  // An empty payload is valid although it has no NUL, because that is how an empty list is
  // encoded.
  EXPECT_TRUE(DecodeHandOver("", text));
  EXPECT_EQ(text, u"");
}

TEST(HandOver, MalformedOrOversizedPayloadsAreRefused) {
  std::u16string text = u"left over";
  EXPECT_FALSE(DecodeHandOver(std::string("/\0a", 3), text)) << "odd length";
  EXPECT_FALSE(DecodeHandOver(std::string("/\0a\0", 4), text)) << "no terminating NUL";
  // A refused payload also clears the output, so the old text cannot be taken for a request.
  EXPECT_EQ(text, u"");
  std::string big = EncodeHandOver({std::u16string(1000, u'x')});
  EXPECT_FALSE(DecodeHandOver(big, text, 100));
  // The payload is 2 * 1000 + 2 = 2002 bytes. The limit is inclusive: a payload of exactly that
  // size passes.
  EXPECT_TRUE(DecodeHandOver(big, text, big.size()));
}

}  // namespace
}  // namespace qarvin
