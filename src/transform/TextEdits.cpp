#include "transform/TextEdits.h"

#include <algorithm>
#include <cstring>

#include "encoding/Buffer.h"

namespace qarvin {
namespace {

constexpr char16_t LF = u'\n';

// Appends Count units from Src at Dst and returns the end.
inline char16_t* Put(char16_t* dst, const char16_t* src, std::size_t count) {
  if (count) std::memcpy(dst, src, count * sizeof(char16_t));
  return dst + count;
}

}  // namespace

std::u16string PrefixLines(std::u16string_view Prefix, std::u16string_view Text) {
  const std::size_t lines = 1 + static_cast<std::size_t>(std::count(Text.begin(), Text.end(), LF));
  std::u16string out;
  detail::GrowForWrite(out, Text.size() + lines * Prefix.size());
  char16_t* dst = out.data();
  const char16_t* p = Text.data();
  const char16_t* const end = p + Text.size();
  dst = Put(dst, Prefix.data(), Prefix.size());
  for (;;) {
    const char16_t* lf = std::find(p, end, LF);
    if (lf == end) {
      Put(dst, p, static_cast<std::size_t>(end - p));
      break;
    }
    dst = Put(dst, p, static_cast<std::size_t>(lf + 1 - p));
    dst = Put(dst, Prefix.data(), Prefix.size());
    p = lf + 1;
  }
  return out;
}

std::optional<std::u16string> RemoveLineEnds(std::u16string_view Text) {
  const std::size_t lfs = static_cast<std::size_t>(std::count(Text.begin(), Text.end(), LF));
  if (lfs == 0) return std::nullopt;
  std::u16string out;
  detail::GrowForWrite(out, Text.size() - lfs);
  char16_t* dst = out.data();
  const char16_t* p = Text.data();
  const char16_t* const end = p + Text.size();
  while (p < end) {
    const char16_t* lf = std::find(p, end, LF);
    dst = Put(dst, p, static_cast<std::size_t>(lf - p));
    p = lf + 1;
  }
  return out;
}

std::u16string_view CommentString(const std::array<std::u16string_view, 4>& StartStrings) {
  for (std::u16string_view s : StartStrings)
    if (!s.empty()) return s;
  return {};
}

std::optional<std::u16string> RemoveComments(std::u16string_view Comment, std::u16string_view Text) {
  if (Comment.empty()) return std::nullopt;
  const std::size_t first = Text.find(Comment);
  if (first == std::u16string_view::npos) return std::nullopt;
  // Deleting the leftmost occurrence again and again is the same as copying the text and dropping the
  // copy's tail whenever it ends with the comment: the copy never holds an occurrence, so the first
  // one to appear in the copy is the leftmost one of the text as it then stands. Linear, where
  // searching again from the start after each deletion would not be.
  std::u16string out(Text.substr(0, first));
  out.reserve(Text.size());
  const std::size_t m = Comment.size();
  const char16_t last = Comment.back();
  for (std::size_t i = first; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    out.push_back(c);
    if (c == last && out.size() >= m &&
        std::u16string_view(out).substr(out.size() - m) == Comment)
      out.resize(out.size() - m);
  }
  return out;
}

TEmptyLineResult DeleteEmptyLines(std::u16string_view Text, int Run) {
  TEmptyLineResult result;
  if (Run < 1) Run = 1;
  detail::GrowForWrite(result.Text, Text.size());
  char16_t* dst = result.Text.data();
  const char16_t* p = Text.data();
  const char16_t* const end = p + Text.size();
  // The loop stands at a line start each time round. The LFs found there are the empty lines that
  // follow: of a run of k, the first (k / Run) * Run go and the rest stay.
  while (p < end) {
    const char16_t* q = p;
    while (q < end && *q == LF) ++q;
    const std::size_t runs = static_cast<std::size_t>(q - p) / static_cast<std::size_t>(Run);
    result.Deleted += static_cast<std::int64_t>(runs);
    p += runs * static_cast<std::size_t>(Run);
    dst = Put(dst, p, static_cast<std::size_t>(q - p));
    if (q == end) break;
    // The line that is not empty, with its line end when it has one.
    const char16_t* lf = std::find(q, end, LF);
    const char16_t* next = lf == end ? end : lf + 1;
    dst = Put(dst, q, static_cast<std::size_t>(next - q));
    p = next;
  }
  result.Text.resize(static_cast<std::size_t>(dst - result.Text.data()));
  return result;
}

std::u16string ExpandFixedForm(std::u16string_view Text, TFixedFormEscapes Escapes) {
  std::u16string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 == Text.size()) break;  // a final single backslash
    const char16_t e = Text[++i];
    switch (e) {
      case u'\\': out.push_back(u'\\'); break;
      case u'n': out.push_back(LF); break;
      case u't': out.push_back(u'\t'); break;
      case u'r':
        if (Escapes == TFixedFormEscapes::Menu) {
          out.push_back(u'\r');
          break;
        }
        [[fallthrough]];
      default:
        out.push_back(u'\\');
        out.push_back(e);
    }
  }
  return out;
}

namespace {
constexpr double kFontLadder[] = {9, 10, 10.5, 11, 12, 13, 13.5, 14, 15, 16, 16.5, 17, 18, 19, 19.5, 20};
constexpr int kLadderSteps = static_cast<int>(std::size(kFontLadder));

int LadderIndex(double points) {
  for (int i = 0; i < kLadderSteps; ++i)
    if (kFontLadder[i] == points) return i;
  return -1;
}
}  // namespace

double LargerFontSize(double Points) {
  const int i = LadderIndex(Points);
  return i < 0 ? Points : kFontLadder[std::min(i + 1, kLadderSteps - 1)];
}

double SmallerFontSize(double Points) {
  const int i = LadderIndex(Points);
  return i < 0 ? Points : kFontLadder[std::max(i - 1, 0)];
}

}  // namespace qarvin
