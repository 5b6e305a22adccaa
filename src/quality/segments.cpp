// segments.cpp - the per-slot segment rings and the transport of water
// through the network in quality steps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// How many links ahead of the one being moved the pass asks the cache for
// the inner segment that will become a link's oldest: those segments lie
// all over the arena, and the pass would otherwise wait on each in turn.
constexpr int kFetchAhead = 8;

// The inner segment next to the oldest end of a slot, which becomes its
// oldest when that end is used up; null when it has none.
const SegmentRecord* nextOldest(const SegmentArena& a, const SegmentRing& r) {
  if (r.count <= 2) return nullptr;
  return r.reversed ? blockPlaces(a, r.tailBlock) + (r.tailEnd - 1) : blockPlaces(a, r.headBlock) + r.headAt;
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
    const int ahead = k + kFetchAhead;
    if (ahead <= pr.linkCount && links[ahead].flow * dt >= oldestSegment(rings[ahead]).volume) {
      if (const SegmentRecord* next = nextOldest(q.arena, rings[ahead])) __builtin_prefetch(next);
    }
    const int i = links[k].downstream;
    SegmentRing& r = rings[k];
    double v = links[k].flow * dt;
    while (v > 0.0) {
      if (r.count == 0) break;
      SegmentRecord& seg = oldestSegment(r);
      bringUpToDate(q, seg);
      // The last segment of a link supplies all the remaining flow.
      double vseg = r.count == 1 ? v : lesser(seg.volume, v);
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

void setLinks(SegmentArena& a, uint32_t b, const SegmentBlockLinks& links) {
  std::memcpy(static_cast<void*>(blockPlaces(a, b)), &links, sizeof links);
}

int blockClass(uint32_t places) {
  int c = kArenaMinClass;
  while ((uint32_t{1} << c) < places) ++c;
  return c;
}

// Places of a new block for a slot with `inner` inner segments: about the
// square root of the count, so that the places the slot holds and does not
// fill (part of its end blocks, one link place a block) stay a small part of
// its segments.
uint32_t placesFor(uint32_t inner) {
  int width = 0;
  while (width < 32 && (inner >> width) != 0) ++width;
  const int c = std::min(kArenaMaxClass, std::max(kArenaMinClass, (width + 1) / 2));
  return uint32_t{1} << c;
}

// A free block of `places` places, unlinked; 0 without memory or past the
// limit.
uint32_t takeBlock(QualityEngine& q, uint32_t places) {
  if (q.segmentPlaces + places > q.placeLimit) return 0;
  SegmentArena& a = q.arena;
  uint32_t& free = a.freeBlocks[blockClass(places) - kArenaMinClass];
  if (free == 0) {
    // Cut a fresh chunk into blocks of this size.
    if (a.fresh > UINT32_MAX - kArenaPagePlaces) return 0;
    if ((a.fresh >> kArenaPageShift) >= a.pages.size()) {
      try {
        a.pages.push_back(std::make_unique<SegmentRecord[]>(kArenaPagePlaces));
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    for (uint32_t b = a.fresh + kArenaChunkPlaces - places;; b -= places) {
      SegmentBlockLinks links;
      links.next = free;
      links.places = places;
      setLinks(a, b, links);
      free = b;
      if (b == a.fresh) break;
    }
    a.fresh += kArenaChunkPlaces;
  }
  const uint32_t b = free;
  SegmentBlockLinks links = blockLinks(a, b);
  free = links.next;
  links.next = 0;
  setLinks(a, b, links);
  q.segmentPlaces += places;
  return b;
}

void giveBlock(QualityEngine& q, uint32_t b) {
  SegmentArena& a = q.arena;
  SegmentBlockLinks links = blockLinks(a, b);
  uint32_t& free = a.freeBlocks[blockClass(links.places) - kArenaMinClass];
  q.segmentPlaces -= links.places;
  links.prev = 0;
  links.next = free;
  setLinks(a, b, links);
  free = b;
}

uint32_t innerCount(const SegmentRing& r) { return r.count > 2 ? r.count - 2 : 0; }

// A slot left without blocks.
void forgetBlocks(SegmentRing& r) {
  r.headBlock = r.tailBlock = 0;
  r.headAt = r.tailEnd = 0;
  r.headPlaces = r.tailPlaces = 0;
}

// Links block `after` behind block `before`.
void chainBlocks(SegmentArena& a, uint32_t before, uint32_t after) {
  SegmentBlockLinks first = blockLinks(a, before), second = blockLinks(a, after);
  first.next = after;
  second.prev = before;
  setLinks(a, before, first);
  setLinks(a, after, second);
}

// The first block of a slot without inner segments, empty, to be filled
// from its start (toward the back) or from its end (toward the front).
bool startInner(QualityEngine& q, SegmentRing& r, bool towardBack) {
  const uint32_t b = takeBlock(q, placesFor(0));
  if (b == 0) return false;
  const uint8_t places = static_cast<uint8_t>(blockLinks(q.arena, b).places);
  r.headBlock = r.tailBlock = b;
  r.headPlaces = r.tailPlaces = places;
  r.headAt = r.tailEnd = towardBack ? 1 : places;
  return true;
}

// Puts a segment between the ends, next to the back (or the front). False
// without memory; the slot is then as it was.
bool pushInnerBack(QualityEngine& q, int slot, const SegmentRecord& seg) {
  SegmentRing& r = q.segments[slot];
  SegmentArena& a = q.arena;
  if (innerCount(r) == 0) {
    if (!startInner(q, r, true)) return false;
  } else if (r.tailEnd == r.tailPlaces) {
    const uint32_t places = placesFor(innerCount(r));
    const uint32_t b = takeBlock(q, places);
    if (b == 0) return false;
    chainBlocks(a, r.tailBlock, b);
    r.tailBlock = b;
    r.tailPlaces = static_cast<uint8_t>(places);
    r.tailEnd = 1;
  }
  blockPlaces(a, r.tailBlock)[r.tailEnd] = seg;
  ++r.tailEnd;
  return true;
}

bool pushInnerFront(QualityEngine& q, int slot, const SegmentRecord& seg) {
  SegmentRing& r = q.segments[slot];
  SegmentArena& a = q.arena;
  if (innerCount(r) == 0) {
    if (!startInner(q, r, false)) return false;
  } else if (r.headAt == 1) {
    const uint32_t places = placesFor(innerCount(r));
    const uint32_t b = takeBlock(q, places);
    if (b == 0) return false;
    chainBlocks(a, b, r.headBlock);
    r.headBlock = b;
    r.headPlaces = r.headAt = static_cast<uint8_t>(places);
  }
  --r.headAt;
  blockPlaces(a, r.headBlock)[r.headAt] = seg;
  return true;
}

// The inner segment next to the front (or the back), taken out; a block it
// leaves empty goes back to the arena.
SegmentRecord takeInnerFront(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  SegmentArena& a = q.arena;
  const SegmentRecord seg = blockPlaces(a, r.headBlock)[r.headAt];
  ++r.headAt;
  if (r.headBlock == r.tailBlock) {
    if (r.headAt == r.tailEnd) {
      giveBlock(q, r.headBlock);
      forgetBlocks(r);
    }
  } else if (r.headAt == r.headPlaces) {
    const uint32_t next = blockLinks(a, r.headBlock).next;
    giveBlock(q, r.headBlock);
    r.headBlock = next;
    r.headAt = 1;
    SegmentBlockLinks head = blockLinks(a, next);
    head.prev = 0;
    setLinks(a, next, head);
    r.headPlaces = static_cast<uint8_t>(head.places);
  }
  return seg;
}

SegmentRecord takeInnerBack(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  SegmentArena& a = q.arena;
  --r.tailEnd;
  const SegmentRecord seg = blockPlaces(a, r.tailBlock)[r.tailEnd];
  if (r.headBlock == r.tailBlock) {
    if (r.headAt == r.tailEnd) {
      giveBlock(q, r.tailBlock);
      forgetBlocks(r);
    }
  } else if (r.tailEnd == 1) {
    const uint32_t prev = blockLinks(a, r.tailBlock).prev;
    giveBlock(q, r.tailBlock);
    r.tailBlock = prev;
    SegmentBlockLinks tail = blockLinks(a, prev);
    tail.next = 0;
    setLinks(a, prev, tail);
    r.tailPlaces = r.tailEnd = static_cast<uint8_t>(tail.places);
  }
  return seg;
}

// Removes the front (or back) segment of a slot that has one.
void popFront(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  if (r.count == 2) r.front = r.back;
  else if (r.count > 2) r.front = takeInnerFront(q, slot);
  --r.count;
  --q.liveSegments;
}

void popBack(QualityEngine& q, int slot) {
  SegmentRing& r = q.segments[slot];
  if (r.count > 2) r.back = takeInnerBack(q, slot);
  --r.count;
  --q.liveSegments;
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
  if (innerCount(r) > 0) {
    for (uint32_t b = r.headBlock; b != 0;) {
      const uint32_t next = b == r.tailBlock ? 0 : blockLinks(q.arena, b).next;
      giveBlock(q, b);
      b = next;
    }
  }
  q.liveSegments -= r.count;
  r.count = 0;
  forgetBlocks(r);
  r.reversed = false;
}

size_t slotPlaces(const QualityEngine& q, int slot) {
  const SegmentRing& r = q.segments[slot];
  size_t places = 0;
  if (innerCount(r) > 0) {
    for (uint32_t b = r.headBlock; b != 0; b = b == r.tailBlock ? 0 : blockLinks(q.arena, b).next) {
      places += blockLinks(q.arena, b).places;
    }
  }
  return places;
}

void addSegment(Project& pr, int slot, double volume, double conc) {
  QualityEngine& q = pr.qual;
  SegmentRing& r = q.segments[slot];
  // A third segment and beyond pushes an end in between.
  if (r.count >= 2) {
    if (r.count == UINT32_MAX) {
      q.qualityOutOfMemory = true;
      return;
    }
    const bool pushed = r.reversed ? pushInnerFront(q, slot, r.front) : pushInnerBack(q, slot, r.back);
    if (!pushed) {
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
    if (r.count == 1) r.back = r.front;
    r.front = seg;
  } else {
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
