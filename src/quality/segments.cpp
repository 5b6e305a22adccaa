// segments.cpp - the segment arena, the per-link segment chains and the
// transport of water through the network in quality steps.
#include <algorithm>
#include <cmath>
#include <new>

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

void freeSegment(QualityEngine& q, SegmentRecord* seg) {
  seg->next = q.freeSegments;
  q.freeSegments = seg;
}

// Moves the water that leaves each link in dt into its downstream node, and
// gives every node the plain mean of its end segments for when nothing
// flows through it.
void accumulate(Project& pr, double dt) {
  QualityEngine& q = pr.qual;
  const int n = pr.nodeCount;
  std::fill(q.volumeIn.begin(), q.volumeIn.begin() + n + 1, 0.0);
  std::fill(q.massIn.begin(), q.massIn.begin() + n + 1, 0.0);
  std::fill(q.nodeScratch.begin(), q.nodeScratch.begin() + n + 1, 0.0);

  for (int k = 1; k <= pr.linkCount; ++k) {
    if (q.firstSegment[k] != nullptr) {
      int j = downstreamNode(pr, k);
      q.massIn[j] += q.firstSegment[k]->conc;
      q.volumeIn[j] += 1.0;
    }
    if (q.lastSegment[k] != nullptr) {
      int j = upstreamNode(pr, k);
      q.massIn[j] += q.lastSegment[k]->conc;
      q.volumeIn[j] += 1.0;
    }
  }
  for (int j = 1; j <= n; ++j) {
    if (q.volumeIn[j] > 0.0) q.nodeScratch[j] = q.massIn[j] / q.volumeIn[j];
  }
  std::fill(q.volumeIn.begin(), q.volumeIn.begin() + n + 1, 0.0);
  std::fill(q.massIn.begin(), q.massIn.begin() + n + 1, 0.0);

  for (int k = 1; k <= pr.linkCount; ++k) {
    const int i = downstreamNode(pr, k);
    double v = std::fabs(pr.linkFlow[k]) * dt;
    while (v > 0.0) {
      SegmentRecord* seg = q.firstSegment[k];
      if (seg == nullptr) break;
      // The last segment of a link supplies all the remaining flow.
      double vseg = (seg == q.lastSegment[k]) ? v : std::min(seg->volume, v);
      q.volumeIn[i] += vseg;
      q.massIn[i] += vseg * seg->conc;
      v -= vseg;
      if (v >= 0.0 && vseg >= seg->volume) {
        q.firstSegment[k] = seg->next;
        if (q.firstSegment[k] == nullptr) q.lastSegment[k] = nullptr;
        freeSegment(q, seg);
      } else {
        seg->volume -= vseg;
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
  for (int k = 1; k <= pr.linkCount; ++k) {
    if (pr.linkFlow[k] == 0.0) continue;
    const int n = upstreamNode(pr, k);
    const double v = std::fabs(pr.linkFlow[k]) * dt;
    const double c = pr.nodeQuality[n] + q.nodeScratch[n];
    SegmentRecord* last = q.lastSegment[k];
    if (last != nullptr) {
      if (std::fabs(last->conc - c) < pr.qualityTolerance) {
        last->conc = (last->conc * last->volume + c * v) / (last->volume + v);
        last->volume += v;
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
    try {
      pool->blocks.push_back(std::move(fresh));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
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

void addSegment(Project& pr, int slot, double volume, double conc) {
  QualityEngine& q = pr.qual;
  SegmentRecord* seg = nullptr;
  if (q.freeSegments != nullptr) {
    seg = q.freeSegments;
    q.freeSegments = seg->next;
  } else {
    void* memory = poolAllocate(pr, sizeof(SegmentRecord));
    if (memory == nullptr) {
      q.qualityOutOfMemory = true;
      return;
    }
    seg = ::new (memory) SegmentRecord();
  }
  seg->volume = volume;
  seg->conc = conc;
  seg->next = nullptr;
  if (q.firstSegment[slot] == nullptr) q.firstSegment[slot] = seg;
  if (q.lastSegment[slot] != nullptr) q.lastSegment[slot]->next = seg;
  q.lastSegment[slot] = seg;
}

void initSegments(Project& pr) {
  QualityEngine& q = pr.qual;
  for (int k = 1; k <= pr.linkCount; ++k) {
    q.flowDirection[k] = pr.linkFlow[k] < 0.0 ? '-' : '+';
    q.firstSegment[k] = q.lastSegment[k] = nullptr;
    const int j = downstreamNode(pr, k);
    const double c = j <= pr.junctionCount ? pr.nodeQuality[j] : pr.tanks[j - pr.junctionCount].quality;
    addSegment(pr, k, linkVolume(pr, k), c);
  }
  for (int i = 1; i <= pr.tankCount; ++i) {
    const TankRecord& tank = pr.tanks[i];
    if (tank.area == 0.0 || tank.mixModel == MIX_MIXED) continue;
    const int s = pr.linkCount + i;
    const double c = tank.quality;
    q.firstSegment[s] = q.lastSegment[s] = nullptr;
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
    SegmentRecord* seg = q.firstSegment[k];
    std::swap(q.firstSegment[k], q.lastSegment[k]);
    SegmentRecord* previous = nullptr;
    while (seg != nullptr) {
      SegmentRecord* following = seg->next;
      seg->next = previous;
      previous = seg;
      seg = following;
    }
    q.flowDirection[k] = direction;
  }
}

void transport(Project& pr, int tstep) {
  QualityEngine& q = pr.qual;
  selectPool(pr, q.segmentPool.get());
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

double averageLinkQuality(const Project& pr, int k) {
  if (pr.qualityType == QUAL_NONE) return 0.0;
  const QualityEngine& q = pr.qual;
  double vsum = 0.0, msum = 0.0;
  if (k < static_cast<int>(q.firstSegment.size())) {
    for (const SegmentRecord* seg = q.firstSegment[k]; seg != nullptr; seg = seg->next) {
      vsum += seg->volume;
      msum += seg->conc * seg->volume;
    }
  }
  if (vsum > 0.0) return msum / vsum;
  const LinkRecord& link = pr.links[k];
  return (pr.nodeQuality[link.fromNode] + pr.nodeQuality[link.toNode]) / 2.0;
}

}  // namespace queltah
