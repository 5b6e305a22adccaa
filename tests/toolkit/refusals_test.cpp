// The edits a project refuses: each with its code, and none changes
// anything a host can read. Then the gates (no project, a solver open) and
// null arguments of every editing call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "network_snapshot.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

using namespace edit_test;

namespace {

// Two sources, a pump on a curve, valves, a control and a rule.
const char* const kNetwork =
    "[JUNCTIONS]\n"
    "J1 10 5\nJ2 8 5\nJ3 6 5\nJ4 5 1\n"
    "[RESERVOIRS]\nR1 100\n"
    "[TANKS]\nT1 50 5 1 10 20\n"
    "[PIPES]\n"
    "P1 R1 J1 1000 12 100\nP2 J1 J2 1000 10 100\nP3 J2 J3 1000 8 100\nP4 J3 T1 1000 8 100\n"
    "P5 J2 J4 500 6 100\n"
    "[PUMPS]\nPU1 J1 J3 HEAD C1\n"
    "[VALVES]\nV1 J3 J4 6 PRV 20\n"
    "[CURVES]\nC1 100 50\n"
    "[CONTROLS]\nLINK P3 CLOSED IF NODE T1 ABOVE 9\n"
    "[RULES]\nRULE R1\nIF NODE J4 PRESSURE < 10\nTHEN PUMP PU1 STATUS = OPEN\n"
    "[TIMES]\nDURATION 2\n"
    "[END]\n";

// Gives the first three tests a freshly opened copy of kNetwork. They can delete and rename at
// will, because nothing they change reaches the next test.
class Refusals : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so no case runs against a project that
  // failed to open.
  void SetUp() override {
    const std::string input = testutil::writeTemp("refusals.inp", kNetwork);
    ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("refusals.rpt").c_str(), ""), 0);
  }
  // gtest also calls this after a failed SetUp or a test that stopped early, so the project does
  // not stay open for the next test.
  void TearDown() override { TKclose(); }
};

// Looks the index up at the moment of the call, so it still holds after earlier deletions. An ID
// that is not found gives 0, which is no valid index since elements count from 1.
int node(const char* id) {
  int i = 0;
  TKgetnodeindex(id, &i);
  return i;
}
// The cascade test relies on the 0 for a missing ID to show that a link is gone.
int link(const char* id) {
  int k = 0;
  TKgetlinkindex(id, &k);
  return k;
}

// Runs a table of calls against one open project. This works only because a refused call leaves
// the project as it was, so each case starts from the same state as the first.
TEST_F(Refusals, EachRefusalHasItsCodeAndChangesNothing) {
  // The marker is a value no successful add would give, so a write by any refused add shows at the
  // end.
  int index = -1;
  // The third x, 5, lies below the second, 10, which breaks the ascending order.
  const float x[] = {0.0f, 10.0f, 5.0f};
  // These heads fall as flow grows, as a pump curve needs. Paired with the falling x, with a count
  // of 0 or with curve index 2, they leave that one fault as the reason for the refusal.
  const float y[] = {60.0f, 50.0f, 40.0f};
  // Serves as good x values, and in one case also as heads that climb from 10 to 30, which C1 must
  // refuse while PU1 uses it.
  const float rising[] = {10.0f, 20.0f, 30.0f};
  // The letters themselves are allowed in an ID, so only the length can be the cause of the
  // refusal.
  const std::string longId(32, 'A');
  // Each entry pairs the expected code with a lambda, so nothing is called while the table is
  // built, and node() and link() are resolved when the case runs. The network has six nodes and
  // seven links, so 7 and 8 in the delete cases are the first indices past the end.
  const std::vector<std::pair<int, std::function<int()>>> cases = {
      // adding
      {TK_ERR_DUPLICATE_ID, [&] { return QTaddnode("J1", TK_JUNCTION, &index); }},
      {TK_ERR_FORMAT, [&] { return QTaddnode("", TK_JUNCTION, &index); }},
      {TK_ERR_FORMAT, [&] { return QTaddnode("A B", TK_TANK, &index); }},
      {TK_ERR_FORMAT, [&] { return QTaddnode("[X", TK_RESERVOIR, &index); }},
      {TK_ERR_FORMAT, [&] { return QTaddnode(longId.c_str(), TK_JUNCTION, &index); }},
      {TK_ERR_PARAM_CODE, [&] { return QTaddnode("X", 3, &index); }},
      {TK_ERR_PARAM_CODE, [&] { return QTaddnode("X", -1, &index); }},
      {TK_ERR_DUPLICATE_ID, [&] { return QTaddlink("P1", TK_PIPE, "J1", "J2", &index); }},
      {TK_ERR_UNDEF_NODE, [&] { return QTaddlink("X", TK_PIPE, "J1", "NOPE", &index); }},
      {TK_ERR_UNDEF_NODE, [&] { return QTaddlink("X", TK_PIPE, nullptr, "J1", &index); }},
      {TK_ERR_SAME_END_NODES, [&] { return QTaddlink("X", TK_PIPE, "J1", "J1", &index); }},
      {TK_ERR_PARAM_CODE, [&] { return QTaddlink("X", 9, "J1", "J2", &index); }},
      {TK_ERR_TANK_LINK, [&] { return QTaddlink("X", TK_PRV, "J2", "T1", &index); }},
      {TK_ERR_TANK_LINK, [&] { return QTaddlink("X", TK_FCV, "R1", "J2", &index); }},
      // a second PRV that shares V1's downstream node
      {TK_ERR_VALVE_LINK, [&] { return QTaddlink("X", TK_PRV, "J2", "J4", &index); }},
      {TK_ERR_FORMAT, [&] { return QTaddlink("X;Y", TK_PIPE, "J1", "J2", &index); }},
      // deleting
      {TK_ERR_UNDEF_NODE, [] { return QTdeletenode(0, QT_DELETE_CASCADE); }},
      {TK_ERR_UNDEF_NODE, [] { return QTdeletenode(7, QT_DELETE_CASCADE); }},
      {TK_ERR_PARAM_CODE, [] { return QTdeletenode(node("J2"), 2); }},
      {TK_ERR_UNDEF_LINK, [] { return QTdeletelink(0, QT_DELETE_REFUSE); }},
      {TK_ERR_UNDEF_LINK, [] { return QTdeletelink(8, QT_DELETE_REFUSE); }},
      {TK_ERR_PARAM_CODE, [] { return QTdeletelink(link("P5"), -1); }},
      {QT_ERR_INCONTROL, [] { return QTdeletelink(link("P3"), QT_DELETE_REFUSE); }},
      {QT_ERR_INRULE, [] { return QTdeletelink(link("PU1"), QT_DELETE_REFUSE); }},
      {QT_ERR_INCONTROL, [] { return QTdeletenode(node("T1"), QT_DELETE_REFUSE); }},
      // J4 is named by the rule; J2's links include P3 of the control
      {QT_ERR_INRULE, [] { return QTdeletenode(node("J4"), QT_DELETE_REFUSE); }},
      {QT_ERR_INCONTROL, [] { return QTdeletenode(node("J2"), QT_DELETE_REFUSE); }},
      // renaming
      {TK_ERR_DUPLICATE_ID, [] { return QTsetnodeid(node("J1"), "J2"); }},
      {TK_ERR_DUPLICATE_ID, [] { return QTsetlinkid(link("P1"), "PU1"); }},
      {TK_ERR_FORMAT, [] { return QTsetnodeid(node("J1"), "has\"quote"); }},
      {TK_ERR_FORMAT, [] { return QTsetlinkid(link("P1"), ""); }},
      {TK_ERR_UNDEF_NODE, [] { return QTsetnodeid(99, "X"); }},
      {TK_ERR_UNDEF_LINK, [] { return QTsetlinkid(-1, "X"); }},
      // curves
      {TK_ERR_DUPLICATE_ID, [] { return QTaddcurve("C1"); }},
      {TK_ERR_FORMAT, [] { return QTaddcurve("a b"); }},
      {TK_ERR_UNDEF_CURVE, [&] { return QTsetcurve(2, rising, y, 3); }},
      {TK_ERR_ILLEGAL_VALUE, [&] { return QTsetcurve(1, x, y, 3); }},     // x falls
      {TK_ERR_ILLEGAL_VALUE, [&] { return QTsetcurve(1, rising, y, 0); }},
      // rising heads: the pump on C1 cannot use them
      {TK_ERR_ILLEGAL_VALUE, [&] { return QTsetcurve(1, rising, rising, 3); }},
      {TK_ERR_UNDEF_CURVE, [] { return QTsetlinkcurve(link("PU1"), 0); }},
      {TK_ERR_UNDEF_CURVE, [] { return QTsetlinkcurve(link("PU1"), 2); }},
      {TK_ERR_PARAM_CODE, [] { return QTsetlinkcurve(link("P1"), 1); }},
      {TK_ERR_UNDEF_LINK, [] { return QTsetlinkcurve(9, 1); }},
      {TK_ERR_PARAM_CODE, [] { return QTsetpumppower(link("V1"), 5.0f); }},
      {TK_ERR_ILLEGAL_VALUE, [] { return QTsetpumppower(link("PU1"), 0.0f); }},
      // rules
      {QT_ERR_RULEINDEX, [] { return QTdeleterule(2); }},
      {QT_ERR_RULEINDEX, [] { return QTdeleterule(0); }},
      {TK_ERR_FORMAT, [] { return QTaddrule(""); }},
      {TK_ERR_FORMAT, [] { return QTaddrule("IF NODE J1 PRESSURE < 3\nTHEN PIPE P1 STATUS = OPEN"); }},
      {TK_ERR_FORMAT, [] { return QTaddrule("RULE A\nIF NODE J1 PRESSURE < 3\nTHEN PIPE P1 STATUS = OPEN\n"
                                            "RULE B\nIF NODE J1 PRESSURE < 3\nTHEN PIPE P1 STATUS = OPEN"); }},
      {TK_ERR_DUPLICATE_ID, [] { return QTaddrule("RULE R1\nIF NODE J1 PRESSURE < 3\nTHEN PIPE P1 STATUS = OPEN"); }},
      {TK_ERR_SYNTAX, [] { return QTaddrule("RULE A\nIF NODE J1 PRESSURE < 3"); }},
      {TK_ERR_SYNTAX, [] { return QTaddrule("RULE A\nIF NODE J1 WHATEVER < 3\nTHEN PIPE P1 STATUS = OPEN"); }},
      {TK_ERR_ILLEGAL_VALUE, [] { return QTaddrule("RULE A\nIF NODE J1 PRESSURE < x\nTHEN PIPE P1 STATUS = OPEN"); }},
      {TK_ERR_UNDEF_NODE, [] { return QTaddrule("RULE A\nIF NODE NOPE PRESSURE < 3\nTHEN PIPE P1 STATUS = OPEN"); }},
      {TK_ERR_UNDEF_LINK, [] { return QTaddrule("RULE A\nIF NODE J1 PRESSURE < 3\nTHEN PIPE NOPE STATUS = OPEN"); }},
      {TK_ERR_MISPLACED_CLAUSE, [] { return QTaddrule("RULE A\nTHEN PIPE P1 STATUS = OPEN"); }},
  };
  // Taken once and never refreshed, so every case is held to the state before the first one.
  const Snapshot before = takeSnapshot();
  for (size_t c = 0; c < cases.size(); ++c) {
    // The number printed is the zero-based position in the table.
    EXPECT_EQ(cases[c].second(), cases[c].first) << "case " << c;
    // A case that does change something makes the later comparisons fail as well, so the lowest
    // failing number points to the cause.
    EXPECT_EQ(takeSnapshot(), before) << "case " << c;
  }
  EXPECT_EQ(index, -1);  // no refused add wrote an index
}

// The deletions leave R1, T1 and J1 to J3 joined by P1, P2, P4 and PU1, a network that can still
// be solved.
TEST_F(Refusals, CascadeDeletesTheControlsAndRulesThatNameTheElement) {
  int controls = 0, rules = 0;
  // The rule only tests J4 and acts on PU1. It must go although the pump stays, since its premise
  // would name a missing node.
  ASSERT_EQ(QTdeletenode(node("J4"), QT_DELETE_CASCADE), 0);  // with V1 and P5
  QTgetrulecount(&rules);
  EXPECT_EQ(rules, 0);
  EXPECT_EQ(link("V1"), 0);
  EXPECT_EQ(link("P5"), 0);
  // P3 outlives the first deletion because it joins J2 and J3. The control acts on it, so the
  // control goes with it.
  ASSERT_EQ(QTdeletelink(link("P3"), QT_DELETE_CASCADE), 0);
  TKgetcount(TK_CONTROLCOUNT, &controls);
  EXPECT_EQ(controls, 0);
  // Codes below 100 are warnings, which are accepted here. The point is that the solver still runs
  // on what the edits left.
  EXPECT_LT(TKsolveH(), 100);
}

// The steps build on each other: the trace has to be switched off before its node can go, and the
// junctions have to go before the last one is reached.
TEST_F(Refusals, TheTraceNodeAndTheLastJunctionStay) {
  ASSERT_EQ(TKsetqualtype(TK_TRACE, "", "", "J2"), 0);
  EXPECT_EQ(QTdeletenode(node("J2"), QT_DELETE_CASCADE), QT_ERR_TRACENODE);
  // J2 is also an end of P3, which the control names, and without a trace this call gives
  // QT_ERR_INCONTROL. The trace check therefore comes first.
  EXPECT_EQ(QTdeletenode(node("J2"), QT_DELETE_REFUSE), QT_ERR_TRACENODE);
  // Renaming the trace node renames it in the analysis too.
  ASSERT_EQ(QTsetnodeid(node("J2"), "J2B"), 0);
  int type = 0, trace = 0;
  ASSERT_EQ(TKgetqualtype(&type, &trace), 0);
  // The trace is reported as a node index, so it is compared with the index found under the new
  // ID.
  EXPECT_EQ(trace, node("J2B"));
  ASSERT_EQ(TKsetqualtype(TK_NONE, "", "", ""), 0);
  // Looks each ID up again on every turn, because a deletion can shift the indices of the nodes
  // that remain.
  for (const char* id : {"J1", "J2B", "J3"}) ASSERT_EQ(QTdeletenode(node(id), QT_DELETE_CASCADE), 0) << id;
  EXPECT_EQ(QTdeletenode(node("J4"), QT_DELETE_CASCADE), TK_ERR_TOO_FEW_NODES);
  // R1 may go because T1 still supplies a fixed head. That makes T1 the last such node, and the
  // next call must refuse it.
  ASSERT_EQ(QTdeletenode(node("R1"), QT_DELETE_CASCADE), 0);
  EXPECT_EQ(QTdeletenode(node("T1"), QT_DELETE_CASCADE), TK_ERR_NO_TANKS);
}

// Every editing call: 102 before a project is open, 109 while either
// solver is open (nothing changes), 250 for a null value it writes.
TEST(EditGates, NoProjectSolverOpenAndNullArguments) {
  int index = 0, length = 0;
  // C1 has the single point 100 50, so one element each is enough to read it back.
  float x[1] = {1.0f}, y[1] = {1.0f};
  char id[TK_MAXID + 1];
  // Kept apart from the queries because an open solver blocks these calls but not those. The
  // arguments suit the open network, for instance link 6 is the pump PU1, so the gate is what
  // stops the call.
  const std::vector<std::pair<const char*, std::function<int()>>> changes = {
      {"addnode", [&] { return QTaddnode("N", TK_JUNCTION, &index); }},
      {"addlink", [&] { return QTaddlink("L", TK_PIPE, "J1", "J2", &index); }},
      {"deletenode", [] { return QTdeletenode(1, QT_DELETE_CASCADE); }},
      {"deletelink", [] { return QTdeletelink(1, QT_DELETE_CASCADE); }},
      {"setnodeid", [] { return QTsetnodeid(1, "N"); }},
      {"setlinkid", [] { return QTsetlinkid(1, "L"); }},
      {"addcurve", [] { return QTaddcurve("K"); }},
      {"setcurve", [&] { return QTsetcurve(1, x, y, 1); }},
      {"setlinkcurve", [] { return QTsetlinkcurve(6, 1); }},
      {"setpumppower", [] { return QTsetpumppower(6, 2.0f); }},
      {"addrule", [] { return QTaddrule("RULE Q\nIF NODE J1 PRESSURE < 3\nTHEN PIPE P1 STATUS = OPEN"); }},
      {"deleterule", [] { return QTdeleterule(1); }},
  };
  const std::vector<std::pair<const char*, std::function<int()>>> queries = {
      {"getcurveindex", [&] { return QTgetcurveindex("C1", &index); }},
      {"getcurveid", [&] { return QTgetcurveid(1, id); }},
      {"getcurvelen", [&] { return QTgetcurvelen(1, &length); }},
      {"getcurve", [&] { return QTgetcurve(1, 1, &length, x, y); }},
      {"getlinkcurve", [&] { return QTgetlinkcurve(6, &index); }},
      {"getrulecount", [&] { return QTgetrulecount(&index); }},
      {"getrule", [&] { return QTgetrule(1, id, sizeof id, &length); }},
  };
  // These loops must come before TKopen below, while no project is open.
  for (const auto& [name, call] : changes) EXPECT_EQ(call(), TK_ERR_NO_NETWORK) << name;
  for (const auto& [name, call] : queries) EXPECT_EQ(call(), TK_ERR_NO_NETWORK) << name;

  const std::string input = testutil::writeTemp("gates.inp", kNetwork);
  ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath("gates.rpt").c_str(), ""), 0);
  const Snapshot before = takeSnapshot();
  // Pass 0 holds the hydraulic solver open, pass 1 the quality solver.
  for (int solver = 0; solver < 2; ++solver) {
    if (solver == 0) {
      ASSERT_EQ(TKopenH(), 0);
    } else {
      // Hydraulics are run to the end first, because the quality solver works from their results.
      ASSERT_LT(TKsolveH(), 100);
      ASSERT_EQ(TKopenQ(), 0);
    }
    for (const auto& [name, call] : changes) EXPECT_EQ(call(), TK_ERR_SOLVER_ACTIVE) << name << " " << solver;
    for (const auto& [name, call] : queries) EXPECT_EQ(call(), 0) << name << " " << solver;
    // The baseline dates from before any solver ran, so opening one or solving must not show in
    // the snapshot either.
    EXPECT_EQ(takeSnapshot(), before);
    // Closes the solver of this pass. Left open, it would make the editing calls below answer with
    // the solver code instead of the one for null.
    if (solver == 0) TKcloseH(); else TKcloseQ();
  }

  // Null pointers for written values; null pointers read as empty texts.
  EXPECT_EQ(QTaddnode("N", TK_JUNCTION, nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTaddlink("L", TK_PIPE, "J1", "J2", nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTaddnode(nullptr, TK_JUNCTION, &index), TK_ERR_FORMAT);
  EXPECT_EQ(QTsetnodeid(1, nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTaddcurve(nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTaddrule(nullptr), TK_ERR_FORMAT);
  // Only one of the two arrays is null in each call, so each pointer is checked on its own.
  EXPECT_EQ(QTsetcurve(1, nullptr, y, 1), TK_ERR_FORMAT);
  EXPECT_EQ(QTsetcurve(1, x, nullptr, 1), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetcurveindex("C1", nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetcurveid(1, nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetcurvelen(1, nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetcurve(1, 1, nullptr, x, y), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetcurve(1, 1, &length, nullptr, y), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetlinkcurve(6, nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetrulecount(nullptr), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetrule(1, nullptr, 10, &length), TK_ERR_FORMAT);
  EXPECT_EQ(QTgetrule(1, id, sizeof id, nullptr), TK_ERR_FORMAT);
  // One comparison covers the whole run of null calls above.
  EXPECT_EQ(takeSnapshot(), before);
  // Bad indices of the queries.
  EXPECT_EQ(QTgetcurveindex("NOPE", &index), TK_ERR_UNDEF_CURVE);
  EXPECT_EQ(QTgetcurveid(2, id), TK_ERR_UNDEF_CURVE);
  EXPECT_EQ(QTgetcurvelen(0, &length), TK_ERR_UNDEF_CURVE);
  EXPECT_EQ(QTgetcurve(-1, 1, &length, x, y), TK_ERR_UNDEF_CURVE);
  EXPECT_EQ(QTgetlinkcurve(99, &index), TK_ERR_UNDEF_LINK);
  // Link 1 is the pipe P1. It exists but is of a kind that takes no curve, hence a different code
  // from that of link 99.
  EXPECT_EQ(QTgetlinkcurve(1, &index), TK_ERR_PARAM_CODE);
  EXPECT_EQ(QTgetrule(2, id, sizeof id, &length), QT_ERR_RULEINDEX);
  // A text cut to the buffer, its full length reported.
  char small[8];
  // Eight bytes hold seven characters and the terminator, so the cut falls right after "RULE R1".
  // A cut text still counts as success.
  ASSERT_EQ(QTgetrule(1, small, sizeof small, &length), 0);
  EXPECT_STREQ(small, "RULE R1");
  // A length above 7 is how the caller learns that the buffer was too small.
  EXPECT_GT(length, 7);
  // This test has no fixture, so it closes the project itself.
  TKclose();
}

}  // namespace
