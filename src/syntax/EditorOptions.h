#pragma once

#include <cstdint>
#include <string>

namespace qarvin {

// System colour numbers are carried in colour values as 0xFF0000nn and resolved by the painter.
constexpr uint32_t SysColor(uint32_t n) { return 0xFF000000u | n; }
constexpr uint32_t clSysWindow = SysColor(5);
constexpr uint32_t clSysWindowText = SysColor(8);
constexpr uint32_t clSysHighlight = SysColor(13);
constexpr uint32_t clSysHighlightText = SysColor(14);
constexpr uint32_t clSysButtonFace = SysColor(15);

// The display options of one editor control, copied in and out as a whole. Shared by the editor control
// (which applies them) and the file types (which fill them when a document gets its type).
struct TEditorOptions {
  int32_t AutoIndent = 1;
  uint32_t BackColor = 0xFFFFFF;
  uint32_t CaretLineColor = 0xC0C0C0;
  uint32_t DBSpaceMarkColor = 0xF0CAA6;
  uint32_t EofMarkColor = 0x808000;
  uint32_t TextColor = 0;
  uint32_t RetMarkColor = 0x000080;
  uint32_t LeftBarColor = 0x000080;
  uint32_t RulerColor = 0x000080;
  uint32_t SpaceMarkColor = 0xC0DCC0;
  uint32_t TabMarkColor = 0x808080;
  uint32_t WrapMarkColor = 0xFF00FF;
  uint32_t WrapLineColor = clSysButtonFace;
  uint32_t SpareColor = 0x1FFFFFFF;
  uint32_t MarkColor = 0x0000FF;
  uint32_t SelTextColorOpt = clSysHighlightText;
  uint32_t SelBackColorOpt = clSysHighlight;
  uint32_t RulerCaretColor = 0x0000FF;
  uint32_t MarkBorderColor = 0x000080;
  uint32_t RulerBackColor = 0xF0FBFF;
  uint32_t LeftBarBackColor = 0xF0FBFF;
  std::u16string FontName = u"ＭＳ ゴシック";
  float FontSize = 10.0f;
  bool RowNumbers = true;
  int32_t LineSpacing = 2;
  bool ShowDBSpaceMark = false;
  bool ShowEofMark = false;
  bool ShowLeftBar = true;
  bool ShowRetMark = true;
  bool ShowRuler = true;
  bool ShowSpaceMark = false;
  bool ShowTabMark = false;
  bool ShowWrapMark = false;
  bool ShowWrapLine = true;
  bool ShowCaretLine = true;
  int32_t TabWidth = 4;
  uint8_t WrapColumnOpt = 70;
  bool Inverse = false;
  bool KeepColumn = false;
  bool RulerEvents = true;
  int32_t LeftMargin = 4;
  int32_t TopMargin = 1;
  int32_t MinGutterDigits = 1;
  bool ScrollMovesCaret = false;
  bool SpareFlag = false;

  bool operator==(const TEditorOptions&) const = default;
};

}  // namespace qarvin
