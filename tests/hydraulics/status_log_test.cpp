// The hydraulic status log and the warning check, byte for byte, on small
// networks built in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "mini_project.h"
#include "hydraulics/hydraulics.h"
#include "network/texts.h"
#include "test_util.h"

using namespace queltah;
using testutil::gbk;
using testutil::utf8;

namespace {

// Collects what the routines write to the report.
class ReportCapture {
 public:
  // The project must outlive the capture, which keeps a reference and works through the project's
  // reportFile. Tests therefore declare the project first, so that the capture is destroyed before
  // it.
  explicit ReportCapture(Project& pr, const std::string& name) : pr_(pr), path_(testutil::tempPath(name)) {
    pr_.reportFile = std::fopen(path_.c_str(), "w");
    pr_.pageSize = 0;
  }
  // Lines written so far (without the blank first line of the file).
  std::vector<std::string> lines() {
    // The file is read back by path while still open for writing, so text waiting in the stdio
    // buffer has to reach it first, or the last lines would be missing.
    std::fflush(pr_.reportFile);
    std::vector<std::string> all = testutil::readLines(path_);
    // Drops one empty line at the front only. The line of a single space that ends a status report
    // is not empty, so it stays and has to be in the expected lists.
    if (!all.empty() && all.front().empty()) all.erase(all.begin());
    return all;
  }
  // Clears the pointer after closing, so the project, which lives on after the capture, holds no
  // handle to a closed file.
  ~ReportCapture() {
    std::fclose(pr_.reportFile);
    pr_.reportFile = nullptr;
  }

 private:
  Project& pr_;
  std::string path_;
};

// Expected texts stand in this source as UTF-8, while the report holds GBK bytes. Converting the
// expected side keeps the comparison byte for byte.
std::vector<std::string> gbkLines(std::initializer_list<const char*> utf8Lines) {
  std::vector<std::string> out;
  for (const char* l : utf8Lines) out.push_back(gbk(l));
  return out;
}

// Turns the GBK lines back into UTF-8 for failure messages. The brackets make blanks visible: the
// closing line of a status report shows as "[ ]".
std::string show(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += "[" + utf8(l) + "]\n";
  return s;
}

// Two junctions, a tank and a reservoir; three pipes and a pump.
std::unique_ptr<Project> statusNetwork() {
  // Nodes 1 and 2 are the junctions, 3 and 4 the storage nodes S1 and S2, so tank n is node 2 + n.
  auto pr = minitest::makeProject(2, 2, 4);
  minitest::makePump(*pr, 4);
  pr->tanks[2].area = 0.0;  // S2 is a reservoir
  pr->nodes[3].elevation = 100.0;
  // The report shows the level above the elevation: 112.3456 - 100 = 12.3456, printed as 12.35.
  pr->nodeHead[3] = 112.3456;
  std::snprintf(pr->reportFields[HEAD].units, kIdSize, "ft");
  pr->accuracy = 0.001;
  // 3725 seconds, printed as 1:02:05.
  pr->hydTime = 3600 + 120 + 5;
  // The remembered statuses hold the links first, then the tanks: slots 1 to 4 are L1 to L4, 5 is
  // S1 and 6 is S2. A test gets a status line only for what it moves away from these values.
  for (int k = 1; k <= 4; ++k) pr->hyd.oldStatus[k] = OPEN;
  pr->hyd.oldStatus[5] = CLOSED;
  pr->hyd.oldStatus[6] = CLOSED;
  return pr;
}

TEST(StatusReport, BalanceTankReservoirAndLinkLines) {
  auto pr = statusNetwork();
  pr->nodeDemand[3] = 0.5;    // tank filling
  pr->nodeDemand[4] = -0.5;   // reservoir emptying
  pr->linkStatus[2] = CLOSED;
  pr->linkStatus[4] = XHEAD;
  ReportCapture cap(*pr, "status1.rpt");
  // A change of 0.0005 is within the accuracy of 0.001, which gives the balanced form of the first
  // line.
  writeStatusReport(*pr, 3, 0.0005);
  EXPECT_EQ(cap.lines(), gbkLines({"   1:02:05: 平衡， 在 3 试算之后",
                                   "   1:02:05: 水池 S1 is filling at 12.35 ft",
                                   "   1:02:05: 水库 S2 is emptying",
                                   "   1:02:05: Pipe L2 变化从 open 到 closed",
                                   "   1:02:05: Pump L4 变化从 open 到 closed because cannot deliver head",
                                   " "}))
      << show(cap.lines());
  // The statuses are remembered: a second report lists no change.
  writeStatusReport(*pr, 0, 0.0);
  // The first report wrote six lines, the closing blank among them. The second adds only its own
  // closing blank: with 0 trials there is no balance line, and no status differs from the
  // remembered one.
  EXPECT_EQ(cap.lines().size(), 7u);
}

TEST(StatusReport, UnbalancedLineAndTimeZeroNamesOnlyTheNewStatus) {
  auto pr = statusNetwork();
  pr->hydTime = 0;
  pr->linkStatus[1] = TEMPCLOSED;
  pr->nodeDemand[3] = 0.0009;  // below 0.001: reported closed, as last time
  ReportCapture cap(*pr, "status2.rpt");
  // 0.0123456 is above the accuracy of 0.001, so the line says unbalanced and gives the change
  // rounded to six decimals, 0.012346.
  writeStatusReport(*pr, 40, 0.0123456);
  EXPECT_EQ(cap.lines(), gbkLines({"   0:00:00: 不平衡， 在 40 试算之后 (流量变化 = 0.012346)",
                                   "   0:00:00: Pipe L1 temporarily closed", " "}))
      << show(cap.lines());
}

struct TankCase {
  double inflow;
  const char* line;  // empty: no tank line
};

// Lets GoogleTest print a readable parameter when a case fails; the inflow alone tells the cases
// apart.
std::ostream& operator<<(std::ostream& os, const TankCase& c) { return os << c.inflow; }

class TankStatusLine : public ::testing::TestWithParam<TankCase> {};

TEST_P(TankStatusLine, ClosedBelowAThousandthFillingOrEmptying) {
  auto pr = statusNetwork();
  pr->nodeDemand[3] = GetParam().inflow;
  pr->hyd.oldStatus[5] = 1;  // never a tank status: always reported
  ReportCapture cap(*pr, "tank.rpt");
  writeStatusReport(*pr, 0, 0.0);
  // Zero trials suppress the balance line, and S2 and the links keep their remembered statuses,
  // which leaves the S1 line and the closing blank.
  EXPECT_EQ(cap.lines(), gbkLines({GetParam().line, " "})) << show(cap.lines());
}

// The limit itself counts as flow: -0.00099 is still closed, while 0.001 and -0.001 already fill
// and empty.
INSTANTIATE_TEST_SUITE_P(StatusReport, TankStatusLine,
                         ::testing::Values(TankCase{0.0, "   1:02:05: 水池 S1 is closed at 12.35 ft"},
                                           TankCase{-0.00099, "   1:02:05: 水池 S1 is closed at 12.35 ft"},
                                           TankCase{0.001, "   1:02:05: 水池 S1 is filling at 12.35 ft"},
                                           TankCase{-0.001, "   1:02:05: 水池 S1 is emptying at 12.35 ft"}));

TEST(StatusReport, LongestIdAndStatusWordsFitWhole) {
  auto pr = statusNetwork();
  const std::string id(31, 'X');
  std::snprintf(pr->links[4].id, kIdSize, "%s", id.c_str());
  // 1000 hours print as 1000:00:00, ten characters that fill the whole width to which shorter
  // times such as "   1:02:05" are padded.
  pr->hydTime = 1000 * 3600;
  pr->hyd.oldStatus[4] = XHEAD;
  pr->linkStatus[4] = XPRESSURE;
  ReportCapture cap(*pr, "long.rpt");
  writeStatusReport(*pr, 0, 0.0);
  std::string want = gbk("1000:00:00: Pump " + id +
                         " 变化从 closed because cannot deliver head 到 open but cannot deliver pressure");
  // Stops the test here if nothing was written, since the next check indexes the first line.
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_EQ(cap.lines()[0], want);
}

struct ChangeCase {
  uint8_t type;
  int from, to;
  const char* line;  // nullptr: nothing written
};

// The type is a uint8_t, which a stream would print as a character, hence the cast to int.
std::ostream& operator<<(std::ostream& os, const ChangeCase& c) {
  return os << int(c.type) << ": " << c.from << " -> " << c.to;
}

class StatusChangeLine : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(StatusChangeLine, ReportsClassChangesAndSettings) {
  const ChangeCase& c = GetParam();
  auto pr = statusNetwork();
  pr->links[1].type = c.type;
  pr->linkSetting[1] = 20.0;
  // The setting of 20 is converted by valve type: a PRV uses the pressure factor, 20 x 0.4333 =
  // 8.666, printed 8.67; an FCV the flow factor, 20 x 448.831 = 8976.62; a TCV none, 20.00.
  pr->unitFactors[PRESSURE] = 0.4333;
  pr->unitFactors[FLOW] = 448.831;
  ReportCapture cap(*pr, "change.rpt");
  writeStatusChange(*pr, 1, c.from, c.to);
  if (c.line) {
    EXPECT_EQ(cap.lines(), gbkLines({c.line})) << show(cap.lines());
  } else {
    EXPECT_TRUE(cap.lines().empty()) << show(cap.lines());
  }
}

// Detailed statuses fold into open, closed and active before they are compared and named.
// TEMPCLOSED counts as closed and both XPRESSURE and XFLOW as open, so a move within one class is
// silent. A valve that stays ACTIVE gets a line with its setting instead.
INSTANTIATE_TEST_SUITE_P(
    StatusLog, StatusChangeLine,
    ::testing::Values(ChangeCase{PIPE, OPEN, ACTIVE, "            Pipe L1 转变从 open 到 active"},
                      ChangeCase{PRV, ACTIVE, XPRESSURE, "            PRV L1 转变从 active 到 open"},
                      ChangeCase{CV, OPEN, TEMPCLOSED, "            CV L1 转变从 open 到 closed"},
                      ChangeCase{PIPE, CLOSED, TEMPCLOSED, nullptr},  // both closed
                      ChangeCase{PUMP, OPEN, XFLOW, nullptr},         // both open
                      ChangeCase{PRV, ACTIVE, ACTIVE, "            PRV L1 设置变化到 8.67"},
                      ChangeCase{FCV, ACTIVE, ACTIVE, "            FCV L1 设置变化到 8976.62"},
                      ChangeCase{TCV, ACTIVE, ACTIVE, "            TCV L1 设置变化到 20.00"}));

TEST(StatusLog, TrialLogLines) {
  auto pr = statusNetwork();
  ReportCapture cap(*pr, "trials.rpt");
  writeTrialLogHeader(*pr);
  writeTrialLogLine(*pr, 1, 0.5);
  // The trial number is padded to two places, and 0.0000004 rounds to 0.000000 at six decimals.
  writeTrialLogLine(*pr, 12, 0.0000004);
  EXPECT_EQ(cap.lines(), gbkLines({"   1:02:05: 管网平衡:", "            试算  1: 相对流量变化 = 0.500000",
                                   "            试算 12: 相对流量变化 = 0.000000"}))
      << show(cap.lines());
}

TEST(StatusLog, ControlAndRuleActionLines) {
  auto pr = statusNetwork();
  // Controls and rules count from 1, so slot 0 stays unused.
  pr->controls.resize(6);
  pr->controls[1] = ControlRecord{4, 0, 0, 0.0, 1.0, OPEN, TIMER};
  pr->controls[2] = ControlRecord{1, 0, 0, 0.0, kMissing, CLOSED, TIMEOFDAY};
  pr->controls[3] = ControlRecord{1, 3, 0, 0.0, kMissing, CLOSED, HILEVEL};
  pr->controls[4] = ControlRecord{1, 4, 0, 0.0, kMissing, OPEN, LOWLEVEL};
  // Type 7 matches none of the kinds above and writes nothing: five controls and one rule give
  // five lines.
  pr->controls[5] = ControlRecord{1, 2, 0, 0.0, kMissing, OPEN, 7};
  pr->rules.resize(2);
  std::snprintf(pr->rules[1].id, kIdSize, "R-7");
  ReportCapture cap(*pr, "actions.rpt");
  for (int c = 1; c <= 5; ++c) writeControlAction(*pr, pr->controls[c].link, c);
  writeRuleAction(*pr, 4, 1);
  EXPECT_EQ(cap.lines(), gbkLines({"   1:02:05: Pump L4 变化通过计时器控制", "   1:02:05: Pipe L1 变化通过计时器控制",
                                   "   1:02:05: Pipe L1 变化通过 水池 S1 控制",
                                   "   1:02:05: Pipe L1 变化通过 水库 S2 控制",
                                   "   1:02:05: Pump L4 变化，通过规则 R-7"}))
      << show(cap.lines());
}

// ------------------------------------------------------------ warnings

// Reservoir S1 - L1 - J1 - L2 - J2 - L3 - J3, with demand at J1..J3.
std::unique_ptr<Project> chainNetwork(int junctions) {
  auto pr = minitest::makeProject(junctions, 1, junctions);
  int r = junctions + 1;
  pr->tanks[1].area = 0.0;
  // The disconnection search walks these lists, so they are built by hand. Each link is entered at
  // both ends as the node across and the link number; the direction is kept only in fromNode and
  // toNode.
  pr->hyd.adjacency.assign(pr->nodeCount + 1, {});
  auto connect = [&](int k, int a, int b) {
    pr->links[k].fromNode = a;
    pr->links[k].toNode = b;
    pr->hyd.adjacency[a].push_back({b, k});
    pr->hyd.adjacency[b].push_back({a, k});
  };
  connect(1, r, 1);
  // Link k leads into junction k, so closing it cuts off Jk and everything after it.
  for (int k = 2; k <= junctions; ++k) connect(k, k - 1, k);
  // kept lists hold their links in descending order
  for (auto& list : pr->hyd.adjacency) std::reverse(list.begin(), list.end());
  // Positive demands, and heads above the elevation of 0, keep the untouched chain free of
  // warnings. Each test then adds its own trouble.
  for (int i = 1; i <= junctions; ++i) {
    pr->nodeDemand[i] = 0.1;
    pr->nodeHead[i] = 50.0;
  }
  // The limits the tests play against: more than 40 trials is too many, and a change above 0.001
  // is unbalanced.
  pr->trials = 40;
  pr->accuracy = 0.001;
  pr->hydTime = 7200;
  return pr;
}

TEST(Warnings, NoneOnASoundInstant) {
  auto pr = chainNetwork(3);
  ReportCapture cap(*pr, "sound.rpt");
  pr->warningCode = 3;
  EXPECT_EQ(checkWarnings(*pr, 5, 0.0001), 0);
  EXPECT_EQ(pr->warningCode, 3);  // kept from an earlier instant
  EXPECT_TRUE(cap.lines().empty()) << show(cap.lines());
}

TEST(Warnings, ClosedPipeCutsOffTheBranch) {
  auto pr = chainNetwork(3);
  pr->linkStatus[2] = CLOSED;
  pr->nodeHead[3] = -10.0;  // below its elevation of 0
  ReportCapture cap(*pr, "cut.rpt");
  EXPECT_EQ(checkWarnings(*pr, 5, 0.0001), 6);
  EXPECT_EQ(pr->warningCode, 6);
  EXPECT_EQ(cap.lines(), gbkLines({"警告: 出现负压于 2:00:00 hrs.", "警告: 节点 J2 断开于 2:00:00 hrs",
                                   "警告: 节点 J3 断开于 2:00:00 hrs", "警告: 系统断开是因为管段 L2"}))
      << show(cap.lines());
}

TEST(Warnings, ZeroDemandJunctionCutOffIsNotReported) {
  auto pr = chainNetwork(3);
  pr->linkStatus[3] = CLOSED;
  // Without demand J3 loses nothing by being cut off, so neither it nor the closed L3 is named.
  // The negative head at J2 still gives its own line and code 6.
  pr->nodeDemand[3] = 0.0;
  pr->nodeHead[2] = -1.0;
  ReportCapture cap(*pr, "zero.rpt");
  EXPECT_EQ(checkWarnings(*pr, 5, 0.0001), 6);
  EXPECT_EQ(cap.lines(), gbkLines({"警告: 出现负压于 2:00:00 hrs."})) << show(cap.lines());
}

TEST(Warnings, TenJunctionsNamedThenACount) {
  auto pr = chainNetwork(14);
  pr->linkStatus[2] = CLOSED;
  pr->nodeHead[5] = -1.0;
  ReportCapture cap(*pr, "many.rpt");
  EXPECT_EQ(checkWarnings(*pr, 5, 0.0001), 6);
  std::vector<std::string> want = gbkLines({"警告: 出现负压于 2:00:00 hrs."});
  for (int i = 2; i <= 11; ++i) want.push_back(gbk("警告: 节点 J" + std::to_string(i) + " 断开于 2:00:00 hrs"));
  // Closing L2 cuts off J2 to J14, 13 junctions. Ten are named, J2 to J11, and the other 3 are
  // only counted.
  want.push_back(gbk("警告: 3 附加节点断开于 2:00:00 hrs"));
  want.push_back(gbk("警告: 系统断开是因为管段 L2"));
  EXPECT_EQ(cap.lines(), want) << show(cap.lines());
}

TEST(Warnings, CheckValveAndPressureValvesPassWaterForwardOnly) {
  struct {
    uint8_t type;
    bool reversed;
    bool cut;
  } cases[] = {{CV, false, false}, {CV, true, true},   {PRV, true, true}, {PSV, true, true},
               {PBV, true, false}, {PIPE, true, false}, {TCV, true, false}};
  for (auto& c : cases) {
    auto pr = chainNetwork(3);
    pr->links[2].type = c.type;
    // Swapping the ends turns the link against the water coming from J1. The adjacency lists need
    // no change, as they hold no direction.
    if (c.reversed) std::swap(pr->links[2].fromNode, pr->links[2].toNode);
    // No report is captured here, so messages are turned off and only the returned count is
    // checked.
    pr->messagesToReport = 0;
    pr->nodeHead[1] = -1.0;  // some warning, so that the check runs
    // A blocked L2 cuts off both J2 and J3, hence 2.
    EXPECT_EQ(checkDisconnected(*pr), c.cut ? 2 : 0) << int(c.type) << " " << c.reversed;
  }
}

TEST(Warnings, SupplyJunctionSeedsTheSearch) {
  auto pr = chainNetwork(3);
  pr->linkStatus[1] = CLOSED;  // the reservoir is cut off
  pr->nodeDemand[2] = -0.5;    // but J2 supplies the chain
  // From J2 the search reaches J1 backwards through L2 and J3 forwards through L3, as plain pipes
  // pass water both ways.
  EXPECT_EQ(checkDisconnected(*pr), 0);
  pr->linkStatus[3] = CLOSED;  // J3 is now cut off
  EXPECT_EQ(checkDisconnected(*pr), 1);
}

// A search that called itself once per junction could exhaust the call stack on a chain of a
// million.
TEST(Warnings, DeepBranchSearchNeedsNoCallStack) {
  const int n = 1000000;
  auto pr = chainNetwork(n);
  pr->linkStatus[2] = CLOSED;
  pr->messagesToReport = 1;
  ReportCapture cap(*pr, "deep.rpt");
  // J2 to J1000000 are cut off, 999999 junctions. Ten are named, which leaves the 999989 counted
  // below.
  EXPECT_EQ(checkDisconnected(*pr), n - 1);
  std::vector<std::string> lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), gbk("警告: 系统断开是因为管段 L2"));
  EXPECT_EQ(lines[lines.size() - 2], gbk("警告: 999989 附加节点断开于 2:00:00 hrs"));
}

TEST(Warnings, ValvesPumpsAndBalanceInOrderLastOneWins) {
  auto pr = chainNetwork(3);
  minitest::makeValve(*pr, 2, PRV);
  minitest::makePump(*pr, 3);
  pr->linkStatus[2] = XPRESSURE;
  pr->linkFlow[3] = 5.0;
  pr->linkSetting[3] = 1.0;
  pr->pumps[1].maxFlow = 4.0;  // beyond the curve
  pr->extraTrials = -1;
  ReportCapture cap(*pr, "order.rpt");
  // 41 trials and a change of 0.01 exceed both limits. The valve and pump warnings come first, but
  // the returned code is 1, that of the balance warning written last. The extraTrials of -1 adds
  // the halt text.
  EXPECT_EQ(checkWarnings(*pr, 41, 0.01), 1);
  EXPECT_EQ(pr->warningCode, 1);
  EXPECT_EQ(cap.lines(), gbkLines({"警告: PRV L2 open but cannot deliver pressure 于 2:00:00 hrs.",
                                   "警告: 水泵 L3 open but exceeds maximum flow 于 2:00:00 hrs.",
                                   "警告: 在 2:00:00 hrs出现系统不平衡。 EXECUTION HALTED."}))
      << show(cap.lines());
}

// One call of checkWarnings on a reservoir, a pump and two junctions: want is the expected code,
// and a null line means that nothing may be written.
struct WarningCase {
  const char* what;
  int trials;
  double change;
  int extraTrials;
  uint8_t pumpStatus;
  double pumpFlow;
  int want;
  const char* line;
};

std::ostream& operator<<(std::ostream& os, const WarningCase& c) { return os << c.what; }

class WarningLine : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningLine, CodeAndText) {
  const WarningCase& c = GetParam();
  auto pr = chainNetwork(2);
  minitest::makePump(*pr, 1);
  pr->pumps[1].maxFlow = 10.0;
  pr->linkSetting[1] = 1.0;
  pr->linkStatus[1] = c.pumpStatus;
  pr->linkFlow[1] = c.pumpFlow;
  pr->extraTrials = c.extraTrials;
  // no demands: a closed pump cuts nothing off that needs reporting
  pr->nodeDemand.assign(pr->nodeCount + 1, 0.0);
  ReportCapture cap(*pr, "warn.rpt");
  EXPECT_EQ(checkWarnings(*pr, c.trials, c.change), c.want);
  if (c.line) {
    EXPECT_EQ(cap.lines(), gbkLines({c.line})) << show(cap.lines());
  } else {
    EXPECT_TRUE(cap.lines().empty()) << show(cap.lines());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Warnings, WarningLine,
    ::testing::Values(
        WarningCase{"trials run out but converged", 41, 0.001, -1, OPEN, 1.0, 2,
                    "警告: 在 2:00:00 hrs超出了最大试算次数。系统可能不稳定。"},
        WarningCase{"unbalanced, continuing", 41, 0.0011, 10, OPEN, 1.0, 1,
                    "警告: 在 2:00:00 hrs出现系统不平衡。"},
        WarningCase{"exactly the trial limit", 40, 0.5, -1, OPEN, 1.0, 0, nullptr},
        WarningCase{"pump flow reversed", 5, 0.0, -1, OPEN, -0.1, 4,
                    "警告: 水泵 L1 closed because cannot deliver head 于 2:00:00 hrs."},
        WarningCase{"pump closed by the solver", 5, 0.0, -1, XHEAD, 1e-6, 4,
                    "警告: 水泵 L1 closed because cannot deliver head 于 2:00:00 hrs."},
        WarningCase{"pump beyond its curve", 5, 0.0, -1, OPEN, 10.5, 4,
                    "警告: 水泵 L1 open but exceeds maximum flow 于 2:00:00 hrs."},
        WarningCase{"pump closed, flow reversed", 5, 0.0, -1, CLOSED, -1.0, 0, nullptr}));

TEST(Warnings, MessagesOffStillGiveTheCode) {
  auto pr = chainNetwork(3);
  pr->linkStatus[2] = CLOSED;
  pr->nodeHead[2] = -1.0;
  pr->messagesToReport = 0;
  ReportCapture cap(*pr, "quiet.rpt");
  EXPECT_EQ(checkWarnings(*pr, 5, 0.0), 6);
  EXPECT_TRUE(cap.lines().empty()) << show(cap.lines());
}

TEST(Warnings, IllConditioningLineStatusReportAndCount) {
  auto pr = chainNetwork(3);
  // One slot for each link and tank, plus the unused slot 0. With three links, slot 4 belongs to
  // the reservoir.
  pr->hyd.oldStatus.assign(pr->linkCount + pr->tankCount + 1, OPEN);
  pr->hyd.oldStatus[4] = CLOSED;
  pr->linkStatus[3] = CLOSED;
  ReportCapture cap(*pr, "ill.rpt");
  // The returned 1 counts the junctions cut off, here J3 behind the closed L3. The argument 2
  // names the node in the first line, J2.
  EXPECT_EQ(writeIllConditioning(*pr, 2), 1);
  EXPECT_EQ(cap.lines(), gbkLines({"   2:00:00: 系统不良状态在节点 J2", "   2:00:00: Pipe L3 变化从 open 到 closed",
                                   " ", "警告: 节点 J3 断开于 2:00:00 hrs", "警告: 系统断开是因为管段 L3"}))
      << show(cap.lines());
}

}  // namespace
