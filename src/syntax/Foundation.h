#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "syntax/EditorOptions.h"
#include "syntax/WordTables.h"

namespace qarvin {

// The colour attribute of one character of the row being coloured.
struct TColumnAttr {
  uint32_t Fore = clNone;
  uint32_t Back = clNone;
  uint8_t Style = 0;  // 1 bold, 2 italic, 4 underline
  uint16_t Kind = 0;
};

class TColorItem {
 public:
  virtual ~TColorItem() = default;
  // Copies every field of an item of the same class; an item of another class gives its plain fields.
  virtual void Assign(const TColorItem& Source);
  void GetColors(TColumnAttr& Attr) const {
    Attr.Fore = Fore;
    Attr.Back = Back;
    Attr.Style = Style;
  }
  virtual bool IsExtended() const { return false; }

  uint32_t Fore = 0;
  uint32_t Back = clNone;
  uint8_t Style = 0;
  uint8_t Flag = 1;
};

class TColorItemEx : public TColorItem {
 public:
  void Assign(const TColorItem& Source) override;
  bool IsExtended() const override { return true; }

  std::u16string Text1;
  std::u16string Text2;
  uint8_t ExFlag = 0;
};

// Indexes of the 46 items of a colour set, in their declared order.
enum TColorIndex : int {
  ciBase = 0,
  ciSymbol = 1,
  ciDigit = 2,
  ciComment1 = 3,  // .. ciComment1 + 3
  ciLetter = 7,
  ciWideSymbol = 8,
  ciWideDigit = 9,
  ciWideLetter = 10,
  ciHiragana = 11,
  ciKatakana = 12,
  ciKanji = 13,
  ciHalfKanaPunct = 14,
  ciHalfKatakana = 15,
  ciHangul = 16,
  ciUrl = 17,
  ciMail = 18,
  ciHex1 = 19,    // .. + 3
  ciQuote1 = 23,  // .. + 3
  ciSelection = 27,
  ciTag = 28,
  ciTagElement = 29,
  ciTagAttr = 30,
  ciTagValue = 31,
  ciBin1 = 32,  // .. + 3
  ciOct1 = 36,  // .. + 3
  ciDec1 = 40,  // .. + 3
  ciOtherUnicode = 44,
  ciSearchMatch = 45,
  ColorItemCount = 46,
};

// The item's name as the type dialog lists it (empty for the URL and mail colours, which the dialog sets
// from its one "URL、メール" colour) and its position in that list (-1 for those two).
const char16_t* ColorItemName(int Index);
int ColorItemDialogPos(int Index);
// The colour item that colours a run kind, or -1.
int ColorItemOfKind(uint16_t Kind);

class TColorList {
 public:
  TColorList();
  TColorList(const TColorList&) = delete;
  TColorList& operator=(const TColorList&) = delete;

  size_t Count() const { return FItems.size(); }
  TColorItem* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }
  // The item as an extended item, or nullptr when it is a plain one.
  TColorItemEx* ItemEx(int i) const { return dynamic_cast<TColorItemEx*>(Items(i)); }
  void Assign(const TColorList& Source);
  // The colours of a run kind; kinds without an item (reserved words, keyword patterns, bracket regions)
  // give none.
  void KindColor(uint16_t Kind, TColumnAttr& Attr) const;

  uint8_t UrlMailOn = 0;
  std::u16string SpareText;
  uint8_t SpareByte = 0;

 private:
  std::vector<std::unique_ptr<TColorItem>> FItems;
  std::array<const TColorItem*, 256> FByKind{};
};

struct TFoundationOptions {
  std::u16string Extensions;
  std::u16string DefaultExt;
  std::u16string TypeName;
  std::u16string FindList;
  int32_t DefaultCodePage = 0;
  int32_t DefaultRetCode = 0;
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
  uint32_t MarkColor = 0x0000FF;
  uint32_t SelTextColorOpt = clSysHighlightText;
  uint32_t SelBackColorOpt = clSysHighlight;
  uint32_t RulerCaretColor = 0x0000FF;
  uint32_t MarkBorderColor = 0x000080;
  uint32_t RulerBackColor = 0xF0FBFF;
  uint32_t LeftBarBackColor = 0xF0FBFF;
  std::u16string FontName = u"ＭＳ ゴシック";
  float FontSize = 10.0f;
  uint8_t SpareFlag = 1;
  int32_t LineSpacing = 2;
  uint8_t ShowDBSpaceMark = 0;
  uint8_t ShowEofMark = 0;
  uint8_t ShowLeftBar = 1;
  uint8_t ShowRetMark = 1;
  uint8_t ShowRuler = 1;
  uint8_t ShowSpaceMark = 0;
  uint8_t ShowTabMark = 0;
  uint8_t ShowWrapMark = 0;
  uint8_t ShowCaretLine = 1;
  int32_t TabWidth = 4;
  int32_t SpareNumber = 70;
  uint8_t KeepColumn = 0;
  int32_t LeftMargin = 4;
  int32_t TopMargin = 1;
  int32_t MinGutterDigits = 1;
  uint8_t WrapMode = 0;
  int32_t WrapColumn = 80;
  uint32_t BracketColor = 0x0000FF;
  uint8_t HighlightBraces = 0;
  uint8_t HighlightParens = 0;
  uint8_t HighlightSquare = 0;
  uint8_t HighlightAngle = 0;
  uint8_t ScrollMovesCaret = 0;
  uint8_t CompletionMode = 0;
  uint8_t CompletionEnabled = 0;

  void Assign(const TFoundationOptions& Source) { *this = Source; }
  bool operator==(const TFoundationOptions&) const = default;
};

// A guide line: column 1..2000 and its colour.
struct TVertLine {
  int32_t Column = 0;
  uint32_t Color = 0;
  bool operator==(const TVertLine&) const = default;
};
using TVertLines = std::vector<TVertLine>;

class TStringParser;
class TParseSource;
class TBaseStrings;

// One file type in memory.
class TFoundation {
 public:
  TFoundation();
  virtual ~TFoundation();
  TFoundation(const TFoundation&) = delete;
  TFoundation& operator=(const TFoundation&) = delete;

  // Deep copy of the tables, colours, options and guide lines; the link references are copied as
  // references. HasTags is left alone: it is recomputed when links are resolved.
  virtual void Assign(const TFoundation& Source);
  // A new parser over the given rows; the caller owns it.
  virtual std::unique_ptr<TStringParser> CreateParser(TParseSource& Strings) const;
  // A new parser over a document's text model; the caller owns it.
  std::unique_ptr<TStringParser> CreateParser(TBaseStrings& Strings) const;

  // Link n (1..5) := Other, unless Other is this type or link n is already set.
  void SetLink(int n, TFoundation* Other);
  void SetLink1(TFoundation* Other) { SetLink(1, Other); }
  void SetLink2(TFoundation* Other) { SetLink(2, Other); }
  void SetLink3(TFoundation* Other) { SetLink(3, Other); }
  void SetLink4(TFoundation* Other) { SetLink(4, Other); }
  void SetLink5(TFoundation* Other) { SetLink(5, Other); }

  // "Name  (masks)|masks": the type's entry in the file dialogs' filter.
  std::u16string FilterEntry() const;
  // Both tag characters are set (the first characters of the texts of the tag colour item).
  bool DefinesTags() const;
  // Called when links are resolved.
  void UpdateHasTags() { HasTags = DefinesTags() ? 1 : 0; }
  // After loading or the type dialog: the options' text and background follow the base colour item.
  void SyncBaseColors();

  TReserveList ReserveList{true};
  TKeywordList KeywordList;
  TBracketList OldBrackets;
  TBracketList Brackets;
  TBlockList Links;
  TColorList Colors;
  TFoundationOptions Options;
  TVertLines VertLines;
  std::array<TFoundation*, 5> LinkedTypes{};
  std::array<std::u16string, 5> LinkNames;
  uint8_t HasTags = 0;
};

// The open dialog's filter: "All Files (*.*)|*.*" and the entry of every type that has file masks.
std::u16string OpenDialogFilter(const std::vector<const TFoundation*>& Types);

// Fills an editor's options from a type: every display option the type carries, and the three fixed
// values (WrapLineColor button face, RowNumbers off, ShowWrapLine on). Other fields keep their values.
void ApplyProfileOptions(TEditorOptions& Options, const TFoundation& Type);

// Gives an editor the display options of a type: read its options, fill them, set the wrap column and
// mode, and hand the options back. TEditor has GetOptions, SetOptions, SetWrapColumn and SetWrapMode.
template <class TEditor>
void ApplyProfile(TEditor& Editor, const TFoundation& Type) {
  TEditorOptions options;
  Editor.GetOptions(options);
  ApplyProfileOptions(options, Type);
  Editor.SetWrapColumn(Type.Options.WrapColumn);
  Editor.SetWrapMode(Type.Options.WrapMode);
  Editor.SetOptions(options);
}

}  // namespace qarvin
