// Pattern and curve IDs are found through an index of the reader's lists:
// the tables come out as a scan of the lists gave them, IDs numbered by
// first appearance, lines of one ID joined in reading order, IDs that
// differ in case kept apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queltah.h"
#include "test_util.h"

namespace {

TEST(PatternCurveIndex, TablesFollowTheOrderOfTheFile) {
  const std::string inp = testutil::writeTemp(
      "indexed.inp",
      "[JUNCTIONS]\nJ1 10 1 b\nJ2 10 1 B\nJ3 10 1\n[RESERVOIRS]\nR 100\n[TANKS]\nT 50 5 0 10 0 0 c1\n"
      "[PIPES]\nP1 R J1 100 12 100\nP2 J1 J2 100 12 100\nP3 J2 J3 100 12 100\nP4 J3 T 100 12 100\n"
      "[PUMPS]\nPU R J3 HEAD C1\n"
      "[PATTERNS]\nA 1 2\nB 3\nA 4\nb 5\nA 6\n"
      "[CURVES]\nC1 100 50\nc1 0 0\nc1 5 100\nc1 10 300\n"
      "[OPTIONS]\nPATTERN A\n");
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("indexed.rpt").c_str(), ""), 0);
  const std::vector<std::pair<std::string, std::vector<float>>> patterns = {
      {"A", {1, 2, 4, 6}}, {"B", {3}}, {"b", {5}}};
  int count = 0;
  TKgetcount(TK_PATCOUNT, &count);
  ASSERT_EQ(count, 3);
  for (int p = 1; p <= count; ++p) {
    char id[TK_MAXID + 1] = "";
    TKgetpatternid(p, id);
    EXPECT_EQ(id, patterns[static_cast<size_t>(p - 1)].first);
    int index = 0;
    EXPECT_EQ(TKgetpatternindex(id, &index), 0);
    EXPECT_EQ(index, p);
    int length = 0;
    TKgetpatternlen(p, &length);
    std::vector<float> values(static_cast<size_t>(length));
    for (int j = 1; j <= length; ++j) TKgetpatternvalue(p, j, &values[static_cast<size_t>(j - 1)]);
    EXPECT_EQ(values, patterns[static_cast<size_t>(p - 1)].second) << id;
  }
  // Junctions find their own pattern; one without takes the default A.
  float pattern = 0;
  for (auto [node, expected] : {std::pair{1, 3.0f}, std::pair{2, 2.0f}, std::pair{3, 1.0f}}) {
    TKgetnodevalue(node, TK_PATTERN, &pattern);
    EXPECT_EQ(pattern, expected) << "junction " << node;
  }
  // The tank found c1, three points, not the pump's C1 of one.
  TKgetcount(TK_CURVECOUNT, &count);
  EXPECT_EQ(count, 2);
  float curve = 0;
  TKgetnodevalue(5, TK_VOLCURVE, &curve);
  EXPECT_EQ(curve, 2.0f);
  TKclose();
}

}  // namespace
