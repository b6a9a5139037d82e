// Ending signals on Windows: the console's interrupt keys and the closing of
// its window end the process by the system's default handling, with nothing
// of ours run first (a console control handler runs on a thread of its own).
#include "ending_signals.h"

#include <cstdlib>

namespace process {

namespace detail {
volatile std::sig_atomic_t uninterruptible = 0;
volatile std::sig_atomic_t pendingSignal = 0;
void endByPendingSignal() { pendingSignal = 0; }
}  // namespace detail

void onEndingSignal(EndingHook) {}

bool ignoredAtStart(int) { return false; }

void endBySignal(int signal) { std::raise(signal); }

}  // namespace process
