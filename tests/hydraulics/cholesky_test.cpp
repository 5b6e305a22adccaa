// Linear solver: factor and solution against a dense reference on
// generated networks, non-positive pivots, and the small cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "topologies.h"

using queltah::HydraulicEngine;
using queltah::Project;

namespace {

// A factor structure written by hand: columns of (row, slot) entries.
HydraulicEngine handStructure(int n, const std::vector<std::vector<std::pair<int, int>>>& columns,
                              int slots) {
  HydraulicEngine s;
  s.columnStart.assign(n + 2, 0);
  s.entryRow.assign(slots + 2, 0);
  s.entrySlot.assign(slots + 2, 0);
  s.columnStart[1] = 1;
  int e = 0;
  for (int p = 1; p <= n; p++) {
    for (const auto& [r, slot] : columns[p - 1]) {
      e++;
      s.entryRow[e] = r;
      s.entrySlot[e] = slot;
    }
    s.columnStart[p + 1] = e + 1;
  }
  return s;
}

// Dense lower Cholesky factor of a symmetric positive-definite matrix.
std::vector<std::vector<double>> denseCholesky(std::vector<std::vector<double>> a) {
  const size_t n = a.size();
  for (size_t j = 0; j < n; j++) {
    for (size_t k = 0; k < j; k++) a[j][j] -= a[j][k] * a[j][k];
    a[j][j] = std::sqrt(a[j][j]);
    for (size_t i = j + 1; i < n; i++) {
      for (size_t k = 0; k < j; k++) a[i][j] -= a[i][k] * a[j][k];
      a[i][j] /= a[j][j];
    }
    for (size_t i = 0; i < j; i++) a[i][j] = 0.0;
  }
  return a;
}

}  // namespace

// Weighted networks: the head equations of random conductances, solved in
// place, give the dense factor of the reordered matrix at every slot (zero
// wherever the structure has no entry) and the dense solution.
TEST(SolveLinear, MatchesDenseFactorAndSolution) {
  struct Net {
    int rows, cols;
    unsigned seed;
  };
  for (const Net& g : std::vector<Net>{{3, 4, 1}, {12, 15, 2}, {20, 20, 3}}) {
    SCOPED_TRACE(std::to_string(g.rows) + "x" + std::to_string(g.cols));
    const literal::Topology t = topo::grid(g.rows, g.cols, g.seed);
    auto pr = std::make_unique<Project>();
    topo::load(*pr, t);
    ASSERT_EQ(queltah::createSparse(*pr), 0);
    const HydraulicEngine& s = pr->hyd;
    const int J = t.junctions;

    std::mt19937 rng(g.seed);
    std::uniform_real_distribution<double> weight(0.1, 10.0), head(50.0, 150.0);
    std::vector<double> diag(J + 1, 0.0), off(s.offDiagonalCount + 1, 0.0), rhs(J + 1, 0.0);
    std::vector<std::vector<double>> dense(J, std::vector<double>(J, 0.0));  // by position
    std::vector<double> fixedHead(t.nodes + 1, 0.0);
    for (int n = J + 1; n <= t.nodes; n++) fixedHead[n] = head(rng);
    for (int p = 1; p <= J; p++) {  // a small leak to ground keeps every part definite
      diag[p] = 0.01;
      rhs[p] = head(rng) * 0.01;
    }
    for (int k = 1; k < static_cast<int>(t.links.size()); k++) {
      const int a = t.links[k].first, b = t.links[k].second;
      const double w = weight(rng);
      if (a > J && b > J) continue;
      if (a > J || b > J) {
        const int j = a > J ? b : a;
        diag[s.nodePosition[j]] += w;
        rhs[s.nodePosition[j]] += w * fixedHead[a > J ? a : b];
        continue;
      }
      const int pa = s.nodePosition[a], pb = s.nodePosition[b];
      off[s.linkSlot[k]] -= w;
      diag[pa] += w;
      diag[pb] += w;
      dense[pa - 1][pb - 1] -= w;
      dense[pb - 1][pa - 1] -= w;
    }
    for (int p = 1; p <= J; p++) dense[p - 1][p - 1] = diag[p];
    const std::vector<double> rhs0 = rhs;

    ASSERT_EQ(queltah::solveLinear(s, J, diag.data(), off.data(), rhs.data()), 0);

    const auto l = denseCholesky(dense);
    std::vector<std::vector<bool>> inStructure(J + 1, std::vector<bool>(J + 1, false));
    for (int p = 1; p <= J; p++) {
      EXPECT_NEAR(diag[p], l[p - 1][p - 1], 1e-12 * l[p - 1][p - 1]) << "pivot " << p;
      for (int e = s.columnStart[p]; e < s.columnStart[p + 1]; e++) {
        const int r = s.entryRow[e];
        inStructure[r][p] = true;
        EXPECT_NEAR(off[s.entrySlot[e]], l[r - 1][p - 1], 1e-10) << "L(" << r << "," << p << ")";
      }
    }
    for (int p = 1; p <= J; p++) {
      for (int r = p + 1; r <= J; r++) {
        if (!inStructure[r][p]) {
          ASSERT_NEAR(l[r - 1][p - 1], 0.0, 1e-12) << "missing fill (" << r << "," << p << ")";
        }
      }
    }
    // The solution satisfies the original equations.
    for (int p = 1; p <= J; p++) {
      double residual = -rhs0[p];
      for (int q = 1; q <= J; q++) residual += dense[p - 1][q - 1] * rhs[q];
      EXPECT_NEAR(residual, 0.0, 1e-8) << "row " << p;
    }
  }
}

// A pivot that is not positive stops the factorisation at its row; a
// failure at row 1 leaves the right-hand side untouched.
TEST(SolveLinear, NonPositivePivotReportsItsRow) {
  struct Case {
    const char* name;
    std::vector<double> diag, off;  // off by slot 1..
    std::vector<std::vector<std::pair<int, int>>> columns;
    int row;
  };
  const std::vector<Case> cases = {
      {"zero at row 1", {0.0}, {}, {{}}, 1},
      {"negative at row 1", {-2.0, 5.0}, {1.0}, {{{2, 1}}, {}}, 1},
      {"negative at row 2", {1.0, 1.0}, {2.0}, {{{2, 1}}, {}}, 2},
      {"exact zero at row 2", {1.0, 1.0}, {1.0}, {{{2, 1}}, {}}, 2},
      // Row 3 only goes negative through the update from column 2.
      {"through an earlier column", {4.0, 2.0, 0.5}, {2.0, 1.0}, {{{2, 1}}, {{3, 2}}, {}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.diag.size());
    const HydraulicEngine s = handStructure(n, c.columns, static_cast<int>(c.off.size()));
    std::vector<double> diag{0.0}, off{0.0}, rhs{0.0};
    diag.insert(diag.end(), c.diag.begin(), c.diag.end());
    off.insert(off.end(), c.off.begin(), c.off.end());
    for (int p = 1; p <= n; p++) rhs.push_back(10.0 * p);
    const std::vector<double> rhs0 = rhs;
    EXPECT_EQ(queltah::solveLinear(s, n, diag.data(), off.data(), rhs.data()), c.row);
    EXPECT_EQ(rhs, rhs0);
  }
}

// The failing row is a position: node 1 stands at row 3 in this ordering.
TEST(SolveLinear, FailingRowIsAPosition) {
  const literal::Topology t{4, 5, {{0, 0}, {3, 4}, {4, 1}, {4, 2}, {4, 5}, {1, 5}, {2, 5}}};
  auto pr = std::make_unique<Project>();
  topo::load(*pr, t);
  ASSERT_EQ(queltah::createSparse(*pr), 0);
  const HydraulicEngine& s = pr->hyd;
  ASSERT_EQ(s.nodePosition[1], 3);
  std::vector<double> diag(5, 3.0), off(s.offDiagonalCount + 1, 0.0), rhs(5, 1.0);
  for (int k = 1; k <= 3; k++) off[s.linkSlot[k]] = -1.0;
  diag[s.nodePosition[1]] = 0.0;
  EXPECT_EQ(queltah::solveLinear(s, 4, diag.data(), off.data(), rhs.data()), 3);
}

TEST(SolveLinear, EmptyAndSingleRow) {
  HydraulicEngine none = handStructure(0, {}, 0);
  double d0[1] = {7.0}, o0[1] = {7.0}, r0[1] = {7.0};
  EXPECT_EQ(queltah::solveLinear(none, 0, d0, o0, r0), 0);
  EXPECT_EQ(r0[0], 7.0);

  // One row: two divisions by the root, which differ from F / A here.
  const double a = 3.0, f = 10.0;
  const double root = std::sqrt(a);
  ASSERT_NE((f / root) / root, f / a);
  HydraulicEngine one = handStructure(1, {{}}, 0);
  double d1[2] = {0.0, a}, o1[1] = {0.0}, r1[2] = {0.0, f};
  EXPECT_EQ(queltah::solveLinear(one, 1, d1, o1, r1), 0);
  EXPECT_EQ(d1[1], root);
  EXPECT_EQ(r1[1], (f / root) / root);
}

namespace {

// The solver written straight over the slots, as the factor layout reads:
// the library's solver must give the same bits.
int slotOrderSolve(const HydraulicEngine& s, int n, double* diagonal, double* offDiagonal,
                   double* rhs) {
  const int32_t* start = s.columnStart.data();
  const int32_t* row = s.entryRow.data();
  const int32_t* slot = s.entrySlot.data();
  std::vector<double> accumulator(n + 1, 0.0);
  std::vector<int32_t> columnLink(n + 1, 0), columnNext(n + 1, 0);
  for (int j = 1; j <= n; j++) {
    double sum = 0.0;
    for (int k = columnLink[j]; k != 0;) {
      const int newk = columnLink[k];
      const int f = columnNext[k];
      const double l = offDiagonal[slot[f]];
      sum += l * l;
      if (f + 1 <= start[k + 1] - 1) {
        columnNext[k] = f + 1;
        const int r = row[f + 1];
        columnLink[k] = columnLink[r];
        columnLink[r] = k;
        for (int e = f + 1; e <= start[k + 1] - 1; e++) accumulator[row[e]] += offDiagonal[slot[e]] * l;
      }
      k = newk;
    }
    double d = diagonal[j] - sum;
    if (d <= 0.0) return j;
    d = std::sqrt(d);
    diagonal[j] = d;
    if (start[j] <= start[j + 1] - 1) {
      columnNext[j] = start[j];
      const int r0 = row[start[j]];
      columnLink[j] = columnLink[r0];
      columnLink[r0] = j;
      for (int e = start[j]; e <= start[j + 1] - 1; e++) {
        offDiagonal[slot[e]] = (offDiagonal[slot[e]] - accumulator[row[e]]) / d;
        accumulator[row[e]] = 0.0;
      }
    }
  }
  for (int j = 1; j <= n; j++) {
    const double y = rhs[j] / diagonal[j];
    rhs[j] = y;
    for (int e = start[j]; e < start[j + 1]; e++) rhs[row[e]] -= offDiagonal[slot[e]] * y;
  }
  for (int j = n; j >= 1; j--) {
    double t = rhs[j];
    for (int e = start[j]; e < start[j + 1]; e++) t -= rhs[row[e]] * offDiagonal[slot[e]];
    rhs[j] = t / diagonal[j];
  }
  return 0;
}

}  // namespace

// The solver works on the factor gathered in entry order for speed; the
// factor, pivots and solution are bit for bit those of the plain slot-order
// computation.
TEST(SolveLinear, BitIdenticalToSlotOrderComputation) {
  for (unsigned seed : {4u, 5u}) {
    const literal::Topology t = topo::grid(60, 70, seed);
    auto pr = std::make_unique<Project>();
    topo::load(*pr, t);
    ASSERT_EQ(queltah::createSparse(*pr), 0);
    const HydraulicEngine& s = pr->hyd;
    const int J = t.junctions;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> weight(0.1, 10.0);
    std::vector<double> diag(J + 1, 0.0), off(s.offDiagonalCount + 1, 0.0), rhs(J + 1, 0.0);
    for (int p = 1; p <= J; p++) {
      diag[p] = 0.01;
      rhs[p] = weight(rng);
    }
    for (int k = 1; k < static_cast<int>(t.links.size()); k++) {
      const int a = t.links[k].first, b = t.links[k].second;
      const double w = weight(rng);
      if (a <= J) diag[s.nodePosition[a]] += w;
      if (b <= J) diag[s.nodePosition[b]] += w;
      if (a <= J && b <= J) off[s.linkSlot[k]] -= w;
    }
    std::vector<double> diag2 = diag, off2 = off, rhs2 = rhs;
    ASSERT_EQ(queltah::solveLinear(s, J, diag.data(), off.data(), rhs.data()), 0);
    ASSERT_EQ(slotOrderSolve(s, J, diag2.data(), off2.data(), rhs2.data()), 0);
    // Compared as bits, not within a tolerance.
    EXPECT_EQ(0, std::memcmp(diag.data(), diag2.data(), diag.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(off.data(), off2.data(), off.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(rhs.data(), rhs2.data(), rhs.size() * sizeof(double)));
  }
}
