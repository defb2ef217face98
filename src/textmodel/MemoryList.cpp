/*
 * Keeps pointers packed at the front of a zero-filled array, with null in the slot after the last
 * one. Insertions double the array when needed, then shift the tail up; removals shift it down and
 * keep the storage.
 */
#include "textmodel/MemoryList.h"

#include <algorithm>
#include <cstring>

namespace qarvin {

TMemoryList::TMemoryList(int Capacity) {
  // At least 2, since doubling from 0 would never end.
  FCapacity = std::max(Capacity, 2);
  FItems.reset(new void*[FCapacity]());
}

void TMemoryList::Grow() {
  // Room for the new item and the null after it: with capacity 2 and one item, 3 slots are needed,
  // so the capacity becomes 4.
  int cap = FCapacity;
  while (cap < FCount + 2) cap *= 2;
  if (cap == FCapacity) return;
  std::unique_ptr<void*[]> fresh(new void*[cap]());
  std::memcpy(fresh.get(), FItems.get(), sizeof(void*) * FCount);
  FItems = std::move(fresh);
  FCapacity = cap;
}

void TMemoryList::Reserve(int Count) {
  // One slot more for the null; Grow then finds enough room for insertions up to Count.
  if (Count + 1 <= FCapacity) return;
  int cap = FCapacity;
  while (cap < Count + 1) cap *= 2;
  std::unique_ptr<void*[]> fresh(new void*[cap]());
  std::memcpy(fresh.get(), FItems.get(), sizeof(void*) * FCount);
  FItems = std::move(fresh);
  FCapacity = cap;
}

void TMemoryList::Insert(int Index, void* P) {
  Index = std::clamp(Index, 0, FCount);
  Grow();
  std::memmove(FItems.get() + Index + 1, FItems.get() + Index, sizeof(void*) * (FCount - Index));
  FItems[Index] = P;
  ++FCount;
  FItems[FCount] = nullptr;
}

void TMemoryList::Delete(int Index, int Count) {
  if (Index < 0 || Index >= FCount || Count <= 0) return;
  Count = std::min(Count, FCount - Index);
  std::memmove(FItems.get() + Index, FItems.get() + Index + Count, sizeof(void*) * (FCount - Index - Count));
  FCount -= Count;
  FItems[FCount] = nullptr;
}

void* TMemoryList::Pop() {
  if (FCount == 0) return nullptr;
  void* p = FItems[--FCount];
  FItems[FCount] = nullptr;
  return p;
}

int TMemoryList::IndexOf(const void* P) const {
  for (int i = 0; i < FCount; ++i)
    if (FItems[i] == P) return i;
  return -1;
}

}  // namespace qarvin
