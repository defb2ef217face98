/*
 * Plans a search and replace over many files, then writes one planned file at a time. Planning
 * decodes a file, finds the replacements in its text and groups them into preview lines that can
 * be checked or unchecked. CheckedReplacement joins the checked lines into one changed span;
 * planning uses it to test the encoding, and ApplyFileReplace to build the new file. Edit
 * positions refer to the plan's Text, so Text and Edits must stay unchanged between the two steps.
 */
#include "search/GrepReplace.h"

#include "encoding/Detect.h"
#include "encoding/TextFile.h"
#include "platform/AtomicFile.h"
#include "search/Grep.h"

namespace qarvin {

namespace {

// The kinds of line end a text holds: bit 0 CR LF, bit 1 lone CR, bit 2 lone LF.
int LineEndKinds(const std::u16string& t) {
  // The kinds add up: "a\r\nb\n" gives 1 | 4 = 5, which PlanFileReplace takes as mixed line ends.
  int kinds = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'\r') {
      // Stepping over the LF of a pair keeps it from being counted as a lone LF as well.
      if (i + 1 < t.size() && t[i + 1] == u'\n') kinds |= 1, ++i;
      else kinds |= 2;
    } else if (t[i] == u'\n') {
      kinds |= 4;
    }
  }
  return kinds;
}

std::u16string LineAt(const std::u16string& t, int pos) {
  // pos may equal the text's length, as for an empty match at the very end; both loops test the
  // bounds before they read.
  size_t b = static_cast<size_t>(pos), e = static_cast<size_t>(pos);
  while (b > 0 && t[b - 1] != u'\n' && t[b - 1] != u'\r') --b;
  while (e < t.size() && t[e] != u'\n' && t[e] != u'\r') ++e;
  return t.substr(b, e - b);
}

// Counts line ends from Scanned up to Pos: the line numbers of edits in order cost one pass in all.
int LineNumberAt(const std::u16string& t, int pos, int& scanned, int& line) {
  // The caller keeps scanned and line between calls, and pos must not go down: the scan never
  // moves back.
  for (; scanned < pos; ++scanned) {
    char16_t c = t[static_cast<size_t>(scanned)];
    // A CR LF pair counts once, at its LF.
    if (c == u'\n' || (c == u'\r' && (static_cast<size_t>(scanned) + 1 >= t.size() || t[static_cast<size_t>(scanned) + 1] != u'\n'))) ++line;
  }
  return line;
}

}  // namespace

// Code here tests Problem for being empty, not Kind, so Detail must hold some text for the file to
// be held back.
void TFileReplacePlan::SetProblem(TReplaceProblem Why, std::string Detail) {
  Kind = Why;
  Problem = std::move(Detail);
}

int TFileReplacePlan::CheckedCount() const {
  int n = 0;
  for (const auto& l : Preview)
    if (l.Checked) n += l.EditCount;
  return n;
}

TSearchStatus PlanTextReplace(TFileReplacePlan& Plan, TSearchPattern& Pattern) {
  // Results of an earlier run go first, so a status other than Found leaves no edits or preview
  // behind.
  Plan.Preview.clear();
  Plan.Edits.clear();
  Plan.Count = 0;
  const std::u16string& text = Plan.Text;
  TReplacedSpan span;
  std::vector<TReplacedSpan::TEdit> edits;
  const TSearchStatus s = ReplaceAllInText(text.data(), static_cast<int>(text.size()), Pattern, span, &edits);
  if (s != TSearchStatus::Found) return s;
  Plan.Count = span.Count;
  // NewPos counts in the whole new text, not in the span, so that text is rebuilt here to cut the
  // After lines and the replacement strings from it.
  const std::u16string after = text.substr(0, static_cast<size_t>(span.Start)) + span.Text +
                               text.substr(static_cast<size_t>(span.End));
  Plan.Edits.reserve(edits.size());
  int scanned = 0, line = 1;
  for (const auto& e : edits) {
    const int n = LineNumberAt(text, e.OldPos, scanned, line);
    if (Plan.Preview.empty() || Plan.Preview.back().Line != n) {
      TReplacePreviewLine p;
      p.Line = n;
      p.Before = LineAt(text, e.OldPos);
      p.After = LineAt(after, e.NewPos);
      p.FirstEdit = static_cast<int>(Plan.Edits.size());
      Plan.Preview.push_back(std::move(p));
    }
    ++Plan.Preview.back().EditCount;
    Plan.Edits.push_back({e.OldPos, e.OldLen, after.substr(static_cast<size_t>(e.NewPos), static_cast<size_t>(e.NewLen))});
  }
  return s;
}

std::vector<TFileReplacePlan> PlanFileReplace(const std::vector<std::string>& Paths, TSearchPattern& Pattern,
                                              int CodePage, std::size_t MaxFileBytes, const std::atomic<bool>* Cancel,
                                              const std::function<void(const std::string&)>& OnFile) {
  std::vector<TFileReplacePlan> plans;
  for (const std::string& path : Paths) {
    if (Cancel && *Cancel) break;
    if (OnFile) OnFile(path);
    TFileReplacePlan plan;
    plan.Path = path;
    bool tooLarge = false;
    // A file that is empty or cannot be read within the bound is left out, with no problem
    // recorded for it.
    if (!ReadFileBounded(path, MaxFileBytes, plan.OldBytes, &tooLarge) || plan.OldBytes.empty()) continue;
    const auto* data = reinterpret_cast<const unsigned char*>(plan.OldBytes.data());
    int cp = CodePage == -1 ? DetectCodePage(data, plan.OldBytes.size()) : CodePage;
    if (cp < 0) continue;
    plan.CodePage = cp;
    bool damaged = false;
    plan.Text = DecodeBytes(data, plan.OldBytes.size(), cp, &damaged);
    // Line ends: a file with one kind is searched with LF ends, as its document would be, and gets its
    // kind back; a file that mixes them is searched and written as it is.
    const int kinds = LineEndKinds(plan.Text);
    plan.RetCode = kinds == 1 ? RetCodeCrLf : kinds == 2 ? RetCodeCr : RetCodeLf;
    // A text without line ends counts as uniform with LF. For a mixed one RetCode is LF too but
    // has no effect, as the conversions depend on UniformLineEnds.
    plan.UniformLineEnds = kinds == 1 || kinds == 2 || kinds == 4 || kinds == 0;
    if (plan.UniformLineEnds && kinds != 4 && kinds != 0) plan.Text = ConvertRetCode(plan.Text, RetCodeLf);
    const TSearchStatus s = PlanTextReplace(plan, Pattern);
    if (s == TSearchStatus::NotFound) continue;
    if (s == TSearchStatus::Cancelled) break;  // a file half searched is not planned
    // Only a file with something to replace pays for the second decode of this check.
    const bool survives = s == TSearchStatus::Found && !damaged &&
                          EncodeBytes(DecodeBytes(data, plan.OldBytes.size(), cp), cp) == plan.OldBytes;
    // The engine's failure is tested first because survives is false in that case too.
    if (s != TSearchStatus::Found) {
      plan.SetProblem(TReplaceProblem::Engine, Pattern.ErrorText());
    } else if (!survives) {
      plan.SetProblem(TReplaceProblem::BytesChange, "its bytes would not be written back unchanged in its encoding");
    } else {
      // Every line is still checked at this point, so this tests the text with all replacements
      // made. ApplyFileReplace tests again for the lines that are left checked.
      int start = 0, end = 0;
      std::u16string replacement;
      CheckedReplacement(plan, start, end, replacement);
      std::u16string after = plan.Text.substr(0, static_cast<size_t>(start)) + replacement + plan.Text.substr(static_cast<size_t>(end));
      if (plan.UniformLineEnds) after = ConvertRetCode(after, plan.RetCode);
      if (!CanEncode(after, cp)) plan.SetProblem(TReplaceProblem::CannotEncode, "its encoding cannot represent the replacement");
    }
    // A file with a problem stays in the list with its reason, but counts no checked replacements.
    if (!plan.Problem.empty())
      for (auto& l : plan.Preview) l.Checked = false;
    plans.push_back(std::move(plan));
  }
  return plans;
}

// Start and End are set only when true is returned. With Text "a b a" and both "a" replaced by
// "x", the span is [0, 5) and Replacement is "x b x"; with only the second line of edits checked,
// it would begin at that line's first edit.
bool CheckedReplacement(const TFileReplacePlan& Plan, int& Start, int& End, std::u16string& Replacement) {
  Replacement.clear();
  int at = -1;  // the end of the last checked edit, in Text
  for (const auto& l : Plan.Preview) {
    if (!l.Checked) continue;
    for (int k = l.FirstEdit; k < l.FirstEdit + l.EditCount; ++k) {
      const auto& e = Plan.Edits[static_cast<size_t>(k)];
      // The stretch between two checked edits is copied from Text, which also keeps the original
      // wording of an unchecked edit between them.
      if (at < 0)
        Start = e.Pos;
      else
        Replacement.append(Plan.Text, static_cast<size_t>(at), static_cast<size_t>(e.Pos - at));
      Replacement += e.New;
      at = e.Pos + e.Len;
    }
  }
  if (at < 0) return false;
  End = at;
  return true;
}

bool ApplyFileReplace(TFileReplacePlan& Plan) {
  if (!Plan.Problem.empty()) return false;
  int start = 0, end = 0;
  std::u16string replacement;
  if (!CheckedReplacement(Plan, start, end, replacement)) return true;
  std::string now;
  // The edits fit only the bytes they were planned from, so the file is read again just before
  // writing and compared in full. A file that can no longer be read is reported the same way.
  if (!ReadFileBounded(Plan.Path, Plan.OldBytes.size() + 1, now) || now != Plan.OldBytes) {
    Plan.SetProblem(TReplaceProblem::ChangedOnDisk, "the file changed since the preview");
    return false;
  }
  std::u16string after = Plan.Text.substr(0, static_cast<size_t>(start)) + replacement + Plan.Text.substr(static_cast<size_t>(end));
  // LF: a CR the replacement brought becomes LF too.
  if (Plan.UniformLineEnds) after = ConvertRetCode(after, Plan.RetCode);
  // Tested before the write, so a failure here leaves the file as it was.
  if (!CanEncode(after, Plan.CodePage)) {
    Plan.SetProblem(TReplaceProblem::CannotEncode, "its encoding cannot represent the replacement");
    return false;
  }
  std::string error;
  if (!WriteFileAtomically(Plan.Path, EncodeBytes(after, Plan.CodePage), &error)) {
    // An empty Problem would read as no problem, so a failure without words gets some.
    Plan.SetProblem(TReplaceProblem::WriteFailed, error.empty() ? "it could not be written" : error);
    return false;
  }
  return true;
}

}  // namespace qarvin
