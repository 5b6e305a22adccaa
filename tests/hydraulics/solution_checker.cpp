// solution_checker.cpp - residuals of a solved instant, from formulas written
// independently of the engine's assembly code.
#include "solution_checker.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace solcheck {

using namespace queltah;

namespace {

constexpr double kGravity2 = 64.4;  // 2 g, ft/s2
constexpr double kPi = 3.14159265358979;

double area(double d) { return kPi / 4.0 * d * d; }

// Darcy friction factor from the Reynolds number: 64/Re when laminar,
// Swamee-Jain when turbulent, Dunlop's cubic between Re 2000 and 4000, and
// a cap of 8 below Re 8.
double darcyFriction(double re, double relRough) {
  if (re >= 4000.0) {
    const double l = std::log10(relRough / 3.7 + 5.74 / std::pow(re, 0.9));
    return 0.25 / (l * l);
  }
  if (re > 2000.0) {
    // Both coefficients are taken at Re 4000, so the cubic joins its neighbours without a jump: at
    // r = 2 it reduces to fa, the turbulent value there, and at r = 1 to 0.032, which is 64/2000.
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
  // 64/8 equals the cap, so the two laws meet; the cap also keeps zero flow from dividing by zero.
  if (re > 8.0) return 64.0 / re;
  return 8.0;
}

// Line through the segment of curve c holding x, evaluated at xAt (both in
// the curve's units); extrapolates beyond either end.
double curveLine(const CurveRecord& c, double x, double xAt) {
  const int n = c.pointCount;
  if (n < 2) return n == 1 ? c.y[0] : 0.0;
  int i = 1;
  while (i < n - 1 && x > c.x[i]) ++i;
  // Needs x rising along the curve. With points (0,100), (10,80), (20,40) and x = 15 the search
  // stops at i = 2, the slope is -4, and xAt = 15 gives 60.
  const double slope = (c.y[i] - c.y[i - 1]) / (c.x[i] - c.x[i - 1]);
  return c.y[i - 1] + slope * (xAt - c.x[i - 1]);
}

// Picks its segment exactly as curveLine does, so loss and gradient come from the same line.
double curveSlope(const CurveRecord& c, double x) {
  const int n = c.pointCount;
  if (n < 2) return 0.0;
  int i = 1;
  while (i < n - 1 && x > c.x[i]) ++i;
  return (c.y[i] - c.y[i - 1]) / (c.x[i] - c.x[i - 1]);
}

// Head loss m Q|Q| of a valve with internal minor-loss coefficient m, and its
// gradient times Q.
void minorLossOf(double m, double q, double* loss, double* gq) {
  // The derivative of m Q|Q| is 2m|Q|; times Q its size is twice the loss. A zero or negative m
  // means no loss at all.
  if (m > 0.0) {
    *loss = m * q * std::fabs(q);
    *gq = 2.0 * std::fabs(*loss);
  } else {
    *loss = 0.0;
    *gq = 0.0;
  }
}

}  // namespace

double pipeHeadLoss(const Project& pr, int k, double q) {
  const LinkRecord& l = pr.links[k];
  const double d = l.diameter;
  // The fractional powers below need a non-negative base, so the sign of q is put back only at the
  // return.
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
      const double v = aq / area(d);
      const double nv = l.roughness * v / 1.49;
      friction = l.length * nv * nv / std::pow(d / 4.0, 1.333);
      break;
    }
  }
  const double loss = friction + l.minorLoss * aq * aq;
  return q >= 0.0 ? loss : -loss;
}

// Positive when more water arrives than leaves and is drawn: 3 in, 1 out and a demand of 1.5 give
// 0.5. It scans all links for one junction, whereas checkSolution gathers every node in a single
// pass.
double junctionResidual(const Project& pr, int junction) {
  double net = -pr.nodeDemand[junction];
  for (int k = 1; k <= pr.linkCount; ++k) {
    if (pr.links[k].toNode == junction) net += pr.linkFlow[k];
    if (pr.links[k].fromNode == junction) net -= pr.linkFlow[k];
  }
  return net;
}

LinkResidual linkResidual(const Project& pr, int k) {
  LinkResidual out;
  const LinkRecord& l = pr.links[k];
  const int status = pr.linkStatus[k];
  const double q = pr.linkFlow[k];
  const double setting = pr.linkSetting[k];
  const double dh = pr.nodeHead[l.fromNode] - pr.nodeHead[l.toNode];
  const double htol = pr.headTolerance;
  const double acc = pr.accuracy;
  // Except for a GPV, every status value up to CLOSED counts as closed, so this test depends on
  // the order of the status constants. Returning out untouched leaves judged false.
  const bool closed = l.type == GPV ? status == CLOSED : status <= CLOSED;
  if (closed) return out;
  double loss = 0.0;  // expected head loss from start to end node
  double gq = 0.0;    // |dh/dQ x Q|
  switch (l.type) {
    case CV:
    case PIPE: {
      loss = pipeHeadLoss(pr, k, q);
      // Friction and minor loss grow with different powers of Q, so they are separated again
      // before each is multiplied by its exponent. With Hazen-Williams, 10 ft of friction and 1 ft
      // of minor loss give gq = 20.52 ft.
      const double friction = std::fabs(loss) - l.minorLoss * q * q;
      const double n = pr.headlossFormula == HW ? 1.852 : 2.0;
      gq = n * friction + 2.0 * l.minorLoss * q * q;
      break;
    }
    case PUMP: {
      if (setting == 0.0) return out;
      // For a pump the diameter field carries the pump's index; adding 0.5 rounds it before the
      // cast.
      const PumpRecord& pump = pr.pumps[static_cast<int>(l.diameter + 0.5)];
      const double s = setting;
      // The floor keeps the negative exponent of a constant-power pump finite at zero flow.
      const double aq = std::fmax(std::fabs(q), 1.0e-6);
      if (pump.curveType == CUSTOM) {
        const CurveRecord& c = pr.curves[pump.headCurve];
        const double ff = pr.unitFactors[FLOW], hf = pr.unitFactors[HEAD];
        // Affinity laws: at half speed a flow of 2 is read at 4 and the head is quartered. The
        // segment is chosen by |q| but evaluated at signed q, so reversed flow extends that line
        // backwards.
        const double gain = s * s * curveLine(c, aq / s * ff, q / s * ff) / hf;
        loss = -gain;
        gq = std::fabs(s * curveSlope(c, aq / s * ff) * ff / hf * q);
      } else {
        // Power function h0 - r Q^N, or constant power (N = -1, h0 = 0).
        const double n = pump.curveExponent;
        // Comes from s^2 r (Q/s)^N. As loss is minus the gain, a lifting pump has a negative
        // designHead.
        const double r = pump.curveCoeff * std::pow(s, 2.0 - n);
        const double sign = q >= 0.0 ? 1.0 : -1.0;
        loss = s * s * pump.designHead + r * sign * std::pow(aq, n);
        gq = std::fabs(n * r * std::pow(aq, n));
      }
      break;
    }
    case PRV:
    case PSV:
    case FCV:
      if (setting != kMissing && status == ACTIVE) {
        out.judged = true;
        if (l.type == FCV) {
          out.isFlow = true;
          out.residual = q - setting;
          out.allowance = pr.flowTolerance + acc * std::fabs(setting);
        } else {
          // A PRV pins the head at its end node, a PSV at its start node.
          const int node = l.type == PRV ? l.toNode : l.fromNode;
          out.residual = pr.nodeHead[node] - (pr.nodes[node].elevation + setting);
          out.allowance = htol;
        }
        return out;
      }
      minorLossOf(l.minorLoss, q, &loss, &gq);
      break;
    case PBV:
      // The setting holds until the minor loss outgrows it: with a setting of 10 and m = 2, a flow
      // of 2 (8 ft) gives 10 ft, a flow of 3 gives 18 ft. A held loss does not vary with flow,
      // hence the zero gq.
      if (setting != kMissing && setting != 0.0 && l.minorLoss * q * q <= setting) {
        loss = setting;
        gq = 0.0;
      } else {
        minorLossOf(l.minorLoss, q, &loss, &gq);
      }
      break;
    case TCV: {
      // Converts a coefficient on the velocity head into one on Q squared, as minorLossOf expects.
      const double m =
          setting != kMissing ? 0.02517 * setting / std::pow(l.diameter, 4) : l.minorLoss;
      minorLossOf(m, q, &loss, &gq);
      break;
    }
    case GPV: {
      // A GPV's setting is the number of its curve, rounded to the nearest integer.
      const CurveRecord& c = pr.curves[static_cast<int>(std::floor(setting + 0.5))];
      const double ff = pr.unitFactors[FLOW], hf = pr.unitFactors[HEAD];
      const double aq = std::fmax(std::fabs(q), 1.0e-6);
      const double h = curveLine(c, aq * ff, aq * ff) / hf;
      loss = q >= 0.0 ? h : -h;
      gq = std::fabs(curveSlope(c, aq * ff) * ff / hf * q);
      break;
    }
    default:
      return out;
  }
  out.judged = true;
  out.residual = loss - dh;
  out.allowance = htol + acc * gq;
  return out;
}

SolutionReport checkSolution(const Project& pr, unsigned kinds) {
  SolutionReport rep;
  std::vector<double> net(pr.nodeCount + 1, 0.0);
  for (int k = 1; k <= pr.linkCount; ++k) {
    const double q = pr.linkFlow[k];
    rep.flowSum += std::fabs(q);
    net[pr.links[k].fromNode] -= q;
    net[pr.links[k].toNode] += q;
  }
  for (int i = 1; i <= pr.junctionCount; ++i) {
    const double r = std::fabs(net[i] - pr.nodeDemand[i]);
    // Testing for index 0 records the first junction even when its residual is zero; ties keep the
    // earlier one.
    if (r > rep.continuity.value || rep.continuity.index == 0) rep.continuity = {r, i};
  }
  for (int k = 1; k <= pr.linkCount; ++k) {
    const int type = pr.links[k].type;
    // Relies on CV and PIPE being the lowest link types.
    const unsigned kind = type <= PIPE ? kPipes : type == PUMP ? kPumps : kValves;
    if ((kinds & kind) == 0) continue;
    const LinkResidual lr = linkResidual(pr, k);
    if (!lr.judged) continue;
    ++rep.linksJudged;
    const double r = std::fabs(lr.residual);
    // Flow residuals are in cfs and cannot be ranked with feet; they still compete in excess,
    // where the ratio has no unit.
    if (!lr.isFlow && (r > rep.headLoss.value || rep.headLoss.index == 0)) rep.headLoss = {r, k};
    const double e = r / lr.allowance;
    if (e > rep.excess.value || rep.excess.index == 0) rep.excess = {e, k};
  }
  return rep;
}

std::string SolutionReport::describe(const Project& pr) const {
  char buf[512];
  auto linkId = [&](int k) { return k > 0 ? pr.links[k].id : "-"; };
  auto nodeId = [&](int i) { return i > 0 ? pr.nodes[i].id : "-"; };
  std::snprintf(buf, sizeof buf,
                "flow sum %.6g cfs; continuity %.3g cfs at junction %s; head loss %.3g ft "
                "at link %s; worst residual/allowance %.3g at link %s (%d links judged)",
                flowSum, continuity.value, nodeId(continuity.index), headLoss.value,
                linkId(headLoss.index), excess.value, linkId(excess.index), linksJudged);
  return buf;
}

}  // namespace solcheck
