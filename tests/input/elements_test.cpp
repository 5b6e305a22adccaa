// The element sections: what each accepted line form stores, the valve
// connection rules, the connectivity check and the classification of pump
// head curves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "reading.h"

using namespace reading;
using testutil::gbk;

namespace {

// Junctions J1..J3 fed from R1; the test adds its own sections. CFS units,
// so heads, lengths and flows keep their values.
std::string network(const std::string& more) {
  return "[OPTIONS]\nUNITS CFS\n[JUNCTIONS]\nJ1 100\nJ2 100\nJ3 100\n[RESERVOIRS]\nR1 200\n"
         "[PIPES]\nP1 R1 J1 10 12 100\nP2 J1 J2 10 12 100\nP3 J2 J3 10 12 100\n" +
         more;
}

}  // namespace

TEST(Elements, StorageLineFormsDecideTheKindOfNode) {
  Reading r(network(
      "[TANKS]\nTR 50\nTP 50 PA\nT6 10 2 1 5 4\nT0 10 2 1 5 0\nT8 10 2 1 5 4 7 VC\nT9 10 2 1 5 4 7 VC x\n"
      "TM 10 2 1 5 4 -3\n[RESERVOIRS]\nR6 10 2 1 5 4\n"
      "[PATTERNS]\nPA 1\n[CURVES]\nVC 0 0\nVC 10 100\n"));
  ASSERT_EQ(r.code, 0) << shown(r.report);
  EXPECT_EQ(r.tankOf("TR").area, 0.0);
  EXPECT_EQ(r.tankOf("TP").pattern, 1);
  EXPECT_GT(r.tankOf("T6").area, 0.0);
  EXPECT_EQ(r.tankOf("T0").area, 0.0) << "diameter 0 makes a reservoir";
  EXPECT_GT(r.tankOf("R6").area, 0.0) << "six fields make a tank, whatever the section";
  EXPECT_EQ(r.tankOf("T8").volumeCurve, 1);
  EXPECT_EQ(r.tankOf("T9").volumeCurve, 0) << "nine fields: the curve is not read";

  // Levels become heads above the elevation; a minimum volume not above 0
  // gives A x minLevel.
  const TankRecord& t6 = r.tankOf("T6");
  const double a = 4.0 * 4.0 * 0.7853981635;
  EXPECT_DOUBLE_EQ(t6.initHead, 12.0);
  EXPECT_DOUBLE_EQ(t6.minHead, 11.0);
  EXPECT_DOUBLE_EQ(t6.maxHead, 15.0);
  EXPECT_DOUBLE_EQ(t6.area, a);
  EXPECT_DOUBLE_EQ(t6.minVolume, a * 1.0);
  EXPECT_DOUBLE_EQ(t6.maxVolume, a * 4.0 + a * 1.0);
  EXPECT_DOUBLE_EQ(r.tankOf("TM").minVolume, a * 1.0);
  EXPECT_DOUBLE_EQ(r.tankOf("T9").minVolume, 7.0);

  // A volume curve gives the volumes, and the mean cross-section the area.
  const TankRecord& t8 = r.tankOf("T8");
  EXPECT_DOUBLE_EQ(t8.minVolume, 10.0);
  EXPECT_DOUBLE_EQ(t8.initVolume, 20.0);
  EXPECT_DOUBLE_EQ(t8.maxVolume, 50.0);
  EXPECT_NEAR(t8.area, 10.0, 1e-9);  // (d^2 pi/4) with d = sqrt(4/pi x 100/10)
}

TEST(Elements, PipeFormsSetTypeStatusAndMinorLoss) {
  struct Case {
    const char* tail;
    int type, status;
    double minorLoss;
  } cases[] = {
      {"", PIPE, OPEN, 0.0},          {"CV", CV, OPEN, 0.0},     {"closed", PIPE, CLOSED, 0.0},
      {"OPEN", PIPE, OPEN, 0.0},      {"2.5", PIPE, OPEN, 2.5},  {"2.5 CV", CV, OPEN, 2.5},
      {"2.5 CLOSED", PIPE, CLOSED, 2.5}, {"2.5 open", PIPE, OPEN, 2.5}, {"2.5 CV x y", PIPE, OPEN, 0.0},
  };
  for (const Case& c : cases) {
    Reading r(network(std::string("P9 J1 J3 10 12 100 ") + c.tail + "\n"));
    ASSERT_EQ(r.code, 0) << c.tail << shown(r.report);
    const LinkRecord& p = r.pr.links[r.link("P9")];
    EXPECT_EQ(p.type, c.type) << c.tail;
    EXPECT_EQ(p.initStatus, c.status) << c.tail;
    // 12 inches is 1 ft, so the internal minor loss is 0.02517 K.
    EXPECT_DOUBLE_EQ(p.minorLoss, 0.02517 * c.minorLoss) << c.tail;
  }
}

TEST(Elements, PumpFormsAndCurveClassification) {
  struct Case {
    const char* name;
    const char* tail;    // after "U1 J3 J4 "
    const char* curves;  // [CURVES] lines
    int curveType;
    double exponent, maxFlow;  // checked when not 0
  } cases[] = {
      {"constant power by keyword", "POWER 10", "", CONST_HP, -1.0, 1.0e10},
      {"constant power by a number", "50", "", CONST_HP, -1.0, 1.0e10},
      {"power beats a head curve", "HEAD C1 POWER 10", "C1 100 75\n", CONST_HP, -1.0, 1.0e10},
      {"one design point by numbers", "75 100", "", POWER_FUNC, 2.0, 200.0},
      {"one-point head curve", "HEAD C1", "C1 100 75\n", POWER_FUNC, 2.0, 200.0},
      {"three points from zero flow", "HEAD C1", "C1 0 100\nC1 50 80\nC1 100 40\n", POWER_FUNC, 0, 0},
      {"three points not from zero flow", "HEAD C1", "C1 5 100\nC1 50 80\nC1 100 40\n", CUSTOM, 0, 100.0},
      {"five numbers", "100 80 50 40 100", "", POWER_FUNC, 0, 0},
      {"speed and pattern pairs", "HEAD C1 SPEED 1.2 PATTERN PA", "C1 100 75\n", POWER_FUNC, 0, 0},
  };
  for (const Case& c : cases) {
    Reading r(network(std::string("[JUNCTIONS]\nJ4 100\n[PUMPS]\nU1 J3 J4 ") + c.tail +
                      "\n[PIPES]\nP4 J4 R1 10 12 100\n[PATTERNS]\nPA 1\n[CURVES]\n" + c.curves));
    ASSERT_EQ(r.code, 0) << c.name << shown(r.report);
    const PumpRecord& pump = r.pr.pumps[1];
    EXPECT_EQ(pump.curveType, c.curveType) << c.name;
    if (c.exponent != 0) {
      EXPECT_NEAR(pump.curveExponent, c.exponent, 1e-3) << c.name;
    }
    if (c.maxFlow != 0) {
      EXPECT_NEAR(pump.maxFlow, c.maxFlow, 0.05) << c.name;
    }
  }
  // The fitted curve through (0, 100), (50, 80), (100, 40): 100 - b q^k.
  Reading r(network("[JUNCTIONS]\nJ4 100\n[PUMPS]\nU1 J3 J4 HEAD C1\n[PIPES]\nP4 J4 R1 10 12 100\n"
                    "[CURVES]\nC1 0 100\nC1 50 80\nC1 100 40\n"));
  ASSERT_EQ(r.code, 0) << shown(r.report);
  const PumpRecord& pump = r.pr.pumps[1];
  const double k = std::log(60.0 / 20.0) / std::log(2.0);
  EXPECT_DOUBLE_EQ(pump.curveExponent, k);
  EXPECT_DOUBLE_EQ(pump.designHead, -100.0);
  EXPECT_DOUBLE_EQ(pump.curveCoeff, 20.0 / std::pow(50.0, k));
  EXPECT_DOUBLE_EQ(pump.shutoffHead, 100.0);
  EXPECT_DOUBLE_EQ(pump.designFlow, 50.0);
  EXPECT_EQ(r.pr.links[r.link("U1")].roughness, 1.0);
}

TEST(Elements, BadPumpCurvesAreNamed) {
  struct Case {
    const char* name;
    const char* pumps;
    const char* curves;
    const char* message;
  } cases[] = {
      {"no curve at all", "U1 J3 J4 SPEED 1", "", "输入错误 226: 水泵 U1没有提供扬程曲线。"},
      {"heads that do not fall", "U1 J3 J4 HEAD C1", "C1 10 100\nC1 20 90\nC1 30 90\nC1 40 50\n",
       "输入错误 227: 水泵 U1具有不合理的扬程曲线。"},
      {"one point at zero flow", "U1 J3 J4 HEAD C1", "C1 0 75\n", "输入错误 227: 水泵 U1具有不合理的扬程曲线。"},
      {"exponent above 20", "U1 J3 J4 HEAD C1", "C1 0 100\nC1 50 99.99999\nC1 51 40\n",
       "输入错误 227: 水泵 U1具有不合理的扬程曲线。"},
      {"the first bad pump ends the check", "U1 J3 J4 SPEED 1\nU2 J3 J4 SPEED 1", "", "输入错误 226: 水泵 U1没有提供扬程曲线。"},
  };
  for (const Case& c : cases) {
    Reading r(network(std::string("[JUNCTIONS]\nJ4 100\n[PUMPS]\n") + c.pumps +
                      "\n[PIPES]\nP4 J4 R1 10 12 100\n[CURVES]\n" + c.curves));
    EXPECT_EQ(r.code, 200) << c.name;
    EXPECT_EQ(r.report, (std::vector<std::string>{gbk(c.message)})) << c.name << shown(r.report);
  }
}

TEST(Elements, FitPowerCurveLimits) {
  struct Case {
    double h0, h1, h2, q1, q2;
    int fitted;
  } cases[] = {
      {100, 75, 0, 100, 200, 1},      {0, -1, -2, 1, 2, 0},        {100, 100, 50, 1, 2, 0},
      {100, 50, 50, 1, 2, 0},         {100, 50, 0, 0, 2, 0},       {100, 50, 0, 2, 2, 0},
      {100, 99.999, 0, 1, 1.0001, 0},  // exponent far above 20
  };
  for (const Case& c : cases) {
    double a = 0, b = 0, k = 0;
    EXPECT_EQ(fitPowerCurve(c.h0, c.h1, c.h2, c.q1, c.q2, &a, &b, &k), c.fitted)
        << c.h0 << " " << c.h1 << " " << c.h2 << " " << c.q1 << " " << c.q2;
  }
}

// Earlier valve (type, from, to) against a new one; the answer must not
// depend on which of the two was read first.
TEST(Elements, ValveConnectionRules) {
  enum { A = 1, B, C, D };
  struct Case {
    int earlierType, a1, a2, newType, b1, b2;
    int allowed;
  } cases[] = {
      {PRV, A, B, PRV, C, B, 0},  // shared downstream node
      {PRV, A, B, PRV, B, C, 0},  // in series
      {PRV, A, B, PRV, C, A, 0},
      {PRV, A, B, PRV, A, C, 1},  // shared upstream node is fine
      {PRV, A, B, PSV, B, C, 0},  {PRV, A, B, PSV, C, B, 1},
      {PRV, A, B, FCV, B, C, 0},  {PRV, A, B, FCV, C, A, 1},
      {PSV, A, B, PSV, A, C, 0},  // shared upstream node
      {PSV, A, B, PSV, C, A, 0},  {PSV, A, B, PSV, B, C, 0},
      {PSV, A, B, PSV, C, B, 1},  // shared downstream node is fine
      {PSV, A, B, FCV, C, A, 0},  {PSV, A, B, FCV, B, C, 1},
      {FCV, A, B, FCV, B, C, 1},  {FCV, A, B, FCV, C, B, 1},
      {PRV, A, B, PBV, B, C, 1},  {PRV, A, B, TCV, C, B, 1},  {GPV, A, B, PRV, B, C, 1},
  };
  auto check = [](int t1, int a1, int a2, int t2, int b1, int b2) {
    auto owner = std::make_unique<Project>();
    Project& pr = *owner;
    pr.links.resize(3);
    pr.valves.assign(3, 0);
    pr.links[1].type = static_cast<uint8_t>(t1);
    pr.links[1].fromNode = a1;
    pr.links[1].toNode = a2;
    pr.valves[1] = 1;
    pr.valveCount = 2;  // the new valve's entry is still empty
    return checkValveConnection(pr, t2, b1, b2);
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(c.earlierType, c.a1, c.a2, c.newType, c.b1, c.b2), c.allowed)
        << c.earlierType << " " << c.a1 << c.a2 << " / " << c.newType << " " << c.b1 << c.b2;
    EXPECT_EQ(check(c.newType, c.b1, c.b2, c.earlierType, c.a1, c.a2), c.allowed)
        << "reversed: " << c.newType << " " << c.b1 << c.b2 << " / " << c.earlierType << " " << c.a1 << c.a2;
  }
}

TEST(Elements, ValveFormsStoreTheirSetting) {
  Reading r(network(
      "[TANKS]\nT1 10 2 1 5 4\n[VALVES]\nV1 J1 J2 12 PRV 43.33\nV2 J3 J2 12 FCV 2 0.5\nV3 J3 T1 12 TCV 5\n"
      "V4 J1 J3 12 GPV C1\n[CURVES]\nC1 0 0\nC1 10 5\n"));
  ASSERT_EQ(r.code, 0) << shown(r.report);
  const LinkRecord& prv = r.pr.links[r.link("V1")];
  EXPECT_EQ(prv.type, PRV);
  EXPECT_EQ(prv.initStatus, ACTIVE);
  EXPECT_NEAR(prv.roughness, 43.33 / 0.4333, 1e-9);  // psi to ft
  EXPECT_DOUBLE_EQ(r.pr.links[r.link("V2")].minorLoss, 0.02517 * 0.5);
  EXPECT_EQ(r.pr.links[r.link("V3")].type, TCV);  // a TCV may end at a tank
  const LinkRecord& gpv = r.pr.links[r.link("V4")];
  EXPECT_EQ(gpv.initStatus, OPEN);
  EXPECT_EQ(gpv.roughness, 1.0);  // its curve index
  EXPECT_EQ(r.pr.valveCount, 4);
  EXPECT_EQ(r.pr.valves[4], r.link("V4"));
}

TEST(Elements, UnconnectedJunctionsAreNamedUpToTen) {
  std::string input = network("[JUNCTIONS]\n");
  for (int i = 1; i <= 11; ++i) input += "N" + std::to_string(i) + " 5\n";
  input += "[TANKS]\nT1 10 2 1 5 4\n";  // storage nodes are not examined
  Reading r(input);
  EXPECT_EQ(r.code, 200);
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back(gbk("输入错误 233: 节点 N" + std::to_string(i) + " 没有被连接。"));
  EXPECT_EQ(r.report, expected) << shown(r.report);
}

TEST(Elements, EveryFaultyTankIsNamed) {
  Reading r(network(
      "[TANKS]\nT1 10 6 1 5 4\nT2 10 2 1 5 4\nT3 10 2 6 5 4\nT4 10 0.5 1 5 4\n"
      "T5 10 2 1 5 4 0 VC\nT6 10 2 1 12 4 0 VC\nT7 10 2 2 2 4 0 VP\nR2 10 0 5 1 0\n"
      "T8 10 2 1 5 4 0 VF\nT9 10 2 1 5 4 0 VI\nT10 10 2 1 5 4 0 VD\n"
      "[CURVES]\nVC 1 10\nVC 10 100\nVP 2 5\nVF 1 100\nVF 10 10\nVI 1 -1e308\nVI 10 1e308\n"
      "VD 1 10\nVD 5 5\nVD 10 100\n"));
  EXPECT_EQ(r.code, 200);
  // T2 and T5 are sound; R2 is a reservoir (diameter 0) and not checked; T7's
  // one-point curve gives no span of levels to take a diameter from. T8's
  // volumes fall, so its mean cross-section is negative, and T9's overflows;
  // T10's dip between rising ends leaves it a diameter.
  EXPECT_EQ(r.report, gbkLines({"输入错误 225: 水池 T1存在不合理的最低/最高水位。", "输入错误 225: 水池 T3存在不合理的最低/最高水位。",
                                "输入错误 225: 水池 T4存在不合理的最低/最高水位。", "输入错误 225: 水池 T6存在不合理的最低/最高水位。",
                                "输入错误 225: 水池 T7存在不合理的最低/最高水位。", "输入错误 225: 水池 T8存在不合理的最低/最高水位。",
                                "输入错误 225: 水池 T9存在不合理的最低/最高水位。"}))
      << shown(r.report);
}

TEST(Elements, JunctionDemandsAndIds) {
  Reading r(network("[JUNCTIONS]\nJ5 10 -2.5 PA\nJ6 10\n[PIPES]\nJ5 J5 J6 10 12 100\n[PATTERNS]\nPA 1\n"));
  ASSERT_EQ(r.code, 0) << shown(r.report);
  const NodeRecord& j5 = r.pr.nodes[r.node("J5")];
  ASSERT_FALSE(j5.demands.empty());
  EXPECT_EQ(j5.demands.front().baseDemand, -2.5);
  EXPECT_EQ(j5.demands.front().pattern, 1);
  EXPECT_TRUE(r.pr.nodes[r.node("J6")].demands.empty());
  EXPECT_EQ(r.pr.links[r.link("J5")].fromNode, r.node("J5"));  // a link may share a node's ID
}
