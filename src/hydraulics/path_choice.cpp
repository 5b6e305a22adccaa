// path_choice.cpp - the automatic choice between the literal solver and the
// large-network path: both symbolic factorisations are built at open, and
// the path whose factor is predicted to take less time per trial is kept.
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
  double largeBlock;    // per supernode (calls, row maps)
};
constexpr PathRates kRates{1.23e-8, 8.4e-10, 4.69e-9, 2.67e-11, 3.24e-9, 4.34e-8};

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
  c.largeEntries = 0;
  c.largeFlops = 0;
  c.largeUpdates = 0;
  c.largeBlocks = f.supers;
  for (int s = 0; s < f.supers; s++) {
    const double k = f.first[s + 1] - f.first[s];
    const double m = static_cast<double>(f.rowStart[s + 1] - f.rowStart[s]);
    const double u = m - k;
    c.largeEntries += k * m;
    // Column i of the block updates the (m - i)(m - i + 1) / 2 entries on
    // and below the diagonal to its right: summed over i = 0 .. k-1.
    for (double i = 0; i < k; i++) c.largeFlops += (m - i) * (m - i + 1) / 2;
    c.largeUpdates += u * (u + 1) / 2;
  }
}

bool largePredictedFaster(PathCosts& c) {
  c.literal = kRates.literalEntry * c.literalEntries + kRates.literalFlop * c.literalFlops;
  c.large = kRates.largeEntry * c.largeEntries + kRates.largeFlop * c.largeFlops +
            kRates.largeUpdate * c.largeUpdates + kRates.largeBlock * c.largeBlocks;
  return c.large < c.literal;
}

}  // namespace queltah
