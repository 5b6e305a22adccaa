// quality.h - the water-quality engine: segment transport, reactions, tank
// mixing, sources and the replay of the hydraulics file in quality steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
// Empties a slot; its blocks go back to the arena.
void clearSegments(QualityEngine& q, int slot);
// Places of the blocks a slot holds.
size_t slotPlaces(const QualityEngine& q, int slot);

// std::min and std::max of two volumes, taken by value: a segment's fields
// are packed and no reference may bind to them.
inline double lesser(double a, double b) { return b < a ? b : a; }
inline double greater(double a, double b) { return a < b ? b : a; }

inline SegmentRecord& oldestSegment(SegmentRing& r) { return r.reversed && r.count > 1 ? r.back : r.front; }
inline SegmentRecord& newestSegment(SegmentRing& r) { return !r.reversed && r.count > 1 ? r.back : r.front; }
inline const SegmentRecord& oldestSegment(const SegmentRing& r) { return r.reversed && r.count > 1 ? r.back : r.front; }
inline const SegmentRecord& newestSegment(const SegmentRing& r) { return !r.reversed && r.count > 1 ? r.back : r.front; }

// The places of block b (its links at place 0), and its links.
inline SegmentRecord* blockPlaces(const SegmentArena& a, uint32_t b) {
  return a.pages[b >> kArenaPageShift].get() + (b & (kArenaPagePlaces - 1));
}
inline SegmentBlockLinks blockLinks(const SegmentArena& a, uint32_t b) {
  SegmentBlockLinks links;
  std::memcpy(&links, static_cast<const void*>(blockPlaces(a, b)), sizeof links);
  return links;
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
  uint32_t i = p - 1, b = r.headBlock, at = r.headAt;
  for (;;) {
    const SegmentBlockLinks links = blockLinks(q.arena, b);
    const uint32_t end = b == r.tailBlock ? r.tailEnd : links.places;
    if (i < end - at) return blockPlaces(q.arena, b)[at + i];
    i -= end - at;
    b = links.next;
    at = 1;
  }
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
  if (fromFront) {
    visit(r.front);
    for (uint32_t b = r.count > 2 ? r.headBlock : 0, at = r.headAt; b != 0; at = 1) {
      const SegmentBlockLinks links = blockLinks(q.arena, b);
      const uint32_t end = b == r.tailBlock ? r.tailEnd : links.places;
      SegmentRecord* places = blockPlaces(q.arena, b);
      for (uint32_t i = at; i < end; ++i) visit(places[i]);
      b = b == r.tailBlock ? 0 : links.next;
    }
    visit(r.back);
  } else {
    visit(r.back);
    for (uint32_t b = r.count > 2 ? r.tailBlock : 0; b != 0;) {
      const SegmentBlockLinks links = blockLinks(q.arena, b);
      const uint32_t at = b == r.headBlock ? r.headAt : 1;
      const uint32_t end = b == r.tailBlock ? r.tailEnd : links.places;
      SegmentRecord* places = blockPlaces(q.arena, b);
      for (uint32_t i = end; i-- > at;) visit(places[i]);
      b = b == r.headBlock ? 0 : links.prev;
    }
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
