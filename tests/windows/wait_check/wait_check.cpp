// Sleeps a run of paced waits the one way the Windows wait is told to, and
// checks that no wait ends before its deadline:
//   wait_check timer|ticks COUNT MS
// "timer" is the high-resolution waitable timer, "ticks" the fallback of whole
// timer ticks and yields. Prints what it did and how long it took beside the
// waits (for reading: wine's timing is not Windows'); exits 1 when a wait
// ended early, 2 when the timer was asked for and the system has none.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "pacer.h"
#include "wait_sleeps_win.h"

namespace {

// The wait clock, with the sleep chosen by the caller and every deadline checked.
template <class Sleeper>
struct CheckedClock {
  Sleeper& sleeper;
  int early = 0;

  int64_t now() { return board::counterNow(); }
  int64_t ticks(int32_t ms) { return board::counterTicks(ms); }
  bool sleepUntil(int64_t deadline) {
    sleeper.until(deadline);
    if (board::counterNow() < deadline) ++early;
    return true;
  }
  void yield() { Sleep(0); }
};

template <class Sleeper>
int run(const char* way, Sleeper& sleeper, int count, int32_t ms) {
  CheckedClock<Sleeper> clock{sleeper};
  board::Pacer pacer;
  const int64_t start = board::counterNow();
  for (int i = 0; i < count; ++i) pacer.wait(clock, ms);
  const int64_t took = board::counterNow() - start;
  const double ratio = static_cast<double>(took) / static_cast<double>(board::counterTicks(ms)) /
                       static_cast<double>(count);
  std::printf("%s: %d waits of %d ms, %d early; took %.3f of the waits' time\n", way, count,
              static_cast<int>(ms), clock.early, ratio);
  return clock.early == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wait_check timer|ticks COUNT MS\n");
    return 3;
  }
  const int count = std::atoi(argv[2]);
  const auto ms = static_cast<int32_t>(std::atoi(argv[3]));
  if (std::strcmp(argv[1], "timer") == 0) {
    board::TimerSleep timer;
    if (!timer.ready()) {
      std::printf("timer: this system has no high-resolution waitable timer\n");
      return 2;
    }
    return run("timer", timer, count, ms);
  }
  board::TickSleep ticks;
  return run("ticks", ticks, count, ms);
}
