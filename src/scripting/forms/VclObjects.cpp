/*
 * Gives scripts their forms and controls: newVCLObject makes a Qt widget for a class name and
 * wraps it in an object whose members are lambdas working on that widget. The wrapper keeps a
 * registry id, not the widget, and looks it up at each use, so a member called after the control
 * is gone ends in a script error. In the other direction, Qt signals and filtered events go
 * through Fire to the sink set with setEvent. A handler may free the very control that raised the
 * event, so code that goes on to use the widget after Fire must look the id up again.
 */
#include "scripting/forms/VclObjects.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "editor/KeyMap.h"
#include "scripting/JsBridge.h"
#include "scripting/Messages.h"
#include "scripting/ScriptHost.h"
#include "scripting/forms/FormMessages.h"
#include "scripting/forms/ListFile.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }
TVariant None() { return TVariant(); }

const char* InterfaceName(TVclKind kind) {
  switch (kind) {
    case TVclKind::Form: return "IVCLForm";
    case TVclKind::Label: return "IVCLLabel";
    case TVclKind::Edit: return "IVCLEdit";
    case TVclKind::Memo: return "IVCLMemo";
    case TVclKind::Button: return "IVCLButton";
    case TVclKind::ComboBox: return "IVCLComboBox";
    case TVclKind::ListBox: return "IVCLListBox";
    case TVclKind::CheckBox: return "IVCLCheckBox";
    case TVclKind::Panel: return "IVCLPanel";
    case TVclKind::GroupBox: return "IVCLGroupBox";
    case TVclKind::RadioButton: return "IVCLRadioButton";
    case TVclKind::RadioGroup: return "IVCLRadioGroup";
  }
  return "";
}

// Throws instead of returning null, because the reference goes straight into the constructor of
// the base class. The form interfaces are looked for in the library with resource id 3 alone.
const TInterfaceInfo& Info(TScriptHost& host, const char* name) {
  const TInterfaceInfo* info = host.Libraries().Interface(3, name);
  if (!info) throw TScriptError(u"type library missing");
  return *info;
}

[[noreturn]] void IndexError(int index) {
  // Works on a copy of the message and replaces the two characters of the placeholder with the
  // index as the script gave it, so a negative index shows up in the text too.
  std::u16string text = formmsg::kListIndex;
  const size_t at = text.find(u"%d");
  text.replace(at, 2, U(QString::number(index)));
  throw TScriptError(text);
}

// Asked when an object is created; the answer is kept in FNoArgs and decides how its simple events
// are called later. Without an active script site the answer is no.
bool IsVbScript(const TScriptHost& host) {
  const TScriptSite* site = host.ActiveScriptSite();
  return site && QString::fromStdU16String(site->ScriptLanguage).compare(u"VBScript", Qt::CaseInsensitive) == 0;
}

// A colour of the form model: 0x00BBGGRR, or a system colour 0x800000nn.
QColor ToColor(uint32_t value) {
  if ((value & 0xFF000000u) == 0x80000000u) {
    const QPalette p = QApplication::palette();
    // The low byte is the number of the system colour. Numbers without a case of their own, 15
    // (kClBtnFace) among them, take the button colour of the current palette.
    switch (value & 0xFF) {
      case 5: return p.color(QPalette::Base);
      case 8: return p.color(QPalette::Text);
      case 13: return p.color(QPalette::Highlight);
      case 14: return p.color(QPalette::HighlightedText);
      case 18: return p.color(QPalette::ButtonText);
      default: return p.color(QPalette::Button);
    }
  }
  // Red sits in the low byte, the reverse of the usual web order: 0x00FF8000 is red 0, green 128,
  // blue 255.
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// What the colour properties report while nothing has been set. The top bit is set, so scripts see
// negative numbers: 0x80000005 reads as -2147483643.
constexpr uint32_t kClWindow = 0x80000005u, kClBtnFace = 0x8000000Fu, kClWindowText = 0x80000008u;

// The classes that show text or items on a field of their own. They default to the window colour
// instead of the button face, and ApplyColors leaves their background filling alone.
bool TextKind(TVclKind k) {
  return k == TVclKind::Edit || k == TVclKind::Memo || k == TVclKind::ComboBox || k == TVclKind::ListBox;
}

// ---- the item lists of memos, combo boxes, list boxes and radio groups, as one interface

struct TItems {
  // The functions do no range checks; the script members check an index before they call. Insert
  // also takes the index equal to Count, which appends.
  std::function<QStringList()> All;
  std::function<void(const QStringList&)> SetAll;
  std::function<int()> Count;
  std::function<QString(int)> Get;
  std::function<void(int, const QString&)> Set;
  std::function<void(int, const QString&)> Insert;
  std::function<void(int)> Remove;
};

// Derives the single-item operations from reading and replacing the whole list. A change to one
// item thus rewrites everything, which for a memo means setPlainText and with it a fresh undo
// history and cursor.
TItems ListItems(const std::function<QStringList()>& all, const std::function<void(const QStringList&)>& setAll) {
  TItems t;
  t.All = all;
  t.SetAll = setAll;
  t.Count = [all] { return int(all().size()); };
  t.Get = [all](int i) { return all().at(i); };
  t.Set = [all, setAll](int i, const QString& s) { QStringList l = all(); l[i] = s; setAll(l); };
  t.Insert = [all, setAll](int i, const QString& s) { QStringList l = all(); l.insert(i, s); setAll(l); };
  t.Remove = [all, setAll](int i) { QStringList l = all(); l.removeAt(i); setAll(l); };
  return t;
}

// ---- the memo's text in the form model's terms: lines joined by CR LF, offsets counting both

QString MemoText(const QPlainTextEdit& m) { return m.toPlainText().replace(u'\n', QStringLiteral("\r\n")); }
// The pair has to be replaced first; otherwise the CR of a CR LF would turn into a break of its
// own and double the line.
QString NormalizeBreaks(QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'); }
// Qt counts a line break as one character and scripts count two, so one is added for each break
// before the position, which is the block number. In "ab\ncd" the position 3, before the c,
// becomes offset 4.
int MemoOffset(const QPlainTextEdit& m, int pos) { return pos + m.document()->findBlock(pos).blockNumber(); }
// The reverse of MemoOffset, found by walking the text. An offset that falls between CR and LF
// lands behind the break: in "ab\ncd" both 3 and 4 give position 3. An offset past the end gives
// the end.
int DocPosition(const QPlainTextEdit& m, int offset) {
  const QString text = m.toPlainText();
  int pos = 0, off = 0;
  while (pos < text.size() && off < offset) {
    off += text[pos] == u'\n' ? 2 : 1;
    ++pos;
  }
  return pos;
}

// One break at the very end closes the last line and does not open another: "a\n" is one line,
// "a\n\n" is two. An empty memo has no lines, whereas a memo holding a single break has one empty
// line.
QStringList MemoLines(const QPlainTextEdit& m) {
  QString text = m.toPlainText();
  if (text.isEmpty()) return {};
  if (text.endsWith(u'\n')) text.chop(1);
  return text.split(u'\n');
}

}  // namespace

// The comparison is exact, so "Edit" is a class and "edit" is not.
std::optional<TVclKind> VclKindOfName(std::u16string_view name) {
  static const std::pair<std::u16string_view, TVclKind> names[] = {
      {u"Form", TVclKind::Form},         {u"Label", TVclKind::Label},
      {u"Edit", TVclKind::Edit},         {u"Memo", TVclKind::Memo},
      {u"Button", TVclKind::Button},     {u"ComboBox", TVclKind::ComboBox},
      {u"ListBox", TVclKind::ListBox},   {u"CheckBox", TVclKind::CheckBox},
      {u"Panel", TVclKind::Panel},       {u"GroupBox", TVclKind::GroupBox},
      {u"RadioButton", TVclKind::RadioButton}, {u"RadioGroup", TVclKind::RadioGroup}};
  for (const auto& [n, k] : names)
    if (n == name) return k;
  return std::nullopt;
}

bool VclCanBeParent(TVclKind kind) { return kind != TVclKind::Label; }

// ---------------------------------------------------------------- VCL

TVCL::TVCL(TScriptHost& host) : TScriptObject(Info(host, "IVCL")), FHost(host) {
  Refuse("handle");
  // Argument 0 is the class name and argument 1 the parent. Just the first is declared as required
  // because a form takes no parent; for the other classes the parent is checked by hand below.
  Method("newVCLObject", [this](const TArgs& a) -> TVariant {
    const std::optional<TVclKind> kind = VclKindOfName(a.Str(0));
    if (!kind) throw TScriptError(a.Str(0) + formmsg::kInvalidName);
    const bool noArgs = IsVbScript(FHost);
    if (*kind == TVclKind::Form) return TVariant(std::shared_ptr<TScriptObject>(std::make_shared<TVCLForm>(FHost, noArgs)));
    // The parent is whatever control the object's getVCLPointer names, checked against the table.
    if (!a.Has(1) || a[1].Kind() != TVariant::Object || !a[1].AsObject()) throw TScriptError(formmsg::kObjectRequired);
    std::vector<TVariant> none;
    TVariant pointer;
    std::u16string error;
    const THResult hr = a[1].AsObject()->CallByName(u"getVCLPointer", none, pointer, error);
    // An error raised inside the parent object keeps its own text; other failures of the call are
    // reported as a missing member.
    if (hr == Disp_E_Exception) throw TScriptError(error);
    if (hr != S_Ok) throw TScriptError(scriptmsg::kMemberNotFound);
    TVariant id;
    // The parent may be an object written in the script, so its answer can be of any type. What
    // does not convert to a 32-bit integer is treated like an id that names no suitable control.
    if (ChangeType(pointer, stI4, id) != S_Ok) throw TScriptError(formmsg::kBadParent);
    TVclEntry* parent = TVclRegistry::Of(FHost).Find(int(id.AsInt()));
    if (!parent || !VclCanBeParent(parent->Kind)) throw TScriptError(formmsg::kBadParent);
    return TVariant(std::shared_ptr<TScriptObject>(std::make_shared<TVCLControl>(FHost, *kind, parent->Widget, noArgs)));
  }, 1);
}

// ---------------------------------------------------------------- shared members

TVclObject::TVclObject(TScriptHost& host, TVclKind kind, QWidget* widget, bool noArgs)
    : TScriptObject(Info(host, InterfaceName(kind))),
      FHost(host),
      FRegistry(TVclRegistry::Of(host)),
      FKind(kind),
      FNoArgs(noArgs),
      FEvents(std::make_unique<QObject>()) {
  // Registered before anything else, because HookEvents reaches the widget through E(), and that
  // needs FId.
  TVclEntry& e = FRegistry.Add(widget, kind);
  FId = e.Id;
  // These classes start out showing the background they stand on, so their color reads as the
  // parent's until the script sets one.
  e.ParentColor = kind == TVclKind::Label || kind == TVclKind::CheckBox || kind == TVclKind::RadioButton ||
                  kind == TVclKind::GroupBox || kind == TVclKind::RadioGroup;
  e.TabStop = kind != TVclKind::Form && kind != TVclKind::Label && kind != TVclKind::Panel && kind != TVclKind::GroupBox;
  BindCommon();
  HookEvents();
}

// Leaves the widget alone: losing the script's wrapper does not remove a control from its form.
// Deleting the filter also drops the signal connections, since the filter is their context object.
TVclObject::~TVclObject() {
  // No event of the control reaches a script from here on.
  FEvents.reset();
}

// Looks the id up on every call because the widget can be destroyed through free or together with
// its parent. Some handlers call W() and ignore the result; they do it for this error.
QWidget& TVclObject::W() const {
  TVclEntry* e = FRegistry.Find(FId);
  if (!e) throw TScriptError(formmsg::kControlGone);
  return *e->Widget;
}

TVclEntry& TVclObject::E() const {
  TVclEntry* e = FRegistry.Find(FId);
  if (!e) throw TScriptError(formmsg::kControlGone);
  return *e;
}

bool TVclObject::Has(const char* name) const { return Interface().IndexOfName(std::string_view(name)) >= 0; }

// A name the class's interface does not list is passed over in silence, which lets shared code
// offer members to classes that lack them. The unchecked casts in the handlers rest on this.
// Whether the name becomes a method or a property follows the type library, and minArgs counts for
// methods alone.
void TVclObject::Bind(const char* name, THandler get, THandler put, int minArgs) {
  const int index = Interface().IndexOfName(std::string_view(name));
  if (index < 0) return;
  if (Interface().Member(index).Kind == smMethod) Method(name, std::move(get), minArgs);
  else Property(name, std::move(get), std::move(put));
}

// The parent's layout comes first because it may resize this control, and the control's own
// children are then laid out in the final size. A window has no parent area to be placed in.
void TVclObject::Realign() {
  QWidget& w = W();
  if (!w.isWindow()) FRegistry.Realign(w.parentWidget());
  FRegistry.Realign(&w);
}

// Calls the named member of the sink and gives back its result. No sink, a missing member and a
// handler that failed all look the same to the caller: no value. The error text is dropped here,
// so an event never fails the code that raised it.
std::optional<TVariant> TVclObject::Fire(const char16_t* name, std::vector<TVariant> args) {
  // Kept for the call: the handler may replace the sink.
  std::shared_ptr<TScriptObject> sink = FSink.Kind() == TVariant::Object ? FSink.AsObject() : FProgramSink.lock();
  if (!sink) return std::nullopt;
  TVariant result;
  std::u16string error;
  if (sink->CallByName(name, args, result, error) != S_Ok) return std::nullopt;
  return result;
}

// For events that carry no data: a VBScript handler gets no argument, a handler in another
// language gets one empty value.
void TVclObject::FireSimple(const char16_t* name) {
  if (FNoArgs) Fire(name, {});
  else Fire(name, {TVariant()});
}

void TVclObject::BindCommon() {
  // W() is called for its check alone, so that freeing a control a second time raises the error.
  Bind("free", [this](const TArgs&) { W(); FRegistry.Free(FId); return None(); });
  Bind("setEvent", [this](const TArgs& a) {
    W();
    // Held without keeping anything alive: the sink is often the script's own object, or this
    // very object, and a strong hold from here would be a cycle that outlives the run.
    FProgramSink.reset();
    // Both holders are emptied before one is filled. Fire looks at FSink first, so a script object
    // left there would hide a program object set later.
    FSink = TVariant();
    if (a[0].Kind() == TVariant::Object && a[0].AsObject() && a[0].AsObject()->HasInterface()) FProgramSink = a[0].AsObject();
    else FSink = WeakScriptValue(a[0]);
    return None();
  });
  Bind("getVCLPointer", [this](const TArgs&) { W(); return TVariant(FId); });
  Bind("handle", [this](const TArgs&) { return TVariant(uint32_t(W().winId())); });
  Bind("setFocus", [this](const TArgs&) {
    QWidget* target = FRegistry.FocusTarget(E());
    if (!target) return None();
    // While the form is not visible the wish is also noted in PendingFocus, since a control on a
    // hidden window cannot have the focus yet.
    if (auto* form = qobject_cast<TVclFormWidget*>(target->window()); form && !form->isVisible()) form->PendingFocus = target;
    target->setFocus(Qt::OtherFocusReason);
    return None();
  });
  Bind("canFocus", [this](const TArgs&) {
    QWidget* target = FRegistry.FocusTarget(E());
    return TVariant(target && target->isVisible() && target->isEnabled() && target->focusPolicy() != Qt::NoFocus);
  });
  Bind("focused", [this](const TArgs&) {
    QWidget& w = W();
    QWidget* f = QApplication::focusWidget();
    // The focus may sit on an inner part of the control, such as the line edit of a combo box,
    // which counts as the control itself. An inner widget with a registry entry is a control of
    // its own and does not count, and a form counts only when it has the focus itself.
    return TVariant(f && (f == &w || (FKind != TVclKind::Form && w.isAncestorOf(f) && !FRegistry.EntryOf(f))));
  });
  Bind("tabOrder", [this](const TArgs&) { return TVariant(E().TabOrder); },
       [this](const TArgs& a) { FRegistry.SetTabOrder(E(), a.Int(0)); return None(); });
  Bind("tabStop", [this](const TArgs&) { return TVariant(E().TabStop); },
       [this](const TArgs& a) { E().TabStop = a.Bool(0); return None(); });

  // Position and size. A form's place is on the screen; its size is fixed for the user.
  auto geometry = [this](int which, int value) {
    // Changes one value of the rectangle: 0 is the top, 1 the left, 2 the width and 3 the height.
    // moveTop and moveLeft keep the size, where setTop and setLeft would stretch the rectangle
    // instead.
    QWidget& w = W();
    QRect r(w.pos(), w.size());
    if (which == 0) r.moveTop(value);
    else if (which == 1) r.moveLeft(value);
    else if (which == 2) r.setWidth(std::max(0, value));
    else r.setHeight(std::max(0, value));
    if (w.isWindow()) {
      w.move(r.topLeft());
      w.setFixedSize(r.size());
    } else {
      w.setGeometry(r);
    }
    if (auto* label = qobject_cast<TVclLabelWidget*>(&w); label && which == 2) label->FitToText();
    // The place just set becomes the base that anchoring is computed from. It has to be recorded
    // before Realign, or the control would be put back to where its old base says.
    FRegistry.Rebase(E());
    Realign();
  };
  Bind("top", [this](const TArgs&) { return TVariant(W().y()); }, [geometry](const TArgs& a) { geometry(0, a.Int(0)); return None(); });
  Bind("left", [this](const TArgs&) { return TVariant(W().x()); }, [geometry](const TArgs& a) { geometry(1, a.Int(0)); return None(); });
  Bind("width", [this](const TArgs&) { return TVariant(W().width()); }, [geometry](const TArgs& a) { geometry(2, a.Int(0)); return None(); });
  Bind("height", [this](const TArgs&) { return TVariant(W().height()); }, [geometry](const TArgs& a) { geometry(3, a.Int(0)); return None(); });
  Bind("align", [this](const TArgs&) { return TVariant(E().Layout.Align); }, [this](const TArgs& a) {
    TVclEntry& e = E();
    e.Layout.Align = std::clamp(a.Int(0), 0, 6);
    // A control that stops being docked stays where docking left it: that place becomes its new
    // base.
    if (e.Layout.Align == alNone) FRegistry.Rebase(e);
    Realign();
    return None();
  });
  Bind("anchors", [this](const TArgs&) { return TVariant(E().Layout.Anchors); }, [this](const TArgs& a) {
    TVclEntry& e = E();
    // Keeps the four edge bits and drops the rest. The current place becomes the base at the same
    // time, so changing the anchors moves nothing until the parent is resized.
    e.Layout.Anchors = a.Int(0) & (akTop | akLeft | akRight | akBottom);
    FRegistry.Rebase(e);
    return None();
  });
  // Reads the control's own hidden flag. isVisible would be false for everything on a form that
  // has not been shown yet.
  Bind("visible", [this](const TArgs&) { return TVariant(!W().isHidden()); }, [this](const TArgs& a) {
    W().setVisible(a.Bool(0));
    // Docked neighbours have to share out the space anew, since the layout passes over hidden
    // controls.
    Realign();
    return None();
  });
  Bind("enabled", [this](const TArgs&) { return TVariant(!W().testAttribute(Qt::WA_Disabled)); },
       [this](const TArgs& a) { W().setEnabled(a.Bool(0)); return None(); });

  // Fonts and colours.
  Bind("color", [this](const TArgs&) { return TVariant(int64_t(int32_t(ReadColor(E())))); }, [this](const TArgs& a) {
    TVclEntry& e = E();
    // System colours arrive as negative integers. The cast keeps the bits, so -2147483643 is
    // stored as 0x80000005.
    e.Color = uint32_t(a.Int(0));
    e.ParentColor = false;
    ApplyColors();
    return None();
  });
  // The control's own colour stays stored while it follows the parent, so switching parentColor
  // off brings it back.
  Bind("parentColor", [this](const TArgs&) { return TVariant(E().ParentColor); }, [this](const TArgs& a) {
    E().ParentColor = a.Bool(0);
    ApplyColors();
    return None();
  });
  Bind("fontColor", [this](const TArgs&) { return TVariant(int64_t(int32_t(E().FontColor.value_or(kClWindowText)))); },
       [this](const TArgs& a) {
         E().FontColor = uint32_t(a.Int(0));
         ApplyColors();
         return None();
       });
  // Works on a copy of the current font and sets it back, so one change leaves family, size and
  // style otherwise as they were. After that the font counts as the control's own, and parentFont
  // reads false. A label is fitted again because its text now needs another size.
  auto setFont = [this](const std::function<void(QFont&)>& change) {
    QWidget& w = W();
    QFont f = w.font();
    change(f);
    w.setFont(f);
    if (auto* label = qobject_cast<TVclLabelWidget*>(&w)) label->FitToText();
  };
  Bind("fontName", [this](const TArgs&) { return TVariant(U(W().font().family())); },
       [setFont](const TArgs& a) { setFont([&](QFont& f) { f.setFamily(Q(a.Str(0))); }); return None(); });
  Bind("fontSize", [this](const TArgs&) {
    const QFont f = W().font();
    // pointSize is -1 for a font set in pixels. The pixel size is then converted with the screen's
    // resolution: 16 pixels at 96 dpi are 12 points.
    return TVariant(f.pointSize() > 0 ? f.pointSize() : int(std::lround(f.pixelSize() * 72.0 / W().logicalDpiY())));
  }, [setFont](const TArgs& a) { setFont([&](QFont& f) { f.setPointSize(std::max(1, a.Int(0))); }); return None(); });
  Bind("fontStyle", [this](const TArgs&) {
    const QFont f = W().font();
    // A bit set with bold 1, italic 2 and underline 4, so 5 means bold and underlined.
    return TVariant((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0));
  }, [setFont](const TArgs& a) {
    const int style = a.Int(0);
    setFont([style](QFont& f) {
      f.setBold(style & 1);
      f.setItalic(style & 2);
      f.setUnderline(style & 4);
    });
    return None();
  });
  Bind("parentFont", [this](const TArgs&) { return TVariant(!W().testAttribute(Qt::WA_SetFont)); }, [this](const TArgs& a) {
    QWidget& w = W();
    // A default QFont has no attribute set, so the control takes its font from the parent again.
    if (a.Bool(0)) w.setFont(QFont());
    else w.setFont(w.font());
    if (auto* label = qobject_cast<TVclLabelWidget*>(&w)) label->FitToText();
    return None();
  });

  // Captions: the title or label text of the control, with "&" marking an access key.
  Bind("caption", [this](const TArgs&) -> TVariant {
    // Labels and panels keep the text in a field of their own, group boxes and buttons in the Qt
    // property. What matches none of the casts, such as a form, uses the window title. The setter
    // below has to test in the same way, or a caption would not read back as written.
    QWidget& w = W();
    if (auto* l = qobject_cast<TVclLabelWidget*>(&w)) return U(l->RawCaption);
    if (auto* p = qobject_cast<TVclPanelWidget*>(&w)) return U(p->Caption);
    if (auto* g = qobject_cast<QGroupBox*>(&w)) return U(g->title());
    if (auto* b = qobject_cast<QAbstractButton*>(&w)) return U(b->text());
    return U(w.windowTitle());
  }, [this](const TArgs& a) {
    QWidget& w = W();
    const QString text = Q(a.Str(0));
    if (auto* l = qobject_cast<TVclLabelWidget*>(&w)) {
      l->RawCaption = text;
      l->UpdateCaption();
    } else if (auto* p = qobject_cast<TVclPanelWidget*>(&w)) {
      p->Caption = text;
      p->update();
    } else if (auto* g = qobject_cast<QGroupBox*>(&w)) {
      g->setTitle(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(&w)) {
      b->setText(text);
    } else {
      w.setWindowTitle(text);
    }
    return None();
  });
}

void TVclObject::ApplyColors() {
  TVclEntry& e = E();
  QWidget& w = *e.Widget;
  // Starts from an empty palette each time. A role left unset is inherited, and that is how a
  // control returns to its parent's colours once its own no longer apply.
  QPalette p;
  const bool own = !e.ParentColor && e.Color;
  if (own) {
    const QColor c = ToColor(*e.Color);
    // Three roles are set because it depends on the widget class which one paints the background;
    // the text roles below are tripled for the same reason.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, c);
  }
  if (e.FontColor) {
    const QColor c = ToColor(*e.FontColor);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, c);
  }
  if (TextKind(e.Kind) && e.Kind != TVclKind::ListBox && e.HideSelection) {
    // A hidden selection: unfocused, the selected text looks like the rest.
    const QPalette base = w.parentWidget() ? w.parentWidget()->palette() : QApplication::palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, own ? ToColor(*e.Color) : base.color(QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, e.FontColor ? ToColor(*e.FontColor) : base.color(QPalette::Text));
  }
  w.setPalette(p);
  // Text fields paint their own background. The other classes let the parent show through unless
  // told to fill, so filling is switched on just for a colour of their own, and a transparent
  // label goes without it even then.
  if (!TextKind(e.Kind)) {
    auto* label = qobject_cast<TVclLabelWidget*>(&w);
    w.setAutoFillBackground(own && !(label && label->Transparent));
  }
}

// Climbs through the parents for as long as they follow theirs: a label on a panel that was set to
// red reads red. At a window, or below a widget the registry does not know, the climb ends with
// the stored colour, or the class default if there is none.
uint32_t TVclObject::ReadColor(TVclEntry& e) {
  if (!e.ParentColor && e.Color) return *e.Color;
  if (e.ParentColor && e.Widget && !e.Widget->isWindow())
    if (TVclEntry* parent = FRegistry.EntryOf(e.Widget->parentWidget())) return ReadColor(*parent);
  if (e.Color) return *e.Color;
  return TextKind(e.Kind) ? kClWindow : kClBtnFace;
}

// ---------------------------------------------------------------- events

namespace {

enum TEventBits : unsigned {
  evClick = 1, evDblClick = 2, evEnter = 4, evExit = 8, evChange = 16, evKeyDown = 32, evKeyPress = 64, evKeyUp = 128,
  evMouseEnter = 256, evMouseLeave = 512, evMouseClick = 1024
};

// Which control events each class passes on to scripts.
unsigned EventsOf(TVclKind kind) {
  // evMouseClick marks the classes whose onClick is taken from the mouse button in Filter; for the
  // other clickable classes HookEvents connects a Qt signal instead. A class with both would
  // report one click twice. Forms have none of these, their events are raised separately.
  constexpr unsigned keys = evKeyDown | evKeyPress | evKeyUp, focus = evEnter | evExit;
  switch (kind) {
    case TVclKind::Form: return 0;
    case TVclKind::Label: return evClick | evMouseClick | evDblClick | evMouseEnter | evMouseLeave;
    case TVclKind::Edit:
    case TVclKind::Memo: return evChange | evClick | evMouseClick | evDblClick | focus | keys;
    case TVclKind::Button: return evClick | focus;
    case TVclKind::ComboBox: return evChange | evClick | evDblClick | focus | keys;
    case TVclKind::ListBox: return evClick | evDblClick | focus | keys;
    case TVclKind::CheckBox: return evClick | focus | keys;
    case TVclKind::Panel:
    case TVclKind::GroupBox: return evClick | evMouseClick | evDblClick | focus;
    case TVclKind::RadioButton: return evClick | evDblClick | focus | keys;
    case TVclKind::RadioGroup: return evClick | focus;
  }
  return 0;
}

// Hands the filtered events to a plain function, so the wrapper does not have to be a QObject
// itself. A result of true stops the event before the widget sees it.
class TEventFilter : public QObject {
 public:
  std::function<bool(QObject*, QEvent*)> Run;
  bool eventFilter(QObject* watched, QEvent* event) override { return Run && Run(watched, event); }
};

// The Qt key that types Ch.
int KeyOfChar(char16_t ch) {
  switch (ch) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    // For letters and digits Qt's key code equals the upper-case character, so "a" gives 0x41,
    // which is Qt::Key_A.
    default: return QChar(ch).toUpper().unicode();
  }
}

}  // namespace

// Connects the widget to the script in two ways: events pass through the filter, and the signals
// of each class are connected further down. Everything hangs on the filter object, which FEvents
// owns, so resetting FEvents cuts the signals and the filter in one go.
void TVclObject::HookEvents() {
  auto* filter = new TEventFilter;
  FEvents.reset(filter);
  filter->Run = [this](QObject* watched, QEvent* event) { return Filter(watched, event); };
  QWidget* w = E().Widget;
  const unsigned events = EventsOf(FKind);
  w->installEventFilter(filter);
  // A scroll area receives its mouse events on the viewport, and an editable combo box on its line
  // edit, so these inner widgets are watched too. Filter compares the watched object with the
  // control where an event must count once.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->installEventFilter(filter);
  if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) combo->lineEdit()->installEventFilter(filter);
  // DroppedDown, ClosedUp and ChoiceChanged are plain functions stored in the widget, and no
  // connection removes them when the filter goes. They test this pointer before using the wrapper,
  // which may be destroyed earlier than the widget.
  const QPointer<QObject> alive(filter);
  if (events & evEnter) {
    // Focus is followed for the whole application, so a move between two parts of one control,
    // such as a combo box and its line edit, counts neither as entering nor as leaving. Nothing is
    // reported when no widget has the focus afterwards, as when the user changes to another
    // program.
    QObject::connect(qApp, &QApplication::focusChanged, filter, [this](QWidget* old, QWidget* now) {
      TVclEntry* e = FRegistry.Find(FId);
      if (!e || !now) return;
      QWidget* w = e->Widget;
      auto inside = [w](QWidget* f) { return f && (f == w || w->isAncestorOf(f)); };
      const bool was = inside(old), is = inside(now);
      if (!was && is) FireSimple(u"onEnter");
      else if (was && !is) FireSimple(u"onExit");
    });
  }
  switch (FKind) {
    case TVclKind::Edit:
      // textChanged comes for every change of the text, those made by the script included, so a
      // handler that sets text runs into its own event.
      QObject::connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, filter, [this] { FireSimple(u"onChange"); });
      break;
    case TVclKind::Memo:
      QObject::connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged, filter, [this] { FireSimple(u"onChange"); });
      break;
    case TVclKind::Button:
      QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, filter, [this] { FireSimple(u"onClick"); });
      break;
    case TVclKind::ComboBox: {
      auto* combo = static_cast<TVclComboWidget*>(w);
      QObject::connect(combo, &QComboBox::currentTextChanged, filter, [this] { FireSimple(u"onChange"); });
      // activated is sent for a choice by the user, so setting itemIndex from the script raises no
      // onClick; onChange still comes when the text changes with it.
      QObject::connect(combo, &QComboBox::activated, filter, [this] { FireSimple(u"onClick"); });
      combo->DroppedDown = [this, alive] { if (alive) Fire(u"onDropDown", {}); };
      combo->ClosedUp = [this, alive] { if (alive) Fire(u"onCloseUp", {}); };
      break;
    }
    case TVclKind::ListBox:
      // itemIndex sets the property while it moves the row itself, which keeps a choice made by
      // the script from being reported as a click.
      QObject::connect(static_cast<QListWidget*>(w), &QListWidget::currentRowChanged, filter, [this, w] {
        if (!w->property("qarvinSettingIndex").toBool()) FireSimple(u"onClick");
      });
      break;
    case TVclKind::CheckBox:
      // toggled also comes when the script sets checked, so that raises onClick as well.
      QObject::connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, filter, [this] { FireSimple(u"onClick"); });
      break;
    case TVclKind::RadioButton:
      // Choosing one radio button switches another off. Only the one switched on reports a click.
      QObject::connect(static_cast<QRadioButton*>(w), &QRadioButton::toggled, filter, [this](bool on) {
        if (on) FireSimple(u"onClick");
      });
      break;
    case TVclKind::RadioGroup:
      static_cast<TVclRadioGroupWidget*>(w)->ChoiceChanged = [this, alive] { if (alive) FireSimple(u"onClick"); };
      break;
    default: break;
  }
}

// Sees the events of the control and of its inner widgets before they do. Apart from key presses
// it returns false, so the widget still handles the event itself. Once the registry no longer
// knows the id, as during destruction, the event passes unseen.
bool TVclObject::Filter(QObject* watched, QEvent* event) {
  TVclEntry* e = FRegistry.Find(FId);
  if (!e) return false;
  QWidget* w = e->Widget;
  const unsigned events = EventsOf(FKind);
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      auto* target = static_cast<QWidget*>(watched);
      // A button released outside the widget is no click. The position is relative to the watched
      // widget, which for a memo is the viewport, so it is compared with that widget's rectangle
      // and not the control's.
      if ((events & evMouseClick) && m->button() == Qt::LeftButton && target->rect().contains(m->position().toPoint()))
        FireSimple(u"onClick");
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (events & evDblClick) FireSimple(u"onDblClick");
      break;
    case QEvent::Enter:
      if ((events & evMouseEnter) && watched == w) FireSimple(u"onMouseEnter");
      break;
    case QEvent::Leave:
      if ((events & evMouseLeave) && watched == w) FireSimple(u"onMouseLeave");
      break;
    case QEvent::Show:
      if (FKind == TVclKind::Form && watched == w) FireSimple(u"onShow");
      break;
    case QEvent::FocusIn:
      if (FKind == TVclKind::Edit && watched == w) {
        // Runs after the edit's own handling, which selects on Tab focus only.
        QPointer<QLineEdit> edit = static_cast<QLineEdit*>(w);
        const bool all = w->property("qarvinAutoSelect").toBool();
        // Queued, so the edit may be destroyed before the call runs; the QPointer is tested for
        // that. The autoSelect setting is read now, at the time the focus arrives.
        QMetaObject::invokeMethod(edit.data(), [edit, all] {
          if (!edit) return;
          if (all) edit->selectAll();
          else edit->deselect();
        }, Qt::QueuedConnection);
      }
      break;
    case QEvent::KeyPress:
      // A key that KeyPress sends again has already been offered to the script. FResending lets it
      // go through to the widget, and without it a handler that replaces characters would be
      // called again for its own replacement.
      if (watched == w && !FResending) return KeyPress(watched, static_cast<QKeyEvent*>(event));
      break;
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      if ((events & evKeyUp) && watched == w && !FResending) {
        // A key with no virtual-key code gives 0 and raises no event. The handler gets the code,
        // then Shift, Ctrl and Alt as booleans, the same as for onKeyDown.
        const int vk = VirtualKeyFromQt(k->key(), k->modifiers());
        if (vk)
          Fire(u"onKeyUp", {TVariant(vk), TVariant(bool(k->modifiers() & Qt::ShiftModifier)),
                            TVariant(bool(k->modifiers() & Qt::ControlModifier)), TVariant(bool(k->modifiers() & Qt::AltModifier))});
      }
      break;
    }
    default: break;
  }
  return false;
}

// Takes a key through several stages: onKeyDown, the keys left to the form, the memo's length
// limit, the opening of the combo list, and at last onKeyPress, whose result keeps, swallows or
// replaces the character. Returning true means the widget does not get the key.
bool TVclObject::KeyPress(QObject* watched, QKeyEvent* k) {
  const unsigned events = EventsOf(FKind);
  QWidget* w = static_cast<QWidget*>(watched);
  const int key = k->key();
  if ((events & evKeyDown)) {
    const int vk = VirtualKeyFromQt(key, k->modifiers());
    if (vk)
      Fire(u"onKeyDown", {TVariant(vk), TVariant(bool(k->modifiers() & Qt::ShiftModifier)),
                          TVariant(bool(k->modifiers() & Qt::ControlModifier)), TVariant(bool(k->modifiers() & Qt::AltModifier))});
    // The handler may have freed the control. Returning true then keeps the key from a widget that
    // is gone, and nothing below may touch w.
    if (!FRegistry.Find(FId)) return true;
  }
  // Keys the form handles (Enter, Escape, Tab) never become key presses of a control that does not
  // want them; a memo that does not take Enter hands it to the form's default button.
  const bool memo = FKind == TVclKind::Memo;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Just a memo with wantReturns goes on from here, and its Enter reaches onKeyPress as
    // character 13. The other controls return false, so that Qt passes an Enter they ignore up to
    // the form.
    if (!memo || !w->property("qarvinWantReturns").toBool()) {
      if (memo) {
        // A text edit would insert a line break for Enter and not pass it on, so the event is sent
        // to the window directly and kept from the memo.
        QCoreApplication::sendEvent(w->window(), k);
        return true;
      }
      return false;
    }
  }
  if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    // The one way past this test is Tab or Backtab in a memo that takes tabs. Escape is left to Qt
    // and the form for every class.
    if (!(memo && key != Qt::Key_Escape && !static_cast<QPlainTextEdit*>(w)->tabChangesFocus())) return false;
  }
  if (memo && !k->text().isEmpty() && k->text()[0] >= u' ') {
    // QPlainTextEdit has no length limit of its own, so typing is stopped here. Line breaks count
    // as two characters, so "ab\ncd" has length 6. With a selection the key is let through, since
    // it replaces text; a limit of 0 means none.
    const int limit = w->property("qarvinMaxLength").toInt();
    auto* m = static_cast<QPlainTextEdit*>(w);
    if (limit > 0 && !m->textCursor().hasSelection() && MemoText(*m).size() >= limit) return true;
  }
  if (FKind == TVclKind::ComboBox && w->property("qarvinAutoDropDown").toBool() && !k->text().isEmpty() &&
      k->text()[0] >= u' ') {
    auto* combo = static_cast<QComboBox*>(w);
    // An open list is left alone, as opening it again with each key would disturb the choice in
    // it.
    if (!combo->view()->isVisible()) combo->showPopup();
  }
  if (!(events & evKeyPress)) return false;
  const QString text = k->text();
  // onKeyPress carries one character code of up to 0xFF. Keys without text, such as the arrows,
  // and characters above that range go to the control without asking the script.
  if (text.size() != 1 || text[0].unicode() > 0xFF) return false;
  const char16_t ch = text[0].unicode();
  const std::optional<TVariant> r = Fire(u"onKeyPress", {TVariant(int(ch))});
  if (!FRegistry.Find(FId)) return true;
  if (!r) return false;
  TVariant code;
  // A result that is no number leaves the key as it is. ChangeType turns an empty value into 0, so
  // that swallows the key just like an explicit 0.
  if (ChangeType(*r, stI4, code) != S_Ok) return false;
  const char16_t to = char16_t(code.AsInt() & 0xFF);
  if (to == 0) return true;  // the handler swallowed the key
  if (to == ch) return false;
  // The script chose another character, so the original event is dropped and a new one is sent: 65
  // returned for "a" (97) types "A". Ctrl and Alt are left out of it, since with them the key
  // would act as a shortcut.
  QKeyEvent replaced(QEvent::KeyPress, KeyOfChar(to), k->modifiers() & Qt::ShiftModifier, QString(QChar(to)));
  FResending = true;
  QCoreApplication::sendEvent(watched, &replaced);
  FResending = false;
  return true;
}

// ---------------------------------------------------------------- form

TVCLForm::TVCLForm(TScriptHost& host, bool noArgs)
    : TVclObject(host, TVclKind::Form, new TVclFormWidget(&host.Form(), TVclRegistry::Of(host)), noArgs) {
  auto* form = static_cast<TVclFormWidget*>(E().Widget.data());
  form->setFixedSize(320, 240);
  // The base class registered the form before it had this size, so the base place is recorded
  // again.
  FRegistry.Rebase(E());
  auto dialog = [this]() -> TVclFormWidget& { return static_cast<TVclFormWidget&>(W()); };
  form->CloseQuery = [this] {
    // The handler gets true as its argument and decides by its result. A result that does not
    // convert to a boolean, or converts to false, keeps the form open.
    const std::optional<TVariant> r = Fire(u"onCloseQuery", {TVariant(true)});
    if (!r) return true;  // no handler, or one that failed
    TVariant ok;
    return ChangeType(*r, stBool, ok) == S_Ok && ok.AsBool();
  };
  form->Closed = [this] { FireSimple(u"onClose"); };
  Bind("showModal", [this, dialog](const TArgs&) {
    TVclFormWidget& f = dialog();
    if (f.isVisible()) throw TScriptError(formmsg::kAlreadyShown);
    // Centred over the main window, or on the screen if desktopCenter is set or the main window is
    // not visible. With no screen known the area is invalid and the form stays where it is.
    const QRect area = f.DesktopCenter || !FHost.Form().isVisible()
                           ? (f.screen() ? f.screen()->availableGeometry() : QRect())
                           : FHost.Form().frameGeometry();
    if (area.isValid()) f.move(area.center() - QPoint(f.width() / 2, f.height() / 2));
    // exec runs its own event loop, in which the script may free the form. The pointer is then
    // null, and the script gets 2, the same value that close passes on.
    QPointer<TVclFormWidget> guard(&f);
    const int result = f.exec();
    return TVariant(guard ? result : 2);
  });
  Bind("close", [dialog](const TArgs&) {
    TVclFormWidget& f = dialog();
    if (f.isVisible()) f.TryClose(2);
    return None();
  });
  Bind("desktopCenter", [dialog](const TArgs&) { return TVariant(dialog().DesktopCenter); },
       [dialog](const TArgs& a) { dialog().DesktopCenter = a.Bool(0); return None(); });
  Bind("alphaBlend", [dialog](const TArgs&) { return TVariant(dialog().property("qarvinAlphaBlend").toBool()); },
       [dialog](const TArgs& a) {
         TVclFormWidget& f = dialog();
         f.setProperty("qarvinAlphaBlend", a.Bool(0));
         // The alpha value is kept apart from the switch, so either can be set first. A value
         // never set counts as 255, fully opaque; 51 would give an opacity of 0.2.
         const QVariant v = f.property("qarvinAlphaValue");
         f.setWindowOpacity(a.Bool(0) ? (v.isValid() ? v.toInt() : 255) / 255.0 : 1.0);
         return None();
       });
  Bind("alphaBlendValue", [dialog](const TArgs&) {
    const QVariant v = dialog().property("qarvinAlphaValue");
    return TVariant(v.isValid() ? v.toInt() : 255);
  }, [dialog](const TArgs& a) {
    TVclFormWidget& f = dialog();
    const int value = std::clamp(a.Int(0), 0, 255);
    f.setProperty("qarvinAlphaValue", value);
    // With blending off the value is just remembered, and switching alphaBlend on applies it.
    if (f.property("qarvinAlphaBlend").toBool()) f.setWindowOpacity(value / 255.0);
    return None();
  });
}

TVCLForm::~TVCLForm() {
  // The form object owns its form: releasing it destroys the form and every control on it.
  FEvents.reset();
  if (TVclEntry* e = FRegistry.Find(FId)) {
    auto* form = static_cast<TVclFormWidget*>(e->Widget.data());
    // Both functions capture this object, which is being destroyed, so they are cleared before the
    // form goes. Freeing the form then neither asks onCloseQuery nor reports onClose.
    form->CloseQuery = nullptr;
    form->Closed = nullptr;
    FRegistry.Free(FId, true);
  }
}

// ---------------------------------------------------------------- controls

namespace {

// Makes the widget with the starting size of its class. It must not be called for a form: that
// case makes nothing, and show() would be called on a null pointer.
QWidget* MakeControl(TVclKind kind, QWidget* parent) {
  QWidget* w = nullptr;
  switch (kind) {
    case TVclKind::Label: {
      auto* l = new TVclLabelWidget(parent);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      l->FitToText();
      w = l;
      break;
    }
    case TVclKind::Edit:
      w = new QLineEdit(parent);
      w->resize(121, 21);
      // Read in Filter each time the edit gets the focus.
      w->setProperty("qarvinAutoSelect", true);
      break;
    case TVclKind::Memo: {
      auto* m = new QPlainTextEdit(parent);
      // Tab leaves the memo unless the script sets wantTabs, and both scroll bars are off to match
      // scrollBars reading 0. KeyPress reads qarvinWantReturns, so it must be set here for Enter
      // to make a new line.
      m->setTabChangesFocus(true);
      m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      m->setProperty("qarvinWantReturns", true);
      m->resize(185, 89);
      w = m;
      break;
    }
    case TVclKind::Button: {
      auto* b = new QPushButton(parent);
      // In a dialog Qt makes push buttons automatic default buttons, which would let a button with
      // the focus take over Enter. Here that is up to defaultBtn.
      b->setAutoDefault(false);
      b->resize(75, 25);
      w = b;
      break;
    }
    case TVclKind::ComboBox: {
      auto* c = new TVclComboWidget(parent);
      c->setEditable(true);
      // Otherwise Enter in the edit field would add the typed text to the list.
      c->setInsertPolicy(QComboBox::NoInsert);
      c->setMaxVisibleItems(8);
      c->resize(145, 21);
      w = c;
      break;
    }
    case TVclKind::ListBox: w = new QListWidget(parent); w->resize(121, 97); break;
    case TVclKind::CheckBox: w = new QCheckBox(parent); w->resize(97, 17); break;
    case TVclKind::Panel: w = new TVclPanelWidget(parent); w->resize(185, 41); break;
    case TVclKind::GroupBox: w = new QGroupBox(parent); w->resize(185, 105); break;
    case TVclKind::RadioButton: w = new QRadioButton(parent); w->resize(113, 17); break;
    case TVclKind::RadioGroup: w = new TVclRadioGroupWidget(parent); w->resize(185, 105); break;
    case TVclKind::Form: break;
  }
  // A child created after its parent is on the screen stays hidden until it is shown, and visible
  // is read from that same flag.
  w->show();
  return w;
}

// The edit field of an edit or combo box (none for a combo box that only offers its items).
QLineEdit* LineOf(QWidget& w) {
  if (auto* line = qobject_cast<QLineEdit*>(&w)) return line;
  if (auto* combo = qobject_cast<QComboBox*>(&w)) return combo->lineEdit();
  return nullptr;
}

}  // namespace

// Offers the members of all control classes at once and leaves it to Bind to drop those that the
// class does not have. The accessors below go through W() on every call and cast without a check,
// so a handler may use an accessor only if each class with that member has that widget type. Names
// that classes share with different widgets are bound under a test of the kind.
TVCLControl::TVCLControl(TScriptHost& host, TVclKind kind, QWidget* parent, bool noArgs)
    : TVclObject(host, kind, MakeControl(kind, parent), noArgs) {
  TVclEntry& entry = E();
  if (kind == TVclKind::Button) FRegistry.HookButton(entry);
  Realign();

  auto line = [this]() -> QLineEdit* { return LineOf(W()); };
  auto memo = [this]() -> QPlainTextEdit& { return static_cast<QPlainTextEdit&>(W()); };
  auto combo = [this]() -> TVclComboWidget& { return static_cast<TVclComboWidget&>(W()); };
  auto list = [this]() -> QListWidget& { return static_cast<QListWidget&>(W()); };
  auto label = [this]() -> TVclLabelWidget& { return static_cast<TVclLabelWidget&>(W()); };
  auto group = [this]() -> TVclRadioGroupWidget& { return static_cast<TVclRadioGroupWidget&>(W()); };
  const bool isMemo = kind == TVclKind::Memo, isCombo = kind == TVclKind::ComboBox;

  // ---- text
  Bind("text", [=, this](const TArgs&) -> TVariant {
    if (isMemo) return U(MemoText(memo()));
    if (isCombo) return U(combo().currentText());
    return U(line()->text());
  }, [=, this](const TArgs& a) {
    // A combo box without an edit field can show nothing but its items, so the text picks the item
    // that equals it, case included; if there is none, findText gives -1 and the choice is
    // cleared.
    const QString text = Q(a.Str(0));
    if (isMemo) memo().setPlainText(NormalizeBreaks(text));
    else if (isCombo && !combo().isEditable()) combo().setCurrentIndex(combo().findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    else if (isCombo) combo().setEditText(text);
    else line()->setText(text);
    return None();
  });
  Bind("selStart", [=, this](const TArgs&) -> TVariant {
    if (isMemo) return MemoOffset(memo(), memo().textCursor().selectionStart());
    QLineEdit* l = line();
    // A combo box that only offers its items has no line edit, so the selection members read as 0
    // or empty and their setters do nothing.
    if (!l) return 0;
    // With a selection the cursor may stand at either end of it, so the start is asked for
    // separately.
    return l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
  }, [=, this](const TArgs& a) {
    if (isMemo) {
      QTextCursor c = memo().textCursor();
      // textCursor() returns a copy, so nothing moves until setTextCursor. Without KeepAnchor the
      // anchor moves along, and an existing selection is dropped.
      c.setPosition(DocPosition(memo(), std::max(0, a.Int(0))));
      memo().setTextCursor(c);
    } else if (QLineEdit* l = line()) {
      l->setCursorPosition(std::clamp(a.Int(0), 0, int(l->text().size())));
    }
    return None();
  });
  Bind("selLength", [=, this](const TArgs&) -> TVariant {
    if (isMemo) {
      const QTextCursor c = memo().textCursor();
      // Both ends are converted before subtracting, so that a break inside the selection counts as
      // two: selecting "b\nc" in "ab\ncd" gives 5 - 1 = 4.
      return MemoOffset(memo(), c.selectionEnd()) - MemoOffset(memo(), c.selectionStart());
    }
    QLineEdit* l = line();
    return l ? int(l->selectedText().size()) : 0;
  }, [=, this](const TArgs& a) {
    if (isMemo) {
      QTextCursor c = memo().textCursor();
      const int start = MemoOffset(memo(), c.selectionStart());
      // Puts cursor and anchor at the start first, then moves the cursor alone. In "ab\ncd" with
      // start 1 and length 4, offset 5 becomes position 4, which selects "b\nc".
      c.setPosition(c.selectionStart());
      c.setPosition(DocPosition(memo(), start + std::max(0, a.Int(0))), QTextCursor::KeepAnchor);
      memo().setTextCursor(c);
    } else if (QLineEdit* l = line()) {
      const int start = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
      // The length is cut to what is left behind the start, so a length too large selects up to
      // the end.
      l->setSelection(start, std::clamp(a.Int(0), 0, int(l->text().size()) - start));
    }
    return None();
  });
  Bind("selText", [=, this](const TArgs&) -> TVariant {
    // Qt separates the lines of selected text with U+2029, not with a line feed.
    if (isMemo) return U(memo().textCursor().selectedText().replace(QChar(0x2029), QStringLiteral("\r\n")));
    QLineEdit* l = line();
    return l ? U(l->selectedText()) : std::u16string();
  }, [=, this](const TArgs& a) {
    // Replaces the selection, or inserts at the cursor if there is none; insert() of the line edit
    // does the same.
    if (isMemo) memo().insertPlainText(NormalizeBreaks(Q(a.Str(0))));
    else if (QLineEdit* l = line()) l->insert(Q(a.Str(0)));
    return None();
  });
  Bind("selectAll", [=, this](const TArgs&) {
    if (isMemo) memo().selectAll();
    else if (QLineEdit* l = line()) l->selectAll();
    return None();
  });
  Bind("maxLength", [this](const TArgs&) { return TVariant(W().property("qarvinMaxLength").toInt()); }, [=, this](const TArgs& a) {
    const int limit = std::max(0, a.Int(0));
    W().setProperty("qarvinMaxLength", limit);
    // 0 means no limit, and 32767 is the line edit's own default. The property also keeps the
    // limit for a memo, where KeyPress reads it, and for a combo box that gets an edit field
    // later.
    if (QLineEdit* l = line()) l->setMaxLength(limit > 0 ? limit : 32767);
    return None();
  });
  Bind("clearSelection", [=, this](const TArgs&) {
    // The cursor is a copy, yet its edits go to the document. For the line edit the selection is
    // tested first, because del() without one deletes the character behind the cursor.
    if (isMemo) memo().textCursor().removeSelectedText();
    else if (QLineEdit* l = line(); l && l->hasSelectedText()) l->del();
    return None();
  });
  Bind("clearUndo", [=, this](const TArgs&) {
    if (isMemo) {
      memo().document()->clearUndoRedoStacks();
    } else if (QLineEdit* l = line()) {
      // The edit keeps no history that can be dropped alone: setting the same text drops it.
      const QSignalBlocker quiet(l);
      // setText also clears the modified flag and the selection and moves the cursor, so these are
      // saved here and put back afterwards. The signals are blocked meanwhile, so the script sees
      // no onChange.
      const bool modified = l->isModified();
      const int start = l->hasSelectedText() ? l->selectionStart() : -1, length = int(l->selectedText().size());
      const int cursor = l->cursorPosition();
      l->setText(l->text());
      l->setModified(modified);
      if (start >= 0) l->setSelection(start, length);
      else l->setCursorPosition(cursor);
    }
    return None();
  });
  Bind("copyToClipboard", [=, this](const TArgs&) { if (isMemo) memo().copy(); else line()->copy(); return None(); });
  Bind("cutToClipboard", [=, this](const TArgs&) { if (isMemo) memo().cut(); else line()->cut(); return None(); });
  Bind("pasteFromClipboard", [=, this](const TArgs&) { if (isMemo) memo().paste(); else line()->paste(); return None(); });
  Bind("undo", [=, this](const TArgs&) { if (isMemo) memo().undo(); else line()->undo(); return None(); });
  Bind("canUndo", [=, this](const TArgs&) {
    return TVariant(isMemo ? memo().document()->isUndoAvailable() : line()->isUndoAvailable());
  });
  Bind("modified", [=, this](const TArgs&) { return TVariant(isMemo ? memo().document()->isModified() : line()->isModified()); },
       [=, this](const TArgs& a) {
         if (isMemo) memo().document()->setModified(a.Bool(0));
         else line()->setModified(a.Bool(0));
         return None();
       });
  Bind("readOnly", [=, this](const TArgs&) { return TVariant(isMemo ? memo().isReadOnly() : line()->isReadOnly()); },
       [=, this](const TArgs& a) {
         if (isMemo) memo().setReadOnly(a.Bool(0));
         else line()->setReadOnly(a.Bool(0));
         return None();
       });
  Bind("autoSelect", [this](const TArgs&) { return TVariant(W().property("qarvinAutoSelect").toBool()); },
       [this](const TArgs& a) { W().setProperty("qarvinAutoSelect", a.Bool(0)); return None(); });
  Bind("hideSelection", [this](const TArgs&) { return TVariant(E().HideSelection); }, [this](const TArgs& a) {
    E().HideSelection = a.Bool(0);
    ApplyColors();
    return None();
  });
  Bind("passwordChar", [this](const TArgs&) { return TVariant(U(W().property("qarvinPasswordChar").toString())); },
       [=, this](const TArgs& a) {
         // Keeps one character at most, for reading back. The display depends just on whether
         // there is one: Qt then shows its own password mark, whatever the character is.
         const QString mark = Q(a.Str(0)).left(1);
         W().setProperty("qarvinPasswordChar", mark);
         line()->setEchoMode(mark.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
         return None();
       });
  // The combo box, list box and radio group get their clear further down, where it empties the
  // items.
  if (kind == TVclKind::Edit || isMemo) {
    Bind("clear", [=, this](const TArgs&) { if (isMemo) memo().clear(); else line()->clear(); return None(); });
  }

  // ---- memo
  Bind("scrollBars", [this](const TArgs&) { return TVariant(W().property("qarvinScrollBars").toInt()); }, [=, this](const TArgs& a) {
    // Bit 1 is the horizontal bar and bit 2 the vertical one, so 3 shows both. The bars are either
    // shown or off, whatever the length of the text.
    const int bars = std::clamp(a.Int(0), 0, 3);
    W().setProperty("qarvinScrollBars", bars);
    memo().setHorizontalScrollBarPolicy(bars & 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    memo().setVerticalScrollBarPolicy(bars & 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    return None();
  });
  Bind("wantReturns", [this](const TArgs&) { return TVariant(W().property("qarvinWantReturns").toBool()); },
       [this](const TArgs& a) { W().setProperty("qarvinWantReturns", a.Bool(0)); return None(); });
  Bind("wantTabs", [=](const TArgs&) { return TVariant(!memo().tabChangesFocus()); },
       [=](const TArgs& a) { memo().setTabChangesFocus(!a.Bool(0)); return None(); });
  // Memo and label both have a wordWrap but need different casts, so each is bound for its own
  // class. Bound without the test, one handler would also meet the other class's widget.
  if (isMemo) {
    Bind("wordWrap", [=](const TArgs&) { return TVariant(memo().lineWrapMode() != QPlainTextEdit::NoWrap); },
         [=](const TArgs& a) {
           memo().setLineWrapMode(a.Bool(0) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
           return None();
         });
  }

  // ---- item lists
  TItems items;
  // terminateLast decides whether a saved file ends with a line break. A memo switches it off
  // because its text is written as it stands.
  bool hasItems = true, terminateLast = true;
  switch (kind) {
    case TVclKind::Memo:
      items = ListItems([memo] { return MemoLines(memo()); },
                        [memo](const QStringList& l) { memo().setPlainText(l.join(u'\n')); });
      terminateLast = false;
      break;
    case TVclKind::ComboBox:
      items.All = [combo] {
        QStringList l;
        for (int i = 0; i < combo().count(); ++i) l.append(combo().itemText(i));
        return l;
      };
      items.SetAll = [combo](const QStringList& l) {
        TVclComboWidget& c = combo();
        // clear() empties the edit field, and the first item added to an empty combo box becomes
        // the current one and fills the field. So the text is saved here and put back after the
        // change.
        const QString text = c.currentText();
        c.clear();
        c.addItems(l);
        if (c.isEditable()) c.setEditText(text);
      };
      items.Count = [combo] { return combo().count(); };
      items.Get = [combo](int i) { return combo().itemText(i); };
      items.Set = [combo](int i, const QString& s) { combo().setItemText(i, s); };
      items.Insert = [combo](int i, const QString& s) {
        TVclComboWidget& c = combo();
        // Inserting into an empty combo box makes the new item current, which would overwrite what
        // stands in the edit field.
        const QString text = c.currentText();
        c.insertItem(i, s);
        if (c.isEditable()) c.setEditText(text);
      };
      items.Remove = [combo](int i) { combo().removeItem(i); };
      break;
    case TVclKind::ListBox:
      items.All = [list] {
        QStringList l;
        for (int i = 0; i < list().count(); ++i) l.append(list().item(i)->text());
        return l;
      };
      items.SetAll = [list](const QStringList& l) { list().clear(); list().addItems(l); };
      items.Count = [list] { return list().count(); };
      items.Get = [list](int i) { return list().item(i)->text(); };
      items.Set = [list](int i, const QString& s) { list().item(i)->setText(s); };
      items.Insert = [list](int i, const QString& s) { list().insertItem(i, s); };
      // takeItem removes the item from the list and hands over its ownership, so it has to be
      // deleted here.
      items.Remove = [list](int i) { delete list().takeItem(i); };
      break;
    case TVclKind::RadioGroup:
      items = ListItems([group] { return group().Items(); }, [group](const QStringList& l) { group().SetItems(l); });
      break;
    default: hasItems = false; break;
  }
  if (hasItems) {
    // Called when items come in through add, insert or loadFromFile and when sorted is set. In a
    // sorted list the index given to insert therefore does not last, while move and exchange leave
    // the order they make.
    auto sortIfSorted = [this, kind] {
      QWidget& w = W();
      if (!w.property("qarvinSorted").toBool()) return;
      if (kind == TVclKind::ComboBox) static_cast<QComboBox&>(w).model()->sort(0);
      if (kind == TVclKind::ListBox) static_cast<QListWidget&>(w).sortItems();
    };
    // extra is 1 for insert, which may also name the place behind the last item: with 3 items
    // insert takes 0 to 3, the other members 0 to 2. What is out of range throws before the list
    // is touched.
    auto check = [items](int index, int extra = 0) {
      if (index < 0 || index >= items.Count() + extra) IndexError(index);
    };
    Bind("add", [=, this](const TArgs& a) { W(); items.Insert(items.Count(), Q(a.Str(0))); sortIfSorted(); return None(); });
    Bind("insert", [=, this](const TArgs& a) {
      W();
      check(a.Int(0), 1);
      items.Insert(a.Int(0), Q(a.Str(1)));
      sortIfSorted();
      return None();
    });
    Bind("remove", [=, this](const TArgs& a) { W(); check(a.Int(0)); items.Remove(a.Int(0)); return None(); });
    Bind("move", [=, this](const TArgs& a) {
      W();
      const int from = a.Int(0), to = a.Int(1);
      check(from);
      if (from == to) return None();
      check(to);
      // The target index counts in the list without the moved item: moving 0 to 2 in a, b, c first
      // leaves b, c and then gives b, c, a. Since to was checked against the full list, it is at
      // most the shortened count, which Insert accepts.
      const QString s = items.Get(from);
      items.Remove(from);
      items.Insert(to, s);
      return None();
    });
    Bind("exchange", [=, this](const TArgs& a) {
      W();
      const int i = a.Int(0), j = a.Int(1);
      check(i);
      check(j);
      const QString s = items.Get(i);
      items.Set(i, items.Get(j));
      items.Set(j, s);
      return None();
    });
    Bind("indexOf", [=, this](const TArgs& a) {
      W();
      return TVariant(int(items.All().indexOf(Q(a.Str(0)))));
    });
    Bind("count", [=, this](const TArgs&) { W(); return TVariant(items.Count()); });
    // One pair of handlers serves two member names; Bind takes up whichever the class's interface
    // has.
    THandler getItem = [=, this](const TArgs& a) { W(); check(a.Int(0)); return TVariant(U(items.Get(a.Int(0)))); };
    THandler putItem = [=, this](const TArgs& a) { W(); check(a.Int(0)); items.Set(a.Int(0), Q(a.Str(1))); return None(); };
    Bind("itemText", getItem, putItem);
    Bind("lines", getItem, putItem);
    Bind("beginUpdate", [this](const TArgs&) {
      QWidget& w = W();
      // Calls may be nested: the property counts them, painting stops at the first beginUpdate and
      // resumes at the matching last endUpdate. An endUpdate too many finds depth 0 and does
      // nothing.
      const int depth = w.property("qarvinUpdating").toInt();
      if (depth == 0) w.setUpdatesEnabled(false);
      w.setProperty("qarvinUpdating", depth + 1);
      return None();
    });
    Bind("endUpdate", [this](const TArgs&) {
      QWidget& w = W();
      const int depth = w.property("qarvinUpdating").toInt();
      if (depth <= 0) return None();
      w.setProperty("qarvinUpdating", depth - 1);
      if (depth == 1) w.setUpdatesEnabled(true);
      return None();
    });
    Bind("saveToFile", [=, this](const TArgs& a) {
      W();
      // A memo is written as a single item holding its whole text. Going through the lines would
      // lose a break at the very end, which MemoLines drops.
      const QStringList lines = isMemo ? QStringList{MemoText(memo())} : items.All();
      if (!SaveListFile(Q(a.Str(0)), lines, terminateLast)) throw TScriptError(a.Str(0) + formmsg::kCannotCreate);
      return None();
    });
    Bind("loadFromFile", [=, this](const TArgs& a) {
      W();
      QStringList lines;
      // The items are replaced after the file has been read, so a file that cannot be opened
      // leaves the list as it was.
      if (!LoadListFile(Q(a.Str(0)), lines)) throw TScriptError(a.Str(0) + formmsg::kCannotOpen);
      items.SetAll(lines);
      sortIfSorted();
      return None();
    });
    if (kind != TVclKind::Memo) {
      Bind("clear", [=, this](const TArgs&) {
        W();
        items.SetAll({});
        // SetAll puts the text of the edit field back, so it has to be emptied separately, and
        // after the items.
        if (isCombo) combo().setEditText(QString());
        return None();
      });
    }
    Bind("sorted", [this](const TArgs&) { return TVariant(W().property("qarvinSorted").toBool()); }, [=, this](const TArgs& a) {
      W().setProperty("qarvinSorted", a.Bool(0));
      sortIfSorted();
      return None();
    });
  }

  // ---- chosen item
  Bind("itemIndex", [=, this](const TArgs&) -> TVariant {
    switch (FKind) {
      case TVclKind::ComboBox: return combo().currentIndex();
      // A list can have a current row that is not selected. It counts as no choice and reads as
      // -1.
      case TVclKind::ListBox: return list().currentItem() && list().currentItem()->isSelected() ? list().currentRow() : -1;
      default: return group().ItemIndex();
    }
  }, [=, this](const TArgs& a) {
    const int index = a.Int(0);
    switch (FKind) {
      // An index out of range clears the choice instead of raising an error; the list box does the
      // same.
      case TVclKind::ComboBox: combo().setCurrentIndex(index >= 0 && index < combo().count() ? index : -1); break;
      case TVclKind::ListBox: {
        QListWidget& l = list();
        // Set just for the duration of the change and taken back below. Left on, it would keep the
        // user's later choices from raising onClick.
        l.setProperty("qarvinSettingIndex", true);
        if (index >= 0 && index < l.count()) l.setCurrentRow(index);
        else {
          l.clearSelection();
          l.setCurrentRow(-1);
        }
        l.setProperty("qarvinSettingIndex", false);
        break;
      }
      default: group().SetItemIndex(index); break;
    }
    return None();
  });
  Bind("columns", [=, this](const TArgs&) -> TVariant {
    if (FKind == TVclKind::RadioGroup) return group().Columns();
    return W().property("qarvinColumns").toInt();
  }, [=, this](const TArgs& a) {
    if (FKind == TVclKind::RadioGroup) {
      group().SetColumns(a.Int(0));
      return None();
    }
    QListWidget& l = list();
    const int columns = std::max(0, a.Int(0));
    l.setProperty("qarvinColumns", columns);
    // Columns: the items flow down and then into the next column, which scrolls sideways.
    l.setFlow(QListView::TopToBottom);
    l.setWrapping(columns > 0);
    // The cell width comes from the viewport as it is now: 120 pixels with 3 columns give cells of
    // 40. With 0 columns the empty size removes the grid, and the list is a single column again.
    l.setGridSize(columns > 0 ? QSize(std::max(1, l.viewport()->width() / columns), l.fontMetrics().height() + 2) : QSize());
    return None();
  });
  Bind("scrollWidth", [this](const TArgs&) { return TVariant(W().property("qarvinScrollWidth").toInt()); }, [=, this](const TArgs& a) {
    QListWidget& l = list();
    const int width = std::max(0, a.Int(0));
    l.setProperty("qarvinScrollWidth", width);
    // The value does not change the items. It decides whether the horizontal bar is shown all the
    // time, which it is once the value exceeds the visible width.
    l.setHorizontalScrollBarPolicy(width > l.viewport()->width() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    return None();
  });
  Bind("tabWidth", [this](const TArgs&) { return TVariant(W().property("qarvinTabWidth").toInt()); }, [this](const TArgs& a) {
    W().setProperty("qarvinTabWidth", std::max(0, a.Int(0)));
    return None();
  });
  Bind("topIndex", [=](const TArgs&) {
    // Asks which item lies just inside the upper left corner of the view. An empty list has none
    // there and reads as 0.
    const QModelIndex top = list().indexAt(QPoint(2, 2));
    return TVariant(top.isValid() ? top.row() : 0);
  }, [=](const TArgs& a) {
    // item() returns null for an index out of range, so such a call does nothing.
    if (QListWidgetItem* item = list().item(a.Int(0))) list().scrollToItem(item, QAbstractItemView::PositionAtTop);
    return None();
  });

  // ---- combo box
  Bind("deleteSelected", [=](const TArgs&) {
    if (combo().currentIndex() >= 0) combo().removeItem(combo().currentIndex());
    return None();
  });
  Bind("dropDownCount", [=](const TArgs&) { return TVariant(combo().maxVisibleItems()); },
       [=](const TArgs& a) { combo().setMaxVisibleItems(std::max(1, a.Int(0))); return None(); });
  Bind("autoCloseUp", [this](const TArgs&) { return TVariant(W().property("qarvinAutoCloseUp").toBool()); },
       [this](const TArgs& a) { W().setProperty("qarvinAutoCloseUp", a.Bool(0)); return None(); });
  Bind("autoDropDown", [this](const TArgs&) { return TVariant(W().property("qarvinAutoDropDown").toBool()); },
       [this](const TArgs& a) { W().setProperty("qarvinAutoDropDown", a.Bool(0)); return None(); });
  auto applyCompleter = [combo] {
    TVclComboWidget& c = combo();
    if (QLineEdit* l = c.lineEdit()) {
      // The property is stored as a negative because one that was never set reads as false, which
      // makes completion the default. An existing completer is kept. A new one belongs to the line
      // edit and goes with it.
      if (c.property("qarvinNoAutoComplete").toBool()) l->setCompleter(nullptr);
      else if (!l->completer()) {
        auto* completer = new QCompleter(c.model(), l);
        completer->setCompletionMode(QCompleter::InlineCompletion);
        l->setCompleter(completer);
      }
    }
  };
  Bind("autoComplete", [=](const TArgs&) { return TVariant(!combo().property("qarvinNoAutoComplete").toBool()); },
       [=](const TArgs& a) {
         combo().setProperty("qarvinNoAutoComplete", !a.Bool(0));
         applyCompleter();
         return None();
       });
  Bind("dropDownList", [=](const TArgs&) { return TVariant(!combo().isEditable()); }, [=, this](const TArgs& a) {
    TVclComboWidget& c = combo();
    // Making the box editable creates a new line edit, which knows nothing of the earlier
    // settings. The length limit, the event filter and the completer therefore have to be applied
    // again, or the script would lose the events of the edit field. Installing the filter twice on
    // one object does not double the events.
    c.setEditable(!a.Bool(0));
    if (QLineEdit* l = c.lineEdit()) {
      c.setInsertPolicy(QComboBox::NoInsert);
      const int limit = c.property("qarvinMaxLength").toInt();
      if (limit > 0) l->setMaxLength(limit);
      l->installEventFilter(FEvents.get());
      applyCompleter();
    }
    return None();
  });

  // ---- buttons
  Bind("click", [this](const TArgs&) { static_cast<QPushButton&>(W()).click(); return None(); });
  Bind("cancelBtn", [this](const TArgs&) { return TVariant(E().CancelBtn); },
       [this](const TArgs& a) { E().CancelBtn = a.Bool(0); return None(); });
  Bind("defaultBtn", [this](const TArgs&) { return TVariant(E().DefaultBtn); }, [this](const TArgs& a) {
    E().DefaultBtn = a.Bool(0);
    // The entry's flag is what the property reads back; setDefault gives the button Qt's own
    // default mark as well.
    static_cast<QPushButton&>(W()).setDefault(a.Bool(0));
    return None();
  });
  Bind("modalResult", [this](const TArgs&) { return TVariant(E().ModalResult); },
       [this](const TArgs& a) { E().ModalResult = a.Int(0); return None(); });
  // Check boxes and radio buttons share this handler through their common base class.
  Bind("checked", [this](const TArgs&) { return TVariant(static_cast<QAbstractButton&>(W()).isChecked()); },
       [this](const TArgs& a) { static_cast<QAbstractButton&>(W()).setChecked(a.Bool(0)); return None(); });

  // ---- label
  Bind("transparent", [=](const TArgs&) { return TVariant(label().Transparent); }, [=, this](const TArgs& a) {
    label().Transparent = a.Bool(0);
    // ApplyColors decides whether the label fills its background, so the flag takes effect there.
    ApplyColors();
    return None();
  });
  Bind("autoSize", [=](const TArgs&) { return TVariant(label().AutoSize); }, [=](const TArgs& a) {
    label().AutoSize = a.Bool(0);
    label().FitToText();
    return None();
  });
  Bind("showAccelChar", [=](const TArgs&) { return TVariant(label().ShowAccelChar); }, [=](const TArgs& a) {
    label().ShowAccelChar = a.Bool(0);
    label().UpdateCaption();
    return None();
  });
  if (kind == TVclKind::Label) {
    Bind("wordWrap", [=](const TArgs&) { return TVariant(label().wordWrap()); }, [=](const TArgs& a) {
      label().setWordWrap(a.Bool(0));
      label().FitToText();
      return None();
    });
  }
  Bind("alignment", [=](const TArgs&) {
    const Qt::Alignment h = label().alignment() & Qt::AlignHorizontal_Mask;
    return TVariant(h & Qt::AlignRight ? 1 : h & Qt::AlignHCenter ? 2 : 0);
  }, [=](const TArgs& a) {
    static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // The values are 0 left, 1 right and 2 centre, in the order of the table, and others are
    // clamped to the nearest. setAlignment replaces both directions, so the top alignment has to
    // be given again.
    label().setAlignment(h[std::clamp(a.Int(0), 0, 2)] | Qt::AlignTop);
    return None();
  });
  Bind("setFocusControl", [=, this](const TArgs& a) {
    TVclLabelWidget& l = label();
    // Anything that is not an object, null included, removes the link between the label and its
    // control.
    if (a[0].Kind() != TVariant::Object || !a[0].AsObject()) {
      l.FocusControl = nullptr;
    } else {
      std::vector<TVariant> none;
      TVariant pointer, id;
      std::u16string error;
      const THResult hr = a[0].AsObject()->CallByName(u"getVCLPointer", none, pointer, error);
      if (hr == Disp_E_Exception) throw TScriptError(error);
      if (hr != S_Ok) throw TScriptError(scriptmsg::kMemberNotFound);
      // The object may come from the script, so its answer is converted and looked up like a
      // parent's in newVCLObject. An answer that is no number is reported in the same way as a
      // control that no longer exists.
      TVclEntry* target = ChangeType(pointer, stI4, id) == S_Ok ? FRegistry.Find(int(id.AsInt())) : nullptr;
      if (!target) throw TScriptError(formmsg::kControlGone);
      l.FocusControl = FRegistry.FocusTarget(*target);
    }
    l.UpdateCaption();
    return None();
  });
}

}  // namespace qarvin
