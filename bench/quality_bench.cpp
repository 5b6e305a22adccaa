// quality_bench - the quality replay of the DMA network (11k junctions,
// water age, one-minute quality step, bursts of one-second hydraulic
// periods) cut to 12 and 24 hours. The hydraulics are solved once per
// duration and saved; only the quality run (open, initialise, run and next
// to the end, close) is timed, in CPU time: the replay also reads a
// hydraulics file of 2 GB (12 h) or 3.4 GB (24 h). Counters: seconds per
// simulated hour (the goal is the same at both durations), quality steps
// per second, and the segments per link (mean and longest chain) at the end
// of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "network/project.h"
#include "quality/quality.h"
#include "queltah.h"

namespace {

std::string scratch(const std::string& name) { return std::string(QUELTAH_BUILD_DIR) + "/bench_" + name; }

const std::string& dmaInput() {
  static const std::string path = std::string(QUELTAH_TEST_DATA) + "/long/dma.inp";
  return path;
}

// The saved hydraulics files (gigabytes each), removed when the program ends.
struct HydraulicsFiles {
  std::map<int, std::string> paths;
  ~HydraulicsFiles() {
    for (const auto& entry : paths) std::remove(entry.second.c_str());
  }
};

// Opens DMA cut to `hours` and gives it its hydraulics (solved on first use).
bool openWithHydraulics(int hours) {
  static std::map<int, bool> solved;
  static HydraulicsFiles files;
  const std::string hyd = scratch("dma_" + std::to_string(hours) + ".hyd");
  files.paths[hours] = hyd;
  if (TKopen(dmaInput().c_str(), scratch("quality.rpt").c_str(), "") > 100) return false;
  TKsettimeparam(TK_DURATION, hours * 3600);
  if (!solved[hours]) {
    if (TKsolveH() > 100 || TKsavehydfile(hyd.c_str()) != 0) return false;
    solved[hours] = true;
    return true;
  }
  return TKusehydfile(hyd.c_str()) == 0;
}

// Quality steps the run takes: each hydraulic period of length h is
// crossed in ceil(h / qualStep) steps.
long qualitySteps(const std::vector<int>& periods, int qualStep) {
  long steps = 0;
  for (int h : periods) steps += (h + qualStep - 1) / qualStep;
  return steps;
}

void BM_QualityDma(benchmark::State& state) {
  const int hours = static_cast<int>(state.range(0));
  if (!openWithHydraulics(hours)) {
    TKclose();
    state.SkipWithError("cannot open DMA with its hydraulics");
    return;
  }
  queltah::Project& pr = queltah::theProject();
  std::vector<int> periods;
  double segmentsPerLink = 0.0;
  long longestChain = 0;
  for (auto _ : state) {
    periods.clear();
    if (TKopenQ() != 0 || TKinitQ(0) != 0) {
      state.SkipWithError("cannot open quality");
      break;
    }
    int tstep = 0;
    do {
      int t = 0;
      if (TKrunQ(&t) > 100 || TKnextQ(&tstep) > 100) {
        state.SkipWithError("quality run failed");
        break;
      }
      if (tstep > 0) periods.push_back(tstep);
    } while (tstep > 0);
    state.PauseTiming();
    long segments = 0;
    longestChain = 0;
    for (int k = 1; k <= pr.linkCount; ++k) {
      const long chain = static_cast<long>(queltah::slotSegments(pr, k));
      segments += chain;
      longestChain = std::max(longestChain, chain);
    }
    segmentsPerLink = static_cast<double>(segments) / pr.linkCount;
    TKcloseQ();
    state.ResumeTiming();
  }
  const long steps = qualitySteps(periods, pr.qualStep);
  state.counters["per_hour_s"] =
      benchmark::Counter(hours, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["steps_per_s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["periods"] = static_cast<double>(periods.size());
  state.counters["segs_per_link"] = segmentsPerLink;
  state.counters["segs_longest"] = static_cast<double>(longestChain);
  TKclose();
}

}  // namespace

BENCHMARK(BM_QualityDma)->Arg(12)->Arg(24)->Iterations(1)->Unit(benchmark::kSecond);
