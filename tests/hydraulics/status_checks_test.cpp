// The trial loop's status checks and rules: junction-level controls, links
// at full and empty tanks, the valve repair of an ill-conditioned row, a run
// without trials, the constant-power pump's flow floor and the damping limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hydraulics/hydraulics.h"
#include "network/network.h"
#include "network/project.h"
#include "queltah.h"
#include "test_util.h"

namespace {

using namespace queltah;

class StatusChecks : public testing::Test {
 protected:
  // Opens `inp` (CFS units, one instant) and initialises the engine.
  Project& open(const std::string& body, const std::string& options = "",
                const std::string& times = "DURATION 0\n") {
    const std::string inp =
        body + "[TIMES]\n" + times + "[OPTIONS]\nUNITS CFS\n" + options + "[END]\n";
    path_ = testutil::tempPath("checks.rpt");
    const std::string file = testutil::writeTemp("checks.inp", inp);
    EXPECT_EQ(TKopen(file.c_str(), path_.c_str(), ""), 0);
    EXPECT_EQ(TKopenH(), 0);
    EXPECT_EQ(TKinitH(0), 0);
    return theProject();
  }
  int run() {
    int t = 0;
    return TKrunH(&t);
  }
  void TearDown() override {
    TKcloseH();
    TKclose();
  }
  std::string path_;
};

// ---- controls on junction heads: J (elevation 60) sits near head 90

struct ControlCase {
  const char* name;
  const char* control;
  int p2Status;
};

class JunctionControl : public StatusChecks, public testing::WithParamInterface<ControlCase> {};

TEST_P(JunctionControl, ComparesTheHeadWithTheGrade) {
  Project& pr = open(std::string("[JUNCTIONS]\nJ 60 0\n[RESERVOIRS]\nR1 100\nR2 80\n[PIPES]\n"
                                 "P1 R1 J 1000 12 100\nP2 J R2 1000 12 100\n[CONTROLS]\n") +
                     GetParam().control + "\n");
  ASSERT_LE(run(), 6);
  EXPECT_EQ(pr.linkStatus[findLink(pr, "P2")], GetParam().p2Status);
}

// 10 psi above 60 ft is about 83 ft of head, 20 psi about 106 ft; the
// junction's pressure (about 30 ft) is below both.
INSTANTIATE_TEST_SUITE_P(
    Levels, JunctionControl,
    testing::Values(ControlCase{"HighLevelFires", "LINK P2 CLOSED IF NODE J ABOVE 10", CLOSED},
                    ControlCase{"LowLevelHolds", "LINK P2 CLOSED IF NODE J BELOW 10", OPEN},
                    ControlCase{"LowLevelFires", "LINK P2 CLOSED IF NODE J BELOW 20", CLOSED},
                    ControlCase{"HighLevelHolds", "LINK P2 CLOSED IF NODE J ABOVE 20", OPEN}),
    [](const testing::TestParamInfo<ControlCase>& p) { return std::string(p.param.name); });

// ---- links at full and empty tanks: R1 - P1 - J - P2 - T

struct TankCase {
  const char* name;
  double reservoirHead;
  const char* tank;  // [TANKS] line of T: elevation, initial, min, max level, diameter
  const char* p2;    // the link P2 between J and T, with its section
  int p2Status;
};

const char* kPipeIn = "[PIPES]\nP2 J T 1000 12 100\n";
const char* kPumpIn = "[PUMPS]\nP2 J T HEAD C1\n[CURVES]\nC1 5 50\n";
const char* kPumpOut = "[PUMPS]\nP2 T J HEAD C1\n[CURVES]\nC1 5 50\n";

class TankLink : public StatusChecks, public testing::WithParamInterface<TankCase> {};

TEST_P(TankLink, IsClosedOnlyWhenItWouldOverfillOrDrainTheTank) {
  const TankCase& c = GetParam();
  Project& pr = open("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 " + std::to_string(c.reservoirHead) +
                     "\n[TANKS]\n" + c.tank +
                     "\n[PIPES]\nP1 R1 J 1000 12 100\n" + c.p2);
  ASSERT_LE(run(), 6);
  EXPECT_EQ(pr.linkStatus[findLink(pr, "P2")], c.p2Status);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, TankLink,
    testing::Values(TankCase{"FullTankStopsInflow", 200, "T 100 10 0 10 50", kPipeIn, TEMPCLOSED},
                    TankCase{"FullTankMayDrain", 50, "T 100 10 0 10 50", kPipeIn, OPEN},
                    TankCase{"EmptyTankStopsOutflow", 50, "T 100 0 0 10 50", kPipeIn, TEMPCLOSED},
                    TankCase{"EmptyTankMayFill", 200, "T 100 0 0 10 50", kPipeIn, OPEN},
                    // pumps are judged by their direction alone
                    TankCase{"FullTankStopsPumpFeedingIt", 50, "T 100 10 0 10 50", kPumpIn, TEMPCLOSED},
                    TankCase{"FullTankLetsPumpDrawFromIt", 50, "T 100 10 0 10 50", kPumpOut, OPEN},
                    TankCase{"EmptyTankStopsPumpDrawingFromIt", 50, "T 100 0 0 10 50", kPumpOut, TEMPCLOSED},
                    TankCase{"EmptyTankLetsPumpFeedIt", 50, "T 100 0 0 10 50", kPumpIn, OPEN}),
    [](const testing::TestParamInfo<TankCase>& p) { return std::string(p.param.name); });

// A pipe between two tanks is judged at its start node only: flowing from
// T2 into the full T1, it is closed when it starts at T1 and left open when
// it starts at T2.
TEST_F(StatusChecks, LinkBetweenTanksIsJudgedAtItsStartNode) {
  for (const bool startsAtFullTank : {true, false}) {
    Project& pr = open(std::string("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 100\n[TANKS]\n"
                                   "T1 100 10 0 10 50\nT2 100 15 0 20 50\n[PIPES]\n"
                                   "P1 R1 J 1000 12 100\n") +
                       (startsAtFullTank ? "P2 T1 T2 1000 12 100\n" : "P2 T2 T1 1000 12 100\n"));
    ASSERT_LE(run(), 6);
    EXPECT_EQ(pr.linkStatus[findLink(pr, "P2")], startsAtFullTank ? TEMPCLOSED : OPEN)
        << (startsAtFullTank ? "from T1" : "from T2");
    TKcloseH();
    TKclose();
  }
}

// ---- valve repair: J1's only link is the active PRV leaving it, so its row
// has no pivot until the valve is declared unable to hold its setting.
TEST_F(StatusChecks, IllConditionedRowIsRepairedAtItsFirstValve) {
  Project& pr = open(
      "[JUNCTIONS]\nJ1 0 0\nJ2 0 1\n[RESERVOIRS]\nR1 100\n[PIPES]\nP1 R1 J2 1000 12 100\n"
      "[VALVES]\nV J1 J2 12 PRV 20\n[REPORT]\nSTATUS FULL\n");
  EXPECT_EQ(run(), 5);  // the valve's own warning
  EXPECT_EQ(pr.linkStatus[findLink(pr, "V")], XPRESSURE);
  EXPECT_NEAR(pr.nodeHead[findNode(pr, "J1")], pr.nodeHead[findNode(pr, "J2")], 1e-6);
  TKcloseH();
  TKclose();
  const std::string report = testutil::readFile(path_);
  EXPECT_NE(report.find(testutil::gbk("   0:00:00: 阀门 V 造成了不良状态")), std::string::npos)
      << testutil::utf8(report);
}

// An FCV that could not pass its flow (reversed heads) becomes active again
// once, open, it carries at least its setting. R1's head follows a pattern:
// 40 ft for the first hour (below R2), then 200 ft.
TEST_F(StatusChecks, FcvReturnsToActiveOnceItCanPassItsSetting) {
  Project& pr = open(
      "[JUNCTIONS]\nJ1 0 0\nJ2 0 0\n[RESERVOIRS]\nR1 100 PR\nR2 50\n[PIPES]\n"
      "P1 R1 J1 1000 12 100\nP2 J2 R2 1000 12 100\n[VALVES]\nV J1 J2 12 FCV 3\n"
      "[PATTERNS]\nPR 0.4 2.0\n",
      "", "DURATION 1\nHYDRAULIC TIMESTEP 1\nPATTERN TIMESTEP 1\n");
  const int k = findLink(pr, "V");
  ASSERT_LE(run(), 6);
  EXPECT_EQ(pr.linkStatus[k], XFCV);
  int step = 0;
  ASSERT_EQ(TKnextH(&step), 0);
  ASSERT_EQ(step, 3600);
  ASSERT_LE(run(), 6);
  EXPECT_EQ(pr.linkStatus[k], ACTIVE);
  EXPECT_NEAR(pr.linkFlow[k], 3.0, 1e-5);
}

// ---- the solution routine itself

TEST_F(StatusChecks, WithoutTrialsTheEmitterFlowIsStillAddedToTheDemand) {
  Project& pr = open("[JUNCTIONS]\nJ 0 2\n[RESERVOIRS]\nR1 100\n[PIPES]\nP1 R1 J 1000 12 100\n"
                     "[EMITTERS]\nJ 0.5\n",
                     "TRIALS 0.5\n");
  ASSERT_EQ(pr.trials, 0);
  const int j = findNode(pr, "J");
  pr.nodeDemand[j] = 2.0;
  const double emitter = pr.hyd.emitterFlow[j];
  ASSERT_GT(emitter, 0.0);
  int trials = -1;
  double change = -1.0;
  EXPECT_EQ(solveNetwork(pr, &trials, &change), 0);
  EXPECT_EQ(trials, 1);
  EXPECT_EQ(pr.nodeDemand[j], 2.0 + emitter);
  EXPECT_GT(change, pr.accuracy);  // nothing was balanced
}

// The check valve P1 faces a reversed head. With one regular trial and the
// link check rationed away, the solution converges in the extra trials and
// is accepted as it stands, the valve still open.
TEST_F(StatusChecks, SolutionConvergedInExtraTrialsSkipsTheStatusChecks) {
  Project& pr = open("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 100\nR2 150\n[PIPES]\n"
                     "P1 R1 J 1000 12 100 0 CV\nP2 J R2 1000 12 100\n");
  pr.trials = 1;
  pr.extraTrials = 20;
  pr.checkFrequency = 100;
  int used = 0;
  double change = 0.0;
  ASSERT_EQ(solveNetwork(pr, &used, &change), 0);
  EXPECT_LE(change, pr.accuracy);
  EXPECT_GT(used, 1);
  EXPECT_LE(used, 21);
  const int k = findLink(pr, "P1");
  EXPECT_EQ(pr.linkStatus[k], OPEN);
  EXPECT_LT(pr.linkFlow[k], 0.0);
}

TEST_F(StatusChecks, SolutionStartingAtItsAnswerStopsAfterOneTrial) {
  Project& pr = open("[JUNCTIONS]\nJ 0 1\n[RESERVOIRS]\nR1 100\nR2 80\n[PIPES]\n"
                     "P1 R1 J 1000 12 100\nP2 J R2 1000 12 100\n", "ACCURACY 0.00001\n");
  ASSERT_LE(run(), 6);  // leaves the solved flows in place
  const int j = findNode(pr, "J");
  pr.nodeDemand[j] = 1.0;
  int used = 0;
  double change = 1.0;
  ASSERT_EQ(solveNetwork(pr, &used, &change), 0);
  EXPECT_EQ(used, 1);
  EXPECT_LE(change, pr.accuracy);
}

// A closed constant-power pump pushed backwards keeps half its flow at each
// trial instead of reversing.
TEST_F(StatusChecks, ConstantPowerPumpNeverReversesItsFlow) {
  for (const int trials : {1, 3}) {
    Project& pr = open("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 0\nR2 100\n[PIPES]\n"
                       "P2 J R2 1000 12 100\n[PUMPS]\nPU R1 J POWER 10\n[STATUS]\nPU CLOSED\n");
    const int k = findLink(pr, "PU");
    ASSERT_EQ(pr.pumps[pumpIndexOf(pr.links[k])].curveType, CONST_HP);
    pr.trials = trials;
    pr.extraTrials = 0;
    pr.linkFlow[k] = 0.4;
    int used = 0;
    double change = 0.0;
    ASSERT_EQ(solveNetwork(pr, &used, &change), 0);
    EXPECT_DOUBLE_EQ(pr.linkFlow[k], 0.4 / std::pow(2.0, trials)) << trials << " trials";
    TKcloseH();
    TKclose();
  }
}

// A PRV set above its source must open; with the damping limit below any
// relative change reached, the pressure-valve check never runs. (Parallel
// pipes keep the flow change from dropping to exactly zero.)
TEST_F(StatusChecks, DampingLimitHoldsBackThePressureValveCheck) {
  for (const double dampLimit : {0.0, 1e-14}) {
    Project& pr = open("[JUNCTIONS]\nJ1 0 0\nJ2 0 1\n[RESERVOIRS]\nR1 100\n[PIPES]\n"
                       "P1 R1 J1 1000 12 100\nP3 R1 J1 2000 10 100\n"
                       "[VALVES]\nV J1 J2 12 PRV 80\n");
    pr.dampLimit = dampLimit;
    run();
    EXPECT_EQ(pr.linkStatus[findLink(pr, "V")], dampLimit > 0.0 ? ACTIVE : OPEN)
        << "damping limit " << dampLimit;
    TKcloseH();
    TKclose();
  }
}

}  // namespace
