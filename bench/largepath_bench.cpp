// The literal solver against the large-network path (QTsetordering 1) at
// one thread and at more: per trial (assembly, factorisation and solve) on
// the networks of tests/data and on generated grid and real-like networks
// of 10k, 100k and 1M junctions; the stages of a run on the large path
// (open, ordering and symbolic factorisation, open + first solution, the
// whole 24-hour run); and the heap that the hydraulics take per node + link.
//
// Cases are named <stage>/<network>/<solver>, solver = literal, large1
// (one thread), large2, large4, large8, largeAll (as the hardware has) or
// large1to8 (1, 2, 4 and 8 threads in turn).
// Select with --benchmark_filter; the 1M literal cases are measured once
// each, and whole runs of the literal solver and of the 1M networks only
// where noted. The stages of a trial on the large path at 1M (assembly,
// factor, solve, updates: the flow update from new heads, status: the
// links' status checks) are measured on
// 1, 2, 4 and 8 threads: stage/<stage>/<network>/<solver>, and all of them
// with their ratios in one run: scaling/<network>.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "hydraulics/large_factor.h"
#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "bench/bench_networks.h"

namespace {

using bench::scratch;

// A network of tests/data, or a generated one, written on first use.
struct Input {
  std::string path;
  netgen::Layout layout = netgen::Layout::Grid;
  long junctions = 0;  // 0: path names the file
  std::string file() const { return junctions > 0 ? bench::generated(layout, junctions) : path; }
};

struct Solver {
  const char* name;
  int method;
  int threads;
};
constexpr Solver kLiteral{"literal", 0, 0};
constexpr Solver kLarge1{"large1", 1, 1};
constexpr Solver kLarge2{"large2", 1, 2};
constexpr Solver kLarge4{"large4", 1, 4};
constexpr Solver kLarge8{"large8", 1, 8};
constexpr Solver kLargeAll{"largeAll", 1, 0};
constexpr Solver kLargeEach{"large1to8", 1, 0};  // the thread counts in turn

bool choose(benchmark::State& state, const Solver& solver) {
  if (QTsetordering(solver.method) != 0 || QTsetthreads(solver.threads) != 0) {
    state.SkipWithError("solver not available");
    return false;
  }
  return true;
}

// Heap in use: small blocks and mapped large ones.
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::string reportFile() { return scratch("largepath_bench.rpt"); }

void closeAll() {
  TKcloseH();
  TKclose();
  QTsetordering(0);
  QTsetthreads(0);
}

// Opens the network and its hydraulics at the initial flows (a trial costs
// the same whatever the flows); false on an error.
bool openAtInitialFlows(benchmark::State& state, const std::string& input, const Solver& solver) {
  if (!choose(state, solver)) return false;
  if (TKopen(input.c_str(), reportFile().c_str(), "") > 100 || TKopenH() > 100 || TKinitH(0) > 100) {
    state.SkipWithError("cannot open the hydraulics");
    return false;
  }
  return true;
}

void sizeCounters(benchmark::State& state) {
  const queltah::Project& pr = queltah::theProject();
  state.counters["junctions"] = pr.junctionCount;
  state.counters["links"] = pr.linkCount;
}

// One trial: assembly, factorisation and solve.
void trial(benchmark::State& state, Input network, Solver solver) {
  const std::string input = network.file();
  if (!openAtInitialFlows(state, input, solver)) return closeAll();
  queltah::Project& pr = queltah::theProject();
  for (auto _ : state) {
    queltah::assembleMatrix(pr);
    if (queltah::solveSystem(pr) != 0) {
      state.SkipWithError("ill-conditioned");
      break;
    }
    benchmark::DoNotOptimize(pr.hyd.matrixRhs.data());
  }
  sizeCounters(state);
  closeAll();
}

#ifdef QUELTAH_HAVE_LARGE_PATH
// Opens the hydraulics on the large path and makes a first trial: its
// right-hand side before the solve, its heads set, and the flows before
// the update from them; false on an error.
bool firstTrial(benchmark::State& state, const std::string& input, const Solver& solver, std::vector<double>& rhs,
                std::vector<double>& flows) {
  if (!openAtInitialFlows(state, input, solver)) return false;
  queltah::Project& pr = queltah::theProject();
  queltah::HydraulicEngine& h = pr.hyd;
  if (!h.large) {
    state.SkipWithError("not on the large path");
    return false;
  }
  queltah::assembleMatrix(pr);
  rhs = h.matrixRhs;
  if (queltah::solveSystem(pr) != 0) {
    state.SkipWithError("ill-conditioned");
    return false;
  }
  for (int i = 1; i <= pr.junctionCount; ++i) pr.nodeHead[i] = h.matrixRhs[h.nodePosition[i]];
  flows = pr.linkFlow;
  // The emitters listed, as for the trials of an instant.
  queltah::listEmitters(pr);
  return true;
}

// One stage of a trial on the large path, repeated from the state of a
// first trial: "assembly" (assembleMatrix), "factor" (the numeric
// factorisation of the assembled matrix), "solve" (the substitutions),
// "updates" (the flow update from the solution's heads) or "status" (the
// links' status checks at those heads and flows).
void stage(benchmark::State& state, Input network, Solver solver, std::string which) {
  std::vector<double> rhs, flows;
  if (!firstTrial(state, network.file(), solver, rhs, flows)) return closeAll();
  queltah::Project& pr = queltah::theProject();
  queltah::HydraulicEngine& h = pr.hyd;
  for (auto _ : state) {
    if (which == "assembly") {
      queltah::assembleMatrix(pr);
    } else if (which == "factor") {
      benchmark::DoNotOptimize(queltah::factorLarge(*h.large, h.matrixDiagonal.data(), h.matrixOffDiagonal.data()));
    } else if (which == "status") {
      benchmark::DoNotOptimize(queltah::linkStatusCheck(pr));
    } else if (which == "solve") {
      state.PauseTiming();
      std::copy(rhs.begin(), rhs.end(), h.matrixRhs.begin());
      state.ResumeTiming();
      queltah::substituteLarge(*h.large, h.matrixRhs.data());
    } else {
      state.PauseTiming();
      std::copy(flows.begin(), flows.end(), pr.linkFlow.begin());
      state.ResumeTiming();
      benchmark::DoNotOptimize(queltah::newFlows(pr));
    }
  }
  state.counters["threads"] = h.large->updates.threads;
  if (which == "factor") {
    // The factorisation's floating-point operations, as a rate.
    const queltah::LargeFactor& f = *h.large;
    double madds = 0.0;
    for (int s = 0; s < f.supers; s++) {
      if (f.scalar[s]) {
        for (int p = f.first[s]; p < f.first[s + 1]; p++) {
          const double c = static_cast<double>(f.scalarStart[p + 1] - f.scalarStart[p]);
          madds += c * (c + 1.0) / 2.0;
        }
        continue;
      }
      const double k = f.first[s + 1] - f.first[s], m = static_cast<double>(f.rowStart[s + 1] - f.rowStart[s]);
      madds += k * m * m - k * k * m + k * k * k / 3.0;
    }
    state.counters["flops"] = benchmark::Counter(2.0 * madds, benchmark::Counter::kIsIterationInvariantRate);
  }
  sizeCounters(state);
  closeAll();
}

// The stages of a trial on 1, 2, 4 and 8 threads in one run, each thread
// count from its own opening of the hydraulics: the median of `repeats`
// calls of each stage (as `stage` times them, and "trial" = assembly,
// factorisation and solve), as <stage>_ms<t>, and one thread's time over
// t threads' as <stage>_x<t>.
void scaling(benchmark::State& state, Input network, Solver) {
  const std::string input = network.file();
  constexpr int repeats = 7;
  const char* stages[] = {"assembly", "factor", "solve", "updates", "status", "trial"};
  const int counts[] = {1, 2, 4, 8};
  double ms[4][6] = {};
  for (auto _ : state) {
    for (int c = 0; c < 4; c++) {
      std::vector<double> rhs, flows;
      if (!firstTrial(state, input, Solver{"large", 1, counts[c]}, rhs, flows)) return closeAll();
      queltah::Project& pr = queltah::theProject();
      queltah::HydraulicEngine& h = pr.hyd;
      for (int st = 0; st < 6; st++) {
        std::vector<double> times;
        for (int r = 0; r < repeats; r++) {
          if (st == 2) std::copy(rhs.begin(), rhs.end(), h.matrixRhs.begin());
          if (st == 3) std::copy(flows.begin(), flows.end(), pr.linkFlow.begin());
          const auto start = std::chrono::steady_clock::now();
          switch (st) {
            case 0: queltah::assembleMatrix(pr); break;
            case 1: benchmark::DoNotOptimize(queltah::factorLarge(*h.large, h.matrixDiagonal.data(), h.matrixOffDiagonal.data())); break;
            case 2: queltah::substituteLarge(*h.large, h.matrixRhs.data()); break;
            case 3: benchmark::DoNotOptimize(queltah::newFlows(pr)); break;
            case 4: benchmark::DoNotOptimize(queltah::linkStatusCheck(pr)); break;
            default:
              queltah::assembleMatrix(pr);
              benchmark::DoNotOptimize(queltah::solveSystem(pr));
          }
          times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        ms[c][st] = times[repeats / 2];
      }
      sizeCounters(state);
      closeAll();
    }
  }
  for (int c = 0; c < 4; c++) {
    for (int st = 0; st < 6; st++) {
      const std::string t = std::to_string(counts[c]);
      state.counters[std::string(stages[st]) + "_ms" + t] = ms[c][st];
      if (c > 0) state.counters[std::string(stages[st]) + "_x" + t] = ms[0][st] / ms[c][st];
    }
  }
}

// One-thread dgemm of n x n matrices from the large path's BLAS: the peak
// rate the factorisation is measured against.
void dgemmPeak(benchmark::State& state) {
  const queltah::BlasRoutines* blas = queltah::blasRoutines();
  if (blas == nullptr) {
    state.SkipWithError("no BLAS");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::vector<double> a(static_cast<size_t>(n) * n, 1.0 / 3.0), b(a), c(a);
  const double one = 1.0, minusOne = -1.0;
  for (auto _ : state) {
    blas->dgemm("N", "T", &n, &n, &n, &minusOne, a.data(), &n, b.data(), &n, &one, c.data(), &n);
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["flops"] = benchmark::Counter(2.0 * n * n * static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(dgemmPeak)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One block supernode's front of k columns and m rows on one thread: its
// entries set from a copy (as the factorisation clears and places them),
// its update cleared, and the front factored, by the kernel its size
// chooses. The times the symbolic phase's model of a supernode's cost is
// fitted to (front/k/u, u = m - k the rows below).
void front(benchmark::State& state) {
  const queltah::BlasRoutines* blas = queltah::blasRoutines();
  if (blas == nullptr) {
    state.SkipWithError("no BLAS");
    return;
  }
  const int k = static_cast<int>(state.range(0)), u = static_cast<int>(state.range(1)), m = k + u;
  queltah::LargeFactor f;
  f.blas = blas;
  std::vector<double> a(static_cast<size_t>(m) * k), l(a.size()), update(static_cast<size_t>(u) * u);
  for (int j = 0; j < k; j++) {
    for (int i = j; i < m; i++) a[static_cast<size_t>(j) * m + i] = i == j ? 4.0 * m : 1.0 / (1 + i + j);
  }
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), l.begin());
    std::fill(update.begin(), update.end(), 0.0);
    if (queltah::factorFront(f, l.data(), m, k, update.data(), 1) != 0) state.SkipWithError("not positive");
    benchmark::DoNotOptimize(update.data());
  }
  const double madds = static_cast<double>(k) * m * m - static_cast<double>(k) * k * m + static_cast<double>(k) * k * k / 3.0;
  state.counters["madds"] = madds;
  state.counters["entries"] = static_cast<double>(m) * k + static_cast<double>(u) * u;
}
// A child's update of u rows added into its parent's front of k = 8
// columns and m = u + 8 rows (the child's rows are the parent's first u):
// the cost per entry of the additions the merging model weighs.
void childUpdate(benchmark::State& state) {
  const int u = static_cast<int>(state.range(0)), k = 8, m = u + 8;
  queltah::LargeFactor f;
  f.first = {1, 2, 2 + k};
  f.rowStart = {0, 1 + u, 1 + u + m};
  f.rows.push_back(1);
  for (int i = 0; i < u; i++) f.rows.push_back(2 + i);
  for (int i = 0; i < m; i++) f.rows.push_back(2 + i);
  std::vector<int32_t> map(m + 2, 0);
  for (int i = 0; i < m; i++) map[2 + i] = i;
  std::vector<double> child(static_cast<size_t>(u) * u, 1.0), l(static_cast<size_t>(m) * k), update(static_cast<size_t>(m - k) * (m - k));
  for (auto _ : state) {
    queltah::extendAdd(f, 0, child.data(), map.data(), l.data(), m, k, update.data(), 1);
    benchmark::DoNotOptimize(update.data());
  }
  state.counters["entries"] = u * (u + 1) / 2.0;
}
BENCHMARK(childUpdate)->Arg(4)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK(front)
    ->ArgsProduct({{1, 2, 4, 8, 16, 32, 64, 128}, {0, 4, 16, 64, 256}})
    ->Unit(benchmark::kMicrosecond);
#else
void stage(benchmark::State& state, Input, Solver, std::string) { state.SkipWithError("solver not available"); }
void scaling(benchmark::State& state, Input, Solver) { state.SkipWithError("solver not available"); }
#endif

// Reading the input file.
void open(benchmark::State& state, Input network, Solver solver) {
  const std::string input = network.file();
  for (auto _ : state) {
    if (TKopen(input.c_str(), reportFile().c_str(), "") > 100) state.SkipWithError("cannot open");
    state.PauseTiming();
    sizeCounters(state);
    TKclose();
    state.ResumeTiming();
  }
}

// Opening the hydraulics: the ordering and the symbolic factorisation.
void ordering(benchmark::State& state, Input network, Solver solver) {
  const std::string input = network.file();
  if (!choose(state, solver)) return;
  if (TKopen(input.c_str(), reportFile().c_str(), "") > 100) {
    state.SkipWithError("cannot open");
    return closeAll();
  }
  for (auto _ : state) {
    if (TKopenH() > 100) state.SkipWithError("cannot open the hydraulics");
    state.PauseTiming();
    TKcloseH();
    state.ResumeTiming();
  }
  sizeCounters(state);
  closeAll();
}

// Open + first solution, and the heap the hydraulics hold then per node +
// link (after the first solution, so that the factor and the work areas of
// the factorisation are counted).
void openAndFirstSolution(benchmark::State& state, Input network, Solver solver) {
  const std::string input = network.file();
  if (!choose(state, solver)) return;
  double bytes = 0.0;
  for (auto _ : state) {
    if (TKopen(input.c_str(), reportFile().c_str(), "") > 100) state.SkipWithError("cannot open");
    state.PauseTiming();
    const size_t opened = heapInUse();
    state.ResumeTiming();
    int t = 0;
    if (TKopenH() > 100 || TKinitH(0) > 100 || TKrunH(&t) > 100) state.SkipWithError("first instant fails");
    state.PauseTiming();
    const queltah::Project& pr = queltah::theProject();
    bytes = (static_cast<double>(heapInUse()) - static_cast<double>(opened)) /
            (pr.nodeCount + pr.linkCount);
    sizeCounters(state);
    TKcloseH();
    TKclose();
    state.ResumeTiming();
  }
  state.counters["hydBytesPerNodeLink"] = bytes;
  closeAll();
}

// The whole run, opening left out: TKopenH, TKinitH, then TKrunH and
// TKnextH over every instant, as TKsolveH does, counting the instants.
void wholeRun(benchmark::State& state, Input network, Solver solver) {
  const std::string input = network.file();
  if (!choose(state, solver)) return;
  for (auto _ : state) {
    state.PauseTiming();
    if (TKopen(input.c_str(), reportFile().c_str(), "") > 100) state.SkipWithError("cannot open");
    state.ResumeTiming();
    const bench::HydraulicRun run = bench::runHydraulics();
    TKcloseH();
    state.PauseTiming();
    state.counters["warning"] = run.warning;
    state.counters["instants"] = run.instants;
    sizeCounters(state);
    TKclose();
    state.ResumeTiming();
    if (run.code > 100) state.SkipWithError("the run fails");
  }
  closeAll();
}

using Stage = void (*)(benchmark::State&, Input, Solver);

void add(const std::string& stage, Stage fn, const std::string& network, const Input& input,
         const Solver& solver, int iterations, benchmark::TimeUnit unit) {
  auto* b = benchmark::RegisterBenchmark((stage + "/" + network + "/" + solver.name).c_str(), fn, input, solver);
  b->Unit(unit)->UseRealTime();
  if (iterations > 0) b->Iterations(iterations);
}

const int registered = [] {
  using benchmark::kMillisecond;
  using benchmark::kSecond;
  // Real networks: per trial, literal against the large path.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QUELTAH_TEST_DATA)) {
    if (entry.path().extension() == ".inp") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const Input input{std::string(QUELTAH_TEST_DATA) + "/" + name + ".inp"};
    for (const Solver& s : {kLiteral, kLarge1, kLarge4}) add("trial", trial, name, input, s, 0, kMillisecond);
  }
  // Generated networks.
  for (netgen::Layout layout : {netgen::Layout::Grid, netgen::Layout::Real}) {
    const std::string kind = layout == netgen::Layout::Grid ? "grid" : "real";
    for (long n : {10000L, 100000L, 1000000L}) {
      const std::string name = kind + std::to_string(n / 1000) + "k";
      const Input input{"", layout, n};
      const bool huge = n == 1000000L;
      add("trial", trial, name, input, kLiteral, huge ? 1 : 0, kMillisecond);
      for (const Solver& s : {kLarge1, kLarge4, kLargeAll}) add("trial", trial, name, input, s, huge ? 5 : 0, kMillisecond);
      if (huge) {
        for (const Solver& s : {kLarge2, kLarge8}) add("trial", trial, name, input, s, 5, kMillisecond);
        add("scaling", scaling, name, input, kLargeEach, 1, kSecond);
        for (const char* which : {"assembly", "factor", "solve", "updates", "status"}) {
          for (const Solver& s : {kLarge1, kLarge2, kLarge4, kLarge8}) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string("stage/") + which + "/" + name + "/" + s.name).c_str(), stage, input, s, std::string(which));
            b->Unit(kMillisecond)->UseRealTime()->Iterations(5);
          }
        }
      }
      add("open", open, name, input, kLiteral, huge ? 1 : 3, kMillisecond);
      add("ordering", ordering, name, input, kLiteral, huge ? 1 : 3, kMillisecond);
      add("ordering", ordering, name, input, kLarge1, huge ? 1 : 3, kMillisecond);
      add("firstSolution", openAndFirstSolution, name, input, kLarge1, 1, kMillisecond);
      add("firstSolution", openAndFirstSolution, name, input, kLarge4, 1, kMillisecond);
      if (!huge) add("firstSolution", openAndFirstSolution, name, input, kLiteral, 1, kMillisecond);
      // Whole runs: at 1M only the real-like network on one thread (the
      // growth exponent); the literal solver up to 100k.
      if (!huge) {
        for (const Solver& s : {kLarge1, kLarge4}) add("wholeRun", wholeRun, name, input, s, 1, kSecond);
        add("wholeRun", wholeRun, name, input, kLiteral, 1, kSecond);
      } else if (layout == netgen::Layout::Real) {
        for (const Solver& s : {kLarge1, kLarge2, kLarge4, kLarge8}) add("wholeRun", wholeRun, name, input, s, 1, kSecond);
      }
    }
  }
  return 0;
}();

}  // namespace
