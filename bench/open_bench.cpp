// open_bench - time to open a project (read, check and convert the input)
// for a public network and for generated grids of 10k, 100k and 1M
// junctions. The generated files are written once, into a scratch folder
// that is removed when the program ends.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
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

// The generated network of `junctions` junctions (seed 1), written on first use.
const std::string& generatedNetwork(long junctions) {
  static std::map<long, std::string> files;
  auto it = files.find(junctions);
  if (it != files.end()) return it->second;
  std::string path = scratch().file("grid_" + std::to_string(junctions) + ".inp");
  netgen::Options opt;
  opt.junctions = junctions;
  opt.seed = 1;
  if (!netgen::writeNetworkFile(path, opt)) path.clear();
  return files.emplace(junctions, path).first->second;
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
  openAndClose(state, generatedNetwork(junctions));
  state.counters["junctions"] = static_cast<double>(junctions);
}

}  // namespace

BENCHMARK(BM_OpenBwsn2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGenerated)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
// A single open of the million-junction grid takes minutes.
BENCHMARK(BM_OpenGenerated)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
