/*
 * Turns display rows into an HTML preformatted block whose inline styles carry the colours.
 * Convert and ConvertInPieces both go through Run, which writes the opening tag from the type's
 * defaults, then each row, then the closing tag. For each row the parser fills in column
 * attributes, neighbouring columns with equal attributes are joined into one run, and the run's
 * text is escaped. With a sink, the output string is handed over and emptied between rows, so both
 * ways yield the same text.
 */
#include "output/Source2Html.h"

#include <memory>

#include "syntax/Foundation.h"
#include "syntax/ParseSource.h"
#include "syntax/StringParser.h"

namespace qarvin {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

const char16_t* const kSizeNames[] = {u"xx-small", u"x-small", u"small", u"medium",
                                      u"large",    u"x-large", u"xx-large"};

void AppendAscii(std::u16string& out, const char* s) {
  while (*s) out.push_back(static_cast<char16_t>(*s++));
}

}  // namespace

// Swaps the red and blue bytes before writing six hex digits: 0x00C08040 becomes #4080c0. The top
// byte is dropped.
void AppendHtmlColor(std::u16string& out, uint32_t bgr) {
  static const char kHex[] = "0123456789abcdef";
  const uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
  out.push_back(u'#');
  for (int shift = 20; shift >= 0; shift -= 4) out.push_back(static_cast<char16_t>(kHex[(rgb >> shift) & 0xF]));
}

void AppendHtmlEscaped(std::u16string& out, const char16_t* s, size_t n) {
  // One pass gives what the five replacements in turn give: only the first one, "&", could meet the
  // output of another, and it runs before them.
  size_t plain = 0;
  // Ordinary characters are not copied singly: plain marks where the unwritten stretch begins, and
  // it is flushed before each entity and once more at the end. For a<b that means a, the entity,
  // then b.
  for (size_t i = 0; i < n; ++i) {
    const char* entity = nullptr;
    switch (s[i]) {
      case u'&': entity = "&amp;"; break;
      case u'"': entity = "&quot;"; break;
      case u'<': entity = "&lt;"; break;
      case u'>': entity = "&gt;"; break;
      case u'\u00A9': entity = "&copy;"; break;
      default: continue;
    }
    out.append(s + plain, i - plain);
    AppendAscii(out, entity);
    plain = i + 1;
  }
  out.append(s + plain, n - plain);
}

TSource2Html::TSource2Html(TParseSource& Rows, const TFoundation* Type) : FRows(Rows), FType(Type) {}

void TSource2Html::Convert(std::u16string* Buffer) {
  if (Buffer) Run(*Buffer, nullptr, 0);
}

// An empty sink returns false before anything is converted or any event fires.
bool TSource2Html::ConvertInPieces(const TSink& Sink, size_t ChunkUnits) {
  if (!Sink) return false;
  std::u16string piece;
  // A row's markup may pass the chunk's size: room for that, so that the piece is not reallocated.
  piece.reserve(ChunkUnits + ChunkUnits / 2);
  return Run(piece, &Sink, ChunkUnits);
}

// Returns false only when the sink refuses a piece; OnFinish is then not called, nor OnRow for the
// row that completed the refused piece.
bool TSource2Html::Run(std::u16string& out, const TSink* Sink, size_t ChunkUnits) {
  DefaultTextColor = FType ? FType->Options.TextColor : 0;
  DefaultBackColor = FType ? FType->Options.BackColor : kWhite;
  // Values above 0xFFFFFF are not plain colours, so they fall back to black text and a white
  // background.
  if (DefaultTextColor > kWhite) DefaultTextColor = 0;
  if (DefaultBackColor > kWhite) DefaultBackColor = kWhite;

  AppendAscii(out, "<pre style=\"color: ");
  AppendHtmlColor(out, DefaultTextColor);
  AppendAscii(out, "; background-color: ");
  AppendHtmlColor(out, DefaultBackColor);
  if (!FontName.empty()) {
    AppendAscii(out, "; font-family: ");
    AppendHtmlEscaped(out, FontName.data(), FontName.size());
  }
  // SizeKind is a public field, so it is forced into the seven entries of kSizeNames before it is
  // used as an index.
  const int size = SizeKind < 0 ? 0 : SizeKind > 6 ? 6 : SizeKind;
  AppendAscii(out, "; font-size: ");
  out += kSizeNames[size];
  AppendAscii(out, ";\">\n");

  const int rows = FRows.RowCount();
  if (OnStart) OnStart(rows);
  std::unique_ptr<TStringParser> parser = FType ? FType->CreateParser(FRows) : nullptr;
  for (int row = 0; row < rows; ++row) {
    const int len = FRows.RowLength(row);
    const TColumnAttr* attrs = nullptr;
    if (parser) {
      // A failure costs only this row its colours; the conversion carries on with the next one.
      try {
        parser->ColorRow(row);
        attrs = ColumnAttrBuffer();
      } catch (...) {
        attrs = nullptr;  // a row the parser cannot colour is written plain
      }
    }
    const char16_t* chars = len > 0 ? FRows.CharPtr(FRows.RowOffset(row), len) : nullptr;
    int i = 0;
    while (i < len) {
      uint32_t fore = DefaultTextColor, back = DefaultBackColor;
      uint8_t style = 0;
      // Gives the effective colours of column k: without attributes, or with a colour above
      // 0xFFFFFF, the defaults apply. Comparing effective values lets an explicit default colour
      // join a run that has none.
      auto colorsAt = [&](int k, uint32_t& f, uint32_t& b, uint8_t& st) {
        f = DefaultTextColor;
        b = DefaultBackColor;
        st = 0;
        if (!attrs) return;
        if (attrs[k].Fore <= kWhite) f = attrs[k].Fore;
        if (attrs[k].Back <= kWhite) b = attrs[k].Back;
        st = attrs[k].Style & 7;
      };
      colorsAt(i, fore, back, style);
      int j = i + 1;
      // Extends the run to the first column that looks different, so j is one past its end. Since
      // j starts at i + 1, every round consumes at least one character.
      for (; j < len; ++j) {
        uint32_t f, b;
        uint8_t st;
        colorsAt(j, f, b, st);
        if (f != fore || b != back || st != style) break;
      }
      const bool foreDiffers = fore != DefaultTextColor, backDiffers = back != DefaultBackColor;
      // Only a colour that differs from the block's own needs a span; a run that is merely bold
      // gets just its style tag.
      const bool span = foreDiffers || backDiffers;
      if (foreDiffers && backDiffers) {
        AppendAscii(out, "<span style=\"color: ");
        AppendHtmlColor(out, fore);
        AppendAscii(out, "; background-color: ");
        AppendHtmlColor(out, back);
        AppendAscii(out, "\">");
      } else if (foreDiffers) {
        AppendAscii(out, "<span style=\"color: ");
        AppendHtmlColor(out, fore);
        AppendAscii(out, "\">");
      } else if (backDiffers) {
        AppendAscii(out, "<span style=\"background-color: ");
        AppendHtmlColor(out, back);
        AppendAscii(out, "\">");
      }
      if (style & 1) AppendAscii(out, "<b>");
      if (style & 2) AppendAscii(out, "<i>");
      if (style & 4) AppendAscii(out, "<u>");
      AppendHtmlEscaped(out, chars + i, static_cast<size_t>(j - i));
      // Closing tags mirror the opening order, so the elements nest properly.
      if (style & 4) AppendAscii(out, "</u>");
      if (style & 2) AppendAscii(out, "</i>");
      if (style & 1) AppendAscii(out, "</b>");
      if (span) AppendAscii(out, "</span>");
      i = j;
    }
    out.push_back(u'\n');
    // The size is checked only after a complete row, so a piece can exceed ChunkUnits but never
    // splits a row.
    if (Sink && out.size() >= ChunkUnits) {
      if (!(*Sink)(out)) return false;
      out.clear();
    }
    if (OnRow) OnRow(row);
  }
  AppendAscii(out, "</pre>\n");
  // The closing tag is always in this last piece, so it is never empty, even for a text without
  // rows.
  if (Sink && !(*Sink)(out)) return false;
  if (OnFinish) OnFinish();
  return true;
}

}  // namespace qarvin
