// What the main window adds around its commands: the editor's popup menus chosen by the modifier keys,
// mouse gestures drawn with the right button, and handing files and addresses to the desktop.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Settings.h"

class QMenu;
class QToolBar;

namespace qarvin {

class TQarvinMainForm;
class TReserveList;

// The popup an editor shows for the modifiers held as it opens: "Shift" with Shift alone, "Ctrl" with
// Ctrl alone, "Default" otherwise (both held included).
const char* EditorPopupFor(Qt::KeyboardModifiers modifiers);

// One step of a gesture: the direction of a move of (Dx, Dy) screen pixels, or 0 while it stays within
// 15 pixels of the last point on both axes. A move as wide as it is tall counts as sideways.
char16_t GestureDirection(int dx, int dy);

// Adds each non-empty line of Text to a type's reserved words with the colours a new keyword gets,
// then sorts the list and rebuilds its index. Returns the number of lines offered.
int AddKeywordLines(TReserveList& list, std::u16string_view text, uint32_t fore, uint32_t back, uint8_t style);

// The input method the toolkits of this session talk to ("fcitx", "ibus"), from the variables they read;
// empty when there is none.
QString RunningInputMethod(const std::function<QString(const char*)>& env);
// The desktop tool that does an input-method command (ActImeProperty, ActRegisterWord, ActSoftKeyboard,
// ActHandWrite, ActCharPalette) for that input method, where one is installed (FindProgram gives its
// path or empty). None where the input method has no such tool.
struct TProgramCall {
  QString Program;
  QStringList Arguments;
};
std::optional<TProgramCall> InputMethodTool(const QString& inputMethod, std::string_view command,
                                            const std::function<QString(const QString&)>& findProgram);

// A help entry's address with its keyword: "%s" in an address takes the keyword percent-encoded; a file
// is opened as it is.
QString HelpAddress(const QString& src, const std::u16string& keyword);

class TCommandExtras : public QObject {
  Q_OBJECT

 public:
  explicit TCommandExtras(TQarvinMainForm& form);
  ~TCommandExtras() override;

  // The editor popups refilled from the settings ("Default", "Shift", "Ctrl"); the commands that carry
  // a submenu bring their menu along.
  QMenu* EditorPopup(const char* which);
  void FillMenu(QMenu& menu, const TMenuEntries& entries);
  void ShowEditorPopup(const QPoint& global, Qt::KeyboardModifiers modifiers);
  // The six toolbar buttons that drop a menu down (new by type, open from history, font, macros, tools,
  // fixed forms).
  void SetUpDropDowns(QToolBar& bar);
  // The outside-help menu: the entries of the settings, then its own commands.
  void FillHelpMenu();

  // Starts a program of the desktop with its arguments (never through a shell).
  bool Start(const QString& program, const QStringList& arguments);
  // Opens a file, folder or address with the desktop's default handler (xdg-open).
  bool OpenOnDesktop(const QString& target);
  // Shows a file selected in the desktop's file manager; false when none answered.
  std::function<bool(const QString& path)> ShowInFileManager;

  // Replaces running a popup menu (tests look at it instead).
  std::function<void(QMenu& menu, const QPoint& global)> PopupShown;
  // The gesture being drawn ("↑→"), empty when none.
  const std::u16string& Gesture() const { return FGesture; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildCommands();
  void GestureGrew(bool done);
  void OpenHelpEntry(const THelpEntry& entry);
  bool OpenFileOf(const char16_t* caption, const std::function<void(const QString& path)>& open);

  TQarvinMainForm& FForm;
  // The right button: pressed and not yet released, where the pointer was, the gesture so far, and the
  // context menu that waits for the release.
  bool FRightDown = false;
  QPoint FLast;
  std::u16string FGesture;
  QPointer<QObject> FMenuTarget;
  QPoint FMenuPos, FMenuGlobal;
  bool FMenuPending = false;
  bool FReplaying = false;
  bool FGestureEnded = false;
};

}  // namespace qarvin
