// A message-dialog service that answers from a script: each expected question names its heading
// and the button to press. Questions are recorded so that a test can check their full text; a
// question nobody expected is answered with the focused button and counted as unexpected.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/WideMessageDlg.h"

namespace qarvin {

struct TAskedQuestion {
  std::u16string Message, Heading, Caption;
  int FocusButton = 0;
  TMsgDlgButtons Buttons = TMsgDlgButtons::Ok;
  TMsgDlgType Type = TMsgDlgType::Information;
  TModalResult Answer = TModalResult::None;
};

class TScriptedMessageDlg : public IWideMessageDlg {
public:
  void Expect(std::u16string heading, TModalResult answer) {
    FScript.push_back({std::move(heading), answer});
  }

  TModalResult Show(const std::u16string& message, const std::u16string& heading,
                    const std::u16string& caption, std::uintptr_t, int focusButton, int,
                    TMsgDlgButtons buttons, TMsgDlgType type) override {
    TAskedQuestion q{message, heading, caption, focusButton, buttons, type, TModalResult::None};
    if (!FScript.empty() && FScript.front().Heading == heading) {
      q.Answer = FScript.front().Answer;
      FScript.pop_front();
    } else {
      q.Answer = FocusedButton(buttons, focusButton);
      ++FUnexpected;
    }
    FAsked.push_back(q);
    return q.Answer;
  }

  const std::vector<TAskedQuestion>& Asked() const { return FAsked; }
  // True when every expected question was asked, in order, and nothing else.
  bool Done() const { return FScript.empty() && FUnexpected == 0; }
  int Unexpected() const { return FUnexpected; }

private:
  struct TStep {
    std::u16string Heading;
    TModalResult Answer;
  };
  std::deque<TStep> FScript;
  std::vector<TAskedQuestion> FAsked;
  int FUnexpected = 0;
};

}  // namespace qarvin
