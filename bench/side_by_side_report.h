#pragma once
// The console report both side-by-side benchmarks print: every repetition
// and the median as Google Benchmark shows them, and what the comparison
// table after the run needs (each benchmark's median, counters, why it was
// skipped) with the table's formatting.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class SideBySideReport : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // Whether the benchmark ran at all (not filtered out).
  bool Ran(const std::string& name) const { return results_.contains(name); }
  // Median seconds per iteration over the repetitions, when it ran without
  // error.
  std::optional<double> Median(const std::string& name) const;
  // A counter of its last repetition, when it ran without error.
  std::optional<double> Counter(const std::string& name, const std::string& counter) const;
  // Why it has no time: "not run" or its error; nothing when it has one.
  std::optional<std::string> Skipped(const std::string& name) const;

 private:
  struct Result {
    std::vector<double> seconds;  // per iteration, one entry per repetition
    std::map<std::string, double> counters;  // of the last repetition
    std::string error;
  };

  std::map<std::string, Result> results_;
};

// "123.4 us" below a millisecond, "1.23 ms" from there.
std::string FormatTime(double seconds);
// "1.07x".
std::string FormatRatio(double ratio);
// "12.3 B", or "-" for no reading.
std::string FormatBytes(std::optional<double> bytes);
// The target column: "<= 1.15x  met" or "<= 1.15x  MISSED" against `ratio`,
// "<= 1.15x" without one, "-" for no target (0).
std::string FormatTarget(double target, std::optional<double> ratio);

}  // namespace bench
