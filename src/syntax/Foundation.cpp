/*
 * Holds what a file type contributes to colouring and display. A fixed item table and a map from
 * run kinds to items feed TColorList, which resolves both into direct pointers, so that KindColor
 * needs only one array lookup. TFoundation copies whole types, links them to each other and builds
 * their file dialog entries, while ApplyProfileOptions carries a type's display options over to an
 * editor.
 */
#include "syntax/Foundation.h"

namespace qarvin {

namespace {

struct TItemInfo {
  const char16_t* Name;
  int DialogPos;
  bool Extended;
};

// The position of an entry is its TColorIndex, so the table and the enum must change together.
// Extended decides which class TColorList creates; ItemEx gives nullptr for a plain item, so code
// that reads Text1 through it relies on the flag being set here.
constexpr TItemInfo kItems[ColorItemCount] = {
    {u"基本色", 0, false},       {u"半角記号", 1, false},     {u"半角数字", 2, false},
    {u"コメント－１", 17, true}, {u"コメント－２", 18, true}, {u"コメント－３", 19, true},
    {u"コメント－４", 20, true}, {u"半角英字", 3, false},     {u"全角記号", 6, false},
    {u"全角数字", 7, false},     {u"全角英字", 8, false},     {u"ひらがな", 9, false},
    {u"全角カタカナ", 10, false}, {u"漢字", 11, false},        {u"半角カナ記号", 5, false},
    {u"半角カタカナ", 4, false}, {u"ハングル", 12, false},    {u"", -1, false},
    {u"", -1, false},            {u"16進数－１", 21, true},   {u"16進数－２", 22, true},
    {u"16進数－３", 23, true},   {u"16進数－４", 24, true},   {u"引用符－１", 13, true},
    {u"引用符－２", 14, true},   {u"引用符－３", 15, true},   {u"引用符－４", 16, true},
    {u"選択範囲", 41, false},    {u"タグ", 37, true},         {u"タグ要素", 38, false},
    {u"タグ属性", 39, false},    {u"タグ属性値", 40, false},  {u"2進数－１", 33, true},
    {u"2進数－２", 34, true},    {u"2進数－３", 35, true},    {u"2進数－４", 36, true},
    {u"8進数－１", 29, true},    {u"8進数－２", 30, true},    {u"8進数－３", 31, true},
    {u"8進数－４", 32, true},    {u"10進数－１", 25, true},   {u"10進数－２", 26, true},
    {u"10進数－３", 27, true},   {u"10進数－４", 28, true},   {u"その他のUnicode文字", 43, true},
    {u"検索一致", 42, true},
};

// Maps run kinds 0..255 to colour item indexes, with -1 for kinds that have no item. The indexes
// stay below 46 and so fit an int8_t.
struct TKindMap {
  std::array<int8_t, 256> Item;
  TKindMap() {
    Item.fill(-1);
    auto set = [this](int kind, int item) { Item[static_cast<size_t>(kind)] = static_cast<int8_t>(item); };
    set(1, ciSymbol);
    set(5, ciDigit);
    // Each family has four consecutive kinds and four consecutive items: kind 58 is 56 + 2 and
    // maps to ciHex1 + 2 = 21.
    for (int i = 0; i < 4; ++i) {
      set(11 + i, ciComment1 + i);
      set(56 + i, ciHex1 + i);
      set(60 + i, ciQuote1 + i);
      set(74 + i, ciBin1 + i);
      set(78 + i, ciOct1 + i);
      set(84 + i, ciDec1 + i);
    }
    set(17, ciBase);
    set(64, ciBase);
    set(65, ciBase);
    set(18, ciLetter);
    set(22, ciWideSymbol);
    set(26, ciWideDigit);
    set(30, ciWideLetter);
    set(34, ciHiragana);
    set(38, ciKatakana);
    set(42, ciKanji);
    set(46, ciHalfKanaPunct);
    set(50, ciHalfKatakana);
    set(54, ciUrl);
    set(55, ciMail);
    set(68, ciTag);
    set(69, ciTag);
    set(72, ciTag);
    set(70, ciTagElement);
    set(71, ciTagAttr);
    set(73, ciTagValue);
    set(82, ciSearchMatch);
    set(83, ciOtherUnicode);
    set(88, ciHangul);
  }
};

// Built on first use, so a TColorList created during static initialization also finds a filled
// map.
const TKindMap& KindMap() {
  static const TKindMap map;
  return map;
}

}  // namespace

const char16_t* ColorItemName(int Index) {
  return Index >= 0 && Index < ColorItemCount ? kItems[Index].Name : u"";
}

int ColorItemDialogPos(int Index) { return Index >= 0 && Index < ColorItemCount ? kItems[Index].DialogPos : -1; }

int ColorItemOfKind(uint16_t Kind) { return Kind < 256 ? KindMap().Item[Kind] : -1; }

void TColorItem::Assign(const TColorItem& Source) {
  Fore = Source.Fore;
  Back = Source.Back;
  Style = Source.Style;
  Flag = Source.Flag;
}

// If Source is a plain item the cast gives nullptr: both texts and ExFlag then keep their old
// values, and only the plain fields are copied.
void TColorItemEx::Assign(const TColorItem& Source) {
  if (auto ex = dynamic_cast<const TColorItemEx*>(&Source)) {
    Text1 = ex->Text1;
    Text2 = ex->Text2;
    ExFlag = ex->ExFlag;
  }
  TColorItem::Assign(Source);
}

// The items must exist before FByKind is filled, because it stores raw pointers to them. FItems
// keeps the same objects from then on, which keeps these pointers valid.
TColorList::TColorList() {
  FItems.reserve(ColorItemCount);
  for (int i = 0; i < ColorItemCount; ++i) {
    if (kItems[i].Extended)
      FItems.push_back(std::make_unique<TColorItemEx>());
    else
      FItems.push_back(std::make_unique<TColorItem>());
  }
  FItems[ciBase]->Fore = clSysWindowText;
  FItems[ciBase]->Back = clSysWindow;
  FItems[ciSelection]->Fore = clSysHighlightText;
  FItems[ciSelection]->Back = clSysHighlight;
  FItems[ciSearchMatch]->Fore = 0xFFFFFF;
  FItems[ciSearchMatch]->Back = 0x0000FF;
  FItems[ciSearchMatch]->Style = 1;
  const auto& map = KindMap();
  for (size_t k = 0; k < 256; ++k) FByKind[k] = map.Item[k] >= 0 ? FItems[static_cast<size_t>(map.Item[k])].get() : nullptr;
}

void TColorList::Assign(const TColorList& Source) {
  if (&Source == this) return;
  // Copies values into the existing items instead of replacing the objects, since FByKind points
  // at them.
  for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->Assign(*Source.FItems[i]);
  UrlMailOn = Source.UrlMailOn;
  SpareText = Source.SpareText;
  SpareByte = Source.SpareByte;
}

// Attr is reset first, so a kind of 256 or more, or one without an item, leaves no colours and no
// style but still records its Kind.
void TColorList::KindColor(uint16_t Kind, TColumnAttr& Attr) const {
  Attr.Fore = clNone;
  Attr.Back = clNone;
  Attr.Style = 0;
  Attr.Kind = Kind;
  if (Kind < 256)
    if (const TColorItem* item = FByKind[Kind]) item->GetColors(Attr);
}

TFoundation::TFoundation() = default;
TFoundation::~TFoundation() = default;

void TFoundation::Assign(const TFoundation& Source) {
  if (&Source == this) return;
  ReserveList.Assign(Source.ReserveList);
  KeywordList.Assign(Source.KeywordList);
  OldBrackets.Assign(Source.OldBrackets);
  Brackets.Assign(Source.Brackets);
  Links.Assign(Source.Links);
  Colors.Assign(Source.Colors);
  Options.Assign(Source.Options);
  VertLines = Source.VertLines;
  LinkedTypes = Source.LinkedTypes;
  LinkNames = Source.LinkNames;
}

// The first setting wins; to change a link, its slot has to be emptied first. Link n is stored at
// index n - 1.
void TFoundation::SetLink(int n, TFoundation* Other) {
  if (n < 1 || n > 5 || Other == this) return;
  TFoundation*& link = LinkedTypes[static_cast<size_t>(n - 1)];
  if (link == nullptr) link = Other;
}

// With the name "C" and the masks "*.c;*.h" this gives "C  (*.c;*.h)|*.c;*.h".
std::u16string TFoundation::FilterEntry() const {
  return Options.TypeName + u"  (" + Options.Extensions + u")" + u"|" + Options.Extensions;
}

bool TFoundation::DefinesTags() const {
  const TColorItemEx* tag = Colors.ItemEx(ciTag);
  return tag && !tag->Text1.empty() && !tag->Text2.empty();
}

void TFoundation::SyncBaseColors() {
  Options.TextColor = Colors.Items(ciBase)->Fore;
  Options.BackColor = Colors.Items(ciBase)->Back;
}

// Null types and types without masks get no entry, so a position in the filter does not have to
// match a position in Types.
std::u16string OpenDialogFilter(const std::vector<const TFoundation*>& Types) {
  std::u16string filter = u"All Files (*.*)|*.*";
  for (const TFoundation* t : Types)
    if (t && !t->Options.Extensions.empty()) filter += u"|" + t->FilterEntry();
  return filter;
}

// The type stores its switches as bytes, and any nonzero value becomes true. WrapColumn and
// WrapMode are not copied here: ApplyProfile hands them to the editor separately.
void ApplyProfileOptions(TEditorOptions& o, const TFoundation& Type) {
  const TFoundationOptions& f = Type.Options;
  o.AutoIndent = f.AutoIndent;
  o.BackColor = f.BackColor;
  o.CaretLineColor = f.CaretLineColor;
  o.DBSpaceMarkColor = f.DBSpaceMarkColor;
  o.EofMarkColor = f.EofMarkColor;
  o.TextColor = f.TextColor;
  o.RetMarkColor = f.RetMarkColor;
  o.LeftBarColor = f.LeftBarColor;
  o.RulerColor = f.RulerColor;
  o.SpaceMarkColor = f.SpaceMarkColor;
  o.TabMarkColor = f.TabMarkColor;
  o.WrapMarkColor = f.WrapMarkColor;
  o.MarkColor = f.MarkColor;
  o.SelTextColorOpt = f.SelTextColorOpt;
  o.SelBackColorOpt = f.SelBackColorOpt;
  o.RulerCaretColor = f.RulerCaretColor;
  o.MarkBorderColor = f.MarkBorderColor;
  o.RulerBackColor = f.RulerBackColor;
  o.LeftBarBackColor = f.LeftBarBackColor;
  o.FontName = f.FontName;
  o.FontSize = f.FontSize;
  o.LineSpacing = f.LineSpacing;
  o.ShowDBSpaceMark = f.ShowDBSpaceMark != 0;
  o.ShowEofMark = f.ShowEofMark != 0;
  o.ShowLeftBar = f.ShowLeftBar != 0;
  o.ShowRetMark = f.ShowRetMark != 0;
  o.ShowRuler = f.ShowRuler != 0;
  o.ShowSpaceMark = f.ShowSpaceMark != 0;
  o.ShowTabMark = f.ShowTabMark != 0;
  o.ShowWrapMark = f.ShowWrapMark != 0;
  o.ShowCaretLine = f.ShowCaretLine != 0;
  o.TabWidth = f.TabWidth;
  o.KeepColumn = f.KeepColumn != 0;
  o.LeftMargin = f.LeftMargin;
  o.TopMargin = f.TopMargin;
  o.MinGutterDigits = f.MinGutterDigits;
  o.ScrollMovesCaret = f.ScrollMovesCaret != 0;
  o.WrapLineColor = clSysButtonFace;
  o.RowNumbers = false;
  o.ShowWrapLine = true;
}

}  // namespace qarvin
