// The solution checker judges a solved instant: it passes the solver's own
// solution and fails a hand-made one that breaks continuity at a junction or
// the head loss along a link, naming the place.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "network/network.h"
#include "network/project.h"
#include "queltah.h"
#include "hydraulics/solution_checker.h"
#include "test_util.h"

namespace {

using queltah::Project;

// A reservoir feeding two junctions in a loop and a third at the end of a
// branch, solved tightly.
const char* kLoop =
    "[JUNCTIONS]\nJ1 50 2\nJ2 40 3\nJ3 30 1\n[RESERVOIRS]\nR1 200\n"
    "[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 800 8 100\nP3 R1 J2 1500 10 100\n"
    "P4 J2 J3 600 6 100\n"
    "[TIMES]\nDURATION 0\n[OPTIONS]\nUNITS CFS\nACCURACY 0.00001\n[END]\n";

struct Tampering {
  const char* name;
  std::function<void(Project&)> tamper;
  const char* failed;     // the criteria failed, as failedCriteria names them
  const char* junction;   // worst continuity junction, or nullptr
  const char* link;       // worst head-loss link, or nullptr
};

class SolutionChecker : public testing::TestWithParam<Tampering> {};

TEST_P(SolutionChecker, FailsOnlyTheBrokenCriterionAndNamesWhere) {
  const Tampering& c = GetParam();
  const std::string inp = testutil::writeTemp("check.inp", kLoop);
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("check.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  int t = 0;
  ASSERT_EQ(TKrunH(&t), 0);
  Project& pr = queltah::theProject();
  const solcheck::SolutionReport solved = solcheck::checkSolution(pr);
  EXPECT_EQ(solcheck::failedCriteria(solved, pr.accuracy), "") << solved.describe(pr);
  EXPECT_EQ(solved.linksJudged, 4);

  c.tamper(pr);
  const solcheck::SolutionReport rep = solcheck::checkSolution(pr);
  EXPECT_EQ(solcheck::failedCriteria(rep, pr.accuracy), c.failed) << rep.describe(pr);
  if (c.junction != nullptr) {
    EXPECT_EQ(rep.continuity.index, queltah::findNode(pr, c.junction));
  }
  if (c.link != nullptr) {
    EXPECT_EQ(rep.headLoss.index, queltah::findLink(pr, c.link));
  }
  TKcloseH();
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(
    HandMade, SolutionChecker,
    testing::Values(
        // Flows and heads as solved, but J2 draws 1% more than they carry.
        Tampering{"ContinuityAtJ2",
                  [](Project& pr) { pr.nodeDemand[queltah::findNode(pr, "J2")] *= 1.01; },
                  "continuity", "J2", nullptr},
        // Flows as solved (continuity holds), but J3 stands 2 ft higher than
        // the head loss of P4 allows.
        Tampering{"HeadLossAlongP4",
                  [](Project& pr) { pr.nodeHead[queltah::findNode(pr, "J3")] += 2.0; },
                  "flow error", nullptr, "P4"},
        // Flows and heads as solved, every demand in full, but judged as
        // pressure-driven demand of a required pressure above every
        // junction's: each should deliver less.
        Tampering{"DeliveredDemandAgainstPressure",
                  [](Project& pr) {
                    pr.demandModel = queltah::DEMAND_PDA;
                    pr.minPressure = 0.0;
                    pr.requiredPressure = 1000.0;  // ft
                  },
                  "delivered demand", nullptr, nullptr}),
    [](const testing::TestParamInfo<Tampering>& p) { return std::string(p.param.name); });

}  // namespace
