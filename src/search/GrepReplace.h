#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/Find.h"

namespace qarvin {

// Replacing across the files that a grep lists. Each file is planned first (a preview: every changed
// line before and after, each line chosen or not), then the chosen lines are written back file by file,
// each in its own encoding and line ends through the atomic writer. A file open in the editor takes the
// change in its document instead (one undo record), which then saves it.
struct TReplacePreviewLine {
  int Line = 0;  // 1-based, in the file as it is
  std::u16string Before, After;
  bool Checked = true;
  // The replacements on this line: Edits[FirstEdit .. FirstEdit + EditCount) of its plan.
  int FirstEdit = 0, EditCount = 0;
};

// Why a file is left untouched.
enum class TReplaceProblem {
  None,
  Engine,         // the engine gave up (Problem holds its words)
  BytesChange,    // its bytes do not survive a decode and encode unchanged in its encoding
  CannotEncode,   // its encoding cannot represent the replacement
  ChangedOnDisk,  // it changed since the preview
  WriteFailed,    // the atomic writer failed (Problem holds the system's words)
  Unsaved,        // its open document holds changes that are not saved
};

struct TFileReplacePlan {
  std::string Path;
  int CodePage = -1;
  int Count = 0;  // replacements in the whole file
  std::vector<TReplacePreviewLine> Preview;
  // Why the file is left untouched: it cannot represent the replacement in its encoding, its bytes do
  // not survive a decode and encode unchanged, the engine gave up, it is no longer readable, it changed
  // since the preview. Empty when it can be written; Kind says which.
  std::string Problem;
  TReplaceProblem Kind = TReplaceProblem::None;
  void SetProblem(TReplaceProblem Why, std::string Detail);
  std::string OldBytes;
  // The decoded text as it was searched (a file with one kind of line end has LF ends here), the kind
  // of line end it gets back, and every replacement in order.
  std::u16string Text;
  int RetCode = 2;
  bool UniformLineEnds = true;
  struct TEdit {
    int Pos = 0, Len = 0;  // in Text
    std::u16string New;
  };
  std::vector<TEdit> Edits;

  int CheckedCount() const;  // replacements on the checked lines
};

// Plans one file's text (decoded, line ends as searched); nothing is read. NotFound leaves Plan empty.
TSearchStatus PlanTextReplace(TFileReplacePlan& Plan, TSearchPattern& Pattern);

// Plans the replacement in each file (detected encoding when CodePage is -1). Files without a match are
// left out. Pattern carries the search and its replacement. OnFile hears each path before it is read;
// Cancel, when set, ends the planning with the files planned so far.
std::vector<TFileReplacePlan> PlanFileReplace(const std::vector<std::string>& Paths, TSearchPattern& Pattern,
                                              int CodePage = -1, std::size_t MaxFileBytes = std::size_t(512) << 20,
                                              const std::atomic<bool>* Cancel = nullptr,
                                              const std::function<void(const std::string&)>& OnFile = {});

// The change the checked lines make, as one span: Text[Start, End) becomes Replacement. False when no
// line is checked.
bool CheckedReplacement(const TFileReplacePlan& Plan, int& Start, int& End, std::u16string& Replacement);

// Writes the checked lines of one planned file, unless it has a problem or changed on disk since it was
// planned (then Problem says so and false is returned). Nothing checked: nothing written, true.
bool ApplyFileReplace(TFileReplacePlan& Plan);

}  // namespace qarvin
