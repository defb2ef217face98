/*
 * Runs the search commands of the main window: find and replace dialogs, a tree of hits over the
 * open documents, and the document that shows grep output. The constructor registers the commands
 * and builds the hidden panel. Find next and previous read the last text and flags from FState,
 * while the search over all documents keeps its own in FSearchInfo. Its hits carry a position and
 * a length, and activating one goes through FTreeDocs back to the document, which may have changed
 * or closed since.
 */
#include "shell/search/SearchUi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/WideEditor.h"
#include "platform/WideMessageDlg.h"
#include "search/OnigRegexp.h"
#include "settings/Settings.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "shell/search/FindForms.h"
#include "syntax/Foundation.h"

namespace qarvin {

// The size goes along because a view need not end in a null; QString takes its own copy, so the
// view may die afterwards.
QString ToQ(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string ToU16(const QString& s) { return s.toStdU16String(); }

// A set hook replaces exec() here, and its result stands for accepted or rejected. exec() blocks
// until the dialog closes, which lets callers keep the dialog and the variables its handlers
// capture on the stack.
bool RunModal(TQarvinMainForm& form, QDialog& dialog) {
  if (form.DialogShown) return form.DialogShown(dialog);
  return dialog.exec() == QDialog::Accepted;
}

namespace {

// Item data roles of the search tree.
constexpr int kDocRole = Qt::UserRole;        // the key of the document in FTreeDocs
// Start and length of the hit as they were when the search ran. Later edits do not move them, so
// ActivateTreeItem clamps both.
constexpr int kPosRole = Qt::UserRole + 1;
constexpr int kLenRole = Qt::UserRole + 2;

// A double click in a grep result document runs the tag jump on its line.
class TTagJumpOnDoubleClick : public QObject {
 public:
  // ShowGrepResult passes the result document as the parent, so the filter is deleted together
  // with it.
  TTagJumpOnDoubleClick(TQarvinMainForm& form, QObject* parent) : QObject(parent), FForm(form) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick) {
      // The editor's own double click (word selection) goes first; the jump reads the caret's line.
      watched->removeEventFilter(this);
      // With the filter taken off, this delivery goes on to the editor instead of coming back here
      // and recursing.
      QApplication::sendEvent(watched, e);
      watched->installEventFilter(this);
      FForm.Execute("ActTagJump");
      // The editor has had the event already; true keeps Qt from delivering it a second time.
      return true;
    }
    return false;
  }

 private:
  TQarvinMainForm& FForm;
};

}  // namespace

TSearchUi::TSearchUi(TQarvinMainForm& form) : QObject(&form), FForm(form) {
  // Of() looks for a child of the form with this name, so the two strings have to stay equal.
  setObjectName(QStringLiteral("SearchUi"));
  form.AddCommand("ActFind", [this] { OpenFindForm(false); });
  form.AddCommand("ActReplace", [this] { OpenFindForm(true); });
  form.AddCommand("ActFindNext", [this] { RepeatFind(true); });
  form.AddCommand("ActFindPrev", [this] { RepeatFind(false); });
  form.AddCommand("ActGrep", [this] { Grep(); });
  form.AddCommand("ActStrFindList", [this] { ShowStrFindList(); });
  form.AddCommand("ActStrFindSet", [this] { StrFindSet(); });
  form.AddCommand("ActMarkList", [this] { ShowMarkList(); });
  BuildFindPanel();
  form.AddCommand("ActFindPanel", [this] {
    FFindPanel->setVisible(!FFindPanel->isVisible());
    if (QAction* a = FForm.Action("ActFindPanel")) a->setChecked(FFindPanel->isVisible());
  });
  if (QAction* a = form.Action("ActFindPanel")) a->setCheckable(true);
}

TSearchUi::~TSearchUi() = default;

TSearchUi* TSearchUi::Of(TQarvinMainForm& form) { return form.findChild<TSearchUi*>(QStringLiteral("SearchUi")); }

void TSearchUi::Tell(const std::u16string& message, const char16_t* heading, const char16_t* caption, bool warning) {
  WideMessageDlg(message, heading, caption, 0, 0, 255, TMsgDlgButtons::Ok,
                 warning ? TMsgDlgType::Warning : TMsgDlgType::Information);
}

void TSearchUi::TellSyntaxError() {
  Tell(u"正規表現の構文に間違いがあります。", u"検索を開始できません。", u"警告", true);
}

void TSearchUi::TellEngineError(const std::string& why) {
  Tell(EngineErrorText(why), u"検索を中断しました。", u"警告", true);
}

QComboBox* TSearchUi::HistoryCombo(QWidget* parent, const char* name, int width) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMinimumContentsLength(width);
  // Qt gives an editable box a completer of its own, and setCompleter needs an editable box, so
  // this comes after setEditable.
  box->setCompleter(nullptr);
  return box;
}

void TSearchUi::FillCombo(QComboBox* box, const std::vector<std::u16string>& items) {
  // On an editable box clear() also empties the typed text, and the first item added becomes the
  // current one. Callers that want other text set it afterwards.
  box->clear();
  for (const std::u16string& s : items) box->addItem(ToQ(s));
}

std::vector<std::u16string> TSearchUi::ComboItems(const QComboBox* box) {
  std::vector<std::u16string> out;
  if (!box) return out;
  // The cut at kMaxSearchHistory bounds what PushCombo works on and what goes to the settings,
  // however long the box's list is.
  for (int i = 0; i < box->count() && i < TSettings::kMaxSearchHistory; ++i) out.push_back(ToU16(box->itemText(i)));
  return out;
}

void TSearchUi::PushCombo(QComboBox* box, const QString& text) {
  if (text.isEmpty()) return;
  std::vector<std::u16string> items = ComboItems(box);
  PushHistory(items, ToU16(text), TSettings::kMaxSearchHistory);
  // Signals stay blocked while the list is rebuilt, so listeners see neither the emptied box nor
  // the texts in between.
  const QSignalBlocker block(box);
  FillCombo(box, items);
  box->setCurrentIndex(0);
  box->setEditText(text);
}

// ---- find and replace

void TSearchUi::OpenFindForm(bool replace) {
  // Both kinds share one pointer. Finish() on a form of the other kind has to leave FSearchForm
  // null, or the test below would keep the old form; a form of the same kind is simply presented
  // again.
  if (FSearchForm && FSearchForm->IsReplace() != replace) FSearchForm->Finish();
  if (!FSearchForm) {
    if (replace) FSearchForm = new TReplaceForm(*this);
    else FSearchForm = new TFindForm(*this);
  }
  FSearchForm->Present();
}

void TSearchUi::FormClosed(TSearchForm* form) {
  // A form may report its closing after another has taken its place; the comparison keeps the
  // newer pointer.
  if (FSearchForm == form) FSearchForm = nullptr;
}

void TSearchUi::RepeatFind(bool forward) {
  TWideEditor* e = FForm.ActiveEditor();
  if (!e || FState.LastFindText.empty()) return;
  // The highlight is touched on a forward repeat alone; a backward one leaves it as it is.
  if (forward) {
    if (FState.LastHighlight) {
      e->SetHighlightText(FState.LastFindText);
      e->SetHighlightFlags(FState.LastFindFlags);
    } else {
      e->SetHighlightText(u"");
    }
  }
  TSearchPattern pattern;
  // A failed compile counts as a syntax error if the regex library is there to judge it. Without
  // the library the pattern stays uncompiled, and the code below reports the text as not found.
  if (!pattern.Compile(FState.LastFindText, OptionsFromFlags(FState.LastFindFlags)) && RegexLibrary().Available()) {
    TellSyntaxError();
    e->setFocus();
    return;
  }
  TMatch m;
  const TSearchStatus s = pattern.Compiled() ? FindInModel(e->Strings(), pattern, forward, false, FState.Find, m)
                                             : TSearchStatus::NotFound;
  if (s == TSearchStatus::Found) {
    e->SetSelStart(m.Pos);
    e->SetSelLength(m.Len);
    e->ScrollCaret();
  } else if (s == TSearchStatus::Error) {
    TellEngineError(pattern.ErrorText());
  } else {
    Tell(NotFoundText(FState.LastFindText), forward ? u"下方検索終了。" : u"上方検索終了。", u"確認", false);
  }
}

// ---- the search over all documents

void TSearchUi::BuildFindPanel() {
  FFindPanel = new QDockWidget(QStringLiteral("検索"), &FForm);
  FFindPanel->setObjectName(QStringLiteral("FindPanel"));
  FFindTree = new QTreeWidget(FFindPanel);
  FFindTree->setObjectName(QStringLiteral("FindTree"));
  FFindTree->setHeaderHidden(true);
  FFindTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // Item 0 opens the search dialog. ClearFindTree spares it and ActivateTreeItem recognises it by
  // its index, so it has to stay first.
  FFindTree->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("検索する"))));
  FFindPanel->setWidget(FFindTree);
  FForm.addDockWidget(Qt::BottomDockWidgetArea, FFindPanel);
  FFindPanel->hide();
  connect(FFindTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { ActivateTreeItem(item); });
  connect(FFindTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(FFindTree);
    QAction* again = menu.addAction(QStringLiteral("再検索"));
    again->setEnabled(FSearchInfo.Valid);
    QAction* clear = menu.addAction(QStringLiteral("クリア"));
    // exec() returns null when the menu is dismissed, which matches neither action.
    QAction* chosen = menu.exec(FFindTree->viewport()->mapToGlobal(at));
    if (chosen == again) FindInAllDocuments(FSearchInfo.Text, FSearchInfo.Options, true);
    else if (chosen == clear) ClearFindTree();
  });
}

void TSearchUi::ClearFindTree() {
  while (FFindTree->topLevelItemCount() > 1) delete FFindTree->takeTopLevelItem(1);
  // FTreeDocSerial is not reset with the map, so a key from an earlier search is not handed out
  // again.
  FTreeDocs.clear();
}

void TSearchUi::FindInAllDocuments(const std::u16string& text, const TSearchOptions& options, bool again) {
  ClearFindTree();
  if (text.empty()) return;
  // On "再検索" text refers to FSearchInfo.Text itself. The braces build a full copy before the
  // assignment, so text still reads the same words below.
  FSearchInfo = {text, options, true};
  TSearchOptions o = options;
  // A first search and a repeated one differ in this flag, which goes both into the pattern and to
  // ForEachLineMatch. FSearchInfo keeps the caller's options without it.
  o.ZeroMatch = !again;
  TSearchPattern pattern;
  if (!pattern.Compile(text, o)) return;
  TExTabCtrl& tabs = FForm.Tabs();
  for (int i = 0; i < tabs.Count(); ++i) {
    TExChildForm* doc = tabs.Document(i);
    TBaseStrings& model = doc->Editor()->Strings();
    const int len = model.TextLength();
    // The callback cuts the line texts out of this buffer, so the model must not change until the
    // scan of this document is over.
    const char16_t* buffer = model.CharPtr(0, len);
    // Made at the first hit, so a document without hits gets no entry.
    QTreeWidgetItem* docItem = nullptr;
    // Counted per document: the hit that brings it to 100000 is still listed, then the callback
    // returns false. The next document starts from 0 again.
    int listed = 0;
    ForEachLineMatch(pattern, buffer, len, !again, [&](const TLineMatch& m) {
      if (!docItem) {
        docItem = new QTreeWidgetItem(QStringList(doc->DisplayName()));
        // The document itself, not its tab index: tabs move and close while the tree stays, and a
        // guarded pointer turns null when its document goes.
        FTreeDocs[++FTreeDocSerial] = doc;
        docItem->setData(0, kDocRole, FTreeDocSerial);
        FFindTree->addTopLevelItem(docItem);
      }
      auto* item = new QTreeWidgetItem(docItem);
      item->setText(0, QString::number(m.Line) + QStringLiteral(":\u3000") +
                           ToQ(std::u16string_view(buffer + m.LineStart, static_cast<size_t>(m.LineEnd - m.LineStart))));
      item->setData(0, kPosRole, m.Match.Pos);
      item->setData(0, kLenRole, m.Match.Len);
      // A million hits would make a tree nobody reads and memory nobody has.
      return ++listed < 100000;
    });
  }
  if (FFindTree->topLevelItemCount() > 1) {
    FFindTree->expandAll();
    FFindPanel->show();
    if (QAction* a = FForm.Action("ActFindPanel")) a->setChecked(true);
  }
}

void TSearchUi::ActivateTreeItem(QTreeWidgetItem* item) {
  if (!item) return;
  // Three kinds of items arrive here: item 0 opens the dialog, a document's item has no parent and
  // is ignored, and a hit finds its document by the key its parent holds.
  if (item == FFindTree->topLevelItem(0)) {
    ShowFindFormEx();
    return;
  }
  QTreeWidgetItem* docItem = item->parent();
  if (!docItem) return;
  const auto found = FTreeDocs.find(docItem->data(0, kDocRole).toInt());
  TExChildForm* doc = found == FTreeDocs.end() ? nullptr : found->second.data();
  if (!doc) return;
  TExTabCtrl& tabs = FForm.Tabs();
  int index = -1;
  for (int i = 0; i < tabs.Count(); ++i)
    if (tabs.Document(i) == doc) index = i;
  if (index < 0) return;  // the document was closed meanwhile
  tabs.SelectTab(index);
  TWideEditor* e = doc->Editor();
  // The text may have shrunk since the search. A hit at 120 of length 5 becomes 120 and 2 in a
  // text of 122 characters, and 100 and 0 in a text of 100.
  const int pos = std::min(item->data(0, kPosRole).toInt(), e->TextLength());
  const int len = std::min(item->data(0, kLenRole).toInt(), e->TextLength() - pos);
  e->Strings().BeginUpdate();
  e->SetSelStart(pos);
  e->SetSelLength(len);
  e->Strings().EndUpdate();
  e->ScrollCaret();
  e->setFocus();
}

void TSearchUi::ShowFindFormEx() {
  QDialog dlg(&FForm);
  dlg.setObjectName(QStringLiteral("FindFormEx"));
  dlg.setWindowTitle(QStringLiteral("検索"));
  TSettingsDocument& settings = FForm.Settings();
  auto* column = new QVBoxLayout(&dlg);
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  QComboBox* box = HistoryCombo(&dlg, "FindBox", 32);
  if (settings.Active()) FillCombo(box, TSettings::ReadSearchHistory(settings, "Find", "Histories"));
  if (TWideEditor* e = FForm.ActiveEditor()) {
    const std::u16string sel = e->SelLength() != 0 ? e->SelText() : std::u16string();
    // A selection within one line takes the place of the newest history text. One that spans lines
    // is passed over, since the box holds a single line.
    if (!sel.empty() && sel.find(u'\n') == std::u16string::npos) box->setEditText(ToQ(sel));
  }
  auto* label = new QLabel(QStringLiteral("検索する文字列(&F)"), &dlg);
  label->setBuddy(box);
  row->addWidget(label);
  row->addWidget(box);
  auto check = [&](const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), &dlg);
    c->setObjectName(QString::fromLatin1(name));
    column->addWidget(c);
    return c;
  };
  const TFindOptions o = settings.Active() ? TSettings::ReadFindOptions(settings) : TFindOptions{};
  QCheckBox* matchCase = check("MatchCase", "大/小文字を区別(&M)");
  QCheckBox* wholeWord = check("WholeWord", "単語単位で検索(&W)");
  QCheckBox* regexp = check("Regexp", "正規表現を使う(&G)");
  QCheckBox* escSeq = check("EscSeq", "エスケープシーケンスを使う(&E)");
  QCheckBox* autoClose = check("AutoClose", "見つかったら閉じる(&C)");
  matchCase->setChecked(o.MatchCase);
  wholeWord->setChecked(o.WholeWord);
  regexp->setChecked(o.Regexp);
  escSeq->setChecked(o.EscSeq);
  escSeq->setEnabled(!o.Regexp);
  autoClose->setChecked(o.AutoClose);
  connect(regexp, &QCheckBox::toggled, escSeq, [escSeq](bool on) { escSeq->setEnabled(!on); });
  auto* buttons = new QHBoxLayout;
  column->addLayout(buttons);
  auto* find = new QPushButton(QStringLiteral("検索(&N)"), &dlg);
  find->setObjectName(QStringLiteral("Find"));
  find->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), &dlg);
  buttons->addWidget(find);
  buttons->addWidget(cancel);
  connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
  // The handler refers to locals of this function, which works because the dialog is a local too
  // and does not outlive the call.
  connect(find, &QPushButton::clicked, &dlg, [&] {
    const QString text = box->currentText();
    if (text.isEmpty()) return;
    PushCombo(box, text);  // always, without touching the find dialog's last text
    TSearchOptions so;
    so.MatchCase = matchCase->isChecked();
    so.WholeWord = wholeWord->isChecked();
    so.Regexp = regexp->isChecked();
    // The escape box can be disabled and still checked, so regexp wins here. The settings below
    // store the check itself, and it is back once regexp is switched off.
    so.EscSeq = escSeq->isChecked() && !so.Regexp;
    FindInAllDocuments(ToU16(text), so, false);
    // Item 0 is there even without a hit, so a count above 1 means that something was found.
    // Otherwise the dialog stays open for another try.
    if (autoClose->isChecked() && FFindTree->topLevelItemCount() > 1) dlg.accept();
  });
  FForm.SetModal(true);
  RunModal(FForm, dlg);
  FForm.SetModal(false);
  if (settings.Active()) {
    // Starting from the options read above keeps those this dialog has no box for, such as
    // Highlight. The write happens on cancel as well.
    TFindOptions w = o;
    w.MatchCase = matchCase->isChecked();
    w.WholeWord = wholeWord->isChecked();
    w.Regexp = regexp->isChecked();
    w.EscSeq = escSeq->isChecked();
    w.AutoClose = autoClose->isChecked();
    TSettings::WriteFindOptions(settings, w);
    TSettings::WriteSearchHistory(settings, "Find", "Histories", ComboItems(box));
  }
}

// ---- grep results

TExChildForm* TSearchUi::ShowGrepResult(std::u16string text, const std::u16string& findText, uint8_t flags) {
  TFoundList& types = FForm.FoundList();
  // Index 0 serves when no profile is named GREP. The loop runs to the end, so of two such
  // profiles the later one wins.
  int typeIndex = 0;
  for (size_t i = 0; i < types.ProfileCount(); ++i)
    if (types.Profile(i) && types.Profile(i)->Options.TypeName == u"GREP") typeIndex = static_cast<int>(i);
  TNewEdit edit(FForm);
  TWideEditor* e = edit.NewDocument(typeIndex);
  if (!e) return nullptr;
  TExChildForm* doc = FForm.ActiveDocument();
  // Line ends in the results come from the files' own texts; the model holds LF only. CR LF and CR
  // become LF in place, a run between CRs at a time (the text only shrinks); most results have none.
  if (size_t r = text.find(u'\r'); r != std::u16string::npos) {
    // r reads and w writes. For "a\r\nb\rc" both start at 1; the pair becomes one LF (w 2, r 3), b
    // moves to 2, the lone CR becomes an LF at 3, c moves to 4, and the text is cut to 5
    // characters.
    size_t w = r;
    while (r < text.size()) {
      if (text[r] == u'\r') {
        text[w++] = u'\n';
        r += r + 1 < text.size() && text[r + 1] == u'\n' ? 2 : 1;
        continue;
      }
      size_t next = text.find(u'\r', r);
      if (next == std::u16string::npos) next = text.size();
      // The ranges may overlap, which move allows. w does not pass r, so no unread character is
      // overwritten.
      std::char_traits<char16_t>::move(text.data() + w, text.data() + r, next - r);
      w += next - r;
      r = next;
    }
    text.resize(w);
  }
  e->LoadTextFrom(std::move(text), false);
  e->ResetModified();
  e->SetScriptHighlight(findText, flags, 0x000000, 0x00FFFF, 1 | 4);
  if (doc) {
    // A title, not a file: Save asks where to write it and never makes a "検索結果" in the working folder.
    doc->FileName = QStringLiteral("検索結果");
    doc->Untitled = true;
    if (TFoundation* type = types.Profile(static_cast<size_t>(doc->FileTypeIndex))) {
      // A code page of 0 in the type leaves the document's own; the line end is taken over in
      // either case.
      if (type->Options.DefaultCodePage != 0) doc->CodePage = type->Options.DefaultCodePage;
      doc->RetCode = type->Options.DefaultRetCode;
    }
    doc->Editor()->viewport()->installEventFilter(new TTagJumpOnDoubleClick(FForm, doc));
    // Comes after the title is set, so the tab and the caption pick it up.
    FForm.Tabs().RefreshTab(FForm.Tabs().IndexOfDocument(doc));
    FForm.UpdateCaption();
  }
  return doc;
}

}  // namespace qarvin
