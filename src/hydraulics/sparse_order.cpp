// sparse_order.cpp - the topology of the head equations: node adjacency
// lists with parallel-link detection, minimum-degree reordering of the
// junctions, symbolic Cholesky factorisation and the kept adjacency lists.
//
// The fill-ins created, and so the slot numbering and the numerical results
// of every solve, depend on the exact order in which lists are walked. The
// working lists below behave as singly linked lists with new entries pushed
// at the head: each is a vector whose BACK is the head, walked from the back.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "hydraulics/hydraulics.h"

namespace queltah {
namespace {

using List = std::vector<AdjacencyEntry>;  // back() is the head

// True if `node` stands in `list`.
bool inList(const List& list, int node) {
  for (const AdjacencyEntry& e : list) {
    if (e.node == node) return true;
  }
  return false;
}

// Minimum of (degree, position) over the unordered positions, with an
// update costing O(log J). Ordered positions hold the largest key.
class DegreeTree {
 public:
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

  explicit DegreeTree(int count) {
    size_ = 1;
    while (size_ < count) size_ <<= 1;
    tree_.assign(2 * static_cast<size_t>(size_), kNone);
  }
  static uint64_t key(int degree, int position) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(degree)) << 32) |
           static_cast<uint32_t>(position);
  }
  // Sets the key of a position (1-based) and refreshes its ancestors.
  void set(int position, uint64_t value) {
    size_t i = static_cast<size_t>(size_) + position - 1;
    tree_[i] = value;
    for (i >>= 1; i >= 1; i >>= 1) {
      const uint64_t m = std::min(tree_[2 * i], tree_[2 * i + 1]);
      if (tree_[i] == m) break;  // nothing above changes either
      tree_[i] = m;
    }
  }
  uint64_t minimum() const { return tree_[1]; }

 private:
  int size_ = 1;
  std::vector<uint64_t> tree_;
};

// Minimum-degree ordering over the junction lists; adds the fill-ins to the
// lists and fills nodeOrder, nodePosition and offDiagonalCount.
void orderNodes(Project& pr, std::vector<List>& lists, std::vector<int32_t>& degree) {
  HydraulicEngine& s = pr.hyd;
  const int nNodes = pr.nodeCount;
  const int nJunctions = pr.junctionCount;
  for (int n = 1; n <= nNodes; n++) {
    s.nodeOrder[n] = n;
    s.nodePosition[n] = n;  // kept current for junctions while ordering
  }
  if (nJunctions == 0) return;

  DegreeTree tree(nJunctions);
  for (int p = 1; p <= nJunctions; p++) tree.set(p, DegreeTree::key(degree[p], p));

  // Junctions whose degree changed during one elimination; their keys are
  // refreshed after the swap, when their positions are final for the step.
  std::vector<int32_t> changed;
  std::vector<int32_t> changedMark(nNodes + 1, 0);
  auto touch = [&](int node, int step) {
    if (changedMark[node] != step) {
      changedMark[node] = step;
      changed.push_back(node);
    }
  };

  for (int i = 1; i <= nJunctions; i++) {
    // The smallest degree, ties to the earliest position. A scan that starts
    // from best degree J at position J only moves on a strictly smaller
    // degree, so when no degree is below J, position J is taken.
    const uint64_t best = tree.minimum();
    const int bestDegree = static_cast<int>(best >> 32);
    const int k = bestDegree < nJunctions ? static_cast<int>(best & 0xffffffffu) : nJunctions;
    const int m = s.nodeOrder[k];

    // Eliminate m: walk its list from the head. Entries are addressed by
    // index because pushes may move the vectors.
    changed.clear();
    const int mSize = static_cast<int>(lists[m].size());
    for (int t = mSize - 1; t >= 0; t--) {
      const int x = lists[m][t].node;
      if (degree[x] <= 0) continue;
      degree[x]--;
      touch(x, i);
      for (int u = t - 1; u >= 0; u--) {
        const int y = lists[m][u].node;
        if (degree[y] <= 0) continue;
        // The lists are symmetric, so the shorter one answers the test.
        const bool present = lists[x].size() <= lists[y].size() ? inList(lists[x], y)
                                                                 : inList(lists[y], x);
        if (present) continue;
        s.offDiagonalCount++;
        lists[x].push_back({y, s.offDiagonalCount});
        lists[y].push_back({x, s.offDiagonalCount});
        degree[x]++;
        degree[y]++;
        touch(y, i);
      }
    }

    // Swap m into position i.
    const int moved = s.nodeOrder[i];
    s.nodeOrder[k] = moved;
    s.nodeOrder[i] = m;
    s.nodePosition[moved] = k;
    s.nodePosition[m] = i;
    degree[m] = 0;

    tree.set(i, DegreeTree::kNone);
    if (k != i) tree.set(k, DegreeTree::key(degree[moved], k));
    for (int x : changed) {
      const int p = s.nodePosition[x];
      if (x != m && p > i) tree.set(p, DegreeTree::key(degree[x], p));
    }
  }
  for (int i = 1; i <= nJunctions; i++) s.nodePosition[s.nodeOrder[i]] = i;
}

// Compressed-column layout of the strictly lower factor, columns in
// position order, entries in list order.
void layoutFactor(Project& pr, const std::vector<List>& lists) {
  HydraulicEngine& s = pr.hyd;
  const int nJunctions = pr.junctionCount;
  s.columnStart.assign(nJunctions + 2, 0);
  s.entryRow.assign(s.offDiagonalCount + 2, 0);
  s.entrySlot.assign(s.offDiagonalCount + 2, 0);
  s.columnStart[1] = 1;
  int e = 0;
  for (int p = 1; p <= nJunctions; p++) {
    const List& list = lists[s.nodeOrder[p]];
    int taken = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const int r = s.nodePosition[it->node];
      if (r > p && r <= nJunctions) {
        e++;
        s.entryRow[e] = r;
        s.entrySlot[e] = it->slot;
        taken++;
      }
    }
    s.columnStart[p + 1] = s.columnStart[p] + taken;
  }
}

// Sorts the rows within every column by transposing the structure twice
// (two counting sorts).
void sortColumns(Project& pr) {
  HydraulicEngine& s = pr.hyd;
  const int n = pr.junctionCount;
  const int total = s.columnStart[n + 1] - 1;
  std::vector<int32_t> rowStart(n + 2, 0);
  std::vector<int32_t> rowColumn(s.offDiagonalCount + 2, 0);
  std::vector<int32_t> rowSlot(s.offDiagonalCount + 2, 0);
  std::vector<int32_t> counter(n + 2, 0);

  for (int e = 1; e <= total; e++) counter[s.entryRow[e]]++;
  rowStart[1] = 1;
  for (int r = 1; r <= n; r++) rowStart[r + 1] = rowStart[r] + counter[r];

  std::fill(counter.begin(), counter.end(), 0);
  for (int p = 1; p <= n; p++) {
    for (int e = s.columnStart[p]; e < s.columnStart[p + 1]; e++) {
      const int r = s.entryRow[e];
      const int at = rowStart[r] + counter[r]++;
      rowColumn[at] = p;
      rowSlot[at] = s.entrySlot[e];
    }
  }

  std::fill(counter.begin(), counter.end(), 0);
  for (int r = 1; r <= n; r++) {
    for (int t = rowStart[r]; t < rowStart[r + 1]; t++) {
      const int p = rowColumn[t];
      const int at = s.columnStart[p] + counter[p]++;
      s.entryRow[at] = r;
      s.entrySlot[at] = rowSlot[t];
    }
  }
}

// The kept lists: one entry per incident link, parallel links included,
// head (index 0) first in descending link order.
void buildKeptLists(Project& pr) {
  HydraulicEngine& s = pr.hyd;
  std::vector<int32_t> count(pr.nodeCount + 1, 0);
  for (int k = 1; k <= pr.linkCount; k++) {
    count[pr.links[k].fromNode]++;
    count[pr.links[k].toNode]++;
  }
  for (int n = 0; n <= pr.nodeCount; n++) s.adjacency[n].reserve(count[n]);
  for (int k = pr.linkCount; k >= 1; k--) {
    const int a = pr.links[k].fromNode;
    const int b = pr.links[k].toNode;
    s.adjacency[a].push_back({b, k});
    s.adjacency[b].push_back({a, k});
  }
}

}  // namespace

int createSparse(Project& pr) {
  HydraulicEngine& s = pr.hyd;
  const int nNodes = pr.nodeCount;
  const int nJunctions = pr.junctionCount;
  const int nLinks = pr.linkCount;

  try {
    s.adjacency.assign(nNodes + 1, {});
    s.nodeOrder.assign(nNodes + 1, 0);
    s.nodePosition.assign(nNodes + 1, 0);
    s.linkSlot.assign(nLinks + 1, 0);
  } catch (const std::bad_alloc&) {
    return 101;
  }

  try {
    std::vector<int32_t> degree(nNodes + 1, 0);
    std::vector<List> lists(nNodes + 1);

    // Adjacency with parallel links detected: a link joining an already
    // joined pair (either direction) takes the earlier link's slot.
    for (int k = 1; k <= nLinks; k++) {
      const int a = pr.links[k].fromNode;
      const int b = pr.links[k].toNode;
      int parallelSlot = 0;
      for (const AdjacencyEntry& e : lists[a]) {
        if (e.node == b) {
          parallelSlot = e.slot;
          break;
        }
      }
      s.linkSlot[k] = parallelSlot != 0 ? parallelSlot : k;
      lists[a].push_back({parallelSlot != 0 ? 0 : b, k});
      lists[b].push_back({parallelSlot != 0 ? 0 : a, k});
    }
    for (int n = 1; n <= nNodes; n++) {
      List& list = lists[n];
      list.erase(std::remove_if(list.begin(), list.end(),
                                [](const AdjacencyEntry& e) { return e.node == 0; }),
                 list.end());
    }
    for (int n = 1; n <= nJunctions; n++) degree[n] = static_cast<int32_t>(lists[n].size());

    s.offDiagonalCount = nLinks;
    orderNodes(pr, lists, degree);
    layoutFactor(pr, lists);
    std::vector<List>().swap(lists);
    sortColumns(pr);
    buildKeptLists(pr);
  } catch (const std::bad_alloc&) {
    return 101;
  }
  return 0;
}

void freeSparse(Project& pr) {
  HydraulicEngine& s = pr.hyd;
  std::vector<std::vector<AdjacencyEntry>>().swap(s.adjacency);
  std::vector<int32_t>().swap(s.nodeOrder);
  std::vector<int32_t>().swap(s.nodePosition);
  std::vector<int32_t>().swap(s.linkSlot);
  std::vector<int32_t>().swap(s.columnStart);
  std::vector<int32_t>().swap(s.entryRow);
  std::vector<int32_t>().swap(s.entrySlot);
  s.offDiagonalCount = 0;
}

}  // namespace queltah
