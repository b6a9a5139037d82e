// The checked writes of the simulated board's records on Windows. A console,
// a pipe or a file there has no readiness to wait for, and a reader gone away
// fails the write with EPIPE and no signal.
#include <cerrno>
#include <io.h>

#include "record_text.h"

namespace board::sim {

int writeAll(int fd, const char* data, std::size_t size, Sink) {
  // _write takes an unsigned count; a record hands over a buffer at a time.
  constexpr std::size_t PART_MAX = std::size_t{1} << 30;
  while (size > 0) {
    const unsigned part = static_cast<unsigned>(size < PART_MAX ? size : PART_MAX);
    const int written = ::_write(fd, data, part);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

const char* platformErrorText(int) { return nullptr; }

}  // namespace board::sim
