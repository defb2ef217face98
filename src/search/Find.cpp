#include "search/Find.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qarvin {

TSearchStatus FindInModel(TBaseStrings& Model, TSearchPattern& Pattern, bool Forward, bool FromTop,
                          TFindState& State, TMatch& Match) {
  const int len = Model.TextLength();
  const int lo = std::min(Model.AnchorPos(), Model.CaretPos());
  const bool hasSel = Model.SelLength() > 0;
  // The gap moves out of the way once; later searches of an unchanged text find it contiguous.
  const char16_t* text = Model.CharPtr(0, len);
  TSearchStatus s;
  if (Forward) {
    int p = FromTop ? 0 : (hasSel ? lo + 1 : lo);
    if (p == State.LastMatchPos) ++p;
    s = Pattern.FindForward(text, len, p, Match);
  } else {
    int p = FromTop ? len : (hasSel ? lo - 1 : lo);
    if (p == State.LastMatchPos) --p;
    s = Pattern.FindBackward(text, len, p, Match);
  }
  if (s == TSearchStatus::Found) State.LastMatchPos = Match.Pos;
  return s;
}

namespace {

// The characters to the left of the search position that a context-dependent pattern may look at: one
// or two for anchors and words, more for look-behinds.
int LeftContextLength(const TSearchPattern& Pattern) {
  if (!Pattern.NeedsLeftContext()) return 0;
  return Pattern.LooksBehind() ? 1024 : 16;
}

}  // namespace

TSearchStatus ReplaceAllInText(const char16_t* Text, int Length, TSearchPattern& Pattern, TReplacedSpan& Span,
                               std::vector<TReplacedSpan::TEdit>* Edits, int From) {
  Span = {};
  const int k = LeftContextLength(Pattern);
  // With context, the search runs over a working copy in which the replaced text to the left of the search
  // position is laid just before the rest of the original, so that the engine sees what the loop would.
  std::vector<char16_t> work;
  if (k > 0) {
    work.resize(static_cast<size_t>(k) + static_cast<size_t>(Length) + 1);
    std::memcpy(work.data() + k, Text, sizeof(char16_t) * static_cast<size_t>(Length));
  }
  std::u16string& out = Span.Text;
  int a = std::clamp(From, 0, Length);  // the unchanged rest of the text starts here
  int first = -1;  // the first change: out holds the new text from here on
  int lastEnd = 0;
  size_t lastOut = 0;
  TMatch m;
  while (a < Length) {
    const char16_t* s = Text;
    int sl = Length, from = a, shift = 0;
    if (k > 0) {
      const int have = first < 0 ? a : first + static_cast<int>(out.size());
      const int ctx = std::min(k, have);
      char16_t* dst = work.data() + k + a - ctx;
      for (int j = 0; j < ctx; ++j) {
        const int v = have - ctx + j;
        dst[j] = first < 0 || v < first ? Text[v] : out[static_cast<size_t>(v - first)];
      }
      s = dst;
      sl = ctx + Length - a;
      from = ctx;
      shift = a - ctx;
    }
    TSearchStatus st = Pattern.FindForward(s, sl, from, m);
    if (st == TSearchStatus::NotFound) break;
    if (st != TSearchStatus::Found) return st;
    const int mp = m.Pos + shift;
    if (first < 0) {
      first = a = mp;
      // The rest of the text, with room for replacements somewhat longer than their matches: growing a
      // string of hundreds of megabytes by doubling would copy it again and again.
      const size_t rest = static_cast<size_t>(Length - mp);
      out.reserve(rest + rest / 16 + 64);
    }
    out.append(Text + a, static_cast<size_t>(mp - a));
    const size_t before = out.size();
    Pattern.AppendReplacement(out, s, m);
    if (Edits)
      Edits->push_back({mp, m.Len, first + static_cast<int>(before), static_cast<int>(out.size() - before)});
    ++Span.Count;
    a = lastEnd = mp + m.Len;
    lastOut = out.size();
    if (m.Len == 0 && a < Length) out += Text[a++];
  }
  if (first < 0) return TSearchStatus::NotFound;
  out.resize(lastOut);
  Span.Start = first;
  Span.End = lastEnd;
  return TSearchStatus::Found;
}

TReplaceAllResult ReplaceAllInModel(TBaseStrings& Model, TSearchPattern& Pattern, bool InSelection) {
  TReplaceAllResult result;
  int base = 0, len = Model.TextLength();
  if (InSelection) {
    base = std::min(Model.AnchorPos(), Model.CaretPos());
    len = Model.SelLength();
  }
  TReplacedSpan span;
  const char16_t* text = Model.CharPtr(base, len);
  result.Status = ReplaceAllInText(text, len, Pattern, span);
  result.Count = span.Count;
  if (result.Status == TSearchStatus::Error) result.Error = Pattern.ErrorText();
  if (result.Status != TSearchStatus::Found) return result;
  Model.BeginUpdate();
  bool ok = Model.ReplaceRange(span.Text, base + span.Start, span.End - span.Start);
  Model.EndUpdate();
  if (!ok && Model.LastError() != TEditError::None) {
    result.EditError = Model.LastError();
    result.Status = TSearchStatus::Error;
  }
  return result;
}

}  // namespace qarvin
