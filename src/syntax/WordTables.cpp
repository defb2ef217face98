/*
 * Keeps lists of reserved words and bracket regions and matches strings against a text. Reserved
 * words are indexed by their first code unit; a lookup takes the bucket of the character at a
 * position and tries its words from the end. The index holds positions in the list, so SortUnique
 * has to run before BuildHash, and an added word is not found until the next BuildHash. Without
 * case sensitivity BuildHash upper-cases the stored words, so a lookup only has to upper-case the
 * text.
 */
#include "syntax/WordTables.h"

#include <algorithm>

#include "text/CharClass.h"

namespace qarvin {

namespace {

int CompareUpper(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperChar(a[i]), y = UpperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one word begins the other, the shorter one sorts first; MatchAt relies on this order.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

TReserveRec* TReserveList::Add(std::unique_ptr<TReserveRec> Rec) {
  FItems.push_back(std::move(Rec));
  return FItems.back().get();
}

void TReserveList::Clear() {
  ClearHash();
  FItems.clear();
}

void TReserveList::Assign(const TReserveList& Other) {
  if (&Other == this) return;
  FItems.clear();
  FItems.reserve(Other.FItems.size());
  // The copies keep the source's order, so a sorted source needs no new sort before the index is
  // built.
  for (const auto& r : Other.FItems) FItems.push_back(std::make_unique<TReserveRec>(*r));
  FCaseSensitive = Other.FCaseSensitive;
  ClearHash();
  BuildHash();
}

size_t TReserveList::SortUnique() {
  if (FItems.size() < 2) return FItems.size();
  // Keep the first of each group of equal words. Sorting stably first and then dropping neighbours keeps
  // that first one and avoids a quadratic walk over large lists.
  auto less = [this](const std::unique_ptr<TReserveRec>& a, const std::unique_ptr<TReserveRec>& b) {
    if (FCaseSensitive) return a->Word < b->Word;
    int c = CompareUpper(a->Word, b->Word);
    return c < 0;
  };
  std::stable_sort(FItems.begin(), FItems.end(), less);
  // Has to follow the same case rule as the sort, because std::unique only drops equal neighbours.
  auto same = [this](const std::unique_ptr<TReserveRec>& a, const std::unique_ptr<TReserveRec>& b) {
    return FCaseSensitive ? a->Word == b->Word : CompareUpper(a->Word, b->Word) == 0;
  };
  FItems.erase(std::unique(FItems.begin(), FItems.end(), same), FItems.end());
  return FItems.size();
}

void TReserveList::ClearHash() {
  FPageOf.fill(0);
  FPages.clear();
  FHash.clear();
  FMaxWordLength = 0;
}

void TReserveList::BuildHash() {
  ClearHash();
  if (!FCaseSensitive)
    for (auto& r : FItems)
      for (auto& ch : r->Word) ch = UpperChar(ch);
  // Count per bucket, lay the buckets out one after another, then fill them in list order.
  for (auto& r : FItems) {
    if (r->Word.empty()) continue;
    char16_t c = r->Word[0];
    int16_t& page = FPageOf[c >> 8];
    if (page == 0) {
      FPages.emplace_back();
      // Stored one-based so that 0 can mean no page. The reference points into FPageOf, so growing
      // FPages leaves it valid.
      page = static_cast<int16_t>(FPages.size());
    }
    FPages[page - 1][c & 0xFF].Count++;
    FMaxWordLength = std::max(FMaxWordLength, r->Word.size());
  }
  uint32_t start = 0;
  for (auto& page : FPages)
    for (auto& b : page) {
      b.Start = start;
      start += b.Count;
      // The count restarts at 0 to serve as the fill position of the second pass. For the list
      // "and", "as", "begin", bucket a starts at 0 and bucket b at 2, and FHash becomes 0, 1, 2.
      b.Count = 0;
    }
  FHash.resize(start);
  for (uint32_t i = 0; i < FItems.size(); ++i) {
    const auto& w = FItems[i]->Word;
    if (w.empty()) continue;
    TBucket& b = FPages[FPageOf[w[0] >> 8] - 1][w[0] & 0xFF];
    FHash[b.Start + b.Count++] = i;
  }
}

// The span points into FHash, so it must not be kept across ClearHash or BuildHash.
std::span<const uint32_t> TReserveList::GetBucket(char16_t Ch) const {
  int16_t page = FPageOf[Ch >> 8];
  if (page == 0) return {};
  const TBucket& b = FPages[page - 1][Ch & 0xFF];
  return {FHash.data() + b.Start, b.Count};
}

int TReserveList::MatchAt(const char16_t* Text, ptrdiff_t N, ptrdiff_t Pos) const {
  if (Pos < 0 || Pos >= N) return -1;
  char16_t c = FCaseSensitive ? Text[Pos] : UpperChar(Text[Pos]);
  auto bucket = GetBucket(c);
  // The list is sorted, so a longer word that begins with a shorter one comes later: trying from the end
  // lets the longest word win.
  for (size_t k = bucket.size(); k-- > 0;) {
    const std::u16string& w = FItems[bucket[k]]->Word;
    ptrdiff_t len = static_cast<ptrdiff_t>(w.size());
    // Skips the word instead of ending the search: a shorter one further on may still fit before
    // N.
    if (Pos + len > N) continue;
    bool equal = true;
    if (FCaseSensitive) {
      equal = std::equal(w.begin(), w.end(), Text + Pos);
    } else {
      for (ptrdiff_t i = 0; i < len; ++i)
        if (UpperChar(Text[Pos + i]) != w[i]) {
          equal = false;
          break;
        }
    }
    // A word that fails the boundary test also leaves the shorter ones their turn.
    if (equal && IsKeywordEndAt(Text, N, len, Pos)) return static_cast<int>(bucket[k]);
  }
  return -1;
}

void TBracketList::Move(size_t From, size_t To) {
  if (From >= FItems.size() || To >= FItems.size() || From == To) return;
  auto rec = std::move(FItems[From]);
  FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(From));
  // To is the index after the removal: moving 0 to 2 in a, b, c gives b, c, a.
  FItems.insert(FItems.begin() + static_cast<ptrdiff_t>(To), std::move(rec));
}

void TBracketList::Delete(size_t Index) {
  if (Index < FItems.size()) FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(Index));
}

size_t TBracketList::MaxStartLength() const {
  size_t n = 0;
  // End texts count as well, so the result covers both sides of a bracket.
  for (const auto& r : FItems) n = std::max({n, r->StartText.size(), r->EndText.size()});
  return n;
}

bool MatchTextAt(const char16_t* Text, ptrdiff_t N, ptrdiff_t Pos, const std::u16string& S, bool MatchCase,
                 bool WholeWord) {
  ptrdiff_t len = static_cast<ptrdiff_t>(S.size());
  // An empty S would compare equal everywhere, so it is ruled out here.
  if (len == 0 || Pos < 0 || Pos + len > N) return false;
  if (MatchCase) {
    if (!std::equal(S.begin(), S.end(), Text + Pos)) return false;
  } else {
    for (ptrdiff_t i = 0; i < len; ++i)
      if (UpperChar(Text[Pos + i]) != UpperChar(S[i])) return false;
  }
  return !WholeWord || IsWholeWordAt(Text, N, len, Pos);
}

}  // namespace qarvin
