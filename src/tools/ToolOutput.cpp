#include "tools/ToolOutput.h"

namespace qarvin {

void TOutputLines::Append(std::u16string_view line) {
  // Lines longer than four thousand million units do not occur in the panel: they are cut there.
  if (line.size() > 0xFFFFFFFFu) line = line.substr(0, 0xFFFFFFFFu);
  if (FBlocks.empty() || FBlocks.back().capacity() - FBlocks.back().size() < line.size()) {
    FBlocks.emplace_back();
    FBlocks.back().reserve(line.size() > kBlock ? line.size() : kBlock);
  }
  std::u16string& block = FBlocks.back();
  constexpr std::size_t chunk = std::size_t{1} << kChunkBits;
  // Pages of a new chunk are only touched as records fill them.
  if (FCount % chunk == 0) FRefs.push_back(std::make_unique_for_overwrite<TRef[]>(chunk));
  FRefs.back()[FCount % chunk] = {static_cast<uint32_t>(FBlocks.size() - 1), static_cast<uint32_t>(block.size()),
                                   static_cast<uint32_t>(line.size())};
  ++FCount;
  block.append(line);
  FCharacters += line.size();
}

void TOutputLines::Clear() {
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FRefs.clear();
  FRefs.shrink_to_fit();
  FCount = 0;
  FCharacters = 0;
}

std::u16string_view TOutputLines::Line(std::size_t index) const {
  if (index >= FCount) return {};
  const TRef& r = FRefs[index >> kChunkBits][index & ((std::size_t{1} << kChunkBits) - 1)];
  return std::u16string_view(FBlocks[r.Block]).substr(r.Offset, r.Length);
}

namespace {

// Digits at Pos: their value (0 when none or too large) and where they end.
int Digits(std::u16string_view s, std::size_t& pos) {
  long long v = 0;
  const std::size_t from = pos;
  while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
    v = v * 10 + (s[pos] - u'0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    ++pos;
  }
  return pos == from ? 0 : static_cast<int>(v);
}

}  // namespace

std::optional<TTagJump> ParseOutputJump(std::u16string_view line, std::u16string_view folder,
                                        const TRegularFileTest& isFile) {
  std::optional<TTagJump> jump = ParseTagJump(line, folder, isFile);
  if (!jump || jump->Line != 0) return jump;
  // ParseTagJump found the shortest prefix that names a file; its length in the line:
  std::size_t base = folder.size();
  if (base > 0 && folder.back() != u'/') ++base;
  const std::size_t prefix = (!line.empty() && line.front() == u'/') ? jump->Path.size() : jump->Path.size() - base;
  std::size_t pos = prefix;
  if (pos + 1 < line.size() && line[pos] == u':') {
    ++pos;
    jump->Line = Digits(line, pos);
    if (jump->Line > 0 && pos + 1 < line.size() && line[pos] == u':') {
      ++pos;
      jump->Column = Digits(line, pos);
    }
  }
  return jump;
}

}  // namespace qarvin
