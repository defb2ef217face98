/*
 * Lets the parser work directly on a TBaseStrings by forwarding each call, without a copy of the
 * text or of the states. The model is held by reference and must outlive this object.
 */
#pragma once

#include "syntax/ParseSource.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {

// The parser's view of a document model: rows, characters and the per-row end states kept in the rows.
class TModelParseSource : public TParseSource {
 public:
  explicit TModelParseSource(TBaseStrings& strings) : FStrings(strings) {}

  int RowCount() const override { return FStrings.RowCount(); }
  int TextLength() const override { return FStrings.TextLength(); }
  int RowOffset(int row) const override { return FStrings.RowOffset(row); }
  int RowLength(int row) const override { return FStrings.RowAttr(row)->Length; }
  uint8_t RowEnd(int row) const override { return FStrings.RowAttr(row)->RowEnd; }
  uint32_t RowState(int row) const override { return FStrings.RowAttr(row)->State; }
  uint8_t RowParsed(int row) const override { return FStrings.RowAttr(row)->Parsed; }
  // State and parsed flag are written into the model's own row, so they outlive the parser and are
  // seen by any other source over the same model. The row must exist.
  void SetRowState(int row, uint32_t state, uint8_t parsed) override {
    TLineAttr* a = FStrings.RowAttr(row);
    a->State = state;
    a->Parsed = parsed;
  }
  const char16_t* CharPtr(int pos, int count) override { return FStrings.CharPtr(pos, count); }
  TRowStatePool& RowStates() override { return FStrings.RowStates(); }

 private:
  TBaseStrings& FStrings;
};

}  // namespace qarvin
