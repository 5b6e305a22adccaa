// Pressure-driven demand against demand-driven analysis on generated
// real-like networks of 10,000 and 100,000 junctions: whole 24-hour runs,
// with the trials per instant and the time per trial of each. Under PDA the
// required pressure is the median junction pressure of the first DDA
// instant, so that about half the junctions are short of it and follow
// their curves. A PDA run also reports its time and trials over those of
// the DDA run of the same network (registered first), so that one run gives
// the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "tools/netgen.h"

namespace {

std::string scratch(const std::string& name) { return std::string(QUELTAH_BUILD_DIR) + "/pda_bench_" + name; }

std::string realLike(long junctions) {
  const std::string path = scratch(std::to_string(junctions) + ".inp");
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
    return path;
  }
  netgen::Options opt;
  opt.junctions = junctions;
  opt.layout = netgen::Layout::Real;
  return netgen::writeNetworkFile(path, opt) ? path : "";
}

// Median junction pressure of the first DDA instant (file units), or -1.
float medianPressure(const std::string& input) {
  static std::map<std::string, float> known;
  if (known.count(input)) return known[input];
  float median = -1.0f;
  if (TKopen(input.c_str(), scratch("median.rpt").c_str(), "") <= 100 && TKopenH() <= 100 && TKinitH(0) <= 100) {
    int t = 0;
    if (TKrunH(&t) <= 100) {
      int nodes = 0;
      TKgetcount(TK_NODECOUNT, &nodes);
      std::vector<float> pressures;
      for (int i = 1; i <= nodes; ++i) {
        int type = 0;
        float p = 0.0f;
        TKgetnodetype(i, &type);
        if (type == TK_JUNCTION && TKgetnodevalue(i, TK_PRESSURE, &p) == 0) pressures.push_back(p);
      }
      std::nth_element(pressures.begin(), pressures.begin() + pressures.size() / 2, pressures.end());
      if (!pressures.empty()) median = pressures[pressures.size() / 2];
    }
  }
  TKcloseH();
  TKclose();
  return known[input] = median;
}

// Timed seconds and trials of the last DDA run of each network size.
struct DdaRun {
  double seconds = 0.0, trials = 0.0;
};
std::map<long, DdaRun>& ddaRuns() {
  static std::map<long, DdaRun> runs;
  return runs;
}

// Argument 0: junctions; argument 1: 0 DDA, 1 PDA. The time per trial is
// the run's time over its trials.
void BM_WholeRun(benchmark::State& state) {
  const std::string input = realLike(state.range(0));
  const bool pda = state.range(1) == 1;
  const float required = pda ? medianPressure(input) : 0.0f;
  if (input.empty() || (pda && !(required > 0.0f))) {
    state.SkipWithError("cannot prepare the network");
    return;
  }
  double trials = 0.0, instants = 0.0, shortJunctions = 0.0;
  // Processor seconds of the span the benchmark times (from the open of the
  // hydraulics to the last step, without the pauses): on a shared machine
  // they vary less than the wall clock.
  double seconds = 0.0;
  std::clock_t resumed = 0;
  const auto pause = [&] {
    seconds += static_cast<double>(std::clock() - resumed) / CLOCKS_PER_SEC;
    state.PauseTiming();
  };
  const auto resume = [&] {
    state.ResumeTiming();
    resumed = std::clock();
  };
  for (auto _ : state) {
    resumed = std::clock();
    pause();
    int code = TKopen(input.c_str(), scratch("run.rpt").c_str(), "");
    if (pda && code <= 100) {
      TKsetoption(QT_DEMANDMODEL, QT_PDA);
      TKsetoption(QT_MINPRESSURE, 0.0f);
      TKsetoption(QT_REQPRESSURE, required);
    }
    resume();
    if (code <= 100) code = TKopenH();
    if (code <= 100) code = TKinitH(0);
    int step = 1;
    while (code <= 100 && step > 0) {
      int t = 0;
      code = TKrunH(&t);
      if (code > 100) break;
      instants += 1;
      if (pda && instants == 1) {
        pause();
        int nodes = 0;
        float deficit = 0.0f;
        TKgetcount(TK_NODECOUNT, &nodes);
        for (int i = 1; i <= nodes; ++i)
          if (TKgetnodevalue(i, QT_DEMANDDEFICIT, &deficit) == 0 && deficit > 0.0f) shortJunctions += 1;
        resume();
      }
      code = TKnextH(&step);
    }
    pause();
    if (code > 100) {
      TKcloseH();
      TKclose();
      state.SkipWithError(("the run fails: " + std::to_string(code)).c_str());
      break;
    }
    trials += static_cast<double>(queltah::theProject().hyd.runTrials);
    TKcloseH();
    TKclose();
    resume();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["instants"] = instants / runs;
  state.counters["trials_per_instant"] = instants > 0 ? trials / instants : 0.0;
  state.counters["trials"] = trials / runs;
  state.counters["short_at_first_instant"] = shortJunctions / runs;
  state.counters["cpu_s"] = seconds / runs;
  DdaRun& dda = ddaRuns()[state.range(0)];
  if (!pda) {
    dda = {seconds / runs, trials / runs};
  } else if (dda.seconds > 0.0 && dda.trials > 0.0) {
    state.counters["time_over_dda"] = seconds / runs / dda.seconds;
    state.counters["trials_over_dda"] = trials / runs / dda.trials;
  }
}

}  // namespace

BENCHMARK(BM_WholeRun)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
