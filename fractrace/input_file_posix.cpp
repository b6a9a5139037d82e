// Opening an input file on POSIX systems: opened without waiting, looked at,
// and kept only when it is a regular file.
#include "input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fractrace {
namespace {

const char* notAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  return "is not a regular file";
}

}  // namespace

OpenedInput openInputFile(const char* name) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer and a serial device
  // for its carrier; O_NOCTTY keeps a terminal from becoming ours.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return {nullptr, true, {}};
    // Any other reason goes with the same operator message, and is said besides.
    OpenedInput result = notOpened(std::strerror(error), 0);
    result.unopened = true;
    return result;
  }
  struct stat status = {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return notOpened("could not be opened", error);
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return notOpened(notAFile(status.st_mode), 0);
  }
  // A regular file never blocks, but reads are plain blocking reads from here.
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    return notOpened("could not be opened", error);
  }
  return {file, false, {}};
}

}  // namespace fractrace
