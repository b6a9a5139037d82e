// Decimal digits written by hand: the records are also written from a signal
// handler, where the C library's formatting may not be used (ending_signals.h).
#pragma once

#include <cstdint>

namespace board {

// The most digits a 64-bit value has.
inline constexpr int DECIMAL_MAX = 20;

// Writes the digits of value so that they end just before end (DECIMAL_MAX
// bytes free before it) and returns where they start.
constexpr char* decimalDigits(char* end, uint64_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

}  // namespace board
