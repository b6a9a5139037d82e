// Records written into new files in their targets' folders and moved into
// place when complete.
#include "record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../decimal.h"
#include "mount_point.h"
#include "read_files.h"
#include "record_text.h"
#include "unnamed_file.h"

namespace board::sim {
namespace {

constexpr int MAX_LINK_HOPS = 40;
// Descriptors looked at in one poll() call; the stack holds this many.
constexpr int POLL_CHUNK = 512;
// The highest descriptor count looked through, whatever the limit says.
constexpr rlim_t DESCRIPTOR_CAP = rlim_t{1} << 20;

// Appends text to a fixed path buffer; false when it would not fit.
bool append(char* path, const char* text, std::size_t textSize) {
  const std::size_t used = std::strlen(path);
  if (used + textSize >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(path + used, text, textSize);
  path[used + textSize] = '\0';
  return true;
}

bool append(char* path, const char* text) { return append(path, text, std::strlen(text)); }

bool appendNumber(char* path, unsigned long value) {
  char digits[DECIMAL_MAX];
  const char* start = decimalDigits(digits + DECIMAL_MAX, value);
  return append(path, start, static_cast<std::size_t>(digits + DECIMAL_MAX - start));
}

// The descriptors this process may have: those below its soft limit.
int descriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > DESCRIPTOR_CAP) {
    return static_cast<int>(DESCRIPTOR_CAP);
  }
  return static_cast<int>(limit.rlim_cur);
}

constexpr const char* PLANTED_LINK = "a link of another user's, in a folder anyone may write to";

// Whether a link with this owner, in a folder with this status, may be
// followed: in a sticky folder anyone may write to (/tmp), only a link of the
// running user's or of the folder owner's. Another user could plant any other
// there, pointing at a file of ours; the kernel's protected_symlinks rule,
// applied here since the links are followed here, and not always on there.
bool mayFollowLink(uid_t linkOwner, const struct stat& folder) {
  const bool open = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !open || linkOwner == geteuid() || linkOwner == folder.st_uid;
}

// Takes the first component of rest (a path relative to what is resolved so
// far) into component (NAME_MAX + 1 bytes) and drops it from rest: 1, or 0
// once rest holds no more, or -1 with errno for a component too long.
int takeComponent(char* rest, char* component) {
  std::size_t skip = 0;
  while (rest[skip] == '/') ++skip;
  std::size_t size = 0;
  while (rest[skip + size] != '\0' && rest[skip + size] != '/') ++size;
  if (size == 0) return 0;
  if (size > NAME_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(component, rest + skip, size);
  component[size] = '\0';
  std::memmove(rest, rest + skip + size, std::strlen(rest + skip + size) + 1);
  return 1;
}

bool onlySlashes(const char* text) {
  while (*text == '/') ++text;
  return *text == '\0';
}

// Drops the last component of an absolute path that has no links in it.
void dropLast(char* resolved) {
  char* slash = std::strrchr(resolved, '/');
  if (slash == resolved) {
    resolved[1] = '\0';
  } else if (slash != nullptr) {
    *slash = '\0';
  }
}

// Puts the link text before what is left to resolve.
bool spliceLink(const char* link, char* rest) {
  char joined[PATH_MAX] = {};
  if (!append(joined, link)) return false;
  if (rest[0] != '\0' && !append(joined, "/")) return false;
  if (!append(joined, rest)) return false;
  std::memcpy(rest, joined, std::strlen(joined) + 1);
  return true;
}

// Resolves path into resolved (PATH_MAX bytes) as the file a record would
// replace: an absolute path with every link followed, one component at a
// time, so that the new file replaces what a link points to and the link itself
// stays, and a link to nothing yet counts as its target. With planted given,
// a link mayFollowLink refuses ends the walk: *planted is set, false returned.
// Not async-signal-safe (getcwd).
bool resolvePath(const char* path, char* resolved, bool* planted) {
  char rest[PATH_MAX] = {};
  if (!append(rest, path)) return false;
  if (rest[0] == '/') {
    std::memcpy(resolved, "/", 2);
  } else if (getcwd(resolved, PATH_MAX) == nullptr) {
    return false;
  }
  const bool endsInSlash = path[0] != '\0' && path[std::strlen(path) - 1] == '/';
  bool lastIsName = false;
  int hops = 0;
  char component[NAME_MAX + 1];
  int taken = 0;
  while ((taken = takeComponent(rest, component)) > 0) {
    const bool last = onlySlashes(rest);
    lastIsName = false;
    if (std::strcmp(component, ".") == 0) continue;
    if (std::strcmp(component, "..") == 0) {
      dropLast(resolved);
      continue;
    }
    const std::size_t before = std::strlen(resolved);
    if ((std::strcmp(resolved, "/") != 0 && !append(resolved, "/")) ||
        !append(resolved, component)) {
      return false;
    }
    struct stat st = {};
    if (lstat(resolved, &st) != 0) {
      // A name still to be made is the target; a missing folder is an error.
      if (errno == ENOENT && last) {
        lastIsName = true;
        break;
      }
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      lastIsName = true;
      continue;
    }
    if (++hops > MAX_LINK_HOPS) {
      errno = ELOOP;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t size = readlink(resolved, link, sizeof link - 1);
    if (size < 0) return false;
    link[size] = '\0';
    resolved[before] = '\0';
    if (planted != nullptr) {
      struct stat folder = {};
      if (::stat(resolved, &folder) != 0) return false;
      if (!mayFollowLink(st.st_uid, folder)) {
        *planted = true;
        return false;
      }
    }
    if (link[0] == '/') std::memcpy(resolved, "/", 2);
    if (!spliceLink(link, rest)) return false;
  }
  if (taken < 0) return false;
  // No name at the end: a folder ("/", ".", "..", "sub/").
  if (!lastIsName || endsInSlash) {
    errno = EISDIR;
    return false;
  }
  return true;
}

// The folder (PATH_MAX bytes) of a path that resolvePath made.
void folderOf(const char* resolved, char* folder) {
  const char* slash = std::strrchr(resolved, '/');
  const std::size_t size = slash == resolved ? 1 : static_cast<std::size_t>(slash - resolved);
  std::memcpy(folder, resolved, size);
  folder[size] = '\0';
}

constexpr const char* BLOCK_DEVICE = "it is a block device";

// Why a target opened for writing as it is must not be written after all, or
// null. Looked at as opened, since the name may have changed hands meanwhile:
// a regular file put there is never written over in place.
const char* notToWriteDirectly(const struct stat& opened) {
  if (S_ISBLK(opened.st_mode)) return BLOCK_DEVICE;
  if (S_ISREG(opened.st_mode)) return "it was replaced while it was opened";
  // Our own input pipe would feed us the record, and then block for ever. A
  // terminal may be both input and console.
  struct stat input = {};
  if (!S_ISCHR(opened.st_mode) && fstat(0, &input) == 0 && input.st_dev == opened.st_dev &&
      input.st_ino == opened.st_ino) {
    return OWN_INPUT;
  }
  return nullptr;
}

}  // namespace

bool heldOpenByThisProcess(dev_t device, ino_t inode, int limit) {
  // poll() tells the open descriptors from the closed ones many at a time;
  // only the open ones are looked at more closely.
  pollfd chunk[POLL_CHUNK];
  for (int first = 0; first < limit; first += POLL_CHUNK) {
    const int count = limit - first < POLL_CHUNK ? limit - first : POLL_CHUNK;
    for (int i = 0; i < count; ++i) chunk[i] = pollfd{first + i, 0, 0};
    while (poll(chunk, static_cast<nfds_t>(count), 0) < 0) {
      if (errno != EINTR && errno != EAGAIN) {
        // Without poll, every descriptor is looked at on its own.
        for (int i = 0; i < count; ++i) chunk[i].revents = 0;
        break;
      }
    }
    for (int i = 0; i < count; ++i) {
      if (chunk[i].revents & POLLNVAL) continue;
      struct stat held = {};
      if (fstat(chunk[i].fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_dev == device &&
          held.st_ino == inode) {
        return true;
      }
    }
  }
  return false;
}

void RecordFile::open(const char* path, const RecordFile* const* others, int otherCount) {
  named_ = path;
  descriptorLimit_ = descriptorLimit();
  bool planted = false;
  const bool resolved = resolvePath(path, target_, &planted);
  const int resolveError = errno;
  // Before anything is opened: such a link is never followed, whatever it points to.
  if (planted) return refuseBecause(PLANTED_LINK);
  struct stat st = {};
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return openDirect(st, others, otherCount);
  if (!resolved) return refuse(resolveError);
  openReplacing(others, otherCount);
  if (fd_ < 0) closeFolder();
}

void RecordFile::openReplacing(const RecordFile* const* others, int otherCount) {
  char folder[PATH_MAX];
  folderOf(target_, folder);
  name_ = target_ + std::strlen(folder) + (std::strcmp(folder, "/") == 0 ? 0 : 1);
  // Not following a link: the folder is the one the path was resolved through.
  folderFd_ = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st = {};
  if (folderFd_ < 0 || fstat(folderFd_, &st) != 0) return refuse(errno);
  folderDevice_ = st.st_dev;
  folderInode_ = st.st_ino;
  if (fstatat(folderFd_, name_, &st, 0) == 0) {
    exists_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    mode_ = st.st_mode & 0777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  } else if (errno != ENOENT) {
    return refuse(errno);
  }
  // First, as the reason that matters most: the file may also be read-only or held open.
  if (readByThisProcess()) return refuseBecause("this program reads it");
  if (exists_) {
    if (!S_ISREG(st.st_mode)) return refuse(EISDIR);
    // A file we could not write stays as it is, though its folder would let us replace it.
    if (faccessat(folderFd_, name_, W_OK, 0) != 0) return refuse(errno);
  }
  if (const RecordFile* other = sharingWith(others, otherCount)) {
    return refuseShared(other->what_);
  }
  if (exists_ && heldOpenByThisProcess(device_, inode_, descriptorLimit_)) {
    return refuseHeldOpen(true);
  }
  if (exists_ && !replaceableHere()) {
    return refuseBecause("another user's file, in a folder where only its owner may replace it");
  }
  // A rename over it would fail with "busy" only after the run.
  if (exists_ && isMountPoint(folderFd_, name_)) {
    return refuseBecause("something is mounted on it, so it cannot be replaced");
  }
  if (!openNewFile()) return refuse(errno);
  replacing_ = true;
}

void RecordFile::openDirect(const struct stat& named, const RecordFile* const* others,
                            int otherCount) {
  // A disk or a partition is never written over, whatever name it is given.
  if (S_ISBLK(named.st_mode)) return refuseBecause(BLOCK_DEVICE);
  // A device or a FIFO: written as it is. Not blocking on a FIFO that has no
  // reader; such a target is reported like any other that cannot be written.
  // Left non-blocking (the open file description is ours alone), so that a
  // reader that stops reading never holds a signal off (ending_signals.h).
  const int fd = ::open(named_, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(errno);
  struct stat opened = {};
  if (fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return refuse(error);
  }
  exists_ = true;
  device_ = opened.st_dev;
  inode_ = opened.st_ino;
  const char* why = notToWriteDirectly(opened);
  const RecordFile* other = why == nullptr ? sharingWith(others, otherCount) : nullptr;
  if (why != nullptr || other != nullptr) {
    ::close(fd);
    exists_ = false;
    return other != nullptr ? refuseShared(other->what_) : refuseBecause(why);
  }
  fd_ = fd;
}

bool RecordFile::readByThisProcess() const {
  for (int i = 0; i < process::readFileCount(); ++i) {
    // Resolved as the target is, so that a link, a bind mount or another
    // spelling of the name matches: the same name in the same folder. By
    // identity as well, for hard links. The name counts even when the file is
    // missing: a record must not become the file read next.
    char read[PATH_MAX] = {};
    if (!resolvePath(process::readFile(i), read, nullptr)) continue;
    char folder[PATH_MAX];
    folderOf(read, folder);
    const char* name = read + std::strlen(folder) + (std::strcmp(folder, "/") == 0 ? 0 : 1);
    struct stat st = {};
    if (::stat(folder, &st) == 0 && st.st_dev == folderDevice_ && st.st_ino == folderInode_ &&
        std::strcmp(name, name_) == 0) {
      return true;
    }
    if (exists_ && ::stat(read, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
      return true;
  }
  return false;
}

bool RecordFile::sharesFileWith(const RecordFile& other) const {
  if (other.fd_ < 0) return false;
  if (exists_ && other.exists_ && device_ == other.device_ && inode_ == other.inode_) return true;
  // A name not made yet: the same name in the same folder, whatever the path.
  return other.replacing_ && folderFd_ >= 0 && folderDevice_ == other.folderDevice_ &&
         folderInode_ == other.folderInode_ && std::strcmp(name_, other.name_) == 0;
}

bool RecordFile::replaceableHere() const {
  // In a sticky folder (/tmp) only the file's owner, the folder's owner and a
  // privileged user may replace a file: found out now, not after the run.
  struct stat st = {};
  if (fstat(folderFd_, &st) != 0) return true;  // making the new file will say why
  const uid_t us = geteuid();
  return (st.st_mode & S_ISVTX) == 0 || us == 0 || owner_ == us || st.st_uid == us;
}

bool RecordFile::openNewFile() {
  int fd = openUnnamedFile(folderFd_, 0666);
  unnamed_ = fd >= 0;
  if (!unnamed_) fd = openHiddenFile();
  if (fd < 0) return false;
  if (exists_) keepOwnerAndMode(fd);
  fd_ = fd;
  return true;
}

void RecordFile::closeFolder() {
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
}

int RecordFile::openHiddenFile() {
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    if (!makeHiddenName(attempt)) return -1;
    const int fd =
        ::openat(folderFd_, temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      hidden_ = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool RecordFile::makeHiddenName(unsigned long attempt) {
  // ".<name>.<pid>.<n>.tmp" in the target's folder, so that the rename that
  // puts it in place is atomic; the name is cut short to stay within a name's
  // limit, and the folder is open, so no path's limit applies.
  const std::size_t baseSize = std::strlen(name_) < 200 ? std::strlen(name_) : 200;
  char name[PATH_MAX] = {};
  if (!(append(name, ".") && append(name, name_, baseSize) && append(name, ".") &&
        appendNumber(name, static_cast<unsigned long>(getpid())) && append(name, ".") &&
        appendNumber(name, attempt) && append(name, ".tmp"))) {
    return false;
  }
  std::memcpy(temp_, name, std::strlen(name) + 1);
  return true;
}

void RecordFile::keepOwnerAndMode(int fd) const {
  // The owner first: giving a file away may clear its permission bits. Only a
  // privileged user may give a file to another owner, anyone may keep a group
  // of their own; where neither is allowed the new file is ours, as it always was.
  if (owner_ != geteuid() || group_ != getegid()) {
    [[maybe_unused]] const bool kept =
        fchown(fd, owner_, group_) == 0 || fchown(fd, static_cast<uid_t>(-1), group_) == 0;
  }
  fchmod(fd, mode_);
}

bool RecordFile::complete() {
  if (fd_ < 0) return !lost_;
  const int fd = fd_;
  fd_ = -1;
  if (replacing_) {
    replaceTarget(fd);
  } else if (::close(fd) != 0 && errno != EINTR) {
    // A failed close may be the first news of a full disk; the descriptor is gone either way.
    fail(errno);
  }
  // A record that did not take its target's name is lost, whatever kept it out.
  lost_ = error_ != 0 || (replacing_ && !placed_);
  return !lost_;
}

void RecordFile::replaceTarget(int fd) {
  // The file may have become one this process reads since the start: never replace that.
  struct stat now = {};
  if (error_ == 0 && fstatat(folderFd_, name_, &now, 0) == 0 &&
      heldOpenByThisProcess(now.st_dev, now.st_ino, descriptorLimit_)) {
    refuseHeldOpen(false);
  } else {
    // The data reaches the disk before the file takes the target's name, so a
    // power cut leaves the old file or the new one, whole. A failure to write
    // it out shows here, where the close after it has nothing left to report.
    while (error_ == 0 && fsync(fd) != 0) {
      if (errno != EINTR) fail(errno);
    }
    if (error_ == 0) moveIntoPlace(fd);
  }
  ::close(fd);
  if (placed_) syncFolder();
  if (hidden_ && !placed_) unlinkat(folderFd_, temp_, 0);
  closeFolder();
}

void RecordFile::moveIntoPlace(int fd) {
  if (unnamed_) {
    // A new target takes its name at once; an existing one is replaced by a
    // rename, from a hidden name the file holds only for that instant.
    if (!exists_ && nameUnnamedFile(fd, folderFd_, name_)) {
      placed_ = true;
      return;
    }
    if (!exists_ && errno != EEXIST) return fail(errno);
    if (!nameHidden(fd)) return fail(errno);
  }
  if (renameat(folderFd_, temp_, folderFd_, name_) != 0) return fail(errno);
  placed_ = true;
}

bool RecordFile::nameHidden(int fd) {
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    if (!makeHiddenName(attempt)) return false;
    if (nameUnnamedFile(fd, folderFd_, temp_)) {
      hidden_ = true;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void RecordFile::syncFolder() {
  // The rename is on the disk only once the folder is; the folder has been
  // open since the start, so no limit on descriptors can skip this.
  int result = 0;
  while ((result = fsync(folderFd_)) != 0 && errno == EINTR) {
  }
  // EINVAL: a file system that cannot sync a folder, where the rename is as safe as it makes it.
  if (result != 0 && errno != EINVAL) fail(errno);
}

}  // namespace board::sim
