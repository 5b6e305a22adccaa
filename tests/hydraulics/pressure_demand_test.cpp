// The demand models. Under DDA every junction takes its full demand; a file
// that says DEMAND MODEL DDA runs to the same bytes as one that does not.
// Under PDA a junction delivers the demand its pressure allows: the full
// demand at the required pressure and above, none at the minimum and below,
// and demand x ((p - min) / (req - min))^(1/e) between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "network/network.h"
#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "hydraulics/solution_checker.h"
#include "test_networks.h"
#include "test_util.h"

namespace {

using queltah::Project;

// The output file of a whole run of the network text `inp`. The input's
// name is in the output file: compared runs use the same one.
std::string outputOf(const std::string& name, const std::string& inp) {
  const std::string input = testutil::writeTemp(name + ".inp", inp);
  const std::string output = testutil::tempPath(name + ".out");
  EXPECT_EQ(TKquelta(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), output.c_str(), nullptr), 0);
  return testutil::readFile(output);
}

TEST(DemandModel, ExplicitDdaRunsAsNoLine) {
  const std::string file = testutil::readFile(testutil::dataPath("us-style.inp"));
  const std::string line = "Demand Model\tDDA\n";
  const size_t at = file.find(line);
  ASSERT_NE(at, std::string::npos);
  std::string without = file;
  without.erase(at, line.size());
  const std::string a = outputOf("dda", file);
  const std::string b = outputOf("dda", without);
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b);
}

// The demand a pressure allows, at the ends of the band and inside it.
TEST(PressureDemand, DeliveredShareOfThePressure) {
  Project pr;
  pr.nodes.resize(2);
  pr.nodes[1].elevation = 100.0;
  pr.hyd.requiredDemand.assign(2, 2.0);
  pr.minPressure = 10.0;
  pr.requiredPressure = 30.0;
  const struct {
    double exponent, pressure, share, slope;  // slope per foot of head
  } cases[] = {
      {0.5, 10.0, 0.0, 0.0},          // at the minimum: none
      {0.5, -50.0, 0.0, 0.0},         // below it
      {0.5, 30.0, 1.0, 0.0},          // at the required pressure: all
      {0.5, 80.0, 1.0, 0.0},          // above it
      {0.5, 20.0, 0.25, 2 * 0.5 / 20},  // (1/2)^2, slope 2 x^(2-1) / 20
      {1.0, 25.0, 0.75, 1.0 / 20},
      {2.0, 15.0, 0.5, 0.5 / std::sqrt(0.25) / 20},
      {0.25, 20.0, 0.0625, 4 * 0.125 / 20},
  };
  for (const auto& c : cases) {
    pr.pressureExponent = c.exponent;
    double flow = -1.0, slope = -1.0;
    queltah::pressureDemand(pr, 1, 100.0 + c.pressure, &flow, &slope);
    EXPECT_DOUBLE_EQ(flow, 2.0 * c.share) << c.exponent << " at " << c.pressure;
    EXPECT_NEAR(slope, 2.0 * c.slope, 1e-15) << c.exponent << " at " << c.pressure;
  }
}

// ---- one pipe from a reservoir to a junction whose demand the pressure
// cannot meet in full. Units CFS, pressures in psi.

constexpr double kPsiPerFoot = 0.4333;

double hwResistance(double lengthFt, double diameterFt, double c) {
  return 4.727 * lengthFt / (std::pow(c, 1.852) * std::pow(diameterFt, 4.871));
}

// The delivered demand d that solves d = D share(p(d)), p(d) the pressure
// (psi) left after the pipe's loss at d; by bisection on [0, D].
double deliveredByBisection(double reservoirHead, double elevation, double r, double full, double pmin, double preq,
                            double exponent) {
  auto pressureAt = [&](double d) { return (reservoirHead - elevation - r * std::pow(d, 1.852)) * kPsiPerFoot; };
  auto excess = [&](double d) {
    const double p = pressureAt(d);
    const double share = p >= preq ? 1.0 : p <= pmin ? 0.0 : std::pow((p - pmin) / (preq - pmin), 1.0 / exponent);
    return d - full * share;
  };
  double lo = 0.0, hi = full;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0.0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

struct Solved {
  int code = -1;
  float demand = 0, deficit = 0, pressure = 0;
};

Solved solveOnePipe(double reservoirHead, double full, const std::string& options) {
  const std::string inp = "[JUNCTIONS]\nJ 10 " + std::to_string(full) + "\n[RESERVOIRS]\nR1 " +
                          std::to_string(reservoirHead) +
                          "\n[PIPES]\nP1 R1 J 2000 6 100\n[TIMES]\nDURATION 0\n[OPTIONS]\nUNITS CFS\n"
                          "ACCURACY 0.00001\nDEMAND MODEL PDA\n" +
                          options + "[END]\n";
  Solved s;
  const std::string path = testutil::writeTemp("pda.inp", inp);
  EXPECT_EQ(TKopen(path.c_str(), testutil::tempPath("pda.rpt").c_str(), ""), 0);
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  int t = 0;
  s.code = TKrunH(&t);
  EXPECT_EQ(TKgetnodevalue(1, TK_DEMAND, &s.demand), 0);
  EXPECT_EQ(TKgetnodevalue(1, QT_DEMANDDEFICIT, &s.deficit), 0);
  EXPECT_EQ(TKgetnodevalue(1, TK_PRESSURE, &s.pressure), 0);
  TKcloseH();
  TKclose();
  return s;
}

TEST(PressureDemand, OnePipeDeliversWhatItsPressureAllows) {
  const double r = hwResistance(2000, 0.5, 100);
  const struct {
    const char* name;
    double reservoirHead, full;  // ft, cfs
    double pmin, preq, exponent;
  } cases[] = {
      {"short of the required pressure", 80, 1.5, 0, 20, 0.5},
      {"linear share", 80, 1.5, 0, 20, 1.0},
      {"exponent 2", 80, 1.5, 5, 30, 2.0},
      {"most of the band", 60, 3.0, 2, 40, 0.5},
      {"above the required pressure", 200, 0.5, 0, 20, 0.5},
      {"below the minimum before any demand", 20, 1.0, 5, 20, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string options = "MINIMUM PRESSURE " + std::to_string(c.pmin) + "\nREQUIRED PRESSURE " +
                                std::to_string(c.preq) + "\nPRESSURE EXPONENT " + std::to_string(c.exponent) + "\n";
    const Solved s = solveOnePipe(c.reservoirHead, c.full, options);
    EXPECT_EQ(s.code, 0);
    const double d = deliveredByBisection(c.reservoirHead, 10, r, c.full, c.pmin, c.preq, c.exponent);
    EXPECT_NEAR(s.demand, d, 2e-5 * c.full + 1e-6);
    EXPECT_NEAR(s.deficit, c.full - d, 2e-5 * c.full + 1e-6);
    EXPECT_NEAR(s.pressure, (c.reservoirHead - 10 - r * std::pow(d, 1.852)) * kPsiPerFoot, 1e-3);
  }
}

// A junction left exactly at the minimum pressure takes nothing; one left
// exactly at the required pressure takes its full demand.
TEST(PressureDemand, JunctionAtTheEndsOfTheBand) {
  // No flow reaches J2 but its demand's: at the minimum it takes none, and
  // its head is the reservoir's.
  const double minimumFt = 10.0 / kPsiPerFoot;
  Solved s = solveOnePipe(10.0 + minimumFt, 1.0, "MINIMUM PRESSURE 10\nREQUIRED PRESSURE 30\n");
  EXPECT_EQ(s.code, 0);
  EXPECT_NEAR(s.demand, 0.0, 1e-9);
  EXPECT_NEAR(s.deficit, 1.0, 1e-6);
  EXPECT_NEAR(s.pressure, 10.0, 1e-4);
  // The reservoir is as high as the full demand's loss plus the required
  // pressure.
  const double r = hwResistance(2000, 0.5, 100);
  s = solveOnePipe(10.0 + 30.0 / kPsiPerFoot + r * std::pow(0.8, 1.852), 0.8,
                   "MINIMUM PRESSURE 10\nREQUIRED PRESSURE 30\n");
  EXPECT_EQ(s.code, 0);
  EXPECT_NEAR(s.demand, 0.8, 1e-5);
  EXPECT_NEAR(s.deficit, 0.0, 1e-5);
  EXPECT_NEAR(s.pressure, 30.0, 1e-3);
}

// ---- whole runs of the tests/data networks under PDA

// Heads and flows of every instant of a whole run of the open project,
// with the warning code of each; with `check`, the solution checker judges
// every balanced instant.
struct WholeRun {
  std::vector<int> codes;
  std::vector<std::vector<double>> heads, flows;
  long unbalanced() const { return std::count(codes.begin(), codes.end(), TK_WARN_UNBALANCED); }
};

WholeRun runAll(bool check) {
  WholeRun out;
  Project& pr = queltah::theProject();
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  int step = 0;
  do {
    int t = 0;
    const int code = TKrunH(&t);
    EXPECT_LE(code, 100) << "at " << t;
    out.codes.push_back(code);
    out.heads.emplace_back(pr.nodeHead.begin(), pr.nodeHead.end());
    out.flows.emplace_back(pr.linkFlow.begin(), pr.linkFlow.end());
    if (check && code != TK_WARN_UNBALANCED) {
      const solcheck::SolutionReport rep = solcheck::checkSolution(pr);
      EXPECT_EQ(solcheck::failedCriteria(rep, pr.accuracy), "") << "at " << t << " s: " << rep.describe(pr);
    }
    if (code > 100 || TKnextH(&step) > 100) break;
  } while (step > 0 && !testing::Test::HasFailure());
  TKcloseH();
  return out;
}

class PressureDrivenRun : public testing::TestWithParam<std::string> {
 protected:
  bool open() {
    return TKopen(testutil::dataPath(GetParam()).c_str(), testutil::tempPath("pdarun.rpt").c_str(), "") == 0;
  }
  WholeRun run(bool check) { return runAll(check); }
};

// Every instant that DDA balances, PDA balances, and the checker finds
// each delivered demand where its pressure puts it. A required pressure of
// 40 (psi or m) leaves many of these networks short somewhere.
TEST_P(PressureDrivenRun, BalancesAndPassesTheChecker) {
  ASSERT_TRUE(open());
  const WholeRun dda = run(false);
  for (float exponent : {0.5f, 1.0f}) {
    SCOPED_TRACE(exponent);
    ASSERT_EQ(TKsetoption(QT_DEMANDMODEL, QT_PDA), 0);
    ASSERT_EQ(TKsetoption(QT_REQPRESSURE, 40), 0);
    ASSERT_EQ(TKsetoption(QT_PRESSEXPON, exponent), 0);
    const WholeRun pda = run(true);
    EXPECT_LE(pda.unbalanced(), dda.unbalanced());
  }
  TKclose();
}

// With every pressure far above the required one, PDA solves to the very
// bits of DDA: the required pressure lies a hundred times deeper than the
// lowest pressure of the DDA run, and deeper than 1e30 (the heads of a
// junction cut off by closed links may fall far in the trials).
TEST_P(PressureDrivenRun, AboveTheRequiredPressureEqualsDemandDriven) {
  ASSERT_TRUE(open());
  const WholeRun dda = run(false);
  const Project& pr = queltah::theProject();
  double lowest = -1.0e3;
  for (const std::vector<double>& heads : dda.heads)
    for (int i = 1; i <= pr.junctionCount; ++i)
      lowest = std::min(lowest, (heads[i] - pr.nodes[i].elevation) * pr.unitFactors[queltah::PRESSURE]);
  ASSERT_EQ(TKsetoption(QT_DEMANDMODEL, QT_PDA), 0);
  const double required = std::min(-1.0e30, 1.0e2 * lowest);
  ASSERT_EQ(TKsetoption(QT_MINPRESSURE, static_cast<float>(1.1 * required)), 0);
  ASSERT_EQ(TKsetoption(QT_REQPRESSURE, static_cast<float>(required)), 0);
  const WholeRun pda = run(false);
  TKclose();
  EXPECT_EQ(pda.codes, dda.codes);
  EXPECT_TRUE(pda.heads == dda.heads);
  EXPECT_TRUE(pda.flows == dda.flows);
}

// Settings where the delivered demand swings most: a steep curve near the
// minimum pressure (exponent 2), junctions left short by pumps near their
// shut-off head (a required pressure of 80 psi), zones cut off by check
// valves. Each instant balances and passes the checker, as under DDA.
struct HardSetting {
  const char* name;
  const char* file;
  float required, exponent;  // the file's pressure units
};

class HardSettings : public testing::TestWithParam<HardSetting> {};

TEST_P(HardSettings, BalanceEveryInstant) {
  const HardSetting& c = GetParam();
  ASSERT_EQ(TKopen(testutil::dataPath(c.file).c_str(), testutil::tempPath(std::string("pdahard-") + c.name + ".rpt").c_str(), ""), 0);
  ASSERT_EQ(TKsetoption(QT_DEMANDMODEL, QT_PDA), 0);
  ASSERT_EQ(TKsetoption(QT_REQPRESSURE, c.required), 0);
  ASSERT_EQ(TKsetoption(QT_PRESSEXPON, c.exponent), 0);
#if defined(__SANITIZE_ADDRESS__)
  // The unoptimised sanitizer build checks the memory of the first two days
  // (its whole runs of ten days take longer than a test may); the release
  // build runs them whole.
  int duration = 0;
  ASSERT_EQ(TKgettimeparam(TK_DURATION, &duration), 0);
  ASSERT_EQ(TKsettimeparam(TK_DURATION, std::min(duration, 48 * 3600)), 0);
#endif
  const WholeRun pda = runAll(true);
  TKclose();
  EXPECT_EQ(pda.unbalanced(), 0);
}

INSTANTIATE_TEST_SUITE_P(PressureDemand, HardSettings,
                         testing::Values(HardSetting{"richmond_20_exp2", "richmond.inp", 20, 2},
                                         HardSetting{"micropolis_80_exp05", "micropolis.inp", 80, 0.5},
                                         HardSetting{"micropolis_80_exp2", "micropolis.inp", 80, 2},
                                         HardSetting{"ltown_40_exp2", "ltown.inp", 40, 2}),
                         [](const testing::TestParamInfo<HardSetting>& setting) { return std::string(setting.param.name); });

INSTANTIATE_TEST_SUITE_P(Networks, PressureDrivenRun, testing::ValuesIn(testnets::networkFiles()),
                         testnets::caseName);

}  // namespace

namespace {

// The large-network path shares the assembly, pressure-driven demands
// included: it solves the same instants to the same heads within rounding.
TEST(PressureDemand, LargePathSolvesTheSame) {
  if (!queltah::largePathAvailable()) GTEST_SKIP() << "built without the large-network path";
  for (const char* file : {"bwsn1.inp", "ltown.inp"}) {
    SCOPED_TRACE(file);
    std::vector<std::vector<double>> heads[2];
    for (int method : {QT_ORDER_LITERAL, QT_ORDER_LARGE}) {
      ASSERT_EQ(QTsetordering(method), 0);
      ASSERT_EQ(TKopen(testutil::dataPath(file).c_str(), testutil::tempPath("pdalarge.rpt").c_str(), ""), 0);
      ASSERT_EQ(TKsetoption(QT_DEMANDMODEL, QT_PDA), 0);
      ASSERT_EQ(TKsetoption(QT_REQPRESSURE, 40), 0);
      ASSERT_EQ(TKopenH(), 0);
      ASSERT_EQ(TKinitH(0), 0);
      int step = 0, t = 0, instants = 0;
      do {
        ASSERT_LE(TKrunH(&t), 100);
        const Project& pr = queltah::theProject();
        heads[method].emplace_back(pr.nodeHead.begin(), pr.nodeHead.end());
        ASSERT_LE(TKnextH(&step), 100);
      } while (step > 0 && ++instants < 48);
      TKcloseH();
      TKclose();
    }
    ASSERT_EQ(QTsetordering(QT_ORDER_LITERAL), 0);
    ASSERT_EQ(heads[0].size(), heads[1].size());
    for (size_t k = 0; k < heads[0].size(); ++k)
      for (size_t i = 1; i < heads[0][k].size(); ++i)
        ASSERT_NEAR(heads[1][k][i], heads[0][k][i], 1e-6 * std::fabs(heads[0][k][i]) + 1e-6)
            << "instant " << k << " node " << i;
  }
}

}  // namespace
