// engine_test.cpp - the quality engine's parts on projects built in memory:
// segment arena, chain reversal, tank mixing models, reaction rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "mini_project.h"
#include "network/project.h"
#include "quality/quality.h"

namespace {

using namespace queltah;

std::vector<std::pair<double, double>> chain(const Project& pr, int slot) {
  std::vector<std::pair<double, double>> parcels;
  forEachFromOldest(pr.qual, slot,
                    [&](const SegmentRecord& seg) { parcels.emplace_back(double{seg.volume}, double{seg.conc}); });
  return parcels;
}

// A slot's segments against a deque doing the same: parcels added at the
// newest end, taken from either end, the ends swapped by reversals, through
// one and two segments (the ends alone), across blocks of every size taken
// and given back at both ends as the count rises and falls (the ring keeps
// the sizes of its end blocks); the place count
// kept over all slots is that of their blocks, and an emptied slot's places
// are used again rather than new memory.
TEST(SegmentRings, KeepTheOrderOfTheirParcelsAsTheyGrowAndShrink) {
  auto pr = minitest::makeProject(2, 0, 2);
  Project& p = *pr;
  ASSERT_EQ(openQuality(p), 0);
  std::deque<std::pair<double, double>> model;  // oldest first
  uint32_t random = 7;
  auto next = [&random]() {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % 100;
  };
  size_t widest = 0;
  double x = 0.0;
  for (int round = 0; round < 4; ++round) {
    // Mostly adds, then mostly takes, with reversals all along.
    for (int i = 0; i < 3000; ++i) {
      const uint32_t roll = next();
      SegmentRing& r = p.qual.segments[1];
      if (roll < 3) {
        r.reversed = !r.reversed;
        std::reverse(model.begin(), model.end());
      } else if (roll < (i < 1500 ? 70u : 25u) || model.empty()) {
        x += 1.0;
        addSegment(p, 1, x, -x);
        model.emplace_back(x, -x);
      } else if (roll < 62) {
        dropOldest(p.qual, 1);
        model.pop_front();
      } else {
        dropNewest(p.qual, 1);
        model.pop_back();
      }
      ASSERT_EQ(p.qual.segments[1].count, model.size());
      if (r.count > 2) {
        // The ring's record of its end blocks' sizes.
        ASSERT_EQ(uint32_t{r.headPlaces}, blockLinks(p.qual.arena, r.headBlock).places);
        ASSERT_EQ(uint32_t{r.tailPlaces}, blockLinks(p.qual.arena, r.tailBlock).places);
      }
      if (!model.empty()) {
        ASSERT_EQ(double{oldestSegment(p.qual.segments[1]).volume}, model.front().first);
        ASSERT_EQ(double{newestSegment(p.qual.segments[1]).volume}, model.back().first);
      }
      widest = std::max(widest, slotPlaces(p.qual, 1));
    }
    EXPECT_EQ(chain(p, 1), (std::vector<std::pair<double, double>>(model.begin(), model.end())));
    std::vector<std::pair<double, double>> fromNewest;
    forEachFromNewest(p.qual, 1,
                      [&](const SegmentRecord& seg) { fromNewest.emplace_back(double{seg.volume}, double{seg.conc}); });
    EXPECT_EQ(fromNewest, (std::vector<std::pair<double, double>>(model.rbegin(), model.rend())));
    const size_t held = slotPlaces(p.qual, 1);
    EXPECT_LE(held, 2 * model.size() + 2 * kArenaChunkPlaces) << held << " places for " << model.size();
  }
  EXPECT_GT(widest, 256u);
  addSegment(p, 2, 1.0, 1.0);
  EXPECT_EQ(p.qual.liveSegments, model.size() + 1);
  EXPECT_EQ(p.qual.segmentPlaces, slotPlaces(p.qual, 1) + slotPlaces(p.qual, 2));
  // Emptied, a slot gives its places back, and they serve the next fill.
  for (int i = 0; i < 100; ++i) addSegment(p, 1, 1.0, 1.0);
  ASSERT_GT(slotPlaces(p.qual, 1), 0u);
  clearSegments(p.qual, 1);
  EXPECT_EQ(slotPlaces(p.qual, 1), 0u);
  EXPECT_EQ(p.qual.liveSegments, 1u);
  EXPECT_EQ(p.qual.segmentPlaces, slotPlaces(p.qual, 2));
  const size_t pages = p.qual.arena.pages.size();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3000; ++i) addSegment(p, 1, 1.0, 1.0);
    clearSegments(p.qual, 1);
  }
  EXPECT_EQ(p.qual.arena.pages.size(), pages);
  EXPECT_EQ(closeQuality(p), 0);
}

TEST(SegmentRings, AGrowthWithoutMemoryLeavesTheSegmentOut) {
  auto pr = minitest::makeProject(2, 0, 1);
  ASSERT_EQ(openQuality(*pr), 0);
  for (double v : {1.0, 2.0}) addSegment(*pr, 1, v, v);
  EXPECT_FALSE(pr->qual.qualityOutOfMemory);
  pr->qual.placeLimit = pr->qual.segmentPlaces;
  addSegment(*pr, 1, 3.0, 3.0);
  EXPECT_TRUE(pr->qual.qualityOutOfMemory);
  EXPECT_EQ(chain(*pr, 1), (std::vector<std::pair<double, double>>{{1.0, 1.0}, {2.0, 2.0}}));
}

struct ReorientCase {
  double flow;
  char direction;
  bool reversed;
};

TEST(Segments, ReorientFollowsTheSignOfTheFlow) {
  const ReorientCase cases[] = {{2.0, '+', false}, {-2.0, '-', true}, {0.0, '+', false}};
  for (const ReorientCase& c : cases) {
    SCOPED_TRACE(c.flow);
    auto pr = minitest::makeProject(2, 0, 1);
    pr->links[1].fromNode = 1;
    pr->links[1].toNode = 2;
    ASSERT_EQ(openQuality(*pr), 0);
    pr->qual.flowDirection[1] = '+';
    for (double v : {1.0, 2.0, 3.0}) addSegment(*pr, 1, v, 10.0 * v);
    pr->linkFlow[1] = c.flow;
    reorientSegments(*pr);
    EXPECT_EQ(pr->qual.flowDirection[1], c.direction);
    std::vector<std::pair<double, double>> expected = {{1.0, 10.0}, {2.0, 20.0}, {3.0, 30.0}};
    if (c.reversed) expected = {{3.0, 30.0}, {2.0, 20.0}, {1.0, 10.0}};
    EXPECT_EQ(chain(*pr, 1), expected);
    EXPECT_EQ(double{oldestSegment(pr->qual.segments[1]).volume}, expected.front().first);
    EXPECT_EQ(double{newestSegment(pr->qual.segments[1]).volume}, expected.back().first);
    // The next parcel joins at the new upstream end.
    addSegment(*pr, 1, 4.0, 40.0);
    expected.emplace_back(4.0, 40.0);
    EXPECT_EQ(chain(*pr, 1), expected);
  }
}

TEST(Segments, InitialSegmentationTakesTheDownstreamQuality) {
  auto pr = minitest::makeProject(2, 2, 2);
  Project& p = *pr;
  p.links[1].fromNode = 1;  // J1 - S1, flowing back towards J1
  p.links[1].toNode = 3;
  p.links[2].fromNode = 2;  // J2 - S2, flowing into S2
  p.links[2].toNode = 4;
  p.links[1].length = p.links[2].length = 100.0;
  p.linkFlow = {0.0, -1.0, 1.0};
  p.nodeQuality = {0.0, 5.0, 6.0, 7.0, 8.0};
  p.tanks[1].quality = 70.0;
  p.tanks[2].quality = 80.0;
  p.tanks[2].volume = 1000.0;
  p.tanks[2].mixModel = MIX_2COMP;
  p.tanks[2].mixZoneVolume = 300.0;
  ASSERT_EQ(openQuality(p), 0);
  initSegments(p);
  const double v = 0.785398 * 100.0;
  EXPECT_EQ(chain(p, 1), (std::vector<std::pair<double, double>>{{v, 5.0}}));
  EXPECT_EQ(chain(p, 2), (std::vector<std::pair<double, double>>{{v, 80.0}})) << "a tank gives its own quality";
  EXPECT_EQ(chain(p, 3).size(), 0u) << "a mixed tank has no segments";
  EXPECT_EQ(chain(p, 4), (std::vector<std::pair<double, double>>{{700.0, 80.0}, {300.0, 80.0}}));
}

TEST(Segments, AverageLinkQuality) {
  auto pr = minitest::makeProject(2, 0, 1);
  Project& p = *pr;
  p.links[1].fromNode = 1;
  p.links[1].toNode = 2;
  p.nodeQuality = {0.0, 1.0, 4.0};
  p.qualityType = QUAL_CHEM;
  ASSERT_EQ(openQuality(p), 0);
  EXPECT_EQ(averageLinkQuality(p, 1), 2.5) << "no segments: mean of the end nodes";
  addSegment(p, 1, 100.0, 1.0);
  addSegment(p, 1, 300.0, 3.0);
  EXPECT_EQ(averageLinkQuality(p, 1), 2.5);
  oldestSegment(p.qual.segments[1]).volume = 300.0;
  EXPECT_EQ(averageLinkQuality(p, 1), 2.0);
  p.qualityType = QUAL_NONE;
  EXPECT_EQ(averageLinkQuality(p, 1), 0.0);
}

// Two quality steps of 300 s through a link carrying 1 cfs from J1, the
// trace node, to J2: water released into a link of length 0 arrives in
// the next step, a link of 1000 ft3 holds it back longer.
TEST(Segments, ZeroLengthLinkPassesWaterWithinOneStep) {
  for (double length : {0.0, 1000.0 / 0.785398}) {
    SCOPED_TRACE(length);
    auto pr = minitest::makeProject(2, 0, 1);
    Project& p = *pr;
    p.links[1].fromNode = 1;
    p.links[1].toNode = 2;
    p.links[1].length = length;
    p.linkFlow[1] = 1.0;
    p.nodeDemand = {0.0, -1.0, 1.0};
    p.qualityType = QUAL_TRACE;
    p.traceNode = 1;
    p.qualStep = 300;
    p.qualityTolerance = 0.01;
    ASSERT_EQ(openQuality(p), 0);
    initQuality(p);
    initSegments(p);
    transport(p, 600);
    EXPECT_EQ(p.nodeQuality[2], length == 0.0 ? 100.0 : 0.0);
    EXPECT_EQ(p.nodeQuality[1], 100.0);
  }
}

// ---------------------------------------------------------------- tanks

struct TankStep {
  double vin, cin, vnet;
  double quality;  // expected node quality after the step
};

struct MixCase {
  const char* name;
  uint8_t model;
  std::vector<TankStep> steps;
};

// A 1000 ft3 tank at 1.0 with a mixing zone of 100 ft3, steps of 1 s.
TEST(TankMixing, EachModelOnASmallTank) {
  const MixCase cases[] = {
      {"mixed", MIX_MIXED,
       {{100, 2, 100, 1200.0 / 1100.0},
        {0, 0, -550, 1200.0 / 1100.0}}},  // no inflow: its own concentration
      {"2comp", MIX_2COMP,
       {{100, 2, 100, 1.5},                           // zone 100 at 1.5, ambient 1000 at 1.05
        {0, 0, -200, (150.0 + 1.05 * 200) / 300},     // 200 drawn from the ambient zone
        {0, 0, -800, (120.0 + 1.05 * 800) / 900},     // the ambient zone empties
        {0, 0, -50, (120.0 + 1.05 * 800) / 900}}},    // then only the zone drains
      {"2comp_still", MIX_2COMP,
       {{0, 0, 0, 1.0},                            // no net flow keeps both zones
        {100, 3, -100, (100.0 + 300 + 100) / 300}}},  // 100 drawn from the ambient zone
      {"fifo", MIX_FIFO,
       {{600, 2, 0, 1.0},                  // the oldest water leaves first
        {0, 0, -500, (400.0 + 200) / 500},  // the rest of it, then new water
        {0, 0, -600, 2.0}}},               // more than is left: the last parcel supplies it
      {"lifo", MIX_LIFO,
       {{100, 2, 100, 2.0},                 // a new top layer
        {0, 0, -50, 2.0},                   // drained from the top
        {0, 0, -100, (100.0 + 50) / 100},   // the top empties into the bottom
        {100, 3, -100, (100.0 + 300) / 200}}},  // drained water mixed with the flow-through
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto pr = minitest::makeProject(0, 1, 0);
    Project& p = *pr;
    TankRecord& tank = p.tanks[1];
    tank.initVolume = 1000.0;
    tank.mixModel = c.model;
    tank.mixZoneVolume = 100.0;
    p.nodes[1].initQuality = 1.0;
    p.qualityType = QUAL_CHEM;
    p.qualityTolerance = 0.01;
    ASSERT_EQ(openQuality(p), 0);
    initQuality(p);
    initSegments(p);
    double volume = 1000.0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const TankStep& s = c.steps[i];
      p.qual.volumeIn[1] = s.vin;
      p.qual.massIn[1] = s.vin * s.cin;
      p.nodeDemand[1] = s.vnet;
      updateTanks(p, 1.0);
      volume = std::max(0.0, volume + s.vnet);
      EXPECT_NEAR(p.nodeQuality[1], s.quality, 1.0e-12);
      EXPECT_EQ(tank.quality, p.nodeQuality[1]);
      EXPECT_DOUBLE_EQ(tank.volume, volume);
    }
  }
}

// Standing water in a tank ages by the step in every model.
TEST(TankMixing, StillWaterAgesInEveryModel) {
  for (uint8_t model : {MIX_MIXED, MIX_2COMP, MIX_FIFO, MIX_LIFO}) {
    SCOPED_TRACE(int(model));
    auto pr = minitest::makeProject(0, 1, 0);
    Project& p = *pr;
    p.tanks[1].initVolume = 500.0;
    p.tanks[1].mixModel = model;
    p.tanks[1].mixZoneVolume = 100.0;
    p.nodes[1].initQuality = 2.0;
    p.qualityType = QUAL_AGE;
    ASSERT_EQ(openQuality(p), 0);
    initQuality(p);
    ASSERT_TRUE(p.reactionsPresent);
    initSegments(p);
    for (int step = 0; step < 3; ++step) updateTanks(p, 1800.0);
    EXPECT_DOUBLE_EQ(p.nodeQuality[1], 3.5);
    EXPECT_DOUBLE_EQ(p.tanks[1].volume, 500.0);
  }
}

TEST(TankMixing, ReservoirKeepsItsInitialQuality) {
  auto pr = minitest::makeProject(0, 1, 0);
  Project& p = *pr;
  p.tanks[1].area = 0.0;
  p.nodes[1].initQuality = 3.0;
  p.nodeQuality[1] = 9.0;
  p.qual.volumeIn.assign(2, 50.0);
  p.qual.massIn.assign(2, 500.0);
  updateTanks(p, 1.0);
  EXPECT_EQ(p.nodeQuality[1], 3.0);
}

// ---------------------------------------------------------------- rates

struct BulkCase {
  const char* name;
  double order, limit, c, kb;
  double rate;
};

TEST(Reactions, BulkRate) {
  const BulkCase cases[] = {
      {"zero order ignores the concentration", 0, 0, 5.0, -0.1, -0.1},
      {"zero order at zero concentration", 0, 0, 0.0, -0.1, -0.1},
      {"first order", 1, 0, 2.0, -0.1, -0.2},
      {"first order below a decay limit", 1, 3.0, 2.0, -0.1, 0.0},
      {"first order above a decay limit", 1, 1.0, 2.0, -0.1, -0.1},
      {"first order below a growth limit", 1, 3.0, 2.0, 0.1, 0.1},
      {"negative potential", 1, 0, -1.0, -0.1, 0.0},
      {"second order", 2, 0, 2.0, -0.1, -0.4},
      {"order 1.5", 1.5, 0, 4.0, -0.1, -0.8},
      {"order 1.5 of a negative concentration", 1.5, 0, -4.0, -0.1, 0.0},
      {"Michaelis-Menten", -1, 2.0, 1.0, -0.1, -0.1},
      {"Michaelis-Menten at the pole", -1, 2.0, 2.0, -0.1, -0.1 * 2.0 / 1.0e-6},
  };
  Project p;
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    p.limitingConc = c.limit;
    const double rate = bulkRate(p, c.c, c.kb, c.order);
    EXPECT_TRUE(std::isfinite(rate));
    EXPECT_NEAR(rate, c.rate, 1.0e-12 * std::max(1.0, std::fabs(c.rate)));
  }
}

TEST(Reactions, RateUnitFactor) {
  EXPECT_EQ(rateUnitFactor(1.0), 1.0);
  EXPECT_DOUBLE_EQ(rateUnitFactor(2.0), 1.0 / 28.317);
  EXPECT_DOUBLE_EQ(rateUnitFactor(0.0), 28.317);
  EXPECT_DOUBLE_EQ(rateUnitFactor(-1.0), 28.317) << "a negative order counts as 0";
}

// A 0.5 ft pipe; without diffusivity zero-order wall kinetics are bounded
// only by the wall coefficient.
TEST(Reactions, WallRateLimits) {
  auto pr = minitest::makeProject(2, 0, 1);
  Project& p = *pr;
  p.links[1].diameter = 0.5;
  p.links[1].length = 1000.0;
  p.links[1].wallCoeff = -0.2;
  p.wallOrder = 0.0;
  p.qual.schmidtNumber = 0.0;
  const double kf = wallRateCoefficient(p, 1);
  EXPECT_EQ(kf, 1.0e10);
  EXPECT_DOUBLE_EQ(wallRate(p, 1.0, 0.5, -0.2, kf), -0.2 * 4.0 / 0.5);
  // A slow mass transfer is the limit instead.
  EXPECT_DOUBLE_EQ(wallRate(p, 1.0, 0.5, -0.2, 1.0e-6), -1.0e-6 * 4.0 / 0.5);
  EXPECT_EQ(wallRate(p, 1.0, 0.5, 0.0, kf), 0.0);
  EXPECT_EQ(wallRate(p, 1.0, 0.0, -0.2, kf), 0.0);

  // First order with mass transfer: still water (Re < 1) gives Sh = 2; the
  // rate approaches the transfer limit for a fast wall and the wall
  // coefficient for a slow one.
  p.wallOrder = 1.0;
  p.viscosity = 1.1e-5;
  p.diffusivity = 1.3e-8;
  p.qual.schmidtNumber = p.viscosity / p.diffusivity;
  p.linkFlow[1] = 0.0;
  const double transfer = 4.0 / 0.5 * (2.0 * p.diffusivity / 0.5);
  p.links[1].wallCoeff = -1.0e3;
  EXPECT_NEAR(wallRateCoefficient(p, 1), -transfer, 1.0e-6 * transfer);
  p.links[1].wallCoeff = -1.0e-12;
  EXPECT_NEAR(wallRateCoefficient(p, 1), -4.0 / 0.5 * 1.0e-12, 1.0e-3 * 4.0 / 0.5 * 1.0e-12);
  EXPECT_DOUBLE_EQ(wallRate(p, 2.0, 0.5, -1.0e-12, 3.0), 6.0);

  // Re of exactly 2300 is turbulent.
  p.links[1].wallCoeff = -1.0e3;
  double q = 2300.0 * p.viscosity * 0.7853981635 * 0.5;
  auto reynolds = [&p](double flow) { return (flow / (0.7853981635 * 0.5 * 0.5)) * 0.5 / p.viscosity; };
  for (int i = 0; i < 8 && reynolds(q) != 2300.0; ++i) q = std::nextafter(q, reynolds(q) < 2300.0 ? 1.0 : 0.0);
  ASSERT_EQ(reynolds(q), 2300.0);
  p.linkFlow[1] = q;
  const double turbulent = 0.0149 * std::pow(2300.0, 0.88) * std::pow(p.qual.schmidtNumber, 0.333);
  const double limit = 4.0 / 0.5 * turbulent * p.diffusivity / 0.5;
  EXPECT_NEAR(wallRateCoefficient(p, 1), -limit, 1.0e-6 * limit);
}

TEST(Reactions, PresenceByQualityType) {
  auto pr = minitest::makeProject(1, 1, 1);
  Project& p = *pr;
  const struct {
    uint8_t type;
    double pipeBulk, tankBulk;
    bool present;
  } cases[] = {
      {QUAL_CHEM, 0, 0, false}, {QUAL_CHEM, -1, 0, true}, {QUAL_CHEM, 0, -1, true},
      {QUAL_AGE, 0, 0, true},   {QUAL_TRACE, -1, -1, false},
  };
  for (const auto& c : cases) {
    p.qualityType = c.type;
    p.links[1].bulkCoeff = c.pipeBulk;
    p.tanks[1].bulkCoeff = c.tankBulk;
    EXPECT_EQ(reactionsPresent(p), c.present) << int(c.type) << " " << c.pipeBulk << " " << c.tankBulk;
  }
  p.qualityType = QUAL_CHEM;
  p.tanks[1].bulkCoeff = 0.0;
  p.links[1].bulkCoeff = -1.0;
  p.links[1].type = PUMP;
  EXPECT_FALSE(reactionsPresent(p)) << "only pipes react";
}

}  // namespace

namespace {

// Bits of a double, so that a failure shows what differs.
uint64_t bitsOf(double x) {
  uint64_t b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

}  // namespace

// Ages added on demand are the very doubles of adding every step in turn:
// across binary orders of magnitude, near their edges, below and above the
// summed range, with increments that fall halfway between two places, read
// after long and short gaps, and across the restarts of the log.
TEST(WaterAge, OnDemandAgesAreTheBitsOfAddingEveryStep) {
  auto pr = minitest::makeProject(2, 0, 1);
  Project& p = *pr;
  ASSERT_EQ(openQuality(p), 0);
  resetAgeLog(p.qual, true);
  const double starts[] = {0.0,
                           1.0e-9,
                           0x1p-12,
                           std::nextafter(0x1p-11, 0.0),
                           0.3,
                           std::nextafter(1.0, 0.0),
                           1.0,
                           20.848136,
                           std::nextafter(32.0, 0.0),
                           1000.0,
                           std::nextafter(0x1p21, 0.0),
                           0x1p21,
                           5.0e7,
                           -3.0};
  // Segments of link 1: one read on demand only, one brought up to date
  // now and then, and the value of adding every step in turn.
  struct Tracked {
    uint32_t read, kept;  // places in link 1 from its oldest
    double literal;
  };
  std::vector<Tracked> tracked;
  uint32_t random = 12345;
  auto next = [&random]() {
    random = random * 1103515245u + 12345u;
    return random >> 8;
  };
  bool sawHalfway = false;
  for (int step = 0; step < 6000; ++step) {
    // New segments join along the way, from every start value.
    if (step % 500 == 0) {
      for (double c : starts) {
        addSegment(p, 1, 1.0, c);
        const uint32_t read = p.qual.segments[1].count - 1;
        addSegment(p, 1, 1.0, c);
        tracked.push_back({read, p.qual.segments[1].count - 1, c});
      }
    }
    // Mostly steps of a few seconds, some long ones, and some increments
    // that lie halfway between two places of [1, 2) or [16, 32).
    double hours = 0.0;
    const uint32_t kind = next() % 20;
    if (kind == 0) hours = 1.5 * 0x1p-52;
    else if (kind == 1) hours = 3.5 * 0x1p-48;
    else if (kind < 4) hours = static_cast<double>(next() % 3600 + 1) * (1.0 / 3600.0);
    else hours = static_cast<double>(next() % 60 + 1) * (1.0 / 3600.0);
    ASSERT_TRUE(recordAgeStep(p, hours));
    for (Tracked& t : tracked) t.literal = t.literal + hours;
    if (step % 97 == 0 || step % 1000 == 999) {
      for (Tracked& t : tracked) {
        if (next() % 3 == 0) bringUpToDate(p.qual, segmentFromOldest(p.qual, 1, t.kept));
      }
    }
    if (step % 250 == 249) {
      for (const Tracked& t : tracked) {
        ASSERT_EQ(bitsOf(agedConc(p.qual, segmentFromOldest(p.qual, 1, t.read))), bitsOf(t.literal))
            << "step " << step << " literal " << t.literal;
        ASSERT_EQ(bitsOf(agedConc(p.qual, segmentFromOldest(p.qual, 1, t.kept))), bitsOf(t.literal))
            << "step " << step << " literal " << t.literal;
      }
      for (const AgeBinade& b : p.qual.ageLog.binades) sawHalfway = sawHalfway || (b.active && !b.exact);
    }
    EXPECT_LE(p.qual.ageLog.steps, kAgeLogSteps);
  }
  EXPECT_TRUE(sawHalfway) << "halfway increments send a binade to step-by-step adding";
  EXPECT_EQ(closeQuality(p), 0);
}
