// solution_checker.cpp - residuals of a solved instant, from formulas written
// independently of the engine's assembly code.
#include "hydraulics/solution_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace solcheck {

using namespace queltah;

namespace {

constexpr double kGravity2 = 64.4;  // 2 g, ft/s2
constexpr double kPi = 3.14159265358979;

// Cross-section in square feet for a diameter in feet, so that a flow in cfs divided by it is a
// velocity in ft/s.
double area(double d) { return kPi / 4.0 * d * d; }

// Darcy friction factor from the Reynolds number: 64/Re when laminar,
// Swamee-Jain when turbulent, Dunlop's cubic between Re 2000 and 4000, and
// a cap of 8 below Re 8.
double darcyFriction(double re, double relRough) {
  // The pieces meet where they join: the cubic gives 0.032 = 64/2000 at Re 2000 and the turbulent
  // value fa at Re 4000. The final constant also covers Re 0, where 64/Re could not be computed.
  if (re >= 4000.0) {
    const double l = std::log10(relRough / 3.7 + 5.74 / std::pow(re, 0.9));
    return 0.25 / (l * l);
  }
  if (re > 2000.0) {
    const double ya = relRough / 3.7 + 5.74 / std::pow(4000.0, 0.9);
    const double yb = -2.0 * std::log10(ya);
    const double fa = 1.0 / (yb * yb);
    const double fb = fa * (2.0 - 0.00514214965799 / (ya * yb));
    const double r = re / 2000.0;
    const double c1 = 7.0 * fa - fb;
    const double c2 = 0.128 - 17.0 * fa + 2.5 * fb;
    const double c3 = -0.128 + 13.0 * fa - 2.0 * fb;
    const double c4 = 0.032 - 3.0 * fa + 0.5 * fb;
    return c1 + c2 * r + c3 * r * r + c4 * r * r * r;
  }
  if (re > 8.0) return 64.0 / re;
  return 8.0;
}

// Line through the segment of curve c holding x, evaluated at xAt (both in
// the curve's units); extrapolates beyond either end.
double curveLine(const CurveRecord& c, double x, double xAt) {
  // The search stops at the first or last segment, which is how values beyond the ends are
  // extrapolated. With points (0,10), (5,6), (8,0) and x = xAt = 6, i ends at 2, the slope is -2
  // and the result 6 - 2 = 4. Neighbouring points need different x values, since the slope divides
  // by their distance. A single point acts as a constant.
  const int n = c.pointCount;
  if (n < 2) return n == 1 ? c.y[0] : 0.0;
  int i = 1;
  while (i < n - 1 && x > c.x[i]) ++i;
  const double slope = (c.y[i] - c.y[i - 1]) / (c.x[i] - c.x[i - 1]);
  return c.y[i - 1] + slope * (xAt - c.x[i - 1]);
}

// Must pick its segment exactly as curveLine does, so that a loss and its gradient come from the
// same line. The result is in curve units; callers convert it.
double curveSlope(const CurveRecord& c, double x) {
  const int n = c.pointCount;
  if (n < 2) return 0.0;
  int i = 1;
  while (i < n - 1 && x > c.x[i]) ++i;
  return (c.y[i] - c.y[i - 1]) / (c.x[i] - c.x[i - 1]);
}

// Head loss m Q|Q| of a valve with internal minor-loss coefficient m, and its
// gradient.
void minorLossOf(double m, double q, double* loss, double* gradient) {
  if (m > 0.0) {
    *loss = m * q * std::fabs(q);
    *gradient = 2.0 * m * std::fabs(q);
  } else {
    *loss = 0.0;
    *gradient = 0.0;
  }
}

}  // namespace

// The loss is worked out for |q| and given the sign of q at the end, so it is positive when the
// head falls from fromNode to toNode.
double pipeHeadLoss(const Project& pr, int k, double q) {
  const LinkRecord& l = pr.links[k];
  const double d = l.diameter;
  const double aq = std::fabs(q);
  double friction = 0.0;  // head loss by friction, |.|
  switch (pr.headlossFormula) {
    case HW:
      friction = 4.727 * l.length * std::pow(aq, 1.852) /
                 (std::pow(l.roughness, 1.852) * std::pow(d, 4.871));
      break;
    case DW: {
      const double v = aq / area(d);
      const double re = v * d / pr.viscosity;
      friction = darcyFriction(re, l.roughness / d) * l.length / d * v * v / kGravity2;
      break;
    }
    default: {  // Manning, with the library's exponent 1.333 on the hydraulic radius
      // Manning's equation in US units solved for the slope: (n v / 1.49)^2 over a power of the
      // hydraulic radius, which is d/4 for a full pipe.
      const double v = aq / area(d);
      const double nv = l.roughness * v / 1.49;
      friction = l.length * nv * nv / std::pow(d / 4.0, 1.333);
      break;
    }
  }
  const double loss = friction + l.minorLoss * aq * aq;
  return q >= 0.0 ? loss : -loss;
}

double fullDemandOf(const Project& pr, int junction) {
  // Whole pattern steps since the pattern start, widened to long long before the addition so the
  // sum cannot overflow an int. With hydTime 7200, patternStart 3600 and patternStep 3600 the
  // period is 3.
  const long long period =
      pr.patternStep > 0 ? (static_cast<long long>(pr.hydTime) + pr.patternStart) / pr.patternStep : 0;
  double sum = 0.0;
  for (const DemandEntry& d : pr.nodes[junction].demands) {
    double factor = 1.0;
    // A demand without a pattern, or with an index outside the table, keeps the factor 1.
    if (d.pattern > 0 && d.pattern < static_cast<int>(pr.patterns.size())) {
      const PatternRecord& p = pr.patterns[d.pattern];
      const long long n = std::min<long long>(p.length, static_cast<long long>(p.factors.size()));
      // The double remainder keeps the index in 0 .. n-1 even for a negative period: -1 with n =
      // 24 gives 23.
      if (n > 0) factor = p.factors[static_cast<size_t>(((period % n) + n) % n)];
    }
    sum += d.baseDemand * factor * pr.demandMultiplier;
  }
  return sum;
}

double deliveredDemandAt(const Project& pr, int junction, double full, double head) {
  const double pressure = head - pr.nodes[junction].elevation;
  // The order of these two tests protects the division below: it is reached only with minPressure
  // < pressure < requiredPressure, so the denominator is positive. For limits 0 and 20, pressure 5
  // and exponent 2, the share is 0.25 and half the full demand is delivered.
  if (pressure >= pr.requiredPressure) return full;
  if (pressure <= pr.minPressure) return 0.0;
  const double share = (pressure - pr.minPressure) / (pr.requiredPressure - pr.minPressure);
  return full * std::pow(share, 1.0 / pr.pressureExponent);
}

// Inflow less outflow less the node's demand; positive means more water arrives than is used. Each
// call scans all links, so checkSolution gathers the same sums for every node in its own single
// pass instead.
double junctionResidual(const Project& pr, int junction) {
  double net = -pr.nodeDemand[junction];
  for (int k = 1; k <= pr.linkCount; ++k) {
    if (pr.links[k].toNode == junction) net += pr.linkFlow[k];
    if (pr.links[k].fromNode == junction) net -= pr.linkFlow[k];
  }
  return net;
}

namespace {

// Expected head loss of open link k at flow q (ft) and its gradient, for the
// links that follow a head-loss curve. Returns false for a link held at its
// setting or not judged.
enum class Law { Curve, HeldHead, HeldFlow, NotJudged };

// The default law lets lawOf return an untouched value for a link to be skipped. heldResidual is a
// flow under HeldFlow and a head under HeldHead.
struct LinkLaw {
  Law law = Law::NotJudged;
  double heldResidual = 0.0;  // for held links
};

// Sorts a link by its type, status and setting into one of the laws. For held links it also works
// out the residual here, since no curve is needed for it.
LinkLaw lawOf(const Project& pr, int k) {
  LinkLaw out;
  const LinkRecord& l = pr.links[k];
  const int status = pr.linkStatus[k];
  const double setting = pr.linkSetting[k];
  const double q = pr.linkFlow[k];
  const double dh = pr.nodeHead[l.fromNode] - pr.nodeHead[l.toNode];
  // A GPV counts as closed only at exactly CLOSED; for the other types any status at or below
  // CLOSED does.
  const bool closed = l.type == GPV ? status == CLOSED : status <= CLOSED;
  if (closed) return out;
  switch (l.type) {
    case PUMP: {
      if (setting == 0.0) return out;
      // A pump link keeps its index into pr.pumps in the diameter field; adding 0.5 rounds the
      // double to the nearest whole number.
      const PumpRecord& pump = pr.pumps[static_cast<int>(l.diameter + 0.5)];
      if (pump.curveType == CONST_HP && dh >= 0.0) {
        // A constant-power pump given no lift cannot run: its flow must die out.
        out.law = Law::HeldFlow;
        out.heldResidual = q;
        return out;
      }
      break;
    }
    case PRV:
    case PSV:
    case FCV:
      // Only an ACTIVE valve with a setting is held. In any other open state it follows its
      // minor-loss curve.
      if (setting != kMissing && status == ACTIVE) {
        if (l.type == FCV) {
          out.law = Law::HeldFlow;
          out.heldResidual = q - setting;
        } else {
          // A PRV holds the pressure at its downstream node, a PSV at its upstream one. With
          // elevation 100 and setting 50 the head should be 150, so a solved 150.2 leaves a
          // residual of 0.2.
          const int node = l.type == PRV ? l.toNode : l.fromNode;
          out.law = Law::HeldHead;
          out.heldResidual = pr.nodeHead[node] - (pr.nodes[node].elevation + setting);
        }
        return out;
      }
      break;
    case PBV:
      // The valve can hold its drop only while its own minor loss is no larger. With setting 10
      // and coefficient 0.5, a flow of 4 loses 8 and is held; a flow of 5 loses 12.5 and follows
      // the curve.
      if (setting != kMissing && setting != 0.0 && l.minorLoss * q * q <= setting) {
        out.law = Law::HeldHead;
        out.heldResidual = setting - dh;
        return out;
      }
      break;
    default:
      break;
  }
  out.law = Law::Curve;
  return out;
}

// Head loss along the curve of link k (Law::Curve) at flow q, and dh/dQ.
double curveLoss(const Project& pr, int k, double q, double* gradient) {
  const LinkRecord& l = pr.links[k];
  const double aq = std::fabs(q);
  const double setting = pr.linkSetting[k];
  double loss = 0.0;
  switch (l.type) {
    case CV:
    case PIPE: {
      loss = pipeHeadLoss(pr, k, q);
      const double n = pr.headlossFormula == HW ? 1.852 : 2.0;
      // Takes the minor loss back out of the total, because the two parts have different exponents
      // in the gradient below.
      const double friction = std::fabs(loss) - l.minorLoss * q * q;
      // Below a loss coefficient x flow of RQTOL the pipe acts as a linear
      // resistance of that slope.
      const double coefficient = aq > 0.0 ? friction / std::pow(aq, n) + l.minorLoss : 0.0;
      // Only the gradient is made linear; the loss returned stays that of the full formula. At
      // zero flow the coefficient is 0, so with a positive tolerance this branch also avoids
      // dividing by aq.
      if (coefficient * aq < pr.relFlowTolerance) {
        *gradient = pr.relFlowTolerance;
      } else {
        *gradient = n * friction / aq + 2.0 * l.minorLoss * aq;
      }
      return loss;
    }
    case PUMP: {
      const PumpRecord& pump = pr.pumps[static_cast<int>(l.diameter + 0.5)];
      const double s = setting;
      // Keeps the flow away from zero, where a negative exponent, as for constant power, would
      // make the powers below infinite.
      const double qf = std::fmax(aq, 1.0e-6);
      if (pump.curveType == CUSTOM) {
        // Affinity laws: head s^2 H(Q/s) on the segment holding the flow.
        const CurveRecord& c = pr.curves[pump.headCurve];
        const double ff = pr.unitFactors[FLOW], hf = pr.unitFactors[HEAD];
        *gradient = -s * curveSlope(c, qf / s * ff) * ff / hf;
        // Negative because a pump adds head. The segment is chosen by |q| but evaluated at the
        // signed q, so a reverse flow continues the same straight line instead of mirroring it.
        return -s * s * curveLine(c, qf / s * ff, q / s * ff) / hf;
      }
      // Power function -(h0 - r Q^N), or constant power (N = -1, h0 = 0).
      const double n = pump.curveExponent;
      // The affinity laws turn r Q^N into s^2 r (Q/s)^N, which is r s^(2-N) Q^N.
      const double r = pump.curveCoeff * std::pow(s, 2.0 - n);
      const double sign = q >= 0.0 ? 1.0 : -1.0;
      *gradient = n * r * std::pow(qf, n - 1.0);
      // designHead is added, not subtracted, so it has to carry the shutoff head with a minus sign
      // for the sum to be a negative loss.
      return s * s * pump.designHead + r * sign * std::pow(qf, n);
    }
    case TCV: {
      // The setting is a loss coefficient K on the velocity head; 0.02517 K / d^4 turns it into
      // the m of m Q|Q|, in feet and cfs. Without a setting, minorLoss is used as it stands.
      const double m =
          setting != kMissing ? 0.02517 * setting / std::pow(l.diameter, 4) : l.minorLoss;
      minorLossOf(m, q, &loss, gradient);
      return loss;
    }
    case GPV: {
      // For a GPV the setting is the number of its head-loss curve, rounded to the nearest index.
      const CurveRecord& c = pr.curves[static_cast<int>(std::floor(setting + 0.5))];
      const double ff = pr.unitFactors[FLOW], hf = pr.unitFactors[HEAD];
      const double qf = std::fmax(aq, 1.0e-6);
      const double h = curveLine(c, qf * ff, qf * ff) / hf;
      *gradient = curveSlope(c, qf * ff) * ff / hf;
      return q >= 0.0 ? h : -h;
    }
    default:  // open PRV, PSV, FCV, PBV: minor loss only
      minorLossOf(l.minorLoss, q, &loss, gradient);
      return loss;
  }
}

// The flow at which link k's curve gives head loss dh, found by bisection
// near the current flow; the current flow when no root is bracketed.
double flowForLoss(const Project& pr, int k, double dh) {
  // The gradient curveLoss writes here is not used; only the loss matters.
  double g = 0.0;
  const double q = pr.linkFlow[k];
  double width = std::fmax(std::fabs(q), 1.0e-3);
  double lo = q - width, hi = q + width;
  int expand = 0;
  // Equal signs at both ends mean no root between them, so the interval doubles around q: for q =
  // 2 it goes 0..4, -2..6, -6..10. After 80 doublings q itself is returned, which makes the
  // caller's flow error zero.
  while ((curveLoss(pr, k, lo, &g) - dh) * (curveLoss(pr, k, hi, &g) - dh) > 0.0) {
    if (++expand > 80) return q;
    width *= 2.0;
    lo = q - width;
    hi = q + width;
  }
  const double flo = curveLoss(pr, k, lo, &g) - dh;
  for (int i = 0; i < 200 && hi - lo > 1e-15 * (std::fabs(lo) + std::fabs(hi)); ++i) {
    const double mid = 0.5 * (lo + hi);
    const double fm = curveLoss(pr, k, mid, &g) - dh;
    // lo keeps the sign it started with, so the search works for rising and falling curves alike.
    if ((fm > 0.0) == (flo > 0.0)) lo = mid; else hi = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

LinkResidual linkResidual(const Project& pr, int k) {
  LinkResidual out;
  const LinkRecord& l = pr.links[k];
  const LinkLaw law = lawOf(pr, k);
  // Callers have to test judged before using the other fields, which keep their initial values
  // here.
  if (law.law == Law::NotJudged) return out;
  out.judged = true;
  if (law.law != Law::Curve) {
    out.held = true;
    out.isFlow = law.law == Law::HeldFlow;
    out.residual = law.heldResidual;
    return out;
  }
  const double dh = pr.nodeHead[l.fromNode] - pr.nodeHead[l.toNode];
  double g = 0.0;
  out.residual = curveLoss(pr, k, pr.linkFlow[k], &g) - dh;
  // The floor keeps the gradient positive, as checkSolution divides by it.
  out.gradient = std::fmax(g, pr.relFlowTolerance);
  // The bisection is costly, so it runs only for residuals beyond the head tolerance; smaller ones
  // add nothing computed here to the flow error.
  if (std::fabs(out.residual) > pr.headTolerance) {
    out.flowError = std::fabs(pr.linkFlow[k] - flowForLoss(pr, k, dh));
  }
  return out;
}

// One pass over the links gathers node balances, rounding allowances and link residuals; the node
// checks after it need those sums complete. kinds limits only which links are judged, while every
// link still counts in the balances.
SolutionReport checkSolution(const Project& pr, unsigned kinds) {
  SolutionReport rep;
  constexpr double kEps = 2.220446049250313e-16;
  std::vector<double> net(pr.nodeCount + 1, 0.0);
  std::vector<double> roundoff(pr.nodeCount + 1, 0.0);
  std::vector<char> lagging(pr.nodeCount + 1, 0);
  std::vector<double> openInflow(pr.nodeCount + 1, 0.0);
  const double htol = pr.headTolerance;
  for (int k = 1; k <= pr.linkCount; ++k) {
    const LinkRecord& l = pr.links[k];
    const double q = pr.linkFlow[k];
    rep.flowSum += std::fabs(q);
    net[l.fromNode] -= q;
    net[l.toNode] += q;
    // Storage nodes are balanced against the flow of links that are not closed, whereas junctions
    // use net, which includes the closed ones.
    if (pr.linkStatus[k] > CLOSED) {
      openInflow[l.fromNode] -= q;
      openInflow[l.toNode] += q;
    }
    const bool activePressureValve = (l.type == PRV || l.type == PSV) &&
                                     pr.linkStatus[k] == ACTIVE && pr.linkSetting[k] != kMissing;
    const bool closedConstantPower =
        l.type == PUMP && pr.pumps[static_cast<int>(l.diameter + 0.5)].curveType == CONST_HP &&
        (pr.linkStatus[k] <= CLOSED || pr.linkSetting[k] == 0.0);
    // Junctions at either end of such a link are reported in continuityLagging, which
    // failedCriteria holds to the caller's accuracy rather than to the fixed 1e-6.
    if (activePressureValve || closedConstantPower) lagging[l.fromNode] = lagging[l.toNode] = 1;

    const LinkResidual lr = linkResidual(pr, k);
    if (lr.judged && !lr.held) {
      // A flow solved as P x (head difference) carries the heads' rounding
      // times P, which reaches 1/RQTOL: flows below that are rounding noise.
      const double h = std::fmax(std::fabs(pr.nodeHead[l.fromNode]), std::fabs(pr.nodeHead[l.toNode]));
      // At a head of 500 ft this is about 7.1e-12 ft; with a gradient of 0.001 it allows about
      // 7.1e-9 cfs at each end node.
      const double headRounding = 64.0 * kEps * h;
      double term = headRounding / lr.gradient;
      if (std::fabs(q) <= headRounding / pr.relFlowTolerance) term += std::fabs(q);
      roundoff[l.fromNode] += term;
      roundoff[l.toNode] += term;
    }
    // Relies on the order of the link types: everything up to PIPE is counted as a pipe.
    const unsigned kind = l.type <= PIPE ? kPipes : l.type == PUMP ? kPumps : kValves;
    if (!lr.judged || (kinds & kind) == 0) continue;
    ++rep.linksJudged;
    const double r = std::fabs(lr.residual);
    if (lr.held) {
      // Dividing by the matching tolerance lets held flows and held heads share one worst value,
      // where 1 means exactly at tolerance.
      const double e = r / (lr.isFlow ? pr.flowTolerance : htol);
      // Index 0 means none recorded yet, so the first link is taken even with an excess of zero.
      // Ties keep the lower index. The other worst values work the same way.
      if (e > rep.heldExcess.value || rep.heldExcess.index == 0) rep.heldExcess = {e, k};
    } else {
      if (r > rep.headLoss.value || rep.headLoss.index == 0) rep.headLoss = {r, k};
      rep.flowError += lr.flowError;
    }
  }
  for (int i = pr.junctionCount + 1; i <= pr.nodeCount; ++i) {
    const double r = std::fabs(openInflow[i] - pr.nodeDemand[i]);
    if (r > rep.storageBalance.value || rep.storageBalance.index == 0) rep.storageBalance = {r, i};
  }
  for (int i = 1; i <= pr.junctionCount; ++i) {
    // Only the part of the imbalance beyond the rounding allowance counts, and never less than
    // zero.
    const double r = std::fmax(std::fabs(net[i] - pr.nodeDemand[i]) - roundoff[i], 0.0);
    Worst& w = lagging[i] ? rep.continuityLagging : rep.continuity;
    if (r > w.value || w.index == 0) w = {r, i};
  }
  if (pr.demandModel == DEMAND_PDA) {
    // Emitter flows are used only if the array reaches the last junction, as it is indexed from 1.
    const bool emitters = pr.hyd.emitterFlow.size() > static_cast<size_t>(pr.junctionCount);
    for (int i = 1; i <= pr.junctionCount; ++i) {
      const double full = fullDemandOf(pr, i);
      // Skips junctions with no demand or a net supply, and a NaN as well; the division by full
      // below depends on it.
      if (!(full > 0.0)) continue;
      // nodeDemand includes the emitter's outflow, which does not belong to the pressure-driven
      // demand being compared.
      const double delivered = pr.nodeDemand[i] - (emitters ? pr.hyd.emitterFlow[i] : 0.0);
      const double given = deliveredDemandAt(pr, i, full, pr.nodeHead[i]);
      // The solved head's rounding moves the demand by its slope.
      const double above = pr.nodeHead[i] - pr.nodes[i].elevation - pr.minPressure;
      // The derivative of the power law in deliveredDemandAt, whose exponent is
      // 1/pressureExponent. It is zero at or below the minimum pressure, where nothing is
      // delivered.
      const double slope = above > 0.0 ? given / (pr.pressureExponent * above) : 0.0;
      const double rounding =
          64.0 * kEps * (full + slope * std::fabs(pr.nodeHead[i]) + std::fabs(pr.nodeDemand[i]));
      const double gap = std::fmax(std::fabs(delivered - given) - rounding, 0.0);
      rep.demandGap += gap;
      rep.fullDemand += full;
      if (gap / full > rep.demandWorst.value || rep.demandWorst.index == 0) rep.demandWorst = {gap / full, i};
    }
  }
  return rep;
}

// Returns the names of the failed criteria joined by commas; an empty string means all passed.
// Each test is written as the negation of a passing one, so a NaN fails. The worst head residual
// is not tested directly; it counts through the flow error.
std::string failedCriteria(const SolutionReport& rep, double accuracy) {
  std::string failed;
  auto fail = [&](bool failing, const char* name) {
    if (!failing) return;
    if (!failed.empty()) failed += ", ";
    failed += name;
  };
  // With flows summing to 50 cfs, the worst junction has to be below 5e-5 cfs.
  fail(!(rep.continuity.value < 1e-6 * rep.flowSum), "continuity");
  fail(!(rep.continuityLagging.value < accuracy * rep.flowSum), "continuity beside a lagging link");
  fail(!(rep.storageBalance.value < 1e-9 * rep.flowSum), "storage balance");
  // As the engine's relative flow change, the flow error is taken whole
  // where the flows sum to no more than the accuracy.
  const double flowError = rep.flowSum > accuracy ? rep.relativeFlowError() : rep.flowError;
  fail(!(flowError < accuracy), "flow error");
  // heldExcess is already in units of tolerance, hence the plain limit of 1.
  fail(!(rep.heldExcess.value < 1.0), "held link");
  fail(!(rep.relativeDemandGap() < accuracy), "delivered demand");
  return failed;
}

std::string SolutionReport::describe(const Project& pr) const {
  char buf[800];
  // Index 0 means nothing of that kind was recorded, and a dash is printed for it.
  auto linkId = [&](int k) { return k > 0 ? pr.links[k].id : "-"; };
  auto nodeId = [&](int i) { return i > 0 ? pr.nodes[i].id : "-"; };
  // snprintf cuts the text to fit the buffer and still terminates it, so long names can shorten
  // the message but not overrun it.
  std::snprintf(buf, sizeof buf,
                "flow sum %.6g cfs; continuity %.3g cfs at junction %s (%.3g at lagging junction "
                "%s); storage balance %.3g cfs at %s; head residual %.3g ft at link %s; flow "
                "error %.3g of the flow sum; held links %.3g of tolerance at %s (%d links judged); "
                "delivered demand %.3g of the full demands off the pressure's, worst %.3g at %s",
                flowSum, continuity.value, nodeId(continuity.index), continuityLagging.value,
                nodeId(continuityLagging.index), storageBalance.value,
                nodeId(storageBalance.index), headLoss.value, linkId(headLoss.index),
                relativeFlowError(), heldExcess.value, linkId(heldExcess.index), linksJudged,
                relativeDemandGap(), demandWorst.value, nodeId(demandWorst.index));
  return buf;
}

}  // namespace solcheck
