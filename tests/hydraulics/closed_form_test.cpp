// Small networks whose solution is known in closed form: pipes under each
// head-loss formula, series and parallel pipes, pumps on their curves, an
// emitter, each valve type at its setting and a check valve held shut.
// Units are CFS (flows in cfs, heads and lengths in ft, diameters in inches).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "network/network.h"
#include "network/project.h"
#include "queltah.h"
#include "test_util.h"

namespace {

using queltah::Project;

// Used for bore areas only. Its 14 decimals are far finer than the 1e-6 relative tolerances below.
constexpr double kPi = 3.14159265358979;

// Zero duration leaves a single instant to solve. The text ends inside [OPTIONS], so a line
// appended right after it, such as the HEADLOSS line of the pipe cases, is still read as an
// option. The accuracy is tight because flows are compared to within 1e-6 of their value.
const char* kOptions =
    "[TIMES]\nDURATION 0\n[OPTIONS]\nUNITS CFS\nACCURACY 0.00001\n";

// Opens `inp`, solves its first instant and leaves the project open.
Project& solveFirstInstant(const std::string& inp, int* code) {
  const std::string path = testutil::writeTemp("net.inp", inp);
  // These checks are EXPECT and not ASSERT because ASSERT can only return from a void function,
  // and this one returns a reference.
  const int open = TKopen(path.c_str(), testutil::tempPath("net.rpt").c_str(), "");
  EXPECT_EQ(open, 0);
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  // The result code goes back to the caller instead of being checked here, since a pump running
  // beyond its curve is expected to answer 4.
  int t = 0;
  *code = TKrunH(&t);
  return queltah::theProject();
}

// Heads come in ft and flows in cfs, the units of the inputs, so no conversion is needed. A flow
// is negative when it runs against the order in which the link names its end nodes.
double headOf(const Project& pr, const char* id) { return pr.nodeHead[queltah::findNode(pr, id)]; }
double flowOf(const Project& pr, const char* id) { return pr.linkFlow[queltah::findLink(pr, id)]; }
int statusOf(const Project& pr, const char* id) { return pr.linkStatus[queltah::findLink(pr, id)]; }

// Resistance r in h = r Q^1.852. For 1000 ft of 1 ft pipe at C = 100 it is about 0.934, so a loss
// of 20 ft drives (20 / 0.934)^(1 / 1.852), about 5.23 cfs.
double hwResistance(double lengthFt, double diameterFt, double c) {
  return 4.727 * lengthFt / (std::pow(c, 1.852) * std::pow(diameterFt, 4.871));
}

// Darcy-Weisbach flow of a pipe under head loss h, by fixed-point iteration
// on the Swamee-Jain friction factor.
double darcyFlow(double h, double length, double d, double roughness, double viscosity) {
  const double area = kPi / 4.0 * d * d;
  // Any positive start will do: the friction factor changes only slowly with flow, so the
  // iteration settles long before 200 rounds.
  double q = 1.0;
  for (int i = 0; i < 200; ++i) {
    // Velocity times diameter over viscosity. The flow must be positive here, because re is raised
    // to a fractional power and divided by.
    const double re = q / area * d / viscosity;
    const double l = std::log10(roughness / d / 3.7 + 5.74 / std::pow(re, 0.9));
    const double f = 0.25 / (l * l);
    // Solves h = f (L / d) v^2 / 2g for v, with 2g = 64.4 ft/s2. In the case below f settles near
    // 0.0174, giving v near 8.6 ft/s and about 6.75 cfs.
    q = area * std::sqrt(h * 64.4 * d / (f * length));
  }
  return q;
}

class ClosedForm : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, so the shared project is closed before the next test opens its
  // own. The hydraulics close before the project that holds them.
  void TearDown() override {
    TKcloseH();
    TKclose();
  }
};

// ---- one pipe between two reservoirs under each formula

struct PipeCase {
  const char* name;
  const char* formula;
  double roughness;                 // as written in the input
  // A function, so the expected flow is worked out when the case runs and not when the table is
  // built.
  std::function<double()> expected; // flow, cfs
};

class PipeBetweenReservoirs : public ClosedForm, public testing::WithParamInterface<PipeCase> {};

TEST_P(PipeBetweenReservoirs, CarriesTheFlowOfItsFormula) {
  const PipeCase& c = GetParam();
  // P1 joins two fixed heads, so its loss is exactly 20 ft whatever its flow. J has no demand and
  // hangs on P2 alone, which therefore carries nothing and may keep roughness 100 under every
  // formula.
  const std::string inp = std::string("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 100\nR2 80\n[PIPES]\n") +
                          "P1 R1 R2 1000 12 " + std::to_string(c.roughness) +
                          "\nP2 R1 J 10 12 100\n" + kOptions + "HEADLOSS " + c.formula +
                          "\n[END]\n";
  int code = 0;
  Project& pr = solveFirstInstant(inp, &code);
  ASSERT_EQ(code, 0);
  EXPECT_NEAR(flowOf(pr, "P1"), c.expected(), 1e-6 * c.expected());
}

// The last argument names each case after its struct entry; such names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Formulas, PipeBetweenReservoirs,
    testing::Values(
        PipeCase{"HazenWilliams", "H-W", 100.0,
                 [] { return std::pow(20.0 / hwResistance(1000, 1, 100), 1 / 1.852); }},
        // roughness 0.5 millifeet; default viscosity 1.1e-5 ft2/s
        PipeCase{"DarcyWeisbach", "D-W", 0.5,
                 [] { return darcyFlow(20.0, 1000, 1, 0.0005, 1.1e-5); }},
        // Manning with the library's exponent 1.333 on the hydraulic radius
        PipeCase{"ChezyManning", "C-M", 0.012,
                 [] {
                   // A full pipe 1 ft across has hydraulic radius d / 4 = 0.25 ft, and 20 ft over
                   // 1000 ft is a slope of 0.02. That gives about 6.97 ft/s, or 5.47 cfs.
                   const double v = 1.49 / 0.012 * std::pow(0.25, 1.333 / 2) * std::sqrt(0.02);
                   return v * kPi / 4.0;
                 }}),
    [](const testing::TestParamInfo<PipeCase>& p) { return std::string(p.param.name); });

TEST_F(ClosedForm, PipesInSeriesShareTheHeadLossByResistance) {
  int code = 0;
  Project& pr = solveFirstInstant(
      std::string("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 100\nR2 80\n[PIPES]\n"
                  "P1 R1 J 1000 12 100\nP2 J R2 3000 12 100\n") +
          kOptions + "[END]\n",
      &code);
  ASSERT_EQ(code, 0);
  const double r1 = hwResistance(1000, 1, 100), r2 = hwResistance(3000, 1, 100);
  // One flow passes both pipes, so their resistances add. P2 is three times as long, so the 20 ft
  // divide into 5 and 15, and J stands at 95 ft.
  const double q = std::pow(20.0 / (r1 + r2), 1 / 1.852);
  EXPECT_NEAR(flowOf(pr, "P1"), q, 1e-6 * q);
  EXPECT_NEAR(flowOf(pr, "P2"), q, 1e-6 * q);
  EXPECT_NEAR(headOf(pr, "J"), 100.0 - r1 * std::pow(q, 1.852), 1e-4);
}

TEST_F(ClosedForm, ParallelPipesSplitTheDemandByResistance) {
  int code = 0;
  Project& pr = solveFirstInstant(
      std::string("[JUNCTIONS]\nJ 0 3\n[RESERVOIRS]\nR1 100\n[PIPES]\n"
                  "P1 R1 J 1000 12 100\nP2 J R1 4000 12 100\n") +
          kOptions + "[END]\n",
      &code);
  ASSERT_EQ(code, 0);
  const double r1 = hwResistance(1000, 1, 100), r2 = hwResistance(4000, 1, 100);
  // Both pipes lose the same head, so q2 / q1 = (r1 / r2)^(1 / 1.852). At a ratio of 1/4 that is
  // about 0.473, and the demand of 3 splits into about 2.04 and 0.96.
  const double q1 = 3.0 / (1.0 + std::pow(r1 / r2, 1 / 1.852));
  EXPECT_NEAR(flowOf(pr, "P1"), q1, 1e-6 * q1);
  // P2 is written from J to R1 but carries water towards J, so its flow is negative.
  EXPECT_NEAR(-flowOf(pr, "P2"), 3.0 - q1, 1e-6 * q1);
  EXPECT_NEAR(headOf(pr, "J"), 100.0 - r1 * std::pow(q1, 1.852), 1e-4);
}

// ---- pumps lifting into a reservoir

struct PumpCase {
  const char* name;
  const char* curve;  // [CURVES] lines of curve C1
  double lift;        // ft, from R1 (head 0) to R2
  double speed;
  double expectedFlow;
  int expectedCode;  // 4: the pump runs beyond its curve
};

class PumpLift : public ClosedForm, public testing::WithParamInterface<PumpCase> {};

TEST_P(PumpLift, RunsAtTheOperatingPointOfItsCurve) {
  const PumpCase& c = GetParam();
  // The pump joins the two reservoirs directly, so the head it must add is the lift itself. J and
  // P2 carry no flow.
  const std::string inp = std::string("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 0\nR2 ") +
                          std::to_string(c.lift) +
                          "\n[PIPES]\nP2 R1 J 10 12 100\n[PUMPS]\nPU R1 R2 HEAD C1 SPEED " +
                          std::to_string(c.speed) + "\n[CURVES]\n" + c.curve + kOptions +
                          "[END]\n";
  int code = 0;
  Project& pr = solveFirstInstant(inp, &code);
  // Not an ASSERT: code 4 still comes with a solution, whose status and flow are checked next.
  EXPECT_EQ(code, c.expectedCode);
  EXPECT_EQ(statusOf(pr, "PU"), queltah::OPEN);
  EXPECT_NEAR(flowOf(pr, "PU"), c.expectedFlow, 1e-4 * c.expectedFlow);
}

// The head drops by 20 at flow 50 and by 80 at 100. Twice the flow gives four times the drop,
// hence exponent 2 and coefficient 20 / 2500 = 0.008.
const char* kPowerCurve = "C1 0 100\nC1 50 80\nC1 100 20\n";  // 100 - 0.008 Q^2
// Straight segments with slopes -0.25, -0.6 and -1.2.
const char* kCustomCurve = "C1 10 100\nC1 50 90\nC1 100 60\nC1 150 0\n";

// Expected flows solve curve head = lift: 90 - 0.6 (Q - 50) = 75 gives 75, 100 - 0.25 (Q - 10) =
// 95 gives 30, and 60 - 1.2 (Q - 100) = -15 gives 162.5. At speed 0.8 a lift of 48 is 48 / 0.64 =
// 75 on the full-speed curve, so the flow is 0.8 x 75 = 60.
INSTANTIATE_TEST_SUITE_P(
    Curves, PumpLift,
    testing::Values(PumpCase{"PowerFunction", kPowerCurve, 36.0, 1.0, std::sqrt(64.0 / 0.008), 0},
                    PumpCase{"CustomMiddleSegment", kCustomCurve, 75.0, 1.0, 75.0, 0},
                    PumpCase{"CustomFirstSegment", kCustomCurve, 95.0, 1.0, 30.0, 0},
                    // beyond the last point the last segment is extended
                    PumpCase{"CustomBeyondLastPoint", kCustomCurve, -15.0, 1.0, 162.5, 4},
                    // at speed s the head is s^2 H(Q/s)
                    PumpCase{"CustomAtReducedSpeed", kCustomCurve, 48.0, 0.8, 60.0, 0}),
    [](const testing::TestParamInfo<PumpCase>& p) { return std::string(p.param.name); });

// The first segment carried back to zero flow reaches 102.5 ft, less than the 105 ft asked for, so
// no flow satisfies the curve.
TEST_F(ClosedForm, PumpFacingMoreThanItsShutoffHeadCloses) {
  int code = 0;
  Project& pr = solveFirstInstant(
      std::string("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 0\nR2 105\n[PIPES]\nP2 R1 J 10 12 100\n"
                  "[PUMPS]\nPU R1 R2 HEAD C1\n[CURVES]\n") +
          kCustomCurve + kOptions + "[END]\n",
      &code);
  // Warnings are accepted here, since the test is about the status the pump ends in.
  EXPECT_LE(code, 6);
  EXPECT_EQ(statusOf(pr, "PU"), queltah::XHEAD);
  // Not compared with zero: a closed link keeps a conductance of 1e-8, which lets about 1e-6 cfs
  // through at 105 ft.
  EXPECT_LT(std::fabs(flowOf(pr, "PU")), 1e-4);
}

// ---- emitter

TEST_F(ClosedForm, EmitterDischargesItsCoefficientTimesPressureToTheHalf) {
  int code = 0;
  Project& pr = solveFirstInstant(
      std::string("[JUNCTIONS]\nJ 10 0\n[RESERVOIRS]\nR1 100\n[PIPES]\nP1 R1 J 1000 6 100\n"
                  "[EMITTERS]\nJ 0.5\n") +
          kOptions + "[END]\n",
      &code);
  ASSERT_EQ(code, 0);
  const int j = queltah::findNode(pr, "J");
  // The elevation of 10 ft comes off first, because the emitter answers to pressure and not to
  // head; the factor then turns ft into psi.
  const double psi = (pr.nodeHead[j] - 10.0) * pr.unitFactors[queltah::PRESSURE];
  const double q = 0.5 * std::sqrt(psi);
  // Holds only above 1 psi, so the comparisons below cannot pass on a network without pressure.
  EXPECT_GT(q, 0.5);
  // J has no demand of its own, so its whole outflow is the emitter's, and P1 must bring the same
  // amount.
  EXPECT_NEAR(pr.nodeDemand[j], q, 1e-5 * q);
  EXPECT_NEAR(flowOf(pr, "P1"), q, 1e-5 * q);
}

// ---- valves: R1 - P1 - J1 - valve V - J2 - P2 - R2, unless said

struct ValveCase {
  const char* name;
  const char* valveLine;  // [VALVES] line of V
  double j2Demand;
  bool withOutlet;        // P2 from J2 to R2 (head 50)
  const char* extra;      // further sections
  std::function<void(const Project&)> check;
};

class ValveAtSetting : public ClosedForm, public testing::WithParamInterface<ValveCase> {};

TEST_P(ValveAtSetting, HoldsItsSetting) {
  const ValveCase& c = GetParam();
  // J1 lies at elevation 0 and J2 at 10, so a pressure setting applied at the wrong node or
  // without its elevation would show in the heads.
  std::string inp = "[JUNCTIONS]\nJ1 0 0\nJ2 10 " + std::to_string(c.j2Demand) +
                    "\n[RESERVOIRS]\nR1 200\nR2 50\n[PIPES]\nP1 R1 J1 1000 12 100\n";
  // With the outlet, the 150 ft between the reservoirs drive the flow. Without it, the demand at
  // J2 alone fixes the flow through V.
  if (c.withOutlet) inp += "P2 J2 R2 1000 12 100\n";
  else inp += "P3 R2 J1 1 1 100 0 CLOSED\n";  // keeps R2 connected
  // The extra text starts with its own section header, which ends [VALVES]; kOptions follows and
  // opens its sections in turn.
  inp += std::string("[VALVES]\n") + c.valveLine + "\n" + c.extra + kOptions + "[END]\n";
  int code = 0;
  Project& pr = solveFirstInstant(inp, &code);
  ASSERT_EQ(code, 0);
  c.check(pr);
}

// Turns a pressure into a height of water: 40 psi are about 92 ft.
double psiToFt(const Project& pr, double psi) { return psi / pr.unitFactors[queltah::PRESSURE]; }

INSTANTIATE_TEST_SUITE_P(
    Types, ValveAtSetting,
    testing::Values(
        ValveCase{"PrvPinsDownstreamHead", "V J1 J2 12 PRV 40", 2.0, false, "",
                  [](const Project& pr) {
                    EXPECT_EQ(statusOf(pr, "V"), queltah::ACTIVE);
                    // The setting is a pressure, so the pinned head is J2's elevation plus 40 psi
                    // in ft.
                    EXPECT_NEAR(headOf(pr, "J2"), 10.0 + psiToFt(pr, 40), 1e-5);
                    EXPECT_NEAR(flowOf(pr, "V"), 2.0, 1e-6);
                  }},
        ValveCase{"PsvPinsUpstreamHead", "V J1 J2 12 PSV 60", 0.0, true, "",
                  [](const Project& pr) {
                    EXPECT_EQ(statusOf(pr, "V"), queltah::ACTIVE);
                    // J1 is at elevation 0, so here the setting alone is the head.
                    EXPECT_NEAR(headOf(pr, "J1"), psiToFt(pr, 60), 1e-5);
                    EXPECT_GT(flowOf(pr, "V"), 0.0);
                  }},
        ValveCase{"PbvTakesItsLoss", "V J1 J2 12 PBV 10", 0.0, true, "",
                  [](const Project& pr) {
                    // The loss is the same whatever the flow, so the flow need not be known.
                    EXPECT_NEAR(headOf(pr, "J1") - headOf(pr, "J2"), psiToFt(pr, 10), 1e-5);
                  }},
        ValveCase{"FcvPassesItsFlow", "V J1 J2 12 FCV 3", 0.0, true, "",
                  [](const Project& pr) {
                    EXPECT_EQ(statusOf(pr, "V"), queltah::ACTIVE);
                    // the active FCV's flow is its setting plus 1e-8 x its head loss
                    EXPECT_NEAR(flowOf(pr, "V"), 3.0, 1e-5);
                  }},
        ValveCase{"TcvLosesKVelocityHead", "V J1 J2 8 TCV 5", 0.0, true, "",
                  [](const Project& pr) {
                    const double v = flowOf(pr, "V") / (kPi / 4.0 * (8.0 / 12) * (8.0 / 12));
                    // Without this, a valve passing nothing would meet the next check with zero on
                    // both sides.
                    EXPECT_GT(v, 0.1);
                    // Loss K v^2 / 2g with v taken in the 8 inch bore. The tolerance is wider than
                    // elsewhere because the solver's factor 0.02517 is a rounded 8 / (g pi^2).
                    EXPECT_NEAR(headOf(pr, "J1") - headOf(pr, "J2"), 5.0 * v * v / 64.4,
                                1e-3 * 5.0 * v * v / 64.4);
                  }},
        // headloss 5 + 1.5 (Q - 10) on the second segment at Q = 15
        ValveCase{"GpvFollowsItsCurve", "V J1 J2 12 GPV G1", 15.0, false,
                  "[CURVES]\nG1 0 0\nG1 10 5\nG1 20 20\n",
                  [](const Project& pr) {
                    EXPECT_NEAR(flowOf(pr, "V"), 15.0, 1e-6);
                    EXPECT_NEAR(headOf(pr, "J1") - headOf(pr, "J2"), 12.5, 1e-4);
                  }},
        ValveCase{"GpvCarriesReverseFlowOnItsCurve", "V J2 J1 12 GPV G1", 15.0, false,
                  "[CURVES]\nG1 0 0\nG1 10 5\nG1 20 20\n",
                  [](const Project& pr) {
                    // V is written from J2 to J1 while the demand draws water the other way. The
                    // curve lists positive flows only, so both its flow and its loss must change
                    // sign together.
                    EXPECT_NEAR(flowOf(pr, "V"), -15.0, 1e-6);
                    EXPECT_NEAR(headOf(pr, "J2") - headOf(pr, "J1"), -12.5, 1e-4);
                  }}),
    [](const testing::TestParamInfo<ValveCase>& p) { return std::string(p.param.name); });

TEST_F(ClosedForm, CheckValveClosesAgainstReversedHead) {
  int code = 0;
  Project& pr = solveFirstInstant(
      std::string("[JUNCTIONS]\nJ 0 0\n[RESERVOIRS]\nR1 100\nR2 150\n[PIPES]\n"
                  "P1 R1 J 1000 12 100 0 CV\nP2 J R2 1000 12 100\n") +
          kOptions + "[END]\n",
      &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(statusOf(pr, "P1"), queltah::CLOSED);
  // Closed still means a conductance of 1e-8: 50 ft across P1 pass about 5e-7 cfs.
  EXPECT_LT(std::fabs(flowOf(pr, "P1")), 1e-5);
  // With P1 shut and no demand at J, P2 carries next to nothing and J takes the head of R2.
  EXPECT_NEAR(headOf(pr, "J"), 150.0, 1e-3);
}

}  // namespace
