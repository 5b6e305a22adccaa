// The command-line runner runs the whole analysis: the output file named on
// its command line and the result tables in its report.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_util.h"

namespace {

TEST(RunnerOutput, WritesTheOutputFileAndTheResultTables) {
  const std::string inp = testutil::writeTemp(
      "runout.inp",
      "[JUNCTIONS]\nJ1 100 1\n[RESERVOIRS]\nR1 150\n[PIPES]\nP1 R1 J1 100 12 100\n"
      "[TIMES]\nDURATION 1:00\n[REPORT]\nNODES ALL\n[OPTIONS]\nUNITS CFS\n[END]\n");
  const std::string rpt = testutil::tempPath("runout.rpt");
  const std::string out = testutil::tempPath("runout.out");
  const std::string cmd = std::string(QUELTAH_BUILD_DIR) + "/queltah " + inp + " " + rpt + " " + out +
                          " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);

  // 2 nodes, 1 link, 1 storage node, no pump; periods at 0 and 1 hour.
  const std::string bytes = testutil::readFile(out);
  EXPECT_EQ(bytes.size(), (884u + 36 * 2 + 52 + 8) + 4 + 2 * (16 * 2 + 32) + 28);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x59\x48\xC3\x1E", 4));  // 516114521

  const std::string text = testutil::readFile(rpt);
  EXPECT_NE(text.find(testutil::gbk("节点结果在时刻 1:00:00 :")), std::string::npos) << testutil::utf8(text);
}

}  // namespace
