// Pieces every settings dialog uses: string conversion, running a dialog so tests can answer it,
// storing the settings file, colour buttons and a key-capture field.
#pragma once

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QDialogButtonBox;

namespace qarvin {

class TQarvinMainForm;

inline QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
inline std::u16string U16(const QString& s) { return s.toStdU16String(); }

// Runs a dialog through the main form's test hook when it is set, else modally. True = OK.
bool RunSettingsDialog(TQarvinMainForm& form, QDialog& dialog);
// The OK and Cancel buttons of a settings dialog; OK closes it only when Validate (if given) agrees.
QDialogButtonBox* OkCancelButtons(QDialog& dialog, std::function<bool()> validate = {});
// Writes the settings file now; a failure is shown with its reason and false returned.
bool StoreSettings(TQarvinMainForm& form);
// A refusal shown in the dialog's place (the one message box, answerable in tests).
void ShowRefusal(const std::u16string& message, const std::u16string& heading);

// Colour values of the files (0x00BBGGRR, clNone, system colours) and Qt colours.
QColor ToQColor(uint32_t value);
uint32_t FromQColor(const QColor& colour);

// A button that shows a colour value and lets the user pick another; "none" and system colours
// show as such. OnChanged runs after the user changed it.
class TColorButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TColorButton(QWidget* parent = nullptr, bool allowNone = false);
  uint32_t Value() const { return FValue; }
  void SetValue(uint32_t value);
  std::function<void()> OnChanged;
  // Replaces the colour dialog (tests): the chosen value, or false when cancelled.
  static std::function<bool(uint32_t& value)> PickHook;

 private:
  void Pick();
  uint32_t FValue = 0;
  bool FAllowNone = false;
};

// A field that shows a shortcut and takes the next key pressed (with its modifiers) as the new one;
// Backspace or Delete alone clears it. Values are the settings file's virtual-key values.
class TKeyEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TKeyEdit(QWidget* parent = nullptr);
  int32_t Key() const { return FKey; }
  void SetKey(int32_t key);
  std::function<void()> OnChanged;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  int32_t FKey = 0;
};

// Font families for an editor: the fixed-pitch ones with Japanese first, then the other fixed-pitch
// ones, then the rest.
QStringList EditorFontFamilies();

// "Ctrl+Shift+F5" for a virtual-key value, empty for 0.
QString ShortcutLabel(int32_t key);

}  // namespace qarvin
