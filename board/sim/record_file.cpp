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
#include "read_files.h"
#include "record_text.h"
#include "unnamed_file.h"

namespace board::sim {
namespace {

constexpr int STANDARD_ERROR = 2;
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

// Resolves path into resolved (PATH_MAX bytes) as the file a record would
// replace: links are followed, so that the new file replaces what a link points
// to and the link itself stays, and a link to nothing yet counts as its target;
// the folder is made absolute. Not async-signal-safe (realpath).
bool resolvePath(const char* path, char* resolved) {
  char current[PATH_MAX] = {};
  if (!append(current, path)) return false;
  int hops = 0;
  for (;; ++hops) {
    struct stat st = {};
    if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == MAX_LINK_HOPS) {
      errno = ELOOP;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t size = readlink(current, link, sizeof link - 1);
    if (size < 0) return false;
    link[size] = '\0';
    if (link[0] == '/') {
      current[0] = '\0';
    } else {
      char* slash = std::strrchr(current, '/');
      if (slash != nullptr) {
        slash[1] = '\0';
      } else {
        current[0] = '\0';
      }
    }
    if (!append(current, link, static_cast<std::size_t>(size))) return false;
  }
  const char* slash = std::strrchr(current, '/');
  const char* base = slash != nullptr ? slash + 1 : current;
  if (*base == '\0' || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) {
    errno = EISDIR;
    return false;
  }
  char folder[PATH_MAX] = {};
  if (slash == nullptr) {
    append(folder, ".");
  } else if (slash == current) {
    append(folder, "/");
  } else if (!append(folder, current, static_cast<std::size_t>(slash - current))) {
    return false;
  }
  if (realpath(folder, resolved) == nullptr) return false;
  if (std::strcmp(resolved, "/") != 0 && !append(resolved, "/")) return false;
  return append(resolved, base);
}

// The folder (PATH_MAX bytes) of a path that resolvePath made. Async-signal-safe.
void folderOf(const char* resolved, char* folder) {
  const char* slash = std::strrchr(resolved, '/');
  const std::size_t size = slash == resolved ? 1 : static_cast<std::size_t>(slash - resolved);
  std::memcpy(folder, resolved, size);
  folder[size] = '\0';
}

constexpr const char* BLOCK_DEVICE = "it is a block device";

// Why a target opened for writing as it is must not be written after all, or
// null. Looked at as opened, since the name may have changed hands meanwhile.
const char* notToWriteDirectly(int fd) {
  struct stat opened = {};
  if (fstat(fd, &opened) != 0) return nullptr;
  if (S_ISBLK(opened.st_mode)) return BLOCK_DEVICE;
  // Our own input pipe would feed us the record, and then block for ever. A
  // terminal may be both input and console.
  struct stat input = {};
  if (!S_ISCHR(opened.st_mode) && fstat(0, &input) == 0 && input.st_dev == opened.st_dev &&
      input.st_ino == opened.st_ino) {
    return "it is this program's standard input";
  }
  return nullptr;
}

RecordText& said(RecordText& out, const char* what) {
  return out.text("Board ").text(what).text(": ");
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
  struct stat st = {};
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return openDirect(st);
  if (!resolvePath(path, target_)) return refuse(errno);
  if (::stat(target_, &st) == 0) {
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
    if (access(target_, W_OK) != 0) return refuse(errno);
  }
  for (int i = 0; i < otherCount; ++i) {
    if (sharesFileWith(*others[i])) return refuseShared(others[i]->what_);
  }
  if (exists_ && heldOpenByThisProcess(device_, inode_, descriptorLimit_)) {
    return refuseHeldOpen(true);
  }
  if (exists_ && !replaceableHere()) {
    return refuseBecause("another user's file, in a folder where only its owner may replace it");
  }
  if (!openNewFile()) return refuse(errno);
  replacing_ = true;
}

void RecordFile::openDirect(const struct stat& named) {
  // A disk or a partition is never written over, whatever name it is given.
  if (S_ISBLK(named.st_mode)) return refuseBecause(BLOCK_DEVICE);
  // A device or a FIFO: written as it is. Not blocking on a FIFO that has no
  // reader; such a target is reported like any other that cannot be written.
  // Left non-blocking (the open file description is ours alone), so that a
  // reader that stops reading never holds a signal off (ending_signals.h).
  const int fd = ::open(named_, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(errno);
  if (const char* why = notToWriteDirectly(fd)) {
    ::close(fd);
    return refuseBecause(why);
  }
  fd_ = fd;
}

bool RecordFile::readByThisProcess() const {
  for (int i = 0; i < process::readFileCount(); ++i) {
    // Resolved as the target is, so that a link or another spelling of the
    // name matches; by identity as well, for hard links. The path counts even
    // when the file is missing: a record must not become the file read next.
    char read[PATH_MAX] = {};
    if (!resolvePath(process::readFile(i), read)) continue;
    if (std::strcmp(read, target_) == 0) return true;
    struct stat st = {};
    if (exists_ && ::stat(read, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
      return true;
  }
  return false;
}

bool RecordFile::sharesFileWith(const RecordFile& other) const {
  if (other.fd_ < 0 || !other.replacing_) return false;
  if (std::strcmp(target_, other.target_) == 0) return true;
  return exists_ && other.exists_ && device_ == other.device_ && inode_ == other.inode_;
}

bool RecordFile::replaceableHere() const {
  // In a sticky folder (/tmp) only the file's owner, the folder's owner and a
  // privileged user may replace a file: found out now, not after the run.
  char folder[PATH_MAX];
  folderOf(target_, folder);
  struct stat st = {};
  if (::stat(folder, &st) != 0) return true;  // making the new file will say why
  const uid_t us = geteuid();
  return (st.st_mode & S_ISVTX) == 0 || us == 0 || owner_ == us || st.st_uid == us;
}

bool RecordFile::openNewFile() {
  char folder[PATH_MAX];
  folderOf(target_, folder);
  int fd = openUnnamedFile(folder, 0666);
  unnamed_ = fd >= 0;
  if (!unnamed_) fd = openHiddenFile();
  if (fd < 0) return false;
  if (exists_) keepOwnerAndMode(fd);
  fd_ = fd;
  return true;
}

int RecordFile::openHiddenFile() {
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    if (!makeHiddenName(attempt)) return -1;
    const int fd = ::open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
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
  // puts it in place is atomic; the name is cut short to stay within a name's limit.
  const char* slash = std::strrchr(target_, '/');
  const std::size_t folderSize = static_cast<std::size_t>(slash - target_) + 1;
  const char* base = slash + 1;
  const std::size_t baseSize = std::strlen(base) < 200 ? std::strlen(base) : 200;
  temp_[0] = '\0';
  return append(temp_, target_, folderSize) && append(temp_, ".") &&
         append(temp_, base, baseSize) && append(temp_, ".") &&
         appendNumber(temp_, static_cast<unsigned long>(getpid())) && append(temp_, ".") &&
         appendNumber(temp_, attempt) && append(temp_, ".tmp");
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

void RecordFile::refuse(int error) {
  RecordText out(STANDARD_ERROR, false);
  said(out, what_).text("cannot write ").text(named_).text(" ").errorOf(error);
  out.text("; running without a ").text(what_).text(".\n");
  out.finish();
}

void RecordFile::refuseBecause(const char* why) {
  RecordText out(STANDARD_ERROR, false);
  said(out, what_).text("cannot write ").text(named_).text(" (").text(why).text(")");
  out.text("; running without a ").text(what_).text(".\n");
  out.finish();
}

void RecordFile::refuseShared(const char* otherRecord) {
  RecordText out(STANDARD_ERROR, false);
  said(out, what_).text("cannot write ").text(named_).text(" (the board ").text(otherRecord);
  out.text(" goes there); running without a ").text(what_).text(".\n");
  out.finish();
}

void RecordFile::refuseHeldOpen(bool atStart) {
  RecordText out(STANDARD_ERROR, false);
  said(out, what_).text("cannot write ").text(named_).text(" (this program has it open); ");
  if (atStart) {
    out.text("running without a ").text(what_).text(".\n");
  } else {
    out.text("no ").text(what_).text(" was written.\n");
  }
  out.finish();
}

void RecordFile::write(const char* data, std::size_t size) {
  if (!writable()) return;
  const int error = writeAll(fd_, data, size, direct());
  if (error != 0) fail(error);
}

void RecordFile::fail(int error) {
  if (error_ != 0) return;
  error_ = error;
  RecordText out(STANDARD_ERROR, false);
  said(out, what_).text("writing ").text(named_).text(" failed ");
  // A write gives up waiting only once an ending signal has come.
  if (error == EAGAIN) {
    out.text("(its reader was not reading when a signal ended the run)");
  } else {
    out.errorOf(error);
  }
  if (placed_) {
    out.text("; ").text(named_).text(" may not survive a power cut.\n");
  } else if (replacing_) {
    out.text("; ").text(named_).text(" is left as it was.\n");
  } else {
    out.text("; the ").text(what_).text(" is incomplete.\n");
  }
  out.finish();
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
  lost_ = error_ != 0;
  return !lost_;
}

void RecordFile::replaceTarget(int fd) {
  // The file may have become one this process reads since the start: never replace that.
  struct stat now = {};
  if (error_ == 0 && ::stat(target_, &now) == 0 &&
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
  if (hidden_ && !placed_) unlink(temp_);
}

void RecordFile::moveIntoPlace(int fd) {
  if (unnamed_) {
    // A new target takes its name at once; an existing one is replaced by a
    // rename, from a hidden name the file holds only for that instant.
    if (!exists_ && nameUnnamedFile(fd, target_)) {
      placed_ = true;
      return syncFolder();
    }
    if (!exists_ && errno != EEXIST) return fail(errno);
    if (!nameHidden(fd)) return fail(errno);
  }
  if (::rename(temp_, target_) != 0) return fail(errno);
  placed_ = true;
  syncFolder();
}

bool RecordFile::nameHidden(int fd) {
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    if (!makeHiddenName(attempt)) return false;
    if (nameUnnamedFile(fd, temp_)) {
      hidden_ = true;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void RecordFile::syncFolder() {
  // The rename is on the disk only once the folder is.
  char folder[PATH_MAX];
  folderOf(target_, folder);
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a folder we may not read is left to the system's own pace
  int result = 0;
  while ((result = fsync(fd)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  ::close(fd);
  // EINVAL: a file system that cannot sync a folder, where the rename is as safe as it makes it.
  if (result != 0 && error != EINVAL) fail(error);
}

}  // namespace board::sim
