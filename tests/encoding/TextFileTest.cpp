#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "encoding/CodePage.h"
#include "encoding/Jis.h"
#include "encoding/TextFile.h"
#include "platform/ScriptedMessageDlg.h"

namespace qarvin {
namespace {

using testing::Bytes;
using testing::kJapanese;

class TextFileTest : public testing::TTempDirTest {
protected:
  TLoadRec Load(const std::string& name, int codePage = -1, std::uint32_t retCode = RetCodeKeep) {
    TLoadRec rec;
    rec.CodePage = codePage;
    EXPECT_TRUE(LoadTextFile(Path(name), rec, 0, retCode)) << name;
    return rec;
  }
  TSaveRec Save(const std::string& name, std::u16string text, int codePage, int retCode = 2) {
    TSaveRec rec;
    rec.Text = std::move(text);
    rec.CodePage = codePage;
    rec.RetCode = retCode;
    EXPECT_TRUE(SaveTextFile(Path(name), rec)) << name;
    return rec;
  }
  TScriptedMessageDlg FDialog;
  TWideMessageDlgScope FScope{&FDialog};
};

// A large document is saved in pieces straight from its buffer's two runs. Whatever falls on a piece's
// edge or on the gap (a surrogate pair, a CR LF, a line end to convert) must come out exactly as the
// whole text encoded at once would.
TEST_F(TextFileTest, SavingInPiecesFromTwoRunsEqualsEncodingTheWholeText) {
  const std::size_t piece = 1 << 20;
  for (int cp : {932, 51932, 65001, 65002, 1200, 1201, 12000, 12001}) {
    std::u16string text(piece - 1, u'a');
    text += u"\r\n";  // CR is the last unit of the first piece
    text += std::u16string(piece - 2, u'b');
    // A pair straddles the second piece's end where the encoding can hold one.
    const bool unicode = cp != 932 && cp != 51932;
    const std::size_t pair = text.size();
    text += unicode ? u"\U0001F600" : u"字字";
    text += u"漢字\nかな\rend";
    // Where the gap splits the text: inside the pair and between CR and LF, among others.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, piece, pair + 1, text.size()}) {
      for (int ret : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << cp << "/" << ret << "/" << cut);
        TSaveRec rec;
        const std::u16string_view all = text;
        rec.Spans = {all.substr(0, cut), all.substr(cut)};
        rec.CodePage = cp;
        rec.RetCode = ret;
        ASSERT_TRUE(SaveTextFile(Path("p.txt"), rec));
        // The first line end is CR LF: another setting converts every line end, CR LF keeps them all.
        const std::u16string expected = ret == RetCodeCrLf ? text : ConvertRetCode(text, ret);
        ASSERT_EQ(Read("p.txt"), EncodeBytes(expected, cp));
      }
    }
  }
  EXPECT_TRUE(FDialog.Done());
}

TEST_F(TextFileTest, EveryEncodingAndLineEndRoundTrips) {
  const std::u16string lf = kJapanese + u"last line without end";
  for (int cp : {932, 50220, 51932, 65000, 65001, 65002, 1200, 1201, 12000, 12001}) {
    for (int ret : {0, 1, 2}) {
      Save("f.txt", lf, cp, ret);
      TLoadRec rec = Load("f.txt", -1, RetCodeLf);
      EXPECT_EQ(rec.CodePage, cp) << cp << "/" << ret;
      EXPECT_EQ(rec.RetCode, ret) << cp;
      EXPECT_EQ(rec.Text, lf) << cp << "/" << ret;
      EXPECT_FALSE(rec.ReadOnly);
      TLoadRec kept = Load("f.txt", cp);
      EXPECT_EQ(kept.Text, ConvertRetCode(lf, ret)) << cp << "/" << ret;
      EXPECT_EQ(EncodedSize(lf, cp, ret), static_cast<std::int64_t>(Read("f.txt").size())) << cp;
    }
  }
  EXPECT_TRUE(FDialog.Done());
}

TEST_F(TextFileTest, MarksAndEmptyFiles) {
  const struct { std::string bytes; int cp; } cases[] = {
      {Bytes({0xFF, 0xFE}), 1200}, {Bytes({0xFE, 0xFF}), 1201}, {Bytes({0xFF, 0xFE, 0, 0}), 12000},
      {Bytes({0, 0, 0xFE, 0xFF}), 12001}, {Bytes({0xEF, 0xBB, 0xBF}), 65002}, {"", 932},
  };
  for (const auto& c : cases) {
    Write("m.txt", c.bytes);
    TLoadRec rec = Load("m.txt");
    EXPECT_EQ(rec.CodePage, c.cp);
    EXPECT_TRUE(rec.Text.empty()) << c.cp;
    // An empty text writes only the mark.
    Save("e.txt", u"", c.cp);
    EXPECT_EQ(Read("e.txt"), c.bytes) << c.cp;
  }
  TLoadRec asked;
  asked.CodePage = 65001;
  Write("empty.txt", "");
  ASSERT_TRUE(LoadTextFile(Path("empty.txt"), asked));
  EXPECT_EQ(asked.CodePage, 932);  // whatever was asked
}

TEST_F(TextFileTest, ZeroByteTextLoadsReadOnlyAndSavesAsShiftJis) {
  Write("z.bin", std::string("ab\0\x82\xA0", 5));
  TLoadRec rec = Load("z.bin");
  EXPECT_EQ(rec.CodePage, -2);
  EXPECT_EQ(CodePageName(rec.CodePage), u"Unknown");
  EXPECT_EQ(rec.Text, u"ab あ");
  EXPECT_TRUE(rec.ReadOnly);
  Save("z2.txt", rec.Text, -2);
  EXPECT_EQ(Read("z2.txt"), "ab \x82\xA0");
}

TEST_F(TextFileTest, DamagedUnicodeBodyLoadsWholeButReadOnly) {
  // An odd tail and a U+0000 inside: everything is shown, and the document cannot be saved over
  // the longer file by accident.
  Write("u.txt", Bytes({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0, 'c'}));
  TLoadRec rec = Load("u.txt");
  EXPECT_EQ(rec.CodePage, 1200);
  EXPECT_EQ(rec.Text, u"a b\uFFFD");
  EXPECT_TRUE(rec.Damaged);
  EXPECT_TRUE(rec.ReadOnly);
  Write("ok.txt", Bytes({0xFF, 0xFE, 'a', 0}));
  TLoadRec ok = Load("ok.txt");
  EXPECT_FALSE(ok.Damaged);
  EXPECT_FALSE(ok.ReadOnly);
}

// A text the model cannot address (2^31 code units or more) is refused with its length, and the
// caller's text stays as it was. The limit is lowered here so that no 4 GiB file is needed.
TEST_F(TextFileTest, TextOverTheLengthLimitIsRefused) {
  EXPECT_EQ(TLoadRec().MaxLength, 0x7FFFFFFFu);
  struct TCase {
    const char* Name;
    std::string Bytes;
    int CodePage;
    std::uint32_t RetCode;
    std::size_t Max;
    bool Fits;
    std::size_t Length;  // of the decoded text
  };
  const TCase cases[] = {
      {"sjis at the limit", "abc\x82\xA0", -1, RetCodeKeep, 4, true, 4},
      {"sjis one over", "abc\x82\xA0", -1, RetCodeKeep, 3, false, 4},
      // The limit applies to the text the caller gets: CR LF taken to LF shrinks it.
      {"crlf to lf fits", "a\r\nb\r\n", -1, RetCodeLf, 4, true, 4},
      {"crlf kept is over", "a\r\nb\r\n", -1, RetCodeKeep, 4, false, 6},
      {"utf-16 over", Bytes({0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0}), -1, RetCodeKeep, 2, false, 3},
      {"utf-8 four-byte form counts two units", "\xF0\x9F\x98\x80", 65001, RetCodeKeep, 1, false, 2},
  };
  for (const TCase& c : cases) {
    Write("big.txt", c.Bytes);
    TLoadRec rec;
    rec.CodePage = c.CodePage;
    rec.Text = u"kept";
    rec.MaxLength = c.Max;
    EXPECT_EQ(LoadTextFile(Path("big.txt"), rec, 0, c.RetCode), c.Fits) << c.Name;
    EXPECT_EQ(rec.TooLarge, !c.Fits) << c.Name;
    if (c.Fits) {
      EXPECT_EQ(rec.Text.size(), c.Length) << c.Name;
    } else {
      EXPECT_EQ(rec.DecodedLength, c.Length) << c.Name;
      EXPECT_EQ(rec.Text, u"kept") << c.Name;
    }
  }
}

// A large text gives back the pages its decoder reserved beyond its end; what it holds, and what is
// appended to it afterwards, is unaffected.
TEST_F(TextFileTest, LargeTextKeepsItsContentAfterTheReservationIsTrimmed) {
  std::u16string line;
  for (int i = 0; i < 60; ++i) line += static_cast<char16_t>(u'ぁ' + i);
  line += u"\r\n";
  std::u16string text;
  while (text.size() < 3'000'000) text += line;  // 6 MB of Shift-JIS for 3 M code units: 3 M units spare
  Write("big.txt", EncodeBytes(text, 932));
  TLoadRec rec = Load("big.txt", 932, RetCodeLf);
  const std::u16string lf = ConvertRetCode(text, RetCodeLf);
  ASSERT_EQ(rec.Text.size(), lf.size());
  EXPECT_TRUE(rec.Text == lf);
  rec.Text.append(rec.Text.capacity() - rec.Text.size(), u'x');  // into the returned pages
  EXPECT_EQ(rec.Text.back(), u'x');
  EXPECT_EQ(rec.Text.compare(0, lf.size(), lf), 0);
}

TEST_F(TextFileTest, MissingFoldersAndVanishedFiles) {
  TLoadRec rec;
  rec.CodePage = 932;
  rec.Text = u"kept";
  EXPECT_FALSE(LoadTextFile(Path("missing.txt"), rec));
  EXPECT_FALSE(LoadTextFile(FDir, rec));
  EXPECT_EQ(rec.CodePage, 932);  // nothing else changes
  EXPECT_EQ(rec.Text, u"kept");
  EXPECT_FALSE(LoadTextFile("/dev/null", rec));  // not a regular file
}

TEST_F(TextFileTest, AttributesOfTheDirectoryEntry) {
  Write(".hidden", "abc");
  ::chmod(Path(".hidden").c_str(), 0444);
  TLoadRec rec = Load(".hidden");
  EXPECT_TRUE(rec.Hidden);
  EXPECT_TRUE(rec.ReadOnly);
  EXPECT_EQ(rec.FileSize, 3);
  struct stat st;
  ASSERT_EQ(::stat(Path(".hidden").c_str(), &st), 0);
  EXPECT_EQ(rec.TimeStamp, PackedTimeStamp(st.st_mtim.tv_sec));
  EXPECT_NE(rec.TimeStamp, 0);
}

TEST_F(TextFileTest, PackedTimeStampLayout) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2026-12-15 02:05:52 UTC
  const std::int32_t v = PackedTimeStamp(1797300352);
  EXPECT_EQ((v >> 25) + 1980, 2026);
  EXPECT_EQ((v >> 21) & 0xF, 12);
  EXPECT_EQ((v >> 16) & 0x1F, 15);
  EXPECT_EQ((v >> 11) & 0x1F, 2);
  EXPECT_EQ((v >> 5) & 0x3F, 5);
  EXPECT_EQ((v & 0x1F) * 2, 52);
}

TEST_F(TextFileTest, ReadOnlyAndHiddenTargets) {
  Write("ro.txt", "old");
  ::chmod(Path("ro.txt").c_str(), 0444);
  TSaveRec rec;
  rec.Text = u"new";
  EXPECT_FALSE(SaveTextFile(Path("ro.txt"), rec));
  EXPECT_TRUE(rec.ReadOnlyError);
  EXPECT_EQ(Read("ro.txt"), "old");

  Write(".hid", "old");
  TSaveRec hidden;
  hidden.Text = u"new";
  EXPECT_FALSE(SaveTextFile(Path(".hid"), hidden));
  EXPECT_TRUE(hidden.HiddenError);
  EXPECT_EQ(Read(".hid"), "old");
  hidden.AllowHidden = true;
  EXPECT_TRUE(SaveTextFile(Path(".hid"), hidden));
  EXPECT_FALSE(hidden.HiddenError);
  EXPECT_EQ(Read(".hid"), "new");
  EXPECT_TRUE(Load(".hid").Hidden);
}

TEST_F(TextFileTest, SaveKeepsPermissionsAndLeavesNoTemporaryFile) {
  Write("p.txt", "old");
  ::chmod(Path("p.txt").c_str(), 0640);
  TSaveRec rec = Save("p.txt", u"new text", 932);
  struct stat st;
  ASSERT_EQ(::stat(Path("p.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(rec.FileSize, 8);
  EXPECT_EQ(EntryCount(), 1u);
  Save("new.txt", u"x", 932);
  ASSERT_EQ(::stat(Path("new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST_F(TextFileTest, SymbolicLinkStaysALink) {
  Write("real.txt", "old");
  std::filesystem::create_symlink("real.txt", Path("link.txt"));
  Save("link.txt", u"new", 932);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.txt")));
  EXPECT_EQ(Read("real.txt"), "new");
  EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(TextFileTest, HardLinkedFileIsWrittenInPlace) {
  Write("a.txt", "old");
  std::filesystem::create_hard_link(Path("a.txt"), Path("b.txt"));
  Save("a.txt", u"new", 932);
  EXPECT_EQ(Read("b.txt"), "new");  // both names still share the file
  EXPECT_EQ(std::filesystem::hard_link_count(Path("a.txt")), 2u);
  EXPECT_EQ(EntryCount(), 2u);      // the copy of the old content is gone
}

// A write that fails half-way (here: the file-size limit) must leave the old file whole.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = FOld;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    ::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  sighandler_t FOldHandler;
};

TEST_F(TextFileTest, FailedWriteKeepsTheOldFile) {
  for (bool hardLinked : {false, true}) {
    const std::string old(100, 'o');
    Write("w.txt", old);
    if (hardLinked) std::filesystem::create_hard_link(Path("w.txt"), Path("w2.txt"));
    TSaveRec rec;
    rec.Text = std::u16string(5000, u'n');
    {
      FileSizeLimit limit(1000);
      EXPECT_FALSE(SaveTextFile(Path("w.txt"), rec));
    }
    EXPECT_FALSE(rec.Cancelled || rec.ReadOnlyError || rec.HiddenError);
    // The reason is the system's own, so the user learns what to fix.
    EXPECT_NE(rec.Error.find(testing::Utf16(std::strerror(EFBIG))), std::u16string::npos) << hardLinked;
    EXPECT_EQ(Read("w.txt"), old) << hardLinked;
    EXPECT_EQ(EntryCount(), hardLinked ? 2u : 1u) << hardLinked;
    std::filesystem::remove(Path("w2.txt"));
  }
  TSaveRec rec;
  rec.Text = u"x";
  EXPECT_FALSE(SaveTextFile(Path("no/such/folder.txt"), rec));
  EXPECT_NE(rec.Error.find(testing::Utf16(std::strerror(ENOENT))), std::u16string::npos);
  rec.Text = u"y";
  EXPECT_TRUE(SaveTextFile(Path("fine.txt"), rec));
  EXPECT_TRUE(rec.Error.empty());
}

// Replacing a file keeps its extended attributes: the user's own (user.*) and the access ACL, which
// the kernel keeps as the attribute "system.posix_acl_access".
TEST_F(TextFileTest, SaveKeepsExtendedAttributesAndAcl) {
  Write("x.txt", "old");
  const std::string path = Path("x.txt");
  if (::setxattr(path.c_str(), "user.origin", "scan-42", 7, 0) != 0)
    GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
  // Owner rw, user 1234 r, group r, mask r, others nothing.
  const unsigned char acl[] = {2, 0, 0, 0,                    // version
                               0x01, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // user::rw-
                               0x02, 0, 4, 0, 0xD2, 0x04, 0, 0,        // user:1234:r--
                               0x04, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // group::r--
                               0x10, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // mask::r--
                               0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}; // other::---
  const bool haveAcl = ::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
  Save("x.txt", u"new", 932);
  EXPECT_EQ(Read("x.txt"), "new");
  EXPECT_EQ(EntryCount(), 1u);
  char value[64];
  const ssize_t n = ::getxattr(path.c_str(), "user.origin", value, sizeof value);
  ASSERT_EQ(n, 7);
  EXPECT_EQ(std::string(value, 7), "scan-42");
  if (haveAcl) {
    unsigned char got[128];
    const ssize_t m = ::getxattr(path.c_str(), "system.posix_acl_access", got, sizeof got);
    ASSERT_EQ(m, static_cast<ssize_t>(sizeof acl));
    EXPECT_EQ(std::memcmp(got, acl, sizeof acl), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

// A file bind-mounted over another (as containers mount single files) cannot be renamed over:
// the save writes it in place instead of failing. Runs in a child with its own mount namespace;
// skipped where namespaces are not allowed.
TEST_F(TextFileTest, BindMountedFileIsWrittenInPlace) {
  Write("source.txt", "old");
  Write("mounted.txt", "hidden below the mount");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(Path("source.txt").c_str(), Path("mounted.txt").c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    TSaveRec rec;
    rec.Text = u"new";
    const bool ok = SaveTextFile(Path("mounted.txt"), rec);
    const bool seen = ReadPath(Path("mounted.txt")) == "new";
    ::_exit(ok && seen ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The mount is gone with the child: the write went through it into the source file.
  EXPECT_EQ(Read("source.txt"), "new");
  EXPECT_EQ(Read("mounted.txt"), "hidden below the mount");
  EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(TextFileTest, ShiftJisQuestion) {
  Write("s.txt", "old");
  FDialog.Expect(u"ユニコード文字が含まれています。", TModalResult::Cancel);
  TSaveRec rec;
  rec.Text = u"a\u301Cb";
  rec.RetCode = 2;
  EXPECT_FALSE(SaveTextFile(Path("s.txt"), rec));
  EXPECT_TRUE(rec.Cancelled);
  EXPECT_EQ(Read("s.txt"), "old");
  ASSERT_EQ(FDialog.Asked().size(), 1u);
  const TAskedQuestion& q = FDialog.Asked()[0];
  EXPECT_EQ(q.Caption, u"確認");
  EXPECT_EQ(q.Message, testing::FromUtf16Le(testing::Iconv(Path("s.txt"), "UTF-8", "UTF-16LE")) +
                           u"\n\nShift-JIS へ変換できない文字があります。\nこのまま保存しますか？\n"
                           u"なお、変換できない文字は OS 既定の文字に置き換わります。");
  EXPECT_EQ(q.Buttons, TMsgDlgButtons::OkCancel);
  EXPECT_EQ(q.FocusButton, 2);
  EXPECT_EQ(q.Type, TMsgDlgType::Confirmation);

  FDialog.Expect(u"ユニコード文字が含まれています。", TModalResult::Ok);
  EXPECT_TRUE(SaveTextFile(Path("s.txt"), rec));
  EXPECT_FALSE(rec.Cancelled);
  EXPECT_EQ(Read("s.txt"), "a?b");
  EXPECT_TRUE(FDialog.Done());
}

TEST_F(TextFileTest, JisSaveConvertsHalfWidthKana) {
  TSaveRec rec = Save("j.txt", u"ｶﾞｳﾞ", 50220);
  EXPECT_EQ(rec.Text, u"ガウ゛");  // the record's text is replaced
  EXPECT_EQ(Read("j.txt"), "\x1B$B%,%&!+\x1B(B");
  EXPECT_TRUE(FDialog.Asked().empty());

  FDialog.Expect(u"ユニコード文字が含まれています。", TModalResult::Ok);
  Save("j2.txt", u"\u301C", 50220);
  ASSERT_EQ(FDialog.Asked().size(), 1u);
  EXPECT_NE(FDialog.Asked()[0].Message.find(u"JIS へ変換できない文字があります。\n半角カタカナは強制的に全角へ変換されます。\n"),
            std::u16string::npos);
}

TEST_F(TextFileTest, EucJpQuestionThenQuestionMark) {
  FDialog.Expect(u"ユニコード文字が含まれています。", TModalResult::Ok);
  Save("e.txt", u"あ\u301C", 51932);
  EXPECT_EQ(Read("e.txt"), "\xA4\xA2?");
  ASSERT_EQ(FDialog.Asked().size(), 1u);
  EXPECT_NE(FDialog.Asked()[0].Message.find(u"\n\nEUC-JP へ変換できない文字があります。\nこのまま保存しますか？\n"),
            std::u16string::npos);
  EXPECT_TRUE(FDialog.Done());
}

TEST_F(TextFileTest, OtherCodePageQuestions) {
  Write("c.txt", "old");
  FDialog.Expect(u"ユニコード文字が含まれています。", TModalResult::No);
  TSaveRec rec;
  rec.Text = u"Привет 日本";
  rec.CodePage = 1251;
  rec.RetCode = 2;
  EXPECT_FALSE(SaveTextFile(Path("c.txt"), rec));
  EXPECT_TRUE(rec.Cancelled);
  EXPECT_EQ(Read("c.txt"), "old");
  ASSERT_EQ(FDialog.Asked().size(), 1u);
  EXPECT_EQ(FDialog.Asked()[0].Buttons, TMsgDlgButtons::YesNo);
  EXPECT_NE(FDialog.Asked()[0].Message.find(u"\n\nキリル言語に変換できない文字が含まれています。\nこのまま保存しますか？\n"),
            std::u16string::npos);

  // Loading bytes the code page does not define asks, and No refuses the load.
  Write("bad.txt", "ok\x98");
  FDialog.Expect(u"正常にエンコードできない可能性があります。", TModalResult::No);
  TLoadRec load;
  load.CodePage = 1251;
  load.Text = u"previous";
  EXPECT_FALSE(LoadTextFile(Path("bad.txt"), load));
  EXPECT_EQ(load.Text, u"previous");
  const TAskedQuestion& q = FDialog.Asked().back();
  EXPECT_EQ(q.Caption, u"警告");
  EXPECT_EQ(q.Type, TMsgDlgType::Warning);
  EXPECT_EQ(q.FocusButton, 2);
  EXPECT_NE(q.Message.find(u"\n\nキリル言語でエンコードできないコードが含まれています。\nこのまま読み込みますか？"),
            std::u16string::npos);
  FDialog.Expect(u"正常にエンコードできない可能性があります。", TModalResult::Yes);
  EXPECT_TRUE(LoadTextFile(Path("bad.txt"), load));
  EXPECT_EQ(load.Text, u"ok\uFFFD");
  EXPECT_TRUE(FDialog.Done());
}

// A lone surrogate cannot be written as UTF-8: the save asks before U+FFFD takes its place.
TEST_F(TextFileTest, Utf8SaveAsksBeforeALoneSurrogateIsReplaced) {
  Write("s.txt", "old");
  const std::u16string text{u'a', char16_t(0xD800), u'b'};
  for (TModalResult answer : {TModalResult::No, TModalResult::Yes}) {
    FDialog.Expect(u"ユニコード文字が含まれています。", answer);
    TSaveRec rec;
    rec.Text = text;
    rec.CodePage = 65001;
    rec.RetCode = 2;
    EXPECT_EQ(SaveTextFile(Path("s.txt"), rec), answer == TModalResult::Yes);
    EXPECT_EQ(rec.Cancelled, answer == TModalResult::No);
    EXPECT_EQ(Read("s.txt"), answer == TModalResult::Yes ? "a\xEF\xBF\xBD" "b" : "old");
    EXPECT_NE(FDialog.Asked().back().Message.find(u"UTF-8に変換できない文字が含まれています。"),
              std::u16string::npos);
  }
  EXPECT_TRUE(FDialog.Done());
}

TEST_F(TextFileTest, WithoutADialogServiceTheCautiousAnswerHolds) {
  TWideMessageDlgScope none(nullptr);
  Write("n.txt", "old");
  TSaveRec rec;
  rec.Text = u"\u301C";
  EXPECT_FALSE(SaveTextFile(Path("n.txt"), rec));
  EXPECT_TRUE(rec.Cancelled);
  EXPECT_EQ(Read("n.txt"), "old");
}

TEST(RetCodes, DetectAndConvert) {
  EXPECT_EQ(DetectRetCode(u"a\rb\nc"), 1);
  EXPECT_EQ(DetectRetCode(u"a\r\nb"), 0);
  EXPECT_EQ(DetectRetCode(u"a\nb\r\n"), 2);
  EXPECT_EQ(DetectRetCode(u"a\r"), 1);
  EXPECT_EQ(DetectRetCode(u"abc"), 0);
  EXPECT_EQ(ConvertRetCode(u"a\r\nb\rc", 2), u"a\nb\nc");
  EXPECT_EQ(ConvertRetCode(u"a\nb\n", 0), u"a\r\nb\r\n");
  EXPECT_EQ(ConvertRetCode(u"a\nb", 1), u"a\rb");
  EXPECT_EQ(ConvertRetCode(u"a\nb", 7), u"a\nb");
  EXPECT_EQ(ConvertRetCode(u"", 0), u"");
}

TEST_F(TextFileTest, LoadConvertsLineEndsOnRequest) {
  Write("r.txt", "a\r\nb\r\nc");
  TLoadRec rec = Load("r.txt", -1, RetCodeLf);
  EXPECT_EQ(rec.RetCode, 0);
  EXPECT_EQ(rec.Text, u"a\nb\nc");
  EXPECT_EQ(Load("r.txt", -1, RetCodeCr).Text, u"a\rb\rc");
  EXPECT_EQ(Load("r.txt").Text, u"a\r\nb\r\nc");
}

}  // namespace
}  // namespace qarvin
