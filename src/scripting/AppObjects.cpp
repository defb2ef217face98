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
    Property("Shortcut", [this](const TArgs&) {
      const QKeyCombination k = A().shortcut().isEmpty() ? QKeyCombination() : A().shortcut()[0];
      int vk = VirtualKeyFromQt(k.key(), k.keyboardModifiers()) & 0xFF;
      if (k.keyboardModifiers() & Qt::ShiftModifier) vk |= 0x2000;
      if (k.keyboardModifiers() & Qt::ControlModifier) vk |= 0x4000;
      if (k.keyboardModifiers() & Qt::AltModifier) vk |= 0x8000;
      return TVariant(int64_t(A().shortcut().isEmpty() ? 0 : vk));
    }, [this](const TArgs& a) {
      const int v = a.Int(0);
      Qt::KeyboardModifiers m;
      if (v & 0x2000) m |= Qt::ShiftModifier;
      if (v & 0x4000) m |= Qt::ControlModifier;
      if (v & 0x8000) m |= Qt::AltModifier;
      const int key = QtKeyFromVirtualKey(v & 0xFF);
      A().setShortcut(key ? QKeySequence(QKeyCombination(m, Qt::Key(key))) : QKeySequence());
      return None();
    });
    Property("ShortcutText", [this](const TArgs&) { return TVariant(U(A().shortcut().toString(QKeySequence::PortableText))); },
             [this](const TArgs& a) { A().setShortcut(QKeySequence::fromString(Q(a.Str(0)), QKeySequence::PortableText)); return None(); });
    Property("Visible", [this](const TArgs&) { return TVariant(A().isVisible()); },
             [this](const TArgs& a) { A().setVisible(a.Bool(0)); return None(); });
    Property("Enabled", [this](const TArgs&) { return TVariant(A().isEnabled()); },
             [this](const TArgs& a) { A().setEnabled(a.Bool(0)); return None(); });
    Method("Execute", [this](const TArgs&) { A(); return TVariant(FHost.Form().Execute(FName)); });
    Method("SetActionName", [this](const TArgs& a) {
      const std::string name = "Act" + QString::fromStdU16String(a.Str(0)).toStdString();
      if (!FHost.Form().Action(name)) throw TScriptError(u"\"" + a.Str(0) + scriptmsg::kActionUnknown);
      FName = name;
      return None();
    });
  }

 private:
  QAction& A() const {
    QAction* action = FHost.Form().Action(FName);
    if (!action) throw TScriptError(u"\"" + U(QString::fromStdString(FName.size() > 3 ? FName.substr(3) : FName)) + scriptmsg::kActionUnknown);
    return *action;
  }
  TScriptHost& FHost;
  std::string FName;
};

class TClipbd : public TScriptObject {
 public:
  explicit TClipbd(TScriptHost& host) : TScriptObject(Info(host, "IClipboard")) {
    auto put = [](const QString& text, bool box) {
      auto* data = new QMimeData;
      data->setText(text);
      if (box) data->setData(QStringLiteral("TEditor Box Type"), QByteArray());
      QApplication::clipboard()->setMimeData(data);
    };
    Method("SetText", [put](const TArgs& a) { put(Q(a.Str(0)), a.Bool(1)); return None(); }, 1);
    Method("GetText", [](const TArgs&) { return TVariant(U(QApplication::clipboard()->text())); });
    Method("GetFormat", [](const TArgs&) {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      if (!data || !data->hasText()) return TVariant(0);
      return TVariant(2 + (data->hasFormat(QStringLiteral("TEditor Box Type")) ? 4 : 0));
    });
    Method("AddText", [put](const TArgs& a) { put(QApplication::clipboard()->text() + Q(a.Str(0)), a.Bool(1)); return None(); }, 1);
  }
};

TModalResult Ask(const std::u16string& text, const std::u16string& caption, TMsgDlgButtons buttons, TMsgDlgType type,
                 int focus) {
  return WideMessageDlg(text, u"", caption, 0, focus, 255, buttons, type);
}

int ButtonCode(TModalResult r) {
  switch (r) {
    case TModalResult::Ok: return 1;
    case TModalResult::Cancel: return 2;
    case TModalResult::Yes: return 6;
    case TModalResult::No: return 7;
    default: return 2;
  }
}

}  // namespace

// ---------------------------------------------------------------- App

TApp::TApp(TScriptHost& host) : TScriptObject(Info(host, "IApp")) {
  TQarvinMainForm& form = host.Form();
  Property("ExeFullPath", [](const TArgs&) { return TVariant(U(QCoreApplication::applicationFilePath())); });
  Property("ExeDir", [](const TArgs&) { return TVariant(U(QCoreApplication::applicationDirPath())); });
  Property("ExeName", [](const TArgs&) { return TVariant(U(QFileInfo(QCoreApplication::applicationFilePath()).fileName())); });
  Property("Handle", [&form](const TArgs&) { return TVariant(uint32_t(form.winId())); });
  Method("ImportFile", [&host](const TArgs& a) {
    const TDataFolders& f = host.Form().Folders();
    std::string path;
    for (const std::string& dir : {f.MacroDir, f.EventsDir}) {
      const std::string candidate = dir + QString::fromStdU16String(a.Str(0)).toStdString();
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
    int msg = a.Int(0);
    if (msg == 0) msg = 0xBD00;
    else if (msg == 1) msg = 0xBD02;
    else if (msg == 2) msg = 0x286;
    const char16_t code = char16_t(a.Int(1));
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
        if (code >= 0x20 || code == u'\t' || code == u'\r') view->TypeChar(code == u'\r' ? u'\n' : code);
        break;
      case 0x286:
      case 0x45B: view->ImeCharMessage(code); break;
      default: break;
    }
    return None();
  });
  Method("MsgBox", [](const TArgs& a) {
    const int type = a.Int(2, 0);
    TMsgDlgButtons buttons = TMsgDlgButtons::Ok;
    switch (type & 0xF) {
      case 1: case 2: case 5: buttons = TMsgDlgButtons::OkCancel; break;
      case 3: buttons = TMsgDlgButtons::YesNoCancel; break;
      case 4: buttons = TMsgDlgButtons::YesNo; break;
      default: break;
    }
    TMsgDlgType icon = TMsgDlgType::Information;
    switch (type & 0xF0) {
      case 16: icon = TMsgDlgType::Error; break;
      case 32: icon = TMsgDlgType::Confirmation; break;
      case 48: icon = TMsgDlgType::Warning; break;
      default: break;
    }
    const int focus = ((type >> 8) & 3) + 1;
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
    const bool ok = form.DialogShown ? form.DialogShown(dialog) : dialog.exec() == QDialog::Accepted;
    return TVariant(ok ? U(dialog.textValue()) : std::u16string());
  }, 1);
  Method("GetVersion", [](const TArgs&) { return TVariant(U(QString::fromLatin1(QarvinVersion()))); });
  Method("NewObject", [&host](const TArgs& a) -> TVariant {
    if (a.Str(0) == u"Clipboard") return TVariant(std::shared_ptr<TScriptObject>(std::make_shared<TClipbd>(host)));
    throw TScriptError(scriptmsg::kNewObjectPrefix + a.Str(0) + scriptmsg::kNewObjectSuffix);
  });
  Method("SetAppEvent", [&host](const TArgs& a) { host.SetAppEvent(a[0]); return None(); });
  Method("SetDocumentEvent", [&host](const TArgs& a) { host.SetDocumentEvent(a[0]); return None(); });
  Method("WebSearch", [&form](const TArgs& a) {
    int site = a.Int(1, 0), mode = a.Int(2, 0);
    if (site > 1 || site < 0) site = 0;
    if (mode > 1 || mode < 0) mode = 0;
    const QString address = QString::fromStdString(
        SearchAddress(site == 1 ? TSearchEngine::Yahoo : TSearchEngine::Google, mode == 1, a.Str(0)));
    if (form.OpenUrl) form.OpenUrl(address);
    else QDesktopServices::openUrl(QUrl(address));
    return None();
  }, 1);
  Method("DoEvents", [](const TArgs&) { QCoreApplication::processEvents(QEventLoop::AllEvents); return None(); });
  Method("Actions", [&host, this](const TArgs& a) {
    if (!FAction) FAction = std::make_shared<TActn>(host);
    std::vector<TVariant> args{TVariant(a.Str(0))};
    TVariant ignored;
    std::u16string error;
    if (FAction->CallByName(u"SetActionName", args, ignored, error) != S_Ok) throw TScriptError(error);
    return TVariant(FAction);
  });
  Method("SendMail", [&form](const TArgs& a) {
    const QString address = QStringLiteral("mailto:?body=") + QString::fromUtf8(QUrl::toPercentEncoding(Q(a.Str(0))));
    if (form.OpenUrl) form.OpenUrl(address);
    else QDesktopServices::openUrl(QUrl(address));
    return None();
  });
  Method("ToWebString", [](const TArgs& a) {
    const int cp = a.Int(1, 65001);
    const TQueryEncoding enc = cp == 932 ? TQueryEncoding::ShiftJis : cp == 51932 ? TQueryEncoding::EucJp : TQueryEncoding::Utf8;
    return TVariant(U(QString::fromStdString(EscapeSearchText(a.Str(0), enc))));
  }, 1);
}

// ---------------------------------------------------------------- Documents

TQDocuments::TQDocuments(TScriptHost& host) : TScriptObject(Info(host, "IDocuments")) {
  TQarvinMainForm& form = host.Form();
  auto check = [&form](int index) {
    if (index < 0 || index >= form.Tabs().Count()) throw TScriptError(scriptmsg::kIndexRange);
  };
  auto object = [&host](TWideEditor* view) -> TVariant {
    if (!view) throw TScriptError(scriptmsg::kCreateDocumentFailed);
    return TVariant(std::shared_ptr<TScriptObject>(std::make_shared<TQDocument>(host, view)));
  };
  Property("Count", [&form](const TArgs&) { return TVariant(form.Tabs().Count()); });
  Property("ActiveIndex", [&form](const TArgs&) { return TVariant(form.Tabs().ActiveIndex()); },
           [&form, check](const TArgs& a) { check(a.Int(0)); form.Tabs().SelectTab(a.Int(0)); return None(); });
  Method("NewDocument", [&form, check, object](const TArgs& a) { check(a.Int(0)); return object(form.Tabs().Editor(a.Int(0))); });
  Method("NewActiveDocument", [&form, object](const TArgs&) { return object(form.ActiveEditor()); });
  Method("CreateDocument", [&form, object](const TArgs& a) {
    if (a.Int(0) < 0 || a.Int(0) >= std::max<int>(1, int(form.FoundList().ProfileCount()))) throw TScriptError(scriptmsg::kIndexRange);
    TNewEdit(form).NewDocument(a.Int(0));
    return object(form.ActiveEditor());
  });
  Method("Close", [&form, check](const TArgs& a) { check(a.Int(0)); form.CloseDocument(a.Int(0)); return None(); });
  Method("Move", [&form, check](const TArgs& a) {
    check(a.Int(0));
    check(a.Int(1));
    if (a.Int(0) != a.Int(1)) form.Tabs().MoveTab(a.Int(0), a.Int(1));
    return None();
  });
  Method("Exchange", [&form, check](const TArgs& a) {
    const int i = std::min(a.Int(0), a.Int(1)), j = std::max(a.Int(0), a.Int(1));
    check(i);
    check(j);
    if (i != j) {
      form.Tabs().MoveTab(j, i);
      form.Tabs().MoveTab(i + 1, j);
    }
    return None();
  });
  Method("LoadFromFile", [&form, object](const TArgs& a) {
    const QString path = Q(a.Str(0));
    if (!QFileInfo(path).isFile()) throw TScriptError(a.Str(0) + scriptmsg::kFileNotFoundSuffix);
    TFileInfoRec rec;
    rec.Path = QFileInfo(path).absoluteFilePath().toStdU16String();
    rec.CodePage = a.Int(1, -1) == -2 ? -1 : a.Int(1, -1);
    form.OpenFiles({rec});
    TExChildForm* doc = form.ActiveDocument();
    if (!doc || QFileInfo(doc->FileName) != QFileInfo(path)) throw TScriptError(scriptmsg::kCreateDocumentFailed);
    return object(form.ActiveEditor());
  }, 1);
}

// ---------------------------------------------------------------- Document

TQDocument::TQDocument(TScriptHost& host, TWideEditor* view) : TScriptObject(Info(host, "IDocument")), FHost(host), FView(view) {
  TQarvinMainForm& form = host.Form();
  auto doc = [this, &form]() -> TExChildForm& {
    TWideEditor& v = View();
    int index = form.Tabs().IndexOfEditor(&v);
    if (index < 0) index = form.Tabs().IndexOfSubEditor(&v);
    if (index < 0) throw TScriptError(scriptmsg::kDocumentInvalid);
    return *form.Tabs().Document(index);
  };
  auto tab = [this, &form] {
    TWideEditor& v = View();
    const int index = form.Tabs().IndexOfEditor(&v);
    return index >= 0 ? index : form.Tabs().IndexOfSubEditor(&v);
  };
  Property("FileName", [doc](const TArgs&) { TExChildForm& d = doc(); return TVariant(d.Untitled ? std::u16string() : U(d.FileName)); });
  Property("CodePage", [doc](const TArgs&) { return TVariant(doc().CodePage); }, [doc, &form](const TArgs& a) {
    static const int supported[] = {866, 874, 932, 936, 949, 950, 1200, 1201, 1250, 1251, 1252, 1253, 1254, 1255,
                                    1256, 1257, 1258, 1361, 12000, 12001, 20936, 50220, 51932, 51949, 65000, 65001, 65002};
    if (std::find(std::begin(supported), std::end(supported), a.Int(0)) == std::end(supported))
      throw TScriptError(U(QString::number(a.Int(0))) + scriptmsg::kCodePageUnsupported);
    doc().CodePage = a.Int(0);
    form.UpdateStatus();
    return None();
  });
  Property("RetCode", [doc](const TArgs&) { return TVariant(doc().RetCode); }, [doc, &form](const TArgs& a) {
    if (a.Int(0) < 0 || a.Int(0) > 2) throw TScriptError(scriptmsg::kBadRetCode);
    doc().RetCode = a.Int(0);
    form.UpdateStatus();
    return None();
  });
  Property("FileTypeIndex", [doc](const TArgs&) { return TVariant(doc().FileTypeIndex); }, [doc, &form](const TArgs& a) {
    TExChildForm& d = doc();
    if (d.SubEditor()) throw TScriptError(scriptmsg::kTypeChangeSplit);
    if (a.Int(0) < 0 || a.Int(0) >= std::max<int>(1, int(form.FoundList().ProfileCount()))) throw TScriptError(scriptmsg::kTypeIndexRange);
    TNewEdit(form).ApplyFileType(d, a.Int(0));
    d.Editor()->viewport()->update();
    return None();
  });
  Property("TabIndex", [tab](const TArgs&) { return TVariant(tab()); }, [tab, &form](const TArgs& a) {
    const int from = tab();
    if (a.Int(0) < 0 || a.Int(0) >= form.Tabs().Count()) throw TScriptError(scriptmsg::kIndexRange);
    if (from != a.Int(0)) form.Tabs().MoveTab(from, a.Int(0));
    if (form.Tabs().ActiveIndex() < 0) form.Tabs().SelectTab(0);
    return None();
  });
  Property("Caret", [this, &host](const TArgs&) {
    View();
    if (!FCaret) FCaret = std::make_shared<TQCaret>(host, FView);
    return TVariant(FCaret);
  });
  Property("Modified", [this](const TArgs&) { return TVariant(View().Modified()); }, [this](const TArgs& a) {
    if (a.Bool(0)) throw TScriptError(scriptmsg::kModifiedTrue);
    TWideEditor& v = View();
    if (v.Modified()) {
      v.Strings().SetSavePoint();
      v.ResetModified();
      v.viewport()->update();
    }
    return None();
  });
  Property("CanFocus", [this](const TArgs&) { TWideEditor& v = View(); return TVariant(v.isEnabled() && v.isVisible() && v.focusPolicy() != Qt::NoFocus); });
  Property("Focused", [this](const TArgs&) { return TVariant(View().hasFocus()); });
  Method("Save", [doc, &form, tab](const TArgs& a) {
    TExChildForm& d = doc();
    const bool overwrite = a.Bool(0, true);
    if (overwrite && !d.Untitled && QFileInfo(d.FileName).isFile()) return TVariant(form.SaveDocument(tab()));
    return TVariant(form.SaveDocumentAs(tab(), true));
  }, 0);
  Method("Close", [tab, &form](const TArgs&) {
    form.CloseDocument(tab());
    if (form.Tabs().Count() == 0) TNewEdit(form).NewDocument(0);
    return None();
  });
  Method("SetFocus", [this](const TArgs&) { TWideEditor& v = View(); if (v.focusPolicy() != Qt::NoFocus) v.setFocus(); return None(); });
  Method("BeginUpdate", [this](const TArgs&) { View().Strings().BeginUpdate(); return None(); });
  Method("EndUpdate", [this](const TArgs&) {
    TWideEditor& v = View();
    if (v.Strings().UpdateCount() > 0) v.Strings().EndUpdate();
    return None();
  });
  Method("Repaint", [this](const TArgs&) { View().viewport()->update(); return None(); });
  // The search, marks and highlight objects come with the rest of the document model.
  Property("Search", [this](const TArgs&) { View(); return TVariant(TNull{}); });
  Property("Marks", [this](const TArgs&) { View(); return TVariant(TNull{}); });
  Property("Highlight", [this](const TArgs&) { View(); return TVariant(TNull{}); });
}

TWideEditor& TQDocument::View() const {
  if (!FView) throw TScriptError(scriptmsg::kDocumentInvalid);
  return *FView;
}

// ---------------------------------------------------------------- Caret

TQCaret::TQCaret(TScriptHost& host, QPointer<TWideEditor> view) : TScriptObject(Info(host, "ICaret")), FHost(host), FView(view) {
  auto model = [this]() -> TBaseStrings& { return View().Strings(); };
  auto lineIndex = [model](int line) {
    if (model().TextLength() == 0 || line < 0 || line >= model().LineCount()) throw TScriptError(scriptmsg::kDocIndexRange);
    return line;
  };
  // Start and length of a line without its line break.
  auto lineRange = [model](int line) {
    TBaseStrings& m = model();
    const int start = m.RowOffset(m.LineToRow(line));
    const int last = m.LineLastRow(line);
    return std::pair<int, int>(start, m.RowOffset(last) + m.RowLength(last) - start);
  };
  auto rowText = [model](int row) {
    TBaseStrings& m = model();
    if (row < 0 || row >= m.RowCount()) return std::u16string();
    return m.Copy(m.RowOffset(row), m.RowLength(row));
  };
  auto convert = [this](TConversion kind) {
    ConvertSelection(View().Strings(), kind);
    View().viewport()->update();
    return None();
  };
  Property("SelStart", [this](const TArgs&) { return TVariant(View().SelStart()); },
           [this](const TArgs& a) { View().SetSelStart(std::clamp(a.Int(0), 0, View().TextLength())); return None(); });
  Property("SelLength", [this](const TArgs&) { return TVariant(View().SelLength()); },
           [this](const TArgs& a) { View().SetSelLength(a.Int(0)); return None(); });
  Property("SelText", [this](const TArgs&) { return TVariant(View().SelText()); },
           [this](const TArgs& a) { View().SetSelText(a.Str(0)); return None(); });
  Property("Selected", [this](const TArgs&) { return TVariant(View().SelLength() > 0); });
  Property("BoxSelMode", [this](const TArgs&) { return TVariant(View().BoxSelMode()); },
           [this](const TArgs& a) { View().SetBoxSelMode(a.Bool(0)); return None(); });
  Property("Row", [model](const TArgs&) { return TVariant(model().AnchorPoint().Row); }, [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int n = a.Int(0);
    if (n <= 1) {
      View().SetSelStart(0);
      return None();
    }
    int count = 0;
    for (int row = 0; row < m.RowCount(); ++row) {
      if (m.RowAttr(row)->RowEnd != 1) ++count;
      if (count == n - 1 && row + 1 < m.RowCount()) {
        View().SetSelStart(m.RowOffset(row + 1));
        break;
      }
    }
    return None();
  });
  Property("Line", [this](const TArgs&) { return TVariant(View().CaretLine()); }, [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int line = a.Int(0);
    if (line >= 0 && line < m.LineCount() && line != View().CaretLine()) View().SetSelStart(m.RowOffset(m.LineToRow(line)));
    return None();
  });
  Property("Col", [model](const TArgs&) { return TVariant(model().CaretPoint().Col); }, [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    if (a.Int(0) < 0) return None();
    const int row = m.CaretPoint().Row;
    const int len = m.RowLength(row);
    View().SetSelStart(m.RowOffset(row) + std::min(a.Int(0), std::max(0, len - (a.Int(0) >= len && len > 0 ? 1 : 0))));
    return None();
  });
  Property("CanUndo", [this](const TArgs&) { return TVariant(View().CanUndo()); });
  Property("CanRedo", [this](const TArgs&) { return TVariant(View().CanRedo()); });
  Property("LineCount", [model](const TArgs&) { return TVariant(model().LineCount()); });
  Property("RowCount", [model](const TArgs&) { return TVariant(model().RowCount()); });
  Property("LineString", [model, lineIndex, lineRange](const TArgs& a) {
    auto [start, len] = lineRange(lineIndex(a.Int(0)));
    return TVariant(model().Copy(start, len));
  }, [this, model, lineIndex, lineRange](const TArgs& a) {
    auto [start, len] = lineRange(lineIndex(a.Int(0)));
    model().ReplaceRange(a.Str(1), start, len);
    View().viewport()->update();
    return None();
  });
  Property("Text", [this](const TArgs&) { return TVariant(View().GetText()); }, [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int caret = View().SelStart();
    m.ReplaceRange(a.Str(0), 0, m.TextLength());
    View().SetSelStart(std::min(caret, m.TextLength()));
    View().ScrollCaret();
    return None();
  });
  Method("ScrollCaret", [this](const TArgs&) { View().ScrollCaret(); return None(); });
  Method("RowToLines", [model](const TArgs& a) {
    TBaseStrings& m = model();
    return TVariant(a.Int(0) < 0 || a.Int(0) >= m.RowCount() ? -1 : m.RowToLine(a.Int(0)));
  });
  Method("LinesToRow", [model](const TArgs& a) {
    TBaseStrings& m = model();
    return TVariant(a.Int(0) < 0 || a.Int(0) >= m.LineCount() || m.TextLength() == 0 ? -1 : m.LineToRow(a.Int(0)));
  });
  Method("RowColToLineCol", [model](const TArgs& a) {
    TBaseStrings& m = model();
    const int row = a.Int(0), col = a.Int(1);
    if (row < 0 || row >= m.RowCount() || col < 0 || col >= m.RowLength(row)) return TVariant(-1);
    return TVariant(col + m.RowOffset(row) - m.RowOffset(m.LineToRow(m.RowToLine(row))));
  });
  Method("InsertFromFile", [this](const TArgs& a) {
    TLoadRec rec;
    rec.CodePage = a.Int(1, -1) == -2 ? -1 : a.Int(1, -1);
    if (!LoadTextFile(QString::fromStdU16String(a.Str(0)).toStdString(), rec, 0, RetCodeLf)) return TVariant(false);
    if (View().BoxSelMode()) View().SetSelTextBox(rec.Text);
    else View().SetSelText(rec.Text);
    return TVariant(true);
  }, 1);
  Method("SelectAll", [this](const TArgs&) { View().SelectAll(); return None(); });
  Method("SelectLine", [this, model, lineRange](const TArgs& a) {
    const int line = a.Int(0, View().CaretLine());
    if (line < 0 || line >= model().LineCount()) return None();
    auto [start, len] = lineRange(line);
    View().SetSelStart(start);
    View().SetSelLength(len);
    View().ScrollCaret();
    return None();
  }, 0);
  Method("SelectRow", [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int row = a.Int(0, m.CaretPoint().Row);
    if (row < 0 || row >= m.RowCount()) return None();
    View().SetSelStart(m.RowOffset(row));
    View().SetSelLength(m.RowLength(row));
    return None();
  }, 0);
  Method("DeleteLine", [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int line = a.Int(0, View().CaretLine());
    if (line < 0 || line >= m.LineCount() || m.TextLength() == 0) return None();
    const int start = m.RowOffset(m.LineToRow(line));
    const int end = line + 1 < m.LineCount() ? m.RowOffset(m.LineToRow(line + 1)) : m.TextLength();
    m.ReplaceRange(u"", start, end - start);
    return None();
  }, 0);
  Method("DeleteRow", [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int row = a.Int(0, m.CaretPoint().Row);
    if (row < 0 || row >= m.RowCount() || m.TextLength() == 0) return None();
    const int start = m.RowOffset(row);
    const int end = row + 1 < m.RowCount() ? m.RowOffset(row + 1) : m.TextLength();
    m.ReplaceRange(u"", start, end - start);
    return None();
  }, 0);
  Method("SelectWordFromCaret", [this](const TArgs&) { View().SelectWordFromCaret(); return None(); });
  Method("InsertDateTime", [this](const TArgs& a) {
    const std::u16string text = FormatDateTime(a.Str(0), LocalNow());
    if (View().BoxSelMode()) View().SetSelTextBox(text);
    else View().SetSelText(text);
    return None();
  });
  Method("NewLine", [this](const TArgs&) { View().SetSelText(u"\n"); return None(); });
  Method("WrapToReturn", [this, model](const TArgs&) {
    TBaseStrings& m = model();
    if (m.TextLength() == 0) return TVariant(false);
    bool wrapped = false;
    const std::u16string display = m.GetDisplayText(wrapped);
    if (wrapped) {
      m.ReplaceRange(display, 0, m.TextLength());
      View().SetSelStart(0);
      View().ScrollCaret();
    }
    return TVariant(wrapped);
  });
  Method("CopyToClipboard", [this](const TArgs&) { View().CopyToClipboard(); return None(); });
  Method("CutToClipboard", [this](const TArgs&) { View().CutToClipboard(); return None(); });
  Method("PasteFromClipboard", [this](const TArgs&) { View().PasteFromClipboard(); return None(); });
  Method("Undo", [this](const TArgs&) { View().Undo(); return None(); });
  Method("Redo", [this](const TArgs&) { View().Redo(); return None(); });
  Method("BoxPasteFromClipboard", [this](const TArgs&) { if (View().CanPaste()) View().BoxPaste(); return None(); });
  Method("LinePasteFromClipboard", [this](const TArgs&) { if (View().CanPaste()) View().LinePaste(); return None(); });
  auto addClipboard = [this](bool cut) {
    TWideEditor& v = View();
    if (v.SelLength() == 0) return None();
    QApplication::clipboard()->setText(QApplication::clipboard()->text() + Q(v.SelText()));
    if (cut) v.SetSelText(u"");
    return None();
  };
  Method("CopyAddClipboard", [addClipboard](const TArgs&) { return addClipboard(false); });
  Method("CutAddClipboard", [addClipboard](const TArgs&) { return addClipboard(true); });
  Method("ToLowerCase", [convert](const TArgs&) { return convert(TConversion::LowerCase); });
  Method("ToUpperCase", [convert](const TArgs&) { return convert(TConversion::UpperCase); });
  Method("ToNarrowCase", [convert](const TArgs&) { return convert(TConversion::NarrowCase); });
  Method("ToWideCase", [convert](const TArgs&) { return convert(TConversion::WideCase); });
  Method("ToHiragana", [convert](const TArgs&) { return convert(TConversion::Hiragana); });
  Method("ToKatakana", [convert](const TArgs&) { return convert(TConversion::Katakana); });
  Method("HanKanaToZenKana", [convert](const TArgs&) { return convert(TConversion::Zenkana); });
  Method("GetRowString", [model, rowText](const TArgs& a) { return TVariant(rowText(a.Int(0, model().CaretPoint().Row))); }, 0);
  Method("DeleteSelected", [this](const TArgs&) { if (View().SelLength() > 0) View().SetSelText(u""); return None(); });
  Method("Insert", [model, lineIndex](const TArgs& a) {
    TBaseStrings& m = model();
    const int line = lineIndex(a.Int(0));
    m.ReplaceRange(a.Str(1) + u"\n", m.RowOffset(m.LineToRow(line)), 0);
    return None();
  });
  Method("Add", [model](const TArgs& a) {
    TBaseStrings& m = model();
    const int len = m.TextLength();
    const bool lastEmpty = len == 0 || m.Chars(len - 1) == u'\n';
    m.ReplaceRange((lastEmpty ? u"" : u"\n") + a.Str(0), len, 0);
    return None();
  });
  Method("WordFromCaret", [this](const TArgs&) { return TVariant(View().WordFromCaret()); });
  Method("CopyAll", [this](const TArgs&) {
    if (View().TextLength() > 0) QApplication::clipboard()->setText(Q(View().GetText()));
    return None();
  });
  Method("Clear", [model](const TArgs&) {
    TBaseStrings& m = model();
    if (m.TextLength() > 0) m.ReplaceRange(u"", 0, m.TextLength());
    return None();
  });
  Property("SelStartLine", [model](const TArgs&) {
    TBaseStrings& m = model();
    return TVariant(std::min(m.RowToLine(m.AnchorPoint().Row), m.RowToLine(m.CaretPoint().Row)));
  });
  Property("SelEndLine", [model](const TArgs&) {
    TBaseStrings& m = model();
    return TVariant(std::max(m.RowToLine(m.AnchorPoint().Row), m.RowToLine(m.CaretPoint().Row)));
  });
}

TWideEditor& TQCaret::View() const {
  if (!FView) throw TScriptError(scriptmsg::kDocumentInvalid);
  return *FView;
}

}  // namespace qarvin
