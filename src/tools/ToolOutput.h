// The output of a console tool as lines: a splitter that keeps a line (or a CR LF pair) whole when
// it arrives in two reads, the store the output panel shows, and where a line of it points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transform/TagJump.h"

namespace qarvin {

// Splits decoded text at CR, LF and CR LF. A line is handed on once its end has arrived; the rest
// waits for the next piece.
class TLineSplitter {
 public:
  template <class TSink>
  void Feed(std::u16string_view text, TSink&& sink) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t ch = text[i];
      if (ch == u'\n' && i == 0 && FAfterCR) {  // the LF of a CR LF split between two reads
        start = 1;
        FAfterCR = false;
        continue;
      }
      if (ch != u'\n' && ch != u'\r') continue;
      if (FPartial.empty()) {
        sink(text.substr(start, i - start));
      } else {
        FPartial.append(text.substr(start, i - start));
        sink(std::u16string_view(FPartial));
        FPartial.clear();
      }
      if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
    FAfterCR = !text.empty() && text.back() == u'\r';
    if (start < text.size()) FPartial.append(text.substr(start));
  }
  // The end of the stream: a last line without a line end is handed on.
  template <class TSink>
  void Finish(TSink&& sink) {
    if (!FPartial.empty()) sink(std::u16string_view(FPartial));
    FPartial.clear();
    FAfterCR = false;
  }

 private:
  std::u16string FPartial;
  bool FAfterCR = false;
};

// Lines of output held in large blocks: no allocation per line, and no copy of everything when the
// store grows.
class TOutputLines {
 public:
  void Append(std::u16string_view line);
  void Clear();
  std::size_t Count() const { return FLines.size(); }
  std::u16string_view Line(std::size_t index) const;
  // Characters held (what memory the text takes, in UTF-16 units).
  std::size_t Characters() const { return FCharacters; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  struct TRef {
    uint32_t Block;
    uint32_t Offset;
    uint32_t Length;
  };
  std::vector<std::u16string> FBlocks;
  std::vector<TRef> FLines;
  std::size_t FCharacters = 0;
};

// Where a line of tool output points: a grep line "path(line/column/length):", a compiler's
// "path:line:column:", or a line that starts with a file name. Relative paths are looked for in
// Folder.
std::optional<TTagJump> ParseOutputJump(std::u16string_view line, std::u16string_view folder,
                                        const TRegularFileTest& isFile = IsRegularFile);

}  // namespace qarvin
