// The deadlines of the board's waits, on a clock the tests move by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "pacer.h"

namespace {

// A clock in microseconds that sleeps at once: each sleep wakes at its
// deadline plus the lateness queued for it, or is cut short halfway while
// interruptions are queued.
struct FakeClock {
  int64_t time = 0;
  std::deque<int64_t> lateness;
  int interruptions = 0;
  std::vector<int64_t> sleeps;  // the deadlines slept to, in order
  int yields = 0;

  int64_t now() const { return time; }
  int64_t ticks(int32_t ms) const { return int64_t{ms} * 1000; }
  bool sleepUntil(int64_t deadline) {
    sleeps.push_back(deadline);
    if (interruptions > 0) {
      --interruptions;
      time += (deadline - time) / 2;
      return false;
    }
    int64_t late = 0;
    if (!lateness.empty()) {
      late = lateness.front();
      lateness.pop_front();
    }
    time = std::max(time, deadline) + late;
    return true;
  }
  void yield() { ++yields; }
};

// Waits of ms, one after another, each preceded by the work (in ticks) given
// for it; returns the clock's time as each wait returns.
std::vector<int64_t> run(board::Pacer& pacer, FakeClock& clock, int32_t ms,
                         const std::vector<int64_t>& work) {
  std::vector<int64_t> ends;
  for (int64_t busy : work) {
    clock.time += busy;
    pacer.wait(clock, ms);
    ends.push_back(clock.time);
  }
  return ends;
}

TEST(Pacer, DeadlinesFollowTheFirstWaitWholeWaitsApart) {
  // Lateness that a relative sleep would add up stays out of the deadlines;
  // a wake-up late by up to half a wait is made up at once.
  struct Case {
    const char* what;
    std::deque<int64_t> lateness;
    std::vector<int64_t> deadlines;
  };
  const Case cases[] = {
      {"on time", {}, {7000, 9000, 11000, 13000}},
      {"each 100 late", {100, 100, 100, 100}, {7000, 9000, 11000, 13000}},
      {"one 900 late", {0, 900, 0, 0}, {7000, 9000, 11000, 13000}},
  };
  for (const Case& c : cases) {
    board::Pacer pacer;
    FakeClock clock;
    clock.time = 5000;
    clock.lateness = c.lateness;
    run(pacer, clock, 2, {0, 0, 0, 0});
    EXPECT_EQ(clock.sleeps, c.deadlines) << c.what;
  }
}

TEST(Pacer, ALateRunCatchesUpByHalfAWaitAtMost) {
  struct Case {
    const char* what;
    std::vector<int64_t> work;  // before each wait of 2 ms
    std::vector<int64_t> deadlines;
  };
  const Case cases[] = {
      // 1500 late at 3500: the next wait is cut to half (1000), then whole waits.
      {"late wake-up", {0, 1500, 0, 0}, {2000, 4500, 6500, 8500}},
      // A stall of 10 s: the same, with no burst of short waits to make it up.
      {"long stall", {0, 10000000, 0, 0}, {2000, 10003000, 10005000, 10007000}},
      // Late by exactly half a wait: made up in full.
      {"half a wait", {0, 1000, 0}, {2000, 4000, 6000}},
  };
  for (const Case& c : cases) {
    board::Pacer pacer;
    FakeClock clock;
    run(pacer, clock, 2, c.work);
    EXPECT_EQ(clock.sleeps, c.deadlines) << c.what;
  }
}

TEST(Pacer, AnyRunOfWaitsLastsAtLeastItsWaitsLessHalfOfOne) {
  // Odd work and lateness, from a fixed seed: n waits in a row, from the call
  // of the first to the return of the last, never take less than n * 3 ms - 1.5 ms.
  std::mt19937 random(23);
  std::uniform_int_distribution<int64_t> delay(0, 9000);
  std::vector<int64_t> work;
  std::deque<int64_t> lateness;
  for (int i = 0; i < 400; ++i) {
    work.push_back(i % 7 == 0 ? delay(random) : delay(random) / 20);
    lateness.push_back(i % 5 == 0 ? delay(random) : delay(random) / 30);
  }
  board::Pacer pacer;
  FakeClock clock;
  clock.lateness = lateness;
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
  for (int64_t busy : work) {
    clock.time += busy;
    starts.push_back(clock.time);
    pacer.wait(clock, 3);
    ends.push_back(clock.time);
  }
  for (std::size_t first = 0; first < starts.size(); ++first) {
    for (std::size_t last = first; last < ends.size(); ++last) {
      const auto n = static_cast<int64_t>(last - first + 1);
      ASSERT_GE(ends[last] - starts[first], n * 3000 - 1500) << "waits " << first << " to " << last;
    }
  }
}

TEST(Pacer, AWaitOfZeroOrLessEndsTheRunAndOnlyYields) {
  for (int32_t ms : {0, -1}) {
    board::Pacer pacer;
    FakeClock clock;
    run(pacer, clock, 2, {0, 0});
    pacer.wait(clock, ms);
    EXPECT_EQ(clock.yields, 1);
    EXPECT_EQ(clock.sleeps.size(), 2u) << "a wait of " << ms << " sleeps";
    // Had the run gone on, the next deadline would be 6000, or 3500 after the
    // 3000 of work below; it starts a whole wait from when it is asked for.
    run(pacer, clock, 2, {3000});
    EXPECT_EQ(clock.sleeps.back(), 9000) << "after a wait of " << ms;
  }
}

TEST(Pacer, AnInterruptedSleepGoesOnToTheSameDeadline) {
  board::Pacer pacer;
  FakeClock clock;
  clock.interruptions = 2;
  run(pacer, clock, 4, {0, 0});
  EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{4000, 4000, 4000, 8000}));
  EXPECT_EQ(clock.time, 8000);
}

}  // namespace
