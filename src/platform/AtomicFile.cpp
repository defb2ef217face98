#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qarvin {
namespace {

void SetError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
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

bool WriteInPlace(const std::string& target, std::string_view data, std::string* error) {
  std::string old;
  if (!ReadWholeFile(target, old, SIZE_MAX)) {
    SetError(error, "cannot read " + target);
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
    SetError(error, "cannot keep a copy of " + target);
    return false;
  }
  bool copied = WriteAll(cfd, old) && ::fsync(cfd) == 0;
  ::close(cfd);
  if (!copied) {
    SetError(error, "cannot keep a copy of " + target);
    ::unlink(copy.c_str());
    return false;
  }
  auto overwrite = [&target](std::string_view content) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, content) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
  };
  if (overwrite(data)) {
    ::unlink(copy.c_str());
    return true;
  }
  // A half-written file is worse than the old one: put the old content back, and keep the copy only
  // when even that fails.
  SetError(error, "cannot write " + target);
  if (overwrite(old))
    ::unlink(copy.c_str());
  else if (error)
    *error += " (its old content is kept in " + copy + ")";
  return false;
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
  const std::string target = ResolveLinkTarget(path);
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    errno = EISDIR;
    SetError(error, target + " is not a regular file");
    return false;
  }
  if (exists && st.st_nlink > 1) return WriteInPlace(target, data, error);

  const std::string folder = FolderOf(target);
  std::string temp = folder + "/." + NameOf(target) + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    if (exists) return WriteInPlace(target, data, error);
    SetError(error, "cannot create a file in " + folder);
    return false;
  }
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return WriteInPlace(target, data, error);
  }
  bool ok = WriteAll(fd, data);
  if (ok) ok = ::fchmod(fd, exists ? (st.st_mode & 07777) : DefaultMode()) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    SetError(error, "cannot write " + target);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    SetError(error, "cannot replace " + target);
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace qarvin
