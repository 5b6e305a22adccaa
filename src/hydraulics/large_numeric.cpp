// large_numeric.cpp - the large-network solver's numeric factorisation: a
// multifrontal supernodal Cholesky factorisation over BLAS and LAPACK, run
// on several threads over independent subtrees of the supernodal tree.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "hydraulics/large_factor.h"

#ifdef QUELTAH_HAVE_LARGE_PATH

namespace queltah {

namespace {

// ---------------------------------------------------------------- kernels

// The tiled factorisation of a front (as factorFront): right-looking over
// column tiles of L, then the update U -= L21 L21^T by tiles; the tiles of
// each step are independent BLAS calls.
int factorFrontTiled(const BlasRoutines& blas, double* L, int m, int k, double* U, int kTile, int threads) {
  const int u = m - k;
  const double one = 1.0, minusOne = -1.0;
  struct Tile {
    int row, col, rows, cols;
  };
  std::vector<Tile> tiles;
  for (int j0 = 0; j0 < k; j0 += kTile) {
    const int jb = std::min(kTile, k - j0);
    double* Ljj = L + static_cast<size_t>(j0) * m + j0;
    int info = 0;
    blas.dpotrf("L", &jb, Ljj, &m, &info);
    if (info != 0) return j0 + info;
    const int below = m - j0 - jb;
    parallelRanges(threads, (below + kTile - 1) / kTile, 1, [&](int64_t lo, int64_t hi) {
      for (int64_t r = lo; r < hi; r++) {
        const int i0 = j0 + jb + static_cast<int>(r) * kTile;
        const int ib = std::min(kTile, m - i0);
        blas.dtrsm("R", "L", "T", "N", &ib, &jb, &one, Ljj, &m, L + static_cast<size_t>(j0) * m + i0, &m);
      }
    });
    // The columns of L after this tile, by tiles on and below the diagonal.
    tiles.clear();
    for (int c0 = j0 + jb; c0 < k; c0 += kTile) {
      const int cols = std::min(kTile, k - c0);
      tiles.push_back({c0, c0, cols, cols});
      for (int r0 = c0 + cols; r0 < m; r0 += kTile) tiles.push_back({r0, c0, std::min(kTile, m - r0), cols});
    }
    parallelRanges(threads, static_cast<int64_t>(tiles.size()), 1, [&](int64_t lo, int64_t hi) {
      for (int64_t t = lo; t < hi; t++) {
        const Tile& x = tiles[t];
        const double* A = L + static_cast<size_t>(j0) * m;
        double* C = L + static_cast<size_t>(x.col) * m + x.row;
        if (x.row == x.col) {
          blas.dsyrk("L", "N", &x.cols, &jb, &minusOne, A + x.col, &m, &one, C, &m);
        } else {
          blas.dgemm("N", "T", &x.rows, &x.cols, &jb, &minusOne, A + x.row, &m, A + x.col, &m, &one, C, &m);
        }
      }
    });
  }
  if (u == 0) return 0;
  tiles.clear();
  for (int c0 = 0; c0 < u; c0 += kTile) {
    for (int r0 = c0; r0 < u; r0 += kTile) tiles.push_back({r0, c0, std::min(kTile, u - r0), std::min(kTile, u - c0)});
  }
  parallelRanges(threads, static_cast<int64_t>(tiles.size()), 1, [&](int64_t lo, int64_t hi) {
    for (int64_t t = lo; t < hi; t++) {
      const Tile& x = tiles[t];
      const double* A = L + k;
      double* C = U + static_cast<size_t>(x.col) * u + x.row;
      if (x.row == x.col) {
        blas.dsyrk("L", "N", &x.cols, &k, &minusOne, A + x.col, &m, &one, C, &u);
      } else {
        blas.dgemm("N", "T", &x.rows, &x.cols, &k, &minusOne, A + x.row, &m, A + x.col, &m, &one, C, &u);
      }
    }
  });
  return 0;
}

}  // namespace

int factorFront(const LargeFactor& factor, double* L, int m, int k, double* U, int threads) {
  const BlasRoutines& blas = *factor.blas;
  const int u = m - k;
  const double work = static_cast<double>(k) * m * m - static_cast<double>(k) * k * m + static_cast<double>(k) * k * k / 3.0;
  if (work >= factor.tiledWork) return factorFrontTiled(blas, L, m, k, U, factor.tile, threads);
  if (static_cast<int64_t>(k) * m * m <= kSmallBlock) {
    for (int j = 0; j < k; j++) {
      double* cj = L + static_cast<size_t>(j) * m;
      double d = cj[j];
      if (!(d > 0.0)) return j + 1;
      d = std::sqrt(d);
      cj[j] = d;
      for (int i = j + 1; i < m; i++) cj[i] /= d;
      for (int c = j + 1; c < k; c++) {
        double* cc = L + static_cast<size_t>(c) * m;
        const double f = cj[c];
        for (int i = c; i < m; i++) cc[i] -= cj[i] * f;
      }
      for (int c = 0; c < u; c++) {
        double* uc = U + static_cast<size_t>(c) * u;
        const double f = cj[k + c];
        for (int i = c; i < u; i++) uc[i] -= cj[k + i] * f;
      }
    }
    return 0;
  }
  int info = 0;
  blas.dpotrf("L", &k, L, &m, &info);
  if (info != 0) return info;
  if (u > 0) {
    const double one = 1.0, minusOne = -1.0;
    blas.dtrsm("R", "L", "T", "N", &u, &k, &one, L, &m, L + k, &m);
    blas.dsyrk("L", "N", &u, &k, &minusOne, L + k, &m, &one, U, &u);
  }
  return 0;
}

namespace {

// ---------------------------------------------------------------- numeric

struct Numeric {
  LargeFactor& f;
  const double* diagonal;
  const double* offDiagonal;
  double* rhs;  // null: no forward substitution here
};

// Where a subtree task's forward substitution subtracts: rows up to hi (its
// own) in rhs, the rows above into its list `away`.
struct ForwardRows {
  double* rhs;
  int hi;
  std::vector<LargeFactor::Away>* away;
};

// Entries of supernode c's update matrix.
size_t updateEntries(const LargeFactor& f, int c) {
  const size_t u = static_cast<size_t>(f.rowStart[c + 1] - f.rowStart[c]) - (f.first[c + 1] - f.first[c]);
  return u * u;
}

// Adds column jj of a child's update (uc x uc at Uc, rows rc) into the
// front: block L (m x k), update U (u x u).
inline void addColumn(const double* Uc, int uc, const int32_t* rc, const int32_t* map, double* L, int m, int k,
                      double* U, int u, int jj) {
  const int tj = map[rc[jj]];
  double* dst;
  int shift;
  if (tj < k) {
    dst = L + static_cast<size_t>(tj) * m;
    shift = 0;
  } else {
    dst = U + static_cast<size_t>(tj - k) * u;
    shift = k;
  }
  const double* src = Uc + static_cast<size_t>(jj) * uc;
  for (int ii = jj; ii < uc; ii++) dst[map[rc[ii]] - shift] += src[ii];
}

// Sets n entries from p to zero, on up to `threads` threads for many.
void clear(const LargeFactor& f, int threads, double* p, size_t n) {
  if (threads <= 1 || static_cast<int64_t>(n) < f.parallelEntries) {
    std::fill(p, p + n, 0.0);
    return;
  }
  parallelRanges(threads, static_cast<int64_t>(n), std::max<int64_t>(1, f.parallelEntries / 4),
                 [&](int64_t lo, int64_t hi) { std::fill(p + lo, p + hi, 0.0); });
}

}  // namespace

// Each column of the child's update goes to a column of its own in the
// front: a big update is added by ranges of columns on up to `threads`
// threads, each entry with the same addition.
void extendAdd(const LargeFactor& f, int c, const double* Uc, const int32_t* map, double* L,
               int m, int k, double* U, int threads) {
  const int kc = f.first[c + 1] - f.first[c];
  const int mc = static_cast<int>(f.rowStart[c + 1] - f.rowStart[c]);
  const int uc = mc - kc;
  const int u = m - k;
  const int32_t* rc = f.rows.data() + f.rowStart[c] + kc;
  if (threads > 1 && static_cast<int64_t>(uc) * uc / 2 >= f.parallelEntries) {
    const int64_t grain = std::max<int64_t>(1, f.parallelEntries / (4 * static_cast<int64_t>(uc)));
    parallelRanges(threads, uc, grain, [&](int64_t lo, int64_t hi) {
      for (int64_t jj = lo; jj < hi; jj++) addColumn(Uc, uc, rc, map, L, m, k, U, u, static_cast<int>(jj));
    });
    return;
  }
  for (int jj = 0; jj < uc; jj++) addColumn(Uc, uc, rc, map, L, m, k, U, u, jj);
}

namespace {

// The zeroed area of supernode s's update of uu entries: its buffer, or the
// stack of worker w from sp.
double* updateArea(LargeFactor& f, LargeFactor::Work& w, int s, size_t sp, size_t uu, int threads = 1) {
  if (f.handedOff[s]) {
    std::vector<double>& buffer = f.handoff[s];
    if (buffer.size() != uu) buffer.assign(uu, 0.0);
    else clear(f, threads, buffer.data(), uu);
    return buffer.data();
  }
  if (w.stack.size() < sp + uu) w.stack.resize(std::max(sp + uu, 2 * w.stack.size()));
  double* U = w.stack.data() + sp;
  std::fill(U, U + uu, 0.0);
  return U;
}

// Factors scalar supernode s on worker w, column by column, as L D L^T
// with L of unit diagonal (left-looking: each column takes the updates of
// the earlier columns with an entry in its row, from its list of them),
// then puts the update its columns make to the rows below it into its
// buffer or onto the stack (a scalar supernode has no children). On
// tree-like networks a column waits for the one below it: one division per
// column (the pivot's reciprocal) is all that stands on that chain, where a
// square root and a division did. Given `to`, each column is substituted
// forward as soon as it is factored, as forward() would do it after the
// whole supernode (the same subtractions in the same order), while its
// entries are still at hand. Returns 0 or the row of a failing pivot.
int factorScalar(Numeric& num, int s, LargeFactor::Work& w, size_t& sp, const ForwardRows* to) {
  LargeFactor& f = num.f;
  const int lo = f.first[s], hi = f.first[s + 1] - 1;
  const int k = hi - lo + 1;
  const int u = static_cast<int>(f.rowStart[s + 1] - f.rowStart[s]) - k;
  const int64_t* start = f.scalarStart.data();
  const int32_t* row = f.scalarRows.data();
  double* lx = f.scalarValues.data();
  double* diag = f.scalarDiagonal.data();
  double* inverse = f.scalarInverse.data();
  const int32_t* useStart = f.scalarUseStart.data();
  const LargeFactor::ScalarUse* use = f.scalarUse.data();
  double* acc = w.accumulator.data();

  std::fill(lx + start[lo], lx + start[hi + 1], 0.0);
  for (int p = lo; p <= hi; p++) {
    for (int e = f.entryStart[p]; e < f.entryStart[p + 1]; e++) lx[f.entryOffset[e]] = num.offDiagonal[f.entrySlot[e]];
  }
  for (int j = lo; j <= hi; j++) {
    double sum = 0.0;
    for (int32_t x = useStart[j]; x < useStart[j + 1]; x++) {
      const LargeFactor::ScalarUse& c = use[x];
      const double l = lx[c.entry] * diag[c.column];  // entry (j, c) of L D
      sum += lx[c.entry] * l;
      for (int32_t e = c.entry + 1; e < c.end; e++) acc[row[e]] += lx[e] * l;
    }
    const int64_t a = start[j], b = start[j + 1];
    const double d = num.diagonal[j] - sum;
    if (!(d > 0.0)) {
      for (int64_t e = a; e < b; e++) acc[row[e]] = 0.0;
      return j;
    }
    const double r = 1.0 / d;
    diag[j] = d;
    inverse[j] = r;
    for (int64_t e = a; e < b; e++) {
      const int i = row[e];
      lx[e] = (lx[e] - acc[i]) * r;
      acc[i] = 0.0;
    }
    if (to != nullptr) {
      double* rhs = to->rhs;
      const double y = rhs[j];
      for (int64_t e = a; e < b; e++) {
        if (row[e] > to->hi) {
          to->away->push_back({row[e], lx[e] * y});
        } else {
          rhs[row[e]] -= lx[e] * y;
        }
      }
    }
  }

  // The update to the rows below, from each column's entries there.
  const size_t uu = static_cast<size_t>(u) * u;
  double* U = updateArea(f, w, s, sp, uu);
  if (!f.handedOff[s]) sp += uu;
  if (u == 0) return 0;
  const int32_t* below = f.rows.data() + f.rowStart[s] + k;
  for (int i = 0; i < u; i++) w.map[below[i]] = i;
  for (int32_t q = f.scalarBelowStart[s]; q < f.scalarBelowStart[s + 1]; q++) {
    const LargeFactor::ScalarUse& c = f.scalarBelow[q];
    for (int32_t x = c.entry; x < c.end; x++) {
      const double lj = lx[x] * diag[c.column];
      double* col = U + static_cast<size_t>(w.map[row[x]]) * u;
      for (int32_t y = x; y < c.end; y++) col[w.map[row[y]]] -= lx[y] * lj;
    }
  }
  return 0;
}

// Factors supernode s on worker w. Children's updates come from their
// buffers (a top supernode) or from the top of the worker's stack, whose
// first free entry is sp; the supernode's own update goes to its buffer or
// onto the stack. Returns 0 or the row of a failing pivot.
int factorSupernode(Numeric& num, int s, LargeFactor::Work& w, size_t& sp, const ForwardRows* to) {
  LargeFactor& f = num.f;
  if (f.scalar[s]) return factorScalar(num, s, w, sp, to);
  const int first = f.first[s];
  const Block b(f, s);
  const int k = b.k, m = b.m, u = b.m - b.k;
  const size_t uu = static_cast<size_t>(u) * u;
  double* L = b.values;

  // A top supernode's fills and additions are shared among the threads.
  const int threads = f.top[s] ? f.threads : 1;

  // The matrix entries of the supernode's columns.
  clear(f, threads, L, static_cast<size_t>(m) * k);
  for (int j = 0; j < k; j++) {
    const int p = first + j;
    double* cj = L + static_cast<size_t>(j) * m;
    cj[j] = num.diagonal[p];
    for (int e = f.entryStart[p]; e < f.entryStart[p + 1]; e++) {
      L[f.entryOffset[e]] = num.offDiagonal[f.entrySlot[e]];
    }
  }

  // Children's updates, in increasing order.
  for (int i = 0; i < m; i++) w.map[b.rows[i]] = i;
  size_t childBase = sp;
  if (!f.top[s]) {
    for (int e = f.childStart[s]; e < f.childStart[s + 1]; e++) {
      childBase -= updateEntries(f, f.childList[e]);
    }
  }
  double* U = updateArea(f, w, s, sp, uu, threads);
  size_t at = childBase;
  for (int e = f.childStart[s]; e < f.childStart[s + 1]; e++) {
    const int c = f.childList[e];
    const double* Uc;
    if (f.top[s]) {
      Uc = f.handoff[c].data();
    } else {
      Uc = w.stack.data() + at;
      at += updateEntries(f, c);
    }
    extendAdd(f, c, Uc, w.map.data(), L, m, k, U, threads);
  }
  // Pop the children and keep this update in their place.
  if (!f.handedOff[s]) {
    if (childBase != sp && uu > 0) std::memmove(w.stack.data() + childBase, U, uu * sizeof(double));
    U = w.stack.data() + childBase;
    sp = childBase + uu;
  } else {
    sp = childBase;
  }
  const int bad = factorFront(f, L, m, k, U, threads);
  return bad == 0 ? 0 : first + bad - 1;
}

// Runs task t on worker w: 0 or the row of its first failing pivot.
int runTask(Numeric& num, int t, LargeFactor::Work& w) {
  const LargeFactor::Task& task = num.f.tasks[t];
  const bool forward = num.rhs != nullptr && !num.f.top[task.lastSuper];
  const ForwardRows to{num.rhs, num.f.first[task.lastSuper + 1] - 1, forward ? &num.f.away[t] : nullptr};
  if (forward) to.away->clear();
  size_t sp = 0;
  for (int s = task.firstSuper; s <= task.lastSuper; s++) {
    const int bad = factorSupernode(num, s, w, sp, forward ? &to : nullptr);
    if (bad != 0) return bad;
    if (forward && !num.f.scalar[s]) forwardInTask(num.f, t, s, num.rhs);
  }
  return 0;
}

// Factors on the schedule's threads: 0, the smallest failing row, or -101.
int factorAll(Numeric& num) {
  LargeFactor& f = num.f;
  const int taskCount = static_cast<int>(f.tasks.size());
  const int threads = std::min<int>(f.threads, std::max(1, taskCount));
  if (threads <= 1) {
    for (int t = 0; t < taskCount; t++) {
      const int bad = runTask(num, t, f.work[0]);
      if (bad != 0) return bad;
    }
    return 0;
  }

  std::mutex lock;
  std::condition_variable wake;
  std::vector<int32_t> waiting(taskCount);
  std::deque<int32_t> ready;
  for (int t = 0; t < taskCount; t++) {
    waiting[t] = f.tasks[t].children;
    if (waiting[t] == 0) ready.push_back(t);
  }
  int running = 0;
  int failedRow = 0;  // smallest failing row so far
  bool outOfMemory = false;

  auto worker = [&](int id) {
    LargeFactor::Work& w = f.work[id];
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return !ready.empty() || running == 0; });
      if (ready.empty()) return;
      const int t = ready.front();
      ready.pop_front();
      running++;
      guard.unlock();
      int bad = 0;
      bool memory = false;
      try {
        bad = runTask(num, t, w);
      } catch (const std::bad_alloc&) {
        memory = true;
      }
      guard.lock();
      running--;
      if (memory) {
        outOfMemory = true;
      } else if (bad != 0) {
        if (failedRow == 0 || bad < failedRow) failedRow = bad;
      } else if (f.tasks[t].parentTask >= 0 && --waiting[f.tasks[t].parentTask] == 0) {
        ready.push_back(f.tasks[t].parentTask);
      }
      wake.notify_all();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int id = 1; id < threads; id++) pool.emplace_back(worker, id);
  } catch (const std::exception&) {
    // Fewer threads than asked: the schedule completes on those that run.
  }
  worker(0);
  for (std::thread& t : pool) t.join();
  if (outOfMemory) return -101;
  return failedRow;
}

}  // namespace

int factorLarge(LargeFactor& f, const double* diagonal, const double* offDiagonal, double* rhs) {
  if (rhs != nullptr) prepareSubstitution(f);
  Numeric num{f, diagonal, offDiagonal, rhs};
  return factorAll(num);
}

}  // namespace queltah

#endif  // QUELTAH_HAVE_LARGE_PATH
