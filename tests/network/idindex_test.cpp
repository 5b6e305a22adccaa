// The ID index and the case-insensitive text equality.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "network/network.h"
#include "queltah.h"
#include "test_util.h"

using namespace queltah;

namespace {

// The checksum is fixed: these are its reference values.
TEST(IdIndex, HashReferenceValues) {
  EXPECT_EQ(idIndexHash(""), 1567u);
  EXPECT_EQ(idIndexHash("1"), 261u);
  EXPECT_EQ(idIndexHash("abc"), 1933u);
  EXPECT_EQ(idIndexHash("J-1"), 552u);
  // Bytes above 0x7F add a negative amount and still land in the table.
  const std::string gbkId = testutil::gbk("节点一");
  EXPECT_LT(idIndexHash(gbkId.c_str()), 1999u);
}

struct Key {
  char id[kIdSize];
};

TEST(IdIndex, FindsExactKeysOnly) {
  IdIndex index;
  ASSERT_TRUE(idIndexCreate(index));
  std::vector<Key> keys(4);
  const std::string gbkId = testutil::gbk("水池");
  const char* ids[] = {"J1", "j1", "Main St", gbkId.c_str()};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(keys[i].id, kIdSize, "%s", ids[i]);
    ASSERT_EQ(idIndexInsert(index, keys[i].id, i + 1), 1);
  }
  EXPECT_EQ(idIndexFind(index, "J1"), 1);
  EXPECT_EQ(idIndexFind(index, "j1"), 2);  // letter case makes another ID
  EXPECT_EQ(idIndexFind(index, "Main St"), 3);
  EXPECT_EQ(idIndexFind(index, gbkId.c_str()), 4);
  EXPECT_EQ(idIndexFind(index, "J"), 0);
  EXPECT_EQ(idIndexFind(index, "J1 "), 0);
  EXPECT_EQ(idIndexFind(index, ""), 0);
  idIndexFree(index);
  EXPECT_EQ(idIndexFind(index, "J1"), 0);  // a freed index finds nothing
  EXPECT_EQ(idIndexInsert(index, keys[0].id, 1), 0);
}

// Far more IDs than buckets, each bucket growing many times: every lookup
// still agrees with a plain map, and a key inserted again takes its new
// value.
TEST(IdIndex, ManyKeysAgreeWithReferenceMap) {
  IdIndex index;
  ASSERT_TRUE(idIndexCreate(index));
  const int n = 200000;
  std::vector<Key> keys(n + 1);
  std::map<std::string, int> reference;
  for (int i = 1; i <= n; ++i) {
    std::snprintf(keys[i].id, kIdSize, "%s%d", i % 3 ? "J" : "Pipe-", i * 7);
    idIndexInsert(index, keys[i].id, i);
    reference[keys[i].id] = i;
  }
  for (int i = 1; i <= n; i += 5) {
    ASSERT_EQ(idIndexInsert(index, keys[i].id, n + i), 1);
    reference[keys[i].id] = n + i;
  }
  std::mt19937 rng(7);
  for (int t = 0; t < 20000; ++t) {
    int i = 1 + static_cast<int>(rng() % n);
    ASSERT_EQ(idIndexFind(index, keys[i].id), reference[keys[i].id]);
    std::string absent = std::string(keys[i].id) + "x";
    ASSERT_EQ(idIndexFind(index, absent.c_str()), 0);
  }
  idIndexFree(index);
}

TEST(SameText, IgnoresAsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    int equal;
  } cases[] = {
      {"net.RPT", "NET.rpt", 1}, {"", "", 1},          {"net", "net.inp", 0},
      {"net.inp", "net", 0},     {"a-b_1", "A-B_1", 1}, {"\xc4\xe3", "\xc4\xe3", 1},
      {"\xc4\xe3", "\xe4\xe3", 0},  // GBK bytes compare as they are
  };
  for (const Case& c : cases) EXPECT_EQ(sameTextIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// Through the toolkit: nodes and links have separate indexes, and a closed
// project's IDs are gone.
TEST(IdIndex, NodeAndLinkIndexesThroughToolkit) {
  const std::string net =
      "[JUNCTIONS]\nX 10 1\nJ2 10 1\n[RESERVOIRS]\nR 100\n[PIPES]\nX R X 100 10 100\nP2 X J2 100 10 100\n[END]\n";
  std::string input = testutil::writeTemp("ids.inp", net);
  std::string report = testutil::tempPath("ids.rpt");
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  int index = -1;
  EXPECT_EQ(TKgetnodeindex("X", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(TKgetlinkindex("X", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(TKgetnodeindex("x", &index), 203);
  EXPECT_EQ(index, 0);
  TKclose();

  const std::string other = "[JUNCTIONS]\nA 10 1\n[RESERVOIRS]\nR 100\n[PIPES]\nQ R A 100 10 100\n[END]\n";
  input = testutil::writeTemp("ids2.inp", other);
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(TKgetnodeindex("J2", &index), 203);
  EXPECT_EQ(TKgetlinkindex("P2", &index), 204);
  TKclose();
}

}  // namespace
