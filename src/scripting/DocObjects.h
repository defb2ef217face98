// The objects a script drives documents with: the global Documents collection and, for one view,
// the Document object and its sub-objects. Each binds its members by name; the dispatch rules live in
// TScriptObject.
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "scripting/ScriptObject.h"
#include "search/SearchPattern.h"

namespace qarvin {

class TScriptHost;
class TWideEditor;

class TQDocuments : public TScriptObject {
 public:
  explicit TQDocuments(TScriptHost& host);
};

// An object bound to one editor view without owning it. The view goes when its document is closed
// (also while the script waits in App.DoEvents); from then on every member raises the invalid-object
// error instead of reaching the view.
class TQViewObject : public TScriptObject {
 public:
  TWideEditor& View() const;  // raises the invalid-object error when the view is gone

 protected:
  TQViewObject(const TInterfaceInfo& info, TWideEditor* view) : TScriptObject(info), FView(view) {}
  QPointer<TWideEditor> FView;
};

// One view of a document; its sub-objects are made on first request and then handed out again.
class TQDocument : public TQViewObject {
 public:
  TQDocument(TScriptHost& host, TWideEditor* view);

 private:
  std::shared_ptr<TScriptObject> FCaret, FSearch, FMarks, FHighlight;
};

class TQCaret : public TQViewObject {
 public:
  TQCaret(TScriptHost& host, TWideEditor* view);
};

// Searches of the document's text. The compiled pattern is kept while the text and the options stay
// the same, and the groups of the last match are kept as text, so that Replace expands its template
// against them even after the document changed.
class TQSearch : public TQViewObject {
 public:
  TQSearch(TScriptHost& host, TWideEditor* view);

 private:
  // Compiles FindText with the current options unless that is what is compiled; false when it does not.
  bool Prepare(const std::u16string& findText);

  bool FMatchCase = true, FWholeWord = false, FRegexp = false, FEscSeq = false, FHighlight = false,
       FZeroMatch = false;
  int FMatchPos = -1, FMatchLen = -1;
  TSearchPattern FPattern;
  bool FCompiled = false;
  std::u16string FCompiledText;
  TSearchOptions FCompiledOptions;
  TOnigSubMatchArray FGroups;
};

class TQMarks : public TQViewObject {
 public:
  TQMarks(TScriptHost& host, TWideEditor* view);
};

// What the view highlights for the script: kept here until Update hands it over.
class TQHighlight : public TQViewObject {
 public:
  TQHighlight(TScriptHost& host, TWideEditor* view);

 private:
  bool FMatchCase = true, FWholeWord = false, FRegexp = false, FEscSeq = false;
  int32_t FColor = 0, FBkColor = 0xFFFF;
  bool FBold = true, FItalic = false, FUnderline = false;
  std::u16string FSearchText;
};

}  // namespace qarvin
