#include "textmodel/StrBufList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/FreshText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qarvin {

TStrBufList::TStrBufList(int Capacity) {
  const int capacity = std::max(Capacity, 2);
  SetStorage(std::unique_ptr<char16_t[]>(new char16_t[capacity]), capacity);
  FText[0] = 0;
  FText[FCapacity - 1] = 0;
}

// The whole gap lives between FGapStart and the second segment; the terminator is the last element of
// the storage, so it follows the last character whatever the gap does.
void TStrBufList::MoveGap(int Pos) {
  if (Pos == FGapStart) return;
  int gap = GapLength();
  if (gap > 0) {
    if (Pos < FGapStart)
      std::memmove(FText + Pos + gap, FText + Pos, sizeof(char16_t) * (FGapStart - Pos));
    else
      std::memmove(FText + FGapStart, FText + FGapStart + gap, sizeof(char16_t) * (Pos - FGapStart));
  }
  FGapStart = Pos;
}

void TStrBufList::Grow(int Needed) {
  // Needed counts characters plus the terminator. Doubling keeps typing amortised constant; a single
  // large insertion into a small buffer gets a modest slack instead of up to twice its size, which
  // keeps a freshly loaded document close to its own size.
  if (Needed <= FCapacity) return;
  long long want = std::max<long long>(static_cast<long long>(FCapacity) * 2 > Needed
                                           ? static_cast<long long>(FCapacity) * 2
                                           : Needed + Needed / 16 + 16,
                                       2);
  if (FCapacity > (64 << 20)) want = std::max<long long>(Needed + Needed / 16 + 16, FCapacity + FCapacity / 2);
  if (want > MaxLength + 1LL) want = MaxLength + 1LL;
  if (want < Needed) throw std::length_error("text too long");
  int newCap = static_cast<int>(want);
  std::unique_ptr<char16_t[]> fresh(new char16_t[newCap]);
  int tail = FLength - FGapStart;
  std::memcpy(fresh.get(), FText, sizeof(char16_t) * FGapStart);
  int newGap = newCap - 1 - FLength;
  std::memcpy(fresh.get() + FGapStart + newGap, FText + FGapStart + GapLength(), sizeof(char16_t) * tail);
  fresh[newCap - 1] = 0;
  SetStorage(std::move(fresh), newCap);
}

void TStrBufList::SetStorage(std::unique_ptr<char16_t[]> Fresh, int Capacity) {
  FOwned = std::move(Fresh);
  std::u16string().swap(FAdopted);
  FText = FOwned.get();
  FCapacity = Capacity;
}

const char16_t* TStrBufList::CharPtr(int Pos, int Count) {
  Pos = std::clamp(Pos, 0, FLength);
  Count = std::clamp(Count, 0, FLength - Pos);
  if (Pos < FGapStart && Pos + Count > FGapStart) {
    // Move whichever part of the range is shorter across the gap.
    if (FGapStart - Pos < Pos + Count - FGapStart)
      MoveGap(Pos);
    else
      MoveGap(Pos + Count);
  }
  return FText + (Pos < FGapStart ? Pos : Pos + GapLength());
}

void TStrBufList::CopyTo(int Pos, int Count, char16_t* Dest) const {
  Pos = std::clamp(Pos, 0, FLength);
  Count = std::clamp(Count, 0, FLength - Pos);
  int first = std::clamp(FGapStart - Pos, 0, Count);
  if (first > 0) std::memcpy(Dest, FText + Pos, sizeof(char16_t) * first);
  if (Count > first)
    std::memcpy(Dest + first, FText + Pos + first + GapLength(), sizeof(char16_t) * (Count - first));
}

std::u16string TStrBufList::Copy(int Pos, int Count) const {
  if (Count <= 0) return {};
  Pos = std::clamp(Pos, 0, FLength);
  Count = std::clamp(Count, 0, FLength - Pos);
  // Appended rather than resized and overwritten: a large copy (the old text an edit of the whole
  // document keeps for undo) is then written once, on fresh memory that asked for large pages.
  std::u16string s = ReserveFreshText(static_cast<size_t>(Count));
  const int first = std::clamp(FGapStart - Pos, 0, Count);
  s.append(FText + Pos, static_cast<size_t>(first));
  s.append(FText + Pos + first + GapLength(), static_cast<size_t>(Count - first));
  return s;
}

void TStrBufList::Insert(int Pos, std::u16string_view S) {
  if (S.empty()) return;
  if (S.size() > static_cast<size_t>(MaxLength - FLength)) throw std::length_error("text too long");
  Pos = std::clamp(Pos, 0, FLength);
  int n = static_cast<int>(S.size());
  if (GapLength() < n) Grow(FLength + n + 1);
  MoveGap(Pos);
  std::memcpy(FText + Pos, S.data(), sizeof(char16_t) * n);
  FGapStart += n;
  FLength += n;
}

void TStrBufList::Delete(int Pos, int Count) {
  if (Count <= 0) return;
  Pos = std::clamp(Pos, 0, FLength);
  Count = std::min(Count, FLength - Pos);
  if (Count <= 0) return;
  // Place the gap at the end of the range when that is nearer, then widen it backwards.
  if (std::abs(FGapStart - (Pos + Count)) < std::abs(FGapStart - Pos)) {
    MoveGap(Pos + Count);
    FGapStart = Pos;
  } else {
    MoveGap(Pos);
  }
  FLength -= Count;
}

void TStrBufList::Clear() {
  FLength = 0;
  FGapStart = 0;
}

int TStrBufList::Find(char16_t Ch, int From, int To) const {
  From = std::max(From, 0);
  To = std::min(To, FLength);
  auto scan = [Ch](const char16_t* p, int from, int to) -> int {
    int i = from;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(Ch));
    for (; i + 8 <= to; i += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, needle));
      if (mask) return i + (__builtin_ctz(mask) >> 1);
    }
#endif
    for (; i < to; ++i)
      if (p[i] == Ch) return i;
    return to;
  };
  if (From >= To) return To;
  if (To <= FGapStart) return scan(FText, From, To);
  if (From >= FGapStart) return scan(FText + GapLength(), From, To);
  int r = scan(FText, From, FGapStart);
  if (r < FGapStart) return r;
  return scan(FText + GapLength(), FGapStart, To);
}

char16_t* TStrBufList::BeginReplaceAll(int Length) {
  if (Length < 0 || Length > MaxLength) throw std::length_error("text too long");
  if (Length + 1 > FCapacity) {
    // No old content to keep: allocate the new size directly (the old text stays until that worked).
    long long want = std::min<long long>(static_cast<long long>(Length) + Length / 16 + 16, MaxLength + 1LL);
    std::unique_ptr<char16_t[]> fresh(new char16_t[want]);
    SetStorage(std::move(fresh), static_cast<int>(want));
    FText[FCapacity - 1] = 0;
  }
  Clear();
  return FText;
}

void TStrBufList::EndReplaceAll(int Length) {
  FLength = std::clamp(Length, 0, FCapacity - 1);
  FGapStart = FLength;
}

bool TStrBufList::AdoptText(std::u16string& S, int Slack) {
  const size_t length = S.size();
  if (length > static_cast<size_t>(MaxLength) || Slack < 0) return false;
  const size_t capacity = std::min<size_t>(length + static_cast<size_t>(Slack) + 1, size_t{MaxLength} + 1);
  if (S.capacity() < capacity) return false;
  // Within the capacity: no reallocation, only the gap and the terminator are written (as zeros).
  S.resize(capacity);
  FOwned.reset();
  FAdopted = std::move(S);
  S.clear();
  FText = FAdopted.data();
  FCapacity = static_cast<int>(capacity);
  FLength = FGapStart = static_cast<int>(length);
  return true;
}

}  // namespace qarvin
