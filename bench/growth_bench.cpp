// How the costs grow with the network: for generated networks of 10k, 100k
// and 1M junctions, the time to open (read and check), to order (open the
// hydraulics: ordering and symbolic factorisation), of one trial
// (assembly, factorisation and solve), of the whole 24-hour run (ordering,
// then every instant as TKsolveH runs them), with the instants and trials
// of that run; then the growth exponent e of time ~ junctions^e of each over
// each tenfold step.
//
// Cases: growth/<layout>/<size>/<solver> (the best of a few runs), then
// growth/<layout>/exponents/<solver> from the cases run before it in the
// same program run. Solvers: literal (the default path, up to 100k), large1
// and large4 (the large-network path on 1 and 4 threads). The grid's whole
// run at 1M is left out (hundreds of instants at a second a trial); its
// exponents then stop at 100k for the whole run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "bench/bench_networks.h"
#include "hydraulics/hydraulics.h"
#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Solver {
  const char* name;
  int method;
  int threads;
};
constexpr Solver kSolvers[] = {{"literal", 0, 0}, {"large1", 1, 1}, {"large4", 1, 4}};

struct Figures {
  double open = 0, ordering = 0, trial = 0, run = 0;  // seconds; run 0 when not taken
  double instants = 0, trials = 0;
};

// Results by layout, solver and junctions, for the exponents.
std::map<std::tuple<int, std::string, long>, Figures>& results() {
  static std::map<std::tuple<int, std::string, long>, Figures> r;
  return r;
}

const char* report() {
  static const std::string path = bench::scratch("growth_bench.rpt");
  return path.c_str();
}

// Mean seconds of one trial over `repeats`, at the initial flows.
double trialSeconds(int repeats) {
  queltah::Project& pr = queltah::theProject();
  const auto start = Clock::now();
  for (int i = 0; i < repeats; i++) {
    queltah::assembleMatrix(pr);
    if (queltah::solveSystem(pr) != 0) return -1.0;
    benchmark::DoNotOptimize(pr.hyd.matrixRhs.data());
  }
  return secondsSince(start) / repeats;
}

// One open, ordering, trial and (if asked) whole run; false on an error.
bool measure(const std::string& input, long junctions, bool wholeRun, Figures& f) {
  auto start = Clock::now();
  int code = TKopen(input.c_str(), report(), "");
  f.open = secondsSince(start);
  start = Clock::now();
  if (code <= 100) code = TKopenH();
  f.ordering = secondsSince(start);
  if (code <= 100) code = TKinitH(0);
  if (code <= 100) {
    f.trial = trialSeconds(junctions >= 1000000 ? 3 : junctions >= 100000 ? 10 : 50);
    if (f.trial < 0) code = 110;
  }
  if (code <= 100 && wholeRun) {
    queltah::Project& pr = queltah::theProject();
    start = Clock::now();
    code = TKinitH(0);
    int step = 0;
    f.instants = 0;
    do {
      int t = 0;
      const int run = TKrunH(&t);
      if (run > 100) code = run;
      f.instants++;
      if (code <= 100 && TKnextH(&step) > 100) code = 308;
    } while (code <= 100 && step > 0);
    f.run = f.ordering + secondsSince(start);
    f.trials = static_cast<double>(pr.hyd.runTrials);
  }
  TKcloseH();
  TKclose();
  return code <= 100;
}

// The best of up to five measurements, as many as fit in about 10 s: the
// small cases are repeated so that a passing load does not decide an
// exponent.
void growthCase(benchmark::State& state, netgen::Layout layout, long junctions, Solver solver, bool wholeRun) {
  const std::string& input = bench::generated(layout, junctions);
  if (input.empty() || QTsetordering(solver.method) != 0 || QTsetthreads(solver.threads) != 0) {
    state.SkipWithError("no network or solver");
    return;
  }
  Figures f;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int r = 0; r < 5 && (r == 0 || secondsSince(start) < 10.0); r++) {
      Figures once;
      if (!measure(input, junctions, wholeRun, once)) {
        state.SkipWithError("the network fails");
        break;
      }
      if (r == 0) f = once;
      f.open = std::min(f.open, once.open);
      f.ordering = std::min(f.ordering, once.ordering);
      f.trial = std::min(f.trial, once.trial);
      f.run = std::min(f.run, once.run);
    }
  }
  QTsetordering(0);
  QTsetthreads(0);
  results()[{static_cast<int>(layout), solver.name, junctions}] = f;
  state.counters["open_s"] = f.open;
  state.counters["ordering_s"] = f.ordering;
  state.counters["trial_ms"] = 1e3 * f.trial;
  if (wholeRun) {
    state.counters["run_s"] = f.run;
    state.counters["instants"] = f.instants;
    state.counters["trialsPerInstant"] = f.trials / f.instants;
    state.counters["runTrial_ms"] = 1e3 * (f.run - f.ordering) / f.trials;
  }
}

// Exponents over 10k -> 100k and 100k -> 1M of every figure both sizes have.
void exponents(benchmark::State& state, netgen::Layout layout, Solver solver) {
  const long sizes[] = {10000, 100000, 1000000};
  for (auto _ : state) {
  }
  int found = 0;
  for (int i = 0; i + 1 < 3; i++) {
    auto a = results().find({static_cast<int>(layout), solver.name, sizes[i]});
    auto b = results().find({static_cast<int>(layout), solver.name, sizes[i + 1]});
    if (a == results().end() || b == results().end()) continue;
    const std::string step = i == 0 ? "_10k_100k" : "_100k_1M";
    auto put = [&](const char* name, double x, double y) {
      if (x > 0 && y > 0) state.counters[name + step] = std::log10(y / x);
    };
    put("open", a->second.open, b->second.open);
    put("ordering", a->second.ordering, b->second.ordering);
    put("trial", a->second.trial, b->second.trial);
    put("run", a->second.run, b->second.run);
    put("instants", a->second.instants, b->second.instants);
    found++;
  }
  if (found == 0) state.SkipWithError("run the size cases of this layout and solver first");
}

const int registered = [] {
  for (netgen::Layout layout : {netgen::Layout::Real, netgen::Layout::Grid}) {
    const std::string kind = bench::layoutName(layout);
    for (const Solver& s : kSolvers) {
      const bool literal = s.method == 0;
      for (long n : {10000L, 100000L, 1000000L}) {
        if (literal && n == 1000000L) continue;  // about 30 s a trial on the grid
        const bool whole = !(layout == netgen::Layout::Grid && n == 1000000L);
        const std::string size = n == 1000000L ? "1M" : std::to_string(n / 1000) + "k";
        const std::string name = "growth/" + kind + "/" + size + "/" + s.name;
        benchmark::RegisterBenchmark(name.c_str(), growthCase, layout, n, s, whole)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
      }
      benchmark::RegisterBenchmark(("growth/" + kind + "/exponents/" + s.name).c_str(), exponents, layout, s)
          ->Iterations(1);
    }
  }
  return 0;
}();

}  // namespace
