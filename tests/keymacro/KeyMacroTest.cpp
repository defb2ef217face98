/*
 * Drives a macro recorder through a fake view, from recording keystrokes to playing, saving and
 * loading them. While recording, the macro hooks the view and collects the messages that Type
 * passes on; in playback it calls Send on the view, and the return value decides whether a message
 * is tried again. A macro is held either as records or as script text loaded from a file, and the
 * script form is run through OnScriptRun instead of Send. Failures reach the user as dialogs,
 * which a scripted dialog object answers. The last test covers the check that keeps macro paths
 * inside their folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keymacro/KeyMacro.h"
#include "platform/ScriptedMessageDlg.h"

namespace qarvin {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A view that notes what reaches it; Answer decides whether it acts on a message.
class TFakeView : public TKeyMacroControl {
 public:
  void Hook(TWideKeyMacro& macro) override { Hooked = &macro; }
  void Unhook() override { Hooked = nullptr; }
  int Send(const TWideKeyMacroData& m) override {
    Sent.push_back(m);
    // OnSend runs before Answer, so a test can change the macro's state in the middle of a Send
    // call.
    if (OnSend) OnSend(m);
    return Answer(m);
  }
  // As the GUI's view does: the macro sees the message only while hooked.
  void Type(const TWideKeyMacroData& m) {
    if (Hooked) Hooked->HandleMessage(m);
  }
  TWideKeyMacro* Hooked = nullptr;
  std::vector<TWideKeyMacroData> Sent;
  // A nonzero answer means the view acted on the message. Returning 0 makes the macro send a key
  // again as a plain message.
  std::function<int(const TWideKeyMacroData&)> Answer = [](const TWideKeyMacroData&) { return 1; };
  std::function<void(const TWideKeyMacroData&)> OnSend;
};

// The third value is 1 here, but scripts do not show it: the three numbers after the code in
// keyEmulate come from the last three values.
TWideKeyMacroData Key(std::uint16_t vk, std::uint8_t ctrl = 0) { return {kMacroKeyDown, vk, 1, 0, ctrl, 0}; }
TWideKeyMacroData Char(char16_t c) { return {kMacroChar, std::uint16_t(c), 1, 0, 0, 0}; }
TWideKeyMacroData Ime(char16_t c) { return {kMacroImeChar, std::uint16_t(c), 0, 0, 0, 0}; }

class KeyMacroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name gives each test its own folder, so tests run in parallel processes do not
    // delete each other's files.
    FDir = fs::temp_directory_path() / ("keymacro-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    FMacro.SetControl(&FView);
    // The state is read inside the callback, so FChanges shows what a listener would see at the
    // moment of the change.
    FMacro.OnChange = [this] { FChanges.push_back(FMacro.State()); };
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string Path(const std::string& name) const { return (FDir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // Records Enter then "a": a key with a character of its own and a plain letter, the smallest macro
  // whose script shows both kinds of record.
  void RecordEnterA() {
    ASSERT_TRUE(FMacro.StartRecording());
    for (const auto& m : {Key(0x0D), Char(u'\r'), Key(0x41), Char(u'a')}) FView.Type(m);
    FMacro.StopRecording();
  }

  fs::path FDir;
  // Declared before FMacro, so the view is destroyed after the macro that points to it.
  TFakeView FView;
  TWideKeyMacro FMacro;
  std::vector<TKeyMacroState> FChanges;
  TScriptedMessageDlg FDialogs;
  // Refers to FDialogs and is declared after it, so the scope ends before the dialog object is
  // destroyed.
  TWideMessageDlgScope FScope{&FDialogs};
};

TEST_F(KeyMacroTest, StatesFollowTheCommandsAndRefuseWhatTheyForbid) {
  using S = TKeyMacroState;
  EXPECT_EQ(FMacro.State(), S::Idle);
  ASSERT_TRUE(FMacro.StartRecording());
  EXPECT_EQ(FView.Hooked, &FMacro);
  EXPECT_FALSE(FMacro.StartRecording());  // already recording
  FMacro.PauseResume();
  EXPECT_EQ(FMacro.State(), S::Paused);
  EXPECT_FALSE(FMacro.StartRecording());
  EXPECT_EQ(FView.Hooked, &FMacro);  // paused keeps the view hooked
  FMacro.PauseResume();
  FMacro.StopRecording();
  // Nothing was typed, yet stopping a recording still leads to Ready and not to Idle.
  EXPECT_EQ(FMacro.State(), S::Ready);
  EXPECT_EQ(FView.Hooked, nullptr);
  FMacro.SetState(S::Playing);
  EXPECT_FALSE(FMacro.StartRecording());
  FMacro.StopPlaying();
  EXPECT_EQ(FMacro.State(), S::Ready);
  FMacro.Clear();
  // Seven accepted transitions give seven entries. The refused calls to StartRecording must not
  // report a change.
  EXPECT_EQ(FChanges, (std::vector<S>{S::Recording, S::Paused, S::Recording, S::Ready, S::Playing, S::Ready, S::Idle}));

  TWideKeyMacro noView;
  EXPECT_FALSE(noView.StartRecording());
  EXPECT_EQ(noView.State(), S::Idle);
}

TEST_F(KeyMacroTest, CancelDropsTheRecordsAndANewViewTakesOverTheHook) {
  ASSERT_TRUE(FMacro.StartRecording());
  FView.Type(Char(u'x'));
  TFakeView other;
  // Changing the view during a recording moves the hook and keeps the records, so x from the old
  // view and y from the new one end up in one macro.
  FMacro.SetControl(&other);
  EXPECT_EQ(FView.Hooked, nullptr);
  EXPECT_EQ(other.Hooked, &FMacro);
  other.Type(Char(u'y'));
  FView.Type(Char(u'z'));  // the old view is no longer heard
  EXPECT_EQ(FMacro.Records(), (TWideKeyMacroDataList{Char(u'x'), Char(u'y')}));
  // No view at all ends the recording without a macro.
  FMacro.SetControl(nullptr);
  EXPECT_EQ(FMacro.State(), TKeyMacroState::Idle);
  EXPECT_TRUE(FMacro.Records().empty());
  EXPECT_EQ(other.Hooked, nullptr);
}

TEST_F(KeyMacroTest, ADestroyedViewIsForgottenAndNeverCalledAgain) {
  {
    TFakeView gone;
    FMacro.SetControl(&gone);
    ASSERT_TRUE(FMacro.StartRecording());
    // The view must announce its end while it is still alive, because afterwards the macro would
    // hold a dangling pointer. Unlike SetControl(nullptr), which discards the recording, this path
    // still ends in Ready after StopRecording.
    FMacro.ControlDestroyed(&gone);
  }
  EXPECT_EQ(FMacro.Control(), nullptr);
  FMacro.StopRecording();  // must not reach the destroyed view
  FMacro.PlayOnce();
  EXPECT_EQ(FMacro.State(), TKeyMacroState::Ready);
}

TEST_F(KeyMacroTest, InputMethodCharactersAreRecordedOnceAndPausedTypingNotAtAll) {
  ASSERT_TRUE(FMacro.StartRecording());
  FView.Type(Ime(u'日'));
  // Both messages stand for one typed character, so keeping both would play it twice.
  FView.Type(Char(u'日'));  // what the input-method character turns into
  FView.Type(Key(0x41));
  FView.Type(Char(u'a'));  // an ordinary character after it is kept
  FMacro.PauseResume();
  FView.Type(Key(0x42));
  FView.Type(Char(u'b'));
  FMacro.PauseResume();
  FView.Type({0x100, 0x43, 0, 0, 0, 0});  // only the view's own messages are recorded
  FView.Type(Char(u'c'));
  FMacro.StopRecording();
  EXPECT_EQ(FMacro.Records(), (TWideKeyMacroDataList{Ime(u'日'), Key(0x41), Char(u'a'), Char(u'c')}));
  // StopRecording has cleared the hook, so Type delivers nothing and the count stays at 4.
  FView.Type(Char(u'd'));  // after the recording
  EXPECT_EQ(FMacro.Records().size(), 4u);
}

TEST_F(KeyMacroTest, PlaybackRetriesPlainMessagesAndStopsWhenTheStateChanges) {
  RecordEnterA();
  FView.Answer = [](const TWideKeyMacroData& m) { return m.Message == kMacroKeyDown ? 0 : 1; };
  FMacro.SetState(TKeyMacroState::Playing);
  FMacro.PlayOnce();
  std::vector<std::uint32_t> messages;
  for (const auto& m : FView.Sent) messages.push_back(m.Message);
  // The view refuses each key-down (0xBD00), so the same key follows as a plain 0x100. Characters
  // (0xBD02) are accepted at once. Two keys and two characters therefore need 6 sends.
  EXPECT_EQ(messages, (std::vector<std::uint32_t>{0xBD00, 0x100, 0xBD02, 0xBD00, 0x100, 0xBD02}));

  // A key that reaches a command which changes the state ends the playback after that record.
  FView.Sent.clear();
  FView.OnSend = [this](const TWideKeyMacroData& m) {
    // 0x41 matches only the key-down of A; the character "a" has code 0x61. The state changes
    // during the first send of A, but its plain retry still goes out because the state is checked
    // between records. The character "a" and the two remaining rounds are not sent.
    if (m.Code == 0x41) FMacro.SetState(TKeyMacroState::Ready);
  };
  FMacro.SetState(TKeyMacroState::Playing);
  FMacro.PlayTimes(3);
  EXPECT_EQ(FView.Sent.size(), 5u);  // Enter (twice: plain retry), its char, then "A" twice
  EXPECT_EQ(FMacro.State(), TKeyMacroState::Ready);
}

TEST_F(KeyMacroTest, RepeatPlaysEveryRecordEachTimeAndAnImeCharacterIsNeverRetried) {
  ASSERT_TRUE(FMacro.StartRecording());
  FView.Type(Ime(u'語'));
  // The character after an input-method character is dropped whatever its code, here x after 語.
  FView.Type(Char(u'x'));  // the echo of the input-method character
  FView.Type(Key(0x0D));
  FMacro.StopRecording();
  FView.Answer = [](const TWideKeyMacroData&) { return 0; };
  FMacro.SetState(TKeyMacroState::Playing);
  // Every send is refused. Per round the input-method character goes out once and the key twice,
  // so 3 rounds give 3 * 3 = 9 sends.
  FMacro.PlayTimes(3);
  ASSERT_EQ(FView.Sent.size(), 9u);  // 3 x (IME, key-down, plain key-down)
  EXPECT_EQ(FView.Sent[0], Ime(u'語'));
  EXPECT_EQ(FView.Sent[2].Message, 0x100u);
  EXPECT_EQ(FMacro.State(), TKeyMacroState::Playing);  // the caller ends the playing period
}

TEST_F(KeyMacroTest, GeneratedScriptWritesOneCallPerRecord) {
  RecordEnterA();
  // The first argument is the kind of record: 0 for a key, 1 for a character, 2 for an
  // input-method character. The trailing comment shows the character itself, but a carriage return
  // would end the comment line, so it is written as a number.
  EXPECT_EQ(GenerateMacroScript(FMacro.Records()),
            u"with (App){\n"
            u"\tkeyEmulate(0, 0x000D, 0, 0, 0);\n"
            u"\tkeyEmulate(1, 0x000D, 0, 0, 0); // 0x000D\n"
            u"\tkeyEmulate(0, 0x0041, 0, 0, 0);\n"
            u"\tkeyEmulate(1, 0x0061, 0, 0, 0); // a\n"
            u"}\n");
  // Modifier bytes, input-method characters, and half of a surrogate pair written as a number.
  const TWideKeyMacroDataList records = {{kMacroKeyDown, 0x5A, 0, 0x80, 0x81, 0}, Ime(u'漢'), Ime(u'\xD83D'),
                                         Ime(u'\xDE00')};
  // 0x80 and 0x81 appear in decimal as 128 and 129. The two surrogate halves would form one
  // character together, but each record has its own line, where a half alone is not valid text.
  EXPECT_EQ(GenerateMacroScript(records),
            u"with (App){\n"
            u"\tkeyEmulate(0, 0x005A, 128, 129, 0);\n"
            u"\tkeyEmulate(2, 0x6F22, 0, 0, 0); // 漢\n"
            u"\tkeyEmulate(2, 0xD83D, 0, 0, 0); // 0xD83D\n"
            u"\tkeyEmulate(2, 0xDE00, 0, 0, 0); // 0xDE00\n"
            u"}\n");
}

TEST_F(KeyMacroTest, SavedFileIsUtf16WithMarkAndCrLfAndLoadsBackToTheSameBytes) {
  ASSERT_TRUE(FMacro.StartRecording());
  FView.Type(Ime(u'日'));
  FView.Type(Key(0x0D));
  FMacro.StopRecording();
  const std::string first = Path("rec.js");
  ASSERT_TRUE(FMacro.SaveToFile(first));
  // Widening byte by byte gives the right name only because this path is plain ASCII.
  EXPECT_EQ(FMacro.ScriptFile(), std::u16string(first.begin(), first.end()));
  const std::string bytes = Read(first);
  // The s suffix keeps the NUL bytes; a plain literal would end at the first one.
  const std::string head = "\xFF\xFEw\0i\0t\0h\0 \0(\0A\0p\0p\0)\0{\0\r\0\n\0"s;
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "}\0\r\0\n\0"s);

  // Loaded, it replays as a script and saves back unchanged, not regenerated.
  ASSERT_TRUE(FMacro.LoadFromFile(first));
  EXPECT_EQ(FMacro.State(), TKeyMacroState::Ready);
  EXPECT_TRUE(FMacro.Records().empty());
  EXPECT_NE(FMacro.ScriptText().find(u"// 日\r\n"), std::u16string::npos);
  std::u16string ranText, ranFile;
  FMacro.OnScriptRun = [&](const std::u16string& text, const std::u16string& file, TKeyMacroControl* c) {
    ranText = text;
    ranFile = file;
    EXPECT_EQ(c, &FView);
  };
  FMacro.PlayOnce();
  // The macro now holds text and no records, so playing passes the text and its file name to the
  // callback and sends nothing to the view.
  EXPECT_EQ(ranText, FMacro.ScriptText());
  EXPECT_EQ(ranFile, FMacro.ScriptFile());
  EXPECT_TRUE(FView.Sent.empty());
  const std::string second = Path("again.js");
  ASSERT_TRUE(FMacro.SaveToFile(second));
  EXPECT_EQ(Read(second), bytes);
  EXPECT_TRUE(FDialogs.Asked().empty());
}

TEST_F(KeyMacroTest, FilesWithOtherMarksOrNoneLoadAsText) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::u16string Text;
  } cases[] = {
      {"utf-16be", "\xFE\xFF\0a\x65\xE5"s, u"a日"},
      {"utf-8 mark", "\xEF\xBB\xBFx\xE6\x97\xA5", u"x日"},
      {"no mark", "App.KeyEmulate(1, 0x61, 0, 0, 0);\r\n", u"App.KeyEmulate(1, 0x61, 0, 0, 0);\r\n"},
  };
  // Without a mark the bytes are read as UTF-8. Line ends are kept as they are in the file, and
  // each load replaces the text of the one before.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Write(Path("m.js"), c.Bytes);
    ASSERT_TRUE(FMacro.LoadFromFile(Path("m.js")));
    EXPECT_EQ(FMacro.ScriptText(), c.Text);
  }
}

TEST_F(KeyMacroTest, DamagedOrMissingFilesAreRefusedAndNothingChanges) {
  RecordEnterA();
  const TWideKeyMacroDataList before = FMacro.Records();
  // The marks below are separate literals because "a" is a hex digit and would be read as part of
  // the \xFE escape.
  struct TCase {
    const char* Name;
    std::string Bytes;  // empty: no file at all
    std::u16string Why;
  } cases[] = {
      {"odd utf-16 tail", "\xFF\xFE" "a\0b"s, u"UTF-16 のファイルが途中で切れています。"},
      {"lone surrogate", "\xFF\xFE" "a\0\x3D\xD8"s, u"UTF-16 の文字の並びが壊れています。"},
      {"bad utf-8", "ok \xE6\x97 broken", u"UTF-8 として読めないバイトが含まれています。"},
      {"nul", "a\0b"s, u"NUL 文字が含まれています。"},
      {"missing", "", u"ファイルを読み取れません。"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Path(std::string(c.Name) + ".js");
    if (!c.Bytes.empty()) Write(path, c.Bytes);
    // The answer must be queued before the load, which asks at once. Done() after the loop
    // confirms that each queued answer was used.
    FDialogs.Expect(u"ファイルを開くことができません。", TModalResult::Ok);
    EXPECT_FALSE(FMacro.LoadFromFile(path));
    ASSERT_FALSE(FDialogs.Asked().empty());
    const TAskedQuestion& q = FDialogs.Asked().back();
    EXPECT_EQ(q.Caption, u"警告");
    EXPECT_NE(q.Message.find(u"このマクロスクリプトファイルのオープンに失敗しました。\n" + c.Why), std::u16string::npos);
    EXPECT_EQ(FMacro.State(), TKeyMacroState::Ready);
    // The file is checked in full before the macro is touched, so the recorded macro survives a
    // failed load and no script text appears.
    EXPECT_EQ(FMacro.Records(), before);
    EXPECT_TRUE(FMacro.ScriptText().empty());
  }
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(KeyMacroTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
  RecordEnterA();
  FDialogs.Expect(u"保存できません。", TModalResult::Ok);
  EXPECT_FALSE(FMacro.SaveToFile(Path("no/such/folder/m.js")));
  // The file name is taken over only after a successful save.
  EXPECT_TRUE(FMacro.ScriptFile().empty());

  // A code page that cannot hold the text asks first; declining leaves the file as it was.
  const std::string path = Path("sjis.js");
  Write(path, "old");
  Write(Path("emoji.js"), "App.Alert('\xF0\x9F\x98\x80');\n");  // an emoji, which Shift-JIS has not
  ASSERT_TRUE(FMacro.LoadFromFile(Path("emoji.js")));
  FDialogs.Expect(u"ユニコード文字が含まれています。", TModalResult::Cancel);
  EXPECT_FALSE(FMacro.SaveToFile(path, 932));
  // The question comes before the file is opened for writing, so Cancel leaves its bytes
  // untouched.
  EXPECT_EQ(Read(path), "old");
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(KeyMacroTest, AMacroPathMustStayInsideTheMacroFolder) {
  const fs::path macros = FDir / "Macros";
  fs::create_directories(macros / "sub");
  fs::create_directories(FDir / "Macros-old");
  Write((macros / "sub/a.js").string(), "");
  Write((FDir / "outside.js").string(), "");
  fs::create_symlink(FDir / "outside.js", macros / "link.js");
  fs::create_directory_symlink(FDir, macros / "up");
  fs::create_symlink(FDir / "nowhere.js", macros / "dangling.js");
  fs::create_directory_symlink(FDir / "nodir", macros / "danglingdir");
  const std::string folder = macros.string() + "/";
  // Links are followed before the comparison, so a path that looks inside but leads out is
  // refused. A dangling link is refused too, since saving through it would create a file outside.
  // Macros-old shares the folder's spelling as a prefix and shows that the match must end at a
  // separator. The folder itself is no file and is refused.
  struct TCase {
    std::string Path;
    const char* Relative;  // nullptr: refused
  } cases[] = {
      {folder + "sub/a.js", "sub/a.js"},
      {folder + "sub/../sub/./a.js", "sub/a.js"},
      {folder + "new.js", "new.js"},  // need not exist yet (a file about to be saved)
      {folder + "../outside.js", nullptr},
      {folder + "sub/../../outside.js", nullptr},
      {folder + "link.js", nullptr},
      {folder + "up/outside.js", nullptr},
      {folder + "dangling.js", nullptr},
      {folder + "danglingdir/x.js", nullptr},
      {(FDir / "Macros-old/x.js").string(), nullptr},
      {folder, nullptr},
      {"/etc/passwd", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    std::string relative;
    const std::string real = ResolveInsideFolder(folder, c.Path, &relative);
    if (c.Relative) {
      EXPECT_FALSE(real.empty());
      EXPECT_EQ(relative, c.Relative);
    } else {
      EXPECT_TRUE(real.empty());
    }
  }
}

}  // namespace
}  // namespace qarvin
