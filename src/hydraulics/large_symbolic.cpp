// large_symbolic.cpp - the large-network solver's symbolic factorisation:
// the postorder of the elimination tree, column counts, supernodes merged
// by a model of their cost, their row structure, the map of the matrix's
// slots into the blocks, and the schedule of the factorisation over
// threads.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <queue>
#include <thread>
#include <vector>

#include "hydraulics/large_factor.h"

namespace queltah {

namespace {

// Rows (diagonal included) of the largest column the scalar kernel takes.
// Measured per trial on the real networks and the generated ones of 10k and
// 100k junctions: limits of 16 to 48 rows all cost within a few percent of
// each other; with none at all (every column in a block) real networks
// took 1.3 to 1.5 times as long.
constexpr int kScalarRows = 24;

// Predicted time, in nanoseconds, of the factorisation of a block
// supernode of k columns and m rows on one thread: its entries and its
// update set, and its front factored by the kernel its size chooses. Fitted
// to largepath_bench's front/k/u cases (k = 1 .. 128, u = 0 .. 256, on one
// core of the machine the benchmarks ran on): plain loops at about 0.34 ns
// per multiply-add, library calls at 620 ns a front, 0.13 ns per
// multiply-add of the diagonal block and 0.04 ns per multiply-add of the
// rest; about 0.2 ns an entry. Most fronts are predicted within 0.6 to 1.5
// times their time.
double frontCost(double k, double m) {
  const double u = m - k;
  const double entries = k * m + u * u;
  const double diagonal = k * k * k / 3.0;
  const double madds = k * m * m - k * k * m + diagonal;
  if (k * m * m <= static_cast<double>(kSmallBlock)) return 10.0 + 0.22 * entries + 0.34 * madds;
  return 620.0 + 0.23 * entries + 0.126 * diagonal + 0.040 * (madds - diagonal);
}

// Predicted time, in nanoseconds, of adding a child's update of u rows into
// its parent's front (largepath_bench's childUpdate: about 1 ns an entry).
double additionCost(double u) { return 10.0 + 1.0 * u * (u + 1.0) / 2.0; }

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

// Columns factored by the scalar kernel: those of at most kScalarRows
// rows (diagonal included) whose whole subtree is such. They form whole
// subtrees, each on consecutive columns.
std::vector<uint8_t> scalarColumns(int n, const std::vector<int32_t>& parent,
                                   const std::vector<int32_t>& count) {
  std::vector<uint8_t> scalar(n);
  for (int j = 0; j < n; j++) scalar[j] = count[j] <= kScalarRows;
  for (int j = 0; j < n; j++) {
    if (!scalar[j] && parent[j] != -1) scalar[parent[j]] = 0;
  }
  return scalar;
}

// Groups the columns of the postordered tree into supernodes: each largest
// subtree of scalar columns is one scalar supernode; the other columns form
// fundamental supernodes, then merged: a child into its adjacent parent
// where the merged block, explicit zeros and all, is predicted to cost less
// than the two blocks and the addition of the child's update. Fills
// first[] (0-based column of each supernode, plus n), the row count of
// each and whether it is scalar.
void findSupernodes(int n, const std::vector<int32_t>& parent, const std::vector<int32_t>& count,
                    const std::vector<uint8_t>& scalarColumn, std::vector<int32_t>& first,
                    std::vector<int64_t>& rowCount, std::vector<uint8_t>& scalar) {
  std::vector<int32_t> children(n, 0);
  for (int j = 0; j < n; j++) {
    if (parent[j] != -1) children[parent[j]]++;
  }
  struct Group {
    int first, columns;
    int64_t rows;
    int topColumn;  // last column
    bool scalar;
  };
  std::vector<Group> groups;
  int j = 0;
  while (j < n) {
    if (scalarColumn[j]) {
      // j is the first column of its subtree's root: climb to that root.
      int r = j;
      while (parent[r] != -1 && scalarColumn[parent[r]]) r = parent[r];
      groups.push_back(Group{j, r - j + 1, (r - j + 1) + static_cast<int64_t>(count[r]) - 1, r, true});
      j = r + 1;
      continue;
    }
    int e = j;  // fundamental supernode j .. e
    while (e + 1 < n && parent[e] == e + 1 && count[e] == count[e + 1] + 1 && children[e + 1] == 1) e++;
    Group g{j, e - j + 1, count[j], e, false};
    if (!groups.empty() && !groups.back().scalar) {
      const Group& c = groups.back();
      if (parent[c.topColumn] == g.first) {
        const int columns = c.columns + g.columns;
        const int64_t rows = c.columns + g.rows;
        const double apart = frontCost(c.columns, static_cast<double>(c.rows)) +
                             additionCost(static_cast<double>(c.rows - c.columns)) +
                             frontCost(g.columns, static_cast<double>(g.rows));
        if (frontCost(columns, static_cast<double>(rows)) < apart) {
          g = Group{c.first, columns, rows, e, false};
          groups.pop_back();
        }
      }
    }
    groups.push_back(g);
    j = e + 1;
  }
  first.clear();
  rowCount.clear();
  scalar.clear();
  for (const Group& g : groups) {
    first.push_back(g.first);
    rowCount.push_back(g.rows);
    scalar.push_back(g.scalar ? 1 : 0);
  }
  first.push_back(n);
}

}  // namespace

void literalSupernodes(const HydraulicEngine& h, int n, SupernodePartition& out) {
  // The literal factor's rows are sorted within each column, so a column's
  // first row is its parent in the elimination tree.
  std::vector<int32_t> parent(n, -1), count(n, 1);
  for (int p = 1; p <= n; p++) {
    const int k = h.columnStart[p + 1] - h.columnStart[p];
    count[p - 1] = k + 1;
    if (k > 0) parent[p - 1] = h.entryRow[h.columnStart[p]] - 1;
  }
  const std::vector<int32_t> post = postorder(n, parent);
  std::vector<int32_t> atPost(n);
  for (int i = 0; i < n; i++) atPost[post[i]] = i;
  std::vector<int32_t> treePost(n, -1);
  out.count.assign(n, 0);
  for (int j = 0; j < n; j++) {
    treePost[atPost[j]] = parent[j] == -1 ? -1 : atPost[parent[j]];
    out.count[atPost[j]] = count[j];
  }
  findSupernodes(n, treePost, out.count, scalarColumns(n, treePost, out.count), out.first, out.rowCount,
                 out.scalar);
}

#ifndef QUELTAH_HAVE_LARGE_PATH

bool largePathAvailable() { return false; }
int createLargeFactor(Project&, const std::vector<int32_t>&, const std::vector<int32_t>&,
                      const std::function<bool(std::vector<int32_t>&)>&) {
  return TK_ERR_MEMORY;
}

#else

bool largePathAvailable() { return blasRoutines() != nullptr; }

namespace {

// Multiply-adds of a factorisation below which it runs on one thread.
constexpr double kParallelWork = 2.0e7;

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

// Off-diagonal rows of the scalar columns, ascending, from each row's
// reach in the elimination tree: row i lies in column j < i exactly when j
// is on the tree path from a column k of a matrix entry (i, k) up to i.
// Scalar columns are closed under descendants, so a climb stops at the
// first column that is not scalar. false when the counts disagree.
bool scalarStructure(int n, const std::vector<int32_t>& start, const std::vector<int32_t>& list,
                     const std::vector<int32_t>& parent, const std::vector<uint8_t>& scalarColumn,
                     LargeFactor& f) {
  std::vector<int64_t> at(f.scalarStart.begin(), f.scalarStart.end());
  std::vector<int32_t> mark(n, -1);
  for (int i = 0; i < n; i++) {
    for (int e = start[i]; e < start[i + 1]; e++) {
      for (int j = list[e]; j != -1 && j < i && scalarColumn[j] && mark[j] != i; j = parent[j]) {
        mark[j] = i;
        if (at[j + 1] >= f.scalarStart[j + 2]) return false;
        f.scalarRows[at[j + 1]++] = i + 1;
      }
    }
  }
  for (int j = 0; j < n; j++) {
    if (at[j + 1] != f.scalarStart[j + 2]) return false;
  }
  return true;
}

// The row lists of the scalar columns (LargeFactor::scalarUse), in the
// order in which a left-looking factorisation over linked lists visits
// them: each column heads a list by the row of its next entry to use, and
// moves to the list of its following row once used. The walk is played
// here on the structure alone, once, so that the numeric factorisation
// reads its lists in one sweep. An entry (r, c) is used when r is a scalar
// column too, which puts it in c's supernode (scalar columns are closed
// under descendants).
void scalarUses(int n, const std::vector<uint8_t>& scalarColumn, LargeFactor& f) {
  const int64_t* start = f.scalarStart.data();
  const int32_t* row = f.scalarRows.data();
  f.scalarUseStart.assign(n + 2, 0);
  for (int c = 1; c <= n; c++) {
    for (int64_t e = start[c]; e < start[c + 1]; e++) {
      if (scalarColumn[row[e] - 1]) f.scalarUseStart[row[e] + 1]++;
    }
  }
  for (int j = 1; j <= n; j++) f.scalarUseStart[j + 1] += f.scalarUseStart[j];
  f.scalarUse.assign(f.scalarUseStart[n + 1], {});
  std::vector<int32_t> link(n + 1, 0);
  std::vector<int64_t> next(n + 1, 0);
  // Column c, factored, joins the list of the row of its entry e.
  auto join = [&](int c, int64_t e) {
    if (e < start[c + 1] && scalarColumn[row[e] - 1]) {
      next[c] = e;
      link[c] = link[row[e]];
      link[row[e]] = c;
    }
  };
  for (int j = 1; j <= n; j++) {
    if (!scalarColumn[j - 1]) continue;
    int32_t at = f.scalarUseStart[j];
    for (int c = link[j]; c != 0;) {
      const int after = link[c];
      f.scalarUse[at++] = {c, static_cast<int32_t>(next[c]), static_cast<int32_t>(start[c + 1])};
      join(c, next[c] + 1);
      c = after;
    }
    join(j, start[j]);
  }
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
    if (f.scalar[s]) {
      work[s] = 0.0;
      for (int p = f.first[s]; p < f.first[s + 1]; p++) {
        const double c = static_cast<double>(f.scalarStart[p + 1] - f.scalarStart[p]);
        work[s] += c * c + c + 1.0;
      }
    }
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
                      const std::vector<int32_t>& neighbourList,
                      const std::function<bool(std::vector<int32_t>&)>& literalOrder) {
  HydraulicEngine& h = pr.hyd;
  const int n = pr.junctionCount;
  try {
    auto f = std::make_shared<LargeFactor>();
    f->blas = blasRoutines();
    if (f->blas == nullptr) return TK_ERR_MEMORY;
    f->n = n;
    for (int i = 1; i <= pr.nodeCount; i++) h.nodeOrder[i] = h.nodePosition[i] = i;

    // Nested dissection (or minimum degree), then the postorder of its
    // elimination tree (the same fill, with every subtree on consecutive
    // rows).
    std::vector<int32_t> order, alternative;
    if (dissectionOrder(n, neighbourStart, neighbourList, order, alternative) != 0) return TK_ERR_MEMORY;
    std::vector<int32_t> place(n);  // junction (0-based) -> position (0-based)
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
    std::vector<int32_t> start, list, parent, count;
    // The postordered structure of an order; its multiply-adds.
    auto analyse = [&](const std::vector<int32_t>& o) {
      for (int i = 0; i < n; i++) place[o[i]] = i;
      relabel(start, list);
      {
        const std::vector<int32_t> tree = eliminationTree(n, start, list);
        const std::vector<int32_t> post = postorder(n, tree);
        std::vector<int32_t> atPost(n);
        for (int i = 0; i < n; i++) atPost[post[i]] = i;
        for (int j = 0; j < n; j++) place[j] = atPost[place[j]];
      }
      relabel(start, list);
      parent = eliminationTree(n, start, list);
      count = columnCounts(n, start, list, parent);
      double work = 0.0;
      for (int j = 0; j < n; j++) work += static_cast<double>(count[j]) * count[j];
      return work;
    };
    // Where the core is sparse enough for a minimum degree, the literal
    // solver's order is weighed too: on tree-like networks its tie-breaks
    // often give a few percent fewer entries than either of ours.
    std::vector<int32_t> literal;
    if (!alternative.empty() && literalOrder(literal) && static_cast<int>(literal.size()) == n + 1) {
      literal.erase(literal.begin());
      for (int32_t& v : literal) v--;
    } else {
      literal.clear();
    }
    double best = analyse(order);
    const std::vector<int32_t>* kept = &order;
    for (const std::vector<int32_t>* o : {&alternative, &literal}) {
      if (o->empty()) continue;
      const double work = analyse(*o);
      if (work < best) {
        best = work;
        kept = o;
      }
    }
    if (kept != &literal) analyse(*kept);
    for (int j = 0; j < n; j++) {
      h.nodePosition[j + 1] = place[j] + 1;
      h.nodeOrder[place[j] + 1] = j + 1;
    }

    // Supernodes and their tree.
    std::vector<int32_t> first0;
    std::vector<int64_t> rowCount;
    const std::vector<uint8_t> scalarColumn = scalarColumns(n, parent, count);
    findSupernodes(n, parent, count, scalarColumn, first0, rowCount, f->scalar);
    const int S = static_cast<int>(rowCount.size());
    f->supers = S;
    f->scalarStart.assign(n + 2, 0);
    for (int j = 0; j < n; j++) {
      f->scalarStart[j + 2] = f->scalarStart[j + 1] + (scalarColumn[j] ? count[j] - 1 : 0);
    }
    f->scalarRows.assign(f->scalarStart[n + 1], 0);
    f->scalarValues.assign(f->scalarStart[n + 1], 0.0);
    if (!scalarStructure(n, start, list, parent, scalarColumn, *f)) return TK_ERR_MEMORY;
    f->scalarDiagonal.assign(n + 1, 0.0);
    f->scalarInverse.assign(n + 1, 0.0);
    if (f->scalarStart[n + 1] > INT32_MAX) return TK_ERR_MEMORY;
    scalarUses(n, scalarColumn, *f);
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
      if (at != capacity) return TK_ERR_MEMORY;  // the counts and the structure disagree
      std::sort(r + (hi - lo + 1), r + at);
    }

    f->valueStart.assign(S + 1, 0);
    for (int s = 0; s < S; s++) {
      const int64_t size = f->scalar[s] ? 0 : rowCount[s] * (f->first[s + 1] - f->first[s]);
      f->valueStart[s + 1] = f->valueStart[s] + size;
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
        const int e = at[col]++;
        f->entrySlot[e] = k;
        if (f->scalar[s]) {
          const int32_t* r = f->scalarRows.data();
          f->entryOffset[e] = static_cast<int32_t>(
              std::lower_bound(r + f->scalarStart[col], r + f->scalarStart[col + 1], row) - r);
          continue;
        }
        const int32_t* r = f->rows.data() + f->rowStart[s];
        const int m = static_cast<int>(rowCount[s]);
        const int idx = static_cast<int>(std::lower_bound(r, r + m, row) - r);
        f->entryOffset[e] = (col - f->first[s]) * m + idx;
      }
    }

    f->scalarBelowStart.assign(S + 1, 0);
    f->scalarBelow.clear();
    for (int s = 0; s < S; s++) {
      f->scalarBelowStart[s] = static_cast<int32_t>(f->scalarBelow.size());
      if (!f->scalar[s]) continue;
      const int hi = f->first[s + 1] - 1;
      for (int p = f->first[s]; p <= hi; p++) {
        const int32_t* r = f->scalarRows.data();
        const int64_t below = std::upper_bound(r + f->scalarStart[p], r + f->scalarStart[p + 1], hi) - r;
        if (below < f->scalarStart[p + 1]) {
          f->scalarBelow.push_back({p, static_cast<int32_t>(below), static_cast<int32_t>(f->scalarStart[p + 1])});
        }
      }
    }
    f->scalarBelowStart[S] = static_cast<int32_t>(f->scalarBelow.size());
    f->threads = factorThreads(pr.threadCount, *f->blas);
    schedule(*f);
    f->work.resize(std::min<size_t>(f->threads, std::max<size_t>(1, f->tasks.size())));
    for (LargeFactor::Work& w : f->work) {
      w.map.assign(n + 2, 0);
      w.accumulator.assign(n + 2, 0.0);
    }
    int64_t widest = 0;
    for (int s = 0; s < S; s++) widest = std::max(widest, rowCount[s]);
    f->scratch.assign(widest + 1, 0.0);
    layOutUpdates(pr, f->updates);
    h.large = std::move(f);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

#endif  // QUELTAH_HAVE_LARGE_PATH

int largePathTasks(const Project& pr) {
  return pr.hyd.large ? static_cast<int>(pr.hyd.large->tasks.size()) : 0;
}

}  // namespace queltah
