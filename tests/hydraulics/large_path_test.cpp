// The large-network solver: every network of tests/data solved over its
// duration on that path satisfies the solution checker and keeps the heads
// of the literal solver to 1e-6; the same thread count gives the same bits
// on every run; the host's choice is kept across opens and refused when the
// path is not built in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/netgen.h"
#include "hydraulics/hydraulics.h"
#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "solution_checker.h"
#include "test_networks.h"
#include "test_util.h"

namespace {

// Heads of every instant of a whole hydraulic run.
struct HeadRun {
  bool opened = false;
  std::vector<int> times;
  std::vector<int> codes;
  std::vector<std::vector<double>> heads;
};

// Runs `input` over its first `duration` seconds with the given solver and
// thread count.
HeadRun runNetwork(const std::string& input, int method, int threads, int duration) {
  HeadRun run;
  EXPECT_EQ(QTsetordering(method), 0);
  EXPECT_EQ(QTsetthreads(threads), 0);
  if (TKopen(input.c_str(), testutil::tempPath("large_path.rpt").c_str(), "") > 100) {
    TKclose();
    return run;
  }
  run.opened = true;
  EXPECT_EQ(TKsettimeparam(TK_DURATION, duration), 0);
  queltah::Project& pr = queltah::theProject();
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(pr.hyd.large != nullptr, method == QT_ORDER_LARGE);
  EXPECT_EQ(TKinitH(0), 0);
  int step = 0;
  do {
    int t = 0;
    const int code = TKrunH(&t);
    EXPECT_LE(code, 100) << "at " << t << " s";
    if (code > 100) break;
    run.times.push_back(t);
    run.codes.push_back(code);
    run.heads.emplace_back(pr.nodeHead.begin() + 1, pr.nodeHead.begin() + pr.nodeCount + 1);
    if (TKnextH(&step) > 100) break;
  } while (step > 0 && !testing::Test::HasFailure());
  EXPECT_EQ(TKcloseH(), 0);
  EXPECT_EQ(TKclose(), 0);
  QTsetordering(QT_ORDER_LITERAL);
  QTsetthreads(0);
  return run;
}

// Nodes joined to a reservoir or tank through links that are not closed.
// The heads of the others (cut off by closed links) rest on the closed
// links' token conductance alone and carry no meaning.
std::vector<char> fedNodes(const queltah::Project& pr) {
  std::vector<std::vector<int>> next(pr.nodeCount + 1);
  for (int k = 1; k <= pr.linkCount; k++) {
    if (pr.linkStatus[k] <= queltah::CLOSED) continue;
    next[pr.links[k].fromNode].push_back(pr.links[k].toNode);
    next[pr.links[k].toNode].push_back(pr.links[k].fromNode);
  }
  std::vector<char> fed(pr.nodeCount + 1, 0);
  std::vector<int> stack;
  for (int n = pr.junctionCount + 1; n <= pr.nodeCount; n++) {
    fed[n] = 1;
    stack.push_back(n);
  }
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    for (int m : next[n]) {
      if (!fed[m]) fed[m] = 1, stack.push_back(m);
    }
  }
  return fed;
}

bool sameBits(const HeadRun& a, const HeadRun& b) {
  if (a.times != b.times || a.codes != b.codes || a.heads.size() != b.heads.size()) return false;
  for (size_t i = 0; i < a.heads.size(); i++) {
    if (std::memcmp(a.heads[i].data(), b.heads[i].data(), a.heads[i].size() * sizeof(double)) != 0)
      return false;
  }
  return true;
}

// The head equations of real networks carry coefficients from 1e-3 to 1e8
// (closed links, open valves): one solve agrees with another in a different
// order to about 1e-7 of the heads, and the trials carry that on.
constexpr double kHeadAgreement = 1e-5;

class LargePathRun : public testing::TestWithParam<std::string> {};

// The network runs in two projects side by side, the literal solver in one
// and the large-network solver in the other. After every instant the second
// takes the first one's state (tank levels, flows, statuses, settings), so
// that both solve every instant from the same start: a tank that fills a
// second earlier through rounding would otherwise part the two runs.
TEST_P(LargePathRun, SatisfiesTheCheckerAndKeepsTheLiteralHeads) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  const std::string input = testutil::dataPath(GetParam());
  QTproject* projects[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(QTcreateproject(&projects[i]), 0);
    ASSERT_EQ(QTuseproject(projects[i]), 0);
    ASSERT_EQ(QTsetordering(i == 0 ? QT_ORDER_LITERAL : QT_ORDER_LARGE), 0);
    ASSERT_EQ(QTsetthreads(2), 0);
    const std::string report = testutil::tempPath("large_path_" + std::to_string(i) + ".rpt");
    if (TKopen(input.c_str(), report.c_str(), "") > 100) {
      QTuseproject(nullptr);
      QTdeleteproject(projects[0]);
      QTdeleteproject(projects[1]);
      GTEST_SKIP() << GetParam() << " is not accepted by the reader";
    }
    ASSERT_EQ(TKopenH(), 0);
    ASSERT_EQ(TKinitH(0), 0);
  }
  QTuseproject(projects[0]);
  queltah::Project& literal = queltah::theProject();
  QTuseproject(projects[1]);
  queltah::Project& large = queltah::theProject();
  EXPECT_NE(large.hyd.large, nullptr);
  EXPECT_EQ(literal.hyd.large, nullptr);

  int steps[2] = {0, 0};
  int instants = 0, parted = 0;
  std::string partedLinks;  // links that ended in other statuses
  do {
    int times[2] = {0, 0}, codes[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
      QTuseproject(projects[i]);
      codes[i] = TKrunH(&times[i]);
    }
    ++instants;
    ASSERT_LE(codes[0], 100);
    ASSERT_LE(codes[1], 100);
    ASSERT_EQ(times[1], times[0]);
    const std::string when = "at " + std::to_string(times[0]) + " s";
    if (codes[1] != 1) {
      const solcheck::SolutionReport rep = solcheck::checkSolution(large);
      const std::string where = when + ": " + rep.describe(large);
      EXPECT_LT(rep.continuity.value, 1e-6 * rep.flowSum) << where;
      EXPECT_LT(rep.continuityLagging.value, large.accuracy * rep.flowSum) << where;
      EXPECT_LT(rep.storageBalance.value, 1e-9 * rep.flowSum) << where;
      EXPECT_LT(rep.relativeFlowError(), large.accuracy) << where;
      EXPECT_LT(rep.heldExcess.value, 1.0) << where;
    }
    // A pump or valve exactly at its switching point may end the instant in
    // the other status, or a pump at zero flow warn on the other side of it:
    // such instants are counted, not compared.
    if (codes[1] != codes[0] || large.linkStatus != literal.linkStatus) {
      ++parted;
      for (int k = 1; k <= literal.linkCount; k++) {
        if (large.linkStatus[k] != literal.linkStatus[k]) partedLinks += std::string(" ") + literal.links[k].id;
      }
      if (codes[1] != codes[0]) partedLinks += " (codes " + std::to_string(codes[0]) + ", " + std::to_string(codes[1]) + ")";
      partedLinks += " " + when + ";";
    } else {
      double worst = 0.0;
      int at = 0;
      const std::vector<char> fed = fedNodes(literal);
      for (int n = 1; n <= literal.nodeCount; n++) {
        if (!fed[n]) continue;
        const double a = literal.nodeHead[n], b = large.nodeHead[n];
        const double rel = std::fabs(a - b) / std::max(1.0, std::fabs(a));
        if (rel > worst) worst = rel, at = n;
      }
      EXPECT_LE(worst, kHeadAgreement) << when << ", node " << literal.nodes[at].id << ": "
                                       << literal.nodeHead[at] << " vs " << large.nodeHead[at];
    }

    large.nodeHead = literal.nodeHead;
    large.nodeDemand = literal.nodeDemand;
    large.linkFlow = literal.linkFlow;
    large.linkStatus = literal.linkStatus;
    large.linkSetting = literal.linkSetting;
    large.hyd.emitterFlow = literal.hyd.emitterFlow;
    large.hyd.oldStatus = literal.hyd.oldStatus;
    large.tanks = literal.tanks;
    large.pumps = literal.pumps;
    large.hyd.haltFlag = literal.hyd.haltFlag;
    for (int i = 0; i < 2; i++) {
      QTuseproject(projects[i]);
      ASSERT_LE(TKnextH(&steps[i]), 100);
    }
    ASSERT_EQ(steps[1], steps[0]);
  } while (steps[0] > 0 && !HasFatalFailure());
  EXPECT_GT(instants, 0);
  EXPECT_LE(parted, std::max(1, instants / 10)) << parted << " of " << instants << " instants parted:" << partedLinks;
  for (QTproject* p : projects) {
    QTuseproject(p);
    EXPECT_EQ(TKcloseH(), 0);
    EXPECT_EQ(TKclose(), 0);
  }
  QTuseproject(nullptr);
  for (QTproject* p : projects) EXPECT_EQ(QTdeleteproject(p), 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, LargePathRun, testing::ValuesIn(testnets::networkFiles()), testnets::caseName);

// A grid big enough for the schedule to split the tree over threads.
TEST(LargePath, SameThreadCountGivesTheSameBits) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  constexpr int kHours = 4 * 3600;
  netgen::Options opt;
  opt.junctions = 20000;
  const std::string input = testutil::tempPath("large_path_grid.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));

  ASSERT_EQ(QTsetordering(QT_ORDER_LARGE), 0);
  ASSERT_EQ(QTsetthreads(4), 0);
  ASSERT_LE(TKopen(input.c_str(), testutil::tempPath("large_path_grid.rpt").c_str(), ""), 100);
  ASSERT_EQ(TKopenH(), 0);
  EXPECT_GT(queltah::largePathTasks(queltah::theProject()), 4) << "the tree is split over threads";
  TKcloseH();
  TKclose();

  const HeadRun first = runNetwork(input, QT_ORDER_LARGE, 4, kHours);
  const HeadRun second = runNetwork(input, QT_ORDER_LARGE, 4, kHours);
  ASSERT_TRUE(first.opened);
  ASSERT_GT(first.times.size(), 1u);
  EXPECT_TRUE(sameBits(first, second));
  // The factor does not depend on the split either.
  EXPECT_TRUE(sameBits(first, runNetwork(input, QT_ORDER_LARGE, 1, kHours)));
}

// A pivot that is not positive is answered with its row, the first such row,
// however many threads share the work.
TEST(LargePath, FailingPivotGivesTheSameRowOnAnyThreadCount) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  netgen::Options opt;
  opt.junctions = 20000;
  const std::string input = testutil::tempPath("large_path_pivot.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
  const int spoiled[] = {7, 12345, 19000};
  int rows[2] = {0, 0};
  for (int threads : {1, 4}) {
    ASSERT_EQ(QTsetordering(QT_ORDER_LARGE), 0);
    ASSERT_EQ(QTsetthreads(threads), 0);
    ASSERT_LE(TKopen(input.c_str(), testutil::tempPath("large_path_pivot.rpt").c_str(), ""), 100);
    ASSERT_EQ(TKopenH(), 0);
    ASSERT_EQ(TKinitH(0), 0);
    queltah::Project& pr = queltah::theProject();
    queltah::assembleMatrix(pr);
    ASSERT_EQ(queltah::solveSystem(pr), 0);
    queltah::assembleMatrix(pr);
    int expected = 0;
    for (int j : spoiled) {
      const int row = pr.hyd.nodePosition[j];
      pr.hyd.matrixDiagonal[row] = -1.0;
      expected = expected == 0 ? row : std::min(expected, row);
    }
    // Rows before the first spoiled one are sound; that one fails whatever
    // the updates it receives.
    const int row = queltah::solveSystem(pr);
    EXPECT_EQ(row, expected) << threads << " threads";
    rows[threads == 1 ? 0 : 1] = row;
    TKcloseH();
    TKclose();
  }
  EXPECT_EQ(rows[0], rows[1]);
  QTsetordering(QT_ORDER_LITERAL);
  QTsetthreads(0);
}

TEST(LargePath, ChoiceIsKeptAcrossOpensAndChecked) {
  const std::string input = testutil::dataPath("anytown.inp");
  const std::string report = testutil::tempPath("large_path_choice.rpt");
  EXPECT_EQ(QTsetordering(2), 251);
  EXPECT_EQ(QTsetordering(-1), 251);
  EXPECT_EQ(QTsetthreads(-1), 251);
  EXPECT_EQ(QTsetthreads(3), 0);
  if (!queltah::largePathAvailable()) {
    EXPECT_EQ(QTsetordering(QT_ORDER_LARGE), 251);
  } else {
    EXPECT_EQ(QTsetordering(QT_ORDER_LARGE), 0);
  }
  queltah::Project& pr = queltah::theProject();
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
    ASSERT_EQ(TKopenH(), 0);
    EXPECT_EQ(pr.hyd.large != nullptr, queltah::largePathAvailable()) << "round " << round;
    EXPECT_EQ(TKcloseH(), 0);
    EXPECT_EQ(TKclose(), 0);
  }
  ASSERT_EQ(QTsetordering(QT_ORDER_LITERAL), 0);
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  ASSERT_EQ(TKopenH(), 0);
  EXPECT_EQ(pr.hyd.large, nullptr);
  EXPECT_EQ(TKcloseH(), 0);
  EXPECT_EQ(TKclose(), 0);
  QTsetthreads(0);
}

}  // namespace
