#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "search/JitRegexp.h"
#include "search/OnigRegexp.h"

namespace qarvin {

// The switches of one search, as the find, replace and grep dialogs hold them.
struct TSearchOptions {
  bool MatchCase = false;
  bool WholeWord = false;
  bool Regexp = false;
  bool EscSeq = false;   // the text is unescaped and searched literally (ignored with Regexp)
  bool ZeroMatch = true;  // empty matches are found; grep and a repeated tree search turn it off
};

enum class TSearchStatus : uint8_t {
  Found,
  NotFound,
  Error,      // the engine gave up (a retry limit, its stack): not the same as "not found"
  Cancelled,
};

struct TMatch {
  int Pos = -1;  // 0-based
  int Len = 0;
};

// How a pattern's matches are found. Literal texts are not run through the regular-expression engine:
// a vector scan finds them when case matters (or cannot matter for their characters); an ASCII text
// searched without case is compared ASCII-wise except in lines holding a character that the engine
// folds together with an ASCII letter, where the engine decides.
enum class TSearchPath : uint8_t { Literal, FoldedLiteral, Regex };

// One compiled search: a text and its switches. Positions are 0-based code units of the searched
// text; searches never wrap around. Not shared between threads: each worker compiles its own.
class TSearchPattern {
 public:
  TSearchPattern() = default;

  // False when the text does not compile (ErrorText says why) or the library is missing.
  bool Compile(std::u16string_view Text, const TSearchOptions& Options);
  bool Compiled() const { return FCompiled; }
  const TSearchOptions& Options() const { return FOptions; }
  TSearchPath Path() const { return FPath; }
  // The pattern cannot match across a line end, so each line is searched as a subject of its own (much
  // faster for the engine than the whole text) with the same results.
  bool LineBounded() const { return FLineBounded; }
  // A match found from position A depends on characters before A (look-behind, anchors, whole words).
  bool NeedsLeftContext() const { return FLeftContext; }
  // The expression has a look-behind, which may reach further left than an anchor.
  bool LooksBehind() const { return FLookBehind; }
  // The text that every match holds, used to pass over lines without it (empty: none known).
  const std::u16string& RequiredText() const { return FRequired; }
  // The engine's or the compiler's words for the last failure.
  const std::string& ErrorText() const { return FErrorText; }

  // Checked between lines and matches; a set flag ends the search with Cancelled.
  void SetCancel(const std::atomic<bool>* Cancel) { FCancel = Cancel; }

  // The first match that starts at or after From and before Length (whole words only when asked: a
  // match that is not one is skipped and the search goes on from its end).
  TSearchStatus FindForward(const char16_t* Text, int Length, int From, TMatch& Match);
  // The last match that starts at or before From (From may be Length).
  TSearchStatus FindBackward(const char16_t* Text, int Length, int From, TMatch& Match);

  // The replacement template: expanded against each match for a regular expression ("$1", "\t"),
  // unescaped once with EscSeq, else taken as typed.
  void SetReplacement(const std::u16string& Template);
  // Appends the replacement for Match, the last match found in Text.
  void AppendReplacement(std::u16string& Out, const char16_t* Text, const TMatch& Match) const;

  // Every match from From on, without overlap (the next search starts at a match's end, one further
  // after an empty match), to OnMatch(match) which may return false to stop. Found when it ran to the end.
  template <class F>
  TSearchStatus ForEach(const char16_t* Text, int Length, int From, F&& OnMatch);

  // The groups of the last match found (TSearchPath::Regex), whichever engine found it.
  void GetGroups(TOnigSubMatchArray& Groups) const;

  // An expression that both engines provably read alike is run by the JIT engine on line-bounded
  // searches; off, the regular-expression engine runs everything. Takes effect at the next Compile.
  void AllowJit(bool Allow) { FAllowJit = Allow; }
  bool UsesJit() const { return FUseJit; }

  // The engine's literal syntax, for tests that compare the fast paths with it.
  TOnigRegexp& Engine() { return FEngine; }

 private:
  TSearchStatus RawForward(const char16_t* Text, int Length, int From, TMatch& Match);
  TSearchStatus RawBackward(const char16_t* Text, int Length, int From, TMatch& Match);
  TSearchStatus EngineLine(const char16_t* Text, int LineStart, int LineEnd, int From, int Limit, TMatch& Match);
  TSearchStatus EngineFail(int Code);
  bool Cancelled() const { return FCancel && FCancel->load(std::memory_order_relaxed); }
  bool WholeWordAt(const char16_t* Text, int Length, const TMatch& M) const;

  TOnigRegexp FEngine;
  TJitRegexp FJit;
  bool FAllowJit = true;
  bool FUseJit = false;
  bool FLastJit = false;  // the last match came from FJit, which holds its groups
  TSearchOptions FOptions;
  bool FCompiled = false;
  TSearchPath FPath = TSearchPath::Regex;
  bool FLineBounded = false;
  bool FLeftContext = true;
  bool FLookBehind = false;
  std::u16string FLiteral;
  std::u16string FRequired;      // text that every match of a line-bounded expression holds
  std::u16string FTemplate;      // as typed, for a regular expression
  std::u16string FReplacement;   // the constant replacement otherwise
  bool FTemplatePlain = true;    // the template has no "$" or "\"
  std::string FErrorText;
  const std::atomic<bool>* FCancel = nullptr;
};

// The pattern, in the engine's regular syntax, cannot match a line feed and holds no anchor that sees
// the text's edges (\A, \z, \Z, \G), so searching each line alone finds what a search of the whole text
// finds. Conservative: a construct it does not know makes it answer false.
bool RegexStaysInLine(std::u16string_view Pattern);

// The units that the engine's case folding relates to an ASCII letter (U+212A KELVIN SIGN, U+017F, U+00DF
// through "ss", ligatures...), and those that take part in any folding at all.
bool FoldsWithAscii(char16_t Ch);
bool FoldsAtAll(char16_t Ch);

// The first occurrence of Needle in Text[From, Length), or -1: a vector scan.
int FindLiteral(const char16_t* Text, int Length, int From, std::u16string_view Needle);
// The same comparing ASCII letters without case (Needle all ASCII), or -1.
int FindAsciiNoCase(const char16_t* Text, int Length, int From, std::u16string_view Needle);

template <class F>
TSearchStatus TSearchPattern::ForEach(const char16_t* Text, int Length, int From, F&& OnMatch) {
  TMatch m;
  unsigned n = 0;
  while (From < Length) {
    TSearchStatus s = FindForward(Text, Length, From, m);
    if (s == TSearchStatus::NotFound) break;
    if (s != TSearchStatus::Found) return s;
    if (!OnMatch(m)) return TSearchStatus::Found;
    From = m.Pos + (m.Len > 0 ? m.Len : 1);
    if ((++n & 1023) == 0 && Cancelled()) return TSearchStatus::Cancelled;
  }
  return TSearchStatus::Found;
}

}  // namespace qarvin
