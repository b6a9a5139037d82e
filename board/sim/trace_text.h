// The few trace lines a run repeats millions of times, as ready-made text the
// trace writer copies whole.
#pragma once

#include <array>
#include <cstdint>

#include "../trace_line.h"

namespace board::sim {

// One line as text ready to copy: always all of `text`, then `length` counts.
struct TraceText {
  char text[TRACE_LINE_MAX];
  uint32_t length;
};

// The line "verb value" as ready-made text.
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

// The lines of set and clear for output numbers 0..8.
inline constexpr std::array<TraceText, 9> SET_LINES = outputLines("set");
inline constexpr std::array<TraceText, 9> CLEAR_LINES = outputLines("clear");

}  // namespace board::sim
