// Whole small input files opened through the library: what the sections
// store, and the report lines of their errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "test_util.h"

using testutil::gbk;

namespace {

// Builds small networks as text, opens them and checks either the stored project or the report.
// Most tests add sections to baseNetwork(), and openText() writes the result to a file and opens
// it. Checks then go through the toolkit calls or straight to queltah::theProject(), which is one
// shared project, so a test closes it before the next open. The tests also share one report path,
// so closedReport() has to be read before another open uses that path.
const std::string longLink(31, 'W');

// The network that the cases extend. It ends with a newline inside [PUMPS], so added text must
// begin with its own section header. Several parts are there to be misused: P1 is a pipe and no
// pump, CV1 is a check valve that a control or status line may not set, T1 is a tank and takes no
// demand, and the link with the 31-character ID has to appear whole in a message.
std::string baseNetwork() {
  return "[TITLE]\nSmall network\n"
         "[JUNCTIONS]\nJ1 100 10\nJ2 90\n"
         "[RESERVOIRS]\nR1 200\n"
         "[TANKS]\nT1 150 10 0 20 30\n"
         "[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 1000 12 100\nP3 J2 T1 1000 12 100\n"
         "CV1 J1 T1 1000 12 100 0 CV\n" +
         longLink + " J2 T1 1000 12 100\n" +
         "[PUMPS]\nPU1 R1 J2 POWER 10\n";
}

const std::string reportPath = testutil::tempPath("net.rpt");

// Returns the code of TKopen() and leaves closing to the caller, also when the open fails. Each
// call overwrites net.inp.
int openText(const std::string& text) {
  std::string inp = testutil::writeTemp("net.inp", text);
  return TKopen(inp.c_str(), reportPath.c_str(), "");
}

// The report as written once the project is closed.
std::string closedReport() {
  TKclose();
  return testutil::readFile(reportPath);
}

}  // namespace

// Each section is added alone to a network that opens without errors, so the message can only come
// from the added lines. Some rejected values sit right at a limit: curve C9 has x values 0, 10 and
// 10, which shows that equal neighbours are refused and not just falling ones.
TEST(SectionFiles, ErrorLinesNameTheRightItem) {
  struct Case {
    std::string section;
    std::string message;  // UTF-8; compared as GBK
    std::string echoed;   // the input line shown after it, or empty
  } cases[] = {
      {"[ENERGY]\nPUMP P1 PRICE 0.1\n", "输入错误 216: Energy 数据指定了未定义的水泵 P1。", ""},
      {"[OPTIONS]\nQUALITY TRACE N99\n", "输入错误 212: 跟踪节点  N99 未被定义。", ""},
      {"[REACTIONS]\nBULK " + longLink + " x\n", "输入错误 211: 非法 Reaction 数值对应于管段 " + longLink + "。", ""},
      {"[REACTIONS]\nTANK T1 x\n", "输入错误 209: 非法 Reaction 数值对应于节点 T1。", ""},
      {"[CONTROLS]\nLINK CV1 OPEN AT TIME 1\n", "输入错误 207: Control  试图控制止回阀。", "LINK CV1 OPEN AT TIME 1"},
      {"[CONTROLS]\nLINK P1 OPEN AT CLOCKTIME 13 PM\n", "输入错误 201: 在[Control]节的以下输入行中存在语法错误:",
       "LINK P1 OPEN AT CLOCKTIME 13 PM"},
      {"[REPORT]\nPAGESIZE 256\n", "输入错误 213: 非法选项数值存在于 [Report] 节中:", "PAGESIZE 256"},
      {"[REPORT]\nHEADLOSSES YES\n", "输入错误 201: 在[Report]节的以下输入行中存在语法错误:", "HEADLOSSES YES"},
      {"[OPTIONS]\nRQTOL 1\n", "输入错误 213: 非法选项数值存在于 [Options] 节中:", "RQTOL 1"},
      {"[OPTIONS]\nHEADLOSS DW\n", "输入错误 201: 在[Options]节的以下输入行中存在语法错误:", "HEADLOSS DW"},
      {"[STATUS]\nCV1 OPEN\n", "输入错误 211: 非法 Status 数值对应于管段 CV1。", ""},
      {"[DEMANDS]\nT1 5\n", "输入错误 208: Demand for Node 参考到未定义节点 T1。", ""},
      {"[EMITTERS]\nT1 1\n", "输入错误 209: 非法 Emitter 数值对应于节点 T1。", ""},
      {"[PATTERNS]\nPAT1\n", "输入错误 201: 在[Pattern]节的以下输入行中存在语法错误:", "PAT1"},
      // An empty ID would name pattern 0, the constant pattern.
      {"[PATTERNS]\n\"\" 5 6\n", "输入错误 205: Pattern  指向未定义时间模式。", "\"\" 5 6"},
      {"[CURVES]\nC9 0 1\nC9 10 2\nC9 10 3\n", "输入错误 230: 曲线 C9 没有逐渐增加的x值。", ""},
  };
  for (const Case& c : cases) {
    int code = openText(baseNetwork() + c.section);
    // Closes the project before any check, so a failed check cannot leave it open for the next
    // case.
    std::string report = closedReport();
    EXPECT_EQ(code, 200) << c.section;
    EXPECT_NE(report.find(gbk(c.message)), std::string::npos) << c.section << testutil::utf8(report);
    if (!c.echoed.empty()) {
      // The echoed line has to follow its message directly, on the next line after two spaces;
      // finding it elsewhere in the report would not do.
      EXPECT_NE(report.find(gbk(c.message) + "\n  " + c.echoed), std::string::npos)
          << c.section << testutil::utf8(report);
    }
  }
}

TEST(SectionFiles, SectionsStoreWhatTheyRead) {
  int code = openText(baseNetwork() +
                      "[PATTERNS]\nPAT1 1 2 3\nPAT1 4 5 6\nPAT2 0.5\nPAT1 7\n"
                      "[DEMANDS]\nJ1 5 PAT2\nJ1 7\nJ2 3\n"
                      "[SOURCES]\nJ2 MASS 10 PAT1\nR1 2\n"
                      "[QUALITY]\nJ1 J2 0.5\n"
                      "[CONTROLS]\nLINK PU1 0 AT CLOCKTIME 10 PM\nLINK P1 CLOSED IF NODE T1 ABOVE 15\n"
                      "[MIXING]\nT1 2COMP 0\n"
                      "[TIMES]\nDURATION 24\nHYDRAULIC TIMESTEP 1:00\nSTART CLOCKTIME 25:00\nSTATISTIC NO\n"
                      "[OPTIONS]\nUNITS SI\nUNBALANCED CONTINUE 10\nEMITTER EXPONENT 0.5\nQUALITY Chlorine mg/L\n");
  // FAIL() leaves the test at once, and closedReport() closes the project on the way and puts the
  // report's own explanation into the failure text.
  if (code != 0) FAIL() << code << testutil::utf8(closedReport());

  int pat1 = 0, len = 0;
  ASSERT_EQ(TKgetpatternindex("PAT1", &pat1), 0);
  ASSERT_EQ(TKgetpatternlen(pat1, &len), 0);
  // Three lines of 3, 3 and 1 factors add up to 7. The last one comes after a PAT2 line, so a
  // pattern can be continued after another has begun.
  ASSERT_EQ(len, 7);
  for (int i = 1; i <= 7; i++) {
    float v = 0;
    ASSERT_EQ(TKgetpatternvalue(pat1, i, &v), 0);
    EXPECT_EQ(v, float(i));
  }

  // The first [DEMANDS] line replaced the [JUNCTIONS] demand of J1.
  int j1 = 0, j2 = 0, pat2 = 0;
  TKgetnodeindex("J1", &j1);
  TKgetnodeindex("J2", &j2);
  TKgetpatternindex("PAT2", &pat2);
  float v = 0;
  ASSERT_EQ(TKgetnodevalue(j1, TK_BASEDEMAND, &v), 0);
  // The value comes from the first [DEMANDS] line of J1, not from the 7 of the second or the 10 of
  // [JUNCTIONS].
  EXPECT_FLOAT_EQ(v, 5.0f);
  ASSERT_EQ(TKgetnodevalue(j1, TK_PATTERN, &v), 0);
  EXPECT_EQ(v, float(pat2));
  queltah::Project& pr = queltah::theProject();
  int categories = 0;
  // Counts by walking the list; the cast to void only keeps the compiler from warning about the
  // unused variable. The two categories are 5 and 7, so the second line was added and did not
  // replace the first.
  for (const auto& d : pr.nodes[j1].demands) (void)d, categories++;
  EXPECT_EQ(categories, 2);

  ASSERT_EQ(TKgetnodevalue(j2, TK_SOURCETYPE, &v), 0);
  EXPECT_EQ(v, float(TK_MASS));
  ASSERT_EQ(TKgetnodevalue(j2, TK_SOURCEPAT, &v), 0);
  EXPECT_EQ(v, float(pat1));
  ASSERT_EQ(TKgetnodevalue(j2, TK_INITQUAL, &v), 0);
  // The line "J1 J2 0.5" gives a range of nodes, and J2 is its far end.
  EXPECT_FLOAT_EQ(v, 0.5f);

  int type = -1, link = 0, node = 0;
  float setting = 0, level = 0;
  ASSERT_EQ(TKgetcontrol(1, &type, &link, &setting, &node, &level), 0);
  EXPECT_EQ(type, TK_TIMEOFDAY);
  // For a time-of-day control the level is the time in seconds after midnight: 10 PM is 22 * 3600
  // = 79200.
  EXPECT_EQ(level, float(22 * 3600));
  ASSERT_EQ(TKgetcontrol(2, &type, &link, &setting, &node, &level), 0);
  EXPECT_EQ(type, TK_HILEVEL);

  int flow = -1;
  TKgetflowunits(&flow);
  EXPECT_EQ(flow, TK_LPS);
  int duration = 0;
  TKgettimeparam(TK_DURATION, &duration);
  EXPECT_EQ(duration, 86400);
  // 25:00 is 90000 seconds, which wraps round the day of 86400 to 3600, or 1:00.
  EXPECT_EQ(pr.startClockTime, 3600);
  EXPECT_EQ(pr.extraTrials, 10);
  // The project stores the inverse of the exponent, 1 / 0.5 = 2, so code that reads this field
  // must not take it for the exponent in the file.
  EXPECT_EQ(pr.emitterExpInverse, 2.0);
  EXPECT_STREQ(pr.chemName, "Chlorine");
  int t1 = 0;
  TKgetnodeindex("T1", &t1);
  // Tanks have their own array, indexed by the node index less the number of junctions, because
  // storage nodes are numbered after the junctions.
  EXPECT_EQ(pr.tanks[t1 - pr.junctionCount].mixModel, queltah::MIX_2COMP);
  TKclose();
}

TEST(SectionFiles, ReportLinesFromTheHost) {
  int code = openText(baseNetwork());
  if (code != 0) FAIL() << code << testutil::utf8(closedReport());
  queltah::Project& pr = queltah::theProject();
  EXPECT_EQ(TKsetreport("NODES J2 T1"), 0);
  EXPECT_EQ(pr.nodeReportMode, queltah::REPORT_SOME);
  int j2 = 0;
  TKgetnodeindex("J2", &j2);
  EXPECT_EQ(pr.nodes[j2].reportFlag, 1);
  EXPECT_EQ(TKsetreport("LINKS NOPE"), 250);
  // The same line in an input file is reported as error 213; given by the host it returns 250, as
  // the unknown link above does.
  EXPECT_EQ(TKsetreport("PAGESIZE 256"), 250);
  // The quantity name is passed as GBK bytes, the encoding that the report messages use too.
  EXPECT_EQ(TKsetreport((gbk("压力") + " PRECISION 4").c_str()), 0);
  EXPECT_EQ(pr.reportFields[queltah::PRESSURE].precision, 4);
  TKclose();
}

// Storage nodes are numbered after all the junctions of the file even when
// their sections, and the sections that name them, come first.
TEST(SectionFiles, StorageDataBeforeTheJunctionSection) {
  int code = openText(
      "[RESERVOIRS]\nR1 200\n"
      "[TANKS]\nT1 150 10 0 20 30\nT2 150 10 0 20 30\n"
      "[MIXING]\nT2 2COMP 0.4\n"
      "[REACTIONS]\nTANK T1 -0.5\nTANK T2 T9 -0.25\n"
      "[QUALITY]\nR1 T9 3\n"
      "[JUNCTIONS]\nJ1 100\nJ2 90\nJ3 80\n"
      "[PIPES]\nP1 R1 J1 1000 12 100\nP2 J1 J2 1000 12 100\nP3 J2 J3 1000 12 100\n"
      "P4 J3 T1 1000 12 100\nP5 J3 T2 1000 12 100\n");
  if (code != 0) FAIL() << code << testutil::utf8(closedReport());
  queltah::Project& pr = queltah::theProject();
  int r1 = 0, t1 = 0, t2 = 0, j3 = 0;
  TKgetnodeindex("R1", &r1);
  TKgetnodeindex("T1", &t1);
  TKgetnodeindex("T2", &t2);
  TKgetnodeindex("J3", &j3);
  // Three junctions take 1 to 3, so R1 is 4, T1 is 5 and T2 is 6, although R1 was read before any
  // junction.
  ASSERT_EQ(r1, 4);
  ASSERT_EQ(t2, 6);
  const queltah::TankRecord& tank1 = pr.tanks[t1 - pr.junctionCount];
  const queltah::TankRecord& tank2 = pr.tanks[t2 - pr.junctionCount];
  EXPECT_EQ(tank2.mixModel, queltah::MIX_2COMP);
  EXPECT_EQ(tank1.mixModel, queltah::MIX_MIXED);
  // The file gives the rate per day and the project keeps it per second, hence the division by
  // 86400. T1 keeps its own -0.5 because the later range starts at T2.
  EXPECT_DOUBLE_EQ(tank1.bulkCoeff, -0.5 / 86400);
  EXPECT_DOUBLE_EQ(tank2.bulkCoeff, -0.25 / 86400);
  float q = 0;
  // "R1 T9" is a range of IDs whose end need not exist: no node is called T9, yet R1, T1 and T2
  // fall within it. J3 sorts before R1 and so keeps 0.
  for (int node : {r1, t1, t2}) {
    ASSERT_EQ(TKgetnodevalue(node, TK_INITQUAL, &q), 0);
    EXPECT_FLOAT_EQ(q, 3.0f) << node;
  }
  ASSERT_EQ(TKgetnodevalue(j3, TK_INITQUAL, &q), 0);
  EXPECT_EQ(q, 0.0f);
  TKclose();
}

// Public networks written by newer tools open, their newer lines read:
// English quantity names in [REPORT] and DEMAND MODEL in [OPTIONS].
TEST(SectionFiles, PublicNetworksWithNewerOptionLinesOpen) {
  // The text after << is evaluated only when the assertion fails, so closedReport() does not close
  // the project on success and the checks below can still read it.
  ASSERT_EQ(TKopen(testutil::dataPath("balerma.inp").c_str(), reportPath.c_str(), ""), 0)
      << testutil::utf8(closedReport());
  {
    const queltah::Project& pr = queltah::theProject();
    EXPECT_EQ(pr.reportFields[queltah::ELEVATION].enabled, 0);
    EXPECT_EQ(pr.reportFields[queltah::LENGTH].enabled, 0);
    EXPECT_EQ(pr.reportFields[queltah::HEADLOSS].enabled, 1);
    EXPECT_EQ(pr.reportFields[queltah::STATUS].enabled, 0);  // "State NO"
    EXPECT_EQ(pr.statusReportLevel, 0);                       // "STATUS NO"
  }
  TKclose();
  ASSERT_EQ(TKopen(testutil::dataPath("us-style.inp").c_str(), reportPath.c_str(), ""), 0)
      << testutil::utf8(closedReport());
  EXPECT_EQ(queltah::theProject().demandModel, queltah::DEMAND_DDA);
  TKclose();
}

// Text hours become whole seconds, rounded to the nearest second, alike in
// [TIMES], in a simple control and in a rule premise.
TEST(SectionFiles, TextHoursBecomeWholeSecondsEverywhere) {
  // The fraction cases show the rounding: 0:00:59.6 is 59.6 seconds and becomes 60, where cutting
  // off the fraction would give 59. 2.7 MIN must come out as exactly 162.
  struct Case {
    const char* time;  // the time field(s) of every line
    bool clock;        // a clock time: START / AT / SYSTEM CLOCKTIME
    int seconds;
  } cases[] = {
      {"1:05", false, 3900},        {"65 MIN", false, 3900},     {"130 MIN", false, 7800},
      {"0:01:01", false, 61},       {"115 SEC", false, 115},     {"1.5", false, 5400},
      {"0.25 HOURS", false, 900},   {"2.7 MIN", false, 162},     {"0:00:59.6", false, 60},
      {"1:05 AM", true, 3900},      {"1:05", true, 3900},        {"11:59:59 PM", true, 86399},
  };
  for (const Case& c : cases) {
    const std::string t = c.time;
    const std::string times = c.clock ? "START CLOCKTIME " + t : "PATTERN TIMESTEP " + t;
    const std::string control = c.clock ? "LINK P1 OPEN AT CLOCKTIME " + t : "LINK P1 OPEN AT TIME " + t;
    const std::string premise = c.clock ? "IF SYSTEM CLOCKTIME = " + t : "IF SYSTEM TIME = " + t;
    // One file carries the same time text in all three sections, so a difference between their
    // readings shows up in a single open.
    ASSERT_EQ(openText(baseNetwork() + "[TIMES]\n" + times + "\n[CONTROLS]\n" + control +
                       "\n[RULES]\nRULE R1\n" + premise + "\nTHEN PIPE P2 STATUS IS CLOSED\n"),
              0)
        << t;
    const queltah::Project& pr = queltah::theProject();
    EXPECT_EQ(c.clock ? pr.startClockTime : pr.patternStep, c.seconds) << times;
    EXPECT_EQ(pr.controls[1].time, c.seconds) << control;
    // Rules and controls are counted from 1, but the premises of a rule from 0.
    EXPECT_EQ(pr.rules[1].premises[0].value, c.seconds) << premise;
    TKclose();
  }
}

// A start clock time is a time of day: -1 h is 23:00, and a control at
// 23:30 fires half an hour into the run.
TEST(SectionFiles, NegativeStartClockTimeIsATimeOfDay) {
  ASSERT_EQ(openText("[JUNCTIONS]\nJ1 100 10\n[RESERVOIRS]\nR1 200\n"
                     "[PIPES]\nP1 R1 J1 1000 12 100\nP2 R1 J1 1000 12 100\n"
                     "[CONTROLS]\nLINK P2 CLOSED AT CLOCKTIME 11:30 PM\n"
                     "[TIMES]\nDURATION 2\nSTART CLOCKTIME -1\n"),
            0);
  // -1 hour is -3600 seconds, and 86400 - 3600 = 82800.
  EXPECT_EQ(queltah::theProject().startClockTime, 82800);
  int p2 = 0;
  ASSERT_EQ(TKgetlinkindex("P2", &p2), 0);
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(0), 0);
  std::vector<std::pair<int, float>> statusAt;  // (time, status of P2)
  int t = 0, step = 0;
  // The status is read between TKrunH() and TKnextH(), while it still belongs to time t. The step
  // is 0 after the last period, so the loop records the end of the run before it stops.
  do {
    ASSERT_EQ(TKrunH(&t), 0);
    float status = -1;
    TKgetlinkvalue(p2, TK_STATUS, &status);
    statusAt.emplace_back(t, status);
    ASSERT_EQ(TKnextH(&step), 0);
  } while (step > 0);
  // 11:30 PM is 84600, and 84600 - 82800 = 1800 seconds into the run. P2 is open (1) at the start
  // and closed (0) from then on; the control adds a period at 1800, and the run ends at 7200.
  const std::vector<std::pair<int, float>> expected = {{0, 1.0f}, {1800, 0.0f}, {3600, 0.0f}, {7200, 0.0f}};
  EXPECT_EQ(statusAt, expected);
  TKclose();
}
