// The ending signals that only some POSIX systems have (see ending_signals.h);
// one implementation file per platform, chosen by CMake.
#pragma once

namespace process {

// Writes this platform's own ending signals into list (room for capacity) and
// returns how many it wrote. Async-signal-safe.
int platformEndingSignals(int* list, int capacity);

}  // namespace process
