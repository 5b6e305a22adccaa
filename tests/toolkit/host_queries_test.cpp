// What a host asks of the open project beyond queltah.h: the hydraulics
// file mode, the second report's name, the judgement of a solved instant and
// the words of the flow units.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace {

// Two junctions fed by a reservoir through two pipes, in GPM.
std::string network(const std::string& extra) {
  return "[JUNCTIONS]\nJ1 100 50\nJ2 90 30\n[RESERVOIRS]\nR1 200\n[PIPES]\n"
         "P1 R1 J1 1000 12 100\nP2 J1 J2 800 8 100\n[TIMES]\nDURATION 2:00\n"
         "[OPTIONS]\nUNITS GPM\nACCURACY 0.0001\n" + extra + "[END]\n";
}

std::string openNetwork(const std::string& name, const std::string& extra) {
  const std::string inp = testutil::writeTemp(name + ".inp", network(extra));
  EXPECT_EQ(TKopen(inp.c_str(), testutil::tempPath(name + ".rpt").c_str(), ""), 0);
  return inp;
}

TEST(HostQueries, RefuseNullArgumentsThenAClosedProject) {
  int mode = 7;
  char name[8] = "x";
  QTsolutioncheck check;
  EXPECT_EQ(QTgethydfilemode(nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetreportfile(nullptr, 8), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetreportfile(name, 0), TK_ERR_FORMAT);
  EXPECT_EQ(QTchecksolution(nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgethydfilemode(&mode), TK_ERR_NO_NETWORK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(QTgetreportfile(name, sizeof name), TK_ERR_NO_NETWORK);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(QTchecksolution(&check), TK_ERR_NO_NETWORK);
}

TEST(HostQueries, HydraulicsFileModeAndSecondReportAsTheInputGives) {
  const std::string used = testutil::tempPath("hostq-used.hyd");
  const std::string second = testutil::tempPath("hostq-tables.txt");
  const struct {
    std::string extra;
    int mode;
    std::string report;
  } cases[] = {
      {"", QT_HYD_SCRATCH, ""},
      {"HYDRAULICS SAVE " + testutil::tempPath("hostq-saved.hyd") + "\n", QT_HYD_SAVE, ""},
      {"[REPORT]\nFILE " + second + "\n", QT_HYD_SCRATCH, second},
  };
  for (const auto& c : cases) {
    openNetwork("hostq-mode", c.extra);
    int mode = -1;
    char name[QT_MAXFILENAME + 1];
    EXPECT_EQ(QTgethydfilemode(&mode), 0);
    EXPECT_EQ(mode, c.mode) << c.extra;
    EXPECT_EQ(QTgetreportfile(name, sizeof name), 0);
    EXPECT_EQ(std::string(name), c.report) << c.extra;
    if (!c.report.empty()) {  // a short buffer gets the name cut, terminated
      char shortName[5];
      EXPECT_EQ(QTgetreportfile(shortName, sizeof shortName), 0);
      EXPECT_EQ(std::string(shortName), c.report.substr(0, 4));
    }
    if (c.mode == QT_HYD_SAVE) {
      ASSERT_EQ(TKsolveH(), 0);
      ASSERT_EQ(TKsavehydfile(used.c_str()), 0);
    }
    EXPECT_EQ(TKclose(), 0);
  }
  // Once TKusehydfile names a file, the project reads its hydraulics from it.
  openNetwork("hostq-mode", "");
  ASSERT_EQ(TKusehydfile(used.c_str()), 0);
  int mode = -1;
  EXPECT_EQ(QTgethydfilemode(&mode), 0);
  EXPECT_EQ(mode, QT_HYD_USE);
  EXPECT_EQ(TKclose(), 0);
}

TEST(HostQueries, SolutionCheckPassesASolvedInstantAndFailsADisturbedOne) {
  openNetwork("hostq-check", "");
  QTsolutioncheck check;
  EXPECT_EQ(QTchecksolution(&check), TK_ERR_HYD_NOT_INIT);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(TK_NOSAVE), 0);
  int t = 0;
  ASSERT_EQ(TKrunH(&t), 0);
  ASSERT_EQ(QTchecksolution(&check), 0);
  float accuracy = 0;
  TKgetoption(TK_ACCURACY, &accuracy);
  EXPECT_FLOAT_EQ(static_cast<float>(check.accuracy), accuracy);
  EXPECT_STREQ(check.failed, "");
  EXPECT_LT(check.flowError, check.accuracy);
  // Both pipes carry the 80 GPM the junctions draw, or only J2's 30 GPM.
  EXPECT_NEAR(check.flowSum, 80.0 + 30.0, 1e-3);
  EXPECT_GE(check.imbalanceNode, 1);
  EXPECT_LE(check.imbalanceNode, 2);
  EXPECT_LT(check.imbalance, 1e-6 * check.flowSum);

  // A head moved off its solution leaves both pipes off their curves.
  queltah::theProject().nodeHead[2] -= 5.0;
  ASSERT_EQ(QTchecksolution(&check), 0);
  EXPECT_STREQ(check.failed, "flow error");
  EXPECT_GT(check.flowError, check.accuracy);
  TKcloseH();
  EXPECT_EQ(TKclose(), 0);
}

// Each flow units' word is the one the reader takes and the writer writes
// back, and its label heads the report's flow columns.
TEST(HostQueries, FlowUnitsAreThoseOfTheReaderTheWriterAndTheReport) {
  for (int units = TK_CFS; units <= TK_CMD; ++units) {
    char word[QT_MAXUNITSWORD + 1] = "", label[QT_MAXUNITSWORD + 1] = "";
    double perCfs = 0.0;
    ASSERT_EQ(QTgetflowunitsinfo(units, word, label, &perCfs), 0);
    const std::string rpt = testutil::tempPath("hostq-units.rpt");
    const std::string inp = testutil::writeTemp(
        "hostq-units.inp", network(std::string("UNITS ") + word + "\n[REPORT]\nNODES ALL\n"));
    ASSERT_EQ(TKopen(inp.c_str(), rpt.c_str(), ""), 0) << word;
    int got = -1;
    EXPECT_EQ(TKgetflowunits(&got), 0);
    EXPECT_EQ(got, units) << word;
    const std::string saved = testutil::tempPath("hostq-units-saved.inp");
    EXPECT_EQ(TKsaveinpfile(saved.c_str()), 0);
    EXPECT_NE(testutil::readFile(saved).find(std::string(" UNITS               ") + word + "\n"),
              std::string::npos)
        << word;
    EXPECT_LT(TKsolveH(), 100);  // a warning at most
    EXPECT_EQ(TKsaveH(), 0);
    EXPECT_EQ(TKreport(), 0);
    EXPECT_EQ(TKclose(), 0);
    EXPECT_NE(testutil::readFile(rpt).find(std::string(" ") + label + " "), std::string::npos) << label;
    if (units == TK_CFS) EXPECT_EQ(perCfs, 1.0);
    if (units == TK_GPM) EXPECT_EQ(perCfs, 448.831);  // gallons per minute in one cfs
  }
  EXPECT_EQ(QTgetflowunitsinfo(TK_GPM, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(QTgetflowunitsinfo(TK_CFS - 1, nullptr, nullptr, nullptr), TK_ERR_PARAM_CODE);
  EXPECT_EQ(QTgetflowunitsinfo(TK_CMD + 1, nullptr, nullptr, nullptr), TK_ERR_PARAM_CODE);
}

}  // namespace
