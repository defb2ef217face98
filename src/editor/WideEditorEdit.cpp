// Caret movement, selection and the edit operations the shell and scripts call.
#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#include "editor/EditorClipboard.h"
#include "editor/ModelAccess.h"
#include "editor/WideEditor.h"
#include "text/CharClass.h"
#include "text/TabStop.h"

namespace qarvin {

// ---------------------------------------------------------------- reading

int TWideEditor::SelStart() const { return FStrings->AnchorPos(); }
// The result is signed: it is negative when the caret stands before the anchor. With the anchor at
// 10 and the caret at 4 it is -6, so callers that only want to know whether something is selected
// must compare with zero, not test for a positive value.
int TWideEditor::SelLength() const { return FStrings->CaretPos() - FStrings->AnchorPos(); }
std::u16string TWideEditor::SelText() const { return FStrings->GetSelText(); }
bool TWideEditor::CanUndo() const { return FStrings->CanUndo(); }
bool TWideEditor::CanRedo() const { return FStrings->CanRedo(); }
bool TWideEditor::BoxSelMode() const { return BoxModeOf(*FStrings); }
int TWideEditor::MarkCount() const { return FStrings->MarkCount(); }
int TWideEditor::MarkAt(int index) const { return FStrings->Marks(index); }
bool TWideEditor::ReadOnly() const { return ReadOnlyOf(*FStrings); }
void TWideEditor::SetReadOnly(bool on) { SetReadOnlyOf(*FStrings, on); }
bool TWideEditor::OverWrite() const { return OverWriteOf(*FStrings); }

void TWideEditor::SetOverWrite(bool on) {
  // The caret is refreshed in the same call, so a mode change shows at once and not only at the
  // next caret movement.
  SetOverWriteOf(*FStrings, on);
  UpdateCaret();
}

// Box mode alone is not enough. A box whose two ends lie in one row covers the same text as an
// ordinary selection, and CopyToClipboard and InsertImeText treat it as one.
bool TWideEditor::IsBoxSelected() const {
  return BoxSelMode() && AnchorOf(*FStrings).Row != CaretOf(*FStrings).Row;
}

int TWideEditor::CaretLine() const { return LineOfRow(*FStrings, CaretOf(*FStrings).Row); }

// Counts logical lines, not rows: a selection that runs over several wrapped rows of one line
// still qualifies. An empty selection does not, and neither does a box spanning rows, even when
// those rows belong to the same line.
bool TWideEditor::IsSingleLineSelection() const {
  const TCaret a = AnchorOf(*FStrings), c = CaretOf(*FStrings);
  if (a.Pos == c.Pos) return false;
  if (a.Row == c.Row) return true;
  if (BoxSelMode()) return false;
  return LineOfRow(*FStrings, a.Row) == LineOfRow(*FStrings, c.Row);
}

// ---------------------------------------------------------------- changing

void TWideEditor::SetSelStart(int pos) {
  FStrings->BeginUpdate();
  // Out-of-range positions are pulled to the nearest end of the text instead of being refused:
  // with 100 characters, 250 becomes 100 and -3 becomes 0. Anchor and caret then get the same
  // value, which leaves an empty selection.
  pos = std::clamp(pos, 0, FStrings->TextLength());
  FStrings->SetAnchorPos(pos);
  FStrings->SetCaretPos(pos);
  FStrings->DirtySelection();
  FStrings->EndUpdate();
}

// The anchor stays and only the caret moves, so a negative length selects towards the start of the
// text. With the anchor at 10, -4 puts the caret at 6. Box mode goes off first because a length
// describes one continuous run of characters.
void TWideEditor::SetSelLength(int len) {
  FStrings->BeginUpdate();
  SetBoxModeOf(*FStrings, false);
  const int target = std::clamp(FStrings->AnchorPos() + len, 0, FStrings->TextLength());
  FStrings->SetCaretPos(target);
  FStrings->DirtySelection();
  FStrings->EndUpdate();
}

void TWideEditor::SetSelText(const std::u16string& s) {
  if (ReadOnly()) return;
  // An edit changes the caret's column, so the x position remembered for vertical moves no longer
  // applies. -1 lies left of every column, which makes VerticalMove take a fresh one.
  FDesiredX = -1;
  FStrings->SetSelText(s);
}

void TWideEditor::SetSelTextBox(const std::u16string& s) {
  if (ReadOnly()) return;
  FDesiredX = -1;
  FStrings->SetSelTextBox(s);
}

// Goes through SetSelText, so it replaces a selection and obeys the read-only state without a
// check of its own.
void TWideEditor::InsertChar(char16_t ch) { SetSelText(std::u16string(1, ch)); }

bool TWideEditor::LoadText(const std::u16string& s, bool readOnly) {
  return Fill([&] { return FStrings->LoadText(s, readOnly); });
}

bool TWideEditor::LoadTextFrom(std::u16string&& s, bool readOnly) {
  return Fill([&] { return FStrings->LoadTextFrom(std::move(s), readOnly); });
}

// Shared frame of both load functions; the callback does the actual load and reports success. The
// handlers are put back before the result is looked at, so a failed load also leaves them
// connected. In that case the scroll position and modified flag stay as they were.
bool TWideEditor::Fill(const std::function<bool()>& load) {
  // Filling a document is not an edit: no change events, no undo, not modified.
  auto saveText = FStrings->OnTextChange;
  auto saveModify = FStrings->OnModify;
  FStrings->OnTextChange = nullptr;
  FStrings->OnModify = nullptr;
  const bool loaded = load();
  FStrings->OnTextChange = saveText;
  FStrings->OnModify = saveModify;
  if (!loaded) return false;
  // The view starts again at the top left, since the old scroll offsets belong to the previous
  // text. They are reset before the gutter and scroll bars are updated and the view is repainted.
  FLastModified = false;
  FTopRow = 0;
  FLeftPixel = 0;
  UpdateGutter();
  UpdateScrollBars();
  InvalidateAll();
  return true;
}

// Switching the mode changes which cells look selected although neither end of the selection
// moves, so the whole view is repainted, along with the editors linked in either direction. The
// change is announced by hand here.
void TWideEditor::SetBoxSelMode(bool on) {
  SetBoxModeOf(*FStrings, on);
  InvalidateAll();
  if (FLinkedTo) FLinkedTo->InvalidateAll();
  if (FLinkedFrom) FLinkedFrom->InvalidateAll();
  RaiseChanged();
}

void TWideEditor::SelectAll() {
  FStrings->BeginUpdate();
  // Box mode must be off before the ends are set, or the selection would be a rectangle between
  // the first and last caret cells instead of the whole text.
  SetBoxModeOf(*FStrings, false);
  FStrings->SetAnchorPos(0);
  FStrings->SetCaretPos(FStrings->TextLength());
  FStrings->DirtySelection();
  FStrings->EndUpdate();
}

namespace {

// Words are searched this far around the caret; a line longer than that (one line of a large JSON file,
// say) is never copied whole.
constexpr int kWordReach = 8192;

// Whether a word of the finder starts at Text[i] wherever the finder started scanning the line: after a
// run of blanks, or after a character that is always a word of its own and never part of a link.
bool WordStartsAfter(const char16_t* text, int i) {
  // Looks one character back, so i must be at least 1.
  const char16_t prev = text[i - 1], c = text[i];
  // Within a run of blanks only the first character after the run counts. In "ab  cd" index 3 is
  // refused because it is itself a blank, and index 4 is accepted.
  if (prev == u' ' || prev == u'\t') return c != u' ' && c != u'\t';
  if (prev >= 0x80 || prev < 0x20) return false;
  const bool word = (prev >= u'0' && prev <= u'9') || (prev >= u'A' && prev <= u'Z') ||
                    (prev >= u'a' && prev <= u'z') || prev == u'_';
  // Letters, digits and underscores may continue a word, and link characters may continue an
  // address. After either, the true start could lie further left, so the position cannot be
  // trusted as a word start.
  return !word && !IsUrlChar(prev);
}

}  // namespace

void TWideEditor::WordBounds(int pos, int& wordStart, int& wordLength, int& prevWordStart, int& linkKind) const {
  // The word finder runs over the caret's logical line (its wrapped rows joined), but only over a window
  // around the caret that begins where a word of the whole line begins, so the words found are the same
  // unless one word is longer than the window.
  const TBaseStrings& s = *FStrings;
  const TCaret at = PointOfPos(s, pos);
  const int rows = s.RowCount();
  // RowEnd 1 marks a row that continues in the next one. The walk goes up over such rows until it
  // reaches the start of the logical line, or a row starting far enough back to cover the window.
  // The loop below does the same downwards.
  int first = at.Row;
  while (first > 0 && s.RowAttr(first - 1)->RowEnd == 1 && s.RowOffset(first) > pos - 2 * kWordReach) --first;
  int last = at.Row;
  while (last + 1 < rows && s.RowAttr(last)->RowEnd == 1 && s.RowOffset(last + 1) < pos + kWordReach) ++last;
  const int lineStart = s.RowOffset(first);
  const int lineEnd = s.RowOffset(last) + s.RowAttr(last)->Length;
  const bool wholeLineStart = first == 0 || s.RowAttr(first - 1)->RowEnd != 1;
  // Twice as much is taken before the caret as after it, because up to half of the leading part
  // may be dropped to find a word start. For pos 50000 in a line from 0 to 100000, the window runs
  // from 33616 to 58192.
  int from = std::max(lineStart, pos - 2 * kWordReach);
  const int to = std::min(lineEnd, pos + kWordReach);
  const std::u16string window = s.Copy(from, to - from);
  int skip = 0;
  // A window that begins at the real line start needs no adjustment. Otherwise it reaches the full
  // 16384 characters before pos, so the scan stays inside it, and skipping at most 8192 still
  // leaves 8192 characters before the caret.
  if (!wholeLineStart || from > lineStart) {
    // The first word start in the window's first half; without one (a word longer than that), the half.
    skip = kWordReach;
    for (int i = 1; i < kWordReach; ++i)
      if (WordStartsAfter(window.data(), i)) {
        skip = i;
        break;
      }
  }
  // From here on, from is the document position of the parser's first character. The parser works
  // with offsets relative to it, so the caret is passed in as pos - from and its results are
  // shifted back by adding from.
  from += skip;
  TSelectParser parser(window.data() + skip, static_cast<ptrdiff_t>(window.size()) - skip, pos - from);
  wordStart = from + static_cast<int>(parser.WordStart());
  wordLength = static_cast<int>(parser.WordLength());
  prevWordStart = from + static_cast<int>(parser.PrevWordStart());
  linkKind = parser.LinkKind();
}

// Returns true when the word was a link and has been handed on; the selection is then left as it
// was. Returns false after selecting the word. Column and row are clamped first, so a column past
// the end of the row means the row's end.
bool TWideEditor::SelectWordAt(int column, int row) {
  row = std::clamp(row, 0, FStrings->RowCount() - 1);
  const int pos = FStrings->RowOffset(row) + std::clamp(column, 0, FStrings->RowAttr(row)->Length);
  int ws, wl, pws, link;
  WordBounds(pos, ws, wl, pws, link);
  if (link != 0 && wl > 0) {
    const std::u16string token = FStrings->Copy(ws, wl);
    // An installed handler gets the text exactly as it stands in the document. The prefixes are
    // added only on the path that opens the address through the desktop.
    if (OnOpenLink) {
      OnOpenLink(token);
    } else {
      QString address = QString::fromStdU16String(token);
      if (link == 55 && !address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address.prepend(QLatin1String("mailto:"));
      else if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
      QDesktopServices::openUrl(QUrl(address));
    }
    return true;
  }
  FStrings->BeginUpdate();
  SetBoxModeOf(*FStrings, false);
  FStrings->SetAnchorPos(ws);
  FStrings->SetCaretPos(ws + wl);
  FStrings->DirtySelection();
  FStrings->EndUpdate();
  return false;
}

void TWideEditor::SelectWordFromCaret() {
  FStrings->BeginUpdate();
  // The word is looked up at the anchor, and the caret is first drawn back to it, so an existing
  // selection has no influence beyond where it began.
  const int at = FStrings->AnchorPos();
  FStrings->SetCaretPos(at);
  int ws, wl, pws, link;
  WordBounds(at, ws, wl, pws, link);
  FStrings->SetAnchorPos(ws);
  FStrings->SetCaretPos(ws + wl);
  FStrings->DirtySelection();
  FStrings->EndUpdate();
}

// An existing selection is returned as it is. Otherwise the word is selected for a moment, read,
// and the selection undone, all within one outer update so that the nested updates belong to a
// single change.
std::u16string TWideEditor::WordFromCaret() {
  if (FStrings->AnchorPos() != FStrings->CaretPos()) return FStrings->GetSelText();
  FStrings->BeginUpdate();
  const int anchor = FStrings->AnchorPos();
  SelectWordFromCaret();
  std::u16string word = FStrings->GetSelText();
  // The selection was empty on entry, so one saved position is enough to restore both ends.
  // SetSelLength also switches box mode off, which therefore stays off after the call.
  SetSelLength(0);
  SetSelStart(anchor);
  FStrings->EndUpdate();
  return word;
}

// Works from the current mouse position, not from an event. Points left of the text, above the
// first row or below the last one change nothing.
void TWideEditor::SelectRowAtCursor() {
  const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
  if (p.x() < LB() + LM()) return;
  // The negative case has to be caught before the division: integer division rounds towards zero,
  // so -5 / 20 would give 0 and pick the top row. With a row height of 20 and FTopRow 10, yy 45
  // gives row 12.
  const int yy = p.y() - TM() - RH();
  if (yy < 0) return;
  const int row = yy / FRowHeight + FTopRow;
  if (row >= FStrings->RowCount()) return;
  FStrings->BeginUpdate();
  SetBoxModeOf(*FStrings, false);
  FStrings->SetAnchorPos(FStrings->RowOffset(row));
  FStrings->SetCaretPos(FStrings->RowOffset(row) + FStrings->RowAttr(row)->Length);
  FStrings->DirtySelection();
  FStrings->EndUpdate();
}

// ---------------------------------------------------------------- clipboard

void TWideEditor::CopyToClipboard() {
  if (FStrings->AnchorPos() == FStrings->CaretPos()) return;
  // The box flag travels with the text, so that PasteFromClipboard can later put the text back as
  // a box.
  PutClipboardText(FStrings->GetSelTextCRLF(), IsBoxSelected());
}

// A read-only text is not even copied here, unlike with CopyToClipboard. The copy comes first
// because replacing the selection with an empty string removes the text it is read from.
void TWideEditor::CutToClipboard() {
  if (FStrings->AnchorPos() == FStrings->CaretPos() || ReadOnly()) return;
  CopyToClipboard();
  SetSelText(std::u16string());
}

void TWideEditor::PasteFromClipboard() {
  if (ReadOnly()) return;
  // Stays false unless ClipboardText reports a box, in which case the text goes in by way of
  // SetSelTextBox.
  bool box = false;
  const std::u16string text = ClipboardText(&box);
  if (text.empty()) return;
  if (box) SetSelTextBox(text);
  else SetSelText(text);
}

// Pastes as a box whatever the clipboard says about its text. An ordinary selection is first
// turned into a box selection; with nothing selected the mode is left alone.
void TWideEditor::BoxPaste() {
  if (ReadOnly()) return;
  const std::u16string text = ClipboardText();
  if (text.empty()) return;
  if (!BoxSelMode() && FStrings->AnchorPos() != FStrings->CaretPos()) SetBoxModeOf(*FStrings, true);
  SetSelTextBox(text);
}

// The counterpart of BoxPaste: box mode is dropped and the text goes in as a continuous run, even
// if it was copied as a box.
void TWideEditor::LinePaste() {
  if (ReadOnly()) return;
  const std::u16string text = ClipboardText();
  if (text.empty()) return;
  if (BoxSelMode()) SetBoxModeOf(*FStrings, false);
  SetSelText(text);
}

bool TWideEditor::CanPaste() const { return ClipboardHasText(); }

// ---------------------------------------------------------------- undo

void TWideEditor::Undo() {
  // The caret may land anywhere, so the remembered column is dropped and the view is asked to
  // scroll to the caret. Both are set before the model changes.
  FDesiredX = -1;
  FScrollToCaret = true;
  FStrings->Undo();
}

void TWideEditor::Redo() {
  FDesiredX = -1;
  FScrollToCaret = true;
  FStrings->Redo();
}

void TWideEditor::ClearUndo() { FStrings->ClearUndo(); }

// ---------------------------------------------------------------- tabs and spaces

std::u16string TWideEditor::ConvertTabs(const std::u16string& row, bool toTabs) const {
  // Works in two passes: the first replaces each tab with the blanks it stands for, the second,
  // only for toTabs, packs blanks into tabs again. Expanding first lets blanks and tabs that stand
  // next to each other merge. Positions are pixels counted from the start of the given row.
  TFontObj& font = FStrings->FontObj();
  const int cw = FCharWidth;
  const int tabColumns = static_cast<int>(FOptions.TabWidth);
  std::u16string spaced;
  spaced.reserve(row.size());
  int x = 0;
  for (char16_t c : row) {
    if (c == u'\t') {
      // A tab's width depends on where it stands, so x must follow the real widths of the
      // characters before it. If cw is 8 and TabWidthAt returns 24, the tab becomes three blanks.
      const int w = TabWidthAt(x, tabColumns, cw);
      spaced.append(static_cast<size_t>(w / cw), u' ');
      x += w;
    } else {
      spaced.push_back(c);
      x += font.CharWidth(c);
    }
  }
  if (!toTabs) return spaced;
  std::u16string out;
  out.reserve(spaced.size());
  x = 0;
  const int spaceWidth = font.CharWidth(u' ');
  for (size_t i = 0; i < spaced.size(); ++i) {
    const char16_t c = spaced[i];
    if (c == u' ') {
      const int w = TabWidthAt(x, tabColumns, cw);
      const size_t n = static_cast<size_t>(w / cw);
      // A blank turns into a tab only if all n cells up to the stop are blanks; a shorter run is
      // kept as it is. The test n > 0 also protects the loop, since with n at 0 the step i += n -
      // 1 would cancel the loop's own increment and it would never advance.
      bool all = n > 0 && i + n <= spaced.size();
      for (size_t k = 0; all && k < n; ++k) all = spaced[i + k] == u' ';
      if (all) {
        out.push_back(u'\t');
        x += w;
        // One less than n, because the for loop adds the last step itself.
        i += n - 1;
        continue;
      }
      out.push_back(c);
      x += spaceWidth;
    } else {
      out.push_back(c);
      x += font.CharWidth(c);
    }
  }
  return out;
}

void TWideEditor::ConvertSelectedRows(bool toTabs) {
  if (ReadOnly() || BoxSelMode() || FStrings->AnchorPos() == FStrings->CaretPos()) return;
  const TCaret a = AnchorOf(*FStrings), c = CaretOf(*FStrings);
  const int first = std::min(a.Row, c.Row), last = std::max(a.Row, c.Row);
  FStrings->BeginUpdate();
  // Goes from the bottom up, because a replacement changes the text length and so moves the
  // positions after it. Offset and length are read afresh for each row.
  for (int r = last; r >= first; --r) {
    const int off = FStrings->RowOffset(r);
    const int len = FStrings->RowAttr(r)->Length;
    const std::u16string text = FStrings->Copy(off, len);
    const std::u16string converted = ConvertTabs(text, toTabs);
    // Unchanged rows are skipped, so they cause no edit. For the others, the three calls below
    // select the row and replace it, which means the user's selection is not kept.
    if (converted == text) continue;
    SetSelStart(off);
    SetSelLength(len);
    SetSelText(converted);
  }
  FStrings->EndUpdate();
}

void TWideEditor::TabsToSpaces() { ConvertSelectedRows(false); }
void TWideEditor::SpacesToTabs() { ConvertSelectedRows(true); }

// ---------------------------------------------------------------- marks

void TWideEditor::AddMark(int pos) {
  FStrings->AddMark(pos, true);
  InvalidateAll();
}

void TWideEditor::DeleteMark(int index) {
  // An index out of range is ignored, so callers need not check it.
  if (index < 0 || index >= FStrings->MarkCount()) return;
  FStrings->DeleteMark(index);
  InvalidateAll();
}

void TWideEditor::ToggleMarkAtCaret() {
  TBaseStrings& s = *FStrings;
  // A click or key in a wrapped row marks the whole logical line, so the mark is stored and looked
  // up by the position where that line starts.
  const int row = LogicalLineStartRow(CaretOf(s).Row);
  const int lineStart = s.RowOffset(row);
  for (int i = 0; i < s.MarkCount(); ++i)
    if (s.Marks(i) == lineStart) {
      DeleteMark(i);
      // Must leave here: the deletion changes the mark list that the loop runs over.
      return;
    }
  AddMark(lineStart);
}

// ---------------------------------------------------------------- keys

void TWideEditor::ApplyTarget(int col, int row, Qt::KeyboardModifiers mods) {
  // Common end of the key movements. Shift keeps the anchor and so extends the selection, Shift
  // with Alt makes it a box, and without Shift the anchor follows the caret.
  const bool shift = mods.testFlag(Qt::ShiftModifier);
  const bool alt = mods.testFlag(Qt::AltModifier);
  TBaseStrings& s = *FStrings;
  s.BeginUpdate();
  const bool wasBox = BoxModeOf(s);
  SetBoxModeOf(s, shift && alt);
  s.SetCaretPoint(col, row);
  if (!shift) s.SetAnchorPos(s.CaretPos());
  s.DirtySelection();
  // Turning box mode on or off alters how rows between the two ends are painted, which calls for a
  // full repaint.
  if (wasBox != BoxModeOf(s)) InvalidateAll();
  FScrollToCaret = true;
  s.EndUpdate();
}

void TWideEditor::ApplyTargetPos(int pos, Qt::KeyboardModifiers mods) {
  const TCaret p = PointOfPos(*FStrings, pos);
  ApplyTarget(p.Col, p.Row, mods);
}

// Used when a key cannot move the caret any further: the selection is still dropped at the caret,
// as a plain movement would do. With Shift held it is kept.
void TWideEditor::Collapse(Qt::KeyboardModifiers mods) {
  if (mods.testFlag(Qt::ShiftModifier)) return;
  TBaseStrings& s = *FStrings;
  if (s.AnchorPos() == s.CaretPos() && !BoxModeOf(s)) return;
  s.BeginUpdate();
  const bool wasBox = BoxModeOf(s);
  SetBoxModeOf(s, false);
  s.SetAnchorPos(s.CaretPos());
  s.DirtySelection();
  if (wasBox) InvalidateAll();
  s.EndUpdate();
}

bool TWideEditor::VerticalMove(int key, Qt::KeyboardModifiers mods) {
  TBaseStrings& s = *FStrings;
  const bool shift = mods.testFlag(Qt::ShiftModifier);
  const bool alt = mods.testFlag(Qt::AltModifier);
  const TCaret c = CaretOf(s);
  const int rows = s.RowCount();
  const int last = rows - 1;
  int row = c.Row;
  // A page is three rows less than the view, so some rows stay visible for orientation, and never
  // less than one row, so the key still moves in a tiny view.
  const int page = std::max(1, FVisibleRows - 3);
  int target = row;
  const bool up = key == Qt::Key_Up || key == Qt::Key_PageUp;
  switch (key) {
    case Qt::Key_Up:
      // If the view was scrolled away from the caret, the move starts from the visible part. With
      // FTopRow 100, FVisibleRows 40 and the caret in row 500, Up starts at row 139 and goes to
      // 138. The other keys have similar starting rows.
      if (row >= FTopRow + FVisibleRows) row = FTopRow + FVisibleRows - 1;
      target = row - 1;
      break;
    case Qt::Key_Down:
      if (row < FTopRow) row = FTopRow + 3;
      target = row + 1;
      break;
    case Qt::Key_PageUp:
      if (row >= FTopRow + FVisibleRows) row = FTopRow + FVisibleRows - 3;
      target = std::max(0, row - page);
      break;
    case Qt::Key_PageDown:
      if (row < FTopRow) row = FTopRow + 2;
      target = std::min(last, row + page);
      break;
  }
  // On the first or last row there is nowhere to go. With Shift the selection is extended to the
  // very start or end of the text instead, except for Shift+Alt with an arrow key, which leaves
  // everything as it is. Without Shift the selection collapses.
  if ((up && c.Row == 0) || (!up && c.Row == last)) {
    const bool isPage = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (shift && (isPage || !alt)) {
      const int col = up ? 0 : s.RowAttr(last)->Length;
      if (col != c.Col) ApplyTarget(col, c.Row, mods);
    } else {
      Collapse(mods);
    }
    return true;
  }
  target = std::clamp(target, 0, last);
  const int cx = ColToX(c.Col, c.Row);
  int x = cx;
  if (FOptions.KeepColumn) {
    // The remembered x only grows during a run of vertical moves. Starting at x 80 and passing a
    // short row that ends at 24, it stays 80, so the caret returns to 80 in the next long row.
    if (FDesiredX < cx) FDesiredX = cx;
    x = FDesiredX;
  }
  const int col = XToCol(x, target);
  // Page keys move the view by the same number of rows as the caret, so the caret keeps about the
  // same height in the window.
  if (key == Qt::Key_PageUp) SetTopRow(std::max(0, FTopRow - page));
  else if (key == Qt::Key_PageDown) SetTopRow(std::min(std::max(0, rows - 2), FTopRow + page));
  // Saved around the move, so that nothing triggered by it can lose the column for the next
  // vertical key.
  const int keepDesired = FDesiredX;
  ApplyTarget(col, target, mods);
  FDesiredX = keepDesired;
  return true;
}

// Returns true for a key that belongs to the editor, even if it had no effect, for example
// Backspace in a read-only text. False tells keyPressEvent to look at the key's text instead.
bool TWideEditor::HandleKey(int key, Qt::KeyboardModifiers mods) {
  TBaseStrings& s = *FStrings;
  const bool ctrl = mods.testFlag(Qt::ControlModifier);
  const bool shift = mods.testFlag(Qt::ShiftModifier);
  const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  if (!vertical) FDesiredX = -1;
  const TCaret c = CaretOf(s);
  const int len = s.TextLength();
  switch (key) {
    case Qt::Key_Left:
      if (c.Pos == 0 && c.Col == 0) {
        Collapse(mods);
      } else if (ctrl) {
        int ws, wl, pws, link;
        WordBounds(c.Pos, ws, wl, pws, link);
        // Goes to the start of the current word, or to the previous word if the caret is already
        // there. If neither lies before the caret, it steps back one character, so the key makes
        // progress.
        int target = ws;
        if (target >= c.Pos) target = pws;
        if (target >= c.Pos) target = c.Pos - 1;
        ApplyTargetPos(std::max(0, target), mods);
      } else if (c.Col > 0) {
        // A surrogate pair is one character.
        const bool pair = c.Col >= 2 && QChar::isLowSurrogate(s.Chars(c.Pos - 1)) && QChar::isHighSurrogate(s.Chars(c.Pos - 2));
        ApplyTarget(c.Col - (pair ? 2 : 1), c.Row, mods);
      } else {
        // Row 0 column 0 was handled above, so a previous row exists here.
        ApplyTarget(s.RowAttr(c.Row - 1)->Length, c.Row - 1, mods);
      }
      return true;
    case Qt::Key_Right:
      if (c.Pos >= len) {
        Collapse(mods);
      } else if (ctrl) {
        int ws, wl, pws, link;
        WordBounds(c.Pos, ws, wl, pws, link);
        int target = ws + wl;
        // Makes sure the caret advances even if the word found ends at or before it.
        if (target <= c.Pos) target = c.Pos + 1;
        ApplyTargetPos(std::min(len, target), mods);
      } else if (c.Col < s.RowAttr(c.Row)->Length) {
        const bool pair = c.Col + 1 < s.RowAttr(c.Row)->Length && QChar::isHighSurrogate(s.Chars(c.Pos)) &&
                          QChar::isLowSurrogate(s.Chars(c.Pos + 1));
        ApplyTarget(c.Col + (pair ? 2 : 1), c.Row, mods);
      } else if (c.Row + 1 < s.RowCount()) {
        ApplyTarget(0, c.Row + 1, mods);
      } else {
        Collapse(mods);
      }
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return VerticalMove(key, mods);
    case Qt::Key_Home:
      if (ctrl) ApplyTargetPos(0, mods);
      else ApplyTarget(0, c.Row, mods);
      return true;
    case Qt::Key_End:
      if (ctrl) ApplyTargetPos(len, mods);
      else ApplyTarget(s.RowAttr(c.Row)->Length, c.Row, mods);
      return true;
    case Qt::Key_Clear:
      if (ctrl) SelectAll();
      return true;
    case Qt::Key_Backspace:
      if (!ReadOnly()) {
        FScrollToCaret = true;
        s.BackSpace();
      }
      return true;
    case Qt::Key_Delete:
      // Shift+Delete, Shift+Insert and Ctrl+Insert are the older keys for cut, paste and copy.
      // CutToClipboard and PasteFromClipboard check the read-only state themselves.
      if (shift && !ctrl) {
        CutToClipboard();
      } else if (!ReadOnly()) {
        FScrollToCaret = true;
        s.DeleteChar();
      }
      return true;
    case Qt::Key_Insert:
      if (shift && !ctrl) PasteFromClipboard();
      else if (ctrl && !shift) CopyToClipboard();
      else if (!ctrl && !shift) ToggleOverWrite();
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!ctrl) DoTab(shift || key == Qt::Key_Backtab);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      DoEnter(mods);
      return true;
    default:
      return false;
  }
}

void TWideEditor::ToggleOverWrite() {
  SetOverWrite(!OverWrite());
  // Only this toggle calls the handler; SetOverWrite called directly does not.
  if (OnOverWrite) OnOverWrite(this, OverWrite());
}

void TWideEditor::DoTab(bool shift) {
  if (ReadOnly()) return;
  FScrollToCaret = true;
  // IndentTab gets the first chance, and a true result ends the key. If it declines, Shift+Tab
  // does nothing, while Tab is typed as a character.
  if (FStrings->IndentTab(shift)) return;
  if (shift) return;
  if (OverWrite() && FStrings->AnchorPos() == FStrings->CaretPos()) FStrings->OverwriteChar(u'\t');
  else InsertChar(u'\t');
}

void TWideEditor::DoEnter(Qt::KeyboardModifiers mods) {
  if (ReadOnly()) return;
  const bool shift = mods.testFlag(Qt::ShiftModifier);
  bool indent = false;
  // Shift reverses the setting: with AutoIndent 1 Enter indents and Shift+Enter does not, with 0
  // it is the other way round. With other values neither indents.
  if (FOptions.AutoIndent == 1) indent = !shift;
  else if (FOptions.AutoIndent == 0) indent = shift;
  std::u16string text(1, u'\n');
  if (indent) {
    TBaseStrings& s = *FStrings;
    const TCaret a = AnchorOf(s), c = CaretOf(s);
    // The new line takes its indent from the row where the selection begins in the text, whichever
    // end the caret is at, because the selected part is about to be replaced.
    const TCaret& early = a.Pos <= c.Pos ? a : c;
    text += s.GetIndent(early.Col, early.Row);
  }
  FScrollToCaret = true;
  SetSelText(text);
}

void TWideEditor::TypeChar(char16_t ch) {
  // Control characters and Delete (0x7F) are not text; the keys that produce them are dealt with
  // in HandleKey.
  if (ReadOnly() || ch < 0x20 || ch == 0x7F) return;
  FDesiredX = -1;
  FScrollToCaret = true;
  // Overwriting applies only without a selection. If something is selected, the typed character
  // replaces it, just as in insert mode.
  if (OverWrite() && FStrings->AnchorPos() == FStrings->CaretPos()) FStrings->OverwriteChar(ch);
  else InsertChar(ch);
}

void TWideEditor::ImeCharMessage(char16_t ch) {
  if (ReadOnly()) return;
  FScrollToCaret = true;
  // Inserts even in overwrite mode, unlike TypeChar.
  InsertChar(ch);
}

}  // namespace qarvin
