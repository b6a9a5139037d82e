// The status line's terminal on POSIX systems.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "status_terminal.h"

namespace fractrace {

StatusTerminal statusTerminal() {
  if (::isatty(STDERR_FILENO) != 1) return StatusTerminal::none;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return StatusTerminal::none;
  return StatusTerminal::sequences;
}

bool consoleIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void writeStatus(const char* text, std::size_t size) {
  // A status line that cannot be written is no loss: it is given up quietly.
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace fractrace
