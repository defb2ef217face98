/*
 * Tests how file types are stored, matched to file names, linked and checked. FilledType builds a
 * type with unusual values, WriteProfile turns it into bytes, and ReadProfile must give the same
 * type back or keep what it managed to read. TFoundList holds types in order: the first one is the
 * fallback for unmatched files, and a type without masks can only be reached as a link. Type names
 * are compared apart from the other options, because an imported profile comes back without one.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "settings/FileMask.h"
#include "settings/FoundList.h"
#include "settings/ProfileFile.h"

namespace qarvin {
namespace {

using test::TTempDir;

// A type in which every stored field differs from its default.
std::unique_ptr<TFoundation> FilledType(const std::u16string& name, const std::u16string& masks) {
  // The caller owns the result. The values are chosen to survive reading unchanged, so range
  // correction cannot blur a round-trip comparison.
  auto t = std::make_unique<TFoundation>();
  t->Options.TypeName = name;
  for (int i = 0; i < ColorItemCount; ++i) {
    TColorItem* item = t->Colors.Items(i);
    // Adding the index gives each item its own colour, so items stored in the wrong order would
    // show up.
    item->Fore = 0x010203 + static_cast<uint32_t>(i);
    item->Back = i % 2 ? clNone : 0xFF000005;
    item->Style = static_cast<uint8_t>(i % 8);
    item->Flag = static_cast<uint8_t>(i % 2);
    // ItemEx returns null for items that have no extra texts, so those are skipped here.
    if (TColorItemEx* ex = t->Colors.ItemEx(i)) {
      ex->Text1 = u"A" + std::u16string(1, char16_t(u'a' + i % 26));
      ex->Text2 = i == ciTag ? u">" : u"";
      ex->ExFlag = 1;
    }
  }
  // Overrides the generated text after the loop so that the tag item has a real pair, < and >.
  t->Colors.ItemEx(ciTag)->Text1 = u"<";
  t->Colors.UrlMailOn = 1;
  t->Colors.SpareText = u"予備";
  t->Colors.SpareByte = 7;
  t->ReserveList.Add(TReserveRec{u"int", 0xFF0000, clNone, 1, 0});
  t->ReserveList.Add(TReserveRec{u"字句", 0x00FF00, 0x123456, 2, 1});
  t->KeywordList.Add(TKeywordRec{u"\\bTODO\\b", 0x0000FF, clNone, 4, 0, 1, 0});
  TBracketRec comment;
  comment.StartText = u"/*";
  comment.EndText = u"*/";
  comment.EscapeChar = u"\\";
  comment.Nest = 1;
  t->Brackets.Add(comment);
  t->Links.Items(2)->StartText = u"<script";
  t->Links.Items(2)->EndText = u"</script>";
  t->Links.Items(2)->StartRegex = 1;
  // Every type made here names JavaScript as its second link, which the list tests rely on when
  // they check LinkedTypes[1] after loading.
  t->LinkNames[1] = u"JavaScript";
  auto& o = t->Options;
  o.Extensions = masks;
  o.DefaultExt = u".x";
  o.FindList = u"^func";
  o.FontName = u"IPAGothic";
  o.RulerColor = 1, o.CaretLineColor = 2, o.SpaceMarkColor = 3, o.DBSpaceMarkColor = 4, o.TabMarkColor = 5;
  o.EofMarkColor = 6, o.RetMarkColor = 7, o.WrapMarkColor = 8, o.RulerCaretColor = 9, o.RulerBackColor = 10;
  o.LeftBarBackColor = 11, o.LeftBarColor = 12, o.MarkColor = 13;
  o.ShowRuler = 0, o.ShowLeftBar = 0, o.ShowSpaceMark = 1, o.ShowDBSpaceMark = 1, o.ShowTabMark = 1;
  o.ShowEofMark = 1, o.ShowRetMark = 0, o.ShowWrapMark = 1, o.ShowCaretLine = 0;
  o.TabWidth = 8, o.SpareFlag = 0, o.LineSpacing = 3, o.AutoIndent = 0, o.SpareNumber = 71, o.KeepColumn = 1;
  o.LeftMargin = 20, o.TopMargin = 0, o.MinGutterDigits = 8, o.FontSize = 12.5f, o.WrapMode = 2;
  o.WrapColumn = 1000, o.BracketColor = 0xABCDEF;
  o.HighlightBraces = 1, o.HighlightParens = 1, o.HighlightSquare = 1, o.HighlightAngle = 1;
  o.ScrollMovesCaret = 1, o.CompletionMode = 1, o.CompletionEnabled = 1;
  o.MarkBorderColor = 0x111111, o.DefaultCodePage = 65001, o.DefaultRetCode = 2;
  t->VertLines = {{80, 0xC0C0C0}, {2000, 0}};
  // Has to come after the item colours are set: Options.TextColor repeats the foreground of the
  // ciBase item, and ExpectSameType compares Options as a whole.
  t->SyncBaseColors();
  return t;
}

void ExpectSameType(const TFoundation& a, const TFoundation& b) {
  TFoundationOptions oa = a.Options, ob = b.Options;
  // Levels the names on the copies, so that types loaded without a name can still be compared.
  oa.TypeName = ob.TypeName;
  EXPECT_TRUE(oa == ob);
  EXPECT_EQ(a.VertLines, b.VertLines);
  EXPECT_EQ(a.LinkNames, b.LinkNames);
  EXPECT_EQ(a.ReserveList.Count(), b.ReserveList.Count());
  EXPECT_EQ(a.Brackets.Count(), b.Brackets.Count());
  // Comparing the written bytes covers stored fields that have no check of their own above, such
  // as colour items and keywords. A failure here with the earlier checks passing points to one of
  // those.
  EXPECT_EQ(WriteProfile(a), WriteProfile(b));
}

TEST(ProfileFile, Version2RoundTripsEveryField) {
  auto t = FilledType(u"C", u"*.c;*.h");
  const std::string bytes = WriteProfile(*t);
  // The explicit length is needed because the header begins with a zero byte, which would
  // otherwise end the string at once. The fourth byte is the format version.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\xFE\xFF\x02", 4));
  TFoundation back;
  ASSERT_EQ(ReadProfile(bytes, back), TProfileRead::Complete);
  ExpectSameType(*t, back);
  EXPECT_EQ(back.Colors.ItemEx(ciTag)->Text1, u"<");
  EXPECT_EQ(back.Colors.Items(ciSearchMatch)->Fore, t->Colors.Items(ciSearchMatch)->Fore);
  EXPECT_EQ(back.Links.Items(2)->EndText, u"</script>");
  EXPECT_EQ(back.ReserveList.Items(1)->Word, u"字句");
  EXPECT_EQ(back.Options.TextColor, back.Colors.Items(ciBase)->Fore);  // base colours follow the item
}

TEST(ProfileFile, EmptyTextsAreTwoZeroBytes) {
  TFoundation fresh;
  // A new type's base colours are brought in line first, or the options read back might differ
  // from the ones written.
  fresh.SyncBaseColors();
  std::string bytes = WriteProfile(fresh);
  EXPECT_EQ(bytes.substr(bytes.size() - 10), std::string(10, '\0'));  // five empty link names
  fresh.LinkNames[4] = u"A";
  bytes = WriteProfile(fresh);
  // A text is stored as a two-byte length in bytes, low byte first, followed by UTF-16 units. "A"
  // therefore gives length 2 and then 41 00, and the last link name closes the file.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x02\x00\x41\x00", 4));
  TFoundation back;
  ASSERT_EQ(ReadProfile(bytes, back), TProfileRead::Complete);
  ExpectSameType(fresh, back);
}

// The version-1 form of a type: no links, no tail after the guide lines.
std::string Version1Body(const TFoundation& t) {
  std::string v2 = WriteProfile(t);
  // The fixed part is one byte for completion and four each for the mark outline, code page and
  // line end. Each link name adds its two-byte length and two bytes per character, so with five
  // empty names 13 + 10 = 23 bytes are cut.
  size_t tail = 1 + 4 + 4 + 4;
  for (const auto& n : t.LinkNames) tail += 2 + 2 * n.size();
  std::string v1 = v2.substr(0, v2.size() - tail);
  // Without this the reader would take the shortened bytes for version 2 and expect the part that
  // was cut.
  v1[3] = '\x01';
  return v1;
}

TEST(ProfileFile, Version1EndsAnywhereAfterTheGuideLines) {
  auto t = FilledType(u"Old", u"*.old");
  t->LinkNames = {};
  const std::string body = Version1Body(*t);

  TFoundation shortest;
  ASSERT_EQ(ReadProfile(body, shortest), TProfileRead::Complete);
  // The type was filled with code page 65001, line end 2 and completion on, but these values lay
  // in the part cut off, so the reader has to supply its own.
  EXPECT_EQ(shortest.Options.DefaultCodePage, 932);
  EXPECT_EQ(shortest.Options.DefaultRetCode, 0);
  EXPECT_EQ(shortest.Brackets.Count(), 0u);
  ASSERT_EQ(shortest.OldBrackets.Count(), 1u);  // the comment list of version 1 is the old list
  EXPECT_EQ(shortest.OldBrackets.Items(0)->StartText, u"/*");
  EXPECT_EQ(shortest.Options.CompletionEnabled, 0);

  // Builds the optional rest of a version-1 file field by field. Numbers are low byte first, and
  // each two-character text has byte length 4.
  std::string full = body;
  full += std::string("\x01\x00\x00\x00", 4);  // one entry of the second bracket list
  full += std::string("\x04\x00\x3C\x00\x21\x00", 6) + std::string("\x04\x00\x2D\x00\x3E\x00", 6) + std::string(2, '\0');
  full += std::string(4, '\0') + std::string("\xFF\xFF\xFF\x1F", 4) + std::string(8, '\x01');
  full += '\x01';                                   // completion enabled
  full += std::string("\x80\x00\x00\x00", 4);       // mark outline
  // E9 FD read low byte first is 0xFDE9, which is 65001.
  full += std::string("\xE9\xFD\x00\x00", 4);       // code page 65001
  full += std::string("\x02\x00\x00\x00", 4);       // LF
  TFoundation longest;
  ASSERT_EQ(ReadProfile(full, longest), TProfileRead::Complete);
  ASSERT_EQ(longest.Brackets.Count(), 1u);
  EXPECT_EQ(longest.Brackets.Items(0)->StartText, u"<!");
  EXPECT_EQ(longest.Options.CompletionEnabled, 1);
  EXPECT_EQ(longest.Options.MarkBorderColor, 0x80u);
  EXPECT_EQ(longest.Options.DefaultCodePage, 65001);
  EXPECT_EQ(longest.Options.DefaultRetCode, 2);

  TFoundation partial;  // the file stops between the code page and the line end
  // Two of the four line-end bytes remain, and a half number counts as truncated, while the
  // completion flag read before it is kept.
  EXPECT_EQ(ReadProfile(full.substr(0, full.size() - 2), partial), TProfileRead::Truncated);
  EXPECT_EQ(partial.Options.CompletionEnabled, 1);
}

TEST(ProfileFile, EveryTruncationAndCorruptionLoadsWhatWasRead) {
  const std::string bytes = WriteProfile(*FilledType(u"C", u"*.c"));
  // Starts at 4 because a shorter input has no whole header and is rejected as BadHeader instead.
  // The wrap column must be usable at every cut, whether the reader reached it or not.
  for (size_t len = 4; len < bytes.size(); ++len) {
    TFoundation t;
    ASSERT_EQ(ReadProfile(std::string_view(bytes).substr(0, len), t), TProfileRead::Truncated) << len;
    EXPECT_GE(t.Options.WrapColumn, 20);
  }
  // Covers a missing header, one a byte short, an unknown version 3, the wrong leading bytes and
  // plain text. None of them may leave any words in the type.
  const std::string headers[] = {std::string(), std::string("\x00\xFE\xFF", 3), std::string("\x00\xFE\xFF\x03", 4),
                                 std::string("\xFF\xFE\x00\x02", 4), "QFD2"};
  for (const auto& header : headers) {
    TFoundation t;
    EXPECT_EQ(ReadProfile(header + bytes.substr(4), t), TProfileRead::BadHeader);
    EXPECT_EQ(t.ReserveList.Count(), 0u);
  }
  // A huge count or an odd text length is a bad value, not a reason to allocate or loop.
  std::string hostile = bytes;
  // Finds the reserved-word list by its count of 2 followed by the length and text of "int". Each
  // \x00 ends cleanly before the letter because i, n and t are not hex digits; a letter from a to
  // f there would be swallowed by the escape.
  const size_t countAt = hostile.find(std::string("\x02\x00\x00\x00\x06\x00i\x00n\x00t\x00", 12));
  ASSERT_NE(countAt, std::string::npos);
  // The count becomes 0x7FFFFFFF, and not even the two real words may be kept.
  hostile.replace(countAt, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  TFoundation t;
  EXPECT_EQ(ReadProfile(hostile, t), TProfileRead::Truncated);
  EXPECT_EQ(t.ReserveList.Count(), 0u);
  hostile = bytes;
  // Turns the length of "int" from 6 into 5, which cannot hold whole two-byte characters.
  hostile[countAt + 4] = '\x05';
  TFoundation odd;
  EXPECT_EQ(ReadProfile(hostile, odd), TProfileRead::Truncated);
}

TEST(ProfileFile, OutOfRangeDisplayValuesAreBroughtIntoRange) {
  auto t = FilledType(u"C", u"*.c");
  t->Options.TabWidth = 0;
  t->Options.WrapColumn = 5;
  t->Options.MinGutterDigits = 99;
  t->Options.FontSize = -1;
  t->Options.WrapMode = 9;
  TFoundation back;
  // Values are corrected in two ways. The wrap column and gutter digits move to the nearest limit,
  // 5 to 20 and 99 to 8, while tab width, font size and wrap mode fall back to 4, 10 and 0. The
  // read still counts as Complete.
  ASSERT_EQ(ReadProfile(WriteProfile(*t), back), TProfileRead::Complete);
  EXPECT_EQ(back.Options.TabWidth, 4);
  EXPECT_EQ(back.Options.WrapColumn, 20);
  EXPECT_EQ(back.Options.MinGutterDigits, 8);
  EXPECT_EQ(back.Options.FontSize, 10.0f);
  EXPECT_EQ(back.Options.WrapMode, 0);
}

TEST(FileMask, WildcardsSetsAndCase) {
  // Matching ignores case for ASCII letters, inside sets too, but not for full-width ones. A ]
  // placed first in a set is an ordinary member, and a set that is never closed matches nothing
  // here.
  struct { const char16_t* name; const char16_t* mask; bool match; } cases[] = {
      {u"readme.TXT", u"*.txt", true},    {u"readme.txt.bak", u"*.txt", false}, {u"a.c", u"?.c", true},
      {u"ab.c", u"?.c", false},           {u"b.c", u"[a-c].c", true},           {u"B.c", u"[a-c].c", true},
      {u"d.c", u"[a-c].c", false},        {u"d.c", u"[!a-c].c", true},          {u"a.c", u"[!a-c].c", false},
      {u"a.c", u"[a.c", false},           {u"Makefile", u"makefile", true},     {u"x", u"*", true},
      {u"", u"*", true},                  {u"ＴＸＴ", u"ｔｘｔ", false},        {u"表.txt", u"表*", true},
      {u"a]b", u"a[]]b", true},           {u".bashrc", u".*rc", true},          {u"abc", u"a*b*c*", true},
      {u"abd", u"a*b*c", false}};
  // On failure the message gives the length of the name, not its text.
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).size();
  // Many stars over a long name stay linear.
  std::u16string name(20000, u'a');
  // The name holds no b, so the match must fail, and a matcher that retried every way of sharing
  // 20000 characters among nine stars would practically never finish.
  EXPECT_FALSE(MatchesMask(name, u"*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchesMaskList(u"x.h", u"*.c;\"*.h\""));
  // Unlike MatchesMask above, the list form refuses an empty name even for a lone star.
  EXPECT_FALSE(MatchesMaskList(u"", u"*"));
}

// Fills the caller's list and returns the same object. Positions matter to the tests: Text 0, C 1,
// CSS 2, Header 3, JavaScript 4. Both C and Header claim *.h.
TFoundList& MakeList(TFoundList& list) {
  list.AddProfile(FilledType(u"Text", u"*.txt;*.log"));
  list.AddProfile(FilledType(u"C", u"*.c;*.h"));
  list.AddProfile(FilledType(u"CSS", u""));  // link-only
  list.AddProfile(FilledType(u"Header", u"*.h;*.hpp"));
  list.AddProfile(FilledType(u"JavaScript", u"*.js"));
  return list;
}

TEST(FoundList, ChoosesTheFirstMatchingTypedProfile) {
  TFoundList list;
  MakeList(list);
  EXPECT_EQ(list.ProfileIndexForFile(u"/home/u/readme.TXT"), 0u);
  EXPECT_EQ(list.ProfileIndexForFile(u"x.h"), 1u);  // the earlier of two matches
  EXPECT_EQ(list.ProfileIndexForFile(u"x.hpp"), 3u);
  EXPECT_EQ(list.ProfileIndexForFile(u"x.css"), 0u);  // no match: the default type
  // Typed indexes skip types without masks. CSS sits at 2, so Header is profile 3 but typed
  // profile 2, and the two kinds of index must not be mixed.
  EXPECT_EQ(list.TypedProfileIndexForFile(u"x.hpp"), 2u);
  EXPECT_EQ(list.TypedProfileIndexForFile(u""), 0u);
  EXPECT_EQ(list.TypedProfileCount(), 4u);
  EXPECT_EQ(list.TypedProfile(2)->Options.TypeName, u"Header");
  EXPECT_EQ(list.TypedProfile(4), nullptr);
  for (size_t i = 0; i < list.TypedProfileCount(); ++i) EXPECT_NE(list.TypedProfile(i)->Options.TypeName, u"CSS");
}

TEST(FoundList, LinksResolveByNameToOtherTypesOnly) {
  TFoundList list;
  MakeList(list);
  // Covers a name in another case, the type's own name, an unknown name, an empty one and a second
  // case variant.
  list.Profile(0)->LinkNames = {u"css", u"Text", u"Nowhere", u"", u"JAVASCRIPT"};
  list.ResolveLinks();
  const TFoundation* text = list.Profile(0);
  EXPECT_EQ(text->LinkedTypes[0], list.Profile(2));  // a link-only type can be linked
  EXPECT_EQ(text->LinkedTypes[1], nullptr);          // its own name
  EXPECT_EQ(text->LinkedTypes[2], nullptr);
  EXPECT_EQ(text->LinkedTypes[4], list.Profile(4));
  EXPECT_EQ(text->HasTags, 1);

  TFoundList copy;
  copy.AssignProfiles(list);
  // The copied link has to point into the copy itself; a pointer into the source list would dangle
  // once that list dropped the type.
  EXPECT_EQ(copy.Profile(0)->LinkedTypes[0], copy.Profile(2));
  // Deleting the CSS type must also clear the links to it, since LinkedTypes holds plain pointers.
  // JavaScript then moves up from 4 to 3, which is why the move below starts there.
  list.DeleteProfile(2);
  EXPECT_EQ(list.Profile(0)->LinkedTypes[0], nullptr);
  list.MoveProfile(3, 1);
  EXPECT_EQ(list.Profile(1)->Options.TypeName, u"JavaScript");
}

TEST(FoundList, SavesAndLoadsTheListWithItsFiles) {
  TTempDir dir;
  // The folder is made before SaveProfiles runs, so the save finds it in place.
  std::filesystem::create_directories(dir.Path() / "FileType");
  TFoundList list;
  MakeList(list);
  TSettingsDocument doc;
  EXPECT_EQ(list.SaveProfiles(doc, dir / "FileType"), 0u);
  auto names = TSettings::ReadFileTypes(doc);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(doc.Root().child("Common").child("FileTypes").first_child().name(), std::string("FileType"));

  test::WriteFile(dir / "FileType/Broken.qfd", "not a profile");
  std::vector<std::string> paths;
  // ProfilePath appends the FileType folder and the .qfd ending to this prefix, so the prefix
  // needs its closing slash.
  const std::string userDir = dir.Path().string() + "/";
  for (const auto& n : names) paths.push_back(ProfilePath(userDir, n));
  // The missing file goes in second place and the broken one last, so skipping a bad path must
  // neither end the loading nor disturb the order of the five good types.
  paths.insert(paths.begin() + 1, ProfilePath(userDir, u"Missing"));
  paths.push_back(ProfilePath(userDir, u"Broken"));
  TFoundList loaded;
  EXPECT_EQ(loaded.LoadProfiles(paths), 0u);
  ASSERT_EQ(loaded.ProfileCount(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(loaded.Profile(i)->Options.TypeName, list.Profile(i)->Options.TypeName);
    ExpectSameType(*loaded.Profile(i), *list.Profile(i));
  }
  // The test never calls ResolveLinks here, so LoadProfiles has to resolve the links itself once
  // the later types are present.
  EXPECT_EQ(loaded.Profile(1)->LinkedTypes[1], loaded.Profile(4));

  TFoundation* imported = loaded.ImportProfile(dir / "FileType/C.qfd");
  ASSERT_NE(imported, nullptr);
  // Importing leaves the name open even though the file is called C.qfd, whereas LoadProfiles
  // gives its types their names.
  EXPECT_TRUE(imported->Options.TypeName.empty());
  EXPECT_EQ(loaded.ImportProfile(dir / "FileType/Broken.qfd"), nullptr);
}

TEST(FoundList, TypeDialogChecks) {
  TFoundList list;
  MakeList(list);
  // The check functions return an empty optional when all is well, so false means no complaint.
  EXPECT_FALSE(CheckTypeList(list));
  list.Profile(3)->Options.DefaultExt.clear();
  auto e = CheckTypeList(list);
  ASSERT_TRUE(e);
  // The index counts all profiles, CSS included, and is not the typed index, which would be 2.
  EXPECT_EQ(e->Index, 3u);
  EXPECT_EQ(e->Message, u"Header\r\n\r\nこのファイルタイプのデフォルトの拡張子が設定されていません。");
  EXPECT_EQ(e->Title, u"デフォルトの拡張子が未設定です。");
  list.Profile(2)->Options.DefaultExt.clear();  // a link-only type needs none
  list.Profile(3)->Options.DefaultExt = u".h";
  EXPECT_FALSE(CheckTypeList(list));
  // Blanks and separators alone count as no masks. For CSS that just makes a link-only type, but
  // the first type is the fallback and must have some.
  list.Profile(0)->Options.Extensions = u" ; ";
  e = CheckTypeList(list);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Message, u"Text\r\r\r\nこのファイルタイプの拡張子は必ず設定してください。");
  EXPECT_EQ(e->Title, u"拡張子が未設定です。");

  // The first type cannot be deleted, because unmatched files resolve to index 0.
  auto del = CheckDeleteProfile(list, 0);
  ASSERT_TRUE(del);
  EXPECT_EQ(del->Message, u"Text\r\n\r\nこのファイルタイプを削除することはできません。");
  EXPECT_EQ(del->Title, u"削除できません。");
  EXPECT_FALSE(CheckDeleteProfile(list, 1));

  EXPECT_EQ(CheckTypeName(list, u" Go"), u"名前の先頭または末尾に半角空白文字があります。");
  EXPECT_EQ(CheckTypeName(list, u"Go "), u"名前の先頭または末尾に半角空白文字があります。");
  EXPECT_EQ(CheckTypeName(list, u"a/b"), u"ファイル名として使えません。");
  EXPECT_EQ(CheckTypeName(list, u""), u"ファイル名として使えません。");
  // Names that differ only in case count as duplicates, so c collides with C at index 1. The
  // optional last argument names the type being renamed and leaves it out of that comparison.
  EXPECT_EQ(CheckTypeName(list, u"c"), u"名前が重複しています。");
  EXPECT_FALSE(CheckTypeName(list, u"c", 1));  // renaming a type to its own name in another case
  EXPECT_FALSE(CheckTypeName(list, u"Go"));
}

TEST(CompletionDictionary, WritesOneTagPerKeywordInTheChosenCase) {
  TTempDir dir;
  auto t = FilledType(u"SQL", u"*.sql");
  // Drops the two words FilledType put in, so that exactly three entries are expected.
  t->ReserveList.Clear();
  t->ReserveList.Add(TReserveRec{u"select"});
  t->ReserveList.Add(TReserveRec{u"FROM"});
  t->ReserveList.Add(TReserveRec{u"inner_JOIN"});
  // Capitalising treats the whole word as one: inner_JOIN becomes Inner_join, with no new capital
  // after the underscore.
  struct { TKeywordCase c; std::vector<std::u16string> words; } cases[] = {
      {TKeywordCase::Upper, {u"SELECT", u"FROM", u"INNER_JOIN"}},
      {TKeywordCase::Lower, {u"select", u"from", u"inner_join"}},
      {TKeywordCase::Capitalised, {u"Select", u"From", u"Inner_join"}},
      {TKeywordCase::Unchanged, {u"select", u"FROM", u"inner_JOIN"}}};
  const std::string path = CompletionDictionaryPath(dir.Path().string() + "/", u"SQL");
  // The writer does not create folders, as the failing path at the end of this test shows.
  std::filesystem::create_directories(dir.Path() / "Complete");
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteCompletionDictionary(path, *t, c.c));
    auto entries = ReadCompletionDictionary(path);
    ASSERT_EQ(entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(entries[i].Element, c.words[i]);
  }
  // Each pass wrote to the same path, so this is the output of the last case, Unchanged.
  const std::string xml = test::ReadFile(path);
  EXPECT_NE(xml.find("<complete face=\"ＭＳ ゴシック\" color=\"#000000\" hintcolor=\"#000000\" bgcolor=\"#FFFFFF\" "
                     "selcolor=\"#DDEEFF\">"),
            std::string::npos);
  EXPECT_NE(xml.find("<tag element=\"select\" hint=\"\" />"), std::string::npos);
  EXPECT_FALSE(WriteCompletionDictionary(dir / "no/such/x.xml", *t, TKeywordCase::Lower));
}

}  // namespace
}  // namespace qarvin
