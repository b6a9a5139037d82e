// Unnamed files where the system has no way to make them: the records then
// keep a hidden name beside their target until they are complete.
#include "unnamed_file.h"

#include <cerrno>

namespace board::sim {

int openUnnamedFile(int, mode_t) {
  errno = EOPNOTSUPP;
  return -1;
}

bool nameUnnamedFile(int, int, const char*) {
  errno = EOPNOTSUPP;
  return false;
}

}  // namespace board::sim
