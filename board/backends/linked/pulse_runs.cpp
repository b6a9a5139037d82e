// A run of step pulses on a backend whose operations are plain functions (the
// real board, the tests' boards): pulse by pulse, as the board must see it.
#include "board_outputs.h"

namespace board {

void stepPulses(int32_t output, int32_t ms, int32_t count) {
  for (int32_t pulse = 0; pulse < count; ++pulse) stepPulse(output, ms);
}

}  // namespace board
