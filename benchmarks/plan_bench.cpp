// The cost of fractrace's plan, the dry pass over a whole run with no board
// call, at orders 12, 20 and 25 with the sample calibration (moves of 300
// steps, five billion pulses at order 20), side by side with the least work
// any plan of the run must do: the path's turn bits and targets alone.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "calibration.h"
#include "dragon_path.h"
#include "run_plan.h"

namespace {

using namespace fractrace;

constexpr AxisCalibration SAMPLE_AXIS = {200, 1.0, 1};
constexpr double C = 0.75;

void BM_Plan(benchmark::State& state) {
  const auto order = static_cast<int32_t>(state.range(0));
  uint64_t pulses = 0;
  for (auto _ : state) {
    const RunPlan plan = planRun(order, C, SAMPLE_AXIS, SAMPLE_AXIS);
    pulses = plan.x.pulses + plan.y.pulses;
    benchmark::DoNotOptimize(pulses);
  }
  state.counters["pulses"] = static_cast<double>(pulses);
}
BENCHMARK(BM_Plan)->Name("plan/order")->Arg(12)->Arg(20)->Arg(25)->Unit(benchmark::kMillisecond);

// The targets of every iteration, and nothing else of the plan.
void BM_PathAlone(benchmark::State& state) {
  const auto order = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    DragonPath path = startPath(C);
    const int32_t m = *iterationCount(order);
    for (int32_t i = 1; i < m; ++i) advance(path, turnBit(i));
    benchmark::DoNotOptimize(path.target);
  }
}
BENCHMARK(BM_PathAlone)
    ->Name("path_alone/order")
    ->Arg(12)
    ->Arg(20)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
