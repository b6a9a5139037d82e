// Formats one trace line, "<verb> <value>\n", the way every trace of board
// calls in this project reads, and keeps the few lines a run repeats millions
// of times as ready-made text.
#pragma once

#include <array>
#include <cstdint>

#include "decimal.h"

namespace board::sim {

// The longest line is "clear -2147483648\n"; a buffer needs this much room.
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

// One line as text ready to copy: always all of `text`, then `length` counts.
struct TraceText {
  char text[24];
  uint32_t length;
};

constexpr TraceText traceText(const char* verb, int32_t value) {
  TraceText line{};
  line.length = static_cast<uint32_t>(formatTraceLine(line.text, verb, value) - line.text);
  return line;
}

// The line of verb for each output number 0..8.
constexpr std::array<TraceText, 9> outputLines(const char* verb) {
  std::array<TraceText, 9> lines{};
  for (int32_t output = 0; output < 9; ++output) lines[output] = traceText(verb, output);
  return lines;
}

inline constexpr std::array<TraceText, 9> kSetLines = outputLines("set");
inline constexpr std::array<TraceText, 9> kClearLines = outputLines("clear");

}  // namespace board::sim
