// A new file that has no name in its folder until it is complete, so that no
// end of the process, SIGKILL included, leaves a half-written file behind. One
// implementation file per platform; where unnamed files cannot be made,
// openUnnamedFile fails and the caller names its new file itself.
#pragma once

#include <sys/types.h>

namespace board::sim {

// Opens a new, empty regular file without a name in the folder open on
// folderFd, for writing, with permissions mode less the umask. Returns its
// descriptor, or -1 with errno where the platform or the folder's file system
// cannot make one.
int openUnnamedFile(int folderFd, mode_t mode);

// Gives the unnamed file open on fd the name `name` in the folder open on
// folderFd; the name must not exist yet. Returns false with errno (EEXIST when
// the name is taken). Async-signal-safe.
bool nameUnnamedFile(int fd, int folderFd, const char* name);

}  // namespace board::sim
