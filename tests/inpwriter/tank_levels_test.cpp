// A cylindrical tank whose levels and diameter a host sets, in any order
// that keeps the levels in order, on a tank it added or on one read from a
// file, saves as a tank line that reopens to the same levels, diameter and
// minimum volume; an added tank keeps a whole mixing zone. A level that
// would put them out of order is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace {

const char* const kNet =
    "[JUNCTIONS]\nJ 0 10\n[RESERVOIRS]\nR 100\n[TANKS]\nT 0 5 2 12 30\n"
    "[PIPES]\nP1 R J 1000 12 100\nP2 J T 1000 12 100\n";

struct Setter {
  int code;
  double value;
};
const Setter kMin{TK_MINLEVEL, 1}, kInit{TK_TANKLEVEL, 8}, kMax{TK_MAXLEVEL, 20}, kDiam{TK_TANKDIAM, 10};

struct Case {
  const char* name;
  bool added;  // a tank the host adds, else the file's tank
  std::vector<Setter> order;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const int kCodes[] = {TK_MINLEVEL, TK_TANKLEVEL, TK_MAXLEVEL, TK_TANKDIAM, TK_MINVOLUME, TK_MIXFRACTION};

std::vector<float> tankValues(int i) {
  std::vector<float> v;
  for (int code : kCodes) {
    float x = -1;
    EXPECT_EQ(TKgetnodevalue(i, code, &x), 0) << "code " << code;
    v.push_back(x);
  }
  return v;
}

class TankLevels : public testing::TestWithParam<Case> {};

TEST_P(TankLevels, SaveAndReopenToTheSameTank) {
  const Case& c = GetParam();
  const std::string inp = testutil::writeTemp(std::string("tank_") + c.name + ".inp", kNet);
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("tank.rpt").c_str(), ""), 0);
  int i = 0;
  if (c.added) {
    ASSERT_EQ(QTaddnode("NEW", TK_TANK, &i), 0);
  } else {
    ASSERT_EQ(TKgetnodeindex("T", &i), 0);
  }
  for (const Setter& s : c.order) ASSERT_EQ(TKsetnodevalue(i, s.code, static_cast<float>(s.value)), 0);
  const std::vector<float> held = tankValues(i);
  EXPECT_FLOAT_EQ(held[0], 1);
  EXPECT_FLOAT_EQ(held[1], 8);
  EXPECT_FLOAT_EQ(held[2], 20);
  EXPECT_FLOAT_EQ(held[3], 10);
  if (c.added) EXPECT_FLOAT_EQ(held[5], 1);
  const std::string saved = testutil::tempPath(std::string("tank_") + c.name + "_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();

  ASSERT_EQ(TKopen(saved.c_str(), testutil::tempPath("tank2.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKgetnodeindex(c.added ? "NEW" : "T", &i), 0);
  const std::vector<float> back = tankValues(i);
  TKclose();
  // A tank read from a file keeps its mixing-zone volume when its maximum
  // moves, so its fraction is only compared for the added tank.
  for (size_t k = 0; k < held.size(); k++)
    if (c.added || kCodes[k] != TK_MIXFRACTION) EXPECT_NEAR(back[k], held[k], 1e-4 * (1 + std::fabs(held[k]))) << "code " << kCodes[k];
}

// A level that would put a tank's levels out of order (lowest, initial,
// highest), as no input may hold them, is refused with 202 and changes
// nothing: the tank runs, saves and reopens as it was. Levels out of order
// all the same (here put in place behind the setters) are not saved as a
// file that would not reopen (225).
TEST(TankLevelsOutOfOrder, AreRefusedAndNotSaved) {
  const std::string inp = testutil::writeTemp("tank_order.inp", kNet);
  const std::string saved = testutil::tempPath("tank_order_saved.inp");
  const struct {
    const char* name;
    bool added;  // on a tank the host adds (all levels 0), else the file's (5 in 2 .. 12)
    Setter set;
  } cases[] = {
      {"lowest above the initial level", false, {TK_MINLEVEL, 6}},
      {"highest below the initial level", false, {TK_MAXLEVEL, 4}},
      {"lowest above the highest", false, {TK_MINLEVEL, 1e20}},
      {"lowest first on an added tank", true, {TK_MINLEVEL, 1}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("tank_order.rpt").c_str(), ""), 0);
    int i = 0;
    if (c.added) {
      ASSERT_EQ(QTaddnode("NEW", TK_TANK, &i), 0);
      ASSERT_EQ(TKsetnodevalue(i, TK_TANKDIAM, 10), 0);
    } else {
      ASSERT_EQ(TKgetnodeindex("T", &i), 0);
    }
    const std::vector<float> before = tankValues(i);
    EXPECT_EQ(TKsetnodevalue(i, c.set.code, static_cast<float>(c.set.value)), 202) << c.name;
    EXPECT_EQ(tankValues(i), before) << c.name;
    EXPECT_LE(TKsolveH(), 6) << c.name;
    EXPECT_EQ(TKsaveinpfile(saved.c_str()), 0) << c.name;
    TKclose();
    EXPECT_EQ(TKopen(saved.c_str(), testutil::tempPath("tank_order2.rpt").c_str(), ""), 0) << c.name;
    TKclose();
  }

  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("tank_order.rpt").c_str(), ""), 0);
  queltah::Project& pr = queltah::theProject();
  queltah::TankRecord& tank = pr.tanks[pr.tankCount];
  tank.minHead = tank.initHead + 1.0;
  std::remove(saved.c_str());
  EXPECT_EQ(TKsaveinpfile(saved.c_str()), 225);
  EXPECT_FALSE(testutil::fileExists(saved));
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TankLevels,
    testing::Values(Case{"NewMaxInitDiamMin", true, {kMax, kInit, kDiam, kMin}},
                    Case{"NewDiamMaxInitMin", true, {kDiam, kMax, kInit, kMin}},
                    Case{"NewMaxInitMinDiam", true, {kMax, kInit, kMin, kDiam}},
                    Case{"FileMinInitMaxDiam", false, {kMin, kInit, kMax, kDiam}},
                    Case{"FileDiamMaxMinInit", false, {kDiam, kMax, kMin, kInit}},
                    Case{"FileMaxInitMinDiam", false, {kMax, kInit, kMin, kDiam}}),
    [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// A [RESERVOIRS] line of six fields is a tank line; of diameter 0 it holds a
// reservoir that keeps its levels. A minimum level of -0 there leaves a
// minimum volume of -0, which must not be written as "-0.0000" the first
// time and "0.0000" after a reopen: the saved file must save to itself.
TEST(ZeroDiameterTankLine, WithAMinimumLevelOfMinusZeroSavesToItself) {
  const std::string inp = testutil::writeTemp(
      "negative_zero.inp", "[JUNCTIONS]\nA 0 5\nB 83\n[RESERVOIRS]\nT 4 0 -0 10 0\n[PIPES]\n4 A T 5 10 1\n3 A B 6 8 1\n");
  const std::string rpt = testutil::tempPath("negative_zero.rpt");
  const std::string first = testutil::tempPath("negative_zero_1.inp");
  const std::string second = testutil::tempPath("negative_zero_2.inp");
  ASSERT_EQ(TKopen(inp.c_str(), rpt.c_str(), ""), 0);
  ASSERT_EQ(TKsaveinpfile(first.c_str()), 0);
  TKclose();
  ASSERT_EQ(TKopen(first.c_str(), rpt.c_str(), ""), 0);
  ASSERT_EQ(TKsaveinpfile(second.c_str()), 0);
  TKclose();
  const std::string text = testutil::readFile(first);
  EXPECT_EQ(text.find("-0.0000"), std::string::npos) << text;
  EXPECT_EQ(text, testutil::readFile(second));
}

}  // namespace
