/*
 * Builds the modeless find dialog and, from the same class with a flag, the replace dialog, and
 * runs their searches on the active editor. A search button reads the find box, records text and
 * flags in the search state shared through TSearchUi, applies highlighting, compiles a pattern and
 * then selects the match or reports the outcome. TakeHistories has to come before ApplyHighlight,
 * because the highlight flags are read back from that shared state. Closing by button, Esc, title
 * bar or automatic close goes through Finish, which stores options and histories once and
 * schedules the dialog's deletion.
 */
#include "shell/search/FindForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/WideEditor.h"
#include "platform/WideMessageDlg.h"
#include "search/OnigRegexp.h"
#include "settings/Settings.h"
#include "shell/QarvinMainForm.h"
#include "shell/QtMessageDlg.h"
#include "shell/search/SearchUi.h"

namespace qarvin {
namespace {

// The callable is copied into the connection, so what it captures by reference must live as long
// as parent. Parent is also the connection's context, so the link stops calling once parent is
// destroyed.
QLabel* ClearLabel(QWidget* parent, const std::function<void()>& clear) {
  auto* l = new QLabel(QStringLiteral("<a href=\"clear\">履歴削除</a>"), parent);
  QObject::connect(l, &QLabel::linkActivated, parent, [clear] { clear(); });
  return l;
}

// The replacement question at the caret. The program's own dialog is placed there; a scripted one
// (tests) only answers.
TModalResult AskReplace(TWideEditor& e, const std::u16string& find, const std::u16string& replacement) {
  const std::u16string text = ReplaceQuestionText(find, replacement);
  if (!dynamic_cast<TQtMessageDlg*>(CurrentWideMessageDlg()))
    return WideMessageDlg(text, u"置き換えますか？", u"置換の確認", 0, 0, 255, TMsgDlgButtons::YesNoCancelAll,
                          TMsgDlgType::Confirmation);
  QMessageBox box(QMessageBox::Question, QStringLiteral("置換の確認"),
                  QStringLiteral("<span style=\"color:#800000\">置き換えますか？</span>"), QMessageBox::NoButton, &e);
  box.setObjectName(QStringLiteral("ReplaceQuestion"));
  box.setInformativeText(ToQ(text));
  QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
  QPushButton* all = box.addButton(QStringLiteral("すべて(&A)"), QMessageBox::AcceptRole);
  box.setDefaultButton(yes);
  // Esc and the title bar's close button then count as pressing cancel, so clickedButton() returns
  // it and the answer is Cancel.
  box.setEscapeButton(cancel);
  box.adjustSize();
  const QPoint caret = e.CaretClientPoint();
  const QPoint below = e.viewport()->mapToGlobal(caret);
  // The caret point is taken as the lower edge of its row, so one row height up is the row's top.
  // With y = 300 and rows of 18, rowTop is 282, and the placement gets both edges of the row.
  const int rowTop = below.y() - e.RowHeight();
  const QRect work = e.screen() ? e.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize size = box.sizeHint();
  // QRect::right() and bottom() name the last pixel inside, hence the + 1 for exclusive edges: a
  // work area 1920 wide starting at 0 has right() 1919 and is passed as 1920.
  const TScreenPoint at = PlaceAtCaret({below.x(), below.y()}, rowTop, size.width(), size.height(),
                                 {work.left(), work.top(), work.right() + 1, work.bottom() + 1});
  box.move(at.X, at.Y);
  box.exec();
  QAbstractButton* pressed = box.clickedButton();
  if (pressed == yes) return TModalResult::Yes;
  if (pressed == no) return TModalResult::No;
  if (pressed == all) return TModalResult::YesToAll;
  return TModalResult::Cancel;
}

}  // namespace

// Creates the widgets first, then loads the options, then the buttons, and last the connection
// that enables them. ReplaceBox, Confirm and Select get a widget only when replace is set, so code
// that uses them must run only for the replace dialog.
TSearchForm::TSearchForm(TSearchUi& ui, bool replace) : QDialog(&ui.Form()), FUi(ui), FReplace(replace) {
  setObjectName(replace ? QStringLiteral("ReplaceForm") : QStringLiteral("FindForm"));
  setWindowTitle(replace ? QStringLiteral("置換") : QStringLiteral("検索"));
  setModal(false);
  // The minimise button must stay in this set: changeEvent turns minimising into rolling the
  // dialog up.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  TSettingsDocument& settings = ui.Form().Settings();
  // Without active settings the histories stay empty and the options come from the default values
  // of their structs.
  const bool stored = settings.Active();

  auto* outer = new QVBoxLayout(this);
  // The fixed size constraint makes the window follow its layout, so hiding FBody shrinks it and
  // showing FBody grows it again without any resize call.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  // All controls live in this one widget so that SetRolledUp can hide them together.
  FBody = new QWidget(this);
  outer->addWidget(FBody);
  auto* columns = new QHBoxLayout(FBody);
  columns->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  columns->addLayout(left);
  auto* grid = new QGridLayout;
  left->addLayout(grid);

  // The limit of 30 entries is set before FillCombo adds any. The box takes the font family of the
  // active editor but keeps its own size; with no editor open it keeps the default font.
  auto combo = [this](const char* name) {
    QComboBox* box = TSearchUi::HistoryCombo(FBody, name, 32);
    box->setMaxCount(30);
    if (TWideEditor* e = Editor()) {
      QFont f = box->font();
      f.setFamily(e->font().family());
      box->setFont(f);
    }
    return box;
  };
  FindBox = combo("FindBox");
  auto* findLabel = new QLabel(QStringLiteral("検索する文字列(&F)"), FBody);
  findLabel->setBuddy(FindBox);
  grid->addWidget(findLabel, 0, 0);
  grid->addWidget(FindBox, 0, 1);
  const char* section = replace ? "Replace" : "Find";
  const char* findList = replace ? "FindHis" : "Histories";
  // section and findList point to string literals, so copying the pointers is enough. Whether
  // settings are active is asked again at the click, not taken from the value read during
  // construction.
  grid->addWidget(ClearLabel(FBody, [this, &settings, section, findList] {
                    FindBox->clear();
                    if (settings.Active()) TSettings::WriteSearchHistory(settings, section, findList, {});
                  }),
                  0, 2);
  if (stored) TSearchUi::FillCombo(FindBox, TSettings::ReadSearchHistory(settings, section, findList));
  if (replace) {
    ReplaceBox = combo("ReplaceBox");
    auto* label = new QLabel(QStringLiteral("置換後の文字列(&R)"), FBody);
    label->setBuddy(ReplaceBox);
    grid->addWidget(label, 1, 0);
    grid->addWidget(ReplaceBox, 1, 1);
    grid->addWidget(ClearLabel(FBody, [this, &settings] {
                      ReplaceBox->clear();
                      if (settings.Active()) TSettings::WriteSearchHistory(settings, "Replace", "ReplaceHis", {});
                    }),
                    1, 2);
    if (stored) {
      TSearchUi::FillCombo(ReplaceBox, TSettings::ReadSearchHistory(settings, "Replace", "ReplaceHis"));
      // Preselects the first stored replacement; -1 means no current item when the list is empty.
      // The find box gets its text later, in Present.
      ReplaceBox->setCurrentIndex(ReplaceBox->count() ? 0 : -1);
    }
  }

  // Boxes are appended to the left column as they are created, so the order of the calls below is
  // the order on screen and of the Tab key.
  auto check = [this, left](const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, FBody);
    c->setObjectName(QString::fromLatin1(name));
    left->addWidget(c);
    return c;
  };
  MatchCase = check("MatchCase", QStringLiteral("大/小文字を区別(&M)"));
  WholeWord = check("WholeWord", QStringLiteral("単語単位で検索(&W)"));
  Regexp = check("Regexp", QStringLiteral("正規表現を使う(&G)"));
  EscSeq = check("EscSeq", QStringLiteral("エスケープシーケンスを使う(&E)"));
  Highlight = check("Highlight", QStringLiteral("強調表示する(&L)"));
  AutoClose = check("AutoClose", replace ? QStringLiteral("終了したら閉じる(&O)") : QStringLiteral("見つかったら閉じる(&C)"));
  if (replace) Confirm = check("Confirm", QStringLiteral("置き換え動作の確認(&C)"));
  Top = check("chkTop", replace ? QStringLiteral("先頭から検索(&T)") : QStringLiteral("先頭または末尾から検索(&T)"));
  if (replace) Select = check("chkSelect", QStringLiteral("選択した範囲のみ[すべて置換](&S)"));
  // EscSeq is only disabled here and keeps its tick, so it comes back as it was when Regexp is
  // switched off. Options ignores the tick in the meantime.
  connect(Regexp, &QCheckBox::toggled, this, [this](bool on) { EscSeq->setEnabled(!on); });

  // Top and Select are not among the stored options and start unchecked in each new dialog.
  if (replace) {
    const TReplaceOptions o = stored ? TSettings::ReadReplaceOptions(settings) : TReplaceOptions{};
    MatchCase->setChecked(o.MatchCase);
    WholeWord->setChecked(o.WholeWord);
    Regexp->setChecked(o.Regexp);
    EscSeq->setChecked(o.EscSeq);
    Highlight->setChecked(o.Highlight);
    AutoClose->setChecked(o.AutoClose);
    Confirm->setChecked(o.Confirm);
  } else {
    const TFindOptions o = stored ? TSettings::ReadFindOptions(settings) : TFindOptions{};
    MatchCase->setChecked(o.MatchCase);
    WholeWord->setChecked(o.WholeWord);
    Regexp->setChecked(o.Regexp);
    EscSeq->setChecked(o.EscSeq);
    Highlight->setChecked(o.Highlight);
    AutoClose->setChecked(o.AutoClose);
  }
  // toggled fires only on a change, so a Regexp box that was loaded unchecked, or any state set
  // above, is matched here explicitly.
  EscSeq->setEnabled(!Regexp->isChecked());

  auto* buttons = new QVBoxLayout;
  columns->addLayout(buttons);
  // Buttons in a QDialog become the default when focused unless autoDefault is off; switching it
  // off keeps Enter on the find next button. Those created with search set are collected for
  // UpdateButtons.
  auto button = [this, buttons](const char* name, const QString& caption, bool search) {
    auto* b = new QPushButton(caption, FBody);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    if (search) FSearchButtons.push_back(b);
    return b;
  };
  if (replace) {
    QPushButton* next = button("FindNext", QStringLiteral("次を検索(&N)"), true);
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(button("Replace", QStringLiteral("置換して次へ(&P)"), true), &QPushButton::clicked, this, [this] { ReplaceOne(); });
    connect(button("ReplaceAll", QStringLiteral("すべて置換(&A)"), true), &QPushButton::clicked, this, [this] { ReplaceAll(); });
  } else {
    connect(button("FindPrev", QStringLiteral("前を検索(&P)"), true), &QPushButton::clicked, this, [this] { FindNext(false); });
    QPushButton* next = button("FindNext", QStringLiteral("次を検索(&N)"), true);
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this] { FindNext(true); });
  }
  button("Help", QStringLiteral("ヘルプ(&H)"), false)->setEnabled(false);
  connect(button("Cancel", QStringLiteral("キャンセル"), false), &QPushButton::clicked, this, [this] { Finish(); });
  buttons->addStretch();
  // Connected after the search buttons exist, and followed by one direct call, since the text
  // present at this point sends no further signal.
  connect(FindBox, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

TSearchForm::~TSearchForm() = default;

// Looked up anew at each use, because the dialog is modeless and the user can switch documents
// while it is open. The result can be null, and callers check for that.
TWideEditor* TSearchForm::Editor() const { return FUi.Form().ActiveEditor(); }

void TSearchForm::UpdateButtons() {
  const bool any = !FindBox->currentText().isEmpty();
  for (QPushButton* b : FSearchButtons) b->setEnabled(any);
}

// Regexp wins over EscSeq: with both ticked, EscSeq is passed as false. ZeroMatch is set for all
// searches from here, which is why the replace loops step one character on after a match of length
// 0.
TSearchOptions TSearchForm::Options() const {
  TSearchOptions o;
  o.MatchCase = MatchCase->isChecked();
  o.WholeWord = WholeWord->isChecked();
  o.Regexp = Regexp->isChecked();
  o.EscSeq = EscSeq->isChecked() && !o.Regexp;
  o.ZeroMatch = true;
  return o;
}

// Also brings the dialog back after a confirmed replace run. The text is settled before
// UpdateButtons, and focus and selection come after show(), so typing replaces the whole find
// text.
void TSearchForm::Present() {
  FUi.State().Find.LastMatchPos = -1;
  SetRolledUp(false);
  if (TWideEditor* e = Editor()) {
    const std::u16string sel = e->SelLength() != 0 ? e->SelText() : std::u16string();
    // A selection within one line becomes the find text. One containing a line feed, such as two
    // selected rows, is passed over, and then an empty box is filled from the newest end of its
    // list, item 0.
    if (!sel.empty() && sel.find(u'\n') == std::u16string::npos) FindBox->setEditText(ToQ(sel));
    else if (FindBox->currentText().isEmpty() && FindBox->count() > 0) FindBox->setEditText(FindBox->itemText(0));
  }
  UpdateButtons();
  show();
  raise();
  activateWindow();
  FindBox->setFocus();
  FindBox->lineEdit()->selectAll();
}

void TSearchForm::SetRolledUp(bool on) {
  FRolledUp = on;
  FBody->setVisible(!on);
}

// The base class handles the event first. A roll-up is toggled, so minimising twice restores the
// full dialog.
void TSearchForm::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // Minimising rolls the dialog up to its title bar, or back down.
  if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // Clearing the flag keeps the window on screen. The state change this causes arrives without
    // the minimised flag, so it does not enter this branch again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    SetRolledUp(!FRolledUp);
    show();
  }
}

void TSearchForm::closeEvent(QCloseEvent* e) {
  e->accept();
  Finish();
}

// QDialog calls this for Esc and would just hide the window; going to Finish stores the settings
// and releases the dialog as well.
void TSearchForm::reject() { Finish(); }

// FFinished makes a second call do nothing, so settings are written and FormClosed is called once
// however many close paths are taken. The object lives on until the event loop handles
// deleteLater, so methods that call Finish can still return normally.
void TSearchForm::Finish() {
  if (FFinished) return;
  FFinished = true;
  TSettingsDocument& settings = FUi.Form().Settings();
  if (settings.Active()) {
    // The boxes both dialogs have; the replace dialog adds its confirm box.
    auto shared = [this](auto& o) {
      o.MatchCase = MatchCase->isChecked();
      o.WholeWord = WholeWord->isChecked();
      o.Regexp = Regexp->isChecked();
      // Stores the tick itself, not the value from Options, which is false while Regexp is on. The
      // user's choice thus survives a session with regular expressions.
      o.EscSeq = EscSeq->isChecked();
      o.Highlight = Highlight->isChecked();
      o.AutoClose = AutoClose->isChecked();
    };
    if (FReplace) {
      TReplaceOptions o;
      shared(o);
      o.Confirm = Confirm->isChecked();
      TSettings::WriteReplaceOptions(settings, o);
      TSettings::WriteSearchHistory(settings, "Replace", "FindHis", TSearchUi::ComboItems(FindBox));
      TSettings::WriteSearchHistory(settings, "Replace", "ReplaceHis", TSearchUi::ComboItems(ReplaceBox));
    } else {
      TFindOptions o;
      shared(o);
      TSettings::WriteFindOptions(settings, o);
      TSettings::WriteSearchHistory(settings, "Find", "Histories", TSearchUi::ComboItems(FindBox));
    }
  }
  FUi.FormClosed(this);
  hide();
  deleteLater();
  if (TWideEditor* e = Editor()) e->setFocus();
}

// Repeating a search for the same text does not push it again, but the flags are refreshed each
// time, since the boxes may have changed. A replacement is remembered only for replace runs and
// only when it is not empty.
void TSearchForm::TakeHistories(bool replacing) {
  TSearchState& state = FUi.State();
  const QString text = FindBox->currentText();
  const std::u16string wide = ToU16(text);
  if (wide != state.LastFindText) {
    TSearchUi::PushCombo(FindBox, text);
    state.LastFindText = wide;
  }
  state.LastFindFlags = SearchFlags(Options());
  if (replacing && ReplaceBox && !ReplaceBox->currentText().isEmpty())
    TSearchUi::PushCombo(ReplaceBox, ReplaceBox->currentText());
}

// Called from the search handlers, not when the box is toggled, so a changed tick shows at the
// next search.
void TSearchForm::ApplyHighlight(TWideEditor& e, const std::u16string& text, uint8_t flags) const {
  if (Highlight->isChecked()) {
    e.SetHighlightText(text);
    e.SetHighlightFlags(flags);
  } else {
    e.SetHighlightText(u"");
  }
}

// Returns false only for a pattern the available library rejects. When the library is missing it
// returns true with nothing compiled, so callers must test Compiled() before searching and treat
// that case as not found.
bool TSearchForm::CompilePattern(TSearchPattern& pattern, bool withReplacement) {
  if (!pattern.Compile(ToU16(FindBox->currentText()), Options())) {
    // Without the library nothing is ever found; that is not the user's syntax.
    if (RegexLibrary().Available()) {
      TSearchUi::TellSyntaxError();
      FindBox->setFocus();
      return false;
    }
  }
  if (withReplacement) pattern.SetReplacement(ToU16(ReplaceBox->currentText()));
  return true;
}

void TSearchForm::FindNext(bool forward) {
  TWideEditor* e = Editor();
  const std::u16string text = ToU16(FindBox->currentText());
  if (!e || text.empty()) return;
  TSearchState& state = FUi.State();
  TakeHistories(false);
  state.LastHighlight = Highlight->isChecked();
  ApplyHighlight(*e, text, state.LastFindFlags);
  TSearchPattern pattern;
  if (!CompilePattern(pattern, false)) return;
  const bool fromTop = Top->isChecked();
  // Searching from the top applies to one run; the tick is cleared so that the next click
  // continues from the match just found.
  Top->setChecked(false);
  if (fromTop && !FReplace) state.Find.LastMatchPos = -1;
  TMatch m;
  const TSearchStatus s = pattern.Compiled() ? FindInModel(e->Strings(), pattern, forward, fromTop, state.Find, m)
                                             : TSearchStatus::NotFound;
  if (s == TSearchStatus::Found) {
    e->SetSelStart(m.Pos);
    e->SetSelLength(m.Len);
    e->ScrollCaret();
    // In the replace dialog the same box means closing when the run has ended, so a mere find
    // leaves that dialog open.
    if (!FReplace && AutoClose->isChecked()) Finish();
  } else if (s == TSearchStatus::Error) {
    TSearchUi::TellEngineError(pattern.ErrorText());
  } else {
    TSearchUi::Tell(NotFoundText(text), forward ? u"下方検索終了。" : u"上方検索終了。", u"確認", false);
  }
}

void TSearchForm::AfterRun() {
  if (AutoClose->isChecked()) Finish();
}

// Replaces one match and moves to the next. Round 0 finds and replaces, round 1 finds and leaves
// the match selected for the next click. With confirmation ticked, ReplaceConfirmed takes over the
// whole run.
void TSearchForm::ReplaceOne() {
  TWideEditor* e = Editor();
  const std::u16string text = ToU16(FindBox->currentText());
  if (!e || text.empty()) return;
  TakeHistories(true);
  ApplyHighlight(*e, text, FUi.State().LastFindFlags);
  TSearchPattern pattern;
  if (!CompilePattern(pattern, true)) return;
  if (Confirm->isChecked()) {
    ReplaceConfirmed(*e, pattern);
    return;
  }
  TBaseStrings& model = e->Strings();
  const bool fromTop = Top->isChecked();
  Top->setChecked(false);
  // Starting at the lower end of the selection finds a match that is already selected again, so it
  // is the one replaced. In "foo bar foo" with the first foo selected, from is 0, not 3.
  int from = fromTop ? 0 : std::min(model.AnchorPos(), model.CaretPos());
  TMatch m;
  for (int step = 0; step < 2; ++step) {
    // Length and buffer are fetched in each round, because the replacement in round 0 changes the
    // text they describe.
    const int len = model.TextLength();
    const char16_t* buffer = model.CharPtr(0, len);
    const TSearchStatus s = pattern.Compiled() ? pattern.FindForward(buffer, len, from, m) : TSearchStatus::NotFound;
    if (s == TSearchStatus::Error) {
      TSearchUi::TellEngineError(pattern.ErrorText());
      return;
    }
    if (s != TSearchStatus::Found) {
      TSearchUi::Tell(NotFoundText(text), u"置換終了。", u"確認", false);
      AfterRun();
      return;
    }
    e->SetSelStart(m.Pos);
    e->SetSelLength(m.Len);
    e->ScrollCaret();
    FUi.State().Find.LastMatchPos = m.Pos;
    if (step == 1) return;
    std::u16string replacement;
    // Built before SetSelText, as buffer and the positions in m refer to the text before the
    // change.
    pattern.AppendReplacement(replacement, buffer, m);
    e->SetSelText(replacement);
    // Continues behind the inserted text, so a replacement containing the find text is not matched
    // again. After an empty match one character more is skipped; at the end of the text that goes
    // past the length, and the run ends below.
    from = model.CaretPos() + (m.Len == 0 ? 1 : 0);
    if (from > model.TextLength()) {
      TSearchUi::Tell(NotFoundText(text), u"置換終了。", u"確認", false);
      AfterRun();
      return;
    }
  }
}

// Hides the dialog and asks about each match in turn. All ways out of the loop are breaks, so the
// code after it can close the dialog or show it again; a return inside would leave it hidden.
void TSearchForm::ReplaceConfirmed(TWideEditor& e, TSearchPattern& pattern) {
  const std::u16string text = ToU16(FindBox->currentText());
  TBaseStrings& model = e.Strings();
  hide();
  const bool fromTop = Top->isChecked();
  Top->setChecked(false);
  int from = fromTop ? 0 : std::min(model.AnchorPos(), model.CaretPos());
  for (;;) {
    const int len = model.TextLength();
    const char16_t* buffer = model.CharPtr(0, len);
    TMatch m;
    // from can be len + 1 after an empty match at the very end, and the length test turns that
    // into not found before the engine sees it.
    const TSearchStatus s = from <= len && pattern.Compiled() ? pattern.FindForward(buffer, len, from, m)
                                                              : TSearchStatus::NotFound;
    if (s == TSearchStatus::Error) {
      TSearchUi::TellEngineError(pattern.ErrorText());
      break;
    }
    if (s != TSearchStatus::Found) {
      TSearchUi::Tell(NotFoundText(text), u"置換終了。", u"確認", false);
      break;
    }
    e.SetSelStart(m.Pos);
    e.SetSelLength(m.Len);
    e.ScrollCaret();
    FUi.State().Find.LastMatchPos = m.Pos;
    QApplication::processEvents();  // the match is painted before the question covers the window
    std::u16string replacement;
    pattern.AppendReplacement(replacement, buffer, m);
    const TModalResult answer = AskReplace(e, text, replacement);
    if (answer == TModalResult::Yes) {
      e.SetSelText(replacement);
      from = model.CaretPos() + (m.Len == 0 ? 1 : 0);
    } else if (answer == TModalResult::No) {
      // Leaves the match alone and goes on behind it: a match at 10 of length 3 continues at 13,
      // an empty one at 10 continues at 11 so that the loop advances.
      from = m.Pos + (m.Len > 0 ? m.Len : 1);
    } else if (answer == TModalResult::YesToAll) {
      // This match and every further one as one change of the tail: one undo record.
      const int tailFrom = m.Pos;
      TReplacedSpan span;
      const TSearchStatus all = ReplaceAllInText(buffer + tailFrom, len - tailFrom, pattern, span);
      if (all == TSearchStatus::Error) {
        TSearchUi::TellEngineError(pattern.ErrorText());
        break;
      }
      if (all == TSearchStatus::Found) {
        model.BeginUpdate();
        // The span counts from the start of the tail, so tailFrom is added back. With tailFrom 100
        // and a span from 5 to 45, the 40 characters at 105 are replaced.
        model.ReplaceRange(span.Text, tailFrom + span.Start, span.End - span.Start);
        model.EndUpdate();
      }
      // The count covers this match and the later ones, not those already replaced one by one with
      // Yes.
      TSearchUi::Tell(ReplacedCountText(span.Count), u"置換終了。", u"確認", false);
      break;
    } else {
      break;
    }
  }
  if (AutoClose->isChecked()) Finish();
  else Present();
}

// All questions come before TakeHistories, so declining one leaves histories, highlighting and
// text as they were.
void TSearchForm::ReplaceAll() {
  TWideEditor* e = Editor();
  const std::u16string text = ToU16(FindBox->currentText());
  if (!e || text.empty()) return;
  TBaseStrings& model = e->Strings();
  if (model.TextLength() == 0) {
    TSearchUi::Tell(u"検索する文字列がないため置換できませんでした。", u"置換できません。", u"警告", true);
    return;
  }
  bool inSelection = Select->isChecked();
  bool asked = false;
  if (inSelection && model.SelLength() == 0) {
    if (WideMessageDlg(u"選択されている文字列がないため置換できませんでした。\r\nすべてのバッファを対象に置換しますか？",
                       u"置換できません。", u"確認", 0, 1, 255, TMsgDlgButtons::YesNo,
                       TMsgDlgType::Confirmation) != TModalResult::Yes)
      return;
    Select->setChecked(false);
    inSelection = false;
    // Agreeing to the whole buffer already confirms the run, so the general confirmation below is
    // not asked as well.
    asked = true;
  }
  if (!asked && Confirm->isChecked() &&
      WideMessageDlg(u"すべて置換します。実行しますか？", u"すべて置換。", u"確認", 0, 0, 255, TMsgDlgButtons::OkCancel,
                     TMsgDlgType::Confirmation) != TModalResult::Ok)
    return;
  TakeHistories(true);
  ApplyHighlight(*e, text, FUi.State().LastFindFlags);
  TSearchPattern pattern;
  if (!CompilePattern(pattern, true)) return;
  if (!pattern.Compiled()) {
    TSearchUi::Tell(u"検索文字列が見つからなかったため置換できませんでした。", u"置換できません。", u"確認", false);
    return;
  }
  TReplaceAllResult r;
  if (inSelection && e->IsBoxSelected()) {
    // Each row's part of the box followed by an LF is searched as one text, then put back column by
    // column, so the box's edges count as the text's edges.
    const std::u16string work = model.GetSelText();
    TReplacedSpan span;
    r.Status = ReplaceAllInText(work.data(), static_cast<int>(work.size()), pattern, span);
    r.Count = span.Count;
    // Copied because pattern errors from both branches are reported further down through r.
    if (r.Status == TSearchStatus::Error) r.Error = pattern.ErrorText();
    if (r.Status == TSearchStatus::Found) {
      // Text outside the span is kept. For work "a\nb\n" with b replaced by x and a span from 2 to
      // 3, the parts "a\n", "x" and "\n" join to "a\nx\n", and the row end after the last row is
      // then dropped, giving "a\nx".
      std::u16string replaced = work.substr(0, static_cast<size_t>(span.Start)) + span.Text +
                                work.substr(static_cast<size_t>(span.End));
      if (!replaced.empty() && replaced.back() == u'\n') replaced.pop_back();
      model.BeginUpdate();
      model.SetSelTextBox(replaced);
      model.EndUpdate();
    }
  } else {
    r = ReplaceAllInModel(model, pattern, inSelection);
  }
  if (r.Status == TSearchStatus::Error) {
    TSearchUi::TellEngineError(r.Error.empty() ? std::string("the text could not be changed") : r.Error);
    return;
  }
  // Finding nothing leaves the dialog open for another try; AfterRun is reached only when
  // something was replaced.
  if (r.Count == 0) {
    TSearchUi::Tell(u"検索文字列が見つからなかったため置換できませんでした。", u"置換できません。", u"確認", false);
    return;
  }
  TSearchUi::Tell(ReplacedCountText(r.Count), u"置換終了。", u"確認", false);
  AfterRun();
}

}  // namespace qarvin
