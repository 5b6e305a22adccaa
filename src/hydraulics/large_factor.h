// large_factor.h - the large-network solver's factor and the phases that
// build and use it: the ordering (large_order.cpp), the symbolic
// factorisation and thread schedule (large_symbolic.cpp), the multifrontal
// numeric factorisation (large_numeric.cpp) and the substitutions
// (large_solve.cpp).
//
// Every supernode is computed from its children's update matrices, added in
// increasing child order, with kernels chosen by its size alone: the bits of
// the factor do not depend on the thread count or on which thread ran what.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "hydraulics/hydraulics.h"


namespace queltah {

// The BLAS and LAPACK routines of the factorisation and the substitutions,
// from the OpenBLAS library that large_blas.cpp loads when the first project
// takes the large path.
struct BlasRoutines {
  void (*dpotrf)(const char* uplo, const int* n, double* a, const int* lda, int* info);
  void (*dtrsm)(const char* side, const char* uplo, const char* transa, const char* diag,
                const int* m, const int* n, const double* alpha, const double* a, const int* lda,
                double* b, const int* ldb);
  void (*dsyrk)(const char* uplo, const char* trans, const int* n, const int* k,
                const double* alpha, const double* a, const int* lda, const double* beta,
                double* c, const int* ldc);
  void (*dgemm)(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
                const double* beta, double* c, const int* ldc);
  void (*dgemv)(const char* trans, const int* m, const int* n, const double* alpha,
                const double* a, const int* lda, const double* x, const int* incx,
                const double* beta, double* y, const int* incy);
  void (*dtrsv)(const char* uplo, const char* trans, const char* diag, const int* n,
                const double* a, const int* lda, double* x, const int* incx);
  // How the library was built, as openblas_get_parallel answers: 0 single-
  // threaded, 1 threads of its own, 2 OpenMP; -1 when it cannot tell.
  int parallel = -1;
};

// Threads the factorisation may run on with this library, `asked` being the
// project's count (0: one per core). Only OpenBLAS's threaded build may be
// called from several threads at once with the same bits: its
// single-threaded build shares its work buffers without a lock, and its
// OpenMP build splits a call by the calling thread's own thread count.
int factorThreads(int asked, const BlasRoutines& blas);

// The routines, loaded on the first call (once per process, on one thread
// however many ask at once); null when the library cannot be loaded or
// lacks one of them.
const BlasRoutines* blasRoutines();


// Supernodes are numbered 0 .. S-1 in postorder (children before parents);
// supernode s holds the contiguous matrix rows first[s] .. first[s+1]-1
// (positions, 1-based) as its own columns. Its rows (own columns first, then
// the rows below, ascending) are rows[rowStart[s] ..]; its values are a
// column-major block of rowCount x columnCount at values[valueStart[s]].
struct LargeFactor {
  const BlasRoutines* blas = nullptr;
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

  // A scalar supernode is a whole subtree of small columns, factored column
  // by column over the exact structure (no block, no explicit zero) as
  // L D L^T, L of unit diagonal; its rows are its columns, then the rows
  // below it that its columns reach. Off-diagonal entries of L in such a
  // column p are scalarRows/scalarValues [scalarStart[p] ..
  // scalarStart[p+1]-1], rows ascending, its pivot d = scalarDiagonal[p]
  // and 1 / d = scalarInverse[p]; other columns have none.
  std::vector<uint8_t> scalar;        // S
  std::vector<int64_t> scalarStart;   // n + 2
  std::vector<int32_t> scalarRows;
  std::vector<double> scalarValues;
  std::vector<double> scalarDiagonal;  // n + 1
  std::vector<double> scalarInverse;   // n + 1
  // The entries of the scalar columns by row, for the left-looking
  // factorisation: column j takes the updates of scalarUse[scalarUseStart[j]
  // .. scalarUseStart[j+1]-1], the columns of its own supernode with an
  // entry in row j, ascending, each with that entry and the end of its
  // column (both indices into scalarRows). The structure is fixed, so a
  // column reads its list in one sweep where linked lists rebuilt at every
  // factorisation would chase a pointer per column.
  struct ScalarUse {
    int32_t column, entry, end;
  };
  std::vector<int32_t> scalarUseStart;  // n + 2
  std::vector<ScalarUse> scalarUse;
  // The columns of scalar supernode s with entries in the rows below it:
  // scalarBelow[scalarBelowStart[s] ..], ascending, each with its first
  // entry there and the end of its column.
  std::vector<int32_t> scalarBelowStart;  // S + 1
  std::vector<ScalarUse> scalarBelow;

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
  // Fronts of at least this many multiply-adds are factored by tiles of
  // `tile` rows and columns, whatever the thread count (so with the same
  // bits), the tiles of a step shared among the threads of a top supernode.
  double tiledWork = 2.0e8;
  int tile = 192;
  // A top supernode's fills and child additions of at least this many
  // entries are shared among the threads.
  int64_t parallelEntries = 1 << 18;

  // One worker's areas: the update-matrix stack, the row map and the
  // scalar columns' accumulator (zero between columns).
  struct Work {
    std::vector<double> stack;
    std::vector<int32_t> map;
    std::vector<double> accumulator;
  };
  std::vector<Work> work;
  std::vector<double> scratch;  // substitution
  // The substitution's subtree tasks, and each task's scratch and the
  // subtractions its forward substitution leaves for the rows above it.
  struct Away {
    int32_t row;
    double value;
  };
  std::vector<int32_t> subtreeTasks;
  std::vector<std::vector<double>> taskScratch;
  std::vector<std::vector<Away>> away;

  // The per-link and per-node loops of a trial (assembly, flow update,
  // status checks) on several threads (large_threads.cpp).
  struct Updates {
    int threads = 1;  // 1: the loops run as on the default path
    // Links at each node, ascending, as 2 k (from-node) or 2 k + 1 (to-node).
    std::vector<int32_t> incidentStart;  // nodes + 2
    std::vector<int32_t> incident;
    std::vector<int32_t> slotNext;      // next link up sharing link k's slot, 0 at the last
    std::vector<int32_t> storageLinks;  // links with a tank or reservoir end, ascending
    std::vector<uint8_t> assembled;     // link k went through the link loop of the assembly
    std::vector<double> change;         // link k's flow change of the trial
    // Junction i's emitter flow change, and the gap of its pressure-driven
    // demand (-1: none), of the trial.
    std::vector<double> emitterChange;  // junctions + 1
    std::vector<double> demandGap;      // junctions + 1
  };
  Updates updates;
};

// Links below which a trial's loops stay on one thread.
constexpr int kParallelLinks = 20000;
// Links or nodes per range of those loops.
constexpr int64_t kParallelGrain = 8192;

// Calls fn(begin, end) over [0, count) in ranges of `grain`, on up to
// `threads` threads, the ranges taken in any order: fn must write only
// what its range owns.
void parallelRanges(int threads, int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& fn);

// As parallelRanges, and inOrder(begin, end) for each range, in ascending
// order, once fn has done it and inOrder the ranges before it, on whichever
// thread gets there first: work whose order fixes its bits (sums) goes on
// while later ranges are still being worked.
void parallelRangesInOrder(int threads, int64_t count, int64_t grain,
                           const std::function<void(int64_t, int64_t)>& fn,
                           const std::function<void(int64_t, int64_t)>& inOrder);

// Threads of the trial's loops (1 off the large path).
inline int trialThreads(const Project& pr) { return pr.hyd.large ? pr.hyd.large->updates.threads : 1; }

// Lays out the trial loops of the project's network for its thread count.
void layOutUpdates(const Project& pr, LargeFactor::Updates& u);

// The supernodes the large factor would have with the literal solver's
// order, from the literal layout in h over n junctions (large_symbolic.cpp):
// the grouping createLargeFactor makes when it keeps that order. Supernode
// s holds the postordered columns first[s] .. first[s+1]-1 (0-based, plus
// n), rowCount[s] rows, and is factored column by column where scalar[s];
// count[j] is postordered column j's entries, the diagonal included.
struct SupernodePartition {
  std::vector<int32_t> first, count;
  std::vector<int64_t> rowCount;
  std::vector<uint8_t> scalar;
};
void literalSupernodes(const HydraulicEngine& h, int n, SupernodePartition& out);

// Factors the matrix (diagonal and off-diagonal slots, 1-based) into the
// factor's blocks on its schedule's threads (large_numeric.cpp; -101
// without the large path): 0, the smallest failing row, or -101. Given a
// right-hand side (1-based positions), each subtree task also substitutes
// forward each column or supernode it has just factored, while it is fresh
// in the cache, as substituteLarge's first step would (with the same
// bits); after a failure rhs is left part-way.
int factorLarge(LargeFactor& f, const double* diagonal, const double* offDiagonal, double* rhs = nullptr);

// Forward and back substitution over the factor, in place in rhs (1-based
// positions) (large_solve.cpp); `subtreesForward`: factorLarge was given
// rhs and has done the subtree tasks' forward substitutions.
void substituteLarge(LargeFactor& f, double* rhs, bool subtreesForward = false);

#ifdef QUELTAH_HAVE_LARGE_PATH

// A block is worked with plain loops below this many multiply-adds, where a
// library call costs more than it saves.
constexpr int64_t kSmallBlock = 2048;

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

// Factors a block supernode's front (large_numeric.cpp): the block L (m x
// k, leading dimension m) and the update U (u x u, u = m - k, lower
// triangle), by plain loops, by library calls, or by tiles on up to
// `threads` threads, after its size. Returns 0 or the 1-based column of L
// whose pivot is not positive.
int factorFront(const LargeFactor& factor, double* L, int m, int k, double* U, int threads);

// Adds child c's update (at Uc) into the front of its parent (block L of m
// rows and k columns, update U), rows mapped through map (row -> index in
// the parent) (large_numeric.cpp).
void extendAdd(const LargeFactor& f, int c, const double* Uc, const int32_t* map, double* L, int m, int k,
               double* U, int threads);

// Elimination order of the junction graph (large_order.cpp): order[i] =
// junction eliminated i-th (both 0-based), and the same with the meshed core
// in minimum-degree order where that is cheap to find (else empty). 0 or
// 101.
int dissectionOrder(int n, const std::vector<int32_t>& start, const std::vector<int32_t>& list,
                    std::vector<int32_t>& order, std::vector<int32_t>& alternative);


// The substitution's work areas for the factor's tasks.
void prepareSubstitution(LargeFactor& f);

// The forward substitution of supernode s in subtree task t: what it
// subtracts from the rows above the subtree is added to the task's list.
void forwardInTask(LargeFactor& f, int t, int s, double* rhs);

#endif  // QUELTAH_HAVE_LARGE_PATH

}  // namespace queltah
