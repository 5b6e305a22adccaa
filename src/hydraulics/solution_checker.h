// solution_checker.h - independent check of one solved hydraulic instant.
//
// From the heads, flows, statuses and settings left in a Project by the
// solver, and from the network data, it recomputes with its own head-loss
// formulas:
//  - each junction's continuity residual: inflow - outflow - demand (the
//    demand as reported, emitter outflow included), cfs, less the rounding
//    that the solved heads carry into the flows;
//  - each storage node's balance: its reported net inflow against the flows
//    of its open links;
//  - each open link's head-loss residual: the formula's head loss (or, for a
//    pump, minus its head gain) at the link's flow, minus the head
//    difference from its start to its end node, ft; and the flow error this
//    implies (how far the flow lies from the one its curve gives at that
//    head difference);
//  - under pressure-driven demand, each junction's delivered demand (its
//    outflow less its emitter's) against the one its pressure gives, of
//    its full demand, which the checker takes from the demand categories,
//    their patterns and the demand multiplier.
// Pipes and check-valve pipes use the project's head-loss formula with minor
// loss; pumps their curve at their speed; valves their setting when active
// (PRV, PSV: the pinned head; FCV: the flow; PBV: the loss; TCV: the loss
// coefficient; GPV: the curve) or their minor loss when open. Closed links
// are not judged. Everything is in internal units (ft, cfs).
//
// Typical use, after TKrunH has solved an instant that is not unbalanced:
//   const solcheck::SolutionReport rep = solcheck::checkSolution(pr);
//   const std::string failed = solcheck::failedCriteria(rep, pr.accuracy);
//   if (!failed.empty()) ... rep.describe(pr) tells where.
// QTchecksolution (queltah_projects.h) gives hosts, the runner's --check
// and Python this judgement; the tests reach the details here.
#pragma once

#include <string>

#include "network/project.h"

namespace solcheck {

// Which links checkSolution judges.
enum LinkKinds : unsigned {
  kPipes = 1u,   // pipes and check-valve pipes
  kPumps = 2u,
  kValves = 4u,
  kAllLinks = 7u
};

struct LinkResidual {
  bool judged = false;    // false for closed links and pumps at speed 0
  // Held at its setting: an active PRV or PSV (residual = pinned head minus
  // elevation + setting), an active FCV (flow minus setting, a flow), a PBV
  // at its loss, or a constant-power pump given no lift (its flow).
  bool held = false;
  bool isFlow = false;    // the residual is a flow, cfs
  double residual = 0.0;  // ft: curve loss at the flow minus head difference
  // dh/dQ of the curve at the flow, floored at the solver's smallest
  // gradient (links on a curve only).
  double gradient = 0.0;
  // |flow - the flow at which the curve gives the head difference|, cfs;
  // computed only when |residual| exceeds the head tolerance.
  double flowError = 0.0;
};

struct Worst {
  double value = 0.0;  // largest residual
  int index = 0;       // junction or link of it; 0 when nothing was judged
};

struct SolutionReport {
  double flowSum = 0.0;  // sum of |linkFlow| over all links, cfs
  // Continuity beyond the rounding of the solved flows, cfs. Junctions whose
  // balance lags one trial behind are kept apart: those next to an active
  // PRV or PSV (the valve's flow is set from the other flows of the previous
  // trial) or a closed constant-power pump (its flow halves each trial).
  Worst continuity;
  Worst continuityLagging;
  // Reservoirs and tanks: |reported net inflow - the inflow of their open
  // links|, cfs (what the tank levels advance with).
  Worst storageBalance;
  Worst headLoss;  // largest |head residual| of a link on its curve, ft
  // Sum of the links' flow errors; a solution converged to `accuracy` has
  // it below accuracy x flowSum.
  double flowError = 0.0;
  // Worst |residual| / tolerance (HTOL, or QTOL for flows) of held links.
  Worst heldExcess;
  int linksJudged = 0;
  // Pressure-driven demand: the sum over junctions of |delivered - the
  // demand their pressure gives| beyond rounding, and of the full demands
  // (cfs); the junction of the largest gap relative to its full demand.
  double demandGap = 0.0;
  double fullDemand = 0.0;
  Worst demandWorst;
  double relativeFlowError() const { return flowSum > 0.0 ? flowError / flowSum : flowError; }
  double relativeDemandGap() const { return fullDemand > 0.0 ? demandGap / fullDemand : demandGap; }
  std::string describe(const queltah::Project& pr) const;  // for messages
};

// Continuity residual of junction i (cfs).
double junctionResidual(const queltah::Project& pr, int junction);

// The full demand of junction i at the current hydraulic time, and the
// demand it delivers at `head` under pressure-driven demand (cfs).
double fullDemandOf(const queltah::Project& pr, int junction);
double deliveredDemandAt(const queltah::Project& pr, int junction, double full, double head);

// Head-loss residual of link k.
LinkResidual linkResidual(const queltah::Project& pr, int link);

// Head loss of pipe k at flow q by the project's formula, minor loss
// included (ft; signed like q).
double pipeHeadLoss(const queltah::Project& pr, int link, double q);

// The whole instant.
SolutionReport checkSolution(const queltah::Project& pr, unsigned kinds = kAllLinks);

// The criteria a balanced instant solved to `accuracy` meets, and the names
// of those it fails, joined by ", " (empty when it passes): continuity to
// 1e-6 of the flow sum, and to `accuracy` of it at lagging junctions; the
// storage balance to 1e-9 of the flow sum; the flow error below `accuracy`
// of the flow sum (below `accuracy` itself where the flow sum is no more
// than it, as the engine judges its flow change); held links within their tolerance; the demand gap below
// `accuracy` of the full demands.
std::string failedCriteria(const SolutionReport& rep, double accuracy);

}  // namespace solcheck
