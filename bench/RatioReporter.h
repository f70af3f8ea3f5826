// Console output of a benchmark run that also keeps the CPU time of every run, so that a
// benchmark can print the ratio of our implementation's time to its reference's.
#ifndef QUENDRA_BENCH_RATIOREPORTER_H
#define QUENDRA_BENCH_RATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration)
        times[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
  }
  // Time of ours over time of the reference for the benchmarks of that name with the given
  // argument; 0 when either is missing.
  double ratio(const std::string &ours, const std::string &reference, int arg) const {
    const std::string suffix = "/" + std::to_string(arg);
    auto a = times.find(ours + suffix);
    auto b = times.find(reference + suffix);
    if (a == times.end() || b == times.end() || b->second <= 0) return 0;
    return a->second / b->second;
  }

private:
  std::map<std::string, double> times;
};

#endif
