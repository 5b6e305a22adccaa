// A whole 24-hour hydraulic run (TKsolveH) on a real network and on a
// generated network of 100,000 junctions. Opening and closing the project
// are left out of the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "queltah.h"
#include "tools/netgen.h"

namespace {

std::string scratch(const std::string& name) { return std::string(QUELTAH_BUILD_DIR) + "/bench_" + name; }

void solveH(benchmark::State& state, const std::string& input) {
  std::string report = scratch("solveh.rpt");
  for (auto _ : state) {
    state.PauseTiming();
    int code = TKopen(input.c_str(), report.c_str(), "");
    if (code > 100) {
      TKclose();
      state.SkipWithError(("TKopen failed: " + std::to_string(code)).c_str());
      break;
    }
    state.ResumeTiming();
    code = TKsolveH();
    state.PauseTiming();
    TKclose();
    state.ResumeTiming();
    if (code > 100) {
      state.SkipWithError(("TKsolveH failed: " + std::to_string(code)).c_str());
      break;
    }
    state.counters["warning"] = code;
  }
  std::remove(report.c_str());
}

void BM_SolveH_bwsn2(benchmark::State& state) { solveH(state, std::string(QUELTAH_TEST_DATA) + "/bwsn2.inp"); }
BENCHMARK(BM_SolveH_bwsn2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SolveH_grid100k(benchmark::State& state) {
  static const std::string input = [] {
    std::string path = scratch("grid100k.inp");
    netgen::Options opt;
    opt.junctions = 100000;
    netgen::writeNetworkFile(path, opt);
    return path;
  }();
  solveH(state, input);
}
BENCHMARK(BM_SolveH_grid100k)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
