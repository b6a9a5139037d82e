// The status line's terminal on Windows: a console, with its escape sequences
// where it allows them.
#include <windows.h>

#include "status_terminal.h"

namespace fractrace {

StatusTerminal statusTerminal() {
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (errors == INVALID_HANDLE_VALUE || errors == nullptr || !GetConsoleMode(errors, &mode)) {
    return StatusTerminal::none;
  }
  // The console's mode is left as it is: a program ended by Ctrl-C could not give it back.
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return StatusTerminal::sequences;
  return StatusTerminal::plain;
}

bool consoleIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void writeStatus(const char* text, std::size_t size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace fractrace
