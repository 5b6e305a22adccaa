// [CONTROLS] lines, on an in-memory network.
#include "section_fixture.h"

using namespace sections;

namespace {

// Feeds single [CONTROLS] lines to parseControlLine and compares the return code and the stored
// record with a table of expected values. ControlNet supplies a pipe, pump, PRV, check valve and
// GPV, because the meaning of a setting depends on the link type. Both table tests build a fresh
// ControlNet per case, so the first accepted control is record 1 and a refused one leaves the
// count at 0.
struct ControlNet : Net {
  ControlNet()
      : Net({{"J3", 0}, {"T1", 2}}, {{"P1", PIPE}, {"PU1", PUMP}, {"V1", PRV}, {"CV1", CV}, {"G1", GPV}}) {
    linkRec("G1").roughness = 3.0;  // the GPV's curve index
  }
};

}  // namespace

TEST(ControlsSection, AcceptedLines) {
  struct Case {
    const char* line;
    const char* link;
    const char* node;  // nullptr for time controls
    int type;
    int status;
    // A keyword on a pipe gives kMissing, on a pump speed 1.0 or 0.0, and on the GPV leaves the
    // curve index 3.0 in place.
    double setting;
    double grade;
    // In seconds: TIME 6.5 is 6.5 x 3600 = 23400. Clock times wrap after a day, so CLOCKTIME 25
    // becomes hour 1, 3600.
    int time;
  } cases[] = {
      {"LINK P1 CLOSED IF NODE T1 ABOVE 20", "P1", "T1", HILEVEL, CLOSED, kMissing, 20, 0},
      {"LINK PU1 1.2 AT TIME 6.5", "PU1", nullptr, TIMER, OPEN, 1.2, 0, 23400},
      {"LINK PU1 0 AT CLOCKTIME 10 PM", "PU1", nullptr, TIMEOFDAY, CLOSED, 0, 0, 79200},
      {"LINK V1 45 IF NODE J3 BELOW 30", "V1", "J3", LOWLEVEL, ACTIVE, 45, 30, 0},
      {"LINK PU1 OPEN AT TIME 2:30", "PU1", nullptr, TIMER, OPEN, 1.0, 0, 9000},
      {"LINK PU1 CLOSED AT TIME 1", "PU1", nullptr, TIMER, CLOSED, 0.0, 0, 3600},
      {"LINK P1 0 AT TIME 1", "P1", nullptr, TIMER, CLOSED, 0, 0, 3600},
      {"LINK P1 5 AT TIME 1", "P1", nullptr, TIMER, OPEN, 5, 0, 3600},
      {"LINK P1 OPEN AT TIME 1", "P1", nullptr, TIMER, OPEN, kMissing, 0, 3600},
      {"LINK V1 -5 AT TIME 1", "V1", nullptr, TIMER, ACTIVE, -5, 0, 3600},  // valves take either sign
      {"LINK G1 OPEN AT TIME 1", "G1", nullptr, TIMER, OPEN, 3.0, 0, 3600},
      {"LINK G1 CLOSED AT TIME 1", "G1", nullptr, TIMER, CLOSED, 3.0, 0, 3600},
      {"LINK P1 OPEN AT TIME 90 MIN", "P1", nullptr, TIMER, OPEN, kMissing, 0, 5400},
      {"LINK P1 OPEN AT CLOCKTIME 12 AM", "P1", nullptr, TIMEOFDAY, OPEN, kMissing, 0, 0},
      {"LINK P1 OPEN AT CLOCKTIME 12:30 PM", "P1", nullptr, TIMEOFDAY, OPEN, kMissing, 0, 45000},
      {"LINK P1 OPEN AT CLOCKTIME 25", "P1", nullptr, TIMEOFDAY, OPEN, kMissing, 0, 3600},
      {"LINK P1 OPEN AT TIME 5 HOURS extra", "P1", nullptr, TIMER, OPEN, kMissing, 0, 0},  // 9 fields
      {"X P1 OPEN WHEN NODE T1 ABOVE 20", "P1", "T1", HILEVEL, OPEN, kMissing, 20, 0},
      {"LINK P1 OPEN IF ANYWORD T1 below 2", "P1", "T1", LOWLEVEL, OPEN, kMissing, 2, 0},
  };
  for (const Case& c : cases) {
    ControlNet net;
    ASSERT_EQ(net.run(parseControlLine, c.line), 0) << c.line;
    ASSERT_EQ(net.pr.controlCount, 1) << c.line;
    // Records count from 1, so the first control is not at index 0.
    const ControlRecord& r = net.pr.controls[1];
    EXPECT_EQ(r.link, net.link(c.link)) << c.line;
    // Node index 0 marks a control without a node, as for both kinds of time control.
    EXPECT_EQ(r.node, c.node ? net.node(c.node) : 0) << c.line;
    EXPECT_EQ(r.type, c.type) << c.line;
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.setting, c.setting) << c.line;
    EXPECT_EQ(r.grade, c.grade) << c.line;
    EXPECT_EQ(r.time, c.time) << c.line;
  }
}

TEST(ControlsSection, RefusedLines) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {"LINK P1 OPEN AT TIME", 201},
      {"LINK CV1 OPEN AT TIME 1", 207},
      {"LINK NOPE OPEN AT TIME 1", 204},
      {"LINK P1 -1 AT TIME 1", 202},
      {"LINK PU1 -0.5 AT TIME 1", 202},
      {"LINK P1 abc AT TIME 1", 202},
      {"LINK G1 5 AT TIME 1", 206},
      {"LINK P1 OPEN AT CLOCKTIME 13 PM", 201},
      {"LINK P1 OPEN AT TIME 2 WEEKS", 201},
      {"LINK P1 OPEN AT TIME x", 201},
      {"LINK P1 OPEN IF NODE T1 ABOVE", 201},     // a level control of 7 fields
      {"LINK P1 OPEN IF NODE NOPE ABOVE 2", 203},
      {"LINK P1 OPEN IF NODE T1 OVER 2", 201},
      {"LINK P1 OPEN IF NODE T1 ABOVE x", 202},
  };
  for (const Case& c : cases) {
    ControlNet net;
    EXPECT_EQ(net.run(parseControlLine, c.line), c.code) << c.line;
    // Holds for errors found late in the line too, such as the bad level in "ABOVE x".
    EXPECT_EQ(net.pr.controlCount, 0) << c.line;
  }
}

TEST(ControlsSection, FullTableRefusesWithoutMovingTheCount) {
  ControlNet net;
  // Lowers the limit so that the second valid line already meets a full table.
  net.pr.maxControls = 1;
  ASSERT_EQ(net.run(parseControlLine, "LINK P1 OPEN AT TIME 1"), 0);
  EXPECT_EQ(net.run(parseControlLine, "LINK P1 CLOSED AT TIME 2"), 200);
  EXPECT_EQ(net.pr.controlCount, 1);
  // Still OPEN: the refused CLOSED line must not overwrite the last record.
  EXPECT_EQ(net.pr.controls[1].status, OPEN);
}
