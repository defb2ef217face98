/*
 * Completes words, tag names, attributes and attribute values while text is typed. TCompletion
 * filters the application's events, recognises a trigger in the active editor, reads the matching
 * dictionary and opens a TCompForm. From then on the popup's list has the focus: the popup filters
 * its keys, passes the accepted ones to the editor and narrows the list through TCompModel. FTyped
 * has to mirror the text between FWordStart and the caret, so each step changes both. Choosing an
 * entry replaces the whole word at FWordStart, and an attribute with values turns the same popup
 * into a value list.
 */
#include "shell/tools/CompForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "settings/Settings.h"
#include "shell/QarvinMainForm.h"
#include "syntax/Foundation.h"

namespace qarvin {
namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
// Red is in the high byte here, the opposite order to the colours in the settings file: 0xFF8000
// has red 0xFF and blue 0.
QColor Rgb(TCompColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// How far back from the caret the word or the open tag is looked for: a keystroke never reads the
// whole document.
constexpr int kLookBack = 4096;

pugi::xml_node CompleteNode(TSettingsDocument& settings) {
  return GetNode(GetNode(GetNode(settings.Root(), "Common"), "Options"), "Complete");
}

// One cell: the selection's colour across it, the text 5 pixels from its left edge in the entry's
// colour and font. Drawn here rather than by a style sheet, which would cost more than the list.
class TCompDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    // Fills in the text and font from the model's DisplayRole and FontRole.
    initStyleOption(&o, index);
    if (o.state & QStyle::State_Selected) p->fillRect(o.rect, o.palette.highlight());
    p->save();
    p->setFont(o.font);
    // The pen comes straight from the model, so an entry keeps its own colour in the selected row
    // too.
    p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    p->drawText(o.rect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, o.text);
    p->restore();
  }
};

}  // namespace

// ---- the list ------------------------------------------------------------------------------------

TCompModel::TCompModel(TCompDictionary dictionary, QObject* parent)
    : QAbstractTableModel(parent), FDictionary(std::move(dictionary)) {}

// A flat table: rows have no children. While FAll is set the rows are the dictionary's entries
// themselves and FRows is not consulted.
int TCompModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(FAll ? FDictionary.Entries.size() : FRows.size());
}

int TCompModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

// Translates a visible row to a dictionary entry: with FRows {4, 9}, row 1 is entry 9. The pointer
// leads into this model's dictionary and lasts no longer than the model. A row out of range gives
// nullptr.
const TCompRec* TCompModel::Entry(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return &FDictionary.Entries[static_cast<std::size_t>(FAll ? row : FRows[static_cast<std::size_t>(row)])];
}

// Column 0 is the word and column 1 its hint. Only the word gets a font of its own, bold and in
// the dictionary's face if one is named; the hint falls back to the list's font.
QVariant TCompModel::data(const QModelIndex& index, int role) const {
  const TCompRec* r = Entry(index.row());
  if (!r) return {};
  const bool word = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole: return Q(word ? r->Word : r->Hint);
    case Qt::ForegroundRole: return Rgb(word ? r->WordColor : r->HintColor);
    case Qt::FontRole:
      if (word) {
        QFont f;
        if (!FDictionary.Face.empty()) f.setFamily(Q(FDictionary.Face));
        f.setBold(true);
        return f;
      }
      return {};
    default: return {};
  }
}

// An empty vector means "show everything", not "show nothing", so a filter without matches brings
// the full list back. FAll has to be read before the vector is moved away.
void TCompModel::Show(std::vector<int> rows) {
  beginResetModel();
  FAll = rows.empty();
  FRows = std::move(rows);
  endResetModel();
}

// ---- the popup -----------------------------------------------------------------------------------

TCompForm::TCompForm(TWideEditor* editor, TCompDictionary dictionary, TMode mode, int wordStart, QWidget* parent)
    : QFrame(parent, Qt::Popup), FEditor(editor), FMode(mode), FWordStart(wordStart) {
  setObjectName(mode == Values ? QStringLiteral("TValueForm") : QStringLiteral("TCompForm"));
  // Closing also deletes the popup, which is why TCompletion holds it in a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::Box);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  FList = new QTreeView(this);
  FList->setObjectName(QStringLiteral("CompList"));
  // Both colours are taken out before the dictionary is moved into the model; afterwards the
  // parameter can no longer be relied on.
  const TCompColor selColor = dictionary.SelColor;
  const std::optional<TCompColor> bgColor = dictionary.BgColor;
  FModel = new TCompModel(std::move(dictionary), this);
  FList->setModel(FModel);
  FList->setHeaderHidden(true);
  FList->setRootIsDecorated(false);
  FList->setUniformRowHeights(true);
  FList->setItemsExpandable(false);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Fixed column widths: measuring every word to fit the column would cost more than the list.
  FList->header()->setStretchLastSection(true);
  FList->header()->setSectionResizeMode(QHeaderView::Interactive);
  FList->setItemDelegate(new TCompDelegate(FList));
  QPalette p = FList->palette();
  if (bgColor) p.setColor(QPalette::Base, Rgb(*bgColor));
  p.setColor(QPalette::Highlight, Rgb(selColor));
  p.setColor(QPalette::HighlightedText, Qt::black);
  FList->setPalette(p);
  // The list holds the keyboard focus, so its keys are caught here before the view can use them
  // for its own search or navigation.
  FList->installEventFilter(this);
  connect(FList, &QAbstractItemView::doubleClicked, this, [this] { Choose(); });
  column->addWidget(FList);
  setFocusProxy(FList);
}

void TCompForm::SetTyped(std::u16string typed) {
  FTyped = std::move(typed);
  FClosingTag = !FTyped.empty() && FTyped.front() == u'/';
  Filter();
}

// With matches the first row is selected, so Enter inserts it at once. Without any, the whole list
// is shown with nothing selected, and Enter then closes the popup and leaves the text alone.
void TCompForm::Filter() {
  std::vector<int> rows = FilterCompWords(FModel->Dictionary().Entries, FTyped);
  const bool found = !rows.empty();
  FModel->Show(std::move(rows));
  if (found) {
    FList->setCurrentIndex(FModel->index(0, 0));
  } else {
    FList->clearSelection();
    FList->setCurrentIndex(QModelIndex());
    FList->scrollToTop();
  }
}

// Places the popup by the caret's screen position, then pulls it back into the screen's work area.
// It is also called on a popup already open, to move it to a new caret position.
void TCompForm::Popup(const QSize& size) {
  resize(size);
  FList->setColumnWidth(0, std::max(60, FList->viewport()->width() * 3 / 5));
  if (FEditor) {
    const QPoint caret = FEditor->viewport()->mapToGlobal(FEditor->CaretClientPoint());
    const QScreen* screen = FEditor->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 4096, 4096);
    int x = caret.x();
    // QRect::right() is the last pixel inside, hence the + 1. With the work area ending at 1000, a
    // caret at 900 and a width of 250, x becomes 750.
    if (x + width() > work.right() + 1) x = work.right() + 1 - width();
    int y = caret.y();
    // Flips above the caret's line when there is no room below: caret y 900, row height 16 and
    // popup height 250 give 634.
    if (y + height() > work.bottom() + 1) y = caret.y() - FEditor->RowHeight() - height();
    // The left and top edges win if the popup is larger than the work area.
    move(std::max(x, work.left()), std::max(y, work.top()));
  }
  show();
  FList->setFocus();
}

// Reads the selection rather than the current index, so it gives nullptr after Filter has found no
// match.
const TCompRec* TCompForm::Selected() const {
  const QModelIndexList rows = FList->selectionModel()->selectedRows();
  return rows.isEmpty() ? nullptr : FModel->Entry(rows.first().row());
}

// Decides whether a character may extend the word and, if so, adds it to FTyped. It does not touch
// the editor or the list: on true the caller must move or type in the editor and call Filter.
// Digits and hyphens cannot begin a word, hyphens also need a dictionary with hyphenated words,
// and a slash is taken only as the first character of an element name.
bool TCompForm::TypeKey(char16_t ch) {
  if (IsCompLetter(ch)) {
  } else if (IsCompDigit(ch)) {
    if (FTyped.empty()) return false;
  } else if (ch == u'-') {
    if (!FModel->Dictionary().HyphenWords || FTyped.empty()) return false;
  } else if (ch == u'/') {
    if (FMode != Elements || !FTyped.empty()) return false;
    FClosingTag = true;
  } else {
    return false;
  }
  FTyped.push_back(ch);
  return true;
}

bool TCompForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched != FList || e->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, e);
  auto* k = static_cast<QKeyEvent*>(e);
  TWideEditor* editor = FEditor;
  // The editor may be destroyed while the popup is open; the QPointer is then null and there is
  // nothing left to complete.
  if (!editor) {
    close();
    return true;
  }
  switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Choose();
      return true;
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
      // At the start of the word the key is swallowed, so the caret cannot move to before
      // FWordStart.
      if (FTyped.empty()) return true;
      FTyped.pop_back();
      if (FTyped.empty()) FClosingTag = false;
      // The editor gets the real key: Backspace deletes the character while Left only steps over
      // it. Both shorten FTyped by one, because it covers the text up to the caret.
      editor->HandleKey(k->key(), Qt::NoModifier);
      Filter();
      return true;
    case Qt::Key_Right: {
      const TBaseStrings& s = editor->Strings();
      const int pos = s.CaretPos();
      // Right takes in a character already in the text. After "div" and Left, FTyped is "di";
      // Right reads the "v" and makes it "div" again. A character that cannot belong to the word
      // stops the caret.
      if (pos < s.TextLength() && TypeKey(s.Chars(pos))) {
        editor->HandleKey(Qt::Key_Right, Qt::NoModifier);
        Filter();
      }
      return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Left to the list, which moves its own selection.
      return false;
    default:
      break;
  }
  const QString text = k->text();
  // TypeKey stands last in the condition because it changes FTyped; it must run only when the key
  // is otherwise acceptable.
  if (text.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && TypeKey(text.at(0).unicode())) {
    editor->TypeChar(text.at(0).unicode());
    Filter();
  }
  // Every other key stays with the popup and never reaches the text.
  return true;
}

void TCompForm::Choose() {
  const TCompRec* entry = Selected();
  if (!entry) {
    close();
    return;
  }
  // Insert gets a copy, since Selected points into the model and ShowValues deletes that model.
  Insert(TCompRec(*entry));
}

// Replaces the word at FWordStart, including any part to the right of the caret, and puts the
// caret where typing goes on. The members are copied to locals first because close() schedules the
// popup's deletion, and the edit that follows should not depend on it.
void TCompForm::Insert(const TCompRec& entry) {
  TWideEditor* editor = FEditor;
  const bool hyphen = FModel->Dictionary().HyphenWords;
  const bool closing = FClosingTag;
  const TMode mode = FMode;
  const int start = FWordStart;
  const bool quotes = mode == Attributes && entry.Type == 0;
  // An attribute with values keeps the popup open for them; everything else closes it first.
  const bool values = quotes && !entry.Values.empty();
  auto onScript = OnScript;
  // Closing hides the popup, so hideEvent has reported the size and given the editor its focus
  // back before the text changes.
  if (!values) close();
  if (!editor) return;
  TBaseStrings& s = editor->Strings();
  const int length = std::min(s.TextLength() - start, kLookBack);
  const std::u16string tail = length > 0 ? s.Copy(start, length) : std::u16string();
  const int end = start + CompWordEnd(tail, 0, hyphen, closing);
  std::u16string text = (closing && mode == Elements ? u"/" : u"") + entry.Word;
  // Worked out before the ending is added. An element "div" at 5 gives 8, just before the tag end
  // character, so attributes can follow. An attribute "href" at 10 gives 14, and the 2 added below
  // makes 16, between the quotes.
  int caret = start + static_cast<int>(text.size());
  if (mode == Elements) {
    text.push_back(TagEnd);
  } else if (quotes) {
    text.append(u"=\"\"");
    caret += 2;
  } else if (mode == Values && s.CaretPos() == end && std::u16string_view(tail).substr(0, end - start) == text) {
    return;  // already there
  }
  // Selecting first makes SetSelText replace the old word instead of inserting beside it.
  editor->SetSelStart(start);
  editor->SetSelLength(end - start);
  editor->SetSelText(text);
  editor->SetSelStart(caret);
  editor->ScrollCaret();
  if (quotes && !entry.Src.empty() && onScript) onScript(entry);
  // Comes after the caret has been set, because ShowValues takes the caret position as the start
  // of the value.
  if (values) ShowValues(entry);
}

// Builds a dictionary from the entry's values in the colours of the current one and restarts the
// popup on it. The size stays the same, but the popup moves to the caret.
void TCompForm::ShowValues(const TCompRec& entry) {
  const TCompDictionary& from = FModel->Dictionary();
  TCompDictionary d;
  d.Face = from.Face;
  d.Color = from.Color;
  d.HintColor = from.HintColor;
  d.BgColor = from.BgColor;
  d.SelColor = from.SelColor;
  for (const std::u16string& v : entry.Values) {
    TCompRec r;
    r.Word = v;
    r.WordColor = from.Color;
    r.HintColor = from.HintColor;
    d.Entries.push_back(std::move(r));
    // One value with a hyphen is enough to let hyphens be typed; otherwise TypeKey would refuse
    // them and such a value could not be typed to its end.
    if (v.find(u'-') != std::u16string::npos) d.HyphenWords = true;
  }
  TCompModel* old = FModel;
  FModel = new TCompModel(std::move(d), this);
  FList->setModel(FModel);
  // The list has the new model by now. The reference "from" leads into the old one, so it must not
  // be used beyond this point.
  delete old;
  FMode = Values;
  setObjectName(QStringLiteral("TValueForm"));
  FWordStart = FEditor ? FEditor->Strings().CaretPos() : 0;
  FTyped.clear();
  FClosingTag = false;
  Filter();
  Popup(size());
}

// The common end of the popup however it goes away, whether by close() or by Qt hiding it. FClosed
// makes these steps run once, since the close() below can come back here. A popup that ended as a
// value list does not report its size.
void TCompForm::hideEvent(QHideEvent* e) {
  QFrame::hideEvent(e);
  if (FClosed) return;
  FClosed = true;
  if (OnClosed && FMode != Values) OnClosed(size());
  if (FEditor) FEditor->setFocus();
  close();
}

// ---- the triggers --------------------------------------------------------------------------------

TCompletion* CompletionOf(TQarvinMainForm& form) { return form.findChild<TCompletion*>(QStringLiteral("Completion")); }

// The main form owns this object, and CompletionOf finds it by the object name. The filter sits on
// the application, so it sees an editor's keys before the editor does.
TCompletion::TCompletion(TQarvinMainForm& form) : QObject(&form), FForm(form) {
  setObjectName(QStringLiteral("Completion"));
  qApp->installEventFilter(this);
}

TCompletion::~TCompletion() { qApp->removeEventFilter(this); }

std::u16string TCompletion::TypeName(TWideEditor& editor) const {
  return editor.FileType() ? editor.FileType()->Options.TypeName : std::u16string();
}

QSize TCompletion::StoredSize() const {
  TSettingsDocument& settings = FForm.Settings();
  if (!settings.Active()) return QSize(250, 250);
  const TCompleteSize s = TSettings::ReadCompleteSize(settings);
  return QSize(s.ListWidth, s.Height);
}

bool TCompletion::Open(TWideEditor& editor, std::optional<TCompDictionary> dictionary, TCompForm::TMode mode,
                       int wordStart, std::u16string typed) {
  // Checked before anything is closed: with no dictionary, or an empty one, a popup already open
  // stays as it is.
  if (!dictionary || dictionary->Entries.empty()) return false;
  if (FCurrent) FCurrent->close();
  auto* popup = new TCompForm(&editor, std::move(*dictionary), mode, wordStart, &FForm);
  // The file type's own tag end character replaces the default ">" if it has one.
  if (const TFoundation* type = editor.FileType())
    if (const TColorItemEx* tag = type->Colors.ItemEx(ciTag); tag && !tag->Text2.empty()) popup->TagEnd = tag->Text2[0];
  popup->OnClosed = [this](const QSize& size) {
    if (!FForm.Settings().Active()) return;
    pugi::xml_node n = CompleteNode(FForm.Settings());
    // Kept within 100 to 600 high and 100 to 800 wide: a popup 900 wide and 80 high is stored as
    // 800 and 100. This changes the settings document in memory only.
    SetAttr(n, "Height", static_cast<int32_t>(std::clamp(size.height(), 100, 600)));
    SetAttr(n, "Width", static_cast<int32_t>(std::clamp(size.width(), 100, 800)));
  };
  popup->OnScript = [this](const TCompRec& entry) {
    if (!RunScript) return;
    std::string macroDir = FForm.Folders().MacroDir;
    if (FForm.Settings().Active()) {
      const std::u16string path = AttrText(FindNode(FForm.Settings().Root(), "Macros"), "Path");
      // The settings path is used only when it is absolute; otherwise the program's macro folder
      // stands.
      if (!path.empty() && path.front() == u'/') macroDir = QString::fromStdU16String(path).toStdString();
    }
    const std::optional<std::string> file = CompScriptPath(macroDir, entry.Src);
    if (!file) return;
    TLoadRec rec;
    if (!LoadTextFile(*file, rec)) return;
    RunScript(rec.Text, entry.Lang);
  };
  FCurrent = popup;
  // Filters the list before the popup is shown, so the first match is already selected when it
  // appears.
  popup->SetTyped(std::move(typed));
  popup->Popup(StoredSize());
  return true;
}

// WordStartBefore counts from the start of the copied piece, so "from" is added back. With the
// caret at 5000, from is 904; a word starting at 4090 in the piece starts at 4994 in the document,
// and its 6 characters count as typed.
bool TCompletion::OpenWords(TWideEditor& editor) {
  const TBaseStrings& s = editor.Strings();
  const int caret = s.CaretPos();
  const int from = std::max(0, caret - kLookBack);
  const std::u16string before = s.Copy(from, caret - from);
  // A word already begun is completed, not doubled: the popup starts with it typed.
  const int start = WordStartBefore(before, static_cast<int>(before.size()));
  return Open(editor, ReadCompDictionary(CompDictionaryPath(FForm.Folders().UserDataDir, TypeName(editor)), false),
              TCompForm::Words, from + start, before.substr(static_cast<std::size_t>(start)));
}

// Called once the tag start character is in the text, so the name begins right at the caret and
// nothing counts as typed yet.
bool TCompletion::OpenElements(TWideEditor& editor) {
  return Open(editor, ReadCompDictionary(CompDictionaryPath(FForm.Folders().UserDataDir, TypeName(editor)), false),
              TCompForm::Elements, editor.Strings().CaretPos(), {});
}

// Needs both tag characters from the file type and an element before the caret; failing either, it
// returns false without typing anything.
bool TCompletion::OpenAttributes(TWideEditor& editor) {
  const TFoundation* type = editor.FileType();
  const TColorItemEx* tag = type ? type->Colors.ItemEx(ciTag) : nullptr;
  if (!tag || tag->Text1.empty() || tag->Text2.empty()) return false;
  const TBaseStrings& s = editor.Strings();
  const int caret = s.CaretPos();
  const int from = std::max(0, caret - kLookBack);
  const std::optional<std::u16string> element =
      ElementBeforeCaret(s.Copy(from, caret - from), caret - from, tag->Text1[0], tag->Text2[0]);
  if (!element) return false;
  // The element is looked up before this space goes in, and the popup starts after it. The space
  // stays even if the element has no attribute dictionary.
  editor.TypeChar(u' ');
  return Open(editor,
              ReadCompDictionary(CompAttributePath(FForm.Folders().UserDataDir, TypeName(editor), *element), true),
              TCompForm::Attributes, editor.Strings().CaretPos(), {});
}

// Sees the events of the whole application, so the cheap test on the event type comes first. Keys
// pass untouched unless they go to the active, writable editor and its file type has completion
// switched on.
bool TCompletion::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
  auto* editor = qobject_cast<TWideEditor*>(watched);
  if (!editor || editor != FForm.ActiveEditor() || editor->ReadOnly()) return false;
  const TFoundation* type = editor->FileType();
  if (!type || !type->Options.CompletionEnabled) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  const bool ctrlSpace = k->key() == Qt::Key_Space && mods == Qt::ControlModifier;
  const TColorItemEx* tag = type->Colors.ItemEx(ciTag);
  const char16_t tagStart = tag && !tag->Text1.empty() ? tag->Text1[0] : 0;
  const bool tagMode = type->Options.CompletionMode == 1;
  // Compares the text the key produces, not its key code, so the tag start character is recognised
  // on any keyboard layout. A tagStart of 0 switches this trigger off.
  const bool tagKey = tagMode && tagStart && k->text().size() == 1 && k->text().at(0).unicode() == tagStart &&
                      !(mods & (Qt::ControlModifier | Qt::AltModifier));
  if (!ctrlSpace && !tagKey) return false;
  // While completion is on, Ctrl+Space belongs to the editor, not to a command's shortcut.
  if (e->type() == QEvent::ShortcutOverride) {
    e->accept();
    return true;
  }
  if (tagKey) {
    editor->TypeChar(tagStart);  // the character always goes in, with or without a popup
    OpenElements(*editor);
  } else if (tagMode) {
    // In tag mode Ctrl+Space asks for attributes, and OpenAttributes types the space itself.
    if (type->DefinesTags()) OpenAttributes(*editor);
  } else {
    OpenWords(*editor);  // the space is dropped, popup or not
  }
  // The key has been dealt with; passing it on would let the editor type it a second time.
  return true;
}

}  // namespace qarvin
