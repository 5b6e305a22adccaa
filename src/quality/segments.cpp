// segments.cpp - the segment arena, the per-link segment chains and the
// transport of water through the network in quality steps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "quality/quality.h"

namespace queltah {

namespace {

// A new block with its whole area free, or null when out of memory.
std::unique_ptr<PoolBlock> createBlock() {
  try {
    auto block = std::make_unique<PoolBlock>();
    block->base = std::make_unique<unsigned char[]>(kPoolBlockSize);
    block->freePosition = 0;
    block->end = kPoolBlockSize;
    return block;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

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
      walkChain(q, q.firstSegment[k], [&](SegmentIndex i) { bringUpToDate(q, segmentAt(q, i)); });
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
  SegmentIndex* first = q.firstSegment.data();
  SegmentIndex* last = q.lastSegment.data();
  double* volumeIn = q.volumeIn.data();
  double* massIn = q.massIn.data();
  std::fill(volumeIn, volumeIn + n + 1, 0.0);
  std::fill(massIn, massIn + n + 1, 0.0);
  std::fill(q.nodeScratch.begin(), q.nodeScratch.begin() + n + 1, 0.0);

  // An end segment adds its concentration to the node it touches.
  auto addEnd = [&](SegmentIndex index, int j) {
    SegmentRecord& seg = segmentAt(q, index);
    bringUpToDate(q, seg);
    massIn[j] += seg.conc;
    volumeIn[j] += 1.0;
  };
  for (int k = 1; k <= pr.linkCount; ++k) {
    if (first[k] != kNoSegment) addEnd(first[k], links[k].downstream);
    if (last[k] != kNoSegment) addEnd(last[k], links[k].upstream);
  }
  for (int j = 1; j <= n; ++j) {
    if (volumeIn[j] > 0.0) q.nodeScratch[j] = massIn[j] / volumeIn[j];
  }
  std::fill(volumeIn, volumeIn + n + 1, 0.0);
  std::fill(massIn, massIn + n + 1, 0.0);

  for (int k = 1; k <= pr.linkCount; ++k) {
    const int i = links[k].downstream;
    double v = links[k].flow * dt;
    while (v > 0.0) {
      const SegmentIndex index = first[k];
      if (index == kNoSegment) break;
      SegmentRecord& seg = segmentAt(q, index);
      bringUpToDate(q, seg);
      // The last segment of a link supplies all the remaining flow.
      double vseg = (index == last[k]) ? v : std::min(seg.volume, v);
      volumeIn[i] += vseg;
      massIn[i] += vseg * seg.conc;
      v -= vseg;
      if (v >= 0.0 && vseg >= seg.volume) {
        first[k] = detachEnd(q, index);
        if (first[k] == kNoSegment) last[k] = kNoSegment;
        releaseSegment(q, index);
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
    if (q.lastSegment[k] != kNoSegment) {
      SegmentRecord& last = segmentAt(q, q.lastSegment[k]);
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

// ---------------------------------------------------------------- pool

std::unique_ptr<SegmentPool> createPool() {
  try {
    auto pool = std::make_unique<SegmentPool>();
    std::unique_ptr<PoolBlock> block = createBlock();
    if (!block) return nullptr;
    pool->firstBlock = pool->currentBlock = block.get();
    pool->bases.push_back(reinterpret_cast<SegmentRecord*>(block->base.get()));
    pool->blocks.push_back(std::move(block));
    return pool;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

SegmentPool* selectPool(Project& pr, SegmentPool* pool) {
  SegmentPool* previous = pr.qual.currentPool;
  pr.qual.currentPool = pool;
  return previous;
}

void* poolAllocate(Project& pr, size_t n) {
  SegmentPool* pool = pr.qual.currentPool;
  if (pool == nullptr || pool->currentBlock == nullptr) return nullptr;
  n = (n + 3) & ~static_cast<size_t>(3);
  if (n != sizeof(SegmentRecord)) pool->mixedSizes = true;
  PoolBlock* block = pool->currentBlock;
  size_t old = block->freePosition;
  block->freePosition += n;
  if (block->freePosition < block->end) return block->base.get() + old;
  block->freePosition = old;
  if (block->nextBlock != nullptr) {
    // A block left from before a reset is reused from its start.
    block = block->nextBlock;
    block->freePosition = 0;
  } else {
    std::unique_ptr<PoolBlock> fresh = createBlock();
    if (!fresh) return nullptr;
    fresh->number = pool->blocks.size();
    try {
      pool->bases.reserve(pool->blocks.size() + 1);
      pool->blocks.reserve(pool->blocks.size() + 1);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    pool->bases.push_back(reinterpret_cast<SegmentRecord*>(fresh->base.get()));
    pool->blocks.push_back(std::move(fresh));
    block->nextBlock = pool->blocks.back().get();
    block = block->nextBlock;
  }
  pool->currentBlock = block;
  block->freePosition += n;
  return block->base.get();
}

void resetPool(Project& pr) {
  SegmentPool* pool = pr.qual.currentPool;
  if (pool == nullptr) return;
  pool->currentBlock = pool->firstBlock;
  pool->mixedSizes = false;
  if (pool->firstBlock != nullptr) pool->firstBlock->freePosition = 0;
}

void freePool(Project& pr) {
  QualityEngine& q = pr.qual;
  if (q.currentPool != nullptr && q.currentPool == q.segmentPool.get()) q.segmentPool.reset();
  q.currentPool = nullptr;
}

// ---------------------------------------------------------------- segments

double linkVolume(const Project& pr, int k) {
  const LinkRecord& link = pr.links[k];
  // 0.785398 to six decimals, unlike the flow-area constant elsewhere.
  return 0.785398 * link.diameter * link.diameter * link.length;
}

namespace {

// Index of a segment just taken from the pool, or kNoSegment when the pool
// has no room or its blocks do not hold segments alone.
SegmentIndex allocateSegment(Project& pr) {
  SegmentPool* pool = pr.qual.currentPool;
  if (pool == nullptr || pool != pr.qual.segmentPool.get()) return kNoSegment;
  void* memory = poolAllocate(pr, sizeof(SegmentRecord));
  if (memory == nullptr || pool->mixedSizes) return kNoSegment;
  const PoolBlock* block = pool->currentBlock;
  const size_t offset = static_cast<size_t>(static_cast<unsigned char*>(memory) - block->base.get());
  if (block->number >= (size_t{UINT32_MAX} >> kBlockShift)) return kNoSegment;
  ::new (memory) SegmentRecord();
  return static_cast<SegmentIndex>((block->number << kBlockShift) + offset / sizeof(SegmentRecord) + 1);
}

}  // namespace

void addSegment(Project& pr, int slot, double volume, double conc) {
  QualityEngine& q = pr.qual;
  SegmentIndex index = q.freeSegments;
  if (index != kNoSegment) {
    q.freeSegments = segmentAt(q, index).neighbours;
  } else {
    index = allocateSegment(pr);
    if (index == kNoSegment) {
      q.qualityOutOfMemory = true;
      return;
    }
  }
  SegmentRecord& seg = segmentAt(q, index);
  seg.volume = volume;
  seg.conc = conc;
  seg.neighbours = q.lastSegment[slot];
  seg.agedSteps = q.ageLog.steps;
  ++q.segmentsAdded;
  if (q.firstSegment[slot] == kNoSegment) q.firstSegment[slot] = index;
  if (q.lastSegment[slot] != kNoSegment) segmentAt(q, q.lastSegment[slot]).neighbours ^= index;
  q.lastSegment[slot] = index;
}

void initSegments(Project& pr) {
  QualityEngine& q = pr.qual;
  for (int k = 1; k <= pr.linkCount; ++k) {
    q.flowDirection[k] = pr.linkFlow[k] < 0.0 ? '-' : '+';
    q.firstSegment[k] = q.lastSegment[k] = kNoSegment;
    const int j = downstreamNode(pr, k);
    const double c = j <= pr.junctionCount ? pr.nodeQuality[j] : pr.tanks[j - pr.junctionCount].quality;
    addSegment(pr, k, linkVolume(pr, k), c);
  }
  for (int i = 1; i <= pr.tankCount; ++i) {
    const TankRecord& tank = pr.tanks[i];
    if (tank.area == 0.0 || tank.mixModel == MIX_MIXED) continue;
    const int s = pr.linkCount + i;
    const double c = tank.quality;
    q.firstSegment[s] = q.lastSegment[s] = kNoSegment;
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
    // The chain links both ways: the parcel that entered last now leaves first.
    std::swap(q.firstSegment[k], q.lastSegment[k]);
    q.flowDirection[k] = direction;
  }
}

namespace {

// Place (from 0) of a segment index, and whether the index names one of
// the `used` places handed out since the pool's reset.
size_t placeOf(SegmentIndex i) {
  const SegmentIndex n = i - 1;
  return static_cast<size_t>(n >> kBlockShift) * kSegmentsPerBlock + (n & ((SegmentIndex{1} << kBlockShift) - 1));
}

bool usedIndex(SegmentIndex i, size_t used) {
  if (i == kNoSegment) return false;
  const SegmentIndex n = i - 1;
  return (n & ((SegmentIndex{1} << kBlockShift) - 1)) < kSegmentsPerBlock && placeOf(i) < used;
}

// Number of segment places handed out since the pool's reset: every block
// before the current one is full.
size_t usedPlaces(const SegmentPool& pool) {
  return pool.currentBlock->number * kSegmentsPerBlock + pool.currentBlock->freePosition / sizeof(SegmentRecord);
}

}  // namespace

void compactSegments(Project& pr) {
  QualityEngine& q = pr.qual;
  q.segmentsAdded = 0;
  SegmentPool* pool = q.segmentPool.get();
  if (pool == nullptr || pool->mixedSizes || pool->currentBlock == nullptr) return;
  const int slots = pr.linkCount + pr.tankCount;
  try {
    const size_t used = usedPlaces(*pool);
    std::vector<bool> live(used, false);  // by place
    q.chainLength.assign(static_cast<size_t>(slots) + 1, 0);

    // Check every chain first: from its first segment it must reach its
    // last through used places, none shared. Nothing has changed yet.
    size_t count = 0;
    for (int s = 1; s <= slots; ++s) {
      const SegmentIndex first = q.firstSegment[s];
      const SegmentIndex last = q.lastSegment[s];
      if ((first == kNoSegment) != (last == kNoSegment)) return;
      SegmentIndex previous = kNoSegment;
      for (SegmentIndex i = first; i != kNoSegment;) {
        if (!usedIndex(i, used) || live[placeOf(i)]) return;
        live[placeOf(i)] = true;
        ++q.chainLength[s];
        ++count;
        const SegmentIndex following = segmentAt(q, i).neighbours ^ previous;
        if ((following == kNoSegment) != (i == last)) return;
        previous = i;
        i = following;
      }
    }

    // Each segment's neighbours now holds the index of the place it moves
    // to: chains one after the other in slot order, first to last.
    size_t target = 0;
    for (int s = 1; s <= slots; ++s) {
      SegmentIndex previous = kNoSegment;
      SegmentIndex i = q.firstSegment[s];
      for (int n = 0; n < q.chainLength[s]; ++n, ++target) {
        SegmentRecord& seg = segmentAt(q, i);
        const SegmentIndex following = seg.neighbours ^ previous;
        seg.neighbours = indexOfPlace(target);
        previous = i;
        i = following;
      }
    }
    // Swap every live segment into its place; what a swap brings back is
    // placed in turn, until a free place or a segment already home comes.
    for (size_t p = 0; p < used; ++p) {
      const SegmentIndex i = indexOfPlace(p);
      while (live[p]) {
        const SegmentIndex t = segmentAt(q, i).neighbours;
        if (t == i) break;
        std::swap(segmentAt(q, i), segmentAt(q, t));
        const size_t tp = placeOf(t);
        const bool displaced = live[tp];
        live[tp] = true;
        live[p] = displaced;
      }
    }
    // Relink the chains and let the pool hand out the places after them.
    target = 0;
    for (int s = 1; s <= slots; ++s) {
      const int length = q.chainLength[s];
      if (length == 0) continue;
      for (int n = 0; n < length; ++n) {
        const SegmentIndex before = n > 0 ? indexOfPlace(target + n - 1) : kNoSegment;
        const SegmentIndex after = n + 1 < length ? indexOfPlace(target + n + 1) : kNoSegment;
        segmentAt(q, indexOfPlace(target + n)).neighbours = before ^ after;
      }
      q.firstSegment[s] = indexOfPlace(target);
      q.lastSegment[s] = indexOfPlace(target + static_cast<size_t>(length) - 1);
      target += static_cast<size_t>(length);
    }
    q.freeSegments = kNoSegment;
    const size_t block = count == 0 ? 0 : (count - 1) / kSegmentsPerBlock;
    PoolBlock* b = pool->firstBlock;
    for (size_t i = 0; i < block; ++i) b = b->nextBlock;
    pool->currentBlock = b;
    b->freePosition = (count - block * kSegmentsPerBlock) * sizeof(SegmentRecord);
    q.segmentsAtCompaction = count;
  } catch (const std::bad_alloc&) {
    // The work lists could not be had; the chains are as they were.
  }
}

void transport(Project& pr, int tstep) {
  QualityEngine& q = pr.qual;
  selectPool(pr, q.segmentPool.get());
  prepareTransportLinks(pr);
  int elapsed = 0;
  while (!q.qualityOutOfMemory && elapsed < tstep) {
    // New segments come from wherever the last freed ones were; once as
    // many were added as there were live segments, walking the chains
    // jumps all over the pool, and laying them out again pays for itself.
    if (q.segmentsAdded > q.segmentsAtCompaction / 2 + kCompactionMinimum) compactSegments(pr);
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

double averageLinkQuality(const Project& pr, int k) {
  if (pr.qualityType == QUAL_NONE) return 0.0;
  const QualityEngine& q = pr.qual;
  double vsum = 0.0, msum = 0.0;
  if (k < static_cast<int>(q.firstSegment.size())) {
    walkChain(q, q.firstSegment[k], [&](SegmentIndex i) {
      const SegmentRecord& seg = segmentAt(q, i);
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
