// ageing.cpp - water age added to link segments on demand. Every quality
// step adds its length in hours to every parcel in every pipe; most parcels
// are only looked at when they reach an end of their link, so the steps are
// logged and a segment adds the ones it missed when it is read. The result
// is the same double as adding them in every step.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "quality/quality.h"

namespace queltah {

namespace {

constexpr uint64_t kPlaces = uint64_t{1} << 53;  // units in the last place spanning [2^e, 2^(e+1))
// Fewer missed steps than this are added one by one.
constexpr int32_t kDirectSteps = 8;

// Increment h in units of 2^(e-52), the spacing of doubles in [2^e, 2^(e+1)),
// rounded to the nearest unit. False when h lies exactly halfway between two
// units (the rounded addition then depends on the value's last bit) or the
// count would not leave room for sums.
bool roundedUnits(double h, int e, uint64_t* units) {
  const double x = std::ldexp(h, 52 - e);  // exact: a power-of-two scaling
  if (!(x >= 0.0) || x >= 0x1p62) return false;
  const double whole = std::floor(x);
  if (x - whole == 0.5) return false;
  *units = static_cast<uint64_t>(std::nearbyint(x));
  return true;
}

// The running sums of binade e, made from the log the first time they are
// needed. Null when they can not be had (out of memory).
const AgeBinade* binade(const AgeLog& log, int e) {
  try {
    if (log.binades.empty()) log.binades.resize(kMaxAgeBinade - kMinAgeBinade + 1);
    AgeBinade& b = log.binades[static_cast<size_t>(e - kMinAgeBinade)];
    if (!b.active) {
      b.prefix.assign(1, 0);
      b.prefix.reserve(log.hours.capacity() + 1);
      for (double h : log.hours) {
        uint64_t units = 0;
        if (!roundedUnits(h, e, &units)) b.exact = false;
        b.prefix.push_back(b.prefix.back() + units);
      }
      b.active = true;
    }
    return &b;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Steps the log may hold: kAgeLogSteps, or one per kSegmentsPerAgeStep live
// segments when there are more, so that bringing every segment up to date
// costs a few hundred segments per step however many there are (a small
// part of a step's pass over the links), and the log, which grows by a step
// of up to 280 bytes (hours, sums and every binade's sums), stays about a
// byte per live segment rather than growing with the steps.
constexpr size_t kSegmentsPerAgeStep = 256;
int32_t ageLogLimit(const QualityEngine& q) {
  const size_t byCount = std::min<size_t>(q.liveSegments / kSegmentsPerAgeStep, INT32_MAX / 2);
  return std::max(kAgeLogSteps, static_cast<int32_t>(byCount));
}

// Brings every link segment up to date and starts the log again, so that it
// never holds more than ageLogLimit steps.
void restartAgeLog(Project& pr) {
  QualityEngine& q = pr.qual;
  AgeLog& log = q.ageLog;
  for (int k = 1; k <= pr.linkCount; ++k) {
    forEachFromOldest(q, k, [&](SegmentRecord& seg) {
      bringUpToDate(q, seg);
      seg.agedSteps = 0;
    });
  }
  log.steps = 0;
  log.hours.clear();
  log.sums.resize(1);
  for (AgeBinade& b : log.binades) {
    b.active = false;
    b.exact = true;
    b.prefix.clear();
  }
}

}  // namespace

void resetAgeLog(QualityEngine& q, bool lazy) {
  AgeLog& log = q.ageLog;
  log.lazy = lazy;
  log.steps = 0;
  log.hours.clear();
  log.binades.clear();
  try {
    log.sums.assign(1, 0.0);
    if (lazy) {
      log.hours.reserve(kAgeLogSteps);
      log.sums.reserve(kAgeLogSteps + 1);
    }
  } catch (const std::bad_alloc&) {
    log.lazy = false;  // every step is then added to every segment
  }
}

bool recordAgeStep(Project& pr, double hours) {
  QualityEngine& q = pr.qual;
  AgeLog& log = q.ageLog;
  if (log.steps >= ageLogLimit(q)) restartAgeLog(pr);
  try {
    log.hours.push_back(hours);
    log.sums.push_back(log.sums.back() + hours);
    for (size_t i = 0; i < log.binades.size(); ++i) {
      AgeBinade& b = log.binades[i];
      if (!b.active) continue;
      uint64_t units = 0;
      if (!roundedUnits(hours, static_cast<int>(i) + kMinAgeBinade, &units)) b.exact = false;
      b.prefix.push_back(b.prefix.back() + units);
    }
  } catch (const std::bad_alloc&) {
    // The log can not grow: bring every link segment up to date with the
    // steps logged so far and age them one step at a time from now on.
    log.hours.resize(static_cast<size_t>(log.steps));
    log.sums.resize(static_cast<size_t>(log.steps) + 1);
    for (AgeBinade& b : log.binades) {
      if (b.active) b.prefix.resize(static_cast<size_t>(log.steps) + 1);
    }
    for (int k = 1; k <= pr.linkCount; ++k) {
      forEachFromOldest(q, k, [&](SegmentRecord& seg) { bringUpToDate(q, seg); });
    }
    log.lazy = false;
    return false;
  }
  ++log.steps;
  return true;
}

double agedConc(const QualityEngine& q, const SegmentRecord& seg) {
  const AgeLog& log = q.ageLog;
  const int32_t n = log.steps;
  int32_t s = seg.agedSteps;
  double c = seg.conc;
  while (s < n) {
    if (n - s < kDirectSteps || !(c >= 0x1p-12 && c < 0x1p21)) {
      c = c + log.hours[static_cast<size_t>(s)];
      ++s;
      continue;
    }
    const int e = std::ilogb(c);
    const AgeBinade* b = binade(log, e);
    if (b == nullptr || !b->exact) {
      c = c + log.hours[static_cast<size_t>(s)];
      ++s;
      continue;
    }
    // c in units of its last place; the value after steps s .. j-1 is
    // (m + prefix[j] - prefix[s]) units while that stays below 2^(e+1). The
    // sums of the increments bound the units first, so that the difference
    // of the running sums (modulo 2^64) is the true one.
    const uint64_t m = static_cast<uint64_t>(std::ldexp(c, 52 - e));
    const double span = std::ldexp(1.0, e + 1);
    const uint64_t* prefix = b->prefix.data();
    const double* sums = log.sums.data();
    auto within = [&](int32_t j) {
      return sums[j] - sums[s] <= span && m + (prefix[j] - prefix[s]) < kPlaces;
    };
    int32_t j = n;
    if (!within(n)) {
      int32_t lo = s, hi = n;  // within(lo), !within(hi)
      while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (within(mid)) lo = mid;
        else hi = mid;
      }
      j = lo;
    }
    if (j > s) {
      c = std::ldexp(static_cast<double>(m + (prefix[j] - prefix[s])), e - 52);
      s = j;
    }
    // The step that leaves the binade is added as it stands.
    if (s < n) {
      c = c + log.hours[static_cast<size_t>(s)];
      ++s;
    }
  }
  return c;
}

}  // namespace queltah
