#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "textmodel/RowState.h"  // TOnigSubMatchArray

namespace qarvin {

constexpr uint32_t clNone = 0x1FFFFFFF;  // no colour of its own: the base colour applies

// A reserved word (keyword list 1).
struct TReserveRec {
  std::u16string Word;
  uint32_t Fore = 0;
  uint32_t Back = clNone;
  uint8_t Style = 0;
  uint8_t Flag = 1;
};

// Plain word list looked up through 65536 buckets indexed by the first code unit. The buckets live in
// 256-bucket pages that exist only for the high bytes some word starts with, so a type whose words all
// start with ASCII pays for one page, not for 65536 buckets.
class TReserveList {
 public:
  explicit TReserveList(bool CaseSensitive = true) : FCaseSensitive(CaseSensitive) {}
  TReserveList(const TReserveList&) = delete;
  TReserveList& operator=(const TReserveList&) = delete;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
  size_t Count() const { return FItems.size(); }
  TReserveRec* Items(size_t i) const { return FItems[i].get(); }
  TReserveRec* Add(std::unique_ptr<TReserveRec> Rec);
  TReserveRec* Add(const TReserveRec& Rec) { return Add(std::make_unique<TReserveRec>(Rec)); }
  void Clear();
  void Assign(const TReserveList& Other);
  // Drops duplicates (keeping the first), sorts ascending; returns the new count.
  size_t SortUnique();
  void ClearHash();
  void BuildHash();
  // Indexes (into Items) of the words that start with Ch, in list order. Ch is taken as it is: callers of
  // a case-insensitive list pass it upper-cased.
  std::span<const uint32_t> GetBucket(char16_t Ch) const;
  // The longest word that matches Text at Pos and ends on a keyword boundary; -1 when none. N is the
  // length of the readable text.
  int MatchAt(const char16_t* Text, ptrdiff_t N, ptrdiff_t Pos) const;
  size_t MaxWordLength() const { return FMaxWordLength; }

 private:
  struct TBucket {
    uint32_t Start = 0, Count = 0;
  };
  bool FCaseSensitive;
  std::vector<std::unique_ptr<TReserveRec>> FItems;
  std::array<int16_t, 256> FPageOf{};  // page number + 1 per high byte, 0 = no page
  std::vector<std::array<TBucket, 256>> FPages;
  std::vector<uint32_t> FHash;  // the bucket contents, bucket after bucket
  size_t FMaxWordLength = 0;
};

// A regular-expression keyword (keyword list 2).
struct TKeywordRec {
  std::u16string Pattern;
  uint32_t Fore = 0xFF0000;
  uint32_t Back = clNone;
  uint8_t Style = 0;
  uint8_t MatchCase = 1;
  uint8_t WholeWord = 1;
  uint8_t Flag = 1;
};

// A region with start and end strings that may span lines (multi-line comments and the like).
struct TBracketRec {
  std::u16string StartText;
  std::u16string EndText;
  std::u16string EscapeChar;
  uint32_t Fore = 0x008000;
  uint32_t Back = clNone;
  uint8_t Style = 0;
  uint8_t StartMatchCase = 1;
  uint8_t StartWholeWord = 0;
  uint8_t Nest = 0;
  uint8_t EndMatchCase = 1;
  uint8_t EndWholeWord = 0;
  uint8_t Spare = 0;
  TOnigSubMatchArray Captures;
  uint8_t Flag = 1;
};

// An ordered list of owned records with deep copies.
template <class TRec>
class TRecordList {
 public:
  TRecordList() = default;
  TRecordList(const TRecordList&) = delete;
  TRecordList& operator=(const TRecordList&) = delete;

  size_t Count() const { return FItems.size(); }
  TRec* Items(size_t i) const { return FItems[i].get(); }
  TRec* Add(std::unique_ptr<TRec> Rec) {
    FItems.push_back(std::move(Rec));
    return FItems.back().get();
  }
  TRec* Add(const TRec& Rec) { return Add(std::make_unique<TRec>(Rec)); }
  void Clear() { FItems.clear(); }
  void Assign(const TRecordList& Other) {
    if (&Other == this) return;
    FItems.clear();
    FItems.reserve(Other.FItems.size());
    for (const auto& r : Other.FItems) FItems.push_back(std::make_unique<TRec>(*r));
  }

 protected:
  std::vector<std::unique_ptr<TRec>> FItems;
};

using TKeywordList = TRecordList<TKeywordRec>;

class TBracketList : public TRecordList<TBracketRec> {
 public:
  void Move(size_t From, size_t To);
  void Delete(size_t Index);
  size_t MaxStartLength() const;
};

// One of the five link regions that hand their text to another file type.
struct TBlockRec {
  std::u16string StartText;
  std::u16string EndText;
  uint8_t StartMatchCase = 0;
  uint8_t StartWholeWord = 0;
  uint8_t StartRegex = 0;
  uint8_t EndMatchCase = 0;
  uint8_t EndWholeWord = 0;
  uint8_t EndRegex = 0;
  TOnigSubMatchArray Captures;
};

class TBlockList {
 public:
  // n = 1..5; only the low seven bits count, since the parser keeps a flag in bit 7.
  TBlockRec* Items(int n) { return &FItems[Slot(n)]; }
  const TBlockRec* Items(int n) const { return &FItems[Slot(n)]; }
  void Assign(const TBlockList& Other) { FItems = Other.FItems; }
  bool IsEmpty(int n) const { return Items(n)->StartText.empty() || Items(n)->EndText.empty(); }

 private:
  static size_t Slot(int n) {
    int k = (n & 0x7F) - 1;
    return static_cast<size_t>(k < 0 ? 0 : k > 4 ? 4 : k);
  }
  std::array<TBlockRec, 5> FItems;
};

// Does Text[Pos..] start with S? Without MatchCase both sides are upper-cased; with WholeWord the match
// must stand on word boundaries of the search kind. N is the length of the readable text.
bool MatchTextAt(const char16_t* Text, ptrdiff_t N, ptrdiff_t Pos, const std::u16string& S, bool MatchCase,
                 bool WholeWord);

}  // namespace qarvin
