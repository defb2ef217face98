/*
 * Puts the form model's closing, keyboard, caption and layout rules on top of Qt widgets, and maps
 * control numbers to live widgets. A widget enters the table through Add, which stamps its number
 * on it as a property; later lookups go through Find or EntryOf and give null once the widget is
 * gone. Forms ask the same table for their Tab sequence and for the button behind Enter or Escape,
 * and a button's modal result leads back to the form's TryClose. Resizing a parent reaches the
 * table through an event filter and lays its controls out again, using the base geometry that
 * Rebase recorded.
 */
#include "scripting/forms/VclWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace qarvin {

namespace {
// Add writes this property and EntryOf reads it, which is how a bare widget, such as the one with
// the focus, leads back to its entry.
const char* const kIdProperty = "qarvinVclId";
}

// ---------------------------------------------------------------- form

TVclFormWidget::TVclFormWidget(QWidget* owner, TVclRegistry& registry)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      FRegistry(registry) {
  setSizeGripEnabled(false);
}

// With no CloseQuery set, the form may close. Closed runs before done, so its handler still finds
// the form as it was before hiding. A refused query leaves the form open and returns false.
bool TVclFormWidget::TryClose(int result) {
  if (CloseQuery && !CloseQuery()) return false;
  if (Closed) Closed();
  done(result);
  return true;
}

void TVclFormWidget::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape press the form's default and cancel buttons, and nothing else: a form without
  // a cancel button stays open on Escape.
  const int key = event->key();
  // Shift and the keypad flag are masked out, so keypad Enter and Shift+Enter count as plain
  // Enter. With another modifier, such as Ctrl, the key goes to QDialog instead.
  const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier | Qt::ShiftModifier);
  if (others) return QDialog::keyPressEvent(event);
  if (key == Qt::Key_Escape) {
    if (QPushButton* b = FRegistry.DialogButton(this, true)) b->click();
    // Accepted even when no cancel button was found; passing Escape on to QDialog would call
    // reject, which closes the form with result 2.
    event->accept();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    QPushButton* focused = qobject_cast<QPushButton*>(focusWidget());
    // A focused push button takes Enter ahead of the default button, provided it is in the table.
    if (focused && FRegistry.EntryOf(focused)) focused->click();
    else if (QPushButton* b = FRegistry.DialogButton(this, false)) b->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TVclFormWidget::closeEvent(QCloseEvent* event) {
  // The close box: the close query decides, and a modal form then answers 2.
  event->ignore();
  // A close event that arrives when the form is already hidden does nothing, so the close query is
  // not asked for a form that has ended.
  if (isVisible()) TryClose(2);
}

// PendingFocus is used for one showing and then cleared. Without it, the focus goes to the first
// control of the Tab sequence, and if that is empty too the focus is left as Qt set it.
void TVclFormWidget::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWidget* first = PendingFocus;
  PendingFocus = nullptr;
  if (!first) {
    const std::vector<QWidget*> tabs = FRegistry.TabSequence(this);
    if (!tabs.empty()) first = tabs.front();
  }
  if (first) first->setFocus(Qt::TabFocusReason);
}

// Replaces Qt's own focus chain with the table's order and wraps at both ends. An empty sequence
// returns false and moves nothing.
bool TVclFormWidget::focusNextPrevChild(bool next) {
  const std::vector<QWidget*> tabs = FRegistry.TabSequence(this);
  if (tabs.empty()) return false;
  // The control that has the focus, as the table knows it (the edit field inside a combo box is
  // the combo box, a radio item is its group).
  QWidget* current = focusWidget();
  int at = -1;
  // Climbs from the focused widget towards the form until an ancestor is in the sequence; at stays
  // -1 when none is.
  for (QWidget* w = current; w && at < 0 && w != this; w = w->parentWidget()) {
    auto it = std::find(tabs.begin(), tabs.end(), w);
    if (it != tabs.end()) at = int(it - tabs.begin());
  }
  const int n = int(tabs.size());
  // Going back adds n - 1 rather than subtracting 1, which keeps the remainder from being
  // negative: with three stops, back from 0 gives (0 + 2) % 3 = 2. When the focus is outside the
  // sequence, Tab starts at the first stop and Shift+Tab at the last.
  const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  tabs[size_t(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// ---------------------------------------------------------------- label

void TVclLabelWidget::UpdateCaption() {
  // The access-key mark works through the label's buddy; without one the mark is only hidden.
  if (ShowAccelChar && FocusControl) {
    setBuddy(FocusControl);
    setText(RawCaption);
  } else {
    // Without a buddy QLabel draws ampersands literally, so the marks are taken out by hand below.
    setBuddy(nullptr);
    QString shown = RawCaption;
    if (ShowAccelChar) {
      shown.clear();
      for (qsizetype i = 0; i < RawCaption.size(); ++i) {
        // The mark is skipped and the character after it is kept, whatever it is: "&Name" shows as
        // "Name" and "A&&B" as "A&B". A single mark at the very end is dropped.
        if (RawCaption[i] == u'&' && i + 1 < RawCaption.size()) ++i;
        else if (RawCaption[i] == u'&') continue;
        shown.append(RawCaption[i]);
      }
    }
    setText(shown);
  }
  FitToText();
}

bool TVclLabelWidget::event(QEvent* e) {
  // QLabel handles the event first, so the measuring below works with the new font.
  const bool done = QLabel::event(e);
  // The font may change under the label (its own, its parent's, or the style's at the first showing).
  if (e->type() == QEvent::FontChange || e->type() == QEvent::Polish) FitToText();
  return done;
}

// Wrapped text keeps its width and takes the height it needs, at least one line; unwrapped text
// takes the size hint. Fitted is called just when the size really changed, and through it the
// table rebases the label's layout. With AutoSize off the size is left alone.
void TVclLabelWidget::FitToText() {
  if (!AutoSize) return;
  const QSize before = size();
  if (wordWrap()) resize(width(), std::max(heightForWidth(width()), fontMetrics().height()));
  else resize(sizeHint());
  if (size() != before && Fitted) Fitted();
}

// ---------------------------------------------------------------- panel

TVclPanelWidget::TVclPanelWidget(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

// The frame is painted first and the caption is then centred in the area inside it, using the
// palette's text colour.
void TVclPanelWidget::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (Caption.isEmpty()) return;
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect(), Qt::AlignCenter, Caption);
}

// ---------------------------------------------------------------- combo box

void TVclComboWidget::showPopup() {
  // Called before the list opens, so a handler can still change the items that will be shown.
  if (DroppedDown) DroppedDown();
  QComboBox::showPopup();
}

void TVclComboWidget::hidePopup() {
  QComboBox::hidePopup();
  if (ClosedUp) ClosedUp();
}

// ---------------------------------------------------------------- radio group

TVclRadioGroupWidget::TVclRadioGroupWidget(QWidget* parent) : QGroupBox(parent) {}

QStringList TVclRadioGroupWidget::Items() const {
  QStringList items;
  for (QRadioButton* b : FButtons) items.append(b->text());
  return items;
}

// Buttons are reused by position and added or removed at the end, so the choice stays with its
// index, not with its text.
void TVclRadioGroupWidget::SetItems(const QStringList& items) {
  const int chosen = ItemIndex();
  while (int(FButtons.size()) > items.size()) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (int(FButtons.size()) < items.size()) {
    auto* b = new QRadioButton(this);
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      // Moving the choice toggles two buttons, one off and one on; listening to the one that goes
      // on gives a single report.
      if (on && ChoiceChanged) ChoiceChanged();
    });
    // A child added to a parent that is already visible stays hidden until it is shown.
    b->show();
    FButtons.push_back(b);
  }
  for (size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->setText(items[qsizetype(i)]);
  // Deleting the checked button emits no toggle, so the lost choice is reported here. With item 3
  // chosen and the list cut to two, 3 >= 2 holds and ItemIndex is now -1; with nothing chosen, -1
  // never passes the test.
  if (chosen >= int(FButtons.size()) && ChoiceChanged) ChoiceChanged();
  Arrange();
}

int TVclRadioGroupWidget::ItemIndex() const {
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i]->isChecked()) return int(i);
  return -1;
}

// An index outside the list, such as -1, clears the choice.
void TVclRadioGroupWidget::SetItemIndex(int index) {
  if (index >= 0 && index < int(FButtons.size())) {
    FButtons[size_t(index)]->setChecked(true);
    return;
  }
  // None chosen: auto-exclusive buttons refuse to be all unchecked one by one.
  for (QRadioButton* b : FButtons) {
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
}

void TVclRadioGroupWidget::SetColumns(int columns) {
  // Zero and negative counts become 1 and anything above 16 becomes 16, so Arrange gets at least
  // one column.
  FColumns = std::clamp(columns, 1, 16);
  Arrange();
}

void TVclRadioGroupWidget::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  Arrange();
}

// Runs after a change of items, columns or size. The result is indexed by button, so it must hold
// a rectangle for each button in the same order.
void TVclRadioGroupWidget::Arrange() {
  const std::vector<TVclRect> rects =
      ArrangeRadioItems(int(FButtons.size()), FColumns, width(), height(), fontMetrics().height() + 2);
  for (size_t i = 0; i < FButtons.size(); ++i)
    FButtons[i]->setGeometry(rects[i].Left, rects[i].Top, rects[i].Width, rects[i].Height);
}

// ---------------------------------------------------------------- the table

TVclRegistry& TVclRegistry::Of(QObject& host) {
  if (auto* r = host.findChild<TVclRegistry*>(QString(), Qt::FindDirectChildrenOnly)) return *r;
  return *new TVclRegistry(&host);
}

// The widget must already have its parent, since the Tab position, the resize filter and the
// layout base are taken from it here. The returned reference stays good while other entries come
// and go, because a map does not move its elements, but not after this entry is freed.
TVclEntry& TVclRegistry::Add(QWidget* widget, TVclKind kind) {
  const int id = FNext++;
  TVclEntry& e = FEntries[id];
  e.Id = id;
  e.Kind = kind;
  e.Widget = widget;
  widget->setProperty(kIdProperty, id);
  QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
  if (parent) {
    if (kind != TVclKind::Label) {
      // A new control goes last among its siblings: with positions 0 and 1 taken it gets 2. Labels
      // keep -1 and stay out of the sequence.
      e.TabOrder = int(std::count_if(FEntries.begin(), FEntries.end(), [&](const auto& p) {
        return p.first != id && p.second.Widget && p.second.Widget->parentWidget() == parent && p.second.TabOrder >= 0;
      }));
    }
    // The property marks a parent that already has the filter, so it is installed once however
    // many controls are added.
    if (!parent->property("qarvinVclLayout").toBool()) {
      parent->setProperty("qarvinVclLayout", true);
      parent->installEventFilter(this);
    }
  }
  if (auto* label = qobject_cast<TVclLabelWidget*>(widget)) {
    // Captures the number instead of the entry's address: a label may outlive its entry when its
    // deletion is deferred, and Find then returns null.
    label->Fitted = [registry = QPointer<TVclRegistry>(this), id] {
      if (TVclEntry* entry = registry ? registry->Find(id) : nullptr) registry->Rebase(*entry);
    };
  }
  Rebase(e);
  return e;
}

TVclEntry* TVclRegistry::Find(int id) {
  auto it = FEntries.find(id);
  if (it == FEntries.end() || !it->second.Widget) return nullptr;
  return &it->second;
}

TVclEntry* TVclRegistry::EntryOf(const QWidget* widget) {
  if (!widget) return nullptr;
  const QVariant v = widget->property(kIdProperty);
  if (!v.isValid()) return nullptr;
  TVclEntry* e = Find(v.toInt());
  // The number alone is not enough; the entry must also point back to this same widget.
  return e && e->Widget == widget ? e : nullptr;
}

// Entries of the control and its descendants go first, so their numbers stop working at once even
// when the widgets are deleted later. An unknown number does nothing.
void TVclRegistry::Free(int id, bool now) {
  TVclEntry* e = Find(id);
  if (!e) return;
  // Kept apart from the entry, which the loop below erases; e must not be used after it.
  QPointer<QWidget> w = e->Widget;
  for (auto it = FEntries.begin(); it != FEntries.end();) {
    QWidget* c = it->second.Widget;
    if (!c || c == w || w->isAncestorOf(c)) it = FEntries.erase(it);
    else ++it;
  }
  QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
  // A visible form is ended directly through done, without the close query, so a modal loop
  // waiting on it returns with 2.
  if (auto* form = qobject_cast<TVclFormWidget*>(w.data()); form && form->isVisible()) form->done(2);
  if (now) {
    delete w.data();
  } else {
    w->hide();
    w->deleteLater();
  }
  if (parent) {
    // The remaining siblings close the gap in the Tab order, then docked ones can take over the
    // freed space.
    RenumberTabs(parent);
    Realign(parent);
  }
}

// Records the current geometry and the parent's size as the starting point for later layout. A
// window has no parent size to record.
void TVclRegistry::Rebase(TVclEntry& e) {
  QWidget* w = e.Widget;
  if (!w) return;
  e.Layout.Base = {w->x(), w->y(), w->width(), w->height()};
  e.Layout.Rect = e.Layout.Base;
  if (QWidget* parent = w->isWindow() ? nullptr : w->parentWidget()) {
    e.Layout.BaseParentWidth = parent->width();
    e.Layout.BaseParentHeight = parent->height();
  }
}

std::vector<TVclEntry*> TVclRegistry::Children(QWidget* parent) {
  std::vector<TVclEntry*> list;
  for (auto& [id, e] : FEntries)
    if (e.Widget && !e.Widget->isWindow() && e.Widget->parentWidget() == parent) list.push_back(&e);
  return list;  // in creation order: the map is ordered by number
}

void TVclRegistry::Realign(QWidget* parent) {
  // A parent already being laid out is skipped, so the resizes caused below cannot start the same
  // layout again. A list is needed because nested parents are in progress together.
  if (!parent || std::find(FAligning.begin(), FAligning.end(), parent) != FAligning.end()) return;
  std::vector<TVclEntry*> children = Children(parent);
  if (children.empty()) return;
  FAligning.push_back(parent);
  std::vector<TVclLayoutItem*> items;
  for (TVclEntry* e : children) {
    QWidget* w = e->Widget;
    e->Layout.Rect = {w->x(), w->y(), w->width(), w->height()};
    // isHidden tells whether the control itself is hidden; isVisible would be false for everything
    // on a form not yet shown.
    e->Layout.Visible = !w->isHidden();
    items.push_back(&e->Layout);
  }
  // Docked controls share the area inside the frame (and below a group's caption).
  QRect area = parent->rect();
  if (auto* frame = qobject_cast<QFrame*>(parent)) area = frame->contentsRect();
  // A group box 200 by 100 with a font height of 16 leaves an area at 2, 16 that is 196 wide and
  // 82 high.
  if (qobject_cast<QGroupBox*>(parent)) area.adjust(2, parent->fontMetrics().height(), -2, -2);
  AlignControls({area.x(), area.y(), area.width(), area.height()}, parent->width(), parent->height(), items);
  for (TVclEntry* e : children) {
    QWidget* w = e->Widget;
    if (!w) continue;
    const TVclRect& r = e->Layout.Rect;
    if (r == TVclRect{w->x(), w->y(), w->width(), w->height()}) continue;
    w->setGeometry(r.Left, r.Top, r.Width, r.Height);
    // A hidden parent gets its resize event only when shown: its own controls follow now.
    Realign(w);
  }
  FAligning.erase(std::find(FAligning.begin(), FAligning.end(), parent));
}

bool TVclRegistry::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends the resize event after the new size is set, so Realign reads the right one. Returning
  // false lets the parent handle the event as well.
  if (event->type() == QEvent::Resize && watched->isWidgetType()) Realign(static_cast<QWidget*>(watched));
  return false;
}

// Makes the positions consecutive from 0 while keeping their order: 0, 2, 3 becomes 0, 1, 2.
void TVclRegistry::RenumberTabs(QWidget* parent) {
  std::vector<TVclEntry*> list;
  for (TVclEntry* e : Children(parent))
    if (e->TabOrder >= 0) list.push_back(e);
  std::stable_sort(list.begin(), list.end(), [](const TVclEntry* a, const TVclEntry* b) { return a->TabOrder < b->TabOrder; });
  for (size_t i = 0; i < list.size(); ++i) list[i]->TabOrder = int(i);
}

// Takes the control out, inserts it at the clamped position and renumbers all siblings. With A, B,
// C at 0, 1, 2, moving C to 0 gives C, A, B. A control outside the sequence stays outside.
void TVclRegistry::SetTabOrder(TVclEntry& entry, int position) {
  if (entry.TabOrder < 0 || !entry.Widget) return;
  std::vector<TVclEntry*> list;
  for (TVclEntry* e : Children(entry.Widget->parentWidget()))
    if (e->TabOrder >= 0 && e != &entry) list.push_back(e);
  std::stable_sort(list.begin(), list.end(), [](const TVclEntry* a, const TVclEntry* b) { return a->TabOrder < b->TabOrder; });
  position = std::clamp(position, 0, int(list.size()));
  list.insert(list.begin() + position, &entry);
  for (size_t i = 0; i < list.size(); ++i) list[i]->TabOrder = int(i);
}

// A radio group is focused through its chosen button, or its first when none is chosen; an empty
// group gives null.
QWidget* TVclRegistry::FocusTarget(TVclEntry& e) {
  if (auto* group = qobject_cast<TVclRadioGroupWidget*>(e.Widget.data())) {
    QRadioButton* b = group->Button(std::max(0, group->ItemIndex()));
    return b;
  }
  return e.Widget;
}

void TVclRegistry::CollectTabs(QWidget* parent, std::vector<QWidget*>& out) {
  std::vector<TVclEntry*> list;
  for (TVclEntry* e : Children(parent))
    if (e->TabOrder >= 0) list.push_back(e);
  std::stable_sort(list.begin(), list.end(), [](const TVclEntry* a, const TVclEntry* b) { return a->TabOrder < b->TabOrder; });
  for (TVclEntry* e : list) {
    QWidget* w = e->Widget;
    // A hidden or disabled control is left out together with everything on it, whereas TabStop off
    // below leaves out just the control and still visits its children.
    if (w->isHidden() || !w->isEnabled()) continue;
    QWidget* target = FocusTarget(*e);
    if (e->TabStop && target && target->focusPolicy() != Qt::NoFocus && target->isEnabled()) out.push_back(target);
    CollectTabs(w, out);
  }
}

std::vector<QWidget*> TVclRegistry::TabSequence(QWidget* form) {
  std::vector<QWidget*> out;
  CollectTabs(form, out);
  return out;
}

// Searches the whole window, nested panels included, and takes the lowest-numbered match that is
// visible and enabled; null when there is none.
QPushButton* TVclRegistry::DialogButton(QWidget* form, bool cancel) {
  for (auto& [id, e] : FEntries) {
    if (e.Kind != TVclKind::Button || !e.Widget || e.Widget->window() != form) continue;
    if (!(cancel ? e.CancelBtn : e.DefaultBtn)) continue;
    if (e.Widget->isVisible() && e.Widget->isEnabled()) return static_cast<QPushButton*>(e.Widget.data());
  }
  return nullptr;
}

// The entry must belong to a push button, as the cast is unchecked. The modal result is read at
// each click, so later changes count, and 0 leaves the form open. Looking the entry up by number
// also covers a button freed earlier in the same click, and the close query can still refuse.
void TVclRegistry::HookButton(TVclEntry& entry) {
  auto* button = static_cast<QPushButton*>(entry.Widget.data());
  const int id = entry.Id;
  connect(button, &QPushButton::clicked, button, [this, id, button] {
    TVclEntry* e = Find(id);
    if (!e || e->ModalResult == 0) return;
    auto* form = qobject_cast<TVclFormWidget*>(button->window());
    if (form && form->isVisible()) form->TryClose(e->ModalResult);
  });
}

}  // namespace qarvin
