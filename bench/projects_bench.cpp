// projects_bench - throughput of whole analyses side by side: 1, 2, 4 and 8
// threads, each with a project of its own, analysing in a loop a generated
// network of 1,000 junctions over 24 hours (open, hydraulics, water age,
// report, close). The "analyses" counter is the analyses per second of all
// threads together; the speedup over one thread is that figure divided by
// the one-thread figure. "waits" counts the times per analysis a thread
// gave up its core (blocking on a lock or on input/output): threads that
// never wait for each other keep the one-thread figure, however loaded the
// machine is.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "queltah.h"
#include "queltah_projects.h"
#include "tools/netgen.h"

namespace {

std::string scratch(const std::string& name) { return std::string(QUELTAH_BUILD_DIR) + "/bench_" + name; }

const std::string& network() {
  static const std::string path = [] {
    std::string file = scratch("projects_grid1000.inp");
    netgen::Options opt;
    opt.junctions = 1000;
    return netgen::writeNetworkFile(file, opt) ? file : std::string();
  }();
  return path;
}

// Voluntary context switches of the calling thread so far (0 where unknown).
double voluntarySwitches() {
#ifdef RUSAGE_THREAD
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) return static_cast<double>(usage.ru_nvcsw);
#endif
  return 0.0;
}

int analyse(const std::string& input, const std::string& report) {
  int code = TKopen(input.c_str(), report.c_str(), "");
  if (code <= 100) code = TKsetqualtype(TK_AGE, "", "", "");
  if (code <= 100) code = TKsolveH();
  if (code <= 100) code = TKsolveQ();
  if (code <= 100) code = TKreport();
  TKclose();
  return code;
}

void BM_Analyses(benchmark::State& state) {
  const std::string& input = network();
  QTproject* project = nullptr;
  if (input.empty() || QTcreateproject(&project) != 0 || QTuseproject(project) != 0) {
    state.SkipWithError("no network or no project");
    return;
  }
  const std::string report = scratch("projects_" + std::to_string(state.thread_index()) + ".rpt");
  const double switchesBefore = voluntarySwitches();
  for (auto _ : state) {
    const int code = analyse(input, report);
    if (code > 100) {
      state.SkipWithError(("the analysis failed: " + std::to_string(code)).c_str());
      break;
    }
  }
  const double switches = voluntarySwitches() - switchesBefore;
  QTuseproject(nullptr);
  QTdeleteproject(project);
  std::remove(report.c_str());
  state.counters["analyses"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["waits"] = benchmark::Counter(switches, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Analyses)->ThreadRange(1, 8)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
