// Sparse structure: parallel links, minimum-degree ordering with its
// tie-breaks, fill-in slots, factor layout and the kept adjacency lists,
// checked on hand-made networks and against the literal reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "literal_sparse.h"
#include "queltah.h"
#include "test_util.h"
#include "topologies.h"

using queltah::AdjacencyEntry;
using queltah::HydraulicEngine;
using queltah::Project;

namespace {

literal::Topology topology(int junctions, int nodes, std::vector<std::pair<int, int>> links) {
  literal::Topology t;
  t.junctions = junctions;
  t.nodes = nodes;
  t.links.push_back({0, 0});
  t.links.insert(t.links.end(), links.begin(), links.end());
  return t;
}

std::unique_ptr<Project> built(const literal::Topology& t) {
  auto pr = std::make_unique<Project>();
  topo::load(*pr, t);
  EXPECT_EQ(queltah::createSparse(*pr), 0);
  return pr;
}

std::vector<std::vector<literal::Kept>> kept(const HydraulicEngine& s) {
  std::vector<std::vector<literal::Kept>> out(s.adjacency.size());
  for (size_t n = 0; n < s.adjacency.size(); n++) {
    for (const AdjacencyEntry& e : s.adjacency[n]) out[n].push_back({e.node, e.slot});
  }
  return out;
}

// Index of the first difference, or -1.
template <class A, class B>
long firstDifference(const A& a, const B& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    if (!(a[i] == b[i])) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

void expectSameAsLiteral(const Project& pr, const literal::Topology& t, const std::string& what) {
  const literal::Structure ref = literal::build(t);
  const HydraulicEngine& s = pr.hyd;
  EXPECT_EQ(s.offDiagonalCount, ref.offDiagonalCount) << what;
  EXPECT_EQ(firstDifference(s.nodeOrder, ref.nodeOrder), -1) << what << ": nodeOrder";
  EXPECT_EQ(firstDifference(s.nodePosition, ref.nodePosition), -1) << what << ": nodePosition";
  EXPECT_EQ(firstDifference(s.linkSlot, ref.linkSlot), -1) << what << ": linkSlot";
  EXPECT_EQ(firstDifference(s.columnStart, ref.columnStart), -1) << what << ": columnStart";
  EXPECT_EQ(firstDifference(s.entryRow, ref.entryRow), -1) << what << ": entryRow";
  EXPECT_EQ(firstDifference(s.entrySlot, ref.entrySlot), -1) << what << ": entrySlot";
  EXPECT_EQ(firstDifference(kept(s), ref.adjacency), -1) << what << ": kept lists";
}

struct Case {
  const char* name;
  literal::Topology net;
  std::vector<int> nodeOrder;  // positions 1..J
  std::vector<int> linkSlot;   // links 1..L
  int offDiagonalCount;
  std::vector<int> columnStart;                 // 1..J+1
  std::vector<std::pair<int, int>> entries;     // (row, slot) in stored order
};

}  // namespace

// Hand-worked networks: each checks the whole structure.
TEST(SparseOrder, HandWorkedNetworks) {
  const std::vector<Case> cases = {
      // Links 3 and 4 run parallel to link 2, one of them reversed: both take
      // slot 2 and the pair has a single factor entry.
      {"parallel links", topology(2, 3, {{3, 1}, {1, 2}, {2, 1}, {1, 2}}),
       {2, 1}, {1, 2, 2, 2}, 4, {1, 2, 2}, {{2, 2}}},
      // Junction 1 touches only a reservoir and a tank: its column is empty.
      {"fixed-head neighbours only", topology(3, 5, {{1, 4}, {1, 5}, {2, 3}, {3, 4}}),
       {2, 3, 1}, {1, 2, 3, 4}, 4, {1, 2, 2, 2}, {{2, 3}}},
      // Node 3 goes first and swaps with node 1; nodes 2 and 1 then tie at
      // degree 2 and node 2, nearer the front, wins although 1 < 2.
      {"tie after a swap", topology(4, 5, {{3, 4}, {4, 1}, {4, 2}, {4, 5}, {1, 5}, {2, 5}}),
       {3, 2, 1, 4}, {1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 4}, {{4, 1}, {4, 3}, {4, 2}}},
      // The hub goes first (tie at degree 3, earliest position); its list is
      // walked from the head (link 3, 2, 1), so fill-ins 4-3, 4-2, 3-2 get
      // slots 10, 11, 12 in that order. All three are then at degree 4 = J,
      // so position J (node 4) is taken next and swapped with node 2.
      {"fill-in order", topology(4, 6, {{1, 2}, {1, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 5},
                                         {2, 6}, {3, 6}, {4, 6}}),
       {1, 4, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 12, {1, 4, 6, 7, 7},
       {{2, 3}, {3, 2}, {4, 1}, {3, 10}, {4, 11}, {4, 12}}},
      // The smallest degree is 2 but not below J = 2, so position J is taken.
      {"no degree below J", topology(2, 4, {{1, 2}, {1, 3}, {2, 3}, {2, 4}}),
       {2, 1}, {1, 2, 3, 4}, 4, {1, 2, 2}, {{2, 1}}},
      // Only fixed-head nodes: empty ordering and factor.
      {"no junctions", topology(0, 2, {{1, 2}}), {}, {1}, 1, {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pr = built(c.net);
    const HydraulicEngine& s = pr->hyd;
    const int J = c.net.junctions;
    EXPECT_EQ(std::vector<int>(s.nodeOrder.begin() + 1, s.nodeOrder.begin() + 1 + J), c.nodeOrder);
    for (int p = 1; p <= J; p++) EXPECT_EQ(s.nodePosition[s.nodeOrder[p]], p);
    for (int n = J + 1; n <= c.net.nodes; n++) {
      EXPECT_EQ(s.nodeOrder[n], n);
      EXPECT_EQ(s.nodePosition[n], n);
    }
    EXPECT_EQ(std::vector<int>(s.linkSlot.begin() + 1, s.linkSlot.end()), c.linkSlot);
    EXPECT_EQ(s.offDiagonalCount, c.offDiagonalCount);
    ASSERT_EQ(s.columnStart.size(), static_cast<size_t>(J + 2));
    EXPECT_EQ(std::vector<int>(s.columnStart.begin() + 1, s.columnStart.end()), c.columnStart);
    ASSERT_EQ(s.entryRow.size(), static_cast<size_t>(c.offDiagonalCount + 2));
    std::vector<std::pair<int, int>> entries;
    for (int e = 1; e < s.columnStart[J + 1]; e++) entries.push_back({s.entryRow[e], s.entrySlot[e]});
    EXPECT_EQ(entries, c.entries);
    expectSameAsLiteral(*pr, c.net, c.name);
  }
}

// Kept lists hold every link, parallel ones included, highest link first.
TEST(SparseOrder, KeptListsHoldEveryLinkInDescendingOrder) {
  auto pr = built(topology(2, 3, {{3, 1}, {1, 2}, {2, 1}, {1, 2}}));
  const auto lists = kept(pr->hyd);
  using K = literal::Kept;
  EXPECT_EQ(lists[1], (std::vector<K>{{2, 4}, {2, 3}, {2, 2}, {3, 1}}));
  EXPECT_EQ(lists[2], (std::vector<K>{{1, 4}, {1, 3}, {1, 2}}));
  EXPECT_EQ(lists[3], (std::vector<K>{{1, 1}}));
}

TEST(SparseOrder, TreesGiveNoFillIn) {
  for (unsigned seed = 1; seed <= 5; seed++) {
    const literal::Topology t = topo::tree(500, seed);
    auto pr = built(t);
    const int L = static_cast<int>(t.links.size()) - 1;
    EXPECT_EQ(pr->hyd.offDiagonalCount, L) << "seed " << seed;
    EXPECT_EQ(pr->hyd.columnStart[t.junctions + 1] - 1, t.junctions - 1) << "seed " << seed;
  }
}

TEST(SparseOrder, FreeEmptiesTheStructure) {
  auto pr = built(topo::grid(5, 5, 7));
  queltah::freeSparse(*pr);
  const HydraulicEngine& s = pr->hyd;
  EXPECT_TRUE(s.adjacency.empty());
  EXPECT_TRUE(s.nodeOrder.empty());
  EXPECT_TRUE(s.nodePosition.empty());
  EXPECT_TRUE(s.linkSlot.empty());
  EXPECT_TRUE(s.columnStart.empty());
  EXPECT_TRUE(s.entryRow.empty());
  EXPECT_TRUE(s.entrySlot.empty());
  // A second build after freeing gives the same structure again.
  const literal::Topology t = topo::grid(5, 5, 7);
  topo::load(*pr, t);
  ASSERT_EQ(queltah::createSparse(*pr), 0);
  expectSameAsLiteral(*pr, t, "rebuilt");
}

// Looped grids of a few thousand junctions: the fast ordering gives the
// literal scan's permutation, fill-ins and slots exactly.
TEST(SparseOrder, GeneratedGridsMatchLiteralScan) {
  struct Grid {
    int rows, cols;
    unsigned seed;
    int fixedHead, selfLoops;
  };
  const std::vector<Grid> grids = {{50, 60, 1, 3, 0}, {40, 100, 2, 5, 0}, {2, 1500, 3, 2, 0},
                                   {70, 70, 4, 1, 0}, {30, 30, 5, 0, 0}, {100, 100, 7, 4, 0},
                                   // links from a node to itself, which the reader refuses
                                   {20, 20, 6, 2, 40}};
  for (const Grid& g : grids) {
    const literal::Topology t = topo::grid(g.rows, g.cols, g.seed, g.fixedHead, g.selfLoops);
    auto pr = built(t);
    expectSameAsLiteral(*pr, t, std::to_string(g.rows) + "x" + std::to_string(g.cols));
    EXPECT_GT(pr->hyd.offDiagonalCount, pr->linkCount);  // loops do make fill-in
  }
}

// The networks in the test data, laid out straight from their node and link
// sections.
TEST(SparseOrder, DataNetworksMatchLiteralScan) {
  int compared = 0;
  for (const auto& f : std::filesystem::directory_iterator(QUELTAH_TEST_DATA)) {
    if (f.path().extension() != ".inp") continue;
    literal::Topology t;
    if (!topo::fromInputFile(f.path().string(), &t) || t.junctions == 0) continue;
    auto pr = built(t);
    expectSameAsLiteral(*pr, t, f.path().filename().string());
    compared++;
  }
  EXPECT_GT(compared, 0) << "no network in " << QUELTAH_TEST_DATA;
}

// The same networks as the reader numbers them.
TEST(SparseOrder, OpenedNetworksMatchLiteralScan) {
  int compared = 0;
  for (const auto& f : std::filesystem::directory_iterator(QUELTAH_TEST_DATA)) {
    if (f.path().extension() != ".inp") continue;
    const std::string report = testutil::tempPath("sparse.rpt");
    if (TKopen(f.path().string().c_str(), report.c_str(), "") <= 100) {
      Project& pr = queltah::theProject();
      literal::Topology t;
      t.junctions = pr.junctionCount;
      t.nodes = pr.nodeCount;
      t.links.push_back({0, 0});
      for (int k = 1; k <= pr.linkCount; k++) t.links.push_back({pr.links[k].fromNode, pr.links[k].toNode});
      queltah::freeSparse(pr);
      if (queltah::createSparse(pr) == 0) {
        expectSameAsLiteral(pr, t, f.path().filename().string());
        compared++;
      }
      queltah::freeSparse(pr);
    }
    TKclose();
  }
  EXPECT_GT(compared, 0) << "no network in " << QUELTAH_TEST_DATA << " could be opened";
}
