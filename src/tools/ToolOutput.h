// The output of a console tool as lines: a splitter that keeps a line (or a CR LF pair) whole when
// it arrives in two reads, the store the output panel shows, the order in which the output and error
// streams are taken, and where a line of it points to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Lines of output held in large blocks: no allocation per line, and nothing already stored is copied
// when the store grows (a copy of millions of line records would hold the window at once).
class TOutputLines {
 public:
  void Append(std::u16string_view line);
  void Clear();
  std::size_t Count() const { return FCount; }
  std::u16string_view Line(std::size_t index) const;
  // Characters held (what memory the text takes, in UTF-16 units).
  std::size_t Characters() const { return FCharacters; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr unsigned kChunkBits = 16;  // line records per chunk: 2^16, 768 KB
  struct TRef {
    uint32_t Block;
    uint32_t Offset;
    uint32_t Length;
  };
  std::vector<std::u16string> FBlocks;
  std::vector<std::unique_ptr<TRef[]>> FRefs;
  std::size_t FCount = 0;
  std::size_t FCharacters = 0;
};

// The two streams of a running tool taken in rounds: what was waiting on the output (stream 0) when a
// round began, then what was waiting on the error stream (1), so that a tool's output keeps coming
// before its errors as far as the pipes tell. A pass takes at most Budget bytes; a larger round is
// finished over several passes, each after the window has had its turn.
class TStreamRounds {
 public:
  explicit TStreamRounds(std::size_t budget) : FBudget(budget > 0 ? budget : 1) {}
  // Available(stream) gives the bytes waiting on a stream; Take(stream, most) reads and handles at
  // most that many and returns how many it took. True when bytes are still waiting after the pass.
  template <class TAvailable, class TTake>
  bool Pass(TAvailable&& available, TTake&& take) {
    std::size_t budget = FBudget;
    while (budget > 0) {
      if (FLeft[0] == 0 && FLeft[1] == 0) {
        FLeft[0] = available(0);
        FLeft[1] = available(1);
        if (FLeft[0] == 0 && FLeft[1] == 0) return false;
      }
      const int stream = FLeft[0] > 0 ? 0 : 1;
      const std::size_t taken = std::min(take(stream, std::min(FLeft[stream], budget)), FLeft[stream]);
      if (taken == 0) {  // less than announced: nothing more can be had now
        FLeft[0] = FLeft[1] = 0;
        return false;
      }
      FLeft[stream] -= taken;
      budget -= std::min(taken, budget);
    }
    return FLeft[0] > 0 || FLeft[1] > 0 || available(0) > 0 || available(1) > 0;
  }

 private:
  std::size_t FBudget;
  std::size_t FLeft[2] = {0, 0};
};

// Where a line of tool output points: a grep line "path(line/column/length):", a compiler's
// "path:line:column:", or a line that starts with a file name. Relative paths are looked for in
// Folder.
std::optional<TTagJump> ParseOutputJump(std::u16string_view line, std::u16string_view folder,
                                        const TRegularFileTest& isFile = IsRegularFile);

}  // namespace qarvin
