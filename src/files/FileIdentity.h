// What a document remembers of its file on disk, to tell "the same file" and "changed since" apart
// without trusting names: the device and inode, and the modification time at full resolution with
// the size.
#pragma once

#include <cstdint>
#include <string>

namespace qarvin {

struct TFileIdentity {
  bool Exists = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t ModifiedNs = 0;  // nanoseconds since the epoch
  std::int64_t Size = 0;
};

// The identity of the file a path names (links followed); Exists is false when there is no regular file.
TFileIdentity StatFile(const std::string& path);

// Both name one existing file (a second name or link of it included).
bool SameFile(const TFileIdentity& a, const TFileIdentity& b);

// The file on disk is no longer what was loaded or saved: its time or size differs, or it is another
// file now (replaced by rename). A file that vanished counts as changed.
bool ChangedSince(const TFileIdentity& known, const TFileIdentity& now);

}  // namespace qarvin
