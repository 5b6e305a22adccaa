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
//
// Eliminating m walks its list from the head. Only the entries whose degree
// is positive when the walk starts matter (call them the walk): the others
// are fixed-head or eliminated nodes, and no degree rises from zero during
// the walk. A walk entry's degree stays positive until it is reached, so the
// fill-ins are exactly the pairs of the walk that are not yet joined, taken
// in walk order, and the question "is y already in x's list" only concerns
// uneliminated junctions. It is answered from a second, unordered list per
// junction holding its uneliminated junction neighbours (eliminated ones are
// dropped as they are met), marked onto the walk's own indices, so the cost
// follows the current degrees instead of all that a node was ever joined to.
// m's own entries (a link from m to itself) are left out of the walk: they
// only lower m's degree, which is cleared anyway, and make no fill-in.
// Once few junctions remain and their degrees are high (the dense end of a
// looped network), the test is answered from a bit matrix over the
// remaining junctions instead.
//
// With `shape`, the entries and multiply-adds of the factor are counted as
// the columns are made (a column holds its walk) and the ordering gives up,
// returning false, once their literalCost passes `limit`.
bool orderNodes(Project& pr, std::vector<List>& lists, std::vector<int32_t>& degree, PathCosts* shape,
                double limit) {
  HydraulicEngine& s = pr.hyd;
  const int nNodes = pr.nodeCount;
  const int nJunctions = pr.junctionCount;
  for (int n = 1; n <= nNodes; n++) {
    s.nodeOrder[n] = n;
    s.nodePosition[n] = n;  // kept current for junctions while ordering
  }
  if (nJunctions == 0) return true;

  std::vector<std::vector<int32_t>> live(nJunctions + 1);
  for (int n = 1; n <= nJunctions; n++) {
    live[n].reserve(lists[n].size());
    for (const AdjacencyEntry& e : lists[n]) {
      if (e.node <= nJunctions) live[n].push_back(e.node);
    }
  }
  // Per junction: its walk index + 1 while it stands in the current walk,
  // kEliminated once eliminated, 0 otherwise.
  constexpr int32_t kEliminated = -1;
  std::vector<int32_t> tag(nJunctions + 1, 0);

  DegreeTree tree(nJunctions);
  for (int p = 1; p <= nJunctions; p++) tree.set(p, DegreeTree::key(degree[p], p));

  std::vector<int32_t> walk;
  std::vector<int32_t> joined;  // joined[b] == a + 1: walk[b] is joined to walk[a]

  // Bit matrix of the joins among the junctions left when it is set up.
  constexpr int kDenseMaxNodes = 16384;  // at most 32 MB of bits
  constexpr int kDenseMinDegree = 16;
  bool dense = false;
  std::vector<int32_t> denseId;
  std::vector<uint64_t> bits;
  std::vector<int32_t> walkId;  // dense index of each walk entry
  size_t rowWords = 0;
  auto bitOf = [&](int x, int y) -> uint64_t& {
    return bits[static_cast<size_t>(denseId[x]) * rowWords + (denseId[y] >> 6)];
  };
  auto setUpDense = [&](int first) {
    const int remaining = nJunctions - first + 1;
    rowWords = static_cast<size_t>(remaining + 63) / 64;
    denseId.assign(nJunctions + 1, -1);
    for (int p = first; p <= nJunctions; p++) denseId[s.nodeOrder[p]] = p - first;
    bits.assign(rowWords * remaining, 0);
    for (int p = first; p <= nJunctions; p++) {
      const int x = s.nodeOrder[p];
      for (int y : live[x]) {
        if (tag[y] != kEliminated) bitOf(x, y) |= uint64_t{1} << (denseId[y] & 63);
      }
      std::vector<int32_t>().swap(live[x]);
    }
    dense = true;
  };

  // One elimination with the joins tested on the unordered lists.
  auto eliminateSparse = [&](int walkSize) {
    joined.assign(walkSize, 0);
    for (int a = 0; a < walkSize; a++) {
      const int x = walk[a];
      degree[x]--;

      std::vector<int32_t>& lx = live[x];
      size_t kept = 0;
      for (size_t v = 0; v < lx.size(); v++) {
        const int y = lx[v];
        const int32_t t = tag[y];
        if (t == kEliminated) continue;
        lx[kept++] = y;
        if (t > 0) joined[t - 1] = a + 1;
      }
      lx.resize(kept);

      for (int b = a + 1; b < walkSize; b++) {
        if (joined[b] == a + 1) continue;
        const int y = walk[b];
        s.offDiagonalCount++;
        lists[x].push_back({y, s.offDiagonalCount});
        lists[y].push_back({x, s.offDiagonalCount});
        live[x].push_back(y);
        live[y].push_back(x);
        degree[x]++;
        degree[y]++;
      }
    }
  };

  // One elimination with the joins tested on the bit matrix.
  auto eliminateDense = [&](int walkSize) {
    walkId.resize(walkSize);
    for (int a = 0; a < walkSize; a++) walkId[a] = denseId[walk[a]];
    for (int a = 0; a < walkSize; a++) {
      const int x = walk[a];
      degree[x]--;
      uint64_t* row = &bits[static_cast<size_t>(walkId[a]) * rowWords];
      const uint64_t xBit = uint64_t{1} << (walkId[a] & 63);
      for (int b = a + 1; b < walkSize; b++) {
        const int yId = walkId[b];
        const uint64_t yBit = uint64_t{1} << (yId & 63);
        if (row[yId >> 6] & yBit) continue;
        const int y = walk[b];
        s.offDiagonalCount++;
        lists[x].push_back({y, s.offDiagonalCount});
        lists[y].push_back({x, s.offDiagonalCount});
        row[yId >> 6] |= yBit;
        bits[static_cast<size_t>(yId) * rowWords + (walkId[a] >> 6)] |= xBit;
        degree[x]++;
        degree[y]++;
      }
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
    if (!dense && nJunctions - i < kDenseMaxNodes && bestDegree >= kDenseMinDegree) setUpDense(i);

    walk.clear();
    for (auto it = lists[m].rbegin(); it != lists[m].rend(); ++it) {
      const int x = it->node;
      if (degree[x] > 0 && x != m) {
        walk.push_back(x);
        tag[x] = static_cast<int32_t>(walk.size());
      }
    }
    const int walkSize = static_cast<int>(walk.size());
    if (shape != nullptr) {
      // The same sums, in the same order, as literalShape over the layout.
      const double columnEntries = walkSize;
      shape->literalEntries += columnEntries;
      shape->literalFlops += columnEntries * (columnEntries + 1) / 2;
      if (literalCost(shape->literalEntries, shape->literalFlops) > limit) return false;
    }
    if (dense) {
      eliminateDense(walkSize);
    } else {
      eliminateSparse(walkSize);
    }

    for (int x : walk) tag[x] = 0;

    // Swap m into position i.
    const int moved = s.nodeOrder[i];
    s.nodeOrder[k] = moved;
    s.nodeOrder[i] = m;
    s.nodePosition[moved] = k;
    s.nodePosition[m] = i;
    degree[m] = 0;
    tag[m] = kEliminated;
    std::vector<int32_t>().swap(live[m]);

    tree.set(i, DegreeTree::kNone);
    if (k != i) tree.set(k, DegreeTree::key(degree[moved], k));
    for (int x : walk) {  // every walk entry's degree has changed
      const int p = s.nodePosition[x];
      if (p > i) tree.set(p, DegreeTree::key(degree[x], p));
    }
  }
  for (int i = 1; i <= nJunctions; i++) s.nodePosition[s.nodeOrder[i]] = i;
  return true;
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

// The junction graph of the head equations as 1-based compressed rows: one
// entry per joined pair and side, self loops and storage nodes left out.
void junctionGraph(const Project& pr, const std::vector<List>& lists, std::vector<int32_t>& start,
                   std::vector<int32_t>& list) {
  const int nJunctions = pr.junctionCount;
  start.assign(nJunctions + 2, 0);
  start[1] = 1;
  for (int n = 1; n <= nJunctions; n++) {
    int count = 0;
    for (const AdjacencyEntry& e : lists[n]) count += e.node <= nJunctions && e.node != n;
    start[n + 1] = start[n] + count;
  }
  list.assign(start[nJunctions + 1], 0);
  for (int n = 1; n <= nJunctions; n++) {
    int at = start[n];
    for (const AdjacencyEntry& e : lists[n]) {
      if (e.node <= nJunctions && e.node != n) list[at++] = e.node;
    }
  }
}

// Lists of the linked nodes of every node, parallel links detected: a
// link joining an already joined pair (either direction) takes the earlier
// link's slot (linkSlot) and has no entry of its own.
void adjacencyLists(Project& pr, std::vector<List>& lists) {
  HydraulicEngine& s = pr.hyd;
  lists.assign(pr.nodeCount + 1, {});
  for (int k = 1; k <= pr.linkCount; k++) {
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
  for (int n = 1; n <= pr.nodeCount; n++) {
    List& list = lists[n];
    list.erase(std::remove_if(list.begin(), list.end(), [](const AdjacencyEntry& e) { return e.node == 0; }),
               list.end());
  }
}

// The literal solver's ordering and factor layout, from the lists (which
// it consumes). With `shape`, counts the factor's shape into it and gives
// up (false, no layout) once its predicted cost passes `limit`.
bool literalLayout(Project& pr, std::vector<List>& lists, PathCosts* shape = nullptr,
                   double limit = std::numeric_limits<double>::infinity()) {
  HydraulicEngine& s = pr.hyd;
  std::vector<int32_t> degree(pr.nodeCount + 1, 0);
  for (int n = 1; n <= pr.junctionCount; n++) degree[n] = static_cast<int32_t>(lists[n].size());
  s.offDiagonalCount = pr.linkCount;
  if (shape != nullptr) shape->literalEntries = shape->literalFlops = 0;
  const bool whole = orderNodes(pr, lists, degree, shape, limit);
  if (whole) layoutFactor(pr, lists);
  std::vector<List>().swap(lists);
  if (whole) sortColumns(pr);
  return whole;
}

void swapLayout(HydraulicEngine& s, FactorLayout& other) {
  s.nodeOrder.swap(other.nodeOrder);
  s.nodePosition.swap(other.nodePosition);
  s.columnStart.swap(other.columnStart);
  s.entryRow.swap(other.entryRow);
  s.entrySlot.swap(other.entrySlot);
  std::swap(s.offDiagonalCount, other.offDiagonalCount);
  s.large.swap(other.large);
}

// Sets the literal layout just made aside in `literal` (its order copied,
// since the large factor may still be ordered from it), leaving the
// engine's entry count at the links for the large factor to be built.
void setLiteralAside(HydraulicEngine& s, FactorLayout& literal, int linkCount) {
  literal.nodeOrder = s.nodeOrder;
  literal.nodePosition = s.nodePosition;
  literal.columnStart.swap(s.columnStart);
  literal.entryRow.swap(s.entryRow);
  literal.entrySlot.swap(s.entrySlot);
  literal.offDiagonalCount = s.offDiagonalCount;
  literal.built = true;
  s.offDiagonalCount = linkCount;
}

// The automatic choice, with the lists of adjacencyLists (consumed): lays
// out the path predicted to make the whole run faster and returns whether
// it is the large one. No factor is built only to be dropped where the
// network is tree-like, and each step stops as soon as what it has counted
// settles the choice:
// - Tree-like network with a small core: the literal layout is made whole. Where its predicted
//   cost is under the floor, or the large factor's shape with the literal
//   order (its predicted cost bounds the large factor's from above) saves
//   less over the expected trials than building the large factor costs,
//   the literal layout is kept. Otherwise the large factor is built, handed
//   the literal order, and the literal layout stays as the spare one.
// - Meshed network: under the floor the large factor is not worth
//   building. Each link between junctions is a literal factor entry, so a
//   network with enough of them is above it; otherwise the literal ordering
//   runs until its count passes the floor, and if it ends below it the
//   literal layout is kept and nothing else is built. (A tree-like network
//   with a big core skips this: its literal factor's cost lies far above
//   that of its links, and counting up to the floor would cost most of the
//   literal ordering.)
// - The large factor is built. Where it asks for the literal order (a
//   sparse core), the whole literal layout is made then, and the two whole
//   factors are compared. Otherwise, where its predicted cost is far enough
//   below what its own shape would cost at the literal rates, it is kept at
//   once.
// - Otherwise the literal ordering runs until its count passes the large
//   factor's predicted cost (large kept) or ends below it (literal kept).
//   A partial count never exceeds the whole one, so this is the choice a
//   comparison of both whole factors makes.
// If the large path is not built in (checked only past the floor, since it
// loads BLAS) or its factor cannot be built, the literal path is taken.
bool automaticLayout(Project& pr, std::vector<List>& lists) {
  HydraulicEngine& s = pr.hyd;
  PathCosts& c = s.pathCosts;
  c = PathCosts{};
  const int n = pr.junctionCount;
  std::vector<int32_t> start, list;
  junctionGraph(pr, lists, start, list);
  runOutlook(pr, coreJunctions(n, start, list), c);
  if (c.literalFirst) {
    literalLayout(pr, lists, &c);
    if (!largeWorthBuilding(c) || !largePathAvailable()) return false;
    largeShapeOfLiteral(s, n, c);
    c.largeFromLiteral = true;
    if (!largeRepaysItsBuild(c)) return false;
    FactorLayout literal;
    setLiteralAside(s, literal, pr.linkCount);
    auto giveLiteralOrder = [&](std::vector<int32_t>& order) {
      order.assign(literal.nodeOrder.begin(), literal.nodeOrder.begin() + n + 1);
      return true;
    };
    if (createLargeFactor(pr, start, list, giveLiteralOrder) != 0) {
      literal.built = false;
      swapLayout(s, literal);
      return false;
    }
    s.spare = std::move(literal);
    return true;
  }
  const double links = (start[n + 1] - 1) / 2;
  const double floor = worthBuildingLimit(c);
  if (!c.treeLike && literalCost(links, links) <= floor) {
    if (literalLayout(pr, lists, &c, floor)) {
      largeWorthBuilding(c);
      return false;
    }
    adjacencyLists(pr, lists);
    c.literalEntries = c.literalFlops = 0;
  }
  // The literal layout made when the large factor asks for its order, set
  // aside while the large factor is built.
  FactorLayout literal;
  auto giveLiteralOrder = [&](std::vector<int32_t>& order) {
    literalLayout(pr, lists, &c);
    order.assign(s.nodeOrder.begin(), s.nodeOrder.begin() + pr.junctionCount + 1);
    setLiteralAside(s, literal, pr.linkCount);
    return true;
  };
  s.offDiagonalCount = pr.linkCount;
  const bool built = largePathAvailable() && createLargeFactor(pr, start, list, giveLiteralOrder) == 0;
  if (literal.built) {
    bool large = false;
    if (built) {
      largeShape(*s.large, c);
      large = largePredictedFaster(c);
    } else {
      largeWorthBuilding(c);
    }
    if (!large) {
      literal.built = false;
      swapLayout(s, literal);  // the large factor, if any, dropped with it
    }
    return large;
  }
  if (built) {
    largeShape(*s.large, c);
    if (largeFarFaster(c)) {
      c.literalPartial = true;
      std::vector<List>().swap(lists);
      return true;
    }
  }
  FactorLayout largeLayout;
  largeLayout.nodeOrder.assign(pr.nodeCount + 1, 0);
  largeLayout.nodePosition.assign(pr.nodeCount + 1, 0);
  swapLayout(s, largeLayout);
  const bool whole = literalLayout(pr, lists, &c, built ? c.large : std::numeric_limits<double>::infinity());
  if (whole) {
    if (built) {
      largePredictedFaster(c);
    } else {
      largeWorthBuilding(c);
    }
    return false;
  }
  c.literalPartial = true;
  largePredictedFaster(c);
  swapLayout(s, largeLayout);
  return true;
}

}  // namespace

int switchFactorLayout(Project& pr) {
  HydraulicEngine& s = pr.hyd;
  try {
    if (!s.spare.built) {
      if (!s.large) return 0;
      FactorLayout literal;
      literal.nodeOrder.assign(pr.nodeCount + 1, 0);
      literal.nodePosition.assign(pr.nodeCount + 1, 0);
      swapLayout(s, literal);
      std::vector<List> lists;
      adjacencyLists(pr, lists);
      literalLayout(pr, lists);
      s.spare = std::move(literal);
      s.spare.built = true;
    } else {
      swapLayout(s, s.spare);
    }
    if (s.matrixOffDiagonal.size() < static_cast<size_t>(s.offDiagonalCount) + 1) {
      s.matrixOffDiagonal.resize(static_cast<size_t>(s.offDiagonalCount) + 1, 0.0);
    }
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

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
    s.linkEnds.assign(nLinks + 1, {});
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }

  try {
    std::vector<List> lists;
    adjacencyLists(pr, lists);
    for (int k = 1; k <= nLinks; k++) {
      s.linkEnds[k] = {pr.links[k].fromNode, pr.links[k].toNode, pr.links[k].type};
    }
    // Method 1 takes the large path, 0 the literal one, 2 the one of the two
    // predicted to be faster (automaticLayout).
    bool large = pr.orderingMethod == 1;
    if (pr.orderingMethod == 2) {
      large = automaticLayout(pr, lists);
    } else if (large) {
      std::vector<int32_t> start, list;
      junctionGraph(pr, lists, start, list);
      s.offDiagonalCount = nLinks;
      // The literal order, for the large factor to weigh, worked out from
      // the lists when asked for.
      auto giveLiteralOrder = [&](std::vector<int32_t>& order) {
        std::vector<int32_t> degree(nNodes + 1, 0);
        for (int n = 1; n <= nJunctions; n++) degree[n] = static_cast<int32_t>(lists[n].size());
        orderNodes(pr, lists, degree, nullptr, 0.0);
        std::vector<List>().swap(lists);
        s.offDiagonalCount = nLinks;
        order.assign(s.nodeOrder.begin(), s.nodeOrder.begin() + nJunctions + 1);
        return true;
      };
      if (createLargeFactor(pr, start, list, giveLiteralOrder) != 0) return TK_ERR_MEMORY;
      std::vector<List>().swap(lists);
    } else {
      literalLayout(pr, lists);
    }
    pr.orderingUsed = large ? 1 : 0;
    buildKeptLists(pr);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

void freeSparse(Project& pr) {
  HydraulicEngine& s = pr.hyd;
  std::vector<std::vector<AdjacencyEntry>>().swap(s.adjacency);
  std::vector<int32_t>().swap(s.nodeOrder);
  std::vector<int32_t>().swap(s.nodePosition);
  std::vector<int32_t>().swap(s.linkSlot);
  std::vector<HydraulicEngine::LinkEnds>().swap(s.linkEnds);
  std::vector<int32_t>().swap(s.columnStart);
  std::vector<int32_t>().swap(s.entryRow);
  std::vector<int32_t>().swap(s.entrySlot);
  s.offDiagonalCount = 0;
  s.large.reset();
  s.spare = FactorLayout{};
}

}  // namespace queltah
