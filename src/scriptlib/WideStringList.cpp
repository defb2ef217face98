/*
 * Holds script strings in a vector and keeps them in the order of Compare while the list is
 * sorted. Compare decides both order and equality, so sorting, searching and the duplicates rule
 * all follow the current case setting. Single items come in through Add or Insert; whole texts are
 * first split into items by SetText or SetDelimitedText and then handed to AddAll, which applies
 * the same rules in bulk. File loading and saving go through the line form, SetText and Text, not
 * the delimited one.
 */
#include "scriptlib/WideStringList.h"

#include <algorithm>

#include "text/CharClass.h"

namespace qarvin {

namespace {
// NUL is left out on purpose of the range: it counts as the end of a delimited text, not as a
// blank.
bool Blank(char16_t c) { return c >= 1 && c <= 32; }
}  // namespace

int TWideStringList::Compare(std::u16string_view a, std::u16string_view b) const {
  // With case the strings are compared by code unit values, so "Z" comes before "a".
  if (FCaseSensitive) return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Without case both units are folded to upper case before comparing, so "ab" and "AB" are
    // equal, and "ab" comes before "ABC" because it is shorter.
    const char16_t x = UpperChar(a[i]), y = UpperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() == b.size() ? 0 : 1;
}

int TWideStringList::LowerBound(std::u16string_view value) const {
  // The binary search needs the items in the order Compare gives now; that is why changing the
  // case setting on a sorted list sorts it again.
  auto it = std::lower_bound(FItems.begin(), FItems.end(), value,
                             [this](const std::u16string& item, std::u16string_view v) { return Compare(item, v) < 0; });
  return int(it - FItems.begin());
}

// The result refers into the list, so it must be used or copied before the list changes.
const std::u16string& TWideStringList::Item(int index) const {
  if (index < 0 || index >= Count()) throw TStringListError(TListFault::IndexRange);
  return FItems[std::size_t(index)];
}

void TWideStringList::SetItem(int index, std::u16string value) {
  // The sorted state is tested first, so on a sorted list even a bad index reports AssignSorted.
  if (FSorted) throw TStringListError(TListFault::AssignSorted);
  if (index < 0 || index >= Count()) throw TStringListError(TListFault::IndexRange);
  FItems[std::size_t(index)] = std::move(value);
}

int TWideStringList::Add(std::u16string value) {
  if (!FSorted) {
    FItems.push_back(std::move(value));
    return Count() - 1;
  }
  const int at = LowerBound(value);
  if (at < Count() && Compare(FItems[std::size_t(at)], value) == 0) {
    if (FDuplicates == TDuplicates::Ignore) return at;
    if (FDuplicates == TDuplicates::Error) throw TStringListError(TListFault::Duplicate);
  }
  // LowerBound points before any equal items, so an accepted duplicate goes in front of those
  // already there.
  FItems.insert(FItems.begin() + at, std::move(value));
  return at;
}

void TWideStringList::Remove(int index) {
  if (index < 0 || index >= Count()) throw TStringListError(TListFault::RemoveIndexRange);
  FItems.erase(FItems.begin() + index);
}

void TWideStringList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= Count() || index2 < 0 || index2 >= Count()) throw TStringListError(TListFault::IndexRange);
  std::swap(FItems[std::size_t(index1)], FItems[std::size_t(index2)]);
}

void TWideStringList::Insert(int index, std::u16string value) {
  if (FSorted) throw TStringListError(TListFault::InsertSorted);
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) throw TStringListError(TListFault::IndexRange);
  FItems.insert(FItems.begin() + index, std::move(value));
}

void TWideStringList::Move(int curIndex, int newIndex) {
  // The checks run in the order of a removal followed by an insertion, which decides the fault
  // reported when several things are wrong: a bad curIndex wins over the sorted state.
  if (curIndex < 0 || curIndex >= Count()) throw TStringListError(TListFault::RemoveIndexRange);
  if (FSorted) throw TStringListError(TListFault::InsertSorted);
  // After the item is out the list holds Count - 1 items, and NewIndex may be their end.
  if (newIndex < 0 || newIndex > Count() - 1) throw TStringListError(TListFault::IndexRange);
  if (curIndex == newIndex) return;
  auto first = FItems.begin();
  // Rotating shifts the items between the two places by one without taking any out: moving 0 to 2
  // in A B C D gives B C A D, and moving 2 to 0 gives C A B D.
  if (curIndex < newIndex) std::rotate(first + curIndex, first + curIndex + 1, first + newIndex + 1);
  else std::rotate(first + newIndex, first + curIndex, first + curIndex + 1);
}

int TWideStringList::IndexOf(std::u16string_view value) const {
  if (FSorted) {
    // LowerBound gives a place even when the value is absent, so the item found there must still
    // be compared.
    const int at = LowerBound(value);
    return at < Count() && Compare(FItems[std::size_t(at)], value) == 0 ? at : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(FItems[std::size_t(i)], value) == 0) return i;
  return -1;
}

void TWideStringList::Sort() {
  // Not stable, as scripts have always had it; equal items may change places.
  std::sort(FItems.begin(), FItems.end(), [this](const std::u16string& a, const std::u16string& b) { return Compare(a, b) < 0; });
}

void TWideStringList::SetDuplicates(int value) {
  FDuplicates = value >= 0 && value <= 2 ? TDuplicates(value) : TDuplicates::Ignore;
}

void TWideStringList::SetSorted(bool sorted) {
  // Sorting happens only when the state changes from off to on. Duplicates already in the list
  // stay, since the duplicates rule acts on adding.
  if (sorted && !FSorted) Sort();
  FSorted = sorted;
}

void TWideStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == FCaseSensitive) return;
  FCaseSensitive = caseSensitive;
  // The items are still in the order of the old setting, and binary search would miss some of
  // them: "B", "a" is sorted with case but must become "a", "B" without it.
  if (FSorted) Sort();
}

std::u16string TWideStringList::Text() const {
  std::size_t size = 0;
  // The extra one is for the LF after each item, so the output is reserved once at its final size.
  for (const std::u16string& s : FItems) size += s.size() + 1;
  std::u16string out;
  out.reserve(size);
  for (const std::u16string& s : FItems) {
    out += s;
    out += u'\n';
  }
  return out;
}

void TWideStringList::AddAll(std::vector<std::u16string> items) {
  if (!FSorted) {
    FItems.insert(FItems.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    return;
  }
  // The list as adding the items one by one into the empty sorted list would leave it, without the
  // quadratic inserts: sort once, then settle each run of equal items by the duplicates rule.
  const int n = int(items.size());
  std::vector<int> order(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
  // Indices are sorted instead of the strings, and stably, so inside a run of equal items they
  // still tell which was given first. The three duplicates rules below depend on that.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(items[std::size_t(a)], items[std::size_t(b)]) < 0; });
  std::vector<std::pair<int, int>> runs;  // [begin, end) in Order
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && Compare(items[std::size_t(order[std::size_t(i)])], items[std::size_t(order[std::size_t(j)])]) == 0) ++j;
    runs.emplace_back(i, j);
    i = j;
  }
  int stop = n;  // the first item, in the order given, that the Error rule refuses
  if (FDuplicates == TDuplicates::Error)
    for (auto [b, e] : runs)
      if (e - b > 1) stop = std::min(stop, order[std::size_t(b + 1)]);
  FItems.clear();
  FItems.reserve(std::size_t(std::min(n, stop)));
  for (auto [b, e] : runs) {
    switch (FDuplicates) {
      case TDuplicates::Ignore:  // the first one added stays
        FItems.push_back(std::move(items[std::size_t(order[std::size_t(b)])]));
        break;
      case TDuplicates::Accept:  // each one added goes before its equals
        for (int k = e - 1; k >= b; --k) FItems.push_back(std::move(items[std::size_t(order[std::size_t(k)])]));
        break;
      case TDuplicates::Error:
        // Only items given before the refused one are kept, so b, a, b, a leaves a, b in the list
        // before the exception below.
        for (int k = b; k < e; ++k)
          if (order[std::size_t(k)] < stop) FItems.push_back(std::move(items[std::size_t(order[std::size_t(k)])]));
        break;
    }
  }
  if (stop < n) throw TStringListError(TListFault::Duplicate);
}

void TWideStringList::SetText(std::u16string_view text) {
  Clear();
  std::vector<std::u16string> items;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
    items.emplace_back(text.substr(start, i - start));
    // Two separate tests take CR LF as one line end, yet also accept either alone. A line end at
    // the very end adds no empty item: "a\r\nb\n" gives a and b.
    if (i < text.size() && text[i] == u'\r') ++i;
    if (i < text.size() && text[i] == u'\n') ++i;
  }
  AddAll(std::move(items));
}

std::u16string TWideStringList::DelimitedText() const {
  // A single empty item would otherwise give an empty text, which reads back as no items at all.
  if (FItems.size() == 1 && FItems[0].empty()) return {FQuoteChar, FQuoteChar};
  std::u16string out;
  for (const std::u16string& s : FItems) {
    // Blanks and control characters need quotes as much as the delimiter does, because the reader
    // also ends an unquoted item at them.
    const bool quote = std::any_of(s.begin(), s.end(), [this](char16_t c) { return c <= 32 || c == FQuoteChar || c == FDelimiter; });
    if (quote) {
      out += FQuoteChar;
      for (char16_t c : s) {
        out += c;
        // A quote inside a quoted item is doubled, which the reader turns back into one.
        if (c == FQuoteChar) out += c;
      }
      out += FQuoteChar;
    } else {
      out += s;
    }
    out += FDelimiter;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void TWideStringList::SetDelimitedText(std::u16string_view text) {
  Clear();
  // A NUL ends the text: the reading has always stopped there, and nothing after it could be told
  // apart from an item boundary.
  text = text.substr(0, std::min(text.size(), text.find(u'\0')));
  const std::size_t end = text.size();
  std::vector<std::u16string> items;
  std::size_t p = 0;
  while (p < end && Blank(text[p])) ++p;
  // Here the current character is neither a blank nor NUL, so it opens a quoted item, belongs to a
  // plain one or is a delimiter. Each pass therefore moves on, and a delimiter at this point gives
  // an empty item.
  while (p < end) {
    std::u16string item;
    if (text[p] == FQuoteChar) {
      ++p;
      while (p < end) {
        if (text[p] == FQuoteChar) {
          ++p;
          // After a quote, a second one stands for a literal quote and anything else closes the
          // item, so "a""b" in quotes reads as a"b. Without a closing quote the item runs to the
          // end.
          if (p >= end || text[p] != FQuoteChar) break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < end && text[p] > 32 && text[p] != FDelimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < end && Blank(text[p])) ++p;
    if (p < end && text[p] == FDelimiter) {
      // A delimiter as the last character has an empty item after it, which the loop would not
      // reach: "a," gives a and an empty string.
      if (p + 1 == end) items.emplace_back();
      do ++p;
      while (p < end && Blank(text[p]));
    }
  }
  AddAll(std::move(items));
}

bool TWideStringList::LoadFromFile(const std::string& path, int codePage) {
  std::u16string text;
  if (!ReadScriptFile(path, codePage, text, FFile)) return false;
  SetText(text);
  return true;
}

bool TWideStringList::SaveToFile(const std::string& path, int codePage, int retCode, bool allowHidden) const {
  return WriteScriptFile(path, Text(), codePage, retCode, allowHidden);
}

}  // namespace qarvin
