#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/Find.h"

namespace qarvin {

// Replacing across the files that a grep listed. Files on disk are planned first (a preview: every
// changed line before and after), then written back one by one, each in its own encoding and line ends
// through the atomic writer. A file open in the editor is not written here: its document takes the
// replacement through ReplaceAllInModel, one undo record per document.
struct TReplacePreviewLine {
  int Line = 0;  // 1-based, in the file as it is
  std::u16string Before, After;
};

struct TFileReplacePlan {
  std::string Path;
  int CodePage = -1;
  int Count = 0;  // replacements
  std::vector<TReplacePreviewLine> Preview;
  // Why the file is left untouched: it cannot represent the replacement in its encoding, its bytes do
  // not survive a decode and encode unchanged, the engine gave up, it is no longer readable. Empty when
  // it can be written.
  std::string Problem;
  std::string NewBytes;
  std::string OldBytes;
};

// Plans the replacement in each file (detected encoding when CodePage is -1). Files without a match are
// left out. Pattern carries the search and its replacement.
std::vector<TFileReplacePlan> PlanFileReplace(const std::vector<std::string>& Paths, TSearchPattern& Pattern,
                                              int CodePage = -1, std::size_t MaxFileBytes = std::size_t(512) << 20);

// Writes one planned file, unless it has a problem or changed on disk since it was planned (then Problem
// says so and false is returned).
bool ApplyFileReplace(TFileReplacePlan& Plan);

}  // namespace qarvin
