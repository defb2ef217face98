/*
 * Writes the text of a document beside its source file as raw UTF-16LE code units after a
 * byte-order mark. WriteBackup fills a temporary file in the target's own folder, gives it the
 * source's mode, syncs and closes it, and only then renames it over the target. A failure after
 * the temporary file exists removes it again and reports the errno of the step that failed.
 */
#include "files/Backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qarvin {

std::string BackupPath(const std::string& source) { return source + ".bak"; }

bool IsBackupFile(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".bak";
}

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

// write may take only part of the bytes, so the loop advances by what was taken.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool WriteBackup(const std::string& source, std::u16string_view text, std::string* error) {
  if (IsBackupFile(source)) return true;
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return Fail(error, source);
  const std::string target = BackupPath(source);
  std::string temp = target + ".XXXXXX";
  // mkstemp creates the file anew (O_EXCL): nothing planted at the name is opened.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(error, temp);
  // close and unlink may change errno, so the failed call's value is kept across them for Fail's
  // message.
  auto abandon = [&](const std::string& what) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    return Fail(error, what);
  };
  if (::fchmod(fd, st.st_mode & 07777) != 0) return abandon(temp);
  // Little-endian code units, in slices, without a copy of the whole text.
  char buffer[1 << 16];
  buffer[0] = '\xFF';
  buffer[1] = '\xFE';
  size_t used = 2;
  for (char16_t c : text) {
    buffer[used++] = static_cast<char>(c & 0xFF);
    buffer[used++] = static_cast<char>(c >> 8);
    // Units go in as two bytes and the size is even, so the buffer fills exactly at a unit's end:
    // the mark and 32767 units make 65536 bytes.
    if (used == sizeof(buffer)) {
      if (!WriteAll(fd, buffer, used)) return abandon(temp);
      used = 0;
    }
  }
  if (!WriteAll(fd, buffer, used) || ::fsync(fd) != 0) return abandon(temp);
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Fail(error, temp);
  }
  // rename replaces the name itself: a symbolic link at the target is replaced, not followed.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return Fail(error, target);
  }
  return true;
}

}  // namespace qarvin
