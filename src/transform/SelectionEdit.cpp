#include "transform/SelectionEdit.h"

#include "textmodel/BaseStrings.h"
#include "transform/TextEdits.h"

namespace qarvin {
namespace {

// The selected text; in box mode without the line end that closes the box's last row, so that a
// transform that works line by line sees each row of the box once.
std::u16string SelectionText(TBaseStrings& m) {
  std::u16string s = m.GetSelText();
  if (m.BoxMode() && !s.empty() && s.back() == u'\n') s.pop_back();
  return s;
}

TEditOutcome Apply(TBaseStrings& m, std::u16string_view text) {
  return ReplaceSelection(m, text) ? TEditOutcome::Applied : TEditOutcome::Failed;
}

}  // namespace

bool ReplaceSelection(TBaseStrings& Model, std::u16string_view Text) {
  if (Model.BoxMode()) {
    // A box's text ends every row with a line end; the last one would make an extra empty row.
    if (!Text.empty() && Text.back() == u'\n') Text.remove_suffix(1);
    return Model.SetSelTextBox(Text);
  }
  return Model.SetSelText(Text);
}

TEditOutcome ConvertSelection(TBaseStrings& Model, TConversion Kind) {
  const std::u16string selected = SelectionText(Model);
  std::u16string converted;
  if (!ConvertText(Kind, selected, converted)) return TEditOutcome::NothingToDo;
  return Apply(Model, converted);
}

TEditOutcome PrefixSelectionLines(TBaseStrings& Model, std::u16string_view Prefix) {
  return Apply(Model, PrefixLines(Prefix, SelectionText(Model)));
}

TEditOutcome UncommentSelection(TBaseStrings& Model, std::u16string_view Comment) {
  const std::optional<std::u16string> r = RemoveComments(Comment, SelectionText(Model));
  return r ? Apply(Model, *r) : TEditOutcome::NothingToDo;
}

TEditOutcome RemoveSelectionLineEnds(TBaseStrings& Model) {
  if (Model.BoxMode()) return TEditOutcome::Refused;
  const std::optional<std::u16string> r = RemoveLineEnds(Model.GetSelText());
  return r ? Apply(Model, *r) : TEditOutcome::NothingToDo;
}

TEditOutcome DeleteEmptyLinesOfText(TBaseStrings& Model, int Run, std::int64_t* Deleted) {
  TEmptyLineResult r = DeleteEmptyLines(Model.GetText(), Run);
  if (Deleted) *Deleted = r.Deleted;
  if (r.Deleted == 0) return TEditOutcome::NothingToDo;
  return Model.SetText(r.Text) ? TEditOutcome::Applied : TEditOutcome::Failed;
}

}  // namespace qarvin
