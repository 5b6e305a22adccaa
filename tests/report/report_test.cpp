// The result report: energy table and node and link result tables, read
// back from an output file written from results set by hand on a network
// read from a small input file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/outfile.h"
#include "quality/quality.h"
#include "network/project.h"
#include "queltah.h"
#include "report/report.h"
#include "test_util.h"

using namespace queltah;
using testutil::gbk;
using testutil::utf8;

namespace {

// Junctions J1..J4, reservoir R1, tank T1; pipes P1..P3, pump PU1, PRV V1.
const char* const kNetwork = R"([TITLE]
Report fixture
[JUNCTIONS]
J1 100 10
J2 90 5
J3 80 0
J4 70 0
[RESERVOIRS]
R1 200
[TANKS]
T1 150 10 0 20 50 0
[PIPES]
P1 R1 J1 1000 12 100
P2 J1 J2 500 8 100
P3 J2 J3 500 6 100 0 CLOSED
[PUMPS]
PU1 J3 T1 POWER 10
[VALVES]
V1 J2 J4 6 PRV 50 0
[TIMES]
DURATION 2
)";

// Period t's results, in report units (every unit factor is set to 1).
void periodResults(Project& pr, int t) {
  const double head[] = {0, 180.0, 150.5, 120.25, 75.0, 200.0, 160.0};
  for (int i = 1; i <= 6; ++i) {
    pr.nodeDemand[i] = 10.0 * i + t;
    pr.nodeHead[i] = head[i] + t;
    pr.nodeQuality[i] = 0.0;
  }
  pr.nodeDemand[1] = t == 0 ? 1234567.0 : 12.5;  // exponent form above a million
  const double flow[] = {0, 100.0, -50.0, 0.0, 30.0, 20.0};
  const uint8_t status[] = {0, OPEN, OPEN, CLOSED, OPEN, ACTIVE};
  for (int k = 1; k <= 5; ++k) {
    pr.linkFlow[k] = flow[k] * (t + 1);
    pr.linkStatus[k] = status[k];
    pr.linkSetting[k] = k == 5 ? 50.0 : 1.0;
  }
  pr.linkStatus[3] = t == 0 ? XHEAD : TEMPCLOSED;
}

struct ReportRun {
  int code = 0;
  std::vector<std::string> lines;  // the report's lines after the opening
  std::string reportPath;
};

// Opens the network with the extra sections, writes `periods` periods to the
// output file, asks for the report and returns the lines that TKreport added.
ReportRun report(const std::string& sections, int periods = 1,
           const std::function<void(Project&)>& adjust = nullptr) {
  static int serial = 0;
  const std::string tag = std::to_string(++serial);
  ReportRun run;
  const std::string input = testutil::writeTemp("report" + tag + ".inp", gbk(kNetwork + sections + "[END]\n"));
  run.reportPath = testutil::tempPath("report" + tag + ".rpt");
  const std::string output = testutil::tempPath("report" + tag + ".out");
  EXPECT_EQ(TKopen(input.c_str(), run.reportPath.c_str(), output.c_str()), 0);
  Project& pr = theProject();
  pr.unitFactors.fill(1.0);
  pr.reportStep = 3600;
  if (adjust) adjust(pr);
  EXPECT_EQ(openOutputFile(pr), 0);
  for (int t = 0; t < periods; ++t) {
    periodResults(pr, t);
    EXPECT_EQ(saveOutputPeriod(pr, averageLinkQuality), 0);
    ++pr.reportPeriodCount;
  }
  EXPECT_EQ(writeFinalOutput(pr), 0);
  pr.resultsSaved = 1;
  std::fflush(pr.reportFile);
  const size_t before = testutil::readLines(run.reportPath).size();
  run.code = TKreport();
  TKclose();
  std::vector<std::string> all = testutil::readLines(run.reportPath);
  // The closing line of TKclose is dropped.
  if (all.size() > before) run.lines.assign(all.begin() + static_cast<long>(before), all.end() - 1);
  // The line that held the open's date stamp ends with its own line break.
  while (!run.lines.empty() && run.lines.front().empty()) run.lines.erase(run.lines.begin());
  return run;
}

std::string show(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += utf8(l) + "|\n";
  return s;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Expected lines, written in UTF-8.
std::string expected(const std::vector<std::string>& lines) { return gbk(joined(lines)); }

const std::vector<std::string> kNodeTable0 = {
    " ",
    "节点结果在时刻 0:00:00 :",
    "----------------------------------------------",
    "                   需水量      水头      压力",
    "节点                  gpm        ft       psi",
    "----------------------------------------------",
    "J1               1.23e+06    180.00     80.00",
    "J2                  20.00    150.50     60.50",
    "J3                  30.00    120.25     40.25",
    "J4                  40.00     75.00      5.00",
    "R1                  50.00    200.00      0.00  水库",
    "T1                  60.00    160.00     10.00  水池",
    " ",
};

const std::vector<std::string> kLinkTable0 = {
    " ",
    "管段结果在时刻 0:00:00 :",
    "----------------------------------------------",
    "                     流量      流速  水头损失",
    "管段                  gpm       fps   /1000ft",
    "----------------------------------------------",
    "P1                 100.00    127.32     20.00",
    "P2                 -50.00    143.24     59.00",
    "P3                   0.00      0.00      0.00",
    "PU1                 30.00      0.00    -39.75  Pump",
    "V1                  20.00    101.86     75.50  PRV",
    " ",
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every period in turn, its table titles at its own time; the default
// quantities; exponent form above a million; storage kinds and link types.
TEST(ResultReport, TablesOfEveryPeriodByteForByte) {
  ReportRun r = report("[REPORT]\nNODES ALL\nLINKS ALL\n", 2);
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> want = concat({
      kNodeTable0,
      kLinkTable0,
      {" ",
       "节点结果在时刻 1:00:00 :",
       "----------------------------------------------",
       "                   需水量      水头      压力",
       "节点                  gpm        ft       psi",
       "----------------------------------------------",
       "J1                  12.50    181.00     81.00",
       "J2                  21.00    151.50     61.50",
       "J3                  31.00    121.25     41.25",
       "J4                  41.00     76.00      6.00",
       "R1                  51.00    201.00      1.00  水库",
       "T1                  61.00    161.00     11.00  水池",
       " ",
       " ",
       "管段结果在时刻 1:00:00 :",
       "----------------------------------------------",
       "                     流量      流速  水头损失",
       "管段                  gpm       fps   /1000ft",
       "----------------------------------------------",
       "P1                 200.00    254.65     20.00",
       "P2                -100.00    286.48     59.00",
       "P3                   0.00      0.00      0.00",
       "PU1                 60.00      0.00    -39.75  Pump",
       "V1                  40.00    203.72     75.50  PRV",
       " "},
  });
  EXPECT_EQ(joined(r.lines), expected(want)) << show(r.lines);
}

// The report options: which items, which quantities, their precision and
// the value filters (a filter on a quantity that is not printed still hides
// rows; a listed item is still filtered).
TEST(ResultReport, ReportOptions) {
  struct Case {
    const char* name;
    const char* options;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"nodes listed, no links", "NODES J2 T1\n",
       {" ", "节点结果在时刻 0:00:00 :", "----------------------------------------------",
        "                   需水量      水头      压力", "节点                  gpm        ft       psi",
        "----------------------------------------------",
        "J2                  20.00    150.50     60.50",
        "T1                  60.00    160.00     10.00  水池", " "}},
      {"quantities, precision, status words", "LINKS P1 P3 V1\n流量 NO\n流速 NO\nHEADL PRECISION 0\n状态 YES\n设置 YES\n设置 PRECISION 1\n",
       {" ", "管段结果在时刻 0:00:00 :", "----------------------------------------------",
        "                 水头损失      状态      设置", "管段              /1000ft                    ",
        "----------------------------------------------",
        "P1                     20      open       1.0",
        "P3                      0    closed       1.0",
        "V1                     76    active      50.0  PRV", " "}},
      {"ABOVE and BELOW keep the bounds", "NODES ALL\n压力 ABOVE 40.25\n需水量 BELOW 30\n水头 NO\n",
       {" ", "节点结果在时刻 0:00:00 :", "------------------------------------",
        "                   需水量      压力", "节点                  gpm       psi",
        "------------------------------------",
        "J2                  20.00     60.50",
        "J3                  30.00     40.25", " "}},
      {"listed node hidden by a limit", "NODES J1 J2\n压力 ABOVE 70\n",
       {" ", "节点结果在时刻 0:00:00 :", "----------------------------------------------",
        "                   需水量      水头      压力", "节点                  gpm        ft       psi",
        "----------------------------------------------",
        "J1               1.23e+06    180.00     80.00", " "}},
      {"diameter limit without a diameter column", "LINKS ALL\n直径 BELOW 0.6\n",
       {" ", "管段结果在时刻 0:00:00 :", "----------------------------------------------",
        "                     流量      流速  水头损失", "管段                  gpm       fps   /1000ft",
        "----------------------------------------------",
        "P3                   0.00      0.00      0.00",
        "V1                  20.00    101.86     75.50  PRV", " "}},
      {"no quantity of the kind asked for", "NODES ALL\n需水量 NO\n水头 NO\n压力 NO\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRun r = report(std::string("[REPORT]\n") + c.options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(joined(r.lines), expected(c.lines)) << show(r.lines);
  }
}

TEST(ResultReport, StatisticTitles) {
  struct Case {
    const char* word;
    const char* nodeTitle;
    const char* linkTitle;
  };
  const Case cases[] = {{"AVERAGE", "AVERAGE 节点结果:", "AVERAGE 管段结果:"},
                        {"MAXIMUM", "MAXIMUM 节点结果:", "MAXIMUM 管段结果:"},
                        {"RANGE", "DIFFERENTIAL 节点结果:", "DIFFERENTIAL 管段结果:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ReportRun r = report(std::string("[REPORT]\nNODES J1\nLINKS P2\n[TIMES]\nSTATISTIC ") + c.word + "\n", 2);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), 2u * 8u) << show(r.lines);  // one period only
    EXPECT_EQ(r.lines[1], gbk(c.nodeTitle));
    EXPECT_EQ(r.lines[9], gbk(c.linkTitle));
  }
}

// Pump energy table, with the demand charge and the total cost; written
// without result tables when none are asked for.
TEST(ResultReport, EnergyTable) {
  ReportRun r = report("[REPORT]\nENERGY YES\n", 1, [](Project& pr) {
    pr.duration = 7200;
    pr.pumps[1].energyStats = {1, 0.75, 2, 30, 40, 5};
    pr.peakEnergyDemand = 40;
    pr.demandCharge = 2;
  });
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> want = {
      " ",
      " ",
      "能量使用:",
      "----------------------------------------------------------------",
      "           使用    平均     Kw-hr      平均      高峰      成本",
      "水泵       因子    效率      /Mgal        Kw        Kw      /日",
      "----------------------------------------------------------------",
      "PU1        50.00  75.00     74.27     30.00     40.00     60.00",
      "----------------------------------------------------------------",
      "                                       需求支付:     80.00",
      "                                         总成本:    140.00",
      " ",
  };
  EXPECT_EQ(joined(r.lines), expected(want)) << show(r.lines);
}

// A table that reaches the end of a page goes on under a continued heading.
TEST(ResultReport, PageBreakRepeatsTheHeading) {
  ReportRun r = report("[REPORT]\nNODES ALL\nPAGESIZE 12\n");
  EXPECT_EQ(r.code, 0);
  const std::string text = testutil::readFile(r.reportPath);
  const std::string continued = gbk("\n  节点结果在时刻 0:00:00 : (continued)\n  ");
  const size_t at = text.find(continued);
  ASSERT_NE(at, std::string::npos) << utf8(text);
  // A page header comes first, and the rows go on after the new heading.
  const size_t page = text.rfind(gbk("第 2 页"), at);
  ASSERT_NE(page, std::string::npos);
  std::vector<std::string> rows;
  for (const std::string& line : r.lines)
    if (line.rfind("J", 0) == 0 || line.rfind("R1", 0) == 0 || line.rfind("T1", 0) == 0) rows.push_back(line.substr(0, 2));
  EXPECT_EQ(rows, (std::vector<std::string>{"J1", "J2", "J3", "J4", "R1", "T1"}));
  const size_t heading = text.find(gbk("节点结果在时刻 0:00:00 :"));
  EXPECT_LT(text.find("J1 ", heading), at);
  EXPECT_NE(text.find("T1 ", at), std::string::npos);
}

// A second report file gets the heading, the summary and the tables; the
// main report gets none of them. A name equal to the input file's is
// refused and writes nothing.
TEST(ResultReport, SecondReportFile) {
  const std::string second = testutil::tempPath("second.rpt");
  ReportRun r = report("[REPORT]\nNODES ALL\nFILE " + second + "\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.lines.empty()) << show(r.lines);
  std::vector<std::string> lines = testutil::readLines(second);
  ASSERT_FALSE(lines.empty());
  const std::string text = joined(lines);
  EXPECT_EQ(testutil::readFile(second).rfind(gbk("  第1页"), 0), 0u);
  EXPECT_NE(text.find(gbk("输入数据文件")), std::string::npos);
  EXPECT_NE(text.find(expected(kNodeTable0)), std::string::npos) << show(lines);

  ReportRun same = report("[REPORT]\nNODES ALL\n", 1, [](Project& pr) {
    std::snprintf(pr.reportFileName2, kFileNameSize, "%s", pr.inputFileName);
    for (char* c = pr.reportFileName2; *c; ++c) *c = static_cast<char>(std::toupper(*c));
  });
  EXPECT_EQ(same.code, 301);
  EXPECT_EQ(joined(same.lines), gbk("文件错误 301: 相同的文件名。\n")) << show(same.lines);
}

TEST(ResultReport, SecondReportThatCannotBeOpenedIs303) {
  ReportRun r = report("[REPORT]\nNODES ALL\nFILE /nonexistent-dir/second.rpt\n");
  EXPECT_EQ(r.code, 303);
  EXPECT_EQ(joined(r.lines), gbk("文件错误 303: 不能打开报告文件。\n")) << show(r.lines);
}

// A report that cannot be written is an error, for the main and for a second
// report file.
TEST(ResultReport, WriteFailureIs309) {
  const std::string input = testutil::writeTemp("full.inp", gbk(kNetwork + std::string("[REPORT]\nNODES ALL\nLINKS ALL\n[END]\n")));
  const std::string output = testutil::tempPath("full.out");
  for (const char* second : {"", "/dev/full"}) {
    SCOPED_TRACE(second);
    const std::string main = second[0] ? testutil::tempPath("full.rpt") : "/dev/full";
    // An unwritable main report loses the heading at the open already.
    ASSERT_EQ(TKopen(input.c_str(), main.c_str(), output.c_str()), second[0] ? 0 : 309);
    Project& pr = theProject();
    std::snprintf(pr.reportFileName2, kFileNameSize, "%s", second);
    ASSERT_EQ(openOutputFile(pr), 0);
    periodResults(pr, 0);
    ASSERT_EQ(saveOutputPeriod(pr, averageLinkQuality), 0);
    pr.reportPeriodCount = 1;
    ASSERT_EQ(writeFinalOutput(pr), 0);
    pr.resultsSaved = 1;
    EXPECT_EQ(TKreport(), 309);
    TKclose();
  }
}

TEST(ResultReport, NoOutputFileIs106) {
  Project pr;
  const std::string path = testutil::tempPath("nooutput.rpt");
  pr.reportFile = std::fopen(path.c_str(), "w");
  ASSERT_NE(pr.reportFile, nullptr);
  pr.nodeReportMode = REPORT_ALL;
  EXPECT_EQ(writeReport(pr), 106);
  std::fclose(pr.reportFile);
}

}  // namespace

// A whole analysis through the toolkit: the hydraulics, the quality run that
// fills the output file, and the report read back from it.
TEST(ResultReport, WholeAnalysisFillsTheOutputFileAndReport) {
  const std::string input = testutil::writeTemp(
      "whole.inp", gbk(kNetwork + std::string("[REPORT]\nNODES J1\nLINKS P1\n[END]\n")));
  const std::string rpt = testutil::tempPath("whole.rpt");
  const std::string out = testutil::tempPath("whole.out");
  ASSERT_EQ(TKopen(input.c_str(), rpt.c_str(), out.c_str()), 0);
  ASSERT_LE(TKsolveH(), 100);
  ASSERT_EQ(TKsolveQ(), 0);
  EXPECT_EQ(theProject().reportPeriodCount, 3);  // 0, 1 and 2 hours
  ASSERT_EQ(TKreport(), 0);
  float head = 0.0f;
  EXPECT_EQ(TKgetnodevalue(1, TK_HEAD, &head), 0);
  TKclose();

  const std::string bytes = testutil::readFile(out);
  const size_t N = 6, L = 5, T = 2, P = 1;
  ASSERT_EQ(bytes.size(), (884 + 36 * N + 52 * L + 8 * T) + (28 * P + 4) + 3 * (16 * N + 32 * L) + 28);
  auto i32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
  };
  EXPECT_EQ(i32(0), 516114521);
  EXPECT_EQ(i32(bytes.size() - 12), 3);
  EXPECT_EQ(i32(bytes.size() - 4), 516114521);
  // The last period's head of J1 is the head the query gives after the run.
  const size_t lastPeriod = bytes.size() - 28 - (16 * N + 32 * L);
  float fileHead;
  uint32_t bits = static_cast<uint32_t>(i32(lastPeriod + 4 * N));
  std::memcpy(&fileHead, &bits, sizeof fileHead);
  EXPECT_FLOAT_EQ(fileHead, head);

  const std::string text = testutil::readFile(rpt);
  for (const char* title : {"节点结果在时刻 0:00:00 :", "节点结果在时刻 2:00:00 :", "管段结果在时刻 1:00:00 :"})
    EXPECT_NE(text.find(gbk(title)), std::string::npos) << title;
}
