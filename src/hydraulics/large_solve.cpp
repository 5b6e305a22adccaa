// large_solve.cpp - the large-network solver's substitutions, and the
// choice between it and the literal solver for each trial's system.
#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "hydraulics/large_factor.h"

namespace queltah {

#ifndef QUELTAH_HAVE_LARGE_PATH

int solveLarge(Project&, double*, const double*, double*) { return -101; }
int factorLarge(LargeFactor&, const double*, const double*, double*) { return -101; }
void substituteLarge(LargeFactor&, double*, bool) {}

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

// Where the forward substitution of a subtree puts what it subtracts from a
// row: rows lo .. hi (the subtree's own) at once, the others (rows of the
// supernodes above it) into `away`, in order, to be subtracted when the
// substitution reaches the subtree in the order of the supernodes.
struct Rows {
  int lo = 1, hi = 0;
  std::vector<LargeFactor::Away>* away = nullptr;
  void subtract(double* rhs, int r, double v) const {
    if (away != nullptr && (r < lo || r > hi)) {
      away->push_back({r, v});
    } else {
      rhs[r] -= v;
    }
  }
};

// A block's products with its rows below its own columns are made by
// chunks of this many rows going forward, and of this many of its columns
// going back: one library call per chunk, the same chunks whatever the
// thread count, so the bits do not depend on which thread made which.
// Those of a supernode above the subtrees run on the factor's threads.
constexpr int64_t kSolveRows = 128;
constexpr int64_t kSolveColumns = 32;

// Forward substitution of supernode s, t a scratch of its rows below, the
// products on up to `threads` threads (one where `to` defers subtractions).
void forward(LargeFactor& f, int s, double* rhs, double* t, const Rows& to, int threads) {
  const int one = 1;
  const double plus = 1.0, zero = 0.0;
  if (f.scalar[s]) {
    // A scalar column j (of L D L^T) leaves z_j = rhs[j] in place going
    // forward; going back, x_j = z_j / d_j - sum of L(r, j) x_r.
    const int64_t* start = f.scalarStart.data();
    const int32_t* row = f.scalarRows.data();
    const double* lx = f.scalarValues.data();
    for (int j = f.first[s]; j < f.first[s + 1]; j++) {
      const double y = rhs[j];
      for (int64_t e = start[j]; e < start[j + 1]; e++) to.subtract(rhs, row[e], lx[e] * y);
    }
    return;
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
      for (int i = k; i < m; i++) to.subtract(rhs, b.rows[i], cj[i] * y);
    }
    return;
  }
  f.blas->dtrsv("L", "N", "N", &k, L, &m, x, &one);
  if (u > 0) {
    parallelRanges(threads, u, kSolveRows, [&](int64_t lo, int64_t hi) {
      const int rows = static_cast<int>(hi - lo);
      f.blas->dgemv("N", &rows, &k, &plus, L + k + lo, &m, x, &one, &zero, t + lo, &one);
      for (int64_t i = lo; i < hi; i++) to.subtract(rhs, b.rows[k + i], t[i]);
    });
  }
}

// Back substitution of supernode s, t a scratch of its rows below, the
// products on up to `threads` threads.
void backward(LargeFactor& f, int s, double* rhs, double* t, int threads) {
  const int one = 1;
  const double plus = 1.0, minus = -1.0;
  if (f.scalar[s]) {
    const int64_t* start = f.scalarStart.data();
    const int32_t* row = f.scalarRows.data();
    const double* lx = f.scalarValues.data();
    const double* inverse = f.scalarInverse.data();
    for (int j = f.first[s + 1] - 1; j >= f.first[s]; j--) {
      double v = rhs[j] * inverse[j];
      for (int64_t e = start[j]; e < start[j + 1]; e++) v -= rhs[row[e]] * lx[e];
      rhs[j] = v;
    }
    return;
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
    return;
  }
  if (u > 0) {
    for (int i = 0; i < u; i++) t[i] = rhs[b.rows[k + i]];
    parallelRanges(threads, k, kSolveColumns, [&](int64_t lo, int64_t hi) {
      const int columns = static_cast<int>(hi - lo);
      f.blas->dgemv("T", &u, &columns, &minus, L + k + lo * m, &m, t, &one, &plus, x + lo, &one);
    });
  }
  f.blas->dtrsv("L", "T", "N", &k, L, &m, x, &one);
}

// Task t's scratch of the rows below its widest supernode.
double* taskScratch(LargeFactor& f, int t) {
  std::vector<double>& scratch = f.taskScratch[t];
  if (scratch.empty()) {
    int64_t widest = 1;
    for (int s = f.tasks[t].firstSuper; s <= f.tasks[t].lastSuper; s++) {
      widest = std::max(widest, f.rowStart[s + 1] - f.rowStart[s]);
    }
    scratch.assign(widest, 0.0);
  }
  return scratch.data();
}

}  // namespace

void prepareSubstitution(LargeFactor& f) {
  f.away.resize(f.tasks.size());
  f.taskScratch.resize(f.tasks.size());
}

void forwardInTask(LargeFactor& f, int t, int s, double* rhs) {
  const LargeFactor::Task& task = f.tasks[t];
  const Rows to{f.first[task.firstSuper], f.first[task.lastSuper + 1] - 1, &f.away[t]};
  forward(f, s, rhs, taskScratch(f, t), to, 1);
}

// Forward and back substitution over the factor, in place in rhs (1-based
// positions). The subtrees of the schedule's tasks are independent: each
// is substituted on a thread of its own, the supernodes above them on one.
// Forward, what a subtree subtracts from the rows above it is kept and
// subtracted, in its order, where the one-thread sweep over the supernodes
// would: every row sees the same subtractions in the same order, so the
// bits are those of one thread, whatever the split.
void substituteLarge(LargeFactor& f, double* rhs, bool subtreesForward) {
  std::vector<int32_t>& subtrees = f.subtreeTasks;
  subtrees.clear();
  for (int t = 0; t < static_cast<int>(f.tasks.size()); t++) {
    if (!f.top[f.tasks[t].lastSuper]) subtrees.push_back(t);
  }
  prepareSubstitution(f);
  std::vector<int32_t> taskAt(f.supers + 1, -1);  // the subtree task starting at a supernode
  for (int t : subtrees) taskAt[f.tasks[t].firstSuper] = t;
  const auto eachSubtree = [&](const std::function<void(int)>& fn) {
    parallelRanges(f.threads, static_cast<int64_t>(subtrees.size()), 1, [&](int64_t lo, int64_t hi) {
      for (int64_t i = lo; i < hi; i++) fn(subtrees[i]);
    });
  };

  if (!subtreesForward) {
    eachSubtree([&](int t) {
      const LargeFactor::Task& task = f.tasks[t];
      f.away[t].clear();
      for (int s = task.firstSuper; s <= task.lastSuper; s++) forwardInTask(f, t, s, rhs);
    });
  }
  const Rows here;
  for (int s = 0; s < f.supers; s++) {
    const int t = taskAt[s];
    if (t < 0) {
      forward(f, s, rhs, f.scratch.data(), here, f.threads);
      continue;
    }
    for (const LargeFactor::Away& a : f.away[t]) rhs[a.row] -= a.value;
    s = f.tasks[t].lastSuper;
  }
  for (int s = f.supers - 1; s >= 0; s--) {
    if (f.top[s]) backward(f, s, rhs, f.scratch.data(), f.threads);
  }
  eachSubtree([&](int t) {
    const LargeFactor::Task& task = f.tasks[t];
    double* scratch = taskScratch(f, t);
    for (int s = task.lastSuper; s >= task.firstSuper; s--) backward(f, s, rhs, scratch, 1);
  });
}

int solveLarge(Project& pr, double* diagonal, const double* offDiagonal, double* rhs) {
  LargeFactor& f = *pr.hyd.large;
  if (f.n <= 0) return 0;
  int code;
  try {
    code = factorLarge(f, diagonal, offDiagonal, rhs);
    if (code != 0) return code;
    substituteLarge(f, rhs, true);
  } catch (const std::bad_alloc&) {
    return -101;
  }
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
