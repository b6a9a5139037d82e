// One trace line, "<verb> <value>\n": how every board that traces its calls
// writes them (the simulated board, the tests' recording board, the stand-in
// board library of the Windows tests). Written by hand, as a record may be
// written from a signal handler (process/ending_signals.h).
#pragma once

#include <cstdint>

#include "decimal.h"

namespace board {

// The room one line takes at most: a verb of up to 19 letters, a space, a sign,
// ten digits and the newline. The boards' longest, "clear -2147483648\n", is 18.
inline constexpr int TRACE_LINE_MAX = 32;

// Writes the line at out (TRACE_LINE_MAX bytes free) and returns its end.
constexpr char* formatTraceLine(char* out, const char* verb, int32_t value) {
  while (*verb != '\0') *out++ = *verb++;
  *out++ = ' ';
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[DECIMAL_MAX] = {};
  char* const end = digits + DECIMAL_MAX;
  for (const char* digit = decimalDigits(end, magnitude); digit != end; ++digit) *out++ = *digit;
  *out++ = '\n';
  return out;
}

}  // namespace board
