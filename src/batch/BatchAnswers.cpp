/*
 * Turns the text of an answers file into an ordered list of rules and settles which button a
 * question gets. Parse fills the list, and Find picks a rule from it by kind or by words;
 * ClassifyMessage derives the kind from a heading. A rule may name a button the box lacks, so
 * FitAnswer maps its answer to one on offer or to None. PolicyAnswer needs no rules and chooses
 * from the kind and the buttons alone.
 */
#include "batch/BatchAnswers.h"

#include <algorithm>

namespace qarvin {

namespace {

// Stripping '\r' lets a file with CRLF line ends parse like one with LF. The result is a view into
// the caller's characters, not a copy.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct TNamed {
  const char* Name;
  TBatchQuestion Question;
};
constexpr TNamed kQuestions[] = {
    {"message", TBatchQuestion::Message},           {"save-changes", TBatchQuestion::SaveChanges},
    {"save-encoding", TBatchQuestion::SaveEncoding}, {"load-encoding", TBatchQuestion::LoadEncoding},
    {"save-overwrite", TBatchQuestion::SaveOverwrite}, {"dialog", TBatchQuestion::Dialog},
};

struct TNamedAnswer {
  const char* Name;
  TModalResult Answer;
};
// "default" maps to None, the value FitAnswer also returns when no button fits.
constexpr TNamedAnswer kAnswers[] = {
    {"ok", TModalResult::Ok},   {"cancel", TModalResult::Cancel},          {"yes", TModalResult::Yes},
    {"no", TModalResult::No},   {"yes-to-all", TModalResult::YesToAll},    {"no-to-all", TModalResult::NoToAll},
    {"default", TModalResult::None},
};

bool Offers(TMsgDlgButtons buttons, TModalResult r) {
  switch (buttons) {
    case TMsgDlgButtons::Ok: return r == TModalResult::Ok;
    case TMsgDlgButtons::OkCancel: return r == TModalResult::Ok || r == TModalResult::Cancel;
    case TMsgDlgButtons::YesNo: return r == TModalResult::Yes || r == TModalResult::No;
    case TMsgDlgButtons::YesNoCancel:
      return r == TModalResult::Yes || r == TModalResult::No || r == TModalResult::Cancel;
    case TMsgDlgButtons::YesNoCancelAll:
      return r == TModalResult::Yes || r == TModalResult::No || r == TModalResult::Cancel ||
             r == TModalResult::YesToAll || r == TModalResult::NoToAll;
  }
  return false;
}

}  // namespace

// Rules gather in a local list and move into FRules only after every line has passed, so a failure
// never leaves half a file in force. Blank and comment lines are counted too, which keeps the
// number in the error equal to the line in the file.
bool TBatchAnswers::Parse(std::string_view text, std::string& error) {
  FRules.clear();
  std::vector<TBatchAnswerRule> rules;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = std::to_string(number) + ": " + what;
    return false;
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    // Splitting at the last '=' lets the words of a text rule contain one: "text:a=b = yes" looks
    // for "a=b" and answers yes.
    const size_t eq = line.rfind('=');
    if (eq == std::string_view::npos) return fail("expected QUESTION = ANSWER");
    const std::string_view question = Trim(line.substr(0, eq));
    const std::string_view answer = Trim(line.substr(eq + 1));
    TBatchAnswerRule rule;
    rule.Line = number;
    if (question.rfind("text:", 0) == 0) {
      rule.ByText = true;
      rule.Text = std::string(Trim(question.substr(5)));
      if (rule.Text.empty()) return fail("text: needs the words to look for");
    } else {
      const auto it = std::find_if(std::begin(kQuestions), std::end(kQuestions),
                                   [&](const TNamed& n) { return question == n.Name; });
      if (it == std::end(kQuestions)) return fail("unknown question \"" + std::string(question) + "\"");
      rule.Question = it->Question;
    }
    const auto a = std::find_if(std::begin(kAnswers), std::end(kAnswers),
                                [&](const TNamedAnswer& n) { return answer == n.Name; });
    if (a == std::end(kAnswers)) return fail("unknown answer \"" + std::string(answer) + "\"");
    rule.Answer = a->Answer;
    // A dialog is treated as an OkCancel box, so yes and no pass through FitAnswer's swap while
    // yes-to-all is refused. Text rules skip this check because they can match message boxes as
    // well.
    if (!rule.ByText && rule.Question == TBatchQuestion::Dialog && rule.Answer != TModalResult::None &&
        FitAnswer(rule.Answer, TMsgDlgButtons::OkCancel) == TModalResult::None)
      return fail("a dialog takes ok or cancel");
    rules.push_back(std::move(rule));
  }
  FRules = std::move(rules);
  return true;
}

// The pointer leads into FRules and must not be kept across another Parse. File order decides:
// with "message = ok" above "text:disk = no", a message box about a disk gets ok, since a message
// rule takes every kind but Dialog.
const TBatchAnswerRule* TBatchAnswers::Find(TBatchQuestion question, std::string_view text) const {
  for (const TBatchAnswerRule& r : FRules) {
    if (r.ByText) {
      if (text.find(r.Text) != std::string_view::npos) return &r;
    } else if (r.Question == question ||
               (r.Question == TBatchQuestion::Message && question != TBatchQuestion::Dialog)) {
      return &r;
    }
  }
  return nullptr;
}

TBatchQuestion ClassifyMessage(std::u16string_view heading) {
  // Headings are compared whole, so one that differs by a single character counts as a plain
  // Message and loses its special policy.
  if (heading == u"変更あり。") return TBatchQuestion::SaveChanges;
  if (heading == u"ユニコード文字が含まれています。") return TBatchQuestion::SaveEncoding;
  if (heading == u"正常にエンコードできない可能性があります。") return TBatchQuestion::LoadEncoding;
  if (heading == u"タイムスタンプが更新されています。" || heading == u"元の内容が失われます。")
    return TBatchQuestion::SaveOverwrite;
  return TBatchQuestion::Message;
}

TModalResult PolicyAnswer(TBatchQuestion question, TMsgDlgButtons buttons, int focusButton) {
  switch (question) {
    case TBatchQuestion::SaveChanges:
      // Without a Cancel button, as in a YesNo box, the answer falls to No, which still avoids
      // saving.
      if (Offers(buttons, TModalResult::Cancel)) return TModalResult::Cancel;
      return Offers(buttons, TModalResult::No) ? TModalResult::No : FocusedButton(buttons, focusButton);
    case TBatchQuestion::SaveEncoding:
    case TBatchQuestion::LoadEncoding:
    case TBatchQuestion::SaveOverwrite:
      if (Offers(buttons, TModalResult::No)) return TModalResult::No;
      if (Offers(buttons, TModalResult::Cancel)) return TModalResult::Cancel;
      return FocusedButton(buttons, focusButton);
    case TBatchQuestion::Dialog: return TModalResult::Cancel;
    case TBatchQuestion::Message: break;
  }
  return FocusedButton(buttons, focusButton);
}

// The exact button wins before any swap: Cancel stays Cancel on YesNoCancel but becomes No on
// YesNo. The to-all answers have no partner, so they give None outside YesNoCancelAll.
TModalResult FitAnswer(TModalResult answer, TMsgDlgButtons buttons) {
  if (Offers(buttons, answer)) return answer;
  TModalResult other = TModalResult::None;
  switch (answer) {
    case TModalResult::Yes: other = TModalResult::Ok; break;
    case TModalResult::Ok: other = TModalResult::Yes; break;
    case TModalResult::No: other = TModalResult::Cancel; break;
    case TModalResult::Cancel: other = TModalResult::No; break;
    default: break;
  }
  return other != TModalResult::None && Offers(buttons, other) ? other : TModalResult::None;
}

const char* AnswerName(TModalResult answer) {
  switch (answer) {
    case TModalResult::Ok: return "OK";
    case TModalResult::Cancel: return "Cancel";
    case TModalResult::Yes: return "Yes";
    case TModalResult::No: return "No";
    case TModalResult::YesToAll: return "Yes to all";
    case TModalResult::NoToAll: return "No to all";
    case TModalResult::None: break;
  }
  return "none";
}

const char* QuestionName(TBatchQuestion question) {
  for (const TNamed& n : kQuestions)
    if (n.Question == question) return n.Name;
  return "message";
}

}  // namespace qarvin
