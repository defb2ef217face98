#pragma once
// The project file (".qapd", formerly ".qp2") and the clipboard form of copied items. Both are read as
// untrusted input: every count and length is checked against what is left of the bytes, and a reader
// builds a new tree that the caller swaps in only on success.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/ProjectTree.h"

namespace qarvin {

inline constexpr char kProjectSignature[4] = {'\xFE', '\x83', '\xFF', '\xFF'};
inline constexpr std::u16string_view kProjectExtension = u".qapd";
inline constexpr std::u16string_view kOldProjectExtension = u".qp2";
inline constexpr char kProjectClipboardFormat[] = "Qarvin Project Data";
// A 16-bit byte count holds this many UTF-16 units.
inline constexpr std::size_t kMaxProjectString = 32767;
// Far beyond any project a person builds; a larger file is not read at all.
inline constexpr std::size_t kMaxProjectFileSize = 512u * 1024 * 1024;

enum class TProjectReadError {
  None,
  TooShort,      // fewer than five bytes
  NotProject,    // the signature does not match
  BadDepth,      // a line more than one level deeper than the one before (Item, Depth)
  Damaged,       // a count or length runs past the end, an unknown kind, a misplaced root
};

struct TProjectReadResult {
  TProjectReadError Error = TProjectReadError::None;
  std::u16string Item;  // the offending caption, for BadDepth
  int Depth = 0;
  std::vector<std::unique_ptr<TProjectNode>> Roots;  // the project root and the recycle box
  explicit operator bool() const { return Error == TProjectReadError::None; }
};

TProjectReadResult ReadProjectData(std::string_view bytes);

enum class TProjectWriteError {
  None,
  TooFewItems,     // only the two roots
  StringTooLong,   // a field past the 16-bit count (Item names the item)
  BadCaption,      // a caption with a line break or leading blanks cannot be stored (Item)
};

struct TProjectWriteResult {
  TProjectWriteError Error = TProjectWriteError::None;
  std::u16string Item;
  std::string Bytes;
  explicit operator bool() const { return Error == TProjectWriteError::None; }
};

// Progress (when given) is told the parts written so far out of 2 x nodes + 3 (the signature, the
// length, the end, and each node's tree line and record), every few hundred nodes and at the end.
// It may be called from the thread that writes.
TProjectWriteResult WriteProjectData(const TProjectTree& tree,
                                     const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// The clipboard form of a node with its subtree. A caption or field too long for its count makes the
// copy fail (nullopt) rather than cut it.
std::optional<std::string> EncodeProjectClipboard(const TProjectNode& node);
// The copied nodes as a forest (normally one subtree); empty when the bytes are damaged or hold a root.
std::vector<std::unique_ptr<TProjectNode>> DecodeProjectClipboard(std::string_view bytes);

// True when the name ends in one of the two project extensions (any case).
bool IsProjectFileName(std::u16string_view path);

}  // namespace qarvin
