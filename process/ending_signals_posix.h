// What POSIX code outside process/ needs of the ending signals (see the
// contract in ending_signals.h): their set, and a wait for a descriptor that
// gives way to them.
#pragma once

#include <signal.h>

namespace process {

// The most ending signals a platform has (the real-time ones included).
inline constexpr int MAX_ENDING_SIGNALS = 64;

// Every ending signal of this platform, ignored or not. Async-signal-safe.
sigset_t endingSignalSet();

// Writes the ending signals into list (room for MAX_ENDING_SIGNALS) and returns
// how many there are.
int endingSignals(int* list);

// Waits until a write to fd can go on without blocking (or would fail at
// once). Without an ending signal it waits as long as that takes. Once one has
// come (in its handler, or noted inside a protected stretch) every wait shares
// one budget counted from the signal; false when it is spent and fd still
// cannot take text. Async-signal-safe.
bool waitWritable(int fd);

}  // namespace process
