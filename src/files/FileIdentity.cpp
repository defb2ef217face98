/*
 * Takes a snapshot of a regular file with one stat call, so that device and inode settle whether
 * two snapshots are one file, and time and size whether it changed in between.
 */
#include "files/FileIdentity.h"

#include <sys/stat.h>

namespace qarvin {

TFileIdentity StatFile(const std::string& path) {
  TFileIdentity id;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
  id.Exists = true;
  id.Device = static_cast<std::uint64_t>(st.st_dev);
  id.Inode = static_cast<std::uint64_t>(st.st_ino);
  id.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.Size = static_cast<std::int64_t>(st.st_size);
  return id;
}

bool SameFile(const TFileIdentity& a, const TFileIdentity& b) {
  // Two absent files do not count as the same, although their zero ids match.
  return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode;
}

bool ChangedSince(const TFileIdentity& known, const TFileIdentity& now) {
  if (!known.Exists) return false;  // nothing was known: nothing to compare with
  if (!now.Exists) return true;
  return !SameFile(known, now) || known.ModifiedNs != now.ModifiedNs || known.Size != now.Size;
}

}  // namespace qarvin
