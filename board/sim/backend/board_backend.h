// The simulated board's operations, inline: a preview of millions of pulses
// makes four board calls per pulse, and each must cost only a few instructions.
#pragma once

#include "sim/simulated_board.h"

namespace board {

inline void setOutput(int32_t output) { sim::theBoard.set(output); }
inline void clearOutput(int32_t output) { sim::theBoard.clear(output); }
inline void wait(int32_t ms) { sim::theBoard.wait(ms); }

}  // namespace board
