// The yardstick of paced_run.py: the plainest pacer to the same rule, COUNT
// waits of MS milliseconds, each to a deadline a whole wait after the last but
// never sooner than half a wait from now, on the monotonic clock, and no other
// work. What it loses to the clock, the machine loses, not the program.
// Usage: plain_pacer COUNT MS
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

int64_t now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * int64_t{1000000000} + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long count = std::atol(argv[1]);
  const int64_t wait = std::atol(argv[2]) * int64_t{1000000};
  int64_t deadline = now();
  for (long i = 0; i < count; ++i) {
    deadline += wait;
    const int64_t earliest = now() + wait - wait / 2;
    if (deadline < earliest) deadline = earliest;
    const timespec at{static_cast<time_t>(deadline / 1000000000),
                      static_cast<long>(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  return 0;
}
