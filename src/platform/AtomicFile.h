#pragma once
// Replacing a file so that a crash, a full disk or a failed write never leaves it half-written.
#include <functional>
#include <string>
#include <string_view>

namespace qarvin {

// Writes Data as the whole content of Path: a temporary file in the same folder is written,
// flushed, given the old file's mode, owner and group, and renamed over the target; the folder is
// flushed as well. A symbolic link stays a link (the file it points to is replaced). When a rename
// would break something the user relies on (several hard links, an owner we cannot reproduce, a
// folder we may not write), the file is rewritten in place after a flushed copy of its old content
// was made; the copy is removed once the new content is safely down. On failure the old file is
// unchanged (for an in-place write its old content is written back; should even that fail, the
// flushed copy is kept and named in Error) and false is returned.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error = nullptr);

// The content in pieces, so that a large file need never exist as one string: the source hands each
// piece to the sink in order and returns false as soon as the sink does. It may be run more than once
// (a fallback to writing in place starts over), and must give the same bytes each time.
using TByteSink = std::function<bool(std::string_view piece)>;
using TByteSource = std::function<bool(const TByteSink& sink)>;
bool WriteFileAtomically(const std::string& path, const TByteSource& source, std::string* error = nullptr);
// As above; BeforeInPlace runs once, only when the target itself is about to be rewritten in place, so
// that a source whose bytes still lie in the old file (a mapping of it) can move them elsewhere first.
bool WriteFileAtomically(const std::string& path, const TByteSource& source, std::string* error,
                         const std::function<void()>& beforeInPlace);

// Follows a chain of symbolic links to the file that really gets written, also when the last link
// dangles (the file is then created where it points).
std::string ResolveLinkTarget(const std::string& path);

// Reads a whole file of at most MaxBytes bytes; false when it cannot be read or is larger.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes);

}  // namespace qarvin
