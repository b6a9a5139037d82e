// Unnamed files on Linux: O_TMPFILE, and a link from the open descriptor.
#include "unnamed_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "../decimal.h"

namespace board::sim {

int openUnnamedFile(int folderFd, mode_t mode) {
  // Not O_EXCL: that would keep the file from ever getting a name.
  return ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool nameUnnamedFile(int fd, int folderFd, const char* name) {
  // AT_EMPTY_PATH needs a privilege the programs do not usually have; the
  // descriptor's link in /proc needs none, only /proc.
  if (linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  constexpr char FD_LINK_PREFIX[] = "/proc/self/fd/";
  char link[sizeof FD_LINK_PREFIX + DECIMAL_MAX] = {};
  std::memcpy(link, FD_LINK_PREFIX, sizeof FD_LINK_PREFIX - 1);
  char digits[DECIMAL_MAX];
  char* end = digits + DECIMAL_MAX;
  const char* start = decimalDigits(end, static_cast<unsigned>(fd));
  std::memcpy(link + sizeof FD_LINK_PREFIX - 1, start, static_cast<std::size_t>(end - start));
  return linkat(AT_FDCWD, link, folderFd, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace board::sim
