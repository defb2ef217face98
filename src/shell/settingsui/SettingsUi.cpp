/*
 * Gives the settings dialogs their shared parts and translates between stored values and Qt's own
 * types. Colours and shortcuts stay as raw file values inside the widgets, and ToQColor,
 * FromQColor, ShortcutLabel and ShortcutFromQt convert them only for display or input. Both
 * widgets keep one rule: setting a value from code just redraws, while a change by the user also
 * runs OnChanged. Dialogs and the colour picker can each be answered by a hook in place of a modal
 * window. Refusals, including a failed save, go through ShowRefusal.
 */
#include "shell/settingsui/SettingsUi.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <QColorDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "editor/KeyMap.h"
#include "platform/WideMessageDlg.h"
#include "settings/SettingsChecks.h"
#include "shell/QarvinMainForm.h"
#include "syntax/WordTables.h"

namespace qarvin {

// Validate is copied into the connection because it is called long after this function has
// returned. When it gives false the dialog simply stays open, so it has to tell the user why
// itself. The dialog owns the returned box.
QDialogButtonBox* OkCancelButtons(QDialog& dialog, std::function<bool()> validate) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK(&O)"));
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&dialog, validate] {
    if (!validate || validate()) dialog.accept();
  });
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return box;
}

bool RunSettingsDialog(TQarvinMainForm& form, QDialog& dialog) {
  if (form.DialogShown) return form.DialogShown(dialog);
  return dialog.exec() == QDialog::Accepted;
}

// An empty path or an inactive settings document counts as success with nothing written, so
// callers can treat false purely as a failed write that the user has already been told about.
bool StoreSettings(TQarvinMainForm& form) {
  const std::string& path = form.Folders().SettingsFile;
  if (path.empty() || !form.Settings().Active()) return true;
  if (auto error = SaveSettingsFile(form.Settings(), path)) {
    ShowRefusal(*error + u"\r\n\r\n設定ファイルを書き込めませんでした。元のファイルはそのまま残っています。",
                u"設定を保存できません。");
    return false;
  }
  return true;
}

void ShowRefusal(const std::u16string& message, const std::u16string& heading) {
  WideMessageDlg(message, heading, u"Qarvin v3", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
}

// Plain values keep red in the lowest byte: 0x00FF8000 gives red 0, green 0x80, blue 0xFF. A top
// byte of 0xFF marks a system colour whose index is the low byte; these map to fixed colours here,
// with light grey for an index not listed. clNone becomes an invalid QColor, which callers test
// with isValid().
QColor ToQColor(uint32_t value) {
  if (value == clNone) return {};
  if ((value & 0xFF000000u) == 0xFF000000u) {
    switch (value & 0xFF) {
      case 5: return QColor(Qt::white);
      case 8: return QColor(Qt::black);
      case 13: return QColor(0x30, 0x8c, 0xc6);
      case 14: return QColor(Qt::white);
      default: return QColor(0xf0, 0xf0, 0xf0);
    }
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>((value >> 16) & 0xFF));
}

// Not a full inverse of ToQColor: a system colour comes back as plain RGB, so 0xFF000005 turns
// white and returns as 0x00FFFFFF. Alpha is dropped.
uint32_t FromQColor(const QColor& c) {
  if (!c.isValid()) return clNone;
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) | (static_cast<uint32_t>(c.blue()) << 16);
}

std::function<bool(uint32_t& value)> TColorButton::PickHook;

TColorButton::TColorButton(QWidget* parent, bool allowNone) : QToolButton(parent), FAllowNone(allowNone) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setMinimumWidth(110);
  connect(this, &QToolButton::clicked, this, [this] { Pick(); });
  // With a menu the button is split: the main part still opens the picker and the arrow offers
  // "none".
  if (allowNone) {
    setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("なし(基本色)"), this, [this] {
      SetValue(clNone);
      if (OnChanged) OnChanged();
    });
    setMenu(menu);
  }
  SetValue(0);
}

// Keeps the raw value, so a system colour survives unchanged until the user picks another.
// OnChanged is not run here, which lets a dialog fill the button without marking a change.
void TColorButton::SetValue(uint32_t value) {
  FValue = value;
  QPixmap swatch(16, 16);
  const QColor c = ToQColor(value);
  swatch.fill(c.isValid() ? c : QColor(Qt::transparent));
  QPainter p(&swatch);
  p.setPen(Qt::gray);
  p.drawRect(0, 0, 15, 15);
  // A diagonal stroke tells "none" apart from a white swatch.
  if (!c.isValid()) p.drawLine(0, 15, 15, 0);
  p.end();
  setIcon(QIcon(swatch));
  if (value == clNone) setText(QStringLiteral("なし"));
  else if ((value & 0xFF000000u) == 0xFF000000u) setText(QStringLiteral("システム色 %1").arg(value & 0xFF));
  else setText(c.name(QColor::HexRgb).toUpper());
}

void TColorButton::Pick() {
  uint32_t value = FValue;
  if (PickHook) {
    if (!PickHook(value)) return;
  } else {
    // The colour dialog needs a valid start, so "none" opens on black.
    const QColor chosen = QColorDialog::getColor(ToQColor(FValue).isValid() ? ToQColor(FValue) : QColor(Qt::black),
                                                 this, QStringLiteral("色の設定"));
    if (!chosen.isValid()) return;
    value = FromQColor(chosen);
  }
  SetValue(value);
  if (OnChanged) OnChanged();
}

QString ShortcutLabel(int32_t key) {
  if (key == 0) return {};
  return QKeySequence(QtFromShortcut(key)).toString(QKeySequence::NativeText);
}

TKeyEdit::TKeyEdit(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setPlaceholderText(QStringLiteral("キーを押してください"));
}

void TKeyEdit::SetKey(int32_t key) {
  FKey = key;
  setText(ShortcutLabel(key));
}

bool TKeyEdit::event(QEvent* e) {
  // Tab and the window's own shortcuts are keys to capture here, not to act on.
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of firing a
    // shortcut.
    e->accept();
    return true;
  }
  if (e->type() == QEvent::KeyPress) {
    // Called directly because QWidget's own event handling would use Tab to move the focus first.
    keyPressEvent(static_cast<QKeyEvent*>(e));
    return true;
  }
  return QLineEdit::event(e);
}

void TKeyEdit::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == 0 ||
      k == Qt::Key_unknown)
    return;
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  int32_t key = 0;
  // Backspace or Delete without modifiers leaves key at 0, which clears the field; Ctrl+Delete,
  // for one, goes on to be converted as a shortcut.
  if (!((k == Qt::Key_Backspace || k == Qt::Key_Delete) && mods == Qt::NoModifier)) {
    key = ShortcutFromQt(k, mods);
    if ((key & 0xFF) == 0) return;  // a key the settings file cannot hold
  }
  SetKey(key);
  if (OnChanged) OnChanged();
}

}  // namespace qarvin

#include <QFontDatabase>

namespace qarvin {

// Each family lands in exactly one group and keeps the font database's order there. A proportional
// Japanese font goes into the last group, since fixed pitch is tested first.
QStringList EditorFontFamilies() {
  QStringList japaneseFixed, fixed, rest;
  for (const QString& family : QFontDatabase::families()) {
    const bool isFixed = QFontDatabase::isFixedPitch(family);
    const bool japanese = QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
    (isFixed && japanese ? japaneseFixed : isFixed ? fixed : rest).append(family);
  }
  return japaneseFixed + fixed + rest;
}

}  // namespace qarvin
