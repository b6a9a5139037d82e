// Reading BOARD_FAST: whether the simulated board counts its waits instead of
// sleeping them.
#pragma once

namespace board::sim {

// Whether the value of BOARD_FAST (nullptr when it is not set) asks for fast
// waits: 1, yes, true or on, in any case. Unset, empty, 0, no, false and off ask
// for slept waits; so does any other value, which is said on standard error.
bool fastWaits(const char* value);

}  // namespace board::sim
