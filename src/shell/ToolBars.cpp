// The toolbars, rebuilt from the settings file: which exist, where they dock, and their buttons.
#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <string_view>

#include "settings/CommandList.h"
#include "settings/Settings.h"
#include "shell/CommandExtras.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {
namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Desktop icon names for the commands that have an obvious one; the rest show their caption.
struct TIconName {
  std::string_view Command;
  const char* Icon;
};
constexpr std::array<TIconName, 26> kIcons = {{
    {"ActFileNew", "document-new"},          {"ActFileOpen", "document-open"},
    {"ActFileSave", "document-save"},        {"ActFileSaveAs", "document-save-as"},
    {"ActPrint", "document-print"},          {"ActPrintPreview", "document-print-preview"},
    {"ActClose", "window-close"},            {"ActUndo", "edit-undo"},
    {"ActRedo", "edit-redo"},                {"ActCut", "edit-cut"},
    {"ActCopy", "edit-copy"},                {"ActPaste", "edit-paste"},
    {"ActFontSet", "font-select"},           {"ActFind", "edit-find"},
    {"ActReplace", "edit-find-replace"},     {"ActFindPrev", "go-previous"},
    {"ActFindNext", "go-next"},              {"ActJump", "go-jump"},
    {"ActRecordMacro", "media-record"},      {"ActStopMacro", "media-playback-stop"},
    {"ActPlayMacro", "media-playback-start"}, {"ActPrevDoc", "go-first"},
    {"ActNextDoc", "go-last"},               {"ActDivVertical", "view-dual"},
    {"ActTopMost", "view-pin"},              {"ActReload", "view-refresh"},
}};

QIcon CommandIcon(std::string_view name) {
  for (const TIconName& i : kIcons) {
    if (i.Command != name) continue;
    const QString icon = QString::fromLatin1(i.Icon);
    QIcon found = QIcon::fromTheme(icon + QStringLiteral("-symbolic"));
    return found.isNull() ? QIcon::fromTheme(icon) : found;
  }
  return {};
}

}  // namespace

void TQarvinMainForm::BuildToolBars() {
  for (auto& [name, bar] : FToolBars) delete bar;
  FToolBars.clear();
  if (!FSettings.Active()) return;

  struct TPlaced {
    std::size_t Index;
    TBarPosition Position;
  };
  std::vector<TPlaced> bars;
  std::array<TBarPosition, 8> toolbars, panels;
  TSettings::ReadPositions(FSettings, {}, toolbars, panels);
  // The menu bar is the first of the eight and is not a toolbar here; the quick-search bar belongs to
  // the search commands.
  for (std::size_t i = 1; i + 1 < kToolbarNames.size(); ++i) bars.push_back({i, toolbars[i]});
  std::stable_sort(bars.begin(), bars.end(), [](const TPlaced& a, const TPlaced& b) {
    return std::pair(a.Position.DockRow.value_or(0), a.Position.DockPos.value_or(0)) <
           std::pair(b.Position.DockRow.value_or(0), b.Position.DockPos.value_or(0));
  });

  int row = -1;
  for (const TPlaced& placed : bars) {
    const char* name = kToolbarNames[placed.Index];
    const TToolbarContent content = TSettings::ReadToolbarButtons(FSettings, name);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QString::fromLatin1(name) + QStringLiteral("Bar"));
    bar->setWindowTitle(QString::fromLatin1(name));
    bar->setIconSize(QSize(16, 16));
    for (const TCommandInfo* entry : content.Buttons) {
      if (!entry) {
        bar->addSeparator();
        continue;
      }
      // Every command has an action; one this build does not perform yet is greyed in its place.
      QAction* action = Action(entry->Name);
      if (!action) continue;
      if (action->icon().isNull()) action->setIcon(CommandIcon(entry->Name));
      // A button without a picture reads as the caption without its accelerator.
      if (action->icon().isNull()) action->setIconText(Q(entry->Hint));
      bar->addAction(action);
      if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
        button->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    }
    if (auto* extras = findChild<TCommandExtras*>()) extras->SetUpDropDowns(*bar);
    const int barRow = placed.Position.DockRow.value_or(0);
    if (row >= 0 && barRow != row) addToolBarBreak(Qt::TopToolBarArea);
    row = barRow;
    addToolBar(Qt::TopToolBarArea, bar);
    bar->setVisible(placed.Position.Visible);
    FToolBars[name] = bar;
  }
}

QToolBar* TQarvinMainForm::ToolBar(const char* name) const {
  auto it = FToolBars.find(name);
  return it == FToolBars.end() ? nullptr : it->second;
}

}  // namespace qarvin
