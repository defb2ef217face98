#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qarvin {

// The strings captured by the start match of a regular-expression link that is still open at a row end;
// its end pattern is built from them.
using TOnigSubMatchArray = std::array<std::u16string, 10>;

// The syntax parser's state at the end of one display row. Rows do not hold it directly: almost every row
// of a document ends in one of a handful of states, so the model interns them in a TRowStatePool and each
// row keeps a 32-bit index. That keeps row records small and free of heap memory.
struct TRowState {
  uint16_t CarryKind = 0;
  uint16_t InTag = 0;
  uint16_t LastKind = 0;
  int32_t OpenBracket = -1;
  uint8_t Block = 0;
  int32_t CarryIndex = 0;
  int32_t CarryLength = 0;
  uint8_t Spare = 0;
  uint16_t NestStarts = 0;
  uint16_t NestEnds = 0;
  // Only present while a regular-expression link is open.
  std::shared_ptr<const TOnigSubMatchArray> Captures;

  bool operator==(const TRowState& o) const;
};

// Interns row states. Index 0 is always the default state (what row 0 starts from).
class TRowStatePool {
 public:
  TRowStatePool();
  uint32_t Intern(const TRowState& s);
  const TRowState& Get(uint32_t index) const { return FStates[index < FStates.size() ? index : 0]; }
  size_t Count() const { return FStates.size(); }
  // Drops every state but the default one; callers must reset the indexes they hold.
  void Clear();

 private:
  struct Hash {
    size_t operator()(const TRowState& s) const;
  };
  std::vector<TRowState> FStates;
  std::unordered_map<TRowState, uint32_t, Hash> FIndex;
};

}  // namespace qarvin
