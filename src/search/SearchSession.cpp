/*
 * Stateless helpers behind the search dialogs: switches pass to a flags byte and back, message
 * texts are assembled, and a document's matches and marks become lists. The two listing functions
 * clear their output first, then turn each character position into a row and that row into a
 * logical line through the model. Matching is left to a pattern compiled afresh on each call.
 */
#include "search/SearchSession.h"

#include <algorithm>

namespace qarvin {

// ZeroMatch has no bit, so a trip through the byte and back resets it to its default, true.
// MatchCase with Regexp gives 1 | 8 = 9.
uint8_t SearchFlags(const TSearchOptions& Options) {
  return static_cast<uint8_t>((Options.MatchCase ? 1 : 0) | (Options.WholeWord ? 2 : 0) | (Options.EscSeq ? 4 : 0) |
                              (Options.Regexp ? 8 : 0));
}

TSearchOptions OptionsFromFlags(uint8_t Flags) {
  TSearchOptions o;
  o.MatchCase = Flags & 1;
  o.WholeWord = Flags & 2;
  o.EscSeq = Flags & 4;
  o.Regexp = Flags & 8;
  return o;
}

// The comparison is exact, so texts differing only in case are separate entries. Erasing before
// inserting keeps a text from appearing twice; a 31st entry pushes out the oldest.
void PushHistory(std::vector<std::u16string>& List, const std::u16string& Text, std::size_t Max) {
  auto it = std::find(List.begin(), List.end(), Text);
  if (it != List.end()) List.erase(it);
  List.insert(List.begin(), Text);
  if (List.size() > Max) List.resize(Max);
}

std::u16string NotFoundText(std::u16string_view SearchText) {
  std::u16string s = u"“";
  s += SearchText;
  s += u"” は見つかりませんでした。";
  return s;
}

std::u16string ReplacedCountText(int Count) {
  std::u16string s;
  for (char c : std::to_string(Count)) s += static_cast<char16_t>(c);
  s += u"個、置換しました。";
  return s;
}

std::u16string ReplaceQuestionText(std::u16string_view SearchText, std::u16string_view Replacement) {
  std::u16string s = u"検索文字列 ．．． ‘ ";
  s += SearchText;
  s += u" ’\r\n置換文字列 ．．． ‘ ";
  s += Replacement;
  s += u" ’";
  return s;
}

std::u16string EngineErrorText(std::string_view Why) {
  std::u16string s = u"正規表現エンジンが処理を中断したため、検索を完了できませんでした。テキストは変更されていません。\r\n";
  // Reading bytes as unsigned prevents sign extension: 0x80 would otherwise widen to 0xFF80.
  for (unsigned char c : Why) s += static_cast<char16_t>(c);  // the library's words are ASCII
  return s;
}

TScreenPoint PlaceAtCaret(TScreenPoint BelowCaret, int RowTop, int Width, int Height, const TWorkArea& WorkArea) {
  TScreenPoint p = BelowCaret;
  // With Bottom 1000, Y 900, Height 150 and RowTop 880, 1050 passes the bottom, so Y becomes 730.
  if (p.Y + Height > WorkArea.Bottom) p.Y = RowTop - Height;
  if (p.X + Width > WorkArea.Right) p.X = WorkArea.Right - Width;
  // Clamping left and top last keeps the top-left corner visible when the window is larger than
  // the work area.
  p.X = std::max(p.X, WorkArea.Left);
  p.Y = std::max(p.Y, WorkArea.Top);
  return p;
}

TSearchStatus ListFixedStrings(TBaseStrings& Model, const std::u16string& FindList, std::vector<TStrMarkRec>& Out,
                               std::string* Why) {
  Out.clear();
  const int len = Model.TextLength();
  if (len == 0 || FindList.empty()) return TSearchStatus::NotFound;
  TSearchOptions o;
  o.MatchCase = true;
  o.Regexp = true;
  o.ZeroMatch = false;
  TSearchPattern pattern;
  if (!pattern.Compile(FindList, o)) {
    if (Why) *Why = pattern.ErrorText();
    return TSearchStatus::Error;
  }
  const char16_t* text = Model.CharPtr(0, len);
  const TSearchStatus s = pattern.ForEach(text, len, 0, [&](const TMatch& m) {
    const TTextPoint at = Model.PosToPoint(m.Pos);
    const int rowStart = Model.RowOffset(at.Row);
    const int rowLen = Model.RowAttr(at.Row)->Length;
    Out.push_back({Model.RowToLine(at.Row), m.Pos, m.Len, std::u16string(text + rowStart, static_cast<size_t>(rowLen))});
    return true;
  });
  if (s == TSearchStatus::Error && Why) *Why = pattern.ErrorText();
  // ForEach returns Found even when it met no match, so only the empty list tells the two apart
  // below.
  if (s != TSearchStatus::Found) return s;
  return Out.empty() ? TSearchStatus::NotFound : TSearchStatus::Found;
}

void ListMarks(TBaseStrings& Model, std::vector<TMarkRec>& Out) {
  Out.clear();
  for (int i = 0; i < Model.MarkCount(); ++i) {
    const TTextPoint at = Model.PosToPoint(Model.Marks(i));
    Out.push_back({Model.RowToLine(at.Row) + 1, Model.Copy(Model.RowOffset(at.Row), Model.RowAttr(at.Row)->Length)});
  }
}

int LineStartPos(TBaseStrings& Model, int Line) {
  if (Line < 1 || Line > Model.LineCount()) return -1;
  return Model.RowOffset(Model.LineToRow(Line - 1));
}

}  // namespace qarvin
