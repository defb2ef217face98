#include "search/GrepReplace.h"

#include "encoding/Detect.h"
#include "encoding/TextFile.h"
#include "platform/AtomicFile.h"
#include "search/Grep.h"

namespace qarvin {

namespace {

// The kinds of line end a text holds: bit 0 CR LF, bit 1 lone CR, bit 2 lone LF.
int LineEndKinds(const std::u16string& t) {
  int kinds = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'\r') {
      if (i + 1 < t.size() && t[i + 1] == u'\n') kinds |= 1, ++i;
      else kinds |= 2;
    } else if (t[i] == u'\n') {
      kinds |= 4;
    }
  }
  return kinds;
}

std::u16string LineAt(const std::u16string& t, int pos) {
  size_t b = static_cast<size_t>(pos), e = static_cast<size_t>(pos);
  while (b > 0 && t[b - 1] != u'\n' && t[b - 1] != u'\r') --b;
  while (e < t.size() && t[e] != u'\n' && t[e] != u'\r') ++e;
  return t.substr(b, e - b);
}

int LineNumberAt(const std::u16string& t, int pos, int& scanned, int& line) {
  for (; scanned < pos; ++scanned) {
    char16_t c = t[static_cast<size_t>(scanned)];
    if (c == u'\n' || (c == u'\r' && (static_cast<size_t>(scanned) + 1 >= t.size() || t[static_cast<size_t>(scanned) + 1] != u'\n'))) ++line;
  }
  return line;
}

}  // namespace

std::vector<TFileReplacePlan> PlanFileReplace(const std::vector<std::string>& Paths, TSearchPattern& Pattern,
                                              int CodePage, std::size_t MaxFileBytes) {
  std::vector<TFileReplacePlan> plans;
  for (const std::string& path : Paths) {
    TFileReplacePlan plan;
    plan.Path = path;
    bool tooLarge = false;
    if (!ReadFileBounded(path, MaxFileBytes, plan.OldBytes, &tooLarge) || plan.OldBytes.empty()) continue;
    const auto* data = reinterpret_cast<const unsigned char*>(plan.OldBytes.data());
    int cp = CodePage == -1 ? DetectCodePage(data, plan.OldBytes.size()) : CodePage;
    if (cp < 0) continue;
    plan.CodePage = cp;
    bool damaged = false;
    std::u16string text = DecodeBytes(data, plan.OldBytes.size(), cp, &damaged);
    // Line ends: a file with one kind is searched with LF ends, as its document would be, and gets its
    // kind back; a file that mixes them is searched and written as it is.
    const int kinds = LineEndKinds(text);
    const int retCode = kinds == 1 ? RetCodeCrLf : kinds == 2 ? RetCodeCr : RetCodeLf;
    const bool uniform = kinds == 1 || kinds == 2 || kinds == 4 || kinds == 0;
    if (uniform && kinds != 4 && kinds != 0) text = ConvertRetCode(text, RetCodeLf);
    TReplacedSpan span;
    std::vector<TReplacedSpan::TEdit> edits;
    TSearchStatus s = ReplaceAllInText(text.data(), static_cast<int>(text.size()), Pattern, span, &edits);
    if (s == TSearchStatus::NotFound) continue;
    plan.Count = span.Count;
    if (s != TSearchStatus::Found) {
      plan.Problem = s == TSearchStatus::Error ? Pattern.ErrorText() : "cancelled";
      plans.push_back(std::move(plan));
      continue;
    }
    std::u16string after = text.substr(0, static_cast<size_t>(span.Start)) + span.Text +
                           text.substr(static_cast<size_t>(span.End));
    int scanned = 0, line = 1, lastLine = 0;
    for (const auto& e : edits) {
      int n = LineNumberAt(text, e.OldPos, scanned, line);
      if (n == lastLine) continue;
      lastLine = n;
      plan.Preview.push_back({n, LineAt(text, e.OldPos), LineAt(after, e.NewPos)});
    }
    if (uniform && kinds != 4 && kinds != 0) after = ConvertRetCode(after, retCode);
    else if (uniform) after = ConvertRetCode(after, retCode);  // LF: a CR the replacement brought becomes LF too
    if (damaged || EncodeBytes(DecodeBytes(data, plan.OldBytes.size(), cp), cp) != plan.OldBytes) {
      plan.Problem = "its bytes would not be written back unchanged in its encoding";
    } else if (!CanEncode(after, cp)) {
      plan.Problem = "its encoding cannot represent the replacement";
    } else {
      plan.NewBytes = EncodeBytes(after, cp);
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

bool ApplyFileReplace(TFileReplacePlan& Plan) {
  if (!Plan.Problem.empty()) return false;
  std::string now;
  if (!ReadFileBounded(Plan.Path, Plan.OldBytes.size() + 1, now) || now != Plan.OldBytes) {
    Plan.Problem = "the file changed since the preview";
    return false;
  }
  std::string error;
  if (!WriteFileAtomically(Plan.Path, Plan.NewBytes, &error)) {
    Plan.Problem = error.empty() ? "it could not be written" : error;
    return false;
  }
  return true;
}

}  // namespace qarvin
