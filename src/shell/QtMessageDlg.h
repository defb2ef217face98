#pragma once

#include "platform/WideMessageDlg.h"

namespace qarvin {

// The program's modal question as a Qt message box: heading above the message, the type's icon.
class TQtMessageDlg : public IWideMessageDlg {
 public:
  TModalResult Show(const std::u16string& message, const std::u16string& heading, const std::u16string& caption,
                    std::uintptr_t owner, int focusButton, int alphaBlend, TMsgDlgButtons buttons,
                    TMsgDlgType type) override;
};

}  // namespace qarvin
