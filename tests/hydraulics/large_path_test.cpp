// The large-network solver: every network of tests/data solved over its
// duration on that path satisfies the solution checker, solves its linear
// equations to rounding, and keeps the heads of the literal solver to 1e-6
// wherever the equations let rounding part them by less; the same thread
// count gives the same bits on every run; the host's choice is kept across
// opens and refused when the path is not built in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/netgen.h"
#include "hydraulics/hydraulics.h"
#include "hydraulics/large_factor.h"
#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "hydraulics/solution_checker.h"
#include "test_networks.h"
#include "test_util.h"

namespace {

// Heads of every instant of a whole hydraulic run, with the link statuses
// and the nodes fed from a reservoir or tank (see fedNodes).
struct HeadRun {
  bool opened = false;
  std::vector<int> times;
  std::vector<int> codes;
  std::vector<std::vector<double>> heads;
  std::vector<std::vector<uint8_t>> statuses;
  std::vector<std::vector<char>> fed;
  int used = -1;         // the path taken (QTgetorderingused)
  int64_t retries = 0;   // instants solved again with the literal solver
};

std::vector<char> fedNodes(const queltah::Project& pr);

// Runs `input` over its first `duration` seconds (its own duration when
// negative) with the given solver and thread count, under pressure-driven
// analysis if `pda` (full demand from 40 pressure units).
HeadRun runNetwork(const std::string& input, int method, int threads, int duration, bool pda = false) {
  HeadRun run;
  EXPECT_EQ(QTsetordering(method), 0);
  EXPECT_EQ(QTsetthreads(threads), 0);
  if (TKopen(input.c_str(), testutil::tempPath("large_path.rpt").c_str(), "") > 100) {
    TKclose();
    return run;
  }
  run.opened = true;
  if (duration >= 0) {
    EXPECT_EQ(TKsettimeparam(TK_DURATION, duration), 0);
  }
  if (pda) {
    EXPECT_EQ(TKsetoption(QT_DEMANDMODEL, QT_PDA), 0);
    EXPECT_EQ(TKsetoption(QT_REQPRESSURE, 40.0), 0);
  }
  queltah::Project& pr = queltah::theProject();
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(QTgetorderingused(&run.used), 0);
  EXPECT_EQ(pr.hyd.large != nullptr, run.used == QT_ORDER_LARGE);
  if (method != QT_ORDER_AUTO) {
    EXPECT_EQ(run.used, method);
  }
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
    run.statuses.emplace_back(pr.linkStatus.begin() + 1, pr.linkStatus.begin() + pr.linkCount + 1);
    const std::vector<char> fed = fedNodes(pr);
    run.fed.emplace_back(fed.begin() + 1, fed.end());
    if (TKnextH(&step) > 100) break;
  } while (step > 0 && !testing::Test::HasFailure());
  run.retries = pr.hyd.literalRetries;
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
  if (a.times != b.times || a.codes != b.codes || a.statuses != b.statuses || a.heads.size() != b.heads.size())
    return false;
  for (size_t i = 0; i < a.heads.size(); i++) {
    if (std::memcmp(a.heads[i].data(), b.heads[i].data(), a.heads[i].size() * sizeof(double)) != 0)
      return false;
  }
  return true;
}

// Heads of the two solvers agree to this, relative, at every instant whose
// equations allow it.
constexpr double kHeadAgreement = 1e-6;

// The head equations of some real networks are ill-conditioned: a zone of
// pipes at almost no flow (their conductance capped at 1e7) hangs on pipes
// of conductance 1e-3, or on closed links (1e-8). Two backward-stable
// solvers then part by up to 1e-5 of the heads in one solve of the same
// equations, and the trials of an instant carry that on: by up to 8.4 times
// the one-solve difference on the networks of tests/data.
constexpr double kTrialGrowth = 16.0;

// A solve that is exact up to rounding: componentwise, its residual against
// the assembled matrix is a small multiple of the precision.
constexpr double kBackwardError = 1e-13;

// One solve of the equations assembled from a project's current state, by
// its own solver: the heads by node, and the solve's componentwise backward
// error max |F - A h| / (|A| |h| + |F|), worked in long double.
struct OneSolve {
  int code = 0;
  std::vector<double> heads;  // 1..J by node
  double backwardError = 0.0;
};

OneSolve solveOnce(queltah::Project& pr) {
  queltah::HydraulicEngine& h = pr.hyd;
  const int n = pr.junctionCount;
  queltah::assembleMatrix(pr);
  const std::vector<double> diagonal = h.matrixDiagonal, offDiagonal = h.matrixOffDiagonal,
                            rhs = h.matrixRhs;
  OneSolve out;
  out.code = queltah::solveSystem(pr);
  if (out.code != 0) return out;
  const std::vector<double>& x = h.matrixRhs;
  std::vector<long double> residual(n + 1), scale(n + 1);
  for (int p = 1; p <= n; p++) {
    const long double ax = static_cast<long double>(diagonal[p]) * x[p];
    residual[p] = rhs[p] - ax;
    scale[p] = std::fabs(static_cast<long double>(rhs[p])) + std::fabs(ax);
  }
  for (int k = 1; k <= pr.linkCount; k++) {
    const int a = pr.links[k].fromNode, b = pr.links[k].toNode;
    if (h.linkSlot[k] != k || a == b || a > n || b > n) continue;  // one entry per slot
    const int pa = h.nodePosition[a], pb = h.nodePosition[b];
    const long double v = offDiagonal[k];
    residual[pa] -= v * x[pb];
    residual[pb] -= v * x[pa];
    scale[pa] += std::fabs(v * x[pb]);
    scale[pb] += std::fabs(v * x[pa]);
  }
  out.heads.assign(n + 1, 0.0);
  for (int i = 1; i <= n; i++) {
    const int p = h.nodePosition[i];
    out.heads[i] = x[p];
    if (scale[p] > 0.0L) {
      out.backwardError = std::max(out.backwardError, static_cast<double>(std::fabs(residual[p]) / scale[p]));
    }
  }
  return out;
}

// Largest relative difference of two head vectors over the fed nodes.
struct Parting {
  double worst = 0.0;
  int node = 0;
  double first = 0.0, second = 0.0;  // the two heads there
};

Parting headParting(const std::vector<double>& a, const std::vector<double>& b,
                    const std::vector<char>& fed, int count) {
  Parting out;
  for (int n = 1; n <= count; n++) {
    if (!fed[n]) continue;
    const double rel = std::fabs(a[n] - b[n]) / std::max(1.0, std::fabs(a[n]));
    if (rel > out.worst) out = {rel, n, a[n], b[n]};
  }
  return out;
}

class LargePathRun : public testing::TestWithParam<std::string> {};

// The network runs in two projects side by side, the literal solver in one
// and the large-network solver in the other. After every instant the second
// takes the first one's state (tank levels, flows, statuses, settings), so
// that both solve every instant from the same start: a tank that fills a
// second earlier through rounding would otherwise part the two runs (left
// alone, richmond's first time step is 3599 s on one path and 3598 s on the
// other).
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
  int instants = 0, parted = 0, illConditioned = 0;
  double worstAgreement = 0.0;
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
    // A status decided on heads that rounding sets (a zone cut off during the
    // trials, whose heads run to -1e6 ft; a pump at zero flow; a valve at its
    // switching point) may end the instant in the other status, or a pump at
    // zero flow warn on the other side of it: such instants are counted, not
    // compared.
    const bool statusesPart = codes[1] != codes[0] || large.linkStatus != literal.linkStatus;
    if (statusesPart) {
      ++parted;
      for (int k = 1; k <= literal.linkCount; k++) {
        if (large.linkStatus[k] != literal.linkStatus[k]) partedLinks += std::string(" ") + literal.links[k].id;
      }
      if (codes[1] != codes[0]) partedLinks += " (codes " + std::to_string(codes[0]) + ", " + std::to_string(codes[1]) + ")";
      partedLinks += " " + when + ";";
    }
    const std::vector<char> fed = fedNodes(literal);
    const Parting heads = headParting(literal.nodeHead, large.nodeHead, fed, literal.nodeCount);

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

    // Both solvers on the same equations, those of the literal run's final
    // state: how far rounding alone parts them at this instant.
    const OneSolve one[2] = {solveOnce(literal), solveOnce(large)};
    ASSERT_EQ(one[0].code, 0) << when;
    ASSERT_EQ(one[1].code, 0) << when;
    EXPECT_LE(one[1].backwardError, kBackwardError) << when;
    const double rounding = headParting(one[0].heads, one[1].heads, fed, literal.junctionCount).worst;
    if (!statusesPart) {
      EXPECT_LE(heads.worst, std::max(kHeadAgreement, kTrialGrowth * rounding))
          << when << ", node " << literal.nodes[heads.node].id << ": " << heads.first << " vs "
          << heads.second << "; one solve parts them by " << rounding;
      if (heads.worst > kHeadAgreement) ++illConditioned;
      worstAgreement = std::max(worstAgreement, heads.worst);
    }
    for (int i = 0; i < 2; i++) {
      QTuseproject(projects[i]);
      ASSERT_LE(TKnextH(&steps[i]), 100);
    }
    ASSERT_EQ(steps[1], steps[0]);
  } while (steps[0] > 0 && !HasFatalFailure());
  EXPECT_GT(instants, 0);
  EXPECT_LE(parted, std::max(1, instants / 10)) << parted << " of " << instants << " instants parted:" << partedLinks;
  RecordProperty("instants", instants);
  RecordProperty("statuses_parted", parted);
  RecordProperty("ill_conditioned", illConditioned);
  char worstText[32];
  std::snprintf(worstText, sizeof worstText, "%.3g", worstAgreement);
  RecordProperty("worst_head_agreement", worstText);
  for (QTproject* p : projects) {
    QTuseproject(p);
    EXPECT_EQ(TKcloseH(), 0);
    EXPECT_EQ(TKclose(), 0);
  }
  QTuseproject(nullptr);
  for (QTproject* p : projects) EXPECT_EQ(QTdeleteproject(p), 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, LargePathRun, testing::ValuesIn(testnets::networkFiles()), testnets::caseName);

// Small networks of the cases where the paths once parted: a zone cut off
// by a closed pipe until a timer opens it, a PRV closed at t = 0 by the tank
// downstream that drains until the valve takes over, and a pump that a tank
// switches on and off.
const char* const kCutOffZone = R"(
[JUNCTIONS]
J1 710 0
J2 700 150 DAY
J3 695 200 DAY
J4 690 0
J5 685 0
[RESERVOIRS]
LAKE 900
[PIPES]
P1 LAKE J1 1000 12 100 0 OPEN
P2 J1 J2 3000 12 100 0 OPEN
P3 J2 J3 2500 10 100 0 OPEN
P4 J3 J1 2000 10 100 0 OPEN
P5 J3 J4 1500 8 100 0 CLOSED
P6 J4 J5 1500 6 100 0 OPEN
[PATTERNS]
DAY 0.5 0.9 1.5 1.2 1.0 0.7
[CONTROLS]
LINK P5 OPEN AT TIME 12
[TIMES]
DURATION 24:00
PATTERN TIMESTEP 4:00
[OPTIONS]
UNITS GPM
[END]
)";
const char* const kPrvAtStart = R"(
[JUNCTIONS]
J1 700 0
J2 650 300
J3 640 0
[RESERVOIRS]
LAKE 900
[TANKS]
T2 800 10 0 20 30
[PIPES]
P1 LAKE J1 1000 12 100 0 OPEN
P2 J2 J3 500 10 100 0 OPEN
P3 J3 T2 500 10 100 0 OPEN
[VALVES]
V1 J1 J2 8 PRV 60
[TIMES]
DURATION 12:00
[OPTIONS]
UNITS GPM
[END]
)";
const char* const kPumpSwitchedByTank = R"(
[JUNCTIONS]
J1 710 0
J2 700 400 DAY
J3 695 300 DAY
[RESERVOIRS]
LAKE 700
[TANKS]
T1 830 10 2 20 50
[PIPES]
P1 J1 J2 3000 12 100 0 OPEN
P2 J2 J3 2500 10 100 0 OPEN
P3 J3 J1 2000 10 100 0 OPEN
P4 J2 T1 1000 12 120 0 OPEN
[PUMPS]
PU1 LAKE J1 HEAD PUMPCURVE
[PATTERNS]
DAY 0.5 0.6 0.9 1.3 1.5 1.2 1.0 1.1 1.4 1.6 1.0 0.7
[CURVES]
PUMPCURVE 1500 200
[CONTROLS]
LINK PU1 CLOSED IF NODE T1 ABOVE 19
LINK PU1 OPEN IF NODE T1 BELOW 6
[TIMES]
DURATION 48:00
PATTERN TIMESTEP 2:00
[OPTIONS]
UNITS GPM
[END]
)";

// Whole runs on both solvers, each left to itself over the network's own
// duration. Every network runs to the end on the large path as on the
// literal one. Where the statuses agree, the rows check the same instants,
// the same result codes and link statuses at every instant, and heads within
// kHeadAgreement of each other at the nodes a reservoir or tank feeds. They
// part on ctown, ky10, micropolis and richmond: a tank whose time to a
// control level falls within a few hundredths of a second of the rounding
// point (richmond's first step: 3598.507 s on the literal path, 3598.426 s
// on the large one, from inflows that agree to 2e-5, both balanced to the
// accuracy), and ky10's PRV, whose two end states both satisfy its rules.
TEST(LargePath, WholeRunsGiveTheLiteralInstantsStatusesAndHeads) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  struct Row {
    const char* name;
    const char* text;  // the network itself, or null for the file of tests/data
    bool agree;        // statuses and instants agree
  };
  const Row rows[] = {
      {"anytown.inp", nullptr, true},   {"bwsn1.inp", nullptr, true},       {"bwsn2.inp", nullptr, true},
      {"hanoi.inp", nullptr, true},     {"ky3.inp", nullptr, true},         {"ltown.inp", nullptr, true},
      {"two-loop.inp", nullptr, true},  {"balerma.inp", nullptr, true},     {"us-style.inp", nullptr, true},
      {"ctown.inp", nullptr, false},    {"ky10.inp", nullptr, false},       {"micropolis.inp", nullptr, false},
      {"richmond.inp", nullptr, false}, {"cut_off_zone.inp", kCutOffZone, true},
      {"prv_at_start.inp", kPrvAtStart, true}, {"pump_by_tank.inp", kPumpSwitchedByTank, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string input = row.text ? testutil::writeTemp(row.name, row.text) : testutil::dataPath(row.name);
    const HeadRun literal = runNetwork(input, QT_ORDER_LITERAL, 0, -1);
    const HeadRun large = runNetwork(input, QT_ORDER_LARGE, 2, -1);
    ASSERT_TRUE(literal.opened);
    ASSERT_TRUE(large.opened);
    ASSERT_FALSE(literal.times.empty());
    ASSERT_FALSE(large.times.empty());
    EXPECT_EQ(large.times.back(), literal.times.back()) << "the large path stops early";
    if (std::string(row.name) == "bwsn2.inp") {
      EXPECT_GT(large.retries, 0) << "its 27:00 instant is solved again with the literal solver";
    }
    if (!row.agree) continue;
    ASSERT_EQ(large.times, literal.times);
    EXPECT_EQ(large.codes, literal.codes);
    for (size_t i = 0; i < literal.times.size(); i++) {
      ASSERT_EQ(large.statuses[i], literal.statuses[i]) << "at " << literal.times[i] << " s";
      double worst = 0.0;
      for (size_t n = 0; n < literal.heads[i].size(); n++) {
        if (!literal.fed[i][n]) continue;
        const double a = literal.heads[i][n], b = large.heads[i][n];
        worst = std::max(worst, std::fabs(a - b) / std::max(1.0, std::fabs(a)));
      }
      EXPECT_LE(worst, kHeadAgreement) << "at " << literal.times[i] << " s";
    }
  }
}

// QT_ORDER_AUTO keeps, on each network of tests/data, the path that ran it
// whole faster (the large path where its saving per trial over the run's
// trials repays building it: the long runs of ctown, ltown, micropolis and
// bwsn1), and gives the bits of the one it kept.
TEST(LargePath, AutoKeepsThePathPredictedFasterWithItsBits) {
  int used = -1;
  EXPECT_EQ(QTgetorderingused(nullptr), TK_ERR_FORMAT);
  ASSERT_EQ(TKopen(testutil::dataPath("anytown.inp").c_str(), testutil::tempPath("auto.rpt").c_str(), ""), 0);
  EXPECT_EQ(QTgetorderingused(&used), TK_ERR_HYD_NOT_INIT);
  TKclose();
  const std::string anytown = testutil::dataPath("anytown.inp");
  const HeadRun automatic = runNetwork(anytown, QT_ORDER_AUTO, 0, -1);
  EXPECT_EQ(automatic.used, QT_ORDER_LITERAL);
  EXPECT_TRUE(sameBits(automatic, runNetwork(anytown, QT_ORDER_LITERAL, 0, -1)));
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  const std::vector<std::string> large = {"bwsn1.inp", "ctown.inp", "ltown.inp", "micropolis.inp"};
  ASSERT_EQ(QTsetordering(QT_ORDER_AUTO), 0);
  for (const std::string& name : testnets::networkFiles()) {
    if (TKopen(testutil::dataPath(name).c_str(), testutil::tempPath("auto.rpt").c_str(), "") > 100) {
      TKclose();
      continue;  // a file the reader refuses on purpose
    }
    ASSERT_EQ(TKopenH(), 0) << name;
    EXPECT_EQ(QTgetorderingused(&used), 0);
    const bool largeKept = std::find(large.begin(), large.end(), name) != large.end();
    EXPECT_EQ(used, largeKept ? QT_ORDER_LARGE : QT_ORDER_LITERAL) << name;
    TKcloseH();
    TKclose();
  }
  QTsetordering(QT_ORDER_LITERAL);
  // A tree-like network where auto makes the literal layout first, then
  // builds the large factor with it (over its own week: on a shorter run
  // auto keeps literal); and a grid, where it builds the large factor first.
  const std::string ltown = testutil::dataPath("ltown.inp");
  const HeadRun onLtown = runNetwork(ltown, QT_ORDER_AUTO, 1, -1);
  EXPECT_EQ(onLtown.used, QT_ORDER_LARGE);
  EXPECT_TRUE(sameBits(onLtown, runNetwork(ltown, QT_ORDER_LARGE, 1, -1)));
  netgen::Options opt;
  opt.junctions = 10000;
  const std::string grid = testutil::tempPath("auto_grid.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(grid, opt));
  const HeadRun onGrid = runNetwork(grid, QT_ORDER_AUTO, 2, 2 * 3600);
  EXPECT_EQ(onGrid.used, QT_ORDER_LARGE);
  EXPECT_TRUE(sameBits(onGrid, runNetwork(grid, QT_ORDER_LARGE, 2, 2 * 3600)));
}

// What a path's own TKopenH lays out, and what auto counted and kept.
struct Shapes {
  queltah::PathCosts literal, large, largeOfLiteral;  // the paths' own factors
  queltah::PathCosts automatic;
  queltah::FactorLayout literalLayout, autoSpare;
  std::vector<int32_t> largeOrder, autoOrder;
  int used = -1;
};
void copyLayout(const queltah::HydraulicEngine& h, queltah::FactorLayout& l) {
  l.nodeOrder = h.nodeOrder;
  l.columnStart = h.columnStart;
  l.entryRow = h.entryRow;
  l.entrySlot = h.entrySlot;
}
Shapes shapesOf(const std::string& input) {
  Shapes s;
  queltah::Project& pr = queltah::theProject();
  for (const int method : {QT_ORDER_LITERAL, QT_ORDER_LARGE, QT_ORDER_AUTO}) {
    EXPECT_EQ(QTsetordering(method), 0);
    EXPECT_EQ(QTsetthreads(1), 0);
    EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath("auto_shapes.rpt").c_str(), ""), 0);
    EXPECT_EQ(TKopenH(), 0);
    if (method == QT_ORDER_LITERAL) {
      queltah::literalShape(pr.hyd, pr.junctionCount, s.literal);
      queltah::largeShapeOfLiteral(pr.hyd, pr.junctionCount, s.largeOfLiteral);
      copyLayout(pr.hyd, s.literalLayout);
    }
    if (method == QT_ORDER_LARGE) {
      queltah::largeShape(*pr.hyd.large, s.large);
      s.largeOrder = pr.hyd.nodeOrder;
    }
    if (method == QT_ORDER_AUTO) {
      s.automatic = pr.hyd.pathCosts;
      EXPECT_EQ(QTgetorderingused(&s.used), 0);
      s.autoOrder = pr.hyd.nodeOrder;
      if (pr.hyd.spare.built) {
        s.autoSpare = pr.hyd.spare;
        s.autoSpare.built = true;
      }
    }
    TKcloseH();
    TKclose();
  }
  QTsetordering(QT_ORDER_LITERAL);
  QTsetthreads(0);
  return s;
}

bool sameShape(const queltah::PathCosts& a, const queltah::PathCosts& b) {
  return a.largeEntries == b.largeEntries && a.largeFlops == b.largeFlops && a.largeUpdates == b.largeUpdates &&
         a.largeBlocks == b.largeBlocks && a.largeScalarEntries == b.largeScalarEntries &&
         a.largeScalarFlops == b.largeScalarFlops;
}

// Auto weighs the run at open without building a factor it then drops: on
// a tree-like network with a small core it makes the literal layout whole
// and predicts the large factor from it (the large factor is built only to
// be kept, with the literal layout as its spare); on a meshed one, or a
// tree-like one with a big core, it builds the large factor first and
// counts the literal factor only as far as the choice needs (nothing at
// all where the large one is predicted far faster). Each row checks the
// path kept, what was counted, and that the kept path's layout is that
// path's own.
TEST(LargePath, AutoWeighsTheRunWithoutBuildingAFactorItDrops) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  enum Count { kWhole, kNone };
  struct Row {
    const char* name;
    netgen::Layout layout;
    long junctions;     // 0: the file of tests/data
    bool literalFirst;  // the literal layout made first
    bool predicted;     // the large shape predicted from it (above the floor)
    Count count;
    int used;
  };
  const Row rows[] = {
      {"anytown.inp", netgen::Layout::Real, 0, false, false, kWhole, QT_ORDER_LITERAL},  // meshed, under the floor
      {"ky10.inp", netgen::Layout::Real, 0, true, false, kWhole, QT_ORDER_LITERAL},     // one instant: under the floor
      {"richmond.inp", netgen::Layout::Real, 0, true, true, kWhole, QT_ORDER_LITERAL},
      {"ltown.inp", netgen::Layout::Real, 0, true, true, kWhole, QT_ORDER_LARGE},
      {"auto_real5k.inp", netgen::Layout::Real, 5000, true, true, kWhole, QT_ORDER_LITERAL},
      {"auto_real40k.inp", netgen::Layout::Real, 40000, false, false, kNone, QT_ORDER_LARGE},  // a big core
      {"auto_grid10k.inp", netgen::Layout::Grid, 10000, false, false, kNone, QT_ORDER_LARGE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string input = testutil::dataPath(row.name);
    if (row.junctions > 0) {
      netgen::Options opt;
      opt.junctions = row.junctions;
      opt.layout = row.layout;
      input = testutil::tempPath(row.name);
      ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
    }
    const Shapes s = shapesOf(input);
    const queltah::PathCosts& a = s.automatic;
    EXPECT_EQ(s.used, row.used);
    EXPECT_EQ(a.literalFirst, row.literalFirst);
    EXPECT_EQ(a.largeFromLiteral, row.predicted);
    EXPECT_EQ(a.literalPartial, row.count != kWhole);
    if (row.count == kWhole) {
      EXPECT_EQ(a.literalEntries, s.literal.literalEntries);
      EXPECT_EQ(a.literalFlops, s.literal.literalFlops);
    } else {
      EXPECT_EQ(a.literalEntries, 0.0);
      EXPECT_EQ(a.literalFlops, 0.0);
    }
    if (row.predicted) {
      EXPECT_TRUE(sameShape(a, s.largeOfLiteral));
      queltah::PathCosts c = a;
      EXPECT_EQ(queltah::largeRepaysItsBuild(c), row.used == QT_ORDER_LARGE);
    }
    // The kept path's layout is that path's own; a large factor built after
    // the literal layout keeps it as the spare one.
    EXPECT_EQ(s.autoOrder, row.used == QT_ORDER_LARGE ? s.largeOrder : s.literalLayout.nodeOrder);
    EXPECT_EQ(s.autoSpare.built, row.literalFirst && row.used == QT_ORDER_LARGE);
    if (s.autoSpare.built) {
      EXPECT_EQ(s.autoSpare.nodeOrder, s.literalLayout.nodeOrder);
      EXPECT_EQ(s.autoSpare.columnStart, s.literalLayout.columnStart);
      EXPECT_EQ(s.autoSpare.entryRow, s.literalLayout.entryRow);
      EXPECT_EQ(s.autoSpare.entrySlot, s.literalLayout.entrySlot);
    }
  }
}

// The large factor's shape predicted from the literal layout is the one
// the large factor has where it keeps the literal order (on these networks
// its order of the fewest multiply-adds).
TEST(LargePath, LargeShapeOfTheLiteralOrderIsTheLargeFactorsOwn) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  for (const char* name : {"bwsn2.inp", "ky10.inp", "micropolis.inp", "richmond.inp", "balerma.inp"}) {
    SCOPED_TRACE(name);
    const Shapes s = shapesOf(testutil::dataPath(name));
    EXPECT_TRUE(sameShape(s.largeOfLiteral, s.large));
  }
}

// Networks big enough for the schedule to split the tree over threads (the
// grid), and for a trial's loops (assembly, flow update, heads, status
// checks) to run on threads (all three): the same bits on every run and on
// 1, 2 and 4 threads, under demand-driven and pressure-driven analysis.
TEST(LargePath, SameThreadCountGivesTheSameBits) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  constexpr int kHours = 2 * 3600;
  struct Case {
    netgen::Layout layout;
    long junctions;
    bool pda;
  };
  const Case cases[] = {{netgen::Layout::Grid, 20000, false},
                        {netgen::Layout::Real, 30000, false},
                        {netgen::Layout::Real, 30000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.junctions) + (c.pda ? " pda" : ""));
    netgen::Options opt;
    opt.junctions = c.junctions;
    opt.layout = c.layout;
    const std::string input = testutil::tempPath("large_path_grid.inp");
    ASSERT_TRUE(netgen::writeNetworkFile(input, opt));

    ASSERT_EQ(QTsetordering(QT_ORDER_LARGE), 0);
    ASSERT_EQ(QTsetthreads(4), 0);
    ASSERT_LE(TKopen(input.c_str(), testutil::tempPath("large_path_grid.rpt").c_str(), ""), 100);
    ASSERT_EQ(TKopenH(), 0);
    const queltah::Project& pr = queltah::theProject();
    if (c.layout == netgen::Layout::Grid) {
      EXPECT_GT(queltah::largePathTasks(pr), 4) << "the tree is split over threads";
    }
    EXPECT_EQ(pr.hyd.large->updates.threads, 4) << "the trial's loops run on threads";
    EXPECT_FALSE(pr.hyd.large->updates.storageLinks.empty());
    TKcloseH();
    TKclose();

    const HeadRun first = runNetwork(input, QT_ORDER_LARGE, 4, kHours, c.pda);
    ASSERT_TRUE(first.opened);
    ASSERT_GT(first.times.size(), 1u);
    EXPECT_TRUE(sameBits(first, runNetwork(input, QT_ORDER_LARGE, 4, kHours, c.pda)));
    // Neither the factor nor the loops depend on the split.
    for (int threads : {1, 2}) {
      EXPECT_TRUE(sameBits(first, runNetwork(input, QT_ORDER_LARGE, threads, kHours, c.pda))) << threads;
    }
  }
}

// The measures a trial's flow update sums (relative flow change, demand
// error, largest flow change and head error) and the emitter and delivered
// demand flows it updates, on a grid with an emitter at every third
// junction, solved again from its first instant at new demands: the same
// bits on 1, 2 and 4 threads, under demand-driven and pressure-driven
// analysis.
TEST(LargePath, TrialMeasuresKeepTheirBitsOnThreads) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  netgen::Options opt;
  opt.junctions = 20000;
  const std::string input = testutil::tempPath("large_path_measures.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
  struct Solved {
    int code = -1, trials = 0;
    std::vector<double> measures, heads, flows, emitters, demands;
  };
  const auto bits = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
  };
  for (const bool pda : {false, true}) {
    SCOPED_TRACE(pda ? "pda" : "dda");
    Solved solved[3];
    const int counts[3] = {1, 2, 4};
    for (int c = 0; c < 3; c++) {
      ASSERT_EQ(QTsetordering(QT_ORDER_LARGE), 0);
      ASSERT_EQ(QTsetthreads(counts[c]), 0);
      ASSERT_LE(TKopen(input.c_str(), testutil::tempPath("large_path_measures.rpt").c_str(), ""), 100);
      queltah::Project& pr = queltah::theProject();
      for (int i = 3; i <= pr.junctionCount; i += 3) {
        ASSERT_EQ(TKsetnodevalue(i, TK_EMITTER, 0.5f + 0.01f * static_cast<float>(i % 97)), 0);
      }
      if (pda) {
        ASSERT_EQ(TKsetoption(QT_DEMANDMODEL, QT_PDA), 0);
        ASSERT_EQ(TKsetoption(QT_REQPRESSURE, 40.0), 0);
      }
      // Measured, never binding.
      ASSERT_EQ(TKsetoption(QT_FLOWCHANGE, 1.0e9), 0);
      ASSERT_EQ(TKsetoption(QT_HEADERROR, 1.0e9), 0);
      ASSERT_EQ(TKopenH(), 0);
      EXPECT_EQ(pr.hyd.large->updates.threads, counts[c]);
      ASSERT_EQ(TKinitH(0), 0);
      int t = 0;
      ASSERT_LE(TKrunH(&t), 100);
      for (int i = 1; i <= pr.junctionCount; i++) pr.nodeDemand[i] *= 1.5;
      Solved& s = solved[c];
      double change = 0.0;
      s.code = queltah::solveNetwork(pr, &s.trials, &change);
      const queltah::HydraulicEngine& h = pr.hyd;
      s.measures = {change, h.trialDemandError, h.trialFlowChange, h.trialHeadError};
      s.heads = pr.nodeHead;
      s.flows = pr.linkFlow;
      s.emitters = h.emitterFlow;
      s.demands = h.demandFlow;
      TKcloseH();
      TKclose();
    }
    QTsetordering(QT_ORDER_LITERAL);
    QTsetthreads(0);
    EXPECT_EQ(solved[0].code, 0);
    EXPECT_GT(solved[0].trials, 1);
    EXPECT_GT(solved[0].measures[2], 0.0);
    if (pda) {
      EXPECT_GT(solved[0].measures[1], 0.0);
    }
    for (int c = 1; c < 3; c++) {
      SCOPED_TRACE(counts[c]);
      EXPECT_EQ(solved[c].code, solved[0].code);
      EXPECT_EQ(solved[c].trials, solved[0].trials);
      EXPECT_TRUE(bits(solved[c].measures, solved[0].measures));
      EXPECT_TRUE(bits(solved[c].heads, solved[0].heads));
      EXPECT_TRUE(bits(solved[c].flows, solved[0].flows));
      EXPECT_TRUE(bits(solved[c].emitters, solved[0].emitters));
      EXPECT_TRUE(bits(solved[c].demands, solved[0].demands));
    }
  }
}

// The checks of a solved instant look through every junction on the
// trial's threads too: a demand no float can carry (110) or a pressure
// below zero (warning 6) at the last junction of a grid is found on 1 and
// on 4 threads.
TEST(LargePath, InstantChecksFindTheLastJunctionOnThreads) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  netgen::Options opt;
  opt.junctions = 20000;
  const std::string input = testutil::tempPath("large_path_checks.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
  const struct {
    const char* name;
    int code;    // node value changed at the last junction
    float value;
    int result;  // of the first instant
  } cases[] = {{"base demand beyond a float", TK_BASEDEMAND, 1e30f, TK_ERR_HYD_SOLVE},
               {"junction above its head", TK_ELEVATION, 5000.0f, TK_WARN_NEGATIVE_PRESSURE}};
  for (const auto& c : cases) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      ASSERT_EQ(QTsetordering(QT_ORDER_LARGE), 0);
      ASSERT_EQ(QTsetthreads(threads), 0);
      ASSERT_LE(TKopen(input.c_str(), testutil::tempPath("large_path_checks.rpt").c_str(), ""), 100);
      int last = 0;
      ASSERT_EQ(TKgetcount(TK_NODECOUNT, &last), 0);
      for (int type = -1; TKgetnodetype(last, &type) == 0 && type != TK_JUNCTION;) last--;
      ASSERT_EQ(TKsetnodevalue(last, c.code, c.value), 0);
      ASSERT_EQ(TKopenH(), 0);
      EXPECT_EQ(queltah::theProject().hyd.large->updates.threads, threads);
      ASSERT_EQ(TKinitH(0), 0);
      int t = 0;
      EXPECT_EQ(TKrunH(&t), c.result);
      TKcloseH();
      TKclose();
    }
  }
  QTsetordering(QT_ORDER_LITERAL);
  QTsetthreads(0);
}

// Generated networks whose factor mixes the scalar kernel's subtrees with
// blocks above them, the blocks' fronts factored whole or (with the bound
// and the tiles made small, as the biggest fronts of a 1M network are) by
// tiles, their fills and child additions then shared among the threads:
// one solve is exact to rounding, on one thread and on four with the same
// bits, and the same bits again when factored and substituted apart.
TEST(LargePath, ScalarAndBlockSupernodesSolveToRounding) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  struct Case {
    netgen::Layout layout;
    long junctions;
    double tiledWork;  // 0: as built
  };
  const Case cases[] = {{netgen::Layout::Real, 20000, 0.0}, {netgen::Layout::Grid, 20000, 0.0},
                        {netgen::Layout::Grid, 20000, 1.0e5}};
  for (const auto& [layout, junctions, tiledWork] : cases) {
    SCOPED_TRACE(tiledWork);
    netgen::Options opt;
    opt.junctions = junctions;
    opt.layout = layout;
    const std::string input = testutil::tempPath("large_path_mixed.inp");
    ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
    std::vector<double> heads[2];
    for (int t = 0; t < 2; t++) {
      ASSERT_EQ(QTsetordering(QT_ORDER_LARGE), 0);
      ASSERT_EQ(QTsetthreads(t == 0 ? 1 : 4), 0);
      ASSERT_LE(TKopen(input.c_str(), testutil::tempPath("large_path_mixed.rpt").c_str(), ""), 100);
      ASSERT_EQ(TKopenH(), 0);
      ASSERT_EQ(TKinitH(0), 0);
      queltah::Project& pr = queltah::theProject();
      if (tiledWork > 0.0) {
        pr.hyd.large->tiledWork = tiledWork;
        pr.hyd.large->tile = 24;
        pr.hyd.large->parallelEntries = 64;
      }
      const std::vector<uint8_t>& scalar = pr.hyd.large->scalar;
      EXPECT_NE(std::count(scalar.begin(), scalar.end(), 1), 0) << "scalar supernodes";
      EXPECT_NE(std::count(scalar.begin(), scalar.end(), 0), 0) << "block supernodes";
      const OneSolve one = solveOnce(pr);
      EXPECT_EQ(one.code, 0);
      EXPECT_LE(one.backwardError, kBackwardError);
      heads[t] = one.heads;
      // The factorisation alone, then both substitutions, gives the bits of
      // the solve, whose subtree tasks substitute forward as they factor.
      queltah::HydraulicEngine& h = pr.hyd;
      queltah::assembleMatrix(pr);
      ASSERT_EQ(queltah::factorLarge(*h.large, h.matrixDiagonal.data(), h.matrixOffDiagonal.data()), 0);
      queltah::substituteLarge(*h.large, h.matrixRhs.data());
      for (int i = 1; i <= pr.junctionCount; i++) {
        ASSERT_EQ(std::memcmp(&h.matrixRhs[h.nodePosition[i]], &one.heads[i], sizeof(double)), 0) << "junction " << i;
      }
      TKcloseH();
      TKclose();
    }
    ASSERT_EQ(heads[0].size(), heads[1].size());
    EXPECT_EQ(std::memcmp(heads[0].data(), heads[1].data(), heads[0].size() * sizeof(double)), 0);
  }
  QTsetordering(QT_ORDER_LITERAL);
  QTsetthreads(0);
}

// On tree-like networks (the whole factor one or a few column-by-column
// subtrees) the large factor takes no more multiply-adds, counted as the sum
// of its squared column counts, than the literal solver's factor: the
// literal order is one of those weighed. Nested dissection and our minimum
// degree alone gave bwsn2, ky10, micropolis, richmond and balerma 4-24% more;
// ky3 less.
TEST(LargePath, TreeLikeFactorsAreNoDenserThanTheLiteralOne) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  for (const char* name : {"bwsn2.inp", "ky10.inp", "ky3.inp", "micropolis.inp", "richmond.inp", "balerma.inp"}) {
    SCOPED_TRACE(name);
    double work[2] = {0.0, 0.0};
    for (int method : {QT_ORDER_LITERAL, QT_ORDER_LARGE}) {
      ASSERT_EQ(QTsetordering(method), 0);
      ASSERT_LE(TKopen(testutil::dataPath(name).c_str(), testutil::tempPath("large_path_fill.rpt").c_str(), ""), 100);
      ASSERT_EQ(TKopenH(), 0);
      const queltah::Project& pr = queltah::theProject();
      const int n = pr.junctionCount;
      double& w = work[method == QT_ORDER_LARGE];
      if (method == QT_ORDER_LITERAL) {
        for (int p = 1; p <= n; p++) {
          const double c = pr.hyd.columnStart[p + 1] - pr.hyd.columnStart[p] + 1;
          w += c * c;
        }
      } else {
        const queltah::LargeFactor& f = *pr.hyd.large;
        ASSERT_EQ(std::count(f.scalar.begin(), f.scalar.end(), 0), 0) << "a block supernode";
        for (int p = 1; p <= n; p++) {
          const double c = static_cast<double>(f.scalarStart[p + 1] - f.scalarStart[p] + 1);
          w += c * c;
        }
      }
      TKcloseH();
      TKclose();
    }
    EXPECT_GT(work[0], 0.0);
    EXPECT_LE(work[1], work[0]);
  }
  QTsetordering(QT_ORDER_LITERAL);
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

// The factorisation runs on several threads only over OpenBLAS's threaded
// build, and the build loads that one.
TEST(LargePath, SeveralThreadsOnlyOverTheThreadedBlas) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  EXPECT_EQ(queltah::blasRoutines()->parallel, 1) << "the loaded OpenBLAS is not its threaded build";
  struct Case {
    int parallel, asked, threads;
  };
  const Case cases[] = {{1, 4, 4}, {1, 1, 1}, {0, 4, 1}, {2, 4, 1}, {-1, 4, 1}, {0, 0, 1}};
  for (const Case& c : cases) {
    queltah::BlasRoutines blas{};
    blas.parallel = c.parallel;
    EXPECT_EQ(queltah::factorThreads(c.asked, blas), c.threads) << c.parallel << ", " << c.asked;
  }
  queltah::BlasRoutines threaded{};
  threaded.parallel = 1;
  EXPECT_GE(queltah::factorThreads(0, threaded), 1);
}

TEST(LargePath, ChoiceIsKeptAcrossOpensAndChecked) {
  const std::string input = testutil::dataPath("anytown.inp");
  const std::string report = testutil::tempPath("large_path_choice.rpt");
  EXPECT_EQ(QTsetordering(3), 251);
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
