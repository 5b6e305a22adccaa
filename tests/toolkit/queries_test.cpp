// The query functions: what the input gave comes back in the user's units,
// results are read through the status of their link, and refused queries
// leave their documented neutral out-values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"
#include "toolkit_fixture.h"

using namespace toolkit_test;

namespace {

// ---------------------------------------------------------------- before open

TEST(QueriesBeforeOpen, EveryQueryReturns102WithItsPreset) {
  // The name labels a failure, call makes the query, and presetHeld checks afterwards what the
  // refused query left in its out-values.
  struct Case {
    const char* name;
    std::function<int()> call;
    std::function<bool()> presetHeld;
  };
  // Every out-value starts at 7, which is neither of the neutral values 0 and -1. A neutral value
  // found after the call was therefore written by the call, and a 7 that is still there means
  // nothing was written.
  int n = 7, k = 7, from = 7, to = 7, type = 7, l = 7, nd = 7, q = 7, trace = 7;
  float v = 7.0f, s = 7.0f, level = 7.0f;
  char id[32] = "untouched";
  // The lambdas capture the locals above by reference, so each call writes to the same variables
  // that its check reads. The loop must therefore reset them before every case.
  const std::vector<Case> cases = {
      {"count", [&] { return TKgetcount(0, &n); }, [&] { return n == 0; }},
      {"option", [&] { return TKgetoption(0, &v); }, [&] { return v == 0.0f; }},
      {"timeparam", [&] { return TKgettimeparam(0, &n); }, [&] { return n == 0; }},
      {"flowunits", [&] { return TKgetflowunits(&n); }, [&] { return n == -1; }},
      {"qualtype", [&] { return TKgetqualtype(&q, &trace); }, [&] { return trace == 0; }},
      {"control", [&] { return TKgetcontrol(1, &type, &l, &s, &nd, &level); },
       [&] { return type == 0 && l == 0 && nd == 0; }},
      {"patternindex", [&] { return TKgetpatternindex("P1", &n); }, [&] { return n == 0; }},
      {"patternid", [&] { return TKgetpatternid(1, id); }, [&] { return id[0] == '\0'; }},
      {"patternlen", [&] { return TKgetpatternlen(1, &n); }, [&] { return n == 7; }},  // no preset
      {"patternvalue", [&] { return TKgetpatternvalue(1, 1, &v); }, [&] { return v == 0.0f; }},
      {"nodeindex", [&] { return TKgetnodeindex("J1", &n); }, [&] { return n == 0; }},
      {"nodeid", [&] { return TKgetnodeid(1, id); }, [&] { return id[0] == '\0'; }},
      {"nodetype", [&] { return TKgetnodetype(1, &k); }, [&] { return k == -1; }},
      {"nodevalue", [&] { return TKgetnodevalue(1, 0, &v); }, [&] { return v == 0.0f; }},
      {"linkindex", [&] { return TKgetlinkindex("P1", &n); }, [&] { return n == 0; }},
      {"linkid", [&] { return TKgetlinkid(1, id); }, [&] { return id[0] == '\0'; }},
      {"linktype", [&] { return TKgetlinktype(1, &k); }, [&] { return k == -1; }},
      {"linknodes", [&] { return TKgetlinknodes(1, &from, &to); },
       [&] { return from == 0 && to == 0; }},
      {"linkvalue", [&] { return TKgetlinkvalue(1, 0, &v); }, [&] { return v == 0.0f; }},
  };
  for (const Case& c : cases) {
    // Several cases share n, k, v and id. Without this reset, a 0 left by one query would satisfy
    // the check of the next even if that one wrote nothing.
    n = k = from = to = type = l = nd = q = trace = 7;
    v = s = level = 7.0f;
    std::strcpy(id, "untouched");
    EXPECT_EQ(c.call(), 102) << c.name;
    EXPECT_TRUE(c.presetHeld()) << c.name;
  }
  // The version is the one query here that needs no open network: it returns 0 where the others
  // return 102.
  int version = 0;
  EXPECT_EQ(TKgetversion(&version), 0);
  EXPECT_EQ(version, 20012);
}

// ---------------------------------------------------------------- ID buffers

// An ID getter writes the ID and its zero, nothing more: a buffer of the
// ID's length + 1 keeps its canary, and a heap buffer of exactly that size
// (or of TK_MAXID + 1 for a 31-character ID) shows any overrun under the
// address sanitizer.
TEST(IdBuffers, GettersWriteOnlyTheIdAndItsZero) {
  // The longest ID allowed, since it fills all TK_MAXID characters. The network uses it for a
  // junction, a pipe and a pattern, each beside an element with a one-letter ID, so both extremes
  // of length are read back.
  const std::string longId(TK_MAXID, 'x');
  const std::string text = "[JUNCTIONS]\nJ 10 1 " + longId + "\n" + longId + " 10 1\n" +
                           "[RESERVOIRS]\nR 100\n[PIPES]\nP J R 100 10 100\n" + longId +
                           " J " + longId + " 100 10 100\n[PATTERNS]\n" + longId +
                           " 1\nA 1\n[END]\n";
  ASSERT_EQ(openNetwork("id_buffers", text), 0);
  using Getter = int (*)(int, char*);
  // The three getters share one signature, so a plain function pointer lets a single loop test
  // them all.
  struct Case {
    const char* getter;
    Getter get;
    int index;
    std::string id;
  };
  // Indices follow the order of the input lines. Junction J and pipe P come first in their
  // sections, but the long ID is the first line of [PATTERNS], so there it has index 1 and A has
  // index 2.
  const Case cases[] = {
      {"nodeid", TKgetnodeid, 1, "J"},          {"nodeid", TKgetnodeid, 2, longId},
      {"linkid", TKgetlinkid, 1, "P"},          {"linkid", TKgetlinkid, 2, longId},
      {"patternid", TKgetpatternid, 2, "A"},    {"patternid", TKgetpatternid, 1, longId},
  };
  for (const Case& c : cases) {
    // Room for the ID, its zero and eight canary characters. For "J" that is 1 + 1 + 8 = 10 bytes,
    // and bytes 2 to 9 must still be '#' after the call.
    std::vector<char> canaried(c.id.size() + 1 + 8, '#');
    EXPECT_EQ(c.get(c.index, canaried.data()), 0) << c.getter << " " << c.index;
    EXPECT_EQ(std::string(canaried.data()), c.id) << c.getter;
    // The string is built from a pair of iterators, not from a char pointer, so a stray zero
    // written among the canaries is compared too instead of ending the string early.
    EXPECT_EQ(std::string(canaried.begin() + c.id.size() + 1, canaried.end()), "########")
        << c.getter << " " << c.index << " wrote past the ID's zero";

    // On the heap and with no spare byte, so that one character too many lands outside the
    // allocation, where the sanitizer reports it.
    auto exact = std::make_unique<char[]>(c.id.size() + 1);
    EXPECT_EQ(c.get(c.index, exact.get()), 0);
    EXPECT_EQ(std::string(exact.get()), c.id);
    // The buffer size a host would use for any ID. A getter that filled it to a fixed length would
    // pass here, but not with the shorter buffers above.
    auto largest = std::make_unique<char[]>(TK_MAXID + 1);
    EXPECT_EQ(c.get(c.index, largest.get()), 0);
    EXPECT_EQ(std::string(largest.get()), c.id);
  }
  TKclose();
}

// ---------------------------------------------------------------- fixture

class QueriesTest : public ::testing::TestWithParam<Units> {
 protected:
  // Each test opens its own copy of the network, so a test may write into the project without
  // affecting the next. If the open fails, the assertion is fatal and googletest skips the test
  // body.
  void SetUp() override { ASSERT_EQ(openNetwork(GetParam().name, fixtureNetwork(GetParam())), 0); }
  // Runs even after a failed SetUp, so no network stays open for a later test, such as the one
  // that expects 102 from every query.
  void TearDown() override { TKclose(); }
  // Any flow unit other than GPM counts as metric, so a new variant in another US unit would need
  // a change here.
  bool metric() const { return std::string(GetParam().flow) != "GPM"; }
};

TEST_P(QueriesTest, CountsIdsTypesAndEnds) {
  // The 16 nodes are 12 junctions and 4 storage nodes, which is why R1 has index 13 below.
  // TK_TANKCOUNT covers reservoirs as well as tanks.
  const std::vector<std::pair<int, int>> counts = {
      {TK_NODECOUNT, 16}, {TK_TANKCOUNT, 4}, {TK_LINKCOUNT, 18},
      {TK_PATCOUNT, 2},   {TK_CURVECOUNT, 3}, {TK_CONTROLCOUNT, 4}};
  for (auto [code, expected] : counts) {
    int n = -1;
    EXPECT_EQ(TKgetcount(code, &n), 0);
    EXPECT_EQ(n, expected) << "count code " << code;
  }
  int n = -1;
  // An unknown count code is refused with 251. As n was -1 before the call, the 0 must have been
  // written by it.
  EXPECT_EQ(TKgetcount(6, &n), 251);
  EXPECT_EQ(n, 0);

  struct NodeCase {
    const char* id;
    int type;
  };
  for (NodeCase c : {NodeCase{"J1", TK_JUNCTION}, NodeCase{"J12", TK_JUNCTION},
                     NodeCase{"R2", TK_RESERVOIR}, NodeCase{"T2", TK_TANK}}) {
    // The type starts at -9 because -1 is what a refused type query writes. A call that wrote
    // nothing and one that was refused can then be told apart.
    int i = node(c.id), type = -9;
    char id[32] = {};
    ASSERT_GT(i, 0) << c.id;
    EXPECT_EQ(TKgetnodetype(i, &type), 0);
    EXPECT_EQ(type, c.type) << c.id;
    EXPECT_EQ(TKgetnodeid(i, id), 0);
    EXPECT_STREQ(id, c.id);
  }
  // Storage nodes follow every junction.
  EXPECT_EQ(node("R1"), 13);
  // The last of the 16 nodes.
  EXPECT_EQ(node("T2"), 16);

  struct LinkCase {
    const char* id;
    int type;
    const char* from;
    const char* to;
  };
  // One link of each of the nine types. P3 shows that a pipe with a check valve has a type of its
  // own and does not read as TK_PIPE.
  for (LinkCase c : {LinkCase{"P3", TK_CVPIPE, "J2", "J3"}, LinkCase{"P1", TK_PIPE, "R1", "J1"},
                     LinkCase{"PU1", TK_PUMP, "R2", "J5"}, LinkCase{"V1", TK_PRV, "J4", "J6"},
                     LinkCase{"V2", TK_PSV, "J7", "J8"}, LinkCase{"V3", TK_PBV, "J9", "J10"},
                     LinkCase{"V4", TK_FCV, "J11", "J12"}, LinkCase{"V5", TK_TCV, "J3", "J9"},
                     LinkCase{"V6", TK_GPV, "J2", "J6"}}) {
    int i = link(c.id), type = -9, from = -1, to = -1;
    char id[32] = {};
    ASSERT_GT(i, 0) << c.id;
    EXPECT_EQ(TKgetlinktype(i, &type), 0);
    EXPECT_EQ(type, c.type) << c.id;
    EXPECT_EQ(TKgetlinkid(i, id), 0);
    EXPECT_STREQ(id, c.id);
    EXPECT_EQ(TKgetlinknodes(i, &from, &to), 0);
    // The call gives node indices, so the expected end IDs are looked up first. The order matters:
    // from is the start node as the input names it, not the upstream end of the current flow.
    EXPECT_EQ(from, node(c.from)) << c.id;
    EXPECT_EQ(to, node(c.to)) << c.id;
  }
}

TEST_P(QueriesTest, IndexAndRangeRefusalsKeepPresets) {
  // The value 5 is no neutral value, so each 0 or -1 found below was written by the refused call.
  // It is set again before each query for that reason.
  int i = 5;
  EXPECT_EQ(TKgetnodeindex("J99", &i), 203);
  EXPECT_EQ(i, 0);
  i = 5;
  EXPECT_EQ(TKgetlinkindex("j1", &i), 204);  // IDs are case-sensitive
  EXPECT_EQ(i, 0);
  i = 5;
  EXPECT_EQ(TKgetpatternindex("P3", &i), 205);
  EXPECT_EQ(i, 0);
  i = 5;
  EXPECT_EQ(TKgetpatternindex("", &i), 205);  // pattern 0 is not searched
  EXPECT_EQ(i, 0);
  EXPECT_EQ(TKgetpatternindex("P2", &i), 0);
  EXPECT_EQ(i, 2);

  char id[32] = "x";
  int t = 5, from = 5, to = 5, len = 77;
  float v = 5.0f;
  // Indices start at 1, so 0 is below the range and 17 is one past the 16 nodes.
  for (int bad : {0, 17, -1}) {
    std::strcpy(id, "x");
    EXPECT_EQ(TKgetnodeid(bad, id), 203);
    EXPECT_STREQ(id, "");
    t = 5;
    EXPECT_EQ(TKgetnodetype(bad, &t), 203);
    EXPECT_EQ(t, -1);
    v = 5.0f;
    EXPECT_EQ(TKgetnodevalue(bad, 0, &v), 203);
    EXPECT_EQ(v, 0.0f);
  }
  // One below and one above the 18 links.
  for (int bad : {0, 19}) {
    std::strcpy(id, "x");
    EXPECT_EQ(TKgetlinkid(bad, id), 204);
    EXPECT_STREQ(id, "");
    t = 5;
    EXPECT_EQ(TKgetlinktype(bad, &t), 204);
    EXPECT_EQ(t, -1);
    from = to = 5;
    EXPECT_EQ(TKgetlinknodes(bad, &from, &to), 204);
    EXPECT_EQ(from + to, 0);
    v = 5.0f;
    EXPECT_EQ(TKgetlinkvalue(bad, 0, &v), 204);
    EXPECT_EQ(v, 0.0f);
  }
  // The fixture has two patterns, so 3 is the first index past them.
  for (int bad : {0, 3}) {
    std::strcpy(id, "x");
    EXPECT_EQ(TKgetpatternid(bad, id), 205);
    EXPECT_STREQ(id, "");
    len = 77;
    EXPECT_EQ(TKgetpatternlen(bad, &len), 205);
    EXPECT_EQ(len, 77);  // no preset
    EXPECT_EQ(TKgetpatternvalue(bad, 1, &v), 205);
  }
  // Periods outside the pattern.
  for (int period : {0, 4, -1}) {
    // P1 has three multipliers and its periods count from 1, so 0 and 4 lie just outside. The
    // pattern itself exists, so the code is 251 and not the 205 of a bad pattern index.
    v = 5.0f;
    EXPECT_EQ(TKgetpatternvalue(1, period, &v), 251) << period;
    EXPECT_EQ(v, 0.0f);
  }
  // Unknown codes.
  for (int code : {QT_DEMANDDEFICIT + 1, -1, 100}) {
    v = 5.0f;
    EXPECT_EQ(TKgetnodevalue(1, code, &v), 251) << code;
    EXPECT_EQ(v, 0.0f);
  }
  for (int code : {14, -1}) {
    v = 5.0f;
    EXPECT_EQ(TKgetlinkvalue(1, code, &v), 251) << code;
    EXPECT_EQ(v, 0.0f);
  }
  for (int code : {11, -1}) {
    v = 5.0f;
    EXPECT_EQ(TKgetoption(code, &v), 251);
    EXPECT_EQ(v, 0.0f);
  }
  for (int code : {10, -1}) {
    t = 5;
    EXPECT_EQ(TKgettimeparam(code, &t), 251);
    EXPECT_EQ(t, 0);
  }
  int type = 5, l = 5, n = 5;
  float s = 5, level = 5;
  // The network has four controls, so 5 is one past the last.
  for (int bad : {0, 5}) {
    EXPECT_EQ(TKgetcontrol(bad, &type, &l, &s, &n, &level), 241);
    EXPECT_EQ(type + l + n, 0);
  }
}

TEST_P(QueriesTest, PatternsAsRead) {
  char id[32];
  int len = 0;
  ASSERT_EQ(TKgetpatternid(1, id), 0);
  EXPECT_STREQ(id, "P1");
  ASSERT_EQ(TKgetpatternlen(1, &len), 0);
  EXPECT_EQ(len, 3);
  const float p1[] = {1.0f, 1.2f, 0.8f};
  for (int k = 1; k <= 3; k++) {
    // Periods count from 1 and the array from 0, hence k - 1 in the comparison.
    float v = 0;
    EXPECT_EQ(TKgetpatternvalue(1, k, &v), 0);
    EXPECT_FLOAT_EQ(v, p1[k - 1]);
  }
}

// Node values as the input gave them, in the user's units.
TEST_P(QueriesTest, NodeValuesInUserUnits) {
  // The expected numbers are the same for every unit variant, because the input states them in the
  // user's own units. A value must therefore survive the conversion to internal units and back,
  // and a factor applied on one side only shows up as a mismatch.
  struct Case {
    const char* id;
    int code;
    double expected;
  };
  const double tankDiameter = 30.0;
  // Some rows hold neutral answers that are not errors: a reservoir has base demand and tank level
  // 0, a junction has tank diameter and maximum level 0, and a node without a mixing zone reads a
  // mixing fraction of 1.
  const std::vector<Case> cases = {
      {"J1", TK_ELEVATION, 100},     {"T1", TK_ELEVATION, 150},
      {"J1", TK_BASEDEMAND, 10},     {"J2", TK_BASEDEMAND, 6},  // first [DEMANDS] line
      {"J3", TK_BASEDEMAND, 0},      {"R1", TK_BASEDEMAND, 0},
      {"J1", TK_PATTERN, 1},         {"J2", TK_PATTERN, 2},
      {"R2", TK_PATTERN, 1},         {"J3", TK_EMITTER, 0.5},
      {"J1", TK_EMITTER, 0},         {"J1", TK_INITQUAL, 0.5},
      {"T1", TK_INITQUAL, 1.5},      {"J1", TK_SOURCEQUAL, 1.5},
      {"J1", TK_SOURCEPAT, 1},       {"J1", TK_SOURCETYPE, TK_CONCEN},
      {"T1", TK_TANKLEVEL, 10},      {"R1", TK_TANKLEVEL, 0},
      {"J1", TK_INITVOLUME, 0},      {"T1", TK_MIXMODEL, TK_MIX2},
      {"T1", TK_TANKDIAM, tankDiameter}, {"T1", TK_MINLEVEL, 2},
      {"T1", TK_MAXLEVEL, 20},       {"T2", TK_VOLCURVE, 3},
      {"T1", TK_MIXFRACTION, 0.25},  {"J1", TK_MIXFRACTION, 1},
      {"T2", TK_MIXFRACTION, 1},     {"T1", TK_TANK_KBULK, -0.75},
      {"J5", TK_TANKDIAM, 0},        {"J5", TK_MAXLEVEL, 0},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(sameValue(c.expected, nodeValue(node(c.id), c.code))) << c.id << " code " << c.code;

  // Volumes of the cylinder T1 (level 2..20 ft or m, diameter 30) and of
  // the curve tank T2 (levels 1, 5, 15 on a 0/10/20 -> 0/1000/3000 curve).
  const double area = 3.14159265358979 / 4.0 * tankDiameter * tankDiameter;
  // The base area is about 706.86, so the minimum volume is 2 * 706.86 = 1413.7. The initial
  // volume uses level 10, and the mixing zone is a quarter of the volume at the maximum level 20,
  // about 3534.3.
  EXPECT_TRUE(sameValue(2 * area, nodeValue(node("T1"), TK_MINVOLUME)));
  EXPECT_TRUE(sameValue(10 * area, nodeValue(node("T1"), TK_INITVOLUME)));
  EXPECT_TRUE(sameValue(0.25 * 20 * area, nodeValue(node("T1"), TK_MIXZONEVOL)));
  // The first stretch of the curve rises by 1000 over 10 units of level, so level 1 gives 100 and
  // level 5 gives 500.
  EXPECT_TRUE(sameValue(100, nodeValue(node("T2"), TK_MINVOLUME)));
  EXPECT_TRUE(sameValue(500, nodeValue(node("T2"), TK_INITVOLUME)));

  float v = 5.0f;
  // The tank level is stricter than the other tank codes: a junction is refused with 251, where
  // its tank diameter or initial volume simply reads 0.
  EXPECT_EQ(TKgetnodevalue(node("J1"), TK_TANKLEVEL, &v), 251);
  EXPECT_EQ(v, 0.0f);
  // These codes are valid, but J2 has no quality source, so the answer is 240 and not the 251 of
  // an unknown code. J1 above has a source and answers them.
  for (int code : {TK_SOURCEQUAL, TK_SOURCEPAT, TK_SOURCETYPE, TK_SOURCEMASS}) {
    v = 5.0f;
    EXPECT_EQ(TKgetnodevalue(node("J2"), code, &v), 240) << code;
    EXPECT_EQ(v, 0.0f);
  }
}

TEST_P(QueriesTest, LinkValuesInUserUnits) {
  struct Case {
    const char* id;
    int code;
    double expected;
  };
  // What the initial setting means depends on the link: for pipe P2 it is the roughness, 110, and
  // for pump PU1 the speed, 1. Properties that a link type lacks, such as a pump's diameter or a
  // valve's roughness, read 0 without an error.
  const std::vector<Case> cases = {
      {"P2", TK_DIAMETER, 10},     {"V1", TK_DIAMETER, 6},     {"PU1", TK_DIAMETER, 0},
      {"P2", TK_LENGTH, 500},      {"P2", TK_ROUGHNESS, 110},  {"V1", TK_ROUGHNESS, 0},
      {"PU1", TK_ROUGHNESS, 0},    {"P2", TK_MINORLOSS, 0.5},  {"V5", TK_MINORLOSS, 0.4},
      {"P1", TK_MINORLOSS, 0},     {"PU1", TK_MINORLOSS, 0},   {"P2", TK_INITSTATUS, 1},
      {"P10", TK_INITSTATUS, 0},   {"P2", TK_INITSETTING, 110}, {"V1", TK_INITSETTING, 30},
      {"V2", TK_INITSETTING, 20},  {"V3", TK_INITSETTING, 5},  {"V4", TK_INITSETTING, 50},
      {"V5", TK_INITSETTING, 2},   {"V6", TK_INITSETTING, 2},  {"PU1", TK_INITSETTING, 1},
      {"P2", TK_KBULK, -0.5},      {"P2", TK_KWALL, -0.25},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(sameValue(c.expected, linkValue(link(c.id), c.code))) << c.id << " code " << c.code;
}

TEST_P(QueriesTest, OptionsTimesAndQualityType) {
  struct Option {
    int code;
    double expected;
  };
  for (Option o : {Option{TK_TRIALS, 200}, Option{TK_ACCURACY, 0.001}, Option{TK_TOLERANCE, 0.01},
                   Option{TK_EMITEXPON, 0.5}, Option{TK_DEMANDMULT, 1.0}, Option{QT_DEMANDMODEL, QT_DDA},
                   Option{QT_MINPRESSURE, 0}, Option{QT_REQPRESSURE, 0.1}, Option{QT_PRESSEXPON, 0.5},
                   Option{QT_HEADERROR, 0}, Option{QT_FLOWCHANGE, 0}}) {
    float v = -1;
    EXPECT_EQ(TKgetoption(o.code, &v), 0);
    EXPECT_TRUE(sameValue(o.expected, v)) << "option " << o.code;
  }
  struct Time {
    int code;
    int expected;
  };
  // Times are in whole seconds: 86400 is 24 hours, and the quality step of 360 is a tenth of the
  // hydraulic step. TK_PERIODS is 0 because the network has been opened but not solved.
  for (Time t : {Time{TK_DURATION, 86400}, Time{TK_HYDSTEP, 3600}, Time{TK_QUALSTEP, 360},
                 Time{TK_PATTERNSTEP, 3600}, Time{TK_PATTERNSTART, 0}, Time{TK_REPORTSTEP, 3600},
                 Time{TK_REPORTSTART, 0}, Time{TK_RULESTEP, 300}, Time{TK_STATISTIC, 0},
                 Time{TK_PERIODS, 0}}) {
    int v = -1;
    EXPECT_EQ(TKgettimeparam(t.code, &v), 0);
    EXPECT_EQ(v, t.expected) << "time code " << t.code;
  }
  int units = -1, q = -1, trace = -1;
  EXPECT_EQ(TKgetflowunits(&units), 0);
  // The variants are taken to be GPM, LPS or CMH; any other flow unit would be expected to read as
  // TK_CMH.
  EXPECT_EQ(units, metric() ? (std::string(GetParam().flow) == "LPS" ? TK_LPS : TK_CMH) : TK_GPM);
  // The trace node is 0 because the analysis is of a chemical, which has no node to trace.
  EXPECT_EQ(TKgetqualtype(&q, &trace), 0);
  EXPECT_EQ(q, TK_CHEM);
  EXPECT_EQ(trace, 0);
}

TEST_P(QueriesTest, ControlsInUserUnits) {
  struct Case {
    int type;
    const char* link;
    double setting;
    const char* node;  // nullptr: a time control
    double level;
  };
  // In the order of the input, as entry c is compared with control c + 1. A status comes back as a
  // setting of 0 or 1, and times come back in seconds, so 6 hours reads 21600 and 22 hours reads
  // 79200.
  const std::vector<Case> cases = {
      {TK_HILEVEL, "P6", 0, "T1", 18},   // status CLOSED; tank level
      {TK_LOWLEVEL, "PU1", 1.2, "J4", 20},  // pump speed; junction pressure
      {TK_TIMER, "V1", 35, nullptr, 6 * 3600},  // PRV setting in pressure units
      {TK_TIMEOFDAY, "V4", 1, nullptr, 22 * 3600},  // status OPEN
  };
  for (size_t c = 0; c < cases.size(); c++) {
    int type = -1, l = -1, n = -1;
    float s = -1, level = -1;
    ASSERT_EQ(TKgetcontrol(static_cast<int>(c + 1), &type, &l, &s, &n, &level), 0);
    EXPECT_EQ(type, cases[c].type) << c;
    EXPECT_EQ(l, link(cases[c].link)) << c;
    // A control that depends on time has no node and must give index 0.
    EXPECT_EQ(n, cases[c].node ? node(cases[c].node) : 0) << c;
    EXPECT_TRUE(sameValue(cases[c].setting, s)) << "control " << c + 1;
    EXPECT_TRUE(sameValue(cases[c].level, level)) << "control " << c + 1;
  }
}

// Results are read through the link's current status: a closed link shows
// no flow, velocity or head loss whatever its flow holds.
TEST_P(QueriesTest, ResultsFollowCurrentState) {
  // The test writes results straight into the project instead of solving, so every expected value
  // follows from numbers chosen here. The project holds them in internal units, with heads in
  // feet, and the queries must apply the unit factors.
  queltah::Project& pr = queltah::theProject();
  const int p2 = link("P2"), pump = link("PU1"), prv = link("V1");
  const int j1 = node("J1"), j2 = node("J2"), r2 = node("R2"), j5 = node("J5");
  const double flowFactor = pr.unitFactors[queltah::FLOW];
  const double headFactor = pr.unitFactors[queltah::HEAD];
  // P2 has diameter 10 in the user's units. With GPM that is 10 inches, or 0.833 ft.
  const double dFeet = 10.0 / pr.unitFactors[queltah::DIAMETER];

  pr.nodeHead[j1] = 150.0;
  pr.nodeHead[j2] = 160.0;  // P2 flows backwards
  pr.nodeHead[r2] = 180.0;
  pr.nodeHead[j5] = 230.0;  // the pump adds 50 ft
  pr.linkFlow[p2] = -0.5;
  pr.linkFlow[pump] = 0.3;
  pr.nodeDemand[j1] = 0.25;
  pr.nodeQuality[j1] = 2.0;

  // The flow of -0.5 and the 10 ft head difference stay in place throughout the loop, so the zeros
  // can only come from the status.
  for (uint8_t closed : {queltah::XHEAD, queltah::TEMPCLOSED, queltah::CLOSED}) {
    pr.linkStatus[p2] = closed;
    for (int code : {TK_FLOW, TK_VELOCITY, TK_HEADLOSS, TK_STATUS, TK_ENERGY})
      EXPECT_EQ(linkValue(p2, code), 0.0f) << "status " << int(closed) << " code " << code;
  }
  // The loop leaves P2 closed, so it must be opened again before its results can be read.
  pr.linkStatus[p2] = queltah::OPEN;
  pr.linkStatus[pump] = queltah::OPEN;
  // The flow keeps its sign, while velocity and head loss below are positive although the pipe
  // runs backwards. With GPM the velocity is 0.5 / (0.7854 * 0.833 * 0.833), about 0.92 ft/s.
  EXPECT_TRUE(sameValue(-0.5 * flowFactor, linkValue(p2, TK_FLOW)));
  EXPECT_TRUE(sameValue(0.5 / (0.7853981635 * dFeet * dFeet) * pr.unitFactors[queltah::VELOCITY],
                        linkValue(p2, TK_VELOCITY)));
  EXPECT_TRUE(sameValue(10.0 * pr.unitFactors[queltah::HEADLOSS], linkValue(p2, TK_HEADLOSS)));
  EXPECT_EQ(linkValue(p2, TK_STATUS), 1.0f);
  // A pump's head loss keeps its sign, and the gain from 180 to 230 ft reads as -50. Its velocity
  // is 0, as a pump has no diameter.
  EXPECT_TRUE(sameValue(-50.0 * pr.unitFactors[queltah::HEADLOSS], linkValue(pump, TK_HEADLOSS)));
  EXPECT_EQ(linkValue(pump, TK_VELOCITY), 0.0f);
  EXPECT_GT(linkValue(pump, TK_ENERGY), 0.0f);

  EXPECT_TRUE(sameValue(0.25 * flowFactor, nodeValue(j1, TK_DEMAND)));
  EXPECT_TRUE(sameValue(150.0 * headFactor, nodeValue(j1, TK_HEAD)));
  EXPECT_TRUE(sameValue(2.0 * pr.unitFactors[queltah::QUALITY], nodeValue(j1, TK_QUALITY)));
  // Read from the project because it is needed in feet. In the metric variants J1's elevation of
  // 100 m is about 328 ft, above the head of 150, so the expected pressure is negative there.
  const double elevation = pr.nodes[j1].elevation;
  EXPECT_TRUE(sameValue((150.0 - elevation) * pr.unitFactors[queltah::PRESSURE],
                        nodeValue(j1, TK_PRESSURE)));

  // A valve's current setting: none reads 0, a setting in pressure units.
  pr.linkStatus[prv] = queltah::ACTIVE;
  // The internal marker for a valve without a setting must not reach the host as a number.
  pr.linkSetting[prv] = queltah::kMissing;
  EXPECT_EQ(linkValue(prv, TK_SETTING), 0.0f);
  pr.linkSetting[prv] = 40.0;
  EXPECT_TRUE(sameValue(40.0 * pr.unitFactors[queltah::PRESSURE], linkValue(prv, TK_SETTING)));
}

// Runs every TEST_P above once for each unit variant.
INSTANTIATE_TEST_SUITE_P(Units, QueriesTest, ::testing::ValuesIn(unitVariants()), unitsName);

}  // namespace
