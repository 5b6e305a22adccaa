// large_solve.cpp - the large-network solver's substitutions, and the
// choice between it and the literal solver for each trial's system.
#include <new>
#include <vector>

#include "hydraulics/large_factor.h"

namespace queltah {

#ifndef QUELTAH_HAVE_LARGE_PATH

int solveLarge(Project&, double*, const double*, double*) { return -101; }

#else

namespace {

// Supernode s as the substitutions see it: its block (k own columns, m
// rows, u = m - k rows below), its own entries x of the right-hand side,
// and whether plain loops do its work.
struct SolveBlock : Block {
  int u;
  double* x;
  bool small;
  SolveBlock(LargeFactor& f, int s, double* rhs)
      : Block(f, s), u(m - k), x(rhs + f.first[s]), small(static_cast<int64_t>(k) * m <= kSmallBlock) {}
};

}  // namespace

// Forward and back substitution over the factor, in place in rhs (1-based
// positions).
void substituteLarge(LargeFactor& f, double* rhs) {
  const int one = 1;
  const double plus = 1.0, minus = -1.0, zero = 0.0;
  std::vector<double>& t = f.scratch;
  const int64_t* start = f.scalarStart.data();
  const int32_t* row = f.scalarRows.data();
  const double* lx = f.scalarValues.data();
  const double* inverse = f.scalarInverse.data();
  // A scalar column j (of L D L^T) leaves z_j = rhs[j] in place going
  // forward; going back, x_j = z_j / d_j - sum of L(r, j) x_r.
  for (int s = 0; s < f.supers; s++) {
    if (f.scalar[s]) {
      for (int j = f.first[s]; j < f.first[s + 1]; j++) {
        const double y = rhs[j];
        for (int64_t e = start[j]; e < start[j + 1]; e++) rhs[row[e]] -= lx[e] * y;
      }
      continue;
    }
    const SolveBlock b(f, s, rhs);
    const int k = b.k, m = b.m, u = b.u;
    const double* L = b.values;
    double* x = b.x;
    if (b.small) {
      for (int j = 0; j < k; j++) {
        const double* cj = L + static_cast<size_t>(j) * m;
        const double y = x[j] / cj[j];
        x[j] = y;
        for (int i = j + 1; i < k; i++) x[i] -= cj[i] * y;
        for (int i = k; i < m; i++) rhs[b.rows[i]] -= cj[i] * y;
      }
    } else {
      f.blas->dtrsv("L", "N", "N", &k, L, &m, x, &one);
      if (u > 0) {
        f.blas->dgemv("N", &u, &k, &plus, L + k, &m, x, &one, &zero, t.data(), &one);
        for (int i = 0; i < u; i++) rhs[b.rows[k + i]] -= t[i];
      }
    }
  }
  for (int s = f.supers - 1; s >= 0; s--) {
    if (f.scalar[s]) {
      for (int j = f.first[s + 1] - 1; j >= f.first[s]; j--) {
        double v = rhs[j] * inverse[j];
        for (int64_t e = start[j]; e < start[j + 1]; e++) v -= rhs[row[e]] * lx[e];
        rhs[j] = v;
      }
      continue;
    }
    const SolveBlock b(f, s, rhs);
    const int k = b.k, m = b.m, u = b.u;
    const double* L = b.values;
    double* x = b.x;
    if (b.small) {
      for (int j = k - 1; j >= 0; j--) {
        const double* cj = L + static_cast<size_t>(j) * m;
        double v = x[j];
        for (int i = j + 1; i < k; i++) v -= cj[i] * x[i];
        for (int i = k; i < m; i++) v -= cj[i] * rhs[b.rows[i]];
        x[j] = v / cj[j];
      }
    } else {
      if (u > 0) {
        for (int i = 0; i < u; i++) t[i] = rhs[b.rows[k + i]];
        f.blas->dgemv("T", &u, &k, &minus, L + k, &m, t.data(), &one, &plus, x, &one);
      }
      f.blas->dtrsv("L", "T", "N", &k, L, &m, x, &one);
    }
  }
}

int solveLarge(Project& pr, double* diagonal, const double* offDiagonal, double* rhs) {
  LargeFactor& f = *pr.hyd.large;
  if (f.n <= 0) return 0;
  int code;
  try {
    code = factorLarge(f, diagonal, offDiagonal);
  } catch (const std::bad_alloc&) {
    return -101;
  }
  if (code != 0) return code;
  substituteLarge(f, rhs);
  return 0;
}

#endif  // QUELTAH_HAVE_LARGE_PATH

int solveSystem(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  if (h.large) {
    return solveLarge(pr, h.matrixDiagonal.data(), h.matrixOffDiagonal.data(), h.matrixRhs.data());
  }
  return solveLinear(h, pr.junctionCount, h.matrixDiagonal.data(), h.matrixOffDiagonal.data(),
                     h.matrixRhs.data());
}

}  // namespace queltah
