// Closed standard streams on POSIX systems: each is opened on /dev/null; writes
// past a file-size limit fail instead of ending the process; and a non-blocking
// input is waited on.
#include "standard_streams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace process {

namespace {
bool closed[3] = {};
}  // namespace

void guardStandardStreams() {
  // SIGXFSZ would end the process silently, its records half written and the
  // terminal left in key mode; ignored, the write that crosses the limit fails.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[fd] = true;
    // open gives the lowest free descriptor, which is this one. Read and write,
    // so that a closed input reads as end of input and a closed output swallows.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd && opened >= 0) close(opened);
  }
}

bool closedAtStart(int fd) { return fd >= 0 && fd <= 2 && closed[fd]; }

int standardOutputError() {
  // A write of nothing still fails on a terminal that has hung up, and a pipe
  // whose reader has gone shows as an error to poll.
  if (write(STDOUT_FILENO, "", 0) < 0) return errno;
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0) return EPIPE;
  return 0;
}

bool waitForInput(std::FILE* stream) {
  // The descriptor's flags are shared with whoever started us, so they are
  // left as they are: the wait is ours instead.
  pollfd input{fileno(stream), POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&input, 1, -1)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

}  // namespace process
