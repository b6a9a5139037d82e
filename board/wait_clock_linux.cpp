// The wait clock's sleep on Linux: to an absolute deadline of CLOCK_MONOTONIC,
// so that a late wake-up is not added to the next wait.
#include <cerrno>
#include <ctime>

#include "wait_clock.h"

namespace board {

bool WaitClock::sleepUntil(int64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / NANOS_PER_SECOND),
                    static_cast<long>(deadline % NANOS_PER_SECOND)};
  // Any failure but an interruption would fail again: the wait is over.
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != EINTR;
}

}  // namespace board
