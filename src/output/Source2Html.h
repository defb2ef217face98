#pragma once
// A document's coloured text as an HTML fragment: one preformatted block, one output line per display
// row, each run of equal colours and style in its own span.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qarvin {

class TFoundation;
class TParseSource;

// Colour value 0x00BBGGRR as "#rrggbb".
void AppendHtmlColor(std::u16string& out, uint32_t rgb);
// The escaping the export applies to text it writes into markup: & " < > and the copyright sign.
void AppendHtmlEscaped(std::u16string& out, const char16_t* s, size_t n);

class TSource2Html {
 public:
  // Rows: the display rows to convert (a document's model, or a text of our own); Type colours them and
  // gives the default colours (none: plain black on white).
  TSource2Html(TParseSource& Rows, const TFoundation* Type);

  // Set from the type at the start of a conversion (platform values 0x00BBGGRR).
  uint32_t DefaultTextColor = 0;
  uint32_t DefaultBackColor = 0xFFFFFF;
  std::u16string FontName;
  int SizeKind = 3;  // 0 xx-small .. 6 xx-large

  std::function<void(int RowCount)> OnStart;
  std::function<void(int Row)> OnRow;
  std::function<void()> OnFinish;

  // Appends the fragment for the whole text to Buffer; nothing without a buffer.
  void Convert(std::u16string* Buffer);
  // The same fragment in pieces of about ChunkUnits code units (whole rows), each handed to Sink as soon
  // as it is made, so that a large export never holds the whole fragment at once. Sink answers false to
  // stop the conversion; so does this, then.
  using TSink = std::function<bool(std::u16string_view Piece)>;
  bool ConvertInPieces(const TSink& Sink, size_t ChunkUnits = 65536);

 private:
  bool Run(std::u16string& Out, const TSink* Sink, size_t ChunkUnits);
  TParseSource& FRows;
  const TFoundation* FType;
};

}  // namespace qarvin
