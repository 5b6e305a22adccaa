// reactions.cpp - bulk and wall reactions in pipes, reactions and mixing in
// tanks, and the water-quality sources.
#include <algorithm>
#include <cmath>

#include "quality/quality.h"

namespace queltah {

namespace {

// Zero counts as positive, so a zero coefficient or difference still gets a usable sign for the
// products and the floor in bulkRate.
double sgn(double x) { return x < 0.0 ? -1.0 : 1.0; }

// During transport hydTime is already the end of the period being replayed, since runQuality
// leaves it at ht + hs. The mass totals therefore start with the first period that ends at or
// after reportStart.
bool measuring(const Project& pr) { return pr.hydTime >= pr.reportStart; }

// New concentration of one pipe segment of volume v after dt seconds.
double pipeReaction(Project& pr, int k, double c, double v, double dt) {
  if (pr.qualityType == QUAL_AGE) return c + dt * (1.0 / 3600.0);
  const LinkRecord& link = pr.links[k];
  const double rb = bulkRate(pr, c, link.bulkCoeff, pr.bulkOrder) * pr.qual.bulkRateFactor;
  // The last argument was computed for the current hydraulic period by computeWallRates; its
  // meaning depends on wallOrder, and wallRate tells the cases apart.
  const double rw = wallRate(pr, c, link.diameter, link.wallCoeff, pr.qual.linkWallRate[k]);
  const double dcb = rb * dt;
  const double dcw = rw * dt;
  // Absolute changes are summed, so growth in one segment does not cancel decay in another.
  if (measuring(pr)) {
    pr.qual.massReactedBulk += std::fabs(dcb) * v;
    pr.qual.massReactedWall += std::fabs(dcw) * v;
  }
  return std::max(0.0, c + dcb + dcw);
}

// Concentration of a tank's water, or of one of its segments, after dt seconds. The mixing models
// call it before they move any water, so reactions act on the volumes held at the start of the
// step.
double tankReaction(Project& pr, double c, double v, double kb, double dt) {
  if (!pr.reactionsPresent) return c;
  if (pr.qualityType == QUAL_AGE) return c + dt * (1.0 / 3600.0);
  const double dc = bulkRate(pr, c, kb, pr.tankOrder) * pr.qual.tankRateFactor * dt;
  if (measuring(pr)) pr.qual.massReactedTank += std::fabs(dc) * v;
  return std::max(0.0, c + dc);
}

// What one step brings into a tank: net volume, link inflow and its quality.
struct TankInflow {
  double vnet;
  double vin;
  // 0 when vin is 0, so test vin before mixing with it.
  double cin;
};

// Complete mixing: the whole inflow is blended with the starting volume, not just the net gain,
// because the outflow leaves already mixed. With 300 at 1.0 and an inflow of 100 at 3.0 the result
// is (300 + 300) / 400 = 1.5.
void mixMixed(Project& pr, TankRecord& tank, const TankInflow& in, double dt) {
  double c = tankReaction(pr, tank.quality, tank.volume, tank.bulkCoeff, dt);
  const double v0 = tank.volume;
  tank.volume += in.vnet;  // no lower bound in this model
  // A mean can not exceed the larger of its parts; the cap keeps rounding from pushing it above.
  const double cmax = std::max(c, in.cin);
  if (in.vin > 0.0) c = (c * v0 + in.cin * in.vin) / (v0 + in.vin);
  c = std::min(c, cmax);
  c = std::max(c, 0.0);
  tank.quality = c;
  pr.nodeQuality[tank.node] = tank.quality;
}

// Mixing zone = newest segment, ambient zone = oldest.
void mix2Comp(Project& pr, TankRecord& tank, int s, const TankInflow& in, double dt) {
  // No segment is added or dropped below, so both pointers into the ring stay valid to the end.
  SegmentRing& r = pr.qual.segments[s];
  if (r.count == 0) return;
  SegmentRecord* z = &newestSegment(r);
  SegmentRecord* a = &oldestSegment(r);
  z->conc = tankReaction(pr, z->conc, z->volume, tank.bulkCoeff, dt);
  a->conc = tankReaction(pr, a->conc, a->volume, tank.bulkCoeff, dt);
  const double vmax = tank.mixZoneVolume;
  const double vnet = in.vnet;
  double vt = 0.0;
  if (vnet > 0.0) {
    // Filling: what does not fit in the mixing zone spills into the ambient zone, at the
    // concentration reached after the inflow is mixed in. With vmax 100, a zone of 90 and vnet 30,
    // vt is 20.
    vt = std::max(0.0, z->volume + vnet - vmax);
    if (in.vin > 0.0) z->conc = (z->conc * z->volume + in.cin * in.vin) / (z->volume + in.vin);
    if (vt > 0.0) a->conc = (a->conc * a->volume + z->conc * vt) / (a->volume + vt);
  } else if (vnet < 0.0) {
    // Draining: the ambient zone feeds the mixing zone as far as its volume goes, and that water
    // joins the blend.
    if (a->volume > 0.0) vt = lesser(a->volume, -vnet);
    if (in.vin + vt > 0.0) {
      z->conc = (z->conc * z->volume + in.cin * in.vin + a->conc * vt) / (z->volume + in.vin + vt);
    }
  }
  if (vt > 0.0) {
    z->volume = vmax;
    if (vnet > 0.0) a->volume += vt;
    else a->volume = std::max(0.0, a->volume - vt);
  } else if (vnet != 0.0) {
    // With no net flow the zones keep their volumes: emptying the ambient
    // zone here would lose its water while the tank's volume stays.
    z->volume = std::min(z->volume + vnet, vmax);
    z->volume = greater(0.0, z->volume);
    a->volume = 0.0;
  }
  tank.volume = std::max(0.0, tank.volume + vnet);
  // Water leaves through the mixing zone, so its concentration stands for the tank.
  tank.quality = z->conc;
  pr.nodeQuality[tank.node] = tank.quality;
}

// Plug flow: the outflow is taken from the oldest segments first and the inflow is appended
// afterwards, so water entering in this step can not leave in it.
void mixFifo(Project& pr, TankRecord& tank, int s, const TankInflow& in, double dt) {
  QualityEngine& q = pr.qual;
  SegmentRing& r = q.segments[s];
  if (r.count == 0) return;
  if (pr.reactionsPresent) {
    forEachFromOldest(q, s, [&](SegmentRecord& seg) {
      seg.conc = tankReaction(pr, seg.conc, seg.volume, tank.bulkCoeff, dt);
    });
  }
  tank.volume = std::max(0.0, tank.volume + in.vnet);

  // vnet is inflow less outflow, so a vin of 50 with a vnet of -20 gives 70 leaving.
  double vout = in.vin - in.vnet;
  double vsum = 0.0, csum = 0.0;
  while (vout > 0.0) {
    // Taken anew in each pass, because dropOldest changes which segment is the oldest.
    SegmentRecord& seg = oldestSegment(r);
    // The last segment supplies any excess at its own concentration.
    const bool last = r.count == 1;
    double vseg = last ? vout : lesser(seg.volume, vout);
    // The outflow's quality is the volume-weighted mean of what is drawn. From 30 at 1.0 followed
    // by 100 at 2.0, an outflow of 50 empties the first, leaves 80 in the second and gives (30 +
    // 40) / 50 = 1.4.
    vsum += vseg;
    csum += seg.conc * vseg;
    vout -= vseg;
    if (vout >= 0.0 && vseg >= seg.volume) {
      if (!last) dropOldest(q, s);  // the last remaining segment is never released
    } else {
      seg.volume -= vseg;
    }
  }
  // Without outflow the tank shows the water that would leave next.
  tank.quality = vsum > 0.0 ? csum / vsum : oldestSegment(r).conc;
  pr.nodeQuality[tank.node] = tank.quality;

  if (in.vin > 0.0) {
    SegmentRecord& newest = newestSegment(r);
    // Inflow close enough in quality only enlarges the newest segment, whose concentration stays
    // as it is; this keeps steady inflow from adding a segment in every step.
    if (std::fabs(newest.conc - in.cin) < pr.qualityTolerance) {
      newest.volume += in.vin;
    } else {
      // On lack of memory nothing is stored and qualityOutOfMemory is set, which nextQuality and
      // stepQuality turn into an error.
      addSegment(pr, s, in.vin, in.cin);
    }
  }
}

// The ring's newest end is the top, its oldest the bottom.
void mixLifo(Project& pr, TankRecord& tank, int s, int n, const TankInflow& in, double dt) {
  // Stacked storage: water is added and drawn at the top only. When filling, the outflow is taken
  // to be inflow passing through, so just the net volume changes the stack.
  QualityEngine& q = pr.qual;
  SegmentRing& r = q.segments[s];
  if (r.count == 0) return;
  if (pr.reactionsPresent) {
    forEachFromNewest(q, s, [&](SegmentRecord& seg) {
      seg.conc = tankReaction(pr, seg.conc, seg.volume, tank.bulkCoeff, dt);
    });
  }
  tank.volume = std::max(0.0, tank.volume + in.vnet);
  tank.quality = newestSegment(r).conc;

  if (in.vnet > 0.0) {
    // Only the net inflow is stored, at the inflow concentration.
    SegmentRecord& top = newestSegment(r);
    if (std::fabs(top.conc - in.cin) < pr.qualityTolerance) {
      top.volume += in.vnet;
    } else {
      addSegment(pr, s, in.vnet, in.cin);  // the new top; out of memory, the old one stays
    }
    // Read again through the ring, as addSegment may have put a new segment on top.
    tank.quality = newestSegment(r).conc;
  } else if (in.vnet < 0.0) {
    double vr = -in.vnet;
    double vsum = 0.0, csum = 0.0;
    while (vr > 0.0) {
      SegmentRecord& seg = newestSegment(r);
      const bool bottom = r.count == 1;
      double vseg = bottom ? vr : lesser(seg.volume, vr);
      vsum += vseg;
      csum += seg.conc * vseg;
      vr -= vseg;
      if (vr >= 0.0 && vseg >= seg.volume) {
        if (!bottom) dropNewest(q, s);
      } else {
        seg.volume -= vseg;
      }
    }
    // The water that leaves is the drained top mixed with the flow-through.
    tank.quality = (csum + q.massIn[n]) / (vsum + in.vin);
  }
  pr.nodeQuality[tank.node] = tank.quality;
}

}  // namespace

// Brings a rate coefficient of the given order from litres to cubic feet. Order 0 gives 28.317,
// order 1 gives 1 and order 2 gives 1 / 28.317; a negative order, the Michaelis-Menten case,
// counts as 0.
double rateUnitFactor(double order) {
  if (order == 1.0) return 1.0;
  if (order < 0.0) order = 0.0;
  return 1.0 / std::pow(28.317, order - 1.0);  // litres per ft3
}

// initQuality stores the answer in pr.reactionsPresent, which lets tankReaction and the
// computation of wall rates be skipped. One nonzero coefficient is enough; valves and pumps do not
// count.
bool reactionsPresent(const Project& pr) {
  switch (pr.qualityType) {
    case QUAL_TRACE: return false;
    case QUAL_AGE: return true;
    case QUAL_CHEM:
      for (int k = 1; k <= pr.linkCount; ++k) {
        const LinkRecord& link = pr.links[k];
        if (link.type <= PIPE && (link.bulkCoeff != 0.0 || link.wallCoeff != 0.0)) return true;
      }
      for (int i = 1; i <= pr.tankCount; ++i) {
        if (pr.tanks[i].bulkCoeff != 0.0) return true;
      }
      return false;
    default: return false;
  }
}

// Signed rate: a positive kb means growth, a negative one decay. The potential is never negative,
// so the sign of the result is that of kb.
double bulkRate(const Project& pr, double c, double kb, double order) {
  double potential = 0.0;
  if (order == 0.0) {
    potential = 1.0;
  } else if (order < 0.0) {
    // Michaelis-Menten form.
    double c1 = pr.limitingConc + sgn(kb) * c;
    // For decay c1 falls to 0 as c nears limitingConc; the floor prevents a division by zero and
    // keeps the sign.
    if (std::fabs(c1) < 1.0e-6) c1 = sgn(c1) * 1.0e-6;
    potential = c / c1;
  } else {
    // The limit is a ceiling for growth and a floor for decay. With kb negative, a limit of 2 and
    // c of 5 the potential is 3; at c below 2 it is 0 and the reaction stops.
    double c1 = pr.limitingConc == 0.0 ? c : std::max(0.0, sgn(kb) * (pr.limitingConc - c));
    if (order == 1.0) potential = c1;
    else if (order == 2.0) potential = c1 * c;
    else potential = c1 * std::pow(std::max(0.0, c), order - 1.0);
  }
  if (potential < 0.0) potential = 0.0;
  return kb * potential;
}

double wallRate(const Project& pr, double c, double d, double kw, double kf) {
  if (kw == 0.0 || d == 0.0) return 0.0;
  // For any order but 0, kf is the complete rate constant from wallRateCoefficient, with sign and
  // 4 / d included.
  if (pr.wallOrder != 0.0) return c * kf;
  const double a = sgn(kw) * c * kf;  // mass-transfer limit
  // An order 0 coefficient is per wall area, so the length factor enters twice. The slower of
  // transfer and reaction governs, and 4 / d is the wall area per volume of a pipe.
  const double b = kw * pr.unitFactors[ELEVATION] * pr.unitFactors[ELEVATION];
  return (std::fabs(a) < std::fabs(b) ? a : b) * 4.0 / d;
}

// For wallOrder 0 the result is the mass-transfer coefficient alone; otherwise it is the combined
// rate constant that wallRate multiplies by c.
double wallRateCoefficient(const Project& pr, int k) {
  const LinkRecord& link = pr.links[k];
  const double d = link.diameter;
  if (d <= 0.0) return 0.0;
  const double ufe = pr.unitFactors[ELEVATION];
  const double schmidt = pr.qual.schmidtNumber;
  if (schmidt == 0.0) {
    // Without diffusivity, transfer sets no limit: the huge value makes wallRate choose the
    // reaction term, except at c = 0, where the rate stays 0.
    return pr.wallOrder == 0.0 ? 1.0e10 : (4.0 / d) * link.wallCoeff / ufe;
  }
  // Reynolds number; 0.7853981635 is pi / 4, so the quotient in brackets is the velocity.
  const double re = (std::fabs(pr.linkFlow[k]) / (0.7853981635 * d * d)) * d / pr.viscosity;
  double sh = 0.0;
  if (re < 1.0) {
    sh = 2.0;
  } else if (re >= 2300.0) {
    sh = 0.0149 * std::pow(re, 0.88) * std::pow(schmidt, 0.333);
  } else {
    // Laminar flow: transfer also depends on the ratio of diameter to length.
    const double y = (d / link.length) * schmidt * re;
    sh = 3.65 + 0.0668 * y / (1.0 + 0.04 * std::pow(y, 0.667));
  }
  const double kf = sh * pr.diffusivity / d;
  if (pr.wallOrder == 0.0) return kf;
  const double kw = link.wallCoeff / ufe;
  // Transfer and reaction act in series, so the slower dominates: kw = -1 and kf = 3 give -0.75
  // before 4 / d. The absolute value keeps the divisor positive while kw keeps its sign.
  return (4.0 / d) * kw * kf / (kf + std::fabs(kw));
}

// Run for each hydraulic period before its transport, because the transfer coefficients depend on
// the flow.
void computeWallRates(Project& pr) {
  for (int k = 1; k <= pr.linkCount; ++k) {
    pr.qual.linkWallRate[k] = pr.links[k].wallCoeff == 0.0 ? 0.0 : wallRateCoefficient(pr, k);
    pr.qual.linkReactionRate[k] = 0.0;
  }
}

void reactPipes(Project& pr, double dt) {
  QualityEngine& q = pr.qual;
  // Links of length 0 are not in the list: they keep their last rate.
  if (pr.qualityType == QUAL_AGE) {
    // Every parcel ages by the step; the rate stays 0.
    const double hours = dt * (1.0 / 3600.0);
    // When recordAgeStep fails it has not logged this step, only brought the segments up to date
    // with the earlier ones, so control falls through and the step is added directly below.
    if (q.ageLog.lazy && recordAgeStep(pr, hours)) {
      // Logged for the segments of links with a length; the others do not age.
      for (int32_t k : q.stillLinks) {
        // Marking the new step as already taken keeps agedConc from adding it. This has to follow
        // recordAgeStep, which raises the count, and has to be done in every logged step.
        forEachFromOldest(q, k, [&](SegmentRecord& seg) { seg.agedSteps = q.ageLog.steps; });
      }
      for (int32_t k : q.reactingLinks) q.linkReactionRate[k] = 0.0;
      return;
    }
    for (int32_t k : q.reactingLinks) {
      forEachFromOldest(q, k, [&](SegmentRecord& seg) { seg.conc = seg.conc + hours; });
      q.linkReactionRate[k] = 0.0;
    }
    return;
  }
  for (int32_t k : q.reactingLinks) {
    const SegmentRing& r = q.segments[k];
    if (r.count == 0) {
      q.linkReactionRate[k] = 0.0;
      continue;
    }
    double rsum = 0.0, w = 0.0;
    forEachFromOldest(q, k, [&](SegmentRecord& seg) {
      const double c0 = seg.conc;
      seg.conc = pipeReaction(pr, k, seg.conc, seg.volume, dt);
      if (pr.qualityType == QUAL_CHEM) {
        rsum += std::fabs(seg.conc - c0) * seg.volume;
        w += seg.volume;
      }
    });
    // Volume-weighted mean of the absolute change, scaled from dt seconds to a day: 0.01 in 300 s
    // gives 2.88.
    q.linkReactionRate[k] = w > 0.0 ? rsum / w / dt * 86400.0 : 0.0;  // per day
  }
}

// Needs volumeIn and massIn to hold the step's link inflow already.
void updateTanks(Project& pr, double dt) {
  QualityEngine& q = pr.qual;
  for (int i = 1; i <= pr.tankCount; ++i) {
    TankRecord& tank = pr.tanks[i];
    const int n = tank.node;
    // An area of 0 marks a reservoir, whose quality is fixed.
    if (tank.area == 0.0) {
      pr.nodeQuality[n] = pr.nodes[n].initQuality;
      continue;
    }
    TankInflow in;
    in.vnet = pr.nodeDemand[n] * dt;
    in.vin = q.volumeIn[n];
    in.cin = in.vin > 0.0 ? q.massIn[n] / in.vin : 0.0;
    // Tank slots follow those of the links.
    const int s = pr.linkCount + i;
    switch (tank.mixModel) {
      case MIX_2COMP: mix2Comp(pr, tank, s, in, dt); break;
      case MIX_FIFO: mixFifo(pr, tank, s, in, dt); break;
      case MIX_LIFO: mixLifo(pr, tank, s, n, in, dt); break;
      default: mixMixed(pr, tank, in, dt); break;
    }
  }
}

double sourceStrength(const Project& pr, const SourceRecord& source) {
  double c = source.strength;
  if (source.type == MASS) c *= 1.0 / 60.0;  // given per minute
  else c /= pr.unitFactors[QUALITY];
  if (source.pattern != 0 && pr.patternStep > 0) {
    const PatternRecord& pattern = pr.patterns[source.pattern];
    if (pattern.length <= 0) return c;
    // In 64 bits, and taken into 0 .. length - 1 for a negative start.
    int period = static_cast<int>(((int64_t{pr.qual.qualTime} + pr.patternStart) / pr.patternStep) %
                                  pattern.length);
    // The remainder takes the sign of the dividend: -1 with a length of 24 becomes 23.
    if (period < 0) period += pattern.length;
    c *= pattern.factors[period];
  }
  return c;
}

// Leaves in nodeScratch the concentration each source adds to the water leaving its node. The
// entries are cleared before the type test, so age and trace runs get zeros.
void sourceInput(Project& pr, double dt) {
  QualityEngine& q = pr.qual;
  std::fill(q.nodeScratch.begin(), q.nodeScratch.begin() + pr.nodeCount + 1, 0.0);
  if (pr.qualityType != QUAL_CHEM) return;
  for (int n = 1; n <= pr.nodeCount; ++n) {
    SourceRecord* source = pr.nodes[n].source.get();
    if (source == nullptr || source->strength == 0.0) continue;
    const bool storage = n > pr.junctionCount;
    // A storage node keeps its net gain, so only the rest of its inflow leaves.
    const double vout = storage ? q.volumeIn[n] - pr.nodeDemand[n] * dt : q.volumeIn[n];
    // Skips trickles, whose tiny volume would give huge concentrations in the division below; the
    // negated test also rejects a NaN.
    if (!(vout / dt > 10.0e-6)) continue;
    const double s = sourceStrength(pr, *source);
    double m = 0.0;
    switch (source->type) {
      case CONCEN:
        if (pr.nodeDemand[n] < 0.0) {
          m = -s * pr.nodeDemand[n] * dt;
          // The update of source nodes at the end of the interval puts a
          // tank's own quality back.
          if (storage) pr.nodeQuality[n] = 0.0;
        }
        break;
      case MASS: m = s * dt; break;
      case SETPOINT:
        // Tops the outflow up to s but never dilutes it: divided by vout, the mass is exactly the
        // missing concentration.
        if (s > pr.nodeQuality[n]) m = (s - pr.nodeQuality[n]) * vout;
        break;
      case FLOWPACED: m = s * vout; break;
      default: break;
    }
    q.nodeScratch[n] = m / vout;
    source->massRate += m;
    if (measuring(pr)) q.massFromSources += m;
  }
  if (measuring(pr)) {
    for (int i = 1; i <= pr.tankCount; ++i) {
      // Water drawn from reservoirs also brings mass into the network, so their net outflow counts
      // as a source.
      if (pr.tanks[i].area != 0.0) continue;
      const int n = pr.tanks[i].node;
      const double v = q.volumeIn[n] - pr.nodeDemand[n] * dt;
      if (v > 0.0) q.massFromSources += v * pr.nodeQuality[n];
    }
  }
}

}  // namespace queltah
