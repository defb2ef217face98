// The batch command line and the answers file.
#include <gtest/gtest.h>

#include "batch/BatchAnswers.h"
#include "batch/BatchOptions.h"

namespace qarvin {
namespace {

// The search for "--batch" ends at the first argument that is neither an option nor an option's
// value, so a file name in front of it makes this an ordinary command line. The spelling with one
// dash does not count.
TEST(BatchOptions, RecognisesBatchOnlyAmongTheLeadingOptions) {
  const struct {
    std::vector<std::string> Args;
    bool Batch;
  } cases[] = {
      {{"--batch", "s.js"}, true},
      {{"--answers", "a.txt", "--batch", "s.js"}, true},
      {{"--answers", "--batch", "s.js"}, false},  // "--batch" is the answers file here
      {{"notes.txt", "--batch"}, false},
      {{}, false},
      {{"-batch", "s.js"}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.Args) joined += a + " ";
    EXPECT_EQ(IsBatchCommandLine(c.Args), c.Batch) << joined;
  }
}

// Covers both spellings of the answers option, with "=" and with a separate value, placed after
// and before "--batch".
TEST(BatchOptions, ParsesScriptFilesAndAnswers) {
  TBatchOptions o;
  std::string error;
  ASSERT_TRUE(ParseBatchOptions({"--batch", "--answers=ans.txt", "conv.js", "a.txt", "--b.txt"}, o, error)) << error;
  EXPECT_EQ(o.Script, "conv.js");
  EXPECT_EQ(o.AnswersFile, "ans.txt");
  // After the script every argument names a file, even one that looks like an option.
  EXPECT_EQ(o.Files, (std::vector<std::string>{"a.txt", "--b.txt"}));

  // "--" ends the options, so the next argument is the script despite its dashes. The same o is
  // passed again, so the empty file list below also shows that a parse drops the files of the one
  // before.
  ASSERT_TRUE(ParseBatchOptions({"--answers", "x", "--batch", "--", "--odd.js"}, o, error)) << error;
  EXPECT_EQ(o.Script, "--odd.js");
  EXPECT_EQ(o.AnswersFile, "x");
  EXPECT_TRUE(o.Files.empty());
}

// The messages are compared whole, so rewording one in the parser means changing it here too.
TEST(BatchOptions, RejectsMalformedLines) {
  const struct {
    std::vector<std::string> Args;
    const char* Error;
  } cases[] = {
      {{"--batch"}, "no script named"},
      {{"--batch", "--answers"}, "--answers needs a file"},
      {{"--batch", "--answers="}, "--answers needs a file"},
      {{"--batch", "--answers", "a", "--answers", "b", "s.js"}, "--answers given twice"},
      {{"--batch", "--verbose", "s.js"}, "unknown option --verbose"},
      {{"--batch", "s.js", ""}, "an empty file name"},
  };
  for (const auto& c : cases) {
    TBatchOptions o;
    std::string error;
    EXPECT_FALSE(ParseBatchOptions(c.Args, o, error));
    EXPECT_EQ(error, c.Error);
  }
}

TEST(BatchAnswers, ParsesRulesAndFindsTheFirstMatch) {
  TBatchAnswers a;
  std::string error;
  ASSERT_TRUE(a.Parse("# answers\n"
                      "\n"
                      "  text: 保存できません = ok  \r\n"
                      "save-changes = no\n"
                      "message = yes\n"
                      "dialog = ok\n"
                      "text:a=b = cancel\n",
                      error))
      << error;
  ASSERT_EQ(a.Rules().size(), 5u);
  EXPECT_EQ(a.Rules()[0].Line, 3);
  EXPECT_EQ(a.Rules()[0].Text, "保存できません");
  EXPECT_EQ(a.Rules()[4].Text, "a=b");  // the last '=' separates the answer

  // A text rule before the named ones wins over them.
  const TBatchAnswerRule* r = a.Find(TBatchQuestion::SaveChanges, "x\n保存できません\n確認");
  // An ASSERT rather than an EXPECT, because the next line dereferences r.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Line, 3);
  r = a.Find(TBatchQuestion::SaveChanges, "変更あり。");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Answer, TModalResult::No);
  // "message" covers every kind of message box but not dialogs.
  r = a.Find(TBatchQuestion::LoadEncoding, "");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Line, 5);
  r = a.Find(TBatchQuestion::Dialog, "Go to line");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Line, 6);
  EXPECT_EQ(TBatchAnswers().Find(TBatchQuestion::Message, "anything"), nullptr);
}

// Each text holds one faulty line. An answer can be known and still be refused for its question:
// "yes-to-all" after "dialog" gets its own error, not the one for unknown answers.
TEST(BatchAnswers, RejectsAMalformedFileWithItsLine) {
  const struct {
    const char* Text;
    const char* Error;
  } cases[] = {
      {"message = yes\nsave-changes no\n", "2: expected QUESTION = ANSWER"},
      {"close = yes\n", "1: unknown question \"close\""},
      {"message = maybe\n", "1: unknown answer \"maybe\""},
      {"\n\ntext: = yes\n", "3: text: needs the words to look for"},
      {"dialog = yes-to-all\n", "1: a dialog takes ok or cancel"},
      {"message =\n", "1: unknown answer \"\""},
  };
  for (const auto& c : cases) {
    TBatchAnswers a;
    std::string error;
    EXPECT_FALSE(a.Parse("# fine\n" + std::string(c.Text), error)) << c.Text;
    // The comment line above shifts every line number by one.
    const std::string expected = std::to_string(std::stoi(c.Error) + 1) + std::string(c.Error).substr(1);
    // stoi stops at the colon, so "2: expected" becomes "3: expected". Only one character is cut
    // off before the new number goes in front, so the line numbers in the table must have a single
    // digit.
    EXPECT_EQ(error, expected);
    // A failed parse keeps nothing, not even the valid rule that stands before the fault in the
    // first case.
    EXPECT_TRUE(a.Rules().empty());
  }
}

// Runs the heading through ClassifyMessage and its result through PolicyAnswer. The kind of
// question comes from the heading's words alone, so these headings have to agree with the wording
// the classifier knows.
TEST(BatchAnswers, PolicyIsCautiousWithSavesAndEncodings) {
  const struct {
    const char16_t* Heading;
    TMsgDlgButtons Buttons;
    // Not a zero-based index: 2 on Yes, No, Cancel gives No, while 0 on Yes, No gives Yes.
    int Focus;
    TModalResult Answer;
  } cases[] = {
      // A modified document being closed: neither written nor thrown away.
      {u"変更あり。", TMsgDlgButtons::YesNoCancel, 0, TModalResult::Cancel},
      {u"変更あり。", TMsgDlgButtons::YesNoCancelAll, 0, TModalResult::Cancel},
      {u"ユニコード文字が含まれています。", TMsgDlgButtons::OkCancel, 0, TModalResult::Cancel},
      {u"ユニコード文字が含まれています。", TMsgDlgButtons::YesNo, 1, TModalResult::No},
      {u"正常にエンコードできない可能性があります。", TMsgDlgButtons::YesNo, 1, TModalResult::No},
      {u"タイムスタンプが更新されています。", TMsgDlgButtons::YesNo, 1, TModalResult::No},
      {u"元の内容が失われます。", TMsgDlgButtons::YesNo, 1, TModalResult::No},
      // Any other box takes the button that has the focus.
      {u"不正なパスです。", TMsgDlgButtons::YesNo, 0, TModalResult::Yes},
      {u"何か。", TMsgDlgButtons::YesNoCancel, 2, TModalResult::No},
      {u"", TMsgDlgButtons::Ok, 0, TModalResult::Ok},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PolicyAnswer(ClassifyMessage(c.Heading), c.Buttons, c.Focus), c.Answer)
        << AnswerName(c.Answer) << " " << int(c.Buttons);
}

// Yes and Ok stand in for each other, as do No and Cancel, when the box lacks the button asked
// for. An answer the box does offer is kept, as No is here beside Cancel.
TEST(BatchAnswers, FitsAnAnswerToTheButtonsShown) {
  EXPECT_EQ(FitAnswer(TModalResult::Yes, TMsgDlgButtons::OkCancel), TModalResult::Ok);
  EXPECT_EQ(FitAnswer(TModalResult::Cancel, TMsgDlgButtons::YesNo), TModalResult::No);
  EXPECT_EQ(FitAnswer(TModalResult::No, TMsgDlgButtons::YesNoCancel), TModalResult::No);
  // With no button that refuses, the result is None rather than Ok, so a refusal never turns into
  // consent.
  EXPECT_EQ(FitAnswer(TModalResult::Cancel, TMsgDlgButtons::Ok), TModalResult::None);
  // YesToAll is not narrowed to Yes, though the box has that button.
  EXPECT_EQ(FitAnswer(TModalResult::YesToAll, TMsgDlgButtons::YesNo), TModalResult::None);
}

}  // namespace
}  // namespace qarvin
