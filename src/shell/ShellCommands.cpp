// The commands the main window performs itself: file property, save all, the clipboard extras, marks,
// the view switches and the font, and the enabled and checked states that menus and buttons show.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QMimeData>
#include <QToolButton>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "Version.h"
#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "platform/WideMessageDlg.h"
#include "search/OnigRegexp.h"
#include "settings/Settings.h"
#include "shell/CommandExtras.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/QarvinMainForm.h"
#include "shell/settingsui/SettingsUi.h"
#include "syntax/Foundation.h"
#include "transform/TextEdits.h"

namespace qarvin {
namespace {


// The split refusal: the main editor's layout cannot change while the document is split.
bool RefusedInSplit(const TWideEditor& e, const char16_t* subject) {
  // DivisionMode 0 means the document is not split, and the caller may go on. In any other mode
  // the user has already been told by the time true comes back, so the caller just leaves.
  if (e.DivisionMode == 0) return false;
  WideMessageDlg(u"画面分割中は" + std::u16string(subject) + u"の変更はできません。\r\n\r\n大変申し訳ありませんが仕様です。",
                 u"画面分割中です。", u"ゴメンナサイ...", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Information);
  return true;
}

// Same contract as RefusedInSplit: true means the warning has been shown and the command must
// stop. It has to be asked before the text is touched.
bool RefusedInBox(const TWideEditor& e, const char16_t* caption, const char16_t* message) {
  // The test is on the selection mode, not on IsBoxSelected, so an editor in box mode is refused
  // even while nothing is selected.
  if (!e.BoxSelMode()) return false;
  WideMessageDlg(message, u"矩形選択モードです。", caption, 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
  return true;
}

// The toolbar switches and the bars they show or hide.
constexpr std::array<std::pair<const char*, const char*>, 7> kBars = {{{"ActFileToolBar", "File"},
                                                                       {"ActEditToolBar", "Edit"},
                                                                       {"ActSearchToolBar", "Search"},
                                                                       {"ActMacroToolBar", "Macro"},
                                                                       {"ActWindowToolBar", "Window"},
                                                                       {"ActProjectToolBar", "Project"},
                                                                       {"ActQuickSearchBar", "QuickSearch"}}};

// KB and MB are steps of 1024, with two and four decimals: 1536 bytes give "1536Byte / 1.50KB /
// 0.0015MB". The file property rows use it for both the size on disk and the size after a save.
QString ByteSize(qint64 bytes) {
  return QStringLiteral("%1Byte / %2KB / %3MB")
      .arg(bytes)
      .arg(QString::number(static_cast<double>(bytes) / 1024.0, 'f', 2))
      .arg(QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 4));
}

}  // namespace

// Registers the commands under their action names. The lambdas run long after this function has
// returned, so they capture the local helpers by value and look up the active document or editor
// at the moment they run. The toolbars must exist before this is called, because a bar that is not
// found gets no command.
void TQarvinMainForm::BuildShellCommands() {
  // Wraps a function so that it runs on the editor active when the command is triggered; with no
  // active editor the command does nothing.
  auto editor = [this](auto fn) {
    return [this, fn] {
      if (TWideEditor* e = ActiveEditor()) fn(*e);
    };
  };
  // "main editor" commands act on the document's first editor even when the second view has the focus.
  auto mainEditor = [this](auto fn) {
    return [this, fn] {
      if (TExChildForm* doc = ActiveDocument()) fn(*doc->Editor());
    };
  };
  // Reads the clipboard at the moment of the call, so the appending commands join on to whatever
  // it holds then, not to what it held at registration.
  auto clipboardText = [] { return U16(QApplication::clipboard()->text()); };
  auto afterCopy = [this](TWideEditor& e) { AfterCopy(e); };

  // ---- file
  auto refuseBinary = [this](TExChildForm* doc) {
    // No document counts as "not refused", so the save commands still go on to the tab control's
    // active index in that case. True means the warning has been shown and the save must not
    // start.
    if (!doc || !doc->Binary()) return false;
    WideMessageDlg(U16(doc->FileName) + u"\r\nこのファイルはバイナリファイルです。保存することはできません。", u"保存できません。",
                   u"警告", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
    return true;
  };
  auto focusEditor = [this] {
    if (TWideEditor* e = ActiveEditor()) e->setFocus();
  };
  AddCommand("ActFileSave", [this, refuseBinary, focusEditor] {
    if (refuseBinary(ActiveDocument())) return;
    // The result of the save is not looked at here: the focus goes back to the editor whether the
    // document was saved or not.
    SaveDocument(FTabs->ActiveIndex());
    focusEditor();
  });
  AddCommand("ActFileSaveAs", [this, refuseBinary] {
    if (!refuseBinary(ActiveDocument())) SaveDocumentAs(FTabs->ActiveIndex(), true);
  });
  // For the commands that walk over the documents: binary and read-only ones are passed over
  // silently, where refuseBinary would stop the run with a message for every binary file.
  auto saveable = [](TExChildForm* doc) { return doc && !doc->Binary() && !doc->Editor()->ReadOnly(); };
  AddCommand("ActFileSaveAll", [this, saveable, focusEditor] {
    // A failed or cancelled save does not stop the loop; the remaining documents still get their
    // turn. ActFileSaveAllExit differs on this point.
    for (int i = FTabs->Count() - 1; i >= 0; --i)
      if (saveable(FTabs->Document(i))) SaveDocument(i);
    focusEditor();
  });
  AddCommand("ActFileSaveAllExit", [this, saveable] {
    // The first save that fails ends the command, so the program stays open with that document.
    // Those saved before it stay saved.
    for (int i = 0; i < FTabs->Count(); ++i)
      if (saveable(FTabs->Document(i)) && !SaveDocument(i)) return;
    // Documents the command could not save (read-only, binary) still get their question on the way out.
    Execute("ActTerminate");
  });
  AddCommand("ActFileProperty", [this] { ShowFileProperty(); });

  // ---- edit
  AddCommand("ActCopy", editor([afterCopy](TWideEditor& e) {
    // The copy must come first: afterCopy may collapse the selection, and then there would be
    // nothing left to copy.
    e.CopyToClipboard();
    afterCopy(e);
  }), true);
  AddCommand("ActDelete", editor([](TWideEditor& e) {
    // The deletion is passed on as a Delete key press, but just when something is selected, so the
    // command does nothing at a bare caret. A box selection is asked for separately from
    // SelLength.
    if (e.SelLength() != 0 || e.IsBoxSelected()) e.HandleKey(Qt::Key_Delete, Qt::NoModifier);
  }));
  // Appends the selection to the clipboard text with nothing in between: "ab" on the clipboard and
  // "cd" selected give "abcd". A clipboard without text counts as empty.
  AddCommand("ActCutAdd", editor([clipboardText](TWideEditor& e) {
    if (e.SelLength() == 0) return;
    const std::u16string text = clipboardText() + e.SelText();
    // Leaves before the clipboard is written, so a read-only document changes neither its text nor
    // the clipboard.
    if (e.ReadOnly()) return;
    // The clipboard takes the joined text before the selection is removed from the document.
    QApplication::clipboard()->setText(Q(text));
    e.SetSelText(u"");
  }));
  // Joins like ActCutAdd but leaves the document's text alone, so it needs no read-only test and
  // works in such documents too.
  AddCommand("ActCopyAdd", editor([clipboardText, afterCopy](TWideEditor& e) {
    if (e.SelLength() == 0) return;
    QApplication::clipboard()->setText(Q(clipboardText() + e.SelText()));
    afterCopy(e);
  }));
  AddCommand("ActCopyFileName", [this] {
    if (TExChildForm* doc = ActiveDocument()) QApplication::clipboard()->setText(doc->DisplayName());
  });
  AddCommand("ActCopyFullPath", [this] {
    if (TExChildForm* doc = ActiveDocument()) QApplication::clipboard()->setText(doc->FileName);
  });
  AddCommand("ActBoxPaste", editor([](TWideEditor& e) { e.BoxPaste(); }));
  AddCommand("ActLinePaste", editor([](TWideEditor& e) { e.LinePaste(); }));
  AddCommand("ActTabToSpace", editor([](TWideEditor& e) {
    if (!RefusedInBox(e, u"タブを半角スペースへ変換", u"矩形選択モードで変換はできません。")) e.TabsToSpaces();
  }));
  AddCommand("ActSpaceToTab", editor([](TWideEditor& e) {
    if (!RefusedInBox(e, u"半角スペースをタブへ変換", u"矩形選択モードで変換はできません。")) e.SpacesToTabs();
  }));
  AddCommand("ActSpaceIndent", editor([](TWideEditor& e) {
    if (!RefusedInBox(e, u"スペースインデント", u"矩形選択モードでのスペースインデントはできません。"))
      e.Strings().IndentSpace(false);
  }));
  // The argument of IndentSpace is the direction: false above indents, true here takes the indent
  // away.
  AddCommand("ActSpaceUnindent", editor([](TWideEditor& e) {
    if (!RefusedInBox(e, u"スペースアンインデント", u"矩形選択モードでのスペースアンインデントはできません。"))
      e.Strings().IndentSpace(true);
  }));

  // ---- search: highlight and clearing the marks
  AddCommand("ActHighlightOff", editor([](TWideEditor& e) { e.SetHighlightText(u""); }));
  // Asks just when there is something to lose: without a document or without marks it ends
  // silently. Any answer other than Yes keeps the marks.
  AddCommand("ActClearMark", [this] {
    TExChildForm* doc = ActiveDocument();
    if (!doc || doc->Editor()->MarkCount() == 0) return;
    if (WideMessageDlg(u"すべてのマークを解除します。よろしいですか？", u"全マーク解除。", u"確認", 0, 0, 255,
                       TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation) != TModalResult::Yes)
      return;
    TWideEditor* e = doc->Editor();
    // Runs from the last mark to the first, 2, 1, 0 for three marks, so that a deletion cannot
    // shift the indexes still to be visited.
    for (int i = e->MarkCount() - 1; i >= 0; --i) e->DeleteMark(i);
  });

  // ---- view
  const std::array<const char*, 3> wraps = {"ActMaxWrap", "ActWrap", "ActRightWrap"};
  // The position in wraps is the wrap mode itself: ActMaxWrap 0, ActWrap 1, ActRightWrap 2.
  // UpdateChecks compares WrapMode with the same numbers, so reordering the names here would put
  // the check marks on the wrong commands.
  for (int mode = 0; mode < 3; ++mode) {
    AddCommand(wraps[mode], mainEditor([mode](TWideEditor& e) {
      if (!RefusedInSplit(e, u"折り返しモード") && e.WrapMode() != mode) e.SetWrapMode(mode);
    }));
  }
  // Ties a command name to the option it flips. The pointer to member lets one lambda serve every
  // entry of kShow; a further switch needs an entry there, and a check in UpdateChecks and the
  // checkable list if it is to show its state.
  struct TShowSwitch {
    const char* Command;
    bool TEditorOptions::*Option;
  };
  static constexpr std::array<TShowSwitch, 7> kShow = {{{"ActRetMark", &TEditorOptions::ShowRetMark},
                                                        {"ActWrapMark", &TEditorOptions::ShowWrapMark},
                                                        {"ActEofMark", &TEditorOptions::ShowEofMark},
                                                        {"ActTabMark", &TEditorOptions::ShowTabMark},
                                                        {"ActSpcMark", &TEditorOptions::ShowSpaceMark},
                                                        {"ActDBSpcMark", &TEditorOptions::ShowDBSpaceMark},
                                                        {"ActUnderline", &TEditorOptions::ShowCaretLine}}};
  for (const TShowSwitch& s : kShow) {
    // Unlike the ruler and the left bar, these switches are not refused while the document is
    // split; the second view is brought along instead.
    AddCommand(s.Command, [this, option = s.Option] {
      TExChildForm* doc = ActiveDocument();
      if (!doc) return;
      // The document's own view options: the file type's profile stays as it is.
      TEditorOptions options = doc->Editor()->Options();
      options.*option = !(options.*option);
      doc->Editor()->SetOptions(options);
      // The second view receives the whole option set of the first editor, not just the flag that
      // was flipped.
      if (TWideEditor* second = doc->Editor()->LinkedFrom()) second->SetOptions(options);
    });
  }
  AddCommand("ActRuler", mainEditor([](TWideEditor& e) {
    if (!RefusedInSplit(e, u"ルーラー表示切り替え")) e.SetShowRuler(!e.Options().ShowRuler);
  }));
  AddCommand("ActLeftBar", mainEditor([](TWideEditor& e) {
    if (!RefusedInSplit(e, u"レフトバー表示切り替え")) e.SetShowLeftBar(!e.Options().ShowLeftBar);
  }));
  // Just the sign of step counts; the next size comes from LargerFontSize or SmallerFontSize. The
  // change goes straight to the editor and not through ApplyFont, so the list of recent fonts is
  // not touched.
  auto stepFont = [](TWideEditor& e, int step) {
    if (RefusedInSplit(e, u"フォント")) return;
    const double size = step > 0 ? LargerFontSize(e.Options().FontSize) : SmallerFontSize(e.Options().FontSize);
    // When the helper hands back the current size there is nothing to do. The tolerance is there
    // because the options hold a float while the computation is in double.
    if (std::abs(size - e.Options().FontSize) < 1e-6) return;
    TEditorOptions options = e.Options();
    options.FontSize = static_cast<float>(size);
    e.SetOptions(options);
  };
  AddCommand("ActLargeFontSize", mainEditor([stepFont](TWideEditor& e) { stepFont(e, 1); }));
  AddCommand("ActSmallFontSize", mainEditor([stepFont](TWideEditor& e) { stepFont(e, -1); }));
  AddCommand("ActFontSet", mainEditor([this](TWideEditor& e) {
    // Refused before the dialog opens, so that nobody picks a font that could not be applied.
    if (RefusedInSplit(e, u"フォント")) return;
    QString face = Q(e.Options().FontName);
    double size = e.Options().FontSize;
    if (FontSetDialog(face, size)) ApplyFont(e, face, size);
  }));
  // The choice lives in the settings alone. While they are not active nothing is stored, and
  // UpdateChecks then falls back to theme 1, so the check mark stays on ActOffice2003.
  auto theme = [this](int value) {
    if (FSettings.Active()) TSettings::WriteTheme(FSettings, value);
    FTabs->update();
    UpdateChecks();
  };
  AddCommand("ActOfficeXP", [theme] { theme(0); });
  AddCommand("ActOffice2003", [theme] { theme(1); });
  AddCommand("ActStatusBar", [this] {
    statusBar()->setVisible(!statusBar()->isVisible());
    // Written after the switch, so the stored value is the new state of the bar.
    if (FSettings.Active()) TSettings::WriteStatusVisible(FSettings, statusBar()->isVisible());
    UpdateChecks();
  });
  for (const auto& [command, bar] : kBars) {
    if (!ToolBar(bar)) continue;  // a bar this build does not have yet keeps its switch greyed
    AddCommand(command, [this, name = bar] {
      // The bar is looked up again by name on each run instead of keeping the pointer found at
      // registration.
      if (QToolBar* b = ToolBar(name)) b->setVisible(!b->isVisible());
      UpdateChecks();
    });
  }
  AddCommand("ActComplete", [this] {
    TExChildForm* doc = ActiveDocument();
    if (!doc || !doc->Editor()->FileType()) return;
    // This reference leads into the file type, not into the editor's own options as with the mark
    // switches, so any editor sharing that file type object is affected too. Nothing is written to
    // the settings here.
    uint8_t& on = doc->Editor()->FileType()->Options.CompletionEnabled;
    on = on ? 0 : 1;
    UpdateChecks();
  });
  AddCommand("ActAbout", [this] {
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("バージョン情報"));
    box.setText(QStringLiteral("Qarvin %1").arg(QString::fromLatin1(QarvinVersion())));
    box.setInformativeText(QString::fromStdString(RegexLibrary().AboutText()) + QStringLiteral("\nQt ") +
                           QString::fromLatin1(qVersion()));
    box.setIconPixmap(windowIcon().pixmap(48, 48));
    // FModal has to be true for exactly as long as exec runs its nested event loop; the other
    // dialogs of this class set and clear it in the same way.
    FModal = true;
    box.exec();
    FModal = false;
  }, true);

  // Everything that can be checked is checkable from the start, so that menus show a box for it.
  for (const char* n : {"ActMaxWrap", "ActWrap", "ActRightWrap", "ActRetMark", "ActWrapMark", "ActEofMark", "ActTabMark",
                        "ActSpcMark", "ActDBSpcMark", "ActUnderline", "ActRuler", "ActLeftBar", "ActStatusBar",
                        "ActComplete", "ActOfficeXP", "ActOffice2003", "ActLock", "ActTopMost", "ActFileToolBar",
                        "ActEditToolBar", "ActSearchToolBar", "ActMacroToolBar", "ActWindowToolBar",
                        "ActProjectToolBar", "ActQuickSearchBar"})
    if (QAction* a = Action(n)) a->setCheckable(true);
  // The signal's old and new widget are not needed, because UpdateActions asks for the focus
  // widget itself.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
  // Popups by modifier, gestures, the desktop's openers, keywords, input-method tools and help.
  new TCommandExtras(*this);
  // The clipboard can change while the focus stays put, also through another program, and the
  // paste commands depend on whether it holds text.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
}

// After a copy the selection collapses to the caret when the settings ask for it.
void TQarvinMainForm::AfterCopy(TWideEditor& e) {
  // Setting the selection start to the caret position is what drops the selection. With inactive
  // settings it stays.
  if (FSettings.Active() && TSettings::ReadEditOptions(FSettings).ClearSelection) e.SetSelStart(e.Strings().CaretPos());
}

// Gives the editor a face and size and then records the face as recently used. The font dialog and
// the recent font menu both end here; the caller must have ruled out a split document first.
void TQarvinMainForm::ApplyFont(TWideEditor& e, const QString& face, double size) {
  TEditorOptions options = e.Options();
  const std::u16string name = U16(face);
  // With the same face and the same size neither the editor nor the recent list is touched; a
  // change in one of the two is enough to go on.
  if (options.FontName == name && std::abs(options.FontSize - size) < 1e-6) return;
  options.FontName = name;
  options.FontSize = static_cast<float>(size);
  e.SetOptions(options);
  // Without active settings the editor has its new font, but there is no list to remember it in.
  if (!FSettings.Active()) return;
  std::vector<std::u16string> fonts = TSettings::ReadFonts(FSettings);
  TSettings::AddRecentFont(fonts, name);
  TSettings::WriteFonts(FSettings, fonts);
  FillFontMenu();
}

// The editor's face and size: the fixed-pitch Japanese faces first, as the type dialog lists them.
bool TQarvinMainForm::FontSetDialog(QString& face, double& size) {
  // face and size are input and result: they fill the controls first and are overwritten only when
  // the dialog is accepted, so a cancel leaves the caller's values as they were.
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("FontSet"));
  dlg.setWindowTitle(QStringLiteral("フォントの設定"));
  auto* column = new QVBoxLayout(&dlg);
  auto* form = new QFormLayout;
  auto* faces = new QComboBox(&dlg);
  faces->setObjectName(QStringLiteral("Face"));
  faces->addItems(EditorFontFamilies());
  // setCurrentText on a list that cannot be edited selects an existing entry only. A face missing
  // from the offered families is therefore put on top, or the dialog would open on a different
  // font.
  if (faces->findText(face) < 0) faces->insertItem(0, face);
  faces->setCurrentText(face);
  auto* sizes = new QDoubleSpinBox(&dlg);
  sizes->setObjectName(QStringLiteral("Size"));
  // Range and decimals must be set before the value, which is fitted to them: a size of 100 would
  // show as 72, and OK would return 72.
  sizes->setRange(4, 72);
  sizes->setSingleStep(0.5);
  sizes->setDecimals(1);
  sizes->setValue(size);
  form->addRow(QStringLiteral("フォント(&F):"), faces);
  form->addRow(QStringLiteral("サイズ(&S):"), sizes);
  column->addLayout(form);
  auto* sample = new QLabel(QStringLiteral("AaBbIiWw 0123 (){}[] あいうえお アイウエオ 漢字"), &dlg);
  sample->setObjectName(QStringLiteral("Sample"));
  sample->setMinimumHeight(48);
  sample->setFrameShape(QFrame::StyledPanel);
  auto showSample = [sample, faces, sizes] {
    QFont f(faces->currentText());
    f.setPointSizeF(sizes->value());
    sample->setFont(f);
  };
  // Called once by hand, because the controls got their values before the signals below were
  // connected.
  showSample();
  connect(faces, &QComboBox::currentTextChanged, &dlg, showSample);
  connect(sizes, &QDoubleSpinBox::valueChanged, &dlg, showSample);
  column->addWidget(sample);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  column->addWidget(buttons);
  FModal = true;
  // When DialogShown is set it stands in for exec, and its return value counts as OK or Cancel.
  const bool ok = DialogShown ? DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  FModal = false;
  if (!ok || faces->currentText().isEmpty()) return false;
  face = faces->currentText();
  size = sizes->value();
  return true;
}

// Rebuilds the menu from the stored list of faces. ApplyFont calls it after changing that list.
void TQarvinMainForm::FillFontMenu() {
  QMenu* menu = findChild<QMenu*>(QStringLiteral("MenuFontCashe"));
  if (!menu) return;
  // Cleared before the settings are asked, so inactive settings leave an empty menu and no stale
  // entries.
  menu->clear();
  if (!FSettings.Active()) return;
  for (const std::u16string& face : TSettings::ReadFonts(FSettings)) {
    // Each entry keeps its own copy of the face, since the list being walked is gone once the loop
    // ends.
    connect(menu->addAction(Q(face)), &QAction::triggered, this, [this, face = Q(face)] {
      TExChildForm* doc = ActiveDocument();
      if (!doc || RefusedInSplit(*doc->Editor(), u"フォント")) return;
      // Changes just the face: the current size of the document's first editor is passed back in.
      ApplyFont(*doc->Editor(), face, doc->Editor()->Options().FontSize);
    });
  }
}

// Edit commands follow the editor that has the focus: without it they are all off.
void TQarvinMainForm::UpdateActions() {
  TWideEditor* e = ActiveEditor();
  // The menu bar (Alt navigation), a menu or a toolbar button opened from the editor take the focus
  // only on the way to a command for that editor; any other control (a dialog's box) turns them off.
  QWidget* f = QApplication::focusWidget();
  // focused implies that e is not null, and the lines below rely on that when they call the
  // editor. No focus widget at all also counts as being in the editor.
  const bool focused = e && (f == e || !f || qobject_cast<QMenuBar*>(f) || qobject_cast<QMenu*>(f) ||
                             qobject_cast<QToolButton*>(f));
  const bool selection = focused && (e->SelLength() != 0 || e->IsBoxSelected());
  // The clipboard may have no data object, hence the first test. Content without text, such as a
  // picture alone, leaves the paste commands off.
  const bool clip = focused && QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText();
  auto enable = [this](const char* name, bool on) {
    // An action without a registered command is left alone, so the lists below may name commands
    // that do not exist, and none of them is enabled with nothing behind it.
    if (QAction* a = Action(name); a && HasCommand(name)) a->setEnabled(on);
  };
  enable("ActUndo", focused && e->CanUndo());
  enable("ActRedo", focused && e->CanRedo());
  enable("ActSelectAll", focused);
  for (const char* n : {"ActCut", "ActCopy", "ActDelete", "ActCutAdd", "ActCopyAdd", "ActQuoteCopy", "ActTabToSpace",
                        "ActSpaceToTab", "ActGoogle", "ActYahoo", "ActWikipedia", "ActAddKeyword", "ActAddkeyword2",
                        "ActDelReturn", "ActLowerCase", "ActUpperCase", "ActNarrowCase", "ActWideCase", "ActHiragana",
                        "ActKatakana", "ActZenkana", "ActCommentOut", "ActUncommentOut", "ActSpaceIndent",
                        "ActSpaceUnindent"})
    enable(n, selection);
  for (const char* n : {"ActPaste", "ActBoxPaste", "ActLinePaste", "ActQuotePaste"}) enable(n, clip);
}

// Check marks as the menus open: wrap mode, marks, view switches, bars, theme, lock, top-most.
void TQarvinMainForm::UpdateChecks() {
  auto check = [this](const char* name, bool on) {
    if (QAction* a = Action(name)) a->setChecked(on);
  };
  TExChildForm* doc = ActiveDocument();
  // The checks describe the document's first editor, the one the view commands act on, even when
  // the second view has the focus.
  const TWideEditor* e = doc ? doc->Editor() : nullptr;
  check("ActMaxWrap", e && e->WrapMode() == 0);
  check("ActWrap", e && e->WrapMode() == 1);
  check("ActRightWrap", e && e->WrapMode() == 2);
  // Gives o something to refer to when no document is open. The tests of e below then keep the
  // defaults from showing up as check marks.
  const TEditorOptions none{};
  const TEditorOptions& o = e ? e->Options() : none;
  check("ActRetMark", e && o.ShowRetMark);
  check("ActWrapMark", e && o.ShowWrapMark);
  check("ActEofMark", e && o.ShowEofMark);
  check("ActTabMark", e && o.ShowTabMark);
  check("ActSpcMark", e && o.ShowSpaceMark);
  check("ActDBSpcMark", e && o.ShowDBSpaceMark);
  check("ActUnderline", e && o.ShowCaretLine);
  check("ActRuler", e && o.ShowRuler);
  check("ActLeftBar", e && o.ShowLeftBar);
  check("ActComplete", e && e->FileType() && e->FileType()->Options.CompletionEnabled);
  check("ActStatusBar", statusBar()->isVisible());
  check("ActLock", doc && doc->Locked);
  check("ActTopMost", windowFlags() & Qt::WindowStaysOnTopHint);
  // Theme 1 is assumed when there are no active settings to read.
  const int theme = FSettings.Active() ? TSettings::ReadWindow(FSettings).Theme : 1;
  check("ActTabMultiLine", FTabs->MultiLine());
  check("ActTabDrawIcon", FTabs->DrawIcons());
  check("ActTabCloseButton", FTabs->CloseButton());
  // Any value other than 1 counts as this theme, so exactly one of the two entries is checked
  // whatever number is stored.
  check("ActOfficeXP", theme != 1);
  check("ActOffice2003", theme == 1);
  for (const auto& [command, bar] : kBars) check(command, ToolBar(bar) && ToolBar(bar)->isVisible());
}

// Shows two views of the document side by side: what the disk says about the file, and what the
// edited text amounts to now, with unsaved changes included.
void TQarvinMainForm::ShowFileProperty() {
  TExChildForm* doc = ActiveDocument();
  if (!doc) return;
  TWideEditor* e = doc->Editor();
  QDialog dlg(this);
  dlg.setWindowTitle(QStringLiteral("ファイルのプロパティ"));
  dlg.setObjectName(QStringLiteral("FileProperty"));
  auto* column = new QVBoxLayout(&dlg);
  auto* form = new QFormLayout;
  column->addLayout(form);
  QStringList copy;
  // Puts a row on the dialog and the same label and value, parted by a tab, into the list for the
  // copy button, so the two cannot drift apart.
  auto row = [&](const QString& label, const QString& value) {
    auto* v = new QLabel(value, &dlg);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label, v);
    copy << label + QStringLiteral("\t") + value;
  };
  const QFileInfo info(doc->FileName);
  row(QStringLiteral("ファイル名"), doc->DisplayName());
  row(QStringLiteral("パス"), doc->Untitled ? QString() : info.absolutePath());
  // An untitled document, or one whose file has since been deleted or moved, has nothing on disk
  // to describe, so these four rows are left out.
  if (!doc->Untitled && info.exists()) {
    row(QStringLiteral("サイズ"), ByteSize(info.size()));
    row(QStringLiteral("読み取り専用"), info.isWritable() ? QStringLiteral("いいえ") : QStringLiteral("はい"));
    row(QStringLiteral("隠しファイル"), info.isHidden() ? QStringLiteral("はい") : QStringLiteral("いいえ"));
    row(QStringLiteral("更新日時"), QLocale().toString(info.lastModified(), QLocale::LongFormat));
  }
  // The edited text as the next save would write it.
  const std::u16string text = e->GetText();
  std::size_t lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
  if (!doc->Binary()) {
    // Encoded with the document's own code page and line ending, so it can differ from the size on
    // disk above. Binary documents get no such row because they cannot be saved.
    row(QStringLiteral("保存時のサイズ"), ByteSize(EncodedSize(text, doc->CodePage, doc->RetCode)));
  }
  row(QStringLiteral("論理行数"), QString::number(e->Strings().LineCount()));
  // The text holds each line end as a single '\n', and RetCode 0 counts it as two characters:
  // "a\nb\n" gives 4 + 2 = 6, and 4 with any other RetCode.
  row(QStringLiteral("文字数"),
      QString::number(static_cast<qulonglong>(text.size() + (doc->RetCode == 0 ? lineEnds : 0))));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
  QPushButton* copyButton = buttons->addButton(QStringLiteral("コピー"), QDialogButtonBox::ActionRole);
  // The list is copied into the lambda at this point, so a row added further down would be missing
  // from the clipboard. The action role keeps the dialog open after the click.
  connect(copyButton, &QPushButton::clicked, &dlg, [copy] { QApplication::clipboard()->setText(copy.join(u'\n')); });
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  column->addWidget(buttons);
  FModal = true;
  // When FilePropertyShown is set it receives the finished dialog instead of exec.
  if (FilePropertyShown) FilePropertyShown(dlg);
  else dlg.exec();
  FModal = false;
}

}  // namespace qarvin
