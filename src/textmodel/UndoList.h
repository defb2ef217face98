#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "textmodel/MemoryList.h"

namespace qarvin {

// One recorded edit: at Pos, OldText was replaced by NewText.
struct TUndoData {
  int Pos = 0;
  int OldAnchor = 0;
  int OldCaret = 0;
  int NewAnchor = 0;
  int NewCaret = 0;
  std::u16string OldText;
  std::u16string NewText;
  // The marks the edit could move, from MarksFrom up to the end of the replaced text, before and after
  // it: undo and redo put them back exactly.
  int MarksFrom = 0;
  std::vector<int> OldMarks;
  std::vector<int> NewMarks;
  std::vector<int> Spare;
  uint8_t LineBreakBefore = 2;
  uint8_t LineBreakAfter = 2;
  // A text that the document itself holds at Pos (the new text of a record on the undo stack, the old
  // text of a record on the redo stack) need not be kept twice: the model stores only its length here
  // (>= 0) and reads it back from the buffer when the record changes stacks. -1: the string holds it.
  int OldLength = -1;
  int NewLength = -1;

  int OldSize() const { return OldLength >= 0 ? OldLength : static_cast<int>(OldText.size()); }
  int NewSize() const { return NewLength >= 0 ? NewLength : static_cast<int>(NewText.size()); }
};

// The undo and redo stacks. There is no grouping and no limit: one user action is one record.
class TUndoList {
 public:
  TUndoList() = default;
  ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  // Stores a copy of Rec on the undo stack and ends the redo chain.
  void Push(const TUndoData& Rec);
  void Push(TUndoData&& Rec);
  // Takes now what the next Push and a move of one record between the stacks need, so that they cannot
  // fail once an edit has changed the text.
  void Reserve();
  bool CanUndo() const { return FUndo.Count() > 0; }
  bool CanRedo() const { return FRedo.Count() > 0; }
  int UndoCount() const { return FUndo.Count(); }
  int RedoCount() const { return FRedo.Count(); }
  bool PeekUndo(TUndoData& Rec) const;
  bool PeekRedo(TUndoData& Rec) const;
  // The top records in place (null when the stack is empty).
  TUndoData* TopUndo() const { return static_cast<TUndoData*>(FUndo.Last()); }
  TUndoData* TopRedo() const { return static_cast<TUndoData*>(FRedo.Last()); }
  void UndoToRedo();
  void RedoToUndo();
  void ClearUndo();
  void ClearRedo();
  void Clear();

 private:
  static void Free(TMemoryList& Stack);
  TMemoryList FUndo;
  TMemoryList FRedo;
  std::unique_ptr<TUndoData> FSpare;  // the record the next Push fills
};

}  // namespace qarvin
