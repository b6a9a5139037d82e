// The checked writes of the simulated board's records on POSIX systems: a
// reader that may make us wait is waited for only as the ending signals allow,
// and a reader gone away is an EPIPE, not a SIGPIPE.
#include <cerrno>
#include <csignal>
#include <signal.h>
#include <unistd.h>

#include "ending_signals_posix.h"
#include "record_text.h"

namespace board::sim {
namespace {

// A SIGPIPE that our own write raised is thrown away; one that was already
// waiting, or arrives from elsewhere meanwhile and finds it ignored, is lost
// with it only in that narrow window.
void discardOwnSigpipe(const sigset_t& pendingBefore) {
  if (sigismember(&pendingBefore, SIGPIPE)) return;
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGPIPE)) return;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before = {};
  // Setting SIG_IGN discards the pending signal; the old action comes straight back.
  sigaction(SIGPIPE, &ignore, &before);
  sigaction(SIGPIPE, &before, nullptr);
}

// One write() that a reader gone away fails with EPIPE alone, without the
// SIGPIPE that would end the process.
ssize_t writeQuietly(int fd, const char* data, std::size_t size) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t maskBefore;
  sigprocmask(SIG_BLOCK, &pipeOnly, &maskBefore);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE) discardOwnSigpipe(pendingBefore);
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  errno = error;
  return written;
}

}  // namespace

int writeAll(int fd, const char* data, std::size_t size, Sink sink) {
  while (size > 0) {
    // SIGPIPE is held back only for the write itself, never while waiting.
    if (sink != Sink::newFile && !process::waitWritable(fd)) return EAGAIN;
    const ssize_t written =
        sink == Sink::direct ? writeQuietly(fd, data, size) : ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

const char* platformErrorText(int error) {
  switch (error) {
    case EDQUOT: return "Disk quota exceeded";
    case ESTALE: return "Stale file handle";
    default: return nullptr;
  }
}

}  // namespace board::sim
