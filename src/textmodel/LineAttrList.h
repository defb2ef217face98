#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "textmodel/LineIndex.h"
#include "textmodel/RowState.h"

namespace qarvin {

// One display row. Rows are plain records held by value: no heap memory per row. The parser's state at
// the row's end lives in the model's TRowStatePool; the row keeps its index.
struct TLineAttr {
  uint8_t Dirty = 0;    // the row must be re-wrapped
  uint8_t RowEnd = 0;   // 0 last row, 1 wrapped (the line continues), 2 an LF follows
  uint8_t Changed = 0;  // edited since the last save
  uint8_t Parsed = 0;   // the parser flag; reset when an edit or a re-wrap makes the row
  // The row's buffer offset as stored: rows past the list's pending step hold it relative to that step,
  // so always read and write offsets through TLineAttrList::Offset / TBaseStrings::RowOffset.
  int32_t StoredOffset = 0;
  int32_t Length = 0;   // characters, not counting the LF that follows
  uint32_t State = 0;   // index into the row-state pool
};
static_assert(sizeof(TLineAttr) == 16, "row records must stay small");

// The row index: row records in row order, and the logical lines over them (TLineIndex), kept in step by
// every insertion and deletion. A row's RowEnd must change only through SetRowEnd or Replace: writing it
// through Items() would leave the line index behind.
//
// The records sit in one array with a gap at the last edit, and offsets after a moving step row are kept
// relative to a delta that is applied lazily (rows > FStepRow hold Offset - FStepDelta). An edit therefore
// touches only the rows between the previous edit and this one, never every following row.
class TLineAttrList {
 public:
  // The most rows the list holds: more than the longest text can make (every row but the last has at
  // least one character or its line end), so that the text's own limit is the one that is met.
  static constexpr int MaxRows = 0x7FFFFFF0;

  // Reserves room for Count rows.
  explicit TLineAttrList(int Count = 0);
  TLineAttrList(const TLineAttrList&) = delete;
  TLineAttrList& operator=(const TLineAttrList&) = delete;

  int Count() const { return FCapacity - FGapLength; }
  // The live record; callers modify it in place (all but RowEnd). Valid until rows are inserted or deleted.
  TLineAttr* Items(int Index) { return &FItems[Physical(Index)]; }
  const TLineAttr* Items(int Index) const { return &FItems[Physical(Index)]; }
  int Offset(int Index) const {
    return FItems[Physical(Index)].StoredOffset + (Index > FStepRow ? FStepDelta : 0);
  }
  void SetOffset(int Index, int Offset) {
    FItems[Physical(Index)].StoredOffset = Offset - (Index > FStepRow ? FStepDelta : 0);
  }

  // The row index of a live record, -1 for anything else.
  int IndexOf(const TLineAttr* P) const {
    if (P < FItems.get() || P >= FItems.get() + FCapacity) return -1;
    int phys = static_cast<int>(P - FItems.get());
    if (phys < FGapStart) return phys;
    return phys >= FGapStart + FGapLength ? phys - FGapLength : -1;
  }
  void Add(const TLineAttr& Rec, int Offset) { Insert(Count(), Rec, Offset); }
  void Insert(int Index, const TLineAttr& Rec, int Offset);
  void Delete(int Index, int Count = 1);
  void Clear();
  // Overwrites the record at Index (its RowEnd included) and its offset.
  void Replace(int Index, const TLineAttr& Rec, int Offset);
  void SetRowEnd(int Index, uint8_t RowEnd);

  // ---- logical lines: a line is the rows up to and including one with RowEnd 2, or up to the last row
  int LineCount() const { return FLines.Count() + 1; }
  // The first and the last row of Line (clamped to the lines there are).
  int LineToRow(int Line) const {
    return Line <= 0 ? 0 : (Line < LineCount() ? FLines.At(Line - 1) + 1 : LineToRow(LineCount() - 1));
  }
  int LineLastRow(int Line) const {
    return Line < 0 ? LineLastRow(0) : (Line < FLines.Count() ? FLines.At(Line) : Count() - 1);
  }
  // The line that Row belongs to.
  int RowToLine(int Row) const { return FLines.LowerBound(Row); }
  void ReserveLines(int Count) { FLines.Reserve(Count); }
  // Makes room for Extra more logical lines (grows geometrically), so that inserting rows cannot fail
  // in the line index.
  void EnsureLineRoom(int Extra) { FLines.EnsureRoom(Extra); }
  void Reserve(int Count);
  // Makes room for Extra more rows without moving records later (grows geometrically). Throws
  // std::length_error beyond MaxRows, and std::bad_alloc, leaving the rows as they were.
  void EnsureRoom(int Extra) {
    if (FGapLength < Extra) Grow(Count() + Extra);
  }
  // Adds Delta to the offset of every row after Row (Row = -1: every row).
  void ShiftOffsets(int Row, int Delta);

  // Rows inserted one after another from Index on, for a large insertion: cheaper than Insert, which
  // keeps the line index up to date row by row. OpenRun(Index), RunAdd per row (may throw
  // std::bad_alloc, keeping the rows added so far), then CloseRun; nothing else in between. Like Insert,
  // the rows after the run keep their offsets.
  void OpenRun(int Index);
  void RunAdd(const TLineAttr& Rec, int Offset) {
    if (FGapLength == 0) Grow(Count() + 1);
    TLineAttr& r = FItems[FGapStart];
    r = Rec;
    r.StoredOffset = Offset - FStepDelta;
    if (Rec.RowEnd == 2) FLines.RunAdd(FGapStart);
    ++FGapStart;
    --FGapLength;
    ++FRunRows;
  }
  int RunRows() const { return FRunRows; }
  void CloseRun();
  // Makes every stored offset absolute (used before handing the whole list over).
  void ApplyStep() { MoveStep(Count() - 1); }

  // Passes over many rows that change only flags, straight over the records (a whole document's rows
  // are walked this way after every load): Parsed = 0 on rows First..Last (clamped), Changed = 0 on all.
  void ClearParsed(int First, int Last);
  void ClearChanged();

  // Exchanges rows and their line index (not the state pool) with another list.
  void SwapRows(TLineAttrList& Other);

  TRowStatePool& States() { return FStates; }
  const TRowStatePool& States() const { return FStates; }

  // The row records and the line index.
  size_t MemoryBytes() const { return static_cast<size_t>(FCapacity) * sizeof(TLineAttr) + FLines.MemoryBytes(); }
  int CapacityRows() const { return FCapacity; }

 private:
  int Physical(int Index) const { return Index < FGapStart ? Index : Index + FGapLength; }
  void MoveGap(int Index);
  void Grow(int Needed);
  void MoveStep(int Row);

  // Row memory is never read before it is written (only live records are), so it is taken from the
  // system without being constructed: a large list is written once, not zeroed first.
  struct TFree {
    void operator()(TLineAttr* P) const;
  };
  std::unique_ptr<TLineAttr[], TFree> FItems;
  int FCapacity = 0;
  int FGapStart = 0;
  int FGapLength = 0;
  int FStepRow = -1;  // rows after this one hold offsets relative to FStepDelta
  int FStepDelta = 0;
  TLineIndex FLines;
  TRowStatePool FStates;
  int FRunRows = 0;       // rows added by the open run
  int FRunLine = 0;       // where the open run's line entries start
  int FRunLinesAt = 0;    // the line index's size when the run opened
};

}  // namespace qarvin
