// The settings dialogs: their commands on the main window. Each dialog edits copies; OK writes them
// into the settings (and the profiles), stores the files and applies them at once; Cancel drops them.
#include "shell/CommandExtras.h"
#include "shell/ExChildForm.h"
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include "shell/settingsui/CommonSettingsDialog.h"
#include "shell/settingsui/EntryListDialog.h"
#include "shell/settingsui/KeySettingsDialog.h"
#include "shell/settingsui/MenuEntriesDialog.h"
#include "shell/settingsui/FileTypeDialog.h"
#include "shell/settingsui/SettingsUi.h"

namespace qarvin {
namespace {

// A toolbar shows its new buttons at once: the window's own actions, in the stored order.
void RefillToolBar(TQarvinMainForm& form, const char* name, const TMenuEntries& entries) {
  // A name without a toolbar is ignored, so the stored buttons can be written without a bar to
  // show them.
  QToolBar* bar = form.ToolBar(name);
  if (!bar) return;
  bar->clear();
  for (const TCommandInfo* entry : entries) {
    if (!entry) {
      bar->addSeparator();
      continue;
    }
    QAction* action = form.Action(entry->Name);
    // A command for which the form has no action gets no button, but it stays in the stored list.
    if (!action) continue;
    // Without an icon the button shows text, and the hint is used for it.
    if (action->icon().isNull()) action->setIconText(Q(entry->Hint));
    bar->addAction(action);
    // The style is set per button, and the button exists only once the action has been added to
    // the bar.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
      button->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
  }
  // Clearing the bar removed its old buttons, so the drop-downs have to be set up again on the new
  // ones, after the last has been added.
  if (auto* extras = form.findChild<TCommandExtras*>()) extras->SetUpDropDowns(*bar);
}

template <class TRead>
TMenuEntries ReadOrEmpty(TRead read) {
  // The read has to run inside this try, which is why callers pass a callable and not a finished
  // list. Other exception types pass through.
  try {
    return read();
  } catch (const TSettingsError&) {
    return {};  // a name that is no command was reported at start; the list starts over
  }
}

}  // namespace

// Registers one handler per settings command. The handlers run long after this function returns,
// so they capture the form's pointer and the small helper lambdas by value; the form must outlive
// them.
void InstallSettingsDialogs(TQarvinMainForm& form) {
  TQarvinMainForm* f = &form;
  auto common = [f](const QString& page) {
    TCommonSettingsDialog dialog(*f, f);
    if (!page.isEmpty()) dialog.ShowPage(page);
    // Cancel ends the condition before Validate(), and Apply() runs only on pages that passed it.
    if (RunSettingsDialog(*f, dialog) && dialog.Validate()) dialog.Apply();
  };
  form.AddCommand("ActCommonSet", [common] { common({}); });
  form.AddCommand("ActTabBarSet", [common] { common(QStringLiteral("タブ")); });
  form.AddCommand("ActTypeSet", [f] {
    TFileTypeDialog dialog(*f, f);
    // The dialog opens on the type of the active document; without a document it keeps its own
    // initial selection.
    if (TExChildForm* doc = f->ActiveDocument()) dialog.SelectType(doc->FileTypeIndex);
    if (RunSettingsDialog(*f, dialog) && dialog.Validate()) dialog.Apply();
  });
  form.AddCommand("ActKeySet", [f] {
    TKeySettingsDialog dialog(*f, f);
    if (RunSettingsDialog(*f, dialog) && dialog.Validate()) dialog.Apply();
  });

  // Bar serves twice: as the key for reading and writing the buttons in the settings and as the
  // name by which the form finds the toolbar.
  struct TBarCommand {
    const char* Command;
    const char* Bar;
    const char* Title;
  };
  static constexpr TBarCommand kBars[] = {
      {"ActFileToolBarSet", "File", "ファイルツールバーの設定"},
      {"ActEditToolBarSet", "Edit", "編集ツールバーの設定"},
      {"ActSearchToolBarSet", "Search", "検索ツールバーの設定"},
      {"ActMacroToolBarSet", "Macro", "マクロツールバーの設定"},
      {"ActWindowToolBarSet", "Window", "ウィンドウツールバーの設定"},
  };
  for (const TBarCommand& b : kBars) {
    // b is copied into the handler because the loop variable is gone when the command runs.
    form.AddCommand(b.Command, [f, b] {
      TSettingsDocument& doc = f->Settings();
      doc.Root();
      // With a single list the dialog hides its list chooser.
      TMenuEntriesDialog dialog(QString::fromUtf8(b.Title),
                                {{QString::fromUtf8(b.Title), ReadOrEmpty([&] { return TSettings::ReadToolbarButtons(doc, b.Bar).Buttons; })}},
                                f);
      if (!RunSettingsDialog(*f, dialog)) return;
      // The entries are copied out once, so the settings and the visible toolbar receive the same
      // list.
      const TMenuEntries entries = dialog.Lists()[0].Entries;
      TSettings::WriteToolbarButtons(doc, b.Bar, entries);
      RefillToolBar(*f, b.Bar, entries);
      StoreSettings(*f);
    });
  }
  form.AddCommand("ActPopupSet", [f] {
    TSettingsDocument& doc = f->Settings();
    doc.Root();
    // The order here must match the order of the lists below, since the index alone links a list
    // to its settings name: index 1 is read from and written back to "Shift".
    static const char* const kWhich[] = {"Default", "Shift", "Ctrl"};
    std::vector<TMenuEntriesDialog::TList> lists = {
        {QStringLiteral("右クリック"), ReadOrEmpty([&] { return TSettings::ReadPopup(doc, kWhich[0]); })},
        {QStringLiteral("Shift+右クリック"), ReadOrEmpty([&] { return TSettings::ReadPopup(doc, kWhich[1]); })},
        {QStringLiteral("Ctrl+右クリック"), ReadOrEmpty([&] { return TSettings::ReadPopup(doc, kWhich[2]); })},
    };
    TMenuEntriesDialog dialog(QStringLiteral("ポップアップメニューの設定"), std::move(lists), f);
    if (!RunSettingsDialog(*f, dialog)) return;
    // Lists() first takes over the list still shown in the widget; reading it once is enough for
    // the three writes, and the dialog outlives the reference.
    const auto& edited = dialog.Lists();
    for (size_t i = 0; i < 3; ++i) TSettings::WritePopup(doc, kWhich[i], edited[i].Entries);
    StoreSettings(*f);
  });
  form.AddCommand("ActTabPopupSet", [f] {
    TSettingsDocument& doc = f->Settings();
    doc.Root();
    TMenuEntriesDialog dialog(QStringLiteral("タブのポップアップメニューの設定"),
                              {{QStringLiteral("タブ"), ReadOrEmpty([&] { return TSettings::ReadTabPopup(doc); })}}, f);
    if (!RunSettingsDialog(*f, dialog)) return;
    // Only the settings change here; unlike the toolbars, no widget is refilled.
    TSettings::WriteTabPopup(doc, dialog.Lists()[0].Entries);
    StoreSettings(*f);
  });

  // Shared by the tools, fixed forms and help entries, which differ only in the kind passed in.
  // The fixed-form menu is refilled after Apply(), so that it is built from the new entries.
  auto entries = [f](TEntryListDialog::TKind kind) {
    TEntryListDialog dialog(*f, kind, f);
    if (!RunSettingsDialog(*f, dialog) || !dialog.Validate()) return;
    dialog.Apply();
    if (kind == TEntryListDialog::TKind::FixedForms) f->FillFixedFormMenu();
  };
  // The tools' own dialog, when the tools are installed, also keeps their menu; this list editor
  // stands in without them.
  if (!form.HasCommand("ActToolSet"))
    form.AddCommand("ActToolSet", [entries] { entries(TEntryListDialog::TKind::Tools); });
  form.AddCommand("ActFixedFormSet", [entries] { entries(TEntryListDialog::TKind::FixedForms); });
  form.AddCommand("ActHelpSet", [entries] { entries(TEntryListDialog::TKind::Helps); });
}

}  // namespace qarvin
