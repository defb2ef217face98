#pragma once

// Small helpers the control uses over the text model and the file type, kept in one place so the
// control's code reads in the terms of its own behaviour.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "syntax/Foundation.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {

class TOnigRegexp;

struct TCaret {
  int Pos = 0;
  int Col = 0;
  int Row = 0;
};

inline TCaret CaretOf(const TBaseStrings& s) {
  const TTextPoint p = s.CaretPoint();
  return {s.CaretPos(), p.Col, p.Row};
}
inline TCaret AnchorOf(const TBaseStrings& s) {
  const TTextPoint p = s.AnchorPoint();
  return {s.AnchorPos(), p.Col, p.Row};
}
inline TCaret PointOfPos(const TBaseStrings& s, int pos) {
  const TTextPoint p = s.PosToPoint(pos);
  return {pos, p.Col, p.Row};
}

inline int RowCountAtBegin(const TBaseStrings& s) { return s.RowCountAtBegin(); }
inline int DirtyFirst(const TBaseStrings& s) { return s.DirtyFirst(); }
inline int DirtyLast(const TBaseStrings& s) { return s.DirtyLast(); }
inline int ModelWrapWidth(const TBaseStrings& s) { return s.WrapWidth(); }
inline int WrapTabWidth(const TBaseStrings& s) { return s.TabWidth(); }
inline bool BoxModeOf(const TBaseStrings& s) { return s.BoxMode(); }
inline void SetBoxModeOf(TBaseStrings& s, bool on) { s.SetBoxMode(on); }
inline bool ReadOnlyOf(const TBaseStrings& s) { return s.ReadOnly(); }
inline void SetReadOnlyOf(TBaseStrings& s, bool on) { s.SetReadOnly(on); }
inline bool OverWriteOf(const TBaseStrings& s) { return s.OverWrite(); }
inline void SetOverWriteOf(TBaseStrings& s, bool on) { s.SetOverWrite(on); }
inline void SetSavePointIfAny(TBaseStrings& s) { s.SetSavePoint(); }
inline void MoveSelTextOf(TBaseStrings& s, int col, int row) { s.MoveSelText(col, row); }
// A font change keeps the wrap width but still needs every row measured again.
inline void ForceRewrapAll(TBaseStrings& s) { s.SetWrapWidth(s.WrapWidth()); }
inline void DisconnectModel(TBaseStrings& s) {
  s.OnChange = nullptr;
  s.OnChanging = nullptr;
  s.OnModify = nullptr;
  s.OnRewrap = nullptr;
  s.OnTextChange = nullptr;
  s.OnMarkChange = nullptr;
}
// Measuring may fill the width cache, which is why the model's call is not const.
inline std::pair<int, int> SelColsOf(const TBaseStrings& s, int row) {
  const TSelCols c = const_cast<TBaseStrings&>(s).SelColsInRow(row);
  return {c.X, c.Y};
}

// Logical lines of the text, and the line a row belongs to (the model keeps the index: no row walk).
inline int LogicalLineCount(const TBaseStrings& s) { return s.LineCount(); }
inline int LineOfRow(const TBaseStrings& s, int row) { return s.RowToLine(row); }
// The first and the last row of the logical line that Row belongs to.
inline int LineFirstRowOf(const TBaseStrings& s, int row) { return s.LineToRow(s.RowToLine(row)); }
inline int LineLastRowOf(const TBaseStrings& s, int row) { return s.LineLastRow(s.RowToLine(row)); }

// ---- the file type
std::vector<std::pair<int, uint32_t>> VertLinesOf(const TFoundation* type);
void SelectionColors(const TFoundation* type, uint32_t& fore, uint32_t& back);
void SearchMatchColors(const TFoundation* type, uint32_t& fore, uint32_t& back, uint8_t& style);
uint32_t BracketColorOf(const TFoundation* type);
// The matching bracket of the one at (or just before) Pos, by the type's highlight switches.
void FindBracketPair(const TFoundation* type, TBaseStrings& s, int pos, int& p1, int& p2);

// The matcher of a highlight pattern. The pattern is compiled when it or the flags change, not for each
// row that is painted.
class THighlightMatcher {
 public:
  THighlightMatcher();
  ~THighlightMatcher();
  // Calls Found(from, to) for each match of Pattern in Text[0..Length) under the search flags (bit 0 match
  // case, bit 1 whole word, bit 2 escape sequences, bit 3 regular expression).
  void ForEachMatch(const std::u16string& pattern, int flags, const char16_t* text, int length,
                    const std::function<void(int, int)>& found);
  // How often a pattern was compiled.
  int Compilations() const { return FCompilations; }

 private:
  std::unique_ptr<TOnigRegexp> FRegex;
  std::u16string FPattern;
  int FFlags = -1;
  bool FValid = false;
  int FCompilations = 0;
};

}  // namespace qarvin
