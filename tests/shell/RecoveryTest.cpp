#include <QDir>
#include <QFile>

#include "ShellFixture.h"
#include "files/RecoveryJournal.h"

namespace qarvin {
namespace {

class RecoveryTest : public ShellFixture {
 protected:
  // Types into a Shift-JIS CR LF file and into an untitled document, lets the journals reach the
  // disk, and keeps copies of them as a crash would leave them.
  void CrashWithEdits() {
    Shown();
    FFile = Write("a.txt", "\x93\xfa\r\n");
    TWideEditor* a = Open(FFile);
    a->SetSelStart(a->TextLength());
    for (char16_t c : std::u16string(u"本x")) a->TypeChar(c);
    Form().Execute("ActFileNew");
    TWideEditor* u = Form().ActiveEditor();
    for (char16_t c : std::u16string(u"lost?")) u->TypeChar(c);
    u->SetSelText(u"\nno");
    u->SetSelStart(0);
    u->SetSelLength(4);
    u->SetSelText(u"L");
    Form().FlushJournals(true);
    const QString dir = Form().JournalDir();
    QDir().mkpath(QString::fromStdString(FDir + "saved"));
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.qjournal")}, QDir::Files))
      ASSERT_TRUE(QFile::copy(dir + f, QString::fromStdString(FDir + "saved/") + f));
    FForm.reset();  // a clean end removes its journals
    ASSERT_TRUE(QDir(dir).entryList({QStringLiteral("*.qjournal")}, QDir::Files).isEmpty());
    for (const QString& f : QDir(QString::fromStdString(FDir + "saved")).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(QString::fromStdString(FDir + "saved/") + f, dir + f));
    FJournals = QDir(dir).entryList({QStringLiteral("*.qjournal")}, QDir::Files, QDir::Name);
    ASSERT_EQ(FJournals.size(), 2);
  }
  std::string FFile;
  QStringList FJournals;
};

TEST_F(RecoveryTest, AfterACrashEveryDocumentComesBackWithItsTextEncodingAndName) {
  CrashWithEdits();
  FDialogs.Expect(u"保存されていない編集があります。", TModalResult::Yes);
  FDialogs.Expect(u"保存されていない編集があります。", TModalResult::Yes);
  Shown();
  EXPECT_TRUE(FDialogs.Done());
  ASSERT_EQ(Tabs().Count(), 2);
  TExChildForm* file = Tabs().Document(0);
  EXPECT_EQ(file->FileName, QString::fromStdString(FFile));
  EXPECT_EQ(file->Editor()->GetText(), u"日\n本x");
  EXPECT_EQ(file->CodePage, 932);
  EXPECT_EQ(file->RetCode, 0);
  EXPECT_TRUE(file->Editor()->Modified());
  TExChildForm* untitled = Tabs().Document(1);
  EXPECT_TRUE(untitled->Untitled);
  EXPECT_EQ(untitled->FileName, QStringLiteral("Untitled2"));
  EXPECT_EQ(untitled->Editor()->GetText(), u"L?\nno");
  // Old journals are gone; the restored documents keep journals of their own.
  Form().FlushJournals(true);
  for (const QString& f : FJournals) EXPECT_FALSE(QFile::exists(Form().JournalDir() + f));
  // Saving writes the file as it was encoded.
  EXPECT_TRUE(Form().SaveDocument(0));
  EXPECT_EQ(Read(FFile), "\x93\xfa\r\n\x96\x7bx");
}

TEST_F(RecoveryTest, DecliningRemovesTheJournals) {
  CrashWithEdits();
  FDialogs.Expect(u"保存されていない編集があります。", TModalResult::No);
  FDialogs.Expect(u"保存されていない編集があります。", TModalResult::No);
  Shown();
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(Tabs().Count(), 1);
  EXPECT_TRUE(QDir(Form().JournalDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(RecoveryTest, ADamagedJournalOrAFileChangedSinceIsReportedNotApplied) {
  CrashWithEdits();
  // The file's journal is the older one; its file is changed behind it.
  Write("a.txt", "\x93\xfa\r\nchanged\r\n");
  // The untitled one has a byte flipped inside a record.
  QFile j(Form().JournalDir() + FJournals[1]);
  ASSERT_TRUE(j.open(QIODevice::ReadWrite));
  QByteArray bytes = j.readAll();
  bytes[bytes.size() - 3] = static_cast<char>(bytes[bytes.size() - 3] ^ 0x55);
  j.seek(0);
  j.write(bytes);
  j.close();
  FDialogs.Expect(u"回復できません。", TModalResult::Ok);
  FDialogs.Expect(u"回復できません。", TModalResult::Ok);
  Shown();
  EXPECT_TRUE(FDialogs.Done());
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(Tabs().Document(0)->Editor()->TextLength(), 0);
  EXPECT_EQ(Read(FFile), "\x93\xfa\r\nchanged\r\n");
  // Set aside under another name, so that they are not offered again.
  EXPECT_TRUE(QDir(Form().JournalDir()).entryList({QStringLiteral("*.qjournal")}, QDir::Files).isEmpty());
  EXPECT_EQ(QDir(Form().JournalDir()).entryList({QStringLiteral("*.damaged")}, QDir::Files).size(), 2);
}

}  // namespace
}  // namespace qarvin
