// The one modal question of the program. The core asks through this interface; the GUI installs the
// real dialog, tests install a script of expected questions (ScriptedMessageDlg.h).
#pragma once

#include <cstdint>
#include <string>

namespace qarvin {

enum class TMsgDlgType { Warning, Error, Information, Confirmation };
// YesNoCancelAll: Yes, No, Cancel, No to all, Yes to all (the question asked per document when
// several are closed at once).
// AbortRetryIgnore and RetryCancel: the other sets of a platform message box (scripts' App.MsgBox).
enum class TMsgDlgButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoCancelAll, AbortRetryIgnore, RetryCancel };
enum class TModalResult { None, Ok, Cancel, Yes, No, NoToAll, YesToAll, Abort, Retry, Ignore };

class IWideMessageDlg {
public:
  virtual ~IWideMessageDlg() = default;
  // focusButton: the n-th button (1-based) takes the initial focus, 0 = the platform's default.
  // owner: a native window id, 0 = the main window. alphaBlend: 255 = opaque.
  virtual TModalResult Show(const std::u16string& message, const std::u16string& heading,
                            const std::u16string& caption, std::uintptr_t owner, int focusButton,
                            int alphaBlend, TMsgDlgButtons buttons, TMsgDlgType type) = 0;
};

// The service in force (none at start). Without one, every question gets the answer of the button
// that would have had the focus, so an unattended run takes the cautious default.
void SetWideMessageDlg(IWideMessageDlg* dlg);
IWideMessageDlg* CurrentWideMessageDlg();

TModalResult WideMessageDlg(const std::u16string& message, const std::u16string& heading,
                            const std::u16string& caption, std::uintptr_t owner, int focusButton,
                            int alphaBlend, TMsgDlgButtons buttons, TMsgDlgType type);

// The button that a focus index names within a set (the first button when the index is 0 or out of
// range).
TModalResult FocusedButton(TMsgDlgButtons buttons, int focusButton);

// Installs a service for the lifetime of the scope and restores the previous one.
class TWideMessageDlgScope {
public:
  explicit TWideMessageDlgScope(IWideMessageDlg* dlg) : FPrevious(CurrentWideMessageDlg()) {
    SetWideMessageDlg(dlg);
  }
  ~TWideMessageDlgScope() { SetWideMessageDlg(FPrevious); }
  TWideMessageDlgScope(const TWideMessageDlgScope&) = delete;
  TWideMessageDlgScope& operator=(const TWideMessageDlgScope&) = delete;

private:
  IWideMessageDlg* FPrevious;
};

}  // namespace qarvin
