/*
 * Owns edit records through two lists that do not free their items. Undo and redo pass a record's
 * pointer from one stack to the other; clearing a stack deletes its records, and a push clears
 * redo.
 */
#include "textmodel/UndoList.h"

#include <memory>
#include <utility>

namespace qarvin {

TUndoList::~TUndoList() { Clear(); }

void TUndoList::Free(TMemoryList& Stack) {
  while (Stack.Count() > 0) delete static_cast<TUndoData*>(Stack.Pop());
}

void TUndoList::Push(const TUndoData& Rec) { Push(TUndoData(Rec)); }

void TUndoList::Reserve() {
  // Push uses the spare up, so the guarantee covers one push per call.
  if (!FSpare) FSpare = std::make_unique<TUndoData>();
  FUndo.Reserve(FUndo.Count() + 1);
  FRedo.Reserve(FRedo.Count() + 1);
}

void TUndoList::Push(TUndoData&& Rec) {
  auto rec = FSpare ? std::move(FSpare) : std::make_unique<TUndoData>();
  *rec = std::move(Rec);
  FUndo.Add(rec.get());
  // Given up only once the list holds it: if Add throws, rec still frees the record.
  rec.release();
  ClearRedo();
}

bool TUndoList::PeekUndo(TUndoData& Rec) const {
  if (!TopUndo()) return false;
  Rec = *TopUndo();
  return true;
}

bool TUndoList::PeekRedo(TUndoData& Rec) const {
  if (!TopRedo()) return false;
  Rec = *TopRedo();
  return true;
}

void TUndoList::UndoToRedo() {
  if (FUndo.Count() == 0) return;
  // Adding first: if that fails, the record is still where it was.
  FRedo.Add(FUndo.Last());
  FUndo.Pop();
}

void TUndoList::RedoToUndo() {
  if (FRedo.Count() == 0) return;
  // As in UndoToRedo, popping first would lose the record if adding threw.
  FUndo.Add(FRedo.Last());
  FRedo.Pop();
}

void TUndoList::ClearUndo() { Free(FUndo); }
void TUndoList::ClearRedo() { Free(FRedo); }
void TUndoList::Clear() {
  Free(FUndo);
  Free(FRedo);
}

}  // namespace qarvin
