// Replacing the file types while documents are open.
#include "editor/WideEditor.h"
#include "settings/WideText.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

void TQarvinMainForm::ReplaceFileTypes(const TFoundList& edited) {
  // Documents refer to their type objects, which go with the old list: each lets go of it first and
  // is bound to its new type in the same call, before anything can paint.
  std::vector<std::u16string> names;
  for (int i = 0; i < FTabs->Count(); ++i) {
    const TFoundation* type = FFoundList.Profile(static_cast<size_t>(FTabs->Document(i)->FileTypeIndex));
    names.push_back(type ? type->Options.TypeName : std::u16string());
    // Let go of the old type before it goes: applying the new options rewraps and reparses.
    if (TWideEditor* sub = FTabs->Document(i)->SubEditor()) sub->SetFileType(nullptr);
    FTabs->Document(i)->Editor()->SetFileType(nullptr);
  }
  FFoundList.AssignProfiles(edited);
  for (int i = 0; i < FTabs->Count(); ++i) {
    TExChildForm* doc = FTabs->Document(i);
    int index = 0;
    for (size_t t = 0; t < FFoundList.ProfileCount(); ++t) {
      if (SameTextIgnoreCase(FFoundList.Profile(t)->Options.TypeName, names[static_cast<size_t>(i)])) {
        index = static_cast<int>(t);
        break;
      }
    }
    TNewEdit(*this).ApplyFileType(*doc, index);
    if (TWideEditor* sub = doc->SubEditor()) {
      if (TFoundation* type = doc->Editor()->FileType()) ApplyProfile(*sub, *type);
      sub->SetFileType(doc->Editor()->FileType());
    }
  }
  FillTypeMenus();
  FillStatusTypeMenu();
  UpdateStatus();
}

}  // namespace qarvin
