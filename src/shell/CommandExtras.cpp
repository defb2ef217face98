/*
 * Connects desktop-facing commands to the main window and watches the application's events for
 * right-button gestures and editor popups. The constructor registers the commands, then installs
 * the object as an event filter on the application. Free functions make the decisions (popup,
 * stroke direction, input-method tool, help address) and the class acts on them, launching
 * programs through Start and OpenOnDesktop. The filter carries state from press to move to
 * release: a press resets it, moves extend the gesture, and the release either ends the gesture or
 * replays a context menu that was held back. Editor popups are refilled from the settings whenever
 * they are asked for.
 */
#include "shell/CommandExtras.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "editor/KeyMap.h"
#include "editor/WideEditor.h"
#include "platform/WideMessageDlg.h"
#include "settings/CommandList.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/QarvinMainForm.h"
#include "shell/TextEditorApp.h"
#include "shell/settingsui/SettingsUi.h"
#include "syntax/Foundation.h"
#include "syntax/WordTables.h"

namespace qarvin {
namespace {

void Warn(const std::u16string& message, const char16_t* heading, const char16_t* caption) {
  WideMessageDlg(message, heading, caption, 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
}

// Commands that carry a submenu: on a popup or a toolbar they bring their menu along.
constexpr std::array<const char*, 11> kSubmenuCommands = {
    "ActChangeType", "ActFileNewEx",  "ActEditEx", "ActConvert",     "ActInsertDateTime", "ActStrSearch",
    "ActBookMark",   "ActMacroScript", "ActTool",   "ActFixedForm", "ActOutsideHelp"};

// The comparison is exact and case-sensitive. FillMenu asks this before it looks for a menu by
// name.
bool CarriesSubmenu(std::string_view name) {
  for (const char* n : kSubmenuCommands)
    if (name == n) return true;
  return false;
}

// The menu a command carries is named after it: "MenuConvert" for ActConvert.
QString MenuNameOf(std::string_view command) {
  // Drops the three letters of "Act", so the name needs at least three characters; substr throws
  // for a shorter one. "ActTool" gives "MenuTool".
  return QStringLiteral("Menu") + QString::fromLatin1(command.substr(3).data(), static_cast<qsizetype>(command.size() - 3));
}

// The search starts with the object itself and climbs through its parents, so an event aimed at an
// editor's viewport still finds the editor. The result is null when no ancestor is one.
TWideEditor* EditorOf(QObject* o) {
  for (; o; o = o->parent())
    if (auto* e = qobject_cast<TWideEditor*>(o)) return e;
  return nullptr;
}

// The first path the callback accepts wins, so the order is the preference. The paths are
// absolute, which makes the callback in BuildCommands test the file itself instead of searching
// PATH.
QString MozcTool(const std::function<QString(const QString&)>& findProgram) {
  for (const char* p : {"/usr/lib/mozc/mozc_tool", "/usr/libexec/mozc/mozc_tool", "/usr/lib64/mozc/mozc_tool"}) {
    const QString found = findProgram(QString::fromLatin1(p));
    if (!found.isEmpty()) return found;
  }
  return {};
}

}  // namespace

const char* EditorPopupFor(Qt::KeyboardModifiers modifiers) {
  // Other flags, such as the keypad one, are masked off so that they cannot spoil the exact
  // comparisons below. Shift with Alt equals neither of them and gives "Default".
  const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (held == Qt::ShiftModifier) return "Shift";
  if (held == Qt::ControlModifier) return "Ctrl";
  return "Default";
}

char16_t GestureDirection(int dx, int dy) {
  // Both axes must stay within the limit: (15, -15) is no step yet, while (16, 0) already is one
  // to the right.
  if (std::abs(dx) <= 15 && std::abs(dy) <= 15) return 0;
  // The 0.001 avoids a division by zero for a purely vertical move and also settles the tie: (20,
  // 20) gives 20 / 20.001, just under 1, so it counts as sideways. Screen y grows downward, hence
  // a positive dy is a down stroke.
  if (std::abs(dy) / (std::abs(dx) + 0.001) >= 1) return dy > 0 ? u'↓' : u'↑';
  return dx > 0 ? u'→' : u'←';
}

int AddKeywordLines(TReserveList& list, std::u16string_view text, uint32_t fore, uint32_t back, uint8_t style) {
  int lines = 0;
  std::size_t from = 0;
  // The comparison includes the end so that the piece after the last line feed is read too. For
  // "if\r\nfor" the passes take "if" and "for"; from then becomes 8, past the size of 7, and the
  // loop ends.
  while (from <= text.size()) {
    std::size_t to = text.find(u'\n', from);
    if (to == std::u16string_view::npos) to = text.size();
    std::u16string_view word = text.substr(from, to - from);
    // Text with CR LF line ends leaves the CR on the word, where it would keep the word from ever
    // matching.
    if (!word.empty() && word.back() == u'\r') word.remove_suffix(1);
    // An empty line names no word; the list never holds an empty one.
    if (!word.empty()) {
      TReserveRec rec;
      rec.Word = std::u16string(word);
      rec.Fore = fore;
      rec.Back = back;
      rec.Style = style;
      rec.Flag = 1;
      list.Add(rec);
      // Counted before SortUnique runs, so a word given twice counts twice.
      ++lines;
    }
    from = to + 1;
  }
  // With no word added, the list and its hash are left untouched.
  if (lines > 0) {
    list.SortUnique();
    list.ClearHash();
    list.BuildHash();
  }
  return lines;
}

QString RunningInputMethod(const std::function<QString(const char*)>& env) {
  // Qt's own choice first, then the X input method the other toolkits share, then GTK's.
  for (const char* name : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) {
    // Lower-casing and searching for a part of the value lets forms such as "@im=fcitx" match too.
    // A variable that names neither method is passed over, and the next one is asked.
    const QString value = env(name).toLower();
    if (value.contains(QLatin1String("fcitx"))) return QStringLiteral("fcitx");
    if (value.contains(QLatin1String("ibus"))) return QStringLiteral("ibus");
  }
  return {};
}

std::optional<TProgramCall> InputMethodTool(const QString& inputMethod, std::string_view command,
                                            const std::function<QString(const QString&)>& findProgram) {
  // Without an input method no tool is offered, not even an installed mozc one.
  if (inputMethod.isEmpty()) return std::nullopt;
  // The order of the names is the preference: with both fcitx tools installed, fcitx5-configtool
  // is taken. These programs are started without arguments.
  auto first = [&](std::initializer_list<const char*> names) -> std::optional<TProgramCall> {
    for (const char* n : names) {
      const QString found = findProgram(QString::fromLatin1(n));
      if (!found.isEmpty()) return TProgramCall{found, {}};
    }
    return std::nullopt;
  };
  if (command == "ActImeProperty") {
    if (inputMethod == QLatin1String("fcitx")) return first({"fcitx5-configtool", "fcitx-configtool"});
    if (inputMethod == QLatin1String("ibus")) return first({"ibus-setup"});
    return std::nullopt;
  }
  // The Japanese engine's own tools serve either input method; the desktop has no soft keyboard here.
  const char* mode = command == "ActRegisterWord" ? "word_register_dialog"
                     : command == "ActHandWrite"  ? "hand_writing"
                     : command == "ActCharPalette" ? "character_palette"
                                                   : nullptr;
  // ActSoftKeyboard ends here, as does any unknown command name.
  if (!mode) return std::nullopt;
  const QString tool = MozcTool(findProgram);
  if (tool.isEmpty()) return std::nullopt;
  // ActHandWrite, for example, ends up as the argument "--mode=hand_writing".
  return TProgramCall{tool, {QStringLiteral("--mode=") + QString::fromLatin1(mode)}};
}

QString HelpAddress(const QString& src, const std::u16string& keyword) {
  // A drive letter such as "C:" parses as a scheme of one letter and a plain path has none, so
  // both count as files.
  const bool address = QUrl(src).scheme().size() > 1;
  if (!address || !src.contains(QLatin1String("%s"))) return src;
  QString out = src;
  // The keyword is encoded as UTF-8 bytes, so the result is plain ASCII: "C++" becomes "C%2B%2B".
  // An empty keyword simply removes the placeholder.
  out.replace(QLatin1String("%s"), QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdU16String(keyword))));
  return out;
}

// ---- the object ----------------------------------------------------------------------------------

TCommandExtras::TCommandExtras(TQarvinMainForm& form) : QObject(&form), FForm(form) {
  setObjectName(QStringLiteral("CommandExtras"));
  ShowInFileManager = [](const QString& path) {
    // The file manager's own interface selects the file in a new window; not every desktop has one.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Any false from here on makes ActExplorer open the containing folder instead.
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // The service may be running already or be one the bus can start on demand; either will do.
    if (!bus.interface()->isServiceRegistered(service).value() &&
        !bus.interface()->activatableServiceNames().value().contains(service))
      return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not paths, and a startup id, which is left empty.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The call blocks the window for at most 3000 ms. A timeout or an error reply is no
    // ReplyMessage and therefore reads as false.
    return bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
  };
  BuildCommands();
  // A filter on the application object sees the events of every widget, dialogs included, so
  // eventFilter has to sort out by itself which ones concern it.
  qApp->installEventFilter(this);
}

TCommandExtras::~TCommandExtras() { qApp->removeEventFilter(this); }

bool TCommandExtras::Start(const QString& program, const QStringList& arguments) {
  // When StartProgram is set it replaces the launch and its answer is passed on. Otherwise true
  // means that the program was started, not that it did its work.
  if (FForm.StartProgram) return FForm.StartProgram(program, arguments);
  return QProcess::startDetached(program, arguments);
}

bool TCommandExtras::OpenOnDesktop(const QString& target) {
  // With StartProgram set the answer is true whatever it returned, so a replaced launcher never
  // falls through to the real desktop below.
  if (Start(QStringLiteral("xdg-open"), {target}) || FForm.StartProgram) return true;
  // A desktop without xdg-open: Qt's own way to the default handler.
  const bool address = QUrl(target).scheme().size() > 1;
  // An address is taken as already encoded, which keeps its escapes as they are.
  return QDesktopServices::openUrl(address ? QUrl::fromEncoded(target.toUtf8()) : QUrl::fromLocalFile(target));
}

bool TCommandExtras::OpenFileOf(const char16_t* caption, const std::function<void(const QString& path)>& open) {
  TExChildForm* doc = FForm.ActiveDocument();
  if (!doc) return false;
  // An untitled document and one whose file has gone from the disk get the same warning.
  if (doc->Untitled || !QFileInfo(doc->FileName).isFile()) {
    Warn(doc->FileName.toStdU16String() + u"\r\nこのファイルが見つからないためファイルを開くことができませんでした。",
         u"ファイルが見つかりません。", caption);
    return false;
  }
  // The callback receives an absolute path, and true only says that it was called; whether the
  // opening worked is not reported back.
  open(QFileInfo(doc->FileName).absoluteFilePath());
  return true;
}

void TCommandExtras::BuildCommands() {
  TQarvinMainForm& f = FForm;
  // A command that carries a submenu does nothing itself; its menu is what the user wants.
  for (const char* n : kSubmenuCommands)
    if (!f.HasCommand(n)) f.AddCommand(n, [] {});

  // ---- handing the document's file to the desktop: one argument each, never through a shell
  f.AddCommand("ActExecFile", [this] {
    OpenFileOf(u"関連付けされたアプリで開く", [this](const QString& path) { OpenOnDesktop(path); });
  }, true);
  f.AddCommand("ActExecNotePad", [this] {
    OpenFileOf(u"メモ帳で開く", [this](const QString& path) {
      const auto command = PlainTextEditorCommand(path.toStdString(), "qarvin.desktop");
      if (!command) {
        Warn(u"テキストを編集するアプリケーションがこのデスクトップに登録されていません。", u"メモ帳で開けません。",
             u"メモ帳で開く");
        return;
      }
      // The first element is the program and the rest are its arguments, so front() below relies
      // on a command that is not empty.
      QStringList arguments;
      for (std::size_t i = 1; i < command->size(); ++i) arguments << QString::fromStdString((*command)[i]);
      Start(QString::fromStdString(command->front()), arguments);
    });
  }, true);
  f.AddCommand("ActExplorer", [this] {
    OpenFileOf(u"ファイルのフォルダを開く", [this](const QString& path) {
      // The folder is the fallback; there the file is not selected.
      if (ShowInFileManager && ShowInFileManager(path)) return;
      OpenOnDesktop(QFileInfo(path).absolutePath());
    });
  }, true);

  // ---- keywords: the active type's reserved words, in memory until the type dialog stores them
  auto addKeywords = [this](const std::u16string& text, uint32_t fore, uint32_t back, uint8_t style) {
    TWideEditor* e = FForm.ActiveEditor();
    TFoundation* type = e ? e->FileType() : nullptr;
    // AddKeywordLines runs inside this test, after the check for a type. When no line held a word,
    // the views are left alone.
    if (!type || AddKeywordLines(type->ReserveList, text, fore, back, style) == 0) return;
    // Every view of that type colours the new words at once.
    for (int i = 0; i < FForm.Tabs().Count(); ++i) {
      TExChildForm* doc = FForm.Tabs().Document(i);
      // Types are compared by address: the views concerned are those that share the very object
      // whose list was changed.
      if (doc->Editor()->FileType() != type) continue;
      // The pointer is the same as before; setting it again is what has the view take up the
      // changed list.
      doc->Editor()->SetFileType(type);
      if (TWideEditor* sub = doc->SubEditor()) sub->SetFileType(type);
    }
  };
  f.AddCommand("ActAddKeyword", [this, addKeywords] {
    TWideEditor* e = FForm.ActiveEditor();
    if (!e || e->SelLength() == 0) return;
    // These are the values the dialog of ActAddkeyword2 starts with, and no style bit is set.
    addKeywords(e->SelText(), 0xFF0000, clNone, 0);
  }, true);
  f.AddCommand("ActAddkeyword2", [this, addKeywords] {
    TWideEditor* e = FForm.ActiveEditor();
    // The file type is checked before the dialog opens, since without one there would be no list
    // to add the words to.
    if (!e || e->SelLength() == 0 || !e->FileType()) return;
    QDialog dlg(&FForm);
    dlg.setObjectName(QStringLiteral("AddKeywordOptions"));
    dlg.setWindowTitle(QStringLiteral("オプション指定でキーワードの登録"));
    auto* column = new QVBoxLayout(&dlg);
    // The selection is only a starting point; what counts is the text of this field when the
    // dialog is accepted.
    auto* words = new QPlainTextEdit(Q(e->SelText()), &dlg);
    words->setObjectName(QStringLiteral("Words"));
    column->addWidget(new QLabel(QStringLiteral("キーワード（1行に1つ）:"), &dlg));
    column->addWidget(words);
    auto* form = new QFormLayout;
    auto* fore = new TColorButton(&dlg);
    fore->setObjectName(QStringLiteral("Fore"));
    fore->SetValue(0xFF0000);
    auto* back = new TColorButton(&dlg, true);
    back->setObjectName(QStringLiteral("Back"));
    back->SetValue(clNone);
    form->addRow(QStringLiteral("文字色:"), fore);
    form->addRow(QStringLiteral("背景色:"), back);
    auto* styles = new QHBoxLayout;
    std::array<QCheckBox*, 3> style = {new QCheckBox(QStringLiteral("太字(&B)"), &dlg),
                                       new QCheckBox(QStringLiteral("斜体(&I)"), &dlg),
                                       new QCheckBox(QStringLiteral("下線(&U)"), &dlg)};
    // The names follow the order of the check boxes above, and the style bits below rely on that
    // same order.
    const char* names[] = {"Bold", "Italic", "Underline"};
    for (std::size_t i = 0; i < style.size(); ++i) {
      style[i]->setObjectName(QString::fromLatin1(names[i]));
      styles->addWidget(style[i]);
    }
    form->addRow(QStringLiteral("スタイル:"), styles);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    column->addWidget(buttons);
    // The flag keeps help entries from opening while the dialog is up, as FillHelpMenu's actions
    // ask Modal(). It is lowered before the result is tested, so that Cancel clears it too.
    FForm.SetModal(true);
    // DialogShown, when set, stands in for running the dialog, and its result counts as OK or
    // Cancel.
    const bool ok = FForm.DialogShown ? FForm.DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
    FForm.SetModal(false);
    if (!ok) return;
    // Bold and underline without italic give 1 | 4 = 5.
    const uint8_t bits = static_cast<uint8_t>((style[0]->isChecked() ? 1 : 0) | (style[1]->isChecked() ? 2 : 0) |
                                              (style[2]->isChecked() ? 4 : 0));
    addKeywords(U16(words->toPlainText()), fore->Value(), back->Value(), bits);
  }, true);

  // ---- the input method's own tools, where the running one has them; nothing where it has none
  for (const char* n : {"ActImeProperty", "ActRegisterWord", "ActSoftKeyboard", "ActHandWrite", "ActCharPalette"}) {
    f.AddCommand(n, [this, command = std::string(n)] {
      // The variables are read when the command runs, not when it is registered.
      const QString im = RunningInputMethod([](const char* name) { return qEnvironmentVariable(name); });
      const std::optional<TProgramCall> call = InputMethodTool(im, command, [](const QString& program) {
        // An absolute path is tested as it stands; a bare program name is searched for on PATH.
        if (program.startsWith(QLatin1Char('/'))) return QFileInfo(program).isExecutable() ? program : QString();
        return QStandardPaths::findExecutable(program);
      });
      if (call) Start(call->Program, call->Arguments);
    });
  }

  // ---- help: the manual beside the program, and the configured help files and addresses
  f.AddCommand("ActShowHelp", [this] {
    // No separator is inserted, so ProgramDir has to end with a slash.
    const QString manual = QString::fromStdString(FForm.Folders().ProgramDir) + QStringLiteral("Qarvin.html");
    // With an empty ProgramDir the name would be relative and could match a file in the current
    // directory, hence the separate test. The failure leaves as an exception for the command's
    // caller, not through Warn.
    if (FForm.Folders().ProgramDir.empty() || !QFileInfo(manual).isFile())
      throw std::runtime_error("ヘルプファイルが見つかりません。");
    OpenOnDesktop(manual);
  });
}

// ---- popups ----------------------------------------------------------------------------------------

void TCommandExtras::FillMenu(QMenu& menu, const TMenuEntries& entries) {
  // Clearing deletes only actions the menu itself owns, such as its separators; the form's actions
  // and submenus are merely taken out.
  menu.clear();
  for (const TCommandInfo* entry : entries) {
    // A null entry asks for a separator. It is dropped at the top of the menu and after another
    // separator, so runs collapse into one.
    if (!entry) {
      if (!menu.isEmpty() && !menu.actions().back()->isSeparator()) menu.addSeparator();
      continue;
    }
    const std::string_view name = entry->Name;
    if (CarriesSubmenu(name)) {
      // When the menu cannot be found, the command falls through and is added as a plain action.
      if (QMenu* sub = FForm.findChild<QMenu*>(MenuNameOf(name))) {
        menu.addMenu(sub);
        continue;
      }
    }
    if (QAction* a = FForm.Action(name)) menu.addAction(a);
  }
  // Removes a separator left at the end. The entries null, A, null, null, B, null thus give A,
  // separator, B.
  if (!menu.isEmpty() && menu.actions().back()->isSeparator()) menu.removeAction(menu.actions().back());
}

// "Default" maps to the name "MenuEditPopup" and "Shift" to "MenuEditPopupShift". The menu is
// created on first use, belongs to the form and is reused, so callers must not delete it.
QMenu* TCommandExtras::EditorPopup(const char* which) {
  const QString name = QStringLiteral("MenuEditPopup") +
                       (std::string_view(which) == "Default" ? QString() : QString::fromLatin1(which));
  auto* menu = FForm.findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
  if (!menu) {
    menu = new QMenu(&FForm);
    menu->setObjectName(name);
  }
  TMenuEntries entries;
  // Without active settings the entries stay empty, and FillMenu then empties a menu filled
  // earlier.
  if (FForm.Settings().Active()) {
    try {
      entries = TSettings::ReadPopup(FForm.Settings(), which);
    } catch (const TSettingsError&) {
      // A name that is no command was reported when the settings were read; the menu stays empty.
    }
  }
  FillMenu(*menu, entries);
  return menu;
}

void TCommandExtras::ShowEditorPopup(const QPoint& global, Qt::KeyboardModifiers modifiers) {
  QMenu* menu = EditorPopup(EditorPopupFor(modifiers));
  // Refreshed after the menu is filled and before it opens, so that its items show the current
  // state.
  FForm.UpdateActions();
  FForm.UpdateChecks();
  if (PopupShown) PopupShown(*menu, global);
  else if (!menu->isEmpty()) menu->exec(global);
}

void TCommandExtras::SetUpDropDowns(QToolBar& bar) {
  struct TDropDown {
    const char* Command;
    const char* Menu;
    bool ButtonRunsCommand;  // false: the whole button opens the menu
  };
  static constexpr std::array<TDropDown, 6> kDropDowns = {{{"ActFileNew", "MenuFileNewEx", true},
                                                          {"ActFileOpen", "MenuFileHistory", true},
                                                          {"ActFontSet", "MenuFontCashe", true},
                                                          {"ActMacroScript", "MenuMacroScript", false},
                                                          {"ActTool", "MenuTool", false},
                                                          {"ActFixedForm", "MenuFixedForm", false}}};
  // Buttons are matched through the action's object name, which therefore has to equal the command
  // name.
  for (QAction* a : bar.actions()) {
    for (const TDropDown& d : kDropDowns) {
      if (a->objectName() != QLatin1String(d.Command)) continue;
      auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(a));
      QMenu* menu = FForm.findChild<QMenu*>(QString::fromLatin1(d.Menu));
      // An action without a tool button of its own, or a menu that does not exist, leaves the
      // button as it was.
      if (!button || !menu) continue;
      button->setMenu(menu);
      // MenuButtonPopup adds a separate arrow beside a button that still runs its command. The
      // button does not take ownership of the menu.
      button->setPopupMode(d.ButtonRunsCommand ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    }
  }
}

// Entries made here are recognised by having the menu as their parent; actions with another parent
// stay. Since actions() returns a copy of the list, deleting inside the loop does not disturb it.
void TCommandExtras::FillHelpMenu() {
  QMenu* menu = FForm.findChild<QMenu*>(QStringLiteral("MenuOutsideHelp"));
  if (!menu) return;
  // The entries made before go; the separator and the dialog's command stay.
  for (QAction* a : menu->actions())
    if (a->parent() == menu && !a->isSeparator()) delete a;
  // The old entries are gone by now, so without active settings only the menu's own commands
  // remain.
  if (!FForm.Settings().Active()) return;
  // Inserting each entry before this same action keeps the order of the settings. With a null
  // pointer insertAction appends instead.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  for (const THelpEntry& entry : TSettings::ReadHelps(FForm.Settings())) {
    auto* a = new QAction(Q(entry.Name), menu);
    a->setStatusTip(Q(entry.Src));
    if (entry.Key) a->setShortcut(QKeySequence(QtFromShortcut(entry.Key)));
    menu->insertAction(first, a);
    // The entry is captured by value because the list being looped over is gone when the action
    // fires.
    connect(a, &QAction::triggered, this, [this, entry] {
      if (!FForm.Modal()) OpenHelpEntry(entry);
    });
  }
}

void TCommandExtras::OpenHelpEntry(const THelpEntry& entry) {
  const QString src = Q(entry.Src);
  // HelpAddress and OpenOnDesktop use the same test, and the three have to agree on what is an
  // address.
  const bool address = QUrl(src).scheme().size() > 1;
  if (!address && !QFileInfo(src).isFile()) {
    Warn(entry.Src + u"\r\n\r\nこのヘルプファイルが見つからないため開くことができません。", u"ヘルプファイルが見つかりません。",
         u"警告");
    return;
  }
  std::u16string keyword;
  if (TWideEditor* e = FForm.ActiveEditor()) keyword = e->WordFromCaret();
  // A word that spans a line break is no usable keyword; "%s" then becomes empty.
  if (keyword.find(u'\n') != std::u16string::npos) keyword.clear();
  OpenOnDesktop(HelpAddress(src, keyword));
}

// ---- gestures and the deferred context menu --------------------------------------------------------

void TCommandExtras::GestureGrew(bool done) {
  // The event gets a copy, so FGesture, which the next step is compared with, stays as drawn.
  std::u16string gesture = FGesture, status;
  const bool answered = FForm.Events().MouseGesture(gesture, done, status);
  auto* item = qobject_cast<QLabel*>(FForm.StatusItem("ItemSpace"));
  // The event has been raised by now, so it does not depend on the status item being there.
  if (!item) return;
  if (done) item->clear();
  // Without a script that names it, the gesture itself shows what is being drawn.
  else item->setText(Q(answered ? status : FGesture));
}

bool TCommandExtras::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      // The filter also sees mouse events on their way to the window object; the widget test
      // leaves those out.
      if (!watched->isWidgetType() || m->button() != Qt::RightButton) break;
      FRightDown = true;
      FLast = m->globalPosition().toPoint();
      FGesture.clear();
      FMenuPending = false;
      // Cleared with each new press, so that a gesture which was followed by no menu request
      // cannot swallow a later one.
      FGestureEnded = false;
      break;  // the press itself goes on as usual
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      // The right button must be the only one held; with a second one the move goes on to the
      // widget.
      if (!FRightDown || !watched->isWidgetType() || m->buttons() != Qt::RightButton) break;
      const QPoint p = m->globalPosition().toPoint();
      // FLast advances only when a step is recognised, so slow movement adds up: two moves of 10
      // pixels to the right give nothing at first and then a step of 20. Going on in the same
      // direction moves FLast but adds no arrow.
      if (const char16_t d = GestureDirection(p.x() - FLast.x(), p.y() - FLast.y())) {
        FLast = p;
        if (FGesture.empty() || FGesture.back() != d) {
          FGesture += d;
          GestureGrew(false);
        }
      }
      // Moves are swallowed even before the first step, so widgets see no dragging with the right
      // button.
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (!FRightDown || !watched->isWidgetType() || m->button() != Qt::RightButton) break;
      FRightDown = false;
      const bool gesture = !FGesture.empty();
      // A gesture released with a modifier or another button held is not reported as done; it is
      // dropped below together with a waiting menu.
      if (gesture && m->buttons() == Qt::NoButton && m->modifiers() == Qt::NoModifier) {
        // This must come before the clearing, because GestureGrew reads FGesture.
        GestureGrew(true);
        FGesture.clear();
        FMenuPending = false;
        FGestureEnded = true;
        return true;  // a gesture is no click: no context menu
      }
      FGesture.clear();
      if (FMenuPending && FMenuTarget && !gesture) {
        // The context menu waited for the release, so that a drag could still become a gesture; it
        // opens once the release has reached its widget.
        FMenuPending = false;
        // The values are copied because a new press may change the members before the timer fires.
        // The target is a QPointer and reads null if the widget has gone by then. The modifiers
        // are those held at the release, and they choose the popup.
        QTimer::singleShot(0, this, [this, target = FMenuTarget, pos = FMenuPos, global = FMenuGlobal,
                                     mods = m->modifiers()] {
          if (!target) return;
          QContextMenuEvent replay(QContextMenuEvent::Mouse, pos, global, mods);
          // Lets the replayed event past the two tests in the ContextMenu case, which are meant
          // for events from the platform. Delivery by sendEvent is synchronous, so the flag covers
          // all of the handling.
          FReplaying = true;
          QCoreApplication::sendEvent(target, &replay);
          FReplaying = false;
        });
      }
      FMenuPending = false;
      break;
    }
    case QEvent::ContextMenu: {
      auto* c = static_cast<QContextMenuEvent*>(e);
      // Where the platform asks for the menu after the release, a gesture's release asks for none.
      if (!FReplaying && c->reason() == QContextMenuEvent::Mouse && FGestureEnded) {
        // The flag swallows a single request only.
        FGestureEnded = false;
        return true;
      }
      // This is the case where the platform asks for the menu at the press. It is held back for
      // every widget, not just for editors, and the release replays it.
      if (!FReplaying && c->reason() == QContextMenuEvent::Mouse && FRightDown && watched->isWidgetType()) {
        FMenuTarget = watched;
        FMenuPos = c->pos();
        FMenuGlobal = c->globalPos();
        FMenuPending = true;
        return true;
      }
      TWideEditor* editor = EditorOf(watched);
      // Other widgets, and editors in windows other than the main one, keep their usual context
      // menu.
      if (!editor || editor->window() != &FForm) break;
      QPoint global = c->globalPos();
      // A menu asked for with the keyboard opens at the caret, not at the position given by the
      // event.
      if (c->reason() != QContextMenuEvent::Mouse) global = editor->viewport()->mapToGlobal(editor->CaretClientPoint());
      ShowEditorPopup(global, c->modifiers());
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, e);
}

}  // namespace qarvin
