// Rule evaluation on a hand-built network: the truth of each kind of
// premise at its boundary, AND/OR walking, THEN/ELSE, priorities, and which
// actions count as a change.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "rules_fixture.h"

using namespace rulestest;

namespace {

// Unit factors that differ per quantity, so a wrong factor shows.
void setFactors(Project& pr) {
  pr.unitFactors.fill(1.0);
  pr.unitFactors[DEMAND] = 2.0;
  pr.unitFactors[HEAD] = 3.0;
  pr.unitFactors[PRESSURE] = 0.5;
  pr.unitFactors[FLOW] = 4.0;
}

PremiseRecord premise(int object, int index, int attribute, int relation, double value,
                      int status = R_NOSTATUS, int logic = R_AND) {
  PremiseRecord p;
  p.logic = logic;
  p.object = object;
  p.index = index;
  p.attribute = attribute;
  p.relation = relation;
  p.status = status;
  p.value = value;
  return p;
}

ActionRecord action(int link, int status, double setting = kMissing) {
  ActionRecord a;
  a.link = link;
  a.status = status;
  a.setting = setting;
  return a;
}

// Rules whose only THEN action opens the closed pump PU1: the evaluation
// counts 1 exactly when the premises hold.
struct Probe : Net {
  Probe() {
    setFactors(pr);
    pr.nodes[J1].elevation = 100.0;
    pr.nodes[T1].elevation = 200.0;
    pr.tanks[1].minVolume = 100.0;
    pr.tanks[1].maxVolume = 1000.0;
    pr.tanks[1].volume = 400.0;
    pr.linkStatus[PU1] = CLOSED;
    pr.linkSetting[PU1] = 0.0;
    pr.hydTime = 3600;
  }
  void addRule(std::vector<PremiseRecord> premises) {
    pr.ruleCount += 1;
    if (pr.rules.size() <= static_cast<size_t>(pr.ruleCount)) pr.rules.resize(pr.ruleCount + 1);
    RuleRecord& r = pr.rules[pr.ruleCount];
    r.premises = std::move(premises);
    r.thenActions.push_front(action(PU1, R_IS_OPEN));
  }
  bool holds(const PremiseRecord& p, int dt = 300) {
    pr.ruleCount = 0;
    addRule({p});
    return evaluateRules(pr, dt) == 1;
  }
};

struct PremiseCase {
  const char* name;
  std::function<void(Project&)> state;
  PremiseRecord premise;
  bool expected;
};

void runPremiseCases(const std::vector<PremiseCase>& cases, int dt = 300) {
  for (const PremiseCase& c : cases) {
    Probe probe;
    c.state(probe.pr);
    EXPECT_EQ(probe.holds(c.premise, dt), c.expected) << c.name;
  }
}

// Pressure at J1 (elevation 100, factor 0.5) set to `psi` in user units.
std::function<void(Project&)> pressure(double psi) {
  return [psi](Project& pr) { pr.nodeHead[J1] = 100.0 + psi / 0.5; };
}

}  // namespace

TEST(RuleEval, ValuePremisesAtTheToleranceBoundary) {
  auto p = [](int rel) { return premise(R_NODE, J1, R_PRESSURE, rel, 40.0); };
  runPremiseCases({
      {"> just below", pressure(39.9995), p(R_GT), true},
      {"> clearly below", pressure(39.998), p(R_GT), false},
      {">= just above", pressure(40.0005), p(R_GE), false},
      {">= clearly above", pressure(40.002), p(R_GE), true},
      {"< just above", pressure(40.0005), p(R_LT), true},
      {"< clearly above", pressure(40.002), p(R_LT), false},
      {"<= just below", pressure(39.9995), p(R_LE), false},
      {"<= clearly below", pressure(39.998), p(R_LE), true},
      {"= within", pressure(40.0009), p(R_EQ), true},
      {"= outside", pressure(40.002), p(R_EQ), false},
      {"<> within", pressure(39.9995), p(R_NE), false},
      {"<> outside", pressure(39.998), p(R_NE), true},
  });
}

TEST(RuleEval, ValueOfEachAttributeInUserUnits) {
  auto eq = [](int object, int index, int attribute, double v) {
    return premise(object, index, attribute, R_EQ, v);
  };
  runPremiseCases({
      {"node demand x DEMAND", [](Project& pr) { pr.nodeDemand[J1] = 5.0; }, eq(R_NODE, J1, R_DEMAND, 10.0), true},
      {"node demand unscaled", [](Project& pr) { pr.nodeDemand[J1] = 5.0; }, eq(R_NODE, J1, R_DEMAND, 5.0), false},
      {"system demand", [](Project& pr) { pr.hyd.systemDemand = 7.0; pr.nodeDemand[J1] = 1.0; },
       eq(R_SYSTEM, 0, R_DEMAND, 14.0), true},
      {"head x HEAD", [](Project& pr) { pr.nodeHead[J1] = 150.0; }, eq(R_NODE, J1, R_HEAD, 450.0), true},
      {"grade x HEAD", [](Project& pr) { pr.nodeHead[J1] = 150.0; }, eq(R_NODE, J1, R_GRADE, 450.0), true},
      {"level above elevation", [](Project& pr) { pr.nodeHead[T1] = 210.0; }, eq(R_NODE, T1, R_LEVEL, 30.0), true},
      {"pressure x PRESSURE", [](Project& pr) { pr.nodeHead[J1] = 150.0; }, eq(R_NODE, J1, R_PRESSURE, 25.0), true},
      {"flow magnitude", [](Project& pr) { pr.linkFlow[P1] = -2.5; }, eq(R_LINK, P1, R_FLOW, 10.0), true},
      {"PRV setting x PRESSURE", [](Project& pr) { pr.linkSetting[V1] = 30.0; }, eq(R_LINK, V1, R_SETTING, 15.0), true},
      {"FCV setting x FLOW", [](Project& pr) { pr.linkSetting[F1] = 2.0; }, eq(R_LINK, F1, R_SETTING, 8.0), true},
      {"TCV setting as is", [](Project& pr) { pr.linkSetting[TV1] = 3.0; }, eq(R_LINK, TV1, R_SETTING, 3.0), true},
      {"missing setting is false even for <>", [](Project& pr) { pr.linkSetting[V1] = kMissing; },
       premise(R_LINK, V1, R_SETTING, R_NE, 5.0), false},
      {"status with a number", [](Project& pr) { pr.linkStatus[P1] = OPEN; }, eq(R_LINK, P1, R_STATUS, 3.0), false},
      {"power", [](Project&) {}, premise(R_LINK, PU1, R_POWER, R_GE, -1.0e9), false},
  });
}

TEST(RuleEval, FillAndDrainTimes) {
  // T1 holds 400 of 100..1000; a net inflow of 0.5 fills it in 1200 s, an
  // outflow of 0.5 empties it in 600 s.
  auto demand = [](double q) { return [q](Project& pr) { pr.nodeDemand[T1] = q; }; };
  runPremiseCases({
      {"filling", demand(0.5), premise(R_NODE, T1, R_FILLTIME, R_EQ, 1200.0), true},
      {"filling, other time", demand(0.5), premise(R_NODE, T1, R_FILLTIME, R_EQ, 600.0), false},
      {"not filling", demand(1.0e-7), premise(R_NODE, T1, R_FILLTIME, R_GE, 0.0), false},
      {"emptying has no fill time", demand(-0.5), premise(R_NODE, T1, R_FILLTIME, R_LT, 1.0e9), false},
      {"draining", demand(-0.5), premise(R_NODE, T1, R_DRAINTIME, R_EQ, 600.0), true},
      {"not draining", demand(-1.0e-7), premise(R_NODE, T1, R_DRAINTIME, R_GE, 0.0), false},
      {"reservoir never fills", [](Project& pr) { pr.nodeDemand[R1] = 5.0; },
       premise(R_NODE, R1, R_FILLTIME, R_GE, 0.0), false},
  });
}

TEST(RuleEval, StatusPremisesCompareTheStatusClass) {
  auto status = [](int link, int s) { return [link, s](Project& pr) { pr.linkStatus[link] = static_cast<uint8_t>(s); }; };
  auto is = [](int link, int rel, int s) { return premise(R_LINK, link, R_STATUS, rel, kMissing, s); };
  runPremiseCases({
      {"open is open", status(P1, OPEN), is(P1, R_EQ, R_IS_OPEN), true},
      {"open is not closed", status(P1, OPEN), is(P1, R_NE, R_IS_CLOSED), true},
      {"open is closed", status(P1, OPEN), is(P1, R_EQ, R_IS_CLOSED), false},
      {"temporarily closed is closed", status(P1, TEMPCLOSED), is(P1, R_EQ, R_IS_CLOSED), true},
      {"pump without head is closed", status(P1, XHEAD), is(P1, R_EQ, R_IS_CLOSED), true},
      {"active is active", status(V1, ACTIVE), is(V1, R_EQ, R_IS_ACTIVE), true},
      {"active is not open", status(V1, ACTIVE), is(V1, R_EQ, R_IS_OPEN), false},
      {"unable to regulate is open", status(V1, XPRESSURE), is(V1, R_EQ, R_IS_OPEN), true},
      {"pump beyond its curve is open", status(P1, XFLOW), is(P1, R_EQ, R_IS_OPEN), true},
      {"other relations are false", status(P1, OPEN), is(P1, R_GT, R_IS_OPEN), false},
      // a status word on a node or the system names no link: never true
      {"node with a status word", status(P1, OPEN), premise(R_NODE, J1, R_PRESSURE, R_EQ, kMissing, R_IS_OPEN), false},
      {"system with a status word", status(P1, OPEN), premise(R_SYSTEM, 0, R_DEMAND, R_NE, kMissing, R_IS_CLOSED), false},
  });
}

TEST(RuleEval, TimePremisesCoverTheRuleStep) {
  // Rule step of 300 s ending at hydTime 3600: seconds 3301 .. 3600.
  auto t = [](int rel, double v) { return premise(R_SYSTEM, 0, R_TIME, rel, v); };
  auto none = [](Project&) {};
  runPremiseCases({
      {"= end of step", none, t(R_EQ, 3600.0), true},
      {"= first second", none, t(R_EQ, 3301.0), true},
      {"= previous step", none, t(R_EQ, 3300.0), false},
      {"= next step", none, t(R_EQ, 3601.0), false},
      {"= truncates the value", none, t(R_EQ, 3600.9), true},
      {"<> inside", none, t(R_NE, 3400.0), false},
      {"<> outside", none, t(R_NE, 3000.0), true},
      {">= end", none, t(R_GE, 3600.0), true},
      {"> end", none, t(R_GT, 3600.0), false},
      {"< next", none, t(R_LT, 3601.0), true},
      {"<= start is judged at the end", none, t(R_LE, 3400.0), false},
      {"< a huge time", none, t(R_LT, 1.0e300), true},
      {"= infinity", none, t(R_EQ, INFINITY), false},
      {"a time that is no number", none, t(R_NE, NAN), false},
  });
}

TEST(RuleEval, ClockTimeFiresOnlyInTheStepHoldingIt) {
  // IF SYSTEM CLOCKTIME = 6 AM, start at midnight, rule steps of 300 s.
  const PremiseRecord sixAm = premise(R_SYSTEM, 0, R_CLOCKTIME, R_EQ, 6 * 3600.0);
  int fired = 0, firedAt = -1;
  for (int end = 300; end <= 86400; end += 300) {
    Probe probe;
    probe.pr.startClockTime = 0;
    probe.pr.hydTime = end;
    if (probe.holds(sixAm)) {
      ++fired;
      firedAt = end;
    }
  }
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(firedAt, 6 * 3600);
}

TEST(RuleEval, ClockTimeAcrossMidnight) {
  // Start at 23:55; the step of 600 s ends at 00:05 the next day.
  auto at = [](Project& pr) {
    pr.startClockTime = 23 * 3600 + 55 * 60;
    pr.hydTime = 600;
  };
  auto c = [](int rel, double v) { return premise(R_SYSTEM, 0, R_CLOCKTIME, rel, v); };
  runPremiseCases({
          {"after midnight", at, c(R_EQ, 120.0), true},
          {"midnight", at, c(R_EQ, 0.0), true},
          {"before midnight", at, c(R_EQ, 86350.0), true},
          {"before the step", at, c(R_EQ, 86000.0), false},
          {"after the step", at, c(R_EQ, 400.0), false},
          {"<> after midnight", at, c(R_NE, 120.0), false},
      },
      600);
}

TEST(RuleEval, AndOrWalk) {
  const PremiseRecord T = premise(R_SYSTEM, 0, R_TIME, R_GE, 0.0);    // always true
  const PremiseRecord F = premise(R_SYSTEM, 0, R_TIME, R_LT, 0.0);    // always false
  auto OR = [](PremiseRecord p) { p.logic = R_OR; return p; };
  struct Case { const char* name; std::vector<PremiseRecord> premises; bool expected; };
  const Case cases[] = {
      {"no premises", {}, true},
      {"A", {T}, true},
      {"not A", {F}, false},
      {"A and B", {T, T}, true},
      {"A and not B", {T, F}, false},
      {"not A or C", {F, OR(T)}, true},
      {"A or not C", {T, OR(F)}, true},
      {"not A or not C", {F, OR(F)}, false},
      {"not A and B or C: an OR does not rescue a failed AND", {F, T, OR(T)}, false},
      {"A and not B or C", {T, F, OR(T)}, true},
      {"A and not B or not C", {T, F, OR(F)}, false},
      {"not A or C and B", {F, OR(T), T}, true},
      {"not A or C and not B", {F, OR(T), F}, false},
  };
  for (const Case& c : cases) {
    Probe probe;
    probe.addRule(c.premises);
    EXPECT_EQ(evaluateRules(probe.pr, 300) == 1, c.expected) << c.name;
  }
}

TEST(RuleEval, ElseActionsWhenPremisesFail) {
  // THEN: an ACTIVE action (never a change); ELSE: open the closed pump.
  for (bool premiseTrue : {true, false}) {
    Probe probe;
    Project& pr = probe.pr;
    pr.ruleCount = 1;
    RuleRecord& r = pr.rules[1];
    r.premises = {premise(R_SYSTEM, 0, R_TIME, premiseTrue ? R_GE : R_LT, 0.0)};
    r.thenActions.push_front(action(PU1, R_IS_ACTIVE));
    r.elseActions.push_front(action(PU1, R_IS_OPEN));
    EXPECT_EQ(evaluateRules(pr, 300), premiseTrue ? 0 : 1) << premiseTrue;
  }
  // Without ELSE actions a failing rule does nothing.
  Probe probe;
  probe.addRule({premise(R_SYSTEM, 0, R_TIME, R_LT, 0.0)});
  EXPECT_EQ(evaluateRules(probe.pr, 300), 0);
}

// Two rules set the pump PU1 (closed, setting 0): one to its current
// setting (no change), one to 1.5 (a change). The count tells which won.
TEST(RuleEval, PriorityDecidesBetweenRulesOnOneLink) {
  struct Case { const char* name; double firstPriority, secondPriority; double firstSetting, secondSetting; int count; };
  const Case cases[] = {
      {"equal priorities: first rule wins (no change)", 0, 0, 0.0, 1.5, 0},
      {"equal priorities: first rule wins (change)", 0, 0, 1.5, 0.0, 1},
      {"higher second wins", 1, 2, 0.0, 1.5, 1},
      {"higher first wins", 2, 1, 0.0, 1.5, 0},
      {"higher second wins though later", 1, 2, 1.5, 0.0, 0},
  };
  for (const Case& c : cases) {
    Probe probe;
    Project& pr = probe.pr;
    pr.ruleCount = 2;
    pr.rules[1].priority = c.firstPriority;
    pr.rules[1].thenActions.push_front(action(PU1, -1, c.firstSetting));
    pr.rules[2].priority = c.secondPriority;
    pr.rules[2].thenActions.push_front(action(PU1, -1, c.secondSetting));
    EXPECT_EQ(evaluateRules(pr, 300), c.count) << c.name;
  }
}

TEST(RuleEval, WhichActionsCountAsAChange) {
  struct Case {
    const char* name;
    int link;
    int status;            // current status
    double setting;        // current setting, internal units
    ActionRecord act;
    int count;
  };
  // PRV settings divide by PRESSURE (0.5), FCV settings by FLOW (4).
  const Case cases[] = {
      {"open a closed pump", PU1, CLOSED, 0.0, action(PU1, R_IS_OPEN), 1},
      {"open a pump without head", PU1, XHEAD, 0.0, action(PU1, R_IS_OPEN), 1},
      {"open an open pump", PU1, OPEN, 1.0, action(PU1, R_IS_OPEN), 0},
      {"close an open pipe", P1, OPEN, 0.0, action(P1, R_IS_CLOSED), 1},
      {"close an active valve", V1, ACTIVE, 30.0, action(V1, R_IS_CLOSED), 1},
      {"close a closed pipe", P1, CLOSED, 0.0, action(P1, R_IS_CLOSED), 0},
      {"close a temporarily closed pipe", P1, TEMPCLOSED, 0.0, action(P1, R_IS_CLOSED), 0},
      {"ACTIVE on an open valve", V1, OPEN, kMissing, action(V1, R_IS_ACTIVE), 0},
      {"ACTIVE on a closed valve", V1, CLOSED, kMissing, action(V1, R_IS_ACTIVE), 0},
      {"PRV setting within 0.001", V1, ACTIVE, 30.0, action(V1, -1, 15.0004), 0},
      {"PRV setting beyond 0.001", V1, ACTIVE, 30.0, action(V1, -1, 15.001), 1},
      {"FCV setting within 0.001", F1, ACTIVE, 2.0, action(F1, -1, 8.002), 0},
      {"FCV setting beyond 0.001", F1, ACTIVE, 2.0, action(F1, -1, 8.01), 1},
      {"TCV setting as is", TV1, ACTIVE, 3.0, action(TV1, -1, 3.0005), 0},
      {"setting on a valve without one", V1, OPEN, kMissing, action(V1, -1, 15.0), 1},
      {"pump speed changes", PU1, OPEN, 1.0, action(PU1, -1, 0.8), 1},
  };
  for (const Case& c : cases) {
    Probe probe;
    Project& pr = probe.pr;
    pr.linkStatus[c.link] = static_cast<uint8_t>(c.status);
    pr.linkSetting[c.link] = c.setting;
    pr.ruleCount = 1;
    pr.rules[1].thenActions.push_front(c.act);
    EXPECT_EQ(evaluateRules(pr, 300), c.count) << c.name;
  }
}

// An ACTIVE action, or one that changes nothing, writes no rule-action line.
TEST(RuleEval, NoLineWithoutAChange) {
  Probe probe;
  Project& pr = probe.pr;
  probe.openReport("rule_nochange.rpt");
  pr.statusReportLevel = 1;
  pr.linkStatus[V1] = ACTIVE;
  pr.linkSetting[V1] = 30.0;
  pr.linkStatus[PU1] = OPEN;
  pr.ruleCount = 1;
  pr.rules[1].thenActions.push_front(action(V1, R_IS_ACTIVE));
  pr.rules[1].thenActions.push_front(action(PU1, R_IS_OPEN));
  pr.rules[1].thenActions.push_front(action(F1, R_IS_ACTIVE));
  EXPECT_EQ(evaluateRules(pr, 300), 0);
  EXPECT_TRUE(probe.reportLines().empty());
}

// With the status log off, an action that counts writes no line either.
TEST(RuleEval, NoLineWithTheStatusLogOff) {
  Probe probe;
  Project& pr = probe.pr;
  probe.openReport("rule_logoff.rpt");
  pr.statusReportLevel = 0;
  pr.ruleCount = 1;
  pr.rules[1].thenActions.push_front(action(PU1, R_IS_OPEN));
  EXPECT_EQ(evaluateRules(pr, 300), 1);
  EXPECT_TRUE(probe.reportLines().empty());
}

// Actions that count go through the shared link routines: the link takes
// the new status or setting (internal units).
TEST(RuleEval, ActionsChangeTheLink) {
  Probe probe;
  Project& pr = probe.pr;
  pr.linkStatus[P1] = OPEN;
  pr.linkStatus[V1] = ACTIVE;
  pr.linkSetting[V1] = 30.0;
  pr.ruleCount = 1;
  pr.rules[1].thenActions.push_front(action(PU1, R_IS_OPEN));
  pr.rules[1].thenActions.push_front(action(P1, R_IS_CLOSED));
  pr.rules[1].thenActions.push_front(action(V1, -1, 20.0));
  EXPECT_EQ(evaluateRules(pr, 300), 3);
  EXPECT_GT(pr.linkStatus[PU1], CLOSED);
  EXPECT_EQ(pr.linkSetting[PU1], 1.0);
  EXPECT_EQ(pr.linkStatus[P1], CLOSED);
  EXPECT_DOUBLE_EQ(pr.linkSetting[V1], 40.0);
}

// The rule-action lines come with later rules first and, within one rule,
// in the order written; a replaced entry keeps its place.
TEST(RuleEval, ActionLinesInListOrder) {
  Probe probe;
  Project& pr = probe.pr;
  probe.openReport("rule_lines.rpt");
  pr.statusReportLevel = 1;
  pr.hydTime = 4800;
  pr.linkStatus[P1] = OPEN;
  pr.linkStatus[V1] = ACTIVE;
  pr.linkSetting[V1] = 30.0;
  pr.ruleCount = 3;
  std::snprintf(pr.rules[1].id, sizeof pr.rules[1].id, "%s", "A");
  std::snprintf(pr.rules[2].id, sizeof pr.rules[2].id, "%s", "B");
  std::snprintf(pr.rules[3].id, sizeof pr.rules[3].id, "%s", "C");
  // A: open PU1, then close P1 (written order; stored newest first);
  // B: set V1; C (priority 1): takes PU1 over from A, in A's place.
  pr.rules[1].thenActions.push_front(action(PU1, R_IS_OPEN));
  pr.rules[1].thenActions.push_front(action(P1, R_IS_CLOSED));
  pr.rules[2].thenActions.push_front(action(V1, -1, 20.0));
  pr.rules[3].priority = 1.0;
  pr.rules[3].thenActions.push_front(action(PU1, R_IS_OPEN));
  EXPECT_EQ(evaluateRules(pr, 300), 3);
  auto lines = probe.reportLines();
  ASSERT_EQ(lines.size(), 3u);
  const std::string via = testutil::gbk(" 变化，通过规则 ");
  EXPECT_EQ(lines[0].substr(0, 11), "   1:20:00:");
  EXPECT_NE(lines[0].find(" V1" + via + "B"), std::string::npos) << testutil::utf8(lines[0]);
  EXPECT_NE(lines[1].find(" PU1" + via + "C"), std::string::npos) << testutil::utf8(lines[1]);
  EXPECT_NE(lines[2].find(" P1" + via + "A"), std::string::npos) << testutil::utf8(lines[2]);
}
