// segments.cpp - the per-slot segment rings and the transport of water
// through the network in quality steps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "quality/quality.h"

namespace queltah {

namespace {

// Node that link k's water flows into, and the one it comes from.
int downstreamNode(const Project& pr, int k) {
  const LinkRecord& link = pr.links[k];
  return pr.qual.flowDirection[k] == '-' ? link.fromNode : link.toNode;
}

int upstreamNode(const Project& pr, int k) {
  const LinkRecord& link = pr.links[k];
  return pr.qual.flowDirection[k] == '-' ? link.toNode : link.fromNode;
}

// The downstream and upstream node and the flow magnitude of every link,
// and the links whose segments react, for the quality steps of one
// transport call.
void prepareTransportLinks(Project& pr) {
  QualityEngine& q = pr.qual;
  q.reactingLinks.clear();
  q.stillLinks.clear();
  for (int k = 1; k <= pr.linkCount; ++k) {
    TransportLink& t = q.transportLinks[k];
    t.downstream = downstreamNode(pr, k);
    t.upstream = upstreamNode(pr, k);
    t.flow = std::fabs(pr.linkFlow[k]);
    if (pr.links[k].length != 0.0) {
      q.reactingLinks.push_back(k);
    } else {
      // A link given length 0 since the last call keeps the age its water
      // had; from now on it does not age.
      q.stillLinks.push_back(k);
      forEachFromOldest(q, k, [&](SegmentRecord& seg) { bringUpToDate(q, seg); });
    }
  }
}

// Moves the water that leaves each link in dt into its downstream node, and
// gives every node the plain mean of its end segments for when nothing
// flows through it.
void accumulate(Project& pr, double dt) {
  QualityEngine& q = pr.qual;
  const int n = pr.nodeCount;
  const TransportLink* links = q.transportLinks.data();
  SegmentRing* rings = q.segments.data();
  double* volumeIn = q.volumeIn.data();
  double* massIn = q.massIn.data();
  std::fill(volumeIn, volumeIn + n + 1, 0.0);
  std::fill(massIn, massIn + n + 1, 0.0);
  std::fill(q.nodeScratch.begin(), q.nodeScratch.begin() + n + 1, 0.0);

  // An end segment adds its concentration to the node it touches.
  auto addEnd = [&](SegmentRecord& seg, int j) {
    bringUpToDate(q, seg);
    massIn[j] += seg.conc;
    volumeIn[j] += 1.0;
  };
  for (int k = 1; k <= pr.linkCount; ++k) {
    SegmentRing& r = rings[k];
    if (r.count == 0) continue;
    addEnd(oldestSegment(r), links[k].downstream);
    addEnd(newestSegment(r), links[k].upstream);
  }
  for (int j = 1; j <= n; ++j) {
    if (volumeIn[j] > 0.0) q.nodeScratch[j] = massIn[j] / volumeIn[j];
  }
  std::fill(volumeIn, volumeIn + n + 1, 0.0);
  std::fill(massIn, massIn + n + 1, 0.0);

  for (int k = 1; k <= pr.linkCount; ++k) {
    const int i = links[k].downstream;
    SegmentRing& r = rings[k];
    double v = links[k].flow * dt;
    while (v > 0.0) {
      if (r.count == 0) break;
      SegmentRecord& seg = oldestSegment(r);
      bringUpToDate(q, seg);
      // The last segment of a link supplies all the remaining flow.
      double vseg = r.count == 1 ? v : std::min(seg.volume, v);
      volumeIn[i] += vseg;
      massIn[i] += vseg * seg.conc;
      v -= vseg;
      if (v >= 0.0 && vseg >= seg.volume) {
        dropOldest(q, k);
      } else {
        seg.volume -= vseg;
      }
    }
  }
}

// New junction qualities from what arrived; storage nodes by their model.
void updateNodes(Project& pr, double dt) {
  QualityEngine& q = pr.qual;
  for (int i = 1; i <= pr.junctionCount; ++i) {
    // An external inflow adds volume without mass.
    if (pr.nodeDemand[i] < 0.0) q.volumeIn[i] -= pr.nodeDemand[i] * dt;
    pr.nodeQuality[i] = q.volumeIn[i] > 0.0 ? q.massIn[i] / q.volumeIn[i] : q.nodeScratch[i];
  }
  updateTanks(pr, dt);
  if (pr.qualityType == QUAL_TRACE) pr.nodeQuality[pr.traceNode] = 100.0;
}

// Puts a parcel of each upstream node's water into the links it feeds.
void release(Project& pr, double dt) {
  QualityEngine& q = pr.qual;
  const TransportLink* links = q.transportLinks.data();
  for (int k = 1; k <= pr.linkCount; ++k) {
    if (links[k].flow == 0.0) continue;
    const int n = links[k].upstream;
    const double v = links[k].flow * dt;
    const double c = pr.nodeQuality[n] + q.nodeScratch[n];
    if (q.segments[k].count != 0) {
      SegmentRecord& last = newestSegment(q.segments[k]);
      bringUpToDate(q, last);
      if (std::fabs(last.conc - c) < pr.qualityTolerance) {
        last.conc = (last.conc * last.volume + c * v) / (last.volume + v);
        last.volume += v;
      } else {
        addSegment(pr, k, v, c);
      }
    } else {
      // An emptied link is refilled whole with the released water.
      addSegment(pr, k, linkVolume(pr, k), c);
    }
  }
}

// Source nodes take their final concentration of the interval, and each
// source's accumulated mass becomes a rate over it.
void updateSourceNodes(Project& pr, int tstep) {
  if (pr.qualityType != QUAL_CHEM) return;
  QualityEngine& q = pr.qual;
  for (int n = 1; n <= pr.nodeCount; ++n) {
    SourceRecord* source = pr.nodes[n].source.get();
    if (source == nullptr) continue;
    pr.nodeQuality[n] += q.nodeScratch[n];
    if (n > pr.junctionCount && pr.tanks[n - pr.junctionCount].area > 0.0) {
      pr.nodeQuality[n] = pr.tanks[n - pr.junctionCount].quality;
    }
    // massRate is zeroed only at initialisation: each interval divides the
    // value it then holds by its own length.
    if (tstep > 0) source->massRate /= tstep;
  }
}

}  // namespace

// ---------------------------------------------------------------- segments

double linkVolume(const Project& pr, int k) {
  const LinkRecord& link = pr.links[k];
  // 0.785398 to six decimals, unlike the flow-area constant elsewhere.
  return 0.785398 * link.diameter * link.diameter * link.length;
}

namespace {

// Moves a slot's inner segments, in order from the front, into a ring of
// `places` places (at least their count). False without
// memory or past the limit; the ring is then as it was.
bool relocate(QualityEngine& q, int slot, uint32_t places) {
  SegmentRing& r = q.segments[slot];
  const size_t held = r.capacity;
  if (places > held && q.segmentPlaces - held + places > q.placeLimit) return false;
  std::unique_ptr<SegmentRecord[]> fresh;
  try {
    fresh = std::make_unique<SegmentRecord[]>(places);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint32_t inner = r.count > 2 ? r.count - 2 : 0;
  const SegmentRecord* old = q.innerPlaces[slot].get();
  for (uint32_t i = 0; i < inner; ++i) fresh[i] = old[innerPlace(r, i)];
  q.innerPlaces[slot] = std::move(fresh);
  r.head = 0;
  r.capacity = places;
  q.segmentPlaces = q.segmentPlaces - held + places;
  return true;
}

// Takes a third of the places of a ring whose inner segments fill a third
// of it or less: it is then half full at most, far from growing again.
// Small rings keep their places.
void shrinkIfSparse(QualityEngine& q, int slot) {
  const SegmentRing& r = q.segments[slot];
  const uint32_t inner = r.count > 2 ? r.count - 2 : 0;
  if (r.capacity > 4 * kMinRingPlaces && 3 * uint64_t{inner} <= r.capacity) {
    relocate(q, slot, r.capacity - r.capacity / 3);
  }
}

// The inner segment next to the front (or the back), taken out of the ring.
SegmentRecord takeInnerFront(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  const SegmentRecord seg = q.innerPlaces[slot][r.head];
  r.head = r.head + 1 == r.capacity ? 0 : r.head + 1;
  return seg;
}

SegmentRecord takeInnerBack(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  return q.innerPlaces[slot][innerPlace(r, r.count - 3)];
}

// Removes the front (or back) segment of a slot that has one.
void popFront(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  if (r.count == 2) r.front = r.back;
  else if (r.count > 2) r.front = takeInnerFront(q, slot);
  --r.count;
  --q.liveSegments;
  shrinkIfSparse(q, slot);
}

void popBack(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  if (r.count > 2) r.back = takeInnerBack(q, slot);
  --r.count;
  --q.liveSegments;
  shrinkIfSparse(q, slot);
}

}  // namespace

void dropOldest(QualityEngine& q, int slot) {
  if (q.segments[slot].reversed) popBack(q, slot);
  else popFront(q, slot);
}

void dropNewest(QualityEngine& q, int slot) {
  if (q.segments[slot].reversed) popFront(q, slot);
  else popBack(q, slot);
}

void clearSegments(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  q.liveSegments -= r.count;
  r.count = 0;
  r.head = 0;
  r.reversed = false;
  if (r.capacity > kMinRingPlaces) {
    q.segmentPlaces -= r.capacity;
    q.innerPlaces[slot].reset();
    r.capacity = 0;
  }
}

void addSegment(Project& pr, int slot, double volume, double conc) {
  QualityEngine& q = pr.qual;
  SegmentRing& r = q.segments[slot];
  // A third segment and beyond pushes an end into the ring.
  if (r.count >= 2 && r.count - 2 == r.capacity) {
    const uint32_t places = r.capacity == 0 ? kMinRingPlaces : r.capacity + r.capacity / 2;
    if (r.capacity > (UINT32_MAX >> 2) || !relocate(q, slot, places)) {
      q.qualityOutOfMemory = true;
      return;
    }
  }
  SegmentRecord seg;
  seg.volume = volume;
  seg.conc = conc;
  seg.agedSteps = q.ageLog.steps;
  if (r.count == 0) {
    r.front = seg;
  } else if (r.reversed) {
    // At the front.
    if (r.count == 1) {
      r.back = r.front;
    } else {
      r.head = r.head == 0 ? r.capacity - 1 : r.head - 1;
      q.innerPlaces[slot][r.head] = r.front;
    }
    r.front = seg;
  } else {
    if (r.count >= 2) q.innerPlaces[slot][innerPlace(r, r.count - 2)] = r.back;
    r.back = seg;
  }
  ++r.count;
  ++q.liveSegments;
  ++q.segmentsAdded;
}

void initSegments(Project& pr) {
  QualityEngine& q = pr.qual;
  for (int k = 1; k <= pr.linkCount; ++k) {
    q.flowDirection[k] = pr.linkFlow[k] < 0.0 ? '-' : '+';
    clearSegments(q, k);
    const int j = downstreamNode(pr, k);
    const double c = j <= pr.junctionCount ? pr.nodeQuality[j] : pr.tanks[j - pr.junctionCount].quality;
    addSegment(pr, k, linkVolume(pr, k), c);
  }
  for (int i = 1; i <= pr.tankCount; ++i) {
    const TankRecord& tank = pr.tanks[i];
    if (tank.area == 0.0 || tank.mixModel == MIX_MIXED) continue;
    const int s = pr.linkCount + i;
    const double c = tank.quality;
    clearSegments(q, s);
    if (tank.mixModel == MIX_2COMP) {
      // Outer (ambient) zone first, the mixing zone last.
      const double v = std::max(0.0, tank.volume - tank.mixZoneVolume);
      addSegment(pr, s, v, c);
      addSegment(pr, s, tank.volume - v, c);
    } else {
      addSegment(pr, s, tank.volume, c);
    }
  }
}

void reorientSegments(Project& pr) {
  QualityEngine& q = pr.qual;
  for (int k = 1; k <= pr.linkCount; ++k) {
    char direction = q.flowDirection[k];
    if (pr.linkFlow[k] > 0.0) direction = '+';
    else if (pr.linkFlow[k] < 0.0) direction = '-';
    if (direction == q.flowDirection[k]) continue;
    // The parcel that entered last now leaves first.
    q.segments[k].reversed = !q.segments[k].reversed;
    q.flowDirection[k] = direction;
  }
}

void transport(Project& pr, int tstep) {
  QualityEngine& q = pr.qual;
  prepareTransportLinks(pr);
  int elapsed = 0;
  while (!q.qualityOutOfMemory && elapsed < tstep) {
    // A quality step of 0 (never left by the defaults) takes the rest at once.
    int dt = pr.qualStep > 0 ? std::min(pr.qualStep, tstep - elapsed) : tstep - elapsed;
    elapsed += dt;
    if (pr.reactionsPresent) reactPipes(pr, dt);
    accumulate(pr, dt);
    updateNodes(pr, dt);
    sourceInput(pr, dt);
    release(pr, dt);
  }
  updateSourceNodes(pr, tstep);
}

size_t slotSegments(const Project& pr, int slot) { return pr.qual.segments[slot].count; }

double averageLinkQuality(const Project& pr, int k) {
  if (pr.qualityType == QUAL_NONE) return 0.0;
  const QualityEngine& q = pr.qual;
  double vsum = 0.0, msum = 0.0;
  if (k < static_cast<int>(q.segments.size())) {
    forEachFromOldest(q, k, [&](const SegmentRecord& seg) {
      const double conc = agedConc(q, seg);
      vsum += seg.volume;
      msum += conc * seg.volume;
    });
  }
  if (vsum > 0.0) return msum / vsum;
  const LinkRecord& link = pr.links[k];
  return (pr.nodeQuality[link.fromNode] + pr.nodeQuality[link.toNode]) / 2.0;
}

}  // namespace queltah
