// netgen.h - generator of synthetic network input files of any size.
//
// Two layouts. The grid layout is a looped grid of junctions with service
// connections of realistic diameter, length and roughness, supplied by
// pumped reservoirs and balanced by elevated tanks spread evenly over the
// grid, so that every part of it lies near a source. The real layout keeps
// the same junctions, valves and data but is laid out as real systems are:
// the pipes are a random spanning tree of the street lattice (mains
// branching into dead-end service lines) closed by sparse loops, about one
// in five of the remaining street links, so that nodes have 2.2 to 2.5
// links on average; the lattice is cut into districts of about 1,000
// junctions, each fed at its inlet by a lattice of transmission mains; every
// pipe is sized for the peak demand it carries. Sources, tanks, pumps and
// their controls follow the surveyed public networks (see realSources and
// the tank, riser and control sections below). Both carry 24-hour demand
// patterns, pump head and efficiency curves, valves of every kind (each
// beside a parallel pipe, off the grid), simple controls, a few rules and
// energy data. The same options and seed always give the same file, byte
// for byte.
//
// Hydraulic sizing: a pump lifts a reservoir at 60 ft to about 230 ft at its
// design flow, the tanks float between 205 and 235 ft and the ground lies
// between about 75 and 165 ft, so pressures stay between roughly 20 and 95
// psi (in the real layout of a million junctions, under 1% of them fall to
// 13 to 20 psi in the peak hour, far from the mains). In the grid layout
// there is one source, a pumped reservoir or a tank, per 1,000 junctions,
// with wider mains within a few steps of it. Every valve sits on a loop, so
// a valve that closes never cuts a junction off.
//
// Only the standard library is used; the header is shared by the netgen
// program and the reading benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace netgen {

enum class Layout { Grid, Real };

struct Options {
  long junctions = 100;  // total junctions, grid and valve loops together
  uint64_t seed = 1;
  Layout layout = Layout::Grid;
};

// Smallest network the layout supports.
constexpr long kMinJunctions = 100;

namespace detail {

// splitmix64: a fixed generator, so output does not depend on the
// standard library's distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  long below(long n) { return static_cast<long>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// Grid position of a junction: row-major, the last row may be partial.
struct Grid {
  long count = 0, rows = 0, cols = 0;
  long index(long r, long c) const { return r * cols + c; }  // 0-based
  bool exists(long r, long c) const {
    return r >= 0 && c >= 0 && c < cols && index(r, c) < count;
  }
};

constexpr const char* kValveKinds[] = {"PRV", "PSV", "PBV", "FCV", "TCV", "GPV"};
constexpr int kValveKindCount = 6;

// 24 hourly multipliers of the three demand patterns: residential,
// commercial, industrial.
constexpr double kPatterns[3][24] = {
    {0.50, 0.45, 0.42, 0.40, 0.45, 0.60, 0.95, 1.35, 1.50, 1.30, 1.15, 1.10,
     1.10, 1.05, 1.00, 1.00, 1.05, 1.20, 1.45, 1.55, 1.40, 1.10, 0.80, 0.60},
    {0.40, 0.40, 0.40, 0.40, 0.45, 0.55, 0.80, 1.20, 1.50, 1.60, 1.60, 1.55,
     1.45, 1.50, 1.55, 1.50, 1.40, 1.20, 0.90, 0.70, 0.55, 0.50, 0.45, 0.40},
    {0.80, 0.80, 0.80, 0.80, 0.85, 0.90, 1.10, 1.20, 1.20, 1.20, 1.20, 1.15,
     1.10, 1.15, 1.20, 1.20, 1.20, 1.10, 1.00, 0.95, 0.90, 0.85, 0.80, 0.80}};


// Smallest standard size (in) of `sizes` whose velocity at a peak flow of
// `cfs` stays at or under `velocity` ft/s; the largest size when none does.
template <size_t N>
int pipeSize(double cfs, double velocity, const int (&sizes)[N]) {
  for (int d : sizes) {
    const double area = 3.14159265358979 * (d / 24.0) * (d / 24.0);
    if (cfs / area <= velocity) return d;
  }
  return sizes[N - 1];
}

constexpr double kGpmPerCfs = 448.831;
constexpr int kServiceSizes[] = {6, 8, 10, 12, 16, 20, 24, 30, 36, 42, 48};
constexpr int kTrunkSizes[] = {6, 8, 10, 12, 16, 20, 24, 30, 36, 42, 48, 54, 60, 72, 84, 96, 108, 120, 144};
// The flow (gpm, daily average) one source can send out: a 144-in main at
// 3 ft/s in the peak hour, taken as twice the average.
constexpr double kSourceCapacity = 3.14159265358979 * 36.0 * 3.0 / 2.0 * kGpmPerCfs;

// Pipes of the real layout between lattice junctions, in lattice order
// (each junction's right then lower neighbour): the links of a random
// spanning tree plus about `loopShare` of the other lattice links, each
// with the diameter (in) it needs. Uses its own generator, so the other
// sections draw the same numbers in both layouts.
struct Pipe {
  long a, b;
  int diameter;
  bool loop;  // off the breadth-first forest: closing it cuts nobody off
};

// The distribution pipes, and the district of every lattice junction: the
// site whose inlet it is fed from, along the breadth-first forest from all
// the sites.
inline std::vector<Pipe> realPipes(const Grid& grid, const std::vector<long>& siteNode,
                                   const std::vector<float>& demand, uint64_t seed,
                                   std::vector<long>& districtOf) {
  Random rng(seed ^ 0x5EED0F7EE5ull);
  const double loopShare = 0.2;
  std::vector<Pipe> candidates;
  candidates.reserve(2 * static_cast<size_t>(grid.count));
  for (long r = 0; r < grid.rows; r++)
    for (long c = 0; c < grid.cols; c++) {
      if (!grid.exists(r, c)) continue;
      long g = grid.index(r, c);
      if (grid.exists(r, c + 1)) candidates.push_back({g, grid.index(r, c + 1), 0, false});
      if (grid.exists(r + 1, c)) candidates.push_back({g, grid.index(r + 1, c), 0, false});
    }

  // Kruskal over a random order: a link joining two trees is kept; one
  // closing a loop is kept with probability loopShare.
  const long m = static_cast<long>(candidates.size());
  std::vector<long> order(m);
  for (long e = 0; e < m; e++) order[e] = e;
  for (long e = m - 1; e > 0; e--) std::swap(order[e], order[rng.below(e + 1)]);
  std::vector<long> root(grid.count);
  for (long g = 0; g < grid.count; g++) root[g] = g;
  auto find = [&](long x) {
    while (root[x] != x) x = root[x] = root[root[x]];
    return x;
  };
  std::vector<char> keep(m, 0);
  for (long e : order) {
    long ra = find(candidates[e].a), rb = find(candidates[e].b);
    if (ra != rb) {
      root[ra] = rb;
      keep[e] = 1;
    } else if (rng.uniform() < loopShare) {
      keep[e] = 1;
    }
  }
  std::vector<Pipe> pipes;
  for (long e = 0; e < m; e++)
    if (keep[e]) pipes.push_back(candidates[e]);

  // Breadth-first forest from the district inlets (the sites); each forest
  // link carries the demand of the junctions beyond it.
  const long n = grid.count;
  const long p = static_cast<long>(pipes.size());
  std::vector<long> start(n + 1, 0), adj(2 * p);
  for (const Pipe& q : pipes) start[q.a + 1]++, start[q.b + 1]++;
  for (long g = 0; g < n; g++) start[g + 1] += start[g];
  std::vector<long> fill(start.begin(), start.end() - 1);
  for (long k = 0; k < p; k++) adj[fill[pipes[k].a]++] = k, adj[fill[pipes[k].b]++] = k;
  std::vector<long> parentPipe(n, -1), queue;
  districtOf.assign(n, -1);
  queue.reserve(n);
  std::vector<double> carried(n, 0.0), pipeFlow(p, 0.0);
  for (size_t s = 0; s < siteNode.size(); s++) {
    districtOf[siteNode[s]] = static_cast<long>(s);
    queue.push_back(siteNode[s]);
  }
  for (size_t head = 0; head < queue.size(); head++) {
    long g = queue[head];
    for (long i = start[g]; i < start[g + 1]; i++) {
      const Pipe& q = pipes[adj[i]];
      long other = q.a == g ? q.b : q.a;
      if (districtOf[other] >= 0) continue;
      districtOf[other] = districtOf[g];
      parentPipe[other] = adj[i];
      queue.push_back(other);
    }
  }
  for (size_t i = queue.size(); i-- > 0;) {
    long g = queue[i];
    carried[g] += demand[g];
    long k = parentPipe[g];
    if (k < 0) continue;
    pipeFlow[k] = carried[g];
    carried[pipes[k].a == g ? pipes[k].b : pipes[k].a] += carried[g];
  }
  // Smallest standard size that keeps the peak (twice the average demand)
  // under 2 ft/s; loop links, which carry little, are 6 or 8 in.
  for (long k = 0; k < p; k++) {
    Pipe& q = pipes[k];
    q.loop = parentPipe[q.a] != k && parentPipe[q.b] != k;
    if (q.loop) {
      q.diameter = rng.below(2) ? 8 : 6;
      continue;
    }
    q.diameter = pipeSize(2.0 * pipeFlow[k] / kGpmPerCfs, 2.0, kServiceSizes);
  }
  return pipes;
}

// Sources and storage of the real layout, after the surveyed public networks
// of 126 to 12,523 junctions (research benchmarks and utility models, ten of
// them with storage). Their counts grow far slower than the junctions: a
// least-squares fit of log count on log junctions gives reservoirs about
// 0.63 J^0.16 and tanks about 0.74 J^0.22 (the largest, of 11k and 12.5k
// junctions, have 2 to 5 sources and 2 to 17 tanks). Beyond the surveyed
// sizes the sources are also limited by what one source main can carry
// (kSourceCapacity), and every source has a tank of its own at least.
inline long realSources(long junctions, double averageDemand, long sites) {
  long fit = std::lround(0.63 * std::pow(static_cast<double>(junctions), 0.16));
  long byCapacity = static_cast<long>(std::ceil(averageDemand / kSourceCapacity));
  return std::min(sites, std::max({1L, fit, byCapacity}));
}

inline long realTanks(long junctions, long sources, long sites) {
  long fit = std::lround(0.74 * std::pow(static_cast<double>(junctions), 0.22));
  return std::min(sites, std::max(fit, sources));
}

// Transmission mains: a lattice of trunk pipes between the district inlets
// (site s at row s / cols, column s % cols of the coarse lattice). Each is
// sized, along the breadth-first forest from the source districts, for the
// demand of the districts beyond it plus the refill of their tanks; the
// others close loops and are 16 in.
struct Trunk {
  long a, b;  // sites
  int diameter;
};

inline std::vector<Trunk> trunkMains(long sites, long cols, const std::vector<double>& draw,
                                     const std::vector<char>& isSource) {
  std::vector<Trunk> trunks;
  for (long s = 0; s < sites; s++) {
    if ((s % cols) + 1 < cols && s + 1 < sites) trunks.push_back({s, s + 1, 16});
    if (s + cols < sites) trunks.push_back({s, s + cols, 16});
  }
  std::vector<std::vector<long>> adj(sites);
  for (long k = 0; k < static_cast<long>(trunks.size()); k++) {
    adj[trunks[k].a].push_back(k);
    adj[trunks[k].b].push_back(k);
  }
  std::vector<long> parent(sites, -1), queue;
  std::vector<char> seen(sites, 0);
  for (long s = 0; s < sites; s++)
    if (isSource[s]) seen[s] = 1, queue.push_back(s);
  for (size_t head = 0; head < queue.size(); head++) {
    long s = queue[head];
    for (long k : adj[s]) {
      long o = trunks[k].a == s ? trunks[k].b : trunks[k].a;
      if (seen[o]) continue;
      seen[o] = 1;
      parent[o] = k;
      queue.push_back(o);
    }
  }
  std::vector<double> carried(draw);
  for (size_t i = queue.size(); i-- > 0;) {
    long s = queue[i];
    long k = parent[s];
    if (k < 0) continue;
    trunks[k].diameter = pipeSize(2.0 * carried[s] / kGpmPerCfs, 3.0, kTrunkSizes);
    carried[trunks[k].a == s ? trunks[k].b : trunks[k].a] += carried[s];
  }
  return trunks;
}

}  // namespace detail

// Writes the network as an input file. Returns false when the size is too
// small or a write failed.
inline bool writeNetwork(std::FILE* out, const Options& opt) {
  using detail::Grid;
  using detail::Random;
  if (opt.junctions < kMinJunctions || out == nullptr) return false;
  Random rng(opt.seed);

  // ---- layout
  const long perKind = 1 + opt.junctions / 50000;
  const long valveCount = perKind * detail::kValveKindCount;
  Grid grid;
  grid.count = opt.junctions - valveCount;
  grid.cols = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(grid.count))));
  grid.rows = (grid.count + grid.cols - 1) / grid.cols;
  const bool real = opt.layout == Layout::Real;
  // One site per 1,000 junctions. In the grid layout the sites are the
  // sources, reservoirs and tanks alternating; in the real layout they are
  // the inlets of the districts, fed by the transmission mains, and only a
  // few of them have a source or a tank.
  const long gridSources = std::max(2L, opt.junctions / 2000);
  const long sites = 2 * gridSources;

  // Sites on a coarse lattice over the full rows of the grid.
  const long fullRows = grid.count / grid.cols;
  long siteCols = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(sites))));
  long siteRows = (sites + siteCols - 1) / siteCols;
  std::vector<long> siteNode;  // 0-based grid index of each site
  std::vector<char> isSite(grid.count, 0);
  for (long s = 0; s < sites; s++) {
    long a = s / siteCols, b = s % siteCols;
    long r = std::min(fullRows - 1, static_cast<long>((a + 0.5) * fullRows / siteRows));
    long c = std::min(grid.cols - 1, static_cast<long>((b + 0.5) * grid.cols / siteCols));
    long g = grid.index(r, c);
    while (isSite[g]) g = (g + 1) % (fullRows * grid.cols);
    isSite[g] = 1;
    siteNode.push_back(g);
  }

  // Distance (in grid steps, up to 3) of each junction from the nearest
  // site: the mains around a site are wider.
  std::vector<unsigned char> siteDistance(grid.count, 255);
  for (long g : siteNode) {
    long r0 = g / grid.cols, c0 = g % grid.cols;
    for (long dr = -3; dr <= 3; dr++)
      for (long dc = -3; dc <= 3; dc++) {
        if (!grid.exists(r0 + dr, c0 + dc)) continue;
        long n = grid.index(r0 + dr, c0 + dc);
        auto d = static_cast<unsigned char>(std::max(std::labs(dr), std::labs(dc)));
        siteDistance[n] = std::min(siteDistance[n], d);
      }
  }

  // Valve loops: a valve and a pipe side by side from grid junction g to a
  // loop junction of its own. Valve ends are never shared, so the valve
  // connection rules always hold, and no valve touches a storage node; the
  // loop junction always draws through the pipe, so its head stays below
  // g's and an FCV there stays active.
  std::vector<long> valveNode;
  std::vector<char> taken(grid.count, 0);
  for (long g : siteNode) taken[g] = 1;
  for (long v = 0; v < valveCount; v++) {
    long g = (v + 1) * (fullRows * grid.cols) / (valveCount + 1);
    for (;;) {
      long c = g % grid.cols;
      if (c < grid.cols - 1 && !taken[g] && !taken[g + 1]) break;
      g = (g + 1) % (fullRows * grid.cols);
    }
    taken[g] = taken[g + 1] = 1;
    valveNode.push_back(g);
  }

  // Demand: 2 gpm per junction on average, at most 4.
  double totalDemand = 0.0;
  std::vector<float> demand(opt.junctions);
  for (long j = 0; j < opt.junctions; j++) {
    demand[j] = static_cast<float>(std::round(rng.uniform(0.0, 4.0) * 100.0) / 100.0);
    totalDemand += demand[j];
  }
  const long reservoirs = real ? detail::realSources(opt.junctions, totalDemand, sites) : gridSources;
  const long tanks = real ? detail::realTanks(opt.junctions, reservoirs, sites) : gridSources;
  std::vector<long> sourceSite(reservoirs), tankSite(tanks);
  std::vector<char> sourceAt(sites, 0), tankAt(sites, 0);
  for (long k = 0; k < reservoirs; k++) {
    sourceSite[k] = real ? (2 * k + 1) * sites / (2 * reservoirs) : 2 * k;
    sourceAt[sourceSite[k]] = 1;
  }
  for (long k = 0; k < tanks; k++) {
    long s = real ? (k * sites) / tanks : 2 * k + 1;
    // A tank takes a site of its own while there are enough of them.
    while (real && (tankAt[s] || (sourceAt[s] && reservoirs + tanks <= sites))) s = (s + 1) % sites;
    tankSite[k] = s;
    tankAt[s] = 1;
  }
  // Grid: pumps deliver the peak demand of their share at the design point.
  // Real: every source has a duty pump for 0.6 and an assist pump for 0.8 of
  // its share of the average demand; the tanks cover the peaks.
  const double designFlow =
      real ? std::ceil(0.6 * totalDemand / reservoirs) : std::ceil(1.3 * totalDemand / reservoirs);
  const double assistFlow = std::ceil(0.8 * totalDemand / reservoirs);
  const double designHead = 170.0;

  int ok = 1;
  auto put = [&](const char* fmt, auto... args) {
    if (std::fprintf(out, fmt, args...) < 0) ok = 0;
  };

  put("[TITLE]\nSynthetic %s network\n%ld junctions, seed %llu\n\n",
      real ? "tree-like looped" : "looped grid", opt.junctions,
      static_cast<unsigned long long>(opt.seed));

  // ---- nodes
  put("[JUNCTIONS]\n;ID  Elevation  Demand  Pattern\n");
  auto elevationAt = [&](long g) {
    long r = g / grid.cols, c = g % grid.cols;
    return 120.0 + 20.0 * std::sin(r / 17.0) + 20.0 * std::cos(c / 23.0);
  };
  for (long g = 0; g < grid.count; g++) {
    double el = elevationAt(g) + rng.uniform(-5.0, 5.0);
    put("J%ld %.2f %.2f %ld\n", g + 1, el, demand[g], 1 + rng.below(3));
  }
  // An FCV's loop junction draws more than the valve passes, so the valve
  // stays active and the loop pipe carries the rest.
  for (long v = 0; v < valveCount; v++) {
    double el = elevationAt(valveNode[v]) + rng.uniform(-2.0, 2.0);
    bool fcv = v % detail::kValveKindCount == 3;
    put("VJ%ld %.2f %.2f %ld\n", v + 1, el, fcv ? 20.0 : demand[grid.count + v], 1 + rng.below(3));
  }

  put("\n[RESERVOIRS]\n;ID  Head\n");
  for (long k = 0; k < reservoirs; k++) put("R%ld %.1f\n", k + 1, 60.0 + rng.uniform(-2.0, 2.0));

  // Real layout: between their levels (5 to 35 ft) the tanks together hold
  // 12 hours of the average demand. The surveyed networks hold 2 to 33
  // hours there (two research networks far more), a median of 13, about
  // half of the day of storage that design rules ask for with the fire and
  // emergency reserves; 14 hours in all here, with the 5 ft below the lowest
  // level. It is shared unevenly, the largest tank up to ten times the
  // smallest, as the surveyed tanks are.
  std::vector<double> tankDiameter(tanks);
  if (real) {
    std::vector<double> weight(tanks);
    double weights = 0.0;
    for (long k = 0; k < tanks; k++) weights += weight[k] = std::pow(10.0, rng.uniform());
    // The demand as written: an FCV's loop junction draws 20 gpm.
    double written = totalDemand;
    for (long v = 3; v < valveCount; v += detail::kValveKindCount) written += 20.0 - demand[grid.count + v];
    const double working = written * 720.0 / 7.48052;  // ft3 over 30 ft of level
    for (long k = 0; k < tanks; k++)
      tankDiameter[k] = std::sqrt(4.0 * working * weight[k] / weights / (3.14159265358979 * 30.0));
  }
  put("\n[TANKS]\n;ID  Elevation  InitLevel  MinLevel  MaxLevel  Diameter\n");
  for (long k = 0; k < tanks; k++) {
    // Drawn last to first, the order the grid layout has always used.
    const double diameter = real ? tankDiameter[k] : rng.uniform(40.0, 90.0);
    const double level = rng.uniform(15.0, 25.0);
    const double elevation = 200.0 + rng.uniform(-3.0, 3.0);
    put(real ? "T%ld %.1f %.1f 5 35 %.1f\n" : "T%ld %.1f %.1f 5 35 %.0f\n", k + 1, elevation, level, diameter);
  }

  // ---- links
  const int gridDiameters[] = {6, 8, 8, 10, 12};
  long pipeNumber = 0;
  put("\n[PIPES]\n;ID  Node1  Node2  Length  Diameter  Roughness  MinorLoss\n");
  auto gridPipe = [&](long a, long b) {
    int near = std::min(siteDistance[a], siteDistance[b]);
    int d = near == 0 ? 16 : near <= 2 ? 12 : gridDiameters[rng.below(5)];
    put("P%ld J%ld J%ld %.0f %d %.0f %.1f\n", ++pipeNumber, a + 1, b + 1,
        rng.uniform(150.0, 600.0), d, rng.uniform(90.0, 140.0), rng.uniform(0.0, 1.0));
  };
  long switchedPipe = 1;  // the pipe the timed controls close and reopen
  if (real) {
    std::vector<long> districtOf;
    for (const detail::Pipe& q : detail::realPipes(grid, siteNode, demand, opt.seed, districtOf)) {
      if (q.loop && switchedPipe == 1) switchedPipe = pipeNumber + 1;
      put("P%ld J%ld J%ld %.0f %d %.0f %.1f\n", ++pipeNumber, q.a + 1, q.b + 1,
          rng.uniform(100.0, 400.0), q.diameter, rng.uniform(90.0, 140.0), rng.uniform(0.0, 1.0));
    }
    // Transmission mains between the district inlets; a district draws its
    // demand, and one with a tank also the tank's refill, taken as half of
    // the tank's share of the average demand.
    std::vector<double> draw(sites, 0.0);
    for (long g = 0; g < grid.count; g++) draw[districtOf[g]] += demand[g];
    for (long v = 0; v < valveCount; v++) draw[districtOf[valveNode[v]]] += demand[grid.count + v];
    for (long k = 0; k < tanks; k++) draw[tankSite[k]] += 0.5 * totalDemand / tanks;
    for (const detail::Trunk& t : detail::trunkMains(sites, siteCols, draw, sourceAt)) {
      const long a = siteNode[t.a], b = siteNode[t.b];
      const long steps = std::labs(a / grid.cols - b / grid.cols) + std::labs(a % grid.cols - b % grid.cols);
      put("P%ld J%ld J%ld %ld %d 120 0.0\n", ++pipeNumber, a + 1, b + 1, 250 * std::max(1L, steps),
          t.diameter);
    }
  } else {
    for (long r = 0; r < grid.rows; r++) {
      for (long c = 0; c < grid.cols; c++) {
        if (!grid.exists(r, c)) continue;
        long g = grid.index(r, c);
        if (grid.exists(r, c + 1)) gridPipe(g, grid.index(r, c + 1));
        if (grid.exists(r + 1, c)) gridPipe(g, grid.index(r + 1, c));
      }
    }
  }
  // Tank risers and the loop pipes beside the valves.
  // A real-layout riser is the smallest size that loses at most 5 ft when
  // the tank fills or drains its 30 ft of working range in 10 hours. The
  // tank then follows the system over an hour or more, not faster than its
  // level is followed from one hydraulic step to the next.
  for (long k = 0; k < tanks; k++) {
    int riser = 24;
    if (real) {
      const double area = 3.14159265358979 / 4.0 * tankDiameter[k] * tankDiameter[k];
      const double cfs = area * 30.0 / 36000.0;
      for (int d : detail::kTrunkSizes) {
        riser = d;
        const double loss = 4.727 * 200.0 * std::pow(cfs, 1.852) /
                            (std::pow(120.0, 1.852) * std::pow(d / 12.0, 4.871));
        if (loss <= 5.0) break;
      }
    }
    put("P%ld T%ld J%ld 200 %d 120\n", ++pipeNumber, k + 1, siteNode[tankSite[k]] + 1, riser);
  }
  for (long v = 0; v < valveCount; v++)
    put("P%ld J%ld VJ%ld 1000 6 110\n", ++pipeNumber, valveNode[v] + 1, v + 1);

  put("\n[PUMPS]\n;ID  Node1  Node2  Parameters\n");
  // Real layout: a duty and an assist pump side by side at every source.
  for (long k = 0; k < reservoirs; k++) {
    const long inlet = siteNode[sourceSite[k]] + 1;
    if (real) {
      put("PU%ld R%ld J%ld HEAD PC%d\n", 2 * k + 1, k + 1, inlet, k == 0 ? 1 : 2);
      put("PU%ld R%ld J%ld HEAD PC3\n", 2 * k + 2, k + 1, inlet);
    } else {
      put("PU%ld R%ld J%ld HEAD PC%ld\n", k + 1, k + 1, inlet, 1 + k % 3);
    }
  }

  put("\n[VALVES]\n;ID  Node1  Node2  Diameter  Type  Setting\n");
  const char* settings[] = {"20", "15", "3", "5", "2", "GV1"};
  for (long v = 0; v < valveCount; v++) {
    int kind = static_cast<int>(v % detail::kValveKindCount);
    put("V%ld J%ld VJ%ld 8 %s %s\n", v + 1, valveNode[v] + 1, v + 1, detail::kValveKinds[kind],
        settings[kind]);
  }

  // ---- patterns and curves
  put("\n[PATTERNS]\n;ID  Multipliers\n");
  for (int p = 0; p < 3; p++) {
    for (int half = 0; half < 2; half++) {
      put("%d", p + 1);
      for (int h = 0; h < 12; h++) put(" %.2f", detail::kPatterns[p][half * 12 + h]);
      put("\n");
    }
  }

  const double q = designFlow, h = designHead;
  put("\n[CURVES]\n;ID  X  Y\n");
  put("PC1 %.0f %.1f\n", q, h);  // one design point
  put("PC2 0 %.1f\nPC2 %.0f %.1f\nPC2 %.0f %.1f\n", 1.3 * h, q, h, 1.8 * q, 0.5 * h);
  const double q3 = real ? assistFlow : q;
  put("PC3 0 %.1f\nPC3 %.0f %.1f\nPC3 %.0f %.1f\nPC3 %.0f %.1f\nPC3 %.0f %.1f\n", 1.3 * h,
      0.5 * q3, 1.2 * h, q3, h, 1.5 * q3, 0.75 * h, 2.0 * q3, 0.3 * h);
  put("E1 %.0f 60\nE1 %.0f 80\nE1 %.0f 60\n", 0.5 * q, q, 2.0 * q);
  put("GV1 0 0\nGV1 100 2\nGV1 500 20\nGV1 2000 100\n");

  // ---- controls and rules
  // Real layout: pumps switch on the level of the nearest tank at every
  // other source, from the first on, as in most surveyed networks with pump
  // controls: the duty pump is on below 60% and off above 95% of the tank's
  // range, the assist pump on below 30% and off above 70% (the surveyed
  // bands span 20 to 55% of the range, lead pumps high, lag pumps lower). At
  // the others the duty pump runs all day and the assist pump from 6 AM to
  // 10 PM, as the largest surveyed network schedules its pumps by the clock.
  const long lastPump = reservoirs;
  if (real) {
    put("\n[STATUS]\n");
    for (long k = 1; k < reservoirs; k += 2) put("PU%ld CLOSED\n", 2 * k + 2);
  }
  put("\n[CONTROLS]\n");
  if (real) {
    for (long k = 0; k < reservoirs; k++) {
      if (k % 2 == 1) {
        put("LINK PU%ld OPEN AT CLOCKTIME 6 AM\n", 2 * k + 2);
        put("LINK PU%ld CLOSED AT CLOCKTIME 10 PM\n", 2 * k + 2);
        continue;
      }
      const long s = sourceSite[k];
      long nearest = 0, best = -1;
      for (long t = 0; t < tanks; t++) {
        const long d = std::labs(s / siteCols - tankSite[t] / siteCols) + std::labs(s % siteCols - tankSite[t] % siteCols);
        if (best < 0 || d < best) best = d, nearest = t;
      }
      put("LINK PU%ld OPEN IF NODE T%ld BELOW 23\n", 2 * k + 1, nearest + 1);
      put("LINK PU%ld CLOSED IF NODE T%ld ABOVE 33.5\n", 2 * k + 1, nearest + 1);
      put("LINK PU%ld OPEN IF NODE T%ld BELOW 14\n", 2 * k + 2, nearest + 1);
      put("LINK PU%ld CLOSED IF NODE T%ld ABOVE 26\n", 2 * k + 2, nearest + 1);
    }
  } else {
    put("LINK PU1 CLOSED IF NODE T1 ABOVE 33\n");
    put("LINK PU1 OPEN IF NODE T1 BELOW 10\n");
  }
  put("LINK P%ld CLOSED AT TIME 6\n", switchedPipe);
  put("LINK P%ld OPEN AT TIME 18\n", switchedPipe);
  put("LINK V5 1.5 AT CLOCKTIME 10 PM\n");
  put("LINK V5 2 AT CLOCKTIME 6 AM\n");

  put("\n[RULES]\n");
  if (real) {
    // A low first tank brings the first assist pump in whatever its control.
    put("RULE 1\nIF TANK T1 LEVEL BELOW 8\nTHEN PUMP PU2 STATUS = OPEN\nPRIORITY 2\n\n");
  } else {
    put("RULE 1\nIF TANK T2 LEVEL ABOVE 32\nAND SYSTEM CLOCKTIME >= 10 PM\n"
        "THEN PUMP PU%ld STATUS = CLOSED\nELSE PUMP PU%ld STATUS = OPEN\nPRIORITY 2\n\n",
        lastPump, lastPump);
  }
  put("RULE 2\nIF SYSTEM TIME >= 6\nTHEN VALVE V1 SETTING = 25\n\n");
  put("RULE 3\nIF JUNCTION J%ld PRESSURE BELOW 15\nTHEN VALVE V2 SETTING = 10\nPRIORITY 1\n",
      grid.count / 2 + 1);

  // ---- energy, times, options, report
  put("\n[ENERGY]\nGLOBAL EFFIC 75\nGLOBAL PRICE 0.10\nDEMAND CHARGE 0\nPUMP PU1 EFFIC E1\n");
  put("\n[TIMES]\nDURATION 24:00\nHYDRAULIC TIMESTEP 1:00\nPATTERN TIMESTEP 1:00\n"
      "REPORT TIMESTEP 1:00\nREPORT START 0:00\nSTART CLOCKTIME 12 AM\nSTATISTIC NONE\n");
  put("\n[OPTIONS]\nUNITS GPM\nHEADLOSS H-W\nTRIALS 100\nACCURACY 0.001\n"
      "UNBALANCED CONTINUE 10\nPATTERN 1\nDEMAND MULTIPLIER 1.0\nQUALITY NONE\n");
  put("\n[REPORT]\nSTATUS NO\nSUMMARY YES\nPAGESIZE 0\n\n[END]\n");
  return ok && std::fflush(out) == 0 && !std::ferror(out);
}

inline bool writeNetworkFile(const std::string& path, const Options& opt) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::vector<char> buffer(1 << 20);
  std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  bool ok = writeNetwork(f, opt);
  return (std::fclose(f) == 0) && ok;
}

}  // namespace netgen
