// The modification functions: what is set is what the queries read back in
// the user's units, refused calls change nothing a host can see, and the
// side effects on derived data hold.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"
#include "toolkit_fixture.h"

using namespace toolkit_test;

namespace {

// This is a plain TEST outside the ModifyTest fixture, so nothing opens a network for it. It
// relies on no earlier test leaving a project open, which ModifyTest::TearDown sees to by closing
// after each of its tests.
TEST(ModifyBeforeOpen, EveryModificationReturns102) {
  // Captured by reference in the setpattern lambda, so it has to stay alive until the loop below
  // has run the calls.
  const float factors[] = {1.0f};
  // The calls are stored rather than made here, so that each runs inside the loop, where a failure
  // can be reported with its name.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"setcontrol", [] { return TKsetcontrol(1, 0, 0, 0, 0, 0); }},
      {"setnodevalue", [] { return TKsetnodevalue(1, 0, 1); }},
      {"setlinkvalue", [] { return TKsetlinkvalue(1, 0, 1); }},
      {"addpattern", [] { return TKaddpattern("X"); }},
      {"setpattern", [&] { return TKsetpattern(1, factors, 1); }},
      {"setpatternvalue", [] { return TKsetpatternvalue(1, 1, 1); }},
      {"settimeparam", [] { return TKsettimeparam(0, 3600); }},
      {"setoption", [] { return TKsetoption(0, 10); }},
      {"setqualtype", [] { return TKsetqualtype(0, "", "", ""); }},
  };
  // The check is non-fatal, so one wrong code does not hide the results of the calls after it.
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), 102) << name;
}

// The toolkit works on one global project, the one theProject() returns, so the fixture opens a
// network before each test and closes it afterwards. Changes add up within a test but do not carry
// over to the next. The parameter is the unit system, and each TEST_P body runs once for each
// variant.
class ModifyTest : public ::testing::TestWithParam<Units> {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can take an open
  // network for granted. TearDown still runs in that case.
  void SetUp() override { ASSERT_EQ(openNetwork(GetParam().name, fixtureNetwork(GetParam())), 0); }
  void TearDown() override { TKclose(); }
};

// Each value set in the user's units reads back as set.
TEST_P(ModifyTest, NodeValuesRoundTrip) {
  // Nodes are named by ID and turned into indices in the loop, because an index can be looked up
  // only once the network is open.
  struct Case {
    const char* id;
    int code;
    float value;
  };
  // The cases run in order on the same network, so each has to be valid after those before it. T1
  // starts with levels from 2 to 20: level 12 is set first, then the minimum moves to 3 and the
  // maximum to 19, which still leaves 12 inside the limits. Pattern 0 is accepted as well as 2.
  const std::vector<Case> cases = {
      {"J2", TK_ELEVATION, 123.5f},   {"J1", TK_BASEDEMAND, 7.5f},   {"J1", TK_PATTERN, 2},
      {"J1", TK_PATTERN, 0},          {"R2", TK_PATTERN, 2},         {"J3", TK_EMITTER, 0.8f},
      {"J2", TK_EMITTER, 1.25f},      {"J2", TK_INITQUAL, 2.5f},     {"T1", TK_INITQUAL, 3},
      {"J1", TK_SOURCEQUAL, 4},       {"J2", TK_SOURCEQUAL, 2},      {"J1", TK_SOURCEPAT, 2},
      {"J1", TK_SOURCETYPE, TK_MASS}, {"T1", TK_TANKLEVEL, 12},      {"T1", TK_MIXMODEL, TK_FIFO},
      {"T1", TK_TANKDIAM, 25},        {"T1", TK_MINVOLUME, 100},     {"T1", TK_MINLEVEL, 3},
      {"T1", TK_MAXLEVEL, 19},        {"T1", TK_MIXFRACTION, 0.4f},  {"T1", TK_TANK_KBULK, -0.5f},
      {"T1", TK_ELEVATION, 155},      {"R1", TK_ELEVATION, 210},
  };
  for (const Case& c : cases) {
    int i = node(c.id);
    EXPECT_EQ(TKsetnodevalue(i, c.code, c.value), 0) << c.id << " code " << c.code;
    // The value is read back straight after it is set, because later cases overwrite some of the
    // same values, such as J1's pattern going from 2 to 0. The comparison goes through sameValue
    // rather than exact equality because values pass through internal units.
    EXPECT_TRUE(sameValue(c.value, nodeValue(i, c.code))) << c.id << " code " << c.code;
  }
  // A pattern index is rounded to the nearest whole number, halves away.
  EXPECT_EQ(TKsetnodevalue(node("J4"), TK_PATTERN, 1.5f), 0);
  // Truncation would give 1 here. Exact comparison is fine, since a small whole number has an
  // exact float form and an index has no unit to convert.
  EXPECT_EQ(nodeValue(node("J4"), TK_PATTERN), 2.0f);
  // Rounding up would give 1, so this case and the one above together rule out both truncation and
  // rounding up.
  EXPECT_EQ(TKsetnodevalue(node("J4"), TK_PATTERN, 0.49f), 0);
  EXPECT_EQ(nodeValue(node("J4"), TK_PATTERN), 0.0f);
}

TEST_P(ModifyTest, LinkValuesRoundTrip) {
  struct Case {
    const char* id;
    int code;
    float value;
  };
  // Order matters here too. PU1 is closed through its initial status before it gets the initial
  // setting 0.8, and a positive setting reopens a pump, so the closed status can be read back only
  // before that later case runs. The same holds for its current status 0 and the setting 0.9.
  const std::vector<Case> cases = {
      {"P2", TK_DIAMETER, 9},       {"V1", TK_DIAMETER, 7},        {"P2", TK_LENGTH, 750},
      {"P2", TK_ROUGHNESS, 95},     {"P2", TK_MINORLOSS, 1.5f},    {"V5", TK_MINORLOSS, 0.3f},
      {"P2", TK_INITSTATUS, 0},     {"P10", TK_INITSTATUS, 1},     {"PU1", TK_INITSTATUS, 0},
      {"P2", TK_INITSETTING, 105},  {"V1", TK_INITSETTING, 25},    {"V2", TK_INITSETTING, 12},
      {"V3", TK_INITSETTING, 4},    {"V4", TK_INITSETTING, 40},    {"V5", TK_INITSETTING, 3},
      {"PU1", TK_INITSETTING, 0.8f}, {"P2", TK_KBULK, -0.3f},      {"P2", TK_KWALL, -0.2f},
      {"P2", TK_STATUS, 0},         {"P2", TK_STATUS, 1},          {"PU1", TK_STATUS, 0},
      {"V2", TK_SETTING, 22},       {"V4", TK_SETTING, 45},        {"PU1", TK_SETTING, 0.9f},
      {"P4", TK_SETTING, 80},
  };
  for (const Case& c : cases) {
    int i = link(c.id);
    EXPECT_EQ(TKsetlinkvalue(i, c.code, c.value), 0) << c.id << " code " << c.code;
    EXPECT_TRUE(sameValue(c.value, linkValue(i, c.code))) << c.id << " code " << c.code;
  }
}

// Changes that pumps and valves do not take leave them as they were.
TEST_P(ModifyTest, PipeOnlyValuesLeaveOtherLinks) {
  // These calls succeed with 0 and do nothing, unlike the refusals in RefusalsChangeNothing, which
  // return an error. A host therefore cannot tell from the return code that the value was ignored.
  struct Case {
    const char* id;
    int code;
  };
  for (Case c : {Case{"PU1", TK_DIAMETER}, Case{"PU1", TK_LENGTH}, Case{"V1", TK_LENGTH},
                 Case{"V1", TK_ROUGHNESS}, Case{"PU1", TK_MINORLOSS}, Case{"V1", TK_KBULK},
                 Case{"PU1", TK_KWALL}}) {
    const auto before = fingerprint();
    // The value 5 is one that a pipe would take, so it is the kind of link, not a range check on
    // the value, that leaves the network as it was.
    EXPECT_EQ(TKsetlinkvalue(link(c.id), c.code, 5), 0) << c.id << " code " << c.code;
    EXPECT_EQ(before, fingerprint()) << c.id << " code " << c.code;
  }
  // Tank-only values leave junctions and reservoirs as they were.
  for (const char* id : {"J1", "R1"})
    for (int code : {TK_MIXMODEL, TK_TANKDIAM, TK_MINVOLUME, TK_MINLEVEL, TK_MAXLEVEL,
                     TK_MIXFRACTION, TK_TANK_KBULK}) {
      // A fresh snapshot for each pair of node and code ties a difference to the one call that
      // caused it.
      const auto before = fingerprint();
      // The value 1 is acceptable for these codes. A bad value is still refused on a junction: a
      // tank diameter of 0 on J1 returns 202 in RefusalsChangeNothing, so the value is checked
      // before the kind of node.
      EXPECT_EQ(TKsetnodevalue(node(id), code, 1), 0) << id << " code " << code;
      EXPECT_EQ(before, fingerprint()) << id << " code " << code;
    }
}

// Every refusal, with the code it returns and the proof that nothing a host
// can read has changed.
TEST_P(ModifyTest, RefusalsChangeNothing) {
  // The indices stand for kinds of object: T2 is the tank with a volume curve, P3 the check valve,
  // V1 a pressure valve whose setting may not be negative, and V6 the GPV. The lambdas below
  // capture them by reference, so they must outlive the loop.
  const int j1 = node("J1"), t1 = node("T1"), t2 = node("T2");
  const int p2 = link("P2"), cv = link("P3"), prv = link("V1"), gpv = link("V6");
  const float factors[] = {1.0f, 2.0f};
  // One character too long: PatternsAddSetAndValue shows that an ID of 31 characters is accepted.
  const std::string longId(32, 'x');
  struct Case {
    const char* name;
    int expected;
    std::function<int()> call;
  };
  // The out-of-range numbers depend on the size of the fixture network: 16 nodes, 18 links, 4
  // controls, 2 patterns, 3 periods in pattern 1 and a duration of 86400 seconds. Adding a node,
  // for instance, would make index 17 valid and break the cases that use it. The source cases use
  // J1 because on J2 a refused source pattern leaves a new record behind, as
  // RefusalsThatKeepAChange shows. The two pressure cases show that the minimum must stay strictly
  // below the required pressure, since equal values are refused.
  const std::vector<Case> cases = {
      {"node index 0", 203, [] { return TKsetnodevalue(0, 0, 1); }},
      {"node index beyond", 203, [] { return TKsetnodevalue(17, 0, 1); }},
      {"node result code", 251, [&] { return TKsetnodevalue(j1, TK_HEAD, 1); }},
      {"node volume curve code", 251, [&] { return TKsetnodevalue(t2, TK_VOLCURVE, 1); }},
      {"node mixing volume code", 251, [&] { return TKsetnodevalue(t1, TK_MIXZONEVOL, 1); }},
      {"node code 24", 251, [&] { return TKsetnodevalue(j1, 24, 1); }},
      {"node code -1", 251, [&] { return TKsetnodevalue(j1, -1, 1); }},
      {"demand pattern beyond", 205, [&] { return TKsetnodevalue(j1, TK_PATTERN, 3); }},
      {"demand pattern negative", 205, [&] { return TKsetnodevalue(j1, TK_PATTERN, -1); }},
      {"emitter on a tank", 203, [&] { return TKsetnodevalue(t1, TK_EMITTER, 1); }},
      {"negative emitter", 202, [&] { return TKsetnodevalue(j1, TK_EMITTER, -1); }},
      {"negative quality", 202, [&] { return TKsetnodevalue(j1, TK_INITQUAL, -1); }},
      {"negative source", 202, [&] { return TKsetnodevalue(j1, TK_SOURCEQUAL, -1); }},
      {"source pattern beyond", 205, [&] { return TKsetnodevalue(j1, TK_SOURCEPAT, 3); }},
      {"source type beyond", 251, [&] { return TKsetnodevalue(j1, TK_SOURCETYPE, 4); }},
      {"junction level", 251, [&] { return TKsetnodevalue(j1, TK_TANKLEVEL, 5); }},
      {"level above max", 202, [&] { return TKsetnodevalue(t1, TK_TANKLEVEL, 20.5f); }},
      {"level below min", 202, [&] { return TKsetnodevalue(t1, TK_TANKLEVEL, 1.5f); }},
      {"mix model beyond", 202, [&] { return TKsetnodevalue(t1, TK_MIXMODEL, 4); }},
      {"zero tank diameter", 202, [&] { return TKsetnodevalue(t1, TK_TANKDIAM, 0); }},
      {"negative min volume", 202, [&] { return TKsetnodevalue(t1, TK_MINVOLUME, -1); }},
      {"negative min level", 202, [&] { return TKsetnodevalue(t1, TK_MINLEVEL, -1); }},
      {"curve tank min level", 202, [&] { return TKsetnodevalue(t2, TK_MINLEVEL, 2); }},
      {"curve tank max level", 202, [&] { return TKsetnodevalue(t2, TK_MAXLEVEL, 12); }},
      {"mix fraction above 1", 202, [&] { return TKsetnodevalue(t1, TK_MIXFRACTION, 1.5f); }},
      {"junction zero diameter", 202, [&] { return TKsetnodevalue(j1, TK_TANKDIAM, 0); }},
      {"link index 0", 204, [] { return TKsetlinkvalue(0, 0, 1); }},
      {"link index beyond", 204, [] { return TKsetlinkvalue(19, 0, 1); }},
      {"link flow code", 251, [&] { return TKsetlinkvalue(p2, TK_FLOW, 1); }},
      {"link velocity code", 251, [&] { return TKsetlinkvalue(p2, TK_VELOCITY, 1); }},
      {"link headloss code", 251, [&] { return TKsetlinkvalue(p2, TK_HEADLOSS, 1); }},
      {"link energy code", 251, [&] { return TKsetlinkvalue(p2, TK_ENERGY, 1); }},
      {"link code 14", 251, [&] { return TKsetlinkvalue(p2, 14, 1); }},
      {"zero diameter", 202, [&] { return TKsetlinkvalue(p2, TK_DIAMETER, 0); }},
      {"negative length", 202, [&] { return TKsetlinkvalue(p2, TK_LENGTH, -5); }},
      {"zero roughness", 202, [&] { return TKsetlinkvalue(p2, TK_ROUGHNESS, 0); }},
      {"zero minor loss", 202, [&] { return TKsetlinkvalue(p2, TK_MINORLOSS, 0); }},
      {"check valve status", 207, [&] { return TKsetlinkvalue(cv, TK_INITSTATUS, 1); }},
      {"check valve current status", 207, [&] { return TKsetlinkvalue(cv, TK_STATUS, 0); }},
      {"status 2", 251, [&] { return TKsetlinkvalue(p2, TK_INITSTATUS, 2); }},
      {"status -1", 251, [&] { return TKsetlinkvalue(p2, TK_STATUS, -1); }},
      {"pipe zero setting", 202, [&] { return TKsetlinkvalue(p2, TK_INITSETTING, 0); }},
      {"negative valve setting", 202, [&] { return TKsetlinkvalue(prv, TK_INITSETTING, -1); }},
      {"negative current setting", 202, [&] { return TKsetlinkvalue(prv, TK_SETTING, -1); }},
      {"GPV setting", 202, [&] { return TKsetlinkvalue(gpv, TK_INITSETTING, 1); }},
      {"GPV current setting", 202, [&] { return TKsetlinkvalue(gpv, TK_SETTING, 1); }},
      {"control 0", 241, [&] { return TKsetcontrol(0, 0, p2, 1, j1, 10); }},
      {"control beyond", 241, [&] { return TKsetcontrol(5, 0, p2, 1, j1, 10); }},
      {"control link beyond", 204, [&] { return TKsetcontrol(1, 0, 19, 1, j1, 10); }},
      {"control link negative", 204, [&] { return TKsetcontrol(1, 0, -1, 1, j1, 10); }},
      {"control on check valve", 207, [&] { return TKsetcontrol(1, 0, cv, 1, j1, 10); }},
      {"control type 4", 251, [&] { return TKsetcontrol(1, 4, p2, 1, j1, 10); }},
      {"control type -1", 251, [&] { return TKsetcontrol(1, -1, p2, 1, j1, 10); }},
      {"control node 0", 203, [&] { return TKsetcontrol(1, 0, p2, 1, 0, 10); }},
      {"control node beyond", 203, [&] { return TKsetcontrol(1, 1, p2, 1, 17, 10); }},
      {"control negative setting", 202, [&] { return TKsetcontrol(1, 2, p2, -1, 0, 10); }},
      {"control negative level", 202, [&] { return TKsetcontrol(1, 0, p2, 1, j1, -1); }},
      {"GPV control 0.5", 202, [&] { return TKsetcontrol(1, 2, gpv, 0.5f, 0, 3600); }},
      {"existing pattern", 215, [] { return TKaddpattern("P1"); }},
      {"32-character pattern", 250, [&] { return TKaddpattern(longId.c_str()); }},
      {"set pattern 0", 205, [&] { return TKsetpattern(0, factors, 2); }},
      {"set pattern beyond", 205, [&] { return TKsetpattern(3, factors, 2); }},
      {"set pattern empty", 202, [&] { return TKsetpattern(1, factors, 0); }},
      {"pattern value 0", 205, [] { return TKsetpatternvalue(0, 1, 2); }},
      {"period 0", 251, [] { return TKsetpatternvalue(1, 0, 2); }},
      {"period beyond", 251, [] { return TKsetpatternvalue(1, 4, 2); }},
      {"negative time", 202, [] { return TKsettimeparam(TK_DURATION, -1); }},
      {"zero hydraulic step", 202, [] { return TKsettimeparam(TK_HYDSTEP, 0); }},
      {"zero quality step", 202, [] { return TKsettimeparam(TK_QUALSTEP, 0); }},
      {"zero pattern step", 202, [] { return TKsettimeparam(TK_PATTERNSTEP, 0); }},
      {"zero report step", 202, [] { return TKsettimeparam(TK_REPORTSTEP, 0); }},
      {"zero rule step", 202, [] { return TKsettimeparam(TK_RULESTEP, 0); }},
      {"report start beyond", 202, [] { return TKsettimeparam(TK_REPORTSTART, 86401); }},
      {"statistic 5", 202, [] { return TKsettimeparam(TK_STATISTIC, 5); }},
      {"periods", 251, [] { return TKsettimeparam(TK_PERIODS, 1); }},
      {"time code 10", 251, [] { return TKsettimeparam(10, 1); }},
      {"trials below 1", 202, [] { return TKsetoption(TK_TRIALS, 0.5f); }},
      {"accuracy above", 202, [] { return TKsetoption(TK_ACCURACY, 0.2f); }},
      {"accuracy below", 202, [] { return TKsetoption(TK_ACCURACY, 1.0e-6f); }},
      {"negative tolerance", 202, [] { return TKsetoption(TK_TOLERANCE, -1); }},
      {"zero emitter exponent", 202, [] { return TKsetoption(TK_EMITEXPON, 0); }},
      {"zero multiplier", 202, [] { return TKsetoption(TK_DEMANDMULT, 0); }},
      {"option code 11", 251, [] { return TKsetoption(11, 1); }},
      {"demand model 2", 202, [] { return TKsetoption(QT_DEMANDMODEL, 2); }},
      {"demand model not a number", 202, [] { return TKsetoption(QT_DEMANDMODEL, NAN); }},
      {"minimum at the required pressure", 202, [] { return TKsetoption(QT_MINPRESSURE, 0.1f); }},
      {"required at the minimum pressure", 202, [] { return TKsetoption(QT_REQPRESSURE, 0); }},
      {"infinite required pressure", 202, [] { return TKsetoption(QT_REQPRESSURE, INFINITY); }},
      {"zero pressure exponent", 202, [] { return TKsetoption(QT_PRESSEXPON, 0); }},
      {"negative head error", 202, [] { return TKsetoption(QT_HEADERROR, -1); }},
      {"negative flow change", 202, [] { return TKsetoption(QT_FLOWCHANGE, -1); }},
      {"quality type 4", 251, [] { return TKsetqualtype(4, "X", "Y", ""); }},
      {"quality type -1", 251, [] { return TKsetqualtype(-1, "X", "Y", ""); }},
  };
  for (const Case& c : cases) {
    // The snapshot is taken again for each case. With a single one before the loop, the first call
    // to change something would make the cases after it fail as well.
    const auto before = fingerprint();
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(before, fingerprint()) << c.name;
  }
}

// The two refusals that keep a change: a source record created for the
// value, and the TRACE type taken before the node turns out unknown.
TEST_P(ModifyTest, RefusalsThatKeepAChange) {
  const int j2 = node("J2");
  // Starting at -1 means that the later check for 0 cannot pass on a variable the query never
  // wrote.
  float v = -1;
  // This is the precondition of the test: 240 shows that J2 has no source yet, so the record found
  // further down must come from the refused call.
  ASSERT_EQ(TKgetnodevalue(j2, TK_SOURCEQUAL, &v), 240);
  // The fixture has two patterns, so index 3 is refused, but by then the record exists. It reads
  // back with strength 0 and the concentration type.
  EXPECT_EQ(TKsetnodevalue(j2, TK_SOURCEPAT, 3), 205);
  EXPECT_EQ(TKgetnodevalue(j2, TK_SOURCEQUAL, &v), 0);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(nodeValue(j2, TK_SOURCETYPE), float(TK_CONCEN));
  // A negative value is refused before any record is made.
  const int j4 = node("J4");
  EXPECT_EQ(TKsetnodevalue(j4, TK_SOURCETYPE, -1), 202);
  EXPECT_EQ(TKgetnodevalue(j4, TK_SOURCETYPE, &v), 240);

  queltah::Project& pr = queltah::theProject();
  // The factor is read directly from the project. It must stay as it was although the type
  // changes, because the call fails on the unknown node before it reaches the factors. A
  // successful TRACE call sets this factor to 1, as QualityTypeSetsNamesLabelsAndFactors shows.
  const double qualityFactor = pr.unitFactors[queltah::QUALITY];
  EXPECT_EQ(TKsetqualtype(TK_TRACE, "", "", "NOPE"), 203);
  int q = -1, trace = -1;
  EXPECT_EQ(TKgetqualtype(&q, &trace), 0);
  EXPECT_EQ(q, TK_TRACE);
  // Trace node 0 means that no node is being traced, so the project is left with type TRACE and no
  // source node until a valid call follows.
  EXPECT_EQ(trace, 0);
  EXPECT_EQ(pr.unitFactors[queltah::QUALITY], qualityFactor);
}

// Levels are read as heights above the tank bottom, whereas the head is absolute. Raising the
// bottom by 7 must therefore leave levels, volumes and diameter alone and raise the head by 7.
// Both tanks are tried, because T2 takes its volume from a curve and T1 from its diameter.
TEST_P(ModifyTest, StorageElevationMovesItsLevels) {
  for (const char* id : {"T1", "T2"}) {
    const int t = node(id);
    const std::vector<int> kept = {TK_TANKLEVEL, TK_MINLEVEL, TK_MAXLEVEL, TK_INITVOLUME,
                                   TK_MINVOLUME, TK_TANKDIAM};
    std::vector<float> before;
    // All readings are taken before the elevation changes, since they are what the later
    // comparison rests on.
    for (int code : kept) before.push_back(nodeValue(t, code));
    const float head = nodeValue(t, TK_HEAD);
    const float elevation = nodeValue(t, TK_ELEVATION);
    ASSERT_EQ(TKsetnodevalue(t, TK_ELEVATION, elevation + 7), 0);
    for (size_t k = 0; k < kept.size(); k++)
      EXPECT_TRUE(sameValue(before[k], nodeValue(t, kept[k]))) << id << " code " << kept[k];
    EXPECT_TRUE(sameValue(head + 7, nodeValue(t, TK_HEAD))) << id;
  }
}

TEST_P(ModifyTest, TankLevelsSetVolumesAndHeads) {
  const int t1 = node("T1"), t2 = node("T2"), r1 = node("R1");
  // The area of T1 at its fixture diameter of 30, about 706.9. At level 12 the volume is 12 *
  // 706.9, or about 8482. With a minimum level of 2, that amounts to a minimum volume of 2 * area
  // plus 10 * area above it.
  const double area = 3.14159265358979 / 4.0 * 30.0 * 30.0;
  ASSERT_EQ(TKsetnodevalue(t1, TK_TANKLEVEL, 12), 0);
  EXPECT_TRUE(sameValue(12 * area, nodeValue(t1, TK_INITVOLUME)));
  // The bottom of T1 is at 150, so a level of 12 gives a head of 162.
  EXPECT_TRUE(sameValue(162, nodeValue(t1, TK_HEAD)));
  // The curve tank's volume follows its curve: depth 15 -> 2000.
  ASSERT_EQ(TKsetnodevalue(t2, TK_TANKLEVEL, 15), 0);
  EXPECT_TRUE(sameValue(2000, nodeValue(t2, TK_INITVOLUME)));
  // A reservoir's level is its fixed head.
  ASSERT_EQ(TKsetnodevalue(r1, TK_TANKLEVEL, 222), 0);
  EXPECT_TRUE(sameValue(222, nodeValue(r1, TK_ELEVATION)));
  EXPECT_TRUE(sameValue(222, nodeValue(r1, TK_HEAD)));
  // A new diameter rescales the volumes above the minimum.
  ASSERT_EQ(TKsetnodevalue(t1, TK_TANKDIAM, 15), 0);
  // Half the diameter gives a quarter of the area, about 176.7.
  const double quarter = area / 4.0;
  // Read after the diameter change, so the sums below use the minimum volume now in force. The
  // part above it scales with the new area: level 12 is 10 above the minimum level of 2, so a
  // minimum volume of 1413.7 gives 1413.7 + 10 * 176.7, about 3181.
  const double minVolume = nodeValue(t1, TK_MINVOLUME);
  EXPECT_TRUE(sameValue(minVolume + 10 * quarter, nodeValue(t1, TK_INITVOLUME)));
  ASSERT_EQ(TKsetnodevalue(t1, TK_MIXFRACTION, 0.5f), 0);
  // The mixing zone is a fraction of the volume at the maximum level, not of the current volume.
  // Level 20 is 18 above the minimum level, so half of 1413.7 + 18 * 176.7 is about 2297.
  EXPECT_TRUE(sameValue(0.5 * (minVolume + 18 * quarter), nodeValue(t1, TK_MIXZONEVOL)));
}

// The user's minor-loss coefficient is kept through a change of diameter,
// and the resistance follows the new diameter.
TEST_P(ModifyTest, DiameterKeepsMinorLossAndRecomputesResistance) {
  queltah::Project& pr = queltah::theProject();
  const int p2 = link("P2");
  // The resistance is an internal value, so it is taken from the project's link record. The copy
  // is needed because the record itself changes with the next call.
  const double resistance = pr.links[p2].resistance;
  ASSERT_EQ(TKsetlinkvalue(p2, TK_DIAMETER, 5), 0);
  EXPECT_TRUE(sameValue(0.5, linkValue(p2, TK_MINORLOSS)));
  // If resistance goes with 1 / d^n, halving the diameter multiplies it by 2^n, which is 32 for n
  // = 5. The bound of 5 is loose on purpose: it proves that the value was recomputed without tying
  // the test to one head loss formula.
  EXPECT_GT(pr.links[p2].resistance, 5.0 * resistance);  // half the diameter
  // Holds the resistance at the new diameter and the old length, as the base for the next step.
  // Resistance is proportional to length, so going from 500 to 250 must halve it.
  const double shorter = pr.links[p2].resistance;
  ASSERT_EQ(TKsetlinkvalue(p2, TK_LENGTH, 250), 0);
  EXPECT_TRUE(sameValue(shorter / 2.0, pr.links[p2].resistance));
}

// The emitter exponent changes the internal coefficients so that the
// user's coefficients stay as they were.
TEST_P(ModifyTest, EmitterExponentKeepsUserCoefficients) {
  // J3 has a coefficient of 0.5 from the fixture, and J5 gets one through the toolkit, so both
  // ways of setting an emitter are covered.
  ASSERT_EQ(TKsetnodevalue(node("J5"), TK_EMITTER, 2.5f), 0);
  // The exponents go up and then return to 0.5, so each conversion starts from the result of the
  // one before, and an error that builds up or fails to reverse would show.
  for (float exponent : {0.5f, 0.75f, 1.0f, 0.5f}) {
    ASSERT_EQ(TKsetoption(TK_EMITEXPON, exponent), 0);
    EXPECT_TRUE(sameValue(exponent, [] {
      float v = 0;
      TKgetoption(TK_EMITEXPON, &v);
      return v;
    }()));
    EXPECT_TRUE(sameValue(0.5, nodeValue(node("J3"), TK_EMITTER))) << exponent;
    EXPECT_TRUE(sameValue(2.5, nodeValue(node("J5"), TK_EMITTER))) << exponent;
    // J1 has no emitter. Its coefficient has to stay exactly 0 through each conversion, whatever
    // powers or divisions the conversion uses.
    EXPECT_EQ(nodeValue(node("J1"), TK_EMITTER), 0.0f);
  }
}

// Link status and setting changes act through the link routines.
TEST_P(ModifyTest, StatusAndSettingSideEffects) {
  const int pump = link("PU1"), prv = link("V1"), fcv = link("V4");
  // A pump closed by a zero setting, reopened by a positive one.
  ASSERT_EQ(TKsetlinkvalue(pump, TK_INITSETTING, 0), 0);
  EXPECT_EQ(linkValue(pump, TK_INITSTATUS), 0.0f);
  ASSERT_EQ(TKsetlinkvalue(pump, TK_INITSETTING, 0.7f), 0);
  EXPECT_EQ(linkValue(pump, TK_INITSTATUS), 1.0f);
  // Opening a pump sets its speed to 1.
  ASSERT_EQ(TKsetlinkvalue(pump, TK_INITSTATUS, 0), 0);
  ASSERT_EQ(TKsetlinkvalue(pump, TK_INITSTATUS, 1), 0);
  // The speed was 0.7 before the pump was closed. Reading 1 shows that opening by status does not
  // bring the old speed back, so a caller who wants another speed has to set it after opening.
  EXPECT_EQ(linkValue(pump, TK_INITSETTING), 1.0f);
  // A valve fixed open by a status has no setting; a setting makes it work again.
  ASSERT_EQ(TKsetlinkvalue(prv, TK_STATUS, 0), 0);
  EXPECT_EQ(linkValue(prv, TK_STATUS), 0.0f);
  // A status change discards the valve's setting, and the query reports that as 0. The setting of
  // 33 that follows restores both the status and a setting to read.
  EXPECT_EQ(linkValue(prv, TK_SETTING), 0.0f);
  ASSERT_EQ(TKsetlinkvalue(prv, TK_SETTING, 33), 0);
  EXPECT_EQ(linkValue(prv, TK_STATUS), 1.0f);
  EXPECT_TRUE(sameValue(33, linkValue(prv, TK_SETTING)));
  // An FCV given a setting becomes active (open).
  ASSERT_EQ(TKsetlinkvalue(fcv, TK_STATUS, 0), 0);
  ASSERT_EQ(TKsetlinkvalue(fcv, TK_SETTING, 20), 0);
  // Read from the project's status array, because the test has to tell ACTIVE from a plain open
  // valve.
  EXPECT_EQ(queltah::theProject().linkStatus[fcv], queltah::ACTIVE);
}

TEST_P(ModifyTest, ControlsRoundTrip) {
  struct Case {
    int type;
    const char* link;
    float setting;
    const char* node;
    float level;
    float levelBack;  // what the query returns as level
  };
  // The cases all go into control 2, so each must fully replace one of another type, link or node.
  // For the time of day, 90000 - 86400 = 3600, so the whole day is dropped. A plain timer keeps
  // its value and is just rounded to whole seconds.
  const std::vector<Case> cases = {
      {TK_LOWLEVEL, "P6", 1, "T1", 4, 4},          // tank: height above the bottom
      {TK_HILEVEL, "PU1", 0.8f, "J4", 35, 35},     // junction: a pressure
      {TK_TIMER, "V1", 28, "J4", 7200, 7200},      // time controls ignore the node
      {TK_TIMEOFDAY, "V4", 60, nullptr, 90000, 3600},  // a day and an hour -> 1 h
      {TK_TIMER, "V5", 1.5f, nullptr, 1800.4f, 1800},
      {TK_TIMER, "V3", 2, nullptr, 1800.5f, 1801},  // halves round away from zero
      {TK_TIMER, "V6", 1, nullptr, 60, 60},         // GPV opened
      {TK_TIMER, "V6", 0, nullptr, 60, 60},         // GPV closed
      {TK_LOWLEVEL, "V2", 25, "R1", 0, 0},
  };
  queltah::Project& pr = queltah::theProject();
  for (const Case& c : cases) {
    const int l = link(c.link), n = c.node ? node(c.node) : 0;
    ASSERT_EQ(TKsetcontrol(2, c.type, l, c.setting, n, c.level), 0) << c.link;
    int type = -1, lb = -1, nb = -1;
    float s = -1, level = -1;
    ASSERT_EQ(TKgetcontrol(2, &type, &lb, &s, &nb, &level), 0);
    EXPECT_EQ(type, c.type) << c.link;
    EXPECT_EQ(lb, l) << c.link;
    // Relies on the order of the type codes, where TK_TIMER and TK_TIMEOFDAY come after the two
    // level types. For time controls the node reads back as 0 even when J4 was passed in.
    EXPECT_EQ(nb, c.type >= TK_TIMER ? 0 : n) << c.link;
    EXPECT_TRUE(sameValue(c.levelBack, level)) << c.link;
    const int linkType = pr.links[l].type;
    if (linkType == queltah::GPV) {
      // A GPV control keeps the valve's curve as its setting; 0 and 1 are statuses.
      EXPECT_EQ(s, static_cast<float>(pr.links[l].roughness)) << c.setting;
      // The 0 or 1 passed in becomes the control's status and is not kept as a setting. Other
      // values are refused: 0.5 returns 202 in RefusalsChangeNothing.
      EXPECT_EQ(pr.controls[2].status, c.setting == 1 ? queltah::OPEN : queltah::CLOSED);
    } else {
      EXPECT_TRUE(sameValue(c.setting, s)) << c.link;
    }
  }
  // A pump control with speed 0 closes it, any other speed opens it.
  ASSERT_EQ(TKsetcontrol(1, TK_TIMER, link("PU1"), 0, 0, 10), 0);
  EXPECT_EQ(pr.controls[1].status, queltah::CLOSED);
  ASSERT_EQ(TKsetcontrol(1, TK_TIMER, link("P2"), 3, 0, 10), 0);
  EXPECT_EQ(pr.controls[1].status, queltah::OPEN);
  // Link 0 disables a control whatever the other arguments say.
  const auto before = pr.controls[3];
  // Type 99, setting -5 and node -5 are each invalid for a control that has a link. They pass here
  // because link 0 is handled before those checks, so that order has to be kept. The type and
  // grade stay as they were.
  ASSERT_EQ(TKsetcontrol(3, 99, 0, -5, -5, -5), 0);
  int type = -1, l = -1, n = -1;
  float s = 0, level = 0;
  ASSERT_EQ(TKgetcontrol(3, &type, &l, &s, &n, &level), 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(pr.controls[3].type, before.type);
  EXPECT_EQ(pr.controls[3].grade, before.grade);
}

TEST_P(ModifyTest, PatternsAddSetAndValue) {
  int count = 0;
  ASSERT_EQ(TKgetcount(TK_PATCOUNT, &count), 0);
  ASSERT_EQ(TKaddpattern("NEW"), 0);
  int after = 0, index = 0, len = 0;
  ASSERT_EQ(TKgetcount(TK_PATCOUNT, &after), 0);
  EXPECT_EQ(after, count + 1);
  ASSERT_EQ(TKgetpatternindex("NEW", &index), 0);
  // A new pattern is appended, so its index equals the new count. It starts with a single
  // multiplier of 1.0.
  EXPECT_EQ(index, after);
  ASSERT_EQ(TKgetpatternlen(index, &len), 0);
  EXPECT_EQ(len, 1);
  float v = 0;
  ASSERT_EQ(TKgetpatternvalue(index, 1, &v), 0);
  EXPECT_EQ(v, 1.0f);
  // Earlier patterns keep their index and multipliers; a 31-character ID fits.
  ASSERT_EQ(TKgetpatternvalue(1, 2, &v), 0);
  EXPECT_FLOAT_EQ(v, 1.2f);
  const std::string longest(31, 'z');
  ASSERT_EQ(TKaddpattern(longest.c_str()), 0);
  // Room for the longest ID of 31 characters and its terminating zero.
  char id[32] = {};
  ASSERT_EQ(TKgetpatternid(after + 1, id), 0);
  EXPECT_EQ(std::string(id), longest);
  // The new pattern can be used at once.
  ASSERT_EQ(TKsetnodevalue(node("J1"), TK_PATTERN, static_cast<float>(index)), 0);
  EXPECT_EQ(nodeValue(node("J1"), TK_PATTERN), float(index));

  const float factors[] = {0.5f, 1.5f, 2.0f, 0.25f};
  // The pattern grows from one multiplier to four while J1 is already using it. The new length
  // replaces the old one.
  ASSERT_EQ(TKsetpattern(index, factors, 4), 0);
  ASSERT_EQ(TKgetpatternlen(index, &len), 0);
  EXPECT_EQ(len, 4);
  for (int k = 1; k <= 4; k++) {
    ASSERT_EQ(TKgetpatternvalue(index, k, &v), 0);
    // Exact comparison works because these factors have exact binary forms and multipliers have no
    // units. Periods count from 1, hence k - 1.
    EXPECT_EQ(v, factors[k - 1]);
  }
  ASSERT_EQ(TKsetpatternvalue(index, 3, 9.5f), 0);
  ASSERT_EQ(TKgetpatternvalue(index, 3, &v), 0);
  EXPECT_EQ(v, 9.5f);
}

TEST_P(ModifyTest, TimeParametersAndTheirLimits) {
  struct Case {
    int code;
    int value;
    // Lists the side effects as well as the value set, since lowering one step can pull others
    // down with it.
    std::vector<std::pair<int, int>> expected;  // (code, value) read afterwards
  };
  // Each case starts from the state the last one left. The hydraulic step is held at the smaller
  // of the pattern and report steps, and the quality and rule steps are held at the hydraulic
  // step. Lowering a limit pulls the hydraulic step down (1800, then 900), but raising the pattern
  // step to 7200 leaves it at 900. Shortening the duration to 1800 puts the report start of 3600
  // back to 0 instead of cutting it to 1800.
  const std::vector<Case> cases = {
      {TK_HYDSTEP, 7200, {{TK_HYDSTEP, 3600}}},  // held at the pattern step
      {TK_HYDSTEP, 600, {{TK_HYDSTEP, 600}, {TK_QUALSTEP, 360}}},
      {TK_HYDSTEP, 300, {{TK_HYDSTEP, 300}, {TK_QUALSTEP, 300}}},
      {TK_QUALSTEP, 900, {{TK_QUALSTEP, 300}}},  // not above the hydraulic step
      {TK_RULESTEP, 900, {{TK_RULESTEP, 300}}},
      {TK_HYDSTEP, 3600, {{TK_HYDSTEP, 3600}}},
      {TK_PATTERNSTEP, 1800, {{TK_PATTERNSTEP, 1800}, {TK_HYDSTEP, 1800}}},
      {TK_REPORTSTEP, 900, {{TK_REPORTSTEP, 900}, {TK_HYDSTEP, 900}}},
      {TK_PATTERNSTEP, 7200, {{TK_PATTERNSTEP, 7200}, {TK_HYDSTEP, 900}}},
      {TK_HYDSTEP, 7200, {{TK_HYDSTEP, 900}}},  // held at the report step
      {TK_PATTERNSTART, 7200, {{TK_PATTERNSTART, 7200}}},
      {TK_REPORTSTART, 3600, {{TK_REPORTSTART, 3600}}},
      {TK_DURATION, 1800, {{TK_DURATION, 1800}, {TK_REPORTSTART, 0}}},
      {TK_DURATION, 0, {{TK_DURATION, 0}}},
      {TK_STATISTIC, 4, {{TK_STATISTIC, 4}}},
  };
  for (const Case& c : cases) {
    // A value above its limit is accepted with 0 and held at the limit, so a host has to read it
    // back to learn what was stored. The check is fatal because later cases depend on this one.
    ASSERT_EQ(TKsettimeparam(c.code, c.value), 0) << c.code << " " << c.value;
    for (auto [code, expected] : c.expected) {
      int v = -1;
      EXPECT_EQ(TKgettimeparam(code, &v), 0);
      EXPECT_EQ(v, expected) << "after setting " << c.code << " to " << c.value;
    }
  }
}

TEST_P(ModifyTest, OptionsRoundTrip) {
  struct Case {
    int code;
    float value;
    float expected;
  };
  // The required pressure has to go up to 30 before the minimum becomes 5, because a minimum that
  // is not below the required pressure is refused. Trials are cut to a whole number, 40.9 to 40,
  // unlike a pattern index, which is rounded.
  for (Case c : {Case{TK_TRIALS, 40.9f, 40}, Case{TK_ACCURACY, 0.01f, 0.01f},
                 Case{TK_ACCURACY, 2.0e-5f, 2.0e-5f}, Case{TK_TOLERANCE, 0.05f, 0.05f},
                 Case{TK_DEMANDMULT, 1.5f, 1.5f}, Case{QT_DEMANDMODEL, QT_PDA, QT_PDA},
                 Case{QT_REQPRESSURE, 30, 30}, Case{QT_MINPRESSURE, 5, 5}, Case{QT_PRESSEXPON, 0.75f, 0.75f},
                 Case{QT_HEADERROR, 0.02f, 0.02f}, Case{QT_FLOWCHANGE, 0.3f, 0.3f},
                 Case{QT_DEMANDMODEL, QT_DDA, QT_DDA}}) {
    ASSERT_EQ(TKsetoption(c.code, c.value), 0) << c.code;
    float v = -1;
    ASSERT_EQ(TKgetoption(c.code, &v), 0);
    EXPECT_TRUE(sameValue(c.expected, v)) << c.code;
  }
  // The pressures and limits are held in internal units, as a file's are.
  const queltah::Project& pr = queltah::theProject();
  EXPECT_DOUBLE_EQ(pr.requiredPressure * pr.unitFactors[queltah::PRESSURE], 30);
  // The expected value is the float 0.02f widened to double, because the toolkit receives a float.
  // Written as 0.02 it would differ by far more than EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(pr.headErrorLimit * pr.unitFactors[queltah::HEAD], 0.02f);
  EXPECT_DOUBLE_EQ(pr.flowChangeLimit * pr.unitFactors[queltah::FLOW], 0.3f);
}

TEST_P(ModifyTest, QualityTypeSetsNamesLabelsAndFactors) {
  queltah::Project& pr = queltah::theProject();
  // The tolerance is read while the factors of the fixture's own quality type still apply, to be
  // compared after the switch to AGE.
  const float tolerance = [] {
    float v = 0;
    TKgetoption(TK_TOLERANCE, &v);
    return v;
  }();
  ASSERT_EQ(TKsetqualtype(TK_AGE, "", "", ""), 0);
  EXPECT_STREQ(pr.chemName, "AGE");
  EXPECT_STREQ(pr.chemUnits, "hrs");
  EXPECT_STREQ(pr.reportFields[queltah::QUALITY].units, "hrs");
  for (int q : {queltah::QUALITY, queltah::LINKQUALITY, queltah::REACTRATE})
    EXPECT_EQ(pr.unitFactors[q], 1.0);
  // Values stored in internal units are not rescaled by the new factor.
  float v = 0;
  TKgetoption(TK_TOLERANCE, &v);
  // The stored number stays the same while its factor goes from about 0.0353 to 1, so the reading
  // grows by 1 / 0.0353, about 28.317. A tolerance that read 0.01 would now read about 0.283.
  EXPECT_TRUE(sameValue(tolerance * 28.317, v));

  const std::string longUnits(40, 'u');
  ASSERT_EQ(TKsetqualtype(TK_CHEM, "Chlorine", longUnits.c_str(), ""), 0);
  EXPECT_STREQ(pr.chemName, "Chlorine");
  // Units that are too long are cut to 31 characters and the call succeeds, whereas a pattern ID
  // that is too long is refused with 250.
  EXPECT_EQ(std::string(pr.chemUnits), std::string(31, 'u'));
  EXPECT_EQ(pr.unitFactors[queltah::QUALITY], 0.03531447540346788);
  ASSERT_EQ(TKsetqualtype(TK_CHEM, "Fluoride", "ug/L", ""), 0);
  EXPECT_STREQ(pr.reportFields[queltah::QUALITY].units, "ug/L");
  // The reaction rate label is the chemical's units followed by a per-day suffix. It is compared
  // as GBK bytes, the encoding the label is held in.
  EXPECT_EQ(std::string(pr.reportFields[queltah::REACTRATE].units), testutil::gbk("ug/L/日"));

  ASSERT_EQ(TKsetqualtype(TK_TRACE, "", "", "J4"), 0);
  int q = -1, trace = -1;
  ASSERT_EQ(TKgetqualtype(&q, &trace), 0);
  EXPECT_EQ(q, TK_TRACE);
  EXPECT_EQ(trace, node("J4"));
  EXPECT_STREQ(pr.chemName, "% from");
  // For a trace the units field holds the ID of the traced node, while the report column shows "%
  // from" as its units.
  EXPECT_STREQ(pr.chemUnits, "J4");
  EXPECT_STREQ(pr.reportFields[queltah::QUALITY].units, "% from");
  EXPECT_EQ(pr.unitFactors[queltah::QUALITY], 1.0);

  ASSERT_EQ(TKsetqualtype(TK_NONE, "ignored", "ignored", ""), 0);
  // With TK_NONE the name and units passed in are not used, and the name from the trace stays. The
  // quality type is what tells whether it still means anything.
  EXPECT_STREQ(pr.chemName, "% from");
  EXPECT_EQ(pr.qualityType, queltah::QUAL_NONE);
}

// Time parameters cannot change while a solver is open; everything else can.
TEST_P(ModifyTest, TimeParametersRefusedWhileHydraulicsOpen) {
  ASSERT_EQ(TKopenH(), 0);
  // The range runs past the valid codes on purpose. TK_PERIODS and code 10 would return 251 with
  // the solver closed, but the check for an open solver comes first. The same goes for the
  // negative duration below, which would otherwise return 202.
  for (int code = 0; code <= 10; code++) EXPECT_EQ(TKsettimeparam(code, 3600), 109) << code;
  EXPECT_EQ(TKsettimeparam(0, -1), 109);
  EXPECT_EQ(TKsetoption(TK_DEMANDMULT, 2), 0);
  EXPECT_EQ(TKsetlinkvalue(link("P2"), TK_STATUS, 0), 0);
  ASSERT_EQ(TKcloseH(), 0);
  // The refusal lasts only while the solver is open: once TKcloseH has run, the same kind of call
  // succeeds again.
  EXPECT_EQ(TKsettimeparam(TK_DURATION, 7200), 0);
}

// Runs each TEST_P above once per unit system. The numbers in the tables are in the user's units,
// so a new case has to be valid in each variant, as level 12 is between T1's limits of 2 and 20.
INSTANTIATE_TEST_SUITE_P(Units, ModifyTest, ::testing::ValuesIn(unitVariants()), unitsName);

}  // namespace
