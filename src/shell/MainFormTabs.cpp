// The frame's side of the tabs: the tab-bar mouse and options, closing the documents beside the
// active one, split views and the web preview, and the progress of parsing a large text.
#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <functional>
#include <vector>

#include "editor/WideEditor.h"
#include "platform/WideMessageDlg.h"
#include "settings/CommandList.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/PreviewPane.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

// A parse over fewer rows than this finishes before a bar could be seen.
constexpr int kProgressRows = 20000;

}  // namespace

// Builds the tab bar's starting state, its callbacks and the commands behind them. Each command is
// added before its action is looked up here, because setCheckable and setChecked are called on the
// result of Action without a null test.
void TQarvinMainForm::BuildTabCommands() {
  FPreviewFiles = std::make_unique<TPreviewFiles>();
  FTabs->SetPreviewFiles(FPreviewFiles.get());
  // Without active settings the default-constructed options apply.
  const TTabOptions options = FSettings.Active() ? TSettings::ReadTabOptions(FSettings) : TTabOptions{};
  FTabs->SetDrawIcons(options.DrawIcon);
  FTabs->SetCloseButton(options.CloseButton);
  FTabs->SetTabWidth(options.Width);
  FTabs->SetMultiLine(options.MultiLine);
  // The command carries no index, so the pressed tab is made the active one first.
  FTabs->OnCloseClick = [this](int index) {
    FTabs->SelectTab(index);
    Execute("ActClose");
  };
  FTabs->OnHoverPath = [this](const QString& path) {
    // Eight pixels of the label stay free. A label narrower than that, say 5 wide, gives 0 rather
    // than -3. An empty path clears the text.
    if (auto* space = qobject_cast<QLabel*>(StatusItem("ItemSpace")))
      space->setText(space->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(0, space->width() - 8)));
  };
  FTabs->OnDblClick = [this] {
    // Read at each double click, so a changed setting counts at once. A null Action means a double
    // click does nothing.
    const TTabOptions o = FSettings.Active() ? TSettings::ReadTabOptions(FSettings) : TTabOptions{};
    if (o.Action) Execute(o.Action->Name);
  };
  FTabs->OnTogglePreview = [this](TExChildForm* doc) {
    // ToggleDivision works on the active document, so the one that asked is selected before the
    // command runs.
    FTabs->SelectTab(FTabs->IndexOfDocument(doc));
    Execute("ActDivWebPreview");
  };
  FTabs->OnLockedChange = [this](int, bool) { UpdateStatus(); };
  FTabs->OnContextMenu = [this](int index, const QPoint& global) {
    // A click beside the tabs passes -1 and leaves the selection alone. Selecting comes before the
    // updates below, so the menu shows the states of the clicked document.
    if (index >= 0) FTabs->SelectTab(index);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopTab"));
    FillTabPopup(menu);
    UpdateActions();
    UpdateChecks();
    if (!menu.isEmpty()) menu.exec(global);
  };

  // The argument is the side to close: -1 left of the active tab, 1 right of it, 0 both.
  AddCommand("ActCloseDeactive", [this] { CloseOthers(0); });
  AddCommand("ActCloseLeftAll", [this] { CloseOthers(-1); });
  AddCommand("ActCloseRightAll", [this] { CloseOthers(1); });
  AddCommand("ActDivHorizontal", [this] { ToggleDivision(1); });
  AddCommand("ActDivVertical", [this] { ToggleDivision(2); });
  AddCommand("ActDivWebPreview", [this] { ToggleDivision(3); });
  for (const char* n : {"ActDivHorizontal", "ActDivVertical", "ActDivWebPreview"}) Action(n)->setCheckable(true);
  AddCommand("ActMoveFocus", [this] {
    if (TExChildForm* doc = ActiveDocument()) doc->MoveFocus();
  });
  // Wraps a step of the web preview so that it runs only while the active document is in mode 3;
  // in other modes the command does nothing.
  auto preview = [this](void (TExChildForm::*step)()) {
    return [this, step] {
      if (TExChildForm* doc = ActiveDocument(); doc && doc->DivisionMode() == 3) (doc->*step)();
    };
  };
  AddCommand("ActGoBack", preview(&TExChildForm::GoBack));
  AddCommand("ActGoForward", preview(&TExChildForm::GoForward));
  AddCommand("ActRefresh", preview(&TExChildForm::RefreshPreview));
  // Tab options, kept in the settings.
  auto option = [this](const char* name, bool TTabOptions::*field, std::function<void(bool)> apply) {
    AddCommand(name, [this, name, field, apply = std::move(apply)] {
      // The whole record is read again before one field is flipped, so writing it back keeps the
      // current values of the other options.
      TTabOptions o = FSettings.Active() ? TSettings::ReadTabOptions(FSettings) : TTabOptions{};
      o.*field = !(o.*field);
      if (FSettings.Active()) TSettings::WriteTabOptions(FSettings, o);
      apply(o.*field);
      Action(name)->setChecked(o.*field);
    });
    Action(name)->setCheckable(true);
  };
  option("ActTabDrawIcon", &TTabOptions::DrawIcon, [this](bool on) { FTabs->SetDrawIcons(on); });
  option("ActTabCloseButton", &TTabOptions::CloseButton, [this](bool on) { FTabs->SetCloseButton(on); });
  option("ActTabMultiLine", &TTabOptions::MultiLine, [this](bool on) { FTabs->SetMultiLine(on); });
  for (const bool bottom : {false, true}) {
    const char* name = bottom ? "ActTabBarOnBottom" : "ActTabBarOnTop";
    AddCommand(name, [this, bottom] {
      SetTabBarBottom(bottom);
      // The bar has already moved by now; without active settings only the storing is left out.
      if (!FSettings.Active()) return;
      TTabOptions o = TSettings::ReadTabOptions(FSettings);
      o.Bottom = bottom;
      TSettings::WriteTabOptions(FSettings, o);
    });
    Action(name)->setCheckable(true);
  }
  // This sets the checks of both position actions, so it has to follow the loop that adds them.
  SetTabBarBottom(options.Bottom);
  Action("ActTabDrawIcon")->setChecked(options.DrawIcon);
  Action("ActTabCloseButton")->setChecked(options.CloseButton);
  Action("ActTabMultiLine")->setChecked(options.MultiLine);
  UpdateDivisionChecks();
}

// Fills the menu from the configured entries, where a null entry is a separator and a name without
// an action is skipped. Separators are added only after a real item and a trailing one is removed:
// null, A, null, null, B, null becomes A, separator, B. A settings error leaves the menu empty,
// and the caller then shows none.
void TQarvinMainForm::FillTabPopup(QMenu& menu) {
  TMenuEntries entries;
  if (FSettings.Active()) {
    try {
      entries = TSettings::ReadTabPopup(FSettings);
    } catch (const TSettingsError&) {
    }
  }
  for (const TCommandInfo* entry : entries) {
    if (!entry) {
      if (!menu.isEmpty() && !menu.actions().back()->isSeparator()) menu.addSeparator();
    } else if (QAction* a = Action(entry->Name)) {
      menu.addAction(a);
    }
  }
  if (!menu.isEmpty() && menu.actions().back()->isSeparator()) menu.removeAction(menu.actions().back());
}

void TQarvinMainForm::SetTabBarBottom(bool bottom) {
  auto* column = qobject_cast<QBoxLayout*>(FTabs->parentWidget()->layout());
  if (!column) return;
  column->removeWidget(FTabs);
  // The bar was taken out first, so count() is the end position among the remaining items: of
  // three items two are left, and the bar goes in at 2.
  column->insertWidget(bottom ? column->count() : 0, FTabs);
  FTabs->setShape(bottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
  Action("ActTabBarOnTop")->setChecked(!bottom);
  Action("ActTabBarOnBottom")->setChecked(bottom);
}

// Closes the documents on the given side except locked ones. False means there was no active
// document, or the user cancelled or a save failed; documents closed before that stay closed. With
// five tabs, tab 2 active and side 0, the order is 4, 3, 1, 0.
bool TQarvinMainForm::CloseOthers(int side) {
  TExChildForm* active = ActiveDocument();
  if (!active) return false;
  // Those to the right from the last one, then those to the left toward the first.
  std::vector<TExChildForm*> order;
  const int a = FTabs->ActiveIndex();
  if (side >= 0)
    for (int i = FTabs->Count() - 1; i > a; --i) order.push_back(FTabs->Document(i));
  if (side <= 0)
    for (int i = a - 1; i >= 0; --i) order.push_back(FTabs->Document(i));
  for (TExChildForm* doc : order) {
    // Removals shift the indexes, so the list holds pointers and the index is looked up each time.
    // A document no longer among the tabs gives -1 and is skipped before it is dereferenced.
    const int index = FTabs->IndexOfDocument(doc);
    if (index < 0 || doc->Locked) continue;
    TWideEditor* e = doc->Editor();
    // Read-only and binary documents have nothing the user could save here.
    if (e->Modified() && !e->ReadOnly() && !doc->Binary()) {
      const TModalResult r = WideMessageDlg(doc->DisplayName().toStdU16String() + u"\r\nこのファイルは変更があります。保存しますか？",
                                            u"変更あり。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNoCancel,
                                            TMsgDlgType::Confirmation);
      if (r == TModalResult::Cancel || r == TModalResult::None) return false;
      // Answering No falls through to the removal and drops the changes.
      if (r == TModalResult::Yes && !SaveDocument(index)) return false;
    }
    RemoveDocument(FTabs->IndexOfDocument(doc));
  }
  FTabs->SelectTab(FTabs->IndexOfDocument(active));
  return true;
}

void TQarvinMainForm::ToggleDivision(int mode) {
  TExChildForm* doc = ActiveDocument();
  if (!doc) return;
  // Asking for the current mode ends the split; another mode replaces it directly, so 1 followed
  // by 2 gives 2, not 0.
  doc->SetDivisionMode(doc->DivisionMode() == mode ? 0 : mode);
  UpdateDivisionChecks();
  UpdateStatus();
}

void TQarvinMainForm::UpdateDivisionChecks() {
  const TExChildForm* doc = ActiveDocument();
  // Without a document the mode counts as 0, which unchecks the three split actions and disables
  // the focus and preview ones.
  const int mode = doc ? doc->DivisionMode() : 0;
  const char* div[] = {"ActDivHorizontal", "ActDivVertical", "ActDivWebPreview"};
  for (int m = 1; m <= 3; ++m)
    if (QAction* a = Action(div[m - 1])) a->setChecked(mode == m);
  if (QAction* a = Action("ActMoveFocus")) a->setEnabled(mode == 1 || mode == 2);
  for (const char* n : {"ActGoBack", "ActGoForward", "ActRefresh"})
    if (QAction* a = Action(n)) a->setEnabled(mode == 3);
}

// True means the caller may change the type. On OK the split is already removed when this returns;
// any other answer leaves it in place.
bool TQarvinMainForm::ConfirmTypeChange(TExChildForm& doc) {
  if (doc.DivisionMode() == 0) return true;
  const TModalResult r = WideMessageDlg(u"画面分割時はファイルタイプの変更ができません。\r\n分割を解除して変更しますか？",
                                        u"大変申し訳ありませんが仕様です。", u"確認", 0, 0, 255, TMsgDlgButtons::OkCancel,
                                        TMsgDlgType::Confirmation);
  if (r != TModalResult::Ok) return false;
  doc.SetDivisionMode(0);
  UpdateDivisionChecks();
  return true;
}

void TQarvinMainForm::WatchParse(TExChildForm* doc) {
  TWideEditor* e = doc->Editor();
  // The parse of a large text runs in slices from the event loop; the bar follows it to the last row.
  e->OnBeginParse = [this](TWideEditor* editor, int first, int last) {
    // A span of 19999 rows shows no bar, 20000 does. A further begin from the editor already shown
    // keeps its bar and range.
    if (last - first < kProgressRows || (FParseProgress && FParseEditor == editor)) return;
    // The frame has one bar: a new editor takes it over, and reports from the earlier one are then
    // ignored.
    EndParseProgress();
    FParseProgress = new QProgressBar(statusBar());
    FParseProgress->setObjectName(QStringLiteral("ParseProgress"));
    FParseProgress->setTextVisible(false);
    FParseProgress->setGeometry(2, 4, 150, 20);
    FParseProgress->setRange(first, last);
    FParseProgress->setValue(first);
    FParseProgress->show();
    FParseEditor = editor;
    // The bar is the context object, so the connection ends with it. The editor pointer is only
    // compared, never dereferenced.
    connect(editor, &QObject::destroyed, FParseProgress, [this, editor] {
      if (FParseEditor == editor) EndParseProgress();
    });
  };
  e->OnParseOver = [this](TWideEditor* editor, int row) {
    if (!FParseProgress || FParseEditor != editor) return;
    // Read beforehand, because FParseProgress may be null once the value has been set.
    const int last = FParseProgress->maximum();
    // Setting the value can repaint at once, and a repaint can parse on and end the bar meanwhile.
    FParseProgress->setValue(std::min(row, last));
    if (row > last) EndParseProgress();
  };
  e->OnEndParse = [this](TWideEditor* editor) {
    // An end reported while background work is pending keeps the bar, as more slices will follow.
    if (FParseProgress && FParseEditor == editor && !editor->BackgroundWorkPending()) EndParseProgress();
  };
}

void TQarvinMainForm::EndParseProgress() {
  if (!FParseProgress) return;
  // The call can come from inside the bar's own setValue, so deletion waits for the event loop.
  // Clearing the pointers at once makes a second call harmless.
  FParseProgress->deleteLater();
  FParseProgress = nullptr;
  FParseEditor = nullptr;
}

}  // namespace qarvin
