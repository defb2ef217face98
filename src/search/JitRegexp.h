#pragma once

#include <string>
#include <string_view>

namespace qarvin {

// Rewrites an expression of the engine's regular syntax (Ruby's, as TOnigRegexp compiles it) into PCRE2's
// syntax when the two libraries provably find the same matches and groups for it on a subject that is one
// line: no line feed, valid UTF-16, searched from a character boundary. Only a small grammar qualifies:
// literal characters, "\" with punctuation, "\t", bracket classes of characters and ranges, ".", "^", "$",
// groups with and without capture, alternatives, and greedy or lazy "*", "+", "?", "{n}", "{n,}",
// "{n,m}", "{,m}" on something that cannot match empty. Shorthand classes, look-around, back references,
// named groups, options, possessive and nested quantifiers and everything else are refused: the engine
// keeps them. Without MatchCase only expressions whose every character is outside all case folding are
// taken (they then mean the same with and without case). False when refused.
bool TranslateForJit(std::u16string_view Pattern, bool MatchCase, std::u16string& Out);

// One expression compiled by PCRE2 (16-bit, JIT) with its own match data and JIT stack, for one thread.
class TJitRegexp {
 public:
  TJitRegexp() = default;
  ~TJitRegexp();
  TJitRegexp(const TJitRegexp&) = delete;
  TJitRegexp& operator=(const TJitRegexp&) = delete;

  // Compiles a translated expression and its machine code; false when either fails (the caller then
  // keeps the other engine). NotEmpty refuses empty matches, as the engine's "find not empty" does.
  bool Compile(const std::u16string& Translated, bool NotEmpty);
  bool Compiled() const { return FCode != nullptr; }
  void Clear();

  // Exec's answer when this engine cannot decide for the subject: a line feed or a lone surrogate in
  // the searched part, a start inside a surrogate pair, a part too long to check at every call, or a
  // match or stack limit reached. The caller asks the other engine.
  static constexpr int kDecline = -2;
  // The first match in Subject[0, End) whose start lies in [Start, Limit]: its start, -1 for none, or
  // kDecline. The groups stay readable until the next call.
  int Exec(const char16_t* Subject, int Start, int Limit, int End);
  int MatchLen() const { return FMatchLen; }
  // Group I of the last match, empty when it did not take part (or I is beyond the expression's groups).
  std::u16string_view Group(int I) const;

 private:
  void* FCode = nullptr;
  void* FMatchData = nullptr;
  void* FContext = nullptr;
  void* FStack = nullptr;
  unsigned FOptions = 0;
  const char16_t* FSubject = nullptr;
  int FGroups = 0;  // groups set by the last match, the whole match included; 0 without one
  int FMatchLen = 0;
};

}  // namespace qarvin
