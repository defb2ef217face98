#include "textmodel/LineIndex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qarvin {

void TLineIndex::Reserve(int Count) {
  if (Count <= FCapacity) return;
  const int live = this->Count();
  std::unique_ptr<int32_t[]> fresh(new int32_t[Count]);
  const int tail = live - FGapStart;
  if (FGapStart > 0) std::memcpy(fresh.get(), FItems.get(), sizeof(int32_t) * FGapStart);
  const int newGap = Count - live;
  if (tail > 0)
    std::memcpy(fresh.get() + FGapStart + newGap, FItems.get() + FGapStart + FGapLength, sizeof(int32_t) * tail);
  FItems = std::move(fresh);
  FCapacity = Count;
  FGapLength = newGap;
}

void TLineIndex::MoveGap(int Index) {
  if (Index == FGapStart) return;
  if (FGapLength > 0) {
    if (Index < FGapStart)
      std::memmove(FItems.get() + Index + FGapLength, FItems.get() + Index, sizeof(int32_t) * (FGapStart - Index));
    else
      std::memmove(FItems.get() + FGapStart, FItems.get() + FGapStart + FGapLength,
                   sizeof(int32_t) * (Index - FGapStart));
  }
  FGapStart = Index;
}

// Adds Delta to the stored entries From..To-1, in the two runs on either side of the gap.
void TLineIndex::AddToRange(int From, int To, int Delta) {
  auto add = [&](int a, int b) {
    int32_t* p = FItems.get();
    for (int i = a; i < b; ++i) p[i] += Delta;
  };
  add(From, std::min(To, FGapStart));
  add(std::max(From, FGapStart) + FGapLength, To + FGapLength);
}

// Moves the step so that entries <= Index hold absolute rows and entries > Index relative ones.
void TLineIndex::MoveStep(int Index) {
  const int n = Count();
  Index = std::clamp(Index, -1, n - 1);
  if (FStepDelta != 0) {
    if (Index > FStepIndex)
      AddToRange(FStepIndex + 1, Index + 1, FStepDelta);
    else
      AddToRange(Index + 1, FStepIndex + 1, -FStepDelta);
  }
  FStepIndex = Index;
  if (FStepIndex >= n - 1) FStepDelta = 0;  // nothing is relative any more
}

int TLineIndex::LowerBound(int Row) const {
  int n = Count();
  // Rows are mostly appended or looked up near the end of the text: skip the search there.
  if (n == 0 || At(n - 1) < Row) return n;
  // A pasted block inserts its rows one below the other: try the answer of the last search and the one
  // after it before searching.
  for (int k = FHint; k <= FHint + 1; ++k)
    if (k >= 0 && k < n && At(k) >= Row && (k == 0 || At(k - 1) < Row)) return FHint = k;
  int lo = 0;
  while (lo < n) {
    const int mid = lo + (n - lo) / 2;
    if (At(mid) < Row)
      lo = mid + 1;
    else
      n = mid;
  }
  return FHint = lo;
}

void TLineIndex::Insert(int Index, int Row) {
  const int n = Count();
  Index = std::clamp(Index, 0, n);
  if (FGapLength == 0) {
    const long long want = std::max<long long>(n + 1, static_cast<long long>(FCapacity) + FCapacity / 2 + 16);
    Reserve(static_cast<int>(std::min<long long>(want, 0x7FFFFFF0LL / sizeof(int32_t))));
  }
  MoveGap(Index);
  ++FGapStart;
  --FGapLength;
  // Entries from Index on moved up by one; keep each on its side of the step.
  if (Index <= FStepIndex)
    ++FStepIndex;
  else if (FStepIndex == n - 1 && FStepDelta == 0)
    FStepIndex = n;  // appending to a fully applied index
  SetAt(Index, Row);
}

void TLineIndex::Erase(int Index, int Count) {
  const int n = this->Count();
  if (Index < 0 || Index >= n || Count <= 0) return;
  Count = std::min(Count, n - Index);
  // Widen the gap over the erased entries from whichever side it is nearer to.
  if (std::abs(FGapStart - (Index + Count)) < std::abs(FGapStart - Index)) {
    MoveGap(Index + Count);
    FGapStart = Index;
  } else {
    MoveGap(Index);
  }
  FGapLength += Count;
  if (FStepIndex >= Index + Count)
    FStepIndex -= Count;
  else if (FStepIndex >= Index)
    FStepIndex = Index - 1;
  if (FStepIndex >= this->Count() - 1) FStepDelta = 0;
}

void TLineIndex::Shift(int Index, int Delta) {
  if (Delta == 0 || Index >= Count()) return;
  MoveStep(std::max(Index, 0) - 1);
  FStepDelta += Delta;
}

void TLineIndex::Clear() {
  FGapStart = 0;
  FGapLength = FCapacity;
  FStepIndex = -1;
  FStepDelta = 0;
}

void TLineIndex::Swap(TLineIndex& Other) {
  std::swap(FItems, Other.FItems);
  std::swap(FCapacity, Other.FCapacity);
  std::swap(FGapStart, Other.FGapStart);
  std::swap(FGapLength, Other.FGapLength);
  std::swap(FStepIndex, Other.FStepIndex);
  std::swap(FStepDelta, Other.FStepDelta);
}

}  // namespace qarvin
