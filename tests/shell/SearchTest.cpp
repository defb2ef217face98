/*
 * Drives the find and replace dialogs, the grep dialog, the search tree and the mark and fixed
 * string lists through the main form, and compares editor text, selection and message boxes. Doc
 * fills the active editor and OpenForm brings up a dialog with its search text; a test then sets
 * the dialog's options and calls its search or replace methods directly. RunGrep instead fills in
 * the grep dialog from the form's DialogShown hook and clicks its start button. Questions whose
 * answer matters are queued with FDialogs.Expect beforehand, while plain messages are read back
 * through Last(). Positions are zero-based offsets into the text, in which a line end is one
 * character.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>

#include "ShellFixture.h"
#include "search/OnigRegexp.h"
#include "syntax/Foundation.h"
#include "shell/search/GrepForms.h"
#include "shell/search/SearchUi.h"

namespace qarvin {
namespace {

class SearchTest : public ShellFixture {
 protected:
  TSearchUi& Ui() { return *TSearchUi::Of(Form()); }
  // Reuses the active document, so a second call in a test replaces the text instead of adding a
  // tab. The caret goes to 0 so that a search starts at the top unless the test moves it.
  TWideEditor* Doc(const std::u16string& text) {
    TWideEditor* e = Shown().ActiveEditor();
    Edit(e, text);
    e->SetSelStart(0);
    return e;
  }
  // The search text is set after the dialog is open and thus replaces whatever the dialog took
  // from the selection. The reference belongs to the dialog and must not be used once that is
  // finished or replaced by another.
  TSearchForm& OpenForm(bool replace, const QString& find) {
    Form().Execute(replace ? "ActReplace" : "ActFind");
    TSearchForm* f = Ui().OpenForm();
    EXPECT_NE(f, nullptr);
    f->FindBox->setEditText(find);
    return *f;
  }
  // Needs at least one question asked in the test, because back() on an empty list is undefined.
  const TAskedQuestion& Last() { return FDialogs.Asked().back(); }
};

TEST_F(SearchTest, OneDialogAtATimeTakingASelectionWithoutLineEnd) {
  TWideEditor* e = Doc(u"alpha beta\ngamma");
  e->SetSelStart(6);
  e->SetSelLength(4);
  Form().Execute("ActFind");
  TSearchForm* find = Ui().OpenForm();
  ASSERT_NE(find, nullptr);
  EXPECT_FALSE(find->IsReplace());
  EXPECT_EQ(find->FindBox->currentText(), QStringLiteral("beta"));
  EXPECT_FALSE(find->isModal());
  // A selection across a line end is not taken.
  e->SetSelStart(6);
  // Seven characters from offset 6 run over the line end at offset 10 into the second line.
  e->SetSelLength(7);
  Form().Execute("ActReplace");
  // Gives pending events a chance to run before the dialogs are counted. The count below takes
  // visible ones only, so a dialog that is closed but still a child of the form does not disturb
  // it.
  Pump();
  TSearchForm* replace = Ui().OpenForm();
  ASSERT_NE(replace, nullptr);
  EXPECT_TRUE(replace->IsReplace());
  int shown = 0;
  for (TSearchForm* f : Form().findChildren<TSearchForm*>()) shown += f->isVisible();
  EXPECT_EQ(shown, 1);
  EXPECT_NE(replace->FindBox->currentText(), QStringLiteral("beta\ngam"));
  // Defaults: the replace dialog matches case, the find dialog does not.
  EXPECT_TRUE(replace->MatchCase->isChecked());
}

// The search goes on one character after the start of the last match, not after its end. In "aaa"
// the matches of "aa" are therefore at 0 and 1, and from 2 on there is none, so the selection
// stays at 1 and the message appears.
TEST_F(SearchTest, FindNextOverlapsSkipsTheLastMatchAndNeverWraps) {
  TWideEditor* e = Doc(u"aaa");
  TSearchForm& f = OpenForm(false, QStringLiteral("aa"));
  f.FindNext(true);
  EXPECT_EQ(e->SelStart(), 0);
  EXPECT_EQ(e->SelLength(), 2);
  f.FindNext(true);
  EXPECT_EQ(e->SelStart(), 1);
  f.FindNext(true);  // nothing after: no wrap to the first
  EXPECT_EQ(e->SelStart(), 1);
  ASSERT_FALSE(FDialogs.Asked().empty());
  EXPECT_EQ(Last().Heading, u"下方検索終了。");
  EXPECT_EQ(Last().Message, u"“aa” は見つかりませんでした。");
  EXPECT_EQ(Last().Caption, u"確認");
  // Backward from the selected match finds the one before it, then stops at the start.
  f.FindNext(false);
  EXPECT_EQ(e->SelStart(), 0);
  f.FindNext(false);
  EXPECT_EQ(Last().Heading, u"上方検索終了。");
  EXPECT_EQ(e->SelStart(), 0);
}

// The matches lie at 0, 3 and 6. The first search from 3 finds the match at the caret itself. Once
// that match has been found, a search from the same caret without a selection must move on to 6,
// or it would stay at 3 forever.
TEST_F(SearchTest, CaretAtTheLastMatchStartIsSkippedAndTopStartsOver) {
  TWideEditor* e = Doc(u"ab ab ab");
  TSearchForm& f = OpenForm(false, QStringLiteral("ab"));
  e->SetSelStart(3);
  f.FindNext(true);
  EXPECT_EQ(e->SelStart(), 3);
  e->SetSelStart(3);  // no selection, caret at the last match's start
  f.FindNext(true);
  EXPECT_EQ(e->SelStart(), 6);
  // Top applies to a single search: it starts from 0 and unticks itself, as otherwise each further
  // search would find the first match again.
  f.Top->setChecked(true);
  f.FindNext(true);
  EXPECT_EQ(e->SelStart(), 0);
  EXPECT_FALSE(f.Top->isChecked());
}

// An opening parenthesis alone is no valid pattern. The text contains one, so a fallback to a
// plain search would select it; the empty selection shows that no search was made.
TEST_F(SearchTest, RegexSyntaxErrorIsReportedAndNothingIsSearched) {
  TWideEditor* e = Doc(u"a(b");
  TSearchForm& f = OpenForm(false, QStringLiteral("("));
  f.Regexp->setChecked(true);
  f.FindNext(true);
  ASSERT_FALSE(FDialogs.Asked().empty());
  EXPECT_EQ(Last().Message, u"正規表現の構文に間違いがあります。");
  EXPECT_EQ(Last().Heading, u"検索を開始できません。");
  EXPECT_EQ(Last().Caption, u"警告");
  EXPECT_EQ(e->SelLength(), 0);
}

TEST_F(SearchTest, FindNextCommandRepeatsTheLastDialogSearchOnly) {
  TWideEditor* e = Doc(u"one two one two");
  Form().Execute("ActFindNext");  // no dialog search yet: nothing, not even a message
  EXPECT_TRUE(FDialogs.Asked().empty());
  EXPECT_EQ(e->SelLength(), 0);
  TSearchForm& f = OpenForm(false, QStringLiteral("two"));
  f.Highlight->setChecked(true);
  f.FindNext(true);
  EXPECT_EQ(e->SelStart(), 4);
  // The dialog is gone before the commands run, so they have to take the text and options from
  // what the last dialog search left behind. From 4 the next "two" is at 12, and the previous one
  // from there is at 4 again.
  f.Finish();
  Pump();
  EXPECT_EQ(Ui().OpenForm(), nullptr);
  Form().Execute("ActFindNext");
  EXPECT_EQ(e->SelStart(), 12);
  Form().Execute("ActFindPrev");
  EXPECT_EQ(e->SelStart(), 4);
  // The history took the text, and it survives the dialog in the settings.
  Form().Execute("ActFind");
  ASSERT_NE(Ui().OpenForm(), nullptr);
  EXPECT_EQ(Ui().OpenForm()->FindBox->itemText(0), QStringLiteral("two"));
}

// The selection covers the three letters at 1 to 3, so the two at the end of the text stay. A
// single Undo must bring back all three, which holds only if the replacements form one change.
TEST_F(SearchTest, ReplaceAllInSelectionIsOneChangeAndOneUndo) {
  TWideEditor* e = Doc(u"xaaax aa");
  e->SetSelStart(1);
  e->SetSelLength(3);
  TSearchForm& f = OpenForm(true, QStringLiteral("a"));
  f.ReplaceBox->setEditText(QStringLiteral("b"));
  f.Select->setChecked(true);
  f.ReplaceAll();
  EXPECT_EQ(e->GetText(), u"xbbbx aa");
  EXPECT_EQ(Last().Message, u"3個、置換しました。");
  EXPECT_EQ(Last().Heading, u"置換終了。");
  e->Undo();
  EXPECT_EQ(e->GetText(), u"xaaax aa");
}

TEST_F(SearchTest, ReplaceAllWithGroupsEmptyMatchesAndTheQuestions) {
  // In the groups case $1 and $2 stand for the captured texts, so "k1=v1" turns into "v1=k1". In
  // the second case x* matches the empty string before a and before b but is not replaced at the
  // end of the text, which gives "-a-b". In the last the backslash sequences are typed as two
  // characters and become a tab and a line feed without Regexp.
  struct TCase {
    const char* Name;
    std::u16string Text, Find, Replace;
    bool Regexp, EscSeq;
    std::u16string Expected;
  } cases[] = {
      {"groups", u"k1=v1\nk2=v2\n", u"(\\w+)=(\\w+)", u"$2=$1", true, false, u"v1=k1\nv2=k2\n"},
      {"empty matches end", u"ab", u"x*", u"-", true, false, u"-a-b"},
      {"escapes", u"a\tb", u"\\t", u"\\n", false, true, u"a\nb"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWideEditor* e = Doc(c.Text);
    TSearchForm& f = OpenForm(true, ToQ(c.Find));
    f.ReplaceBox->setEditText(ToQ(c.Replace));
    f.Regexp->setChecked(c.Regexp);
    f.EscSeq->setChecked(c.EscSeq);
    f.ReplaceAll();
    EXPECT_EQ(e->GetText(), c.Expected);
    f.Regexp->setChecked(false);
    f.EscSeq->setChecked(false);
  }
}

TEST_F(SearchTest, ReplaceAllInABoxSelectionStaysInsideTheBox) {
  TWideEditor* e = Doc(u"aaa\naaa\naaa\n");
  e->SetBoxSelMode(true);
  e->Strings().SetAnchorPoint(1, 0);
  e->Strings().SetCaretPoint(2, 1);
  ASSERT_TRUE(e->IsBoxSelected());
  TSearchForm& f = OpenForm(true, QStringLiteral("a"));
  f.ReplaceBox->setEditText(QStringLiteral("b"));
  f.Select->setChecked(true);
  f.ReplaceAll();
  EXPECT_EQ(e->GetText(), u"aba\naba\naaa\n");
  EXPECT_EQ(Last().Message, u"2個、置換しました。");
  e->Undo();
  EXPECT_EQ(e->GetText(), u"aaa\naaa\naaa\n");
}

TEST_F(SearchTest, ReplaceAllAsksWithoutSelectionAndReportsNothingFound) {
  TWideEditor* e = Doc(u"aXa");
  TSearchForm& f = OpenForm(true, QStringLiteral("a"));
  f.ReplaceBox->setEditText(QStringLiteral("b"));
  f.Select->setChecked(true);
  f.Confirm->setChecked(true);  // the Yes of the first question stands for the second
  // The order matters: first comes the question whether to go on without a selection, then the
  // closing message. Confirm is ticked, yet no question per match may appear between them, and Yes
  // also unticks Select.
  FDialogs.Expect(u"置換できません。", TModalResult::Yes);
  FDialogs.Expect(u"置換終了。", TModalResult::Ok);
  f.ReplaceAll();
  EXPECT_EQ(e->GetText(), u"bXb");
  EXPECT_FALSE(f.Select->isChecked());
  EXPECT_TRUE(FDialogs.Done());
  f.FindBox->setEditText(QStringLiteral("zzz"));
  f.Confirm->setChecked(false);
  f.ReplaceAll();
  EXPECT_EQ(Last().Message, u"検索文字列が見つからなかったため置換できませんでした。");
  // An empty document is refused with a warning.
  Edit(e, u"");
  // The empty text is caught before any search, so the message differs from the one for text that
  // is not found.
  f.ReplaceAll();
  EXPECT_EQ(Last().Message, u"検索する文字列がないため置換できませんでした。");
  EXPECT_EQ(Last().Type, TMsgDlgType::Warning);
}

// The matches lie at 0, 4 and 8. From the caret at 2 the first one found is at 4; it is replaced
// and the one at 8 selected. The second call replaces that selection and finds nothing after it,
// and the match at 0 stays because the search does not wrap.
TEST_F(SearchTest, ReplaceWithoutConfirmReplacesTheFirstMatchAndSelectsTheNext) {
  TWideEditor* e = Doc(u"cat cat cat");
  e->SetSelStart(2);
  TSearchForm& f = OpenForm(true, QStringLiteral("cat"));
  f.ReplaceBox->setEditText(QStringLiteral("dog"));
  f.ReplaceOne();
  EXPECT_EQ(e->GetText(), u"cat dog cat");
  EXPECT_EQ(e->SelStart(), 8);
  EXPECT_EQ(e->SelLength(), 3);
  f.ReplaceOne();
  EXPECT_EQ(e->GetText(), u"cat dog dog");
  EXPECT_EQ(Last().Heading, u"置換終了。");
}

TEST_F(SearchTest, ConfirmLoopYesNoAllAndCancel) {
  TWideEditor* e = Doc(u"a a a a a");
  TSearchForm& f = OpenForm(true, QStringLiteral("a"));
  f.ReplaceBox->setEditText(QStringLiteral("bb"));
  f.Confirm->setChecked(true);
  // Five matches are met in order: Yes replaces the first, No skips the second, and YesToAll
  // replaces the third and the two after it without asking again.
  FDialogs.Expect(u"置き換えますか？", TModalResult::Yes);
  FDialogs.Expect(u"置き換えますか？", TModalResult::No);
  FDialogs.Expect(u"置き換えますか？", TModalResult::YesToAll);
  FDialogs.Expect(u"置換終了。", TModalResult::Ok);
  f.ReplaceOne();
  EXPECT_EQ(e->GetText(), u"bb a bb bb bb");
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(FDialogs.Asked()[0].Message, u"検索文字列 ．．． ‘ a ’\r\n置換文字列 ．．． ‘ bb ’");
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"置換の確認");
  // The 3 counts the matches replaced by YesToAll; the one replaced by the single Yes before it is
  // not included.
  EXPECT_EQ(Last().Message, u"3個、置換しました。");
  EXPECT_TRUE(f.isVisible());  // shown again after the run
  e->Undo();  // the rest went in one step
  EXPECT_EQ(e->GetText(), u"bb a a a a");

  FDialogs.Expect(u"置き換えますか？", TModalResult::Cancel);
  // From the start the next match is the letter at 3, behind the "bb" of the earlier replacement.
  // Cancel leaves it alone and ends the run.
  e->SetSelStart(0);
  f.ReplaceOne();
  EXPECT_EQ(e->GetText(), u"bb a a a a");
}

TEST_F(SearchTest, EngineGivingUpIsReportedAndReplaceAllChangesNothing) {
  // The engine's retry limit ends this search: that is no "not found".
  const std::u16string text = std::u16string(40, u'a') + u"!\nok a";
  // The nested repetition can split forty letters in a huge number of ways, and the "!" defeats
  // each of them, so the engine reaches its retry limit. The second line fits the pattern, so a
  // replace that skipped the failure and went on could change it; the text must stay as it was.
  TWideEditor* e = Doc(text);
  TSearchForm& f = OpenForm(true, QStringLiteral("^(\\w+\\s?)*$"));
  f.Regexp->setChecked(true);
  f.ReplaceBox->setEditText(QStringLiteral("z"));
  f.FindNext(true);
  EXPECT_EQ(Last().Heading, u"検索を中断しました。");
  EXPECT_NE(Last().Message.find(u"retry"), std::u16string::npos);
  f.ReplaceAll();
  EXPECT_EQ(Last().Heading, u"検索を中断しました。");
  EXPECT_EQ(e->GetText(), text);
}

// ---- grep

class GrepTestGui : public SearchTest {
 protected:
  // Runs the grep dialog through the main form's hook with the fields a test gives it.
  void RunGrep(const std::function<void(TGrepForm&)>& fill) {
    // The hook runs when a dialog is shown and has to be set before the command that opens it. For
    // a dialog of another type it returns false and touches nothing. It is cleared afterwards so
    // that it cannot act on dialogs opened later in the test; questions the search will raise must
    // be queued before this call.
    Form().DialogShown = [fill](QDialog& d) {
      auto* g = dynamic_cast<TGrepForm*>(&d);
      if (!g) return false;
      fill(*g);
      g->StartButton->click();
      return true;
    };
    Form().Execute("ActGrep");
    Form().DialogShown = nullptr;
  }
  std::string Tree() {
    namespace fs = std::filesystem;
    const std::string root = FDir + "tree/";
    fs::create_directories(root + "sub");
    Write("tree/a.txt", "alpha\nneedle one\nneedle needle\n");
    Write("tree/sub/b.txt", "no\nsay needle\r\n");
    Write("tree/c.log", "needle in a log\n");
    Write("tree/empty.txt", "");
    return root;
  }
};

TEST_F(GrepTestGui, FolderGrepMakesAnUnmodifiedGrepDocumentWithoutAFileName) {
  const std::string root = Tree();
  Shown();
  FDialogs.Expect(u"検索終了。", TModalResult::Yes);
  RunGrep([&](TGrepForm& g) {
    g.ModeDisk->setChecked(true);
    g.FindBox->setEditText(QStringLiteral("needle"));
    g.MaskBox->setEditText(QStringLiteral("*.txt"));
    g.FolderBox->setEditText(QString::fromStdString(root));
    g.Sub->setChecked(true);
    g.Encoding->setCurrentIndex(0);
  });
  EXPECT_TRUE(FDialogs.Done());
  // "needle needle" counts as one line but two hits, which makes 2 files, 3 lines and 4 hits. The
  // .log file is kept out by the mask.
  EXPECT_EQ(FDialogs.Asked()[0].Message,
            u"検索文字列が含まれるファイル数 = 2\r\n検索文字列が含まれる行数 = 3\r\n検索文字列が見つかった数 =4\r\n\r\n"
            u"検索ダイアログを閉じますか？");
  TExChildForm* doc = Form().ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->DisplayName(), QStringLiteral("検索結果"));
  EXPECT_TRUE(doc->Untitled);
  TWideEditor* e = doc->Editor();
  EXPECT_FALSE(e->Modified());
  EXPECT_FALSE(e->CanUndo());
  ASSERT_NE(e->FileType(), nullptr);
  EXPECT_EQ(e->FileType()->Options.TypeName, u"GREP");
  const std::u16string a = ToU16(QString::fromStdString(root + "a.txt"));
  const std::u16string b = ToU16(QString::fromStdString(root + "sub/b.txt"));
  // A result line is the path, then line, column and length of the first hit, counted from 1, then
  // the text. The line with two hits appears once, and the CR of sub/b.txt is not carried over.
  EXPECT_EQ(e->GetText(), a + u"(2/1/6):needle one\n" + a + u"(3/1/6):needle needle\n" + b + u"(2/5/6):say needle\n");
  // Save asks for a name: the result is never written as "検索結果" into the working folder.
  bool asked = false;
  // The lambda notes that it was called and returns false, which stands for a cancelled prompt.
  // SaveDocument must then fail without writing anything.
  Form().SaveAsPrompt = [&asked](TExChildForm&, QString&, std::int32_t&, std::int32_t&) { return !(asked = true); };
  EXPECT_FALSE(Form().SaveDocument(Tabs().IndexOfDocument(doc)));
  Form().SaveAsPrompt = nullptr;
  EXPECT_TRUE(asked);
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("検索結果")));

  // The tag jump reads a result line back: the file opens at that line.
  e->SetSelStart(static_cast<int>(a.size()) + 2);
  Form().Execute("ActTagJump");
  ASSERT_NE(Form().ActiveDocument(), doc);
  EXPECT_EQ(Form().ActiveDocument()->DisplayName(), QStringLiteral("a.txt"));
  EXPECT_EQ(Form().ActiveEditor()->CaretLine(), 1);
}

TEST_F(GrepTestGui, LineEndsOfTheFilesBecomeLfInTheResult) {
  std::filesystem::create_directories(FDir + "ends");
  Write("ends/m.txt", "needle\rx needle\r\nneedle\r\rneedle");
  Shown();
  FDialogs.Expect(u"検索終了。", TModalResult::Yes);
  RunGrep([&](TGrepForm& g) {
    g.ModeDisk->setChecked(true);
    g.FindBox->setEditText(QStringLiteral("needle"));
    g.MaskBox->setEditText(QStringLiteral("*.txt"));
    g.FolderBox->setEditText(QString::fromStdString(FDir + "ends"));
    g.Encoding->setCurrentIndex(0);
  });
  EXPECT_TRUE(FDialogs.Done());
  ASSERT_NE(Form().ActiveEditor(), nullptr);
  const std::u16string m = ToU16(QString::fromStdString(FDir + "ends/m.txt"));
  EXPECT_EQ(Form().ActiveEditor()->GetText(),
            m + u"(1/1/6):needle\n" + m + u"(2/3/6):x needle\n" + m + u"(3/1/6):needle\n" + m + u"(5/1/6):needle\n");
}

TEST_F(GrepTestGui, NothingFoundKeepsTheDialogAndCancelKeepsPartialResults) {
  const std::string root = Tree();
  Shown();
  const int tabs = Tabs().Count();
  FDialogs.Expect(u"検索終了。", TModalResult::Ok);
  RunGrep([&](TGrepForm& g) {
    g.ModeDisk->setChecked(true);
    g.FindBox->setEditText(QStringLiteral("nowhere"));
    g.MaskBox->setEditText(QStringLiteral("*"));
    g.FolderBox->setEditText(QString::fromStdString(root));
  });
  EXPECT_EQ(FDialogs.Asked().back().Message, u"検索しましたが見つかりませんでした。");
  EXPECT_EQ(Tabs().Count(), tabs);

  // Cancelled while the second file is being searched: the first file's hits stay and are shown.
  int seen = 0;
  // Returning true cancels the search. It does so from the second file on, so the first file is
  // still searched in full.
  Ui().GrepFileHook = [&seen](const std::string&) { return ++seen >= 2; };
  // With one worker the files are searched one after another, so the first file's hits are
  // complete when the second call cancels. Several workers would make the outcome depend on
  // timing.
  Ui().GrepWorkers = 1;
  FDialogs.Expect(u"検索終了。", TModalResult::No);
  RunGrep([&](TGrepForm& g) {
    g.FindBox->setEditText(QStringLiteral("needle"));
    g.MaskBox->setEditText(QStringLiteral("*.txt *.log"));
    g.FolderBox->setEditText(QString::fromStdString(root));
  });
  Ui().GrepFileHook = nullptr;
  Ui().GrepWorkers = 0;
  ASSERT_EQ(Tabs().Count(), tabs + 1);
  const std::u16string text = Form().ActiveEditor()->GetText();
  EXPECT_NE(text.find(ToU16(QString::fromStdString(root + "a.txt"))), std::u16string::npos);
  EXPECT_EQ(text.find(u"sub/b.txt"), std::u16string::npos);
}

TEST_F(GrepTestGui, FilesTheEngineGaveUpOnAreListed) {
  std::filesystem::create_directories(FDir + "bad");
  Write("bad/slow.txt", std::string(40, 'a') + "!\n");
  Write("bad/fine.txt", "nothing\n");
  Shown();
  // The list of files the engine gave up on comes before the closing message, so it is entry 0 of
  // Asked(). One such file must not stop the search of the others.
  FDialogs.Expect(u"検索できないファイルがあります。", TModalResult::Ok);
  FDialogs.Expect(u"検索終了。", TModalResult::Ok);
  RunGrep([&](TGrepForm& g) {
    g.ModeDisk->setChecked(true);
    g.FindBox->setEditText(QStringLiteral("^(\\w+\\s?)*$"));
    g.Regexp->setChecked(true);
    g.MaskBox->setEditText(QStringLiteral("*"));
    g.FolderBox->setEditText(QString::fromStdString(FDir + "bad"));
  });
  EXPECT_TRUE(FDialogs.Done());
  ASSERT_GE(FDialogs.Asked().size(), 1u);
  EXPECT_NE(FDialogs.Asked()[0].Message.find(u"slow.txt"), std::u16string::npos);
  EXPECT_EQ(FDialogs.Asked()[0].Message.find(u"fine.txt"), std::u16string::npos);
}

TEST_F(GrepTestGui, ProjectModeSearchesTheSourcesFilesThroughTheMasks) {
  // The form is given only the address of this local object, so the source has to be set back to
  // null before the test returns.
  struct TFakeProject : IGrepProjectSource {
    std::vector<std::string> Files;
    std::vector<std::string> SelectedGroupFiles() override { return Files; }
  } project;
  // The mask drops p1.log although it contains the word, and p3.txt passes the mask but has no
  // hit. That leaves the one line from p2.txt.
  project.Files = {Write("p2.txt", "needle two\n"), Write("p1.log", "needle one\n"), Write("p3.txt", "none\n")};
  Shown();
  Ui().SetProjectSource(&project);
  FDialogs.Expect(u"検索終了。", TModalResult::Yes);
  RunGrep([&](TGrepForm& g) {
    EXPECT_TRUE(g.ModeProject->isEnabled());
    g.ModeProject->setChecked(true);
    EXPECT_TRUE(g.MaskBox->isEnabled());
    EXPECT_FALSE(g.FolderBox->isEnabled());
    g.FindBox->setEditText(QStringLiteral("needle"));
    g.MaskBox->setEditText(QStringLiteral("*.txt"));
  });
  Ui().SetProjectSource(nullptr);
  EXPECT_EQ(Form().ActiveEditor()->GetText(), ToU16(QString::fromStdString(project.Files[0])) + u"(1/1/6):needle two\n");
}

TEST_F(GrepTestGui, OpenDocumentsModeSearchesUnsavedTextAndSkipsUntitled) {
  const std::string path = Write("doc.txt", "old\n");
  TWideEditor* titled = Open(path);
  Edit(titled, u"new needle\n");
  TNewEdit(Form()).NewDocument(0);
  // This document contains the word too but has no file name to put into a result line, so it must
  // not appear. The other one is found by its edited text, since its file still says "old".
  Edit(Form().ActiveEditor(), u"needle untitled\n");
  FDialogs.Expect(u"検索終了。", TModalResult::Yes);
  RunGrep([&](TGrepForm& g) {
    g.ModeDocuments->setChecked(true);
    g.FindBox->setEditText(QStringLiteral("needle"));
  });
  EXPECT_EQ(Form().ActiveEditor()->GetText(), ToU16(QString::fromStdString(path)) + u"(1/5/6):new needle\n");
}

// ---- the search tree and the lists

TEST_F(SearchTest, SearchTreeListsEveryMatchAndKeepsTheDocumentNotItsTab) {
  const std::string p1 = Write("one.txt", "x\nfoo foo\n");
  const std::string p2 = Write("two.txt", "foo\n");
  Open(p1);
  TWideEditor* second = Open(p2);
  ASSERT_NE(second, nullptr);
  Ui().FindInAllDocuments(u"foo", TSearchOptions{}, false);
  QTreeWidget* tree = Ui().FindTree();
  // One fixed entry that starts a search, followed by one item for each of the two documents with
  // matches. A line with two matches gets two children with the same text.
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("検索する"));
  QTreeWidgetItem* first = tree->topLevelItem(1);
  ASSERT_EQ(first->childCount(), 2);
  EXPECT_EQ(first->child(0)->text(0), QStringLiteral("2:\u3000foo foo"));
  EXPECT_EQ(first->child(1)->text(0), first->child(0)->text(0));
  // The first document's tab goes: the second's items still lead to the second document.
  Form().RemoveDocument(Tabs().IndexOfDocument(Tabs().Document(0)));
  Pump();
  Ui().ActivateTreeItem(tree->topLevelItem(2)->child(0));
  EXPECT_EQ(Form().ActiveEditor(), second);
  EXPECT_EQ(second->SelStart(), 0);
  EXPECT_EQ(second->SelLength(), 3);
  // The closed document's items lead nowhere.
  Ui().ActivateTreeItem(first->child(1));
  EXPECT_EQ(Form().ActiveEditor(), second);
}

TEST_F(SearchTest, MarkListJumpsAndWarnsWhenTheLineIsGone) {
  TWideEditor* e = Doc(u"one\ntwo\nthree\nfour\n");
  e->AddMark(8);
  Form().Execute("ActMarkList");
  auto* list = Form().findChild<TMarkListForm*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->List->topLevelItemCount(), 1);
  EXPECT_EQ(list->List->topLevelItem(0)->text(0), QStringLiteral("3"));
  EXPECT_EQ(list->List->topLevelItem(0)->text(1), QStringLiteral("three"));
  e->SetSelStart(0);
  list->JumpSelected();
  EXPECT_EQ(e->SelStart(), 8);
  Edit(e, u"short");
  list->JumpSelected();
  EXPECT_EQ(Last().Heading, u"指定した行がありません。");
  Edit(e, u"");
  // The listed document closed: the warning, nothing else.
  TNewEdit(Form()).NewDocument(0);
  // Index 0 is the document the list was made from. The list window stays open without it and must
  // notice that at the next jump.
  Form().RemoveDocument(0);
  Pump();
  list->JumpSelected();
  EXPECT_EQ(Last().Heading, u"ドキュメントが見つかりません。");
}

TEST_F(SearchTest, FixedStringListListsTheTypesPatternAndJumps) {
  TWideEditor* e = Doc(u"int a;\nTODO one TODO\nlast TODO");
  ASSERT_NE(e->FileType(), nullptr);
  // The pattern belongs to the file type, not to the dialog, and has to be set before the command
  // fills the list.
  e->FileType()->Options.FindList = u"TODO";
  Form().Execute("ActStrFindList");
  auto* list = Form().findChild<TStrFindListForm*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->List->topLevelItemCount(), 3);
  EXPECT_EQ(list->List->topLevelItem(1)->text(0), QStringLiteral("2"));
  EXPECT_EQ(list->List->topLevelItem(2)->text(0), QStringLiteral("3"));
  EXPECT_TRUE(list->OkButton->isEnabled());
  list->List->setCurrentItem(list->List->topLevelItem(1));
  list->AfterJump->button(1)->setChecked(true);
  list->JumpSelected();
  EXPECT_EQ(e->SelStart(), 16);
  EXPECT_EQ(e->SelLength(), 4);
  EXPECT_FALSE(list->isVisible());
  e->FileType()->Options.FindList.clear();
  // Runs the command again and reads the same list object, which must have been refilled: without
  // a pattern it is empty and its OK button disabled.
  Form().Execute("ActStrFindList");
  EXPECT_EQ(list->List->topLevelItemCount(), 0);
  EXPECT_FALSE(list->OkButton->isEnabled());
}

TEST_F(SearchTest, FixedStringSettingsWriteEveryTypeOnOkAndNothingOnCancel) {
  TWideEditor* e = Doc(u"x");
  TFoundation* type = e->FileType();
  ASSERT_NE(type, nullptr);
  const std::u16string before = type->Options.FindList;
  // Cancel comes first, while the type still has its old pattern. In the opposite order the text
  // would already be there and a Cancel that wrote it would go unnoticed.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Form().DialogShown = [ok](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>(QStringLiteral("FindText"));
      if (!edit) return false;
      edit->setText(QStringLiteral("FIXME|TODO"));
      // QLineEdit::setText does not emit textEdited, which Qt keeps for typing, so the signal is
      // sent by hand for the dialog to take the text as a user's edit.
      emit edit->textEdited(edit->text());
      // The hook's result ends the dialog: true stands for OK, false for Cancel.
      return ok;
    };
    Form().Execute("ActStrFindSet");
    Form().DialogShown = nullptr;
    EXPECT_EQ(type->Options.FindList, ok ? u"FIXME|TODO" : before);
  }
}

TEST_F(SearchTest, FindFormExFromTheTreeSearchesAllDocuments) {
  Doc(u"alpha beta alpha");
  Form().DialogShown = [](QDialog& d) {
    auto* box = d.findChild<QComboBox*>(QStringLiteral("FindBox"));
    auto* find = d.findChild<QPushButton*>(QStringLiteral("Find"));
    if (!box || !find) return false;
    box->setEditText(QStringLiteral("alpha"));
    find->click();
    return true;
  };
  // The tree's first item opens the search dialog, so the hook has to be in place before it is
  // activated. It finds the fields by object name and clicks Find, which fills the tree with one
  // document and its two matches.
  Ui().ActivateTreeItem(Ui().FindTree()->topLevelItem(0));
  Form().DialogShown = nullptr;
  QTreeWidget* tree = Ui().FindTree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);
  EXPECT_TRUE(Ui().SearchInfo().Valid);
  EXPECT_EQ(Ui().SearchInfo().Text, u"alpha");
  // Clearing removes the results but keeps the first item, since a new search is started from
  // there.
  Ui().ClearFindTree();
  EXPECT_EQ(tree->topLevelItemCount(), 1);
}

}  // namespace
}  // namespace qarvin
