/*
 * Keeps a script's text in one growing string, runs the editor's search over it and turns
 * replacement texts into what is inserted. Edits at a position check their range first, then grow
 * the counted capacity, then change the string. Find stores the position and groups of its match,
 * and Replacement, and through it Replace, reads those groups later, so a template yields captured
 * text only after a successful Find. Loading and saving pass the whole string through the script
 * file functions.
 */
#include "scriptlib/WideBuffer.h"

#include <algorithm>

#include "search/OnigRegexp.h"
#include "search/SearchPattern.h"

namespace qarvin {

TWideBuffer::TWideBuffer() = default;
TWideBuffer::~TWideBuffer() = default;

void TWideBuffer::Reserve(std::size_t length) {
  // Room for a terminating NUL as well, as the buffer has always kept.
  if (length + 1 <= FCapacity) return;
  // Doubling starts from the present capacity: from 2, a length of 3 needs 4 and gets 4, while a
  // length of 4 needs 5 and gets 8.
  std::size_t capacity = std::max<std::size_t>(FCapacity, 2);
  while (capacity < length + 1) capacity *= 2;
  FText.reserve(capacity);
  FCapacity = capacity;
}

void TWideBuffer::CheckRange(int index, int len) const {
  // The length is compared with what is left after index, not added to it, so a huge len cannot
  // overflow the sum.
  if (index < 0 || len < 0 || index > Length() || len > Length() - index) throw TBufferRangeError();
}

void TWideBuffer::Clear() {
  FText.clear();
  FText.shrink_to_fit();
  FCapacity = 2;
}

void TWideBuffer::Append(std::u16string_view text) {
  Reserve(FText.size() + text.size());
  FText.append(text);
}

void TWideBuffer::Insert(int index, std::u16string_view text) {
  CheckRange(index, 0);
  Reserve(FText.size() + text.size());
  FText.insert(std::size_t(index), text);
}

void TWideBuffer::Remove(int index, int len) {
  CheckRange(index, len);
  FText.erase(std::size_t(index), std::size_t(len));
}

void TWideBuffer::Replace(int index, int len, std::u16string_view text) {
  CheckRange(index, len);
  // Expanded before the edit because its length sizes the buffer: replacing 3 of 10 characters by
  // 5 needs room for 12 and the NUL.
  const std::u16string with = Replacement(text);
  Reserve(FText.size() - std::size_t(len) + with.size());
  FText.replace(std::size_t(index), std::size_t(len), with);
}

std::u16string TWideBuffer::SubString(int index, int len) const {
  // Tested before the range, so a length of zero or less gives an empty string even for an index
  // outside the buffer.
  if (len <= 0) return {};
  CheckRange(index, len);
  return FText.substr(std::size_t(index), std::size_t(len));
}

char16_t TWideBuffer::CharCodeAt(int index) const {
  if (index < 0 || index >= Length()) throw TBufferRangeError();
  return FText[std::size_t(index)];
}

bool TWideBuffer::Find(std::u16string_view findText, int start, bool down) {
  if (findText.empty()) return false;
  if (!FPattern) FPattern = std::make_unique<TSearchPattern>();
  TSearchOptions options;
  options.MatchCase = MatchCase;
  options.WholeWord = WholeWord;
  options.Regexp = Regexp;
  options.EscSeq = EscSeq;
  options.ZeroMatch = ZeroMatch;
  if (!FPattern->Compile(findText, options)) return false;
  const int length = Length();
  const int from = std::clamp(start, 0, length);
  TMatch m;
  const TSearchStatus status = down ? FPattern->FindForward(FText.data(), length, from, m)
                                    : FPattern->FindBackward(FText.data(), length, from, m);
  // The old groups go before the result is looked at, so after a search that finds nothing "$1"
  // expands to nothing.
  FGroups = {};
  if (status != TSearchStatus::Found) {
    FMatchPos = FMatchLen = -1;
    return false;
  }
  FMatchPos = m.Pos;
  FMatchLen = m.Len;
  // A search that did not take the regex path fills group 0 alone, so "$0" still gives the matched
  // text.
  if (FPattern->Path() == TSearchPath::Regex) FPattern->GetGroups(FGroups);
  else FGroups[0] = FText.substr(std::size_t(m.Pos), std::size_t(m.Len));
  return true;
}

std::u16string TWideBuffer::Replacement(std::u16string_view text) const {
  if (Regexp) return ExpandTemplate(text, FGroups);
  if (EscSeq) return TOnigRegexp::Unescape(std::u16string(text));
  return std::u16string(text);
}

bool TWideBuffer::LoadFromFile(const std::string& path, int codePage) {
  std::u16string text;
  if (!ReadScriptFile(path, codePage, text, FFile)) return false;
  FText = std::move(text);
  // An exact fit, so the next growth doubles from here: 10 loaded characters count as 11, and
  // appending one more makes it 22.
  FCapacity = FText.size() + 1;
  return true;
}

bool TWideBuffer::SaveToFile(const std::string& path, int codePage, int retCode, bool allowHidden) const {
  return WriteScriptFile(path, FText, codePage, retCode, allowHidden);
}

std::u16string ExpandTemplate(std::u16string_view t, const TOnigSubMatchArray& groups) {
  std::u16string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if ((c == u'$' || c == u'\\') && i + 1 == t.size()) break;
    if (c == u'$') {
      const char16_t d = t[++i];
      // A group number is one digit, so "$12" is group 1 followed by the character 2.
      if (d >= u'0' && d <= u'9') out += groups[std::size_t(d - u'0')];
      else out += {c, d};
    } else if (c == u'\\') {
      const char16_t d = t[++i];
      switch (d) {
        case u'\\': out += u'\\'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        default: out += {c, d}; break;
      }
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qarvin
