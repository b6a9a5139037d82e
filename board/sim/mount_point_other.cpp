// Mount points where the system names no mounts: a file of another file system
// than its folder's is one.
#include "mount_point.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace board::sim {

bool isMountPoint(int folderFd, const char* name) {
  struct stat folder = {};
  struct stat target = {};
  if (fstat(folderFd, &folder) != 0 || fstatat(folderFd, name, &target, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  return folder.st_dev != target.st_dev;
}

}  // namespace board::sim
