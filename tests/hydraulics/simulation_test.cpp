// Extended-period runs on small input files: tank levels from the volume
// balance, the cuts of the time step, controls, patterns, energy, the
// status log of a run and the saved hydraulics file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "files/hydfile.h"
#include "network/project.h"
#include "queltah.h"
#include "test_util.h"

using namespace queltah;
using testutil::gbk;
using testutil::utf8;

namespace {

// Pi / 4, so that kQuarterPi * d * d is the area of a round tank. A 100 ft tank has 7853.98 ft2,
// and 1 cfs raises it by 0.4584 ft in an hour.
constexpr double kQuarterPi = 0.7853981635;

// J1 supplies (negative demand) or draws a flow in cfs through two parallel
// pipes from a tank of the given diameter (ft), bottom at 100 ft, levels
// 0..20 ft.
std::string tankNetwork(double demand, double initLevel, double diameter, const std::string& times,
                        const std::string& more = "") {
  // The finished text has to stay under 2048 bytes: snprintf cuts off what does not fit, and the
  // end of the input goes first.
  char text[2048];
  // `times` follows the default lines of [TIMES], so a second HYDRAULIC TIMESTEP there replaces
  // the 1:00. `more` follows UNITS in [OPTIONS]: it can go on with option lines or open sections
  // of its own.
  std::snprintf(text, sizeof text,
                "[JUNCTIONS]\nJ1 100 %.9g\n"
                "[TANKS]\nT1 100 %.9g 0 20 %.9g\n"
                "[PIPES]\nP1 J1 T1 100 12 100\nP2 J1 T1 100 12 100\n"
                "[TIMES]\nDURATION 3:00\nHYDRAULIC TIMESTEP 1:00\n%s\n"
                "[OPTIONS]\nUNITS CFS\n%s\n[END]\n",
                demand, initLevel, diameter, times.c_str(), more.c_str());
  return text;
}

// One pass of the run loop: the instant that was solved and the step that TKnextH gave after it,
// which is 0 at the last instant.
struct Instant {
  int time;
  int step;
};

// Opens the input, runs the hydraulics step by step and closes nothing, so
// that the state can be examined.
std::vector<Instant> runSteps(const std::string& input, int initFlag = 0, int maxSteps = 100) {
  std::string inp = testutil::writeTemp("net.inp", input);
  // The file names are the same in all calls, so a later run overwrites the input and report of an
  // earlier one. Callers close the project before they run again.
  std::string rpt = testutil::tempPath("net.rpt");
  std::vector<Instant> out;
  int code = TKopen(inp.c_str(), rpt.c_str(), "");
  EXPECT_EQ(code, 0) << utf8(testutil::readFile(rpt));
  // A failed open gives an empty list, which is why callers check the list before they use its
  // elements.
  if (code != 0) return out;
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(initFlag), 0);
  int step = 0;
  // A pass solves an instant and then moves on, so on return the tank level and hydTime already
  // belong to the time after the last listed instant. With maxSteps = 1 a test sees the state
  // right after the first advance.
  do {
    int t = -1;
    // Codes up to 100 are warnings and do not fail the run; a test that cares about them looks at
    // the project's warning code itself.
    EXPECT_LE(TKrunH(&t), 100);
    EXPECT_LE(TKnextH(&step), 100);
    out.push_back({t, step});
  } while (step > 0 && static_cast<int>(out.size()) < maxSteps);
  return out;
}

std::vector<int> timesOf(const std::vector<Instant>& run) {
  std::vector<int> t;
  for (const Instant& i : run) t.push_back(i.time);
  return t;
}

// Level in ft above the bottom of the first tank. The arrays count from 1, and the node head is
// the water surface, so a head of 110 over an elevation of 100 gives 10.
double tankLevel() {
  Project& pr = theProject();
  int n = pr.tanks[1].node;
  return pr.nodeHead[n] - pr.nodes[n].elevation;
}

// ------------------------------------------------------------ tank levels

struct TankCase {
  const char* what;
  double demand, initLevel, diameter;
  // Length in seconds of the first step: 3600 when nothing cuts it, less when the tank gets full
  // or empty before that.
  int wantStep;
  double wantLevel;  // after the first step
};

// googletest prints a parameter through this operator, so a failure shows the description of the
// case and not its raw bytes.
std::ostream& operator<<(std::ostream& os, const TankCase& c) { return os << c.what; }

class TankStep : public ::testing::TestWithParam<TankCase> {};

// J1 is node 1 and T1 node 2. The level has to be read after TKnextH, because that call carries
// the inflow over the step into the tank; after TKrunH alone it would still be the initial level.
TEST_P(TankStep, LevelFollowsTheVolumeBalanceAndTheStepStopsWhenFullOrEmpty) {
  const TankCase& c = GetParam();
  std::string inp = testutil::writeTemp("tank.inp", tankNetwork(c.demand, c.initLevel, c.diameter, ""));
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("tank.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  int t = 0, step = 0;
  ASSERT_LE(TKrunH(&t), 6);
  EXPECT_NEAR(theProject().nodeDemand[2], -c.demand, 1e-7);  // the tank takes what J1 gives
  ASSERT_EQ(TKnextH(&step), 0);
  EXPECT_EQ(step, c.wantStep);
  EXPECT_NEAR(tankLevel(), c.wantLevel, 1e-9);
  TKclose();
}

// Level change in ft that 1 cfs makes in the given time. rise(785, 10) is 785 / 78.54 = 9.995 ft.
double rise(double seconds, double diameter) { return seconds / (kQuarterPi * diameter * diameter); }

// In "filling up" the balance alone would end at 19.995 ft; the tank is within a second of full,
// so the level is set to exactly 20. In "running empty" the extra 0.301 s takes the level to about
// -0.0038 ft. In "almost still" 0.0018 ft3 enter a tank of 0.0000785 ft2, which would be a rise of
// 22.9 ft, so the level is held at the maximum of 20.
INSTANTIATE_TEST_SUITE_P(
    Simulation, TankStep,
    ::testing::Values(
        TankCase{"filling for a whole step", -1.0, 10.0, 100.0, 3600, 10.0 + rise(3600, 100.0)},
        TankCase{"draining for a whole step", 1.0, 10.0, 100.0, 3600, 10.0 - rise(3600, 100.0)},
        // 10 ft of a 10 ft wide tank hold 785.398 ft3: full after 785 s
        TankCase{"filling up", -1.0, 10.0, 10.0, 785, 20.0},
        // 5 ft hold 392.699 ft3: 393 s to empty; the one-second tolerance on
        // the minimum uses the (negative) inflow the other way round, so
        // the level ends a little below the bottom
        TankCase{"running empty", 1.0, 5.0, 10.0, 393, -rise(393 - 5 * kQuarterPi * 100, 10.0)},
        // an inflow within 1e-6 cfs of zero never cuts the step (it would
        // fill this tank in 1570 s)
        TankCase{"almost still", -5e-7, 10.0, 0.01, 3600, 20.0}));

// ------------------------------------------------------------ step cuts

struct CutCase {
  const char* what;
  // Extra lines for [TIMES]; `more` below holds whole sections such as [CONTROLS] or [RULES].
  std::string times;
  std::string more;
  std::vector<int> wantTimes;
};

std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.what; }

class StepCuts : public ::testing::TestWithParam<CutCase> {};

// The cases share a tank that gains 1 cfs from 10 ft and stands at about 11.375 ft after three
// hours. It never gets near 20 ft, so a cut comes from the case's own times, controls or rules and
// not from a full tank.
TEST_P(StepCuts, InstantsOfTheRun) {
  const CutCase& c = GetParam();
  std::vector<Instant> run = runSteps(tankNetwork(-1.0, 10.0, 100.0, c.times, c.more));
  EXPECT_EQ(timesOf(run), c.wantTimes);
  ASSERT_FALSE(run.empty());
  // The run has to end by itself with a step of 0, not at the pass limit of runSteps.
  EXPECT_EQ(run.back().step, 0);
  EXPECT_EQ(theProject().hydTime, 10801);  // the last Next moves past the end
  TKclose();
}

// The instants of a three-hour run that nothing cuts, both ends included. Cases whose control or
// rule must not cut expect this list.
const std::vector<int> kHourly = {0, 3600, 7200, 10800};

// A cut does not start a new full step: after 1800 s the run stops at 3600 s, not at 5400 s,
// because the report and pattern boundaries stay where they were. From 23:00 to 0:45 is 1 h 45
// min, hence 6300 s. Level 10.01 is passed after 78.5 s, but rules are looked at only at the end
// of a rule step, so the action comes at 360 s.
INSTANTIATE_TEST_SUITE_P(
    Simulation, StepCuts,
    ::testing::Values(
        CutCase{"hourly", "", "", kHourly},
        CutCase{"timer that closes a pipe, then the report time",
                "PATTERN TIMESTEP 2:00\nREPORT TIMESTEP 1:00\nHYDRAULIC TIMESTEP 2:00",
                "[CONTROLS]\nLINK P2 CLOSED AT TIME 0:20\n", {0, 1200, 3600, 7200, 10800}},
        CutCase{"timer, then the pattern boundary",
                "PATTERN TIMESTEP 1:00\nREPORT TIMESTEP 2:00\nHYDRAULIC TIMESTEP 2:00",
                "[CONTROLS]\nLINK P2 CLOSED AT TIME 0:20\n", {0, 1200, 3600, 7200, 10800}},
        CutCase{"the report step, not the report start",
                "REPORT TIMESTEP 2:00\nREPORT START 0:30\nPATTERN TIMESTEP 3:00\nHYDRAULIC TIMESTEP 3:00",
                "[CONTROLS]\nLINK P2 CLOSED AT TIME 0:20\n", {0, 1200, 7200, 10800}},
        CutCase{"timer that changes nothing", "", "[CONTROLS]\nLINK P2 OPEN AT TIME 0:20\n", kHourly},
        CutCase{"time of day", "START CLOCKTIME 6 AM",
                "[CONTROLS]\nLINK P2 CLOSED AT CLOCKTIME 6:30 AM\n", {0, 1800, 3600, 7200, 10800}},
        CutCase{"time of day on the next day", "START CLOCKTIME 23:00",
                "[CONTROLS]\nLINK P2 CLOSED AT CLOCKTIME 0:45\n", {0, 3600, 6300, 7200, 10800}},
        CutCase{"time of day at the start: fires, no cut", "START CLOCKTIME 6 AM",
                "[CONTROLS]\nLINK P2 CLOSED AT CLOCKTIME 6 AM\n", kHourly},
        // 0.2 ft of a 100 ft tank at 1 cfs: 1570.8 s
        CutCase{"tank level control", "", "[CONTROLS]\nLINK P2 CLOSED IF NODE T1 ABOVE 10.2\n",
                {0, 1571, 3600, 7200, 10800}},
        CutCase{"tank level control moving away", "", "[CONTROLS]\nLINK P2 CLOSED IF NODE T1 BELOW 9\n",
                kHourly},
        CutCase{"junction controls never cut", "", "[CONTROLS]\nLINK P2 CLOSED IF NODE J1 ABOVE 1000\n",
                kHourly},
        // the rule holds after the first rule step of 360 s
        CutCase{"first rule action", "RULE TIMESTEP 0:06",
                "[RULES]\nRULE 1\nIF TANK T1 LEVEL ABOVE 10.01\nTHEN PIPE P2 STATUS IS CLOSED\n",
                {0, 360, 3600, 7200, 10800}},
        // after the control's instant at 1200 s the next rule time is 1440 s,
        // the next multiple of the rule step
        CutCase{"rule steps keep to multiples of the rule step", "RULE TIMESTEP 0:06",
                "[CONTROLS]\nLINK P1 CLOSED AT TIME 0:20\n"
                "[RULES]\nRULE 1\nIF SYSTEM TIME >= 0:21\nAND PIPE P1 STATUS IS CLOSED\n"
                "THEN PIPE P1 STATUS IS OPEN\n",
                {0, 1200, 1440, 3600, 7200, 10800}}));

// Run twice on the same input: the first run stops after one pass to look at the state of the
// first instant, the second goes to the end.
TEST(Simulation, ControlsActAtTheirInstant) {
  std::vector<Instant> run =
      runSteps(tankNetwork(-1.0, 10.0, 100.0, "START CLOCKTIME 6 AM",
                           "[CONTROLS]\nLINK P1 CLOSED AT CLOCKTIME 6 AM\nLINK P1 OPEN AT TIME 1:00\n"
                           "LINK P2 CLOSED IF NODE T1 ABOVE 10.5\n"),
               0, 1);
  // The reference is used again after the close and the second open, so theProject() has to keep
  // returning the same object.
  Project& pr = theProject();
  // TKnextH has already moved the time to 1:00 here, but controls act in TKrunH, so the one that
  // reopens P1 has not been applied yet.
  EXPECT_EQ(pr.linkStatus[1], CLOSED);  // at 6 AM exactly, the first instant
  EXPECT_EQ(pr.linkStatus[2], OPEN);
  TKclose();
  // P1 reopens at 1:00; P2 closes once the level passes 10.5 ft (3927 s)
  run = runSteps(tankNetwork(-1.0, 10.0, 100.0, "START CLOCKTIME 6 AM",
                             "[CONTROLS]\nLINK P1 CLOSED AT CLOCKTIME 6 AM\nLINK P1 OPEN AT TIME 1:00\n"
                             "LINK P2 CLOSED IF NODE T1 ABOVE 10.5\n"));
  // While P1 is closed P2 alone carries the 1 cfs, so the tank rises at the same rate: 0.5 ft *
  // 7853.98 ft2 = 3927 s. That instant cuts the step from 3600 to 7200.
  EXPECT_EQ(timesOf(run), (std::vector<int>{0, 3600, 3927, 7200, 10800}));
  EXPECT_EQ(pr.linkStatus[1], OPEN);
  EXPECT_EQ(pr.linkStatus[2], CLOSED);
  TKclose();
}

// Rules act inside TKnextH, unlike controls: it goes forward in rule steps, updates the tank after
// each and stops at the first action. So P2 is closed before the next instant is solved.
TEST(Simulation, RuleStepsAdvanceTheTankToTheAction) {
  std::vector<Instant> run = runSteps(tankNetwork(
      -1.0, 10.0, 100.0, "RULE TIMESTEP 0:06",
      "[RULES]\nRULE 1\nIF TANK T1 LEVEL ABOVE 10.01\nTHEN PIPE P2 STATUS IS CLOSED\n"), 0, 1);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].step, 360);
  // 360 s at 1 cfs add 0.0458 ft, which puts the level at 10.0458, above the 10.01 of the rule.
  EXPECT_NEAR(tankLevel(), 10.0 + rise(360, 100.0), 1e-9);
  EXPECT_EQ(theProject().linkStatus[2], CLOSED);
  EXPECT_EQ(theProject().hydTime, 360);
  TKclose();
}

// ------------------------------------------------------------ demands and patterns

TEST(Simulation, DemandsFromPatternsAndSystemDemand) {
  // J2 gets two demand categories, one that follows PD and one constant negative one. The
  // multiplier applies to both.
  std::string more =
      "[PATTERNS]\nPD 1 2 0.5\n"
      "[DEMANDS]\nJ2 2 PD\nJ2 -0.5\n"
      "[OPTIONS]\nDEMAND MULTIPLIER 1.5\n";
  std::string input =
      "[JUNCTIONS]\nJ1 100 -3\nJ2 100\n"
      "[TANKS]\nT1 100 10 0 20 200\n"
      "[PIPES]\nP1 J1 T1 100 12 100\nP2 J1 J2 100 12 100\n"
      "[TIMES]\nDURATION 2:00\n"
      "[OPTIONS]\nUNITS CFS\n" + more + "[END]\n";
  std::string inp = testutil::writeTemp("dem.inp", input);
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("dem.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  Project& pr = theProject();
  // One factor for each of the instants 0:00, 1:00 and 2:00. The loop indexes this array by pass,
  // so a longer duration needs more entries.
  const double factor[] = {1.0, 2.0, 0.5};
  int step = 0, i = 0;
  do {
    int t = 0;
    ASSERT_LE(TKrunH(&t), 6);
    // Gives 2.25, 5.25 and 0.75 cfs; the first is (2 * 1 - 0.5) * 1.5. The system demand checked
    // below leaves out the -0.5 and is 3, 6 and 1.5.
    double want = (2.0 * factor[i] - 0.5) * 1.5;
    EXPECT_DOUBLE_EQ(pr.nodeDemand[2], want) << t;
    // the inflow term (and J1's supply) stays out of the system demand
    EXPECT_DOUBLE_EQ(pr.hyd.systemDemand, 2.0 * factor[i] * 1.5) << t;
    ASSERT_EQ(TKnextH(&step), 0);
    ++i;
  } while (step > 0);
  EXPECT_EQ(i, 3);
  TKclose();
}

TEST(Simulation, ReservoirHeadAndPumpSpeedPatterns) {
  std::string input =
      "[JUNCTIONS]\nJ1 100 1\n"
      "[RESERVOIRS]\nR1 120 RH\n"
      "[TANKS]\nT1 100 20 0 40 200\n"
      "[PIPES]\nP1 J1 T1 100 12 100\n"
      "[PUMPS]\nPU1 R1 J1 HEAD C1 PATTERN SPD\n"
      "[CURVES]\nC1 2 50\n"
      "[PATTERNS]\nRH 1.0 1.1 1.0\nSPD 1 0 0.8\n"
      "[TIMES]\nDURATION 2:00\n"
      "[OPTIONS]\nUNITS CFS\n[END]\n";
  std::string inp = testutil::writeTemp("pat.inp", input);
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("pat.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  Project& pr = theProject();
  // Pipes are numbered before pumps, so P1 is link 1 and PU1 link 2. Nodes start with the
  // junctions, which makes R1 node 2.
  int pump = 2, r = 2;  // R1 is the first storage node
  // Expected state at the three instants: the head is 120 times the RH factor, the speed is the
  // SPD factor, and a speed of 0 shuts the pump.
  struct {
    double head;
    uint8_t status;
    double speed;
  } want[] = {{120.0, OPEN, 1.0}, {132.0, CLOSED, 0.0}, {120.0, OPEN, 0.8}};
  int step = 0, i = 0;
  do {
    int t = 0;
    ASSERT_LE(TKrunH(&t), 6);
    EXPECT_DOUBLE_EQ(pr.nodeHead[r], want[i].head) << t;
    EXPECT_EQ(pr.linkSetting[pump], want[i].speed) << t;
    // A link counts as shut at any status up to CLOSED, not at that one value alone, so the test
    // compares by order and not for equality.
    if (want[i].status == CLOSED) {
      EXPECT_LE(pr.linkStatus[pump], CLOSED) << t;
    } else {
      EXPECT_GT(pr.linkStatus[pump], CLOSED) << t;
    }
    ASSERT_EQ(TKnextH(&step), 0);
    ++i;
  } while (step > 0);
  TKclose();
}

// ------------------------------------------------------------ energy

std::string pumpNetwork(const std::string& duration) {
  // The efficiency curve E1 is flat at 50, so the efficiency is 0.5 at whatever flow the solver
  // finds, and the energy tests can work out their numbers from flow and head alone.
  return "[JUNCTIONS]\nJ1 100 1\n"
         "[RESERVOIRS]\nR1 100\n"
         "[TANKS]\nT1 100 20 0 40 500\n"
         "[PIPES]\nP1 J1 T1 100 12 100\n"
         "[PUMPS]\nPU1 R1 J1 HEAD C1\n"
         "[CURVES]\nC1 2 50\nE1 0 50\nE1 10 50\n"
         "[ENERGY]\nPUMP PU1 EFFIC E1\nGLOBAL PRICE 0.2\n"
         "[TIMES]\nDURATION " + duration + "\n"
         "[OPTIONS]\nUNITS CFS\n[END]\n";
}

// With a duration of 0 there is no step to weigh the energy by, so the single instant is counted
// as a full hour. Over one hour kW and kWh are the same number, which is why several totals equal
// kw.
TEST(Simulation, SinglePeriodEnergyCountsOneHour) {
  std::vector<Instant> run = runSteps(pumpNetwork("0"));
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].step, 0);
  Project& pr = theProject();
  // The duration plus one second: even a run of zero length is moved past its end.
  EXPECT_EQ(pr.hydTime, 1);
  const auto& e = pr.pumps[1].energyStats;
  int k = pr.pumps[1].link;
  double q = std::fabs(pr.linkFlow[k]);
  double dh = std::fabs(pr.nodeHead[pr.links[k].toNode] - pr.nodeHead[pr.links[k].fromNode]);
  // Power from lift and flow, divided by the efficiency of 0.5; 0.7457 turns horsepower into
  // kilowatts.
  double kw = dh * q * 0.11345586566825505 / 0.5 * 0.7457;
  EXPECT_DOUBLE_EQ(e[0], 1.0);
  // Hours weighted by efficiency: 1 h * 0.5. The mean efficiency is this entry over the hours in
  // e[0].
  EXPECT_DOUBLE_EQ(e[1], 0.5);
  EXPECT_NEAR(e[2], kw / q, 1e-9);
  EXPECT_NEAR(e[3], kw, 1e-9);
  EXPECT_NEAR(e[4], kw, 1e-9);
  EXPECT_NEAR(e[5], kw * 0.2, 1e-9);
  EXPECT_NEAR(pr.peakEnergyDemand, kw, 1e-9);
  TKclose();
}

// The instant at 3:00 has a step of 0 and adds nothing, unlike the lone instant of a zero-length
// run. Three hours at 0.5 give the 1.5 of the second entry.
TEST(Simulation, EnergyOverTheRunUsesEachStepsStartingFlows) {
  std::vector<Instant> run = runSteps(pumpNetwork("3:00"));
  ASSERT_EQ(run.size(), 4u);
  Project& pr = theProject();
  // three hourly steps are weighed; the instant at the end is not
  EXPECT_DOUBLE_EQ(pr.pumps[1].energyStats[0], 3.0);
  // Holds for any flow, because the efficiency curve is flat.
  EXPECT_DOUBLE_EQ(pr.pumps[1].energyStats[1], 1.5);
  TKclose();
}

// ------------------------------------------------------------ status log of a run

TEST(Simulation, StatusLogOfARun) {
  // STATUS YES in [REPORT] turns on the log lines that are looked for below.
  std::string input = tankNetwork(-1.0, 10.0, 100.0, "",
                                  "[CONTROLS]\nLINK P2 CLOSED AT TIME 0:20\n[REPORT]\nSTATUS YES\nSUMMARY NO\n");
  std::string inp = testutil::writeTemp("log.inp", input);
  std::string rpt = testutil::tempPath("log.rpt");
  ASSERT_EQ(TKopen(inp.c_str(), rpt.c_str(), ""), 0);
  EXPECT_EQ(TKsolveH(), 0);
  TKclose();
  std::vector<std::string> lines = testutil::readLines(rpt);
  // The report is in GBK while the expected text here is UTF-8, so it is converted before the
  // comparison. Whole lines have to match, including the leading blanks of the time.
  auto has = [&](const std::string& line) {
    for (const auto& l : lines) {
      if (l == gbk(line)) return true;
    }
    return false;
  };
  // The report in UTF-8, used for the failure messages and for the search that spans lines.
  std::string all;
  for (const auto& l : lines) all += utf8(l) + "\n";
  EXPECT_TRUE(has("   0:00:00: 水池 T1 is filling at 10.00 ft")) << all;
  EXPECT_TRUE(has("   0:20:00: Pipe P2 变化通过计时器控制")) << all;
  EXPECT_TRUE(has("   0:20:00: Pipe P2 变化从 open 到 closed")) << all;
  // the tank keeps filling: no further tank line
  size_t first = all.find("T1 is filling");
  // Starting one character after the first match keeps the search from finding the same line
  // again.
  EXPECT_EQ(all.find("T1 is", first + 1), std::string::npos) << all;
}

// Lines of the control actions of a run, in UTF-8.
std::vector<std::string> controlLines(const std::string& rpt) {
  std::vector<std::string> out;
  for (const auto& l : testutil::readLines(rpt)) {
    std::string u = utf8(l);
    // Timer and level controls share this phrase. Lines of rule actions have a comma inside it and
    // lines of plain status changes go on with another word, so neither is collected.
    if (u.find("变化通过") != std::string::npos) out.push_back(u);
  }
  return out;
}

// Both pipes are open from the start. The level goes from 10 to about 11.4 ft, so the condition
// BELOW 15 holds throughout the run, and still no line may appear.
TEST(Simulation, ControlActionsThatChangeNothingWriteNoLine) {
  std::string input = tankNetwork(-1.0, 10.0, 100.0, "",
                                  "[CONTROLS]\nLINK P1 OPEN AT TIME 0:20\nLINK P2 OPEN IF NODE T1 BELOW 15\n"
                                  "[REPORT]\nSTATUS YES\n");
  std::string inp = testutil::writeTemp("quiet.inp", input);
  std::string rpt = testutil::tempPath("quiet.rpt");
  ASSERT_EQ(TKopen(inp.c_str(), rpt.c_str(), ""), 0);
  EXPECT_EQ(TKsolveH(), 0);
  TKclose();
  EXPECT_TRUE(controlLines(rpt).empty());
}

// The head of 200 ft meets BELOW 1000 at all three instants, and the control only repeats the
// setting of 30 that V1 already has. Unlike the open pipes in the test above, the valve still gets
// a line at each instant.
TEST(Simulation, ReservoirLevelControlWithActiveStatusActsAtEveryInstant) {
  std::string input =
      "[JUNCTIONS]\nJ1 100 0\nJ2 90 1\n"
      "[RESERVOIRS]\nR1 200\n"
      "[PIPES]\nP1 R1 J1 100 12 100\n"
      "[VALVES]\nV1 J1 J2 12 PRV 30\n"
      "[CONTROLS]\nLINK V1 30 IF NODE R1 BELOW 1000\n"
      "[TIMES]\nDURATION 2:00\n"
      "[REPORT]\nSTATUS YES\n"
      "[OPTIONS]\nUNITS CFS\n[END]\n";
  std::string inp = testutil::writeTemp("active.inp", input);
  std::string rpt = testutil::tempPath("active.rpt");
  ASSERT_EQ(TKopen(inp.c_str(), rpt.c_str(), ""), 0);
  EXPECT_EQ(TKsolveH(), 0);
  TKclose();
  EXPECT_EQ(controlLines(rpt), (std::vector<std::string>{"   0:00:00: PRV V1 变化通过 水库 R1 控制",
                                                         "   1:00:00: PRV V1 变化通过 水库 R1 控制",
                                                         "   2:00:00: PRV V1 变化通过 水库 R1 控制"}));
}

// The closed pipe P2 cuts J2 and J3 off from the tank while J1 stays supplied. The run still
// completes and returns warning code 6.
TEST(Simulation, NegativePressureAndDisconnectedBranch) {
  std::string input =
      "[JUNCTIONS]\nJ1 100 1\nJ2 100 1\nJ3 100 1\n"
      "[TANKS]\nT1 100 10 0 20 100\n"
      "[PIPES]\nP1 T1 J1 100 12 100\nP2 J1 J2 100 12 100 0 CLOSED\nP3 J2 J3 100 12 100\n"
      "[TIMES]\nDURATION 0\n"
      "[OPTIONS]\nUNITS CFS\n[REPORT]\nSUMMARY NO\n[END]\n";
  std::string inp = testutil::writeTemp("cut.inp", input);
  std::string rpt = testutil::tempPath("cut.rpt");
  ASSERT_EQ(TKopen(inp.c_str(), rpt.c_str(), ""), 0);
  EXPECT_EQ(TKsolveH(), 6);
  TKclose();
  std::vector<std::string> lines = testutil::readLines(rpt);
  std::vector<std::string> warnings;
  for (const auto& l : lines) {
    // rfind with position 0 only matches at the start of the line, so the word inside other text
    // is not taken for a warning.
    if (l.rfind(gbk("警告"), 0) == 0) warnings.push_back(utf8(l));
  }
  // The order counts: first the negative pressure, then the cut-off junctions by index, then the
  // closed link that causes it.
  EXPECT_EQ(warnings, (std::vector<std::string>{"警告: 出现负压于 0:00:00 hrs.", "警告: 节点 J2 断开于 0:00:00 hrs",
                                                "警告: 节点 J3 断开于 0:00:00 hrs", "警告: 系统断开是因为管段 P2"}));
}

// ------------------------------------------------------------ the saved hydraulics file

struct Snapshot {
  // State of one instant as the file holds it. Values are float because the file stores four-byte
  // numbers; the vectors count from 0 while the project's arrays count from 1.
  int time;
  std::vector<float> heads;
  std::vector<float> flows;
};

TEST(Simulation, SavedHydraulicsFileReadsBackAndRepeats) {
  std::string hyd1 = testutil::tempPath("run1.hyd");
  std::string hyd2 = testutil::tempPath("run2.hyd");
  std::string body = tankNetwork(-1.0, 10.0, 100.0, "", "[CONTROLS]\nLINK P2 CLOSED AT TIME 0:20\n");
  std::vector<Snapshot> seen;
  // Same network, two file names: the files can only be equal byte for byte if nothing in them
  // depends on the name or on the run before.
  for (const std::string& hyd : {hyd1, hyd2}) {
    std::string input = body;
    // The body ends inside [CONTROLS], so the option needs its own section header, and it has to
    // stand before [END].
    input.insert(input.find("[END]"), "[OPTIONS]\nHYDRAULICS SAVE " + hyd + "\n");
    std::string inp = testutil::writeTemp("save.inp", input);
    ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("save.rpt").c_str(), ""), 0);
    ASSERT_EQ(TKopenH(), 0);
    ASSERT_EQ(TKinitH(1), 0);
    Project& pr = theProject();
    int step = 0;
    // Leaves only the instants of the second run; since both files must be equal, they serve for
    // the first file too.
    seen.clear();
    do {
      int t = 0;
      ASSERT_LE(TKrunH(&t), 6);
      Snapshot s{t, {}, {}};
      for (int i = 1; i <= pr.nodeCount; ++i) s.heads.push_back(static_cast<float>(pr.nodeHead[i]));
      for (int k = 1; k <= pr.linkCount; ++k) {
        // The file holds a flow of 0 for a shut link, whatever small flow the solver left in
        // linkFlow.
        s.flows.push_back(pr.linkStatus[k] <= CLOSED ? 0.0f : static_cast<float>(pr.linkFlow[k]));
      }
      seen.push_back(s);
      ASSERT_EQ(TKnextH(&step), 0);
    } while (step > 0);
    EXPECT_EQ(pr.hydraulicsSaved, 1);
    TKcloseH();
    TKclose();
  }
  std::string bytes = testutil::readFile(hyd1);
  EXPECT_EQ(bytes, testutil::readFile(hyd2));
  ASSERT_FALSE(bytes.empty());
  // Byte 26 closes a file that was written to its end.
  EXPECT_EQ(bytes.back(), 26);

  // A later project uses the file and reads the same instants back.
  std::string inp = testutil::writeTemp("use.inp", body);
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("use.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKusehydfile(hyd1.c_str()), 0);
  // With a hydraulics file in use there is nothing to solve, so the solver refuses to open with
  // 107.
  EXPECT_EQ(TKopenH(), 107);
  Project& pr = theProject();
  // Skips the header, so that the next read starts at the first record.
  std::fseek(pr.hydFile, pr.hydFileDataStart, SEEK_SET);
  size_t i = 0;
  int step = 1;
  // A stored step of 0 marks the last instant, so step starts at 1 to enter the loop. The second
  // condition keeps the index inside `seen` if the file holds too many records.
  while (step != 0 && i < seen.size()) {
    int t = -1;
    ASSERT_EQ(readHydState(pr, &t), 1);
    ASSERT_EQ(readHydStep(pr, &step), 1);
    EXPECT_EQ(t, seen[i].time);
    // Exact equality is right here: both sides went through the same rounding to float.
    for (int n = 1; n <= pr.nodeCount; ++n) EXPECT_EQ(pr.nodeHead[n], seen[i].heads[n - 1]) << t;
    for (int k = 1; k <= pr.linkCount; ++k) EXPECT_EQ(pr.linkFlow[k], seen[i].flows[k - 1]) << t;
    ++i;
  }
  EXPECT_EQ(i, seen.size());
  EXPECT_EQ(step, 0);
  TKclose();

  // The same file named in the input: the hydraulics are not solved again.
  std::string useInput = body;
  // The project already has the file after the open, and solving is refused as above.
  useInput.insert(useInput.find("[END]"), "[OPTIONS]\nHYDRAULICS USE " + hyd1 + "\n");
  std::string inp2 = testutil::writeTemp("use2.inp", useInput);
  ASSERT_EQ(TKopen(inp2.c_str(), testutil::tempPath("use2.rpt").c_str(), ""), 0);
  EXPECT_EQ(theProject().hydraulicsSaved, 1);
  EXPECT_EQ(TKsolveH(), 107);
  TKclose();
  EXPECT_EQ(testutil::readFile(hyd1), bytes);  // used, not rewritten
}

TEST(Simulation, SecondRunInScratchModeRewritesRecordsNotHeader) {
  std::string inp = testutil::writeTemp("scr.inp", tankNetwork(-1.0, 10.0, 100.0, ""));
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("scr.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  Project& pr = theProject();
  std::string path = pr.hydFileName;
  // The project keeps the file open, so its buffered bytes have to be flushed before a second
  // handle can read them.
  std::fflush(pr.hydFile);
  std::string first = testutil::readFile(path);
  // Parameter 0 is the duration, which goes from 3 to 2 hours: three instants in place of four.
  ASSERT_EQ(TKsettimeparam(0, 7200), 0);  // a shorter run: header is kept
  ASSERT_EQ(TKsolveH(), 0);
  std::fflush(pr.hydFile);
  std::string second = testutil::readFile(path);
  EXPECT_EQ(pr.hydFileName, path);
  // The second run writes over the start of the file and leaves the rest, so bytes of the first
  // run remain behind the new closing byte.
  ASSERT_EQ(second.size(), first.size());  // not truncated
  EXPECT_EQ(second.substr(0, 32), first.substr(0, 32));
  // three instants now, the last followed by a step of 0 and byte 26
  size_t record = 4 * (1 + 2 * 2 + 3 * 2) + 4;
  // A record is 4 * 11 + 4 = 48 bytes: the time, two values per node, three per link and the step.
  // Only two are compared, because the third now ends in a step of 0 and not 3600. The closing
  // byte then stands at 32 + 3 * 48 = 176.
  EXPECT_EQ(second.substr(32, 2 * record), first.substr(32, 2 * record));
  EXPECT_EQ(second[32 + 3 * record], 26);
  TKclose();
  // Without HYDRAULICS SAVE the file is temporary and goes away with the project.
  EXPECT_FALSE(testutil::fileExists(path));
}

struct OneInstantCase {
  const char* what;
  std::string extra;  // added to [OPTIONS] / [TIMES]
  int warning;
};

std::ostream& operator<<(std::ostream& os, const OneInstantCase& c) { return os << c.what; }

class OneInstantFile : public ::testing::TestWithParam<OneInstantCase> {};

// Whether the run has zero length or is halted, the file must end the same way, so that a reader
// finds a last step of 0.
TEST_P(OneInstantFile, OneStateRecordThenStepZeroAndClosingByte) {
  const OneInstantCase& c = GetParam();
  std::string input = tankNetwork(-1.0, 10.0, 100.0, "", c.extra);
  std::string hyd = testutil::tempPath("one.hyd");
  input.insert(input.find("[END]"), "[OPTIONS]\nHYDRAULICS SAVE " + hyd + "\n");
  std::vector<Instant> run = runSteps(input, 1);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].step, 0);
  Project& pr = theProject();
  // A halted run jumps here as well: it stops at time 0 but is moved to 10801, past its three
  // hours.
  EXPECT_EQ(pr.hydTime, pr.duration + 1);
  EXPECT_EQ(pr.warningCode, c.warning);
  EXPECT_EQ(pr.hydraulicsSaved, 1);
  TKclose();
  std::string b = testutil::readFile(hyd);
  size_t record = 4 * (1 + 2 * 2 + 3 * 2);
  // 32 bytes of header, 44 of state, 4 of step and the closing byte make 81.
  ASSERT_EQ(b.size(), 32 + record + 4 + 1);
  // The length is given because a string built from the literal alone would stop at the first zero
  // byte.
  EXPECT_EQ(b.substr(32 + record, 5), std::string("\0\0\0\0\x1a", 5));
}

// A single trial cannot reach the accuracy of 0.00001, so the second case ends unbalanced with
// warning 1, although its duration is still 3:00.
INSTANTIATE_TEST_SUITE_P(
    Simulation, OneInstantFile,
    ::testing::Values(OneInstantCase{"single period", "[TIMES]\nDURATION 0\n", 0},
                      // unbalanced with UNBALANCED STOP: the run halts after its first instant
                      OneInstantCase{"halted", "[OPTIONS]\nTRIALS 1\nACCURACY 0.00001\nUNBALANCED STOP\n", 1}));

TEST(Simulation, WriteErrorOfTheHydraulicsFileIsReturnedAndTimeGoesOn) {
  std::string inp = testutil::writeTemp("werr.inp", tankNetwork(-1.0, 10.0, 100.0, ""));
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("werr.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(1), 0);
  Project& pr = theProject();
  // the file can no longer be written
  std::string path = pr.hydFileName;
  // Swaps the project's stream for a read-only one on the same file, so that writes fail while the
  // handle itself stays valid.
  std::fclose(pr.hydFile);
  pr.hydFile = std::fopen(path.c_str(), "rb");
  ASSERT_NE(pr.hydFile, nullptr);
  int t = 0, step = 0;
  // Solving the instant still succeeds; the write error only comes back from TKnextH, which
  // nevertheless sets the step and moves the time on.
  ASSERT_EQ(TKrunH(&t), 0);
  EXPECT_EQ(TKnextH(&step), 308);
  EXPECT_EQ(step, 3600);
  EXPECT_EQ(pr.hydTime, 3600);
  TKclose();
}

}  // namespace
