// Project files and copied project items from anywhere: reading never crashes and never allocates
// without bound, and whatever was read writes back to bytes that read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qarvin::TProjectReadResult read = qarvin::ReadProjectData(bytes);
  if (read) {
    qarvin::TProjectTree tree;
    tree.SetRoots(std::move(read.Roots));
    const qarvin::TProjectWriteResult written = qarvin::WriteProjectData(tree);
    if (written) {
      qarvin::TProjectReadResult again = qarvin::ReadProjectData(written.Bytes);
      if (!again) std::abort();
      qarvin::TProjectTree second;
      second.SetRoots(std::move(again.Roots));
      if (qarvin::WriteProjectData(second).Bytes != written.Bytes) std::abort();
    } else if (written.Error != qarvin::TProjectWriteError::TooFewItems) {
      std::abort();  // a tree the reader accepts can always be stored
    }
  }
  auto forest = qarvin::DecodeProjectClipboard(bytes);
  for (auto& node : forest) {
    const auto copy = qarvin::EncodeProjectClipboard(*node);
    if (!copy || qarvin::DecodeProjectClipboard(*copy).size() != 1) std::abort();
  }
  return 0;
}
