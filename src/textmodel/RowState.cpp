/*
 * Gives equal parser states one index: a state is looked up by hash and equality, and only an
 * unknown one is appended and entered in the map. Equality and hash cover the same fields, so a
 * new field belongs in both.
 */
#include "textmodel/RowState.h"

#include <functional>

namespace qarvin {

bool TRowState::operator==(const TRowState& o) const {
  if (CarryKind != o.CarryKind || InTag != o.InTag || LastKind != o.LastKind || OpenBracket != o.OpenBracket ||
      Block != o.Block || CarryIndex != o.CarryIndex || CarryLength != o.CarryLength || Spare != o.Spare ||
      NestStarts != o.NestStarts || NestEnds != o.NestEnds)
    return false;
  if (Captures == o.Captures) return true;
  if (!Captures || !o.Captures) return false;
  return *Captures == *o.Captures;
}

size_t TRowStatePool::Hash::operator()(const TRowState& s) const {
  size_t h = s.CarryKind;
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(s.InTag);
  mix(s.LastKind);
  mix(static_cast<uint32_t>(s.OpenBracket));
  mix(s.Block);
  mix(static_cast<uint32_t>(s.CarryIndex));
  mix(static_cast<uint32_t>(s.CarryLength));
  mix(s.Spare);
  mix(s.NestStarts);
  mix(s.NestEnds);
  // Hashed by content, as equality compares: with pointers, equal captures in separate arrays
  // could get two indexes.
  if (s.Captures)
    for (const auto& c : *s.Captures) mix(std::hash<std::u16string>()(c));
  return h;
}

TRowStatePool::TRowStatePool() { Clear(); }

uint32_t TRowStatePool::Intern(const TRowState& s) {
  auto it = FIndex.find(s);
  if (it != FIndex.end()) return it->second;
  uint32_t index = static_cast<uint32_t>(FStates.size());
  // May move the vector's elements, so a reference from Get must not be kept across this.
  FStates.push_back(s);
  FIndex.emplace(s, index);
  return index;
}

void TRowStatePool::Clear() {
  FStates.clear();
  FIndex.clear();
  // The vector is empty here, so the default state gets index 0.
  Intern(TRowState{});
}

}  // namespace qarvin
