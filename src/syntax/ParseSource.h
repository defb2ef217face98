#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textmodel/RowState.h"

namespace qarvin {

// What the syntax parser needs from a text model: rows, their characters and a place for each row's end
// state. The document model implements it; so does TTextRows below for texts that are not documents.
class TParseSource {
 public:
  virtual ~TParseSource() = default;
  virtual int RowCount() const = 0;
  virtual int TextLength() const = 0;
  virtual int RowOffset(int Row) const = 0;
  // Characters of the row, not counting the LF that follows it.
  virtual int RowLength(int Row) const = 0;
  // 0 last row, 1 wrapped (the line continues on the next row), 2 an LF follows.
  virtual uint8_t RowEnd(int Row) const = 0;
  // The row's end state as an index into RowStates(), and whether it has been parsed since the row was made.
  virtual uint32_t RowState(int Row) const = 0;
  virtual uint8_t RowParsed(int Row) const = 0;
  virtual void SetRowState(int Row, uint32_t State, uint8_t Parsed) = 0;
  // Marks rows First..Last (within the rows) not parsed, keeping their states.
  virtual void ClearParsed(int First, int Last) {
    for (int r = First; r <= Last; ++r) SetRowState(r, RowState(r), 0);
  }
  // Count contiguous characters from Pos, valid until the text changes.
  virtual const char16_t* CharPtr(int Pos, int Count) = 0;
  virtual TRowStatePool& RowStates() = 0;
};

// A text held in one string, split into rows at LF and, with a wrap width, every WrapWidth characters.
// Used to colour texts that are not documents, and by tests and benchmarks.
class TTextRows : public TParseSource {
 public:
  explicit TTextRows(std::u16string Text = {}, int WrapWidth = 0);

  const std::u16string& Text() const { return FText; }
  // Replaces Count characters at Pos. Rows above and below the changed lines keep their states; the rows
  // of the changed lines are unparsed. Returns the first and last row of the changed lines.
  std::pair<int, int> Replace(int Pos, int Count, const std::u16string& S);
  // The row holding Pos.
  int RowOf(int Pos) const;

  int RowCount() const override { return static_cast<int>(FRows.size()); }
  int TextLength() const override { return static_cast<int>(FText.size()); }
  int RowOffset(int Row) const override { return FRows[static_cast<size_t>(Row)].Offset; }
  int RowLength(int Row) const override { return FRows[static_cast<size_t>(Row)].Length; }
  uint8_t RowEnd(int Row) const override { return FRows[static_cast<size_t>(Row)].End; }
  uint32_t RowState(int Row) const override { return FRows[static_cast<size_t>(Row)].State; }
  uint8_t RowParsed(int Row) const override { return FRows[static_cast<size_t>(Row)].Parsed; }
  void SetRowState(int Row, uint32_t State, uint8_t Parsed) override {
    FRows[static_cast<size_t>(Row)].State = State;
    FRows[static_cast<size_t>(Row)].Parsed = Parsed;
  }
  const char16_t* CharPtr(int Pos, int) override { return FText.data() + Pos; }
  TRowStatePool& RowStates() override { return FStates; }

 private:
  struct TRow {
    int Offset = 0;
    int Length = 0;
    uint8_t End = 0;
    uint8_t Parsed = 0;
    uint32_t State = 0;
  };
  void BuildRows(std::vector<TRow>& Rows) const;

  std::u16string FText;
  int FWrapWidth;
  std::vector<TRow> FRows;
  TRowStatePool FStates;
};

}  // namespace qarvin
