// path_choice.cpp - the automatic choice between the literal solver and the
// large-network path: the path predicted to make the whole run faster is
// kept, from shapes counted at open without building a factor only to drop
// it.
//
// A trial's assembly, flow updates and status checks cost the same on both
// paths, so only the factorisation and the solve are weighed, times the
// trials the run is expected to take, against what building the large
// factor costs beyond the literal layout. The per-trial costs are predicted
// from the factor's shape (entries, multiply-adds, and for the large path
// its update matrices and blocks), the build from the junctions and the
// meshed core, each times a cost per unit that bench/crossover_bench
// measures; the constants below are its figures.
//
// On a tree-like network (a small meshed core) the literal layout is made
// first: it is the literal path's own, and one of the orders the large
// factor weighs. The large factor's shape with that order, grouped into
// supernodes as the large factor groups them, is then its predicted shape
// (its own order is the one of the fewest multiply-adds among that and
// two others, so it costs no more than that). On a meshed network the
// literal ordering is costly and nested dissection far better, so the
// large factor is built first and the literal ordering counted only as far
// as the choice needs.
#include <limits>

#include "hydraulics/hydraulics.h"
#include "hydraulics/large_factor.h"

namespace queltah {

namespace {

// Seconds per unit, one thread.
struct PathRates {
  double literalEntry;  // per factor entry (gather, scatter, the two substitutions)
  double literalFlop;   // per multiply-add of the column factorisation
  double largeEntry;    // per block entry (assembly into the block, the substitutions)
  double largeFlop;     // per multiply-add of the block factorisations
  double largeUpdate;   // per entry of an update matrix added into its parent
  double largeBlock;    // per dense supernode (calls, row maps)
  double scalarEntry;   // per factor entry of a column-by-column subtree
  double scalarFlop;    // per multiply-add there
  double buildJunction;  // building the large factor, per junction
  double buildCore;      // and per junction of the meshed core (ordered by METIS)
};
constexpr PathRates kRates{1.24e-8, 1.07e-9, 0.0, 7.3e-11, 0.0, 1.36e-5, 9.0e-9, 1.16e-9, 4.5e-7, 5.0e-6};

// Trials of the first instant and per hydraulic step after it. Whole runs
// took 3 to 8 trials at a single instant, and per step 1.3 (ltown) to 28
// (micropolis, whose tanks and controls add instants), 3.2 to 4.7 on the
// generated real-like networks.
constexpr double kFirstTrials = 5.0;
constexpr double kTrialsPerStep = 3.0;

// A network whose meshed core holds at most this share of the junctions is
// tree-like: the real networks of tests/data hold 0 to 0.44 (anytown 0.74,
// under the floor), the generated real-like ones 0.3, grids 1.
constexpr double kTreeLikeCore = 0.6;

// The literal layout is made first on a tree-like network whose core has at
// most this many junctions. On bigger cores the large factor no longer
// weighs the literal order (its own minimum degree gives up there), and the
// literal ordering alone took 5 to 6% of a whole literal run of the
// real-like 50k and 100k networks, which the large path ran 6 to 7% faster.
constexpr double kLiteralFirstCore = 10000;

// The large path is kept without the literal ordering where its predicted
// cost is below this share of literalEstimate (its own shape at the literal
// rates). Meshed: the literal factor would have to take fewer multiply-adds
// than the large one by more than this factor to win, and minimum degree
// against nested dissection does not (on a 100k grid the literal ordering
// itself costs as much as building the large factor). Tree-like with a big
// core: the literal order's factor measured within 8% of literalEstimate
// on the real-like networks, and no better than the large one's by more.
constexpr double kFarFasterMeshed = 0.5;
constexpr double kFarFasterTreeLike = 1.0;

}  // namespace

void literalShape(const HydraulicEngine& h, int junctions, PathCosts& c) {
  c.literalEntries = 0;
  c.literalFlops = 0;
  if (junctions <= 0 || h.columnStart.size() < static_cast<size_t>(junctions) + 2) return;
  for (int p = 1; p <= junctions; p++) {
    const double k = h.columnStart[p + 1] - h.columnStart[p];
    c.literalEntries += k;
    c.literalFlops += k * (k + 1) / 2;
  }
}

namespace {

// Adds a supernode of k columns and m rows to the large shape; a scalar
// one (a subtree factored column by column) adds its columns' entries from
// `columnEntries(p)` over its columns p.
template <typename Entries>
void addSupernode(PathCosts& c, double k, double m, bool scalar, int firstColumn, Entries columnEntries) {
  const double u = m - k;
  c.largeUpdates += u * (u + 1) / 2;
  if (scalar) {
    for (int p = firstColumn; p < firstColumn + static_cast<int>(k); p++) {
      const double e = columnEntries(p);
      c.largeScalarEntries += e;
      c.largeScalarFlops += e * (e + 1) / 2;
    }
    return;
  }
  c.largeBlocks += 1;
  c.largeEntries += k * m;
  // Column i of the block updates the (m - i)(m - i + 1) / 2 entries on
  // and below the diagonal to its right.
  for (double i = 0; i < k; i++) c.largeFlops += (m - i) * (m - i + 1) / 2;
}

void clearLarge(PathCosts& c) {
  c.largeEntries = c.largeFlops = c.largeUpdates = c.largeBlocks = 0;
  c.largeScalarEntries = c.largeScalarFlops = 0;
}

}  // namespace

void largeShape(const LargeFactor& f, PathCosts& c) {
  clearLarge(c);
  for (int s = 0; s < f.supers; s++) {
    const double k = f.first[s + 1] - f.first[s];
    const double m = static_cast<double>(f.rowStart[s + 1] - f.rowStart[s]);
    const bool scalar = static_cast<size_t>(s) < f.scalar.size() && f.scalar[s];
    addSupernode(c, k, m, scalar, f.first[s],
                 [&](int p) { return static_cast<double>(f.scalarStart[p + 1] - f.scalarStart[p]); });
  }
}

void largeShapeOfLiteral(const HydraulicEngine& h, int junctions, PathCosts& c) {
  clearLarge(c);
  SupernodePartition part;
  literalSupernodes(h, junctions, part);
  for (size_t s = 0; s + 1 < part.first.size(); s++) {
    const double k = part.first[s + 1] - part.first[s];
    addSupernode(c, k, static_cast<double>(part.rowCount[s]), part.scalar[s] != 0, part.first[s],
                 [&](int p) { return part.count[p] - 1.0; });
  }
}

double literalCost(double entries, double flops) {
  return kRates.literalEntry * entries + kRates.literalFlop * flops;
}

void runOutlook(const Project& pr, int core, PathCosts& c) {
  const double steps = pr.duration > 0 && pr.hydStep > 0 ? static_cast<double>(pr.duration) / pr.hydStep : 0.0;
  c.trials = kFirstTrials + kTrialsPerStep * steps;
  c.core = core;
  c.build = kRates.buildJunction * pr.junctionCount + kRates.buildCore * core;
  c.treeLike = core <= kTreeLikeCore * pr.junctionCount;
  c.literalFirst = c.treeLike && core <= kLiteralFirstCore;
}

double worthBuildingLimit(const PathCosts& c) {
  return c.trials > 0 ? c.build / c.trials : std::numeric_limits<double>::infinity();
}

bool largeWorthBuilding(PathCosts& c) {
  c.literal = literalCost(c.literalEntries, c.literalFlops);
  return c.literal > worthBuildingLimit(c);
}

bool largeFarFaster(PathCosts& c) {
  c.literalEstimate = literalCost(c.largeEntries + c.largeScalarEntries, c.largeFlops + c.largeScalarFlops);
  largePredictedFaster(c);
  return c.large < (c.treeLike ? kFarFasterTreeLike : kFarFasterMeshed) * c.literalEstimate;
}

bool largePredictedFaster(PathCosts& c) {
  largeWorthBuilding(c);
  c.large = kRates.largeEntry * c.largeEntries + kRates.largeFlop * c.largeFlops +
            kRates.largeUpdate * c.largeUpdates + kRates.largeBlock * c.largeBlocks +
            kRates.scalarEntry * c.largeScalarEntries + kRates.scalarFlop * c.largeScalarFlops;
  return c.large < c.literal;
}

bool largeRepaysItsBuild(PathCosts& c) {
  largePredictedFaster(c);
  return c.trials * (c.literal - c.large) > c.build;
}

}  // namespace queltah
