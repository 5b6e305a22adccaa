// The network generator: the same seed gives the same file, and the
// networks it writes in either layout open, keep the valve placement rules
// and solve over their whole duration without warnings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <cstdio>
#include <string>
#include <tuple>

#include "../../tools/netgen.h"
#include "queltah.h"
#include "test_util.h"
#include "toolkit_fixture.h"

using namespace toolkit_test;

namespace {

std::string generate(long junctions, uint64_t seed, const std::string& name,
                     netgen::Layout layout = netgen::Layout::Grid) {
  netgen::Options opt;
  opt.junctions = junctions;
  opt.seed = seed;
  opt.layout = layout;
  std::string path = testutil::tempPath(name);
  EXPECT_TRUE(netgen::writeNetworkFile(path, opt));
  return path;
}

TEST(Netgen, SameSeedSameFile) {
  const std::string a = testutil::readFile(generate(500, 4, "same_a.inp"));
  const std::string b = testutil::readFile(generate(500, 4, "same_b.inp"));
  const std::string c = testutil::readFile(generate(500, 5, "other.inp"));
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  const std::string realA = testutil::readFile(generate(500, 4, "real_a.inp", netgen::Layout::Real));
  const std::string realB = testutil::readFile(generate(500, 4, "real_b.inp", netgen::Layout::Real));
  const std::string realC = testutil::readFile(generate(500, 5, "real_c.inp", netgen::Layout::Real));
  ASSERT_FALSE(realA.empty());
  EXPECT_EQ(realA, realB);
  EXPECT_NE(realA, realC);
  EXPECT_NE(realA, a);
  netgen::Options tooSmall;
  tooSmall.junctions = netgen::kMinJunctions - 1;
  EXPECT_FALSE(netgen::writeNetworkFile(testutil::tempPath("small.inp"), tooSmall));
}

// The command-line program writes the same file as the header.
TEST(Netgen, ProgramMatchesHeader) {
  const std::string out = testutil::tempPath("cli.inp");
  const std::string command = std::string(QUELTAH_BUILD_DIR) + "/netgen --junctions 300 --seed 9 --output " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testutil::readFile(out), testutil::readFile(generate(300, 9, "header.inp")));
  ASSERT_EQ(std::system((command + " --layout real").c_str()), 0);
  EXPECT_EQ(testutil::readFile(out),
            testutil::readFile(generate(300, 9, "header_real.inp", netgen::Layout::Real)));
  const std::string bad = std::string(QUELTAH_BUILD_DIR) + "/netgen --junctions 12 --output " + out +
                          " 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_NE(std::system((command + " --layout ring 2>/dev/null").c_str()), 0);
}

// The program names what is wrong with its arguments in one line (exit 2)
// and tells its version.
TEST(Netgen, ProgramNamesTheFaultOfAnArgument) {
  struct Case {
    const char* args;
    int status;
    const char* shown;  // standard output and error together
  } cases[] = {
      {"--version", 0, "netgen " QUELTAH_PROJECT_VERSION "\n"},
      {"--junctions 12 --output x.inp", 2, "netgen: --junctions 12: give 100 to 100000000\ntry 'netgen --help'\n"},
      {"--junctions abc --output x.inp", 2, "netgen: --junctions needs a whole number, not 'abc'\n"},
      {"--junctions", 2, "netgen: --junctions needs a whole number\n"},
      {"--seed -1 --output x.inp", 2, "netgen: --seed needs a whole number, not '-1'\n"},
      {"--layout ring --output x.inp", 2, "netgen: --layout is grid or real, not 'ring'\n"},
      {"--junctions 300", 2, "netgen: --output FILE is needed\n"},
      {"--bogus", 2, "netgen: unknown option '--bogus'\n"},
  };
  for (const Case& c : cases) {
    const std::string command = std::string(QUELTAH_BUILD_DIR) + "/netgen " + c.args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) shown += buffer;
    const int status = pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.args;
    EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << c.args << ": " << shown;
    EXPECT_EQ(shown.find("usage:"), std::string::npos) << c.args;
  }
}

class NetgenSizes : public ::testing::TestWithParam<std::tuple<netgen::Layout, long>> {};

TEST_P(NetgenSizes, OpensWithEveryElementAndSolves) {
  const auto [layout, junctions] = GetParam();
  const bool real = layout == netgen::Layout::Real;
  const std::string input =
      generate(junctions, 1, (real ? "real" : "grid") + std::to_string(junctions) + ".inp", layout);
  const std::string report = testutil::tempPath("size.rpt");
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);

  int nodes = 0, storage = 0, links = 0, controls = 0, patterns = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_TANKCOUNT, &storage);
  TKgetcount(TK_LINKCOUNT, &links);
  TKgetcount(TK_CONTROLCOUNT, &controls);
  TKgetcount(TK_PATCOUNT, &patterns);
  EXPECT_EQ(nodes - storage, junctions);
  EXPECT_EQ(patterns, 3);
  for (int p = 1; p <= patterns; p++) {
    int len = 0;
    TKgetpatternlen(p, &len);
    EXPECT_EQ(len, 24);
  }

  std::map<int, int> kinds;
  int reservoirs = 0, tanks = 0;
  double demand = 0.0, storageVolume = 0.0;  // gpm, ft3 between the levels
  for (int i = 1; i <= nodes; i++) {
    int type = -1;
    TKgetnodetype(i, &type);
    reservoirs += type == TK_RESERVOIR;
    tanks += type == TK_TANK;
    float value = 0.0f, low = 0.0f, high = 0.0f;
    if (type == TK_JUNCTION && TKgetnodevalue(i, TK_BASEDEMAND, &value) == 0) demand += value;
    if (type == TK_TANK && TKgetnodevalue(i, TK_TANKDIAM, &value) == 0 &&
        TKgetnodevalue(i, TK_MINLEVEL, &low) == 0 && TKgetnodevalue(i, TK_MAXLEVEL, &high) == 0)
      storageVolume += 0.785398 * value * value * (high - low);
  }
  for (int k = 1; k <= links; k++) {
    int type = -1, from = 0, to = 0;
    TKgetlinktype(k, &type);
    kinds[type]++;
    TKgetlinknodes(k, &from, &to);
    if (type == TK_PRV || type == TK_PSV || type == TK_FCV) {
      int a = -1, b = -1;
      TKgetnodetype(from, &a);
      TKgetnodetype(to, &b);
      EXPECT_EQ(a + b, 0) << "valve " << k << " touches a storage node";
    }
  }
  // A grid has close to two links per junction; the real layout is a tree
  // with sparse loops: 2.2 to 2.5 links per node on average.
  const double degree = 2.0 * links / nodes;
  if (real) {
    EXPECT_GE(degree, 2.2);
    EXPECT_LE(degree, 2.5);
  } else {
    EXPECT_GT(degree, 3.5);
  }
  if (real) {
    // Few sources and tanks, as real systems have, each source with a duty
    // and an assist pump; the tanks hold 12 hours of the average demand
    // between their levels.
    EXPECT_GE(reservoirs, 1);
    EXPECT_LE(reservoirs, 3);
    EXPECT_GE(tanks, reservoirs);
    EXPECT_LE(tanks, 6);
    EXPECT_EQ(kinds[TK_PUMP], 2 * reservoirs);
    EXPECT_NEAR(storageVolume * 7.48052 / (demand * 60.0), 12.0, 0.05);
    // Two level controls per pump at every other source, from the first;
    // two clock controls on the assist pump at the others; four on a pipe
    // and a valve.
    EXPECT_EQ(controls, 4 * ((reservoirs + 1) / 2) + 2 * (reservoirs / 2) + 4);
  } else {
    EXPECT_EQ(storage, 2 * reservoirs);
    EXPECT_GE(reservoirs, 2);
    EXPECT_EQ(kinds[TK_PUMP], reservoirs);
    EXPECT_EQ(controls, 6);
  }
  for (int type : {TK_PRV, TK_PSV, TK_PBV, TK_FCV, TK_TCV, TK_GPV})
    EXPECT_GE(kinds[type], 1) << "valve type " << type;

  // The whole day solves, with no warning at any instant.
  EXPECT_EQ(TKsolveH(), 0);
  TKclose();
}

std::string sizeName(const ::testing::TestParamInfo<NetgenSizes::ParamType>& info) {
  return std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Grid, NetgenSizes,
                         ::testing::Combine(::testing::Values(netgen::Layout::Grid),
                                            ::testing::Values(100L, 2500L, 10000L)),
                         sizeName);
INSTANTIATE_TEST_SUITE_P(Real, NetgenSizes,
                         ::testing::Combine(::testing::Values(netgen::Layout::Real),
                                            ::testing::Values(100L, 1000L, 10000L)),
                         sizeName);

}  // namespace
