// quality.h - the water-quality engine: segment transport, reactions, tank
// mixing, sources and the replay of the hydraulics file in quality steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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
// Removes the oldest (or newest) segment of a slot that has one.
void dropOldest(QualityEngine& q, int slot);
void dropNewest(QualityEngine& q, int slot);
// Empties a slot; a ring grown beyond the smallest gives its places back.
void clearSegments(QualityEngine& q, int slot);

// Ring places a slot keeps while it holds no more than its two ends.
constexpr uint32_t kMinRingPlaces = 2;

inline SegmentRecord& oldestSegment(SegmentRing& r) { return r.reversed && r.count > 1 ? r.back : r.front; }
inline SegmentRecord& newestSegment(SegmentRing& r) { return !r.reversed && r.count > 1 ? r.back : r.front; }
inline const SegmentRecord& oldestSegment(const SegmentRing& r) { return r.reversed && r.count > 1 ? r.back : r.front; }
inline const SegmentRecord& newestSegment(const SegmentRing& r) { return !r.reversed && r.count > 1 ? r.back : r.front; }

// Ring place of the inner segment `i` places from the front.
inline uint32_t innerPlace(const SegmentRing& r, uint32_t i) {
  const uint32_t p = r.head + i;
  return p >= r.capacity ? p - r.capacity : p;
}

// A segment of the engine, const when the engine is.
template <class Engine>
using SegmentOf = std::conditional_t<std::is_const<Engine>::value, const SegmentRecord, SegmentRecord>;

// The segment at `n` (from 0) in order from the oldest.
template <class Engine>
SegmentOf<Engine>& segmentFromOldest(Engine& q, int slot, uint32_t n) {
  auto& r = q.segments[slot];
  const uint32_t p = r.reversed ? r.count - 1 - n : n;  // from the front
  if (p == 0) return r.front;
  if (p == r.count - 1) return r.back;
  return q.innerPlaces[slot][innerPlace(r, p - 1)];
}
// Visits a slot's segments from the oldest to the newest, or the reverse.
template <class Engine, class Visit>
void forEachFromFront(Engine& q, int slot, bool fromFront, Visit visit) {
  auto& r = q.segments[slot];
  if (r.count == 0) return;
  if (r.count == 1) {
    visit(r.front);
    return;
  }
  const uint32_t inner = r.count - 2;
  SegmentRecord* places = q.innerPlaces[slot].get();
  if (fromFront) {
    visit(r.front);
    for (uint32_t i = 0; i < inner; ++i) visit(places[innerPlace(r, i)]);
    visit(r.back);
  } else {
    visit(r.back);
    for (uint32_t i = inner; i-- > 0;) visit(places[innerPlace(r, i)]);
    visit(r.front);
  }
}
template <class Engine, class Visit>
void forEachFromOldest(Engine& q, int slot, Visit visit) {
  forEachFromFront(q, slot, !q.segments[slot].reversed, visit);
}
template <class Engine, class Visit>
void forEachFromNewest(Engine& q, int slot, Visit visit) {
  forEachFromFront(q, slot, q.segments[slot].reversed, visit);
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
// the log starts again, at least; more when there are many segments.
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
