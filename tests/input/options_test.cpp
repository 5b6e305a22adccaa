// [OPTIONS], [TIMES] and [REPORT] lines, on an in-memory network.
#include <functional>

#include "section_fixture.h"

using namespace sections;
using testutil::gbk;

namespace {

// Values that every case starts from, set apart from the zero-filled state
// so that a parser that writes the wrong field shows.
struct SmallNet : Net {
  // Elements are numbered from 1 in the order listed here, so N1, N2 and R1 are nodes 1 to 3 and
  // L1 and L2 are links 1 and 2. Later tests rely on this: QUALITY TRACE N2 expects trace node 2,
  // and the report lists read the flags by these numbers.
  SmallNet() : Net({{"N1", 0}, {"N2", 0}, {"R1", 1}}, {{"L1", PIPE}, {"L2", PIPE}}) {
    Project& p = pr;
    p.flowUnits = GPM;
    p.pressureUnits = PSI;
    p.headlossFormula = HW;
    p.hydFileMode = HYD_SCRATCH;
    // UNBALANCED CONTINUE without a count must turn this into 0, so the starting value has to
    // differ from 0 for that row to show a write.
    p.extraTrials = -1;
    p.trials = 200;
    p.accuracy = 0.001;
    p.relFlowTolerance = 1e-7;
    // The field holds the inverse of the exponent on the line: EMITTER EXPONENT 0.5 is stored as 1
    // / 0.5 = 2. An exponent of 0 has no inverse and is refused.
    p.emitterExpInverse = 2.0;
    p.specificGravity = 1.0;
    // These three start at the marker for "not given" because 0 is a legal value for two of them.
    // TOLERANCE 0 must replace the marker with 0, while the refused TOLERANCE -1 must leave it in
    // place.
    p.qualityTolerance = kMissing;
    p.diffusivity = kMissing;
    p.viscosity = kMissing;
    p.demandMultiplier = 1.0;
    p.checkFrequency = 2;
    p.maxCheck = 10;
    p.statisticType = STAT_MAXIMUM;
    // No duration in the tables comes to 111 seconds, so a row that expects 111 shows that the
    // line left the duration alone.
    p.duration = 111;
    p.hydStep = p.patternStep = p.reportStep = 3600;
    // Both switches start on, so that a NO has something to turn off and SUMMARY MAYBE, which is
    // accepted, can be seen to change nothing.
    p.summaryFlag = p.messagesToReport = 1;
    // The limits of each field are not touched here. Quantities expects 1e20 and -1e20 wherever a
    // line sets no limit, so it depends on what the base Net puts there.
    for (ReportFieldRecord& f : p.reportFields) {
      f.enabled = 1;
      f.precision = 2;
    }
  }
};

using Get = std::function<double(const Project&)>;
// One row of a table: a line, the code the parser must return for it, and one field to look at
// afterwards. A code of 0 means the line was accepted; others are the input error numbers.
struct NumberCase {
  const char* line;
  int code;
  // Returns a double whatever the type of the field, so that enums, counts, seconds and real
  // numbers can share one table. An int converts to double without loss.
  Get get;
  double expected;
};

// Checks the return code and the field for each row, including the refused ones. A row with an
// error code therefore also states what the field holds after the refusal, which in these tables
// is its starting value.
void runCases(int (*parser)(Project&), const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    // A new network for each row keeps the rows independent: they can be reordered or removed, and
    // a value set by one line cannot satisfy the next.
    SmallNet net;
    EXPECT_EQ(net.run(parser, c.line), c.code) << c.line;
    // The comparison is exact. That suits numbers that are stored as read, cut to whole numbers or
    // held at a limit; a row whose result needs inexact arithmetic would need a tolerance.
    EXPECT_EQ(c.get(net.pr), c.expected) << c.line;
  }
}

}  // namespace

// Options chosen by a word. A word that is not known gives 201 and leaves the field as it was, and
// a bare UNITS is accepted without effect. The keyword and its value may be in lower case, as
// "units cfs" shows.
TEST(OptionsSection, WordValues) {
  // Also serves as the witness for VERIFY, a line that is accepted and must leave the flow units
  // at GPM.
  auto flow = [](const Project& p) { return double(p.flowUnits); };
  auto pressure = [](const Project& p) { return double(p.pressureUnits); };
  auto headloss = [](const Project& p) { return double(p.headlossFormula); };
  // The mode changes when a file name follows. HYDRAULICS SAVE alone is accepted but stays at
  // HYD_SCRATCH, while SAVE run.hyd gives HYD_SAVE. With a name present, a word other than SAVE or
  // USE is refused, as KEEP shows.
  auto hyd = [](const Project& p) { return double(p.hydFileMode); };
  // STOP is stored as -1 and CONTINUE as its count, so CONTINUE without a count, stored as 0, is
  // still distinct from STOP.
  auto extra = [](const Project& p) { return double(p.extraTrials); };
  runCases(parseOptionsLine, {
                                 {"UNITS LPS", 0, flow, LPS},
                                 {"UNITS SI", 0, flow, LPS},
                                 {"units cfs", 0, flow, CFS},
                                 {"UNITS AFD", 0, flow, AFD},
                                 {"UNITS MGD", 0, flow, MGD},
                                 {"UNITS IMGD", 0, flow, IMGD},
                                 {"UNITS LPM", 0, flow, LPM},
                                 {"UNITS CMH", 0, flow, CMH},
                                 {"UNITS CMD", 0, flow, CMD},
                                 {"UNITS MLD", 0, flow, MLD},
                                 {"UNITS XYZ", 201, flow, GPM},
                                 {"UNITS", 0, flow, GPM},
                                 {"PRESSURE KPA", 0, pressure, KPA},
                                 {"PRESSURE METERS", 0, pressure, METERS},
                                 {"PRESSURE BAR", 201, pressure, PSI},
                                 {"HEADLOSS D-W", 0, headloss, DW},
                                 {"HEADLOSS C-M", 0, headloss, CM},
                                 {"HEADLOSS DW", 201, headloss, HW},
                                 {"HYDRAULICS SAVE", 0, hyd, HYD_SCRATCH},
                                 {"HYDRAULICS SAVE run.hyd", 0, hyd, HYD_SAVE},
                                 {"HYDRAULICS USE run.hyd", 0, hyd, HYD_USE},
                                 {"HYDRAULICS KEEP run.hyd", 201, hyd, HYD_SCRATCH},
                                 {"UNBALANCED CONTINUE 10", 0, extra, 10},
                                 {"UNBALANCED CONTINUE", 0, extra, 0},
                                 {"UNBALANCED STOP", 0, extra, -1},
                                 {"UNBALANCED MAYBE", 201, extra, -1},
                                 {"VERIFY report.txt", 0, flow, GPM},
                             });
}

// Numbers out of range are treated in two ways, and the rows keep them apart: some are held at a
// limit and accepted, others are refused with 213 and the field is kept. Whole-number options drop
// the fraction, so TRIALS 40.9 gives 40 and CHECKFREQ 3.7 gives 3.
TEST(OptionsSection, NumberValues) {
  auto trials = [](const Project& p) { return double(p.trials); };
  // The accuracy is held between 1e-5 and 0.1: 0.5 becomes 0.1 and 0.000001 becomes 1e-5, both
  // with code 0. A value of 0 is not raised to the lower limit but refused, so the check for 0 has
  // to come before the limits are applied.
  auto accuracy = [](const Project& p) { return p.accuracy; };
  auto rq = [](const Project& p) { return p.relFlowTolerance; };
  // The keyword is two words long, so the value is the third token. With two tokens there is no
  // value to read, and the line must pass without changing the 1.0.
  auto gravity = [](const Project& p) { return p.specificGravity; };
  // Whether 0 is legal depends on the option: TOLERANCE and DIFFUSIVITY take it and refuse -1,
  // VISCOSITY refuses it, and DAMPLIMIT accepts even -1. SEGMENTS abc passes, so the value of that
  // keyword is not checked as a number.
  runCases(parseOptionsLine, {
                                 {"ACCURACY 0.5", 0, accuracy, 0.1},
                                 {"ACCURACY 0.000001", 0, accuracy, 1e-5},
                                 {"ACCURACY 0.01", 0, accuracy, 0.01},
                                 {"ACCURACY 0", 213, accuracy, 0.001},
                                 {"TRIALS 40.9", 0, trials, 40},
                                 {"TRIALS abc", 213, trials, 200},
                                 {"TRIALS 1e30", 0, trials, 2147483647},  // held at the int range
                                 {"RQTOL 1", 213, rq, 1e-7},
                                 {"RQTOL 0.5", 0, rq, 0.5},
                                 {"EMITTER EXPONENT 0.5", 0, [](const Project& p) { return p.emitterExpInverse; }, 2},
                                 {"EMITTER EXPONENT 0", 213, [](const Project& p) { return p.emitterExpInverse; }, 2},
                                 {"DAMPLIMIT -1", 0, [](const Project& p) { return p.dampLimit; }, -1},
                                 {"SPECIFIC GRAVITY", 0, gravity, 1.0},
                                 {"SPECIFIC GRAVITY 0.9", 0, gravity, 0.9},
                                 {"VISCOSITY 0", 213, [](const Project& p) { return p.viscosity; }, kMissing},
                                 {"VISCOSITY 1.5", 0, [](const Project& p) { return p.viscosity; }, 1.5},
                                 {"TOLERANCE 0", 0, [](const Project& p) { return p.qualityTolerance; }, 0},
                                 {"TOLERANCE -1", 213, [](const Project& p) { return p.qualityTolerance; }, kMissing},
                                 {"DIFFUSIVITY -1", 213, [](const Project& p) { return p.diffusivity; }, kMissing},
                                 {"DIFFUSIVITY 0", 0, [](const Project& p) { return p.diffusivity; }, 0},
                                 {"HTOL 0.01", 0, [](const Project& p) { return p.headTolerance; }, 0.01},
                                 {"QTOL 0.02", 0, [](const Project& p) { return p.flowTolerance; }, 0.02},
                                 {"CHECKFREQ 3.7", 0, [](const Project& p) { return double(p.checkFrequency); }, 3},
                                 {"MAXCHECK 20", 0, [](const Project& p) { return double(p.maxCheck); }, 20},
                                 {"DEMAND MULTIPLIER 2", 0, [](const Project& p) { return p.demandMultiplier; }, 2},
                                 {"SEGMENTS abc", 0, trials, 200},
                                 // An unknown keyword: its value is checked first.
                                 {"FOO 1", 201, trials, 200},
                                 {"FOO 0", 213, trials, 200},
                                 {"FOO", 0, trials, 200},
                             });
}

// The options of newer files. Each is tried before the older keyword it
// begins like: PRESSURE EXPONENT is no pressure unit, DEMAND MODEL no
// demand multiplier, and HEADERROR 0 is no unknown keyword of value 0.
TEST(OptionsSection, NewerFileOptions) {
  auto model = [](const Project& p) { return double(p.demandModel); };
  // A single line is judged without regard to the other pressure. MINIMUM PRESSURE 5 is accepted
  // here although the required pressure is still 0.1, because the two are compared once the whole
  // file has been read.
  auto minimum = [](const Project& p) { return p.minPressure; };
  // 1e999 is too large for a double and must be refused like text that is no number, leaving the
  // 0.1 that the network starts with.
  auto required = [](const Project& p) { return p.requiredPressure; };
  // The exponent must be above 0; both 0 and -1 give 213 and keep 0.5. The PRESSURE METERS line
  // appears twice, once to show the exponent untouched and once to show that the pressure unit was
  // set.
  auto exponent = [](const Project& p) { return p.pressureExponent; };
  // Here 0 is a legal limit and is accepted, unlike FOO 0 among the unknown keywords, which gives
  // 213. A negative limit is refused.
  auto headError = [](const Project& p) { return p.headErrorLimit; };
  auto flowChange = [](const Project& p) { return p.flowChangeLimit; };
  runCases(parseOptionsLine, {
                                 {"DEMAND MODEL PDA", 0, model, DEMAND_PDA},
                                 {"Demand Model\tpda", 0, model, DEMAND_PDA},
                                 {"DEMAND MODEL DDA", 0, model, DEMAND_DDA},
                                 {"DEMAND MODEL XDA", 201, model, DEMAND_DDA},
                                 {"DEMAND MODEL", 0, model, DEMAND_DDA},
                                 {"DEMAND MULTIPLIER 2", 0, model, DEMAND_DDA},
                                 {"MINIMUM PRESSURE 5", 0, minimum, 5},
                                 {"MINIMUM PRESSURE -2", 0, minimum, -2},
                                 {"MINIMUM PRESSURE x", 213, minimum, 0},
                                 {"MINIMUM PRESSURE", 0, minimum, 0},
                                 {"Required Pressure 20", 0, required, 20},
                                 {"REQUIRED PRESSURE 1e999", 213, required, 0.1},
                                 {"PRESSURE EXPONENT 0.75", 0, exponent, 0.75},
                                 {"PRESSURE EXPONENT 0", 213, exponent, 0.5},
                                 {"PRESSURE EXPONENT -1", 213, exponent, 0.5},
                                 {"PRESSURE METERS", 0, exponent, 0.5},
                                 {"PRESSURE METERS", 0, [](const Project& p) { return double(p.pressureUnits); }, METERS},
                                 {"HEADERROR 0.01", 0, headError, 0.01},
                                 {"HEADERROR 0", 0, headError, 0},
                                 {"HEADERROR -1", 213, headError, 0},
                                 {"FLOWCHANGE 0.5", 0, flowChange, 0.5},
                                 {"FLOWCHANGE abc", 213, flowChange, 0},
                                 {"FLOWCHANGE", 0, flowChange, 0},
                             });
}

// One QUALITY line sets up to four fields, so each row states all of them. A named chemical
// without a unit gets mg/L. The word CHEMICAL gives the standard name and unit, and the ug/L after
// it has no effect.
TEST(OptionsSection, QualityForms) {
  struct Case {
    const char* line;
    int code;
    int type;
    const char* name;
    // For a trace this field holds the ID of the traced node, and the name field holds "% from",
    // so the two read together as "% from N2".
    const char* units;
    // The number of the node in the network, counted from 1; 0 stands for no trace node.
    int traceNode;
  } cases[] = {
      {"QUALITY Chlorine mg/L", 0, QUAL_CHEM, "Chlorine", "mg/L", 0},
      {"QUALITY Fluoride", 0, QUAL_CHEM, "Fluoride", "mg/L", 0},
      {"QUALITY CHEMICAL ug/L", 0, QUAL_CHEM, "Chemical", "mg/L", 0},
      {"QUALITY AGE", 0, QUAL_AGE, "AGE", "hrs", 0},
      {"QUALITY TRACE N2", 0, QUAL_TRACE, "% from", "N2", 2},
      {"QUALITY NONE", 0, QUAL_NONE, "Chemical", "mg/L", 0},
      {"QUALITY", 0, QUAL_AGE, "Chemical", "mg/L", 0},
      {"QUALITY TRACE N99", 212, QUAL_AGE, "Chemical", "mg/L", 0},
  };
  for (const Case& c : cases) {
    SmallNet net;
    // Starts from a type other than QUAL_NONE, so that QUALITY NONE must really write the field,
    // and so that a bare QUALITY and an unknown trace node can be seen to keep the earlier type.
    net.pr.qualityType = QUAL_AGE;
    EXPECT_EQ(net.run(parseOptionsLine, c.line), c.code) << c.line;
    EXPECT_EQ(net.pr.qualityType, c.type) << c.line;
    EXPECT_STREQ(net.pr.chemName, c.name) << c.line;
    EXPECT_STREQ(net.pr.chemUnits, c.units) << c.line;
    EXPECT_EQ(net.pr.traceNode, c.traceNode) << c.line;
  }
}

// On error 212 the first token, which was QUALITY, must have been replaced by the ID of the node.
// The message text takes its name from the reader, so with TRACE alone the token becomes an empty
// string and the message names no node.
TEST(OptionsSection, MissingTraceNodeIsNamedInTheMessage) {
  struct Case {
    const char* line;
    const char* named;
  } cases[] = {{"QUALITY TRACE N99", "N99"}, {"QUALITY TRACE", ""}};
  for (const Case& c : cases) {
    SmallNet net;
    // The first token holds the node's ID on this error path, so the check below makes sense once
    // 212 is certain, hence ASSERT.
    ASSERT_EQ(net.run(parseOptionsLine, c.line), 212) << c.line;
    EXPECT_STREQ(net.pr.reader.tokens[0], c.named) << c.line;
  }
}

// Text that is too long is shortened without an error: each line returns 0. IDs, names and units
// keep 31 characters and file names 259.
TEST(OptionsSection, TextValuesAreCutToTheirFields) {
  SmallNet net;
  const std::string longName(40, 'n'), longUnits(40, 'u'), longFile(300, 'f');
  ASSERT_EQ(net.run(parseOptionsLine, "QUALITY " + longName + " " + longUnits), 0);
  // Building a string from the field reads up to its terminating zero, so the comparison covers
  // the terminator as well as the 31 characters: a copy that filled the field without one would
  // run on past it.
  EXPECT_EQ(std::string(net.pr.chemName), longName.substr(0, 31));
  EXPECT_EQ(std::string(net.pr.chemUnits), longUnits.substr(0, 31));
  ASSERT_EQ(net.run(parseOptionsLine, "MAP " + longFile), 0);
  EXPECT_EQ(std::string(net.pr.mapFileName), longFile.substr(0, 259));
  ASSERT_EQ(net.run(parseOptionsLine, "HYDRAULICS USE " + longFile), 0);
  EXPECT_EQ(std::string(net.pr.hydFileName), longFile.substr(0, 259));
  ASSERT_EQ(net.run(parseOptionsLine, "PATTERN " + longName), 0);
  EXPECT_EQ(std::string(net.pr.defaultPatternId), longName.substr(0, 31));
}

// Times are stored in seconds, and a bare number counts as hours: 24 gives 24 * 3600 = 86400, and
// 1:30:15 gives 3600 + 1800 + 15 = 5415. A unit that is not known gives 213. Unlike a bare option
// keyword, DURATION without a value is an error, 201.
TEST(TimesSection, Lines) {
  auto duration = [](const Project& p) { return double(p.duration); };
  // Values match by their beginning: NO is enough for NONE, and AVERAGED counts as average. MEAN
  // matches none of them, gives 201 and leaves the starting maximum.
  auto stat = [](const Project& p) { return double(p.statisticType); };
  // The start is a time of day, so whole days are dropped: 25:00 is 90000 seconds, less 86400,
  // which leaves 3600. With AM or PM the clock has twelve hours: 6 PM is 18 * 3600 = 64800, 12 AM
  // is 0, and 13 PM is refused with 213.
  auto start = [](const Project& p) { return double(p.startClockTime); };
  // Two-word keywords are told apart by their second word, so PATTERN OTHER and REPORT OTHER give
  // 201 although their first word is known. MINIMUM TRAVELTIME is accepted and must not change the
  // duration.
  runCases(parseTimesLine, {
                               {"DURATION 24", 0, duration, 86400},
                               {"DURATION 1:30:15", 0, duration, 5415},
                               {"DURATION 90 MINUTES", 0, duration, 5400},
                               {"DURATION -2", 0, duration, -7200},
                               {"DURATION 2 WEEKS", 213, duration, 111},
                               {"DURATION", 201, duration, 111},
                               {"HYDRAULIC TIMESTEP 1:00", 0, [](const Project& p) { return double(p.hydStep); }, 3600},
                               {"QUALITY TIMESTEP 5 MIN", 0, [](const Project& p) { return double(p.qualStep); }, 300},
                               {"RULE TIMESTEP 0:06", 0, [](const Project& p) { return double(p.ruleStep); }, 360},
                               {"PATTERN TIMESTEP 2 HOURS", 0, [](const Project& p) { return double(p.patternStep); }, 7200},
                               {"PATTERN START 1 DAY", 0, [](const Project& p) { return double(p.patternStart); }, 86400},
                               {"PATTERN OTHER 1", 201, [](const Project& p) { return double(p.patternStep); }, 3600},
                               {"REPORT TIMESTEP 30 MIN", 0, [](const Project& p) { return double(p.reportStep); }, 1800},
                               {"REPORT START 0", 0, [](const Project& p) { return double(p.reportStart); }, 0},
                               {"REPORT START 2:00", 0, [](const Project& p) { return double(p.reportStart); }, 7200},
                               {"REPORT OTHER 1", 201, [](const Project& p) { return double(p.reportStep); }, 3600},
                               {"START CLOCKTIME 6 PM", 0, start, 64800},
                               {"START CLOCKTIME 12 AM", 0, start, 0},
                               {"START CLOCKTIME 25:00", 0, start, 3600},
                               {"START CLOCKTIME 13 PM", 213, start, 0},
                               {"MINIMUM TRAVELTIME 5", 0, duration, 111},
                               {"STATISTIC NONE", 0, stat, STAT_NONE},
                               {"STATISTIC NO", 0, stat, STAT_NONE},
                               {"STATISTIC AVERAGED", 0, stat, STAT_AVERAGE},
                               {"STATISTIC MINIMUM", 0, stat, STAT_MINIMUM},
                               {"STATISTIC RANGE", 0, stat, STAT_RANGE},
                               {"STATISTIC MEAN", 201, stat, STAT_MAXIMUM},
                               // An unknown keyword: the time is read first.
                               {"FOO 5", 201, duration, 111},
                               {"FOO abc", 213, duration, 111},
                           });
}

// The switches are lenient where the option words are strict: STATUS MAYBE and SUMMARY MAYBE
// return 0 and change nothing, whereas UNITS XYZ gives 201.
TEST(ReportSection, Switches) {
  // A page size from 0 to 255 is accepted and cut to a whole number, so 60.7 gives 60. 256, -1 and
  // text give 213, and the keyword without a value gives 201.
  auto page = [](const Project& p) { return double(p.pageSize); };
  auto status = [](const Project& p) { return double(p.statusReportLevel); };
  runCases(parseReportTokens, {
                                  {"PAGESIZE 256", 213, page, 0},
                                  {"PAGESIZE -1", 213, page, 0},
                                  {"PAGESIZE x", 213, page, 0},
                                  {"PAGESIZE 0", 0, page, 0},
                                  {"PAGESIZE 60.7", 0, page, 60},
                                  {"PAGE", 201, page, 0},
                                  {"STATUS FULL", 0, status, 2},
                                  {"STATUS YES", 0, status, 1},
                                  {"STATUS MAYBE", 0, status, 0},
                                  {"SUMMARY NO", 0, [](const Project& p) { return double(p.summaryFlag); }, 0},
                                  {"SUMMARY MAYBE", 0, [](const Project& p) { return double(p.summaryFlag); }, 1},
                                  {"MESSAGES NO", 0, [](const Project& p) { return double(p.messagesToReport); }, 0},
                                  {"ENERGY YES", 0, [](const Project& p) { return double(p.energyReportFlag); }, 1},
                              });
}

// ALL is recorded in the mode alone and sets no flag on the elements, while named elements are
// flagged one by one and the mode becomes REPORT_SOME. The mode is written after the last name has
// been found, so a list with an unknown name leaves it at REPORT_NONE. An unknown node gives 208,
// an unknown link 210.
TEST(ReportSection, NodeAndLinkLists) {
  struct Case {
    const char* line;
    int code;
    int nodeMode, linkMode;
    std::vector<int> nodeFlags;  // N1, N2, R1
    std::vector<int> linkFlags;  // L1, L2
  } cases[] = {
      {"NODES N1 N2", 0, REPORT_SOME, REPORT_NONE, {1, 1, 0}, {0, 0}},
      {"NODES ALL", 0, REPORT_ALL, REPORT_NONE, {0, 0, 0}, {0, 0}},
      {"NODES N1 X", 208, REPORT_NONE, REPORT_NONE, {1, 0, 0}, {0, 0}},  // N1 stays flagged
      {"LINKS L2", 0, REPORT_NONE, REPORT_SOME, {0, 0, 0}, {0, 1}},
      {"LINKS ALL", 0, REPORT_NONE, REPORT_ALL, {0, 0, 0}, {0, 0}},
      {"LINKS P9", 210, REPORT_NONE, REPORT_NONE, {0, 0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SmallNet net;
    EXPECT_EQ(net.run(parseReportTokens, c.line), c.code) << c.line;
    EXPECT_EQ(net.pr.nodeReportMode, c.nodeMode) << c.line;
    EXPECT_EQ(net.pr.linkReportMode, c.linkMode) << c.line;
    std::vector<int> nodes, links;
    // Elements start at 1, so entry 0 of the table is left out; the bounds 3 and 2 are the sizes
    // of SmallNet and must follow any change to it.
    for (int i = 1; i <= 3; i++) nodes.push_back(net.pr.nodes[i].reportFlag);
    for (int i = 1; i <= 2; i++) links.push_back(net.pr.links[i].reportFlag);
    EXPECT_EQ(nodes, c.nodeFlags) << c.line;
    EXPECT_EQ(links, c.linkFlags) << c.line;
  }
  SmallNet net;
  // The network starts with REPORT_NONE, so the mode is first set to something else; otherwise a
  // NONE line that did nothing would pass.
  net.pr.nodeReportMode = REPORT_ALL;
  EXPECT_EQ(net.run(parseReportTokens, "NODES NONE"), 0);
  EXPECT_EQ(net.pr.nodeReportMode, REPORT_NONE);
}

// With no nodes or links in the network, looking up a name must end in the same codes as an
// unknown name in a filled one.
TEST(ReportSection, NoElementsToName) {
  Net net({}, {});
  EXPECT_EQ(net.run(parseReportTokens, "NODES N1"), 208);
  EXPECT_EQ(net.run(parseReportTokens, "LINKS L1"), 210);
}

// A line on a quantity may switch it, set its precision or set one limit. Precision is rounded
// with halves away from zero, not cut: 3.5 gives 4 and -2.5 gives -3. A limit that is missing or
// no number gives 201, as an unknown word does.
TEST(ReportSection, Quantities) {
  struct Case {
    std::string line;
    int code;
    int q;            // quantity looked at
    int enabled;      // its flag afterwards (all start enabled, precision 2)
    int precision;
    // Expected limits afterwards. 1e20 for below and -1e20 for above are the untouched values; a
    // BELOW or ABOVE line changes its own side and leaves the other.
    double below, above;
  } cases[] = {
      {gbk("压力") + " NO", 0, PRESSURE, 0, 2, 1e20, -1e20},
      {gbk("压力") + " PRECISION 3.5", 0, PRESSURE, 1, 4, 1e20, -1e20},
      {gbk("压力") + " PRECISION -2.5", 0, PRESSURE, 1, -3, 1e20, -1e20},
      {gbk("流量") + " BELOW 5", 0, FLOW, 1, 2, 5, -1e20},
      {gbk("流量") + " ABOVE -5", 0, FLOW, 1, 2, 1e20, -5},
      {gbk("水质") + " NO", 0, QUALITY, 0, 2, 1e20, -1e20},
      // A heading followed by more characters still matches: the HEAD
      // heading begins the HEADLOSS one, so this line reaches HEAD.
      {gbk("水头损失") + " NO", 0, HEAD, 0, 2, 1e20, -1e20},
      {"HEADL NO", 0, HEADLOSS, 0, 2, 1e20, -1e20},
      {"headl NO", 0, HEADLOSS, 0, 2, 1e20, -1e20},
      // The English names of newer files, as whole words in any case.
      {"HEADLOSS NO", 0, HEADLOSS, 0, 2, 1e20, -1e20},
      {"Elevation NO", 0, ELEVATION, 0, 2, 1e20, -1e20},
      {"demand PRECISION 3", 0, DEMAND, 1, 3, 1e20, -1e20},
      {"Head NO", 0, HEAD, 0, 2, 1e20, -1e20},
      {"Quality NO", 0, QUALITY, 0, 2, 1e20, -1e20},
      {"Velocity ABOVE 3", 0, VELOCITY, 1, 2, 1e20, 3},
      {"State NO", 0, STATUS, 0, 2, 1e20, -1e20},
      {"Setting NO", 0, SETTING, 0, 2, 1e20, -1e20},
      {"Reaction NO", 0, REACTRATE, 0, 2, 1e20, -1e20},
      {"F-Factor BELOW 1", 0, FRICTION, 1, 2, 1, -1e20},
      {"Heads NO", 201, HEADLOSS, 1, 2, 1e20, -1e20},
      {"Elev NO", 201, HEADLOSS, 1, 2, 1e20, -1e20},
      {gbk("压力") + " OTHER 1", 201, PRESSURE, 1, 2, 1e20, -1e20},
      {gbk("压力") + " BELOW", 201, PRESSURE, 1, 2, 1e20, -1e20},
      {gbk("压力") + " BELOW x", 201, PRESSURE, 1, 2, 1e20, -1e20},
      {"XYZ YES", 201, PRESSURE, 1, 2, 1e20, -1e20},
  };
  for (const Case& c : cases) {
    SmallNet net;
    // The headings are GBK bytes, so the line is converted to UTF-8 for the failure messages; the
    // parser still gets the original bytes.
    std::string shown = testutil::utf8(c.line);
    EXPECT_EQ(net.run(parseReportTokens, c.line), c.code) << shown;
    // Looks at all the quantities, not just the one named, because headings that begin alike can
    // send a line to the wrong one. For a refused line the row's expected values equal the
    // starting ones, so the loop proves that nothing changed at all.
    for (int q = 0; q < kQuantityCount; q++) {
      const ReportFieldRecord& f = net.pr.reportFields[q];
      bool target = q == c.q;
      EXPECT_EQ(f.enabled, target ? c.enabled : 1) << shown << " q " << q;
      EXPECT_EQ(f.precision, target ? c.precision : 2) << shown << " q " << q;
      EXPECT_EQ(f.belowLimit, target ? c.below : 1e20) << shown << " q " << q;
      EXPECT_EQ(f.aboveLimit, target ? c.above : -1e20) << shown << " q " << q;
    }
  }
}

TEST(ReportSection, SecondReportFile) {
  SmallNet net;
  ASSERT_EQ(net.run(parseReportTokens, "FILE out.rpt"), 0);
  EXPECT_STREQ(net.pr.reportFileName2, "out.rpt");
  const std::string longFile(300, 'f');
  // The same network is used again, so this also shows that a second FILE line replaces the
  // earlier name. The name is cut to 259 characters with code 0.
  ASSERT_EQ(net.run(parseReportTokens, "FILE " + longFile), 0);
  EXPECT_EQ(std::string(net.pr.reportFileName2), longFile.substr(0, 259));
}

// parseReportLine takes raw text and splits it itself, whereas the tests above run
// parseReportTokens on tokens already in the reader. Its codes come back unchanged, such as 213
// for the page size, and a line without tokens gives 201.
TEST(ReportSection, LineFromTheHostIsTokenizedAndLeavesTheReaderTokensAlone) {
  SmallNet net;
  // Planted tokens that no call below should disturb. They are compared after the three calls, so
  // an accepted line, a refused one and an empty one are covered together.
  net.setTokens({"KEEP", "THESE"});
  // Mixes what the splitting must cope with: repeated blanks, a tab, a quoted ID and a comment.
  // Had the text after the semicolon been kept, it would be looked up as a node and give 208
  // instead of 0.
  EXPECT_EQ(parseReportLine(net.pr, "NODES  N2\t\"N1\" ; comment"), 0);
  EXPECT_EQ(net.pr.nodes[1].reportFlag, 1);
  EXPECT_EQ(net.pr.nodes[2].reportFlag, 1);
  EXPECT_EQ(net.pr.nodeReportMode, REPORT_SOME);
  EXPECT_EQ(parseReportLine(net.pr, "PAGESIZE 300"), 213);
  EXPECT_EQ(parseReportLine(net.pr, ""), 201);
  // The count has to be right before the two tokens are read, so a mismatch ends the test here.
  ASSERT_EQ(net.pr.reader.tokenCount, 2);
  EXPECT_STREQ(net.pr.reader.tokens[0], "KEEP");
  EXPECT_STREQ(net.pr.reader.tokens[1], "THESE");
}
