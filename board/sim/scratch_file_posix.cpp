// The plot's scratch file on POSIX systems.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "scratch_file.h"

namespace board::sim {

int openScratchFile() {
  // tmpfile() makes one the system removes with its last descriptor
  // (O_TMPFILE where there is one).
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return -1;
  const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  std::fclose(file);
  errno = error;
  return fd;
}

ssize_t readScratch(int fd, char* data, std::size_t size, off_t at) {
  return ::pread(fd, data, size, at);
}

}  // namespace board::sim
