/*
 * Lets the syntax parser work directly on a live document, with no copy of its text. Each call is
 * forwarded to the wrapped TBaseStrings, and a row's state and parsed flag are read and written in
 * place in its attribute record.
 */
#pragma once

#include "syntax/ParseSource.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {

// A document's text model as the parser sees it: the row records hold the state indexes.
class TBaseStringsSource final : public TParseSource {
 public:
  explicit TBaseStringsSource(TBaseStrings& Strings) : FStrings(Strings) {}

  int RowCount() const override { return FStrings.RowCount(); }
  int TextLength() const override { return FStrings.TextLength(); }
  int RowOffset(int Row) const override { return FStrings.RowOffset(Row); }
  int RowLength(int Row) const override { return FStrings.RowAttr(Row)->Length; }
  uint8_t RowEnd(int Row) const override { return FStrings.RowAttr(Row)->RowEnd; }
  uint32_t RowState(int Row) const override { return FStrings.RowAttr(Row)->State; }
  uint8_t RowParsed(int Row) const override { return FStrings.RowAttr(Row)->Parsed; }
  void SetRowState(int Row, uint32_t State, uint8_t Parsed) override {
    TLineAttr* a = FStrings.RowAttr(Row);
    a->State = State;
    a->Parsed = Parsed;
  }
  // Replaces the base class's row-by-row loop with a single range call.
  void ClearParsed(int First, int Last) override { FStrings.Rows()->ClearParsed(First, Last); }
  const char16_t* CharPtr(int Pos, int Count) override { return FStrings.CharPtr(Pos, Count); }
  TRowStatePool& RowStates() override { return FStrings.RowStates(); }

 private:
  // Held by reference, so the model must outlive this adapter.
  TBaseStrings& FStrings;
};

}  // namespace qarvin
