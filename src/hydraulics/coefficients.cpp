// coefficients.cpp - pipe resistance, the linearised coefficients of every
// link and emitter, and the assembly of the junction-head equations.
//
// Each link k is linearised about its current flow Q: P = 1/(dh/dQ) goes to
// inverseGradient and Y to flowCorrection, so that the trial's flow change is
// dq = Y - P (H_from - H_to).
#include <algorithm>
#include <cmath>

#include "hydraulics/hydraulics.h"
#include "hydraulics/large_factor.h"
#include "network/network.h"

namespace queltah {

namespace {

constexpr double kClosedGradient = 1.0e-8;  // P of a closed link
constexpr double kBig = 1.0e8;              // pump resistance, pinned heads
constexpr double kSmall = 1.0e-6;           // least resistance, flow, emitter coeff
constexpr double kDemandRestart = 1.0e-6;   // share of its demand a starved junction restarts at
constexpr double kDemandReach = 10.0;       // most P of a demand, over its P at the full demand

inline bool isClosed(int status) { return status <= CLOSED; }
inline double signOf(double q) { return q >= 0.0 ? 1.0 : -1.0; }

constexpr double kTurbulentW = 3141.59265359;  // w from which the flow is turbulent

// The argument of the turbulent friction factor's logarithm, at w.
inline double turbulentLogArgument(double w, double d, double e) {
  return 4.61841319859 / std::pow(w, 0.9) + e / (3.7 * d);
}

// The friction factor of a pipe of diameter d and roughness e at flow q.
inline double pipeFrictionFactor(double viscosity, double d, double e, double q) {
  const double aq = std::fabs(q);
  const double w = aq / (viscosity * d);  // pi/4 x Reynolds number
  if (w >= kTurbulentW) {
    const double y = -0.8685889638 * std::log(turbulentLogArgument(w, d, e));
    return 1.0 / (y * y);
  }
  if (w > 1570.79632679) {
    // Cubic interpolation between the laminar and turbulent formulas.
    const double y2 = e / (3.7 * d) + 0.00328895476345;
    const double y3 = -0.8685889638 * std::log(y2);
    const double fa = 1.0 / (y3 * y3);
    const double fb = fa * (2.0 - 0.00514214965799 / (y2 * y3));
    const double r = w * 0.0006366197723695659;
    const double x1 = 7.0 * fa - fb;
    const double x2 = 0.128 - 17.0 * fa + 2.5 * fb;
    const double x3 = -0.128 + 13.0 * fa - 2.0 * fb;
    const double x4 = 0.032 - 3.0 * fa + 0.5 * fb;
    return x1 + r * (x2 + r * (x3 + r * x4));
  }
  if (w > 6.283185307) return 50.2654824574 * viscosity * d / aq;  // 64/Re
  return 8.0;
}

// Open or closed valve with minor-loss coefficient km (also the fallback of
// every other valve type).
void valveCoefficients(const Project& pr, int k, double km, double* p, double* y) {
  const double q = pr.linkFlow[k];
  const double rqtol = pr.relFlowTolerance;
  if (isClosed(pr.linkStatus[k])) {
    *p = kClosedGradient;
    *y = q;
  } else if (km > 0.0) {
    double g = 2.0 * km * std::fabs(q);
    if (g < rqtol) g = rqtol;
    *p = 1.0 / g;
    *y = q / 2.0;
  } else {
    *p = 1.0 / rqtol;
    *y = q;
  }
}

// P and Y of an open pipe under Darcy-Weisbach, of friction factor f at flow.
inline void darcyWeisbachCoefficients(const Project& pr, const LinkRecord& link, double flow, double f,
                                      double* p, double* y) {
  const double q = std::fabs(flow);
  const double r1 = f * link.resistance + link.minorLoss;
  const double rqtol = pr.relFlowTolerance;
  if (r1 * q < rqtol) {
    *p = 1.0 / rqtol;
    *y = flow / pr.headlossExponent;
    return;
  }
  *p = 1.0 / (2.0 * r1 * q);
  *y = signOf(flow) * r1 * q * q * (*p);
}

// P and Y of the open pipes under Darcy-Weisbach, pipeBatch[0 .. count-1],
// as pipeCoefficients gives them, in stages over all of them: the powers,
// then the logarithms, then the rest. The pipes are independent, so each
// stage's costly calls overlap where one pipe at a time would wait on each.
void darcyWeisbachBatch(Project& pr, int count) {
  HydraulicEngine& h = pr.hyd;
  const int32_t* batch = h.pipeBatch.data();
  double* w = h.pipeBatchW.data();
  double* s = h.pipeBatchS.data();
  const double viscosity = pr.viscosity;
  for (int j = 0; j < count; ++j) {
    const LinkRecord& link = pr.links[batch[j]];
    w[j] = std::fabs(pr.linkFlow[batch[j]]) / (viscosity * link.diameter);
    if (w[j] >= kTurbulentW) s[j] = turbulentLogArgument(w[j], link.diameter, link.roughness);
  }
  for (int j = 0; j < count; ++j) {
    if (w[j] >= kTurbulentW) s[j] = -0.8685889638 * std::log(s[j]);
  }
  for (int j = 0; j < count; ++j) {
    const int k = batch[j];
    const LinkRecord& link = pr.links[k];
    const double flow = pr.linkFlow[k];
    const double f = w[j] >= kTurbulentW ? 1.0 / (s[j] * s[j])
                                         : pipeFrictionFactor(viscosity, link.diameter, link.roughness, flow);
    darcyWeisbachCoefficients(pr, link, flow, f, &h.inverseGradient[k], &h.flowCorrection[k]);
  }
}

// P and Y of an open pipe under Hazen-Williams or Chezy-Manning, of
// exponent n, flow and q = |flow|, with pq = q^n where r1 q reaches rqtol.
inline void powerLawCoefficients(const Project& pr, const LinkRecord& link, double flow, double q, double pq,
                                 double* p, double* y) {
  const double r = link.resistance;
  const double m = link.minorLoss;
  const double hp = r * pq;
  double g = pr.headlossExponent * hp;
  double hm = 0.0;
  if (m > 0.0) {
    hm = m * q * q;
    g += 2.0 * hm;
  }
  const double t = flow / g;
  *p = std::fabs(t);
  *y = t * (hp + hm);
}

// Whether an open pipe of resistance r and minor loss m carries so little
// flow q that its gradient is held at the floor.
inline bool belowFlowFloor(const Project& pr, const LinkRecord& link, double q) {
  return (link.resistance + link.minorLoss) * q < pr.relFlowTolerance;
}

// P and Y of the open pipes under Hazen-Williams or Chezy-Manning,
// pipeBatch[0 .. count-1], as pipeCoefficients gives them, in two stages:
// the powers of all of them, then the rest, so that the powers of
// successive pipes overlap where one pipe at a time would wait on each.
void powerLawBatch(Project& pr, int count) {
  HydraulicEngine& h = pr.hyd;
  const int32_t* batch = h.pipeBatch.data();
  double* power = h.pipeBatchS.data();
  const double n = pr.headlossExponent;
  for (int j = 0; j < count; ++j) {
    const int k = batch[j];
    const double q = std::fabs(pr.linkFlow[k]);
    if (!belowFlowFloor(pr, pr.links[k], q)) power[j] = std::pow(q, n);
  }
  for (int j = 0; j < count; ++j) {
    const int k = batch[j];
    const LinkRecord& link = pr.links[k];
    const double flow = pr.linkFlow[k];
    const double q = std::fabs(flow);
    if (belowFlowFloor(pr, link, q)) {
      h.inverseGradient[k] = 1.0 / pr.relFlowTolerance;
      h.flowCorrection[k] = flow / n;
      continue;
    }
    powerLawCoefficients(pr, link, flow, q, power[j], &h.inverseGradient[k], &h.flowCorrection[k]);
  }
}

void pipeCoefficients(const Project& pr, int k, double* p, double* y) {
  const LinkRecord& link = pr.links[k];
  const double flow = pr.linkFlow[k];
  if (isClosed(pr.linkStatus[k])) {
    *p = kClosedGradient;
    *y = flow;
    return;
  }
  if (pr.headlossFormula == DW) {
    darcyWeisbachCoefficients(pr, link, flow,
                              pipeFrictionFactor(pr.viscosity, link.diameter, link.roughness, flow), p, y);
    return;
  }
  const double q = std::fabs(flow);
  if (belowFlowFloor(pr, link, q)) {  // r + m: a friction factor of 1
    *p = 1.0 / pr.relFlowTolerance;
    *y = flow / pr.headlossExponent;
    return;
  }
  powerLawCoefficients(pr, link, flow, q, std::pow(q, pr.headlossExponent), p, y);
}

void pumpCoefficients(Project& pr, int k, double* p, double* y) {
  const double flow = pr.linkFlow[k];
  const double s = pr.linkSetting[k];
  if (isClosed(pr.linkStatus[k]) || s == 0.0) {
    *p = kClosedGradient;
    *y = flow;
    return;
  }
  PumpRecord& pump = pr.pumps[pumpIndexOf(pr.links[k])];
  double q = std::fabs(flow);
  if (q < kSmall) q = kSmall;
  if (pump.curveType == CUSTOM) {
    // The custom curve is re-linearised at the current flow per unit speed
    // at every assembly; the pump record keeps that line.
    double h0 = 0.0, r0 = 0.0;
    curveSegment(pr, pump.headCurve, q / s, &h0, &r0);
    pump.designHead = -h0;
    pump.curveCoeff = -r0;
    pump.curveExponent = 1.0;
  }
  const double n = pump.curveExponent;
  const double h0 = s * s * pump.designHead;
  const double r = pump.curveCoeff * std::pow(s, 2.0 - n);
  double g = n == 1.0 ? r : n * r * std::pow(q, n - 1.0);
  if (g < pr.relFlowTolerance) g = pr.relFlowTolerance;
  *p = 1.0 / g;
  *y = flow / n + h0 * (*p);
}

void gpvCoefficients(const Project& pr, int k, double* p, double* y) {
  if (pr.linkStatus[k] == CLOSED) {
    valveCoefficients(pr, k, pr.links[k].minorLoss, p, y);
    return;
  }
  const double flow = pr.linkFlow[k];
  double q = std::fabs(flow);
  if (q < kSmall) q = kSmall;
  double h0 = 0.0, r = 0.0;
  curveSegment(pr, roundToInt(pr.linkSetting[k]), q, &h0, &r);
  *p = 1.0 / std::fmax(r, pr.relFlowTolerance);
  // The head loss uses the unclamped slope.
  *y = signOf(flow) * (*p) * (h0 + r * q);
}

// Coefficients of link k for the link loop. Returns false for a PRV, PSV or
// FCV with a setting: those are left out here and assembled afterwards.
bool linkCoefficients(Project& pr, int k, double* p, double* y) {
  const LinkRecord& link = pr.links[k];
  const double setting = pr.linkSetting[k];
  switch (link.type) {
    case CV:
    case PIPE:
      pipeCoefficients(pr, k, p, y);
      return true;
    case PUMP:
      pumpCoefficients(pr, k, p, y);
      return true;
    case PBV: {
      const double q = pr.linkFlow[k];
      if (setting != kMissing && setting != 0.0 && link.minorLoss * q * q <= setting) {
        *p = kBig;
        *y = setting * kBig;
      } else {
        valveCoefficients(pr, k, link.minorLoss, p, y);
      }
      return true;
    }
    case TCV: {
      double km = link.minorLoss;
      if (setting != kMissing) km = 0.02517 * setting / std::pow(link.diameter, 4);
      valveCoefficients(pr, k, km, p, y);
      return true;
    }
    case GPV:
      gpvCoefficients(pr, k, p, y);
      return true;
    default:  // PRV, PSV, FCV
      if (setting != kMissing) return false;
      valveCoefficients(pr, k, link.minorLoss, p, y);
      return true;
  }
}

// A PRV, PSV or FCV with a setting: left out of the link loop (linkCoefficients
// returns false) and assembled by assemblePressureAndFlowValves.
inline bool assembledAsValve(const Project& pr, int type, int k) {
  return (type == PRV || type == PSV || type == FCV) && pr.linkSetting[k] != kMissing;
}

// Adds link k, from node a to node b, of coefficients p and y to the rows.
void assembleLink(Project& pr, int k, int a, int b, double p, double y) {
  HydraulicEngine& h = pr.hyd;
  const double q = pr.linkFlow[k];
  h.flowImbalance[a] -= q;
  h.flowImbalance[b] += q;
  h.matrixOffDiagonal[h.linkSlot[k]] -= p;
  if (isStorage(pr, a)) {
    h.matrixRhs[h.nodePosition[b]] += p * pr.nodeHead[a];
  } else {
    h.matrixDiagonal[h.nodePosition[a]] += p;
    h.matrixRhs[h.nodePosition[a]] += y;
  }
  if (isStorage(pr, b)) {
    h.matrixRhs[h.nodePosition[a]] += p * pr.nodeHead[b];
  } else {
    h.matrixDiagonal[h.nodePosition[b]] += p;
    h.matrixRhs[h.nodePosition[b]] -= y;
  }
}

inline double emitterCoefficient(const Project& pr, int i) {
  const double ke = pr.nodes[i].emitterCoeff;
  return ke > kSmall ? ke : kSmall;
}

void assembleEmitter(Project& pr, int i) {
  HydraulicEngine& h = pr.hyd;
  if (pr.nodes[i].emitterCoeff == 0.0) return;
  const double rqtol = pr.relFlowTolerance;
  const double n = pr.emitterExpInverse;
  const double ke = emitterCoefficient(pr, i);
  const double q = h.emitterFlow[i];
  const double head = ke * std::pow(std::fabs(q), n);
  // At zero flow the gradient is undefined: use the floor.
  double p = 1.0 / rqtol;
  if (q != 0.0) {
    const double g = n * head / std::fabs(q);
    if (!(g < rqtol)) p = 1.0 / g;
  }
  const int row = h.nodePosition[i];
  h.matrixDiagonal[row] += p;
  h.matrixRhs[row] += signOf(q) * p * head + p * pr.nodes[i].elevation;
  h.flowImbalance[i] -= q;
}

void assembleEmitters(Project& pr) {
  forEachEmitter(pr, [&](int i) { assembleEmitter(pr, i); });
}

// Coefficients of the pressure-driven demand element of junction i, of
// full demand D > 0 and delivered demand d, from the pressure p of its
// current head. A held element takes the full demand with P = Y = 0, the
// very coefficients of a fixed demand: so a network whose pressures stay at
// or above the required one solves to the bits of demand-driven analysis.
// An active element follows its head-loss curve h(d) = (required - minimum)
// (d / D)^e above its reference head, linearised at d clamped into 0 .. D.
// It is held again, at the full demand, once d reaches D with p at or above
// the required pressure; it takes none with P = 0 while d is 0 and p at or
// below the minimum.
void demandCoefficients(Project& pr, int i) {
  HydraulicEngine& h = pr.hyd;
  const double full = h.requiredDemand[i];
  double& d = h.demandFlow[i];
  double& p = h.demandGradient[i];
  double& y = h.demandCorrection[i];
  p = 0.0;
  y = 0.0;
  const double pressure = pr.nodeHead[i] - pr.nodes[i].elevation;
  if (h.demandActive[i] && d >= full && pressure >= pr.requiredPressure) h.demandActive[i] = 0;
  if (!h.demandActive[i] || d >= full) {
    // Held, or linearised at the full demand: the curve ends there, and a
    // flow past it would be corrected from a head the curve does not give.
    d = full;
    if (!h.demandActive[i]) return;
  }
  if (d <= 0.0) {
    if (!(pressure > pr.minPressure)) {
      d = 0.0;
      return;
    }
    // From none the element starts again at a millionth of the demand and
    // grows by its curve: starting from the demand the pressure gives would
    // draw it, at a junction fed only through closed links, past what
    // reaches it, and back to none at the next trial.
    d = kDemandRestart * full;
  }
  const double e = pr.pressureExponent;
  const double x = d / full;
  const double head = (pr.requiredPressure - pr.minPressure) * (e == 0.5 ? std::sqrt(x) : std::pow(x, e));
  // dh/dd = e h / d, floored as every gradient is. Under an exponent above
  // 1 it falls to 0 as d does: P is held at ten times its value at the
  // full demand, so that an element starting from little demand does not
  // leap to many times its demand.
  const double g = e * head / (x * full);
  const double most = kDemandReach * full / (e * (pr.requiredPressure - pr.minPressure));
  p = g < pr.relFlowTolerance ? 1.0 / pr.relFlowTolerance : 1.0 / g;
  if (p > most) p = most;
  y = p * head;
}

// Fixed demands, and under pressure-driven demand the outflow element of
// each junction of positive demand, assembled as an emitter is.
void assembleDemand(Project& pr, int i) {
  HydraulicEngine& h = pr.hyd;
  const int row = h.nodePosition[i];
  if (!h.pressureDriven || !(h.requiredDemand[i] > 0.0)) {
    h.flowImbalance[i] -= pr.nodeDemand[i];
    h.matrixRhs[row] += h.flowImbalance[i];
    return;
  }
  demandCoefficients(pr, i);
  const double p = h.demandGradient[i];
  h.flowImbalance[i] -= h.demandFlow[i];
  if (p == 0.0) {  // held: a fixed demand
    h.matrixRhs[row] += h.flowImbalance[i];
    return;
  }
  h.matrixDiagonal[row] += p;
  h.matrixRhs[row] += h.flowImbalance[i] + h.demandCorrection[i] +
                      p * (pr.nodes[i].elevation + pr.minPressure);
}

void assembleDemands(Project& pr) {
  for (int i = 1; i <= pr.junctionCount; ++i) assembleDemand(pr, i);
}

// PRVs, PSVs and FCVs with a setting, after the link loop, emitters and
// demands have filled flowImbalance. No fixed-head test is made here: the
// valve writes into the rows of both end nodes whatever they are (the reader
// keeps these valves away from reservoirs and tanks).
void assemblePressureAndFlowValves(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  for (int v = 1; v <= pr.valveCount; ++v) {
    const int k = pr.valves[v];
    const LinkRecord& link = pr.links[k];
    if (link.type != PRV && link.type != PSV && link.type != FCV) continue;
    const double setting = pr.linkSetting[k];
    if (setting == kMissing) continue;
    const int a = link.fromNode;
    const int b = link.toNode;
    const int rowA = h.nodePosition[a];
    const int rowB = h.nodePosition[b];
    const double q = pr.linkFlow[k];
    double p = 0.0, y = 0.0;
    if (pr.linkStatus[k] == ACTIVE && link.type == PRV) {
      // Downstream head pinned to elevation + setting; the valve carries the
      // downstream deficit.
      p = 0.0;
      y = h.flowImbalance[b] + q;
      h.matrixRhs[rowB] += (pr.nodes[b].elevation + setting) * kBig;
      h.matrixDiagonal[rowB] += kBig;
      if (h.flowImbalance[b] < 0.0) h.matrixRhs[rowA] += h.flowImbalance[b];
    } else if (pr.linkStatus[k] == ACTIVE && link.type == PSV) {
      // Upstream head pinned; the valve passes the upstream surplus.
      p = 0.0;
      y = q - h.flowImbalance[a];
      h.matrixRhs[rowA] += (pr.nodes[a].elevation + setting) * kBig;
      h.matrixDiagonal[rowA] += kBig;
      if (h.flowImbalance[a] > 0.0) h.matrixRhs[rowB] += h.flowImbalance[a];
    } else if (pr.linkStatus[k] == ACTIVE && link.type == FCV) {
      h.flowImbalance[a] -= setting;
      h.matrixRhs[rowA] -= setting;
      h.flowImbalance[b] += setting;
      h.matrixRhs[rowB] += setting;
      p = kClosedGradient;
      h.matrixOffDiagonal[h.linkSlot[k]] -= p;
      h.matrixDiagonal[rowA] += p;
      h.matrixDiagonal[rowB] += p;
      y = q - setting;
    } else {
      valveCoefficients(pr, k, link.minorLoss, &p, &y);
      h.matrixOffDiagonal[h.linkSlot[k]] -= p;
      h.matrixDiagonal[rowA] += p;
      h.matrixDiagonal[rowB] += p;
      // -Q and +Q stand in for the valve flow left out of flowImbalance.
      h.matrixRhs[rowA] += y - q;
      h.matrixRhs[rowB] -= y - q;
    }
    h.inverseGradient[k] = p;
    h.flowCorrection[k] = y;
  }
}

// The assembly on several threads (the large path on a big network), to the
// bits of the loops above: the link coefficients by ranges of links; each
// off-diagonal slot summed over its links in ascending order; then each
// node's diagonal, right-hand side and imbalance summed over its links in
// ascending order, as the link loop adds them, then its emitter and demand;
// the valves with a setting last, on one thread.
void assembleOnThreads(Project& pr, LargeFactor::Updates& u) {
  HydraulicEngine& h = pr.hyd;
  const int nodes = pr.nodeCount, links = pr.linkCount;
  h.matrixDiagonal[0] = h.matrixOffDiagonal[0] = h.matrixRhs[0] = h.flowImbalance[0] = 0.0;
  h.inverseGradient[0] = h.flowCorrection[0] = 0.0;
  parallelRanges(u.threads, links, kParallelGrain, [&](int64_t lo, int64_t hi) {
    for (int k = static_cast<int>(lo) + 1; k <= hi; ++k) {
      double p = 0.0, y = 0.0;
      const bool in = linkCoefficients(pr, k, &p, &y);
      u.assembled[k] = in;
      h.inverseGradient[k] = in ? p : 0.0;
      h.flowCorrection[k] = in ? y : 0.0;
    }
  });
  parallelRanges(u.threads, links, kParallelGrain, [&](int64_t lo, int64_t hi) {
    for (int k = static_cast<int>(lo) + 1; k <= hi; ++k) {
      double v = 0.0;
      if (h.linkSlot[k] == k) {
        for (int m = k; m != 0; m = u.slotNext[m]) {
          if (u.assembled[m]) v -= h.inverseGradient[m];
        }
      }
      h.matrixOffDiagonal[k] = v;
    }
  });
  const HydraulicEngine::LinkEnds* ends = h.linkEnds.data();
  const std::vector<int32_t>& emitters = h.emitterJunctions;
  parallelRanges(u.threads, nodes, kParallelGrain, [&](int64_t lo, int64_t hi) {
    // The emitters of the range, from the instant's list where it is known.
    auto emitter = std::lower_bound(emitters.begin(), emitters.end(), static_cast<int32_t>(lo) + 1);
    for (int i = static_cast<int>(lo) + 1; i <= hi; ++i) {
      double imbalance = 0.0, diagonal = 0.0, rhs = 0.0;
      for (int e = u.incidentStart[i]; e < u.incidentStart[i + 1]; e++) {
        const int k = u.incident[e] >> 1;
        if (!u.assembled[k]) continue;
        const int a = ends[k].from, b = ends[k].to;
        const double q = pr.linkFlow[k], p = h.inverseGradient[k], y = h.flowCorrection[k];
        if ((u.incident[e] & 1) == 0) {  // i = a
          imbalance -= q;
          if (!isStorage(pr, a)) {
            diagonal += p;
            rhs += y;
          }
          if (isStorage(pr, b)) rhs += p * pr.nodeHead[b];
        } else {  // i = b
          imbalance += q;
          if (isStorage(pr, a)) rhs += p * pr.nodeHead[a];
          if (!isStorage(pr, b)) {
            diagonal += p;
            rhs -= y;
          }
        }
      }
      h.flowImbalance[i] = imbalance;
      h.matrixDiagonal[h.nodePosition[i]] = diagonal;
      h.matrixRhs[h.nodePosition[i]] = rhs;
      if (i <= pr.junctionCount) {
        if (!h.emitterListKnown) {
          assembleEmitter(pr, i);
        } else if (emitter != emitters.end() && *emitter == i) {
          assembleEmitter(pr, i);
          ++emitter;
        }
        assembleDemand(pr, i);
      }
    }
  });
  assemblePressureAndFlowValves(pr);
}

}  // namespace


double frictionFactor(const Project& pr, int link, double q) {
  const LinkRecord& l = pr.links[link];
  if (l.type != CV && l.type != PIPE) return 1.0;
  return pipeFrictionFactor(pr.viscosity, l.diameter, l.roughness, q);
}


void curveSegment(const Project& pr, int curve, double q, double* h0, double* r) {
  const double flowFactor = pr.unitFactors[FLOW];
  const double headFactor = pr.unitFactors[HEAD];
  *h0 = 0.0;
  *r = 0.0;
  if (curve < 0 || curve >= static_cast<int>(pr.curves.size())) return;
  const CurveRecord& c = pr.curves[curve];
  const int count = c.pointCount;
  // A curve needs two points to define a segment; fewer would read past its
  // ends. A single point gives a level line at its head.
  if (count < 2 || static_cast<int>(c.x.size()) < count || static_cast<int>(c.y.size()) < count) {
    if (count >= 1 && !c.y.empty()) *h0 = c.y[0] / headFactor;
    return;
  }
  const double u = q * flowFactor;
  int i = 0;
  while (i < count && u > c.x[i]) ++i;
  if (i == 0) i = 1;
  if (i == count) i = count - 1;
  const double slope = (c.y[i] - c.y[i - 1]) / (c.x[i] - c.x[i - 1]);
  const double intercept = c.y[i - 1] - slope * c.x[i - 1];
  *h0 = intercept / headFactor;
  *r = flowFactor * slope / headFactor;
}

void assembleMatrix(Project& pr) {
  HydraulicEngine& h = pr.hyd;
  if (h.large && h.large->updates.threads > 1) return assembleOnThreads(pr, h.large->updates);
  const int n = pr.nodeCount;
  const int l = pr.linkCount;
  std::fill(h.matrixDiagonal.begin(), h.matrixDiagonal.begin() + n + 1, 0.0);
  std::fill(h.matrixOffDiagonal.begin(), h.matrixOffDiagonal.begin() + h.offDiagonalCount + 1, 0.0);
  std::fill(h.matrixRhs.begin(), h.matrixRhs.begin() + n + 1, 0.0);
  std::fill(h.flowImbalance.begin(), h.flowImbalance.begin() + n + 1, 0.0);
  // Every link's P and Y are written below: by this loop, or for a PRV, PSV
  // or FCV with a setting by assemblePressureAndFlowValves.

  // The coefficients of all links first, then their sums into the rows, in
  // link order: the sums and their order are those of one loop doing both,
  // while the coefficients, the costly part, are worked out apart from the
  // scattered row updates, so that successive links overlap.
  // The open pipes are gathered and done together.
  const bool batched = static_cast<int>(h.pipeBatch.size()) > l;
  int batchCount = 0;
  const HydraulicEngine::LinkEnds* ends = h.linkEnds.data();
  for (int k = 1; k <= l; ++k) {
    const int type = ends[k].type;
    if (batched && (type == CV || type == PIPE) && !isClosed(pr.linkStatus[k])) {
      h.pipeBatch[batchCount++] = k;
      continue;
    }
    double p = 0.0, y = 0.0;
    if (!linkCoefficients(pr, k, &p, &y)) continue;
    h.inverseGradient[k] = p;
    h.flowCorrection[k] = y;
  }
  if (batchCount > 0) {
    if (pr.headlossFormula == DW) {
      darcyWeisbachBatch(pr, batchCount);
    } else {
      powerLawBatch(pr, batchCount);
    }
  }
  for (int k = 1; k <= l; ++k) {
    if (assembledAsValve(pr, ends[k].type, k)) continue;
    assembleLink(pr, k, ends[k].from, ends[k].to, h.inverseGradient[k], h.flowCorrection[k]);
  }
  assembleEmitters(pr);
  assembleDemands(pr);
  assemblePressureAndFlowValves(pr);
}

double emitterFlowChange(Project& pr, int junction) {
  const double ke = emitterCoefficient(pr, junction);
  const double n = pr.emitterExpInverse;
  const double q = pr.hyd.emitterFlow[junction];
  const double g = n * ke * std::pow(std::fabs(q), n - 1.0);
  const double p = g < pr.relFlowTolerance ? 1.0 / pr.relFlowTolerance : 1.0 / g;
  return q / n - p * (pr.nodeHead[junction] - pr.nodes[junction].elevation);
}

double demandFlowChange(const Project& pr, int junction) {
  const HydraulicEngine& h = pr.hyd;
  const double p = h.demandGradient[junction];
  if (p == 0.0) return 0.0;
  return h.demandCorrection[junction] -
         p * (pr.nodeHead[junction] - pr.nodes[junction].elevation - pr.minPressure);
}

void pressureDemand(const Project& pr, int junction, double head, double* flow, double* slope) {
  const double full = pr.hyd.requiredDemand[junction];
  const double p = head - pr.nodes[junction].elevation;
  *flow = 0.0;
  *slope = 0.0;
  if (p >= pr.requiredPressure) {
    *flow = full;
    return;
  }
  if (!(p > pr.minPressure)) return;  // at or below the minimum (or not a number)
  const double above = p - pr.minPressure;
  const double x = above / (pr.requiredPressure - pr.minPressure);
  const double n = 1.0 / pr.pressureExponent;
  // The usual exponents 1/2 and 1 by multiplication, which pow would give
  // to within rounding.
  const double fraction = n == 2.0 ? x * x : n == 1.0 ? x : std::pow(x, n);
  *flow = full * fraction;
  // d/dH of D x^n = n D x^(n-1) / (required - minimum) = n flow / (p - minimum).
  const double g = n * *flow / above;
  *slope = g < 1.0 / pr.relFlowTolerance ? g : 1.0 / pr.relFlowTolerance;
}

}  // namespace queltah
