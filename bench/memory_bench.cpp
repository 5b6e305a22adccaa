// memory_bench - heap memory per node + link of the three phases of an
// analysis: open (reading the input), hydraulics (open, initialise, every
// instant, close) and quality (open, initialise, the whole replay, close).
// Every allocation of the program goes through the counting operator new
// below; for each phase the counters give the peak of live heap bytes above
// what was live when the phase began, divided by nodes + links, and the
// bytes the open project keeps. The time columns are incidental.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <new>
#include <string>

#include "queltah.h"
#include "tools/netgen.h"

namespace {

size_t liveBytes = 0;
size_t peakBytes = 0;

void* countedAllocate(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  liveBytes += malloc_usable_size(p);
  if (liveBytes > peakBytes) peakBytes = liveBytes;
  return p;
}

void countedFree(void* p) {
  if (p == nullptr) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return countedAllocate(n); }
void* operator new[](size_t n) { return countedAllocate(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

std::string scratch(const std::string& name) { return std::string(QUELTAH_BUILD_DIR) + "/bench_" + name; }

// Live bytes when a phase starts; the phase's peak is measured above it.
struct Phase {
  size_t base;
  Phase() : base(liveBytes) { peakBytes = liveBytes; }
  double peak() const { return static_cast<double>(peakBytes - base); }
};

void measure(benchmark::State& state, const std::string& input, int hours) {
  if (input.empty()) {
    state.SkipWithError("no input file");
    return;
  }
  const std::string report = scratch("memory.rpt");
  for (auto _ : state) {
    const size_t before = liveBytes;
    Phase open;
    if (TKopen(input.c_str(), report.c_str(), "") > 100) {
      TKclose();
      state.SkipWithError("cannot open the network");
      return;
    }
    const double openPeak = open.peak();
    const double kept = static_cast<double>(liveBytes - before);
    if (hours >= 0) TKsettimeparam(TK_DURATION, hours * 3600);
    int qualityType = 0, trace = 0;
    TKgetqualtype(&qualityType, &trace);
    if (qualityType == TK_NONE) TKsetqualtype(TK_AGE, "", "", "");
    int nodes = 0, links = 0;
    TKgetcount(TK_NODECOUNT, &nodes);
    TKgetcount(TK_LINKCOUNT, &links);
    const double elements = nodes + links;

    Phase hydraulics;
    int t = 0, step = 0;
    TKopenH();
    TKinitH(1);
    do {
      if (TKrunH(&t) > 100 || TKnextH(&step) > 100) break;
    } while (step > 0);
    TKcloseH();
    const double hydPeak = hydraulics.peak();

    Phase quality;
    TKopenQ();
    TKinitQ(0);
    do {
      if (TKrunQ(&t) > 100 || TKnextQ(&step) > 100) break;
    } while (step > 0);
    TKcloseQ();
    const double qualPeak = quality.peak();
    TKclose();

    state.counters["open_B"] = openPeak / elements;
    state.counters["kept_B"] = kept / elements;
    state.counters["hydraulics_B"] = hydPeak / elements;
    state.counters["quality_B"] = qualPeak / elements;
    state.counters["elements"] = elements;
  }
  std::remove(report.c_str());
}

std::string generated(long junctions, netgen::Layout layout) {
  const std::string path = scratch(std::string(layout == netgen::Layout::Real ? "real" : "grid") + "_" +
                                   std::to_string(junctions) + ".inp");
  netgen::Options opt;
  opt.junctions = junctions;
  opt.layout = layout;
  return netgen::writeNetworkFile(path, opt) ? path : "";
}

void BM_MemoryBwsn2(benchmark::State& state) { measure(state, std::string(QUELTAH_TEST_DATA) + "/bwsn2.inp", -1); }

// DMA through its first 12 hours: the segment count is what grows.
void BM_MemoryDma12h(benchmark::State& state) {
  measure(state, std::string(QUELTAH_TEST_DATA) + "/long/dma.inp", 12);
}

// And through the whole day: its bursts of one-second periods at 15 and 20
// hours leave the most segments.
void BM_MemoryDma24h(benchmark::State& state) {
  measure(state, std::string(QUELTAH_TEST_DATA) + "/long/dma.inp", 24);
}

void BM_MemoryGenerated(benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, std::string> files;
  const auto key = std::make_pair(state.range(0), state.range(1));
  if (files.count(key) == 0) files[key] = generated(key.second, key.first ? netgen::Layout::Real : netgen::Layout::Grid);
  measure(state, files[key], -1);
}

}  // namespace

BENCHMARK(BM_MemoryBwsn2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryDma12h)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryDma24h)->Iterations(1)->Unit(benchmark::kSecond);
// Arguments: layout (0 grid, 1 real), junctions.
BENCHMARK(BM_MemoryGenerated)->Args({1, 100000})->Args({0, 10000})->Iterations(1)->Unit(benchmark::kSecond);
