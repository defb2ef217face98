#pragma once

#include <string>

#include "textmodel/BaseStrings.h"

namespace qarvin::test {

// Every character one cell of 8 pixels, characters from U+1100 on two cells, like a fixed-pitch font.
class TFixedMeasurer : public ICharMeasurer {
 public:
  int MeasureChar(char16_t Ch) override { return Ch >= 0x1100 ? 16 : 8; }
  int FontHeight() override { return 16; }
};

// A proportional font: narrow i and l, wide m and w, full-width glyphs one pixel short of two cells.
class TPropMeasurer : public ICharMeasurer {
 public:
  int MeasureChar(char16_t Ch) override {
    switch (Ch) {
      case u'i':
      case u'l':
        return 3;
      case u'm':
      case u'w':
        return 11;
      default:
        return Ch >= 0x1100 ? 13 : 7;
    }
  }
  int FontHeight() override { return 15; }
};

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c == u'\n') out += "\\n";
    else if (c < 0x80) out += static_cast<char>(c);
    else out += "?";
  }
  return out;
}

// The rows as "text|end" joined by spaces, e.g. "ab|2 cd|0".
inline std::string Rows(const TBaseStrings& m) {
  std::string out;
  for (int r = 0; r < m.RowCount(); ++r) {
    if (r) out += ' ';
    out += Narrow(m.Copy(m.RowOffset(r), m.RowAttr(r)->Length));
    out += '|';
    out += static_cast<char>('0' + m.RowAttr(r)->RowEnd);
  }
  return out;
}

// Compares the model's logical-line index with a count of the rows' line ends; empty when they agree.
inline std::string CheckLineIndex(const TBaseStrings& m) {
  int n = m.RowCount();
  int line = 0, first = 0;
  for (int r = 0; r < n; ++r) {
    if (m.RowToLine(r) != line)
      return "row " + std::to_string(r) + " in line " + std::to_string(m.RowToLine(r)) + " expected " + std::to_string(line);
    if (r == n - 1 || m.RowAttr(r)->RowEnd == 2) {
      if (m.LineToRow(line) != first || m.LineLastRow(line) != r)
        return "line " + std::to_string(line) + " rows " + std::to_string(m.LineToRow(line)) + ".." +
               std::to_string(m.LineLastRow(line)) + " expected " + std::to_string(first) + ".." + std::to_string(r);
      ++line;
      first = r + 1;
    }
  }
  if (m.LineCount() != line) return "line count " + std::to_string(m.LineCount()) + " expected " + std::to_string(line);
  return {};
}

// Checks every invariant of the row index; returns an empty string when all hold.
inline std::string CheckInvariants(const TBaseStrings& m) {
  int n = m.RowCount();
  if (n < 1) return "no rows";
  int expect = 0;
  for (int r = 0; r < n; ++r) {
    const TLineAttr* a = m.RowAttr(r);
    if (m.RowOffset(r) != expect) return "row " + std::to_string(r) + " offset " + std::to_string(m.RowOffset(r)) + " expected " + std::to_string(expect);
    if (a->Length < 0) return "negative length at " + std::to_string(r);
    if ((a->RowEnd == 0) != (r == n - 1)) return "RowEnd 0 not only on the last row at " + std::to_string(r);
    for (int i = 0; i < a->Length; ++i)
      if (m.Chars(expect + i) == u'\n') return "LF inside row " + std::to_string(r);
    if (a->RowEnd == 2 && m.Chars(expect + a->Length) != u'\n') return "no LF after row " + std::to_string(r);
    if (a->RowEnd == 1 && a->Length == 0) return "empty wrapped row " + std::to_string(r);
    expect += a->Length + (a->RowEnd == 2 ? 1 : 0);
  }
  if (expect != m.TextLength()) return "rows end at " + std::to_string(expect) + " of " + std::to_string(m.TextLength());
  if (std::string lines = CheckLineIndex(m); !lines.empty()) return lines;
  auto ap = m.AnchorPoint();
  if (m.RowOffset(ap.Row) + ap.Col != m.AnchorPos()) return "anchor triple inconsistent";
  auto cp = m.CaretPoint();
  if (m.RowOffset(cp.Row) + cp.Col != m.CaretPos()) return "caret triple inconsistent";
  return {};
}

}  // namespace qarvin::test
