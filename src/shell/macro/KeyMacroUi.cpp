/*
 * Connects the key macro recorder to the editors and to the window's commands. While hooked, an
 * editor's control filters the editor's events and hands keys, characters and input-method commits
 * to the recorder as messages; on playback it receives such messages through Send and turns them
 * into shortcuts, editor keys or typed characters. The window object owns the recorder, points it
 * at an editor's control, and fills a shortcut table that must exist while messages are played.
 * When the recorder reports a change, StateChanged brings the commands and the indicator into line
 * with its state.
 */
#include "shell/macro/KeyMacroUi.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "editor/KeyMap.h"
#include "editor/WideEditor.h"
#include "platform/WideMessageDlg.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

// A modifier's state as a byte whose high bit means "held", the form that ModsOf reads back on
// playback: 0x80 when held, otherwise 0.
std::uint8_t StateByte(Qt::KeyboardModifiers mods, Qt::KeyboardModifier which) { return mods.testFlag(which) ? 0x80 : 0; }

// RecordKeyDown drops these keys, so pressing Ctrl and then C gives one record, for C with its
// Ctrl byte at 0x80, rather than two.
bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock ||
         key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The reverse of StateByte. Only bit 0x80 is tested, so a message with Shift 0x80 and Ctrl 0x01
// gives Shift alone.
Qt::KeyboardModifiers ModsOf(const TWideKeyMacroData& m) {
  Qt::KeyboardModifiers mods;
  if (m.Shift & 0x80) mods |= Qt::ShiftModifier;
  if (m.Ctrl & 0x80) mods |= Qt::ControlModifier;
  if (m.Alt & 0x80) mods |= Qt::AltModifier;
  return mods;
}

// The indicator's image for a state: drawn, so that it shows without an icon theme.
QPixmap StateImage(TKeyMacroState state) {
  QPixmap pix(16, 16);
  // A new pixmap has undefined pixels, so it is cleared before anything is drawn. For Idle this
  // transparent image is the whole result.
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  switch (state) {
    case TKeyMacroState::Recording:
      p.setBrush(QColor(0xD0, 0x20, 0x20));
      p.drawEllipse(QRectF(2, 2, 12, 12));
      break;
    case TKeyMacroState::Paused:
      p.setBrush(QColor(0xD0, 0x20, 0x20));
      p.drawRect(QRectF(3, 2, 4, 12));
      p.drawRect(QRectF(9, 2, 4, 12));
      break;
    case TKeyMacroState::Playing: {
      p.setBrush(QColor(0x20, 0x90, 0x30));
      const QPointF tri[] = {{3, 2}, {14, 8}, {3, 14}};
      p.drawPolygon(tri, 3);
      break;
    }
    case TKeyMacroState::Ready:
      p.setBrush(QColor(0x30, 0x50, 0xB0));
      p.drawRoundedRect(QRectF(1, 2, 14, 12), 2, 2);
      // The shapes are drawn without a pen so that they get no outline. Text needs one, so it is
      // set only after the box is drawn.
      p.setPen(Qt::white);
      p.setFont(QFont(QStringLiteral("sans"), 7, QFont::Bold));
      p.drawText(QRectF(1, 2, 14, 12), Qt::AlignCenter, QStringLiteral("M"));
      break;
    case TKeyMacroState::Idle:
      break;
  }
  return pix;
}

// Idle leaves the switch and gives an empty string, so the indicator has no tooltip then.
QString StateText(TKeyMacroState state) {
  switch (state) {
    case TKeyMacroState::Recording: return QStringLiteral("マクロを記録中");
    case TKeyMacroState::Paused: return QStringLiteral("マクロの記録を一時停止中");
    case TKeyMacroState::Playing: return QStringLiteral("マクロを再生中");
    case TKeyMacroState::Ready: return QStringLiteral("マクロがあります");
    case TKeyMacroState::Idle: break;
  }
  return {};
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Refuse(const std::u16string& message) {
  WideMessageDlg(message, u"ファイルを開くことができません。", u"警告", 0, 0, 255, TMsgDlgButtons::Ok,
                 TMsgDlgType::Warning);
}

}  // namespace

// ---------------------------------------------------------------- one editor

TEditorMacroControl::TEditorMacroControl(TWideEditor& editor, TKeyMacroUi& ui) : QObject(&editor), FEditor(editor), FUi(&ui) {
  setObjectName(QStringLiteral("KeyMacroControl"));
}

TEditorMacroControl::~TEditorMacroControl() {
  // FUi is a QPointer and reads as null once the macro object is gone. An editor that outlives it
  // then has no recorder to tell and skips the call.
  if (FUi) FUi->Macro().ControlDestroyed(this);
}

void TEditorMacroControl::Hook(TWideKeyMacro& macro) {
  FMacro = &macro;
  // A key announced before an earlier Unhook must not be matched with the first key press of this
  // session, which would then go unrecorded.
  FAnnounced = false;
  FEditor.installEventFilter(this);
}

void TEditorMacroControl::Unhook() {
  // With FMacro null, eventFilter returns before it would use the recorder.
  FMacro = nullptr;
  FEditor.removeEventFilter(this);
}

// Turns one key press into a key-down message with its virtual key and the three modifier bytes.
// The shortcut check and the key press both lead here; eventFilter sees to it that a press seen by
// both is noted once.
void TEditorMacroControl::RecordKeyDown(const QKeyEvent& k) {
  if (IsModifierKey(k.key())) return;  // their state travels in the bytes of every record
  const int vk = VirtualKeyFromQt(k.key(), k.modifiers());
  if (vk == 0) return;                   // a key without a code (a typed-in symbol) is its character only
  const Qt::KeyboardModifiers mods = k.modifiers();
  // The key that stops or pauses the recording is no part of what was recorded.
  if (FUi && FUi->IsRecorderKey(ShortcutFromQt(k.key(), mods))) return;
  FMacro->HandleMessage({kMacroKeyDown, std::uint16_t(vk), 1, StateByte(mods, Qt::ShiftModifier),
                         StateByte(mods, Qt::ControlModifier), StateByte(mods, Qt::AltModifier)});
}

// Only listens: the result is false on each path, so the event still goes on to the editor after
// it has been recorded.
bool TEditorMacroControl::eventFilter(QObject* watched, QEvent* e) {
  if (!FMacro || watched != &FEditor) return false;
  switch (e->type()) {
    case QEvent::ShortcutOverride: {
      // Every key press is offered to the shortcuts first: a key that runs a command never reaches
      // the editor as a key press, and is recorded here.
      const auto& k = *static_cast<QKeyEvent*>(e);
      RecordKeyDown(k);
      // When no shortcut takes the key, Qt sends the key press next. Remembering the key here
      // keeps that press from being recorded a second time.
      FAnnounced = true;
      FAnnouncedKey = k.key();
      break;
    }
    case QEvent::KeyPress: {
      const auto& k = *static_cast<QKeyEvent*>(e);
      // Typing "a" is thus recorded as a key-down at the shortcut check and as a character here. A
      // press that was not announced is still recorded in full. The mark is cleared either way, so
      // it covers one press only.
      if (!(FAnnounced && FAnnouncedKey == k.key())) RecordKeyDown(k);
      FAnnounced = false;
      // The characters the editor types for this key (the same test as the editor's own).
      const Qt::KeyboardModifiers mods = k.modifiers();
      // Ctrl alone marks a command, but AltGr can arrive as Ctrl with Alt and does type
      // characters, so that pair is let through.
      const bool ctrlOnly = mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier);
      const QString text = k.text();
      // Enter (0x0D), Tab (0x09) and Delete (0x7F) carry a control code as their text. Their
      // key-down record is enough, and Send turns such characters away by the same limits.
      if (text.isEmpty() || ctrlOnly || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F) break;
      // One message goes out per UTF-16 unit, so a character outside the basic plane gives two,
      // the high surrogate first.
      for (QChar c : text)
        FMacro->HandleMessage({kMacroChar, c.unicode(), 1, StateByte(mods, Qt::ShiftModifier),
                               StateByte(mods, Qt::ControlModifier), StateByte(mods, Qt::AltModifier)});
      break;
    }
    case QEvent::InputMethod: {
      const auto& im = *static_cast<QInputMethodEvent*>(e);
      if (FEditor.ReadOnly()) break;
      // An input-method event carries no modifiers of its own, so the keyboard is asked for them
      // at this moment.
      const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
      // Only committed text is taken. Text still being composed is not recorded, since it may yet
      // change or be dropped.
      for (QChar c : im.commitString()) {
        const TWideKeyMacroData ime{kMacroImeChar, c.unicode(), 0, StateByte(mods, Qt::ShiftModifier),
                                    StateByte(mods, Qt::ControlModifier), StateByte(mods, Qt::AltModifier)};
        FMacro->HandleMessage(ime);
        // The input method's text reaches the editor once, as this commit; the character message a
        // committed character also turns into elsewhere is handed on so that the recorder's count
        // of pending ones stays even.
        FMacro->HandleMessage({kMacroChar, ime.Code, 0, ime.Shift, ime.Ctrl, ime.Alt});
      }
      break;
    }
    default: break;
  }
  return false;
}

// Plays one message into the editor. The result is 1 when a command, the editor or the typing took
// it, and 0 when it had no effect here.
int TEditorMacroControl::Send(const TWideKeyMacroData& m) {
  const Qt::KeyboardModifiers mods = ModsOf(m);
  switch (m.Message) {
    case kMacroKeyDown: {
      // As a typed key: a command's shortcut first, then the editor's own keys.
      const int shortcut = int(m.Code) | (mods.testFlag(Qt::ShiftModifier) ? kShortcutShift : 0) |
                           (mods.testFlag(Qt::ControlModifier) ? kShortcutCtrl : 0) |
                           (mods.testFlag(Qt::AltModifier) ? kShortcutAlt : 0);
      // The table is filled only during Play or Emulate; outside them no shortcut is found and the
      // key goes to the editor. Ctrl+C looks up 0x43 with the Ctrl bit, the same number under
      // which FillShortcuts stored it.
      if (FUi)
        if (QAction* a = FUi->ShortcutAction(shortcut)) {
          a->trigger();
          return 1;
        }
      bool keypad = false;
      const int key = QtKeyFromVirtualKey(m.Code, &keypad);
      // A code that has no Qt key is dropped, as there is nothing to hand to the editor.
      if (key == Qt::Key_unknown || key == 0) return 0;
      return FEditor.HandleKey(key, mods) ? 1 : 0;
    }
    case kMacroChar: {
      const char16_t c = char16_t(m.Code);
      if (c < 0x20 || c == 0x7F) return 0;
      FEditor.TypeChar(c);
      return 1;
    }
    case kMacroImeChar:
      FEditor.ImeCharMessage(char16_t(m.Code));
      return 1;
    default:
      // The plain key-down and character messages: everything the editor does with a key it has
      // already done with the notification.
      return 0;
  }
}

// ---------------------------------------------------------------- the recorder on the window

TKeyMacroUi::TKeyMacroUi(TQarvinMainForm& form) : QObject(&form), FForm(form) {
  setObjectName(QStringLiteral("KeyMacro"));
  // This can be called before the status bar exists; StateChanged leaves the indicator out until
  // AddIndicator has made it.
  FMacro.OnChange = [this] { StateChanged(); };
  FMacro.OnScriptRun = [this](const std::u16string& text, const std::u16string& file, TKeyMacroControl*) {
    FForm.Events().RunScriptText(u"JScript", text, file);
  };
  // The recorder follows the active view while it records.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const TKeyMacroState s = FMacro.State();
    // During playback a change of focus is ignored here, so that a macro which moves the focus
    // does not redirect its own remaining keys.
    if (s != TKeyMacroState::Recording && s != TKeyMacroState::Paused) return;
    auto* editor = qobject_cast<TWideEditor*>(now);
    // isAncestorOf holds only within one window, so editors in dialogs or other windows do not
    // take over the recording. Focus on any other kind of widget leaves the last editor in place
    // as well.
    if (!editor || !FForm.isAncestorOf(editor)) return;
    FMacro.SetControl(ControlFor(editor));
  });
}

TKeyMacroUi::~TKeyMacroUi() {
  // Stopping can report a state change, and StateChanged would then reach into a window that is
  // itself being taken down. The callback therefore has to go first.
  FMacro.OnChange = nullptr;
  FMacro.StopPlaying();
  FMacro.StopRecording();
}

// Looks for the control among the editor's direct children and makes one only if there is none, so
// repeated calls give the same object. The editor owns it as its parent; a null editor gives null.
TEditorMacroControl* TKeyMacroUi::ControlFor(TWideEditor* editor) {
  if (!editor) return nullptr;
  for (QObject* child : editor->children())
    if (auto* c = qobject_cast<TEditorMacroControl*>(child)) return c;
  return new TEditorMacroControl(*editor, *this);
}

QAction* TKeyMacroUi::ShortcutAction(int shortcut) const {
  // Commands may share a shortcut, so all of them are looked at and the first enabled one wins.
  const QList<QAction*> actions = FShortcuts.values(shortcut);
  if (actions.isEmpty()) return nullptr;
  auto enabled = [&actions]() -> QAction* {
    for (QAction* a : actions)
      if (a->isEnabled()) return a;
    return nullptr;
  };
  if (QAction* a = enabled()) return a;
  // The edit commands follow the selection, which the keys just played may have changed.
  FForm.UpdateActions();
  // If this is null too, Send gives the key to the editor itself.
  return enabled();
}

// Compares against the commands' present shortcuts, so a reassigned key counts at once. Only
// single-stroke sequences are considered: one with two strokes, such as Ctrl+K, Ctrl+M, cannot
// equal one key press.
bool TKeyMacroUi::IsRecorderKey(int shortcut) const {
  for (const char* name : {"ActRecordMacro", "ActStopMacro"})
    if (QAction* a = FForm.Action(name))
      for (const QKeySequence& k : a->shortcuts())
        if (k.count() == 1 && ShortcutFromQt(k[0].key(), k[0].keyboardModifiers()) == shortcut) return true;
  return false;
}

// Works as a toggle. A recording, paused or not, is ended even without an active editor, while
// starting one needs an active editor and no playback under way.
void TKeyMacroUi::Record() {
  TWideEditor* e = FForm.ActiveEditor();
  if (e) FMacro.SetControl(ControlFor(e));
  const TKeyMacroState s = FMacro.State();
  if (s == TKeyMacroState::Recording || s == TKeyMacroState::Paused) FMacro.StopRecording();
  else if (e && s != TKeyMacroState::Playing) FMacro.StartRecording();
}

void TKeyMacroUi::PauseResume() {
  if (!FForm.ActiveEditor()) return;
  FMacro.PauseResume();
}

void TKeyMacroUi::Play(int count) {
  TWideEditor* e = FForm.ActiveEditor();
  if (!e || FMacro.State() != TKeyMacroState::Ready) return;
  FMacro.SetControl(ControlFor(e));
  if (e->focusPolicy() != Qt::NoFocus) e->setFocus();
  FMacro.SetState(TKeyMacroState::Playing);
  // Lets waiting events, such as the repaint of the indicator, run before the keys. The state is
  // already Playing, so a Play set off by one of these events returns at the check above.
  QApplication::processEvents();
  // The window's shortcuts; whether their commands are enabled is asked as each key plays.
  FillShortcuts();
  struct TEnd {
    TWideKeyMacro& Macro;
    QMultiHash<int, QAction*>& Shortcuts;
    // Runs however PlayTimes ends, an exception included. The state is set back only if it is
    // still Playing, so that a state reached during playback is not overwritten.
    ~TEnd() {
      Shortcuts.clear();
      if (Macro.State() == TKeyMacroState::Playing) Macro.SetState(TKeyMacroState::Ready);
    }
  } end{FMacro, FShortcuts};
  FMacro.PlayTimes(count);
}

void TKeyMacroUi::Emulate(TWideEditor& editor, const TWideKeyMacroData& message) {
  // Inside a playback (a loaded macro runs as a script) the table is already made and stays.
  const bool own = FShortcuts.isEmpty();
  if (own) FillShortcuts();
  // Only the call that filled the table clears it. If a nested call did so, the rest of the outer
  // playback would find no commands for its keys.
  struct TEnd {
    QMultiHash<int, QAction*>& Shortcuts;
    bool Own;
    ~TEnd() {
      if (Own) Shortcuts.clear();
    }
  } end{FShortcuts, own};
  SendKeyRecord(*ControlFor(&editor), message);
}

// Lists the window's actions under virtual key plus modifier bits. An action with two shortcuts
// gets two entries; sequences of several strokes are left out, because Send looks up one key at a
// time. The list macros are window actions as well, so their shortcuts work in a playback too.
void TKeyMacroUi::FillShortcuts() {
  FShortcuts.clear();
  for (QAction* a : FForm.actions()) {
    for (const QKeySequence& k : a->shortcuts())
      if (k.count() == 1) FShortcuts.insert(ShortcutFromQt(k[0].key(), k[0].keyboardModifiers()), a);
  }
}

void TKeyMacroUi::Repeat() {
  if (!FForm.ActiveEditor() || FMacro.State() != TKeyMacroState::Ready) return;
  QDialog dlg(&FForm);
  dlg.setObjectName(QStringLiteral("RepeatMacro"));
  dlg.setWindowTitle(QStringLiteral("マクロの繰り返し再生"));
  auto* column = new QVBoxLayout(&dlg);
  auto* label = new QLabel(QStringLiteral("繰り返し回数(&N) (1～999)"), &dlg);
  auto* count = new QSpinBox(&dlg);
  count->setObjectName(QStringLiteral("Count"));
  count->setRange(1, 999);
  // Starts from the count last confirmed, at first 1. Cancelling leaves that count as it was.
  count->setValue(FRepeatCount);
  label->setBuddy(count);
  column->addWidget(label);
  column->addWidget(count);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  column->addWidget(buttons);
  count->selectAll();
  FForm.SetModal(true);
  // When DialogShown is set it takes the place of exec, and its result counts as the answer. The
  // modal mark surrounds both ways, and code that asks Modal(), such as the macro list, holds back
  // meanwhile.
  const bool ok = FForm.DialogShown ? FForm.DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  FForm.SetModal(false);
  if (!ok) return;
  FRepeatCount = count->value();
  Play(FRepeatCount);
}

// Gives the focus back only if the editor from before the dialog is still the active one. The
// pointer is compared before it is used, so an editor closed in the meantime is not touched.
void TKeyMacroUi::AfterFileDialog(TWideEditor* editor) {
  if (!editor || FForm.ActiveEditor() != editor) return;
  editor->setFocus();
  editor->viewport()->update();
}

void TKeyMacroUi::Open() {
  const TKeyMacroState s = FMacro.State();
  if (s != TKeyMacroState::Idle && s != TKeyMacroState::Ready) return;
  const std::string& folder = FForm.Folders().MacroDir;
  TWideEditor* e = FForm.ActiveEditor();
  QFileDialog dlg(&FForm, QStringLiteral("ファイルを読み込む"), Q(folder), QStringLiteral("JScript(*.js)"));
  dlg.setObjectName(QStringLiteral("OpenMacro"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  FForm.SetModal(true);
  const bool ok = FForm.DialogShown ? FForm.DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  FForm.SetModal(false);
  if (!ok || dlg.selectedFiles().isEmpty()) return AfterFileDialog(e);
  const std::string chosen = dlg.selectedFiles().first().toStdString();
  // An empty result means that the choice was refused. Otherwise the resolved path is loaded, not
  // the one chosen in the dialog, so what was checked is also what is read.
  const std::string real = ResolveInsideFolder(folder, chosen);
  if (real.empty()) {
    Refuse(Q(folder).toStdU16String() + u"\n\n上記フォルダ以下以外からは開くことができません。");
    return AfterFileDialog(e);
  }
  if (e) FMacro.SetControl(ControlFor(e));
  FMacro.LoadFromFile(real);
  AfterFileDialog(e);
}

void TKeyMacroUi::Save() {
  if (FMacro.State() != TKeyMacroState::Ready) return;
  const std::string& folder = FForm.Folders().MacroDir;
  TWideEditor* e = FForm.ActiveEditor();
  QFileDialog dlg(&FForm, QStringLiteral("ファイルへ保存"), Q(folder), QStringLiteral("JScript(*.js)"));
  dlg.setObjectName(QStringLiteral("SaveMacro"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  FForm.SetModal(true);
  const bool ok = FForm.DialogShown ? FForm.DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  FForm.SetModal(false);
  if (!ok || dlg.selectedFiles().isEmpty()) return AfterFileDialog(e);
  QString path = dlg.selectedFiles().first();
  // "draft" becomes "draft.js" and "a.txt" becomes "a.txt.js", while "a.JS" stays as it is because
  // case is ignored.
  if (QFileInfo(path).suffix().compare(QStringLiteral("js"), Qt::CaseInsensitive) != 0) path += QStringLiteral(".js");
  FMacro.SaveToFile(path.toStdString());
  AfterFileDialog(e);
}

void TKeyMacroUi::AddIndicator() {
  if (FIndicator) return;
  FIndicator = new QLabel(&FForm);
  FIndicator->setObjectName(QStringLiteral("ItemMacro"));
  FIndicator->setFixedWidth(22);
  FIndicator->setAlignment(Qt::AlignCenter);
  FForm.statusBar()->addPermanentWidget(FIndicator);
  // The state may have changed before the label existed, so its image and tooltip are brought up
  // to date now.
  StateChanged();
}

void TKeyMacroUi::StateChanged() {
  // Which commands a state allows, and the two check marks.
  struct TRow {
    TKeyMacroState State;
    bool Record, Pause, Play, Repeat, Clear, Open, Save;
  };
  // Record stays enabled while recording or paused because the same command ends the recording.
  // Playing turns all seven off. A new state needs a row here, or the commands keep the settings
  // of the state before.
  static constexpr TRow kRows[] = {
      {TKeyMacroState::Idle, true, false, false, false, false, true, false},
      {TKeyMacroState::Recording, true, true, false, false, false, false, false},
      {TKeyMacroState::Ready, true, false, true, true, true, true, true},
      {TKeyMacroState::Playing, false, false, false, false, false, false, false},
      {TKeyMacroState::Paused, true, true, false, false, false, false, false},
  };
  const TKeyMacroState s = FMacro.State();
  for (const TRow& row : kRows) {
    if (row.State != s) continue;
    const std::pair<const char*, bool> on[] = {{"ActRecordMacro", row.Record}, {"ActStopMacro", row.Pause},
                                              {"ActPlayMacro", row.Play},     {"ActRepeatMacro", row.Repeat},
                                              {"ActClearMacro", row.Clear},   {"ActOpenMacro", row.Open},
                                              {"ActSaveMacro", row.Save}};
    for (const auto& [name, enabled] : on)
      if (QAction* a = FForm.Action(name)) a->setEnabled(enabled);
  }
  // A paused recording is still a recording, so both marks are set while it is paused.
  if (QAction* a = FForm.Action("ActRecordMacro"))
    a->setChecked(s == TKeyMacroState::Recording || s == TKeyMacroState::Paused);
  if (QAction* a = FForm.Action("ActStopMacro")) a->setChecked(s == TKeyMacroState::Paused);
  if (FIndicator) {
    FIndicator->setPixmap(StateImage(s));
    FIndicator->setToolTip(StateText(s));
    FIndicator->setProperty("macroState", int(s));
  }
}

}  // namespace qarvin
