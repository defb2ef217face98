/*
 * Checks reading and writing of the binary project format and its clipboard form. The small
 * helpers build expected bytes by hand, independently of the writer: a signature, the byte length
 * of a UTF-16 tree text, that text with one line per node and its depth as leading tabs or spaces,
 * then one record per node in the same order. SampleTree supplies a varied tree for round trips,
 * and ExpectSameTree compares the results recursively, including parent links and row numbers.
 * Other tests feed in damaged bytes or values that cannot be stored and expect a specific error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "encoding/Unicode.h"
#include "project/ProjectFile.h"
#include "project/ProjectOps.h"

namespace qarvin {
namespace {

std::string Le16(std::u16string_view s) {
  std::string out;
  // The low byte goes first, so the result is UTF-16 little-endian on any host.
  for (char16_t c : s) out.push_back(static_cast<char>(c & 0xFF)), out.push_back(static_cast<char>(c >> 8));
  return out;
}
std::string U32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}
std::string Str(std::u16string_view s) {
  std::string out;
  // The prefix is a 16-bit count of bytes, not characters: the string P becomes 02 00 50 00. A
  // string of more than 32767 units would not fit in it.
  out.push_back(static_cast<char>((s.size() * 2) & 0xFF));
  out.push_back(static_cast<char>((s.size() * 2) >> 8));
  return out + Le16(s);
}
// With no path a record is 23 bytes: kind and action, six empty strings of 2 bytes each, the wait
// byte, and two 32-bit values, Reserved and Flags.
std::string Record(std::uint8_t kind, std::u16string_view path = u"", std::uint32_t flags = 0, std::uint8_t wait = 0) {
  std::string r;
  r.push_back(static_cast<char>(kind));
  r.push_back(0);
  r += Str(path);
  for (int i = 0; i < 5; ++i) r += Str(u"");
  r.push_back(static_cast<char>(wait));
  r += U32(0) + U32(flags);
  return r;
}
std::string File(std::u16string_view treeText, const std::string& records) {
  // The byte order mark counts towards the stored text length, so a text of P and its line end
  // takes 2 + 6 = 8 bytes.
  const std::string text = "\xFF\xFE" + Le16(treeText);
  return std::string("\xFE\x83\xFF\xFF", 4) + U32(static_cast<std::uint32_t>(text.size())) + text + records;
}

// A project with one of everything, as the dialogs would make it.
TProjectTree SampleTree() {
  TProjectTree t;
  t.New(u"Sample");
  TProjectNode* root = t.ProjectRoot();
  root->Data.Path = u"/home/u/proj";
  // The vector is filled in a lambda because an initializer list can only copy its elements, and
  // unique_ptr cannot be copied.
  TProjectNode* group = t.InsertFirst(root, [] {
    std::vector<std::unique_ptr<TProjectNode>> v;
    v.push_back(MakeGroupItem(u"src", u"/home/u/proj/src", 3));
    return v;
  }());
  AddFileItem(t, group, u"/home/u/proj/src/main.cpp");
  AddFileItem(t, group, u"/home/u/proj/tool.EXE");
  AddFileItem(t, root, u"/home/u/proj/run.vbs");
  // New items go in at the front, so the item added first, main.cpp, is now the last child.
  TProjectNode* file = group->Children.back().get();
  file->Data.Params = u"%f 日本語";
  file->Data.Memo = u"memo\r\nline";
  file->Data.Wait = true;
  file->Data.Action = 2;
  std::vector<std::unique_ptr<TProjectNode>> more;
  more.push_back(MakeInternetItem(u"site", u"https://example.org/"));
  more.push_back(MakeFixedTextItem(u"(\\c)\\n;"));
  t.InsertFirst(root, std::move(more));
  // At this point the root holds site, the fixed text, run.vbs and src, so index 1 is the fixed
  // text. The move leaves src as the last child, which the clipboard test relies on.
  MoveToRecycleBox(t, root->Children[1].get());  // the fixed text
  return t;
}

void ExpectSameTree(const TProjectNode& a, const TProjectNode& b) {
  EXPECT_EQ(a.Caption, b.Caption);
  TNodeData da = a.Data, db = b.Data;
  // Items made in memory carry a nonzero Reserved, while the writer stores 0. Clearing it on both
  // copies keeps that expected difference out of the comparison.
  da.Reserved = db.Reserved = 0;
  EXPECT_EQ(da, db) << std::string(a.Caption.begin(), a.Caption.end());
  // A fatal failure returns from this call only, which is enough to keep the loop from indexing
  // past the shorter list.
  ASSERT_EQ(a.Children.size(), b.Children.size());
  for (std::size_t i = 0; i < a.Children.size(); ++i) {
    EXPECT_EQ(b.Children[i]->Parent, &b);
    EXPECT_EQ(b.Children[i]->Row(), static_cast<int>(i));
    ExpectSameTree(*a.Children[i], *b.Children[i]);
  }
}

TEST(ProjectFile, RoundTripKeepsTreeAndFieldsAndClearsReserved) {
  TProjectTree t = SampleTree();
  const TProjectWriteResult w = WriteProjectData(t);
  ASSERT_TRUE(w);
  TProjectReadResult r = ReadProjectData(w.Bytes);
  ASSERT_TRUE(r);
  ASSERT_EQ(r.Roots.size(), 2u);
  ExpectSameTree(*t.Roots()[0], *r.Roots[0]);
  ExpectSameTree(*t.Roots()[1], *r.Roots[1]);
  for (auto& root : r.Roots)
    WalkNodes(root.get(), [](TProjectNode* n) {
      EXPECT_EQ(n->Data.Reserved, 0u);
      return true;
    });
  // Writing what was read gives the same bytes.
  TProjectTree again;
  // This moves the nodes out of r, so it has to come after the checks that read r.Roots.
  again.SetRoots(std::move(r.Roots));
  EXPECT_EQ(WriteProjectData(again).Bytes, w.Bytes);
}

TEST(ProjectFile, WritesTheByteLayoutOfAHandMadeFile) {
  TProjectTree t;
  t.New(u"P");
  AddFileItem(t, t.ProjectRoot(), u"/d/a.txt");
  // Kind, Action, Path, AppPath, WorkDir, Params, Memo, Lang, Wait, Reserved, Flags.
  const std::string file = std::string("\x08\x00", 2) + Str(u"/d/a.txt") + Str(u"") + Str(u"/d") + Str(u"") + Str(u"") +
                           Str(u"") + std::string(1, '\0') + U32(0) + U32(0);
  const std::string expected = File(u"P\r\n\ta.txt\r\nごみ箱\r\n", Record(0) + file + Record(1));
  const TProjectWriteResult w = WriteProjectData(t);
  ASSERT_TRUE(w);
  EXPECT_EQ(w.Bytes, expected);
}

TEST(ProjectFile, ReadsDepthFromTabsOrSpacesAndToleratesAMissingLastLineEnd) {
  // One space and one tab each count as one level, so g and f are siblings below P. The last line
  // has no line end but still counts as a node.
  const std::string bytes = File(u"P\r\n g\r\n\tf\r\nごみ箱", Record(0) + Record(2) + Record(8, u"/x") + Record(1));
  TProjectReadResult r = ReadProjectData(bytes);
  ASSERT_TRUE(r);
  ASSERT_EQ(r.Roots[0]->Children.size(), 2u);
  EXPECT_EQ(r.Roots[0]->Children[0]->Caption, u"g");
  EXPECT_EQ(r.Roots[0]->Children[1]->Data.Path, u"/x");
}

TEST(ProjectFile, RefusesDamagedInput) {
  const std::string good = File(u"P\r\n\tf\r\nごみ箱\r\n", Record(0) + Record(8, u"/x") + Record(1));
  ASSERT_TRUE(ReadProjectData(good));
  // Each case breaks one rule of the format: the signature, the lengths, a step of at most one
  // level down, a known kind, the two roots in their order, or children only below items that can
  // hold them. A failed read must also leave no partial tree behind.
  struct Case {
    const char* name;
    std::string bytes;
    TProjectReadError error;
  } cases[] = {
      {"four bytes", good.substr(0, 4), TProjectReadError::TooShort},
      {"other signature", "\xFE\x83\xFF\xFEpadding", TProjectReadError::NotProject},
      {"tree length past the end", std::string("\xFE\x83\xFF\xFF", 4) + U32(0xFFFFFFF0u) + "xx", TProjectReadError::Damaged},
      {"records cut short", good.substr(0, good.size() - 3), TProjectReadError::Damaged},
      {"two levels deeper", File(u"P\r\n\t\tf\r\nごみ箱\r\n", Record(0) + Record(8) + Record(1)), TProjectReadError::BadDepth},
      {"first line indented", File(u"\tP\r\nごみ箱\r\n", Record(0) + Record(1)), TProjectReadError::BadDepth},
      {"unknown kind", File(u"P\r\n\tf\r\nごみ箱\r\n", Record(0) + Record(13) + Record(1)), TProjectReadError::Damaged},
      {"no recycle box", File(u"P\r\n\tf\r\n", Record(0) + Record(8) + U32(0) + U32(0) + U32(0)), TProjectReadError::Damaged},
      {"roots swapped", File(u"ごみ箱\r\nP\r\n", Record(1) + Record(0)), TProjectReadError::Damaged},
      {"a child under a file", File(u"P\r\n\tf\r\n\t\tg\r\nごみ箱\r\n", Record(0) + Record(8) + Record(8) + Record(1)),
       TProjectReadError::Damaged},
      {"odd string length", [] {
         std::string r = Record(8);
         // Byte 2 is the low byte of the path's length, after kind and action. A length of 1
         // cannot hold a whole UTF-16 unit, and the padding at the end makes sure that the data
         // does not simply run out first.
         r[2] = 1;
         return File(u"P\r\n\tf\r\nごみ箱\r\n", Record(0) + r + Record(1) + "pad");
       }(), TProjectReadError::Damaged},
      // A text that claims far more lines than there are bytes left for records.
      {"lines without records", File(std::u16string(5000, u'\n'), ""), TProjectReadError::Damaged},
  };
  for (const Case& c : cases) {
    const TProjectReadResult r = ReadProjectData(c.bytes);
    EXPECT_EQ(r.Error, c.error) << c.name;
    EXPECT_TRUE(r.Roots.empty()) << c.name;
  }
  // For a depth error the result also names the offending line, with its tabs removed, and gives
  // its depth.
  const TProjectReadResult deep = ReadProjectData(File(u"P\r\n\t\tdeep\r\n", Record(0) + Record(8)));
  EXPECT_EQ(deep.Item, u"deep");
  EXPECT_EQ(deep.Depth, 2);
}

TEST(ProjectFile, RefusesWhatItCannotStoreRatherThanCutIt) {
  TProjectTree t;
  t.New(u"P");
  // A new project has just its two roots, which is too few to write; one added item is enough.
  EXPECT_EQ(WriteProjectData(t).Error, TProjectWriteError::TooFewItems);
  TProjectNode* f = AddFileItem(t, t.ProjectRoot(), u"/d/a.txt");
  // The limit itself must still be accepted, and one character more must be refused with the
  // item's caption instead of being cut.
  f->Data.Memo = std::u16string(kMaxProjectString, u'x');
  EXPECT_TRUE(WriteProjectData(t));
  f->Data.Memo.push_back(u'x');
  const TProjectWriteResult tooLong = WriteProjectData(t);
  EXPECT_EQ(tooLong.Error, TProjectWriteError::StringTooLong);
  EXPECT_EQ(tooLong.Item, u"a.txt");
  f->Data.Memo.clear();
  // A line break in a caption would split its line in the tree text, and a leading tab or space
  // would be read back as depth.
  for (const char16_t* caption : {u"two\nlines", u"\tindented", u" spaced"}) {
    f->Caption = caption;
    EXPECT_EQ(WriteProjectData(t).Error, TProjectWriteError::BadCaption) << EncodeUtf8(caption);
  }
}

TEST(ProjectClipboard, RoundTripsASubtreeAndRefusesRootsAndDamage) {
  TProjectTree t = SampleTree();
  TProjectNode* group = t.ProjectRoot()->Children.back().get();
  ASSERT_EQ(group->Caption, u"src");
  group->ImageIndex = 4;
  const auto bytes = EncodeProjectClipboard(*group);
  ASSERT_TRUE(bytes);
  // depth, caption, kind ... image index: the first node's bytes start with depth 0 and the caption.
  EXPECT_EQ(bytes->substr(0, 4 + 2 + 6), U32(0) + Str(u"src"));
  auto forest = DecodeProjectClipboard(*bytes);
  ASSERT_EQ(forest.size(), 1u);
  ExpectSameTree(*group, *forest[0]);
  // ExpectSameTree does not look at ImageIndex, which is stored after each record in the clipboard
  // form, so it is checked separately.
  EXPECT_EQ(forest[0]->ImageIndex, 4);
  EXPECT_TRUE(DecodeProjectClipboard(*EncodeProjectClipboard(*t.ProjectRoot())).empty());
  // Losing even one byte, here from the last image index, makes the whole result empty instead of
  // returning the nodes read so far.
  EXPECT_TRUE(DecodeProjectClipboard(bytes->substr(0, bytes->size() - 1)).empty());
  // A node two levels below its predecessor is damage.
  std::string twoDeep = U32(0) + Str(u"g") + Record(2) + U32(0) + U32(2) + Str(u"f") + Record(8) + U32(0);
  EXPECT_TRUE(DecodeProjectClipboard(twoDeep).empty());
  // The first node is a file item of kind 8, which cannot have children, so depth 1 after it is
  // refused although it is only one level down.
  std::string underLeaf = U32(0) + Str(u"f") + Record(8) + U32(0) + U32(1) + Str(u"g") + Record(8) + U32(0);
  EXPECT_TRUE(DecodeProjectClipboard(underLeaf).empty());
}

// A file made by hand, byte by byte (the fuzzer starts from it too): read and written back unchanged.
TEST(ProjectFile, HandMadeFixtureReadsAndWritesBackByteForByte) {
  std::ifstream in(std::string(QARVIN_SOURCE_DIR) + "/fuzz/seeds-project/sample.qapd", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  TProjectReadResult r = ReadProjectData(bytes);
  ASSERT_TRUE(r);
  const TProjectNode& src = *r.Roots[0]->Children[0];
  EXPECT_EQ(src.Caption, u"src");
  EXPECT_EQ(src.Kind(), 3);
  const TProjectNode& main = *src.Children[0];
  EXPECT_EQ(main.Data.Path, u"/home/u/p/src/main.cpp");
  EXPECT_EQ(main.Data.Action, 2);
  EXPECT_TRUE(main.Data.Wait);
  EXPECT_EQ(src.Children[1]->Data.Flags, 9u);
  EXPECT_EQ(r.Roots[1]->Children[0]->Caption, u"old.txt");
  TProjectTree t;
  t.SetRoots(std::move(r.Roots));
  // The match also depends on the fixture holding zero in its Reserved fields, because the writer
  // stores zero there.
  EXPECT_EQ(WriteProjectData(t).Bytes, bytes);
}

TEST(ProjectFile, RecognisesBothExtensionsInAnyCase) {
  EXPECT_TRUE(IsProjectFileName(u"/a/b.QAPD"));
  EXPECT_TRUE(IsProjectFileName(u"b.qp2"));
  // The match is on the whole extension, so a shortened one fails, and so does a bare name without
  // a dot.
  EXPECT_FALSE(IsProjectFileName(u"b.qap"));
  EXPECT_FALSE(IsProjectFileName(u"qapd"));
}

}  // namespace
}  // namespace qarvin
