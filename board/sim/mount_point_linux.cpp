// Mount points on Linux: the mount each side belongs to, by its identifier, so
// that a file bound from the same file system is told apart too.
#include "mount_point.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace board::sim {

bool isMountPoint(int folderFd, const char* name) {
  struct statx folder = {};
  struct statx target = {};
  if (statx(folderFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) != 0 ||
      statx(folderFd, name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &target) != 0) {
    return false;
  }
  if ((folder.stx_mask & target.stx_mask & STATX_MNT_ID) != 0) {
    return folder.stx_mnt_id != target.stx_mnt_id;
  }
  // A kernel too old to name mounts: another file system at least is seen.
  return folder.stx_dev_major != target.stx_dev_major ||
         folder.stx_dev_minor != target.stx_dev_minor;
}

}  // namespace board::sim
