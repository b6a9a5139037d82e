// Power-up and power-down: fixed call sequences, the same on every backend.
#include "board_outputs.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace board {

namespace {

using Clock = std::chrono::steady_clock;

// How long one board call takes, in milliseconds.
template <typename Call>
double timed(Call call) {
  const Clock::time_point start = Clock::now();
  call();
  const std::chrono::duration<double, std::milli> took = Clock::now() - start;
  return took.count();
}

}  // namespace

double timedPowerUp() {
  openBoard(CARD_ADDRESS);
  double took[OUTPUT_COUNT + 2];
  for (int32_t output = 1; output <= OUTPUT_COUNT; ++output) {
    took[output - 1] = timed([output] { clearOutput(output); });
  }
  took[OUTPUT_COUNT] = timed([] { setOutput(OUT_RUN_1); });
  took[OUTPUT_COUNT + 1] = timed([] { setOutput(OUT_RUN_2); });
  // The median: a call the system happened to interrupt does not count.
  std::sort(std::begin(took), std::end(took));
  return (took[OUTPUT_COUNT / 2] + took[OUTPUT_COUNT / 2 + 1]) / 2;
}

void powerUp() { timedPowerUp(); }

void powerDown() {
  // The run lines go off first, so the drivers are disabled before anything else
  // changes; clearing 3 and 6 again in the sweep is harmless and kept.
  clearOutput(OUT_RUN_1);
  clearOutput(OUT_RUN_2);
  for (int32_t output = 1; output <= OUTPUT_COUNT; ++output) clearOutput(output);
}

}  // namespace board
