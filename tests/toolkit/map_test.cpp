// Map coordinates and vertices (read, set, saved and reopened) and the
// whole-table value queries of queltah_projects.h.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"
#include "toolkit_fixture.h"

using namespace toolkit_test;

namespace {

// Stands for a position that is not there: reading such a node gives NaN in both values, and
// setting both to NaN removes a position.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fixture with map sections: lines naming no element, or holding no
// number, are passed over; T2 has no position.
std::string mapNetwork() {
  std::string text = fixtureNetwork(unitVariants()[0]);
  // J3 fails on its first number and J4 lacks its second. T1 at 0 0 is a real position, not a
  // missing one. The NOSUCH lines also serve later as a marker, showing whether a save copied the
  // input's text or wrote the sections anew.
  const std::string sections =
      "[COORDINATES]\n"
      "J1 10.5 -20.25\n"
      "J2 1e6 0.1\n"
      "NOSUCH 1 2\n"
      "J3 abc 4\n"
      "J4 7\n"
      "R1 -3 4\n"
      "T1 0 0\n"
      "[VERTICES]\n"
      "P2 1 2\n"
      "P2 3 4\n"
      "P2 5 6\n"
      "NOSUCH 1 1\n"
      "P3 x 1\n"
      "V1 -1.5 2.5\n";
  text.insert(text.find("[END]"), sections);
  return text;
}

struct Point {
  double x, y;
};

Point coord(const char* id) {
  // The start value is an ordinary number, so a NaN in the result must have been written by the
  // call and cannot be a leftover.
  Point p{-1, -1};
  EXPECT_EQ(QTgetcoord(node(id), &p.x, &p.y), 0) << id;
  return p;
}

std::vector<Point> vertices(const char* id) {
  // If the count call fails, n stays -1 and the loop is skipped, so the failure shows up once and
  // not again for every vertex. Vertices are numbered from 1 to n.
  int n = -1;
  EXPECT_EQ(QTgetvertexcount(link(id), &n), 0) << id;
  std::vector<Point> out;
  for (int v = 1; v <= n; ++v) {
    Point p{};
    EXPECT_EQ(QTgetvertex(link(id), v, &p.x, &p.y), 0) << id << " vertex " << v;
    out.push_back(p);
  }
  return out;
}

void expectPoints(const std::vector<Point>& expected, const std::vector<Point>& actual,
                  const char* what) {
  // ASSERT leaves this helper when the sizes differ, which keeps the loop from reading past the
  // shorter list. The test that called it carries on. The values are compared exactly, without a
  // tolerance.
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t v = 0; v < expected.size(); ++v) {
    EXPECT_EQ(expected[v].x, actual[v].x) << what << " vertex " << v + 1;
    EXPECT_EQ(expected[v].y, actual[v].y) << what << " vertex " << v + 1;
  }
}

TEST(Map, ReadsCoordinatesAndVerticesPassingOverLinesItCannotUse) {
  ASSERT_EQ(openNetwork("map_read", mapNetwork()), 0);
  EXPECT_EQ(coord("J1").x, 10.5);
  EXPECT_EQ(coord("J1").y, -20.25);
  EXPECT_EQ(coord("J2").x, 1e6);
  EXPECT_EQ(coord("J2").y, 0.1);
  EXPECT_EQ(coord("R1").x, -3.0);
  // J4 did give a first number, yet x must be NaN as well: a position is taken whole or not at
  // all.
  for (const char* none : {"J3", "J4", "T2"}) {
    EXPECT_TRUE(std::isnan(coord(none).x)) << none;
    EXPECT_TRUE(std::isnan(coord(none).y)) << none;
  }
  expectPoints({{1, 2}, {3, 4}, {5, 6}}, vertices("P2"), "P2");
  expectPoints({{-1.5, 2.5}}, vertices("V1"), "V1");
  expectPoints({}, vertices("P3"), "P3");
  TKclose();
}

TEST(Map, EditedPositionsSaveAndReopenBitForBit) {
  ASSERT_EQ(openNetwork("map_edit", mapNetwork()), 0);
  // Values whose shortest text has many digits, and a removed position.
  ASSERT_EQ(QTsetcoord(node("J3"), 0.1 + 0.2, -1.0 / 3.0), 0);
  // Two NaN values together are the way to remove a position. The checks after reopening show that
  // J1 stays without one.
  ASSERT_EQ(QTsetcoord(node("J1"), kNaN, kNaN), 0);
  ASSERT_EQ(QTsetcoord(node("T2"), 1e-300, 123456789.123456789), 0);
  const double vx[] = {2.0 / 3.0, 7}, vy[] = {-0.0, 1e300};
  ASSERT_EQ(QTsetvertices(link("P3"), vx, vy, 2), 0);
  // With a count of 0 the arrays are not needed, so null is accepted here, and the three vertices
  // of P2 are removed.
  ASSERT_EQ(QTsetvertices(link("P2"), nullptr, nullptr, 0), 0);
  const std::string saved = testutil::tempPath("map_edit_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();

  const std::string text = testutil::readFile(saved);
  EXPECT_EQ(text.find("NOSUCH"), std::string::npos) << "sections written from memory";
  const std::string report = testutil::tempPath("map_edit_reopen.rpt");
  ASSERT_EQ(TKopen(saved.c_str(), report.c_str(), ""), 0);
  // The comparison is exact, so the writer must use enough digits. 0.1 + 0.2 is
  // 0.30000000000000004, and a text of 15 digits would read 0.3 and come back as a different
  // number.
  EXPECT_EQ(coord("J3").x, 0.1 + 0.2);
  EXPECT_EQ(coord("J3").y, -1.0 / 3.0);
  EXPECT_TRUE(std::isnan(coord("J1").x));
  EXPECT_EQ(coord("T2").x, 1e-300);
  EXPECT_EQ(coord("T2").y, 123456789.123456789);
  EXPECT_EQ(coord("J2").y, 0.1);  // an untouched position is kept
  expectPoints({{2.0 / 3.0, -0.0}, {7, 1e300}}, vertices("P3"), "P3");
  expectPoints({}, vertices("P2"), "P2");
  expectPoints({{-1.5, 2.5}}, vertices("V1"), "V1");
  TKclose();
}

TEST(Map, UneditedSaveCopiesTheInputSections) {
  ASSERT_EQ(openNetwork("map_copy", mapNetwork()), 0);
  const std::string saved = testutil::tempPath("map_copy_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  const std::string text = testutil::readFile(saved);
  // These lines name no element or hold no number, so they cannot come from the stored positions.
  // Finding them proves that the sections were copied as text.
  EXPECT_NE(text.find("NOSUCH 1 2\n"), std::string::npos);
  EXPECT_NE(text.find("J3 abc 4\n"), std::string::npos);
}

TEST(Map, RefusalsChangeNothing) {
  double x = 0, y = 0;
  int n = 0;
  const double finite[] = {1, 2};
  const double inf = std::numeric_limits<double>::infinity();
  // These four calls need a process with no project open, so they must stay ahead of the open
  // below.
  EXPECT_EQ(QTgetcoord(1, &x, &y), TK_ERR_NO_NETWORK);
  EXPECT_EQ(QTsetcoord(1, 0, 0), TK_ERR_NO_NETWORK);
  EXPECT_EQ(QTgetvertexcount(1, &n), TK_ERR_NO_NETWORK);
  EXPECT_EQ(QTsetvertices(1, finite, finite, 1), TK_ERR_NO_NETWORK);
  ASSERT_EQ(openNetwork("map_refuse", mapNetwork()), 0);
  int nodes = 0, links = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  const int p2 = link("P2"), j1 = node("J1");
  struct Case {
    const char* what;
    int code;
    int expected;
  };
  const double bad[] = {1, kNaN};
  // The calls run while this table is being built, in the order of the rows, and the loop
  // afterwards only compares the codes. P2 has three vertices, so vertex 4 is the first one past
  // the end. A single NaN is refused, although two together would remove the position.
  const Case cases[] = {
      {"coord of node 0", QTgetcoord(0, &x, &y), TK_ERR_UNDEF_NODE},
      {"coord past the nodes", QTgetcoord(nodes + 1, &x, &y), TK_ERR_UNDEF_NODE},
      {"coord into null", QTgetcoord(j1, nullptr, &y), TK_ERR_FORMAT},
      {"set coord of node 0", QTsetcoord(0, 1, 1), TK_ERR_UNDEF_NODE},
      {"set one NaN", QTsetcoord(j1, kNaN, 1), TK_ERR_ILLEGAL_VALUE},
      {"set an infinity", QTsetcoord(j1, 1, inf), TK_ERR_ILLEGAL_VALUE},
      {"vertex count of link 0", QTgetvertexcount(0, &n), TK_ERR_UNDEF_LINK},
      {"vertex count into null", QTgetvertexcount(p2, nullptr), TK_ERR_FORMAT},
      {"vertex 0", QTgetvertex(p2, 0, &x, &y), TK_ERR_PARAM_CODE},
      {"vertex past the count", QTgetvertex(p2, 4, &x, &y), TK_ERR_PARAM_CODE},
      {"vertex of a link past the links", QTgetvertex(links + 1, 1, &x, &y), TK_ERR_UNDEF_LINK},
      {"vertex into null", QTgetvertex(p2, 1, &x, nullptr), TK_ERR_FORMAT},
      {"set vertices, negative count", QTsetvertices(p2, finite, finite, -1), TK_ERR_ILLEGAL_VALUE},
      {"set vertices, null x", QTsetvertices(p2, nullptr, finite, 1), TK_ERR_FORMAT},
      {"set vertices, a NaN", QTsetvertices(p2, finite, bad, 2), TK_ERR_ILLEGAL_VALUE},
      {"set vertices of link 0", QTsetvertices(0, finite, finite, 1), TK_ERR_UNDEF_LINK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
  // The refused calls aimed at J1 and P2, so these are the values that a partly applied change
  // would have altered.
  EXPECT_EQ(coord("J1").x, 10.5);
  expectPoints({{1, 2}, {3, 4}, {5, 6}}, vertices("P2"), "P2 after refusals");
  // Nothing was edited: a save still copies the input's sections.
  const std::string saved = testutil::tempPath("map_refuse_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  EXPECT_NE(testutil::readFile(saved).find("NOSUCH 1 2\n"), std::string::npos);
  TKclose();
}

// The whole-table queries give what the single queries give, bit for bit,
// with NaN where those refuse, under each unit choice and after a run.
class TableValues : public ::testing::TestWithParam<Units> {};

TEST_P(TableValues, MatchTheSingleQueries) {
  // The unit name is part of the file name, so each variant writes files of its own.
  ASSERT_EQ(openNetwork(std::string("table_") + GetParam().name, fixtureNetwork(GetParam())), 0);
  ASSERT_LE(TKopenH(), 100);
  ASSERT_LE(TKinitH(0), 100);
  int t = 0;
  // One period is solved and the hydraulics stay open, so that computed values can be queried as
  // well as input data.
  ASSERT_LE(TKrunH(&t), 100);
  int nodes = 0, links = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  int refused = 0;
  for (int code = TK_ELEVATION; code <= QT_DEMANDDEFICIT; ++code) {
    // Filling with -1 makes an entry that the call skipped stand out. Entry i - 1 belongs to node
    // i, since nodes count from 1 and the table from 0.
    std::vector<float> all(static_cast<size_t>(nodes), -1.0f);
    ASSERT_EQ(QTgetnodevalues(code, all.data()), 0) << code;
    for (int i = 1; i <= nodes; ++i) {
      float v = 0.0f;
      const float got = all[static_cast<size_t>(i) - 1];
      if (TKgetnodevalue(i, code, &v) != 0) {
        EXPECT_TRUE(std::isnan(got)) << "node " << i << " code " << code;
        ++refused;
      } else {
        EXPECT_EQ(got, v) << "node " << i << " code " << code;
      }
    }
  }
  // Guards the NaN branch above: if the single query never refused, that branch would pass without
  // having checked anything.
  EXPECT_GT(refused, 0) << "junction tank levels and missing sources read NaN";
  for (int code = TK_DIAMETER; code <= TK_ENERGY; ++code) {
    std::vector<float> all(static_cast<size_t>(links), -1.0f);
    ASSERT_EQ(QTgetlinkvalues(code, all.data()), 0) << code;
    for (int k = 1; k <= links; ++k) {
      float v = 0.0f;
      // Unlike the node loop, this one allows no refusal: each code from TK_DIAMETER to TK_ENERGY
      // must have a value for every link.
      ASSERT_EQ(TKgetlinkvalue(k, code, &v), 0);
      EXPECT_EQ(all[static_cast<size_t>(k) - 1], v) << "link " << k << " code " << code;
    }
  }
  // The target is one float and not a table, so each call below has to be refused before it stores
  // values.
  float one = 0.0f;
  EXPECT_EQ(QTgetnodevalues(QT_DEMANDDEFICIT + 1, &one), TK_ERR_PARAM_CODE);
  EXPECT_EQ(QTgetnodevalues(-1, &one), TK_ERR_PARAM_CODE);
  EXPECT_EQ(QTgetlinkvalues(14, &one), TK_ERR_PARAM_CODE);
  EXPECT_EQ(QTgetnodevalues(0, nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetlinkvalues(0, nullptr), TK_ERR_FORMAT);
  TKcloseH();
  TKclose();
  EXPECT_EQ(QTgetnodevalues(0, &one), TK_ERR_NO_NETWORK);
  EXPECT_EQ(QTgetlinkvalues(0, &one), TK_ERR_NO_NETWORK);
}

// Runs the test once for each entry of unitVariants, with unitsName supplying the ending of each
// test's name.
INSTANTIATE_TEST_SUITE_P(Units, TableValues, ::testing::ValuesIn(unitVariants()), unitsName);

}  // namespace
