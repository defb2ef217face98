#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qarvin {
namespace {

// The reason goes with the message: "No space left on device" tells the user what to do, "failed" does not.
void SetError(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string ResolveLinkTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
    if (n < 0) return current;
    std::string link(buf, static_cast<size_t>(n));
    current = (!link.empty() && link[0] == '/') ? link : FolderOf(current) + "/" + link;
  }
  return current;
}

namespace {

// /proc avoids the set-and-restore dance of umask(), which races with other threads.
mode_t DefaultMode() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

// Writes the source's pieces; the byte count goes to Written. False (errno set) when a write failed or
// the source gave up.
bool WriteSource(int fd, const TByteSource& source, off_t* written = nullptr) {
  // The flush that follows would wait for a large file's whole write-back; starting the write-back of
  // each few megabytes as soon as they are written lets the disk work while the rest is produced.
  constexpr off_t kWriteBackStep = 8 << 20;
  off_t total = 0, started = 0;
  const bool ok = source([fd, &total, &started](std::string_view piece) {
    total += static_cast<off_t>(piece.size());
    if (!WriteAll(fd, piece)) return false;
    if (total - started >= kWriteBackStep) {
      ::sync_file_range(fd, started, total - started, SYNC_FILE_RANGE_WRITE);  // a hint: fsync reports errors
      started = total;
    }
    return true;
  });
  if (written) *written = total;
  // A source that gives up without an error number of its own has still failed: the callers read the
  // failure from errno, and 0 there would put the half-written file in place.
  if (!ok && errno == 0) errno = EIO;
  return ok;
}

TByteSource Whole(std::string_view data) {
  return [data](const TByteSink& sink) { return sink(data); };
}

bool WriteInPlace(const std::string& target, const TByteSource& source, std::string* error,
                  const std::function<void()>& beforeInPlace) {
  std::string old;
  if (!ReadWholeFile(target, old, SIZE_MAX)) {
    SetError(error, "cannot read " + target, errno);
    return false;
  }
  // The copy goes beside the file when possible, else into the temporary folder.
  std::string copy = FolderOf(target) + "/." + NameOf(target) + ".old-XXXXXX";
  int cfd = ::mkstemp(copy.data());
  if (cfd < 0) {
    const char* tmp = std::getenv("TMPDIR");
    copy = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + NameOf(target) + ".old-XXXXXX";
    cfd = ::mkstemp(copy.data());
  }
  if (cfd < 0) {
    SetError(error, "cannot keep a copy of " + target, errno);
    return false;
  }
  bool copied = WriteAll(cfd, old) && ::fsync(cfd) == 0;
  const int copyErr = errno;
  ::close(cfd);
  if (!copied) {
    SetError(error, "cannot keep a copy of " + target, copyErr);
    ::unlink(copy.c_str());
    return false;
  }
  if (beforeInPlace) beforeInPlace();
  // 0 on success, else the errno of the step that failed.
  auto overwrite = [&target](const TByteSource& content) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    off_t size = 0;
    if (!WriteSource(fd, content, &size) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
  };
  const int err = overwrite(source);
  if (err == 0) {
    ::unlink(copy.c_str());
    return true;
  }
  // A half-written file is worse than the old one: put the old content back, and keep the copy only
  // when even that fails.
  SetError(error, "cannot write " + target, err);
  if (overwrite(Whole(old)) == 0)
    ::unlink(copy.c_str());
  else if (error)
    *error += " (its old content is kept in " + copy + ")";
  return false;
}

// Gives the new file every extended attribute of the old one (ACLs are the attribute
// "system.posix_acl_access"), so that replacing the file keeps who may read it and the user's own
// attributes. False when one of them cannot be reproduced; the caller then writes in place.
bool CopyExtendedAttributes(const std::string& from, int toFd) {
  std::string names;
  for (;;) {
    const ssize_t n = ::listxattr(from.c_str(), nullptr, 0);
    if (n < 0) return errno == ENOTSUP;  // a file system without attributes has nothing to keep
    names.resize(static_cast<size_t>(n));
    const ssize_t got = n == 0 ? 0 : ::listxattr(from.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // the list grew in between: ask again
  }
  std::string value, current;
  auto read = [](auto&& get, std::string& out) {
    for (;;) {
      const ssize_t n = get(nullptr, 0);
      if (n < 0) return false;
      out.resize(static_cast<size_t>(n));
      const ssize_t got = n == 0 ? 0 : get(out.data(), out.size());
      if (got >= 0) {
        out.resize(static_cast<size_t>(got));
        return true;
      }
      if (errno != ERANGE) return false;
    }
  };
  for (size_t pos = 0; pos < names.size();) {
    const char* name = names.c_str() + pos;
    pos += std::strlen(name) + 1;
    if (!read([&](char* buf, size_t size) { return ::getxattr(from.c_str(), name, buf, size); }, value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return false;
    }
    // A security label the new file already carries (it was created in the same folder) needs no
    // privilege to keep.
    if (read([&](char* buf, size_t size) { return ::fgetxattr(toFd, name, buf, size); }, current) &&
        current == value)
      continue;
    if (::fsetxattr(toFd, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {  // the file grew while we read it
      ::close(fd);
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error) {
  return WriteFileAtomically(path, Whole(data), error);
}

bool WriteFileAtomically(const std::string& path, const TByteSource& source, std::string* error) {
  return WriteFileAtomically(path, source, error, {});
}

bool WriteFileAtomically(const std::string& path, const TByteSource& source, std::string* error,
                         const std::function<void()>& beforeInPlace) {
  const std::string target = ResolveLinkTarget(path);
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    SetError(error, target + " is not a regular file", EISDIR);
    return false;
  }
  if (exists && st.st_nlink > 1) return WriteInPlace(target, source, error, beforeInPlace);

  const std::string folder = FolderOf(target);
  std::string temp = folder + "/." + NameOf(target) + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    if (exists) return WriteInPlace(target, source, error, beforeInPlace);
    SetError(error, "cannot create a file in " + folder, errno);
    return false;
  }
  // What the replacement cannot carry over (another owner, an attribute we may not set) is kept by
  // writing in place instead.
  const bool sameOwner = !exists || (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) ||
                         ::fchown(fd, st.st_uid, st.st_gid) == 0;
  if (!sameOwner) {
    ::close(fd);
    ::unlink(temp.c_str());
    return WriteInPlace(target, source, error, beforeInPlace);
  }
  int err = 0;
  if (!WriteSource(fd, source) || ::fchmod(fd, exists ? (st.st_mode & 07777) : DefaultMode()) != 0) err = errno;
  if (err == 0 && exists && !CopyExtendedAttributes(target, fd)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return WriteInPlace(target, source, error, beforeInPlace);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    SetError(error, "cannot write " + target, err);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    // A file that is a mount point of its own (a bind-mounted file, as containers use) cannot be
    // renamed over, but can be written.
    if (exists && (err == EBUSY || err == EXDEV)) return WriteInPlace(target, source, error, beforeInPlace);
    SetError(error, "cannot replace " + target, err);
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace qarvin
