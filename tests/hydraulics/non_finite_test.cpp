// A network whose coefficients cannot be finite is no result: values that
// take a pipe's resistance, minor loss or wall coefficient past the range
// of a double are refused by the reader (211) and by the setters (202,
// the old value kept), as are a tank's diameter and levels that give it no
// usable area or volume (209); a trial whose heads or flows are not finite,
// or beyond a float, ends the instant with 110, on both solvers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace {

using testutil::gbk;

std::string network(const std::string& secondPipe, const std::string& more = "") {
  return "[JUNCTIONS]\nJ1 10 50\nJ2 10 50\n[RESERVOIRS]\nR 100\n[PIPES]\nP1 R J1 1000 12 100\n" + secondPipe +
         "\n" + more + "[TIMES]\nDURATION 0\n";
}

struct Refused {
  const char* name;
  const char* pipe;     // the [PIPES] line of P2, or a [VALVES] section
  const char* more;     // other sections
  const char* code;     // the error
  const char* element;  // the link or node it names in the report
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class UnusableValues : public testing::TestWithParam<Refused> {};

TEST_P(UnusableValues, AreRefusedByTheReaderNamingTheLinkOrTank) {
  const Refused& c = GetParam();
  const std::string input = testutil::writeTemp("unusable.inp", network(c.pipe, c.more));
  const std::string report = testutil::tempPath("unusable.rpt");
  EXPECT_EQ(TKopen(input.c_str(), report.c_str(), ""), 200);
  TKclose();
  const std::string text = testutil::readFile(report);
  EXPECT_NE(text.find(gbk((std::string("输入错误 ") + c.code + ": 非法").c_str())), std::string::npos)
      << testutil::utf8(text);
  EXPECT_NE(text.find(gbk((std::string("数值对应于") + c.element + "。").c_str())), std::string::npos)
      << testutil::utf8(text);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, UnusableValues,
    testing::Values(
        // d^4.871 overflows: no resistance at all.
        Refused{"HugeDiameter", "P2 J1 J2 1000 1e100 100", "", "211", "管段 P2"},
        // d^4.871 underflows: an infinite resistance.
        Refused{"TinyDiameter", "P2 J1 J2 1000 1e-301 100", "", "211", "管段 P2"},
        Refused{"TinyRoughness", "P2 J1 J2 1000 10 1e-300", "", "211", "管段 P2"},
        Refused{"HugeDiameterDarcyWeisbach", "P2 J1 J2 1000 1e100 0.5", "[OPTIONS]\nHEADLOSS D-W\n", "211", "管段 P2"},
        // d^4 underflows too: minor losses on such a pipe cannot be held.
        Refused{"LossesOnATinyDiameter", "P2 J1 J2 1000 1e-300 100 5", "", "211", "管段 P2"},
        Refused{"ValveLossOnATinyDiameter", "[VALVES]\nV2 J1 J2 1e-300 TCV 5 2", "", "211", "管段 V2"},
        // log(e/d) = 0: the wall coefficient of the correlation is infinite.
        Refused{"RoughnessCorrelationOnRoughnessEqualToDiameter", "P2 J1 J2 1000 10 10",
                "[OPTIONS]\nHEADLOSS D-W\n[REACTIONS]\nROUGHNESS CORRELATION 1.5\n", "211", "管段 P2"},
        // d^2 underflows: no area, a reservoir in all but its input.
        Refused{"TinyTankDiameter", "P2 J1 J2 1000 10 100",
                "[TANKS]\nT 40 5 1 10 2.01e-299\n[PIPES]\nP3 J2 T 1000 10 100\n", "209", "节点 T"},
        // d^2 overflows, or the volume of its levels does.
        Refused{"HugeTankDiameter", "P2 J1 J2 1000 10 100",
                "[TANKS]\nT 40 5 1 10 1e160\n[PIPES]\nP3 J2 T 1000 10 100\n", "209", "节点 T"},
        Refused{"HugeTankVolume", "P2 J1 J2 1000 10 100",
                "[TANKS]\nT 40 5 1 1e200 1e150\n[PIPES]\nP3 J2 T 1000 10 100\n", "209", "节点 T"}),
    [](const testing::TestParamInfo<Refused>& c) { return std::string(c.param.name); });

struct Setting {
  const char* name;
  int link;  // P2 or the valve V3
  int code;
  float value;
};

void PrintTo(const Setting& c, std::ostream* os) { *os << c.name; }

class UnusableSetting : public testing::TestWithParam<Setting> {};

// A pipe of diameter 1e-55 has a resistance near the top of the range, a
// valve of 1e-75 a fourth power of its diameter near the bottom: these
// settings take them past, and are refused with every value kept.
TEST_P(UnusableSetting, IsRefusedAndChangesNothing) {
  const std::string input =
      testutil::writeTemp("setting.inp", network("P2 J1 J2 1000 1e-55 100", "[VALVES]\nV3 J1 J2 1e-75 TCV 0\n"));
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("setting.rpt").c_str(), ""), 0);
  const queltah::Project& pr = queltah::theProject();
  const int k = GetParam().link;
  const queltah::LinkRecord before = pr.links[k];
  EXPECT_EQ(TKsetlinkvalue(k, GetParam().code, GetParam().value), 202);
  const queltah::LinkRecord& after = pr.links[k];
  EXPECT_EQ(after.resistance, before.resistance);
  EXPECT_EQ(after.diameter, before.diameter);
  EXPECT_EQ(after.length, before.length);
  EXPECT_EQ(after.roughness, before.roughness);
  EXPECT_EQ(after.minorLoss, before.minorLoss);
  EXPECT_LE(TKsolveH(), 100);
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(Setters, UnusableSetting,
                         testing::Values(Setting{"Length", 2, TK_LENGTH, 3e38f}, Setting{"Roughness", 2, TK_ROUGHNESS, 1e-38f},
                                         Setting{"RoughnessAsSetting", 2, TK_INITSETTING, 1e-38f},
                                         Setting{"ValveMinorLoss", 3, TK_MINORLOSS, 3e38f}),
                         [](const testing::TestParamInfo<Setting>& c) { return std::string(c.param.name); });

class NonFiniteTrial : public testing::TestWithParam<int> {};

// What a diameter of 1e100 inches held before the reader refused it, put in
// place after the open: no resistance, and a starting flow whose powers
// overflow. The trial's flows are not numbers, and the instant fails.
TEST_P(NonFiniteTrial, EndsTheInstantWith110) {
  if (QTsetordering(GetParam()) != 0) GTEST_SKIP() << "the large-network path is not built in";
  const std::string input = testutil::writeTemp("nonfinite.inp", network("P2 J1 J2 1000 10 100"));
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("nonfinite.rpt").c_str(), ""), 0);
  queltah::LinkRecord& pipe = queltah::theProject().links[2];
  pipe.diameter = 1e100 / 12.0;
  pipe.resistance = 0.0;
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  int t = 0;
  EXPECT_EQ(TKrunH(&t), 110);
  TKcloseH();
  TKclose();
  QTsetordering(QT_ORDER_LITERAL);
}

INSTANTIATE_TEST_SUITE_P(Solvers, NonFiniteTrial, testing::Values(QT_ORDER_LITERAL, QT_ORDER_LARGE),
                         [](const testing::TestParamInfo<int>& c) {
                           return std::string(c.param == QT_ORDER_LARGE ? "Large" : "Literal");
                         });

// Demands a float cannot carry, read or set: the solution's doubles are
// finite, but its heads of 1e60 and more would reach the host, the output
// file and the report as inf. The instant ends with 110, on both solvers.
TEST(ResultsBeyondAFloat, EndTheInstantWith110) {
  const struct {
    const char* name;
    const char* more;  // sections of the input
    int (*edit)();     // a change after the open, if any
  } cases[] = {
      {"demand multiplier read", "[OPTIONS]\nDEMAND MULTIPLIER 1e30\n", nullptr},
      {"demand multiplier set", "", [] { return TKsetoption(TK_DEMANDMULT, 3e38f); }},
      {"base demand set", "", [] { return TKsetnodevalue(1, TK_BASEDEMAND, 1e30f); }},
      {"pattern factor set", "[PATTERNS]\nPAT 1\n",
       [] { return TKsetnodevalue(1, TK_PATTERN, 1) != 0 ? -1 : TKsetpatternvalue(1, 1, -1e30f); }},
  };
  for (const int solver : {QT_ORDER_LITERAL, QT_ORDER_LARGE}) {
    if (QTsetordering(solver) != 0) continue;  // the large-network path is not built in
    for (const auto& c : cases) {
      const std::string input = testutil::writeTemp("beyond.inp", network("P2 J1 J2 1000 10 100", c.more));
      ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("beyond.rpt").c_str(), ""), 0) << c.name;
      if (c.edit != nullptr) {
        ASSERT_EQ(c.edit(), 0) << c.name;
      }
      EXPECT_EQ(TKsolveH(), 110) << c.name << " on solver " << solver;
      TKclose();
    }
  }
  QTsetordering(QT_ORDER_LITERAL);
}

}  // namespace
