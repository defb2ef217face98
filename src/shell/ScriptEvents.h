// What the window tells the script host as it works: the application and document events. The shell
// knows nothing of scripts; the host (installed from main) implements this and the window calls it
// where the events happen. Every default lets the window go on as if nobody listened.
#pragma once

#include <string>

namespace qarvin {

class TExChildForm;
class TWideEditor;

class TScriptEvents {
 public:
  virtual ~TScriptEvents() = default;
  virtual void Shown() {}
  // False keeps the window open.
  virtual bool CloseQuery() { return true; }
  virtual void Hidden() {}
  // A new empty document was made; true with Text set gives it that text.
  virtual bool NewDocumentText(int type, std::u16string& text) { return false; }
  // Before a file is opened; false cancels the opening. The handler may change the path.
  virtual bool Loading(std::u16string& path) { return true; }
  virtual void Loaded(TExChildForm& doc, bool readOnly, bool hidden) {}
  // Before and after a save over the document's file; false cancels the save.
  virtual bool Saving(TExChildForm& doc) { return true; }
  virtual void Saved(TExChildForm& doc) {}
  // Before and after a save under a new name.
  virtual bool SavingAs(TExChildForm& doc, const std::u16string& path, const std::u16string& text, int codePage,
                        int retCode) {
    return true;
  }
  virtual void SavedAs(TExChildForm& doc, const std::u16string& path, const std::u16string& text, int codePage,
                       int retCode) {}
  // A document's editor was connected: the host watches its text, selection, keys and clicks.
  virtual void EditorConnected(TExChildForm& doc, TWideEditor& editor) {}
  // A mouse gesture being drawn (Done false) or ended; true with Status set shows that text.
  virtual bool MouseGesture(std::u16string& gesture, bool done, std::u16string& status) { return false; }
  // A line of the output list was chosen; the handler may change both texts.
  virtual void OutputListDblClick(std::u16string& line, std::u16string& folder) {}

  // ---- the other places that start scripts (macro menu, key macros, project items, completion)
  // A script file in a language ("JScript", "VBScript", ...); false when no host runs scripts.
  virtual bool RunScriptFile(const std::u16string& language, const std::u16string& path) { return false; }
  // Script text with no file behind it, as key-macro playback has; FileName names its source.
  virtual bool RunScriptText(const std::u16string& language, const std::u16string& text,
                             const std::u16string& fileName) {
    return false;
  }
};

}  // namespace qarvin
