// Editing a network from the host: the time to add n pipes, each to a new
// junction hung off the last one (a new branch of n pipes), for n from
// 1,250 to 20,000 on a generated network of 10,000 junctions, and the
// growth exponent e of time ~ n^e over each doubling: near 1 when an
// addition costs the same however many came before (the ID index and the
// tables grow in amortised constant time), near 2 when each one scans or
// copies the tables.
//
// Cases: edit/addpipes/<n> (the best of a few runs, seconds per whole
// branch and microseconds per pipe), then edit/addpipes/exponents.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_networks.h"
#include "queltah.h"
#include "queltah_projects.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<long, double> timings;  // pipes -> seconds

// Opens the base network and adds a branch of n junctions and pipes; the
// seconds the additions took, or -1 when a call failed.
double addBranch(long n) {
  const std::string& base = bench::generated(netgen::Layout::Real, 10000);
  const std::string report = bench::scratch("edit_bench.rpt");
  if (base.empty() || TKopen(base.c_str(), report.c_str(), "") != 0) return -1.0;
  char previous[TK_MAXID + 1] = {};
  TKgetnodeid(1, previous);
  const auto start = Clock::now();
  int index = 0;
  char junction[TK_MAXID + 1], pipe[TK_MAXID + 1];
  for (long i = 1; i <= n; ++i) {
    std::snprintf(junction, sizeof junction, "BJ%ld", i);
    std::snprintf(pipe, sizeof pipe, "BP%ld", i);
    if (QTaddnode(junction, TK_JUNCTION, &index) != 0 || QTaddlink(pipe, TK_PIPE, previous, junction, &index) != 0) {
      TKclose();
      return -1.0;
    }
    std::snprintf(previous, sizeof previous, "%s", junction);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  TKclose();
  return seconds;
}

void addPipes(benchmark::State& state) {
  const long n = state.range(0);
  double best = 1e300;
  for (auto _ : state) {
    const double s = addBranch(n);
    if (s < 0.0) {
      state.SkipWithError("an addition failed");
      return;
    }
    best = std::min(best, s);
    state.SetIterationTime(s);
  }
  timings[n] = best;
  state.counters["seconds"] = best;
  state.counters["us_per_pipe"] = 1e6 * best / static_cast<double>(n);
}

void exponents(benchmark::State& state) {
  for (auto _ : state) {
  }
  for (auto it = timings.begin(); it != timings.end(); ++it) {
    auto next = std::next(it);
    if (next == timings.end()) break;
    const double e = std::log(next->second / it->second) / std::log(static_cast<double>(next->first) / it->first);
    state.counters["e_" + std::to_string(it->first) + "_" + std::to_string(next->first)] = e;
  }
}

BENCHMARK(addPipes)->Name("edit/addpipes")->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(exponents)->Name("edit/addpipes/exponents")->Iterations(1);

}  // namespace
