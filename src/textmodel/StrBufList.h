#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qarvin {

// The character buffer of one document: UTF-16 code units, every line end a single LF.
//
// Stored as a gap buffer, so that typing anywhere moves only the characters between the previous edit
// and this one instead of the whole tail of a document that may be hundreds of megabytes long. One zero
// character always follows the last character in use, and the storage never shrinks.
class TStrBufList {
 public:
  // The longest text: the storage, terminator included, is indexed by int.
  static constexpr int MaxLength = 0x7FFFFFEF;

  explicit TStrBufList(int Capacity = 2);
  TStrBufList(const TStrBufList&) = delete;
  TStrBufList& operator=(const TStrBufList&) = delete;

  int Length() const { return FLength; }
  int Capacity() const { return FCapacity; }
  size_t MemoryBytes() const { return static_cast<size_t>(FCapacity) * sizeof(char16_t); }

  // The character at Pos; 0 at (and beyond) the end and before the start.
  char16_t Chars(int Pos) const {
    if (Pos < 0 || Pos >= FLength) return 0;
    return FText[Pos < FGapStart ? Pos : Pos + GapLength()];
  }
  // Unchecked read for hot loops; 0 <= Pos < Length().
  char16_t At(int Pos) const { return FText[Pos < FGapStart ? Pos : Pos + GapLength()]; }

  // Count contiguous characters from Pos (clamped to the text), valid until the next change. Moves the
  // gap out of the way when it lies inside the range. CharPtr(Length(), 0) points at the terminator.
  const char16_t* CharPtr(int Pos, int Count);
  std::u16string Copy(int Pos, int Count) const;
  void CopyTo(int Pos, int Count, char16_t* Dest) const;
  std::u16string Text() const { return Copy(0, FLength); }
  // The whole text as the two runs on either side of the gap (either may be empty), without a copy;
  // valid until the next change.
  std::pair<std::u16string_view, std::u16string_view> Spans() const {
    const char16_t* p = FText;
    return {std::u16string_view(p, static_cast<size_t>(FGapStart)),
            std::u16string_view(p + FGapStart + GapLength(), static_cast<size_t>(FLength - FGapStart))};
  }

  // Makes room for Length characters, so that insertions up to that length cannot fail.
  void Reserve(int Length) {
    if (Length >= FCapacity) Grow(Length + 1);
  }
  void Append(std::u16string_view S) { Insert(FLength, S); }
  void Insert(int Pos, std::u16string_view S);
  void Delete(int Pos, int Count);
  // Empties the text; the storage stays.
  void Clear();

  // Whether P points into the storage (a view of the text itself, which an edit may move).
  bool Holds(const char16_t* P) const {
    return P && std::less_equal<const char16_t*>()(FText, P) && std::less<const char16_t*>()(P, FText + FCapacity);
  }

  // Index of the first occurrence of Ch in [From, To), or To when there is none.
  int Find(char16_t Ch, int From, int To) const;

  // Replaces the whole text with text written straight into the storage, avoiding an intermediate copy
  // of a large load: BeginReplaceAll returns room for Length characters (and throws, changing nothing,
  // when that cannot be had), EndReplaceAll(Length) commits the first Length of them.
  char16_t* BeginReplaceAll(int Length);
  void EndReplaceAll(int Length);
  // Replaces the whole text with S, taking its memory over instead of copying it (a loaded file is
  // decoded into a string with room to spare): the buffer becomes S plus a gap of Slack characters.
  // False, changing nothing, when S has not that much spare capacity or is too long. S is left empty.
  bool AdoptText(std::u16string& S, int Slack);

 private:
  int GapLength() const { return FCapacity - 1 - FLength; }
  void MoveGap(int Pos);
  void Grow(int Needed);

  // Replaces the storage by Fresh (Capacity units, terminator included), releasing the old one.
  void SetStorage(std::unique_ptr<char16_t[]> Fresh, int Capacity);

  // The storage: memory of its own, or a string taken over whole by AdoptText.
  char16_t* FText = nullptr;
  std::unique_ptr<char16_t[]> FOwned;
  std::u16string FAdopted;
  int FCapacity = 0;  // including the terminator
  int FLength = 0;
  int FGapStart = 0;  // the gap is [FGapStart, FGapStart + GapLength())
};

}  // namespace qarvin
