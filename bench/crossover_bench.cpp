// Where the large-network path overtakes the literal solver, and what the
// automatic choice (QT_ORDER_AUTO) makes of it: per trial (assembly,
// factorisation and solve) and over the whole run (TKopenH to the last
// instant, so that auto pays for building both factorisations), on the
// networks of tests/data and on real-like generated networks of 2k to 100k
// junctions (and grids of 10k to 100k, where the large path wins), every
// solver on one thread.
//
// Cases are named <stage>/<network>/<solver>, solver = literal, large or
// auto; "openH" times TKopenH alone, where auto pays for what it builds and
// drops. On a shared machine, run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and compare the fastest
// repetition of each. The stage "factor" times the factorisation and solve alone and
// reports, as counters, the shapes that the choice weighs (the PathCosts of
// the project; under literal or large, that path's own) with the predicted
// microseconds: the rates of src/hydraulics/path_choice.cpp are fitted to
// its figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_networks.h"
#include "hydraulics/hydraulics.h"
#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"

namespace {

struct Input {
  std::string path;
  netgen::Layout layout = netgen::Layout::Real;
  long junctions = 0;  // 0: path names the file
  std::string file() const { return junctions > 0 ? bench::generated(layout, junctions) : path; }
};

struct Solver {
  const char* name;
  int method;
};
constexpr Solver kSolvers[] = {{"literal", QT_ORDER_LITERAL}, {"large", QT_ORDER_LARGE}, {"auto", QT_ORDER_AUTO}};

std::string reportFile() { return bench::scratch("crossover_bench.rpt"); }

void closeAll() {
  TKcloseH();
  TKclose();
  QTsetordering(QT_ORDER_LITERAL);
  QTsetthreads(0);
}

bool choose(benchmark::State& state, const Solver& solver) {
  if (QTsetordering(solver.method) != 0 || QTsetthreads(1) != 0) {
    state.SkipWithError("solver not available");
    return false;
  }
  return true;
}

// The path taken and the shapes the choice weighs: under auto those it
// weighed, under either path that path's own.
void shapeCounters(benchmark::State& state) {
  const queltah::Project& pr = queltah::theProject();
  state.counters["junctions"] = pr.junctionCount;
  int used = -1;
  QTgetorderingused(&used);
  state.counters["large"] = used;  // the path taken: 0 literal, 1 large
  queltah::PathCosts c = pr.hyd.pathCosts;
  if (pr.orderingMethod != QT_ORDER_AUTO) {
    if (pr.hyd.large) {
      queltah::largeShape(*pr.hyd.large, c);
    } else {
      queltah::literalShape(pr.hyd, pr.junctionCount, c);
    }
    queltah::largePredictedFaster(c);
    if (pr.hyd.large) queltah::largeFarFaster(c);
  }
  state.counters["litEntries"] = c.literalEntries;
  state.counters["litFlops"] = c.literalFlops;
  state.counters["lgEntries"] = c.largeEntries;
  state.counters["lgFlops"] = c.largeFlops;
  state.counters["lgUpdates"] = c.largeUpdates;
  state.counters["lgBlocks"] = c.largeBlocks;
  state.counters["lgScEntries"] = c.largeScalarEntries;
  state.counters["lgScFlops"] = c.largeScalarFlops;
  state.counters["predLitUs"] = c.literal * 1e6;
  state.counters["predLgUs"] = c.large * 1e6;
  state.counters["estLitUs"] = c.literalEstimate * 1e6;  // the large shape at the literal rates
  state.counters["litPartial"] = c.literalPartial;
  // Under auto, what the choice weighed the per-trial costs against.
  state.counters["expTrials"] = c.trials;
  state.counters["buildUs"] = c.build * 1e6;
  state.counters["core"] = c.core;
  state.counters["treeLike"] = c.treeLike;
}

bool openAtInitialFlows(benchmark::State& state, const std::string& input, const Solver& solver) {
  if (!choose(state, solver)) return false;
  if (TKopen(input.c_str(), reportFile().c_str(), "") > 100 || TKopenH() > 100 || TKinitH(0) > 100) {
    state.SkipWithError("cannot open the hydraulics");
    return false;
  }
  return true;
}

// One trial: assembly, factorisation and solve.
void trial(benchmark::State& state, Input network, Solver solver) {
  if (!openAtInitialFlows(state, network.file(), solver)) return closeAll();
  queltah::Project& pr = queltah::theProject();
  for (auto _ : state) {
    queltah::assembleMatrix(pr);
    if (queltah::solveSystem(pr) != 0) {
      state.SkipWithError("ill-conditioned");
      break;
    }
    benchmark::DoNotOptimize(pr.hyd.matrixRhs.data());
  }
  shapeCounters(state);
  closeAll();
}

// The factorisation and solve of one assembled system, restored from a copy
// before each (the copy is a few passes over the matrix, the same on both
// paths but for the literal one's fill-in slots).
void factor(benchmark::State& state, Input network, Solver solver) {
  if (!openAtInitialFlows(state, network.file(), solver)) return closeAll();
  queltah::Project& pr = queltah::theProject();
  queltah::HydraulicEngine& h = pr.hyd;
  queltah::assembleMatrix(pr);
  const std::vector<double> diagonal = h.matrixDiagonal, off = h.matrixOffDiagonal, rhs = h.matrixRhs;
  for (auto _ : state) {
    std::copy(diagonal.begin(), diagonal.end(), h.matrixDiagonal.begin());
    std::copy(off.begin(), off.end(), h.matrixOffDiagonal.begin());
    std::copy(rhs.begin(), rhs.end(), h.matrixRhs.begin());
    if (queltah::solveSystem(pr) != 0) {
      state.SkipWithError("ill-conditioned");
      break;
    }
    benchmark::DoNotOptimize(h.matrixRhs.data());
  }
  shapeCounters(state);
  closeAll();
}

// Opening the hydraulics alone: the orderings and symbolic factorisations,
// which auto builds both of where the large path is worth building.
void openHydraulics(benchmark::State& state, Input network, Solver solver) {
  const std::string input = network.file();
  if (!choose(state, solver)) return;
  if (TKopen(input.c_str(), reportFile().c_str(), "") > 100) {
    state.SkipWithError("cannot open");
    return closeAll();
  }
  for (auto _ : state) {
    if (TKopenH() > 100) state.SkipWithError("cannot open the hydraulics");
    state.PauseTiming();
    shapeCounters(state);
    TKcloseH();
    state.ResumeTiming();
  }
  closeAll();
}

// The whole run: TKopenH, TKinitH, then TKrunH and TKnextH over every
// instant, as TKsolveH does, counting the instants.
void wholeRun(benchmark::State& state, Input network, Solver solver) {
  const std::string input = network.file();
  if (!choose(state, solver)) return;
  for (auto _ : state) {
    state.PauseTiming();
    if (TKopen(input.c_str(), reportFile().c_str(), "") > 100) state.SkipWithError("cannot open");
    state.ResumeTiming();
    const bench::HydraulicRun run = bench::runHydraulics();
    state.PauseTiming();
    state.counters["instants"] = run.instants;
    state.counters["trials"] = static_cast<double>(queltah::theProject().hyd.runTrials);
    shapeCounters(state);
    TKcloseH();
    TKclose();
    state.ResumeTiming();
    if (run.code > 100) state.SkipWithError("the run fails");
  }
  closeAll();
}

using Stage = void (*)(benchmark::State&, Input, Solver);

void add(const char* stage, Stage fn, const std::string& network, const Input& input, const Solver& solver,
         int iterations, benchmark::TimeUnit unit) {
  auto* b = benchmark::RegisterBenchmark((std::string(stage) + "/" + network + "/" + solver.name).c_str(), fn,
                                         input, solver);
  b->Unit(unit)->UseRealTime();
  if (iterations > 0) b->Iterations(iterations);
}

const int registered = [] {
  std::vector<std::pair<std::string, Input>> networks;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QUELTAH_TEST_DATA)) {
    if (entry.path().extension() == ".inp") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) networks.push_back({name, {std::string(QUELTAH_TEST_DATA) + "/" + name + ".inp"}});
  for (long n : {2000L, 5000L, 10000L, 20000L, 50000L, 100000L}) {
    networks.push_back({"real" + std::to_string(n / 1000) + "k", {"", netgen::Layout::Real, n}});
  }
  for (long n : {10000L, 20000L, 100000L}) {
    networks.push_back({"grid" + std::to_string(n / 1000) + "k", {"", netgen::Layout::Grid, n}});
  }
  for (const auto& [name, input] : networks) {
    for (const Solver& s : kSolvers) add("factor", factor, name, input, s, 0, benchmark::kMillisecond);
    for (const Solver& s : kSolvers) add("trial", trial, name, input, s, 0, benchmark::kMillisecond);
    for (const Solver& s : kSolvers) add("openH", openHydraulics, name, input, s, 0, benchmark::kMillisecond);
    // Whole runs three times each below 50k junctions: the machine is shared
    // and a short run's noise exceeds the margins in question.
    const int runs = input.junctions >= 50000 ? 1 : 3;
    for (const Solver& s : kSolvers) {
      // The 100k grid's literal run takes over 7 minutes: per trial only.
      if (name == "grid100k" && s.method == QT_ORDER_LITERAL) continue;
      add("wholeRun", wholeRun, name, input, s, runs, benchmark::kSecond);
    }
  }
  return 0;
}();

}  // namespace
