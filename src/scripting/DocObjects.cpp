/*
 * Exposes the editor to macros: the constructors here register properties and methods by name,
 * with lambdas that work on the main form, an editor view or its text model. The documents object
 * wraps a tab's view in a document object, which makes caret, search, marks and highlight objects
 * on first use for the same view. Calls on a view go through View(), which throws once there is no
 * view. Text changes run either through the view's selection or straight through the model's
 * ReplaceRange. The search object keeps its last match and groups between calls, so a regular
 * expression Replace depends on an earlier Execute.
 */
#include "scripting/DocObjects.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "editor/WideEditor.h"
#include "encoding/CodePage.h"
#include "encoding/TextFile.h"
#include "search/Find.h"
#include "search/OnigRegexp.h"
#include "scripting/Messages.h"
#include "scripting/ScriptHost.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "transform/Conversion.h"
#include "transform/DateTime.h"
#include "transform/SelectionEdit.h"

namespace qarvin {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }
// Looks the interface up by name and throws a script error when it is absent. The constructors
// call it in their initializer lists, so a missing description stops an object before it registers
// anything.
const TInterfaceInfo& Info(TScriptHost& host, const char* name) {
  const TInterfaceInfo* info = host.Libraries().Interface(name);
  if (!info) throw TScriptError(u"type library missing");
  return *info;
}
// The empty result handed back by setters and by methods that have no value to return.
TVariant None() { return TVariant(); }
// -1 and -2 ask for detection; any other value names the supported encoding it stands for.
int32_t RequestedCodePage(int32_t value) { return value == -1 || value == -2 ? -1 : NormalizeCodePage(value); }

}  // namespace

// ---------------------------------------------------------------- Documents

TQDocuments::TQDocuments(TScriptHost& host) : TScriptObject(Info(host, "IDocuments")) {
  // form is a reference, so capturing it by reference in the lambdas binds them to the form itself
  // and not to this local name. They stay usable after the constructor returns, for as long as the
  // form lives.
  TQarvinMainForm& form = host.Form();
  // Valid tab indexes run from 0 to Count - 1, so with no tabs open any index throws.
  auto check = [&form](int index) {
    if (index < 0 || index >= form.Tabs().Count()) throw TScriptError(scriptmsg::kIndexRange);
  };
  // Makes a new document object at each call. Two objects for one tab therefore share its text but
  // keep separate search settings, match results and highlight settings.
  auto object = [&host](TWideEditor* view) -> TVariant {
    if (!view) throw TScriptError(scriptmsg::kCreateDocumentFailed);
    return TVariant(std::shared_ptr<TScriptObject>(std::make_shared<TQDocument>(host, view)));
  };
  Property("Count", [&form](const TArgs&) { return TVariant(form.Tabs().Count()); });
  Property("ActiveIndex", [&form](const TArgs&) { return TVariant(form.Tabs().ActiveIndex()); },
           [&form, check](const TArgs& a) { check(a.Int(0)); form.Tabs().SelectTab(a.Int(0)); return None(); });
  // Opens nothing: it wraps the view of a tab that already exists. CreateDocument is the one that
  // adds a tab.
  Method("NewDocument", [&form, check, object](const TArgs& a) { check(a.Int(0)); return object(form.Tabs().Editor(a.Int(0))); });
  Method("NewActiveDocument", [&form, object](const TArgs&) { return object(form.ActiveEditor()); });
  // The argument is a file type index. The lower limit of 1 on the count keeps type 0 valid even
  // when no profiles are loaded. The result is read from the active editor, so NewDocument has to
  // leave the new tab active.
  Method("CreateDocument", [&form, object](const TArgs& a) {
    if (a.Int(0) < 0 || a.Int(0) >= std::max<int>(1, int(form.FoundList().ProfileCount()))) throw TScriptError(scriptmsg::kIndexRange);
    TNewEdit(form).NewDocument(a.Int(0));
    return object(form.ActiveEditor());
  });
  Method("Close", [&form, check](const TArgs& a) { check(a.Int(0)); form.CloseDocument(a.Int(0)); return None(); });
  // Both indexes are checked before anything moves, so a bad target leaves the tab order as it
  // was.
  Method("Move", [&form, check](const TArgs& a) {
    check(a.Int(0));
    check(a.Int(1));
    if (a.Int(0) != a.Int(1)) form.Tabs().MoveTab(a.Int(0), a.Int(1));
    return None();
  });
  // Swaps two tabs with two moves. The first puts the later tab at i, which pushes the earlier one
  // to i + 1, and the second takes that one to j. With A B C D and indexes 1 and 3, the moves give
  // A D B C and then A D C B. Sorting the indexes first is what makes i + 1 right.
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
  // Success is judged by the result: after OpenFiles the active document must be the requested
  // file, or the call throws. The comparison is between QFileInfo objects, so a relative path
  // still matches the absolute one stored in the record. The code page may be left out, which asks
  // for detection.
  Method("LoadFromFile", [&form, object](const TArgs& a) {
    const QString path = Q(a.Str(0));
    if (!QFileInfo(path).isFile()) throw TScriptError(a.Str(0) + scriptmsg::kFileNotFoundSuffix);
    TFileInfoRec rec;
    rec.Path = QFileInfo(path).absoluteFilePath().toStdU16String();
    rec.CodePage = RequestedCodePage(a.Int(1, -1));
    form.OpenFiles({rec});
    TExChildForm* doc = form.ActiveDocument();
    if (!doc || QFileInfo(doc->FileName) != QFileInfo(path)) throw TScriptError(scriptmsg::kCreateDocumentFailed);
    return object(form.ActiveEditor());
  }, 1);
}

// The one gate to the view. Lambdas that only read a field of their own object call it too, for
// the check alone, so an object whose view is gone fails the same way whichever member is used.
TWideEditor& TQViewObject::View() const {
  if (!FView) throw TScriptError(scriptmsg::kDocumentInvalid);
  return *FView;
}

// ---------------------------------------------------------------- Document

TQDocument::TQDocument(TScriptHost& host, TWideEditor* view) : TQViewObject(Info(host, "IDocument"), view) {
  TQarvinMainForm& form = host.Form();
  // Finds the document anew at each call, because tabs can be moved or closed between two script
  // statements. The view may be a tab's main editor or the second editor of a split window, so
  // both look-ups are tried before the document counts as invalid.
  auto doc = [this, &form]() -> TExChildForm& {
    TWideEditor& v = View();
    int index = form.Tabs().IndexOfEditor(&v);
    if (index < 0) index = form.Tabs().IndexOfSubEditor(&v);
    if (index < 0) throw TScriptError(scriptmsg::kDocumentInvalid);
    return *form.Tabs().Document(index);
  };
  // The same look-up as doc, but a view found in neither place gives -1 instead of an error.
  auto tab = [this, &form] {
    TWideEditor& v = View();
    const int index = form.Tabs().IndexOfEditor(&v);
    return index >= 0 ? index : form.Tabs().IndexOfSubEditor(&v);
  };
  // An untitled document reports an empty name, whatever its FileName field holds.
  Property("FileName", [doc](const TArgs&) { TExChildForm& d = doc(); return TVariant(d.Untitled ? std::u16string() : U(d.FileName)); });
  // Writing stores the number on the document and refreshes the status display; the text in the
  // buffer is not converted here. The value must be in the list exactly, so the detection values
  // -1 and -2, which LoadFromFile takes, throw here.
  Property("CodePage", [doc](const TArgs&) { return TVariant(doc().CodePage); }, [doc, &form](const TArgs& a) {
    TExChildForm& d = doc();
    static const int supported[] = {866, 874, 932, 936, 949, 950, 1200, 1201, 1250, 1251, 1252, 1253, 1254, 1255,
                                    1256, 1257, 1258, 1361, 12000, 12001, 20936, 50220, 51932, 51949, 65000, 65001, 65002};
    if (std::find(std::begin(supported), std::end(supported), a.Int(0)) == std::end(supported))
      throw TScriptError(U(QString::number(a.Int(0))) + scriptmsg::kCodePageUnsupported);
    d.CodePage = a.Int(0);
    form.UpdateStatus();
    return None();
  });
  // Accepts 0, 1 and 2. The check comes before the assignment, so a refused value leaves the
  // document as it was.
  Property("RetCode", [doc](const TArgs&) { return TVariant(doc().RetCode); }, [doc, &form](const TArgs& a) {
    TExChildForm& d = doc();
    if (a.Int(0) < 0 || a.Int(0) > 2) throw TScriptError(scriptmsg::kBadRetCode);
    d.RetCode = a.Int(0);
    form.UpdateStatus();
    return None();
  });
  // The type cannot be changed while the window is split, and that is tested before the index. As
  // in CreateDocument, index 0 passes even without profiles.
  Property("FileTypeIndex", [doc](const TArgs&) { return TVariant(doc().FileTypeIndex); }, [doc, &form](const TArgs& a) {
    TExChildForm& d = doc();
    if (d.SubEditor()) throw TScriptError(scriptmsg::kTypeChangeSplit);
    if (a.Int(0) < 0 || a.Int(0) >= std::max<int>(1, int(form.FoundList().ProfileCount()))) throw TScriptError(scriptmsg::kTypeIndexRange);
    TNewEdit(form).ApplyFileType(d, a.Int(0));
    d.Editor()->viewport()->update();
    return None();
  });
  // Writing moves the document's tab to the given position. If no tab is active after that, the
  // first one is selected, so the macro goes on with an active document.
  Property("TabIndex", [tab](const TArgs&) { return TVariant(tab()); }, [tab, &form](const TArgs& a) {
    const int from = tab();
    if (a.Int(0) < 0 || a.Int(0) >= form.Tabs().Count()) throw TScriptError(scriptmsg::kIndexRange);
    if (from != a.Int(0)) form.Tabs().MoveTab(from, a.Int(0));
    if (form.Tabs().ActiveIndex() < 0) form.Tabs().SelectTab(0);
    return None();
  });
  // Each sub-object once, for the same view.
  auto sub = [this, &host]<class T>(std::shared_ptr<TScriptObject>& slot, T*) {
    // View() runs before the slot is looked at, so a sub-object made earlier is not handed out
    // once the view is gone.
    TWideEditor& v = View();
    if (!slot) slot = std::make_shared<T>(host, &v);
    return TVariant(slot);
  };
  // The null pointer carries only a type: it tells sub which class to create, and its value is not
  // used.
  Property("Caret", [this, sub](const TArgs&) { return sub(FCaret, static_cast<TQCaret*>(nullptr)); });
  Property("Search", [this, sub](const TArgs&) { return sub(FSearch, static_cast<TQSearch*>(nullptr)); });
  Property("Marks", [this, sub](const TArgs&) { return sub(FMarks, static_cast<TQMarks*>(nullptr)); });
  Property("Highlight", [this, sub](const TArgs&) { return sub(FHighlight, static_cast<TQHighlight*>(nullptr)); });
  // A macro can clear the modified state but not set it: true throws. Clearing also moves the save
  // point to the present text and drops the change marks. On a document that is not modified,
  // false does nothing at all.
  Property("Modified", [this](const TArgs&) { return TVariant(View().Modified()); }, [this](const TArgs& a) {
    TWideEditor& v = View();
    if (a.Bool(0)) throw TScriptError(scriptmsg::kModifiedTrue);
    if (v.Modified()) {
      v.Strings().SetSavePoint();
      v.ResetModified();
      v.Strings().ClearChangeMarks();
      // Both views of a split window show the change marks.
      for (TWideEditor* e : {&v, v.LinkedTo(), v.LinkedFrom()})
        if (e) e->viewport()->update();
    }
    return None();
  });
  Property("CanFocus", [this](const TArgs&) { TWideEditor& v = View(); return TVariant(v.isEnabled() && v.isVisible() && v.focusPolicy() != Qt::NoFocus); });
  Property("Focused", [this](const TArgs&) { return TVariant(View().hasFocus()); });
  // Saves in place only when overwriting is allowed, the document has a name and its file still
  // exists. Otherwise, for example when the file was deleted after loading, it goes through
  // SaveDocumentAs. Calling doc() first makes a view that is in no tab throw before tab() could
  // pass on -1.
  Method("Save", [doc, &form, tab](const TArgs& a) {
    TExChildForm& d = doc();
    const bool overwrite = a.Bool(0, true);
    if (overwrite && !d.Untitled && QFileInfo(d.FileName).isFile()) return TVariant(form.SaveDocument(tab()));
    return TVariant(form.SaveDocumentAs(tab(), true));
  }, 0);
  // Closing the last tab opens a blank document of type 0, so the form is not left without one.
  // After the close only the form is used, as this object's view may have gone with its tab.
  Method("Close", [tab, &form](const TArgs&) {
    form.CloseDocument(tab());
    if (form.Tabs().Count() == 0) TNewEdit(form).NewDocument(0);
    return None();
  });
  Method("SetFocus", [this](const TArgs&) { TWideEditor& v = View(); if (v.focusPolicy() != Qt::NoFocus) v.setFocus(); return None(); });
  Method("BeginUpdate", [this](const TArgs&) { View().Strings().BeginUpdate(); return None(); });
  // An EndUpdate without a matching BeginUpdate is ignored, which keeps a macro from ending an
  // update that is not open.
  Method("EndUpdate", [this](const TArgs&) {
    TWideEditor& v = View();
    if (v.Strings().UpdateCount() > 0) v.Strings().EndUpdate();
    return None();
  });
  Method("Repaint", [this](const TArgs&) { View().viewport()->update(); return None(); });
}

// ---------------------------------------------------------------- Caret

TQCaret::TQCaret(TScriptHost& host, TWideEditor* view) : TQViewObject(Info(host, "ICaret"), view) {
  // Fetches the text model through View() at each use, so the validity check is repeated for every
  // call from the script.
  auto model = [this]() -> TBaseStrings& { return View().Strings(); };
  auto lineIndex = [model](int line) {
    if (model().TextLength() == 0 || line < 0 || line >= model().LineCount()) throw TScriptError(scriptmsg::kDocIndexRange);
    return line;
  };
  // Start and length of a line without its line break: two look-ups in the line index.
  auto lineRange = [model](int line) {
    // A wrapped line covers several rows, so its end is taken from its last row. With rows at
    // offsets 100, 140 and 180, the last one 15 units long, the length is 180 + 15 - 100 = 95.
    TBaseStrings& m = model();
    const int start = m.RowOffset(m.LineToRow(line));
    const int last = m.LineLastRow(line);
    return std::pair<int, int>(start, m.RowOffset(last) + m.RowAttr(last)->Length - start);
  };
  // A row outside the text gives an empty string, where a bad line number given to LineString
  // throws.
  auto rowText = [model](int row) {
    TBaseStrings& m = model();
    if (row < 0 || row >= m.RowCount()) return std::u16string();
    return m.Copy(m.RowOffset(row), m.RowAttr(row)->Length);
  };
  auto convert = [this](TConversion kind) {
    ConvertSelection(View().Strings(), kind);
    View().viewport()->update();
    return None();
  };
  // Start and length describe the selection whichever way it was made, so that writing back what was
  // read selects the same text.
  Property("SelStart", [model](const TArgs&) { return TVariant(std::min(model().AnchorPos(), model().CaretPos())); },
           [this](const TArgs& a) { View().SetSelStart(std::clamp(a.Int(0), 0, View().TextLength())); return None(); });
  // Writing first puts the start at the lower end of the selection, whichever direction it was
  // made in. With the anchor at 20 and the caret at 12, writing 5 selects from 12 to 17.
  Property("SelLength", [model](const TArgs&) { return TVariant(model().SelLength()); }, [this, model](const TArgs& a) {
    TWideEditor& v = View();
    v.SetSelStart(std::min(model().AnchorPos(), model().CaretPos()));
    v.SetSelLength(a.Int(0));
    return None();
  });
  Property("SelText", [this](const TArgs&) { return TVariant(View().SelText()); },
           [this](const TArgs& a) { View().SetSelText(a.Str(0)); return None(); });
  Property("Selected", [this](const TArgs&) { return TVariant(View().SelLength() != 0); });
  Property("BoxSelMode", [this](const TArgs&) { return TVariant(View().BoxSelMode()); },
           [this](const TArgs& a) { View().SetBoxSelMode(a.Bool(0)); return None(); });
  // Reading gives the display row of the selection's anchor, while writing counts lines from 1.
  // Writing 3 goes to the start of the line with index 2, and a value of 1 or less goes to the
  // start of the text. A number above LineCount leaves the caret where it is.
  Property("Row", [model](const TArgs&) { return TVariant(model().AnchorPoint().Row); }, [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int n = a.Int(0);
    if (n <= 1) {
      View().SetSelStart(0);
      return None();
    }
    // Counting the rows that end a line until there are n - 1 of them lands on the first row of line
    // n - 1: the line index gives it directly.
    if (n - 1 < m.LineCount()) View().SetSelStart(m.RowOffset(m.LineToRow(n - 1)));
    return None();
  });
  // Counts from 0. Writing the line the caret is already on does nothing, so the column is kept;
  // any other valid line puts the caret at its start. Numbers out of range are ignored.
  Property("Line", [this](const TArgs&) { return TVariant(View().CaretLine()); }, [this, model](const TArgs& a) {
    TBaseStrings& m = model();
    const int line = a.Int(0);
    if (line >= 0 && line < m.LineCount() && line != View().CaretLine()) View().SetSelStart(m.RowOffset(m.LineToRow(line)));
    return None();
  });
  Property("Col", [model](const TArgs&) { return TVariant(model().CaretPoint().Col); }, [model](const TArgs& a) {
    TBaseStrings& m = model();
    if (a.Int(0) < 0) return None();
    const int row = m.CaretPoint().Row;
    const int len = m.RowLength(row);
    // A column at or past the row's length becomes the last position before it. In a row of length
    // 10, writing 4 gives 4, while 10 and 25 both give 9. In an empty row the result is 0.
    const int col = std::min(a.Int(0), std::max(0, len - (a.Int(0) >= len && len > 0 ? 1 : 0)));
    // Placed by row and column: the start of a wrapped line's later row is the same offset as the end
    // of the row above it, and an offset would put the caret there.
    m.BeginUpdate();
    // Anchor and caret get the same point, so no selection remains. Setting only the caret would
    // stretch a selection from the old anchor.
    m.SetAnchorPoint(col, row);
    m.SetCaretPoint(col, row);
    m.DirtySelection();
    m.EndUpdate();
    return None();
  });
  Property("CanUndo", [this](const TArgs&) { return TVariant(View().CanUndo()); });
  Property("CanRedo", [this](const TArgs&) { return TVariant(View().CanRedo()); });
  Property("LineCount", [model](const TArgs&) { return TVariant(model().LineCount()); });
  KeepsRuns("LineCount");
  Property("RowCount", [model](const TArgs&) { return TVariant(model().RowCount()); });
  // Writing replaces the line's text but not its line break, because lineRange leaves the break
  // out. The following line therefore stays a line of its own.
  Property("LineString", [model, lineIndex, lineRange](const TArgs& a) {
    auto [start, len] = lineRange(lineIndex(a.Int(0)));
    return TVariant(model().Copy(start, len));
  }, [this, model, lineIndex, lineRange](const TArgs& a) {
    auto [start, len] = lineRange(lineIndex(a.Int(0)));
    model().ReplaceRange(a.Str(1), start, len);
    View().viewport()->update();
    return None();
  });
  // A loop over the lines reads them in runs: each line's text straight from the buffer, on whichever
  // side of the gap it lies.
  RunReader("LineString", [model, lineRange](int from, int count, const std::function<void(std::u16string_view)>& out) {
    // Lines past the end are left out without an error, so the reader may get fewer than count
    // lines. The sum is made in 64 bits because from + count could overflow an int when a large
    // count is asked for.
    TBaseStrings& m = model();
    if (m.TextLength() == 0 || from < 0) return;
    const int end = int(std::min<int64_t>(m.LineCount(), int64_t(from) + count));
    // The two spans point into the buffer itself, on either side of its gap, so the text must not
    // change while out is being called.
    const auto [before, after] = m.TextSpans();
    const int gap = int(before.size());
    std::u16string across;
    for (int line = from; line < end; ++line) {
      const auto [start, len] = lineRange(line);
      if (start + len <= gap) {
        out(before.substr(size_t(start), size_t(len)));
      } else if (start >= gap) {
        out(after.substr(size_t(start - gap), size_t(len)));
      } else {
        // The line lies across the gap and has to be joined. With the gap at 100 and a line of 12
        // units starting at 95, 5 units come from before and 7 from after. At most one line in a
        // run can be in this position, so the other lines need no copy.
        across.assign(before.substr(size_t(start)));
        across.append(after.substr(0, size_t(start + len - gap)));
        out(across);
      }
    }
  });
  // Shared by the Text setter and the direct text access below. The caret returns to its old
  // offset, cut to the new length: an offset of 500 in a new text of 120 units becomes 120.
  auto setText = [this, model](std::u16string_view text) {
    TBaseStrings& m = model();
    const int caret = View().SelStart();
    m.ReplaceRange(text, 0, m.TextLength());
    View().SetSelStart(std::min(caret, m.TextLength()));
    View().ScrollCaret();
  };
  Property("Text", [this](const TArgs&) { return TVariant(View().GetText()); }, [setText](const TArgs& a) {
    setText(a.Str(0));
    return None();
  });
  // The whole text of a large document is copied once on its way to the script, and once on its way
  // back into the buffer.
  TextAccess("Text", [model](const std::function<char16_t*(size_t)>& room) {
    // The total size is known before room is called, so the destination is asked for once and both
    // spans are copied into it, leaving out the gap.
    const auto [before, after] = model().TextSpans();
    char16_t* out = room(before.size() + after.size());
    std::copy(before.begin(), before.end(), out);
    std::copy(after.begin(), after.end(), out + before.size());
  }, setText);
  Method("ScrollCaret", [this](const TArgs&) { View().ScrollCaret(); return None(); });
  // An invalid row gives -1 instead of an error, and LinesToRow does the same for an invalid line
  // or an empty text.
  Method("RowToLines", [model](const TArgs& a) {
    TBaseStrings& m = model();
    return TVariant(a.Int(0) < 0 || a.Int(0) >= m.RowCount() ? -1 : m.RowToLine(a.Int(0)));
  });
  Method("LinesToRow", [model](const TArgs& a) {
    TBaseStrings& m = model();
    return TVariant(a.Int(0) < 0 || a.Int(0) >= m.LineCount() || m.TextLength() == 0 ? -1 : m.LineToRow(a.Int(0)));
  });
  // Turns a column within a display row into one within the whole line. If a line's first row
  // starts at offset 100 and a later one at 140, column 5 of the later row is 5 + 140 - 100 = 45.
  // A column equal to the row's length is already out of range and gives -1.
  Method("RowColToLineCol", [model](const TArgs& a) {
    TBaseStrings& m = model();
    const int row = a.Int(0), col = a.Int(1);
    if (row < 0 || row >= m.RowCount() || col < 0 || col >= m.RowAttr(row)->Length) return TVariant(-1);
    return TVariant(col + m.RowOffset(row) - m.RowOffset(m.LineToRow(m.RowToLine(row))));
  });
  // A file that cannot be loaded returns false before the text or selection is touched. In box
  // selection mode the loaded text goes in as a box, otherwise it replaces the selection.
  Method("InsertFromFile", [this](const TArgs& a) {
    TLoadRec rec;
    rec.CodePage = RequestedCodePage(a.Int(1, -1));
    if (!LoadTextFile(QString::fromStdU16String(a.Str(0)).toStdString(), rec, 0, RetCodeLf)) return TVariant(false);
    if (View().BoxSelMode()) View().SetSelTextBox(rec.Text);
    else View().SetSelText(rec.Text);
    return TVariant(true);
  }, 1);
  Method("SelectAll", [this](const TArgs&) { View().SelectAll(); return None(); });
  // Selects the text without its line break, and without an argument takes the caret's line. A
  // line out of range is ignored.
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
    View().SetSelLength(m.RowAttr(row)->Length);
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
  // Works on one display row. In the middle of a wrapped line only that piece of text goes; on the
  // line's last row the line break goes too, as the next row starts after it.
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
    // The editing commands' letters and names, with the minutes after an hour, the milliseconds and
    // the locale's own morning and afternoon markers that scripts also have.
    TDateNames names = TDateNames::Japanese();
    names.AmText = U(QLocale::system().amText());
    names.PmText = U(QLocale::system().pmText());
    const std::u16string text = FormatDateTime(a.Str(0), LocalNow(), names, TDateRules{true, true});
    if (View().BoxSelMode()) View().SetSelTextBox(text);
    else View().SetSelText(text);
    return None();
  });
  Method("NewLine", [this](const TArgs&) { View().SetSelText(u"\n"); return None(); });
  // The text is replaced only when GetDisplayText reports wrapping through its argument. Otherwise
  // the document stays unmodified and the macro gets false. After a replacement the caret goes to
  // the start, since added breaks shift the old offsets.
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
  // Appends the selection to the text already on the clipboard. With nothing selected the
  // clipboard is left alone. The cut comes last because the text is read from the selection it
  // removes.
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
  // The new text gets its own line break and goes in front of the given line, which moves down by
  // one. The line must exist, so this cannot append after the last line or fill an empty document;
  // Add does both.
  Method("Insert", [model, lineIndex](const TArgs& a) {
    TBaseStrings& m = model();
    const int line = lineIndex(a.Int(0));
    m.ReplaceRange(a.Str(1) + u"\n", m.RowOffset(m.LineToRow(line)), 0);
    return None();
  });
  // Appends a new last line, adding a break in front only when the text does not already end with
  // one. Adding "cd" to "ab" or to "ab\n" gives "ab\ncd" both times, and an empty document becomes
  // just "cd". No break is put after the added text.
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
  // An empty document is left untouched, so clearing it makes no change in the model.
  Method("Clear", [model](const TArgs&) {
    TBaseStrings& m = model();
    if (m.TextLength() > 0) m.ReplaceRange(u"", 0, m.TextLength());
    return None();
  });
  // Taking the smaller of the anchor's and caret's lines gives the same answer for selections made
  // forwards and backwards. SelEndLine takes the larger in the same way.
  Property("SelStartLine", [model](const TArgs&) {
    TBaseStrings& m = model();
    return TVariant(std::min(m.RowToLine(m.AnchorPoint().Row), m.RowToLine(m.CaretPoint().Row)));
  });
  Property("SelEndLine", [model](const TArgs&) {
    TBaseStrings& m = model();
    return TVariant(std::max(m.RowToLine(m.AnchorPoint().Row), m.RowToLine(m.CaretPoint().Row)));
  });
}

// ---------------------------------------------------------------- Search

TQSearch::TQSearch(TScriptHost& host, TWideEditor* view) : TQViewObject(Info(host, "ISearch"), view) {
  // Registers one on/off property over a member of this object. The pointer stays good because the
  // lambdas belong to the same object as the field. Writing only stores the value; Prepare
  // compares the stored options at the next search.
  auto flag = [this](const char* name, bool* field) {
    Property(name, [this, field](const TArgs&) { View(); return TVariant(*field); },
             [this, field](const TArgs& a) { View(); *field = a.Bool(0); return None(); });
  };
  flag("MatchCase", &FMatchCase);
  flag("WholeWord", &FWholeWord);
  flag("Regexp", &FRegexp);
  flag("EscSeq", &FEscSeq);
  flag("Highlight", &FHighlight);
  flag("ZeroMatch", &FZeroMatch);
  Property("MatchPos", [this](const TArgs&) { View(); return TVariant(FMatchPos); });
  Property("MatchLen", [this](const TArgs&) { View(); return TVariant(FMatchLen); });
  // An empty pattern, or one that does not compile, returns false before MatchPos and MatchLen are
  // touched, so they keep their earlier values. A search that runs without a match sets both to
  // -1.
  Method("Execute", [this](const TArgs& a) {
    TBaseStrings& m = View().Strings();
    if (a.Str(0).empty() || !Prepare(a.Str(0))) return TVariant(false);
    // The text is searched where it lies: the buffer's gap moves out of the way once, nothing is copied.
    const int len = m.TextLength();
    // The pointer refers to the buffer itself and holds only until the text changes. Everything
    // needed from the match is therefore taken before this call returns.
    const char16_t* text = m.CharPtr(0, len);
    const int start = std::clamp(a.Int(1, 0), 0, len);
    TMatch match;
    const TSearchStatus status =
        a.Bool(2, true) ? FPattern.FindForward(text, len, start, match) : FPattern.FindBackward(text, len, start, match);
    if (status != TSearchStatus::Found) {
      FMatchPos = FMatchLen = -1;
      return TVariant(false);
    }
    FMatchPos = match.Pos;
    FMatchLen = match.Len;
    // Groups are stored now because Replace uses them in a later call. Clearing them first keeps
    // groups of an earlier match from showing up. A pattern compiled with Regexp on may still be
    // searched by another path, and then only group 0, the whole match, is filled in.
    if (FRegexp) {
      FGroups = {};
      if (FPattern.Path() == TSearchPath::Regex) FPattern.GetGroups(FGroups);
      else FGroups[0].assign(text + match.Pos, size_t(match.Len));
    }
    return TVariant(true);
  }, 1);
  // Works on the position and length passed in, not on MatchPos and MatchLen. If the selection
  // does not come out at exactly the requested length, as when the range runs past the end of the
  // text, nothing is replaced.
  Method("Replace", [this](const TArgs& a) {
    TWideEditor& v = View();
    const int length = a.Int(1);
    v.SetSelStart(a.Int(0));
    v.SetSelLength(length);
    if (v.SelLength() != length) return None();
    // The groups are those of the last successful Execute with Regexp on, so that call has to come
    // first. Regexp wins over EscSeq when both are set.
    if (FRegexp) v.SetSelText(TOnigRegexp::ExpandReplace(a.Str(2), FGroups));
    else if (FEscSeq) v.SetSelText(TOnigRegexp::Unescape(a.Str(2)));
    else v.SetSelText(a.Str(2));
    return None();
  });
  // One pass over the text and one change of the model, so one undo step: the replaced span is built
  // beside the text and put in place once.
  Method("ReplaceAll", [this](const TArgs& a) {
    TBaseStrings& m = View().Strings();
    // The result is the number of replacements: 0 for an empty pattern or no match, and -1 when
    // the pattern does not compile or the search fails.
    if (a.Str(0).empty()) return TVariant(0);
    if (!Prepare(a.Str(0))) return TVariant(-1);
    // Set at each call, since Prepare may have kept an already compiled pattern and does not look
    // at the replacement.
    FPattern.SetReplacement(a.Str(1, u""));
    const int len = m.TextLength();
    TReplacedSpan span;
    const TSearchStatus status =
        ReplaceAllInText(m.CharPtr(0, len), len, FPattern, span, nullptr, std::clamp(a.Int(2, 0), 0, len));
    if (status == TSearchStatus::Error) return TVariant(-1);
    if (status != TSearchStatus::Found) return TVariant(0);
    m.BeginUpdate();
    // The count is reported only if the model accepted the change; otherwise the macro gets 0.
    const bool replaced = m.ReplaceRange(span.Text, span.Start, span.End - span.Start);
    m.EndUpdate();
    return TVariant(replaced ? span.Count : 0);
  }, 1);
}

// Compiles the pattern for Execute and ReplaceAll, and returns false if that fails. A failed
// compile is not reused: FCompiled stays false, so the same text is compiled again next time.
bool TQSearch::Prepare(const std::u16string& findText) {
  TSearchOptions options;
  options.MatchCase = FMatchCase;
  options.WholeWord = FWholeWord;
  options.Regexp = FRegexp;
  options.EscSeq = FEscSeq;
  options.ZeroMatch = FZeroMatch;
  // Compares the options that are copied above. An option added there has to be added here as
  // well, or changing it between two searches would go on using the old pattern.
  const auto same = [](const TSearchOptions& x, const TSearchOptions& y) {
    return x.MatchCase == y.MatchCase && x.WholeWord == y.WholeWord && x.Regexp == y.Regexp && x.EscSeq == y.EscSeq &&
           x.ZeroMatch == y.ZeroMatch;
  };
  // A script that searches in a loop compiles its pattern once.
  if (FCompiled && findText == FCompiledText && same(options, FCompiledOptions)) return true;
  FCompiled = FPattern.Compile(findText, options);
  FCompiledText = findText;
  FCompiledOptions = options;
  return FCompiled;
}

// ---------------------------------------------------------------- Marks

TQMarks::TQMarks(TScriptHost& host, TWideEditor* view) : TQViewObject(Info(host, "IMarks"), view) {
  // Marks are stored as text offsets, so a line number from the script is turned into the offset
  // of the line's first row before the list is searched.
  auto lineStart = [](TBaseStrings& m, int line) { return m.RowOffset(m.LineToRow(line)); };
  // The index of the mark at Pos (marks are ascending line starts), -1 when there is none.
  auto find = [](const TBaseStrings& m, int pos) {
    // The binary search needs the list in ascending order. With marks at 0, 40 and 90, position 40
    // gives index 1; position 50 lands on 90, which is not equal, and gives -1.
    const std::vector<int>& marks = m.MarkList();
    auto it = std::lower_bound(marks.begin(), marks.end(), pos);
    return it != marks.end() && *it == pos ? int(it - marks.begin()) : -1;
  };
  auto moveTo = [this](int pos) {
    TWideEditor& v = View();
    v.SetSelStart(pos);
    v.ScrollCaret();
    return TVariant(true);
  };
  Property("Count", [this](const TArgs&) { return TVariant(View().MarkCount()); });
  // Goes from the mark's offset to its row and then to the line, so that wrapping does not affect
  // the number. A bad index throws here, while MoveTo answers false.
  Method("Line", [this](const TArgs& a) {
    TBaseStrings& m = View().Strings();
    if (a.Int(0) < 0 || a.Int(0) >= m.MarkCount()) throw TScriptError(scriptmsg::kMarksIndex);
    return TVariant(m.RowToLine(m.PosToPoint(m.Marks(a.Int(0))).Row));
  });
  // Takes a line number. A line that is already marked gives false and is not marked twice, so
  // false means that nothing was added.
  Method("Add", [this, lineStart, find](const TArgs& a) {
    TWideEditor& v = View();
    TBaseStrings& m = v.Strings();
    const int line = a.Int(0);
    if (line < 0 || line >= m.LineCount()) return TVariant(false);
    const int pos = lineStart(m, line);
    if (find(m, pos) >= 0) return TVariant(false);
    v.AddMark(pos);
    return TVariant(true);
  });
  // The argument is a line number and not an index into the marks; find turns it into the index
  // DeleteMark takes.
  Method("Remove", [this, lineStart, find](const TArgs& a) {
    TWideEditor& v = View();
    TBaseStrings& m = v.Strings();
    if (a.Int(0) < 0 || a.Int(0) >= m.LineCount()) return TVariant(false);
    const int index = find(m, lineStart(m, a.Int(0)));
    if (index < 0) return TVariant(false);
    v.DeleteMark(index);
    return TVariant(true);
  });
  Method("Clear", [this](const TArgs&) { View().Strings().ClearMarks(); return None(); });
  // Searches from the start of the caret's row and skips a mark lying exactly there. With marks at
  // 0, 40 and 90 and the caret in the row at 40, this goes to 90. After the last mark it returns
  // false and does not start again from the top.
  Method("GotoNext", [this, moveTo](const TArgs&) {
    TBaseStrings& m = View().Strings();
    const std::vector<int>& marks = m.MarkList();
    auto it = std::upper_bound(marks.begin(), marks.end(), m.RowOffset(m.CaretPoint().Row));
    return it == marks.end() ? TVariant(false) : moveTo(*it);
  });
  // Takes the last mark before the start of the caret's row: with marks at 0, 40 and 90 and the
  // row at 40, that is 0. In a later row of a wrapped line, say at 60, the line's own mark at 40
  // counts as the previous one.
  Method("GoToPrev", [this, moveTo](const TArgs&) {
    TBaseStrings& m = View().Strings();
    const std::vector<int>& marks = m.MarkList();
    auto it = std::lower_bound(marks.begin(), marks.end(), m.RowOffset(m.CaretPoint().Row));
    return it == marks.begin() ? TVariant(false) : moveTo(*std::prev(it));
  });
  Method("MoveTo", [this, moveTo](const TArgs& a) {
    TBaseStrings& m = View().Strings();
    if (a.Int(0) < 0 || a.Int(0) >= m.MarkCount()) return TVariant(false);
    return moveTo(m.Marks(a.Int(0)));
  });
}

// ---------------------------------------------------------------- Highlight

TQHighlight::TQHighlight(TScriptHost& host, TWideEditor* view) : TQViewObject(Info(host, "IHighlight"), view) {
  // As in the search object, but here a write changes nothing on the screen. The values are
  // collected in the fields until Update passes them on together.
  auto flag = [this](const char* name, bool* field) {
    Property(name, [this, field](const TArgs&) { View(); return TVariant(*field); },
             [this, field](const TArgs& a) { View(); *field = a.Bool(0); return None(); });
  };
  flag("MatchCase", &FMatchCase);
  flag("WholeWord", &FWholeWord);
  flag("Regexp", &FRegexp);
  flag("EscSeq", &FEscSeq);
  flag("Bold", &FBold);
  flag("Italic", &FItalic);
  flag("Underline", &FUnderline);
  Property("Color", [this](const TArgs&) { View(); return TVariant(FColor); },
           [this](const TArgs& a) { View(); FColor = a.Int(0); return None(); });
  Property("BkColor", [this](const TArgs&) { View(); return TVariant(FBkColor); },
           [this](const TArgs& a) { View(); FBkColor = a.Int(0); return None(); });
  Property("SearchText", [this](const TArgs&) { View(); return TVariant(FSearchText); },
           [this](const TArgs& a) { View(); FSearchText = a.Str(0); return None(); });
  // Packs the switches into bits and hands the whole setting to the view. MatchCase with Regexp
  // gives 1 + 8 = 9, and Bold with Underline gives 1 + 4 = 5. The bit values must agree with what
  // SetScriptHighlight reads, so they cannot be renumbered here alone.
  Method("Update", [this](const TArgs&) {
    const int flags = (FMatchCase ? 1 : 0) | (FWholeWord ? 2 : 0) | (FEscSeq ? 4 : 0) | (FRegexp ? 8 : 0);
    const uint8_t style = uint8_t((FBold ? 1 : 0) | (FItalic ? 2 : 0) | (FUnderline ? 4 : 0));
    View().SetScriptHighlight(FSearchText, flags, uint32_t(FColor), uint32_t(FBkColor), style);
    return None();
  });
}

}  // namespace qarvin
