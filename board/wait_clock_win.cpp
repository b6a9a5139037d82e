// The wait clock on Windows: the performance counter, slept to a deadline on a
// high-resolution waitable timer. Sleep(ms) lasts one to two timer ticks, which
// would stretch a 1 ms pulse wait up to twofold; where no such timer can be
// made, whole ticks are slept short of the deadline and the rest is yielded.
#include "wait_clock.h"

#include <windows.h>
#include <mmsystem.h>

#include "wait_sleeps_win.h"

namespace board {

namespace {

constexpr int64_t MS_PER_SECOND = 1000;
// A waitable timer's due time counts 100 ns units; a negative one is relative.
constexpr int64_t TIMER_UNITS_PER_SECOND = 10000000;
// Not in every SDK's headers; the systems that do not know it refuse the timer.
constexpr DWORD HIGH_RESOLUTION = 0x00000002;

int64_t counterFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  return frequency;
}

// A span of counter ticks (> 0) in timer units, rounded up so that a last
// fraction of a unit is slept too; in parts, so that a long wait cannot overflow.
int64_t timerUnits(int64_t ticks) {
  const int64_t frequency = counterFrequency();
  const int64_t whole = ticks / frequency * TIMER_UNITS_PER_SECOND;
  return whole + ((ticks % frequency) * TIMER_UNITS_PER_SECOND + frequency - 1) / frequency;
}

}  // namespace

int64_t counterNow() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<int64_t>(now.QuadPart);
}

int64_t counterTicks(int32_t ms) {
  const int64_t frequency = counterFrequency();
  return ms / MS_PER_SECOND * frequency + ms % MS_PER_SECOND * frequency / MS_PER_SECOND;
}

TimerSleep::TimerSleep()
    : timer_(CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {}

TimerSleep::~TimerSleep() {
  if (timer_ != nullptr) CloseHandle(timer_);
}

void TimerSleep::until(int64_t deadline) {
  // The counter decides: the timer may wake a little early, never the pulse.
  for (int64_t left = deadline - counterNow(); left > 0; left = deadline - counterNow()) {
    LARGE_INTEGER due{};
    due.QuadPart = -timerUnits(left);
    if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) ||
        WaitForSingleObject(timer_, INFINITE) != WAIT_OBJECT_0) {
      // A timer that fails now still leaves a wait that is never short.
      Sleep(0);
    }
  }
}

TickSleep::TickSleep() : granted_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

TickSleep::~TickSleep() {
  if (granted_) timeEndPeriod(1);
}

void TickSleep::until(int64_t deadline) {
  const int64_t tick = counterTicks(1);
  // Sleep(n) lasts n to n + 1 ticks: it ends before the deadline while two or more are left.
  for (int64_t left = deadline - counterNow(); left >= 2 * tick; left = deadline - counterNow()) {
    Sleep(static_cast<DWORD>(left / tick - 1));
  }
  while (counterNow() < deadline) Sleep(0);
}

int64_t WaitClock::now() { return counterNow(); }

int64_t WaitClock::ticks(int32_t ms) { return counterTicks(ms); }

bool WaitClock::sleepUntil(int64_t deadline) {
  // Made on the first wait and released at exit.
  static TimerSleep timer;
  if (timer.ready()) {
    timer.until(deadline);
  } else {
    static TickSleep ticks;
    ticks.until(deadline);
  }
  return true;
}

void WaitClock::yield() {
  // Sleep(0) gives up the rest of the time slice, as the wait's 0 means.
  Sleep(0);
}

}  // namespace board
