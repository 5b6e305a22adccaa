// Time of building the sparse structure (ordering, fill-in, factor layout,
// kept lists) on generated looped grids: the library's ordering and the
// literal quadratic scan kept in the tests as its reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "hydraulics/hydraulics.h"
#include "tests/hydraulics/literal_sparse.h"
#include "tests/hydraulics/topologies.h"

namespace {

// One grid per size, about `junctions` junctions, built once.
const literal::Topology& gridOf(int junctions) {
  static std::map<int, literal::Topology> grids;
  auto it = grids.find(junctions);
  if (it == grids.end()) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(junctions))));
    it = grids.emplace(junctions, topo::grid(side, (junctions + side - 1) / side, 12345)).first;
  }
  return it->second;
}

void BM_FastOrdering(benchmark::State& state) {
  const literal::Topology& t = gridOf(static_cast<int>(state.range(0)));
  auto pr = std::make_unique<queltah::Project>();
  topo::load(*pr, t);
  for (auto _ : state) {
    if (queltah::createSparse(*pr) != 0) state.SkipWithError("createSparse failed");
    benchmark::DoNotOptimize(pr->hyd.offDiagonalCount);
    state.PauseTiming();
    queltah::freeSparse(*pr);
    state.ResumeTiming();
  }
  state.counters["junctions"] = t.junctions;
}

void BM_LiteralOrdering(benchmark::State& state) {
  const literal::Topology& t = gridOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    literal::Structure s = literal::build(t);
    benchmark::DoNotOptimize(s.offDiagonalCount);
  }
  state.counters["junctions"] = t.junctions;
}

}  // namespace

BENCHMARK(BM_FastOrdering)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralOrdering)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralOrdering)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
