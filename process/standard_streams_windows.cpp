// Closed standard streams on Windows: each is opened on the NUL device.
#include "standard_streams.h"

#include <cstdio>
#include <io.h>

namespace process {

namespace {
bool closed[3] = {};

bool isClosed(std::FILE* stream, int fd) { return _fileno(stream) < 0 || _get_osfhandle(fd) == -1; }
}  // namespace

void guardStandardStreams() {
  // A console program started without a stream has no valid descriptor there;
  // the C runtime's own stream then reads as end of input or swallows output.
  closed[0] = isClosed(stdin, 0);
  closed[1] = isClosed(stdout, 1);
  closed[2] = isClosed(stderr, 2);
  if (closed[0]) std::freopen("NUL", "r", stdin);
  if (closed[1]) std::freopen("NUL", "w", stdout);
  if (closed[2]) std::freopen("NUL", "w", stderr);
}

bool closedAtStart(int fd) { return fd >= 0 && fd <= 2 && closed[fd]; }

int standardOutputError() { return 0; }

// The C runtime's streams have no non-blocking mode to wait out.
bool waitForInput(std::FILE*) { return false; }

}  // namespace process
