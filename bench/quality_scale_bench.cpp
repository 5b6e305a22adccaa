// quality_scale_bench - how the quality replay grows with the simulated
// duration and with the network, water age throughout.
//
// quality/dma/<hours>: the DMA network (water age, one-minute quality step,
// bursts of one-second hydraulic periods) run for <hours>. The hydraulics
// are solved first (not timed; QUELTAH_BENCH_HYD=<file> keeps them in that
// file and uses it again in later runs), then the replay alone is timed
// (open, initialise, run and next to the end, close) in CPU time. A table
// on standard output gives, for every simulated hour, the hydraulic
// periods, the replay's seconds, the live segments (mean and longest per
// link) and the resident memory. The counters give the seconds per
// simulated hour at 12, 24, 48 and 168 h as far as the run goes, the
// resident memory and live segments at those hours, the replay's peak
// resident memory above what was resident before it, the bytes of the
// segment arena and of the water-age log (the engine's memory that grows
// with the run) per live segment at the peak, and the exponents of
// time ~ hours^e.
//
// quality/dma/168/stepped: 168 h without a hydraulics file of 30-40 GB. A
// second project steps the hydraulics one instant ahead of the replay and
// writes them to its scratch file, which the replay reads as it grows; the
// part of the file the replay has read is given back to the file system
// (a hole punched in it), so the file never holds more than a few records
// on disk. The replay alone is timed, as above.
//
// quality/real/<junctions>/<hours>: a generated real-like network, water
// age for <hours>, the replay timed the same way; quality/real/exponents
// gives the exponents of time ~ junctions^e between the sizes run before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <functional>

#include "bench/bench_networks.h"
#include "network/project.h"
#include "quality/quality.h"
#include "queltah.h"
#include "queltah_projects.h"

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Resident memory now and its peak, in MB, from /proc/self/status.
double statusMegabytes(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0.0;
  char line[256];
  double kb = 0.0;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, n) == 0) kb = std::atof(line + n + 1);
  }
  std::fclose(f);
  return kb / 1024.0;
}
double residentMegabytes() { return statusMegabytes("VmRSS"); }
double peakMegabytes() { return statusMegabytes("VmHWM"); }
// Starts the peak resident memory again from what is resident now.
void resetPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return;
  std::fputs("5", f);
  std::fclose(f);
}

struct Sample {
  int hour = 0;
  long periods = 0;      // hydraulic periods that began in the hour
  long steps = 0;        // quality steps in them
  double seconds = 0.0;  // replay CPU seconds up to the end of the hour
  size_t segments = 0;   // live segments in links and tanks
  size_t longest = 0;    // longest link
  size_t added = 0;      // segments added in the hour
  double residentMb = 0.0;
  double arenaMb = 0.0;   // pages of the segment arena
  double ageLogMb = 0.0;  // the water-age log's arrays
};

// Bytes the water-age log holds (capacities: what it keeps between restarts).
double ageLogMegabytes(const queltah::AgeLog& log) {
  size_t bytes = (log.hours.capacity() + log.sums.capacity()) * sizeof(double);
  for (const queltah::AgeBinade& b : log.binades) bytes += b.prefix.capacity() * sizeof(uint64_t);
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}
double arenaMegabytes(const queltah::SegmentArena& a) {
  return static_cast<double>(a.pages.size()) * queltah::kArenaPagePlaces * sizeof(queltah::SegmentRecord) /
         (1024.0 * 1024.0);
}

// Replays the quality of the open project, whose hydraulics are saved,
// sampling every simulated hour; false on an error. `supply`, when given,
// is called (untimed) before each hydraulic period is read, to make sure it
// is in the file; it selects the replay's project again before returning.
bool replay(std::vector<Sample>& samples, double* peakAboveMb, const std::function<bool()>& supply = nullptr) {
  queltah::Project& pr = queltah::theProject();
  const double residentBefore = residentMegabytes();
  resetPeak();
  double spent = 0.0;
  double started = cpuSeconds();
  if (TKopenQ() != 0 || TKinitQ(0) != 0) return false;
  int tstep = 0;
  long periods = 0, steps = 0;
  size_t addedBefore = 0;
  int nextHour = 1;
  do {
    int t = 0;
    if (supply) {
      spent += cpuSeconds() - started;
      if (!supply()) return false;
      started = cpuSeconds();
    }
    if (TKrunQ(&t) > 100 || TKnextQ(&tstep) > 100) return false;
    ++periods;
    if (tstep > 0) steps += pr.qualStep > 0 ? (tstep + pr.qualStep - 1) / pr.qualStep : 1;
    const int now = pr.qual.qualTime;
    if (now >= nextHour * 3600 || tstep == 0) {
      spent += cpuSeconds() - started;
      Sample s;
      s.hour = now / 3600;
      s.periods = periods;
      s.steps = steps;
      s.seconds = spent;
      const int slots = pr.linkCount + pr.tankCount;
      for (int k = 1; k <= slots; ++k) {
        const size_t n = queltah::slotSegments(pr, k);
        s.segments += n;
        if (k <= pr.linkCount) s.longest = std::max(s.longest, n);
      }
      s.added = pr.qual.segmentsAdded - addedBefore;
      addedBefore = pr.qual.segmentsAdded;
      s.residentMb = residentMegabytes();
      s.arenaMb = arenaMegabytes(pr.qual.arena);
      s.ageLogMb = ageLogMegabytes(pr.qual.ageLog);
      samples.push_back(s);
      // Progress on standard error: a long run that is stopped still tells.
      std::fprintf(stderr, "hour %d: %.3f s, %zu segments, %.1f MB resident, %.1f MB arena\n", s.hour, s.seconds,
                   s.segments, s.residentMb, s.arenaMb);
      periods = steps = 0;
      nextHour = s.hour + 1;
      started = cpuSeconds();
    }
  } while (tstep > 0);
  TKcloseQ();
  spent += cpuSeconds() - started;
  samples.back().seconds = spent;
  *peakAboveMb = peakMegabytes() - residentBefore;
  return true;
}

// Opens the network for a water-age run of `hours` with its hydraulics.
bool openWithHydraulics(const std::string& input, int hours, const char* keep) {
  if (TKopen(input.c_str(), bench::scratch("quality_scale.rpt").c_str(), "") > 100) return false;
  TKsettimeparam(TK_DURATION, hours * 3600);
  TKsetqualtype(TK_AGE, "", "", "");
  if (keep != nullptr && *keep != '\0') {
    if (std::FILE* f = std::fopen(keep, "rb")) {
      std::fclose(f);
      return TKusehydfile(keep) == 0;
    }
  }
  if (TKsolveH() > 100) return false;
  return keep == nullptr || *keep == '\0' || TKsavehydfile(keep) == 0;
}

// The benchmark's iteration: the network with its hydraulics, then the
// sampled replay. False when there is nothing to report.
bool timedReplay(benchmark::State& state, const std::string& input, int hours, const char* keep,
                 std::vector<Sample>& samples, double* peak, int* links) {
  for (auto _ : state) {
    if (!openWithHydraulics(input, hours, keep)) {
      TKclose();
      state.SkipWithError("cannot open the network with its hydraulics");
      return false;
    }
    *links = queltah::theProject().linkCount;
    samples.clear();
    if (!replay(samples, peak)) state.SkipWithError("the quality run failed");
    TKclose();
  }
  return !samples.empty();
}

void printTable(const char* title, const std::vector<Sample>& samples, int links) {
  std::printf("%s\n%6s %8s %8s %10s %10s %10s %9s %8s %9s %9s %9s\n", title, "hour", "periods", "steps",
              "s_in_hour", "added", "segments", "per_link", "longest", "rss_MB", "arena_MB", "agelog_MB");
  double before = 0.0;
  for (const Sample& s : samples) {
    const double spent = s.seconds - before;
    std::printf("%6d %8ld %8ld %10.3f %10zu %10zu %9.2f %8zu %9.1f %9.1f %9.2f\n", s.hour, s.periods, s.steps, spent,
                s.added, s.segments, static_cast<double>(s.segments) / links, s.longest, s.residentMb, s.arenaMb,
                s.ageLogMb);
    before = s.seconds;
  }
  std::fflush(stdout);
}

// Least-squares fit of each hour's seconds to a * steps + b * segments
// added, over the hours [from, to): if a and b stay the same from the early
// hours to the late ones, the time grows only as the steps and the added
// segments do.
bool fitHours(const std::vector<Sample>& samples, size_t from, size_t to, double* a, double* b) {
  double xx = 0, xy = 0, yy = 0, xt = 0, yt = 0, before = from > 0 ? samples[from - 1].seconds : 0.0;
  for (size_t i = from; i < to && i < samples.size(); ++i) {
    const double x = static_cast<double>(samples[i].steps), y = static_cast<double>(samples[i].added);
    const double t = samples[i].seconds - before;
    before = samples[i].seconds;
    xx += x * x;
    xy += x * y;
    yy += y * y;
    xt += x * t;
    yt += y * t;
  }
  const double det = xx * yy - xy * xy;
  if (!(det > 0.0)) return false;
  *a = (xt * yy - yt * xy) / det;
  *b = (yt * xx - xt * xy) / det;
  return true;
}

// The counters of a duration run: seconds per hour, memory and segments at
// the marked hours, the exponents, the peak and the fit.
void reportDuration(benchmark::State& state, const std::vector<Sample>& samples, double peak, int links,
                    const std::string& title) {
  printTable(title.c_str(), samples, links);
  std::map<int, double> perHour;
  for (int mark : {12, 24, 48, 168}) {
    for (const Sample& s : samples) {
      if (s.hour != mark) continue;
      const std::string h = std::to_string(mark) + "h";
      perHour[mark] = s.seconds / mark;
      state.counters["s_per_hour_" + h] = s.seconds / mark;
      state.counters["rss_MB_" + h] = s.residentMb;
      state.counters["segments_" + h] = static_cast<double>(s.segments);
      state.counters["segments_per_link_" + h] = static_cast<double>(s.segments) / links;
    }
  }
  for (auto a = perHour.begin(); a != perHour.end(); ++a) {
    for (auto b = std::next(a); b != perHour.end(); ++b) {
      // time ~ hours^e, from the cumulative times at two durations
      const double e = std::log((b->second * b->first) / (a->second * a->first)) /
                       std::log(static_cast<double>(b->first) / a->first);
      state.counters["exp_" + std::to_string(a->first) + "_" + std::to_string(b->first)] = e;
    }
  }
  state.counters["peak_MB"] = peak;
  // The engine's growing memory against the most segments alive at an hour.
  size_t most = 0;
  double arena = 0.0, ageLog = 0.0;
  for (const Sample& s : samples) {
    most = std::max(most, s.segments);
    arena = std::max(arena, s.arenaMb);
    ageLog = std::max(ageLog, s.ageLogMb);
  }
  if (most > 0) {
    state.counters["arena_B_per_segment"] = arena * 1024.0 * 1024.0 / static_cast<double>(most);
    state.counters["agelog_B_per_segment"] = ageLog * 1024.0 * 1024.0 / static_cast<double>(most);
  }
  // The fit over the first and the second half of the run.
  const size_t half = samples.size() / 2;
  double a = 0, b = 0;
  if (fitHours(samples, 0, half, &a, &b)) {
    state.counters["us_per_step_early"] = 1e6 * a;
    state.counters["us_per_added_early"] = 1e6 * b;
  }
  if (fitHours(samples, half, samples.size(), &a, &b)) {
    state.counters["us_per_step_late"] = 1e6 * a;
    state.counters["us_per_added_late"] = 1e6 * b;
  }
}

std::string dmaInput() { return std::string(QUELTAH_TEST_DATA) + "/long/dma.inp"; }

void dmaDuration(benchmark::State& state, int hours) {
  std::vector<Sample> samples;
  double peak = 0.0;
  int links = 1;
  if (!timedReplay(state, dmaInput(), hours, std::getenv("QUELTAH_BENCH_HYD"), samples, &peak, &links)) return;
  reportDuration(state, samples, peak, links, "dma, water age, " + std::to_string(hours) + " h");
}

// The replay with its hydraulics stepped alongside in a second project (see
// the top of the file); false on an error.
bool steppedReplay(const std::string& input, int hours, std::vector<Sample>& samples, double* peak, int* links) {
  QTproject* hyd = nullptr;
  QTproject* qual = nullptr;
  if (QTcreateproject(&hyd) != 0 || QTcreateproject(&qual) != 0) return false;
  bool ok = false;
  QTuseproject(hyd);
  const bool hydOpen = TKopen(input.c_str(), bench::scratch("quality_stepped_h.rpt").c_str(), "") <= 100 &&
                       TKsettimeparam(TK_DURATION, hours * 3600) == 0 && TKopenH() == 0 && TKinitH(1) == 0;
  queltah::Project& hp = queltah::theProject();
  if (hydOpen && hp.hydFile != nullptr) {
    const std::string hydName = hp.hydFileName;
    QTuseproject(qual);
    if (TKopen(input.c_str(), bench::scratch("quality_stepped_q.rpt").c_str(), "") <= 100 &&
        TKsettimeparam(TK_DURATION, hours * 3600) == 0 && TKsetqualtype(TK_AGE, "", "", "") == 0 &&
        TKusehydfile(hydName.c_str()) == 0) {
      *links = queltah::theProject().linkCount;
      std::FILE* readFile = queltah::theProject().hydFile;
      const int writtenFd = fileno(hp.hydFile);
      constexpr long kGiveBack = 256L << 20;
      long punched = 0;
      int hstep = 1;
      auto supply = [&]() {
        bool good = true;
        if (hstep > 0) {
          QTuseproject(hyd);
          int t = 0;
          good = TKrunH(&t) <= 100 && TKnextH(&hstep) <= 100 && std::fflush(hp.hydFile) == 0;
          QTuseproject(qual);
        }
        const long read = std::ftell(readFile) & ~((1L << 20) - 1);
        if (good && read - punched >= kGiveBack) {
          good = fallocate(writtenFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, read) == 0;
          punched = read;
        }
        return good;
      };
      ok = replay(samples, peak, supply);
    }
    TKclose();
    QTuseproject(hyd);
    TKcloseH();
  }
  TKclose();
  QTuseproject(nullptr);
  QTdeleteproject(qual);
  QTdeleteproject(hyd);
  return ok;
}

void dmaStepped(benchmark::State& state, int hours) {
  std::vector<Sample> samples;
  double peak = 0.0;
  int links = 1;
  for (auto _ : state) {
    samples.clear();
    if (!steppedReplay(dmaInput(), hours, samples, &peak, &links)) state.SkipWithError("the stepped run failed");
  }
  if (samples.empty()) return;
  reportDuration(state, samples, peak, links, "dma, water age, " + std::to_string(hours) + " h, stepped");
}

struct SizeFigures {
  double perHour = 0.0;
  double segments = 0.0;
};
std::map<long, SizeFigures>& sizeResults() {
  static std::map<long, SizeFigures> r;
  return r;
}

void realSize(benchmark::State& state, long junctions, int hours) {
  const std::string& input = bench::generated(netgen::Layout::Real, junctions);
  std::vector<Sample> samples;
  double peak = 0.0;
  int links = 1;
  if (input.empty() || !timedReplay(state, input, hours, nullptr, samples, &peak, &links)) return;
  printTable(("real " + std::to_string(junctions) + ", water age, " + std::to_string(hours) + " h").c_str(),
             samples, links);
  const Sample& end = samples.back();
  SizeFigures f;
  f.perHour = end.seconds / hours;
  f.segments = static_cast<double>(end.segments);
  sizeResults()[junctions] = f;
  state.counters["s_per_hour"] = f.perHour;
  state.counters["us_per_link_hour"] = 1e6 * f.perHour / links;
  state.counters["segments_per_link"] = f.segments / links;
  state.counters["peak_MB"] = peak;
  if (end.segments > 0) state.counters["arena_B_per_segment"] = end.arenaMb * 1024.0 * 1024.0 / f.segments;
}

void sizeExponents(benchmark::State& state) {
  for (auto _ : state) {
  }
  const auto& r = sizeResults();
  if (r.size() < 2) {
    state.SkipWithError("run two sizes first");
    return;
  }
  for (auto a = r.begin(); std::next(a) != r.end(); ++a) {
    const auto b = std::next(a);
    const double ratio = static_cast<double>(b->first) / a->first;
    const std::string step = "_" + std::to_string(a->first / 1000) + "k_" + std::to_string(b->first / 1000) + "k";
    state.counters["time" + step] = std::log(b->second.perHour / a->second.perHour) / std::log(ratio);
    state.counters["segments" + step] = std::log(b->second.segments / a->second.segments) / std::log(ratio);
  }
}

const int registered = [] {
  for (int hours : {12, 24, 48, 168}) {
    benchmark::RegisterBenchmark(("quality/dma/" + std::to_string(hours)).c_str(), dmaDuration, hours)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  // 12 h stepped gives the same segments as 12 h from a file: a check of the stepping.
  for (int hours : {12, 168}) {
    benchmark::RegisterBenchmark(("quality/dma/" + std::to_string(hours) + "/stepped").c_str(), dmaStepped, hours)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  // Every size for the same simulated hours, so that the exponents compare like with like.
  const std::pair<long, int> sizes[] = {{10000, 12}, {100000, 12}, {1000000, 12}};
  for (const auto& s : sizes) {
    const std::string size = s.first == 1000000L ? "1M" : std::to_string(s.first / 1000) + "k";
    benchmark::RegisterBenchmark(("quality/real/" + size + "/" + std::to_string(s.second)).c_str(), realSize,
                                 s.first, s.second)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  benchmark::RegisterBenchmark("quality/real/exponents", sizeExponents)->Iterations(1);
  return 0;
}();

}  // namespace
