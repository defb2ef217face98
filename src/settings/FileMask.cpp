#include "settings/FileMask.h"

#include "settings/SettingsValues.h"

namespace qarvin {
namespace {

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The set starting at Mask[i] == '['; sets End to the index after its ']' or returns false when
// the set is not closed.
bool SetEnd(std::u16string_view mask, size_t i, size_t& end) {
  size_t j = i + 1;
  if (j < mask.size() && mask[j] == u'!') ++j;
  if (j < mask.size() && mask[j] == u']') ++j;  // a leading ']' is a member
  while (j < mask.size() && mask[j] != u']') ++j;
  if (j >= mask.size()) return false;
  end = j + 1;
  return true;
}

bool InSet(std::u16string_view set, char16_t c) {
  // Set holds the characters between '[' and ']'.
  bool negate = false;
  size_t j = 0;
  if (j < set.size() && set[j] == u'!') {
    negate = true;
    ++j;
  }
  bool found = false;
  const char16_t lc = Lower(c);
  for (; j < set.size(); ++j) {
    char16_t lo = set[j];
    if (j + 2 < set.size() && set[j + 1] == u'-') {
      char16_t hi = set[j + 2];
      if ((c >= lo && c <= hi) || (lc >= Lower(lo) && lc <= Lower(hi))) found = true;
      j += 2;
    } else if (Lower(lo) == lc) {
      found = true;
    }
  }
  return found != negate;
}

}  // namespace

bool MatchesMask(std::u16string_view name, std::u16string_view mask) {
  // Check the mask once, so that an unclosed set fails whatever the name.
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == u'[') {
      size_t end;
      if (!SetEnd(mask, i, end)) return false;
      i = end - 1;
    }
  }
  // Greedy matching with one backtrack point: the last star seen. This never revisits more than
  // mask × name positions.
  size_t m = 0, n = 0;
  size_t starM = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      starM = m++;
      starN = n;
      continue;
    }
    bool step = false;
    size_t nextM = m + 1;
    if (m < mask.size()) {
      if (mask[m] == u'?') {
        step = true;
      } else if (mask[m] == u'[') {
        size_t end;
        SetEnd(mask, m, end);
        step = InSet(mask.substr(m + 1, end - m - 2), name[n]);
        nextM = end;
      } else {
        step = Lower(mask[m]) == Lower(name[n]);
      }
    }
    if (step) {
      m = nextM;
      ++n;
    } else if (starM != std::u16string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

bool MatchesMaskList(std::u16string_view name, std::u16string_view masks) {
  if (name.empty()) return false;
  for (const auto& mask : SplitQuotedList(masks))
    if (MatchesMask(name, mask)) return true;
  return false;
}

}  // namespace qarvin
