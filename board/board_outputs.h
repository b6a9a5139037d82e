// The board output layer: the only code that switches the board's eight digital
// outputs or sleeps. Everything above it sees three operations, a wait, and the
// fixed power-up, power-down and step-pulse sequences built from them (one pulse
// or a run of pulses on one output).
#pragma once

#include <cstdint>

#include "output_wiring.h"

namespace board {

// Backend operations: one implementation per backend, chosen when the program is built.

// Opens the board at a card address; later output operations act on it.
void openBoard(int32_t cardAddress);
// Switches output 1..8 on.
void setOutput(int32_t output);
// Switches output 1..8 off.
void clearOutput(int32_t output);
// Sleeps ms milliseconds (ms >= 0); 0 only yields the rest of the time slice.
void wait(int32_t ms);

}  // namespace board

// The backend of this build: it may define the operations above inline, so that
// the millions of direction writes of a long run pay no call per operation. Each
// backend's library puts its own board_backend.h on the include path.
#include "board_backend.h"

namespace board {

// Sequences shared by both programs, built from the operations above.

// Opens card 0, clears outputs 1..8, then sets the run lines 3 and 6 (eleven calls).
void powerUp();
// powerUp(), returning the median time of its ten output calls in
// milliseconds: what a call costs once the board is reached. The open is left
// out, since it also finds the board (and on the simulated board opens the
// records), and so is any call the system happened to interrupt.
double timedPowerUp();
// Clears the run lines 3 and 6, then outputs 1..8 (ten calls).
void powerDown();
// One step pulse: output on, wait ms, output off, wait ms (ms >= 0).
inline void stepPulse(int32_t output, int32_t ms) {
  setOutput(output);
  wait(ms);
  clearOutput(output);
  wait(ms);
}
// count step pulses one after another on output (count >= 0), each exactly the
// calls of stepPulse(output, ms). The simulated board books a run of fast
// pulses at once; the other backends, and slept waits, go pulse by pulse.
void stepPulses(int32_t output, int32_t ms, int32_t count);

}  // namespace board
