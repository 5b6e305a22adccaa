// Whole runs of the public test networks: every network that opens is solved
// over its duration, and every balanced instant is checked for continuity at
// the junctions and for head loss along the open links; the engine's trial
// counts of each instant add up to the run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "hydraulics/solution_checker.h"
#include "test_networks.h"
#include "test_util.h"

namespace {

class NetworkRun : public testing::TestWithParam<std::string> {
 protected:
  // Opens the network; false (test skipped) when the reader rejects it.
  bool open() {
    const std::string base = GetParam().substr(0, GetParam().size() - 4);
    const int code = TKopen(testutil::dataPath(GetParam()).c_str(),
                            testutil::tempPath(base + ".rpt").c_str(), "");
    if (code > 100) {
      TKclose();
      return false;
    }
    return true;
  }
};

TEST_P(NetworkRun, SolvesWholeDuration) {
  if (!open()) GTEST_SKIP() << GetParam() << " is not accepted by the reader";
  EXPECT_LE(TKsolveH(), 100);
  EXPECT_EQ(TKclose(), 0);
}

TEST_P(NetworkRun, EveryBalancedInstantSatisfiesContinuityAndHeadLoss) {
  if (!open()) GTEST_SKIP() << GetParam() << " is not accepted by the reader";
  queltah::Project& pr = queltah::theProject();
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  int instants = 0, unbalanced = 0, step = 0;
  int64_t trials = 0;
  do {
    int t = 0;
    const int code = TKrunH(&t);
    ASSERT_LE(code, 100) << "at " << t << " s";
    ++instants;
    EXPECT_GE(pr.hyd.lastTrials, 1) << "at " << t << " s";
    trials += pr.hyd.lastTrials;
    if (code == 1) {
      ++unbalanced;
    } else {
      const solcheck::SolutionReport rep = solcheck::checkSolution(pr);
      const std::string where = "at " + std::to_string(t) + " s: " + rep.describe(pr);
      EXPECT_EQ(solcheck::failedCriteria(rep, pr.accuracy), "") << where;
    }
    ASSERT_LE(TKnextH(&step), 100);
  } while (step > 0 && !HasFatalFailure());
  std::cout << GetParam() << ": " << instants << " instants, " << trials << " trials, " << unbalanced
            << " unbalanced and not checked\n";
  EXPECT_EQ(pr.hyd.runTrials, trials);
  ASSERT_EQ(TKinitH(0), 0);
  EXPECT_EQ(pr.hyd.runTrials, 0);
  EXPECT_EQ(pr.hyd.lastTrials, 0);
  EXPECT_EQ(TKcloseH(), 0);
  EXPECT_EQ(TKclose(), 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkRun, testing::ValuesIn(testnets::networkFiles()), testnets::caseName);

}  // namespace
