// A host that drives a pump step by step, changing its status and speed
// between TKrunH and TKnextH: the next solution follows each change, and
// the hydraulics file records every instant as the host saw it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"
#include "toolkit_fixture.h"

using namespace toolkit_test;

namespace {

// A pump lifts a reservoir into a junction that a large tank also feeds,
// so the demand is met whether or not the pump runs.
const char* const kPumpNetwork =
    "[JUNCTIONS]\n"
    "J1 50 0\n"
    "J2 50 100\n"
    "[RESERVOIRS]\n"
    "R1 40\n"
    "[TANKS]\n"
    "T1 100 15 0 30 200\n"
    "[PIPES]\n"
    "P1 J1 J2 1000 12 120\n"
    "P2 J2 T1 1000 12 120\n"
    "[PUMPS]\n"
    "PU1 R1 J1 HEAD C1\n"
    "[CURVES]\n"
    "C1 500 100\n"
    "[TIMES]\n"
    "DURATION 6\n"
    "HYDRAULIC TIMESTEP 1:00\n"
    "[END]\n";

// What the host asks for after the run at each hour, and therefore what
// the next solution must show.
struct Command {
  int code;     // TK_STATUS or TK_SETTING
  float value;
  bool runs;    // the pump runs after the command
};

struct Instant {
  int time;
  float pumpFlow;  // gpm
  bool pumpOpen;
};

// One hydraulic instant of the hydraulics file.
struct SavedInstant {
  int32_t time;
  std::vector<float> flow, status;
  int32_t step;
};

int32_t readInt(const std::string& bytes, size_t& at) {
  int32_t v = 0;
  for (int b = 0; b < 4; b++) v |= int32_t(uint8_t(bytes.at(at + b))) << (8 * b);
  at += 4;
  return v;
}

float readFloat(const std::string& bytes, size_t& at) {
  int32_t bits = readInt(bytes, at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

std::vector<SavedInstant> readHydraulicsFile(const std::string& path, int nodes, int links) {
  const std::string bytes = testutil::readFile(path);
  size_t at = 32;  // after the header
  std::vector<SavedInstant> instants;
  for (;;) {
    SavedInstant s;
    s.time = readInt(bytes, at);
    at += 8 * nodes;  // demands and heads
    for (int k = 0; k < links; k++) s.flow.push_back(readFloat(bytes, at));
    for (int k = 0; k < links; k++) s.status.push_back(readFloat(bytes, at));
    at += 4 * links;  // settings
    s.step = readInt(bytes, at);
    instants.push_back(s);
    if (s.step == 0) break;
  }
  EXPECT_EQ(bytes.at(at), '\x1a');
  return instants;
}

TEST(HostControl, PumpSwitchedBetweenRunAndNext) {
  ASSERT_EQ(openNetwork("pump_host", kPumpNetwork), 0);
  const int pump = link("PU1");
  const std::vector<Command> commands = {
      {TK_STATUS, 0, false},   {TK_STATUS, 1, true},    {TK_SETTING, 0, false},
      {TK_SETTING, 0.9f, true}, {TK_STATUS, 0, false},  {TK_STATUS, 1, true},
  };
  ASSERT_EQ(TKopenH(), 0);
  ASSERT_EQ(TKinitH(TK_SAVE), 0);
  std::vector<Instant> seen;
  bool expectOpen = true;
  int step = 0;
  size_t k = 0;
  do {
    int t = -1;
    ASSERT_LE(TKrunH(&t), 6) << "hour " << k;
    Instant now{t, linkValue(pump, TK_FLOW), linkValue(pump, TK_STATUS) == 1.0f};
    EXPECT_EQ(now.pumpOpen, expectOpen) << "at " << t << " s";
    if (expectOpen) EXPECT_GT(now.pumpFlow, 100.0f) << "at " << t << " s";
    else EXPECT_EQ(now.pumpFlow, 0.0f) << "at " << t << " s";
    seen.push_back(now);
    if (k < commands.size()) {
      ASSERT_EQ(TKsetlinkvalue(pump, commands[k].code, commands[k].value), 0);
      expectOpen = commands[k].runs;
    }
    k++;
    ASSERT_EQ(TKnextH(&step), 0);
  } while (step > 0);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen.back().time, 6 * 3600);
  // At 0.9 of its speed the pump delivers less than at full speed an hour
  // earlier, against a tank that is barely higher.
  EXPECT_LT(seen[4].pumpFlow, seen[2].pumpFlow);
  ASSERT_EQ(TKcloseH(), 0);

  // The file holds the same instants. Each is saved by TKnextH, after the
  // host's change, so it shows the status the host left: a pump closed by
  // the host is written closed and without flow.
  const std::string copy = testutil::tempPath("pump_host.hyd");
  ASSERT_EQ(TKsavehydfile(copy.c_str()), 0);
  int nodes = 0, links = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  const auto saved = readHydraulicsFile(copy, nodes, links);
  ASSERT_EQ(saved.size(), seen.size());
  const double gpmPerCfs = 448.831;
  for (size_t i = 0; i < saved.size(); i++) {
    const bool leftOpen = i < commands.size() ? commands[i].runs : seen[i].pumpOpen;
    const float flow = saved[i].flow[pump - 1];
    EXPECT_EQ(saved[i].time, seen[i].time);
    EXPECT_EQ(saved[i].status[pump - 1] > 2.0f, leftOpen) << "instant " << i;
    if (!leftOpen) EXPECT_EQ(flow, 0.0f) << "instant " << i;
    else if (seen[i].pumpOpen) EXPECT_TRUE(sameValue(seen[i].pumpFlow / gpmPerCfs, flow)) << i;
    else EXPECT_LT(std::fabs(flow), 1.0e-5f) << "instant " << i;  // reopened, not yet solved
    EXPECT_EQ(saved[i].step, i + 1 < saved.size() ? 3600 : 0);
  }
  TKclose();
}

}  // namespace

namespace {

// The output file of a whole quality run driven by TKstepQ until the time
// left is 0, followed by more calls of TKstepQ and TKnextQ, which must write
// nothing; "" when the loop does not end.
std::string outputOfSteppedRun(const std::string& input, const std::string& name) {
  const std::string output = testutil::tempPath(name + ".out");
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), output.c_str()), 0);
  EXPECT_LE(TKsolveH(), 100);
  EXPECT_EQ(TKopenQ(), 0);
  EXPECT_EQ(TKinitQ(1), 0);
  int t = 0, left = 0, calls = 0;
  do {
    EXPECT_EQ(TKrunQ(&t), 0);
    EXPECT_EQ(TKstepQ(&left), 0);
  } while (left > 0 && ++calls < 1000);
  const bool ended = left == 0;
  for (int extra = 0; extra < 2; ++extra) {
    left = 7;
    EXPECT_EQ(TKstepQ(&left), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(TKnextQ(&left), 0);
    EXPECT_EQ(left, 0);
  }
  EXPECT_EQ(TKcloseQ(), 0);
  EXPECT_EQ(TKreport(), 0) << "the end of the replay saves the results";
  TKclose();
  return ended ? testutil::readFile(output) : "";
}

std::string outputOfSolvedRun(const std::string& input, const std::string& name) {
  const std::string output = testutil::tempPath(name + ".out");
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), output.c_str()), 0);
  EXPECT_LE(TKsolveH(), 100);
  EXPECT_EQ(TKsolveQ(), 0);
  TKclose();
  return testutil::readFile(output);
}

}  // namespace

// A replay driven by TKstepQ ends where the hydraulics end, also when they
// stopped before the duration, and writes its closing records once: the
// output file equals that of TKsolveQ.
TEST(HostControl, SteppedQualityEndsOnceAtTheEndOfTheHydraulics) {
  const std::string whole = kPumpNetwork;
  std::string halted = whole;  // one trial cannot balance it: the run stops at once
  halted.insert(halted.find("[END]"), "[OPTIONS]\nTRIALS 1\nUNBALANCED STOP\n");
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"whole", whole},
                                   std::pair<std::string, std::string>{"halted", halted}}) {
    const std::string input = testutil::writeTemp("stepq_" + name + ".inp", text);
    const std::string solved = outputOfSolvedRun(input, "stepq_solved_" + name);
    ASSERT_FALSE(solved.empty()) << name;
    EXPECT_EQ(outputOfSteppedRun(input, "stepq_stepped_" + name), solved) << name;
  }
}

namespace {

// The times and steps of a hydraulic session run after a whole analysis,
// with the result report written between each solution and the next step
// when `reportBetween` is set.
std::vector<int> steppedTimes(const std::string& input, bool reportBetween) {
  std::vector<int> times;
  const std::string name = reportBetween ? "report_between" : "report_after";
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(),
                   testutil::tempPath(name + ".out").c_str()), 0);
  EXPECT_EQ(TKsolveH(), 0);
  EXPECT_EQ(TKsolveQ(), 0);
  // A report step that carries the report's clock to the end of the int
  // range.
  EXPECT_EQ(TKsettimeparam(TK_REPORTSTEP, INT32_MAX), 0);
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(0), 0);
  int t = 0, step = 0, calls = 0;
  do {
    EXPECT_EQ(TKrunH(&t), 0);
    if (reportBetween) {
      EXPECT_EQ(TKreport(), 0);
    }
    EXPECT_EQ(TKnextH(&step), 0);
    times.push_back(t);
    times.push_back(step);
  } while (step > 0 && ++calls < 100);
  EXPECT_EQ(TKcloseH(), 0);
  TKclose();
  return times;
}

}  // namespace

// Writing the report reads the saved periods back under their own times; a
// hydraulic session open meanwhile goes on from where it was.
TEST(HostControl, ReportBetweenStepsKeepsTheHydraulicClock) {
  std::string text = kPumpNetwork;
  text.insert(text.find("[END]"), "[REPORT]\nNODES ALL\n");
  const std::string input = testutil::writeTemp("report_between.inp", text);
  const std::vector<int> alone = steppedTimes(input, false);
  ASSERT_EQ(alone.size(), 14u) << "six hourly steps and the final instant";
  EXPECT_EQ(steppedTimes(input, true), alone);
}

namespace {

// Codes, time and step of the first instant that a host steps without
// TKinitH, on the current project.
std::vector<int> uninitialisedInstant(const std::string& input, const std::string& report) {
  std::vector<int> seen;
  EXPECT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(TKopenH(), 0);
  int t = -1, step = -1;
  seen.push_back(TKrunH(&t));
  seen.push_back(t);
  seen.push_back(TKnextH(&step));
  seen.push_back(step);
  TKclose();
  return seen;
}

}  // namespace

// A host that steps hydraulics without TKinitH gets what a new project
// gives, however far the project opened before had run.
TEST(HostControl, ReopenedProjectStepsLikeANewOne) {
  const std::string input = testutil::writeTemp("reopened_clock.inp", kPumpNetwork);
  const std::string report = testutil::tempPath("reopened_clock.rpt");
  QTproject* fresh = nullptr;
  ASSERT_EQ(QTcreateproject(&fresh), 0);
  ASSERT_EQ(QTuseproject(fresh), 0);
  const std::vector<int> expected = uninitialisedInstant(input, report);
  ASSERT_EQ(QTuseproject(nullptr), 0);
  ASSERT_EQ(QTdeleteproject(fresh), 0);
  EXPECT_EQ(expected[1], 0);

  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  ASSERT_EQ(TKsolveH(), 0);  // ends with the clock past the duration
  TKclose();
  EXPECT_EQ(uninitialisedInstant(input, report), expected);
}

namespace {

int32_t int32At(const std::string& bytes, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);  // little-endian build host
  return v;
}

// The output file's reporting periods: from the results section to the
// epilog.
std::string resultPeriods(const std::string& out) {
  if (out.size() < 60 + 28) return "";
  const size_t n = int32At(out, 8), t = int32At(out, 12), l = int32At(out, 16), p = int32At(out, 20);
  const size_t start = 888 + 36 * n + 52 * l + 8 * t + 28 * p;
  return out.size() < start + 28 ? "" : out.substr(start, out.size() - 28 - start);
}

// Each pump's share of the duration in use, in percent, as the output
// file's energy section holds it.
std::vector<float> pumpUseShares(const std::string& out) {
  std::vector<float> shares;
  if (out.size() < 60) return shares;
  const size_t n = int32At(out, 8), t = int32At(out, 12), l = int32At(out, 16), p = int32At(out, 20);
  const size_t energy = 884 + 36 * n + 52 * l + 8 * t;
  for (size_t i = 0; i < p && energy + 28 * i + 8 <= out.size(); ++i) {
    float share = 0.0f;
    std::memcpy(&share, out.data() + energy + 28 * i + 4, 4);
    shares.push_back(share);
  }
  return shares;
}

// The report from its status log on, without the date lines and the energy
// table (its shares and averages are over the duration).
std::string resultsOfReport(const std::string& path) {
  static const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  std::string text = std::regex_replace(testutil::readFile(path), date, "DATE");
  const size_t log = text.find(testutil::gbk("水力状态"));
  if (log == std::string::npos) return "";
  text = text.substr(log);
  const size_t energy = text.find(testutil::gbk("能量使用"));
  if (energy != std::string::npos) {
    const size_t end = text.find('\n', text.find(testutil::gbk("总成本"), energy));
    text.erase(energy, end - energy);
  }
  return text;
}

// `network` saved with the duration and, when not 0, the hydraulic step.
std::string withTimes(const std::string& network, int duration, int hydStep, const std::string& name) {
  const std::string saved = testutil::tempPath(name + ".inp");
  EXPECT_EQ(TKopen(network.c_str(), testutil::tempPath(name + ".rpt").c_str(), ""), 0);
  EXPECT_EQ(TKsettimeparam(TK_DURATION, duration), 0);
  if (hydStep > 0) {
    EXPECT_EQ(TKsettimeparam(TK_HYDSTEP, hydStep), 0);
  }
  EXPECT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  return saved;
}

// The output file of an analysis made of the step calls, and the time of
// its last hydraulic instant.
std::string outputOfStepCalls(const std::string& input, const std::string& name, int* lastInstant) {
  const std::string output = testutil::tempPath(name + ".out");
  EXPECT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), output.c_str()), 0);
  EXPECT_EQ(TKopenH(), 0);
  EXPECT_EQ(TKinitH(1), 0);
  int t = 0, step = 0, calls = 0;
  do {
    EXPECT_LE(TKrunH(&t), 100);
    EXPECT_LE(TKnextH(&step), 100);
  } while (step > 0 && ++calls < 1000);
  *lastInstant = t;
  EXPECT_EQ(TKcloseH(), 0);
  EXPECT_EQ(TKopenQ(), 0);
  EXPECT_EQ(TKinitQ(1), 0);
  calls = 0;
  do {
    EXPECT_EQ(TKrunQ(&t), 0);
    EXPECT_EQ(TKnextQ(&step), 0);
  } while (step > 0 && ++calls < 100000);
  EXPECT_EQ(TKcloseQ(), 0);
  TKclose();
  return testutil::readFile(output);
}

struct OffStepCase {
  const char* network;  // in tests/data, or "" for examples/net1.inp
  int duration, hydStep;  // hydStep 0: the network's own
};

}  // namespace

// A duration that the hydraulic steps do not divide ends at the first
// instant at or after it. The one-call analysis, the step calls and a
// replay driven by TKstepQ agree, and the results are those of a run whose
// duration is that last instant.
TEST(HostControl, DurationOffTheHydraulicStepEndsAtTheFirstInstantPastIt) {
  const std::string net1 = std::string(QUELTAH_SOURCE_DIR) + "/examples/net1.inp";
  const OffStepCase cases[] = {
      {"", 5400, 0},               // 1:30 on hourly steps
      {"", 4000, 1800},            // seconds off a half-hour step
      {"anytown.inp", 7200, 0},    // 2:00 on a 3-hour step: one step past the end
      {"ky3.inp", 19800, 0},       // 5:30
  };
  for (const OffStepCase& c : cases) {
    const std::string network = *c.network ? testutil::dataPath(c.network) : net1;
    const std::string tag = (*c.network ? std::string(c.network) : "net1.inp") + " " +
                            std::to_string(c.duration) + " s";
    const std::string name = "offstep_" + std::to_string(c.duration);
    const std::string input = withTimes(network, c.duration, c.hydStep, name);
    int last = 0;
    const std::string stepCalls = outputOfStepCalls(input, name + "_calls", &last);
    EXPECT_GT(last, c.duration) << tag;
    int hydStep = c.hydStep;
    if (hydStep == 0) {
      ASSERT_EQ(TKopen(input.c_str(), testutil::tempPath(name + ".rpt").c_str(), ""), 0);
      TKgettimeparam(TK_HYDSTEP, &hydStep);
      TKclose();
    }
    EXPECT_LT(last - c.duration, hydStep) << tag << ": at most one step past the duration";

    const std::string report = testutil::tempPath(name + ".rpt"), output = testutil::tempPath(name + ".out");
    ASSERT_LE(TKquelta(input.c_str(), report.c_str(), output.c_str(), nullptr), 100) << tag;
    const std::string oneCall = testutil::readFile(output);
    EXPECT_TRUE(stepCalls == oneCall) << tag << ": the step calls write the one-call analysis' file";
    EXPECT_TRUE(outputOfSteppedRun(input, name + "_stepq") == oneCall) << tag << ": TKstepQ";
    for (float share : pumpUseShares(oneCall)) EXPECT_LE(share, 100.0f) << tag;

    const std::string reference = withTimes(network, last, c.hydStep, name + "_ref");
    const std::string refReport = testutil::tempPath(name + "_ref.rpt"),
                      refOutput = testutil::tempPath(name + "_ref.out");
    ASSERT_LE(TKquelta(reference.c_str(), refReport.c_str(), refOutput.c_str(), nullptr), 100) << tag;
    const std::string periods = resultPeriods(oneCall);
    EXPECT_FALSE(periods.empty()) << tag;
    EXPECT_TRUE(periods == resultPeriods(testutil::readFile(refOutput))) << tag;
    EXPECT_NE(resultsOfReport(report).find(testutil::gbk("平衡")), std::string::npos) << tag;
    EXPECT_EQ(resultsOfReport(report), resultsOfReport(refReport)) << tag;
  }
}
