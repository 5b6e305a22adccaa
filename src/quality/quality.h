// quality.h - the water-quality engine: segment transport, reactions, tank
// mixing, sources and the replay of the hydraulics file in quality steps.
#pragma once

#include <cstddef>
#include <cstdint>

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
// Number of segments in a slot (link k, or tank i at slot L + i).
size_t slotSegments(const Project& pr, int slot);

// ---- segment rings and transport (segments.cpp)

// Volume of link k for its segments, ft3.
double linkVolume(const Project& pr, int k);
// Appends a segment at the newest end of a slot. Without memory (or past
// placeLimit) qualityOutOfMemory is set and nothing is added.
void addSegment(Project& pr, int slot, double volume, double conc);
// Empties a slot; a ring grown beyond the smallest gives its places back.
void clearSegments(QualityEngine& q, int slot);
// Halves the places of a ring that holds a quarter of them or less.
void shrinkRing(QualityEngine& q, SegmentRing& ring);

constexpr uint32_t kMinRingPlaces = 2;

// Place of the segment `i` steps from the front of a ring.
inline SegmentRecord& ringAt(const SegmentRing& r, uint32_t i) { return r.places[(r.head + i) & r.mask]; }
inline SegmentRecord& oldestSegment(const SegmentRing& r) { return ringAt(r, r.reversed ? r.count - 1 : 0); }
inline SegmentRecord& newestSegment(const SegmentRing& r) { return ringAt(r, r.reversed ? 0 : r.count - 1); }
// The segment at `n` (from 0) in order from the oldest.
inline SegmentRecord& segmentFromOldest(const SegmentRing& r, uint32_t n) {
  return ringAt(r, r.reversed ? r.count - 1 - n : n);
}
// Removes the oldest (or newest) segment of a non-empty ring.
inline void dropOldest(QualityEngine& q, SegmentRing& r) {
  if (!r.reversed) r.head = (r.head + 1) & r.mask;
  --r.count;
  --q.liveSegments;
  if (4 * uint64_t{r.count} <= uint64_t{r.mask} + 1 && r.mask + 1 >= 2 * kMinRingPlaces) shrinkRing(q, r);
}
inline void dropNewest(QualityEngine& q, SegmentRing& r) {
  if (r.reversed) r.head = (r.head + 1) & r.mask;
  --r.count;
  --q.liveSegments;
  if (4 * uint64_t{r.count} <= uint64_t{r.mask} + 1 && r.mask + 1 >= 2 * kMinRingPlaces) shrinkRing(q, r);
}
// Visits a slot's segments from the oldest to the newest, or the reverse.
template <class Visit>
void forEachFromOldest(const SegmentRing& r, Visit visit) {
  for (uint32_t n = 0; n < r.count; ++n) visit(segmentFromOldest(r, n));
}
template <class Visit>
void forEachFromNewest(const SegmentRing& r, Visit visit) {
  for (uint32_t n = r.count; n-- > 0;) visit(segmentFromOldest(r, n));
}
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
