// The Windows backend: the board operations go straight to the board library;
// it keeps no state and writes no trace of its own.
#include "board_library.h"

#include "../board_outputs.h"
#include "../pacer.h"
#include "../wait_clock.h"

namespace board {

void openBoard(int32_t cardAddress) { boardLibraryOpen(cardAddress); }
void setOutput(int32_t output) { boardLibrarySetOutput(output); }
void clearOutput(int32_t output) { boardLibraryClearOutput(output); }

void wait(int32_t ms) {
  // The run's deadlines; constant-initialised, so the first wait pays no guard.
  static constinit Pacer pacer;
  WaitClock clock;
  // Same as the simulated board: a negative wait only yields.
  pacer.wait(clock, ms);
}

}  // namespace board
