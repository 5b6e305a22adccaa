// Every write and flush is checked: a call that loses part of the report
// answers 309, one that loses part of the hydraulics or output file 308.
// /dev/full refuses every write; a file-size limit stands for a disk that
// fills up during the run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <ostream>
#include <string>

#include "queltah.h"
#include "test_util.h"

namespace {

const char* const kNetwork =
    "[JUNCTIONS]\nJ1 10 50 PAT\nJ2 10 20\n[RESERVOIRS]\nR 100\n[TANKS]\nT 50 5 1 10 20\n"
    "[PIPES]\nP1 R J1 1000 12 100\nP2 J1 J2 1000 8 100\nP3 J2 T 500 8 100\n"
    "[PATTERNS]\nPAT 1 1.5 0.5\n[TIMES]\nDURATION 24:00\nHYDRAULIC TIMESTEP 1:00\n"
    "[REPORT]\nSTATUS YES\nSUMMARY YES\n";

std::string network(const std::string& extra) { return testutil::writeTemp("net.inp", kNetwork + extra); }

// Files written from here on may grow to `bytes` only; larger writes fail
// (EFBIG) instead of stopping the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(LostReport, AnUnwritableMainReportBesideASecondOneIs309) {
  const std::string second = testutil::tempPath("second.rpt");
  const std::string inp = network("FILE " + second + "\n");
  EXPECT_EQ(TKquelta(inp.c_str(), "/dev/full", "", nullptr), 309);
  // Step by step: the heading is lost at the open, each line written later
  // at its own call, the closing line at the close.
  EXPECT_EQ(TKopen(inp.c_str(), "/dev/full", ""), 309);
  EXPECT_EQ(TKwriteline("a line"), 309);
  EXPECT_EQ(TKclose(), 309);
}

TEST(LostReport, AReportThatStillWritesAnswersZero) {
  const std::string report = testutil::tempPath("fine.rpt");
  const std::string inp = network("");
  ASSERT_EQ(TKopen(inp.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(TKwriteline("a line"), 0);
  EXPECT_EQ(TKsolveH(), 0);
  EXPECT_EQ(TKclose(), 0);
  EXPECT_NE(testutil::readFile(report).find("a line"), std::string::npos);
}

TEST(LostReport, AReportCutByAFullDiskIsFoundAtTheClose) {
  const std::string report = testutil::tempPath("cut.rpt");
  const std::string inp = network("");
  ASSERT_EQ(TKopen(inp.c_str(), report.c_str(), ""), 0);
  const size_t written = testutil::readFile(report).size();
  FileSizeLimit limit(written + 10);
  EXPECT_EQ(TKwriteline("a line the disk can still take"), 309);
  EXPECT_EQ(TKclose(), 309);
}

TEST(LostHydraulics, SavingToAFullDeviceIs308AndNothingReadsIt) {
  const std::string inp = network("[OPTIONS]\nHYDRAULICS SAVE /dev/full\n");
  const std::string report = testutil::tempPath("devfull.rpt");
  ASSERT_EQ(TKopen(inp.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(TKsolveH(), 308);
  EXPECT_EQ(TKsolveQ(), 104);
  EXPECT_EQ(TKreport(), 106);
  TKclose();
  EXPECT_EQ(TKquelta(inp.c_str(), report.c_str(), "", nullptr), 308);
}

// A chain of junctions fed by a reservoir, with hourly records of about
// 4 kB that go past the stream's buffer.
std::string chainNetwork(int junctions) {
  std::string text = "[RESERVOIRS]\nR 100\n[JUNCTIONS]\n";
  for (int i = 1; i <= junctions; ++i) text += "J" + std::to_string(i) + " 10 1\n";
  text += "[PIPES]\n";
  for (int i = 1; i <= junctions; ++i)
    text += "P" + std::to_string(i) + " " + (i == 1 ? std::string("R") : "J" + std::to_string(i - 1)) + " J" +
            std::to_string(i) + " 100 12 100\n";
  return text + "[TIMES]\nDURATION 24:00\nHYDRAULIC TIMESTEP 1:00\n";
}

struct Cut {
  const char* name;
  std::string (*network)();
  rlim_t bytes;
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

class CutHydraulics : public testing::TestWithParam<Cut> {};

// The small network's 2 kB of records wait in the stream's buffer until the
// last flush; the chain's records fill the disk in the middle of the run.
TEST_P(CutHydraulics, AFileCutByAFullDiskIs308) {
  for (const char* mode : {"SAVE", "SCRATCH"}) {
    SCOPED_TRACE(mode);
    const std::string hyd = testutil::tempPath("cut.hyd");
    const std::string options = std::string(mode) == "SAVE" ? "[OPTIONS]\nHYDRAULICS SAVE " + hyd + "\n" : "";
    const std::string inp = testutil::writeTemp("cut.inp", GetParam().network() + options);
    ASSERT_EQ(TKopen(inp.c_str(), "/dev/null", ""), 0);
    {
      FileSizeLimit limit(GetParam().bytes);
      EXPECT_EQ(TKsolveH(), 308);
    }
    EXPECT_EQ(TKsolveQ(), 104);
    TKclose();
  }
}

INSTANTIATE_TEST_SUITE_P(
    LostHydraulics, CutHydraulics,
    testing::Values(Cut{"AfterTheHeader", [] { return std::string(kNetwork); }, 100},
                    Cut{"AtTheLastFlush", [] { return std::string(kNetwork); }, 1500},
                    Cut{"InTheMiddleOfTheRun", [] { return chainNetwork(200); }, 20000}),
    [](const testing::TestParamInfo<Cut>& c) { return std::string(c.param.name); });

TEST(LostHydraulics, ACopyThatCannotBeWrittenIs308) {
  const std::string inp = network("");
  ASSERT_EQ(TKopen(inp.c_str(), "/dev/null", ""), 0);
  ASSERT_EQ(TKsolveH(), 0);
  EXPECT_EQ(TKsavehydfile("/dev/full"), 308);
  {
    FileSizeLimit limit(1000);
    EXPECT_EQ(TKsavehydfile(testutil::tempPath("copy.hyd").c_str()), 308);
  }
  const std::string copy = testutil::tempPath("whole.hyd");
  EXPECT_EQ(TKsavehydfile(copy.c_str()), 0);
  const std::string bytes = testutil::readFile(copy);
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.back(), 26);  // the whole file, up to its closing byte
  TKclose();
}

TEST(LostOutput, AnOutputFileCutByAFullDiskIs308) {
  const std::string inp = network("");
  const std::string out = testutil::tempPath("cut.out");
  ASSERT_EQ(TKopen(inp.c_str(), "/dev/null", out.c_str()), 0);
  ASSERT_EQ(TKsolveH(), 0);
  {
    FileSizeLimit limit(1000);
    EXPECT_EQ(TKsolveQ(), 308);
  }
  EXPECT_EQ(TKreport(), 106);
  TKclose();
  EXPECT_EQ(TKquelta(inp.c_str(), "/dev/null", "/dev/full", nullptr), 308);
}

}  // namespace
