// qualstep.cpp - the replay of the hydraulics file: opening, initialising
// and closing the quality engine, and its run, next and step operations.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>

#include "network/engine_files.h"
#include "network/network.h"
#include "quality/quality.h"

namespace queltah {

namespace {

// A record read back must continue the run the file's header describes: it
// starts where the previous step ended (0 for the first) and its step is not
// negative. The time steps do not stop at the duration, so the last instant
// is the first one at or after it, up to a step past it: a record before the
// duration may step past it by one hydraulic step at most, and one at or
// after it must end the run with a step of 0. Anything else is a damaged or
// foreign file, whose times would overflow or keep the replay going for
// years of simulated time.
bool recordTimesChain(const Project& pr, int expected, int ht, int hs) {
  if (ht != expected || ht < 0 || hs < 0) return false;
  if (ht >= pr.duration) return hs == 0;
  const long long end = static_cast<long long>(ht) + hs;
  return end <= pr.duration || (hs <= pr.hydStep && end <= INT_MAX);
}

// Reads the next hydraulic period, saves it as a reporting period when its
// time has come, and readies the segments and wall rates for it.
int retrieveHydraulics(Project& pr, int* ht, int* hs) {
  QualityEngine& q = pr.qual;
  const int expected = pr.hydTime;
  if (!readHydraulicState(pr, ht)) return TK_ERR_READ_HYDFILE;
  if (!readHydraulicStep(pr, hs)) return TK_ERR_READ_HYDFILE;
  if (!recordTimesChain(pr, expected, *ht, *hs)) return TK_ERR_READ_HYDFILE;
  pr.hydTime = *ht;
  q.lastPeriodRead = (*hs == 0);

  int result = 0;
  if (*ht >= pr.nextReportTime) {
    if (pr.savingResults) {
      result = saveReportingPeriod(pr, averageLinkQuality);
      ++pr.reportPeriodCount;
    }
    pr.nextReportTime = laterTime(pr.nextReportTime, pr.reportStep);
  }
  // A failed save does not stop the preparation of the segments.
  if (pr.qualityType != QUAL_NONE && q.qualTime < pr.duration) {
    if (pr.reactionsPresent && pr.qualityType != QUAL_AGE) computeWallRates(pr);
    if (q.qualTime == 0) initSegments(pr);
    else reorientSegments(pr);
  }
  return result;
}

}  // namespace

int openQuality(Project& pr) {
  QualityEngine& q = pr.qual;
  q.qualityOutOfMemory = false;
  try {
    const size_t nodes = static_cast<size_t>(pr.nodeCount) + 1;
    const size_t links = static_cast<size_t>(pr.linkCount) + 1;
    const size_t slots = static_cast<size_t>(pr.linkCount) + pr.tankCount + 1;
    q.nodeScratch.assign(static_cast<size_t>(std::max(pr.nodeCount, pr.linkCount)) + 1, 0.0);
    q.linkReactionRate.assign(links, 0.0);
    q.linkWallRate.assign(links, 0.0);
    q.segments.clear();
    q.segments.resize(slots);
    q.arena = SegmentArena();
    q.liveSegments = q.segmentPlaces = 0;
    q.placeLimit = SIZE_MAX;
    q.flowDirection.assign(slots, '+');
    q.volumeIn.assign(nodes, 0.0);
    q.massIn.assign(nodes, 0.0);
    q.transportLinks.assign(links, TransportLink());
    q.reactingLinks.reserve(links);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  return 0;
}

void initQuality(Project& pr) {
  QualityEngine& q = pr.qual;
  for (int i = 1; i <= pr.nodeCount; ++i) {
    pr.nodeQuality[i] = pr.nodes[i].initQuality;
    if (pr.nodes[i].source) pr.nodes[i].source->massRate = 0.0;
  }
  for (int i = 1; i <= pr.tankCount; ++i) {
    TankRecord& tank = pr.tanks[i];
    tank.quality = pr.nodes[tank.node].initQuality;
    tank.volume = tank.initVolume;
  }
  q.bulkRateFactor = q.tankRateFactor = 1.0;
  pr.reactionsPresent = 0;
  if (pr.qualityType != QUAL_NONE) {
    if (pr.qualityType == QUAL_TRACE) pr.nodeQuality[pr.traceNode] = 100.0;
    q.schmidtNumber = pr.diffusivity > 0.0 ? pr.viscosity / pr.diffusivity : 0.0;
    q.bulkRateFactor = rateUnitFactor(pr.bulkOrder);
    q.tankRateFactor = rateUnitFactor(pr.tankOrder);
    pr.reactionsPresent = reactionsPresent(pr) ? 1 : 0;
    // A new run starts from empty slots; the arena keeps its pages for it.
    for (int s = 1; s < static_cast<int>(q.segments.size()); ++s) clearSegments(q, s);
    q.segmentsAdded = 0;
  }
  resetAgeLog(q, pr.qualityType == QUAL_AGE);
  q.massReactedBulk = q.massReactedWall = q.massReactedTank = q.massFromSources = 0.0;
  if (pr.hydFile != nullptr) std::fseek(pr.hydFile, pr.hydFileDataStart, SEEK_SET);
  pr.hydTime = 0;
  q.qualTime = 0;
  q.lastPeriodRead = false;
  q.replayEnded = false;
  pr.reportPeriodCount = 0;
  pr.nextReportTime = pr.reportStart;
}

int runQuality(Project& pr, int* t) {
  QualityEngine& q = pr.qual;
  *t = q.qualTime;
  if (q.qualTime != pr.hydTime) return 0;
  int ht = 0, hs = 0;
  int result = retrieveHydraulics(pr, &ht, &hs);
  if (result == TK_ERR_READ_HYDFILE) return result;
  pr.hydTime = ht + hs;
  return result;
}

// Marks the end of the replay and writes the output file's closing part,
// once: calls after the end write nothing.
int endReplay(Project& pr) {
  pr.qual.replayEnded = true;
  return pr.savingResults ? writeOutputEnd(pr) : 0;
}

int nextQuality(Project& pr, int* tstep) {
  QualityEngine& q = pr.qual;
  *tstep = 0;
  if (q.replayEnded) return 0;
  const int h = pr.hydTime - q.qualTime;
  if (pr.qualityType != QUAL_NONE && h > 0) transport(pr, h);
  int result = 0;
  if (q.qualityOutOfMemory) result = TK_ERR_MEMORY;
  else *tstep = h;
  q.qualTime += h;
  if (result == 0 && *tstep == 0) return endReplay(pr);
  return result;
}

int stepQuality(Project& pr, int* tleft) {
  QualityEngine& q = pr.qual;
  *tleft = 0;
  if (q.replayEnded) return 0;
  // A quality step of 0 (a hydraulic step under 10 s) would never advance.
  int remaining = pr.qualStep > 0 ? pr.qualStep : 1;
  int result = 0;
  do {
    int dt = remaining;
    const int h = pr.hydTime - q.qualTime;
    // The last hydraulic record has been read: the replay is over, however
    // much of the quality step is left.
    if (h <= 0 && q.lastPeriodRead) break;
    if (h < dt) {
      dt = h;
      if (pr.qualityType != QUAL_NONE && h > 0) transport(pr, h);
      q.qualTime += h;
      int t = 0;
      result = runQuality(pr, &t);
    } else {
      if (pr.qualityType != QUAL_NONE && dt > 0) transport(pr, dt);
      q.qualTime += dt;
    }
    remaining -= dt;
    if (q.qualityOutOfMemory) result = TK_ERR_MEMORY;
  } while (result == 0 && remaining > 0);

  // A step that ends exactly on the last record's time still reads that
  // record, so its reporting period is saved as in a run driven by next.
  if (result == 0 && q.qualTime == pr.hydTime && q.qualTime >= pr.duration && !q.lastPeriodRead) {
    int t = 0;
    result = runQuality(pr, &t);
  }
  // Hydraulics that stopped before the duration (a halted run) end the
  // replay with their last record, as the next operation does; those whose
  // last instant lies past the duration go on to that record.
  const bool replayOver = q.lastPeriodRead && q.qualTime >= pr.hydTime;
  if (replayOver) *tleft = 0;
  else if (q.qualTime < pr.duration) *tleft = pr.duration - q.qualTime;
  else *tleft = pr.hydTime - q.qualTime;
  if (result == 0 && *tleft == 0) return endReplay(pr);
  return result;
}

int closeQuality(Project& pr) {
  QualityEngine& q = pr.qual;
  q.segments = {};
  q.arena = SegmentArena();
  q.liveSegments = q.segmentPlaces = 0;
  q.flowDirection = {};
  q.volumeIn = {};
  q.massIn = {};
  q.linkReactionRate = {};
  q.linkWallRate = {};
  q.nodeScratch = {};
  q.transportLinks = {};
  q.reactingLinks = {};
  q.stillLinks = {};
  q.recordBytes = {};
  q.ageLog = AgeLog();
  return 0;
}

}  // namespace queltah
