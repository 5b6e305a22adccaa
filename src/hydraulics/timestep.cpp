// timestep.cpp - extended-period hydraulic simulation: opening and
// initialising the engine, the run and next operations, demands and
// patterns, simple controls, the choice of the time step, rule steps, tank
// levels and pump energy; and the link routines that controls, rule actions
// and the toolkit share.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "network/engine_files.h"
#include "hydraulics/hydraulics.h"
#include "hydraulics/large_factor.h"
#include "network/network.h"

namespace queltah {

namespace {

constexpr double kClosedFlow = 1.0e-6;      // flow kept in a closed link
constexpr double kQuietInflow = 1.0e-6;     // tank inflow that never cuts a step

inline bool isValve(uint8_t type) { return type > PUMP; }

// Pattern period of the current hydraulic time; 0 when no pattern step is
// set. In 64 bits: a pattern start may be as large as the int allows.
int64_t currentPeriod(const Project& pr) {
  if (pr.patternStep <= 0) return 0;
  return (int64_t{pr.hydTime} + pr.patternStart) / pr.patternStep;
}

// Time of day of the current hydraulic time, 0 .. 86399.
int64_t clockTimeOfDay(const Project& pr, int64_t t) {
  const int64_t now = (int64_t{pr.startClockTime} + t) % 86400;
  return now < 0 ? now + 86400 : now;
}

// Factor of pattern j in period p. A pattern without multipliers counts as
// the constant 1 rather than dividing by its zero length.
double patternFactor(const Project& pr, int j, int64_t p) {
  if (j < 0 || j >= static_cast<int>(pr.patterns.size())) return 1.0;
  const PatternRecord& pat = pr.patterns[j];
  if (pat.length <= 0 || pat.factors.empty()) return 1.0;
  int n = std::min<int>(pat.length, static_cast<int>(pat.factors.size()));
  int i = static_cast<int>(p % n);
  if (i < 0) i += n;  // a negative pattern start gives negative periods
  return pat.factors[i];
}

// Seconds to move a volume gap at flow q, rounded half away from zero. Kept
// as a double so that an enormous time cannot overflow an int.
double secondsToFill(double gap, double q) { return std::round(gap / q); }

void setDemands(Project& pr) {
  const int64_t p = currentPeriod(pr);
  HydraulicEngine& h = pr.hyd;
  h.systemDemand = 0.0;
  for (int i = 1; i <= pr.junctionCount; ++i) {
    double sum = 0.0;
    for (const DemandEntry& d : pr.nodes[i].demands) {
      double term = d.baseDemand * patternFactor(pr, d.pattern, p) * pr.demandMultiplier;
      sum += term;
      if (term > 0.0) h.systemDemand += term;
    }
    pr.nodeDemand[i] = sum;
  }
  for (int t = 1; t <= pr.tankCount; ++t) {
    const TankRecord& tank = pr.tanks[t];
    if (tank.area == 0.0 && tank.pattern > 0) {
      int n = tank.node;
      pr.nodeHead[n] = patternFactor(pr, tank.pattern, p) * pr.nodes[n].elevation;
    }
  }
  for (int i = 1; i <= pr.pumpCount; ++i) {
    const PumpRecord& pump = pr.pumps[i];
    if (pump.speedPattern > 0) {
      int k = pump.link;
      setLinkSetting(pr, k, patternFactor(pr, pump.speedPattern, p), &pr.linkStatus[k],
                     &pr.linkSetting[k]);
    }
  }
}

// Simple controls on time and tank level; returns the number that acted.
int applyControls(Project& pr) {
  int acted = 0;
  for (int i = 1; i <= pr.controlCount; ++i) {
    const ControlRecord& c = pr.controls[i];
    int k = c.link;
    if (k <= 0) continue;
    bool fires = false;
    if (c.node > pr.junctionCount) {
      int t = c.node - pr.junctionCount;
      double vnow = tankVolume(pr, t, pr.nodeHead[c.node]);
      double vgrade = tankVolume(pr, t, c.grade);
      double vplus = std::fabs(pr.nodeDemand[c.node]);
      if (c.type == LOWLEVEL && vnow <= vgrade + vplus) fires = true;
      if (c.type == HILEVEL && vnow >= vgrade - vplus) fires = true;
    }
    if (c.type == TIMER && c.time == pr.hydTime) fires = true;
    if (c.type == TIMEOFDAY && clockTimeOfDay(pr, pr.hydTime) == c.time) fires = true;
    if (!fires) continue;

    uint8_t s = c.status;
    double setting = c.setting;
    uint8_t type = pr.links[k].type;
    if (type == CV || type == PIPE) setting = pr.linkSetting[k];
    // The current status is reduced to open/closed, so ACTIVE always acts.
    uint8_t currentClass = pr.linkStatus[k] > CLOSED ? OPEN : CLOSED;
    if (currentClass != s || setting != pr.linkSetting[k]) {
      pr.linkStatus[k] = s;
      pr.linkSetting[k] = setting;
      if (pr.statusReportLevel > 0) writeControlAction(pr, k, i);
      ++acted;
    }
  }
  return acted;
}

void advanceTanks(Project& pr, int dt) {
  for (int t = 1; t <= pr.tankCount; ++t) {
    TankRecord& tank = pr.tanks[t];
    if (tank.area == 0.0) continue;
    int n = tank.node;
    double q = pr.nodeDemand[n];
    tank.volume += dt * q;
    // One second of net inflow is the tolerance on both limits; on the
    // minimum it is subtracted as a signed inflow, which is kept as it is.
    if (tank.volume + q >= tank.maxVolume) tank.volume = tank.maxVolume;
    if (tank.volume - q <= tank.minVolume) tank.volume = tank.minVolume;
    pr.nodeHead[n] = tankHead(pr, t, tank.volume);
  }
}

int tankTimeStep(const Project& pr, int tstep) {
  for (int t = 1; t <= pr.tankCount; ++t) {
    const TankRecord& tank = pr.tanks[t];
    if (tank.area == 0.0) continue;
    int n = tank.node;
    double q = pr.nodeDemand[n];
    if (std::fabs(q) <= kQuietInflow) continue;
    double target;
    if (q > 0.0 && pr.nodeHead[n] < tank.maxHead) {
      target = tank.maxVolume;
    } else if (q < 0.0 && pr.nodeHead[n] > tank.minHead) {
      target = tank.minVolume;
    } else {
      continue;
    }
    double dt = secondsToFill(target - tank.volume, q);
    if (dt > 0.0 && dt < tstep) tstep = static_cast<int>(dt);
  }
  return tstep;
}

int controlTimeStep(const Project& pr, int tstep) {
  for (int i = 1; i <= pr.controlCount; ++i) {
    const ControlRecord& c = pr.controls[i];
    int k = c.link;
    if (k <= 0) continue;
    if (c.node > 0 && c.node <= pr.junctionCount) continue;
    double dt = 0.0;
    if (c.node > pr.junctionCount) {
      int n = c.node;
      int t = n - pr.junctionCount;
      double q = pr.nodeDemand[n];
      if (std::fabs(q) <= kQuietInflow) continue;
      if ((c.type == HILEVEL && pr.nodeHead[n] < c.grade && q > 0.0) ||
          (c.type == LOWLEVEL && pr.nodeHead[n] > c.grade && q < 0.0)) {
        dt = secondsToFill(tankVolume(pr, t, c.grade) - pr.tanks[t].volume, q);
      }
    }
    if (c.type == TIMER && c.time > pr.hydTime) dt = c.time - pr.hydTime;
    if (c.type == TIMEOFDAY) {
      const int64_t now = clockTimeOfDay(pr, pr.hydTime);
      dt = c.time - now;
      if (c.time < now) dt += 86400;
    }
    if (dt > 0.0 && dt < tstep) {
      bool changes = pr.linkStatus[k] != c.status;
      if (pr.links[k].type > PIPE && pr.linkSetting[k] != c.setting) changes = true;
      if (changes) tstep = static_cast<int>(dt);
    }
  }
  return tstep;
}

// Advances in rule steps up to tstep; stops at the first rule that acts.
int ruleTimeStep(Project& pr, int tstep) {
  int t0 = pr.hydTime;
  // A rule step of 0 would never advance: take the whole step at once.
  int ruleStep = pr.ruleStep > 0 ? pr.ruleStep : tstep;
  int dt = ruleStep;
  int dt1 = ruleStep - (pr.hydTime % ruleStep);
  dt = std::min(dt, tstep);
  dt1 = std::min(dt1, tstep);
  if (dt1 == 0) dt1 = dt;
  pr.hydTime += dt1;
  for (;;) {
    advanceTanks(pr, dt1);
    if (evaluateRules(pr, dt1) > 0) break;
    int remaining = t0 + tstep - pr.hydTime;
    dt = std::min(dt, remaining);
    if (dt <= 0) break;
    pr.hydTime += dt;
    dt1 = dt;
  }
  tstep = pr.hydTime - t0;
  pr.hydTime = t0;
  return tstep;
}

int chooseTimeStep(Project& pr) {
  int tstep = pr.hydStep;
  if (pr.patternStep > 0) {
    // Measured from hydTime alone, although the period counts patternStart.
    const int64_t tp = int64_t{pr.patternStep} * (currentPeriod(pr) + 1) - pr.hydTime;
    if (tp > 0 && tp < tstep) tstep = static_cast<int>(tp);
  }
  const int64_t tr = int64_t{pr.nextReportTime} - pr.hydTime;
  if (tr > 0 && tr < tstep) tstep = static_cast<int>(tr);
  tstep = tankTimeStep(pr, tstep);
  tstep = controlTimeStep(pr, tstep);
  if (pr.ruleCount > 0) {
    tstep = ruleTimeStep(pr, tstep);
  } else {
    advanceTanks(pr, tstep);
  }
  return tstep;
}

// Accumulates pump energy over a step of tstep seconds at the flows solved
// at its start. A last step that ends past the duration counts only up to
// it: the energy figures are shares and averages over the duration.
void accumulateEnergy(Project& pr, int tstep) {
  double h;
  if (pr.duration == 0) {
    h = 1.0;
  } else {
    if (pr.hydTime >= pr.duration) return;
    h = std::min(tstep, pr.duration - pr.hydTime) * (1.0 / 3600.0);
    if (h == 0.0) return;
  }
  const int64_t p = currentPeriod(pr);
  double globalFactor = pr.globalPricePattern > 0 ? patternFactor(pr, pr.globalPricePattern, p) : 1.0;
  double total = 0.0;
  for (int i = 1; i <= pr.pumpCount; ++i) {
    PumpRecord& pump = pr.pumps[i];
    int k = pump.link;
    if (pr.linkStatus[k] <= CLOSED) continue;
    double q = std::max(std::fabs(pr.linkFlow[k]), 1.0e-6);
    double price = pump.energyPrice > 0.0 ? pump.energyPrice : pr.globalPrice;
    if (pump.pricePattern > 0) {
      price *= patternFactor(pr, pump.pricePattern, p);
    } else {
      price *= globalFactor;
    }
    double kw, efficiency;
    pumpEnergy(pr, k, &kw, &efficiency);
    pump.energyStats[0] += h;
    pump.energyStats[1] += h * efficiency;
    pump.energyStats[2] += h * kw / q;
    pump.energyStats[3] += h * kw;
    pump.energyStats[4] = std::max(pump.energyStats[4], kw);
    pump.energyStats[5] += h * kw * price;
    total += kw;
  }
  pr.peakEnergyDemand = std::max(pr.peakEnergyDemand, total);
}

template <class T>
void freeVector(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

}  // namespace

// ---------------------------------------------------------------- link routines

double initialFlow(const Project& pr, int link, int status, double setting) {
  const LinkRecord& l = pr.links[link];
  if (status == CLOSED) return kClosedFlow;
  if (l.type == PUMP) return setting * pr.pumps[pumpIndexOf(l)].designFlow;
  return 0.7853981635 * l.diameter * l.diameter;  // 1 ft/s
}





void pumpEnergy(const Project& pr, int link, double* kw, double* efficiency) {
  *kw = 0.0;
  *efficiency = 0.0;
  if (pr.linkStatus[link] <= CLOSED) return;
  const LinkRecord& l = pr.links[link];
  double q = std::fabs(pr.linkFlow[link]);
  double dh = std::fabs(pr.nodeHead[l.fromNode] - pr.nodeHead[l.toNode]);
  double fraction = 1.0;
  if (l.type == PUMP) {
    const PumpRecord& pump = pr.pumps[pumpIndexOf(l)];
    double e = pr.globalEfficiency;
    if (pump.efficCurve > 0) {
      const CurveRecord& curve = pr.curves[pump.efficCurve];
      e = interpolate(curve.pointCount, curve.x.data(), curve.y.data(), q * pr.unitFactors[FLOW]);
    }
    fraction = e > 100.0 ? 1.0 : std::max(e, 1.0) * 0.01;
  }
  // 0.11345586566825505 = 1/8.814 (ft x cfs to hp); 0.7457 kW per hp.
  *kw = pr.specificGravity * dh * q * 0.11345586566825505 / fraction * 0.7457;
  *efficiency = fraction;
}

// ---------------------------------------------------------------- the engine

int openHydraulics(Project& pr) {
  int code = createSparse(pr);
  if (code <= 100) {
    try {
      HydraulicEngine& h = pr.hyd;
      size_t n = pr.nodeCount + 1;
      size_t l = pr.linkCount + 1;
      h.matrixDiagonal.assign(n, 0.0);
      h.matrixOffDiagonal.assign(h.offDiagonalCount + 1, 0.0);
      h.matrixRhs.assign(n, 0.0);
      h.emitterFlow.assign(n, 0.0);
      h.inverseGradient.assign(l, 0.0);
      h.flowCorrection.assign(l, 0.0);
      h.flowImbalance.assign(std::max(n, l), 0.0);
      h.pipeBatch.assign(l, 0);
      h.pipeBatchW.assign(l, 0.0);
      h.pipeBatchS.assign(l, 0.0);
      h.emitterJunctions.reserve(pr.junctionCount);
      h.oldStatus.assign(pr.linkCount + pr.tankCount + 1, 0);
    } catch (const std::bad_alloc&) {
      code = TK_ERR_MEMORY;
    }
  }
  for (int k = 1; k <= pr.linkCount; ++k) {
    pr.linkFlow[k] = initialFlow(pr, k, pr.links[k].initStatus, pr.links[k].roughness);
  }
  return code;
}

void initHydraulics(Project& pr, int reinitFlows) {
  HydraulicEngine& h = pr.hyd;
  for (int t = 1; t <= pr.tankCount; ++t) {
    TankRecord& tank = pr.tanks[t];
    tank.volume = tank.initVolume;
    pr.nodeHead[tank.node] = tank.initHead;
    pr.nodeDemand[tank.node] = 0.0;
    // 1 is never a tank status, so the first status report lists every tank.
    h.oldStatus[pr.linkCount + t] = 1;
  }
  std::fill(h.emitterFlow.begin(), h.emitterFlow.end(), 0.0);
  for (int i = 1; i <= pr.junctionCount; ++i) {
    if (pr.nodes[i].emitterCoeff > 0.0) h.emitterFlow[i] = 1.0;
  }
  for (int k = 1; k <= pr.linkCount; ++k) {
    const LinkRecord& l = pr.links[k];
    pr.linkStatus[k] = l.initStatus;
    pr.linkSetting[k] = l.roughness;
    if ((l.type == PRV || l.type == PSV || l.type == FCV) && l.roughness != kMissing) {
      pr.linkStatus[k] = ACTIVE;
    }
    if (pr.linkStatus[k] <= CLOSED) pr.linkFlow[k] = kClosedFlow;
    else if (std::fabs(pr.linkFlow[k]) <= kClosedFlow || reinitFlows > 0) {
      pr.linkFlow[k] = initialFlow(pr, k, pr.linkStatus[k], pr.linkSetting[k]);
    }
    h.oldStatus[k] = pr.linkStatus[k];
  }
  for (int i = 1; i <= pr.pumpCount; ++i) pr.pumps[i].energyStats.fill(0.0);
  if (pr.savingResults && pr.hydFile) std::fseek(pr.hydFile, pr.hydFileDataStart, SEEK_SET);
  h.haltFlag = 0;
  h.headsKnown = false;  // the first instant's demands start in full
  h.lastTrials = 0;
  h.runTrials = 0;
  h.literalRetries = 0;
  pr.hydTime = 0;
  pr.nextReportTime = pr.reportStep;
}

namespace {

// What the trials of an instant change, as they found it.
struct InstantStart {
  std::vector<double> linkFlow, linkSetting, nodeHead, nodeDemand, emitterFlow, demandDeficit;
  std::vector<uint8_t> linkStatus;
  bool headsKnown = false;
};

void keepInstantStart(const Project& pr, InstantStart& s) {
  s.linkFlow = pr.linkFlow;
  s.linkSetting = pr.linkSetting;
  s.linkStatus = pr.linkStatus;
  s.nodeHead = pr.nodeHead;
  s.nodeDemand = pr.nodeDemand;
  s.emitterFlow = pr.hyd.emitterFlow;
  s.demandDeficit = pr.demandDeficit;
  s.headsKnown = pr.hyd.headsKnown;
}

void restoreInstantStart(Project& pr, const InstantStart& s) {
  pr.linkFlow = s.linkFlow;
  pr.linkSetting = s.linkSetting;
  pr.linkStatus = s.linkStatus;
  pr.nodeHead = s.nodeHead;
  pr.nodeDemand = s.nodeDemand;
  pr.hyd.emitterFlow = s.emitterFlow;
  pr.demandDeficit = s.demandDeficit;
  pr.hyd.headsKnown = s.headsKnown;
}

// Whether the instant's heads, pressures, demands and flows, in the host's
// units, are numbers a float holds. Beyond that they reach the host, the
// output file and the report as infinities, which is no solution: a demand
// multiplier of 1e30 balances, in doubles, at heads of 1e60 and more.
bool resultsFitFloats(const Project& pr) {
  const double limit = std::numeric_limits<float>::max();
  const double* uf = pr.unitFactors.data();
  const auto fits = [limit](double v) { return std::fabs(v) <= limit; };  // false for NaN too
  const auto nodesFit = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      const double head = pr.nodeHead[i];
      if (!fits(head * uf[HEAD]) || !fits((head - pr.nodes[i].elevation) * uf[PRESSURE]) ||
          !fits(pr.nodeDemand[i] * uf[FLOW]))
        return false;
    }
    return true;
  };
  const auto linksFit = [&](int first, int last) {
    for (int k = first; k <= last; ++k)
      if (!fits(pr.linkFlow[k] * uf[FLOW])) return false;
    return true;
  };
  const int threads = trialThreads(pr);
  if (threads > 1) {
    std::atomic<bool> all{true};
    parallelRanges(threads, pr.nodeCount, kParallelGrain, [&](int64_t lo, int64_t hi) {
      if (!nodesFit(static_cast<int>(lo) + 1, static_cast<int>(hi))) all = false;
    });
    parallelRanges(threads, pr.linkCount, kParallelGrain, [&](int64_t lo, int64_t hi) {
      if (!linksFit(static_cast<int>(lo) + 1, static_cast<int>(hi))) all = false;
    });
    return all;
  }
  return nodesFit(1, pr.nodeCount) && linksFit(1, pr.linkCount);
}

// The trials of an instant; 110 too for a solution the host cannot be given.
int solveInstant(Project& pr, int* trialsUsed, double* relativeChange) {
  const int code = solveNetwork(pr, trialsUsed, relativeChange);
  return code <= 100 && !resultsFitFloats(pr) ? TK_ERR_HYD_SOLVE : code;
}

}  // namespace

int runHydraulics(Project& pr, int* t) {
  *t = pr.hydTime;
  setDemands(pr);
  applyControls(pr);
  int trialsUsed = 0;
  double relativeChange = 0.0;
  // An instant that the large path cannot solve, or leaves unbalanced, is
  // solved again from the state it started in with the literal solver,
  // whose result stands: on a system near singular (a zone fed only
  // through closed links or a pipe of a millimetre) the two factorisations
  // round differently, and every network the literal solver balances is
  // then balanced on the large path too.
  InstantStart start;
  const bool large = pr.hyd.large != nullptr;
  try {
    if (large) keepInstantStart(pr, start);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  int code = solveInstant(pr, &trialsUsed, &relativeChange);
  if (large && (code == TK_ERR_HYD_SOLVE || (code == 0 && !isBalanced(pr, relativeChange)))) {
    restoreInstantStart(pr, start);
    if (switchFactorLayout(pr) != 0) return TK_ERR_MEMORY;
    code = solveInstant(pr, &trialsUsed, &relativeChange);
    if (switchFactorLayout(pr) != 0 && code <= 100) code = TK_ERR_MEMORY;
    pr.hyd.literalRetries++;
  }
  pr.hyd.lastTrials = trialsUsed;
  pr.hyd.runTrials += trialsUsed;
  if (code > 100) return code;
  if (pr.statusReportLevel > 0) writeStatusReport(pr, trialsUsed, relativeChange);
  if (!isBalanced(pr, relativeChange) && pr.extraTrials == -1) pr.hyd.haltFlag = 1;
  return checkWarnings(pr, trialsUsed, relativeChange);
}

int nextHydraulics(Project& pr, int* tstep) {
  int result = 0;
  if (pr.savingResults) result = saveHydraulicState(pr, pr.hydTime);
  if (pr.hyd.haltFlag) pr.hydTime = pr.duration;
  *tstep = 0;
  if (pr.hydTime < pr.duration) *tstep = chooseTimeStep(pr);
  if (pr.savingResults) {
    // The step record is written even after a failed state record, whose
    // error is the one returned.
    int stepResult = saveHydraulicStep(pr, *tstep);
    if (result == 0) result = stepResult;
  }
  if (pr.duration == 0) {
    accumulateEnergy(pr, 0);
    pr.hydTime += 1;
    *tstep = 0;
  } else if (pr.hydTime >= pr.duration) {
    pr.hydTime += 1;
    *tstep = 0;
  } else {
    accumulateEnergy(pr, *tstep);
    pr.hydTime += *tstep;
    if (pr.hydTime >= pr.nextReportTime) pr.nextReportTime = laterTime(pr.nextReportTime, pr.reportStep);
  }
  return result;
}

void closeHydraulics(Project& pr) {
  freeSparse(pr);
  HydraulicEngine& h = pr.hyd;
  freeVector(h.matrixDiagonal);
  freeVector(h.matrixOffDiagonal);
  freeVector(h.matrixRhs);
  freeVector(h.emitterFlow);
  freeVector(h.inverseGradient);
  freeVector(h.flowCorrection);
  freeVector(h.flowImbalance);
  freeVector(h.pipeBatch);
  freeVector(h.pipeBatchW);
  freeVector(h.pipeBatchS);
  freeVector(h.emitterJunctions);
  freeVector(h.oldStatus);
  freeVector(h.requiredDemand);
  freeVector(h.demandFlow);
  freeVector(h.demandGradient);
  freeVector(h.demandCorrection);
  freeVector(h.demandActive);
  h.pressureDriven = false;
}

}  // namespace queltah
