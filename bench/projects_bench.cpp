// projects_bench - throughput of whole analyses side by side: 1, 2, 4 and 8
// threads, each with a project of its own, analysing in a loop a generated
// network of 1,000 junctions over 24 hours (open, hydraulics, water age,
// report, close). The "analyses" counter is the analyses per second of all
// threads together; the speedup over one thread is that figure divided by
// the one-thread figure.
#include <benchmark/benchmark.h>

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
  for (auto _ : state) {
    const int code = analyse(input, report);
    if (code > 100) {
      state.SkipWithError(("the analysis failed: " + std::to_string(code)).c_str());
      break;
    }
  }
  QTuseproject(nullptr);
  QTdeleteproject(project);
  std::remove(report.c_str());
  state.counters["analyses"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Analyses)->ThreadRange(1, 8)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
