// The wait clock on Linux: CLOCK_MONOTONIC in nanoseconds, slept to an
// absolute deadline, so that a late wake-up is not added to the next wait.
#include "wait_clock.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace board {

namespace {
constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr int64_t NANOS_PER_MS = 1000000;
}  // namespace

int64_t WaitClock::now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * NANOS_PER_SECOND + t.tv_nsec;
}

int64_t WaitClock::ticks(int32_t ms) { return static_cast<int64_t>(ms) * NANOS_PER_MS; }

bool WaitClock::sleepUntil(int64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / NANOS_PER_SECOND),
                    static_cast<long>(deadline % NANOS_PER_SECOND)};
  // Any failure but an interruption would fail again: the wait is over.
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != EINTR;
}

void WaitClock::yield() { sched_yield(); }

}  // namespace board
