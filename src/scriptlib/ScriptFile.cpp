/*
 * Carries whole texts between scripts and the editor's file routines, turning loose code-page and
 * line-end arguments into ones those routines take before each load or save.
 */
#include "scriptlib/ScriptFile.h"

#include "encoding/CodePage.h"
#include "encoding/TextFile.h"

namespace qarvin {

bool ReadScriptFile(const std::string& path, int codePage, std::u16string& text, TScriptFileInfo& info) {
  TLoadRec rec;
  // Both detecting values are tested first, so NormalizeCodePage gets only the remaining ones.
  rec.CodePage = codePage == CodePageDetect || codePage == CodePageZeroByte ? CodePageDetect : NormalizeCodePage(codePage);
  if (!LoadTextFile(path, rec, 0, RetCodeLf)) return false;
  text = std::move(rec.Text);
  info.CodePage = rec.CodePage;
  info.RetCode = rec.RetCode;
  return true;
}

bool WriteScriptFile(const std::string& path, std::u16string_view text, int codePage, int retCode,
                     bool allowHidden) {
  TSaveRec rec;
  rec.Spans = {text};
  rec.CodePage = codePage == CodePageZeroByte ? CodePageShiftJis : NormalizeCodePage(codePage);
  rec.RetCode = retCode >= RetCodeCrLf && retCode <= RetCodeLf ? retCode : RetCodeCrLf;
  rec.AllowHidden = allowHidden;
  return SaveTextFile(path, rec);
}

}  // namespace qarvin
