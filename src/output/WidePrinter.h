#pragma once
// Printing's layout: a copy of the document's text wrapped to the printed column, cut into columns and
// pages, and each page drawn onto a canvas, the same routine for counting, previewing and printing.
// Everything here is in printer pixels; the device side (a printer, a preview image) only plays the
// drawing back.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/PrinterSettings.h"

namespace qarvin {

class ICharMeasurer;
class TBaseStrings;
class TFoundation;
class TStringParser;
class TBaseStringsSource;

// What a page is drawn onto. Colours are platform values 0x00BBGGRR; Y of text is its baseline.
class TPageCanvas {
 public:
  virtual ~TPageCanvas() = default;
  virtual void BeginPage(int Width, int Height, uint32_t Back) = 0;
  virtual void FillRect(int X, int Y, int W, int H, uint32_t Color) = 0;
  // One character (a code point: a surrogate pair arrives whole). Style: 1 bold, 2 italic.
  virtual void DrawChar(int X, int Baseline, char32_t Ch, uint32_t Color, uint8_t Style) = 0;
  virtual void DrawText(int X, int Baseline, std::u16string_view Text, uint32_t Color) = 0;
  virtual void DrawLine(int X1, int Y, int X2, uint32_t Color) = 0;
};

// A recorded page: the drawing calls kept in order, to be played onto another canvas.
class TPagePicture : public TPageCanvas {
 public:
  struct TOp {
    enum TKind : uint8_t { Begin, Fill, Char, Text, Line } Kind;
    uint8_t Style;
    int32_t X, Y, A, B;  // Begin: A×B; Fill: A×B; Char: A = code point; Text: A = index into FTexts; Line: A = X2
    uint32_t Color;
  };
  void BeginPage(int Width, int Height, uint32_t Back) override;
  void FillRect(int X, int Y, int W, int H, uint32_t Color) override;
  void DrawChar(int X, int Baseline, char32_t Ch, uint32_t Color, uint8_t Style) override;
  void DrawText(int X, int Baseline, std::u16string_view Text, uint32_t Color) override;
  void DrawLine(int X1, int Y, int X2, uint32_t Color) override;
  void Play(TPageCanvas& Target) const;
  const std::vector<TOp>& Ops() const { return FOps; }
  const std::vector<std::u16string>& Texts() const { return FTexts; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  std::vector<TOp> FOps;
  std::vector<std::u16string> FTexts;
  int FWidth = 0, FHeight = 0;
};

// The page pictures of one preview or one print job; the list owns them.
using TMetaFileList = std::vector<std::unique_ptr<TPagePicture>>;

// What a header or footer pattern is filled in with.
struct TPatternValues {
  int Page = 1;
  std::function<int()> PageCount;  // asked only when the pattern holds "%P"
  std::u16string FullPath;
  std::tm Now{};
  std::u16string LongTime;  // the current time in the locale's long form
};
// "%p" page, "%P" page count, "%f" full path, "%F" file name, "%y" "%m" "%d" date (no leading zeros),
// "%t" time; "%" and any other character gives that character; a "%" at the very end stays itself.
std::u16string ExpandPrintPattern(std::u16string_view Pattern, const TPatternValues& Values);

// The device the pages are laid out for.
struct TPrintDevice {
  int Dpi = 96;                       // horizontal resolution; every mm converts with it
  int PaperWidth = 0, PaperHeight = 0;  // the whole sheet, px (already turned for landscape)
  int PageWidth = 0, PageHeight = 0;    // the printable area, px
};
// The print font, measured on the device.
struct TPrintFont {
  int Height = 16;
  int ExternalLeading = 0;
  int Ascent = 12;
  int DigitWidth = 8;  // width of "0"
};

// The page setup of one print command with its hidden view: the text, its rows re-wrapped to the
// printed column, and the page geometry.
class TWidePrinter {
 public:
  TWidePrinter();
  ~TWidePrinter();

  TPrinterSettings Settings;
  std::u16string FileName;
  // "%t" is asked for when a header or footer is built; the default formats %H:%M:%S.
  std::function<std::u16string(const std::tm&)> LongTime;
  // Counts display rows instead of lines, as the view's own line numbering may.
  bool CountRows = false;

  // The text to print (copied), its tab width and type (not owned; may be null: plain black). The text
  // may come in parts, read in order (a document's buffer on either side of its gap), so that it is
  // copied once, straight from the document.
  void SetText(std::u16string_view Text, int TabWidth, const TFoundation* Type);
  void SetText(const std::vector<std::u16string_view>& Parts, int TabWidth, const TFoundation* Type);
  // The font's widths come from Measurer (not owned); call again whenever the font changes.
  void SetDevice(const TPrintDevice& Device, const TPrintFont& Font, ICharMeasurer* Measurer);

  // Lays out (when anything changed since the last time) and answers the page count, which "%P" shows.
  int PageCount();
  // Rows of the hidden view (after layout).
  int RowCount();
  // The rows on a page (0-based page), [First, Last).
  std::pair<int, int> PageRows(int Page);
  // Draws a page (0-based). Rows is told each row drawn, for progress.
  void DrawPage(int Page, TPageCanvas& Canvas, const std::function<void(int Row)>& Rows = {});
  // Forgets the layout, so that the next question lays the pages out again (settings changed).
  void Invalidate() { FLaidOut = false; }

  // The geometry of the last layout, px.
  struct TGeometry {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the page rectangle in the printable area
    int HeaderHeight = 0, FooterHeight = 0;
    int NumberWidth = 0, NumberGap = 0;
    int TextWidth = 0, ColumnSpace = 0;
    int LineStep = 0, RowsPerColumn = 1;
    int WrapColumns = 0;
  };
  const TGeometry& Geometry() { Layout(); return FGeo; }
  TBaseStrings& HiddenView() {
    Layout();
    return *FView;
  }
  const TPrintDevice& Device() const { return FDevice; }
  int MmToPx(int Mm) const;

 private:
  void Layout();
  void DrawRow(TPageCanvas& Canvas, int Row, int X, int Y, uint32_t PageBack);
  void DrawBand(TPageCanvas& Canvas, const std::u16string& Pattern, uint8_t Align, int Top, int Height, int Page);
  int TextWidthOf(std::u16string_view S);

  std::unique_ptr<TBaseStrings> FView;
  std::unique_ptr<TBaseStringsSource> FSource;
  std::unique_ptr<TStringParser> FParser;
  int FParsedTo = 0;
  const TFoundation* FType = nullptr;
  TPrintDevice FDevice;
  TPrintFont FFont;
  ICharMeasurer* FMeasurer = nullptr;
  TGeometry FGeo;
  TPrinterSettings FLaidOutSettings;
  bool FLaidOut = false;
  bool FWrapped = false;
  std::u16string FPendingText;
  bool FHasPending = false;
  unsigned FWrappedGeneration = 0;
  int FPageCount = 1;
};

}  // namespace qarvin
