// quality.h - the water-quality engine: segment transport, reactions, tank
// mixing, sources and the replay of the hydraulics file in quality steps.
#pragma once

#include <cstddef>

#include "network/project.h"

namespace queltah {

int openQuality(Project& pr);              // 0 or 101
void initQuality(Project& pr);
int runQuality(Project& pr, int* t);       // 0, 307 or an output-file error
int nextQuality(Project& pr, int* tstep);  // 0, 101 or an output-file error
int stepQuality(Project& pr, int* tleft);  // 0, 101, 307 or an output-file error
int closeQuality(Project& pr);             // 0

// Volume-weighted mean concentration of link k's segments.
double averageLinkQuality(const Project& pr, int k);

// ---- segment pool and transport (segments.cpp)

constexpr size_t kPoolBlockSize = 64000;

std::unique_ptr<SegmentPool> createPool();  // null when out of memory
SegmentPool* selectPool(Project& pr, SegmentPool* pool);  // the previous one
void* poolAllocate(Project& pr, size_t n);  // null when out of memory
void resetPool(Project& pr);
void freePool(Project& pr);

// Volume of link k for its segments, ft3.
double linkVolume(const Project& pr, int k);
void addSegment(Project& pr, int slot, double volume, double conc);

// Segments of one size fill each block from its start: kSegmentsPerBlock
// of them, numbered within the block in the index's low kBlockShift bits.
constexpr size_t kSegmentsPerBlock = (kPoolBlockSize - 1) / sizeof(SegmentRecord);
constexpr int kBlockShift = 12;
static_assert(kSegmentsPerBlock < (size_t{1} << kBlockShift), "a block's segments fit the low bits");
static_assert(sizeof(SegmentRecord) == 24, "a segment takes 24 bytes");
inline SegmentRecord& segmentAt(const QualityEngine& q, SegmentIndex i) {
  const SegmentIndex n = i - 1;
  return q.segmentPool->bases[n >> kBlockShift][n & ((SegmentIndex{1} << kBlockShift) - 1)];
}
// Index of the segment at `place` (from 0) of the pool's blocks in order.
inline SegmentIndex indexOfPlace(size_t place) {
  return static_cast<SegmentIndex>(((place / kSegmentsPerBlock) << kBlockShift) + place % kSegmentsPerBlock + 1);
}
// Puts a segment that left its chain on the free list.
inline void releaseSegment(QualityEngine& q, SegmentIndex i) {
  segmentAt(q, i).neighbours = q.freeSegments;
  q.freeSegments = i;
}
// Visits the segments of a chain in order from the end `from`.
template <class Visit>
void walkChain(const QualityEngine& q, SegmentIndex from, Visit visit) {
  SegmentIndex previous = kNoSegment;
  for (SegmentIndex i = from; i != kNoSegment;) {
    const SegmentIndex following = segmentAt(q, i).neighbours ^ previous;
    visit(i);
    previous = i;
    i = following;
  }
}
// The neighbour of chain end `end` (kNoSegment if it is alone), which no
// longer links to it: `end` is cut off and its neighbour becomes the end.
inline SegmentIndex detachEnd(QualityEngine& q, SegmentIndex end) {
  const SegmentIndex inner = segmentAt(q, end).neighbours;
  if (inner != kNoSegment) segmentAt(q, inner).neighbours ^= end;
  return inner;
}
// Lays every chain out again in slot order from the pool's first block,
// values and order unchanged, so that walking the chains reads memory in
// sequence. The free list is emptied.
void compactSegments(Project& pr);
constexpr size_t kCompactionMinimum = 4096;  // segments added before any compaction
void initSegments(Project& pr);
void reorientSegments(Project& pr);
void transport(Project& pr, int tstep);

// ---- water age added on demand (ageing.cpp)

// Binary orders of magnitude of the ages whose steps are summed at once;
// other ages take their missed steps one by one.
constexpr int kMinAgeBinade = -12;
constexpr int kMaxAgeBinade = 20;
// Steps the log holds before every link segment is brought up to date and
// the log starts again.
constexpr int32_t kAgeLogSteps = 1024;

void resetAgeLog(QualityEngine& q, bool lazy);
// Logs one step's increment of every link segment's age. False when the log
// could not grow: every segment was then brought up to date and ageing goes
// back to adding each step to every segment.
bool recordAgeStep(Project& pr, double hours);
// A link segment's concentration with the logged steps it missed.
double agedConc(const QualityEngine& q, const SegmentRecord& seg);
inline void bringUpToDate(QualityEngine& q, SegmentRecord& seg) {
  const int32_t steps = q.ageLog.steps;
  if (seg.agedSteps == steps) return;
  // An end segment read in every step misses one.
  if (seg.agedSteps == steps - 1) seg.conc = seg.conc + q.ageLog.hours[static_cast<size_t>(steps) - 1];
  else seg.conc = agedConc(q, seg);
  seg.agedSteps = steps;
}

// ---- reactions, mixing and sources (reactions.cpp)

double rateUnitFactor(double order);
bool reactionsPresent(const Project& pr);
double bulkRate(const Project& pr, double c, double kb, double order);
double wallRate(const Project& pr, double c, double d, double kw, double kf);
double wallRateCoefficient(const Project& pr, int k);
void computeWallRates(Project& pr);
void reactPipes(Project& pr, double dt);
void updateTanks(Project& pr, double dt);
double sourceStrength(const Project& pr, const SourceRecord& source);
void sourceInput(Project& pr, double dt);

}  // namespace queltah
