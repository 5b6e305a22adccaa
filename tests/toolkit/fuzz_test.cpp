// Random modifications between and during hydraulic runs: every call
// answers with one of the codes it may return, and the runs that follow
// end normally or with a solver code (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../tools/netgen.h"
#include "queltah.h"
#include "test_util.h"
#include "toolkit_fixture.h"

using namespace toolkit_test;

namespace {

// Drives the toolkit with random but repeatable changes to a generated network and checks each
// answer against the codes that call may give. Fuzzer draws a call and its arguments from a seeded
// generator, mixing valid indices with ones just outside the range. The test applies batches of
// changes with the solver closed, makes a full run, then steps through a second run with more
// changes between the steps. The changes pile up over the rounds, because the network is opened
// only once.
class Fuzzer {
 public:
  // Needs an open network. These counts are read once, as none of the calls in modify() adds or
  // removes nodes, links or controls.
  explicit Fuzzer(unsigned seed) : rng_(seed) {
    TKgetcount(TK_NODECOUNT, &nodes_);
    TKgetcount(TK_LINKCOUNT, &links_);
    TKgetcount(TK_CONTROLCOUNT, &controls_);
  }

  // One random modification; returns false when its code is not one the
  // call may return. `solverOpen` makes 109 the only answer to a time
  // parameter.
  bool modify(bool solverOpen, std::string* what) {
    // Asked anew each time, because the default case below may have added a pattern.
    int patterns = 0;
    TKgetcount(TK_PATCOUNT, &patterns);
    const int kind = pick(0, 8);
    int code = 0;
    std::set<int> allowed;
    switch (kind) {
      case 0: {
        // Node indices run from 1, so -1, 0 and the two values past the count are deliberately
        // invalid.
        int i = pick(-1, nodes_ + 2), c = pick(-1, 25);
        float v = value();
        code = TKsetnodevalue(i, c, v);
        allowed = {0, 202, 203, 205, 251};
        *what = "setnodevalue(" + std::to_string(i) + ", " + std::to_string(c) + ", " +
                std::to_string(v) + ")";
        break;
      }
      case 1: {
        int i = pick(-1, links_ + 2), c = pick(-1, 15);
        float v = value();
        code = TKsetlinkvalue(i, c, v);
        allowed = {0, 202, 204, 207, 251};
        *what = "setlinkvalue(" + std::to_string(i) + ", " + std::to_string(c) + ", " +
                std::to_string(v) + ")";
        break;
      }
      case 2: {
        int c = pick(0, controls_ + 1), type = pick(-1, 4), l = pick(0, links_ + 1);
        int n = pick(0, nodes_ + 1);
        float s = value(), level = value();
        code = TKsetcontrol(c, type, l, s, n, level);
        allowed = {0, 202, 203, 204, 207, 241, 251};
        *what = "setcontrol(" + std::to_string(c) + ", ...)";
        break;
      }
      case 3: {
        std::vector<float> factors(static_cast<size_t>(pick(1, 30)));
        for (float& f : factors) f = static_cast<float>(std::uniform_real_distribution<>(0, 2)(rng_));
        // n may be negative or zero but never exceeds the vector, so the call is not told to read
        // past the factors it gets.
        int p = pick(0, patterns + 1), n = pick(-1, static_cast<int>(factors.size()));
        code = TKsetpattern(p, factors.data(), n);
        allowed = {0, 202, 205};
        *what = "setpattern(" + std::to_string(p) + ", n " + std::to_string(n) + ")";
        break;
      }
      case 4: {
        int p = pick(0, patterns + 1), period = pick(0, 30);
        code = TKsetpatternvalue(p, period, value());
        allowed = {0, 205, 251};
        *what = "setpatternvalue";
        break;
      }
      case 5: {
        const int times[] = {-1, 0, 60, 300, 900, 1800, 3600, 7200, 21600, 86400};
        int c = pick(-1, 10), v = times[pick(0, 9)];
        code = TKsettimeparam(c, v);
        // With the solver open even an unknown parameter code must get 109, so that check has to
        // come before those for 202 and 251.
        allowed = solverOpen ? std::set<int>{109} : std::set<int>{0, 202, 251};
        *what = "settimeparam(" + std::to_string(c) + ", " + std::to_string(v) + ")";
        break;
      }
      case 6: {
        int c = pick(-1, 5);
        float v = value();
        if (c == TK_TRIALS) v = std::min(v, 300.0f);  // a million trials only takes long
        code = TKsetoption(c, v);
        allowed = {0, 202, 251};
        *what = "setoption(" + std::to_string(c) + ", " + std::to_string(v) + ")";
        break;
      }
      case 7: {
        int type = pick(-1, 4);
        char trace[16];
        std::snprintf(trace, sizeof trace, "J%d", pick(0, nodes_ + 1));
        code = TKsetqualtype(type, "Chlorine", "mg/L", trace);
        allowed = {0, 203, 251};
        *what = std::string("setqualtype(") + std::to_string(type) + ", " + trace + ")";
        break;
      }
      default: {
        // Only 41 names are possible, F0 to F40, so an ID can come up again; 215 is accepted for
        // that.
        std::string id = "F" + std::to_string(pick(0, 40));
        code = TKaddpattern(id.c_str());
        allowed = {0, 215};
        *what = "addpattern(" + id + ")";
        break;
      }
    }
    *what += " -> " + std::to_string(code);
    return allowed.count(code) == 1;
  }

 private:
  // Both ends are included, and lo must not exceed hi.
  int pick(int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng_); }
  // A mix of edge values and ordinary ones.
  float value() {
    const float edges[] = {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 1.0e-4f, 1.0e6f};
    // pick(0, 2) gives 0 in one draw of three, so about a third of the values are edges. The upper
    // index 8 must follow the length of the array.
    if (pick(0, 2) == 0) return edges[pick(0, 8)];
    return static_cast<float>(std::uniform_real_distribution<>(-10.0, 500.0)(rng_));
  }

  std::mt19937 rng_;
  int nodes_ = 0, links_ = 0, controls_ = 0;
};

// Accepts success, the warnings 1 to 6, unsolvable equations (110) and lack of memory (101);
// random data may well cause the first three.
bool solverCode(int code) { return (code >= 0 && code <= 6) || code == 110 || code == 101; }

class Fuzz : public ::testing::TestWithParam<unsigned> {};

TEST_P(Fuzz, RandomModificationsBetweenAndDuringRuns) {
  netgen::Options opt;
  opt.junctions = 100;
  // The network is the same for every test seed; only the modifications differ.
  opt.seed = 11;
  const std::string input = testutil::tempPath("fuzz.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
  const std::string report = testutil::tempPath("fuzz.rpt");
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  Fuzzer fuzz(GetParam());
  std::string what;

  for (int round = 0; round < 4; round++) {
    for (int k = 0; k < 60; k++) ASSERT_TRUE(fuzz.modify(false, &what)) << what;
    // The batch may have left any of the listed times as the duration, up to 86400 seconds. This
    // sets 21600, and must happen before TKopenH, after which time parameters are refused.
    ASSERT_EQ(TKsettimeparam(TK_DURATION, 6 * 3600), 0);  // keeps the runs short
    EXPECT_PRED1(solverCode, TKsolveH()) << "round " << round;

    // Step by step, with modifications between the run and the next step.
    ASSERT_EQ(TKopenH(), 0);
    // Odd rounds run with TK_SAVE_AND_INIT, even ones with TK_NOSAVE.
    ASSERT_EQ(TKinitH(round % 2 ? TK_SAVE_AND_INIT : TK_NOSAVE), 0);
    int t = 0, step = 0, steps = 0;
    do {
      int code = TKrunH(&t);
      ASSERT_PRED1(solverCode, code) << "round " << round << " at " << t;
      // Warnings let the run go on; an error leaves the loop, and TKcloseH below still closes the
      // solver for the next round.
      if (code > 100) break;
      for (int k = 0; k < 5; k++) ASSERT_TRUE(fuzz.modify(true, &what)) << what;
      ASSERT_EQ(TKnextH(&step), 0);
    } while (step > 0 && ++steps < 5000);
    // The cap turns a run that never reaches a step of 0 into a failure instead of a hang.
    EXPECT_LT(steps, 5000) << "the run should end";
    ASSERT_EQ(TKcloseH(), 0);
  }
  EXPECT_EQ(TKclose(), 0);
}

// Range leaves out its end, so the seeds are 1 to 20.
INSTANTIATE_TEST_SUITE_P(Seeds, Fuzz, ::testing::Range(1u, 21u));

}  // namespace
