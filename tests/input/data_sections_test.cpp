// Patterns, curves and the per-element data sections, on a network built in
// memory.
#include <cstdio>
#include <functional>

#include "report/report.h"
#include "section_fixture.h"

using namespace sections;
using testutil::gbk;

namespace {

// Runs the line parsers of the pattern, curve, demand, source, emitter, quality, status, energy,
// reaction, mixing and title sections on small networks, then compares return codes and the
// records in net.pr. Patterns and curves take two steps: their lines are read first, and
// buildPatternTables or buildCurveTables then fills the tables. Many tests share this network, and
// its list order fixes the expected indices: PAT1 is pattern 1, the pattern named "1" is pattern
// 2, C1 is curve 1. Cases in a table get a new Net each, so a refused line can be checked against
// untouched defaults.
Net basicNet() {
  return Net({{"J1", 0}, {"J2", 0}, {"R1", 1}, {"T1", 2}},
             {{"P1", PIPE}, {"CV1", CV}, {"PU1", PUMP}, {"PRV1", PRV}, {"GPV1", GPV}, {"PU2", PUMP}},
             {"PAT1", "1"}, {"C1"});
}

// Runs `body` with the report going to a scratch file; returns the report.
std::string captureReport(Project& pr, const std::function<void()>& body) {
  std::string path = testutil::tempPath("report.txt");
  pr.reportFile = std::fopen(path.c_str(), "w");
  // The body runs while the file is open, so what it writes through pr.reportFile lands in the
  // scratch file.
  body();
  // Closing flushes the buffered text; reading the file before this could miss the end of the
  // report.
  std::fclose(pr.reportFile);
  // Cleared so that later code does not write to a closed file.
  pr.reportFile = nullptr;
  return testutil::readFile(path);
}

}  // namespace

TEST(PatternsSection, MultipliersOverSeveralLinesKeepTheirOrder) {
  // Registration order gives the indices used below: A is 1, B is 2, "1" is 3 and UNUSED is 4.
  // Entry 0 is the constant pattern.
  Net net = Net({{"J1", 0}, {"R1", 1}}, {}, {"A", "B", "1", "UNUSED"});
  ASSERT_EQ(net.run(parsePatternLine, "A 1 2 3 4 5 6"), 0);
  // A line of another pattern between those of A: the multipliers must still be gathered per
  // pattern.
  ASSERT_EQ(net.run(parsePatternLine, "B 9"), 0);
  ASSERT_EQ(net.run(parsePatternLine, "A 7 8 9 10 11 12"), 0);
  // The same line twice, giving A four lines of six multipliers, 24 in all.
  for (int i = 0; i < 2; i++) ASSERT_EQ(net.run(parsePatternLine, "A 13 14 15 16 17 18"), 0);
  // Must follow the last pattern line, since the factors are laid out from everything gathered so
  // far.
  ASSERT_EQ(buildPatternTables(net.pr), 0);

  const PatternRecord& a = net.pr.patterns[1];
  EXPECT_STREQ(a.id, "A");
  ASSERT_EQ(a.length, 24);
  // An ASSERT, because the loops below index up to 23 and would read past a shorter vector.
  ASSERT_EQ(a.factors.size(), 24u);
  for (int i = 0; i < 18; i++) EXPECT_EQ(a.factors[i], i + 1.0) << i;
  // The repeated line starts at index 18 with 13 again, hence i - 5; index 23 holds 18.
  for (int i = 18; i < 24; i++) EXPECT_EQ(a.factors[i], i - 5.0) << i;
  EXPECT_EQ(net.pr.patterns[2].factors, std::vector<double>({9.0}));
  // The constant pattern and a pattern without lines hold the single 1.0.
  EXPECT_STREQ(net.pr.patterns[0].id, "");
  EXPECT_EQ(net.pr.patterns[0].factors, std::vector<double>({1.0}));
  EXPECT_STREQ(net.pr.patterns[4].id, "UNUSED");
  EXPECT_EQ(net.pr.patterns[4].length, 1);
  EXPECT_EQ(net.pr.patterns[4].factors, std::vector<double>({1.0}));
  // The pattern named like the default pattern ID ("1") becomes the default.
  EXPECT_EQ(net.pr.defaultPattern, 3);
}

TEST(PatternsSection, NoPatternInTheFileLeavesEntryOneEmpty) {
  Net net = Net({{"J1", 0}, {"R1", 1}}, {});
  // One entry is reserved beside the constant pattern even when no pattern was registered.
  ASSERT_EQ(net.pr.maxPatterns, 1);
  ASSERT_EQ(buildPatternTables(net.pr), 0);
  EXPECT_EQ(net.pr.patterns[0].factors, std::vector<double>({1.0}));
  // Unlike UNUSED in the test above, this entry has no ID registered, so it is not given the
  // single 1.0.
  EXPECT_EQ(net.pr.patterns[1].length, 0);
  EXPECT_TRUE(net.pr.patterns[1].factors.empty());
  // Without a pattern named like the default ID, the default falls back to entry 0, the constant
  // 1.0.
  EXPECT_EQ(net.pr.defaultPattern, 0);
}

TEST(PatternsSection, BadLines) {
  // Longer than a stored ID can be. The 31-character ID in the reaction tests is still found
  // whole.
  const std::string longId(40, 'L');
  struct Case {
    std::string line;
    int code;
  } cases[] = {
      {"A", 201},                // ID alone
      {"A 1 x 3", 202},          // a multiplier that is not a number
      {"NOPE 1", 205},           // not registered
      {"a 1", 205},              // IDs are case-sensitive
      {longId + " 1", 205},      // the full token is compared with the cut ID
  };
  for (const Case& c : cases) {
    Net net = Net({{"J1", 0}, {"R1", 1}}, {}, {"A", longId});
    EXPECT_EQ(net.run(parsePatternLine, c.line), c.code) << c.line;
  }
}

TEST(CurvesSection, PointsAreStoredInTheOrderRead) {
  Net net = Net({{"J1", 0}, {"R1", 1}}, {}, {}, {"C1", "C2"});
  ASSERT_EQ(net.run(parseCurveLine, "C1 0 100"), 0);
  ASSERT_EQ(net.run(parseCurveLine, "C2 5 1"), 0);
  // Fields after the y value are ignored, and C2's line in between must not break up C1's points.
  ASSERT_EQ(net.run(parseCurveLine, "C1 10 80 extra"), 0);
  ASSERT_EQ(net.run(parseCurveLine, "C1 20 40"), 0);
  // Copies the points into x and y; until then only the point count has been checked by these
  // tests.
  ASSERT_EQ(buildCurveTables(net.pr), 0);
  const CurveRecord& c1 = net.pr.curves[1];
  EXPECT_STREQ(c1.id, "C1");
  EXPECT_EQ(c1.pointCount, 3);
  EXPECT_EQ(c1.x, std::vector<double>({0, 10, 20}));
  EXPECT_EQ(c1.y, std::vector<double>({100, 80, 40}));
  // A single point is a valid curve here.
  EXPECT_EQ(net.pr.curves[2].x, std::vector<double>({5}));
}

TEST(CurvesSection, BadLines) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {{"C1 1", 201}, {"C1 a 1", 202}, {"C1 1 b", 202}, {"CX 1 2", 206}, {"c1 1 2", 206}};
  for (const Case& c : cases) {
    Net net = Net({{"J1", 0}, {"R1", 1}}, {}, {}, {"C1"});
    EXPECT_EQ(net.run(parseCurveLine, c.line), c.code) << c.line;
    // A valid x followed by a bad y, as in "C1 1 b", must not leave half a point behind.
    EXPECT_EQ(net.pr.curves[1].pointCount, 0) << c.line;
  }
}

TEST(CurvesSection, XValuesMustStrictlyIncrease) {
  struct Case {
    std::vector<const char*> lines;
  } cases[] = {
      {{"BAD 0 1", "BAD 10 2", "BAD 10 3"}},  // repeated x
      {{"BAD 5 1", "BAD 4 2"}},               // decreasing x
      {{"BAD 1.0e10 1"}},                     // the last x must lie below 1e10
      {{}},                                   // no point at all
  };
  for (const Case& c : cases) {
    Net net = Net({{"J1", 0}, {"R1", 1}}, {}, {}, {"GOOD", "BAD"});
    // The parser accepts these points one by one with code 0; their order is judged only when the
    // tables are built.
    for (const char* line : c.lines) ASSERT_EQ(net.run(parseCurveLine, line), 0) << line;
    int code = 0;
    // The lambda returns nothing to captureReport, so the code comes out through the captured
    // variable.
    std::string report = captureReport(net.pr, [&] { code = buildCurveTables(net.pr); });
    EXPECT_EQ(code, 200);
    // Searched for rather than compared with the whole report, because GOOD is given no points
    // either and may be named as well. The literal is converted to the report's encoding before
    // the search.
    EXPECT_NE(report.find(gbk("输入错误 230: 曲线 BAD 没有逐渐增加的x值。")), std::string::npos)
        << testutil::utf8(report);
  }
}

TEST(DemandsSection, FirstLineReplacesTheJunctionDemandLaterLinesAddCategories) {
  Net net = basicNet();
  // J1 as read from [JUNCTIONS] with a demand of 10; J2 without a demand.
  net.nodeRec("J1").demands.push_front({10.0, 0});
  // The demand from [JUNCTIONS] is held both here and in the category list, so the setup must fill
  // both to match a junction already read.
  net.pr.nodeDemand[1] = 10.0;

  ASSERT_EQ(net.run(parseDemandLine, "J1 5 PAT1"), 0);
  ASSERT_EQ(net.run(parseDemandLine, "J1 7"), 0);
  ASSERT_EQ(net.run(parseDemandLine, "J2 -3"), 0);

  std::vector<std::pair<double, int>> j1;
  for (const DemandEntry& d : net.nodeRec("J1").demands) j1.emplace_back(d.baseDemand, d.pattern);
  // Categories are pushed at the front, so the later 7 precedes the 5. The original 10 is gone
  // because the first line took its place; pattern 0 means none was named.
  EXPECT_EQ(j1, (std::vector<std::pair<double, int>>{{7.0, 0}, {5.0, 1}}));
  // kMissing shows that the junction's own demand has been replaced. If it stayed at 10, a further
  // line could not be told from the first one.
  EXPECT_EQ(net.pr.nodeDemand[1], kMissing);
  ASSERT_FALSE(net.nodeRec("J2").demands.empty());
  EXPECT_EQ(net.nodeRec("J2").demands.front().baseDemand, -3.0);
}

TEST(DemandsSection, JunctionWithoutDemandLinesKeepsItsCategory) {
  Net net = basicNet();
  net.nodeRec("J1").demands.push_front({10.0, 0});
  net.pr.nodeDemand[1] = 10.0;
  // A demand line for J2 must not count as the first line for J1.
  ASSERT_EQ(net.run(parseDemandLine, "J2 4"), 0);
  ASSERT_EQ(std::distance(net.nodeRec("J1").demands.begin(), net.nodeRec("J1").demands.end()), 1);
  EXPECT_EQ(net.nodeRec("J1").demands.front().baseDemand, 10.0);
}

TEST(DemandsSection, Multiplier) {
  struct Case {
    const char* line;
    int code;
    // Refused values leave the default of 1.0. Zero is refused along with negative numbers, and
    // the keyword may be shortened or in lower case.
    double multiplier;
  } cases[] = {{"MULTIPLIER 1.5", 0, 1.5}, {"mult 2", 0, 2.0}, {"MULTIPLIER 0", 202, 1.0},
               {"MULTIPLIER -1", 202, 1.0}, {"MULTIPLIER x", 202, 1.0}};
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseDemandLine, c.line), c.code) << c.line;
    EXPECT_EQ(net.pr.demandMultiplier, c.multiplier) << c.line;
  }
}

TEST(DemandsSection, BadLines) {
  struct Case {
    const char* line;
    // An unknown node and a storage node give the same code here, 208, while the source and
    // emitter parsers report an unknown node as 203.
    int code;
  } cases[] = {{"J1", 201}, {"J1 x", 202}, {"T1 5", 208}, {"R1 5", 208}, {"NOPE 5", 208}, {"J1 5 NOPAT", 205}};
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseDemandLine, c.line), c.code) << c.line;
    // This includes "J1 5 NOPAT", where the demand itself is valid: a bad pattern must stop the
    // line before a category is added.
    EXPECT_TRUE(net.nodeRec("J1").demands.empty()) << c.line;
  }
}

TEST(SourcesSection, Forms) {
  struct Case {
    const char* line;
    const char* node;
    // Without a type keyword the second field is the strength and the type is CONCEN, so "J1 4
    // PAT1" has its pattern in the third field.
    int type;
    double strength;
    // An index, not the ID: the field "1" in the T1 case names the second pattern and so gives 2.
    int pattern;
  } cases[] = {
      {"J1 MASS 10 PAT1", "J1", MASS, 10, 1},
      {"J1 10", "J1", CONCEN, 10, 0},
      {"J1 FLOWPACED 5 *", "J1", FLOWPACED, 5, 0},
      {"T1 setpoint -2 1", "T1", SETPOINT, -2, 2},
      {"R1 CONCENTRATION 3", "R1", CONCEN, 3, 0},
      {"J1 4 PAT1", "J1", CONCEN, 4, 1},
  };
  for (const Case& c : cases) {
    Net net = basicNet();
    ASSERT_EQ(net.run(parseSourceLine, c.line), 0) << c.line;
    const SourceRecord* s = net.nodeRec(c.node).source.get();
    // An ASSERT, because the checks below dereference the pointer, which stays null on a node
    // without a source.
    ASSERT_NE(s, nullptr) << c.line;
    EXPECT_EQ(s->type, c.type) << c.line;
    EXPECT_EQ(s->strength, c.strength) << c.line;
    EXPECT_EQ(s->pattern, c.pattern) << c.line;
  }
}

TEST(SourcesSection, EmptyPatternFieldMeansNoPattern) {
  Net net = basicNet();
  // Passes the fields ready-made, which allows an empty last field to reach the parser.
  ASSERT_EQ(net.runFields(parseSourceLine, {"J1", "MASS", "10", ""}), 0);
  EXPECT_EQ(net.nodeRec("J1").source->pattern, 0);
}

TEST(SourcesSection, LastLineForANodeWins) {
  Net net = basicNet();
  ASSERT_EQ(net.run(parseSourceLine, "J1 MASS 10 PAT1"), 0);
  ASSERT_EQ(net.run(parseSourceLine, "J1 FLOWPACED 5"), 0);
  EXPECT_EQ(net.nodeRec("J1").source->type, FLOWPACED);
  EXPECT_EQ(net.nodeRec("J1").source->strength, 5.0);
  // The second line names no pattern, so the index returns to 0. The source is replaced as a
  // whole, not merged with the earlier PAT1.
  EXPECT_EQ(net.nodeRec("J1").source->pattern, 0);
}

TEST(SourcesSection, BadLines) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {{"J1", 201}, {"J1 MASS", 201}, {"NOPE 10", 203}, {"J1 MASS abc", 202}, {"J1 abc", 202},
               {"J1 10 NOPAT", 205}};
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseSourceLine, c.line), c.code) << c.line;
    // Neither a bad strength nor an unknown pattern may leave a partly filled source.
    EXPECT_EQ(net.nodeRec("J1").source, nullptr) << c.line;
  }
}

TEST(EmittersSection, Lines) {
  struct Case {
    const char* line;
    int code;
    // In the NOPE, T1 and R1 cases this shows that the refused line did not reach J1. Zero is a
    // valid coefficient, a negative one is not.
    double coeff;  // J1's coefficient afterwards
  } cases[] = {{"J1 0.5", 0, 0.5}, {"J1 0", 0, 0.0},   {"J1", 201, 0.0},   {"NOPE 1", 203, 0.0},
               {"T1 1", 209, 0.0}, {"R1 1", 209, 0.0}, {"J1 -1", 202, 0.0}, {"J1 x", 202, 0.0}};
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseEmitterLine, c.line), c.code) << c.line;
    EXPECT_EQ(net.nodeRec("J1").emitterCoeff, c.coeff) << c.line;
  }
}

TEST(QualitySection, SingleNodesAndRanges) {
  struct Case {
    const char* line;
    int code;
    // With two numeric IDs the bounds compare as numbers, so 1 to 100 takes 5 and 50 but not 500.
    // Otherwise they compare as strings: "B1" sorts after "B" and falls outside A to B.
    std::vector<const char*> set;  // nodes that receive the value 7
  } cases[] = {
      {"50 7", 0, {"50"}},
      {"NOPE 7", 0, {}},                 // unknown node: ignored
      {"1 100 7", 0, {"5", "50"}},       // numeric range
      {"A B 7", 0, {"A1", "AZ"}},        // string range, byte order
      {"T1 T1 7", 0, {"T1"}},            // storage nodes are in ranges too
      {"600 700 7", 0, {}},              // empty range
      {"50", 0, {}},                     // too short: ignored
      {"50 x", 209, {}},
      {"1 100 x", 209, {}},
  };
  for (const Case& c : cases) {
    Net net = Net({{"5", 0}, {"50", 0}, {"500", 0}, {"A1", 0}, {"AZ", 0}, {"B1", 0}, {"T1", 2}}, {});
    EXPECT_EQ(net.run(parseQualityLine, c.line), c.code) << c.line;
    // Visits every node, not just those listed, so a value set outside the range is caught as
    // well.
    for (int j = 1; j <= net.pr.nodeCount; j++) {
      bool expected = false;
      for (const char* id : c.set) expected |= std::strcmp(id, net.pr.nodes[j].id) == 0;
      EXPECT_EQ(net.pr.nodes[j].initQuality, expected ? 7.0 : 0.0) << c.line << " node " << net.pr.nodes[j].id;
    }
  }
}

TEST(QualitySection, NoNodes) {
  Net net = Net({}, {});
  // An empty network is an error, although an unknown node in a filled one is ignored with code 0.
  EXPECT_EQ(net.run(parseQualityLine, "J1 1"), 208);
}

TEST(StatusSection, Lines) {
  struct Case {
    const char* line;
    int code;
    const char* link;
    int status;        // initStatus afterwards
    // One field with a meaning per link type: a pipe's roughness, a pump's speed, a valve's
    // setting or a GPV's curve index. That is why a number on a pipe must not be stored, and why
    // OPEN or CLOSED on the PRV replaces its 50 with kMissing.
    double roughness;  // setting / speed afterwards
  } cases[] = {
      {"P1 CLOSED", 0, "P1", CLOSED, 100},
      {"P1 12", 0, "P1", OPEN, 100},              // a number on a pipe is ignored
      {"CV1 OPEN", 211, "CV1", OPEN, 100},        // check valves take no status
      {"PU1 0", 0, "PU1", CLOSED, 0},
      {"PU1 1.5", 0, "PU1", OPEN, 1.5},
      {"PU1 CLOSED", 0, "PU1", CLOSED, 1.0},      // the speed stays
      {"PRV1 OPEN", 0, "PRV1", OPEN, kMissing},   // fixed open, no setting
      {"PRV1 CLOSED", 0, "PRV1", CLOSED, kMissing},
      {"PRV1 45", 0, "PRV1", ACTIVE, 45},
      {"GPV1 CLOSED", 0, "GPV1", CLOSED, 1.0},
      {"GPV1 3", 211, "GPV1", OPEN, 1.0},
      {"PRV1 -1", 211, "PRV1", ACTIVE, 50},
      {"PRV1 MAYBE", 211, "PRV1", ACTIVE, 50},
      {"NOPE CLOSED", 0, "P1", OPEN, 100},        // unknown link: ignored
      {"P1", 201, "P1", OPEN, 100},
  };
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseStatusLine, c.line), c.code) << c.line;
    // For "NOPE CLOSED" the link checked is P1, to show that an ignored line changes nothing
    // there.
    EXPECT_EQ(net.linkRec(c.link).initStatus, c.status) << c.line;
    EXPECT_EQ(net.linkRec(c.link).roughness, c.roughness) << c.line;
  }
}

TEST(StatusSection, RangeSkipsCheckValvesAndFixesValves) {
  Net net = Net({{"J1", 0}, {"R1", 1}}, {{"10", PIPE}, {"11", CV}, {"12", PUMP}, {"13", PRV}, {"20", PIPE}});
  // Differs from the default speed 1.0, so the check below can tell a kept speed from a reset one.
  net.linkRec("12").roughness = 0.8;
  // The bounds are numeric and inclusive: 10 to 13 takes in both ends and leaves out 20.
  ASSERT_EQ(net.run(parseStatusLine, "10 13 CLOSED"), 0);
  EXPECT_EQ(net.linkRec("10").initStatus, CLOSED);
  // Inside the range but passed over without an error, whereas naming a check valve by itself
  // gives 211.
  EXPECT_EQ(net.linkRec("11").initStatus, OPEN);
  EXPECT_EQ(net.linkRec("12").initStatus, CLOSED);
  EXPECT_EQ(net.linkRec("12").roughness, 0.8);
  EXPECT_EQ(net.linkRec("13").initStatus, CLOSED);
  // The setting is dropped, which leaves the valve fixed closed instead of controlling to a
  // pressure.
  EXPECT_EQ(net.linkRec("13").roughness, kMissing);
  EXPECT_EQ(net.linkRec("20").initStatus, OPEN);
}

TEST(StatusSection, NoLinks) {
  Net net = Net({{"J1", 0}, {"R1", 1}}, {});
  // With no links at all the line fails, while an unknown link among others is ignored.
  EXPECT_EQ(net.run(parseStatusLine, "P1 OPEN"), 210);
}

TEST(EnergySection, Lines) {
  using Get = std::function<double(Net&)>;
  struct Case {
    const char* line;
    int code;
    // Each line changes a different field, so the case brings its own reader. It returns double,
    // and pattern and curve indices are widened to fit.
    Get get;
    // For a refused line this is the value from before it, for example 75 for the global
    // efficiency.
    double expected;
  } cases[] = {
      {"GLOBAL PRICE 0.1", 0, [](Net& n) { return n.pr.globalPrice; }, 0.1},
      {"GLOBAL PATTERN PAT1", 0, [](Net& n) { return n.pr.globalPricePattern; }, 1},
      {"GLOBAL EFFIC 80", 0, [](Net& n) { return n.pr.globalEfficiency; }, 80},
      {"GLOBAL EFFIC 0", 213, [](Net& n) { return n.pr.globalEfficiency; }, 75},
      {"GLOBAL EFFIC x", 213, [](Net& n) { return n.pr.globalEfficiency; }, 75},
      {"GLOBAL PRICE x", 213, [](Net& n) { return n.pr.globalPrice; }, 0},
      {"GLOBAL PATTERN NOPE", 213, [](Net& n) { return n.pr.globalPricePattern; }, 0},
      {"DEMAND CHARGE 5", 0, [](Net& n) { return n.pr.demandCharge; }, 5},
      {"DEMAND CHARGE x", 213, [](Net& n) { return n.pr.demandCharge; }, 0},
      {"PUMP PU2 PRICE 0.3", 0, [](Net& n) { return n.pumpRec("PU2").energyPrice; }, 0.3},
      {"pump PU2 PATTERN PAT1", 0, [](Net& n) { return n.pumpRec("PU2").pricePattern; }, 1},
      {"PUMP PU2 EFFIC C1", 0, [](Net& n) { return n.pumpRec("PU2").efficCurve; }, 1},
      {"PUMP PU2 EFFIC NOPE", 217, [](Net& n) { return n.pumpRec("PU2").efficCurve; }, 0},
      {"PUMP PU2 PRICE x", 217, [](Net& n) { return n.pumpRec("PU2").energyPrice; }, 0},
      {"PUMP PU2 PATTERN NOPE", 217, [](Net& n) { return n.pumpRec("PU2").pricePattern; }, 0},
      {"PUMP P1 PRICE 0.3", 216, [](Net& n) { return n.pumpRec("PU1").energyPrice; }, 0},
      {"PUMP NOPE PRICE 0.3", 216, [](Net& n) { return n.pumpRec("PU1").energyPrice; }, 0},
      {"PUMP PU2 SPEED 1", 201, [](Net& n) { return n.pumpRec("PU2").energyPrice; }, 0},
      {"PUMP PU2 PRICE", 201, [](Net& n) { return n.pumpRec("PU2").energyPrice; }, 0},
      {"GLOBAL PRICE", 201, [](Net& n) { return n.pr.globalPrice; }, 0},
      {"OTHER PRICE 1", 201, [](Net& n) { return n.pr.globalPrice; }, 0},
  };
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseEnergyLine, c.line), c.code) << c.line;
    // PU2 is the sixth link but the second pump, so storing by the wrong one of the two indices
    // would miss the record read here.
    EXPECT_EQ(c.get(net), c.expected) << c.line;
  }
}

TEST(ReactionsSection, GlobalValues) {
  using Get = std::function<double(const Project&)>;
  struct Case {
    const char* line;
    int code;
    // Reads the field that the line aims at. Where the keyword is unknown, it reads a neighbouring
    // one that must keep its default.
    Get get;
    // The orders start at 1. A wall order of 2 is refused and leaves that 1, although a bulk order
    // of 2 is accepted.
    double expected;
  } cases[] = {
      {"ORDER BULK 2", 0, [](const Project& p) { return p.bulkOrder; }, 2},
      {"ORDER TANK 0.5", 0, [](const Project& p) { return p.tankOrder; }, 0.5},
      {"ORDER WALL 0", 0, [](const Project& p) { return p.wallOrder; }, 0},
      {"ORDER WALL 2", 213, [](const Project& p) { return p.wallOrder; }, 1},
      {"ORDER OTHER 2", 213, [](const Project& p) { return p.bulkOrder; }, 1},
      {"ORDER BULK x", 213, [](const Project& p) { return p.bulkOrder; }, 1},
      {"ROUGHNESS CORRELATION 0.5", 0, [](const Project& p) { return p.roughnessCorrelation; }, 0.5},
      {"ROUGHNESS CORRELATION x", 213, [](const Project& p) { return p.roughnessCorrelation; }, 0},
      {"LIMITING POTENTIAL 3", 0, [](const Project& p) { return p.limitingConc; }, 3},
      {"GLOBAL BULK -0.5", 0, [](const Project& p) { return p.globalBulkCoeff; }, -0.5},
      {"GLOBAL WALL -1", 0, [](const Project& p) { return p.globalWallCoeff; }, -1},
      {"GLOBAL OTHER -1", 201, [](const Project& p) { return p.globalWallCoeff; }, 0},
      {"GLOBAL WALL x", 213, [](const Project& p) { return p.globalWallCoeff; }, 0},
      {"OTHER P1 1", 201, [](const Project& p) { return p.globalBulkCoeff; }, 0},
      {"GLOBAL BULK", 0, [](const Project& p) { return p.globalBulkCoeff; }, 0},  // short: ignored
  };
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseReactionLine, c.line), c.code) << c.line;
    EXPECT_EQ(c.get(net.pr), c.expected) << c.line;
  }
}

TEST(ReactionsSection, ElementCoefficients) {
  // As long as a stored ID may be without being cut, so the full token still matches.
  const std::string longId(31, 'W');
  Net net = Net({{"J1", 0}, {"R1", 1}, {"T1", 2}, {"T2", 2}},
                {{"P1", PIPE}, {"P2", PIPE}, {"P3", PIPE}, {longId, PIPE}});
  ASSERT_EQ(net.run(parseReactionLine, "BULK P1 -0.3"), 0);
  ASSERT_EQ(net.run(parseReactionLine, "wall P1 -0.2"), 0);
  // Two IDs before the value make a range, which sets both P2 and P3.
  ASSERT_EQ(net.run(parseReactionLine, "BULK P2 P3 -0.4"), 0);
  ASSERT_EQ(net.run(parseReactionLine, "BULK NOPE 1"), 0);  // unknown link: ignored
  ASSERT_EQ(net.run(parseReactionLine, "WALL " + longId + " 0.7"), 0);
  ASSERT_EQ(net.run(parseReactionLine, "TANK T1 -0.1"), 0);
  ASSERT_EQ(net.run(parseReactionLine, "TANK J1 -0.9"), 0);  // a junction: ignored
  // The upper bound T9 need not exist. T2 lies in the range and T1 sorts before it, so T1 keeps
  // its -0.1.
  ASSERT_EQ(net.run(parseReactionLine, "TANK T2 T9 -0.6"), 0);
  EXPECT_EQ(net.linkRec("P1").bulkCoeff, -0.3);
  EXPECT_EQ(net.linkRec("P1").wallCoeff, -0.2);
  EXPECT_EQ(net.linkRec("P2").bulkCoeff, -0.4);
  EXPECT_EQ(net.linkRec("P3").bulkCoeff, -0.4);
  // The BULK range must leave the wall coefficient unset; kMissing tells "not given" apart from a
  // real 0.
  EXPECT_EQ(net.linkRec("P3").wallCoeff, kMissing);
  EXPECT_EQ(net.linkRec(longId.c_str()).wallCoeff, 0.7);
  EXPECT_EQ(net.tankRec("T1").bulkCoeff, -0.1);
  // Reservoirs have a tank record too, and R1's must stay unset by the lines for other nodes.
  EXPECT_EQ(net.tankRec("R1").bulkCoeff, kMissing);
  EXPECT_EQ(net.tankRec("T2").bulkCoeff, -0.6);
}

TEST(ReactionsSection, ElementErrorsNameTheElement) {
  const std::string longId(31, 'W');
  struct Case {
    std::string line;
    int code;
    std::string named;
  } cases[] = {{"BULK P1 x", 211, "P1"}, {"WALL " + longId + " x", 211, longId}, {"TANK T1 x", 209, "T1"},
               {"BULK P1 P3 x", 211, "P1"}};
  for (const Case& c : cases) {
    Net net = Net({{"J1", 0}, {"T1", 2}}, {{"P1", PIPE}, {longId, PIPE}});
    EXPECT_EQ(net.run(parseReactionLine, c.line), c.code) << c.line;
    // On these errors the parser puts the element's ID in the first token, where the section
    // keyword stood, so that a message can name it. For a range it is the first bound, P1.
    EXPECT_STREQ(net.pr.reader.tokens[0], c.named.c_str()) << c.line;
  }
}

TEST(MixingSection, Lines) {
  struct Case {
    const char* line;
    int code;
    const char* tank;
    int model;
    // At this stage mixZoneVolume holds a fraction of the tank, not a volume; 1.0 is the whole
    // tank.
    double fraction;
  } cases[] = {
      {"T1 2COMP 0.3", 0, "T1", MIX_2COMP, 0.3},
      {"T1 2COMP 0", 0, "T1", MIX_2COMP, 1.0},   // 0 means the whole tank
      {"T1 2COMP", 0, "T1", MIX_2COMP, 1.0},
      {"T1 FIFO", 0, "T1", MIX_FIFO, 1.0},
      {"T1 LIFO 0.3", 0, "T1", MIX_LIFO, 1.0},   // only 2COMP takes a fraction
      {"T1 mixed", 0, "T1", MIX_MIXED, 1.0},
      {"R1 FIFO", 0, "R1", MIX_MIXED, 1.0},      // a reservoir stays mixed
      {"J1 FIFO", 0, "T1", MIX_MIXED, 1.0},      // a junction: ignored
      {"NOPE FIFO", 0, "T1", MIX_MIXED, 1.0},
      {"T1", 0, "T1", MIX_MIXED, 1.0},
      {"T1 XYZ", 201, "T1", MIX_MIXED, 1.0},
      {"T1 2COMP x", 209, "T1", MIX_MIXED, 1.0},
  };
  for (const Case& c : cases) {
    Net net = basicNet();
    EXPECT_EQ(net.run(parseMixingLine, c.line), c.code) << c.line;
    // "T1 2COMP x" must still show MIX_MIXED: the fraction is checked before the model is stored.
    EXPECT_EQ(net.tankRec(c.tank).mixModel, c.model) << c.line;
    EXPECT_EQ(net.tankRec(c.tank).mixZoneVolume, c.fraction) << c.line;
  }
}

TEST(MixingSection, NoNodes) {
  Net net = Net({}, {});
  // As for quality lines, a network without nodes is an error rather than a line to ignore.
  EXPECT_EQ(net.run(parseMixingLine, "T1 FIFO"), 208);
}

TEST(TitleSection, FirstThreeLinesAsRead) {
  Net net = basicNet();
  // Longer than a title line can hold, so the copy is cut to 79 characters and its line end is
  // lost with the rest.
  const std::string longLine(100, 'x');
  const std::string lines[] = {"Network A; with a semicolon\n", "Second\n", longLine + "\n", "Fourth\n"};
  // Calls the parser with the raw text instead of going through net.run, so blanks and the
  // semicolon arrive unsplit. The fourth line also returns 0 but is not kept.
  for (const std::string& line : lines) EXPECT_EQ(parseTitleLine(net.pr, line.c_str()), 0);
  EXPECT_STREQ(net.pr.title[0], "Network A; with a semicolon ");
  EXPECT_STREQ(net.pr.title[1], "Second ");
  EXPECT_EQ(std::string(net.pr.title[2]), std::string(79, 'x'));
}

TEST(TitleSection, WindowsLineEndBecomesOneBlank) {
  Net net = basicNet();
  // The 78 letters and the single blank fill the 79 characters exactly; two blanks for CR and LF
  // would not fit. "Last" has no line end and gets no blank.
  const std::string lines[] = {"Hanoi\r\n", std::string(78, 'y') + "\r\n", "Last"};
  for (const std::string& line : lines) EXPECT_EQ(parseTitleLine(net.pr, line.c_str()), 0);
  EXPECT_STREQ(net.pr.title[0], "Hanoi ");
  EXPECT_EQ(std::string(net.pr.title[1]), std::string(78, 'y') + " ");
  EXPECT_STREQ(net.pr.title[2], "Last");
}
