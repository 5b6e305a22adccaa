// Rules inside whole hydraulic runs: the time step is cut at the first rule
// action, the action line is written, and the rules of the public networks
// act only when their premises hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "queltah.h"
#include "test_util.h"

using testutil::gbk;

namespace {

struct Instant {
  int time;
  std::map<int, float> values;  // probe index -> value
};

// One rule-action line of the report.
struct ActionLine {
  int time;  // s
  std::string linkId;
  std::string ruleId;
};

std::vector<ActionLine> actionLines(const std::string& reportPath) {
  std::vector<ActionLine> out;
  const std::string via = gbk(" 变化，通过规则 ");
  for (const std::string& line : testutil::readLines(reportPath)) {
    size_t at = line.find(via);
    if (at == std::string::npos) continue;
    int h = 0, m = 0, s = 0;
    char type[32] = {}, id[64] = {};
    if (std::sscanf(line.c_str(), " %d:%d:%d: %31s %63s", &h, &m, &s, type, id) != 5) {
      ADD_FAILURE() << "unreadable action line: " << testutil::utf8(line);
      continue;
    }
    out.push_back({h * 3600 + m * 60 + s, id, line.substr(at + via.size())});
  }
  return out;
}

// Runs the hydraulics step by step with the status log on. `probe` reads
// values at each instant.
template <class Probe>
std::vector<Instant> runHydraulics(const std::string& inp, const std::string& rpt, Probe probe,
                                   int* lastCode) {
  std::vector<Instant> instants;
  int rc = TKopen(inp.c_str(), rpt.c_str(), "");
  *lastCode = rc;
  if (rc > 100) return instants;
  EXPECT_EQ(TKsetstatusreport(1), 0);
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  int step = 0;
  do {
    int t = 0;
    rc = TKrunH(&t);
    *lastCode = rc;
    if (rc > 100) break;
    Instant inst{t, {}};
    probe(inst);
    instants.push_back(inst);
    rc = TKnextH(&step);
    if (rc > 100) {
      *lastCode = rc;
      break;
    }
  } while (step > 0);
  TKcloseH();
  TKclose();
  return instants;
}

int linkIndex(const char* id) {
  int i = 0;
  EXPECT_EQ(TKgetlinkindex(id, &i), 0) << id;
  return i;
}
int nodeIndex(const char* id) {
  int i = 0;
  EXPECT_EQ(TKgetnodeindex(id, &i), 0) << id;
  return i;
}

const char* kTwoPipes =
    "[TITLE]\n"
    "two pipes, one closed by a rule\n"
    "[JUNCTIONS]\n"
    "J1 0 10\n"
    "[RESERVOIRS]\n"
    "R1 100\n"
    "[PIPES]\n"
    "P1 R1 J1 1000 12 100 0 Open\n"
    "P2 R1 J1 1000 12 100 0 Open\n"
    "[RULES]\n"
    "RULE Close2\n"
    "IF SYSTEM TIME = 1:17\n"
    "THEN PIPE P2 STATUS = CLOSED\n"
    "\n"
    "RULE Again\n"
    "IF SYSTEM TIME = 2:17\n"
    "THEN PIPE P2 STATUS = CLOSED\n"
    "AND PIPE P1 STATUS = OPEN\n"
    "[TIMES]\n"
    "Duration 3:00\n"
    "Hydraulic Timestep 1:00\n"
    "Rule Timestep 0:05\n"
    "[END]\n";

}  // namespace

// The rule for 1:17 acts in the rule step 1:15..1:20, so the step from 1:00
// ends at 1:20. The rule for 2:17 changes nothing and cuts nothing.
TEST(RuleRun, CutsTheTimeStepAtTheFirstAction) {
  const std::string inp = testutil::writeTemp("two_pipes.inp", kTwoPipes);
  const std::string rpt = testutil::tempPath("two_pipes.rpt");
  int p2 = 0;
  int code = 0;
  auto instants = runHydraulics(inp, rpt, [&](Instant& in) {
    if (!p2) p2 = linkIndex("P2");
    float s = -1;
    TKgetlinkvalue(p2, TK_STATUS, &s);
    in.values[0] = s;
  }, &code);
  ASSERT_LE(code, 100);
  std::vector<int> times;
  for (const auto& in : instants) times.push_back(in.time);
  EXPECT_EQ(times, (std::vector<int>{0, 3600, 4800, 7200, 10800}));
  ASSERT_EQ(instants.size(), 5u);
  EXPECT_EQ(instants[1].values[0], 1.0f);  // open at 1:00
  EXPECT_EQ(instants[2].values[0], 0.0f);  // closed from 1:20

  auto lines = actionLines(rpt);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].time, 4800);
  EXPECT_EQ(lines[0].linkId, "P2");
  EXPECT_EQ(lines[0].ruleId, "Close2");
  bool exact = false;
  for (const auto& l : testutil::readLines(rpt))
    exact |= l == "   1:20:00: Pipe P2 " + gbk("变化，通过规则 ") + "Close2";
  EXPECT_TRUE(exact);
}

// A rule error fails the open with 200 and writes only the parser's two
// lines for it.
TEST(RuleRun, RuleErrorFailsTheOpen) {
  std::string text = kTwoPipes;
  text.replace(text.find("THEN PIPE P2 STATUS = CLOSED"), 28, "THEN PIPE P9 STATUS = CLOSED");
  const std::string inp = testutil::writeTemp("bad_rule.inp", text);
  const std::string rpt = testutil::tempPath("bad_rule.rpt");
  EXPECT_EQ(TKopen(inp.c_str(), rpt.c_str(), ""), 200);
  TKclose();
  auto lines = testutil::readLines(rpt);
  int at = -1;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == gbk("输入错误 204: 以下行中的未定义管段 ") + "Rule Close2:") at = static_cast<int>(i);
  ASSERT_GE(at, 0) << testutil::utf8(testutil::readFile(rpt));
  ASSERT_LT(at + 1, static_cast<int>(lines.size()));
  EXPECT_EQ(lines[at + 1], "THEN PIPE P9 STATUS = CLOSED");
  // the reader adds no message of its own for the line
  for (const auto& l : lines) EXPECT_EQ(l.find(gbk("节的以下输入行")), std::string::npos) << testutil::utf8(l);
}

// bwsn1: pump PUMP-172 closes when TANK-130 reaches 16 and opens when it
// falls to 12.1; PUMP-170 likewise with TANK-131 at 18.4 and 15.4. Every
// action line stands at an instant whose tank level meets its premise.
TEST(RuleRun, Bwsn1FullDuration) {
  const std::string rpt = testutil::tempPath("bwsn1.rpt");
  int t130 = 0, t131 = 0;
  int code = 0;
  auto instants = runHydraulics(testutil::dataPath("bwsn1.inp"), rpt, [&](Instant& in) {
    if (!t130) { t130 = nodeIndex("TANK-130"); t131 = nodeIndex("TANK-131"); }
    float h = 0, e = 0;
    TKgetnodevalue(t130, TK_HEAD, &h);
    TKgetnodevalue(t130, TK_ELEVATION, &e);
    in.values[130] = h - e;
    TKgetnodevalue(t131, TK_HEAD, &h);
    TKgetnodevalue(t131, TK_ELEVATION, &e);
    in.values[131] = h - e;
  }, &code);
  ASSERT_LE(code, 100);
  ASSERT_FALSE(instants.empty());
  EXPECT_EQ(instants.back().time, 96 * 3600);

  std::map<int, const Instant*> byTime;
  for (const auto& in : instants) byTime[in.time] = &in;
  auto lines = actionLines(rpt);
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) {
    auto it = byTime.find(l.time);
    ASSERT_NE(it, byTime.end()) << "action at " << l.time << " s is not an instant";
    const auto& v = it->second->values;
    if (l.ruleId == "RULE-0") EXPECT_GE(v.at(130), 16.001 - 1e-3) << l.time;
    else if (l.ruleId == "RULE-1") EXPECT_LE(v.at(130), 12.099 + 1e-3) << l.time;
    else if (l.ruleId == "RULE-3") EXPECT_GE(v.at(131), 18.401 - 1e-3) << l.time;
    else if (l.ruleId == "RULE-4") EXPECT_LE(v.at(131), 15.399 + 1e-3) << l.time;
    else ADD_FAILURE() << "unexpected rule " << l.ruleId;
    EXPECT_EQ(l.linkId, (l.ruleId == "RULE-0" || l.ruleId == "RULE-1") ? "PUMP-172" : "PUMP-170");
  }
}

// micropolis: rules 1-4 act only between 6 AM and 8 PM, rules 5-7 only
// outside it (start at midnight), each within its band of tank levels.
TEST(RuleRun, MicropolisFullDuration) {
  const std::string rpt = testutil::tempPath("micropolis.rpt");
  int tank = 0;
  int code = 0;
  auto instants = runHydraulics(testutil::dataPath("micropolis.inp"), rpt, [&](Instant& in) {
    if (!tank) tank = nodeIndex("Tank");
    float h = 0, e = 0;
    TKgetnodevalue(tank, TK_HEAD, &h);
    TKgetnodevalue(tank, TK_ELEVATION, &e);
    in.values[0] = h - e;
  }, &code);
  ASSERT_LE(code, 100);
  ASSERT_FALSE(instants.empty());
  EXPECT_EQ(instants.back().time, 240 * 3600);

  std::map<int, double> level;
  for (const auto& in : instants) level[in.time] = in.values.at(0);
  // level bands of each rule: BELOW x holds up to x + 0.001, ABOVE x from x - 0.001
  struct Band { double low, high; bool day; };
  const std::map<std::string, Band> bands = {
      {"1", {-1e9, 97.001, true}},   {"2", {96.999, 104.001, true}}, {"3", {103.999, 111.001, true}},
      {"4", {110.999, 1e9, true}},   {"5", {-1e9, 97.001, false}},   {"6", {96.999, 110.001, false}},
      {"7", {109.999, 1e9, false}},
  };
  auto lines = actionLines(rpt);
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) {
    auto b = bands.find(l.ruleId);
    ASSERT_NE(b, bands.end()) << l.ruleId;
    ASSERT_TRUE(level.count(l.time)) << "action at " << l.time << " s is not an instant";
    const int clock = l.time % 86400;
    const bool day = clock >= 6 * 3600 && clock < 20 * 3600;
    EXPECT_EQ(day, b->second.day) << "rule " << l.ruleId << " at " << l.time;
    EXPECT_GE(level[l.time], b->second.low - 1e-3) << "rule " << l.ruleId << " at " << l.time;
    EXPECT_LE(level[l.time], b->second.high + 1e-3) << "rule " << l.ruleId << " at " << l.time;
  }
}

// A RULE word written between quotes is not counted by the first pass but
// starts a rule in the second; that rule is kept and acts.
TEST(RuleRun, QuotedRuleWordStillStartsARule) {
  std::string text = kTwoPipes;
  text.replace(text.find("RULE Again"), 10, "\"RULE\" Again");
  const std::string again = "THEN PIPE P2 STATUS = CLOSED\nAND PIPE P1 STATUS = OPEN\n";
  text.replace(text.find(again), again.size(), "THEN PIPE P1 STATUS = CLOSED\n");
  const std::string inp = testutil::writeTemp("quoted_rule.inp", text);
  const std::string rpt = testutil::tempPath("quoted_rule.rpt");
  int code = 0;
  auto instants = runHydraulics(inp, rpt, [](Instant&) {}, &code);
  ASSERT_LE(code, 100);
  std::vector<int> times;
  for (const auto& in : instants) times.push_back(in.time);
  EXPECT_EQ(times, (std::vector<int>{0, 3600, 4800, 7200, 8400, 10800}));
  auto lines = actionLines(rpt);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].time, 8400);
  EXPECT_EQ(lines[1].linkId, "P1");
  EXPECT_EQ(lines[1].ruleId, "Again");
}
