#include "textmodel/BaseStrings.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qarvin {

namespace {

constexpr char16_t LF = u'\n';
constexpr char16_t CR = u'\r';

int FindCR(const char16_t* s, int from, int to) {
  int i = from;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi16(CR);
  for (; i + 8 <= to; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, needle));
    if (mask) return i + (__builtin_ctz(mask) >> 1);
  }
#endif
  for (; i < to; ++i)
    if (s[i] == CR) return i;
  return to;
}

int CountLF(const char16_t* s, int n) {
  int i = 0, count = 0;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi16(LF);
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    count += __builtin_popcount(_mm_movemask_epi8(_mm_cmpeq_epi16(v, needle))) >> 1;
  }
#endif
  for (; i < n; ++i) count += s[i] == LF;
  return count;
}

// Writes S with CR LF and lone CR turned into LF to Dest (room for |S|); returns the length written.
int ConvertInto(std::u16string_view S, char16_t* Dest) {
  const char16_t* s = S.data();
  int n = static_cast<int>(S.size());
  int i = 0, o = 0;
  while (i < n) {
    int j = FindCR(s, i, n);
    std::memcpy(Dest + o, s + i, sizeof(char16_t) * (j - i));
    o += j - i;
    if (j == n) break;
    Dest[o++] = LF;
    i = (j + 1 < n && s[j + 1] == LF) ? j + 2 : j + 1;
  }
  return o;
}

// The style of the last line end in S (0 CR, 1 LF, 2 CR LF), or -1 when S has none.
int LastLineBreak(std::u16string_view S) {
  for (size_t i = S.size(); i-- > 0;) {
    if (S[i] == CR) return 0;
    if (S[i] == LF) return (i > 0 && S[i - 1] == CR) ? 2 : 1;
  }
  return -1;
}

bool IsIndentChar(char16_t c) { return c == u'\t' || c == u' ' || c == 0x3000; }

}  // namespace

std::u16string ConvertLineEnds(std::u16string_view S, uint8_t* LastBreak) {
  if (LastBreak) {
    int lb = LastLineBreak(S);
    if (lb >= 0) *LastBreak = static_cast<uint8_t>(lb);
  }
  if (S.find(CR) == std::u16string_view::npos) return std::u16string(S);
  std::u16string out;
  out.resize(S.size());
  out.resize(static_cast<size_t>(ConvertInto(S, out.data())));
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Creation, sharing

TBaseStrings::TBaseStrings()
    : FFontObj(std::make_shared<TFontObj>()),
      FBuffer(std::make_shared<TStrBufList>(2)),
      FRows(std::make_shared<TLineAttrList>(2)),
      FUndoList(std::make_shared<TUndoList>()) {
  FRows->Add(TLineAttr{}, 0);
  Clear();
  FLineBreak = 2;
  FReadOnly = false;
  FOverWrite = false;
  FDeletedBeforeInsert = false;
  FSavedUndoCount = 0;
}

TBaseStrings::~TBaseStrings() = default;

void TBaseStrings::ShareBuffer(std::shared_ptr<TStrBufList> B) {
  if (!B) return;
  FWrapStamp.Valid = false;
  FBuffer = std::move(B);
  FShared = true;
  FAnchorPos = std::min(FAnchorPos, TextLength());
  FCaretPos = std::min(FCaretPos, TextLength());
}

void TBaseStrings::ShareRows(std::shared_ptr<TLineAttrList> R) {
  if (!R) return;
  FWrapStamp.Valid = false;
  FRows = std::move(R);
  FAnchorPos = std::min(FAnchorPos, TextLength());
  FCaretPos = std::min(FCaretPos, TextLength());
  RecomputePoints();
}

void TBaseStrings::ShareUndo(std::shared_ptr<TUndoList> U) {
  if (U) FUndoList = std::move(U);
}

void TBaseStrings::ShareFont(std::shared_ptr<TFontObj> F) {
  if (!F) return;
  FWrapStamp.Valid = false;
  FFontObj = std::move(F);
}

size_t TBaseStrings::MemoryBytes() const {
  const TRowStatePool& states = FRows->States();
  return FBuffer->MemoryBytes() + FRows->MemoryBytes() + states.Count() * sizeof(TRowState) * 3 +
         FMarks.capacity() * sizeof(int) + sizeof(*this) + 65536;
}

// ---------------------------------------------------------------------------------------------------------
// Update bracket and notification

void TBaseStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) {
    if (OnChanging) OnChanging();
    FDirtyFirst = std::min(FAnchorRow, FCaretRow);
    FDirtyLast = std::max(FAnchorRow, FCaretRow);
    FRowCountAtBegin = RowCount();
    FWrapChanged = false;
  }
}

void TBaseStrings::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) {
    if (FNeedRewrapAll) {
      FNeedRewrapAll = false;
      FDirtyFirst = 0;
      FDirtyLast = std::max(FDirtyLast, RowCount() - 1);
      RewrapAll();
    }
    if (OnChange) OnChange();
  }
}

void TBaseStrings::WidenDirty(int First, int Last) {
  FDirtyFirst = std::min(FDirtyFirst, First);
  FDirtyLast = std::max(FDirtyLast, Last);
}

void TBaseStrings::DirtySelection() {
  WidenDirty(std::min(FAnchorRow, FCaretRow), std::max(FAnchorRow, FCaretRow));
}

void TBaseStrings::DoMarkChange() {
  if (OnMarkChange) OnMarkChange();
}

void TBaseStrings::SetModifiedAndNotify() {
  FModified = true;
  if (OnModify) OnModify(true);
}

void TBaseStrings::FireTextChange() {
  if (OnTextChange) OnTextChange();
}

// ---------------------------------------------------------------------------------------------------------
// Rows and positions

int TBaseStrings::RowLength(int Row) const {
  const TLineAttr* r = RowAttr(Row);
  return r->Length + (r->RowEnd == 2 ? 1 : 0);
}

TTextPoint TBaseStrings::PosToPoint(int Pos) const {
  Pos = std::clamp(Pos, 0, TextLength());
  // The first row whose end reaches Pos: row ends never decrease, and the last row ends at TextLength.
  int lo = 0, hi = RowCount() - 1;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (FRows->Offset(mid) + FRows->Items(mid)->Length >= Pos)
      hi = mid;
    else
      lo = mid + 1;
  }
  return {Pos - FRows->Offset(lo), lo};
}

void TBaseStrings::SetPos(int Pos, int& P, int& C, int& R, int OtherP, int OtherC, int OtherR) {
  Pos = std::clamp(Pos, 0, TextLength());
  if (Pos == P) return;
  if (Pos == OtherP) {
    P = OtherP;
    C = OtherC;
    R = OtherR;
    return;
  }
  TTextPoint pt = PosToPoint(Pos);
  P = Pos;
  C = pt.Col;
  R = pt.Row;
}

void TBaseStrings::SetAnchorPos(int Pos) { SetPos(Pos, FAnchorPos, FAnchorCol, FAnchorRow, FCaretPos, FCaretCol, FCaretRow); }
void TBaseStrings::SetCaretPos(int Pos) { SetPos(Pos, FCaretPos, FCaretCol, FCaretRow, FAnchorPos, FAnchorCol, FAnchorRow); }

void TBaseStrings::SetPoint(int Col, int Row, int& P, int& C, int& R) {
  Row = ClampRow(Row);
  Col = std::clamp(Col, 0, FRows->Items(Row)->Length);
  P = FRows->Offset(Row) + Col;
  C = Col;
  R = Row;
}

void TBaseStrings::SetAnchorPoint(int Col, int Row) { SetPoint(Col, Row, FAnchorPos, FAnchorCol, FAnchorRow); }
void TBaseStrings::SetCaretPoint(int Col, int Row) { SetPoint(Col, Row, FCaretPos, FCaretCol, FCaretRow); }

void TBaseStrings::SelectNone() {
  FCaretPos = FAnchorPos;
  FCaretCol = FAnchorCol;
  FCaretRow = FAnchorRow;
}

void TBaseStrings::RecomputePoints() {
  FAnchorPos = std::clamp(FAnchorPos, 0, TextLength());
  FCaretPos = std::clamp(FCaretPos, 0, TextLength());
  TTextPoint a = PosToPoint(FAnchorPos);
  FAnchorCol = a.Col;
  FAnchorRow = a.Row;
  if (FCaretPos == FAnchorPos) {
    SelectNone();
  } else {
    TTextPoint c = PosToPoint(FCaretPos);
    FCaretCol = c.Col;
    FCaretRow = c.Row;
  }
}

void TBaseStrings::MarkLineChanged(int Row) {
  FRows->Items(Row)->Changed = 1;
  for (int r = Row - 1; r >= 0 && FRows->Items(r)->RowEnd == 1; --r) FRows->Items(r)->Changed = 1;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

std::u16string TBaseStrings::GetSelText() {
  if (FAnchorPos == FCaretPos) return {};
  if (FBoxMode && FAnchorRow != FCaretRow) {
    std::u16string out;
    int r0 = std::min(FAnchorRow, FCaretRow), r1 = std::max(FAnchorRow, FCaretRow);
    for (int r = r0; r <= r1; ++r) {
      TSelCols c = SelColsInRow(r);
      int x = std::max(c.X, 0);
      if (c.Y > x) out += FBuffer->Copy(FRows->Offset(r) + x, c.Y - x);
      out += LF;
    }
    return out;
  }
  int lo = std::min(FAnchorPos, FCaretPos);
  return FBuffer->Copy(lo, SelLength());
}

std::u16string TBaseStrings::GetSelTextCRLF() {
  std::u16string s = GetSelText();
  std::u16string out;
  out.reserve(s.size() + s.size() / 16);
  for (char16_t c : s) {
    if (c == LF) out += CR;
    out += c;
  }
  return out;
}

TSelCols TBaseStrings::SelColsInRow(int Row) {
  if (FAnchorPos == FCaretPos) return {};
  if (FBoxMode) {
    int r0 = std::min(FAnchorRow, FCaretRow), r1 = std::max(FAnchorRow, FCaretRow);
    if (Row < r0 || Row > r1) return {};
    int xa = ColToX(FAnchorCol, FAnchorRow), xc = ColToX(FCaretCol, FCaretRow);
    if (xa == xc) return {};
    bool beyondX, beyondY;
    int x = XToCol(std::min(xa, xc), Row, beyondX);
    int y = XToCol(std::max(xa, xc), Row, beyondY);
    if (x == y && !beyondY) y = x + 1;
    return {x, y};
  }
  bool anchorFirst = FAnchorPos < FCaretPos;
  int loRow = anchorFirst ? FAnchorRow : FCaretRow, loCol = anchorFirst ? FAnchorCol : FCaretCol;
  int hiRow = anchorFirst ? FCaretRow : FAnchorRow, hiCol = anchorFirst ? FCaretCol : FAnchorCol;
  if (Row < loRow || Row > hiRow) return {};
  const TLineAttr* r = FRows->Items(Row);
  int x = Row == loRow ? loCol : -1;
  int y = Row == hiRow ? hiCol : r->Length + (r->RowEnd == 2 ? 1 : 0);
  return {x, y};
}

std::u16string TBaseStrings::GetIndent(int Col, int Row) const {
  Row = ClampRow(Row);
  while (Row > 0 && FRows->Items(Row - 1)->RowEnd == 1) {
    --Row;
    Col += FRows->Items(Row)->Length;
  }
  const TLineAttr* r = FRows->Items(Row);
  int off = FRows->Offset(Row);
  int n = 0;
  while (n < r->Length && IsIndentChar(FBuffer->At(off + n))) ++n;
  if (n == r->Length && r->RowEnd == 1) return {};
  return FBuffer->Copy(off, std::clamp(Col, 0, n));
}

std::u16string TBaseStrings::GetDisplayText(bool& HasWrapped) const {
  HasWrapped = false;
  std::u16string out;
  out.reserve(TextLength() + 16);
  for (int r = 0; r < RowCount(); ++r) {
    const TLineAttr* a = FRows->Items(r);
    out += FBuffer->Copy(FRows->Offset(r), a->Length);
    if (a->RowEnd == 1) HasWrapped = true;
    if (a->RowEnd != 0) out += LF;
  }
  return out;
}

TTextPoint TBaseStrings::LineColToPoint(int Col, int Line) const {
  int n = RowCount();
  int row = 0;
  for (int lines = 0; lines < Line; ++row) {
    if (row >= n - 1) return {FRows->Items(n - 1)->Length, n - 1};
    if (FRows->Items(row)->RowEnd == 2) ++lines;
  }
  Col = std::max(Col, 0);
  while (Col > FRows->Items(row)->Length && FRows->Items(row)->RowEnd == 1 && row < n - 1) {
    Col -= FRows->Items(row)->Length;
    ++row;
  }
  return {std::min(Col, FRows->Items(row)->Length), row};
}

// ---------------------------------------------------------------------------------------------------------
// The two editing steps

void TBaseStrings::InsertText(std::u16string_view S, bool Box, const std::vector<int>& KeepMarks) {
  if (S.empty() || FReadOnly) return;
  if (Box) {
    int x = ColToX(FAnchorCol, FAnchorRow);
    int r0 = FAnchorRow;
    size_t start = 0;
    for (int k = 0;; ++k) {
      size_t lf = S.find(LF, start);
      std::u16string_view seg = S.substr(start, lf == std::u16string_view::npos ? std::u16string_view::npos : lf - start);
      if (!seg.empty()) {
        while (RowCount() <= r0 + k) {
          SetAnchorPos(TextLength());
          SelectNone();
          InsertText(u"\n");
        }
        bool beyond;
        SetAnchorPoint(XToCol(x, r0 + k, beyond), r0 + k);
        SelectNone();
        InsertText(seg);
      }
      if (lf == std::u16string_view::npos) break;
      start = lf + 1;
    }
    return;
  }
  try {
    FWrapStamp.Valid = false;
    int n = static_cast<int>(S.size());
    int lineEnds = CountLF(S.data(), n);
    // Take the room first so that nothing below can fail half-way through.
    FRows->EnsureRoom(lineEnds + 1);
    int pos = FAnchorPos;
    FBuffer->Insert(pos, S);
    MarksInserted(pos, n);
    FDirtyFirst = std::min(FDirtyFirst, FAnchorRow);
    // Rows already dirty below the insertion (a column edit leaves several) move down with it.
    if (FDirtyLast > FAnchorRow) FDirtyLast += lineEnds;
    int rowsBefore = RowCount();
    bool forceMarks = false;

    TLineAttr* p = FRows->Items(FAnchorRow);
    p->Dirty = 1;
    MarkLineChanged(FAnchorRow);
    int pLength = p->Length + n;
    int pOffset = FRows->Offset(FAnchorRow);
    if (lineEnds > 0) {
      for (int i = FBuffer->Find(LF, pos, pos + n); i < pos + n; i = FBuffer->Find(LF, i + 1, pos + n)) {
        TLineAttr r;
        r.Dirty = 1;
        r.RowEnd = 2;
        r.Length = i - pOffset;
        r.Changed = 1;
        int at = FAnchorRow;
        FRows->Insert(at, r, pOffset);
        if (!forceMarks && std::find(KeepMarks.begin(), KeepMarks.end(), at) != KeepMarks.end()) {
          AddMark(pOffset, false);
          forceMarks = true;
        }
        pLength -= r.Length + 1;
        pOffset = i + 1;
        ++FAnchorRow;
      }
      FRows->SetOffset(FAnchorRow, pOffset);
    }
    FRows->Items(FAnchorRow)->Length = pLength;
    FRows->ShiftOffsets(FAnchorRow, n);

    FAnchorPos += n;
    FAnchorCol = FAnchorPos - FRows->Offset(FAnchorRow);
    SelectNone();
    FDirtyLast = std::max(FDirtyLast, FAnchorRow);

    SetModifiedAndNotify();
    if (!FDeletedBeforeInsert) FireTextChange();
    if (RowCount() != rowsBefore || forceMarks) DoMarkChange();
  } catch (...) {
    // A failed insertion (out of memory) changes nothing that was not already consistent.
  }
}

bool TBaseStrings::DeleteSelection(bool Box) {
  if (FReadOnly || FAnchorPos == FCaretPos) return false;
  if (FCaretPos < FAnchorPos) {
    std::swap(FAnchorPos, FCaretPos);
    std::swap(FAnchorCol, FCaretCol);
    std::swap(FAnchorRow, FCaretRow);
  }
  FWrapStamp.Valid = false;
  if (Box) {
    int r0 = FAnchorRow, r1 = FCaretRow;
    std::vector<TSelCols> cols;
    cols.reserve(r1 - r0 + 1);
    for (int r = r0; r <= r1; ++r) cols.push_back(SelColsInRow(r));
    int savedPos = FAnchorPos, savedCol = FAnchorCol, savedRow = FAnchorRow;
    for (int r = r0; r <= r1; ++r) {
      TSelCols c = cols[r - r0];
      if (c.Y <= c.X) continue;
      SetAnchorPoint(c.X, r);
      SetCaretPoint(c.Y, r);
      DeleteSelection(false);
    }
    FAnchorPos = savedPos;
    FAnchorCol = savedCol;
    FAnchorRow = savedRow;
    if (!cols.empty() && cols[0].X < savedCol) {
      FAnchorPos -= savedCol - cols[0].X;
      FAnchorCol = cols[0].X;
    }
    SelectNone();
    return false;
  }

  int n = FCaretPos - FAnchorPos;
  FBuffer->Delete(FAnchorPos, n);
  MarksDeleted(FAnchorPos, n);
  WidenDirty(FAnchorRow, FCaretRow);
  FireTextChange();
  if (FAnchorRow == FCaretRow) {
    TLineAttr* p = FRows->Items(FAnchorRow);
    p->Dirty = 1;
    p->Length -= n;
    MarkLineChanged(FAnchorRow);
  } else {
    TLineAttr merged;
    merged.Dirty = 1;
    merged.RowEnd = FRows->Items(FCaretRow)->RowEnd;
    merged.Length = FRows->Items(FCaretRow)->Length + FAnchorCol - FCaretCol;
    merged.Changed = 1;
    int offset = FRows->Offset(FAnchorRow);
    *FRows->Items(FAnchorRow) = merged;
    FRows->SetOffset(FAnchorRow, offset);
    FRows->Delete(FAnchorRow + 1, FCaretRow - FAnchorRow);
    MarkLineChanged(FAnchorRow);
  }
  FRows->ShiftOffsets(FAnchorRow, -n);
  SelectNone();
  SetModifiedAndNotify();
  DoMarkChange();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Editing operations

void TBaseStrings::PushUndo(TUndoData&& Rec) {
  // An edit made below the save point discards the redo records that led back to it: no depth matches
  // the saved text any more, so a later undo or redo must not report the document as unmodified.
  if (UndoCount() < FSavedUndoCount) FSavedUndoCount = -1;
  FUndoList->Push(std::move(Rec));
}

void TBaseStrings::SetSelText(std::u16string_view S) {
  if (FReadOnly) return;
  std::u16string s = ConvertLineEnds(S);
  BeginUpdate();
  TUndoData rec;
  rec.OldAnchor = FAnchorPos;
  rec.OldCaret = FCaretPos;
  rec.Marks = FMarks;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  if (FBoxMode) {
    int p0 = FRows->Offset(std::min(FAnchorRow, FCaretRow));
    rec.Pos = p0;
    rec.OldText = FBuffer->Copy(p0, TextLength() - p0);
    DeleteSelection(true);
    InsertText(s);
    rec.NewLength = TextLength() - p0;
    rec.NewAnchor = rec.NewCaret = FAnchorPos;
    if (rec.OldText.size() != static_cast<size_t>(rec.NewLength) || !s.empty()) PushUndo(std::move(rec));
  } else {
    int lo = std::min(FAnchorPos, FCaretPos);
    std::vector<int> keep;
    int loRow = FAnchorPos < FCaretPos ? FAnchorRow : FCaretRow;
    int hiRow = FAnchorPos < FCaretPos ? FCaretRow : FAnchorRow;
    if (loRow != hiRow) {
      // Marks on the lines that start at the replaced rows (all but the last).
      int from = FRows->Offset(loRow), to = FRows->Offset(hiRow);
      auto it = std::lower_bound(FMarks.begin(), FMarks.end(), from);
      while (it != FMarks.end() && *it < to) {
        TTextPoint pt = PosToPoint(*it);
        if (pt.Col == 0 && pt.Row >= loRow && pt.Row < hiRow) {
          keep.push_back(pt.Row);
          it = FMarks.erase(it);
        } else {
          ++it;
        }
      }
    }
    rec.Pos = lo;
    rec.OldText = FBuffer->Copy(lo, SelLength());
    FDeletedBeforeInsert = DeleteSelection(false);
    InsertText(s, false, keep);
    FDeletedBeforeInsert = false;
    rec.NewLength = static_cast<int>(s.size());
    rec.NewAnchor = rec.NewCaret = lo + static_cast<int>(s.size());
    if (!rec.OldText.empty() || !s.empty()) PushUndo(std::move(rec));
  }
  RewrapDirty();
  EndUpdate();
}

void TBaseStrings::SetSelTextBox(std::u16string_view S) {
  if (FReadOnly) return;
  std::u16string s = ConvertLineEnds(S);
  BeginUpdate();
  TUndoData rec;
  rec.OldAnchor = FAnchorPos;
  rec.OldCaret = FCaretPos;
  rec.Marks = FMarks;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  int p0 = FRows->Offset(std::min(FAnchorRow, FCaretRow));
  rec.Pos = p0;
  rec.OldText = FBuffer->Copy(p0, TextLength() - p0);
  DeleteSelection(FBoxMode);
  InsertText(s, true);
  rec.NewLength = TextLength() - p0;
  rec.NewAnchor = rec.NewCaret = FAnchorPos;
  PushUndo(std::move(rec));
  RewrapDirty();
  EndUpdate();
}

void TBaseStrings::ReplaceRange(std::u16string_view S, int Pos, int Len) {
  if (FReadOnly) return;
  std::u16string s = ConvertLineEnds(S);
  BeginUpdate();
  TUndoData rec;
  rec.OldAnchor = FAnchorPos;
  rec.OldCaret = FCaretPos;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  Pos = std::clamp(Pos, 0, TextLength());
  Len = std::clamp(Len, 0, TextLength() - Pos);
  SetAnchorPos(Pos);
  SetCaretPos(Pos + Len);
  rec.Pos = Pos;
  rec.OldText = FBuffer->Copy(Pos, Len);
  FDeletedBeforeInsert = DeleteSelection(false);
  SelectNone();
  InsertText(s);
  FDeletedBeforeInsert = false;
  rec.NewLength = static_cast<int>(s.size());
  rec.NewAnchor = rec.NewCaret = Pos + static_cast<int>(s.size());
  if (!rec.OldText.empty() || !s.empty()) PushUndo(std::move(rec));
  RewrapDirty();
  EndUpdate();
}

void TBaseStrings::SetText(std::u16string_view S) {
  if (FReadOnly) return;
  uint8_t before = FLineBreak;
  int lb = LastLineBreak(S);
  BeginUpdate();
  TUndoData rec;
  rec.Pos = 0;
  rec.OldAnchor = FAnchorPos;
  rec.OldCaret = FCaretPos;
  rec.OldText = GetText();
  rec.LineBreakBefore = before;
  ClearText();
  if (lb >= 0) FLineBreak = static_cast<uint8_t>(lb);
  rec.LineBreakAfter = FLineBreak;

  // Straight into the buffer: the converted text is written once, and the rows are built wrapped in one
  // pass, instead of an insertion followed by a second full pass of the re-wrap.
  char16_t* dest = FBuffer->BeginReplaceAll(static_cast<int>(S.size()));
  FBuffer->EndReplaceAll(ConvertInto(S, dest));
  if (TextLength() > 0) {
    BuildRowsFromBuffer();
    SetModifiedAndNotify();
    FireTextChange();
    if (RowCount() > 1) DoMarkChange();
  }
  rec.NewLength = TextLength();
  rec.NewAnchor = rec.NewCaret = 0;
  PushUndo(std::move(rec));
  FAnchorPos = FAnchorCol = FAnchorRow = 0;
  SelectNone();
  FNeedRewrapAll = true;
  EndUpdate();
}

void TBaseStrings::BuildRowsFromBuffer() {
  int n = TextLength();
  const char16_t* text = FBuffer->CharPtr(0, n);
  int lines = CountLF(text, n) + 1;
  TLineAttrList& rows = *FRows;
  rows.Clear();
  rows.Reserve(lines + lines / 64 + 16);
  TLineAttr base;
  base.Changed = 1;
  int start = 0;
  while (true) {
    if (rows.CapacityRows() - rows.Count() < 64) {
      // Wrapping made more rows than lines: extrapolate from what is done so far instead of growing by
      // half, which would leave up to a third of a large row array unused.
      long long estimate = static_cast<long long>(rows.Count()) * n / std::max(start, 1);
      rows.Reserve(static_cast<int>(std::min<long long>(std::max<long long>(estimate + estimate / 64 + 1024,
                                                                            rows.Count() + 1024),
                                                        0x7FFFFFF0LL / sizeof(TLineAttr))));
    }
    int lf = FBuffer->Find(LF, start, n);
    if (lf >= n) {
      AppendWrappedLine(rows, base, start, n - start, 0);
      break;
    }
    AppendWrappedLine(rows, base, start, lf - start, 2);
    start = lf + 1;
  }
  FWrapStamp = {true, FFontObj->Generation(), FFontObj->HalfWidth(), FTabWidth, FWrapColumns};
}

void TBaseStrings::BackSpace() {
  if (FReadOnly) return;
  if (FAnchorPos != FCaretPos) {
    SetSelText(u"");
    return;
  }
  BeginUpdate();
  int before = FCaretPos;
  bool found = false;
  while (true) {
    if (FCaretCol > 0) {
      --FCaretPos;
      --FCaretCol;
      found = true;
      break;
    }
    if (FCaretRow == 0) break;
    const TLineAttr* prev = FRows->Items(FCaretRow - 1);
    --FCaretRow;
    FCaretCol = prev->Length;
    if (prev->RowEnd == 2) {
      --FCaretPos;
      found = true;
      break;
    }
  }
  if (!found) {
    SetCaretPos(before);
    RecomputePoints();
    EndUpdate();
    return;
  }
  int rows = RowCount();
  TUndoData rec;
  rec.Pos = FCaretPos;
  rec.OldAnchor = rec.OldCaret = before;
  rec.NewAnchor = rec.NewCaret = FCaretPos;
  rec.OldText = FBuffer->Copy(FCaretPos, 1);
  rec.NewLength = 0;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  DeleteSelection(false);
  PushUndo(std::move(rec));
  RewrapDirty();
  if (RowCount() != rows) DoMarkChange();
  EndUpdate();
}

void TBaseStrings::DeleteChar() {
  if (FReadOnly) return;
  if (FAnchorPos != FCaretPos) {
    SetSelText(u"");
    return;
  }
  BeginUpdate();
  int before = FCaretPos;
  bool found = false;
  while (true) {
    const TLineAttr* row = FRows->Items(FCaretRow);
    if (FCaretCol < row->Length) {
      ++FCaretPos;
      ++FCaretCol;
      found = true;
      break;
    }
    if (row->RowEnd == 0 || FCaretRow >= RowCount() - 1) break;
    ++FCaretRow;
    FCaretCol = 0;
    if (row->RowEnd == 2) {
      ++FCaretPos;
      found = true;
      break;
    }
  }
  if (!found) {
    FCaretPos = before;
    RecomputePoints();
    EndUpdate();
    return;
  }
  int rows = RowCount();
  TUndoData rec;
  rec.Pos = before;
  rec.OldAnchor = rec.OldCaret = before;
  // The caret after a redo is where the character was (not one past it, where nothing is left).
  rec.NewAnchor = rec.NewCaret = before;
  rec.OldText = FBuffer->Copy(before, 1);
  rec.NewLength = 0;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  DeleteSelection(false);
  PushUndo(std::move(rec));
  RewrapDirty();
  if (RowCount() != rows) DoMarkChange();
  EndUpdate();
}

void TBaseStrings::OverwriteChar(char16_t Ch) {
  if (FReadOnly) return;
  if (Ch == CR) Ch = LF;
  BeginUpdate();
  TUndoData rec;
  rec.OldAnchor = FAnchorPos;
  if (FAnchorPos == FCaretPos) {
    char16_t c = FBuffer->Chars(FAnchorPos);
    if (FAnchorPos < TextLength() && c != LF) SetCaretPos(FAnchorPos + 1);
  }
  rec.OldCaret = FCaretPos;
  int lo = std::min(FAnchorPos, FCaretPos);
  rec.Pos = lo;
  rec.OldText = FBuffer->Copy(lo, SelLength());
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  FDeletedBeforeInsert = DeleteSelection(false);
  char16_t s[1] = {Ch};
  InsertText(std::u16string_view(s, 1));
  FDeletedBeforeInsert = false;
  rec.NewLength = 1;
  rec.NewAnchor = rec.NewCaret = lo + 1;
  PushUndo(std::move(rec));
  RewrapDirty();
  EndUpdate();
}

void TBaseStrings::OverwriteText(std::u16string_view S) {
  if (FReadOnly || S.empty()) return;
  std::u16string s = ConvertLineEnds(S);
  BeginUpdate();
  for (char16_t c : s) OverwriteChar(c);
  EndUpdate();
}

void TBaseStrings::MoveSelText(int Col, int Row) {
  if (FBoxMode || FReadOnly || FAnchorPos == FCaretPos) return;
  int s = std::min(FAnchorPos, FCaretPos), e = std::max(FAnchorPos, FCaretPos);
  Row = ClampRow(Row);
  int t = FRows->Offset(Row) + std::clamp(Col, 0, RowLength(Row));
  t = std::clamp(t, 0, TextLength());
  if (s <= t && t <= e) return;
  BeginUpdate();
  TUndoData rec;
  rec.OldAnchor = FAnchorPos;
  rec.OldCaret = FCaretPos;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  std::u16string moved = FBuffer->Copy(s, e - s);
  std::u16string replacement;
  int from, to;
  if (t < s) {
    from = t;
    to = e;
    replacement = moved + FBuffer->Copy(t, s - t);
    rec.NewAnchor = t + (e - s);
    rec.NewCaret = t;
  } else {
    from = s;
    to = t;
    replacement = FBuffer->Copy(e, t - e) + moved;
    rec.NewAnchor = t - (e - s);
    rec.NewCaret = t;
  }
  rec.Pos = from;
  rec.OldText = FBuffer->Copy(from, to - from);
  SetAnchorPos(from);
  SetCaretPos(to);
  FDeletedBeforeInsert = DeleteSelection(false);
  InsertText(replacement);
  FDeletedBeforeInsert = false;
  rec.NewLength = static_cast<int>(replacement.size());
  PushUndo(std::move(rec));
  SetAnchorPos(t);
  SelectNone();
  RewrapDirty();
  EndUpdate();
}

bool TBaseStrings::IndentTab(bool Unindent) { return Indent(u'\t', Unindent); }
bool TBaseStrings::IndentSpace(bool Unindent) { return Indent(u' ', Unindent); }

bool TBaseStrings::Indent(char16_t Ch, bool Unindent) {
  if (FReadOnly || FBoxMode || FAnchorPos == FCaretPos) return false;
  bool anchorFirst = FAnchorPos < FCaretPos;
  int loRow = anchorFirst ? FAnchorRow : FCaretRow, loCol = anchorFirst ? FAnchorCol : FCaretCol;
  int hiRow = anchorFirst ? FCaretRow : FAnchorRow, hiCol = anchorFirst ? FCaretCol : FAnchorCol;
  int hiPos = std::max(FAnchorPos, FCaretPos);
  bool wholeRow = loRow == hiRow && loCol == 0 && hiCol == FRows->Items(loRow)->Length;
  if (loRow == hiRow && !wholeRow) return false;
  BeginUpdate();
  int startRow = loRow;
  while (startRow > 0 && FRows->Items(startRow - 1)->RowEnd == 1) --startRow;
  int start = FRows->Offset(startRow);
  int end = hiPos;
  if (hiCol != 0) {
    int r = hiRow;
    while (r < RowCount() - 1 && FRows->Items(r)->RowEnd == 1) ++r;
    end = FRows->Offset(r) + FRows->Items(r)->Length;
  }
  std::u16string text = FBuffer->Copy(start, end - start);
  std::u16string out;
  out.reserve(text.size() + text.size() / 8 + 1);
  bool changed = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t lf = text.find(LF, i);
    size_t stop = lf == std::u16string::npos ? text.size() : lf + 1;
    std::u16string_view line(text.data() + i, stop - i);
    if (!Unindent) {
      if (!line.empty() && line[0] != LF) {
        out += Ch;
        changed = true;
      }
      out += line;
    } else if (!line.empty() && line[0] == Ch) {
      out += line.substr(1);
      changed = true;
    } else {
      out += line;
    }
    i = stop;
  }
  if (changed) {
    SetAnchorPos(start);
    SetCaretPos(end);
    SetSelText(out);
    SetAnchorPos(start);
  }
  EndUpdate();
  return true;
}

void TBaseStrings::ClearText() {
  FWrapStamp.Valid = false;
  WidenDirty(FDirtyFirst, RowCount() - 1);
  ++FRowCountAtBegin;
  FAnchorPos = FAnchorCol = FAnchorRow = 0;
  SelectNone();
  FRows->Clear();
  FBuffer->Clear();
  FMarks.clear();
  FRows->Add(TLineAttr{}, 0);
  SetModifiedAndNotify();
  if (!FReadOnly) FireTextChange();
  DoMarkChange();
}

void TBaseStrings::Clear() {
  if (FReadOnly) return;
  BeginUpdate();
  ClearText();
  FUndoList->Clear();
  EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------
// Marks

int TBaseStrings::SnapToLineStart(int Pos) const {
  int n = TextLength();
  Pos = std::clamp(Pos, 0, n);
  while (Pos > 0 && !(Pos < n && FBuffer->At(Pos - 1) == LF)) --Pos;
  return Pos;
}

void TBaseStrings::AddMark(int Pos, bool Notify) {
  int p = SnapToLineStart(Pos);
  auto it = std::lower_bound(FMarks.begin(), FMarks.end(), p);
  if (it == FMarks.end() || *it != p) FMarks.insert(it, p);
  if (Notify) DoMarkChange();
}

void TBaseStrings::DeleteMark(int Index) { DeleteMarks(Index, 1); }

void TBaseStrings::DeleteMarks(int Index, int Count) {
  if (Index >= 0 && Index < MarkCount() && Count > 0) {
    Count = std::min(Count, MarkCount() - Index);
    FMarks.erase(FMarks.begin() + Index, FMarks.begin() + Index + Count);
  }
  DoMarkChange();
}

void TBaseStrings::ClearMarks() {
  FMarks.clear();
  DoMarkChange();
}

void TBaseStrings::AssignMarks(const TBaseStrings& Other) {
  if (&Other == this) return;
  FMarks = Other.FMarks;
  DoMarkChange();
}

void TBaseStrings::MarksInserted(int Pos, int Len) {
  auto it = std::lower_bound(FMarks.begin(), FMarks.end(), Pos);
  if (it == FMarks.end()) return;
  for (auto j = it; j != FMarks.end(); ++j) *j = SnapToLineStart(*j + Len);
  FMarks.erase(std::unique(it, FMarks.end()), FMarks.end());
}

void TBaseStrings::MarksDeleted(int Pos, int Len) {
  auto it = std::lower_bound(FMarks.begin(), FMarks.end(), Pos);
  for (auto j = it; j != FMarks.end(); ++j) *j = *j > Pos + Len ? *j - Len : SnapToLineStart(Pos);
  std::sort(FMarks.begin(), FMarks.end());
  FMarks.erase(std::unique(FMarks.begin(), FMarks.end()), FMarks.end());
  DoMarkChange();
}

// ---------------------------------------------------------------------------------------------------------
// Modified state, undo, redo

void TBaseStrings::ClearChangeMarks() {
  for (int r = 0; r < RowCount(); ++r) FRows->Items(r)->Changed = 0;
}

void TBaseStrings::ResetModified() {
  FModified = false;
  ClearChangeMarks();
  if (OnModify) OnModify(false);
}

bool TBaseStrings::CanUndo() const { return FUndoList->CanUndo(); }
bool TBaseStrings::CanRedo() const { return FUndoList->CanRedo(); }

void TBaseStrings::ClearUndo() {
  if (FReadOnly) return;
  FUndoList->Clear();
}

bool TBaseStrings::PeekUndo(TUndoData& Rec) const {
  if (!FUndoList->PeekUndo(Rec)) return false;
  if (Rec.NewLength >= 0) {
    Rec.NewText = FBuffer->Copy(Rec.Pos, Rec.NewLength);
    Rec.NewLength = -1;
  }
  return true;
}

bool TBaseStrings::PeekRedo(TUndoData& Rec) const {
  if (!FUndoList->PeekRedo(Rec)) return false;
  if (Rec.OldLength >= 0) {
    Rec.OldText = FBuffer->Copy(Rec.Pos, Rec.OldLength);
    Rec.OldLength = -1;
  }
  return true;
}

// Undo and redo replay one recorded replacement in opposite directions: the text the document holds
// at Pos now (Present, kept only by its length while it is in the buffer) gives way to Incoming. The
// removed text is copied out of the buffer first, for the way back; Incoming, now in the buffer, keeps
// only its length.
void TBaseStrings::ReplayReplacement(int Pos, std::u16string& PresentText, int& PresentLength,
                                     std::u16string& IncomingText, int& IncomingLength) {
  const int presentSize = PresentLength >= 0 ? PresentLength : static_cast<int>(PresentText.size());
  if (PresentLength >= 0) {
    PresentText = FBuffer->Copy(Pos, presentSize);
    PresentLength = -1;
  }
  SetAnchorPos(Pos);
  SetCaretPos(Pos + presentSize);
  FDeletedBeforeInsert = DeleteSelection(false);
  SelectNone();
  InsertText(IncomingText);
  FDeletedBeforeInsert = false;
  IncomingLength = static_cast<int>(IncomingText.size());
  std::u16string().swap(IncomingText);
}

void TBaseStrings::Undo() {
  if (FReadOnly || !FUndoList->CanUndo()) return;
  BeginUpdate();
  TUndoData* r = FUndoList->TopUndo();
  ReplayReplacement(r->Pos, r->NewText, r->NewLength, r->OldText, r->OldLength);
  FUndoList->UndoToRedo();
  SetAnchorPos(r->OldAnchor);
  SelectNone();
  FLineBreak = r->LineBreakBefore;
  DirtySelection();
  RewrapDirty();
  EndUpdate();
}

void TBaseStrings::Redo() {
  if (FReadOnly || !FUndoList->CanRedo()) return;
  BeginUpdate();
  TUndoData* r = FUndoList->TopRedo();
  ReplayReplacement(r->Pos, r->OldText, r->OldLength, r->NewText, r->NewLength);
  FUndoList->RedoToUndo();
  SetAnchorPos(r->NewAnchor);
  SetCaretPos(r->NewCaret);
  FLineBreak = r->LineBreakAfter;
  DirtySelection();
  RewrapDirty();
  EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------
// Settings, widths, wrapping

void TBaseStrings::SetTabWidth(int N) {
  FTabWidth = std::clamp(N, 1, 2500);
  FDirtyFirst = 0;
  FDirtyLast = RowCount() - 1;
  FNeedRewrapAll = true;
}

void TBaseStrings::SetWrapWidth(int Columns) {
  BeginUpdate();
  FDirtyFirst = 0;
  FDirtyLast = RowCount() - 1;
  FWrapColumns = std::clamp(Columns, 20, 2500);
  FNeedRewrapAll = true;
  EndUpdate();
}

int TBaseStrings::CharWidthAt(char16_t Ch, int X) {
  return Ch == u'\t' ? FFontObj->TabWidthAt(X, FTabWidth) : FFontObj->CharWidth(Ch);
}

int TBaseStrings::ColToX(int Col, int Row) {
  Row = ClampRow(Row);
  const TLineAttr* r = FRows->Items(Row);
  int len = r->Length;
  int off = FRows->Offset(Row);
  int n = std::clamp(Col, 0, len);
  int x = 0;
  for (int i = 0; i < n; ++i) x += CharWidthAt(FBuffer->At(off + i), x);
  if (Col == len + 1) x += FFontObj->HalfWidth() + 3;
  return x;
}

int TBaseStrings::XToCol(int X, int Row, bool& Beyond) {
  Row = ClampRow(Row);
  Beyond = false;
  X = std::max(X, 0);
  int len = FRows->Items(Row)->Length;
  int off = FRows->Offset(Row);
  int x = 0;
  for (int i = 0;; ++i) {
    if (x == X) return i;
    if (x > X) return i - 1;
    if (i == len) {
      Beyond = true;
      return len;
    }
    x += CharWidthAt(FBuffer->At(off + i), x);
  }
}

int TBaseStrings::FindBreak(int Offset, int Length) {
  const int half = FFontObj->HalfWidth();
  const long long wrapPx = static_cast<long long>(half) * FWrapColumns;
  const long long widest = std::max(TFontObj::MaxCharWidth, half * FTabWidth + half);
  if (static_cast<long long>(Length) * widest <= wrapPx) return Length;

  int limit = static_cast<int>(std::min<long long>(Length, wrapPx / 2 + 2));
  if (static_cast<int>(FWidthScratch.size()) < limit) FWidthScratch.resize(limit);
  int* widths = FWidthScratch.data();
  long long sum = 0;
  int j = -1;
  for (int k = 0; k < Length; ++k) {
    int w = CharWidthAt(FBuffer->At(Offset + k), static_cast<int>(sum));
    widths[k] = w;
    sum += w;
    if (sum > wrapPx) {
      j = k;
      break;
    }
  }
  if (j < 0) return Length;
  int end;
  if (CanHang(FBuffer->At(Offset + j))) {
    end = j;
  } else {
    sum -= widths[j];
    end = j - 1;
  }
  if (Offset + end + 1 < TextLength()) {
    int candidate = end;
    long long s = sum;
    int e = end;
    while (true) {
      if (s <= wrapPx / 2 || e < 0) {
        e = candidate;
        break;
      }
      if (CanBreakBetween(FBuffer->At(Offset + e), FBuffer->Chars(Offset + e + 1))) break;
      s -= widths[e];
      --e;
    }
    end = e;
  }
  end = std::max(end, 0);
  return std::min(end + 1, Length);
}

void TBaseStrings::AppendWrappedLine(TLineAttrList& List, const TLineAttr& Base, int Offset, int Length,
                                     uint8_t RowEnd) {
  TLineAttr r = Base;
  r.Dirty = 0;
  while (true) {
    int keep = FindBreak(Offset, Length);
    if (keep >= Length) break;
    r.RowEnd = 1;
    r.Length = keep;
    List.Add(r, Offset);
    Offset += keep;
    Length -= keep;
  }
  r.RowEnd = RowEnd;
  r.Length = Length;
  r.Parsed = 0;
  List.Add(r, Offset);
}

bool TBaseStrings::WrapStampCurrent() const {
  return FWrapStamp.Valid && FWrapStamp.Generation == FFontObj->Generation() &&
         FWrapStamp.HalfWidth == FFontObj->HalfWidth() && FWrapStamp.TabWidth == FTabWidth &&
         FWrapStamp.WrapColumns == FWrapColumns;
}

void TBaseStrings::RewrapAll() {
  if (!WrapStampCurrent()) {
    int n = RowCount();
    auto fresh = std::make_unique<TLineAttrList>(n + n / 64 + 16);
    for (int i = 0; i < n;) {
      TLineAttr base = *FRows->Items(i);
      int offset = FRows->Offset(i);
      int length = base.Length;
      uint8_t end = base.RowEnd;
      uint8_t changed = base.Changed;
      ++i;
      while (end == 1 && i < n) {
        const TLineAttr* next = FRows->Items(i);
        length += next->Length;
        end = next->RowEnd;
        changed |= next->Changed;
        ++i;
      }
      base.Changed = changed;
      AppendWrappedLine(*fresh, base, offset, length, end);
    }
    FRows->SwapRows(*fresh);
  }
  FWrapStamp.Valid = false;
  RecomputePoints();
  FDirtyFirst = 0;
  FDirtyLast = std::max(FDirtyLast, RowCount() - 1);
  if (OnRewrap) OnRewrap();
  FWrapChanged = true;
  DoMarkChange();
}

void TBaseStrings::RewrapDirty() {
  int n = RowCount();
  int firstDirty = -1, lastDirty = -1;
  // Row 0 is scanned too: starting at row 1 would leave a dirty first row unwrapped whenever another
  // dirty row lies further down.
  for (int i = std::max(0, FDirtyFirst), last = std::min(n - 1, FDirtyLast); i <= last; ++i) {
    if (!FRows->Items(i)->Dirty) continue;
    if (firstDirty < 0) firstDirty = i;
    lastDirty = i;
    if (i == 0) continue;
    TLineAttr* prev = FRows->Items(i - 1);
    if (prev->RowEnd == 1 && !prev->Dirty) {
      // Text may flow back into the upper part of the same line.
      prev->Dirty = 1;
      FDirtyFirst = std::min(FDirtyFirst, i - 1);
      firstDirty = std::min(firstDirty, i - 1);
    }
  }
  int start = firstDirty >= 0 ? firstDirty : FDirtyFirst;
  start = std::clamp(start, 0, n - 1);
  bool rewrapped = false;
  int i = start;
  for (; i < RowCount() && i <= lastDirty + 1; ++i) {
    int offset = i == 0 ? 0 : FRows->Offset(i - 1) + RowLength(i - 1);
    FRows->SetOffset(i, offset);
    TLineAttr* row = FRows->Items(i);
    if (!row->Dirty) continue;
    row->Dirty = 0;
    row->Parsed = 0;
    rewrapped = true;
    int length = row->Length;
    uint8_t end = row->RowEnd;
    uint8_t changed = row->Changed;
    int k = i + 1;
    while (end == 1 && k < RowCount()) {
      const TLineAttr* next = FRows->Items(k);
      length += next->Length;
      end = next->RowEnd;
      changed |= next->Changed;
      ++k;
    }
    int merged = k - (i + 1);
    if (merged > 0) {
      FRows->Delete(i + 1, merged);
      if (lastDirty >= k - 1)
        lastDirty -= merged;
      else if (lastDirty > i)
        lastDirty = i;
    }
    int keep = FindBreak(offset, length);
    row = FRows->Items(i);
    row->Changed = changed;
    if (keep < length) {
      row->Length = keep;
      row->RowEnd = 1;
      TLineAttr rest;
      rest.Dirty = 1;
      rest.RowEnd = end;
      rest.Length = length - keep;
      rest.Changed = changed;
      FRows->Insert(i + 1, rest, offset + keep);
      lastDirty = std::max(lastDirty + 1, i + 1);
    } else {
      row->Length = length;
      row->RowEnd = end;
    }
  }
  if (rewrapped) {
    FWrapStamp.Valid = false;
    RecomputePoints();
    FDirtyLast = std::max(FDirtyLast, std::min(i, RowCount() - 1));
  }
  DirtySelection();
  if (OnRewrap) OnRewrap();
  FWrapChanged = true;
}

void TBaseStrings::SetWrapWidthLater(int Columns) {
  FWrapColumns = std::clamp(Columns, 20, 2500);
  FWrapStamp.Valid = false;
}

int TBaseStrings::RewrapRows(int FirstRow, int LastRow) {
  BeginUpdate();
  const int n = RowCount();
  int first = ClampRow(FirstRow);
  while (first > 0 && FRows->Items(first - 1)->RowEnd == 1) --first;
  int last = std::clamp(LastRow, first, n - 1);
  while (last + 1 < n && FRows->Items(last)->RowEnd == 1) ++last;
  const int rowsBelow = n - 1 - last;
  int changedFirst = -1, changedLast = -1;
  int i = first;
  while (i < RowCount() - rowsBelow) {
    // The line's rows i..k-1, joined.
    const TLineAttr* head = FRows->Items(i);
    const int offset = FRows->Offset(i);
    int length = head->Length;
    uint8_t end = head->RowEnd;
    uint8_t changed = head->Changed;
    int k = i + 1;
    while (end == 1 && k < RowCount()) {
      const TLineAttr* next = FRows->Items(k);
      length += next->Length;
      end = next->RowEnd;
      changed |= next->Changed;
      ++k;
    }
    // Broken again; the records are reused in place while the pieces match them.
    bool differs = false;
    int r = i, pos = offset, rest = length;
    for (;;) {
      const int keep = FindBreak(pos, rest);
      const bool lastPiece = keep >= rest;
      const int pieceLength = lastPiece ? rest : keep;
      const uint8_t pieceEnd = lastPiece ? end : 1;
      if (r < k) {
        TLineAttr* row = FRows->Items(r);
        if (row->Length != pieceLength || row->RowEnd != pieceEnd || FRows->Offset(r) != pos) {
          differs = true;
          row->Length = pieceLength;
          row->RowEnd = pieceEnd;
          FRows->SetOffset(r, pos);
        }
      } else {
        differs = true;
        TLineAttr piece;
        piece.RowEnd = pieceEnd;
        piece.Length = pieceLength;
        piece.Changed = changed;
        FRows->Insert(r, piece, pos);
        ++k;
      }
      ++r;
      if (lastPiece) break;
      pos += keep;
      rest -= keep;
    }
    if (r < k) {
      differs = true;
      FRows->Delete(r, k - r);
    }
    if (differs) {
      for (int q = i; q < r; ++q) {
        TLineAttr* row = FRows->Items(q);
        row->Parsed = 0;
        row->Dirty = 0;
        row->Changed = changed;
      }
      if (r < RowCount()) FRows->Items(r)->Parsed = 0;
      if (changedFirst < 0) changedFirst = i;
      changedLast = r - 1;
    }
    i = r;
  }
  const int after = i;
  if (changedFirst >= 0) {
    FWrapStamp.Valid = false;
    RecomputePoints();
    if (FUpdateCount == 1) {
      // Only the re-wrapped rows are dirty, not those of the selection.
      FDirtyFirst = changedFirst;
      FDirtyLast = changedLast;
    } else {
      WidenDirty(changedFirst, changedLast);
    }
    if (OnRewrap) OnRewrap();
    FWrapChanged = true;
    if (RowCount() != n) DoMarkChange();
  }
  EndUpdate();
  return after;
}

}  // namespace qarvin
