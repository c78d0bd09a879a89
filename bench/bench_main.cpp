// Runs every benchmark of the suite, then prints the ratio table the benchmark files asked for.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace corvane_bench {
namespace {

// Static Ratio objects queue a label and two benchmark names before main starts. main then runs
// the benchmarks through a reporter that stores one time per name, looks up both names of each
// request and prints their quotient. A pair that cannot be divided is passed over.
struct RatioRequest {
  std::string label, numerator, denominator;
};

// The function-local static is built on first call, so Ratio constructors in other files may run
// before this file's own statics exist.
std::vector<RatioRequest>& Requests() {
  static std::vector<RatioRequest> requests;
  return requests;
}

// Keeps the console output and remembers each benchmark's real time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The time is in the run's own display unit, so both names of a ratio need the same Unit(). A
    // later run under the same name replaces the earlier one.
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

Ratio::Ratio(const char* label, const char* numerator, const char* denominator) {
  Requests().push_back({label, numerator, denominator});
}

// Call after the timing loop, when state.iterations() holds the final count.
void SetAudioCounters(benchmark::State& state, double framesPerIteration, double sampleRate) {
  const double frames = framesPerIteration * static_cast<double>(state.iterations());
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // 512 frames at 48000 are 10.67 ms of audio; an iteration of 0.1 ms gives about 107.
  state.counters["x_realtime"] = benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate);
}

}  // namespace corvane_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane_bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& times = reporter.times();
  bool header = false;
  for (const auto& request : corvane_bench::Requests()) {
    const auto numerator = times.find(request.numerator);
    const auto denominator = times.find(request.denominator);
    // A filter on the command line can leave either benchmark out.
    if (numerator == times.end() || denominator == times.end() || denominator->second <= 0) continue;
    if (!header) {
      std::printf("\nRatios (real time, smaller is faster for the first):\n");
      header = true;
    }
    std::printf("  %-76s %8.2f  (%s / %s)\n", request.label.c_str(), numerator->second / denominator->second,
                request.numerator.c_str(), request.denominator.c_str());
  }
  return 0;
}
