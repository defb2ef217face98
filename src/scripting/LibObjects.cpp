/*
 * Gives scripts their helper objects by binding member names to C++ handlers in each constructor.
 * A script call reaches a lambda that reads its arguments from TArgs, works on the state held
 * inside the object, and returns a TVariant. The buffer and list handlers forward to their cores,
 * and Listed and Buffered turn the cores' exceptions into script errors. The menu and dialog
 * objects open real windows on the main form, unless a hook on the form or the host answers in
 * their place. NewLibraryObject picks the class from the name, and the handlers keep references
 * into their own object and to the host, so neither may go away or move while a handler can run.
 */
#include "scripting/LibObjects.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>
#include <algorithm>

#include "editor/WideEditor.h"
#include "scripting/Messages.h"
#include "scripting/ScriptHost.h"
#include "settings/Settings.h"
#include "shell/CodeFileDialog.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }
// Goes through QString to get UTF-8, the form in which the buffer and list cores take file paths.
std::string Path(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }
TVariant None() { return TVariant(); }

// Runs inside the base class initializer of the objects below, so a missing interface stops the
// construction before a single member is registered.
const TInterfaceInfo& Info(TScriptHost& host, const char* name) {
  const TInterfaceInfo* info = host.Libraries().Interface(name);
  if (!info) throw TScriptError(u"type library missing");
  return *info;
}

// Saving from a script follows the editor's own rule for hidden files.
bool AllowHidden(TScriptHost& host) { return TSettings::ReadSaveOptions(host.Form().Settings()).SaveHidden; }

// A one-character property: the first character written (NUL for an empty string).
char16_t FirstChar(const std::u16string& s) { return s.empty() ? u'\0' : s[0]; }

// Runs Call and turns the list's faults into the messages scripts know.
template <class F>
TVariant Listed(F&& call) {
  // Call's own result passes straight through. Only TStringListError is caught, so a TScriptError
  // or another exception raised inside Call leaves unchanged.
  try {
    return call();
  } catch (const TStringListError& e) {
    // The two index faults must stay separate cases: Remove has a text of its own, and scripts
    // compare the texts.
    switch (e.Fault()) {
      case TListFault::IndexRange: throw TScriptError(scriptmsg::kListIndexRange);
      case TListFault::RemoveIndexRange: throw TScriptError(scriptmsg::kListRemoveIndexRange);
      case TListFault::InsertSorted: throw TScriptError(scriptmsg::kListInsertSorted);
      case TListFault::AssignSorted: throw TScriptError(scriptmsg::kListAssignSorted);
      case TListFault::Duplicate: throw TScriptError(scriptmsg::kListDuplicate);
    }
    // Reached when the fault matches none of the cases; the list's own exception then goes on to
    // the caller as it is.
    throw;
  }
}

// The buffer's counterpart of Listed. It has a single fault to translate, so wrapping a handler in
// it is enough to make a bad index or length a script error.
template <class F>
TVariant Buffered(F&& call) {
  try {
    return call();
  } catch (const TBufferRangeError&) {
    throw TScriptError(scriptmsg::kBufferIndexRange);
  }
}

// Shows a file dialog configured from State; true after OK, with State updated from the choice.
bool RunFileDialog(TScriptHost& host, TCodeFileDialog& dlg, TFileDialogState& state) {
  TQarvinMainForm& form = host.Form();
  // The filter text is parsed again on each run, because a script may change Filter between two
  // calls of Execute.
  const QStringList filters = NameFilters(state.Filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // FilterIndex counts from 1, and a script may have stored any number in it. With two filters,
    // 0 becomes 1 and selects entry 0, while 5 becomes 2 and selects entry 1. The clamp needs a
    // non-empty list, which the test above provides.
    dlg.selectNameFilter(filters.value(std::clamp(state.FilterIndex, 1, int(filters.size())) - 1));
  }
  if (!state.InitialDir.isEmpty()) dlg.setDirectory(state.InitialDir);
  if (!state.FileName.isEmpty()) dlg.selectFile(state.FileName);
  // DialogShown, when set, stands in for the modal loop and its result counts as the user's
  // answer. It gets the dialog fully configured, so it must stay after the setup above.
  const bool ok = form.DialogShown ? form.DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  // State is written below this test, so after a cancel the script still reads the values it had
  // before.
  if (!ok || dlg.selectedFiles().isEmpty()) return false;
  state.FileName = dlg.selectedFiles().first();
  // Turns the position back into the 1-based number: the second filter has index 1 and is stored
  // as 2. With no filters nothing matches, and FilterIndex keeps its value.
  if (const int index = filters.indexOf(dlg.selectedNameFilter()); index >= 0) state.FilterIndex = index + 1;
  return true;
}

}  // namespace

// Walks the parts two at a time. "Text|*.txt;*.log|All|*.*" splits into four parts and gives "Text
// (*.txt *.log)" and "All (*)". An empty filter splits into one empty part, so the loop does not
// run and the result is empty; a last description without a pattern is dropped in the same way.
QStringList NameFilters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString& raw = parts[i + 1];
    // Semicolons and white space both separate patterns, and runs of them count as one: "*.c; *.h"
    // gives two patterns and no empty one.
    QStringList patterns = raw.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    for (QString& p : patterns)
      if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
    const QString list = QStringLiteral("(") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    // A description that already shows its pattern in parentheses shows it once.
    const QString shown = QStringLiteral("(") + raw + QStringLiteral(")");
    // For "Text (*.txt)|*.txt" the ending "(*.txt)" is cut and the rest trimmed to "Text", so the
    // line below builds "Text (*.txt)" and not the pattern twice. The comparison uses the raw
    // pattern, before "*.*" is rewritten.
    QString name = description.endsWith(shown) ? description.chopped(shown.size()).trimmed() : description;
    // A description that was nothing but its pattern is empty by now, and the list then stands
    // alone without a leading space.
    out << (name.isEmpty() ? list : name + QLatin1Char(' ') + list);
  }
  return out;
}

// ---------------------------------------------------------------- StringBuffer

TStringBuffer::TStringBuffer(TScriptHost& host) : TScriptObject(Info(host, "IStringBuffer")) {
  // The handlers capture this reference to the member, so what one script call changes is there
  // for the next.
  TWideBuffer& b = FBuffer;
  // Only the path lacks a default here; an omitted second argument reaches the core as -1.
  Method("LoadFromFile", [&b](const TArgs& a) { return TVariant(b.LoadFromFile(Path(a.Str(0)), a.Int(1, -1))); }, 1);
  Method("SaveToFile", [&b, &host](const TArgs& a) {
    return TVariant(b.SaveToFile(Path(a.Str(0)), a.Int(1, 932), a.Int(2, 0), AllowHidden(host)));
  }, 1);
  Method("Clear", [&b](const TArgs&) { b.Clear(); return None(); });
  Method("Append", [&b](const TArgs& a) { b.Append(a.Str(0)); return None(); });
  // The arguments are read inside the Buffered call, but only the buffer's range error is
  // translated there; an error from reading them keeps its own text.
  Method("Insert", [&b](const TArgs& a) { return Buffered([&] { b.Insert(a.Int(0), a.Str(1)); return None(); }); });
  Method("Remove", [&b](const TArgs& a) { return Buffered([&] { b.Remove(a.Int(0), a.Int(1)); return None(); }); });
  Method("Replace", [&b](const TArgs& a) { return Buffered([&] { b.Replace(a.Int(0), a.Int(1), a.Str(2)); return None(); }); });
  Method("SubString", [&b](const TArgs& a) { return Buffered([&] { return TVariant(b.SubString(a.Int(0), a.Int(1))); }); });
  // The cast gives the script a number rather than a character.
  Method("CharCodeAt", [&b](const TArgs& a) { return Buffered([&] { return TVariant(int(b.CharCodeAt(a.Int(0)))); }); });
  Method("ToString", [&b](const TArgs&) { return TVariant(b.Text()); });
  Property("Length", [&b](const TArgs&) { return TVariant(b.Length()); });
  // Registers a read-write Boolean property straight over a field of the buffer. The handlers
  // outlive this call, which works because field refers to the member itself and not to a local
  // copy.
  auto flag = [this](const char* name, bool& field) {
    Property(name, [&field](const TArgs&) { return TVariant(field); },
             [&field](const TArgs& a) { field = a.Bool(0); return None(); });
  };
  flag("MatchCase", b.MatchCase);
  flag("WholeWord", b.WholeWord);
  flag("EscSeq", b.EscSeq);
  flag("Regexp", b.Regexp);
  flag("ZeroMatch", b.ZeroMatch);
  Property("MatchPos", [&b](const TArgs&) { return TVariant(b.MatchPos()); });
  Property("MatchLen", [&b](const TArgs&) { return TVariant(b.MatchLen()); });
  Method("Find", [&b](const TArgs& a) { return TVariant(b.Find(a.Str(0), a.Int(1, 0), a.Bool(2, true))); }, 1);
  Property("codePage", [&b](const TArgs&) { return TVariant(b.FileInfo().CodePage); });
  Property("retCode", [&b](const TArgs&) { return TVariant(b.FileInfo().RetCode); });
}

// ---------------------------------------------------------------- StringList

TQStringList::TQStringList(TScriptHost& host) : TScriptObject(Info(host, "IStringList")) {
  TWideStringList& l = FList;
  Method("Add", [&l](const TArgs& a) { return Listed([&] { return TVariant(l.Add(a.Str(0))); }); });
  Method("Clear", [&l](const TArgs&) { l.Clear(); return None(); });
  Method("Remove", [&l](const TArgs& a) { return Listed([&] { l.Remove(a.Int(0)); return None(); }); });
  Method("Exchange", [&l](const TArgs& a) { return Listed([&] { l.Exchange(a.Int(0), a.Int(1)); return None(); }); });
  Method("IndexOf", [&l](const TArgs& a) { return TVariant(l.IndexOf(a.Str(0))); });
  Method("Insert", [&l](const TArgs& a) { return Listed([&] { l.Insert(a.Int(0), a.Str(1)); return None(); }); });
  // With Sorted on, the call leaves the list alone; an explicit sort is for lists that do not keep
  // their own order.
  Method("Sort", [&l](const TArgs&) { if (!l.Sorted()) l.Sort(); return None(); });
  Property("Duplicates", [&l](const TArgs&) { return TVariant(int(l.Duplicates())); },
           [&l](const TArgs& a) { l.SetDuplicates(a.Int(0)); return None(); });
  Property("Sorted", [&l](const TArgs&) { return TVariant(l.Sorted()); },
           [&l](const TArgs& a) { l.SetSorted(a.Bool(0)); return None(); });
  Property("CaseSensitive", [&l](const TArgs&) { return TVariant(l.CaseSensitive()); },
           [&l](const TArgs& a) { l.SetCaseSensitive(a.Bool(0)); return None(); });
  // Writing Text goes through Listed and reading does not, because replacing the contents can
  // break the list's rules while reading them cannot.
  Property("Text", [&l](const TArgs&) { return TVariant(l.Text()); },
           [&l](const TArgs& a) { return Listed([&] { l.SetText(a.Str(0)); return None(); }); });
  Property("Count", [&l](const TArgs&) { return TVariant(l.Count()); });
  // Reads back as a string of exactly one character. Writing ", " stores just the comma; writing
  // an empty string stores NUL, and the property then returns a one-character string holding NUL,
  // not an empty one.
  Property("Delimiter", [&l](const TArgs&) { return TVariant(std::u16string(1, l.Delimiter())); },
           [&l](const TArgs& a) { l.SetDelimiter(FirstChar(a.Str(0))); return None(); });
  Property("QuoteChar", [&l](const TArgs&) { return TVariant(std::u16string(1, l.QuoteChar())); },
           [&l](const TArgs& a) { l.SetQuoteChar(FirstChar(a.Str(0))); return None(); });
  // An indexed property: the index is argument 0 in both directions, and on a write the new value
  // follows as argument 1.
  Property("Items", [&l](const TArgs& a) { return Listed([&] { return TVariant(l.Item(a.Int(0))); }); },
           [&l](const TArgs& a) { return Listed([&] { l.SetItem(a.Int(0), a.Str(1)); return None(); }); });
  Method("Move", [&l](const TArgs& a) { return Listed([&] { l.Move(a.Int(0), a.Int(1)); return None(); }); });
  Method("LoadFromFile", [&l](const TArgs& a) {
    return Listed([&] { return TVariant(l.LoadFromFile(Path(a.Str(0)), a.Int(1, -1))); });
  }, 1);
  Method("SaveToFile", [&l, &host](const TArgs& a) {
    return TVariant(l.SaveToFile(Path(a.Str(0)), a.Int(1, 932), a.Int(2, 0), AllowHidden(host)));
  }, 1);
  Property("DelimitedText", [&l](const TArgs&) { return TVariant(l.DelimitedText()); },
           [&l](const TArgs& a) { return Listed([&] { l.SetDelimitedText(a.Str(0)); return None(); }); });
  Property("codePage", [&l](const TArgs&) { return TVariant(l.FileInfo().CodePage); });
  Property("retCode", [&l](const TArgs&) { return TVariant(l.FileInfo().RetCode); });
}

// ---------------------------------------------------------------- PopupMenu

TPopup::TPopup(TScriptHost& host) : TScriptObject(Info(host, "IPopup")), FMenu(new QMenu(&host.Form())) {
  // FMenu is a child of the main window and may be deleted along with it while a script still
  // holds this object. The QPointer then reads as null, so the handlers test it before use.
  Method("Add", [this](const TArgs& a) {
    if (FMenu) FMenu->addAction(Q(a.Str(0)));
    return None();
  });
  Method("Clear", [this](const TArgs&) {
    if (FMenu) FMenu->clear();
    return None();
  });
  Method("Execute", [this, &host](const TArgs& a) {
    // Cleared first, so that an early return or a dismissed menu gives -1 and not the choice of an
    // earlier run.
    FChosen = -1;
    if (!FMenu || FMenu->actions().isEmpty()) return TVariant(FChosen);
    QPoint at(a.Int(0, 0), a.Int(1, 0));
    // Omitted coordinates read as 0, so a call without arguments and an explicit (0, 0) look the
    // same. Both place the menu 4 pixels inside the active editor's top left corner, and without
    // an editor no menu is shown.
    if (at.isNull()) {
      TWideEditor* view = host.Form().ActiveEditor();
      if (!view) return TVariant(FChosen);
      at = view->mapToGlobal(QPoint(4, 4));
    }
    // PopupShown, when set, picks the action instead of the modal menu. The position is in screen
    // coordinates either way.
    QAction* chosen = host.PopupShown ? host.PopupShown(*FMenu, at) : FMenu->exec(at);
    // The script may have dropped the menu's window meanwhile (DoEvents in an event handler).
    if (FMenu && chosen) FChosen = int(FMenu->actions().indexOf(chosen));
    return TVariant(FChosen);
  }, 0);
}

// Deleting the menu also takes it off the main window's list of children. If the window went first
// the pointer is null and the delete does nothing.
TPopup::~TPopup() { delete FMenu.data(); }

// ---------------------------------------------------------------- OpenDialog, SaveDialog

TFileDialogObject::TFileDialogObject(TScriptHost& host, const char* interfaceName, bool fileNameWritable)
    : TScriptObject(Info(host, interfaceName)) {
  // The state belongs to the object and not to a dialog, so the folder, filter and name carry over
  // from one Execute to the next.
  TFileDialogState& s = FState;
  THandler putName;
  // For the open dialog putName stays an empty handler, and FileName is registered without a
  // setter; a script can then read the chosen name but has no way to preset it.
  if (fileNameWritable) putName = [&s](const TArgs& a) { s.FileName = Q(a.Str(0)); return None(); };
  Property("FileName", [&s](const TArgs&) { return TVariant(U(s.FileName)); }, putName);
  Property("Filter", [&s](const TArgs&) { return TVariant(U(s.Filter)); },
           [&s](const TArgs& a) { s.Filter = Q(a.Str(0)); return None(); });
  Property("FilterIndex", [&s](const TArgs&) { return TVariant(s.FilterIndex); },
           [&s](const TArgs& a) { s.FilterIndex = a.Int(0); return None(); });
  Property("InitialDir", [&s](const TArgs&) { return TVariant(U(s.InitialDir)); },
           [&s](const TArgs& a) { s.InitialDir = Q(a.Str(0)); return None(); });
}

TQOpenDialog::TQOpenDialog(TScriptHost& host) : TFileDialogObject(host, "IOpenDialog", false) {
  TFileDialogState& s = FState;
  // Without an argument, or with one that is not an object, the dialog takes a single file and the
  // script reads it from FileName. With several files FileName holds just the first.
  Method("Execute", [&s, &host](const TArgs& a) {
    // With a list object the user may choose several files, which go into it through its own members.
    const std::shared_ptr<TScriptObject> list =
        a.Has(0) && a[0].Kind() == TVariant::Object ? a[0].AsObject() : std::shared_ptr<TScriptObject>();
    TCodeFileDialog dlg(&host.Form(), TCodeFileDialog::TKind::Open, &host.Form().Settings());
    dlg.setWindowTitle(QStringLiteral("ファイルを開く"));
    dlg.setFileMode(list ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!RunFileDialog(host, dlg, s)) return TVariant(false);
    if (list) {
      // Works by member name, so an object of another class with Clear and Add would serve as
      // well. A fault raised inside the member, such as a refused duplicate, is thrown on to the
      // script; other failure codes are passed over.
      auto call = [&list](const char16_t* name, std::vector<TVariant> args) {
        TVariant ignored;
        std::u16string error;
        const THResult hr = list->CallByName(name, args, ignored, error);
        if (hr == Disp_E_Exception) throw TScriptError(error);
      };
      // Comes after the dialog was accepted, so a cancelled one leaves the script's list as it
      // was.
      call(u"Clear", {});
      for (const QString& file : dlg.selectedFiles()) call(u"Add", {TVariant(U(file))});
    }
    return TVariant(true);
  }, 0);
}

TQSaveDialog::TQSaveDialog(TScriptHost& host) : TFileDialogObject(host, "ISaveDialog", true) {
  TFileDialogState& s = FState;
  // Only asks for a name: the script gets true or false here and reads the path from FileName.
  Method("Execute", [&s, &host](const TArgs&) {
    TCodeFileDialog dlg(&host.Form(), TCodeFileDialog::TKind::Save, &host.Form().Settings());
    dlg.setWindowTitle(QStringLiteral("名前を付けて保存"));
    return TVariant(RunFileDialog(host, dlg, s));
  });
}

// ---------------------------------------------------------------- the factory

std::shared_ptr<TScriptObject> NewLibraryObject(TScriptHost& host, const std::u16string& name) {
  // Each call builds a separate object with state of its own, so two lists made by one script
  // share nothing.
  if (name == u"StringBuffer") return std::make_shared<TStringBuffer>(host);
  if (name == u"StringList") return std::make_shared<TQStringList>(host);
  if (name == u"PopupMenu") return std::make_shared<TPopup>(host);
  if (name == u"OpenDialog") return std::make_shared<TQOpenDialog>(host);
  if (name == u"SaveDialog") return std::make_shared<TQSaveDialog>(host);
  return nullptr;
}

}  // namespace qarvin
