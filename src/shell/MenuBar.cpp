// The main menu bar: a fixed layout of commands by name, plus the lists the settings and the file
// types fill (file history, file types). Every command of the command list has an action from the
// start; one that this build does not perform yet is shown greyed with its caption and hint.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <initializer_list>
#include <string>

#include "platform/WideMessageDlg.h"
#include "settings/CommandList.h"
#include "settings/Settings.h"
#include "shell/CommandExtras.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "syntax/Foundation.h"

namespace qarvin {
namespace {

// The view's length is passed on, so the text need not end in a zero; the result is a copy that
// outlives the view.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// One line of a menu: a command by name, "-" a separator.
using TNames = std::initializer_list<const char*>;

}  // namespace

// Gives a disabled action to the listed commands FActions does not hold yet. A name already
// present is skipped, so its action, handler and enabled state stay as they were and a second call
// adds nothing.
void TQarvinMainForm::AddPlaceholders() {
  for (const TCommandInfo& info : CommandList()) {
    const std::string name(info.Name);
    if (FActions.count(name)) continue;
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name.c_str()));
    action->setText(Q(info.Caption));
    action->setStatusTip(Q(info.Hint));
    action->setEnabled(false);
    // The lambda keeps its own copy of the name and goes through Execute when triggered, so what
    // the command does is looked up at that moment and not bound here.
    connect(action, &QAction::triggered, this, [this, name] { Execute(name); });
    // Belonging to the window as well as to a menu lets a shortcut set on the action work even
    // when no menu holds it.
    addAction(action);
    FActions[name] = action;
  }
}

// Builds the bar from top to bottom. The order matters: actions must exist before the menus name
// them, submenus must exist before the Fill methods put entries in them, and the update handlers
// at the end go over the finished bar.
void TQarvinMainForm::BuildMenus() {
  // The menu is refilled even when no settings are active, so it shows the current list in either
  // case.
  AddCommand("ActClearHistory", [this] {
    if (FSettings.Active()) TSettings::ClearFileHistory(FSettings);
    FillHistoryMenu();
  });
  // This has to come before the first fill, because fill leaves out a name that has no action
  // without reporting it.
  AddPlaceholders();
  // Only the first character is tested for a separator, so a command name must not begin with "-".
  // An unknown name is passed over and the rest of the list still goes in.
  auto fill = [this](QMenu* menu, TNames names) {
    for (const char* n : names) {
      if (n[0] == '-') menu->addSeparator();
      else if (QAction* a = Action(n)) menu->addAction(a);
    }
  };
  // A submenu carried by a command takes the command's caption; the command itself does nothing.
  auto commandMenu = [this](QMenu* parent, const char* command) {
    // The caption is copied once, here, so a later change to the action's text does not reach the
    // submenu. Without an action the bare command name serves as the title.
    QMenu* menu = parent->addMenu(Action(command) ? Action(command)->text() : QString::fromLatin1(command));
    // Skipping three characters drops the "Act" prefix: "ActOutsideHelp" becomes
    // "MenuOutsideHelp", the name the help list is found by further down. A command passed here
    // therefore needs that prefix.
    menu->setObjectName(QStringLiteral("Menu") + QString::fromLatin1(command + 3));
    return menu;
  };
  auto sub = [](QMenu* parent, const char16_t* caption, const char* objectName) {
    QMenu* menu = parent->addMenu(Q(caption));
    menu->setObjectName(QString::fromLatin1(objectName));
    return menu;
  };
  auto top = [this](const char16_t* caption, const char* objectName) {
    QMenu* menu = menuBar()->addMenu(Q(caption));
    menu->setObjectName(QString::fromLatin1(objectName));
    return menu;
  };

  QMenu* file = top(u"ファイル(&F)", "MenuFile");
  fill(file, {"ActFileNew"});
  FNewTypeMenu = commandMenu(file, "ActFileNewEx");
  fill(file, {"ActFileOpen", "ActReload"});
  FHistoryMenu = sub(file, u"ファイル履歴(&H)", "MenuFileHistory");
  // Reading the list again at each opening picks up files that OpenDocument has added to the
  // history since the last fill.
  connect(FHistoryMenu, &QMenu::aboutToShow, this, [this] { FillHistoryMenu(); });
  FillHistoryMenu();
  fill(file, {"ActFileProperty", "-", "ActFileSave", "ActFileSaveAs", "ActFileSaveAll", "ActFileSaveAllExit", "-",
              "ActClose", "ActCloseAll", "-", "ActLock", "ActClearLockAll", "-", "ActPrint", "ActIEPrint",
              "ActToHtml", "-", "ActHide", "ActExit", "ActTerminate"});
  // The tick follows the active document at the moment the menu opens, and is off when there is
  // none. setChecked emits toggled and not triggered, so setting the tick does not run the
  // command.
  connect(file, &QMenu::aboutToShow, this, [this] {
    if (QAction* lock = Action("ActLock")) {
      lock->setCheckable(true);
      lock->setChecked(ActiveDocument() && ActiveDocument()->Locked);
    }
  });

  QMenu* edit = top(u"編集(&E)", "MenuEdit");
  fill(edit, {"ActUndo", "ActRedo", "-", "ActCut", "ActCopy", "ActPaste", "ActDelete", "-", "ActSelectAll", "-"});
  fill(commandMenu(edit, "ActEditEx"),
       {"ActCutAdd", "ActCopyAdd", "ActQuoteCopy", "ActCopyFileName", "ActCopyFullPath", "ActDeleteEmptyLine", "-",
        "ActBoxPaste", "ActLinePaste", "ActQuotePaste", "-", "ActCutLine", "ActCutRight", "ActCutLeft", "-",
        "ActCopyLine", "ActCopyRight", "ActCopyLeft", "-", "ActDeleteLine", "ActDeleteRight", "ActDeleteLeft", "-",
        "ActClipboard"});
  fill(commandMenu(edit, "ActConvert"),
       {"ActDelReturn", "-", "ActLowerCase", "ActUpperCase", "-", "ActNarrowCase", "ActWideCase", "-", "ActHiragana",
        "ActKatakana", "ActZenkana", "-", "ActCommentOut", "ActUncommentOut", "-", "ActTabToSpace", "ActSpaceToTab",
        "-", "ActSpaceIndent", "ActSpaceUnindent"});
  fill(commandMenu(edit, "ActInsertDateTime"), {"ActInsertDate", "ActInsertTime"});

  QMenu* search = top(u"検索(&S)", "MenuSearch");
  fill(search, {"ActFind", "ActFindNext", "ActFindPrev", "ActReplace", "ActHighlightOff", "-"});
  fill(commandMenu(search, "ActStrSearch"), {"ActStrFindNext", "ActStrFindPrev", "ActStrFindList", "-", "ActStrFindSet"});
  fill(sub(search, u"インターネット検索(&I)", "MenuWebSearch"), {"ActGoogle", "ActYahoo", "ActWikipedia"});
  fill(commandMenu(search, "ActBookMark"), {"ActMarking", "ActNextMark", "ActPrevMark", "ActMarkList", "ActClearMark"});
  fill(search, {"-", "ActJump", "ActPairParen", "ActTagJump", "-", "ActGrep"});

  QMenu* view = top(u"表示(&V)", "MenuView");
  FTypeMenu = commandMenu(view, "ActChangeType");
  connect(FTypeMenu, &QMenu::aboutToShow, this, [this] {
    // Entries carry the profile index as data, and those indexes start at 0, so -1 for "no
    // document" unticks them all. The data is compared and not the menu position, because
    // FillTypeMenus leaves out some profiles.
    const int current = ActiveDocument() ? ActiveDocument()->FileTypeIndex : -1;
    for (QAction* a : FTypeMenu->actions()) a->setChecked(a->data().toInt() == current);
  });
  fill(sub(view, u"折り返し(&W)", "MenuWrap"), {"ActMaxWrap", "ActWrap", "ActRightWrap"});
  fill(sub(view, u"特殊マーク(&M)", "MenuMarks"),
       {"ActRetMark", "ActWrapMark", "ActEofMark", "ActTabMark", "ActSpcMark", "ActDBSpcMark", "ActUnderline"});
  QMenu* font = sub(view, u"フォント(&F)", "MenuFont");
  // The recent fonts are read as the list opens, from the menu or the font button.
  QMenu* recentFonts = sub(font, u"フォント履歴(&H)", "MenuFontCashe");
  connect(recentFonts, &QMenu::aboutToShow, this, [this] { FillFontMenu(); });
  fill(font, {"ActLargeFontSize", "ActSmallFontSize", "-", "ActFontSet"});
  fill(sub(view, u"テーマ(&H)", "MenuTheme"), {"ActOfficeXP", "ActOffice2003"});
  fill(view, {"ActRuler", "ActLeftBar"});
  fill(sub(view, u"ツールバー(&T)", "MenuToolBars"),
       {"ActFileToolBar", "ActEditToolBar", "ActSearchToolBar", "ActMacroToolBar", "ActWindowToolBar",
        "ActProjectToolBar", "ActQuickSearchBar", "-", "ActTreePanel", "ActExpPanel", "ActFindPanel", "ActFixedPanel",
        "ActScriptPanel", "ActClipPanel", "ActMarkPanel", "ActOutputPanel"});
  fill(sub(view, u"タブバー(&B)", "MenuTabBar"),
       {"ActTabBarOnTop", "ActTabBarOnBottom", "-", "ActTabMultiLine", "ActTabDrawIcon", "ActTabCloseButton", "-",
        "ActTabBarSet"});
  fill(view, {"ActStatusBar"});

  QMenu* macro = top(u"マクロ(&M)", "MenuMacro");
  // The leading separator is not drawn while nothing stands above it, since QMenu collapses
  // separators at its edges by default.
  fill(commandMenu(macro, "ActMacroScript"), {"-", "ActMacroSet"});
  fill(sub(macro, u"スクリプトの実行(&A)", "MenuRunScript"),
       {"ActJScript", "ActVBScript", "ActPerlScript", "ActRubyScript", "ActPython"});
  fill(macro, {"-", "ActRecordMacro", "ActStopMacro", "ActPlayMacro", "ActRepeatMacro", "ActClearMacro", "-",
               "ActOpenMacro", "ActSaveMacro"});

  QMenu* tools = top(u"ツール(&T)", "MenuTools");
  fill(commandMenu(tools, "ActTool"), {"-", "ActToolSet"});
  fill(commandMenu(tools, "ActFixedForm"), {"-", "ActFixedFormSet"});
  fill(tools, {"-", "ActComplete", "ActRegisterWord", "ActImeProperty"});
  fill(sub(tools, u"IMEアプレット(&A)", "MenuImeApplets"), {"ActSoftKeyboard", "ActHandWrite", "ActCharPalette"});
  fill(tools, {"-", "ActCommonSet", "ActTypeSet"});
  fill(sub(tools, u"その他設定(&O)", "MenuOtherSettings"),
       {"ActFileToolBarSet", "ActEditToolBarSet", "ActSearchToolBarSet", "ActMacroToolBarSet", "ActWindowToolBarSet",
        "-", "ActPopupSet", "ActTabPopupSet", "ActKeySet"});

  FWindowMenu = top(u"ウィンドウ(&W)", "MenuWindow");
  connect(FWindowMenu, &QMenu::aboutToShow, this, [this] { FillWindowMenu(); });
  FillWindowMenu();

  QMenu* project = top(u"プロジェクト(&P)", "MenuProject");
  fill(project, {"ActFileOpenP", "ActExecP", "ActRebuildP"});
  fill(sub(project, u"挿入(&I)", "MenuProjectInsert"),
       {"ActInsertFileP", "-", "ActInsertFileNameP", "ActInsertFullPathP"});
  fill(project, {"-", "ActCutP", "ActCopyP", "ActPasteP", "ActDeleteP", "ActClearRecycleBoxP"});
  fill(sub(project, u"ソート(&S)", "MenuProjectSort"), {"ActSortP", "ActDeepSortP", "-", "ActSortExtP", "ActDeepSortExtP"});
  fill(sub(project, u"アイテムの追加(&A)", "MenuProjectAdd"),
       {"ActAddNewFileP", "ActAddFilesP", "ActAddGroupP", "ActAddFixedFormP", "ActAddFixedFormFromFileP",
        "ActAddInternetP"});
  fill(sub(project, u"プロジェクト(&J)", "MenuProjectFile"),
       {"ActProjectNewP", "ActProjectOpenP", "-", "ActProjectSaveP", "ActProjectSaveAsP", "-", "ActUnificationP"});
  fill(project, {"-", "ActItemPropertyP"});

  QMenu* help = top(u"ヘルプ(&H)", "MenuHelp");
  fill(help, {"ActShowHelp"});
  fill(commandMenu(help, "ActOutsideHelp"), {"-", "ActHelpSet"});
  fill(help, {"-", "ActAbout"});

  // FillTypeMenus clears and fills both FNewTypeMenu and FTypeMenu, so it can run only after the
  // File and View menus have created them.
  FillTypeMenus();
  FillFontMenu();
  FillFixedFormMenu();
  if (auto* extras = findChild<TCommandExtras*>()) {
    // The help entries as the settings have them whenever the list opens (the help dialog edits them).
    extras->FillHelpMenu();
    // The submenu is found by the object name commandMenu gave it. If that naming changes, the
    // lookup yields null and the list is no longer refilled on opening.
    if (QMenu* outside = findChild<QMenu*>(QStringLiteral("MenuOutsideHelp")))
      connect(outside, &QMenu::aboutToShow, extras, &TCommandExtras::FillHelpMenu);
    for (const char* which : {"Default", "Shift", "Ctrl"}) extras->EditorPopup(which);
  }
  // Enabled states and check marks are brought up to date as any menu opens.
  for (QAction* a : menuBar()->actions())
    if (a->menu()) connect(a->menu(), &QMenu::aboutToShow, this, [this] {
        // Slots run in the order they were connected, so for the File and Window menus this comes
        // after the lock tick is set and the window list is rebuilt, and the fresh entries are
        // updated too.
        UpdateActions();
        UpdateChecks();
      });
}

void TQarvinMainForm::FillWindowMenu() {
  // Clearing deletes the entries this menu owns, such as separators and document entries. Actions
  // made by AddPlaceholders have the main window as parent, so they only leave the menu and can be
  // added again below.
  FWindowMenu->clear();
  for (const char* n : {"ActTopMost", "-", "ActNextDoc", "ActPrevDoc", "ActMoveNext", "ActMovePrev", "-",
                        "ActDivHorizontal", "ActDivVertical", "ActDivWebPreview"}) {
    if (n[0] == '-') FWindowMenu->addSeparator();
    else if (QAction* a = Action(n)) FWindowMenu->addAction(a);
  }
  QMenu* split = FWindowMenu->addMenu(QStringLiteral("分割中の操作(&M)"));
  for (const char* n : {"ActMoveFocus", "-", "ActGoBack", "ActGoForward", "ActRefresh"}) {
    if (n[0] == '-') split->addSeparator();
    else if (QAction* a = Action(n)) split->addAction(a);
  }
  FWindowMenu->addSeparator();
  for (const char* n : {"ActCascade", "ActTileHorizontal", "ActTileVertical"})
    if (QAction* a = Action(n)) FWindowMenu->addAction(a);
  // The open documents, the active one ticked: with many tabs the quickest way to one.
  FWindowMenu->addSeparator();
  for (int i = 0; i < FTabs->Count(); ++i) {
    QAction* a = FWindowMenu->addAction(FTabs->Document(i)->DisplayName());
    a->setCheckable(true);
    a->setChecked(i == FTabs->ActiveIndex());
    // The document is captured and not its index, because tabs can move or close after the menu is
    // filled. The index is looked up on the click, and a negative one makes the entry do nothing.
    connect(a, &QAction::triggered, this, [this, doc = FTabs->Document(i)] {
      const int index = FTabs->IndexOfDocument(doc);
      if (index >= 0) FTabs->SelectTab(index);
    });
  }
}

// The new-document and change-type lists: one entry per type with extension masks.
void TQarvinMainForm::FillTypeMenus() {
  // Both lists are emptied first, so the method can be called again after the types change without
  // doubling entries.
  FNewTypeMenu->clear();
  FTypeMenu->clear();
  for (std::size_t i = 0; i < FFoundList.ProfileCount(); ++i) {
    const TFoundation* type = FFoundList.Profile(i);
    // A skipped type still uses up its index. If profile 1 of 0, 1, 2 has no extensions, the menus
    // show two entries that carry 0 and 2.
    if (type->Options.Extensions.empty()) continue;
    const int index = static_cast<int>(i);
    connect(FNewTypeMenu->addAction(Q(type->Options.TypeName)), &QAction::triggered, this,
            [this, index] { TNewEdit(*this).NewDocument(index); });
    QAction* change = FTypeMenu->addAction(Q(type->Options.TypeName));
    change->setCheckable(true);
    // The View menu's opening handler reads this index back to tick the active document's type.
    change->setData(index);
    // The target is the document active at the click, not at the fill. With none open, only the
    // status is refreshed.
    connect(change, &QAction::triggered, this, [this, index] {
      if (TExChildForm* doc = ActiveDocument()) TNewEdit(*this).ApplyFileType(*doc, index);
      UpdateStatus();
    });
  }
}

void TQarvinMainForm::FillHistoryMenu() {
  FHistoryMenu->clear();
  // Without active settings the list is empty, which leaves a separator and a greyed clear
  // command.
  const std::vector<std::u16string> paths =
      FSettings.Active() ? TSettings::ReadFileHistory(FSettings) : std::vector<std::u16string>{};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The path is copied into the lambda because the local list is gone by the time the entry is
    // clicked. Passing the path and not the position also keeps the entry right if the history is
    // reordered meanwhile.
    connect(FHistoryMenu->addAction(Q(paths[i])), &QAction::triggered, this,
            [this, path = paths[i]] { OpenFromHistory(path); });
  }
  FHistoryMenu->addSeparator();
  if (QAction* clear = Action("ActClearHistory")) {
    FHistoryMenu->addAction(clear);
    // Two conditions must hold: there is something to clear, and the command has a handler
    // according to HasCommand.
    clear->setEnabled(!paths.empty() && HasCommand("ActClearHistory"));
  }
}

// Opens the file if it still exists, otherwise offers to drop it from the history. The menu is not
// refilled here; its next opening does that.
void TQarvinMainForm::OpenFromHistory(const std::u16string& path) {
  if (QFileInfo::exists(Q(path))) {
    TFileInfoRec request;
    request.Path = path;
    OpenFiles({request});
    return;
  }
  const TModalResult answer = WideMessageDlg(path + u"\r\n\r\nこのファイルが見つかりませんでした。\r\n履歴から削除しますか？",
                                    u"ファイルが見つかりません。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNo,
                                    TMsgDlgType::Confirmation);
  if (answer != TModalResult::Yes) return;
  // The history is read afresh because removal works by index, and the order may differ from when
  // the menu was filled.
  const std::vector<std::u16string> paths = TSettings::ReadFileHistory(FSettings);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The comparison is exact, character by character. The loop stops after the removal, since the
    // indexes in the local copy no longer match the stored list.
    if (paths[i] == path) {
      TSettings::RemoveFileHistory(FSettings, i);
      break;
    }
  }
}

}  // namespace qarvin
