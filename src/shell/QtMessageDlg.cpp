/*
 * Shows a modal Qt message box and returns the answer in the program's own result type. The dialog
 * type picks the icon and a fallback title, while the button choice fills an ordered table pairing
 * Qt buttons with results. That one table supplies the buttons on show, the default button and the
 * translation of the pressed one, so a new button set needs only its own case.
 */
#include "shell/QtMessageDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace qarvin {

TModalResult TQtMessageDlg::Show(const std::u16string& message, const std::u16string& heading,
                                 const std::u16string& caption, std::uintptr_t, int focusButton, int,
                                 TMsgDlgButtons buttons, TMsgDlgType type) {
  QMessageBox box(QApplication::activeWindow());
  QMessageBox::Icon icon = QMessageBox::Information;
  QString title;
  switch (type) {
    case TMsgDlgType::Warning: icon = QMessageBox::Warning; title = QStringLiteral("警告"); break;
    case TMsgDlgType::Error: icon = QMessageBox::Critical; title = QStringLiteral("エラー"); break;
    case TMsgDlgType::Information: icon = QMessageBox::Information; title = QStringLiteral("情報"); break;
    case TMsgDlgType::Confirmation: icon = QMessageBox::Question; title = QStringLiteral("確認"); break;
  }
  box.setIcon(icon);
  box.setWindowTitle(caption.empty() ? title : QString::fromStdU16String(caption));
  if (!heading.empty()) {
    // The heading is escaped because it sits inside markup: "a<b" becomes "a&lt;b" and is
    // displayed as typed.
    box.setText(QStringLiteral("<span style=\"color:#800000\">%1</span>").arg(QString::fromStdU16String(heading).toHtmlEscaped()));
    box.setInformativeText(QString::fromStdU16String(message));
  } else {
    box.setText(QString::fromStdU16String(message));
  }
  // The order here is what focusButton counts by; Qt arranges the buttons on screen by the
  // platform's own layout.
  std::vector<std::pair<QMessageBox::StandardButton, TModalResult>> set;
  switch (buttons) {
    case TMsgDlgButtons::Ok: set = {{QMessageBox::Ok, TModalResult::Ok}}; break;
    case TMsgDlgButtons::OkCancel: set = {{QMessageBox::Ok, TModalResult::Ok}, {QMessageBox::Cancel, TModalResult::Cancel}}; break;
    case TMsgDlgButtons::YesNo: set = {{QMessageBox::Yes, TModalResult::Yes}, {QMessageBox::No, TModalResult::No}}; break;
    case TMsgDlgButtons::YesNoCancel:
      set = {{QMessageBox::Yes, TModalResult::Yes}, {QMessageBox::No, TModalResult::No},
             {QMessageBox::Cancel, TModalResult::Cancel}};
      break;
    case TMsgDlgButtons::YesNoCancelAll:
      set = {{QMessageBox::Yes, TModalResult::Yes}, {QMessageBox::No, TModalResult::No},
             {QMessageBox::Cancel, TModalResult::Cancel}, {QMessageBox::NoToAll, TModalResult::NoToAll},
             {QMessageBox::YesToAll, TModalResult::YesToAll}};
      break;
    case TMsgDlgButtons::AbortRetryIgnore:
      set = {{QMessageBox::Abort, TModalResult::Abort}, {QMessageBox::Retry, TModalResult::Retry},
             {QMessageBox::Ignore, TModalResult::Ignore}};
      break;
    case TMsgDlgButtons::RetryCancel:
      set = {{QMessageBox::Retry, TModalResult::Retry}, {QMessageBox::Cancel, TModalResult::Cancel}};
      break;
  }
  QMessageBox::StandardButtons flags;
  for (auto& [b, r] : set) flags |= b;
  box.setStandardButtons(flags);
  // focusButton counts from 1, and anything out of range falls back to the first entry: with
  // YesNo, 2 selects No, while 0 or 3 selects Yes.
  const int index = focusButton >= 1 && focusButton <= static_cast<int>(set.size()) ? focusButton - 1 : 0;
  // Must follow setStandardButtons, since Qt looks the default up among the buttons already added.
  box.setDefaultButton(set[static_cast<size_t>(index)].first);
  const int pressed = box.exec();
  for (auto& [b, r] : set)
    if (b == pressed) return r;
  // Reached when exec returns a value outside the table. Callers may thus get Cancel even from
  // sets without that button, such as YesNo.
  return buttons == TMsgDlgButtons::Ok ? TModalResult::Ok : TModalResult::Cancel;
}

}  // namespace qarvin
