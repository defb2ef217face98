#include "textmodel/LineAttrList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/FreshText.h"

namespace qarvin {

namespace {

// Room for Count records, uninitialised (a record is a plain aggregate, created by the first write).
// A large array asks for huge pages before it is first touched, as the text itself does.
TLineAttr* Allocate(int Count) {
  const size_t bytes = static_cast<size_t>(Count) * sizeof(TLineAttr);
  void* p = ::operator new(bytes);  // throws std::bad_alloc
  AdviseFreshMemory(p, bytes);
  return static_cast<TLineAttr*>(p);
}

}  // namespace

void TLineAttrList::TFree::operator()(TLineAttr* P) const { ::operator delete(static_cast<void*>(P)); }

TLineAttrList::TLineAttrList(int Count) { Reserve(std::max(Count, 2)); }

void TLineAttrList::Reserve(int Count) {
  if (Count <= FCapacity) return;
  int live = this->Count();
  std::unique_ptr<TLineAttr[], TFree> fresh(Allocate(Count));
  int tail = live - FGapStart;
  if (FGapStart > 0) std::memcpy(static_cast<void*>(fresh.get()), FItems.get(), sizeof(TLineAttr) * FGapStart);
  int newGap = Count - live;
  if (tail > 0)
    std::memcpy(static_cast<void*>(fresh.get() + FGapStart + newGap), FItems.get() + FGapStart + FGapLength,
                sizeof(TLineAttr) * tail);
  FItems = std::move(fresh);
  FCapacity = Count;
  FGapLength = newGap;
}

void TLineAttrList::Grow(int Needed) {
  if (Needed <= FCapacity) return;
  // Capping the growth below Needed would leave no gap for the next insertion to write into.
  if (Needed > MaxRows || Needed < 0) throw std::length_error("too many rows");
  long long want = std::max<long long>(Needed, static_cast<long long>(FCapacity) + FCapacity / 2 + 16);
  Reserve(static_cast<int>(std::min<long long>(want, MaxRows)));
}

void TLineAttrList::MoveGap(int Index) {
  if (Index == FGapStart) return;
  if (FGapLength > 0) {
    if (Index < FGapStart)
      std::memmove(static_cast<void*>(FItems.get() + Index + FGapLength), FItems.get() + Index,
                   sizeof(TLineAttr) * (FGapStart - Index));
    else
      std::memmove(static_cast<void*>(FItems.get() + FGapStart), FItems.get() + FGapStart + FGapLength,
                   sizeof(TLineAttr) * (Index - FGapStart));
  }
  FGapStart = Index;
}

// Moves the step so that rows <= Row hold absolute offsets and rows > Row are relative.
void TLineAttrList::MoveStep(int Row) {
  int n = Count();
  Row = std::clamp(Row, -1, n - 1);
  if (FStepDelta != 0) {
    if (Row > FStepRow) {
      for (int i = FStepRow + 1; i <= Row; ++i) FItems[Physical(i)].StoredOffset += FStepDelta;
    } else {
      for (int i = Row + 1; i <= FStepRow; ++i) FItems[Physical(i)].StoredOffset -= FStepDelta;
    }
  }
  FStepRow = Row;
  if (FStepRow >= n - 1) FStepDelta = 0;  // nothing is relative any more
}

void TLineAttrList::ShiftOffsets(int Row, int Delta) {
  if (Delta == 0) return;
  int n = Count();
  if (Row >= n - 1) return;
  Row = std::max(Row, -1);
  MoveStep(Row);
  FStepDelta += Delta;
}

void TLineAttrList::OpenRun(int Index) {
  Index = std::clamp(Index, 0, Count());
  MoveGap(Index);
  // Rows from Index on hold offsets relative to the step, and so do the rows the run adds.
  MoveStep(Index - 1);
  FRunRows = 0;
  FRunLine = FLines.LowerBound(Index);
  FRunLinesAt = FLines.Count();
  FLines.OpenRun(FRunLine);
}

void TLineAttrList::CloseRun() {
  // The lines after the run end FRunRows rows further down.
  FLines.Shift(FRunLine + FLines.Count() - FRunLinesAt, FRunRows);
  FRunRows = 0;
}

void TLineAttrList::Insert(int Index, const TLineAttr& Rec, int Offset) {
  int n = Count();
  Index = std::clamp(Index, 0, n);
  if (FGapLength == 0) Grow(n + 1);
  MoveGap(Index);
  FItems[Index] = Rec;
  ++FGapStart;
  --FGapLength;
  // Rows from Index on moved up by one; keep each on its side of the step.
  if (Index <= FStepRow) ++FStepRow;
  else if (FStepRow == n - 1 && FStepDelta == 0) FStepRow = n;  // appending to a fully applied list
  SetOffset(Index, Offset);
  // Lines ending at or below the old row Index moved down with it.
  const int line = FLines.LowerBound(Index);
  FLines.Shift(line, 1);
  if (Rec.RowEnd == 2) FLines.Insert(line, Index);
}

void TLineAttrList::Replace(int Index, const TLineAttr& Rec, int Offset) {
  SetRowEnd(Index, Rec.RowEnd);
  FItems[Physical(Index)] = Rec;
  SetOffset(Index, Offset);
}

void TLineAttrList::SetRowEnd(int Index, uint8_t RowEnd) {
  TLineAttr& r = FItems[Physical(Index)];
  const bool wasBreak = r.RowEnd == 2, isBreak = RowEnd == 2;
  r.RowEnd = RowEnd;
  if (wasBreak == isBreak) return;
  const int line = FLines.LowerBound(Index);
  if (isBreak)
    FLines.Insert(line, Index);
  else
    FLines.Erase(line, 1);
}

void TLineAttrList::Delete(int Index, int Count) {
  int n = this->Count();
  if (Index < 0 || Index >= n || Count <= 0) return;
  Count = std::min(Count, n - Index);
  const int firstLine = FLines.LowerBound(Index);
  FLines.Erase(firstLine, FLines.LowerBound(Index + Count) - firstLine);
  FLines.Shift(firstLine, -Count);
  // Widen the gap over the deleted records from whichever side it is nearer to.
  if (std::abs(FGapStart - (Index + Count)) < std::abs(FGapStart - Index)) {
    MoveGap(Index + Count);
    FGapStart = Index;
  } else {
    MoveGap(Index);
  }
  FGapLength += Count;
  if (FStepRow >= Index + Count)
    FStepRow -= Count;
  else if (FStepRow >= Index)
    FStepRow = Index - 1;
  if (FStepRow >= this->Count() - 1) FStepDelta = 0;
}

void TLineAttrList::Clear() {
  FGapStart = 0;
  FGapLength = FCapacity;
  FStepRow = -1;
  FStepDelta = 0;
  FLines.Clear();
}

void TLineAttrList::ClearParsed(int First, int Last) {
  First = std::max(First, 0);
  Last = std::min(Last, Count() - 1);
  if (First > Last) return;
  // The rows on each side of the gap, physically contiguous.
  for (int i = First, end = std::min(Last + 1, FGapStart); i < end; ++i) FItems[i].Parsed = 0;
  for (int i = std::max(First, FGapStart) + FGapLength, end = Last + 1 + FGapLength; i < end; ++i) FItems[i].Parsed = 0;
}

void TLineAttrList::ClearChanged() {
  for (int i = 0; i < FGapStart; ++i) FItems[i].Changed = 0;
  for (int i = FGapStart + FGapLength; i < FCapacity; ++i) FItems[i].Changed = 0;
}

void TLineAttrList::SwapRows(TLineAttrList& Other) {
  std::swap(FItems, Other.FItems);
  std::swap(FCapacity, Other.FCapacity);
  std::swap(FGapStart, Other.FGapStart);
  std::swap(FGapLength, Other.FGapLength);
  std::swap(FStepRow, Other.FStepRow);
  std::swap(FStepDelta, Other.FStepDelta);
  FLines.Swap(Other.FLines);
}

}  // namespace qarvin
