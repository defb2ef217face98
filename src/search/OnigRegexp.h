#pragma once

#include <string>

#include "textmodel/RowState.h"  // TOnigSubMatchArray

namespace qarvin {

// The Oniguruma library, loaded at run time. Without it every search finds nothing.
class TRegexLibrary {
 public:
  TRegexLibrary() = default;
  ~TRegexLibrary();
  TRegexLibrary(const TRegexLibrary&) = delete;
  TRegexLibrary& operator=(const TRegexLibrary&) = delete;

  // Loads exactly the file Path (a bare name goes through the system's library search). True when the
  // library is (already) available; a failed load may be retried later.
  bool Load(const std::string& Path);
  bool Available() const { return FAvailable; }
  // The library's version text, empty without it.
  std::string Version() const;
  // "Oniguruma regular expressions library (onig.dll ver " + version + ")", as the About box shows it.
  std::string AboutText() const;

  struct TEntries;
  const TEntries* Entries() const { return FEntries; }
  // The library's words for an error code of a search or a compilation ("retry-limit-in-match over").
  std::string ErrorText(int Code) const;
  // Calls Each(From, To, ToCount) for every pair of the case folding that an ignore-case pattern uses.
  void ForEachCaseFold(void (*Each)(unsigned From, const unsigned* To, int ToCount, void* Arg), void* Arg) const;

 private:
  void* FHandle = nullptr;
  bool FAvailable = false;
  TEntries* FEntries = nullptr;
};

// The process-wide library that TOnigRegexp uses unless it is given another one.
TRegexLibrary& RegexLibrary();
// Loads the process-wide library from Path, falling back to the system's "libonig.so.5".
bool LoadRegexLibrary(const std::string& Path);
// ProgramDir + "DLL/libonig.so.5" when that file exists, else the system's "libonig.so.5".
std::string DefaultRegexLibraryPath();

// One compiled pattern and its last match over a UTF-16 text searched in place. Positions are 1-based
// characters.
class TOnigRegexp {
 public:
  explicit TOnigRegexp(const std::string& LibraryPath = DefaultRegexLibraryPath());
  explicit TOnigRegexp(TRegexLibrary& Library);
  ~TOnigRegexp();
  TOnigRegexp(const TOnigRegexp&) = delete;
  TOnigRegexp& operator=(const TOnigRegexp&) = delete;

  // Compiles with the current MatchCase and ZeroMatch; regular syntax when IsRegex, literal otherwise.
  bool Compile(const std::u16string& Pattern, bool IsRegex);
  // The text to search; it is not copied and must outlive the searches and the reading of groups.
  void SetSubject(const char16_t* Text);
  // One search: Start is the 1-based start position, End the number of characters the engine may read,
  // Range the end of the range of start positions (forward; a backward search runs to the text start).
  bool Search(int Start, int End, int Range);
  // Search, keeping only whole words when WholeWord is on. What every user calls.
  bool SearchWord(int Start, int End, int Range);
  // One engine call over the subject, 0-based: the first match (forward) or the last (backward) whose start
  // lies between Start and Limit (both included; Limit <= Start backward), with End characters readable.
  // Returns the match start, -1 when there is none, or the library's negative error code (a retry limit
  // passed, the stack exhausted), which is not the same thing as "not found". The match fields and the
  // groups are those of the match.
  int Exec(int Start, int Limit, int End);
  // The code of the last compilation or engine call that failed (0 when none did), kept until the next.
  int LastError() const { return FLastError; }
  void GetGroups(TOnigSubMatchArray& Groups) const;
  // Group i of the last match, empty when it took no part.
  std::u16string Group(int i) const;
  // "$d" is group d of the last match; "\\", "\n", "\r", "\t" are escapes; other pairs stay as written.
  std::u16string ExpandReplace(const std::u16string& Template) const;
  // The same against groups kept from an earlier match, whose subject may have changed since.
  static std::u16string ExpandReplace(const std::u16string& Template, const TOnigSubMatchArray& Groups);
  static std::u16string ExpandWithGroups(const std::u16string& Template, const TOnigSubMatchArray& Groups);
  static std::u16string Unescape(const std::u16string& Text);

  bool Compiled() const { return FCompiled; }
  const std::u16string& Pattern() const { return FPattern; }
  bool HasRegion() const { return FRegion != nullptr; }
  int GroupCount() const;

  int MatchPos = -1;
  int MatchLen = -1;
  int MatchEnd = -1;
  bool MatchCase = true;
  bool WholeWord = false;
  bool ZeroMatch = false;
  bool Forward = true;

 private:
  void FreeRegex();

  TRegexLibrary* FLibrary;
  bool FCompiled = false;
  void* FRegex = nullptr;
  void* FRegion = nullptr;
  std::u16string FPattern;
  const char16_t* FSubject = nullptr;
  bool FMatched = false;  // the region holds the groups of a match in the current subject
  int FLastError = 0;
};

// Appends Template expanded against a match: "$d" is Group(d) (a string or a view), "\\", "\n", "\r",
// "\t" are escapes, other pairs stay as written and a lone "$" or "\" at the end is dropped.
template <class TGroup>
void AppendExpanded(std::u16string& Out, const std::u16string& Template, TGroup&& Group) {
  for (size_t i = 0; i < Template.size(); ++i) {
    char16_t c = Template[i];
    if ((c == u'$' || c == u'\\') && i + 1 == Template.size()) break;
    if (c == u'$') {
      char16_t d = Template[++i];
      if (d >= u'0' && d <= u'9')
        Out += Group(d - u'0');
      else
        Out += {c, d};
    } else if (c == u'\\') {
      char16_t d = Template[++i];
      switch (d) {
        case u'\\': Out += u'\\'; break;
        case u'n': Out += u'\n'; break;
        case u'r': Out += u'\r'; break;
        case u't': Out += u'\t'; break;
        default: Out += {c, d}; break;
      }
    } else {
      Out += c;
    }
  }
}

// The shared instance used by the parser, the painter's highlight, export, grep and the find lists. Users
// set its switches, subject and pattern right before each use.
TOnigRegexp& DefaultRegexp();

}  // namespace qarvin
