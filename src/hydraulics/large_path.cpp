// large_path.cpp - the linear solver for large networks: a nested-dissection
// ordering (METIS), a symbolic factorisation by elimination tree and column
// counts, and a multifrontal supernodal Cholesky factorisation over BLAS and
// LAPACK, run on several threads over independent subtrees.
//
// Every supernode is computed from its children's update matrices, added in
// increasing child order, with kernels chosen by its size alone: the bits of
// the factor do not depend on the thread count or on which thread ran what.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <thread>
#include <vector>

#include "hydraulics/hydraulics.h"

#ifdef QUELTAH_HAVE_LARGE_PATH
#include <metis.h>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx);
void openblas_set_num_threads(int count);
}
#endif

namespace queltah {

// Supernodes are numbered 0 .. S-1 in postorder (children before parents);
// supernode s holds the contiguous matrix rows first[s] .. first[s+1]-1
// (positions, 1-based) as its own columns. Its rows (own columns first, then
// the rows below, ascending) are rows[rowStart[s] ..]; its values are a
// column-major block of rowCount x columnCount at values[valueStart[s]].
struct LargeFactor {
  int n = 0;
  int supers = 0;
  std::vector<int32_t> first;       // S + 1
  std::vector<int32_t> parent;      // S, -1 for a root
  std::vector<int32_t> childStart;  // S + 1
  std::vector<int32_t> childList;
  std::vector<int64_t> rowStart;    // S + 1
  std::vector<int32_t> rows;
  std::vector<int64_t> valueStart;  // S + 1
  std::vector<double> values;

  // The matrix's off-diagonal entries by column: for position p, entries
  // entryStart[p] .. entryStart[p+1]-1 take offDiagonal[entrySlot[e]] into
  // the supernode's block at offset entryOffset[e].
  std::vector<int32_t> entryStart;  // n + 2
  std::vector<int32_t> entrySlot;
  std::vector<int32_t> entryOffset;

  // Schedule: a task is a range of supernodes factored in order by one
  // thread; a task that is one top supernode waits for its children's tasks.
  struct Task {
    int32_t firstSuper = 0, lastSuper = 0;
    int32_t parentTask = -1;
    int32_t children = 0;
  };
  std::vector<Task> tasks;
  std::vector<uint8_t> top;        // S: computed as a task of its own
  std::vector<uint8_t> handedOff;  // S: its update goes to a buffer of its own
  std::vector<std::vector<double>> handoff;
  int threads = 1;

  // One worker's areas: the update-matrix stack and the row map.
  struct Work {
    std::vector<double> stack;
    std::vector<int32_t> map;
  };
  std::vector<Work> work;
  std::vector<double> scratch;  // substitution
};

#ifndef QUELTAH_HAVE_LARGE_PATH

bool largePathAvailable() { return false; }
int createLargeFactor(Project&, const std::vector<int32_t>&, const std::vector<int32_t>&) {
  return 101;
}
int solveLarge(Project&, double*, const double*, double*) { return -101; }

#else

bool largePathAvailable() { return true; }

namespace {

// METIS seeds and draws from one process-wide random generator: projects
// ordering at once would interleave their draws and get orderings (and so
// rounding) that differ from run to run. One ordering runs at a time.
std::mutex metisLock;

// A block is worked with plain loops below this many multiply-adds, where a
// library call costs more than it saves.
constexpr int64_t kSmallBlock = 2048;

// Multiply-adds of a factorisation below which it runs on one thread.
constexpr double kParallelWork = 2.0e7;

// Relaxed supernodes: a child merges into its parent when the merged block
// stays small or adds few explicit zeros.
constexpr int kRelaxColumns[3] = {4, 16, 48};
constexpr double kRelaxZeros[3] = {0.8, 0.1, 0.05};

// Elimination tree of the symmetric pattern (0-based, neighbours of k below
// k give the column's upper part), with path compression.
std::vector<int32_t> eliminationTree(int n, const std::vector<int32_t>& start,
                                     const std::vector<int32_t>& list) {
  std::vector<int32_t> parent(n, -1), ancestor(n, -1);
  for (int k = 0; k < n; k++) {
    for (int e = start[k]; e < start[k + 1]; e++) {
      for (int i = list[e]; i != -1 && i < k;) {
        const int next = ancestor[i];
        ancestor[i] = k;
        if (next == -1) parent[i] = k;
        i = next;
      }
    }
  }
  return parent;
}

// Postorder of a forest, children visited in increasing order.
std::vector<int32_t> postorder(int n, const std::vector<int32_t>& parent) {
  std::vector<int32_t> head(n, -1), next(n, -1), stack, post;
  post.reserve(n);
  for (int j = n - 1; j >= 0; j--) {
    if (parent[j] == -1) continue;
    next[j] = head[parent[j]];
    head[parent[j]] = j;
  }
  for (int root = 0; root < n; root++) {
    if (parent[root] != -1) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const int p = stack.back();
      const int c = head[p];
      if (c == -1) {
        stack.pop_back();
        post.push_back(p);
      } else {
        head[p] = next[c];
        stack.push_back(c);
      }
    }
  }
  return post;
}

// Column counts of the factor (diagonal included) of a postordered tree,
// from the skeleton of the matrix and least common ancestors, in time
// near-linear in the matrix entries.
std::vector<int32_t> columnCounts(int n, const std::vector<int32_t>& start,
                                  const std::vector<int32_t>& list,
                                  const std::vector<int32_t>& parent) {
  std::vector<int32_t> delta(n, 0), firstDesc(n, -1), maxFirst(n, -1), prevLeaf(n, -1),
      ancestor(n);
  for (int k = 0; k < n; k++) {
    int j = k;
    delta[j] = firstDesc[j] == -1 ? 1 : 0;
    for (; j != -1 && firstDesc[j] == -1; j = parent[j]) firstDesc[j] = k;
  }
  for (int i = 0; i < n; i++) ancestor[i] = i;
  for (int j = 0; j < n; j++) {
    if (parent[j] != -1) delta[parent[j]]--;
    for (int e = start[j]; e < start[j + 1]; e++) {
      const int i = list[e];
      if (i <= j || firstDesc[j] <= maxFirst[i]) continue;
      maxFirst[i] = firstDesc[j];
      const int previous = prevLeaf[i];
      prevLeaf[i] = j;
      delta[j]++;
      if (previous == -1) continue;
      int q = previous;
      while (q != ancestor[q]) q = ancestor[q];
      for (int s = previous; s != q;) {
        const int up = ancestor[s];
        ancestor[s] = q;
        s = up;
      }
      delta[q]--;
    }
    if (parent[j] != -1) ancestor[j] = parent[j];
  }
  for (int j = 0; j < n; j++) {
    if (parent[j] != -1) delta[parent[j]] += delta[j];
  }
  return delta;
}

// ---------------------------------------------------------------- kernels

// Factors the front of supernode s: the block L (m x k, leading dimension m)
// and the update U (u x u, u = m - k, lower triangle). Returns 0 or the
// 1-based column of L whose pivot is not positive.
int factorFront(double* L, int m, int k, double* U) {
  const int u = m - k;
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
  dpotrf_("L", &k, L, &m, &info);
  if (info != 0) return info;
  if (u > 0) {
    const double one = 1.0, minusOne = -1.0;
    dtrsm_("R", "L", "T", "N", &u, &k, &one, L, &m, L + k, &m);
    dsyrk_("L", "N", &u, &k, &minusOne, L + k, &m, &one, U, &u);
  }
  return 0;
}

// ---------------------------------------------------------------- numeric

// Shape and place of supernode s: k own columns, m rows, its block of
// values and its rows.
struct Block {
  int k, m;
  double* values;
  const int32_t* rows;
  Block(LargeFactor& f, int s)
      : k(f.first[s + 1] - f.first[s]),
        m(static_cast<int>(f.rowStart[s + 1] - f.rowStart[s])),
        values(f.values.data() + f.valueStart[s]),
        rows(f.rows.data() + f.rowStart[s]) {}
};

struct Numeric {
  LargeFactor& f;
  const double* diagonal;
  const double* offDiagonal;
};

// Entries of supernode c's update matrix.
size_t updateEntries(const LargeFactor& f, int c) {
  const size_t u = static_cast<size_t>(f.rowStart[c + 1] - f.rowStart[c]) - (f.first[c + 1] - f.first[c]);
  return u * u;
}

// Adds child c's update into supernode s's front (block L, update U), rows
// mapped through map (row -> index in s).
void extendAdd(const LargeFactor& f, int c, const double* Uc, const int32_t* map, double* L,
               int m, int k, double* U) {
  const int kc = f.first[c + 1] - f.first[c];
  const int mc = static_cast<int>(f.rowStart[c + 1] - f.rowStart[c]);
  const int uc = mc - kc;
  const int u = m - k;
  const int32_t* rc = f.rows.data() + f.rowStart[c] + kc;
  for (int jj = 0; jj < uc; jj++) {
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
}

// Factors supernode s on worker w. Children's updates come from their
// buffers (a top supernode) or from the top of the worker's stack, whose
// first free entry is sp; the supernode's own update goes to its buffer or
// onto the stack. Returns 0 or the row of a failing pivot.
int factorSupernode(Numeric& num, int s, LargeFactor::Work& w, size_t& sp) {
  LargeFactor& f = num.f;
  const int first = f.first[s];
  const Block b(f, s);
  const int k = b.k, m = b.m, u = b.m - b.k;
  const size_t uu = static_cast<size_t>(u) * u;
  double* L = b.values;

  // The matrix entries of the supernode's columns.
  std::fill(L, L + static_cast<size_t>(m) * k, 0.0);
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
  double* U;
  if (f.handedOff[s]) {
    f.handoff[s].assign(uu, 0.0);
    U = f.handoff[s].data();
  } else {
    if (w.stack.size() < sp + uu) w.stack.resize(std::max(sp + uu, 2 * w.stack.size()));
    U = w.stack.data() + sp;
    std::fill(U, U + uu, 0.0);
  }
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
    extendAdd(f, c, Uc, w.map.data(), L, m, k, U);
  }
  // Pop the children and keep this update in their place.
  if (!f.handedOff[s]) {
    if (childBase != sp && uu > 0) std::memmove(w.stack.data() + childBase, U, uu * sizeof(double));
    U = w.stack.data() + childBase;
    sp = childBase + uu;
  } else {
    sp = childBase;
  }
  const int bad = factorFront(L, m, k, U);
  return bad == 0 ? 0 : first + bad - 1;
}

// Runs one task on worker w: 0 or the row of its first failing pivot.
int runTask(Numeric& num, const LargeFactor::Task& t, LargeFactor::Work& w) {
  size_t sp = 0;
  for (int s = t.firstSuper; s <= t.lastSuper; s++) {
    const int bad = factorSupernode(num, s, w, sp);
    if (bad != 0) return bad;
  }
  return 0;
}

// Factors on the schedule's threads: 0, the smallest failing row, or -101.
int factorAll(Numeric& num) {
  LargeFactor& f = num.f;
  const int taskCount = static_cast<int>(f.tasks.size());
  const int threads = std::min<int>(f.threads, std::max(1, taskCount));
  if (threads <= 1) {
    for (const LargeFactor::Task& t : f.tasks) {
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
        bad = runTask(num, f.tasks[t], w);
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

// Forward and back substitution over the factor, in place in rhs (1-based
// positions).
void substitute(LargeFactor& f, double* rhs) {
  const int one = 1;
  const double plus = 1.0, minus = -1.0, zero = 0.0;
  std::vector<double>& t = f.scratch;
  for (int s = 0; s < f.supers; s++) {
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
      dtrsv_("L", "N", "N", &k, L, &m, x, &one);
      if (u > 0) {
        dgemv_("N", &u, &k, &plus, L + k, &m, x, &one, &zero, t.data(), &one);
        for (int i = 0; i < u; i++) rhs[b.rows[k + i]] -= t[i];
      }
    }
  }
  for (int s = f.supers - 1; s >= 0; s--) {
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
        dgemv_("T", &u, &k, &minus, L + k, &m, t.data(), &one, &plus, x, &one);
      }
      dtrsv_("L", "T", "N", &k, L, &m, x, &one);
    }
  }
}

// ---------------------------------------------------------------- symbolic

// Elimination order of the junction graph: order[i] = junction eliminated
// i-th (both 0-based). Junctions of degree 1 and 2 go first, as they come
// (a leaf makes no fill-in, a junction on a chain at most the one link that
// joins its two neighbours, which takes its place); what remains, the
// meshed core, follows in METIS's nested-dissection order. Real networks
// are mostly trees and chains, so METIS sees a fraction of them.
int dissectionOrder(int n, const std::vector<int32_t>& start, const std::vector<int32_t>& list,
                    std::vector<int32_t>& order) {
  order.clear();
  order.reserve(n);
  // Working lists, edited in place: every entry is a live neighbour.
  std::vector<int32_t> first(n), last(n), adj(std::max(1, start[n + 1] - 1));
  for (int v = 0; v < n; v++) {
    first[v] = start[v + 1] - 1;
    last[v] = start[v + 2] - 1;
    for (int e = first[v]; e < last[v]; e++) adj[e] = list[e + 1] - 1;
  }
  auto degree = [&](int v) { return last[v] - first[v]; };
  auto find = [&](int v, int w) {
    for (int e = first[v]; e < last[v]; e++) {
      if (adj[e] == w) return e;
    }
    return -1;
  };
  auto remove = [&](int v, int w) {
    const int e = find(v, w);
    adj[e] = adj[--last[v]];
  };
  std::vector<char> gone(n, 0);
  std::deque<int32_t> low;
  for (int v = 0; v < n; v++) {
    if (degree(v) <= 2) low.push_back(v);
  }
  while (!low.empty()) {
    const int v = low.front();
    low.pop_front();
    if (gone[v] || degree(v) > 2) continue;
    gone[v] = 1;
    order.push_back(v);
    if (degree(v) == 1) {
      const int a = adj[first[v]];
      remove(a, v);
      if (degree(a) <= 2) low.push_back(a);
    } else if (degree(v) == 2) {
      const int a = adj[first[v]], b = adj[first[v] + 1];
      if (find(a, b) >= 0) {
        remove(a, v);
        remove(b, v);
      } else {
        adj[find(a, v)] = b;
        adj[find(b, v)] = a;
      }
      if (degree(a) <= 2) low.push_back(a);
      if (degree(b) <= 2) low.push_back(b);
    }
  }

  // The core, renumbered 0 .. c-1.
  std::vector<int32_t> core, coreId(n, -1);
  for (int v = 0; v < n; v++) {
    if (!gone[v]) {
      coreId[v] = static_cast<int32_t>(core.size());
      core.push_back(v);
    }
  }
  const int c = static_cast<int>(core.size());
  if (c == 0) return 0;
  std::vector<idx_t> xadj(c + 1, 0), adjncy, perm(c), iperm(c);
  for (int i = 0; i < c; i++) {
    const int v = core[i];
    for (int e = first[v]; e < last[v]; e++) adjncy.push_back(coreId[adj[e]]);
    xadj[i + 1] = static_cast<idx_t>(adjncy.size());
  }
  int rc = METIS_OK;
  if (c >= 3 && !adjncy.empty()) {
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    options[METIS_OPTION_SEED] = 1;
    idx_t nv = c;
    std::lock_guard<std::mutex> hold(metisLock);
    rc = METIS_NodeND(&nv, xadj.data(), adjncy.data(), nullptr, options, perm.data(), iperm.data());
    if (rc == METIS_ERROR_MEMORY) return 101;
  }
  for (int i = 0; i < c; i++) order.push_back(core[rc == METIS_OK && c >= 3 && !adjncy.empty() ? perm[i] : i]);
  return 0;
}

// Groups the columns of the postordered tree into supernodes: fundamental
// ones, then relaxed by merging a child into its adjacent parent. Fills
// first[] (0-based column of each supernode, plus n) and the row count of
// each.
void findSupernodes(int n, const std::vector<int32_t>& parent, const std::vector<int32_t>& count,
                    std::vector<int32_t>& first, std::vector<int64_t>& rowCount) {
  std::vector<int32_t> children(n, 0);
  for (int j = 0; j < n; j++) {
    if (parent[j] != -1) children[parent[j]]++;
  }
  struct Group {
    int first, columns;
    int64_t rows;
    double zeros;
    int topColumn;  // last column
  };
  std::vector<Group> groups;
  int j = 0;
  while (j < n) {
    int e = j;  // fundamental supernode j .. e
    while (e + 1 < n && parent[e] == e + 1 && count[e] == count[e + 1] + 1 && children[e + 1] == 1) e++;
    Group g{j, e - j + 1, count[j], 0.0, e};
    if (!groups.empty()) {
      const Group& c = groups.back();
      if (parent[c.topColumn] == g.first) {
        const int columns = c.columns + g.columns;
        const int64_t rows = c.columns + g.rows;
        const double zeros = c.zeros + g.zeros +
                             static_cast<double>(c.columns) * static_cast<double>(c.columns + g.rows - c.rows);
        const double entries = static_cast<double>(columns) * static_cast<double>(rows) -
                               0.5 * columns * (columns - 1.0);
        const double z = zeros / entries;
        if (columns <= kRelaxColumns[0] || (columns <= kRelaxColumns[1] && z < kRelaxZeros[0]) ||
            (columns <= kRelaxColumns[2] && z < kRelaxZeros[1]) || z < kRelaxZeros[2]) {
          g = Group{c.first, columns, rows, zeros, e};
          groups.pop_back();
        }
      }
    }
    groups.push_back(g);
    j = e + 1;
  }
  first.clear();
  rowCount.clear();
  for (const Group& g : groups) {
    first.push_back(g.first);
    rowCount.push_back(g.rows);
  }
  first.push_back(n);
}

// Splits the supernodal tree into tasks for the given thread count: the
// heaviest subtrees are opened from the roots down until every remaining
// subtree is a small share of the work; opened supernodes become tasks of
// their own.
void schedule(LargeFactor& f) {
  const int S = f.supers;
  std::vector<double> work(S, 0.0), subtree(S, 0.0);
  std::vector<int32_t> firstDesc(S);
  for (int s = 0; s < S; s++) {
    const double k = f.first[s + 1] - f.first[s];
    const double m = static_cast<double>(f.rowStart[s + 1] - f.rowStart[s]);
    work[s] = k * m * m - k * k * m + k * k * k / 3.0 + m;  // multiply-adds, roughly
    firstDesc[s] = s;
  }
  for (int s = 0; s < S; s++) {
    subtree[s] += work[s];
    if (f.parent[s] != -1) {
      subtree[f.parent[s]] += subtree[s];
      firstDesc[f.parent[s]] = std::min(firstDesc[f.parent[s]], firstDesc[s]);
    }
  }
  f.top.assign(S, 0);
  double total = 0.0;
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry> heap;
  for (int s = 0; s < S; s++) {
    if (f.parent[s] == -1) {
      total += subtree[s];
      heap.push({subtree[s], s});
    }
  }
  // A factorisation of a few milliseconds is not worth starting threads.
  if (total < kParallelWork) f.threads = 1;
  if (f.threads > 1) {
    const double target = total / (8.0 * f.threads);
    while (!heap.empty() && heap.top().first > target) {
      const int s = heap.top().second;
      heap.pop();
      f.top[s] = 1;
      for (int e = f.childStart[s]; e < f.childStart[s + 1]; e++) {
        heap.push({subtree[f.childList[e]], f.childList[e]});
      }
    }
  }
  // Tasks: subtrees first (largest first, for the balance), then the top
  // supernodes in postorder.
  f.tasks.clear();
  std::vector<int32_t> taskOf(S, -1);
  std::vector<int32_t> roots;
  for (int s = 0; s < S; s++) {
    if (!f.top[s] && (f.parent[s] == -1 || f.top[f.parent[s]])) roots.push_back(s);
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [&](int a, int b) { return subtree[a] > subtree[b]; });
  for (int s : roots) {
    taskOf[s] = static_cast<int32_t>(f.tasks.size());
    f.tasks.push_back({firstDesc[s], s, -1, 0});
  }
  for (int s = 0; s < S; s++) {
    if (!f.top[s]) continue;
    taskOf[s] = static_cast<int32_t>(f.tasks.size());
    f.tasks.push_back({s, s, -1, f.childStart[s + 1] - f.childStart[s]});
  }
  f.handedOff.assign(S, 0);
  for (LargeFactor::Task& t : f.tasks) {
    const int p = f.parent[t.lastSuper];
    if (p != -1) {
      t.parentTask = taskOf[p];
      f.handedOff[t.lastSuper] = 1;
    }
  }
  f.handoff.assign(S, {});
}

}  // namespace

int createLargeFactor(Project& pr, const std::vector<int32_t>& neighbourStart,
                      const std::vector<int32_t>& neighbourList) {
  HydraulicEngine& h = pr.hyd;
  const int n = pr.junctionCount;
  try {
    auto f = std::make_shared<LargeFactor>();
    f->n = n;
    for (int i = 1; i <= pr.nodeCount; i++) h.nodeOrder[i] = h.nodePosition[i] = i;

    // Nested dissection, then the postorder of its elimination tree (the
    // same fill, with every subtree on consecutive rows).
    std::vector<int32_t> order;
    if (dissectionOrder(n, neighbourStart, neighbourList, order) != 0) return 101;
    std::vector<int32_t> place(n);  // junction (0-based) -> position (0-based)
    for (int i = 0; i < n; i++) place[order[i]] = i;
    auto relabel = [&](std::vector<int32_t>& start, std::vector<int32_t>& list) {
      start.assign(n + 1, 0);
      for (int j = 0; j < n; j++) start[place[j] + 1] = neighbourStart[j + 2] - neighbourStart[j + 1];
      for (int i = 0; i < n; i++) start[i + 1] += start[i];
      list.assign(start[n], 0);
      for (int j = 0; j < n; j++) {
        int at = start[place[j]];
        for (int e = neighbourStart[j + 1]; e < neighbourStart[j + 2]; e++) {
          list[at++] = place[neighbourList[e] - 1];
        }
        std::sort(list.begin() + start[place[j]], list.begin() + at);
      }
    };
    std::vector<int32_t> start, list;
    relabel(start, list);
    {
      const std::vector<int32_t> tree = eliminationTree(n, start, list);
      const std::vector<int32_t> post = postorder(n, tree);
      std::vector<int32_t> atPost(n);
      for (int i = 0; i < n; i++) atPost[post[i]] = i;
      for (int j = 0; j < n; j++) place[j] = atPost[place[j]];
    }
    relabel(start, list);
    const std::vector<int32_t> parent = eliminationTree(n, start, list);
    const std::vector<int32_t> count = columnCounts(n, start, list, parent);
    for (int j = 0; j < n; j++) {
      h.nodePosition[j + 1] = place[j] + 1;
      h.nodeOrder[place[j] + 1] = j + 1;
    }

    // Supernodes and their tree.
    std::vector<int32_t> first0;
    std::vector<int64_t> rowCount;
    findSupernodes(n, parent, count, first0, rowCount);
    const int S = static_cast<int>(rowCount.size());
    f->supers = S;
    f->first.resize(S + 1);
    for (int s = 0; s <= S; s++) f->first[s] = first0[s] + 1;
    std::vector<int32_t> superOf(n + 2, -1);
    for (int s = 0; s < S; s++) {
      for (int p = f->first[s]; p < f->first[s + 1]; p++) superOf[p] = s;
    }
    f->parent.assign(S, -1);
    for (int s = 0; s < S; s++) {
      const int up = parent[f->first[s + 1] - 2];
      f->parent[s] = up == -1 ? -1 : superOf[up + 1];
    }
    f->childStart.assign(S + 1, 0);
    for (int s = 0; s < S; s++) {
      if (f->parent[s] != -1) f->childStart[f->parent[s] + 1]++;
    }
    for (int s = 0; s < S; s++) f->childStart[s + 1] += f->childStart[s];
    f->childList.assign(f->childStart[S], 0);
    {
      std::vector<int32_t> at(f->childStart.begin(), f->childStart.end() - 1);
      for (int s = 0; s < S; s++) {
        if (f->parent[s] != -1) f->childList[at[f->parent[s]]++] = s;
      }
    }

    // Rows of each supernode: its columns, then the rows below them of its
    // columns' entries and of its children's rows.
    f->rowStart.assign(S + 1, 0);
    for (int s = 0; s < S; s++) f->rowStart[s + 1] = f->rowStart[s] + rowCount[s];
    f->rows.assign(f->rowStart[S], 0);
    std::vector<int32_t> mark(n + 2, -1);
    for (int s = 0; s < S; s++) {
      const int lo = f->first[s], hi = f->first[s + 1] - 1;
      int32_t* r = f->rows.data() + f->rowStart[s];
      int64_t at = 0;
      const int64_t capacity = rowCount[s];
      auto add = [&](int row) {
        if (mark[row] == s) return;
        mark[row] = s;
        if (at < capacity) r[at] = row;
        at++;
      };
      for (int p = lo; p <= hi; p++) add(p);
      for (int p = lo; p <= hi; p++) {
        for (int e = start[p - 1]; e < start[p]; e++) {
          if (list[e] + 1 > hi) add(list[e] + 1);
        }
      }
      for (int e = f->childStart[s]; e < f->childStart[s + 1]; e++) {
        const int c = f->childList[e];
        const int kc = f->first[c + 1] - f->first[c];
        for (int64_t q = f->rowStart[c] + kc; q < f->rowStart[c + 1]; q++) {
          if (f->rows[q] > hi) add(f->rows[q]);
        }
      }
      if (at != capacity) return 101;  // the counts and the structure disagree
      std::sort(r + (hi - lo + 1), r + at);
    }

    f->valueStart.assign(S + 1, 0);
    for (int s = 0; s < S; s++) {
      f->valueStart[s + 1] = f->valueStart[s] + rowCount[s] * (f->first[s + 1] - f->first[s]);
    }
    f->values.assign(f->valueStart[S], 0.0);

    // Where each junction-to-junction slot goes in its column's block.
    f->entryStart.assign(n + 2, 0);
    auto inFactor = [&](int k) {
      const int a = pr.links[k].fromNode, b = pr.links[k].toNode;
      return h.linkSlot[k] == k && a != b && a <= n && b <= n;
    };
    for (int k = 1; k <= pr.linkCount; k++) {
      if (!inFactor(k)) continue;
      const int pa = h.nodePosition[pr.links[k].fromNode], pb = h.nodePosition[pr.links[k].toNode];
      f->entryStart[std::min(pa, pb) + 1]++;
    }
    f->entryStart[1] = 0;
    for (int p = 1; p <= n; p++) f->entryStart[p + 1] += f->entryStart[p];
    f->entrySlot.assign(f->entryStart[n + 1], 0);
    f->entryOffset.assign(f->entryStart[n + 1], 0);
    {
      std::vector<int32_t> at(f->entryStart.begin(), f->entryStart.end());
      for (int k = 1; k <= pr.linkCount; k++) {
        if (!inFactor(k)) continue;
        const int pa = h.nodePosition[pr.links[k].fromNode], pb = h.nodePosition[pr.links[k].toNode];
        const int col = std::min(pa, pb), row = std::max(pa, pb);
        const int s = superOf[col];
        const int32_t* r = f->rows.data() + f->rowStart[s];
        const int m = static_cast<int>(rowCount[s]);
        const int idx = static_cast<int>(std::lower_bound(r, r + m, row) - r);
        const int e = at[col]++;
        f->entrySlot[e] = k;
        f->entryOffset[e] = (col - f->first[s]) * m + idx;
      }
    }

    int threads = pr.threadCount;
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    f->threads = threads;
    schedule(*f);
    f->work.resize(std::min<size_t>(f->threads, std::max<size_t>(1, f->tasks.size())));
    for (LargeFactor::Work& w : f->work) w.map.assign(n + 2, 0);
    int64_t widest = 0;
    for (int s = 0; s < S; s++) widest = std::max(widest, rowCount[s]);
    f->scratch.assign(widest + 1, 0.0);
    // Each worker calls the library on one thread: the parallelism is the
    // tree's, and the results stay the same from run to run.
    openblas_set_num_threads(1);
    h.large = std::move(f);
  } catch (const std::bad_alloc&) {
    return 101;
  }
  return 0;
}

int solveLarge(Project& pr, double* diagonal, const double* offDiagonal, double* rhs) {
  LargeFactor& f = *pr.hyd.large;
  if (f.n <= 0) return 0;
  Numeric num{f, diagonal, offDiagonal};
  int code;
  try {
    code = factorAll(num);
  } catch (const std::bad_alloc&) {
    return -101;
  }
  if (code != 0) return code;
  substitute(f, rhs);
  return 0;
}

#endif  // QUELTAH_HAVE_LARGE_PATH

int largePathTasks(const Project& pr) {
  return pr.hyd.large ? static_cast<int>(pr.hyd.large->tasks.size()) : 0;
}

int solveSystem(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  if (h.large) {
    return solveLarge(pr, h.matrixDiagonal.data(), h.matrixOffDiagonal.data(), h.matrixRhs.data());
  }
  return solveLinear(h, pr.junctionCount, h.matrixDiagonal.data(), h.matrixOffDiagonal.data(),
                     h.matrixRhs.data());
}

}  // namespace queltah
