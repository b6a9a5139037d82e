// Power-up and power-down: fixed call sequences, the same on every backend.
#include "board_outputs.h"

#include <chrono>

namespace board {

double timedPowerUp() {
  openBoard(CARD_ADDRESS);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t output = 1; output <= OUTPUT_COUNT; ++output) clearOutput(output);
  setOutput(OUT_RUN_1);
  setOutput(OUT_RUN_2);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return took.count() / (OUTPUT_COUNT + 2);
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
