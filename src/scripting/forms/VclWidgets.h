// The Qt widgets behind the script-form objects where a plain widget does not behave as the form
// model needs (a form closed only through its close query, a panel that shows its caption, a combo
// box that reports its list opening and closing, a radio group laid out in columns), and the table
// of live controls that scripts refer to by number.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "scripting/forms/VclLayout.h"

namespace qarvin {

enum class TVclKind { Form, Label, Edit, Memo, Button, ComboBox, ListBox, CheckBox, Panel, GroupBox, RadioButton, RadioGroup };

class TVclRegistry;

// One live control as the table knows it: what outlives the script object that made it.
struct TVclEntry {
  int Id = 0;
  TVclKind Kind = TVclKind::Form;
  QPointer<QWidget> Widget;
  TVclLayoutItem Layout;
  int TabOrder = -1;  // position among the siblings; -1 for controls outside the Tab sequence
  bool TabStop = false;
  bool ParentColor = false;
  std::optional<uint32_t> Color, FontColor;
  bool HideSelection = true;
  bool CancelBtn = false, DefaultBtn = false;
  int ModalResult = 0;
};

class TVclFormWidget : public QDialog {
  Q_OBJECT

 public:
  TVclFormWidget(QWidget* owner, TVclRegistry& registry);
  // Runs the close query; when it agrees, raises the close event and ends the form with Result.
  bool TryClose(int result);
  std::function<bool()> CloseQuery;
  std::function<void()> Closed;
  bool DesktopCenter = false;
  QPointer<QWidget> PendingFocus;

  void reject() override { TryClose(2); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  TVclRegistry& FRegistry;
};

// A label handles its own clicks instead of passing them to the control below.
class TVclLabelWidget : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;
  QString RawCaption;
  bool AutoSize = true, ShowAccelChar = true, Transparent = false;
  QPointer<QWidget> FocusControl;
  // Told when the label sized itself to its text: the layout counts from that size.
  std::function<void()> Fitted;
  void UpdateCaption();
  void FitToText();

 protected:
  bool event(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

class TVclPanelWidget : public QFrame {
  Q_OBJECT

 public:
  explicit TVclPanelWidget(QWidget* parent);
  QString Caption;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TVclComboWidget : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  std::function<void()> DroppedDown, ClosedUp;
  void showPopup() override;
  void hidePopup() override;
};

class TVclRadioGroupWidget : public QGroupBox {
  Q_OBJECT

 public:
  explicit TVclRadioGroupWidget(QWidget* parent);
  QStringList Items() const;
  void SetItems(const QStringList& items);
  int ItemIndex() const;
  void SetItemIndex(int index);
  int Columns() const { return FColumns; }
  void SetColumns(int columns);
  QRadioButton* Button(int index) const { return index >= 0 && index < int(FButtons.size()) ? FButtons[size_t(index)] : nullptr; }
  // Called whenever the chosen item changes, by the user or the program.
  std::function<void()> ChoiceChanged;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  std::vector<QRadioButton*> FButtons;
  int FColumns = 1;
};

// The controls that scripts hold, by number. Numbers are never reused, so a number kept after its
// control was destroyed finds nothing. The table also lays out each parent's controls.
class TVclRegistry : public QObject {
  Q_OBJECT

 public:
  // The table of the host (one per main window), made on first use.
  static TVclRegistry& Of(QObject& host);

  TVclEntry& Add(QWidget* widget, TVclKind kind);
  // The live entry of that number, nullptr when there is none or its control is gone.
  TVclEntry* Find(int id);
  TVclEntry* EntryOf(const QWidget* widget);
  // Destroys the control and every control on it; Now deletes at once, otherwise once the event
  // loop comes back (a control may be freed from inside its own event).
  void Free(int id, bool now = false);

  // The script placed or docked a control: anchors count from here.
  void Rebase(TVclEntry& entry);
  void Realign(QWidget* parent);
  void SetTabOrder(TVclEntry& entry, int position);
  // The controls Tab visits inside a form, in order.
  std::vector<QWidget*> TabSequence(QWidget* form);
  QWidget* FocusTarget(TVclEntry& entry);
  QPushButton* DialogButton(QWidget* form, bool cancel);
  // Where a button with a modal result closes its form.
  void HookButton(TVclEntry& entry);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TVclRegistry(QObject* parent) : QObject(parent) {}
  std::vector<TVclEntry*> Children(QWidget* parent);
  void RenumberTabs(QWidget* parent);
  void CollectTabs(QWidget* parent, std::vector<QWidget*>& out);

  std::map<int, TVclEntry> FEntries;
  int FNext = 1;
  std::vector<QWidget*> FAligning;
};

}  // namespace qarvin
