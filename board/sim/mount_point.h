// Whether a name in a folder is a mount point: something mounted there (a
// file bound over another) can be neither renamed nor replaced, which a record
// must know before the run, not after it. One implementation file per platform.
#pragma once

namespace board::sim {

// Whether `name` in the folder open on folderFd has something mounted on it.
// False when that cannot be told (the rename at the end then says why).
bool isMountPoint(int folderFd, const char* name);

}  // namespace board::sim
