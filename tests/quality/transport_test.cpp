// transport_test.cpp - water quality carried through small networks by the
// whole run: water age, traces, bulk decay, sources, time stepping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "quality/quality.h"
#include "test_util.h"

namespace {

using queltah::Project;

Project& project() { return queltah::theProject(); }

// R1 -- P1 -- J1, 1 cfs drawn at J1 through a 1 ft pipe whose volume is
// 1800 ft3: the water takes half an hour to cross it.
std::string pipeNetwork(const std::string& options, const std::string& extra = "") {
  return "[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR1 100\n"
         "[PIPES]\nP1 R1 J1 " + std::to_string(1800.0 / 0.785398) + " 12 100\n" + extra +
         "[OPTIONS]\nUNITS CFS\n" + options +
         "[TIMES]\nDURATION 2:00\nHYDRAULIC TIMESTEP 1:00\nQUALITY TIMESTEP 0:05\n[END]\n";
}

void openAndSolve(const std::string& name, const std::string& text) {
  const std::string input = testutil::writeTemp(name + ".inp", text);
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  ASSERT_EQ(TKopenQ(), 0);
  ASSERT_EQ(TKinitQ(0), 0);
}

float nodeQuality(int node) {
  float v = -1.0f;
  EXPECT_EQ(TKgetnodevalue(node, TK_QUALITY, &v), 0);
  return v;
}

// Quality of every node after each quality step, keyed by time.
std::map<int, std::vector<float>> stepThrough() {
  std::map<int, std::vector<float>> seen;
  int duration = 0;
  EXPECT_EQ(TKgettimeparam(TK_DURATION, &duration), 0);
  int tleft = 0;
  do {
    EXPECT_EQ(TKstepQ(&tleft), 0);
    std::vector<float> q(1);
    for (int i = 1; i <= project().nodeCount; ++i) q.push_back(nodeQuality(i));
    seen[duration - tleft] = q;
  } while (tleft > 0 && !::testing::Test::HasFailure());
  return seen;
}

// Run and next over the whole replay; returns the times reported by run.
std::vector<int> runThrough() {
  std::vector<int> times;
  int tstep = 0;
  do {
    int t = -1;
    EXPECT_EQ(TKrunQ(&t), 0);
    times.push_back(t);
    EXPECT_EQ(TKnextQ(&tstep), 0);
  } while (tstep > 0 && !::testing::Test::HasFailure());
  return times;
}

struct TimedCase {
  int time;
  double expected;
};

TEST(PipeTransport, WaterAgeGrowsWithTravelTime) {
  openAndSolve("age", pipeNetwork("QUALITY AGE\n"));
  auto seen = stepThrough();
  // The pipe's first water ages from time 0; after the travel time J1 gets
  // reservoir water that is half an hour old.
  const TimedCase cases[] = {{900, 0.25}, {1500, 1500 / 3600.0}, {1800, 0.5}, {3600, 0.5}, {7200, 0.5}};
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.time);
    ASSERT_EQ(seen.count(c.time), 1u);
    EXPECT_NEAR(seen[c.time][1], c.expected, 1.0e-4);
    EXPECT_NEAR(seen[c.time][2], 0.0, 1.0e-6) << "a reservoir keeps its own age";
  }
  TKclose();
}

TEST(PipeTransport, TraceFromReservoirArrivesAfterTravelTime) {
  openAndSolve("trace", pipeNetwork("QUALITY TRACE R1\n"));
  EXPECT_EQ(nodeQuality(2), 100.0f) << "the trace node starts at 100";
  auto seen = stepThrough();
  const TimedCase cases[] = {{300, 0.0}, {1500, 0.0}, {2100, 100.0}, {3600, 100.0}, {7200, 100.0}};
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_NEAR(seen[c.time][1], c.expected, 1.0e-3);
    EXPECT_EQ(seen[c.time][2], 100.0f);
  }
  TKclose();
}

TEST(PipeTransport, FirstOrderBulkDecayFollowsTheClosedForm) {
  // 5 per day over the half-hour crossing.
  openAndSolve("decay", pipeNetwork("QUALITY CHEM mg/L\n",
                                    "[QUALITY]\nR1 1.0\n[REACTIONS]\nGLOBAL BULK -5\n"));
  auto seen = stepThrough();
  const double arrived = std::exp(-5.0 / 86400.0 * 1800.0);
  for (int t : {2400, 3600, 7200}) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(seen[t][1], arrived, 2.0e-3);
    EXPECT_LT(seen[t][1], 1.0f);
  }
  EXPECT_GT(project().qual.linkReactionRate[1], 0.0) << "the pipe reports its reaction rate";
  TKclose();
}

// R1 -- P1 -- J1 -- P2 -- J2: J1 takes in 1 cfs of outside water, J2 draws
// 2 cfs; both pipes are short, so the water at J2 is J1's output.
struct SourceCase {
  const char* name;
  const char* source;
  double reservoirQuality;
  double atJ2;  // mg/L
};

class Sources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Sources, SetTheQualityDownstream) {
  const SourceCase& c = GetParam();
  openAndSolve(std::string("source_") + c.name,
               "[JUNCTIONS]\nJ1 0 -1\nJ2 0 2\n[RESERVOIRS]\nR1 100\n"
               "[PIPES]\nP1 R1 J1 100 12 100\nP2 J1 J2 100 12 100\n"
               "[QUALITY]\nR1 " + std::to_string(c.reservoirQuality) + "\n[SOURCES]\nJ1 " + c.source +
                   "\n[OPTIONS]\nUNITS CFS\nQUALITY CHEM mg/L\n"
                   "[TIMES]\nDURATION 2:00\nHYDRAULIC TIMESTEP 1:00\nQUALITY TIMESTEP 0:05\n[END]\n");
  runThrough();
  EXPECT_NEAR(nodeQuality(2), c.atJ2, 1.0e-4);
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(
    Types, Sources,
    ::testing::Values(
        // The inflow carries the source strength: 10 mg/L in half of J1's water.
        SourceCase{"concen", "CONCEN 10", 0.0, 5.0},
        SourceCase{"concen_mixed", "CONCEN 10", 4.0, 2.0 + 5.0},
        // 600 per minute into 2 cfs, in mg/L.
        SourceCase{"mass", "MASS 600", 0.0, 600.0 / 60.0 / 2.0 / 28.317},
        // J1's water is 2 mg/L after the inflow dilutes the reservoir's 4.
        SourceCase{"setpoint_raises", "SETPOINT 3", 4.0, 3.0},
        SourceCase{"setpoint_above", "SETPOINT 1", 4.0, 2.0},
        SourceCase{"flowpaced", "FLOWPACED 2", 4.0, 2.0 + 2.0}),
    [](const ::testing::TestParamInfo<SourceCase>& p) { return std::string(p.param.name); });

TEST(QualityRun, DurationZeroReadsTheOnlyRecordAndEnds) {
  std::string text = pipeNetwork("QUALITY AGE\n");
  text.replace(text.find("DURATION 2:00"), 13, "DURATION 0");
  openAndSolve("duration0", text);
  EXPECT_EQ(runThrough(), std::vector<int>{0});
  EXPECT_EQ(nodeQuality(1), 0.0f);
  // Stepping from the start ends at once as well.
  ASSERT_EQ(TKinitQ(0), 0);
  int tleft = -1;
  EXPECT_EQ(TKstepQ(&tleft), 0);
  EXPECT_EQ(tleft, 0);
  TKclose();
}

TEST(QualityRun, NoneStillSavesEveryReportingPeriod) {
  openAndSolve("none", pipeNetwork("", "[QUALITY]\nJ1 7\n"));
  ASSERT_EQ(TKinitQ(1), 0);
  EXPECT_EQ(runThrough(), (std::vector<int>{0, 3600, 7200}));
  int periods = 0;
  ASSERT_EQ(TKgettimeparam(TK_PERIODS, &periods), 0);
  EXPECT_EQ(periods, 3);
  EXPECT_EQ(nodeQuality(1), 7.0f) << "qualities keep their initial values";
  EXPECT_EQ(project().qual.segments[1].count, 0u) << "no segments without a quality run";
  TKclose();
}

// A control closing a parallel pipe at 0:30 cuts the first hydraulic hour in two under a quality
// step of one hour: the first step crosses that boundary and goes on.
TEST(QualityRun, StepLongerThanTheHydraulicPeriodCrossesIt) {
  std::string text = pipeNetwork("QUALITY AGE\n", "P2 R1 J1 1000 6 100\n[CONTROLS]\nLINK P2 CLOSED AT TIME 0.5\n");
  text.replace(text.find("QUALITY TIMESTEP 0:05"), 21, "QUALITY TIMESTEP 1:00");
  openAndSolve("longstep", text);
  ASSERT_EQ(TKinitQ(1), 0);
  std::vector<int> left;
  int tleft = 0;
  do {
    ASSERT_EQ(TKstepQ(&tleft), 0);
    left.push_back(tleft);
  } while (tleft > 0 && left.size() < 10);
  EXPECT_EQ(left, (std::vector<int>{3600, 0}));
  int periods = 0;
  ASSERT_EQ(TKgettimeparam(TK_PERIODS, &periods), 0);
  EXPECT_EQ(periods, 3) << "the record at the end is saved too";
  const float stepped = nodeQuality(1);

  // The same replay by run and next visits every record.
  ASSERT_EQ(TKinitQ(0), 0);
  EXPECT_EQ(runThrough(), (std::vector<int>{0, 1800, 3600, 7200}));
  EXPECT_FLOAT_EQ(nodeQuality(1), stepped);
  EXPECT_GT(stepped, 0.4f);
  TKclose();
}

TEST(QualityRun, SteppingEndsWithTheLastRecordSaved) {
  openAndSolve("stepsave", pipeNetwork("QUALITY AGE\n"));
  ASSERT_EQ(TKinitQ(1), 0);
  auto seen = stepThrough();
  EXPECT_EQ(seen.rbegin()->first, 7200);
  EXPECT_EQ(seen.size(), 24u) << "one entry per 5-minute step";
  int periods = 0;
  ASSERT_EQ(TKgettimeparam(TK_PERIODS, &periods), 0);
  EXPECT_EQ(periods, 3);
  EXPECT_EQ(project().resultsSaved, 1);
  TKclose();
}

TEST(QualityRun, InitialisingAgainRestarts) {
  openAndSolve("restart", pipeNetwork("QUALITY TRACE R1\n", "[QUALITY]\nJ1 40\n"));
  runThrough();
  const float first = nodeQuality(1);
  EXPECT_NEAR(first, 100.0f, 1.0e-3);
  ASSERT_EQ(TKinitQ(0), 0);
  EXPECT_EQ(nodeQuality(1), 40.0f) << "initial qualities come back";
  int t = -1;
  ASSERT_EQ(TKrunQ(&t), 0);
  EXPECT_EQ(t, 0);
  int tstep = 0;
  ASSERT_EQ(TKnextQ(&tstep), 0);
  EXPECT_EQ(tstep, 3600);
  EXPECT_NEAR(nodeQuality(1), 100.0f, 1.0e-3);
  runThrough();
  EXPECT_EQ(nodeQuality(1), first);
  TKclose();
}

// With a report start of 1:30 only the record at 2:00 is saved, and the
// mass totals count from the hydraulic period that ends after the start.
TEST(QualityRun, ReportStartDelaysSavingAndMassTotals) {
  const std::string reactions = "[QUALITY]\nR1 1.0\n[REACTIONS]\nGLOBAL BULK -5\n";
  double reacted[2] = {};
  int periods[2] = {};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::string text = pipeNetwork("QUALITY CHEM mg/L\n", reactions);
    if (run == 1) text.replace(text.find("DURATION 2:00"), 13, "DURATION 2:00\nREPORT START 1:30");
    openAndSolve(run == 0 ? "start0" : "start90", text);
    ASSERT_EQ(TKinitQ(1), 0);
    runThrough();
    ASSERT_EQ(TKgettimeparam(TK_PERIODS, &periods[run]), 0);
    reacted[run] = project().qual.massReactedBulk;
    TKclose();
  }
  EXPECT_EQ(periods[0], 3);
  EXPECT_EQ(periods[1], 1);
  EXPECT_GT(reacted[1], 0.0);
  // The first hour holds the initial water at 0 and then the arriving
  // front; the second hour is steady, so it reacts at least as much.
  EXPECT_LT(reacted[1], reacted[0]);
  EXPECT_GE(reacted[1], 0.5 * reacted[0]);
}

// Segment memory that runs out ends the interval with 101, not a crash.
TEST(QualityRun, ExhaustedSegmentMemoryEndsTheIntervalWith101) {
  openAndSolve("nomemory", pipeNetwork("QUALITY AGE\n"));
  int t = 0;
  ASSERT_EQ(TKrunQ(&t), 0);
  Project& pr = project();
  ASSERT_NE(pr.qual.segments[1].count, 0u);
  // No room for another place: the first release of a new parcel that
  // needs one fails.
  pr.qual.placeLimit = pr.qual.segmentPlaces;
  int tstep = -1;
  EXPECT_EQ(TKnextQ(&tstep), 101);
  EXPECT_EQ(tstep, 0);
  EXPECT_TRUE(pr.qual.qualityOutOfMemory);
  EXPECT_EQ(pr.qual.qualTime, 3600);
  int tleft = -1;
  EXPECT_EQ(TKstepQ(&tleft), 101);
  EXPECT_TRUE(std::isfinite(nodeQuality(1)));
  TKclose();
}

// Two tanks joined through J1, no demand anywhere: water moves from the
// higher tank to the lower one while a mass source feeds J1 and the
// chemical decays in pipes and tanks.
TEST(QualityRun, MassBalanceOnAClosedNetwork) {
  const std::string text =
      "[JUNCTIONS]\nJ1 0 0\n[TANKS]\nT1 0 20 0 40 20 0\nT2 0 5 0 40 20 0\n"
      "[PIPES]\nP1 T1 J1 2000 6 100\nP2 J1 T2 2000 6 100\n"
      "[QUALITY]\nT1 2\nT2 2\nJ1 2\n[SOURCES]\nJ1 MASS 50\n"
      "[REACTIONS]\nGLOBAL BULK -2\nTANK T1 -1\nTANK T2 -1\n"
      "[MIXING]\nT2 FIFO\n"
      "[OPTIONS]\nUNITS CFS\nQUALITY CHEM mg/L\n"
      "[TIMES]\nDURATION 6:00\nHYDRAULIC TIMESTEP 1:00\nQUALITY TIMESTEP 0:05\n[END]\n";
  openAndSolve("closed", text);
  Project& pr = project();
  auto systemMass = [&pr]() {
    double mass = 0.0;
    for (int i = 1; i <= pr.tankCount; ++i) {
      if (pr.tanks[i].mixModel == queltah::MIX_MIXED) mass += pr.tanks[i].volume * pr.tanks[i].quality;
    }
    // Links, then the FIFO tank's parcels.
    for (int k = 1; k <= pr.linkCount + pr.tankCount; ++k) {
      queltah::forEachFromOldest(pr.qual, k, [&](const queltah::SegmentRecord& seg) {
        mass += seg.volume * seg.conc;
      });
    }
    return mass;
  };
  int t = 0;
  ASSERT_EQ(TKrunQ(&t), 0);  // builds the segments of time 0
  const double initial = systemMass();
  runThrough();
  const double reacted = pr.qual.massReactedBulk + pr.qual.massReactedWall + pr.qual.massReactedTank;
  EXPECT_GT(pr.qual.massFromSources, 0.0);
  EXPECT_GT(reacted, 0.0);
  EXPECT_NE(pr.linkFlow[1], 0.0) << "water moves between the tanks";
  const double expected = initial + pr.qual.massFromSources - reacted;
  EXPECT_NEAR(systemMass(), expected, 1.0e-3 * expected);
  TKclose();
}

// Every public network that opens runs its quality: its own chemical, or
// water age.
class PublicNetworks : public ::testing::TestWithParam<const char*> {};

TEST_P(PublicNetworks, RunQualityToTheEnd) {
  const std::string input = testutil::dataPath(GetParam());
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("public.rpt").c_str(), ""), 0);
  if (project().qualityType != queltah::QUAL_CHEM) {
    ASSERT_EQ(TKsetqualtype(TK_AGE, "", "", ""), 0);
  }
  const int code = TKsolveH();
  ASSERT_LE(code, 100);
  ASSERT_EQ(TKopenQ(), 0);
  ASSERT_EQ(TKinitQ(0), 0);
  runThrough();
  Project& pr = project();
  const bool age = pr.qualityType == queltah::QUAL_AGE;
  double oldest = 0.0;
  for (int i = 1; i <= pr.nodeCount; ++i) oldest = std::max(oldest, pr.nodes[i].initQuality);
  for (int i = 1; i <= pr.nodeCount; ++i) {
    ASSERT_TRUE(std::isfinite(pr.nodeQuality[i])) << pr.nodes[i].id;
    ASSERT_GE(pr.nodeQuality[i], 0.0) << pr.nodes[i].id;
    if (age) {
      ASSERT_LE(pr.nodeQuality[i], oldest + pr.duration / 3600.0 + 1.0e-6) << pr.nodes[i].id;
    }
  }
  for (int k = 1; k <= pr.linkCount; ++k) {
    const double c = queltah::averageLinkQuality(pr, k);
    ASSERT_TRUE(std::isfinite(c)) << pr.links[k].id;
    ASSERT_GE(c, 0.0) << pr.links[k].id;
  }
  EXPECT_FALSE(pr.qual.qualityOutOfMemory);
  ASSERT_EQ(TKcloseQ(), 0);
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(Files, PublicNetworks,
                         ::testing::Values("two-loop.inp", "hanoi.inp", "anytown.inp", "bwsn1.inp",
                                           "bwsn2.inp", "ky3.inp", "ky10.inp", "ltown.inp", "ctown.inp",
                                           "richmond.inp", "micropolis.inp"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = p.param;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
