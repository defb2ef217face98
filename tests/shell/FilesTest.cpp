/*
 * Checks how files are opened, saved, backed up and reloaded, with real files in the fixture's
 * folder. Most tests write a file, open it through the form, change the editor or the disk, and
 * then compare the editor, the document's fields and the bytes on disk. Questions are answered by
 * FDialogs, whose Expect call comes before the action that asks; the hooks SaveAsPrompt and
 * ReloadAsk stand in for the dialogs that return a path or an encoding. Options are written to the
 * form's settings before the file they concern is opened.
 */
#include <QComboBox>
#include <QDateTime>
#include <QThreadPool>
#include <QPushButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ShellFixture.h"
#include "settings/Settings.h"
#include "shell/CodeFileDialog.h"

namespace qarvin {
namespace {

using FilesTest = ShellFixture;

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line" + std::to_string(i) + "abcdef\n";
  return s;
}

TEST_F(FilesTest, TheFirstOpenTakesTheEmptyUntitledTabAndLaterOnesGetTheirOwn) {
  Shown();
  const std::string a = Write("a.txt", "alpha\n"), b = Write("b.txt", "beta\n");
  Open(a);
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(ActiveName(), QStringLiteral("a.txt"));
  EXPECT_FALSE(Tabs().Document(0)->Untitled);
  Open(b);
  EXPECT_EQ(Tabs().Count(), 2);
  // A modified untitled document is never replaced.
  Form().Execute("ActCloseAll");
  // Typing marks the untitled document as modified, so the open that follows must add a second
  // tab.
  Edit(Form().ActiveEditor(), u"typed");
  Open(a);
  EXPECT_EQ(Tabs().Count(), 2);
  EXPECT_EQ(Tabs().Document(0)->Editor()->GetText(), u"typed");
}

// The link leads to the file that is already open. Memory and disk are made to differ first, so
// reading the file again would lose the edited text and show up in the last check.
TEST_F(FilesTest, AFileAlreadyOpenUnderAnotherNameOnlySwitchesAndPlacesTheCaret) {
  Shown();
  const std::string a = Write("a.txt", Lines(12));
  ASSERT_EQ(symlink(a.c_str(), (FDir + "link.txt").c_str()), 0);
  TWideEditor* first = Open(a);
  Form().Execute("ActFileNew");
  Edit(first, u"edited in memory");
  Write("a.txt", "changed on disk\n");
  TWideEditor* again = Open(FDir + "link.txt", 3, 2);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Tabs().Count(), 2);
  EXPECT_EQ(Form().ActiveEditor(), first);
  EXPECT_EQ(first->GetText(), u"edited in memory");  // not read again
}

TEST_F(FilesTest, LineColumnPositionAndSelectionFromTheRequest) {
  Shown();
  const std::string a = Write("a.txt", Lines(12));
  // The first four fields are the request, the last two the expected result. A Caret of -1 stands
  // for the end of the text, which is also the start of the empty last line after the final line
  // end.
  struct TCase {
    int Line, Column, Position, SelLength;
    int Caret, Sel;
  };
  // "line10abcdef" starts at 9 * 12 = 108 (the first nine lines have 12 characters each).
  const TCase cases[] = {
      {10, 5, 0, 0, 108 + 4, 0},
      {10, 0, 0, 3, 108, 3},
      {1, 5, 0, 0, 4, 0},   // the first line takes its column too
      {0, 0, 30, 0, 30, 0},
      {5, 2, 7, 0, 7, 0},   // a position wins over the line
      {99, 1, 0, 0, -1, 0}, // beyond the end: the last line
  };
  for (const TCase& c : cases) {
    // The file stays open from case to case, so each request has to replace the caret and
    // selection that the one before it left.
    TWideEditor* e = Open(a);
    TFileInfoRec r;
    r.Line = c.Line;
    r.Column = c.Column;
    r.Position = c.Position;
    r.SelLength = c.SelLength;
    TNewEdit::ApplyPosition(*e, r);
    const int caret = c.Caret < 0 ? e->TextLength() : c.Caret;
    // The smaller of caret and anchor is the start of the selection, whichever end the caret is
    // at.
    EXPECT_EQ(std::min(e->Strings().CaretPos(), e->Strings().AnchorPos()), caret) << c.Line << "/" << c.Column;
    EXPECT_EQ(e->SelLength(), c.Sel) << c.Line << "/" << c.Column;
  }
}

TEST_F(FilesTest, AMissingPathAsksBeforeMakingANewDocument) {
  Shown();
  FDialogs.Expect(u"不正なパスです。", TModalResult::No);
  EXPECT_EQ(Open(FDir + "missing.txt"), nullptr);
  EXPECT_EQ(Tabs().Count(), 1);
  FDialogs.Expect(u"不正なパスです。", TModalResult::Yes);
  // The edit keeps the untitled document from being replaced, so the new document answered with
  // Yes has to come as a second tab.
  Edit(Form().ActiveEditor(), u"x");
  EXPECT_NE(Open(FDir + "missing.txt"), nullptr);
  EXPECT_EQ(Tabs().Count(), 2);
  EXPECT_TRUE(Tabs().ActiveDocument()->Untitled);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(FilesTest, CaretAndMarksAreRememberedOnCloseAndRestoredOnOpen) {
  Shown();
  TOpenOptions options;
  options.Caret = options.Mark = true;
  TSettings::WriteOpenOptions(Form().Settings(), options);
  const std::string a = Write("a.txt", Lines(5));
  TWideEditor* e = Open(a);
  e->AddMark(12);
  e->SetSelStart(27);
  Form().Execute("ActClose");
  e = Open(a);
  EXPECT_EQ(e->Strings().CaretPos(), 27);
  ASSERT_EQ(e->MarkCount(), 1);
  EXPECT_EQ(e->MarkAt(0), 12);
  // A requested line wins over the memory.
  Form().Execute("ActClose");
  e = Open(a, 2, 1);
  EXPECT_EQ(e->Strings().CaretPos(), 12);
}

// "original" and "theirs!!" both make a file of 9 bytes, so neither the size nor a time in whole
// seconds is enough to notice the other program's write.
TEST_F(FilesTest, SavingAFileChangedOnDiskAsksAndNoLeavesTheDiskAlone) {
  Shown();
  const std::string a = Write("a.txt", "original\n");
  TWideEditor* e = Open(a);
  Edit(e, u"mine\n");
  // Another program writes the file within the same second and with the same size.
  Write("a.txt", "theirs!!\n");
  FDialogs.Expect(u"タイムスタンプが更新されています。", TModalResult::No);
  // The command may report that it ran; what must not happen is that it reports so while the
  // document counts as saved.
  EXPECT_FALSE(Form().Execute("ActFileSave") && !e->Modified());
  EXPECT_EQ(Read(a), "theirs!!\n");
  EXPECT_TRUE(e->Modified());
  EXPECT_EQ(FDialogs.Asked().back().FocusButton, 2);  // No is the default

  FDialogs.Expect(u"タイムスタンプが更新されています。", TModalResult::Yes);
  EXPECT_TRUE(Form().SaveDocument(0));
  EXPECT_EQ(Read(a), "mine\n");
  EXPECT_FALSE(e->Modified());
  // Saved: no question any more.
  Edit(e, u"again\n");
  EXPECT_TRUE(Form().SaveDocument(0));
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(FilesTest, ADamagedLoadIsNeverWrittenOverItsFileWithoutAsking) {
  Shown();
  // UTF-16LE with a mark and an odd tail: the text cannot be a faithful image.
  const std::string bytes = std::string("\xFF\xFE" "a\0b\0c", 7);
  // The content is 7 bytes: the two-byte mark, a and b with two bytes each, and a single byte for
  // c. The length is passed to the string explicitly because the zero bytes would otherwise end
  // it.
  const std::string a = Write("damaged.txt", bytes);
  TWideEditor* e = Open(a);
  ASSERT_TRUE(Tabs().ActiveDocument()->Damaged);
  // Read-only is lifted so that the edit goes in and the question about the damaged content is
  // what holds the save back.
  e->SetReadOnly(false);
  Edit(e, u"abc!");
  FDialogs.Expect(u"元の内容が失われます。", TModalResult::No);
  EXPECT_FALSE(Form().SaveDocument(Tabs().ActiveIndex()));
  EXPECT_EQ(Read(a), bytes);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(FilesTest, AnUntitledDocumentIsNeverSavedWithoutAName) {
  Shown();
  Edit(Form().ActiveEditor(), u"nameless");
  int prompts = 0;
  Form().SaveAsPrompt = [&](TExChildForm&, QString&, std::int32_t&, std::int32_t&) {
    ++prompts;
    return false;
  };
  EXPECT_FALSE(Form().Execute("ActFileSave") && !Form().ActiveEditor()->Modified());
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(QFile::exists(QStringLiteral("Untitled1")));
  EXPECT_TRUE(Form().ActiveEditor()->Modified());

  // Named: written with the chosen encoding and line ends, and the document follows the file.
  const std::string target = FDir + "named.txt";
  // The hook hands its choices back through the references. Code page 932 turns the two characters
  // into 93 FA 96 7B, and line-end code 0 writes the editor's single line end as CR LF.
  Form().SaveAsPrompt = [&](TExChildForm&, QString& path, std::int32_t& cp, std::int32_t& rc) {
    path = QString::fromStdString(target);
    cp = 932;
    rc = 0;
    return true;
  };
  Edit(Form().ActiveEditor(), u"日本\n");
  EXPECT_TRUE(Form().SaveDocument(0));
  EXPECT_EQ(Read(target), "\x93\xfa\x96\x7b\r\n");
  EXPECT_FALSE(Tabs().Document(0)->Untitled);
  EXPECT_EQ(Form().windowTitle(), QStringLiteral("named.txt - Qarvin"));
}

TEST_F(FilesTest, AFailedWriteSaysWhy) {
  Shown();
  const std::string dir = FDir + "gone/";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string a = Write("gone/a.txt", "x\n");
  TWideEditor* e = Open(a);
  Edit(e, u"y\n");
  // The chosen path lies in a folder that does not exist, so the write fails. The message must
  // carry the system's reason, and the document must stay modified so that the text is not taken
  // for saved.
  Form().SaveAsPrompt = [&](TExChildForm&, QString& path, std::int32_t&, std::int32_t&) {
    path = QString::fromStdString(FDir + "nowhere/b.txt");
    return true;
  };
  FDialogs.Expect(u"保存できません。", TModalResult::Ok);
  EXPECT_FALSE(Form().SaveDocumentAs(0, true));
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_NE(FDialogs.Asked()[0].Message.find(u"このファイルの保存に失敗しました。"), std::u16string::npos);
  EXPECT_NE(FDialogs.Asked()[0].Message.find(u"No such file or directory"), std::u16string::npos);
  EXPECT_TRUE(e->Modified());
}

// The limit is lowered so that no 4 GiB file is needed.
TEST_F(FilesTest, AFileTooLongToHoldSaysSoAndLeavesTheOpenDocuments) {
  Shown();
  TWideEditor* first = Open(Write("small.txt", "first"));
  ASSERT_NE(first, nullptr);
  // The file has 10 characters, one over the limit, and the message has to name that size. With
  // the limit at 10 it opens, so the limit itself is still allowed.
  Form().SetMaxTextLength(9);
  FDialogs.Expect(u"ファイルを開くことができません。", TModalResult::No);
  EXPECT_EQ(Open(Write("long.txt", "0123456789")), nullptr);
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_NE(FDialogs.Asked()[0].Message.find(u"大きすぎる"), std::u16string::npos);
  EXPECT_NE(FDialogs.Asked()[0].Message.find(u"10"), std::u16string::npos);
  EXPECT_EQ(Tabs().count(), 1);
  EXPECT_EQ(first->GetText(), u"first");
  // Within the limit the same file opens.
  Form().SetMaxTextLength(10);
  EXPECT_NE(Open(FDir + "long.txt"), nullptr);
}

TEST_F(FilesTest, TheFileDialogsCarryTheEncodingLineEndAndFolderPanel) {
  TQarvinMainForm& form = Form();
  TCodeFileDialog open(&form, TCodeFileDialog::TKind::Open, &form.Settings());
  EXPECT_EQ(open.CodePageBox()->itemText(0), QStringLiteral("日本語自動判別"));
  EXPECT_EQ(open.CodePage(), -1);
  EXPECT_EQ(open.RetCodeBox(), nullptr);
  open.SetCodePage(-2);  // no entry: kept, the list stays
  EXPECT_EQ(open.CodePage(), -2);
  EXPECT_EQ(open.CodePageBox()->currentIndex(), 0);

  TSettings::AddDialogHistory(form.Settings(), QString::fromStdString(FDir).toStdU16String());
  TSettings::AddDialogHistory(form.Settings(), u"/no/such/folder");
  // Built after the history was written. Of the two folders in it one does not exist, so a single
  // entry is offered.
  TCodeFileDialog save(&form, TCodeFileDialog::TKind::Save, &form.Settings());
  EXPECT_EQ(save.CodePage(), 932);
  EXPECT_EQ(save.RetCode(), 0);
  // 7 is no line-end code of the list, so the choice stays at 0; 2 is one and is taken.
  save.SetRetCode(7);
  EXPECT_EQ(save.RetCode(), 0);
  save.SetRetCode(2);
  EXPECT_EQ(save.RetCodeBox()->currentText(), QStringLiteral("LF (UNIX)"));
  EXPECT_EQ(save.CodePageBox()->findText(QStringLiteral("日本語自動判別")), -1);
  ASSERT_EQ(save.HistoryBox()->count(), 1);  // folders that exist only
  EXPECT_TRUE(save.ClearHistoryButton()->isEnabled());
  save.ClearHistoryButton()->click();
  EXPECT_EQ(save.HistoryBox()->count(), 0);
  EXPECT_FALSE(save.ClearHistoryButton()->isEnabled());
  EXPECT_TRUE(TSettings::ReadDialogHistory(form.Settings()).empty());
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(FilesTest, EveryIntervalOfChangesWritesABackupOfDocumentsWithAFile) {
  Shown();
  TSaveOptions options;
  options.MakeBackup = true;
  options.BackupInterval = 10;
  TSettings::WriteSaveOptions(Form().Settings(), options);
  const std::string a = Write("a.txt", "\x93\xfa\r\n");  // Shift-JIS, CR LF
  TWideEditor* e = Open(a);
  e->SetSelStart(e->TextLength());
  auto type = [&](int n) {
    for (int i = 0; i < n; ++i) e->TypeChar(u'x');
    // Backups are written on the thread pool, so the wait is needed before a test looks for the
    // file.
    QThreadPool::globalInstance()->waitForDone();
  };
  type(9);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(a + ".bak")));
  type(1);
  // The backup is UTF-16LE with a mark, whatever the file's own encoding: FF FE, then E5 65 for 日,
  // 0A 00 for a bare line feed, then ten times x, one from the first string and nine from the
  // lambda.
  EXPECT_EQ(Read(a + ".bak"), std::string("\xFF\xFE\xE5\x65\x0A\x00", 6) + std::string("x\0", 2) + [] {
              std::string s;
              for (int i = 0; i < 9; ++i) s += std::string("x\0", 2);
              return s;
            }());
  EXPECT_EQ(Read(a), "\x93\xfa\r\n");

  // An untitled document never makes one, wherever the program was started.
  Form().Execute("ActFileNew");
  TWideEditor* u = Form().ActiveEditor();
  for (int i = 0; i < 30; ++i) u->TypeChar(u'y');
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_FALSE(QFile::exists(QStringLiteral("Untitled2.bak")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(FDir + "Untitled2.bak")));
}

TEST_F(FilesTest, ANewerBackupOpensUnderTheFilesOwnEncodingAndLineEnds) {
  Shown();
  TOpenOptions options;
  options.CompareBackup = true;
  TSettings::WriteOpenOptions(Form().Settings(), options);
  const std::string a = Write("a.txt", "\x93\xfa\r\n");
  const std::string bak = Write("a.txt.bak", std::string("\xFF\xFE\xE5\x65\x0A\x00" "!\0", 8));
  // The two files are written within moments of each other, so the backup is dated a minute ahead
  // to make it clearly the newer one.
  const QDateTime later = QDateTime::currentDateTime().addSecs(60);
  QFile f(QString::fromStdString(bak));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(later, QFileDevice::FileModificationTime));
  f.close();
  FDialogs.Expect(u"タイムスタンプの比較。", TModalResult::Yes);
  TWideEditor* e = Open(a);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetText(), u"日\n!");
  EXPECT_EQ(Tabs().ActiveDocument()->FileName, QString::fromStdString(a));
  EXPECT_EQ(Tabs().ActiveDocument()->CodePage, 932);
  EXPECT_EQ(Tabs().ActiveDocument()->RetCode, 0);
  // The text came from the UTF-16 backup, but the document kept the name, code page 932 and
  // line-end code 0 of the file. The save therefore writes 93 FA, CR LF and the exclamation mark.
  EXPECT_TRUE(Form().SaveDocument(Tabs().ActiveIndex()));
  EXPECT_EQ(Read(a), "\x93\xfa\r\n!");
  EXPECT_TRUE(FDialogs.Done());
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(FilesTest, ReloadReadsTheFileAgainInTheChosenEncodingAndMakesItEditable) {
  Shown();
  const std::string a = Write("a.txt", "\x93\xfa\r\n");
  TFileInfoRec r;
  r.Path = QString::fromStdString(a).toStdU16String();
  r.ReadOnly = true;
  TWideEditor* e = TNewEdit(Form()).OpenDocument(r);
  ASSERT_TRUE(e->ReadOnly());
  std::int32_t asked = 0;
  Form().ReloadAsk = [&](TExChildForm& doc, std::int32_t& cp) {
    asked = doc.CodePage;
    cp = 1252;
    return true;
  };
  ASSERT_TRUE(Form().Execute("ActReload"));
  EXPECT_EQ(asked, 932);  // the list starts at the document's encoding
  EXPECT_FALSE(e->ReadOnly());
  EXPECT_EQ(Tabs().ActiveDocument()->CodePage, 1252);
  // Read as 1252, the byte 93 is a left double quotation mark and FA is ú, where 932 took the pair
  // as one character.
  EXPECT_EQ(e->GetText(), u"\u201C\u00FA\n");
  EXPECT_FALSE(e->Modified());

  // A file that is gone is reported and the document stays as it is.
  Edit(e, u"kept");
  // The file is deleted while the document is open. The reload must fail before it touches the
  // editor, or the edited text would be lost with nothing to replace it.
  ASSERT_EQ(std::remove(a.c_str()), 0);
  FDialogs.Expect(u"ファイルが見つかりません。", TModalResult::Ok);
  Form().Execute("ActReload");
  EXPECT_EQ(e->GetText(), u"kept");
  EXPECT_TRUE(FDialogs.Done());
}

}  // namespace
}  // namespace qarvin
