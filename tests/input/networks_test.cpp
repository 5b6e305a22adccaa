// The public networks of tests/data, opened through the toolkit: each one
// either opens with the counts and sample values its file states (in the
// file's own units), or fails with exactly the report lines its rejected
// lines earn. tests/data/README.md records which is which, and why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "test_util.h"

using testutil::gbk;
using testutil::utf8;

namespace {

// Checks whole networks in two ways. The first test opens every row of a table and compares
// counts, one sample node and link and, where the row has them, a pattern factor, a curve point
// and the first control. The second swaps one piece of text in a copy of a network and compares
// the end of the report line by line. Both close the project in each round before the next open,
// and both use errorLines() to cut the error messages out of a report.
struct ControlSample {
  int type;
  const char* link;
  float setting;
  const char* node;  // "" for a time control
  // Seconds for a time control, such as 64800 (18 hours) for LINK-7491 in bwsn2.inp; otherwise the
  // level at the node that triggers the control, such as 3.9 at T1 in ltown.inp.
  float level;
};

struct OpeningNetwork {
  const char* file;
  int nodes, storage, links, patterns, curves, controls;
  const char* node;
  float elevation;
  const char* link;
  float length, diameter;
  // An empty name only skips the check and does not mean a pattern count of 0: two-loop.inp still
  // expects 1.
  const char* pattern;  // first multiplier checked; "" when the file has none
  float firstFactor;
  const char* curve;  // first point checked; "" when the file has none
  // Doubles, because the curve points are read directly from the project; the other samples pass
  // through the toolkit's float values.
  double curveX, curveY;
  // When false, the control is filled with {} and its strings are null pointers, so nothing may
  // read them.
  bool hasControl;
  ControlSample control;
};

// Rows are filled by position, so a new field in the struct has to be added at the same place in
// every row.
const OpeningNetwork openingNetworks[] = {
    {"two-loop.inp", 7, 1, 8, 1, 0, 0, "2", 150, "1", 1000, 0.0001f, "", 0, "", 0, 0, false, {}},
    {"hanoi.inp", 32, 1, 34, 1, 0, 0, "2", 0, "1", 100, 0.0001f, "", 0, "", 0, 0, false, {}},
    {"anytown.inp", 22, 3, 41, 1, 2, 0, "20", 20, "2", 12000, 16, "1", 0.7f, "1", 0, 300, false, {}},
    {"bwsn1.inp", 129, 3, 178, 4, 3, 1, "JUNCTION-0", 376.07f, "LINK-0", 7401, 20.453411f, "PATTERN-0", 1.56f,
     "CURVE-0", 0, 445, true, {TK_TIMER, "VALVE-180", 0, "", 0}},
    {"bwsn2.inp", 12527, 4, 14831, 5, 5, 1067, "JUNCTION-0", 35.507973f, "LINK-0", 242.2f, 6, "PATTERN-0", 1.0f,
     "CURVE-0", 0, 110, true, {TK_TIMER, "LINK-7491", 1, "", 64800}},
    {"ky3.inp", 275, 6, 371, 3, 0, 2, "J-1", 410.105f, "P-1", 758.71f, 6, "1", 0.33f, "", 0, 0, true,
     {TK_LOWLEVEL, "~@Pump-4", 1, "T-2", 152.244f}},
    {"ky10.inp", 935, 15, 1061, 4, 0, 6, "J-1", 715.4852f, "P-1", 494.25f, 8, "1", 0.33f, "", 0, 0, true,
     {TK_LOWLEVEL, "~@Pump-13", 1, "T-1", 130.776f}},
    {"ltown.inp", 785, 3, 909, 3, 1, 2, "n1", 73.2105f, "p1", 26.9292f, 200, "P-Residential", 0.7729f, "1", 0,
     126.67, true, {TK_HILEVEL, "PUMP_1", 0, "T1", 3.9f}},
    {"ctown.inp", 396, 8, 444, 5, 11, 20, "J511", 105.08f, "P1", 52.9f, 203, "DMA1_pat", 0.5691504f, "6", 16.88889,
     156.7, true, {TK_LOWLEVEL, "PU1", 1, "T1", 4}},
    {"richmond.inp", 872, 7, 957, 21, 24, 16, "1", 69, "785", 3, 150, "Fac_1010", 0.59f, "1006", 0, 38, true,
     {TK_LOWLEVEL, "1A", 1, "A", 2.5275f}},
    {"micropolis.inp", 1577, 3, 1619, 7, 5, 0, "IN0", 1036, "SC0", 152.08f, 4, "3", 0.96f, "3", 0, 145, false, {}},
    // Files of newer tools: English [REPORT] quantity names, DEMAND MODEL.
    {"balerma.inp", 447, 4, 454, 1, 0, 0, "179001", 60, "1", 65, 113, "", 0, "", 0, 0, false, {}},
    {"us-style.inp", 132, 3, 169, 2, 0, 2, "J129", 799.86877f, "P43_1", 284.15164f, 12, "constant", 1.0f, "", 0, 0,
     true, {TK_LOWLEVEL, "P43", 1, "T1", 120}},
};

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
// failed lookup marks the test as failed, and the caller goes on with the index it gets.
int nodeIndex(const char* id) {
  int i = 0;
  EXPECT_EQ(TKgetnodeindex(id, &i), 0) << id;
  return i;
}

int linkIndex(const char* id) {
  int i = 0;
  EXPECT_EQ(TKgetlinkindex(id, &i), 0) << id;
  return i;
}

// The report lines from the first input-error message to the end.
std::vector<std::string> errorLines(const std::string& reportPath) {
  std::vector<std::string> lines = testutil::readLines(reportPath);
  const std::string prefix = gbk("输入错误");
  // Ends up equal to the number of lines when no line starts with the prefix, which makes the
  // result empty.
  size_t first = 0;
  while (first < lines.size() && lines[first].rfind(prefix, 0) != 0) ++first;
  return std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end());
}

// The bar in front of each line makes blank lines and leading spaces visible in a failure message.
std::string shown(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  |" + utf8(l) + "\n";
  return out;
}

}  // namespace

TEST(PublicNetworks, OpenWithTheirStatedContents) {
  for (const OpeningNetwork& n : openingNetworks) {
    SCOPED_TRACE(n.file);
    std::string report = testutil::tempPath(std::string(n.file) + ".rpt");
    // Stops the whole test, not just this row, as there would be no network to compare. The report
    // is read for the message only if the open fails.
    ASSERT_EQ(TKopen(testutil::dataPath(n.file).c_str(), report.c_str(), ""), 0) << shown(errorLines(report));

    const int codes[] = {TK_NODECOUNT, TK_TANKCOUNT, TK_LINKCOUNT, TK_PATCOUNT, TK_CURVECOUNT, TK_CONTROLCOUNT};
    // Runs parallel to the codes above: the order must match, and the loop bound of 6 has to
    // change with the two arrays.
    const int want[] = {n.nodes, n.storage, n.links, n.patterns, n.curves, n.controls};
    for (int c = 0; c < 6; ++c) {
      int count = -1;
      EXPECT_EQ(TKgetcount(codes[c], &count), 0);
      EXPECT_EQ(count, want[c]) << "count code " << codes[c];
    }

    float v = 0;
    EXPECT_EQ(TKgetnodevalue(nodeIndex(n.node), TK_ELEVATION, &v), 0);
    EXPECT_FLOAT_EQ(v, n.elevation);
    int k = linkIndex(n.link);
    EXPECT_EQ(TKgetlinkvalue(k, TK_LENGTH, &v), 0);
    EXPECT_FLOAT_EQ(v, n.length);
    EXPECT_EQ(TKgetlinkvalue(k, TK_DIAMETER, &v), 0);
    EXPECT_FLOAT_EQ(v, n.diameter);

    if (n.pattern[0] != '\0') {
      int p = 0;
      EXPECT_EQ(TKgetpatternindex(n.pattern, &p), 0);
      EXPECT_EQ(TKgetpatternvalue(p, 1, &v), 0);
      EXPECT_FLOAT_EQ(v, n.firstFactor);
    }
    if (n.curve[0] != '\0') {  // curves stay in the file's units
      const queltah::Project& pr = queltah::theProject();
      int found = 0;
      for (int c = 1; c <= pr.curveCount; ++c)
        if (std::strcmp(pr.curves[c].id, n.curve) == 0) found = c;
      // Curves are numbered from 1, so 0 means that none has this ID. Stopping here keeps the
      // lines below from reading points of a curve that was not found.
      ASSERT_NE(found, 0) << n.curve;
      EXPECT_DOUBLE_EQ(pr.curves[found].x[0], n.curveX);
      EXPECT_DOUBLE_EQ(pr.curves[found].y[0], n.curveY);
    }
    if (n.hasControl) {
      int type = -1, link = -1, node = -1;
      float setting = -1, level = -1;
      EXPECT_EQ(TKgetcontrol(1, &type, &link, &setting, &node, &level), 0);
      EXPECT_EQ(type, n.control.type);
      EXPECT_EQ(link, linkIndex(n.control.link));
      EXPECT_FLOAT_EQ(setting, n.control.setting);
      // A time control has no node, and the toolkit gives index 0 for it.
      EXPECT_EQ(node, n.control.node[0] ? nodeIndex(n.control.node) : 0);
      // The tolerance grows with the level but never reaches 0: about 0.153 for 152.244, and 0.001
      // for a level of 0.
      EXPECT_NEAR(level, n.control.level, 1e-3 * (1 + n.control.level));
    }
    EXPECT_EQ(TKclose(), 0);
  }
}

// The files of newer tools open; a value of their newer lines that is out
// of range earns exactly its report lines, the line shown as the file has it.
TEST(PublicNetworks, BadNewerOptionValuesEarnExactlyTheirReportLines) {
  struct Case {
    const char* file;
    // The old text must match the file byte for byte, tabs and runs of spaces included. The new
    // text may hold more than one line, as with PDA, where only the Required Pressure line is then
    // reported.
    std::string from, to;            // the line of the file, and what it becomes
    std::vector<std::string> lines;  // UTF-8
  };
  const std::string badValue = "输入错误 213: 非法选项数值存在于 [Options] 节中:";
  // Closes the list in every case: each bad line gets its own message, the line itself and a blank
  // line, and this summary comes last.
  const std::string end = "输入错误 200: 输入文件中有一个或者多个错误。";
  const std::vector<Case> cases = {
      {"us-style.inp", "Demand Model\tDDA", "Demand Model\tXDA",
       {"输入错误 201: 在[Options]节的以下输入行中存在语法错误:", "Demand Model\tXDA", "", end}},
      {"us-style.inp", "Demand Model\tDDA", "Demand Model\tPDA\nRequired Pressure\t0",
       {badValue, "Required Pressure\t0", "", end}},
      {"us-style.inp", "Demand Model\tDDA", "Pressure Exponent\t-0.5", {badValue, "Pressure Exponent\t-0.5", "", end}},
      {"balerma.inp", " Elevation           NO", " Elevations          NO",
       {"输入错误 201: 在[Report]节的以下输入行中存在语法错误:", " Elevations          NO", "", end}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = testutil::readFile(testutil::dataPath(c.file));
    const size_t at = text.find(c.from);
    // If the data file no longer holds the text, the test stops here with the text it looked for;
    // replace() would throw on npos.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    // The change goes into a temporary copy, so the file in the data folder stays as it is for the
    // other test.
    const std::string input = testutil::writeTemp(std::string("changed-") + c.file, text);
    std::string report = testutil::tempPath(std::string(c.file) + ".rpt");
    EXPECT_EQ(TKopen(input.c_str(), report.c_str(), ""), 200);
    EXPECT_EQ(TKclose(), 0);
    std::vector<std::string> want;
    for (const std::string& l : c.lines) want.push_back(gbk(l));
    // Compares the whole lists, so one extra or missing line fails as surely as a wrong one.
    EXPECT_EQ(errorLines(report), want) << shown(errorLines(report));
  }
}
