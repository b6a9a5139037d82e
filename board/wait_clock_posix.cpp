// The wait clock on POSIX systems: CLOCK_MONOTONIC in nanoseconds. How it
// sleeps to a deadline is the platform's (wait_clock_linux.cpp, _other.cpp).
#include "wait_clock.h"

#include <ctime>
#include <sched.h>

namespace board {

int64_t WaitClock::now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * NANOS_PER_SECOND + t.tv_nsec;
}

int64_t WaitClock::ticks(int32_t ms) { return static_cast<int64_t>(ms) * NANOS_PER_MS; }

void WaitClock::yield() { sched_yield(); }

}  // namespace board
