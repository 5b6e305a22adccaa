// solver.cpp - the trial loop of one hydraulic instant: assembly, solution,
// relaxed flow update and the status checks of valves, pumps, check valves,
// tank links and junction-level controls.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "hydraulics/hydraulics.h"
#include "hydraulics/large_factor.h"
#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

// Fraction of the computed flow correction that the next trial applies once the relative change is
// within dampLimit. solveNetwork puts the factor back to 1.0 after each trial before deciding
// again.
constexpr double kDamping = 0.6;

void reportChange(Project& pr, int k, int oldStatus, int newStatus) {
  if (pr.statusReportLevel == 2) writeStatusChange(pr, k, oldStatus, newStatus);
}

// Head-loss error of open link k in a trial: how far the head loss at the
// flow it was linearised about lies from the new head difference of its
// ends, ft. That is its flow correction (Y - P dh, before relaxation) over
// P. Links held by their setting rather than a curve (closed links, active
// PRVs, PSVs and FCVs) have none.
double linkHeadError(const Project& pr, int k, double correction) {
  const double p = pr.hyd.inverseGradient[k];
  if (pr.linkStatus[k] <= CLOSED || p <= 1.0e-8) return 0.0;
  return std::fabs(correction) / p;
}

// The update of the delivered demands (newDemands, below) on several
// threads (the large path on a big network), to its bits: each junction's
// update and gap by ranges of junctions, the largest change as the largest
// of each range's, the sums in junction order (range after range, as the
// ranges are done).
double newDemandsOnThreads(Project& pr, LargeFactor::Updates& u) {
  HydraulicEngine& h = pr.hyd;
  const int junctions = pr.junctionCount;
  const int64_t ranges = (junctions + kParallelGrain - 1) / kParallelGrain;
  std::vector<double> rangeChange(ranges, 0.0);
  double* gap = u.demandGap.data();  // -1: no gap to count
  double gapSum = 0.0, demandSum = 0.0, largestChange = 0.0;
  parallelRangesInOrder(
      u.threads, junctions, kParallelGrain,
      [&](int64_t lo, int64_t hi) {
        double largest = 0.0;
        for (int i = static_cast<int>(lo) + 1; i <= hi; ++i) {
          gap[i] = -1.0;
          if (!(h.requiredDemand[i] > 0.0)) continue;
          const double dq = demandFlowChange(pr, i);
          h.demandFlow[i] -= dq;
          largest = std::fmax(largest, std::fabs(dq));
          if (!h.demandActive[i]) {
            if (!(pr.nodeHead[i] - pr.nodes[i].elevation < pr.requiredPressure)) continue;
            h.demandActive[i] = 1;
          }
          double given = 0.0, slope = 0.0;
          pressureDemand(pr, i, pr.nodeHead[i], &given, &slope);
          gap[i] = std::fabs(h.demandFlow[i] - given);
        }
        rangeChange[lo / kParallelGrain] = largest;
      },
      [&](int64_t lo, int64_t hi) {
        for (int i = static_cast<int>(lo) + 1; i <= hi; ++i) {
          const double full = h.requiredDemand[i];
          if (!(full > 0.0)) continue;
          demandSum += full;
          if (!(gap[i] < 0.0)) gapSum += gap[i];  // a gap that is not a number counts
        }
      });
  for (int64_t r = 0; r < ranges; r++) largestChange = std::fmax(largestChange, rangeChange[r]);
  h.trialDemandError = demandSum > 0.0 ? gapSum / demandSum : 0.0;
  return largestChange;
}

// The delivered demands at the new heads under pressure-driven demand (no
// relaxation, as for emitters). The trial's demand error is the sum of the
// gaps between each delivered demand and the one its new pressure gives,
// over the sum of the full demands: like the relative flow change, a
// measure of the whole network, which the tiny flows of a weakly fed
// junction cannot hold up. The solution checker judges the same sum, so a
// held junction a little short of the required pressure counts its gap
// here rather than costing another trial.
//
// A junction held at the full demand below the required pressure follows
// its curve from the next trial: activating at once, rather than once the
// trials converge, saves the second convergence that would follow; an
// element that overshoots to the full demand at a sufficient pressure is
// held again by the assembly. Returns the largest change of a delivered
// demand.
double newDemands(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  if (h.large && h.large->updates.threads > 1) return newDemandsOnThreads(pr, h.large->updates);
  double gapSum = 0.0;
  double demandSum = 0.0;
  double largestChange = 0.0;
  for (int i = 1; i <= pr.junctionCount; ++i) {
    const double full = h.requiredDemand[i];
    if (!(full > 0.0)) continue;
    const double dq = demandFlowChange(pr, i);
    h.demandFlow[i] -= dq;
    largestChange = std::fmax(largestChange, std::fabs(dq));
    demandSum += full;
    // A held element at or above the required pressure has no gap.
    if (!h.demandActive[i]) {
      if (!(pr.nodeHead[i] - pr.nodes[i].elevation < pr.requiredPressure)) continue;
      h.demandActive[i] = 1;
    }
    double given = 0.0, slope = 0.0;
    pressureDemand(pr, i, pr.nodeHead[i], &given, &slope);
    gapSum += std::fabs(h.demandFlow[i] - given);
  }
  h.trialDemandError = demandSum > 0.0 ? gapSum / demandSum : 0.0;
  return largestChange;
}

// The change of link k's flow in a trial, from its correction at the new
// heads.
inline double linkFlowChange(const Project& pr, int k, double correction) {
  const LinkRecord& link = pr.links[k];
  double dq = pr.hyd.relaxationFactor * correction;
  // A constant-power pump never reverses: it keeps half of its flow.
  if (link.type == PUMP && pr.pumps[pumpIndexOf(link)].curveType == CONST_HP && dq > pr.linkFlow[k]) {
    dq = pr.linkFlow[k] / 2.0;
  }
  return dq;
}

// The link loop of newFlows on several threads (the large path on a big
// network), to its bits: the flow changes by ranges of links, the largest
// head error and flow change as the largest of each range's, the sums in
// ascending link order (range after range, as the ranges are done), then
// the tanks' and reservoirs' flows in ascending link order.
void newLinkFlowsOnThreads(Project& pr, LargeFactor::Updates& u, double& flowSum, double& changeSum,
                           double& headError, double& flowChange) {
  HydraulicEngine& h = pr.hyd;
  const bool measureHeads = pr.headErrorLimit > 0.0;
  const bool measureFlows = pr.flowChangeLimit > 0.0;
  const int links = pr.linkCount;
  const int64_t ranges = (links + kParallelGrain - 1) / kParallelGrain;
  std::vector<double> rangeHead(ranges, 0.0), rangeFlow(ranges, 0.0);
  const HydraulicEngine::LinkEnds* ends = h.linkEnds.data();
  parallelRangesInOrder(
      u.threads, links, kParallelGrain,
      [&](int64_t lo, int64_t hi) {
        double head = 0.0, flow = 0.0;
        for (int k = static_cast<int>(lo) + 1; k <= hi; ++k) {
          const double correction =
              h.flowCorrection[k] - h.inverseGradient[k] * (pr.nodeHead[ends[k].from] - pr.nodeHead[ends[k].to]);
          if (measureHeads) head = std::fmax(head, linkHeadError(pr, k, correction));
          const double dq = ends[k].type == PUMP ? linkFlowChange(pr, k, correction) : h.relaxationFactor * correction;
          pr.linkFlow[k] -= dq;
          u.change[k] = dq;
          if (measureFlows) flow = std::fmax(flow, std::fabs(dq));
        }
        rangeHead[lo / kParallelGrain] = head;
        rangeFlow[lo / kParallelGrain] = flow;
      },
      [&](int64_t lo, int64_t hi) {
        for (int k = static_cast<int>(lo) + 1; k <= hi; ++k) {
          flowSum += std::fabs(pr.linkFlow[k]);
          changeSum += std::fabs(u.change[k]);
        }
      });
  for (int64_t r = 0; r < ranges; r++) {
    headError = std::fmax(headError, rangeHead[r]);
    flowChange = std::fmax(flowChange, rangeFlow[r]);
  }
  for (int k : u.storageLinks) {
    if (pr.linkStatus[k] > CLOSED) {
      const int a = pr.links[k].fromNode, b = pr.links[k].toNode;
      if (isStorage(pr, a)) pr.nodeDemand[a] -= pr.linkFlow[k];
      if (isStorage(pr, b)) pr.nodeDemand[b] += pr.linkFlow[k];
    }
  }
}

// The emitter flows of the instant's emitter list by ranges of it (of fewer
// entries than the link ranges: each takes a power), and their sums in the
// list's order, range after range as the ranges are done.
void newEmitterFlowsOnThreads(Project& pr, LargeFactor::Updates& u, double& flowSum, double& changeSum,
                              double& flowChange) {
  HydraulicEngine& h = pr.hyd;
  const bool measureFlows = pr.flowChangeLimit > 0.0;
  const std::vector<int32_t>& emitters = h.emitterJunctions;
  parallelRangesInOrder(
      u.threads, static_cast<int64_t>(emitters.size()), kParallelGrain / 4,
      [&](int64_t lo, int64_t hi) {
        for (int64_t e = lo; e < hi; ++e) {
          const int i = emitters[e];
          const double dq = emitterFlowChange(pr, i);
          h.emitterFlow[i] -= dq;
          u.emitterChange[i] = dq;
        }
      },
      [&](int64_t lo, int64_t hi) {
        for (int64_t e = lo; e < hi; ++e) {
          const int i = emitters[e];
          flowSum += std::fabs(h.emitterFlow[i]);
          changeSum += std::fabs(u.emitterChange[i]);
          if (measureFlows) flowChange = std::fmax(flowChange, std::fabs(u.emitterChange[i]));
        }
      });
}

// Updates link and emitter flows from the new heads; returns the relative
// flow change of the trial, or NaN when a flow is not finite.
}  // namespace

double newFlows(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  for (int i = pr.junctionCount + 1; i <= pr.nodeCount; ++i) pr.nodeDemand[i] = 0.0;
  double flowSum = 0.0;
  double changeSum = 0.0;
  const bool measureHeads = pr.headErrorLimit > 0.0;
  const bool measureFlows = pr.flowChangeLimit > 0.0;
  double headError = 0.0;
  double flowChange = 0.0;
  const bool threads = h.large && h.large->updates.threads > 1;
  if (threads) newLinkFlowsOnThreads(pr, h.large->updates, flowSum, changeSum, headError, flowChange);
  for (int k = 1; k <= pr.linkCount && !threads; ++k) {
    const LinkRecord& link = pr.links[k];
    const int a = link.fromNode;
    const int b = link.toNode;
    const double correction =
        h.flowCorrection[k] - h.inverseGradient[k] * (pr.nodeHead[a] - pr.nodeHead[b]);
    if (measureHeads) headError = std::fmax(headError, linkHeadError(pr, k, correction));
    const double dq = linkFlowChange(pr, k, correction);
    pr.linkFlow[k] -= dq;
    flowSum += std::fabs(pr.linkFlow[k]);
    changeSum += std::fabs(dq);
    if (measureFlows) flowChange = std::fmax(flowChange, std::fabs(dq));
    if (pr.linkStatus[k] > CLOSED) {
      if (isStorage(pr, a)) pr.nodeDemand[a] -= pr.linkFlow[k];
      if (isStorage(pr, b)) pr.nodeDemand[b] += pr.linkFlow[k];
    }
  }
  if (threads && h.emitterListKnown) {
    newEmitterFlowsOnThreads(pr, h.large->updates, flowSum, changeSum, flowChange);
  } else {
    forEachEmitter(pr, [&](int i) {
      const double dq = emitterFlowChange(pr, i);
      h.emitterFlow[i] -= dq;
      flowSum += std::fabs(h.emitterFlow[i]);
      changeSum += std::fabs(dq);
      if (measureFlows) flowChange = std::fmax(flowChange, std::fabs(dq));
    });
  }
  if (h.pressureDriven) {
    const double demandChange = newDemands(pr);
    if (measureFlows) flowChange = std::fmax(flowChange, demandChange);
  }
  h.trialHeadError = headError;
  h.trialFlowChange = flowChange;
  // Sums of magnitudes: one flow that is not finite leaves them not finite.
  if (!std::isfinite(flowSum) || !std::isfinite(changeSum)) return std::nan("");
  return flowSum > pr.accuracy ? changeSum / flowSum : changeSum;
}

namespace {

// Whether the last trial missed a convergence criterion besides the
// relative flow change: under pressure-driven demand the demand error
// within ACCURACY; the
// largest head-loss error and flow change within HEADERROR and FLOWCHANGE,
// where they are set.
bool criteriaMissed(const Project& pr) {
  if (pr.hyd.pressureDriven && !(pr.hyd.trialDemandError <= pr.accuracy)) return true;
  if (pr.headErrorLimit > 0.0 && pr.hyd.trialHeadError > pr.headErrorLimit) return true;
  if (pr.flowChangeLimit > 0.0 && pr.hyd.trialFlowChange > pr.flowChangeLimit) return true;
  return false;
}

// Returns the next status without storing it. hset is the head to hold at the downstream node; the
// htol margins keep a valve sitting near its setting from flipping between states on each trial.
int prvRule(const Project& pr, int k, int s, double hset, double hup, double hdn) {
  const double htol = pr.headTolerance;
  const double q = pr.linkFlow[k];
  const bool reversed = q < -pr.flowTolerance;
  const double km = pr.links[k].minorLoss;
  switch (s) {
    case ACTIVE:
      if (reversed) return CLOSED;
      // The upstream head less the minor loss cannot reach the setting, so there is nothing to
      // throttle: with hset 150 and 140 upstream the valve opens fully.
      if (hup - km * q * q < hset - htol) return OPEN;
      return ACTIVE;
    case OPEN:
      if (reversed) return CLOSED;
      if (hdn >= hset + htol) return ACTIVE;
      return OPEN;
    case CLOSED:
      if (hup < hset - htol && hup > hdn + htol) return OPEN;
      if (hup >= hset + htol && hdn < hset - htol) return ACTIVE;
      return CLOSED;
    case XPRESSURE:
      return reversed ? CLOSED : XPRESSURE;
    default:
      return s;
  }
}

// Mirror of prvRule: hset is now the head to sustain at the upstream node, so an active valve
// opens when the downstream head plus the minor loss already exceeds it.
int psvRule(const Project& pr, int k, int s, double hset, double hup, double hdn) {
  const double htol = pr.headTolerance;
  const double q = pr.linkFlow[k];
  const bool reversed = q < -pr.flowTolerance;
  const double km = pr.links[k].minorLoss;
  switch (s) {
    case ACTIVE:
      if (reversed) return CLOSED;
      if (hdn + km * q * q > hset + htol) return OPEN;
      return ACTIVE;
    case OPEN:
      if (reversed) return CLOSED;
      if (hup < hset - htol) return ACTIVE;
      return OPEN;
    case CLOSED:
      // Tested before the ACTIVE case because both can hold: if the downstream head alone exceeds
      // the setting, no throttling is needed.
      if (hdn > hset + htol && hup > hdn + htol) return OPEN;
      if (hup >= hset + htol && hup > hdn + htol) return ACTIVE;
      return CLOSED;
    case XPRESSURE:
      return reversed ? CLOSED : XPRESSURE;
    default:
      return s;
  }
}

bool pressureValveCheck(Project& pr) {
  bool changed = false;
  for (int v = 1; v <= pr.valveCount; ++v) {
    const int k = pr.valves[v];
    const LinkRecord& link = pr.links[k];
    const double setting = pr.linkSetting[k];
    // A missing setting means the valve's status was fixed as open or closed, so these rules must
    // not override it.
    if (setting == kMissing) continue;
    const int a = link.fromNode;
    const int b = link.toNode;
    const int s = pr.linkStatus[k];
    int next = s;
    if (link.type == PRV) {
      // Settings are pressures above a node's elevation, while the rules compare heads: elevation
      // 100 and setting 50 give 150. The PRV uses its downstream node, the PSV its upstream one.
      next = prvRule(pr, k, s, pr.nodes[b].elevation + setting, pr.nodeHead[a], pr.nodeHead[b]);
    } else if (link.type == PSV) {
      next = psvRule(pr, k, s, pr.nodes[a].elevation + setting, pr.nodeHead[a], pr.nodeHead[b]);
    } else {
      continue;
    }
    if (next != s) {
      pr.linkStatus[k] = static_cast<uint8_t>(next);
      reportChange(pr, k, s, next);
      changed = true;
    }
  }
  return changed;
}

int cvRule(const Project& pr, int s, double dh, double q) {
  const double htol = pr.headTolerance;
  const double qtol = pr.flowTolerance;
  // Outside the tolerance band the head difference can close the link by itself; inside it, only
  // reverse flow closes the link and otherwise the present status stands.
  if (std::fabs(dh) > htol) return (dh < -htol || q < -qtol) ? CLOSED : OPEN;
  return q < -qtol ? CLOSED : s;
}

int pumpRule(const Project& pr, int k, double headGain) {
  const PumpRecord& pump = pr.pumps[pumpIndexOf(pr.links[k])];
  const double s = pr.linkSetting[k];
  // Shutoff head scales with the square of the speed: speed 0.8 and shutoff head 200 allow a gain
  // of 128. A constant-power pump gets a limit too high to reach in practice.
  const double hmax = pump.curveType == CONST_HP ? 1.0e10 : s * s * pump.shutoffHead;
  return headGain > hmax + pr.headTolerance ? XHEAD : OPEN;
}

int fcvRule(const Project& pr, int k, int s, double h1, double h2) {
  const double q = pr.linkFlow[k];
  if (h1 - h2 < -pr.headTolerance) return XFCV;
  if (q < -pr.flowTolerance) return XFCV;
  // Once unable to hold its setting, the valve becomes active again only when its flow reaches
  // that setting and neither test above applies.
  if (s == XFCV && q >= pr.linkSetting[k]) return ACTIVE;
  return s;
}

// A link at a full tank may not feed it further, one at an empty tank may not
// drain it. A link between two tanks is judged at its start node only.
void tankLinkRule(Project& pr, int k) {
  const LinkRecord& link = pr.links[k];
  int t = link.fromNode;
  int o = link.toNode;
  double q = pr.linkFlow[k];
  // After this swap t is the storage node and positive q leaves it, the same sense as dh below.
  if (!isStorage(pr, t)) {
    t = link.toNode;
    o = link.fromNode;
    q = -q;
  }
  if (!isTank(pr, t) || pr.linkStatus[k] <= CLOSED) return;
  const TankRecord& tank = pr.tanks[t - pr.junctionCount];
  const double dh = pr.nodeHead[t] - pr.nodeHead[o];
  const double htol = pr.headTolerance;
  if (pr.nodeHead[t] >= tank.maxHead - htol) {
    if (link.type == PUMP) {
      if (link.toNode == t) pr.linkStatus[k] = TEMPCLOSED;
    } else if (cvRule(pr, OPEN, dh, q) == CLOSED) {
      pr.linkStatus[k] = TEMPCLOSED;
    }
  }
  if (pr.nodeHead[t] <= tank.minHead + htol) {
    if (link.type == PUMP) {
      if (link.fromNode == t) pr.linkStatus[k] = TEMPCLOSED;
    } else if (cvRule(pr, CLOSED, dh, q) == OPEN) {
      pr.linkStatus[k] = TEMPCLOSED;
    }
  }
}

// The new status of link k; whether it changed.
bool newLinkStatus(Project& pr, int k) {
  const HydraulicEngine::LinkEnds& link = pr.hyd.linkEnds[k];
  const int a = link.from;
  const int b = link.to;
  const double dh = pr.nodeHead[a] - pr.nodeHead[b];
  const int s0 = pr.linkStatus[k];
  int s = s0;
  if (s == XHEAD || s == TEMPCLOSED) s = OPEN;
  if (link.type == CV) s = cvRule(pr, s, dh, pr.linkFlow[k]);
  if (link.type == PUMP && s >= OPEN && pr.linkSetting[k] > 0.0) s = pumpRule(pr, k, -dh);
  if (link.type == FCV && pr.linkSetting[k] != kMissing) s = fcvRule(pr, k, s0, pr.nodeHead[a], pr.nodeHead[b]);
  pr.linkStatus[k] = static_cast<uint8_t>(s);
  if (isStorage(pr, a) || isStorage(pr, b)) tankLinkRule(pr, k);
  return pr.linkStatus[k] != s0;
}

}  // namespace

bool linkStatusCheck(Project& pr) {
  bool changed = false;
  HydraulicEngine& h = pr.hyd;
  // Each link's rule reads heads and flows and sets its own status alone;
  // the changes are written to the status log in link order, so a log
  // keeps the loop on one thread.
  if (h.large && h.large->updates.threads > 1 && pr.statusReportLevel != 2) {
    std::atomic<bool> any{false};
    parallelRanges(h.large->updates.threads, pr.linkCount, kParallelGrain, [&](int64_t lo, int64_t hi) {
      bool mine = false;
      for (int k = static_cast<int>(lo) + 1; k <= hi; ++k) mine = newLinkStatus(pr, k) || mine;
      if (mine) any = true;
    });
    return any;
  }
  for (int k = 1; k <= pr.linkCount; ++k) {
    const int s0 = pr.linkStatus[k];
    if (newLinkStatus(pr, k)) {
      reportChange(pr, k, s0, pr.linkStatus[k]);
      changed = true;
    }
  }
  return changed;
}

namespace {

// Low- and high-level controls on junctions compare heads with the grade.
bool junctionControlCheck(Project& pr) {
  bool changed = false;
  const double htol = pr.headTolerance;
  for (int c = 1; c <= pr.controlCount; ++c) {
    const ControlRecord& control = pr.controls[c];
    const int k = control.link;
    const int node = control.node;
    // Controls on tank levels and on time are left out here; applyControls handles them before the
    // trials start.
    if (k <= 0 || node < 1 || node > pr.junctionCount) continue;
    bool fired = false;
    if (control.type == LOWLEVEL) fired = pr.nodeHead[node] <= control.grade + htol;
    else if (control.type == HILEVEL) fired = pr.nodeHead[node] >= control.grade - htol;
    if (!fired) continue;
    const int type = pr.links[k].type;
    const int s = pr.linkStatus[k];
    const double setting = pr.linkSetting[k];
    // A fired control counts only if it would alter the link. Otherwise a condition that stays
    // true would report a change on each check and the trial loop could not settle.
    bool acts = false;
    if (type == PIPE) {
      acts = s != control.status;
    } else if (type == PUMP) {
      acts = setting != control.setting;
    } else if (type >= PRV) {
      acts = setting != control.setting || (setting == kMissing && s != control.status);
    }
    if (!acts) continue;  // a check-valve pipe is never changed
    pr.linkStatus[k] = control.status;
    if (type != PIPE) pr.linkSetting[k] = control.setting;
    reportChange(pr, k, s, control.status);
    changed = true;
  }
  return changed;
}

// The heads from the solution by ranges of junctions; whether all are
// finite.
bool newHeadsOnThreads(Project& pr, LargeFactor::Updates& u) {
  std::atomic<bool> finite{true};
  parallelRanges(u.threads, pr.junctionCount, kParallelGrain, [&](int64_t lo, int64_t hi) {
    bool mine = true;
    for (int i = static_cast<int>(lo) + 1; i <= hi; ++i) {
      pr.nodeHead[i] = pr.hyd.matrixRhs[pr.hyd.nodePosition[i]];
      mine = mine && std::isfinite(pr.nodeHead[i]);
    }
    if (!mine) finite = false;
  });
  return finite;
}

// An ill-conditioned row at node m: only the first valve of the valve table
// touching m is considered; an active PRV, PSV or FCV there is declared
// unable to meet its setting.
bool repairValve(Project& pr, int m) {
  for (int v = 1; v <= pr.valveCount; ++v) {
    const int k = pr.valves[v];
    const LinkRecord& link = pr.links[k];
    if (link.fromNode != m && link.toNode != m) continue;
    if ((link.type == PRV || link.type == PSV || link.type == FCV) && pr.linkStatus[k] == ACTIVE) {
      if (pr.statusReportLevel == 2) {
        char time[sizeof pr.clockText];
        clockTime(time, pr.hydTime);
        std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, "%10s: 阀门 %s 造成了不良状态", time,
                      link.id);
        writeLine(pr, pr.messageBuffer);
      }
      // Leaving ACTIVE also bounds the retries in solveNetwork: no status check runs between
      // repairs, so the same valve cannot be repaired twice in a row.
      pr.linkStatus[k] = link.type == FCV ? XFCV : XPRESSURE;
      return true;
    }
    return false;
  }
  return false;
}

// Prepares the instant's pressure-driven demands: each junction's full
// demand is kept, and its delivered demand starts from the one its head
// gives, or, before any solution gave the heads, from the full demand (the
// first trial then holds it, as a fixed demand). 0 or 101.
int startDemands(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  h.pressureDriven = pr.demandModel == DEMAND_PDA;
  if (!h.pressureDriven) return 0;
  const size_t n = static_cast<size_t>(pr.nodeCount) + 1;
  try {
    for (std::vector<double>* v :
         {&h.requiredDemand, &h.demandFlow, &h.demandGradient, &h.demandCorrection, &pr.demandDeficit}) {
      if (v->size() != n) v->assign(n, 0.0);
    }
    h.demandActive.assign(n, 0);
  } catch (const std::bad_alloc&) {
    h.pressureDriven = false;
    return TK_ERR_MEMORY;
  }
  for (int i = 1; i <= pr.junctionCount; ++i) {
    const double full = pr.nodeDemand[i];
    h.requiredDemand[i] = full;
    h.demandFlow[i] = full;
    // A junction short of the required pressure at the last solution starts
    // from the demand that pressure gives; every other one is held.
    if (full > 0.0 && h.headsKnown && pr.nodeHead[i] - pr.nodes[i].elevation < pr.requiredPressure) {
      double slope = 0.0;
      pressureDemand(pr, i, pr.nodeHead[i], &h.demandFlow[i], &slope);
      h.demandActive[i] = 1;
    }
  }
  h.trialDemandError = 0.0;
  return 0;
}

// Each junction's outflow once the instant is solved: its delivered demand
// (the full demand unless pressure-driven) plus its emitter's outflow; and
// the deficits of the pressure-driven demands.
void finishDemands(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  if (!h.pressureDriven) {
    for (int i = 1; i <= pr.junctionCount; ++i) pr.nodeDemand[i] += h.emitterFlow[i];
    // Under DDA every demand is met in full.
    std::fill(pr.demandDeficit.begin(), pr.demandDeficit.end(), 0.0);
    return;
  }
  for (int i = 1; i <= pr.junctionCount; ++i) {
    const double full = h.requiredDemand[i];
    const bool element = full > 0.0;
    pr.demandDeficit[i] = element ? full - h.demandFlow[i] : 0.0;
    pr.nodeDemand[i] = (element ? h.demandFlow[i] : pr.nodeDemand[i]) + h.emitterFlow[i];
  }
}

}  // namespace

void listEmitters(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  std::vector<int32_t>& list = h.emitterJunctions;
  const int junctions = pr.junctionCount;
  const int threads = trialThreads(pr);
  if (threads > 1 && static_cast<int>(list.capacity()) >= junctions) {
    // Each range lists its emitters from the place of its first junction;
    // the lists are then closed up in order.
    list.resize(junctions);
    std::vector<int32_t> count((junctions + kParallelGrain - 1) / kParallelGrain, 0);
    int64_t end = 0;
    parallelRangesInOrder(
        threads, junctions, kParallelGrain,
        [&](int64_t lo, int64_t hi) {
          int32_t n = 0;
          for (int i = static_cast<int>(lo) + 1; i <= hi; ++i) {
            if (pr.nodes[i].emitterCoeff != 0.0) list[lo + n++] = i;
          }
          count[lo / kParallelGrain] = n;
        },
        [&](int64_t lo, int64_t) {
          std::copy(list.begin() + lo, list.begin() + lo + count[lo / kParallelGrain], list.begin() + end);
          end += count[lo / kParallelGrain];
        });
    list.resize(end);
    h.emitterListKnown = true;
    return;
  }
  h.emitterJunctions.clear();
  for (int i = 1; i <= pr.junctionCount; ++i) {
    if (pr.nodes[i].emitterCoeff != 0.0 && h.emitterJunctions.size() < h.emitterJunctions.capacity())
      h.emitterJunctions.push_back(i);
  }
  h.emitterListKnown = static_cast<int>(h.emitterJunctions.capacity()) >= pr.junctionCount;
}

int solveNetwork(Project& pr, int* trialsUsed, double* relativeChange) {
  HydraulicEngine& h = pr.hyd;
  h.relaxationFactor = 1.0;
  // Counts in 64 bits: TRIALS, extra trials and CHECKFREQ may each be the
  // int maximum.
  int64_t nextCheck = pr.checkFrequency;
  if (pr.statusReportLevel == 2) writeTrialLogHeader(pr);

  const int64_t maxTrials = int64_t{pr.trials} + (pr.extraTrials > 0 ? pr.extraTrials : 0);
  int64_t trial = 1;
  int result = startDemands(pr);
  h.criteriaMissed = false;
  // Emitter coefficients stay as they are while the instant is solved: the
  // trials visit the junctions that have one alone.
  listEmitters(pr);
  // Without a single trial nothing was balanced: report the instant as
  // unconverged rather than as a solution.
  *relativeChange = pr.accuracy > 0.5 ? 2.0 * pr.accuracy : 1.0;

  while (maxTrials >= 1 && result == 0) {
    assembleMatrix(pr);
    const int row = solveSystem(pr);
    if (row < 0) {
      result = TK_ERR_MEMORY;
      break;
    }
    if (row > 0) {
      const int m = h.nodeOrder[row];
      // A repair retries the same trial without advancing the counter.
      if (repairValve(pr, m)) continue;
      writeIllConditioning(pr, m);
      result = TK_ERR_HYD_SOLVE;
      break;
    }
    bool headsFinite = true;
    if (h.large && h.large->updates.threads > 1) {
      headsFinite = newHeadsOnThreads(pr, h.large->updates);
    } else {
      for (int i = 1; i <= pr.junctionCount; ++i) {
        pr.nodeHead[i] = h.matrixRhs[h.nodePosition[i]];
        headsFinite = headsFinite && std::isfinite(pr.nodeHead[i]);
      }
    }
    h.headsKnown = headsFinite;
    const double change = headsFinite ? newFlows(pr) : std::nan("");
    *relativeChange = change;
    // Heads or flows that are not numbers solve nothing, whatever the
    // checks below would make of them.
    if (std::isnan(change)) {
      result = TK_ERR_HYD_SOLVE;
      break;
    }
    h.criteriaMissed = criteriaMissed(pr);
    const bool converged = isBalanced(pr, change);
    if (pr.statusReportLevel == 2) writeTrialLogLine(pr, trial, change);

    h.relaxationFactor = 1.0;
    bool valveChange = false;
    if (pr.dampLimit > 0.0) {
      if (change <= pr.dampLimit) {
        h.relaxationFactor = kDamping;
        valveChange = pressureValveCheck(pr);
      }
    } else {
      valveChange = pressureValveCheck(pr);
    }

    if (!converged) {
      if (trial <= pr.maxCheck && trial == nextCheck) {
        linkStatusCheck(pr);
        nextCheck += pr.checkFrequency;
      }
    } else {
      // During the extra trials the solution is accepted without checks.
      if (trial > pr.trials) break;
      const bool linksChanged = linkStatusCheck(pr);
      const bool controlsChanged = junctionControlCheck(pr);
      if (!valveChange && !linksChanged && !controlsChanged) break;
      nextCheck = trial + int64_t{pr.checkFrequency};
    }
    ++trial;
    if (trial > maxTrials) break;
  }

  h.emitterListKnown = false;
  finishDemands(pr);
  *trialsUsed = static_cast<int>(std::min<int64_t>(trial, INT_MAX));
  return result;
}

}  // namespace queltah
