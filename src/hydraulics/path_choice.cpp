// path_choice.cpp - the automatic choice between the literal solver and the
// large-network path: the path whose factor is predicted to take less time
// per trial is kept. The literal ordering counts its factor's shape as it
// goes and gives up as soon as the count alone proves the answer (below the
// floor that makes the large factor worth building, or above the large
// factor's predicted cost), so that on a grid auto does not pay for the
// literal ordering it would drop.
//
// A trial's assembly, flow updates and status checks cost the same on both
// paths, so only the factorisation and the solve are weighed. Each is
// predicted from the factor's shape (entries, multiply-adds, and for the
// large path its update matrices and blocks) times a cost per unit that
// bench/crossover_bench measures; the constants below are its figures.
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
};
constexpr PathRates kRates{1.29e-8, 8.45e-10, 0.0, 9.5e-11, 0.0, 5.7e-6, 1.30e-8, 1.22e-9};

// The large path is kept without the literal ordering where its predicted
// cost is below this share of literalEstimate: the literal factor would have
// to take fewer multiply-adds than the large one by more than this factor to
// win, and minimum degree against nested dissection does not (on a 100k grid
// the literal ordering itself costs as much as building the large factor).
constexpr double kFarFaster = 0.5;

// Below this predicted time per literal factorisation and solve (seconds),
// the large path is not built: the most it could save over a run is less
// than building it costs (on the networks of tests/data, up to 1.6 times a
// whole run of the smallest ones).
constexpr double kWorthBuilding = 1.0e-4;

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

void largeShape(const LargeFactor& f, PathCosts& c) {
  c.largeEntries = c.largeFlops = c.largeUpdates = c.largeBlocks = 0;
  c.largeScalarEntries = c.largeScalarFlops = 0;
  for (int s = 0; s < f.supers; s++) {
    const double k = f.first[s + 1] - f.first[s];
    const double m = static_cast<double>(f.rowStart[s + 1] - f.rowStart[s]);
    const double u = m - k;
    c.largeUpdates += u * (u + 1) / 2;
    if (static_cast<size_t>(s) < f.scalar.size() && f.scalar[s]) {
      // A subtree factored column by column over its exact structure.
      for (int p = f.first[s]; p < f.first[s + 1]; p++) {
        const double e = static_cast<double>(f.scalarStart[p + 1] - f.scalarStart[p]);
        c.largeScalarEntries += e;
        c.largeScalarFlops += e * (e + 1) / 2;
      }
      continue;
    }
    c.largeBlocks += 1;
    c.largeEntries += k * m;
    // Column i of the block updates the (m - i)(m - i + 1) / 2 entries on
    // and below the diagonal to its right.
    for (double i = 0; i < k; i++) c.largeFlops += (m - i) * (m - i + 1) / 2;
  }
}

double literalCost(double entries, double flops) {
  return kRates.literalEntry * entries + kRates.literalFlop * flops;
}

double worthBuildingLimit() { return kWorthBuilding; }

bool largeWorthBuilding(PathCosts& c) {
  c.literal = literalCost(c.literalEntries, c.literalFlops);
  return c.literal > kWorthBuilding;
}

bool largeFarFaster(PathCosts& c) {
  c.literalEstimate = literalCost(c.largeEntries + c.largeScalarEntries, c.largeFlops + c.largeScalarFlops);
  largePredictedFaster(c);
  return c.large < kFarFaster * c.literalEstimate;
}

bool largePredictedFaster(PathCosts& c) {
  largeWorthBuilding(c);
  c.large = kRates.largeEntry * c.largeEntries + kRates.largeFlop * c.largeFlops +
            kRates.largeUpdate * c.largeUpdates + kRates.largeBlock * c.largeBlocks +
            kRates.scalarEntry * c.largeScalarEntries + kRates.scalarFlop * c.largeScalarFlops;
  return c.large < c.literal;
}

}  // namespace queltah
