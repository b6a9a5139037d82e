// Records written beside their targets and moved into place when complete.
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

#include "decimal.h"
#include "record_text.h"

namespace board::sim {
namespace {

constexpr int kStandardError = 2;
constexpr int kMaxLinkHops = 40;
// Descriptors looked at in one poll() call; the stack holds this many.
constexpr int kPollChunk = 512;
// The highest descriptor count looked through, whatever the limit says.
constexpr rlim_t kDescriptorCap = rlim_t{1} << 20;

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
      limit.rlim_cur > kDescriptorCap) {
    return static_cast<int>(kDescriptorCap);
  }
  return static_cast<int>(limit.rlim_cur);
}

RecordText& said(RecordText& out, const char* what) { return out.text("Board ").text(what).text(": "); }

}  // namespace

bool heldOpenByThisProcess(dev_t device, ino_t inode, int limit) {
  // poll() tells the open descriptors from the closed ones many at a time;
  // only the open ones are looked at more closely.
  pollfd chunk[kPollChunk];
  for (int first = 0; first < limit; first += kPollChunk) {
    const int count = limit - first < kPollChunk ? limit - first : kPollChunk;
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
      struct stat held{};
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
  struct stat st{};
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a FIFO: written as it is. Not blocking on a FIFO that has no
    // reader; such a target is reported like any other that cannot be written.
    // Left non-blocking (the open file description is ours alone), so that a
    // reader that stops reading never holds a signal off (ending_signals.h).
    const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(errno);
    fd_ = fd;
    return;
  }
  if (!resolveTarget(path)) return refuse(errno);
  if (::stat(target_, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse(EISDIR);
    exists_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    mode_ = st.st_mode & 0777;
    // A file we could not write stays as it is, though its folder would let us replace it.
    if (access(target_, W_OK) != 0) return refuse(errno);
  } else if (errno != ENOENT) {
    return refuse(errno);
  }
  for (int i = 0; i < otherCount; ++i) {
    if (sharesFileWith(*others[i])) return refuseShared(others[i]->what_);
  }
  if (exists_ && heldOpenByThisProcess(device_, inode_, descriptorLimit_)) {
    return refuseHeldOpen(true);
  }
  if (!openTempFile()) return refuse(errno);
  replacing_ = true;
}

bool RecordFile::resolveTarget(const char* path) {
  // Links are followed here, once, so that the new file replaces what the link
  // points to and the link itself stays. A link to nothing yet counts as its target.
  char current[PATH_MAX] = {};
  if (!append(current, path)) return false;
  int hops = 0;
  for (;; ++hops) {
    struct stat st{};
    if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinkHops) {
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
  if (realpath(folder, target_) == nullptr) return false;
  if (std::strcmp(target_, "/") != 0 && !append(target_, "/")) return false;
  return append(target_, base);
}

bool RecordFile::sharesFileWith(const RecordFile& other) const {
  if (other.fd_ < 0 || !other.replacing_) return false;
  if (std::strcmp(target_, other.target_) == 0) return true;
  return exists_ && other.exists_ && device_ == other.device_ && inode_ == other.inode_;
}

bool RecordFile::openTempFile() {
  // ".<name>.<pid>.<n>.tmp" in the target's folder, so that the rename that
  // puts it in place is atomic; the name is cut short to stay within a name's limit.
  const char* slash = std::strrchr(target_, '/');
  const std::size_t folderSize = static_cast<std::size_t>(slash - target_) + 1;
  const char* base = slash + 1;
  const std::size_t baseSize = std::strlen(base) < 200 ? std::strlen(base) : 200;
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    temp_[0] = '\0';
    if (!append(temp_, target_, folderSize) || !append(temp_, ".") ||
        !append(temp_, base, baseSize) || !append(temp_, ".") ||
        !appendNumber(temp_, static_cast<unsigned long>(getpid())) || !append(temp_, ".") ||
        !appendNumber(temp_, attempt) || !append(temp_, ".tmp")) {
      return false;
    }
    const int fd = ::open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The replacement keeps the permissions of the file it replaces.
      if (exists_) fchmod(fd, mode_);
      fd_ = fd;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void RecordFile::refuse(int error) {
  RecordText out(kStandardError, false);
  said(out, what_).text("cannot write ").text(named_).text(" ").errorOf(error);
  out.text("; running without a ").text(what_).text(".\n");
  out.finish();
}

void RecordFile::refuseShared(const char* otherRecord) {
  RecordText out(kStandardError, false);
  said(out, what_).text("cannot write ").text(named_).text(" (the board ").text(otherRecord);
  out.text(" goes there); running without a ").text(what_).text(".\n");
  out.finish();
}

void RecordFile::refuseHeldOpen(bool atStart) {
  RecordText out(kStandardError, false);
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
  RecordText out(kStandardError, false);
  said(out, what_).text("writing ").text(named_).text(" failed ");
  // A write gives up waiting only once an ending signal has come.
  if (error == EAGAIN) {
    out.text("(its reader was not reading when a signal ended the run)");
  } else {
    out.errorOf(error);
  }
  if (replacing_) {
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
  // A failed close may be the first news of a full disk; the descriptor is gone either way.
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
  if (error_ != 0) {
    if (replacing_) unlink(temp_);
    lost_ = true;
    return false;
  }
  if (!replacing_) return true;
  // The file may have become one this process reads since the start: never replace that.
  struct stat now{};
  if (::stat(target_, &now) == 0 && heldOpenByThisProcess(now.st_dev, now.st_ino, descriptorLimit_)) {
    unlink(temp_);
    refuseHeldOpen(false);
    return true;
  }
  if (::rename(temp_, target_) != 0) {
    const int error = errno;
    unlink(temp_);
    fail(error);
    lost_ = true;
    return false;
  }
  return true;
}

}  // namespace board::sim
