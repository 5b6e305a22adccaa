// Time of one trial of the hydraulic solution (assembly of the coefficients,
// factorisation and solve) on the BWSN network 2 and on generated looped
// grids, with the network set at its first solved instant. Also the whole
// solution of that instant, all trials and status checks included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "hydraulics/hydraulics.h"
#include "network/project.h"
#include "queltah.h"
#include "tools/netgen.h"

namespace {

std::string scratch(const std::string& name) { return std::string(QUELTAH_BUILD_DIR) + "/" + name; }

// The input file of a case: 0 = bwsn2, otherwise a generated grid of that
// many junctions (written once).
std::string inputOf(long junctions) {
  if (junctions == 0) return std::string(QUELTAH_TEST_DATA) + "/bwsn2.inp";
  const std::string path = scratch("trial_bench_" + std::to_string(junctions) + ".inp");
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
    return path;
  }
  netgen::Options opt;
  opt.junctions = junctions;
  if (!netgen::writeNetworkFile(path, opt)) return "";
  return path;
}

// Opens the case and solves its first instant; false on any error.
bool openAtFirstInstant(benchmark::State& state) {
  const std::string inp = inputOf(state.range(0));
  if (inp.empty() || TKopen(inp.c_str(), scratch("trial_bench.rpt").c_str(), "") > 100 ||
      TKopenH() > 100 || TKinitH(0) > 100) {
    state.SkipWithError("cannot open the network");
    return false;
  }
  int t = 0;
  if (TKrunH(&t) > 100) {
    state.SkipWithError("the first instant fails");
    return false;
  }
  return true;
}

void close() {
  TKcloseH();
  TKclose();
}

void BM_Trial(benchmark::State& state) {
  if (!openAtFirstInstant(state)) return close();
  queltah::Project& pr = queltah::theProject();
  queltah::HydraulicEngine& h = pr.hyd;
  for (auto _ : state) {
    queltah::assembleMatrix(pr);
    const int row = queltah::solveLinear(h, pr.junctionCount, h.matrixDiagonal.data(),
                                         h.matrixOffDiagonal.data(), h.matrixRhs.data());
    if (row != 0) {
      state.SkipWithError("ill-conditioned");
      break;
    }
    benchmark::DoNotOptimize(h.matrixRhs.data());
  }
  state.counters["junctions"] = pr.junctionCount;
  state.counters["links"] = pr.linkCount;
  close();
}

void BM_AssembleOnly(benchmark::State& state) {
  if (!openAtFirstInstant(state)) return close();
  queltah::Project& pr = queltah::theProject();
  for (auto _ : state) {
    queltah::assembleMatrix(pr);
    benchmark::DoNotOptimize(pr.hyd.matrixRhs.data());
  }
  close();
}

void BM_SolveInstant(benchmark::State& state) {
  if (!openAtFirstInstant(state)) return close();
  queltah::Project& pr = queltah::theProject();
  double trialsSum = 0.0;
  for (auto _ : state) {
    int trials = 0;
    double change = 0.0;
    if (queltah::solveNetwork(pr, &trials, &change) != 0) {
      state.SkipWithError("solution failed");
      break;
    }
    // solveNetwork adds the emitter outflow to the demands: take it back so
    // that every iteration solves the same instant.
    for (int i = 1; i <= pr.junctionCount; ++i) pr.nodeDemand[i] -= pr.hyd.emitterFlow[i];
    trialsSum += trials;
  }
  state.counters["trials"] = benchmark::Counter(trialsSum, benchmark::Counter::kAvgIterations);
  close();
}

}  // namespace

// Argument: 0 for bwsn2, else the junction count of a generated grid.
BENCHMARK(BM_Trial)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssembleOnly)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveInstant)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);
