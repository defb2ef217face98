/*
 * Builds the objects a script works with through App: message boxes, the clipboard, the main
 * window's actions, simulated keys, imports and web calls. Constructors register each member by
 * name as a lambda, and a script call reaches that lambda with its arguments and gets a TVariant
 * back. The lambdas hold references to the host or its form, so both must outlive these objects.
 * Failures a script should see are thrown as TScriptError. Where the form has a hook set
 * (EmulateKey, DialogShown, OpenUrl), it replaces the direct Qt path, which is how a run without a
 * user stays in control.
 */
#include "scripting/AppObjects.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "Version.h"
#include "editor/KeyMap.h"
#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "platform/WideMessageDlg.h"
#include "scripting/LibObjects.h"
#include "scripting/Messages.h"
#include "scripting/ScriptHost.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "transform/Conversion.h"
#include "transform/DateTime.h"
#include "transform/SelectionEdit.h"
#include "transform/WebSearch.h"

namespace qarvin {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }
// Runs inside the constructors' base initializers, so a missing interface stops the object from
// being built at all. The result is a reference into the host's libraries, not a copy.
const TInterfaceInfo& Info(TScriptHost& host, const char* name) {
  const TInterfaceInfo* info = host.Libraries().Interface(name);
  if (!info) throw TScriptError(u"type library missing");
  return *info;
}
TVariant None() { return TVariant(); }

// A handle on one command of the main window (App.Actions).
class TActn : public TScriptObject {
 public:
  explicit TActn(TScriptHost& host) : TScriptObject(Info(host, "IAction")), FHost(host) {
    Property("Caption", [this](const TArgs&) { return TVariant(U(A().text())); },
             [this](const TArgs& a) { A().setText(Q(a.Str(0))); return None(); });
    Property("Hint", [this](const TArgs&) { return TVariant(U(A().statusTip())); },
             [this](const TArgs& a) { A().setStatusTip(Q(a.Str(0))); return None(); });
    // The number holds the key in its low byte and the modifiers above it: 0x2000 Shift, 0x4000
    // Ctrl, 0x8000 Alt. Ctrl with key 0x53 reads as 0x4053, and writing 0x4053 splits back into
    // the same pair. Only the first chord of a multi-chord shortcut is reported.
    Property("Shortcut", [this](const TArgs&) {
      const QKeyCombination k = A().shortcut().isEmpty() ? QKeyCombination() : A().shortcut()[0];
      int vk = VirtualKeyFromQt(k.key(), k.keyboardModifiers()) & 0xFF;
      if (k.keyboardModifiers() & Qt::ShiftModifier) vk |= 0x2000;
      if (k.keyboardModifiers() & Qt::ControlModifier) vk |= 0x4000;
      if (k.keyboardModifiers() & Qt::AltModifier) vk |= 0x8000;
      // With no shortcut, k is only a placeholder, so the result is forced to 0 whatever that key
      // mapped to.
      return TVariant(int64_t(A().shortcut().isEmpty() ? 0 : vk));
    }, [this](const TArgs& a) {
      const int v = a.Int(0);
      Qt::KeyboardModifiers m;
      if (v & 0x2000) m |= Qt::ShiftModifier;
      if (v & 0x4000) m |= Qt::ControlModifier;
      if (v & 0x8000) m |= Qt::AltModifier;
      const int key = QtKeyFromVirtualKey(v & 0xFF);
      // A low byte that maps to no Qt key clears the shortcut, so writing 0 removes it; modifiers
      // alone are not kept.
      A().setShortcut(key ? QKeySequence(QKeyCombination(m, Qt::Key(key))) : QKeySequence());
      return None();
    });
    Property("ShortcutText", [this](const TArgs&) { return TVariant(U(A().shortcut().toString(QKeySequence::PortableText))); },
             [this](const TArgs& a) { A().setShortcut(QKeySequence::fromString(Q(a.Str(0)), QKeySequence::PortableText)); return None(); });
    Property("Visible", [this](const TArgs&) { return TVariant(A().isVisible()); },
             [this](const TArgs& a) { A().setVisible(a.Bool(0)); return None(); });
    Property("Enabled", [this](const TArgs&) { return TVariant(A().isEnabled()); },
             [this](const TArgs& a) { A().setEnabled(a.Bool(0)); return None(); });
    // The bare A() is there for its check: it throws for an unknown action before the form is
    // asked to execute it.
    Method("Execute", [this](const TArgs&) { A(); return TVariant(FHost.Form().Execute(FName)); });
    // Scripts give the name without its prefix: "Save" is looked up as "ActSave". The lookup comes
    // before the assignment, so a failed call leaves the handle on its earlier action.
    Method("SetActionName", [this](const TArgs& a) {
      const std::string name = "Act" + QString::fromStdU16String(a.Str(0)).toStdString();
      if (!FHost.Form().Action(name)) throw TScriptError(u"\"" + a.Str(0) + scriptmsg::kActionUnknown);
      FName = name;
      return None();
    });
  }

 private:
  // Looks the action up again on every access instead of keeping a pointer, so an action that is
  // gone gives a script error, not a dangling pointer. The message drops the "Act" prefix; the
  // length test also keeps substr from throwing on a name still empty.
  QAction& A() const {
    QAction* action = FHost.Form().Action(FName);
    if (!action) throw TScriptError(u"\"" + U(QString::fromStdString(FName.size() > 3 ? FName.substr(3) : FName)) + scriptmsg::kActionUnknown);
    return *action;
  }
  TScriptHost& FHost;
  // Full name with the "Act" prefix; empty until SetActionName succeeds.
  std::string FName;
};

// Clipboard access for scripts, with box (column) text told apart by an extra format beside the
// plain text.
class TClipbd : public TScriptObject {
 public:
  explicit TClipbd(TScriptHost& host) : TScriptObject(Info(host, "IClipboard")) {
    auto put = [](const QString& text, bool box) {
      auto* data = new QMimeData;
      data->setText(text);
      // The payload is empty because only the presence of the format counts; GetFormat tests for
      // nothing else.
      if (box) data->setData(QStringLiteral("TEditor Box Type"), QByteArray());
      // The clipboard takes ownership of the data object, so it must not be deleted here.
      QApplication::clipboard()->setMimeData(data);
    };
    Method("SetText", [put](const TArgs& a) { put(Q(a.Str(0)), a.Bool(1)); return None(); }, 1);
    Method("GetText", [](const TArgs&) { return TVariant(U(QApplication::clipboard()->text())); });
    // Returns 0 without text, 2 for plain text and 6 (2 + 4) for box text.
    Method("GetFormat", [](const TArgs&) {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      if (!data || !data->hasText()) return TVariant(0);
      return TVariant(2 + (data->hasFormat(QStringLiteral("TEditor Box Type")) ? 4 : 0));
    });
    // Replaces the contents with old text plus new. The box mark comes from this call's second
    // argument alone, so a mark already on the clipboard is lost unless it is passed again.
    Method("AddText", [put](const TArgs& a) { put(QApplication::clipboard()->text() + Q(a.Str(0)), a.Bool(1)); return None(); }, 1);
  }
};

TModalResult Ask(const std::u16string& text, const std::u16string& caption, TMsgDlgButtons buttons, TMsgDlgType type,
                 int focus) {
  return WideMessageDlg(text, u"", caption, 0, focus, 255, buttons, type);
}

// The button codes of a platform message box.
int ButtonCode(TModalResult r) {
  switch (r) {
    case TModalResult::Ok: return 1;
    case TModalResult::Cancel: return 2;
    case TModalResult::Abort: return 3;
    case TModalResult::Retry: return 4;
    case TModalResult::Ignore: return 5;
    case TModalResult::Yes: return 6;
    case TModalResult::No: return 7;
    // A box that ends without one of the listed buttons counts as Cancel.
    default: return 2;
  }
}

}  // namespace

// ---------------------------------------------------------------- App

TApp::TApp(TScriptHost& host) : TScriptObject(Info(host, "IApp")) {
  // Capturing this reference by reference binds the window itself, not the local name, so the
  // lambdas stay valid after the constructor returns.
  TQarvinMainForm& form = host.Form();
  Property("ExeFullPath", [](const TArgs&) { return TVariant(U(QCoreApplication::applicationFilePath())); });
  Property("ExeDir", [](const TArgs&) { return TVariant(U(QCoreApplication::applicationDirPath())); });
  Property("ExeName", [](const TArgs&) { return TVariant(U(QFileInfo(QCoreApplication::applicationFilePath()).fileName())); });
  Property("Handle", [&form](const TArgs&) { return TVariant(uint32_t(form.winId())); });
  Method("ImportFile", [&host](const TArgs& a) {
    const TDataFolders& f = host.Form().Folders();
    std::string path;
    // The macro folder is searched first, so its file wins over one of the same name in the events
    // folder. Folder and name are joined without a separator, so the folder strings have to end in
    // one.
    for (const std::string& dir : {f.MacroDir, f.EventsDir}) {
      const std::string candidate = dir + QString::fromStdU16String(a.Str(0)).toStdString();
      // An empty folder is skipped, since the bare name would otherwise be looked up in the
      // current directory.
      if (!dir.empty() && QFileInfo(QString::fromStdString(candidate)).isFile()) {
        path = candidate;
        break;
      }
    }
    if (path.empty()) throw TScriptError(scriptmsg::kImportNotFound);
    if (!host.ActiveScriptSite()) throw TScriptError(scriptmsg::kImportFailed);
    TLoadRec rec;
    if (!LoadTextFile(path, rec)) return None();  // unreadable: ignored
    host.ImportScript(rec.Text);
    return None();
  });
  Method("KeyEmulate", [&host](const TArgs& a) {
    TWideEditor* view = host.Form().ActiveEditor();
    if (!view) return None();
    if (!view->hasFocus() && view->focusPolicy() != Qt::NoFocus) view->setFocus();
    // 0, 1 and 2 are short forms for three message numbers; any other value goes on unchanged to
    // the tests below.
    int msg = a.Int(0);
    if (msg == 0) msg = 0xBD00;
    else if (msg == 1) msg = 0xBD02;
    else if (msg == 2) msg = 0x286;
    const char16_t code = char16_t(a.Int(1));
    // The three kinds a saved key macro writes replay as the recording played, shortcuts included.
    TQarvinMainForm& form = host.Form();
    if ((msg == 0xBD00 || msg == 0xBD02 || msg == 0x286) && form.EmulateKey) {
      form.EmulateKey(*view, uint32_t(msg), code, uint8_t(a.Int(2)), uint8_t(a.Int(3)), uint8_t(a.Int(4)));
      return None();
    }
    // Reached when no hook is set, or for the numbers the hook is not given. A modifier counts as
    // held when bit 0x80 is set: 0x81 is held, 0x01 is not.
    Qt::KeyboardModifiers mods;
    if (a.Int(2) & 0x80) mods |= Qt::ShiftModifier;
    if (a.Int(3) & 0x80) mods |= Qt::ControlModifier;
    if (a.Int(4) & 0x80) mods |= Qt::AltModifier;
    // Only the key, character and input-method messages: a script must not be able to post any
    // other message number to the editor.
    switch (msg) {
      case 0xBD00:
      case 0x100:
        if (int key = QtKeyFromVirtualKey(code)) view->HandleKey(key, mods);
        break;
      case 0xBD02:
      case 0x102:
        // Control characters are dropped except tab and carriage return, and the latter is typed
        // as a line feed, the editor's line break here.
        if (code >= 0x20 || code == u'\t' || code == u'\r') view->TypeChar(code == u'\r' ? u'\n' : code);
        break;
      case 0x286:
      case 0x45B: view->ImeCharMessage(code); break;
      default: break;
    }
    return None();
  });
  // The type packs three choices: low four bits the buttons, next four the icon, bits 8 and 9 the
  // focused button. For 292 (0x124), 4 gives Yes/No, 0x20 the question icon, and 1 + 1 focuses
  // button 2; the script gets 6 or 7 back. Unlisted values fall back to OK and the information
  // icon.
  Method("MsgBox", [](const TArgs& a) {
    const uint32_t type = uint32_t(a.Has(2) ? a[2].AsInt() : 0);
    TMsgDlgButtons buttons = TMsgDlgButtons::Ok;
    switch (type & 0xF) {
      case 1: buttons = TMsgDlgButtons::OkCancel; break;
      case 2: buttons = TMsgDlgButtons::AbortRetryIgnore; break;
      case 3: buttons = TMsgDlgButtons::YesNoCancel; break;
      case 4: buttons = TMsgDlgButtons::YesNo; break;
      case 5: buttons = TMsgDlgButtons::RetryCancel; break;
      default: break;
    }
    TMsgDlgType icon = TMsgDlgType::Information;
    switch (type & 0xF0) {
      case 16: icon = TMsgDlgType::Error; break;
      case 32: icon = TMsgDlgType::Confirmation; break;
      case 48: icon = TMsgDlgType::Warning; break;
      default: break;
    }
    const int focus = int((type >> 8) & 3) + 1;
    return TVariant(ButtonCode(Ask(a.Str(0), a.Str(1, u"Qarvin"), buttons, icon, focus)));
  }, 1);
  Method("Alert", [](const TArgs& a) { Ask(a.Str(0), u"Qarvin", TMsgDlgButtons::Ok, TMsgDlgType::Warning, 1); return None(); });
  Method("Confirm", [](const TArgs& a) {
    return TVariant(Ask(a.Str(0), u"Qarvin", TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation, 1) == TModalResult::Yes);
  });
  Method("Prompt", [&form](const TArgs& a) {
    QInputDialog dialog(&form);
    dialog.setWindowTitle(Q(a.Str(1, u"Qarvin")));
    dialog.setLabelText(Q(a.Str(0)));
    dialog.setTextValue(Q(a.Str(2, u"")));
    // The hook decides in place of exec when set, so no modal loop waits for a user. Cancel
    // returns an empty string, the same as accepting an empty field.
    const bool ok = form.DialogShown ? form.DialogShown(dialog) : dialog.exec() == QDialog::Accepted;
    return TVariant(ok ? U(dialog.textValue()) : std::u16string());
  }, 1);
  Method("GetVersion", [](const TArgs&) { return TVariant(U(QString::fromLatin1(QarvinVersion()))); });
  Method("NewObject", [&host](const TArgs& a) -> TVariant {
    if (a.Str(0) == u"Clipboard") return TVariant(std::shared_ptr<TScriptObject>(std::make_shared<TClipbd>(host)));
    // "Clipboard" is served here before the library is asked; a null from the library means an
    // unknown name and falls through to the error.
    if (auto object = NewLibraryObject(host, a.Str(0))) return TVariant(std::move(object));
    throw TScriptError(scriptmsg::kNewObjectPrefix + a.Str(0) + scriptmsg::kNewObjectSuffix);
  });
  Method("SetAppEvent", [&host](const TArgs& a) { host.SetAppEvent(a[0]); return None(); });
  Method("SetDocumentEvent", [&host](const TArgs& a) { host.SetDocumentEvent(a[0]); return None(); });
  Method("WebSearch", [&form](const TArgs& a) {
    int site = a.Int(1, 0), mode = a.Int(2, 0);
    // Values outside 0 and 1 become 0 instead of failing: site 5 searches as site 0.
    if (site > 1 || site < 0) site = 0;
    if (mode > 1 || mode < 0) mode = 0;
    const QString address = QString::fromStdString(
        SearchAddress(site == 1 ? TSearchEngine::Yahoo : TSearchEngine::Google, mode == 1, a.Str(0)));
    if (form.OpenUrl) form.OpenUrl(address);
    else QDesktopServices::openUrl(QUrl(address));
    return None();
  }, 1);
  // Handlers for pending events run before this returns, so the script may find documents or the
  // active editor changed afterwards.
  Method("DoEvents", [](const TArgs&) { QCoreApplication::processEvents(QEventLoop::AllEvents); return None(); });
  // Every call returns the same object bound to the new name. A script that keeps the result of
  // Actions("A") and then calls Actions("B") holds B through both variables.
  Method("Actions", [&host, this](const TArgs& a) {
    if (!FAction) FAction = std::make_shared<TActn>(host);
    std::vector<TVariant> args{TVariant(a.Str(0))};
    TVariant ignored;
    std::u16string error;
    // FAction is typed as the base class, so the name is set through the dispatcher. Its error
    // text is thrown again here to reach the calling script.
    if (FAction->CallByName(u"SetActionName", args, ignored, error) != S_Ok) throw TScriptError(error);
    return TVariant(FAction);
  });
  Method("SendMail", [&form](const TArgs& a) {
    // Encoding keeps the whole text inside the body field: "a&b" becomes "a%26b", where a bare &
    // would start another field.
    const QString address = QStringLiteral("mailto:?body=") + QString::fromUtf8(QUrl::toPercentEncoding(Q(a.Str(0))));
    if (form.OpenUrl) form.OpenUrl(address);
    else QDesktopServices::openUrl(QUrl(address));
    return None();
  });
  Method("ToWebString", [](const TArgs& a) {
    // 932 selects Shift-JIS and 51932 EUC-JP; any other code page, the default 65001 included,
    // gives UTF-8.
    const int cp = a.Int(1, 65001);
    const TQueryEncoding enc = cp == 932 ? TQueryEncoding::ShiftJis : cp == 51932 ? TQueryEncoding::EucJp : TQueryEncoding::Utf8;
    return TVariant(U(QString::fromStdString(EscapeSearchText(a.Str(0), enc))));
  }, 1);
}

}  // namespace qarvin
