// A GoogleTest program whose one case skips itself with the reason it is given
// in SKIP_PROBE_REASON: suite_output runs it to see the reason left for the
// run's summary (support/skip_reason_listener.cpp).
#include <gtest/gtest.h>

#include <cstdlib>

TEST(SkipProbe, SkipsWithTheReasonGiven) {
  const char* reason = std::getenv("SKIP_PROBE_REASON");
  if (reason != nullptr) GTEST_SKIP() << reason;
}
