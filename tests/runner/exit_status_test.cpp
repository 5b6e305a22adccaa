// The command-line runner: exit status and the texts it shows in UTF-8.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "test_util.h"

namespace {

// What one run leaves behind: status stays -1 when the shell could not be started or did not exit
// normally, so it can never equal an expected exit code.
struct Outcome {
  int status;
  std::string stderrText;
};

Outcome runRunner(const std::string& args) {
  // Order matters: standard error is pointed at the pipe first, then standard output alone is
  // discarded. Swapped, both would go to /dev/null and stderrText would stay empty.
  std::string cmd = std::string(QUELTAH_BUILD_DIR) + "/queltah " + args + " 2>&1 >/dev/null";
  Outcome out{-1, ""};
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.stderrText.append(buf, n);
  // Called only after the read loop meets end of file, so a runner with much to say is not left
  // blocked on a full pipe.
  int rc = pclose(p);
  out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// J1 lies 50 below the reservoir's head, so no pressure warning is expected.
// ReportHoldsTheStatusLog inserts its section at [END], so that marker must stay.
const char* kSound =
    "[JUNCTIONS]\nJ1 100 1\n[RESERVOIRS]\nR1 150\n[PIPES]\nP1 R1 J1 100 12 100\n"
    "[TIMES]\nDURATION 1:00\n[OPTIONS]\nUNITS CFS\n[END]\n";
// The junction lies above the reservoir: negative pressure, warning 6.
const char* kNegative =
    "[JUNCTIONS]\nJ1 200 1\n[RESERVOIRS]\nR1 150\n[PIPES]\nP1 R1 J1 100 12 100\n"
    "[OPTIONS]\nUNITS CFS\n[END]\n";
const char* kBadLine = "[JUNCTIONS]\nJ1\n[RESERVOIRS]\nR1 150\n[END]\n";

struct RunnerCase {
  const char* what;
  const char* input;  // nullptr: no such file
  int status;
  const char* shown;  // UTF-8 text expected on stderr
};

// Lets gtest name a failing case by its description instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const RunnerCase& c) { return os << c.what; }

class Runner : public ::testing::TestWithParam<RunnerCase> {};

TEST_P(Runner, ExitStatusAndMessage) {
  const RunnerCase& c = GetParam();
  std::string inp = c.input ? testutil::writeTemp("runner.inp", c.input) : testutil::tempPath("none.inp");
  std::string rpt = testutil::tempPath("runner.rpt");
  Outcome o = runRunner(inp + " " + rpt);
  EXPECT_EQ(o.status, c.status) << o.stderrText;
  EXPECT_NE(o.stderrText.find(c.shown), std::string::npos) << o.stderrText;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, Runner,
    ::testing::Values(RunnerCase{"sound run shows progress", kSound, 0, "queltah: hydraulics 100%"},
                      RunnerCase{"warning is a note", kNegative, 0, "note: 警告: 系统具有负压。"},
                      RunnerCase{"input error", kBadLine, 1, "输入错误 200: 输入文件中有一个或者多个错误。"},
                      RunnerCase{"missing input", nullptr, 1, "文件错误 302: 不能打开输入文件。"}));

TEST(Runner, WrongArgumentsPointToTheHelp) {
  Outcome o = runRunner("only-one-argument");
  // Usage errors give 2, apart from the 1 of a failed analysis.
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.stderrText.find("try 'queltah --help'"), std::string::npos) << o.stderrText;
  EXPECT_EQ(o.stderrText.find("usage: queltah [OPTIONS] INPUT REPORT [OUTPUT]"), std::string::npos);
}

TEST(Runner, ReportHoldsTheStatusLog) {
  std::string input = std::string(kSound);
  input.insert(input.find("[END]"), "[REPORT]\nSTATUS YES\n");
  std::string inp = testutil::writeTemp("runlog.inp", input);
  std::string rpt = testutil::tempPath("runlog.rpt");
  ASSERT_EQ(runRunner(inp + " " + rpt).status, 0);
  std::string text = testutil::readFile(rpt);
  // The report is in GBK while these literals are UTF-8, so the text is converted before the
  // search.
  EXPECT_NE(text.find(testutil::gbk("水库 R1 is emptying")), std::string::npos) << testutil::utf8(text);
  EXPECT_NE(text.find(testutil::gbk("分析终止于")), std::string::npos);
}

}  // namespace
