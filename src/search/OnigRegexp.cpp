/*
 * Loads the Oniguruma library at run time and runs compiled expressions over UTF-16 text.
 * TRegexLibrary holds the library handle and the entry points looked up in it; a TOnigRegexp
 * borrows them and owns one compiled expression and one match region. An expression needs Compile
 * and SetSubject before a search, and the groups can be read after a match. The engine counts in
 * bytes and the callers in 16-bit units, so offsets are doubled on the way in and halved on the
 * way out.
 */
#include "search/OnigRegexp.h"

#include <dlfcn.h>
#include <oniguruma.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "text/CharClass.h"

namespace qarvin {

// The types come from the library's header while the addresses come from dlsym, so nothing links
// against the library. DefaultSyntax has one more level of pointer than SyntaxASIS because the
// library exports it as a pointer variable, which is read at each use.
struct TRegexLibrary::TEntries {
  decltype(&onig_new) New = nullptr;
  decltype(&onig_free) Free = nullptr;
  decltype(&onig_search) Search = nullptr;
  decltype(&onig_region_new) RegionNew = nullptr;
  decltype(&onig_region_free) RegionFree = nullptr;
  decltype(&onig_version) Version = nullptr;
  decltype(&onig_copyright) Copyright = nullptr;
  decltype(&onig_end) End = nullptr;
  decltype(&onig_error_code_to_str) ErrorToStr = nullptr;
  OnigEncodingType* EncodingUTF16LE = nullptr;
  OnigSyntaxType** DefaultSyntax = nullptr;
  OnigSyntaxType* SyntaxASIS = nullptr;
};

TRegexLibrary::~TRegexLibrary() {
  // The library keeps tables of its own once used; they go with it.
  if (FAvailable && FEntries->End) FEntries->End();
  // The entries must outlive the End call above, and the library must stay mapped until that call
  // has returned, hence this order.
  delete FEntries;
  if (FHandle) dlclose(FHandle);
}

bool TRegexLibrary::Load(const std::string& Path) {
  // The first library that opens is kept for the life of this object; a later call only reports
  // whether it is usable.
  if (FHandle) return FAvailable;
  void* handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto entries = std::make_unique<TEntries>();
  // Stores the symbol's address in the slot, whatever its type, and tells whether it was found.
  auto take = [handle](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
    return slot != nullptr;
  };
  // The single & runs every lookup even after one has failed, so each slot is filled where the
  // symbol exists.
  bool ok = take(entries->New, "onig_new") & take(entries->Free, "onig_free") &
            take(entries->Search, "onig_search") & take(entries->RegionNew, "onig_region_new") &
            take(entries->RegionFree, "onig_region_free") &
            take(entries->EncodingUTF16LE, "OnigEncodingUTF16_LE") &
            take(entries->DefaultSyntax, "OnigDefaultSyntax") & take(entries->SyntaxASIS, "OnigSyntaxASIS");
  // These four may be missing without making the library unusable; their users test the pointer
  // first.
  take(entries->Version, "onig_version");
  take(entries->Copyright, "onig_copyright");
  take(entries->End, "onig_end");
  take(entries->ErrorToStr, "onig_error_code_to_str");
  FHandle = handle;
  FAvailable = ok && *entries->DefaultSyntax != nullptr;
  FEntries = entries.release();
  return FAvailable;
}

std::string TRegexLibrary::Version() const {
  return FAvailable && FEntries->Version ? std::string(FEntries->Version()) : std::string();
}

std::string TRegexLibrary::AboutText() const {
  return "Oniguruma regular expressions library (onig.dll ver " + Version() + ")";
}

std::string TRegexLibrary::ErrorText(int Code) const {
  // Without the library or its message function the bare number still tells failures apart.
  if (!FAvailable || !FEntries->ErrorToStr) return "error " + std::to_string(Code);
  OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
  // Codes that need the pattern's details are never passed here; the plain text is all a search reports.
  int n = FEntries->ErrorToStr(buf, Code);
  return n > 0 ? std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n)) : "error " + std::to_string(Code);
}

void TRegexLibrary::ForEachCaseFold(void (*Each)(unsigned, const unsigned*, int, void*), void* Arg) const {
  if (!FAvailable) return;
  // The library passes one untyped argument to its callback, so the caller's function and argument
  // travel together in this struct. It may live on the stack because the walk is over before this
  // method returns.
  struct TCall {
    void (*Each)(unsigned, const unsigned*, int, void*);
    void* Arg;
  } call{Each, Arg};
  // Captures nothing, so it converts to the plain function pointer the library takes. Returning 0
  // lets the walk go on.
  auto relay = [](OnigCodePoint from, OnigCodePoint* to, int n, void* a) -> int {
    auto* c = static_cast<TCall*>(a);
    c->Each(from, to, n, c->Arg);
    return 0;
  };
  FEntries->EncodingUTF16LE->apply_all_case_fold(ONIGENC_CASE_FOLD_MIN, relay, &call);
}

TRegexLibrary& RegexLibrary() {
  // Built at the first call, so it is ready for other static objects whose constructors ask for
  // it.
  static TRegexLibrary library;
  return library;
}

bool LoadRegexLibrary(const std::string& Path) {
  TRegexLibrary& lib = RegexLibrary();
  if (lib.Load(Path)) return true;
  // A bare name without a slash makes dlopen search the system's library paths. The comparison
  // avoids trying the same name twice.
  return Path != "libonig.so.5" && lib.Load("libonig.so.5");
}

std::string DefaultRegexLibraryPath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n > 0) {
    std::string exe(buf, static_cast<size_t>(n));
    // Keeps the slash: "/opt/q/app" gives "/opt/q/", and the local path follows on directly.
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    std::string local = dir + "DLL/libonig.so.5";
    if (access(local.c_str(), R_OK) == 0) return local;
  }
  return "libonig.so.5";
}

// Calling RegexLibrary() here completes the shared library object before this one, so a static
// expression is destroyed first and can still use the entries in its destructor.
TOnigRegexp::TOnigRegexp(const std::string& LibraryPath) : FLibrary(&RegexLibrary()) {
  if (!FLibrary->Available()) LoadRegexLibrary(LibraryPath);
}

// Takes the library as it is and loads nothing; it must outlive this object.
TOnigRegexp::TOnigRegexp(TRegexLibrary& Library) : FLibrary(&Library) {}

TOnigRegexp::~TOnigRegexp() {
  FreeRegex();
  // The 1 frees the region itself along with its arrays. A region exists only if SetSubject found
  // the library available, so the entries are there.
  if (FRegion) FLibrary->Entries()->RegionFree(static_cast<OnigRegion*>(FRegion), 1);
}

void TOnigRegexp::FreeRegex() {
  if (FRegex) FLibrary->Entries()->Free(static_cast<OnigRegex>(FRegex));
  FRegex = nullptr;
  FCompiled = false;
}

// MatchCase and ZeroMatch are turned into options here, so a change to either takes effect only
// with the next Compile. On failure the previous expression is gone and FLastError holds the
// engine's code; without a library, nothing is changed.
bool TOnigRegexp::Compile(const std::u16string& Pattern, bool IsRegex) {
  if (!FLibrary->Available()) return false;
  const auto* e = FLibrary->Entries();
  FPattern = Pattern;
  FreeRegex();
  // Cancels the single line option that a syntax may carry, so "$" also matches before a line feed
  // inside the text.
  OnigOptionType options = ONIG_OPTION_NEGATE_SINGLELINE;
  if (!MatchCase) options |= ONIG_OPTION_IGNORECASE;
  if (!ZeroMatch) options |= ONIG_OPTION_FIND_NOT_EMPTY;
  // The ASIS syntax takes every character literally, so a plain search needs no escaping.
  OnigSyntaxType* syntax = IsRegex ? *e->DefaultSyntax : e->SyntaxASIS;
  const auto* p = reinterpret_cast<const OnigUChar*>(FPattern.data());
  OnigRegex regex = nullptr;
  OnigErrorInfo info;
  // The end pointer is in bytes, two for each UTF-16 unit.
  int r = e->New(&regex, p, p + 2 * FPattern.size(), options, e->EncodingUTF16LE, syntax, &info);
  FLastError = 0;
  if (r == ONIG_NORMAL) {
    FRegex = regex;
    FCompiled = true;
  } else {
    FLastError = r;
    if (regex) e->Free(regex);
  }
  return FCompiled;
}

void TOnigRegexp::SetSubject(const char16_t* Text) {
  if (!FLibrary->Available()) return;
  const auto* e = FLibrary->Entries();
  // One region serves every subject: the engine clears and sizes it at each search, and the groups of a
  // match are readable only until the subject changes. Keeping it spares an allocation per subject, which
  // the parser sets once per row.
  if (!FRegion) FRegion = e->RegionNew();
  // Only the pointer is kept: the text must stay alive and unchanged while it is searched and
  // while Group reads from it.
  FSubject = Text;
  FMatched = false;
}

// The count includes group 0, the whole match.
int TOnigRegexp::GroupCount() const { return FRegion && FMatched ? static_cast<OnigRegion*>(FRegion)->num_regs : 0; }

// Start is 1-based, while End and Range count units from 0. Forward, a match must begin before
// Range: with Start 1 and Range 5 it may begin at unit 4 but not at 5. Backward, Range is not used
// and the search runs from Start down to the beginning of the text.
bool TOnigRegexp::Search(int Start, int End, int Range) {
  if (!FCompiled || !FRegion || !FSubject) return false;
  if (Forward && Start - 1 >= Range) return false;
  auto fail = [this] {
    MatchPos = MatchLen = MatchEnd = -1;
    FMatched = false;
    return false;
  };
  // Positions outside the text would make the engine read outside it: they find nothing.
  if (End < 0 || Start < 1 || Start - 1 > End) return fail();
  // The engine's fast literal scan wants a whole match to fit before the end of the start range, so a
  // forward search is given the whole text and a match that starts past the range is refused here.
  const int limit = Forward ? std::min(Range, End) : 0;
  const int engineRange = Forward ? End : 0;
  const auto* text = reinterpret_cast<const OnigUChar*>(FSubject);
  auto* region = static_cast<OnigRegion*>(FRegion);
  int r = FLibrary->Entries()->Search(static_cast<OnigRegex>(FRegex), text, text + 2 * static_cast<size_t>(End),
                                      text + 2 * static_cast<size_t>(Start - 1),
                                      text + 2 * static_cast<size_t>(engineRange), region, ONIG_OPTION_NONE);
  // Codes below ONIG_MISMATCH are real errors; a plain mismatch leaves no error behind.
  FLastError = r < ONIG_MISMATCH ? r : 0;
  if (r < 0 || region->num_regs < 1) return fail();
  if (Forward && region->beg[0] / 2 >= limit) return fail();
  FMatched = true;
  // Bytes become 1-based units: beg 8 and end 14 give MatchPos 5, MatchEnd 8 and MatchLen 3.
  // MatchEnd is thus the position just after the match.
  MatchPos = region->beg[0] / 2 + 1;
  MatchEnd = region->end[0] / 2 + 1;
  MatchLen = MatchEnd - MatchPos;
  return true;
}

// Unlike Search, this counts from 0, includes Limit among the allowed starts and takes the
// direction from the arguments: a Limit below Start searches backward. It returns the start of the
// match, -1 for none, or the engine's negative error code.
int TOnigRegexp::Exec(int Start, int Limit, int End) {
  // Cleared before the checks, so every early return leaves no earlier match to read.
  FLastError = 0;
  MatchPos = MatchLen = MatchEnd = -1;
  FMatched = false;
  if (!FCompiled || !FRegion || !FSubject || Start < 0 || Start > End || Limit < 0 || Limit > End) return -1;
  const bool forward = Limit >= Start;
  const auto* text = reinterpret_cast<const OnigUChar*>(FSubject);
  auto* region = static_cast<OnigRegion*>(FRegion);
  // Forward, the engine is given the whole text as its range (see Search) and a later start is refused.
  const size_t range = forward ? static_cast<size_t>(End) : static_cast<size_t>(Limit);
  int r = FLibrary->Entries()->Search(static_cast<OnigRegex>(FRegex), text, text + 2 * static_cast<size_t>(End),
                                      text + 2 * static_cast<size_t>(Start), text + 2 * range, region,
                                      ONIG_OPTION_NONE);
  if (r == ONIG_MISMATCH || (r >= 0 && region->num_regs < 1)) return -1;
  if (r < 0) {
    FLastError = r;
    return r;
  }
  const int pos = region->beg[0] / 2;
  // With Start 4 and Limit 4 only a match at 4 counts; one found at 6 is refused here.
  if (forward && pos > Limit) return -1;
  FMatched = true;
  MatchPos = pos + 1;
  MatchEnd = region->end[0] / 2 + 1;
  MatchLen = MatchEnd - MatchPos;
  return pos;
}

// Repeats Search until a match stands as a whole word. Without WholeWord the first match is the
// answer.
bool TOnigRegexp::SearchWord(int Start, int End, int Range) {
  if (!FCompiled || !FRegion) return false;
  bool found = Search(Start, End, Range);
  while (WholeWord && found) {
    // The end of the range of start positions is the edge of the searched text for the word test; a
    // match running past it is judged against the text that the engine could read.
    int textLen = std::clamp(Range, MatchEnd - 1, End);
    if (IsWholeWordAt(FSubject, textLen, MatchLen, MatchPos - 1)) break;
    // Forward, the search goes on after the rejected match; backward, one unit before its start.
    // Each round therefore moves on and the loop ends.
    if (Forward)
      // An empty match would be found again at its own end: move on by one character.
      found = Search(MatchLen > 0 ? MatchEnd : MatchEnd + 1, End, Range);
    else
      found = MatchPos - 1 >= 1 ? Search(MatchPos - 1, End, Range) : false;
    // Some ways of finding nothing leave the rejected match's positions in place, so they are
    // cleared here.
    if (!found) MatchPos = MatchLen = MatchEnd = -1;
  }
  return found;
}

std::u16string TOnigRegexp::Group(int i) const {
  auto* region = static_cast<OnigRegion*>(FRegion);
  if (!region || !FSubject || !FMatched || i >= region->num_regs) return {};
  // A group that took no part has offsets of -1, and -1 / 2 is 0 in C++: both ends become 0 and
  // the test for e <= b returns the empty string.
  int b = region->beg[i] / 2, e = region->end[i] / 2;
  if (b < 0 || e <= b) return {};
  return std::u16string(FSubject + b, FSubject + e);
}

// Copies the groups, so they stay usable after the subject changes or another search runs. Groups
// that the expression lacks come out empty.
void TOnigRegexp::GetGroups(TOnigSubMatchArray& Groups) const {
  for (int i = 0; i < 10; ++i) Groups[static_cast<size_t>(i)] = Group(i);
}

// Serves both ExpandReplace forms: Group is anything that yields the text for a group number,
// either read from the current match or taken from a saved array.
template <class TGroup>
static std::u16string ExpandTemplate(const std::u16string& Template, TGroup&& Group) {
  std::u16string out;
  out.reserve(Template.size());
  AppendExpanded(out, Template, Group);
  return out;
}

std::u16string TOnigRegexp::ExpandReplace(const std::u16string& Template) const {
  return ExpandTemplate(Template, [this](int i) { return Group(i); });
}

std::u16string TOnigRegexp::ExpandReplace(const std::u16string& Template, const TOnigSubMatchArray& Groups) {
  // The explicit return type hands out a reference, which spares a copy of each group.
  return ExpandTemplate(Template, [&Groups](int i) -> const std::u16string& { return Groups[static_cast<size_t>(i)]; });
}

// Replaces "$0" to "$9" and turns "$$" into "$"; other pairs stay as they are. With group 1
// holding "ab", "$1-$$-$x" gives "ab-$-$x". Only one digit is read, so "$12" is group 1 followed
// by "2".
std::u16string TOnigRegexp::ExpandWithGroups(const std::u16string& Template, const TOnigSubMatchArray& Groups) {
  std::u16string out;
  out.reserve(Template.size());
  for (size_t i = 0; i < Template.size(); ++i) {
    char16_t c = Template[i];
    if (c != u'$') {
      out += c;
      continue;
    }
    // A lone "$" at the end of the template is dropped.
    if (i + 1 == Template.size()) break;
    char16_t d = Template[++i];
    if (d == u'$')
      out += u'$';
    else if (d >= u'0' && d <= u'9')
      out += Groups[static_cast<size_t>(d - u'0')];
    else
      out += {c, d};
  }
  return out;
}

// Reads each backslash together with the next character, so an escaped backslash before an "n"
// yields a backslash and an "n", not a line feed. Unknown pairs and a backslash at the very end
// are kept.
std::u16string TOnigRegexp::Unescape(const std::u16string& Text) {
  std::u16string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    char16_t c = Text[i];
    if (c != u'\\' || i + 1 == Text.size()) {
      out += c;
      continue;
    }
    char16_t d = Text[++i];
    switch (d) {
      case u'\\': out += u'\\'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      default: out += {c, d}; break;
    }
  }
  return out;
}

// One object for all callers: a Compile or SetSubject by one replaces the expression or subject of
// the others, so none may rely on it across calls to other code that uses it.
TOnigRegexp& DefaultRegexp() {
  static TOnigRegexp regexp;
  return regexp;
}

}  // namespace qarvin
