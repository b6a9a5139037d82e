// The simulated board's operations, inline: a preview makes two direction
// writes per iteration, millions of them, and each must cost only a few
// instructions. Runs of pulses are booked at once (SimulatedBoard::pulses).
#pragma once

#include "sim/simulated_board.h"

namespace board {

inline void setOutput(int32_t output) { sim::theBoard.set(output); }
inline void clearOutput(int32_t output) { sim::theBoard.clear(output); }
inline void wait(int32_t ms) { sim::theBoard.wait(ms); }

}  // namespace board
