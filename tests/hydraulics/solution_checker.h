// solution_checker.h - independent check of one solved hydraulic instant.
//
// From the heads, flows, statuses and settings left in a Project by the
// solver, and from the network data, it recomputes with its own head-loss
// formulas:
//  - each junction's continuity residual: inflow - outflow - demand (the
//    demand as reported, emitter outflow included), cfs;
//  - each open link's head-loss residual: the formula's head loss (or, for a
//    pump, minus its head gain) at the link's flow, minus the head
//    difference from its start to its end node, ft.
// Pipes and check-valve pipes use the project's head-loss formula with minor
// loss; pumps their curve at their speed; valves their setting when active
// (PRV, PSV: the pinned head; FCV: the flow; PBV: the loss; TCV: the loss
// coefficient; GPV: the curve) or their minor loss when open. Closed links
// are not judged. Everything is in internal units (ft, cfs).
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
  bool judged = false;   // false for closed links and pumps at speed 0
  double residual = 0.0; // ft
  // HTOL plus the head change that a relative flow error of `accuracy`
  // causes on this link: accuracy x |dh/dQ x Q|.
  double allowance = 0.0;
  // For an active FCV the residual is a flow (cfs) and the allowance
  // HTOL-free: accuracy x setting plus the flow tolerance.
  bool isFlow = false;
};

struct Worst {
  double value = 0.0;  // largest |residual|
  int index = 0;       // junction or link of it; 0 when nothing was judged
};

struct SolutionReport {
  double flowSum = 0.0;      // sum of |linkFlow| over all links, cfs
  Worst continuity;          // cfs, by junction
  Worst headLoss;            // ft, by link (flow residuals excluded)
  Worst excess;              // largest |residual| / allowance, by link
  int linksJudged = 0;
  std::string describe(const queltah::Project& pr) const;  // for messages
};

// Continuity residual of junction i (cfs).
double junctionResidual(const queltah::Project& pr, int junction);

// Head-loss residual of link k.
LinkResidual linkResidual(const queltah::Project& pr, int link);

// Head loss of pipe k at flow q by the project's formula, minor loss
// included (ft; signed like q).
double pipeHeadLoss(const queltah::Project& pr, int link, double q);

// The whole instant.
SolutionReport checkSolution(const queltah::Project& pr, unsigned kinds = kAllLinks);

}  // namespace solcheck
