// cholesky.cpp - sparse Cholesky factorisation (left-looking, column by
// column) and forward/back substitution over the factor structure built by
// createSparse.
#include <cmath>
#include <new>
#include <vector>

#include "hydraulics/hydraulics.h"

namespace queltah {

// Factors A = L L^T in place and solves A h = F, leaving h in rhs. All arrays
// are 1-based in matrix row order. Returns 0, the row of a pivot that is not
// positive (factorisation stops there), or -101 if the work arrays cannot be
// had. The order of the floating-point operations is fixed: results are
// compared bit for bit between runs.
int solveLinear(const HydraulicEngine& s, int n, double* diagonal,
                double* offDiagonal, double* rhs) {
  if (n <= 0) return 0;
  const int32_t* start = s.columnStart.data();
  const int32_t* row = s.entryRow.data();
  const int32_t* slot = s.entrySlot.data();

  // The factor's values are gathered into entry order for the work and
  // scattered back to their slots at the end: every entry owns one slot, so
  // this changes only where the values sit in memory, not a single
  // floating-point operation.
  const int entries = start[n + 1] - 1;
  std::vector<double> value;
  std::vector<double> accumulator;
  // columnLink[r] heads the list of earlier columns whose next unused entry
  // lies in row r; for a column k already factored, columnLink[k] is the
  // next member of the list that holds k.
  std::vector<int32_t> columnLink;
  std::vector<int32_t> columnNext;
  try {
    value.resize(entries + 1);
    accumulator.assign(n + 1, 0.0);
    columnLink.assign(n + 1, 0);
    columnNext.assign(n + 1, 0);
  } catch (const std::bad_alloc&) {
    return -101;
  }
  for (int e = 1; e <= entries; e++) value[e] = offDiagonal[slot[e]];
  double* lx = value.data();
  auto scatter = [&] {
    for (int e = 1; e <= entries; e++) offDiagonal[slot[e]] = lx[e];
  };

  for (int j = 1; j <= n; j++) {
    double sum = 0.0;
    int k = columnLink[j];
    while (k != 0) {
      const int newk = columnLink[k];
      const int f = columnNext[k];
      const double l = lx[f];
      sum += l * l;
      const int last = start[k + 1] - 1;
      if (f + 1 <= last) {
        columnNext[k] = f + 1;
        const int r = row[f + 1];
        columnLink[k] = columnLink[r];
        columnLink[r] = k;
        for (int e = f + 1; e <= last; e++) {
          accumulator[row[e]] += lx[e] * l;
        }
      }
      k = newk;
    }

    double d = diagonal[j] - sum;
    if (d <= 0.0) {  // a zero pivot fails as well
      scatter();
      return j;
    }
    d = std::sqrt(d);
    diagonal[j] = d;

    const int first = start[j];
    const int last = start[j + 1] - 1;
    if (first <= last) {
      columnNext[j] = first;
      const int r0 = row[first];
      columnLink[j] = columnLink[r0];
      columnLink[r0] = j;
      for (int e = first; e <= last; e++) {
        const int r = row[e];
        lx[e] = (lx[e] - accumulator[r]) / d;
        accumulator[r] = 0.0;
      }
    }
  }

  // Forward substitution: L y = F.
  for (int j = 1; j <= n; j++) {
    const double y = rhs[j] / diagonal[j];
    rhs[j] = y;
    for (int e = start[j]; e < start[j + 1]; e++) {
      rhs[row[e]] -= lx[e] * y;
    }
  }

  // Back substitution: L^T h = y.
  for (int j = n; j >= 1; j--) {
    double t = rhs[j];
    for (int e = start[j]; e < start[j + 1]; e++) {
      t -= rhs[row[e]] * lx[e];
    }
    rhs[j] = t / diagonal[j];
  }
  scatter();
  return 0;
}

}  // namespace queltah
