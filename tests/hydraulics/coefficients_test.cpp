// Link coefficients: the friction factor across its regimes, curve segments,
// and the coefficients that assembly gives links in particular states.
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

// Links the two scales used below: w = pi Re / 4.
constexpr double kPi = 3.14159265358979;

// ---- friction factor

double turbulent(double re, double relRough) {
  // The Swamee-Jain formula. The cases pass 0.001 as relative roughness, which is the 0.0005 over
  // 0.5 that the test gives its pipe.
  const double l = std::log10(relRough / 3.7 + 5.74 / std::pow(re, 0.9));
  return 0.25 / (l * l);
}

struct FrictionCase {
  const char* name;
  double w;         // |Q| / (viscosity d), pi/4 of the Reynolds number
  double expected;  // from the Reynolds number Re = 4 w / pi
  // Zero demands the exact value, which the capped cases can meet because their factor is a
  // constant.
  double relTol;
};

class FrictionFactor : public testing::TestWithParam<FrictionCase> {};

TEST_P(FrictionFactor, FollowsItsRegime) {
  const FrictionCase& c = GetParam();
  Project pr;
  // Links are counted from 1, so slot 0 stays unused. The project is filled in by hand, without an
  // input file.
  pr.links.resize(2);
  pr.links[1].type = PIPE;
  pr.links[1].diameter = 0.5;
  pr.links[1].roughness = 0.0005;
  pr.viscosity = 1.1e-5;
  // Undoes the definition of w: w = 100 becomes a flow of 100 x 1.1e-5 x 0.5 = 5.5e-4.
  const double q = c.w * pr.viscosity * 0.5;
  EXPECT_NEAR(frictionFactor(pr, 1, q), c.expected, c.relTol * c.expected);
  // Friction depends on the size of the flow alone, so the reversed flow must give the same
  // factor.
  EXPECT_NEAR(frictionFactor(pr, 1, -q), c.expected, c.relTol * c.expected);
}

// The regimes change at w = 1000 pi, 500 pi and 2 pi, that is at Re 4000, 2000 and 8. Inputs just
// either side of each bound show that the factor does not jump there. At w = 100, Re is about 127
// and 64 / Re about 0.503.
INSTANTIATE_TEST_SUITE_P(
    Regimes, FrictionFactor,
    testing::Values(
        FrictionCase{"TurbulentFromRe4000", 3141.59265359, turbulent(4000.0, 0.001), 1e-9},
        // the cubic meets the turbulent value at Re 4000 and 64/Re at Re 2000
        FrictionCase{"TransitionalJustBelowRe4000", 3141.5926535, turbulent(4000.0, 0.001), 1e-8},
        FrictionCase{"TransitionalJustAboveRe2000", 1570.796326795, 0.032, 1e-8},
        FrictionCase{"LaminarAtRe2000", 1570.79632679, 0.032, 1e-9},
        FrictionCase{"Laminar", 100.0, 64.0 / (400.0 / kPi), 1e-9},
        FrictionCase{"LaminarJustAboveRe8", 6.2831854, 8.0, 1e-6},
        FrictionCase{"CappedAtRe8", 6.283185307, 8.0, 0.0},
        FrictionCase{"CappedNearZeroFlow", 1e-9, 8.0, 0.0},
        FrictionCase{"FullyTurbulent", 1.0e6, turbulent(4.0e6 / kPi, 0.001), 1e-9}),
    [](const testing::TestParamInfo<FrictionCase>& p) { return std::string(p.param.name); });

TEST(FrictionFactorOfOtherLinks, IsOne) {
  Project pr;
  pr.links.resize(2);
  pr.links[1].type = PRV;
  pr.links[1].diameter = 0.5;
  pr.viscosity = 1.1e-5;
  // The link is no pipe, so the regimes are passed over and the answer is exactly 1 at any flow.
  EXPECT_EQ(frictionFactor(pr, 1, 3.0), 1.0);
}

// ---- curve segments

struct SegmentCase {
  const char* name;
  double q;  // internal flow
  double flowFactor, headFactor;
  // Intercept and slope of the line h = h0 + r q, both in internal units.
  double h0, r;
};

class CurveSegment : public testing::TestWithParam<SegmentCase> {};

TEST_P(CurveSegment, IsTheLineThroughTheSegmentHoldingTheFlow) {
  const SegmentCase& c = GetParam();
  Project pr;
  pr.curves.resize(2);
  // The count is kept apart from the vectors and must match their length.
  pr.curves[1].pointCount = 3;
  pr.curves[1].x = {0.0, 10.0, 20.0};
  pr.curves[1].y = {0.0, 5.0, 20.0};
  pr.unitFactors[FLOW] = c.flowFactor;
  pr.unitFactors[HEAD] = c.headFactor;
  // No case expects -1 for either, so an output left unset fails.
  double h0 = -1.0, r = -1.0;
  curveSegment(pr, 1, c.q, &h0, &r);
  EXPECT_NEAR(h0, c.h0, 1e-12);
  EXPECT_NEAR(r, c.r, 1e-12);
}

// At flow 15 the line runs through (10, 5) and (20, 20): slope 1.5 and intercept 5 - 15 = -10. In
// the converted case 7.5 is 15 in curve units, the intercept is divided by 3, and the slope
// becomes 1.5 x 2 / 3 = 1.
INSTANTIATE_TEST_SUITE_P(
    Flows, CurveSegment,
    testing::Values(SegmentCase{"BelowFirstPointUsesFirstSegment", -5.0, 1, 1, 0.0, 0.5},
                    SegmentCase{"AtAPointUsesTheSegmentEndingThere", 10.0, 1, 1, 0.0, 0.5},
                    SegmentCase{"InsideSecondSegment", 15.0, 1, 1, -10.0, 1.5},
                    SegmentCase{"BeyondLastPointUsesLastSegment", 30.0, 1, 1, -10.0, 1.5},
                    // curve in user units: flow 2 x internal, head 3 x internal
                    SegmentCase{"ConvertedToInternalUnits", 7.5, 2, 3, -10.0 / 3, 2 * 1.5 / 3}),
    [](const testing::TestParamInfo<SegmentCase>& p) { return std::string(p.param.name); });

TEST(CurveSegmentOfShortCurves, StaysWithinThePoints) {
  Project pr;
  // Curve 2 is left as constructed, without points.
  pr.curves.resize(3);
  pr.curves[1].pointCount = 1;
  pr.curves[1].x = {4.0};
  pr.curves[1].y = {6.0};
  pr.unitFactors[FLOW] = 1.0;
  pr.unitFactors[HEAD] = 2.0;
  double h0 = -1.0, r = -1.0;
  curveSegment(pr, 1, 10.0, &h0, &r);  // one point: a level line at its head
  // The single head of 6 over the head factor 2.
  EXPECT_EQ(h0, 3.0);
  EXPECT_EQ(r, 0.0);
  curveSegment(pr, 2, 10.0, &h0, &r);  // no points
  EXPECT_EQ(h0, 0.0);
  EXPECT_EQ(r, 0.0);
}

// ---- assembly of links in particular states

// R1 (100) - P1 - J1 - links under test - J2 - P2 - R2 (80), CFS units.
class Assembly : public testing::Test {
 protected:
  // Stops after initialisation without solving. The tests then set flows, statuses and settings
  // themselves and call assembleMatrix, so each coefficient follows from known numbers.
  Project& open(const std::string& middle, const std::string& extra = "") {
    const std::string inp =
        "[JUNCTIONS]\nJ1 0 0\nJ2 0 1\n[RESERVOIRS]\nR1 100\nR2 80\n[PIPES]\n"
        "P1 R1 J1 1000 12 100\nP2 J2 R2 1000 12 100\n" +
        middle + extra + "[OPTIONS]\nUNITS CFS\n[END]\n";
    const std::string path = testutil::writeTemp("asm.inp", inp);
    EXPECT_EQ(TKopen(path.c_str(), testutil::tempPath("asm.rpt").c_str(), ""), 0);
    EXPECT_EQ(TKopenH(), 0);
    EXPECT_EQ(TKinitH(0), 0);
    return theProject();
  }
  // Return codes are not checked, since the tests that loop have already closed their last project
  // when this runs.
  void TearDown() override {
    TKcloseH();
    TKclose();
  }
  static int link(const Project& pr, const char* id) { return findLink(pr, id); }
};

TEST_F(Assembly, ClosedPipeOfEachFormulaGetsTinyGradientAndItsOwnFlow) {
  for (const uint8_t formula : {HW, DW, CM}) {
    Project& pr = open("P3 J1 J2 500 8 100 0 CLOSED\n");
    // Changed after opening, when the pipe's data were already prepared for the default formula.
    // That does no harm here, because a closed pipe's coefficients do not use its resistance.
    pr.headlossFormula = formula;
    const int k = link(pr, "P3");
    pr.linkFlow[k] = 0.25;
    assembleMatrix(pr);
    EXPECT_EQ(pr.hyd.inverseGradient[k], 1e-8) << int(formula);
    // A correction equal to the flow cancels the link's share of the node imbalance on the
    // right-hand side, leaving only the tiny conductance.
    EXPECT_EQ(pr.hyd.flowCorrection[k], 0.25) << int(formula);
    TKcloseH();
    TKclose();
  }
}

TEST_F(Assembly, PumpAtSpeedZeroIsClosedEvenWhenOpen) {
  Project& pr = open("[PUMPS]\nPU J1 J2 HEAD C1\n", "[CURVES]\nC1 0 100\nC1 50 80\nC1 100 20\n");
  const int k = link(pr, "PU");
  pr.linkStatus[k] = OPEN;
  // A pump's setting is its relative speed. The status stays OPEN, so the speed alone must bring
  // about the closed coefficients.
  pr.linkSetting[k] = 0.0;
  pr.linkFlow[k] = 2.0;
  assembleMatrix(pr);
  EXPECT_EQ(pr.hyd.inverseGradient[k], 1e-8);
  EXPECT_EQ(pr.hyd.flowCorrection[k], 2.0);
}

TEST_F(Assembly, CustomPumpCurveIsRelinearisedAtTheFlowPerUnitSpeed) {
  Project& pr = open("[PUMPS]\nPU J1 J2 HEAD C1\n", "[CURVES]\nC1 10 100\nC1 50 90\nC1 100 60\nC1 150 0\n");
  const int k = link(pr, "PU");
  // A reference, so the checks below see what each assembly writes into the record.
  PumpRecord& pump = pr.pumps[pumpIndexOf(pr.links[k])];
  ASSERT_EQ(pump.curveType, CUSTOM);
  pr.linkSetting[k] = 0.5;
  pr.linkFlow[k] = 60.0;  // 120 per unit speed: segment (100, 60) - (150, 0)
  assembleMatrix(pr);
  // The segment from (100, 60) to (150, 0) falls by 1.2 per unit of flow and meets zero flow at
  // 180. The record keeps the head with a negative sign, as a loss.
  EXPECT_DOUBLE_EQ(pump.designHead, -180.0);
  EXPECT_DOUBLE_EQ(pump.curveCoeff, 1.2);
  EXPECT_EQ(pump.curveExponent, 1.0);
  // gradient r s = 0.6; Y = Q + s^2 designHead / 0.6
  EXPECT_DOUBLE_EQ(pr.hyd.inverseGradient[k], 1.0 / 0.6);
  // The pump adds 0.25 x (180 - 1.2 x 120) = 9 ft, and -9 / 0.6 = -15 is the same number.
  EXPECT_DOUBLE_EQ(pr.hyd.flowCorrection[k], 60.0 - 0.25 * 180.0 / 0.6);
  pr.linkFlow[k] = 2.0;  // 4 per unit speed: below the first point
  assembleMatrix(pr);
  // The first segment, slope -0.25 through (10, 100), meets zero flow at 102.5. The line of the
  // previous assembly must not linger.
  EXPECT_DOUBLE_EQ(pump.designHead, -102.5);
  EXPECT_DOUBLE_EQ(pump.curveCoeff, 0.25);
}

TEST_F(Assembly, PbvWithSettingZeroActsAsAnOpenValveWithItsMinorLoss) {
  Project& pr = open("[VALVES]\nV J1 J2 12 PBV 0 2\n");
  const int k = link(pr, "V");
  // Already converted at opening, so that the loss is m Q^2.
  const double m = pr.links[k].minorLoss;
  ASSERT_GT(m, 0.0);
  pr.linkFlow[k] = 3.0;
  assembleMatrix(pr);
  EXPECT_DOUBLE_EQ(pr.hyd.inverseGradient[k], 1.0 / (2.0 * m * 3.0));
  // Loss over gradient is m Q^2 / (2 m Q), half the flow whatever m is.
  EXPECT_DOUBLE_EQ(pr.hyd.flowCorrection[k], 1.5);
}

TEST_F(Assembly, TcvUsesItsSettingAsLossCoefficientAndKeepsItsMinorLoss) {
  Project& pr = open("[VALVES]\nV J1 J2 8 TCV 8 2\n");
  const int k = link(pr, "V");
  // Taken before assembly, to show below that the setting does not stay behind in the link's own
  // coefficient.
  const double stored = pr.links[k].minorLoss;
  pr.linkFlow[k] = 3.0;
  assembleMatrix(pr);
  // The setting 8 and not the minor loss 2 goes in: for a bore of 2/3 ft, m is about 1.02.
  const double m = 0.02517 * 8.0 / std::pow(pr.links[k].diameter, 4);
  EXPECT_DOUBLE_EQ(pr.hyd.inverseGradient[k], 1.0 / (2.0 * m * 3.0));
  EXPECT_EQ(pr.links[k].minorLoss, stored);
}

TEST_F(Assembly, EmitterWithoutFlowGetsTheLargestGradient) {
  Project& pr = open("P3 J1 J2 500 8 100\n", "[EMITTERS]\nJ2 0.5\n");
  const int j = findNode(pr, "J2");
  // Matrix rows follow the solver's own ordering, so a node's number must be translated before its
  // diagonal is read.
  const int row = pr.hyd.nodePosition[j];
  pr.hyd.emitterFlow[j] = 0.0;
  assembleMatrix(pr);
  const double withEmitter = pr.hyd.matrixDiagonal[row];
  // Without a coefficient J2 is no emitter. Nothing else changes between the two assemblies, so
  // the difference of the diagonals is the emitter's term alone.
  pr.nodes[j].emitterCoeff = 0.0;
  assembleMatrix(pr);
  // At zero flow the gradient of the emitter's loss vanishes and its inverse would be infinite;
  // the tolerance bounds it.
  EXPECT_NEAR(withEmitter - pr.hyd.matrixDiagonal[row], 1.0 / pr.relFlowTolerance, 1e-6);
}

// An active PRV moves its downstream node's deficit to its upstream row;
// a downstream surplus stays where it is.
TEST_F(Assembly, ActivePrvPassesOnlyADownstreamDeficitUpstream) {
  for (const double demand : {2.0, -2.0}) {
    Project& pr = open("[VALVES]\nV J1 J2 12 PRV 20\n");
    const int k = link(pr, "V");
    const int j1 = findNode(pr, "J1"), j2 = findNode(pr, "J2");
    // Everything below holds for an active valve only, so the test stops here if initialisation
    // leaves another status.
    ASSERT_EQ(pr.linkStatus[k], ACTIVE);
    pr.nodeDemand[j1] = 0.0;
    pr.nodeDemand[j2] = demand;
    pr.linkStatus[link(pr, "P2")] = CLOSED;  // J2 balanced by its demand alone
    pr.linkFlow[link(pr, "P2")] = 0.0;
    assembleMatrix(pr);
    // Inflow counts as positive, so a demand of 2 is an imbalance of -2. The valve's own flow is
    // not part of it.
    const double imbalanceJ2 = -demand;
    EXPECT_DOUBLE_EQ(pr.hyd.flowImbalance[j2], imbalanceJ2);
    EXPECT_EQ(pr.hyd.inverseGradient[k], 0.0);
    // Flow less correction is then -imbalance, the 2 cfs that J2 needs.
    EXPECT_DOUBLE_EQ(pr.hyd.flowCorrection[k], imbalanceJ2 + pr.linkFlow[k]);
    // Upstream row: P1's coefficients, J1's imbalance and, for a deficit, J2's.
    const int p1 = link(pr, "P1");
    // P1 ends at J1, so its correction is subtracted. R1's head is known and moves to the
    // right-hand side, multiplied by P1's conductance.
    const double expected = pr.hyd.inverseGradient[p1] * pr.nodeHead[findNode(pr, "R1")] -
                            pr.hyd.flowCorrection[p1] + pr.hyd.flowImbalance[j1] +
                            (demand > 0.0 ? imbalanceJ2 : 0.0);
    EXPECT_NEAR(pr.hyd.matrixRhs[pr.hyd.nodePosition[j1]], expected, 1e-9 * std::fabs(expected))
        << "demand " << demand;
    TKcloseH();
    TKclose();
  }
}

// An active PSV moves its upstream node's surplus to its downstream row; an
// upstream deficit stays where it is.
TEST_F(Assembly, ActivePsvPassesOnlyAnUpstreamSurplusDownstream) {
  for (const double demand : {-2.0, 2.0}) {
    Project& pr = open("[VALVES]\nV J1 J2 12 PSV 20\n");
    const int k = link(pr, "V");
    const int j1 = findNode(pr, "J1"), j2 = findNode(pr, "J2");
    ASSERT_EQ(pr.linkStatus[k], ACTIVE);
    // A negative demand feeds water in at J1, so the first round is the surplus and the second the
    // deficit.
    pr.nodeDemand[j1] = demand;
    pr.nodeDemand[j2] = 0.0;
    pr.linkStatus[link(pr, "P1")] = CLOSED;  // J1 balanced by its demand alone
    pr.linkFlow[link(pr, "P1")] = 0.0;
    assembleMatrix(pr);
    const double imbalanceJ1 = -demand;
    EXPECT_DOUBLE_EQ(pr.hyd.flowImbalance[j1], imbalanceJ1);
    // The valve holds J1's head, so its flow no longer follows from a head difference and it adds
    // no conductance.
    EXPECT_EQ(pr.hyd.inverseGradient[k], 0.0);
    // Mirror of the PRV: flow less correction is J1's imbalance, the water that must leave through
    // the valve.
    EXPECT_DOUBLE_EQ(pr.hyd.flowCorrection[k], pr.linkFlow[k] - imbalanceJ1);
    // Downstream row: P2's coefficients, J2's imbalance and, for a surplus, J1's.
    const int p2 = link(pr, "P2");
    // P2 starts at J2, so its correction is added here, where P1's was subtracted at J1.
    const double expected = pr.hyd.inverseGradient[p2] * pr.nodeHead[findNode(pr, "R2")] +
                            pr.hyd.flowCorrection[p2] + pr.hyd.flowImbalance[j2] +
                            (demand < 0.0 ? imbalanceJ1 : 0.0);
    EXPECT_NEAR(pr.hyd.matrixRhs[pr.hyd.nodePosition[j2]], expected, 1e-9 * std::fabs(expected))
        << "demand " << demand;
    TKcloseH();
    TKclose();
  }
}

}  // namespace
