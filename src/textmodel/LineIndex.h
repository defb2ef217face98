#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qarvin {

// The rows after which an LF follows (RowEnd 2), ascending: entry k is the last row of logical line k,
// so line k + 1 starts one row below it. That gives line -> row in O(1), row -> line by binary search and
// the line count as Count() + 1, for 4 bytes per logical line.
//
// Like the row records, the entries sit in one array with a gap at the last change, and entries after a
// moving step hold their row relative to a delta that is applied lazily (entries > FStepIndex hold
// Row - FStepDelta). Rows inserted or deleted above many lines therefore cost only the distance from the
// previous change, never a pass over every following line.
class TLineIndex {
 public:
  TLineIndex() = default;
  TLineIndex(const TLineIndex&) = delete;
  TLineIndex& operator=(const TLineIndex&) = delete;

  int Count() const { return FCapacity - FGapLength; }
  int At(int Index) const {
    return FItems[Physical(Index)] + (Index > FStepIndex ? FStepDelta : 0);
  }
  // The number of entries below Row: the logical line that Row belongs to.
  int LowerBound(int Row) const;
  void Insert(int Index, int Row);
  void Erase(int Index, int Count);
  // Adds Delta to every entry from Index on.
  void Shift(int Index, int Delta);
  void Clear();
  // Entries inserted one after another at Index, cheaper than Insert: OpenRun(Index), then RunAdd once
  // per entry (Row in the numbering after the run), then Shift(Index + added, rows added before the
  // entries that follow). In between, the entries after the run are not up to date.
  void OpenRun(int Index) {
    MoveGap(Index);
    MoveStep(Index - 1);
  }
  void RunAdd(int Row) {
    if (FGapLength == 0) EnsureRoom(1);
    // Past the step: stored relative to it, like every entry after the run.
    FItems[FGapStart] = Row - FStepDelta;
    ++FGapStart;
    --FGapLength;
  }
  void Reserve(int Count);
  // Room for Extra more entries, growing by half at least.
  void EnsureRoom(int Extra) {
    if (FGapLength < Extra)
      Reserve(static_cast<int>(std::min<long long>(std::max<long long>(static_cast<long long>(Count()) + Extra,
                                                                        FCapacity + FCapacity / 2 + 16),
                                                   0x7FFFFFF0LL / sizeof(int32_t))));
  }
  void Swap(TLineIndex& Other);

  size_t MemoryBytes() const { return static_cast<size_t>(FCapacity) * sizeof(int32_t); }

 private:
  int Physical(int Index) const { return Index < FGapStart ? Index : Index + FGapLength; }
  void SetAt(int Index, int Row) {
    FItems[Physical(Index)] = Row - (Index > FStepIndex ? FStepDelta : 0);
  }
  void MoveGap(int Index);
  void MoveStep(int Index);
  void AddToRange(int From, int To, int Delta);

  std::unique_ptr<int32_t[]> FItems;
  int FCapacity = 0;
  int FGapStart = 0;
  int FGapLength = 0;
  int FStepIndex = -1;  // entries after this one hold rows relative to FStepDelta
  int FStepDelta = 0;
  mutable int FHint = 0;  // the last answer of LowerBound
};

}  // namespace qarvin
