// open_bench - time to open a project (read, check and convert the input)
// for a public network and for generated networks of 10k, 100k and 1M
// junctions in both layouts (grid, real), and the growth exponent of the
// open time from 10k to 100k to 1M junctions. The generated files are
// written once, into a scratch folder that is removed when the program ends.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <system_error>
#include <unistd.h>

#include "queltah.h"
#include "tools/netgen.h"

namespace {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = fs::temp_directory_path() / ("queltah_open_bench_" + std::to_string(getpid()));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

ScratchFolder& scratch() {
  static ScratchFolder folder;
  return folder;
}

// The generated network of `junctions` junctions (seed 1) in a layout
// (0 grid, 1 real), written on first use.
const std::string& generatedNetwork(long junctions, int layout = 0) {
  static std::map<std::pair<long, int>, std::string> files;
  const auto key = std::make_pair(junctions, layout);
  auto it = files.find(key);
  if (it != files.end()) return it->second;
  std::string path =
      scratch().file(std::string(layout ? "real_" : "grid_") + std::to_string(junctions) + ".inp");
  netgen::Options opt;
  opt.junctions = junctions;
  opt.seed = 1;
  opt.layout = layout ? netgen::Layout::Real : netgen::Layout::Grid;
  if (!netgen::writeNetworkFile(path, opt)) path.clear();
  return files.emplace(key, path).first->second;
}

// Seconds of one open and close, the best of `runs`; negative on failure.
double timedOpen(const std::string& input, int runs) {
  const std::string report = scratch().file("growth.rpt");
  double best = -1.0;
  for (int r = 0; r < runs; r++) {
    const auto start = std::chrono::steady_clock::now();
    const int code = TKopen(input.c_str(), report.c_str(), "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TKclose();
    if (code > 100) return -1.0;
    if (best < 0.0 || seconds < best) best = seconds;
  }
  return best;
}

void openAndClose(benchmark::State& state, const std::string& input) {
  if (input.empty()) {
    state.SkipWithError("no input file");
    return;
  }
  const std::string report = scratch().file("open.rpt");
  for (auto _ : state) {
    int code = TKopen(input.c_str(), report.c_str(), "");
    state.PauseTiming();
    TKclose();
    if (code > 100) {
      state.SkipWithError(("TKopen returned " + std::to_string(code)).c_str());
      break;
    }
    state.ResumeTiming();
  }
  std::error_code ec;
  auto bytes = fs::file_size(input, ec);
  if (!ec) state.counters["MB"] = static_cast<double>(bytes) / 1.0e6;
}

void BM_OpenBwsn2(benchmark::State& state) {
  openAndClose(state, std::string(QUELTAH_TEST_DATA) + "/bwsn2.inp");
}

void BM_OpenGenerated(benchmark::State& state) {
  const long junctions = static_cast<long>(state.range(0));
  openAndClose(state, generatedNetwork(junctions, static_cast<int>(state.range(1))));
  state.counters["junctions"] = static_cast<double>(junctions);
}

// Open times at 10k, 100k and 1M junctions of one layout, and the exponent
// e of time ~ junctions^e over each tenfold step.
void BM_OpenGrowth(benchmark::State& state) {
  const int layout = static_cast<int>(state.range(0));
  const long sizes[] = {10000, 100000, 1000000};
  const int runs[] = {5, 3, 1};
  double seconds[3] = {0, 0, 0};
  for (auto _ : state) {
    for (int i = 0; i < 3; i++) {
      state.PauseTiming();
      const std::string& input = generatedNetwork(sizes[i], layout);
      state.ResumeTiming();
      seconds[i] = timedOpen(input, runs[i]);
      if (seconds[i] <= 0.0) {
        state.SkipWithError("open failed");
        return;
      }
    }
  }
  state.counters["s_10k"] = seconds[0];
  state.counters["s_100k"] = seconds[1];
  state.counters["s_1M"] = seconds[2];
  state.counters["exp_10k_100k"] = std::log10(seconds[1] / seconds[0]);
  state.counters["exp_100k_1M"] = std::log10(seconds[2] / seconds[1]);
}

}  // namespace

BENCHMARK(BM_OpenBwsn2)->Unit(benchmark::kMillisecond);
// Arguments: junctions, layout (0 grid, 1 real).
BENCHMARK(BM_OpenGenerated)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
// A single open of the million-junction grid takes minutes.
BENCHMARK(BM_OpenGenerated)->Args({1000000, 0})->Args({1000000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGrowth)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
