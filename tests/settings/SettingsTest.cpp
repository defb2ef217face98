/*
 * Tests the settings layer from single values up to whole files: value parsing, loading and saving
 * of the XML document, atomic file replacement, and the TSettings functions that move typed
 * records in and out of a TSettingsDocument. A typical case parses an XML literal or starts from
 * an empty document, calls those functions, and checks the returned records or the XML tree. Three
 * of the tests share one large XML fixture, but each parses its own document from it, because
 * reading start-up settings can add elements to the tree. Tests that write files do so in a
 * temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TestUtil.h"
#include "platform/AtomicFile.h"
#include "settings/Settings.h"
#include "settings/SettingsValues.h"

namespace qarvin {
namespace {

using test::TTempDir;

// The check is an EXPECT because the fatal ASSERT macros only work in functions that return void.
// A failed parse therefore prints the XML and the caller carries on with the document as it
// stands.
TSettingsDocument DocFrom(const std::string& xml) {
  TSettingsDocument doc;
  EXPECT_EQ(doc.LoadFromBytes(xml), TSettingsLoad::Loaded) << xml;
  return doc;
}

TEST(SettingsValues, BooleansIntegersAndRealsFallBackToTheirDefaults) {
  // The whole text must be "true" or "false" in whatever case; "true " with a trailing blank is
  // already no boolean. "yes" is tried with both defaults to show that the default comes back and
  // not a fixed value.
  struct { const char* text; bool def; bool expected; } bools[] = {
      {"True", false, true},  {"TRUE", false, true},  {"true", false, true}, {"tRuE", false, true},
      {"False", true, false}, {"FALSE", true, false}, {"yes", true, true},   {"yes", false, false},
      {"", true, true},       {"1", false, false},    {"true ", false, false}};
  for (const auto& c : bools) EXPECT_EQ(ReadBool(c.text, c.def), c.expected) << c.text;

  // The whole text must be a decimal number that fits int32_t. 2147483648 is one above INT32_MAX
  // and gives the default -1 instead of being clamped or wrapping round. A plus sign is accepted;
  // a leading blank, trailing letters and a hex prefix are not.
  struct { const char* text; int32_t expected; } ints[] = {
      {"15", 15}, {"-2147483648", INT32_MIN}, {"+7", 7}, {"2147483648", -1}, {"12a", -1}, {"", -1}, {" 5", -1},
      {"0x10", -1}};
  for (const auto& c : ints) EXPECT_EQ(ReadInt(c.text, -1), c.expected) << c.text;

  EXPECT_DOUBLE_EQ(ReadReal("10.5", 0), 10.5);
  // A comma counts as the decimal point, so a value written in such a locale still reads as 10.5.
  EXPECT_DOUBLE_EQ(ReadReal("10,5", 0), 10.5);
  EXPECT_DOUBLE_EQ(ReadReal("abc", 9), 9);
  // Common C conversion functions accept "nan" as a number; here it must give the default, so that
  // no NaN gets into the settings.
  EXPECT_DOUBLE_EQ(ReadReal("nan", 9), 9);
  // RealText has to write enough digits for a day count with a fraction to survive the trip
  // through text.
  EXPECT_DOUBLE_EQ(ReadReal(RealText(45000.123456789), 0), 45000.123456789);
}

TEST(SettingsValues, QuotedListsSplitAtSemicolonsOutsideQuotes) {
  EXPECT_EQ(SplitQuotedList(u"*.txt;*.log"), (std::vector<std::u16string>{u"*.txt", u"*.log"}));
  // The quotes protect the first semicolon, the blank before *.c is trimmed, and the empty pieces
  // left by ";;" are dropped. Two items remain.
  EXPECT_EQ(SplitQuotedList(u"\"*.a;b\"; *.c ;;"), (std::vector<std::u16string>{u"*.a;b", u"*.c"}));
  EXPECT_TRUE(SplitQuotedList(u"").empty());
  // "a;b" comes back as one item only if JoinQuotedList puts quotes around it; unquoted it would
  // split in two.
  std::vector<std::u16string> items{u"*.txt", u"my file.*", u"a;b"};
  EXPECT_EQ(SplitQuotedList(JoinQuotedList(items)), items);
}

TEST(SettingsValues, NamesForElementsAndFiles) {
  // Layout names are used as element names, so they must follow the XML rules: no digit first, no
  // blank, no markup character, not empty. Names beginning with "xml" are reserved by the XML
  // standard. Letters outside ASCII are fine.
  EXPECT_TRUE(IsValidXmlName(u"Layout1"));
  EXPECT_TRUE(IsValidXmlName(u"作業用"));
  EXPECT_FALSE(IsValidXmlName(u"1st"));
  EXPECT_FALSE(IsValidXmlName(u"a b"));
  EXPECT_FALSE(IsValidXmlName(u"a<b"));
  EXPECT_FALSE(IsValidXmlName(u""));
  EXPECT_FALSE(IsValidXmlName(u"xmlLayout"));
  // A file name here is a single path component. A slash or ".." could lead out of the intended
  // folder, so both are refused, as are a colon and the empty name, while plus signs stay legal.
  EXPECT_TRUE(IsValidFileName(u"C/C++ header") == false);
  EXPECT_TRUE(IsValidFileName(u"C++"));
  EXPECT_FALSE(IsValidFileName(u".."));
  EXPECT_FALSE(IsValidFileName(u"a:b"));
  EXPECT_FALSE(IsValidFileName(u""));
}

TEST(SettingsDocument, RefusesHostileAndMalformedInput) {
  // Entity b refers five times to the ten characters of a, so expanding &b; would yield 50
  // characters. The document is refused outright instead.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
      "<r>&b;</r>";
  const std::string external = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
  std::string deep;
  // With 100000 nested elements the markup is well formed, but code that recurses once per level
  // could run out of stack, so depth alone must make the load fail.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  const char* cases[] = {laughs.c_str(), external.c_str(), deep.c_str(), "<r><a></r>", "<r", "\xFF\xFE<\0r"};
  for (const char* xml : cases) {
    TSettingsDocument doc;
    EXPECT_EQ(doc.LoadFromBytes(xml), TSettingsLoad::Unreadable) << std::string(xml).substr(0, 40);
    // After a refused load the document must report itself inactive, so that callers cannot
    // mistake a partial tree for settings.
    EXPECT_FALSE(doc.Active());
  }
  TSettingsDocument doc;
  // Empty input counts as unreadable, while a file that does not exist has its own result,
  // Missing. A first start can thus be told apart from a damaged file.
  EXPECT_EQ(doc.LoadFromBytes(""), TSettingsLoad::Unreadable);
  EXPECT_EQ(doc.LoadFromFile("/nonexistent/Setting.xml"), TSettingsLoad::Missing);
}

TEST(SettingsDocument, WritesUtf8WithTabsAndReadsBackEqual) {
  // The declaration says Shift_JIS although the bytes are UTF-8. The font name must still read
  // correctly, so the declared encoding may not steer the decoding, and saving replaces it with
  // UTF-8.
  TSettingsDocument doc = DocFrom(
      "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<Qarvin><Common><Fonts><Font>IPAゴシック</Font></Fonts>"
      "</Common><Keys><FileSave Key=\"16467\"/></Keys></Qarvin>");
  const std::string bytes = doc.SaveToBytes();
  // Calling rfind with position 0 can match only at the very start, which makes this a prefix
  // test. The prefix fixes the declaration, the line breaks and one tab per level.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Qarvin>\n\t<Common>\n\t\t<Fonts>\n\t\t\t<Font>", 0), 0u)
      << bytes;
  TSettingsDocument again = DocFrom(bytes);
  // Loading and saving again must change no byte; otherwise the file would drift with each run.
  EXPECT_EQ(again.SaveToBytes(), bytes);
  EXPECT_EQ(TSettings::ReadFonts(again), std::vector<std::u16string>{u"IPAゴシック"});
}

TEST(SettingsDocument, SaveKeepsAnUnreadableFileAsideAndReportsFailure) {
  TTempDir dir;
  const std::string path = dir / "Setting.xml";
  // Neither element is closed, so the parse fails and LoadSettings leaves Applied false instead of
  // throwing.
  test::WriteFile(path, "<Qarvin><Common>broken");
  TSettingsDocument doc;
  TStartupSettings start;
  TSettings::LoadSettings(doc, path, start);
  EXPECT_FALSE(start.Applied);
  // The document must accept changes after a failed load, because the program goes on running and
  // will save later.
  TSettings::AddFileHistory(doc, u"/tmp/a.txt");
  doc.SaveToFile(path);
  // Saving must not destroy what could not be read: the old bytes are found under the added suffix
  // ".broken", and the new settings take the original name.
  EXPECT_EQ(test::ReadFile(path + ".broken"), "<Qarvin><Common>broken");
  TSettingsDocument reread;
  ASSERT_EQ(reread.LoadFromFile(path), TSettingsLoad::Loaded);
  EXPECT_EQ(TSettings::ReadFileHistory(reread), std::vector<std::u16string>{u"/tmp/a.txt"});

  try {
    // Missing parent folders are not created. The failure arrives as an exception, and the FAIL
    // below catches the case where the call returns quietly.
    doc.SaveToFile(dir / "missing-folder/Setting.xml");
    FAIL() << "saving into a missing folder must fail";
  } catch (const TSettingsError& e) {
    EXPECT_EQ(e.Message(), u"データ保存エラー.");
    // The system's reason goes with it, so that the user knows what to mend.
    EXPECT_NE(e.Reason().find(u"No such file or directory"), std::u16string::npos);
  }
}

// Covers both ways of writing. A file with a single name is replaced by renaming a new one over
// it; a file with several hard links is rewritten in place, because a rename would give one name a
// new file and leave the others with the old content.
TEST(AtomicFile, ReplacesContentKeepingModeLinksAndHardLinks) {
  TTempDir dir;
  const std::string target = dir / "target.xml";
  test::WriteFile(target, "old");
  // A mode that a newly created file would hardly get by itself, so the check below fails if the
  // replacement does not take over the old mode.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("target.xml", (dir / "link.xml").c_str()), 0);

  ASSERT_TRUE(WriteFileAtomically(dir / "link.xml", "new content"));
  struct stat st;
  // lstat looks at the link itself. With stat this check would see the target, and a link replaced
  // by a regular file would go unnoticed.
  ASSERT_EQ(::lstat((dir / "link.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(test::ReadFile(target), "new content");
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(::link(target.c_str(), (dir / "hard.xml").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(target, "third"));
  EXPECT_EQ(test::ReadFile(dir / "hard.xml"), "third");  // both names still share the file
  // The three entries are target.xml, link.xml and hard.xml; a forgotten temporary would be the
  // fourth.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);  // no temporary left

  EXPECT_FALSE(WriteFileAtomically(dir / "no/such/folder/x", "data"));
  EXPECT_FALSE(WriteFileAtomically(dir.Path().string(), "data"));  // a folder is never replaced
}

// A source that gives up without an error number of its own (errno may be anything, 0 included) still
// fails the write: the old file stays, whether it is renamed over or rewritten in place, and no
// temporary is left.
TEST(AtomicFile, ASourceThatGivesUpSilentlyFailsTheWrite) {
  for (const bool hardLinked : {false, true}) {
    TTempDir dir;
    const std::string target = dir / "target.dat";
    test::WriteFile(target, "old content");
    if (hardLinked) ASSERT_EQ(::link(target.c_str(), (dir / "hard.dat").c_str()), 0);
    // Part of the new content is delivered before the source gives up, so data is already under
    // way. Clearing errno leaves the false return as the only sign of failure.
    const TByteSource halfway = [](const TByteSink& sink) {
      if (!sink("half of the new")) return false;
      errno = 0;
      return false;
    };
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(target, halfway, &error)) << hardLinked;
    EXPECT_EQ(test::ReadFile(target), "old content") << hardLinked;
    // With the hard link the folder holds two names, without it one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), hardLinked ? 2 : 1) << hardLinked;
  }
}

TEST(AtomicFile, TheInPlaceHookRunsOnlyBeforeAnInPlaceRewrite) {
  TTempDir dir;
  const std::string target = dir / "target.dat";
  test::WriteFile(target, "old");
  std::vector<std::string> seen;  // what the file held each time the hook ran
  // The hook reads the target itself, so the recorded text shows whether it ran before or after
  // the bytes changed.
  const auto hook = [&] { seen.push_back(test::ReadFile(target)); };
  const TByteSource content = [](const TByteSink& sink) { return sink("new") && sink(" content"); };
  ASSERT_TRUE(WriteFileAtomically(target, content, nullptr, hook));  // renamed over: no hook
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(test::ReadFile(target), "new content");
  // The second name is what switches the next write from renaming to rewriting in place.
  ASSERT_EQ(::link(target.c_str(), (dir / "hard.dat").c_str()), 0);
  const TByteSource second = [](const TByteSink& sink) { return sink("second"); };
  ASSERT_TRUE(WriteFileAtomically(target, second, nullptr, hook));
  EXPECT_EQ(seen, std::vector<std::string>{"new content"});  // once, with the old bytes still there
  EXPECT_EQ(test::ReadFile(dir / "hard.dat"), "second");
}

// Mixes good, missing and malformed values on purpose, and the expectations in the tests below
// depend on the exact numbers. The File bar has one position in the layout "Work" and another
// under Bar, which shows which of the two a reader used.
const char* kStartupFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<Qarvin>
	<Common>
		<Window State="0" Top="10" Left="20" Height="500"/>
		<Options>
			<Edit TripleClick="FALSE" CtrlClick="yes"/>
			<Tab Bottom="true" Width="-4" Action="NoSuchCommand"/>
			<Project FontSize="9,5" BaseBkColor="abc"><ProjectFile>/p/x.qapd</ProjectFile></Project>
			<Save BackupInterval="5"/>
			<Clipboard Max="99"/>
			<Complete Height="50" Width="1000"/>
			<DirTreeView Mask="*.txt;&quot;*.my ext&quot;"><Root>/home</Root><Root>/srv</Root></DirTreeView>
		</Options>
		<FileTypes><FileType>Text</FileType><FileType>../../etc/passwd</FileType><FileType>C++</FileType><FileType>text</FileType></FileTypes>
		<DockWindow Index="Work"><Work><File Parent="DockTop" DockRow="3"/></Work><Other/></DockWindow>
		<Bar>
			<File Parent="DockLeft2" DockPos="5"><FileNew/><Separator/><FileOpen/></File>
			<Edit Visible="False"/>
			<FolderPanel Parent="DockRight2" DockWidth="200"/>
		</Bar>
		<Popup><Default><Cut/><Copy/><Separator/><Paste/></Default></Popup>
		<TabPopup><Close/><CloseDeactive/></TabPopup>
		<FileHistories><File>/a</File><File></File><File>/b</File></FileHistories>
		<QuickSearch Regexp="True"><Item>x</Item><Item></Item><Item>y</Item></QuickSearch>
	</Common>
	<Keys><FileOpen Key="16463"/><FileSave/><Find Key="16454"/></Keys>
	<Macros><Macro Name="m" Src="a.js"/><Other/><Macro Name="v" Language="VBScript"/></Macros>
	<Tools><Tool Name="make" Console="True" ImputMode="7"/></Tools>
</Qarvin>
)";

TEST(SettingsStartup, ReadsEverySectionWithDefaultsForMissingAndMalformedValues) {
  TSettingsDocument doc = DocFrom(kStartupFixture);
  TStartupSettings s;
  TSettings::ReadStartup(doc, s);
  ASSERT_TRUE(s.Applied);
  EXPECT_FALSE(s.Click.TripleClickSelectsLine);
  EXPECT_FALSE(s.Click.CtrlClickSelectsWord);  // "yes" is no boolean: the default stays
  EXPECT_TRUE(s.Tab.Bottom);
  // The text "-4" is a valid integer but below the range, so it is raised to 0 and not replaced by
  // a default.
  EXPECT_EQ(s.Tab.Width, 0);
  EXPECT_EQ(s.Tab.Action, nullptr);  // no command: no action, and no error
  EXPECT_DOUBLE_EQ(s.Project.FontSize.value(), 9.5);
  EXPECT_EQ(s.Project.BaseBkColor, 0xFFFFFF);
  EXPECT_EQ(s.Project.ProjectFile, u"/p/x.qapd");
  // Four entries shrink to two. The one with slashes is no valid file name, and "text" repeats
  // "Text" when case is ignored.
  EXPECT_EQ(s.FileTypes, (std::vector<std::u16string>{u"Text", u"C++"}));
  // Layout names are the child elements of DockWindow in document order. Its Index attribute names
  // the one to apply, here "Work".
  EXPECT_EQ(s.Layouts, (std::vector<std::u16string>{u"Work", u"Other"}));
  EXPECT_TRUE(s.LayoutApplied);
  // Positions come from the layout, buttons from Common/Bar.
  EXPECT_FALSE(s.Toolbars[1].ToolbarFloats());
  EXPECT_EQ(s.Toolbars[1].DockRow, 3);
  // Common/Bar has DockPos 5 for this bar, but the layout has none. The two sources are not
  // merged: a value absent from the layout stays absent.
  EXPECT_FALSE(s.Toolbars[1].DockPos.has_value());
  ASSERT_EQ(s.ToolbarContents[1].Buttons.size(), 3u);
  EXPECT_EQ(s.ToolbarContents[1].Buttons[0]->Name, "ActFileNew");
  // A separator is stored as a null pointer, so code that walks the buttons must test each entry
  // before using it.
  EXPECT_EQ(s.ToolbarContents[1].Buttons[1], nullptr);
  // The Edit element exists but has no children. HasButtons keeps that apart from a bar that does
  // list its buttons.
  EXPECT_FALSE(s.ToolbarContents[2].HasButtons);
  ASSERT_EQ(s.Popups[0].size(), 4u);
  EXPECT_EQ(s.Popups[0][3]->Name, "ActPaste");
  EXPECT_EQ(s.TabPopup.size(), 2u);
  EXPECT_EQ(s.FileHistory, (std::vector<std::u16string>{u"/a", u"/b"}));
  EXPECT_EQ(s.DirTree.Mask, (std::vector<std::u16string>{u"*.txt", u"*.my ext"}));
  EXPECT_EQ(s.DirTree.Roots, (std::vector<std::u16string>{u"/home", u"/srv"}));
  ASSERT_EQ(s.Keys.size(), 2u);  // an element without Key is skipped
  EXPECT_EQ(s.Keys[1].Command->Name, "ActFind");
  // The stored number is the key code plus modifier bits: 16454 = 16384 + 70, where 16384 is
  // kCtrlKey and 70 is 'F'.
  EXPECT_EQ(s.Keys[1].Key, kCtrlKey | 'F');
  ASSERT_EQ(s.Macros.size(), 2u);
  // The macro "m" has no Language attribute and so gets JScript. The foreign element between the
  // two macros is skipped.
  EXPECT_EQ(s.Macros[0].Language, u"JScript");
  EXPECT_EQ(s.Macros[1].Language, u"VBScript");
  ASSERT_EQ(s.Tools.size(), 1u);
  EXPECT_TRUE(s.Tools[0].Console);
  // The fixture holds 7, which is brought down to the upper limit 2.
  EXPECT_EQ(s.Tools[0].ImputMode, 2);
  EXPECT_TRUE(s.QuickSearch.Regexp);
  EXPECT_EQ(s.QuickSearch.Items, (std::vector<std::u16string>{u"x", u"y"}));
  // Missing sections that start-up needs exist afterwards.
  pugi::xml_node bar = doc.Root().child("Common").child("Bar");
  EXPECT_TRUE(bar.child("QuickSearch"));
  // ReadStartup changes the document it reads: missing bars and panels are added both to Bar and
  // to the layout in use.
  EXPECT_TRUE(doc.Root().child("Common").child("DockWindow").child("Work").child("QuickSearch"));
  EXPECT_TRUE(doc.Root().child("Common").child("DockWindow").child("Work").child("ProjectPanel"));

  // Values outside their range move to the nearest limit: the interval 5 becomes 10, and the
  // clipboard maximum 99 becomes 20.
  EXPECT_EQ(TSettings::ReadSaveOptions(doc).BackupInterval, 10);
  EXPECT_EQ(TSettings::ReadClipboardOptions(doc).Max, 20);
  TCompleteSize size = TSettings::ReadCompleteSize(doc);
  // Both ends of the range show here: height 50 is raised to 100, and width 1000 is cut to 800.
  EXPECT_EQ(size.Height, 100);
  EXPECT_EQ(size.ListWidth, 800);
  // The fixture has no sections for these three, so pure defaults come back. Matching case is on
  // for replacing but off for finding.
  EXPECT_EQ(TSettings::ReadReplaceOptions(doc).MatchCase, true);
  EXPECT_EQ(TSettings::ReadGrepOptions(doc).Sub, true);
  EXPECT_EQ(TSettings::ReadFindOptions(doc).MatchCase, false);
}

TEST(SettingsStartup, ToolbarsDockOnlyAtTheTopAndPanelsFloatWithoutAParent) {
  TSettingsDocument doc = DocFrom(kStartupFixture);
  std::array<TBarPosition, 8> toolbars, panels;
  // An empty layout name reads the positions stored directly under Common/Bar, where the File bar
  // has the parent "DockLeft2".
  TSettings::ReadPositions(doc, u"", toolbars, panels);
  EXPECT_TRUE(toolbars[1].ToolbarFloats());  // "DockLeft2"
  // Refusing the dock place does not discard the rest of the position.
  EXPECT_EQ(toolbars[1].DockPos, 5);
  EXPECT_FALSE(toolbars[2].Visible);
  EXPECT_TRUE(panels[0].Present);  // ProjectPanel is created when missing
  EXPECT_FALSE(panels[0].Parent.has_value());
  EXPECT_EQ(panels[1].Parent, u"DockRight2");
  EXPECT_EQ(panels[1].DockWidth, 200);
  EXPECT_FALSE(panels[2].Present);
}

TEST(SettingsStartup, AnInvalidActionStopsTheLoadWithItsMessage) {
  // An unknown name in a key, bar or popup list aborts the load, unlike the action of the tab
  // options, which just becomes null. "ActClose" fails because the XML uses names without the
  // prefix "Act", and a separator cannot have a key.
  struct { const char* xml; std::u16string message; } cases[] = {
      {"<Q><Keys><NoSuch Key=\"1\"/></Keys></Q>", u"NoSuch ：このアクション名は無効です。"},
      {"<Q><Common><Bar><File><Bogus/></File></Bar></Common></Q>", u"Bogus ：このアクション名は無効です。"},
      {"<Q><Common><Popup><Ctrl><Separator/><X/></Ctrl></Popup></Common></Q>", u"X ：このアクション名は無効です。"},
      {"<Q><Common><TabPopup><ActClose/></TabPopup></Common></Q>", u"ActClose ：このアクション名は無効です。"},
      {"<Q><Keys><Separator Key=\"1\"/></Keys></Q>", u"Separator ：このアクション名は無効です。"}};
  for (const auto& c : cases) {
    TSettingsDocument doc = DocFrom(c.xml);
    TStartupSettings s;
    try {
      TSettings::ReadStartup(doc, s);
      ADD_FAILURE() << c.xml;
    } catch (const TSettingsError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // The second argument allows separators, for which null is the regular answer and not an error.
  // FindActionOrNil returns null where FindAction would throw.
  EXPECT_EQ(TSettings::FindAction(u"Separator", true), nullptr);
  EXPECT_EQ(TSettings::FindAction(u"FileSave", false)->Name, "ActFileSave");
  EXPECT_EQ(TSettings::FindActionOrNil(u""), nullptr);
}

TEST(SettingsWindow, PlacementDefaultsAndMaximisedExit) {
  const TRect work{0, 0, 1600, 1000};
  TSettingsDocument doc = DocFrom(kStartupFixture);
  TRect r = TSettings::WindowRect(work, TSettings::ReadWindow(doc));
  EXPECT_EQ(r.Left, 20);
  EXPECT_EQ(r.Top, 10);
  EXPECT_EQ(r.Width, 1200);  // no Width: three quarters of the work area
  EXPECT_EQ(r.Height, 500);
  EXPECT_EQ(TSettings::ReadWindow(doc).Theme, 1);

  TTempDir dir;
  TShutdownState state;
  // State 2 is the maximised window. NormalRect must then not be written, so the earlier Left 20
  // stays and Width remains absent instead of becoming 3.
  state.Window.State = 2;
  state.NormalRect = {1, 2, 3, 4};
  TSettings::SaveSettings(doc, dir / "Setting.xml", state);
  TSettingsDocument saved;
  ASSERT_EQ(saved.LoadFromFile(dir / "Setting.xml"), TSettingsLoad::Loaded);
  TWindowPlacement w = TSettings::ReadWindow(saved);
  EXPECT_EQ(w.State, 2);
  EXPECT_EQ(w.Left, 20);  // the earlier normal placement survives
  EXPECT_FALSE(w.Width.has_value());
  EXPECT_EQ(TSettings::ReadProjectLook(saved).ProjectFile, u"");  // that project file does not exist

  // In the normal state the rectangle is written, so its width 3 now reaches the file. Loading
  // into the same document replaces what it held before.
  state.Window.State = 0;
  TSettings::SaveSettings(doc, dir / "Setting.xml", state);
  ASSERT_EQ(saved.LoadFromFile(dir / "Setting.xml"), TSettingsLoad::Loaded);
  EXPECT_EQ(TSettings::ReadWindow(saved).Width, 3);
}

TEST(SettingsHistories, FileHistoryKeepsTwentyMostRecentIgnoringCase) {
  TSettingsDocument doc;
  // The names run from FileB ('A' + 1) to FileV ('A' + 21). With room for twenty, FileB falls out
  // and the newest, FileV, is at the front.
  for (int i = 1; i <= 21; ++i) TSettings::AddFileHistory(doc, u"/f/File" + std::u16string(1, char16_t(u'A' + i)));
  auto list = TSettings::ReadFileHistory(doc);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), u"/f/FileV");
  const std::u16string fifth = list[4];
  std::u16string lower = fifth;
  // Adding 32 turns an ASCII capital into its small letter. Index 4 holds FileR, so the path added
  // next ends in "Filer": the same file when case is ignored. It moves to the front in the new
  // spelling, and the list does not grow.
  lower.back() = static_cast<char16_t>(lower.back() + 32);
  list = TSettings::AddFileHistory(doc, lower);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), lower);
  EXPECT_EQ(std::count(list.begin(), list.end(), fifth), 0);
  TSettings::RemoveFileHistory(doc, 0);
  EXPECT_EQ(TSettings::ReadFileHistory(doc).size(), 19u);
  TSettings::ClearFileHistory(doc);
  EXPECT_TRUE(TSettings::ReadFileHistory(doc).empty());
}

TEST(SettingsHistories, BoundedListsOfFoldersFontsAndSearches) {
  TSettingsDocument doc;
  for (int i = 0; i < 15; ++i) TSettings::AddDialogHistory(doc, u"/d" + std::u16string(1, char16_t(u'a' + i)));
  EXPECT_EQ(TSettings::ReadDialogHistory(doc).size(), 10u);
  std::vector<std::u16string> fonts;
  for (int i = 0; i < 12; ++i) TSettings::AddRecentFont(fonts, u"F" + std::u16string(1, char16_t(u'a' + i)));
  // After twelve additions the ten newest remain, Fl down to Fc. Fe is still among them, so adding
  // it again moves it to the front without pushing another font out.
  TSettings::AddRecentFont(fonts, u"Fe");
  EXPECT_EQ(fonts.size(), 10u);
  EXPECT_EQ(fonts.front(), u"Fe");
  // Forty equal words come back as thirty: search lists are cut to length here, but duplicates are
  // not removed.
  std::vector<std::u16string> words(40, u"w");
  TSettings::WriteSearchHistory(doc, "Replace", "FindHis", words);
  TSettings::WriteSearchHistory(doc, "Grep", "MaskHistories", words);
  EXPECT_EQ(TSettings::ReadSearchHistory(doc, "Replace", "FindHis").size(), 30u);
  EXPECT_EQ(TSettings::ReadSearchHistory(doc, "Grep", "MaskHistories").size(), 30u);
  EXPECT_TRUE(doc.Root().child("Common").child("Grep").child("MaskHistories").child("Item"));
}

TEST(SettingsMarks, CaretAndMarksAreRememberedForSevenDays) {
  TSettingsDocument doc;
  // Times are counted in days with a fraction, so half a day is 0.5. The limit is inclusive: an
  // item exactly 7 days old stays, one of 7.5 days goes.
  const double now = 46000.5;
  TSettings::WriteFileMemory(doc, u"/x/old.txt", {10, now - 7.5, {}});
  TSettings::WriteFileMemory(doc, u"/x/week.txt", {20, now - 7, {3, 9}});
  TSettings::WriteFileMemory(doc, u"/x/zero.txt", {30, 0, {}});
  TSettings::WriteFileMemory(doc, u"/x/new.txt", {40, now - 1, {1}});
  // A second write for the same path replaces the first item and does not add another; the count
  // of three below relies on that.
  TSettings::WriteFileMemory(doc, u"/x/new.txt", {41, now, {2, 5}});
  // This item is built by hand to leave out its date. An item without a date is kept, whereas a
  // stored date of 0 counts as very old and is pruned.
  doc.Root().child("Marks").append_child("Item").append_attribute("Path") = "/x/undated.txt";

  TSettings::PruneMarks(doc, now);
  EXPECT_FALSE(TSettings::ReadFileMemory(doc, u"/x/old.txt"));
  EXPECT_FALSE(TSettings::ReadFileMemory(doc, u"/x/zero.txt"));
  EXPECT_TRUE(TSettings::ReadFileMemory(doc, u"/x/undated.txt"));
  auto week = TSettings::ReadFileMemory(doc, u"/x/week.txt");
  ASSERT_TRUE(week);
  EXPECT_EQ(week->Marks, (std::vector<int32_t>{3, 9}));
  auto fresh = TSettings::ReadFileMemory(doc, u"/x/new.txt");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->SelStart, 41);
  EXPECT_EQ(fresh->Marks, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(std::distance(doc.Root().child("Marks").children().begin(), doc.Root().child("Marks").children().end()), 3);

  // Bad parts are dropped one by one without losing the rest: the negative start becomes 0, and of
  // the marks only 1 and 4 remain. The blank before 4 is tolerated, although ReadInt on its own
  // refuses one.
  TSettingsDocument bad = DocFrom("<Q><Marks><Item Path=\"/p\" SelStart=\"-5\" Marks=\"1,x,,-2, 4\"/></Marks></Q>");
  auto m = TSettings::ReadFileMemory(bad, u"/p");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->SelStart, 0);
  EXPECT_EQ(m->Marks, (std::vector<int32_t>{1, 4}));
}

TEST(SettingsLayouts, SaveAskBeforeOverwriteAndRefuseBadNames) {
  TSettingsDocument doc;
  std::array<TBarPosition, 8> toolbars, panels;
  for (size_t i = 0; i < 8; ++i) {
    toolbars[i].Name = kToolbarNames[i];
    toolbars[i].Parent = u"DockTop";
    toolbars[i].DockRow = static_cast<int32_t>(i);
    panels[i].Name = kPanelNames[i];
    panels[i].Visible = i % 2 == 0;
  }
  int asked = 0;
  // Counts how often the question is put. A free name is saved without asking, so only the second
  // save raises the count.
  auto no = [&](std::u16string_view) { ++asked; return false; };
  EXPECT_TRUE(TSettings::SaveLayout(doc, u"編集用", toolbars, panels, no));
  toolbars[3].DockRow = 42;
  EXPECT_FALSE(TSettings::SaveLayout(doc, u"編集用", toolbars, panels, no));
  EXPECT_EQ(asked, 1);
  std::array<TBarPosition, 8> t2, p2;
  TSettings::ReadPositions(doc, u"編集用", t2, p2);
  // The refused overwrite left the stored layout alone: bar 3 still has the row 3 from the loop
  // and not 42.
  EXPECT_EQ(t2[3].DockRow, 3);
  EXPECT_FALSE(p2[1].Visible);
  EXPECT_TRUE(TSettings::SaveLayout(doc, u"編集用", toolbars, panels, [](std::u16string_view) { return true; }));
  TSettings::ReadPositions(doc, u"編集用", t2, p2);
  EXPECT_EQ(t2[3].DockRow, 42);
  // A bad name throws, while a plain false means that the user declined. Callers have to handle
  // the two separately.
  try {
    TSettings::SaveLayout(doc, u"a b", toolbars, panels, no);
    FAIL();
  } catch (const TSettingsError& e) {
    EXPECT_EQ(e.Message(), u"利用できない文字が含まれています");
    EXPECT_EQ(e.Heading(), u"保存できません");
  }
  EXPECT_EQ(TSettings::LayoutNames(doc), std::vector<std::u16string>{u"編集用"});
  TSettings::DeleteLayout(doc, u"編集用");
  EXPECT_TRUE(TSettings::LayoutNames(doc).empty());
  // DeleteLayout removes a single layout, ClearLayouts the whole DockWindow element.
  TSettings::ClearLayouts(doc);
  EXPECT_FALSE(doc.Root().child("Common").child("DockWindow"));
}

TEST(SettingsSections, WritersAndReadersRoundTrip) {
  TSettingsDocument doc;
  TSettings::WriteKeys(doc, {{FindCommand("ActFileSave"), kCtrlKey | 'S'}, {FindCommand("ActRedo"), kCtrlKey | kShiftKey | 'Z'}});
  TSettings::WriteToolbarButtons(doc, "Edit", {FindCommand("ActCut"), nullptr, FindCommand("ActPaste")});
  TSettings::WriteMacros(doc, {{u"整形", kAltKey | '1', u"fmt.js", u"JScript"}});
  TSettings::WriteTools(doc, {{u"make", 0, u"/usr/bin/make", u"-C $(Dir)", u"/tmp", true, 1}});
  // The text holds a backslash followed by the letter n, not a line break, and must come back just
  // as it was written.
  TSettings::WriteFixedForms(doc, {{u"sig", u"--\\n名前", 0}});
  TSettings::WriteHelps(doc, {{u"man", u"/usr/share/man", 112}});
  TSettings::WriteTabOptions(doc, {true, true, 120, false, true, FindCommand("ActFileNew")});
  TSettings::WriteFileTypes(doc, {u"Text", u"C++"});
  // The interval 200 lies above the range and comes back as 99.
  TSettings::WriteSaveOptions(doc, {true, true, false, 200});

  TSettingsDocument back = DocFrom(doc.SaveToBytes());
  auto keys = TSettings::ReadKeys(back);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].Command->Name, "ActRedo");
  EXPECT_EQ(keys[1].Key, kCtrlKey | kShiftKey | 'Z');
  auto edit = TSettings::ReadToolbarButtons(back, "Edit");
  ASSERT_EQ(edit.Buttons.size(), 3u);
  EXPECT_EQ(edit.Buttons[1], nullptr);
  EXPECT_EQ(TSettings::ReadMacros(back)[0].Name, u"整形");
  EXPECT_EQ(TSettings::ReadTools(back)[0].Param, u"-C $(Dir)");
  EXPECT_EQ(TSettings::ReadFixedForms(back)[0].Description, u"--\\n名前");
  EXPECT_EQ(TSettings::ReadHelps(back)[0].Key, 112);
  TTabOptions tab = TSettings::ReadTabOptions(back);
  EXPECT_EQ(tab.Width, 120);
  EXPECT_EQ(tab.Action->Name, "ActFileNew");
  EXPECT_EQ(TSettings::ReadFileTypes(back), (std::vector<std::u16string>{u"Text", u"C++"}));
  EXPECT_EQ(TSettings::ReadSaveOptions(back).BackupInterval, 99);
  EXPECT_EQ(TSettings::ReadSaveOptions(back).EditorBackupInterval(), 99);
  // The section readers used above must leave the document as it was; an element added while
  // reading would show up as a difference here.
  EXPECT_EQ(back.SaveToBytes(), doc.SaveToBytes());
}

}  // namespace
}  // namespace qarvin
