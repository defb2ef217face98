#include "transform/SelectionEdit.h"

#include <algorithm>

#include "textmodel/BaseStrings.h"
#include "transform/TextEdits.h"

namespace qarvin {
namespace {

// The selected text. A stream selection is read in place in the model's buffer (valid until the next
// edit), so that a large selection is not copied once more before it is transformed. A box's rows are
// gathered into Holder, without the line end that closes the last row, so that a transform that works
// line by line sees each row of the box once.
std::u16string_view SelectedText(TBaseStrings& m, std::u16string& holder) {
  if (m.BoxMode()) {
    holder = m.GetSelText();
    if (!holder.empty() && holder.back() == u'\n') holder.pop_back();
    return holder;
  }
  const int length = m.SelLength();
  if (length == 0) return {};
  return {m.CharPtr(std::min(m.AnchorPos(), m.CaretPos()), length), static_cast<std::size_t>(length)};
}

TEditOutcome Apply(TBaseStrings& m, std::u16string_view text) {
  return ReplaceSelection(m, text) ? TEditOutcome::Applied : TEditOutcome::Failed;
}

}  // namespace

bool ReplaceSelection(TBaseStrings& Model, std::u16string_view Text) {
  return Model.BoxMode() ? Model.SetSelTextBox(Text) : Model.SetSelText(Text);
}

TEditOutcome ConvertSelection(TBaseStrings& Model, TConversion Kind) {
  std::u16string holder, converted;
  if (!ConvertText(Kind, SelectedText(Model, holder), converted)) return TEditOutcome::NothingToDo;
  holder = std::u16string();
  return Apply(Model, converted);
}

TEditOutcome PrefixSelectionLines(TBaseStrings& Model, std::u16string_view Prefix) {
  std::u16string holder;
  std::u16string result = PrefixLines(Prefix, SelectedText(Model, holder));
  holder = std::u16string();
  return Apply(Model, result);
}

TEditOutcome UncommentSelection(TBaseStrings& Model, std::u16string_view Comment) {
  std::u16string holder;
  const std::optional<std::u16string> r = RemoveComments(Comment, SelectedText(Model, holder));
  holder = std::u16string();
  return r ? Apply(Model, *r) : TEditOutcome::NothingToDo;
}

TEditOutcome RemoveSelectionLineEnds(TBaseStrings& Model) {
  if (Model.BoxMode()) return TEditOutcome::Refused;
  std::u16string holder;
  const std::optional<std::u16string> r = RemoveLineEnds(SelectedText(Model, holder));
  return r ? Apply(Model, *r) : TEditOutcome::NothingToDo;
}

TEditOutcome InsertFixedForm(TBaseStrings& Model, std::u16string_view Text, TFixedFormInsert How) {
  if (How == TFixedFormInsert::FromMenu) return Apply(Model, ExpandFixedForm(Text, TFixedFormEscapes::Menu));
  if (Text.empty()) return TEditOutcome::NothingToDo;
  const std::u16string expanded = ExpandFixedForm(Text, TFixedFormEscapes::PanelInsert);
  const bool ok = How == TFixedFormInsert::BoxFromPanel ? Model.SetSelTextBox(expanded) : Model.SetSelText(expanded);
  return ok ? TEditOutcome::Applied : TEditOutcome::Failed;
}

TEditOutcome DeleteEmptyLinesOfText(TBaseStrings& Model, int Run, std::int64_t* Deleted) {
  const int length = Model.TextLength();
  TEmptyLineResult r =
      DeleteEmptyLines(std::u16string_view(Model.CharPtr(0, length), static_cast<std::size_t>(length)), Run);
  if (Deleted) *Deleted = r.Deleted;
  if (r.Deleted == 0) return TEditOutcome::NothingToDo;
  // One replacement of the whole range rather than a new text: a new text would take the line-end
  // style of the LFs it holds, and the document would be saved with LF line ends from then on.
  return Model.ReplaceRange(r.Text, 0, length) ? TEditOutcome::Applied : TEditOutcome::Failed;
}

}  // namespace qarvin
