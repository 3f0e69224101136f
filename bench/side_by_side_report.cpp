/*
 * Gathers the times, counters and errors of Google Benchmark runs under each benchmark's function
 * name, then answers the comparison table's questions from that map. ReportRuns fills the map as
 * results come in, so the queries are only meaningful once a benchmark has been reported. The
 * Format functions keep no state and turn single numbers into table cells.
 */
#include "bench/side_by_side_report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

void SideBySideReport::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    Result& result = results_[run.run_name.function_name];
    // A non-empty message kept here makes Median and Counter answer nothing for this name, even
    // when other repetitions gave times.
    if (run.error_occurred) {
      result.error = run.error_message;
    } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
      // The adjusted time is in the run's own unit, so it is divided by that unit's multiplier:
      // 2.5 ms / 1000 is stored as 0.0025 s.
      result.seconds.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
      for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
    }
    // Of the aggregates only the median, the one compared.
    if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") shown.push_back(run);
  }
  ConsoleReporter::ReportRuns(shown);
}

std::optional<double> SideBySideReport::Median(const std::string& name) const {
  const auto it = results_.find(name);
  if (it == results_.end() || !it->second.error.empty() || it->second.seconds.empty()) return std::nullopt;
  std::vector<double> sorted = it->second.seconds;
  std::sort(sorted.begin(), sorted.end());
  // An even count takes the mean of the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::optional<double> SideBySideReport::Counter(const std::string& name, const std::string& counter) const {
  const auto it = results_.find(name);
  if (it == results_.end() || !it->second.error.empty()) return std::nullopt;
  const auto found = it->second.counters.find(counter);
  if (found == it->second.counters.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> SideBySideReport::Skipped(const std::string& name) const {
  const auto it = results_.find(name);
  if (it == results_.end()) return "not run";
  if (!it->second.error.empty()) return it->second.error;
  return std::nullopt;
}

std::string FormatTime(double seconds) {
  char text[32];
  // The unit is chosen before rounding, so 0.00099996 s still prints as "1000.0 us".
  if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  }
  return text;
}

std::string FormatRatio(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  return text;
}

std::string FormatBytes(std::optional<double> bytes) {
  if (!bytes) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f B", *bytes);
  return text;
}

std::string FormatTarget(double target, std::optional<double> ratio) {
  if (target <= 0) return "-";
  std::string text = "<= " + FormatRatio(target);
  // Compares the unrounded ratio: against a target of 1.15, a ratio of 1.154 prints as 1.15x
  // elsewhere but counts as missed.
  if (ratio) text += *ratio <= target ? "  met" : "  MISSED";
  return text;
}

}  // namespace bench
