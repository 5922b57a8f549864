// The benchmark program's entry point. Besides the usual table it prints, for every
// benchmark "X_Floor" that has a partner "X", how many times slower X is than its floor (by
// items per second), so the cost of a layer over a library reads off directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kFloorSuffix = "_Floor";

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (run.run_type == Run::RT_Iteration && rate != run.counters.end())
        rates_[run.benchmark_name()] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "X: N items/s, floor M items/s, X costs R times the floor" per pair.
  void PrintRatios() const {
    for (const auto& [name, floor_rate] : rates_) {
      const std::size_t cut = name.find(kFloorSuffix);
      if (cut == std::string::npos) continue;
      const std::string partner = name.substr(0, cut) + name.substr(cut + kFloorSuffix.size());
      const auto found = rates_.find(partner);
      if (found == rates_.end() || found->second <= 0) continue;
      std::printf("%-40s %12.0f items/s, floor %12.0f items/s: %.2fx the floor\n",
                  partner.c_str(), found->second, floor_rate, floor_rate / found->second);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  reporter.PrintRatios();
  return 0;
}
