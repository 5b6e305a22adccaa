// pattern_open_bench - time to open a network with one demand pattern per
// junction (and a pump curve per fifth): 30k, 100k, 300k and 1M junctions. Pattern
// and curve IDs are found through an index, so the time grows linearly.
// The files are written once, into a scratch folder removed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "queltah.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
  static const fs::path path = fs::temp_directory_path() / ("queltah_pattern_bench_" + std::to_string(getpid()));
  static const bool made = fs::create_directories(path);
  (void)made;
  return path;
}

struct RemoveScratch {
  ~RemoveScratch() {
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
  }
} removeScratch;

// A chain of n junctions from a reservoir, each with its own pattern, and
// beside each fifth pipe a pump with its own head curve.
const std::string& network(long n) {
  static std::map<long, std::string> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  const std::string path = (scratch() / ("patterns_" + std::to_string(n) + ".inp")).string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "[RESERVOIRS]\nR 200\n[JUNCTIONS]\n");
  for (long i = 1; i <= n; ++i) std::fprintf(f, "J%ld 10 1 PAT%ld\n", i, i);
  std::fprintf(f, "[PIPES]\n");
  std::fprintf(f, "P1 R J1 100 12 100\n");
  for (long i = 2; i <= n; ++i) std::fprintf(f, "P%ld J%ld J%ld 100 12 100\n", i, i - 1, i);
  std::fprintf(f, "[PUMPS]\n");
  for (long i = 5; i <= n; i += 5) std::fprintf(f, "U%ld J%ld J%ld HEAD C%ld\n", i, i - 1, i, i);
  std::fprintf(f, "[PATTERNS]\n");
  for (long i = 1; i <= n; ++i) std::fprintf(f, "PAT%ld 1.0 1.2 0.8\n", i);
  std::fprintf(f, "[CURVES]\n");
  for (long i = 5; i <= n; i += 5) std::fprintf(f, "C%ld 1000 10\n", i);
  std::fclose(f);
  return files.emplace(n, path).first->second;
}

void BM_OpenWithAPatternPerJunction(benchmark::State& state) {
  const std::string& input = network(state.range(0));
  const std::string report = (scratch() / "open.rpt").string();
  for (auto _ : state) {
    const int code = TKopen(input.c_str(), report.c_str(), "");
    TKclose();
    if (code > 100) {
      state.SkipWithError("the network did not open");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenWithAPatternPerJunction)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
