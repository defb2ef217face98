// The key macro on the main window: the recorder hooked into the active editor, its seven commands,
// the repeat dialog and the status-bar indicator.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include "keymacro/KeyMacro.h"

class QAction;
class QLabel;
class QKeyEvent;

namespace qarvin {

class TQarvinMainForm;
class TWideEditor;
class TKeyMacroUi;

// One editor as the recorder sees it: its keys, characters and input-method text are noted before the
// editor acts on them, and recorded messages are played back into it. Lives as a child of the editor,
// so the recorder hears of its end.
class TEditorMacroControl : public QObject, public TKeyMacroControl {
  Q_OBJECT
 public:
  TEditorMacroControl(TWideEditor& editor, TKeyMacroUi& ui);
  ~TEditorMacroControl() override;
  void Hook(TWideKeyMacro& macro) override;
  void Unhook() override;
  int Send(const TWideKeyMacroData& message) override;
  TWideEditor& Editor() const { return FEditor; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void RecordKeyDown(const QKeyEvent& k);

  TWideEditor& FEditor;
  QPointer<TKeyMacroUi> FUi;
  TWideKeyMacro* FMacro = nullptr;
  // A key announced by its shortcut check: its key press (when no shortcut took it) is the same key.
  bool FAnnounced = false;
  int FAnnouncedKey = 0;
};

class TKeyMacroUi : public QObject {
  Q_OBJECT
 public:
  explicit TKeyMacroUi(TQarvinMainForm& form);
  ~TKeyMacroUi() override;

  TWideKeyMacro& Macro() { return FMacro; }
  TEditorMacroControl* ControlFor(TWideEditor* editor);
  int RepeatCount() const { return FRepeatCount; }
  // The enabled window action with that shortcut (virtual key | modifier bits), while playing.
  QAction* ShortcutAction(int shortcut) const;
  // The shortcut of the record or pause command (pressed to end a recording, never part of it).
  bool IsRecorderKey(int shortcut) const;

  // One keystroke of a script into Editor, replayed exactly as a recorded one, shortcuts included.
  void Emulate(TWideEditor& editor, const TWideKeyMacroData& message);

  void Record();
  void PauseResume();
  void Play(int count);
  void Repeat();
  void Open();
  void Save();
  // The indicator goes on the status bar once the window has one.
  void AddIndicator();

 private:
  void StateChanged();
  void FillShortcuts();
  void AfterFileDialog(TWideEditor* editor);

  TQarvinMainForm& FForm;
  TWideKeyMacro FMacro;
  int FRepeatCount = 1;
  QLabel* FIndicator = nullptr;
  QMultiHash<int, QAction*> FShortcuts;
};

}  // namespace qarvin
