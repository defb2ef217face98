// The real program run headless: `qarvin --batch` with no display, a private home, exit statuses,
// what goes to standard output and error, the answers file, and the bytes it leaves on disk.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <signal.h>

namespace {

QByteArray FromHex(const char* hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

// "日本語のテキストです。半角ｶﾀｶﾅも少し。" and "二行目の文章はここまで。" in Shift-JIS with CR LF.
const char kSjisCrLf[] =
    "93 fa 96 7b 8c ea 82 cc 83 65 83 4c 83 58 83 67 82 c5 82 b7 81 42 94 bc 8a 70 b6 c0 b6 c5 82 e0 8f ad 82 b5 81 "
    "42 0d 0a 93 f1 8d 73 96 da 82 cc 95 b6 8f cd 82 cd 82 b1 82 b1 82 dc 82 c5 81 42 0d 0a";
const char kUtf8Lf[] = "日本語のテキストです。半角ｶﾀｶﾅも少し。\n二行目の文章はここまで。\n";

struct TRun {
  int Status = -1;
  QByteArray Out, Err;
};

class BatchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    FRoot = FTemp.path() + QStringLiteral("/");
    for (const char* dir : {"home", "run", "work"}) QDir().mkpath(FRoot + QString::fromLatin1(dir));
    QFile::setPermissions(FRoot + QStringLiteral("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // The environment of a user with no display at all.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    const QString home = FRoot + QStringLiteral("home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRoot + QStringLiteral("run"));
    // Qt's own allocations at exit are not this program's leaks.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
  }

  QString Work(const QString& name) const { return FRoot + QStringLiteral("work/") + name; }
  QString Write(const QString& name, const QByteArray& bytes) const {
    QFile f(Work(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return f.fileName();
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
  }

  void Start(QProcess& p, const QStringList& args) const {
    p.setProcessEnvironment(Environment());
    p.setWorkingDirectory(FRoot + QStringLiteral("work"));
    p.start(QStringLiteral(QARVIN_PROGRAM_PATH), args);
    ASSERT_TRUE(p.waitForStarted(30000));
  }
  TRun Batch(const QStringList& args) const {
    QProcess p;
    Start(p, QStringList{QStringLiteral("--batch")} + args);
    TRun r;
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "the batch run did not end";
      return r;
    }
    r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
  }
  // Every file of the user's data, settings and state folders with its bytes (caches are not ours).
  std::map<QString, QByteArray> Snapshot() const {
    std::map<QString, QByteArray> files;
    for (const char* dir : {"/.local/share", "/.config", "/.local/state"}) {
      QDirIterator it(FRoot + QStringLiteral("home") + QString::fromLatin1(dir), QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        files[path] = Read(path);
      }
    }
    return files;
  }

  QTemporaryDir FTemp;
  QString FRoot;
};

// The README's example, taken from the README itself, converts real Shift-JIS files and leaves a
// file in another encoding alone.
TEST_F(BatchProgram, ReadmeExampleConvertsShiftJisToUtf8WithLf) {
  const QString readme = QString::fromUtf8(Read(QStringLiteral(QARVIN_SOURCE_DIR "/README.md")));
  const QRegularExpression block(QStringLiteral("```js\\n(// sjis-to-utf8\\.js.*?)```"),
                                 QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = block.match(readme);
  ASSERT_TRUE(m.hasMatch()) << "no sjis-to-utf8.js block in the README";
  Write(QStringLiteral("sjis-to-utf8.js"), m.captured(1).toUtf8());
  Write(QStringLiteral("a.txt"), FromHex(kSjisCrLf));
  Write(QStringLiteral("b.txt"), FromHex(kSjisCrLf) + FromHex(kSjisCrLf));
  const QByteArray utf8 = QByteArray("既にUTF-8です。\r\n");
  Write(QStringLiteral("c.txt"), utf8);

  const TRun r = Batch({QStringLiteral("sjis-to-utf8.js"), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                        QStringLiteral("c.txt")});
  EXPECT_EQ(r.Status, 0) << r.Err.constData();
  EXPECT_EQ(Read(Work(QStringLiteral("a.txt"))), QByteArray(kUtf8Lf));
  EXPECT_EQ(Read(Work(QStringLiteral("b.txt"))), QByteArray(kUtf8Lf) + kUtf8Lf);
  EXPECT_EQ(Read(Work(QStringLiteral("c.txt"))), utf8);
  EXPECT_TRUE(r.Out.contains("converted: " + Work(QStringLiteral("a.txt")).toUtf8())) << r.Out.constData();
  EXPECT_TRUE(r.Out.contains("skipped, not Shift-JIS: " + Work(QStringLiteral("c.txt")).toUtf8())) << r.Out.constData();
}

TEST_F(BatchProgram, ExitStatusesAndErrorLines) {
  const struct {
    const char* Name;
    const char* Script;
    int Status;
    const char* Err;  // a line standard error must hold
    const char* Out;
  } cases[] = {
      {"ok.js", "console.log('out', 1, true);\nconsole.error('err');\n", 0, "err\n", "out 1 true\n"},
      {"throw.js", "var a = 1;\nthrow new Error('boom');\n", 1, "throw.js:2: boom\n", ""},
      {"syntax.js", "var a = 1;\n\nvar = ;\n", 1, "syntax.js:3: ", ""},
      {"string.js", "console.log('before');\nthrow 'plain text';\n", 1, "string.js:2: plain text\n", "before\n"},
      // An error a program object raises names the script's line too.
      {"member.js", "console.log(Documents.Count);\nDocuments.NewDocument(7);\n", 1,
       "member.js:2: インデックスの範囲を超えました。\n", "1\n"},
      {"macro.vbs", "MsgBox \"hi\"\n", 4, "macro.vbs: no script engine for VBScript\n", ""},
      {"missing.js", nullptr, 2, "missing.js: no such script\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Script) Write(QString::fromLatin1(c.Name), c.Script);
    const TRun r = Batch({QString::fromLatin1(c.Name)});
    EXPECT_EQ(r.Status, c.Status) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.constData();
    EXPECT_EQ(r.Out, QByteArray(c.Out));
  }
}

TEST_F(BatchProgram, BadCommandLinesAndFiles) {
  Write(QStringLiteral("s.js"), "console.log('ran');\n");
  Write(QStringLiteral("bad.txt"), "message = yes\nsave-changes nope\n");
  const struct {
    QStringList Args;
    const char* Err;
  } cases[] = {
      {{}, "qarvin: no script named\n"},
      {{QStringLiteral("--answers"), QStringLiteral("bad.txt"), QStringLiteral("s.js")},
       "qarvin: bad.txt:2: expected QUESTION = ANSWER\n"},
      {{QStringLiteral("--answers"), QStringLiteral("none.txt"), QStringLiteral("s.js")}, "qarvin: none.txt: "},
      {{QStringLiteral("s.js"), QStringLiteral("nothere.txt")}, "qarvin: nothere.txt: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
    const TRun r = Batch(c.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.constData();
    EXPECT_FALSE(r.Out.contains("ran"));
  }
}

// Questions: the policy cancels closing a modified document (nothing written, nothing lost) and
// prints the box; an answers file can say yes instead, and the save then happens.
TEST_F(BatchProgram, QuestionsFollowThePolicyOrTheAnswersFile) {
  Write(QStringLiteral("close.js"),
        "var d = Documents.NewDocument(0);\n"
        "d.Caret.Text = 'changed';\n"
        "Documents.Close(0);\n"
        "console.log('count ' + Documents.Count + ' box ' + App.MsgBox('go on?', 'batch', 4));\n");
  const QString doc = Write(QStringLiteral("doc.txt"), "original\n");

  TRun r = Batch({QStringLiteral("close.js"), QStringLiteral("doc.txt")});
  EXPECT_EQ(r.Status, 0) << r.Err.constData();
  EXPECT_EQ(Read(doc), QByteArray("original\n"));
  EXPECT_EQ(r.Out, QByteArray("count 1 box 6\n"));  // still open; Yes has the focus
  EXPECT_TRUE(r.Err.contains("qarvin: [確認] 変更あり。 doc.txt / このドキュメントは変更があります。 / 保存しますか？ -> Cancel "
                             "(save-changes, policy)\n"))
      << r.Err.constData();
  EXPECT_TRUE(r.Err.contains("qarvin: [batch] go on? -> Yes (message, policy)\n")) << r.Err.constData();

  Write(QStringLiteral("answers.txt"), "# closing saves\nsave-changes = yes\ntext:go on = no\n");
  r = Batch({QStringLiteral("--answers"), QStringLiteral("answers.txt"), QStringLiteral("close.js"),
             QStringLiteral("doc.txt")});
  EXPECT_EQ(r.Status, 0) << r.Err.constData();
  EXPECT_EQ(Read(doc), QByteArray("changed"));
  EXPECT_EQ(r.Out, QByteArray("count 1 box 7\n"));  // closed, and a new untitled one took its place
  EXPECT_TRUE(r.Err.contains("-> Yes (save-changes, answers line 2)")) << r.Err.constData();
  EXPECT_TRUE(r.Err.contains("-> No (message, answers line 3)")) << r.Err.constData();
}

// Edits, saves and closes leave nothing of the program's own behind: the settings and data folder
// byte for byte as they were, no journal, no lock or socket in the runtime folder, no data folder
// made for a user who has none.
TEST_F(BatchProgram, WritesNoSettingsJournalsOrLock) {
  Write(QStringLiteral("edit.js"),
        "var d = Documents.NewDocument(0);\n"
        "for (var i = 0; i < 50; ++i) d.Caret.Add('line ' + i);\n"
        "App.DoEvents();\n"
        "d.Save();\n"
        "var e = Documents.CreateDocument(0);\n"
        "e.Caret.Text = 'never saved';\n");
  const QString doc = Write(QStringLiteral("doc.txt"), "start\n");
  const QString home = FRoot + QStringLiteral("home");

  // A user who never started the program: nothing is made for them.
  TRun r = Batch({QStringLiteral("edit.js"), QStringLiteral("doc.txt")});
  EXPECT_EQ(r.Status, 0) << r.Err.constData();
  EXPECT_TRUE(Read(doc).startsWith("start\nline 0\nline 1\n")) << Read(doc).constData();
  EXPECT_EQ(Snapshot().size(), 0u);
  EXPECT_TRUE(QDir(FRoot + QStringLiteral("run")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

  // A user with a data folder: it stays as it was.
  const QString data = home + QStringLiteral("/.local/share/Qarvin v3/");
  QDirIterator it(QStringLiteral(QARVIN_DATA_DIR), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString from = it.next();
    const QString to = data + QDir(QStringLiteral(QARVIN_DATA_DIR)).relativeFilePath(from);
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to));
  }
  const auto before = Snapshot();
  ASSERT_GT(before.count(data + QStringLiteral("XML/Setting.xml")), 0u);
  Write(QStringLiteral("doc.txt"), "start\n");
  r = Batch({QStringLiteral("edit.js"), QStringLiteral("doc.txt")});
  EXPECT_EQ(r.Status, 0) << r.Err.constData();
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_TRUE(QDir(FRoot + QStringLiteral("run")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Ctrl+C stops a running script at its next statement: a save in progress ends first, so the file
// holds one whole text and no temporary file is left beside it.
TEST_F(BatchProgram, InterruptStopsTheScriptBetweenSaves) {
  Write(QStringLiteral("loop.js"),
        "var d = Documents.NewDocument(0);\n"
        "var text = new Array(200001).join('0123456789abcde\\n');\n"
        "console.error('started');\n"
        "for (var n = 0; ; ++n) { d.Caret.Text = n % 2 ? text : text + 'odd\\n'; d.Save(); }\n");
  const QString doc = Write(QStringLiteral("doc.txt"), "x\n");
  QProcess p;
  Start(p, {QStringLiteral("--batch"), QStringLiteral("loop.js"), QStringLiteral("doc.txt")});
  QByteArray err;
  while (!err.contains("started") && p.state() == QProcess::Running) {
    p.waitForReadyRead(1000);
    err += p.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("started")) << err.constData();
  // Once the first save is on disk, the loop is saving over and over.
  for (int i = 0; i < 600 && QFileInfo(doc).size() < 100 && p.state() == QProcess::Running; ++i) p.waitForFinished(100);
  ASSERT_GE(QFileInfo(doc).size(), 100);
  p.waitForFinished(300);
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(60000));
  err += p.readAllStandardError();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 3) << err.constData();
  EXPECT_TRUE(err.contains("qarvin: loop.js: interrupted\n")) << err.constData();

  const QByteArray saved = Read(doc);
  QByteArray text;
  for (int i = 0; i < 200000; ++i) text += "0123456789abcde\n";
  EXPECT_TRUE(saved == text || saved == text + "odd\n") << saved.size();
  EXPECT_EQ(QDir(FRoot + QStringLiteral("work")).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("doc.txt"), QStringLiteral("loop.js")}));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
