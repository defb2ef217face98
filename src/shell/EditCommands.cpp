// The editing and navigation commands: each runs a transform of the core on the active editor's
// selection as one undo step, and says why when it changes nothing.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

#include "editor/WideEditor.h"
#include "platform/WideMessageDlg.h"
#include "search/OnigRegexp.h"
#include "settings/Settings.h"
#include "shell/ExChildForm.h"
#include "shell/QarvinMainForm.h"
#include "syntax/Foundation.h"
#include "transform/DateTime.h"
#include "transform/Navigation.h"
#include "transform/SelectionEdit.h"
#include "transform/TagJump.h"
#include "transform/TextEdits.h"
#include "transform/WebSearch.h"

namespace qarvin {
namespace {

// The length is passed along, so the view need not end in a null character.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U16(const QString& s) { return s.toStdU16String(); }

void Tell(const std::u16string& message, const char16_t* heading, const char16_t* caption, TMsgDlgType type) {
  WideMessageDlg(message, heading, caption, 0, 0, 255, TMsgDlgButtons::Ok, type);
}

// Anything but Yes, closing the box included, counts as no.
bool Ask(const std::u16string& message, const char16_t* heading, const char16_t* caption) {
  return WideMessageDlg(message, heading, caption, 0, 0, 255, TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation) ==
         TModalResult::Yes;
}

// The type's line-comment string: the first non-empty start string of its four comment items.
std::u16string_view CommentOf(const TWideEditor& e) {
  const TFoundation* type = e.FileType();
  if (!type) return {};
  // A missing item leaves its place empty. The views borrow the type's own strings, so the result
  // must not be kept beyond a change to the type.
  std::array<std::u16string_view, 4> starts;
  for (int i = 0; i < 4; ++i)
    if (const TColorItemEx* item = type->Colors.ItemEx(ciComment1 + i)) starts[static_cast<std::size_t>(i)] = item->Text1;
  return CommentString(starts);
}

}  // namespace

// Registers each command with a lambda that looks up its target when it runs. Tables cover the
// families that differ only in a parameter, and the local helpers hold the steps that several
// commands share. Everything the lambdas need is captured by value or through this, because they
// outlive the method.
void TQarvinMainForm::BuildEditCommands() {
  // Wraps a function so that it gets the editor that is active when the command fires, not the one
  // at registration. With no editor open the command does nothing.
  auto editor = [this](auto fn) {
    return [this, fn] {
      if (TWideEditor* e = ActiveEditor()) fn(*e);
    };
  };
  auto afterCopy = [this](TWideEditor& e) { AfterCopy(e); };

  // ---- conversions of the selection
  struct TConvert {
    const char* Command;
    TConversion Kind;
  };
  static constexpr std::array<TConvert, 7> kConvert = {{{"ActLowerCase", TConversion::LowerCase},
                                                        {"ActUpperCase", TConversion::UpperCase},
                                                        {"ActNarrowCase", TConversion::NarrowCase},
                                                        {"ActWideCase", TConversion::WideCase},
                                                        {"ActHiragana", TConversion::Hiragana},
                                                        {"ActKatakana", TConversion::Katakana},
                                                        {"ActZenkana", TConversion::Zenkana}}};
  for (const TConvert& c : kConvert) {
    AddCommand(c.Command, editor([kind = c.Kind](TWideEditor& e) {
      // The box selection is asked about separately, so that one with a SelLength of 0 still
      // reaches the conversion.
      if (e.SelLength() == 0 && !e.IsBoxSelected()) return;
      // Only this outcome is reported; a successful conversion shows in the text itself.
      if (ConvertSelection(e.Strings(), kind) == TEditOutcome::NothingToDo)
        Tell(u"変換できなかったため処理を行いませんでした。", u"変換できる文字が含まれていません。", u"確認",
             TMsgDlgType::Information);
    }));
  }
  AddCommand("ActDelReturn", editor([](TWideEditor& e) {
    if (e.SelLength() == 0 && !e.IsBoxSelected()) return;
    // A box selection has passed the test above on purpose: the transform refuses it, and the user
    // is told why instead of seeing nothing happen.
    switch (RemoveSelectionLineEnds(e.Strings())) {
      case TEditOutcome::Refused:
        Tell(u"矩形選択モードのときは実行できません。", u"矩形選択モードです。", u"警告", TMsgDlgType::Warning);
        break;
      case TEditOutcome::NothingToDo:
        Tell(u"改行が見つからないため削除できませんでした。", u"改行が見つかりません。", u"情報", TMsgDlgType::Information);
        break;
      default:
        break;
    }
  }));
  AddCommand("ActCommentOut", editor([](TWideEditor& e) {
    const std::u16string_view comment = CommentOf(e);
    // The string is also empty for an editor without a file type, so that case gets the same
    // warning.
    if (comment.empty()) {
      Tell(u"コメント文字列が設定されていないためコメントを挿入できません。", u"コメント文字列が設定されていません。", u"警告",
           TMsgDlgType::Warning);
      return;
    }
    PrefixSelectionLines(e.Strings(), comment);
  }));
  AddCommand("ActUncommentOut", editor([](TWideEditor& e) {
    const std::u16string_view comment = CommentOf(e);
    if (comment.empty()) {
      Tell(u"コメント文字列が設定されていないためコメントを削除できません。", u"コメント文字列が設定されていません。", u"警告",
           TMsgDlgType::Warning);
      return;
    }
    UncommentSelection(e.Strings(), comment);
  }));

  // ---- quoted copy and paste
  auto quote = [this] { return FSettings.Active() ? TSettings::ReadEditOptions(FSettings).Quote : std::u16string(); };
  AddCommand("ActQuoteCopy", editor([quote, afterCopy](TWideEditor& e) {
    // Read on each run, so a quote string changed in the settings applies to the next copy.
    // Without active settings it is empty, which leads to the question below.
    const std::u16string q = quote();
    if (q.empty()) {
      if (Ask(u"引用符が設定されていません。\r\n通常のコピーを行いますか？", u"未設定です。", u"確認")) {
        e.CopyToClipboard();
        afterCopy(e);
      }
      return;
    }
    // With nothing selected the clipboard keeps what it holds.
    if (e.SelLength() == 0) return;
    QApplication::clipboard()->setText(Q(PrefixLines(q, e.SelText())));
    // The quoted text went to the clipboard without CopyToClipboard, yet the follow-up is the same
    // as after the plain copy above.
    afterCopy(e);
  }));
  AddCommand("ActQuotePaste", editor([quote](TWideEditor& e) {
    const std::u16string q = quote();
    if (q.empty()) {
      if (Ask(u"引用符が設定されていません。\r\n通常の貼り付けを行いますか？", u"未設定です。", u"確認")) e.PasteFromClipboard();
      return;
    }
    const std::u16string text = U16(QApplication::clipboard()->text());
    // Without this test a clipboard that holds no text would still go on to replace the selection.
    if (text.empty()) return;
    ReplaceSelection(e.Strings(), PrefixLines(q, text));
  }));

  // ---- the caret's logical line: whole, right of the caret, left of it
  struct TLineCommand {
    const char* Command;
    TLinePart Part;
    int Action;  // 0 cut, 1 copy, 2 delete
  };
  static constexpr std::array<TLineCommand, 9> kLines = {{{"ActCutLine", TLinePart::Whole, 0},
                                                          {"ActCutRight", TLinePart::RightOfCaret, 0},
                                                          {"ActCutLeft", TLinePart::LeftOfCaret, 0},
                                                          {"ActCopyLine", TLinePart::Whole, 1},
                                                          {"ActCopyRight", TLinePart::RightOfCaret, 1},
                                                          {"ActCopyLeft", TLinePart::LeftOfCaret, 1},
                                                          {"ActDeleteLine", TLinePart::Whole, 2},
                                                          {"ActDeleteRight", TLinePart::RightOfCaret, 2},
                                                          {"ActDeleteLeft", TLinePart::LeftOfCaret, 2}}};
  for (const TLineCommand& c : kLines) {
    AddCommand(c.Command, editor([part = c.Part, action = c.Action](TWideEditor& e) {
      const std::optional<TTextRange> range = CaretLineRange(e.Strings(), part);
      // No range, or one without characters, such as the part left of a caret at the start of its
      // line, must not reach the clipboard or the text.
      if (!range || range->Length == 0) return;
      // The range is one run of characters, not a rectangle, so box mode is switched off before it
      // is selected.
      if (e.BoxSelMode()) e.SetBoxSelMode(false);
      // The part is made the selection first, and the action then works on that like on any other
      // selection. Deleting is setting an empty text over it, which leaves the clipboard alone.
      e.SetSelStart(range->Pos);
      e.SetSelLength(range->Length);
      if (action == 0) e.CutToClipboard();
      else if (action == 1) e.CopyToClipboard();
      else e.SetSelText(u"");
    }));
  }

  // ---- date and time
  auto insertDateTime = [this](bool date) {
    TWideEditor* e = ActiveEditor();
    if (!e) return;
    // Without active settings the default options are used.
    const TDateTimeOptions o = FSettings.Active() ? TSettings::ReadDateTimeOptions(FSettings) : TDateTimeOptions{};
    const std::u16string& format = date ? o.Date : o.Time;
    // An empty format falls back to a fixed one. In it the minutes are written "nn", because "mm"
    // already stands for the month in the date format. The result replaces the selection.
    e->SetSelText(FormatDateTime(format.empty() ? (date ? u"yyyy/mm/dd" : u"hh:nn:ss") : format, LocalNow()));
  };
  AddCommand("ActInsertDate", [insertDateTime] { insertDateTime(true); });
  AddCommand("ActInsertTime", [insertDateTime] { insertDateTime(false); });

  // ---- web search for the selection, in the desktop's browser
  auto webSearch = [this](TSearchEngine engine) {
    TWideEditor* e = ActiveEditor();
    if (!e || e->SelLength() == 0) return;
    // Wikipedia is searched in Japanese regardless of the settings, and so are the other engines
    // while no settings are active. Otherwise the setting is read per engine, the flag being true
    // for Yahoo and false for Google.
    const bool japanese = engine == TSearchEngine::Wikipedia ||
                          !FSettings.Active() || TSettings::ReadWebSearchJapanese(FSettings, engine == TSearchEngine::Yahoo);
    // The address goes to the desktop's opener exactly as escaped (a QUrl would decode "%31" to "1").
    const QString address = QString::fromStdString(SearchAddress(engine, japanese, e->SelText()));
    // OpenUrl, when set, replaces both ways of opening that follow. QDesktopServices is tried only
    // if xdg-open could not be started.
    if (OpenUrl) OpenUrl(address);
    else if (!QProcess::startDetached(QStringLiteral("xdg-open"), {address}))
      QDesktopServices::openUrl(QUrl::fromEncoded(address.toLatin1()));
  };
  AddCommand("ActGoogle", [webSearch] { webSearch(TSearchEngine::Google); });
  AddCommand("ActYahoo", [webSearch] { webSearch(TSearchEngine::Yahoo); });
  AddCommand("ActWikipedia", [webSearch] { webSearch(TSearchEngine::Wikipedia); });

  // ---- jumps
  AddCommand("ActTagJump", [this] {
    TExChildForm* doc = ActiveDocument();
    TWideEditor* e = ActiveEditor();
    if (!doc || !e) return;
    // The whole logical line is read, so it does not matter where on it the caret stands or how
    // the view wraps it.
    const std::optional<TTextRange> range = CaretLineRange(e->Strings(), TLinePart::Whole);
    if (!range) return;
    std::u16string line = e->Strings().GetText().substr(static_cast<std::size_t>(range->Pos),
                                                        static_cast<std::size_t>(range->Length));
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
    // An untitled document has no folder of its own, so the current directory takes its place.
    const std::u16string folder = doc->Untitled ? U16(QDir::currentPath()) : U16(QFileInfo(doc->FileName).absolutePath());
    const std::optional<TTagJump> jump = ParseTagJump(line, folder);
    // A line that names no place to jump to is left without a message.
    if (!jump) return;
    const int caret = e->Strings().CaretPos();
    TFileInfoRec request;
    request.Path = jump->Path;
    request.Line = jump->Line;
    request.Column = jump->Column;
    request.SelLength = jump->Length;
    // Done before OpenFiles, since opening can bring another document to the front; e is not used
    // after that.
    e->SetSelStart(caret);
    OpenFiles({request});
  });
  AddCommand("ActPairParen", editor([](TWideEditor& e) {
    const TFoundation* type = e.FileType();
    TBracketPairs pairs;
    // The type's bracket highlighting options also decide which pairs can be jumped between.
    // Without a type, the defaults of TBracketPairs apply.
    if (type) {
      pairs.Parens = type->Options.HighlightParens != 0;
      pairs.Square = type->Options.HighlightSquare != 0;
      pairs.Braces = type->Options.HighlightBraces != 0;
      pairs.Angle = type->Options.HighlightAngle != 0;
    }
    // Without a partner the caret stays where it is.
    if (const std::optional<int> to = MatchingBracket(e.Strings(), e.Strings().CaretPos(), pairs)) {
      e.SetSelStart(*to);
      e.ScrollCaret();
    }
  }));
  AddCommand("ActMarking", [this] {
    if (TExChildForm* doc = ActiveDocument()) {
      ToggleCaretLineMark(doc->Editor()->Strings());
      doc->Editor()->update();
      // The linked view is repainted as well, so that the mark appears or disappears in both.
      if (TWideEditor* second = doc->Editor()->LinkedFrom()) second->update();
    }
  });
  auto mark = [this](bool next) {
    TWideEditor* e = ActiveEditor();
    if (!e) return;
    // When there is no further mark in that direction, caret and scroll position stay unchanged.
    if (const std::optional<int> to = next ? NextMark(e->Strings()) : PrevMark(e->Strings())) {
      e->SetSelStart(*to);
      e->ScrollCaret();
    }
  };
  AddCommand("ActNextMark", [mark] { mark(true); });
  AddCommand("ActPrevMark", [mark] { mark(false); });
  AddCommand("ActJump", [this] { GoToLineDialog(); });
  AddCommand("ActDeleteEmptyLine", [this] { DeleteEmptyLinesDialog(); });

  // ---- fixed-string search with the file type's pattern
  auto fixedString = [this](bool forward) {
    TWideEditor* e = ActiveEditor();
    if (!e || !e->FileType()) return;
    const std::u16string& pattern = e->FileType()->Options.FindList;
    if (pattern.empty()) {
      // Agreeing opens the setting, but the search is not started afterwards; the command has to
      // be given again.
      if (Ask(u"検索文字列が設定されていません。今すぐ設定しますか？", u"検索文字列が未設定です。", u"固定文字列検索"))
        Execute("ActStrFindSet");
      return;
    }
    TOnigRegexp re;
    // The pattern is compiled anew on each run, so a change to it needs no further notice. A
    // pattern that fails to compile is reported, and the editor gets the focus back.
    if (!CompileFixedString(re, pattern)) {
      Tell(u"正規表現の構文に間違いがあります。", u"検索を開始できません。", u"固定文字列検索", TMsgDlgType::Warning);
      e->setFocus();
      return;
    }
    // The search reads this copy through a raw pointer, so it has to live until the search
    // returns. The position found is used as an offset in the editor's text.
    const std::u16string text = e->GetText();
    const std::optional<TTextRange> found =
        FindFixedString(re, text.data(), static_cast<int>(text.size()), e->SelStart(), e->SelLength(),
                        e->Strings().CaretPos(), forward);
    // A search that finds nothing leaves the selection as it was and shows no message.
    if (!found) return;
    e->SetSelStart(found->Pos);
    e->SetSelLength(found->Length);
    e->ScrollCaret();
  };
  AddCommand("ActStrFindNext", [fixedString] { fixedString(true); });
  AddCommand("ActStrFindPrev", [fixedString] { fixedString(false); });
}

// The fixed-form entries of the settings, each inserting its text at the caret. Filling again (after
// the fixed-form dialog) replaces the entries made before; the commands' own actions stay.
void TQarvinMainForm::FillFixedFormMenu() {
  QMenu* menu = findChild<QMenu*>(QStringLiteral("MenuFixedForm"));
  // This test comes before the deletion, so without active settings the entries made earlier stay
  // in the menu.
  if (!menu || !FSettings.Active()) return;
  for (QAction* a : menu->actions())
    if (a->parent() == menu && !a->isSeparator()) delete a;
  // All entries are inserted before this one action, which keeps them in the order of the settings
  // and above the commands. If the menu is empty the pointer is null and they are appended.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  for (const TFixedFormEntry& entry : TSettings::ReadFixedForms(FSettings)) {
    auto* a = new QAction(Q(entry.Name), menu);
    menu->insertAction(first, a);
    // The text is copied into the lambda, because the list from the settings is gone when the
    // entry is chosen. The editor is looked up only then, too.
    connect(a, &QAction::triggered, this, [this, text = entry.Description] {
      if (TWideEditor* e = ActiveEditor()) InsertFixedForm(e->Strings(), text, TFixedFormInsert::FromMenu);
    });
  }
}

// Builds the dialog on the stack, runs it and leaves the reading of the input to GoToLinePosition.
// The controls are children of the dialog and go with it, so their values have to be read before
// the method ends.
void TQarvinMainForm::GoToLineDialog() {
  TWideEditor* e = ActiveEditor();
  if (!e) return;
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("GoToLine"));
  dlg.setWindowTitle(QStringLiteral("指定行へ移動"));
  auto* column = new QVBoxLayout(&dlg);
  column->addWidget(new QLabel(QStringLiteral("指定した行へキャレットを移動してスクロールします。"), &dlg));
  column->addWidget(new QLabel(QStringLiteral("論理行数 = %1").arg(e->Strings().LineCount()), &dlg));
  column->addWidget(new QLabel(QStringLiteral("物理行数 = %1").arg(e->Strings().RowCount()), &dlg));
  auto* byNumber = new QRadioButton(QStringLiteral("行を指定する(&R)"), &dlg);
  auto* number = new QLineEdit(QStringLiteral("1"), &dlg);
  number->setObjectName(QStringLiteral("Number"));
  // The two radio buttons exclude each other because they share the dialog as parent; the check
  // box stands outside that and applies as a separate option.
  auto* last = new QRadioButton(QStringLiteral("最後の行へ移動(&B)"), &dlg);
  auto* logical = new QCheckBox(QStringLiteral("論理行(&L)"), &dlg);
  logical->setObjectName(QStringLiteral("Logical"));
  logical->setChecked(true);
  byNumber->setChecked(true);
  column->addWidget(byNumber);
  column->addWidget(new QLabel(QStringLiteral("行番号(&N)"), &dlg));
  column->addWidget(number);
  column->addWidget(last);
  column->addWidget(logical);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  column->addWidget(buttons);
  // Typing a number at once replaces the preset 1.
  number->selectAll();
  // Raised only while the dialog runs and lowered before the answer is looked at, so that Cancel
  // does not leave the window marked as modal.
  FModal = true;
  const bool ok = DialogShown ? DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  FModal = false;
  if (!ok) return;
  // The number is handed over as typed. When no position comes back, the caret does not move and
  // nothing is reported.
  const std::optional<int> to = GoToLinePosition(e->Strings(), U16(number->text()), logical->isChecked(), last->isChecked());
  if (!to) return;
  e->SetSelStart(*to);
  e->ScrollCaret();
  e->setFocus();
}

// Follows the same pattern as GoToLineDialog, but ends with a message that gives the number of
// deleted lines or says that there was nothing to delete.
void TQarvinMainForm::DeleteEmptyLinesDialog() {
  TWideEditor* e = ActiveEditor();
  if (!e) return;
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("DeleteEmptyLines"));
  dlg.setWindowTitle(QStringLiteral("空行の削除"));
  auto* column = new QVBoxLayout(&dlg);
  auto* all = new QRadioButton(QStringLiteral("すべての空行を削除(&A)"), &dlg);
  auto* runs = new QRadioButton(QStringLiteral("連続した空行を削除(&S)"), &dlg);
  runs->setObjectName(QStringLiteral("Runs"));
  auto* count = new QSpinBox(&dlg);
  count->setObjectName(QStringLiteral("Count"));
  // The range begins at 2 because 1 is the value passed below for deleting all empty lines.
  count->setRange(2, 10);
  count->setValue(2);
  all->setChecked(true);
  column->addWidget(all);
  column->addWidget(runs);
  column->addWidget(count);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  column->addWidget(buttons);
  FModal = true;
  const bool ok = DialogShown ? DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  FModal = false;
  if (!ok) return;
  std::int64_t deleted = 0;
  // The count is passed only when the option for runs is chosen; the spin box is ignored
  // otherwise, whatever it shows.
  if (DeleteEmptyLinesOfText(e->Strings(), runs->isChecked() ? count->value() : 1, &deleted) == TEditOutcome::Applied) {
    Tell(U16(QString::number(deleted)) + u"個削除しました。", u"削除完了。", u"情報", TMsgDlgType::Information);
  } else if (deleted == 0) {
    // Reached when the edit was not applied and the count is still at its starting value of 0.
    Tell(u"削除できる空行が見つかりませんでした。", u"削除できません。", u"確認", TMsgDlgType::Information);
  }
}

}  // namespace qarvin
