// Where the run's status line can be drawn: standard error as a terminal that
// takes a line drawn over and over. One implementation file per platform.
#pragma once

#include <cstddef>

namespace fractrace {

enum class StatusTerminal {
  none,       // standard error is no terminal, or one that cannot redraw a line (TERM=dumb)
  sequences,  // carriage return and "erase to the end of the line"
  plain,      // carriage return only: a line is erased by writing blanks over it
};

// What standard error is, for a status line; a console's mode is not changed.
StatusTerminal statusTerminal();

// Whether standard output is a terminal, whose lines a status line must not tear.
bool consoleIsTerminal();

// Writes the bytes to standard error as they are, with no buffer in between.
// Async-signal-safe on POSIX (write(2) alone).
void writeStatus(const char* text, std::size_t size);

}  // namespace fractrace
