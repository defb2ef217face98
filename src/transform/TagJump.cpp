/*
 * Finds the file a line of text starts with by testing ever longer prefixes of the line, then
 * reads up to three numbers from the brackets behind the prefix that passed. The file test is
 * passed in, so the parsing itself needs no file system; the default one calls stat once for each
 * prefix tried. No state is kept between calls.
 */
#include "transform/TagJump.h"

#include <sys/stat.h>

#include "encoding/Unicode.h"

namespace qarvin {
namespace {

// A decimal number with optional spaces around it and an optional sign; 0 for anything else.
int NumberOrZero(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  long long v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + (c - u'0');
    // Checked after each digit, so v cannot overflow however long the number is, and the negation
    // below fits an int: 2147483647 is kept, 2147483648 gives 0.
    if (v > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

bool IsRegularFile(const std::u16string& Path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes; a failing call counts as no
  // file.
  return ::stat(EncodeUtf8(Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<TTagJump> ParseTagJump(std::u16string_view LineText, std::u16string_view DocumentFolder,
                                     const TRegularFileTest& IsFile) {
  std::u16string base(DocumentFolder);
  if (!base.empty() && base.back() != u'/') base.push_back(u'/');
  std::u16string candidate;
  std::size_t prefix = 0;
  TTagJump jump;
  for (std::size_t n = 1; n <= LineText.size(); ++n) {
    const std::u16string_view p = LineText.substr(0, n);
    // n starts at 1, so p is never empty and front() is valid.
    candidate.assign(p.front() == u'/' ? std::u16string_view() : std::u16string_view(base));
    candidate.append(p);
    if (IsFile(candidate)) {
      prefix = n;
      jump.Path = candidate;
      break;
    }
  }
  if (prefix == 0) return std::nullopt;
  if (prefix + 1 < LineText.size() && LineText[prefix] == u'(') {
    const std::size_t close = LineText.find(u"):", prefix + 1);
    if (close != std::u16string_view::npos) {
      // For "a.txt(12/3/4):x", prefix is 5 and close is 12, which leaves the six characters
      // "12/3/4".
      std::u16string_view inside = LineText.substr(prefix + 1, close - prefix - 1);
      int* fields[] = {&jump.Line, &jump.Column, &jump.Length};
      for (int k = 0; k < 3; ++k) {
        const std::size_t slash = k < 2 ? inside.find(u'/') : std::u16string_view::npos;
        *fields[k] = NumberOrZero(inside.substr(0, slash));
        if (slash == std::u16string_view::npos) break;
        inside.remove_prefix(slash + 1);
      }
    }
  }
  return jump;
}

}  // namespace qarvin
