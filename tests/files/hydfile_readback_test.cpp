// Reading a hydraulics file back: every record's time and step must continue
// the run its header describes, or the quality run stops with 307 instead
// of running for ever, overflowing its clock or reporting nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "queltah.h"
#include "test_util.h"

namespace {

// 3 nodes and 2 links: a record is the time, 2 x 3 node and 3 x 2 link
// floats, then the step.
const char* const kNetwork =
    "[JUNCTIONS]\nJ1 10 50\nJ2 10 20\n[RESERVOIRS]\nR 100\n"
    "[PIPES]\nP1 R J1 1000 12 100\nP2 J1 J2 1000 8 100\n"
    "[TIMES]\nDURATION 3:00\nHYDRAULIC TIMESTEP 1:00\n"
    "[OPTIONS]\nQUALITY AGE\n";
constexpr size_t kHeader = 32;
constexpr size_t kRecord = 4 + 4 * (2 * 3 + 3 * 2) + 4;  // state and step

int32_t intAt(const std::string& b, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

void putInt(std::string& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

size_t timeAt(int record) { return kHeader + kRecord * record; }
size_t stepAt(int record) { return timeAt(record) + kRecord - 4; }

// The hydraulics file of a run of kNetwork: four hourly records.
std::string savedHydraulics() {
  const std::string inp = testutil::writeTemp("readback.inp", kNetwork);
  const std::string hyd = testutil::tempPath("readback.hyd");
  EXPECT_EQ(TKopen(inp.c_str(), testutil::tempPath("readback.rpt").c_str(), ""), 0);
  EXPECT_EQ(TKsolveH(), 0);
  EXPECT_EQ(TKsavehydfile(hyd.c_str()), 0);
  EXPECT_EQ(TKclose(), 0);
  return testutil::readFile(hyd);
}

struct Damage {
  const char* name;
  void (*apply)(std::string& file);
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedTimes : public testing::TestWithParam<Damage> {};

TEST_P(DamagedTimes, StopTheQualityRunWith307) {
  std::string file = savedHydraulics();
  ASSERT_EQ(file.size(), kHeader + 4 * kRecord + 1);
  ASSERT_EQ(intAt(file, timeAt(1)), 3600);
  ASSERT_EQ(intAt(file, stepAt(3)), 0);
  GetParam().apply(file);
  const std::string hyd = testutil::writeTemp("damaged.hyd", file);
  const std::string inp = testutil::writeTemp("damaged.inp", kNetwork);
  ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("damaged.rpt").c_str(), ""), 0);
  ASSERT_EQ(TKusehydfile(hyd.c_str()), 0);
  EXPECT_EQ(TKsolveQ(), 307);
  EXPECT_EQ(TKreport(), 106);
  TKclose();
}

INSTANTIATE_TEST_SUITE_P(
    HydFile, DamagedTimes,
    testing::Values(
        Damage{"FirstRecordNotAtZero", [](std::string& f) { putInt(f, timeAt(0), 60); }},
        Damage{"NegativeTime", [](std::string& f) { putInt(f, timeAt(1), -3600); }},
        Damage{"NegativeStep", [](std::string& f) { putInt(f, stepAt(0), -3600); }},
        Damage{"HugeStep", [](std::string& f) { putInt(f, stepAt(0), 2000000000); }},
        Damage{"StepPastTheDuration", [](std::string& f) { putInt(f, stepAt(2), 7200); }},
        // The last instant lies past the duration by one hydraulic step at
        // most: a longer last step, though the next record follows it, is
        // refused.
        Damage{"LastStepLongerThanAHydraulicStep",
               [](std::string& f) {
                 putInt(f, stepAt(2), 7200);
                 putInt(f, timeAt(3), 4 * 3600);
               }},
        Damage{"TimeNotWhereThePreviousStepEnded", [](std::string& f) { putInt(f, timeAt(2), 5400); }},
        Damage{"TimeBeyondTheDuration",
               [](std::string& f) {
                 putInt(f, stepAt(2), 3600);
                 putInt(f, timeAt(3), 4 * 3600);
               }}),
    [](const testing::TestParamInfo<Damage>& damage) { return std::string(damage.param.name); });

TEST(HydFileReadBack, AnUndamagedFileAndARunHaltedEarlyReplayInFull) {
  // The halted run ends with a step of 0 before the duration.
  std::string halted = savedHydraulics();
  putInt(halted, stepAt(2), 0);
  for (const std::string& file : {savedHydraulics(), halted}) {
    const std::string hyd = testutil::writeTemp("whole.hyd", file);
    const std::string inp = testutil::writeTemp("whole.inp", kNetwork);
    ASSERT_EQ(TKopen(inp.c_str(), testutil::tempPath("whole.rpt").c_str(), ""), 0);
    ASSERT_EQ(TKusehydfile(hyd.c_str()), 0);
    EXPECT_EQ(TKsolveQ(), 0);
    EXPECT_EQ(TKreport(), 0);
    TKclose();
  }
}

}  // namespace
