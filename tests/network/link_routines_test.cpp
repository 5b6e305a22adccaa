// The link routines shared by controls, rule actions and the toolkit, the
// tank volume/head relation and pump power.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "hydraulics/hydraulics.h"
#include "network/network.h"
#include "mini_project.h"

using namespace queltah;

namespace {

struct StatusCase {
  uint8_t type;
  int value;
  uint8_t status;
  double setting;
  uint8_t wantStatus;
  double wantSetting;
};

std::ostream& operator<<(std::ostream& os, const StatusCase& c) {
  return os << "type " << int(c.type) << " value " << c.value << " status " << int(c.status);
}

class SetLinkStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SetLinkStatus, OpensClosesOrLeavesAlone) {
  const StatusCase& c = GetParam();
  auto pr = minitest::makeProject(2, 0, 1);
  if (c.type == PUMP) minitest::makePump(*pr, 1);
  else pr->links[1].type = c.type;
  uint8_t status = c.status;
  double setting = c.setting;
  setLinkStatus(*pr, 1, c.value, &status, &setting);
  EXPECT_EQ(status, c.wantStatus);
  EXPECT_EQ(setting, c.wantSetting);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SetLinkStatus,
    ::testing::Values(
        StatusCase{PUMP, 1, CLOSED, 0.0, OPEN, 1.0},        // opening runs at full speed
        StatusCase{PUMP, 0, OPEN, 0.8, CLOSED, 0.0},        // closing stops it
        StatusCase{PRV, 1, CLOSED, 50.0, OPEN, kMissing},   // an opened valve loses its setting
        StatusCase{FCV, 0, ACTIVE, 2.0, CLOSED, kMissing},
        StatusCase{GPV, 0, OPEN, 3.0, CLOSED, 3.0},         // a GPV keeps its curve
        StatusCase{PIPE, 0, OPEN, 120.0, CLOSED, 120.0},    // a pipe keeps its roughness
        StatusCase{PIPE, 2, CLOSED, 120.0, CLOSED, 120.0},  // any other value does nothing
        StatusCase{PUMP, -1, OPEN, 0.7, OPEN, 0.7}));

struct SettingCase {
  uint8_t type;
  double value;
  uint8_t status;
  double setting;
  uint8_t wantStatus;
};

std::ostream& operator<<(std::ostream& os, const SettingCase& c) {
  return os << "type " << int(c.type) << " value " << c.value << " status " << int(c.status);
}

class SetLinkSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(SetLinkSetting, StoresValueAndAdjustsStatus) {
  const SettingCase& c = GetParam();
  auto pr = minitest::makeProject(2, 0, 1);
  if (c.type == PUMP) minitest::makePump(*pr, 1);
  else pr->links[1].type = c.type;
  uint8_t status = c.status;
  double setting = c.setting;
  setLinkSetting(*pr, 1, c.value, &status, &setting);
  EXPECT_EQ(status, c.wantStatus);
  EXPECT_EQ(setting, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SetLinkSetting,
    ::testing::Values(
        SettingCase{PUMP, 0.9, CLOSED, 0.0, OPEN},        // a speed reopens a closed pump
        SettingCase{PUMP, 0.9, XHEAD, 0.0, OPEN},
        SettingCase{PUMP, 0.0, OPEN, 1.0, CLOSED},        // speed 0 closes it
        SettingCase{PUMP, 0.0, CLOSED, 1.0, CLOSED},
        SettingCase{PUMP, 1.2, XFLOW, 1.0, XFLOW},        // an open pump keeps its status
        SettingCase{FCV, 2.5, CLOSED, kMissing, ACTIVE},  // an FCV always becomes active
        SettingCase{PRV, 40.0, CLOSED, kMissing, OPEN},   // a restored valve reopens first
        SettingCase{PRV, 40.0, CLOSED, 30.0, CLOSED},     // a closed valve with a setting stays closed
        SettingCase{TCV, 5.0, ACTIVE, kMissing, ACTIVE},
        SettingCase{PIPE, 90.0, OPEN, 100.0, OPEN}));

TEST(InitialFlow, ClosedPumpAndOtherLinks) {
  auto pr = minitest::makeProject(3, 0, 2);
  pr->links[1].diameter = 2.0;
  minitest::makePump(*pr, 2);
  pr->pumps[1].designFlow = 3.0;
  EXPECT_EQ(initialFlow(*pr, 1, CLOSED, 0.0), 1e-6);
  EXPECT_EQ(initialFlow(*pr, 2, CLOSED, 1.0), 1e-6);
  EXPECT_DOUBLE_EQ(initialFlow(*pr, 1, OPEN, 0.0), 0.7853981635 * 4.0);  // 1 ft/s
  EXPECT_DOUBLE_EQ(initialFlow(*pr, 2, OPEN, 0.5), 1.5);                // speed x design flow
  // Only status 2 counts as closed here.
  EXPECT_DOUBLE_EQ(initialFlow(*pr, 1, TEMPCLOSED, 0.0), 0.7853981635 * 4.0);
}

TEST(TankVolume, CylinderBothWays) {
  auto pr = minitest::makeProject(1, 1, 0);
  TankRecord& t = pr->tanks[1];
  t.area = 50.0;
  t.minHead = 110.0;
  t.minVolume = 200.0;
  EXPECT_DOUBLE_EQ(tankVolume(*pr, 1, 114.0), 200.0 + 4.0 * 50.0);
  EXPECT_DOUBLE_EQ(tankHead(*pr, 1, 200.0 + 4.0 * 50.0), 114.0);
  EXPECT_DOUBLE_EQ(tankVolume(*pr, 1, 108.0), 100.0);  // below the minimum: linear, not clamped
}

TEST(TankVolume, VolumeCurveInUserUnitsClampedAtEnds) {
  auto pr = minitest::makeProject(1, 1, 0);
  pr->unitFactors[HEAD] = 0.5;     // user depth = ft x 0.5
  pr->unitFactors[VOLUME] = 0.25;  // user volume = ft3 x 0.25
  pr->curves.resize(2);
  CurveRecord& c = pr->curves[1];
  c.pointCount = 3;
  c.x = {0.0, 10.0, 20.0};
  c.y = {0.0, 100.0, 400.0};
  TankRecord& t = pr->tanks[1];
  t.volumeCurve = 1;
  pr->nodes[t.node].elevation = 100.0;
  // head 130 ft: depth 15 user units -> 250 user volume -> 1000 ft3
  EXPECT_DOUBLE_EQ(tankVolume(*pr, 1, 130.0), 1000.0);
  EXPECT_DOUBLE_EQ(tankHead(*pr, 1, 1000.0), 130.0);
  // beyond the curve the end points hold
  EXPECT_DOUBLE_EQ(tankVolume(*pr, 1, 200.0), 1600.0);
  EXPECT_DOUBLE_EQ(tankHead(*pr, 1, 5000.0), 140.0);
}

TEST(PumpEnergy, PowerFromHeadGainFlowAndEfficiency) {
  auto pr = minitest::makeProject(2, 0, 2);
  minitest::makePump(*pr, 1);
  pr->links[1].fromNode = 1;
  pr->links[1].toNode = 2;
  pr->nodeHead[1] = 100.0;
  pr->nodeHead[2] = 188.14;
  pr->linkFlow[1] = 1.0;
  pr->specificGravity = 1.0;
  pr->globalEfficiency = 50.0;
  double kw, eff;
  pumpEnergy(*pr, 1, &kw, &eff);
  EXPECT_DOUBLE_EQ(eff, 0.5);
  EXPECT_NEAR(kw, 88.14 / 8.814 / 0.5 * 0.7457, 1e-9);

  // Efficiency from the pump's curve, at the flow in user units; above
  // 100 percent it counts as 1, below 1 percent as 1 percent.
  pr->unitFactors[FLOW] = 2.0;
  pr->curves.resize(2);
  pr->curves[1].pointCount = 2;
  pr->curves[1].x = {0.0, 4.0};
  pr->curves[1].y = {0.0, 160.0};
  pr->pumps[1].efficCurve = 1;
  struct {
    double flow;
    double wantEff;
  } cases[] = {{1.0, 0.8}, {1.5, 1.0}, {0.01, 0.01}, {-1.0, 0.8}};
  for (auto& c : cases) {
    pr->linkFlow[1] = c.flow;
    pumpEnergy(*pr, 1, &kw, &eff);
    EXPECT_DOUBLE_EQ(eff, c.wantEff) << c.flow;
  }
  pr->linkStatus[1] = CLOSED;
  pumpEnergy(*pr, 1, &kw, &eff);
  EXPECT_EQ(kw, 0.0);
  EXPECT_EQ(eff, 0.0);
}

}  // namespace
