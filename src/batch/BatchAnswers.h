// How a batch run answers the questions nobody is there to answer: a built-in policy, and the rules
// of an answers file that override it.
//
// The answers file is UTF-8 text, one rule per line:
//     QUESTION = ANSWER
// Blank lines and lines whose first non-blank character is '#' are ignored; blanks around both
// sides are. The first rule that matches a question answers it; a question no rule matches takes
// the policy's answer. QUESTION is one of
//     message         every message box
//     save-changes    "save the changes?" when a modified document or project is closed
//     save-encoding   the save's encoding cannot hold some characters
//     load-encoding   the chosen encoding cannot read some bytes
//     save-overwrite  the file changed on disk, or the document does not hold what the file holds
//     dialog          every other dialog (go to line, a script's prompt, settings, save as, ...)
//     text:WORDS      a message box or dialog whose heading, message or title contains WORDS
// and ANSWER one of ok, cancel, yes, no, yes-to-all, no-to-all, or default (the policy's answer).
// A dialog takes ok or cancel (yes counts as ok, no as cancel).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/WideMessageDlg.h"

namespace qarvin {

enum class TBatchQuestion { Message, SaveChanges, SaveEncoding, LoadEncoding, SaveOverwrite, Dialog };

struct TBatchAnswerRule {
  int Line = 0;                  // 1-based line of the answers file
  bool ByText = false;           // "text:" rules match by Text, the others by Question
  TBatchQuestion Question = TBatchQuestion::Message;
  std::string Text;              // UTF-8
  TModalResult Answer = TModalResult::None;  // None: the policy's answer
};

class TBatchAnswers {
 public:
  // False with Error "LINE: what is wrong" at the first malformed line; the rules are then empty.
  bool Parse(std::string_view text, std::string& error);
  // The first rule for a question of that kind whose texts (UTF-8, heading, message and caption or
  // title joined) are Text; nullptr when none matches.
  const TBatchAnswerRule* Find(TBatchQuestion question, std::string_view text) const;
  const std::vector<TBatchAnswerRule>& Rules() const { return FRules; }

 private:
  std::vector<TBatchAnswerRule> FRules;
};

// Which question a message box is, by its heading (the program's own headings).
TBatchQuestion ClassifyMessage(std::u16string_view heading);

// The built-in policy: the button that has the focus, except that the save-changes question is
// cancelled (nothing written, nothing thrown away) and the encoding and overwrite questions are
// declined.
TModalResult PolicyAnswer(TBatchQuestion question, TMsgDlgButtons buttons, int focusButton);

// A rule's answer fitted to the buttons shown: Yes and Ok stand for each other, as do No and
// Cancel; None when the box has no such button.
TModalResult FitAnswer(TModalResult answer, TMsgDlgButtons buttons);

// "Yes", "No", ... for reports.
const char* AnswerName(TModalResult answer);
const char* QuestionName(TBatchQuestion question);

}  // namespace qarvin
