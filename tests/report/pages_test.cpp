// The report's line writer and pagination, time formats, heading, summary
// and table headings, on projects set up by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "network/project.h"
#include "report/report.h"
#include "test_util.h"

using testutil::gbk;
using testutil::utf8;

namespace {

// Gives each test a Project of its own and an open report file. A test drives the writers with pr_
// and then reads the result back through report() or lines(). Both of these close the stream, so a
// test calls one of them once, after its last write, and can still check the counters in pr_
// afterwards.
class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is named after the running test, so tests of this fixture don't overwrite each
    // other's report.
    path_ = testutil::tempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".rpt");
    pr_.reportFile = std::fopen(path_.c_str(), "w");
    // A fatal failure here makes gtest skip the test body, so no test runs with a null stream;
    // TearDown still runs, which is why it checks for null.
    ASSERT_NE(pr_.reportFile, nullptr);
  }
  void TearDown() override {
    if (pr_.reportFile != nullptr) std::fclose(pr_.reportFile);
  }
  // Closing flushes the buffered text before the file is read. The pointer is cleared so that
  // TearDown doesn't close the stream a second time, and a writer called later finds no stream.
  std::string report() {
    std::fclose(pr_.reportFile);
    pr_.reportFile = nullptr;
    return testutil::readFile(path_);
  }
  // The lines written through the line writer ("\n  " + text each).
  std::vector<std::string> lines() {
    std::string text = report();
    std::vector<std::string> out;
    size_t pos = 0;
    // A newline without two spaces after it, such as the one before a form feed, doesn't start an
    // entry. For "\n   \n  abc" the result is " " and "abc".
    while ((pos = text.find("\n  ", pos)) != std::string::npos) {
      size_t next = text.find("\n", pos + 3);
      // The last line has no newline after it, so it runs to the end of the text.
      out.push_back(text.substr(pos + 3, next == std::string::npos ? std::string::npos : next - pos - 3));
      // Moves past the prefix but not the text, so the newline that ends this line can begin the
      // next match, even when the text is empty.
      pos += 3;
    }
    return out;
  }
  queltah::Project pr_;
  std::string path_;
};

// Kept in UTF-8 here and converted with gbk() before comparing. The borders line up in GBK, where
// a Chinese character takes two bytes: 1 + 27 + 10 + 27 + 1 = 66 for the first Chinese line.
const char* const kBanner[] = {
    "******************************************************************",
    "*                          Q U E L T A H                         *",
    "*                           水力和水质                           *",
    "*                            管网分析                            *",
    "*                           2.00.12版                            *",
    "******************************************************************",
};

// The date can't be known in advance, so the test checks the shape of the stored stamp and then
// builds the expected text from that same stamp.
TEST_F(Pages, HeadingIsPageLabelDateAndBanner) {
  queltah::writeReportHeading(pr_);
  const std::string stamp = pr_.report.dateStamp;
  // The layout is that of ctime: 24 characters and a newline, with the colons of the time at 13
  // and 16.
  ASSERT_EQ(stamp.size(), 25u) << stamp;
  EXPECT_EQ(stamp[24], '\n');
  EXPECT_EQ(stamp[3], ' ');
  EXPECT_EQ(stamp[13], ':');
  EXPECT_EQ(stamp[16], ':');
  // The label takes 7 bytes in GBK, so 7 + 37 + 24 = 68 puts the end of the date above the right
  // edge of the banner, which is indented by 2 and 66 wide. The newline in the stamp, followed by
  // the one that opens the next line, leaves an empty line between them.
  std::string expected = gbk("  第1页") + std::string(37, ' ') + stamp;
  for (const char* line : kBanner) {
    ASSERT_EQ(gbk(line).size(), 66u);
    expected += "\n  " + gbk(line);
  }
  expected += "\n  ";
  EXPECT_EQ(report(), expected);
  EXPECT_EQ(pr_.report.pageNumber, 1);
  EXPECT_EQ(pr_.report.lineNumber, 9);  // 2 for the label and date, 7 lines
}

TEST_F(Pages, PageHeaderComesBeforeLinePPlusOne) {
  pr_.pageSize = 12;
  std::snprintf(pr_.title[0], sizeof pr_.title[0], "%s", "Net title");
  queltah::writeReportHeading(pr_);                        // lines 1..9
  for (int i = 10; i <= 14; ++i) queltah::writeLine(pr_, ("L" + std::to_string(i)).c_str());
  const std::string text = report();
  // The title is right-aligned in 60 columns: 51 spaces and the 9 characters of "Net title".
  const std::string header = "\n\f\n  " + gbk("第 2 页   ") + std::string(51, ' ') + "Net title\n";
  const size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos) << utf8(text);
  EXPECT_EQ(text.substr(at - 5, 5), "  L12");  // line 12 is the last of page 1
  EXPECT_EQ(text.substr(at + header.size(), 6), "\n  L13");
  EXPECT_EQ(pr_.report.pageNumber, 2);
  EXPECT_EQ(pr_.report.lineNumber, 5);  // header counts 3, then L13 and L14
}

// Twenty lines would overrun a page of 3, so the second case shows that reportEnabled at 0
// suppresses the header by itself; in the first, a page size of 0 means no pagination.
TEST_F(Pages, NoPageHeaderWithoutPageSizeOrWhenReportDisabled) {
  struct Case { int pageSize; uint8_t enabled; };
  for (Case c : {Case{0, 1}, Case{3, 0}}) {
    queltah::Project pr;
    pr.pageSize = c.pageSize;
    pr.reportEnabled = c.enabled;
    const std::string path = testutil::tempPath("nopage.rpt");
    pr.reportFile = std::fopen(path.c_str(), "w");
    ASSERT_NE(pr.reportFile, nullptr);
    for (int i = 0; i < 20; ++i) queltah::writeLine(pr, "x");
    std::fclose(pr.reportFile);
    EXPECT_EQ(testutil::readFile(path).find('\f'), std::string::npos) << c.pageSize;
  }
}

TEST_F(Pages, LongTitleIsCutTo60InPageHeader) {
  pr_.pageSize = 3;
  std::string title(75, 'T');
  // The 15 characters past column 60 are X, so a cut in the wrong place would show in the output.
  title.replace(60, 15, std::string(15, 'X'));
  std::snprintf(pr_.title[0], sizeof pr_.title[0], "%s", title.c_str());
  // Starts with the page already full, so the next line brings the header. No heading was written,
  // so the page number goes from 0 to 1.
  pr_.report.lineNumber = 3;
  queltah::writeLine(pr_, "body");
  EXPECT_EQ(report(), "\n\f\n  " + gbk("第 1 页   ") + std::string(60, 'T') + "\n\n  body");
}

// Without a stream the line isn't counted either, so the position on the page stays where it was.
TEST(LineWriter, NoReportStreamWritesNothingAndReturnsZero) {
  queltah::Project pr;
  EXPECT_EQ(queltah::writeLine(pr, "text"), 0);
  EXPECT_EQ(pr.report.lineNumber, 0);
}

// The line number advances although the write failed, so page positions don't depend on the state
// of the stream.
TEST(LineWriter, FailedWriteIsNotedAndWritingGoesOn) {
  queltah::Project pr;
  const std::string path = testutil::writeTemp("readonly.rpt", "");
  pr.reportFile = std::fopen(path.c_str(), "r");  // writes to it fail
  ASSERT_NE(pr.reportFile, nullptr);
  EXPECT_LT(queltah::writeLine(pr, "lost"), 0);
  EXPECT_TRUE(pr.report.reportWriteError);
  EXPECT_EQ(pr.report.lineNumber, 1);
  std::fclose(pr.reportFile);
}

// Hours aren't wrapped at 24 or limited to two digits: 90061 is 25 * 3600 + 60 + 1, and the last
// case is 300 hours and 7 seconds. Minutes and seconds are padded to two digits.
TEST(TimeFormats, ClockTime) {
  struct Case { long seconds; const char* text; };
  const Case cases[] = {{0, "0:00:00"},       {59, "0:00:59"},     {3600, "1:00:00"},
                        {90061, "25:01:01"},  {86399, "23:59:59"}, {360000 * 3 + 7, "300:00:07"}};
  for (const Case& c : cases) {
    char buffer[32];
    EXPECT_STREQ(queltah::clockTime(buffer, c.seconds), c.text) << c.seconds;
  }
}

// The buffer must hold n + 2 bytes: for 70, that is 71 characters and the terminator. Filling it
// with '?' first makes a missing terminator visible.
TEST(TimeFormats, FillStringMakesNPlusOneCharacters) {
  char buffer[80];
  std::memset(buffer, '?', sizeof buffer);
  EXPECT_EQ(std::string(queltah::fillString(buffer, '-', 70)), std::string(71, '-'));
  EXPECT_EQ(std::string(queltah::fillString(buffer, '*', 0)), "*");
}

// The time itself varies, so the fixed prefix, the length and the final newline are checked. The
// 25 bytes are the date stamp with its own newline.
TEST_F(Pages, DateTimeLineFillsTheFormat) {
  queltah::writeDateTimeLine(pr_, gbk("分析开始于 %s").c_str());
  const std::string text = report();
  const std::string prefix = "\n  " + gbk("分析开始于 ");
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << utf8(text);
  EXPECT_EQ(text.size(), prefix.size() + 25);
  EXPECT_EQ(text.back(), '\n');
}

// The tables are indexed by the enum codes, so inserting or reordering a code without its text
// shifts the names; these samples catch that.
TEST(WordTables, NamesByCode) {
  EXPECT_STREQ(queltah::linkTypeNames[queltah::CV], "CV");
  EXPECT_STREQ(queltah::linkTypeNames[queltah::GPV], "GPV");
  EXPECT_STREQ(queltah::statusTexts[queltah::XHEAD], "closed because cannot deliver head");
  EXPECT_STREQ(queltah::statusTexts[queltah::XPRESSURE], "open but cannot deliver pressure");
  EXPECT_STREQ(queltah::statusTexts[queltah::EMPTYING], "emptying");
  EXPECT_EQ(std::string(queltah::nodeKindNames[2]), gbk("水池"));
  EXPECT_STREQ(queltah::headlossNames[queltah::CM], "Chezy-Manning");
  EXPECT_STREQ(queltah::statisticNames[queltah::STAT_RANGE], "RANGE");
  EXPECT_EQ(std::string(queltah::quantityHeadings[queltah::HEADLOSS]), gbk("水头损失"));
  EXPECT_EQ(std::string(queltah::quantityHeadings[queltah::FRICTION]), gbk("F因子"));
  EXPECT_EQ(std::string(queltah::quantityHeadings[queltah::LINKQUALITY]),
            std::string(queltah::quantityHeadings[queltah::QUALITY]));
  EXPECT_STREQ(queltah::quantityHeadings[20], "");
}

// ---------------------------------------------------------------- summary

// A small network set up by hand: 2 junctions, a reservoir and a tank.
void setUpNetwork(queltah::Project& pr) {
  pr.junctionCount = 2;
  pr.tankCount = 2;
  pr.nodeCount = 4;
  pr.nodes.resize(5);
  std::snprintf(pr.nodes[3].id, queltah::kIdSize, "%s", "R1");
  pr.tanks.resize(3);
  // A zero area is what makes an entry of tanks a reservoir; the summary splits tankCount into its
  // two counts this way.
  pr.tanks[1].area = 0.0;  // reservoir
  pr.tanks[2].area = 50.0;
  pr.pipeCount = 3;
  pr.pumpCount = 1;
  pr.valveCount = 0;
  // Turns seconds into hours, so the duration of 86400 is printed as 24.00 hrs.
  pr.unitFactors[queltah::TIME] = 1.0 / 3600.0;
  std::snprintf(pr.reportFields[queltah::TIME].units, queltah::kIdSize, "%s", "hrs");
  pr.viscosity = 1.1e-5;
  pr.diffusivity = 1.3e-8;
  pr.duration = 86400;
  std::snprintf(pr.inputFileName, queltah::kFileNameSize, "%s", "net.inp");
}

// The 79-character title line is cut to 70, and the unset second title line is skipped rather than
// printed blank. The node count shown is junctionCount, 2, not nodeCount, 4.
TEST_F(Pages, SummaryListsNetworkAndOptions) {
  setUpNetwork(pr_);
  std::snprintf(pr_.title[0], sizeof pr_.title[0], "%s", std::string(79, 'A').c_str());
  std::snprintf(pr_.title[2], sizeof pr_.title[2], "%s", "Third");
  // With this at 0 the summary ends after the duration; ReportCriteriaWithLimits leaves it on and
  // gets the criteria block as well.
  pr_.reportEnabled = 0;
  queltah::writeSummary(pr_);
  // The text is compared byte for byte, including the uneven dot leaders, so a change of spacing
  // in the summary has to be made here too.
  const std::vector<std::string> expected = {
      std::string(70, 'A'),
      "Third",
      " ",
      gbk("    输入数据文件 ...................... net.inp"),
      gbk("    节点数............................. 2"),
      gbk("    水库数............................. 1"),
      gbk("    水池数......... ................... 1"),
      gbk("    管道数 ............................ 3"),
      gbk("    水泵数 ............................ 1"),
      gbk("    阀门数 ............................ 0"),
      gbk("    水头损失公式 ...................... Hazen-Williams"),
      gbk("    水力时间步长 ...................... 1.00 hrs"),
      gbk("    水力精度 .......................... 0.001000"),
      gbk("    状态检查频率 ...................... 2"),
      gbk("    最大迭代次数检查 .................. 10"),
      gbk("    阻尼限制临界 ...................... 0.000000"),
      gbk("    最大试算数 ........................ 200"),
      gbk("    水质分析 .......................... 无"),
      gbk("    比重 .............................. 1.00"),
      gbk("    相对运动粘度 ...................... 1.00"),
      gbk("    相对化学扩散 ...................... 1.00"),
      gbk("    需水量乘子 ........................ 1.00"),
      gbk("    总历时 ............................ 24.00 hrs"),
      " ",
  };
  EXPECT_EQ(lines(), expected);
}

// A run of zero duration reports no quality analysis, even with a chemical chosen, and goes
// straight on to the specific gravity; the other cases add the time step and tolerance lines.
TEST(Summary, QualityLinesByAnalysisType) {
  struct Case {
    uint8_t type;
    int duration;
    std::vector<std::string> lines;  // UTF-8, from the quality line on
  };
  const std::string q = "    水质分析 .......................... ";
  const std::string step = "    水质时间步长 ...................... 5.00 min";
  const Case cases[] = {
      {queltah::QUAL_CHEM, 0, {q + "无", "    比重 .............................. 1.00"}},
      {queltah::QUAL_CHEM, 3600, {q + "Chlorine", step, "    水质置信度 ........................ 0.01 mg/L"}},
      {queltah::QUAL_AGE, 3600, {q + "龄", step, "    水质置信度 ........................ 0.01 mg/L"}},
      {queltah::QUAL_TRACE, 3600, {q + "从节点R1跟踪", step, "    水质置信度 ........................ 0.01 mg/L"}},
  };
  for (const Case& c : cases) {
    queltah::Project pr;
    setUpNetwork(pr);
    pr.reportEnabled = 0;
    pr.qualityType = c.type;
    pr.duration = c.duration;
    // Node 3 is R1, the name expected in the trace line; the other cases don't show it.
    pr.traceNode = 3;
    // Held in seconds but reported in minutes: 300 gives 5.00 min.
    pr.qualStep = 300;
    pr.qualityTolerance = 0.01;
    pr.unitFactors[queltah::QUALITY] = 1.0;
    std::snprintf(pr.chemName, queltah::kIdSize, "%s", "Chlorine");
    std::snprintf(pr.reportFields[queltah::QUALITY].units, queltah::kIdSize, "%s", "mg/L");
    const std::string path = testutil::tempPath("quality.rpt");
    pr.reportFile = std::fopen(path.c_str(), "w");
    ASSERT_NE(pr.reportFile, nullptr);
    queltah::writeSummary(pr);
    std::fclose(pr.reportFile);
    std::vector<std::string> got = testutil::readLines(path);
    size_t at = 0;
    while (at < got.size() && got[at].find(gbk("水质分析")) == std::string::npos) ++at;
    // Means at + size <= got.size(), so the loop below stays inside got. It also fails when the
    // quality line isn't found, as at then equals got.size().
    ASSERT_LT(at + c.lines.size(), got.size() + 1) << static_cast<int>(c.type);
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(got[at + i], gbk(c.lines[i])) << static_cast<int>(c.type) << " line " << i;
  }
}

TEST_F(Pages, ReportCriteriaWithLimits) {
  setUpNetwork(pr_);
  pr_.nodeReportMode = queltah::REPORT_SOME;
  pr_.linkReportMode = queltah::REPORT_ALL;
  // These extremes stand for no limit, so quantities left at them add no line.
  for (auto& f : pr_.reportFields) { f.belowLimit = 1.0e20; f.aboveLimit = -1.0e20; }
  std::snprintf(pr_.reportFields[queltah::PRESSURE].name, queltah::kIdSize, "%s", gbk("压力").c_str());
  std::snprintf(pr_.reportFields[queltah::PRESSURE].units, queltah::kIdSize, "%s", "psi");
  pr_.reportFields[queltah::PRESSURE].belowLimit = 20.0;
  pr_.reportFields[queltah::PRESSURE].aboveLimit = 80.5;
  std::snprintf(pr_.reportFields[queltah::FLOW].name, queltah::kIdSize, "%s", gbk("流量").c_str());
  std::snprintf(pr_.reportFields[queltah::FLOW].units, queltah::kIdSize, "%s", "gpm");
  // Zero counts as a real limit and is printed. The lower limit of flow keeps its extreme, so just
  // one line is expected for it.
  pr_.reportFields[queltah::FLOW].aboveLimit = 0.0;
  pr_.reportFields[queltah::STATUS].aboveLimit = 5.0;  // not a listed link quantity
  queltah::writeSummary(pr_);
  std::vector<std::string> got = lines();
  ASSERT_GE(got.size(), 7u);
  // Takes the end of the summary alone, as the lines before it are covered by
  // SummaryListsNetworkAndOptions.
  const std::vector<std::string> tail(got.end() - 7, got.end());
  const std::vector<std::string> expected = {
      gbk("    报告准则:"),
      gbk("        选择节点"),
      gbk("        其中压力低于20.00 psi"),
      gbk("        其中压力高于80.50 psi"),
      gbk("        所有管段"),
      gbk("        其中流量高于0.00 gpm"),
      " ",
  };
  EXPECT_EQ(tail, expected);
}

// ---------------------------------------------------------------- tables

TEST_F(Pages, StatusAndEnergyHeadings) {
  queltah::writeTableHeading(pr_, 0, false);
  queltah::writeTableHeading(pr_, 0, true);
  pr_.unitSystem = queltah::SI;
  queltah::writeTableHeading(pr_, 1, false);
  const std::vector<std::string> expected = {
      " ",
      gbk("水力状态:"),
      std::string(71, '-'),
      " ",
      gbk("水力状态: (continued)"),
      std::string(71, '-'),
      " ",
      gbk("能量使用:"),
      std::string(64, '-'),
      gbk("           使用    平均     Kw-hr      平均      高峰      成本"),
      gbk("水泵       因子    效率        /m3        Kw        Kw      /日"),
      std::string(64, '-'),
  };
  EXPECT_EQ(lines(), expected);
}

// The node table takes pressure and quality, the link table flow. The quality column is headed by
// chemName and chemUnits instead of the field's own name, and enabling QUALITY doesn't add a
// column to the link table.
TEST_F(Pages, ResultHeadingsListEnabledColumns) {
  // Indexed by quantity code, so the order must follow the enum; quality appears twice, once for
  // nodes and once for links.
  const char* const names[] = {"标高", "需水量", "水头", "压力", "水质", "长度", "直径",
                               "流量", "流速", "水头损失", "水质", "状态", "设置", "反应", "F因子"};
  for (int q = 0; q < 15; ++q) {
    std::snprintf(pr_.reportFields[q].name, queltah::kIdSize, "%s", gbk(names[q]).c_str());
    pr_.reportFields[q].enabled = 0;  // only the three below
  }
  std::snprintf(pr_.reportFields[queltah::PRESSURE].units, queltah::kIdSize, "%s", "psi");
  std::snprintf(pr_.reportFields[queltah::FLOW].units, queltah::kIdSize, "%s", "gpm");
  std::snprintf(pr_.chemName, queltah::kIdSize, "%s", "Chlorine");
  std::snprintf(pr_.chemUnits, queltah::kIdSize, "%s", "mg/L");
  pr_.reportFields[queltah::PRESSURE].enabled = 1;
  pr_.reportFields[queltah::QUALITY].enabled = 1;
  pr_.reportFields[queltah::FLOW].enabled = 1;
  pr_.duration = 86400;
  pr_.hydTime = 7200;
  queltah::writeTableHeading(pr_, 2, false);
  // A statistic replaces the time in the title. The range is titled DIFFERENTIAL, unlike its entry
  // in statisticNames.
  pr_.statisticType = queltah::STAT_RANGE;
  queltah::writeTableHeading(pr_, 3, true);

  // Widths count GBK bytes, so a two-character name fills 4 of its 10 columns. Text wider than the
  // column is left whole.
  auto pad = [](const std::string& s, int width, bool left) {
    std::string fill(width > static_cast<int>(s.size()) ? width - s.size() : 0, ' ');
    return left ? s + fill : fill + s;
  };
  // The rules are one longer than the columns they cover: 15 + 2 * 10 + 1 = 36 for the node table
  // and 15 + 10 + 1 = 26 for the link table.
  const std::vector<std::string> expected = {
      " ",
      gbk("节点结果在时刻 2:00:00 :"),
      std::string(36, '-'),
      std::string(15, ' ') + pad(gbk("压力"), 10, false) + pad("Chlorine", 10, false),
      pad(gbk("节点"), 15, true) + pad("psi", 10, false) + pad("mg/L", 10, false),
      std::string(36, '-'),
      " ",
      gbk("DIFFERENTIAL 管段结果: (continued)"),
      std::string(26, '-'),
      std::string(15, ' ') + pad(gbk("流量"), 10, false),
      pad(gbk("管段"), 15, true) + pad("gpm", 10, false),
      std::string(26, '-'),
  };
  EXPECT_EQ(lines(), expected);
}

// With no statistic and no duration the title has no time; with a statistic the time is left out
// even when the duration is 3600.
TEST(TableHeading, ResultTitleByStatisticAndDuration) {
  struct Case { uint8_t statistic; int duration; const char* title; };
  const Case cases[] = {{queltah::STAT_NONE, 0, "节点结果:"},
                        {queltah::STAT_AVERAGE, 3600, "AVERAGE 节点结果:"},
                        {queltah::STAT_MINIMUM, 0, "MINIMUM 节点结果:"},
                        {queltah::STAT_MAXIMUM, 3600, "MAXIMUM 节点结果:"}};
  for (const Case& c : cases) {
    queltah::Project pr;
    pr.statisticType = c.statistic;
    pr.duration = c.duration;
    const std::string path = testutil::tempPath("title.rpt");
    pr.reportFile = std::fopen(path.c_str(), "w");
    ASSERT_NE(pr.reportFile, nullptr);
    queltah::writeTableHeading(pr, 2, false);
    std::fclose(pr.reportFile);
    const std::vector<std::string> got = testutil::readLines(path);
    ASSERT_GE(got.size(), 3u);
    // The title has index 2 because each line begins with a newline, which leaves an empty first
    // line in the file, and the heading writes a blank line before its title.
    EXPECT_EQ(got[2], gbk(c.title)) << c.title;
  }
}

TEST_F(Pages, TableStartsOnNewPageWhenFewerThan11LinesRemain) {
  pr_.pageSize = 20;
  pr_.report.lineNumber = 10;  // 10 + 11 > 20: pad to the page end
  queltah::writeTableHeading(pr_, 0, false);
  const std::string text = report();
  const size_t header = text.find('\f');
  ASSERT_NE(header, std::string::npos);
  // Ten blank-ish lines fill page 1, then the table's own " " on page 2.
  std::string padding;
  for (int i = 0; i < 10; ++i) padding += "\n   ";
  // The newline just before the form feed belongs to the page header, so it is left out of the
  // comparison.
  EXPECT_EQ(text.substr(0, header - 1), padding);
  EXPECT_NE(text.find(gbk("水力状态:"), header), std::string::npos);
}

// The other side of the limit: reaching the page size exactly still fits. The status heading
// writes three lines, its blank line, title and rule, so the count goes from 10 to 13.
TEST_F(Pages, TableStaysOnPageWhenRoomRemains) {
  pr_.pageSize = 21;
  pr_.report.lineNumber = 10;  // 10 + 11 = 21: it fits
  queltah::writeTableHeading(pr_, 0, false);
  EXPECT_EQ(report().find('\f'), std::string::npos);
  EXPECT_EQ(pr_.report.lineNumber, 13);
}

}  // namespace
