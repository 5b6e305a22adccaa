// Defaults, the completion of options after reading, unit factors and the
// conversion of element data to internal units.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "reading.h"

using namespace reading;
using testutil::gbk;

namespace {

// A project holding only defaults, with one pipe of the given roughness and
// diameter (user units), ready for adjustData.
std::unique_ptr<Project> defaultsWithPipe(double roughness = 100.0, double diameter = 12.0) {
  // The reader functions are skipped: the project goes from defaults straight to adjustData, so
  // each test sets the few fields it is about and the rest keep what setDefaults and
  // setReportDefaults gave them.
  auto pr = std::make_unique<Project>();
  setDefaults(*pr);
  setReportDefaults(*pr);
  // Links are numbered from 1, so one pipe needs two slots and slot 0 stays unused. linkCount is
  // the number of links, one less than the vector's size.
  pr->links.resize(2);
  pr->linkCount = 1;
  pr->links[1].type = PIPE;
  pr->links[1].roughness = roughness;
  pr->links[1].diameter = diameter;
  // kMissing marks a coefficient that the input did not give. The wall coefficient test below
  // relies on it: adjustData fills both fields from the global values or the correlation, and a
  // plain 0 here could not be told from a given coefficient of 0.
  pr->links[1].bulkCoeff = kMissing;
  pr->links[1].wallCoeff = kMissing;
  return pr;
}

}  // namespace

// Each row gives a flow unit and a pressure unit as read, then the state expected after
// completion. The flow unit settles the system. Within the metric system KPA is kept, while PSI
// and METERS both end as METERS.
TEST(Units, FlowUnitsDecideTheUnitSystemAndPressureUnits) {
  struct Case {
    int flowUnits, pressureUnits;
    double flowFactor;
    const char* flowLabel;
    int unitSystem, finalPressureUnits;
    double pressureFactor;
    const char* pressureLabel;
  } cases[] = {
      {CFS, PSI, 1.0, "cfs", US, PSI, 0.4333, "psi"},
      {GPM, KPA, 448.831, "gpm", US, PSI, 0.4333, "psi"},  // US units keep psi whatever was given
      {MGD, METERS, 0.64632, "mgd", US, PSI, 0.4333, "psi"},
      {IMGD, PSI, 0.5382, "Imgd", US, PSI, 0.4333, "psi"},
      {AFD, PSI, 1.9837, "a-f/d", US, PSI, 0.4333, "psi"},
      {LPS, PSI, 28.317, "L/s", SI, METERS, 0.3048, "m"},  // metric flow turns psi into metres
      {LPM, KPA, 1699.0, "Lpm", SI, KPA, 2.9876035, "kPa"},
      {MLD, METERS, 2.4466, "ML/d", SI, METERS, 0.3048, "m"},
      {CMH, PSI, 101.94, "m3/h", SI, METERS, 0.3048, "m"},
      {CMD, KPA, 2446.6, "m3/d", SI, KPA, 2.9876035, "kPa"},
  };
  for (const Case& c : cases) {
    auto pr = defaultsWithPipe();
    pr->flowUnits = static_cast<uint8_t>(c.flowUnits);
    pr->pressureUnits = static_cast<uint8_t>(c.pressureUnits);
    // A specific gravity other than 1 makes its effect on the pressure factor visible: for psi
    // 0.4333 * 1.5 = 0.64995. With 1.0 a missing multiplication would go unnoticed.
    pr->specificGravity = 1.5;
    // adjustData settles the choice of units and initUnits then builds factors and labels, so the
    // checks below see the result of both calls in this order.
    adjustData(*pr);
    initUnits(*pr);
    EXPECT_EQ(pr->unitSystem, c.unitSystem) << c.flowLabel;
    EXPECT_EQ(pr->pressureUnits, c.finalPressureUnits) << c.flowLabel;
    // Flow and demand factors must equal the literals bit for bit, while the pressure factor is a
    // product and gets the few-ulp tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(pr->unitFactors[FLOW], c.flowFactor) << c.flowLabel;
    EXPECT_EQ(pr->unitFactors[DEMAND], c.flowFactor) << c.flowLabel;
    EXPECT_DOUBLE_EQ(pr->unitFactors[PRESSURE], c.pressureFactor * 1.5) << c.flowLabel;
    EXPECT_STREQ(pr->reportFields[FLOW].units, c.flowLabel);
    EXPECT_STREQ(pr->reportFields[DEMAND].units, c.flowLabel);
    EXPECT_STREQ(pr->reportFields[PRESSURE].units, c.pressureLabel);
    const bool si = c.unitSystem == SI;
    // Factors turn internal feet into user units: 1 ft is 0.3048 m, and a diameter in feet becomes
    // 304.8 mm or 12 in. Diameter therefore has a factor other than 1 in US units too.
    EXPECT_EQ(pr->unitFactors[ELEVATION], si ? 0.3048 : 1.0);
    EXPECT_EQ(pr->unitFactors[DIAMETER], si ? 304.8 : 12.0);
    EXPECT_EQ(pr->unitFactors[POWER], si ? 0.7457 : 1.0);
    EXPECT_STREQ(pr->reportFields[HEADLOSS].units, si ? "/1000m" : "/1000ft");
    EXPECT_STREQ(pr->reportFields[VELOCITY].units, si ? "m/s" : "fps");
    EXPECT_STREQ(pr->reportFields[DIAMETER].units, si ? "mm" : "in");
  }
}

// The hydraulic step picks the time unit of the report: from 1800 s up it is hours, below that
// minutes, so the rows with 1800 and 1799 sit on either side of the limit. The chemical factor is
// 1 / 28.317, from the litres in a cubic foot; the other quality types are not scaled.
TEST(Units, QualityAndTimeLabels) {
  struct Case {
    int qualityType, hydStep;
    double qualityFactor;
    const char* qualityLabel;
    const char* reactLabel;
    const char* timeLabel;
  } cases[] = {
      {QUAL_NONE, 3600, 1.0, "", "", "hrs"},
      {QUAL_CHEM, 1800, 0.03531447540346788, "mg/L", "mg/L/日", "hrs"},
      {QUAL_AGE, 1799, 1.0, "hrs", "", "min"},
      {QUAL_TRACE, 600, 1.0, "% from", "", "min"},
  };
  for (const Case& c : cases) {
    auto pr = defaultsWithPipe();
    pr->qualityType = static_cast<uint8_t>(c.qualityType);
    // Without a duration adjustData would reset the quality type to QUAL_NONE, and the chemical,
    // age and trace rows would lose their labels.
    pr->duration = 86400;
    pr->hydStep = c.hydStep;
    adjustData(*pr);
    initUnits(*pr);
    EXPECT_EQ(pr->unitFactors[QUALITY], c.qualityFactor);
    EXPECT_EQ(pr->unitFactors[LINKQUALITY], c.qualityFactor);
    EXPECT_EQ(pr->unitFactors[REACTRATE], c.qualityFactor);
    EXPECT_STREQ(pr->reportFields[QUALITY].units, c.qualityLabel);
    // This label can hold a character outside ASCII, so the expected text goes through gbk before
    // the bytes are compared. The other labels here are plain ASCII and need no conversion.
    EXPECT_EQ(std::string(pr->reportFields[REACTRATE].units), gbk(c.reactLabel));
    EXPECT_STREQ(pr->reportFields[TIME].units, c.timeLabel);
    EXPECT_DOUBLE_EQ(pr->unitFactors[TIME], c.hydStep >= 1800 ? 1.0 / 3600 : 1.0 / 60);
  }
}

// setReportDefaults runs alone on a fresh project, so the headings and switches checked here do
// not depend on setDefaults. A quantity without a heading, such as POWER, has an empty name and
// not a leftover one.
TEST(Defaults, ReportFieldsTakeTheirHeadings) {
  auto pr = std::make_unique<Project>();
  setReportDefaults(*pr);
  EXPECT_EQ(std::string(pr->reportFields[HEADLOSS].name), gbk("水头损失"));
  EXPECT_EQ(std::string(pr->reportFields[FRICTION].name), gbk("F因子"));
  EXPECT_STREQ(pr->reportFields[POWER].name, "");
  for (int q = 0; q < kQuantityCount; ++q) {
    // Seven quantities are reported unless the input says otherwise. A change to the default set
    // must be made here as well, since every other quantity is required to be off.
    bool on = q == DEMAND || q == HEAD || q == PRESSURE || q == QUALITY || q == FLOW || q == VELOCITY || q == HEADLOSS;
    EXPECT_EQ(pr->reportFields[q].enabled, on ? 1 : 0) << q;
    EXPECT_EQ(pr->reportFields[q].precision, q == FRICTION ? 3 : 2) << q;
    // The limits start so far out that ordinary values lie below the one and above the other, so a
    // limit that was not given leaves no value out.
    EXPECT_EQ(pr->reportFields[q].belowLimit, 1.0e20);
    EXPECT_EQ(pr->reportFields[q].aboveLimit, -1.0e20);
  }
}

// Each row lists the steps as read, then as adjusted. Order matters inside adjustData: the
// hydraulic step is first cut to the pattern step, and a missing quality or rule step then becomes
// a tenth of the result. In the first row 3600 is cut to 1800, which gives 180; a tenth taken
// before the cut would give 360.
TEST(Adjust, TimeSteps) {
  struct Case {
    const char* name;
    int hydStep, patternStep, reportStep, qualStep, ruleStep, duration, reportStart;
    int wantHyd, wantPattern, wantReport, wantQual, wantRule, wantReportStart;
  } cases[] = {
      {"hydraulic step cut to the pattern step", 3600, 1800, 3600, 0, 0, 86400, 0, 1800, 1800, 3600, 180, 180, 0},
      {"report step 0 takes the pattern step", 3600, 7200, 0, 0, 0, 86400, 0, 3600, 7200, 7200, 360, 360, 0},
      {"non-positive steps take an hour", -5, 0, 3600, 0, 0, 86400, 0, 3600, 3600, 3600, 360, 360, 0},
      {"given steps above the hydraulic step are cut", 600, 3600, 3600, 900, 700, 86400, 0, 600, 3600, 3600, 600, 600, 0},
      {"report start beyond the duration", 3600, 3600, 3600, 0, 0, 7200, 9000, 3600, 3600, 3600, 360, 360, 0},
  };
  for (const Case& c : cases) {
    auto pr = defaultsWithPipe();
    pr->hydStep = c.hydStep;
    pr->patternStep = c.patternStep;
    pr->reportStep = c.reportStep;
    pr->qualStep = c.qualStep;
    pr->ruleStep = c.ruleStep;
    // A duration above 0 also matters for the report start: 9000 lies beyond 7200 in the last row
    // and falls back to 0.
    pr->duration = c.duration;
    pr->reportStart = c.reportStart;
    adjustData(*pr);
    EXPECT_EQ(pr->hydStep, c.wantHyd) << c.name;
    EXPECT_EQ(pr->patternStep, c.wantPattern) << c.name;
    EXPECT_EQ(pr->reportStep, c.wantReport) << c.name;
    EXPECT_EQ(pr->qualStep, c.wantQual) << c.name;
    EXPECT_EQ(pr->ruleStep, c.wantRule) << c.name;
    EXPECT_EQ(pr->reportStart, c.wantReportStart) << c.name;
  }
}

// The duration is left as setDefaults made it, which counts as no duration. A requested chemical
// analysis is then dropped together with its report column, and the quality tolerance still gets
// its default of 0.01.
TEST(Adjust, NoDurationMeansNoQualityAnalysis) {
  auto pr = defaultsWithPipe();
  pr->qualityType = QUAL_CHEM;
  adjustData(*pr);
  EXPECT_EQ(pr->qualityType, QUAL_NONE);
  EXPECT_EQ(pr->reportFields[QUALITY].enabled, 0);
  EXPECT_EQ(pr->qualityTolerance, 0.01);
}

// A missing value becomes that of water. A given value can be a multiple of water's, as 2.0 *
// 1.3e-8 = 2.6e-8, or an absolute value, told apart by size. Just the absolute ones depend on the
// unit system: in metric units they are divided by 0.3048 squared, so 1.0e-6 m2/s becomes about
// 1.076e-5 ft2/s.
TEST(Adjust, ViscosityAndDiffusivity) {
  struct Case {
    int flowUnits;
    double viscosity, diffusivity, wantViscosity, wantDiffusivity;
  } cases[] = {
      {GPM, kMissing, kMissing, 1.1e-5, 1.3e-8},
      {GPM, 1.0, 2.0, 1.1e-5, 2.6e-8},                          // ratios to water's
      {GPM, 1.0e-5, 1.0e-9, 1.0e-5, 1.0e-9},                    // absolute, ft2/s
      {LPS, 1.0e-6, 1.0e-9, 1.0e-6 / 0.09290304, 1.0e-9 / 0.09290304},  // absolute, m2/s
  };
  for (const Case& c : cases) {
    auto pr = defaultsWithPipe();
    pr->flowUnits = static_cast<uint8_t>(c.flowUnits);
    pr->viscosity = c.viscosity;
    pr->diffusivity = c.diffusivity;
    adjustData(*pr);
    EXPECT_DOUBLE_EQ(pr->viscosity, c.wantViscosity) << c.viscosity;
    EXPECT_DOUBLE_EQ(pr->diffusivity, c.wantDiffusivity) << c.diffusivity;
  }
}

// With a correlation F the formula decides how roughness enters: F / C for H-W, here 0.05; F /
// |ln(e / d)| for D-W, here about 1.573; F * n for C-M, here 0.06. The last row has roughness 0,
// where the H-W quotient would divide by zero, and the result must be 0.
TEST(Adjust, WallCoefficientFromTheRoughnessCorrelation) {
  struct Case {
    int formula;
    double correlation, roughness, diameter, globalWall, want;
  } cases[] = {
      {HW, 0.0, 100.0, 12.0, 0.7, 0.7},  // no correlation: the global coefficient
      {HW, 5.0, 100.0, 12.0, 0.7, 5.0 / 100.0},
      {DW, 5.0, 0.5, 12.0, 0.7, 5.0 / std::fabs(std::log(0.5 / 12.0))},
      {CM, 5.0, 0.012, 12.0, 0.7, 5.0 * 0.012},
      {HW, 5.0, 0.0, 12.0, 0.7, 0.0},
  };
  for (const Case& c : cases) {
    auto pr = defaultsWithPipe(c.roughness, c.diameter);
    pr->headlossFormula = static_cast<uint8_t>(c.formula);
    pr->roughnessCorrelation = c.correlation;
    pr->globalWallCoeff = c.globalWall;
    pr->globalBulkCoeff = -0.3;
    adjustData(*pr);
    EXPECT_DOUBLE_EQ(pr->links[1].wallCoeff, c.want) << c.formula << " " << c.correlation;
    // The bulk coefficient has no correlation, so the missing value takes the global one in each
    // row.
    EXPECT_EQ(pr->links[1].bulkCoeff, -0.3);
    // The head loss exponent follows from the formula as well: 1.852 for H-W and 2 for the other
    // two.
    EXPECT_EQ(pr->headlossExponent, c.formula == HW ? 1.852 : 2.0);
  }
}

// Every stored quantity of a metric network, converted to ft, cfs and s.
TEST(Convert, MetricNetworkToInternalUnits) {
  Reading r(
      "[OPTIONS]\nUNITS LPS\nPRESSURE KPA\nHEADLOSS D-W\n"
      "[JUNCTIONS]\nJ1 100 10\nJ2 90 5\n"
      "[TANKS]\nT1 50 3 1 6 10\n"
      "[RESERVOIRS]\nR1 200\n"
      "[PIPES]\nP1 R1 J1 1000 300 0.25 2\nP2 J1 J2 500 150 0.25\nP3 J2 T1 500 150 0.25\n"
      "[VALVES]\nV1 J1 J2 200 PRV 30\nV2 J1 J2 200 FCV 20\n"
      "[EMITTERS]\nJ2 0.5\n"
      "[REACTIONS]\nTANK T1 -0.5\n"
      "[CONTROLS]\nLINK V1 25 IF NODE J1 BELOW 20\nLINK V2 15 IF NODE T1 ABOVE 4\n");
  ASSERT_EQ(r.code, 0) << shown(r.report);
  const Project& pr = r.pr;
  // User units per internal unit: metres per foot, L/s per cfs and kPa per foot of head. Dividing
  // by them gives the internal value.
  const double m = 0.3048, lps = 28.317, kpa = 2.9876035;
  const int j1 = r.node("J1"), j2 = r.node("J2"), t1 = r.node("T1");

  EXPECT_DOUBLE_EQ(pr.nodes[j1].elevation, 100 / m);
  EXPECT_DOUBLE_EQ(pr.nodes[j1].demands.front().baseDemand, 10 / lps);
  // The input gives C in q = C * p^0.5, while the stored coefficient K belongs to the inverse, h =
  // K * q^2. With both units converted, K = (28.317^2 / 2.9876) / 0.5^2, about 1073.6.
  EXPECT_DOUBLE_EQ(pr.nodes[j2].emitterCoeff, (std::pow(lps, 2.0) / kpa) / std::pow(0.5, 2.0));

  const TankRecord& tank = r.tankOf("T1");
  // Tank levels are stored as heads, so the elevation is added: (3 + 50) / 0.3048 is about 173.9
  // ft.
  EXPECT_DOUBLE_EQ(tank.initHead, 3 / m + 50 / m);
  EXPECT_DOUBLE_EQ(tank.maxHead, 6 / m + 50 / m);
  EXPECT_DOUBLE_EQ(tank.area, (10 / m) * (10 / m) * 0.7853981635);
  const double a = 10.0 * 10.0 * 0.7853981635;  // m2
  // No minimum volume is given, so the cylinder below the minimum level of 1 m counts too: 1 * a
  // for that part and (6 - 1) * a above it, about 471.2 m3 or 16642 ft3.
  EXPECT_NEAR(tank.maxVolume, (5 * a + a) / (m * m * m), 1e-9);
  EXPECT_DOUBLE_EQ(tank.volume, tank.initVolume);
  // Rates are given per day and stored per second, hence the factor 1 / 86400.
  EXPECT_DOUBLE_EQ(tank.bulkCoeff, -0.5 * 1.1574074074074073e-5);

  const LinkRecord& p1 = pr.links[r.link("P1")];
  const double d = 300 / 304.8;
  EXPECT_DOUBLE_EQ(p1.diameter, d);
  EXPECT_DOUBLE_EQ(p1.length, 1000 / m);
  EXPECT_DOUBLE_EQ(p1.roughness, 0.25 / (m * 1000));  // mm to ft
  // The loss K * v^2 / 2g is written in terms of flow, which brings in 8 / (g * pi^2) = 0.02517
  // and the fourth power of the diameter in feet. Here that is about 0.0536, and a diameter not
  // yet converted would make it wrong.
  EXPECT_DOUBLE_EQ(p1.minorLoss, 0.02517 * 2 / std::pow(d, 4.0));
  EXPECT_GT(p1.resistance, 0.0);

  // A valve keeps its setting in the roughness field, so the conversion depends on the valve type:
  // pressure for a PRV, flow for an FCV.
  EXPECT_DOUBLE_EQ(pr.links[r.link("V1")].roughness, 30 / kpa);
  EXPECT_DOUBLE_EQ(pr.links[r.link("V2")].roughness, 20 / lps);
  EXPECT_DOUBLE_EQ(pr.links[r.link("V1")].diameter, 200 / 304.8);

  // A junction trigger is a pressure, a tank trigger a level; both become heads.
  EXPECT_DOUBLE_EQ(pr.controls[1].grade, 100 / m + 20 / kpa);
  // A control's setting is converted by the type of the link it acts on, its grade by the type of
  // the node it watches.
  EXPECT_DOUBLE_EQ(pr.controls[1].setting, 25 / kpa);
  EXPECT_DOUBLE_EQ(pr.controls[2].grade, 50 / m + 4 / m);
  EXPECT_DOUBLE_EQ(pr.controls[2].setting, 15 / lps);
  EXPECT_NE(t1, 0);
}

// The value 10 still ends the first segment and gives 15, while values above it start from the
// later point, so 15 gives (30 + 40) / 2 = 35. Outside the range the first or last y holds, with
// no extrapolation.
TEST(Interpolate, EndsHoldAndEqualXsTakeTheLaterPoint) {
  const double x[] = {0, 10, 10, 20};
  const double y[] = {5, 15, 30, 40};
  struct Case {
    double v, want;
  } cases[] = {{-5, 5}, {0, 5}, {5, 10}, {10, 15}, {15, 35}, {20, 40}, {25, 40}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(interpolate(4, x, y, c.v), c.want) << c.v;
  // A straight line from (0, 0) to (1e-7, 7) would give 3.5 at 5e-8. The segment is too narrow to
  // divide by, so the y of its later point is returned.
  const double x2[] = {0, 1e-7, 1};
  const double y2[] = {0, 7, 8};
  EXPECT_EQ(interpolate(3, x2, y2, 5e-8), 7.0) << "x values closer than 1e-6 count as equal";
}
