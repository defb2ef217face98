#pragma once
// The binary profile file of one file type: version 2 is read and written, version 1 only read.
#include <string>
#include <string_view>

#include "syntax/Foundation.h"

namespace qarvin {

enum class TProfileRead {
  Complete,    // every field was read
  Truncated,   // the file ended early or held a bad value; what was read before stays
  BadHeader,   // not a profile file: nothing was read
  Unreadable,  // the file could not be read at all
};

// Profile files are a few hundred kilobytes at most; larger files are refused.
inline constexpr size_t kMaxProfileSize = 64 * 1024 * 1024;

// Fills Type (a fresh type) from the bytes of a profile file. The type's name is not stored in the
// file; keyword list 1 is hashed, the base colours are copied into the options.
TProfileRead ReadProfile(std::string_view bytes, TFoundation& type);
TProfileRead ReadProfileFile(const std::string& path, TFoundation& type);

// The version-2 bytes of a type, and their atomic write.
std::string WriteProfile(const TFoundation& type);
bool WriteProfileFile(const std::string& path, const TFoundation& type);

}  // namespace qarvin
