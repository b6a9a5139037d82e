// The wait clock on POSIX systems without absolute sleeps: CLOCK_MONOTONIC in
// nanoseconds, slept to the deadline as what is left of it.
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
  for (int64_t left = deadline - now(); left > 0; left = deadline - now()) {
    const timespec span{static_cast<time_t>(left / NANOS_PER_SECOND),
                        static_cast<long>(left % NANOS_PER_SECOND)};
    // Any failure but an interruption would fail again: the wait is over.
    if (nanosleep(&span, nullptr) != 0) return errno != EINTR;
  }
  return true;
}

void WaitClock::yield() { sched_yield(); }

}  // namespace board
