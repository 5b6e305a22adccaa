// The convergence criteria beside the relative flow change: HEADERROR (the
// largest head-loss error of a link in a trial) and FLOWCHANGE (the largest
// flow change). 0 turns either off; a limit the trials cannot reach leaves
// the instant unbalanced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "hydraulics/solution_checker.h"
#include "test_util.h"

namespace {

struct Instant {
  int code = -1;
  int trials = 0;
  std::vector<double> heads;
  double headError = 0.0, flowChange = 0.0;  // of the last trial, ft and cfs
  double headResidual = 0.0;                 // the checker's largest, ft
};

// The first instant of `file` solved with the option set to `value` (in the
// file's units; a code of -1 sets nothing).
Instant solveWith(const char* file, int option, float value) {
  Instant out;
  EXPECT_EQ(TKopen(testutil::dataPath(file).c_str(), testutil::tempPath("limits.rpt").c_str(), ""), 0);
  if (option >= 0) {
    EXPECT_EQ(TKsetoption(option, value), 0);
  }
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  int t = 0;
  out.code = TKrunH(&t);
  const queltah::Project& pr = queltah::theProject();
  out.trials = pr.hyd.lastTrials;
  out.heads.assign(pr.nodeHead.begin(), pr.nodeHead.end());
  out.headError = pr.hyd.trialHeadError;
  out.flowChange = pr.hyd.trialFlowChange;
  out.headResidual = solcheck::checkSolution(pr).headLoss.value;
  TKcloseH();
  TKclose();
  return out;
}

TEST(ConvergenceLimits, TightenTheTestOrLeaveItAsItIs) {
  // Limits each network reaches, in ft and gpm (both are in US units): the
  // heads of ky10 lie near 1000 ft.
  const struct {
    const char* file;
    float headError, flowChange;
  } cases[] = {{"anytown.inp", 1.0e-6f, 1.0e-6f}, {"ky10.inp", 1.0e-3f, 1.0e-3f}};
  for (const auto& c : cases) {
    const char* file = c.file;
    SCOPED_TRACE(file);
    const Instant plain = solveWith(file, -1, 0);
    ASSERT_EQ(plain.code, 0);
    // Off: the very same trials and heads.
    for (int option : {QT_HEADERROR, QT_FLOWCHANGE}) {
      const Instant off = solveWith(file, option, 0);
      EXPECT_EQ(off.trials, plain.trials) << option;
      EXPECT_EQ(off.heads, plain.heads) << option;
    }
    // Tight limits take more trials and are met by the last one.
    const Instant heads = solveWith(file, QT_HEADERROR, c.headError);
    EXPECT_EQ(heads.code, 0);
    EXPECT_GT(heads.trials, plain.trials);
    EXPECT_LE(heads.headError, c.headError);
    EXPECT_LT(heads.headResidual, plain.headResidual);
    const Instant flows = solveWith(file, QT_FLOWCHANGE, c.flowChange);
    EXPECT_EQ(flows.code, 0);
    EXPECT_GT(flows.trials, plain.trials);
    EXPECT_LE(flows.flowChange * 448.831, c.flowChange * (1 + 1e-6));
    // A limit no trial reaches: unbalanced when the trials run out.
    EXPECT_EQ(solveWith(file, QT_HEADERROR, 1.0e-30f).code, 1);
  }
}

}  // namespace
