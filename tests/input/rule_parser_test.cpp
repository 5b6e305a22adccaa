// The [RULES] parser: stored premises, actions and priorities, the clause
// order, the error codes and their two report lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "rules_fixture.h"

using namespace rulestest;
using testutil::gbk;

namespace {

// Compares whole lines byte for byte. Report text is in GBK, so a caller has to pass any Chinese
// part through gbk() before asking for it.
bool hasLine(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

// Turns the report lines back into UTF-8, one per row, so that a failed check prints something
// readable. It serves failure messages and takes no part in a comparison.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += testutil::utf8(l) + "\n";
  return s;
}

}  // namespace

// The word is matched without regard to case and only as far as RULE goes: "Rules" counts, while
// "RUL" is too short and does not.
TEST(RuleCount, CountsLinesStartingWithRule) {
  struct Case { const char* word; int counted; };
  const Case cases[] = {{"RULE", 1}, {"rule", 1}, {"Rules", 1}, {"RUL", 0}, {"IF", 0}, {"PRIORITY", 0}};
  for (const Case& c : cases) {
    Project pr;
    // Starting at 3 instead of 0 shows that the count is added to and not set: a counted word
    // gives 4, another word leaves 3.
    pr.maxRules = 3;
    EXPECT_EQ(countRuleLine(pr, c.word) != 0, c.counted == 1) << c.word;
    EXPECT_EQ(pr.maxRules, 3 + c.counted) << c.word;
  }
}

// Rules are numbered from 1, so five counted rules need six entries, with the last rule at index
// 5. The last entry is the one inspected, since it would be out of range if the extra entry were
// left out.
TEST(RuleTable, AllocatesOneEntryPerCountedRulePlusEntryZero) {
  Project pr;
  pr.maxRules = 5;
  ASSERT_EQ(allocRules(pr), 0);
  ASSERT_EQ(pr.rules.size(), 6u);
  EXPECT_EQ(pr.rules[5].priority, 0.0);
  EXPECT_TRUE(pr.rules[5].premises.empty());
  freeRules(pr);
  EXPECT_TRUE(pr.rules.empty());
}

// Values of single premises: the stored object, index, attribute, relation,
// status and value.
TEST(RuleParser, StoresPremises) {
  // The expected fields of one stored premise. A numeric premise has status 0 and its number in
  // value; a premise on a status word has the status code and kMissing in value.
  struct Case {
    const char* line;
    int object, index, attribute, relation, status;
    double value;
  };
  // Times are stored in seconds and a bare number means hours: 10 PM becomes 22 x 3600 = 79200,
  // and a FILLTIME of 2 becomes 7200. The words BELOW, ABOVE, IS and NOT give the same relation
  // codes as the signs <, >, = and <>.
  const Case cases[] = {
      {"IF SYSTEM CLOCKTIME >= 10 PM", R_SYSTEM, 0, R_CLOCKTIME, R_GE, 0, 22 * 3600.0},
      {"IF SYSTEM TIME = 5", R_SYSTEM, 0, R_TIME, R_EQ, 0, 5 * 3600.0},
      {"IF SYSTEM CLOCKTIME = 6:30 AM", R_SYSTEM, 0, R_CLOCKTIME, R_EQ, 0, 6.5 * 3600.0},
      {"IF SYSTEM DEMAND > 1200", R_SYSTEM, 0, R_DEMAND, R_GT, 0, 1200.0},
      {"IF TANK T1 FILLTIME < 2", R_NODE, T1, R_FILLTIME, R_LT, 0, 7200.0},
      {"IF TANK T1 DRAINTIME BELOW 0.5", R_NODE, T1, R_DRAINTIME, R_LT, 0, 1800.0},
      {"IF RESERVOIR R1 FILLTIME > 1", R_NODE, R1, R_FILLTIME, R_GT, 0, 3600.0},
      {"IF LINK P1 STATUS IS OPEN", R_LINK, P1, R_STATUS, R_EQ, R_IS_OPEN, kMissing},
      {"IF PUMP PU1 STATUS NOT closed", R_LINK, PU1, R_STATUS, R_NE, R_IS_CLOSED, kMissing},
      {"IF VALVE V1 STATUS = ACTIVE", R_LINK, V1, R_STATUS, R_EQ, R_IS_ACTIVE, kMissing},
      {"IF JUNCTION J2 PRESSURE ABOVE 40", R_NODE, J2, R_PRESSURE, R_GT, 0, 40.0},
      {"IF NODE J1 HEAD <= 10.5", R_NODE, J1, R_HEAD, R_LE, 0, 10.5},
      {"IF JUNC J1 GRADE <> 3", R_NODE, J1, R_GRADE, R_NE, 0, 3.0},
      {"IF TANK T1 LEVEL >= 16", R_NODE, T1, R_LEVEL, R_GE, 0, 16.0},
      {"IF junction J1 demand < 7", R_NODE, J1, R_DEMAND, R_LT, 0, 7.0},
      {"IF PIPE P1 FLOW > 2.5", R_LINK, P1, R_FLOW, R_GT, 0, 2.5},
      {"IF VALVE F1 SETTING = 1e2", R_LINK, F1, R_SETTING, R_EQ, 0, 100.0},
  };
  for (const Case& c : cases) {
    // Each case gets its own network, so rule A is always entry 1 and its premise list holds just
    // the line under test.
    Net net;
    ASSERT_EQ(net.feed("RULE A"), 0);
    ASSERT_EQ(net.feed(c.line), 0) << c.line;
    const auto& ps = net.pr.rules[1].premises;
    // The size is asserted before ps[0] is read, because indexing an empty list would be undefined
    // and would hide which line failed.
    ASSERT_EQ(ps.size(), 1u) << c.line;
    const PremiseRecord& p = ps[0];
    // The IF premise is stored with the logic of AND. There is no separate code for the first
    // premise, so code that walks the list can treat it like the ones that follow.
    EXPECT_EQ(p.logic, R_AND) << c.line;
    EXPECT_EQ(p.object, c.object) << c.line;
    EXPECT_EQ(p.index, c.index) << c.line;
    EXPECT_EQ(p.attribute, c.attribute) << c.line;
    EXPECT_EQ(p.relation, c.relation) << c.line;
    EXPECT_EQ(p.status, c.status) << c.line;
    EXPECT_DOUBLE_EQ(p.value, c.value) << c.line;
  }
}

// An action carries either a status or a setting, and the other field says "not given": status -1
// beside a number, kMissing beside a status word. A setting of 0.0 is therefore a real value, as
// the TV1 case shows.
TEST(RuleParser, StoresActions) {
  struct Case {
    const char* line;
    int link, status;
    double setting;
  };
  // On a pipe a number is turned into a status: 0 closes it and 2 opens it, and no setting is
  // kept. On a pump or a valve the number stays as the setting, as with 0.8 for PU1.
  const Case cases[] = {
      {"THEN PIPE P1 STATUS = 0", P1, R_IS_CLOSED, kMissing},
      {"THEN PIPE P1 STATUS = 2", P1, R_IS_OPEN, kMissing},
      {"THEN PIPE P1 STATUS IS CLOSED", P1, R_IS_CLOSED, kMissing},
      {"THEN PUMP PU1 STATUS = OPEN", PU1, R_IS_OPEN, kMissing},
      {"THEN PUMP PU1 SETTING = 0.8", PU1, -1, 0.8},
      {"THEN VALVE V1 SETTING = 50", V1, -1, 50.0},
      {"THEN VALVE V1 STATUS = active", V1, R_IS_ACTIVE, kMissing},
      {"THEN VALVE G1 STATUS = CLOSED", G1, R_IS_CLOSED, kMissing},
      // the object, attribute and relation words are not examined
      {"THEN XX TV1 YY ZZ 0", TV1, -1, 0.0},
  };
  for (const Case& c : cases) {
    Net net;
    // THEN is accepted only after a premise, so each case needs these two lines first. Without
    // them the action would be refused as misplaced.
    ASSERT_EQ(net.feedAll({"RULE A", "IF SYSTEM TIME = 1"}), 0);
    ASSERT_EQ(net.feed(c.line), 0) << c.line;
    const auto& as = net.pr.rules[1].thenActions;
    ASSERT_FALSE(as.empty()) << c.line;
    const ActionRecord& a = as.front();
    EXPECT_EQ(a.link, c.link) << c.line;
    EXPECT_EQ(a.status, c.status) << c.line;
    // Exact comparison is intended here: kMissing has to come back unchanged, and the other
    // settings are plain decimal numbers parsed once without unit conversion.
    EXPECT_EQ(a.setting, c.setting) << c.line;
    // A THEN line must fill only its own list. An action that landed in the ELSE list would run
    // when the premises are false.
    EXPECT_TRUE(net.pr.rules[1].elseActions.empty());
  }
}

// A whole rule: premises in written order with their logic, actions newest
// first in each list, the priority, the ID cut at 31 characters.
TEST(RuleParser, StoresWholeRules) {
  Net net;
  // Forty characters are nine more than an ID keeps, so the stored ID of the second rule has to be
  // the first 31 of them.
  const std::string longId(40, 'x');
  ASSERT_EQ(net.feedAll({
                "RULE First",
                "IF SYSTEM TIME = 1",
                "AND TANK T1 LEVEL > 2",
                "OR JUNCTION J1 PRESSURE < 3",
                "THEN PUMP PU1 STATUS = OPEN",
                "AND PIPE P1 STATUS = CLOSED",
                "ELSE PUMP PU1 STATUS = CLOSED",
                "AND VALVE V1 SETTING = 20",
                "AND VALVE F1 SETTING = 30",
                "PRIORITY 2.5",
                "RULE " + longId,
                "IF SYSTEM DEMAND > 0",
                "THEN PUMP PU1 SETTING = 1",
            }),
            0);
  Project& pr = net.pr;
  ASSERT_EQ(pr.ruleCount, 2);
  const RuleRecord& r1 = pr.rules[1];
  EXPECT_STREQ(r1.id, "First");
  EXPECT_EQ(r1.priority, 2.5);
  // AND and OR continue the premises until THEN is read; after that AND adds actions. The same
  // word thus goes to three places in this rule, and the three premises here show that none of the
  // later AND lines leaked in.
  ASSERT_EQ(r1.premises.size(), 3u);
  EXPECT_EQ(r1.premises[0].attribute, R_TIME);
  EXPECT_EQ(r1.premises[1].attribute, R_LEVEL);
  EXPECT_EQ(r1.premises[1].logic, R_AND);
  EXPECT_EQ(r1.premises[2].attribute, R_PRESSURE);
  EXPECT_EQ(r1.premises[2].logic, R_OR);

  std::vector<int> thenLinks, elseLinks;
  for (const auto& a : r1.thenActions) thenLinks.push_back(a.link);
  for (const auto& a : r1.elseActions) elseLinks.push_back(a.link);
  // THEN names PU1 and the following AND names P1, so the newest-first list reads P1, PU1.
  EXPECT_EQ(thenLinks, (std::vector<int>{P1, PU1}));
  // Written as PU1, V1, F1 and therefore stored as F1, V1, PU1. Code that depends on the order in
  // which actions were written has to walk the list backwards.
  EXPECT_EQ(elseLinks, (std::vector<int>{F1, V1, PU1}));

  const RuleRecord& r2 = pr.rules[2];
  EXPECT_EQ(std::string(r2.id), longId.substr(0, 31));
  // The second rule has no PRIORITY line and keeps 0.0. This also shows that the 2.5 of the first
  // rule does not carry over.
  EXPECT_EQ(r2.priority, 0.0);
  // The parser remembers the last clause between lines, and the next line is judged against it. No
  // closing step is needed after the last rule: the state just stays at THEN.
  EXPECT_EQ(pr.ruleClause, ThenActions);
}

// Each faulty line gives its code, a first report line naming the rule (or
// the section before any rule) and a second line with the tokens joined by
// single blanks.
TEST(RuleParser, ReportsErrors) {
  // One faulty line together with the lines that bring the parser to the state in which it is
  // faulty.
  struct Case {
    std::vector<std::string> lines;  // the last one is the faulty one
    const char* message;             // UTF-8, without the location
    const char* location;
    const char* echoed;
  };
  const char* m201 = "输入错误 201: 以下行中的语法错误 ";
  const char* m202 = "输入错误 202: 以下行中的非法数值 ";
  const char* m203 = "输入错误 203: 以下行中的未定义节点 ";
  const char* m204 = "输入错误 204: 以下行中的未定义管段 ";
  const char* m207 = "输入错误 207: 以下行中试图控制CV ";
  const char* m221 = "输入错误 221: 以下行中错误放置的语句 ";
  // Two starting points: head stops after the premise, where THEN is still allowed, and body stops
  // after the action. A clause can be right after one and misplaced after the other: PRIORITY 1 is
  // refused after head but accepted after body.
  const std::vector<std::string> head = {"RULE R9", "IF SYSTEM TIME = 1"};
  const std::vector<std::string> body = {"RULE R9", "IF SYSTEM TIME = 1", "THEN PUMP PU1 STATUS = OPEN"};
  // Takes the list by value, so the shared head and body stay unchanged and calls can be nested,
  // as in the cases that add two PRIORITY lines.
  auto with = [](std::vector<std::string> v, const std::string& last) {
    v.push_back(last);
    return v;
  };
  // The cases run from misplaced clauses through wrong word counts and unknown words to unknown
  // IDs and bad numbers. Before any rule has started the location is the section name, and a RULE
  // line without an ID is placed there too. The case with two blanks and a tab shows that the echo
  // is rebuilt from the tokens and not copied from the input.
  const Case cases[] = {
      {{"IF SYSTEM DEMAND > 1"}, m221, "[RULES] section", "IF SYSTEM DEMAND > 1"},
      {{"THEN  PUMP\tPU1 STATUS = OPEN"}, m221, "[RULES] section", "THEN PUMP PU1 STATUS = OPEN"},
      {{"RULE"}, m201, "[RULES] section", "RULE"},
      {{"WHEN SYSTEM DEMAND > 1"}, m201, "[RULES] section", "WHEN SYSTEM DEMAND > 1"},
      {with(head, "ELSE PUMP PU1 STATUS = OPEN"), m221, "Rule R9", "ELSE PUMP PU1 STATUS = OPEN"},
      {with({"RULE R9"}, "AND SYSTEM TIME = 1"), m221, "Rule R9", "AND SYSTEM TIME = 1"},
      {with({"RULE R9"}, "THEN PUMP PU1 STATUS = OPEN"), m221, "Rule R9", "THEN PUMP PU1 STATUS = OPEN"},
      {with(body, "OR SYSTEM TIME = 2"), m221, "Rule R9", "OR SYSTEM TIME = 2"},
      {with(body, "IF SYSTEM TIME = 2"), m221, "Rule R9", "IF SYSTEM TIME = 2"},
      {with(with(body, "PRIORITY 1"), "PRIORITY 2"), m221, "Rule R9", "PRIORITY 2"},
      {with(with(body, "PRIORITY 1"), "AND PUMP PU1 STATUS = OPEN"), m221, "Rule R9",
       "AND PUMP PU1 STATUS = OPEN"},
      {with(head, "PRIORITY 1"), m221, "Rule R9", "PRIORITY 1"},
      {with({"RULE R9"}, "IF SYSTEM TIME = 1 PM X"), m201, "Rule R9", "IF SYSTEM TIME = 1 PM X"},
      {with({"RULE R9"}, "IF SYSTEM TIME ="), m201, "Rule R9", "IF SYSTEM TIME ="},
      {with(head, "THEN PUMP PU1 STATUS = OPEN NOW"), m201, "Rule R9", "THEN PUMP PU1 STATUS = OPEN NOW"},
      {with(head, "THEN PUMP PU1 STATUS OPEN"), m201, "Rule R9", "THEN PUMP PU1 STATUS OPEN"},
      {with({"RULE R9"}, "IF JUNCTION J1 FILLTIME < 2"), m201, "Rule R9", "IF JUNCTION J1 FILLTIME < 2"},
      {with({"RULE R9"}, "IF SYSTEM HEAD > 2"), m201, "Rule R9", "IF SYSTEM HEAD > 2"},
      {with({"RULE R9"}, "IF LINK P1 PRESSURE > 2"), m201, "Rule R9", "IF LINK P1 PRESSURE > 2"},
      {with({"RULE R9"}, "IF NODE J1 FLOW > 2"), m201, "Rule R9", "IF NODE J1 FLOW > 2"},
      {with({"RULE R9"}, "IF PIPES P1 FLOW ~ 2"), m201, "Rule R9", "IF PIPES P1 FLOW ~ 2"},
      {with({"RULE R9"}, "IF THING P1 FLOW > 2"), m201, "Rule R9", "IF THING P1 FLOW > 2"},
      {with({"RULE R9"}, "IF NODE J7 HEAD > 2"), m203, "Rule R9", "IF NODE J7 HEAD > 2"},
      {with({"RULE R9"}, "IF LINK P7 FLOW > 2"), m204, "Rule R9", "IF LINK P7 FLOW > 2"},
      {with(head, "THEN PIPE P7 STATUS = OPEN"), m204, "Rule R9", "THEN PIPE P7 STATUS = OPEN"},
      {with(head, "THEN PIPE CV1 STATUS = CLOSED"), m207, "Rule R9", "THEN PIPE CV1 STATUS = CLOSED"},
      {with(head, "THEN VALVE G1 SETTING = 1"), m202, "Rule R9", "THEN VALVE G1 SETTING = 1"},
      {with(head, "THEN VALVE V1 SETTING = -1"), m202, "Rule R9", "THEN VALVE V1 SETTING = -1"},
      {with(head, "THEN VALVE V1 SETTING = 12abc"), m202, "Rule R9", "THEN VALVE V1 SETTING = 12abc"},
      {with(head, "THEN PUMP PU1 STATUS = XXXX"), m202, "Rule R9", "THEN PUMP PU1 STATUS = XXXX"},
      {with({"RULE R9"}, "IF PIPE P1 FLOW > lots"), m202, "Rule R9", "IF PIPE P1 FLOW > lots"},
      {with({"RULE R9"}, "IF SYSTEM CLOCKTIME = 13 PM"), m202, "Rule R9", "IF SYSTEM CLOCKTIME = 13 PM"},
      {with({"RULE R9"}, "IF SYSTEM TIME > 2 WEEKS"), m202, "Rule R9", "IF SYSTEM TIME > 2 WEEKS"},
      {with(body, "PRIORITY high"), m202, "Rule R9", "PRIORITY high"},
      {with(body, "PRIORITY"), m202, "Rule R9", "PRIORITY"},
  };
  for (const Case& c : cases) {
    // A new network is needed for each case, because after one error the parser ignores all later
    // lines and the next case would seem to pass.
    Net net;
    net.openReport("rule_errors.rpt");
    const std::string last = c.lines.back();
    // The lines before the last must be accepted. If one of them failed, the last line would be
    // ignored and the test would blame the wrong line.
    for (size_t i = 0; i + 1 < c.lines.size(); ++i) ASSERT_EQ(net.feed(c.lines[i]), 0) << c.lines[i];
    // The parser returns 200 for every kind of rule error. The specific number, 201 to 221,
    // appears only in the report, which is why the message is checked as well.
    EXPECT_EQ(net.feed(last), 200) << last;
    EXPECT_EQ(net.pr.ruleClause, Failed) << last;
    auto lines = net.reportLines();
    // Only the message needs converting: the location and the colon are ASCII, which has the same
    // bytes in GBK.
    const std::string first = gbk(c.message) + c.location + ":";
    EXPECT_TRUE(hasLine(lines, first)) << last << "\nreport:\n" << joined(lines);
    EXPECT_TRUE(hasLine(lines, c.echoed)) << last << "\nreport:\n" << joined(lines);
    // Exactly two lines, so an error reported twice, or by two checks of the same line, fails even
    // though both expected lines are present.
    EXPECT_EQ(lines.size(), 2u) << last << "\nreport:\n" << joined(lines);
  }
}

// Only the first rule error is reported: every later line, RULE lines
// included, is accepted and ignored.
TEST(RuleParser, IgnoresEverythingAfterTheFirstError) {
  Net net;
  net.openReport("rule_first_error.rpt");
  EXPECT_EQ(net.feed("RULE A"), 0);
  EXPECT_EQ(net.feed("IF NODE NOPE HEAD > 1"), 200);
  // After the failure a RULE line returns 0 but starts nothing; it does not reset the parser to a
  // working state.
  EXPECT_EQ(net.feed("RULE B"), 0);
  EXPECT_EQ(net.feed("IF LINK NOPE FLOW > 1"), 0);
  EXPECT_EQ(net.feed("WHATEVER"), 0);
  // Rule B must not be counted. Its faulty premise on the following line would otherwise have
  // produced a second report.
  EXPECT_EQ(net.pr.ruleCount, 1);
  auto lines = net.reportLines();
  EXPECT_EQ(lines.size(), 2u) << joined(lines);
  EXPECT_TRUE(hasLine(lines, gbk("输入错误 203: 以下行中的未定义节点 ") + "Rule A:")) << joined(lines);
}

// The second message line of a line with 40 tokens is written whole.
TEST(RuleParser, EchoesLongLinesWhole) {
  Net net;
  net.openReport("rule_long.rpt");
  std::string line = "WHEN";
  // WHEN is the first token, so the loop adds one fewer than kMaxTokens. Numbers from 101 up give
  // each token the same width: with 40 tokens the line is 4 + 39 x 6 = 238 characters.
  for (int i = 1; i < kMaxTokens; ++i) line += " tk" + std::to_string(100 + i);
  // Guards the test itself: the line has to stay within the length limit, so that a shortened echo
  // can only come from the report side.
  ASSERT_LE(line.size(), 254u);
  EXPECT_EQ(net.feed(line), 200);
  auto lines = net.reportLines();
  EXPECT_TRUE(hasLine(lines, line)) << joined(lines);
}

// A file with more RULE lines than the counting pass saw (a quoted clause
// word is split differently by the two passes) still stores every rule.
TEST(RuleParser, KeepsRulesBeyondTheCountedCapacity) {
  // The table starts out with room for one rule and two are fed, so storing B has to enlarge it.
  Net net(1);
  ASSERT_EQ(net.feedAll({"RULE A", "IF SYSTEM TIME = 1", "THEN PUMP PU1 STATUS = OPEN",
                         "RULE B", "IF SYSTEM TIME = 2", "THEN PUMP PU1 STATUS = CLOSED"}),
            0);
  ASSERT_EQ(net.pr.ruleCount, 2);
  // Entry 0 holds no rule, so two rules need three entries. This is asserted before entry 2 is
  // read.
  ASSERT_GE(net.pr.rules.size(), 3u);
  EXPECT_STREQ(net.pr.rules[2].id, "B");
  EXPECT_EQ(net.pr.rules[2].thenActions.front().status, R_IS_CLOSED);
}
