#include "textmodel/BaseStrings.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/LineEnds.h"
#include "text/Utf16.h"

namespace qarvin {

namespace {

constexpr char16_t LF = u'\n';
constexpr char16_t CR = u'\r';

int CountLF(const char16_t* s, int n) {
  int i = 0, count = 0;
#if defined(__SSE2__)
  // Counted in eight 16-bit lanes (a match subtracts -1), summed before a lane can overflow.
  const __m128i needle = _mm_set1_epi16(LF);
  while (i + 8 <= n) {
    __m128i lanes = _mm_setzero_si128();
    for (int stop = i + 8 * std::min((n - i) / 8, 0x7FFF); i < stop; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(v, needle));
    }
    const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), pairs);
    count += sums[0] + sums[1] + sums[2] + sums[3];
  }
#endif
  for (; i < n; ++i) count += s[i] == LF;
  return count;
}

// Writes S with CR LF and lone CR turned into LF to Dest (room for the converted length, at most |S|);
// returns the length written. Sizes are counted in size_t: the input of a refused or shortened load may
// pass what an int holds.
size_t ConvertInto(std::u16string_view S, char16_t* Dest) {
  const char16_t* s = S.data();
  const size_t n = S.size();
  size_t i = 0, o = 0;
  while (i < n) {
    size_t j = FindCr(s, i, n);
    std::memcpy(Dest + o, s + i, sizeof(char16_t) * (j - i));
    o += j - i;
    if (j == n) break;
    Dest[o++] = LF;
    i = (j + 1 < n && s[j + 1] == LF) ? j + 2 : j + 1;
  }
  return o;
}

// ConvertInto for a text that is handed over: copied a block at a time, and every whole page of S that
// has been copied goes back to the system at once, so the text and its copy never both exist in full.
// S is cleared afterwards.
size_t ConvertConsuming(std::u16string& S, char16_t* Dest) {
  constexpr size_t kBlock = size_t{1} << 21;  // characters
  const char16_t* s = S.data();
  const size_t n = S.size();
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  uintptr_t released = (reinterpret_cast<uintptr_t>(s) + page - 1) & ~(page - 1);
  size_t o = 0;
  for (size_t at = 0; at < n;) {
    size_t end = std::min(n, at + kBlock);
    // A CR LF pair is never split between two blocks (it would become two line ends).
    if (end < n && s[end - 1] == CR && s[end] == LF) ++end;
    o += ConvertInto(std::u16string_view(s + at, end - at), Dest + o);
    at = end;
    const uintptr_t copied = reinterpret_cast<uintptr_t>(s + at) & ~(page - 1);
    if (copied > released) {
      ::madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
      released = copied;
    }
  }
  std::u16string().swap(S);
  return o;
}

// The gap a text loaded whole is given, so that the first edits do not copy it.
size_t LoadSlack(size_t Length) { return Length / 16 + 16; }

// S with its line ends converted: S itself when it holds no CR, else the conversion, kept in Holder.
std::u16string_view LineEndsConverted(std::u16string_view S, std::u16string& Holder) {
  if (FindCr(S.data(), 0, S.size()) == S.size()) return S;
  Holder.resize(S.size());
  Holder.resize(ConvertInto(S, Holder.data()));
  return Holder;
}

// The style of the last line end in S (0 CR, 1 LF, 2 CR LF), or -1 when S has none.
int LastLineBreak(std::u16string_view S) {
  for (size_t i = S.size(); i-- > 0;) {
    if (S[i] == CR) return 0;
    if (S[i] == LF) return (i > 0 && S[i - 1] == CR) ? 2 : 1;
  }
  return -1;
}

// The width QuickBreak's cells give a tab or a character not measured yet: wider than any row, so that
// eight cells holding one never pass as a whole.
constexpr uint32_t kUnknownCell = 1u << 24;

bool IsIndentChar(char16_t c) { return c == u'\t' || c == u' ' || c == 0x3000; }

// The rows, and the entries of the line index, that replacing Len characters at Pos by a text holding
// LineEnds line ends adds at most before the re-wrap: one per line end, less the lines that a bulk
// replacement takes out first.
long long RowsAdded(const TBaseStrings& m, long long LineEnds, int Pos, int Len, size_t NewLength) {
  if (NewLength < static_cast<size_t>(m.BulkEditLength())) return LineEnds;
  const int removed = m.RowToLine(m.PosToPoint(Pos + Len).Row) - m.RowToLine(m.PosToPoint(Pos).Row);
  return std::max<long long>(0, LineEnds - removed);
}

}  // namespace

std::u16string ConvertLineEnds(std::u16string_view S, uint8_t* LastBreak) {
  if (LastBreak) {
    int lb = LastLineBreak(S);
    if (lb >= 0) *LastBreak = static_cast<uint8_t>(lb);
  }
  if (S.find(CR) == std::u16string_view::npos) return std::u16string(S);
  std::u16string out;
  out.resize(S.size());
  out.resize(ConvertInto(S, out.data()));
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
    if (x == y && !beyondY) {
      // The character that straddles a narrow box, whole even when it is a surrogate pair.
      int off = FRows->Offset(ClampRow(Row));
      bool pair = x + 1 < FRows->Items(ClampRow(Row))->Length && IsHighSurrogate(FBuffer->At(off + x)) &&
                  IsLowSurrogate(FBuffer->At(off + x + 1));
      y = x + (pair ? 2 : 1);
    }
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
  if (Line >= LineCount()) {
    int last = RowCount() - 1;
    return {FRows->Items(last)->Length, last};
  }
  // The row whose end first reaches the column: a column on the boundary of two rows of a wrapped line
  // stays at the end of the upper one.
  int lo = FRows->LineToRow(Line), hi = FRows->LineLastRow(Line);
  const int lineStart = FRows->Offset(lo);
  const int pos = lineStart + std::max(Col, 0);
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (FRows->Offset(mid) + FRows->Items(mid)->Length >= pos)
      hi = mid;
    else
      lo = mid + 1;
  }
  return {std::min(pos - FRows->Offset(lo), FRows->Items(lo)->Length), lo};
}

// ---------------------------------------------------------------------------------------------------------
// The two editing steps

bool TBaseStrings::InsertText(std::u16string_view S, bool Box) {
  if (S.empty() || FReadOnly) return false;
  if (static_cast<long long>(TextLength()) + static_cast<long long>(S.size()) > FTextLimit) {
    FLastError = TEditError::TooLong;
    return false;
  }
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
        if (!InsertText(seg)) return false;
      }
      if (lf == std::u16string_view::npos) break;
      start = lf + 1;
    }
    return true;
  }
  {
    int n = static_cast<int>(S.size());
    int lineEnds = CountLF(S.data(), n);
    // The room first (either may throw), so that nothing below can fail half-way through.
    FRows->EnsureRoom(lineEnds + 1);
    FBuffer->Reserve(TextLength() + n);
    FWrapStamp.Valid = false;
    int pos = FAnchorPos;
    FBuffer->Insert(pos, S);
    if (OnEdit) OnEdit(pos, 0, S);
    MarksInserted(pos, n);
    FDirtyFirst = std::min(FDirtyFirst, FAnchorRow);
    // Rows already dirty below the insertion (a column edit leaves several) move down with it.
    if (FDirtyLast > FAnchorRow) FDirtyLast += lineEnds;
    int rowsBefore = RowCount();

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
    if (RowCount() != rowsBefore) DoMarkChange();
  }
  return true;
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
    // The edits reserve these columns beforehand.
    std::vector<TSelCols>& cols = FBoxCols;
    cols.clear();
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
  if (OnEdit) OnEdit(FAnchorPos, n, {});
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
    FRows->Replace(FAnchorRow, merged, FRows->Offset(FAnchorRow));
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

// The marks an edit of Pos..Pos+Len can move are those in that range (both ends included) and a mark
// that a deletion snaps back to the start of the line Pos lies on. Marks before Pos stay where they are,
// so the range of marks a record keeps starts at the last mark before Pos, in the text before the edit
// or, when there was none, in the text after it.
void TBaseStrings::RecordOld(TUndoData& Rec, int Pos, int Len) {
  Rec.Pos = Pos;
  Rec.OldText = FBuffer->Copy(Pos, Len);
  auto before = std::lower_bound(FMarks.begin(), FMarks.end(), Pos);
  Rec.MarksFrom = before == FMarks.begin() ? -1 : *(before - 1);
  Rec.OldMarks = MarksIn(Rec.MarksFrom < 0 ? Pos : Rec.MarksFrom, Pos + Len);
}

bool TBaseStrings::Room(long long Growth, long long NewRows, TUndoData& Rec) {
  if (TextLength() + Growth > FTextLimit) {
    FLastError = TEditError::TooLong;
    return false;
  }
  if (Growth > 0) FBuffer->Reserve(static_cast<int>(TextLength() + Growth));
  FRows->EnsureRoom(static_cast<int>(std::min<long long>(NewRows + 1, TLineAttrList::MaxRows)));
  FRows->EnsureLineRoom(static_cast<int>(std::min<long long>(NewRows + 1, TLineAttrList::MaxRows)));
  FUndoList->Reserve();
  // The marks after the edit are never more than before it (marks only merge).
  Rec.NewMarks.reserve(Rec.OldMarks.size() + 1);
  return true;
}

void TBaseStrings::PushUndo(TUndoData&& Rec) {
  if (Rec.MarksFrom < 0) {
    auto before = std::lower_bound(FMarks.begin(), FMarks.end(), Rec.Pos);
    Rec.MarksFrom = before == FMarks.begin() ? Rec.Pos : *(before - 1);
  }
  auto first = std::lower_bound(FMarks.begin(), FMarks.end(), Rec.MarksFrom);
  try {
    Rec.NewMarks.assign(first, std::upper_bound(first, FMarks.end(), Rec.Pos + Rec.NewSize()));
  } catch (const std::bad_alloc&) {
    // Fits in what Room reserved; should it not, a redo loses these marks, never the text.
    Rec.NewMarks.clear();
  }
  // An edit made below the save point discards the redo records that led back to it: no depth matches
  // the saved text any more, so a later undo or redo must not report the document as unmodified.
  if (UndoCount() < FSavedUndoCount) FSavedUndoCount = -1;
  FUndoList->Push(std::move(Rec));
}

bool TBaseStrings::SetSelText(std::u16string_view S) {
  if (FReadOnly) return false;
  return Edit([&] {
  std::u16string holder;
  // A text that lies in the buffer itself would move as the buffer grows: that one is copied.
  if (FBuffer->Holds(S.data())) holder.assign(S);
  const std::u16string_view s = LineEndsConverted(holder.empty() ? S : std::u16string_view(holder), holder);
  TUndoData rec;
  rec.OldAnchor = FAnchorPos;
  rec.OldCaret = FCaretPos;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  const int lineEnds = CountLF(s.data(), static_cast<int>(s.size()));
  if (FBoxMode) {
    // The key goes in at the box's first row, so the box's rows are all the edit can touch.
    int r0 = std::min(FAnchorRow, FCaretRow), r1 = std::max(FAnchorRow, FCaretRow);
    int p0 = FRows->Offset(r0);
    int tail = UntouchedTail(r1);
    RecordOld(rec, p0, TextLength() - tail - p0);
    FBoxCols.reserve(r1 - r0 + 1);
    if (!Room(static_cast<long long>(s.size()), lineEnds, rec)) return false;
    BeginUpdate();
    DeleteSelection(true);
    InsertText(s);
    rec.NewLength = TextLength() - tail - p0;
    rec.NewAnchor = rec.NewCaret = FAnchorPos;
    if (rec.OldText.size() != static_cast<size_t>(rec.NewLength) || !s.empty()) PushUndo(std::move(rec));
  } else {
    int lo = std::min(FAnchorPos, FCaretPos);
    RecordOld(rec, lo, SelLength());
    if (!Room(static_cast<long long>(s.size()) - SelLength(), RowsAdded(*this, lineEnds, lo, SelLength(), s.size()), rec))
      return false;
    std::vector<int> marked = TakeReplacedMarks(lo, lo + SelLength());
    BeginUpdate();
    if (s.size() >= static_cast<size_t>(FBulkEditLength)) {
      ReplaceBulk(s);
    } else {
      FDeletedBeforeInsert = DeleteSelection(false);
      InsertText(s, false);
      FDeletedBeforeInsert = false;
    }
    if (RestoreReplacedMarks(lo, s, marked)) DoMarkChange();
    rec.NewLength = static_cast<int>(s.size());
    rec.NewAnchor = rec.NewCaret = lo + static_cast<int>(s.size());
    if (!rec.OldText.empty() || !s.empty()) PushUndo(std::move(rec));
  }
  RewrapDirty();
  EndUpdate();
  return true;
  });
}

bool TBaseStrings::SetSelTextBox(std::u16string_view S) {
  if (FReadOnly) return false;
  return Edit([&] {
    std::u16string s = ConvertLineEnds(S);
    TUndoData rec;
    rec.OldAnchor = FAnchorPos;
    rec.OldCaret = FCaretPos;
    rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
    int r0 = std::min(FAnchorRow, FCaretRow), r1 = std::max(FAnchorRow, FCaretRow);
    int p0 = FRows->Offset(r0);
    // Piece k of the column goes into the k-th row from the first selected one, counted after the
    // deletion. A box deletion keeps every row; a stream deletion removes the rows after the first up
    // to the last selected one, so piece k then lands in what is now row (last selected + k).
    int pieces = 1 + CountLF(s.data(), static_cast<int>(s.size()));
    int tail = UntouchedTail(r1 + pieces - 1);
    RecordOld(rec, p0, TextLength() - tail - p0);
    FBoxCols.reserve(r1 - r0 + 1);
    // Lines appended below the text for the pieces that reach past it: one line end each at most.
    if (!Room(static_cast<long long>(s.size()) + pieces, pieces, rec)) return false;
    BeginUpdate();
    DeleteSelection(FBoxMode);
    InsertText(s, true);
    rec.NewLength = TextLength() - tail - p0;
    rec.NewAnchor = rec.NewCaret = FAnchorPos;
    PushUndo(std::move(rec));
    RewrapDirty();
    EndUpdate();
    return true;
  });
}

bool TBaseStrings::ReplaceRange(std::u16string_view S, int Pos, int Len) {
  if (FReadOnly) return false;
  return Edit([&] {
    std::u16string holder;
    if (FBuffer->Holds(S.data())) holder.assign(S);
    const std::u16string_view s = LineEndsConverted(holder.empty() ? S : std::u16string_view(holder), holder);
    TUndoData rec;
    rec.OldAnchor = FAnchorPos;
    rec.OldCaret = FCaretPos;
    rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
    Pos = std::clamp(Pos, 0, TextLength());
    Len = std::clamp(Len, 0, TextLength() - Pos);
    RecordOld(rec, Pos, Len);
    if (!Room(static_cast<long long>(s.size()) - Len,
              RowsAdded(*this, CountLF(s.data(), static_cast<int>(s.size())), Pos, Len, s.size()), rec))
      return false;
    std::vector<int> marked = TakeReplacedMarks(Pos, Pos + Len);
    BeginUpdate();
    ReplaceSpan(Pos, Len, s, marked);
    rec.NewLength = static_cast<int>(s.size());
    rec.NewAnchor = rec.NewCaret = Pos + static_cast<int>(s.size());
    if (!rec.OldText.empty() || !s.empty()) PushUndo(std::move(rec));
    RewrapDirty();
    EndUpdate();
    return true;
  });
}

bool TBaseStrings::SetText(std::u16string_view S) { return SetTextFrom(S, nullptr); }

bool TBaseStrings::SetTextFrom(std::u16string_view S, std::u16string* Consumed) {
  if (FReadOnly) return false;
  FLastError = TEditError::None;
  // Line-end conversion only shortens the text: count what it saves only when the input is too long.
  if (S.size() > static_cast<size_t>(FTextLimit)) {
    // It fits when at least `excess` CR LF pairs shrink it; stop as soon as too few units are left.
    const size_t excess = S.size() - FTextLimit;
    size_t pairs = 0;
    for (size_t i = 1; i < S.size() && pairs < excess && pairs + (S.size() - i + 1) / 2 >= excess; ++i)
      pairs += S[i] == LF && S[i - 1] == CR;
    if (pairs < excess) {
      FLastError = TEditError::TooLong;
      return false;
    }
  }
  uint8_t before = FLineBreak;
  int lb = LastLineBreak(S);
  TUndoData rec;
  char16_t* dest = nullptr;
  // A string handed over with room to spare (a decoded file) becomes the buffer itself, converted in
  // place: no copy of the whole text, and no fresh memory for it.
  const bool adopt = Consumed && S.size() <= static_cast<size_t>(TStrBufList::MaxLength) &&
                     Consumed->capacity() >= S.size() + LoadSlack(S.size()) + 1;
  try {
    rec.OldAnchor = FAnchorPos;
    rec.OldCaret = FCaretPos;
    RecordOld(rec, 0, TextLength());
    rec.LineBreakBefore = before;
    FUndoList->Reserve();
    // Gets the room for the new text, or throws with the old one still in place.
    if (!adopt) dest = FBuffer->BeginReplaceAll(static_cast<int>(std::min<size_t>(S.size(), TStrBufList::MaxLength)));
  } catch (const std::bad_alloc&) {
    FLastError = TEditError::OutOfMemory;
    return false;
  }
  BeginUpdate();
  ClearText();
  if (lb >= 0) FLineBreak = static_cast<uint8_t>(lb);
  rec.LineBreakAfter = FLineBreak;

  // Straight into the buffer: the converted text is written once, and the rows are built wrapped in one
  // pass, instead of an insertion followed by a second full pass of the re-wrap.
  if (adopt) {
    ConvertToLfInPlace(*Consumed);
    FBuffer->AdoptText(*Consumed, static_cast<int>(LoadSlack(Consumed->size())));
  } else {
    FBuffer->EndReplaceAll(static_cast<int>(Consumed ? ConvertConsuming(*Consumed, dest) : ConvertInto(S, dest)));
  }
  if (OnEdit && TextLength() > 0) OnEdit(0, 0, std::u16string_view(CharPtr(0, TextLength()), static_cast<size_t>(TextLength())));
  if (TextLength() > 0) {
    if (!BuildRowsFromBuffer()) {
      // Not even one row per line could be had: the old text goes back in its place, and its rows.
      dest = FBuffer->BeginReplaceAll(static_cast<int>(rec.OldText.size()));
      std::memcpy(dest, rec.OldText.data(), sizeof(char16_t) * rec.OldText.size());
      FBuffer->EndReplaceAll(static_cast<int>(rec.OldText.size()));
      BuildLineRows();
      FMarks.assign(rec.OldMarks.begin(), rec.OldMarks.end());
      FLineBreak = before;
      SetAnchorPos(rec.OldAnchor);
      SetCaretPos(rec.OldCaret);
      FNeedRewrapAll = true;
      DoMarkChange();
      EndUpdate();
      FLastError = TEditError::OutOfMemory;
      return false;
    }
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
  return true;
}

bool TBaseStrings::LoadText(std::u16string_view S, bool ReadOnly) { return Load(S, nullptr, ReadOnly); }

bool TBaseStrings::LoadTextFrom(std::u16string&& S, bool ReadOnly) { return Load(S, &S, ReadOnly); }

bool TBaseStrings::Load(std::u16string_view S, std::u16string* Consumed, bool ReadOnly) {
  bool wasReadOnly = FReadOnly;
  FReadOnly = false;
  if (!SetTextFrom(S, Consumed)) {
    FReadOnly = wasReadOnly;
    return false;
  }
  FUndoList->Clear();
  ResetModified();
  SetSavePoint();
  FReadOnly = ReadOnly;
  return true;
}

bool TBaseStrings::BuildRowsFromBuffer() {
  int n = TextLength();
  const char16_t* text = FBuffer->CharPtr(0, n);
  int lines = CountLF(text, n) + 1;
  TLineAttrList& rows = *FRows;
  rows.Clear();
  std::unique_ptr<uint32_t[]> cells(new (std::nothrow) uint32_t[65536]);
  if (cells) FillQuickCells(cells.get());
  // The rows the first lines wrap into, extrapolated to the whole text, so that a text whose lines wrap
  // gets its row array in one piece instead of copying it when the lines' count has been passed.
  long long wanted = lines;
  if (cells && lines > 4096) {
    const int sample = std::min(n, 1 << 16);  // characters
    int at = 0, sampled = 0;
    while (at < sample) {
      const int lf = FBuffer->Find(LF, at, n);
      int offset = at, length = lf - at;
      while (true) {
        const int keep = QuickBreak(text + offset, offset, length, cells.get());
        ++sampled;
        if (keep >= length) {
          offset = lf + 1;
          break;
        }
        offset += keep;
        length -= keep;
        if (offset >= sample) break;
      }
      at = offset;
    }
    wanted = std::max<long long>(lines, static_cast<long long>(sampled) * n / std::max(at, 1));
  }
  wanted = std::min<long long>(wanted + wanted / 64 + 16, TLineAttrList::MaxRows);
  try {
    rows.Reserve(static_cast<int>(wanted));
    rows.ReserveLines(lines + lines / 64 + 16);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!cells) {
    // One row per line fits in what was reserved; the full re-wrap tries again later.
    BuildLineRows();
    FLastError = TEditError::OutOfMemory;
    return true;
  }
  int start = 0;
  // The rows go in as one run (no line-index upkeep per row), broken by QuickBreak over a copy of the
  // width cache: the same breaks as FindBreak's character-by-character walk.
  rows.OpenRun(0);
  try {
    while (true) {
      if (rows.CapacityRows() - rows.Count() < 64) {
        // Wrapping made more rows than lines: extrapolate from what is done so far instead of growing by
        // half, which would leave up to a third of a large row array unused.
        long long estimate = static_cast<long long>(rows.Count()) * n / std::max(start, 1);
        rows.Reserve(static_cast<int>(std::min<long long>(
            std::max<long long>(estimate + estimate / 64 + 1024, rows.Count() + 1024), TLineAttrList::MaxRows)));
      }
      const int lf = FBuffer->Find(LF, start, n);
      RunAddWrapped(text + start, start, lf - start, lf < n ? 2 : 0, cells.get());
      if (lf >= n) break;
      start = lf + 1;
    }
    rows.CloseRun();
  } catch (const std::bad_alloc&) {
    rows.CloseRun();
    // One row per line fits in what was reserved; the full re-wrap tries again later.
    BuildLineRows();
    FLastError = TEditError::OutOfMemory;
    return true;
  }
  FWrapStamp = {true, FFontObj->Generation(), FFontObj->HalfWidth(), FTabWidth, FWrapColumns};
  return true;
}

void TBaseStrings::BuildLineRows() {
  int n = TextLength();
  TLineAttrList& rows = *FRows;
  rows.Clear();
  TLineAttr r;
  r.Changed = 1;
  for (int start = 0;;) {
    int lf = FBuffer->Find(LF, start, n);
    r.RowEnd = lf >= n ? 0 : 2;
    r.Length = (lf >= n ? n : lf) - start;
    rows.Add(r, start);
    if (lf >= n) break;
    start = lf + 1;
  }
  FWrapStamp.Valid = false;
}

bool TBaseStrings::BackSpace() {
  if (FReadOnly) return false;
  if (FAnchorPos != FCaretPos) return SetSelText(u"");
  return Edit([&] {
    int before = FCaretPos;
    int n = 0;
    while (true) {
      if (FCaretCol > 0) {
        // A surrogate pair goes as one character.
        n = FCaretCol >= 2 && IsLowSurrogate(FBuffer->At(FCaretPos - 1)) &&
                    IsHighSurrogate(FBuffer->At(FCaretPos - 2))
                ? 2
                : 1;
        FCaretPos -= n;
        FCaretCol -= n;
        break;
      }
      if (FCaretRow == 0) break;
      const TLineAttr* prev = FRows->Items(FCaretRow - 1);
      --FCaretRow;
      FCaretCol = prev->Length;
      if (prev->RowEnd == 2) {
        --FCaretPos;
        n = 1;
        break;
      }
    }
    return DeleteAtCaret(before, n);
  });
}

bool TBaseStrings::DeleteChar() {
  if (FReadOnly) return false;
  if (FAnchorPos != FCaretPos) return SetSelText(u"");
  return Edit([&] {
    int before = FCaretPos;
    int n = 0;
    while (true) {
      const TLineAttr* row = FRows->Items(FCaretRow);
      if (FCaretCol < row->Length) {
        n = FCaretCol + 1 < row->Length && IsHighSurrogate(FBuffer->At(FCaretPos)) &&
                    IsLowSurrogate(FBuffer->At(FCaretPos + 1))
                ? 2
                : 1;
        FCaretPos += n;
        FCaretCol += n;
        break;
      }
      if (row->RowEnd == 0 || FCaretRow >= RowCount() - 1) break;
      ++FCaretRow;
      FCaretCol = 0;
      if (row->RowEnd == 2) {
        ++FCaretPos;
        n = 1;
        break;
      }
    }
    return DeleteAtCaret(before, n);
  });
}

bool TBaseStrings::DeleteAtCaret(int Before, int N) {
  // The characters lie between Before (still the anchor) and the caret, on either side of it.
  const int start = std::min(Before, FCaretPos);
  TUndoData rec;
  if (N > 0) {
    try {
      RecordOld(rec, start, N);
      if (!Room(0, 0, rec)) N = 0;
    } catch (const std::bad_alloc&) {
      FLastError = TEditError::OutOfMemory;
      N = 0;
    }
  }
  if (N == 0) {
    FCaretPos = Before;
    RecomputePoints();
    return FLastError == TEditError::None;
  }
  BeginUpdate();
  int rows = RowCount();
  rec.OldAnchor = rec.OldCaret = Before;
  // The caret after a redo is where the characters were (after Delete, not one past them, where
  // nothing is left).
  rec.NewAnchor = rec.NewCaret = start;
  rec.NewLength = 0;
  rec.LineBreakBefore = rec.LineBreakAfter = FLineBreak;
  DeleteSelection(false);
  PushUndo(std::move(rec));
  RewrapDirty();
  if (RowCount() != rows) DoMarkChange();
  EndUpdate();
  return true;
}

bool TBaseStrings::OverwriteChar(char16_t Ch) {
  if (FReadOnly) return false;
  if (Ch == CR) Ch = LF;
  return Edit([&] {
    TUndoData rec;
    rec.OldAnchor = FAnchorPos;
    int oldCaret = FCaretPos;
    if (FAnchorPos == FCaretPos) {
      char16_t c = FBuffer->Chars(FAnchorPos);
      if (FAnchorPos < TextLength() && c != LF) SetCaretPos(FAnchorPos + 1);
    }
    rec.OldCaret = FCaretPos;
    int lo = std::min(FAnchorPos, FCaretPos);
    bool ready = false;
    try {
      RecordOld(rec, lo, SelLength());
      ready = Room(1 - SelLength(), Ch == LF ? 1 : 0, rec);
    } catch (const std::bad_alloc&) {
      FLastError = TEditError::OutOfMemory;
    }
    if (!ready) {
      SetCaretPos(oldCaret);
      return false;
    }
    BeginUpdate();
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
    return true;
  });
}

bool TBaseStrings::OverwriteText(std::u16string_view S) {
  if (FReadOnly || S.empty()) return false;
  std::u16string s;
  try {
    s = ConvertLineEnds(S);
  } catch (const std::bad_alloc&) {
    FLastError = TEditError::OutOfMemory;
    return false;
  }
  BeginUpdate();
  bool done = true;
  for (char16_t c : s)
    if (!(done = OverwriteChar(c))) break;
  EndUpdate();
  return done;
}

bool TBaseStrings::MoveSelText(int Col, int Row) {
  if (FBoxMode || FReadOnly || FAnchorPos == FCaretPos) return false;
  int s = std::min(FAnchorPos, FCaretPos), e = std::max(FAnchorPos, FCaretPos);
  Row = ClampRow(Row);
  int t = FRows->Offset(Row) + std::clamp(Col, 0, RowLength(Row));
  t = std::clamp(t, 0, TextLength());
  if (s <= t && t <= e) return false;
  return Edit([&] {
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
    RecordOld(rec, from, to - from);
    if (!Room(0, 0, rec)) return false;
    BeginUpdate();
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
    return true;
  });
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
  int startRow = loRow;
  while (startRow > 0 && FRows->Items(startRow - 1)->RowEnd == 1) --startRow;
  int start = FRows->Offset(startRow);
  int end = hiPos;
  if (hiCol != 0) {
    int r = hiRow;
    while (r < RowCount() - 1 && FRows->Items(r)->RowEnd == 1) ++r;
    end = FRows->Offset(r) + FRows->Items(r)->Length;
  }
  std::u16string text, out;
  try {
    text = FBuffer->Copy(start, end - start);
    out.reserve(text.size() + text.size() / 2 + 1);  // a line of one character and its LF gains one
  } catch (const std::bad_alloc&) {
    FLastError = TEditError::OutOfMemory;
    return false;
  }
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
  BeginUpdate();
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
  const int oldLength = TextLength();
  FBuffer->Clear();
  if (OnEdit && oldLength > 0) OnEdit(0, oldLength, {});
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

std::vector<int> TBaseStrings::TakeReplacedMarks(int Lo, int Hi) {
  std::vector<int> lines;
  if (Hi <= Lo) return lines;
  auto first = std::lower_bound(FMarks.begin(), FMarks.end(), Lo);
  auto last = std::upper_bound(first, FMarks.end(), Hi);
  if (first == last) return lines;
  lines.reserve(last - first);
  int line = 0, at = Lo;
  for (auto it = first; it != last; ++it) {
    if (*it == Hi) {
      lines.push_back(-1);
      continue;
    }
    // Marks are line starts: count the line ends between Lo and this one.
    for (int lf = FBuffer->Find(LF, at, *it); lf < *it; lf = FBuffer->Find(LF, lf + 1, *it)) ++line;
    at = *it;
    lines.push_back(line);
  }
  FMarks.erase(first, last);
  return lines;
}

bool TBaseStrings::RestoreReplacedMarks(int Lo, std::u16string_view S, const std::vector<int>& Lines) {
  if (Lines.empty()) return false;
  int line = 0;
  size_t at = 0;
  for (int want : Lines) {
    if (want < 0) {
      // The line that followed the replaced text (a line of its own only when S ends a line).
      AddMark(Lo + static_cast<int>(S.size()), false);
      continue;
    }
    while (line < want && at < S.size()) {
      size_t lf = S.find(LF, at);
      if (lf == std::u16string_view::npos) {
        at = S.size();
        break;
      }
      at = lf + 1;
      ++line;
    }
    // A line start at the very end of S is the following line's, not this one's.
    if (line == want && (want == 0 || at < S.size())) AddMark(Lo + static_cast<int>(at), false);
  }
  return true;
}

void TBaseStrings::ReplaceSelected(int Pos, int Len, std::u16string_view S) {
  SetAnchorPos(Pos);
  SetCaretPos(Pos + Len);
  if (S.size() >= static_cast<size_t>(FBulkEditLength)) {
    ReplaceBulk(S);
  } else {
    FDeletedBeforeInsert = DeleteSelection(false);
    SelectNone();
    InsertText(S);
    FDeletedBeforeInsert = false;
  }
}

void TBaseStrings::ReplaceSpan(int Pos, int Len, std::u16string_view S, const std::vector<int>& marked) {
  ReplaceSelected(Pos, Len, S);
  if (RestoreReplacedMarks(Pos, S, marked)) DoMarkChange();
}

void TBaseStrings::ReplaceBulk(std::u16string_view S) {
  if (FCaretPos < FAnchorPos) {
    std::swap(FAnchorPos, FCaretPos);
    std::swap(FAnchorCol, FCaretCol);
    std::swap(FAnchorRow, FCaretRow);
  }
  const int pos = FAnchorPos, len = FCaretPos - FAnchorPos, n = static_cast<int>(S.size());
  const int rowsBefore = RowCount();
  // The rows the re-wrap after a deletion and an insertion would make again: from the anchor's row (and
  // the row above it when that one wraps into it, for text may flow back) to the end of the caret's
  // line. The rows above and below keep their records.
  int r0 = FAnchorRow;
  if (r0 > 0 && FRows->Items(r0 - 1)->RowEnd == 1 && !FRows->Items(r0 - 1)->Dirty) --r0;
  int r1 = FCaretRow;
  while (r1 + 1 < rowsBefore && FRows->Items(r1)->RowEnd == 1) ++r1;
  const int start = FRows->Offset(r0);
  const int oldEnd = FRows->Offset(r1) + FRows->Items(r1)->Length;
  const uint8_t lastEnd = FRows->Items(r1)->RowEnd;

  FWrapStamp.Valid = false;
  if (len > 0) {
    FBuffer->Delete(pos, len);
    MarksDeleted(pos, len);
  }
  FBuffer->Insert(pos, S);
  MarksInserted(pos, n);
  FRows->Delete(r0, r1 - r0 + 1);
  const int next = PutWrappedRows(r0, start, oldEnd - start - len + n, lastEnd);
  FRows->ShiftOffsets(next - 1, n - len);
  for (int r = r0 - 1; r >= 0 && FRows->Items(r)->RowEnd == 1; --r) FRows->Items(r)->Changed = 1;

  // Rows an earlier edit of the same bracket left dirty further down moved with the rows.
  if (FDirtyLast > FAnchorRow) FDirtyLast += RowCount() - rowsBefore;
  WidenDirty(r0, std::min(next, RowCount() - 1));
  FAnchorPos = FCaretPos = pos + n;
  const TTextPoint at = PosToPoint(FAnchorPos);
  FAnchorCol = at.Col;
  FAnchorRow = at.Row;
  SelectNone();
  // The events of the deletion and the insertion, in their order, now that the rows are sound.
  if (len > 0) {
    if (OnEdit) OnEdit(pos, len, {});
    FireTextChange();
    SetModifiedAndNotify();
  }
  if (OnEdit) OnEdit(pos, 0, S);
  SetModifiedAndNotify();
  if (len == 0) FireTextChange();
  DoMarkChange();
}

void TBaseStrings::FillQuickCells(uint32_t* Cells) const {
  const uint8_t* cached = FFontObj->CachedWidths();
  for (int c = 0; c < 65536; ++c) Cells[c] = cached[c] ? cached[c] : kUnknownCell;
  Cells[u'\t'] = kUnknownCell;
}

void TBaseStrings::RunAddWrapped(const char16_t* Text, int Offset, int Length, uint8_t RowEnd, uint32_t* Cells) {
  TLineAttr rec;
  rec.Changed = 1;
  for (;;) {
    const int keep = QuickBreak(Text, Offset, Length, Cells);
    if (keep >= Length) break;
    rec.RowEnd = 1;
    rec.Length = keep;
    FRows->RunAdd(rec, Offset);
    Text += keep;
    Offset += keep;
    Length -= keep;
  }
  rec.RowEnd = RowEnd;
  rec.Length = Length;
  FRows->RunAdd(rec, Offset);
}

int TBaseStrings::PutWrappedRows(int Row, int Start, int Count, uint8_t LastEnd) {
  const char16_t* text = FBuffer->CharPtr(Start, Count);
  const int end = Start + Count;
  TLineAttr rec;
  rec.Changed = 1;
  FRows->OpenRun(Row);
  try {
    std::unique_ptr<uint32_t[]> cells(new uint32_t[65536]);
    FillQuickCells(cells.get());
    for (int at = Start;;) {
      const int lf = FBuffer->Find(LF, at, end);
      RunAddWrapped(text + (at - Start), at, lf - at, lf < end ? 2 : LastEnd, cells.get());
      if (lf >= end) break;
      at = lf + 1;
    }
    const int next = Row + FRows->RunRows();
    FRows->CloseRun();
    return next;
  } catch (const std::bad_alloc&) {
    // One row per line fits in the room the edit took beforehand: the lines stay unwrapped, as a line
    // whose re-wrap runs out of memory does.
    const int made = FRows->RunRows();
    FRows->CloseRun();
    FRows->Delete(Row, made);
    int row = Row;
    for (int at = Start;;) {
      const int lf = FBuffer->Find(LF, at, end);
      rec.RowEnd = lf < end ? 2 : LastEnd;
      rec.Length = lf - at;
      FRows->Insert(row++, rec, at);
      if (lf >= end) break;
      at = lf + 1;
    }
    FLastError = TEditError::OutOfMemory;
    return row;
  }
}

std::vector<int> TBaseStrings::MarksIn(int From, int To) const {
  auto first = std::lower_bound(FMarks.begin(), FMarks.end(), From);
  auto last = std::upper_bound(first, FMarks.end(), To);
  return std::vector<int>(first, last);
}

bool TBaseStrings::EraseMarksIn(int From, int To) {
  auto first = std::lower_bound(FMarks.begin(), FMarks.end(), From);
  auto last = std::upper_bound(first, FMarks.end(), To);
  if (first == last) return false;
  FMarks.erase(first, last);
  return true;
}

int TBaseStrings::UntouchedTail(int LastRow) const {
  if (LastRow >= RowCount() - 1) return 0;
  return TextLength() - (FRows->Offset(LastRow) + FRows->Items(LastRow)->Length);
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
  FRows->ClearChanged();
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
bool TBaseStrings::ReplayReplacement(int Pos, std::u16string& PresentText, int& PresentLength,
                                     std::u16string& IncomingText, int& IncomingLength, int MarksFrom,
                                     const std::vector<int>& IncomingMarks) {
  const int presentSize = PresentLength >= 0 ? PresentLength : static_cast<int>(PresentText.size());
  // Everything that can fail comes first: the copy of the present text and the room for the incoming.
  std::u16string present;
  if (PresentLength >= 0) present = FBuffer->Copy(Pos, presentSize);
  if (TextLength() - presentSize + static_cast<long long>(IncomingText.size()) > FTextLimit) {
    FLastError = TEditError::TooLong;
    return false;
  }
  FBuffer->Reserve(TextLength() - presentSize + static_cast<int>(IncomingText.size()));
  const long long added = RowsAdded(*this, CountLF(IncomingText.data(), static_cast<int>(IncomingText.size())), Pos,
                                    presentSize, IncomingText.size());
  FRows->EnsureRoom(static_cast<int>(std::min<long long>(added + 1, TLineAttrList::MaxRows)));
  FRows->EnsureLineRoom(static_cast<int>(std::min<long long>(added + 1, TLineAttrList::MaxRows)));
  FUndoList->Reserve();
  FMarks.reserve(FMarks.size() + IncomingMarks.size());

  BeginUpdate();
  if (PresentLength >= 0) {
    PresentText.swap(present);
    PresentLength = -1;
  }
  // The marks the edit could move are put back as they were recorded; taking them out first keeps the
  // deletion from snapping them anywhere.
  bool marksChanged = EraseMarksIn(MarksFrom, Pos + presentSize) || !IncomingMarks.empty();
  ReplaceSelected(Pos, presentSize, IncomingText);
  for (int mark : IncomingMarks) AddMark(mark, false);
  if (marksChanged) DoMarkChange();
  IncomingLength = static_cast<int>(IncomingText.size());
  std::u16string().swap(IncomingText);
  return true;
}

bool TBaseStrings::Undo() {
  if (FReadOnly || !FUndoList->CanUndo()) return false;
  return Edit([&] {
    TUndoData* r = FUndoList->TopUndo();
    if (!ReplayReplacement(r->Pos, r->NewText, r->NewLength, r->OldText, r->OldLength, r->MarksFrom, r->OldMarks))
      return false;
    FUndoList->UndoToRedo();
    SetAnchorPos(r->OldAnchor);
    SelectNone();
    FLineBreak = r->LineBreakBefore;
    DirtySelection();
    RewrapDirty();
    EndUpdate();
    return true;
  });
}

bool TBaseStrings::Redo() {
  if (FReadOnly || !FUndoList->CanRedo()) return false;
  return Edit([&] {
    TUndoData* r = FUndoList->TopRedo();
    if (!ReplayReplacement(r->Pos, r->OldText, r->OldLength, r->NewText, r->NewLength, r->MarksFrom, r->NewMarks))
      return false;
    FUndoList->RedoToUndo();
    SetAnchorPos(r->NewAnchor);
    SetCaretPos(r->NewCaret);
    FLineBreak = r->LineBreakAfter;
    DirtySelection();
    RewrapDirty();
    EndUpdate();
    return true;
  });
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
  // A column never falls between the two halves of a surrogate pair.
  auto whole = [&](int i) {
    return i > 0 && i < len && IsLowSurrogate(FBuffer->At(off + i)) && IsHighSurrogate(FBuffer->At(off + i - 1))
               ? i - 1
               : i;
  };
  for (int i = 0;; ++i) {
    if (x == X) return whole(i);
    if (x > X) return whole(i - 1);
    if (i == len) {
      Beyond = true;
      return len;
    }
    x += CharWidthAt(FBuffer->At(off + i), x);
  }
}

template <class TWidth>
int TBaseStrings::SettleBreak(int Offset, int Length, int j, long long sum, TWidth Width, const char16_t* Text) {
  const long long wrapPx = static_cast<long long>(FFontObj->HalfWidth()) * FWrapColumns;
  // Character k of the row; the one just past it (k = Length) comes from the buffer.
  const auto at = [&](int k) { return Text && k < Length ? Text[k] : FBuffer->Chars(Offset + k); };
  int end;
  if (CanHang(at(j))) {
    end = j;
  } else {
    sum -= Width(j);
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
      char16_t a = at(e), b = at(e + 1);
      if (!(IsHighSurrogate(a) && IsLowSurrogate(b)) && CanBreakBetween(a, b)) break;
      s -= Width(e);
      --e;
    }
    end = e;
  }
  end = std::max(end, 0);
  // A surrogate pair stays on one row: the break moves before it, or after it when it starts the row.
  if (end + 1 < Length && IsHighSurrogate(at(end)) && IsLowSurrogate(at(end + 1)))
    end += end > 0 ? -1 : 1;
  return std::min(end + 1, Length);
}

int TBaseStrings::FindBreak(int Offset, int Length) {
  const int half = FFontObj->HalfWidth();
  const long long wrapPx = static_cast<long long>(half) * FWrapColumns;
  const long long widest = std::max(TFontObj::MaxCharWidth, half * FTabWidth + half);
  if (static_cast<long long>(Length) * widest <= wrapPx) return Length;

  // The walk stops at the first character that crosses the wrap edge. Every character is at least one
  // pixel wide (a tab at a half width of 1 is exactly 1), so that is at most wrapPx + 1 characters.
  int limit = static_cast<int>(std::min<long long>(Length, wrapPx + 1));
  if (static_cast<int>(FWidthScratch.size()) < limit) FWidthScratch.resize(limit);
  int* widths = FWidthScratch.data();
  long long sum = 0;
  for (int k = 0; k < Length; ++k) {
    int w = CharWidthAt(FBuffer->At(Offset + k), static_cast<int>(sum));
    widths[k] = w;
    sum += w;
    if (sum > wrapPx) return SettleBreak(Offset, Length, k, sum, [widths](int e) { return widths[e]; });
  }
  return Length;
}

int TBaseStrings::QuickBreak(const char16_t* Text, int Offset, int Length, uint32_t* Cells) {
  const long long wrapPx = static_cast<long long>(FFontObj->HalfWidth()) * FWrapColumns;
  long long sum = 0;
  bool tabs = false;
  // The break once character k has crossed the edge.
  const auto settle = [&](int k) {
    if (!tabs)
      return SettleBreak(Offset, Length, k, sum, [Text, Cells](int e) { return static_cast<int>(Cells[Text[e]]); }, Text);
    // A tab's width depends on where it stands: the widths up to the edge, as FindBreak has them.
    if (static_cast<int>(FWidthScratch.size()) <= k) FWidthScratch.resize(k + 1);
    int* widths = FWidthScratch.data();
    int x = 0;
    for (int e = 0; e <= k; ++e) {
      const char16_t ch = Text[e];
      const int cw = ch == u'\t' ? FFontObj->TabWidthAt(x, FTabWidth) : static_cast<int>(Cells[ch]);
      widths[e] = cw;
      x += cw;
    }
    return SettleBreak(Offset, Length, k, sum, [widths](int e) { return widths[e]; }, Text);
  };
  // One character: a tab, a character to measure, or one near the edge.
  const auto one = [&](int k) {
    const char16_t c = Text[k];
    uint32_t w = Cells[c];
    if (w == kUnknownCell) {
      w = static_cast<uint32_t>(CharWidthAt(c, static_cast<int>(sum)));
      if (c != u'\t') Cells[c] = w;
      else tabs = true;
    }
    sum += w;
    return sum > wrapPx;
  };
  int k = 0;
  while (k + 8 <= Length) {
    // Eight at a time while they stay inside the edge; an unknown cell alone passes any edge.
    const char16_t* p = Text + k;
    const uint32_t eight = Cells[p[0]] + Cells[p[1]] + Cells[p[2]] + Cells[p[3]] + Cells[p[4]] + Cells[p[5]] +
                           Cells[p[6]] + Cells[p[7]];
    if (sum + eight <= wrapPx) {
      sum += eight;
      k += 8;
      continue;
    }
    for (const int stop = k + 8; k < stop; ++k)
      if (one(k)) return settle(k);
  }
  for (; k < Length; ++k)
    if (one(k)) return settle(k);
  return Length;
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
  // Built beside the rows in use: when memory runs short, the rows stay as they are (sound, only not
  // wrapped for the new settings) and the failure is reported.
  if (!WrapStampCurrent()) try {
    int n = RowCount();
    auto fresh = std::make_unique<TLineAttrList>(n + n / 64 + 16);
    fresh->ReserveLines(FRows->LineCount() + FRows->LineCount() / 64 + 16);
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
  } catch (const std::bad_alloc&) {
    FLastError = TEditError::OutOfMemory;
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
    // The merged line is a sound row by itself; splitting it may need memory, and when that fails the
    // line stays one (too wide) row rather than half split.
    row = FRows->Items(i);
    row->Changed = changed;
    row->Length = length;
    FRows->SetRowEnd(i, end);
    try {
      int keep = FindBreak(offset, length);
      if (keep < length) {
        TLineAttr rest;
        rest.Dirty = 1;
        rest.RowEnd = end;
        rest.Length = length - keep;
        rest.Changed = changed;
        FRows->Insert(i + 1, rest, offset + keep);
        row = FRows->Items(i);
        row->Length = keep;
        FRows->SetRowEnd(i, 1);
        lastDirty = std::max(lastDirty + 1, i + 1);
        // Rows an earlier edit of the same bracket changed further down move with the new row.
        if (FDirtyLast > i) ++FDirtyLast;
      }
    } catch (const std::bad_alloc&) {
      FLastError = TEditError::OutOfMemory;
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
          FRows->SetRowEnd(r, pieceEnd);  // through the list, so that the line index follows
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
