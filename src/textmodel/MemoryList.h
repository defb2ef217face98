#pragma once

#include <memory>

namespace qarvin {

// A growable array of pointers; a null pointer always follows the last item. The list does not own
// what the pointers point to.
class TMemoryList {
 public:
  explicit TMemoryList(int Capacity = 2);
  TMemoryList(const TMemoryList&) = delete;
  TMemoryList& operator=(const TMemoryList&) = delete;

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  void* Items(int Index) const { return Index >= 0 && Index < FCount ? FItems[Index] : nullptr; }
  void SetItems(int Index, void* P) {
    if (Index >= 0 && Index < FCount) FItems[Index] = P;
  }
  void* Last() const { return FCount > 0 ? FItems[FCount - 1] : nullptr; }

  // Makes room for Count items, so that adding up to that many cannot fail.
  void Reserve(int Count);
  void Add(void* P) { Insert(FCount, P); }
  void Insert(int Index, void* P);
  void Delete(int Index, int Count = 1);
  // Removes and returns the last item (null when empty).
  void* Pop();
  void Clear() { Delete(0, FCount); }
  int IndexOf(const void* P) const;

 private:
  void Grow();
  std::unique_ptr<void*[]> FItems;
  int FCapacity = 0;
  int FCount = 0;
};

}  // namespace qarvin
