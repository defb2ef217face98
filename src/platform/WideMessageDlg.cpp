/*
 * Routes a question to the installed dialog service through one shared atomic pointer, or answers
 * it at once with the button the focus index names. The service is not owned here, so it must
 * outlive its installation and any Show call still running.
 */
#include "platform/WideMessageDlg.h"

#include <atomic>

namespace qarvin {

namespace {
std::atomic<IWideMessageDlg*> gDialog{nullptr};
}

void SetWideMessageDlg(IWideMessageDlg* dlg) { gDialog.store(dlg); }

IWideMessageDlg* CurrentWideMessageDlg() { return gDialog.load(); }

TModalResult FocusedButton(TMsgDlgButtons buttons, int focusButton) {
  static constexpr TModalResult kOk[] = {TModalResult::Ok};
  static constexpr TModalResult kOkCancel[] = {TModalResult::Ok, TModalResult::Cancel};
  static constexpr TModalResult kYesNo[] = {TModalResult::Yes, TModalResult::No};
  static constexpr TModalResult kYesNoCancel[] = {TModalResult::Yes, TModalResult::No,
                                                  TModalResult::Cancel};
  // The order carries meaning, as a focus index counts along it: 4 gives NoToAll and 5 gives
  // YesToAll.
  static constexpr TModalResult kYesNoCancelAll[] = {TModalResult::Yes, TModalResult::No, TModalResult::Cancel,
                                                     TModalResult::NoToAll, TModalResult::YesToAll};
  static constexpr TModalResult kAbortRetryIgnore[] = {TModalResult::Abort, TModalResult::Retry, TModalResult::Ignore};
  static constexpr TModalResult kRetryCancel[] = {TModalResult::Retry, TModalResult::Cancel};
  const TModalResult* set = kOk;
  int count = 1;
  switch (buttons) {
    case TMsgDlgButtons::Ok: break;
    case TMsgDlgButtons::OkCancel: set = kOkCancel; count = 2; break;
    case TMsgDlgButtons::YesNo: set = kYesNo; count = 2; break;
    case TMsgDlgButtons::YesNoCancel: set = kYesNoCancel; count = 3; break;
    case TMsgDlgButtons::YesNoCancelAll: set = kYesNoCancelAll; count = 5; break;
    case TMsgDlgButtons::AbortRetryIgnore: set = kAbortRetryIgnore; count = 3; break;
    case TMsgDlgButtons::RetryCancel: set = kRetryCancel; count = 2; break;
  }
  // With YesNo, index 2 gives No, while 0 and 3 both fall back to Yes.
  if (focusButton < 1 || focusButton > count) return set[0];
  return set[focusButton - 1];
}

TModalResult WideMessageDlg(const std::u16string& message, const std::u16string& heading,
                            const std::u16string& caption, std::uintptr_t owner, int focusButton,
                            int alphaBlend, TMsgDlgButtons buttons, TMsgDlgType type) {
  IWideMessageDlg* dlg = gDialog.load();
  // The pointer is loaded once, so the null test and the call use the same service even if another
  // thread swaps it in between.
  if (!dlg) return FocusedButton(buttons, focusButton);
  return dlg->Show(message, heading, caption, owner, focusButton, alphaBlend, buttons, type);
}

}  // namespace qarvin
